/*
 * Answers questions about each side's career by joining three sources: the rank entries from
 * lists, the totals saved in the profile and the report of the current event. IsReady drives the
 * loading of lists and Shutdown empties them again. A query that lacks its profile or module gives
 * a neutral value such as 0, kNoMedal or kNoTime instead of failing. Values described as current
 * add the running event's report to the saved totals, for the side that report belongs to.
 */
#include "gamelogic/progression/progression_manager.h"

#include <cstring>

#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "player/save/profile_database.h"
#include "resource/vehicle_list.h"

namespace
{
// The vehicle list's police bit.
constexpr uint8_t kPoliceCar = 0x01;
} // namespace

void GameProgressionManager::Construct(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Progression", "Construct");
    module = owner;
    lists.Construct(owner);
}

bool GameProgressionManager::IsReady()
{
    ManagerCallLog::Record("Progression", "IsReady");
    // Asking also does the work: each call moves the list load forward, so it has to be polled
    // until it returns true.
    return lists.Load();
}

void GameProgressionManager::Update()
{
    ManagerCallLog::Record("Progression", "Update");
}

bool GameProgressionManager::Shutdown()
{
    ManagerCallLog::Record("Progression", "Shutdown");
    lists.Shutdown();
    return true;
}

void GameProgressionManager::Release()
{
    ManagerCallLog::Record("Progression", "Release");
}

int32_t GameProgressionManager::GetBounty(bool cop) const
{
    return profile != nullptr && profile->database != nullptr ? profile->GetBountyTotal(cop) : 0;
}

uint64_t GameProgressionManager::GetTotalBounty(bool cop) const
{
    const int32_t bounty = GetBounty(cop);
    // Negative totals become 0 before widening; a plain cast would turn -1 into
    // 18446744073709551615.
    return bounty > 0 ? uint64_t(bounty) : 0;
}

int32_t GameProgressionManager::GetEventBounty() const
{
    // Given for whichever side the report holds and whether or not the event is running, unlike
    // the share added in GetTotalBountyNow.
    return module != nullptr ? module->saveGameOnline.report.stats.bounty : 0;
}

int32_t GameProgressionManager::GetTotalBountyNow(bool cop) const
{
    int32_t bounty = GetBounty(cop);
    if (module == nullptr)
        return bounty;
    const VantixGameReport& report = module->saveGameOnline.report;
    // With 1000 saved, 200 earned and 50 extra in a running event, the event's side gets 1250 and
    // the other side stays at 1000.
    if (report.IsRunning() && (report.stats.side != 0) == cop)
        bounty += report.stats.bounty + int32_t(report.extraBounty);
    return bounty;
}

RankList GameProgressionManager::GetRankList() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < lists.GetRankEntryCount(); ++i)
    {
        // The returned list points into m_ranks, so the next call, including one made by
        // GetMaxRankBounty, overwrites it. The slot number advances only after a successful read,
        // so unreadable entries leave no gaps.
        RankEntryView& e = m_ranks[n];
        if (!lists.ReadRankEntry(i, e))
            continue;
        if (module != nullptr)
        {
            e.unlockBounty = module->unlocks.GetUnlockBounty(e.id);
            e.unlocked = module->unlocks.IsUnlockedFor(e.id, e.side != 0);
        }
        ++n;
    }
    return RankList{m_ranks, n};
}

int32_t GameProgressionManager::GetMaxRankBounty(bool cop) const
{
    const RankList ranks = GetRankList();
    // The maximum is asked for only when the side has an entry; a side without ranks gets
    // INT32_MAX, which acts as no limit.
    for (uint32_t i = 0; i < ranks.count; ++i)
        if ((ranks.entries[i].side != 0) == cop)
            return ranks.GetMaxRankBounty(cop);
    return INT32_MAX;
}

bool GameProgressionManager::IsRankAsset(uint32_t asset) const
{
    RankEntryView e;
    // Reads the entries directly instead of through GetRankList, so a list handed out earlier
    // stays intact.
    for (uint32_t i = 0; i < lists.GetRankEntryCount(); ++i)
        if (lists.ReadRankEntry(i, e) && e.id == asset)
            return true;
    return false;
}

