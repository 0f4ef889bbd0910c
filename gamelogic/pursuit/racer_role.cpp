/*
 * Runs a racer's frame in a pursuit: it finds out whether the racer is caught, reacts once a bust
 * is granted, and pays bounty. A bust takes two stages: DetectBusts picks a buster and sends a
 * request, and later the busting manager's list for a frame names the racer, which leads to
 * OnBusted. From then on WaitForSequences ends the frame early until the bust sequence is over.
 * The local racer adds stop and roadblock busts, the escape cooldown and timed immunity, mostly
 * through virtual overrides, while the AI racer runs just the shared steps.
 */
#include "gamelogic/pursuit/racer_role.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "gamelogic/game_logic_module_ui.h"

#include <cmath>

#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "ui/viewmodels/scoring_view_model.h"


// ---- RacerRole -------------------------------------------------------------------------------

void RacerRole::Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler)
{
    PursuitRole::Init(c, owner, eventHandler);
    for (float& countdown : bustCountdown)
        countdown = 0.0f;
    // A zero timer is due at once, so a cop already near on the first fast frame earns the racer a
    // close call without a second's wait. closeCallDone starts at 1 so that no close call is
    // reported as over before one has happened.
    bustRequestTimer = speedTimer = closeCallTimer = 0;
    clearTimer = RoleTimers::FromSeconds(kBountySeconds);
    busted = waitingForSequence = 0;
    closeCallDone = 1;
    bustSequenceOver = 0;
}

// Undoes the status flags that busts and crashes set. The player status outlives this role, so the
// competitor would otherwise stay out of the pursuit.
void RacerRole::Shutdown()
{
    if (PlayerStatusManager* s = Status())
    {
        s->SetCanBePursued(true, Self());
        s->SetEliminated(Self(), false);
        s->SetHidden(Self(), false);
    }
}

bool RacerRole::IsAIWithRespawn() const
{
    const PursuitManager* p = Pursuit();
    const CompetitorsManager* competitors = Competitors();
    return p != nullptr && competitors != nullptr && competitors->IsAI(Self()) &&
           p->options.racerRespawnAfterBustEnabled != 0;
}

void RacerRole::OnBusted(int32_t)
{
    if (RoleHost* h = Host())
        h->SetBusted(Self(), true);
    if (handler != nullptr)
        handler->empTimer = 0.0f;
    PlayerStatusManager* s = Status();
    if (s != nullptr)
        s->SetCanBePursued(false, Self());
    // From the next frame WaitForSequences takes over, and clearing bustSequenceOver arms its
    // single call of OnBustSequenceOver for this bust.
    busted = 1;
    bustSequenceOver = 0;
    // An AI racer that will respawn is left alone here, since its respawn path does not undo an
    // elimination.
    if (s != nullptr && !IsAIWithRespawn())
        s->SetEliminated(Self(), true);
}

void RacerRole::OnBustSequenceOver()
{
    if (handler != nullptr)
        handler->empTimer = 0.0f;
    const PursuitManager* p = Pursuit();
    PlayerStatusManager* s = Status();
    // A respawn needs the option and a competitor other than the local one; otherwise the racer is
    // hidden and stays busted. Clearing busted is what lets the following frames run normally.
    if (p != nullptr && p->options.racerRespawnAfterBustEnabled != 0 && Self() != LocalIndex())
    {
        busted = 0;
        bustRequestTimer = 0;
        RoleWorld::ResetCarDamage(CarOf(Self()));
        if (RoleHost* h = Host())
            h->SetBusted(Self(), false);
        if (s != nullptr)
            s->SetCanBePursued(true, Self());
        if (handler != nullptr)
            handler->Respawn(p->options.racerRespawn);
    }
    else if (s != nullptr)
        s->SetHidden(Self(), true);
}

