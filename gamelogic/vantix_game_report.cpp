/*
 * Turns the end of an event and the state of the whole career into commands for the online
 * services. Start resets the record, Stop settles its record flag and passes a finished event to
 * Send, and UpdateCompletion must then be called repeatedly to move the request along and mark the
 * event synchronised. The event report and the rank report each have a request of their own but
 * share one career summary, which is rebuilt before each send and handed over by pointer. Game
 * data comes through the sources, profile and network pointers, and without them the steps that
 * need them are skipped.
 */
#include "gamelogic/vantix_game_report.h"

#include <cstdlib>
#include <cstring>

#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "player/save/profile_database.h"

namespace
{
// The milestones of the summary, in its order, and which are reported in thousandths.
constexpr uint32_t kCopMilestones[5] = {745174, 745175, 745210, 256882, 745176};
constexpr uint32_t kDrivingMilestones[7] = {745179, 745180, 745178, 745177, 745181, 745186, 745187};
constexpr uint32_t kDistanceMilestone = 745188;
constexpr uint32_t kTimeMilestones[7] = {745189, 745190, 745191, 745192, 745193, 745194, 745195};
constexpr uint32_t kSocialMilestones[5] = {745173, 745182, 745184, 745183, 745185};

// A figure as an unsigned word: negative gives 0, and anything past the word's range (a
// threshold beyond the last one) its largest value.
uint32_t ToWord(double value)
{
    // Written as a negated comparison so that NaN also gives 0; converting NaN or an out-of-range
    // double to an integer is undefined.
    if (!(value > 0.0))
        return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
}

uint64_t Millionths(double value)
{
    if (!(value > 0.0))
        return 0;
    const double scaled = value * 1000000.0;
    // The limit is 2^64 - 2048, the largest double below 2^64, so whatever passes the test fits
    // the cast.
    return scaled >= 18446744073709549568.0 ? UINT64_MAX : uint64_t(scaled);
}

// The sixth driving milestone and the first two time milestones. Value and threshold must use the
// same scale, so Milestone asks once and applies the answer to both: 2.5 with a next threshold of
// 10 becomes 2500 and 10000.
bool InThousandths(uint32_t id)
{
    return id == 745186 || id == 745189 || id == 745190;
}

MilestoneProgress Milestone(const GameReportSources& s, uint32_t id)
{
    const double value = s.GetMilestoneStat(id);
    const double next = s.GetMilestoneNextThreshold(id, value);
    const double scale = InThousandths(id) ? 1000.0 : 1.0;
    // Past the last threshold the next one is the largest word, in thousandths too.
    return {ToWord(value * scale), next < 0.0 ? 0xFFFFFFFFu : ToWord(next * scale)};
}

// N is deduced from both arrays, so a summary array and an id list of different lengths do not
// compile. Position i of the list fills position i of the summary.
template <size_t N> void Milestones(MilestoneProgress (&out)[N], const GameReportSources& s, const uint32_t (&ids)[N])
{
    for (size_t i = 0; i < N; ++i)
        out[i] = Milestone(s, ids[i]);
}

uint32_t GoldEvents(const GameReportSources& s, bool cop)
{
    uint32_t gold = 0;
    // Medal value 1 is the one counted. An event that stands in two of the side's lists counts
    // twice, here and in the event count that completion divides by.
    for (uint32_t i = 0; i < s.GetChallengeEventCount(cop); ++i)
        if (s.GetEventMedal(s.GetChallengeEvent(cop, i), cop) == 1)
            ++gold;
    return gold;
}

struct CarCounts
{
    uint32_t unlocked = 0;
    uint32_t driven = 0;
};

// Driven cars are a subset of the unlocked ones, because a locked car is skipped before its
// statistic is read.
CarCounts CountCars(const GameReportSources& s, const SaveGameInterface& profile, bool cop)
{
    CarCounts c;
    for (uint32_t i = 0; i < s.GetVehicleCount(); ++i)
    {
        const uint8_t flags = s.GetVehicleFlags(i);
        // A car needs the career bit and a police bit that agrees with the side: flags 0x03 count
        // for the cop, 0x02 for the racer, and 0x01 for neither.
        if ((flags & kVehicleCareerBit) == 0 || ((flags & kVehiclePoliceBit) != 0) != cop)
            continue;
        const uint32_t id = s.GetVehicleId(i);
        if (!s.IsVehicleUnlocked(id))
            continue;
        ++c.unlocked;
        if (profile.GetCarStat(int32_t(id), 0) != 0)
            ++c.driven;
    }
    return c;
}

uint8_t WeaponLevel(const GameReportSources& s, uint32_t index)
{
    // Shifts the level up by one, so a level of -1 is sent as 0 and level 0 as 1.
    return uint8_t(s.GetWeaponUnlockedLevel(index) + 1);
}
} // namespace

