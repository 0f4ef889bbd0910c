/*
 * Runs a cop's side of a pursuit each frame: it spots racers, follows each chase through loss,
 * reacquisition or escape, and reacts to busts and wrecks. The base class holds the rules, while
 * the local and AI classes run them in their own Update and override the event methods to add HUD
 * messages or AI requests. The pursuit manager's records say who chases whom; the role keeps
 * per-racer timers beside them, indexed by competitor slot. A pending bust or takedown suspends
 * the normal steps until its sequence ends. An AI cop may first be relocated ahead of the leading
 * racer.
 */
#include "gamelogic/pursuit/cop_role.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "app/modules/manager_call_log.h"
#include "flow/script/script_function_call.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"

namespace cop_role_detail
{
float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The targets of the record as they are now: ending a pursuit changes the list.
uint32_t CopyTargets(const PursuitRecord* record, int32_t* out)
{
    uint32_t n = 0;
    for (uint32_t i = 0; record != nullptr && i < record->targetCount && i < PursuitRecord::kListCapacity; ++i)
        out[n++] = int32_t(record->targets[i]);
    return n;
}
} // namespace cop_role_detail
using namespace cop_role_detail;

// ---- CopRole ---------------------------------------------------------------------------------

void CopRole::Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler)
{
    PursuitRole::Init(c, owner, eventHandler);
    for (int32_t r = 0; r < kSlots; ++r)
    {
        outOfRange[r] = 0;
        reacquireTimer[r] = outOfRangeTime[r] = spotTime[r] = 0;
    }
    crashCheckTimer = 0;
    takenDown = bustPending = 0;
}

// The eliminated and hidden marks live in the status manager, not in the role, so they have to be
// taken back here.
void CopRole::Shutdown()
{
    if (PlayerStatusManager* s = Status())
    {
        s->SetEliminated(Self(), false);
        s->SetHidden(Self(), false);
    }
}

void CopRole::OnPursuitStarted(int32_t racer)
{
    ClearOutOfRange(racer);
    const PursuitManager* p = Pursuit();
    if (p != nullptr && p->options.useSilentPursuitStarts == 0)
        GrantBounty(kBountyPursuitStart);
    // The time spent spotting is used up by the start, so that after this chase ends the racer
    // must be spotted afresh.
    if (racer >= 0 && racer < kSlots)
        spotTime[racer] = 0;
}

// Opens the cooldown: the time out of range starts from zero and the reacquire timer is filled.
// From here on CheckPursuits takes its out-of-range branches for this racer.
void CopRole::OnRacerOutOfRange(int32_t racer)
{
    if (racer < 0 || racer >= kSlots)
        return;
    outOfRange[racer] = 1;
    outOfRangeTime[racer] = 0;
    reacquireTimer[racer] = RoleTimers::FromSeconds(PursuitTuning::Read(Pursuit()).reacquireTime);
}

void CopRole::ClearOutOfRange(int32_t racer)
{
    if (racer >= 0 && racer < kSlots)
        outOfRange[racer] = 0;
}

void CopRole::StartPursuitWith(int32_t racer)
{
    if (PursuitManager* p = Pursuit())
        p->StartPursuit(Self(), racer);
}

// The reason depends on how many cops are on the racer. With a pursuerCount of 1 the racer has
// escaped; with 3 this cop merely leaves and the other two go on. The cop's own record decides
// only when the racer's record is absent or does not name this cop.
void CopRole::EndPursuitWith(int32_t racer)
{
    PursuitManager* p = Pursuit();
    const PursuitRecord* own = OwnRecord();
    if (p == nullptr || own == nullptr)
        return;
    // A cop's own record lists only the cop; whether it was the last one on the racer's tail
    // shows in the racer's record, which names every cop that chases it.
    const PursuitRecord* chase = p->GetPursuitState(racer);
    const bool lastCop = chase != nullptr && chase->HasPursuer(Self()) ? chase->pursuerCount == 1
                                                                        : own->pursuerCount == 1;
    p->EndPursuit(Self(), racer, lastCop ? kPursuitEscaped : kPursuitLeft);
}

