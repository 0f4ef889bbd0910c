/*
 * Turns game state into award grants. Update polls the friends count, the ranks and finished
 * events, while the handlers and RefreshFromProfile react to single moments; all of them end in
 * Grant, which skips held awards and notes new ones for TakePending. The mode splits the work:
 * Update checks ranks and events inside the rank-check mode, and outside it records the car that
 * OnPursuitEvent compares. OnEventResultSaved grants nothing itself but sets the profile flags
 * that CheckRanks reads. Initialise sets the owner these checks need.
 */
#include "gamelogic/managers/award_tracker.h"

#include "app/modules/module_directory.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"

namespace
{
// The ranks are checked while playing offline; a race there is over when its challenge is.
bool IsOffline(const GameLogicModuleData&)
{
    const auto* network =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    // An empty slot counts as offline, so the rank checks also run without network state.
    return network == nullptr || !network->IsInOnlineGame();
}

bool IsChallengeOver(const GameLogicModuleData& module)
{
    return module.challenges.IsChallengeOver();
}

int32_t HighestRank(const GameLogicModuleData& module, bool cop)
{
    return module.progression.GetHighestUnlockedRank(cop);
}
} // namespace

// Goes back to the disabled service, so an enabled one has to be set again afterwards. ids and
// trackedCompetitor keep their values.
void AwardTracker::Initialise(GameLogicModuleData* module)
{
    owner = module;
    m_service = &m_disabled;
    LastEvent = 0;
    LastCar = 0;
    RacerRank = 0;
    CopRank = 0;
    DriftDistance = 0.0f;
    RacerRankSeen = 0;
    CopRankSeen = 0;
    WasOffline = 0;
    EventFlag = 0;
    m_pending = 0;
    // The network module keeps no friends list yet.
    friendCount = nullptr;
    inRankCheckMode = IsOffline;
    isRaceOver = IsChallengeOver;
    highestRank = HighestRank;
}

// Does not ask whether the service is enabled; the callers do that first. The range test comes
// before the rest, so the shift below stays under 64 bits.
void AwardTracker::Grant(uint32_t award)
{
    if (award >= kAwards || m_service->IsGranted(award))
        return;
    m_service->Grant(award);
    // Widened before the shift because awards 32 to 49 do not fit in 32 bits.
    m_pending |= uint64_t(1) << award;
}

void AwardTracker::Record(uint32_t award)
{
    if (m_service->IsEnabled())
        Grant(award);
}

void AwardTracker::Update()
{
    if (!m_service->IsEnabled() || owner == nullptr)
        return;
    if (friendCount != nullptr)
    {
        const int32_t friends = friendCount(*owner);
        // Compared as signed: the -1 of a missing list would otherwise turn into a huge count and
        // pass.
        if (friends >= int32_t(kFriendsNeeded))
            Grant(kFriendsAward);
    }
    // Leaves WasOffline as it was, so a gap without a local competitor does not count as a change
    // of mode.
    if (owner->competitors.GetLocalCompetitor() == nullptr)
        return;
    const bool rankMode = inRankCheckMode != nullptr && inRankCheckMode(*owner);
    if (rankMode)
    {
        CheckRanks();
        // WasOffline still holds the previous update's mode here, so the event checks need two
        // updates in a row in the rank-check mode.
        if (WasOffline != 0 && isRaceOver != nullptr && isRaceOver(*owner))
        {
            CheckEvents();
            DriftDistance = 0.0f;
        }
    }
    else
    {
        // The pursuit checks read the pursuit events of the local competitor.
        LastEvent = owner->challenges.currentChallenge.number > 0 ? uint32_t(owner->challenges.currentChallenge.number)
                                                                   : 0;
        const Competitor* local = owner->competitors.GetLocalCompetitor();
        // 0 stands for no car; OnPursuitEvent ignores a tracked car of 0, so the two never match
        // by accident.
        LastCar = local->car >= 0 ? CompetitorServices::ReadCar(local->car).vehicleId : 0;
    }
    WasOffline = rankMode ? 1 : 0;
}

// Checks the ranks in either mode, unlike Update.
void AwardTracker::RefreshFromProfile(uint32_t event, bool cop)
{
    if (!m_service->IsEnabled() || owner == nullptr)
        return;
    CheckRanks();
    // Unset entries in countAwards carry event 0 and would match it.
    if (event == 0)
        return;
    // The profile stores the count unsigned, in 16 bits.
    for (const AwardGameIds::CountAward& a : ids.countAwards)
        if (a.event == event && uint16_t(owner->saveGame.profile.GetAttempts(int32_t(event))) >= kResultsCounted)
            Grant(cop ? a.copAward : a.racerAward);
}

