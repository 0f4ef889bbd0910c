/*
 * Carries out set-up and per-frame work for several camera views, most of it for a view placed by
 * bound matrices and a raw data record. Configure checks the record's offsets and addresses, keeps
 * a pointer to the record and binds the paths. Each frame Update then reads the matrices, eases
 * the orientation on from the last saved pose, zooms, resolves collision and posts sight checks.
 * PostUpdate must follow Update, because it collects those answers and saves the pose the next
 * Update starts from. The take, chase and transition set-up is independent of that cycle.
 */
#include "camera/behaviours/camera_behaviours.h"
#include "camera/behaviours/shot_queries.h"
#include "camera/cinematic/tak_camera_player.h"
#include "camera/effects/camera_collision.h"
#include "camera/effects/camera_math.h"
#include "core/math/rotation_utilities.h"

#include <cstring>

namespace
{
// The text a self-relative word of a loaded record points to, or null when the text does not
// lie inside the record or has no terminator there.
const char* SelfRelativeText(const uint8_t* record, uint32_t recordBytes, uint32_t wordOffset)
{
    // The sum is widened to 64 bits so that an offset near the top of the 32-bit range cannot wrap
    // and pass the test.
    if (record == nullptr || uint64_t(wordOffset) + 4 > recordBytes)
        return nullptr;
    int32_t relative;
    // Copied bytewise because the record promises no alignment.
    std::memcpy(&relative, record + wordOffset, sizeof relative);
    // The offset counts from the word itself, not from the record's start: a word at 32 holding 68
    // leads to byte 100. It may be negative.
    const int64_t at = int64_t(wordOffset) + relative;
    if (at < 0 || at >= int64_t(recordBytes))
        return nullptr;
    const char* text = reinterpret_cast<const char*>(record + at);
    // The search stops at the record's end, so callers can treat the result as an ordinary C
    // string.
    if (std::memchr(text, 0, size_t(recordBytes - uint32_t(at))) == nullptr)
        return nullptr;
    return text;
}

// The block a loaded 32-bit address in the record's word leads to, when the block's `bytes` lie
// inside the record; null otherwise (a cut or hostile record reads as no block).
const uint8_t* LoadedBlockInside(const uint8_t* record, uint32_t recordBytes, uint32_t wordOffset,
                                 uint32_t bytes)
{
    if (record == nullptr || uint64_t(wordOffset) + 4 > recordBytes)
        return nullptr;
    uint32_t address;
    std::memcpy(&address, record + wordOffset, sizeof address);
    const uintptr_t base = reinterpret_cast<uintptr_t>(record);
    // The lower bound is tested first so that the subtraction cannot wrap. With a record at 0x1000
    // of 200 bytes, address 0x1040 and 46 bytes wanted, 64 + 46 = 110 fits. A record based above 4
    // GiB yields null, since the word holds only 32 bits.
    if (address < base || uint64_t(address) - base + bytes > recordBytes)
        return nullptr;
    return record + (address - base);
}

KoMathVPU::Matrix44 IdentityMatrix()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// Parses the text into the path; true when it names at least one component.
bool BindPath(DovBinding::BindingPath& path, const DovBinding::BindingManager* manager, const char* text)
{
    // Cleared before the text is looked at, so null or empty text leaves an empty path and not the
    // previous one.
    path = DovBinding::BindingPath{};
    if (text == nullptr || text[0] == '\0')
        return false;
    path.Parse(text, manager);
    return path.IsValid();
}
} // namespace

void ChaseCameraBehaviour::DampYawWhileStationary()
{
    // Without a context the car counts as moving.
    const float target = context != nullptr && context->targetStationary != 0 ? 1.0f : 0.0f;
    stationaryBlend += (target - stationaryBlend) * 0.1f;
    // The factor compounds over calls: from blend 0 with the car standing, the first call keeps
    // 0.9 of the rate and the second 0.81 of what is left.
    yawSmoothing *= 1.0f - stationaryBlend;
}