void CopRole::OnBustedRacer(int32_t)
{
    // While this is set, Update returns early and the contact test fails, so no new pursuit starts
    // during the bust sequence.
    bustPending = 1;
    PursuitManager* p = Pursuit();
    if (p == nullptr)
        return;
    // The record is fetched again on each pass, because ending a pursuit changes it; the first
    // target is removed until none is left.
    for (const PursuitRecord* own = OwnRecord(); own != nullptr && own->targetCount > 0; own = OwnRecord())
    {
        // Kept as a number because the record may change during the call that follows.
        const uint32_t before = own->targetCount;
        p->EndPursuit(Self(), int32_t(own->targets[0]), kPursuitLeft);
        // A list that did not shrink would hold the loop for ever.
        const PursuitRecord* after = OwnRecord();
        if (after != nullptr && after->targetCount >= before)
            break;
    }
}

void CopRole::OnBustSequenceOver()
{
    bustPending = 0;
    if (RoleHost* h = Host())
        h->SetInBustSequence(Self(), false);
}

void CopRole::OnTakenDown()
{
    takenDown = 1;
    if (Self() == LocalIndex())
        if (PlayerStatusManager* s = Status())
            s->SetEliminated(Self(), true);
}

void CopRole::OnTakedownOver()
{
    // The local cop keeps its takenDown flag, so its Update goes on returning early. Only Init or
    // an AI cop's pass through the lines below clears the flag here.
    if (Self() == LocalIndex())
        return;
    takenDown = 0;
    crashCheckTimer = 0;
    if (PlayerStatusManager* s = Status())
        s->SetHidden(Self(), false);
    if (RoleHost* h = Host())
        h->SetInBustSequence(Self(), false);
    RoleWorld::ResetCarDamage(CarOf(Self()));
}

void CopRole::OnCooldownCancelledFor(int32_t racer)
{
    // This is a virtual call: for the local cop it also takes the out-of-range message off the
    // HUD.
    ClearOutOfRange(racer);
    if (PursuitManager* p = Pursuit())
        p->SendCancelCooldown(Self(), racer);
    GrantBounty(kBountyCooldownCancelled);
}

void CopRole::OnRacerEscaped(int32_t racer)
{
    EndPursuitWith(racer);
}

// Uses a different limit for a lost racer than for one not yet lost, so spotting and reacquiring
// can be tuned apart. The distance must be strictly below the limit. The racer index is used
// unchecked, so callers must pass a valid slot.
bool CopRole::PassesRangeTest(int32_t racer, const PursuitTuning& tuning) const
{
    const PlayerStatusManager* s = Status();
    if (CarOf(Self()) == -1 || !IsCarLoaded(Self()) || !IsCarLoaded(racer) || s == nullptr || !s->CanBePursued(racer))
        return false;
    const float limit = outOfRange[racer] != 0 ? tuning.reacquireRange : tuning.spottingRange;
    const KoMathVPU::Vector4 a = GetCarPosition(Self()), b = GetCarPosition(racer);
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < limit;
}

// Touching a racer's car counts at once, without any time in range. Spot uses it to start a
// pursuit and CheckPursuits to cancel a cooldown.
bool CopRole::PassesContactTest(int32_t racer) const
{
    const PlayerStatusManager* s = Status();
    if (bustPending != 0 || s == nullptr || !s->CanBePursued(racer) || !IsCarActive(racer))
        return false;
    const int32_t own = CarOf(Self());
    return own != -1 && RoleWorld::FindCarInContact(own) == CarOf(racer);
}

// Each racer that is not yet a target gathers time while in range and loses it at the same rate
// while out of range, down to zero. With a spottingTime of 1 second and frames of 20000
// microseconds, the fiftieth frame in range makes it a candidate. Time in range need not be
// unbroken.
int32_t CopRole::Spot(const PursuitTuning& tuning)
{
    const CompetitorsManager* competitors = Competitors();
    if (competitors == nullptr)
        return -1;
    const PursuitRecord* own = OwnRecord();
    int32_t candidate = -1;
    for (int32_t r = 0; r < kSlots; ++r)
    {
        // The spotting loop considers only racers taking part in the event; other cops are passed
        // over.
        if (!module->challenges.IsCompetitorParticipating(r) || competitors->IsCop(r))
            continue;
        if (own != nullptr && own->HasTarget(r))
        {
            spotTime[r] = 0;
            continue;
        }
        if (PassesRangeTest(r, tuning))
        {
            spotTime[r] += PursuitWorld::FrameMicroseconds();
            if (RoleTimers::ToSeconds(spotTime[r]) >= double(tuning.spottingTime))
                candidate = r;
        }
        else if (PassesContactTest(r))
            candidate = r;
        else
            spotTime[r] = spotTime[r] > PursuitWorld::FrameMicroseconds() ? spotTime[r] - PursuitWorld::FrameMicroseconds() : 0;
    }
    return candidate;
}