// Also returns true on the frame that handles the end, so a respawned racer resumes its normal
// steps one frame later. Until then the role's countdowns and bounty timers stand still.
bool RacerRole::WaitForSequences()
{
    if (busted != 0)
    {
        if (bustSequenceOver == 0 && !IsBustSequenceInProgress(Self()))
        {
            OnBustSequenceOver();
            // A racer that respawned is no longer busted; one that stays busted has had its end.
            bustSequenceOver = busted;
        }
        return true;
    }
    if (waitingForSequence != 0)
    {
        if (!IsBustSequenceInProgress(Self()))
            ClearWaitingForSequence();
        return true;
    }
    return false;
}

// DetectBusts can name the same buster frame after frame, so a half-second timer spaces the
// requests. A remote buster is sent a request, another one goes straight to the busting manager.
void RacerRole::RequestBustBy(int32_t buster)
{
    if (bustRequestTimer > 0)
        return;
    const CompetitorsManager* competitors = Competitors();
    if (competitors != nullptr && competitors->IsRemote(buster))
        SendBustRequest(buster);
    else if (BustingManager* b = Busting())
        b->RequestBust(buster, Self());
    bustRequestTimer = RoleTimers::FromSeconds(kBustRequestSeconds);
}

// Several rules can name the buster. A stopped or roadblock bust is tried first, then the recent
// collider of a crashed racer; a countdown that runs out replaces either, and the local cop near a
// crash comes last. At most one request leaves per call. The closing loop reads the busts already
// granted for this frame and runs even when the racer has no car.
void RacerRole::DetectBusts()
{
    const CompetitorsManager* competitors = Competitors();
    PlayerStatusManager* s = Status();
    const PursuitTuning tuning = PursuitTuning::Read(Pursuit());
    const float dt = PursuitWorld::FrameSeconds();
    if (PursuitWorld::IsClockRunning())
        RoleTimers::CountDown(bustRequestTimer);
    const int32_t car = CarOf(Self());
    if (car != -1 && competitors != nullptr && s != nullptr)
    {
        int32_t buster = -1;
        bool countdownsMayRun = false;
        const bool feedbackPlays = !IsOnline() && FeedbackSequences::MainSequenceId(module) != 0;
        const bool immune = handler != nullptr && handler->bustImmunity > 0.0f;
        if (!immune && !RoleWorld::IsNoBustCar(car) && !feedbackPlays)
        {
            countdownsMayRun = true;
            const int32_t other = RoleWorld::FindCarInContact(car);
            const int32_t toucher = other != -1 && other != car ? competitors->FindCompetitorByRaceCar(other) : -1;
            // Exactly zero means that no countdown is running. A running one is above zero and a
            // spent one holds kCountdownRanOut, so another touch restarts neither.
            if (toucher >= 0 && toucher < kSlots && competitors->IsCop(toucher) && bustCountdown[toucher] == 0.0f)
                bustCountdown[toucher] = tuning.contactCountdown;
            buster = CheckStoppedBust(dt);
            if (buster == -1)
                buster = CheckRoadblockBust(dt);
        }
        const bool crashed = IsCarActive(Self()) && RoleWorld::IsCarCrashed(car);
        if (buster == -1 && crashed)
        {
            const DrivingFactsManager* f = Facts();
            buster = f != nullptr ? f->GetRecentCollider(Self(), kCrashCreditSeconds) : -1;
        }
        // A countdown needs an unbroken slow stretch. One frame at the bust speed or above, in
        // either direction, or with immunity, a no-bust car or an offline feedback sequence, sets
        // the countdowns back to zero, and a new touch is needed.
        if (countdownsMayRun && std::fabs(GetCarSpeed(Self())) < tuning.bustSpeed)
        {
            for (int32_t c = 0; c < kSlots; ++c)
            {
                if (bustCountdown[c] == 0.0f)
                    continue;
                const float d = Distance(Self(), c);
                if (competitors->IsCop(c) && IsCarActive(c) && std::fabs(GetCarSpeed(c)) < tuning.bustSpeed &&
                    d >= 0.0f && d < tuning.bustRadius)
                {
                    bustCountdown[c] -= dt;
                    if (bustCountdown[c] <= 0.0f)
                    {
                        // The spent value is not zero, so the next frame counts it down and ends
                        // here again: the cop stays the buster while both remain slow and near. If
                        // two run out together the higher slot wins, because buster is
                        // overwritten.
                        bustCountdown[c] = kCountdownRanOut;
                        buster = c;
                    }
                }
                else
                    bustCountdown[c] = 0.0f;
            }
        }
        else
            for (float& countdown : bustCountdown)
                countdown = 0.0f;
        // A crash with nobody to credit. An AI racer with respawn is put back at once without a
        // bust. Online, or when the local competitor is not a cop, the racer is eliminated.
        // Offline, a local cop closer than 60 units gets the bust, and from further away nothing
        // happens this frame.
        if (crashed && buster == -1 && !s->IsEliminated(Self()))
        {
            const int32_t local = LocalIndex();
            if (IsAIWithRespawn())
                OnBustSequenceOver();
            else if (IsOnline() || !competitors->IsCop(local))
            {
                s->SetEliminated(Self(), true);
                s->SetHidden(Self(), true);
                if (RoleHost* h = Host())
                    h->SetBusted(Self(), true);
            }
            else
            {
                const float d = Distance(Self(), local);
                if (d >= 0.0f && d < kLocalCopCreditDistance)
                    buster = local;
            }
        }
        // Whichever rule named the buster, it must be able to act: not eliminated, with an active
        // car, not crashed and not in a hard stop. The range test also drops -1.
        if (buster >= 0 && buster < kSlots && !s->IsEliminated(buster) && IsCarActive(buster) &&
            !IsCarCrashed(buster) && !IsHardStopInProgress(buster))
            RequestBustBy(buster);
    }
    const BustingManager* b = Busting();
    for (uint32_t i = 0; b != nullptr && b->GetFrameBust(i) != nullptr; ++i)
        if (b->GetFrameBust(i)->victim == Self())
        {
            OnBusted(b->GetFrameBust(i)->aggressor);
            break;
        }
}