bool TakCameraBehaviour::AddTake(const void* entry, uint8_t flag)
{
    if (takeCount >= kTakes)
        return false;
    Take& take = takes[takeCount++];
    // The entry must have kTakeBytes readable bytes; they are copied, so the caller's buffer may
    // go afterwards.
    std::memcpy(take.data, entry, kTakeBytes);
    take.flag = flag;
    return true;
}

void TakCameraBehaviour::SetAnchorPath(const DovBinding::BindingManager* manager, const char* path)
{
    BindPath(anchorPath, manager, path);
    // Points at this object's own path. The anchor is enabled whatever the parse gave, with
    // identity as its starting matrix.
    anchorBinding = &anchorPath;
    anchorMatrix = IdentityMatrix();
    anchorEnabled = 1;
}

void TakCameraBehaviour::SetShakeScalePath(const DovBinding::BindingManager* manager, const char* path)
{
    BindPath(shakeScalePath, manager, path);
    shakeScale = 0.0f;
    shakeScaleBinding = &shakeScalePath;
    shakeEnabled = 1;
}

void BoundCameraBehaviour::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    active = 0;
    AutoZoomParameters defaults;
    AutoZoomController::SetDefaultParameters(defaults);
    autoZoom.Initialise(defaults);
    Reset();
}

// Leaves the active flag, the zoom set-up and the read-once choices alone.
void BoundCameraBehaviour::Reset()
{
    cameraRecord = nullptr;
    cameraRecordBytes = 0;
    cameraData = DovResource::THandle{};
    firstFrame = 1;
    overridePresent = 0;
    savedPose = IdentityMatrix();
    savedFieldOfView = 90.0f;
    trackingSpeed = 0.0f;
    positionMatrix = targetMatrix = overrideMatrix = IdentityMatrix();
    positionSource.path = targetSource.path = overrideSource.path = nullptr;
    positionRead = targetRead = 0;
    positionPath = targetPath = overridePath = DovBinding::BindingPath{};
}

void BoundCameraBehaviour::Configure(const DovBinding::BindingManager* manager, const uint8_t* record,
                                     uint32_t recordBytes, const DovResource::THandle& handle, uint8_t first,
                                     uint8_t second, const char* positionText, const char* targetText,
                                     const char* overrideText)
{
    AutoZoomParameters zoom;
    AutoZoomController::SetDefaultParameters(zoom);
    autoZoomEnabled = 0;
    if (const uint8_t* block = LoadedBlockInside(record, recordBytes, kZoomBlockWord, kZoomBlockBytes))
    {
        std::memcpy(&zoom.targetRadius, block + kZoomRadius, sizeof(float));
        std::memcpy(&zoom.minFov, block + kZoomMinimumFov, sizeof(float));
        std::memcpy(&zoom.maxFov, block + kZoomMaximumFov, sizeof(float));
        zoom.snap = block[kZoomSnap];
        autoZoomEnabled = block[kZoomEnabled];
    }
    autoZoom.Initialise(zoom);
    // Must come before the assignments below, as it clears the record, the handle and the paths.
    Reset();
    // Only the pointer is kept, and Update reads the eye offset and aim block through it each
    // frame, so the bytes must stay in place until the next reset.
    cameraRecord = record;
    cameraRecordBytes = recordBytes;
    cameraData = handle;
    const char* position = positionText != nullptr && positionText[0] != '\0'
                               ? positionText
                               : SelfRelativeText(record, recordBytes, kPositionPathWord);
    const char* target = targetText != nullptr && targetText[0] != '\0'
                             ? targetText
                             : SelfRelativeText(record, recordBytes, kTargetPathWord);
    BindPath(positionPath, manager, position);
    positionSource.path = &positionPath;
    BindPath(targetPath, manager, target);
    targetSource.path = &targetPath;
    overridePresent = 0;
    if (overrideText != nullptr && overrideText[0] != '\0')
    {
        BindPath(overridePath, manager, overrideText);
        overrideSource.path = &overridePath;
        overridePresent = 1;
    }
    positionReadOnce = first;
    targetReadOnce = second;
}

