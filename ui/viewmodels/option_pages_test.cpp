/*
 * Drives the graphics, audio and gameplay option pages through routed commands and direct item
 * calls, and checks what reaches the settings file, the host, the module inboxes and the telemetry
 * queue. Each test builds a World, changes its config or host where needed, and then initialises a
 * page on it, because the items take their starting values at that point. Popups and countdowns
 * advance by calling the page's Update by hand against a clock with a 0.1 s step. The graphics
 * capabilities and the gamma device are process-wide, so they are saved and put back to keep tests
 * independent.
 */
#include "ui/viewmodels/audio_gameplay_pages.h"
#include "ui/viewmodels/graphics_settings_page.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "app/platform/config_file.h"
#include "audio/audio_module.h"
#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "network/network_module.h"
#include "network/telemetry_event.h"
#include "platform/scoped_temp_folder.h"
#include "player/peripherals/peripherals_module.h"
#include "render/device/capabilities.h"
#include "ui/viewmodels/options_test_support.h"

#include <gtest/gtest.h>
#include "network/online_state_seam.h"

using namespace DovViewModels;
using options_test::FakeHost;
using options_test::Narrow;

namespace option_pages_test
{
// The settings file, the network module's telemetry input, the inboxes and the clock of a page.
struct World
{
    // Declaration order matters here: the path needs the folder, the config needs the path, and
    // the state needs the network module. Members are destroyed in reverse, so each one goes
    // before what it was built from.
    platform::ScopedTempFolder folder;
    std::string path = folder.File("settings.ini");
    ConfigFile config{path.c_str(), false};
    std::unique_ptr<NetworkModule> network = MakeNetworkModuleWithChannels();
    NetworkModuleState state{network.get()};
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    AudioInbox audio;
    PeripheralsInbox peripherals;
    GameClock clock;
    FakeHost host;
    std::vector<DisplayModeEntry> modes;
    // Copied by the member initialiser, before the constructor body changes the global, so the
    // destructor can restore the values found at the start.
    GpuCapabilities savedCaps = gGpuCapabilities;

    World()
    {
        input->Construct();
        OnlineStateSeam::Telemetry(*network).telemetryEnabled = 1;
        // The countdown tests rely on this step: ten updates make one second.
        clock.Init(0.1f);
        clock.running = 1;
        host.config = &config;
        host.network = &state;
        host.networkInput = input.get();
        host.audioInbox = &audio;
        host.peripheralsInbox = &peripherals;
        host.gameClock = &clock;
        // Both optional graphics items are enabled by default. A test that wants one missing
        // clears its flag after building the World and before initialising the page.
        gGpuCapabilities.fullscreenGamma = 1;
        gGpuCapabilities.anisotropicMagnify = 1;
        // Tests refer to these by index: 1 is 800 by 600, 5 is 1280 by 720 and 6 is 1920 by 1080.
        // Because 1280 by 600 stands before 1280 by 720, a search that matched the width alone
        // would stop at index 4.
        SetModes({{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 600}, {1280, 720}, {1920, 1080}});
    }
    // The global points into the modes vector until this runs. The destructor body runs before the
    // members are destroyed, so the pointer is replaced while the vector still exists.
    ~World() { gGpuCapabilities = savedCaps; }

