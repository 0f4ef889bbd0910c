/*
 * Runs the per-vehicle state of traffic: lamps and horn, the brake light counter, the body matrix
 * taken from two ground samples, and the setup of a new vehicle. SetIndicator, StartHorn and
 * StartSecondBlink arm flags and timers that UpdateLamps then advances by the frame time, with
 * StepHorn walking the horn pattern. Initialise places the front and rear samples, snaps them to
 * the road where it can and has BuildMatrixFromProbes derive the pose and velocity. Hazard,
 * boxed-in and indicator blinking share one timer, blinkTime.
 */
#include "traffic/traffic_vehicle.h"

#include <algorithm>
#include <cstring>

#include "core/memory/bit_set.h"
#include "traffic/traffic_driver.h"
#include "traffic/traffic_route_geometry.h"

using KoMathVPU::Vector4;

namespace
{
// Size of the jump in DebounceBrakeLights; the counter stays within -6..6 once it starts from 0.
constexpr int8_t kBrakeHeld = 6;
// The front sample starts this far behind the route position.
constexpr float kFrontSetBack = 3.0f;
// The normals of the two samples against this much of the up hint.
constexpr float kUpHintWeight = 20.0f;
constexpr uint8_t kLampFull = 255;
constexpr uint8_t kHornStepNone = 255;
constexpr uint8_t kHornPatternNone = TrafficVehicle::kNoHornPattern;
// Blink half-periods: the hazard and the boxed-in state 0.4 s, the indicator 0.3 s after a
// first 0.2 s.
constexpr float kHazardHalfPeriod = 0.4f;
constexpr float kIndicatorHalfPeriod = 0.3f;
constexpr float kFirstBlink = 0.2f;
constexpr uint8_t kBoxedInState = 3;

// Dot3 measures x, y and z, but the scale goes to all four lanes, so data in w has to be masked
// off beforehand.
Vector4 Normalise(__m128 v)
{
    Vector4 out;
    KoMathVPU::Store(out, _mm_mul_ps(v, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(v, v))));
    return out;
}
} // namespace

// Step lengths in seconds. Lamp A is lit on even steps and dark on odd ones; a value of zero or
// less ends the pattern. The patterns have 7, 9 and 7 steps, so each finishes on a lit one.
const float TrafficVehicle::kHornTable[kHornPatterns][kHornSteps] = {
    {0.15f, 0.3f, 0.13f, 0.25f, 0.14f, 0.25f, 0.18f, -1.0f, -1.0f},
    {0.12f, 0.2f, 0.1f, 0.2f, 0.09f, 0.16f, 0.21f, 0.2f, 0.18f},
    {0.16f, 0.75f, 0.22f, 0.25f, 0.16f, 0.32f, 0.13f, -1.0f, -1.0f},
};

// The horn goes first, then one blinking state by priority: hazard, boxed-in, indicator. Both
// lamps finally fade by step towards their target.
void TrafficVehicle::UpdateLamps(float dt, int32_t step, ShakeRandom& random)
{
    (void)random;
    // The horn flashes lamp A with its sounding steps.
    if ((lampFlags & kHorn) != 0)
    {
        if (StepHorn(dt))
            lampFlags = uint16_t((hornStep & 1u) != 0 ? lampFlags | kLampAOff : lampFlags & ~kLampAOff);
        else
            lampFlags = uint16_t(lampFlags & ~kHorn);
    }
    bool litB = false;
    // Adding the half-period keeps the overshoot: 0.01 s left and a frame of 0.03 s give -0.02,
    // then 0.38 for a half-period of 0.4. A call flips the bits at most once.
    const auto blink = [&](float halfPeriod, uint16_t bits) {
        blinkTime -= dt;
        if (blinkTime < 0.0f)
        {
            blinkTime += halfPeriod;
            lampFlags ^= bits;
        }
    };
    if ((lampFlags & kHazard) != 0)
    {
        // All four bits flip together, so they keep whatever phase they had towards each other.
        blink(kHazardHalfPeriod, kLampRequest | kIndicatorPhase | kSecondPhase | kLampAOff);
        litB = (lampFlags & kIndicatorPhase) != 0;
    }
    else if (behaviourState == kBoxedInState)
    {
        blink(kHazardHalfPeriod, kIndicatorPhase | kSecondPhase);
        litB = (lampFlags & kIndicatorPhase) != 0;
    }
    else if ((lampFlags & kIndicator) != 0)
    {
        blink(kIndicatorHalfPeriod, kIndicatorPhase);
        litB = (lampFlags & kIndicatorPhase) != 0;
    }
    // The sum is clamped before it goes back into the byte.
    const int32_t a = int32_t(lampA) + ((lampFlags & kLampAOff) != 0 ? -step : step);
    const int32_t b = int32_t(lampB) + (litB ? step : -step);
    // At 250 a step of 20 gives 270, held at 255; stored directly it would wrap to 14.
    lampA = uint8_t(std::clamp(a, 0, int32_t(kLampFull)));
    lampB = uint8_t(std::clamp(b, 0, int32_t(kLampFull)));
}

