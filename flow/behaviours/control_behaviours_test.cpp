/*
 * Drives each control state through a real state machine and checks in which update it exits and
 * by which exit. The fixture puts its own system, peripherals and graphics modules into the global
 * module directory, so a test steers a state by changing clock, controller or graphics fields
 * between updates. Start loads a small graph, usually one made by Under, and UpdatesToExit then
 * steps the machine until the root finishes. Tests that run several cases replace machine and
 * graph for each one, while the modules and the owner carry over.
 */
#include "flow/behaviours/control_behaviours.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_directory.h"
#include "flow/global_load_all_flag.h"
#include "flow/machine/flow_log.h"
#include "flow/machine/hsm_test_graph.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/system_module.h"

namespace
{
using namespace hsm_test;

// One state of the given type under a plain root, with its parameters and exits; the root's
// record lists its exits as finishing ones, so the root shows which exit it took.
std::vector<NodeSpec> Under(const char* type, std::vector<ParameterSpec> parameters = {},
                            std::vector<std::string> exits = {"EXIT"})
{
    // The action 2 makes an exit finish the root, and the "OUT_" prefix tells the root's exit from
    // the state's own: a state leaving by "A" shows as "OUT_A" on the root.
    ChildSpec record{"STATE", {}};
    for (const std::string& e : exits)
        record.exits.push_back({e, 2, "OUT_" + e, {}});
    return {{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"", "STATE"}}}}, {record}, {}},
            {type, "STATE", 0, {}, {}, parameters}};
}

// Holds the modules, the owner, the graph and the machine of one test. The directory stores only
// pointers to the handles below, so its slots must be given back before these members are
// destroyed; TearDown does that.
class ControlBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FlowLog::SetQuiet(true);
        ModuleDirectory& d = GetModuleDirectory();
        // The slots belong to the whole process, so their old contents are kept for TearDown;
        // otherwise later tests would find handles of a destroyed fixture.
        saved[0] = d.GetHandleSlot(HandleSlot::System);
        saved[1] = d.GetHandleSlot(HandleSlot::Peripherals);
        saved[2] = d.GetHandleSlot(HandleSlot::Graphics);
        system->gameClock.step = 1.0f / 60.0f;
        system->gameClock.scale = 1.0f;
        system->gameClock.running = 1;
        // This is a copy: a test that later changes one clock leaves the other as it was.
        system->simClock = system->gameClock;
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
        peripherals->controllerState.playerIndex = 0;
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::System, saved[0]);
        d.SetHandleSlot(HandleSlot::Peripherals, saved[1]);
        d.SetHandleSlot(HandleSlot::Graphics, saved[2]);
        FlowLog::SetQuiet(false);
    }
    // ASSERT_TRUE needs a function that returns void. When loading fails, it returns before the
    // machine is started.
    void Start(const std::vector<NodeSpec>& nodes)
    {
        ASSERT_TRUE(graph->Load(nodes, "ROOT", "HSB_RUNCHILD"));
        graph->Start(machine, owner.get());
    }
    // The result is null once the root has removed its child, and a pointer kept from here is good
    // only while the state stays in the graph.
    HSMBehaviour* State() const { return machine.GetRoot()->firstChild; }
    // Updates until the root has taken its exit; the number of updates, or 0 within `limit`.
    uint32_t UpdatesToExit(uint32_t limit)
    {
        // Counting starts at 1 so that 0 is free to mean no exit. Only the updates of this call
        // count: a test that has already updated once must add that one itself.
        for (uint32_t u = 1; u <= limit; ++u)
        {
            machine.Update();
            if (machine.GetRoot()->runState == kHSMFinished)
                return u;
        }
        return 0;
    }
    uint64_t RootExit() const { return machine.GetRoot()->exitId; }

    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    std::unique_ptr<PeripheralsModule> peripherals = std::make_unique<PeripheralsModule>();
    std::unique_ptr<GraphicsModule> graphics = std::make_unique<GraphicsModule>();
    ModuleHandle systemHandle{system.get()};
    ModuleHandle peripheralsHandle{peripherals.get()};
    ModuleHandle graphicsHandle{graphics.get()};
    void* saved[3] = {};
    std::unique_ptr<GameLogicModuleData> owner = std::make_unique<GameLogicModuleData>();
    std::unique_ptr<LoadedGraph> graph = std::make_unique<LoadedGraph>();
    // Declared last and so destroyed first, while the graph and the owner it was started with
    // still exist.
    HierarchicalStateMachine machine;
};

