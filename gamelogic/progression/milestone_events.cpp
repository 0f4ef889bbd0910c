/*
 * Sorts one weapon event by who fired and who was hit, counting a hit and choosing a telemetry
 * kind, and turns conditions that last over many updates into single reports. Each latch keeps one
 * flag between calls, so it has to see the low values as well as the high ones, or it will not
 * re-arm.
 */
#include "gamelogic/progression/milestone_events.h"

#include "player/save/event_stats.h"

namespace
{
constexpr const char* kWeaponCodes[12] = {"x",    "heli", "empc", "spkr", "spkc", "ovd",
                                          "empr", "ntrb", "jmmr", "rdbk", "spat", "spkh"};
}

const char* MilestoneWeaponCode(uint32_t weaponType)
{
    return weaponType < 12 ? kWeaponCodes[weaponType] : kWeaponCodes[0];
}

uint32_t CountMilestoneWeaponEvent(VantixStats& stats, const MilestoneWeaponEvent& event, uint32_t localCompetitor)
{
    const bool fired = event.source == localCompetitor && event.target != localCompetitor;
    const bool targeted = event.target == localCompetitor && event.source != localCompetitor;
    if (fired && event.success)
    {
        switch (event.weaponType)
        {
        case 9:
        case 3:
        case 4:
        case 6:
        case 2: stats.WeaponHit(event.weaponType); break;
        // For a cop type 1 is hit slot 3; a racer has no slot for it, so nothing is counted.
        case 11: stats.WeaponHit(1); break;
        default: break;
        }
    }
    if (fired)
        return kWeaponFiredTelemetry;
    if (targeted)
        return kWeaponTargetedTelemetry;
    return 0;
}

bool MilestoneOnceLatch::Update(bool on)
{
    if (!on)
    {
        reported = false;
        return false;
    }
    if (reported)
        return false;
    reported = true;
    return true;
}

bool FullNitrousLatch::Update(float amount)
{
    if (amount <= kEmpty)
    {
        reported = false;
        return false;
    }
    // Between the limits the flag stays as it is: 100, 60, 100 counts once, while 100, 0.01, 100
    // counts twice.
    if (reported || amount < kFull)
        return false;
    reported = true;
    return true;
}
