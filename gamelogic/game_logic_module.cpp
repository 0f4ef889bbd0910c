/*
 * Builds the game logic module, loads its managers in stages, steps them in a fixed order and
 * takes them down again. The constructor wires the managers together with callback tables that
 * carry the module as their context, so they share one module object and must not outlive it.
 * Prepare is called until LoadStep has brought lifecycleState to running. Update then runs the
 * inbox commands, the network messages and the managers, in that order, with the busy bits set
 * throughout. Shutdown is polled in stages of its own, and Release lets the managers go.
 */
#include "gamelogic/sounds/ambience_links.h"
#include "gamelogic/game_logic_module.h"

#include "gamelogic/game_flow_data.h"
#include "gamelogic/images/picture_page_links.h"
#include "gamelogic/screens/screen_links.h"
#include "gamelogic/scriptapi/script_api_links.h"
#include "gamelogic/screens/lobby_screen_links.h"

#include "core/text/crc.h"
#include "gamelogic/car_select_showroom_links.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/cutscene_links.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/save_game_texts.h"
#include "gamelogic/roads/map_screen_links.h"
#include "gamelogic/roads/race_distance_links.h"
#include "gamelogic/roads/road_route_links.h"
#include "gamelogic/scriptapi/script_api_support.h"

#include <cstring>

#include "app/memory/allocator_table.h"
#include "app/memory/startup_error.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "camera/camera_entity_module.h"
#include "network/network_message.h"
#include "network/network_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/pages/page_runner_host.h"
#include "player/system_module.h"
#include "core/text/language.h"
#include "racecar/race_car_module.h"
#include "resource/vehicle_list.h"
#include "world/world_module.h"

// The load step found no flow to run: it goes no further (above the running state, which the
// prepare never passes).
constexpr uint32_t kFlowMissing = GameLogicModule::kRunning + 1;

namespace
{
// The car-select manager's view of game logic.
GameLogicModuleData& CarSelectOwner(void* context)
{
    // The tables store the context as a GameLogicModuleData pointer, so it has to be cast back to
    // exactly that type and not to the derived module.
    return *static_cast<GameLogicModuleData*>(context);
}

void LinkCarSelect(GameLogicModuleData& module)
{
    // The callbacks capture nothing and reach the module through the context pointer, so they ask
    // for the current state at each call and keep no copy.
    CarSelectManager::Links& l = module.carSelect.links;
    l.context = &module;
    l.vehicleList = [](void*) { return RaceCarInterface::GetVehicleList(); };
    l.isUnlocked = [](void* c, uint32_t v) { return CarSelectOwner(c).unlocks.IsUnlocked(v); };
    l.unlockBounty = [](void* c, uint32_t v) { return CarSelectOwner(c).unlocks.GetUnlockBounty(v); };
    l.hasUnlockEntries = [](void* c, uint32_t v) { return CarSelectOwner(c).unlocks.HasUnlockEntries(v); };
    l.carStat = [](void* c, uint32_t v, uint32_t column) {
        return CarSelectOwner(c).saveGame.profile.GetCarStat(int32_t(v), column);
    };
    l.localCompetitor = [](void* c) { return CarSelectOwner(c).competitors.localIndex; };
    l.isCopCompetitor = [](void* c, int32_t k) { return CarSelectOwner(c).competitors.IsCop(k); };
    // A number without an active competitor answers false here, and -1 for its player below.
    l.isRemoteCompetitor = [](void* c, int32_t k) {
        const Competitor* competitor = CarSelectOwner(c).competitors.GetActive(k);
        return competitor != nullptr && competitor->type == kCompetitorRemotePlayer;
    };
    l.playerOfCompetitor = [](void* c, int32_t k) {
        const Competitor* competitor = CarSelectOwner(c).competitors.GetActive(k);
        return competitor != nullptr ? competitor->player : -1;
    };
    l.competitorOfPlayer = [](void* c, uint32_t player) {
        return CarSelectOwner(c).competitors.FindCompetitorByPlayer(int32_t(player));
    };
    // The event's own list of the cars a player may drive in it.
    l.eventVehicles = [](void* c, uint32_t eventId, uint32_t* out, uint32_t max) {
        const ChallengeInstance event = CarSelectOwner(c).challenges.GetChallengeInstance(int32_t(eventId));
        // An event that is not found offers no cars: the count is 0 and the caller's buffer is
        // left alone.
        if (event.IsEmpty())
            return 0u;
        // The hash is worked out on the first call and kept for the later ones.
        static const uint32_t kPlayerVehicles = StringCrc32("PlayerVehicles");
        const uint32_t count = VastrelFieldAccessor::ReadArrayCount(*event.record, kPlayerVehicles);
        // Stops at the end of the list or of the caller's buffer, whichever comes first, and
        // returns how many were written: 12 listed cars with room for 8 give 8.
        uint32_t n = 0;
        for (; n < count && n < max; ++n)
            out[n] = VastrelFieldAccessor::ReadArrayElement(*event.record, kPlayerVehicles, n);
        return n;
    };
    l.sendSelection = [](void*, uint32_t vehicle, uint32_t colour, uint8_t recipients) {
        // Word 0 is the vehicle and word 1 the colour. DispatchNetworkMessage takes them from the
        // same places, so the two must change together.
        SetSelectedCarSelectVehicleMessage message;
        message.recipientMask = recipients;
        message.SetWord(0, vehicle);
        message.SetWord(1, colour);
        return SendGameLogicMessage(message);
    };

    // The showroom's data, its car, the world around it, the loading screen and its
    // presentation's sequence slot, the camera placed round the car and the selection's report.
    LinkShowroomSequences(module);
    LinkShowroomResources(module);
    LinkShowroomCamera(module);
    // The showroom has a table of its own beside the manager's, with its own context to set.
    CarSelectManager::ShowroomLinks& s = module.carSelect.showroom;
    s.context = &module;
    s.postWorldFocus = [](void*, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction) {
        WorldCommands::Command5(position, direction);
    };
    s.isStreamedIn = [](void*, const KoMathVPU::Vector4& position) {
        return WorldStreamingInterface::IsPositionStreamedIn(position, KoMathVPU::Vector4{});
    };
    s.isWorldReady = [](void*) { return WorldStreamingInterface::IsWorldReady(); };
    s.postCreate = [](void*, uint32_t vehicle, const KoMathVPU::Matrix44& at, RequestStatus* reply) {
        // Starts from zeros, so the command fields that are not set below go out as 0.
        RaceCarCommands::SpawnVehicleCommand spawn{};
        spawn.head = {RaceCarCommands::kSpawnVehicle, reply};
        spawn.owner = 0xFFFFFFFFu;
        spawn.vehicleId = vehicle;
        // Row 3 of the matrix is the place and row 2 the forward direction; the other rows are not
        // sent.
        spawn.position = at.rows[3];
        spawn.forward = at.rows[2];
        spawn.engineOn = 1;
        spawn.streamVehicle = 1;
        spawn.placeNow = 1;
        CompetitorServices::PostRaceCarCommand(&spawn, sizeof spawn);
    };
    s.postChangeVehicle = [](void*, int32_t car, uint32_t vehicle) {
        RaceCarCommands::ChangeRaceCar(uint32_t(car), vehicle, 1);
    };
    s.postRemove = [](void*, int32_t car) {
        // The null in the head means that no reply is asked for, unlike the spawn command, which
        // passes the caller's status on.
        RaceCarCommands::RemoveCarCommand command{{RaceCarCommands::kRemoveCar, nullptr}, car};
        CompetitorServices::PostRaceCarCommand(&command, sizeof command);
    };
    s.postColour = [](void*, int32_t car, uint32_t colour) { RaceCarCommands::SetCarColour(uint32_t(car), colour); };
    s.isCarLoaded = [](void*, int32_t car) {
        // A car counts as loaded only while it is active as well, so a number that is no longer in
        // use does not pass.
        return RaceCarInterface::IsVehicleActive(car) && RaceCarInterface::IsVehicleLoaded(car);
    };
    s.carVehicle = [](void*, int32_t car) { return RaceCarInterface::GetVehicleId(car); };
    s.carColourCount = [](void*, int32_t car) { return RaceCarInterface::GetColourCount(car); };
    s.carCurrentColour = [](void*, int32_t car) { return RaceCarInterface::GetCurrentColour(car); };
    s.requestLoadingScreen = [](void* c, uint32_t reason) {
        ShowUILoadingScreen(CarSelectOwner(c).uiManagers, reason);
    };
    s.loadingReasonSet = [](void* c, uint32_t reason) {
        return IsUILoadingReasonRaised(CarSelectOwner(c).uiManagers, reason);
    };
    s.clearLoadingReason = [](void* c, uint32_t reason) { ClearUILoadingReason(CarSelectOwner(c).uiManagers, reason); };
    s.setTimeOfDay = [](void*, float seconds) { TimeOfDayCommands::SetTimeOfDay(seconds, seconds, 0.0f, 0, 0.0f); };
    s.cutscenePlaying = [](void* c) {
        return CarSelectOwner(c).cutscenes.IsPlaying();
    };
    s.driveCutsceneCar = [](void* c, CarControls& controls) {
        DovViewModels::CutsceneCarDrive drive;
        // With no car to drive in a cutscene the controls keep the values they came in with.
        if (CarSelectOwner(c).cutscenes.DriveCutsceneCar(drive))
            ApplyCutsceneDrive(drive, controls);
    };
}
} // namespace

