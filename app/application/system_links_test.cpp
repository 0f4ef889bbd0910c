#include "app/application/system_links.h"

#include "app/application/game_application_test_support.h"
#include "app/input/controller_configuration.h"
#include "player/peripherals/peripherals_module.h"
#include "player/save/profile_rows_test_support.h"
#include "player/system/system_module_links.h"

#include <cstring>

namespace
{
// The session telemetry's speaker mode is the audio module's speaker setup.
TEST_F(GameApplicationTest, TheSystemModuleReadsTheSpeakerModeFromTheAudioModule)
{
    Initialise();
    ASSERT_NE(app->system.links.speakerMode, nullptr);
    for (uint32_t setup : {2u, 1u, 0u})
    {
        app->audio.output.speakerSetup = setup;
        EXPECT_EQ(app->system.links.speakerMode(), setup);
    }
    ASSERT_NE(app->system.links.timeScale, nullptr);
}

// The system module's clock runs at game logic's time scale, and text entry waits while game
// logic holds it back (its state flag 2).
TEST_F(GameApplicationTest, TheSystemModuleReadsGameLogicsTimeScaleAndTextEntryHold)
{
    Initialise();
    const SystemModuleLinks& links = app->system.links;
    ASSERT_NE(links.timeScale, nullptr);
    ASSERT_NE(links.keyboardInputHeld, nullptr);
    app->gameLogic.timeScale.effectiveScale = 0.25f;
    EXPECT_FLOAT_EQ(links.timeScale(), 0.25f);
    app->gameLogic.timeScale.effectiveScale = 1.0f;
    EXPECT_FALSE(links.keyboardInputHeld());
    app->gameLogic.stateFlags[1] = 1;
    EXPECT_FALSE(links.keyboardInputHeld()) << "another flag";
    app->gameLogic.stateFlags[2] = 1;
    EXPECT_TRUE(links.keyboardInputHeld());
    app->gameLogic.stateFlags[1] = 0;
    app->gameLogic.stateFlags[2] = 0;
    EXPECT_FALSE(links.keyboardInputHeld());
}

// The session telemetry's two friend counts are the players module's: the friends its list
// keeps, and the friend requests it holds.
TEST_F(GameApplicationTest, TheSystemModuleReadsTheFriendCountsOfThePlayersModule)
{
    Initialise();
    const SystemModuleLinks& links = app->system.links;
    ASSERT_NE(links.friendCount, nullptr);
    EXPECT_EQ(links.friendCount(0), 0u);
    app->player.friendsList.cache.nameCount = 7;
    app->player.friendsList.friendRequestCount = 2;
    EXPECT_EQ(links.friendCount(0), 7u);
    EXPECT_EQ(links.friendCount(1), 2u);
    app->player.friendsList.cache.nameCount = 0;
    app->player.friendsList.friendRequestCount = 0;
}

// The peripherals module's button labels look their texts up in game logic's UI string table; a
// text the table does not hold is none, and so is the default label before the texts load.
TEST_F(GameApplicationTest, ThePeripheralsLabelsReadTheUIStringTableOfGameLogic)
{
    Initialise();
    const PeripheralsUiLinks& links = app->peripherals.uiLinks;
    ASSERT_NE(links.lookupString, nullptr);
    EXPECT_EQ(links.context, static_cast<void*>(&app->gameLogic));
    EXPECT_EQ(links.lookupString(links.context, PeripheralsModule::kDefaultLabelString), nullptr);
    EXPECT_EQ(app->peripherals.GetBindingLabel(0x1234, true), nullptr) << "the default label, not loaded";
    UIManagers* ui = app->gameLogic.uiManagers;
    app->gameLogic.uiManagers = nullptr;
    EXPECT_EQ(links.lookupString(links.context, PeripheralsModule::kDefaultLabelString), nullptr)
        << "no UI managers";
    app->gameLogic.uiManagers = ui;
}
} // namespace

namespace
{
uint64_t FloatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

using profile_rows_test::PutProfileRow;

// The peripherals module reads game logic's control groups where they lie, and takes the
// controller set-up stored with the profile through game logic.
TEST_F(GameApplicationTest, ThePeripheralsReadGameLogicsControlGroupsAndTheProfilesControls)
{
    Initialise();
    const PeripheralsGameLogicSwitches& switches = app->peripherals.gameLogic;
    for (uint32_t group = 0; group < kActionGroupCount; ++group)
    {
        EXPECT_TRUE(switches.IsGroupEnabled(group)) << group;
        app->gameLogic.controlGroups.Disable(group, 7);
        EXPECT_FALSE(switches.IsGroupEnabled(group)) << group;
        for (uint32_t other = 0; other < kActionGroupCount; ++other)
        {
            if (other != group)
            {
                EXPECT_TRUE(switches.IsGroupEnabled(other)) << group << " " << other;
            }
        }
        app->gameLogic.controlGroups.Enable(group, 7);
        EXPECT_TRUE(switches.IsGroupEnabled(group)) << group;
    }

    ASSERT_NE(switches.profileConfiguration, nullptr);
    ControllerConfiguration stored;
    EXPECT_FALSE(switches.profileConfiguration(stored)) << "no profile yet";
    ASSERT_TRUE(app->gameLogic.saveGame.StartFreshProfile());
    SaveGameInterface& profile = app->gameLogic.saveGame.profile;
    EXPECT_FALSE(switches.profileConfiguration(stored)) << "a profile that stores no controls";
    PutProfileRow(profile, "InputConfig", {{"ConfigId", 5}}, {});
    PutProfileRow(profile, "Controllers", {{"ConfigId", 5}, {"ControllerId", 2}}, {{"Type", 1}});
    PutProfileRow(profile, "ActionMaps",
           {{"ConfigId", 5}, {"ActionId", kActionAccelerate}, {"ControllerId", 2}, {"ControlId", 0x57}},
           {{"NeutralValue", FloatBits(0.0f)}, {"FullValue", FloatBits(1.0f)}});
    ASSERT_TRUE(switches.profileConfiguration(stored));
    EXPECT_TRUE(stored.GetName().Equals(u"Config 5"));
    ASSERT_EQ(stored.GetDeviceCount(), 1u);
    ASSERT_EQ(stored.GetBindingCount(), 1u);
    const ControllerBinding* binding = stored.FindBinding(kActionAccelerate, 2, 0);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->element, 0x57u);

    // The players module asks game logic's language for the default name: none before its texts
    // have loaded.
    ASSERT_NE(app->player.links.defaultPlayerName, nullptr);
    EXPECT_EQ(app->player.links.defaultPlayerName(), nullptr);
    ASSERT_NE(app->player.links.localPlayerIndex, nullptr);
}
} // namespace
