/*
 * Finds the axis along which two convex primitives are furthest apart, or overlap least, by
 * projecting both onto candidate axes and keeping the largest signed gap. The general route
 * gathers axes from the primitives' own lists and projects through their ops; the box routes use
 * fixed axis lists and project inline. Both feed SatChoice, so they share its rules for sign and
 * ties. The gap goes to all lanes of out, negative on overlap, and contact[0] gets the axis turned
 * to point from the first primitive towards the second.
 */
#include "collision/primitives/vector_operations.h"
#include "collision/volumes/volume_math.h"
#include "collision/volumes/volume_pair_tests.h"

#include <cmath>

using ko::math::vpu::Cross;
using VolumeMath::Dot3;
using VolumeMath::Splat;

namespace
{
constexpr float kAxisEpsilon = VolumeMath::kSquaredEpsilon; // 1.1920929e-7

// v times the reciprocal square root of |v|^2, refined twice.
Vector4 SatUnit(const Vector4& v)
{
    // Both callers reject short vectors first, so the zero vector does not get here.
    return v * ReciprocalSqrt(Splat(Dot3(v, v))).x;
}

// The same with a single Newton step: rsqrt(0) is infinite, so a zero vector becomes NaN.
Vector4 SatUnitOneStep(const Vector4& v)
{
    const __m128 r = KoMathVPU::Load(v);
    return KoMathVPU::ToVector4(
        _mm_mul_ps(r, ko::collision::Simd::ReciprocalSqrt(_mm_set1_ps(Dot3(v, v)))));
}

float SatLength(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}

// Appends unit(v) when |v| exceeds the epsilon.
void AppendIfLong(Vector4*& cursor, const Vector4& v)
{
    if (SatLength(v) > kAxisEpsilon)
        *cursor++ = SatUnit(v);
}

struct SatInterval
{
    float minimum;
    float maximum;
};

// Projections of a box core: centre . n -+ (|n.(hx X)| + |n.(hy Y)| + |n.(hz Z)|).
SatInterval ProjectBox(const CollisionPrimitive* box, const Vector4& n)
{
    const Vector4* A = box->faceAxes;
    const Vector4& h = box->extents;
    const float c = Dot3(box->centre, n);
    const float ex = Dot3(n, A[0] * h.x);
    const float ey = Dot3(n, A[1] * h.y);
    const float ez = Dot3(n, A[2] * h.z);
    // max(v, -v) keeps a NaN in v.
    const float e = std::fmax(ex, -ex) + std::fmax(ey, -ey) + std::fmax(ez, -ez);
    // A centre projecting to 2 with a summed reach of 1 gives the interval 1 to 3.
    return {c - e, c + e};
}

SatInterval ProjectTriangle(const CollisionPrimitive* triangle, const Vector4& n)
{
    // A triangle keeps its first corner in centre and the other two in faceAxes[1] and [2]; only
    // faceAxes[0] is used as an axis.
    const float p0 = Dot3(triangle->centre, n);
    const float p1 = Dot3(triangle->faceAxes[1], n);
    const float p2 = Dot3(triangle->faceAxes[2], n);
    return {std::fmin(std::fmin(p0, p1), p2), std::fmax(std::fmax(p0, p1), p2)};
}

// The selection shared by every separating-axis routine; ties and NaN keep the earlier axis.
struct SatChoice
{
    float separation;
    Vector4 normal;
    // Makes the first axis count whatever its gap; compared with the initial 0, a negative gap
    // would never be taken.
    bool started;

    void Offer(const Vector4& axis, const SatInterval& p, const SatInterval& q)
    {
        // With P at 0 to 2 and Q at 3 to 5, d1 is -5 and d2 is 1, so the gap is 1 and the axis
        // keeps its sign. With the two swapped, d1 is 1 and the axis is negated.
        const float d1 = p.minimum - q.maximum;
        const float d2 = q.minimum - p.maximum;
        const bool reversed = d2 < d1; // false when either is NaN
        const float s = reversed ? d1 : d2;
        // A NaN gap fails this test and is passed over, but not on the first offer: it would be
        // stored, and nothing compares greater than NaN. The first axis must therefore be a valid
        // one.
        if (!started || s > separation)
        {
            separation = s;
            normal = reversed ? VolumeMath::Neg(axis) : axis;
            started = true;
        }
    }

