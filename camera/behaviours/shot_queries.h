#pragma once
// The checks the authored and bound cameras make of their shot through the scene's queries: the
// line of sight between the camera and its subject and the ground probe under the camera, posted
// in one update and answered after the scene step.
#include <cstdint>

#include "core/math/vector.h"

namespace VX::Scene
{
class SceneQueryBuffer;
class SceneOutput;
} // namespace VX::Scene

namespace ShotQueries
{
constexpr uint64_t kSightBlockedFlag = 0x40;
constexpr uint64_t kGroundFlag = 0x80;
constexpr uint64_t kOverlapFlag = 0x400;
constexpr uint32_t kGroundSurfaceFlag = 0x10;

// Posts, tagged with the owner in bits 16-23: the line of sight (query 0) when asked, the ground
// probe from 10 above to 100 below the camera (query 1), and the camera's clearance sphere of
// radius 0.5 (query 0) when asked. The buffer is marked busy while written.
void Post(VX::Scene::SceneQueryBuffer& buffer, uint32_t owner, bool sight, const KoMathVPU::Vector4& start,
          const KoMathVPU::Vector4& end, const KoMathVPU::Vector4& eye, bool clearance);
// The flag of the first answer of the owner's queries that spoils the shot, 0 when none does: a
// sight hit (not a pass-through surface) more than 1 before the end and facing the segment, the
// ground probe on a surface flagged 0x10, or (when asked) an overlap of the clearance sphere.
uint64_t FirstSpoiler(const VX::Scene::SceneOutput& output, uint32_t owner, const KoMathVPU::Vector4& start,
                      const KoMathVPU::Vector4& end, bool clearance);
} // namespace ShotQueries
