/*
 * Carries the flow into a running event and back by calling the game through the Links() hooks and
 * posting commands to module inboxes. Both are requests whose effect may come later, so the states
 * that depend on a result poll for it: they return 0 from IsReadyToEnter or IsFinished and are
 * asked again. The longer sequences keep their place in a step member that OnFirstEnter resets, so
 * one-time actions are not repeated while a later step waits. Loading screens are asked for under
 * a reason number and must be withdrawn under the same number.
 */
#include "flow/behaviours/world_behaviours.h"

#include <cstdio>

#include "camera/camera_entity_module.h"
#include "core/text/unique_id.h"
#include "flow/behaviours/flow_services.h"
#include "flow/machine/flow_ids.h"
#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "network/telemetry_event.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "world/trigger_module.h"
#include "world/world_commands.h"

using namespace FlowServices;
using namespace InGameFlow;

namespace
{
constexpr DovCore::UniqueId kExitChallenge = DovCore::UniqueId::FromString("EXIT_CHAL");
constexpr DovCore::UniqueId kQueues = DovCore::UniqueId::FromString("Queues");

bool IsLoadingScreenShowing()
{
    return Ask(Links().isLoadingScreenShowing, false);
}

void Withdraw(uint32_t reason)
{
    Tell(Links().withdrawLoadingScreen, reason);
}

void PostCameraView(int32_t view)
{
    CameraViewModeCommand c{};
    c.header = ModuleCommandHeader(kCameraSetViewMode);
    c.player = 0;
    // Views 0 to 2 come from the profile setting; leaving the in-game state posts -1 instead.
    c.viewMode = view;
    Post(InboxSlot::CameraEntity, c);
}

void PostTriggers(bool on)
{
    TriggerEnableCommand c;
    c.enable = on ? 1 : 0;
    Post(InboxSlot::Trigger, c);
}

void PostPause(uint32_t id)
{
    SystemPauseCommand c{};
    c.header = ModuleCommandHeader(id);
    // Adding and removing use the same reason, so the removal matches the pause that was added.
    c.reason = kPauseMenuReason;
    Post(InboxSlot::System, c);
}

const VX::Player::PlayerModule* Players()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}

bool AnyPlayerPresent()
{
    // Without a player module the loop does not run and nobody counts as present, so the in-game
    // teardown is not held up by it.
    const VX::Player::PlayerModule* players = Players();
    for (uint32_t slot = 0; players != nullptr && slot < VX::Player::PlayerModule::kPlayerSlots; ++slot)
        if (players->HasPlayer(slot))
            return true;
    return false;
}

bool AnyRaceCarActive()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
    // Looks at car indices 0 to 7; a missing module counts as no active car.
    for (int32_t car = 0; cars != nullptr && car < 8; ++car)
        if (cars->IsCarActive(car))
            return true;
    return false;
}

const GameClock* SimClock()
{
    SystemModule* system = System();
    return system != nullptr ? system->GetSimClock() : nullptr;
}

bool IsSimulationRunning()
{
    // A missing clock counts as stopped, which keeps BPLAYIT from becoming ready or finishing.
    const GameClock* clock = SimClock();
    return clock != nullptr && clock->running != 0;
}
} // namespace

int32_t InGameFlow::CameraViewFromSetting(uint8_t setting)
{
    // The cast makes the byte signed before the range check: 2 stays 2, 3 becomes 0, and 0xFF is
    // read as -1 and becomes 0.
    const int32_t view = int8_t(setting);
    return view >= 0 && view <= 2 ? view : 0;
}

// --- LOADWORLD ---

void HSMBehaviourLoadWorld::OnFirstEnter()
{
    WorldSetNameCommand c;
    c.name = Ask(Links().getWorldName, static_cast<const char*>(nullptr));
    Post(InboxSlot::World, c);
}

