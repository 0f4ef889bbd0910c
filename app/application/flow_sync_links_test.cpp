/*
 * Checks the profile-sync entries of the shared FlowOnlineLinks table against a running
 * GameApplication. The tests put state straight into the owners, such as the save profile,
 * challenge index, mode lists and network login, and then read it back through the links.
 * Initialise must run first, since it fills the table, and the profile tests also need
 * StartFreshProfile before they write results. Output buffers are mostly filled with junk
 * beforehand, so that a field or terminator the link failed to write is noticed.
 */
#include "app/application/flow_sync_links.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "flow/behaviours/profile_behaviours.h"
#include "gamelogic/challenge_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/mode_test_data.h"
#include "network/online_state_seam.h"
#include "player/save/event_stats.h"

namespace
{
// The entries this install fills, by name.
struct Named
{
    const char* name;
    // A lambda without captures converts to this plain function pointer, so entries of different
    // types fit in one table.
    bool (*filled)(const FlowOnlineLinks&);
};
// The name and the test both come from the same token, so the printed name cannot drift from the
// member it checks.
#define SYNC_ENTRY(e) Named{#e, [](const FlowOnlineLinks& l) { return l.e != nullptr; }}
// resetOnlineStats and getOnlineStatsState are left out because the install does not fill them;
// the first test checks that they are empty.
const Named kSyncEntries[] = {
    SYNC_ENTRY(isProfileSynced),       SYNC_ENTRY(setProfileSynced),   SYNC_ENTRY(getPendingSyncRecords),
    SYNC_ENTRY(findEventChallenge),    SYNC_ENTRY(getChallengeModeDefinition), SYNC_ENTRY(isRivalryEvent),
    SYNC_ENTRY(getSyncBoardKey),       SYNC_ENTRY(getSyncBoardId),     SYNC_ENTRY(readEventResult),
    SYNC_ENTRY(fillProgressInfo),      SYNC_ENTRY(getEventFirstVehicle), SYNC_ENTRY(writeSyncState),
    SYNC_ENTRY(getLocalPersona),       SYNC_ENTRY(getLocalControllerIndex), SYNC_ENTRY(getPlatformName),
};
#undef SYNC_ENTRY

// An offline event finished as the end of an event writes it: its best result and, for a new
// record whose report went out, its pending sync mark.
void FinishEvent(SaveGameInterface& profile, uint32_t eventId, bool cop, int64_t timeUs, uint32_t vehicle)
{
    // The time and vehicle given here are what readEventResult later returns as result and value,
    // for example 81234567 and 3303 for event 4401.
    VantixStats s;
    s.eventId = eventId;
    s.side = cop ? 1 : 0;
    s.SetResults(true, true, 2, 14, timeUs, vehicle, 0);
    s.reportSent = 1;
    s.newRecord = 1;
    WriteStatsToProfile(profile, s, VantixPersistentStats{}, 1000000);
}
} // namespace

TEST_F(GameApplicationTest, FlowSyncLinksAreFilledInTheGameAndGoWithIt)
{
    {
        Initialise();
        const FlowOnlineLinks& links = GetFlowOnlineLinks();
        for (const Named& e : kSyncEntries)
            EXPECT_TRUE(e.filled(links)) << e.name;
        EXPECT_EQ(links.resetOnlineStats, nullptr) << "nothing in the game keeps the online statistics state";
        EXPECT_EQ(links.getOnlineStatsState, nullptr);
    }
    // Destroying the application must empty the table. The placement new at the end gives the
    // fixture a live object again for its teardown.
    app->~GameApplication();
    for (const Named& e : kSyncEntries)
        EXPECT_FALSE(e.filled(GetFlowOnlineLinks())) << e.name;
    new (app) GameApplication();
}

