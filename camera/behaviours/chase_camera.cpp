// The chase view's set-up and update.
#include "camera/behaviours/camera_behaviours.h"
#include "camera/behaviours/driving_camera_steps.h"
#include "camera/effects/camera_collision.h"
#include "camera/effects/camera_math.h"
#include "camera/effects/camera_shake.h"
#include "core/math/rotation_utilities.h"
#include "core/math/vpu.h"
#include "core/math/vpu_rotation.h"

#include <cmath>
#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kCutsceneRampSeconds = 4.0f;
constexpr float kChasePi = 3.14159265f;
constexpr float kChaseTiny = 1.1920929e-7f;
// Stick deflection below this counts as let go.
constexpr float kOrbitDeflection = 0.3f;
constexpr float kOrbitLookBack = 2.3561945f; // 135 degrees
// The orbit closes this many times the remaining angle per second, up to kOrbitMostRate radians
// per second; the cap takes over once more than 3 radians remain.
constexpr float kOrbitRate = 3.0f;
constexpr float kOrbitMostRate = 9.0f;
constexpr float kChaseFullSpeed = 44.704f; // 100 mph in m/s
constexpr float kFollowLeast = 0.01f;
constexpr float kFollowMost = 0.1f;
constexpr float kLookAheadMost = 22.352f; // 50 mph in m/s
constexpr float kLookAheadStep = 0.75f;
constexpr float kRumbleMost = 5.0f;
constexpr float kAirPitchSmoothing = 0.1f;
constexpr float kStartingYawSmoothing = 1.0f;

// 1/sqrt(x) with one Newton step on the estimate.
float ChaseReciprocalLength(float squared)
{
    // The squared length must be above zero, since the Newton step yields NaN for zero. Update
    // tests u2 before it calls this for the speed.
    const float r = 1.0f / std::sqrt(squared);
    return r + (1.0f - r * r * squared) * (0.5f * r);
}

Vector4 ChaseNormalised(const Vector4& v)
{
    const float r = ChaseReciprocalLength(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * r, v.y * r, v.z * r, 0.0f};
}

Vector4 ChaseCross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float ChaseClamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float ChaseWrap(float angle)
{
    if (angle > kChasePi)
        return angle - 2.0f * kChasePi;
    if (angle < -kChasePi)
        return angle + 2.0f * kChasePi;
    return angle;
}

// A car-space point carried through a frame.
Vector4 CarriedThrough(const Matrix44& frame, const Vector4& p)
{
    Vector4 out = frame.rows[0] * p.x + frame.rows[1] * p.y + frame.rows[2] * p.z + frame.rows[3];
    out.w = 1.0f;
    return out;
}

// The car frame kept level: the car's forward, a right across the world's up, and an up across
// the two.
Matrix44 ChaseLevelledFrame(const Matrix44& m)
{
    // Roll is dropped while heading and pitch stay. For a forward of (0, 0, 1) the crosses give
    // right (1, 0, 0) and up (0, 1, 0). The forward must not be vertical, or the first cross has
    // no length.
    Matrix44 c = {};
    c.rows[2] = m.rows[2];
    c.rows[2].w = 0.0f;
    c.rows[0] = ChaseNormalised(ChaseCross(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, c.rows[2]));
    c.rows[1] = ChaseNormalised(ChaseCross(c.rows[2], c.rows[0]));
    c.rows[3] = m.rows[3];
    c.rows[3].w = 1.0f;
    return c;
}
// The record a reference word of the chase record leads to: the loaded block of the entry the
// word names, when that block holds `words` words; null otherwise.
const uint8_t* ReferencedRecord(const DovResource::THandle& chase, uint32_t word, uint32_t words)
{
    const uint8_t* data = chase.GetData();
    // word counts from zero, so reading word 8 needs 36 bytes. The sum is done in 64 bits before
    // it is compared with the block size.
    if (data == nullptr || uint64_t(word + 1) * 4 > chase.GetBytes())
        return nullptr;
    uint32_t raw;
    std::memcpy(&raw, data + 4 * word, sizeof raw);
    DovResource::THandle referenced;
    referenced.entry.SetRaw(raw);
    if (referenced.GetData() == nullptr || uint64_t(words) * 4 > referenced.GetBytes())
        return nullptr;
    return referenced.GetData();
}

// The shake record: the chase record's words 8 and 9 hold the handle of a record whose word 8
// refers to it. Null unless every record on the way holds the words read.
const uint8_t* ShakeRecord(const DovResource::THandle& chase)
{
    // The handle fills two words, hence the + 2 to have both of them inside the record before the
    // copy.
    const uint8_t* c = CameraRecordWords(chase, ChaseCameraBehaviour::kShakeHolderWord + 2);
    if (c == nullptr)
        return nullptr;
    DovResource::THandle holder;
    std::memcpy(&holder, c + 4 * ChaseCameraBehaviour::kShakeHolderWord, sizeof holder);
    if (CameraRecordWords(holder, ChaseCameraBehaviour::kShakeRecordWord + 1) == nullptr)
        return nullptr;
    // Thirteen words, because Shakes reads up to word 12.
    return ReferencedRecord(holder, ChaseCameraBehaviour::kShakeRecordWord, 13);
}

