// A convex hull record as a bundle delivers it. The load check must refuse anything the hull
// queries cannot walk safely; a record it accepts is then read the way the queries read it.
#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_validation.h"
#include "fuzz/fuzz_harness.h"
#include "resource/convex_hull_resource_type.h"

#include <cstdlib>
#include <cstring>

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
    (void)ConvexHullResourceType::FixUpWithin(record, size);
    std::free(record);
}

std::vector<std::string> Seeds()
{
    return {std::string(sizeof(ConvexHull), '\0'), std::string(256, '\x01')};
}
} // namespace

DOV_FUZZ_HARNESS(convex_hull_record, Run, Seeds)