void BoundCameraBehaviour::ReadBoundMatrices(const DovBinding::BindingManager& manager)
{
    // With read-once set, the first call reads and later ones skip until Reset clears the mark.
    if (positionRead == 0 || positionReadOnce == 0)
    {
        positionSource.Read(manager, positionMatrix);
        positionRead = 1;
    }
    if (targetRead == 0 || targetReadOnce == 0)
    {
        targetSource.Read(manager, targetMatrix);
        targetRead = 1;
    }
    if (overridePresent != 0)
        overrideSource.Read(manager, overrideMatrix);
}

void BoundCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    // An inactive camera leaves here, before kValid is set at the end.
    if (active == 0)
        return;
    // Without a manager the matrices keep their last values.
    if (const DovBinding::BindingManager* manager = links.bindingManager != nullptr ? links.bindingManager() : nullptr)
        ReadBoundMatrices(*manager);
    const int32_t player = context != nullptr && context->activePlayer >= 0 ? context->activePlayer : 0;
    // The first frame starts from the player's stored pose, so the view turns away from there;
    // later frames continue from the saved one.
    if (firstFrame != 0 && context != nullptr)
    {
        pose.matrix = context->storedPose[player].matrix;
        pose.fieldOfView = context->storedPose[player].fieldOfView;
    }
    else
    {
        pose.matrix = savedPose;
        pose.fieldOfView = savedFieldOfView;
    }
    // The eye in the position matrix's frame.
    float eye[3] = {};
    // A record too short for the three floats leaves the eye at zero, which puts the camera at the
    // matrix's own position.
    if (cameraRecord != nullptr && uint64_t(kEyeOffsetWord) + 12 <= cameraRecordBytes)
        std::memcpy(eye, cameraRecord + kEyeOffsetWord, sizeof eye);
    // Rows 0 to 2 are the axes and row 3 the translation: with identity axes, translation (10, 0,
    // 0) and eye (0, 2, -5) give (10, 2, -5).
    const KoMathVPU::Matrix44& m = positionMatrix;
    const KoMathVPU::Vector4 position{m.rows[0].x * eye[0] + m.rows[1].x * eye[1] + m.rows[2].x * eye[2] + m.rows[3].x,
                                      m.rows[0].y * eye[0] + m.rows[1].y * eye[1] + m.rows[2].y * eye[2] + m.rows[3].y,
                                      m.rows[0].z * eye[0] + m.rows[1].z * eye[1] + m.rows[2].z * eye[2] + m.rows[3].z,
                                      1.0f};
    const KoMathVPU::Vector4 goal = targetMatrix.rows[3];
    // The override changes what is zoomed on, kept in sight and tested for visibility; the aim
    // stays on the target.
    const KoMathVPU::Vector4 subject = overridePresent != 0 ? overrideMatrix.rows[3] : goal;

    // Aim through the record's screen point, turning toward it at the tracking speed.
    KoMathVPU::Vector4 screen{};
    uint8_t aimAtStart = 0;
    if (const uint8_t* aim = LoadedBlockInside(cameraRecord, cameraRecordBytes, kAimBlockWord, kAimBlockBytes))
    {
        std::memcpy(&screen.x, aim, 4);
        std::memcpy(&screen.y, aim + 4, 4);
        aimAtStart = aim[8];
    }
    KoMathVPU::Matrix44 look, aimed;
    CameraMath::BuildLookFrameYUp(look, position, goal);
    const float f = pose.fieldOfView, a = pose.aspect;
    CameraMath::AimAtScreenPoint(aimed, look, KoMathVPU::Vector4{f, f, f, f}, KoMathVPU::Vector4{a, a, a, a},
                                 screen);
    if (aimAtStart != 0 && firstFrame != 0)
        pose.matrix = aimed;
    else
    {
        const KoMathVPU::Vector4& now = pose.matrix.rows[2];
        const KoMathVPU::Vector4& to = aimed.rows[2];
        // A dot product of 1 means the forward axes agree, so the speed decays; otherwise it eases
        // toward 0.2, from 0 to 0.002, then 0.00398. The steps are per update, regardless of frame
        // time.
        if (now.x * to.x + now.y * to.y + now.z * to.z >= 1.0f)
            trackingSpeed -= trackingSpeed * 0.01f;
        else
            trackingSpeed += (0.2f - trackingSpeed) * 0.01f;
        KoMathVPU::Matrix44 turned;
        KoMathVPU::Vector4 remaining;
        const float t = trackingSpeed;
        ko::math::vpu::InterpolateOrientation(turned, pose.matrix, aimed, KoMathVPU::Vector4{t, t, t, t}, remaining);
        pose.matrix = turned;
    }
    // Written after the turn, so only orientation is smoothed and the position follows its matrix
    // at once.
    pose.matrix.rows[3] = position;

    if (autoZoomEnabled != 0)
    {
        float dt = 0.0f;
        if (links.gameClockStep == nullptr || !links.gameClockStep(&dt))
            dt = 0.0f;
        pose.fieldOfView = autoZoom.Update(pose.matrix, subject, dt, pose.fieldOfView);
    }
    if (context != nullptr && context->cameraChanged[player] == 0)
    {
        const CameraCollisionView& view = context->collisionView[player];
        CameraCollision::ResolveWorld(pose, subject, view.firstBatch, int32_t(view.batchCount), true, false);
    }
    // Taken after zoom and collision so the line starts from the final camera position; PostUpdate
    // passes the same two ends when reading the answers.
    lineOfSightStart = pose.matrix.rows[3];
    lineOfSightEnd = subject;
    if (VX::Scene::SceneQueryBuffer* buffer = links.queryBuffer != nullptr ? links.queryBuffer() : nullptr)
        ShotQueries::Post(*buffer, kQueryOwner, true, lineOfSightStart, lineOfSightEnd, pose.matrix.rows[3], false);
    if ((pose.flags & 0x4) == 0 && overridePresent != 0 && !pose.Sees(subject))
        pose.flags |= kOffScreenFlag;
    pose.flags |= CameraPose::kValid;
}