namespace
{
// Set at the end of the constructor and cleared by the destructor.
GameLogicModule* g_gameLogicInstance = nullptr;

// Busy bits: the published state's while the module runs (bit 3 of its first byte), the inbox's
// while the module reads it (bit 4) and a poster's while it writes another module's inbox (bit 3).
constexpr uint32_t kStateBusy = 0x08;

const NetworkModuleState* Network()
{
    // Looked up afresh on each call and null when nothing is in the slot, so the callers test it
    // and fall back on the answer for a game without a network.
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

// The picture memory's clients: the page runner's rivalry picture cache, which rebuilds itself
// over the block it gets back and lends the block once it is empty, and the photo requests' state
// and the block they are lent. Without a page runner the pictures let go at once.
void LinkImageMemory(GameLogicModuleData& module)
{
    // The arbitrator itself knows neither the page runner nor the photo requests; these four
    // callbacks are how it reaches them.
    ImageMemoryArbitrator::Links& l = module.imageMemory.links;
    l.context = &module;
    l.rebuildPictures = [](void* c)
    {
        if (PageRunnerHost* pages = static_cast<GameLogicModuleData*>(c)->pageRunner)
            pages->runner.ReturnImageMemory();
    };
    l.emptyPictures = [](void* c)
    {
        PageRunnerHost* pages = static_cast<GameLogicModuleData*>(c)->pageRunner;
        return pages == nullptr || pages->runner.LendImageMemory();
    };
    l.photoState = [](void* c) { return static_cast<GameLogicModuleData*>(c)->photoRequests.GetState(); };
    l.lendToPhotos = [](void* c, bool lent) { static_cast<GameLogicModuleData*>(c)->photoRequests.SetImageMemory(lent); };
}

// The team limits of an event's game mode as the lobby reads them; not found without one.
LobbyManager::ModeLimits LobbyModeLimits(const GameLogicModuleData& module, uint32_t event)
{
    GameModeDefinitionFields::TeamLimits limits;
    // Event 0 stands for no event. That case and a failed lookup both return limits whose found is
    // false.
    if (event == 0 || !module.modes.GetEventTeamLimits(event, limits))
        return {};
    return {true, limits.minCops, limits.maxCops, limits.minRacers, limits.maxRacers, false};
}

// The lobby manager's view of the online game, the competitors, the selected event's game mode,
// the menus' lobby choices, the mode manager's playlists and the game clock. The bytes it shares
// with the lobby screen are linked once the view models are built.
void LinkLobby(GameLogicModuleData& module)
{
    LobbyManager::Links& l = module.lobby.links;
    l.context = &module;
    l.selectedMode = [](void* c) {
        const auto& m = *static_cast<GameLogicModuleData*>(c);
        return LobbyModeLimits(m, m.selectedEvent.eventId);
    };
    l.eventMode = [](void* c, uint32_t event) { return LobbyModeLimits(*static_cast<GameLogicModuleData*>(c), event); };
    // The mode of the event being played, and whether players may join it while it runs.
    l.currentMode = [](void* c) {
        const auto& m = *static_cast<GameLogicModuleData*>(c);
        const ChallengeInstance& current = m.challenges.currentChallenge;
        LobbyManager::ModeLimits limits = current.IsEmpty() ? LobbyManager::ModeLimits{}
                                                            : LobbyModeLimits(m, uint32_t(current.number));
        // Without limits there is no mode to join, so found is tested first. This is the one place
        // that fills in whether players may join midway.
        limits.midGameJoin = limits.found && m.modes.IsCurrentChallengeOpenPlay();
        return limits;
    };
    l.playlistPlayers = [](void* c, uint32_t playlist, uint32_t& count) {
        const VastrelInstance* entry = static_cast<GameLogicModuleData*>(c)->modes.FindPlaylist(playlist);
        // On false the caller's count is left as it was.
        if (entry == nullptr)
            return false;
        count = entry->GetMaxPlayers();
        return true;
    };
    // The menus leave their choices in the page runner's global context.
    l.takeSessionInt = [](void* c, const char* name, int32_t& value) {
        PageRunnerHost* pages = static_cast<GameLogicModuleData*>(c)->pageRunner;
        uint32_t number = 0;
        // Answers false, with the value untouched, when there is no page runner or the menus have
        // not left this number.
        if (pages == nullptr || !pages->runner.session.ReadInt(name, &number, ""))
            return false;
        value = int32_t(number);
        // Deleted once it is read, so a choice is taken one time and the next call answers false
        // until the menus write it again.
        pages->runner.DeleteSessionVariable(name, "");
        return true;
    };
    l.clockStep = [](void*) {
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
        // Without a system module or its clock the step is 0, so for the lobby no time passes.
        return clock != nullptr ? clock->step * clock->scale : 0.0f;
    };
    l.isOnline = [](void*) { return Network() != nullptr && Network()->IsInOnlineGame(); };
    l.isHost = [](void*) { return Network() != nullptr && Network()->IsGameAdmin(); };
    l.isPlayerInGame = [](void*, uint32_t slot) {
        return Network() != nullptr && Network()->IsPlayerInGame(int32_t(slot));
    };
    // The answer is -1 without a network, the same value that the slot lookups below give for no
    // competitor.
    l.hostSlot = [](void*) { return Network() != nullptr ? Network()->GetHostPlayerId() : -1; };
    l.gameAttribute = [](void*, const char* name) {
        return Network() != nullptr ? Network()->GetGameAttribute(name) : nullptr;
    };
    l.playerAttribute = [](void*, uint32_t slot, const char* name) -> const char* {
        return Network() != nullptr ? Network()->GetPlayerAttribute(int32_t(slot), name) : nullptr;
    };
    l.gameVisibility = [](void*) -> uint32_t { return Network() != nullptr ? Network()->GetGameVisibility() : 1; };
    l.gameMaxPlayers = [](void*) -> uint32_t { return Network() != nullptr ? Network()->GetGameMaxPlayers() : 0; };
    l.isPostGame = [](void*) { return Network() != nullptr && Network()->IsGamePostGame(); };
    // Where the next event is started from, as the challenges record it.
    l.setStartOrigin = [](void* c, const char* screen, const char* origin) {
        static_cast<GameLogicModuleData*>(c)->challenges.SetStartOrigin(screen, origin);
    };
    l.isGameInProgress = [](void*) { return Network() != nullptr && Network()->IsGameInProgress(); };
    l.currentGameFlag = [](void*) { return Network() != nullptr && Network()->IsCurrentGameFlagSet(); };
    l.competitorOfSlot = [](void* c, uint32_t slot) {
        return static_cast<GameLogicModuleData*>(c)->competitors.FindCompetitorByPlayer(int32_t(slot));
    };
    l.localCompetitor = [](void* c) { return static_cast<GameLogicModuleData*>(c)->competitors.localIndex; };
    l.isCop = [](void* c, int32_t k) { return static_cast<GameLogicModuleData*>(c)->competitors.IsCop(k); };
    l.isRemote = [](void* c, int32_t k) {
        const Competitor* competitor = static_cast<GameLogicModuleData*>(c)->competitors.GetActive(k);
        return competitor != nullptr && competitor->type == kCompetitorRemotePlayer;
    };
    l.slotOfCompetitor = [](void* c, int32_t k) {
        const Competitor* competitor = static_cast<GameLogicModuleData*>(c)->competitors.GetActive(k);
        return competitor != nullptr ? competitor->player : -1;
    };
    // The local competitor's player slot, or -1 while no competitor is active at the local index.
    l.localSlot = [](void* c) {
        auto& m = *static_cast<GameLogicModuleData*>(c);
        const Competitor* competitor = m.competitors.GetActive(m.competitors.localIndex);
        return competitor != nullptr ? competitor->player : -1;
    };
    l.sendState = [](void*, int32_t slot, uint32_t state, float countdown) {
        LobbyStateChangeMessage message;
        // The mask has one bit for each of the eight slots: slot 3 gives 1 << 3 = 8. A slot
        // outside 0 to 7 addresses everyone with 0xFF.
        message.recipientMask = slot >= 0 && slot < 8 ? uint8_t(1u << slot) : uint8_t(0xFF);
        uint32_t bits = 0;
        // The countdown's bits are carried unchanged in a whole word, because the message holds
        // words only. HandleLobbyMessage turns them back into a float.
        std::memcpy(&bits, &countdown, sizeof bits);
        message.SetWord(0, state);
        message.SetWord(1, bits);
        SendGameLogicMessage(message);
    };
    // Outside an online game the team change is the local competitor's own: it changes sides.
    l.switchLocalSide = [](void* c)
    {
        CompetitorsManager& competitors = static_cast<GameLogicModuleData*>(c)->competitors;
        if (Competitor* local = competitors.GetActive(competitors.localIndex))
            local->isCop = local->isCop != 0 ? 0 : 1;
    };
    l.sendTeamChange = [](void*, int32_t slot, uint8_t wantsCop) {
        LobbyRequestTeamChangeMessage message;
        // Other than in sendState, a slot outside 0 to 7 leaves the mask at 0 and does not widen
        // it to everyone.
        message.recipientMask = slot >= 0 && slot < 8 ? uint8_t(1u << slot) : uint8_t(0);
        message.payload[0] = wantsCop;
        SendGameLogicMessage(message);
    };
}

// The system module, null when none is published: its clocks and state flags.
SystemModule* FindSystem()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

// The complaint reporter reads the login's session key, the local user's account id and the UI
// configuration's locale (the current language's code); a failed complaint takes the pages'
// online content away.
void LinkContentReporting(GameLogicModuleData& module)
{
    ContentReportingManager::Links& l = module.contentReporting.links;
    l.context = &module;
    l.locale = [](void* c) -> const char*
    {
        const UIManagers* ui = static_cast<GameLogicModuleData*>(c)->uiManagers;
        const SystemModule* system = FindSystem();
        // Null until both the UI block and the system module are there, since the language setting
        // comes from one and its name from the other.
        return ui != nullptr && system != nullptr ? ui->config.GetLanguageName(system->GetLanguageSetting()) : nullptr;
    };
    l.clearOnlineContent = [](void* c)
    {
        if (PageRunnerHost* pages = static_cast<GameLogicModuleData*>(c)->pageRunner)
            pages->runner.DisallowOnline();
    };
    l.sessionKey = [](void*) { return Network() != nullptr ? Network()->GetSessionKey() : ""; };
    l.accountId = [](void*) -> uint64_t { return Network() != nullptr ? Network()->GetLocalUserId() : 0; };
}

// World scripts run only while the local player's competitor is active with a race car that has a
// slot in the vehicle world.
bool LocalCarMayRunWorldScripts(void* context)
{
    // The script runner is given the module as a GameLogicModule pointer, not as the
    // GameLogicModuleData pointer of the link tables, and it is cast back to match.
    const auto* module = static_cast<const GameLogicModule*>(context);
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    // A negative car number means that the competitor has no car, so no record is looked up.
    if (local == nullptr || local->car < 0)
        return false;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
    const RaceCarRecord* record = cars != nullptr ? cars->GetCarRecord(local->car) : nullptr;
    // A car may have a record and still no slot in the vehicle world. The slot is negative then,
    // and the scripts wait.
    return record != nullptr && record->vehicleWorldSlot >= 0;
}

bool IsOnline()
{
    const NetworkModuleState* network = Network();
    return network != nullptr && network->IsInOnlineGame();
}

// The command when the record holds every byte up to the end of its last field, else false: a
// short command is never read past its recorded size.
template <class Command> bool ReadCommand(const void* data, uint32_t size, size_t needed, Command& out)
{
    // The size needed ends at the last field and not at the struct's end. If the last field ends
    // at byte 13 of a struct padded to 16, a record of 13 bytes is enough.
    if (data == nullptr || size < needed)
        return false;
    // Cleared first, so the bytes that a shorter record does not bring are not left undefined.
    out = Command{};
    // Copies the smaller of the two sizes, so a longer record cannot write past the command and a
    // shorter one is not read past its end.
    std::memcpy(&out, data, size < sizeof out ? size : sizeof out);
    return true;
}

bool IsCompetitorNumber(int64_t competitor)
{
    // The parameter is 64 bits wide, so a number from a command is checked before it is narrowed
    // to 32 bits. Narrowed first, a large number could look like a valid one.
    return competitor >= 0 && competitor < GameLogicModule::kCompetitors;
}

// The reset planner as the AI step asks it.
class PlannerRequester final : public VehicleResetRequester
{
public:
    explicit PlannerRequester(VehicleResetPlanner& planner) : m_planner(planner) {}
    bool ResetAlongRoad(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                        float speed, float distance, bool trafficOption, uint32_t flags) override
    {
        return m_planner.ResetAlongRoad(competitor, position, direction, speed, distance, trafficOption, flags);
    }

private:
    // Borrowed, not owned. The object lives only for the call in UpdateLateServices that needs it.
    VehicleResetPlanner& m_planner;
};

} // namespace

// --- Gameplay bundles. ---

void GameplayBundleLoader::Reset()
{
    list.Reset();
    // State 0 makes the next IsReady send the request again, 1 means that it is under way and 2
    // that it has ended.
    state = 0;
    loadFailed = 0;
    for (uint32_t& c : completions)
        c = 0;
    speech.Reset();
}

// Polled during the load: the first call after a Reset puts the request together and submits it,
// and the later ones only look at how it stands.
bool GameplayBundleLoader::IsReady()
{
    ManagerCallLog::Record("GameplayBundles", "IsReady", state);
    if (state == 0)
    {
        list.Reset();
        list.AddBundle("GAMELOGIC\\GAMEPLAY.BNDL", kGameplayTable, &completions[0], 0);
        list.AddBundle("SOUND\\GAMEMODESOUNDS.BIN", kGameModeSoundsTable, &completions[1], kGameModeSoundsFlags);
        // The speech events are the language's own: the bundle of the system module's language
        // folder (the plain name while no language is set).
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        const char* folder = LanguageCodeText(system != nullptr ? system->GetLanguage() : 0);
        if (folder[0] != '\0')
            list.AddBundleInFolder(folder, kSpeechEventsBundle, kSpeechTable, &completions[2], 0);
        else
            list.AddBundle(kSpeechEventsBundle, kSpeechTable, &completions[2], 0);
        list.Submit();
        state = 1;
    }
    // Not an else branch, so a list that has already finished when it is submitted counts in the
    // same call.
    if (state == 1 && !Contract::IsPending(list.state))
    {
        // A failed load is noted here but still ends in state 2, so the staged load goes on
        // without the bundles and does not wait for them for ever.
        loadFailed = list.state != Contract::StateComplete ? 1 : 0;
        state = 2;
    }
    return state == 2;
}

// --- Construction. ---

GameLogicModule::GameLogicModule()
{
    flowFlags[0] = flowFlags[1] = flowFlags[2] = 0;
    flowFlag = 0;
    bindingHeap.Init(bindingHeapMemory, kBindingHeapBytes);
    // Has to come before the page runner, the images and the profile pictures, which are all
    // handed objectHeap below.
    PrepareObjectHeap();
    helicopterVoicePool.InitForBank(kHelicopterVoiceSet);
    for (uint32_t i = 0; i < kHelicopterVoices; ++i)
        helicopterVoicePointers[i] = &helicopterVoices[i];
    // The pool gets an array of pointers, so the loop above must have filled it first. Both the
    // voices and the array are members and live as long as the pool.
    helicopterVoicePool.SetVoices(helicopterVoicePointers, kHelicopterVoices, false);
    helicopterPool = &helicopterVoicePool;
    ManagerCallLog::Record("FlowStateMachine", "Init");
    flowStateMachine.Init(this);
    gameplayBundles.Reset();
    ManagerCallLog::Record("ScriptHost", "Init");
    scriptHost.Init();
    ManagerCallLog::Record("BindingManager", "Construct");
    // The binding manager is new with the module: the vehicle records are registered into it once.
    ResetVehicleListBindingsRegistered();
    // The payload buffer comes from the memory table's save-load allocator when it is there; the
    // block builds the page runner it holds, whose session variables live in the objects' heap.
    m_pages = std::make_unique<PageRunnerHost>();
    // m_pages owns the host; pageRunner is the plain pointer that the rest of the module and its
    // callbacks use.
    pageRunner = m_pages.get();
    pageRunner->bindings = &bindingManager;
    pageRunner->sessionHeap = objectHeap;
    pageValues.pages = pageRunner;
    pageValues.set = [](void* pages, const char* name, const char* value)
    { static_cast<PageRunnerHost*>(pages)->SetPageValue(name, value); };
    saveGame.pageRunner = pageRunner;
    // The callback holds this, like the ones below, so the module must stay at its address for as
    // long as the save game may call them.
    saveGameOnline.updatePageRunner = [this](float frameSeconds) { saveGame.UpdatePageRunner(frameSeconds); };
    saveGame.Init(GetAllocatorTable().GetLinearArena(SaveGameBlock::kBufferAllocatorId));
    // Asked when it is called and not now: localPlayer is given its competitor table only further
    // down in this constructor.
    saveGame.controllerIndex = [this] { return localPlayer.GetControllerIndex(); };
    // Lets the save game have the unlocks worked out again without knowing the unlock manager.
    saveGame.refreshUnlocks = [this] { unlocks.Invalidate(); };
    saveGameOnline.Construct(&saveGame, &reportSources);
    // The settings' defaults follow the system module's language.
    saveGame.profile.systemLanguage = [] { return FindSystem() != nullptr ? FindSystem()->GetLanguage() : 1u; };
    ManagerCallLog::Record("SaveGame", "Construct");
    challenges.Construct(this);
    progression.Construct(this);
    progression.profile = &saveGame.profile;
    milestones.Construct(this);
    roads.Construct(this);
    roadTimes.Construct(this);
    layoutSets.Init(this);
    reporterHost.Construct(this);
    drivingFacts.Construct(this);
    synchronisedEvents.Construct();
    roadResets.Init(this);
    ManagerCallLog::Record("CarSelect", "Construct");
    LinkCarSelect(*this);
    // The links go in ahead of lobby.Initialise below. The three values shared with the lobby
    // screen follow at the end, once the view models exist.
    LinkLobby(*this);
    eventData.Construct();
    ManagerCallLog::Record("RaceDistances", "Init");
    raceDistances.Init(this);
    eventLoadState.Construct();
    LinkCutscenes(*this);
    gameplayTables.Construct();
    ManagerCallLog::Record("AmbienceSound", "Construct");
    ambienceSound.Construct(this);
    hlBundles.Construct(this);
    roadReverb.Construct();
    ManagerCallLog::Record("UIManagers", "Initialise");
    // The UI block is built in bytes that belong to the module and is given its address, which the
    // callbacks below receive back as their first argument.
    UIBlockOwner uiOwner{uiManagersBytes, kUIManagersBytes, this, &bindingManager, &unitsMetric};
    uiOwner.setProfileSetting = [](void* module, uint32_t slot, int32_t value) {
        static_cast<GameLogicModule*>(module)->saveGame.profile.SetSetting(slot, int8_t(value));
    };
    uiOwner.reportPlayedSong = [](void* module, const uint8_t* song, float seconds) {
        (void)song;
        // Only the time played is passed on, cut to whole seconds: 12.9 is reported as 12.
        static_cast<GameLogicModule*>(module)->m_cameraOwner.SendTelemetry(0, "SongPlayed", int64_t(seconds));
    };
    uiManagers = ConstructUIBlock(uiOwner, &destroyUIBlock);
    // The damaged-profile box takes its texts from the UI's language.
    saveGame.texts = GetUILanguageTexts(uiManagers);
    worldScripts.Construct();
    worldScripts.runner.Init(&scriptHost, LocalCarMayRunWorldScripts, this);
    worldEffects.Init(this);
    rivalMarkers.Init(this);
    images.Construct(objectHeap, nullptr);
    images.RegisterBindings(bindingManager);
    // The profile file carries the picture block; a new picture asks the save game for a save.
    images.saveGame = &saveGame;
    // Held by a plain pointer and deleted in the destructor, which first takes it away from the
    // save game.
    pictureStore = new ImageProfileStore(&images);
    saveGame.pictures = pictureStore;
    chevrons.Init(this);
    // These calls give other parts of the game logic the module's address. The destructor
    // withdraws the ambience and the script interface again.
    InstallRoadRouteLinks(this);
    InstallMapScreenLinks(this);
    InstallAmbienceLinks(this);
    InstallScreenLinks(this);
    InstallScriptApiLinks(this);
    InstallRaceDistanceLinks(this);
    weaponsState.Construct();
    nitrous.Construct(this);
    timeScale.Init();
    unlocks.Construct(this);
    scoring.Construct(this);
    // Each scoring slot has a view model of its own, which is told its index.
    for (uint32_t i = 0; i < ScoringManager::kSlots; ++i)
        scoringViewModels[i].Construct(this, i);
    awards.Initialise(this);
    eventGroups.Initialise(this);
    raceBalancing.Initialise(this);
    playerList.Construct();
    ManagerCallLog::Record("ImageMemory", "Construct");
    imageMemory.Reset();
    LinkImageMemory(*this);
    // The traffic commands keep no state: only their place in the order remains.
    ManagerCallLog::Record("TrafficCommands", "Construct");
    ManagerCallLog::Record("Lobby", "Construct");
    // Runs with the links from LinkLobby already in place.
    lobby.Initialise();
    ManagerCallLog::Record("ContentReporting", "Construct");
    contentReporting.Initialise(this, &bindingManager);
    LinkContentReporting(*this);
    // The camera commands post the player's first view (-1) here, in the construction order.
    cameraCommands = CameraCommands(&m_cameraOwner);
    ManagerCallLog::Record("CameraCommands", "Construct");
    // Replaced as a whole, so that it asks this module's competitor table from now on.
    localPlayer = LocalPlayerInfo(&m_competitorTable);
    ManagerCallLog::Record("LocalPlayer", "Construct");
    photoRequests.Construct(this);
    raceCarInterface.Construct();
    pendingUIValues = PendingUIValues(&pageValues);
    ManagerCallLog::Record("PendingUIValues", "Construct");
    ManagerCallLog::Record("AICommands", "Construct");
    messageObjects.Clear();
    ManagerCallLog::Record("MessageObjects", "Construct");
    ManagerCallLog::Record("TimeOfDayCommands", "Construct");
    controlGroups.Construct();
    ManagerCallLog::Record("ControlGroups", "Construct");
    for (uint32_t& word : flowWords)
        word = 0;
    handlingWizard.Construct(bindingManager);
    ManagerCallLog::Record("HandlingWizard", "Construct");
    selectedEvent.Reset();
    spawnPosition = 0;
    spawnPositionSet = 0;
    ManagerCallLog::Record("SelectedEvent", "Construct");
    competitors.Construct(this);
    modes.Construct(this, &challenges);
    itemTables.Construct(this);
    speechEvents.Construct(&m_speechHost);
    // The competitors and the modes were constructed just above, and the images before them, so
    // the addresses handed over here belong to finished objects.
    profilePictures.Construct(objectHeap, &images, nullptr, &competitors, &modes);
    profilePictures.RegisterBindings(bindingManager);
    picturePageLinks = new PicturePageLinks();
    picturePageLinks->Bind(&images, &profilePictures, &saveGame);
    ManagerCallLog::Record("ViewModels", "Construct");
    viewModelSet = &m_viewModelSet;
    // Comes after the managers, because the models are built from the whole module. The lobby
    // links that follow need the set to exist.
    BuildViewModelSet(*this, m_viewModelHosts, m_viewModelSet);
    // The lobby shares the screen's team-change and auto-balance bytes and its progress: the
    // flow and the lobby messages write the same ones the screen shows.
    lobby.links.teamsMayChange = reinterpret_cast<uint8_t*>(&m_viewModelSet.lobby.CanChangeTeams);
    lobby.links.autobalanceComplete = reinterpret_cast<uint8_t*>(&m_viewModelSet.lobby.AutobalanceComplete);
    // The lobby gets the address of the model's own field and not a copy, so m_viewModelSet must
    // not move once this is set.
    lobby.links.percentComplete = &m_viewModelSet.lobby.PercentComplete;
    LinkLobbyScreen(*this);
    // 0 is the first stage of LoadStep, so the first Prepare begins there.
    lifecycleState = 0;
    shutdownState = 0;
    // Set only when the managers are built, so GetInstance does not hand out this module while it
    // is half made.
    g_gameLogicInstance = this;
    playerUpdateScheduler.Initialise();
    // No player has been chosen yet. SelectNext gets this value as the previous choice on its
    // first call.
    schedulerValue = -1;
}

void GameLogicModuleData::PrepareObjectHeap()
{
    // The heap of the memory table is preferred. Without one the module falls back on memory of
    // its own, so objectHeap is not null after this call.
    objectHeap = GetAllocatorTable().GetHeap(HierarchicalStateMachine::kGameLogicHeapId);
    if (objectHeap == nullptr)
    {
        ownObjectHeap.Init(ownObjectHeapMemory, kOwnObjectHeapBytes);
        objectHeap = &ownObjectHeap;
    }
}

GameLogicModule::~GameLogicModule()
{
    // The mode manager's objects are not returned to their heap here: Release does that, and the
    // memory map's heap may already be gone when a module is destroyed after it.
    scriptHost.Release();
    ScriptApi::ForgetScriptGameLogic(this);
    UnlinkViewModelSet(m_viewModelSet);
    UninstallAmbienceLinks(this);
    UninstallScriptApiLinks(this);
    delete picturePageLinks;
    picturePageLinks = nullptr;
    // Cleared before the store is deleted, so the save game does not keep a pointer to a dead
    // object.
    saveGame.pictures = nullptr;
    delete pictureStore;
    pictureStore = nullptr;
    // If another module has been built since, the pointer is already that one's and has to stay.
    if (g_gameLogicInstance == this)
        g_gameLogicInstance = nullptr;
}

// Null before a module is built and after the registered one is destroyed, so callers have to test
// it.
GameLogicModule* GameLogicModule::GetInstance()
{
    return g_gameLogicInstance;
}

GameLogicModuleState* GameLogicModule::PublishedState() const
{
    auto* state = static_cast<GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    // The slot may be empty or hold the state of another module; the comparison keeps this module
    // from changing flags that are not its own.
    return state != nullptr && state->module == this ? state : nullptr;
}

ModuleCommandBuffer* GameLogicModule::Inbox() const
{
    return GetModuleDirectory().GetInbox(InboxSlot::GameLogic);
}

void GameLogicModule::MarkBusy(bool on) const
{
    // Only the one bit changes: flags of 0x13 become 0x1B when it is set and 0x13 again when it is
    // cleared. The state and the inbox are marked separately, and either may be absent.
    if (GameLogicModuleState* state = PublishedState())
        state->flags = on ? state->flags | kStateBusy : state->flags & ~kStateBusy;
    if (ModuleCommandBuffer* inbox = Inbox())
        inbox->flags = uint8_t(on ? inbox->flags | ModuleCommandBuffer::kDraining
                                  : inbox->flags & ~ModuleCommandBuffer::kDraining);
}

// --- Staged load. ---

bool GameLogicModule::Prepare()
{
    // Called again and again while loading: each call makes one attempt and answers true once the
    // module runs.
    ModuleCallLog::Record("GameLogic", "Prepare", lifecycleState);
    // LoadStep goes from 7 straight to 9, so 8 is not a stage. Values above kRunning include
    // kFlowMissing: once the flow was found missing, later calls end here.
    if (lifecycleState == 8 || lifecycleState > kRunning)
        return false;
    MarkBusy(true);
    // From stage 5 on the scripts are loaded, since stage 4 waits for them, so the host can be
    // stepped while the managers are still loading.
    if (lifecycleState > 4)
    {
        ManagerCallLog::Record("ScriptHost", "Update");
        scriptHost.Update();
    }
    // From stage 3 on the loading screen is up and is kept moving from here. While stage 2 still
    // waits for it, LoadStep steps the UI itself, so it is not stepped twice.
    if (lifecycleState > 2)
    {
        CompactUIManagers();
        UpdateUIManagers();
    }
    const bool running = LoadStep();
    // LoadStep has many ways out, so the bits are cleared here, after it, whatever it answered.
    MarkBusy(false);
    return running;
}

bool GameLogicModule::LoadStep()
{
    // A finished stage stores its successor and falls through, so one call goes as far as it can.
    // A stage that is not ready returns false and is entered again from its top at the next call,
    // so what stands before its return runs on each try.
    switch (lifecycleState)
    {
    case 0:
        saveGame.Prepare();
        RegisterScriptFunctions();
        RegisterStateTypes();
        ManagerCallLog::Record("BindingManager", "Settle");
        // The message set goes into the network module's registration list under its busy bit.
        if (NetworkModuleInput* input = FindNetworkInput())
        {
            GameMessageRegistry::Register(*input);
            ManagerCallLog::Record("MessageSet", "Register");
        }
        if (ModuleCommandBuffer* audio = GetModuleDirectory().GetInbox(InboxSlot::Audio))
        {
            // The posting bit is set around the write and taken off right after it. The message
            // set above needs no such lines, because Register handles the bit of the network inbox
            // itself.
            audio->flags = uint8_t(audio->flags | ModuleCommandBuffer::kPosting);
            AudioModule::PostRegisterVoiceSet(*audio, 1, 0, kHelicopterVoiceSet, kHelicopterVoices, "Helicopter");
            audio->flags = uint8_t(audio->flags & ~ModuleCommandBuffer::kPosting);
        }
        playerUpdateScheduler.Initialise();
        schedulerValue = -1;
        // The stage is left even if the network or the audio inbox was absent, so the posts above
        // are tried once.
        lifecycleState = 1;
        [[fallthrough]];
    case 1:
        if (!PrepareUI())
            return false;
        // The reason is raised only when it is not up yet, so a screen that is already asked for
        // is not asked for again.
        if (!IsUILoadingReasonRaised(uiManagers, kLoadingScreenReason))
            ShowUILoadingScreen(uiManagers, kLoadingScreenReason);
        lifecycleState = 2;
        [[fallthrough]];
    case 2:
        if (!IsUILoadingScreenUp(uiManagers, kLoadingScreenReason))
        {
            // The screen cannot come up unless the UI is stepped, and Prepare does that only from
            // stage 3 on. Without these two calls the stage would wait for ever.
            CompactUIManagers();
            UpdateUIManagers();
            return false;
        }
        lifecycleState = 3;
        [[fallthrough]];
    case 3:
        ManagerCallLog::Record("FlowData", "Request");
        flowDataRequest.ResetAndAddByName(GameFlowData::kBundlePath, 13, "HSMDATA.XML", 13, nullptr, &flowDataHandle,
                                          0);
        // Started before the scripts and the managers load, so the data arrives alongside them.
        // Stage 6 waits for the request and stage 7 looks at the result.
        flowDataRequest.Submit();
        lifecycleState = 4;
        [[fallthrough]];
    case 4:
    {
        // Both are asked on every try.
        ManagerCallLog::Record("FlowStateMachine", "Prepare");
        const bool arena = flowStateMachine.Prepare();
        ManagerCallLog::Record("ScriptHost", "Load");
        const bool scripts = scriptHost.Load();
        if (!arena || !scripts)
            return false;
        lifecycleState = 5;
        [[fallthrough]];
    }
    case 5:
        // Asked again on each Prepare until every answer in one call is true; a single manager
        // that is not ready holds the load here.
        if (!AllManagersReady())
            return false;
        ShowUILoadingScreen(uiManagers, kLoadingScreenReason);
        lifecycleState = 6;
        [[fallthrough]];
    case 6:
        // Waits only for the request to end. A failed one also leaves this stage and is judged in
        // the next.
        if (Contract::IsPending(flowDataRequest.state))
            return false;
        lifecycleState = 7;
        [[fallthrough]];
    case 7:
        // Without its flow the game has nothing to run: no data where it was started.
        if ((flowDataRequest.state != Contract::StateComplete || flowDataHandle.GetData() == nullptr) &&
            ReportRunFailure(GameFlowData::kMissingTitle, GameFlowData::kMissingText))
        {
            // Reached only when ReportRunFailure answered true. If it answers false, the stage
            // goes on with the handle as it is.
            lifecycleState = kFlowMissing;
            return false;
        }
        // The machine has to hold its data before it enters a state.
        flowStateMachine.flowData = flowDataHandle;
        ManagerCallLog::Record("FlowStateMachine", "EnterState");
        flowStateMachine.EnterState();
        lifecycleState = 9;
        [[fallthrough]];
    case 9:
        if (!saveGame.IsReady())
            return false;
        // Runs once, because the stage moves on in the next line and nothing in between can
        // return.
        viewModelBindings.Initialise();
        lifecycleState = 10;
        [[fallthrough]];
    case 10:
        if (!LoadViewModelSet(m_viewModelHosts, m_viewModelSet))
            return false;
        lifecycleState = kRunning;
        [[fallthrough]];
    case kRunning:
        // Takes down the reason raised in stages 1 and 5. A Prepare on a running module comes
        // straight here and answers true again.
        ClearUILoadingReason(uiManagers, kLoadingScreenReason);
        return true;
    case kFlowMissing:
    default:
        return false;
    }
}

// --- The UI managers block. ---

bool GameLogicModule::PrepareUI()
{
    ManagerCallLog::Record("UIManagers", "IsReady");
    return PrepareUIBlock(uiManagers, lifecycleState);
}

void GameLogicModule::CompactUIManagers()
{
    ManagerCallLog::Record("UIManagers", "CompactStores");
    CompactUIBlock(uiManagers);
}

void GameLogicModule::UpdateUIManagers()
{
    ManagerCallLog::Record("UIManagers", "Update");
    UpdateUIBlock(uiManagers, lifecycleState);
    // Copied after the block has been updated, so the flag and the queries filled below describe
    // this step and not the last.
    uiSystem.loadingScreenShowing = IsUILoadingLayoutShown(uiManagers) ? 1 : 0;
    uiQueries.Fill(uiManagers, uiSystem);
}

bool GameLogicModule::AllManagersReady()
{
    // Every manager is asked on every try, whatever the earlier ones answered.
    ManagerCallLog::Record("ImageMemory", "IsReady");
    bool all = true;
    // The call stands to the left of the && on purpose. The other way round it would be skipped
    // once one manager was not ready, and the managers would load one after another and not side
    // by side.
    all = PrepareUI() && all;
    all = gameplayBundles.IsReady() && all;
    // The game mode's speech events come with its bundles.
    if (gameplayBundles.state == 2)
        gameplayBundles.speech.LoadInto(speechEvents);
    // Starting and checking are the same call here, so it has to bear being repeated on each try.
    all = photoRequests.Start() && all;
    all = challenges.IsReady() && all;
    all = modes.IsReady() && all;
    all = itemTables.IsReady() && all;
    all = progression.IsReady() && all;
    all = roads.IsReady() && all;
    all = roadTimes.IsReady() && all;
    all = drivingFacts.IsReady() && all;
    all = synchronisedEvents.IsReady() && all;
    all = images.IsReady() && all;
    all = reporterHost.IsReady() && all;
    all = worldScripts.IsReady() && all;
    all = profilePictures.IsReady() && all;
    all = roadResets.IsReady() && all;
    all = rivalMarkers.Load() && all;
    all = nitrous.Load() && all;
    ManagerCallLog::Record("CarSelect", "IsReady");
    all = cutscenes.Load() && all;
    // The ambience starts its load again from the world-started flag.
    ManagerCallLog::Record("AmbienceSound", "Reset");
    ambienceSound.Reset();
    ManagerCallLog::Record("HlBundles", "Load");
    all = hlBundles.Load() && all;
    (void)roadReverb.IsReady();
    // The road reverb was asked just above, but its answer is dropped, so it cannot hold up the
    // load.
    all = unlocks.IsReady() && all;
    all = scoring.IsReady() && all;
    all = eventGroups.Load() && all;
    // The lobby starts every load afresh: nothing launched, no teams, no countdown.
    ManagerCallLog::Record("Lobby", "Reset");
    // Runs on each try, like the ambience reset above, and has no say in the result.
    lobby.Reset();
    ManagerCallLog::Record("ContentReporting", "IsReady");
    all = gameplayTables.IsReady() && all;
    return all;
}

// --- The sub-step. ---

void GameLogicModule::Update()
{
    ModuleCallLog::Record("GameLogic", "Update");
    MarkBusy(true);
    // Comes before the commands, because several of them call into the modes in the same step.
    modes.BeginFrame();
    // Commands run before the messages, and both before the managers, so a competitor added by a
    // command is already there for the messages and updates of this step.
    ProcessCommands();
    if (ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Audio))
        if (const AudioModule* audio = handle->Module<AudioModule>())
            helicopterVoicePool.Update(audio->Graph(), audio->GetVoiceMuteList(), false);
    // Uses the competitors as the commands left them, before the messages are read.
    StepPlayerUpdateScheduler();
    ProcessNetworkMessages();
    // Ahead of the managers, so a step time they take through GetStepSeconds already has the scale
    // of this step.
    UpdateTimeScale();
    CompactUIManagers();
    ManagerCallLog::Record("FlowStateMachine", "Update");
    flowStateMachine.Update();
    modes.Update();
    scoring.Update();
    raceBalancing.Update();
    interceptorBalancing.Update();
    competitors.Update();
    // Unloading has priority: while it is under way the scripts are neither stepped nor loaded.
    // Otherwise they are stepped when loaded and taken one load step further when not.
    if (worldScripts.unloadState != WorldScriptManager::kUnloadIdle)
        worldScripts.UnloadStep();
    else if (worldScripts.loadState == WorldScriptManager::kLoaded)
        worldScripts.Update();
    else
        worldScripts.LoadStep();
    {
        // The effects of the placements the world streamed in since its last frame come back on.
        ModuleHandle* worldHandle = GetModuleDirectory().GetHandle(HandleSlot::World);
        const WorldModule* world = worldHandle != nullptr ? worldHandle->Module<WorldModule>() : nullptr;
        // The list belongs to the world module, so without one the effects are stepped without any
        // placements.
        if (world != nullptr)
            worldEffects.Update(world->GetStreamedInPlacements(), world->GetStreamedInCount());
        else
            worldEffects.Update();
    }
    // The host can be found unloaded in a running game. It is then loaded over as many steps as it
    // needs and updated only from the step after it is done.
    if (scriptHost.loadState != ScriptHost::kLoaded)
    {
        ManagerCallLog::Record("ScriptHost", "Load");
        scriptHost.Load();
    }
    else
    {
        ManagerCallLog::Record("ScriptHost", "Update");
        scriptHost.Update();
    }
    drivingFacts.Update();
    synchronisedEvents.Update();
    ManagerCallLog::Record("SaveGame", "Update");
    // Gets the scaled simulation step, so the time it counts stands still when that step is 0.
    saveGameOnline.Update(m_speechHost.GetStepSeconds());
    viewModelBindings.Update();
    roads.Update();
    roadTimes.Update();
    unlocks.Update();
    awards.Update();
    progression.Update();
    rivalMarkers.Update();
    profilePictures.Update();
    images.Update();
    reporterHost.Update();
    weaponsState.Update();
    ManagerCallLog::Record("CarSelect", "Update");
    carSelect.Update();
    nitrous.Update();
    roadResets.Update();
    chevrons.Update();
    eventData.Update();
    ManagerCallLog::Record("RaceDistances", "Update");
    raceDistances.Update();
    eventLoadState.Update();
    ManagerCallLog::Record("ViewModels", "Update");
    // Stands after the scoring, the roads and the car selection, so what the models read of those
    // is from this step.
    m_viewModelSet.Update();
    ManagerCallLog::Record("AmbienceSound", "Update");
    // Load is called in each step, as the load of the ambience begins only once the world has
    // started.
    ambienceSound.Load();
    roadReverb.Update();
    ManagerCallLog::Record("ImageMemory", "Update");
    imageMemory.Update();
    ManagerCallLog::Record("Lobby", "Update");
    lobby.Update();
    ManagerCallLog::Record("ContentReporting", "Update");
    contentReporting.Update();
    speechEvents.Update();
    // Holds the services whose work has to follow the managers, among them the update of the UI.
    UpdateLateServices();
    cutscenes.Update();
    milestones.Update();
    // Nothing above returns early, so the bits set at the top are cleared in every step.
    MarkBusy(false);
}

