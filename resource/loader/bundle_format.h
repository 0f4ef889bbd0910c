#pragma once
#include <cstddef>
#include <cstdint>

#include "resource/loader/resource_entry.h"

// The bundle file: a 44-byte header, the table of contents (80 bytes an entry) and one data
// block per memory type, read front to back. All integers little-endian.
struct BundleHeader
{
    uint32_t kept[4];
    uint32_t resourceCount;
    uint32_t tocOffset;
    uint32_t blockOffset[MemoryTypeCount];
    uint32_t flags;
};
static_assert(sizeof(BundleHeader) == 44 && offsetof(BundleHeader, resourceCount) == 16 &&
              offsetof(BundleHeader, blockOffset) == 24 && offsetof(BundleHeader, flags) == 40);

struct BundleTocEntry
{
    uint32_t idLow;
    uint32_t idHigh;
    uint8_t reserved[8];
    // Bits 0-27 the size in memory, bits 28-31 log2 of the alignment.
    uint32_t memorySize[MemoryTypeCount];
    // Bits 0-27 the bytes in the data block (compressed when the bundle is).
    uint32_t storedSize[MemoryTypeCount];
    uint32_t dataOffset[MemoryTypeCount];
    uint32_t importOffset;
    uint32_t typeId;
    uint16_t importCount;
    uint8_t reserved74;
    uint8_t tableSlot;
    uint8_t reserved76[4];
};
static_assert(sizeof(BundleTocEntry) == 80 && offsetof(BundleTocEntry, memorySize) == 16 &&
              offsetof(BundleTocEntry, storedSize) == 32 && offsetof(BundleTocEntry, dataOffset) == 48 &&
              offsetof(BundleTocEntry, importOffset) == 64 && offsetof(BundleTocEntry, typeId) == 68 &&
              offsetof(BundleTocEntry, importCount) == 72 && offsetof(BundleTocEntry, tableSlot) == 75);

constexpr uint32_t BundleHeaderBytes = 44;
constexpr uint32_t BundleTocEntryBytes = 80;
// The loader's header buffer: header and table of contents must lie in it.
constexpr uint32_t BundleHeaderBufferBytes = 0x40000;
// The loader's per-bundle arrays.
constexpr uint32_t BundleEntryLimit = 3000;
constexpr uint32_t BundleFlagCompressed = 1;
// Set: fix-up waits until the whole bundle is read.
constexpr uint32_t BundleFlagFixUpAtEnd = 0x10;
constexpr uint32_t BundleSizeBits = 0x0FFFFFFF;

inline uint32_t BundleSizeOf(uint32_t word)
{
    return word & BundleSizeBits;
}
inline uint32_t BundleAlignmentOf(uint32_t word)
{
    return 1u << (word >> 28);
}

// One stretch of the file the read unit copies or inflates into place.
struct BundleReadRecord
{
    uint32_t entry;
    uint32_t target;
    uint32_t memorySize;
    uint32_t fileOffset;
    uint32_t storedSize;
    // 6 for MAIN, 2 for the other memory types: bit 2 marks MAIN.
    uint8_t kind;
    uint8_t tableSlot;
    uint8_t spare[2];
};
static_assert(sizeof(BundleReadRecord) == 24);
constexpr uint8_t ReadRecordMain = 6;
constexpr uint8_t ReadRecordOther = 2;
constexpr uint8_t ReadRecordMainBit = 4;

// The header from the first 44 bytes; false when fewer are given.
bool ParseBundleHeader(const void* bytes, uint32_t size, BundleHeader& out);

// The table of contents entry at index, copied out of the header buffer.
BundleTocEntry GetBundleTocEntry(const uint8_t* buffer, const BundleHeader& header, uint32_t index);

// What the loader needs of a bundle before it allocates: header and table of contents inside
// the header buffer and before the MAIN block, at most BundleEntryLimit entries, every table
// slot below tableCount, plain records no larger than their memory, and a read order (memory
// types, then entries) that never goes back in the file. buffer holds the file's first
// header.blockOffset[MAIN] bytes.
bool CheckBundleLayout(const BundleHeader& header, const uint8_t* buffer, uint32_t bufferBytes,
                       uint32_t tableCount);