void GameProgressionManager::FillProgressInfo(ProgressRecord& out, bool cop) const
{
    std::memset(out, 0, sizeof out);
    const uint32_t side = cop ? 1 : 0;
    const uint64_t bounty = uint64_t(GetTotalBountyNow(cop) > 0 ? GetTotalBountyNow(cop) : 0);
    uint32_t busts = 0, escapes = 0;
    if (profile != nullptr)
    {
        busts = uint32_t(profile->GetSideStatTSB(cop));
        escapes = uint32_t(profile->GetSideStatCSE(cop));
    }
    if (module != nullptr)
    {
        const VantixGameReport& report = module->saveGameOnline.report;
        // The same condition as in GetTotalBountyNow, so the counts and the bounty include the
        // same event.
        if (report.IsRunning() && (report.stats.side != 0) == cop)
        {
            busts += uint32_t(report.stats.busts);
            escapes += uint32_t(report.stats.escapes);
        }
    }
    // The record is packed: side at 0, bounty at 4, busts at 12 and escapes at 16. The 8-byte
    // bounty sits on a 4-byte boundary, hence the copies.
    std::memcpy(out + 0, &side, 4);
    std::memcpy(out + 4, &bounty, 8);
    std::memcpy(out + 12, &busts, 4);
    std::memcpy(out + 16, &escapes, 4);
}

bool GameProgressionManager::IsEventAsset(uint32_t asset) const
{
    return module != nullptr && (module->eventGroups.HasEvent(asset, false) || module->eventGroups.HasEvent(asset, true));
}

// The profile keeps the mode statistics by game mode and side, not by event: the side's career
// total is the sum of every game mode row the side's events have written.
double GameProgressionManager::GetCareerStatTotal(bool cop) const
{
    return profile != nullptr ? double(profile->GetModeStatTotal(cop, kCareerStat)) : 0.0;
}

uint64_t GameProgressionManager::GetCareerStatTotalMicros(bool cop) const
{
    // Widened before multiplying, so a stored 5000 gives 5000000000, which 32 bits could not hold.
    return profile != nullptr ? uint64_t(profile->GetModeStatTotal(cop, kCareerMicrosStat)) * 1000000u : 0;
}

uint32_t GameProgressionManager::GetBestVehicle(bool cop) const
{
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    if (list == nullptr || profile == nullptr)
        return 0;
    uint32_t best = 0, bestCount = 0;
    for (int32_t i = 0; const VehicleListEntry* e = list->VehicleAt(i); ++i)
    {
        if (((e->flags[0] & kPoliceCar) != 0) != cop)
            continue;
        const uint32_t selected = profile->GetCarStat(int32_t(e->id), 0);
        // The side's first car is taken even with a count of 0, so a side with cars gets an answer
        // without any history. Ties keep the earlier car: counts 0, 4, 4 pick the second.
        if (best == 0 || selected > bestCount)
        {
            best = e->id;
            bestCount = selected;
        }
    }
    return best;
}

uint32_t GameProgressionManager::GetEventMedal(uint32_t event, bool cop) const
{
    if (module == nullptr)
        return kNoMedal;
    const ChallengeManager& challenges = module->challenges;
    uint32_t medal = kNoMedal;
    // A better medal is a smaller number; 0 is none.
    const auto take = [&medal](int32_t m) {
        // Taking 3, then 1, then 2 leaves 1; zero and negative results change nothing.
        if (m > 0 && (medal == kNoMedal || uint32_t(m) < medal))
            medal = uint32_t(m);
    };
    int64_t time = 0;
    int32_t vehicle = 0, position = 0, busts = 0, damage = 0;
    if (profile != nullptr && profile->ReadEventResult(int32_t(event), &time, &vehicle, &position, &busts, &damage))
        take(challenges.GetEventMedal(int32_t(event), time, position, busts, damage, cop));
    const VantixGameReport& report = module->saveGameOnline.report;
    const VantixStats& s = report.stats;
    // The report need not be running, so a finished event counts for as long as the report holds
    // it. It must match the event and side and be a success.
    if (s.eventId == event && (s.side != 0) == cop && s.success != 0)
        take(challenges.GetEventMedal(int32_t(event), s.resultTime, s.position, s.busts, s.damage, cop));
    return medal;
}

int64_t GameProgressionManager::GetEventBest(uint32_t event) const
{
    return profile != nullptr ? profile->GetEventBestTime(int32_t(event)) : kNoTime;
}

bool GameProgressionManager::RecordRoadTime(uint32_t roadId, bool cop, uint32_t vehicleId, int64_t timeUs)
{
    // The logged number holds the side in its lowest bit: road 5 for the cops is 11. It is logged
    // before the profile check, so refused calls appear too.
    ManagerCallLog::Record("Progression", "RecordRoadTime", uint64_t(roadId) << 1 | (cop ? 1u : 0u));
    if (profile == nullptr || profile->database == nullptr)
        return false;
    profile->SetRoadRulesRecord(int32_t(roadId), cop, int32_t(vehicleId), timeUs);
    profile->WriteSyncState(int32_t(roadId), cop, false);
    // True means there was a database to write to, not that the time was a new best.
    return true;
}
