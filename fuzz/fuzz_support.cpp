/*
 * Keeps the list of harnesses, decodes inputs into typed values and builds the memory, resources,
 * folders and allocator that harnesses run on. Registrations add to the list during static
 * initialisation, and the lookups walk it later. LoadedResource::Load reads sites and bytes from
 * an Input, places the bytes in a LowBlock and patches them; while a LoaderAnswers lives, the
 * loader's questions are answered from the list of these resources. The Put functions and seed
 * builders mirror the readers, so a layout change belongs on both sides. Low blocks, scratch files
 * and the file system end the process through Fail when they cannot be set up.
 */
#include "fuzz/fuzz_harness.h"

#include "core/filesystem/manager.h"
#include "resource/loader/resource_manager.h"
#include "platform/virtual_memory.h"

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace dovfuzz
{
namespace
{
// A static inside a function is made on first use, so registrations in other source files can run
// in any order of static initialisation.
Harness*& Head()
{
    static Harness* head = nullptr;
    return head;
}
} // namespace

Harness* FirstHarness()
{
    return Head();
}

const Harness* FindHarness(const char* name)
{
    for (const Harness* h = Head(); h; h = h->next)
        if (std::strcmp(h->name, name) == 0)
            return h;
    return nullptr;
}

// Links the harness itself and not a copy, so it must live as long as the list is walked. The
// newest one comes first.
Registration::Registration(Harness& harness)
{
    harness.next = Head();
    Head() = &harness;
}

// abort runs no exit handlers or static destructors, so the scratch folders of a failed run stay
// on disk.
void Fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

void WriteSeedsIfAsked(const Harness& harness)
{
    const char* folder = std::getenv("DOV_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || folder[0] == 0)
        return;
    // A folder that cannot be made is not reported here; the first fopen then fails and ends the
    // process with status 1.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::vector<std::string> seeds = harness.seeds ? harness.seeds() : std::vector<std::string>{};
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const std::string path = std::string(folder) + "/seed-" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size())
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        std::fclose(f);
    }
    std::printf("%zu seeds of %s in %s\n", seeds.size(), harness.name, folder);
    std::exit(0);
}

// ---- Input ----

const uint8_t* Input::Take(size_t count, size_t* taken)
{
    // Cuts the count to what is left: with 5 bytes remaining, a request for 8 takes 5. The pointer
    // leads into the input itself, so it is good only as long as that buffer.
    const size_t n = count < Remaining() ? count : Remaining();
    const uint8_t* p = m_data + m_at;
    m_at += n;
    *taken = n;
    return p;
}

uint8_t Input::U8()
{
    return Empty() ? 0 : m_data[m_at++];
}

uint16_t Input::U16()
{
    // The low byte is read in a statement of its own because the order of two U8 calls in one
    // expression is not fixed. Bytes 0x10 0x40 give 0x4010; a lone last byte 0x34 gives 0x0034.
    uint16_t v = U8();
    return uint16_t(v | (uint16_t(U8()) << 8));
}

uint32_t Input::U32()
{
    uint32_t v = U16();
    return v | (uint32_t(U16()) << 16);
}

uint64_t Input::U64()
{
    uint64_t v = U32();
    return v | (uint64_t(U32()) << 32);
}

