#include "app/application/flow_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <cstdint>
#include <initializer_list>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/game_modes.h"
#include "player/player_module.h"
#include "ui/managers/ui_message_manager.h"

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
} // namespace

void InstallFlowLinks(FlowGameLinks& links, GameLogicModule* module)
{
    g_module = module;
    links = FlowGameLinks{};
    if (module == nullptr)
        return;

    links.isChallengeActive = [] { return M().challenges.IsChallengeRunning(); };
    links.getCurrentChallengeId = [] { return uint32_t(M().challenges.currentChallenge.number); };
    links.getSelectedChallengeId = [] { return M().selectedEvent.eventId; };
    links.isCompetitorParticipating = [](int32_t c) { return M().challenges.IsCompetitorParticipating(c); };
    links.setStartOrigin = [](const char* where, const char* how) { M().challenges.SetStartOrigin(where, how); };
    links.getEndReason = [] { return Mode() != nullptr ? Mode()->endResult : ChallengeGameMode::kNoEndResult; };
    links.endChallenge = [](uint32_t reason) {
        if (ChallengeGameMode* mode = Mode())
            mode->RequestStopChallenge(int32_t(reason));
    };
    links.startChallenge = [](uint32_t id, uint32_t rounds) {
        if (ChallengeGameMode* mode = Mode())
            mode->RequestChallengeFirstRound(id, rounds);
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
    links.popLayoutSetOverride = [] { M().layoutSets.PopLayoutSetOverride(); };
    links.getTargetProximity = [](int32_t c) { return M().raceTracker.GetTargetProximity(c); };
    links.isBlitzhuntActive = [] { return M().modes.IsBlitzhuntActive(); };

    links.getLocalCompetitor = [] { return M().competitors.localIndex; };
    links.isLocalCompetitorCop = [] { return M().competitors.IsLocalCompetitorCop(); };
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

    links.showRandomLoadingScreen = [](uint32_t reason) { ShowUILoadingScreen(M().uiManagers, reason); };
    links.showLoadingScreen = [](uint32_t reason, uint32_t layout) { ShowUILoadingLayout(M().uiManagers, reason, layout); };
    links.isLoadingScreenShowing = [] { return IsUILoadingLayoutShown(M().uiManagers); };
    links.withdrawLoadingScreen = [](uint32_t reason) { ClearUILoadingReason(M().uiManagers, reason); };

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
    links.hasAcceptedInvite = [] { return Players() != nullptr && Players()->HasAcceptedInvite(); };
    links.getAcceptedInviteGameId = [] { return Players() != nullptr ? Players()->acceptedInviteGameId : 0; };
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
    // The results screen's end: the event's record into the profile, then a clean record.
    links.commitEventProgress = [] { M().saveGameOnline.CommitEventProgress(); };
    links.clearStatTracker = [] { M().saveGameOnline.report.stats.Clear(); };
}