void CopRole::UpdateSpotting()
{
    const int32_t candidate = Spot(PursuitTuning::Read(Pursuit()));
    if (candidate != -1)
        StartPursuitWith(candidate);
}

void CopRole::CheckPursuits()
{
    const PursuitRecord* own = OwnRecord();
    const PlayerStatusManager* s = Status();
    if (own == nullptr || s == nullptr)
        return;
    const PursuitTuning tuning = PursuitTuning::Read(Pursuit());
    int32_t targets[PursuitRecord::kListCapacity];
    const uint32_t n = CopyTargets(own, targets);
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t r = targets[i];
        // An escape handled earlier in this loop may have changed the record, so each copied
        // target is checked against the current one.
        own = OwnRecord();
        if (own == nullptr || !own->HasTarget(r) || r < 0 || r >= kSlots)
            continue;
        if (takenDown != 0)
            OnRacerEscaped(r);
        else if (outOfRange[r] == 0)
        {
            // Both conditions must hold before a racer counts as lost: being far away is not
            // enough while it is still within weapon detection.
            if (s->IsOutsideWeaponDetection(r) && Distance(Self(), r) >= float(tuning.pursuitRadius))
            {
                if (Self() == LocalIndex())
                    PlaySpeech(kSpeechRacerOutOfRange, Self(), r);
                OnRacerOutOfRange(r);
            }
        }
        else if (PassesRangeTest(r, tuning))
        {
            // The racer must stay within the reacquire range until this timer runs out; only then
            // is the cooldown cancelled.
            if (RoleTimers::CountDown(reacquireTimer[r]))
                OnCooldownCancelledFor(r);
        }
        else if (PassesContactTest(r))
            OnCooldownCancelledFor(r);
        else
        {
            // Leaving range again refills the reacquire timer, but outOfRangeTime is only paused
            // while in range, not reset. With an escapeTime of 10 seconds, a racer out for 6
            // seconds that comes back too briefly to be reacquired needs just over 4 more to
            // escape.
            reacquireTimer[r] = RoleTimers::FromSeconds(tuning.reacquireTime);
            outOfRangeTime[r] += PursuitWorld::FrameMicroseconds();
            if (RoleTimers::ToSeconds(outOfRangeTime[r]) > double(tuning.escapeTime))
                OnRacerEscaped(r);
        }
    }
}

void CopRole::ScanBustPairs()
{
    const BustingManager* b = Busting();
    PursuitManager* p = Pursuit();
    if (b == nullptr || p == nullptr)
        return;
    for (uint32_t i = 0; const BustPair* pair = b->GetFrameBust(i); ++i)
    {
        // A copy keeps aggressor and victim steady through the calls below, which end pursuits and
        // grant bounty.
        const BustPair pr = *pair;
        const PursuitRecord* own = OwnRecord();
        if (pr.victim != Self() && own != nullptr && own->HasTarget(pr.victim))
        {
            if (pr.aggressor != Self())
                GrantBounty(kBountyAssist);
            // The victim's pursuit has to end as busted before OnBustedRacer runs, since that ends
            // all remaining pursuits as merely left.
            p->EndPursuit(Self(), pr.victim, kPursuitBusted);
        }
        if (pr.aggressor == Self())
        {
            const int32_t score = int32_t(p->options.copScorePerBust);
            // A score of zero or less grants no bust bounty, but the bust itself is still handled.
            if (score > 0)
                GrantBounty(kBountyBust, score);
            OnBustedRacer(pr.victim);
        }
    }
}

