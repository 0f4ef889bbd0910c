/*
 * Implements the solid cylinder volume: bounds, core shape, pair-test primitive and segment
 * intersection, reached through the Descriptor table. BuildPrimitive places the volume's frame and
 * hands it to InitCylinder, whose axes and extents GetSupportFeature and the projection functions
 * later read, so those need a built primitive. IntersectSegment works in the cylinder's own frame,
 * where the axis is z and the centre the origin; it picks a sharp or a rounded test and carries
 * the hit back out. The rounded test may go on to the torus around a rim, solved with TorusQuartic
 * and TorusRootNewton.
 */
#include "collision/volumes/cylinder_volume.h"

#include "collision/volumes/segment_slab_setup.h"
#include "collision/volumes/capsule_volume.h"
#include "collision/volumes/volume_math.h"

#include <cmath>

using namespace VolumeMath;
using ko::math::vpu::Cross;

namespace CylinderVolume
{
const VolumeType Descriptor = {
    kVolumeTypeCylinder, GetBoundingBox,   GetBoundingExtent, IsValid,          GetCoreShape,
    BuildPrimitive,      IntersectSegment, Release,           "CylinderVolume", 0};

CollisionVolume& Initialize(CollisionVolume& volume, float capRadius, float halfHeight, float rounding)
{
    volume.Init(kVolumeTypeCylinder);
    // The half height goes in dimensions[0] and the cap radius in dimensions[1], the reverse of
    // the parameter order; the readers below rely on these slots.
    volume.dimensions[1] = capRadius;
    volume.dimensions[0] = halfHeight;
    volume.radius = rounding;
    return volume;
}

CollisionVolume* InitializeAt(VolumeHandle handle, float capRadius, float halfHeight, float rounding)
{
    if (handle.volume == nullptr)
        return nullptr;
    return &Initialize(*handle.volume, capRadius, halfHeight, rounding);
}

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t tight, Vector4* box)
{
    const float R = volume->dimensions[1] + volume->radius;
    const float H = volume->dimensions[0] + volume->radius;
    // The own transform is composed with the parent as every other operation does, so a placed
    // cylinder's box surrounds where it is.
    const Matrix44 m = PlaceFrame(volume->transform, parent);
    // With a parent and no request for a tight box, one radius serves each axis: the sphere
    // through the rims, which holds for any rotation. R = 1.5 and H = 2.5 give about 2.92.
    Vector4 e;
    if (parent != nullptr && tight == 0)
        e = Splat(std::sqrt(R * R + H * H));
    else
    {
        const Vector4& a = m.rows[2];
        const float ax[3] = {a.x, a.y, a.z};
        // Along world axis k the height adds H |a_k| and the tilted cap disc R sqrt(1 - a_k^2).
        // The fmax of the two differences is |1 - a_k^2|, which keeps the root real when rounding
        // makes a_k slightly larger than 1. An axis along x gives H, R, R.
        float half[3];
        for (int k = 0; k < 3; ++k)
            half[k] =
                std::fabs(ax[k]) * H + std::sqrt(std::fmax(1.0f - ax[k] * ax[k], ax[k] * ax[k] - 1.0f)) * R;
        e = Vector4{half[0], half[1], half[2], R};
    }
    box[0] = m.rows[3] - e;
    box[1] = m.rows[3] + e;
    return true;
}

void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent)
{
    const float r2 = 2.0f * volume->dimensions[1];
    *extent = Vector4{r2, r2, 2.0f * volume->dimensions[0], r2};
}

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
    // rows[1] and rows[0] go in as second and third axis, an order GetSupportFeature undoes by
    // taking X from faceAxes[2].
    primitive->InitCylinder(m.rows[3], volume->dimensions[1], m.rows[2], volume->dimensions[0],
                            volume->radius, volume->flags, volume, 0, m.rows[1], m.rows[0]);
    return true;
}

void Release(CollisionVolume*) {}

