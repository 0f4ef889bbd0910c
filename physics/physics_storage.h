#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/linear_arena.h"

// The record pools, boxes, transforms and small buffers the physics world and the vehicle code
// share. Everything is carved from the race arena once; nothing here allocates per step.
namespace ko::physics
{
// A four-row transform (X axis, Y axis, Z axis, position).
struct alignas(16) Transform
{
    KoMathVPU::Vector4 rows[4];

    // Each axis row within rotationTolerance and the position within positionTolerance, in x, y
    // and z; the w lanes do not count.
    static bool NearlyEqual(const Transform& a, const Transform& b, float positionTolerance,
                            float rotationTolerance);
};

struct alignas(16) Aabb
{
    KoMathVPU::Vector4 minimum;
    KoMathVPU::Vector4 maximum;

    // Minimum the largest float in all lanes, maximum its negation: the first point grown makes
    // a box of zero size.
    void Reset();
    void Grow(const KoMathVPU::Vector4& point);
    // The eight corners of box mapped through the transform's rows.
    void AddTransformedBox(const Aabb& box, const KoMathVPU::Matrix44& transform);
};

// Equal records over one block, each with a used byte.
class FixedPool
{
public:
    FixedPool() = default;
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;

    // Used bytes and records carved from the block at 16-byte alignment; false (the pool stays
    // empty) when the block does not hold them.
    bool Init(void* block, uint32_t blockBytes, uint32_t size, uint32_t count);
    void Release();
    void ClearAll();
    // The first free record, marked used; false, null and -1 when none is free.
    bool Acquire(void** address, int32_t* index);
    // Index outside the pool, or a record not used, is ignored.
    void Free(int32_t index);
    int32_t IndexOf(const void* address) const;
    bool IsUsed(const void* address) const;

    // The record of a used index, or null.
    void* GetUsedRecord(int32_t index) const
    {
        if (index < 0 || uint32_t(index) >= m_recordCount || m_used[index] == 0)
            return nullptr;
        return m_base + uint64_t(index) * m_recordSize;
    }
    uint32_t GetLiveCount() const { return m_liveCount; }
    uint32_t GetRecordCount() const { return m_recordCount; }
    // The first record; record i is i record sizes past it.
    void* GetRecordBase() const { return m_base; }

private:
    LinearArena m_arena;
    uint8_t* m_base = nullptr;
    uint8_t* m_used = nullptr;
    uint32_t m_recordSize = 0;
    uint32_t m_recordCount = 0;
    uint32_t m_liveCount = 0;
};

// The pools of 256-byte records: a block of 257 bytes per record (the record and its used byte)
// from an arena at 16-byte alignment, the arena's own alignment kept.
struct RecordPool
{
    static constexpr uint32_t kRecordBytes = 256;
    // False, and the pool empty, when the arena cannot give the block.
    static bool InitFromArena(FixedPool& pool, LinearArena& arena, uint32_t count);
};

// Records of several kinds, each kind one range of slots of its own size.
class TypedPool
{
public:
    // Kinds 0 to 8: the first joint pool names kind 8.
    static constexpr uint32_t kMaxKinds = 9;

    struct Range
    {
        uint8_t* first = nullptr;
        // Address of the range's last byte.
        uint8_t* last = nullptr;
        int32_t firstSlot = 0;
        uint32_t recordSize = 0;
        uint32_t recordCount = 0;
    };
    struct Slot
    {
        uint8_t used = 0;
        uint8_t kind = 0;
        void* record = nullptr;
    };

    // The ranges come from the arena; the slot table is the caller's.
    void Init(LinearArena* source, Slot* slotTable, uint32_t slotCapacity);
    // The kind's range of count records; null, and no range added, when the kind is taken or out
    // of range, the slot table is full or the arena has not the room.
    void* AddRange(uint32_t kind, uint32_t size, uint32_t count);
    void ClearAllSlots();
    // The first free record of the kind, marked used; false, null and -1 when none is free.
    bool Acquire(uint32_t kind, void** record, int32_t* slot);
    // The slot holding an address inside one of the ranges; -1 for any other address.
    int32_t IndexOf(const void* record) const;
    // Frees the record's slot and returns it; -1, and nothing freed, for an address in no range
    // or a slot not in use.
    int32_t Free(const void* record);
    int32_t FreeSlot(const void* record) { return Free(record); }

