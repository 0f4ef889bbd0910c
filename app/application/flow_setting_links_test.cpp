/*
 * Drives the settings entries of the shared FlowOnlineLinks table inside an initialised
 * GameApplication and reads the effects back from the UI managers block, the game-logic module and
 * the sign-in parameters. Initialise comes first in each test because that is when the table is
 * filled. Settings travel from the profile through FlowProfile::ApplySettings and the links to the
 * managers, while the other tests call the links directly. Tests that give the song manager a
 * playlist from a local builder empty the handle before they end, since the manager outlives the
 * builder.
 */
#include "app/application/flow_setting_links.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "flow/behaviours/profile_behaviours.h"
#include "gamelogic/game_logic_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_managers_test_support.h"

namespace
{
// Takes a pointer to member, so entries with different call signatures all pass through one check.
template <class F> bool IsSet(const FlowOnlineLinks& links, F FlowOnlineLinks::*entry)
{
    return links.*entry != nullptr;
}

// The names of the entries whose presence is not `expected`.
std::vector<std::string> EntriesNot(bool expected)
{
    // The table is looked up on each call and lives outside the application, so this also works
    // after the application has been destroyed.
    const FlowOnlineLinks& l = GetFlowOnlineLinks();
    const std::pair<const char*, bool> entries[] = {
        {"setTermsReferences", IsSet(l, &FlowOnlineLinks::setTermsReferences)},
        {"getUIConfigFlag", IsSet(l, &FlowOnlineLinks::getUIConfigFlag)},
        {"setUIConfigFlag", IsSet(l, &FlowOnlineLinks::setUIConfigFlag)},
        {"setGameLogicUIFlagB", IsSet(l, &FlowOnlineLinks::setGameLogicUIFlagB)},
        {"setSongVolume", IsSet(l, &FlowOnlineLinks::setSongVolume)},
        {"setMusicOn", IsSet(l, &FlowOnlineLinks::setMusicOn)},
        {"getSongCount", IsSet(l, &FlowOnlineLinks::getSongCount)},
        {"setSongStartTrack", IsSet(l, &FlowOnlineLinks::setSongStartTrack)},
        {"setSongShuffle", IsSet(l, &FlowOnlineLinks::setSongShuffle)},
        {"setSongMode", IsSet(l, &FlowOnlineLinks::setSongMode)},
        {"setRumbleSecondSwitch", IsSet(l, &FlowOnlineLinks::setRumbleSecondSwitch)},
        {"brightnessFromSetting", IsSet(l, &FlowOnlineLinks::brightnessFromSetting)},
    };
    // Collecting names lets a failed comparison print which entries are wrong; an empty list means
    // that all twelve match.
    std::vector<std::string> wrong;
    for (const auto& e : entries)
        if (e.second != expected)
            wrong.push_back(e.first);
    return wrong;
}

// A playlist record of `songs` songs, as the song bundle holds one.
uint8_t* Playlist(UIRecordBuilder& data, uint32_t number, uint32_t songs)
{
    uint8_t* p = data.Record(64);
    UIRecordBuilder::U32(p, 16, number);
    std::vector<uint8_t*> list;
    for (uint32_t i = 0; i < songs; ++i)
        list.push_back(data.Record(64));
    // The song handles go at byte 36 and their count at byte 40. The song records stay blank
    // because the tests only count them and pick positions.
    data.HandleList(p, 36, list.data(), songs);
    UIRecordBuilder::U32(p, 40, songs);
    return p;
}
} // namespace

TEST_F(GameApplicationTest, FlowSettingLinksAreInstalledWithTheApplicationAndGoWithIt)
{
    Initialise();
    EXPECT_EQ(EntriesNot(true), std::vector<std::string>{});
    // Only the destructor runs; the storage stays in place. The placement new below builds a fresh
    // application there, so the fixture still has a live object to tear down.
    app->~GameApplication();
    EXPECT_EQ(EntriesNot(false), std::vector<std::string>{}) << "the links go with the application";
    new (app) GameApplication();
}