TEST_F(ControlBehaviourTest, StatesThatEndAtOnceTakeExitInTheirFirstUpdate)
{
    for (const char* type : {"HSB_PLCHLDR", "HSB_STRSCRPT", "LOCALECHECK", "LOAD_ALL"})
    {
        // The machine is replaced before the graph, so it lets go of the old states while the
        // graph they were started from still exists.
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        // Cleared for each type, so a 1 found afterwards was set by this very state.
        GlobalLoadAllFlag = 0;
        Start(Under(type));
        EXPECT_EQ(UpdatesToExit(1), 1u) << type;
        EXPECT_EQ(RootExit(), Id("OUT_EXIT")) << type;
        EXPECT_EQ(GlobalLoadAllFlag, std::string(type) == "LOAD_ALL" ? 1 : 0) << type;
    }
    // The flag outlives the test, so it is put back for whatever runs next in the process.
    GlobalLoadAllFlag = 0;
}

// None of these states has a child here, so no exit can come from below. HORN_PRESS is among them
// because its ChooseExit returns 0 on every path.
TEST_F(ControlBehaviourTest, ContainersNeverExitByThemselves)
{
    for (const char* type : {"HSB_RUNCHILD", "HSB_DEBSKIP", "HORN_PRESS", "HSB_RUNNING"})
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        Start(Under(type));
        EXPECT_EQ(UpdatesToExit(5), 0u) << type;
        EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating)) << type;
    }
}

TEST_F(ControlBehaviourTest, WaitForGraphicsExitsAtOnceButFinishesOnlyWhenGraphicsRuns)
{
    Start(Under("BWAIT4GFX"));
    // Any value other than kRunning would do here; it only has to make IsRunning false.
    graphics->state = 6;
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMLeaving));
    // The exit is already fixed while the state is still leaving, so the three updates below wait
    // on IsFinished alone.
    EXPECT_EQ(State()->exitId, Id("EXIT"));
    EXPECT_EQ(UpdatesToExit(3), 0u);
    graphics->state = GraphicsModule::kRunning;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Id("OUT_EXIT"));
}

TEST_F(ControlBehaviourTest, DelayRunsOnePhaseDelayAfterAnother)
{
    struct Case
    {
        const char* enter;
        const char* update;
        const char* leave;
        // The update in which the root finishes. With three delays of 0.02 s, each needs two polls
        // (0.0167, 0.0333), but the next phase is first polled in the update that ended the one
        // before, so they end in updates 2, 3 and 4 and not in 2, 4 and 6.
        uint32_t updates;
    };
    // At 1/60 s per update; the times sit between steps, so rounding decides nothing. A phase's
    // clock starts with its first poll, so the phases run one after the other.
    const Case cases[] = {
        {"0", "0", "0", 1},       {"0.04", "0", "0", 3},       {"0", "0.04", "0", 3}, {"0", "0", "0.04", 3},
        {"0.02", "0.02", "0", 3}, {"0.02", "0.02", "0.02", 4}, {"-1", "-1", "-1", 1},
    };
    for (const Case& c : cases)
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        Start(Under("BDELAY",
                    {{"EnterTime", {c.enter}}, {"UpdateTime", {c.update}}, {"LeaveTime", {c.leave}}}));
        // The limit of 20 is far above the largest expected count, so a delay that never ends
        // shows as 0.
        EXPECT_EQ(UpdatesToExit(20), c.updates) << c.enter << " " << c.update << " " << c.leave;
    }
}