// The setter takes no value and can only raise the flag, so the test lowers it in the module
// directly.
TEST_F(GameApplicationTest, FlowSyncLinksKeepGameLogicsProfileSyncedFlag)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    EXPECT_EQ(app->gameLogic.profileSynced, 0);
    EXPECT_FALSE(links.isProfileSynced());
    links.setProfileSynced();
    EXPECT_EQ(app->gameLogic.profileSynced, 1);
    EXPECT_TRUE(links.isProfileSynced());
    links.setProfileSynced();
    EXPECT_TRUE(links.isProfileSynced()) << "a second sync leaves it set";
    app->gameLogic.profileSynced = 0;
    EXPECT_FALSE(links.isProfileSynced()) << "read from the module each time";
}

TEST_F(GameApplicationTest, FlowSyncLinksReadAndMarkTheProfilesPendingResults)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    FlowSyncRecord records[4];
    EXPECT_EQ(links.getPendingSyncRecords(records, 4), 0u) << "no profile";
    SaveGameBlock& save = app->gameLogic.saveGame;
    ASSERT_TRUE(save.StartFreshProfile());
    SaveGameInterface& profile = save.profile;
    // The two events are finished on opposite sides, so a side that was lost or fixed would show
    // in the records.
    FinishEvent(profile, 4401, true, 81234567, 3303);
    FinishEvent(profile, 7702, false, 95000321, 2911);
    // A road's time goes to the road-rules section and is pending too.
    ASSERT_TRUE(app->gameLogic.progression.RecordRoadTime(913, false, 2911, 40500000));

    // Junk in every field proves that the call resets a whole record before filling it, and lets
    // the fourth record show that it was left untouched.
    for (FlowSyncRecord& r : records)
        r = FlowSyncRecord{77, 5, 9, 66, 55};
    ASSERT_EQ(links.getPendingSyncRecords(records, 4), 3u);
    struct Expected
    {
        uint32_t eventId;
        uint8_t cop;
    };
    // The expected order is part of the check: the event results in the order they were finished,
    // then the road's time.
    const Expected expected[] = {{4401, 1}, {7702, 0}, {913, 0}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[i].eventId, expected[i].eventId) << i;
        EXPECT_EQ(records[i].cop, expected[i].cop) << i;
        EXPECT_EQ(records[i].kind, 0u) << i;
        EXPECT_EQ(records[i].challenge, 0u) << "the sync resolves it: " << i;
        EXPECT_EQ(records[i].mode, 0u) << i;
    }
    EXPECT_EQ(records[3].eventId, 77u) << "past the count nothing is written";
    // Three records are pending but there is room for two, so the count returned is the number
    // written and not the number waiting.
    EXPECT_EQ(links.getPendingSyncRecords(records, 2), 2u) << "at most the capacity";

    // The events' results, and which record is a road's.
    struct Result
    {
        uint32_t eventId;
        bool found;
        uint64_t result;
        uint32_t value;
        bool road;
    };
    // The rows cover both sides' events, a road and an unknown number. Road 913 has no event
    // result although it is pending, because its time is kept in another section.
    for (const Result c : {Result{4401, true, 81234567, 3303, false}, Result{7702, true, 95000321, 2911, false},
                           Result{913, false, 0, 0, true}, Result{5150, false, 0, 0, false}})
    {
        // A failed read must leave the outputs alone, so 11, 12 and 13 have to survive for 913 and
        // 5150. On success the flags become 0.
        uint64_t result = 11;
        uint32_t value = 12;
        uint32_t flags = 13;
        EXPECT_EQ(links.readEventResult(c.eventId, c.eventId == 4401, result, value, flags), c.found) << c.eventId;
        EXPECT_EQ(result, c.found ? c.result : 11u) << c.eventId;
        EXPECT_EQ(value, c.found ? c.value : 12u) << c.eventId;
        EXPECT_EQ(flags, c.found ? 0u : 13u) << c.eventId;
        EXPECT_EQ(links.isRivalryEvent(c.eventId), c.road) << c.eventId;
    }
    // The link asks the road-rules section for both sides, so a time held only by the cop side is
    // enough. This also makes four records pending.
    ASSERT_TRUE(app->gameLogic.progression.RecordRoadTime(914, true, 3303, 30100000));
    EXPECT_TRUE(links.isRivalryEvent(914)) << "a cop's road time is one too";

    // Marked synced, a record is no longer pending; marked back, it is again.
    links.writeSyncState(4401, true, true);
    // Of the four pending records, 4401 and 913 are now marked, which leaves 7702 and 914.
    links.writeSyncState(913, false, true);
    ASSERT_EQ(links.getPendingSyncRecords(records, 4), 2u);
    EXPECT_EQ(records[0].eventId, 7702u);
    EXPECT_EQ(records[1].eventId, 914u);
    EXPECT_EQ(records[1].cop, 1);
    // Marks are kept for each side separately: this one does not touch the cop record of 4401,
    // which the next call makes pending again.
    links.writeSyncState(4401, false, true);
    EXPECT_EQ(links.getPendingSyncRecords(records, 4), 2u) << "the racer side of 4401 was never pending";
    links.writeSyncState(4401, true, false);
    EXPECT_EQ(links.getPendingSyncRecords(records, 4), 3u);
}

