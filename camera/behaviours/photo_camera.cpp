// The photo-mode camera: placement by probes round the car, then free flight on a leash.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/behaviours/camera_inputs.h"
#include "camera/effects/camera_collision.h"
#include "camera/effects/camera_math.h"
#include "collision/volumes/scene_queries.h"
#include "core/math/rotation_utilities.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The probe ends in the car's frame, probe 1 first: the corners of a box 6 wide and 10 long at
// height 2, then behind, ahead, left and right.
constexpr float kEnds[PhotoCameraBehaviour::kProbes][3] = {
    {PhotoCameraBehaviour::kHalfWidth, PhotoCameraBehaviour::kHeight, PhotoCameraBehaviour::kHalfLength},
    {-PhotoCameraBehaviour::kHalfWidth, PhotoCameraBehaviour::kHeight, PhotoCameraBehaviour::kHalfLength},
    {-PhotoCameraBehaviour::kHalfWidth, PhotoCameraBehaviour::kHeight, -PhotoCameraBehaviour::kHalfLength},
    {PhotoCameraBehaviour::kHalfWidth, PhotoCameraBehaviour::kHeight, -PhotoCameraBehaviour::kHalfLength},
    {0.0f, PhotoCameraBehaviour::kHeight, -PhotoCameraBehaviour::kHalfLength},
    {0.0f, PhotoCameraBehaviour::kHeight, PhotoCameraBehaviour::kHalfLength},
    {-PhotoCameraBehaviour::kHalfWidth, PhotoCameraBehaviour::kHeight, 0.0f},
    {PhotoCameraBehaviour::kHalfWidth, PhotoCameraBehaviour::kHeight, 0.0f},
};

// Points are row vectors: rows 0 to 2 are the frame's axes and row 3 its origin, so (0, y, 0)
// lands y along the car's own up row, which leans with the car.
Vector4 ToWorld(const Matrix44& m, float x, float y, float z)
{
    return Vector4{m.rows[0].x * x + m.rows[1].x * y + m.rows[2].x * z + m.rows[3].x,
                   m.rows[0].y * x + m.rows[1].y * y + m.rows[2].y * z + m.rows[3].y,
                   m.rows[0].z * x + m.rows[1].z * y + m.rows[2].z * z + m.rows[3].z, 1.0f};
}

// The row flattened onto the ground plane and made unit length; zero when it points straight up
// or down (a move along it then goes nowhere rather than to NaN).
Vector4 Flattened(const Vector4& row)
{
    Vector4 out;
    ko::math::vpu::Vector3SafeNormalise(out, Vector4{row.x, 0.0f, row.z, 0.0f},
                                        Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    return out;
}

// R2' = cos R2 - sin R1, R1' = sin R2 + cos R1: the view pitched down by a positive angle.
void Pitch(Matrix44& m, float angle)
{
    // Both new rows are built from the old pair before either is stored. From a level frame the
    // new forward has y = -sin(angle).
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector4 forward = m.rows[2] * c - m.rows[1] * s;
    const Vector4 up = m.rows[2] * s + m.rows[1] * c;
    m.rows[2] = forward;
    m.rows[1] = up;
}

int32_t ActivePlayer(const CameraContext* context)
{
    return context->activePlayer >= 0 ? context->activePlayer : 0;
}
} // namespace

// The zero distance makes the first flight frame move at the slowest speed.
void PhotoCameraBehaviour::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    placementPending = 1;
    probesPosted = 0;
    distanceToCar = 0.0f;
    active = 0;
}

// The pose starts empty each call, so an early return leaves it without a view. A frame that posts
// probes gets its view from PostUpdate; without a vehicle world matrix the camera flies instead,
// and PostUpdate then replaces the flown pose.
void PhotoCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    if (active == 0 || context == nullptr)
        return;
    const int32_t car = context->targetCar;
    const CameraVehicleLinks& v = context->vehicles;
    if (placementPending != 0 && v.VehicleWorldCarMatrix(car) != nullptr)
    {
        PostProbes(car);
        return;
    }
    Fly(car);
}

