#pragma once
// The walk every mesh-batch test makes over a batch's four lanes: a lane whose presence is 0.0
// (either sign) holds no triangle, and triangle first + lane takes part only when its enable
// bit is set (an index past the mask reads as disabled).
#include <cstdint>

#include "collision/narrowphase/pair_dispatch.h"

namespace ko::collision
{
// visit(lane, triangle index, triangle) for each lane that holds an enabled triangle, in lane
// order.
template <class Visit>
void ForEachBatchTriangle(const TriangleBatch4& batch, const uint64_t* enableMask, int32_t firstTriangle,
                          Visit&& visit)
{
    for (int32_t lane = 0; lane < 4; ++lane)
    {
        if ((&batch.presence.x)[lane] == 0.0f)
            continue;
        const int64_t wide = int64_t(firstTriangle) + lane;
        if (wide < 0 || wide >= PhysicsShape::kMaxMeshTriangles)
            continue;
        const int32_t index = static_cast<int32_t>(wide);
        if (!TriangleEnabled(enableMask, index))
            continue;
        BatchTriangle triangle;
        batch.GetTriangle(lane, triangle);
        visit(lane, index, static_cast<const BatchTriangle&>(triangle));
    }
}
} // namespace ko::collision
