#include "gamelogic/scriptapi/script_api_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "player/peripherals/action_table.h"
#include "player/peripherals/peripherals_module.h"
#include "racecar/race_car_module.h"

namespace
{
// A module slot of the directory pointed at a module for the test's time, and put back after.
class HeldSlot
{
public:
    HeldSlot(HandleSlot slot, void* module) : m_slot(slot), m_handle(module)
    {
        m_saved = GetModuleDirectory().GetHandleSlot(slot);
        GetModuleDirectory().SetHandleSlot(slot, &m_handle);
    }
    ~HeldSlot() { GetModuleDirectory().SetHandleSlot(m_slot, m_saved); }
    HeldSlot(const HeldSlot&) = delete;
    HeldSlot& operator=(const HeldSlot&) = delete;

private:
    HandleSlot m_slot;
    ModuleHandle m_handle;
    void* m_saved = nullptr;
};

class ScriptApiLinksTest : public testing::Test
{
protected:
    void SetUp() override { InstallScriptApiLinks(module.get()); }
    void TearDown() override { UninstallScriptApiLinks(module.get()); }

    const ScriptApi::Links& L() const { return ScriptApi::GetLinks(); }

    std::unique_ptr<GameLogicModuleData> module = std::make_unique<GameLogicModuleData>();
};

// The loading screen's button is the menu's accept, the spectator camera's the change-camera
// button, each as the controller reports it this frame; any held action is input.
TEST_F(ScriptApiLinksTest, TheButtonsAreTheLocalControllersAcceptAndChangeCamera)
{
    EXPECT_EQ(L().exitLoadingScreenButton(), 0u) << "no peripherals module";
    EXPECT_EQ(L().spectatorCameraButton(), 0u);
    EXPECT_FALSE(L().controllerInputDetected());
    auto peripherals = std::make_unique<PeripheralsModule>();
    HeldSlot held(HandleSlot::Peripherals, peripherals.get());
    ControllerState& s = peripherals->controllerState;
    const uint32_t accept = kMenuActionSource[kMenuAccept];
    for (uint32_t state : {uint32_t(ActionUp), 1u, uint32_t(ActionPressed), 3u})
    {
        s.actions[accept].state = state;
        s.actions[kActionChangeCamera].state = 3u - state;
        EXPECT_EQ(L().exitLoadingScreenButton(), state);
        EXPECT_EQ(L().spectatorCameraButton(), 3u - state);
    }
    // Another action pressed is neither.
    s.actions[accept].state = ActionUp;
    s.actions[kActionChangeCamera].state = ActionUp;
    s.actions[kActionNitrous].state = ActionPressed;
    EXPECT_EQ(L().exitLoadingScreenButton(), 0u);
    EXPECT_EQ(L().spectatorCameraButton(), 0u);
    EXPECT_FALSE(L().controllerInputDetected());
    s.anyActionHeld = true;
    EXPECT_TRUE(L().controllerInputDetected());
}

// The local competitor's car is given something other than neutral: any control value, any
// flag or the extra value; no car, no local competitor or no race cars is neutral.
TEST_F(ScriptApiLinksTest, TheLocalCarsControlsDifferFromNeutralByAnyValueOrFlag)
{
    EXPECT_FALSE(L().localControlsDiffer()) << "no race cars";
    auto cars = std::make_unique<RaceCarModule>();
    HeldSlot held(HandleSlot::RaceCar, cars.get());
    Competitor& local = module->competitors.records[2];
    local.active = 1;
    local.car = 3;
    CarControls& controls = cars->cars[3].controls;
    controls.values[4] = 0.25f;
    EXPECT_FALSE(L().localControlsDiffer()) << "no local competitor";
    module->competitors.localIndex = 2;
    EXPECT_TRUE(L().localControlsDiffer());
    controls.Reset();
    controls.controllerKey = 7;
    controls.scale = 0.5f;
    EXPECT_FALSE(L().localControlsDiffer()) << "who drives and the scale are not controls";
    controls.flags[5] = 1;
    EXPECT_TRUE(L().localControlsDiffer());
    controls.flags[5] = 0;
    controls.extraValue = -1.0f;
    EXPECT_TRUE(L().localControlsDiffer());
    controls.extraValue = 0.0f;
    controls.values[0] = -0.5f;
    EXPECT_TRUE(L().localControlsDiffer());
    local.car = -1;
    EXPECT_FALSE(L().localControlsDiffer()) << "no car";
}

// The current event is the running challenge's record; without an online game the lobby's
// parameters are not valid; without the UI's texts no text is known and nothing is written.
TEST_F(ScriptApiLinksTest, TheCurrentEventIsTheRunningChallengesRecordAndNothingElseIsMadeUp)
{
    EXPECT_EQ(L().currentEvent(), nullptr);
    const VastrelInstance* record = reinterpret_cast<const VastrelInstance*>(module.get());
    module->challenges.currentChallenge.record = record;
    EXPECT_EQ(L().currentEvent(), record);
    EXPECT_FALSE(L().lobbyParamsValid());
    char text[8] = "keep";
    EXPECT_FALSE(L().roadNameText(12, text, sizeof text));
    EXPECT_FALSE(L().localisedText(12, text, sizeof text));
    EXPECT_STREQ(text, "keep");
    EXPECT_FALSE(L().feedbackSequencePlaying());
    L().stopSequences(0x1f); // no UI block: nothing to stop
    module->challenges.currentChallenge.record = nullptr;
}

// Another module's leaving keeps the links; this one's empties every entry.
TEST_F(ScriptApiLinksTest, OnlyItsOwnModuleTakesTheLinksAway)
{
    auto other = std::make_unique<GameLogicModuleData>();
    UninstallScriptApiLinks(other.get());
    UninstallScriptApiLinks(nullptr);
    EXPECT_NE(L().currentEvent, nullptr);
    UninstallScriptApiLinks(module.get());
    const auto* bytes = reinterpret_cast<const unsigned char*>(&L());
    for (size_t i = 0; i < sizeof(ScriptApi::Links); ++i)
        EXPECT_EQ(bytes[i], 0u) << "byte " << i;
}
} // namespace
