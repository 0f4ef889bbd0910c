/*
 * Answers the HUD's questions about the rest of the game through one table of function pointers.
 * Each public reader fetches the table with GetLinks, tests its entry for null and either calls it
 * or gives a neutral answer such as false, 0, -1 or null. DefaultLinks fills the table with
 * lambdas that look up the running modules at the moment of the call, so a module that comes or
 * goes is noticed at the next read. The table is one shared object: replacing an entry changes the
 * answer for every caller until ResetLinks. The scene output pointer is kept apart from it.
 */
#include "gamelogic/hud/hud_world.h"

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "collision/volumes/scene_queries.h"
#include "core/text/fixed_wide_string.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "network/network_module.h"

namespace HudWorld
{
namespace
{
// Looked up on each call and not kept, so callers must test the result for null every time.
const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

// A null module gives a null record, so the links below need only one test for both cases.
const Competitor* Record(const GameLogicModuleData* module, int32_t competitor)
{
    return module != nullptr ? module->competitors.Get(competitor) : nullptr;
}

// Returned as a reference to the pointer, so SetSceneResults can write through it and the default
// sceneResults link can read it. The output is not owned: whoever sets it must keep it alive or
// set null before it goes.
const VX::Scene::SceneOutput*& SceneOutputSlot()
{
    static const VX::Scene::SceneOutput* output = nullptr;
    return output;
}

const CameraEntityModuleState* Camera()
{
    return static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
}
} // namespace

// The lambdas capture nothing, which is what lets them convert to plain function pointers. An
// entry that needs state has to take it from its arguments, the module directory or a static.
Links DefaultLinks()
{
    Links l;
    l.sceneQueries = []
    { return static_cast<VX::Scene::SceneQueryBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneLists)); };
    l.sceneResults = [] { return SceneOutputSlot(); };
    l.cameraForward = [](KoMathVPU::Vector4& out)
    {
        // The camera module and its direction can each be missing. In both cases out is left as
        // the caller had it.
        const CameraEntityModuleState* camera = Camera();
        const KoMathVPU::Vector4* forward = camera != nullptr ? camera->GetCameraDirection() : nullptr;
        if (forward == nullptr)
            return false;
        out = *forward;
        return true;
    };
    l.cameraMode = []
    {
        // Mode 0 is also the answer without a player camera, so a caller cannot tell the two apart
        // from this value.
        const CameraEntityModuleState* camera = Camera();
        const PlayerCamera* player = camera != nullptr ? camera->GetPlayerCamera() : nullptr;
        return player != nullptr ? uint32_t(player->currentIndex) : 0u;
    };
    // The participant records' chase field is not read yet: no introduced cop is sent chasing.
    l.introCopChases = [](const GameLogicModuleData*, int32_t) { return false; };
    // The live weapon of that instance id in the module's weapons manager.
    l.weaponDisplayTransform = [](const GameLogicModuleData* module, int32_t weapon, KoMathVPU::Matrix44& out)
    {
        const WeaponsManager* weapons = module != nullptr ? module->modes.weaponsManager : nullptr;
        // The sign is tested before the cast: -1 would otherwise turn into 4294967295 and be
        // searched for as a real id.
        const Weapon* w = weapons != nullptr && weapon >= 0 ? weapons->FindWeaponById(uint32_t(weapon)) : nullptr;
        if (w == nullptr)
            return false;
        w->GetDisplayTransform(out);
        return true;
    };
    // The challenge progress stands for the checkpoint list: a competitor set up in the running
    // challenge keeps one, its final time is set once it has finished, and a timed-out run is
    // not a success.
    l.checkpointTimes = [](const GameLogicModuleData* module, int32_t competitor)
    {
        // An unknown or not set up competitor gets the struct's defaults, present 0 but successful
        // 1, so present has to be read before the success flag is believed.
        CheckpointTimes t;
        const Competitor* c = Record(module, competitor);
        if (c == nullptr || !c->participant.IsSetUp())
            return t;
        t.present = 1;
        t.finalTimeSet = c->participant.HasFinished() ? 1 : 0;
        t.successful = c->participant.timedOut == 0 ? 1 : 0;
        return t;
    };
    // Having a distance at all counts as within the target; how long the distance is plays no
    // part.
    l.isWithinModeTarget = [](const GameLogicModuleData* module, int32_t competitor)
    { return module != nullptr && module->raceTracker.GetDistanceToTarget(competitor) != GameMode::kNoDistance; };
    l.playerLevel = [](const GameLogicModuleData* module, int32_t competitor, int32_t side)
    {
        const Competitor* c = Record(module, competitor);
        return c != nullptr ? c->GetPlayerLevel(side) : 0;
    };
    l.rankName = [](int32_t, int32_t) { return 0u; };
    // Without the language files the text is the name and the rank number.
    l.formatRankText = [](FixedWideString& out, uint32_t, int32_t rank, const char16_t* name)
    {
        // Name "Ann" with rank 12 gives "Ann 12"; a null name is taken as empty and gives " 12".
        out.Assign(name != nullptr ? name : u"");
        out.AppendText(u" ");
        out << rank;
    };
    l.roadName = [](int32_t, uint32_t&) { return false; };
    l.isOnlineGame = []
    {
        const NetworkModuleState* n = Network();
        return n != nullptr && n->IsInOnlineGame();
    };
    l.localNetworkSlot = []
    {
        const NetworkModuleState* n = Network();
        // The slot is asked for only during an online game, otherwise the answer is -1 even if a
        // network module exists.
        return n != nullptr && n->IsInOnlineGame() ? n->GetModule()->GetPlayerSlots().GetLocalPlayerIndex() : -1;
    };
    l.cameraPosition = [](KoMathVPU::Vector4& out) { return CompetitorServices::GetCameraPosition(out); };
    // The challenges keep no timeout of their own yet.
    l.challengeTimeout = [](const GameLogicModuleData*, int64_t&) { return false; };
    // The -1 of a competitor without a car is caught first, so ReadCar is not asked for it.
    l.isCarDisabled = [](int32_t car) { return car != -1 && CompetitorServices::ReadCar(car).wrecked != 0; };
    // The vehicle world keeps no damage events yet.
    l.latestDamageEvent = [](int32_t, uint32_t&, uint32_t&, float&) { return false; };
    l.isCarPhysical = [](int32_t car) { return car != -1 && CompetitorServices::ReadCar(car).physical != 0; };
    l.isSequenceActive = [](const GameLogicModuleData* module)
    { return FeedbackSequences::IsMainRunning(module); };
    // Without a module the answer is false, meaning not metric.
    l.usesMetricUnits = [](const GameLogicModuleData* module)
    { return module != nullptr && module->unitsMetric != 0; };
    return l;
}