    void SetModes(const std::vector<std::pair<uint32_t, uint32_t>>& sizes)
    {
        modes.clear();
        for (uint32_t i = 0; i < sizes.size(); ++i)
            modes.push_back({i, sizes[i].first, sizes[i].second, 60});
        // The global borrows the vector's storage, so pointer and count are set again after each
        // refill, which may have moved the elements. An empty list is published as null with count
        // 0.
        gGpuCapabilities.displayModes = modes.empty() ? nullptr : modes.data();
        gGpuCapabilities.displayModeCount = uint32_t(modes.size());
    }
    // There is no range check here, so compare Reports() with the expected count before reading an
    // event.
    std::string Report(uint32_t i) const { return input->telemetry.events[i].parameters; }
    uint32_t Reports() const { return input->telemetry.count; }
};

std::string IniText(const std::string& path)
{
    // Read in binary, so the tests see the bytes as written. A file that cannot be opened gives an
    // empty string, which makes the searches for a key fail.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --- the shared page design, on the graphics page ---

TEST(OptionPage, SelectionIsOneBasedAndRangeChecked)
{
    World w;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    ASSERT_EQ(page.NumItems(), 8u);
    EXPECT_EQ(page.GetSelectedItem(), 0);

    struct Case
    {
        const char* argument;
        int32_t selected;
    };
    // 3 selects the third; 0, one past the count and junk leave the focus where it was.
    const Case cases[] = {{"3", 2}, {"0", 2}, {"9", 2}, {"-4", 2}, {"1", 0}, {"8", 7}, {"x", 7}};
    // The cases share one page, so each starts from the focus the one before it left. "9" becomes
    // index 8, equal to the count, and "-4" becomes -5, which is a huge number once unsigned; both
    // fail the same range check.
    for (const Case& c : cases)
    {
        // A refused index still counts as a handled command, so the result is true even where the
        // focus stays put.
        EXPECT_TRUE(page.HandleCommand("SetSelectedItem", c.argument));
        EXPECT_EQ(page.GetSelectedItem(), c.selected) << c.argument;
        // Looks at all the rows, not just the focused one, so a previous row left selected would
        // be caught.
        for (uint32_t i = 0; i < page.NumItems(); ++i)
            EXPECT_EQ(page.items[i].wrapped->IsSelected(), int32_t(i) == c.selected) << c.argument << " " << i;
    }
    // The wrapper shows the row from 1.
    EXPECT_EQ(page.itemList.GetSelectedItem(), 8);
    // The command names are compared with case, so the lower-case spelling is unknown to the page.
    EXPECT_FALSE(page.HandleCommand("setselecteditem", "1"));
    EXPECT_FALSE(page.HandleCommand("NoSuchCommand", "1"));
    EXPECT_FALSE(page.HandleCommand(nullptr, "1"));
    EXPECT_EQ(page.GetItem(8), nullptr);
    EXPECT_EQ(page.GetItem(7)->wrapped, &page.anisotropic);
}

TEST(OptionPage, ReleaseReportsChangedItemsOnceInTagOrder)
{
    World w;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    // The command is handled even when there is nothing to send; the event count tells the two
    // apart.
    EXPECT_TRUE(page.HandleCommand("ReleaseScreen", ""));
    EXPECT_EQ(w.Reports(), 0u) << "nothing changed";

    // Shadows first, then hi-res textures: the report follows the tag table, not the order of change.
    page.HandleCommand("SetSelectedItem", "6");
    page.HandleCommand("SetSelectedItemValue", "2");
    page.HandleCommand("SetSelectedItem", "4");
    page.HandleCommand("SetSelectedItemValue", "1");
    EXPECT_TRUE(page.HandleCommand("ReleaseScreen", ""));
    ASSERT_EQ(w.Reports(), 1u);
    const TelemetryEventRecord& e = w.input->telemetry.events[0];
    EXPECT_EQ(e.moduleTag, TelemetryTag("GAME"));
    EXPECT_EQ(e.groupTag, TelemetryTag("SETT"));
    EXPECT_EQ(e.stringTag, TelemetryTag("GRPH"));
    // Each changed item adds its tag, an equals sign, its value and a newline. Row 6 was changed
    // before row 4, yet row 4's tag comes first.
    EXPECT_EQ(w.Report(0), "hrtx=1\nshdw=2\n");
    // Sending clears the changed bytes, and that is what keeps the second release below from
    // repeating the report.
    EXPECT_EQ(page.shadows.changed, 0);
    EXPECT_EQ(page.hiResTextures.changed, 0);

    page.HandleCommand("ReleaseScreen", "");
    EXPECT_EQ(w.Reports(), 1u) << "a second release has nothing new";
}

TEST(OptionPage, ActionItemKeepsItsValue)
{
    World w;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    page.HandleCommand("SetSelectedItem", "1");
    // 0 lies inside this item's range of 0 to 10, so the refusal comes from its being an action
    // item and not from a limit check.
    page.HandleCommand("SetSelectedItemValue", "0");
    EXPECT_EQ(page.scaleAction.GetValuex(), 1u);
    EXPECT_EQ(page.scaleAction.changed, 0);
    EXPECT_EQ(page.scaleAction.ButtonPromptType(), 1u);
}

// --- the graphics page ---

TEST(GraphicsPage, ItemsTitlesKindsAndRanges)
{
    World w;
    // These must be set before Initialise, which copies them into the items; the value column
    // below expects 1, 0, 1 and 3 for them.
    w.config.hiResTextures = true;
    w.config.motionBlur = false;
    w.config.forceAnisotropic = true;
    w.config.shadowMapLevel = 3;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    struct Row
    {
        uint32_t title, kind, max, value;
    };
    // In list order, so this table also pins the row numbers that the command tests use: 3 is the
    // resolution, 4 the hi-res textures and 6 the shadows.
    const Row rows[] = {{220912, 1, 10, 1}, {220913, 5, 18, 18}, {220907, 2, 6, 0}, {220911, 4, 1, 1},
                        {623997, 4, 1, 0},  {623995, 2, 3, 3},   {220909, 5, 28, 14}, {220910, 4, 1, 1}};
    ASSERT_EQ(page.NumItems(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The wrapper exposes the base item type, while the title id belongs to the derived one.
        // The cast is unchecked, so any item added to this page must derive from
        // GuardedSettingsListItem.
        auto* item = static_cast<GuardedSettingsListItem*>(page.items[i].wrapped);
        EXPECT_EQ(item->nameTextId, rows[i].title) << i;
        EXPECT_EQ(item->Type(), rows[i].kind) << i;
        EXPECT_EQ(item->GetMaxValue(), rows[i].max) << i;
        EXPECT_EQ(item->GetValuex(), rows[i].value) << i;
    }
    EXPECT_EQ(page.resolution.valueTextId, 220908u);
    EXPECT_EQ(page.screenScale.GetInstructionString().id, 747314u);
    EXPECT_EQ(page.resolution.ButtonPromptType(), 2u);
    EXPECT_EQ(page.shadows.ButtonPromptType(), 2u);
    EXPECT_EQ(page.gamma.ButtonPromptType(), 0u);
    EXPECT_EQ(page.ListName().id, 249645u);
    EXPECT_STREQ(page.RoutingID(), "GRAPHICS");
    // With the fake host a plain text reads as "#" and its id, while a text with parameters reads
    // as the id, a colon and the parameters. The expected strings in the other tests follow the
    // same two forms.
    EXPECT_EQ(Narrow(page.scaleAction.GetName()), "#220912");

    // The ids do not rise with the level: level 2 shows 800002 and level 3 shows 800001. Sorting
    // this list would break the pairing.
    const char* levelTexts[] = {"#623998", "#800000", "#800002", "#800001"};
    for (uint32_t v = 0; v < 4; ++v)
    {
        page.shadows.SetValue(v);
        EXPECT_EQ(Narrow(page.shadows.GetValue()), levelTexts[v]) << v;
    }
    // Setting the row's value only moves the choice. The pending level stays at -1 until the
    // action on the row has opened its popup and the wait has passed.
    EXPECT_EQ(w.config.pendingShadowMapLevel, -1) << "choosing a level applies nothing";
}

TEST(GraphicsPage, CapabilitiesDecideTheGammaAndAnisotropicItems)
{
    struct Case
    {
        uint8_t gamma, aniso;
        uint32_t count;
    };
    for (Case c : {Case{0, 1, 7}, Case{1, 0, 7}, Case{0, 0, 6}})
    {
        // A fresh World for each case restores the capabilities at the end of the pass. The flags
        // are set after it is built, since its constructor turns both on.
        World w;
        gGpuCapabilities.fullscreenGamma = c.gamma;
        gGpuCapabilities.anisotropicMagnify = c.aniso;
        // Turned on in the file so that the 0 expected for a missing anisotropic item must come
        // from the capability and not from the stored setting.
        w.config.forceAnisotropic = true;
        GraphicsSettingsPageViewModel page;
        page.Initialise(&w.host);
        EXPECT_EQ(page.NumItems(), c.count);
        // The count alone would not show which item was left out, so every remaining row is
        // compared with the missing item.
        for (uint32_t i = 0; i < page.NumItems(); ++i)
        {
            if (!c.gamma)
            {
                EXPECT_NE(page.items[i].wrapped, &page.gamma);
            }
            if (!c.aniso)
            {
                EXPECT_NE(page.items[i].wrapped, &page.anisotropic);
            }
        }
        // An item left out of the list still exists as a page member, and has to read as value 0
        // of 0.
        if (!c.gamma)
        {
            EXPECT_EQ(page.gamma.value, 0u);
            EXPECT_EQ(page.gamma.maxValue, 0u);
        }
        if (!c.aniso)
        {
            EXPECT_EQ(page.anisotropic.value, 0u);
            EXPECT_EQ(page.anisotropic.maxValue, 0u);
        }
    }
}

TEST(GraphicsPage, GammaTableValuesAndRamp)
{
    struct Case
    {
        float fileGamma;
        uint32_t value;
    };
    // The last entry not above g + 0.001; everything above 1.85 is the top.
    for (Case c : {Case{1.0f, 11}, Case{1.15f, 14}, Case{1.85f, 28}, Case{2.5f, 28}, Case{0.45f, 0}, Case{0.1f, 0},
                   Case{1.2f, 15}, Case{1.199f, 15}, Case{1.19f, 14}})
    {
        World w;
        w.config.gamma = c.fileGamma;
        GraphicsSettingsPageViewModel page;
        page.Initialise(&w.host);
        EXPECT_EQ(page.gamma.GetValuex(), c.value) << c.fileGamma;
    }

    World w;
    // The device is shared by the whole process, so it is copied here and written back at the end
    // of the test.
    GammaRampDevice saved = GetGammaRampDevice();
    // Static, so that the callback can update them without capturing anything.
    static int ramps = 0;
    static uint16_t middle = 0;
    GetGammaRampDevice().fullScreenGammaCapable = true;
    GetGammaRampDevice().setGammaRamp = [](void*, const GammaRampTables& ramp)
    {
        ++ramps;
        middle = ramp.red[128];
    };
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    // One call does three things: it stores 0.45 in the config, sends one ramp to the device and
    // writes the file.
    page.gamma.SetValue(0);
    EXPECT_FLOAT_EQ(w.config.gamma, 0.45f);
    EXPECT_EQ(ramps, 1);
    GammaRampTables expected;
    // The expected ramp is built from the same gamma, so the test compares the ramp sent with the
    // config's own curve instead of a fixed number.
    ConfigFile::BuildGammaRamp(w.config.gamma, expected);
    EXPECT_EQ(middle, expected.red[128]);
    EXPECT_EQ(Narrow(page.gamma.GetValue()), "0.45");
    EXPECT_NE(IniText(w.path).find("GammaRamp=0.450"), std::string::npos) << "saved at once";
    page.gamma.SetValue(28);
    // Adding 0.05 repeatedly gathers rounding error, so the top entry is not exactly 1.85f and
    // needs a tolerance.
    EXPECT_NEAR(w.config.gamma, 1.85f, 2e-6f) << "stepped in floats";
    EXPECT_EQ(Narrow(page.gamma.GetValue()), "1.85");
    page.gamma.SetValue(29);
    EXPECT_EQ(page.gamma.value, 28u) << "past the table";
    // Still two ramps, one for index 0 and one for 28: the refused 29 must not reach the device.
    EXPECT_EQ(ramps, 2);
    GetGammaRampDevice() = saved;
}

TEST(GraphicsPage, ScreenScaleSliderStoresItsComplement)
{
    World w;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    struct Case
    {
        uint32_t slider;
        int8_t setting;
        float factor;
    };
    // The stored setting is 18 minus the slider, and the factor is 1 plus a hundredth of the
    // setting. Slider 10 gives 18 - 10 = 8 and so 1.08; the full slider gives 0 and 1.0.
    for (Case c : {Case{18, 0, 1.0f}, Case{0, 18, 1.18f}, Case{10, 8, 1.08f}})
    {
        page.screenScale.SetValue(c.slider);
        EXPECT_EQ(w.host.settings[12], c.setting) << c.slider;
        // Asserted, because back() on an empty vector is undefined.
        ASSERT_FALSE(w.host.screenScales.empty());
        EXPECT_FLOAT_EQ(w.host.screenScales.back(), c.factor) << c.slider;
        EXPECT_EQ(page.screenScale.GetValuex(), c.slider);
    }
    // A refused value must neither call the host again nor touch the setting, which still holds
    // the 8 from the last case.
    const size_t scales = w.host.screenScales.size();
    page.screenScale.SetValue(19);
    EXPECT_EQ(w.host.screenScales.size(), scales) << "above the range";
    EXPECT_EQ(w.host.settings[12], 8);
}

TEST(GraphicsPage, SwitchesAreSavedAtOnce)
{
    World w;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    // The items are set directly, without a focus or a release, so the save has to come from
    // SetValue itself.
    page.hiResTextures.SetValue(1);
    page.motionBlur.SetValue(0);
    page.anisotropic.SetValue(1);
    EXPECT_TRUE(w.config.hiResTextures);
    EXPECT_FALSE(w.config.motionBlur);
    EXPECT_TRUE(w.config.forceAnisotropic);
    const std::string ini = IniText(w.path);
    EXPECT_NE(ini.find("HiResTextures=true"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MotionBlur=false"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ForceAniso=true"), std::string::npos) << ini;
    page.hiResTextures.SetValue(2);
    EXPECT_TRUE(w.config.hiResTextures) << "2 is no toggle value";
}

TEST(GraphicsPage, PrepareFindsTheCurrentModeAndNamesIt)
{
    World w;
    w.config.width = 1280;
    w.config.height = 720;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    EXPECT_TRUE(page.HandleCommand("PrepareScreen", ""));
    // The current size is found at index 5 of the seven modes, and the highest index is 6.
    EXPECT_EQ(page.resolution.value, 5u);
    EXPECT_EQ(page.resolution.maxValue, 6u);
    EXPECT_EQ(Narrow(page.resolution.GetName()), "220907:width=1280,height=720");
    EXPECT_EQ(Narrow(page.resolution.GetValue()), "220908:width=1280,height=720");
    // Moving the slider changes the value text to the chosen mode. Nothing is applied yet; that
    // takes the action and its popup.
    page.resolution.SetValue(6);
    EXPECT_EQ(Narrow(page.resolution.GetValue()), "220908:width=1920,height=1080");
    // One past the last mode is refused and the choice stays at 6.
    page.resolution.SetValue(7);
    EXPECT_EQ(page.resolution.value, 6u);

    // A size no mode has leaves the value as it was.
    w.config.width = 1000;
    page.HandleCommand("PrepareScreen", "");
    EXPECT_EQ(page.resolution.value, 6u);
}

// A page started again shows the plain title until its screen is prepared again: the name the
// last preparation made is not kept.
TEST(GraphicsPage, ASecondInitialiseForgetsTheResolutionsName)
{
    World w;
    w.config.width = 1280;
    w.config.height = 720;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    // Before the screen is prepared the name is the plain title, with no size in it.
    EXPECT_EQ(Narrow(page.resolution.GetName()), "#220907");
    page.HandleCommand("PrepareScreen", "");
    EXPECT_EQ(Narrow(page.resolution.GetName()), "220907:width=1280,height=720");
    page.Initialise(&w.host);
    EXPECT_EQ(Narrow(page.resolution.GetName()), "#220907");
}

TEST(GraphicsPage, NoDisplayModesRefuseEveryResolution)
{
    World w;
    w.SetModes({});
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    page.HandleCommand("PrepareScreen", "");
    // With no modes even index 0 is out of range. The changed byte stays clear, the action opens
    // no popup, and the value text is empty.
    page.resolution.SetValue(0);
    EXPECT_EQ(page.resolution.changed, 0);
    page.resolution.Action("");
    EXPECT_FALSE(page.ShouldShowPopup());
    EXPECT_EQ(Narrow(page.resolution.GetValue()), "");
}

TEST(GraphicsPage, KeepingANewResolution)
{
    World w;
    w.config.width = 800;
    w.config.height = 600;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    page.HandleCommand("PrepareScreen", "");
    // The path a player takes: focus row 3, choose mode 6, then act on it. The action opens the
    // first popup, and the config is untouched until that is answered.
    page.HandleCommand("SetSelectedItem", "3");
    page.HandleCommand("SetSelectedItemValue", "6");
    page.HandleCommand("ActionSelectedItem", "");
    ASSERT_TRUE(page.ShouldShowPopup());
    PopupBindingWrapper* popup = page.GetPopup();
    EXPECT_STREQ(popup->GetName(), "ChangeResolutionInformation");
    EXPECT_EQ(popup->GetTitle(), 800052u);
    EXPECT_EQ(popup->GetMessage(), 800055u);
    EXPECT_EQ(popup->GetButtonText(0), 800077u);
    EXPECT_EQ(popup->GetButtonText(1), 800076u);
    EXPECT_EQ(page.resolutionInformation.newWidth, 1920u);
    EXPECT_EQ(page.resolutionInformation.newHeight, 1080u);

    // Button 0 accepts. The new size goes to the config as pending with the two flags raised, and
    // a second popup replaces the first with a 15 second countdown.
    page.HandleCommand("ActionPopup", "0");
    EXPECT_EQ(w.config.pendingWidth, 1920);
    EXPECT_EQ(w.config.pendingHeight, 1080);
    EXPECT_TRUE(w.config.displayChangePending);
    EXPECT_TRUE(w.config.deviceResetNeeded);
    ASSERT_TRUE(page.ShouldShowPopup());
    // The popup is fetched again after each answer, because a different one may now be current.
    EXPECT_STREQ(page.GetPopup()->GetName(), "ChangingResolution");
    EXPECT_EQ(page.GetPopup()->GetTitle(), 800053u);
    EXPECT_EQ(page.GetPopup()->GetMessage(), 800056u);
    EXPECT_EQ(page.GetPopup()->GetButtonText(0), 800059u);
    EXPECT_EQ(page.GetPopup()->GetButtonText(1), 800058u);
    const ResolutionChangeRecord& change = page.changingResolution.change;
    EXPECT_EQ(change.seconds, 15);
    // The old size is recorded when the change starts, since it is what the page returns to if the
    // countdown runs out.
    EXPECT_EQ(change.previousWidth, 800u);
    EXPECT_EQ(change.previousHeight, 600u);
    EXPECT_EQ(change.newWidth, 1920u);
    EXPECT_EQ(change.newHeight, 1080u);
    EXPECT_EQ(page.CurrentRevertDisplayTimeout(), 15);

    // Button 0 of the second popup keeps the change: the popup closes and the pending size remains
    // the new one.
    page.HandleCommand("ActionPopup", "0");
    EXPECT_FALSE(page.ShouldShowPopup());
    EXPECT_EQ(w.config.pendingWidth, 1920);
    EXPECT_EQ(w.config.pendingHeight, 1080);
}

TEST(GraphicsPage, AnUnansweredResolutionChangeIsTakenBack)
{
    World w;
    w.config.width = 800;
    w.config.height = 600;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    page.resolution.SetValue(2);
    page.resolution.Action("");
    page.ActionPopup(0);
    // Popup 1 is the countdown; the test stops here if accepting the first popup did not open it.
    ASSERT_EQ(page.currentPopup, 1);
    // Cleared by hand to play the application's part. Without this the checks after the countdown
    // could not tell flags raised by the return to the old size from those raised by the change.
    w.config.displayChangePending = false; // the application applied the new size
    w.config.deviceResetNeeded = false;

    // 0.1 s steps: 148 steps leave 0.2 s, shown as 1 whole second.
    for (int i = 0; i < 148; ++i)
        page.Update();
    // The countdown holds microseconds: 15 s less 148 steps of 0.1 s leaves 200000.
    EXPECT_EQ(page.changingResolution.countdown.count, 200000);
    EXPECT_EQ(page.CurrentRevertDisplayTimeout(), 1);
    EXPECT_TRUE(page.ShouldShowPopup());
    EXPECT_FALSE(w.config.displayChangePending);
    // These two steps use up the last 0.2 s. The popup closes and the old 800 by 600 is made
    // pending, with both flags raised again.
    page.Update();
    page.Update();
    EXPECT_FALSE(page.ShouldShowPopup());
    EXPECT_EQ(w.config.pendingWidth, 800);
    EXPECT_EQ(w.config.pendingHeight, 600);
    EXPECT_TRUE(w.config.displayChangePending);
    EXPECT_TRUE(w.config.deviceResetNeeded);
}

TEST(GraphicsPage, DecliningResolutionOrStoppedClock)
{
    World w;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    page.resolution.SetValue(3);
    page.resolution.Action("");
    // Button 1 declines: the popup closes and the config keeps its 800 width with no change
    // pending.
    page.ActionPopup(1);
    EXPECT_FALSE(page.ShouldShowPopup());
    EXPECT_FALSE(w.config.displayChangePending);
    EXPECT_EQ(w.config.pendingWidth, 800);

    // A paused game clock holds the countdown.
    page.resolution.Action("");
    page.ActionPopup(0);
    w.clock.scale = 0.0f;
    // 500 steps would be 50 s on a running clock, well past the 15 s limit, so a countdown that
    // ignored the scale would have ended.
    for (int i = 0; i < 500; ++i)
        page.Update();
    EXPECT_TRUE(page.ShouldShowPopup());
    EXPECT_EQ(page.CurrentRevertDisplayTimeout(), 15);
}

TEST(GraphicsPage, ShadowChangeWaitsAndSaves)
{
    World w;
    w.config.shadowMapLevel = 1;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    page.shadows.SetValue(3);
    page.HandleCommand("SetSelectedItem", "6");
    EXPECT_TRUE(page.HandleCommand("ActionSelectedItem", ""));
    ASSERT_TRUE(page.ShouldShowPopup());
    EXPECT_STREQ(page.GetPopup()->GetName(), "ChangingShadowLevel");
    EXPECT_EQ(page.GetPopup()->GetTitle(), 800054u);
    EXPECT_EQ(page.GetPopup()->GetMessage(), 800057u);
    EXPECT_EQ(page.GetPopup()->GetNumButtons(), 0u);
    // This popup has no buttons, so an answer must not close it or cut the wait short.
    page.HandleCommand("ActionPopup", "0");
    EXPECT_TRUE(page.ShouldShowPopup()) << "no buttons to press";

    // Nine steps and then one more pin the moment: the level becomes pending on the tenth update,
    // one second after the popup opened, and not before.
    for (int i = 0; i < 9; ++i)
        page.Update();
    EXPECT_EQ(w.config.pendingShadowMapLevel, -1);
    EXPECT_FALSE(w.config.displayChangePending);
    page.Update();
    EXPECT_EQ(w.config.pendingShadowMapLevel, 3);
    EXPECT_TRUE(w.config.displayChangePending);
    EXPECT_TRUE(w.config.resourcesNeedReloading);
    EXPECT_TRUE(w.config.deviceResetNeeded);
    EXPECT_TRUE(w.config.FileExists()) << "saved";
    // The popup stays for another second after the change is made pending and closes on the
    // twentieth update.
    for (int i = 0; i < 9; ++i)
        page.Update();
    EXPECT_TRUE(page.ShouldShowPopup());
    page.Update();
    EXPECT_FALSE(page.ShouldShowPopup());
    // With no popup open the page returns null, so ask ShouldShowPopup before using the result.
    EXPECT_EQ(page.GetPopup(), nullptr);
}

TEST(GraphicsPage, ShowingAnUnknownPopupClosesTheCurrentOne)
{
    World w;
    GraphicsSettingsPageViewModel page;
    page.Initialise(&w.host);
    page.shadows.Action("");
    ASSERT_TRUE(page.ShouldShowPopup());
    // The name differs from the open popup's only in case, so this also pins the lookup as
    // case-sensitive.
    page.ShowPopup("changingshadowlevel", nullptr);
    EXPECT_FALSE(page.ShouldShowPopup());
}

// --- the audio page ---

struct Posted
{
    // The entry's tag, then the first two four-byte fields of its data. The level stays 0 for
    // entries that carry a single field.
    uint32_t kind;
    uint32_t word;
    float level;
};

// Copies the entries out, so the result stays valid after the test resets the inbox. Every entry
// is expected to hold at least four bytes; the second field is read only when the size allows it.
std::vector<Posted> AudioPosts(const ModuleCommandBuffer& inbox)
{
    std::vector<Posted> out;
    for (int32_t i = 0; i < inbox.GetCount(); ++i)
    {
        Posted p{inbox.GetTag(i), 0, 0.0f};
        const RecordEntry& e = inbox.GetEntry(i);
        std::memcpy(&p.word, e.data, 4);
        if (e.size >= 8)
            std::memcpy(&p.level, static_cast<const uint8_t*>(e.data) + 4, 4);
        out.push_back(p);
    }
    return out;
}

TEST(AudioPage, VolumesGoToTheirBusesAndTheProfile)
{
    World w;
    AudioSettingsViewModel page;
    page.Initialise(&w.host);
    ASSERT_EQ(page.NumItems(), 6u);
    EXPECT_EQ(page.ListName().id, 220827u);
    EXPECT_STREQ(page.RoutingID(), "AUDIO_SETTINGS");
    // The first item has the focus, and only it.
    EXPECT_EQ(page.GetSelectedItem(), 0);
    for (uint32_t i = 0; i < page.NumItems(); ++i)
        EXPECT_EQ(page.items[i].wrapped->IsSelected(), i == 0) << i;
    // Setting up the page may post commands of its own, so the inbox is emptied to leave just
    // those of the next call. The same reset stands before each later step.
    w.audio.list.Reset();

    // Volume 0 also switches the music off at the host, and a value above 0 switches it on again,
    // as the next step shows.
    page.music.SetValue(0);
    auto posts = AudioPosts(w.audio);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].kind, 5u);
    EXPECT_EQ(posts[0].word, 4u);
    EXPECT_EQ(posts[0].level, 0.0f);
    EXPECT_EQ(w.host.musicEnabled, 0);
    EXPECT_EQ(w.host.songVolume, 0.0f);
    EXPECT_EQ(w.audio.flags & ModuleCommandBuffer::kPosting, 0) << "the window closes";

    w.audio.list.Reset();
    // Slider steps are tenths: 7 is posted as 0.7, stored as 7 and shown as "70".
    page.music.SetValue(7);
    posts = AudioPosts(w.audio);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_FLOAT_EQ(posts[0].level, 0.7f);
    EXPECT_EQ(w.host.musicEnabled, 1);
    EXPECT_FLOAT_EQ(w.host.songVolume, 0.7f);
    EXPECT_EQ(w.host.settings[0], 7);
    EXPECT_EQ(Narrow(page.music.GetValue()), "70");

    w.audio.list.Reset();
    page.effects.SetValue(4);
    posts = AudioPosts(w.audio);
    ASSERT_EQ(posts.size(), 3u);
    // The effects slider drives three buses with the same level, posted in this order. Changing
    // the order or the set changes what the mixer receives.
    const uint32_t buses[] = {12, 2, 5};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(posts[i].word, buses[i]);
        EXPECT_FLOAT_EQ(posts[i].level, 0.4f);
    }
    EXPECT_EQ(w.host.settings[1], 4);
    EXPECT_EQ(page.effects.GetValuex(), 4u);

