/*
 * Implements the storage and small geometry helpers the physics code builds on. Both pools carve
 * their records from an arena once and afterwards only flip used marks: FixedPool holds one size
 * beside a byte per record, TypedPool maps each kind to a run of slots in a table the caller
 * supplies. A pool must be initialised, and a typed pool given its ranges, before Acquire can
 * succeed. Acquire and Free never touch record contents, so a reused record still holds its old
 * data. Size products are formed in 64 bits before they are narrowed, and refused requests report
 * null, false or -1.
 */
#include "physics/physics_storage.h"

#include <cmath>
#include <cstring>
#include <limits>

using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;

namespace ko::physics
{
bool Transform::NearlyEqual(const Transform& a, const Transform& b, float positionTolerance,
                            float rotationTolerance)
{
    for (int r = 0; r < 4; ++r)
    {
        const float tolerance = r == 3 ? positionTolerance : rotationTolerance;
        const Vector4& x = a.rows[r];
        const Vector4& y = b.rows[r];
        // The test is written as a negated "within" so that a NaN in either transform compares as
        // different. The limits are inclusive, so a tolerance of 0 accepts equal values.
        if (!(std::fabs(x.x - y.x) <= tolerance && std::fabs(x.y - y.y) <= tolerance &&
              std::fabs(x.z - y.z) <= tolerance))
            return false;
    }
    return true;
}

void Aabb::Reset()
{
    // Until a point is grown the box stays inverted, minimum above maximum, so it must not be read
    // as a real extent.
    const float big = std::numeric_limits<float>::max();
    minimum = Vector4{big, big, big, big};
    maximum = Vector4{-big, -big, -big, -big};
}

void Aabb::Grow(const Vector4& point)
{
    // All four lanes take part, so w follows the w of the points.
    const __m128 p = Load(point);
    minimum = ToVector4(_mm_min_ps(Load(minimum), p));
    maximum = ToVector4(_mm_max_ps(Load(maximum), p));
}

void Aabb::AddTransformedBox(const Aabb& box, const Matrix44& transform)
{
    // The bits of corner choose the side on each axis: 5 is binary 101, giving maximum x, minimum
    // y, maximum z. All eight are needed because a rotation can make any of them the outermost.
    // The result widens what this box already holds, so Reset must come first for a fresh one.
    for (uint32_t corner = 0; corner < 8; ++corner)
    {
        const float x = (corner & 1) != 0 ? box.maximum.x : box.minimum.x;
        const float y = (corner & 2) != 0 ? box.maximum.y : box.minimum.y;
        const float z = (corner & 4) != 0 ? box.maximum.z : box.minimum.z;
        __m128 p = _mm_mul_ps(_mm_set1_ps(x), Load(transform.rows[0]));
        p = _mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(y), Load(transform.rows[1])));
        p = _mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(z), Load(transform.rows[2])));
        Grow(ToVector4(_mm_add_ps(p, Load(transform.rows[3]))));
    }
}

// ---- FixedPool --------------------------------------------------------------------------------

bool FixedPool::Init(void* block, uint32_t blockBytes, uint32_t size, uint32_t count)
{
    m_arena.Init(block, blockBytes);
    m_arena.SetAlignment(16);
    // Cleared before any check, so an Init that fails on a pool already in use leaves it empty
    // instead of half old.
    m_base = m_used = nullptr;
    m_recordSize = m_recordCount = m_liveCount = 0;
    // The product must fit 32 bits because the arena is asked for size * count in that width.
    if (size == 0 || count == 0 || uint64_t(size) * count > 0xFFFFFFFFu)
        return false;
    // The used bytes go first and the records start at the next multiple of 16. Four records of 48
    // bytes need 4 bytes padded to 16, plus 192: 208 in all.
    auto* used = static_cast<uint8_t*>(m_arena.Allocate(count));
    auto* base = static_cast<uint8_t*>(m_arena.Allocate(size * count));
    if (used == nullptr || base == nullptr)
        return false;
    std::memset(used, 0, count);
    m_used = used;
    m_base = base;
    m_recordSize = size;
    m_recordCount = count;
    return true;
}

