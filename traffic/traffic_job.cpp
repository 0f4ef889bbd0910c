// The "Traffic" job: its launch, its walk over a batch of vehicles and the per-vehicle phases.
#include "traffic/traffic_job.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include "collision/primitives/vector_operations.h"
#include "core/jobs/job_scratch_buffers.h"
#include "traffic/traffic_system.h"

using KoMathVPU::Vector4;

namespace
{
constexpr const char* kJobName = "Traffic";
constexpr float kMetresPerSecondPerMph = 0.44704f;
constexpr float kEpsilon = 1.1920929e-07f;
// Begin multiplies this by the step time and truncates to a whole number, so a step of 1/60 s
// gives a light step of 83.
constexpr float kLightStepScale = 5000.0f;
// Swerve timer values: a flip is held off for 0.2 s, a demand held for 0.5 s.
constexpr float kFlipHold = -0.2f;
// ComputeSteerTarget multiplies a demand by 5, so -3 moves the steer target 15 units towards the
// negative side of the route frame.
constexpr float kZoneDemand = -3.0f;
// With the two limits below, 30 units of distance give 0.5 s, anything up to 6 gives 0.1 s and
// anything from 60 gives 1 s.
constexpr float kFlipHoldPerMetre = 1.0f / 60.0f;
constexpr float kFlipHoldLeast = 0.1f;
constexpr float kFlipHoldMost = 1.0f;
constexpr float kPitchLimit = 0.1f;
constexpr float kSteeringFactor = 2.0f;
// Lane links are tested with "less than", so both 0xFFFE and 0xFFFF count as no link.
constexpr uint16_t kNoLink = 0xFFFE;

// Zero has a sign of its own here, so the swerve filter sees a step from a held demand to exactly
// 0 as a change of sign.
float Sign(float x)
{
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

// The w lane is left out on purpose: several rows and points keep an unrelated value there, such
// as the speed in the route frame's last row.
float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector4 Cross3(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// x, y, z scaled to unit length by the reciprocal square root refined by two Newton steps.
Vector4 Normalise(const Vector4& v)
{
    // A zero vector has no direction to return, so a caller whose vector can be zero has to test
    // for that first, as Drive and IsInTargetRacerZone do.
    const __m128 r = KoMathVPU::Load(v);
    Vector4 out;
    KoMathVPU::Store(out, _mm_mul_ps(r, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(r, r))));
    return out;
}

// 1 / x from the estimate and one Newton step.
float ReciprocalOneStep(float x)
{
    return _mm_cvtss_f32(ko::collision::Simd::ReciprocalOneStep(_mm_set1_ps(x)));
}

// Only state 0 moves to 1. Other states are left alone, so a vehicle in one of them never enters
// the hold branch of FilterSwerveDemand.
void EngageSwerve(TrafficVehicle& v)
{
    if (v.behaviourState == 0)
        v.behaviourState = 1;
}

void ReleaseSwerve(TrafficVehicle& v)
{
    if (v.behaviourState == 1)
        v.behaviourState = 0;
}

// Every lane of a vector at x.
Vector4 Splat(float x)
{
    return {x, x, x, x};
}

// The length of D from |D|^2 times its refined reciprocal square root; exactly 0 for a zero D.
float LengthOf(const Vector4& d)
{
    // The zero test is exact because 0 times the reciprocal root of 0 would not give 0. Callers
    // compare the result with 0 before they divide by it.
    const float squared = Dot3(d, d);
    if (squared == 0.0f)
        return 0.0f;
    return squared * _mm_cvtss_f32(KoMathVPU::ReciprocalSqrtRefined(_mm_set1_ps(squared)));
}

Vector4 Difference(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

Vector4 Scaled(const Vector4& v, float s)
{
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}

// The oncoming rule wins a tie by this much.
constexpr float kTieBreak = 0.01f;
// Physical modes, control modes and binding modes the reactions test.
constexpr uint8_t kStopMode = 7;
constexpr uint8_t kSideStepControl = 2;
constexpr uint8_t kWokenProxy = 2;
constexpr uint8_t kStopControl = 3;
constexpr uint8_t kCautiousControl = 1;
// Signals: the swerve, speed and personality limits.
constexpr float kSignalSwerve = 0.5f;
// Together with kSignalSwerve this gives the band for the ordinary horn: a demand of 0.7 can sound
// it, while 0.4 and 0.95 cannot.
constexpr float kHornSwerveLimit = 0.9f;
constexpr float kSignalSpeed = 4.0f;
constexpr float kCautiousPersonality = 0.3f;
constexpr float kHornPersonality = 0.6f;
constexpr float kHazardLampPersonality = 0.7f;
// Formed in f32, one step below the float nearest 0.2.
constexpr float kLampRequestPersonality = 1.0f - 0.8f;
} // namespace

// The sign comes from x alone and fills all four lanes. Zero is returned only when all four lanes
// are 0, so callers pass a splatted value.
Vector4 TrafficMath::SignOf(const Vector4& x)
{
    if (x.x == 0.0f && x.y == 0.0f && x.z == 0.0f && x.w == 0.0f)
        return Splat(0.0f);
    return Splat(x.x >= 0.0f ? 1.0f : -1.0f);
}

void TrafficJobParams::Set(uint16_t firstVehicle, uint16_t endVehicle, const Ptr32<const TrafficZone>* zoneTable,
                           uint16_t dataWord, TrafficDriver* driverRecords, KoMathVPU::Matrix44* frames,
                           TrafficVehicle* vehicleRecords, KoMathVPU::Matrix44* worldMatrices, TrafficGroundProbe* probes,
                           const TrafficVehicleModel* modelRecords, const TrafficRacerSnapshot* racerSnapshot,
                           float frameStep, float sinceFull, const ShakeRandom& draws, int8_t target,
                           uint8_t nearestEnabled, uint8_t speedSet, uint8_t oncomingEnabled, uint8_t spareByte,
                           const Vector4& referencePoint, float bias, float aheadSq, float behindSq, float horizonTime,
                           const Vector4& heading, uint32_t reservedWord)
{
    // Run walks the vehicles only for kind 0; a block of another kind takes and returns a scratch
    // buffer and does nothing else.
    kind = 0;
    reserved = reservedWord;
    first = firstVehicle;
    end = endVehicle;
    zones = zoneTable;
    trafficDataWord = dataWord;
    drivers = driverRecords;
    routeFrames = frames;
    vehicles = vehicleRecords;
    matrices = worldMatrices;
    groundProbes = probes;
    models = modelRecords;
    racers = racerSnapshot;
    dt = frameStep;
    sinceFullUpdate = sinceFull;
    random = draws;
    racerBias = bias;
    targetRacer = target;
    speedSetSelect = speedSet;
    nearestRacerEnabled = nearestEnabled;
    spare = spareByte;
    oncomingRacerEnabled = oncomingEnabled;
    zoneAheadSq = aheadSq;
    zoneBehindSq = behindSq;
    horizon = horizonTime;
    reference = referencePoint;
    roadHeading = heading;
    // The block has no output of its own. Launch points it at the slot's output, which
    // AppendPhysicsRequest writes through without a null test.
    output = nullptr;
}

// Copies the block into the slot, because the job reads it through a pointer after this call has
// returned. The slot must therefore stay alive and unmoved until Wait has finished, while the
// caller's block may go at once.
void TrafficJobBatchSlot::Launch(const TrafficJobParams& block, Ot::Jobs::JobManager& manager)
{
    params = block;
    // Set after the copy, which would otherwise overwrite it with the caller's pointer.
    params.output = &output;
    job.Reset();
    job.declaration.SetEntry(&TrafficJob::Run);
    job.SetUserData(&params, uint32_t(sizeof params));
    job.declaration.SetName(kJobName);
    job.declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    // Everything the job reads, and this mark too, has to be in place before AddJobBatches, since
    // a worker may start the job at once.
    busy = 1;
    manager.AddJobBatches(&job, 1);
}

namespace
{
// A wait step: one queued job run here goes on at once (1), none queued yields the processor (2).
int32_t RunQueuedJob(void* manager)
{
    return static_cast<Ot::Jobs::JobManager*>(manager)->RunOneJob(Ot::Jobs::JobDefaultAffinity) ? 1 : 2;
}
} // namespace

// The waiting thread runs other queued jobs through RunQueuedJob instead of idling. The busy mark
// falls only once the job is done, so from then on the output can be read and the slot launched
// again.
void TrafficJobBatchSlot::Wait(Ot::Jobs::JobManager& manager)
{
    job.Wait(&RunQueuedJob, &manager, -1);
    busy = 0;
}

// Borrows one scratch buffer for the whole batch, keeps the working context in it and gives it
// back on every path that obtained one.
void TrafficJob::Run(uintptr_t, uintptr_t block, uintptr_t, uintptr_t)
{
    auto* buffer = static_cast<uint8_t*>(AcquireJobScratchBufferWaiting());
    const auto* params = reinterpret_cast<const TrafficJobParams*>(block);
    // Only when the scratch buffers were never set up is there none; nothing can run then.
    if (buffer == nullptr || GetJobScratchBufferSize() < kTrafficJobContextAt + sizeof(TrafficVehicleJobContext))
    {
        // A buffer can exist and still be too small for the context; it has to go back even though
        // no work is done.
        if (buffer != nullptr)
            ReleaseJobScratchBuffer(buffer);
        return;
    }
    // Copies the address of the block, not the block itself, to the start of the buffer. The same
    // few bytes are cleared again before release.
    std::memcpy(buffer, &params, sizeof params);
    auto* c = new (buffer + kTrafficJobContextAt) TrafficVehicleJobContext();
    if (params->kind == 0)
    {
        Begin(*c, params);
        while (NextVehicle(*c))
        {
            const uint8_t flags = c->vehicle->flags;
            // NextVehicle also stops at unused records, for which it leaves the driver and probe
            // pointers null. StepVehicle dereferences these without a test, so this check must
            // come first.
            if ((flags & TrafficVehicle::kInUse) != 0 && (flags & TrafficVehicle::kDriven) != 0)
            {
                StepVehicle(*c);
                // StepVehicle works on the context's copy of the matrix, so without this store the
                // movement would be lost.
                StoreMatrix(*c);
            }
        }
    }
    // The context and the pointer at the buffer's start are both cleared, so the next user of the
    // buffer finds no address of this batch.
    c->params = nullptr;
    std::memset(buffer, 0, sizeof params);
    ReleaseJobScratchBuffer(buffer);
}

void TrafficJob::Begin(TrafficVehicleJobContext& c, const TrafficJobParams* params)
{
    c.params = params;
    // One before the first vehicle, because NextVehicle increments before it reads. For first 0
    // this wraps to 65535 and the next increment wraps back to 0.
    c.index = uint16_t(params->first - 1);
    c.lightStep = int32_t(kLightStepScale * params->dt);
    // The job draws from its own copy; the block is const and keeps its starting state.
    c.random = params->random;
    for (TrafficFuzzyVariable& v : c.fuzzy)
        v.Clear();
    // Closing speed, lateral offset, signed distance, heading alignment, approach speed and
    // distance.
    c.fuzzy[0].SetLane(0, -1000.1f, -1000.0f, -4.0f, -3.0f);
    c.fuzzy[0].SetLane(1, -3.5f, -2.0f, -0.5f, 0.5f);
    c.fuzzy[0].SetLane(2, 0.0f, 3.0f, 1000.0f, 1000.1f);
    c.fuzzy[0].SetLane(3, 10.0f, 20.0f, 75.0f, 95.0f);
    // Lateral offset serves both rule sets: the nearest racer rules read lanes y and z, the
    // oncoming rule lane w. The ranges are symmetric, though the callers pass an absolute offset.
    c.fuzzy[1].SetLane(0, -2.5f, -1.5f, 1.5f, 2.5f);
    c.fuzzy[1].SetLane(1, -8.5f, -7.0f, 7.0f, 8.5f);
    c.fuzzy[1].SetLane(2, -3.5f, -2.0f, 2.0f, 3.5f);
    c.fuzzy[1].SetLane(3, -3.5f, -2.0f, 2.0f, 3.5f);
    // The distance is signed, negative for a racer behind, so the range reaches much further ahead
    // (110) than back (-25).
    c.fuzzy[2].SetLane(0, -25.0f, -15.0f, 80.0f, 110.0f);
    c.fuzzy[2].SetLane(1, -3.0f, 0.0f, 50.0f, 65.0f);
    // These corners are cosines: -0.906 is about 155 degrees and -0.965 about 165. The lane
    // therefore picks racers facing almost straight against the vehicle.
    c.fuzzy[3].SetLane(0, -10.0f, -1.0f, -0.965f, -0.906f);
    c.fuzzy[4].SetLane(0, 0.0f, 20.0f, 300.0f, 1000.0f);
    c.fuzzy[5].SetLane(0, 0.0f, 1.0f, 80.0f, 200.0f);
    const float dt = params->dt;
    const float tenMph = 10.0f * kMetresPerSecondPerMph;
    // In order: the starting distance of the racer searches, the full turn at which the wheel
    // angle wraps, the weight of rule 1 and the bonus for a swerve already under way.
    c.tuning[0] = {FLT_MAX, 2.0f * std::numbers::pi_v<float>, 4.0f, 0.1f};
    // In order: the weight of rule 0, the 0.5 s afterglow of a swerve, the distance Drive keeps
    // behind its target and the gain of its speed correction.
    c.tuning[1] = {1.25f, 0.5f, 2.0f, 2.0f};
    c.tuning[2] = {2.5f, 0.4f, 5.0f, 0.0f};
    c.tuning[3] = {std::sin(10.0f * std::numbers::pi_v<float> / 180.0f),
                   std::sin(35.0f * std::numbers::pi_v<float> / 180.0f), 0.2f, 0.025f};
    // Lane keeping limits for ComputeSteerTarget: the clamp on the plain offset, the shift towards
    // one side, the spread between vehicles and the final clamp.
    c.tuning[4] = {0.7f, 0.9f, 0.25f, 1.3f};
    // The third value is the share of the roll error removed per step. It grows with the square of
    // the step time: 0.1 at 1/60 s, 0.4 at 1/30 s.
    c.tuning[5] = {1.0f / tenMph, -0.1f, 360.0f * dt * dt, 0.2f};
    c.tuning[6] = {0.95f, 0.05f, dt, params->sinceFullUpdate};
    c.tuning[7] = {0.15f, 0.0f, 0.125f, 15.0f};
    c.vehicle = nullptr;
    c.groundProbe = nullptr;
    c.model = nullptr;
    c.driver = nullptr;
    c.routeFrame = nullptr;
}

// Returns false only at the end of the range. An unused record still gives true with just the
// vehicle pointer set, so the caller has to test its flags.
bool TrafficJob::NextVehicle(TrafficVehicleJobContext& c)
{
    c.index = uint16_t(c.index + 1);
    if (c.index >= c.params->end)
        return false;
    const uint16_t i = c.index;
    c.vehicle = c.params->vehicles + i;
    if ((c.vehicle->flags & TrafficVehicle::kInUse) != 0)
    {
        c.matrix = c.params->matrices[i];
        c.groundProbe = c.params->groundProbes + i;
        // A model index out of range gives a null model rather than a read past the table; Drive
        // then falls back to the default rear probe distance.
        c.model = c.vehicle->model < TrafficLimits::kModels ? c.params->models + c.vehicle->model : nullptr;
        c.driver = c.params->drivers + i;
        c.routeFrame = c.params->routeFrames + i;
    }
    else
        c.groundProbe = nullptr, c.model = nullptr, c.driver = nullptr, c.routeFrame = nullptr;
    return true;
}

void TrafficJob::StoreMatrix(TrafficVehicleJobContext& c)
{
    c.params->matrices[c.index] = c.matrix;
}

// Once the output is full, further requests are dropped without a sign to the caller, so vehicles
// early in the batch get their place first.
void TrafficJob::AppendPhysicsRequest(TrafficVehicleJobContext& c, uint16_t vehicle, uint8_t mode, uint16_t parameter)
{
    TrafficJobOutput& out = *c.params->output;
    if (out.count >= TrafficJobOutput::kRequests)
        return;
    out.requests[out.count++] = {vehicle, mode, 0, parameter};
}

// Phases run in a fixed order: the racers are found, the swerve demand is formed and filtered, the
// demand becomes a steer target, and Drive moves the vehicle. The signals come last because they
// read the demand the filter has just stored.
void TrafficJob::StepVehicle(TrafficVehicleJobContext& c)
{
    TrafficVehicle& v = *c.vehicle;
    const TrafficDriver& d = *c.driver;
    const TrafficJobParams& p = *c.params;
    // A physical vehicle still gets its swerve demand, lane target and signals, but its speed,
    // brake lights and movement are not set here.
    const bool physical = (v.flags & TrafficVehicle::kPhysical) != 0;
    // 1.
    if (!physical)
    {
        TrafficVehicle::SetSpeed(v, {d.speed, 0.0f, 0.0f, 0.0f});
        TrafficVehicle::DebounceBrakeLights(v, (d.stateFlags & TrafficDriver::kBrakeLights) != 0);
    }
    // 2. and 3.
    TrafficRacerSearch nearest, local;
    // Both searches use the matrix as it was at the start of the step, before Drive changes it.
    const bool nearestFound = FindNearestRacer(c, nearest);
    const bool localFound = FindLocalPlayerRacer(c, local);
    // 4.
    const Vector4& at = c.matrix.rows[3];
    const float fx = at.x - p.reference.x, fy = at.y - p.reference.y, fz = at.z - p.reference.z;
    // Compared as squares, which saves a root. A far vehicle skips the racer reactions, ground
    // tracking and signals, but the target racer's zone still acts on it.
    const bool far = fx * fx + fy * fy + fz * fz >= kFarSquared;
    v.kindFlags = uint8_t(far ? v.kindFlags | TrafficVehicle::kFar : v.kindFlags & ~TrafficVehicle::kFar);
    if (v.physicalDrivingMode != kChaseMode)
    {
        // 5.
        float swerve = 0.0f;
        bool reacting = false, mode2 = false, zoneReact = false, oncomingHit = false;
        if (p.targetRacer != -1 && IsInTargetRacerZone(c))
        {
            // Kept apart from reacting, so that the steer target is freed of its lane limits while
            // the request sent below is the zone's own.
            zoneReact = true;
            swerve = kZoneDemand;
            bool forcedReacting = true;
            // The entry can index the table directly, because IsInTargetRacerZone has already
            // rejected a slot without a car.
            const Vector4& racer = p.racers->positions[p.racers->EntryOfSlot(p.targetRacer)];
            FilterSwerveDemand(c, swerve, forcedReacting, racer, true);
        }
        else if (!far)
        {
            if (p.nearestRacerEnabled != 0 && nearestFound)
            {
                swerve = AvoidNearestRacer(c, nearest.position, nearest.velocity, nearest.direction, nearest.speed,
                                           reacting, mode2);
                // The filter can replace the demand with the held one and can also turn reacting
                // back on during the afterglow, so both must be read after this call.
                FilterSwerveDemand(c, swerve, reacting, nearest.position, false);
            }
            if (p.oncomingRacerEnabled != 0 && localFound)
                oncomingHit = CheckOncomingRacer(c, local.position, local.velocity, local.direction, local.speed);
        }
        // 6.
        Vector4 target;
        // Any of the three reactions lifts the lane clamps; an oncoming hit does not, as it leads
        // only to a request.
        ComputeSteerTarget(c, swerve, target, reacting || mode2 || zoneReact);
        v.laneTarget = target;
        // 7.
        if (!physical)
        {
            Drive(c, target, far);
            // Widened with its sign, so "no target" (-1) arrives as 0xFFFF. Only the side step
            // request below can carry that value, since the others demand a target.
            const uint16_t racerWord = uint16_t(int16_t(p.targetRacer));
            // At most one request leaves this chain, the earliest match winning. The stop request
            // of step 9 is separate, so a vehicle can add two in one step.
            if (reacting && p.targetRacer != -1)
                AppendPhysicsRequest(c, c.index, kRequestReacting, racerWord);
            else if (oncomingHit && p.targetRacer != -1)
                AppendPhysicsRequest(c, c.index, kRequestOncoming, racerWord);
            else if (zoneReact && p.targetRacer != -1)
                AppendPhysicsRequest(c, c.index, kRequestZone, racerWord);
            else if (mode2)
                AppendPhysicsRequest(c, c.index, kRequestSideStep, racerWord);
        }
    }
    // 8.
    if (!far)
        UpdateSignals(c, d);
    // 9. A driver in control mode 0 hands its vehicle to the physics.
    if ((d.releaseFlags & TrafficDriver::kActive) != 0 && d.controlMode == 0 && !physical &&
        v.physicalDrivingMode != kChaseMode)
        AppendPhysicsRequest(c, c.index, kRequestStopped, d.physicsTarget);
}

// Smooths the raw demand d against the one held in speedVector.z, using one timer with two
// meanings. Below 0 it counts up and concerns a change of side; above 0 it counts down while the
// held demand lives on. Both d and reacting are changed for the caller.
void TrafficJob::FilterSwerveDemand(TrafficVehicleJobContext& c, float& d, bool& reacting,
                                    const Vector4& racerPosition, bool forced)
{
    TrafficVehicle& v = *c.vehicle;
    float& t = v.swerveTimer;
    const float dt = c.params->dt;
    const float afterglow = c.tuning[1].y;
    // A local copy: wherever store is followed by further sign tests, z must be updated too, or
    // they would compare with the old demand.
    float z = v.speedVector.z;
    const auto store = [&](float value) { TrafficVehicle::SetSwerveDemand(v, value); };
    // 1.
    if (forced)
    {
        // A forced demand skips all holding and is accepted whatever side was held; the return
        // leaves reacting untouched.
        EngageSwerve(v);
        t = kFlipHold;
        store(d);
        return;
    }
    // 2.
    if (reacting)
    {
        if (v.behaviourState == 1)
        {
            t = std::min(t + dt, 0.0f);
            // While the timer is below 0 a change of side is refused: with z = -2 and d = 1 the
            // result stays -2. Once it has reached 0 the flip is accepted and a new hold starts. A
            // demand on the same side is taken at once.
            if (Sign(d) != Sign(z))
            {
                if (t < 0.0f)
                    d = z;
                else
                    t = kFlipHold;
            }
            store(d);
            return;
        }
        // The first step of a reaction takes the demand as it is and starts the hold against
        // flipping back.
        EngageSwerve(v);
        t = kFlipHold;
        store(d);
        return;
    }
    // 3.1
    if (v.behaviourState == 1 && t < 0.0f)
        t = afterglow;
    // 3.2
    if (t > 0.0f)
        t = std::max(t - dt, 0.0f);
    else if (t < 0.0f)
    {
        // A negative timer at this point cannot belong to an engaged swerve, because step 3.1 has
        // just turned that case into afterglow.
        t = t + dt;
        if (t >= 0.0f)
        {
            t = afterglow;
            store(d);
            z = d;
        }
    }
    // 3.3
    if (v.behaviourState == 1)
    {
        if (t > 0.0f)
        {
            // The racer no longer causes a reaction, but the caller is still told of one and
            // steers by the held demand until the afterglow ends.
            reacting = true;
            d = z;
            return;
        }
        // Reached with the timer at 0, either because the afterglow ran out or because the flip
        // hold had already expired while reacting, in which case there is no afterglow.
        ReleaseSwerve(v);
    }
    // 3.4
    if (d >= -kEpsilon && d <= kEpsilon)
    {
        // Demand and timer are cleared together, so that the next real demand counts as new and is
        // accepted at once by step 3.5.
        store(0.0f);
        t = 0.0f;
        d = 0.0f;
        return;
    }
    // 3.5
    if (std::fabs(z) <= kEpsilon)
    {
        // With nothing held there is no side to protect, so the demand is taken now and kept for
        // at least the afterglow time.
        t = afterglow;
        store(d);
        z = d;
    }
    // 3.6
    if (t > 0.0f)
    {
        // Within the hold, the other side is refused. A new strength on the same side is used for
        // this step but not stored.
        if (Sign(d) != Sign(z))
            d = z;
        return;
    }
    // 3.7
    if (Sign(d) != Sign(z))
    {
        const Vector4& at = c.matrix.rows[3];
        const float dx = racerPosition.x - at.x, dy = racerPosition.y - at.y, dz = racerPosition.z - at.z;
        t = -std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) * kFlipHoldPerMetre, kFlipHoldLeast, kFlipHoldMost);
    }
    else
    {
        store(d);
        t = 0.0f;
    }
}

