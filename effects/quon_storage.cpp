/*
 * Stores an effect instance's particles and runs its emitters' module lists over them. An emitter
 * keeps particles in blocks linked from a pool, in a ring inside the instance image, or, for a
 * spawner, in one static scratch block reused during the run. InitContext must fill the pool
 * first; SimulateInstance and DrawInstance then hand one context to RunEmitter for emitter after
 * emitter. RunEmitter presents the storage as contiguous spans, calls modules through
 * QuonModuleTable and trims the storage by the live range they report. Emit and
 * QuonSpawnParametricParticles reserve slots and queue the range in the context; its initialisers
 * run at a later FlushPending. ReleaseInstance gives the blocks back.
 */
#include "effects/quon_storage.h"

#include <cstring>

#include "core/memory/linear_arena.h"
#include "effects/effect_run_totals.h"

using namespace QuonRuntime;
using namespace QuonImage;

// Unlinks the first chunk and returns its link, or 0 when the list is empty. Links count from 1,
// which leaves 0 free to mean none.
uint32_t QuonChunks::TakeHead(const QuonChunkPool& pool, QuonChunkList* list)
{
    const uint32_t link = list->head;
    QuonChunkHead* chunk = pool.Chunk(link);
    if (chunk == nullptr)
        return 0;
    list->head = chunk->next;
    chunk->next = 0;
    // The list held one chunk and is now empty. A tail left behind would make the next Append link
    // onto a chunk the list no longer holds, with head still 0.
    if (list->head == 0)
        list->tail = 0;
    return link;
}

// The chunk must already be off any other list: its next link is overwritten here, which would cut
// that list short. An empty list has no tail chunk, so the new one becomes head as well.
void QuonChunks::Append(const QuonChunkPool& pool, QuonChunkList* list, uint32_t chunk)
{
    QuonChunkHead* c = pool.Chunk(chunk);
    if (c == nullptr)
        return;
    c->next = 0;
    if (QuonChunkHead* tail = pool.Chunk(list->tail))
        tail->next = chunk;
    else
        list->head = chunk;
    list->tail = chunk;
}

// Splices the whole source on in constant time, without visiting its chunks. The source is emptied
// so that the chunks belong to one list afterwards.
void QuonChunks::AppendList(const QuonChunkPool& pool, QuonChunkList* list, QuonChunkList* source)
{
    if (source->head == 0)
        return;
    if (QuonChunkHead* tail = pool.Chunk(list->tail))
        tail->next = source->head;
    else
        list->head = source->head;
    list->tail = source->tail;
    source->head = source->tail = 0;
}

// The links run one way, so the caller names the chunk before the one to remove, or 0 for the
// head. With 3, 5, 7 in the list and previous 5, chunk 7 comes out, 5 gets next 0 and becomes the
// tail.
uint32_t QuonChunks::UnlinkAfter(const QuonChunkPool& pool, QuonChunkList* list, uint32_t previous)
{
    if (previous == 0)
        return TakeHead(pool, list);
    QuonChunkHead* p = pool.Chunk(previous);
    QuonChunkHead* c = p != nullptr ? pool.Chunk(p->next) : nullptr;
    if (c == nullptr)
        return 0;
    const uint32_t link = p->next;
    p->next = c->next;
    if (list->tail == link)
        list->tail = previous;
    c->next = 0;
    return link;
}

uint32_t QuonChunks::Count(const QuonChunkPool& pool, const QuonChunkList& list)
{
    uint32_t n = 0;
    // The bound on n ends the walk if the links form a loop; such a list gives chunkCount + 1.
    for (QuonChunkHead* c = pool.Chunk(list.head); c != nullptr && n <= pool.chunkCount;
         c = pool.Chunk(c->next))
        ++n;
    return n;
}

