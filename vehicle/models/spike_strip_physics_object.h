#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/effect_emitter_table.h"
#include "physics/physics_object.h"
#include "resource/loader/resource_handle.h"

struct VehiclePoolHandle;

// A deployable spike strip: one body and one box volume that grows while the strip deploys and
// shrinks while it retracts, with a sliding effect (sparks, dust) kept on it while it slides
// along the ground.
class SpikeStripPhysicsObject : public PhysicsObject
{
public:
    static PhysicsTypeToken kTypeToken;
    static constexpr uint32_t kNominalBytes = 720;
    // 120 mph: a strip thrown from a car never starts faster.
    static constexpr float kMaxSpeed = 53.6448f;
    static constexpr KoMathVPU::Vector4 kCollapsedExtents = {0.05f, 0.4f, 0.1f, 0.05f};
    // Per body axis, per 1/60 s.
    static constexpr KoMathVPU::Vector4 kAngularDamping = {0.1f, 0.1f, 0.02f, 0.0f};
    static constexpr float kRestLinearLimit = 0.1f;
    static constexpr float kRestAngularLimit = 0.2f;
    // The sliding test weighs the horizontal velocity by a quarter.
    static constexpr KoMathVPU::Vector4 kSlideWeights = {0.25f, 1.0f, 0.25f, 0.0f};

    SpikeStripPhysicsObject() = default;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }

    // A block of the spike-strip pool, constructed and initialised; null when the pool is full.
    static SpikeStripPhysicsObject* Create(const VehiclePoolHandle& pool);
    // The empty body set, collapsed extents, no effect.
    void Init();
    // Placed and woken with the velocity cut to kMaxSpeed and no spin; the volume's dimensions
    // as they stand become the extent scale, and the volume takes the collapsed extents.
    void SetUp(const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& velocity);

    void Deploy(float duration, const KoMathVPU::Vector4& full);
    // From the time reached when still deploying, so it collapses along the same path.
    void Retract(float duration);

    // 2: damping, the volume's dimensions and the deployment timer.
    void Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world) override;
    // 4: the extents follow the deployment, then the sliding effect.
    void EndStep(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world) override;

    // Sliding along the ground: more horizontal than vertical motion and not at rest.
    bool IsSliding() const;

    KoMathVPU::Matrix44 stripTransform = {};
    KoMathVPU::Vector4 currentExtents = kCollapsedExtents;
    KoMathVPU::Vector4 extentScale = {};
    KoMathVPU::Vector4 fullExtents = {};
    KoMathVPU::Vector4 deployDuration = {};
    KoMathVPU::Vector4 deployTime = {};
    uint8_t deploying = 0;
    uint8_t retracting = 0;
    EffectEmitterHandle effectHandle = kEffectHandleNone;
    // The render side's emitters and the strip's effect from the render bindings; without a
    // table the strip makes no effect.
    EffectEmitterTable* effects = nullptr;
    DovResource::THandle slidingEffect;

private:
    void UpdateSlidingEffect();
};
