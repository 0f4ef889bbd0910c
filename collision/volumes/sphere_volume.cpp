/*
 * Implements the sphere as a point core with a radius, reached through two function tables:
 * Descriptor for the volume and PrimitiveRow for the primitive built from it. BuildPrimitive
 * places the centre by the parent, and the primitive functions then answer from that centre alone,
 * leaving the radius to the caller. IntersectSegment places the centre itself, lets
 * IntersectSegmentSphere solve for the fraction and derives point and normal from it.
 */
#include "collision/volumes/sphere_volume.h"

#include "collision/volumes/volume_math.h"

#include <cmath>
#include <xmmintrin.h>

using namespace VolumeMath;
using ko::math::vpu::Cross;

namespace SphereVolume
{
const VolumeType Descriptor = {
    kVolumeTypeSphere, GetBoundingBox,   GetBoundingExtent, IsValid,        GetCoreShape,
    BuildPrimitive,    IntersectSegment, Release,           "SphereVolume", 0};

void NoOperation(const CollisionPrimitive*) {}

const PrimitiveOps PrimitiveRow = {GetSupportFeature, ProjectOntoAxis, ProjectOntoAxes, NoOperation};

CollisionVolume& Construct(CollisionVolume& volume, float radius)
{
    volume.Init(kVolumeTypeSphere);
    volume.radius = radius;
    return volume;
}

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t, Vector4* box)
{
    const Vector4 centre = PlacePoint(volume->transform.rows[3], parent);
    box[0] = centre - Splat(volume->radius);
    box[1] = centre + Splat(volume->radius);
    return true;
}

void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent)
{
    *extent = Splat(2.0f * volume->radius);
}

bool IsValid(const CollisionVolume*, uint32_t, uint32_t)
{
    return true;
}

bool GetCoreShape(const CollisionVolume* volume, uint32_t, uint32_t, CoreShapeResult* core)
{
    core->featureId = 0;
    core->point = volume->transform.rows[3];
    core->edgeCount = 0;
    return true;
}

bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent)
{
    primitive->InitSphere(PlacePoint(volume->transform.rows[3], parent), volume->radius, volume->flags,
                          volume, 0);
    return true;
}

bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate)
{
    const Vector4 centre = PlacePoint(volume->transform.rows[3], parent);
    // Written before the test, so hit->volume is set even on a miss; the other fields are filled
    // on a hit.
    hit->volume = volume;
    const float r = volume->radius + inflate;
    const Vector4 delta = end - start;
    HitFraction fraction = {0.0f, 0.0f};
    if (IntersectSegmentSphere(&fraction, start, delta, centre, r) != 1)
        return false;

    const float t = fraction.numerator / fraction.denominator;
    const Vector4 point = start + (delta * t);
    Vector4 normal = point - centre;
    // A positive numerator means the point was reached from outside and lies at distance r from
    // the centre, so scaling by 1/r normalises it without a square root.
    if (fraction.numerator > 0.0f)
    {
        // Reciprocal of R: estimate and two Newton-Raphson steps.
        float y = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(r)));
        y = y * (2.0f - r * y);
        y = y * (2.0f - r * y);
        normal = normal * y;
    }
    else
    {
        // The start lay inside: normalise unless the start sits on the centre.
        const float squared = Dot3(normal, normal);
        if (std::sqrt(squared) > 1.1754943508222875e-38f)
            normal = normal * ReciprocalSqrt(Splat(squared)).x;
    }
    // Moves the point from the inflated surface back to the true one. With radius 1 and inflate
    // 0.5, a contact at x = -1.5 becomes x = -1, while the fraction stays that of the inflated
    // hit.
    hit->point = point - (normal * inflate);
    hit->normal = normal;
    hit->fraction = t;
    return true;
}

void Release(CollisionVolume*) {}

void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t, const Vector4&,
                       CoreShapeResult* feature)
{
    feature->point = primitive->centre;
    feature->edgeCount = 0;
    feature->featureId = 0;
}

void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& axis, Vector4* interval)
{
    const float d = Dot3(primitive->centre, axis);
    interval[0] = Splat(d);
    interval[1] = Splat(d);
}

void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals)
{
    // Entries are three vectors apart and the third is left untouched, so the caller's array must
    // use that stride.
    for (uint32_t i = 0; i < count; ++i)
        ProjectOntoAxis(primitive, axes[i], intervals + 3 * i);
}
} // namespace SphereVolume

int32_t IntersectSegmentSphere(HitFraction* fraction, const Vector4& start, const Vector4& delta,
                               const Vector4& centre, float radius)
{
    const Vector4 m = centre - start;
    const float c = Dot3(m, m);
    const float r2 = radius * radius;
    if (r2 > c)
    {
        *fraction = HitFraction{0.0f, 1.0f};
        return 1;
    }
    const float b = Dot3(delta, m);
    if (b <= 0.0f)
        return -1;
    const float a = Dot3(delta, delta);
    const Vector4 cross = Cross(delta, m);
    // Equals b * b - a * (c - r2), the quarter discriminant of the quadratic in t, because |delta
    // x m|^2 = a * c - b * b.
    const float disc = r2 * a - Dot3(cross, cross);
    if (disc < 0.0f)
        return 0;
    // Tests whether the first root (b - sqrt(disc)) / a exceeds 1 without taking the root. From -3
    // along 1.99 at radius 1, e is 2.0099 and e * e = 4.04 exceeds disc = 3.96, a miss.
    const float e = b - a;
    if (e > 0.0f && e * e > disc)
        return 0;
    *fraction = HitFraction{b - std::sqrt(disc), a};
    return 1;
}
