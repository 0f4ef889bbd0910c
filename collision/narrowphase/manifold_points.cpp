/*
 * Appends matched points to two parallel arrays at a counter the caller owns, and subtracts
 * triangle vertices lane by lane for edges.
 */
#include "collision/narrowphase/manifold_points.h"

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
bool PointPairArrays::AddPair(int32_t* counter, const Vector4& p1, const Vector4& p2)
{
    const int32_t i = *counter;
    // The lower bound matters because the caller can set the counter freely: -1 would write in
    // front of the arrays.
    if (i < 0 || i >= capacity)
        return false;
    points1[i] = p1;
    points2[i] = p2;
    *counter = i + 1;
    return true;
}

bool PointPairArrays::AddPairIf(int32_t* counter, const Vector4& p1, const Vector4& p2, const Vector4& mask)
{
    const int32_t i = *counter;
    if (i < 0 || i >= capacity)
        return false;
    points1[i] = p1;
    points2[i] = p2;
    // A true lane is all ones, a not-a-number, so "not equal to 0.0" holds for it too.
    if (!Lane::AnyLane(_mm_cmpneq_ps(Lane::Load(mask), Lane::Zero())))
        return false;
    *counter = i + 1;
    return true;
}

Vector4& Triangle::Edge0(Vector4& out) const
{
    Lane::Store(out, _mm_sub_ps(Lane::Load(v1), Lane::Load(v0)));
    return out;
}

Vector4& Triangle::Edge1(Vector4& out) const
{
    Lane::Store(out, _mm_sub_ps(Lane::Load(v2), Lane::Load(v1)));
    return out;
}

Vector4& Triangle::Edge2(Vector4& out) const
{
    // Closes the loop: the three edges run head to tail and sum to zero up to rounding, w
    // included.
    Lane::Store(out, _mm_sub_ps(Lane::Load(v0), Lane::Load(v2)));
    return out;
}
} // namespace ko::collision
