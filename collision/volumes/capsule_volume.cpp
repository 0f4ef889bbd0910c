/*
 * Implements a capsule: a core segment along the third axis of its frame, reaching a half length
 * to each side of the centre and rounded by a radius. The descriptor routes generic volume calls
 * here, and BuildPrimitive fills a CollisionPrimitive through InitCapsule for the support and
 * projection functions to read. Those functions and GetCoreShape describe the bare core without
 * the radius, while the bounds and the segment test include it. The segment test works in local
 * space, stepping between two cap regions and the tube between them.
 */
#include "collision/volumes/capsule_volume.h"

#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/volume_math.h"

#include <cmath>

using namespace VolumeMath;
using ko::math::vpu::Cross;

namespace CapsuleVolume
{
const VolumeType Descriptor = {
    kVolumeTypeCapsule, GetBoundingBox,   GetBoundingExtent, IsValid,         GetCoreShape,
    BuildPrimitive,     IntersectSegment, Release,           "CapsuleVolume", 0};

// halfLength runs from the centre to a cap centre, so the whole capsule is 2 * (halfLength +
// radius) long: 2 and 0.5 give 5.
CollisionVolume& Initialize(CollisionVolume& volume, float radius, float halfLength)
{
    volume.Init(kVolumeTypeCapsule);
    volume.radius = radius;
    volume.dimensions[0] = halfLength;
    return volume;
}

CollisionVolume* InitializeAt(VolumeHandle handle, float radius, float halfLength)
{
    if (handle.volume == nullptr)
        return nullptr;
    return &Initialize(*handle.volume, radius, halfLength);
}

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t, Vector4* box)
{
    const Matrix44 m = PlaceFrame(volume->transform, parent);
    // Per-axis reach of the core plus the radius: an upright axis with half length 2 and radius
    // 0.5 gives (0.5, 0.5, 2.5).
    const Vector4 e = (Abs(m.rows[2]) * volume->dimensions[0]) + Splat(volume->radius);
    box[0] = m.rows[3] - e;
    box[1] = m.rows[3] + e;
    return true;
}

// Full size, not half, and in the volume's own transform with no parent applied.
void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent)
{
    *extent =
        ((Abs(volume->transform.rows[2]) * volume->dimensions[0]) + Splat(volume->radius)) * 2.0f;
}

// Accepts every radius and half length, zero included.
bool IsValid(const CollisionVolume*, uint32_t, uint32_t)
{
    return true;
}

bool GetCoreShape(const CollisionVolume* volume, uint32_t, uint32_t, CoreShapeResult* core)
{
    const Vector4 half = volume->transform.rows[2] * volume->dimensions[0];
    const Vector4& c = volume->transform.rows[3];
    core->featureId = 0;
    core->edges[0].Set(c + half, c - half);
    core->edgeCount = 1;
    return true;
}

bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent)
{
    const Matrix44 m = PlaceFrame(volume->transform, parent);
    primitive->InitCapsule(m.rows[3], volume->radius, m.rows[2], volume->dimensions[0], volume->flags, volume,
                           0);
    return true;
}

void Release(CollisionVolume*) {}

void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t, const Vector4& direction,
                       CoreShapeResult* feature)
{
    const Vector4& axis = primitive->edgeAxes[0];
    const Vector4 half = axis * primitive->extents.x;
    const float t = Dot3(direction, axis);
    feature->featureId = 0;
    // Nearly perpendicular to the axis (within about 3 degrees for unit vectors) the whole core
    // segment is the feature; otherwise it is the end further along the direction.
    if (std::fabs(t) < 0.05f)
    {
        feature->edges[0].Set(primitive->centre + half, primitive->centre - half);
        feature->edgeCount = 1;
        return;
    }
    feature->point = t > 0.0f ? (primitive->centre + half) : (primitive->centre - half);
    feature->edgeCount = 0;
}

void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& u, Vector4* interval)
{
    const float s = Dot3(u, primitive->centre);
    const float e = primitive->extents.x * std::fabs(Dot3(u, primitive->edgeAxes[0]));
    interval[0] = Splat(s - e);
    interval[1] = Splat(s + e);
}

void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals)
{
    // Three vectors are reserved per axis, but ProjectOntoAxis writes just the minimum and maximum
    // and leaves the third as it was.
    for (uint32_t i = 0; i < count; ++i)
        ProjectOntoAxis(primitive, axes[i], intervals + 3 * i);
}

void NoOperation(const CollisionPrimitive*) {}

namespace
{
// (x, y, 0) scaled to unit length; a point on the axis keeps its zero radial.
Vector4 RadialNormal(const Vector4& p)
{
    return NormaliseAbove(Vector4{p.x, p.y, 0.0f, 0.0f}, kSmallestNormal * kSmallestNormal);
}
} // namespace

bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate)
{
    // Written even when the segment misses; the other hit fields are set on a hit alone.
    hit->volume = volume;
    const Matrix44 M = PlaceFrame(volume->transform, parent);
    const Vector4 s = ToLocal(start, M);
    const Vector4 e = ToLocal(end, M);
    const float h = volume->dimensions[0];
    const float R = volume->radius + inflate;
    Vector4 d = e - s;
    Vector4 p = s;
    float f = 0.0f;
    // Points exactly on a cap plane belong to the tube.
    int32_t region = p.z > h ? 1 : (p.z < -h ? -1 : 0);
    uint32_t changes = 0;
    Vector4 normal{};

    // t is measured on what remains of the segment; the fraction along the whole grows by t of it.
    auto advance = [&](float t)
    {
        p = p + (d * t);
        // Example: with f = 0.5 already covered, t = 0.5 of the rest gives 0.75. Callers that go
        // on to another region must then reset d to e - p, or later fractions would refer to the
        // wrong length.
        f += t * (1.0f - f);
    };

    for (;;)
    {
        if (region != 0)
        {
            const float rg = static_cast<float>(region);
            const Vector4 cap{0.0f, 0.0f, rg * h, 0.0f};
            HitFraction sphere{};
            const bool sphereRoot = IntersectSegmentSphere(&sphere, p, d, cap, R) == 1;
            if (sphereRoot && sphere.numerator == 0.0f)
            {
                normal = NormaliseAbove(p - cap, 0.0f);
                break;
            }
            bool crossing = false;
            // Distance to the cap plane over the closing speed. The fraction counts only when
            // moving towards the tube, which keeps the denominator positive for the
            // cross-multiplied comparison below.
            HitFraction plane{rg * p.z - h, -rg * d.z};
            if (rg * d.z < 0.0f)
                crossing = plane.denominator >= plane.numerator;
            if (sphereRoot &&
                (!crossing || sphere.numerator * plane.denominator < plane.numerator * sphere.denominator))
            {
                advance(sphere.numerator / sphere.denominator);
                normal = (p - cap) * Reciprocal(R);
                break;
            }
            if (!crossing)
                return false;
            // A straight path changes region at most twice, cap to tube to the other cap, so a
            // third change ends the loop as a miss.
            if (++changes == 3)
                return false;
            region = 0;
            advance(plane.numerator / plane.denominator);
            d = e - p;
            continue;
        }

        if (p.x * p.x + p.y * p.y < R * R)
        {
            normal = RadialNormal(p);
            break;
        }
        HitFraction root{};
        if (SegmentVsInfiniteCylinder(&root, p, d, Vector4{}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 1.0f, R, 0,
                                      0) != 1)
            return false;
        const float t = root.numerator / root.denominator;
        const float z = p.z + t * d.z;
        if (z > h || z < -h)
        {
            // The tube is met beyond a cap: the segment leaves through that cap plane first.
            if (++changes == 3)
                return false;
            region = d.z > 0.0f ? 1 : -1;
            const float rg = static_cast<float>(region);
            // z moved from within the caps to beyond one, so d.z is not zero here. With h = 2, p.z
            // = 0 and d.z = 8, the plane is met at t = 0.25.
            advance((h - rg * p.z) / (rg * d.z));
            d = e - p;
            continue;
        }
        advance(t);
        normal = RadialNormal(p);
        break;
    }

    const Vector4 worldNormal = FromLocalDirection(normal, M);
    hit->normal = worldNormal;
    // The hit was found at radius + inflate; stepping back along the normal puts the point on the
    // capsule's own surface.
    hit->point = FromLocalPoint(p, M) - (worldNormal * inflate);
    hit->fraction = f;
    const float rg = static_cast<float>(region);
    hit->detail = Vector4{rg, d.z, s.z, rg};
    return true;
}
} // namespace CapsuleVolume

// Returns 1 with a root, 0 when the surface is not reached before the end, and -1 when an entry
// test is not approaching the axis; root is written only with 1. A nonzero exitMode asks for the
// far crossing instead of the near one.
int32_t SegmentVsInfiniteCylinder(HitFraction* root, const Vector4& p, const Vector4& d, const Vector4& a,
                                  const Vector4& u, float scale, float R, uint32_t exitMode,
                                  uint32_t ignoreInside)
{
    const Vector4 m = a - p;
    const Vector4 w = Cross(m, u);
    const float q = Dot3(w, w);
    // q is the squared distance from the axis times |u| squared, so scale must equal |u| squared
    // when u is not unit length.
    const float R2 = scale * R * R;
    if (q < R2 && ignoreInside == 0)
    {
        *root = HitFraction{0.0f, 1.0f};
        return 1;
    }
    const Vector4 n = Cross(d, u);
    const float b = Dot3(n, w);
    if (exitMode == 0 && b <= 0.0f)
        return -1;
    const float A = Dot3(n, n);
    // Solves |w - t n| squared = R2. For p = (3, 0, 0), d = (-4, 0, 0), R = 1 and the z axis, b =
    // 12, A = 16 and disc = 16, giving (12 - 4) / 16 = 0.5, at x = 1.
    const float disc = R2 * A + (b * b - q * A);
    if (disc < 0.0f)
        return 0;
    const float g = b - A;
    float numerator;
    if (exitMode == 0)
    {
        // Tests root >= 1 without a square root or division; touching exactly at the end is a
        // miss. A is nonzero here, since a parallel segment has b = 0 and has already returned.
        if (g >= 0.0f && g * g >= disc)
            return 0;
        numerator = b - std::sqrt(disc);
    }
    else
    {
        // The far root must also come before the end. A parallel segment has g = 0 and leaves
        // here, so A is never zero in the result.
        if (g >= 0.0f || g * g <= disc)
            return 0;
        numerator = b + std::sqrt(disc);
    }
    *root = HitFraction{numerator, A};
    return 1;
}

// Sets only the first edge axis and the x extent; the other lanes and axes keep their old
// contents, and the counts tell readers to ignore those axes. The source pointer is stored, not
// the volume's data.
void CollisionPrimitive::InitCapsule(const Vector4& c, float r, const Vector4& axis, float halfLength,
                                     uint32_t primitiveFlags, const CollisionVolume* source, uint32_t word)
{
    centre = c;
    edgeAxes[0] = axis;
    extents.x = halfLength;
    radius = r;
    volume = source;
    userWord = word;
    faceAxisCount = 0;
    edgeAxisCount = 1;
    typeId = kVolumeTypeCapsule;
    flags = primitiveFlags;
    ops = PrimitiveOpsTable[kVolumeTypeCapsule];
}