// Does no bounds check: w must come from a lookup that asked for more than n words. A new read of
// a higher word needs the count in that lookup raised too.
float ChaseReal(const uint8_t* w, uint32_t n)
{
    float v;
    std::memcpy(&v, w + 4 * n, sizeof v);
    return v;
}

// A link that is not set reads as a zero vector, so callers need no test of their own.
Vector4 ChaseRead(void (*link)(int32_t, Vector4*), int32_t car)
{
    Vector4 v{};
    if (link != nullptr)
        link(car, &v);
    return v;
}
} // namespace

// cut starts at 1 so that the first update takes the car's levelled frame and angles outright
// instead of easing from the identity set here.
void ChaseCameraBehaviour::Initialise(CameraContext* ctx)
{
    DrivingCameraBehaviour::Initialise(ctx);
    for (int i = 0; i < 4; ++i)
        impactOscillator[i] = speedOscillator[i] = rumbleOscillator[i] = speedShakeOscillator[i] = 0.0f;
    shakeIntensity = speedFactor = 0.0f;
    freeLook.Initialise();
    CameraShake::Initialise(handheld);
    frame = Matrix44{};
    frame.rows[0].x = frame.rows[1].y = frame.rows[2].z = frame.rows[3].w = 1.0f;
    lift = VehicleLiftState{};
    lookAheadVelocity = lookAhead = lookAngles = Vector4{};
    eyeOffset = lookOffset = targetOffset = Vector4{};
    pitchSmoothing = rollSmoothing = 1.0f;
    yawSmoothing = kStartingYawSmoothing;
    vertical = airTime = rumbleLevel = 0.0f;
    orbitYaw = orbitStep = 0.0f;
    orbitActive = 0;
    boostRamp = 0.0f;
    stationaryBlend = 1.0f;
    frameBlendWeight = 0.5f;
    entered = 1;
    cut = 1;
    airborne = inCutscene = 0;
    cutsceneEndTime = kNoTime;
}

// Update returns through this when it cannot build a view. The mask tells the reasons apart: bit 0
// for settings not loaded, bit 1 for no target car, bit 2 for an inactive car or one without a
// matrix.
void ChaseCameraBehaviour::Fail(uint32_t bit)
{
    pose.failureMask |= uint64_t(1) << bit;
    pose.flags &= ~CameraPose::kValid;
    disabled = 1;
}