void GameLogicModule::StepPlayerUpdateScheduler()
{
    // The turns run on the game clock: they go on while the simulation clock is held.
    SystemModule* system = FindSystem();
    const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
    // A state object made just to ask for the local player's car; it is not the published one and
    // is dropped when the method returns.
    const GameLogicModuleState self(this);
    // The previous choice goes in and the new one replaces it. Without a clock the step and the
    // scale are 0, so no time passes for the turns.
    schedulerValue = playerUpdateScheduler.SelectNext(schedulerPlayers, self.GetLocalPlayerRaceCarIndex(),
                                                      schedulerValue, clock != nullptr ? clock->step : 0.0f,
                                                      clock != nullptr ? clock->scale : 0.0f);
}

void GameLogicModule::UpdateTimeScale()
{
    float target = 1.0f;
    // In an online game the camera cannot slow the time, and the target stays at 1. RunCommand
    // refuses time scale commands online in the same way.
    if (!IsOnline())
    {
        const auto* camera =
            static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
        if (camera != nullptr && camera->GetModule() != nullptr)
            target = camera->GetModule()->GetActivePoseBlendWeight();
    }
    // Asked for in each step, also with 1, so an earlier slower target does not remain once the
    // camera is gone or the game goes online.
    timeScale.SetTarget(TimeScaleController::kCameraRequest, target, 0.0f);
    timeScale.Update();
}

