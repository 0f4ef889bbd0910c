#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/heap_lock.h"

// The general-purpose heap under every module heap. Memory is cut into boundary-tagged chunks
// (a u32 previous-size word and a u32 size word ahead of the user data, 8-byte granularity);
// freed chunks wait in fast bins, an unsorted bin, exact small bins and sorted large bins, and
// neighbours merge when freed. A split address in the middle of the top chunk keeps "high"
// requests apart from ordinary ones. Memory comes from core blocks the owner hands in or, with
// option 3, from the system (see heap_system_memory.cpp).
//
// Every public operation except SetOption holds the heap's recursive lock for its whole run.
class GeneralAllocator
{
public:
    // --- Memory layout ------------------------------------------------------------------------
    // A chunk. The links exist only while it is free and overlap the user data. On 64-bit the
    // two links are 8 bytes each, so the smallest chunk is 24 bytes rather than 16.
    struct __attribute__((may_alias)) Chunk
    {
        uint32_t prevSize; // size of the previous chunk, valid only while that one is free
        uint32_t size;     // size (bits 3..30) and the flags below
        Chunk* fd;         // next in its bin
        Chunk* bk;         // previous in its bin; the fast bins' single link
    };

    // Header at the start of every core block.
    struct __attribute__((may_alias)) CoreBlock
    {
        Chunk* firstChunk;
        uint32_t committedSize;
        uint32_t reservedSize;
        uint8_t singlePiece;
        uint8_t trimmable;
        uint8_t owned;
        uint8_t mayDecommit;
        void (*releaseCallback)(GeneralAllocator* heap, void* block, uint32_t reservedSize, void* context);
        void* releaseContext;
        CoreBlock* next;
        CoreBlock* prev;
    };

    using ReleaseCallback = void (*)(GeneralAllocator* heap, void* block, uint32_t reservedSize,
                                     void* context);
    // Called when a request is about to fail; returning true retries it.
    using OutOfMemoryHandler = bool (*)(GeneralAllocator* heap, uint32_t size, uint32_t sizeWithOverhead,
                                        void* context);
    using TextOutput = void (*)(const char* text, void* context);

    static constexpr uint32_t PrevInUse = 0x1;
    static constexpr uint32_t IsMapped = 0x2;
    static constexpr uint32_t IsInternal = 0x4; // also set on a chunk parked in a fast bin
    static constexpr uint32_t InFastBin = 0x80000000u;
    static constexpr uint32_t SizeMask = 0x7FFFFFF8u;
    static constexpr uint32_t MinChunkSize = 24;
    static constexpr uint32_t EndMarkerBytes = 16;
    static constexpr uint32_t MappingTrailerSize = 24; // a chunk-shaped record with two links
    static constexpr uint32_t FastBinCount = 10;       // chunk sizes 16, 24 ... 88
    static constexpr uint32_t BinCount = 128;          // bins 1..127; slot 0 backs bin 1's pseudo-chunk
    static constexpr uint32_t SmallLimit = 512;

    // Request flags.
    static constexpr uint32_t FlagHigh = 0x1;
    static constexpr uint32_t FlagRetry = 0x40000000u;

    // --- Walk records (heap_walk.cpp) ---------------------------------------------------------
    enum BlockType : uint8_t
    {
        BlockAllocated = 2,
        BlockFree = 4,
        BlockCore = 8,
        BlockInternal = 16,
    };

    struct BlockInfo
    {
        void* core;         // the block's first chunk, or a mapping's start
        void* chunk;        // the chunk itself
        uint32_t chunkSize; // whole mapping for a mapped chunk, committed size for a core record
        void* data;         // user data, or what lies behind a free chunk's links
        uint32_t dataSize;
        uint8_t type;   // BlockType
        uint8_t mapped; // 1 for a separately mapped chunk
    };

    struct HeapWalkState
    {
        char magic[4]; // "PANS"
        uint32_t stateSize;
        uint32_t typeMask;
        uint8_t callerBuffer;
        uint8_t releaseAtEnd;
        uint8_t incremental;
        uint8_t coreBlockGiven;
        CoreBlock* currentCoreBlock;
        Chunk* currentChunk;
        Chunk* currentMapping;
        uint32_t recordCount;
        uint32_t nextRecord;
        BlockInfo current;
    };

    // --- Lifecycle ----------------------------------------------------------------------------
    GeneralAllocator(void* coreBlock = nullptr, uint32_t size = 0, bool owned = true,
                     bool mayDecommit = false, ReleaseCallback releaseCallback = nullptr,
                     void* releaseContext = nullptr);
    ~GeneralAllocator();
    GeneralAllocator(const GeneralAllocator&) = delete;
    GeneralAllocator& operator=(const GeneralAllocator&) = delete;

