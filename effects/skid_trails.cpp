/*
 * Turns wheel skids into strips of points held in a fixed, recycled pool. Create, AddPoint and
 * Release run on the posting side: they check or change the handle words and write commands
 * stamped with the clock's time. ApplyCommands later reads those commands in order and feeds
 * AppendPoint, which picks or acquires a buffer, and AddToTrail, which decides whether a point is
 * dropped, merged or stored. The slot index inside the handle ties both sides together, and its
 * upper bits tell successive users of a slot apart. RetireFinished belongs after ApplyCommands,
 * because a slot has no trail until its start command is applied.
 */
#include "effects/skid_trails.h"

#include <cmath>
#include <cstring>

#include "core/time/game_clock.h"

using KoMathVPU::Vector4;

const Vector4 kSkidTrailListColours[SkidTrailPool::kLists] = {{0.0f, 0.0f, 0.0f, 1.0f},
                                                              {0.09f, 0.06f, 0.03f, 0.75f}};

namespace
{
const GameClock* g_clock = nullptr;

constexpr float kLift = 0.04f;
constexpr float kMinimumStep = 0.2f;
// Cosine of about 1.15 degrees: a smaller turn counts as straight on.
constexpr float kStraightCosine = 0.9998f;
// Limits the step from the last point to the new one, not the length of the whole merged segment.
constexpr float kLongestMove = 7.5f;
constexpr float kLongestGap = 0.05f;
constexpr float kWidthScale = 1.5f;

float Length(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
Vector4 Minus(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

// Leaves the points, list and listIndex as they are; count alone says how many points are valid.
void ResetBuffer(SkidTrailBuffer* b)
{
    b->count = 0;
    b->continued = 0;
    b->owner = nullptr;
    b->width = 0.0f;
}

SkidTrailCommand* Post(TrailCommandList* commands, uint32_t size)
{
    return commands != nullptr ? static_cast<SkidTrailCommand*>(commands->Allocate(size)) : nullptr;
}
} // namespace

void SkidTrailPool::Reset()
{
    for (SkidTrailBuffer& b : buffers)
    {
        std::memset(static_cast<void*>(&b), 0, sizeof b);
        // Zero would mean membership of list 0, and Acquire would then unlink the buffer from a
        // list that is empty.
        b.list = SkidTrailBuffer::kFree;
    }
    listCounts[0] = listCounts[1] = 0;
    cursor = 0;
}

// Clears the owning slot first, so it can't keep feeding a buffer that is about to serve another
// trail. The last list entry then fills the gap, which takes constant time but doesn't keep the
// list's order.
void SkidTrailPool::Unlink(SkidTrailBuffer* buffer)
{
    if (buffer->owner != nullptr)
        buffer->owner->Clear();
    buffer->owner = nullptr;
    if (buffer->list < kLists)
    {
        const uint32_t k = buffer->list;
        SkidTrailBuffer* last = lists[k][listCounts[k] - 1];
        lists[k][buffer->listIndex] = last;
        last->listIndex = buffer->listIndex;
        --listCounts[k];
    }
    buffer->list = SkidTrailBuffer::kFree;
}

SkidTrailBuffer* SkidTrailPool::Acquire(uint32_t list)
{
    if (list >= kLists)
        return nullptr;
    SkidTrailBuffer* b = &buffers[cursor];
    cursor = (cursor + 1) % kBuffers;
    if (b->list != SkidTrailBuffer::kFree)
        Unlink(b);
    ResetBuffer(b);
    b->list = uint8_t(list);
    b->listIndex = uint8_t(listCounts[list]);
    // A buffer sits in at most one list, so a list can't outgrow its kBuffers entries and
    // listIndex stays at 99 or below.
    lists[list][listCounts[list]++] = b;
    return b;
}

void SkidTrails::SetClock(const GameClock* clock)
{
    g_clock = clock;
}

float SkidTrails::Now()
{
    // Divides as double, so the microsecond count is narrowed to float only at the end.
    return g_clock != nullptr ? float(double(g_clock->timeUs) / 1000000.0) : 0.0f;
}

// Takes the lowest free slot; with none free, out stays kEffectHandleNone. The handle is given out
// even when no command could be posted, and RetireFinished later takes it back because its slot
// has no trail.
void SkidTrails::Create(SkidTrailHandles* handles, TrailCommandList* commands, SkidTrailHandle* out,
                        const Vector4& position, const Vector4& side, float value, float width, uint32_t list)
{
    *out = kEffectHandleNone;
    for (uint32_t i = 0; i < SkidTrailHandles::kSlots; ++i)
    {
        uint32_t& word = handles->words[i];
        if ((word & kEffectHandleIndexMask) != kEffectHandleNone)
            continue;
        // Replaces just the index bits and keeps the generation: 0x1fff in slot 0 becomes 0x1000.
        word = (word & ~kEffectHandleIndexMask) | i;
        *out = word;
        if (SkidTrailCommand* c = Post(commands, sizeof(SkidTrailCommand)))
            *c = SkidTrailCommand{kTrailStart, 0, word, value, Now(), width, list, 0, position, side};
        return;
    }
}

void SkidTrails::AddPoint(SkidTrailHandles* handles, TrailCommandList* commands, SkidTrailHandle handle,
                          const Vector4& position, const Vector4& side, float value, uint32_t list)
{
    // A stale handle would name a slot that now belongs to another wheel.
    if (!handles->IsCurrent(handle))
        return;
    if (SkidTrailCommand* c = Post(commands, sizeof(SkidTrailCommand)))
        *c = SkidTrailCommand{kTrailPoint, 0, handle, value, Now(), 0.0f, list, 0, position, side};
}

void SkidTrails::Release(SkidTrailHandles* handles, TrailCommandList* commands, SkidTrailHandle handle)
{
    if (!handles->IsCurrent(handle))
        return;
    // The entry holds just the first three fields, so they are written one by one; assigning a
    // whole SkidTrailCommand would run past its 12 bytes.
    if (SkidTrailCommand* c = Post(commands, kSkidTrailReleaseBytes))
    {
        c->kind = kTrailRelease;
        c->zero = 0;
        c->handle = handle;
    }
    const uint32_t index = handle & kEffectHandleIndexMask;
    // Takes effect at once, so later AddPoint calls with this handle post nothing, while the trail
    // itself ends when the command is applied.
    handles->words[index] = RetireHandleWord(handles->words[index]);
}

bool SkidTrails::AddToTrail(SkidTrailBuffer* t, float value, float time, const Vector4& p, const Vector4& d)
{
    const Vector4 q = {p.x + d.x * kLift, p.y + d.y * kLift, p.z + d.z * kLift, value};
    // A lone point has no direction yet, so its side is a placeholder until a second point
    // arrives.
    Vector4 side = {1.0f, 0.0f, 0.0f, time};
    if (t->count > 0)
    {
        SkidTrailBuffer::Point& last = t->points[t->count - 1];
        const Vector4 e = Minus(q, last.position);
        const float length = Length(e);
        if (length <= kMinimumStep)
            return false;
        const Vector4 unit = {e.x / length, e.y / length, e.z / length, 0.0f};
        side = Cross(d, unit);
        side.w = time;
        if (t->count >= 2)
        {
            const Vector4 previous = Minus(last.position, t->points[t->count - 2].position);
            const float previousLength = Length(previous);
            // Compares the new step with the last segment. From (0, 0, 0) and (0, 0, 2) to (0.05,
            // 0, 3) it is 1 / 1.00125 = 0.99875, below the limit, so the point is stored as a
            // bend.
            const float cosine =
                previousLength > 0.0f
                    ? (unit.x * previous.x + unit.y * previous.y + unit.z * previous.z) / previousLength
                    : 0.0f;
            if (cosine > kStraightCosine && length < kLongestMove)
            {
                last.position = q;
                last.side = side;
                return true;
            }
        }
        else if (t->continued == 0)
        {
            // The first segment now gives the starting point its real side, while w keeps that
            // point's own time. A carried point skips this, so its edge still matches the end of
            // the full strip.
            t->points[0].side = {side.x, side.y, side.z, t->points[0].side.w};
        }
    }
    if (t->count >= SkidTrailBuffer::kPoints)
        return false;
    t->points[t->count].position = q;
    t->points[t->count].side = side;
    ++t->count;
    return true;
}

void SkidTrails::AppendPoint(SkidTrailSlot* s, SkidTrailPool* pool, uint32_t list, float value, float time,
                             const Vector4& position, const Vector4& side)
{
    SkidTrailBuffer* t = s->trail;
    const bool inTime = s->lastTime >= 0.0f && time <= s->lastTime + kLongestGap;
    if (t != nullptr && t->list == list && t->count < SkidTrailBuffer::kPoints && inTime)
    {
        // The time advances even when the point is dropped as too near, so a slowly moving wheel
        // doesn't count as a gap.
        AddToTrail(t, value, time, position, side);
        s->lastTime = time;
        return;
    }
    const bool carry = t != nullptr && t->count == SkidTrailBuffer::kPoints && t->list == list && inTime;
    SkidTrailBuffer::Point carried{};
    if (carry)
        carried = t->points[SkidTrailBuffer::kPoints - 1];
    // The old buffer stays in its list without an owner. Were the link kept, recycling that buffer
    // later would clear this slot and cut off its newer trail.
    if (t != nullptr)
        t->owner = nullptr;
    const float width = s->width;
    SkidTrailBuffer* fresh = pool->Acquire(list);
    if (fresh == nullptr)
    {
        s->trail = nullptr;
        return;
    }
    fresh->owner = s;
    fresh->width = width;
    if (carry)
    {
        fresh->points[0] = carried;
        fresh->count = 1;
        fresh->continued = 1;
    }
    s->trail = fresh;
    s->width = width;
    s->lastTime = time;
    AddToTrail(fresh, value, time, position, side);
}

void SkidTrails::ApplyCommands(const TrailCommandList& commands,
                               SkidTrailSlot slots[SkidTrailHandles::kSlots], SkidTrailPool* pool)
{
    for (uint32_t i = 0; i < commands.count && i < commands.capacity; ++i)
    {
        const TrailCommandList::Entry& entry = commands.entryArray[i];
        if (entry.size < kSkidTrailReleaseBytes)
            continue;
        const auto* c = reinterpret_cast<const SkidTrailCommand*>(entry.address);
        const uint32_t index = c->handle & kEffectHandleIndexMask;
        if (index >= SkidTrailHandles::kSlots)
            continue;
        SkidTrailSlot& s = slots[index];
        if (c->kind == kTrailStart)
        {
            if (entry.size < sizeof(SkidTrailCommand))
                continue;
            s.handle = c->handle;
            s.width = c->width * kWidthScale;
            AppendPoint(&s, pool, c->list, c->value, c->time, c->position, c->side);
            continue;
        }
        // A command of an earlier owner of the slot is stale.
        if (s.handle != c->handle)
            continue;
        if (c->kind == kTrailRelease)
        {
            // Detaches the strip but leaves it in the pool's list until the cursor comes round to
            // it.
            if (s.trail != nullptr)
                s.trail->owner = nullptr;
            s.Reset();
        }
        else if (c->kind == kTrailPoint && entry.size >= sizeof(SkidTrailCommand))
            AppendPoint(&s, pool, c->list, c->value, c->time, c->position, c->side);
    }
}

void SkidTrails::RetireFinished(SkidTrailHandles* handles,
                                const SkidTrailSlot slots[SkidTrailHandles::kSlots])
{
    for (uint32_t i = 0; i < SkidTrailHandles::kSlots; ++i)
        if ((handles->words[i] & kEffectHandleIndexMask) != kEffectHandleNone && slots[i].trail == nullptr)
            handles->words[i] = RetireHandleWord(handles->words[i]);
}
