#pragma once
// What a race car hands the next solve for its chassis and each wheel, and what the solve leaves
// for each wheel: the chassis drive record, the wheel joint records and the wheel solver outputs.
#include <cstdint>

#include "core/math/vector.h"

class RigidBody;
struct TyreContactRecord;

// The chassis' drive parameters for the next solve; cleared before each fill.
struct ChassisDriveRecord
{
    float chassisMass = 0.0f;
    // Two attribute values as they are, then two already scaled by the caller.
    float attributes[2] = {};
    float scaledAttributes[2] = {};
    float driveFactor = 0.0f;
    uint8_t hasSiren = 0;
    uint8_t anyWheelTouching = 0;
    uint8_t drifting = 0;
    uint8_t handbrakeTurnEngaged = 0;
    uint8_t wreckRollActive = 0;

    void Clear() { *this = ChassisDriveRecord{}; }
    // The mass is lane 3 of the chassis body's first vector.
    void Set(const RigidBody& chassis, float attributeA, float attributeB, float scaledA, float scaledB,
             float factor, uint8_t siren, uint8_t touching, uint8_t drift, uint8_t handbrakeTurn,
             uint8_t wreckRoll);
};

// The wheel body's state as the joint record keeps it.
struct WheelBodySnapshot
{
    KoMathVPU::Vector4 rows[4] = {}; // right, up, forward, position
    KoMathVPU::Vector4 linearVelocity{};
    KoMathVPU::Vector4 angularVelocity{};
};
WheelBodySnapshot SnapshotBody(const RigidBody& body);

// The twelve scalar inputs of a wheel joint, in the order they are packed.
struct WheelJointInputs
{
    float radius = 0.0f;
    float probeValue = 0.0f;
    float load = 0.0f; // W
    float driveInput = 0.0f;
    float burst = 0.0f;
    float surfaceGrip = 0.0f;
    float restPosition[3] = {};
    float corner = 0.0f;
    float scaleA = 0.0f;
    float scaleB = 0.0f;
};

struct WheelJointRecord
{
    static constexpr uint8_t kSolverFlagBit = 1u << 0;
    static constexpr uint8_t kGroundContactBit = 1u << 1;

    WheelBodySnapshot snapshot;
    // The contact block: position and normal rows, a zero word and the ground-contact byte.
    KoMathVPU::Vector4 contactPosition{};
    KoMathVPU::Vector4 contactNormal{};
    uint32_t contactWord = 0;
    uint8_t contactTouching = 0;
    const RigidBody* body = nullptr;
    WheelJointInputs inputs;
    uint8_t flagBits = 0;
    uint8_t partId = 0;
    // Both wheels of the axle are at rest; written after the fill.
    uint8_t atRest = 0;

    void Reset() { *this = WheelJointRecord{}; }
    // Lane x of each vector handed in; restPosition its xyz.
    void Set(const WheelBodySnapshot& state, const KoMathVPU::Vector4& position,
             const KoMathVPU::Vector4& normal, uint8_t touching, const RigidBody* wheelBody,
             const KoMathVPU::Vector4& radius, float probeValue, float load, float driveInput,
             const KoMathVPU::Vector4& burst, float surfaceGrip, const KoMathVPU::Vector4& restPosition,
             const KoMathVPU::Vector4& corner, uint8_t solverFlag, float scaleA, float scaleB, uint8_t part);
};

// What the solve left for a wheel, copied into the wheel after the step.
struct WheelSolverOutput
{
    // The two vectors and the five bytes the partial clear zeroes.
    KoMathVPU::Vector4 contactPoint{};
    KoMathVPU::Vector4 contactNormal{};
    uint8_t touching = 0;
    uint8_t solverFlag = 0;
    uint8_t spare[3] = {};
    // Slip ratio, slip angle and load; rolling, forward and lateral speeds; the two values whose
    // difference times the wheel radius is the wheel's drive reaction.
    float slip = 0.0f;
    float contactValue = 0.0f;
    float load = 0.0f;
    float rollingSpeed = 0.0f;
    float forwardSpeed = 0.0f;
    float lateralSpeed = 0.0f;
    float driveValues[2] = {};

    void ClearPartly();
    // From the tyre contact the wheel's chassis set left: touching while it carries a load.
    void TakeTyreContact(const TyreContactRecord& record);
};

// The solver-side wheel joint's set-up, taken from the chassis drive record and one wheel's
// records: the drive record's values, its five flags, a copy of the joint record and the output
// record the solve writes back into.
struct WheelJointSetup
{
    // x the chassis mass, y and z the attributes as they are, w the drive factor; x and y of the
    // second the scaled attributes.
    KoMathVPU::Vector4 driveValues{};
    KoMathVPU::Vector4 scaledValues{};
    uint8_t flags[4] = {};
    uint8_t wreckRollActive = 0;
    uint8_t isSetUp = 0;
    WheelJointRecord joint;
    WheelSolverOutput* output = nullptr;

    void ApplySetup(const ChassisDriveRecord& setup, const WheelJointRecord& first, WheelSolverOutput& second);
};
