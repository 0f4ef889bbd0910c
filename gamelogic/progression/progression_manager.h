#pragma once
// The careers' progression: the bounties of the police and racer careers as the profile keeps
// them (and, during an event, what the event has earned so far), the ranks those bounties
// unlock, the milestone definitions and the medals won in events. The rank list and the
// milestone definitions come from the gameplay bundle; the bounties, results and statistics
// from the profile through the save-game interface. Sides: true (1) for the cop career. Main
// thread only.
#include <cstdint>

#include "gamelogic/progression/progression_lists.h"
#include "gamelogic/progression/rank_list.h"
#include "network/game_report_commands.h"

struct GameLogicModuleData;
class SaveGameInterface;

class GameProgressionManager
{
public:
    static constexpr uint32_t kNoMedal = 0;
    static constexpr int64_t kNoTime = INT64_MIN;
    // The mode statistics the career totals sum.
    static constexpr uint32_t kCareerStat = 8;
    static constexpr uint32_t kCareerMicrosStat = 9;

    void Construct(GameLogicModuleData* owner);
    // The module's load step: true once both lists are in.
    bool IsReady();
    // Nothing to do each frame (recorded in the module's call log).
    void Update();
    // Done at once: the lists are forgotten.
    bool Shutdown();
    void Release();

    // The profile's bounty of the career; 0 without a profile.
    int32_t GetBounty(bool cop) const;
    uint64_t GetTotalBounty(bool cop) const;
    // The profile's bounty plus, while an event of that career runs, its bounty and bonus so far.
    int32_t GetTotalBountyNow(bool cop) const;
    // What the running event has earned (0 without one).
    int32_t GetEventBounty() const;

    // The side's ranks with their unlock bounties and states as the unlocks give them.
    RankList GetRankList() const;
    int32_t GetRankForBounty(int32_t bounty, bool cop) const { return GetRankList().GetRankForBounty(bounty, cop); }
    int32_t GetHighestUnlockedRank(bool cop) const { return GetRankList().GetHighestUnlockedRank(cop); }
    int32_t GetMaxRank(bool cop) const { return GetRankList().GetMaxRank(cop); }
    // The cap of the side's bounty totals; no cap while the side has no ranks.
    int32_t GetMaxRankBounty(bool cop) const;
    int32_t GetNextRank(bool cop) const { return GetRankList().GetNextRank(cop); }
    int32_t GetRankUnlockBounty(int32_t rank, bool cop) const { return GetRankList().GetRankUnlockBounty(rank, cop); }
    uint32_t GetRankField(int32_t rank, bool cop, uint32_t fieldHash) const
    {
        return lists.GetRankField(rank, cop, fieldHash);
    }
    // The asset is one of the ranks.
    bool IsRankAsset(uint32_t asset) const;
    // The asset is an event of one of the careers' event groups.
    bool IsEventAsset(uint32_t asset) const;

    bool FindMilestoneDefinition(uint32_t id, MilestoneDefinitionRecord& out) const { return lists.FindMilestone(id, out); }
    bool GetMilestoneDefinition(uint32_t index, MilestoneDefinitionRecord& out) const
    {
        return lists.GetMilestone(index, out);
    }

    // The side's 24-byte progress record: u32 side at 0, the u64 total bounty at 4, then the
    // side's busts and escapes (profile totals with the running event's own) at 12 and 16, 0 at 20.
    void FillProgressInfo(ProgressRecord& out, bool cop) const;
    // The side's event list (the events of its groups) summed: mode statistic 8 (distance) as a
    // real, statistic 9 (online time, s) times 1,000,000.
    double GetCareerStatTotal(bool cop) const;
    uint64_t GetCareerStatTotalMicros(bool cop) const;
    float GetCareerStatTotalBothSides() const { return float(GetCareerStatTotal(true)) + float(GetCareerStatTotal(false)); }
    // The id of the side's vehicle (the race-car list's) selected most often; 0 without one.
    uint32_t GetBestVehicle(bool cop) const;
    // The medal (1 gold ... 3, 0 none) of the better of the profile's best result and, when the
    // local player drives that event now, the running result.
    uint32_t GetEventMedal(uint32_t event, bool cop) const;
    bool HasEventMedal(uint32_t event, bool cop) const { return GetEventMedal(event, cop) != kNoMedal; }
    // The profile's best time of the event, or kNoTime.
    int64_t GetEventBest(uint32_t event) const;

    // A road time: the "road_rules" row of the road gets the side's car and time, then the
    // side's sync state goes to not synced. False without a profile.
    bool RecordRoadTime(uint32_t roadId, bool cop, uint32_t vehicleId, int64_t timeUs);

    ProgressionLists lists;
    SaveGameInterface* profile = nullptr;
    GameLogicModuleData* module = nullptr;
    // The recommended event has not been looked at yet; the pages mark it old.
    uint8_t recommendationIsNew = 0;

private:
    mutable RankEntryView m_ranks[ProgressionLists::kMaxRanks];
};
