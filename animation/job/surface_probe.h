#pragma once
// Lets up to two bones find a surface just beneath them: each bone's model position is carried
// into a probe space, a short segment from 0.25 above it down to it is tested against packets of
// four triangles, and the lift up to the nearest upward-facing crossing is turned back into model
// space as the bone's reach offset.
#include <cstddef>
#include <cstdint>

#include "animation/skeleton_pose.h"
#include "core/math/vector.h"
#include "resource/animation_resources.h"

// Four triangles stored by coordinate, one lane per triangle.
struct alignas(16) TrianglePacket
{
    float ax[4], ay[4], az[4];
    float bx[4], by[4], bz[4];
    float cx[4], cy[4], cz[4];
    uint32_t mask[4];  // all bits set: the triangle takes part; 0: it does not
    uint32_t words[4]; // one per triangle, not used by the probe
    uint8_t unread[48];
};
static_assert(sizeof(TrianglePacket) == 224 && offsetof(TrianglePacket, mask) == 144 &&
              offsetof(TrianglePacket, words) == 160);

namespace SurfaceProbeLimits
{
constexpr uint32_t kMaxItems = 2;
constexpr float kSegmentHeight = 0.25f;
} // namespace SurfaceProbeLimits

// reachOffsets[i] for each item i < itemCount (at most 2) whose hash names a bone of the
// skeleton: the lift to the nearest crossing (zero without one), then turned by the transpose of
// the probe matrix's rotation rows. An item whose hash names no bone is left as it was. A packet
// count of 0 or less tests nothing.
void RunSurfaceProbe(const SkeletonPose& pose, const Skeleton& skeleton, const TrianglePacket* packets,
                     int32_t packetCount, const uint32_t* itemHashes, uint32_t itemCount,
                     const KoMathVPU::Matrix44& probeSpace, KoMathVPU::Vector4* reachOffsets);
