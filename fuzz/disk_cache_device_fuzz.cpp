// The block cache device driven by a sequence of file operations read from the input, against a
// model of what each file must read back: whatever the operations, a file reads back exactly
// the bytes its writes reported as written.
#include "app/filesystem/disk_cache_device.h"
#include "core/filesystem/file_handle.h"
#include "core/filesystem/manager.h"
#include "core/memory/linear_arena.h"
#include "fuzz/fuzz_harness.h"

#include <map>
#include <memory>
#include <sys/stat.h>

namespace
{
using namespace ko::core::filesystem;

// The Request lives on this stack frame, so the call has to block until the open finishes. A null
// result means the open was refused, which Run treats as an ordinary outcome.
FileHandle* Open(const std::string& path, uint32_t mode)
{
    Request r;
    Request::Open(&r, path.c_str(), mode, nullptr, nullptr, 0);
    return Request::WaitForHandle(&r);
}

void Close(FileHandle* h)
{
    Request r;
    Request::Close(&r, h, nullptr, nullptr, 0);
    Request::Wait(&r, WaitForever);
}

// Returns the size the device reports, not the size asked for; Run builds its model from that
// number.
uint64_t Write(FileHandle* h, const std::string& data)
{
    Request r;
    Request::Write(&r, h, data.data(), 0, data.size(), nullptr, nullptr, 0);
    return Request::WaitForSize(&r);
}

// One read is enough: the largest data size Run configures is 256 * 11 = 2816 bytes, well under
// this buffer. The string is then cut to the size reported.
std::string ReadAll(FileHandle* h)
{
    std::string out(64 * 1024, 0);
    Request r;
    Request::Read(&r, h, out.data(), 0, out.size(), nullptr, nullptr, 0);
    out.resize(Request::WaitForSize(&r));
    return out;
}

// A slot for one file open for writing. The hash is kept so that later writes find their model
// entry without the name; it means nothing while the file is null.
struct Handle
{
    FileHandle* file = nullptr;
    uint32_t hash = 0;
};

// Entries 1 and 3 spell one path with different separators. The model is keyed by the device's own
// path hash, so it follows whichever way the device tells them apart.
const char* const kNames[] = {"cache:/d/0", "cache:/d/1", "cache:/e/2", "cache:\\d\\1", "cache:/d/3"};

void Run(const uint8_t* data, size_t size)
{
    // The file system must be up before Manager::Peek() is used below. The folder may be left from
    // an earlier run, so the result of making it is ignored.
    dovfuzz::StartFileSystem();
    ::mkdir((dovfuzz::ScratchFolder::Get().DrivePath() + "/cache").c_str(), 0755);
    static std::vector<uint8_t> arenaMemory(64 * 1024);
    // Declared before the device, so the arena outlives it. Each run lays a new arena over the
    // same static memory.
    LinearArena arena;
    arena.Init(arenaMemory.data(), uint32_t(arenaMemory.size()));
    dovfuzz::Input input(data, size);
    DiskCacheDeviceConfig config;
    config.folder = "C:/cache/";
    // Blocks are 64, 128 or 256 bytes, the data area 2 to 11 blocks and the limit 1 to 4 files,
    // small enough for short inputs to reach the limits.
    config.blockSize = 64u << (input.U8() % 3);
    config.dataSize = config.blockSize * (2 + input.U8() % 10);
    config.maxFiles = 1 + input.U8() % 4;
    auto device = std::make_unique<DiskCacheDevice>(config, &arena);
    device->AddName("cache:");
    if (!device->Mount())
        dovfuzz::Fail("the device mounts", __FILE__, __LINE__);
    RequestManager* queue = Manager::Peek()->AddDevice(device.get(), 0);
    if (queue == nullptr)
        dovfuzz::Fail("the device's queue", __FILE__, __LINE__);

    std::map<uint32_t, std::string> written; // what each closed file must read back
    Handle handles[4];
    for (uint32_t step = 0; step < 64 && !input.Empty(); ++step)
    {
        // Bits 0 and 1 pick the operation, bits 3 and 4 the slot, 0x20 a name from the input and
        // 0x40 truncation. For example, 0x0A closes slot 1.
        const uint8_t op = input.U8();
        Handle& h = handles[(op >> 3) % 4];
        switch (op % 4)
        {
        case 0: // open for writing
        {
            // A busy slot is left alone, since replacing its handle would lose the only pointer
            // that can close it.
            if (h.file)
                break;
            const std::string name =
                (op & 0x20) ? "cache:" + input.Text(300) : std::string(kNames[input.U8() % 5]);
            const uint32_t mode = OpenReadWrite | ((op & 0x40) ? OpenTruncate : OpenCreateNew);
            h.file = Open(name, mode);
            h.hash = device->HashPath(name.c_str());
            // Only an open that succeeds empties the model's entry. After a refused one, a file
            // already there must still read back its old bytes.
            if (h.file)
                written[h.hash].clear();
            break;
        }
        case 1: // write
        {
            if (!h.file)
                break;
            const size_t length = input.U16() % 2048;
            const std::string bytes(length, char(input.U8()));
            const uint64_t n = Write(h.file, bytes);
            // A write that does not fit is refused whole: nothing of it lands.
            DOV_FUZZ_CHECK(n == 0 || n == bytes.size());
            // After the check above, n is either zero or the whole length, so the model grows by
            // all of the piece or none of it.
            written[h.hash].append(bytes, 0, size_t(n));
            break;
        }
        case 2: // close
            if (h.file)
                Close(h.file);
            h.file = nullptr;
            break;
        case 3: // read a closed file back
        {
            const std::string name =
                (op & 0x20) ? "cache:" + input.Text(300) : std::string(kNames[input.U8() % 5]);
            const uint32_t hash = device->HashPath(name.c_str());
            bool beingWritten = false;
            for (const Handle& other : handles)
                beingWritten |= other.file != nullptr && other.hash == hash;
            FileHandle* r = Open(name, OpenExisting);
            // A refused open proves nothing wrong: the name may never have been written, or a slot
            // may still be writing it.
            if (r == nullptr)
                break;
            const std::string back = ReadAll(r);
            Close(r);
            // Reading must not open while a slot holds the same hash for writing, so getting this
            // far with beingWritten set is a failure.
            DOV_FUZZ_CHECK(!beingWritten);
            const auto it = written.find(hash);
            DOV_FUZZ_CHECK(it != written.end() && back == it->second);
            break;
        }
        }
    }
    // Remaining files are closed while the device still has its queue; the device itself is
    // destroyed only when Run returns.
    for (Handle& h : handles)
        if (h.file)
            Close(h.file);
    Manager::Peek()->RemoveDevice(queue); // unmounts
}

std::vector<std::string> Seeds()
{
    // Two files written, closed and read back; then one file written in three pieces.
    std::string a;
    // The three bytes give 64-byte blocks, 64 * (2 + 4) = 384 bytes of data and 1 + 3 % 4 = 4
    // files.
    dovfuzz::PutU8(a, 0);
    dovfuzz::PutU8(a, 4);
    dovfuzz::PutU8(a, 3);
    for (uint8_t slot : {0, 1})
    {
        dovfuzz::PutU8(a, uint8_t(0 | slot << 3));
        dovfuzz::PutU8(a, slot);
        dovfuzz::PutU8(a, uint8_t(1 | slot << 3));
        dovfuzz::PutU16(a, 100);
        dovfuzz::PutU8(a, uint8_t('a' + slot));
        dovfuzz::PutU8(a, uint8_t(2 | slot << 3));
        dovfuzz::PutU8(a, 3);
        dovfuzz::PutU8(a, slot);
    }
    std::string b;
    // Here the setup is 64-byte blocks, 256 bytes and one file. The three writes of 50 make 150
    // bytes, so the second and third pieces cross the block edges at 64 and 128.
    dovfuzz::PutU8(b, 0);
    dovfuzz::PutU8(b, 2);
    dovfuzz::PutU8(b, 0);
    dovfuzz::PutU8(b, 0);
    dovfuzz::PutU8(b, 2);
    for (int i = 0; i < 3; ++i)
    {
        dovfuzz::PutU8(b, 1);
        dovfuzz::PutU16(b, 50);
        dovfuzz::PutU8(b, uint8_t('x' + i));
    }
    dovfuzz::PutU8(b, 2);
    dovfuzz::PutU8(b, 3);
    dovfuzz::PutU8(b, 2);
    return {a, b};
}
} // namespace

DOV_FUZZ_HARNESS(disk_cache_device, Run, Seeds)