namespace
{
bool IsSpawner(const uint8_t* emitter)
{
    return (emitter[kFlags] & kFlagSpawner) != 0;
}
// The spawner flag wins: an emitter with both flags set is not treated as chunked.
bool IsChunked(const uint8_t* emitter)
{
    return !IsSpawner(emitter) && (emitter[kFlags] & kFlagChunked) != 0;
}
QuonChunkList ReadList(const uint8_t* emitter)
{
    return {ReadU32(emitter + kChunkHead), ReadU32(emitter + kChunkTail)};
}
void WriteList(uint8_t* emitter, const QuonChunkList& list)
{
    WriteU32(emitter + kChunkHead, list.head);
    WriteU32(emitter + kChunkTail, list.tail);
}
// Ring state: {start, count, serial of slot 0}, particles after the first 16 bytes.
uint8_t* Ring(uint8_t* emitter)
{
    return emitter + ReadU16(emitter + kStorage);
}
// The unit is the whole capacity of a ring, the slots of one block for a chunked emitter, and the
// scratch slots a spawner may fill.
uint32_t Unit(const uint8_t* emitter)
{
    return ReadU32(emitter + kCapacityUnit);
}

// Counts from the storage itself. The kChunkCount field is not updated by trims and releases
// during a pass, so it can lag until RunEmitter ends.
uint32_t StoredCount(uint8_t* emitter, const QuonChunkPool& pool)
{
    if (IsSpawner(emitter))
        return 0;
    if (!IsChunked(emitter))
        return ReadU32(Ring(emitter) + 4);
    uint32_t n = 0;
    const QuonChunkList list = ReadList(emitter);
    uint32_t guard = 0;
    for (QuonChunkHead* c = pool.Chunk(list.head); c != nullptr && guard++ <= pool.chunkCount;
         c = pool.Chunk(c->next))
        n += c->count;
    return n;
}

// The runner's static scratch block: parametric particles and one-run streams.
alignas(16) uint8_t g_scratchBlock[kQuonChunkBytes];

void ResetLive(QuonModuleContext* context)
{
    // This pair means that no report was made. A module that wants to say nothing is live must
    // leave some other pair with lastLive below firstLive, or its report goes unnoticed.
    context->firstLive = QuonModuleContext::kNoLiveIndex;
    context->lastLive = 0;
}
bool Reported(const QuonModuleContext* context)
{
    return context->firstLive != QuonModuleContext::kNoLiveIndex || context->lastLive != 0;
}

// A full emitter's room for new particles: up to n of its oldest particles go, whole blocks back
// to the pool. Returns how many went.
uint32_t DropOldest(QuonModuleContext* context, uint8_t* emitter, uint32_t n)
{
    QuonChunkPool& pool = *context->pool;
    QuonChunkList list = ReadList(emitter);
    uint32_t dropped = 0;
    while (dropped < n)
    {
        QuonChunkHead* head = pool.Chunk(list.head);
        if (head == nullptr)
            break;
        // To drop 10 from blocks holding 6 and 8, the first round takes 6 and returns that block
        // to the pool; the second takes 4, leaving 4 particles that start four slots later.
        const uint32_t k = n - dropped < head->count ? n - dropped : head->count;
        head->firstSlot += k;
        head->count -= k;
        dropped += k;
        // The last block stays on the list even when emptied, so fewer than n particles may go.
        // The caller has to use the returned number.
        if (head->count != 0 || list.head == list.tail)
            break;
        const uint32_t link = QuonChunks::TakeHead(pool, &list);
        *pool.Chunk(link) = QuonChunkHead{};
        QuonChunkList poolList{pool.head, pool.tail};
        QuonChunks::Append(pool, &poolList, link);
        pool.head = poolList.head;
        pool.tail = poolList.tail;
    }
    WriteList(emitter, list);
    context->iterator.removed += dropped;
    return dropped;
}

void RunSlots(QuonModuleContext* context, const QuonModuleContext::Pending& p)
{
    // Particles asked for outside any module list have no initialisers.
    if (p.list == nullptr)
        return;
    const uint32_t slotTable = ReadU16(p.list + kListSlots);
    const uint32_t slots = p.list[kListSlotCount];
    if (slotTable == 0)
        return;
    // The flush can happen in the middle of a span that modules are still working on, so its view
    // is saved here and put back at the end.
    const uint32_t first = context->first, length = context->count, serial = context->serial;
    uint8_t* block = context->block;
    // Parametric particles wait in the scratch block from its slot 0, with no serial.
    const bool parametric = p.block == context->scratchBlock;
    // Initialisers see the new particles both as the current range and as the new range.
    context->first = context->newFirst = p.first;
    context->count = context->newCount = p.count;
    context->block = context->spawnBlock = p.block;
    if (parametric)
        context->serial = 0;
    // The second bound keeps a range of slots that reaches past the list's own slot count from
    // reading beyond the table.
    for (uint32_t s = p.firstSlot; s < uint32_t(p.firstSlot) + p.slotCount && s < slots; ++s)
    {
        const uint8_t* entry = p.list + slotTable + 4 * s;
        const uint32_t offset = ReadU16(entry);
        // Offset 0 marks an empty slot, and the type is checked because it indexes QuonModuleTable
        // directly.
        if (offset == 0 || entry[2] >= kQuonModuleTypes)
            continue;
        ResetLive(context);
        QuonModuleTable[entry[2]].execute(p.list + offset, context);
        // One-run particles may be cut down by what a module reports; none left, no more modules.
        if (!parametric || !Reported(context))
            continue;
        // The report is relative to the current range. An end before the start, or a start past
        // the range, means that no particle is left to initialise.
        if (context->lastLive < context->firstLive || context->firstLive >= context->count)
            break;
        const uint32_t last = context->lastLive < context->count ? context->lastLive : context->count - 1;
        // With first 0 and count 10, a report of 2 to 5 gives first 2 and count 4. The next
        // initialiser's report is then relative to slot 2.
        context->first = context->newFirst = context->first + context->firstLive;
        context->count = context->newCount = last - context->firstLive + 1;
    }
    ResetLive(context);
    context->first = first;
    context->count = length;
    context->serial = serial;
    context->block = block;
}

void FlushPending(QuonModuleContext* context)
{
    QuonModuleContext::Pending p = context->pending;
    // Cleared before the initialisers run, so an Emit made by one of them starts a new range and
    // does not extend the one being worked on.
    context->pending = QuonModuleContext::Pending{};
    if (p.emitter != nullptr && p.count != 0)
        RunSlots(context, p);
}

// Gives the span back: a chunk to the pool, a ring run out of the ring.
void ReleaseSpan(QuonModuleContext* context, uint8_t* emitter, uint32_t previousChunk, uint32_t chunk,
                 bool frontOfRing)
{
    if (IsChunked(emitter))
    {
        QuonChunkList list = ReadList(emitter);
        // Unlinking must come before the append to the pool, since Append overwrites the next link
        // that holds the emitter's list together.
        QuonChunks::UnlinkAfter(*context->pool, &list, previousChunk);
        WriteList(emitter, list);
        QuonChunkHead* c = context->pool->Chunk(chunk);
        context->iterator.removed += c->count;
        c->count = 0;
        c->firstSlot = 0;
        QuonChunkList poolList{context->pool->head, context->pool->tail};
        QuonChunks::Append(*context->pool, &poolList, chunk);
        context->pool->head = poolList.head;
        context->pool->tail = poolList.tail;
        return;
    }
    uint8_t* ring = Ring(emitter);
    const uint32_t capacity = Unit(emitter);
    uint32_t start = ReadU32(ring), count = ReadU32(ring + 4), serial = ReadU32(ring + 8);
    // The view may cover more than the ring now holds; the clamp keeps the count from wrapping
    // below zero.
    const uint32_t length = context->count < count ? context->count : count;
    context->iterator.removed += length;
    count -= length;
    // Releasing the front moves the start; releasing the wrapped part just shortens the count.
    // With capacity 8, start 6, count 5 and serial 16, slots 6 and 7 carry serials 22 and 23.
    // Dropping them brings start to 0 and the serial of slot 0 to 24, which its particle already
    // had.
    if (frontOfRing)
    {
        start += length;
        if (start >= capacity)
        {
            start -= capacity;
            serial += capacity;
        }
    }
    WriteU32(ring, start);
    WriteU32(ring + 4, count);
    WriteU32(ring + 8, serial);
}

// Keeps only [low, high] of the span.
void ShrinkSpan(QuonModuleContext* context, uint8_t* emitter, uint32_t chunk, bool frontOfRing, bool lastSpan)
{
    // Both ends are relative to the span. The caller has checked that low lies inside it and not
    // above high, so kept is at least 1.
    const uint32_t low = context->firstLive;
    uint32_t high = context->lastLive;
    if (high >= context->count)
        high = context->count - 1;
    const uint32_t kept = high - low + 1;
    if (kept >= context->count)
        return;
    if (IsChunked(emitter))
    {
        QuonChunkHead* c = context->pool->Chunk(chunk);
        context->iterator.removed += c->count - kept;
        c->firstSlot += low;
        c->count = kept;
    }
    else
    {
        uint8_t* ring = Ring(emitter);
        const uint32_t capacity = Unit(emitter);
        uint32_t start = ReadU32(ring), count = ReadU32(ring + 4), serial = ReadU32(ring + 8);
        uint32_t dropped = 0;
        // A ring is described by a start and a count alone, so it can lose particles at its front
        // or at its very end but cannot hold a gap. Dead particles at an inner edge stay stored.
        if (frontOfRing && low != 0)
        {
            start += low;
            if (start >= capacity)
            {
                start -= capacity;
                serial += capacity;
            }
            dropped += low;
        }
        if (lastSpan)
            dropped += context->count - 1 - high;
        count -= dropped < count ? dropped : count;
        context->iterator.removed += dropped;
        WriteU32(ring, start);
        WriteU32(ring + 4, count);
        WriteU32(ring + 8, serial);
    }
    // The view narrows even where the ring could not, so later modules in the group skip the dead
    // particles. The serial moves along with the first slot.
    context->first += low;
    context->serial += low;
    context->count = kept;
}

struct ModuleRef
{
    uint8_t* instance;
    const uint8_t* entry;
};

// Entries are 6 bytes apart and begin with the module's offset, measured from the list and not
// from the instance.
ModuleRef ModuleAt(uint8_t* list, uint32_t index)
{
    const uint8_t* entry = list + ReadU16(list + kListEntries) + 6 * index;
    return {list + ReadU16(entry), entry};
}

// Runs one module; true when it counts towards the group's result. `released` is set when its
// report emptied the span.
bool RunModule(QuonModuleContext* context, const ModuleRef& m)
{
    const uint8_t type = m.entry[kEntryModule];
    // The type indexes the function table, so an unknown one is skipped and does not count.
    if (type >= kQuonModuleTypes)
        return false;
    // {first initialiser slot, initialiser slot count, flags}; flag bit 0: the result counts.
    // {first initialiser slot, initialiser slot count, flags}; flag bit 0: the result counts.
    context->entrySlot = m.entry[kEntryFirstSlot];
    // Emit records this slot range with the particles it hands out, so it has to be set before the
    // module runs.
    context->entrySlots = m.entry[kEntrySlotCount];
    context->entryFlag = m.entry[kEntryFlags] & 1;
    ResetLive(context);
    const bool result = QuonModuleTable[type].execute(m.instance, context);
    // The module has run either way; the flag just decides whether its result reaches the group.
    return result && context->entryFlag != 0;
}
} // namespace

