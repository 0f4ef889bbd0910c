/*
 * Runs the phases of the flow's simple states. A state is polled through IsReadyToEnter, then
 * ChooseExit, then IsFinished; 0 means stay in the phase, and one update can pass through several
 * phases. OnFirstEnter runs before the first poll and resets what the polls add to. Clocks,
 * controllers and graphics are looked up through the module directory on each call, so a module
 * that is absent makes a state wait or see no input instead of failing.
 */
#include "flow/behaviours/control_behaviours.h"

#include "app/modules/module_directory.h"
#include "core/math/file_time_random.h"
#include "app/platform/platform_window.h"
#include "flow/global_load_all_flag.h"
#include "flow/machine/flow_ids.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/system_module.h"
#include "resource/binding/typed_binding_readers.h"

namespace
{
const GameClock* FlowGameClock()
{
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    return system != nullptr ? system->GetGameClock() : nullptr;
}

// Step x scale of the game clock, in seconds: what one update step advances game time by.
float StepGameTime()
{
    // Without a clock the step is 0, so a positive delay holds while a delay of 0 still passes.
    const GameClock* clock = FlowGameClock();
    return clock != nullptr ? clock->step * clock->scale : 0.0f;
}

const ControllerState* LocalController()
{
    const PeripheralsModule* peripherals = FindModule<PeripheralsModule>(HandleSlot::Peripherals);
    return peripherals != nullptr ? peripherals->GetControllerState(0) : nullptr;
}
} // namespace

uint32_t ExitAtOnceBehaviour::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t LoadAllBehaviour::ChooseExit()
{
    // The flag is global and this state does not clear it again on leaving.
    GlobalLoadAllFlag = 1;
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t WaitForGraphicsBehaviour::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t WaitForGraphicsBehaviour::IsFinished()
{
    // A missing graphics module counts as not running, so the state stays in its leaving phase,
    // with its exit already chosen, until the module is there and runs.
    const GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics);
    return graphics != nullptr && graphics->IsRunning() ? 1 : 0;
}

void FlowRunningBehaviour::OnFirstEnter()
{
    if (GameLogicModuleData* owner = Owner())
    {
        // The old value has to be read before the 1 is written, or OnFinish would put back 1
        // whatever was there.
        savedFlag = owner->flowFlags[GameLogicModuleData::kFlowRunningFlag];
        owner->flowFlags[GameLogicModuleData::kFlowRunningFlag] = 1;
    }
}

void FlowRunningBehaviour::OnFinish()
{
    if (GameLogicModuleData* owner = Owner())
        owner->flowFlags[GameLogicModuleData::kFlowRunningFlag] = savedFlag;
}

void DelayBehaviour::OnFirstEnter()
{
    enterTime = GetRealParameter(FlowIds::EnterTime.Value());
    updateTime = GetRealParameter(FlowIds::UpdateTime.Value());
    leaveTime = GetRealParameter(FlowIds::LeaveTime.Value());
    enterClock = updateClock = leaveClock = 0.0f;
}

uint32_t DelayBehaviour::IsReadyToEnter()
{
    // The step is added before the comparison, so the first poll already counts one step. At 1/60
    // s per step, 0.04 s is reached on the third poll (0.0167, 0.0333, 0.05), and a time of 0 or
    // less passes on the first.
    enterClock += StepGameTime();
    return enterClock >= enterTime ? 1 : 0;
}