    Vector4* Write(Vector4* out, Vector4* contact) const
    {
        contact[0] = normal;
        *out = Splat(separation);
        return out;
    }
};
} // namespace

// Writes the axes and returns the position after the last, or null when no direction can be found.
// The later stages are fallbacks, reached only while the list is still empty.
Vector4* BuildCandidateAxes(Vector4* axes, const CollisionPrimitive* P, const CollisionPrimitive* Q)
{
    Vector4* cursor = axes;
    // The last face axis goes first. The order matters because the earlier axis wins a tie.
    for (uint32_t k = P->faceAxisCount; k-- > 0;)
        *cursor++ = P->faceAxes[k];
    for (uint32_t k = Q->faceAxisCount; k-- > 0;)
        *cursor++ = Q->faceAxes[k];

    for (uint32_t i = 0; i < P->edgeAxisCount; ++i)
        for (uint32_t j = 0; j < Q->edgeAxisCount; ++j)
        {
            const Vector4 c = Cross(P->edgeAxes[i], Q->edgeAxes[j]);
            // This compares the squared length, so products shorter than about 3.45e-4 are dropped
            // as coming from nearly parallel edges.
            if (Dot3(c, c) > kAxisEpsilon)
                *cursor++ = SatUnit(c);
        }

    const bool oneEach = P->edgeAxisCount == 1 && Q->edgeAxisCount == 1;
    if (oneEach)
    {
        const Vector4& eP = P->edgeAxes[0];
        const Vector4& eQ = Q->edgeAxes[0];
        const Vector4 c = Cross(eP, eQ);
        if (SatLength(c) > kAxisEpsilon)
        {
            // c is perpendicular to both edges, so these two axes lie in the plane of the edges,
            // one perpendicular to each.
            AppendIfLong(cursor, Cross(eP, c));
            AppendIfLong(cursor, Cross(eQ, c));
        }
    }
    if (cursor != axes)
        return cursor;

    const Vector4 d = P->centre - Q->centre;
    if (oneEach)
    {
        const Vector4& e = P->edgeAxes[0];
        // The double product is the part of d perpendicular to e, reversed: d = (3, 4, 0) and e =
        // (1, 0, 0) give (0, -4, 0). The sign is harmless, since the selection orients the axis.
        AppendIfLong(cursor, Cross(Cross(d, e), e));
    }
    if (P->edgeAxisCount + Q->edgeAxisCount == 1)
    {
        const Vector4& e = P->edgeAxisCount == 1 ? P->edgeAxes[0] : Q->edgeAxes[0];
        AppendIfLong(cursor, Cross(Cross(d, e), e));
    }
    if (cursor != axes)
        return cursor;

    // Reached when neither shape has an edge, or when d runs along the only edge direction.
    // Centres that coincide leave the list empty.
    AppendIfLong(cursor, d);
    return cursor != axes ? cursor : nullptr;
}

Vector4* SelectSeparatingAxis(const Vector4* axes, uint32_t count, Vector4* out, Vector4* contact,
                              const CollisionPrimitive* P, const CollisionPrimitive* Q)
{
    // Three vectors per entry: minimum splat, maximum splat, one left unwritten.
    Vector4 pIntervals[3 * kMaxCylinderAxes];
    // Both arrays are sized for kMaxCylinderAxes entries, so count must not exceed that.
    Vector4 qIntervals[3 * kMaxCylinderAxes];
    P->ops.ProjectOntoAxes(P, axes, count, pIntervals);
    Q->ops.ProjectOntoAxes(Q, axes, count, qIntervals);
    SatChoice choice{0.0f, Vector4{}, false};
    for (uint32_t i = 0; i < count; ++i)
        choice.Offer(axes[i], {pIntervals[3 * i].x, pIntervals[3 * i + 1].x},
                     {qIntervals[3 * i].x, qIntervals[3 * i + 1].x});
    return choice.Write(out, contact);
}