void GameLogicModule::UpdateLateServices()
{
    // The steps of the command members are recorded where they run: the traffic, world and
    // time-of-day commands have none.
    ManagerCallLog::Record("CameraCommands", "UpdateViewToggle");
    cameraCommands.UpdateViewToggle();
    raceCarInterface.Step();
    ManagerCallLog::Record("AICommands", "ResetFlaggedDrivers");
    PlannerRequester planner(roadResets);
    // The AI code sees only the VehicleResetRequester interface. The requests reach roadResets,
    // whose own update has already run in this step.
    aiCommands.ResetFlaggedDrivers(m_competitorTable, planner);
    ManagerCallLog::Record("TrafficCommands", "Update");
    // The UI's stores are compacted early in Update and the block is updated only here, after the
    // view models.
    UpdateUIManagers();
    ManagerCallLog::Record("WorldCommands", "Update");
    photoRequests.Update();
    ManagerCallLog::Record("TimeOfDayCommands", "Update");
}

void GameLogicModule::UpdateAfterSceneSync()
{
    ModuleCallLog::Record("GameLogic", "UpdateAfterSceneSync");
    modes.LateUpdate();
    roadResets.PostStep();
    modes.ProcessVisibilityResults();
    cutscenes.UpdateGroundContacts();
}

