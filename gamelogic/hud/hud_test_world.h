#pragma once
// The HUD tests' world: the game-logic test world with the HUD's own links answered by the test
// (the camera's place, each competitor's checkpoint times and target, the rank texts, the online
// session), the road map emptied, and helpers that place competitors with cars and run a
// challenge they take part in.
#include <cmath>

#include "collision/volumes/scene_queries.h"
#include "core/text/crc.h"
#include "gamelogic/challenge_view_model.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/modes/mode_test_world.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_road_map_data.h"

namespace hud_test
{
struct HudFake
{
    KoMathVPU::Vector4 camera{};
    bool hasCamera = true;
    HudWorld::CheckpointTimes times[8];
    bool withinTarget[8] = {};
    uint32_t rankFormats = 0;
    int32_t lastFormattedRank = 0;
    bool online = false;
    int32_t networkSlot = -1;
    bool timeoutRunning = false;
    int64_t timeoutRemaining = 0;
    bool disabled[8] = {};
    bool physical[8] = {};
    // The latest damage event of every car.
    bool damagePresent = false;
    uint32_t damageKind = 0;
    uint32_t damageSubKind = 0;
    float damageMagnitude = 0.0f;
    bool sequenceActive = false;
    KoMathVPU::Vector4 cameraForward{0.0f, 0.0f, 1.0f, 0.0f};
    uint32_t cameraMode = 0;
    VX::Scene::SceneQueryBuffer* queries = nullptr;
    const VX::Scene::SceneOutput* results = nullptr;
    // The live weapon of id 7 and its display transform.
    bool stripAlive = false;
    KoMathVPU::Matrix44 stripDisplay{};
    int32_t level[8] = {};
};

inline HudFake& Hud()
{
    static HudFake fake;
    return fake;
}

inline HudWorld::Links HudLinks()
{
    HudWorld::Links l = HudWorld::DefaultLinks();
    l.checkpointTimes = [](const GameLogicModuleData*, int32_t c)
    { return c >= 0 && c < 8 ? Hud().times[c] : HudWorld::CheckpointTimes{}; };
    l.isWithinModeTarget = [](const GameLogicModuleData*, int32_t c) { return c >= 0 && c < 8 && Hud().withinTarget[c]; };
    l.playerLevel = [](const GameLogicModuleData*, int32_t c, int32_t) { return c >= 0 && c < 8 ? Hud().level[c] : 0; };
    l.rankName = [](int32_t side, int32_t level) { return uint32_t(1000 * (side + 1) + level); };
    l.formatRankText = [](FixedWideString& out, uint32_t textId, int32_t rank, const char16_t* name)
    {
        ++Hud().rankFormats;
        Hud().lastFormattedRank = rank;
        out.Assign(name);
        out << int32_t(textId == 260775 ? rank : -1);
    };
    l.isOnlineGame = [] { return Hud().online; };
    l.localNetworkSlot = [] { return Hud().networkSlot; };
    l.cameraPosition = [](KoMathVPU::Vector4& out)
    {
        out = Hud().camera;
        return Hud().hasCamera;
    };
    l.challengeTimeout = [](const GameLogicModuleData*, int64_t& remaining)
    {
        remaining = Hud().timeoutRemaining;
        return Hud().timeoutRunning;
    };
    l.isCarDisabled = [](int32_t car) { return car >= 0 && car < 8 && Hud().disabled[car]; };
    l.isCarPhysical = [](int32_t car) { return car >= 0 && car < 8 && Hud().physical[car]; };
    l.latestDamageEvent = [](int32_t, uint32_t& kind, uint32_t& sub, float& magnitude)
    {
        kind = Hud().damageKind;
        sub = Hud().damageSubKind;
        magnitude = Hud().damageMagnitude;
        return Hud().damagePresent;
    };
    l.isSequenceActive = [](const GameLogicModuleData*) { return Hud().sequenceActive; };
    l.cameraForward = [](KoMathVPU::Vector4& out)
    {
        out = Hud().cameraForward;
        return Hud().hasCamera;
    };
    l.cameraMode = [] { return Hud().cameraMode; };
    l.sceneQueries = [] { return Hud().queries; };
    l.sceneResults = [] { return Hud().results; };
    l.weaponDisplayTransform = [](const GameLogicModuleData*, int32_t weapon, KoMathVPU::Matrix44& out)
    {
        out = Hud().stripDisplay;
        return weapon == 7 && Hud().stripAlive;
    };
    return l;
}

class HudWorldTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        // The challenge view model registers its type once per process; the module built here
        // registers it again.
        ChallengeViewModel::ResetBindingsRegistered();
        GameLogicWorld::SetUp();
        Hud() = HudFake();
        HudWorld::GetLinks() = HudLinks();
        GetUIRoadMapData().ClearIcons();
    }
    void TearDown() override
    {
        HudWorld::ResetLinks();
        GetUIRoadMapData().ClearIcons();
        GameLogicWorld::TearDown();
    }
    // Competitor c driving car c at the position, facing along yaw degrees (0 = +z, 90 = +x).
    Competitor& Place(int32_t c, bool cop, ECompetitorType type = kCompetitorAI, KoMathVPU::Vector4 at = {},
                      float yawDegrees = 0.0f)
    {
        Competitor& r = AddCompetitor(c, type, cop, -1, c);
        SetCar(c, 0.0f, at);
        const double yaw = double(yawDegrees) * 3.14159265358979323846 / 180.0;
        const float s = float(std::sin(yaw)), k = float(std::cos(yaw));
        raceCars->cars[c].worldMatrix.rows[0] = {k, 0.0f, -s, 0.0f};
        raceCars->cars[c].worldMatrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        raceCars->cars[c].worldMatrix.rows[2] = {s, 0.0f, k, 0.0f};
        raceCars->cars[c].worldMatrix.rows[3] = {at.x, at.y, at.z, 1.0f};
        return r;
    }
    // The property's record in the type, null when absent.
    const DovBinding::BindingPropertyRecord* Property(const char* type, const char* name) const
    {
        return DovBinding::BindingManager::FindProperty(module->bindingManager.FindType(StringCrc32(type)),
                                                        StringCrc32(name));
    }
};
} // namespace hud_test