    w.audio.list.Reset();
    page.speech.SetValue(10);
    posts = AudioPosts(w.audio);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].word, 3u);
    EXPECT_FLOAT_EQ(posts[0].level, 1.0f);
    EXPECT_EQ(w.host.settings[2], 10);
    EXPECT_EQ(Narrow(page.speech.GetValue()), "100");

    w.audio.list.Reset();
    // The slider ends at 10. A refused value posts nothing and leaves the stored setting alone.
    page.speech.SetValue(11);
    EXPECT_EQ(w.audio.GetCount(), 0) << "above the slider";
    EXPECT_EQ(w.host.settings[2], 10);
}

TEST(AudioPage, PlaybackSpeakersAndFilters)
{
    World w;
    AudioSettingsViewModel page;
    page.Initialise(&w.host);
    EXPECT_EQ(page.playback.changed, 0) << "the set-up's own call is no change";
    EXPECT_EQ(Narrow(page.playback.GetValue()), "#220898");
    // The new value reaches the song player's shuffle state and the profile setting together.
    page.playback.SetValue(1);
    EXPECT_TRUE(w.host.shuffled);
    EXPECT_EQ(w.host.settings[5], 1);
    EXPECT_EQ(Narrow(page.playback.GetValue()), "#220897");

    w.audio.list.Reset();
    page.speakers.SetValue(2);
    auto posts = AudioPosts(w.audio);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].kind, 3u);
    EXPECT_EQ(posts[0].word, 2u);
    EXPECT_EQ(w.config.speakerSetup, 2);
    EXPECT_NE(IniText(w.path).find("SpeakerSetup=2"), std::string::npos);
    EXPECT_EQ(Narrow(page.speakers.GetValue()), "#623994");
    page.speakers.SetValue(0);
    EXPECT_EQ(Narrow(page.speakers.GetValue()), "#623992");
    // The values run from 0 to 2, so 3 is refused and the config keeps the 0 just set.
    page.speakers.SetValue(3);
    EXPECT_EQ(w.config.speakerSetup, 0);

    // Without a profile the mixer and songs change but nothing is stored.
    w.host.profile = false;
    w.host.settingWrites.clear();
    w.audio.list.Reset();
    // The one post counted below is the speaker command; the playback change goes straight to the
    // host. The config keeps its 0, although the item was set to 1.
    page.speakers.SetValue(1);
    page.playback.SetValue(0);
    EXPECT_EQ(w.audio.GetCount(), 1);
    EXPECT_EQ(w.config.speakerSetup, 0);
    EXPECT_FALSE(w.host.shuffled);
    EXPECT_TRUE(w.host.settingWrites.empty());

    // The profile is still off here, yet the filters are stored: both global switches and the
    // config change, and the file is written.
    page.filters.SetValue(0);
    EXPECT_EQ(g_highQualityFilters[0], 0);
    EXPECT_EQ(g_highQualityFilters[1], 0);
    EXPECT_EQ(w.config.highQualityFilters, 0);
    page.filters.SetValue(1);
    EXPECT_EQ(g_highQualityFilters[0], 1);
    EXPECT_EQ(g_highQualityFilters[1], 1);
    EXPECT_EQ(w.config.highQualityFilters, 1);
    EXPECT_NE(IniText(w.path).find("HighQualFilters=1"), std::string::npos);
}

