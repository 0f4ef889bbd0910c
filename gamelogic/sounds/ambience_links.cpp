/*
 * Connects the ambience code's link table to the game. Installing stores the module and fills the
 * table with small functions that do their work only when the ambience code calls them. Those that
 * need graphics, audio, the race cars or the clock look that module up at each call, so it may
 * appear or go after the install; while it is absent they answer false, zero or null. The
 * competitor, road and UI links go through the stored module instead, which is why it must be
 * uninstalled before it is destroyed.
 */
#include "gamelogic/sounds/ambience_links.h"

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "flow/game_world_entered.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/sounds/ambience_sounds.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"

#include <cmath>

namespace
{
// The links are plain function pointers and cannot capture anything, so the module they work on
// has to be kept here.
GameLogicModuleData* g_ambienceModule = nullptr;

UIManagers* Block()
{
    // Read at each call rather than stored, so a UI block set or replaced after the install is the
    // one used.
    return g_ambienceModule != nullptr ? g_ambienceModule->uiManagers : nullptr;
}
} // namespace

void InstallAmbienceLinks(GameLogicModuleData* module)
{
    g_ambienceModule = module;
    // The table is emptied before it is filled, so no link from an earlier install survives, and a
    // null module ends with the empty table.
    AmbienceWorld::ResetLinks();
    if (module == nullptr)
        return;
    AmbienceWorld::Links& l = AmbienceWorld::GetLinks();
    l.worldStarted = [] { return GameWorldEntered != 0; };
    l.isNight = []
    {
        const GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics);
        return graphics != nullptr && graphics->IsNight();
    };
    // The second flag of the environment's time flags.
    l.secondEnvironmentFlag = []
    {
        const GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics);
        return graphics != nullptr && graphics->GetEnvironmentFlag1();
    };
    // The race cars' listener is in the special (tunnel) zone: the road's ambience gives way to
    // the tunnel's.
    l.raceCarReverbFlag = []
    {
        const RaceCarModule* cars = FindModule<RaceCarModule>(HandleSlot::RaceCar);
        return cars != nullptr && cars->GetAudioEnvironment().IsInSpecialZone() != 0;
    };
    // The local competitor's boost: the speed sound starts as it fires and ends with it.
    l.raceCarStateFlag = []
    {
        // No null test: a null module resets the table, so this link can't be reached through it
        // then. Callers must not keep a link across an uninstall.
        const int32_t local = g_ambienceModule->competitors.localIndex;
        return local >= 0 && g_ambienceModule->nitrous.IsBoosting(local);
    };
    // The local car's speed over its top speed (both in miles per hour).
    l.localSpeedFraction = []
    {
        const Competitor* local = g_ambienceModule->competitors.GetLocalCompetitor();
        const RaceCarModule* cars = FindModule<RaceCarModule>(HandleSlot::RaceCar);
        const RaceCarRecord* car = local != nullptr && cars != nullptr ? cars->GetCarRecord(local->car) : nullptr;
        const VehicleListEntry* entry = car != nullptr ? cars->GetCarVehicleListEntry(local->car) : nullptr;
        // Written as a negation so that a top speed that is not a number is refused along with
        // zero and negative ones, before the division.
        if (entry == nullptr || !(entry->gameTopSpeed > 0.0f))
            return 0.0f;
        const KoMathVPU::Vector4& v = car->velocity;
        // All three axes count, vertical motion included. A velocity of (30, 0, 40) is 50 metres
        // per second, about 112 mph, which is 0.5 for a car with a top speed of 224. The result
        // can pass 1.
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * NitrousManager::kMetresPerSecondToMph /
               entry->gameTopSpeed;
    };
    // Layer 5 is the loading screen's: no road ambience plays behind it.
    l.uiHasLayer = [](uint32_t layer) { return layer == 5 && IsUILoadingLayoutShown(Block()); };
    l.clockStep = []
    {
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
        // The scale slows the fades with the game: at a scale of 0 they stand still.
        return clock != nullptr ? clock->step * clock->scale : 0.0f;
    };
    // The road manager's road of the local competitor, its lane count and the lane it is in.
    l.localRoadElement = [](uint32_t& roadId, uint32_t& lanes, int32_t& lane)
    {
        const CompetitorRoadState* s = g_ambienceModule->roads.GetRoadState(g_ambienceModule->competitors.localIndex);
        const RoadNetworkRoad* road = s != nullptr && s->currentRoad >= 0 ? g_ambienceModule->roads.GetRoad(s->currentRoad)
                                                                          : nullptr;
        // The outputs are written only on success; on false the caller's values stay as they were.
        if (road == nullptr)
            return false;
        roadId = road->id;
        // A negative count turned straight into unsigned would be huge and pass for a wide road in
        // the lane test of RoadAmbience.
        lanes = road->laneCount > 0 ? uint32_t(road->laneCount) : 0u;
        lane = s->currentSegment;
        return true;
    };
    // The audio configuration record's ambience record, speed sound data number and HL list.
    l.ambienceRecord = []() -> const uint8_t*
    {
        const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
        return audio != nullptr ? audio->GetConfiguration().AmbienceRecord() : nullptr;
    };
    l.speedDataNumber = []() -> uint32_t
    {
        const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
        return audio != nullptr ? audio->GetConfiguration().SpeedDataNumber() : 0u;
    };
    l.hlBundleList = [](uint32_t& count) -> const uint32_t*
    {
        // Zeroed first, so that a caller without the audio module doesn't read an old count beside
        // the null list.
        count = 0;
        const AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
        return audio != nullptr ? audio->GetConfiguration().HlBundleList(count) : nullptr;
    };
    l.requestSound = [](const char* requester, uint64_t soundId, uint32_t category, uint32_t word6, uint64_t owner,
                        float volume, int32_t word11, uint8_t flag)
    { return RequestUISound(Block(), requester, soundId, category, word6, owner, volume, word11, flag); };
    l.stopSound = [](int32_t handle) { StopUISound(Block(), handle); };
    l.setSoundVolume = [](int32_t handle, float volume) { SetUISoundVolume(Block(), handle, volume); };
    l.isSoundInQueue = [](int32_t handle) { return IsUISoundInQueue(Block(), handle); };
    l.isSoundPlaying = [](int32_t handle) { return IsUISoundPlaying(Block(), handle); };
}

void UninstallAmbienceLinks(const GameLogicModuleData* module)
{
    // Only the module that filled the table may empty it: if B was installed after A, uninstalling
    // A leaves B's links working.
    if (module != nullptr && module == g_ambienceModule)
        InstallAmbienceLinks(nullptr);
}
