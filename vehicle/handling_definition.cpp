/*
 * Turns a vehicle's attribute records into the values its sub-models use while driving. Building
 * binds each block to its record, switches the blocks on and then refreshes them; a later refresh
 * recomputes from the same records without binding again. Because the blocks keep pointers, the
 * records must outlive the definition for as long as it is refreshed. A block whose record is null
 * is skipped on refresh and keeps the values it had, which is why a reset comes before the first
 * build.
 */
#include "vehicle/handling_definition.h"

#include <algorithm>
#include <cstring>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
// The reciprocal the per-step code multiplies by, from the estimate refined twice.
float HandlingReciprocal(float v)
{
    // The value fills all four lanes and one lane is read back. v must not be zero; the callers
    // pass the engine inertia and the steering times straight from their records.
    Vector4 out;
    KoMathVPU::Store(out, KoMathVPU::ReciprocalRefined(_mm_set1_ps(v)));
    return out.x;
}

// Spreads each gear value over all four lanes. The shift-down speed comes in separately because
// reverse and first gear use one derived from idle, so g.shiftDownRpm is not read here.
GearRecord MakeGearRecord(const GearAttributes& g, float shiftDownRpm)
{
    GearRecord r;
    r.speedThreshold = Vector4Splat<float>(g.speedThreshold);
    r.shiftUpRpm = Vector4Splat<float>(g.shiftUpRpm);
    r.ratio = Vector4Splat<float>(g.ratio);
    r.shiftDownRpm = Vector4Splat<float>(shiftDownRpm);
    return r;
}
} // namespace

void HandlingTopBlock::Refresh()
{
    if (record == nullptr)
        return;
    brakeTuning =
        Vector4{record->frontBrakeTorque, record->rearBrakeTorque, record->slipstreamDragFactor, 0.0f};
}

void ResponseDefinition::Refresh()
{
    // The two records are independent: either may be missing, and the other is still taken. The
    // last vector needs no record and is set in both cases.
    if (responseRecord != nullptr)
        shape = Vector4Splat<float>(responseRecord->curveShape);
    if (sensitivityRecord != nullptr)
        sensitivity = Vector4{sensitivityRecord->a, sensitivityRecord->b, 0.0f, 0.0f};
    last = Vector4Splat<float>(kLastValue);
}

void DrivetrainDefinition::Refresh()
{
    if (engineRecord == nullptr)
        return;
    const EngineAttributes& e = *engineRecord;
    maxRpm = e.maxRpm;
    idleRpm = e.idleRpm;
    // An inertia of 0.25 gives 4. holdTorque further down divides by this value, so it has to be
    // set first: 30 / 4 = 7.5.
    inverseEngineInertia = HandlingReciprocal(e.inertia);
    idleHold = e.idleHold;
    peakTorqueRpm = e.peakTorqueRpm;
    torqueValues[0] = e.torqueAtIdle;
    torqueValues[1] = e.torqueAtPeak;
    torqueValues[2] = e.torqueAtMax;
    brakingValues[0] = e.brakingAtIdle;
    brakingValues[1] = e.brakingAtPeak;
    brakingValues[2] = e.brakingAtMax;
    peakTorque = e.peakTorque;
    finalDrive = e.finalDrive;
    frontDriveShare = e.frontDriveShare;
    shiftTime = e.shiftTime;
    crankDuration = e.crankDuration;
    limiterCutTime = e.limiterCutTime;
    boost = Vector4{e.boostMultiplier, 0.0f, e.alternativeBoostMultiplier, 0.0f};
    // This points into the engine record instead of copying it, so the flag follows the record
    // without a refresh and the record must stay alive.
    topGearNeedsInput = &e.topGearNeedsInput;

    // Gear data past the eight records a definition holds is not read.
    const float firstShiftDown = 1.1f * idleRpm;
    gearCount = 0;
    if (gearboxRecord != nullptr)
    {
        const GearboxAttributes& g = *gearboxRecord;
        // A count of 9 becomes 8 and -3 becomes 0. With no gear list only reverse can be filled,
        // as it is stored outside the list.
        gearCount = std::clamp(g.gearCount, 0, kMaxGears);
        if (g.gears == nullptr)
            gearCount = std::min(gearCount, 1);
        if (gearCount > 0)
            gears[0] = MakeGearRecord(g.reverse, firstShiftDown);
        // Entry 0 of the list is never read, since slot 0 holds reverse. Slots from gearCount on
        // are not written, so readers must go by the count.
        for (int32_t i = 1; i < gearCount; ++i)
            gears[i] = MakeGearRecord(g.gears[i], i == 1 ? firstShiftDown : g.gears[i].shiftDownRpm);
    }
    holdTorque = idleHold / inverseEngineInertia;
    range = Vector4{0.0f, maxRpm, 0.0f, 0.0f};
}

void SteeringDefinition::Reset()
{
    enabled = 0;
    speedToLock.SetDefaults();
    response.SetDefaults();
    // Refresh does not write this one, so the default set here stays until something else changes
    // it.
    shapeParameter = kDefaultShape;
    counterSteerAssist = 0;
    maxLockDegrees = rateScale = counterSteerGain = crossingRate = returningRate = 0.0f;
}

void SteeringDefinition::Refresh()
{
    if (record == nullptr)
        return;
    const SteeringAttributes& s = *record;
    maxLockDegrees = s.maxLockDegrees;
    // Times become rates: a steering time of 0.5 s gives 2 per second. The record must therefore
    // hold non-zero times.
    rateScale = HandlingReciprocal(s.steeringTime);
    counterSteerGain = s.counterSteerGain;
    crossingRate = HandlingReciprocal(s.crossOverTime);
    returningRate = HandlingReciprocal(s.returnTime);
    SampledBezierCurve::Build(speedToLock, s.speedEnd, s.speeds[0], s.speeds[1], s.speeds[2], s.lockEnd,
                              s.locks[0], s.locks[1], s.locks[2]);
    counterSteerAssist = s.counterSteerAssist;
}

