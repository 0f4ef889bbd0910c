// The cinematic scene's avatars and the cutscene's clock.
#include "camera/cinematic/tak_scene_avatars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera/cinematic/tak_axes.h"
#include "camera/cinematic/tak_take.h"
#include "camera/effects/camera_math.h"
#include "core/math/rotation_utilities.h"
#include "core/text/crc.h"
#include "ui/viewmodels/managers/cutscene_manager.h"
#include "resource/binding/typed_binding_readers.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TakSceneAvatars::TakSceneAvatars()
{
    // The length 8 counts the letters of "Cutscene" without the terminator, so the group id is the
    // CRC of the bare word.
    groupId = Crc32Raw("Cutscene", 8);
    // The header zeroes defaultMatrix, so these four ones are enough to make it the identity. It
    // answers out-of-range queries and fills avatars that have no source matrix.
    defaultMatrix.rows[0].x = defaultMatrix.rows[1].y = defaultMatrix.rows[2].z = defaultMatrix.rows[3].w = 1.0f;
}

// The result points into this object: it is not a copy, and its contents change when Update or
// BindScene rewrites the avatar.
const Matrix44* TakSceneAvatars::GetAvatarMatrix(uint32_t avatar, uint8_t)
{
    if (avatarCount == 0)
        return nullptr;
    // The signed test also turns away uint32_t(-1), which becomes -1, so a "no avatar" index gets
    // the identity and never reaches the array.
    if (int32_t(avatar) < 0 || int32_t(avatar) >= avatarCount)
        return &defaultMatrix;
    sceneRelative = 1;
    return &avatars[avatar].matrix;
}

const Vector4* TakSceneAvatars::GetAvatarPosition(uint32_t avatar, uint8_t)
{
    if (avatarCount == 0)
        return nullptr;
    if (int32_t(avatar) < 0 || int32_t(avatar) >= avatarCount)
        return &defaultPosition;
    sceneRelative = 1;
    const Vector4& p = avatars[avatar].position;
    // Each avatar has its own result slot, so pointers to two avatars can be held together; asking
    // again for the same one rewrites its slot. Position (2, -4, 1) with origin (3, 2, 1) gives
    // (-1, -6, 0), and w is passed through.
    relativePositions[avatar] = {p.x - origin.x, p.y - origin.y, p.z - origin.z, p.w};
    return &relativePositions[avatar];
}

const DovViewModels::CutsceneScene* TakSceneAvatars::BoundScene() const
{
    return cutsceneState != nullptr ? cutsceneState->scene : nullptr;
}

// Whether the cutscene's take ids (its authored cameras, read and checked with the scene) hold
// the playing take's.
bool TakSceneAvatars::ListsPlayingTake() const
{
    const DovViewModels::CutsceneScene* s = BoundScene();
    TAK::TAKSystem* system = TAK::System();
    const TAK::TAKTake* take = system != nullptr ? system->GetPlayingTake() : nullptr;
    if (s == nullptr || take == nullptr || take->data == nullptr)
        return false;
    for (uint32_t id : s->cameraIds)
        if (id == take->data->id)
            return true;
    return false;
}

// The answer is worked out on every call, so it can turn null from one frame to the next. Null
// makes TAKSystem advance takes by its own time step, and makes Update read bindings instead of
// actors.
TAK::TAKTimelineSource* TakSceneAvatars::GetTimelineSource()
{
    if (cutsceneState == nullptr || !ListsPlayingTake())
        return nullptr;
    return this;
}

Matrix44& TakSceneAvatars::BlendMatrices(Matrix44& out, const Matrix44& a, const Matrix44& b, float weight)
{
    // Both inputs are converted into locals before out is written, so out may be the same object
    // as a or b.
    const Matrix44 from = TakAxes::MatrixToGame(a);
    const Matrix44 to = TakAxes::MatrixToGame(b);
    Vector4 w;
    // The weight is eased before use: 0.25 becomes (1 - cos 45°) / 2, about 0.146, while 0, 0.5
    // and 1 stay as they are.
    CameraMath::CosineEase(w, Vector4{}, Vector4{1.0f, 1.0f, 1.0f, 1.0f}, Vector4{weight, weight, weight, weight});
    Matrix44 blended;
    Vector4 remaining;
    ko::math::vpu::InterpolateOrientation(blended, from, to, w, remaining);
    out = TakAxes::MatrixToLibrary(blended);
    return out;
}

// This overload belongs to the timeline and gives the scene's own id, not the CRC held in groupId.
// PlayCameraTrack looks up the group to play with it.
uint32_t TakSceneAvatars::GetGroupId()
{
    const DovViewModels::CutsceneScene* s = BoundScene();
    return s != nullptr ? s->groupId : 0;
}

float TakSceneAvatars::GetTime()
{
    return cutsceneState != nullptr ? cutsceneState->time : 0.0f;
}

// This moves the cutscene's own clock, since the value goes straight into the playback record.
void TakSceneAvatars::SetTime(float seconds)
{
    if (cutsceneState != nullptr)
        cutsceneState->time = seconds;
}

// A record without a scene counts as paused, but having no record at all does not.
bool TakSceneAvatars::IsPaused()
{
    return cutsceneState != nullptr && (cutsceneState->scene == nullptr || cutsceneState->paused != 0);
}

// Only the counts are cleared. Old slots keep their contents until they are reused, and the bound
// cutscene and origin stay.
void TakSceneAvatars::Reset()
{
    avatarCount = 0;
    bindingCount = 0;
}