// Works in a fixed order: inputs and speeds, orbit and turn rate, the frame that follows the car,
// smoothed angles, offsets and lens, assembly, shakes, then collision. Later steps read fields
// that earlier ones wrote in the same call, such as cut, orbitYaw, yawSmoothing and eyeOffset, so
// moving a step changes which frame's value it sees.
void ChaseCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (settings == nullptr || settings->Loaded == 0)
        return Fail(0);
    const int32_t car = context != nullptr ? context->targetCar : -1;
    if (car == -1)
        return Fail(1);
    const CameraVehicleLinks& links = context->vehicles;
    if (links.carActive == nullptr || !links.carActive(car))
        return Fail(2);
    const Matrix44* carMatrix = links.carWorldMatrix != nullptr ? links.carWorldMatrix(car) : nullptr;
    if (carMatrix == nullptr)
        return Fail(2);
    float dt = 0.0f;
    // When the simulation gives no step dt is 0, and the look-back request and the shakes are
    // skipped altogether.
    const bool running = links.simulationStep != nullptr && links.simulationStep(&dt);
    if (!running)
        dt = 0.0f;
    const float boost = links.boostControl != nullptr ? links.boostControl(car) : 0.0f;

    Matrix44 m = *carMatrix;
    Vector4 stick{};
    if (links.lookAxes != nullptr && links.lookAxes(&stick))
        stick = {stick.x - stick.y, stick.z - stick.w, 0.0f, 0.0f};
    else
        stick = Vector4{};

    // A cutscene's end starts the ramp the speeds come back on.
    bool playing = false;
    if (links.cutscenePlaying != nullptr && links.cutscenePlaying(&playing))
    {
        // Acts on the change from playing to not playing, so the end time is taken once. If the
        // query fails, inCutscene keeps its last value.
        if (inCutscene != 0 && !playing)
        {
            uint64_t now = 0;
            if (links.simulationTime != nullptr && links.simulationTime(&now))
                cutsceneEndTime = now;
        }
        inCutscene = playing ? 1 : 0;
    }

    const bool inWorld = links.carInVehicleWorld != nullptr && links.carInVehicleWorld(car);
    const bool driving = inWorld && inCutscene == 0;
    Vector4 velocity{};
    Vector4 speed{};
    float scalar = 1.0f;
    // Outside the vehicle world or during a cutscene, velocity and speed stay zero and the view
    // behaves as for a standing car.
    if (driving)
    {
        if (links.carVelocity != nullptr)
            links.carVelocity(car, &velocity);
        if (links.carVector != nullptr)
            links.carVector(car, &speed);
        speed = {std::fabs(speed.x), std::fabs(speed.y), std::fabs(speed.z), std::fabs(speed.w)};
        if (links.carVehicleScalar != nullptr)
            scalar = links.carVehicleScalar(car);
        uint64_t now = 0;
        if (cutsceneEndTime != kNoTime && links.simulationTime != nullptr && links.simulationTime(&now))
        {
            // Times are in microseconds. Two seconds after the end, since is 2.0 and both speeds
            // are halved. A clock that reads earlier than the end counts as no time passed, which
            // avoids an unsigned wrap.
            const float since = now >= cutsceneEndTime ? float(now - cutsceneEndTime) * 1e-6f : 0.0f;
            const float ramp = ChaseClamp01(since / kCutsceneRampSeconds);
            velocity = velocity * ramp;
            speed = speed * ramp;
            if (since >= kCutsceneRampSeconds)
                cutsceneEndTime = kNoTime;
        }
    }
    velocity.w = 0.0f;
    const Matrix44 levelled = ChaseLevelledFrame(m);
    const float u2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    // The squared speed times its reciprocal root is the speed; zero is handled apart because the
    // reciprocal does not exist there.
    const float u = u2 > 0.0f ? u2 * ChaseReciprocalLength(u2) : 0.0f;
    const Vector4 direction = u > 0.0f ? velocity * (1.0f / u) : Vector4{};

    // Has to run before the cut test below, since letting go of the stick can raise cut, and
    // before the lag is built from orbitYaw.
    if (entered != 0)
        Orbit(stick, dt);
    if (inWorld)
        TurnRate(car, m);
    const ChaseCameraSettings& st = *settings;

    // The look stick's look-back request; its end snaps the view behind the car.
    if (entered != 0 && running)
    {
        // Falls from 10 at rest to 5 at 44.704 m/s, with 7.5 at half that speed.
        const float upper = 10.0f - 5.0f * std::fmin(u, kChaseFullSpeed) / kChaseFullSpeed;
        freeLook.Update(dt, stick, context->flagBytes[0] != 0, context->flagBytes[1] != 0, context->flagBytes[2],
                        context->targetStationary != 0, -10.0f, upper);
        if (freeLook.FlagFell())
            cut = 1;
    }

    // The travel frame, and the frame the view follows: the levelled car frame at low speed, up
    // to halfway to the travel frame at speed.
    Matrix44 blended = levelled;
    float blend = 0.0f;
    if (inWorld)
    {
        const uint8_t* w = ReferencedRecord(st.record, kTurnRecordWord, 15);
        if (w != nullptr)
            blend = frameBlendWeight * DrivingCameraSteps::RangeFraction(u - ChaseReal(w, 13),
                                                                         ChaseReal(w, 10) - ChaseReal(w, 13));
    }
    blend = ChaseClamp01(blend);
    if (blend > 0.0f && u > 0.0f)
    {
        Vector4 forward = direction;
        // A car travelling backwards has its direction flipped, so the view is not pulled round to
        // face the way it reverses.
        if (inWorld && links.travelDirection != nullptr && links.travelDirection(car) == -1)
            forward = Vector4{} - forward;
        const Vector4 worldUp{0.0f, 1.0f, 0.0f, 0.0f};
        // Leans the up vector from the world's up toward the reverse of the car's forward as the
        // travel direction climbs. At forward.y = 1 it is wholly the latter, which keeps the cross
        // product below from collapsing when the car moves straight up.
        const Vector4 up0 = worldUp + (Vector4{} - levelled.rows[2] - worldUp) * forward.y;
        Matrix44 travel = {};
        travel.rows[2] = forward;
        travel.rows[0] = ChaseNormalised(ChaseCross(up0, forward));
        travel.rows[1] = ChaseNormalised(ChaseCross(forward, travel.rows[0]));
        travel.rows[3] = levelled.rows[3];
        Vector4 remaining;
        ko::math::vpu::InterpolateOrientation(blended, levelled, travel, Vector4{blend, blend, blend, blend},
                                              remaining);
    }
    // Runs after each step that can raise cut. Discarding the followed frame here leaves the
    // follow step below just the gap between the levelled and the blended frame.
    if (cut != 0)
    {
        frame = levelled;
        freeLook.Initialise();
    }
    speedFactor = DrivingCameraSteps::StepSpeedFactor(speedFactor, *context, car, m, boost, dt);

    // Frame follow: at least 0.01 and at most 0.1 radians an update, faster with speed.
    {
        const Vector4 bf = ChaseNormalised(blended.rows[2]);
        const Vector4 ff = ChaseNormalised(frame.rows[2]);
        const float cosine = bf.x * ff.x + bf.y * ff.y + bf.z * ff.z;
        // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp.
        const float angle = std::acos(cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine));
        const float over = std::fmax(u - 2.0f, 0.0f);
        // The share of the angle to close grows with the square of the speed above 2 m/s. At dt
        // 1/60, 3 m/s gives 1 * 0.6 / 60 = 0.01 and 12 m/s gives 1, the whole angle before the
        // cap.
        const float k = ChaseClamp01(over * over * 0.6f * dt);
        const float most = k * angle;
        const float step = most < kFollowLeast ? kFollowLeast : (most > kFollowMost ? kFollowMost : most);
        // Turns a step in radians into a fraction of the way: a step of 0.1 over an angle of 0.5
        // is 0.2. An angle smaller than the step is closed in full, and the floor of 1e-5 prevents
        // a division by zero.
        const float t = std::fmin(1.0f, step / std::fmax(angle, 1e-5f));
        Vector4 remaining;
        ko::math::vpu::InterpolateOrientation(frame, frame, blended, Vector4{t, t, t, t}, remaining);
    }

    // The frame's angles, clipped, and their smoothing at each lane's rate.
    Vector4 a;
    a.w = 0.0f;
    CameraMath::MatrixToEuler(a, frame, &lookAngles, 0.01f);
    // Taken before the clipping below, so after a cut there is no lag except where the clip bites.
    if (cut != 0)
        lookAngles = a;
    // The settings hold divisors of a half turn: 6 would allow 30 degrees either way.
    const float pitchLimit = kChasePi / st.PitchLimitDivisor;
    const float rollLimit = kChasePi / st.RollLimitDivisor;
    a.x = a.x < -pitchLimit ? -pitchLimit : (a.x > pitchLimit ? pitchLimit : a.x);
    a.z = a.z < -rollLimit ? -rollLimit : (a.z > rollLimit ? rollLimit : a.z);
    // TurnRate may have set the rate earlier in this update; for a standing target the settings'
    // reset value wins.
    if (context->targetStationary != 0)
        yawSmoothing = st.YawSmoothingReset;
    const float dt60 = dt * 60.0f;
    // keep is the share of the gap left open after this update. A smoothing of 0.1 leaves 0.9 at
    // dt 1/60 and 0.8 at dt 1/30. The pitch lane is scaled by speed as well, up to its full value
    // at 50, so a standing car has no pitch lag.
    const Vector4 keep{(1.0f - ChaseClamp01(pitchSmoothing * dt60)) * std::fmin(speed.x * 0.02f, 1.0f),
                       1.0f - ChaseClamp01(yawSmoothing * dt60), 1.0f - ChaseClamp01(rollSmoothing * dt60), 0.0f};
    const Vector4 follow{1.0f - keep.x, 1.0f - keep.y, 1.0f - keep.z, 0.0f};
    Vector4 delta;
    delta.w = 0.0f;
    CameraMath::WrapAngleDeltas(delta, lookAngles, a);
    lookAngles = {ChaseWrap(lookAngles.x + follow.x * delta.x), ChaseWrap(lookAngles.y + follow.y * delta.y),
                  ChaseWrap(lookAngles.z + follow.z * delta.z), lookAngles.w};
    // The lag is the smoothed angle minus the clipped one, so adding it to a gives lookAngles
    // again. With a gap of 0.2 and keep 0.9 the view moves 0.02 and the lag is -0.18.
    Vector4 lag{-keep.x * delta.x, -keep.y * delta.y, -keep.z * delta.z, 0.0f};
    // Look-back replaces the yaw lag with a half turn, while the stick's orbit is added to
    // whatever yaw is there.
    if (freeLook.flag != 0)
        lag.y = kChasePi;
    if (std::fabs(orbitYaw) > kChaseTiny)
        lag.y += orbitYaw;
    Vector4 carAngles;
    carAngles.w = 0.0f;
    CameraMath::MatrixToEuler(carAngles, levelled, nullptr, 0.01f);
    // The view's angles measured against the car. The cosine of its yaw, used below, is 1 from
    // straight behind, 0 from the side and -1 when looking back.
    const Vector4 relative = a + lag - carAngles;

    // Offsets and lens.
    targetOffset = st.TargetOffset;
    eyeOffset = st.EyeOffset;
    lookOffset = st.LookOffset;
    const float fov = DrivingCameraSteps::SpeedFieldOfView(st.FovSlow, st.FovFast, st.FovSpeedLow, st.FovSpeedHigh,
                                                           speed.x) +
                      st.FovSpeedBoost * speedFactor;
    boostRamp = DrivingCameraSteps::StepBoostRamp(boostRamp, boost, dt);
    context->renderValue = 5.0f * boostRamp;
    Vector4 relativeCos;
    ko::math::vpu::Vector4Cos(relativeCos, Vector4{relative.y, relative.y, relative.y, relative.y});
    const float cosYaw = relativeCos.x;

    // A wide car keeps its eye further out while the view looks across it.
    Vector4 e1{}, e2{};
    // The length must not be zero since it divides the width. For a car 2 wide and 4 long the
    // ratio is 0.5, so the eye offset shrinks to 0.75 from straight behind and is left whole from
    // the side. The eye's height is not scaled.
    if (inWorld && links.carExtents != nullptr && links.carExtents(car, &e1, &e2) && e2.z != e1.z)
    {
        const float ratio = (e2.x - e1.x) / (e2.z - e1.z);
        const float shape = 1.0f + 0.5f * (ratio - 1.0f) * std::fabs(cosYaw);
        if (std::isfinite(shape))
        {
            eyeOffset.x *= shape;
            eyeOffset.z *= shape;
            eyeOffset.w *= shape;
        }
    }
    // Needs the fresh offsets, whose heights it raises, and must come before the dolly, which
    // moves along the line between them.
    if (inWorld)
        LookAheadAndHeights(car, velocity, speed, dt);
    else
        lookAhead = lookAheadVelocity = Vector4{};

    // The dolly pulls the eye toward the target as the lens widens.
    const Vector4 toTarget = ChaseNormalised(targetOffset - eyeOffset);
    // The constant turns degrees into half the angle in radians. A lens of 90 gives 3.3 - 3.15 =
    // 0.15 toward the target; a lens of 60 gives about -2.16, which moves the eye away.
    const float dolly = 3.15f - 3.15f / std::tan(fov * 0.008726646f) + 0.15f;
    eyeOffset = eyeOffset + toTarget * dolly;

    // Assembly: the look frame turned by the lag and the frame's angles, about the car.
    Matrix44 p;
    CameraMath::BuildLookFrameYUp(p, eyeOffset, targetOffset);
    // Until the car's position is added back at the end, the eye is kept relative to the car, so
    // the two turns below swing it round the car and not round the world origin.
    p.rows[3] = p.rows[3] + lookAhead * std::fabs(cosYaw) - lookOffset;
    ko::math::vpu::Matrix44RotateByEuler(p, lag);
    ko::math::vpu::Matrix44RotateByEuler(p, a);
    // Gives the look offset back along the car's own forward, in full from behind, reversed when
    // looking back and not at all from the side.
    Vector4 q = p.rows[3] + levelled.rows[2] * (cosYaw * lookOffset.z);
    q.w = 0.0f;
    const Vector4 target = CarriedThrough(levelled, targetOffset) - levelled.rows[3];
    // The turns decide where the eye sits; the forward row is then aimed again at the target, so
    // smoothing does not swing the target out of the view.
    const Vector4 aim = ChaseNormalised(target - q);
    p.rows[2] = aim;
    p.rows[0] = ChaseCross(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, aim);
    p.rows[1] = ChaseCross(aim, p.rows[0]);
    p.rows[3] = levelled.rows[3] + q;
    p.rows[3].w = 1.0f;

    // Sets pitchSmoothing after this update has used it, so taking off or landing affects the
    // pitch from the next update on.
    if (inWorld)
        Airborne(car, dt);
    // The shakes go in once the view is assembled and leave lookAngles and frame alone, so they do
    // not feed back into the smoothing.
    if (inWorld && running)
        Shakes(car, p, speed, scalar, dt);

    const int32_t player = context->activePlayer >= 0 ? context->activePlayer : 0;
    DrivingCameraSteps::GuardMatrix(p, context->storedPose[player].matrix);
    // Cleared after its last reader; an earlier clear would lose the snap of the angles.
    cut = 0;

    // Output, kept out of the cars and the world.
    pose.matrix = p;
    pose.fieldOfView = fov;
    pose.spare = context->flagBytes[2];
    pose.flags |= kPoseFlags;
    // Lifting over the cars comes first, so the world test sees the lifted eye. The lift aims at
    // the target raised with speed, the world test at the settings' own target.
    CameraCollision::LiftAboveVehicles(lift, pose.matrix, links, true, true, true,
                                       CarriedThrough(levelled, targetOffset), true, car);
    if (context->cameraChanged[player] == 0)
    {
        const CameraCollisionView& view = context->collisionView[player];
        CameraCollision::ResolveWorld(pose, CarriedThrough(levelled, st.TargetOffset), view.firstBatch,
                                      int32_t(view.batchCount), true, true);
    }
    // Marks just the updates on which look-back starts or ends.
    if (freeLook.flag != freeLook.previousFlag)
        pose.flags |= kLookChangedFlag;
    pose.alternateOn = 0;
}

