/*
 * Steps the profile states against faked settings, online links and network, covering the load,
 * the settings, the profile choice and the whole web sync. A sync test scripts the pending
 * records, starts the state, then plays the service by completing the last request of a kind with
 * an error code, after which the next update runs the machine on to its next wait. Requests are
 * checked as raw bytes at fixed offsets, so these tests also guard the message layouts. The order
 * of the marks written tells how far a sync got.
 */
#include "flow/behaviours/profile_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "audio/module/audio_messages.h"
#include "flow/behaviours/fake_flow_online.h"
#include "flow/behaviours/flow_ui_fixture.h"
#include "network/network_request_pool.h"
#include "player/system_module.h"
#include "network/online_state_seam.h"

namespace
{
// Reads a 32-bit word at any byte offset by copying, so alignment does not matter; an offset past
// the end gives 0.
uint32_t SyncWord(const FakeNetwork::Request& r, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= r.bytes.size())
        std::memcpy(&v, r.bytes.data() + offset, 4);
    return v;
}

class ProfileTest : public FlowUITest
{
protected:
    void SetUp() override
    {
        FlowUITest::SetUp();
        // The module directory outlives the test, so the inbox found there is kept and put back in
        // TearDown, before this fixture's own buffer goes away.
        m_savedAudio = GetModuleDirectory().GetInboxSlot(InboxSlot::Audio);
        GetModuleDirectory().SetInboxSlot(InboxSlot::Audio, &audio);
        NetworkRequest::SetNextId(700);
    }
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::Audio, m_savedAudio);
        FlowUITest::TearDown();
    }
    FakeFlowOnline& O() { return *online; }
    // The mixer levels posted, as {bus, level}, in order.
    std::vector<std::pair<uint32_t, float>> BusLevels() const
    {
        std::vector<std::pair<uint32_t, float>> levels;
        for (int32_t i = 0; i < audio.GetCount(); ++i)
        {
            // The tag is checked before the cast, since an entry's data can be read as a mixer
            // command only when its kind says so.
            const auto& e = audio.GetEntry(i);
            if (audio.list.tags == nullptr || audio.list.tags[i] != SetMixerParameterCommand::kKind)
                continue;
            const auto* c = static_cast<const SetMixerParameterCommand*>(e.data);
            levels.push_back({c->bus, c->level});
        }
        return levels;
    }
    // Pairs of settings row and value; rows not named keep what they had.
    void SetSettings(std::initializer_list<std::pair<uint32_t, uint8_t>> values)
    {
        for (const auto& v : values)
            game->settings[v.first] = v.second;
    }
    // The default key holds "+", "/" and "=", which must be percent-encoded to survive in a query
    // string.
    void LoggedIn(const char* key = "KEY+1/=")
    {
        OnlineStateSeam::LogIn(Net().module, key);
        OnlineStateSeam::SetServiceUrl(Net().module, "profile_sync", "https://sync.dovgame.test/profile");
    }
    void Sync()
    {
        Enter("SYNCPROFILEW");
        Update();
    }
    const FakeNetwork::Request* LastOf(uint32_t kind) const { return game->network.Last(kind); }
    // Completes the latest request of that kind. The state notices at its next update, so an
    // Answer is followed by an Update. A failed ASSERT leaves this helper alone, not the calling
    // test.
    void Answer(uint32_t kind, uint32_t error)
    {
        const FakeNetwork::Request* r = LastOf(kind);
        ASSERT_NE(r, nullptr) << kind;
        Net().Complete(r->id, error);
    }
    static FlowSyncRecord Record(uint32_t event, uint8_t cop = 0)
    {
        FlowSyncRecord r;
        r.eventId = event;
        r.cop = cop;
        return r;
    }

    ModuleCommandBufferStorage<64, 4096, true> audio;
    // Built from the game as the fixture is constructed, so the base class must have created that
    // by then, ahead of SetUp.
    std::unique_ptr<FakeFlowOnline> online = std::make_unique<FakeFlowOnline>(*game);

private:
    void* m_savedAudio = nullptr;
};