TEST(AudioPage, StoredVolumesAreTheStartingValues)
{
    World w;
    // The volumes come from the host's settings, with 0 for music, 1 for effects and 2 for speech,
    // and must be in place before Initialise reads them.
    w.host.settings[0] = 5;
    w.host.settings[1] = 4;
    w.host.settings[2] = 9;
    AudioSettingsViewModel page;
    page.Initialise(&w.host);
    EXPECT_EQ(page.music.value, 5u);
    EXPECT_EQ(page.effects.value, 4u);
    EXPECT_EQ(page.speech.value, 9u);
    // Setting what is stored is no change to report.
    page.effects.SetValue(4);
    page.speech.SetValue(9);
    page.music.SetValue(5);
    page.HandleCommand("ReleaseScreen", "");
    EXPECT_EQ(w.Reports(), 0u);
}

TEST(AudioPage, ReportOrderAndKind)
{
    World w;
    AudioSettingsViewModel page;
    page.Initialise(&w.host);
    // Rows are changed in the order 4, 2, 1, 6, while the report lists row 1, row 2 and then row
    // 4. Row 6 is set too, but the report has no entry for it.
    page.HandleCommand("SetSelectedItem", "4");
    page.HandleCommand("SetSelectedItemValue", "1");
    page.HandleCommand("SetSelectedItem", "2");
    page.HandleCommand("SetSelectedItemValue", "6");
    page.HandleCommand("SetSelectedItem", "1");
    page.HandleCommand("SetSelectedItemValue", "3");
    page.HandleCommand("SetSelectedItem", "6");
    page.HandleCommand("SetSelectedItemValue", "0");
    // This page has neither a preparation nor popups, so both commands come back as not handled,
    // unlike on the graphics page.
    EXPECT_FALSE(page.HandleCommand("PrepareScreen", ""));
    EXPECT_FALSE(page.HandleCommand("ActionPopup", "0"));
    page.HandleCommand("ReleaseScreen", "");
    ASSERT_EQ(w.Reports(), 1u);
    EXPECT_EQ(w.input->telemetry.events[0].stringTag, TelemetryTag("AUDI"));
    EXPECT_EQ(w.Report(0), "musv=3\nspcv=6\npbsq=1\n");
}