void QuonRuntime::InitContext(QuonChunkPool* pool, LinearArena* arena, uint32_t chunkCount)
{
    *pool = QuonChunkPool{};
    // The last test keeps the byte size below from overflowing 32 bits. The pool was reset first,
    // so an early return leaves it with no chunks to hand out.
    if (arena == nullptr || chunkCount == 0 || chunkCount > 0xFFFFFFFFu / kQuonChunkBytes)
        return;
    // The arena's alignment is a setting shared with its other users, so it is put back even when
    // the allocation fails.
    const uint32_t previous = arena->GetAlignment();
    arena->SetAlignment(16);
    auto* base = static_cast<uint8_t*>(arena->Allocate(chunkCount * kQuonChunkBytes));
    arena->SetAlignment(previous);
    if (base == nullptr)
        return;
    pool->base = base;
    pool->chunkCount = chunkCount;
    // Three chunks are linked 1, 2, 3, and the last gets next 0, matching the head and tail set
    // below.
    for (uint32_t i = 1; i <= chunkCount; ++i)
    {
        QuonChunkHead* c = pool->Chunk(i);
        *c = QuonChunkHead{0, 0, 0, i < chunkCount ? i + 1 : 0};
    }
    pool->head = 1;
    pool->tail = chunkCount;
}

