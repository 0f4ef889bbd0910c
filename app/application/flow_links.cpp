#include "app/application/flow_links.h"

#include "gamelogic/game_logic_module_ui.h"

#include <cstdint>
#include <initializer_list>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/game_modes.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "ui/pages/page_runner_host.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_road_map_data.h"

namespace
{
GameLogicModule* g_module = nullptr;

const VX::Player::PlayerModule* Players()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}

GameLogicModule& M()
{
    return *g_module;
}

ChallengeGameMode* Mode()
{
    return g_module != nullptr ? g_module->modes.challengeMode : nullptr;
}

UIMessageManager* Messages()
{
    return GetUIMessageManager(M().uiManagers);
}

// The queue of that name, or the "Hud" queue for a name the manager has none of (the flow's
// road-rules messages); null without the UI block.
UIMessageQueue* QueueOrHud(const char* name)
{
    UIMessageManager* messages = Messages();
    return messages != nullptr ? messages->FindQueueOrHud(name) : nullptr;
}

UIMessageQueue* Queue(const char* name)
{
    UIMessageManager* messages = Messages();
    return messages != nullptr ? messages->FindQueue(name) : nullptr;
}

// The handle the queue gives out, which the flow keeps whether or not the message was queued
// (it then asks whether any queue holds it); 0x7FFFFFFF without a queue.
int32_t Pushed(UIMessageQueue* queue, uint32_t definition, const char* sender)
{
    int32_t handle = UIMessageQueue::kNoHandle;
    if (queue != nullptr)
        queue->PushMessage(handle, definition, sender, nullptr, 0, nullptr);
    return handle;
}

constexpr const char* kRoadRulesQueue = "RoadRules";

// The selection record laid over the challenge mode's launch settings, field for field: the rival
// and the second text, the time to beat and the value given with it, the event, the two ids, the
// two flags, and whether the selection came with the join or invitation parameters.
ChallengeLaunchSettings LaunchSettingsOf(const SelectedEventState& selection)
{
    ChallengeLaunchSettings out;
    out.rivalName.Assign(selection.rivalName);
    out.message.Assign(selection.detailText);
    out.timeToBeat = selection.timeToBeat;
    out.rivalValue = selection.extraValue;
    out.challengeId = selection.eventId;
    out.words[0] = selection.selectionId;
    out.words[1] = selection.cartierValue;
    out.flags[0] = selection.selectionFlag;
    out.flags[1] = selection.asCop;
    out.isOnlineEvent = selection.fromParameters;
    return out;
}

// The first part time of the local competitor's challenge run; 0 without a run or a time.
int64_t LocalRaceTimeUs()
{
    const Competitor* local = M().competitors.GetLocalCompetitor();
    if (local == nullptr || !local->participant.IsSetUp())
        return 0;
    const int64_t time = local->participant.PartTimes()[0];
    return time == ChallengeParticipant::kNoTime ? 0 : time;
}
} // namespace