// --- the gameplay page ---

TEST(GameplayPage, ItemsFollowTheirOwners)
{
    World w;
    // These differ from one another so that an item reading the wrong owner shows up in the value
    // column. Rumble is stored as a suppression, so true here means the item reads 0.
    w.host.interfaceSwitch[1] = true;
    w.host.suppressed[5] = true;
    w.host.forceFeedback = true;
    GameplaySettingsPageViewModel page;
    page.Initialise(&w.host);
    // The rows are filled by this call, which has to follow Initialise and be repeated when the
    // host's answers change.
    page.RebuildList();
    ASSERT_EQ(page.NumItems(), 6u);
    EXPECT_EQ(page.ListName().id, 220914u);
    EXPECT_STREQ(page.RoutingID(), "GAMEPLAY");
    struct Row
    {
        uint32_t title, kind, max, value;
    };
    const Row rows[] = {{220915, 4, 1, 0}, {220916, 2, 1, 1}, {220917, 4, 1, 0},
                        {931864, 4, 1, 1}, {623737, 2, 0, 0}, {299167, 1, 0, 3}};
    for (uint32_t i = 0; i < 6; ++i)
    {
        auto* item = static_cast<GuardedSettingsListItem*>(page.items[i].wrapped);
        EXPECT_EQ(item->nameTextId, rows[i].title) << i;
        EXPECT_EQ(item->Type(), rows[i].kind) << i;
        EXPECT_EQ(item->GetMaxValue(), rows[i].max) << i;
        EXPECT_EQ(item->GetValuex(), rows[i].value) << i;
    }
    EXPECT_EQ(page.controls.ButtonPromptType(), 1u);
    EXPECT_EQ(Narrow(page.secondSwitch.GetValue()), "#220926");

    page.firstSwitch.SetValue(1);
    page.secondSwitch.SetValue(0);
    page.rumble.SetValue(1);
    page.forceFeedback.SetValue(0);
    EXPECT_TRUE(w.host.interfaceSwitch[0]);
    EXPECT_FALSE(w.host.interfaceSwitch[1]);
    // Turning rumble on clears the suppression, the opposite sense to the other switches.
    EXPECT_FALSE(w.host.suppressed[5]);
    EXPECT_FALSE(w.host.forceFeedback);
    EXPECT_EQ(Narrow(page.secondSwitch.GetValue()), "#220925");
    EXPECT_EQ(page.firstSwitch.GetValuex(), 1u);
    EXPECT_EQ(page.rumble.GetValuex(), 1u);
    EXPECT_EQ(page.forceFeedback.GetValuex(), 0u);
    // Setting number and value, in the order of the four calls above. Setting 8 stores rumble as
    // the item shows it, not as the inverted suppression.
    const std::vector<std::pair<uint32_t, int8_t>> writes = {{9, 1}, {10, 0}, {8, 1}, {14, 0}};
    EXPECT_EQ(w.host.settingWrites, writes);
    page.rumble.SetValue(0);
    EXPECT_TRUE(w.host.suppressed[5]);

    // A toggle takes no 2; the action item takes nothing.
    page.HandleCommand("SetSelectedItem", "3");
    page.HandleCommand("SetSelectedItemValue", "2");
    EXPECT_EQ(page.rumble.value, 0u);
    page.controls.SetValue(0);
    EXPECT_EQ(page.controls.value, 3u);

    // The first switch is left out once the host disallows it, and the later rows move up by one.
    // Row numbers on this page therefore hold only until the next rebuild.
    w.host.allowFirstSwitch = false;
    page.RebuildList();
    EXPECT_EQ(page.NumItems(), 5u);
    EXPECT_EQ(page.items[0].wrapped, &page.secondSwitch);
}

