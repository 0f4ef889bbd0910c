// A convex hull record as a bundle delivers it. The load check must refuse anything the hull
// queries cannot walk safely; a record it accepts is then read the way the queries read it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_validation.h"
#include "resource/convex_hull_resource_type.h"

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Loaded data is 16-aligned; the copy is exactly as long as the input so reads past it trap.
    void* record = nullptr;
    if (posix_memalign(&record, 16, size == 0 ? 1 : size) != 0)
        return 0;
    std::memcpy(record, data, size);
    if (ValidateHullRecord(record, size) == HullRecordStatus::Valid)
        WalkAccepted(*static_cast<const ConvexHull*>(record));
    (void)ConvexHullResourceType::FixUpWithin(record, size);
    std::free(record);
    return 0;
}
