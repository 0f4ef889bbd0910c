#pragma once
#include <cstdint>

// Bump allocation over a block, with reset. One arena at a time may be installed as the
// process's global arena, serving the core allocation hooks until it is uninstalled.
class LinearArena
{
public:
    LinearArena() = default;
    LinearArena(const LinearArena&) = delete;
    LinearArena& operator=(const LinearArena&) = delete;

    void Init(void* base, uint32_t size);
    void SetAlignment(uint32_t alignment) { m_alignment = alignment; }
    uint32_t GetAlignment() const { return m_alignment; }
    uint32_t GetUsedSize() const { return uint32_t(m_cursor - m_begin); }
    uint32_t GetCapacity() const { return uint32_t(m_end - m_begin); }
    uint32_t GetFreeSize() const { return uint32_t(m_end - m_cursor); }
    bool Contains(const void* pointer) const
    {
        const char* p = static_cast<const char*>(pointer);
        return m_begin <= p && p < m_end;
    }
    bool IsValid() const { return m_valid != 0; }
    void* GetBegin() const { return m_begin; }
    void* GetCursor() const { return m_cursor; }
    void* GetLastBlock() const { return m_lastBlock; }

    // The cursor rounded up to the alignment; null when size bytes do not fit from there, the
    // cursor staying where it was. The result is also kept as the last block.
    void* Allocate(uint32_t size);
    // n records of 8, 4 or 256 bytes by Allocate; null when they do not fit, a count whose bytes
    // pass 32 bits included. The pair forms also store the pointer and n in out and return it.
    struct ArrayBlock
    {
        void* pointer;
        uint32_t count;
    };
    void* AllocateArray8(uint32_t n) { return AllocateRecords(n, 8); }
    void* AllocateArray4(uint32_t n) { return AllocateRecords(n, 4); }
    void* AllocateArray256(uint32_t n) { return AllocateRecords(n, 256); }
    ArrayBlock& AllocateArray8(ArrayBlock& out, uint32_t n) { return out = {AllocateArray8(n), n}; }
    ArrayBlock& AllocateArray4(ArrayBlock& out, uint32_t n) { return out = {AllocateArray4(n), n}; }
    ArrayBlock& AllocateArray256(ArrayBlock& out, uint32_t n) { return out = {AllocateArray256(n), n}; }
    // Rounds the cursor up to the alignment (never past the end); returns the used size.
    uint32_t AlignCursor();
    void* Reset();
    void Release();

    // Writes the used bytes to a file; true when they were all written.
    bool SaveToFile(const char* path) const;
    // Loads a whole file at the given alignment and returns the bytes consumed, padding
    // included. Throws "Unable to load file", "Failed to allocate memory for file" or
    // "Bytes read in do not match file size".
    uint32_t LoadFile(const char* path, void** out, uint32_t alignment);

    void InstallAsGlobal();
    static void UninstallGlobal();
    bool IsGlobal() const;
    // The entry points that serve the global arena.
    static void* GlobalAllocate(uint32_t size);
    static void* GlobalAllocate(uint32_t count, uint32_t size);
    static int GlobalFree(void* memory);

private:
    void* AllocateRecords(uint32_t n, uint32_t recordBytes)
    {
        const uint64_t bytes = uint64_t(n) * recordBytes;
        return bytes <= 0xFFFFFFFFu ? Allocate(uint32_t(bytes)) : nullptr;
    }

    uint32_t m_valid = 0;
    char* m_begin = nullptr;
    char* m_end = nullptr;
    char* m_cursor = nullptr;
    uint32_t m_alignment = 4;
    void* m_lastBlock = nullptr;
    void* m_ownedMemory = nullptr;
};