void BuildDriverDetails(DriverDetails& d, const GameReportSources& s, const SaveGameInterface& profile)
{
    // Starts from a fresh summary, since the caller passes the same object for each report and old
    // figures must not survive.
    d = DriverDetails{};
    d.racerRank = uint8_t(s.GetHighestUnlockedRank(false));
    d.copRank = uint8_t(s.GetHighestUnlockedRank(true));
    const uint64_t copBounty = s.GetTotalBounty(true);
    const uint64_t racerBounty = s.GetTotalBounty(false);
    // The sides are added before the division, so the total can exceed the sum of the two separate
    // figures: 1600 and 1600 give 3 here but 1 each in racerBounty and copBounty.
    d.totalBounty = uint32_t((copBounty + racerBounty) / 1000);
    const double copDistance = s.GetCareerStatTotal(true);
    const double racerDistance = s.GetCareerStatTotal(false);
    d.careerTotal = ToWord(copDistance + racerDistance);
    d.shortcutsFound = uint8_t(s.CountShortcutsVisited());
    d.milestoneProgressRace = uint8_t(s.SumMilestoneProgress(0));
    d.milestoneProgressPursuit = uint8_t(s.SumMilestoneProgress(1));
    d.racerBounty = uint32_t(racerBounty / 1000);
    const uint32_t racerGold = GoldEvents(s, false);
    const uint32_t copGold = GoldEvents(s, true);
    const CarCounts racerCars = CountCars(s, profile, false);
    const CarCounts copCars = CountCars(s, profile, true);
    d.racerGoldEvents = uint8_t(racerGold);
    d.racerCarsDriven = uint8_t(racerCars.driven);
    d.milestoneProgressRacer = uint8_t(s.SumMilestoneProgress(3));
    d.copBounty = uint32_t(copBounty / 1000);
    d.copGoldEvents = uint8_t(copGold);
    d.copCarsDriven = uint8_t(copCars.driven);
    d.milestoneProgressCop = uint8_t(s.SumMilestoneProgress(2));
    const uint32_t events = s.GetChallengeEventCount(false) + s.GetChallengeEventCount(true);
    // Percentage in thousandths, cut rather than rounded: 1 gold out of 3 events gives 33333, and
    // all of them 100000. Without events it is 0, which avoids dividing by zero.
    d.completion = events == 0 ? 0 : uint32_t(int64_t(double(racerGold + copGold) / double(events) * 100.0 * 1000.0));
    for (uint32_t w = 0; w < DriverDetails::kWeaponLevels; ++w)
    {
        d.copWeaponLevels[w] = WeaponLevel(s, w);
        // The racer weapons follow the cop weapons in the definition list, hence the offset.
        d.racerWeaponLevels[w] = WeaponLevel(s, DriverDetails::kWeaponLevels + w);
    }
    d.copCarsUnlocked = uint8_t(copCars.unlocked);
    Milestones(d.copMilestones, s, kCopMilestones);
    d.racerCarsUnlocked = uint8_t(racerCars.unlocked);
    Milestones(d.drivingMilestones, s, kDrivingMilestones);
    d.distanceMilestone = Milestone(s, kDistanceMilestone);
    Milestones(d.timeMilestones, s, kTimeMilestones);
    // The distance totals once more, scaled by a million as 64-bit integers, in thousandths.
    d.totalDistanceMilli = uint32_t(Millionths(copDistance + racerDistance) / 1000);
    d.copDistanceMilli = uint32_t(Millionths(copDistance) / 1000);
    d.racerDistanceMilli = uint32_t(Millionths(racerDistance) / 1000);
    Milestones(d.socialMilestones, s, kSocialMilestones);
}