// Walks this frame's busts for those this racer dealt. Bounty is paid for a cop as victim, but the
// racer waits for the sequence whoever the victim was.
void RacerRole::ScanTakedowns()
{
    const BustingManager* b = Busting();
    const CompetitorsManager* competitors = Competitors();
    for (uint32_t i = 0; b != nullptr && competitors != nullptr && b->GetFrameBust(i) != nullptr; ++i)
    {
        const BustPair pair = *b->GetFrameBust(i);
        if (pair.aggressor != Self())
            continue;
        if (competitors->IsCop(pair.victim))
            GrantBounty(kBountyTakedown);
        SetWaitingForSequence();
    }
}

void RacerRole::UpdateBounty()
{
    if (!IsCarActive(Self()))
        return;
    const PursuitRecord* own = OwnRecord();
    const float speed = std::fabs(GetCarSpeed(Self()));
    const bool running = PursuitWorld::IsClockRunning();
    if (own != nullptr && speed > kTopSpeed && running)
    {
        // The timer needs a full second above the top speed; a slower frame, a stopped clock or a
        // lost pursuit record sets it back. At 64 frames a second the 64th fast frame pays.
        if (RoleTimers::CountDown(speedTimer))
        {
            GrantBounty(kBountyTopSpeed);
            speedTimer = RoleTimers::FromSeconds(kBountySeconds);
        }
    }
    else
        speedTimer = RoleTimers::FromSeconds(kBountySeconds);
    // Leaving here keeps the close-call timers at their values until the racer is fast again.
    if (own == nullptr || speed <= kCloseCallSpeed || !running)
        return;
    const CompetitorsManager* competitors = Competitors();
    for (uint32_t i = 0; competitors != nullptr && i < own->pursuerCount && i < PursuitRecord::kListCapacity; ++i)
    {
        const int32_t p = int32_t(own->pursuers[i]);
        const float d = Distance(Self(), p);
        // The distance is squared before the comparison: 12 units give 144, which is below 150,
        // while 13 give 169 and do not count.
        if (competitors->GetActive(p) == nullptr || CarOf(p) == -1 || !competitors->IsCop(p) || d < 0.0f ||
            !(d * d < kCloseCallDistanceSquared))
            continue;
        // The first near cop settles the frame, so several cops do not pay faster. Each near frame
        // gives clearTimer a full second again, and it starts to run once no cop is near.
        closeCallDone = 0;
        clearTimer = RoleTimers::FromSeconds(kBountySeconds);
        if (RoleTimers::CountDown(closeCallTimer))
        {
            GrantBounty(kBountyCloseCall);
            closeCallTimer = RoleTimers::FromSeconds(kBountySeconds);
        }
        return;
    }
    if (closeCallDone == 0 && RoleTimers::CountDown(clearTimer))
    {
        GrantBounty(kBountyCloseCallOver);
        closeCallDone = 1;
    }
    // With no cop near, the repeat timer is held at a full second, so the next approach has to
    // last that long before it pays.
    closeCallTimer = RoleTimers::FromSeconds(kBountySeconds);
}

