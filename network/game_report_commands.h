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
    kBestScoresLookup = 65,
};

// A milestone's statistic and the next threshold above it.
struct MilestoneProgress
{
    uint32_t value = 0;
    uint32_t nextThreshold = 0;
};

// The player's whole career, rebuilt before every report. The milestone groups hold, in order:
// cop milestones: weapon 1, 9, 2 and 4 hits, cop busts; driving milestones: weapon 5 and 8
// fired, weapon 6 and 3 hits, racer busts, top speed, oncoming; distance milestone: drift; time
// milestones: slipstream, nitrous time, full nitrous, near misses, shortcut uses, drive distance,
// crashes; social milestones: cop games of modes A and B, racer games of modes C, A and B. The
// weapon levels are those of kinds 9, 4, 2, 1 (cop) and 8, 3, 6, 5 (racer).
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
    // The careers' distance totals in thousandths.
    uint32_t totalDistanceMilli = 0;
    uint32_t copDistanceMilli = 0;
    uint32_t racerDistanceMilli = 0;
    MilestoneProgress socialMilestones[5];
};
static_assert(offsetof(DriverDetails, totalBounty) == 4 && offsetof(DriverDetails, racerBounty) == 16 &&
              offsetof(DriverDetails, copBounty) == 24 && offsetof(DriverDetails, completion) == 32 &&
              offsetof(DriverDetails, copMilestones) == 44 && offsetof(DriverDetails, racerWeaponLevels) == 84 &&
              offsetof(DriverDetails, drivingMilestones) == 92 && offsetof(DriverDetails, totalDistanceMilli) == 212 &&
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

// Also the flow's result of a synchronised event record, which carries no summary (null).
struct ShortEventReportCommand
{
    OnlineRequestHeader header{kShortEventReport};
    uint32_t subkind = 0;
    uint64_t timeMicroseconds = 0;
    uint32_t userIndex = 0;
    int32_t bounty = 0;
    uint16_t attempts = 0;
    uint8_t targetMet = 0;
    uint8_t beatChallenge = 0;
    // The local competitor is a cop; a free-drive road rule takes its side from it.
    uint8_t copFlag = 0;
    uint8_t padding[3] = {};
    uint32_t eventId = 0;
    // The event of a free-drive road rule (the start value of the event's report).
    uint32_t freedriveEventId = 0;
    uint32_t vehicleId = 0;
    uint32_t opponentVehicleId = 0;
    ProgressRecord progress = {};
    const DriverDetails* details = nullptr;
};
static_assert(offsetof(ShortEventReportCommand, timeMicroseconds) == 16 &&
              offsetof(ShortEventReportCommand, userIndex) == 24 && offsetof(ShortEventReportCommand, attempts) == 32 &&
              offsetof(ShortEventReportCommand, copFlag) == 36 && offsetof(ShortEventReportCommand, eventId) == 40 &&
              offsetof(ShortEventReportCommand, freedriveEventId) == 44 &&
              offsetof(ShortEventReportCommand, opponentVehicleId) == 52 &&
              offsetof(ShortEventReportCommand, progress) == 56 && offsetof(ShortEventReportCommand, details) == 80 &&
              sizeof(ShortEventReportCommand) == 88);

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

// Kind 65: the best scores the rivalry service holds of up to ten events. Each entry's stat name
// is a fixed string of its own capacity; the answer goes to the caller's area, which stays alive
// until the request has finished.
struct ProfileBestValues
{
    static constexpr uint32_t kEntries = 10;
    struct Entry
    {
        uint32_t eventId;
        int32_t score;
        // The asking entry's request index, handed back unchanged.
        uint32_t requestIndex;
    };
    Entry entries[kEntries];
    uint32_t count;
};
static_assert(sizeof(ProfileBestValues) == 124 && offsetof(ProfileBestValues, count) == 120);

struct ProfileBestValuesRequest
{
    static constexpr uint32_t kEntries = 10;
    static constexpr uint32_t kNameCapacity = 33;
    struct Entry
    {
        uint32_t eventId;
        uint32_t recordIndex;
        // The fixed string's header: {8, capacity}.
        uint32_t keyHeader[2];
        char key[kNameCapacity];
        uint8_t cop;
        uint8_t padding[6];
    };
    OnlineRequestHeader header{kBestScoresLookup};
    uint32_t controller;
    Entry entries[kEntries];
    uint32_t count;
    ProfileBestValues* reply;
};
static_assert(sizeof(ProfileBestValuesRequest::Entry) == 56);
static_assert(offsetof(ProfileBestValuesRequest, controller) == 12 && offsetof(ProfileBestValuesRequest, entries) == 16 &&
              offsetof(ProfileBestValuesRequest, count) == 576 && offsetof(ProfileBestValuesRequest, reply) == 584);
