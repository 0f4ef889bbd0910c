// The copy cache: names and digest texts from the streams it serves, and the copies on disk,
// which anyone may have changed since they were written. The input is a sequence of
// operations; the copies live in memory and may be cut or overwritten between them.
#include "app/filesystem/disk_cache.h"
#include "fuzz/fuzz_harness.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <strings.h>

namespace
{
// The cache's thread and the fuzzing loop both reach the map, so each access to it takes the lock.
// A file handle is a heap copy of the path rather than a pointer into the map, so it stays valid
// when the entry is deleted or tampered with.
class MemoryFiles final : public DiskCacheFiles
{
public:
    void* Create(const char* path) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_files[path].clear();
        return new std::string(path);
    }
    void* OpenRead(const char* path) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Uses count, not operator[], so that looking for a missing copy doesn't create it.
        return m_files.count(path) ? new std::string(path) : nullptr;
    }
    bool Write(void* file, uint64_t position, const void* data, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // If the path was deleted while the handle was open, operator[] puts an empty entry back.
        std::string& s = m_files[*static_cast<std::string*>(file)];
        // The limit keeps a wild position from growing the string without bound.
        if (position > (1u << 20))
            return false;
        // A gap before the position is filled with zeros: 10 bytes written at 20 into an empty
        // copy make it 30 long.
        if (s.size() < position + size)
            s.resize(size_t(position + size));
        std::memcpy(&s[size_t(position)], data, size);
        return true;
    }
    uint32_t Read(void* file, uint64_t position, void* data, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const std::string& s = m_files[*static_cast<std::string*>(file)];
        // This test also keeps the subtraction below from wrapping.
        if (position >= s.size())
            return 0;
        // Short reads are normal: a copy cut to 3 bytes answers a read of 10 at 0 with 3.
        const uint32_t n = uint32_t(std::min<uint64_t>(size, s.size() - position));
        std::memcpy(data, s.data() + position, n);
        return n;
    }
    // Frees the handle only; the copy stays in the map.
    void Close(void* file) override { delete static_cast<std::string*>(file); }
    bool Delete(const char* path) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_files.erase(path) > 0;
    }
    // Copies are keyed by whole path, so folders have no existence of their own and both calls
    // just succeed.
    bool EmptyFolder(const char*) override { return true; }
    bool CreateFolder(const char*) override { return true; }
    // Someone else changes a copy: cut to a length, or one byte replaced.
    void Tamper(uint32_t which, uint32_t length, uint8_t byte)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_files.empty())
            return;
        auto it = m_files.begin();
        std::advance(it, which % m_files.size());
        // With a 10-byte copy, length 3 cuts it to 3 bytes, while length 25 replaces byte 25 % 10
        // = 5. An empty copy is left alone, which avoids a remainder by zero.
        if (length < it->second.size())
            it->second.resize(length);
        else if (!it->second.empty())
            it->second[length % it->second.size()] = char(byte);
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_files;
};