// Looks for a racer to credit when the car is crashed, then reads the frame's busts. The request
// does not set takenDown itself; that happens when a bust pair naming this cop as victim appears.
void CopRole::CreditCrash()
{
    const int32_t car = CarOf(Self());
    if (car == -1)
        return;
    RoleTimers::CountDown(crashCheckTimer);
    // The timer is set only after a crash was credited, so a car that stays crashed sends one
    // request per half second rather than one per frame.
    if (RoleWorld::IsCarCrashed(car) && crashCheckTimer <= 0)
    {
        const DrivingFactsManager* f = Facts();
        const int32_t hitter = f != nullptr ? f->GetRecentCollider(Self(), kCrashCreditSeconds) : -1;
        const CompetitorsManager* competitors = Competitors();
        if (hitter != -1 && competitors != nullptr && !competitors->IsCop(hitter))
        {
            // A remote hitter is sent the request as a message, while a hitter on this machine
            // goes straight to the busting manager.
            if (competitors->IsRemote(hitter))
                SendBustRequest(hitter);
            else if (BustingManager* b = Busting())
                b->RequestBust(hitter, Self());
            crashCheckTimer = RoleTimers::FromSeconds(kCrashCheckSeconds);
        }
        else if (Self() == LocalIndex())
        {
            PlayerStatusManager* s = Status();
            // Without this test, a local cop that wrecked itself would enter the sequence again on
            // every frame it stays crashed.
            if (s != nullptr && !s->IsEliminated(Self()))
            {
                s->SetEliminated(Self(), true);
                s->SetHidden(Self(), true);
                if (RoleHost* h = Host())
                    h->SetInBustSequence(Self(), true);
            }
        }
    }
    const BustingManager* b = Busting();
    for (uint32_t i = 0; b != nullptr && b->GetFrameBust(i) != nullptr; ++i)
        if (b->GetFrameBust(i)->victim == Self())
            OnTakenDown();
}


// ---- LocalCopRole ----------------------------------------------------------------------------

void LocalCopRole::Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler)
{
    CopRole::Init(c, owner, eventHandler);
    for (int32_t r = 0; r < kSlots; ++r)
    {
        lastSentProgress[r] = 0.0f;
        bustedRacers[r] = 0;
    }
    proximityTimer = speedTimer = RoleTimers::FromSeconds(kBountySeconds);
    outOfRangeMessage = kNoHandle;
}

void LocalCopRole::Shutdown()
{
    CopRole::Shutdown();
    CameraCommands::SnapCameraToBehindCar(0);
    if (RoleHost* h = Host())
        h->localControlFactor = 0.0f;
    if (module != nullptr)
        module->controlGroups.Enable(ControlGroups::kCarGroup, 1);
    const int32_t car = CarOf(Self());
    if (car != -1)
        RaceCarCommands::SetSirenState(1, 1, uint32_t(car));
}

// A pending bust is finished before a takedown, and either one holds back all the steps below.
// Spotting comes before the pursuit check, so a pursuit begun this frame can be checked in the
// same frame, and the cooldown bar follows the check to show its result.
void LocalCopRole::Update()
{
    if (bustPending != 0)
    {
        if (!IsBustSequenceInProgress(Self()))
            OnBustSequenceOver();
        return;
    }
    if (takenDown != 0)
    {
        if (!IsBustSequenceInProgress(Self()))
            OnTakedownOver();
        return;
    }
    const PursuitTuning tuning = PursuitTuning::Read(Pursuit());
    UpdateSpotting();
    CheckPursuits();
    UpdateCooldownBar(tuning);
    ScanBustPairs();
    CreditCrash();
    GrantEventBounty(kEventBounty);
    GrantSpeedBounty();
}

void LocalCopRole::OnPursuitStarted(int32_t racer)
{
    CopRole::OnPursuitStarted(racer);
    if (PlayerStatusManager* s = Status())
        s->SetHighlighted(Self(), true);
    const int32_t car = CarOf(Self());
    if (car != -1 && !IsBustSequenceInProgress(Self()))
        RaceCarCommands::SetSirenState(1, 1, uint32_t(car));
}

void LocalCopRole::OnPursuitEnded(int32_t racer, int32_t)
{
    // The record still counts the ending pursuit: an only target is one of one.
    const PursuitRecord* own = OwnRecord();
    // With other targets left, the highlight and the cooldown display stay as they are.
    if (own == nullptr || (own->targetCount == 1 && own->HasTarget(racer)))
    {
        ClearOutOfRange(racer);
        if (PlayerStatusManager* s = Status())
        {
            s->ShowPursuitCooldown(false, 0.0f, 0.0f);
            s->SetHighlighted(Self(), false);
        }
    }
}