Vector4* CollideBySeparatingAxes(Vector4* out, Vector4* contact, const CollisionPrimitive* P,
                                 const CollisionPrimitive* Q)
{
    Vector4 axes[kMaxCandidateAxes];
    const Vector4* end = BuildCandidateAxes(axes, P, Q);
    uint32_t count = 0;
    if (end == nullptr)
    {
        // Without any candidate a fixed direction stands in, so the selection still has one axis
        // to write to contact.
        axes[0] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        count = 1;
    }
    else
        count = static_cast<uint32_t>(end - axes);
    return SelectSeparatingAxis(axes, count, out, contact, P, Q);
}

// ---- box pairs ----

void BoxBoxAxes(Vector4 axes[16], const CollisionPrimitive* P, const CollisionPrimitive* Q)
{
    axes[0] = P->faceAxes[2];
    axes[1] = P->faceAxes[1];
    axes[2] = P->faceAxes[0];
    axes[3] = Q->faceAxes[2];
    axes[4] = Q->faceAxes[1];
    axes[5] = Q->faceAxes[0];
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
            axes[6 + 3 * i + j] = SatUnitOneStep(Cross(P->edgeAxes[i], Q->edgeAxes[j]));
    // The last product again, so four full groups of four.
    axes[15] = axes[14];
}

void TriangleBoxAxes(Vector4 axes[13], const CollisionPrimitive* T, const CollisionPrimitive* B)
{
    axes[0] = T->faceAxes[0];
    axes[1] = B->faceAxes[2];
    axes[2] = B->faceAxes[1];
    axes[3] = B->faceAxes[0];
    // The indices run from 4 to 4 + 6 + 2 = 12, filling the 13 entries without a repeated one.
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
            axes[4 + 3 * i + j] = SatUnitOneStep(Cross(T->edgeAxes[i], B->edgeAxes[j]));
}

Vector4* CollideBoxBox(Vector4* out, Vector4* contact, const CollisionPrimitive* P, const CollisionPrimitive* Q)
{
    Vector4 axes[16];
    BoxBoxAxes(axes, P, Q);
    SatChoice choice{0.0f, Vector4{}, false};
    for (const Vector4& axis : axes)
        choice.Offer(axis, ProjectBox(P, axis), ProjectBox(Q, axis));
    return choice.Write(out, contact);
}

Vector4* CollideTriangleBox(Vector4* out, Vector4* contact, const CollisionPrimitive* T,
                            const CollisionPrimitive* B)
{
    Vector4 axes[13];
    TriangleBoxAxes(axes, T, B);
    SatChoice choice{0.0f, Vector4{}, false};
    for (const Vector4& axis : axes)
        choice.Offer(axis, ProjectTriangle(T, axis), ProjectBox(B, axis));
    return choice.Write(out, contact);
}

Matrix44 FrameDotMatrix(const Vector4 axes[3], const Vector4 vectors[4])
{
    Matrix44 m{};
    // Row i, column j is axes[i] . vectors[j], using x, y and z only.
    for (uint32_t i = 0; i < 3; ++i)
        m.rows[i] = Vector4{Dot3(axes[i], vectors[0]), Dot3(axes[i], vectors[1]), Dot3(axes[i], vectors[2]),
                            Dot3(axes[i], vectors[3])};
    m.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    return m;
}

Vector4 PrimitiveAxisSeparation(const CollisionPrimitive* first, const CollisionPrimitive* second,
                                const Vector4& axis, uint32_t* reversedMask)
{
    Vector4 p[2], q[2];
    first->ops.ProjectOntoAxis(first, axis, p);
    second->ops.ProjectOntoAxis(second, axis, q);
    const float ahead = q[0].x - p[1].x;
    const float behind = p[0].x - q[1].x;
    // A tie or a NaN counts as not reversed, as in SatChoice. The axis is left as it is; the mask
    // tells the caller that the gap belongs to the opposite direction. With p at 4 to 6 and q at 1
    // to 3, behind is 1 and ahead -5, so the mask is all ones and the result 1.
    const bool reversed = behind > ahead;
    *reversedMask = reversed ? 0xFFFFFFFFu : 0u;
    return Splat(reversed ? behind : ahead);
}
