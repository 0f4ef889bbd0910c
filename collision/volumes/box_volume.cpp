/*
 * Implements box volumes: a core box given by three half extents, rounded by a radius that reaches
 * beyond it. Callers reach the volume functions through Descriptor. BuildPrimitive places a box in
 * its parent's frame as a CollisionPrimitive, and the support and projection functions work on
 * that primitive's core box, leaving the radius out. IntersectSegment works on the volume itself,
 * in the box's own frame, with the radius included.
 */
#include "collision/volumes/box_volume.h"

#include "collision/volumes/capsule_volume.h"
#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/volume_math.h"

#include <cmath>

using namespace VolumeMath;
using ko::math::vpu::Cross;

namespace BoxVolume
{
const VolumeType Descriptor = {kVolumeTypeBox, GetBoundingBox,   GetBoundingExtent, IsValid,     GetCoreShape,
                               BuildPrimitive, IntersectSegment, Release,           "BoxVolume", 0};

CollisionVolume& Construct(CollisionVolume& volume, const Vector4& halfExtents)
{
    volume.Init(kVolumeTypeBox);
    volume.dimensions[0] = halfExtents.x;
    volume.dimensions[1] = halfExtents.y;
    volume.dimensions[2] = halfExtents.z;
    return volume;
}

Vector4 GetHalfExtents(const CollisionVolume& volume)
{
    return Vector4{volume.dimensions[0], volume.dimensions[1], volume.dimensions[2], volume.dimensions[2]};
}

namespace
{
// Half size of the axis-aligned box around a turned box: each axis contributes its absolute lanes
// times its half extent. Half extents (1, 2, 3) turned a quarter about z give (2, 1, 3). The
// radius is added to every lane because a sphere reaches equally far in all directions.
Vector4 HalfSize(const Vector4* axes, const float* h, float r)
{
    return (((Abs(axes[0]) * h[0]) + (Abs(axes[1]) * h[1])) + (Abs(axes[2]) * h[2])) + Splat(r);
}

// The two other axes of an axis, in increasing order.
void OtherAxes(uint32_t x, uint32_t& j, uint32_t& k)
{
    j = x == 0 ? 1 : 0;
    k = x == 2 ? 1 : 2;
}

SegmentRecord Edge(const Vector4& start, const Vector4& direction, const Vector4& side, float length)
{
    return SegmentRecord{start, direction, side, Splat(length)};
}

constexpr float kPairSigns[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
} // namespace

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t, Vector4* box)
{
    const Matrix44 m = PlaceFrame(volume->transform, parent);
    const Vector4 e = HalfSize(m.rows, volume->dimensions, volume->radius);
    box[0] = m.rows[3] - e;
    box[1] = m.rows[3] + e;
    return true;
}

void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent)
{
    *extent = HalfSize(volume->transform.rows, volume->dimensions, volume->radius) * 2.0f;
}

bool IsValid(const CollisionVolume*, uint32_t, uint32_t)
{
    return true;
}

bool GetCoreShape(const CollisionVolume* volume, uint32_t, uint32_t, CoreShapeResult* core)
{
    core->point = volume->transform.rows[3];
    core->edgeCount = 0;
    return true;
}

bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent)
{
    const Matrix44 m = PlaceFrame(volume->transform, parent);
    primitive->InitBox(m.rows[3], m.rows[0], m.rows[1], m.rows[2], GetHalfExtents(*volume), volume->radius,
                       volume->flags, volume, 0);
    return true;
}

void Release(CollisionVolume*) {}

