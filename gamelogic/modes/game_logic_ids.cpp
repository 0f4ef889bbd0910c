/*
 * Linear scans over the header's constant tables; a found milestone points into static storage,
 * never freed.
 */
#include "gamelogic/modes/game_logic_ids.h"

const MilestoneStatistics::Milestone* MilestoneStatistics::Find(uint32_t id)
{
    for (const Milestone& m : kMilestones)
        if (m.id == id)
            return &m;
    return nullptr;
}

bool MilestoneStatistics::IsWeaponMilestone(uint32_t id)
{
    // Busts, 745176, is a milestone yet gives false here.
    for (uint32_t weapon : kWeaponMilestones)
        if (weapon == id)
            return true;
    return false;
}