void LocalCopRole::UpdateSpotting()
{
    const PursuitTuning tuning = PursuitTuning::Read(Pursuit());
    const int32_t candidate = Spot(tuning);
    if (candidate != -1)
        StartPursuitWith(candidate);
    // Drawn after the start, so the bar works from the record as it stands once the candidate has
    // been dealt with.
    UpdatePursuitStartBar(tuning);
}

void LocalCopRole::OnRacerOutOfRange(int32_t racer)
{
    CopRole::OnRacerOutOfRange(racer);
    const PursuitRecord* own = OwnRecord();
    // The HUD speaks of a lost target only when it is the cop's one target; with several, the
    // cooldown runs without a message.
    if (own != nullptr && own->targetCount == 1 && own->HasTarget(racer))
    {
        PushMessage("Hud", kMessageTargetLeftRange, "racer", racer);
        // The old message goes first, because only one handle is kept and the earlier message
        // could no longer be removed once it is overwritten.
        RemoveMessage("Hud", outOfRangeMessage);
        outOfRangeMessage = PushMessage("Hud", kMessageTargetOutOfRange, "racer", racer);
    }
}

void LocalCopRole::ClearOutOfRange(int32_t racer)
{
    CopRole::ClearOutOfRange(racer);
    RemoveMessage("Hud", outOfRangeMessage);
}

void LocalCopRole::StartPursuitWith(int32_t racer)
{
    CopRole::StartPursuitWith(racer);
    if (!IsCarActive(racer))
        return;
    const float speed = GetCarSpeed(racer);
    // At a speed of 60 the message carries the speed; at exactly 55 the plain one is shown.
    if (speed > kChaseSpeed)
        PushMessage("Hud", kMessageFastTarget, "speed", speed);
    else
        PushMessage("Hud", kMessageTarget);
}

void LocalCopRole::OnBustedRacer(int32_t racer)
{
    CopRole::OnBustedRacer(racer);
    if (PlayerStatusManager* s = Status())
        if (CompetitorStatus* local = s->GetLocalStatus())
        {
            ++local->score;
            local->changed = 1;
        }
    if (racer >= 0 && racer < kSlots)
        bustedRacers[racer] = 1;
    const PursuitManager* p = Pursuit();
    // With long busts enabled the AI drives the player's car through the sequence, aimed at the
    // busted racer. OnBustSequenceOver gives control back.
    if (p != nullptr && p->options.copLongBustsEnabled != 0)
    {
        AIDriveRequest request = DefaultAIDriveRequest();
        request.index = racer;
        if (RoleHost* h = Host())
            h->SetLocalCompetitorController(kControllerAI, AICopRole::kDriveBust, &request);
        RoleWorld::PostDrivenByAI(CarOf(Self()), 1);
    }
}

void LocalCopRole::OnBustSequenceOver()
{
    CopRole::OnBustSequenceOver();
    if (RoleHost* h = Host())
        h->SetControlReturn(Self(), 1.0f);
    RoleWorld::PostDrivenByAI(CarOf(Self()), 0);
    const PursuitManager* p = Pursuit();
    if (handler != nullptr && p != nullptr)
        handler->Respawn(p->options.copRespawn);
}

void LocalCopRole::OnCooldownCancelledFor(int32_t racer)
{
    CopRole::OnCooldownCancelledFor(racer);
    PushMessage("Hud", kMessageCooldownCancelled, "racer", racer);
}

void LocalCopRole::OnRacerEscaped(int32_t racer)
{
    CopRole::OnRacerEscaped(racer);
    PushMessage("Hud", kMessageEscaped, "racer", racer);
}

// The bar fits a single chase: it sets the only target's time out of range against escapeTime and
// is hidden for none or several targets.
void LocalCopRole::UpdateCooldownBar(const PursuitTuning& tuning) const
{
    PlayerStatusManager* s = Status();
    if (s == nullptr)
        return;
    const PursuitRecord* own = OwnRecord();
    const int32_t only = own != nullptr && own->targetCount == 1 ? int32_t(own->targets[0]) : -1;
    if (only >= 0 && only < kSlots && outOfRange[only] != 0)
        s->ShowPursuitCooldown(true, float(RoleTimers::ToSeconds(outOfRangeTime[only])), tuning.escapeTime);
    else
        s->ShowPursuitCooldown(false, 0.0f, 0.0f);
}