void AwardTracker::OnPursuitEvent(uint32_t kind, int32_t other, bool flag)
{
    if (!m_service->IsEnabled() || owner == nullptr || (inRankCheckMode != nullptr && inRankCheckMode(*owner)))
        return;
    const Competitor* local = owner->competitors.GetLocalCompetitor();
    if (local == nullptr)
        return;
    const Competitor* them = other >= 0 ? owner->competitors.Get(other) : nullptr;
    const bool localCop = local->isCop != 0;
    // A missing competitor reads as a racer here, so the cases where that matters also test them
    // for null.
    const bool otherCop = them != nullptr && them->isCop != 0;
    switch (kind)
    {
    case 2:
    case 6:
        Grant(33);
        break;
    case 3:
    case 4:
        // A stop between the two sides: the racer's (34) or the cop's (38); with the tracked car, 48.
        if (them != nullptr && otherCop != localCop)
        {
            Grant(localCop ? 38 : 34);
            if (ids.trackedCar != 0 && LastCar == ids.trackedCar)
                Grant(48);
        }
        break;
    case 8:
        if (otherCop)
            Grant(36);
        break;
    case 9:
        if (flag)
            Grant(32);
        break;
    case 11:
        if (them != nullptr && them != local)
            Grant(35);
        break;
    default:
        break;
    }
}

void AwardTracker::OnBust(int32_t victim)
{
    // Without the sign test a victim of -1 would match the -1 that means nobody is tracked.
    if (m_service->IsEnabled() && victim >= 0 && victim == trackedCompetitor)
        Grant(kBustOfTrackedAward);
}

void AwardTracker::CheckRanks()
{
    const SaveGameInterface& save = owner->saveGame.profile;
    if (save.GetStat(kFlagRR8R) != 0 && save.GetStat(kFlagHB8R) != 0 && save.GetStat(kFlagNI8R) != 0)
        Grant(kAllFlagsAward);
    CheckRank(false);
    CheckRank(true);
}

// Grants each threshold above the last rank and up to the new one. A racer going from 4 to 11
// passes 5, 8 and 11, at indexes 1 to 3, and gets awards 6, 7 and 8.
void AwardTracker::CheckRank(bool cop)
{
    const int32_t rank = highestRank != nullptr ? highestRank(*owner, cop) : 0;
    int32_t& last = cop ? CopRank : RacerRank;
    uint8_t& seen = cop ? CopRankSeen : RacerRankSeen;
    const int32_t* thresholds = cop ? kCopRanks : kRacerRanks;
    const uint32_t first = cop ? kCopRankFirstAward : kRacerRankFirstAward;
    // The first call after Initialise only records the rank, so ranks already held then are not
    // granted.
    if (seen != 0)
        for (uint32_t i = 0; i < 9; ++i)
            if (last < thresholds[i] && thresholds[i] <= rank)
                Grant(first + i);
    last = rank;
    seen = 1;
}

void AwardTracker::CheckEvents()
{
    const GameProgressionManager& progression = owner->progression;
    for (const bool cop : {false, true})
    {
        // Every event of the career won with gold, and the career has events.
        bool any = false;
        // The walk stops at the first event without gold. The any flag tells a finished career
        // from one with no events.
        const bool all = owner->eventGroups.ForEachEvent(cop, [&](uint32_t event) {
            any = true;
            return progression.GetEventMedal(event, cop) == 1;
        });
        if (any && all)
            Grant(cop ? kCopCareerAward : kRacerCareerAward);
    }
    // The event just finished and the local car: taken now, as the rank-check mode does not
    // keep them.
    const uint32_t event =
        owner->challenges.currentChallenge.number > 0 ? uint32_t(owner->challenges.currentChallenge.number) : 0;
    const Competitor* local = owner->competitors.GetLocalCompetitor();
    const uint32_t car = local != nullptr && local->car >= 0 ? CompetitorServices::ReadCar(local->car).vehicleId : 0;
    // Unset ids are 0 and would match an event of 0.
    if (event == 0)
        return;
    if (DriftDistance >= kLongDrift && (event == ids.driftEvents[0] || event == ids.driftEvents[1]))
        Grant(41);
    const VantixStats& result = owner->saveGameOnline.report.stats;
    // The report may belong to another event, so its id has to match before success and position
    // count.
    const bool won = result.eventId == event && result.success != 0 && result.position == 1;
    for (const AwardGameIds::EventAward& a : ids.eventAwards)
        if (a.event == event && won && (a.car == 0 || a.car == car))
            Grant(a.award);
}

// Runs without asking the service, so the flags are stored even while awards are switched off.
void AwardTracker::OnEventResultSaved(uint32_t kind, uint32_t event, uint32_t medal)
{
    if ((kind != kResultKinds[0] && kind != kResultKinds[1]) || medal != 1 || owner == nullptr)
        return;
    uint32_t flag = 0;
    // Where two events share a flag, gold in either one sets it.
    switch (event)
    {
    case 0x3e908:
    case 0x90488:
        flag = kFlagNI8R;
        break;
    case 0x3ea65:
    case 0x90439:
        flag = kFlagHB8R;
        break;
    case 0x9017e:
        flag = kFlagRR8R;
        break;
    default:
        return;
    }
    owner->saveGame.profile.SetStat(flag, 1);
}
