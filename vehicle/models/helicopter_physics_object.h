#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/effect_emitter_table.h"
#include "physics/physics_object.h"

struct AIData;
struct VehiclePoolHandle;
struct WeaponData;
class WeaponDataTable;

// The pursuit helicopter: one body flown by forces. Game logic commands it through the weapon
// record of its id, looked up every update: three flight-control targets, and a pose to jump to.
// It hovers against gravity, rights itself like a pendulum and tilts towards the commanded
// attitude.
class HelicopterPhysicsObject : public PhysicsObject
{
public:
    static PhysicsTypeToken kTypeToken;
    static constexpr uint32_t kNominalBytes = 704;
    static constexpr KoMathVPU::Vector4 kLocalInverseInertia = {1e-05f, 3e-05f, 0.00015f, 1e-05f};
    // Control changes per second: right, heading, axial.
    static constexpr float kRightRate = 2.0f;
    static constexpr float kHeadingRate = 3.0f;
    static constexpr float kAxialRate = 6.0f;
    static constexpr float kGravity = 9.81f;
    // The hover force acts this far above the centre, which rights the helicopter.
    static constexpr float kHoverHeight = 3.0f;
    static constexpr float kDamping = 0.04f;
    static constexpr float kMaxTiltChange = 0.2617994f; // 15 degrees
    static constexpr float kHeadingTilt = 0.6108652f;   // 35 degrees
    static constexpr float kRightTilt = 0.4363323f;     // 25 degrees
    static constexpr float kTiltGain = 37.5f;
    static constexpr float kLevelGain = 20.0f;
    static constexpr float kRightForceBack = 60.0f;
    static constexpr float kRightForce = 340.0f;
    static constexpr float kHeadingForce = 80.0f;
    static constexpr float kAxialForce = 40.0f;
    static constexpr float kYawTorque = 30.0f;
    static constexpr float kYawRateLimit = 6.2831853f;
    // The rotor raises dust from a road node no further than this above or below the point it is
    // looked up for (m), under the helicopter and under where it will be this long on (s).
    static constexpr float kGroundReach = 50.0f;
    static constexpr float kGroundLookAhead = 1.0f;

    // The AI road graph the ground is looked up in; installed by the game, none in tests.
    using RoadGraphSource = const AIData* (*)();
    static RoadGraphSource roadGraph;
    // The dust effect a helicopter without one of its own raises; installed by the game (the
    // weapons' rotor dust), none in tests.
    using GroundEffectSource = DovResource::THandle (*)();
    static GroundEffectSource groundEffectSource;

    HelicopterPhysicsObject() = default;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }

    // A block of the helicopter pool, constructed and initialised; null when the pool is full.
    static HelicopterPhysicsObject* Create(const VehiclePoolHandle& pool);
    // The empty body set, identity orientation blocks, no effect.
    void Init();
    // Placed and woken with its velocity; its inertia is the helicopter's and it answers to the
    // weapon of that id.
    void SetUp(uint16_t weapon, const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& velocity);

    // 2: controls, hover, damping, attitude, thrust and yaw.
    void Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world) override;
    // 4: awake, a pending jump to the record's pose, then the ground effect placed under the
    // rotor or stopped.
    void EndStep(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world) override;

    // The ground effect switched off and forgotten; nothing without one.
    void StopEffect();
    bool IsEffectEmitting() const;

    // The ground point under the rotor (the helicopter's x and z at the road's height), found
    // under where it is or else under where it is heading; false with no road within reach.
    bool FindGround(KoMathVPU::Vector4& ground) const;

    // Signed tilts from level: nose down, right side down (radians).
    float GetForwardTilt() const;
    float GetRightTilt() const;

    KoMathVPU::Matrix44 orientationBlocks[2] = {};
    KoMathVPU::Matrix44 frame = {};
    float rightControl = 0.0f;
    float headingControl = 0.0f;
    float axialControl = 0.0f;
    float yawControl = 0.0f;
    uint16_t weaponId = 0;
    EffectEmitterHandle effectHandle = kEffectHandleNone;
    // Game logic's weapons (the module's when null) and the emitters (the render interface's
    // when null), the road graph (roadGraph's when null) and the dust effect the emitter plays
    // (groundEffectSource's when null).
    WeaponDataTable* weapons = nullptr;
    EffectEmitterTable* effects = nullptr;
    const AIData* roads = nullptr;
    DovResource::THandle groundEffect;

private:
    WeaponData* FindRecord() const;
    EffectEmitterTable* Emitters() const;
    void PlaceGroundEffect();
};
