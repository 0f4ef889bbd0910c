#pragma once
// The fuzz harnesses of the parsers of outside input. A harness is written once, with
// DOV_FUZZ_HARNESS: the fuzzer build turns it into a libFuzzer target, and the test build runs it
// over its seeds and over every input saved under fuzz/regressions/<name>/.
#include "core/memory/allocator.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dovfuzz
{
using RunFunction = void (*)(const uint8_t* data, size_t size);
using SeedFunction = std::vector<std::string> (*)();

struct Harness
{
    const char* name;
    RunFunction run;
    SeedFunction seeds;
    Harness* next;
};

// Every harness linked into the program, in no particular order.
Harness* FirstHarness();
const Harness* FindHarness(const char* name);

struct Registration
{
    explicit Registration(Harness& harness);
};

// A broken promise of the code under test: prints where and aborts, which the fuzzer reports
// as a crash and the test build as a failed test.
[[noreturn]] void Fail(const char* condition, const char* file, int line);

// Before the fuzzer starts: with DOV_FUZZ_WRITE_SEEDS set to a folder, writes the harness's seeds
// there as seed-0, seed-1, ... and ends the process.
void WriteSeedsIfAsked(const Harness& harness);

// Takes typed values off the front of an input; past its end every value reads as 0.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    size_t Remaining() const { return m_at < m_size ? m_size - m_at : 0; }
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    bool Bool() { return (U8() & 1) != 0; }
    // 0 .. n - 1 (0 when n is 0).
    uint32_t Below(uint32_t n) { return n ? U32() % n : 0; }
    float Float();
    // A text of up to maxLength bytes: one length byte, then the bytes (which may hold NULs).
    std::string Text(size_t maxLength = 255);
    // The bytes up to the next NUL (or the end), the NUL taken.
    std::string UntilNul();
    std::string Rest();
    const uint8_t* Take(size_t count, size_t* taken);

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The bytes up to the first NUL (or all of them) in a buffer of exactly that length and a
// terminator, so a read past the text's end is reported.
std::unique_ptr<char[]> ExactText(const void* data, size_t size, size_t* length);

// Writers of seeds in the same layout Input reads.
void PutU8(std::string& out, uint8_t v);
void PutU16(std::string& out, uint16_t v);
void PutU32(std::string& out, uint32_t v);
void PutU64(std::string& out, uint64_t v);
void PutText(std::string& out, const std::string& text);
template <typename T> void PutRaw(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Memory below 2 GiB, for data that keeps 32-bit pointers, made once and reused by every run.
// Only the bytes placed in it are addressable: AddressSanitizer reports any access beyond them.
class LowBlock
{
public:
    explicit LowBlock(size_t capacity);
    ~LowBlock();
    LowBlock(const LowBlock&) = delete;
    LowBlock& operator=(const LowBlock&) = delete;
    // Copies the bytes (cut to the capacity) to the start of the block; null for no bytes.
    uint8_t* Place(const void* data, size_t size);
    // size bytes of zeros.
    uint8_t* Zeros(size_t size);
    uint8_t* Base() const { return m_base; }
    size_t Capacity() const { return m_capacity; }
    size_t Used() const { return m_used; }
    uint32_t Address() const { return uint32_t(reinterpret_cast<uintptr_t>(m_base)); }
    // As the loader resolves a pointer of loaded data: the 32-bit offset at `at` becomes the
    // block's address plus that offset. Nothing happens when the field lies beyond the bytes.
    void ResolveOffset(size_t at);

private:
    uint8_t* m_base = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

// One resource as the loader leaves it, made from the input: a byte n, then n fix-up sites (u16
// each: bit 15 marks an 8-byte handle site, the rest is the site's offset in 4-byte steps), then
// the MAIN bytes. A pointer site's offset becomes the block's address plus it (0 stays null, an
// offset past the bytes makes the site 0: a pointer names a place in its resource); a handle
// site's entry word becomes the resource's entry, its offset word kept, as an import naming the
// resource itself fills it. Sites past the bytes, or overlapping another, are refused as the
// loader refuses them (Load answers false). Every other handle keeps the file's bytes: the
// harness's import lookup (Lookup) tells the code under test that no import filled it.
// Made once and reused by every run.
class LoadedResource
{
public:
    explicit LoadedResource(size_t capacity);
    ~LoadedResource();
    LoadedResource(const LoadedResource&) = delete;
    LoadedResource& operator=(const LoadedResource&) = delete;
    bool Load(Input& in);
    // The same from a part of the input: a u16 byte count, then that many bytes.
    bool LoadSized(Input& in);
    ResourceEntry* Entry() const { return m_entry; }
    // The resource's data at an offset.
    DovResource::THandle Handle(uint32_t offset = 0) const;
    uint8_t* Data() const { return m_block.Base(); }
    size_t Size() const { return m_block.Used(); }
    // The loader's answer for this resource's import sites (for ScopedImportSiteLookup).
    static const ResourceEntry* Lookup(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known);

private:
    LowBlock m_block;
    LowBlock m_entryBlock{4096};
    ResourceEntry* m_entry = nullptr;
    std::vector<uint32_t> m_handleSites;
};

// The loader's answers for the LoadedResources of a run, for as long as it lives: which import
// filled a handle site (LoadedResource::Lookup) and which entries the loader holds (theirs only).
class LoaderAnswers
{
public:
    LoaderAnswers();
    ~LoaderAnswers();
    LoaderAnswers(const LoaderAnswers&) = delete;
    LoaderAnswers& operator=(const LoaderAnswers&) = delete;
};

// Writes the layout LoadedResource reads: the fix-up sites (offsets, with handle sites marked)
// and the bytes.
std::string LoadedResourceSeed(const std::vector<uint32_t>& pointerSites, const std::vector<uint32_t>& handleSites,
                               const std::string& bytes);
// The same with the u16 byte count LoadSized reads in front.
std::string SizedResourceSeed(const std::vector<uint32_t>& pointerSites, const std::vector<uint32_t>& handleSites,
                              const std::string& bytes);

// Low memory of `bytes` that ends at an inaccessible page, so a read past the data placed at its
// end traps even where the bytes before it are addressable. Made once and reused by every run.
class GuardedBlock
{
public:
    explicit GuardedBlock(size_t bytes = 1u << 16);
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    // Room for `size` bytes, 16-aligned, ending at most 16 bytes before the guard page.
    uint8_t* Place(uint32_t size) const { return m_end - ((size + 15) & ~15u) - 16; }
    size_t Capacity() const { return m_bytes; }

private:
    size_t m_bytes;
    uint8_t* m_base = nullptr;
    uint8_t* m_end = nullptr;
};

// A folder of the process's own under /tmp, removed at exit. Empty() clears what a run left.
class ScratchFolder
{
public:
    static ScratchFolder& Get();
    const std::string& Path() const { return m_path; }
    // Path joined with name.
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::string Write(const std::string& name, const void* data, size_t size) const;
    void Empty() const;
    // The host folder of drive "C:" of the game's file system (see FileSystem); Empty leaves it.
    const std::string& DrivePath() const { return m_drive; }
    ~ScratchFolder();

private:
    ScratchFolder();
    std::string m_path;
    std::string m_drive;
};

// The game's file system, made once for the process with drive "C:" on the scratch drive folder.
void StartFileSystem();

// An allocator over the C library, for code that takes one.
class MallocAllocator final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override;
    void Free(void* pointer, uint32_t size) override;
    // Blocks handed out and not yet freed.
    int32_t Live() const { return m_live.load(); }

private:
    std::atomic<int32_t> m_live{0};
};
} // namespace dovfuzz

#define DOV_FUZZ_CHECK(condition) ((condition) ? void(0) : ::dovfuzz::Fail(#condition, __FILE__, __LINE__))

#ifdef DOV_FUZZ_ENTRY
#define DOV_FUZZ_ENTRY_POINTS(name)                                                                          \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                       \
    {                                                                                                        \
        ::dovfuzz::WriteSeedsIfAsked(dovFuzzHarness_##name);                                                 \
        return 0;                                                                                            \
    }                                                                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                  \
    {                                                                                                        \
        dovFuzzHarness_##name.run(data, size);                                                               \
        return 0;                                                                                            \
    }
#else
#define DOV_FUZZ_ENTRY_POINTS(name)
#endif

// DOV_FUZZ_HARNESS(name, run, seeds): name is the target's name (and its regression folder).
#define DOV_FUZZ_HARNESS(name, runFunction, seedFunction)                                                    \
    static ::dovfuzz::Harness dovFuzzHarness_##name{#name, runFunction, seedFunction, nullptr};              \
    static ::dovfuzz::Registration dovFuzzRegistration_##name(dovFuzzHarness_##name);                        \
    DOV_FUZZ_ENTRY_POINTS(name)
