// A convex hull record as a bundle delivers it. The load check must refuse anything the hull
// queries cannot walk safely; a record it accepts is then read the way the queries read it.
#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_validation.h"
#include "collision/hulls/hull_vertex_axes.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/hull_record_seed.h"
#include "resource/convex_hull_resource_type.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace ko::collision;

void WalkAccepted(const ConvexHull& hull)
{
    ConvexHullShape shape;
    ConvexHullShape::InitFromHull(&shape, &hull);
    volatile float sink = shape.halfExtents.x;
    for (uint32_t f = 0; f < hull.faceCount; ++f)
    {
        const uint32_t first = hull.faceEdges.Get()[f];
        uint32_t h = first;
        do
        {
            sink = sink + hull.Dir(h).x;
            h = hull.Next(h);
        } while (h != first);
    }
    for (uint32_t v = 0; v < hull.vertexCount; ++v)
    {
        const uint32_t first = hull.vertexEdges.Get()[v];
        uint32_t h = first;
        do
        {
            sink = sink + hull.Position(hull.Head(h)).y;
            h = hull.NextLeaving(h);
        } while (h != first);
    }
    // The support feature and the scans walk rings and loops without guards of their own.
    Matrix44Affine identity;
    Matrix44AffineIdentity(identity);
    const Vector4 directions[] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0.48f, 0.6f, 0.64f, 0}};
    const Vector4 thresholds[] = {{0.99f, 0.99f, 0.99f, 0.99f}, {0, 0, 0, 0}};
    Vector4 points[kMaxHullFaceVertices + 1];
    for (const Vector4& d : directions)
    {
        for (const Vector4& t : thresholds)
        {
            sink = sink + float(ConvexHull::GetSupportFeature(points, kMaxHullFaceVertices + 1, &hull,
                                                              identity, d, t));
            sink = sink + float(ConvexHull::GetSupportFeatureExhaustive(points, 3, &hull, identity, d, t));
        }
        uint32_t low, high;
        ConvexHull::GetProjectionExtremeVertices(&hull, d, low, high);
        Vector4 mask;
        ConvexHull::IsVertexExtreme(mask, &hull, ConvexHull::Twin(hull.vertexEdges.Get()[low]), identity, d);
        sink = sink + mask.x;
    }
    // The fan at every vertex (the check caps valences for a 24-entry fan) and the searches
    // around it.
    alignas(16) Vector4 fanEntries[24];
    VertexFan fan = {{&hull}, fanEntries, 24, 0, kNoIndex};
    for (uint32_t v = 0; v < hull.vertexCount; ++v)
    {
        const uint32_t entering = ConvexHull::Twin(hull.vertexEdges.Get()[v]);
        fan.Build(entering);
        uint32_t halfEdge = entering, kind = 0;
        HullPerpendicularFeatureWalk(fan, directions[2], halfEdge, kind);
        Vector4 best = {0, 0, 0, -1e30f};
        HullVertexAxesVsPoint(fan, {2, 3, 4, 0}, identity, entering, 0, best);
        fan.SeparatingAxisFanFanVertex(fan, {1, 1, 1, 0}, best);
        sink = sink + best.w + float(kind);
    }
    uint32_t edge;
    const HullHandle handle = {&hull};
    handle.HullSupportEdgeScan({1, 2, 3, 0}, edge);
    sink = sink + float(hull.Head(edge));
    for (uint32_t f = 0; f < hull.faceCount; ++f)
    {
        Vector4 n;
        ConvexHull::GetFaceNormal(n, &hull, f);
        sink = sink + n.z;
    }
    // The sweeps visit every face or walk between faces; both must end on any accepted record.
    const Vector4 starts[] = {{-9, 0.1f, 0.2f, 0}, {0, 0, 0, 0}, {0.3f, 8, -0.4f, 0}};
    const Vector4 radius = {0.5f, 0.5f, 0.5f, 0.5f}, tolerance = {1e-4f, 1e-4f, 1e-4f, 1e-4f};
    for (const Vector4& a : starts)
    {
        const Vector4 b = {-a.x + 0.25f, -a.y, -a.z + 0.5f, 0};
        Vector4 point, normal, t;
        uint8_t touched = 0;
        sink = sink + float(ConvexHull::SweepSphere(point, normal, t, touched, &hull, identity, radius, a, b,
                                                    tolerance));
        sink = sink + float(ConvexHull::SweepSphereByFaceWalk(point, normal, t, &hull, identity, radius, a, b,
                                                              tolerance));
    }
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    // Loaded data is 16-aligned; the copy is exactly as long as the input so reads past it trap.
    void* record = nullptr;
    if (posix_memalign(&record, 16, size == 0 ? 1 : size) != 0)
        return;
    std::memcpy(record, data, size);
    if (ValidateHullRecord(record, size) == HullRecordStatus::Valid)
        WalkAccepted(*static_cast<const ConvexHull*>(record));
    // Through the base, as the loader calls it.
    ConvexHullResourceType type;
    ResourceType& handler = type;
    (void)handler.FixUpWithin(record, uint32_t(size));
    std::free(record);
}

std::vector<std::string> Seeds()
{
    using dovfuzz::HullRecordSeed;
    std::vector<Vector4> box;
    for (uint32_t i = 0; i < 8; ++i)
        box.push_back({i & 4 ? 1.0f : -1.0f, i & 2 ? 2.0f : -2.0f, i & 1 ? 3.0f : -3.0f, 0});
    return {std::string(sizeof(ConvexHull), '\0'), std::string(256, '\x01'),
            HullRecordSeed({{1, 1, 1, 0}, {1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}},
                           {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}),
            HullRecordSeed(
                box, {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}})};
}
} // namespace

DOV_FUZZ_HARNESS(convex_hull_record, Run, Seeds)