// Turns the demand into a sideways offset along the route frame's third row, measured from its
// position. Without a reaction the offset is kept within the lane and blended with a resting place
// at low speed.
void TrafficJob::ComputeSteerTarget(TrafficVehicleJobContext& c, float d, Vector4& target, bool reacting)
{
    const TrafficVehicle& v = *c.vehicle;
    const KoMathVPU::Matrix44& frame = *c.routeFrame;
    const Vector4& laneTuning = c.tuning[4];
    float o = v.speedVector.y + d * c.tuning[2].z;
    if (!reacting)
    {
        // Applied before the blend, so lane wander alone cannot exceed 0.7. A reaction skips this
        // whole block and may leave the lane.
        o = std::clamp(o, -laneTuning.x, laneTuning.x);
        // The first link wins when both exist. With neither, the resting place differs from the
        // centre only by the vehicle's own variation.
        float b = 0.0f;
        if (c.driver->laneLink[0] < kNoLink)
            b = -laneTuning.y;
        else if (c.driver->laneLink[1] < kNoLink)
            b = laneTuning.y;
        // Spreads vehicles so that they don't all follow one line: variant 0 shifts by -0.25, 0.5
        // by nothing and 1 by 0.25.
        b = b + v.variant * laneTuning.z * 2.0f - laneTuning.z;
        // Reaches 1 at a speed of 8, and its square weights the offset against b. At speed 4, k is
        // 0.5, so with o = 0.4 and b = -0.9 the result is 1.3 * 0.25 - 0.9 = -0.575. At rest it is
        // b itself.
        const float k = std::clamp(v.speedVector.x * c.tuning[7].z, 0.0f, 1.0f);
        o = (o - b) * k * k + b;
        o = std::clamp(o, -laneTuning.w, laneTuning.w);
    }
    target = {frame.rows[3].x + frame.rows[2].x * o, frame.rows[3].y + frame.rows[2].y * o,
              frame.rows[3].z + frame.rows[2].z * o, frame.rows[3].w + frame.rows[2].w * o};
}

