#pragma once
// The report sources over the game-logic module's own managers: the progression's ranks, bounties,
// career totals, medals and career event lists, the milestones' statistics, thresholds and
// progress, the roads' shortcuts, the weapons' unlocked levels and the unlocks.
#include "gamelogic/vantix_game_report.h"

class GameLogicModule;
struct GameLogicModuleData;

// The online user id of a competitor's player when the online friend list holds that player;
// 0 outside an online game, for a competitor without a player and for anyone else.
uint64_t FindFriendUserId(const GameLogicModuleData& module, int32_t competitor);

class ModuleReportSources final : public GameReportSources
{
public:
    explicit ModuleReportSources(GameLogicModule* module) : m_module(module) {}

    uint32_t GetCurrentModeId() const override;
    bool IsEventUnlocked(uint32_t eventId) const override;
    void RecomputeUnlocks() override;
    int64_t GetBestTime() const override;
    uint32_t GetTargetScore() const override { return 0; }
    int32_t GetControllerIndex() const override;
    bool IsLocalCompetitorCop() const override;
    bool IsLocalCompetitorPlaying() const override;
    void FillProgressInfo(ProgressRecord& out, bool cop) const override;
    int32_t GetBounty(bool cop) const override;
    int32_t GetHighestUnlockedRank(bool cop) const override;
    uint64_t GetTotalBounty(bool cop) const override;
    double GetCareerStatTotal(bool cop) const override;
    uint32_t GetEventMedal(uint32_t eventId, bool cop) const override;
    uint32_t GetChallengeEventCount(bool cop) const override;
    uint32_t GetChallengeEvent(bool cop, uint32_t index) const override;
    uint32_t CountShortcutsVisited() const override;
    uint32_t SumMilestoneProgress(uint32_t type) const override;
    double GetMilestoneStat(uint32_t id) const override;
    double GetMilestoneNextThreshold(uint32_t id, double value) const override;
    int32_t GetWeaponUnlockedLevel(uint32_t index) const override;
    uint32_t GetVehicleCount() const override;
    uint32_t GetVehicleId(uint32_t index) const override;
    uint8_t GetVehicleFlags(uint32_t index) const override;
    bool IsVehicleUnlocked(uint32_t vehicleId) const override;
    int32_t GetMaxRankBounty(bool cop) const override;
    void ExamineEventRecord(const VantixStats& stats) override;
    void RefreshAwards(const VantixStats& stats) override;

private:
    GameLogicModule* m_module;
};