uint32_t DelayBehaviour::ChooseExit()
{
    updateClock += StepGameTime();
    return updateClock >= updateTime ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

uint32_t DelayBehaviour::IsFinished()
{
    leaveClock += StepGameTime();
    return leaveClock >= leaveTime ? 1 : 0;
}

void WaitForTimeBehaviour::OnFirstEnter()
{
    timer.SetFromSeconds(GetRealParameter(FlowIds::Time.Value()));
}

uint32_t WaitForTimeBehaviour::ChooseExit()
{
    // Without a clock the timer keeps its count and the state goes on waiting.
    if (const GameClock* clock = FlowGameClock())
        timer.Tick(*clock);
    return timer.IsExpired() ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

// The generator is seeded afresh from t, so equal times give equal picks. The remainder keeps the
// index below n: at t = 0 the value 2877900904 gives 2877900904 % 3 = 1, the second of three
// exits.
uint32_t RandomExitBehaviour::PickIndex(uint64_t t, uint32_t n)
{
    FileTimeRandom random(t);
    return random.Next() % n;
}

uint32_t RandomExitBehaviour::ChooseExit()
{
    // Nothing to choose from: the root has no exits, nor has a child record that lists none.
    if (childRecord == nullptr || childRecord->exitCount <= 0)
        return 0;
    const GameClock* clock = FlowGameClock();
    const uint32_t index = PickIndex(clock != nullptr ? clock->timeUs : 0, uint32_t(childRecord->exitCount));
    return ChooseExitId(childRecord->exits.Get()[index].exitId);
}

void ExitOnBindingBehaviour::OnFirstEnter()
{
    GameLogicModuleData* owner = Owner();
    const char* text = GetParameterText(FlowIds::BindingPath.Value());
    // The path is replaced first, so nothing parsed on an earlier entry survives when the
    // parameter has no text.
    path = DovBinding::BindingPath();
    if (text != nullptr)
        path.Parse(text, owner != nullptr ? &owner->bindingManager : nullptr);
}

uint32_t ExitOnBindingBehaviour::ChooseExit()
{
    GameLogicModuleData* owner = Owner();
    if (path.componentCount < 1 || owner == nullptr)
        return 0;
    DovBinding::BoolBindingReader reader(&path, &owner->bindingManager);
    uint8_t value = 0;
    reader.Read(&value);
    // A failed read counts as not true, so a path that does not resolve keeps the state waiting.
    return !reader.HasFailed() && value != 0 ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

// Entry is never held up; the hook serves to forget a press seen in an earlier run.
uint32_t WaitForAnyInputBehaviour::IsReadyToEnter()
{
    pressedSeen = 0;
    return 1;
}

uint32_t WaitForAnyInputBehaviour::ChooseExit()
{
    const PeripheralsModule* peripherals = FindModule<PeripheralsModule>(HandleSlot::Peripherals);
    uint32_t event = 0;
    const bool input = peripherals != nullptr && peripherals->DetectInput(0, &event, 1);
    // The first step with input only sets the mark and never exits. A button held from the start
    // therefore has to be let go first, and the exit comes on the first later step without input.
    if (pressedSeen == 0)
    {
        if (input)
            pressedSeen = 1;
        return 0;
    }
    return input ? 0 : ChooseExitId(FlowIds::Exit.Value());
}

uint32_t WaitForSystemMenuBehaviour::ChooseExit()
{
    const bool wanted = GetFlagParameter(FlowIds::Active.Value());
    return PlatformWindow::GetPlatformFlag() == wanted ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

uint32_t MenuDebounceBehaviour::ChooseExit()
{
    const ControllerState* controller = LocalController();
    // With no controller there is nothing to wait for, so the exit is taken at once.
    if (controller != nullptr)
    {
        for (MenuAction action : {kMenuUp, kMenuDown, kMenuLeft, kMenuRight, kMenuAccept, kMenuCancel})
            if (controller->IsMenuActionDown(action))
                return 0;
        for (uint8_t pulse : controller->repeatPulses)
            if (pulse != 0)
                return 0;
    }
    return ChooseExitId(FlowIds::Exit.Value());
}

void HornPressBehaviour::OnFirstEnter()
{
    countdown = 0.0f;
    pressed = 0;
}

uint32_t HornPressBehaviour::ChooseExit()
{
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    const GameClock* sim = system != nullptr ? system->GetSimClock() : nullptr;
    // The test is for not negative, so a countdown of 0 is still lowered once, to -1/60 at normal
    // speed, and then stays there. The simulation clock is used here, not the game clock the
    // delays use.
    if (pressed == 0 && sim != nullptr && sim->running != 0 && !(countdown < 0.0f))
        countdown -= sim->step * sim->scale;
    return 0;
}