// Moves the front ground probe towards the target, lets the rear one follow, and has the matrix
// rebuilt from both. Pitch, roll, steering and wheel angle are carried from step to step in
// bodyPose.
void TrafficJob::Drive(TrafficVehicleJobContext& c, const Vector4& target, bool far)
{
    TrafficVehicle& v = *c.vehicle;
    TrafficGroundProbe& probe = *c.groundProbe;
    const KoMathVPU::Matrix44& frame = *c.routeFrame;
    const float dt = c.params->dt;
    // Forward, up and position are copied because the matrix is rebuilt at the end, while later
    // steps still need the old values. The probe points below are references, so writing them
    // changes the probe itself.
    const Vector4 forward = c.matrix.rows[2];
    const Vector4 up = c.matrix.rows[1];
    const Vector4 position = c.matrix.rows[3];
    Vector4& p0 = probe.samples[0].point;
    Vector4& p1 = probe.samples[1].point;
    Vector4 pose = v.bodyPose;
    // 1.
    const Vector4 toTarget{target.x - p0.x, target.y - p0.y, target.z - p0.z, 0.0f};
    // The error is 0 when the target lies 2 units ahead. The linear part corrects small errors and
    // the cubic part takes over for large ones: 1 adds 4 * dt to the speed, 3 adds 60 * dt. A
    // target too near slows the vehicle.
    const float e = Dot3(toTarget, forward) - c.tuning[1].z;
    const float speed = v.speedVector.x + (e * e * e + e) * c.tuning[1].w * dt;
    // 2.
    const float stopSpeed = c.tuning[7].x;
    // Both the vehicle's corrected speed and the speed in the route frame must be low, so a
    // vehicle whose route is moving off is not held still.
    const bool stopped = speed < stopSpeed && frame.rows[3].w < stopSpeed;
    // 3.
    const float reach = stopped ? 0.0f : std::sqrt(Dot3(toTarget, toTarget));
    // Never more than the distance to the target, so one step cannot overshoot it, and never
    // backwards.
    const float travel = std::min(reach, std::max(0.0f, speed * dt));
    // 4.
    const Vector4& routeForward = frame.rows[1];
    // Shifts the aim along the route as speed rises, for a calmer line. Forward is row 1 in the
    // route frame but row 2 in the vehicle matrix; row 2 of the route frame points sideways.
    const float lead = travel * speed * c.tuning[2].x * std::fabs(Dot3(routeForward, forward));
    const Vector4 raw{toTarget.x + routeForward.x * lead, toTarget.y + routeForward.y * lead,
                      toTarget.z + routeForward.z * lead, 0.0f};
    // Target and lead can cancel out or both be zero; the route's direction then stands in, since
    // a zero vector cannot be normalised.
    const Vector4 dir = Dot3(raw, raw) == 0.0f ? routeForward : Normalise(raw);
    // 5.
    const Vector4 cross = Cross3(dir, forward);
    // For two unit vectors the length of the cross product is the sine of the angle between them,
    // and its y part tells the side.
    const float want = std::sqrt(Dot3(cross, cross)) * Sign(cross.y);
    const float step = c.tuning[3].w;
    // The steering sine moves by at most 0.025 per step, whatever the step time, so a full change
    // from 0 to 1 takes 40 steps.
    const float s = pose.z + std::clamp(want - pose.z, -step, step);
    // 6.
    const float q = 1.0f - s * s;
    // Rounding can bring q slightly below 0 when s is close to 1 or -1; treating that band as 0
    // keeps the root valid.
    const float cosA = std::fabs(q) <= kEpsilon ? 0.0f : std::sqrt(q);
    // Forward is turned about the vertical axis by the steering angle, while the height part comes
    // from the aim so that the probe climbs or sinks with the route.
    const Vector4 heading{forward.x * cosA - forward.z * s, dir.y, forward.z * cosA + forward.x * s, dir.w};
    // 7.
    const float r = std::clamp(std::clamp(kSteeringFactor * s, -1.0f, 1.0f) * speed * c.tuning[5].x, -1.0f, 1.0f) *
                    c.tuning[5].y;
    const float roll = pose.y + (r - pose.y) * c.tuning[5].z;
    // 8.
    const float limit = kPitchLimit / c.driver->gapOffset;
    // The sign is reversed, so slowing down tilts the body the opposite way from speeding up. Only
    // 5 percent of the goal enters each step, which smooths out jumps in the acceleration.
    const float goal = c.params->sinceFullUpdate * -c.driver->lastAcceleration * c.tuning[5].w * limit;
    const float pitch = std::clamp(pose.x * c.tuning[6].x + goal * c.tuning[6].y, -limit, limit);
    // 9. and 10.
    if (!stopped)
    {
        // The w lane is kept because it divides the travelled distance below, giving the wheel's
        // turn. A stopped vehicle leaves both probe points where they are.
        p0 = {p0.x + heading.x * travel, p0.y + heading.y * travel, p0.z + heading.z * travel, p0.w};
        const float rear = c.model != nullptr ? c.model->probes.z : TrafficVehicleModel::kRearProbe;
        // Measured from the position before this step, so the rear trails the front rather than
        // moving with it.
        p1 = {position.x + forward.x * rear, position.y + forward.y * rear, position.z + forward.z * rear, p1.w};
    }
    // 11.
    if (!far)
        TrackGroundProbes(c);
    // 12.
    float angle = pose.w + travel * ReciprocalOneStep(p0.w);
    // One subtraction is enough as long as a step adds less than a full turn.
    if (angle > c.tuning[0].y)
        angle -= c.tuning[0].y;
    // 13.
    TrafficVehicle::BuildMatrixFromProbes(v, probe, c.matrix, c.model, up);
    // 14.
    v.bodyPose = {pitch, roll, s, angle};
}