TEST_F(ProfileTest, LoadWaitsForTheServiceThenForTheProfile)
{
    Enter("LOADPROFILE", {}, {"EXIT", "EXIT_NO_PRF"}, "ENTER_NO_PRF");
    Update(2);
    EXPECT_TRUE(O().loadRequests.empty());
    O().saveGameReady = true;
    Update();
    EXPECT_EQ(O().loadRequests, (std::vector<std::pair<uint32_t, uint32_t>>{{554016, 5}}));
    // The load is requested by now; the state keeps waiting until the profile itself is present.
    Update(2);
    EXPECT_FALSE(Finished());
    O().profilePresent = true;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT_NO_PRF"));
    EXPECT_EQ(O().loadRequests.size(), 1u);

    // The same state entered by another name leaves by the plain exit.
    Enter("LOADPROFILE", {}, {"EXIT", "EXIT_NO_PRF"}, "ENTER_NEW");
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
}

TEST_F(ProfileTest, SettingsDriveTheBusesSongsRumbleFlagsAndBrightness)
{
    O().songCount = 5;
    // The rows are volumes 7, 3 and 10, start track 9, shuffle, song mode 2, rumble off, both UI
    // flags, brightness 4 and the second rumble switch.
    SetSettings({{0, 7}, {1, 3}, {2, 10}, {3, 9}, {5, 1}, {6, 2}, {8, 0}, {9, 1}, {10, 1}, {12, 4}, {14, 1}});
    O().saveGameReady = O().profilePresent = true;
    Enter("LOADPROFILE", {}, {"EXIT", "EXIT_NO_PRF"});
    Update(2);
    ASSERT_TRUE(Finished());
    const auto levels = BusLevels();
    // Music goes out first on bus 4, then effects on three buses, then speech on bus 3, so the
    // effects level 0.3 appears three times.
    const std::vector<uint32_t> buses = {4, 12, 2, 5, 3};
    const std::vector<float> expected = {0.7f, 0.3f, 0.3f, 0.3f, 1.0f};
    ASSERT_EQ(levels.size(), buses.size());
    for (size_t i = 0; i < levels.size(); ++i)
    {
        EXPECT_EQ(levels[i].first, buses[i]);
        EXPECT_FLOAT_EQ(levels[i].second, expected[i]);
    }
    EXPECT_FLOAT_EQ(O().songVolume, 0.7f);
    EXPECT_TRUE(O().musicOn);
    EXPECT_EQ(O().startTrack, 4u) << "min(9 - 1, 5 - 1)";
    EXPECT_TRUE(O().startTrackOn);
    EXPECT_TRUE(O().shuffle);
    EXPECT_EQ(O().songMode, 2u);
    EXPECT_TRUE(game->Called("setRumbleSuppressed(1,5)"));
    EXPECT_TRUE(O().uiFlags[0]);
    EXPECT_TRUE(O().uiFlags[1]);
    EXPECT_TRUE(O().gameLogicFlagB);
    EXPECT_FLOAT_EQ(O().paletteBrightness, 0.7f);
    EXPECT_TRUE(O().rumbleSecondSwitch);
    EXPECT_TRUE(O().dateStatistics.empty()) << "not a new profile";
}

TEST_F(ProfileTest, SettingEdgesOfTheSongsAndSwitches)
{
    struct Case
    {
        uint8_t track;
        uint32_t count;
        uint32_t startTrack;
        bool on;
    };
    // In order: no track chosen, the first track as index 0, the last of five as index 4, a track
    // without any songs, and 255 held to the second of two songs.
    const Case cases[] = {
        {0, 5, 0, false}, {1, 5, 0, true}, {5, 5, 4, true}, {3, 0, 0, false}, {255, 2, 1, true}};
    for (const Case& c : cases)
    {
        O().songCount = c.count;
        // The song mode beside the shuffle switch is not 0: the switch is read from its own entry.
        SetSettings({{0, 0}, {3, c.track}, {5, 0}, {6, 3}, {8, 2}, {9, 0}, {10, 0}, {14, 2}});
        O().saveGameReady = O().profilePresent = true;
        Enter("LOADPROFILE", {}, {"EXIT", "EXIT_NO_PRF"});
        Update(2);
        EXPECT_EQ(O().startTrack, c.startTrack) << int(c.track);
        EXPECT_EQ(O().startTrackOn, c.on) << int(c.track);
        EXPECT_FALSE(O().musicOn);
        EXPECT_FALSE(O().shuffle);
        EXPECT_EQ(O().songMode, 3u);
        EXPECT_FALSE(O().uiFlags[1]);
        EXPECT_FALSE(O().rumbleSecondSwitch) << "only 1 turns it on";
        EXPECT_TRUE(game->Called("setRumbleSuppressed(0,5)"));
    }
}

