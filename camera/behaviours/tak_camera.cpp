// The authored camera's update: the take's pose, lens and post effects, bystander zoom, chase
// blend, shake and the shot's checks.
#include <cmath>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/behaviours/shot_queries.h"
#include "camera/cinematic/tak_camera_player.h"
#include "camera/effects/camera_collision.h"
#include "camera/effects/camera_shake.h"
#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"
#include "resource/binding/bound_paths.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The bystander zoom treats a time step no larger than this as no time passing.
constexpr float kTakTiny = 1.1920929e-7f;

Matrix44 TakIdentity()
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}
} // namespace

// player is initialised from *takePlayer, so takePlayer must be declared before it in the class.
TakCameraBehaviour::TakCameraBehaviour() : takePlayer(std::make_unique<TakCameraPlayer>()), player(*takePlayer) {}

// Defaulted here, where the TakCameraPlayer header is included, because destroying the unique_ptr
// needs the complete type.
TakCameraBehaviour::~TakCameraBehaviour() = default;

void TakCameraBehaviour::Initialise(CameraContext* ctx)
{
    CameraBehaviour::Initialise(ctx);
    // The links are copied once, before the player is initialised, so this behaviour's own links
    // must be filled in before Initialise is called.
    player.links.libraryMemory = links.libraryMemory;
    player.avatars.links.bindingManager = links.bindingManager;
    player.avatars.links.cutscenes = links.cutscenes;
    // The player is given the address of pose; Update later passes it just the time step, and the
    // take's view arrives in pose through this pointer.
    player.Initialise(&pose, ctx);
    referenceMatrix = TakIdentity();
    takeNumber = 0;
    player.Stop();
    playing = 0;
    blend.Initialise();
    blendSource = nullptr;
    takeContext = nullptr;
    anchorEnabled = 0;
    anchorMatrix = TakIdentity();
    anchorBinding = nullptr;
    for (float& o : shakeOscillator)
        o = 0.0f;
    shakeEnabled = 0;
    shakeScaleBinding = nullptr;
    shakeScale = 0.0f;
    timeFrozen = 0;
    avoidance = 0;
    queriesEnabled = 0;
}

// Starts the zoom afresh and turns the shot checks on. The anchor is switched off, so whoever
// wants one must enable it after entering.
void TakCameraBehaviour::Enter()
{
    queriesEnabled = 1;
    AutoZoomParameters defaults;
    AutoZoomController::SetDefaultParameters(defaults);
    autoZoom.Initialise(defaults);
    avoidance = 0;
    anchorEnabled = 0;
}

// Stops the shot checks but not the take: playing and the player are untouched, and StopTakePlayer
// does that.
void TakCameraBehaviour::Exit()
{
    queriesEnabled = 0;
    avoidance = 0;
    anchorEnabled = 0;
}

void TakCameraBehaviour::ClearTakes()
{
    takeCount = 0;
    player.ClearTakes();
}

void TakCameraBehaviour::SetTakeList(const DovResource::THandle& handle)
{
    takeList = handle;
    player.AddTakeList(handle);
}

void TakCameraBehaviour::StopTakePlayer()
{
    playing = 0;
    player.Stop();
}

void TakCameraBehaviour::PlayTake()
{
    player.PlayTake(takeNumber);
    // Take number 0 means no take: the player is still told, but playing stays 0.
    playing = takeNumber != 0 ? 1 : 0;
}

// The point the shot is about, used by both the bystander zoom and the collision avoidance: the
// anchor's position while it is enabled, otherwise the player's shot point.
Vector4 TakCameraBehaviour::Subject() const
{
    if (anchorEnabled != 0)
        return anchorMatrix.rows[3];
    Vector4 shot;
    player.GetShotPoint(shot);
    return shot;
}