// Shows the progress of whichever racer is furthest along and sends it to that racer's player when
// it is remote. On a tie the lower slot is kept, because a later racer must exceed the best so
// far.
void LocalCopRole::UpdatePursuitStartBar(const PursuitTuning& tuning)
{
    PlayerStatusManager* s = Status();
    const CompetitorsManager* competitors = Competitors();
    if (s == nullptr || competitors == nullptr)
        return;
    const PursuitRecord* own = OwnRecord();
    float best = 0.0f;
    int32_t owner = -1;
    for (int32_t r = 0; r < kSlots; ++r)
    {
        if (!module->challenges.IsCompetitorParticipating(r))
            continue;
        float f = 0.0f;
        if (outOfRange[r] != 0)
            f = tuning.reacquireTime > 0.0f ? float(RoleTimers::ToSeconds(outOfRangeTime[r]) / double(tuning.reacquireTime)) : 0.0f;
        else if (own != nullptr && !own->HasTarget(r))
            f = tuning.spottingTime > 0.0f ? float(RoleTimers::ToSeconds(spotTime[r]) / double(tuning.spottingTime)) : 0.0f;
        f = Clamp01(f);
        if (f > best)
        {
            best = f;
            owner = r;
        }
    }
    if (owner == -1)
    {
        s->UpdateFelonyBar(0.0f, false);
        return;
    }
    if (!competitors->IsRemote(owner))
        return;
    // Small changes are not sent, which limits network traffic: after 0.30, a value of 0.38 waits
    // and 0.41 goes out.
    if (std::fabs(best - lastSentProgress[owner]) > kProgressChange)
    {
        const Competitor* racer = Active(owner);
        // The mask has eight bits, one per player, so only indices 0 to 7 fit. Player 3 gives a
        // mask of 8.
        if (racer != nullptr && racer->player >= 0 && racer->player < 8)
        {
            FelonyBarUpdateMessage m;
            m.recipientMask = uint8_t(1u << racer->player);
            std::memcpy(m.payload, &best, sizeof best);
            SendGameLogicMessage(m);
        }
        lastSentProgress[owner] = best;
    }
    s->UpdateFelonyBar(best, false);
}

// Pays two bounties, each for two seconds of holding its condition: top speed, and staying close
// to a target at chase speed. Each timer is refilled after paying, so holding on pays again.
void LocalCopRole::GrantSpeedBounty()
{
    const PursuitRecord* own = OwnRecord();
    const float speed = GetCarSpeed(Self());
    if (own != nullptr && speed > kTopSpeed)
    {
        if (RoleTimers::CountDown(speedTimer))
        {
            GrantBounty(kBountyTopSpeed);
            speedTimer = RoleTimers::FromSeconds(kBountySeconds);
        }
    }
    else
        speedTimer = RoleTimers::FromSeconds(kBountySeconds);
    // Below chase speed the proximity timer is neither counted down nor refilled; it keeps the
    // time it had left.
    if (own == nullptr || speed <= kChaseSpeed)
        return;
    float nearest = FLT_MAX;
    for (uint32_t i = 0; i < own->targetCount && i < PursuitRecord::kListCapacity; ++i)
    {
        const float d = Distance(Self(), int32_t(own->targets[i]));
        // Negative distances are passed over. If no target gives a usable one, nearest stays at
        // FLT_MAX and the timer is refilled below.
        if (d >= 0.0f && d < nearest)
            nearest = d;
    }
    if (nearest < kCloseDistance)
    {
        if (RoleTimers::CountDown(proximityTimer))
        {
            GrantBounty(kBountyCloseChase);
            proximityTimer = RoleTimers::FromSeconds(kBountySeconds);
        }
    }
    else
        proximityTimer = RoleTimers::FromSeconds(kBountySeconds);
}

// ---- AICopRole -------------------------------------------------------------------------------

void AICopRole::Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler)
{
    CopRole::Init(c, owner, eventHandler);
    relocationTimer = 0;
    relocationState = kRelocationIdle;
}

// The base version is not called, so an AI cop gets no bounty for starting a pursuit.
void AICopRole::OnPursuitStarted(int32_t racer)
{
    ClearOutOfRange(racer);
}

