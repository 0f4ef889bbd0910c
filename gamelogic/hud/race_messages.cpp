// The reporter's race HUD messages: the splits at each checkpoint, the gaps to the racers ahead
// and behind, the online announcements, the local car's damage messages and the queue holds.
#include <algorithm>
#include <cmath>

#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_message_manager.h"

namespace
{
// Slots in the tables the reporter walks by competitor index. The position walks below also treat
// 8 as the last place, so the two limits must stay in step.
constexpr int32_t kRaceSlots = 8;

// Gives null for a null module, a missing message manager or a queue name the manager does not
// find. Callers test the pointer before they use the queue.
UIMessageQueue* Queue(GameLogicModuleData* module, const char* name)
{
    UIMessageManager* messages = module != nullptr ? GetUIMessageManager(module->uiManagers) : nullptr;
    return messages != nullptr ? messages->FindQueue(name) : nullptr;
}

// True when the message was queued (a definition no loaded group holds queues nothing).
bool Post(UIMessageQueue* queue, uint32_t message, const char* sender, UIMessageParameter* const* parameters,
          uint32_t count, int32_t* handle = nullptr)
{
    if (queue == nullptr)
        return false;
    // The handle starts as kNoHandle, and whether the push worked is judged by asking the queue
    // for that handle afterwards. The caller's handle is written even when the result is false, so
    // it counts only after a true result.
    int32_t h = UIMessageQueue::kNoHandle;
    queue->PushMessage(h, message, sender, parameters, count, nullptr);
    if (handle != nullptr)
        *handle = h;
    return queue->ContainsMessage(h);
}

// The damage message of an event's kind and sub-kind; 0 for none.
uint32_t DamageMessage(uint32_t kind, uint32_t subKind)
{
    // Kinds 0 to 3 ignore the sub-kind: kind 0 with sub-kind 3 still gives 675217. Kind 4 is
    // decided by the sub-kind, where 0 and 2 share 675212.
    static constexpr uint32_t kByKind[4] = {675217, 675218, 675219, 675215};
    static constexpr uint32_t kBySubKind[6] = {675212, 675211, 675212, 675213, 675214, 675215};
    if (kind < 4)
        return kByKind[kind];
    // Both parts need their bounds test because the values index fixed tables; kind 4 with
    // sub-kind 6, or kind 5, falls through to 0 and posts nothing.
    if (kind == 4 && subKind < 6)
        return kBySubKind[subKind];
    return 0;
}
} // namespace

// Turns the distance to go into microseconds at one fixed speed for everybody, so a difference of
// two estimates is a distance gap expressed as time. At 71.5264 m/s, 1000 m is about 13.98 s. The
// distance is not checked here; UpdateRaceSplits tests for kNoDistance before it uses the results.
int64_t PursuitReporter::EstimatedTime(int32_t competitor) const
{
    const float d = module->raceTracker.GetDistanceToTarget(competitor);
    return int64_t(double(d) / kEstimateSpeed * 1000000.0);
}

// Finds the n-th racer still in the race, not the one whose stored position is n. It walks the
// positions upwards and counts only racers neither eliminated nor finished: with the first
// eliminated, n = 1 gives the racer in position 2. Cops are never matched.
int32_t PursuitReporter::FindRacerAtPosition(int32_t n) const
{
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    int32_t counted = 0;
    for (int32_t p = 1; p <= 8; ++p)
    {
        int32_t j = 0;
        while (j < kRaceSlots && !(competitorInfo[j].position == p && competitorInfo[j].isCop == 0))
            ++j;
        // A position no racer holds ends the search, so racers placed after a hole cannot be
        // reached.
        if (j == kRaceSlots)
            return -1;
        if (status != nullptr && status->IsEliminated(j))
            continue;
        if (HudWorld::ReadCheckpointTimes(module, j).finalTimeSet != 0)
            continue;
        if (++counted == n)
            return j;
    }
    return -1;
}

