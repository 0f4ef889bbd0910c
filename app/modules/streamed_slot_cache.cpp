/*
 * Clears a slot cache and publishes it through one unowned pointer, null until the first
 * Initialise runs.
 */
#include "app/modules/streamed_slot_cache.h"

#include <cstring>

namespace
{
StreamedSlotCache* g_current = nullptr;
}

void StreamedSlotCache::Initialise()
{
    std::memset(bytes, 0, sizeof(bytes));
    counters[0] = counters[1] = counters[2] = 0;
    g_current = this;
}

StreamedSlotCache* StreamedSlotCache::GetCurrent()
{
    return g_current;
}
