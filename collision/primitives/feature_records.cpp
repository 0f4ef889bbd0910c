/*
 * Fills the segment, box and triangle records from their defining points and axes, and answers the
 * box's edge queries from the result. Each builder loads its inputs before its first store, so an
 * argument may refer to the record being rebuilt. The entry order is a contract: lookups compute
 * an index from corner bits instead of searching, so builders and lookups must change together.
 */
#include "collision/primitives/feature_records.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

} // namespace

SegmentFeatures& SegmentFeatures::SetFromEndPoints(const Vector4& a, const Vector4& b)
{
    const __m128 pa = Load(a);
    const __m128 pb = Load(b);
    Store(entries[0], pa);
    Store(entries[1], pb);
    Store(entries[2], Unit(_mm_sub_ps(pb, pa)));
    Store(entries[3], Unit(_mm_sub_ps(pa, pb)));
    return *this;
}

BoxFeatures& BoxFeatures::Build(const Vector4& centre, const Vector4& axisX, const Vector4& axisY,
                                const Vector4& axisZ, const Vector4& extentX, const Vector4& extentY,
                                const Vector4& extentZ)
{
    const __m128 c = Load(centre);
    const __m128 axes[3] = {Load(axisX), Load(axisY), Load(axisZ)};
    const __m128 terms[3] = {_mm_mul_ps(axes[0], Load(extentX)), _mm_mul_ps(axes[1], Load(extentY)),
                             _mm_mul_ps(axes[2], Load(extentZ))};
    // Each bit of i picks the side of one axis: corner 5 (binary 101) is centre + X - Y + Z, which
    // for unit axes and half extents 1, 2, 3 about the origin is (1, -2, 3).
    for (uint32_t i = 0; i < 8; ++i)
    {
        __m128 corner = c;
        for (uint32_t axis = 0; axis < 3; ++axis)
            corner = (i >> axis) & 1 ? _mm_add_ps(corner, terms[axis]) : _mm_sub_ps(corner, terms[axis]);
        Store(entries[i], corner);
    }
    // Crossing the other two axes in cyclic order makes each normal point along its own axis for a
    // right-handed set; a left-handed set turns all three round.
    const __m128 normals[3] = {Unit(Cross3(axes[1], axes[2])), Unit(Cross3(axes[2], axes[0])),
                               Unit(Cross3(axes[0], axes[1]))};
    // Each negated group lies three entries after its positive one, so a lookup flips the sign by
    // adding 3.
    for (uint32_t axis = 0; axis < 3; ++axis)
    {
        Store(entries[8 + axis], axes[axis]);
        Store(entries[11 + axis], Negate(axes[axis]));
        Store(entries[14 + axis], normals[axis]);
        Store(entries[17 + axis], Negate(normals[axis]));
    }
    return *this;
}

void BoxFeatures::GetEdgeEnds(uint32_t code, Vector4& outFrom, Vector4& outTo) const
{
    outFrom = entries[code & 7];
    outTo = entries[(code >> 3) & 7];
}

void BoxFeatures::GetEdgeDirection(Vector4& out, uint32_t code) const
{
    // The ends of an edge differ in one bit, which names the axis. For code 22 (corner 6 to corner
    // 2) d is 4, so k is 2; corner 6 has that bit set, so s is 1 and entry 13, -z, is read.
    const uint32_t d = (code ^ (code >> 3)) & 7;
    const uint32_t k = AxisIndexOfBit(d);
    const uint32_t s = ((d & code) >> k) & 1;
    out = entries[8 + k + 3 * s];
}

void BoxFeatures::GetEdgeSideDirections(uint32_t code, Vector4& outA, Vector4& outB) const
{
    const uint32_t d = (code ^ (code >> 3)) & 7;
    const uint32_t a = code & 7;
    uint32_t first = 0, second = 0;
    // The two other axes follow the edge's own in cyclic order. Both ends share those bits, so the
    // first corner alone decides the signs: code 25 (1 to 3) gives +z, then -x.
    if (d == 1)
        first = 1, second = 2;
    else if (d == 2)
        first = 2, second = 0;
    else if (d == 4)
        first = 0, second = 1;
    outA = entries[8 + first + 3 * ((a >> first) & 1)];
    outB = entries[8 + second + 3 * ((a >> second) & 1)];
}

TriangleFeatures& TriangleFeatures::Build(const Vector4& a, const Vector4& b, const Vector4& c)
{
    const __m128 pa = Load(a);
    const __m128 pb = Load(b);
    const __m128 pc = Load(c);
    const __m128 e0 = Unit(_mm_sub_ps(pa, pc));
    const __m128 e1 = Unit(_mm_sub_ps(pb, pa));
    Store(entries[0], pa);
    Store(entries[1], pb);
    Store(entries[2], pc);
    Store(entries[3], e0);
    Store(entries[4], e1);
    Store(entries[5], Unit(_mm_sub_ps(pc, pb)));
    // Negating e0 gives unit(C - A), so this is the cross product of the two edges at A. Its
    // length is the sine of the angle there, hence the second normalisation; the corners must not
    // be collinear.
    Store(entries[6], Unit(Cross3(e1, Negate(e0))));
    return *this;
}
} // namespace ko::collision