// Rings and spawners own no blocks and are skipped. The instance's chunk lists end up empty, so a
// second call returns nothing twice.
void QuonRuntime::ReleaseInstance(uint8_t* instance, QuonChunkPool* pool)
{
    if (instance == nullptr || pool == nullptr)
        return;
    const uint32_t emitters = ReadU16(instance + kEmitterCount);
    for (uint32_t i = 0; i < emitters; ++i)
    {
        uint8_t* emitter = instance + ReadU16(instance + kEmitterTable + 2 * i);
        if (!IsChunked(emitter))
            continue;
        QuonChunkList list = ReadList(emitter);
        QuonChunkList poolList{pool->head, pool->tail};
        // The chunks go back with their old counts and serials; Emit rewrites the whole header
        // when it takes one out again.
        QuonChunks::AppendList(*pool, &poolList, &list);
        pool->head = poolList.head;
        pool->tail = poolList.tail;
        WriteList(emitter, QuonChunkList{});
        WriteU32(emitter + kChunkCount, 0);
    }
}

QuonUsage QuonRuntime::GetEmitterUsage(const uint8_t* emitter, const QuonChunkPool& pool)
{
    QuonUsage u;
    u.unit = Unit(emitter);
    // A spawner keeps nothing between runs, so just its unit is reported.
    if (IsSpawner(emitter))
        return u;
    if (!IsChunked(emitter))
    {
        u.capacity = u.unit;
        u.particles = ReadU32(emitter + ReadU16(emitter + kStorage) + 4);
        return u;
    }
    const QuonChunkList list = ReadList(emitter);
    // Capacity counts whole blocks, including slots already used up or dropped. The bound stops a
    // looping list.
    for (QuonChunkHead* c = pool.Chunk(list.head); c != nullptr && u.chunks < pool.chunkCount;
         c = pool.Chunk(c->next))
    {
        ++u.chunks;
        u.capacity += u.unit;
        u.particles += c->count;
    }
    return u;
}