void SuspensionDefinition::SetUpFirstCurves()
{
    if (record == nullptr)
        return;
    // A missing block leaves its row as it was. The size comes from the destination row, so each
    // source block must hold at least that many floats.
    for (int i = 0; i < kCurveBlocks; ++i)
        if (record->curveBlocks[i] != nullptr)
            std::memcpy(firstCurves[i], record->curveBlocks[i], sizeof(firstCurves[i]));
}

void SuspensionDefinition::SetUpSecondCurves()
{
    if (record == nullptr)
        return;
    std::memcpy(secondCurves, record->secondCurve, sizeof(secondCurves));
}

void SuspensionDefinition::SetUp()
{
    // Off while the curves are copied and on again at the end, with or without a record.
    enabled = 0;
    SetUpFirstCurves();
    SetUpSecondCurves();
    if (record != nullptr)
        keptValue = record->keptValue;
    enabled = 1;
}

void AeroDefinition::Reset()
{
    enabled = 0;
    dragCoefficients = angularDragCoefficients = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    dragRampStartSpeed = downforceCoefficient = airborneLiftCoefficient = pressureCentreOffset = 0.0f;
    topSpeed = topSpeedDrag = boostTargetSpeed = 0.0f;
}

void AeroDefinition::Refresh()
{
    if (record == nullptr)
        return;
    const AeroAttributes& a = *record;
    dragCoefficients = Vector4{a.dragCoefficients[0], a.dragCoefficients[1], a.dragCoefficients[2], 0.0f};
    angularDragCoefficients = Vector4{a.angularDragCoefficients[0], a.angularDragCoefficients[1],
                                      a.angularDragCoefficients[2], 0.0f};
    dragRampStartSpeed = a.dragRampStartSpeed;
    downforceCoefficient = a.downforceCoefficient;
    airborneLiftCoefficient = a.airborneLiftCoefficient;
    pressureCentreOffset = a.pressureCentreOffset;
    topSpeed = a.topSpeed;
    topSpeedDrag = a.topSpeedDrag;
    boostTargetSpeed = a.boostTargetSpeed;
}

void WheelspinDefinition::Refresh()
{
    if (record != nullptr)
        values =
            Vector4{record->speedFree, record->counterSteerGain, record->throttleGain, record->speedPenalty};
}

void ThrottleResponseDefinition::Refresh()
{
    if (record == nullptr)
        return;
    params = Vector4{record->threshold, record->gain, record->decay, record->blend};
    speedWindow = Vector4{record->speedWindow[0], record->speedWindow[1], record->speedWindow[2],
                          record->speedWindow[3]};
}

void HandlingDefinition::Reset()
{
    enabled = 0;
    top.Reset();
    response.Reset();
    drivetrain.Reset();
    steering.Reset();
    rearSuspension.Reset();
    frontSuspension.Reset();
    tyre.Reset();
    aero.Reset();
    wheelspin.Reset();
    handbrake.Reset();
    throttleResponse.Reset();
}

bool HandlingDefinition::Build(const VehicleAttributes* attributes, const void* base)
{
    top.resource = base;
    top.record = attributes;
    top.enabled = 1;
    // Stands in for a missing top record, so every pointer below reads as null. Only pointer
    // values are taken from it and none to the object itself, so it may die with this call.
    const VehicleAttributes empty{};
    const VehicleAttributes& a = attributes != nullptr ? *attributes : empty;

    response.Bind(a.steeringResponse, a.sensitivity, a.responseExtra);
    response.enabled = 1;
    drivetrain.Bind(a.engine, a.gearbox);
    drivetrain.enabled = 1;
    steering.record = a.steering;
    steering.enabled = 1;
    rearSuspension.record = a.rearSuspension;
    rearSuspension.SetUp();
    frontSuspension.record = a.frontSuspension;
    frontSuspension.SetUp();

    tyre.attributes = a.tyre;
    tyre.enabled = 1;
    aero.record = a.aero;
    aero.enabled = 1;
    // Unlike the other blocks, this one stays off without its record; the handbrake is switched on
    // regardless and reports a missing record through its present flag.
    if (a.wheelspin != nullptr)
    {
        wheelspin.record = a.wheelspin;
        wheelspin.enabled = 1;
    }
    handbrake.record = a.handbrake;
    handbrake.present = a.handbrake != nullptr ? 1 : 0;
    handbrake.enabled = 1;
    optional.record = a.optional;
    optional.enabled = 1;
    throttleResponse.record = a.throttleResponse;
    throttleResponse.enabled = 1;

    enabled = 1;
    // Comes last because it reads the records bound above.
    Refresh();
    return true;
}

void HandlingDefinition::Refresh()
{
    // The tyre model reads its record at every use and has nothing to refresh.
    top.Refresh();
    response.Refresh();
    drivetrain.Refresh();
    steering.Refresh();
    // Calls the copying parts directly instead of SetUp, so a refresh does not touch the enabled
    // flag.
    rearSuspension.SetUpFirstCurves();
    rearSuspension.SetUpSecondCurves();
    if (rearSuspension.record != nullptr)
        rearSuspension.keptValue = rearSuspension.record->keptValue;
    frontSuspension.SetUpFirstCurves();
    frontSuspension.SetUpSecondCurves();
    if (frontSuspension.record != nullptr)
        frontSuspension.keptValue = frontSuspension.record->keptValue;
    aero.Refresh();
    wheelspin.Refresh();
    throttleResponse.Refresh();
}