    // Sets the heap up on its first call after construction or Shutdown, then adds the block when
    // one is given. False when a given block was refused.
    bool Init(void* coreBlock, uint32_t size, bool owned, bool mayDecommit, ReleaseCallback releaseCallback,
              void* releaseContext);
    bool AddCoreBlock(void* coreBlock, uint32_t size, bool owned, bool mayDecommit,
                      ReleaseCallback releaseCallback, void* releaseContext);
    bool Shutdown();
    void SetOption(int option, int value);

    // --- Allocation ---------------------------------------------------------------------------
    void* Malloc(uint32_t size, uint32_t flags = 0);
    // The result plus alignmentOffset is a multiple of alignment.
    void* MallocAligned(uint32_t size, uint32_t alignment, uint32_t alignmentOffset, uint32_t flags = 0);
    // count x size bytes, zero-filled; null when the product overflows.
    void* MallocZeroed(uint32_t count, uint32_t size, uint32_t flags = 0);
    void Free(void* block);
    void* Realloc(void* block, uint32_t size, uint32_t flags = 0);
    // Chunk size - 4 for an allocated chunk, - 8 for a mapped one, -1 for null or a free chunk.
    int32_t GetUsableSize(const void* block) const;
    // The largest request one free chunk (bins, fast bins or top) could serve now. Flag bit 0
    // merges the fast bins first, so neighbours parked there count as one block.
    uint32_t GetLargestFreeBlock(uint32_t flag);
    void ClearFastBins();
    uint32_t TrimCore(uint32_t pad);
    void SetOutOfMemoryHandler(OutOfMemoryHandler handler, void* context);

    // --- Walk and report (heap_walk.cpp) ------------------------------------------------------
    HeapWalkState* ReportBegin(uint32_t typeMask, bool full, void* buffer, uint32_t bufferSize);
    const BlockInfo* ReportNext(HeapWalkState* state, uint32_t typeMask);
    void ReportEnd(HeapWalkState* state);
    void TraceAllocatedMemory(TextOutput output, void* context, void* buffer, uint32_t bufferSize,
                              uint32_t typeMask);
    uint32_t DescribeBlock(const Chunk* chunk, char* buffer, uint32_t length, bool endRecord) const;

    // --- Read-only views for owners and tests -------------------------------------------------
    static uint32_t RequestToChunkSize(uint32_t request, bool* ok);
    static uint32_t BinIndex(uint32_t chunkSize);
    // The value an option holds now (options 3 to 15; 0 for the others).
    uint32_t GetOption(int option) const;
    uint32_t GetFastBinLimit() const { return m_fastBinLimit & ~7u; }
    uintptr_t GetSplitAddress() const { return m_splitAddress; }
    bool IsSplitDisabled() const { return m_splitDisabled != 0; }
    const Chunk* GetTop() const { return m_top; }
    bool HasTop() const { return m_top != InitialTop(); }
    const CoreBlock* GetNewestCoreBlock() const;
    uint32_t GetCoreBlockCount() const;
    uint32_t GetMappingCount() const { return m_mappingCount; }
    uint32_t GetMappedBytes() const { return m_mappedBytes; }
    uint32_t GetPageSize() const { return m_pageSize; }
    bool HasMutex() const { return m_mutex != nullptr; }
    uint32_t GetLockDepth() const { return m_lockDepth; }
    bool IsBinMarked(uint32_t bin) const { return (m_binmap[bin >> 5] >> (bin & 31)) & 1; }
    // Chunks in a bin, front to back, up to max; returns the count.
    uint32_t ListBin(uint32_t bin, const Chunk** out, uint32_t max) const;
    uint32_t ListFastBin(uint32_t chunkSize, const Chunk** out, uint32_t max) const;
    static const Chunk* ChunkOf(const void* block)
    {
        return reinterpret_cast<const Chunk*>(static_cast<const char*>(block) - 8);
    }

private:
    class Guard;
    friend class Guard;

    void Lock() const;
    void Unlock() const;
    void CreateMutex();
    void DestroyMutex();
    void SetDefaults();
    void InitLocked(void* coreBlock, uint32_t size, bool owned, bool mayDecommit, ReleaseCallback cb,
                    void* ctx, bool* added);
    bool AddCoreBlockLocked(void* coreBlock, uint32_t size, bool owned, bool mayDecommit, ReleaseCallback cb,
                            void* ctx);