void RacerRole::GrantTrafficBounty()
{
    const DrivingFactsManager* f = Facts();
    if (f == nullptr || Self() >= kSlots || f->touchedTraffic[Self()] == 0)
        return;
    const uint32_t vehicle = f->trafficTouched[Self()];
    // The facts can name the same vehicle for many frames. The touch posted below is what
    // IsTrafficTouched looks up, so one vehicle pays once.
    if (vehicle == DrivingFactsManager::kNoTraffic || RoleWorld::IsTrafficTouched(Self(), vehicle))
        return;
    GrantBounty(kBountyTraffic);
    RoleWorld::PostTrafficTouched(vehicle, Self());
}


// ---- LocalRacerRole --------------------------------------------------------------------------

void LocalRacerRole::Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler)
{
    RacerRole::Init(c, owner, eventHandler);
    for (uint8_t& b : notBustedBy)
        b = 1;
    escapeClock = immunityTimer = 0;
    cooldownSound = cooldownMessage = kNoHandle;
    roadblockBustTime = stoppedBustTime = 0.0f;
    wasInPursuit = cooldownRunning = 0;
}

// The order matters. wasInPursuit is written last, so StepPursuitEndImmunity can compare the
// previous frame with this one. StepImmunity comes after it, so the frame that grants immunity
// already counts towards it. A frame ended by WaitForSequences leaves wasInPursuit alone, and a
// pursuit that ended meanwhile is noticed on the next normal frame.
void LocalRacerRole::Update()
{
    if (WaitForSequences())
        return;
    StepPursuitEndImmunity();
    StepCooldown();
    DetectBusts();
    ScanTakedowns();
    GrantEventBounty(kEventBounty);
    GrantTrafficBounty();
    StepImmunity();
    UpdateBounty();
    wasInPursuit = OwnRecord() != nullptr ? 1 : 0;
}

void LocalRacerRole::OnPursuitStarted(int32_t)
{
    EndCooldownDisplay();
    if (PlayerStatusManager* s = Status())
        s->SetHighlighted(Self(), true);
    const PursuitManager* p = Pursuit();
    if (p != nullptr && p->options.useSilentPursuitStarts == 0)
        GrantBounty(kBountyPursuitStart);
}

void LocalRacerRole::OnPursuitEnded(int32_t, int32_t reason)
{
    if (PlayerStatusManager* s = Status())
        s->SetHighlighted(Self(), false);
    const PursuitManager* p = Pursuit();
    if (p == nullptr || Self() >= kSlots)
        return;
    // The record still counts the cop whose pursuit ends.
    const PursuitRecord& record = p->records[Self()];
    // A count of 1 therefore means that no cop will be left. With 2 the smaller escape bounty
    // reason is used and a running cooldown goes on.
    const bool lastCop = record.pursuerCount == 1;
    if ((reason == kPursuitEscaped || reason == kPursuitLeft) && p->options.useSilentPursuitStarts == 0)
        GrantBounty(lastCop ? kBountyEscapedLast : kBountyEscapedOne);
    if (lastCop)
        EndCooldownDisplay();
}

void LocalRacerRole::OnCooldownCancelled(int32_t cop)
{
    EndCooldownDisplay();
    PushMessage("Hud", kMessageCooldownCancelled, "cop", cop);
}

