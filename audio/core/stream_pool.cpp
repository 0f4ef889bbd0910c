/*
 * Hands out streaming slots from pools that each live in one allocation and are linked into a
 * process-wide list. Slots are opened, shared and evicted only while a pool's flags are all zero.
 * Reset and destroy set a flag and append a command; the command tells the users and registers a
 * timer poll, and the poll completes the release once the streams are idle. A release that could
 * not be queued or polled is marked as owed and appended again later. Nothing here takes a lock,
 * so callers must keep list and flags from concurrent use.
 */
#include "audio/core/stream_pool.h"

#include <new>

#include "audio/core/command_buffer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr const char* kStreamPoolTag = "StreamPool";
constexpr const char* kReleaseClientName = "StreamPool Release";

// New pools go in front, so a search by GUID meets the newest of several equal ones first.
StreamPool* g_pools = nullptr;

// Works for powers of two only, and value + to - 1 must fit in 32 bits. For example 1000 to 16 is
// 1015 with the low four bits cleared, 1008.
constexpr uint32_t RoundUp(uint32_t value, uint32_t to)
{
    return (value + to - 1) & ~(to - 1);
}

constexpr uint32_t SlotTableOffset()
{
    return RoundUp(uint32_t(sizeof(StreamPool)), 8);
}

// The block holds the pool, its slot table and then the buffers. The offset is a multiple of 16
// and the block is allocated at 16, which together align the buffers.
uint32_t BufferOffset(uint32_t slotCount)
{
    return RoundUp(SlotTableOffset() + slotCount * uint32_t(sizeof(StreamSlot)), 16);
}

IAllocator* AllocatorOf(const StreamPool* pool)
{
    return pool->allocator != nullptr ? pool->allocator : pool->owner->allocator;
}

void Unlink(StreamPool* pool)
{
    // Without a predecessor the pool is normally the head; the extra test leaves the head alone
    // for a pool that is not in the list.
    if (pool->previous != nullptr)
        pool->previous->next = pool->next;
    else if (g_pools == pool)
        g_pools = pool->next;
    if (pool->next != nullptr)
        pool->next->previous = pool->previous;
    pool->next = pool->previous = nullptr;
}

// Streams go first because their buffers lie in the same block, and the allocator is looked up
// before the destructor since it is read from the pool. A creation that failed halfway also ends
// here, with null streams in the slots it had not reached.
void FreePool(StreamPool* pool)
{
    for (uint32_t i = 0; i < pool->slotCount; ++i)
        DestroyStream(pool->slots[i].stream);
    IAllocator* allocator = AllocatorOf(pool);
    pool->~StreamPool();
    allocator->Free(pool, 0);
}

void ReleasePoll(void* context, float)
{
    auto* pool = static_cast<StreamPool*>(context);
    for (uint32_t i = 0; i < pool->slotCount; ++i)
        if (GetStreamState(pool->slots[i].stream) != kStreamIdle)
            return;
    System* system = pool->owner;
    if (pool->flags & StreamPool::kDestroyRequested)
    {
        // The timer client is a member of the pool, so it must be deregistered before the memory
        // goes; the system pointer was copied for the same reason.
        Unlink(pool);
        system->RemoveTimerClient(&pool->releaseClient);
        system->DecrementPendingReleases();
        FreePool(pool);
        return;
    }
    // References from before the reset are dropped here. A former user that still closes its slot
    // finds zero references and changes nothing, unless the slot has been opened anew.
    for (uint32_t i = 0; i < pool->slotCount; ++i)
    {
        CancelPending(pool->slots[i].stream);
        pool->slots[i].inUse = 0;
        pool->slots[i].references = 0;
    }
    pool->flags = 0;
    system->DecrementPendingReleases();
    system->RemoveTimerClient(&pool->releaseClient);
}

uint32_t ReleaseCommand(void* record)
{
    auto* command = static_cast<WordCommand*>(record);
    auto* pool = static_cast<StreamPool*>(command->word);
    // A command that arrives while a poll is running has nothing to do: the poll reads the flags
    // afresh, so a destroy asked for during a reset is still carried out.
    if ((pool->flags & StreamPool::kReleaseInProgress) == 0)
    {
        pool->flags &= uint8_t(~StreamPool::kReleaseOwed);
        for (uint32_t i = 0; i < pool->slotCount; ++i)
        {
            StreamSlot& slot = pool->slots[i];
            // Each user is told once, also when the command has to come again.
            if (slot.inUse && slot.evict != nullptr)
            {
                const StreamEvictionCallback evict = slot.evict;
                slot.evict = nullptr;
                evict(slot.owner);
            }
        }
        // Without its poll the release could never finish: the pending count stays as it is and
        // the command comes again after the next pass.
        if (pool->owner->AddTimerClient(&pool->releaseClient, &ReleasePoll, pool, kReleaseClientName, 1, 0))
            pool->flags |= StreamPool::kReleaseOwed;
        else
        {
            // Raised only after the poll is registered, since the poll is what lowers it again.
            pool->owner->IncrementPendingReleases();
            pool->flags |= StreamPool::kReleaseInProgress;
        }
    }
    return uint32_t(sizeof(WordCommand));
}

void AppendRelease(StreamPool* pool)
{
    if (pool->owner->commandBuffer.AppendWord(&ReleaseCommand, pool) == nullptr)
        pool->flags |= StreamPool::kReleaseOwed;
}
} // namespace

