#pragma once
// The manifold builder's point context: two arrays of matched points (a point on feature 1 and
// the point on feature 2 it pairs with) and how many pairs they hold. It lives on the caller's
// stack. A swapped builder call exchanges the two array addresses and leaves them exchanged, so
// callers read through the pointers they passed in. Appends stop at the capacity.
#include <cstdint>

#include "core/math/vector.h"

namespace ko::collision
{
using KoMathVPU::Vector4;

// The two arrays alone, with a count kept elsewhere.
struct PointPairArrays
{
    Vector4* points1;
    Vector4* points2;
    int32_t capacity;

    // Writes the pair at *counter and counts it; refused (false) when *counter is outside the arrays.
    bool AddPair(int32_t* counter, const Vector4& p1, const Vector4& p2);
    // Writes the pair at *counter (inside the arrays only) and counts it only when some lane of
    // mask is not 0.0: with an all-zero mask the next pair overwrites it. True when counted.
    bool AddPairIf(int32_t* counter, const Vector4& p1, const Vector4& p2, const Vector4& mask);
};

struct ManifoldPoints
{
    PointPairArrays arrays;
    int32_t count;

    void Init(Vector4* points1, Vector4* points2, int32_t capacity)
    {
        arrays = PointPairArrays{points1, points2, capacity};
        count = 0;
    }
    // Appends one pair; false, and nothing written, when the context is full.
    bool AddPair(const Vector4& p1, const Vector4& p2) { return arrays.AddPair(&count, p1, p2); }
    void SetCount(int32_t value) { count = value; }
    // Exchanges the two array addresses; returns the former first one.
    Vector4* SwapSides()
    {
        Vector4* former = arrays.points1;
        arrays.points1 = arrays.points2;
        arrays.points2 = former;
        return former;
    }
};

// Three consecutive vertices.
struct alignas(16) Triangle
{
    Vector4 v0, v1, v2;

    Vector4& Edge0(Vector4& out) const; // v1 − v0
    Vector4& Edge1(Vector4& out) const; // v2 − v1
    Vector4& Edge2(Vector4& out) const; // v0 − v2
};

struct Vec4Array
{
    static Vector4& At(const Vector4* array, Vector4& out, int32_t index)
    {
        out = array[index];
        return out;
    }
};
} // namespace ko::collision