TEST_F(ControlBehaviourTest, DelayAddsStepTimesScaleToTheClocksItIsIn)
{
    Start(Under("BDELAY", {{"EnterTime", {"1"}}, {"UpdateTime", {"1"}}, {"LeaveTime", {"1"}}}));
    // Set after Start, which is early enough: the enter clock is first advanced in the update
    // below.
    system->gameClock.scale = 0.5f;
    machine.Update();
    // The pointer can be kept through the updates below, as the enter delay of 1 s is not reached
    // and the state stays in place.
    const auto* delay = static_cast<const DelayBehaviour*>(State());
    EXPECT_FLOAT_EQ(delay->enterTime, 1.0f);
    EXPECT_FLOAT_EQ(delay->enterClock, 0.5f / 60.0f);
    // Still exactly 0, because ChooseExit is not polled before the enter delay is over.
    EXPECT_EQ(delay->updateClock, 0.0f);
    system->gameClock.scale = 0.0f;
    for (int u = 0; u < 10; ++u)
        machine.Update();
    EXPECT_FLOAT_EQ(delay->enterClock, 0.5f / 60.0f) << "a paused clock holds the delay";
}

TEST_F(ControlBehaviourTest, WaitForTimeRemovesTheTruncatedStepAndExitsInThe31stUpdate)
{
    Start(Under("WAIT4TIME", {{"TIME", {"0.5"}}}));
    machine.Update();
    const auto* wait = static_cast<const WaitForTimeBehaviour*>(State());
    // One step is 16666.67 microseconds, and the timer takes off the whole part only.
    EXPECT_EQ(wait->timer.count, 500000 - 16666);
    // Thirty ticks remove 30 x 16666 = 499980 and leave 20, so the timer is not yet expired in
    // update 30. The next tick uses up the rest; without the truncation the count would come out
    // differently.
    EXPECT_EQ(UpdatesToExit(40), 30u) << "29 more waits, the 31st update exits";
    EXPECT_EQ(RootExit(), Id("OUT_EXIT"));

    // A paused clock does not count down.
    machine = HierarchicalStateMachine();
    graph = std::make_unique<LoadedGraph>();
    Start(Under("WAIT4TIME", {{"TIME", {"0.5"}}}));
    system->gameClock.scale = 0.0f;
    EXPECT_EQ(UpdatesToExit(100), 0u);
    // The count is still the full 0.5 s, so the steps of a stopped clock take off nothing, not
    // even a rounding remainder.
    EXPECT_EQ(static_cast<const WaitForTimeBehaviour*>(State())->timer.count, 500000);
}

TEST_F(ControlBehaviourTest, RandomExitPicksFromTheGameTimeAmongItsOwnExits)
{
    // The high words of the generator's state for a few times, worked out by hand from the
    // constants: index = high word mod the exit count.
    EXPECT_EQ(RandomExitBehaviour::PickIndex(0, 7), 2877900904u % 7);
    EXPECT_EQ(RandomExitBehaviour::PickIndex(1, 7), 1812158119u % 7);
    EXPECT_EQ(RandomExitBehaviour::PickIndex(16666, 7), 898407771u % 7);
    EXPECT_EQ(RandomExitBehaviour::PickIndex(123456789, 1000), 4179796098u % 1000);
    // A count of 2^31 does not fit a signed 32-bit integer. The remainder is 3335255413 -
    // 2147483648 = 1187771765 and comes out right only with unsigned arithmetic.
    EXPECT_EQ(RandomExitBehaviour::PickIndex(5000000, 1u << 31), 3335255413u % (1u << 31));
    struct Case
    {
        uint64_t time;
        const char* exit;
    };
    // Three exits, all of action 0 as far as the pick is concerned.
    for (const Case& c : {Case{0, "B"}, Case{2, "A"}, Case{5000, "C"}})
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        // The first node is the root, and its child record lists the exits that are changed below
        // to action 0, which removes the state where action 2 would finish the root.
        std::vector<NodeSpec> nodes = Under("RANDOM_EXIT", {}, {"A", "B", "C"});
        for (ExitSpec& e : nodes[0].children[0].exits)
            e.action = 0;
        Start(nodes);
        // The pick reads the clock when ChooseExit is polled, so the time can be set after Start
        // but must be set before the update.
        system->gameClock.timeUs = c.time;
        machine.Update();
        EXPECT_EQ(State(), nullptr) << c.time << ": its exit of action 0 ends it";
    }
    // The exit taken is visible on the state itself before its parent removes it.
    for (const Case& c : {Case{0, "B"}, Case{2, "A"}, Case{5000, "C"}})
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        Start(Under("RANDOM_EXIT", {}, {"A", "B", "C"}));
        system->gameClock.timeUs = c.time;
        EXPECT_EQ(UpdatesToExit(1), 1u);
        // Time 0 gives 2877900904 % 3 = 1 and so "B", the second name in the list. The order of
        // the names passed to Under therefore matters.
        EXPECT_EQ(RootExit(), Id((std::string("OUT_") + c.exit).c_str())) << c.time;
    }
}