void GameLogicModule::UpdateEndOfStep()
{
    ModuleCallLog::Record("GameLogic", "UpdateEndOfStep");
    const SystemModule* system = FindSystem();
    ModuleHandle* worldHandle = GetModuleDirectory().GetHandle(HandleSlot::World);
    const WorldModule* world = worldHandle != nullptr ? worldHandle->Module<WorldModule>() : nullptr;
    // Ends the loading pause: the command is sent only while the system is paused for that reason
    // and the world reports that it is ready. If either module is absent nothing is sent.
    if (system != nullptr && system->IsPausedFor(SystemModule::kLoadingPauseReason) && world != nullptr && world->IsWorldReady())
        SystemCommands::Command1(3);
}

void GameLogicModule::PostStep()
{
    ModuleCallLog::Record("GameLogic", "PostStep");
    photoRequests.PostVisibilityProbes();
}

void GameLogicModule::FinishPostStep()
{
    ModuleCallLog::Record("GameLogic", "FinishPostStep");
    photoRequests.CollectSubjects();
}

// --- The inbox. ---

void GameLogicModule::ProcessCommands()
{
    ModuleCommandBuffer* inbox = Inbox();
    if (inbox == nullptr)
        return;
    // The count is read again before each command: one posted meanwhile runs in this step.
    for (int32_t i = 0; i < inbox->list.count; ++i)
    {
        // Taken as a copy, so the rest of the loop does not depend on the slot while the command
        // runs.
        const RecordEntry entry = inbox->list.entries[i];
        // A record too short to hold an id cannot be told apart and is passed over.
        if (entry.data == nullptr || entry.size < sizeof(uint32_t))
            continue;
        uint32_t id = 0;
        // Copied byte by byte, because the record's memory need not be aligned for a whole number.
        std::memcpy(&id, entry.data, sizeof id);
        // kPlaySpeechCommand is the upper bound of the ids that are run; a larger one is passed
        // over.
        if (id <= kPlaySpeechCommand)
            RunCommand(id, entry.data, entry.size);
    }
    // Emptied only after the loop, so a command posted during it has been run by now. The count
    // and the used bytes have to go back together, or the space would run out while the list looks
    // empty.
    inbox->list.count = 0;
    inbox->list.used = 0;
}