// Unlike FindRacerAtPosition(1), this keeps returning the racer in position 1 after they have
// finished or been eliminated. Callers that care must test for that themselves.
int32_t PursuitReporter::FindRaceLeader() const
{
    for (int32_t j = 0; j < kRaceSlots; ++j)
        if (competitorInfo[j].position == 1 && competitorInfo[j].isCop == 0)
            return j;
    return -1;
}

// Takes one set of splits each time the local car's checkpoint count rises, and clears them when
// the display time is over. The display timer is only set and read here, not counted down.
void PursuitReporter::UpdateRaceSplits()
{
    const int32_t l = module->competitors.localIndex;
    const GameMode& race = module->raceTracker;
    const float length = race.HasCurrentTarget() ? race.raceLength : 0.0f;
    const float dl = race.GetDistanceToTarget(l);
    // The checkpoint count is the distance run over the split interval, rounded down: 5000 m with
    // 3500 to go and a 1000 m interval gives 1. The cap at length - 1 keeps the finish line from
    // counting as a checkpoint, so 0 m to go gives 4999 / 1000, which is 4.
    int32_t k = 0;
    // A race without a split interval has no checkpoints to count.
    if (dl != GameMode::kNoDistance && race.splitInterval > 0.0f)
        k = int32_t(std::floor(std::min(std::max(length - dl, 0.0f), length - 1.0f) / race.splitInterval));
    // One participant without a distance would spoil the gaps. The stored count is then left
    // alone, so the split is taken on a later call once all distances are known.
    bool everyoneKnown = true;
    for (int32_t i = 0; i < kRaceSlots; ++i)
        if (module->challenges.IsCompetitorParticipating(i) && race.GetDistanceToTarget(i) == GameMode::kNoDistance)
            everyoneKnown = false;
    if (k > splitCheckpointCount && everyoneKnown && IsReporterSlotIndex(l))
    {
        // Storing the count makes each split happen once. A car that passes two checkpoints
        // between calls gets a single split, for the later one.
        splitCheckpointCount = k;
        splitTime = competitorInfo[l].totalTime;
        const int32_t leader = FindRacerAtPosition(1);
        const int64_t tl = EstimatedTime(l);
        const int64_t tLeader = leader != -1 ? EstimatedTime(leader) : 0;
        if (!module->competitors.IsCop(l))
            PostRaceGapMessage(tl);
        // The leader's entry is an absolute time and the others are gaps to the leader. When the
        // local car leads, its two estimates cancel and leave its own total time. Without a leader
        // every participant gets the absolute form.
        for (int32_t i = 0; i < kRaceSlots; ++i)
            if (module->challenges.IsCompetitorParticipating(i))
                splits[i] = i == leader || leader == -1 ? splitTime - EstimatedTime(i) + tl : EstimatedTime(i) - tLeader;
        splitDisplayTimer = kSplitDisplaySeconds;
    }
    // This runs after the block above has set the timer, so fresh splits survive the call that
    // made them.
    if (!(splitDisplayTimer > 0.0f))
    {
        splitTime = kNoTime;
        for (int64_t& s : splits)
            s = kNoTime;
    }
}

