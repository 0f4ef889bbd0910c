/*
 * Collects candidate separating axes between a cylinder and another primitive, then lets
 * SelectSeparatingAxis choose among them. CollideCylinderPrimitive owns the axis array for one
 * call; BuildCylinderAxes fills it according to the other shape, and the Add functions append at
 * count and advance it. Axes that involve a cylinder's rim come from a short bracketing search for
 * the nearest points, while those between straight edges are solved directly. No state is kept
 * between calls.
 */
#include "collision/primitives/vector_operations.h"
#include "collision/volumes/volume_math.h"
#include "collision/volumes/volume_pair_tests.h"

#include <cmath>
#include <initializer_list>
#include <utility>

using ko::math::vpu::Cross;
using VolumeMath::Dot3;
using VolumeMath::Neg;
using VolumeMath::Splat;

namespace
{
// Compared with squared lengths, so it catches vectors that are zero or shorter than about 1e-19,
// not ones that are merely short.
constexpr float kRimTiny = VolumeMath::kSmallestNormal; // 1.1754944e-38
constexpr uint32_t kRimIterations = 10;

// Has no test for a zero vector, so the caller has to rule one out or supply a fallback.
Vector4 RimUnit(const Vector4& v)
{
    return v * ReciprocalSqrt(Splat(Dot3(v, v))).x;
}

Vector4 RimUnitOneStep(const Vector4& v)
{
    const __m128 r = KoMathVPU::Load(v);
    return KoMathVPU::ToVector4(
        _mm_mul_ps(r, ko::collision::Simd::ReciprocalSqrt(_mm_set1_ps(Dot3(v, v)))));
}

// A unit vector across the normal, for a point on the rim's axis line where every rim point is
// equally near: the same fallback the sphere axis uses.
Vector4 AcrossNormal(const Vector4& normal)
{
    const Vector4 f = normal.x > 0.5f ? Vector4{0.0f, 1.0f, 0.0f, 0.0f} : Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    return RimUnit(Cross(normal, f));
}

Vector4 Lerp(const Vector4& a, const Vector4& b, float t)
{
    return (a * (1.0f - t)) + (b * t);
}

// The false-position point of a bracket, blended toward the middle by w.
float BlendedFalsePosition(float ga, float gb, float w)
{
    // With ga at or above 0 and gb at or below it, and not both 0, the result stays between 0 and
    // 1. For ga = 3 and gb = -1 the straight-line root is 0.75; w = 1 pulls it to (0.75 + 0.5) / 2
    // = 0.625, and w = 0 leaves it alone.
    return (ga / (ga - gb) + 0.5f * w) / (1.0f + w);
}

// For a cylinder extents.x is the half height and extents.y the radius. sign picks the end and
// normalSign the way its normal points, so passing the same value for both gives an outward
// normal.
Rim CylinderRim(const CollisionPrimitive* c, float sign, float normalSign)
{
    const Vector4& a = c->edgeAxes[0];
    return Rim{c->centre + (a * (sign * c->extents.x)), a * normalSign, c->extents.y};
}

// A dot product of exactly 0 counts as positive, so a corner is chosen even when the direction
// lies across the axis.
float SignedHalf(float dot, float h)
{
    return dot < 0.0f ? -h : h;
}
} // namespace

// Drops the part of the offset along the normal and stretches the rest to the radius. With the
// centre at the origin, normal z and radius 2, the point (3, 0, 5) leads to (2, 0, 0).
Vector4 NearestRimPoint(const Rim& rim, const Vector4& p)
{
    const Vector4 r = p - rim.centre;
    const Vector4 u = r - (rim.normal * Dot3(r, rim.normal));
    const Vector4 dir = Dot3(u, u) < kRimTiny ? AcrossNormal(rim.normal) : RimUnit(u);
    return rim.centre + (dir * rim.radius);
}