// Picks the command layout in Send. Any other type, 3 included, goes out as the longer event
// report.
bool VantixGameReport::UsesShortCommand(int32_t type)
{
    return type == 0 || type == 4 || type == 5 || type == 8 || type == 9 || type == 10;
}

void VantixGameReport::Start(uint32_t eventId, int32_t type, uint32_t startValue, uint8_t side, bool online)
{
    active = 1;
    // Has to come before the fields below are filled in, or it would wipe them.
    stats.Clear();
    stats.eventId = eventId;
    reportType = type;
    stats.startValue = startValue;
    extraBounty = 0;
    stats.modeId = sources != nullptr ? sources->GetCurrentModeId() : 0;
    // Without sources the event counts as recorded.
    stats.notRecorded = sources != nullptr && !sources->IsEventUnlocked(eventId) ? 1 : 0;
    stats.side = side;
    stats.online = online ? 1 : 0;
    // The attribute is text; strtoul gives 0 when it does not begin with a number.
    if (network != nullptr && network->IsInOnlineGame())
        if (const char* playlist = network->GetGameAttribute("playlist"))
            stats.playlist = uint32_t(std::strtoul(playlist, nullptr, 10));
    // UpdateCompletion marks an event synchronised only while this is set.
    stats.reportRequested = 1;
}

void VantixGameReport::ComputeNewRecord()
{
    stats.newRecord = 0;
    if (stats.recordAttempt == 0 || stats.success == 0 || sources == nullptr)
        return;
    const int64_t best = sources->GetBestTime();
    const uint32_t target = sources->GetTargetScore();
    // Equalling the best time is not a record, and neither is equalling the target: with a target
    // of 5000, a bounty of 5000 fails and 5001 passes. A missing best time or a target of 0 skips
    // its test.
    if (best != GameReportSources::kNoTime && stats.resultTime >= best)
        stats.newRecord = 0;
    else if (target != 0 && int64_t(stats.bounty) <= int64_t(target))
        stats.newRecord = 0;
    else
        stats.newRecord = 1;
}

void VantixGameReport::Stop(bool finished)
{
    aborted = finished ? 0 : 1;
    // Must run before Send, which copies the record flag into the command.
    ComputeNewRecord();
    if (finished)
    {
        // Unlocks are brought up to date first, so the summary Send builds is read after the
        // recomputation.
        if (sources != nullptr)
            sources->RecomputeUnlocks();
        Send();
    }
    else
    {
        // Type 3 is the one kind also reported when the event ends without results. It goes out
        // before the statistics are cleared below.
        if (reportType == 3)
            Send();
        if (sources != nullptr)
            sources->RecomputeUnlocks();
    }
    // Reset only after Send, which chooses the command by this type.
    reportType = -1;
    active = 0;
    if (!finished)
    {
        // A finished event keeps its statistics, because UpdateCompletion still reads them when
        // the request is done.
        stats.Clear();
        extraBounty = 0;
    }
}

void VantixGameReport::AddExtraBounty(uint32_t amount)
{
    // Adds up over the event; Start and an unfinished Stop set it back to 0.
    extraBounty += amount;
    if (sources != nullptr)
        sources->RecomputeUnlocks();
}

