/*
 * Finds contact pairs by clipping the part of a triangle that faces a box against the part of the
 * box that faces the triangle, both taken along the normal n. Each triangle vertex becomes four
 * lanes: its rectangle coordinates u and v and its barycentric weights b1 and b2. BtClipPass runs
 * on these twice, across e1 and then across e2, and interpolates all four lanes together, so a cut
 * point keeps its place on the triangle. After a final clamp, each result gives one point on the
 * box and one on the triangle, and repeated results get a zero mask.
 */
#include "collision/narrowphase/box_triangle_clip.h"

#include <cmath>

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
float BtX(__m128 v)
{
    return _mm_cvtss_f32(v);
}

float BtLane(__m128 v, int lane)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[lane];
}

float BtSignedSquare(float d)
{
    // Squaring while keeping the sign lets a dot product be compared with a fraction of a squared
    // length without a square root: -3 gives -9.
    return d * std::fabs(d);
}

// σ(s)·v by s's sign bit.
float BtWithSignOf(float s, float v)
{
    // The sign bit decides, so s = -0.0 gives -v, where a test for s < 0 would give v.
    return std::signbit(s) ? -v : v;
}

enum BtSide
{
    kBtInside,
    kBtHigh,
    kBtLow
};

// One clip pass: the five inputs (u, v, b1, b2) clipped to |c| ≤ h of coordinate `coord`, the
// other coordinate having half-width hOther. The polygon is listed in boundary order from W0;
// slots after its last vertex repeat the first; a polygon wholly beyond one boundary gives W0.
template <int kOut>
void BtClipPass(const __m128 (&in)[5], int coord, float h, float hOther, float tau, float epsilon,
                __m128 (&out)[kOut])
{
    float c[5], w[5];
    for (int k = 0; k < 5; ++k)
    {
        c[k] = BtLane(in[k], coord);
        w[k] = BtLane(in[k], 1 - coord);
    }
    // The high side is W0's when W0 lies outside, else the upper one.
    const bool highIsBelow = c[0] < -h;
    BtSide side[5];
    for (int k = 0; k < 5; ++k)
    {
        const bool below = c[k] < -h, above = h < c[k];
        // If W0 is below -h, "below" becomes high and highBoundary is -h. The cut lambda relies on
        // the same mapping to pick its boundary.
        side[k] = !(below || above) ? kBtInside : ((below == highIsBelow) ? kBtHigh : kBtLow);
    }

    // An edge nearly parallel to the boundaries whose line passes over the rectangle is not cut:
    // its outside end stands in for the cut (the final clamp puts it on the boundary), and an
    // outside start counts as inside for its other edge as well.
    bool inside[5], outsideVertex[5] = {}, noCut[5] = {};
    for (int k = 0; k < 5; ++k)
        inside[k] = side[k] == kBtInside;
    for (int k = 0; k < 5; ++k)
    {
        const int b = (k + 1) % 5;
        const float dc = c[b] - c[k], dw = w[b] - w[k];
        // Holds when the edge's squared share across the boundaries is at most 1 - tau. With tau =
        // 0.999, dc = 0.02 and dw = 1, it compares 0.0003996 with 0.001.
        const bool nearParallel = dc * dc * tau <= dw * dw * (1.0f - tau);
        const float q = dc * w[k] - dw * c[k];
        const float t = epsilon * std::fabs(dw) + std::fabs(dc) * hOther;
        // On the edge's line, dc·w equals q + dw·h where c = h, and q - dw·h where c = -h. Both
        // exceeding t means the line meets both boundaries further out than hOther, with
        // epsilon·|dw| as slack.
        const bool misses = t < std::fabs(q + dw * h) && t < std::fabs(q - dw * h);
        if (!nearParallel || misses)
            continue;
        if (side[k] == kBtInside && side[b] != kBtInside)
        {
            // This flag only gets b listed; side[b] stays outside, so the edge leaving b can still
            // be cut.
            outsideVertex[b] = true;
            noCut[k] = true;
        }
        else if (side[k] != kBtInside && side[b] == kBtInside)
        {
            inside[k] = true;
            noCut[k] = true;
        }
    }

    const float highBoundary = highIsBelow ? -h : h;
    auto cut = [&](int k, BtSide at)
    {
        const int b = (k + 1) % 5;
        const float boundary = at == kBtHigh ? highBoundary : -highBoundary;
        // All four lanes use the same s. For an edge from u = 0 to u = 3 with h = 1, s is 1/3, so
        // a b1 going from 0 to 1 becomes 1/3 as well.
        const __m128 s =
            _mm_mul_ps(_mm_set1_ps(boundary - c[k]), Lane::ReciprocalOnce(_mm_set1_ps(c[b] - c[k])));
        return _mm_add_ps(in[k], _mm_mul_ps(s, _mm_sub_ps(in[b], in[k])));
    };

    __m128 list[12];
    int count = 0;
    for (int k = 0; k < 5; ++k)
    {
        if (inside[k] || outsideVertex[k])
            list[count++] = in[k];
        if (noCut[k])
            continue;
        const int b = (k + 1) % 5;
        const BtSide sa = inside[k] ? kBtInside : side[k];
        const BtSide sb = inside[b] ? kBtInside : side[b];
        if (sa == sb)
            continue;
        // An edge from one outside side to the other crosses both boundaries; the entry cut has to
        // come before the exit cut to keep the boundary order.
        if (sa != kBtInside)
            list[count++] = cut(k, sa);
        if (sb != kBtInside)
            list[count++] = cut(k, sb);
    }
    // Because W0 is the fallback here, the caller puts the vertex least beyond the strip first.
    if (count == 0)
        list[count++] = in[0];
    // A convex polygon gains at most one vertex per boundary, so three vertices become at most
    // five, and five at most seven: the two values of kOut used here.
    for (int j = 0; j < kOut; ++j)
        out[j] = j < count ? list[j] : list[0];
}

