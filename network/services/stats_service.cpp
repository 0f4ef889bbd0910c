/*
 * Turns statistics requests into jobs of the online layer: three kinds become game reports, and
 * one asks for a player's best scores. HandleRequest first acquires the pending entry, then checks
 * the hub, the login and the job table before it builds and submits anything. A started job is
 * stored with its request id, and the job's callback uses that pair to find the request it must
 * end. Once acquired, a request ends through the pending object, either by a refusal or by its
 * job's outcome. Hub teardown and shutdown cancel what is still in the table, which must happen
 * while the hub pointer is set.
 */
#include "network/services/stats_service.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "network/game_report_commands.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/gamereporting/gamereporting_component.h"
#include "online/components/gamereporting/gamereporting_report_types.h"
#include "online/components/vantix/vantix_component.h"

namespace
{
namespace RP = Fenra::GameReporting::PRV;
using Fenra::GameReporting::SubmitGameReportJob;
using Fenra::GameReporting::SubmitGameReportRequest;

// The base class registers each of these with the router. A kind added here also needs a branch in
// HandleRequest or HandleReport, or its requests end as refused.
constexpr uint32_t kStatsKinds[] = {56, 57, 58, 65};
// Goes in the second word of the result; OnReportDone uses the same value for a job that failed.
constexpr uint32_t kRefused = 1;
// Kept apart from the plain refusal so that the requester can tell a full job table from a request
// that cannot be carried out.
constexpr uint32_t kTableFull = 7;

// The career summary the sender filled, as the report's record.
void CopyDriverDetails(const DriverDetails& d, RP::DriverDetails& out)
{
    out.setRacerRank(d.racerRank);
    out.setCopRank(d.copRank);
    out.setTotalBounty(d.totalBounty);
    out.setTotalDistance(d.careerTotal);
    out.setShortcutsFound(d.shortcutsFound);
    // The numbered progress fields do not follow the order of these calls: 0 is race, 1 pursuit, 2
    // cop and 3 racer.
    out.setMilestoneProgress0(d.milestoneProgressRace);
    out.setMilestoneProgress1(d.milestoneProgressPursuit);
    out.setRacerBounty(d.racerBounty);
    out.setRacerAwardEvents(d.racerGoldEvents);
    out.setRacerCarsUsed(d.racerCarsDriven);
    out.setMilestoneProgress3(d.milestoneProgressRacer);
    out.setCopBounty(d.copBounty);
    out.setCopAwardEvents(d.copGoldEvents);
    out.setCopCarsUsed(d.copCarsDriven);
    out.setMilestoneProgress2(d.milestoneProgressCop);
    out.setAwardPercent(d.completion);
    // The weapon numbers do not follow the array index: levels 0 to 3 go to weapons 9, 4, 2 and 1.
    // The hit milestones below use another order, so an index cannot be carried over from one
    // array to the other.
    out.setWeapon9Level(d.copWeaponLevels[0]);
    out.setWeapon4Level(d.copWeaponLevels[1]);
    out.setWeapon2Level(d.copWeaponLevels[2]);
    out.setWeapon1Level(d.copWeaponLevels[3]);
    out.setCopCarsUnlocked(d.copCarsUnlocked);
    // Here entries 0 to 3 belong to weapons 1, 9, 2 and 4, and entry 4 counts busts. Each
    // milestone gives two fields, the value reached and the next threshold.
    out.setWeapon1Hits(d.copMilestones[0].value);
    out.setWeapon1HitsNext(d.copMilestones[0].nextThreshold);
    out.setWeapon9Hits(d.copMilestones[1].value);
    out.setWeapon9HitsNext(d.copMilestones[1].nextThreshold);
    out.setWeapon2Hits(d.copMilestones[2].value);
    out.setWeapon2HitsNext(d.copMilestones[2].nextThreshold);
    out.setWeapon4Hits(d.copMilestones[3].value);
    out.setWeapon4HitsNext(d.copMilestones[3].nextThreshold);
    out.setCopBusts(d.copMilestones[4].value);
    out.setCopBustsNext(d.copMilestones[4].nextThreshold);
    // Levels 0 to 3 go to weapons 8, 3, 6 and 5, while the first four driving milestones go to
    // weapons 5, 8, 6 and 3.
    out.setWeapon8Level(d.racerWeaponLevels[0]);
    out.setWeapon3Level(d.racerWeaponLevels[1]);
    out.setWeapon6Level(d.racerWeaponLevels[2]);
    out.setWeapon5Level(d.racerWeaponLevels[3]);
    out.setRacerCarsUnlocked(d.racerCarsUnlocked);
    out.setWeapon5Fired(d.drivingMilestones[0].value);
    out.setWeapon5FiredNext(d.drivingMilestones[0].nextThreshold);
    out.setWeapon8Fired(d.drivingMilestones[1].value);
    out.setWeapon8FiredNext(d.drivingMilestones[1].nextThreshold);
    out.setWeapon6Hits(d.drivingMilestones[2].value);
    out.setWeapon6HitsNext(d.drivingMilestones[2].nextThreshold);
    out.setWeapon3Hits(d.drivingMilestones[3].value);
    out.setWeapon3HitsNext(d.drivingMilestones[3].nextThreshold);
    out.setRacerBusts(d.drivingMilestones[4].value);
    out.setRacerBustsNext(d.drivingMilestones[4].nextThreshold);
    out.setTopSpeed(d.drivingMilestones[5].value);
    out.setTopSpeedNext(d.drivingMilestones[5].nextThreshold);
    out.setOncoming(d.drivingMilestones[6].value);
    out.setOncomingNext(d.drivingMilestones[6].nextThreshold);
    out.setDrift(d.distanceMilestone.value);
    out.setDriftNext(d.distanceMilestone.nextThreshold);
    // Despite the array's name, not every entry here is a time: near misses, shortcut uses,
    // driving distance and crashes come from it too.
    out.setSlipstream(d.timeMilestones[0].value);
    out.setSlipstreamNext(d.timeMilestones[0].nextThreshold);
    out.setNitrousTime(d.timeMilestones[1].value);
    out.setNitrousTimeNext(d.timeMilestones[1].nextThreshold);
    out.setFullNitrous(d.timeMilestones[2].value);
    out.setFullNitrousNext(d.timeMilestones[2].nextThreshold);
    out.setNearMisses(d.timeMilestones[3].value);
    out.setNearMissesNext(d.timeMilestones[3].nextThreshold);
    out.setShortcutUses(d.timeMilestones[4].value);
    out.setShortcutUsesNext(d.timeMilestones[4].nextThreshold);
    out.setDriveDistance(d.timeMilestones[5].value);
    out.setDriveDistanceNext(d.timeMilestones[5].nextThreshold);
    out.setCrashes(d.timeMilestones[6].value);
    out.setCrashesNext(d.timeMilestones[6].nextThreshold);
    // Separate from the total distance set near the top, which comes from careerTotal; the two
    // source fields are not interchangeable.
    out.setTotalDistanceMilli(d.totalDistanceMilli);
    out.setCopDistanceMilli(d.copDistanceMilli);
    out.setRacerDistanceMilli(d.racerDistanceMilli);
    // The first two entries are the cop's modes A and B; the racer's follow in the order C, A, B.
    out.setCopGamesModeA(d.socialMilestones[0].value);
    out.setCopGamesModeANext(d.socialMilestones[0].nextThreshold);
    out.setCopGamesModeB(d.socialMilestones[1].value);
    out.setCopGamesModeBNext(d.socialMilestones[1].nextThreshold);
    out.setRacerGamesModeC(d.socialMilestones[2].value);
    out.setRacerGamesModeCNext(d.socialMilestones[2].nextThreshold);
    out.setRacerGamesModeA(d.socialMilestones[3].value);
    out.setRacerGamesModeANext(d.socialMilestones[3].nextThreshold);
    out.setRacerGamesModeB(d.socialMilestones[4].value);
    out.setRacerGamesModeBNext(d.socialMilestones[4].nextThreshold);
}

// What a report's records are keyed by, and the summary placed beside them (null: none).
struct Reporter
{
    // The key of each map entry in a report, so a report built here holds at most one record per
    // map for this player.
    int64_t userId;
    // Borrowed from the request message and read only while the report is being built.
    const DriverDetails* details;
};

// Works for each report class that has a driver details map. Without a summary, or when insert
// gives null, the report simply goes out without one.
template <class Report> void AddDetails(Report& report, const Reporter& who)
{
    if (who.details == nullptr)
        return;
    if (RP::DriverDetails* details = report.getDriverDetails().insert(who.userId))
        CopyDriverDetails(*who.details, *details);
}

// The record of the player in the map, made with the class defaults.
template <class Map> auto* RecordOf(Map& map, const Reporter& who)
{
    // May be null, which the builders test before they set a field; the report is then still sent
    // without that record.
    return map.insert(who.userId);
}

// Whole milliseconds, with the rest cut off: 61,234,567 microseconds become 61,234. The result
// fits 32 bits up to 2,147,483,647 ms, a little under 25 days.
int32_t Milliseconds(uint64_t microseconds)
{
    return int32_t(microseconds / 1000);
}

// The single-player records of kind 56, by subkind; false for one the service does not know.
bool BuildSingle(const ShortEventReportCommand& m, const Reporter& who, Fenra::Tdf*& report, const char*& typeName,
                 Fenra::MemoryGroup group)
{
    const int32_t score = Milliseconds(m.timeMicroseconds);
    // These numbers and the report types in BuildOnline do not overlap: 0, 4, 5 and 8 to 11 are
    // handled here, and 1, 3, 6 and 7 there.
    switch (m.subkind)
    {
    case 0:
    {
        // Ownership passes to the caller through the report argument; HandleReport deletes it once
        // it has been submitted.
        auto* r = new (group) RP::Interceptor::SinglePlayerReportTime(group);
        if (auto* s = RecordOf(r->getCopStats(), who))
        {
            s->setBounty(m.bounty);
            s->setAttempts(m.attempts);
            s->setTargetMet(m.targetMet);
            s->setBeatChallenge(m.beatChallenge != 0);
            s->setEventId(m.eventId);
            s->setVehicleId(m.vehicleId);
            // The only single-player record that names an opponent's vehicle; the other cases
            // leave that out.
            s->setOpponentVehicleId(m.opponentVehicleId);
            s->setScore(score);
        }
        AddDetails(*r, who);
        report = r;
        // The type name must match the report class made above, since it is sent beside the report
        // as its game type. It is a literal, so the pointer stays valid after the return.
        typeName = "interceptor_time_single";
        return true;
    }
    case 4:
    {
        auto* r = new (group) RP::PursuitRace::SingleCopReportTime(group);
        if (auto* s = RecordOf(r->getCopStats(), who))
        {
            s->setBounty(m.bounty);
            s->setAttempts(m.attempts);
            s->setTargetMet(m.targetMet);
            s->setBeatChallenge(m.beatChallenge != 0);
            s->setEventId(m.eventId);
            s->setVehicleId(m.vehicleId);
            s->setScore(score);
        }
        AddDetails(*r, who);
        report = r;
        typeName = "pursuitrace_cop_time";
        return true;
    }
    case 5:
    {
        auto* r = new (group) RP::PursuitRace::SinglePlayerRacerReport(group);
        if (auto* s = RecordOf(r->getRacerStats(), who))
        {
            s->setBounty(m.bounty);
            s->setAttempts(m.attempts);
            s->setTargetMet(m.targetMet);
            s->setBeatChallenge(m.beatChallenge != 0);
            s->setEventId(m.eventId);
            s->setVehicleId(m.vehicleId);
            s->setScore(score);
        }
        AddDetails(*r, who);
        report = r;
        typeName = "pursuitrace_racer";
        return true;
    }
    case 8:
    {
        auto* r = new (group) RP::Race::SinglePlayerReport(group);
        if (auto* s = RecordOf(r->getRaceResults(), who))
        {
            s->setAttempts(m.attempts);
            s->setTargetMet(m.targetMet);
            s->setBeatChallenge(m.beatChallenge != 0);
            s->setEventId(m.eventId);
            s->setVehicleId(m.vehicleId);
            s->setScore(score);
        }
        AddDetails(*r, who);
        report = r;
        typeName = "race_single";
        return true;
    }
    case 9:
    case 10:
    {
        // A generic lambda, because the two reports hold records of different classes that share
        // these setters. It also takes the null a failed insert gives.
        auto fill = [&](auto* s, uint8_t vehicleType) {
            if (s == nullptr)
                return;
            s->setAttempts(m.attempts);
            s->setTargetMet(m.targetMet);
            s->setBeatChallenge(m.beatChallenge != 0);
            s->setEventId(m.eventId);
            s->setVehicleId(m.vehicleId);
            s->setVehicleType(vehicleType);
            s->setScore(score);
        };
        if (m.subkind == 9)
        {
            auto* r = new (group) RP::RoadRules::Report(group);
            // Vehicle type 2 for subkind 9 and 1 for subkind 10, the same coding the freedrive
            // case derives from its cop flag.
            fill(RecordOf(r->getRoadRules(), who), uint8_t(2));
            AddDetails(*r, who);
            report = r;
            typeName = "roadrules";
        }
        else
        {
            auto* r = new (group) RP::RapidResponses::Report(group);
            fill(RecordOf(r->getRapidResponses(), who), uint8_t(1));
            AddDetails(*r, who);
            report = r;
            typeName = "rapidresponse";
        }
        return true;
    }
    case 11:
    {
        auto* r = new (group) RP::RoadRules::FreedriveReport(group);
        if (auto* s = RecordOf(r->getFreedriveRoadRules(), who))
        {
            // A freedrive record has no attempts or target set, so those are not sent from the
            // message. Its event id comes from freedriveEventId, not from the eventId used by the
            // other cases.
            s->setBeatChallenge(m.beatChallenge != 0);
            s->setVehicleType(uint8_t(m.copFlag != 0 ? 1 : 2));
            s->setEventId(m.freedriveEventId);
            s->setVehicleId(m.vehicleId);
            s->setScore(score);
        }
        AddDetails(*r, who);
        report = r;
        typeName = "freedrive_roadrules";
        return true;
    }
    default:
        // The report is still null here, so the caller has nothing to free and ends the request as
        // refused.
        return false;
    }
}

// The online records of kind 57, by subkind (3 is the offline synchronisation).
bool BuildOnline(const EventReportCommand& m, const Reporter& who, Fenra::Tdf*& report, const char*& typeName,
                 Fenra::MemoryGroup group)
{
    const int32_t score = Milliseconds(m.resultTime);
    const int32_t playlist = int32_t(m.playlist);
    const bool cop = m.summary.side != 0;
    switch (m.reportType)
    {
    case 1:
    {
        auto* r = new (group) RP::Interceptor::MultiPlayerReport(group);
        // Only the side the player was on gets a record; the other side's map stays empty.
        if (cop)
        {
            if (auto* s = RecordOf(r->getCopStats(), who))
            {
                s->setBounty(m.bounty);
                s->setAttempts(m.attempts);
                s->setTargetMet(m.recordAttempt);
                s->setBeatChallenge(m.newRecord != 0);
                s->setPlaylistId(playlist);
                s->setEventId(m.eventId);
                s->setVehicleId(m.vehicleId);
                s->setOpponentVehicleId(m.rivalVehicle);
                s->setScore(score);
            }
        }
        else if (auto* s = RecordOf(r->getRacerStats(), who))
        {
            s->setBounty(m.bounty);
            s->setTargetMet(m.recordAttempt);
            s->setPlaylistId(playlist);
            s->setEventId(m.eventId);
            s->setOpponentVehicleId(m.vehicleId);
            s->setVehicleId(m.rivalVehicle);
            s->setScore(score);
        }
        AddDetails(*r, who);
        report = r;
        typeName = "interceptor_multiplayer";
        return true;
    }
    case 3:
    {
        // Carries no event record, only the driver summary, so the times and ids of the message
        // are not used.
        auto* r = new (group) RP::OfflineSync::Report(group);
        AddDetails(*r, who);
        report = r;
        typeName = "offlinesync";
        return true;
    }
    case 6:
    {
        auto* r = new (group) RP::PursuitRace::MultiPlayerReport(group);
        auto fill = [&](auto* s, bool copRecord) {
            if (s == nullptr)
                return;
            s->setBounty(m.bounty);
            // Attempts and the beaten-challenge flag are filled for a cop only; a racer's record
            // keeps the class defaults. The interceptor report above makes the same distinction.
            if (copRecord)
            {
                s->setAttempts(m.attempts);
                s->setBeatChallenge(m.newRecord != 0);
            }
            s->setTargetMet(m.recordAttempt);
            s->setPlaylistId(playlist);
            s->setEventId(m.eventId);
            s->setVehicleId(m.vehicleId);
            s->setScore(score);
        };
        if (cop)
            fill(RecordOf(r->getCopStats(), who), true);
        else
            fill(RecordOf(r->getRacerStats(), who), false);
        AddDetails(*r, who);
        report = r;
        typeName = "pursuitrace_multiplayer";
        return true;
    }
    case 7:
    {
        auto* r = new (group) RP::Race::MultiPlayerReport(group);
        if (auto* s = RecordOf(r->getRaceResults(), who))
        {
            s->setAttempts(m.attempts);
            // The race record tells whether the player finished first, where the pursuit records
            // tell whether the target was met.
            s->setFinishedFirst(m.finishedFirst != 0);
            s->setBeatChallenge(m.newRecord != 0);
            s->setPlaylistId(playlist);
            s->setEventId(m.eventId);
            s->setVehicleId(m.vehicleId);
            s->setScore(score);
        }
        AddDetails(*r, who);
        report = r;
        typeName = "race_multiplayer";
        return true;
    }
    default:
        return false;
    }
}
} // namespace