// Takes the local racer's estimated time to the finish and compares it with the neighbours in the
// order. It posts when at least one neighbour is a second or more away; with both closer, or no
// neighbour at all, it stays quiet.
void PursuitReporter::PostRaceGapMessage(int64_t s)
{
    UIMessageQueue* hud = Queue(module, "Hud");
    const int32_t l = module->competitors.localIndex;
    if (hud == nullptr || hud->IsFull() || !IsReporterSlotIndex(l))
        return;
    const int32_t p = competitorInfo[l].position;
    const int32_t ahead = p >= 2 ? FindRacerAtPosition(p - 1) : -1;
    const int32_t behind = p < 8 ? FindRacerAtPosition(p + 1) : -1;
    if (ahead == -1 && behind == -1)
        return;
    // The names describe the local racer: timeBehind is measured to the racer ahead and timeAhead
    // to the racer behind. A side without a racer holds kNoTime, which is still passed on as a
    // parameter.
    const int64_t timeBehind = ahead != -1 ? s - EstimatedTime(ahead) : kNoTime;
    const int64_t timeAhead = behind != -1 ? EstimatedTime(behind) - s : kNoTime;
    if (!((ahead != -1 && timeBehind >= kSecond) || (behind != -1 && timeAhead >= kSecond)))
        return;
    TimeMessageParameter aheadTime, behindTime;
    aheadTime.Set("TimeAhead", uint64_t(timeAhead));
    behindTime.Set("TimeBehind", uint64_t(timeBehind));
    // These are declared outside the branches because the parameter array points at them until
    // Post has run.
    GamerTagMessageParameter aheadTag, behindTag;
    NumberMessageParameter aheadPlace, behindPlace;
    UIMessageParameter* parameters[4] = {&aheadTime, &behindTime, nullptr, nullptr};
    // This test is strict while the one above accepts equality, so a gap of exactly one second is
    // posted with the close message.
    const bool far = ahead != -1 && timeBehind > kSecond;
    uint32_t message = 0;
    if (HudWorld::IsOnlineGame())
    {
        // Online, the local player's tag fills in for a neighbour who is not there.
        aheadTag.Set("RacerAhead", ahead != -1 ? ahead : l, 0);
        behindTag.Set("RacerBehind", behind != -1 ? behind : l, 0);
        parameters[2] = &aheadTag;
        parameters[3] = &behindTag;
        message = far ? kGapOnlineBehind : kGapOnlineClose;
    }
    else
    {
        // Offline the places are numbers held within 1 to 8: the first racer sees 1 and 2, the
        // eighth sees 7 and 8.
        aheadPlace.SetInteger("RacerAhead", std::max(p - 1, 1), 0);
        behindPlace.SetInteger("RacerBehind", std::min(p + 1, 8), 0);
        parameters[2] = &aheadPlace;
        parameters[3] = &behindPlace;
        message = far ? kGapOfflineBehind : kGapOfflineClose;
    }
    Post(hud, message, "HudMessage", parameters, 4);
}

// Posts only on a change of leader and with more than one racer. The new value is stored in every
// case, so a leader found while racing alone is not announced later when others join, and a spell
// with no leader lets the same one be announced again.
void PursuitReporter::AnnounceRaceLeader()
{
    const int32_t leader = FindRaceLeader();
    if (leader != lastRaceLeader && leader != -1 && module->challenges.GetRacerCount() > 1)
        PostOnlineMessage(kNewLeaderMessage, leader, -1);
    lastRaceLeader = leader;
}

