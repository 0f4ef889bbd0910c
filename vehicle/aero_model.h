#pragma once
// Air on the car's main body each physics step: quadratic drag per body axis (less in a
// slipstream, more near the top speed so that drag caps it), angular drag, and downforce at the
// centre of pressure; with two small assists: a push while a wheel is off the ground and a short
// pitch kick when both front wheels leave it.
#include "vehicle/response_curves.h"

class RigidBody;
class VehiclePhysicsObject;
struct AeroAttributes;

class AeroDefinition final : public DrivingModelComponent
{
public:
    void Reset() override;
    void Refresh();

    const AeroAttributes* record = nullptr;
    KoMathVPU::Vector4 dragCoefficients{}; // per body axis: side, up, forward
    KoMathVPU::Vector4 angularDragCoefficients{};
    float dragRampStartSpeed = 0.0f;
    float downforceCoefficient = 0.0f;
    float airborneLiftCoefficient = 0.0f;
    float pressureCentreOffset = 0.0f; // along the body's forward axis
    float topSpeed = 0.0f;
    float topSpeedDrag = 0.0f;
    float boostTargetSpeed = 0.0f;
};

struct AeroModel
{
    static constexpr float kAirDensity = 1.2f;
    static constexpr float kOverrideDrag = 1.5f;
    static constexpr float kFrontKickTime = 0.2f;

    void Bind(const AeroDefinition* def);
    void Reset();
    // The vehicle gives the chassis body, its speed and its slipstream drag factor.
    void ApplyDrag(float dt, float invDt, float dragScale, float angularDragScale,
                   const VehiclePhysicsObject& vehicle);
    void ApplyDrag(float dt, float invDt, float dragScale, float angularDragScale, RigidBody& body,
                   float speed, float slipstreamDragFactor);
    void ApplyDownforce(float dt, float invDt, RigidBody& body, bool anyWheelAirborne);
    void FrontAirborneKick(float dt, float invDt, float frontAirTime, RigidBody& body);

    const AeroDefinition* definition = nullptr;
    KoMathVPU::Vector4 lastDragForce{};
    KoMathVPU::Vector4 downforce{}; // z the force along the body's up axis, w its magnitude
    float topSpeed = 0.0f;
    float topSpeedDrag = 0.0f;
    float slipstream = 0.0f;
    uint8_t dragOverride = 0;
};
