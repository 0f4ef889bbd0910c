#pragma once
// Every event runs as a challenge: the manager loads the table of challenge instances, starts a
// challenge by its number, loads and parses its definition, steps the competitors and teams
// through its parts every frame, keeps the machines of an online game in step with the challenge
// messages, ends it and works out the medal of an attempt. Main thread only.
#include <cstdint>

#include "gamelogic/active_challenge.h"
#include "gamelogic/challenge_instances.h"
#include "resource/loader/request_lists.h"

class NetworkMessage;
class StartMidChallengeMessage;
class GameLogicModule;
struct Competitor;

// Where a report's values go, key by key.
class KeyValueWriter
{
public:
    virtual void WriteInt(const char* key, int64_t value) = 0;

protected:
    ~KeyValueWriter() = default;
};

class ChallengeManager
{
public:
    static constexpr const char* kInstancesBundle = "GAMELOGIC\\CHALLENGEINSTANCES.BNDL";
    static constexpr const char* kDefinitionsBundle = "GAMELOGIC\\CHALLENGEDEFINITIONS.BNDL";
    static constexpr uint32_t kInstancesTable = 13;
    static constexpr uint32_t kInstancesName = 411487;
    static constexpr uint32_t kUnloadCountdown = 60;
    // The unload sequence has finished.
    static constexpr uint32_t kUnloadDone = 3;
    static constexpr uint32_t kUpdateInterval = 30;
    static constexpr uint32_t kOriginCapacity = 16;
    static constexpr uint32_t kStartTelemetry = 18;
    static constexpr uint32_t kResultTelemetry = 19;
    static constexpr uint32_t kOnlineResultTelemetry = 20;
    // A primitive that the AI table lacks succeeds and waits this long: it is finished.
    static constexpr int16_t kNoAIFunctionCounter = int16_t(-1);
    static constexpr uint32_t kNoAIFunctionWait = 65535;
    // The part a "ChallengeUpdate" names when the sender has none.
    static constexpr uint32_t kNoPartOnWire = 65535;
    static constexpr int32_t kStopRemovesAIReason = 3;

    void Construct(GameLogicModule* owner = nullptr);
    // Per frame by the staged load until true: 0 -> 1 -> 2 -> 3.
    bool Load();
    bool IsReady() { return Load(); }
    bool IsLoaded() const { return state == 3; }
    // By the game modes until true: the instances bundle released, then a wait of 60 calls.
    bool Unload();
    void Shutdown();
    void Release();

    // Nothing for a number the table lacks; else the challenge waits for its definition.
    void StartChallenge(int32_t number, uint8_t teamMask, const StartMidChallengeMessage* startData);
    void StopChallenge(uint32_t reason);
    // The definition's AI racers and cops added (offline), then started with the active slots.
    void StartLocalChallenge(int32_t number);
    void AddAICompetitors(uint32_t racers, uint32_t cops);
    // "StartChallenge" and "StartMidChallenge".
    void HandleStartMessage(const NetworkMessage& message);
    // Taking part and not ready, with a team; a host tells the newcomer where every team is.
    void AddCompetitor(int32_t competitor);
    // The competitor's team slot is given up.
    void OnCompetitorRemoved(int32_t competitor);