// Finds the part of the core box that lies furthest along u. Axes whose absolute dot product with
// u is below 0.2 count as lying across it: two of them give a face, one gives an edge, otherwise a
// corner is returned. In an unturned box, u = (0, 0, 1) picks a z face, (0, 0.6, 0.8) an edge
// along x, and (0.5, 0.5, 0.7) a corner.
void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t side, const Vector4& u,
                       CoreShapeResult* feature)
{
    const Vector4* A = primitive->faceAxes;
    const Vector4& C = primitive->centre;
    const float h[3] = {primitive->extents.x, primitive->extents.y, primitive->extents.z};
    feature->featureId = 0;

    float c[3];
    uint32_t small = 0, p = 0, q = 0;
    for (uint32_t k = 0; k < 3; ++k)
    {
        c[k] = Dot3(A[k], u);
        // The single-precision 0.2 compared in double: exactly 0.2f is not small.
        if (static_cast<double>(std::fabs(c[k])) < static_cast<double>(0.2f))
        {
            ++small;
            p = k;
        }
        else
            q = k;
    }

    if (small == 2)
    {
        const float s = c[q] > 0.0f ? 1.0f : -1.0f;
        const Vector4 F = C + (A[q] * (s * h[q]));
        // OtherAxes gives 0 and 2 for axis 1, and in a right-handed frame axis 0 x axis 2 is minus
        // axis 1. The flip makes up for that, so the edge order below is picked alike for all
        // three axes.
        const float s2 = q == 1 ? -s : s;
        uint32_t j, k;
        OtherAxes(q, j, k);
        const Vector4 J = A[j] * h[j];
        const Vector4 K = A[k] * h[k];
        const Vector4 V0 = (F + J) + K;
        const Vector4 V1 = (F + J) - K;
        const Vector4 V2 = (F - J) - K;
        const Vector4 V3 = (F - J) + K;
        const float sigma = side != 0 ? 1.0f : -1.0f;
        const Vector4 N1 = NormaliseAbove(Cross(A[k], u) * sigma, kSquaredEpsilon);
        const Vector4 N2 = NormaliseAbove(Cross(A[j], u) * sigma, kSquaredEpsilon);
        // The two branches walk the same four corners in opposite directions. In both, each edge
        // starts where the one before ends, for example V0 to V1 along -A[k] over a length of 2 *
        // h[k].
        if ((s2 < 0.0f) == (side == 1))
        {
            feature->edges[0] = Edge(V0, Neg(A[k]), Neg(N1), 2.0f * h[k]);
            feature->edges[1] = Edge(V1, Neg(A[j]), Neg(N2), 2.0f * h[j]);
            feature->edges[2] = Edge(V2, A[k], N1, 2.0f * h[k]);
            feature->edges[3] = Edge(V3, A[j], N2, 2.0f * h[j]);
        }
        else
        {
            feature->edges[0] = Edge(V0, Neg(A[j]), Neg(N2), 2.0f * h[j]);
            feature->edges[1] = Edge(V3, Neg(A[k]), Neg(N1), 2.0f * h[k]);
            feature->edges[2] = Edge(V2, A[j], N2, 2.0f * h[j]);
            feature->edges[3] = Edge(V1, A[k], N1, 2.0f * h[k]);
        }
        feature->normal = A[q] * -s2;
        feature->edgeCount = 4;
        return;
    }

    if (small == 1)
    {
        uint32_t j, k;
        OtherAxes(p, j, k);
        Vector4 best{};
        float bestDot = 0.0f;
        for (uint32_t i = 0; i < 4; ++i)
        {
            const Vector4 M =
                (C + (A[j] * (kPairSigns[i][0] * h[j]))) + (A[k] * (kPairSigns[i][1] * h[k]));
            const float dot = Dot3(M, u);
            // The first candidate is taken whatever its value, because all the dots can be
            // negative. On a tie the earlier one stays.
            if (i == 0 || dot > bestDot)
            {
                best = M;
                bestDot = dot;
            }
        }
        const Vector4 half = A[p] * h[p];
        feature->edges[0].Set(best - half, best + half);
        feature->edgeCount = 1;
        return;
    }

    Vector4 best{};
    float bestDot = 0.0f;
    for (uint32_t i = 0; i < 8; ++i)
    {
        const float a = i < 4 ? -1.0f : 1.0f;
        const float b = kPairSigns[i % 4][0];
        const float cc = kPairSigns[i % 4][1];
        const Vector4 corner =
            ((C + (A[0] * (a * h[0]))) + (A[1] * (b * h[1]))) + (A[2] * (cc * h[2]));
        const float dot = Dot3(corner, u);
        if (i == 0 || dot > bestDot)
        {
            best = corner;
            bestDot = dot;
        }
    }
    feature->point = best;
    feature->edgeCount = 0;
}