StatsService::StatsService() : KindListService("Stats Service", kStatsKinds, uint32_t(std::size(kStatsKinds))) {}

void StatsService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    // Set before the null test, so that without a hub later requests are refused rather than sent
    // to an earlier one.
    m_hub = hub;
    if (hub == nullptr)
        return;
    Fenra::VantixComponent::createComponent(hub);
    // The game manager's API makes the reporting component too; the reports must not wait for it.
    Fenra::GameReportingComponent::createComponent(hub);
    // The outcome the service announces after a report is not used.
    for (uint32_t user = 0; user < hub->getUserCount(); ++user)
    {
        // Each local user has a component manager of its own, so the handler has to be emptied
        // once per user.
        Fenra::ComponentManager* components = hub->getComponentManager(user);
        auto* reports = components != nullptr
                            ? static_cast<Fenra::GameReportingComponent*>(components->getGameReportingComponent())
                            : nullptr;
        if (reports != nullptr)
            reports->setResultNotificationHandler(Fenra::GameReporting::ResultHandler());
    }
}

void StatsService::OnHubDestroyed(Fenra::FenraHub*, IAllocator*)
{
    // Must run before the hub pointer is cleared, because the scheduler is reached through it. In
    // the other order the jobs would not be cancelled there and could still call back into this
    // service.
    CancelJobs();
    m_hub = nullptr;
    m_answer = nullptr;
}