void ChaseCameraBehaviour::Orbit(const Vector4& stick, float dt)
{
    const float length = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    const float m = ChaseClamp01(length);
    const bool active = m >= kOrbitDeflection;
    float goal = 0.0f;
    if (!active)
    {
        // Let go from beyond the look-back angle: spring back behind the car at once.
        if (std::fabs(orbitYaw) > kOrbitLookBack)
        {
            cut = 1;
            orbitYaw = orbitStep = 0.0f;
        }
    }
    else
    {
        const float ny = stick.y / length;
        // Stick forward gives 0, sideways a quarter turn and straight back a half turn, with the
        // sign taken from x. The length cannot be zero here because the deflection has passed its
        // threshold.
        goal = std::acos(ny < -1.0f ? -1.0f : (ny > 1.0f ? 1.0f : ny));
        if (stick.x > 0.0f)
            goal = -goal;
        // Below 135 degrees the angle scales with deflection: half a push sideways asks for 0.785
        // radians. Beyond that the full angle is used.
        if (std::fabs(goal) < kOrbitLookBack)
            goal *= m;
    }
    if (active && orbitActive == 0 && std::fabs(orbitYaw) < 0.025f * kChasePi && std::fabs(goal) > kOrbitLookBack)
        orbitYaw = goal; // pulled back from rest: look back without sweeping round
    else
    {
        float delta = CameraMath::WrapAngleDelta(orbitYaw, goal);
        if (active)
        {
            // Past a quarter turn the sweep keeps its direction rather than reversing the short way.
            if (std::fabs(orbitStep) > 0.5f * kChasePi && delta * orbitStep < 0.0f)
                delta += (orbitStep > 0.0f ? 1.0f : -1.0f) * 2.0f * kChasePi;
            else
                orbitStep = delta;
        }
        if (std::fabs(delta) > kChaseTiny)
        {
            // With a gap of 1 radian and dt 1/60 the step is 0.05; the cap at that dt is 0.15.
            float step = delta * dt * kOrbitRate;
            const float most = kOrbitMostRate * dt;
            step = step < -most ? -most : (step > most ? most : step);
            orbitYaw += step;
            if (orbitYaw > kChasePi)
                orbitYaw -= 2.0f * kChasePi;
            else if (orbitYaw < -kChasePi)
                orbitYaw += 2.0f * kChasePi;
        }
    }
    // Stored last, because the test for a pull from rest needs the previous update's value.
    orbitActive = active ? 1 : 0;
}

