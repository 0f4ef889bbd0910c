// The car-select screen's orbit camera.
#include <algorithm>
#include <cmath>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/behaviours/camera_inputs.h"
#include "camera/effects/camera_collision.h"
#include "camera/effects/camera_math.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kSqrt3 = 1.7320508f;
// The orbit's radius: the offset (0, 0, -sqrt 3) scaled by 4.
constexpr float kOrbitScale = 4.0f;

Matrix44 Identity()
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// Multiplies v as a row vector by the upper three rows alone, so the matrix's translation never
// enters and w passes through. Update relies on this to turn both directions and the eye offset,
// then adds the centre itself.
Vector4 Turned(const Matrix44& m, const Vector4& v)
{
    return Vector4{m.rows[0].x * v.x + m.rows[1].x * v.y + m.rows[2].x * v.z,
                   m.rows[0].y * v.x + m.rows[1].y * v.y + m.rows[2].y * v.z,
                   m.rows[0].z * v.x + m.rows[1].z * v.y + m.rows[2].z * v.z, v.w};
}

bool Near(const Vector4& a, const Vector4& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}
} // namespace

// Reset leaves active alone, so it is cleared here; until Enter sets it, Update returns before
// marking the pose valid.
void CarSelectCameraBehaviour::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    Reset();
    active = 0;
}

// Clears car and raises snap, neither of which Enter sets. A caller therefore resets first, then
// assigns the car, then enters; a reset after the assignment would lose the car.
void CarSelectCameraBehaviour::Reset()
{
    savedPose = Identity();
    savedFieldOfView = 1.5707964f;
    angles = {-0.043585904f, -0.5650869f, 0.18083335f, -0.043585904f};
    angularVelocity = {};
    zoomOffset = kZoomHigh;
    factors[0] = factors[1] = 0.9f;
    words[0] = words[1] = 0;
    pose.fieldOfView = 90.0f;
    snap = 1;
    rollResetActive = 0;
    rollResetTimer = 0.0f;
    car = -1;
}

void CarSelectCameraBehaviour::Enter()
{
    savedPose = Identity();
    savedFieldOfView = 1.5707964f;
    angles = {0.10797342f, -2.6773758f, 0.0f, 0.10797342f};
    angularVelocity = {};
    zoomOffset = kZoomHigh;
    rollResetActive = 0;
    rollResetTimer = 0.0f;
    active = 1;
}

void CarSelectCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (active == 0)
        return;
    pose.flags |= CameraPose::kValid;
    float dt = 0.0f;
    const CameraVehicleLinks* v = context != nullptr ? &context->vehicles : nullptr;
    // Without a step dt is 0: the angles hold, though the rates below still ease because that
    // easing is per update.
    if (v == nullptr || v->simulationStep == nullptr || !v->simulationStep(&dt))
        dt = 0.0f;

    using namespace CameraInputs;
    const ControllerState* c = links.controller != nullptr ? links.controller(0) : nullptr;
    Vector4 target{Shaped(c, kMoveUp, kMoveDown) * 0.5f, -Shaped(c, kMoveLeft, kMoveRight) * 0.5f,
                   Shaped(c, kTiltRight, kTiltLeft) * 0.5f, 0.0f};
    const float zoomStep = Shaped(c, kIncreaseFov, kDecreaseFov) * 0.5f;

    // Both roll inputs down: the roll snaps level and stays there for ten frame steps.
    if ((IsHeldOrPressed(c, kTiltLeft) && IsHeldOrPressed(c, kTiltRight)) || rollResetActive != 0)
    {
        target.z = 0.0f;
        angularVelocity.z = 0.0f;
        angles.z = 0.0f;
        // The update that arms the timer does not count it down. With dt 0.125 it starts at 1.25,
        // ten updates bring it to 0, and the next one clears the flag with the roll still held
        // level.
        if (rollResetActive == 0)
        {
            rollResetActive = 1;
            rollResetTimer = 10.0f * dt;
        }
        else if (rollResetTimer <= 0.0f)
        {
            rollResetActive = 0;
            rollResetTimer = 0.0f;
        }
        else
        {
            rollResetTimer -= dt;
        }
    }
    // Closes a tenth of the gap per update: from rest toward 0.5 the rate goes 0.05, then 0.095.
    angularVelocity += (target - angularVelocity) * 0.1f;
    angles += angularVelocity * dt;
    const uint32_t mode = links.carSelectMode != nullptr ? links.carSelectMode() : 0;
    // The upper limit stays short of a vertical view, where the look frame's up vector would be
    // parallel to the view. Yaw is left unclamped.
    angles.x = std::clamp(angles.x, 0.0f, mode == 2 ? kScreenPitchLimit : kPitchLimit);
    angles.z = std::clamp(angles.z, kRollLow, kRollHigh);

    const float cp = std::cos(angles.x), sp = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float radius = kOrbitScale * kSqrt3;
    const Vector4 eye{-cp * sy * radius, sp * radius, -cp * cy * radius, 1.0f};
    Matrix44 local;
    CameraMath::BuildLookFrame(local, eye, Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    // Roll mixes the right and up rows about the forward row, so the aim at the centre is
    // unchanged.
    const float cr = std::cos(angles.z), sr = std::sin(angles.z);
    const Vector4 right = local.rows[0] * cr + local.rows[1] * sr;
    const Vector4 up = local.rows[1] * cr - local.rows[0] * sr;
    local.rows[0] = right;
    local.rows[1] = up;

    Matrix44 frame = Identity();
    Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
    const Matrix44* vehicle = v != nullptr ? v->VehicleWorldCarMatrix(car) : nullptr;
    if (vehicle != nullptr)
    {
        frame = *vehicle;
        Vector4 reference{};
        if (v->carReferenceVector != nullptr)
            v->carReferenceVector(car, &reference);
        // The reference height is added along the world's y, not the car's own up. Without a
        // vehicle matrix the orbit is round the world origin.
        centre = Vector4{frame.rows[3].x, frame.rows[3].y + reference.y, frame.rows[3].z, 1.0f};
    }
    for (int32_t r = 0; r < 3; ++r)
    {
        pose.matrix.rows[r] = Turned(frame, local.rows[r]);
        pose.matrix.rows[r].w = 0.0f;
    }
    const Vector4 offset = Turned(frame, eye);
    pose.matrix.rows[3] = Vector4{centre.x + offset.x, centre.y + offset.y, centre.z + offset.z, 1.0f};
    pose.fieldOfView = kBaseFieldOfView;

    // Taking the new pose as the kept one stops the comparison below from holding on to a view
    // from before the reset.
    if (snap != 0)
    {
        savedPose = pose.matrix;
        savedFieldOfView = pose.fieldOfView;
    }
    if (std::fabs(savedFieldOfView - pose.fieldOfView) < kJitter)
        pose.fieldOfView = savedFieldOfView;
    // A car that stands and no input: the pose stays exactly the one kept.
    bool still = true;
    for (int32_t r = 0; r < 4; ++r)
        still = still && Near(pose.matrix.rows[r], savedPose.rows[r], kJitter);
    // While still, the kept pose is not replaced by the new one, so slow drift adds up against it
    // and shows once a lane exceeds kJitter.
    if (still)
        pose.matrix = savedPose;
    pose.blurIntensity = 10.0f;
    pose.farFocus = 40.0f;
    // Saved before zoom and collision, so neither feeds into the next update's stillness test.
    savedFieldOfView = pose.fieldOfView;
    savedPose = pose.matrix;
    if (snap == 0)
    {
        zoomOffset = std::clamp(zoomOffset + zoomStep, kZoomLow, kZoomHigh);
        pose.fieldOfView = std::clamp(zoomOffset + pose.fieldOfView, 10.0f, 100.0f);
    }
    if (context != nullptr)
    {
        const int32_t player = context->activePlayer >= 0 ? context->activePlayer : 0;
        if (context->cameraChanged[player] == 0)
        {
            const CameraCollisionView& view = context->collisionView[player];
            // The look point is one unit ahead of the eye along its forward row.
            const Vector4 look = pose.matrix.rows[3] + pose.matrix.rows[2];
            CameraCollision::ResolveWorld(pose, look, view.firstBatch, int32_t(view.batchCount), true, false);
        }
    }
    snap = 0;
}