// The table is built from the defaults on first use. The reference is writable, so a caller can
// replace the whole table or a single entry.
Links& GetLinks()
{
    static Links links = DefaultLinks();
    return links;
}

// Assigns into the same table, so references taken earlier stay valid and see the defaults. The
// scene output pointer keeps its value.
void ResetLinks() { GetLinks() = DefaultLinks(); }

// Without a link the answer is a default record: no list, and the success flag set.
CheckpointTimes ReadCheckpointTimes(const GameLogicModuleData* module, int32_t competitor)
{
    const Links& l = GetLinks();
    return l.checkpointTimes != nullptr ? l.checkpointTimes(module, competitor) : CheckpointTimes{};
}

bool IsWithinModeTarget(const GameLogicModuleData* module, int32_t competitor)
{
    const Links& l = GetLinks();
    return l.isWithinModeTarget != nullptr && l.isWithinModeTarget(module, competitor);
}

int32_t PlayerLevel(const GameLogicModuleData* module, int32_t competitor, int32_t side)
{
    const Links& l = GetLinks();
    return l.playerLevel != nullptr ? l.playerLevel(module, competitor, side) : 0;
}

uint32_t RankName(int32_t side, int32_t level)
{
    const Links& l = GetLinks();
    return l.rankName != nullptr ? l.rankName(side, level) : 0;
}