QuonUsage QuonRuntime::GetInstanceUsage(const uint8_t* instance, const QuonChunkPool& pool,
                                        uint32_t* emitterCount)
{
    QuonUsage total;
    const uint32_t emitters = ReadU16(instance + kEmitterCount);
    for (uint32_t i = 0; i < emitters; ++i)
    {
        const QuonUsage u = GetEmitterUsage(instance + ReadU16(instance + kEmitterTable + 2 * i), pool);
        // The unit is left out of the total because it can differ from emitter to emitter.
        total.chunks += u.chunks;
        total.capacity += u.capacity;
        total.particles += u.particles;
    }
    if (emitterCount != nullptr)
        *emitterCount = emitters;
    return total;
}

// Hands out one contiguous run after the newest particle without displacing any, and returns an
// empty range when the ring is full. The caller must set up the slots, as nothing is queued here.
QuonEmitRange QuonRuntime::AllocateRing(uint8_t* emitter, uint32_t asked)
{
    uint8_t* ring = Ring(emitter);
    const uint32_t capacity = Unit(emitter);
    const uint32_t start = ReadU32(ring), count = ReadU32(ring + 4);
    QuonEmitRange r;
    if (capacity == 0 || count >= capacity)
        return r;
    const uint32_t write = (start + count) % capacity;
    uint32_t n = asked;
    if (n > capacity - count)
        n = capacity - count;
    // A run stops at the end of the block. With capacity 8, start 3 and count 3, asking for 5
    // gives slots 6 and 7; a second call for the other 3 gives slots 0 to 2.
    if (n > capacity - write)
        n = capacity - write;
    WriteU32(ring + 4, count + n);
    r.first = write;
    r.count = n;
    r.block = ring;
    return r;
}

// May return fewer particles than asked, or none, since a range stays within one block or one side
// of the ring's end. On return the new particles are reserved but their initialisers are still
// queued.
QuonEmitRange QuonRuntime::Emit(QuonModuleContext* context, uint8_t* target, uint32_t asked)
{
    QuonEmitRange r;
    if (target == nullptr || asked == 0 || IsSpawner(target))
        return r;
    const uint32_t unit = Unit(target);
    if (!IsChunked(target))
    {
        if (context->iterator.inPass != 0 && context->emitter == target)
        {
            // Room the pass has not released yet may be taken: the oldest particles go.
            uint8_t* ring = Ring(target);
            uint32_t start = ReadU32(ring), count = ReadU32(ring + 4), serial = ReadU32(ring + 8);
            if (unit == 0)
                return r;
            const uint32_t write = (start + count) % unit;
            const uint32_t n = asked < unit - write ? asked : unit - write;
            count += n;
            if (count > unit)
            {
                // The overflow pushes the start past the oldest. With unit 8, start 2 and count 8,
                // taking 3 writes slots 2 to 4 and moves start to 5. One subtraction is enough
                // because n is at most one unit.
                start += count - unit;
                if (start >= unit)
                {
                    start -= unit;
                    serial += unit;
                }
                count = unit;
            }
            WriteU32(ring, start);
            WriteU32(ring + 4, count);
            WriteU32(ring + 8, serial);
            r = QuonEmitRange{write, n, ring};
        }
        else
            r = AllocateRing(target, asked);
    }
    else
    {
        QuonChunkPool& pool = *context->pool;
        const uint32_t limit = ReadU32(target + kChunkLimit);
        uint32_t held = StoredCount(target, pool);
        // Not while the emitter's own stretches are being walked: its blocks must stay put.
        const bool ownPass = context->iterator.inPass != 0 && context->emitter == target;
        // Room is made for one call's worth, which is at most a block. With limit 100, held 100,
        // unit 64 and 20 asked, 20 are dropped and held becomes 80.
        if (held >= limit && (target[kFlags] & kFlagDropOldest) != 0 && !ownPass)
            held -= DropOldest(context, target, held - limit + (asked < unit ? asked : unit));
        // Checked again because DropOldest may have been skipped or may have stopped early.
        if (held >= limit || unit == 0)
            return r;
        QuonChunkList list = ReadList(target);
        QuonChunkHead* tail = pool.Chunk(list.tail);
        // Slots freed at the front of a block are not reused, so a block counts as full once its
        // last slot has been handed out, however few particles it still holds.
        if (tail == nullptr || tail->firstSlot + tail->count >= unit)
        {
            QuonChunkList poolList{pool.head, pool.tail};
            const uint32_t link = QuonChunks::TakeHead(pool, &poolList);
            pool.head = poolList.head;
            pool.tail = poolList.tail;
            if (link == 0)
                return r;
            // Serials run on from block to block, whatever was given back.
            const uint32_t serial = ReadU32(target + kChunkSerial);
            // The emitter's counter moves on by a whole unit per block, so a particle's serial is
            // its block's serial plus its slot and does not depend on how full the block gets.
            WriteU32(target + kChunkSerial, serial + unit);
            QuonChunkHead* fresh = pool.Chunk(link);
            *fresh = QuonChunkHead{0, 0, serial, 0};
            QuonChunks::Append(pool, &list, link);
            WriteList(target, list);
            tail = fresh;
        }
        const uint32_t at = tail->firstSlot + tail->count;
        uint32_t n = asked < unit - at ? asked : unit - at;
        // Held is below the limit here, so the subtraction cannot wrap.
        if (n > limit - held)
            n = limit - held;
        tail->count += n;
        WriteU32(target + kChunkCount, held + n);
        r = QuonEmitRange{at, n, reinterpret_cast<uint8_t*>(tail)};
    }
    if (r.count == 0)
        return r;
    context->iterator.emitted = 1;
    QuonModuleContext::Pending& p = context->pending;
    context->spawnBlock = r.block;
    context->newFirst = r.first;
    context->newCount = r.count;
    const uint8_t firstSlot = context->entrySlot, slotCount = context->entrySlots;
    // Back-to-back requests from the same module entry are merged so that initialisers run once
    // over the lot: a pending range of 4 from slot 10 and a new one of 2 from slot 14 become 6
    // from slot 10.
    if (p.emitter == target && p.list == context->moduleList && p.firstSlot == firstSlot &&
        p.slotCount == slotCount && p.block == r.block && p.first + p.count == r.first)
    {
        p.count += r.count;
        return r;
    }
    FlushPending(context);
    context->pending =
        QuonModuleContext::Pending{firstSlot, slotCount, r.first, r.count, target, context->moduleList, r.block};
    return r;
}