void StatsService::Refuse(uint32_t requestId, uint32_t code, const char* text)
{
    // The third word is where OnReportDone puts the job's error code; all ones marks that no such
    // code came back.
    const uint32_t result[3] = {requestId, code, 0xFFFFFFFFu};
    pending.CompleteWithResult12(result, text);
}

void StatsService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    // The id of an empty message serves as the mark for "no id". Such a message, or one the
    // pending object does not accept, gets no answer because no entry was acquired. From here on
    // each path must complete the request or record a job for it.
    if (requestId == MessageRequestId(nullptr, 0) || !pending.Acquire(kind, requestId))
        return;
    if (m_hub == nullptr)
    {
        Refuse(requestId, kRefused, kNoHubText);
        return;
    }
    // A single-player report goes only for a logged-in user.
    uint32_t userIndex = 0;
    // The field is copied out by bytes because the message is a raw buffer of unknown alignment. A
    // message too short for the command leaves user 0 here, and HandleReport later refuses it for
    // its size.
    if (kind == kShortEventReport && size >= sizeof(ShortEventReportCommand))
        std::memcpy(&userIndex, static_cast<const uint8_t*>(message) + offsetof(ShortEventReportCommand, userIndex),
                    sizeof userIndex);
    if (kind == kShortEventReport && m_hub->getUserState(userIndex) < Fenra::FenraHub::kLoggedInState)
    {
        Refuse(requestId, kRefused, kNoHubText);
        return;
    }
    // Tested before anything is submitted, since a job that had started could no longer be stored.
    // Record relies on this and appends without a bounds test.
    if (m_jobCount >= kJobSlots)
    {
        Refuse(requestId, kTableFull, nullptr);
        return;
    }
    if (kind == kBestScoresKind)
        HandleBestScores(requestId, message, size);
    else
        HandleReport(kind, requestId, message, size);
}