void AICopRole::Update()
{
    if (bustPending != 0)
    {
        if (!IsBustSequenceInProgress(Self()))
            OnBustSequenceOver();
        return;
    }
    PlayerStatusManager* s = Status();
    // BeginRelocation sets takenDown together with the pending respawn, so this test must come
    // before the takedown one. Once relocation clears the respawn mark, the takedown branch makes
    // the cop visible again and resets its damage.
    if (s != nullptr && s->IsPendingRespawn(Self()))
    {
        StepRelocation();
        return;
    }
    if (takenDown != 0)
    {
        if (!IsBustSequenceInProgress(Self()))
            OnTakedownOver();
        return;
    }
    bool myTurn = false;
    if (RoleHost* h = Host())
    {
        // The turn is shared by the AI cops through the host and must be read before it is
        // advanced. It spreads the distance checks over frames instead of running one for every
        // cop each time.
        myTurn = h->aiCopTurn == Self();
        h->aiCopTurn = (h->aiCopTurn + 1) % kSlots;
    }
    UpdateSpotting();
    CheckPursuits();
    ScanBustPairs();
    CreditCrash();
    if (myTurn)
        CheckFarFromPlayer();
    // Comes last because it can start a relocation, and the steps above should first have dealt
    // with the same frame's busts.
    CheckRelocationTriggers();
}

void AICopRole::OnBustedRacer(int32_t racer)
{
    CopRole::OnBustedRacer(racer);
    // LocalIndex can be -1 as well, so without the first test a missing racer would match a
    // missing local player.
    if (racer == -1 || racer != LocalIndex())
        return;
    PushDriveRequest(kDriveBust, racer);
    RoleWorld::PostDrivenByAI(CarOf(Self()), 1);
}

void AICopRole::OnBustSequenceOver()
{
    CopRole::OnBustSequenceOver();
    const PursuitManager* p = Pursuit();
    if (p != nullptr && p->options.aiCopPostBustCallback != 0 && module != nullptr)
        if (lua_State* L = module->scriptHost.GetState())
        {
            ScriptFunctionCall call;
            call.Begin(L, kPostBustFunction, kPostBustTable);
            call.PushNumber(Self());
            call.Invoke();
            // Empties the whole Lua stack, so results of the call do not pile up; nothing may be
            // kept on it across this point.
            lua_settop(L, 0);
        }
    const Competitor* self = Active(Self());
    if (self != nullptr && self->aiDriver >= 0)
    {
        // The competitor fills the upper 32 bits and the request kind the lower: competitor 3 with
        // kind 11 gives 0x30000000B.
        ManagerCallLog::Record("Roles", "DriveRequest", uint64_t(competitor) << 32 | kDriveAfterBust);
        AICommands::PushDriveRequest(nullptr, uint32_t(self->aiDriver), kDriveAfterBust);
    }
    RoleWorld::PostDrivenByAI(CarOf(Self()), 0);
}

void AICopRole::CheckFarFromPlayer() const
{
    PlayerStatusManager* s = Status();
    if (s == nullptr)
        return;
    const float d = Distance(Self(), LocalIndex());
    // Set in both directions: a cop 600 away is hidden and shown again once a check finds it at
    // 500 or nearer.
    s->SetHidden(Self(), d > kFarFromPlayer || s->IsPendingRespawn(Self()));
}

void AICopRole::CheckRelocationTriggers()
{
    const BustingManager* b = Busting();
    const int32_t local = LocalIndex();
    if (b == nullptr || local == -1)
        return;
    for (uint32_t i = 0; const BustPair* pair = b->GetFrameBust(i); ++i)
    {
        const BustPair pr = *pair;
        // After busting the local player there is no added delay, though placement still waits for
        // the bust sequence to end.
        if (pr.aggressor == Self() && pr.victim == local)
            BeginRelocation(0.0f);
        else if (pr.aggressor == local && pr.victim == Self())
        {
            const PursuitManager* p = Pursuit();
            const float delay = p != nullptr ? p->options.copRespawnDelayAfterWrecking : 0.0f;
            // Without a positive delay the wrecked cop is not relocated; it recovers where it is,
            // through OnTakedownOver.
            if (delay > 0.0f)
            {
                BeginRelocation(delay);
                PushDriveRequest(kDriveAfterTakedown, -1);
            }
        }
    }
}

