#include "ui/viewmodels/settings_view_model.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "platform/scoped_temp_folder.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/ui_binding_readers.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/viewmodels/options_test_support.h"

#include <gtest/gtest.h>

using namespace DovViewModels;
using options_test::FakeHost;

namespace settings_view_model_test
{
// Everything but data1 and the last byte stays zero, so two ids differ exactly when their
// arguments do. The fakes give device n the pair Id(n, 1) and Id(n, 2), the second being the
// instance that lookups compare.
DeviceGuid Id(uint32_t first, uint8_t last)
{
    DeviceGuid g{};
    g.data1 = first;
    g.data4[7] = last;
    return g;
}

// The peripherals as the controls screen sees them.
class FakeControllers final : public ControllerSettingsHost
{
public:
    // The name is kept beside the device because ControllerDevice carries only a pointer to it;
    // Fill sets that pointer when the device is handed out. While stored is false,
    // StoredConfiguration reports nothing for the device, whatever storedConfiguration holds.
    struct Device
    {
        ControllerDevice device;
        std::u16string name;
        bool stored = false;
        ControllerConfiguration storedConfiguration;
    };

    uint32_t ConfigurationCount() override { return uint32_t(configured.size()); }
    bool ConfigurationDevice(uint32_t i, ControllerDevice* out) override { return Fill(configured, i, out); }
    const ControllerConfiguration* CurrentMappings() override { return &current; }
    // Action 2 is the one action refused here, so tests plant a mapping for it and expect the
    // lists to drop it.
    bool IsConfigurableAction(uint32_t action) override { return action != 2; }
    bool StoredConfiguration(const ControllerDevice& d, ControllerConfiguration* out) override
    {
        // Only the configured list is searched, by instance alone; a device that is merely
        // connected has no stored configuration.
        for (Device& c : configured)
        {
            if (GuidEquals(c.device.instance, d.instance) && c.stored)
            {
                *out = c.storedConfiguration;
                return true;
            }
        }
        return false;
    }
    uint32_t ConnectedDeviceCount() override { return uint32_t(connected.size()); }
    bool ConnectedDevice(uint32_t n, ControllerDevice* out) override { return Fill(connected, n, out); }
    bool AnyInputHeld() override { return held; }
    bool HasDevice(const DeviceGuid&, const DeviceGuid& instance) override
    {
        // Each device counts as present except the one whose instance is in lost. The starting
        // value Id(9999, 9) matches no device the tests create.
        return !GuidEquals(instance, lost);
    }
    // Presses form a queue and one call takes one from the front. The size of the queue therefore
    // tells a test whether the view model has read input at all.
    bool DetectInput(const DeviceGuid&, const DeviceGuid&, BindInput* input) override
    {
        if (pressed.empty())
            return false;
        *input = pressed.front();
        pressed.erase(pressed.begin());
        return true;
    }
    bool IsBindable(const DeviceGuid&, const DeviceGuid&, uint32_t element) override { return element != 99; }
    const char* ActionName(uint32_t action) override
    {
        // The text lives in the map so the returned pointer outlasts the call; adding other
        // actions later does not move an existing map entry.
        names[action] = "ACTION_" + std::to_string(action);
        return names[action].c_str();
    }
    // Packs both arguments into the id so a test can see which mapping was shown: element 5 on a
    // type 1 device gives 700000 + 50 + 1 = 700051.
    uint32_t ElementTextId(uint32_t element, uint32_t type) override { return 700000 + element * 10 + type; }
    uint32_t ControlsDisplayString(const char* name) override
    {
        // Skips the seven characters of "ACTION_" and adds the number to 500000, so "ACTION_18"
        // gives 500018. The action in missingName gets 0, meaning no display string. The name must
        // have at least seven characters.
        return std::string(name) == "ACTION_" + std::to_string(missingName) ? 0 : 500000 + uint32_t(std::atoi(name + 7));
    }
    bool BackgroundSequenceRunning() override { return sequenceRunning; }

    // Copies out one device, or returns false past the end and leaves the output untouched. The
    // name pointer refers to the string inside the list, so it holds only until that list grows or
    // changes; an empty name is handed out as null.
    static bool Fill(std::vector<Device>& list, uint32_t i, ControllerDevice* out)
    {
        if (i >= list.size())
            return false;
        *out = list[i].device;
        out->name = list[i].name.empty() ? nullptr : list[i].name.c_str();
        return true;
    }
    // The device gets type 1 and ids built from n. The returned reference points into the vector,
    // so finish with it before adding another configured device.
    Device& AddConfigured(const char16_t* name, uint32_t n)
    {
        Device d;
        d.device = {Id(n, 1), Id(n, 2), 1, nullptr};
        d.name = name;
        configured.push_back(d);
        return configured.back();
    }

    std::vector<Device> configured;
    std::vector<Device> connected;
    ControllerConfiguration current;
    std::map<uint32_t, std::string> names;
    // Above every action number in the option table, so each action has a display string until a
    // test lowers it.
    uint32_t missingName = 1000;
    bool held = false;
    DeviceGuid lost = Id(9999, 9);
    std::vector<BindInput> pressed;
    bool sequenceRunning = false;
};

// Members are built in this order and destroyed in reverse: the folder must exist before the path,
// and the path before the config file. The host, the inbox and the controllers come before the
// settings that are given pointers to them.
struct Fixture : BindingTest::Registry
{
    platform::ScopedTempFolder folder;
    std::string path = folder.File("settings.ini");
    ConfigFile config{path.c_str(), false};
    PeripheralsInbox peripherals;
    GameClock clock;
    FakeHost host;
    FakeControllers controllers;
    std::unique_ptr<SettingsViewModel> settings = std::make_unique<SettingsViewModel>();
    ExtrasViewModel extras;