StreamPool* StreamPool::CreateInstance(uint32_t guid, uint32_t slotCount, uint32_t slotBytes, uint32_t requestDepth,
                                       System* system, IAllocator* allocator)
{
    // The count is kept in one byte, hence 255. The limit on slotBytes keeps the rounding to 16
    // from wrapping around.
    if (system == nullptr || slotCount == 0 || slotCount > 255 || slotBytes > UINT32_MAX - 16)
        return nullptr;
    IAllocator* from = allocator != nullptr ? allocator : system->allocator;
    const uint64_t stride = RoundUp(slotBytes, 16);
    // Computed in 64 bits, because 255 large buffers can exceed what 32 bits hold.
    const uint64_t bytes = BufferOffset(slotCount) + uint64_t(slotCount) * stride;
    if (bytes > UINT32_MAX)
        return nullptr;
    void* memory = from->Allocate(uint32_t(bytes), kStreamPoolTag, 0, 16, 0);
    if (memory == nullptr)
        return nullptr;
    auto* pool = new (memory) StreamPool;
    pool->owner = system;
    pool->allocator = allocator;
    pool->slots = reinterpret_cast<StreamSlot*>(static_cast<uint8_t*>(memory) + SlotTableOffset());
    pool->guid = guid;
    // SlotBuffer works out addresses from slotCount and slotBytes, so both must be set before the
    // streams are created.
    pool->slotCount = uint8_t(slotCount);
    pool->slotBytes = slotBytes;
    // The whole table is constructed before the first stream, so FreePool can walk it whichever
    // stream fails.
    for (uint32_t i = 0; i < slotCount; ++i)
        new (&pool->slots[i]) StreamSlot;
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        pool->slots[i].stream = CreateStream(pool, SlotBuffer(pool, i), slotBytes, requestDepth + 2);
        if (pool->slots[i].stream == nullptr)
        {
            FreePool(pool);
            return nullptr;
        }
    }
    // Linked last, so a pool that failed to build was never in the list and needs no unlinking.
    pool->next = g_pools;
    if (g_pools != nullptr)
        g_pools->previous = pool;
    g_pools = pool;
    return pool;
}

uint8_t* SlotBuffer(const StreamPool* pool, uint32_t i)
{
    const uint32_t first = BufferOffset(pool->slotCount);
    const uint32_t stride = RoundUp(pool->slotBytes, 16);
    return reinterpret_cast<uint8_t*>(const_cast<StreamPool*>(pool)) + first + i * stride;
}

StreamPool* FindPool(uint32_t guid)
{
    for (StreamPool* p = g_pools; p != nullptr; p = p->next)
        if (p->guid == guid)
            return p;
    return nullptr;
}

StreamSlot* OpenSlot(StreamPool* pool, float priority, StreamEvictionCallback evict, uintptr_t owner)
{
    if (pool == nullptr || pool->flags != 0)
        return nullptr;
    StreamSlot* free = nullptr;
    for (uint32_t i = 0; i < pool->slotCount; ++i)
    {
        StreamSlot& slot = pool->slots[i];
        // An owner that already has a slot just adds a reference; priority, callback and time stay
        // as first set. The loop runs on past a free slot because the owner's own may come later.
        if (slot.inUse && slot.owner == owner)
        {
            ++slot.references;
            return &slot;
        }
        if (!slot.inUse && free == nullptr)
            free = &slot;
    }
    StreamSlot* taken = free;
    if (taken == nullptr)
    {
        StreamSlot* victim = &pool->slots[0];
        for (uint32_t i = 1; i < pool->slotCount; ++i)
        {
            StreamSlot& slot = pool->slots[i];
            if (slot.priority < victim->priority ||
                (slot.priority == victim->priority && slot.takenAt < victim->takenAt))
                victim = &slot;
        }
        // Both conditions must hold: a victim at 10 resists a request at 10, one at 99.5 yields to
        // 200, and one at 100 yields to nobody.
        if (!(victim->priority < priority) || !(victim->priority < StreamPool::kUnevictablePriority))
            return nullptr;
        // Told before the fields below are overwritten. Its reference is not taken back, so the
        // count goes from 1 to 2 and the slot becomes free after both users have closed it.
        if (victim->evict != nullptr)
            victim->evict(victim->owner);
        taken = victim;
    }
    taken->priority = priority;
    ++taken->references;
    taken->inUse = 1;
    taken->evict = evict;
    taken->owner = owner;
    taken->takenAt = pool->owner->GetTime();
    return taken;
}

void CloseSlot(StreamSlot* slot)
{
    // The zero test makes a surplus close harmless; the unsigned count would otherwise wrap to
    // 65535.
    if (slot == nullptr || slot->references == 0)
        return;
    if (--slot->references == 0)
    {
        CancelPending(slot->stream);
        slot->inUse = 0;
    }
}

bool IsPoolUsable(const StreamPool* pool)
{
    return pool != nullptr && pool->flags == 0;
}

void ResetPool(StreamPool* pool)
{
    if (pool == nullptr || (pool->flags & StreamPool::kResetRequested))
        return;
    pool->flags |= StreamPool::kResetRequested;
    AppendRelease(pool);
}

void DestroyPool(StreamPool* pool)
{
    if (pool == nullptr)
        return;
    pool->flags |= StreamPool::kDestroyRequested;
    AppendRelease(pool);
}

void RetryStreamPoolReleases(System* system)
{
    // Pools with a running poll are passed over, and the mark is cleared only when the append
    // succeeds, so a full command buffer means another try later.
    for (StreamPool* p = g_pools; p != nullptr; p = p->next)
        if (p->owner == system && (p->flags & StreamPool::kReleaseOwed) &&
            (p->flags & StreamPool::kReleaseInProgress) == 0 &&
            system->commandBuffer.AppendWord(&ReleaseCommand, p) != nullptr)
            p->flags &= uint8_t(~StreamPool::kReleaseOwed);
}
} // namespace ko::audio::core
