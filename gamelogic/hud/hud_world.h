#pragma once
// What the HUD reporter and its view models read of the rest of the game that has no home of its
// own yet: a competitor's checkpoint time list and success flag, whether it is within the game
// mode's target, the rank texts of the progression data, road names, the network session and the
// main camera. Each is one link of a table that reads the running modules by default; tests put
// their own answers in its place.
#include <cstdint>

#include "core/math/vector.h"

class FixedWideString;
namespace VX::Scene
{
class SceneQueryBuffer;
class SceneOutput;
} // namespace VX::Scene
struct GameLogicModuleData;

namespace HudWorld
{
// A competitor's checkpoint times: whether it keeps a list, whether its final time is set, and
// its success flag.
struct CheckpointTimes
{
    uint8_t present = 0;
    uint8_t finalTimeSet = 0;
    uint8_t successful = 1;
};

struct Links
{
    CheckpointTimes (*checkpointTimes)(const GameLogicModuleData* module, int32_t competitor) = nullptr;
    bool (*isWithinModeTarget)(const GameLogicModuleData* module, int32_t competitor) = nullptr;
    // The competitor's player level on its side (0 racer, 1 cop).
    int32_t (*playerLevel)(const GameLogicModuleData* module, int32_t competitor, int32_t side) = nullptr;
    // The rank name text id of a level of one side (0 racer, 1 cop).
    uint32_t (*rankName)(int32_t side, int32_t level) = nullptr;
    // The full rank text: text 260775 formatted with the integer "rank" and the gamer tag "name".
    void (*formatRankText)(FixedWideString& out, uint32_t textId, int32_t rank, const char16_t* name) = nullptr;
    // The name text id of a road; false for a road the road data lacks.
    bool (*roadName)(int32_t road, uint32_t& out) = nullptr;
    bool (*isOnlineGame)() = nullptr;
    // The local player's network slot, -1 none.
    int32_t (*localNetworkSlot)() = nullptr;
    // The main camera's position; false without a camera.
    bool (*cameraPosition)(KoMathVPU::Vector4& out) = nullptr;
    // The challenge timeout: true and the time left (the timeout instant minus the simulation
    // time) while it is enabled and has not passed.
    bool (*challengeTimeout)(const GameLogicModuleData* module, int64_t& remaining) = nullptr;
    // The car's latest damage event of the vehicle world: kind, sub-kind and magnitude.
    bool (*latestDamageEvent)(int32_t car, uint32_t& kind, uint32_t& subKind, float& magnitude) = nullptr;
    // The feedback sequence manager runs a sequence.
    bool (*isSequenceActive)(const GameLogicModuleData* module) = nullptr;
    // The language settings use metric units.
    bool (*usesMetricUnits)(const GameLogicModuleData* module) = nullptr;
    // The scene's query lists and this frame's answers; null without a scene.
    VX::Scene::SceneQueryBuffer* (*sceneQueries)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneResults)() = nullptr;
    // The camera's forward vector (false without a camera) and its mode.
    bool (*cameraForward)(KoMathVPU::Vector4& out) = nullptr;
    uint32_t (*cameraMode)() = nullptr;
    // The challenge's participant record of the cop asks for the chase after its introduction.
    bool (*introCopChases)(const GameLogicModuleData* module, int32_t cop) = nullptr;
    // The display transform of the live weapon of that id; false when there is none.
    bool (*weaponDisplayTransform)(const GameLogicModuleData* module, int32_t weapon, KoMathVPU::Matrix44& out) =
        nullptr;
    // The race car has a physics body in the vehicle world.
    bool (*isCarPhysical)(int32_t car) = nullptr;
    // The race car cannot be driven any more.
    bool (*isCarDisabled)(int32_t car) = nullptr;
};

// The identity rotation rows with a zero fourth row: the reset state of the HUD's transforms.
inline KoMathVPU::Matrix44 IdentityRotation()
{
    KoMathVPU::Matrix44 m{};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    return m;
}

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();

CheckpointTimes ReadCheckpointTimes(const GameLogicModuleData* module, int32_t competitor);
bool IsWithinModeTarget(const GameLogicModuleData* module, int32_t competitor);
int32_t PlayerLevel(const GameLogicModuleData* module, int32_t competitor, int32_t side);
uint32_t RankName(int32_t side, int32_t level);
void FormatRankText(FixedWideString& out, uint32_t textId, int32_t rank, const char16_t* name);
bool RoadName(int32_t road, uint32_t& out);
bool IsOnlineGame();
int32_t LocalNetworkSlot();
bool CameraPosition(KoMathVPU::Vector4& out);
bool ChallengeTimeout(const GameLogicModuleData* module, int64_t& remaining);
bool IsCarDisabled(int32_t car);
bool IsCarPhysical(int32_t car);
VX::Scene::SceneQueryBuffer* SceneQueries();
const VX::Scene::SceneOutput* SceneResults();
// The scene's answers, as the application hands them over.
void SetSceneResults(const VX::Scene::SceneOutput* output);
bool CameraForward(KoMathVPU::Vector4& out);
uint32_t CameraMode();
bool IntroCopChases(const GameLogicModuleData* module, int32_t cop);
bool WeaponDisplayTransform(const GameLogicModuleData* module, int32_t weapon, KoMathVPU::Matrix44& out);
bool LatestDamageEvent(int32_t car, uint32_t& kind, uint32_t& subKind, float& magnitude);
bool IsSequenceActive(const GameLogicModuleData* module);
bool UsesMetricUnits(const GameLogicModuleData* module);
} // namespace HudWorld