    Fixture()
    {
        // Half a second per tick, so time limits can be counted in frames: 30 ticks make 15
        // seconds.
        clock.Init(0.5f);
        clock.running = 1;
        // The host's pointers are set before either view model is given the host, so both see a
        // complete one from their first call.
        host.config = &config;
        host.peripheralsInbox = &peripherals;
        host.gameClock = &clock;
        // This call also registers the settings types with the manager. The extras are a separate
        // object and need their own registration below before "ExtrasMenu" paths resolve.
        settings->Initialise(&host, &controllers, &manager);
        extras.Initialise(&host);
        RegisterExtrasBindingType(manager, &extras);
    }
    // Resolves a path through the binding manager, as a bound control would, rather than reading
    // the field directly.
    int32_t Read(const char* text, bool* failed = nullptr)
    {
        DovBinding::BindingPath p;
        p.Parse(text, &manager);
        DovBinding::IntBindingReader reader(&p, &manager);
        // None of the tests expects -100, so a read that writes nothing cannot pass for a real
        // value such as 0.
        int32_t out = -100;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out;
    }
    void Tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            // The clock moves first, so Update already sees the new frame's time.
            clock.Tick();
            settings->Update();
        }
    }
    // The ids and flags of the peripherals inbox, in posting order.
    std::vector<std::pair<uint32_t, int>> Posts() const
    {
        std::vector<std::pair<uint32_t, int>> out;
        for (int32_t i = 0; i < peripherals.GetCount(); ++i)
        {
            const RecordEntry& e = peripherals.GetEntry(i);
            uint32_t id = 0;
            // A record starts with its 32-bit command id. It is copied out bytewise, and only then
            // is it known which command type the record may be read as.
            std::memcpy(&id, e.data, 4);
            int flag = -1;
            // Only this command is read for a flag; other records report -1, which keeps them
            // apart from a real flag of 0 or 1.
            if (id == kPeripheralsHoldUnboundInputDetection)
                flag = static_cast<const PeripheralsFlagCommand*>(e.data)->flag;
            out.push_back({id, flag});
        }
        return out;
    }
};

// --- the menu ---

TEST(SettingsMenu, EntriesAndIcons)
{
    Fixture f;
    // Rows 3 and 4 share the name "AccountManagement", so the link is what tells those two entries
    // apart.
    const struct
    {
        uint32_t title, description;
        const char* name;
        const char* link;
    } rows[] = {{249645, 623465, "Graphics", "opt_graphics"},
                {220827, 623460, "Audio", "opt_audio"},
                {220914, 623464, "Gameplay", "opt_gameplay"},
                {508283, 623459, "AccountManagement", "opt_acct"},
                {220870, 220880, "AccountManagement", "opt_profpic"},
                {257810, 257815, "Extras", "extras"}};
    ASSERT_EQ(f.settings->itemCount, 6u);
    EXPECT_EQ(f.settings->numPages, 6);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(f.settings->items[i].title, rows[i].title) << i;
        EXPECT_EQ(f.settings->items[i].description, rows[i].description) << i;
        EXPECT_STREQ(f.settings->items[i].name, rows[i].name) << i;
        EXPECT_STREQ(f.settings->items[i].link, rows[i].link) << i;
    }
    EXPECT_EQ(f.settings->Icon(0), nullptr) << "no icon list";
    static const int texture = 5;
    // The fake's icons are keyed by the entry's name, not its index. With only "Extras" present,
    // entry 5 finds the icon, entry 0 finds none, and index 6 is past the six entries and gives
    // null.
    f.host.icons["Extras"] = &texture;
    EXPECT_EQ(f.settings->Icon(5), &texture);
    EXPECT_EQ(f.settings->Icon(0), nullptr);
    EXPECT_EQ(f.settings->Icon(6), nullptr);
}

TEST(SettingsMenu, BoundThroughTheBindingManager)
{
    Fixture f;
    EXPECT_EQ(f.Read("SettingsMenu.NumPages"), 6);
    // Path indexes start at 1, so Items[4] is items[3], the entry titled 508283, and Items[6] is
    // the last one.
    EXPECT_EQ(f.Read("SettingsMenu.Items[4].Title"), 508283);
    EXPECT_EQ(f.Read("SettingsMenu.Items[6].Desc"), 257815);
    EXPECT_EQ(f.Read("SettingsMenu.AccountManagement.NumPages"), 3);
    EXPECT_EQ(f.Read("SettingsMenu.AccountManagement.Items[3].Title"), 646706);
    EXPECT_EQ(f.Read("SettingsMenu.GraphicsSettings.RevertDisplayTimeout"), 15);
    EXPECT_EQ(f.Read("SettingsMenu.GraphicsSettings.ItemList.NumItems"),
              int32_t(f.settings->graphics.NumItems()));
    EXPECT_EQ(f.Read("SettingsMenu.AudioSettings.ItemList.NumItems"), 6);
    EXPECT_EQ(f.Read("SettingsMenu.GameplaySettings.ItemList.NumItems"), 6);
    // Reason 3 is the value before any binding has run, and leaving the controls screen brings it
    // back.
    EXPECT_EQ(f.Read("ControllerSettings.BindingFinishedReason"), 3);
    EXPECT_EQ(f.Read("ControllerSettings.ResetOptions.GetName[1]"), 299188);
    EXPECT_EQ(f.Read("ControllerSettings.ResetOptions.Type"), 1);
    EXPECT_EQ(f.Read("ExtrasMenu.NumPages"), 5);
    EXPECT_EQ(f.Read("ExtrasMenu.Items[5].Sequence"), 275380);
    EXPECT_EQ(f.Read("ExtrasMenu.Items[5].Title"), 257809);
    EXPECT_EQ(f.Read("ExtrasMenu.Items[5].Desc"), 257878);
    // Registering again changes nothing: types are kept once.
    const uint32_t types = f.manager.TypeCount();
    const uint32_t properties = f.manager.PropertyCount();
    EXPECT_TRUE(f.settings->RegisterBindingType(f.manager));
    EXPECT_EQ(f.manager.TypeCount(), types);
    EXPECT_EQ(f.manager.PropertyCount(), properties);
}