void TrafficVehicle::SetIndicator(bool on)
{
    // Without this return a caller repeating the request each frame would keep resetting
    // blinkTime, and the phase would never flip.
    if (on == ((lampFlags & kIndicator) != 0))
        return;
    if (on)
    {
        // The phase starts set, so lamp B begins to brighten at the next update.
        lampFlags = uint16_t(lampFlags | kIndicator | kIndicatorPhase);
        blinkTime = kFirstBlink;
    }
    else
        lampFlags = uint16_t(lampFlags & ~(kIndicator | kIndicatorPhase));
}

// Restarts the pattern even if the horn is already sounding. A random number is drawn only when
// the horn is wanted, so refused calls leave the sequence alone.
void TrafficVehicle::StartHorn(bool want, ShakeRandom& random)
{
    if (!want)
        return;
    hornTime = 0.0f;
    hornStep = 0;
    hornPattern = uint8_t(random.Step() % kHornPatterns);
    lampFlags = uint16_t((lampFlags | kHorn) & ~kLampAOff);
}

void TrafficVehicle::StartSecondBlink(bool want)
{
    if (!want)
        return;
    lampFlags = uint16_t(lampFlags | kSecondPhase);
    blinkTime = kFirstBlink;
}

// Advances at most one step per call and returns whether the pattern goes on. In the first pattern
// a time of 0.14 plus 0.03 passes 0.15, which leaves 0.02 for step 1.
bool TrafficVehicle::StepHorn(float dt)
{
    if (hornPattern >= kHornPatterns)
        return false;
    const float* table = kHornTable[hornPattern];
    // Every step of a pattern runs out, the ninth as well, so no pattern sounds for ever.
    if (hornStep < kHornSteps && table[hornStep] > 0.0f)
    {
        hornTime += dt;
        if (hornTime >= table[hornStep])
        {
            hornTime -= table[hornStep];
            ++hornStep;
        }
    }
    // The bound is tested first, because after the ninth step hornStep is 9 and would index past
    // the row.
    return hornStep < kHornSteps && table[hornStep] > 0.0f;
}

void TrafficVehicle::Reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // These follow the memset, which would otherwise wipe them.
    bindingMode = kNotBound;
    model = kNoModel;
    physicalDrivingMode = kNotPhysical;
    dataReference = DovResource::THandle();
}

// The sign changes only after a steady run. From 6, six calls with off count down to 0 and the
// seventh jumps to -6; one call with on at 3 returns it to 6. From 0 the first call decides at
// once.
void TrafficVehicle::DebounceBrakeLights(TrafficVehicle& vehicle, bool on)
{
    int32_t c = vehicle.brakeCounter;
    if (on)
    {
        c = c + 1;
        if (c > 0)
            c = kBrakeHeld;
    }
    else
    {
        c = c - 1;
        if (c < 0)
            c = -kBrakeHeld;
    }
    vehicle.brakeCounter = int8_t(c);
}