// Looks for the road section under each probe among the driver's last points, newest first, and
// gives up after five tries.
void TrafficJob::TrackGroundProbes(TrafficVehicleJobContext& c)
{
    constexpr uint32_t kTried = 5;
    const TrafficDriver& d = *c.driver;
    TrafficGroundProbe& probe = *c.groundProbe;
    const auto section = [&](uint32_t k, const TrafficRoadPoint*& a) {
        // Adding 11 before subtracting k keeps the unsigned index from wrapping below 0. In a ring
        // of 12, recentNext 0 and k 0 give 11, the entry written last.
        const uint32_t j = (d.recentNext + 11u - k) % TrafficDriver::kRecentPoints;
        const uint16_t zone = d.recentZones[j];
        // A zone number at or past trafficDataWord is treated as no section, as is an empty table
        // entry or a zone without points.
        const TrafficZone* record = zone < c.params->trafficDataWord ? c.params->zones[zone].Get() : nullptr;
        a = record != nullptr && record->points ? record->points.Get() + d.recentPoints[j] : nullptr;
        return a != nullptr;
    };
    // Declared outside the loop because the search for the rear probe goes on from the section the
    // front one matched.
    uint32_t k = 0;
    for (; k < kTried; ++k)
    {
        const TrafficRoadPoint* a = nullptr;
        if (section(k, a) && TrafficGroundProbe::Track(probe.samples[0], a[0], a[1]))
            break;
    }
    if (k == kTried)
        return;
    // Starts at the front's section and goes only to older ones, as the rear cannot be on a newer
    // piece of road.
    for (uint32_t r = k; r < kTried; ++r)
    {
        const TrafficRoadPoint* a = nullptr;
        if (section(r, a) && TrafficGroundProbe::Track(probe.samples[1], a[0], a[1]))
            return;
    }
    // When no section fits the rear probe, it takes the front's direction rather than keeping a
    // stale one.
    TrafficGroundProbe::SetSampleDirection(probe.samples[1], probe.samples[0].direction);
}