TEST(SettingsMenu, RoutesByExactName)
{
    Fixture f;
    GraphicsSettingsPageViewModel& g = f.settings->graphics;
    // The command's argument counts from 1 while GetSelectedItem counts from 0, so "3" selects
    // index 2.
    EXPECT_TRUE(f.settings->HandleCommand("GRAPHICS", "SetSelectedItem", "3"));
    EXPECT_EQ(g.GetSelectedItem(), 2);
    // Letter case matters. A refused command must also leave the selection alone, which the
    // unchanged index 2 shows.
    EXPECT_FALSE(f.settings->HandleCommand("graphics", "SetSelectedItem", "1"));
    EXPECT_EQ(g.GetSelectedItem(), 2);
    EXPECT_FALSE(f.settings->HandleCommand(nullptr, "SetSelectedItem", "1"));
    // One extra letter is refused, so a name that merely begins with the page's name does not
    // match.
    EXPECT_FALSE(f.settings->HandleCommand("GRAPHICSX", "SetSelectedItem", "1"));
    EXPECT_TRUE(f.settings->HandleCommand("AUDIO_SETTINGS", "SetSelectedItem", "2"));
    EXPECT_EQ(f.settings->audio.GetSelectedItem(), 1);
    EXPECT_TRUE(f.settings->HandleCommand("GAMEPLAY", "SetSelectedItem", "4"));
    EXPECT_EQ(f.settings->gameplay.GetSelectedItem(), 3);
    // HandleCommand takes the first match, so this array fixes the search order: audio, graphics,
    // gameplay. It differs from the order of the menu entries.
    EXPECT_EQ(f.settings->pageTargets[0], &f.settings->audio);
    EXPECT_EQ(f.settings->pageTargets[1], &f.settings->graphics);
    EXPECT_EQ(f.settings->pageTargets[2], &f.settings->gameplay);
}

TEST(SettingsMenu, UpdateRunsThePopupCountdown)
{
    Fixture f;
    GraphicsSettingsPageViewModel& g = f.settings->graphics;
    // Changing the shadow setting opens the popup at once, but the change reaches the config only
    // through later updates. After two frames the pending level equals the chosen value, and after
    // four the popup has closed.
    g.shadows.Action("");
    ASSERT_TRUE(g.ShouldShowPopup());
    f.Tick(2);
    EXPECT_EQ(f.config.pendingShadowMapLevel, int32_t(g.shadows.value));
    f.Tick(2);
    EXPECT_FALSE(g.ShouldShowPopup());
}

TEST(SettingsMenu, EndingTheSettingsScreenSavesBoth)
{
    Fixture f;
    f.settings->EndSettingsScreen("SETTINGS");
    // Ending "SETTINGS" has two separate results: one save request counted by the host, and the
    // config file present in the temporary folder.
    EXPECT_EQ(f.host.saveRequests, 1);
    EXPECT_TRUE(f.config.FileExists());
}

// --- the account pages ---

TEST(AccountPages, FlagsFollowTheScreens)
{
    Fixture f;
    AccountManagementViewModel& a = f.settings->accountManagement;
    EXPECT_EQ(a.items[0].title, 623452u);
    EXPECT_EQ(a.items[0].description, 623467u);
    EXPECT_STREQ(a.items[0].link, "TOS");
    EXPECT_EQ(a.items[1].title, 623450u);
    EXPECT_EQ(a.items[1].description, 623463u);
    EXPECT_STREQ(a.items[1].name, "OtAccount");
    EXPECT_STREQ(a.items[1].link, "Ot_ACCOUNT");
    EXPECT_EQ(a.items[2].title, 646706u);
    EXPECT_EQ(a.items[2].description, 646707u);
    EXPECT_STREQ(a.items[2].link, "PRIVACY");

    // The privacy page has no flag among these three, so starting it must leave them all false.
    f.settings->StartSettingsScreen("PRIVACY");
    EXPECT_FALSE(a.termsVisible || a.profileVisible || a.accountVisible);
    f.settings->StartSettingsScreen("TOS");
    EXPECT_TRUE(a.termsVisible);
    f.settings->StartSettingsScreen("PRV_PROFILE");
    EXPECT_TRUE(a.profileVisible);
    f.settings->StartSettingsScreen("Ot_ACCOUNT");
    EXPECT_TRUE(a.accountVisible);
    EXPECT_EQ(f.Read("SettingsMenu.AccountManagement.ToSVisible"), 1);
    f.settings->EndSettingsScreen("tos");
    EXPECT_TRUE(a.termsVisible) << "names are exact";
    f.settings->EndSettingsScreen("TOS");
    f.settings->EndSettingsScreen("PRV_PROFILE");
    EXPECT_FALSE(a.termsVisible);
    EXPECT_FALSE(a.profileVisible);
    // The account screen was started but not ended, so its flag outlives the closing of the other
    // two.
    EXPECT_TRUE(a.accountVisible);
}

TEST(AccountPages, DisconnectRequestsUseConsecutiveIds)
{
    Fixture f;
    NetworkModule module;
    NetworkModuleState state{&module};
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    ModuleDirectory& d = GetModuleDirectory();
    // The module directory outlives this test, so the slot's old value is kept and put back once
    // the records have been checked.
    void* saved = d.GetInboxSlot(InboxSlot::NetworkInput);
    d.SetInboxSlot(InboxSlot::NetworkInput, input.get());
    // Starting here exercises the id step at the top of the signed range: the first request gets
    // 0x7ffffffe and the second 0x80000000, so 0x7fffffff is passed over.
    NetworkRequest::SetNextId(0x7ffffffe);
    AccountManagementViewModel& a = f.settings->accountManagement;

    EXPECT_TRUE(a.DisconnectFromServer());
    EXPECT_EQ(a.disconnect.requestId, 0x7ffffffeu);
    EXPECT_EQ(a.disconnect.state, uint32_t(NetworkRequest::kPending));
    // A second request is accepted while the first is still pending. It takes over the stored
    // request id, and both records stay in the inbox.
    EXPECT_TRUE(a.DisconnectFromServer());
    EXPECT_EQ(a.disconnect.requestId, 0x80000000u);
    EXPECT_EQ(f.host.accountsCleared, 2);
    ASSERT_EQ(input->requests.GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        const RecordEntry& e = input->requests.GetEntry(i);
        // The record is three 32-bit words: the command 46, a zero, and the request id. The id in
        // the last word matches the one the view model kept for that call.
        ASSERT_EQ(e.size, 12u);
        uint32_t words[3];
        std::memcpy(words, e.data, 12);
        EXPECT_EQ(words[0], 46u);
        EXPECT_EQ(words[1], 0u);
        EXPECT_EQ(words[2], i == 0 ? 0x7ffffffeu : 0x80000000u);
    }
    d.SetInboxSlot(InboxSlot::NetworkInput, saved);

    // Without the network module the request fails at once, and the poll clears it.
    EXPECT_FALSE(a.DisconnectFromServer());
    EXPECT_EQ(a.disconnect.state, uint32_t(NetworkRequest::kDone));
    // One Update is enough to take a finished request from done back to idle with its error at 0.
    f.settings->Update();
    EXPECT_EQ(a.disconnect.state, uint32_t(NetworkRequest::kIdle));
    EXPECT_EQ(a.disconnect.error, 0u);
    // The third call failed, yet the accounts were cleared again; clearing does not depend on the
    // request being posted.
    EXPECT_EQ(f.host.accountsCleared, 3);
}

