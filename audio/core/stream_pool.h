#pragma once
// Fixed sets of streaming slots shared by the players of streamed samples. Each slot is a file
// stream over its own buffer; when all are busy a request of higher priority takes the slot of
// the lowest-priority user, whose eviction callback is told. Releasing a pool is asynchronous:
// the mixer side waits until the slots' streams are idle.
#include <cstdint>

#include "audio/core/audio_stream.h"
#include "audio/core/mixer.h"

class IAllocator;

namespace ko::audio::core
{
// Told that its slot was taken from it, with the owner word it opened the slot with.
using StreamEvictionCallback = void (*)(uintptr_t owner);

struct StreamSlot
{
    double takenAt = 0.0;
    float priority = 0.0f;
    StreamEvictionCallback evict = nullptr;
    uintptr_t owner = 0;
    AudioStream* stream = nullptr;
    uint16_t references = 0;
    uint8_t inUse = 0;
};

class StreamPool
{
public:
    static constexpr uint8_t kResetRequested = 1u << 0;
    static constexpr uint8_t kDestroyRequested = 1u << 1;
    static constexpr uint8_t kReleaseInProgress = 1u << 2;
    // The release command could not register its poll: it is appended again after the next pass.
    static constexpr uint8_t kReleaseOwed = 1u << 3;
    // A user at this priority or above is never evicted.
    static constexpr float kUnevictablePriority = 100.0f;

    // Null when the allocation or a slot's stream fails; nothing is left allocated then.
    static StreamPool* CreateInstance(uint32_t guid, uint32_t slotCount, uint32_t slotBytes, uint32_t requestDepth,
                                      System* system, IAllocator* allocator);

    System* owner = nullptr;
    StreamSlot* slots = nullptr;
    IAllocator* allocator = nullptr;
    StreamPool* next = nullptr;
    StreamPool* previous = nullptr;
    TimerClient releaseClient;
    uint32_t guid = 0;
    uint32_t slotBytes = 0;
    uint8_t slotCount = 0;
    uint8_t flags = 0;
};

// The first pool of the process with that GUID, or null.
StreamPool* FindPool(uint32_t guid);
StreamSlot* OpenSlot(StreamPool* pool, float priority, StreamEvictionCallback evict, uintptr_t owner);
void CloseSlot(StreamSlot* slot);
bool IsPoolUsable(const StreamPool* pool);
// Game thread, under the API lock: both append the release command; the pool is unusable until it
// has run and its streams are idle, then usable again (reset) or gone (destroy).
void ResetPool(StreamPool* pool);
void DestroyPool(StreamPool* pool);
// After the command pass: appends the release command again for pools whose poll could not be
// registered.
void RetryStreamPoolReleases(System* system);
// The slot buffer of slot i (16-byte aligned).
uint8_t* SlotBuffer(const StreamPool* pool, uint32_t i);
} // namespace ko::audio::core