void TakCameraBehaviour::Update()
{
    pose.Reset();
    disabled = 0;
    const DovBinding::BindingManager* manager = links.bindingManager != nullptr ? links.bindingManager() : nullptr;
    if (manager != nullptr)
    {
        // Read before anything below uses the anchor, so the zoom, the queries and the spoil
        // checks share this update's position. Without a valid binding anchorMatrix keeps its
        // former value.
        if (anchorBinding != nullptr && anchorBinding->IsValid())
        {
            DovBinding::BoundMatrixPath bound{const_cast<DovBinding::BindingPath*>(anchorBinding)};
            bound.Read(*manager, anchorMatrix);
        }
        if (shakeScaleBinding != nullptr && shakeScaleBinding->IsValid())
        {
            // The bound path starts out holding the current scale and the result is copied back
            // afterwards.
            DovBinding::BoundFloatPath bound{shakeScale, const_cast<DovBinding::BindingPath*>(shakeScaleBinding)};
            bound.Read(*manager);
            shakeScale = bound.value;
        }
    }
    pose.flags |= CameraPose::kValid;
    float dt = 0.0f;
    // Frozen time, a missing clock and a clock that reports failure all give a step of 0; the
    // player is still updated with it.
    if (timeFrozen != 0 || links.clockStep == nullptr || !links.clockStep(&dt))
        dt = 0.0f;
    // A take context (the cutscene's) holds the take while its flag byte, its first, is 0, and the
    // view then stays where the camera last was.
    if (takeContext != nullptr)
    {
        const uint8_t flag = *static_cast<const uint8_t*>(takeContext);
        player.SetHold(flag == 0 ? 1 : 0);
        // The copy replaces the flags too, so the valid flag set above may be lost here; it is set
        // again at the end.
        if (flag == 0 && context != nullptr)
            pose.Copy(context->storedPose[context->activePlayer >= 0 ? context->activePlayer : 0]);
    }
    player.Update(dt);

    // The bystander zoom keeps the subject at its perceived size.
    if (player.GetChannelFlag(kBystanderEnable) && std::fabs(dt) > kTakTiny)
    {
        autoZoom.parameters.targetRadius = player.GetChannelValue(kBystanderPerceivedDistance);
        autoZoom.parameters.minFov = player.GetChannelValue(kBystanderMinFov);
        autoZoom.parameters.maxFov = player.GetChannelValue(kBystanderMaxFov);
        const int32_t p = context != nullptr && context->activePlayer >= 0 ? context->activePlayer : 0;
        // The zoom is also given the field of view stored for the player, not just the take's,
        // falling back to the pose's own when there is no context.
        const float stored = context != nullptr ? context->storedPose[p].fieldOfView : pose.fieldOfView;
        pose.fieldOfView = autoZoom.Update(pose.matrix, Subject(), dt, stored);
    }

    // Toward the chase view by the take's blend.
    if (blendSource != nullptr && pose.IsValid() && blendSource->pose.IsValid())
    {
        const float f = player.GetChannelValue(kGameCameraBlend);
        // Blend writes into pose, so the take's view is passed as a separate copy.
        const CameraPose take = pose;
        CameraBlend::Blend(blend, pose, take, blendSource->pose, Vector4{f, f, f, f});
    }
    if (player.GetChannelFlag(kEnvMapOverride))
        pose.flags |= kEnvMapFlag;
    // Set after the blend, so blur, focus and exposure come from the take's channels however far
    // the view has moved toward the chase camera.
    pose.blurIntensity = player.GetChannelValue(kBlurIntensity);
    pose.farFocus = player.GetChannelValue(kFarFocus);
    pose.blurFalloff = player.GetChannelValue(kBlurFalloff);
    pose.worldMotionBlur = player.GetChannelValue(kMotionBlurWorld);
    pose.vehicleMotionBlur = player.GetChannelValue(kMotionBlurVehicle);
    pose.exposureBias = player.GetChannelValue(kExposureBias);
    if (player.GetChannelFlag(kLensOverride))
    {
        pose.fisheyeWarp = player.GetChannelValue(kFisheyeWarp);
        pose.fisheyeScale = player.GetChannelValue(kFisheyeScale);
        pose.fisheyePower = player.GetChannelValue(kFisheyePower);
    }
    if (shakeEnabled != 0 && context != nullptr)
    {
        CameraShakeParameters parameters;
        CameraShake::SetDefaultParameters(parameters);
        // Both the rate and the amount are scaled: a step of 0.02 is passed as 0.06, and a
        // shakeScale of 0.8 as 0.4. With time frozen the step passed is 0.
        CameraShake::ApplyRandomShake(shakeOscillator, pose.matrix, parameters, Vector4{}, context->random,
                                      3.0f * dt, 0.5f * shakeScale);
    }

    if (queriesEnabled != 0 && context != nullptr)
    {
        const int32_t p = context->activePlayer >= 0 ? context->activePlayer : 0;
        // Avoidance is skipped in an update where the camera has changed. It runs before the
        // queries are posted, so they start from the eye it settles on.
        if (context->cameraChanged[p] == 0 && avoidance != 0)
        {
            const CameraCollisionView& view = context->collisionView[p];
            CameraCollision::ResolveWorld(pose, Subject(), view.firstBatch, int32_t(view.batchCount), true, false);
        }
        PostQueries();
    }

    // The anchor out of the view spoils the shot.
    if ((pose.flags & 0x4) == 0 && anchorEnabled != 0 && !pose.Sees(anchorMatrix.rows[3]))
        pose.flags |= kOffScreenFlag;

    // The ground the anchor stands on, as the world paint map marks it.
    const WorldPaintMap* map = nullptr;
    // The map's value is an index into this import table, so a spot is judged by the entry it
    // refers to and not by the raw value. The map is sampled at the anchor's x and z; its height
    // plays no part.
    const ResourceImportTable* imports = nullptr;
    uint32_t mapBytes = 0, importCount = 0;
    if (anchorEnabled != 0 && links.paintMap != nullptr && links.paintMap(&map, &mapBytes, &imports, &importCount) &&
        map != nullptr)
    {
        const Vector4& a = anchorMatrix.rows[3];
        const uint8_t value = map->GetValueAt(a.x, a.z, mapBytes);
        if (value != WorldPaintMap::kNone && imports != nullptr &&
            imports->Get(value, importCount) == kSpoiledPaintEntry)
            pose.flags |= kPaintFlag;
    }
    // Repeated because the held take's copy and the steps after it may have changed the flags.
    pose.flags |= CameraPose::kValid;
}

void TakCameraBehaviour::PostQueries()
{
    const Vector4 eye = pose.matrix.rows[3];
    if (anchorEnabled != 0)
    {
        // The segment is kept in members because PostUpdate must judge the answers against the
        // same line that was posted. Without an anchor the old ends stay, but no sight line is
        // asked for.
        queryStart = anchorMatrix.rows[3];
        queryEnd = eye;
    }
    if (VX::Scene::SceneQueryBuffer* buffer = links.queryBuffer != nullptr ? links.queryBuffer() : nullptr)
        ShotQueries::Post(*buffer, kQueryOwner, anchorEnabled != 0, queryStart, queryEnd, eye, true);
}

// Call this after the scene step that answers the queries and before the next Update, whose reset
// of pose clears the flags. The clearance argument matches the one given to Post, so overlap
// answers are read as well.
void TakCameraBehaviour::PostUpdate()
{
    if (const VX::Scene::SceneOutput* output = links.sceneOutput != nullptr ? links.sceneOutput() : nullptr)
        pose.flags |= ShotQueries::FirstSpoiler(*output, kQueryOwner, queryStart, queryEnd, true);
}