float Input::Float()
{
    // Any bit pattern passes through, so callers can get NaN and infinities.
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string Input::Text(size_t maxLength)
{
    size_t length = U8();
    // Bytes beyond the limit stay in the input: a length byte of 200 with maxLength 10 takes 10,
    // and the next read starts at the eleventh.
    if (length > maxLength)
        length = maxLength;
    size_t taken = 0;
    const uint8_t* p = Take(length, &taken);
    return std::string(reinterpret_cast<const char*>(p), taken);
}

std::string Input::UntilNul()
{
    std::string out;
    while (!Empty())
    {
        const char c = char(m_data[m_at++]);
        if (c == 0)
            break;
        out.push_back(c);
    }
    return out;
}

std::string Input::Rest()
{
    size_t taken = 0;
    const uint8_t* p = Take(Remaining(), &taken);
    return std::string(reinterpret_cast<const char*>(p), taken);
}

std::unique_ptr<char[]> ExactText(const void* data, size_t size, size_t* length)
{
    // "ab", NUL, "cd" gives n = 2 and a buffer of 3 bytes. For size 0 the data is not touched, so
    // it may be null.
    const size_t n = size ? strnlen(static_cast<const char*>(data), size) : 0;
    auto text = std::make_unique<char[]>(n + 1);
    if (n != 0)
        std::memcpy(text.get(), data, n);
    text[n] = 0;
    *length = n;
    return text;
}

void PutU8(std::string& out, uint8_t v)
{
    out.push_back(char(v));
}
void PutU16(std::string& out, uint16_t v)
{
    PutU8(out, uint8_t(v));
    PutU8(out, uint8_t(v >> 8));
}
void PutU32(std::string& out, uint32_t v)
{
    PutU16(out, uint16_t(v));
    PutU16(out, uint16_t(v >> 16));
}
void PutU64(std::string& out, uint64_t v)
{
    PutU32(out, uint32_t(v));
    PutU32(out, uint32_t(v >> 32));
}
void PutText(std::string& out, const std::string& text)
{
    // The length must fit one byte, so a longer text is cut to its first 255 bytes.
    const size_t n = text.size() < 255 ? text.size() : 255;
    PutU8(out, uint8_t(n));
    out.append(text, 0, n);
}

// ---- LowBlock ----

LowBlock::LowBlock(size_t capacity) : m_capacity(capacity)
{
    m_base = static_cast<uint8_t*>(platform::AllocateLow(capacity));
    if (m_base == nullptr)
        Fail("low memory for the harness", __FILE__, __LINE__);
    // Nothing in the block may be touched until Zeros or Place opens part of it.
    ASAN_POISON_MEMORY_REGION(m_base, m_capacity);
}

LowBlock::~LowBlock()
{
    // The poison marks addresses, not the mapping, so without this it would outlast the release
    // and trip whatever is mapped there next.
    ASAN_UNPOISON_MEMORY_REGION(m_base, m_capacity);
    platform::Release(m_base, m_capacity);
}

uint8_t* LowBlock::Zeros(size_t size)
{
    if (size > m_capacity)
        size = m_capacity;
    // The whole block is closed before the new size is opened; otherwise a run of 500 bytes after
    // one of 832 could still read the old tail unnoticed.
    ASAN_POISON_MEMORY_REGION(m_base, m_capacity);
    ASAN_UNPOISON_MEMORY_REGION(m_base, size);
    std::memset(m_base, 0, size);
    m_used = size;
    return size ? m_base : nullptr;
}

uint8_t* LowBlock::Place(const void* data, size_t size)
{
    uint8_t* p = Zeros(size);
    // Copies m_used bytes, since Zeros may have cut the size. The source must not lie in this
    // block, which has just been cleared.
    if (p != nullptr)
        std::memcpy(p, data, m_used);
    return p;
}

// An offset of 0 becomes the block's own address here; a caller that wants 0 to stay null must
// test for it first, as Load does.
void LowBlock::ResolveOffset(size_t at)
{
    if (at + 4 > m_used)
        return;
    uint32_t value;
    std::memcpy(&value, m_base + at, 4);
    value += Address();
    std::memcpy(m_base + at, &value, 4);
}

// ---- LoadedResource ----

namespace
{
std::vector<const LoadedResource*>& Loaded()
{
    static std::vector<const LoadedResource*> loaded;
    return loaded;
}
} // namespace

LoadedResource::LoadedResource(size_t capacity) : m_block(capacity)
{
    // The list is first made inside a constructor, so it is destroyed after a static
    // LoadedResource, whose destructor still needs it.
    Loaded().push_back(this);
}

LoadedResource::~LoadedResource()
{
    auto& loaded = Loaded();
    for (size_t i = 0; i < loaded.size(); ++i)
        if (loaded[i] == this)
            loaded.erase(loaded.begin() + long(i));
}

bool LoadedResource::LoadSized(Input& in)
{
    const uint32_t bytes = in.U16();
    size_t taken = 0;
    const uint8_t* p = in.Take(bytes, &taken);
    // Load takes all that is left of its input, so it gets a part of its own and the caller's next
    // read starts behind it.
    Input part(p, taken);
    return Load(part);
}

bool LoadedResource::Load(Input& in)
{
    m_handleSites.clear();
    struct Site
    {
        uint32_t at;
        bool handle;
    };
    std::vector<Site> sites;
    const uint32_t n = in.U8();
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t v = in.U16();
        // 0x0008 is a pointer site at 32, 0x8010 a handle site at 64.
        sites.push_back({uint32_t(v & 0x7FFF) * 4, (v & 0x8000) != 0});
    }
    const std::string bytes = in.Rest();
    m_entry = reinterpret_cast<ResourceEntry*>(m_entryBlock.Zeros(sizeof(ResourceEntry)));
    uint8_t* data = m_block.Place(bytes.data(), bytes.size());
    m_entry->data[MAIN] = data != nullptr ? m_block.Address() : 0;
    m_entry->size[MAIN] = uint32_t(m_block.Used());
    const size_t used = m_block.Used();
    // All sites are checked before any is patched, so a refused input leaves the placed bytes as
    // they came and no handle sites recorded. With 500 bytes a pointer site at 496 just fits,
    // while a handle site there would need 504.
    for (size_t i = 0; i < sites.size(); ++i)
    {
        const uint32_t bytesOf = sites[i].handle ? 8 : 4;
        if (sites[i].at + bytesOf > used)
            return false;
        for (size_t j = 0; j < i; ++j)
        {
            const uint32_t other = sites[j].handle ? 8 : 4;
            // A handle at 64 covers 64 to 71, so a pointer at 68 overlaps it and one at 72 does
            // not. An overlap would let one patch be read as the other's offset.
            if (sites[i].at < sites[j].at + other && sites[j].at < sites[i].at + bytesOf)
                return false;
        }
    }
    for (const Site& site : sites)
    {
        uint32_t value;
        std::memcpy(&value, data + site.at, 4);
        if (site.handle)
        {
            // The entry lives in a low block of its own, so its address fits the 32-bit word.
            const uint32_t entry = uint32_t(reinterpret_cast<uintptr_t>(m_entry));
            std::memcpy(data + site.at, &entry, 4);
            m_handleSites.push_back(site.at);
        }
        else if (value != 0 && value < used)
            m_block.ResolveOffset(site.at);
        else if (value != 0)
        {
            // With 832 bytes, an offset of 768 is resolved, but 832 or more ends up here and
            // becomes null.
            value = 0;
            std::memcpy(data + site.at, &value, 4);
        }
    }
    return true;
}