// The rectangle S + u·e1 + v·e2 with |u| ≤ h1, |v| ≤ h2 and h1 ≤ h2. One half-extent of 0 makes it
// an edge, two make it a corner.
struct BtFrame
{
    __m128 S, e1, e2;
    float h1, h2;
};
} // namespace

void ClipBoxTriangleFeatures(BoxTriangleClipSlots& out, const Vector4& normal, const Vector4& t0,
                             const Vector4& t1, const Vector4& t2, float triangleRadius,
                             const Vector4& centre, const Vector4& axisX, const Vector4& axisY,
                             const Vector4& axisZ, float extentX, float extentY, float extentZ,
                             float boxRadius, float tau, float epsilon)
{
    const __m128 n = Lane::Load(normal);
    const __m128 axes[3] = {Lane::Load(axisX), Lane::Load(axisY), Lane::Load(axisZ)};
    const float extents[3] = {extentX, extentY, extentZ};
    const float cosines[3] = {BtX(Lane::Dot3(axes[0], n)), BtX(Lane::Dot3(axes[1], n)),
                              BtX(Lane::Dot3(axes[2], n))};
    const float sq[3] = {cosines[0] * cosines[0], cosines[1] * cosines[1], cosines[2] * cosines[2]};
    const float k = 1.0f - tau;

    // The face axis the normal leans on most; the tangents follow it cyclically.
    const int f = (sq[1] < sq[0] && !(sq[0] < sq[2])) ? 0 : (sq[2] < sq[1] ? 1 : 2);
    // A normal halfway between x and z has squared cosines 0.5, 0 and 0.5. The tie gives f = 0, so
    // u is the y axis and v the z axis.
    const int iu = (f + 1) % 3, iv = (f + 2) % 3;
    // A tangent axis that is not perpendicular to n gets half-extent 0, and S moves to its
    // supporting end instead. In the halfway case S lands on the box edge between the x and z
    // faces, and only y keeps its extent.
    const bool uInPlane = sq[iu] < k, vInPlane = sq[iv] < k;
    const float hU = uInPlane ? extents[iu] : 0.0f, hV = vInPlane ? extents[iv] : 0.0f;
    __m128 S = _mm_add_ps(Lane::Load(centre),
                          _mm_mul_ps(_mm_set1_ps(BtWithSignOf(cosines[f], extents[f])), axes[f]));
    if (!uInPlane)
        S = _mm_add_ps(S, _mm_mul_ps(_mm_set1_ps(BtWithSignOf(cosines[iu], extents[iu])), axes[iu]));
    if (!vInPlane)
        S = _mm_add_ps(S, _mm_mul_ps(_mm_set1_ps(BtWithSignOf(cosines[iv], extents[iv])), axes[iv]));
    // e1 carries the smaller extent (U on a tie), and e1 × e2 is the face axis.
    BtFrame frame;
    frame.S = S;
    // The negation after the swap keeps e1 × e2 equal to the face axis for right-handed
    // orthonormal box axes; the projection below depends on that sign.
    if (hV < hU)
        frame = BtFrame{S, axes[iv], Lane::Negate(axes[iu]), hV, hU};
    else
        frame = BtFrame{S, axes[iu], axes[iv], hU, hV};

    // Feature-plane coordinates of a point slid along n.
    const __m128 r = Lane::ReciprocalOnce(_mm_set1_ps(cosines[f]));
    const __m128 du = Lane::Cross3(frame.e2, n), dv = Lane::Cross3(n, frame.e1);
    const __m128 tri[3] = {Lane::Load(t0), Lane::Load(t1), Lane::Load(t2)};
    __m128 params[3];
    const float weights[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i)
    {
        const __m128 rel = _mm_sub_ps(tri[i], S);
        params[i] = _mm_setr_ps(BtX(_mm_mul_ps(Lane::Dot3(du, rel), r)),
                                BtX(_mm_mul_ps(Lane::Dot3(dv, rel), r)), weights[i][0], weights[i][1]);
    }

    // The triangle's feature: the vertices no neighbour lies lower than along n, beyond the tolerance.
    const __m128 e20 = _mm_sub_ps(tri[2], tri[0]), e01 = _mm_sub_ps(tri[0], tri[1]),
                 e12 = _mm_sub_ps(tri[1], tri[2]);
    const float l20 = BtX(Lane::Dot3(e20, e20)), l01 = BtX(Lane::Dot3(e01, e01)),
                l12 = BtX(Lane::Dot3(e12, e12));
    const float d20 = BtSignedSquare(BtX(Lane::Dot3(e20, n))), d01 = BtSignedSquare(BtX(Lane::Dot3(e01, n)));
    const float d12 = BtSignedSquare(BtX(Lane::Dot3(e12, n)));
    // n points away from the box, so lower means nearer to it. Lift T2 by 1 out of a level right
    // triangle with unit legs, and with k = 0.001 d12 is -1 against a limit of -0.003: T2 drops
    // out and the edge T0–T1 remains.
    const bool member[3] = {-k * l20 < d20 && d01 < k * l01, -k * l01 < d01 && d12 < k * l12,
                            -k * l12 < d12 && d20 < k * l20};
    const int members = int(member[0]) + int(member[1]) + int(member[2]);
    // An edge becomes a, b, a and a single vertex fills all three places, so the passes need no
    // separate case for them. With no member at all, every index is 2.
    const int first = member[0] ? 0 : (member[1] ? 1 : 2);
    const int second = (member[0] && member[1]) ? 1 : (members >= 2 ? 2 : first);
    const int third = members == 3 ? 2 : first;
    const __m128 polygon[3] = {params[first], params[second], params[third]};

    // First pass across e1, from the vertex least beyond it.
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = std::fabs(BtLane(polygon[i], 0)) - frame.h1;
    const int start = (d[0] < d[1] && d[0] <= d[2]) ? 0 : (d[1] < d[2] ? 1 : 2);
    // The extra entries close the loop: the third edge runs back to the start, and the last two
    // edges have zero length.
    const __m128 firstIn[5] = {polygon[start], polygon[(start + 1) % 3], polygon[(start + 2) % 3],
                               polygon[start], polygon[start]};
    __m128 firstOut[5];
    BtClipPass(firstIn, 0, frame.h1, frame.h2, tau, epsilon, firstOut);

    // Second pass across e2, from the first result least beyond it.
    int start2 = 0;
    float least = std::fabs(BtLane(firstOut[0], 1)) - frame.h2;
    for (int i = 1; i < 5; ++i)
    {
        const float di = std::fabs(BtLane(firstOut[i], 1)) - frame.h2;
        if (di < least)
        {
            least = di;
            start2 = i;
        }
    }
    __m128 secondIn[5];
    // Rotating instead of sorting keeps neighbours adjacent, which the edge cuts depend on.
    for (int i = 0; i < 5; ++i)
        secondIn[i] = firstOut[(start2 + i) % 5];
    __m128 result[BoxTriangleClipSlots::kSlots];
    BtClipPass(secondIn, 1, frame.h2, frame.h1, tau, epsilon, result);

    // Clamp onto the rectangle and the triangle, then the two points of each slot.
    const __m128 lo = _mm_setr_ps(-frame.h1, -frame.h2, 0.0f, 0.0f);
    const __m128 hi = _mm_setr_ps(frame.h1, frame.h2, 1.0f, 1.0f);
    const __m128 rn = _mm_mul_ps(_mm_set1_ps(triangleRadius), n);
    // The weights sum to 1, so moving the vertices by the radius moves each blended point by the
    // same amount.
    const __m128 moved[3] = {_mm_sub_ps(tri[0], rn), _mm_sub_ps(tri[1], rn), _mm_sub_ps(tri[2], rn)};
    const __m128 boxBase = _mm_add_ps(S, _mm_mul_ps(_mm_set1_ps(boxRadius), n));
    alignas(16) float clamped[BoxTriangleClipSlots::kSlots][4];
    for (int j = 0; j < BoxTriangleClipSlots::kSlots; ++j)
    {
        // Outside vertices that were kept are brought onto the rectangle here. One at u = 1.01
        // goes to 1 on the box when h1 is 1, while its weights still place the triangle point at
        // 1.01.
        _mm_store_ps(clamped[j], _mm_min_ps(hi, _mm_max_ps(lo, result[j])));
        const float u = clamped[j][0], v = clamped[j][1], b1 = clamped[j][2], b2 = clamped[j][3];
        const float b0 = 1.0f - b1 - b2;
        const __m128 onTri = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(b0), moved[0]), _mm_mul_ps(_mm_set1_ps(b1), moved[1])),
            _mm_mul_ps(_mm_set1_ps(b2), moved[2]));
        const __m128 onBox = _mm_add_ps(_mm_add_ps(boxBase, _mm_mul_ps(_mm_set1_ps(u), frame.e1)),
                                        _mm_mul_ps(_mm_set1_ps(v), frame.e2));
        Lane::Store(out.onTriangle[j], onTri);
        Lane::Store(out.onBox[j], onBox);
        auto same = [&](int other)
        {
            return clamped[j][0] == clamped[other][0] && clamped[j][1] == clamped[other][1] &&
                   clamped[j][2] == clamped[other][2] && clamped[j][3] == clamped[other][3];
        };
        // Comparing all four lanes keeps two different triangle points apart even when they clamp
        // to the same box corner. The j == 0 test has to come first, since same(j - 1) would read
        // before the array.
        const bool valid = j == 0 || !(same(j - 1) || same(0));
        Lane::Store(out.mask[j], valid ? Lane::Load(VecConst::AllBits) : Lane::Zero());
    }
}