void ChaseCameraBehaviour::TurnRate(int32_t car, const Matrix44& vehicle)
{
    // A turn record that is not loaded, or too short, gives the rate the view starts with. Keeping
    // the last rate instead would keep the reset of a car that once stood (0 in the car data): the
    // view would never turn again.
    const uint8_t* w = ReferencedRecord(settings->record, kTurnRecordWord, 15);
    if (w == nullptr)
    {
        yawSmoothing = kStartingYawSmoothing;
        return;
    }
    const CameraVehicleLinks& links = context->vehicles;
    const Vector4 body = ChaseRead(links.carBodyVector, car);
    const Vector4& up = vehicle.rows[1];
    // The part of the body vector that lies along the car's own up.
    const float h = body.x * up.x + body.y * up.y + body.z * up.z;
    const float a = ChaseRead(links.carMotionVector, car).x;
    const float b = ChaseRead(links.carModelVector, car).x;
    const float verticalTerm =
        1.0f - DrivingCameraSteps::RangeFraction(std::fabs(h) - ChaseReal(w, 12), ChaseReal(w, 9) - ChaseReal(w, 12));
    const float most = ChaseReal(w, 8);
    const float change = verticalTerm - vertical;
    // Moves by at most word 8 in one call, without regard to dt.
    vertical += change > most ? most : (change < -most ? -most : change);
    const float motionTerm =
        DrivingCameraSteps::RangeFraction(std::fabs(a) - ChaseReal(w, 13), ChaseReal(w, 10) - ChaseReal(w, 13));
    const float slow = ChaseReal(w, 11);
    // The smaller of the two terms decides, so either one at zero holds the rate at word 11, and
    // word 14 is reached when both are 1.
    const float base = slow + (ChaseReal(w, 14) - slow) * (vertical < motionTerm ? vertical : motionTerm);
    // Blends from the base toward the settings' fast rate with the size of b: 22.5 goes halfway,
    // 45 or more all the way.
    yawSmoothing = base + (settings->YawSmoothingFast - base) * ChaseClamp01(std::fabs(b) / 45.0f);
}