void GameLogicModule::RunCommand(uint32_t id, void* data, uint32_t size)
{
    switch (id)
    {
    case kSetTimeScaleCommand:
    {
        SetTimeScaleCommand c;
        // The size asked for is the offset of the last field plus its length, as in the other
        // cases. A time scale sent during an online game is dropped, since the players share one
        // time.
        if (ReadCommand(data, size, offsetof(SetTimeScaleCommand, rate) + sizeof(float), c) && !IsOnline())
            timeScale.SetTarget(c.channel, c.target, c.rate);
        break;
    }
    case kAddCompetitorCommand:
    {
        AddCompetitorCommand c;
        if (!ReadCommand(data, size, offsetof(AddCompetitorCommand, isCop) + 1, c))
            break;
        const int32_t index =
            AddCompetitor(ECompetitorType(c.type), int32_t(c.player), int32_t(c.grid), c.isCop != 0);
        // The sender may leave the status out. The result is written before the state, so whoever
        // sees kDone finds the number in place. A refused competitor also ends as kDone, with a
        // negative number.
        if (c.head.status != nullptr)
        {
            c.head.status->result = int64_t(index);
            c.head.status->state = RequestStatus::kDone;
        }
        break;
    }
    case kRemoveCompetitorCommand:
    {
        RemoveCompetitorCommand c;
        // The number is checked in its full width before it is narrowed, and an inactive
        // competitor is left alone by the call below.
        if (ReadCommand(data, size, offsetof(RemoveCompetitorCommand, reason) + 4, c) && IsCompetitorNumber(c.competitor))
            RemoveCompetitorIfActive(int32_t(c.competitor), c.reason);
        break;
    }
    case kSetWorldScriptRunningCommand:
    {
        SetWorldScriptRunningCommand c;
        if (!ReadCommand(data, size, offsetof(SetWorldScriptRunningCommand, run) + 1, c))
            break;
        // Only 0 and 1 mean something; a command with another value changes nothing.
        if (c.run == 1)
            worldScripts.StartScripts(c.scriptId);
        else if (c.run == 0)
            worldScripts.StopScripts(c.scriptId);
        break;
    }
    case kChangeCompetitorCarCommand:
    {
        ChangeCompetitorCarCommand c;
        if (!ReadCommand(data, size, offsetof(ChangeCompetitorCarCommand, car) + 4, c))
            break;
        // -1 stands for no competitor and is let through: no car is set then, but a running mode
        // still hears of the change. Any other number outside the range ends the command.
        if (c.competitor != -1 && !IsCompetitorNumber(c.competitor))
            break;
        if (c.competitor != -1 && competitors.GetActive(c.competitor) != nullptr)
            competitors.Get(c.competitor)->SetCar(int32_t(c.car));
        // Told after the car has been set, so the mode finds the new one.
        if (modes.modeKind != ModeManager::kNoMode)
            modes.OnCompetitorCarChanged(c.competitor);
        break;
    }
    case kFrameCountReportCommand:
        // The one command that is not decoded here; it goes on as the raw record with its size.
        modes.HandleFrameReport(data, size);
        break;
    case kPlaySpeechCommand:
    {
        PlaySpeechCommand c;
        // Both competitors have to be valid numbers, so a line without a second speaker still
        // needs one that passes the check.
        if (ReadCommand(data, size, offsetof(PlaySpeechCommand, speechEvent) + 4, c) && IsCompetitorNumber(c.speaker) &&
            IsCompetitorNumber(c.secondCompetitor))
            speechEvents.PlaySpeech(c.speechEvent, c.speaker, c.secondCompetitor, 0);
        break;
    }
    default:
        break;
    }
}

// --- Network messages. ---

bool GameLogicModule::AcceptNetworkMessage(int32_t localCompetitor, const NetworkMessage& message) const
{
    // While the local competitor takes part in a running challenge, messages of every id are let
    // in.
    if (challenges.IsChallengeRunning() && challenges.IsCompetitorTakingPart(localCompetitor))
        return true;
    const uint32_t id = message.GetType();
    // Outside a challenge a fixed set passes: 0, 2 to 12, 21, 32, 34 and 37 to 40. Id 14, the car
    // controls, or 33, the target checkpoint, is turned away.
    return id == 0 || (id >= 2 && id <= 12) || id == 21 || id == 32 || id == 34 || (id >= 37 && id <= 40);
}