void PursuitReporter::AnnounceBustsAndNearFinish()
{
    const int32_t l = module->competitors.localIndex;
    UIMessageQueue* hud = Queue(module, "Hud");
    // The frame's busts are read until the manager returns null. Room in the queue is tested again
    // for each pair, since every post may take the last place.
    if (const BustingManager* busting = module->modes.bustingManager)
        for (uint32_t i = 0; const BustPair* pair = busting->GetFrameBust(i); ++i)
        {
            if (pair->victim == l || pair->aggressor == l || hud == nullptr || hud->IsFull())
                continue;
            const Competitor* victim = module->competitors.Get(pair->victim);
            const Competitor* aggressor = module->competitors.Get(pair->aggressor);
            TextMessageParameter aggressorName, victimName;
            aggressorName.Set("aggressor", aggressor != nullptr ? aggressor->name : u"");
            victimName.Set("victim", victim != nullptr ? victim->name : u"");
            UIMessageParameter* const parameters[2] = {&aggressorName, &victimName};
            Post(hud, module->competitors.IsCop(pair->aggressor) ? kCopBustMessage : kTakedownMessage,
                 kOnlineSender, parameters, 2);
        }
    // Once this flag is set, the near-finish message is not posted again; the busts above are
    // still reported.
    if (leaderNearFinishShown != 0)
        return;
    const int32_t leader = FindRaceLeader();
    const float d = module->raceTracker.GetDistanceToTarget(leader);
    const Competitor* record = module->competitors.GetActive(leader);
    // FindRaceLeader still returns a racer who has finished, so the final time has to be tested
    // here.
    if (leader == -1 || leader == l || d == GameMode::kNoDistance || record == nullptr ||
        HudWorld::ReadCheckpointTimes(module, leader).finalTimeSet != 0)
        return;
    const bool metric = HudWorld::UsesMetricUnits(module);
    // The units pick both the threshold and the text. The flag is set only inside this branch, so
    // a full queue postpones the message instead of losing it.
    if (d <= (metric ? kNearFinishMetric : kNearFinishMile) && hud != nullptr && !hud->IsFull())
    {
        TextMessageParameter racer;
        racer.Set("racer", record->name);
        UIMessageParameter* const parameters[1] = {&racer};
        Post(hud, metric ? kLeaderNearFinishMetres : kLeaderNearFinishMiles, kOnlineSender, parameters, 1);
        leaderNearFinishShown = 1;
    }
}

// Tells when the cops or the racers still in play change to exactly one. A count that stays at one
// is not repeated, but one that rises and falls back is told again.
void PursuitReporter::AnnounceLastStanding()
{
    const int32_t l = module->competitors.localIndex;
    UIMessageQueue* hud = Queue(module, "Hud");
    const BustingManager* busting = module->modes.bustingManager;
    // Leaving here keeps the previous counts, so a change that happens during a bust sequence or
    // with a full queue is noticed on a later call.
    if ((busting != nullptr && busting->IsBustSequenceInProgress(l)) || hud == nullptr || hud->IsFull())
        return;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    int32_t cops = 0, racers = 0, lastCop = -1, lastRacer = -1;
    for (int32_t i = 0; i < kRaceSlots; ++i)
    {
        if (!module->challenges.IsCompetitorParticipating(i) || (status != nullptr && status->IsEliminated(i)))
            continue;
        if (module->competitors.IsCop(i))
        {
            ++cops;
            lastCop = i;
        }
        else
        {
            ++racers;
            lastRacer = i;
        }
    }
    const bool localRacer = !module->competitors.IsCop(l);
    if (cops != previousCopCount && cops == 1)
    {
        // The local player gets a message without parameters when they are the one left; anybody
        // else is named by tag.
        if (localRacer || lastCop != l)
        {
            GamerTagMessageParameter player;
            player.Set("player", lastCop, 0);
            UIMessageParameter* const parameters[1] = {&player};
            Post(hud, kLastCopMessage, kOnlineSender, parameters, 1);
        }
        else
            Post(hud, kLastCopLocalMessage, kOnlineSender, nullptr, 0);
    }
    if (racers != previousRacerCount && racers == 1)
    {
        if (localRacer && lastRacer == l)
            Post(hud, kLastRacerLocalMessage, kOnlineSender, nullptr, 0);
        else
        {
            GamerTagMessageParameter player;
            player.Set("player", lastRacer, 0);
            UIMessageParameter* const parameters[1] = {&player};
            Post(hud, kLastRacerMessage, kOnlineSender, parameters, 1);
        }
    }
    previousCopCount = cops;
    previousRacerCount = racers;
}