float TrafficJob::RouteLateralOffset(const TrafficVehicleJobContext& c, const Vector4& point, Vector4& centre)
{
    return RouteLateralOffset(c.params->zones, c.params->trafficDataWord, *c.driver, *c.routeFrame, c.matrix.rows[2],
                              point, centre);
}

bool TrafficJob::FindNearestRacer(const TrafficVehicleJobContext& c, TrafficRacerSearch& out)
{
    const TrafficRacerSnapshot* racers = c.params->racers;
    float best = c.tuning[0].x;
    // A missing snapshot counts as empty, and the cap keeps the loop inside the slot arrays.
    const uint32_t count = racers != nullptr ? std::min(racers->positionCount, TrafficRacerSnapshot::kSlots) : 0;
    if (count == 0)
    {
        out.distanceSquared = Splat(best);
        return false;
    }
    const Vector4& at = c.matrix.rows[3];
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector4 d = Difference(racers->positions[i], at);
        const float s = Dot3(d, d);
        // A strict comparison: of two racers equally far away, the one with the lower index is
        // kept.
        if (s < best)
        {
            out.position = racers->positions[i];
            out.velocity = racers->velocities[i];
            out.direction = racers->directions[i];
            out.speed = racers->speeds[i];
            best = s;
        }
    }
    out.distanceSquared = Splat(best);
    return true;
}