void LocalRacerRole::OnBusted(int32_t cop)
{
    RacerRole::OnBusted(cop);
    if (handler != nullptr)
        handler->bustImmunity = kHandlerBustImmunitySeconds;
    // OnBustSequenceOver is the counterpart: it sets the factor back to 0 and enables the car
    // group again. The two must stay paired, or the player is left without car controls.
    if (RoleHost* h = Host())
        h->localControlFactor = 1.0f;
    if (module != nullptr)
        module->controlGroups.Disable(ControlGroups::kCarGroup, 1);
    if (cop >= 0 && cop < kSlots)
        notBustedBy[cop] = 0;
}

void LocalRacerRole::OnBustSequenceOver()
{
    RacerRole::OnBustSequenceOver();
    RoleHost* h = Host();
    if (h != nullptr)
        h->localControlFactor = 0.0f;
    if (module != nullptr)
        module->controlGroups.Enable(ControlGroups::kCarGroup, 1);
    if (PlayerStatusManager* s = Status())
        s->SetCanBePursued(false, Self());
    immunityTimer = RoleTimers::FromSeconds(kBustImmunitySeconds);
    if (h != nullptr)
        h->SetLocalCompetitorController(kControllerHuman, 3, nullptr);
    RoleWorld::PostDrivenByAI(CarOf(Self()), 0);
}

void LocalRacerRole::StepPursuitEndImmunity()
{
    if (OwnRecord() != nullptr || wasInPursuit == 0)
        return;
    if (PlayerStatusManager* s = Status())
        s->SetCanBePursued(false, Self());
    immunityTimer = RoleTimers::FromSeconds(kPursuitImmunitySeconds);
}

void LocalRacerRole::StepImmunity()
{
    if (immunityTimer <= 0)
        return;
    if (RoleTimers::CountDown(immunityTimer))
    {
        immunityTimer = 0;
        if (PlayerStatusManager* s = Status())
            s->SetCanBePursued(true, Self());
    }
}

bool LocalRacerRole::MayStartCooldown() const
{
    const PlayerStatusManager* s = Status();
    const PursuitRecord* own = OwnRecord();
    if (s == nullptr || own == nullptr || !s->IsOutsideWeaponDetection(Self()))
        return false;
    for (uint32_t i = 0; i < own->pursuerCount && i < PursuitRecord::kListCapacity; ++i)
    {
        const int32_t p = int32_t(own->pursuers[i]);
        const float d = Distance(Self(), p);
        // A counted pursuer inside the record's radius blocks the start, and so does one that has
        // crashed or is in a bust sequence, however far away. A negative distance does not block.
        if (d >= 0.0f && d * d < own->radius * own->radius)
            return false;
        if (IsBustSequenceInProgress(p) || IsCarCrashed(p))
            return false;
    }
    return true;
}