void AICopRole::BeginRelocation(float delaySeconds)
{
    if (PlayerStatusManager* s = Status())
    {
        s->SetPendingRespawn(Self(), true);
        s->SetHidden(Self(), true);
    }
    if (RoleHost* h = Host())
        h->SetInBustSequence(Self(), true);
    relocationTimer = RoleTimers::FromSeconds(delaySeconds);
    // Makes Update pass through OnTakedownOver after the relocation, which undoes the hiding and
    // the bust-sequence mark set above.
    takenDown = 1;
    relocationState = kRelocationWanted;
}

// Moves from wanted to placed to idle, at most one state per call. A failed placement leaves the
// state at wanted, so it is tried again on the next Update.
void AICopRole::StepRelocation()
{
    // The delay runs while the cop waits to be placed.
    if (relocationTimer > 0)
        RoleTimers::CountDown(relocationTimer);
    if (relocationState == kRelocationWanted)
    {
        if (TryPlacement())
            relocationState = kRelocationPlaced;
    }
    else if (relocationState == kRelocationPlaced && !RoleWorld::IsResetPending(Self()))
    {
        PushDriveRequest(kDriveAfterRelocation, -1);
        if (PlayerStatusManager* s = Status())
            s->SetPendingRespawn(Self(), false);
        relocationState = kRelocationIdle;
    }
}

bool AICopRole::TryPlacement()
{
    const CompetitorsManager* competitors = Competitors();
    if (competitors == nullptr || relocationTimer > 0 || IsBustSequenceInProgress(Self()))
        return false;
    const float toLocal = Distance(Self(), LocalIndex());
    // The cop must be at least 250 from the local player before it is moved, so that it does not
    // vanish nearby. A negative distance does not block the move.
    if (toLocal >= 0.0f && toLocal < kPlacementClearance)
        return false;
    int32_t leader = -1;
    int32_t leaderPosition = 0;
    for (int32_t r = 0; r < kSlots; ++r)
    {
        if (competitors->GetActive(r) == nullptr || CarOf(r) == -1 || competitors->IsCop(r))
            continue;
        const int32_t position = RoleWorld::GetFinishPosition(r);
        // The leader is the racer with the lowest finish position; on a tie the lower slot stays.
        if (leader == -1 || position < leaderPosition)
        {
            leader = r;
            leaderPosition = position;
        }
    }
    KoMathVPU::Vector4 routeDirection{};
    if (leader == -1 || !RoleWorld::GetCompetitorRouteDirection(leader, routeDirection))
        return false;
    float distance = kPlacementDistance;
    const float toFinish = RoleWorld::GetDistanceToFinish(leader);
    // Keeps the spot at least 100 short of the finish. With 300 to go the cop is placed 200 ahead;
    // with 400 to go the usual 250 stands. FLT_MAX is excluded as no usable distance.
    if (toFinish != FLT_MAX && toFinish - kFinishMargin <= kPlacementDistance)
        distance = toFinish - kFinishMargin;
    RoleWorld::RoadPosition found;
    const uint32_t options = RoleWorld::kPreferEventRoute | RoleWorld::kRequireStraight | RoleWorld::kRequireWide |
                             RoleWorld::kUseLeftEdge | RoleWorld::kRequireSpan;
    if (!RoleWorld::GetPositionAlongRoute(GetCarPosition(leader), routeDirection, distance, options, found))
        return false;
    const KoMathVPU::Vector4& d = found.direction;
    // A quarter turn in the ground plane gives the sideways direction: a road along z yields -1 on
    // x. A sloping road leaves these two parts shorter than 1, so they are scaled back to unit
    // length unless both are zero.
    float sx = -d.z, sz = d.x;
    const float length = std::sqrt(sx * sx + sz * sz);
    if (length > 0.0f)
    {
        sx /= length;
        sz /= length;
    }
    // Places the cop half the span in from the edge, with the span counted as 3 at most: a span of
    // 8 adds 1.5, a span of 2 adds 1.
    const float offset = found.edgeOffset + 0.5f * (found.span < kMostSideSpan ? found.span : kMostSideSpan);
    KoMathVPU::Vector4 position = found.position;
    position.x += sx * offset;
    position.z += sz * offset;
    RoleWorld::TeleportVehicle(Self(), position, found.direction, 0.0f, 0, 0);
    return true;
}
