#include "resource/loader/bundle_format.h"

#include <cstring>

bool ParseBundleHeader(const void* bytes, uint32_t size, BundleHeader& out)
{
    if (bytes == nullptr || size < BundleHeaderBytes)
        return false;
    std::memcpy(&out, bytes, sizeof out);
    return true;
}

BundleTocEntry GetBundleTocEntry(const uint8_t* buffer, const BundleHeader& header, uint32_t index)
{
    BundleTocEntry entry;
    std::memcpy(&entry, buffer + header.tocOffset + uint64_t(index) * BundleTocEntryBytes, sizeof entry);
    return entry;
}

bool CheckBundleLayout(const BundleHeader& header, const uint8_t* buffer, uint32_t bufferBytes,
                       uint32_t tableCount)
{
    const uint64_t tocEnd = uint64_t(header.tocOffset) + uint64_t(header.resourceCount) * BundleTocEntryBytes;
    if (buffer == nullptr || header.blockOffset[MAIN] > BundleHeaderBufferBytes ||
        header.blockOffset[MAIN] > bufferBytes || header.resourceCount > BundleEntryLimit ||
        tocEnd > header.blockOffset[MAIN])
        return false;
    // Entries may not overlap the header; an empty table of contents may sit anywhere before the data.
    if (header.resourceCount != 0 && header.tocOffset < BundleHeaderBytes)
        return false;
    const bool compressed = (header.flags & BundleFlagCompressed) != 0;
    // Every record must start at or after the end of the one read before it.
    uint64_t position = header.blockOffset[MAIN];
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
    {
        if (header.blockOffset[m] < header.blockOffset[MAIN])
        {
            // A block no entry uses may carry any offset.
            for (uint32_t i = 0; i < header.resourceCount; ++i)
                if (BundleSizeOf(GetBundleTocEntry(buffer, header, i).memorySize[m]) != 0)
                    return false;
            continue;
        }
        for (uint32_t i = 0; i < header.resourceCount; ++i)
        {
            const BundleTocEntry entry = GetBundleTocEntry(buffer, header, i);
            if (m == 0 && entry.tableSlot >= tableCount)
                return false;
            const uint32_t memory = BundleSizeOf(entry.memorySize[m]);
            if (memory == 0)
                continue;
            const uint32_t stored = BundleSizeOf(entry.storedSize[m]);
            // Plain bytes land in their block as they are, all of it; a compressed record needs a
            // stream.
            if ((!compressed && stored != memory) || (compressed && stored == 0))
                return false;
            const uint64_t offset = uint64_t(header.blockOffset[m]) + entry.dataOffset[m];
            if (offset < position || offset + stored > 0xFFFFFFFFu)
                return false;
            position = offset + stored;
        }
    }
    return true;
}