bool RecordPool::InitFromArena(FixedPool& pool, LinearArena& arena, uint32_t count)
{
    // The used bytes come first, so the records start at the next 16 bytes after them.
    const uint64_t bytes = (uint64_t(kRecordBytes + 1) * count + 15u) / 16u * 16u + 16u;
    // Ten records give 2570 bytes, rounded to 2576, plus 16: 2592. A zero or oversized count goes
    // through Init with no records, which empties the pool and returns false.
    if (count == 0 || bytes > 0xFFFFFFFFu)
        return pool.Init(nullptr, 0, kRecordBytes, 0);
    const uint32_t saved = arena.GetAlignment();
    // The arena is shared, so its alignment is changed for this one request and put back before
    // the result is examined. Restoring it later would risk leaving 16 behind on a failure path.
    arena.SetAlignment(16);
    void* block = arena.Allocate(uint32_t(bytes));
    arena.SetAlignment(saved);
    return pool.Init(block, block != nullptr ? uint32_t(bytes) : 0, kRecordBytes, count);
}

void FixedPool::Release()
{
    m_arena.Release();
    m_base = m_used = nullptr;
    m_recordSize = m_recordCount = m_liveCount = 0;
}

void FixedPool::ClearAll()
{
    // An empty pool has no used bytes to clear. Otherwise every record becomes free at once, and
    // addresses handed out earlier may be handed out again.
    if (m_used != nullptr)
        std::memset(m_used, 0, m_recordCount);
    m_liveCount = 0;
}

bool FixedPool::Acquire(void** address, int32_t* index)
{
    // Scans from the start, so the lowest free index wins and a freed record is soon reused. The
    // cost grows with the number of records in use ahead of it. Either output may be null when the
    // caller does not need it.
    for (uint32_t i = 0; i < m_recordCount; ++i)
        if (m_used[i] == 0)
        {
            m_used[i] = 1;
            ++m_liveCount;
            if (address != nullptr)
                *address = m_base + uint64_t(i) * m_recordSize;
            if (index != nullptr)
                *index = int32_t(i);
            return true;
        }
    if (address != nullptr)
        *address = nullptr;
    if (index != nullptr)
        *index = -1;
    return false;
}

void FixedPool::Free(int32_t index)
{
    // Checking the used byte makes a second free harmless; without it the live count would drop
    // twice and wrap below zero.
    if (index < 0 || uint32_t(index) >= m_recordCount || m_used[index] == 0)
        return;
    m_used[index] = 0;
    --m_liveCount;
}

int32_t FixedPool::IndexOf(const void* address) const
{
    const auto* p = static_cast<const uint8_t*>(address);
    // The size test keeps an empty pool from reaching the division. The end is exclusive, and the
    // division rounds down, so an address inside a record gives that record's index whether or not
    // it is in use.
    if (m_recordSize == 0 || p < m_base || p >= m_base + uint64_t(m_recordSize) * m_recordCount)
        return -1;
    return int32_t(uint64_t(p - m_base) / m_recordSize);
}

bool FixedPool::IsUsed(const void* address) const
{
    const int32_t i = IndexOf(address);
    return i >= 0 && m_used[i] != 0;
}

// ---- TypedPool --------------------------------------------------------------------------------

void TypedPool::Init(LinearArena* source, Slot* slotTable, uint32_t slotCapacity)
{
    for (Range& r : m_ranges)
        r = Range{};
    // The table is adopted as it stands. Neither this call nor AddRange clears the used bytes, so
    // the caller passes zeroed slots or calls ClearAllSlots once the ranges are added.
    m_slots = slotTable;
    m_slotCapacity = slotTable != nullptr ? slotCapacity : 0;
    m_nextSlot = 0;
    m_usedCount = 0;
    m_arena = source;
}

