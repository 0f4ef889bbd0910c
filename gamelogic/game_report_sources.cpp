/*
 * Answers each report query from the module's managers at the moment of the call, keeping no copy,
 * so two calls can differ once a manager has changed. The cop flag picks which of the two careers
 * a query reads. Lists are offered as a count and an index, and an index past the end gets a plain
 * value (0, or -1 for a weapon) instead of an error. The few non-const calls act on the module:
 * they mark the unlocks stale or feed the awards. The friend lookup stands apart and reaches the
 * network module through the module directory.
 */
#include "gamelogic/game_report_sources.h"

#include <cstring>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/modes/game_logic_ids.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "network/network_module.h"
#include "resource/vehicle_list.h"

uint32_t ModuleReportSources::GetCurrentModeId() const
{
    // A named local, so it lives until the mode id has been read from the instance below.
    VastrelReference definition;
    const VastrelInstance* mode = m_module->modes.GetCurrentGameModeDefinition(definition).container.Get();
    return mode != nullptr ? mode->GetModeId() : 0;
}

bool ModuleReportSources::IsEventUnlocked(uint32_t eventId) const
{
    return m_module->unlocks.IsUnlocked(eventId);
}

// Only marks the unlocks stale; the work is left to whoever next looks at them, so calling this
// several times in a row costs little.
void ModuleReportSources::RecomputeUnlocks()
{
    m_module->unlocks.Invalidate();
}

int64_t ModuleReportSources::GetBestTime() const
{
    return kNoTime;
}

int32_t ModuleReportSources::GetControllerIndex() const
{
    return m_module->localPlayer.GetControllerIndex();
}

bool ModuleReportSources::IsLocalCompetitorCop() const
{
    return m_module->competitors.IsLocalCompetitorCop();
}

bool ModuleReportSources::IsLocalCompetitorPlaying() const
{
    // Active, and taken into the running event as one of its participants.
    const Competitor* local = m_module->competitors.GetLocalCompetitor();
    return local != nullptr && local->participant.IsSetUp();
}

void ModuleReportSources::FillProgressInfo(ProgressRecord& out, bool cop) const
{
    m_module->progression.FillProgressInfo(out, cop);
}

int32_t ModuleReportSources::GetBounty(bool cop) const
{
    return m_module->progression.GetBounty(cop);
}

int32_t ModuleReportSources::GetHighestUnlockedRank(bool cop) const
{
    return m_module->progression.GetHighestUnlockedRank(cop);
}

uint64_t ModuleReportSources::GetTotalBounty(bool cop) const
{
    return m_module->progression.GetTotalBounty(cop);
}

double ModuleReportSources::GetCareerStatTotal(bool cop) const
{
    return m_module->progression.GetCareerStatTotal(cop);
}

uint32_t ModuleReportSources::GetEventMedal(uint32_t eventId, bool cop) const
{
    return m_module->progression.GetEventMedal(eventId, cop);
}

// Walks the same groups with the same side flag as GetChallengeEvent, so the indexes valid there
// run from 0 to this count less one.
uint32_t ModuleReportSources::GetChallengeEventCount(bool cop) const
{
    return m_module->eventGroups.CountEvents(cop);
}

uint32_t ModuleReportSources::GetChallengeEvent(bool cop, uint32_t index) const
{
    uint32_t at = 0, found = 0;
    // The callback returns true to go on and false to stop. The index runs on across the side's
    // groups: with {201, 202} and {203}, index 2 passes 201 and 202 and stops at 203, while index
    // 3 finds no event and leaves the 0.
    m_module->eventGroups.ForEachEvent(cop, [&](uint32_t event) {
        if (at++ != index)
            return true;
        found = event;
        return false;
    });
    return found;
}

uint32_t ModuleReportSources::CountShortcutsVisited() const
{
    return m_module->roads.CountShortcuts(true);
}

uint32_t ModuleReportSources::SumMilestoneProgress(uint32_t type) const
{
    return m_module->milestones.SumProgressForType(int32_t(type), true);
}

double ModuleReportSources::GetMilestoneStat(uint32_t id) const
{
    return double(m_module->milestones.GetStatValue(id));
}