TEST_F(ProfileTest, ANewProfileGetsItsDefaultsBeforeTheSettingsApply)
{
    O().profileNew = true;
    // The flags differ from each other, so the defaults show that each row copies its own flag.
    O().uiFlags[0] = false;
    O().uiFlags[1] = true;
    // Rumble and its second switch start opposite to their defaults; the later checks hold only if
    // the defaults were written before the settings were applied.
    game->settings[8] = 0;
    game->settings[14] = 1;
    O().saveGameReady = O().profilePresent = true;
    Enter("LOADPROFILE", {}, {"EXIT", "EXIT_NO_PRF"});
    Update(2);
    EXPECT_EQ(game->CallsStartingWith("setSetting"),
              (std::vector<std::string>{"setSetting(8,1)", "setSetting(14,0)", "setSetting(9,0)",
                                        "setSetting(10,1)"}));
    EXPECT_EQ(O().dateStatistics, std::vector<std::string>{"stat_i/DATE"});
    // The defaults are what then applies.
    EXPECT_TRUE(game->Called("setRumbleSuppressed(0,5)"));
    EXPECT_FALSE(O().rumbleSecondSwitch);
    EXPECT_TRUE(O().uiFlags[1]);
}

TEST_F(ProfileTest, SelectPostsTheProfileChosenCommand)
{
    Enter("SELECT_PROF", {}, {"SUCCESS"});
    Update();
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
    ASSERT_EQ(game->PostedIds(InboxSlot::System), std::vector<uint32_t>{11});
    const auto* c = game->Posted<SystemValueCommand>(InboxSlot::System, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 1u);
}

TEST_F(ProfileTest, LoggedOutSyncExitsAtOnceAndMarksTheProfileSynced)
{
    Sync();
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_TRUE(O().profileSynced);
    EXPECT_TRUE(Net().Requests().empty());
    EXPECT_FALSE(game->Called("startPictureSync()")) << "logged out: no picture fetch";

    // Already synced: the flag is not set again.
    game->calls.clear();
    // The profile was marked by the first run, so this one exits without marking it again.
    Sync();
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_FALSE(game->Called("setProfileSynced()"));
}