// --- the extras ---

TEST(Extras, ItemValuesAreTypeAndNumber)
{
    // The types are CREDITS 0, TUTORIAL 1, WEAPON 2 and TRAILER 3, and an unknown name gives -1
    // but keeps its number, as "MOVIE:4" does. When the text has braces only the PC part counts,
    // so the first row yields trailer 7 and not weapon 3. A missing number is 0, and one too large
    // stops at 2147483647.
    const struct
    {
        const char* text;
        int32_t type, number;
    } cases[] = {
        {"XB{WEAPON:3}PC{TRAILER:7}", 3, 7},
        {"CREDITS:12", 0, 12},
        {"TUTORIAL:5", 1, 5},
        {"WEAPON:40", 2, 40},
        {"MOVIE:4", -1, 4},
        {"PC{CREDITS:9", 0, 9},      // no closing brace: to the end
        {"XB{CREDITS:9}", -1, 0},    // braces but no part of ours
        {"credits:1", -1, 1},        // names are exact
        {"TRAILER", 3, 0},
        {"", -1, 0},
        {"TRAILER:99999999999", 3, 2147483647},
        {"PC{}", -1, 0},
        {"AVERYLONGTYPENAMEINDEED:3", -1, 0},
    };
    for (const auto& c : cases)
    {
        const ExtrasItemValue v = ParseExtrasItemValue(c.text);
        EXPECT_EQ(v.type, c.type) << c.text;
        EXPECT_EQ(v.number, c.number) << c.text;
    }
    EXPECT_EQ(ParseExtrasItemValue(nullptr).type, -1);
}

