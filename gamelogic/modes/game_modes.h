#pragma once
// The game modes: the object through which the mode manager runs either the lobby or a
// challenge. Exactly one is current. Both derive from GameModeBase, own a rules object and a
// pursuit reporter; the challenge mode starts, restarts and stops challenges, keeps them in step
// between the machines of an online game, decides when a match is over and answers which pause
// options a challenge offers. Main thread only.
#include <cstdint>

#include "core/text/fixed_wide_string.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/modes/challenge_results.h"
#include "gamelogic/modes/pursuit_services.h"

class ChallengeManager;
class NetworkMessage;
class StartChallengeMessage;
struct GameLogicModuleData;
struct RoundResults;

class GameModeBase
{
public:
    // The pause menu's options.
    enum PauseOption : uint32_t
    {
        kRestart = 0,
        kCarSelect = 1,
        kInvite = 2,
        kPhotoMode = 3,
        kMap = 4,
        kLobby = 5,
        kEndGame = 6,
        kQuit = 7,
        kAudio = 8,
        kGraphics = 9,
        kGameplay = 10,
        kQuitShowFloor = 11,
    };

    virtual ~GameModeBase() = default;
    virtual void Init(GameLogicModuleData* owner) { module = owner; }
    virtual void Shutdown() { module = nullptr; }
    virtual void HandleChallengeMessage(NetworkMessage& message) = 0;
    virtual bool IsLoaded() { return true; }
    virtual void Update() { GetRules().Update(); }
    virtual void FillJoinInfo(NetworkMessage& message) { (void)message; }
    virtual void Activate();
    virtual void Deactivate();
    virtual GameModeRules& GetRules() = 0;
    virtual void OnJoinInfo(NetworkMessage& message) { (void)message; }
    virtual PursuitReporter& GetReporter() = 0;
    virtual void GetLayoutSet(uint32_t& out) = 0;
    virtual void OnCompetitorAdded(int32_t competitor) { GetRules().OnCompetitorChanged(competitor); }
    virtual void OnCompetitorCarChanged(int32_t competitor) { (void)competitor; }
    virtual void OnCompetitorRemoved(int32_t competitor) { GetRules().OnCompetitorChanged(competitor); }
    // Four operations without callers, and the weapon-event hook every mode ignores.
    virtual void UnusedHook15(int32_t value) { (void)value; }
    virtual void UnusedHook16(int32_t value) { (void)value; }
    virtual void UnusedHook17(int32_t first, int32_t second) { (void)first, (void)second; }
    virtual void OnWeaponEvent(const void* record) { (void)record; }
    virtual void UnusedHook19(int32_t value) { (void)value; }
    virtual bool IsPauseOptionAvailable(uint32_t option) { return (void)option, false; }
    virtual bool IsPauseOptionEnabled(uint32_t option) { return (void)option, true; }

    GameLogicModuleData* module = nullptr;
};

class LobbyGameMode final : public GameModeBase
{
public:
    void Init(GameLogicModuleData* owner) override;
    void Shutdown() override;
    void HandleChallengeMessage(NetworkMessage& message) override { (void)message; }
    // Its base step and its own step: both the rules' (empty) update.
    void Update() override;
    void Activate() override;
    GameModeRules& GetRules() override { return rules; }
    PursuitReporter& GetReporter() override { return reporter; }
    void GetLayoutSet(uint32_t& out) override { out = 0; }

    GameModeRules rules;
    ModeLink link;
    PursuitReporter reporter;
};

// What the flow copies in before a challenge: the rival and the time to beat, the challenge to
// request and whether it is an online event.
struct ChallengeLaunchSettings
{
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr const char16_t* kInvalidName = u"<INVALID NAME>";

    void Reset();

    FixedWideStringN<32> rivalName;
    FixedWideStringN<141> message;
    int64_t timeToBeat = kNoTime;
    uint32_t rivalValue = 0;
    uint32_t challengeId = 0;
    uint32_t words[2] = {};
    uint8_t flags[2] = {};
    uint8_t isOnlineEvent = 0;
};

class ChallengeGameMode final : public GameModeBase
{
public:
    static constexpr uint32_t kDefaultLayoutSet = 349094;
    static constexpr uint32_t kChallengeLayoutSet = 220071;
    // The game-error texts: an online event whose game is gone, and an abort.
    static constexpr uint32_t kLostOnlineEventError = 590506;
    static constexpr uint32_t kAbortError = 623736;
    static constexpr uint32_t kMatchOverLoadingScreen = 10;
    static constexpr int32_t kNoEndResult = -1;
    // End results: the match is over; the challenge was stopped or the round ended.
    static constexpr int32_t kMatchOver = 0;
    static constexpr int32_t kStopped = 1;

    void Init(GameLogicModuleData* owner) override;
    void Shutdown() override;
    void HandleChallengeMessage(NetworkMessage& message) override;
    void Update() override;
    void Activate() override;
    void Deactivate() override;
    GameModeRules& GetRules() override { return results; }
    PursuitReporter& GetReporter() override { return reporter; }
    void GetLayoutSet(uint32_t& out) override { out = layoutSet; }
    void OnCompetitorRemoved(int32_t competitor) override { (void)competitor; }
    bool IsPauseOptionAvailable(uint32_t option) override;
    bool IsPauseOptionEnabled(uint32_t option) override;

    // Without authority the request goes to the host; with it the challenge starts here and the
    // start goes to every machine.
    void RequestChallenge(uint32_t challengeId, uint32_t nextRound, uint32_t rounds);
    void RequestChallengeFirstRound(uint32_t challengeId, uint32_t rounds) { RequestChallenge(challengeId, 0, rounds); }
    // A running challenge ends first; then the challenge manager starts it from the message when
    // there is one, else by id. A next round keeps the round results.
    void StartChallenge(uint32_t challengeId, uint32_t nextRound, uint32_t rounds, const NetworkMessage* start);
    void StartChallengeById(uint32_t challengeId, uint32_t rounds);
    void RequestStopChallenge(int32_t result);
    void OnStopChallenge(int32_t result);
    void AbortWithGameError();
    bool HasEndResult() const { return endResult != kNoEndResult; }
    void SetLaunchSettings(const ChallengeLaunchSettings& settings) { launchSettings = settings; }
    ChallengeLaunchSettings* GetLaunchSettings() { return &launchSettings; }
    uint8_t IsLobbyReturn() const { return lobbyReturn; }
    void SetLobbyReturn(uint8_t value) { lobbyReturn = value; }
    void ResetLayoutSetToDefault() { layoutSet = kDefaultLayoutSet; }

    ChallengeResults results;
    uint32_t layoutSet = kDefaultLayoutSet;
    PursuitReporter reporter;
    ChallengeLaunchSettings launchSettings;
    int32_t endResult = kNoEndResult;
    ChallengeManager* challengeManager = nullptr;
    RoundResults* roundResults = nullptr;
    uint8_t lobbyReturn = 0;

private:
    bool IsChallengeCurrent() const;
    // Ends the current challenge, when there is one, with the result.
    void EndCurrent(int32_t result);
    void SendStop(int32_t result);
};