TEST_F(GameApplicationTest, FlowSyncLinksResolveAnEventsChallengeModeBoardsAndVehicle)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    GameLogicModule& logic = app->gameLogic;
    mode_test::GameModeData modes;
    const VastrelInstance* race = modes.AddMode({2117});
    // The mode is placed in a list of the module as well as linked from the challenge below.
    logic.modes.gameModeLists[0] = modes.AddList({race});
    challenge_test::ChallengeData data;
    challenge_test::InstanceValues full;
    full.number = 6101;
    full.copBoard = 4;
    full.racerBoard = 8;
    full.modeLink = race;
    full.vehicles = {3301, 3302};
    // This challenge has no mode, cop board or vehicles, so those answers must come back as 0 or
    // empty text while its racer board still reads 9.
    challenge_test::InstanceValues bare;
    bare.number = 6102;
    bare.racerBoard = 9;
    EXPECT_EQ(links.findEventChallenge(6101), 0u) << "the challenges are not loaded";
    // The index and state are set by hand in place of a load. The same number 6101 that gave 0 a
    // moment ago is found from here on.
    ASSERT_TRUE(logic.challenges.instanceIndex.Build(data.Table({full, bare})));
    logic.challenges.state = 3;

    struct Case
    {
        uint32_t eventId;
        uint32_t challenge;
        uint32_t mode;
        const char* copKey;
        const char* racerKey;
        uint32_t copBoard;
        uint32_t racerBoard;
        uint32_t vehicle;
    };
    // The last two rows are a number that is not in the table and 0, which stands for no
    // challenge. Both resolve to 0, and the other links must accept that 0 and give empty answers.
    for (const Case c : {Case{6101, 6101, 2117, "cop_offline", "racer_offline", 4, 8, 3301},
                         Case{6102, 6102, 0, "", "", 0, 9, 0}, Case{6103, 0, 0, "", "", 0, 0, 0},
                         Case{0, 0, 0, "", "", 0, 0, 0}})
    {
        const uint32_t challenge = links.findEventChallenge(c.eventId);
        EXPECT_EQ(challenge, c.challenge) << c.eventId;
        EXPECT_EQ(links.getChallengeModeDefinition(challenge), c.mode) << c.eventId;
        char key[33];
        // With the buffer full of x, an empty key passes only if the link writes the terminator
        // itself.
        std::memset(key, 'x', sizeof key);
        links.getSyncBoardKey(challenge, true, key, sizeof key);
        EXPECT_STREQ(key, c.copKey) << c.eventId;
        std::memset(key, 'x', sizeof key);
        links.getSyncBoardKey(challenge, false, key, sizeof key);
        EXPECT_STREQ(key, c.racerKey) << c.eventId;
        EXPECT_EQ(links.getSyncBoardId(challenge, true), c.copBoard) << c.eventId;
        EXPECT_EQ(links.getSyncBoardId(challenge, false), c.racerBoard) << c.eventId;
        EXPECT_EQ(links.getEventFirstVehicle(challenge), c.vehicle) << c.eventId;
    }
    // Five bytes hold four characters and the terminator, so "cop_offline" is cut after "cop_".
    char shortKey[5];
    links.getSyncBoardKey(6101, true, shortKey, sizeof shortKey);
    EXPECT_STREQ(shortKey, "cop_") << "cut to the room given, and terminated";

    // The index and the mode list refer to data that is local to this test, so they are emptied
    // before it goes.
    logic.challenges.state = 0;
    logic.challenges.instanceIndex.Clear();
    logic.modes.gameModeLists[0] = {};
}