void GameLogicModule::ProcessNetworkMessages()
{
    const NetworkModuleState* network = Network();
    RecordList* messages = network != nullptr ? network->GetIncomingMessages(kMessageEntityType) : nullptr;
    if (messages == nullptr)
        return;
    // Unlike the inbox, this list is not emptied here; a message carries its own handled mark.
    for (int32_t i = 0; i < messages->count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(messages->entries[i].data);
        if (message == nullptr)
            continue;
        if (!AcceptNetworkMessage(competitors.localIndex, *message))
        {
            // A refused message is marked as well, so it does not look as if it were still waiting
            // for someone.
            message->handled = 1;
            continue;
        }
        DispatchNetworkMessage(*message);
    }
}

namespace
{
// The lobby messages, decoded for the lobby manager: 37 {state, countdown}, 38 {wants cop},
// 39 {}, 40 {fraction}. Whether they are heard is the lobby's choice; a message of another
// class under those ids is dropped.
void HandleLobbyMessage(GameLogicModuleData& module, NetworkMessage& message)
{
    ManagerCallLog::Record("Lobby", "HandleMessage", message.GetType());
    // Slots 0 to 7 are kept, and anything larger becomes -1 for a sender that is not known.
    const int32_t from = message.peerSlot < 8 ? int32_t(message.peerSlot) : -1;
    switch (message.GetType())
    {
    case 37:
    {
        if (const auto* m = dynamic_cast<const LobbyStateChangeMessage*>(&message))
        {
            const uint32_t bits = m->GetWord(1);
            float countdown = 0.0f;
            // The reverse of sendState: the word's bits become the float again, with no conversion
            // of the number.
            std::memcpy(&countdown, &bits, sizeof countdown);
            module.lobby.OnStateMessage(from, m->GetWord(0), countdown);
        }
        break;
    }
    case 38:
        if (const auto* m = dynamic_cast<const LobbyRequestTeamChangeMessage*>(&message))
            module.lobby.OnTeamChangeMessage(from, m->payload[0]);
        break;
    case 39:
        module.lobby.OnAutobalanceMessage(from);
        break;
    default:
        // Only the ids 37 to 40 are sent to this function, so what reaches the default is 40.
        if (const auto* m = dynamic_cast<const UpdatePercentCompleteMessage*>(&message))
            module.lobby.OnPercentMessage(from, m->percent);
        break;
    }
    // Set for every id, also when the cast failed and the message was dropped.
    message.handled = 1;
}
} // namespace

void GameLogicModule::DispatchNetworkMessage(NetworkMessage& message)
{
    // The id alone picks the manager. The ranges do not overlap, so the order of the tests does
    // not matter, but a new id has to be added here or it goes nowhere.
    const uint32_t id = message.GetType();
    // The modes pass the challenge messages on.
    if (id <= 10 || (id >= 15 && id <= 31) || id == 41)
        modes.HandleMessage(message);
    else if (id == 11 || id == 12)
        worldEffects.HandleMessage(message);
    else if (id == 13 || id == 14 || id == 36)
        competitors.HandleMessage(message);
    else if (id == 32)
    {
        // The handler leaves the mark to this method, which sets it in the next line.
        synchronisedEvents.HandleMessage(message);
        message.handled = 1;
    }
    else if (id == 33)
        HandleCheckpointMessage(*this, message);
    else if (id == 34)
    {
        // The cast is not checked at run time. It relies on the registry making a message of this
        // class, and no other, for id 34.
        const auto& selection = static_cast<const SetSelectedCarSelectVehicleMessage&>(message);
        carSelect.OnSelectionMessage(message.peerSlot, selection.GetWord(0), selection.GetWord(1));
        message.handled = 1;
    }
    else if (id == 35)
    {
        const NetworkModuleState* network = Network();
        // Only the host acts on a traffic restart; the other players let the message pass.
        if (network != nullptr && network->IsHost())
            TrafficCommands::Command7();
    }
    else if (id >= 37 && id <= 40)
        HandleLobbyMessage(*this, message);
}

// --- Competitors. ---

int32_t GameLogicModule::AddCompetitor(ECompetitorType type, int32_t player, int32_t grid, bool isCop)
{
    const int32_t index = competitors.AddCompetitor(type, player, grid, isCop);
    // A full table or a refused player gives a negative number, and then none of the other
    // managers hears of it.
    if (index >= 0)
        OnCompetitorAdded(player, index);
    return index;
}

void GameLogicModule::OnCompetitorAdded(int32_t player, int32_t competitor)
{
    const Competitor* c = competitors.GetActive(competitor);
    if (c == nullptr)
        return;
    // A player who arrives while an open play challenge runs is added to it at once. AI
    // competitors are not, and in other modes nobody is.
    if (challenges.IsChallengeRunning() && modes.IsCurrentChallengeOpenPlay() && c->type != kCompetitorAI)
        challenges.AddCompetitor(competitor);
    // From here the managers are told one by one. The competitor is already in the table, so they
    // can look it up.
    worldEffects.OnCompetitorAdded(competitor);
    nitrous.OnCompetitorAdded(competitor);
    ManagerCallLog::Record("CarSelect", "OnCompetitorAdded", uint64_t(int64_t(competitor)));
    carSelect.OnCompetitorJoined(competitor);
    modes.OnCompetitorAdded(competitor, player);
    ManagerCallLog::Record("Lobby", "OnCompetitorAdded", uint64_t(int64_t(competitor)));
    lobby.OnPlayerJoined(competitor);
    TrafficCommands::Command5On(uint32_t(player), uint32_t(competitor));
    if (c->type != kCompetitorRemotePlayer)
        return;
    // A player joining an online game learns of the local car, addressed to it alone, and of
    // the road the local competitor is on.
    const Competitor* local = competitors.GetActive(competitors.localIndex);
    if (local == nullptr)
        return;
    // The mask names only the newcomer, for example 1 << 2 = 4 for player 2. Without a local car,
    // or with a player number outside the eight slots, there is nothing to announce to it.
    if (local->car != -1 && player >= 0 && player < 8)
        local->AnnounceCar(uint8_t(1u << player));
    local->AnnounceRoad();
}

void GameLogicModule::RemoveCompetitor(int32_t competitor, uint32_t reason)
{
    const Competitor* c = competitors.Get(competitor);
    if (c == nullptr)
        return;
    // Kept in a local because the record is given up below, while the traffic command at the end
    // still needs the player.
    const int32_t player = c->player;
    // The notice takes the name from the record, so it has to come before the removal. It is shown
    // only online and only for reason 1.
    if (reason == 1 && IsOnline())
    {
        ManagerCallLog::Record("Messages", "PlayerLeft");
        NotifyPlayerLeft(uiManagers, c->name);
    }
    // The modes are told first, while the competitor is still in the table. The managers after the
    // removal get only its number.
    modes.OnCompetitorRemoved(competitor, player);
    competitors.RemoveCompetitor(competitor);
    worldEffects.OnCompetitorRemoved(competitor);
    nitrous.OnCompetitorRemoved(competitor);
    challenges.OnCompetitorRemoved(competitor);
    roadResets.ClearResetOnRoad(competitor);
    ManagerCallLog::Record("CarSelect", "OnCompetitorRemoved", uint64_t(int64_t(competitor)));
    carSelect.ClearSelectionOf(competitor);
    TrafficCommands::Command5Off(uint32_t(player), uint32_t(competitor));
}

// Makes a repeated removal harmless: the second command for the same number finds nobody active
// and does nothing.
void GameLogicModule::RemoveCompetitorIfActive(int32_t competitor, uint32_t reason)
{
    if (competitors.GetActive(competitor) != nullptr)
        RemoveCompetitor(competitor, reason);
}

// --- What the command and interface code reads of the module. ---

bool GameLogicModule::CompetitorTable::IsActive(int32_t competitor) const
{
    return m_module->competitors.GetActive(competitor) != nullptr;
}

// Uses Get where IsActive uses GetActive, as do the lookups below, so this does not itself say
// whether the competitor is active.
bool GameLogicModule::CompetitorTable::IsAICompetitor(int32_t competitor) const
{
    const Competitor* c = m_module->competitors.Get(competitor);
    return c != nullptr && c->type == kCompetitorAI;
}

int32_t GameLogicModule::CompetitorTable::GetRaceCar(int32_t competitor) const
{
    const Competitor* c = m_module->competitors.Get(competitor);
    return c != nullptr ? c->car : -1;
}

// Does nothing while no competitor is active at the local index.
void GameLogicModule::SetLocalCompetitorController(int32_t kind, uint32_t driveMode, const AIDriveRequest* request)
{
    if (Competitor* c = competitors.GetActive(competitors.localIndex))
        c->SetController(kind, driveMode, request);
}

// Like the car and the record id, the driver number is -1 when there is no such competitor.
int32_t GameLogicModule::CompetitorTable::GetAIDriver(int32_t competitor) const
{
    const Competitor* c = m_module->competitors.Get(competitor);
    return c != nullptr ? c->aiDriver : -1;
}

int32_t GameLogicModule::CompetitorTable::GetAIRecordId(int32_t competitor) const
{
    const Competitor* c = m_module->competitors.Get(competitor);
    return c != nullptr ? c->aiRecordId : -1;
}

int64_t GameLogicModule::CameraOwner::GetGameClock() const
{
    SystemModule* system = FindSystem();
    return system != nullptr ? int64_t(system->GetGameClock()->timeUs) : 0;
}

bool GameLogicModule::CameraOwner::IsFeedbackSequenceRunning() const
{
    return m_module->uiSystem.feedbackSequenceRunning != 0;
}

