/*
 * Implements the triangle volume: three vertices in transform rows 0 to 2 and a cached normal in
 * row 3. BuildPrimitive refreshes that normal and passes placed vertices to InitTriangle, which
 * packs them for the support, projection and contact-filter functions. IntersectSegment works on
 * the volume directly, as a one-sided ray when inflate is zero and as a moving sphere otherwise.
 * ClosestPointOnTriangle serves the sweep, while ClassifyTriangleDirection lets
 * AcceptTriangleContactNormal choose which edge or vertex rule applies. The two functions number
 * their regions differently, so their codes must not be mixed.
 */
#include "collision/volumes/triangle_volume.h"

#include "collision/volumes/capsule_volume.h"
#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/volume_math.h"

#include <atomic>
#include <cmath>

using namespace VolumeMath;
using ko::math::vpu::Cross;

namespace
{
// Both tolerances are compared with dot products of unit vectors. Relaxed atomics keep each load
// whole but do not tie the two together, so a reader may see one new value and one old.
std::atomic<float> g_faceTolerance{0.99985f};
std::atomic<float> g_edgeTolerance{0.99985f};

Vector4 UnitOrZero(const Vector4& v)
{
    const float squared = Dot3(v, v);
    // The negated comparison also sends a NaN length to the zero vector.
    if (!(squared > kSquaredEpsilon))
        return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    return v * ReciprocalSqrt(Splat(squared)).x;
}

// Unit vector and length; a zero edge keeps a zero direction.
Vector4 UnitWithLength(const Vector4& v, float* length)
{
    const float squared = Dot3(v, v);
    *length = std::sqrt(squared);
    if (!(squared > 0.0f))
        return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    return v * ReciprocalSqrt(Splat(squared)).x;
}
} // namespace