// Takes the first entry marked as a local car. On failure only distanceSquared is written, so the
// other fields must not be used.
bool TrafficJob::FindLocalPlayerRacer(const TrafficVehicleJobContext& c, TrafficRacerSearch& out)
{
    const TrafficRacerSnapshot* racers = c.params->racers;
    const uint32_t count = racers != nullptr ? std::min(racers->positionCount, TrafficRacerSnapshot::kSlots) : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (racers->entryState[i] == TrafficRacerSnapshot::kLocalCar)
        {
            out.position = racers->positions[i];
            out.velocity = racers->velocities[i];
            out.direction = racers->directions[i];
            out.speed = racers->speeds[i];
            const Vector4 d = Difference(racers->positions[i], c.matrix.rows[3]);
            out.distanceSquared = Splat(Dot3(d, d));
            return true;
        }
    out.distanceSquared = Splat(c.tuning[0].x);
    return false;
}

bool TrafficJob::IsInTargetRacerZone(const TrafficVehicleJobContext& c)
{
    const TrafficJobParams& p = *c.params;
    const TrafficRacerSnapshot* racers = p.racers;
    // 1.
    if ((p.zoneAheadSq < 0.0f && p.zoneBehindSq < 0.0f) || racers == nullptr || racers->positionCount == 0)
        return false;
    // The target racer is a car slot: its packed entry, when the slot holds a car.
    const int32_t entry = racers->EntryOfSlot(p.targetRacer);
    // A negative entry means that the slot holds no car; the upper test keeps the index within the
    // filled entries.
    if (entry < 0 || uint32_t(entry) >= std::min(racers->positionCount, TrafficRacerSnapshot::kSlots))
        return false;
    // 2. to 5.
    const Vector4 d = Difference(c.matrix.rows[3], racers->positions[entry]);
    const float s = Dot3(d, d);
    // The vehicle's heading against the road picks which squared range applies. Since a squared
    // distance is never negative, a negative range switches off that one direction alone.
    const float facing = Dot3(p.roadHeading, Normalise(c.matrix.rows[2]));
    const float limit = facing >= 0.0f ? p.zoneAheadSq : p.zoneBehindSq;
    // Written as a negated test so that a NaN fails too. A distance of 0 is refused because the
    // last line has to normalise d.
    if (!(limit >= s) || s == 0.0f)
        return false;
    // 6. Only ahead of the racer along the road.
    return Dot3(p.roadHeading, Normalise(d)) > 0.0f;
}

