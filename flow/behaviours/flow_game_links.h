#pragma once
// What the game flow's behaviours ask of game logic and of the UI managers and services it holds:
// challenges and their mode, competitors, the lobby and online selection, loading screens,
// feedback message queues, the page runner, the profile and the start points. Game logic sits
// above the flow, so the application fills the entries in when it builds its modules; an entry
// left empty answers "no" (nothing active, nothing showing, nothing found) and does nothing.
#include <cstdint>

struct lua_State;

struct FlowGameLinks
{
    // Challenges: the running one and the selected one.
    bool (*isChallengeActive)() = nullptr;
    uint32_t (*getCurrentChallengeId)() = nullptr;
    uint32_t (*getSelectedChallengeId)() = nullptr;
    // The loading-screen layout of the challenge's definition for the local side, 0 for none.
    uint32_t (*getChallengeLoadingLayout)(uint32_t challengeId) = nullptr;
    bool (*isCompetitorParticipating)(int32_t competitor) = nullptr;
    void (*setStartOrigin)(const char* where, const char* how) = nullptr;
    // Finishes the current challenge for the local competitor and clears it.
    void (*abortCurrentChallenge)(bool cancelled) = nullptr;
    // The challenge mode: its end reason (-1 while one runs), the restart-pending flag, its
    // operations, and the selection record it copies.
    int32_t (*getEndReason)() = nullptr;
    bool (*isRestartPending)() = nullptr;
    void (*endChallenge)(uint32_t reason) = nullptr;
    void (*startChallenge)(uint32_t challengeId, uint32_t flag) = nullptr;
    void (*restartChallenge)(uint32_t challengeId, uint32_t flag) = nullptr;
    void (*copySelectionToMode)() = nullptr;
    void (*resetSelection)() = nullptr;
    void (*beginMode)() = nullptr;
    void (*endMode)() = nullptr;
    // The HUD layout sets: one override popped (when there is one); the active set chosen.
    void (*popLayoutSetOverride)() = nullptr;
    void (*setActiveLayoutSet)(uint32_t set) = nullptr;
    float (*getTargetProximity)(int32_t competitor) = nullptr;

    // The game modes.
    bool (*isBlitzhuntActive)() = nullptr;
    uint32_t (*getGameModeState)() = nullptr;
    // A playlist of the game-mode data by id: false when there is none; its player capacity,
    // its event count and the challenge id of one event (0 past the end).
    bool (*findPlaylist)(uint32_t playlistId) = nullptr;
    uint32_t (*getPlaylistMaxPlayers)(uint32_t playlistId) = nullptr;
    uint32_t (*getPlaylistEventCount)(uint32_t playlistId) = nullptr;
    uint32_t (*getPlaylistEventId)(uint32_t playlistId, uint32_t index) = nullptr;

    // Competitors: the local one (-1 none), its side and race time (microseconds).
    int32_t (*getLocalCompetitor)() = nullptr;
    bool (*isLocalCompetitorCop)() = nullptr;
    int64_t (*getLocalRaceTimeUs)() = nullptr;
    bool (*isAnyCompetitorActive)() = nullptr;
    void (*deactivateAllCompetitors)() = nullptr;
    // RaceCar command 1 for every active competitor's car, which it then gives up.
    void (*releaseCompetitorCars)() = nullptr;
    void (*setLocalGridSlot)(int32_t slot) = nullptr;
    void (*setHandbrakeFloor)(float floor) = nullptr;
    // The local player index of the local-player record (-1 none).
    void (*setLocalPlayerIndex)(int32_t index) = nullptr;
    // Game logic asks the peripherals module to unbind the controllers.
    void (*setRequestUnbind)(bool on) = nullptr;
    // The camera request holder: the view it asked for and its active byte.
    void (*setCameraRequest)(int32_t view, bool active) = nullptr;
    void (*resetTimeOfDay)() = nullptr;

    // The start-point selection (0 none) and its side; the spawn position it gives.
    uint32_t (*getSelectedStartPoint)() = nullptr;
    uint32_t (*getSelectedStartSide)() = nullptr;
    // The start point's two spawn values; false when the road data has no such point.
    bool (*findStartPoint)(uint32_t startPointId, uint32_t& first, uint32_t& second) = nullptr;
    // The start point's place in the road data's list, -1 when the list does not hold it.
    int32_t (*getStartPointIndex)(uint32_t startPointId) = nullptr;
    void (*setSpawnPosition)(uint32_t value) = nullptr;