TEST(Extras, PagesAndTheirItems)
{
    Fixture f;
    // A list key of 0 marks a page without items, and a sequence of 0 a page without one of its
    // own. The last page has no list but does have a sequence.
    const struct
    {
        uint32_t title, description, listKey, availability, sequence;
        const char* link;
    } rows[] = {{257806, 257876, 743382, 811296, 815087, ""},
                {257808, 257877, 747332, 811297, 0, "extras_training"},
                {782065, 782066, 747331, 811298, 0, "extras_equipment"},
                {815100, 815101, 815096, 811298, 0, "extras_equipCops"},
                {257809, 257878, 0, 811300, 275380, ""}};
    for (uint32_t i = 0; i < 5; ++i)
    {
        const ExtrasPageViewModel& p = f.extras.pages[i];
        EXPECT_EQ(p.title, rows[i].title) << i;
        EXPECT_EQ(p.description, rows[i].description) << i;
        EXPECT_EQ(p.listKey, rows[i].listKey) << i;
        EXPECT_EQ(p.availabilityText, rows[i].availability) << i;
        EXPECT_EQ(p.sequence, rows[i].sequence) << i;
        EXPECT_STREQ(p.link, rows[i].link) << i;
    }

    // The lists are keyed by each page's listKey. An entry pairs the text that
    // ParseExtrasItemValue splits with the text id that ItemName returns.
    f.host.lists[743382] = {{"CREDITS:12", 1001}, {"TRAILER:7", 1002}, {"MOVIE:4", 1003}};
    f.host.lists[747332] = {{"TUTORIAL:3", 2001}, {"TUTORIAL:4", 2002}};
    f.host.lists[747331] = {{"XB{WEAPON:3}PC{WEAPON:21}", 3001}, {"WEAPON:22", 3002}, {"WEAPON:23", 3003}};
    f.host.lists[815096] = {};
    int32_t count = 0;
    // Pages have no items until Refresh has resolved their lists, and Refresh returns false while
    // the UI data is not loaded. Callers must be ready for ItemCount to return false.
    EXPECT_FALSE(f.extras.pages[0].ItemCount(&count)) << "not resolved yet";
    f.host.uiDataLoaded = false;
    EXPECT_FALSE(f.extras.Refresh());
    f.host.uiDataLoaded = true;
    EXPECT_TRUE(f.extras.Refresh());
    ASSERT_TRUE(f.extras.pages[0].ItemCount(&count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(f.Read("ExtrasMenu.Items[1].ItemCount"), 3);
    // Items[3] is pages[2] and ItemName[2] is its second entry, hence 3002.
    EXPECT_EQ(f.Read("ExtrasMenu.Items[3].ItemName[2]"), 3002);
    EXPECT_FALSE(f.extras.pages[4].ItemCount(&count)) << "the trailer page has no list";

    const ExtrasPageViewModel& credits = f.extras.pages[0];
    uint32_t id = 0;
    bool locked = false;
    int32_t unlock = -1;
    EXPECT_TRUE(credits.ItemName(1, &id));
    EXPECT_EQ(id, 1002u);
    EXPECT_FALSE(credits.ItemName(3, &id));
    EXPECT_FALSE(credits.ItemName(-1, &id));
    // For a credits entry the number in its text is itself the sequence, so "CREDITS:12" gives 12.
    // The lock is then looked up under that same number.
    EXPECT_TRUE(credits.ItemSequence(0, &id));
    EXPECT_EQ(id, 12u);
    EXPECT_TRUE(credits.ItemLocked(0, &locked));
    EXPECT_TRUE(locked);
    f.host.unlocked[12] = true;
    EXPECT_TRUE(credits.ItemLocked(0, &locked));
    EXPECT_FALSE(locked);
    EXPECT_TRUE(credits.ItemSequence(1, &id));
    EXPECT_EQ(id, 7u);
    f.host.unlocked[7] = true;
    EXPECT_TRUE(credits.ItemLocked(1, &locked));
    EXPECT_TRUE(locked) << "trailers are always locked";
    // "MOVIE" is an unknown type, but the index is valid, so the getters still return true. They
    // report neutral values: sequence 0, locked, unlock value 0. A true result means the item
    // exists, not that it can be played.
    EXPECT_TRUE(credits.ItemSequence(2, &id));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(credits.ItemLocked(2, &locked));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(credits.ItemUnlockValue(2, &unlock));
    EXPECT_EQ(unlock, 0);

    const ExtrasPageViewModel& training = f.extras.pages[1];
    // Tutorials open by having been seen. Number 4 is marked and number 3 is not, so only the
    // second item is unlocked.
    f.host.seenTraining[4] = true;
    EXPECT_TRUE(training.ItemLocked(0, &locked));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(training.ItemLocked(1, &locked));
    EXPECT_FALSE(locked);

    const ExtrasPageViewModel& equipment = f.extras.pages[2];
    // A weapon's number is a key, not a sequence. The first item's PC part says 21, which leads to
    // sequence 880021 and bounty 50000; the 3 in its other part plays no role.
    f.host.unlockValues[21] = 880021;
    f.host.unlockBounties[21] = 50000;
    // The lock is checked for the item's own career. Weapon 21 belongs to the cops but is unlocked
    // only for racers, so it stays locked; 22 belongs to the racers and is unlocked for them, so
    // it opens; 23 has no career and stays locked.
    f.host.careers[21] = Career::Cop;
    f.host.careers[22] = Career::Racer;
    f.host.unlockedFor[{22, uint32_t(Career::Racer)}] = true;
    f.host.unlockedFor[{21, uint32_t(Career::Racer)}] = true;
    EXPECT_TRUE(equipment.ItemSequence(0, &id));
    EXPECT_EQ(id, 880021u);
    EXPECT_TRUE(equipment.ItemUnlockValue(0, &unlock));
    EXPECT_EQ(unlock, 50000);
    EXPECT_TRUE(equipment.ItemLocked(0, &locked));
    EXPECT_TRUE(locked) << "a cop item unlocked only for racers";
    EXPECT_TRUE(equipment.ItemLocked(1, &locked));
    EXPECT_FALSE(locked);
    EXPECT_TRUE(equipment.ItemLocked(2, &locked));
    EXPECT_TRUE(locked) << "no career";
}

TEST(Extras, AvailabilityAndTrailer)
{
    Fixture f;
    EXPECT_FALSE(f.extras.pages[0].IsAvailable()) << "no value at #811296";
    // The page's availability text id, written after a "#", is the path of the flag. Page 0 uses
    // 811296, so "#811296" decides it. A missing flag counts as not available, and so do missing
    // texts even when the flag is true.
    f.host.boolPaths["#811296"] = true;
    f.host.boolPaths["#811297"] = false;
    EXPECT_TRUE(f.extras.pages[0].IsAvailable());
    EXPECT_FALSE(f.extras.pages[1].IsAvailable());
    f.host.missingTexts = true;
    EXPECT_FALSE(f.extras.pages[0].IsAvailable());

    // The trailer needs an accepted region, arrived server settings and a "shift_trailer" value
    // that switches it on. Region 4 fails although the other two hold, "0" and an absent setting
    // both fail, and "2" works as well as "1".
    const struct
    {
        uint32_t region;
        bool arrived;
        const char* setting;
        bool enabled;
    } cases[] = {{1, true, "1", true},  {4, true, "1", false},  {2, false, "1", false},
                 {5, true, "0", false}, {3, true, nullptr, false}, {1, true, "2", true}};
    for (const auto& c : cases)
    {
        f.host.region = c.region;
        f.host.serverSettingsArrived = c.arrived;
        // Emptied for each row, or the row with no setting would still see the previous row's
        // value.
        f.host.serverSettings.clear();
        if (c.setting != nullptr)
            f.host.serverSettings["shift_trailer"] = c.setting;
        EXPECT_EQ(f.extras.IsTrailerEnabled(), c.enabled) << c.region << " " << c.arrived;
    }
}

// --- the controls screen ---

struct ControlsFixture : Fixture
{
    ControllerSettingsViewModel& cs = settings->controllerSettings;
    ControlsFixture()
    {
        // One configured pad with two of its mappings in the player's current configuration.
        controllers.AddConfigured(u"Pad", 1);
        current.Initialise(u"Current");
        ControllerConfiguration& c = controllers.current;
        c.Initialise(u"Current");
        // The arguments run action, the two device ids, device type, element, then the ends of the
        // input range. This is the one of the three mappings that the pad's page should keep.
        c.AddBinding(39, Id(1, 1), Id(1, 2), 1, 5, 0.0f, 1.0f);
        c.AddBinding(2, Id(1, 1), Id(1, 2), 1, 6, 0.0f, 1.0f);  // not configurable
        c.AddBinding(0, Id(7, 1), Id(7, 2), 1, 8, 0.0f, 1.0f);  // another device
        FakeControllers::Device keyboard;
        // The keyboard is connected but not configured, so it reaches the list by the second route
        // and starts without mappings.
        keyboard.device = {Id(3, 1), Id(3, 2), 2, nullptr};
        keyboard.name = u"Keyboard";
        controllers.connected.push_back(keyboard);
    }
    ControllerConfiguration current;
};

TEST(ControlsScreen, OptionTableRows)
{
    // Each row's actions as listed, ended by 68.
    const std::vector<std::vector<uint16_t>> rows = {
        {0}, {1}, {2}, {3}, {4}, {31}, {14}, {15}, {16}, {17}, {13}, {18}, {19}, {65}, {11}, {6},
        {7, 53}, {8, 54}, {9, 51}, {10, 52}, {61}, {62}, {55}, {56}, {39, 67, 46, 32, 12}, {40, 66, 20},
        {33, 59}, {34, 60}, {35, 57}, {36, 58}, {37, 64}, {38, 63}, {42}, {41}, {47}, {44, 43}, {45}, {48, 50, 49}};
    ASSERT_EQ(rows.size(), 38u);
    for (uint32_t r = 0; r < 38; ++r)
    {
        EXPECT_EQ(kControlOptions[r].description, 0u) << r;
        for (uint32_t i = 0; i < rows[r].size(); ++i)
            EXPECT_EQ(kControlOptions[r].actions[i], rows[r][i]) << r << " " << i;
        // Readers of a row stop at 68, so the terminator must directly follow the last action. Row
        // 24 has five actions and therefore needs six slots.
        EXPECT_EQ(kControlOptions[r].actions[rows[r].size()], 68) << r;
    }
}

TEST(ControlsScreen, ListsConfiguredThenConnected)
{
    ControlsFixture f;
    // Starting this screen builds the lists; until then there are no configurations to ask for.
    f.settings->StartSettingsScreen("CONTROLLERS");
    ASSERT_EQ(f.cs.configurationCount, 2);
    EXPECT_EQ(f.cs.controllers.nameCount, 2u);
    EXPECT_EQ(f.cs.controllers.GetName(0), std::u16string(u"Pad"));
    EXPECT_EQ(f.cs.controllers.GetName(1), std::u16string(u"Keyboard"));
    EXPECT_EQ(f.cs.controllers.GetName(2), nullptr);
    InputConfigurationViewModel* pad = f.cs.InputConfiguration(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->type, 3);
    EXPECT_STREQ(pad->action, "StartControllerBinding");
    // Only the configurable mapping of this device.
    ASSERT_EQ(pad->working.GetBindingCount(), 1u);
    EXPECT_EQ(pad->working.GetBinding(0).action, 39);
    EXPECT_EQ(pad->working.GetBinding(0).element, 5);
    EXPECT_EQ(pad->reference.GetBindingCount(), 0u) << "nothing stored: the device alone";
    EXPECT_EQ(pad->reference.GetDeviceCount(), 1u);
    InputConfigurationViewModel* keys = f.cs.InputConfiguration(1);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->working.GetBindingCount(), 0u);
    EXPECT_EQ(f.cs.InputConfiguration(2), nullptr);
    EXPECT_EQ(f.cs.InputConfiguration(-1), nullptr);
    EXPECT_EQ(f.Read("ControllerSettings.Controllers.NumItems"), 2);
    EXPECT_EQ(f.Read("ControllerSettings.InputConfiguration[1].NumItems"), 38);
    // The names as a text item reads them (value code 13, a wide string).
    auto shown = [&](const char* text)
    {
        DovBinding::BindingPath p;
        p.Parse(text, &f.manager);
        DovBinding::FormattedTextBindingReader reader(&p, &f.manager, nullptr);
        // The old text makes the last check meaningful: reading past the names must clear the
        // output, not merely leave it alone.
        FixedWideStringN<32> out(u"stale");
        reader.Read(out, 0);
        return std::u16string(out.GetText());
    };
    EXPECT_EQ(shown("ControllerSettings.Controllers.GetName[1]"), u"Pad");
    EXPECT_EQ(shown("ControllerSettings.Controllers.GetName[2]"), u"Keyboard");
    EXPECT_EQ(shown("ControllerSettings.Controllers.GetName[3]"), u"") << "past the names listed";
}

TEST(ControlsScreen, AtMostFourDistinctNamesAndStoredReferences)
{
    ControlsFixture f;
    auto& stored = f.controllers.AddConfigured(u"Wheel", 2);
    stored.stored = true;
    stored.storedConfiguration.Initialise(u"Wheel");
    stored.storedConfiguration.AddBinding(2, Id(2, 1), Id(2, 2), 1, 1, 0.0f, 1.0f);
    stored.storedConfiguration.AddBinding(12, Id(2, 1), Id(2, 2), 1, 3, 0.0f, 1.0f);
    f.controllers.AddConfigured(u"Empty", 4); // nothing mapped, nothing stored: skipped
    f.controllers.AddConfigured(u"", 5);      // no name: skipped
    for (int i = 0; i < 4; ++i)
    {
        FakeControllers::Device d;
        d.device = {Id(10 + i, 1), Id(10 + i, 2), 2, nullptr};
        d.name = i == 0 ? u"Keyboard" : u"Stick";
        f.controllers.connected.push_back(d);
    }
    f.cs.BuildLists();
    // Pad and Wheel come first, then the fixture's Keyboard and the one added here, which fills
    // the four places before either Stick is reached. The two keyboards are different devices with
    // one name, so four configurations share three names.
    EXPECT_EQ(f.cs.configurationCount, 4);
    EXPECT_EQ(f.cs.controllers.nameCount, 3u) << "names listed once";
    InputConfigurationViewModel* wheel = f.cs.InputConfiguration(1);
    ASSERT_EQ(wheel->reference.GetBindingCount(), 1u) << "the unconfigurable action goes";
    EXPECT_EQ(wheel->reference.GetBinding(0).action, 12);
}

TEST(ControlsScreen, GettersAddTheOptionOffset)
{
    ControlsFixture f;
    f.cs.BuildLists();
    InputConfigurationViewModel* pad = f.cs.InputConfiguration(0);
    uint32_t id = 0;
    EXPECT_TRUE(pad->GetName(1, &id));
    EXPECT_EQ(id, 500001u);
    // The offset comes from a host path and is added to the index on each call. With 10, index 1
    // is row 11, index 27 is row 37, the last of the 38, and index 28 is refused.
    f.host.intPaths[ControllerSettingsViewModel::kOptionOffsetPath] = 10;
    EXPECT_TRUE(pad->GetName(1, &id));
    EXPECT_EQ(id, 500018u) << "row 11: action 18";
    EXPECT_TRUE(pad->GetName(27, &id));
    EXPECT_EQ(id, 500048u) << "row 37";
    EXPECT_FALSE(pad->GetName(28, &id)) << "past the table";
    EXPECT_FALSE(pad->GetValue(28, &id));
    EXPECT_FALSE(pad->GetDescription(28, &id));
    // With an offset of 14, index 10 reaches row 24, whose first action 39 is mapped to element 5.
    // Index 0 reaches row 14, which has no mapping and gets the fixed text 800161.
    f.host.intPaths[ControllerSettingsViewModel::kOptionOffsetPath] = 14;
    EXPECT_TRUE(pad->GetValue(10, &id));
    EXPECT_EQ(id, 700051u) << "row 24: action 39 on element 5 of a type-1 device";
    EXPECT_TRUE(pad->GetValue(0, &id));
    EXPECT_EQ(id, 800161u) << "row 14: no mapping";
    // Without a value at the path the offset is 0 again, so index 3 means row 3 and action 3. The
    // getter returns true with id 0: the row exists, only its text is missing.
    f.host.intPaths.clear();
    f.controllers.missingName = 3;
    EXPECT_TRUE(pad->GetName(3, &id));
    EXPECT_EQ(id, 0u) << "no display string";
    EXPECT_EQ(f.Read("ControllerSettings.InputConfiguration[1].GetValue[1]"), 800161);
}

TEST(ControlsScreen, BindingARowWritesEveryActionOfIt)
{
    ControlsFixture f;
    f.settings->StartSettingsScreen("CONTROLLERS");
    // Drops anything posted so far, so that Posts covers this binding alone.
    f.peripherals.list.Reset();
    ASSERT_TRUE(f.cs.StartBinding(0, 24));
    EXPECT_TRUE(f.cs.bindInProgress);
    f.Tick(); // nothing held: the wait ends
    EXPECT_FALSE(f.cs.waitingForRelease);
    // The press is taken from the queue but refused, and the binding keeps waiting for another one
    // instead of ending.
    f.controllers.pressed.push_back({99, 0.0f, 1.0f}); // an element the device cannot bind
    f.Tick();
    EXPECT_TRUE(f.cs.bindInProgress);
    f.controllers.pressed.push_back({17, 0.25f, 0.25f});
    f.Tick();
    EXPECT_FALSE(f.cs.bindInProgress);
    EXPECT_EQ(f.cs.bindingFinishedReason, 0);
    EXPECT_TRUE(f.cs.pendingChanges);
    const ControllerConfiguration& w = f.cs.InputConfiguration(0)->working;
    // These are the actions of row 24. Before the binding only 39 was mapped, to element 5;
    // afterwards all five share element 17, and the second lookup shows that the old mapping of 39
    // is gone.
    for (uint32_t action : {39u, 67u, 46u, 32u, 12u})
    {
        const ControllerBinding* b = w.FindBinding(action, 0u);
        ASSERT_NE(b, nullptr) << action;
        EXPECT_EQ(b->element, 17) << action;
        EXPECT_EQ(b->minimum, 0.25f);
        EXPECT_EQ(b->maximum, 0.25f);
        // Both ends are 0.25, so the range is 0 and has no reciprocal; 1.0 is stored in its place.
        EXPECT_EQ(b->reciprocalRange, 1.0f) << "equal ends";
        EXPECT_EQ(w.FindBinding(action, 1u), nullptr) << "replaced, not added";
    }
    // Starting a binding posts the hold flag 1 and finishing posts 0. No configuration is posted
    // here, because the new mappings stay in the working copy until SaveConfiguration.
    const std::vector<std::pair<uint32_t, int>> posts = {{7, 1}, {7, 0}};
    EXPECT_EQ(f.Posts(), posts);

    // A real range gets its reciprocal.
    f.cs.StartBinding(0, 0);
    f.Tick();
    f.controllers.pressed.push_back({4, -1.0f, 1.0f});
    f.Tick();
    // From -1 to 1 the range is 2, so the reciprocal is 0.5.
    EXPECT_FLOAT_EQ(w.FindBinding(0u, 0u)->reciprocalRange, 0.5f);
}

TEST(ControlsScreen, AHeldInputIsNotTakenAndTimesOut)
{
    ControlsFixture f;
    f.cs.BuildLists();
    f.controllers.held = true;
    f.controllers.pressed.push_back({20, 0.0f, 1.0f});
    // The press is queued while input is still held. The wait for release comes first, so an input
    // already down when the binding starts is not mistaken for the player's choice.
    f.cs.StartBinding(0, 5);
    f.Tick(4);
    EXPECT_TRUE(f.cs.waitingForRelease);
    EXPECT_EQ(f.controllers.pressed.size(), 1u) << "nothing read while held";
    f.controllers.held = false;
    // Two frames are needed: the first sees the release and ends the wait, the second reads the
    // queued press and binds it to action 31 of row 5.
    f.Tick();
    f.Tick();
    EXPECT_EQ(f.cs.bindingFinishedReason, 0);
    EXPECT_EQ(f.cs.InputConfiguration(0)->working.FindBinding(31u, 0u)->element, 20);

    // Held past 15 s of game clock: reason 2. The game clock steps 0.5 s.
    f.controllers.held = true;
    f.cs.StartBinding(0, 6);
    // 30 frames of 0.5 s are exactly 15 s, and the limit must be exceeded, so the binding ends
    // only on the 31st frame at 15.5 s.
    f.Tick(30);
    EXPECT_TRUE(f.cs.bindInProgress) << "exactly 15 s is not past it";
    f.Tick();
    EXPECT_FALSE(f.cs.bindInProgress);
    EXPECT_EQ(f.cs.bindingFinishedReason, 2);
}

TEST(ControlsScreen, LostControllerSequencesAndRefusedNumbers)
{
    ControlsFixture f;
    f.cs.BuildLists();
    // The fixture lists two controllers, numbers 0 and 1, and the table has 38 rows, 0 to 37. The
    // first number past either end is refused without starting a binding.
    EXPECT_FALSE(f.cs.StartBinding(2, 0));
    EXPECT_FALSE(f.cs.StartBinding(0, 38));
    EXPECT_FALSE(f.cs.bindInProgress);
    EXPECT_FALSE(f.cs.SaveConfiguration(2));
    EXPECT_FALSE(f.cs.ResetConfiguration(5));

    f.cs.StartBinding(0, 3);
    f.controllers.sequenceRunning = true;
    // This is the pad's instance, so the device being bound is now missing. While the background
    // sequence runs the loss is not acted on; once it stops, the binding ends with reason 1.
    f.controllers.lost = Id(1, 2);
    f.Tick(3);
    EXPECT_TRUE(f.cs.bindInProgress) << "a background sequence holds the binding";
    f.controllers.sequenceRunning = false;
    f.Tick(2);
    EXPECT_FALSE(f.cs.bindInProgress);
    EXPECT_EQ(f.cs.bindingFinishedReason, 1);
}

TEST(ControlsScreen, ResetSaveAndCancel)
{
    ControlsFixture f;
    auto& wheel = f.controllers.AddConfigured(u"Wheel", 2);
    wheel.stored = true;
    wheel.storedConfiguration.Initialise(u"Wheel");
    wheel.storedConfiguration.AddBinding(12, Id(2, 1), Id(2, 2), 1, 3, 0.0f, 1.0f);
    f.cs.BuildLists();
    InputConfigurationViewModel* w = f.cs.InputConfiguration(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->working.GetBindingCount(), 0u);
    // The wheel has nothing in the current mappings, so its working copy starts empty. Reset
    // replaces it with the stored reference, which counts as a pending change until it is saved.
    EXPECT_TRUE(f.cs.ResetConfiguration(1));
    EXPECT_TRUE(f.cs.pendingChanges);
    // Clears earlier records so that the save is entry 0, the one read back below.
    f.peripherals.list.Reset();
    EXPECT_TRUE(f.cs.SaveConfiguration(1));
    EXPECT_FALSE(f.cs.pendingChanges);
    ASSERT_EQ(f.peripherals.GetCount(), 1);
    const auto* command = static_cast<const PeripheralsApplyConfigurationCommand*>(f.peripherals.GetEntry(0).data);
    EXPECT_EQ(command->header.id, 3u);
    EXPECT_EQ(command->playerIndex, 0u);
    ASSERT_NE(command->configuration, nullptr);
    EXPECT_NE(command->configuration, &w->working) << "a copy that leaving the screen leaves alone";
    ASSERT_EQ(command->configuration->GetBindingCount(), 1u);
    EXPECT_EQ(command->configuration->GetBinding(0).action, 12);
    EXPECT_EQ(command->configuration->GetBinding(0).element, 3);

    // Cancel rebuilds from the peripherals.
    f.cs.StartBinding(0, 0);
    f.Tick();
    f.controllers.pressed.push_back({30, 0.0f, 1.0f});
    f.Tick();
    EXPECT_TRUE(f.cs.pendingChanges);
    // The new mapping for action 0 existed only in the working copy. Rebuilding from the
    // peripherals' current mappings, which did not change, removes it.
    f.cs.CancelChanges();
    EXPECT_FALSE(f.cs.pendingChanges);
    EXPECT_EQ(f.cs.InputConfiguration(0)->working.FindBinding(0u, 0u), nullptr);

    f.settings->EndSettingsScreen("CONTROLLERS");
    EXPECT_EQ(f.cs.configurationCount, 0);
    EXPECT_EQ(f.cs.controllers.nameCount, 0u);
    EXPECT_EQ(f.cs.bindingFinishedReason, 3);
    // Leaving the screen empties the configuration objects but does not destroy them, so a pointer
    // obtained earlier still refers to a valid, empty one.
    EXPECT_EQ(w->working.GetBindingCount(), 0u);
    // The save posted before leaving still holds what was saved until the peripherals take it.
    ASSERT_EQ(command->configuration->GetBindingCount(), 1u);
    EXPECT_EQ(command->configuration->GetBinding(0).action, 12);
    EXPECT_EQ(command->configuration->GetBinding(0).element, 3);
}

// --- what the UI actions call ---

TEST(OptionsUiActions, TheSettingsScreenCalls)
{
    ControlsFixture f;
    f.settings->StartSettingsScreen("CONTROLLERS");
    EXPECT_EQ(f.cs.configurationCount, 2);
    EXPECT_TRUE(f.cs.StartBinding(0, 24));
    EXPECT_TRUE(f.cs.bindInProgress);
    EXPECT_EQ(f.cs.bindingOption, 24u);
    // A controller or an option past the lists is refused.
    EXPECT_FALSE(f.cs.StartBinding(2, 1));
    EXPECT_FALSE(f.cs.StartBinding(0, 38));
    EXPECT_EQ(f.cs.bindingOption, 24u);
    EXPECT_TRUE(f.cs.ResetConfiguration(0));
    EXPECT_TRUE(f.cs.SaveConfiguration(0));
    EXPECT_FALSE(f.cs.pendingChanges);
    f.cs.CancelChanges();
    f.settings->StartSettingsScreen("TOS");
    EXPECT_TRUE(f.settings->accountManagement.termsVisible);
    f.settings->EndSettingsScreen("TOS");
    EXPECT_FALSE(f.settings->accountManagement.termsVisible);
    f.settings->EndSettingsScreen("SETTINGS");
    EXPECT_EQ(f.host.saveRequests, 1);
    f.settings->EndSettingsScreen("CONTROLLERS");
    EXPECT_EQ(f.cs.configurationCount, 0);
    EXPECT_FALSE(f.settings->accountManagement.DisconnectFromServer()) << "no network module";
    // The accounts are cleared even though the request itself could not be made.
    EXPECT_EQ(f.host.accountsCleared, 1);
}

TEST(OptionsUiActions, ExtrasSequences)
{
    ControlsFixture f;
    f.host.lists[743382] = {{"CREDITS:12", 1001}};
    f.host.lists[747331] = {{"WEAPON:21", 3001}};
    f.host.unlockValues[21] = 880021;
    f.extras.Refresh();
    // StartSequence takes the page from 0 but the item from 1, and returns the running sequence's
    // handle, which the later calls need. Here the handle is 101 while the sequence started is 12.
    EXPECT_EQ(f.extras.StartSequence(0, 1), 101u);
    EXPECT_EQ(f.host.startedSequences, std::vector<uint32_t>{12});
    EXPECT_TRUE(f.extras.IsSequenceRunning(0, 101));
    EXPECT_FALSE(f.extras.IsSequenceRunning(0, 7));
    f.extras.StopSequence(0, 1, 101);
    EXPECT_FALSE(f.extras.IsSequenceRunning(0, 101));
    EXPECT_TRUE(f.host.weaponPresentation.empty());

    EXPECT_EQ(f.extras.StartSequence(2, 1), 102u);
    EXPECT_EQ(f.host.startedSequences.back(), 880021u);
    // For a weapon the presentation gets the weapon's number 21, while the sequence comes from its
    // unlock value. Stopping sends 0, which ends the presentation; a credits item leaves it
    // untouched.
    EXPECT_EQ(f.host.weaponPresentation, std::vector<uint32_t>{21});
    f.extras.StopSequence(2, 1, 102);
    EXPECT_EQ(f.host.weaponPresentation, (std::vector<uint32_t>{21, 0}));

    // Pages from 0 to 4 and items from 1 to the count only.
    const uint32_t refused[][2] = {{5, 1}, {0, 0}, {0, 2}, {4, 1}};
    for (const auto& r : refused)
        EXPECT_EQ(f.extras.StartSequence(r[0], r[1]), 0u) << r[0] << " " << r[1];
    EXPECT_EQ(f.host.startedSequences.size(), 2u);
}
} // namespace settings_view_model_test