QuonEmitRange QuonRuntime::QuonSpawnParametricParticles(QuonModuleContext* context, uint32_t asked)
{
    QuonEmitRange r;
    uint8_t* emitter = context->emitter;
    // Works just inside a spawner's own run, since the final flush at the end of that run
    // initialises what is left in the scratch block.
    if (emitter == nullptr || !IsSpawner(emitter) || context->iterator.inPass == 0 || asked == 0)
        return r;
    const uint32_t capacity = Unit(emitter);
    // A reference, so the tests after the flush below see the cleared range.
    QuonModuleContext::Pending& p = context->pending;
    const bool sameEntry = p.emitter == emitter && p.list == context->moduleList &&
                           p.firstSlot == context->entrySlot && p.slotCount == context->entrySlots;
    // A full scratch block, or particles of another entry: theirs are initialised first and the
    // block is used again from slot 0.
    if (p.count != 0 && (p.count >= capacity || !sameEntry))
    {
        // More particles follow this batch, so its initialisers must not take it for the last one.
        // RunEmitter sets the flag before the final flush.
        context->lastStretch = 0;
        FlushPending(context);
        context->firstCall = 0;
    }
    if (p.emitter == nullptr)
        p = QuonModuleContext::Pending{context->entrySlot, context->entrySlots, 0, 0, emitter, context->moduleList,
                                       g_scratchBlock};
    const uint32_t room = capacity > p.count ? capacity - p.count : 0;
    const uint32_t n = asked < room ? asked : room;
    if (n == 0)
        return r;
    // The slots hold good until a later call finds the block full. With capacity 64, asking for
    // 100 gives 64, and asking again for 36 initialises those 64 and then reuses slots 0 to 35.
    r = QuonEmitRange{p.first + p.count, n, g_scratchBlock};
    p.count += n;
    context->iterator.emitted = 1;
    context->spawnBlock = g_scratchBlock;
    context->newFirst = r.first;
    context->newCount = n;
    return r;
}