void StatsService::HandleReport(uint32_t kind, uint32_t requestId, const void* message, uint32_t size)
{
    // The message's local user and, for the single-player reports, that user's login.
    uint32_t userIndex = 0;
    const DriverDetails* details = nullptr;
    ShortEventReportCommand single;
    EventReportCommand online;
    RankReportCommand rank;
    switch (kind)
    {
    case kShortEventReport:
        // The whole command must be present before it is copied; extra bytes after it are ignored.
        // The three report kinds follow the same rule.
        if (size < sizeof single)
            return Refuse(requestId, kRefused, nullptr);
        std::memcpy(&single, message, sizeof single);
        userIndex = single.userIndex;
        details = single.details;
        break;
    case kEventReport:
        if (size < sizeof online)
            return Refuse(requestId, kRefused, nullptr);
        std::memcpy(&online, message, sizeof online);
        userIndex = online.controllerIndex;
        details = online.details;
        break;
    case kRankReport:
        if (size < sizeof rank)
            return Refuse(requestId, kRefused, nullptr);
        std::memcpy(&rank, message, sizeof rank);
        userIndex = rank.controllerIndex;
        details = rank.details;
        break;
    default:
        return Refuse(requestId, kRefused, nullptr);
    }
    Fenra::UserManager* users = m_hub->getUserManager();
    // The report is keyed by this user's id, so an index without a local user cannot be reported
    // and is refused below.
    const Fenra::User* user = users != nullptr ? users->getLocalUser(userIndex) : nullptr;
    Fenra::ComponentManager* components = m_hub->getComponentManager(userIndex);
    auto* reporting = components != nullptr
                          ? static_cast<Fenra::GameReportingComponent*>(components->getGameReportingComponent())
                          : nullptr;
    if (user == nullptr || reporting == nullptr)
        return Refuse(requestId, kRefused, kNoHubText);

    const Reporter who{int64_t(user->getId()), details};
    const Fenra::MemoryGroup group = Fenra::kTemporaryMemoryGroup;
    Fenra::Tdf* report = nullptr;
    const char* typeName = nullptr;
    // Offline is the default, and it holds for single-player and rank reports. Only an event
    // report can change it.
    bool offline = true;
    uint64_t gameId = 0;
    bool known = false;
    if (kind == kShortEventReport)
        known = BuildSingle(single, who, report, typeName, group);
    else if (kind == kEventReport)
    {
        known = BuildOnline(online, who, report, typeName, group);
        // Type 3 is sent offline with game id 0. Type 6, for example, goes through the online call
        // with the message's onlineGameId.
        offline = online.reportType == 3;
        gameId = offline ? 0 : online.onlineGameId;
    }
    else
    {
        // A rank report sends the same kind of report as event type 3: only the driver summary of
        // its message is used.
        auto* sync = new (group) RP::OfflineSync::Report(group);
        AddDetails(*sync, who);
        report = sync;
        typeName = "offlinesync";
        known = true;
    }
    // A subkind the service does not know ends at once rather than waiting for ever.
    if (!known || report == nullptr)
    {
        // Covers both ways of getting here; deleting a null pointer does nothing.
        delete report;
        return Refuse(requestId, kRefused, nullptr);
    }

    SubmitGameReportRequest request(group);
    request.getGameReport().setGameTypeName(typeName);
    request.getGameReport().setGameId(gameId);
    // The report is only lent to the request, which is why it is taken out again and deleted by
    // hand after the submission.
    request.getGameReport().getReport().set(report, false, Fenra::MemoryGroup(0));
    // The callback holds a pointer to this service, so jobs have to be cancelled before the
    // service goes away.
    const SubmitGameReportJob::Callback done = SubmitGameReportJob::Callback::bind<&StatsService::OnReportDone>(this);
    uint32_t jobId = 0;
    if (offline)
        reporting->submitOfflineGameReport(&jobId, &request, done, 0, kReportTimeoutMs);
    else
        reporting->submitGameReport(&jobId, &request, done, 0, kReportTimeoutMs);
    // The request was written out during the call: neither the envelope nor the report is kept.
    request.getGameReport().getReport().set(nullptr, false, Fenra::MemoryGroup(0));
    // Deleted only after it was taken out of the request, whose destructor would otherwise still
    // find a pointer to it.
    delete report;
    // The id exists only once the submission has returned; if it is still 0, no job began and the
    // request is refused.
    Record(jobId, requestId);
}