TEST_F(GameApplicationTest, FlowSyncLinksFillEachSidesProgressRecord)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    SaveGameBlock& save = app->gameLogic.saveGame;
    ASSERT_TRUE(save.StartFreshProfile());
    // Different amounts for the two sides show that the link passes its side on.
    save.profile.AddBounty(3700, true, 1000000);
    save.profile.AddBounty(1250, false, 1000000);
    for (const bool cop : {true, false})
    {
        uint8_t block[24];
        // The filler makes any byte that the link leaves unwritten differ from the record built
        // directly by the progression manager.
        std::memset(block, 0xEE, sizeof block);
        links.fillProgressInfo(block, cop);
        ProgressRecord expected;
        app->gameLogic.progression.FillProgressInfo(expected, cop);
        EXPECT_EQ(std::memcmp(block, expected, sizeof block), 0) << cop;
        // The side is in the first four bytes, 1 for cop and 0 for racer. Fixed values are checked
        // too, since comparing two results of the same function would not reveal a wrong one.
        uint32_t side = 9;
        std::memcpy(&side, block, 4);
        EXPECT_EQ(side, cop ? 1u : 0u);
        uint64_t bounty = 0;
        // The bounty starts at byte 4, which is not a multiple of 8, so it is copied out instead
        // of being read through a pointer.
        std::memcpy(&bounty, block + 4, 8);
        EXPECT_EQ(bounty, cop ? 3700u : 1250u);
    }
}

TEST_F(GameApplicationTest, FlowSyncLinksReachTheLocalPlayerAndThePlatform)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    GameLogicModule& logic = app->gameLogic;
    // Player 1 gets controller 3. The link follows localPlayerIndex, so changing that index alone
    // changes its answer.
    ASSERT_GE(app->player.AddLocalPlayer(1, 3), 0);
    logic.localPlayer.localPlayerIndex = 1;
    EXPECT_EQ(links.getLocalControllerIndex(), 3);
    logic.localPlayer.localPlayerIndex = 0;
    EXPECT_EQ(links.getLocalControllerIndex(), -1) << "local player 0 has no controller";

    ASSERT_NE(logic.uiManagers, nullptr);
    EXPECT_STREQ(links.getPlatformName(), "PC");

    // The persona name fills its 20 bytes without a terminator.
    char* persona = OnlineStateSeam::Login(app->network).personaName;
    // Exactly 20 characters are copied, without the literal's terminator, so the link has to stop
    // by the name's length.
    std::memcpy(persona, "Wheelspin_Marauder77", 20);
    char out[32];
    std::memset(out, 'x', sizeof out);
    links.getLocalPersona(out, sizeof out);
    EXPECT_STREQ(out, "Wheelspin_Marauder77");
    // Here the room is the limit instead: one of the 20 bytes goes to the terminator, so the last
    // 7 is dropped.
    char flow[20];
    links.getLocalPersona(flow, sizeof flow);
    EXPECT_STREQ(flow, "Wheelspin_Marauder7") << "the flow's 20 bytes keep 19 and the terminator";
    // A zero first byte ends the copy at once, and the link still writes a terminator over the old
    // text.
    std::memset(persona, 0, 20);
    links.getLocalPersona(out, sizeof out);
    EXPECT_STREQ(out, "") << "not logged in";
}