TEST_F(ProfileTest, SyncQueriesTheServiceThenSendsTheResultsNotBetterOnline)
{
    LoggedIn();
    O().persona = "Racer Ann & Co";
    O().controller = 2;
    // Record 103 has no mode and 12 has no vehicle, which covers the fallbacks to 0 beside the
    // complete data of challenge 11.
    O().eventChallenges = {{101, 11}, {102, 12}, {103, 13}};
    O().challengeModes = {{11, 71}};
    O().rivalryEvents = {104};
    O().eventResults = {{101, {4500000, 45}}, {102, {9000, 9}}, {103, {7000, 7}}};
    O().firstVehicles = {{11, 555}};
    // The rivalry run 104 sits between event records, so lookup entries and record indices no
    // longer match from there on.
    O().syncBatches = {{Record(101, 1), Record(102), Record(104), Record(103)}};
    Sync();
    ASSERT_EQ(game->PostedIds(InboxSlot::System), std::vector<uint32_t>{13});
    const FakeNetwork::Request* query = LastOf(31);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(query->bytes.data() + 12)),
        "https://sync.dovgame.test/profile?session=KEY%2B1%2F%3D&platform=pc&pname=Racer%20Ann%20%26%20Co");
    char* reply = nullptr;
    std::memcpy(&reply, query->bytes.data() + 1512, sizeof reply);
    EXPECT_EQ(reply, State<HSMBehaviourSyncProfileWithWeb>()->reply);
    // Behind the pointer come the two fixed words, two caller words, the form's header at 16, its
    // 32 characters at 24 and the reply capacity at 56.
    const size_t after = 1512 + sizeof(char*);
    EXPECT_EQ(SyncWord(*query, after), 0u);
    EXPECT_EQ(SyncWord(*query, after + 4), 3u);
    EXPECT_EQ(SyncWord(*query, after + 16), 8u);
    EXPECT_EQ(SyncWord(*query, after + 20), 32u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(query->bytes.data() + after + 24), 32),
              "ugc_blocked=0&ugc_friends_only=0");
    EXPECT_EQ(SyncWord(*query, after + 56), 128u);

    // The pool had no room: the query goes again.
    Answer(31, 7);
    // This update sees the full pool and goes back a stage; the next one sends the query again.
    Update();
    Update();
    EXPECT_EQ(Net().Requests().size(), 2u);
    Answer(31, 0);
    Update();
    EXPECT_TRUE(game->Called("resetOnlineStats()"));
    // The web query is answered, yet the lookup stays away until the statistics state reads 10.
    Update(2);
    EXPECT_EQ(LastOf(65), nullptr) << "waits for the statistics";
    O().statsState = 10;
    Update();
    const FakeNetwork::Request* lookup = LastOf(65);
    ASSERT_NE(lookup, nullptr);
    EXPECT_GE(lookup->bytes.size(), 584u);
    EXPECT_EQ(SyncWord(*lookup, 12), 2u);
    // Ten entries of 56 bytes start at byte 16, which puts the count at 576.
    EXPECT_EQ(SyncWord(*lookup, 576), 3u) << "three event records, the rivalry one left out";
    const uint32_t expectedEvents[] = {101, 102, 103};
    const uint32_t expectedIndices[] = {0, 1, 3};
    const char* keys[] = {"board11c", "board12r", "board13r"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Within an entry: event id, record index, two header words, then the 33 key characters
        // from 16 to 48 and the cop flag at 49.
        const size_t e = 16 + i * 56;
        EXPECT_EQ(SyncWord(*lookup, e), expectedEvents[i]);
        EXPECT_EQ(SyncWord(*lookup, e + 4), expectedIndices[i]);
        EXPECT_EQ(SyncWord(*lookup, e + 8), 8u);
        EXPECT_EQ(SyncWord(*lookup, e + 12), 33u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(lookup->bytes.data() + e + 16)), keys[i]);
        EXPECT_EQ(lookup->bytes[e + 49], i == 0 ? 1 : 0);
    }
    // The service's best values: event 101 at 4500 (local 4500: not smaller, not sent); 102 at 8
    // (local 9 not smaller); an entry for a record index past the records is ignored.
    ProfileBestValues* best = &State<HSMBehaviourSyncProfileWithWeb>()->best;
    // Written straight into the state's reply before the request is completed, as the service
    // would have done.
    best->count = 3;
    best->entries[0] = {101, 4500, 0};
    best->entries[1] = {102, 10, 1};
    best->entries[2] = {109, 1, 9};
    Answer(65, 0);
    // One update passes record 0, whose 4500 equals the service's value, marks it and stops at the
    // report of record 1.
    Update();
    // Record 1 (event 102, 9 < 10) is sent first.
    const FakeNetwork::Request* result = LastOf(56);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->bytes.size(), 88u);
    EXPECT_EQ(SyncWord(*result, 12), 120u) << "board id of 12 for a racer";
    // The time fills eight bytes, so the word behind it holds the upper half, 0.
    EXPECT_EQ(SyncWord(*result, 16), 9000u);
    EXPECT_EQ(SyncWord(*result, 20), 0u);
    EXPECT_EQ(SyncWord(*result, 24), 2u);
    EXPECT_EQ(SyncWord(*result, 28), 0u);
    EXPECT_EQ(result->bytes[32], 1);
    EXPECT_EQ(result->bytes[34], 1);
    EXPECT_EQ(result->bytes[35], 1);
    EXPECT_EQ(result->bytes[36], 0);
    EXPECT_EQ(SyncWord(*result, 40), 102u);
    EXPECT_EQ(SyncWord(*result, 48), 9u);
    EXPECT_EQ(SyncWord(*result, 52), 0u) << "challenge 12 has no vehicle";
    EXPECT_EQ(result->bytes[56], 0xC0) << "the racer side's progress record";
    EXPECT_EQ(result->bytes[79], 0xD7);
    // Event 102 is not among the marks yet, because its report is still unanswered.
    EXPECT_EQ(game->CallsStartingWith("writeSyncState"), std::vector<std::string>{"writeSyncState(101,1,1)"});
    Answer(56, 0);
    Update();
    // The rivalry record is marked without a request, then event 103 (no best value) is sent.
    EXPECT_EQ(SyncWord(*LastOf(56), 40), 103u);
    Answer(56, 0);
    Update();
    EXPECT_EQ(game->CallsStartingWith("writeSyncState"),
              (std::vector<std::string>{"writeSyncState(101,1,1)", "writeSyncState(102,0,1)",
                                        "writeSyncState(104,0,1)", "writeSyncState(103,0,1)"}));
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_TRUE(O().profileSynced);
}