Vector4 SegmentRimAxis(const Rim& rim, const Vector4& p0, const Vector4& p1)
{
    const Vector4 d = p1 - p0;
    // Positive when the nearest rim point lies further along d, so moving that way brings the
    // segment closer to the rim. A zero marks a stationary distance. d is not normalised, as only
    // signs and ratios are used.
    auto g = [&](const Vector4& p, const Vector4& q) { return Dot3(q - p, d); };

    Vector4 pa = p0, pb = p1;
    Vector4 qa = NearestRimPoint(rim, pa), qb = NearestRimPoint(rim, pb);
    float ga = g(pa, qa), gb = g(pb, qb);
    // The loop expects the larger value on the a side, so the ends trade places together with
    // their rim points and values.
    if (ga < gb)
    {
        std::swap(pa, pb);
        std::swap(qa, qb);
        std::swap(ga, gb);
    }
    // Halving w makes the first step lean toward the middle of the bracket and the later ones
    // approach plain false position.
    float w = 1.0f;
    for (uint32_t i = 0; i < kRimIterations; ++i, w *= 0.5f)
    {
        const float t = BlendedFalsePosition(ga, gb, w);
        const Vector4 p = Lerp(pa, pb, t);
        const Vector4 q = NearestRimPoint(rim, p);
        const float gp = g(p, q);
        // Each new point replaces the end on its own side of zero, with an exact 0 going to a, so
        // a bracket with ga >= 0 > gb keeps that property.
        if (gp < 0.0f)
        {
            pb = p;
            qb = q;
            gb = gp;
        }
        else
        {
            pa = p;
            qa = q;
            ga = gp;
        }
    }
    // Takes the end whose value is nearer zero: with ga = 0.1 and gb = -0.3 the a side is used.
    const bool takeA = ga <= -gb;
    const Vector4& p = takeA ? pa : pb;
    const Vector4& q = takeA ? qa : qb;
    const Vector4 v = p - q;
    if (Dot3(v, v) < kRimTiny)
    {
        // The segment touches the rim here: across the segment and the rim tangent.
        const Vector4 k = Cross(q - rim.centre, rim.normal);
        return RimUnitOneStep(Cross(k, d));
    }
    return RimUnit(v);
}

bool RimRimAxis(const Rim& first, const Rim& second, const Vector4& initial, Vector4* axis)
{
    // g is a length, so the tolerance scales with the smaller radius. A rim of radius 0 ends here
    // with false, and axis is left unwritten.
    const float tolerance = 1e-7f * std::fmin(first.radius, second.radius);
    if (tolerance < kRimTiny)
        return false;

    // Points of the first rim by angle about its normal from the initial direction; the
    // bracket spans the half circle around it. g is the tangential pull of the nearest point of
    // the second rim: zero where the distance between the rims is stationary.
    const Vector4 inPlane = initial - (first.normal * Dot3(initial, first.normal));
    const Vector4 u = Dot3(inPlane, inPlane) < kRimTiny ? AcrossNormal(first.normal) : RimUnit(inPlane);
    const Vector4 v = Cross(first.normal, u);
    auto pointAt = [&](float angle)
    { return first.centre + (((u * std::cos(angle)) + (v * std::sin(angle))) * first.radius); };
    // The derivative of pointAt by angle without the radius, so a positive g means the nearest
    // point lies toward larger angles.
    auto tangentAt = [&](float angle) { return (u * -std::sin(angle)) + (v * std::cos(angle)); };
    auto g = [&](float angle, Vector4& p, Vector4& q)
    {
        p = pointAt(angle);
        q = NearestRimPoint(second, p);
        return Dot3(q - p, tangentAt(angle));
    };

    const float halfTurn = 1.5707964f;
    Vector4 pa, qa, pb, qb;
    float ta = -halfTurn, tb = halfTurn;
    float ga = g(ta, pa, qa), gb = g(tb, pb, qb);
    // After the swap ta may be the larger angle. That does no harm, because the search
    // interpolates between the two whichever way round they are.
    if (ga < gb)
    {
        std::swap(ta, tb);
        std::swap(pa, pb);
        std::swap(qa, qb);
        std::swap(ga, gb);
    }
    float w = 1.0f;
    for (uint32_t i = 0; i < kRimIterations; ++i, w *= 0.5f)
    {
        // Once either end is close enough to stationary the search stops, and the choice after the
        // loop picks that end.
        if (std::fabs(ga) <= tolerance || std::fabs(gb) <= tolerance)
            break;
        const float t = BlendedFalsePosition(ga, gb, w);
        const float angle = (1.0f - t) * ta + t * tb;
        Vector4 p, q;
        const float gp = g(angle, p, q);
        if (gp < 0.0f)
        {
            tb = angle;
            pb = p;
            qb = q;
            gb = gp;
        }
        else
        {
            ta = angle;
            pa = p;
            qa = q;
            ga = gp;
        }
    }
    const bool takeA = std::fabs(ga) <= std::fabs(gb);
    // The check that follows is written as a negated >=, so a NaN from the search is turned away
    // along with rims that touch.
    const Vector4 between = (takeA ? qa : qb) - (takeA ? pa : pb);
    // Rims that meet give no direction between their points.
    if (!(Dot3(between, between) >= kRimTiny))
        return false;
    *axis = RimUnit(between);
    return true;
}