void ChaseCameraBehaviour::LookAheadAndHeights(int32_t car, const Vector4& velocity, const Vector4& speed, float dt)
{
    const CameraVehicleLinks& links = context->vehicles;
    // A look-ahead record that cannot be read whole leaves the view without look-ahead, and the
    // eye and target at the settings' heights (its speed range scales them).
    const uint8_t* w = ReferencedRecord(settings->record, kLookAheadRecordWord, 21);
    if (w == nullptr)
    {
        lookAhead = lookAheadVelocity = Vector4{};
        return;
    }
    {
        Vector4 acc{};
        const int32_t player = context->activePlayer >= 0 ? context->activePlayer : 0;
        context->effects[player].GetAcceleration(acc);
        const auto zero = [](const Vector4& v)
        { return std::fabs(v.x) <= kChaseTiny && std::fabs(v.y) <= kChaseTiny && std::fabs(v.z) <= kChaseTiny; };
        // Both vectors must be non-zero before the velocity is normalised. If either is zero, the
        // forward goal stays 0 and the braking rate is used.
        const bool both = !zero(velocity) && !zero(acc);
        float along = 0.0f;
        bool braking = true;
        if (both)
        {
            const Vector4 d = ChaseNormalised(velocity);
            along = acc.x * d.x + acc.y * d.y + acc.z * d.z;
            // The part of the acceleration along the motion is held to 22.352 either way, which
            // keeps the fraction taken of it below at 1 or less.
            along = along < -kLookAheadMost ? -kLookAheadMost : (along > kLookAheadMost ? kLookAheadMost : along);
            braking = along < 0.0f;
        }
        Vector4 goal{};
        if (std::fabs(velocity.x) > 0.1f || std::fabs(velocity.z) > 0.1f)
        {
            const float h = acc.y;
            const float gain = h > 0.0f ? ChaseReal(w, 14) : ChaseReal(w, 18);
            const float c = h > 0.0f ? ChaseReal(w, 13) : ChaseReal(w, 17);
            goal.y = gain * DrivingCameraSteps::RangeFraction(std::fabs(c * h), ChaseReal(w, 19));
        }
        // A rate word of zero (bad data) holds the vertical lane where it is.
        const float rate = ChaseReal(w, 20);
        // The rate word divides the gap and so acts as a time: a gap of 1 with a rate of 0.5 moves
        // 2 units a second.
        lookAheadVelocity.y = rate != 0.0f && std::isfinite(rate) ? (goal.y - lookAhead.y) / rate : 0.0f;
        const float p = DrivingCameraSteps::RangeFraction(speed.x - ChaseReal(w, 11), ChaseReal(w, 12) - ChaseReal(w, 11));
        // Two parts add up: one from acceleration, with separate gains for braking and speeding
        // up, and one from speed. Braking at 11.176 gives half of word 9 plus p times word 16.
        if (both)
            goal.z = (std::fabs(along) / kLookAheadMost) * (braking ? ChaseReal(w, 9) : ChaseReal(w, 8)) +
                     p * ChaseReal(w, 16);
        const float k = braking ? ChaseReal(w, 10) : ChaseReal(w, 15);
        const float e = std::fabs(ChaseRead(links.carFurtherVector, car).x);
        float change = goal.z - lookAhead.z;
        change = change < -kLookAheadStep ? -kLookAheadStep : (change > kLookAheadStep ? kLookAheadStep : change);
        // e raises the rate from k toward the full change: at 0 it is k, at 1 it is 1.
        lookAheadVelocity.z = change * (k + (1.0f - k) * e);
        lookAheadVelocity.x = lookAheadVelocity.w = 0.0f;
        lookAhead = lookAhead + lookAheadVelocity * dt;
        lookAhead.x = 0.0f;
        lookAhead.w = 0.0f;
    }

    // The eye and target rise toward the height record's values with the car's own speed.
    const uint8_t* hw = ReferencedRecord(settings->record, kHeightRecordWord, 10);
    if (hw == nullptr)
        return;
    // Reads the car's vector again because speed may be zeroed by a cutscene or scaled by the ramp
    // after it; the heights follow the unscaled value.
    Vector4 current{};
    if (links.carVector != nullptr)
        links.carVector(car, &current);
    const float p =
        DrivingCameraSteps::RangeFraction(std::fabs(current.x) - ChaseReal(w, 11), ChaseReal(w, 12) - ChaseReal(w, 11));
    // eyeOffset.y still equals the settings' height here, so p = 1 lands on the record's height.
    // From 2 toward 3 with p = 0.5 the eye rises to 2.5.
    eyeOffset.y += (ChaseReal(hw, 9) - settings->EyeOffset.y) * p;
    targetOffset.y += (ChaseReal(hw, 8) - settings->TargetOffset.y) * p;
}