TEST_F(ControlBehaviourTest, RandomExitWithNothingToChooseWaits)
{
    // An empty exit list reaches the check for a count of 0, which also keeps the remainder in
    // PickIndex from dividing by zero. The root case below reaches the check for a null record.
    Start(Under("RANDOM_EXIT", {}, {}));
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    // As the root it has no record of exits either.
    machine = HierarchicalStateMachine();
    graph = std::make_unique<LoadedGraph>();
    ASSERT_TRUE(graph->Load({{"RANDOM_EXIT", "ROOT", 0, {{"GO", 1, {}}}, {}, {}}}, "ROOT", "RANDOM_EXIT"));
    graph->Start(machine, owner.get());
    EXPECT_EQ(UpdatesToExit(3), 0u);
}

TEST_F(ControlBehaviourTest, NestedFlowRunningStatesRestoreTheFlagInReverseOrder)
{
    // OUTER holds INNER holds a wait; when the wait ends both finish in the same update.
    Start(
        {{"HSB_RUNCHILD",
          "ROOT",
          0,
          {{"GO", 1, {{"GO", "OUTER"}}}},
          {{"OUTER", {{"EXIT", 2, "DONE", {}}}}},
          {}},
         {"HSB_RUNNING",
          "OUTER",
          0,
          {{"GO", 1, {{"GO", "INNER"}}}},
          {{"INNER", {{"EXIT", 2, "EXIT", {}}}}},
          {}},
         {"HSB_RUNNING", "INNER", 0, {{"GO", 1, {{"", "WAIT"}}}}, {{"WAIT", {{"EXIT", 2, "EXIT", {}}}}}, {}},
         {"WAIT4TIME", "WAIT", 0, {}, {}, {{"TIME", {"0.04"}}}}});
    uint8_t& flag = owner->flowFlags[GameLogicModuleData::kFlowRunningFlag];
    // Start does not run OnFirstEnter yet, so the value set here is the one the outer state will
    // find and save.
    flag = 0;
    machine.Update();
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(static_cast<const FlowRunningBehaviour*>(State())->savedFlag, 0);
    // The inner state enters after the outer one has written its 1, so it saves 1 and not the
    // original 0.
    EXPECT_EQ(static_cast<const FlowRunningBehaviour*>(State()->firstChild)->savedFlag, 1);
    // The wait is 40000 microseconds. The update above took off 16666, the next leaves 6668 and
    // the one after uses up the rest, so two more updates are needed.
    EXPECT_EQ(UpdatesToExit(5), 2u);
    EXPECT_EQ(RootExit(), Id("DONE"));
    // The inner state puts back 1 first and the outer then 0. In the opposite order the flag would
    // end at 1, so this value checks the order of finishing too.
    EXPECT_EQ(flag, 0) << "the outer state's saved value is the one left";

    // One that finds the flag set leaves it set.
    machine = HierarchicalStateMachine();
    graph = std::make_unique<LoadedGraph>();
    Start(Under("HSB_RUNNING"));
    // Set after Start and before the first update, so the state saves a 1.
    flag = 1;
    machine.Update();
    // The state has no child and never chooses an exit, so it is ended by hand to make OnFinish
    // run in the next update.
    State()->MarkExitDecided();
    machine.Update();
    EXPECT_EQ(flag, 1);
}