// Describes the segment as base + direction * t with t from t0 - h to t0 + h, and appends one
// axis.
void AddSegmentRimAxis(const Vector4& rimCentre, const Vector4& rimNormal, float rimRadius, const Vector4& base,
                       const Vector4& direction, float t0, float h, Vector4* axes, uint32_t& count)
{
    const Vector4 p0 = base + (direction * (t0 + h));
    const Vector4 p1 = base + (direction * (t0 - h));
    axes[count++] = SegmentRimAxis(Rim{rimCentre, rimNormal, rimRadius}, p0, p1);
}

void AddRimRimAxes(const CollisionPrimitive* A, const CollisionPrimitive* B, Vector4* axes, uint32_t& count)
{
    // The cross product is perpendicular to both axes and so lies in the plane of all four rims.
    // Parallel axes leave no such direction, and then nothing is added.
    const Vector4 c = Cross(A->edgeAxes[0], B->edgeAxes[0]);
    if (Dot3(c, c) <= kRimTiny)
        return;
    const Vector4 up = RimUnit(c);
    const Vector4 down = Neg(up);
    const Rim aTop = CylinderRim(A, 1.0f, 1.0f), aBottom = CylinderRim(A, -1.0f, -1.0f);
    const Rim bTop = CylinderRim(B, 1.0f, 1.0f), bBottom = CylinderRim(B, -1.0f, -1.0f);
    const struct
    {
        const Rim& first;
        const Rim& second;
        const Vector4& initial;
    } tries[4] = {{aTop, bTop, up}, {aBottom, bTop, down}, {aTop, bBottom, down}, {aBottom, bBottom, up}};
    // Each try writes to the next free slot, and count moves on only if it succeeded, so a failed
    // try leaves no gap.
    for (const auto& t : tries)
        if (RimRimAxis(t.first, t.second, t.initial, axes + count))
            ++count;
}

// Appends one axis between the endless line through p along e and the segment c + a * s, where s
// runs from t0 - h to t0 + h.
void AddEdgeAxis(const Vector4& p, const Vector4& e, const Vector4& c, const Vector4& a, float t0, float h,
                 Vector4* axes, uint32_t& count)
{
    const Vector4 n = Cross(e, a);
    const Vector4 pc = p - c;
    if (Dot3(n, n) < kRimTiny)
    {
        // Parallel: the perpendicular between the two lines, or the axis itself on one line.
        const Vector4 v = Cross(Cross(pc, e), e);
        axes[count++] = Dot3(v, v) < kRimTiny ? e : RimUnit(v);
        return;
    }
    // m is perpendicular to both e and n, which leaves s as the only unknown at the closest
    // approach. For p = (3, 0, 5), e = (0, 1, 0), c at the origin and a = (1, 0, 0), m is (-1, 0,
    // 0) and s = -3 / -1 = 3.
    const Vector4 m = Cross(e, n);
    float s = Dot3(pc, m) / Dot3(a, m);
    if (t0 - h <= s && s <= t0 + h)
    {
        axes[count++] = RimUnit(n);
        return;
    }
    // The closest approach lies beyond the segment, so its nearer end is used, and the axis is the
    // part of the offset to that end which is perpendicular to e.
    s = s < t0 - h ? t0 - h : t0 + h;
    const Vector4 q = c + (a * s);
    axes[count++] = RimUnit(Cross(Cross(q - p, e), e));
}

