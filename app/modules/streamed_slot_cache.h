#pragma once
#include <cstdint>

// The cache of streamed-resource slots that lives inside the module directory. The streaming
// code finds it through one program-wide pointer, set when the directory is initialised.
struct StreamedSlotCache
{
    static constexpr uint32_t kBytes = 40000;

    // Zeroes the cache and its counters and makes it the one the streaming code uses.
    void Initialise();
    static StreamedSlotCache* GetCurrent();

    uint8_t bytes[kBytes];
    uint32_t counters[3];
};