// The profile's load applies its settings through the links to the objects that own them.
TEST_F(GameApplicationTest, AppliedProfileSettingsReachTheUIConfigurationTheSongsAndTheRumble)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    ASSERT_NE(logic.uiManagers, nullptr);
    UIManagers& ui = *logic.uiManagers;
    ASSERT_TRUE(logic.saveGame.StartFreshProfile());
    SaveGameInterface& profile = logic.saveGame.profile;
    UIRecordBuilder data;
    // Five songs make 4 the last position, which is the limit that the first case runs into.
    ui.songs.playlist = data.HandleOf(Playlist(data, 4101, 5));

    struct Case
    {
        // These seven are the values stored in the profile; the members after them are what the
        // managers must hold once the settings are applied.
        int8_t music, startTrack, shuffle, mode, flagA, flagB, secondSwitch;
        float volume;
        uint32_t enabled;
        uint8_t startTrackSet;
        uint32_t preset;
        uint8_t shuffled, subtitles, units;
        uint8_t rumbleOption;
    };
    // Start tracks count from 1 and preset positions from 0: track 3 gives 2, and track 9 of five
    // songs gives 4. Music volume is in tenths, so 7 gives 0.7, and 0 also turns the music off.
    // Any nonzero interface flag reads back as 1, as the 5 and the 3 show.
    const Case cases[] = {
        // A start track past the list takes its last song; shuffle from 1 up; the second switch
        // only at 1.
        {7, 9, 2, 3, 1, 0, 1, 0.7f, 1, 1, 4, 1, 1, 0, 1},
        {0, 3, 0, 1, 0, 5, 2, 0.0f, 0, 1, 2, 0, 0, 1, 0},
        // Track 0 leaves the preset where it was and clears the flag.
        {4, 0, 1, 6, 3, 0, 1, 0.4f, 1, 0, 2, 1, 1, 0, 1},
    };
    // The rows share one set of managers and must run in this order: the third expects preset 2,
    // which the second row left there.
    for (const Case& c : cases)
    {
        // The music value differs in each row, so it is enough to tell which one failed.
        SCOPED_TRACE(int(c.music));
        ASSERT_TRUE(profile.SetSetting(FlowProfile::kMusicVolume, c.music));
        ASSERT_TRUE(profile.SetSetting(FlowProfile::kStartTrack, c.startTrack));
        ASSERT_TRUE(profile.SetSetting(FlowProfile::kShuffle, c.shuffle));
        ASSERT_TRUE(profile.SetSetting(FlowProfile::kSongMode, c.mode));
        ASSERT_TRUE(profile.SetSetting(FlowProfile::kUIFlagA, c.flagA));
        ASSERT_TRUE(profile.SetSetting(FlowProfile::kUIFlagB, c.flagB));
        ASSERT_TRUE(profile.SetSetting(FlowProfile::kRumbleSecondSwitch, c.secondSwitch));
        FlowProfile::ApplySettings();
        EXPECT_FLOAT_EQ(ui.songs.volume, c.volume);
        EXPECT_EQ(ui.songs.enabled, c.enabled);
        EXPECT_EQ(ui.songs.startTrackSet, c.startTrackSet);
        EXPECT_EQ(ui.songs.presetPosition, c.preset);
        EXPECT_EQ(ui.songs.shuffle, c.shuffled);
        EXPECT_EQ(ui.songs.mode, uint32_t(c.mode));
        EXPECT_EQ(ui.config.subtitlesFlag, c.subtitles);
        EXPECT_EQ(ui.config.languageFlag, c.units);
        EXPECT_EQ(logic.unitsMetric, c.units) << "the module's copy of the second switch";
        EXPECT_EQ(ui.rumbles.RumbleOption, c.rumbleOption);
    }
    // Emptying the handle serves the check below and also drops the reference to the builder's
    // records before the builder is destroyed.
    ui.songs.playlist = DovResource::THandle();
    EXPECT_EQ(GetFlowOnlineLinks().getSongCount(), 0u) << "no playlist, no songs";
}

TEST_F(GameApplicationTest, TheInterfaceSwitchesAreReadAndWrittenByNumber)
{
    Initialise();
    ASSERT_NE(app->gameLogic.uiManagers, nullptr);
    UIConfigManager& config = app->gameLogic.uiManagers->config;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    // The two switches start with opposite values, so a link that mixed them up would fail.
    config.subtitlesFlag = 1;
    config.languageFlag = 0;
    EXPECT_TRUE(links.getUIConfigFlag(0));
    EXPECT_FALSE(links.getUIConfigFlag(1));
    EXPECT_FALSE(links.getUIConfigFlag(2)) << "there are two switches";
    links.setUIConfigFlag(1, true);
    links.setUIConfigFlag(0, false);
    EXPECT_EQ(config.subtitlesFlag, 0);
    EXPECT_EQ(config.languageFlag, 1);
    // The language flag is 1 here, so a number clamped to the last switch would turn it to 0 and
    // be noticed.
    links.setUIConfigFlag(2, false);
    EXPECT_EQ(config.languageFlag, 1) << "a third switch writes nothing";

    // A new profile starts with the switches as they are.
    ASSERT_TRUE(app->gameLogic.saveGame.StartFreshProfile());
    // The defaults come from the current switches, subtitles 0 and language 1. Both are flipped
    // below and written again to show that the values are taken anew on each call.
    FlowProfile::WriteNewProfileDefaults();
    SaveGameInterface& profile = app->gameLogic.saveGame.profile;
    EXPECT_EQ(profile.GetSetting(FlowProfile::kUIFlagA), 0);
    EXPECT_EQ(profile.GetSetting(FlowProfile::kUIFlagB), 1);
    config.subtitlesFlag = 1;
    config.languageFlag = 0;
    FlowProfile::WriteNewProfileDefaults();
    EXPECT_EQ(profile.GetSetting(FlowProfile::kUIFlagA), 1);
    EXPECT_EQ(profile.GetSetting(FlowProfile::kUIFlagB), 0);
}