// Gives a default handle before the first Load or when the resource has no bytes. The offset is
// not checked against the size.
DovResource::THandle LoadedResource::Handle(uint32_t offset) const
{
    DovResource::THandle h;
    if (m_entry != nullptr && m_entry->data[MAIN] != 0)
    {
        h.entry = m_entry;
        h.offset = offset;
    }
    return h;
}

// Claims to know every site, so a null answer means that no import filled it.
const ResourceEntry* LoadedResource::Lookup(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    *known = true;
    if (!handleSite)
        return nullptr;
    for (const LoadedResource* r : Loaded())
        if (owner == r->m_entry)
            for (uint32_t at : r->m_handleSites)
                if (at == site)
                    return r->m_entry;
    return nullptr;
}

namespace
{
bool HeldByARun(const ResourceEntry* entry, uint32_t)
{
    for (const LoadedResource* r : Loaded())
        if (entry == r->Entry() && entry != nullptr && entry->data[MAIN] != 0)
            return true;
    return false;
}
} // namespace

// The hooks are global and the destructor sets them to null instead of the earlier ones, so the
// lifetimes of two LoaderAnswers must not overlap.
LoaderAnswers::LoaderAnswers()
{
    SetImportSiteLookup(LoadedResource::Lookup);
    SetHeldResourceEntryCheck(HeldByARun);
}

LoaderAnswers::~LoaderAnswers()
{
    SetImportSiteLookup(nullptr);
    SetHeldResourceEntryCheck(nullptr);
}