void BoxTriangleFeatureClip(Vector4& mask0, Vector4& onTriangle0, Vector4& onBox0, Vector4& mask1,
                            Vector4& onTriangle1, Vector4& onBox1, Vector4& mask2, Vector4& onTriangle2,
                            Vector4& onBox2, Vector4& mask3, Vector4& onTriangle3, Vector4& onBox3,
                            Vector4& mask4, Vector4& onTriangle4, Vector4& onBox4, Vector4& mask5,
                            Vector4& onTriangle5, Vector4& onBox5, Vector4& mask6, Vector4& onTriangle6,
                            Vector4& onBox6, const Vector4& n, const Vector4& t0, const Vector4& t1,
                            const Vector4& t2, const Vector4& triangleRadius, const Vector4& centre,
                            const Vector4& axisX, const Vector4& axisY, const Vector4& axisZ,
                            const Vector4& extentX, const Vector4& extentY, const Vector4& extentZ,
                            const Vector4& boxRadius, const Vector4& tau, const Vector4& epsilon)
{
    // Results go to a local first, so no output is written until the inputs have all been read.
    BoxTriangleClipSlots slots;
    ClipBoxTriangleFeatures(slots, n, t0, t1, t2, triangleRadius.x, centre, axisX, axisY, axisZ, extentX.x,
                            extentY.x, extentZ.x, boxRadius.x, tau.x, epsilon.x);
    Vector4* const outs[BoxTriangleClipSlots::kSlots][3] = {
        {&mask0, &onTriangle0, &onBox0}, {&mask1, &onTriangle1, &onBox1}, {&mask2, &onTriangle2, &onBox2},
        {&mask3, &onTriangle3, &onBox3}, {&mask4, &onTriangle4, &onBox4}, {&mask5, &onTriangle5, &onBox5},
        {&mask6, &onTriangle6, &onBox6}};
    for (int j = 0; j < BoxTriangleClipSlots::kSlots; ++j)
    {
        *outs[j][0] = slots.mask[j];
        *outs[j][1] = slots.onTriangle[j];
        *outs[j][2] = slots.onBox[j];
    }
}
} // namespace ko::collision