// The sampled values fit 1 plus a hundredth for each step: 0 gives 1.0, 9 gives 1.09 and 18 gives
// 1.18.
TEST_F(GameApplicationTest, ThePictureSettingConvertsAsTheGraphicsPageStoresIt)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    EXPECT_FLOAT_EQ(links.brightnessFromSetting(0), 1.0f);
    EXPECT_FLOAT_EQ(links.brightnessFromSetting(9), 1.09f);
    EXPECT_FLOAT_EQ(links.brightnessFromSetting(18), 1.18f);
}

TEST_F(GameApplicationTest, AnEmptyTermsReferenceEmptiesThatKindsLines)
{
    Initialise();
    DovViewModels::SignInParamsViewModel& params = app->gameLogic.GetViewModelSet().signIn.Params;
    ASSERT_NE(params.TextHeap, nullptr);
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    // Each piece of 150 characters counts as one line, so the texts give two and three lines. The
    // different counts keep the two kinds apart.
    const std::string text(150, 'x');
    params.SetTofSText((text + "\n" + text).c_str());
    params.SetPrivacyText((text + "\n" + text + "\n" + text).c_str());
    ASSERT_EQ(params.TofSLines.count, 2);
    ASSERT_EQ(params.PrivacyLines.count, 3);
    // Only whether a word is zero matters. The 0x51 is not looked up as a text; it just leaves the
    // privacy lines alone.
    links.setTermsReferences(0, 0x51);
    EXPECT_EQ(params.TofSLines.count, 0);
    EXPECT_EQ(params.PrivacyLines.count, 3) << "a word that names a text leaves the lines";
    links.setTermsReferences(0x2C, 0);
    EXPECT_EQ(params.PrivacyLines.count, 0);
}

// Before the module has built its UI managers block the links answer "no" and change nothing.
TEST_F(GameApplicationTest, WithoutTheUIManagersBlockTheSettingLinksAnswerNo)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    // The block is set aside, not destroyed, so it can be put back later and inspected for
    // changes.
    UIManagers* block = logic.uiManagers;
    ASSERT_NE(block, nullptr);
    // With the switch on, a false answer further down can only come from the missing block.
    block->config.subtitlesFlag = 1;
    UIRecordBuilder data;
    block->songs.playlist = data.HandleOf(Playlist(data, 4102, 3));
    ASSERT_EQ(GetFlowOnlineLinks().getSongCount(), 3u);
    logic.uiManagers = nullptr;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    EXPECT_EQ(links.getSongCount(), 0u);
    EXPECT_FALSE(links.getUIConfigFlag(0));
    // Each value written here differs from the one checked at the end, such as volume 0.3 against
    // 1.0, so a write that got through would show.
    links.setUIConfigFlag(0, false);
    links.setSongVolume(0.3f);
    links.setMusicOn(false);
    links.setSongStartTrack(2, true);
    links.setSongShuffle(true);
    links.setSongMode(7);
    links.setRumbleSecondSwitch(true);
    // The block goes back before the checks, which also leaves the module as Initialise had set it
    // up.
    logic.uiManagers = block;
    EXPECT_EQ(block->config.subtitlesFlag, 1);
    EXPECT_EQ(block->songs.volume, 1.0f);
    EXPECT_EQ(block->songs.enabled, 1u);
    EXPECT_EQ(block->songs.startTrackSet, 0);
    EXPECT_EQ(block->songs.shuffle, 0);
    EXPECT_EQ(block->songs.mode, 0u);
    EXPECT_EQ(block->rumbles.RumbleOption, 0);
    block->songs.playlist = DovResource::THandle();
}