// Warns about another player at the moment their bust-or-wreck warning rises above zero, and not
// again until it has dropped back.
void PursuitReporter::AnnounceInDanger()
{
    const int32_t l = module->competitors.localIndex;
    UIMessageQueue* hud = Queue(module, "Hud");
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    for (int32_t i = 0; i < kRaceSlots; ++i)
    {
        const Competitor* c = module->competitors.GetActive(i);
        if (c == nullptr)
            continue;
        const bool warned = c->GetBustOrWreckWarning() > 0.0f;
        if (warned && inDanger[i] == 0 && i != l && !(status != nullptr && status->IsEliminated(i)) && hud != nullptr)
        {
            // This message pushes out the queue's head when there is no room, where the other
            // announcements give up.
            if (hud->IsFull())
                hud->RemoveHead();
            GamerTagMessageParameter player;
            player.Set("player", i, 0);
            UIMessageParameter* const parameters[1] = {&player};
            Post(hud, kInDangerMessage, kOnlineSender, parameters, 1);
        }
        // The flag follows the warning even when nothing was posted, as for the local car or an
        // eliminated player. Those cases are therefore not told later while the same warning
        // lasts.
        inDanger[i] = warned ? 1 : 0;
    }
}

// Posts a message for a hard enough hit on the local car and takes each one down when its own
// timer runs out. Without a physical car it returns before the timers, which then stand still.
void PursuitReporter::UpdateDamageMessages()
{
    const Competitor* local = module->competitors.GetLocalCompetitor();
    if (local == nullptr || !HudWorld::IsCarPhysical(local->car))
        return;
    UIMessageQueue* queue = Queue(module, "DamageQueue");
    uint32_t kind = 0, subKind = 0;
    float magnitude = 0.0f;
    if (HudWorld::LatestDamageEvent(local->car, kind, subKind, magnitude) && magnitude >= 1.0f &&
        damageMessageCount < kMostDamageMessages && queue != nullptr && !queue->IsFull())
    {
        const uint32_t message = DamageMessage(kind, subKind);
        int32_t handle = UIMessageQueue::kNoHandle;
        if (message != 0 && Post(queue, message, "Damage", nullptr, 0, &handle))
        {
            // damageMessages and damageTimers are parallel: the same index means the same message,
            // so both counts must change together. The new timer is already ticked further down in
            // this call if the clock runs.
            damageMessages[damageMessageCount++] = handle;
            damageTimers[damageTimerCount++].count = kDamageMessageUs;
        }
    }
    const GameClock* clock = PursuitWorld::SimClock();
    if (clock == nullptr || clock->running == 0)
        return;
    uint32_t i = 0;
    // The index stays put after a removal, because the next entry has just moved into that place.
    while (i < damageTimerCount)
    {
        damageTimers[i].Tick(*clock);
        if (!damageTimers[i].IsExpired())
        {
            ++i;
            continue;
        }
        if (queue != nullptr)
            queue->RemoveMessage(damageMessages[i]);
        // Both arrays close the gap together and keep their order: with entries 0, 1 and 2, losing
        // 0 moves 1 and 2 down to 0 and 1.
        for (uint32_t k = i; k + 1 < damageTimerCount; ++k)
        {
            damageTimers[k] = damageTimers[k + 1];
            damageMessages[k] = damageMessages[k + 1];
        }
        --damageTimerCount;
        --damageMessageCount;
    }
}

// Hides both queues when a sequence starts and shows them when it ends. queueHold remembers the
// state, so the hidden flags are written only on a change and not on every call.
void PursuitReporter::UpdateQueueHolds()
{
    UIMessageQueue* hud = Queue(module, "Hud");
    UIMessageQueue* secondary = Queue(module, "SecondaryQueue");
    const bool active = HudWorld::IsSequenceActive(module);
    if (active && queueHold == 0)
    {
        queueHold = 1;
        if (hud != nullptr)
            hud->hidden = 1;
        if (secondary != nullptr)
            secondary->hidden = 1;
    }
    else if (!active && queueHold != 0)
    {
        queueHold = 0;
        if (hud != nullptr)
            hud->hidden = 0;
        if (secondary != nullptr)
            secondary->hidden = 0;
    }
}
