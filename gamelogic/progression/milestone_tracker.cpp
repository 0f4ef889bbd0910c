/*
 * Works out milestone thresholds and pays for the levels passed during an event. Start takes a
 * snapshot of the statistics, and CheckThresholds, called as the event goes on, adds the session
 * values to that snapshot, walks the newly passed thresholds and reports them to the source. The
 * static queries use neither the snapshot nor the running totals, so they work without Start.
 */
#include "gamelogic/progression/milestone_tracker.h"

#include <cmath>

namespace
{
constexpr double kMetresPerMile = 1609.344;
}

int64_t GetMilestoneThreshold(const MilestoneDefinitionView& definition, uint32_t level)
{
    if (definition.levels == nullptr || level >= definition.levelCount)
        return 0;
    const int32_t value = definition.levels[level].value;
    if (!definition.distanceInMiles)
        return value;
    // Rounds to nearest, with halves away from zero: 5 miles are 8046.72 m and become 8047.
    return std::llround(double(value) * kMetresPerMile);
}

int64_t GetNextMilestoneThreshold(const MilestoneDefinitionView& definition, int64_t value, uint32_t* level)
{
    const uint32_t count = definition.levels != nullptr ? definition.levelCount : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int64_t threshold = GetMilestoneThreshold(definition, i);
        // Strictly above, so a value equal to a threshold has passed it. The search takes the
        // first match in list order, which is the lowest one when the levels ascend.
        if (threshold > value)
        {
            if (level != nullptr)
                *level = i;
            return threshold;
        }
    }
    if (level != nullptr)
        *level = count != 0 ? count - 1 : 0;
    // Cannot be 0, because 0 is a possible threshold; CheckThresholds ends its loop on the
    // negative value.
    return -1;
}

void MilestoneTracker::Start(const MilestoneSource& source)
{
    startCount = 0;
    totalCount = 0;
    awardedBounty = 0;
    started = true;
    const uint32_t definitions = source.GetDefinitionCount();
    for (uint32_t i = 0; i < definitions && totalCount < kMaxPairs; ++i)
    {
        MilestoneDefinitionView definition;
        // A definition that cannot be read uses up none of the kMaxPairs slots.
        if (!source.GetDefinition(i, &definition))
            continue;
        const MilestoneStatPair pair{definition.id, source.GetStatValue(definition.id)};
        // Both arrays are filled in step, so one index names the same statistic in each;
        // CheckThresholds relies on this.
        startValues[startCount++] = pair;
        totals[totalCount++] = pair;
    }
}

void MilestoneTracker::CheckThresholds(MilestoneSource& source)
{
    for (uint32_t i = 0; i < totalCount; ++i)
    {
        MilestoneStatPair& pair = totals[i];
        // Built on the value from Start and not on the current profile, so a profile updated
        // during the event does not count the same gain twice.
        const int64_t total = startValues[i].value + source.GetSessionValue(pair.statId);
        // A total that stands still or drops is skipped, so the stored total never goes down and
        // no level pays twice.
        if (total <= pair.value)
            continue;
        MilestoneDefinitionView definition;
        if (source.FindDefinition(pair.statId, &definition))
        {
            // Every level passed since the last check pays, not only the first of them.
            int64_t from = pair.value;
            uint32_t level = 0;
            // Going from 20 to 105 with levels at 5, 20, 50 and 100 pays 50, then 100, and then
            // gets -1. Moving `from` up to each paid threshold is what brings the loop to an end.
            for (int64_t threshold = GetNextMilestoneThreshold(definition, from, &level);
                 threshold >= 0 && threshold <= total; threshold = GetNextMilestoneThreshold(definition, from, &level))
            {
                awardedBounty += uint32_t(definition.levels[level].bounty);
                source.OnMilestoneAwarded(definition, level);
                from = threshold;
            }
        }
        // Stored even when the definition was not found, so that gain is not examined again.
        pair.value = total;
    }
}

uint32_t MilestoneTracker::CountReachedLevels(const MilestoneSource& source, const MilestoneDefinitionView& definition,
                                              bool useProgress)
{
    const uint32_t count = definition.levels != nullptr ? definition.levelCount : 0;
    if (!useProgress)
        return count;
    const int64_t value = source.GetStatValue(definition.id);
    uint32_t reached = 0;
    // Tests each level on its own, so the count does not depend on the levels being in order.
    for (uint32_t i = 0; i < count; ++i)
        if (GetMilestoneThreshold(definition, i) <= value)
            ++reached;
    return reached;
}

uint32_t MilestoneTracker::SumProgressForType(const MilestoneSource& source, int32_t type, bool useProgress)
{
    uint32_t sum = 0;
    const uint32_t definitions = source.GetDefinitionCount();
    for (uint32_t i = 0; i < definitions; ++i)
    {
        MilestoneDefinitionView definition;
        if (source.GetDefinition(i, &definition) && definition.type == type)
            sum += CountReachedLevels(source, definition, useProgress);
    }
    return sum;
}

bool MilestoneTracker::IsLevelReached(const MilestoneSource& source, uint32_t id, uint32_t level)
{
    MilestoneDefinitionView definition;
    // The range check has to come first: GetMilestoneThreshold answers 0 for a missing level,
    // which a statistic of 0 would already satisfy.
    if (!source.FindDefinition(id, &definition) || definition.levels == nullptr || level >= definition.levelCount)
        return false;
    return GetMilestoneThreshold(definition, level) <= source.GetStatValue(id) + source.GetSessionValue(id);
}