void StatsService::HandleBestScores(uint32_t requestId, const void* message, uint32_t size)
{
    ProfileBestValuesRequest m;
    if (size < sizeof m)
        return Refuse(requestId, kRefused, nullptr);
    std::memcpy(&m, message, sizeof m);
    Fenra::UserManager* users = m_hub->getUserManager();
    const Fenra::User* user = users != nullptr ? users->getLocalUser(m.controller) : nullptr;
    Fenra::ComponentManager* components = m_hub->getComponentManager(m.controller);
    auto* vantix = components != nullptr ? static_cast<Fenra::VantixComponent*>(components->getVantixComponent())
                                         : nullptr;
    if (user == nullptr || vantix == nullptr)
        return Refuse(requestId, kRefused, kNoHubText);

    // The reply area belongs to the requester. It is kept with the request id so that Cancel can
    // drop it before a late answer is written there.
    m_answer = m.reply;
    m_answerRequestId = requestId;
    Fenra::PRV::BestScoresRequest request(Fenra::kTemporaryMemoryGroup);
    request.setUserId(int64_t(user->getId()));
    // No more entries than the message has slots, and no name past its slot.
    const uint32_t count = m.count < ProfileBestValuesRequest::kEntries ? m.count : ProfileBestValuesRequest::kEntries;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ProfileBestValuesRequest::Entry& e = m.entries[i];
        Fenra::PRV::BestScoreRequest* entry = request.getScoreRequests().pullBack();
        // A list that cannot grow ends the loop, and the entries added so far are still asked for.
        if (entry == nullptr)
            break;
        // The capacity stated in the message is cut to the size of the key array, so a larger
        // number cannot lead the read past it.
        uint32_t capacity = e.keyHeader[1] < sizeof e.key ? e.keyHeader[1] : uint32_t(sizeof e.key);
        // One place is kept for the terminator: a capacity of 16 copies at most 15 characters.
        // Zero is handled apart because capacity - 1 would wrap to the largest unsigned value. The
        // zeroed name array then ends the string.
        const size_t length = capacity == 0 ? 0 : strnlen(e.key, capacity - 1);
        char name[sizeof e.key] = {};
        std::memcpy(name, e.key, length);
        entry->setEventId(e.eventId);
        // The answer's rows carry a request index as well, which OnBestScores hands back so that
        // scores can be matched to questions.
        entry->setRequestIndex(e.recordIndex);
        entry->setStatName(name);
        entry->setVehicleType(e.cop != 0 ? Fenra::PRV::VEHICLE_TYPE_COP : Fenra::PRV::VEHICLE_TYPE_RACER);
    }
    uint32_t jobId = 0;
    vantix->getBestScores(&jobId, &request,
                          Fenra::PRV::GetBestScoresJob::Callback::bind<&StatsService::OnBestScores>(this), 0,
                          kBestScoresTimeoutMs);
    // Without a job no callback will come to clear the reply area, so it is dropped here before
    // Record refuses the request.
    if (jobId == 0)
        m_answer = nullptr;
    Record(jobId, requestId);
}