// Where nothing keeps the online statistics state, the sync goes on from the web query to the
// records at once instead of waiting for a fetch that never comes.
TEST_F(ProfileTest, SyncCarriesOnWithoutAnOnlineStatisticsState)
{
    LoggedIn();
    O().persona = "Racer";
    O().syncBatches = {{Record(301)}};
    // The two statistics links are taken away together: nothing to reset and nothing to wait for.
    GetFlowOnlineLinks().resetOnlineStats = nullptr;
    GetFlowOnlineLinks().getOnlineStatsState = nullptr;
    // Nor a controller answer: the lookup goes for controller 0.
    O().controller = 2;
    GetFlowOnlineLinks().getLocalControllerIndex = nullptr;
    Sync();
    ASSERT_NE(LastOf(31), nullptr);
    EXPECT_EQ(LastOf(65), nullptr) << "the lookup waits for the web query";
    Answer(31, 0);
    Update();
    EXPECT_EQ(game->CallsStartingWith("getPendingSyncRecords"), std::vector<std::string>{"getPendingSyncRecords(10)"});
    ASSERT_NE(LastOf(65), nullptr) << "the records are looked up without a statistics fetch";
    EXPECT_EQ(SyncWord(*LastOf(65), 12), 0u);
    // Event 301 has no stored result, so no report follows and the next update runs through to the
    // exit.
    Answer(65, 0);
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_TRUE(game->Called("setProfileSynced()"));
}

TEST_F(ProfileTest, ExactlyTenRecordsReadAnotherBatchNineEnd)
{
    for (uint32_t records : {10u, 9u})
    {
        LoggedIn();
        O().profileSynced = true; // straight to the records
        std::vector<FlowSyncRecord> batch;
        for (uint32_t i = 0; i < records; ++i)
            batch.push_back(Record(300 + i));
        // The second batch holds one record and is read only if the first one was full.
        O().syncBatches = {batch, {Record(400)}};
        game->calls.clear();
        Sync();
        Answer(65, 0);
        // None of these events has a result, so the whole batch is marked in this one update.
        Update();
        EXPECT_EQ(game->CallsStartingWith("getPendingSyncRecords"),
                  (records == 10
                       ? std::vector<std::string>{"getPendingSyncRecords(10)", "getPendingSyncRecords(10)"}
                       : std::vector<std::string>{"getPendingSyncRecords(10)"}))
            << records;
        EXPECT_EQ(game->CallsStartingWith("writeSyncState").size(), records);
        if (records == 10)
        {
            EXPECT_FALSE(Finished());
            // This answers the second batch's lookup; with a single record in it the sync then
            // ends.
            Answer(65, 0);
            Update();
        }
        EXPECT_EQ(RootExit(), Out("EXIT")) << records;
        EXPECT_FALSE(game->Called("setProfileSynced()")) << "it was set already";
        EXPECT_TRUE(game->Called("startPictureSync()")) << "the player's picture is fetched next";
        EXPECT_EQ(LastOf(31), nullptr) << "a synced profile skips the web query";
    }
}