// The points are kept because PostUpdate places the camera from them, not from the car's later
// position. With no query buffer probesPosted stays 0 and PostUpdate falls back to the displayed
// pose.
void PhotoCameraBehaviour::PostProbes(int32_t car)
{
    const CameraVehicleLinks& v = context->vehicles;
    const Matrix44 m = *v.VehicleWorldCarMatrix(car);
    Vector4 reference{};
    if (v.carReferenceVector != nullptr)
        v.carReferenceVector(car, &reference);
    probePoints[0] = ToWorld(m, 0.0f, reference.y, 0.0f);
    for (int32_t i = 0; i < kProbes; ++i)
        probePoints[i + 1] = ToWorld(m, kEnds[i][0], kEnds[i][1], kEnds[i][2]);
    VX::Scene::SceneQueryBuffer* buffer = links.queryBuffer != nullptr ? links.queryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    VX::Scene::SetBusy(&buffer->state);
    // The probe number sits in the low byte of the tag, where PostUpdate reads it back: 0xC0203 is
    // owner 0xC, group 2, probe 3.
    for (int32_t i = 1; i <= kProbes; ++i)
        VX::Scene::SceneQueryList::AddSegment(buffer->segmentBlocked, kProbeTag + uint32_t(i), kProbeFilter,
                                              0xFF, probePoints[0], probePoints[i], VX::Scene::kNoObject, 0);
    VX::Scene::ClearBusy(&buffer->state);
    probesPosted = 1;
}

// Moves on from the active player's displayed pose, not from this camera's own last one, so moves
// add up only if the shown pose is stored between frames. The speed comes from the distance the
// previous call left.
void PhotoCameraBehaviour::Fly(int32_t car)
{
    const CameraVehicleLinks& v = context->vehicles;
    const CameraPose& stored = context->storedPose[ActivePlayer(context)];
    pose.Copy(stored);
    pose.alternateOn = 0;
    Matrix44& m = pose.matrix;
    const Vector4 p = m.rows[3];
    const Matrix44* carMatrix = v.ActiveCarMatrix(car);
    // With no car the target is the camera itself: the leash has nothing to pull on and the
    // distance becomes just this frame's move.
    const Vector4 t = carMatrix != nullptr ? carMatrix->rows[3] : p;

    // Slower near the car: full speed beyond 10, else the root of a tenth of the distance, at
    // least 0.2.
    const float speed =
        distanceToCar > 10.0f ? 1.0f : std::clamp(std::sqrt(distanceToCar * 0.1f), 0.2f, 1.0f);
    const ControllerState* c = links.controller != nullptr ? links.controller(0) : nullptr;
    using namespace CameraInputs;
    const float pitch = Shaped(c, kLookDown, kLookUp) * 0.01f;
    const float yaw = Shaped(c, kLookRight, kLookLeft) * 0.01f;
    const float roll = Shaped(c, kTiltRight, kTiltLeft) * 0.02f;
    const float sideways = Shaped(c, kMoveLeft, kMoveRight) * 0.1f * speed;
    const float vertical = Shaped(c, kRaiseUp, kLowerDown) * 0.05f * speed;
    const float forwards = Shaped(c, kMoveUp, kMoveDown) * 0.1f * speed;
    const float zoom = Shaped(c, kIncreaseFov, kDecreaseFov) * 0.5f;

    // Until it is placed the camera faces the car, and of the look controls only pitch applies. A
    // NaN car position takes the other branch, which turns the displayed axes without the target.
    if (placementPending != 0 && !std::isnan(t.x) && !std::isnan(t.y) && !std::isnan(t.z))
    {
        CameraMath::BuildLookFrameYUp(m, p, t);
        Pitch(m, pitch);
    }
    else
    {
        // Yaw turns the axes about the world's vertical and leaves their y alone, so a level
        // camera stays level. Pitch about the right row and roll about the forward row follow;
        // another order gives another view.
        const float cy = std::cos(yaw), sy = std::sin(yaw);
        for (int32_t r = 0; r < 3; ++r)
        {
            const float x = m.rows[r].x, z = m.rows[r].z;
            m.rows[r].x = cy * x - sy * z;
            m.rows[r].z = sy * x + cy * z;
        }
        Pitch(m, pitch);
        const float cr = std::cos(roll), sr = std::sin(roll);
        const Vector4 up = m.rows[1] * cr - m.rows[0] * sr;
        const Vector4 right = m.rows[0] * cr + m.rows[1] * sr;
        m.rows[1] = up;
        m.rows[0] = right;
    }

    // The moves follow the rows just turned, flattened, so looking down neither slows a move ahead
    // nor changes the height.
    Vector4 q = p + Flattened(m.rows[0]) * sideways + Flattened(m.rows[2]) * forwards;
    const float dx = q.x - t.x, dz = q.z - t.z;
    // The leash is a circle on the ground plane and ignores height. With a leash of 30, an offset
    // of (18.6, 24.8), 31 long, comes back to (18, 24).
    if (dx * dx + dz * dz > kLeash * kLeash)
    {
        const float length = std::sqrt(dx * dx + dz * dz);
        q.x = t.x + kLeash * dx / length;
        q.z = t.z + kLeash * dz / length;
    }
    // Clamped about the car's height, so a car that climbs or drops can take the camera along with
    // no input.
    q.y = std::clamp(q.y + vertical, t.y - kHeightRange, t.y + kHeightRange);
    const float ex = q.x - t.x, ey = q.y - t.y, ez = q.z - t.z;
    distanceToCar = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (placementPending == 0)
        pose.fieldOfView = std::clamp(pose.fieldOfView + zoom, kNarrowest, kWidest);
    m.rows[3] = q;
    pose.flags |= CameraPose::kValid;

    if (carMatrix != nullptr && context->cameraChanged[ActivePlayer(context)] == 0)
    {
        // A failed push undoes the move but keeps the turn and the zoom.
        if (!CameraCollision::PushOutOfVehicles(pose, v))
            m.rows[3] = stored.matrix.rows[3];
        const CameraCollisionView& view = context->collisionView[ActivePlayer(context)];
        CameraCollision::ResolveWorld(pose, stored.matrix.rows[3], view.firstBatch, int32_t(view.batchCount),
                                      false, false);
    }
}

