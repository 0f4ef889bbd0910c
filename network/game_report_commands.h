#pragma once
// The report commands game logic hands to the network module after an event and after a profile
// load, and the career summary every report carries. Each command starts with {kind, 0,
// request id} and ends in the address of the summary, which the sender keeps alive until the
// request has finished. The fields before the address keep the network side's byte layout.
#include <cstddef>
#include <cstdint>

#include "network/online_game_requests.h"

enum GameReportKind : uint32_t
{
    kShortEventReport = 56,
    kEventReport = 57,
    kRankReport = 58,
};

// A milestone's statistic and the next threshold above it.
struct MilestoneProgress
{
    uint32_t value = 0;
    uint32_t nextThreshold = 0;
};

// The player's whole career, rebuilt before every report.
struct DriverDetails
{
    static constexpr uint32_t kWeaponLevels = 4;
    uint8_t version = 1;
    uint8_t racerRank = 0;
    uint8_t copRank = 0;
    uint32_t totalBounty = 0;
    uint32_t careerTotal = 0;
    uint8_t shortcutsFound = 0;
    uint8_t milestoneProgressRace = 0;
    uint8_t milestoneProgressPursuit = 0;
    uint32_t racerBounty = 0;
    uint8_t racerGoldEvents = 0;
    uint8_t racerCarsDriven = 0;
    uint8_t milestoneProgressRacer = 0;
    uint32_t copBounty = 0;
    uint8_t copGoldEvents = 0;
    uint8_t copCarsDriven = 0;
    uint8_t milestoneProgressCop = 0;
    uint32_t completion = 0;
    uint8_t copWeaponLevels[kWeaponLevels] = {};
    uint8_t copCarsUnlocked = 0;
    MilestoneProgress copMilestones[5];
    uint8_t racerWeaponLevels[kWeaponLevels] = {};
    uint8_t racerCarsUnlocked = 0;
    MilestoneProgress drivingMilestones[7];
    MilestoneProgress distanceMilestone;
    MilestoneProgress timeMilestones[7];
    uint32_t careerMilliseconds = 0;
    uint32_t copCareerMilliseconds = 0;
    uint32_t racerCareerMilliseconds = 0;
    MilestoneProgress socialMilestones[5];
};
static_assert(offsetof(DriverDetails, totalBounty) == 4 && offsetof(DriverDetails, racerBounty) == 16 &&
              offsetof(DriverDetails, copBounty) == 24 && offsetof(DriverDetails, completion) == 32 &&
              offsetof(DriverDetails, copMilestones) == 44 && offsetof(DriverDetails, racerWeaponLevels) == 84 &&
              offsetof(DriverDetails, drivingMilestones) == 92 && offsetof(DriverDetails, careerMilliseconds) == 212 &&
              sizeof(DriverDetails) == 264);

// The side's progress record of the progression manager.
using ProgressRecord = uint8_t[24];

// The four figures of an event beside its side.
struct EventReportSummary
{
    uint8_t side = 0;
    uint32_t timeMs = 0;
    int32_t bounty = 0;
    uint32_t distance = 0;
    int32_t busts = 0;
    int32_t escapes = 0;
};
static_assert(sizeof(EventReportSummary) == 24);

struct EventReportCommand
{
    OnlineRequestHeader header{kEventReport};
    uint32_t reportType = 0;
    uint64_t onlineGameId = 0;
    uint64_t resultTime = 0;
    uint32_t controllerIndex = 0;
    int32_t bounty = 0;
    uint16_t attempts = 0;
    uint8_t recordAttempt = 0;
    uint8_t finishedFirst = 0;
    uint8_t newRecord = 0;
    uint32_t playlist = 0;
    uint32_t eventId = 0;
    uint32_t vehicleId = 0;
    uint32_t rivalVehicle = 0;
    ProgressRecord progress = {};
    EventReportSummary summary;
    const DriverDetails* details = nullptr;
};
static_assert(offsetof(EventReportCommand, onlineGameId) == 16 && offsetof(EventReportCommand, resultTime) == 24 &&
              offsetof(EventReportCommand, controllerIndex) == 32 && offsetof(EventReportCommand, attempts) == 40 &&
              offsetof(EventReportCommand, newRecord) == 44 && offsetof(EventReportCommand, playlist) == 48 &&
              offsetof(EventReportCommand, rivalVehicle) == 60 && offsetof(EventReportCommand, progress) == 64 &&
              offsetof(EventReportCommand, summary) == 88 && offsetof(EventReportCommand, details) == 112);

struct ShortEventReportCommand
{
    OnlineRequestHeader header{kShortEventReport};
    uint32_t reportType = 0;
    uint64_t resultTime = 0;
    uint32_t controllerIndex = 0;
    int32_t bounty = 0;
    uint16_t attempts = 0;
    uint8_t recordAttempt = 0;
    uint8_t newRecord = 0;
    uint8_t localIsCop = 0;
    uint32_t eventId = 0;
    uint32_t startValue = 0;
    uint32_t vehicleId = 0;
    uint32_t rivalVehicle = 0;
    ProgressRecord progress = {};
    const DriverDetails* details = nullptr;
};
static_assert(offsetof(ShortEventReportCommand, resultTime) == 16 &&
              offsetof(ShortEventReportCommand, controllerIndex) == 24 &&
              offsetof(ShortEventReportCommand, attempts) == 32 && offsetof(ShortEventReportCommand, localIsCop) == 36 &&
              offsetof(ShortEventReportCommand, eventId) == 40 && offsetof(ShortEventReportCommand, rivalVehicle) == 52 &&
              offsetof(ShortEventReportCommand, progress) == 56 && offsetof(ShortEventReportCommand, details) == 80);

struct RankReportCommand
{
    OnlineRequestHeader header{kRankReport};
    uint32_t controllerIndex = 0;
    ProgressRecord copProgress = {};
    ProgressRecord racerProgress = {};
    const DriverDetails* details = nullptr;
};
static_assert(offsetof(RankReportCommand, copProgress) == 16 && offsetof(RankReportCommand, racerProgress) == 40 &&
              offsetof(RankReportCommand, details) == 64);