    uint32_t GetRecordCount(uint32_t kind) const { return kind < kMaxKinds ? m_ranges[kind].recordCount : 0; }
    bool IsSlotUsed(int32_t slot) const { return IsSlot(slot) && m_slots[slot].used != 0; }
    uint8_t GetSlotKind(int32_t slot) const { return IsSlot(slot) ? m_slots[slot].kind : 0xFF; }
    void* GetSlotRecord(int32_t slot) const { return IsSlot(slot) ? m_slots[slot].record : nullptr; }
    // The n-th record of the kind's range, or null.
    void* GetRangeRecord(uint32_t kind, uint32_t n) const;
    const Range& GetRange(uint32_t kind) const { return m_ranges[kind < kMaxKinds ? kind : 0]; }
    int32_t GetNextSlot() const { return m_nextSlot; }
    int32_t GetUsedCount() const { return m_usedCount; }

private:
    bool IsSlot(int32_t slot) const { return slot >= 0 && slot < m_nextSlot; }

    Range m_ranges[kMaxKinds];
    Slot* m_slots = nullptr;
    uint32_t m_slotCapacity = 0;
    int32_t m_nextSlot = 0;
    int32_t m_usedCount = 0;
    LinearArena* m_arena = nullptr;
};

// One kind's range of a typed pool, as the pool's owner names it: the kind, the pool and the
// first record; kind -1 while unused.
struct TypedPoolRange
{
    int32_t kind = -1;
    TypedPool* pool = nullptr;
    void* base = nullptr;

    // The kind's range of count records of the size from the pool; false, and the view left
    // unused, when the pool refuses it.
    bool Init(TypedPool& owner, uint32_t rangeKind, uint32_t recordSize, uint32_t count)
    {
        void* first = owner.AddRange(rangeKind, recordSize, count);
        if (first == nullptr)
            return false;
        kind = int32_t(rangeKind);
        pool = &owner;
        base = first;
        return true;
    }
};

// The number of id among a wheel set's ids: 1 to 4 for the four wheels, 0 for the main id, 5 for
// any other.
inline uint32_t WheelNumberOf(const int32_t (&wheelIds)[4], int32_t mainId, int32_t id)
{
    for (uint32_t i = 0; i < 4; ++i)
        if (wheelIds[i] == id)
            return i + 1;
    return id == mainId ? 0u : 5u;
}

// count elements of T from the arena; null when they do not fit.
template <class T> T* ArrayAlloc(LinearArena& arena, uint32_t count)
{
    const uint64_t bytes = uint64_t(sizeof(T)) * count;
    return bytes <= 0xFFFFFFFFu ? static_cast<T*>(arena.Allocate(uint32_t(bytes))) : nullptr;
}

// An array's address and its element count.
template <class T> struct ArrayDescriptor
{
    T* address = nullptr;
    uint32_t count = 0;

    // count elements from the arena; false, and the descriptor empty, when they do not fit.
    bool Allocate(LinearArena& arena, uint32_t n)
    {
        address = ArrayAlloc<T>(arena, n);
        count = address != nullptr ? n : 0;
        return address != nullptr;
    }
};

// Reservations of 32-byte units below an end.
struct BumpBuffer
{
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;

    // Null, the cursor unchanged, when the units do not fit.
    void* Allocate(uint32_t units);
};

// Entries headed {type, size}, each a multiple of 16 bytes.
struct CommandBuffer
{
    struct Header
    {
        uint32_t type;
        uint32_t size;
    };

    uint8_t* base = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    Header* lastOfType1 = nullptr;

    // Null when full.
    void* Append(uint32_t type, uint32_t size);
    // A 32-byte entry {2, 32, a, b, c}; null when full.
    void* AppendType2(uint32_t a, uint32_t b, uint32_t c);
};

// The point of segment ab closest to p: t = ((p - a).(b - a)) / |b - a|^2, region -1 before a,
// 1 past b, 0 between; the clamped t goes out (0 for a degenerate segment).
KoMathVPU::Vector4 ClosestPointOnSegment(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b,
                                         const KoMathVPU::Vector4& p, KoMathVPU::Vector4* t);
KoMathVPU::Vector4 ClosestPointOnSegmentPoint(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b,
                                              const KoMathVPU::Vector4& p, KoMathVPU::Vector4* point);
} // namespace ko::physics