void ChaseCameraBehaviour::Airborne(int32_t car, float dt)
{
    const CameraVehicleLinks& links = context->vehicles;
    bool touching = false;
    // Stops at the first wheel that touches. Without the contact link the car counts as grounded,
    // and without the airborne test below it cannot be airborne either.
    for (int32_t i = 0; i < 4 && !touching; ++i)
        touching = links.wheelGroundContact == nullptr || links.wheelGroundContact(car, i);
    const float test = links.airborneTest != nullptr ? links.airborneTest(car) : 0.0f;
    uint8_t flag = 0;
    float scalar = 0.0f;
    const bool resting =
        links.motionSummary != nullptr && links.motionSummary(car, &flag, &scalar) && flag != 0 && scalar < 1.0f;
    if (!touching && test > 0.0f && !resting)
    {
        // The first airborne update restarts the clock at 0; later ones add dt.
        if (airborne == 0)
        {
            airborne = 1;
            airTime = 0.0f;
        }
        else
            airTime += dt;
        // Closes a tenth of the gap per call: from 1 the value goes to 0.91, then 0.829. A lower
        // value leaves more pitch lag, so the view tips more slowly than the car.
        pitchSmoothing += (kAirPitchSmoothing - pitchSmoothing) * 0.1f;
    }
    else
    {
        airborne = 0;
        pitchSmoothing += (settings->PitchSmoothingRest - pitchSmoothing) * 0.1f;
    }
}

