#include "collision/queries/batch_library.h"

#include <cstring>
#include <initializer_list>

#include "collision/queries/lane_rows.h"

uint32_t PackedVolumeRecord::PayloadSize(uint8_t type)
{
    switch (type)
    {
    case 1:
        return 16;
    case 2:
        return 32;
    case 3:
        return 224;
    case 4:
    case 5:
        return 80;
    default:
        return 0;
    }
}

uint32_t PackedVolumeRecord::GetFirstWord() const
{
    uint32_t w;
    std::memcpy(&w, this, 4);
    return w;
}

void PackedVolumeIterator::Begin(const PackedVolumeList& list)
{
    record = static_cast<const uint8_t*>(list.first);
    index = 0;
    offset = 0;
    firstSizeRounded = uint16_t((list.firstSize + 15u) & ~15u);
    count = list.count;
    if (record != nullptr)
        std::memcpy(&header, record, sizeof header);
    else
        header = PackedVolumeRecord{};
}

bool PackedVolumeIterator::Next()
{
    if (uint32_t(index) + 1 >= count)
        return false;
    const uint32_t step = 16u + header.sizeA + header.sizeB;
    record += step;
    offset = uint16_t(offset + step);
    ++index;
    std::memcpy(&header, record, sizeof header);
    return true;
}

namespace BatchLanes
{
namespace
{
__m128 All3(__m128 mask)
{
    // x, y and z all set: all ones, else zero.
    return (_mm_movemask_ps(mask) & 7) == 7 ? QueryLanes::AllTrue() : _mm_setzero_ps();
}
__m128 L(const Vector4& v)
{
    return KoMathVPU::Load(v);
}
} // namespace

__m128 PointInBox(const Vector4& min, const Vector4& max, const Vector4& point)
{
    return All3(_mm_and_ps(_mm_cmple_ps(L(min), L(point)), _mm_cmple_ps(L(point), L(max))));
}

__m128 BoxesOverlap(const Vector4& minA, const Vector4& maxA, const Vector4& minB, const Vector4& maxB)
{
    return All3(_mm_and_ps(_mm_cmple_ps(L(minA), L(maxB)), _mm_cmple_ps(L(minB), L(maxA))));
}

__m128 SegmentHitsBox(const Vector4& min, const Vector4& max, const Vector4& p0, const Vector4& p1)
{
    const Vector4 inverse = KoMathVPU::ToVector4(QueryLanes::Reciprocal(_mm_sub_ps(L(p1), L(p0)), 3));
    return SegmentHitsBoxWithInverse(min, max, p0, p1, inverse);
}

__m128 SegmentHitsBoxWithInverse(const Vector4& min, const Vector4& max, const Vector4& p0, const Vector4& p1,
                                 const Vector4& inverse)
{
    if (_mm_movemask_ps(_mm_or_ps(PointInBox(min, max, p0), PointInBox(min, max, p1))) != 0)
        return QueryLanes::AllTrue();
    const __m128 d = _mm_sub_ps(L(p1), L(p0));
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (const Vector4* face : {&min, &max})
    {
        const __m128 t = _mm_mul_ps(_mm_sub_ps(L(*face), L(p0)), L(inverse));
        const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(t, one));
        alignas(16) float ts[4];
        _mm_store_ps(ts, t);
        const int valid = _mm_movemask_ps(inRange);
        for (int axis = 0; axis < 3; ++axis)
        {
            if ((valid & (1 << axis)) == 0)
                continue;
            const __m128 q = _mm_add_ps(L(p0), _mm_mul_ps(d, _mm_set1_ps(ts[axis])));
            const int within = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(L(min), q), _mm_cmple_ps(q, L(max))));
            // Within the box on the other two axes.
            if ((within | (1 << axis) | 8) == 15)
                return QueryLanes::AllTrue();
        }
    }
    return _mm_setzero_ps();
}
} // namespace BatchLanes
