// The cinematic scene's avatars and the cutscene's clock.
#include "camera/cinematic/tak_scene_avatars.h"

#include <cstdio>
#include <cstring>

#include "camera/cinematic/tak_axes.h"
#include "camera/cinematic/tak_take.h"
#include "camera/effects/camera_math.h"
#include "core/math/rotation_utilities.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_managers.h"
#include "resource/binding/typed_binding_readers.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
uint32_t ReadWord(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
} // namespace

TakSceneAvatars::TakSceneAvatars()
{
    groupId = Crc32Raw("Cutscene", 8);
    defaultMatrix.rows[0].x = defaultMatrix.rows[1].y = defaultMatrix.rows[2].z = defaultMatrix.rows[3].w = 1.0f;
}

const Matrix44* TakSceneAvatars::GetAvatarMatrix(uint32_t avatar, uint8_t)
{
    if (avatarCount == 0)
        return nullptr;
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
    relativePositions[avatar] = {p.x - origin.x, p.y - origin.y, p.z - origin.z, p.w};
    return &relativePositions[avatar];
}

const uint8_t* TakSceneAvatars::CutsceneData() const
{
    if (cutsceneState == nullptr)
        return nullptr;
    const uint8_t* data = cutsceneState->data.GetData();
    return data != nullptr && cutsceneState->data.GetBytes() >= CutscenePlayback::kDataBytes ? data : nullptr;
}

// Whether the cutscene's list of take ids holds the playing take's. The list's loaded address must
// lie inside the cutscene's block with every id it counts; the count is held to what fits.
bool TakSceneAvatars::ListsPlayingTake() const
{
    const uint8_t* data = CutsceneData();
    TAK::TAKSystem* system = TAK::System();
    const TAK::TAKTake* take = system != nullptr ? system->GetPlayingTake() : nullptr;
    if (data == nullptr || take == nullptr || take->data == nullptr)
        return false;
    const ResourceEntry* entry = cutsceneState->data.entry.Get();
    const uintptr_t base = uintptr_t(entry->Main());
    const uintptr_t end = base + entry->size[MAIN];
    const uintptr_t ids = ReadWord(data + CutscenePlayback::kTakeIdsByte);
    if (ids < base || ids >= end)
        return false;
    uint32_t count = ReadWord(data + CutscenePlayback::kTakeCountByte);
    const uint64_t fits = (end - ids) / 4;
    if (count > fits)
        count = uint32_t(fits);
    const uint8_t* list = data + (ids - uintptr_t(data));
    for (uint32_t i = 0; i < count; ++i)
        if (ReadWord(list + 4 * i) == take->data->id)
            return true;
    return false;
}

TAK::TAKTimelineSource* TakSceneAvatars::GetTimelineSource()
{
    if (cutsceneState == nullptr || !ListsPlayingTake())
        return nullptr;
    return this;
}

Matrix44& TakSceneAvatars::BlendMatrices(Matrix44& out, const Matrix44& a, const Matrix44& b, float weight)
{
    const Matrix44 from = TakAxes::MatrixToGame(a);
    const Matrix44 to = TakAxes::MatrixToGame(b);
    Vector4 w;
    CameraMath::CosineEase(w, Vector4{}, Vector4{1.0f, 1.0f, 1.0f, 1.0f}, Vector4{weight, weight, weight, weight});
    Matrix44 blended;
    Vector4 remaining;
    ko::math::vpu::InterpolateOrientation(blended, from, to, w, remaining);
    out = TakAxes::MatrixToLibrary(blended);
    return out;
}

uint32_t TakSceneAvatars::GetGroupId()
{
    const uint8_t* data = CutsceneData();
    return data != nullptr ? ReadWord(data + CutscenePlayback::kGroupIdByte) : 0;
}

float TakSceneAvatars::GetTime()
{
    return cutsceneState != nullptr ? cutsceneState->time : 0.0f;
}

void TakSceneAvatars::SetTime(float seconds)
{
    if (cutsceneState != nullptr)
        cutsceneState->time = seconds;
}

bool TakSceneAvatars::IsPaused()
{
    return cutsceneState != nullptr && cutsceneState->playing == 0;
}

void TakSceneAvatars::Reset()
{
    avatarCount = 0;
    bindingCount = 0;
}

void TakSceneAvatars::SetFromGame(TakAvatar& avatar, const Matrix44& gameMatrix, uint8_t valid)
{
    avatar.matrix = TakAxes::RotationToLibrary(gameMatrix);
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
    a.nameId = StringCrc32(a.name);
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
    a.binding = bindingCount;
    a.updateOnce = updateOnce;
    DovBinding::BindingPath& path = bindings[bindingCount];
    path = DovBinding::BindingPath{};
    if (pathText != nullptr && pathText[0] != '\0')
        path.Parse(pathText, links.bindingManager != nullptr ? links.bindingManager() : nullptr);
    updatedOnce[bindingCount] = 0;
    ++bindingCount;
    return i;
}

void TakSceneAvatars::BindScene(CutscenePlayback* record)
{
    sceneBound = 0;
    avatarCount = 0;
    bindingCount = 0;
    cutsceneState = scene = record;
    if (record == nullptr)
        return;
    const CutsceneManager* manager = links.cutscenes != nullptr ? links.cutscenes() : nullptr;
    if (manager != nullptr)
    {
        const uint32_t n = manager->entryCount < CutsceneManager::kMostActors ? manager->entryCount
                                                                              : CutsceneManager::kMostActors;
        for (uint32_t i = 0; i < n; ++i)
        {
            char name[TakAvatar::kNameBytes];
            std::snprintf(name, sizeof name, "%.*s", int(sizeof manager->actors[i].name), manager->actors[i].name);
            AddAvatar(name, manager->actors[i].matrix);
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
            if (i == 0)
                origin = a.position;
        }
        return;
    }
    const CutsceneManager* manager = links.cutscenes != nullptr ? links.cutscenes() : nullptr;
    if (manager == nullptr)
        return;
    origin = TakAxes::ToLibrary(manager->scenePosition, 1.0f);
    const uint32_t n = manager->entryCount < CutsceneManager::kMostActors ? manager->entryCount
                                                                          : CutsceneManager::kMostActors;
    for (uint32_t i = 0; i < n && int32_t(i) < avatarCount; ++i)
        SetFromGame(avatars[i], manager->actors[i].matrix, manager->actors[i].inUse != 0 ? 1 : 0);
}