// Each shake takes the camera matrix left by the one before, so their order is part of the result.
// Levels and oscillators persist between updates.
void ChaseCameraBehaviour::Shakes(int32_t car, Matrix44& camera, const Vector4& speed, float scalar, float dt)
{
    const CameraVehicleLinks& links = context->vehicles;
    const ChaseCameraSettings& st = *settings;

    // Hand-held wobble, stronger toward the vehicle's speed scalar.
    Vector4 wobble;
    for (int i = 0; i < 4; ++i)
    {
        const float lane = (&speed.x)[i];
        // The cube keeps the wobble faint until the speed nears the scalar: a fraction of 0.5
        // gives 0.15, a fraction of 1 gives 1.2.
        const float f = DrivingCameraSteps::RangeFraction(lane, scalar);
        (&wobble.x)[i] = f * f * f * 1.2f;
    }
    CameraShake::UpdateHandheld(handheld, 1, wobble, Vector4{1.0f, 1.0f, 1.0f, 1.0f}, Vector4{dt, dt, dt, dt});
    camera = DrivingCameraSteps::ExpressInFrame(handheld.shakeMatrix, camera);

    // Collision: the shake record's tuning, the in-car one without it.
    DrivingCameraSteps::CollisionShakeScales scales = DrivingCameraSteps::kInCarCollisionShake;
    if (const uint8_t* w = ShakeRecord(st.record))
        scales = {ChaseReal(w, 8), ChaseReal(w, 9), ChaseReal(w, 12), ChaseReal(w, 11), ChaseReal(w, 10)};
    DrivingCameraSteps::CollisionShake(shakeIntensity, impactOscillator, camera, st.shakeB, *context, car, speed.x,
                                       dt, scales);

    // Rumble from the wheels, at least the boost's.
    float peak = 0.0f;
    for (int32_t i = 0; i < 4 && links.wheelRumble != nullptr; ++i)
    {
        float r = 0.0f, q = 0.0f;
        // Takes the strongest wheel, not the sum. An r of 0.4 counts as 2 times q, and an r of 1
        // or more as 5 times q.
        if (links.wheelRumble(car, i, &r, &q))
            peak = std::fmax(peak, std::fmin(std::fmax(0.0f, 5.0f * r), kRumbleMost) * q);
    }
    rumbleLevel = DrivingCameraSteps::MoveToward(rumbleLevel, peak, 100.0f * dt, 100.0f * dt);
    const float boost = links.boostControl != nullptr ? links.boostControl(car) : 0.0f;
    // The floor is written back into rumbleLevel, so after a boost ends the rumble fades at the
    // rate above, about 1.67 per update at dt 1/60, instead of stopping at once.
    rumbleLevel = std::fmax(rumbleLevel, 3.0f * boost);
    CameraShake::ApplyRandomShake(rumbleOscillator, camera, st.shakeC, Vector4{1.0f, 1.0f, 1.0f, 1.0f},
                                  context->random, 60.0f * dt, 0.1f * rumbleLevel);

    // Speed.
    CameraShake::ApplyRandomShake(speedShakeOscillator, camera, st.shakeA, Vector4{}, context->random, dt,
                                  1.5f * speedFactor);
}
