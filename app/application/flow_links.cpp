#include "app/application/flow_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <cstdint>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/game_modes.h"
#include "player/player_module.h"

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

UIMessageManager& Messages()
{
    return M().uiSystem.messages;
}

// A handle as the flow keeps it: negative when nothing was pushed (or, after 2^31 messages, for
// one the flow cannot tell from "none").
int32_t Pushed(UIMessageQueue& queue, uint32_t definition, const char* sender)
{
    uint32_t handle = 0;
    if (!queue.PushMessage(handle, definition, sender, nullptr, 0, UIMessageQueue::kCapacity, nullptr))
        return -1;
    return handle < 0x7FFFFFFFu ? int32_t(handle) : -1;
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
        return Pushed(Messages().online, definition, sender);
    };
    links.clearOnlineQueue = [] { Messages().online.Clear(); };
    links.isRoadRulesQueueFull = [] { return Messages().roadRules.IsFull(); };
    links.pushRoadRulesMessage = [](uint32_t definition, const char* sender) {
        return Pushed(Messages().roadRules, definition, sender);
    };
    links.isMessageQueued = [](int32_t handle) { return handle > 0 && Messages().IsMessageQueued(uint32_t(handle)); };
    links.clearInGameQueues = [] {
        Messages().hud.Clear();
        Messages().bounty.Clear();
    };
    links.setQueuePaused = [](const char* name, bool paused) {
        UIMessageQueue* queue = Messages().FindQueue(name);
        if (queue != nullptr)
            queue->paused = paused ? 1 : 0;
        return queue != nullptr;
    };
    links.setMessagesPaused = [](bool paused) { Messages().messagesPaused = paused ? 1 : 0; };
    links.clearPostFxRequest = [] { M().postFxFlag = 0; };
    links.hasAcceptedInvite = [] { return Players() != nullptr && Players()->HasAcceptedInvite(); };
    links.getAcceptedInviteGameId = [] { return Players() != nullptr ? Players()->acceptedInviteGameId : 0; };
    links.loadScriptInstance = [](uint32_t low, uint32_t high) {
        return M().scriptHost.AcquireSlot(uint64_t(high) << 32 | low);
    };
    links.getScriptSlotState = [](int32_t slot) { return M().scriptHost.GetSlotState(slot); };
    // The host runs every instance in its one state until instances get threads of their own.
    links.getScriptSlotThread = [](int32_t slot) {
        return M().scriptHost.GetSlotState(slot) != ScriptHost::kSlotFree ? M().scriptHost.GetState() : nullptr;
    };
    links.unloadScriptInstance = [](int32_t slot) { M().scriptHost.ReleaseSlot(slot); };
    links.clearQueue = [](const char* name) {
        if (UIMessageQueue* queue = Messages().FindQueue(name))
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
