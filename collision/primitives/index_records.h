#pragma once
// The small index records the feature walks step through: one index, the span of segment ends or
// triangle corners a feature covers, and two vector helpers the walks share.
#include <cstdint>
#include <utility>

#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// No vertex, edge, half-edge, face or corner.
inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// A vertex, edge, face or corner index, or kNoIndex.
struct IndexWord
{
    uint32_t word;

    static constexpr IndexWord Make(uint32_t value) { return {value}; }
    static constexpr IndexWord MakeEmpty() { return {kNoIndex}; }
    static constexpr IndexWord MakeZero() { return {0}; }

    constexpr uint32_t Get() const { return word; }
    constexpr void Set(uint32_t value) { word = value; }
    constexpr IndexWord& Increment()
    {
        ++word;
        return *this;
    }
    constexpr bool operator==(const IndexWord&) const = default;
};

// The ends of a segment a feature covers: {current, end}, walked while current != end.
struct IndexSpan
{
    uint32_t current;
    uint32_t end;

    // Kind 0: end i alone; any other kind: both ends.
    static constexpr IndexSpan Make(uint32_t i, uint32_t kind)
    {
        return kind == 0 ? IndexSpan{i, i + 1} : IndexSpan{0, 2};
    }
    constexpr bool NotFinished() const { return current != end; }
    constexpr void Step() { ++current; }
};

// The corners (or edges) of a triangle a feature covers: {end, current}. current may run past 2;
// the index it stands for is then current - 3.
struct TriangleIndexSpan
{
    uint32_t end;
    uint32_t current;

    // Kind 0: i alone; kind 1: the index before i (cyclically), then i; any other kind: 0, 1, 2.
    static constexpr TriangleIndexSpan Make(uint32_t i, uint32_t kind)
    {
        if (kind == 0)
            return {i + 1, i};
        if (kind == 1)
        {
            const uint32_t first = i == 0 ? 2 : i - 1;
            return {first + 2, first};
        }
        return {3, 0};
    }
    constexpr bool NotFinished() const { return current != end; }
    constexpr uint32_t Index() const { return current > 2 ? current - 3 : current; }
    constexpr void Step() { ++current; }
};

inline void SwapVector4(Vector4& a, Vector4& b)
{
    std::swap(a, b);
}

// max(-1*v, v) <= limit in all four lanes; a NaN lane fails.
inline bool AllAbsWithin(const Vector4& v, const Vector4& limit)
{
    return _mm_movemask_ps(_mm_cmple_ps(Simd::Abs(Simd::Load(v)), Simd::Load(limit))) == 0xF;
}
} // namespace ko::collision