namespace TriangleVolume
{
const VolumeType Descriptor = {
    kVolumeTypeTriangle, GetBoundingBox,   GetBoundingExtent, IsValid,          GetCoreShape,
    BuildPrimitive,      IntersectSegment, Release,           "TriangleVolume", 0};

CollisionVolume& Initialize(CollisionVolume& volume, const Vector4& v0, const Vector4& v1, const Vector4& v2)
{
    volume.Init(kVolumeTypeTriangle);
    volume.transform.rows[0] = v0;
    volume.transform.rows[1] = v1;
    volume.transform.rows[2] = v2;
    volume.dimensions[0] = volume.dimensions[1] = volume.dimensions[2] = 0.0f;
    // Row 3 holds no usable normal until GetTriangleNormal computes it. Code that changes a vertex
    // later must set this flag again, or the old normal keeps being returned.
    volume.flags |= kNormalStale;
    return volume;
}

CollisionVolume* InitializeAt(VolumeHandle handle, const Vector4& v0, const Vector4& v1, const Vector4& v2)
{
    if (handle.volume == nullptr)
        return nullptr;
    return &Initialize(*handle.volume, v0, v1, v2);
}

Vector4 GetTriangleNormal(CollisionVolume& volume, const Matrix44* rotation)
{
    Vector4* rows = volume.transform.rows;
    if ((volume.flags & kNormalStale) != 0)
    {
        // The winding decides the side: (-3, 0, -3), (0, 0, 3), (3, 0, -3) gives (3, 0, 6) x (6,
        // 0, 0) = (0, 36, 0), a +y normal. The cache stays in the volume's own space and the
        // rotation is applied to the returned value.
        const Vector4 n = Cross(rows[1] - rows[0], rows[2] - rows[0]);
        rows[3] = NormaliseAbove(n, kSquaredEpsilon);
        volume.flags &= ~kNormalStale;
    }
    return PlaceDirection(rows[3], rotation);
}

Vector4 NormaliseThree(Vector4* vectors)
{
    float lengths[3];
    for (uint32_t i = 0; i < 3; ++i)
        vectors[i] = UnitWithLength(vectors[i], &lengths[i]);
    return Vector4{lengths[0], lengths[1], lengths[2], 0.0f};
}

float GetEdgeLimit(const CollisionVolume& volume, uint32_t k)
{
    return volume.dimensions[k < 2 ? k : 2];
}

bool GetBoundingBox(const CollisionVolume* volume, const Matrix44* parent, uint32_t, Vector4* box)
{
    const Vector4* v = volume->transform.rows;
    const Vector4 a = PlacePoint(v[0], parent), b = PlacePoint(v[1], parent), c = PlacePoint(v[2], parent);
    const Vector4 r = Splat(volume->radius);
    box[0] = Min(Min(a, b), c) - r;
    box[1] = Max(Max(a, b), c) + r;
    return true;
}

void GetBoundingExtent(const CollisionVolume* volume, Vector4* extent)
{
    const Vector4* v = volume->transform.rows;
    *extent = (Max(Max(v[0], v[1]), v[2]) - Min(Min(v[0], v[1]), v[2])) + Splat(2.0f * volume->radius);
}

bool IsValid(const CollisionVolume*, uint32_t, uint32_t)
{
    return true;
}

bool GetCoreShape(const CollisionVolume* volume, uint32_t, uint32_t, CoreShapeResult* core)
{
    const Vector4* v = volume->transform.rows;
    core->featureId = 0;
    // The loop runs 0, 1, 2 here, while the primitive's edgeAxes run 0, 2, 1.
    core->edges[0].Set(v[0], v[1]);
    core->edges[1].Set(v[1], v[2]);
    core->edges[2].Set(v[2], v[0]);
    core->edgeCount = 3;
    return true;
}

bool BuildPrimitive(const CollisionVolume* volume, CollisionPrimitive* primitive, const Matrix44* parent)
{
    // Building a primitive refreshes a stale cached normal: the one write this type makes.
    CollisionVolume& own = const_cast<CollisionVolume&>(*volume);
    // Must come before volume->flags is read below: refreshing the normal clears kNormalStale, and
    // the primitive should carry the cleared flag.
    const Vector4 n = GetTriangleNormal(own, parent);
    const Vector4* v = volume->transform.rows;
    primitive->InitTriangle(PlacePoint(v[0], parent), PlacePoint(v[1], parent), PlacePoint(v[2], parent), n,
                            volume->flags, volume, 0);
    primitive->radius = volume->radius;
    // InitTriangle does not write the edge limits, so they are filled in here.
    primitive->edgeLimits[0] = volume->dimensions[0];
    primitive->edgeLimits[1] = volume->dimensions[1];
    primitive->edgeLimits[2] = volume->dimensions[2];
    return true;
}

void Release(CollisionVolume*) {}

void GetSupportFeature(const CollisionPrimitive* primitive, uint32_t side, const Vector4& d,
                       CoreShapeResult* feature)
{
    const Vector4& n = primitive->faceAxes[0];
    // The primitive keeps vertex 0 in centre and vertices 1 and 2 in faceAxes[1] and [2];
    // faceAxes[0] alone is a real face axis.
    const Vector4 V[3] = {primitive->centre, primitive->faceAxes[1], primitive->faceAxes[2]};
    const Vector4* e = primitive->edgeAxes;
    const float length[3] = {primitive->extents.x, primitive->extents.y, primitive->extents.z};
    const Vector4 sideDirection = side == 1 ? d : Neg(d);
    auto write = [&](uint32_t slot, const Vector4& start, const Vector4& direction, float edgeLength)
    {
        SegmentRecord& edge = feature->edges[slot];
        edge.start = start;
        edge.direction = direction;
        edge.side = UnitOrZero(Cross(direction, sideDirection));
        edge.length = Splat(edgeLength);
    };
    feature->featureId = 0;

    const float c = Dot3(d, n);
    if (std::fabs(c) > 0.95f)
    {
        // Picks the loop that runs counter-clockwise about sideDirection, so that direction x
        // sideDirection points out of the triangle for each edge. For side 1 and d along the
        // normal, c is positive and the reversed loop 0, 1, 2 is written; with d against the
        // normal the stored loop 0, 2, 1 is used. Each start vertex and length has to change
        // together with its direction.
        if ((c < 0.0f) == (side != 0))
        {
            write(0, V[0], e[0], length[0]);
            write(1, V[2], e[1], length[1]);
            write(2, V[1], e[2], length[2]);
        }
        else
        {
            write(0, V[0], Neg(e[2]), length[2]);
            write(1, V[1], Neg(e[1]), length[1]);
            write(2, V[2], Neg(e[0]), length[0]);
        }
        feature->normal = n;
        feature->edgeCount = 3;
        return;
    }

    const float d0 = Dot3(d, V[0]), d1 = Dot3(d, V[1]), d2 = Dot3(d, V[2]);
    uint32_t vertex;
    // Vertex 0 needs a strictly larger projection than both others; a tie between 1 and 2 goes to
    // 2.
    if (d0 > d1 && d0 > d2)
        vertex = 0;
    else if (d1 <= d2)
        vertex = 2;
    else
        vertex = 1;
    // Incident edges of each vertex, and where each edge starts.
    constexpr uint32_t kIncident[3][2] = {{0, 2}, {1, 2}, {0, 1}};
    // Edge 1 is v1 - v2 and starts at vertex 2; edge 2 is v0 - v1 and starts at vertex 1.
    constexpr uint32_t kEdgeStart[3] = {0, 2, 1};
    const uint32_t first = kIncident[vertex][0];
    const uint32_t second = kIncident[vertex][1];
    const float a1 = std::fabs(Dot3(d, e[first]));
    const float a2 = std::fabs(Dot3(d, e[second]));
    int32_t edge = -1;
    // An edge almost perpendicular to d is supported along its whole length, so it is reported in
    // place of the vertex. If both qualify the flatter one is taken: 0.03 and 0.01 select the
    // second, as does an exact tie.
    if (a1 < 0.05f && a1 < a2)
        edge = static_cast<int32_t>(first);
    else if (a2 < 0.05f)
        edge = static_cast<int32_t>(second);
    if (edge >= 0)
    {
        write(0, V[kEdgeStart[edge]], e[edge], length[edge]);
        feature->edgeCount = 1;
        return;
    }
    feature->point = V[vertex];
    feature->edgeCount = 0;
}

void ProjectOntoAxis(const CollisionPrimitive* primitive, const Vector4& u, Vector4* interval)
{
    const float a = Dot3(u, primitive->centre);
    const float b = Dot3(u, primitive->faceAxes[1]);
    const float c = Dot3(u, primitive->faceAxes[2]);
    interval[0] = Splat(std::fmin(std::fmin(a, b), c));
    interval[1] = Splat(std::fmax(std::fmax(a, b), c));
}

void ProjectOntoAxes(const CollisionPrimitive* primitive, const Vector4* axes, uint32_t count,
                     Vector4* intervals)
{
    for (uint32_t i = 0; i < count; ++i)
        ProjectOntoAxis(primitive, axes[i], intervals + 3 * i);
}

void NoOperation(const CollisionPrimitive*) {}

namespace
{
// Solves for the plane parameter and the two barycentric weights, all still multiplied by det so
// that a miss costs no division. det equals -d . (e1 x e2), so it is positive just for a segment
// running against the normal; hits from behind and parallel segments end at the first test.
bool RaySegment(const Vector4& start, const Vector4& d, const Vector4* V, SegmentHit* hit)
{
    const Vector4 e1 = V[1] - V[0];
    const Vector4 e2 = V[2] - V[0];
    const Vector4 q = Cross(d, e2);
    const float det = Dot3(q, e1);
    if (det <= 1e-8f)
        return false;
    // Negative, so both ends of each range widen by 1e-5 of det. A segment through an edge shared
    // by two triangles is then not lost to rounding, and the fraction can lie slightly outside [0,
    // 1].
    const float tol = -1e-5f * det;
    const Vector4 s = start - V[0];
    const float u = Dot3(s, q);
    if (u < tol || u > det - tol)
        return false;
    const Vector4 k = Cross(s, e1);
    const float v = Dot3(d, k);
    if (v < tol || u + v > det - tol)
        return false;
    const float tt = Dot3(k, e2);
    if (tt < tol || tt > det - tol)
        return false;
    const float inv = Reciprocal(det);
    const float t = tt * inv;
    hit->point = start + (d * t);
    hit->fraction = t;
    hit->detail = Vector4{u * inv, v * inv, 0.0f, u * inv};
    hit->normal = NormaliseAbove(Cross(V[0] - V[1], V[0] - V[2]), 0.0f);
    return true;
}

struct SweepHit
{
    float t;
    Vector4 centre;
    Vector4 normal;
};

void Keep(SweepHit& best, bool& found, float t, const Vector4& centre, const Vector4& normal)
{
    // At equal t the earlier candidate stays, so the face, tried first, wins over edges and
    // corners.
    if (!found || t < best.t)
    {
        best = SweepHit{t, centre, normal};
        found = true;
    }
}

bool SweptSphere(const Vector4& start, const Vector4& d, const Vector4* V, float R, SegmentHit* hit)
{
    const Vector4 e1 = V[1] - V[0];
    const Vector4 e2 = V[2] - V[0];
    const Vector4 n = NormaliseAbove(Cross(e1, e2), 0.0f);
    // Stored before the rejections, so a miss still overwrites hit->normal.
    hit->normal = n;
    const Vector4 q = Cross(d, e2);
    const float det = std::fabs(Dot3(q, e1));

    // The segment must come within R of the plane, and its box within R of the triangle's.
    const float ds = Dot3(start - V[0], n);
    const float de = ds + Dot3(d, n);
    if ((ds > R && de > R) || (ds < -R && de < -R))
        return false;
    const Vector4 end = start + d;
    const Vector4 grow = Splat(R);
    const Vector4 lo = Min(Min(V[0], V[1]), V[2]) - grow;
    const Vector4 hi = Max(Max(V[0], V[1]), V[2]) + grow;
    const Vector4 segLo = Min(start, end), segHi = Max(start, end);
    if (segLo.x > hi.x || segLo.y > hi.y || segLo.z > hi.z || segHi.x < lo.x || segHi.y < lo.y ||
        segHi.z < lo.z)
        return false;

    SweepHit best{};
    bool found = false;
    const TrianglePoint atStart = ClosestPointOnTriangle(start, V[0], V[1], V[2]);
    const Vector4 away = start - atStart.point;
    // A sphere that already overlaps the triangle hits at fraction 0, pushed away from the closest
    // point. If the centre lies exactly on the triangle there is no such direction and the plane
    // normal stands in.
    if (Dot3(away, away) < R * R)
    {
        const Vector4 normal =
            Dot3(away, away) > 0.0f ? NormaliseAbove(away, 0.0f) : (ds < 0.0f ? Neg(n) : n);
        Keep(best, found, 0.0f, start, normal);
    }
    else if (det > kTwoToMinus128)
    {
        // The face, from the side the segment starts on.
        const float sign = ds < 0.0f ? -1.0f : 1.0f;
        // The sign lets one formula serve both sides. With ds = 3, de = -1 and R = 0.5, closing is
        // 4 and t = 2.5 / 4 = 0.625, where the centre is 0.5 from the plane.
        const float closing = -sign * (de - ds);
        if (closing > 0.0f)
        {
            const float t = (sign * ds - R) / closing;
            if (t >= 0.0f && t <= 1.0f)
            {
                const Vector4 c = start + (d * t);
                // Region 6 is the interior. A plane contact whose closest point is on an edge or
                // vertex is left to the loop below.
                if (ClosestPointOnTriangle(c, V[0], V[1], V[2]).region == 6)
                    Keep(best, found, t, c, n * sign);
            }
        }
        for (uint32_t i = 0; i < 3; ++i)
        {
            const Vector4& a = V[i];
            const Vector4 edge = V[(i + 1) % 3] - a;
            const float lengthSquared = Dot3(edge, edge);
            HitFraction root{};
            if (lengthSquared > 0.0f &&
                SegmentVsInfiniteCylinder(&root, start, d, a, edge, lengthSquared, R, 0, 1) == 1)
            {
                const float t = root.numerator / root.denominator;
                const Vector4 c = start + (d * t);
                // The cylinder has no ends, so a contact counts just where it falls between the
                // edge's two vertices; the corner spheres cover what lies beyond.
                const float along = Dot3(c - a, edge) / lengthSquared;
                if (t >= 0.0f && t <= 1.0f && along >= 0.0f && along <= 1.0f)
                    Keep(best, found, t, c, NormaliseAbove(c - (a + (edge * along)), 0.0f));
            }
            if (IntersectSegmentSphere(&root, start, d, a, R) == 1)
            {
                const float t = root.numerator / root.denominator;
                const Vector4 c = start + (d * t);
                Keep(best, found, t, c, NormaliseAbove(c - a, 0.0f));
            }
        }
    }
    if (!found)
        return false;
    hit->normal = best.normal;
    hit->point = best.centre - (best.normal * R);
    hit->fraction = best.t;
    return true;
}
} // namespace

bool IntersectSegment(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                      const Matrix44* parent, SegmentHit* hit, float inflate)
{
    const Vector4* v = volume->transform.rows;
    const Vector4 V[3] = {PlacePoint(v[0], parent), PlacePoint(v[1], parent), PlacePoint(v[2], parent)};
    const Vector4 d = end - start;
    if (inflate > 0.0f)
        return SweptSphere(start, d, V, inflate, hit);
    return RaySegment(start, d, V, hit);
}
} // namespace TriangleVolume