// Expects a unit dir. The limits 0.02 and 0.9998 on |z| are each about 1.1 degrees from square to
// the axis and from parallel to it. The upper one also keeps x^2 + y^2 at about 0.0004 or more, so
// the rim case never divides by zero.
void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t side, const Vector4& dir,
                       CoreShapeResult* feature)
{
    const Vector4& X = primitive->faceAxes[2];
    const Vector4& Y = primitive->faceAxes[1];
    const Vector4& Z = primitive->edgeAxes[0];
    const float h = primitive->extents.x;
    const float r = primitive->extents.y;
    const float x = Dot3(dir, X), y = Dot3(dir, Y), z = Dot3(dir, Z);
    const float az = std::fabs(z);
    const Matrix44 frame{{X, Y, Z, primitive->centre}};
    feature->featureId = 0;

    if (az <= 0.9998f && az > 0.02f)
    {
        const float inv = r / std::sqrt(x * x + y * y);
        feature->point = FromLocalPoint(Vector4{x * inv, y * inv, z < 0.0f ? -h : h, 0.0f}, frame);
        feature->normal = FromLocalDirection(Vector4{x, y, z, 0.0f}, frame);
        feature->edgeCount = 0;
        return;
    }
    if (az <= 0.02f)
    {
        const float inv = r / std::sqrt(x * x + y * y + z * z);
        SegmentRecord& edge = feature->edges[0];
        edge.start = FromLocalPoint(Vector4{x * inv, y * inv, h, 0.0f}, frame);
        edge.direction = FromLocalDirection(Vector4{0.0f, 0.0f, -1.0f, 0.0f}, frame);
        edge.side = FromLocalDirection(Vector4{X.z, Y.z, Z.z, 0.0f}, frame);
        edge.length = Splat(2.0f * h);
        feature->normal = FromLocalDirection(Vector4{x, y, z, 0.0f}, frame);
        feature->edgeCount = 1;
        return;
    }

    const bool top = z >= 0.0f;
    const float height = top ? h : -h;
    const float s = r * 0.70710677f;
    const float vx[8] = {0.0f, s, r, s, 0.0f, -s, -r, -s};
    const float vy[8] = {r, s, 0.0f, -s, -r, -s, 0.0f, s};
    const bool reverse = (side != 0) != !top; // the lower cap inverts the side flag
    for (uint32_t i = 0; i < 8; ++i)
    {
        // Forward edges run from i to i + 1 and wrap from 7 to 0. Reversed, i = 0 gives 7 to 6 and
        // i = 7 gives 0 to (14 - 7) % 8 = 7, so the loop still closes.
        const uint32_t from = reverse ? 7 - i : i;
        const uint32_t to = reverse ? (14 - i) % 8 : (i + 1) % 8;
        const Vector4 a{vx[from], vy[from], height, 0.0f};
        const Vector4 b{vx[to], vy[to], height, 0.0f};
        SegmentRecord local{};
        local.Set(a, b);
        SegmentRecord& edge = feature->edges[i];
        edge.start = FromLocalPoint(a, frame);
        edge.direction = FromLocalDirection(local.direction, frame);
        // Side vectors point out of the octagon, as every polygon feature's do: (u.y, -u.x) for the
        // counter-clockwise order 7 -> 6 -> ..., its negation for 0 -> 1 -> ..., or the contact
        // points of a cap would be pushed out of it.
        const float outward = reverse ? 1.0f : -1.0f;
        edge.side = FromLocalDirection(
            Vector4{outward * local.direction.y, -outward * local.direction.x, 0.0f, 0.0f}, frame);
        edge.length = local.length;
    }
    feature->normal = FromLocalDirection(Vector4{0.0f, 0.0f, top ? 1.0f : -1.0f, 0.0f}, frame);
    feature->edgeCount = 8;
}

