#pragma once
#include <cstdint>
#include <cstdio>

struct CallStack;

// One record of a symbol map file: the name of a piece of code and the address range it covers.
// The file is a 16-byte header, whose word at offset 4 is the file offset of the first record,
// followed by these records. The ranges are 32-bit, so they name only the executable's own code
// (linked without position independence, below 4 GiB).
#pragma pack(push, 1)
struct SymbolMapRecord
{
    char name[120];
    uint32_t start;
    uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(SymbolMapRecord) == 128);
static_assert(__builtin_offsetof(SymbolMapRecord, start) == 120);

constexpr uint32_t kSymbolMapHeaderSize = 16;

// True when address lies in [start, start + size); the end is taken in 64 bits so a range that
// reaches the top of the 32-bit space does not wrap.
inline bool SymbolRecordHolds(const SymbolMapRecord& record, uintptr_t address)
{
    return uint64_t(address) >= record.start && uint64_t(address) < uint64_t(record.start) + record.size;
}

// What the crash handler asks for names: slot 0 loads a map for a call stack, slot 2 names an
// entry.
class SymbolSource
{
public:
    virtual void Load(const char* path, const CallStack* stack) = 0;
    virtual void Continue() = 0;
    virtual const char* GetName(int32_t index) const = 0;

protected:
    ~SymbolSource() = default;
};

// Reads a symbol map file and names the first ten entries of a call stack from it.
class SymbolMap final : public SymbolSource
{
public:
    static constexpr int32_t kNamedEntries = 10;
    static constexpr uint32_t kNameCapacity = 120;
    static constexpr uint32_t kChunkSize = 4096;

    SymbolMap() = default;
    ~SymbolMap();
    SymbolMap(const SymbolMap&) = delete;
    SymbolMap& operator=(const SymbolMap&) = delete;

    // The folder a map path is relative to, with its trailing separator. By default the folder
    // of the running executable.
    void SetFolder(const char* folder);
    // Opens "<folder><path>" and, unless reading incrementally, reads it to the end. A missing
    // or empty file, or a header whose first-record offset is not 16 plus a whole number of
    // records, names nothing.
    void Load(const char* path, const CallStack* stack) override;
    // Reads one more chunk when not done.
    void Continue() override;
    // The name found for entry i (i < 10), or null.
    const char* GetName(int32_t index) const override;
    void SetCallStack(const CallStack* stack) { m_stack = stack; }
    void SetReadIncrementally(bool incremental) { m_incremental = incremental ? 1 : 0; }
    bool IsDone() const { return m_done != 0; }
    uint64_t GetBytesRead() const { return m_bytesRead; }

private:
    void ReadChunk();
    void CloseFile();

    const CallStack* m_stack = nullptr;
    uint8_t m_incremental = 0;
    std::FILE* m_file = nullptr;
    uint64_t m_bytesRead = 0;
    uint8_t m_done = 1;
    uint32_t m_carried = 0; // bytes of a record cut by the previous chunk, kept at the start
    char m_buffer[kChunkSize];
    char m_names[kNamedEntries][kNameCapacity] = {};
    char m_folder[512] = {};
    uint8_t m_folderSet = 0;
};

// Records held in memory.
struct SymbolTable
{
    uint32_t count = 0;
    const SymbolMapRecord* records = nullptr;

    // The first record whose range holds the address, or null.
    const SymbolMapRecord* Find(uintptr_t address) const;
};