    void* MallocLocked(uint32_t request, uint32_t flags);
    void* MallocChunk(uint32_t request, uint32_t nb, uint32_t flags);
    void* MallocAlignedLocked(uint32_t request, uint32_t alignment, uint32_t offset, uint32_t flags);
    void FreeLocked(void* block);
    bool ParkInFastBin(Chunk* chunk, uint32_t size);
    Chunk* PopFastBin(uint32_t nb);
    void ClearFastBinsLocked();
    void MergeFreed(Chunk* chunk, uint32_t size, bool fromFastBin);

    Chunk* BinAt(uint32_t index) const
    {
        return reinterpret_cast<Chunk*>(reinterpret_cast<char*>(const_cast<BinHead*>(&m_bins[index])) - 8);
    }
    Chunk* Unsorted() const { return BinAt(1); }
    Chunk* InitialTop() const { return BinAt(1); }
    void MarkBin(uint32_t index) { m_binmap[index >> 5] |= 1u << (index & 31); }
    void InsertIntoBin(Chunk* chunk, uint32_t size);
    void AppendUnsorted(Chunk* chunk);
    bool Fits(const Chunk* chunk, uint32_t size, uint32_t flags) const;
    bool SplitActive() const { return !m_splitDisabled && m_splitAddress != 0; }
    void RecomputeSplit();
    void SetTop(Chunk* chunk);
    void MakeTop(Chunk* chunk, uint32_t size);
    void* UseChunk(Chunk* chunk, uint32_t nb, bool small);
    void WriteEndMarkers(char* end, bool lastInUse);
    void LinkCoreBlock(CoreBlock* block);
    void UnlinkCoreBlock(CoreBlock* block);

    // heap_system_memory.cpp
    Chunk* NewCoreBlock(uint32_t nb, bool commitWhole);
    Chunk* ExtendCore(uint32_t nb);
    void* MapBlock(uint32_t request);
    void FreeMapped(Chunk* chunk);
    uint32_t TrimCoreLocked(uint32_t pad);
    void ReleaseCoreBlock(CoreBlock* block);

    // heap_walk.cpp
    HeapWalkState* ReportBeginLocked(uint32_t typeMask, bool full, void* buffer, uint32_t bufferSize);
    void ReportEndLocked(HeapWalkState* state);

    struct BinHead
    {
        Chunk* fd;
        Chunk* bk;
    };

    uint8_t m_initialised = 0;
    uint32_t m_fastBinLimit = 0; // bit 0: the fast bins may hold chunks
    Chunk* m_fastBins[FastBinCount] = {};
    BinHead m_bins[BinCount] = {};
    uint32_t m_binmap[4] = {};
    Chunk* m_top = nullptr;
    Chunk* m_lastRemainder = nullptr;
    CoreBlock m_coreBlocks = {};
    uintptr_t m_splitAddress = 0;
    uint8_t m_splitDisabled = 0;
    uint8_t m_systemMemory = 0;
    uint8_t m_freeToUnsorted = 0;
    char m_fieldSeparator = '\t';
    char m_recordSeparator = '\n';
    uint32_t m_mappingCount = 0;
    uint32_t m_mappedBytes = 0;
    uint32_t m_mappingCountLimit = 0;
    uint32_t m_mappingThreshold = 0;
    uint8_t m_topDown = 0;
    Chunk m_mappings = {};
    OutOfMemoryHandler m_oomHandler = nullptr;
    void* m_oomContext = nullptr;
    uint32_t m_handlerCallLimit = 256;
    TextOutput m_textOutput = nullptr;
    void* m_textOutputContext = nullptr;
    uint32_t m_trimThreshold = 0;
    uint32_t m_topPad = 0;
    uint32_t m_pageSize = 4096;
    uint32_t m_mappingGranularity = 4096;
    uint32_t m_coreBlockSize = 0x1000000;
    uint32_t m_commitIncrement = 0x400000;
    uint8_t m_reportInternal = 0;
    // Stands in for the critical section: a recursive lock and the depth its holder reached, so
    // the out-of-memory handler can release it completely around its call.
    HeapLock* m_mutex = nullptr;
    mutable uint32_t m_lockDepth = 0;
    alignas(HeapLock) unsigned char m_mutexStorage[sizeof(HeapLock)] = {};
};

// Hex and character dump of the first bytes of a block: L - 1 characters, padded with spaces.
// Either output may be null.
void FormatHexDump(const void* data, uint32_t count, char* text, char16_t* wide, uint32_t length);