// The limit caps how many particles each group is shown. Bit 0 of the result says that the emitter
// is still active, bit 1 that it had particles to show; a spawner sets bit 1 when it handed some
// out.
uint8_t QuonRuntime::RunEmitter(QuonModuleContext* context, uint8_t* emitter, uint8_t* list, uint32_t limit)
{
    context->emitter = emitter;
    context->moduleList = list;
    context->scratchBlock = g_scratchBlock;
    context->blockStorage = IsChunked(emitter) ? 1 : 0;
    context->dropOldest = (emitter[kFlags] & kFlagDropOldest) != 0;
    context->iterator.inPass = 1;
    context->iterator.emitted = 0;
    context->iterator.removed = 0;
    const uint32_t modules = list[kListModules];
    bool pass = false;
    uint8_t bits = 0;

    if (IsSpawner(emitter))
    {
        context->first = context->count = context->serial = 0;
        // One static block serves all spawner runs, so two of them must not overlap, and its
        // contents do not outlast the next.
        context->block = g_scratchBlock;
        context->firstCall = 1;
        context->lastStretch = 0;
        // Group 0 only, once; what it spawned last is initialised as the last stretch.
        const uint32_t inGroup = list[kListGroups] != 0 ? list[kListGroupWords] : 0;
        for (uint32_t i = 0; i < modules && i < inGroup; ++i)
            pass |= RunModule(context, ModuleAt(list, i));
        context->lastStretch = 1;
        FlushPending(context);
        context->iterator.inPass = 0;
        // Cleared after the flush, because RunSlots recognises parametric particles by comparing
        // against this pointer.
        context->scratchBlock = nullptr;
        if (context->iterator.emitted != 0)
            bits |= 2;
        return uint8_t(bits | (pass ? 1 : 0));
    }

    const uint32_t groups = list[kListGroups];
    uint32_t next = 0;
    for (uint32_t g = 0; g < groups; ++g)
    {
        const uint32_t inGroup = list[kListGroupWords + 2 * g];
        const bool perSpan = list[kListGroupWords + 2 * g + 1] != 0;
        const uint32_t first = next < modules ? next : modules;
        // Groups take their modules one after another from the shared entry table. The clamps keep
        // a group whose count is too large from running past the list.
        const uint32_t end = first + inGroup < modules ? first + inGroup : modules;
        next = end;
        bool group = false;
        // Each group starts again with the full limit.
        uint32_t budget = limit;

        // The spans: chunks in list order, or the ring's part before its end and the wrapped part.
        uint32_t previousChunk = 0;
        uint32_t chunk = IsChunked(emitter) ? ReadList(emitter).head : 0;
        uint32_t ringSpan = 0;
        context->inStretch = perSpan ? 1 : 0;
        // The guard bounds the walk even if the chunk links loop.
        for (uint32_t guard = 0; guard <= context->pool->chunkCount + 2; ++guard)
        {
            bool front = false, last = true;
            context->firstCall = guard == 0 ? 1 : 0;
            if (IsChunked(emitter))
            {
                QuonChunkHead* c = context->pool->Chunk(chunk);
                // A group that runs per span has nothing to do without a block, and the end of the
                // list stops the walk.
                if (c == nullptr && (perSpan || guard != 0))
                    break;
                if (c == nullptr)
                {
                    // No block yet: a group run once per run still runs, over no particles, so
                    // that an emitter in it can spawn the first ones.
                    context->first = context->count = context->serial = 0;
                    context->block = nullptr;
                }
                else
                {
                    context->first = c->firstSlot;
                    context->count = c->count < budget ? c->count : budget;
                    context->block = reinterpret_cast<uint8_t*>(c);
                    // The block's serial belongs to slot 0, so the first live slot is added to get
                    // the serial of the first particle shown.
                    context->serial = c->serial + c->firstSlot;
                    last = c->next == 0;
                    if (!perSpan)
                    {
                        // The whole storage at once: the first chunk's view over every particle.
                        context->count = StoredCount(emitter, *context->pool);
                        if (context->count > budget)
                            context->count = budget;
                    }
                }
            }
            else
            {
                uint8_t* ring = Ring(emitter);
                const uint32_t capacity = Unit(emitter);
                const uint32_t start = ReadU32(ring), count = ReadU32(ring + 4);
                // With capacity 8, start 6 and count 5, the part before the end holds 2 particles
                // and the wrapped part 3, from slot 0.
                const uint32_t toEnd = count < capacity - start ? count : capacity - start;
                if (ringSpan > 1 || capacity == 0)
                    break;
                const uint32_t length = ringSpan == 0 ? toEnd : count - toEnd;
                context->first = ringSpan == 0 ? start : 0;
                context->count =
                    perSpan ? (length < budget ? length : budget) : (count < budget ? count : budget);
                context->block = ring;
                // The wrapped slots were written one lap later, so their serials lie a full
                // capacity above those of the same slots in the lap before.
                context->serial = ReadU32(ring + 8) + (ringSpan == 0 ? start : capacity);
                front = ringSpan == 0;
                last = ringSpan == 1 || count == toEnd;
                if (ringSpan == 1 && length == 0)
                    break;
            }
            // Charged before the modules run, so particles they trim away do not free budget for
            // later spans. The subtraction stops at 0.
            budget -= context->count < budget ? context->count : budget;
            context->lastStretch = !perSpan || last ? 1 : 0;
            bool released = false;
            for (uint32_t i = first; i < end && !released; ++i)
            {
                group |= RunModule(context, ModuleAt(list, i));
                // A run over no block has no stretch to trim.
                if (!Reported(context) || context->block == nullptr)
                    continue;
                // Nothing live, or nothing live inside the stretch.
                if (context->lastLive < context->firstLive || context->firstLive >= context->count)
                {
                    ReleaseSpan(context, emitter, previousChunk, chunk, front);
                    released = true;
                }
                else if (perSpan)
                    ShrinkSpan(context, emitter, chunk, front, last);
            }
            if (!perSpan)
                break;
            if (IsChunked(emitter))
            {
                // A released chunk is already on the pool's list, so its own next link no longer
                // leads to the emitter's next block. The way on goes through the block before it,
                // or through the list's new head.
                if (released)
                    chunk = previousChunk != 0 ? context->pool->Chunk(previousChunk)->next
                                               : ReadList(emitter).head;
                else
                {
                    previousChunk = chunk;
                    chunk = context->pool->Chunk(chunk)->next;
                }
            }
            else
                ++ringSpan;
            if (budget == 0)
                break;
        }
        pass |= group;
    }
    // The last queued particles are initialised while the pass state is still set and before the
    // storage is counted.
    FlushPending(context);
    context->iterator.inPass = 0;
    context->inStretch = 0;
    context->scratchBlock = nullptr;
    // Trims and releases changed just the blocks, so the stored count is brought up to date from
    // them.
    const uint32_t after = StoredCount(emitter, *context->pool);
    if (IsChunked(emitter))
        WriteU32(emitter + kChunkCount, after);
    const bool leaveOut = (emitter[kFlags] & kFlagCountLeavesOutRemoved) != 0;
    // By default the count includes particles removed in this run: 30 left and 5 removed publish
    // 35. Bit 1 can therefore be set for an emitter that holds none any more.
    const uint32_t published = leaveOut ? after : after + context->iterator.removed;
    WriteU32(emitter + kParticleCount, published);
    if (pass || after != 0)
        bits |= 1;
    if (published != 0)
        bits |= 2;
    return bits;
}