void Run(const uint8_t* data, size_t size)
{
    // The allocator and the files stand outside the inner block because the cache uses both until
    // its destructor has run.
    dovfuzz::MallocAllocator allocator;
    MemoryFiles files;
    dovfuzz::Input input(data, size);
    {
        DiskCacheConfig config;
        config.scanRoot = "p_hdd:/scan/";
        config.copyRoot = "p_hdd:/copy/";
        config.maxEntries = 1 + input.U8() % 16;
        config.bufferSize = 64;
        config.allocator = &allocator;
        DiskCache cache(config, &files);
        if (!cache.Start())
            dovfuzz::Fail("the copy cache starts", __FILE__, __LINE__);
        // Kept across steps, so writes and finishes go to the entry last registered, or to entry 0
        // when nothing has been registered yet.
        uint32_t entry = 0;
        for (uint32_t step = 0; step < 48 && !input.Empty(); ++step)
        {
            // The operation is the remainder of the whole byte, flag bits included, so setting a
            // flag also changes which operation is picked. For example, 0x30 is 48 and 48 % 6 = 0:
            // a Register with both delta and a digest.
            const uint8_t op = input.U8();
            const bool delta = (op & 0x10) != 0;
            switch (op % 6)
            {
            case 0:
            {
                const std::string name = input.Text(300);
                // Read even when 0x20 is clear, so the flag doesn't change how the following input
                // is divided.
                const std::string digest = input.Text(40);
                (void)cache.Register(name.c_str(), &entry, input.U16(), true, delta,
                                     (op & 0x20) ? digest.c_str() : nullptr);
                break;
            }
            case 1:
            {
                const std::string bytes = input.Text(80);
                (void)cache.Write(entry, input.U16(), bytes.data(), uint32_t(bytes.size()), (op & 0x20) != 0);
                break;
            }
            case 2:
                (void)cache.Finish(entry, (op & 0x20) != 0);
                break;
            case 3:
            {
                const std::string name = input.Text(300);
                const std::string digest = input.Text(40);
                char path[300];
                // The path is looked at only after a successful Lookup, as nothing else fills the
                // buffer.
                if (cache.Lookup(name.c_str(), path, sizeof path, (op & 0x20) ? digest.c_str() : nullptr,
                                 delta))
                    DOV_FUZZ_CHECK(std::strlen(path) < sizeof path);
                break;
            }
            case 4:
            {
                // Read into locals first, because the order in which a call's arguments are
                // evaluated is not fixed.
                const uint32_t which = input.U8();
                const uint32_t length = input.U16();
                files.Tamper(which, length, input.U8());
                break;
            }
            case 5:
                platform::SleepMs(input.U8() % 2); // lets the cache thread catch up
                break;
            }
        }
        // Digest texts read back as they were written, in capitals.
        const std::string text = input.Text(40);
        uint64_t digest[2];
        if (DiskCache::ParseDigest(text.c_str(), digest))
        {
            // Two 64-bit words make 32 hex digits, plus the terminator.
            char again[33];
            DiskCache::FormatDigest(digest, again);
            // Case is ignored because an accepted text may hold small letters, which come back as
            // capitals.
            DOV_FUZZ_CHECK(::strcasecmp(again, text.c_str()) == 0);
        }
    }
    // Checked after the inner block, once the cache is destroyed: every allocation it made must
    // have been given back.
    DOV_FUZZ_CHECK(allocator.Live() == 0);
}

std::vector<std::string> Seeds()
{
    std::string seed;
    // Gives 1 + 8 % 16 = 9 entries.
    dovfuzz::PutU8(seed, 8);
    dovfuzz::PutU8(seed, 0x20); // register with a digest
    dovfuzz::PutText(seed, "p_hdd:/data/track.bin");
    dovfuzz::PutText(seed, "0123456789ABCDEF0123456789abcdef");
    dovfuzz::PutU16(seed, 10);
    dovfuzz::PutU8(seed, 0x21); // the last data
    dovfuzz::PutText(seed, "0123456789");
    dovfuzz::PutU16(seed, 0);
    dovfuzz::PutU8(seed, 2);
    dovfuzz::PutU8(seed, 5);
    dovfuzz::PutU8(seed, 1);
    dovfuzz::PutU8(seed, 0x23); // look up with the digest
    dovfuzz::PutText(seed, "p_hdd:/data/track.bin");
    dovfuzz::PutText(seed, "0123456789ABCDEF0123456789abcdef");
    dovfuzz::PutU8(seed, 4);
    dovfuzz::PutU8(seed, 0);
    dovfuzz::PutU16(seed, 3);
    dovfuzz::PutU8(seed, 'x');
    dovfuzz::PutU8(seed, 3);
    dovfuzz::PutText(seed, "p_hdd:/data/track.bin");
    dovfuzz::PutText(seed, "");
    dovfuzz::PutText(seed, "FFFFFFFF00000000FFFFFFFF00000000");
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(disk_cache_file, Run, Seeds)