struct GameplayWorld : World
{
    // The heap works inside this block, and the page takes memory from the heap. Declared in this
    // order, the page is destroyed first and the block last.
    std::vector<uint8_t> block = std::vector<uint8_t>(1 << 20);
    MemoryHeap heap;
    GameplaySettingsPageViewModel page;
    GameplayWorld()
    {
        heap.Init(block.data(), uint32_t(block.size()));
        // Set before the page starts, because preparing the screen allocates the webcam list from
        // this heap.
        host.resourceHeap = &heap;
        page.Initialise(&host);
        page.RebuildList();
    }
    // Returns the webcam list while the heap still exists. Tests that have already released the
    // page are fine, since a second release frees nothing.
    ~GameplayWorld() { page.Release(); }
};

TEST(GameplayPage, WebcamListMatchesTheSettingsFile)
{
    GameplayWorld w;
    // Each webcam has a shown name and a device name. The config stores the device name, so
    // "dev-é" selects index 1 while the row displays the other text. The accented letters also
    // exercise the UTF-8 writing below.
    w.host.webcams = {{u"Built-in", u"dev-a"}, {u"Cam\u00e9ra \u03a9", u"dev-\u00e9"}, {u"USB", u"dev-c"}};
    w.config.webcam.Assign(u"dev-\u00e9");
    EXPECT_TRUE(w.page.HandleCommand("PrepareScreen", ""));
    EXPECT_EQ(w.page.webcam.value, 1u);
    EXPECT_EQ(w.page.webcam.maxValue, 2u);
    EXPECT_EQ(w.page.webcam.GetValue(), std::u16string(u"Cam\u00e9ra \u03a9"));

    w.page.webcam.SetValue(2);
    EXPECT_TRUE(w.config.webcam.Equals(u"dev-c"));
    w.page.webcam.SetValue(3);
    EXPECT_TRUE(w.config.webcam.Equals(u"dev-c")) << "past the list";

    // The name goes to the file as UTF-8, as an INI reader sees it.
    w.page.webcam.SetValue(1);
    ASSERT_TRUE(w.config.Save());
    // Python's own INI parser reads the file, so the check does not depend on the config's reader.
    // Setting optionxform to str keeps the key's capitals, and a wrong value exits with 3. The
    // accent is passed as an escape to keep the command line plain ASCII. The test needs python3
    // on the path.
    const std::string script = "import configparser,sys;c=configparser.ConfigParser();c.optionxform=str;"
                               "c.read(sys.argv[1],encoding='utf-8');"
                               "sys.exit(0 if c['Settings']['Webcam']=='dev-\\u00e9' else 3)";
    const std::string command = "python3 -c \"" + script + "\" '" + w.path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << IniText(w.path);
}