// The minimum acts as a logical "and": a rule is only as strong as its weakest condition. Rule 0
// also asks for an opposing heading and a closing speed; rule 1 needs distance and offset alone.
void TrafficJob::EvaluateNearestRacerRules(const TrafficVehicleJobContext& c, float rules[2], float distance,
                                           float closingSpeed, float lateralOffset, bool behaviourBonus,
                                           bool speedSetSelect, float headingAlignment)
{
    Vector4 dm, sm, lm, hm;
    c.fuzzy[2].Evaluate(dm, Splat(distance));
    c.fuzzy[0].Evaluate(sm, Splat(closingSpeed));
    c.fuzzy[1].Evaluate(lm, Splat(lateralOffset));
    c.fuzzy[3].Evaluate(hm, Splat(headingAlignment));
    rules[1] = std::min(dm.x, lm.y);
    rules[0] = std::min(std::min(dm.y, lm.z), std::min(hm.x, speedSetSelect ? sm.z : sm.w));
    // Favours a swerve already under way, so that small changes don't make the choice of rule
    // flicker.
    if (behaviourBonus)
        rules[0] += c.tuning[0].w;
    // Taken off after the minimum, so a rule can fall below 0. The caller therefore tests rule 0
    // for being positive before it reports a reaction.
    rules[0] -= c.params->racerBias;
    rules[1] -= c.params->racerBias;
}

float TrafficJob::EvaluateOncomingRacerRule(const TrafficVehicleJobContext& c, float distance, float approachSpeed,
                                            float lateralOffset)
{
    Vector4 dm, lm, sm;
    c.fuzzy[5].Evaluate(dm, Splat(distance));
    c.fuzzy[1].Evaluate(lm, Splat(lateralOffset));
    c.fuzzy[4].Evaluate(sm, Splat(approachSpeed));
    // Above 0 only when distance, offset and approach speed all fit at once.
    return std::min(std::min(dm.x, lm.w), sm.x);
}

bool TrafficJob::IsRacerInAvoidRange(const TrafficVehicleJobContext& c, float signedDistance)
{
    Vector4 m;
    c.fuzzy[2].Evaluate(m, Splat(signedDistance));
    return m.x > 0.0f;
}

// This range starts at 0, unlike the avoid range, so a racer behind the vehicle raises no alarm.
bool TrafficJob::IsRacerInAlarmRange(const TrafficVehicleJobContext& c, float signedDistance)
{
    Vector4 m;
    c.fuzzy[5].Evaluate(m, Splat(signedDistance));
    return m.x > 0.0f;
}