void StatsService::Record(uint32_t jobId, uint32_t requestId)
{
    if (jobId == 0)
    {
        Refuse(requestId, kRefused, nullptr);
        return;
    }
    // There is room because HandleRequest turned the request away if the table was full. Entries
    // from 0 to m_jobCount - 1 are in use, oldest first.
    m_jobs[m_jobCount++] = Job{jobId, requestId};
}

bool StatsService::TakeJob(uint32_t jobId, uint32_t& requestId)
{
    for (uint32_t i = 0; i < m_jobCount; ++i)
    {
        // Only the bits under the mask are compared, so two ids that differ elsewhere count as the
        // same job.
        if ((m_jobs[i].jobId & Fenra::kJobIdMask) != (jobId & Fenra::kJobIdMask))
            continue;
        requestId = m_jobs[i].requestId;
        // Closes the gap and keeps the order: taking the second of three jobs moves the third into
        // slot 1 and leaves a count of 2. The slot freed at the end is then cleared.
        for (uint32_t j = i + 1; j < m_jobCount; ++j)
            m_jobs[j - 1] = m_jobs[j];
        m_jobs[--m_jobCount] = Job{};
        return true;
    }
    return false;
}

void StatsService::OnReportDone(uint32_t error, uint32_t jobId)
{
    uint32_t requestId = 0;
    // A job no longer in the table has had its request ended already, so completing it again is
    // avoided here.
    if (!TakeJob(jobId, requestId))
        return;
    // The second word is 0 or 1 for success or failure, and the third keeps the exact error. A
    // successful report with request id 5 gives 5, 0, 0.
    const uint32_t result[3] = {requestId, error == 0 ? 0u : 1u, error};
    const Fenra::ComponentManager* components = m_hub != nullptr ? m_hub->getComponentManager(0) : nullptr;
    pending.CompleteWithResult12(result, error != 0 ? Fenra::errorName(components, error) : nullptr);
}