void TrafficVehicle::BuildMatrixFromProbes(TrafficVehicle& vehicle, const TrafficGroundProbe& probe,
                                           KoMathVPU::Matrix44& out, const TrafficVehicleModel* model,
                                           const Vector4& up)
{
    using KoMathVPU::Cross3;
    using KoMathVPU::Load;
    const __m128 s0 = Load(probe.samples[0].point);
    const __m128 s1 = Load(probe.samples[1].point);
    // The arguments run from the highest lane down, so the zero clears w, where the sample points
    // carry a model value.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const Vector4 forward = Normalise(_mm_and_ps(_mm_sub_ps(s0, s1), xyz));
    // With unit directions the hint counts 20 parts in 22, so uneven ground tilts the vehicle only
    // slightly.
    const __m128 upSum = _mm_add_ps(_mm_add_ps(Load(probe.samples[0].direction), Load(probe.samples[1].direction)),
                                    _mm_mul_ps(_mm_set1_ps(kUpHintWeight), Load(up)));
    const Vector4 upHat = Normalise(_mm_and_ps(upSum, xyz));
    // Up (0, 1, 0) and forward (0, 0, 1) give right (1, 0, 0). Up is then rebuilt from forward and
    // right, since the blended up need not be perpendicular to forward.
    const Vector4 right = Normalise(Cross3(Load(upHat), Load(forward)));
    const Vector4 upRow = Normalise(Cross3(Load(forward), Load(right)));
    const float front = model != nullptr ? model->probes.w : TrafficVehicleModel::kFrontProbe;
    // The front sample lies ahead of the origin, so the origin is found by stepping back along
    // forward.
    const Vector4& p = probe.samples[0].point;
    out.rows[0] = right;
    out.rows[1] = upRow;
    out.rows[2] = forward;
    // A position row keeps w = 1.
    out.rows[3] = {p.x - front * forward.x, p.y - front * forward.y, p.z - front * forward.z, 1.0f};
    const float speed = vehicle.speedVector.x;
    vehicle.velocity = {speed * forward.x, speed * forward.y, speed * forward.z, speed * forward.w};
}

void TrafficVehicle::Initialise(TrafficVehicle& vehicle, TrafficGroundProbe& probe, KoMathVPU::Matrix44& out,
                                TrafficDriver& driver, float variantRandom, const TrafficData& data,
                                const DovResource::THandle& dataReference, uint8_t modelIndex,
                                const TrafficVehicleModel& model, float offsetRandom, float speed,
                                const Vector4& position, const Vector4& direction, uint32_t index, uint64_t* alive)
{
    // 1. and 2.
    vehicle.flags = kInUse;
    BitSet::Set(alive, index);
    vehicle.model = modelIndex;
    vehicle.variant = variantRandom;
    vehicle.dataReference = dataReference;
    vehicle.kindFlags = 0;
    // 3.
    const float value = model.probeVector.y;
    // Distance between the samples. With probes.w 1.5 and probes.z -1.5 it is 3: a route position
    // at 50 along the direction puts the front at 47 and the rear at 44.
    const float length = model.probes.w - model.probes.z;
    TrafficGroundProbe::Sample& front = probe.samples[0];
    TrafficGroundProbe::Sample& rear = probe.samples[1];
    front.point = {position.x - kFrontSetBack * direction.x, position.y - kFrontSetBack * direction.y,
                   position.z - kFrontSetBack * direction.z, value};
    rear.point = {front.point.x - length * direction.x, front.point.y - length * direction.y,
                  front.point.z - length * direction.z, value};
    // 4. The newest section the driver passed.
    const uint32_t newest = (driver.recentNext + 11u) % TrafficDriver::kRecentPoints;
    const TrafficZone* zone = data.GetZone(driver.recentZones[newest]);
    // Without a zone or its points the samples stay on the straight line laid out above.
    if (zone != nullptr && zone->points)
    {
        // Snapping uses this point and the next one, so the recorded point needs a successor.
        const TrafficRoadPoint* a = zone->points.Get() + driver.recentPoints[newest];
        TrafficGroundProbe::SnapToQuad(front, a[0], a[1]);
        TrafficGroundProbe::SnapToQuad(rear, a[0], a[1]);
    }
    // 5. to 8.
    vehicle.speedVector = {speed, offsetRandom, 0.0f, 0.0f};
    TrafficVehicle::BuildMatrixFromProbes(vehicle, probe, out, &model, {0.0f, 1.0f, 0.0f, 0.0f});
    vehicle.bodyPose = {0.0f, 0.0f, 0.0f, 0.0f};
    vehicle.lampFlags = 0;
    vehicle.lampA = kLampFull;
    vehicle.hornStep = kHornStepNone;
    vehicle.hornPattern = kHornPatternNone;
    vehicle.brakeCounter = 0;
    vehicle.physicalDrivingMode = kNotPhysical;
    const Vector4& f = out.rows[2];
    vehicle.velocity = {speed * f.x, speed * f.y, speed * f.z, speed * f.w};
    vehicle.bindingMode = kNotBound;
    vehicle.swerveTimer = 0.0f;
    vehicle.behaviourState = 0;
    vehicle.modeParameter = 0;
    // 9.
    driver.releaseFlags |= TrafficDriver::kHasVehicle;
}
