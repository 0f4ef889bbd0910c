#pragma once
// One UI state under a plain root over the fake game side, the fake UI managers and a game-logic
// data block whose binding manager the states read bound values from.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "flow/behaviours/fake_flow_ui.h"
#include "flow/behaviours/flow_behaviour_fixture.h"
#include "gamelogic/game_logic_module.h"
#include "player/peripherals/peripherals_module.h"

class FlowUITest : public FlowBehaviourTest
{
protected:
    FlowUITest()
    {
        owner->bindingHeap.Init(owner->bindingHeapMemory, GameLogicModuleData::kBindingHeapBytes);
    }

    // The state entered through a link of that entry id; its parameters and finishing exits.
    void Enter(const char* type, std::vector<hsm_test::ParameterSpec> parameters = {},
               std::vector<std::string> exits = {"EXIT"}, const std::string& entry = "")
    {
        machine = HierarchicalStateMachine();
        graph = std::make_unique<hsm_test::LoadedGraph>();
        std::vector<hsm_test::NodeSpec> nodes = Under(type, parameters, exits);
        nodes[0].entries[0].links[0].entry = entry;
        ASSERT_TRUE(graph->Load(nodes, "ROOT", "HSB_RUNCHILD"));
        graph->Start(machine, owner.get());
        ASSERT_NE(machine.GetRoot(), nullptr);
    }
    void Update(uint32_t times = 1)
    {
        for (uint32_t i = 0; i < times; ++i)
            machine.Update();
    }
    // The state's run phase (kHSMFinished once it has gone: the root then shows its exit).
    uint32_t Phase() const
    {
        const HSMBehaviour* s = machine.GetRoot()->firstChild;
        return s != nullptr ? s->runState : uint32_t(kHSMFinished);
    }
    ControllerState& Pad() { return game->peripherals->controllerState; }
    void Press(MenuAction action, uint32_t state = 2) { Pad().menuActions[action] = state; }
    void ReleaseAll()
    {
        for (uint32_t& a : Pad().menuActions)
            a = 0;
        for (uint8_t& p : Pad().repeatPulses)
            p = 0;
    }
    void Bind(bool bound) { Pad().playerIndex = bound ? 0 : ControllerState::kUnassigned; }

    // A record "Thing" with one bool, one int and one text field, registered as object "Thing".
    struct Thing
    {
        uint8_t flag;
        int32_t number;
        char text[40];
    };
    void RegisterThing(Thing& thing)
    {
        DovBinding::BindingManager& m = owner->bindingManager;
        ASSERT_TRUE(m.RegisterType("Thing", sizeof(Thing), "a thing"));
        ASSERT_TRUE(m.RegisterField("Thing", "Flag", nullptr, offsetof(Thing, flag), 1,
                                    DovBinding::EBindingValueType::Bool, 0, ""));
        ASSERT_TRUE(m.RegisterField("Thing", "Number", nullptr, offsetof(Thing, number), 1,
                                    DovBinding::EBindingValueType::Int32, 0, ""));
        ASSERT_TRUE(m.RegisterField("Thing", "Text", nullptr, offsetof(Thing, text), sizeof thing.text,
                                    DovBinding::EBindingValueType::InlineText, 0, ""));
        ASSERT_TRUE(m.RegisterObject("Thing", "Thing", &thing, ""));
    }

    std::unique_ptr<GameLogicModuleData> owner = std::make_unique<GameLogicModuleData>();
    std::unique_ptr<FakeFlowUI> ui = std::make_unique<FakeFlowUI>(*game);
};