void TakSceneAvatars::SetFromGame(TakAvatar& avatar, const Matrix44& gameMatrix, uint8_t valid)
{
    avatar.matrix = TakAxes::RotationToLibrary(gameMatrix);
    // Row 3 holds the translation, which the rotation-only matrix above leaves out. Game (5, 6, 7)
    // becomes library (7, 5, 6).
    avatar.position = TakAxes::ToLibrary(gameMatrix.rows[3], 1.0f);
    avatar.valid = valid;
}

int32_t TakSceneAvatars::Append(const char* name)
{
    if (avatarCount >= kMostAvatars)
        return -1;
    TakAvatar& a = avatars[avatarCount];
    a = TakAvatar{};
    std::snprintf(a.name, sizeof a.name, "%s", name);
    // The id is taken from the stored name, after any cut to 31 characters, so it matches what
    // avatars[i].name holds.
    a.nameId = StringCrc32(a.name);
    // Zero is a real binding index, so an unbound avatar needs -1.
    a.binding = -1;
    return avatarCount++;
}

int32_t TakSceneAvatars::AddAvatar(const char* name, const Matrix44& gameMatrix)
{
    char unnamed[TakAvatar::kNameBytes];
    if (name == nullptr || name[0] == '\0')
    {
        std::snprintf(unnamed, sizeof unnamed, "UnnamedAvatar%i", avatarCount);
        name = unnamed;
    }
    const int32_t i = Append(name);
    if (i >= 0)
        SetFromGame(avatars[i], gameMatrix, 0);
    return i;
}

int32_t TakSceneAvatars::AddBoundAvatar(const char* pathText, uint8_t updateOnce)
{
    // The binding slots are checked before Append, so a refusal leaves no half-made avatar behind.
    if (bindingCount >= kMostAvatars)
        return -1;
    char name[TakAvatar::kNameBytes];
    std::snprintf(name, sizeof name, "BoundAvatar%i", avatarCount);
    const int32_t i = Append(name);
    if (i < 0)
        return -1;
    TakAvatar& a = avatars[i];
    a.matrix = defaultMatrix;
    a.position = {0.0f, 0.0f, 0.0f, 1.0f};
    // Bindings are counted apart from avatars: the fourth avatar can hold binding 0.
    a.binding = bindingCount;
    a.updateOnce = updateOnce;
    DovBinding::BindingPath& path = bindings[bindingCount];
    path = DovBinding::BindingPath{};
    if (pathText != nullptr && pathText[0] != '\0')
        path.Parse(pathText, links.bindingManager != nullptr ? links.bindingManager() : nullptr);
    // The slot may have been used before a Reset, and an old mark would stop an updateOnce avatar
    // from ever being read.
    updatedOnce[bindingCount] = 0;
    ++bindingCount;
    return i;
}

void TakSceneAvatars::BindScene(DovViewModels::CutscenePlayback* record)
{
    sceneBound = 0;
    avatarCount = 0;
    bindingCount = 0;
    // The record is kept by pointer, so it must outlive the binding; BindScene(nullptr) lets go of
    // it.
    cutsceneState = scene = record;
    if (record == nullptr)
        return;
    // Avatar i stands for the scene's actor i (slots without an actor stay at the identity).
    const DovViewModels::CutsceneManager* manager = links.cutscenes != nullptr ? links.cutscenes() : nullptr;
    if (manager != nullptr)
    {
        // The counts were just zeroed and n is at most 64, so AddAvatar cannot fail and avatar i
        // lines up with actor i. Update depends on that match.
        const uint32_t n = std::min(manager->ActorCount(), uint32_t(kMostAvatars));
        for (uint32_t i = 0; i < n; ++i)
        {
            char name[TakAvatar::kNameBytes];
            std::snprintf(name, sizeof name, "Actor%u", i);
            const DovViewModels::CutsceneActor* actor = manager->ActorAt(i);
            AddAvatar(name, actor != nullptr ? actor->current : defaultMatrix);
        }
    }
    sceneBound = 1;
}

void TakSceneAvatars::Update()
{
    sceneRelative = 0;
    if (avatarCount == 0)
        return;
    if (GetTimelineSource() == nullptr)
    {
        const DovBinding::BindingManager* manager = links.bindingManager != nullptr ? links.bindingManager() : nullptr;
        for (int32_t i = 0; i < avatarCount; ++i)
        {
            TakAvatar& a = avatars[i];
            if (a.binding < 0 || a.binding >= bindingCount)
                continue;
            if (a.updateOnce != 0 && updatedOnce[a.binding] != 0)
                continue;
            Matrix44 m = defaultMatrix;
            DovBinding::Matrix44BindingReader reader(&bindings[a.binding], manager);
            reader.Read(&m);
            SetFromGame(a, m, 1);
            updatedOnce[a.binding] = 1;
            // Only avatar 0 places the origin here. When it is unbound, or already read once, the
            // origin keeps its earlier value.
            if (i == 0)
                origin = a.position;
        }
        return;
    }
    const DovViewModels::CutsceneManager* manager = links.cutscenes != nullptr ? links.cutscenes() : nullptr;
    if (manager == nullptr)
        return;
    origin = TakAxes::ToLibrary(manager->Origin().rows[3], 1.0f);
    const uint32_t n = std::min(manager->ActorCount(), uint32_t(kMostAvatars));
    // The actor count may differ from the one seen at binding, so both limits are tested; avatars
    // past it keep their last placement.
    for (uint32_t i = 0; i < n && int32_t(i) < avatarCount; ++i)
    {
        const DovViewModels::CutsceneActor* actor = manager->ActorAt(i);
        SetFromGame(avatars[i], actor != nullptr ? actor->current : defaultMatrix, actor != nullptr ? 1 : 0);
    }
}