TEST_F(ControlBehaviourTest, ExitOnBindingWaitsForTheBoundValueToReadTrue)
{
    struct Door
    {
        uint8_t open;
        float angle;
    } door = {0, 0.0f};
    owner->bindingHeap.Init(owner->bindingHeapMemory, GameLogicModuleData::kBindingHeapBytes);
    DovBinding::BindingManager& m = owner->bindingManager;
    // The type comes first, since the fields name it, and the object names it as well. All are
    // registered once, outside the loop, because the owner and its binding manager serve every
    // case.
    ASSERT_TRUE(m.RegisterType("Door", sizeof(Door), "a door"));
    ASSERT_TRUE(m.RegisterField("Door", "Open", nullptr, offsetof(Door, open), 1,
                                DovBinding::EBindingValueType::Bool, 0, ""));
    ASSERT_TRUE(m.RegisterField("Door", "Angle", nullptr, offsetof(Door, angle), 1,
                                DovBinding::EBindingValueType::Float, 0, ""));
    // The manager is given the address of the local variable. The loop assigns new contents to
    // that same variable, so the binding sees each change without registering again.
    ASSERT_TRUE(m.RegisterObject("FrontDoor", "Door", &door, ""));
    struct Case
    {
        const char* path;
        bool exitsOnceSet;
    };
    // The float field shows that a number other than 0, here 12.5, reads as true. The last two
    // cases, an unknown field and text that is no path, must wait however the door is set.
    for (const Case& c : {Case{"FrontDoor.Open", true}, Case{"FrontDoor.Angle", true},
                          Case{"FrontDoor.Missing", false}, Case{"not a path((", false}})
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        door = {0, 0.0f};
        Start(Under("EXITBINDTRUE", {{"Binding Path", {c.path}}}));
        EXPECT_EQ(UpdatesToExit(2), 0u) << c.path;
        door = {1, 12.5f};
        EXPECT_EQ(UpdatesToExit(2) != 0, c.exitsOnceSet) << c.path;
    }
}

TEST_F(ControlBehaviourTest, WaitForAnyInputNeedsAPressAndThenAStepWithout)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> states; // the accelerate action's state, update by update
        // Counted from 1, with 0 for a state that does not exit during the listed updates.
        uint32_t exitsAt;
    };
    // States 1 and 2 count as input, 0 and 3 do not. In the second case the press is seen in
    // update 2 and the first step without input is update 3.
    const Case cases[] = {
        {"no input never exits", {0, 0, 0, 0}, 0},
        {"a press and a release", {0, 2, 0, 0}, 3},
        {"held from the start: the first step without input", {1, 1, 1, 0}, 4},
        {"a released action is no input", {3, 3, 3, 3}, 0},
    };
    for (const Case& c : cases)
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        Start(Under("WAITFORANYCO"));
        uint32_t exitedAt = 0;
        for (size_t u = 0; u < c.states.size() && exitedAt == 0; ++u)
        {
            // Written before the update, so entry u of the list is what the state sees in update u
            // + 1.
            peripherals->controllerState.actions[kActionAccelerate].state = c.states[u];
            machine.Update();
            if (machine.GetRoot()->runState == kHSMFinished)
                exitedAt = uint32_t(u + 1);
        }
        EXPECT_EQ(exitedAt, c.exitsAt) << c.name;
    }
    peripherals->controllerState.actions[kActionAccelerate].state = 0;
}

TEST_F(ControlBehaviourTest, WaitForSystemMenuComparesThePlatformFlag)
{
    // The platform never sets the flag here.
    for (const char* active : {"false", "FALSE", "no"})
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        Start(Under("WAITSYSMENU", {{"ACTIVE", {active}}}));
        EXPECT_EQ(UpdatesToExit(1), 1u) << active;
    }
    // The spelling of the flag does not depend on case. Text such as "no" above reads as false,
    // which matches the platform flag at once.
    for (const char* active : {"true", "True", "TRUE"})
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        Start(Under("WAITSYSMENU", {{"ACTIVE", {active}}}));
        EXPECT_EQ(UpdatesToExit(3), 0u) << active;
    }
}