// c is the cosine between u and the axis, so u must be of unit length. The rounding radius is not
// included. For r = 1, h = 2 and c = 0.8 the half width is 0.6 + 1.6 = 2.2.
void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& u, Vector4* interval)
{
    const float c = Dot3(u, primitive->edgeAxes[0]);
    const float e =
        std::sqrt(std::fabs(1.0f - c * c)) * primitive->extents.y + primitive->extents.x * std::fabs(c);
    const float s = Dot3(u, primitive->centre);
    interval[0] = Splat(s - e);
    interval[1] = Splat(s + e);
}

void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals)
{
    // Each axis owns three slots, of which ProjectOntoAxis writes the first two.
    for (uint32_t i = 0; i < count; ++i)
        ProjectOntoAxis(primitive, axes[i], intervals + 3 * i);
}

void NoOperation(const CollisionPrimitive*) {}

namespace
{
const Vector4 kAxisZ{0.0f, 0.0f, 1.0f, 0.0f};

Vector4 RadialNormal(const Vector4& p)
{
    return NormaliseAbove(Vector4{p.x, p.y, 0.0f, 0.0f}, 0.0f);
}

struct LocalHit
{
    float t;
    Vector4 point;
    Vector4 normal;
};

// Sharp cylinder. The cap and side comparisons are strict, so a segment that meets the surface
// exactly on the rim circle counts for neither and misses.
bool ExactSegment(const Vector4& s, const Vector4& d, float h, float r, LocalHit* out)
{
    const Vector4 e = s + d;
    if ((s.z > h && e.z > h) || (s.z < -h && e.z < -h))
        return false;
    if (s.x * s.x + s.y * s.y > r * r && -(s.x * d.x + s.y * d.y) < 0.0f)
        return false;
    if (s.z > h || s.z < -h)
    {
        // sigma folds both caps into one formula: +1 when heading down to the top, -1 when heading
        // up to the bottom. With h = 2, s.z = 5 and d.z = -10, t = (2 - 5) / -10 = 0.3. d.z is not
        // zero here, because the first return has ruled out both ends beyond the same cap.
        const float sigma = d.z <= 0.0f ? 1.0f : -1.0f;
        const float t = (h - sigma * s.z) / (sigma * d.z);
        const Vector4 c = s + (d * t);
        if (c.x * c.x + c.y * c.y < r * r)
        {
            *out = LocalHit{t, c, Vector4{0.0f, 0.0f, sigma, 0.0f}};
            return true;
        }
    }
    HitFraction root{};
    if (SegmentVsInfiniteCylinder(&root, s, d, Vector4{}, kAxisZ, 1.0f, r, 0, 0) != 1)
        return false;
    const float t = root.numerator / root.denominator;
    const Vector4 p = s + (d * t);
    if (!(p.z > -h && p.z < h))
        return false;
    *out = LocalHit{t, p, RadialNormal(p)};
    return true;
}

// The rim torus at height rimZ (major radius r, minor radius R) met by the local segment.
bool RimTorus(const Vector4& s, const Vector4& d, float rimZ, float r, float R, LocalHit* out)
{
    const Vector4 rim{0.0f, 0.0f, rimZ, 0.0f};
    const Vector4 a = s - rim;
    const Vector4 b = a + d;
    const Vector4 margin = Max(Abs(a), Abs(b)) * (1e-6f);
    // The clip box is half as large again as the torus. Solving the quartic on the clipped piece
    // alone lets Newton start near the surface even when the segment begins far away.
    const float extent = 1.5f * (r + R);
    const Vector4 box[2] = {Vector4{-extent, -extent, -1.5f * R, 0.0f},
                            Vector4{extent, extent, 1.5f * R, 0.0f}};
    SegmentSlabRecord slab{};
    SegmentSlabSetup(&slab, a, b, margin, box);
    float entry = 0.0f, exit = 1.0f;
    for (uint32_t k = 0; k < 3; ++k)
    {
        const float lo = Lane(box[0], k) - Lane(slab.margin, k);
        const float hi = Lane(box[1], k) + Lane(slab.margin, k);
        const float t1 = (lo - Lane(slab.start, k)) * Lane(slab.reciprocal, k);
        const float t2 = (hi - Lane(slab.start, k)) * Lane(slab.reciprocal, k);
        entry = std::fmax(entry, std::fmin(t1, t2));
        exit = std::fmin(exit, std::fmax(t1, t2));
    }
    if (!(entry < exit))
        return false;
    const Vector4 piece = a + (d * entry);
    const Vector4 span = d * (exit - entry);
    float coefficients[5];
    TorusQuartic(coefficients, piece, span, r, R);
    float root = 0.0f;
    // A root off the clipped piece is not on the segment.
    if (!TorusRootNewton(coefficients, &root) || root < 0.0f || root > 1.0f)
        return false;
    // The root is a fraction of the clipped piece and is mapped back to the whole segment: entry
    // 0.4, exit 0.8 and root 0.5 give 0.6.
    const float t = entry + root * (exit - entry);
    const Vector4 p = s + (d * t);
    const Vector4 radial = RadialNormal(p);
    const Vector4 nearest{radial.x * r, radial.y * r, rimZ, 0.0f};
    *out = LocalHit{t, p, NormaliseAbove(p - nearest, 0.0f)};
    return true;
}

// The rounded surface consists of flat discs of radius r at heights h + R and -(h + R), a side
// tube of radius r + R between -h and h, and a curved band around each rim that joins them.
bool RoundedSegment(const Vector4& s, const Vector4& d, float h, float r, float R, LocalHit* out)
{
    const Vector4 e = s + d;
    const float H = h + R;
    if ((s.z > H && e.z > H) || (s.z < -H && e.z < -H))
        return false;
    const float tube = r + R;
    if (s.x * s.x + s.y * s.y > tube * tube && Dot3(Neg(s), d) < 0.0f)
        return false;

    bool found = false;
    bool capCrossingInTube = false;
    if (s.z > H || s.z < -H)
    {
        const float sigma = d.z <= 0.0f ? 1.0f : -1.0f;
        const float t = (H - sigma * s.z) / (sigma * d.z);
        const Vector4 c = s + (d * t);
        // The disc is accepted slightly past its edge, up to 1.001 r^2, so a segment at the seam
        // with the torus is not lost between the two. Farther out but within the tube radius, the
        // crossing lies over the rounded rim.
        const float radial = c.x * c.x + c.y * c.y;
        if (radial < 1.001f * r * r)
        {
            *out = LocalHit{t, c, Vector4{0.0f, 0.0f, sigma, 0.0f}};
            found = true;
        }
        else
            capCrossingInTube = radial < tube * tube;
    }
    if (found)
        return true;

    HitFraction root{};
    const bool tubeRoot = SegmentVsInfiniteCylinder(&root, s, d, Vector4{}, kAxisZ, 1.0f, tube, 0, 0) == 1;
    float rootZ = 0.0f;
    if (tubeRoot)
    {
        const float t = root.numerator / root.denominator;
        const Vector4 p = s + (d * t);
        rootZ = p.z;
        if (p.z > -h && p.z < h)
        {
            *out = LocalHit{t, p, RadialNormal(p)};
            found = true;
        }
    }
    if ((tubeRoot && std::fabs(rootZ) >= h) || (!tubeRoot && capCrossingInTube))
    {
        const float rimZ = !tubeRoot || rootZ > 0.0f ? h : -h;
        LocalHit torus{};
        // Of a tube and a torus hit the nearer stands.
        if (RimTorus(s, d, rimZ, r, R, &torus) && (!found || torus.t < out->t))
        {
            *out = torus;
            found = true;
        }
    }
    return found;
}
} // namespace

bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate)
{
    // Written before the test, so a miss still sets volume but leaves the other fields untouched.
    hit->volume = volume;
    const Matrix44 M = PlaceFrame(volume->transform, parent);
    const Vector4 s = ToLocal(start, M);
    const Vector4 d = ToLocal(end, M) - s;
    const float h = volume->dimensions[0];
    const float r = volume->dimensions[1];
    // inflate adds to the rounding, so a sharp cylinder with a non-zero inflate takes the rounded
    // path too.
    const float R = volume->radius + inflate;
    LocalHit local{};
    const bool found = R == 0.0f ? ExactSegment(s, d, h, r, &local) : RoundedSegment(s, d, h, r, R, &local);
    if (!found)
        return false;
    const Vector4 normal = FromLocalDirection(local.normal, M);
    hit->normal = normal;
    // The point is pulled back along the normal to the volume's own surface, while fraction stays
    // that of the inflated one. With r = 1 and inflate 0.5, a segment from x = 3 to x = -3 has
    // fraction 1.5 / 6 = 0.25 and point x = 1.5 - 0.5 = 1.
    hit->point = FromLocalPoint(local.point, M) - (normal * inflate);
    hit->fraction = local.t;
    return true;
}
} // namespace CylinderVolume

bool TorusRootNewton(const float* c, float* out)
{
    float t = 0.0f;
    float last = 0.0f;
    for (int k = 0; k < 50; ++k)
    {
        const float p = c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4])));
        const float dp = c[1] + t * (2.0f * c[2] + t * (3.0f * c[3] + t * 4.0f * c[4]));
        // last is |p| before the step, so the t handed back is one step further on than the value
        // that was judged. The step weight starts at 1 and falls by 0.02 a pass. t is written even
        // when the result is false.
        last = std::fabs(p);
        t -= p / dp * (static_cast<float>(50 - k) / 50.0f);
        if (last <= 1e-6f)
            break;
    }
    *out = t;
    return last < 0.001f;
}