uint32_t HSMBehaviourLoadWorld::ChooseExit()
{
    // The exit does not wait for the load, which has only been posted at this point.
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- BINGAME ---

void HSMBehaviourInGame::OnFirstEnter()
{
    Tell(Links().showRandomLoadingScreen, kInGameReason);
    Tell(Links().submitInGameBundle);
    entryStep = 0;
    leaveStep = 0;
}

uint32_t HSMBehaviourInGame::IsReadyToEnter()
{
    // Becoming ready takes at least three calls: the first moves to step 1, the second finds the
    // loading screen up and sets the world up, and the third returns 1.
    switch (entryStep)
    {
    case 0:
        entryStep = 1;
        return 0;
    case 1:
    {
        // Camera and triggers are switched only once the loading screen is showing, so the change
        // happens behind it.
        if (!IsLoadingScreenShowing())
            return 0;
        const int32_t view = CameraViewFromSetting(Ask(Links().getSetting, uint8_t(0), kCameraViewSetting));
        PostCameraView(view);
        Tell(Links().setCameraRequest, view, true);
        PostTriggers(true);
        Tell(Links().resetTimeOfDay);
        entryStep = 3;
        return 0;
    }
    case 3:
        return 1;
    default:
        entryStep = 3;
        return 0;
    }
}

void HSMBehaviourInGame::OnEnter()
{
    // Setup is done by now, so the screen asked for in OnFirstEnter can go.
    Withdraw(kInGameReason);
}

uint32_t HSMBehaviourInGame::IsFinished()
{
    // The teardown requests go out once, on the first call. Later calls only poll for their
    // effect.
    if (leaveStep == 0)
    {
        Tell(Links().deactivateAllCompetitors);
        // Only occupied slots get a remove command. The command is posted, so the players may
        // still be present afterwards, which is why the last line of this method checks for them.
        if (const VX::Player::PlayerModule* players = Players())
            for (uint32_t slot = 0; slot < VX::Player::PlayerModule::kPlayerSlots; ++slot)
                if (players->HasPlayer(slot))
                    Post(InboxSlot::Player, VX::Player::PlayerTwoWordCommand{
                                                ModuleCommandHeader(VX::Player::kPlayerRemove), slot, 0});
        Tell(Links().setLocalPlayerIndex, -1);
        PostTriggers(false);
        PostCameraView(-1);
        Tell(Links().setCameraRequest, -1, false);
        Tell(Links().clearInGameQueues);
        Tell(Links().abortCurrentChallenge, true);
        Withdraw(kInGameReason);
        leaveStep = 1;
    }
    if (leaveStep != 1)
        return 1;
    // No controller record counts as none bound.
    const ControllerState* controller = FirstController();
    // While the first controller still belongs to a player, the unbind request is raised again on
    // each call and the state stays. Once it is unassigned the request is lowered, so that it does
    // not outlive this state.
    if (controller != nullptr && controller->playerIndex != ControllerState::kUnassigned)
    {
        Tell(Links().setRequestUnbind, true);
        return 0;
    }
    Tell(Links().setRequestUnbind, false);
    // Finishes only when competitors, players and race cars have all gone. One that remains keeps
    // the state alive for another update.
    return !Ask(Links().isAnyCompetitorActive, false) && !AnyPlayerPresent() && !AnyRaceCarActive() ? 1 : 0;
}

// --- BPLAYIT ---

void HSMBehaviourPlayIt::OnFirstEnter()
{
    Tell(Links().showRandomLoadingScreen, kPlayItReason);
    Tell(Links().copySelectionToMode);
}

uint32_t HSMBehaviourPlayIt::IsReadyToEnter()
{
    // Both are needed: the screen must cover the start of the event, and the simulation clock must
    // be running.
    return IsLoadingScreenShowing() && IsSimulationRunning() ? 1 : 0;
}

uint32_t HSMBehaviourPlayIt::ChooseExit()
{
    return ChooseExitId(kExitChallenge.Value());
}

uint32_t HSMBehaviourPlayIt::IsFinished()
{
    // Holds the state until the clock runs, so the loading screen is not withdrawn in OnFinish
    // while the simulation stands still.
    return IsSimulationRunning() ? 1 : 0;
}

void HSMBehaviourPlayIt::OnFinish()
{
    Withdraw(kPlayItReason);
}

// --- HSM_PLAYING ---

void HSMBehaviourPlaying::OnFirstEnter()
{
    quitStep = 0;
    request.Reset();
}

uint32_t HSMBehaviourPlaying::IsFinished()
{
    // Each step stores its own number before it does anything that may wait, and a return of 0
    // resumes there on the next call. The steps fall through, so a quit with nothing to wait for
    // runs from start to end in one call.
    switch (quitStep)
    {
    case 0:
        if (Ask(Links().isRestartPending, false))
        {
            // A restart keeps the event: nothing is quit.
            quitStep = kQuitDone;
            return 0;
        }
        [[fallthrough]];
    case 1:
        quitStep = 1;
        // The event has to be sent before endChallenge, because it reads the id, progress and time
        // of the challenge still active. Time is cut to whole seconds: 83,500,000 microseconds
        // give 83. This step always runs on into the next, so neither the event nor the end
        // request is repeated.
        if (Ask(Links().isChallengeActive, false))
        {
            const NetworkModuleState* network = Network();
            const int32_t local = Ask(Links().getLocalCompetitor, int32_t(-1));
            TelemetryEvent quit = TelemetryEvent::Create(kQuitTelemetry, network);
            quit.AddIntParameter("evid", int32_t(Ask(Links().getCurrentChallengeId, 0u)));
            quit.AddFloatParameter("pgrs", Ask(Links().getTargetProximity, 0.0f, local));
            quit.AddIntParameter("time", int32_t(Ask(Links().getLocalRaceTimeUs, int64_t(0)) / 1000000));
            quit.Send(network, static_cast<NetworkModuleInput*>(
                                   GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput)));
        }
        Tell(Links().endChallenge, 1u);
        [[fallthrough]];
    case 2:
        quitStep = 2;
        // Ending may take several updates. The quit resumes here and not at step 1 until the
        // challenge is inactive.
        if (Ask(Links().isChallengeActive, false))
            return 0;
        [[fallthrough]];
    case 3:
        quitStep = 3;
        // Sent once, since the code goes straight on to step 4, where any waiting is done.
        if (Ask(Links().getEndReason, int32_t(-1)) == 1 && IsInOnlineGame())
            OnlineRequest::SendPlain(request, kLeaveGameRequest);
        [[fallthrough]];
    case 4:
        quitStep = 4;
        // The request is idle if no leave message was sent, and the wait is skipped. Otherwise it
        // is updated on each call until done, then set up afresh.
        if (request.state != NetworkRequest::kIdle)
        {
            request.Update();
            if (request.state != NetworkRequest::kDone)
                return 0;
            request.Init();
        }
        Tell(Links().resetSelection);
        quitStep = kQuitDone;
        return 1;
    case kQuitDone:
        return 1;
    default:
        quitStep = kQuitDone;
        return 0;
    }
}