double ModuleReportSources::GetMilestoneNextThreshold(uint32_t id, double value) const
{
    uint32_t level = 0;
    // The value is cut to a whole number before the lookup, so 12.9 is looked up as 12. With
    // thresholds 10, 15 and 20 that gives 15. The level is an output the call requires and is
    // dropped here.
    return double(m_module->milestones.GetNextThreshold(id, int64_t(value), &level));
}

int32_t ModuleReportSources::GetWeaponUnlockedLevel(uint32_t index) const
{
    // Cop weapons first, each side's in the order of its weapon places.
    if (index >= kWeaponDefinitions)
        return -1;
    // Indexes 0 to 3 are the cop's places and 4 and up the racer's, so 6 reads racer place 2. The
    // range check above has to come first, as it keeps both tables from being read past their
    // ends.
    const uint32_t type = index < 4 ? MilestoneStatistics::kCopWeaponPlaces[index] : MilestoneStatistics::kRacerWeaponPlaces[index - 4];
    const WeaponsManager* weapons = m_module->modes.weaponsManager;
    // Levels count from 0, so 0 is a weapon with its first level unlocked; -1 also stands for a
    // missing manager.
    return weapons != nullptr ? weapons->GetUnlockedLevel(weapons->GetDefinitionHandle(type)) : -1;
}

uint32_t ModuleReportSources::GetVehicleCount() const
{
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    uint32_t n = 0;
    // The length is found by probing upwards until VehicleAt answers null, so the count holds only
    // as long as the list has no gaps. Without a list it is 0.
    while (list != nullptr && list->VehicleAt(int32_t(n)) != nullptr)
        ++n;
    return n;
}

uint32_t ModuleReportSources::GetVehicleId(uint32_t index) const
{
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    const VehicleListEntry* e = list != nullptr ? list->VehicleAt(int32_t(index)) : nullptr;
    return e != nullptr ? e->id : 0;
}

uint8_t ModuleReportSources::GetVehicleFlags(uint32_t index) const
{
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    const VehicleListEntry* e = list != nullptr ? list->VehicleAt(int32_t(index)) : nullptr;
    // Only the first of the entry's flag bytes is reported, and 0 stands for an index past the
    // list as well as for a car without flags.
    return e != nullptr ? e->flags[0] : 0;
}

bool ModuleReportSources::IsVehicleUnlocked(uint32_t vehicleId) const
{
    // Cars and events go through the same lookup, IsEventUnlocked differing only in the id it
    // passes.
    return m_module->unlocks.IsUnlocked(vehicleId);
}

int32_t ModuleReportSources::GetMaxRankBounty(bool cop) const
{
    return m_module->progression.GetMaxRankBounty(cop);
}

void ModuleReportSources::ExamineEventRecord(const VantixStats& stats)
{
    // A failed event never reaches the awards from here, though RefreshAwards has no such check
    // and runs for either outcome.
    if (stats.success == 0)
        return;
    const bool cop = stats.side != 0;
    // The medal is the one the progression holds now, not one carried by the stats, so a medal
    // just won counts only if the progression was updated before this call.
    m_module->awards.OnEventResultSaved(stats.modeId, stats.eventId,
                                        m_module->progression.GetEventMedal(stats.eventId, cop));
}

void ModuleReportSources::RefreshAwards(const VantixStats& stats)
{
    m_module->awards.RefreshFromProfile(stats.eventId, stats.side != 0);
}

uint64_t FindFriendUserId(const GameLogicModuleData& module, int32_t competitor)
{
    const Competitor* c = module.competitors.Get(competitor);
    const auto* network =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    // Player 0 is a real player, so only negative numbers mean none. The network state is tested
    // before it is used to reach the player slots.
    if (c == nullptr || c->player < 0 || network == nullptr || !network->IsInOnlineGame())
        return 0;
    const GamePlayerSlots& slots = network->GetModule()->GetPlayerSlots();
    if (!slots.HasPlayer(c->player))
        return 0;
    // The game player's persona name, over its 20 bytes.
    char name[kPersonaNameBytes + 1] = {};
    // Copies the full 20 bytes whatever the name's length; the extra zero byte in the buffer ends
    // a name that fills them all.
    std::memcpy(name, slots.GetPlayerName(c->player), kPersonaNameBytes);
    // The friend list is asked by name, while the id handed back comes from the player's slot.
    return network->IsFriend(name) ? slots.GetPlayerId(c->player) : 0;
}