void StatsService::OnBestScores(Fenra::PRV::BestScoresResponse* response, uint32_t error, uint32_t jobId)
{
    uint32_t requestId = 0;
    if (!TakeJob(jobId, requestId))
        return;
    // Taken into a local and cleared at once, so that the area is written for one answer only. It
    // is null when the request was cancelled meanwhile.
    ProfileBestValues* area = m_answer;
    m_answer = nullptr;
    if (area != nullptr)
    {
        // Emptied first, so a failed job leaves an empty list rather than whatever the requester's
        // memory held.
        area->count = 0;
        if (error == 0 && response != nullptr)
        {
            const auto& rows = response->getScores();
            // Rows beyond the area's fixed number of entries are dropped; the count grows only as
            // entries are written.
            for (uint32_t i = 0; i < rows.vectorSize() && area->count < ProfileBestValues::kEntries; ++i)
            {
                const Fenra::PRV::BestScoreRow* row = rows.at(i);
                area->entries[area->count++] = {row->getEventId(), row->getScore(), row->getRequestIndex()};
            }
        }
    }
    const Fenra::ComponentManager* components = m_hub != nullptr ? m_hub->getComponentManager(0) : nullptr;
    pending.Complete(kBestScoresKind, error == 0 ? 0u : 1u, error != 0 ? Fenra::errorName(components, error) : nullptr,
                     -1);
}