void LocalRacerRole::StepCooldown()
{
    if (OwnRecord() == nullptr)
        return;
    PlayerStatusManager* s = Status();
    if (s == nullptr)
        return;
    // Once running, the cooldown is no longer checked against the cops here; it lasts until
    // EndCooldownDisplay. The clock counts microseconds and stands still with the game clock: 32
    // frames of 15625 make 500000, passed on as 0.5 s.
    if (cooldownRunning != 0)
    {
        if (PursuitWorld::IsClockRunning())
            escapeClock += PursuitWorld::FrameMicroseconds();
        s->ShowPursuitCooldown(true, float(double(escapeClock) / 1000000.0),
                               PursuitTuning::Read(Pursuit()).escapeTime);
        return;
    }
    if (!MayStartCooldown())
        return;
    cooldownRunning = 1;
    escapeClock = 0;
    if (UISoundRequestManager* sounds = module != nullptr ? GetUISoundRequestManager(module->uiManagers) : nullptr)
        sounds->RequestSound(cooldownSound, "Pursuit", UISoundRequestManager::kNumberedSound | kCooldownSound, 0, 0, 0,
                             KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
    int32_t score = 0;
    if (module != nullptr)
        ScoreTypeRecord::GetValue(module->scoring.FindScoreType(kBountyCooldown), score);
    PushMessage("Hud", kMessageCooldown, "score", score);
    GrantBounty(kBountyCooldown);
    // The handle is about to be overwritten, so an older kept message has to go first.
    RemoveMessage("Hud", cooldownMessage);
    cooldownMessage = PushMessage("Hud", kMessageCooldownKept);
}

// May be called with no cooldown running, as OnPursuitStarted does, because the sound is stopped
// only if a handle is held. escapeClock keeps its value and is zeroed when the next cooldown
// starts.
void LocalRacerRole::EndCooldownDisplay()
{
    UISoundRequestManager* sounds = module != nullptr ? GetUISoundRequestManager(module->uiManagers) : nullptr;
    if (sounds != nullptr && cooldownSound != kNoHandle)
        sounds->StopSound(cooldownSound, 0, 0.0f);
    cooldownSound = kNoHandle;
    if (PlayerStatusManager* s = Status())
        s->ShowPursuitCooldown(false, 0.0f, 0.0f);
    RemoveMessage("Hud", cooldownMessage);
    cooldownRunning = 0;
}

bool LocalRacerRole::IsExcludedFromStopBusts() const
{
    return !IsCarActive(Self()) || IsBustSequenceInProgress(Self()) || IsCarCrashed(Self()) || IsOnline() ||
           IsHardStopInProgress(Self());
}

// Adds up the time in which the stopped racer has a stopped cop within 40 units and names that cop
// once the sum exceeds 2 s. At other times the sum drains at the same rate instead of dropping to
// zero, so a short move does not lose the whole build-up.
int32_t LocalRacerRole::CheckStoppedBust(float dt)
{
    if (IsExcludedFromStopBusts())
    {
        stoppedBustTime = 0.0f;
        return -1;
    }
    const CompetitorsManager* competitors = Competitors();
    if (competitors != nullptr && std::fabs(GetCarSpeed(Self())) < kStoppedSpeed)
        for (int32_t c = 0; c < kSlots; ++c)
        {
            const float d = Distance(Self(), c);
            if (!competitors->IsCop(c) || !IsCarActive(c) || !(GetCarSpeed(c) < kStoppedSpeed) || IsCarCrashed(c) ||
                d < 0.0f || !(d < kStoppedCopDistance))
                continue;
            stoppedBustTime += dt;
            if (stoppedBustTime > kStoppedSeconds)
            {
                stoppedBustTime = kStoppedSeconds;
                return c;
            }
            // Leaving after the first matching cop adds dt once per frame, however many cops stand
            // near.
            return -1;
        }
    stoppedBustTime = stoppedBustTime > dt ? stoppedBustTime - dt : 0.0f;
    return -1;
}

// Works like the stopped bust, with 20 units to the roadblock, height included, and a limit of 5
// s. It names the roadblock's owner, who may be far away; DetectBusts checks whether that cop can
// act.
int32_t LocalRacerRole::CheckRoadblockBust(float dt)
{
    KoMathVPU::Vector4 place{};
    int32_t owner = -1;
    if (!RoleWorld::FindLiveRoadblock(place, owner) || IsExcludedFromStopBusts())
    {
        roadblockBustTime = 0.0f;
        return -1;
    }
    const KoMathVPU::Vector4 p = GetCarPosition(Self());
    const float dx = p.x - place.x, dy = p.y - place.y, dz = p.z - place.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kRoadblockDistance && GetCarSpeed(Self()) < kStoppedSpeed)
    {
        roadblockBustTime += dt;
        if (roadblockBustTime > kRoadblockSeconds)
        {
            roadblockBustTime = kRoadblockSeconds;
            return owner;
        }
        return -1;
    }
    roadblockBustTime = roadblockBustTime > dt ? roadblockBustTime - dt : 0.0f;
    return -1;
}

// ---- AIRacerRole -----------------------------------------------------------------------------

void AIRacerRole::Update()
{
    // The AI racer keeps the base versions of CheckStoppedBust and CheckRoadblockBust, which
    // return -1, so touch countdowns and crashes are what can catch it.
    if (WaitForSequences())
        return;
    DetectBusts();
    ScanTakedowns();
    GrantTrafficBounty();
    UpdateBounty();
}