int32_t GameLogicModule::SpeechHost::GetLocalCompetitor() const
{
    return m_module->competitors.localIndex;
}

bool GameLogicModule::SpeechHost::IsLocalCompetitorCop() const
{
    return m_module->competitors.IsLocalCompetitorCop();
}

// Goes through the competitors until it finds a cop whose car is active and not wrecked, so one
// such car is enough.
bool GameLogicModule::SpeechHost::IsPoliceCarRunning() const
{
    for (int32_t i = 0; i < CompetitorsManager::kCompetitors; ++i)
    {
        const Competitor* c = m_module->competitors.GetActive(i);
        if (c != nullptr && c->isCop != 0 && c->car != -1)
        {
            const CompetitorServices::CarState car = CompetitorServices::ReadCar(c->car);
            if (car.active != 0 && car.wrecked == 0)
                return true;
        }
    }
    return false;
}

// A cop voice is given only while the competitor has a car; -1 means that there is none.
int32_t GameLogicModule::SpeechHost::GetVoiceIndex(int32_t competitor) const
{
    const Competitor* c = m_module->competitors.GetActive(competitor);
    return c != nullptr && c->car != -1 ? c->copVoice : -1;
}

int64_t GameLogicModule::SpeechHost::GetLocalChallengeTimeUs() const
{
    const Competitor* c = m_module->competitors.GetLocalCompetitor();
    if (c == nullptr || !c->participant.IsSetUp())
        return 0;
    const int64_t t = c->participant.PartTimes()[0];
    // The marker for no time is turned into 0, so the speech code sees 0 both before a time exists
    // and without a challenge.
    return t == ChallengeParticipant::kNoTime ? 0 : t;
}

bool GameLogicModule::SpeechHost::IsLocalInTimedRange() const
{
    const Competitor* c = m_module->competitors.GetLocalCompetitor();
    // IsSetUp comes before the range test, so a participant that is not set up is not asked.
    return c != nullptr && c->participant.IsSetUp() && c->participant.IsInTimedRange();
}

bool GameLogicModule::SpeechHost::IsFeedbackSequenceRunning() const
{
    return m_module->m_cameraOwner.IsFeedbackSequenceRunning();
}

bool GameLogicModule::SpeechHost::IsSimulationRunning() const
{
    SystemModule* system = FindSystem();
    return system != nullptr && system->GetSimClock()->running != 0;
}

float GameLogicModule::SpeechHost::GetStepSeconds() const
{
    SystemModule* system = FindSystem();
    // The simulation clock's step with the module's time scale applied, so slow motion slows what
    // is counted with it: a step of 0.02 at scale 0.5 gives 0.01. Without a system module it is 0.
    return system != nullptr ? system->GetSimClock()->step * m_module->timeScale.GetEffectiveScale() : 0.0f;
}

bool GameLogicModule::SpeechHost::IsEventLoaded() const
{
    // The current event record is kept by the event data loader, which is not built yet.
    return false;
}

int32_t GameLogicModule::SpeechHost::GetPartnerCompetitor() const
{
    // Game logic names no partner until the modes that pair competitors land.
    return -1;
}

bool GameLogicModule::SpeechHost::IsIdleFlagSet(uint32_t flag) const
{
    (void)flag;
    return false;
}

const SpeechLineEntry* GameLogicModule::SpeechHost::FindVariantEntry(int32_t variant, const char* key,
                                                                     int32_t speaker, uint32_t voice) const
{
    // The character, car model and colour records are not loaded yet: such lists stay silent.
    (void)variant;
    (void)key;
    (void)speaker;
    (void)voice;
    return nullptr;
}

bool GameLogicModule::SpeechHost::GetSpeakerPosition(int32_t speaker, uint32_t weaponType,
                                                     KoMathVPU::Vector4& out) const
{
    // The live weapons are not built yet: a line sounds from the speaker's car.
    (void)weaponType;
    const Competitor* c = m_module->competitors.GetActive(speaker);
    if (c == nullptr || c->car == -1)
        return false;
    const CompetitorServices::CarState car = CompetitorServices::ReadCar(c->car);
    // The position is used only when the car is loaded. Each false answer leaves the caller's
    // vector untouched.
    if (car.loaded == 0)
        return false;
    out = car.position;
    return true;
}

UISoundRequestManager* GameLogicModule::SpeechHost::SoundRequests()
{
    return GetUISoundRequestManager(m_module->uiManagers);
}

void GameLogicModule::CameraOwner::SetProfileSetting(uint32_t setting, uint8_t value)
{
    // The profile takes signed bytes, so the 8 bits are read again as signed: 255 arrives as -1.
    m_module->saveGame.profile.SetSetting(setting, int8_t(value));
}

// The log entry packs both numbers into one: the kind in the upper 32 bits and the low 32 bits of
// the value below. Kind 1 with value 5 gives 0x100000005.
void GameLogicModule::CameraOwner::SendTelemetry(uint32_t kind, const char* tag, int64_t value)
{
    // The telemetry service is not built yet: the event is only recorded.
    ManagerCallLog::Record("Telemetry", tag, uint64_t(kind) << 32 | uint32_t(value));
}

// --- Shutdown and release. ---

bool GameLogicModule::Shutdown()
{
    // Polled like the staged load: a finished stage falls through to the next, and false means
    // that the caller has to ask again.
    ModuleCallLog::Record("GameLogic", "Shutdown", shutdownState);
    switch (shutdownState)
    {
    case 0:
        playerUpdateScheduler.Initialise();
        schedulerValue = -1;
        // While the cutscenes are not done the stage stays at 0, so the two lines above run again
        // on each try; they only set starting values.
        if (!cutscenes.Shutdown())
            return false;
        shutdownState = 1;
        [[fallthrough]];
    case 1:
        // The comma operator logs the call first and then tests what Shutdown answers; the logged
        // part has no effect on the condition.
        if (ManagerCallLog::Record("ViewModels", "Shutdown"), !m_viewModelSet.Shutdown())
            return false;
        shutdownState = 2;
        [[fallthrough]];
    case 2:
        if (!ShutdownManagers())
            return false;
        shutdownState = kShutdownDone;
        return true;
    // Once done, further calls answer true and touch nothing.
    default:
        return true;
    }
}

// Since the chain starts over on each call, a manager that has finished is asked again and has to
// keep answering true. The bracketed pairs log a step and then give its result, and the lone true
// stands where nothing is waited for. The UI queries are emptied before the UI block begins to
// close, so they do not go on describing it.
bool GameLogicModule::ShutdownManagers()
{
    // The first step not done ends the call; the next call starts the list again.
    return gameplayTables.Shutdown() && (ManagerCallLog::Record("ContentReporting", "Shutdown"), true) && lobby.Shutdown() && unlocks.Shutdown() &&
           eventGroups.ReleaseStep() &&
           (ManagerCallLog::Record("SaveGame", "Shutdown"), saveGame.Shutdown()) && profilePictures.Shutdown() && images.Shutdown() && synchronisedEvents.Shutdown() &&
           drivingFacts.Shutdown() && reporterHost.Shutdown() && (ManagerCallLog::Record("ScriptHost", "Shutdown"), scriptHost.Shutdown()) && modes.ShutdownStep() &&
           itemTables.Shutdown() && (ManagerCallLog::Record("BindingManager", "Shutdown"), true) &&
           progression.Shutdown() && photoRequests.Shutdown() && (ManagerCallLog::Record("UIManagers", "ShutdownStep"), uiQueries.Fill(nullptr, uiSystem), ShutdownUIBlockStep(uiManagers)) &&
           (ManagerCallLog::Record("FlowStateMachine", "Shutdown"), flowStateMachine.Shutdown()) &&
           (ManagerCallLog::Record("RoadResets", "Shutdown"), roadResets.Unload()) && nitrous.Shutdown() && scoring.Shutdown() &&
           (ManagerCallLog::Record("ImageMemory", "Shutdown"), true);
}

// Lets the managers go in one pass, with no stages and no answer. The view model bindings, the
// lobby and the view models go before the managers built beside them, such as the save game, the
// modes and the competitors.
void GameLogicModule::Release()
{
    ModuleCallLog::Record("GameLogic", "Release");
    viewModelBindings.Release();
    gameplayTables.Release();
    ManagerCallLog::Record("ContentReporting", "Release");
    contentReporting.Release();
    ManagerCallLog::Record("Lobby", "Release");
    lobby.Release();
    ManagerCallLog::Record("ViewModels", "Release");
    m_viewModelSet.Release();
    unlocks.Release();
    unlocks.Detach();
    eventGroups.Release();
    profilePictures.Release();
    images.Release();
    ManagerCallLog::Record("TimeScale", "Release");
    ManagerCallLog::Record("SaveGame", "Release");
    saveGame.Release();
    photoRequests.Release();
    ManagerCallLog::Record("UIManagers", "Release");
    // Comes after the pictures, the save game and the photo requests have been released.
    ReleaseUIBlock(uiManagers);
    reporterHost.Release();
    challenges.Release();
    modes.Release();
    itemTables.Release();
    progression.Release();
    ManagerCallLog::Record("BindingManager", "Release");
    ManagerCallLog::Record("ScriptHost", "Release");
    // The destructor releases the script host again, so that call has to bear being made twice.
    scriptHost.Release();
    ManagerCallLog::Record("FlowStateMachine", "Release");
    flowStateMachine.Release();
    drivingFacts.Release();
    synchronisedEvents.Release();
    competitors.Release();
    ManagerCallLog::Record("CarSelect", "Release");
    nitrous.Release();
    cutscenes.Release();
    ManagerCallLog::Record("AmbienceSound", "Release");
    scoring.Release();
    ManagerCallLog::Record("ImageMemory", "Release");
    // The same call as in the constructor, so the image memory is left as it was when the module
    // was built.
    imageMemory.Reset();
}