// Expands (|x|^2 - a^2 - b^2)^2 = 4 a^2 (b^2 - z^2) with x = p + t d. This holds for a torus
// centred at the origin, which is why RimTorus first shifts the rim there. The bracket on the left
// becomes m t^2 + 2 n t + k. For p = (3, 0, 0), d = (-1, 0, 0), a = 2 and b = 0.5 it is t^2 - 6 t
// + 4.75, which is 2 at t = 0.5; 2^2 equals 16 * 0.25, so the surface is met there.
void TorusQuartic(float* c, const Vector4& p, const Vector4& d, float a, float b)
{
    const float m = Dot3(d, d);
    const float n = Dot3(p, d);
    const float k = Dot3(p, p) - (a * a + b * b);
    const float a2 = a * a;
    c[4] = m * m;
    c[3] = 4.0f * m * n;
    c[2] = 2.0f * m * k + 4.0f * n * n + 4.0f * a2 * d.z * d.z;
    c[1] = 4.0f * k * n + 8.0f * a2 * p.z * d.z;
    c[0] = k * k - 4.0f * a2 * (b * b - p.z * p.z);
}

// The axis is stored both as face axis and as edge axis. The other two face axes are not counted
// in faceAxisCount; GetSupportFeature reads them as its local Y and X.
void CollisionPrimitive::InitCylinder(const Vector4& c, float capRadius, const Vector4& axis,
                                      float halfHeight, float rounding, uint32_t primitiveFlags,
                                      const CollisionVolume* source, uint32_t word, const Vector4& secondAxis,
                                      const Vector4& thirdAxis)
{
    centre = c;
    faceAxes[0] = axis;
    faceAxes[1] = secondAxis;
    faceAxes[2] = thirdAxis;
    edgeAxes[0] = axis;
    extents.x = halfHeight;
    extents.y = capRadius;
    radius = rounding;
    volume = source;
    userWord = word;
    faceAxisCount = 1;
    edgeAxisCount = 1;
    typeId = kVolumeTypeCylinder;
    flags = primitiveFlags;
    ops = PrimitiveOpsTable[kVolumeTypeCylinder];
}
