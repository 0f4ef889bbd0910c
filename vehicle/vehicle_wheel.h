#pragma once
// One of a vehicle's four wheels (0 and 1 front, 2 and 3 rear): its ground contact, the solver
// values the per-wheel update copies in, and the skid state and effect levels that the wheel
// effects and the road sounds read. The wheel refers to its bodies, shape and tyre; it owns none.
#include "physics/wheel_contact.h"

#include <cstdint>

class PhysicsObject;
class RigidBody;
struct PhysicsShape;
class SuspensionDefinition;
class TyreModel;

struct VehicleWheel : WheelContact
{
    static constexpr float kMetresPerSecondToMph = 2.2369363f;
    static constexpr float kMphToMetresPerSecond = 0.44704f;
    static constexpr float kLevelFloor = 0.1f;
    // Bit 1 of a contact's surface word: the wheel stands on special ground.
    static constexpr uint32_t kSpecialGroundBit = 1u << 1;

    enum : uint32_t
    {
        kSkidNone = 0,
        kSkidSliding = 1,
        kSkidGrip = 2,
        kSkidHeld = 3,
        kSkidBump = 4,
    };

    void Reset();
    // As Reset, but the display frame and the effect levels stay.
    void Clear();
    bool Setup(RigidBody* chassisBody, RigidBody* wheelBody, const PhysicsShape* wheelShape,
               const SuspensionDefinition* suspensionDefinition, TyreModel* tyreModel,
               const uint32_t* emitter);
    // touching only counts on ground that faces up (normal y above 0.5).
    void SetContact(uint8_t isTouching, const KoMathVPU::Vector4& point, const KoMathVPU::Vector4& position,
                    const KoMathVPU::Vector4& normal, uint32_t surfaceWord);
    // Keeps contactSurface.
    void SetContact(uint8_t isTouching, const KoMathVPU::Vector4& point, const KoMathVPU::Vector4& position,
                    const KoMathVPU::Vector4& normal);

    // Effect values, then one step of the skid state. Does nothing on a wheel not set up.
    void EvaluateTyreContact(float dt, const KoMathVPU::Vector4& brake, const KoMathVPU::Vector4& turnVector,
                             const KoMathVPU::Vector4& driftValue, bool holdFlag, bool driftFlag,
                             bool forceSkid, uint32_t wheelIndex);
    void GetSkidAudioValue(KoMathVPU::Vector4* out) const;
    void GetSkidRenderValues(float* level, KoMathVPU::Vector4* grip) const;

    KoMathVPU::Vector4 frame[4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                                   {0.0f, 1.0f, 0.0f, 0.0f},
                                   {0.0f, 0.0f, 1.0f, 0.0f},
                                   {0.0f, 0.0f, 0.0f, 1.0f}};
    KoMathVPU::Vector4 contactPoint{};
    KoMathVPU::Vector4 restPosition{};
    KoMathVPU::Vector4 geometry{};     // x visual pose value; y, z, w the solver's g1, g2 (slip m/s), g3
    KoMathVPU::Vector4 slipState{};    // x solver value; z contact value c; w load
    KoMathVPU::Vector4 skidState{};    // z grip
    KoMathVPU::Vector4 tyreState{};    // x loadFraction, y effect3, z turnValue
    KoMathVPU::Vector4 effectLevels{}; // x effect1, y effect2, z contactLevel, w smokeLevel
    KoMathVPU::Vector4 driveReaction{};
    const uint32_t* emitterRecord = nullptr;
    uint32_t contactState = kSkidNone;
    const SuspensionDefinition* suspension = nullptr;
    TyreModel* tyre = nullptr;
    RigidBody* chassis = nullptr;
    RigidBody* body = nullptr;
    const PhysicsShape* shape = nullptr;
    uint8_t solverFlag = 0;
    uint8_t inContact = 0;
    uint8_t smokeEnabled = 0;
    uint8_t probeFlag = 0;

private:
    void ClearCommon();
    // |g2| over the tyre's speed scale in m/s, clamped to [0, 1].
    float SlipSpeedRatio() const;
};

// The plane of a vehicle's four wheels against its chassis: the plane's axes, the chassis
// position, and in tilt lanes x and y the plane's tilts about the chassis' two horizontal axes.
struct WheelAttitude
{
    KoMathVPU::Vector4 rows[3]{};
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 tilt{};
};

// Motion and shape values of a wheel read through its body and shape; all four lanes.
namespace Vehicle
{
// From the vehicle's world matrix and the positions of its four wheel bodies.
void UpdateWheelAttitude(WheelAttitude& attitude, const KoMathVPU::Matrix44& world,
                         const VehicleWheel* wheels);

KoMathVPU::Vector4 GetLinearVelocity(const VehicleWheel& wheel);
// The body the vehicle is simulated by now (its main body); null when it has none.
RigidBody* GetActiveBody(const PhysicsObject& vehicle);
// The active body's linear velocity, or zero while that body is hidden (held still) or absent.
void GetLinearVelocity(const PhysicsObject& vehicle, KoMathVPU::Vector4& out);
KoMathVPU::Vector4 GetAngularSpeedAboutRightAxis(const VehicleWheel& wheel);
KoMathVPU::Vector4 GetBodyPosition(const VehicleWheel& wheel);
KoMathVPU::Matrix44 GetTransform(const VehicleWheel& wheel);
KoMathVPU::Vector4 GetRestPosition(const VehicleWheel& wheel);
KoMathVPU::Vector4 GetShapeRadius(const VehicleWheel& wheel);
KoMathVPU::Vector4 GetShapeLength(const VehicleWheel& wheel);
KoMathVPU::Vector4 GetInverseInertiaX(const VehicleWheel& wheel);
KoMathVPU::Vector4 GetInertiaX(const VehicleWheel& wheel);
// Through the body's speed limit.
void SetBodyLinearVelocity(VehicleWheel& wheel, const KoMathVPU::Vector4& v);
// Torque (first lane) about the wheel body's axle, then the body's accumulators over dt.
void ApplyAxleTorque(VehicleWheel& wheel, const KoMathVPU::Vector4& torque, const KoMathVPU::Vector4& dt);
} // namespace Vehicle
