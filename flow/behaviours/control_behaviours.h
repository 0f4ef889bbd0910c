#pragma once
// The general-purpose states of the flow graph: containers that only run their children, states
// that end at once, wait for time, for an input, for a bound value or for a module, choose a
// random exit, or hold a game-wide flag while they run. Only the hooks named differ from the base.
#include <cstdint>

#include "core/time/game_clock.h"
#include "flow/machine/hsm_behaviour.h"
#include "resource/binding/binding_path.h"

// HSB_RUNCHILD: runs its children; its updating phase ends through a child's exit of action 2 or
// its parent.
class RunChildBehaviour : public HSMBehaviour
{
};

// HSB_DEBSKIP: a plain container as well.
class DebugSkipBehaviour : public HSMBehaviour
{
};

// States that take "EXIT" as soon as they are updating.
class ExitAtOnceBehaviour : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HSB_PLCHLDR: also what an unregistered type of node kind 1 or 2 runs as.
class PlaceholderBehaviour : public ExitAtOnceBehaviour
{
};

// HSB_STRSCRPT.
class StartScriptBehaviour : public ExitAtOnceBehaviour
{
};

// LOCALECHECK.
class LocaleCheckBehaviour : public ExitAtOnceBehaviour
{
};

// LOAD_ALL: sets the load-all byte the data-loading modules wait for, then takes "EXIT".
class LoadAllBehaviour : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// BWAIT4GFX: takes "EXIT" at once but finishes only once the graphics module runs.
class WaitForGraphicsBehaviour : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
};

// HSB_RUNNING: holds the game-logic module's flow-running flag at 1 while it runs and gives the
// flag back its old value when it finishes, so nested ones restore in reverse order.
class FlowRunningBehaviour : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;

    uint8_t savedFlag = 0;
};

// BDELAY: one delay per phase ("EnterTime", "UpdateTime", "LeaveTime", seconds of game time).
class DelayBehaviour : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;

    float enterTime = 0.0f;
    float updateTime = 0.0f;
    float leaveTime = 0.0f;
    float enterClock = 0.0f;
    float updateClock = 0.0f;
    float leaveClock = 0.0f;
};

// WAIT4TIME: takes "EXIT" once "TIME" seconds of game time have passed.
class WaitForTimeBehaviour : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    MicrosecondTimer timer;
};

// RANDOM_EXIT: one of its own exits, picked from the game time. Without exits to pick from
// (or on the root) it waits.
class RandomExitBehaviour : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
    // The index the game time t gives among n exits (n > 0).
    static uint32_t PickIndex(uint64_t t, uint32_t n);
};

// EXITBINDTRUE: takes "EXIT" once the value the "Binding Path" parameter names reads true.
class ExitOnBindingBehaviour : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    DovBinding::BindingPath path;
};

// WAITFORANYCO: a press of anything by player 0 followed by a step without input.
class WaitForAnyInputBehaviour : public HSMBehaviour
{
public:
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;

    uint8_t pressedSeen = 0;
};

// WAITSYSMENU: takes "EXIT" once the platform's system-menu flag equals the "ACTIVE" flag.
class WaitForSystemMenuBehaviour : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HSB_UI_DEB: takes "EXIT" once no menu direction, accept or cancel is down and no direction's
// auto-repeat pulse is set.
class MenuDebounceBehaviour : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HORN_PRESS: never exits by itself; counts its countdown down while the simulation runs.
class HornPressBehaviour : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    float countdown = 0.0f;
    uint32_t pressed = 0;
};