// Returns the number of axes written. There is no bounds check, so the array has to hold the
// largest case. The sphere and cylinder tests do not exclude the chain that starts at
// edgeAxisCount, so a shape can add axes in both places.
uint32_t BuildCylinderAxes(Vector4* axes, const CollisionPrimitive* C, const CollisionPrimitive* O)
{
    const Vector4& a = C->edgeAxes[0];
    const float hC = C->extents.x;
    uint32_t count = 0;
    axes[count++] = a;
    for (uint32_t k = 0; k < O->faceAxisCount; ++k)
        axes[count++] = O->faceAxes[k];

    const Rim top = CylinderRim(C, 1.0f, 1.0f);
    const Rim bottom = CylinderRim(C, -1.0f, -1.0f);

    if (O->typeId == kVolumeTypeSphere)
    {
        // Crossing a with this vector again gives the radial direction toward the sphere, with its
        // sign flipped. For a = (0, 0, 1) and an offset of (3, 0, 4), across is (0, 3, 0) and the
        // axis (-1, 0, 0).
        const Vector4 across = Cross(a, O->centre - C->centre);
        if (Dot3(across, across) < kRimTiny)
        {
            // The centre lies on the axis line. a x fallback is only unit when the fallback is
            // across a, so it is normalised for an oblique axis.
            const Vector4 f = a.x > 0.5f ? Vector4{0.0f, 1.0f, 0.0f, 0.0f} : Vector4{1.0f, 0.0f, 0.0f, 0.0f};
            axes[count++] = RimUnit(Cross(a, f));
        }
        else
            axes[count++] = Cross(a, RimUnit(across));
    }
    if (O->typeId == kVolumeTypeCylinder)
    {
        const Vector4& b = O->edgeAxes[0];
        const Vector4 oTop = O->centre + (b * O->extents.x);
        const Vector4 oBottom = O->centre - (b * O->extents.x);
        AddSegmentRimAxis(oTop, b, O->extents.y, C->centre, a, 0.0f, hC, axes, count);
        AddSegmentRimAxis(oBottom, b, O->extents.y, C->centre, a, 0.0f, hC, axes, count);
        AddRimRimAxes(C, O, axes, count);
    }

    if (O->edgeAxisCount == 1)
    {
        const Vector4& b = O->edgeAxes[0];
        const float h = O->extents.x;
        AddSegmentRimAxis(top.centre, top.normal, top.radius, O->centre, b, 0.0f, h, axes, count);
        AddSegmentRimAxis(bottom.centre, bottom.normal, bottom.radius, O->centre, b, 0.0f, h, axes, count);
        AddEdgeAxis(C->centre, a, O->centre, b, 0.0f, h, axes, count);
    }
    else if (O->typeId == kVolumeTypeBox)
    {
        const Vector4* X = O->edgeAxes;
        const float hs[3] = {O->extents.x, O->extents.y, O->extents.z};
        for (const Rim* rim : {&top, &bottom})
        {
            // The box corner nearest the rim centre, and the three edges that meet there.
            const Vector4 r = rim->centre - O->centre;
            float sh[3];
            Vector4 corner = O->centre;
            for (uint32_t k = 0; k < 3; ++k)
            {
                sh[k] = SignedHalf(Dot3(r, X[k]), hs[k]);
                corner = corner + (X[k] * sh[k]);
            }
            // Since corner is one end of each edge, the edge's middle lies at -sh[k]. With a half
            // size of 2 and sh = 2, t runs from -4 to 0.
            for (uint32_t k = 0; k < 3; ++k)
                AddSegmentRimAxis(rim->centre, rim->normal, rim->radius, corner, X[k], -sh[k], hs[k], axes,
                                  count);
        }
        // The signs name the box corner furthest along a. Each of the six edges below has opposite
        // signs, relative to that corner, in its two fixed coordinates, so none touches that
        // corner or the one opposite.
        const float sx = SignedHalf(Dot3(X[0], a), hs[0]);
        const float sy = SignedHalf(Dot3(X[1], a), hs[1]);
        const float sz = SignedHalf(Dot3(X[2], a), hs[2]);
        auto at = [&](float x, float y, float z)
        { return ((O->centre + (X[0] * x)) + (X[1] * y)) + (X[2] * z); };
        // The six edges of the outline seen along the cylinder axis.
        AddEdgeAxis(C->centre, a, at(-sx, 0.0f, sz), X[1], 0.0f, hs[1], axes, count);
        AddEdgeAxis(C->centre, a, at(-sx, sy, 0.0f), X[2], 0.0f, hs[2], axes, count);
        AddEdgeAxis(C->centre, a, at(sx, -sy, 0.0f), X[2], 0.0f, hs[2], axes, count);
        AddEdgeAxis(C->centre, a, at(0.0f, -sy, sz), X[0], 0.0f, hs[0], axes, count);
        AddEdgeAxis(C->centre, a, at(0.0f, sy, -sz), X[0], 0.0f, hs[0], axes, count);
        AddEdgeAxis(C->centre, a, at(sx, 0.0f, -sz), X[1], 0.0f, hs[1], axes, count);
    }
    else if (O->typeId == kVolumeTypeTriangle)
    {
        const Vector4& v0 = O->centre;
        // For a triangle the centre field holds the first vertex, and faceAxes[1] and faceAxes[2]
        // hold the other two as positions, not directions.
        const Vector4& v1 = O->faceAxes[1];
        const Vector4& v2 = O->faceAxes[2];
        const Rim rims[2] = {top, Rim{bottom.centre, a, bottom.radius}};
        for (const Rim& rim : rims)
        {
            axes[count++] = SegmentRimAxis(rim, v0, v1);
            axes[count++] = SegmentRimAxis(rim, v1, v2);
            axes[count++] = SegmentRimAxis(rim, v2, v0);
        }
        const Vector4* E = O->edgeAxes;
        // Passing half the edge length as both t0 and h makes t run from 0 to the full length, so
        // each edge starts at the vertex given with it.
        const float l0 = 0.5f * O->extents.x, l1 = 0.5f * O->extents.y, l2 = 0.5f * O->extents.z;
        AddEdgeAxis(C->centre, a, v0, E[0], l0, l0, axes, count);
        AddEdgeAxis(C->centre, a, v2, E[1], l1, l1, axes, count);
        AddEdgeAxis(C->centre, a, v1, E[2], l2, l2, axes, count);
    }
    return count;
}