void BoundCameraBehaviour::PostUpdate()
{
    if (const VX::Scene::SceneOutput* output = links.sceneOutput != nullptr ? links.sceneOutput() : nullptr)
        pose.flags |= ShotQueries::FirstSpoiler(*output, kQueryOwner, lineOfSightStart, lineOfSightEnd, false);
    firstFrame = 0;
    savedPose = pose.matrix;
    savedFieldOfView = pose.fieldOfView;
}

// Keeps mode and the external flag, which Start sets.
void TransitionCameraBehaviour::ResetTransition()
{
    startPose.Reset();
    endPose.Reset();
    source = target = nullptr;
    progress = rate = externalProgress = previousExternalProgress = 0.0f;
    running = 0;
}

void TransitionCameraBehaviour::Start(const KoMathVPU::Vector4& duration, uint8_t externalFlag,
                                      uint32_t modeWord)
{
    // Only x is used: 2 gives a rate of 0.5. Zero or negative durations take the other branch,
    // which also avoids the division.
    if (duration.x > 0.0f)
    {
        progress = 0.0f;
        rate = 1.0f / duration.x;
    }
    else
    {
        progress = 1.0f;
        rate = 1.0f;
    }
    mode = modeWord;
    // When this is set, IsDone looks at externalProgress, which Start does not clear;
    // ResetTransition does.
    external = externalFlag;
    running = 1;
    // Clears the interpolation's carried axis and long-way flag so the previous blend cannot steer
    // this one.
    extra = {};
    extraByte = 0;
}
