#pragma once
// One state of a given type under a plain root, over the fake game side and network: the root's
// record lists the state's exits as finishing ones, so the root shows which exit it took.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flow/behaviours/fake_flow_game.h"
#include "flow/machine/flow_log.h"
#include "flow/machine/hierarchical_state_machine.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"

class FlowBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override { FlowLog::SetQuiet(true); }
    void TearDown() override { FlowLog::SetQuiet(false); }

    static std::vector<hsm_test::NodeSpec> Under(const char* type, std::vector<hsm_test::ParameterSpec> parameters,
                                                 std::vector<std::string> exits)
    {
        hsm_test::ChildSpec record{"STATE", {}};
        for (const std::string& e : exits)
            record.exits.push_back({e, 2, "OUT_" + e, {}});
        return {{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"", "STATE"}}}}, {record}, {}},
                {type, "STATE", 0, {}, {}, parameters}};
    }
    void Start(const char* type, std::vector<hsm_test::ParameterSpec> parameters = {},
               std::vector<std::string> exits = {"EXIT"})
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<hsm_test::LoadedGraph>();
        ASSERT_TRUE(graph->Load(Under(type, parameters, exits), "ROOT", "HSB_RUNCHILD"));
        graph->Start(machine, nullptr);
        ASSERT_NE(machine.GetRoot(), nullptr);
    }
    template <class T = HSMBehaviour> T* State() const { return static_cast<T*>(machine.GetRoot()->firstChild); }
    // Updates until the root has taken its exit; the number of updates, or 0 within `limit`.
    uint32_t UpdatesToExit(uint32_t limit)
    {
        for (uint32_t u = 1; u <= limit; ++u)
        {
            machine.Update();
            if (machine.GetRoot()->runState == kHSMFinished)
                return u;
        }
        return 0;
    }
    // The state told to leave, as its parent does when one of its children ends it with "EXIT":
    // from the next update on it runs its leaving step.
    void Leave()
    {
        State()->runState = kHSMLeaving;
        State()->exitId = hsm_test::Id("EXIT");
    }
    bool Finished() const { return machine.GetRoot()->runState == kHSMFinished; }
    uint64_t RootExit() const { return machine.GetRoot()->exitId; }
    static uint64_t Out(const char* exit) { return hsm_test::Id(("OUT_" + std::string(exit)).c_str()); }

    // A fresh game side; the old one puts the directory back first.
    void NewGame()
    {
        machine = HierarchicalStateMachine();
        graph.reset();
        game.reset();
        game = std::make_unique<FakeFlowGame>();
    }
    FakeNetwork& Net() { return game->network; }

    std::unique_ptr<FakeFlowGame> game = std::make_unique<FakeFlowGame>();
    std::unique_ptr<hsm_test::LoadedGraph> graph;
    HierarchicalStateMachine machine;
};
