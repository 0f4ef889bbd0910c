/*
 * Turns a milestone id into a number, either the lifetime total held by the profile or what the
 * current event has added to it. Both lookups find the milestone's row with
 * MilestoneStatistics::Find and then branch on it: the profile total on where the statistic is
 * stored, the session value on which event counter feeds it. Nothing is kept between calls.
 */
#include "gamelogic/progression/milestone_stats.h"

#include "gamelogic/modes/game_logic_ids.h"
#include "player/save/event_stats.h"
#include "player/save/profile_database.h"

namespace
{
using MilestoneStatistics::EventValue;
using MilestoneStatistics::Milestone;
using MilestoneStatistics::Source;

// The profile's mode-statistics columns the milestones read.
constexpr uint32_t kOnlineCountColumn = 0;
constexpr uint32_t kBustsColumn = 4;

// The "drivemile" column of each driving milestone.
struct DriveColumn
{
    uint32_t id;
    uint32_t column;
};
// The ids do not follow column order, so GetMilestoneProfileTotal searches the table by id;
// 745188, for instance, gives column 3.
constexpr DriveColumn kDriveColumns[] = {{745193, 0}, {745194, 1}, {745195, 2}, {745188, 3}, {745192, 4},
                                         {745191, 5}, {745187, 6}, {745189, 7}, {745186, 8}, {745190, 9}};

// Places count from 1 while the arrays start at 0. Place 0 has to be stopped here, since place - 1
// would wrap to a huge unsigned index.
uint32_t WeaponTypeAt(bool cop, uint32_t place)
{
    if (place < 1 || place > 4)
        return 0;
    return cop ? MilestoneStatistics::kCopWeaponPlaces[place - 1] : MilestoneStatistics::kRacerWeaponPlaces[place - 1];
}

int64_t DrivingValue(const VantixStats& stats, uint32_t id)
{
    switch (id)
    {
    case 745186: return int64_t(stats.topSpeed);
    case 745187: return int64_t(stats.oncoming);
    case 745188: return int64_t(stats.drift);
    case 745189: return int64_t(stats.slipstream);
    case 745190: return int64_t(stats.nitrousTime);
    case 745191: return stats.fullNitrousCount;
    case 745192: return stats.nearMissCount;
    case 745193: return int64_t(stats.shortcutDistance);
    case 745194: return int64_t(stats.distance);
    case 745195: return stats.crashCount;
    default: return 0;
    }
}
} // namespace

int64_t GetMilestoneProfileTotal(const SaveGameInterface& save, uint32_t id)
{
    const Milestone* m = MilestoneStatistics::Find(id);
    if (m == nullptr)
        return 0;
    const bool cop = m->isCop != 0;
    switch (m->source)
    {
    case Source::kCopRows:
    case Source::kRacerRows:
        // Both row sources can share this branch because isCop already picks the side. A zero
        // place means the milestone counts busts rather than a weapon.
        if (m->weaponPlace != 0)
        {
            const uint32_t type = WeaponTypeAt(cop, m->weaponPlace);
            return m->event == EventValue::kWeaponUses ? save.GetWeaponFired(cop, type) : save.GetWeaponHits(cop, type);
        }
        return save.GetModeStatTotal(cop, kBustsColumn);
    case Source::kModeRow:
        return save.GetModeStat(int32_t(m->modeId), cop, kOnlineCountColumn);
    case Source::kDriveMile:
        for (const DriveColumn& d : kDriveColumns)
            if (d.id == id)
                return save.GetDriveStat(d.column);
        return 0;
    }
    return 0;
}

int64_t GetMilestoneSessionValue(const VantixStats& stats, uint32_t id)
{
    const Milestone* m = MilestoneStatistics::Find(id);
    if (m == nullptr)
        return 0;
    const bool cop = m->isCop != 0;
    switch (m->event)
    {
    // The event has one busts counter, so the side it was played on decides which of the two bust
    // milestones receives it.
    case EventValue::kCopBusts: return stats.side != 0 ? stats.busts : 0;
    case EventValue::kRacerBusts: return stats.side == 0 ? stats.busts : 0;
    case EventValue::kWeaponHits:
    case EventValue::kWeaponUses:
    {
        // The event's counters are kept by the place on the event's own side.
        if ((stats.side != 0) != cop)
            return 0;
        const uint32_t type = WeaponTypeAt(cop, m->weaponPlace);
        return m->event == EventValue::kWeaponUses ? stats.FiredCount(type) : stats.HitCount(type);
    }
    // Driving counts for either side, so there is no side check here as there is for weapons.
    case EventValue::kDrivingReal:
    case EventValue::kDrivingCount: return DrivingValue(stats, id);
    case EventValue::kNone: return 0;
    }
    return 0;
}
