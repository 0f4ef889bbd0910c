#pragma once
// The game's side of the cinematic library's scene: up to 64 named avatars that a take's camera
// sits on or looks at, moved every frame by the running cutscene's actors or by bound matrices,
// the cutscene's clock as the library's timeline, and the blend of camera spaces. Avatar
// positions go to the library relative to the scene origin (the first avatar's position); the
// player adds the origin back to the camera.
#include <cstdint>

#include "camera/cinematic/tak_system.h"
#include "core/math/vector.h"
#include "resource/binding/binding_path.h"

namespace DovViewModels
{
class CutsceneManager;
struct CutscenePlayback;
struct CutsceneScene;
} // namespace DovViewModels
namespace DovBinding
{
class BindingManager;
}

// What the avatars read of the game: its binding manager and cutscene manager (null: none).
struct TakSceneLinks
{
    const DovBinding::BindingManager* (*bindingManager)() = nullptr;
    const DovViewModels::CutsceneManager* (*cutscenes)() = nullptr;
};

struct TakAvatar
{
    static constexpr uint32_t kNameBytes = 32;

    KoMathVPU::Vector4 position; // library axes
    KoMathVPU::Matrix44 matrix;  // library axes, rotation only
    int32_t binding;
    uint32_t nameId;
    uint8_t valid;
    uint8_t updateOnce;
    char name[kNameBytes];
};

class TakSceneAvatars final : public TAK::TAKSceneInterface, public TAK::TAKTimelineSource
{
public:
    static constexpr int32_t kMostAvatars = 64;
    static constexpr uint32_t kGroupCount = 1;

    TakSceneAvatars();

    // The scene interface.
    const KoMathVPU::Matrix44* GetAvatarMatrix(uint32_t avatar, uint8_t locked) override;
    const KoMathVPU::Vector4* GetAvatarPosition(uint32_t avatar, uint8_t locked) override;
    uint32_t GetGroupCount() override { return kGroupCount; }
    uint32_t GetGroupId(uint32_t) override { return groupId; }
    const char* GetGroupName(uint32_t, char* buffer) override { return buffer; }
    TAK::TAKTimelineSource* GetTimelineSource() override;
    uint32_t GetContextOfGroup(uint32_t) override { return TAK::kNonInteractiveSceneContext; }
    void GetSceneTransform(KoMathVPU::Matrix44&, uint32_t, uint32_t) override {}
    KoMathVPU::Matrix44& BlendMatrices(KoMathVPU::Matrix44& out, const KoMathVPU::Matrix44& a,
                                       const KoMathVPU::Matrix44& b, float weight) override;

    // The timeline: the bound cutscene's clock.
    uint32_t GetGroupId() override;
    int32_t GetTrackIndex() override { return 0; }
    void OnEnd() override {}
    bool HasReferenceHeight() override { return false; }
    bool HasOrientation() override { return false; }
    float GetTime() override;
    void SetTime(float seconds) override;
    bool IsPaused() override;
    KoMathVPU::Matrix44 GetMatrix() override { return KoMathVPU::Matrix44{}; }
    KoMathVPU::Vector4 GetPosition() override { return KoMathVPU::Vector4{}; }

    // The game's side.
    void Reset();
    // The new avatar's index, or -1 when all 64 are taken. A null or empty name is made
    // "UnnamedAvatar<count>".
    int32_t AddAvatar(const char* name, const KoMathVPU::Matrix44& gameMatrix);
    // An avatar that follows the matrix bound at the path; -1 (nothing added) when the avatars
    // or the binding slots are full.
    int32_t AddBoundAvatar(const char* pathText, uint8_t updateOnce);
    // Replaces the avatars with the cutscene's actors; null empties them.
    void BindScene(DovViewModels::CutscenePlayback* record);
    void Update();

    TakSceneLinks links;
    DovViewModels::CutscenePlayback* cutsceneState = nullptr;
    TakAvatar avatars[kMostAvatars] = {};
    int32_t avatarCount = 0;
    DovBinding::BindingPath bindings[kMostAvatars];
    int32_t bindingCount = 0;
    uint8_t updatedOnce[kMostAvatars] = {};
    DovViewModels::CutscenePlayback* scene = nullptr;
    uint32_t groupId = 0;
    uint8_t sceneBound = 0;
    KoMathVPU::Vector4 relativePositions[kMostAvatars] = {};
    KoMathVPU::Vector4 origin = {};
    uint8_t sceneRelative = 0;
    KoMathVPU::Matrix44 defaultMatrix = {};
    KoMathVPU::Vector4 defaultPosition = {};

private:
    int32_t Append(const char* name);
    void SetFromGame(TakAvatar& avatar, const KoMathVPU::Matrix44& gameMatrix, uint8_t valid);
    // The bound cutscene's scene, else null.
    const DovViewModels::CutsceneScene* BoundScene() const;
    bool ListsPlayingTake() const;
};
