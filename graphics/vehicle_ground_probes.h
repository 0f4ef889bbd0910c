#pragma once
#include <cstdint>

struct BlobShadowList;
struct CollationSubmitters;
struct FilteredEntityData;
namespace VX::Scene
{
class SceneQueryBuffer;
}

// What the main view's vehicles asked for this frame.
struct VehicleGroundProbeCounts
{
    uint32_t probes = 0;
    uint32_t blobs = 0;
};

// The main view's vehicle shadows: every visible race car whose entity has a model and is active
// posts a ground probe, whose hit the next frame's collation turns into its blob shadow; a
// visible traffic vehicle that rests (no physics slot, or a sleeping one) gets its blob at once
// from its own matrix, the others probe like the race cars. A probe's tag is the vehicle's
// entity id, which the hit carries back. Without the scene's query buffer nothing is probed.
VehicleGroundProbeCounts PostVehicleGroundProbes(const CollationSubmitters& submitters,
                                                 const FilteredEntityData& entities,
                                                 VX::Scene::SceneQueryBuffer* queries, BlobShadowList& blobs);