std::string LoadedResourceSeed(const std::vector<uint32_t>& pointerSites, const std::vector<uint32_t>& handleSites,
                               const std::string& bytes)
{
    std::string out;
    // The count is one byte, so at most 255 sites fit. Offsets must be multiples of 4 below
    // 131072: a handle site at 72 is written as 0x8012.
    PutU8(out, uint8_t(pointerSites.size() + handleSites.size()));
    for (uint32_t at : pointerSites)
        PutU16(out, uint16_t(at / 4));
    for (uint32_t at : handleSites)
        PutU16(out, uint16_t(0x8000 | (at / 4)));
    return out + bytes;
}

std::string SizedResourceSeed(const std::vector<uint32_t>& pointerSites, const std::vector<uint32_t>& handleSites,
                              const std::string& bytes)
{
    const std::string part = LoadedResourceSeed(pointerSites, handleSites, bytes);
    std::string out;
    PutU16(out, uint16_t(part.size()));
    return out + part;
}

// ---- GuardedBlock ----

GuardedBlock::GuardedBlock(size_t bytes) : m_bytes(bytes)
{
    const size_t page = platform::PageSize();
    const size_t rounded = (bytes + page - 1) / page * page;
    // Of the two extra pages the last is never committed and is the guard, with m_end at its
    // start. The other leaves room for the 16 bytes Place keeps free, even at full capacity.
    m_base = static_cast<uint8_t*>(platform::ReserveLow(rounded + 2 * page));
    if (m_base == nullptr || !platform::Commit(m_base, rounded + page))
        Fail("low memory for a guarded block", __FILE__, __LINE__);
    m_end = m_base + rounded + page;
}

// ---- ScratchFolder ----

ScratchFolder& ScratchFolder::Get()
{
    static ScratchFolder folder;
    return folder;
}

ScratchFolder::ScratchFolder()
{
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/dovfuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        Fail("a scratch folder", __FILE__, __LINE__);
    m_path = pattern;
    char drive[] = "/tmp/dovfuzz-drive-XXXXXX";
    if (::mkdtemp(drive) == nullptr)
        Fail("a scratch drive", __FILE__, __LINE__);
    m_drive = drive;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    std::filesystem::remove_all(m_drive, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const void* data, size_t size) const
{
    const std::string path = File(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        Fail("a scratch file", __FILE__, __LINE__);
    if (size != 0 && std::fwrite(data, 1, size, f) != size)
        Fail("a scratch file's bytes", __FILE__, __LINE__);
    std::fclose(f);
    return path;
}

void ScratchFolder::Empty() const
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

void StartFileSystem()
{
    static const bool started = []
    {
        ko::core::filesystem::ManagerConfig config;
        ThreadParametersInit(config.workerParameters);
        // Get makes the scratch folder before atexit is called, so at exit the manager is
        // destroyed first and the folder removed after it.
        config.driveRoot = ScratchFolder::Get().DrivePath().c_str();
        if (ko::core::filesystem::Manager::Create(config) == nullptr)
            return false;
        // Gone before the allocators and devices it uses are.
        std::atexit([] { ko::core::filesystem::Manager::Destroy(); });
        return true;
    }();
    if (!started)
        Fail("the file system", __FILE__, __LINE__);
}

// ---- MallocAllocator ----

void* MallocAllocator::Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t)
{
    void* p = nullptr;
    // Alignments below 16 are raised to 16, and a size of 0 asks for one byte, so null means only
    // that the allocation failed.
    if (::posix_memalign(&p, alignment < 16 ? 16 : alignment, size ? size : 1) != 0)
        return nullptr;
    ++m_live;
    return p;
}

void* MallocAllocator::Allocate(uint32_t size, const char* tag, uint32_t flags)
{
    return Allocate(size, tag, flags, 16, 0);
}

void MallocAllocator::Free(void* pointer, uint32_t)
{
    // Freeing null must leave the count alone, as no block was handed out for it.
    if (pointer == nullptr)
        return;
    --m_live;
    std::free(pointer);
}
} // namespace dovfuzz