// Tests the vertex and edge regions before the interior and returns the point with its region: 0,
// 1, 2 for a, b, c, then 3 for ab, 4 for bc, 5 for ac and 6 for the interior.
TrianglePoint ClosestPointOnTriangle(const Vector4& p, const Vector4& a, const Vector4& b, const Vector4& c)
{
    const Vector4 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot3(ab, ap), d2 = Dot3(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return {a, 0};
    const Vector4 bp = p - b;
    const float d3 = Dot3(ab, bp), d4 = Dot3(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return {b, 1};
    // This is c's unnormalised barycentric weight; at zero or below, p lies on or beyond ab. For a
    // = (0, 0), b = (4, 0), c = (0, 4) and p = (1, -1), d1 = 4, d3 = -12 and vc = -64, so the
    // point is a quarter along ab, at (1, 0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return {a + (ab * (d1 / (d1 - d3))), 3};
    const Vector4 cp = p - c;
    const float d5 = Dot3(ab, cp), d6 = Dot3(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return {c, 2};
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return {a + (ac * (d2 / (d2 - d6))), 5};
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return {b + ((c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))), 4};
    const float denominator = va + vb + vc;
    // The weights sum to zero for a triangle without area, which falls back to vertex a and avoids
    // the division.
    if (!(denominator != 0.0f))
        return {a, 0};
    const float inv = 1.0f / denominator;
    return {(a + (ab * (vb * inv))) + (ac * (vc * inv)), 6};
}

// Codes are sums of edge bits: 1 for v0-v1, 2 for v1-v2 and 4 for v2-v0, so vertex 1 is 1 + 2 = 3,
// vertex 0 is 5 and vertex 2 is 6. A vertex is chosen when w runs forward along the edge arriving
// there and backward along the one leaving. A zero w falls through to 1.
uint32_t ClassifyTriangleDirection(const CollisionPrimitive* triangle, const Vector4& w)
{
    const float d0 = Dot3(w, triangle->edgeAxes[0]);
    const float d1 = Dot3(w, triangle->edgeAxes[1]);
    const float d2 = Dot3(w, triangle->edgeAxes[2]);
    if (d0 > 0.05f && d1 < -0.05f)
        return 6;
    if (d1 > 0.05f && d2 < -0.05f)
        return 3;
    if (d2 > 0.05f && d0 < -0.05f)
        return 5;
    if (-d2 < d0 && d0 <= -d1)
        return 4;
    if (-d0 < d1 && d1 <= -d2)
        return 2;
    return 1;
}

float TriangleFaceTolerance(float tolerance)
{
    // The previous value is returned, so a caller can restore it afterwards.
    return g_faceTolerance.exchange(tolerance, std::memory_order_relaxed);
}

float TriangleEdgeTolerance(float tolerance)
{
    return g_edgeTolerance.exchange(tolerance, std::memory_order_relaxed);
}

bool IsOutsideEdgePlane(const Vector4& edge, const Vector4& normal, const Vector4& m)
{
    return Dot3(Cross(edge, normal), m) < 0.0f;
}

bool IsWithinEdgeCone(const Vector4& m, const Vector4& edge, const Vector4& normal, float limit)
{
    // Removing the part along the edge leaves the tilt around it, so edge must be a unit vector.
    // For m = (0.6, 0, 0.8), edge x and normal z, the rest normalises to z and scores 1, although
    // m . normal is 0.8.
    const Vector4 across = m - (edge * Dot3(m, edge));
    return Dot3(NormaliseAbove(across, 0.0f), normal) >= limit;
}

float TriangleL1Norm(const Vector4& v)
{
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

bool AcceptTriangleContactNormal(const CollisionPrimitive* triangle, const Vector4& m)
{
    using namespace TriangleVolume;
    const Vector4& n = triangle->faceAxes[0];
    const Vector4* e = triangle->edgeAxes;
    const float* L = triangle->edgeLimits;
    const uint32_t F = triangle->flags;
    const float faceTolerance = g_faceTolerance.load(std::memory_order_relaxed);
    const float edgeTolerance = g_edgeTolerance.load(std::memory_order_relaxed);
    const float c = Dot3(m, n);
    const float a = std::fabs(c);
    // Region 0 means m lies along the face normal, on either side. Otherwise the part of m within
    // the plane decides which edge or vertex it leans towards.
    const uint32_t region =
        a < faceTolerance ? ClassifyTriangleDirection(triangle, NormaliseAbove(m - (n * c), 0.0f))
                          : 0;
    const bool oneSided = (F & kOneSided) != 0;

    auto byRegion = [&]()
    {
        // Edges and vertices have opposite defaults: an edge contact needs its bit set, while a
        // vertex contact passes unless its reject bit is set.
        switch (region)
        {
        case 1:
            return (F & kEdgeRegion1) != 0;
        case 2:
            return (F & kEdgeRegion2) != 0;
        case 4:
            return (F & kEdgeRegion4) != 0;
        case 3:
            return (F & kRejectVertex3) == 0;
        case 5:
            return (F & kRejectVertex5) == 0;
        case 6:
            return (F & kRejectVertex6) == 0;
        default:
            return true;
        }
    };

    if ((F & kEdgeLimitsValid) == 0)
    {
        if (!oneSided)
            return region == 0 || a > edgeTolerance || byRegion();
        if (region == 0)
            return c > 0.0f;
        // With both tolerances at their default of 0.99985 this cannot succeed, since a non-zero
        // region already means a smaller c. Lowering the edge tolerance to 0.9 would accept c =
        // 0.95 here without asking the flags.
        if (c > edgeTolerance)
            return true;
        if (c < 0.0f)
            return false;
        return byRegion();
    }

    struct EdgeTest
    {
        Vector4 edge;
        float limit;
        uint32_t bit;
    };
    auto passes = [&](const EdgeTest& test)
    {
        if (IsOutsideEdgePlane(test.edge, n, m))
            return true;
        const bool set = (F & test.bit) != 0;
        // On a one-sided triangle a clear bit refuses the edge; on a two-sided one it moves the
        // cone to the opposite normal.
        if (oneSided)
            return set && IsWithinEdgeCone(m, test.edge, n, test.limit);
        return IsWithinEdgeCone(m, test.edge, set ? n : Neg(n), test.limit);
    };
    auto vertex = [&](uint32_t rejectBit, const EdgeTest& first, const EdgeTest& second)
    {
        if ((F & rejectBit) != 0)
            return false;
        return passes(first) && passes(second);
    };
    auto edgeRegion = [&](float limit, uint32_t bit)
    {
        // With limit 0.8 and c = -0.9, a set bit rejects. A clear bit accepts on a two-sided
        // triangle, as 0.8 <= 0.9, and rejects on a one-sided one.
        if ((F & bit) != 0)
            return limit <= c;
        return oneSided ? false : limit <= -c;
    };

    switch (region)
    {
    case 0:
        return oneSided ? c > 0.0f : true;
    case 1:
        return edgeRegion(L[0], kEdgeRegion1);
    case 2:
        return edgeRegion(L[1], kEdgeRegion2);
    case 4:
        return edgeRegion(L[2], kEdgeRegion4);
    case 3:
        // Both edges are passed pointing towards the shared vertex, hence the negated first one.
        // Limits and bits follow the edge codes, not the edgeAxes index: edgeAxes[2] goes with
        // L[0].
        return vertex(kRejectVertex3, {Neg(e[2]), L[0], kEdgeRegion1}, {e[1], L[1], kEdgeRegion2});
    case 5:
        return vertex(kRejectVertex5, {Neg(e[0]), L[2], kEdgeRegion4}, {e[2], L[0], kEdgeRegion1});
    case 6:
        return vertex(kRejectVertex6, {Neg(e[1]), L[1], kEdgeRegion2}, {e[0], L[2], kEdgeRegion4});
    default:
        return true;
    }
}

void CollisionPrimitive::InitTriangle(const Vector4& v0, const Vector4& v1, const Vector4& v2,
                                      const Vector4& normal, uint32_t primitiveFlags,
                                      const CollisionVolume* source, uint32_t word)
{
    centre = v0;
    faceAxes[0] = normal;
    faceAxes[1] = v1;
    faceAxes[2] = v2;
    // The edges form the loop 0, 2, 1. GetSupportFeature's start table and the region codes rely
    // on this order, and NormaliseThree then turns them into unit directions and returns the
    // lengths in the same order.
    edgeAxes[0] = v2 - v0;
    edgeAxes[1] = v1 - v2;
    edgeAxes[2] = v0 - v1;
    const Vector4 lengths = TriangleVolume::NormaliseThree(edgeAxes);
    extents = Vector4{lengths.x, lengths.y, lengths.z, lengths.z};
    radius = source != nullptr ? source->radius : 0.0f;
    volume = source;
    userWord = word;
    faceAxisCount = 1;
    edgeAxisCount = 3;
    typeId = kVolumeTypeTriangle;
    flags = primitiveFlags;
    ops = PrimitiveOpsTable[kVolumeTypeTriangle];
}
