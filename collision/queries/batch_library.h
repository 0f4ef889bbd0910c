#pragma once
// Small pieces of the collision batch library: the packed volume lists that volume queries take
// as input, and four-lane box and segment tests and swizzles. Masks are all ones or zero in all
// four lanes.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

using KoMathVPU::Vector4;

// The head of a packed volume list: its first record, that record's first payload size, the
// record count and one word. Lives in memory only, so the pointer is a full one.
struct PackedVolumeList
{
    const void* first;
    uint16_t firstSize;
    uint16_t count;
    uint32_t word;
};
static_assert(sizeof(PackedVolumeList) == 16);

// A 16-byte header and one or two payloads. A single volume has typeB = typeA, pairFlag 0 and
// secondId 65535.
struct PackedVolumeRecord
{
    uint8_t typeA;
    uint8_t typeB;
    uint8_t pairFlag;
    uint8_t total; // typeA + typeB + pairFlag, modulo 256
    uint16_t sizeA;
    uint16_t sizeB;
    uint32_t word;
    uint16_t id;
    uint16_t secondId;

    // Payload bytes of a shape type: 1 a sphere (16), 2 (32), 3 a triangle batch (224), 4 and 5
    // (80); 0 and any other type 0.
    static uint32_t PayloadSize(uint8_t type);

    uint8_t UpdateTotal()
    {
        total = uint8_t(typeA + typeB + pairFlag);
        return total;
    }
    uint8_t GetTypeA() const { return typeA; }
    uint16_t GetSizeB() const { return sizeB; }
    uint16_t GetAlignedSizeA() const { return uint16_t((sizeA + 15u) & ~15u); }
    uint32_t GetFirstWord() const;
};
static_assert(sizeof(PackedVolumeRecord) == 16);
static_assert(offsetof(PackedVolumeRecord, sizeA) == 4 && offsetof(PackedVolumeRecord, word) == 8 &&
              offsetof(PackedVolumeRecord, id) == 12 && offsetof(PackedVolumeRecord, secondId) == 14);

// Walks a packed list record by record; a list of 0 or 1 records visits only its first.
struct PackedVolumeIterator
{
    PackedVolumeRecord header;
    const uint8_t* record;
    uint16_t index;
    uint16_t firstSizeRounded;
    uint16_t offset;
    uint16_t count;

    void Begin(const PackedVolumeList& list);
    const void* First() const { return record + 16; }
    const void* Second() const { return record + 16 + PackedVolumeRecord::PayloadSize(header.typeA); }
    bool Next();
};

namespace BatchLanes
{
__m128 PointInBox(const Vector4& min, const Vector4& max, const Vector4& point);
__m128 BoxesOverlap(const Vector4& minA, const Vector4& maxA, const Vector4& minB, const Vector4& maxB);
// The segment meets the box: an end inside it, or a face crossing at 0 <= t <= 1 within the box
// on the other two axes. 1/(p1 - p0) by the estimate and three Newton steps.
__m128 SegmentHitsBox(const Vector4& min, const Vector4& max, const Vector4& p0, const Vector4& p1);
__m128 SegmentHitsBoxWithInverse(const Vector4& min, const Vector4& max, const Vector4& p0, const Vector4& p1,
                                 const Vector4& inverse);
inline __m128 SwizzleYXZW(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1));
}
inline __m128 SwizzleZXYW(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2));
}
inline uint32_t* StoreWord(uint32_t value, uint32_t* out)
{
    *out = value;
    return out;
}
} // namespace BatchLanes
