// The overhead, finish-line, idle and hold views.
#include <algorithm>
#include <cmath>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/behaviours/camera_inputs.h"

using KoMathVPU::Vector4;

namespace
{
// Null comes back only for a null context. The pointer refers to the context's own storage, so
// callers copy from it.
const CameraPose* StoredPose(const CameraContext* context)
{
    if (context == nullptr)
        return nullptr;
    return &context->storedPose[context->activePlayer >= 0 ? context->activePlayer : 0];
}
} // namespace

// The pose is marked valid here, before the first Update, but an Update while inactive takes that
// away again.
void OverheadCameraBehaviour::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    height = kHeight;
    tiltX = tiltZ = 0.0f;
    active = 0;
    pose.flags |= CameraPose::kValid;
}

void OverheadCameraBehaviour::Update()
{
    // Resetting first means that the early return for an inactive view leaves a pose that is not
    // valid.
    pose.Reset();
    disabled = 0;
    if (active == 0 || context == nullptr)
        return;
    const int32_t car = context->targetCar;
    const CameraVehicleLinks& v = context->vehicles;
    const KoMathVPU::Matrix44* m = v.ActiveCarMatrix(car);
    if (m == nullptr)
    {
        // The context was checked above, so StoredPose cannot return null here.
        pose.Copy(*StoredPose(context));
        return;
    }
    // Without a step the tilts stand still, but the view is still placed over the car.
    float dt = 0.0f;
    if (v.simulationStep == nullptr || !v.simulationStep(&dt))
        dt = 0.0f;
    using namespace CameraInputs;
    const ControllerState* c = links.localController != nullptr ? links.localController() : nullptr;
    const float stickA = Value(c, kRotateRight) - Value(c, kRotateLeft);
    const float stickB = Value(c, kRotateUp) - Value(c, kRotateDown);
    // A full stick turns one radian a second, so a step of 0.05 changes the tilt by 0.05 until the
    // limit holds it.
    tiltZ = std::clamp(tiltZ - stickA * dt, -kTiltLimit, kTiltLimit);
    tiltX = std::clamp(tiltX - stickB * dt, -kTiltLimit, kTiltLimit);

    // tiltZ turns the frame about world z, and tiltX then tips up and forward about the right row.
    // The rows stay orthonormal for any pair of tilts. At zero they are right +x, up +z and
    // forward -y.
    const float cp = std::cos(tiltZ), sp = std::sin(tiltZ);
    const float cy = std::cos(tiltX), sy = std::sin(tiltX);
    pose.matrix.rows[0] = {cp, sp, 0.0f, 0.0f};
    pose.matrix.rows[1] = {sp * sy, -cp * sy, cy, 0.0f};
    pose.matrix.rows[2] = {sp * cy, -cp * cy, -sy, 0.0f};
    const Vector4& p = m->rows[3];
    // The height goes along world y whatever the tilt, so the camera stays directly over the car
    // while its aim swings away.
    pose.matrix.rows[3] = {p.x, p.y + height, p.z, 1.0f};
    pose.flags |= CameraPose::kValid;
}

void FinishLineCameraBehaviour::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    active = 0;
    pose.flags |= CameraPose::kValid;
}

void FinishLineCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (active == 0)
        return;
    // Shows whatever Configure last built, so Configure has to run before the view is made active.
    pose.matrix = placement;
    pose.renderTag = 0xFFFF;
    pose.renderFlag = 1;
    pose.flags |= CameraPose::kValid;
}

// Does not activate the view. The axis must be level and of unit length for the rows to be
// orthonormal, because up is fixed at +y and nothing is normalised. For p at the origin and a =
// (0, 0, 1), right is +x and the position is (0, 4, -30).
void FinishLineCameraBehaviour::Configure(uint32_t trigger, const Vector4& p, const Vector4& a)
{
    triggerIndex = trigger;
    // (0, 1, 0) x A.
    placement.rows[0] = {a.z, 0.0f, -a.x, 0.0f};
    placement.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    placement.rows[2] = {a.x, a.y, a.z, 0.0f};
    placement.rows[3] = {p.x - 30.0f * a.x, p.y + 4.0f - 30.0f * a.y, p.z - 30.0f * a.z, 1.0f};
}

void IdleCameraBehaviour::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    for (Vector4& v : vectors)
        v = {};
    vector = {};
    keptPose.Reset();
    firstByte = 1;
    firstReal = -1.0f;
    secondReal = 0.0f;
    bytes[0] = 0;
    bytes[1] = 1;
    bytes[2] = bytes[3] = 0;
    tailBytes[0] = tailBytes[1] = tailBytes[2] = 0;
}

// alternateOn is cleared after the copy, since the stored pose may bring it in set. The vectors,
// firstReal and secondReal keep their values from before; only Initialise resets them.
void IdleCameraBehaviour::Enter()
{
    if (const CameraPose* stored = StoredPose(context))
        keptPose.Copy(*stored);
    keptPose.alternateOn = 0;
    firstByte = 1;
    bytes[1] = 1;
    bytes[2] = bytes[3] = 0;
    tailBytes[1] = 1;
}

// The valid flag is added last, so the view counts as valid even when the stored pose is not, or
// when there is no context and the pose is just the reset one.
void HoldCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (const CameraPose* stored = StoredPose(context))
        pose.Copy(*stored);
    pose.flags |= CameraPose::kValid;
}