    ChallengeInstance GetChallengeInstance(int32_t number) const;
    bool IsChallengeRunning() const { return !currentChallenge.IsEmpty(); }
    // The running challenge's loading-screen layout (its timed one while game logic holds a time
    // to beat) and its outro screen; 0 without a running challenge.
    uint32_t GetLoadingScreenId() const;
    uint32_t GetOutroScreenId() const;
    // Offline, or hosting the online game: this machine decides challenge ends.
    static bool HasAuthority();
    // With authority, the running challenge has started and every competitor taking part has
    // finished it.
    bool IsChallengeOver() const;
    bool IsCompetitorTakingPart(int32_t competitor) const;
    // The competitor has finished, or its team has: a member takes its team's part only in the
    // frame after the team completes, and the challenge may end in that frame.
    bool HasCompetitorFinished(const Competitor& competitor) const;
    bool IsCompetitorParticipating(int32_t competitor) const { return IsCompetitorTakingPart(competitor); }
    uint32_t GetRacerCount() const;
    uint32_t GetCopCount() const;
    void SetStartOrigin(const char* where, const char* how);
    // "chal_id" = the running challenge's number, when one runs.
    void WriteChallengeId(KeyValueWriter& writer) const;
    // 2 without a car, 1 for a cop car, else 0.
    int32_t GetEventCopSide(const ChallengeInstance& instance) const;
    uint32_t GetEventCar(const ChallengeInstance& instance) const;
    // The loading-screen layout the definition names for the player's side: the side of the
    // event's car, or the local competitor's when the event names no car; 0 for the empty
    // instance.
    uint32_t GetLoadingScreenLayout(const ChallengeInstance& instance) const;
    // 0..3: the position for a position-medal side, else the first medal record met.
    int32_t GetEventMedal(int32_t number, int64_t timeUs, int32_t position, int32_t busts, int32_t damage,
                          bool cop) const;

    // Per frame from the game modes.
    void Update();
    void EvaluatePart(int32_t competitor, ChallengeParticipant& participant, ChallengeParticipant& team,
                      const char* teamTable);
    void AdvanceTeam(uint32_t team);
    void CompletePartForAllTeams(uint32_t part);
    // The challenge messages; each is marked handled.
    void HandleMessage(NetworkMessage& message);

    uint32_t state = 0;
    uint32_t unloadState = 0;
    GameLogicModule* module = nullptr;
    // The running challenge once its definition is in; null before.
    ActiveChallenge* active = nullptr;
    uint8_t slotBytes[ActiveChallenge::kSlots] = {};
    uint8_t hasStartData = 0;
    ActiveChallenge::StartData startData;
    ActiveChallenge challenge;
    ChallengeInstance currentChallenge;
    // A start position id game logic gives every grid slot in place of the route's own; 0 none.
    uint32_t startPositionId = 0;
    BundleResourceRequest definitionRequest;
    BundleUnloadList releaseRequest;
    BundleResourceRequest instancesRequest;
    DovResource::THandle instancesHandle = {};
    DovResource::THandle definitionHandle = {};
    uint32_t instancesCompletion = 0;
    uint32_t definitionCompletion = 0;
    uint32_t releaseCompletion = 0;
    ChallengeInstanceIndex instanceIndex;
    char startOriginWhere[kOriginCapacity] = {};
    char startOriginHow[kOriginCapacity] = {};
    uint32_t clearedAtStart = 0;
    uint32_t unloadCountdown = kUnloadCountdown;
    uint8_t teamMask = 0;
    // Players of an online game may join while set; per team, whether the team starts the timeout.
    uint8_t networkPlayersMayJoin = 0;
    uint8_t teamActivatesTimeout[ActiveChallenge::kTeams] = {};
    // A team outside the table is ignored.
    void SetTeamActivatesTimeout(uint32_t team, bool flag)
    {
        if (team < ActiveChallenge::kTeams)
            teamActivatesTimeout[team] = flag ? 1 : 0;
    }

private:
    bool StartDefinition();
    void StepClock(float dt, bool clockRunning, int64_t now);
    void MergeTeams();
    void AdvanceTeams(int64_t now);
    void PublishPrimitives(uint32_t team, uint32_t part, const char* teamTable);
    bool DecidesForTeam(uint32_t team) const;
    void SendPart(uint32_t team, uint32_t donePart);
    void SendUpdate(int32_t competitor);
    void SendResultTelemetry();
    uint32_t TeamOf(const Competitor& c) const;
    int32_t LocalTeam() const;
    Competitor* CompetitorAt(int32_t slot) const;
};