float TrafficJob::AvoidNearestRacer(TrafficVehicleJobContext& c, const Vector4& position, const Vector4& velocity,
                                    const Vector4& direction, const Vector4& speed, bool& reacting, bool& mode2)
{
    (void)speed;
    const TrafficVehicle& v = *c.vehicle;
    // 1. An orphaned vehicle keeps what it had.
    if ((v.flags & TrafficVehicle::kOrphaned) != 0)
    {
        reacting = false;
        // Hands back the held demand, so an orphaned vehicle goes on as it was instead of
        // straightening.
        return v.speedVector.z;
    }
    // 2. and 3.
    const Vector4& forward = c.matrix.rows[2];
    const Vector4 d = Difference(position, c.matrix.rows[3]);
    const float dist = LengthOf(d);
    // A racer exactly abreast gives a dot product of 0 and counts as behind.
    const float s = Dot3(d, forward) > 0.0f ? dist : -dist;
    const float h = Dot3(direction, forward);
    // 4.
    if (!IsRacerInAvoidRange(c, s))
        return 0.0f;
    // 5. A racer standing exactly on the vehicle closes at nothing rather than at NaN.
    const float closing = dist == 0.0f ? 0.0f : Dot3(Difference(Scaled(forward, v.speedVector.x), velocity), d) / dist;
    // 6.
    Vector4 centre;
    float lat = RouteLateralOffset(c, position, centre);
    // The sign is reversed to steer away: a racer at offset 2 gives -1. It must be taken before
    // the next line drops the sign; a racer exactly on the centre line gives 0 and so no demand.
    const float g = -TrafficMath::SignOf(Splat(lat)).x;
    lat = std::fabs(lat);
    // 7.
    float rules[2];
    EvaluateNearestRacerRules(c, rules, s, closing, lat, v.behaviourState == 1, c.params->speedSetSelect != 0, h);
    // 8.
    float weight;
    if (rules[0] + kTieBreak > rules[1])
    {
        // Rule 0 at 0.6 against rule 1 at 0.605 still wins by the tie break and gives a weight of
        // 0.75.
        weight = rules[0] * c.tuning[1].x;
        reacting = rules[0] > 0.0f;
    }
    else
    {
        weight = rules[1] * c.tuning[0].z;
        reacting = false;
    }
    // 9. and 10.
    if (c.driver->controlMode == kSideStepControl)
    {
        // Side step control overrides both rules with a full demand of 1, and reports mode2
        // instead of a reaction so that a different request is sent.
        reacting = false;
        mode2 = true;
        return g * 1.0f;
    }
    return g * weight;
}

// Answers only whether the racer will get to the vehicle's surroundings within the horizon; it
// changes no swerve demand.
bool TrafficJob::CheckOncomingRacer(TrafficVehicleJobContext& c, const Vector4& position, const Vector4& velocity,
                                    const Vector4& direction, const Vector4& speed)
{
    (void)direction;
    (void)speed;
    const TrafficVehicle& v = *c.vehicle;
    // 1. to 3.
    if ((v.flags & TrafficVehicle::kOrphaned) != 0)
        return false;
    // These vehicles count as hit before any distance is looked at.
    if (v.physicalDrivingMode == kStopMode || c.driver->controlMode == kSideStepControl)
        return true;
    // 4. and 5.
    const Vector4& forward = c.matrix.rows[2];
    const Vector4& at = c.matrix.rows[3];
    const Vector4 d = Difference(position, at);
    const float dist = LengthOf(d);
    const float s = Dot3(d, forward) > 0.0f ? dist : -dist;
    if (!IsRacerInAlarmRange(c, s))
        return false;
    // 6. The range test leaves dist above 0.
    const Vector4 own = Scaled(forward, v.speedVector.x);
    const Vector4 relative = Difference(own, velocity);
    const float closing = Dot3(relative, d) / dist;
    // 7. and 8.
    Vector4 centre;
    const float lat = std::fabs(RouteLateralOffset(c, position, centre));
    if (!(EvaluateOncomingRacerRule(c, s, closing, lat) > 0.0f))
        return false;
    // 9. to 11. Moving the same way makes the relative speed negative.
    float r = std::sqrt(Dot3(relative, relative));
    // The negative sign is enough to make the final test fail, so a racer driving the same way
    // never counts.
    if (Dot3(own, velocity) > 0.0f)
        r = -r;
    const float reach = std::sqrt(Dot3(Difference(centre, at), Difference(centre, at)));
    // At a relative speed of 30 and a horizon of 2 s, a point on the route up to 60 away is a hit.
    return r >= 0.0f && r * c.params->horizon >= reach;
}

void TrafficJob::UpdateSignals(TrafficVehicleJobContext& c, const TrafficDriver& driver)
{
    TrafficVehicle& v = *c.vehicle;
    const float z = std::fabs(v.speedVector.z);
    const float p = driver.personality;
    // 1. and 2.
    const bool wokenProxy = v.bindingMode == kWokenProxy;
    // A hazard rules out the ordinary swerve candidate and both turn signals, and is itself a
    // reason for the lamp request unless it is a woken proxy.
    const bool hazard = v.physicalDrivingMode == kChaseMode || wokenProxy;
    bool candidate = z > kSignalSwerve && v.speedVector.x >= kSignalSpeed && driver.controlMode != kStopControl &&
                     (driver.controlMode != kCautiousControl || p < kCautiousPersonality) && !hazard;
    // 3. and 4.
    v.StartHorn(candidate && z < kHornSwerveLimit && p <= kHornPersonality, c.random);
    if (v.physicalDrivingMode == kStopMode)
    {
        // The stop mode makes the vehicle a candidate whatever its speed or swerve, which also
        // opens the way to the lamp request below.
        candidate = true;
        if (p <= kHornPersonality)
            v.StartHorn(true, c.random);
    }
    else
        v.StartHorn(false, c.random);
    // 5.
    const bool request =
        ((candidate && p >= kLampRequestPersonality) || (hazard && p < kHazardLampPersonality)) && !wokenProxy;
    // The bit is written both ways each time, so a request ends as soon as its cause does.
    v.lampFlags = uint16_t(request ? v.lampFlags | TrafficVehicle::kLampRequest
                                   : v.lampFlags & ~TrafficVehicle::kLampRequest);
    // 6.
    if (driver.WantsSignal1() && !hazard)
    {
        // The other signal is stopped before this one starts, so the two never run together. If
        // the driver wants both, the first wins; under a hazard both are off.
        v.StartSecondBlink(false);
        v.SetIndicator(true);
    }
    else if (driver.WantsSignal2() && !hazard)
    {
        v.SetIndicator(false);
        v.StartSecondBlink(true);
    }
    else
    {
        v.SetIndicator(false);
        v.StartSecondBlink(false);
    }
    // 7.
    v.UpdateLamps(c.params->dt, c.lightStep, c.random);
}