void InstallFlowLinks(FlowGameLinks& links, GameLogicModule* module)
{
    g_module = module;
    links = FlowGameLinks{};
    if (module == nullptr)
        return;

    links.isChallengeActive = [] { return M().challenges.IsChallengeRunning(); };
    links.getCurrentChallengeId = [] { return uint32_t(M().challenges.currentChallenge.number); };
    // The challenge the mode was handed with the selection.
    links.getSelectedChallengeId = [] { return Mode() != nullptr ? Mode()->launchSettings.challengeId : 0u; };
    links.isCompetitorParticipating = [](int32_t c) { return M().challenges.IsCompetitorParticipating(c); };
    links.setStartOrigin = [](const char* where, const char* how) { M().challenges.SetStartOrigin(where, how); };
    // The local team's run ends, cancelled or not, and the challenge is no longer current.
    links.abortCurrentChallenge = [](bool cancelled) { M().challenges.StopChallenge(cancelled ? 1u : 0u); };
    links.getEndReason = [] { return Mode() != nullptr ? Mode()->endResult : ChallengeGameMode::kNoEndResult; };
    links.endChallenge = [](uint32_t reason) {
        if (ChallengeGameMode* mode = Mode())
            mode->RequestStopChallenge(int32_t(reason));
    };
    links.startChallenge = [](uint32_t id, uint32_t rounds) {
        if (ChallengeGameMode* mode = Mode())
            mode->RequestChallengeFirstRound(id, rounds);
    };
    // Players on their way back to an online lobby: the challenge then starts again by id.
    links.isRestartPending = [] { return Mode() != nullptr && Mode()->IsLobbyReturn() != 0; };
    links.restartChallenge = [](uint32_t id, uint32_t rounds) {
        if (ChallengeGameMode* mode = Mode())
            mode->StartChallengeById(id, rounds);
    };
    links.copySelectionToMode = [] {
        if (ChallengeGameMode* mode = Mode())
            mode->SetLaunchSettings(LaunchSettingsOf(M().selectedEvent));
    };
    links.beginMode = [] {
        if (ChallengeGameMode* mode = Mode())
            mode->Activate();
    };
    links.endMode = [] {
        if (ChallengeGameMode* mode = Mode())
            mode->Deactivate();
    };
    links.resetSelection = [] { M().selectedEvent.Reset(); };
    links.setSpawnPosition = [](uint32_t value) {
        M().spawnPosition = value;
        M().spawnPositionSet = 1;
    };
    links.getSelectedStartPoint = [] { return M().startPointSelection.startPoint; };
    links.getSelectedStartSide = [] { return M().startPointSelection.side; };
    // The start points are the road data's roads, by id; a road's two spawn values are its two
    // end triggers.
    links.findStartPoint = [](uint32_t id, uint32_t& first, uint32_t& second) {
        const RoadNetworkData* roads = M().roads.GetRoadData();
        const RoadNetworkRoad* road = roads != nullptr ? roads->FindRoad(id) : nullptr;
        if (road == nullptr)
            return false;
        first = road->endTriggers[0];
        second = road->endTriggers[1];
        return true;
    };
    // An empty list (no road data yet counts as one) gives the first slot.
    links.getStartPointIndex = [](uint32_t id) {
        const RoadNetworkData* roads = M().roads.GetRoadData();
        return roads == nullptr || roads->roadCount <= 0 ? 0 : roads->FindRoadIndex(id);
    };
    links.setLocalGridSlot = [](int32_t slot) {
        if (Competitor* local = M().competitors.GetActive(M().competitors.localIndex))
            local->SetGridSlot(slot);
    };
    links.getRoadRulesResult = [] { return M().roadRulesResult; };
    links.setRoadRulesResult = [](int32_t value) { M().roadRulesResult = value; };
    links.setResultsShowing = [] { M().resultsShowing = 1; };
    links.getSelectedPlaylist = [] { return M().onlineSelection.playlist; };
    // The playlists of the mode manager's data: an entry by id, its player count and its events.
    links.findPlaylist = [](uint32_t id) { return M().modes.FindPlaylist(id) != nullptr; };
    links.getPlaylistMaxPlayers = [](uint32_t id) {
        const VastrelInstance* playlist = M().modes.FindPlaylist(id);
        return playlist != nullptr ? playlist->GetMaxPlayers() : 0u;
    };
    links.getPlaylistEventCount = [](uint32_t id) {
        const VastrelInstance* playlist = M().modes.FindPlaylist(id);
        return playlist != nullptr ? playlist->GetPlaylistEventCount() : 0u;
    };
    links.getPlaylistEventId = [](uint32_t id, uint32_t index) {
        const VastrelInstance* playlist = M().modes.FindPlaylist(id);
        return playlist != nullptr && index < playlist->GetPlaylistEventCount() ? playlist->GetPlaylistEvent(index)
                                                                                : 0u;
    };
    links.getSelectedCarTier = [] { return M().onlineSelection.carTier; };
    links.clearOnlineSelection = [] { M().onlineSelection = {}; };
    links.getPendingJoinUserId = [] { return M().pendingJoin.userId; };
    links.getChallengeLoadingLayout = [](uint32_t id) {
        return M().challenges.GetLoadingScreenLayout(M().challenges.GetChallengeInstance(int32_t(id)));
    };
    links.popLayoutSetOverride = [] { M().layoutSets.PopLayoutSetOverride(); };
    links.setActiveLayoutSet = [](uint32_t set) { M().layoutSets.SetLayoutSet(set); };
    links.getTargetProximity = [](int32_t c) { return M().raceTracker.GetTargetProximity(c); };
    links.isBlitzhuntActive = [] { return M().modes.IsBlitzhuntActive(); };
    // The mode kind: 1 once the challenge mode is current.
    links.getGameModeState = [] { return uint32_t(M().modes.GetModeKind()); };

    links.getLocalCompetitor = [] { return M().competitors.localIndex; };
    links.isLocalCompetitorCop = [] { return M().competitors.IsLocalCompetitorCop(); };
    links.getLocalRaceTimeUs = [] { return LocalRaceTimeUs(); };
    links.isAnyCompetitorActive = [] {
        for (int32_t i = 0; i < GameLogicModule::kCompetitors; ++i)
            if (M().competitors.GetActive(i) != nullptr)
                return true;
        return false;
    };
    links.deactivateAllCompetitors = [] {
        for (int32_t i = 0; i < GameLogicModule::kCompetitors; ++i)
            M().RemoveCompetitorIfActive(i, 0);
    };
    links.releaseCompetitorCars = [] { M().competitors.ReleaseAllCars(); };
    links.setHandbrakeFloor = [](float floor) { M().competitors.handbrakeFloor = floor; };
    links.setLocalPlayerIndex = [](int32_t index) { M().localPlayer.localPlayerIndex = index; };
    links.resetTimeOfDay = [] { TimeOfDayCommands::ResetTimeOfDayDefaults(); };
    // The peripherals module lets go of the bound controller while the request holds.
    links.setRequestUnbind = [](bool on) {
        if (PeripheralsModule* peripherals = FindModule<PeripheralsModule>(HandleSlot::Peripherals))
            peripherals->gameLogic.clearAssignment = on;
    };
    // The flow posts the view itself; game logic keeps it, so the view toggle goes on from it.
    // The holder's active byte has no reader in game logic.
    links.setCameraRequest = [](int32_t view, bool) {
        if (view >= -1 && view <= 2)
            M().cameraCommands.viewMode = view;
    };

    // The lobby: the visibility the game was created with, the launch lock and count, the phase
    // text and the next event of a playlist.
    links.setLobbyVisibility = [](uint32_t code) { M().lobby.SetVisibility(code); };
    links.setLobbyLocked = [] { M().lobby.SetLaunched(true); };
    links.incrementLaunchCounter = [] { ++M().lobby.launchCounter; };
    links.setLobbyPhaseString = [](uint32_t id) {
        if (M().viewModelSet != nullptr)
            M().viewModelSet->lobby.PhaseStringId = id;
    };
    links.setNextChallengeId = [](uint32_t id) { M().lobby.nextChallengeId = id; };

    links.showRandomLoadingScreen = [](uint32_t reason) { ShowUILoadingScreen(M().uiManagers, reason); };
    links.showLoadingScreen = [](uint32_t reason, uint32_t layout) { ShowUILoadingLayout(M().uiManagers, reason, layout); };
    links.isLoadingScreenShowing = [] { return IsUILoadingLayoutShown(M().uiManagers); };
    links.withdrawLoadingScreen = [](uint32_t reason) { ClearUILoadingReason(M().uiManagers, reason); };
    // The in-game bundle the UI prepared: the road map's.
    links.submitInGameBundle = [] {
        if (M().uiManagers != nullptr)
            GetUIRoadMapData().Load();
    };

    links.pushOnlineMessage = [](uint32_t definition, const char* sender) {
        return Pushed(Queue("Online"), definition, sender);
    };
    links.clearOnlineQueue = [] {
        if (UIMessageQueue* queue = Queue("Online"))
            queue->Clear();
    };
    links.isRoadRulesQueueFull = [] {
        const UIMessageQueue* queue = QueueOrHud(kRoadRulesQueue);
        return queue != nullptr && queue->IsFull();
    };
    links.pushRoadRulesMessage = [](uint32_t definition, const char* sender) {
        return Pushed(QueueOrHud(kRoadRulesQueue), definition, sender);
    };
    links.isMessageQueued = [](int32_t handle) { return Messages() != nullptr && Messages()->ContainsMessage(handle); };
    links.clearInGameQueues = [] {
        for (const char* name : {"Hud", "Bounty"})
            if (UIMessageQueue* queue = Queue(name))
                queue->Clear();
    };
    links.setQueuePaused = [](const char* name, bool paused) {
        UIMessageQueue* queue = Queue(name);
        if (queue != nullptr)
            queue->paused = paused ? 1 : 0;
        return queue != nullptr;
    };
    links.setMessagesPaused = [](bool paused) {
        if (UIMessageManager* messages = Messages())
            messages->messagesPaused = paused ? 1 : 0;
    };
    links.clearPostFxRequest = [] { M().postFxFlag = 0; };

    // The page runner's contexts, in the save-game block's runner.
    links.openContext = [](const char* context, const char* page)
    {
        if (PageRunnerHost* pages = M().pageRunner)
            pages->runner.OpenContext(context, page);
    };
    links.closeTopContext = []
    {
        if (PageRunnerHost* pages = M().pageRunner)
            pages->runner.CloseTopContext();
    };
    links.isContextOpen = [](const char* context)
    {
        const PageRunnerHost* pages = M().pageRunner;
        return pages != nullptr && context != nullptr && pages->runner.IsContextActive(context);
    };
    links.hasAcceptedInvite = [] { return Players() != nullptr && Players()->HasAcceptedInvite(); };
    links.getAcceptedInviteGameId = [] { return Players() != nullptr ? Players()->AcceptedInviteGameId() : 0; };
    links.loadScriptInstance = [](uint32_t low, uint32_t high) {
        return M().scriptHost.LoadScriptInstance(low, high, nullptr);
    };
    links.getScriptSlotState = [](int32_t slot) { return M().scriptHost.GetSlotState(slot); };
    links.getScriptSlotThread = [](int32_t slot) { return M().scriptHost.GetRunningThread(slot); };
    links.unloadScriptInstance = [](int32_t slot) { M().scriptHost.UnloadScriptInstance(slot); };
    links.clearQueue = [](const char* name) {
        if (UIMessageQueue* queue = Queue(name))
            queue->Clear();
    };
    links.setSoundMuted = [](bool on, uint32_t reason) { SetUISoundMuted(M().uiManagers, on, reason); };
    links.setRumbleSuppressed = [](bool on, uint32_t reason) { SetUIRumbleSuppressed(M().uiManagers, on, reason); };
    links.getFullRate = [] { return M().fullRateFlag != 0; };
    links.setFullRate = [](bool on) { M().fullRateFlag = on ? 1 : 0; };
    links.endSettingsScreen = [](const char* screen) { M().uiSystem.options.EndScreen(screen); };
    links.requestProfileSave = [] { M().saveGame.RequestSave(); };
    links.getSetting = [](uint32_t setting) {
        return uint8_t(M().saveGame.profile.GetSetting(setting));
    };
    links.getWorldName = [] { return M().worldName; };
    // The results screen's end: the unlocks the side's new bounty reaches are marked seen, the
    // event's record goes into the profile, then a clean record.
    links.applyProgressUnlocks = [](bool cop) { M().unlocks.MarkNewUnlocksSeen(cop); };
    links.commitEventProgress = [] { M().saveGameOnline.CommitEventProgress(); };
    links.clearStatTracker = [] { M().saveGameOnline.report.stats.Clear(); };
}