// Without a link out keeps whatever text it held before.
void FormatRankText(FixedWideString& out, uint32_t textId, int32_t rank, const char16_t* name)
{
    const Links& l = GetLinks();
    if (l.formatRankText != nullptr)
        l.formatRankText(out, textId, rank, name);
}

bool RoadName(int32_t road, uint32_t& out)
{
    const Links& l = GetLinks();
    return l.roadName != nullptr && l.roadName(road, out);
}

bool IsOnlineGame()
{
    const Links& l = GetLinks();
    return l.isOnlineGame != nullptr && l.isOnlineGame();
}

int32_t LocalNetworkSlot()
{
    const Links& l = GetLinks();
    return l.localNetworkSlot != nullptr ? l.localNetworkSlot() : -1;
}

// The null test comes first in the condition, so a missing entry is not called and out stays
// untouched.
bool CameraPosition(KoMathVPU::Vector4& out)
{
    const Links& l = GetLinks();
    return l.cameraPosition != nullptr && l.cameraPosition(out);
}
// The time left means something only when the answer is true; the default link returns false
// without writing it.
bool ChallengeTimeout(const GameLogicModuleData* module, int64_t& remaining)
{
    const Links& l = GetLinks();
    return l.challengeTimeout != nullptr && l.challengeTimeout(module, remaining);
}

bool IsCarDisabled(int32_t car)
{
    const Links& l = GetLinks();
    return l.isCarDisabled != nullptr && l.isCarDisabled(car);
}
bool LatestDamageEvent(int32_t car, uint32_t& kind, uint32_t& subKind, float& magnitude)
{
    const Links& l = GetLinks();
    return l.latestDamageEvent != nullptr && l.latestDamageEvent(car, kind, subKind, magnitude);
}

bool IsCarPhysical(int32_t car)
{
    const Links& l = GetLinks();
    return l.isCarPhysical != nullptr && l.isCarPhysical(car);
}

bool IsSequenceActive(const GameLogicModuleData* module)
{
    const Links& l = GetLinks();
    return l.isSequenceActive != nullptr && l.isSequenceActive(module);
}

bool UsesMetricUnits(const GameLogicModuleData* module)
{
    const Links& l = GetLinks();
    return l.usesMetricUnits != nullptr && l.usesMetricUnits(module);
}
VX::Scene::SceneQueryBuffer* SceneQueries()
{
    const Links& l = GetLinks();
    return l.sceneQueries != nullptr ? l.sceneQueries() : nullptr;
}

const VX::Scene::SceneOutput* SceneResults()
{
    const Links& l = GetLinks();
    return l.sceneResults != nullptr ? l.sceneResults() : nullptr;
}

// Reaches readers only through the default sceneResults link; a replacement link gives its own
// answer whatever is set here.
void SetSceneResults(const VX::Scene::SceneOutput* output) { SceneOutputSlot() = output; }

bool CameraForward(KoMathVPU::Vector4& out)
{
    const Links& l = GetLinks();
    return l.cameraForward != nullptr && l.cameraForward(out);
}

uint32_t CameraMode()
{
    const Links& l = GetLinks();
    return l.cameraMode != nullptr ? l.cameraMode() : 0;
}

bool IntroCopChases(const GameLogicModuleData* module, int32_t cop)
{
    const Links& l = GetLinks();
    return l.introCopChases != nullptr && l.introCopChases(module, cop);
}
bool WeaponDisplayTransform(const GameLogicModuleData* module, int32_t weapon, KoMathVPU::Matrix44& out)
{
    const Links& l = GetLinks();
    return l.weaponDisplayTransform != nullptr && l.weaponDisplayTransform(module, weapon, out);
}
} // namespace HudWorld
