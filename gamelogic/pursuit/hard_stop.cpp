// The hard stops of heavy crashes: the busting manager freezes the crash position, plays the
// crash sequence for the viewed player, waits until the sequence hands control back (local
// player), for the view (remote) or three seconds (AI), then puts the car back on the road some
// way along it. Busts come first: a local competitor in a bust sequence leaves its hard stop.
#include <cmath>

#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/pursuit/bust_sequence.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/feedback_sequences.h"

namespace hard_stop_detail
{
// Metres per second in one mile per hour. Speeds are divided by it, so 44.704 m/s becomes 100 mph.
constexpr float kHardStopMilesPerHour = 0.44704f;
// Stands in when the car is not physical and has no velocity to read; it leads to a stop distance
// of 75.
constexpr float kDefaultCrashSpeed = 100.0f;
constexpr float kStopDistancePerMph = 0.75f;
constexpr float kAIWaitSeconds = 3.0f;
constexpr float kSecondResetDistance = 50.0f;
constexpr uint32_t kResetFlags = 118;
constexpr float kTrafficClearRadius = 120.0f;
// The wreck cause that does not end a hard stop.
constexpr int32_t kHardStopCause = 2;

RoleHost* HardStopHost(GameLogicModuleData* module)
{
    PursuitManager* p = module != nullptr ? module->modes.pursuitManager : nullptr;
    return p != nullptr ? &p->roleHost : nullptr;
}

// Mirrors the block's state into the role host, and does nothing without a pursuit manager or for
// an index that is not a slot.
void SetHardStopRecordFlag(GameLogicModuleData* module, int32_t c, bool on)
{
    if (RoleHost* h = HardStopHost(module))
        if (RoleHost::IsSlot(c))
            h->hardStop[c] = on ? 1 : 0;
}

float HardStopLength(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace hard_stop_detail
using namespace hard_stop_detail;

bool BustingManager::IsHardStopInProgress(int32_t c) const
{
    if (c < 0 || c >= kSlots)
        return false;
    // For the competitor in view a playing crash sequence counts as a hard stop by itself, even
    // when its block is idle.
    if (module != nullptr && c == module->competitors.GetCameraTargetIndex() &&
        BustSequences::IsCrashSequencePlaying(*this))
        return true;
    return hardStops[c].inProgress != 0;
}

void BustingManager::EndHardStop(int32_t c)
{
    if (c < 0 || c >= kSlots)
        return;
    HardStopBlock& h = hardStops[c];
    h.inProgress = h.resetDone = 0;
    h.stopDistance = h.timer = 0.0f;
    // The block is cleared for any slot in range, but the role host's flag only while the
    // competitor is still active.
    if (module != nullptr && module->competitors.GetActive(c) != nullptr)
        SetHardStopRecordFlag(module, c, false);
}

// Runs in two passes: the first starts, advances or ends each competitor's hard stop, the second
// notes which remote cars are crashed for the next call to compare with.
void BustingManager::UpdateHardStops()
{
    if (module == nullptr)
        return;
    CompetitorsManager& competitors = module->competitors;
    const int32_t viewed = competitors.GetCameraTargetIndex();
    for (int32_t c = 0; c < kSlots; ++c)
    {
        HardStopBlock& h = hardStops[c];
        const Competitor* record = competitors.GetActive(c);
        const int32_t car = record != nullptr ? record->car : -1;
        const PursuitWorld::CarFacts facts = car != -1 ? PursuitWorld::ReadCar(car) : PursuitWorld::CarFacts{};
        // A remote car takes part only while it is in view, so moving the camera away ends its
        // hard stop.
        if (facts.active == 0 || (competitors.IsRemote(c) && c != viewed))
        {
            if (h.inProgress != 0)
                EndHardStop(c);
            continue;
        }
        if (competitors.GetType(c) == kCompetitorLocalPlayer && IsBustSequenceInProgress(c))
        {
            if (h.inProgress != 0)
                EndHardStop(c);
            continue;
        }
        const bool wrecked = RoleWorld::IsCarCrashed(car);
        // A car normally has to be physical, but after its reset it may not be for a while, and
        // resetDone keeps the hard stop alive until that reset is finished.
        if ((facts.physical != 0 || h.resetDone != 0) && (!wrecked || RoleWorld::GetWreckCause(car) == kHardStopCause))
            UpdateHardStop(c);
        else if (h.inProgress != 0)
            EndHardStop(c);
    }
    // This has to follow the first pass. StartHardStop reads crashed as it was after the previous
    // call, so a remote car's sequence starts on the frame its crash appears; written earlier, the
    // flag would already be set and no sequence would start.
    for (int32_t c = 0; c < kSlots; ++c)
    {
        const Competitor* record = competitors.GetActive(c);
        const int32_t car = record != nullptr ? record->car : -1;
        const PursuitWorld::CarFacts facts = car != -1 ? PursuitWorld::ReadCar(car) : PursuitWorld::CarFacts{};
        hardStops[c].crashed =
            competitors.IsRemote(c) && facts.active != 0 && facts.physical != 0 && RoleWorld::GetCrashKind(car) != 0
                ? 1
                : 0;
    }
}

// Starts a hard stop when none is in progress, otherwise waits for the competitor type's own
// condition and then finishes it. The caller has already made sure of the module and an active
// record with a car.
void BustingManager::UpdateHardStop(int32_t c)
{
    if (c < 0 || c >= kSlots)
        return;
    CompetitorsManager& competitors = module->competitors;
    HardStopBlock& h = hardStops[c];
    const int32_t car = competitors.GetActive(c)->car;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    const bool eliminated = status != nullptr && status->IsEliminated(c);
    const int32_t type = competitors.GetType(c);
    if (h.inProgress == 0)
    {
        if (eliminated && type != kCompetitorRemotePlayer)
            return;
        const int32_t kind = RoleWorld::GetCrashKind(car);
        if (kind == RoleWorld::kCrashedIntoWorld)
            StartHardStop(c, true);
        else if (kind == RoleWorld::kCrashedIntoTraffic)
            StartHardStop(c, false);
        return;
    }
    if (type == kCompetitorRemotePlayer)
    {
        // The viewed remote car keeps its hard stop exactly as long as its crash sequence plays.
        h.inProgress = 0;
        // IsHardStopInProgress also answers true for the block's own flag, so that flag is lowered
        // for the question and what remains is whether the crash sequence plays.
        const bool playing = IsHardStopInProgress(c);
        h.inProgress = 1;
        if (!playing)
            EndHardStop(c);
        return;
    }
    if (type == kCompetitorLocalPlayer)
    {
        // With nothing on the main slot there is no trigger to wait for, and the local player goes
        // on at once.
        if (FeedbackSequences::IsMainRunning(module) && !BustSequences::IsReturnTriggerActive(*this))
            return;
    }
    else
    {
        // The wait stands still while the simulation clock is stopped.
        if (PursuitWorld::IsClockRunning())
            h.timer += PursuitWorld::FrameSeconds();
        if (!(h.timer > kAIWaitSeconds))
            return;
    }
    // An eliminated competitor is not put back on the road. For an AI car resetDone stops the
    // reset from being asked for again on each frame it stays pending.
    if (!eliminated && h.resetDone == 0)
    {
        const RoleWorld::Links& links = RoleWorld::GetLinks();
        if (links.resetAlongRoad != nullptr)
            links.resetAlongRoad(c, h.stopPosition, h.stopDirection, h.stopDistance, kSecondResetDistance, 0,
                                 kResetFlags);
        else
            module->roadResets.ResetAlongRoad(c, h.stopPosition, h.stopDirection, h.stopDistance,
                                              kSecondResetDistance, 0, kResetFlags);
        // The local player needs no such mark, as its hard stop ends within this same call.
        if (type == kCompetitorAI)
            h.resetDone = 1;
        if (type == kCompetitorLocalPlayer)
        {
            TrafficCommands::ClearTrafficInRadius(h.stopPosition, kTrafficClearRadius, 1);
            RaceCarCommands::Command22(uint32_t(car));
            ManagerCallLog::Record("HardStops", "LocalReset", uint64_t(uint32_t(car)));
        }
    }
    if (module->modes.IsCurrentChallengeOpenPlay())
        RoleWorld::ResetCarDamage(car);
    // Takes back what StartHardStop switched on.
    RaceCarCommands::SetVulnerableToWrecking(uint32_t(car), 0);
    // The block stays in progress until the reset is done. Its timer is already past the wait, so
    // each later update comes straight back to this check.
    if (type == kCompetitorAI && RoleWorld::IsResetPending(c))
        return;
    EndHardStop(c);
}

void BustingManager::StartHardStop(int32_t c, bool world)
{
    CompetitorsManager& competitors = module->competitors;
    HardStopBlock& h = hardStops[c];
    const int32_t type = competitors.GetType(c);
    // A remote car gets its sequence only if it was not already crashed at the last update, so
    // coming into view in the middle of a crash does not play one.
    if (type == kCompetitorLocalPlayer || (type == kCompetitorRemotePlayer && h.crashed == 0))
        BustSequences::StartCrashSequence(*this, BustSequences::ChooseCrashSequence(*this, c, world), c);
    const int32_t car = competitors.GetActive(c)->car;
    const PursuitWorld::CarFacts facts = PursuitWorld::ReadCar(car);
    h.inProgress = 1;
    // Position and direction are kept from the moment of the crash, since the car may move on
    // before the reset uses them.
    h.stopPosition = facts.transform.rows[3];
    h.stopDirection = facts.transform.rows[2];
    h.timer = 0.0f;
    // A remote car is not reset along the road from here, so it needs no distance, and neither its
    // wrecking state nor the role host's flag is touched.
    if (type == kCompetitorRemotePlayer)
    {
        h.stopDistance = 0.0f;
        return;
    }
    float speed = kDefaultCrashSpeed;
    if (facts.physical != 0)
    {
        KoMathVPU::Vector4 kept{};
        // Hitting the world can already have changed the car's velocity, so a kept velocity is
        // preferred there when there is one. Traffic crashes use the current one.
        const KoMathVPU::Vector4 v = world && RoleWorld::GetKeptVelocity(car, kept) ? kept : facts.velocity;
        speed = HardStopLength(v) / kHardStopMilesPerHour;
    }
    // The faster the crash, the further along the road the car returns: 44.704 m/s is 100 mph and
    // gives 75.
    h.stopDistance = kStopDistancePerMph * speed;
    RaceCarCommands::SetVulnerableToWrecking(uint32_t(car), 1);
    SetHardStopRecordFlag(module, c, true);
}