void* TypedPool::AddRange(uint32_t kind, uint32_t size, uint32_t count)
{
    // Everything that can be refused is checked before the arena is asked, so a bad request uses
    // up no arena space. A non-zero record count is what marks a kind as taken.
    if (kind >= kMaxKinds || m_ranges[kind].recordCount != 0 || m_arena == nullptr || size == 0 ||
        count == 0 || uint64_t(m_nextSlot) + count > m_slotCapacity || uint64_t(size) * count > 0xFFFFFFFFu)
        return nullptr;
    auto* first = static_cast<uint8_t*>(m_arena->Allocate(size * count));
    if (first == nullptr)
        return nullptr;
    Range& r = m_ranges[kind];
    r.first = first;
    // Inclusive: three records of 64 bytes end at first + 191. IndexOf compares with <= to match.
    r.last = first + uint64_t(size) * count - 1;
    r.firstSlot = m_nextSlot;
    r.recordSize = size;
    r.recordCount = count;
    // Slots of one range are consecutive and in address order, which lets IndexOf turn an offset
    // into a slot by division.
    for (uint32_t i = 0; i < count; ++i)
    {
        Slot& s = m_slots[m_nextSlot + int32_t(i)];
        s.kind = uint8_t(kind);
        s.record = first + uint64_t(i) * size;
    }
    m_nextSlot += int32_t(count);
    return first;
}

void TypedPool::ClearAllSlots()
{
    // Stops at the slots already given to ranges; entries past m_nextSlot are left alone.
    for (int32_t i = 0; i < m_nextSlot; ++i)
        m_slots[i].used = 0;
    m_usedCount = 0;
}

bool TypedPool::Acquire(uint32_t kind, void** record, int32_t* slot)
{
    // The outputs are set to the failure values first, so each way out below with false leaves
    // null and -1.
    if (record != nullptr)
        *record = nullptr;
    if (slot != nullptr)
        *slot = -1;
    if (kind >= kMaxKinds)
        return false;
    const Range& r = m_ranges[kind];
    // A kind without a range has a count of 0 and falls straight through to false. Free records of
    // other kinds are never borrowed.
    for (uint32_t i = 0; i < r.recordCount; ++i)
    {
        Slot& s = m_slots[r.firstSlot + int32_t(i)];
        if (s.used != 0)
            continue;
        s.used = 1;
        ++m_usedCount;
        if (record != nullptr)
            *record = s.record;
        if (slot != nullptr)
            *slot = r.firstSlot + int32_t(i);
        return true;
    }
    return false;
}

int32_t TypedPool::IndexOf(const void* record) const
{
    const auto* p = static_cast<const uint8_t*>(record);
    // Unused ranges have null bounds and are skipped by their count. In a range starting at slot 3
    // with 96-byte records, offset 106 gives 3 + 106 / 96 = slot 4.
    for (const Range& r : m_ranges)
        if (r.recordCount != 0 && p >= r.first && p <= r.last)
            return r.firstSlot + int32_t(uint64_t(p - r.first) / r.recordSize);
    return -1;
}

int32_t TypedPool::Free(const void* record)
{
    const int32_t slot = IndexOf(record);
    // Any address inside a record frees the whole record. The used check stops a repeated free
    // from lowering the count again.
    if (slot < 0 || m_slots[slot].used == 0)
        return -1;
    m_slots[slot].used = 0;
    --m_usedCount;
    return slot;
}

void* TypedPool::GetRangeRecord(uint32_t kind, uint32_t n) const
{
    if (kind >= kMaxKinds || n >= m_ranges[kind].recordCount)
        return nullptr;
    return m_ranges[kind].first + uint64_t(n) * m_ranges[kind].recordSize;
}

// ---- buffers ----------------------------------------------------------------------------------