TEST(GameplayPage, OneWebcamIsChosenByName)
{
    GameplayWorld w;
    w.host.webcams = {{u"Only", u"dev-1"}};
    w.config.webcam.Assign(u"dev-1");
    // A stale value beyond the list, which the preparation must replace with the index of the
    // matching webcam.
    w.page.webcam.value = 4;
    w.page.HandleCommand("PrepareScreen", "");
    EXPECT_EQ(w.page.WebcamCount(), 1u);
    EXPECT_EQ(w.page.webcam.value, 0u);
    EXPECT_EQ(w.page.webcam.maxValue, 0u);
    EXPECT_EQ(w.page.webcam.GetValue(), std::u16string(u"Only"));
}

TEST(GameplayPage, NoWebcamsAndReleasingTwice)
{
    GameplayWorld w;
    // The largest free block, noted before anything is allocated, serves as the measure of whether
    // all memory came back.
    const uint32_t largest = w.heap.GetLargestFreeBlock(0);
    w.page.webcam.value = 2;
    w.page.HandleCommand("PrepareScreen", "");
    EXPECT_EQ(w.page.WebcamCount(), 0u);
    EXPECT_EQ(Narrow(w.page.webcam.GetValue()), "#623738");
    // With an empty list 0 is the single value taken. The old 2 survives both the preparation and
    // this refused 1.
    w.page.webcam.SetValue(1);
    EXPECT_EQ(w.page.webcam.value, 2u) << "only 0 is taken";
    w.page.webcam.SetValue(0);
    EXPECT_EQ(w.page.webcam.value, 0u);
    EXPECT_EQ(w.config.webcam.GetLength(), 0u);
    EXPECT_EQ(Narrow(w.page.webcam.GetValue()), "#623738") << "0 names no webcam of an empty list";

    // The screen is prepared a second time with no release between, so the comparison after the
    // release covers the memory of both preparations. The list is allocated even when there are no
    // webcams.
    w.page.HandleCommand("PrepareScreen", "");
    EXPECT_NE(w.page.webcams, nullptr);
    EXPECT_LT(w.heap.GetLargestFreeBlock(0), largest);
    w.page.HandleCommand("ReleaseScreen", "");
    EXPECT_EQ(w.page.webcams, nullptr);
    EXPECT_EQ(w.heap.GetLargestFreeBlock(0), largest);
    ASSERT_EQ(w.peripherals.GetCount(), 1);
    // Starts at a value the test does not expect, so the 2 must come from the posted entry.
    uint32_t id = 99;
    std::memcpy(&id, w.peripherals.GetEntry(0).data, 4);
    EXPECT_EQ(id, 2u);
    // A second release posts to the peripherals again, but it neither frees the list twice nor
    // sends another report.
    w.page.HandleCommand("ReleaseScreen", "");
    EXPECT_EQ(w.heap.GetLargestFreeBlock(0), largest) << "returned once";
    EXPECT_EQ(w.peripherals.GetCount(), 2);
    EXPECT_EQ(w.Reports(), 1u) << "the webcam change, reported at the first release";
    EXPECT_EQ(w.Report(0), "wbcm=0\n");
}
} // namespace option_pages_test