    // The road-rules result word (1: the run failed).
    int32_t (*getRoadRulesResult)() = nullptr;
    void (*setRoadRulesResult)(int32_t value) = nullptr;

    // The online selection: playlist and car tier, and the pending browser join's user id.
    uint32_t (*getSelectedPlaylist)() = nullptr;
    uint32_t (*getSelectedCarTier)() = nullptr;
    void (*clearOnlineSelection)() = nullptr;
    uint64_t (*getPendingJoinUserId)() = nullptr;
    // The players module's accepted invite.
    bool (*hasAcceptedInvite)() = nullptr;
    uint64_t (*getAcceptedInviteGameId)() = nullptr;

    // The lobby.
    void (*setLobbyVisibility)(uint32_t code) = nullptr;
    void (*setLobbyLocked)() = nullptr;
    void (*incrementLaunchCounter)() = nullptr;
    void (*setLobbyPhaseString)(uint32_t stringId) = nullptr;
    void (*setNextChallengeId)(uint32_t challengeId) = nullptr;

    // Loading screens by reason.
    void (*showRandomLoadingScreen)(uint32_t reason) = nullptr;
    void (*showLoadingScreen)(uint32_t reason, uint32_t layout) = nullptr;
    bool (*isLoadingScreenShowing)() = nullptr;
    void (*withdrawLoadingScreen)(uint32_t reason) = nullptr;
    void (*submitInGameBundle)() = nullptr;

    // Feedback messages. Handles are never 0x7FFFFFFF or negative for a pushed message.
    int32_t (*pushOnlineMessage)(uint32_t definition, const char* sender) = nullptr;
    void (*clearOnlineQueue)() = nullptr;
    bool (*isRoadRulesQueueFull)() = nullptr;
    int32_t (*pushRoadRulesMessage)(uint32_t definition, const char* sender) = nullptr;
    bool (*isMessageQueued)(int32_t handle) = nullptr;
    // The two in-game queues the teardown empties.
    void (*clearInGameQueues)() = nullptr;
    // The queue of that exact name paused or not; false when there is none.
    bool (*setQueuePaused)(const char* name, bool paused) = nullptr;
    void (*setMessagesPaused)(bool paused) = nullptr;
    void (*clearPostFxRequest)() = nullptr;

    // The page runner's contexts.
    void (*openContext)(const char* context, const char* page) = nullptr;
    void (*closeTopContext)() = nullptr;
    bool (*isContextOpen)(const char* context) = nullptr;

    // Results and the profile.
    void (*setResultsShowing)() = nullptr;
    void (*applyProgressUnlocks)(bool cop) = nullptr;
    void (*commitEventProgress)() = nullptr;
    void (*clearStatTracker)() = nullptr;
    // A profile setting's byte; 0 when there is none.
    uint8_t (*getSetting)(uint32_t setting) = nullptr;
    // The game world's name as the first player's binding set it; null before.
    const char* (*getWorldName)() = nullptr;

    // The script host's instances: a slot for the script of that 64-bit id (-1 when none is
    // free), its state (0 free, 1 loading, 2 running, 3 failed) and thread, and its release.
    int32_t (*loadScriptInstance)(uint32_t idLow, uint32_t idHigh) = nullptr;
    uint32_t (*getScriptSlotState)(int32_t slot) = nullptr;
    lua_State* (*getScriptSlotThread)(int32_t slot) = nullptr;
    void (*unloadScriptInstance)(int32_t slot) = nullptr;
    // Empties the message queue of that exact name, when there is one.
    void (*clearQueue)(const char* name) = nullptr;
    // Sound muted for a reason (0..2, counted) and rumble suppressed for a reason (0..5, one flag
    // each).
    void (*setSoundMuted)(bool on, uint32_t reason) = nullptr;
    void (*setRumbleSuppressed)(bool on, uint32_t reason) = nullptr;
    // The game-logic module's full-rate flag.
    bool (*getFullRate)() = nullptr;
    void (*setFullRate)(bool on) = nullptr;
    // The options screens' end-of-screen step, and a profile save.
    void (*endSettingsScreen)(const char* screen) = nullptr;
    void (*requestProfileSave)() = nullptr;
};

// The one table, filled by the application (and by tests).
inline FlowGameLinks& GetFlowGameLinks()
{
    static FlowGameLinks links;
    return links;
}