void VantixGameReport::Send()
{
    // Set even when the early return below sends nothing. UpdateCompletion takes it back once a
    // report has gone through.
    stats.reportSent = 1;
    if (network == nullptr || !network->IsLoggedInToServer() || sources == nullptr || profile == nullptr)
        return;
    const bool cop = stats.side != 0;
    ProgressRecord progress = {};
    sources->FillProgressInfo(progress, cop);
    BuildDriverDetails(driverDetails, *sources, *profile);
    // Read before the next line clears the count. Offline this point is not reached, so the
    // attempts stay in the profile for a later report.
    const uint16_t attempts = uint16_t(profile->GetAttempts(int32_t(stats.eventId)));
    profile->ClearAttempts(int32_t(stats.eventId));
    const uint32_t controller = uint32_t(sources->GetControllerIndex());
    if (UsesShortCommand(reportType))
    {
        ShortEventReportCommand c;
        c.subkind = uint32_t(reportType);
        c.timeMicroseconds = uint64_t(stats.resultTime);
        c.userIndex = controller;
        c.bounty = stats.bounty;
        c.attempts = attempts;
        c.targetMet = stats.recordAttempt;
        c.beatChallenge = stats.newRecord;
        c.copFlag = sources->IsLocalCompetitorCop() ? 1 : 0;
        c.eventId = stats.eventId;
        c.freedriveEventId = stats.startValue;
        c.vehicleId = stats.vehicleId;
        c.opponentVehicleId = stats.rivalVehicle;
        std::memcpy(c.progress, progress, sizeof progress);
        c.details = &driverDetails;
        OnlineRequest::Send(reportRequest, c);
    }
    else
    {
        EventReportCommand c;
        c.reportType = uint32_t(reportType);
        // An id of 0 stands for an event outside an online game.
        c.onlineGameId = network->IsInOnlineGame() ? network->GetCurrentGameId64() : 0;
        c.resultTime = uint64_t(stats.resultTime);
        c.controllerIndex = controller;
        c.bounty = stats.bounty;
        c.attempts = attempts;
        c.recordAttempt = stats.recordAttempt;
        c.finishedFirst = stats.position == 1 ? 1 : 0;
        c.newRecord = stats.newRecord;
        c.playlist = stats.playlist;
        c.eventId = stats.eventId;
        c.vehicleId = stats.vehicleId;
        c.rivalVehicle = stats.rivalVehicle;
        std::memcpy(c.progress, progress, sizeof progress);
        c.summary.side = stats.side;
        // Microseconds to whole milliseconds: 83456789 becomes 83456.
        c.summary.timeMs = uint32_t(stats.time / 1000);
        c.summary.bounty = stats.bounty;
        c.summary.distance = uint32_t(stats.distance);
        c.summary.busts = stats.busts;
        c.summary.escapes = stats.escapes;
        c.details = &driverDetails;
        OnlineRequest::Send(reportRequest, c);
    }
    // Kept apart from the statistics, which the next Start or an unfinished Stop clears while the
    // request may still be pending.
    syncEventId = stats.eventId;
    syncSide = stats.side;
}

void VantixGameReport::UpdateCompletion()
{
    // A rank request that completes in this update is reset in the same call, whereas a completed
    // event report is handled on the next one.
    if (rankRequest.state == NetworkRequest::kPending)
        rankRequest.Update();
    if (rankRequest.state == NetworkRequest::kDone)
        rankRequest.Init();
    if (reportRequest.state == NetworkRequest::kDone)
    {
        if (reportRequest.error == 0 && syncEventId != 0 && stats.reportRequested != 0 && profile != nullptr)
        {
            profile->WriteSyncState(int32_t(syncEventId), syncSide != 0, true);
            stats.reportSent = 0;
        }
        // Cleared after failure as well as success, so a result is handled once. After an error
        // the event is not marked synchronised and reportSent stays set.
        reportRequest.Clear();
        syncEventId = 0;
    }
    else if (reportRequest.state == NetworkRequest::kPending)
        reportRequest.Update();
}

// Unlike an event report, it carries the progress of both careers and leaves attempts and
// synchronisation state alone.
void VantixGameReport::SendRankReport()
{
    if (sources == nullptr || profile == nullptr)
        return;
    RankReportCommand c;
    c.controllerIndex = uint32_t(sources->GetControllerIndex());
    sources->FillProgressInfo(c.copProgress, true);
    sources->FillProgressInfo(c.racerProgress, false);
    BuildDriverDetails(driverDetails, *sources, *profile);
    c.details = &driverDetails;
    OnlineRequest::Send(rankRequest, c);
}

void VantixGameReport::AddPlayTime(float frameSeconds)
{
    if (sources == nullptr || !sources->IsLocalCompetitorPlaying() || !(frameSeconds > 0.0f))
        return;
    // Whole microseconds only; a frame of 1/60 second adds 16666. The guard above has already
    // dropped zero, negative and NaN times, which matters for the unsigned cast.
    const uint64_t micros = uint64_t(double(frameSeconds) * 1000000.0);
    if (sources->IsLocalCompetitorCop())
        persistentStats.copPlayTime += micros;
    else
        persistentStats.racerPlayTime += micros;
}
