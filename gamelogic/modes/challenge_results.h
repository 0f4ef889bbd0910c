#pragma once
// The challenge mode's rules: while a challenge runs, the finishing order of its participants
// with their times, positions (per side) and medals; the competitors' cutscene priorities; the
// bounty each finishing position pays; and the challenge's speedwall (the web service's board of
// best times) with the three entries shown around the player's new time. Main thread only.
#include <cstdint>

#include "core/text/fixed_wide_string.h"
#include "gamelogic/modes/game_mode_rules.h"
#include "gamelogic/modes/web_service_client.h"

class ChallengeManager;
class JsonObject;
class ScriptHost;
struct Competitor;

class ChallengeResults : public GameModeRules
{
public:
    static constexpr uint32_t kCompetitors = 8;
    static constexpr uint32_t kDisplayEntries = 3;
    // The speedwall entries the display works over; a longer answer is read to here.
    static constexpr uint32_t kSpeedwallWorkingEntries = 100;
    static constexpr uint32_t kNameCapacity = 32;
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr float kUnknownDistance = 3.4028235e38f;
    static constexpr uint32_t kNoPriority = 0xFFFFFFFFu;
    // Two cars nearer than this are ordered by which is ahead along its own facing.
    static constexpr float kProximityDistance = 100.0f;
    static constexpr const char* kSpeedwallComponent = "game_stats";
    static constexpr const char* kSpeedwallAction = "challenge_speedwall_times";

    struct ResultEntry
    {
        uint32_t competitor = 0;
        int64_t raceTime = kNoTime;
        int64_t personalBest = kNoTime;
        float distance = kUnknownDistance;
        int32_t medal = 0;
        int32_t position = 0;
    };
    struct SpeedwallEntry
    {
        FixedWideStringN<kNameCapacity> name;
        int64_t time = kNoTime;
        uint32_t position = 0;
    };
    // What the ordering asks of the AI drivers: the driver of the competitor's car has a route, is
    // on it and knows its distance to its checkpoint.
    using RouteDistanceKnown = bool (*)(int32_t competitor, const void* context);

    // --- The rules ---
    void Reset() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Update() override;
    int32_t GetFinishPosition(int32_t competitor) override;
    void GetRaceTime(uint64_t& out, int32_t competitor) override;
    void GetBestTime(uint64_t& out, int32_t competitor) override;
    int32_t GetMedal(int32_t competitor) override;
    bool IsSuccessful(int32_t competitor) override;
    bool CompetitorRule(int32_t competitor) override { return (void)competitor, true; }
    void SetFinishPosition(int32_t competitor, int32_t position) override { (void)competitor, (void)position; }
    // The two further operations after the eleven.
    virtual void Init(GameLogicModuleData* owner);
    virtual void Shutdown();

    // --- Further operations ---
    // The first active competitor in index order on the other side from the local one; -1 none.
    int32_t GetTargetCompetitor() const;
    void GetTimePenalties(int64_t& out, int32_t competitor) const;
    void FetchSpeedwallResults();
    bool IsSpeedwallReady() const;
    uint32_t GetSpeedwallCount() const;
    // Element i of the answer's "speedwall" when it is an object; null otherwise.
    const JsonObject* GetSpeedwallEntry(uint32_t i) const;
    int32_t GetSpeedwallPosition(uint32_t i) const;
    // Null for none; the name is UTF-8 as the service sends it.
    const char* GetSpeedwallName(uint32_t i) const;
    // The entry's name as the display keeps it: the gamer tag, or the local name in the fallback.
    bool GetSpeedwallWideName(uint32_t i, FixedWideString& out) const;
    void GetSpeedwallTime(int64_t& out, uint32_t i) const;
    int32_t GetUserSpeedwallPosition() const;
    void GetMyTime(int64_t& out) const;
    int32_t GetMyBounty() const;
    void BuildSpeedwallDisplay(int32_t position, int64_t time, bool insert);
    // Display entry i; null at or past the count.
    const SpeedwallEntry* GetDisplayEntry(uint32_t i) const { return i < displayCount ? &display[i] : nullptr; }

    // The bounty the finishing position pays on the side (cops or racers), from the current
    // game-mode definition's position-bounty settings; 0 without them.
    int32_t PositionBounty(int32_t position, bool cops) const;
    void ComputePositionBounties();
    void RebuildResults();
    void SpeedwallStep();
    // "Does a come first": the comparison's seven steps, read as a strict order for the sort.
    bool ComesFirst(const ResultEntry& a, const ResultEntry& b) const;
    // The script functions "FetchSpeedwallResults" and "GetTargetCompetitor", on the challenge
    // mode's results.
    static void RegisterScriptFunctions(ScriptHost& host);
    // The personal best the local competitor carries: the profile's best of the current challenge.
    int64_t GetLocalPersonalBest() const;

    // --- Fields, in order (the module and the link are the base's) ---
    ModeLink resultsLink;
    SpeedwallEntry display[kDisplayEntries];
    uint32_t displayCount = 0;
    ResultEntry results[kCompetitors];
    uint32_t resultCount = 0;
    uint32_t cutscenePriority[kCompetitors] = {};
    ChallengeManager* challengeManager = nullptr;
    float lastDistance[kCompetitors] = {};
    int32_t copPositionBounty[kCompetitors] = {};
    int32_t racerPositionBounty[kCompetitors] = {};
    WebServiceClient::Query speedwallQuery;
    uint32_t fetchedChallengeId = 0;
    uint32_t requestedChallengeId = 0;
    int64_t localBestTime = kNoTime;
    FixedWideStringN<kNameCapacity> localName;

    // Whether a competitor's AI driver knows its route distance; the application installs the AI
    // module's answer, tests their own. Null answers false.
    RouteDistanceKnown routeDistanceKnown = nullptr;
    const void* routeDistanceContext = nullptr;

    // The split time of its last timed part is set (also the script function "HasSetFinalTime").
    static bool HasSetFinalTime(const Competitor& c);

private:
    bool RouteKnown(const Competitor& c) const;
    bool IsChallengeCurrent() const;
    bool IsPrepared() const;
    bool TakesPart(int32_t competitor) const;
    const ResultEntry* EntryOf(int32_t competitor) const;
    WebServiceClient* Client() const;
    const JsonObject* Answer() const;
    // Appends the entry when the display has room.
    void AppendDisplay(const SpeedwallEntry& entry);
};
