#pragma once
// The milestones during an event: from the first update in which the local competitor races in a
// running challenge, each milestone's statistic is followed; the local competitor's weapon events
// and driving add to the event's statistics, and every threshold passed is awarded (a
// "Milestones" message, the unlocks recomputed, the bounty added). Between events the same
// lookups answer the careers' screens and the unlocks. Main thread only.
#include <cstdint>

#include "gamelogic/progression/milestone_events.h"
#include "gamelogic/progression/milestone_tracker.h"
#include "gamelogic/progression/progression_lists.h"

struct GameLogicModuleData;
struct Competitor;

class MilestoneManager
{
public:
    static constexpr uint32_t kMilestones = MilestoneTracker::kMaxPairs;
    // Where the awards are shown, and as whom.
    static constexpr const char* kQueue = "Milestone";
    static constexpr const char* kSender = "Milestones";
    static constexpr uint32_t kOverdrive = 5;
    static constexpr float kMphToMetresPerSecond = 0.44704f;

    MilestoneManager() = default;
    MilestoneManager(const MilestoneManager&) = delete;
    MilestoneManager& operator=(const MilestoneManager&) = delete;

    void Construct(GameLogicModuleData* owner = nullptr);
    // Every definition's statistic remembered as it stands; the awarded bounty back to 0.
    void Start();
    // The event is over: the next event starts afresh.
    void Stop();
    // Once per game-logic update: nothing unless the local competitor races in a running
    // challenge and is still timing; then its weapon events, its driving and the thresholds.
    void Update();
    bool IsReady() const { return true; }
    bool Shutdown() { return true; }
    void Release();

    // The definitions (the progression's milestone list), the statistics' lifetime totals and
    // what the running event has gathered, and an award. (Not virtual: the modules below game
    // logic hold the module's data, so its members keep no table of their own.)
    uint32_t GetDefinitionCount() const;
    bool GetDefinition(uint32_t index, MilestoneDefinitionView* out) const;
    bool FindDefinition(uint32_t id, MilestoneDefinitionView* out) const;
    int64_t GetStatValue(uint32_t id) const;
    int64_t GetSessionValue(uint32_t id) const;
    void OnMilestoneAwarded(const MilestoneDefinitionView& definition, uint32_t level);

    // The first threshold of the milestone above the value and its level; -1 and the last level
    // when every one is passed (and for an id with no definition).
    int64_t GetNextThreshold(uint32_t id, int64_t value, uint32_t* level) const;
    uint32_t CountReachedLevels(uint32_t id, bool useProgress) const;
    uint32_t SumProgressForType(int32_t type, bool useProgress) const;
    // The level's threshold is at most the lifetime total plus the event's value.
    bool IsLevelReached(uint32_t id, uint32_t level) const;
    uint32_t GetAwardedBounty() const { return m_tracker.GetAwardedBounty(); }
    bool IsStarted() const { return m_tracker.IsStarted(); }
    const MilestoneTracker& GetTracker() const { return m_tracker; }

private:
    // The running challenge times the local competitor: the competitor, else null.
    const Competitor* TimedLocalCompetitor() const;
    void CountWeaponEvents(const Competitor& local);
    void CountDriving(const Competitor& local);
    // The level's message, with its threshold as "value" and its bounty, while the milestones'
    // queue has room.
    void PostLevelMessage(const MilestoneDefinitionView& definition, uint32_t level) const;

    GameLogicModuleData* m_module = nullptr;
    MilestoneTracker m_tracker;
    FullNitrousLatch m_fullNitrous;
    MilestoneOnceLatch m_crash;
    MilestoneOnceLatch m_overdrive;
    // The definition the last lookup read: its view points at its levels.
    mutable MilestoneDefinitionRecord m_definition;
};
