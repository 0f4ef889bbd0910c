/*
 * Checks the error state twice: inside a small graph, where it must leave in its first update, and
 * by calling its hooks directly to see the counter they set.
 */
#include "flow/behaviours/error_behaviours.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flow/machine/flow_log.h"
#include "flow/machine/hsm_test_graph.h"
#include "gamelogic/game_logic_module.h"

namespace
{
using namespace hsm_test;

// No module slots are replaced here, since the state reads no module; it needs just an owner, a
// graph and a machine.
class ErrorBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override { FlowLog::SetQuiet(true); }
    void TearDown() override { FlowLog::SetQuiet(false); }

    std::unique_ptr<GameLogicModuleData> owner = std::make_unique<GameLogicModuleData>();
    std::unique_ptr<LoadedGraph> graph = std::make_unique<LoadedGraph>();
    HierarchicalStateMachine machine;
};

TEST_F(ErrorBehaviourTest, SysErrorExitsAtOnceAndFinishesInOneStep)
{
    ChildSpec record{"STATE", {{"EXIT", 2, "OUT_EXIT", {}}}};
    const std::vector<NodeSpec> nodes = {{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"", "STATE"}}}}, {record}, {}},
                                         {"SYSERROR", "STATE", 0, {}, {}, {}}};
    ASSERT_TRUE(graph->Load(nodes, "ROOT", "HSB_RUNCHILD"));
    graph->Start(machine, owner.get());
    uint32_t updates = 0;
    // The limit of 10 ends the loop if the state never exits, so the test fails on the count and
    // does not hang.
    while (machine.GetRoot()->runState != kHSMFinished && updates < 10)
    {
        machine.Update();
        ++updates;
    }
    EXPECT_EQ(updates, 1u) << "the exit is taken and the state leaves in its first update";
    EXPECT_EQ(machine.GetRoot()->exitId, Id("OUT_EXIT"));
    // The type is registered with its own class.
    HSMBehaviour* made = machine.CreateBehaviour(&graph->heap, Id("SYSERROR"), 1);
    // A null result and an object of another class both fail this check, because dynamic_cast
    // gives null for either.
    ASSERT_NE(dynamic_cast<SysErrorBehaviour*>(made), nullptr);
    // The object came from the graph's heap, so it goes back there and not through delete.
    graph->heap.Free(made);
    // The hooks on their own: entering clears the counter.
    SysErrorBehaviour direct;
    // Any value but 0 shows that entering really clears the counter.
    direct.stepCounter = 9;
    direct.OnFirstEnter();
    EXPECT_EQ(direct.stepCounter, 0u);
    EXPECT_EQ(direct.IsFinished(), 1u);
    EXPECT_EQ(direct.stepCounter, 4u);
}
} // namespace
