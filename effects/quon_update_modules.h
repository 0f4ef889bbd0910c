#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/quon_images.h"

class LinearArena;
struct QuonModuleContext;
struct TriCache;

// The particle modules that move, age, colour and light particles over their stretches, the
// parametric modules and volume emitters of the one-run particles, and the binding generators.
// Each pair is the create and execute of one entry of the module table; a create returns null
// when its parameter block is short or malformed or the effect's arena is full.
#define QUON_MODULE(Name)                                                                                    \
    uint8_t* Create##Name(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,                     \
                          const QuonCreationContext& context);                                               \
    bool Execute##Name(uint8_t* instance, QuonModuleContext* context);

namespace QuonUpdateModules
{
QUON_MODULE(ParametricEmitterVolume)
QUON_MODULE(ParametricEmitterVolumeSubUV)
QUON_MODULE(ParametricPosVelToWorldSpace)
QUON_MODULE(ParametricPosVelToWorldSpaceWithLocalTransform)
QUON_MODULE(ParametricSetColour)
QUON_MODULE(ParametricSetColourGradient)
QUON_MODULE(ParametricSetSubUV)
QUON_MODULE(Update3dRotation)
QUON_MODULE(UpdateAge)
QUON_MODULE(UpdateAndSubmitLight)
QUON_MODULE(UpdateBindings)
QUON_MODULE(UpdateParametric2dRotation)
QUON_MODULE(UpdateParametric2dRotationAlignToVelocity)
QUON_MODULE(UpdateParametricColour)
QUON_MODULE(UpdateParametricFadeOverDistance)
QUON_MODULE(UpdateParametricLighting)
QUON_MODULE(UpdateParametricLightingWithTunnels)
QUON_MODULE(UpdateParametricRadius)
QUON_MODULE(UpdatePosVel)
QUON_MODULE(UpdatePosVelWithBouncePlane)
QUON_MODULE(UpdatePosVelWithWorldCollision)
QUON_MODULE(UpdateWheelBindings)
} // namespace QuonUpdateModules

#undef QUON_MODULE

// A segment of the collision module's batch: start, end, and the result {unit normal of the hit
// triangle, hit fraction along the segment}, (0, 0, 0, 1) when nothing was hit.
struct QuonCollisionSegment
{
    KoMathVPU::Vector4 start;
    KoMathVPU::Vector4 end;
    KoMathVPU::Vector4 result;
};

// Tests every segment against the cache's triangles four at a time; a batch with a hit
// overwrites what an earlier batch found, the nearest hit within a batch winning.
void QuonTriCacheQuerySegments(const TriCache& cache, QuonCollisionSegment* segments, uint32_t count);