TEST_F(ControlBehaviourTest, MenuDebounceWaitsForTheMenuActionsAndRepeatPulses)
{
    ControllerState& controller = peripherals->controllerState;
    struct Case
    {
        const char* name;
        // The lambdas in the table capture nothing, which is what lets them convert to a plain
        // function pointer.
        void (*set)(ControllerState&);
        bool waits;
    };
    const Case cases[] = {
        {"nothing down", [](ControllerState&) {}, false},
        {"up pressed", [](ControllerState& s) { s.menuActions[kMenuUp] = 1; }, true},
        {"down held", [](ControllerState& s) { s.menuActions[kMenuDown] = 2; }, true},
        {"left pressed", [](ControllerState& s) { s.menuActions[kMenuLeft] = 1; }, true},
        {"right held", [](ControllerState& s) { s.menuActions[kMenuRight] = 2; }, true},
        {"accept pressed", [](ControllerState& s) { s.menuActions[kMenuAccept] = 1; }, true},
        {"cancel held", [](ControllerState& s) { s.menuActions[kMenuCancel] = 2; }, true},
        {"accept released", [](ControllerState& s) { s.menuActions[kMenuAccept] = 3; }, false},
        {"pause is not watched", [](ControllerState& s) { s.menuActions[kMenuPause] = 1; }, false},
        {"photo is not watched", [](ControllerState& s) { s.menuActions[kMenuPhoto] = 2; }, false},
        {"up repeating", [](ControllerState& s) { s.repeatPulses[0] = 1; }, true},
        {"right repeating", [](ControllerState& s) { s.repeatPulses[3] = 1; }, true},
    };
    for (const Case& c : cases)
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<LoadedGraph>();
        // The whole controller is replaced, so no action or pulse of the previous case is left;
        // the player index goes with it and has to be written again.
        controller = ControllerState();
        controller.playerIndex = 0;
        c.set(controller);
        Start(Under("HSB_UI_DEB"));
        // A result of 0 means the state was still waiting after two updates.
        EXPECT_EQ(UpdatesToExit(2) == 0, c.waits) << c.name;
        controller = ControllerState();
        controller.playerIndex = 0;
        // The other cases have already finished their root, so only a waiting state can show that
        // clearing the controller lets it go.
        if (c.waits)
        {
            EXPECT_EQ(UpdatesToExit(1), 1u) << c.name << ": exits once all is up";
        }
    }
}

TEST_F(ControlBehaviourTest, HornPressCountsDownOnlyWhileClearAndTheSimulationRuns)
{
    Start(Under("HORN_PRESS"));
    machine.Update();
    // Not const, because the test writes countdown and pressed directly; the state itself sets
    // them only to 0 on entry and lowers the countdown.
    auto* horn = static_cast<HornPressBehaviour*>(State());
    EXPECT_FLOAT_EQ(horn->countdown, -1.0f / 60.0f) << "0 is not negative: lowered once";
    machine.Update();
    EXPECT_FLOAT_EQ(horn->countdown, -1.0f / 60.0f) << "a negative countdown stays";
    horn->countdown = 1.0f;
    // Only the simulation clock is changed. The expected 1 - 2/60 therefore also shows that the
    // state does not read the game clock, whose scale is still 1.
    system->simClock.scale = 2.0f;
    machine.Update();
    EXPECT_FLOAT_EQ(horn->countdown, 1.0f - 2.0f / 60.0f);
    system->simClock.running = 0;
    machine.Update();
    EXPECT_FLOAT_EQ(horn->countdown, 1.0f - 2.0f / 60.0f) << "paused simulation";
    system->simClock.running = 1;
    // The clock runs again here, so the mark alone must be what stops the countdown.
    horn->pressed = 1;
    machine.Update();
    EXPECT_FLOAT_EQ(horn->countdown, 1.0f - 2.0f / 60.0f) << "pressed";
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
}
} // namespace