void HSMBehaviourPlaying::OnFinish()
{
    // Clears the request in case the state finishes with one still held.
    request.Clear();
    Tell(Links().releaseCompetitorCars);
    Withdraw(kResultsReason);
}

// --- BPAUSED ---

void HSMBehaviourPaused::OnFirstEnter()
{
    if (!IsInOnlineGame())
        PostPause(kSystemAddPauseReason);
}

void HSMBehaviourPaused::OnFinish()
{
    if (!IsInOnlineGame())
        PostPause(kSystemRemovePauseReason);
}

// --- PAUSEMSGS ---

void HSMBehaviourPauseMessages::SetPaused(bool paused)
{
    // Pausing and resuming walk the same parameter list, so the queues paused on entry are the
    // ones resumed on finish. Without the parameter only the UI's messages are switched.
    if (const HSMParameter* queues = FindParameter(kQueues.Value()))
        for (int32_t i = 0; i < queues->valueCount; ++i)
        {
            const char* text = queues->GetText(i);
            if (text == nullptr)
                continue;
            char name[kNameChars + 1];
            // Names longer than 256 characters are cut; the extra byte holds the terminator.
            std::snprintf(name, sizeof name, "%s", text);
            Ask(Links().setQueuePaused, false, name, paused);
        }
    Tell(Links().setMessagesPaused, paused);
}

void HSMBehaviourPauseMessages::OnFirstEnter()
{
    SetPaused(true);
}

void HSMBehaviourPauseMessages::OnFinish()
{
    SetPaused(false);
}

// --- FREEZE_CAR ---

void HSMBehaviourFreezeCar::OnFirstEnter()
{
    Tell(Links().setHandbrakeFloor, 1.0f);
}

void HSMBehaviourFreezeCar::OnFinish()
{
    // Sets the floor to zero and does not bring back an earlier value.
    Tell(Links().setHandbrakeFloor, 0.0f);
}

// --- pass-through and query states ---

uint32_t HSMBehaviourLoadFm::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourUnloadFm::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourIsInOnlineGame::ChooseExit()
{
    return ChooseExitId(IsInOnlineGame() ? FlowIds::Yes.Value() : FlowIds::No.Value());
}

uint32_t HSMBehaviourClearUIPostFx::ChooseExit()
{
    // The request is dropped when the exit is chosen, not on entry.
    Tell(Links().clearPostFxRequest);
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- SETSPAWNPOS ---

uint32_t HSMBehaviourSetSpawnPosition::ChooseExit()
{
    const uint32_t startPoint = Ask(Links().getSelectedStartPoint, 0u);
    // Zero means that no start point is selected; spawn position and grid slot then stay as they
    // are.
    if (startPoint == 0)
        return ChooseExitId(FlowIds::Exit.Value());
    uint32_t first = 0;
    uint32_t second = 0;
    // If the lookup fails, the spawn position is left alone, but the grid slot is still tried
    // below.
    if (Ask(Links().findStartPoint, false, startPoint, first, second))
    {
        const uint32_t side = Ask(Links().getSelectedStartSide, 0u);
        // Side 0 takes the first value and side 1 the second; any other side sets 0.
        Tell(Links().setSpawnPosition, side == 0 ? first : side == 1 ? second : 0u);
    }
    // A start point the list does not hold leaves the competitor's grid slot as it is.
    const int32_t index = Ask(Links().getStartPointIndex, int32_t(-1), startPoint);
    if (index >= 0)
        Tell(Links().setLocalGridSlot, index);
    return ChooseExitId(FlowIds::Exit.Value());
}
