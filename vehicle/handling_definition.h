#pragma once
// A vehicle's handling definition: built from its attribute records when the vehicle is created
// and kept in the vehicle, which binds each sub-model to its block. It turns designer values into
// what the per-step code uses (reciprocals of times, curve points, per-gear records), so the step
// code never reads the attribute records itself. The vehicle world's set-up copies a built
// definition into the vehicle with the ordinary copy, which leaves every interface alone.
#include "vehicle/aero_model.h"
#include "vehicle/handbrake_turn.h"
#include "vehicle/powertrain.h"
#include "vehicle/response_curves.h"
#include "vehicle/steering.h"
#include "vehicle/suspension_definition.h"
#include "vehicle/throttle_response.h"
#include "vehicle/tyre_model.h"
#include "vehicle/vehicle_attributes.h"

// The top attribute record and the brake tuning the vehicle takes from it.
class HandlingTopBlock final : public DrivingModelComponent
{
public:
    void Reset() override
    {
        enabled = 0;
        brakeTuning = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    void Refresh();

    const void* resource = nullptr;
    const VehicleAttributes* record = nullptr;
    // x front and y rear largest brake torque, z the slipstream drag factor.
    KoMathVPU::Vector4 brakeTuning{};
};

// The steering response values: the curve shape, the sensitivity values a and b, and a fixed
// 10 in the last vector.
class ResponseDefinition final : public DrivingModelComponent
{
public:
    static constexpr float kLastValue = 10.0f;

    void Reset() override
    {
        enabled = 0;
        shape = sensitivity = last = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    void Bind(const SteeringResponseAttributes* response,
              const SteeringSensitivityAttributes* sensitivityRecord, const void* extra)
    {
        responseRecord = response;
        this->sensitivityRecord = sensitivityRecord;
        extraRecord = extra;
    }
    void Refresh();
    float SensitivityA() const { return sensitivity.x; }
    float SensitivityB() const { return sensitivity.y; }

    const SteeringResponseAttributes* responseRecord = nullptr;
    const SteeringSensitivityAttributes* sensitivityRecord = nullptr;
    const void* extraRecord = nullptr;
    KoMathVPU::Vector4 shape{};
    KoMathVPU::Vector4 sensitivity{};
    KoMathVPU::Vector4 last{};
};

// A block that keeps only the reference of its record.
class HandlingReferenceBlock final : public DrivingModelComponent
{
public:
    const void* record = nullptr;
};

class HandlingDefinition : public DrivingModelComponent
{
public:
    // The first operation: enabled (the built flag) clear, then every block reset in order; the
    // optional block is left alone.
    void Reset() override;
    // From the vehicle's top attribute record (null builds an empty definition); always true.
    bool Build(const VehicleAttributes* attributes, const void* base);
    void Refresh();
    // Set once the definition is complete; the component reset acts only then.
    bool IsBuilt() const { return enabled != 0; }

    HandlingTopBlock top;
    ResponseDefinition response;
    DrivetrainDefinition drivetrain;
    SteeringDefinition steering;
    SuspensionDefinition frontSuspension;
    SuspensionDefinition rearSuspension;
    TyreModel tyre;
    AeroDefinition aero;
    WheelspinDefinition wheelspin;
    HandbrakeDefinition handbrake;
    HandlingReferenceBlock optional;
    ThrottleResponseDefinition throttleResponse;
};

// The vehicle world names the same block its handling record.
using HandlingRecord = HandlingDefinition;