void StatsService::Cancel(uint32_t requestId)
{
    // The job itself goes on and its table entry stays, so its callback still completes the
    // pending entry. Only the write into the requester's memory is prevented, and a cancel for
    // another request changes nothing.
    if (m_answer != nullptr && requestId == m_answerRequestId)
        m_answer = nullptr;
}

void StatsService::CancelJobs()
{
    // A cancel answers its job at once, which takes it out of the table; a job the scheduler no
    // longer holds still leaves it, its request ended with 1.
    while (m_jobCount > 0)
    {
        // Copied before the cancel, because the callback it triggers shifts the table and slot 0
        // may then hold another job.
        const uint32_t jobId = m_jobs[0].jobId;
        if (m_hub != nullptr)
            m_hub->getScheduler().cancelJob(jobId, Fenra::ERR_CANCELED);
        uint32_t requestId = 0;
        // After a normal cancel the callback has already removed the entry and this finds nothing.
        // Otherwise it removes the entry itself, so each turn shortens the table and the loop
        // ends.
        if (TakeJob(jobId, requestId))
            Refuse(requestId, kRefused, nullptr);
    }
    m_answer = nullptr;
}

bool StatsService::Shutdown()
{
    CancelJobs();
    // Nothing has to be waited for, since the loop in CancelJobs leaves only when the table is
    // empty.
    return true;
}

void StatsService::Release()
{
    // This only forgets state and cancels nothing, so jobs should have been ended by Shutdown or
    // OnHubDestroyed first. A callback arriving later would find no entry and return without
    // completing anything.
    m_hub = nullptr;
    m_jobCount = 0;
    for (Job& job : m_jobs)
        job = Job{};
    m_answer = nullptr;
    m_answerRequestId = 0;
    pending.Reset();
}