// Runs after Update in the same frame, once the scene has answered. Placement is decided once:
// with no clear probe the displayed pose is taken and no new probes follow until placementPending
// is set again.
void PhotoCameraBehaviour::PostUpdate()
{
    if (active == 0 || placementPending == 0 || context == nullptr)
        return;
    int32_t clear = 0;
    // Answers count only if this camera posted probes; otherwise a matching tag in the stream
    // could place it at old points.
    const VX::Scene::SceneOutput* output =
        probesPosted != 0 && links.sceneOutput != nullptr ? links.sceneOutput() : nullptr;
    if (output != nullptr)
    {
        const auto& stream = output->results;
        for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
        {
            if (stream.Kind(at) != VX::Scene::kResultBlocked || stream.Size(at) < 5)
                continue;
            const uint8_t* payload = stream.Payload(at);
            uint32_t tag;
            std::memcpy(&tag, payload, sizeof tag);
            const uint32_t probe = tag & 0xFF;
            // Only the eight probes this camera posts; any other number names no probe end.
            if (((tag >> 16) & 0xFF) != kQueryOwner || ((tag >> 8) & 0xFF) != kProbeGroup ||
                payload[4] != 0 || probe == 0 || probe > uint32_t(kProbes))
                continue;
            // The lowest number wins in whatever order the answers come: 5 and then 2 gives 2.
            if (clear == 0 || int32_t(probe) < clear)
                clear = int32_t(probe);
        }
    }
    if (clear != 0)
    {
        CameraMath::BuildLookFrame(pose.matrix, probePoints[clear], probePoints[0],
                                   Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    }
    else
    {
        pose.matrix = context->storedPose[ActivePlayer(context)].matrix;
    }
    pose.fieldOfView = kPlacedFieldOfView;
    pose.flags |= CameraPose::kValid;
    placementPending = 0;
    probesPosted = 0;
}