void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& axis, Vector4* interval)
{
    const float d = Dot3(primitive->centre, axis);
    const Vector4& h = primitive->extents;
    const float e = std::fabs(h.x * Dot3(primitive->faceAxes[0], axis)) +
                    std::fabs(h.y * Dot3(primitive->faceAxes[1], axis)) +
                    std::fabs(h.z * Dot3(primitive->faceAxes[2], axis));
    interval[0] = Splat(d - e);
    interval[1] = Splat(d + e);
}

void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals)
{
    // The intervals are three vectors apart and the third is left untouched, so the caller's array
    // needs that spacing.
    for (uint32_t i = 0; i < count; ++i)
        ProjectOntoAxis(primitive, axes[i], intervals + 3 * i);
}

void NoOperation(const CollisionPrimitive*) {}

// Splits the space into 27 regions, with a code of -1, 0 or 1 per axis, and walks the segment
// through them. Outside the core, a region has one surface to hit: a plane beside a face, a
// cylinder round an edge or a sphere round a corner. Whichever comes first, that surface or a
// border of the region, decides between a hit and a move to the next region. hit->volume and a
// fraction of 0 are written even on a miss.
bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate)
{
    hit->volume = volume;
    hit->fraction = 0.0f;
    const Matrix44 M = PlaceFrame(volume->transform, parent);
    const Vector4 a = ToLocal(start, M);
    const Vector4 b = ToLocal(end, M);
    const float* h = volume->dimensions;
    const float R = volume->radius + inflate;
    Vector4 p = a;
    Vector4 d = b - a;

    float sigma[3];
    int32_t code[3];
    // Tracks the face nearest to the start, used when the start is inside the core. For half
    // extents 1 and start (0.9, 0, 0) the largest value is 0.9 - 1 = -0.1, so the normal is +x.
    float deepest = -3.4028235e+38f;
    uint32_t deepAxis = 0;
    float deepSign = 1.0f;
    for (uint32_t k = 0; k < 3; ++k)
    {
        const float ak = Lane(a, k);
        sigma[k] = Lane(d, k) < 0.0f ? -1.0f : 1.0f;
        code[k] = ak < -h[k] ? -1 : (ak > h[k] ? 1 : 0);
        if (-h[k] - ak > deepest)
        {
            deepest = -h[k] - ak;
            deepAxis = k;
            deepSign = -1.0f;
        }
        if (ak - h[k] > deepest)
        {
            deepest = ak - h[k];
            deepAxis = k;
            deepSign = 1.0f;
        }
    }

    float fraction = 0.0f;
    // The code changes at most twice per axis, so this bounds the loop; the sixth change ends as a
    // miss.
    uint32_t stepsLeft = 6;
    Vector4 normal{};
    // Moves p to the winning candidate: t is measured on the remaining segment, so the fraction
    // along the whole segment grows by t times what remained.
    auto advance = [&](const HitFraction& f)
    {
        const float t = f.numerator / f.denominator;
        p = p + (d * t);
        // Going half the way twice gives 0.5 + 0.5 * (1 - 0.5) = 0.75.
        fraction += t * (1.0f - fraction);
    };
    auto changeRegion = [&](const HitFraction& f)
    {
        advance(f);
        d = b - p;
        return --stepsLeft != 0;
    };

    bool found = false;
    while (!found)
    {
        uint32_t zeros = 0, zeroAxis = 0, setAxis = 0;
        for (uint32_t k = 0; k < 3; ++k)
        {
            if (code[k] == 0)
            {
                ++zeros;
                zeroAxis = k;
            }
            else
                setAxis = k;
        }
        // Codes (1, 0, -1) with half extents (1, 2, 3) give (1, 0, -3), a point on the edge along
        // y. It serves as a point on the cylinder's axis and, with no zero code, as the sphere's
        // centre.
        const Vector4 P{code[0] * h[0], code[1] * h[1], code[2] * h[2], 0.0f};

        if (zeros == 3)
        {
            // Only a start inside the core gets here, as the face case never sets its own axis to
            // 0. The hit is at the start with fraction 0.
            normal = UnitAxis(deepAxis) * deepSign;
            found = true;
        }
        else if (zeros == 2)
        {
            const uint32_t m = setAxis;
            const float rm = static_cast<float>(code[m]);
            HitFraction face{};
            const int32_t faceResult = IntersectSegmentPlane(&face, Lane(p, m), Lane(d, m), rm, h[m] + R);
            if (faceResult == -1)
                return false;
            // A numerator of 0 means that p is already within R of the face, so the hit is at p
            // itself.
            if (faceResult == 1 && face.numerator == 0.0f)
            {
                normal = UnitAxis(m) * rm;
                found = true;
                break;
            }
            bool haveBest = faceResult == 1;
            HitFraction best = face;
            int32_t bestAxis = -1;
            for (uint32_t i = 1; i <= 2; ++i)
            {
                const uint32_t k = (m + i) % 3;
                HitFraction exit{};
                // Measures the way to the side of the slab that the segment is heading for: with h
                // 2, p 0.5 and d 3 it is 1.5 of 3, so t is 0.5.
                if (IntersectSegmentPlane(&exit, Lane(p, k), Lane(d, k), -sigma[k], -h[k]) == 1 &&
                    (!haveBest || NotGreater(exit, best)))
                {
                    best = exit;
                    bestAxis = static_cast<int32_t>(k);
                    haveBest = true;
                }
            }
            if (!haveBest)
                return false;
            if (bestAxis < 0)
            {
                advance(best);
                normal = UnitAxis(m) * rm;
                found = true;
            }
            else
            {
                code[bestAxis] = static_cast<int32_t>(sigma[bestAxis]);
                if (!changeRegion(best))
                    return false;
            }
        }
        else if (zeros == 1)
        {
            const uint32_t f = zeroAxis;
            HitFraction root{};
            const int32_t cylinder = SegmentVsInfiniteCylinder(&root, p, d, P, UnitAxis(f), 1.0f, R, 0, 0);
            if (cylinder == -1)
                return false;
            // Without a radius an edge has no surface of its own, and only the region's borders
            // count.
            const bool haveRoot = R > 0.0f && cylinder == 1;
            if (haveRoot && root.numerator == 0.0f)
            {
                Vector4 radial = p - P;
                Lane(radial, f) = 0.0f;
                normal = radial * ReciprocalSqrt(Splat(Dot3(radial, radial))).x;
                found = true;
                break;
            }
            bool haveBest = false;
            HitFraction best{};
            int32_t bestAxis = -1; // -1 end plane
            const float tau = Lane(d, f) > 0.0f ? 1.0f : -1.0f;
            const HitFraction endPlane{h[f] - tau * Lane(p, f), tau * Lane(d, f)};
            // Without motion along the free axis the end plane is never reached.
            if (endPlane.denominator >= kSmallestNormal && endPlane.numerator <= endPlane.denominator)
            {
                best = endPlane;
                haveBest = true;
            }
            for (uint32_t i = 1; i <= 2; ++i)
            {
                const uint32_t k = (f + i) % 3;
                if (sigma[k] * static_cast<float>(code[k]) >= 0.0f)
                    continue;
                HitFraction plane{};
                if (IntersectSegmentPlane(&plane, Lane(p, k), Lane(d, k), static_cast<float>(code[k]),
                                          h[k]) == 1 &&
                    (!haveBest || NotGreater(plane, best)))
                {
                    best = plane;
                    bestAxis = static_cast<int32_t>(k);
                    haveBest = true;
                }
            }
            // A tie goes to the rounded surface here; in the face and corner cases it goes to the
            // region change.
            if (haveRoot && (!haveBest || NotGreater(root, best)))
            {
                advance(root);
                Vector4 radial = p - P;
                Lane(radial, f) = 0.0f;
                // p now lies on the cylinder, at distance R from its axis, so dividing by R is
                // enough to make a unit vector. A start inside the cylinder needs the square root
                // above instead.
                normal = radial * Reciprocal(R);
                found = true;
            }
            else if (!haveBest)
                return false;
            else if (bestAxis < 0)
            {
                code[f] = static_cast<int32_t>(sigma[f]);
                if (!changeRegion(best))
                    return false;
            }
            else
            {
                code[bestAxis] = 0;
                if (!changeRegion(best))
                    return false;
            }
        }
        else
        {
            HitFraction root{};
            const int32_t sphere = IntersectSegmentSphere(&root, p, d, P, R);
            if (sphere == -1)
                return false;
            if (R > 0.0f && sphere == 1 && root.numerator == 0.0f)
            {
                normal = NormaliseAbove(p - P, 0.0f);
                found = true;
                break;
            }
            const bool haveRoot = R > 0.0f && sphere == 1;
            bool haveBest = haveRoot;
            HitFraction best = root;
            int32_t bestAxis = -1;
            for (uint32_t k = 0; k < 3; ++k)
            {
                if (sigma[k] * static_cast<float>(code[k]) >= 0.0f)
                    continue;
                HitFraction plane{};
                if (IntersectSegmentPlane(&plane, Lane(p, k), Lane(d, k), static_cast<float>(code[k]),
                                          h[k]) == 1 &&
                    (!haveBest || NotGreater(plane, best)))
                {
                    best = plane;
                    bestAxis = static_cast<int32_t>(k);
                    haveBest = true;
                }
            }
            if (!haveBest)
                return false;
            if (bestAxis < 0)
            {
                advance(best);
                normal = (p - P) * Reciprocal(R);
                found = true;
            }
            else
            {
                code[bestAxis] = 0;
                if (!changeRegion(best))
                    return false;
            }
        }
    }

    const Vector4 worldNormal = FromLocalDirection(normal, M);
    hit->normal = worldNormal;
    // For a segment that comes from outside, p lies on the inflated surface. With radius 0.5 and
    // inflate 0.25 it is 0.75 from the core, and stepping back gives the point at 0.5, on the
    // volume itself.
    hit->point = FromLocalPoint(p, M) - (worldNormal * inflate);
    // The final region code tells which feature was hit: (1, 0, 0) is the +x face, (0, 1, -1) an
    // edge along x.
    hit->detail = Vector4{static_cast<float>(code[0]), static_cast<float>(code[1]),
                          static_cast<float>(code[2]), static_cast<float>(code[0])};
    hit->fraction = fraction;
    return true;
}
} // namespace BoxVolume

