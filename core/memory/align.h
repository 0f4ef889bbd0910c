#pragma once
#include <cstdint>

// Rounds value up to a power-of-two alignment (0 and 1 leave it as is). False, with *out
// untouched, when the rounded value would pass limit: a wrap must fail, not hand out memory.
inline bool AlignUpChecked(uint64_t value, uint32_t alignment, uint64_t limit, uint64_t* out)
{
    uint64_t rounded = value;
    if (alignment > 1)
    {
        const uint64_t mask = uint64_t(alignment) - 1;
        if (value > UINT64_MAX - mask)
            return false;
        rounded = (value + mask) & ~mask;
    }
    if (rounded > limit)
        return false;
    *out = rounded;
    return true;
}

// Start of a block of size bytes at alignment from cursor, when it fits below end; else null.
inline char* FitAligned(char* cursor, char* end, uint32_t size, uint32_t alignment)
{
    uint64_t start = 0;
    const uint64_t endAddress = reinterpret_cast<uintptr_t>(end);
    if (!AlignUpChecked(reinterpret_cast<uintptr_t>(cursor), alignment, endAddress, &start))
        return nullptr;
    if (size > endAddress - start)
        return nullptr;
    return reinterpret_cast<char*>(uintptr_t(start));
}

// True when p lies on a power-of-two alignment boundary.
inline bool IsAligned(const void* p, uint32_t alignment)
{
    return (reinterpret_cast<uintptr_t>(p) & (uintptr_t(alignment) - 1)) == 0;
}