TEST_F(ProfileTest, SyncErrorsEndItAndKeepWhatWasMarked)
{
    LoggedIn();
    Sync();
    // An error other than a full pool is not retried: the sync ends without looking up any
    // records.
    Answer(31, 12);
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_TRUE(O().profileSynced);
    EXPECT_EQ(LastOf(65), nullptr);

    // The profile counts as synced after the failed run, so the second run starts at the records
    // and its first request is the lookup.
    O().eventResults = {{1, {5000, 5}}, {2, {6000, 6}}};
    O().syncBatches = {{Record(1), Record(2)}};
    O().eventChallenges = {{1, 5}, {2, 6}};
    Sync();
    Answer(65, 0);
    Update();
    // The first report fails, so neither that record nor the one behind it is marked.
    Answer(56, 9);
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_TRUE(game->CallsStartingWith("writeSyncState").empty());
}

TEST_F(ProfileTest, ServiceRepliesAreHeldToTheRecordsAsked)
{
    LoggedIn();
    O().profileSynced = true;
    O().eventResults = {{1, {5000, 5}}};
    O().syncBatches = {{Record(1)}};
    Sync();
    ProfileBestValues* best = &State<HSMBehaviourSyncProfileWithWeb>()->best;
    // A count far past the array is held to ten, and the filler entries name a record index
    // outside the batch, so they match nothing.
    best->count = 0xFFFFFFFFu;
    for (auto& e : best->entries)
        e = {0, 0, 0xFFFFFFFFu};
    // Placed in the last slot that is read: 5000 / 1000 = 5 is not below 1, so finding this entry
    // keeps the report from being sent.
    best->entries[9] = {1, 1, 0}; // would hold the send back: 5 is not smaller than 1
    Answer(65, 0);
    Update();
    EXPECT_EQ(LastOf(56), nullptr) << "an entry within the first ten is read";
    EXPECT_EQ(RootExit(), Out("EXIT"));
}
} // namespace

namespace
{
TEST_F(ProfileTest, AFullPoolRetriesTheQueryOncePerFrame)
{
    LoggedIn();
    Net().FillPool();
    const size_t held = Net().Requests().size();
    Sync();
    // Each frame tries once and finds no room; the loop neither spins within a frame nor gives up.
    Update(3);
    EXPECT_FALSE(Finished());
    EXPECT_EQ(Net().Requests().size(), held);
    // Emptying the list frees the pool, and the next update gets the query through.
    Net().input.requests.list.Reset();
    Update();
    ASSERT_NE(LastOf(31), nullptr);
    EXPECT_EQ(Net().Requests().size(), 1u);
    EXPECT_EQ(game->PostedIds(InboxSlot::System), std::vector<uint32_t>{13}) << "the reset goes once";
}
} // namespace

namespace
{
TEST_F(ProfileTest, MusicOfOneTenthIsOnAndMissingSettingsReadZero)
{
    // The smallest non-zero volume, to show that music turns on at 1 and not at some higher step.
    SetSettings({{0, 1}});
    O().saveGameReady = O().profilePresent = true;
    Enter("LOADPROFILE", {}, {"EXIT", "EXIT_NO_PRF"});
    Update(2);
    EXPECT_TRUE(O().musicOn);
    EXPECT_FLOAT_EQ(O().songVolume, 0.1f);

    // Without the settings link every row reads 0: music off, rumble suppressed, flags off.
    GetFlowGameLinks().getSetting = nullptr;
    game->calls.clear();
    // Both flags start on, so reading them as off proves that the missing settings were applied as
    // 0 and not skipped.
    O().uiFlags[0] = O().uiFlags[1] = true;
    Enter("LOADPROFILE", {}, {"EXIT", "EXIT_NO_PRF"});
    Update(2);
    EXPECT_FALSE(O().musicOn);
    EXPECT_TRUE(game->Called("setRumbleSuppressed(1,5)"));
    EXPECT_FALSE(O().uiFlags[0]);
    EXPECT_FALSE(O().uiFlags[1]);
    EXPECT_FALSE(O().startTrackOn);
}
} // namespace