Vector4* PickCylinderSeparation(uint32_t count, const Vector4* axes, Vector4* out, Vector4* contact,
                                const CollisionPrimitive* cylinder, const CollisionPrimitive* other)
{
    return SelectSeparatingAxis(axes, count, out, contact, cylinder, other);
}

// The axes live on the stack and are gone after the return, so results reach the caller through
// out, contact and the returned pointer.
Vector4* CollideCylinderPrimitive(Vector4* out, Vector4* contact, const CollisionPrimitive* cylinder,
                                  const CollisionPrimitive* other)
{
    Vector4 axes[kMaxCylinderAxes];
    const uint32_t count = BuildCylinderAxes(axes, cylinder, other);
    return PickCylinderSeparation(count, axes, out, contact, cylinder, other);
}

// v is a direction, not a position. It must not be parallel to the rim's normal, because no
// fallback is applied here as in NearestRimPoint.
Vector4 RimPointToward(const Rim& rim, const Vector4& v)
{
    const Vector4 u = v - (rim.normal * Dot3(v, rim.normal));
    return rim.centre + (RimUnit(u) * rim.radius);
}

// The triple product of d, p1 - p3 and p2 - p3, copied to all lanes. Swapping p1 and p2 flips the
// sign, and coplanar vectors give 0. For d = (0, 0, 1), p3 at the origin, p1 = (1, 0, 0) and p2 =
// (0, 1, 0) it is 1.
Vector4 OrientationProduct(const Vector4& p1, const Vector4& p2, const Vector4& p3, const Vector4& d)
{
    return Splat(Dot3(Cross(d, p1 - p3), p2 - p3));
}

// Gives the unit direction from p1 to p2. p3, d1 and d2 matter only when those points coincide;
// the result is then perpendicular to d2.
Vector4 SafeDirection(const Vector4& p1, const Vector4& p2, const Vector4& p3, const Vector4& d1,
                      const Vector4& d2)
{
    const Vector4 v = p2 - p1;
    if (Dot3(v, v) < kRimTiny)
        return RimUnit(Cross(d2, Cross(d1, p1 - p3)));
    return RimUnit(v);
}