void* BumpBuffer::Allocate(uint32_t units)
{
    // Widened first, since a large unit count times 32 would wrap in 32 bits and appear to fit.
    const uint64_t bytes = uint64_t(units) * 32;
    // Compares sizes, not pointers, so no address past the end is formed. A request for exactly
    // the bytes left is accepted.
    if (cursor == nullptr || bytes > uint64_t(end - cursor))
        return nullptr;
    void* out = cursor;
    cursor += bytes;
    return out;
}

void* CommandBuffer::Append(uint32_t type, uint32_t size)
{
    // size counts the header too, and is rounded up: 20 becomes 32. A size of 0 rounds to 0, which
    // is too small for a header and is refused.
    const uint64_t rounded = (uint64_t(size) + 15) / 16 * 16;
    if (base == nullptr || rounded < sizeof(Header) || used + rounded > capacity)
        return nullptr;
    // Offsets stay multiples of 16, so an entry is as well aligned as base is, up to 16 bytes.
    auto* header = reinterpret_cast<Header*>(base + used);
    header->type = type;
    header->size = uint32_t(rounded);
    used += uint32_t(rounded);
    if (type == 1)
        lastOfType1 = header;
    return header;
}

void* CommandBuffer::AppendType2(uint32_t a, uint32_t b, uint32_t c)
{
    // The header fills words 0 and 1, so the three values follow from word 2. Words 5 to 7 are
    // padding and keep whatever the buffer held.
    auto* words = static_cast<uint32_t*>(Append(2, 32));
    if (words == nullptr)
        return nullptr;
    words[2] = a;
    words[3] = b;
    words[4] = c;
    return words;
}

// ---- segments ---------------------------------------------------------------------------------

Vector4 ClosestPointOnSegment(const Vector4& a, const Vector4& b, const Vector4& p, Vector4* t)
{
    // Returns the region, not the point; t is an optional extra output. Both come out with the
    // same value in all four lanes.
    const __m128 ab = _mm_sub_ps(Load(b), Load(a));
    const __m128 ap = _mm_sub_ps(Load(p), Load(a));
    const __m128 lengthSquared = KoMathVPU::Dot3(ab, ab);
    const __m128 raw = _mm_div_ps(KoMathVPU::Dot3(ap, ab), lengthSquared);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    // A degenerate segment's 0/0 lands in no region; its t is 0.
    const __m128 before = _mm_and_ps(_mm_cmple_ps(raw, zero), _mm_set1_ps(-1.0f));
    const __m128 after = _mm_and_ps(_mm_cmpge_ps(raw, one), one);
    // The comparisons include the ends: a projection exactly on a gives -1 and one exactly on b
    // gives 1, so 0 means strictly between.
    const __m128 region = _mm_or_ps(before, after);
    if (t != nullptr)
    {
        const __m128 clamped = _mm_min_ps(one, _mm_max_ps(zero, raw));
        // For a zero-length segment raw is NaN and passes through the clamp. Masking with this
        // comparison turns it into 0, and does the same for any squared length not above the
        // epsilon.
        const __m128 valid = _mm_cmpgt_ps(lengthSquared, _mm_set1_ps(KoMathVPU::kEpsilon));
        *t = ToVector4(_mm_and_ps(clamped, valid));
    }
    return ToVector4(region);
}

Vector4 ClosestPointOnSegmentPoint(const Vector4& a, const Vector4& b, const Vector4& p, Vector4* point)
{
    // A local t is always passed, since the point is built from it even though the caller never
    // sees it. With a at the origin, b at y = 4 and p at (1, 3, 0), t is 12 / 16 = 0.75 and the
    // point lies at y = 3.
    Vector4 t{};
    const Vector4 region = ClosestPointOnSegment(a, b, p, &t);
    if (point != nullptr)
        *point = ToVector4(_mm_add_ps(Load(a), _mm_mul_ps(_mm_sub_ps(Load(b), Load(a)), Load(t))));
    return region;
}
} // namespace ko::physics
