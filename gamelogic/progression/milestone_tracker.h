#pragma once

#include <cstdint>

// Milestones: each one counts one statistic and pays a bounty whenever the statistic passes one
// of its levels' thresholds. This is the level arithmetic and the per-event tracking; where the
// definitions and the statistics come from is the source's business.

// One level of a milestone: its threshold ("Value") and its reward ("Bounty").
struct MilestoneLevel
{
    int32_t value = 0;
    int32_t bounty = 0;
};

// A milestone definition as the game data gives it. With `distanceInMiles` the thresholds are
// miles and the statistic is metres.
struct MilestoneDefinitionView
{
    uint32_t id = 0;
    int32_t type = 0;
    bool distanceInMiles = false;
    uint32_t message = 0;
    const MilestoneLevel* levels = nullptr;
    uint32_t levelCount = 0;
};

// The level's threshold in the statistic's own unit: miles become metres, rounded to the nearest
// metre. 0 for a level the definition does not have.
int64_t GetMilestoneThreshold(const MilestoneDefinitionView& definition, uint32_t level);

// The first threshold above the value and its level index; -1 with the last level index when every
// level is passed (level 0 when the definition has none).
int64_t GetNextMilestoneThreshold(const MilestoneDefinitionView& definition, int64_t value, uint32_t* level);

// What the tracker reads and tells: the definitions, the statistics and the awards.
class MilestoneSource
{
public:
    virtual ~MilestoneSource() = default;
    virtual uint32_t GetDefinitionCount() const = 0;
    // False when there is no such definition.
    virtual bool GetDefinition(uint32_t index, MilestoneDefinitionView* out) const = 0;
    virtual bool FindDefinition(uint32_t id, MilestoneDefinitionView* out) const = 0;
    // The statistic's profile total (0 for an id that names none).
    virtual int64_t GetStatValue(uint32_t id) const = 0;
    // What the running event has gathered of the statistic.
    virtual int64_t GetSessionValue(uint32_t id) const = 0;
    // A milestone level reached in this event: the notification and its side effects.
    virtual void OnMilestoneAwarded(const MilestoneDefinitionView& definition, uint32_t level) = 0;
};

// One statistic's value remembered by the tracker.
struct MilestoneStatPair
{
    uint32_t statId = 0;
    int64_t value = 0;
};

class MilestoneTracker
{
public:
    static constexpr uint32_t kMaxPairs = 32;

    // A new event: the awarded bounty goes to 0 and every definition's statistic is remembered
    // as it stands, once as the event's start and once as the running total. Definitions past
    // the 32nd are not tracked.
    void Start(const MilestoneSource& source);
    // Compares each statistic's running total with the thresholds and awards every level the
    // total has passed since the last check.
    void CheckThresholds(MilestoneSource& source);

    // The number of the definition's levels (without progress) or of those whose threshold the
    // profile total has reached (with progress).
    static uint32_t CountReachedLevels(const MilestoneSource& source, const MilestoneDefinitionView& definition,
                                       bool useProgress);
    // CountReachedLevels summed over the definitions of that type.
    static uint32_t SumProgressForType(const MilestoneSource& source, int32_t type, bool useProgress);
    // The level's threshold is at most the profile total plus what the event has gathered.
    static bool IsLevelReached(const MilestoneSource& source, uint32_t id, uint32_t level);

    bool IsStarted() const { return started; }
    uint32_t GetAwardedBounty() const { return awardedBounty; }
    uint32_t GetPairCount() const { return totalCount; }
    const MilestoneStatPair& GetStartPair(uint32_t index) const { return startValues[index]; }
    const MilestoneStatPair& GetTotalPair(uint32_t index) const { return totals[index]; }

private:
    MilestoneStatPair startValues[kMaxPairs] = {};
    uint32_t startCount = 0;
    MilestoneStatPair totals[kMaxPairs] = {};
    uint32_t totalCount = 0;
    uint32_t awardedBounty = 0;
    bool started = false;
};
