#pragma once
// The report of the event the local player drives: started and stopped by the event scripts,
// it carries the event's statistics and a summary of the whole career to the online services
// through the network module (report kinds 56 and 57), and after a profile load the rank report
// (58). The save-game block's update polls the request and marks the event synchronised once a
// report of it has gone through. Main thread only.
#include <cstdint>

#include "network/game_report_commands.h"
#include "network/network_request.h"
#include "player/save/event_stats.h"

class SaveGameInterface;
struct NetworkModuleState;

// What the reports read of the rest of game logic; the module installs one over its managers,
// tests their own. Sides: true for the cop career.
class GameReportSources
{
public:
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr uint32_t kWeaponDefinitions = 8;

    virtual uint32_t GetCurrentModeId() const = 0;
    virtual bool IsEventUnlocked(uint32_t eventId) const = 0;
    virtual void RecomputeUnlocks() = 0;
    // The current challenge's best time (kNoTime when none) and target score (0 when none).
    virtual int64_t GetBestTime() const = 0;
    virtual uint32_t GetTargetScore() const = 0;
    virtual int32_t GetControllerIndex() const = 0;
    virtual bool IsLocalCompetitorCop() const = 0;
    // The local competitor is active and takes part in the event.
    virtual bool IsLocalCompetitorPlaying() const = 0;

    virtual void FillProgressInfo(ProgressRecord& out, bool cop) const = 0;
    virtual int32_t GetBounty(bool cop) const = 0;
    virtual int32_t GetHighestUnlockedRank(bool cop) const = 0;
    virtual uint64_t GetTotalBounty(bool cop) const = 0;
    virtual double GetCareerStatTotal(bool cop) const = 0;
    virtual uint32_t GetEventMedal(uint32_t eventId, bool cop) const = 0;
    // The events of the side's challenge lists, all lists one after the other.
    virtual uint32_t GetChallengeEventCount(bool cop) const = 0;
    virtual uint32_t GetChallengeEvent(bool cop, uint32_t index) const = 0;
    virtual uint32_t CountShortcutsVisited() const = 0;
    virtual uint32_t SumMilestoneProgress(uint32_t type) const = 0;
    // A milestone statistic's lifetime value, and the first threshold of its milestone above a
    // value: negative once the value has passed every threshold.
    virtual double GetMilestoneStat(uint32_t id) const = 0;
    virtual double GetMilestoneNextThreshold(uint32_t id, double value) const = 0;
    // The unlocked level of weapon definition 0..7 (cop weapons first).
    virtual int32_t GetWeaponUnlockedLevel(uint32_t index) const = 0;
    // The race-car module's vehicle list: each entry's id and its first flag byte.
    virtual uint32_t GetVehicleCount() const = 0;
    virtual uint32_t GetVehicleId(uint32_t index) const = 0;
    virtual uint8_t GetVehicleFlags(uint32_t index) const = 0;
    virtual bool IsVehicleUnlocked(uint32_t vehicleId) const = 0;

    // What the end of an event asks: the cap of the side's bounty totals (the largest rank
    // bounty), the award tracker's look at the finished record before it is written, and its
    // update from the profile after.
    virtual int32_t GetMaxRankBounty(bool) const { return INT32_MAX; }
    virtual void ExamineEventRecord(const VantixStats&) {}
    virtual void RefreshAwards(const VantixStats&) {}

protected:
    ~GameReportSources() = default;
};

// The vehicle list's flag bits the car counts read: a police car, and a car of the careers.
constexpr uint8_t kVehiclePoliceBit = 0x01;
constexpr uint8_t kVehicleCareerBit = 0x02;

// The career summary as of now.
void BuildDriverDetails(DriverDetails& out, const GameReportSources& sources, const SaveGameInterface& profile);

class VantixGameReport
{
public:
    // Report types sent with the short command.
    static bool UsesShortCommand(int32_t reportType);

    void Start(uint32_t eventId, int32_t reportType, uint32_t startValue, uint8_t side, bool online);
    void SetResults(bool succeeded, bool recordAttempt, uint8_t finishPosition, uint8_t finishDamage, int64_t time,
                    uint32_t vehicle, uint32_t rival)
    {
        stats.SetResults(succeeded, recordAttempt, finishPosition, finishDamage, time, vehicle, rival);
    }
    void Stop(bool finished);
    bool IsRunning() const { return active != 0; }
    void AddExtraBounty(uint32_t amount);

    // Polls the report request; a report that went through marks its event synchronised.
    void UpdateCompletion();
    void SendRankReport();
    // Adds the frame's play time to the side the local competitor drives.
    void AddPlayTime(float frameSeconds);

    // What the report works with; the owner sets them before the first start.
    GameReportSources* sources = nullptr;
    SaveGameInterface* profile = nullptr;
    const NetworkModuleState* network = nullptr;

    NetworkRequest reportRequest;
    uint32_t syncEventId = 0;
    uint8_t syncSide = 0;
    VantixStats stats;
    int32_t reportType = -1;
    uint32_t extraBounty = 0;
    uint8_t active = 0;
    // The last stop was one without results (the statistics have no room for the flag).
    uint8_t aborted = 0;
    VantixPersistentStats persistentStats;
    DriverDetails driverDetails;
    // The rank report has a request of its own, so an event report in flight is never lost.
    NetworkRequest rankRequest;

private:
    void ComputeNewRecord();
    void Send();
};