// Tests the way from a by d towards the plane at distance h on side s. Returns 1 when the plane is
// crossed or a is already behind it, 0 when the segment ends before or exactly on it, and -1 when
// it does not approach. a = 5, d = -8, s = 1, h = 1 gives 4/8 and 1; d = -2 gives 4/2 and 0.
int32_t IntersectSegmentPlane(HitFraction* fraction, float a, float d, float s, float h)
{
    const float g = s * a - h;
    if (g <= 0.0f)
    {
        *fraction = HitFraction{0.0f, 1.0f};
        return 1;
    }
    const float travel = -s * d;
    *fraction = HitFraction{g, travel};
    // Stops before a later division by nearly 0, or one whose quotient would pass 2^128, beyond
    // the float range.
    if (travel < kTwoToMinus128 || g * kTwoToMinus128 > travel)
        return -1;
    return travel > g ? 1 : 0;
}

void CollisionPrimitive::InitBox(const Vector4& c, const Vector4& axis0, const Vector4& axis1,
                                 const Vector4& axis2, const Vector4& halfExtents, const float& r,
                                 uint32_t primitiveFlags, const CollisionVolume* source, uint32_t word)
{
    centre = c;
    // A box's face normals are also its edge directions, so one set of axes serves both.
    faceAxes[0] = edgeAxes[0] = axis0;
    faceAxes[1] = edgeAxes[1] = axis1;
    faceAxes[2] = edgeAxes[2] = axis2;
    extents = halfExtents;
    radius = r;
    flags = primitiveFlags;
    volume = source;
    userWord = word;
    faceAxisCount = 3;
    edgeAxisCount = 3;
    typeId = kVolumeTypeBox;
    ops = PrimitiveOpsTable[kVolumeTypeBox];
}
