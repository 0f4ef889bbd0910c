/*
 * Packs a car's chassis and wheel state into plain records for the solve and turns the tyre result
 * back into wheel outputs. SnapshotBody feeds WheelJointRecord::Set, and ApplySetup then joins
 * that record with the chassis drive record. The joint record is copied, but the output is kept by
 * address, so it must stay in place while the setup is in use. TakeTyreContact fills such an
 * output from a tyre contact record.
 */
#include "vehicle/wheel_solver_records.h"

#include "physics/rigid_body.h"
#include "physics/tyre_records.h"

void ChassisDriveRecord::Set(const RigidBody& chassis, float attributeA, float attributeB, float scaledA,
                             float scaledB, float factor, uint8_t siren, uint8_t touching, uint8_t drift,
                             uint8_t handbrakeTurn, uint8_t wreckRoll)
{
    chassisMass = chassis.force.w;
    attributes[0] = attributeA;
    attributes[1] = attributeB;
    scaledAttributes[0] = scaledA;
    scaledAttributes[1] = scaledB;
    driveFactor = factor;
    hasSiren = siren;
    anyWheelTouching = touching;
    drifting = drift;
    handbrakeTurnEngaged = handbrakeTurn;
    wreckRollActive = wreckRoll;
}

// Copies by value, so later movement of the body does not change the snapshot.
WheelBodySnapshot SnapshotBody(const RigidBody& body)
{
    WheelBodySnapshot s;
    s.rows[0] = body.axisX;
    s.rows[1] = body.axisY;
    s.rows[2] = body.axisZ;
    s.rows[3] = body.position;
    s.linearVelocity = body.linearVelocity;
    s.angularVelocity = body.angularVelocity;
    return s;
}

// Writes every field but atRest, so a reused record keeps its old atRest unless Reset runs first.
// The body is held by pointer and must outlive the record.
void WheelJointRecord::Set(const WheelBodySnapshot& state, const KoMathVPU::Vector4& position,
                           const KoMathVPU::Vector4& normal, uint8_t touching, const RigidBody* wheelBody,
                           const KoMathVPU::Vector4& radius, float probeValue, float load, float driveInput,
                           const KoMathVPU::Vector4& burst, float surfaceGrip,
                           const KoMathVPU::Vector4& restPosition, const KoMathVPU::Vector4& corner,
                           uint8_t solverFlag, float scaleA, float scaleB, uint8_t part)
{
    snapshot = state;
    contactPosition = position;
    contactNormal = normal;
    contactWord = 0;
    contactTouching = touching;
    body = wheelBody;
    inputs.radius = radius.x;
    inputs.probeValue = probeValue;
    inputs.load = load;
    inputs.driveInput = driveInput;
    inputs.burst = burst.x;
    inputs.surfaceGrip = surfaceGrip;
    inputs.restPosition[0] = restPosition.x;
    inputs.restPosition[1] = restPosition.y;
    inputs.restPosition[2] = restPosition.z;
    inputs.corner = corner.x;
    inputs.scaleA = scaleA;
    inputs.scaleB = scaleB;
    // Any nonzero byte becomes one clean bit: touching alone gives 2, both give 3.
    flagBits = uint8_t((solverFlag != 0 ? kSolverFlagBit : 0) | (touching != 0 ? kGroundContactBit : 0));
    partId = part;
}

// Slip, load, speeds and drive values survive this clear, so after it they still describe the
// previous result.
void WheelSolverOutput::ClearPartly()
{
    contactPoint = KoMathVPU::Vector4{};
    contactNormal = KoMathVPU::Vector4{};
    touching = 0;
    solverFlag = 0;
    for (uint8_t& b : spare)
        b = 0;
}

void WheelSolverOutput::TakeTyreContact(const TyreContactRecord& record)
{
    // The record's w carries the load, so the point gets its own w of 1 and the load is read
    // separately below.
    contactPoint =
        KoMathVPU::Vector4{record.contactPoint.x, record.contactPoint.y, record.contactPoint.z, 1.0f};
    contactNormal = record.contactNormal;
    load = record.contactPoint.w;
    // Touching is derived from the load: 3000 gives 1, while zero or a negative load gives 0.
    touching = load > 0.0f ? 1 : 0;
    solverFlag = record.sliding;
    slip = record.slipRatio.x;
    contactValue = record.slipAngle.x;
    rollingSpeed = record.rollingSpeed.x;
    forwardSpeed = record.forwardSpeed.x;
    lateralSpeed = record.lateralSpeed.x;
    // The tyre's push along the ground against none: the reaction on the wheel is force x radius.
    driveValues[0] = record.longitudinalForce.x;
    // With zero here the difference is the whole force: 900 at radius 0.3 makes a reaction of 270.
    driveValues[1] = 0.0f;
}

// The joint record is copied at this moment, so anything written to it after the fill, such as
// atRest, must be in place before this call.
void WheelJointSetup::ApplySetup(const ChassisDriveRecord& setup, const WheelJointRecord& first,
                                 WheelSolverOutput& second)
{
    driveValues = KoMathVPU::Vector4{setup.chassisMass, setup.attributes[0], setup.attributes[1], setup.driveFactor};
    scaledValues = KoMathVPU::Vector4{setup.scaledAttributes[0], setup.scaledAttributes[1], 0.0f, 0.0f};
    flags[0] = setup.hasSiren;
    flags[1] = setup.anyWheelTouching;
    flags[2] = setup.drifting;
    flags[3] = setup.handbrakeTurnEngaged;
    wreckRollActive = setup.wreckRollActive;
    isSetUp = 1;
    joint = first;
    output = &second;
}