namespace
{
void SetUp(QuonModuleContext* context, uint8_t* instance, uint8_t* parameterImage, QuonChunkPool* pool)
{
    *context = QuonModuleContext{};
    context->instance = instance;
    // Offset 0 means that the instance has no data block, and the value area is then null.
    const uint32_t data = ReadU16(instance + kDataBlock);
    context->valueArea = data != 0 ? instance + data : nullptr;
    context->interfaceSet = parameterImage;
    context->pool = pool;
}
} // namespace

// Returns the emitters' status bits combined, so a bit is set if at least one emitter set it.
uint8_t QuonRuntime::SimulateInstance(uint8_t* instance, uint8_t* parameterImage, QuonChunkPool* pool)
{
    QuonModuleContext context;
    SetUp(&context, instance, parameterImage, pool);
    uint8_t status = 0;
    const uint32_t emitters = ReadU16(instance + kEmitterCount);
    for (uint32_t i = 0; i < emitters; ++i)
    {
        uint8_t* emitter = instance + ReadU16(instance + kEmitterTable + 2 * i);
        // The update list sits inside the emitter at a fixed place, whereas the render list is
        // reached through an offset. The limit given here leaves the particle count unrestricted.
        status |= RunEmitter(&context, emitter, emitter + kUpdateList, 0xFFFFFFFFu);
    }
    return status;
}

void QuonRuntime::DrawInstance(uint8_t* instance, uint8_t* parameterImage, QuonChunkPool* pool)
{
    QuonModuleContext context;
    SetUp(&context, instance, parameterImage, pool);
    const uint32_t emitters = ReadU16(instance + kEmitterCount);
    for (uint32_t i = 0; i < emitters; ++i)
    {
        uint8_t* emitter = instance + ReadU16(instance + kEmitterTable + 2 * i);
        // Read before the run, because it serves as the drawing limit and RunEmitter overwrites
        // the field for emitters that store particles.
        const uint32_t published = ReadU32(emitter + kParticleCount);
        // Drawing reports nothing back into the count.
        const uint8_t bits = RunEmitter(&context, emitter, emitter + ReadU16(emitter + kRenderList), published);
        // Just the published count is put back; blocks or ring slots given up on a module's report
        // stay given up.
        WriteU32(emitter + kParticleCount, published);
        // A parametric emitter's particles live only in this run: those it handed out went
        // straight to its render list's modules.
        if (IsSpawner(emitter) && (bits & 2) != 0)
            MarkEffectPass(EffectPass::ParametricVolumes);
    }
}
