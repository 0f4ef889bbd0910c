/*
 * Runs short Lua chunks against a module built for testing and checks both what the challenge
 * functions leave on the Lua stack and what they change in that module. Four fixtures build on
 * each other's base: a plain one with an optional route, one with a three-part challenge under
 * way, one with intro speech events loaded, and one with trigger spheres on a route. A test first
 * writes module state directly, then calls Run, then reads results by stack position, the first
 * returned value being 1. World and traffic effects are checked through the commands queued for
 * those modules. Fakes, directory slots and pointers are shared between tests, so they are put
 * back when a test or its fixture ends.
 */
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gamelogic/challenge_test_support.h"
#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/modes/mode_test_data.h"
#include "gamelogic/scriptapi/challenge_script_functions.h"
#include "gamelogic/scriptapi/online_script_functions.h"
#include "gamelogic/scriptapi/scoring_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_event.h"
#include "network/network_request_pool.h"
#include "player/save/python_test_support.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "traffic/traffic_commands.h"
#include "vehicle/vehicle_world_module.h"
#include "world/trigger_module.h"
#include "world/trigger_test_support.h"
#include "world/world_commands.h"
#include "network/online_state_seam.h"

namespace challenge_script_functions_test
{
using script_api_test::ScriptWorldTest;

// Base of the fixtures below. It gives each test fresh role fakes and can put a route into the
// module as the running challenge. Until StartRoute is called or a test sets currentChallenge
// itself no challenge runs, and several tests use that state for their first checks.
class ChallengeScriptsTest : public ScriptWorldTest
{
protected:
    // The base goes first and the fakes after it. Assigning a new FakeRoles drops contacts and
    // touched vehicles that an earlier test stored, because Roles() hands out one shared object.
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        role_test::Roles() = role_test::FakeRoles();
        RoleWorld::GetLinks() = role_test::FakeRoleLinks();
    }
    // Undoes SetUp in reverse: the challenge and the role links are cleared while the module is
    // still there, and the base is torn down last.
    void TearDown() override
    {
        module->challenges.currentChallenge = {};
        RoleWorld::ResetLinks();
        ScriptWorldTest::TearDown();
    }
    // A running challenge whose route has these checkpoints.
    void StartRoute(const std::vector<uint32_t>& checkpoints)
    {
        // Builds an index with one challenge, number 12, and looks it up again, so the scripts
        // meet a challenge that came through the normal index and not a hand-made one. Calling it
        // replaces whatever the index held before.
        challenge_test::InstanceValues route;
        route.number = 12;
        route.checkpointIds = checkpoints;
        // The road list gets one entry per checkpoint so that both lists have the same length; the
        // value 7 is the same for each and plays no part in the checks.
        route.roads.assign(checkpoints.size(), 7);
        // A failing ASSERT inside this void helper leaves only the helper. The calling test would
        // go on without a challenge, and its own checks then fail as well.
        ASSERT_TRUE(module->challenges.instanceIndex.Build(data.Table({route})));
        module->challenges.currentChallenge = module->challenges.instanceIndex.Find(12);
        ASSERT_FALSE(module->challenges.currentChallenge.IsEmpty());
    }
    // Being a member, it lives for the whole test and through TearDown, longer than the index and
    // the current challenge that were built from its tables.
    challenge_test::ChallengeData data;
};

// The whole table, in its order.
const std::vector<std::string> kTable = {
    "IsInChallenge", "IsChallengeComplete", "IsChallengeReferee", "IsChallengeTimerRunning", "SetChallengeTimer",
    "GetChallengeTime", "IsTimeoutActive", "IsTimeoutTimeValid", "SetTimeoutTotalTime", "HasTimedOut",
    "HasRanOutOfTime", "GetCurrentMedal", "UpdateMedalAwarded", "SetChallengeSuccessful", "IsChallengeSuccessful",
    "SetChallengeWonByCops", "GetBeatItTime", "AreMessagesLoaded", "RequestChallengeMode",
    "ResetChallengeGameModeLayoutToDefault", "SetChallengeLayoutGroup", "ClearLayoutGroup",
    "AllowNetworkPlayersToJoinGame", "GetCheckpointCount", "GetCheckpointID", "GetTargetCheckpointID",
    "GetCurrentCheckpointIndex", "UpdateCheckpoints", "GetStartPositionID", "GetStartingGridIndex",
    "GetTeamChallengePartIndex", "GetCompetitorTeam", "SetTeamActivatesTimeout", "HasAIReachedPartIndex",
    "GetCompetitorPosition", "GetCompetitorRoad", "GetTargetCompetitor", "IsPlayerWithinTargetRange",
    "GetChallengeParam", "GetChallengeParamCount", "IsPlayerCollidingWithWorld", "IsPlayerCollidingWithRaceCar",
    "GetCollisionCompetitorIndex", "IsPlayerCollidingWithTraffic", "SetHitTrafficVehicle",
    "HasPlayerHitTrafficVehicleBefore", "IsPlayerAggressiveHitting", "GetBountyForRaceFinishPosition",
    "GetBountyForMedal", "GetOnlineBounty", "GetPersonalBest", "HasTakenTopOfSpeedwall", "FetchSpeedwallResults",
    "GetInterceptorResultsSequence", "GetBHOfflineResultsSequence", "GetBHOnlineResultsSequence",
    "GetRaceResultsSequence", "GetRapidResponseResultsSequence", "GetRoadTimesResultsSequence",
    "GetGauntletResultsSequence", "PlayIntroSounds", "GetRoadHeadingSpeech", "GetRoadScriptLine",
    "GetVehicleScriptLine", "GetRoadSpeechRejoined", "IsRoadShortCut", "GetTurnDirection", "SetupRaceBalancing",
    "IsRaceBalancingManagerReady", "SetupInterceptorBalancing", "IsInterceptorBalancingDataLoaded",
    "SetupChallengeWeaponAvailability", "IsWeaponAvailabilityDataLoaded", "SetupChallengeChevrons",
    "SetupChevronColours", "ClearChevronColours", "SetupRestrictedRoadSections", "AddChallengeBackstops",
    "ClearChallengeBackstops", "SetupRaceDistanceToFinish", "SetCopsCanSlipstream", "SetReporterValue",
    "UpdateTimePenalties", "SetPersonalBest", "RecordChallengeAttempt", "StartVantixGameReport",
    "SetVantixGameReportResults", "StopVantixGameReport", "IsVantixGameReportRunning",
    "SetCutsceneCompetitorPriorityHighestBounty", "SetCutsceneCompetitorPriorityLowestBounty",
    "SetCutsceneCompetitorForPursuitRace"};

// Pins both the number of rows and their order. A row added to the script table has to be added to
// kTable at the same place, or each later row is reported as different.
TEST_F(ChallengeScriptsTest, TheTableListsItsNamesInOrder)
{
    const char* names[128] = {};
    const uint32_t n = ChallengeScripts::GetNames(names, 128);
    // Has to be fatal: with a larger count the loop below would read past the end of kTable. The
    // buffer of 128 leaves room for more rows than expected, so an extra one shows up in the
    // count.
    ASSERT_EQ(n, kTable.size());
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(names[i], kTable[i]) << "row " << i;
}

TEST_F(ChallengeScriptsTest, BuiltAndLentRowsAreLuaFunctions)
{
    // The rows whose owners are not there yet.
    const std::set<std::string> open = {};
    // Names in the open set would be skipped. It is empty, so each row of the table must be
    // registered as a C function, including the rows whose function belongs to another table.
    for (const std::string& name : kTable)
        if (open.count(name) == 0)
        {
            EXPECT_TRUE(IsCFunction(name.c_str())) << name;
        }
}

// Covers answers that need little or no set-up. IsInChallenge depends only on whether a current
// challenge is set, so the same call flips from false to true once StartRoute has run.
TEST_F(ChallengeScriptsTest, ChallengeStateAndFixedAnswers)
{
    Run("return IsInChallenge(), AreMessagesLoaded(), IsChallengeReferee()");
    EXPECT_FALSE(Bool(1)) << "no challenge runs";
    EXPECT_TRUE(Bool(2));
    EXPECT_TRUE(Bool(3)) << "offline this machine decides";
    StartRoute({501, 502});
    Run("return IsInChallenge()");
    EXPECT_TRUE(Bool(1));
    Run("return GetRoadHeadingSpeech(3), GetRoadScriptLine('x'), GetVehicleScriptLine(), GetRoadSpeechRejoined(1, 2)");
    // The earlier chunk left one value and this one returns four, yet the count must be 4, so each
    // Run begins with an empty stack and positions count from the current chunk alone.
    ASSERT_EQ(lua_gettop(L), 4);
    for (int i = 1; i <= 4; ++i)
    {
        // The type is checked as well as the value because Lua converts a nil to 0 too; the value
        // alone would not tell a pushed 0 from a missing result.
        EXPECT_TRUE(lua_isnumber(L, i)) << i;
        EXPECT_EQ(Number(i), 0.0) << i;
    }
}

// Walks through the three sources of the answer in order of precedence: the id game logic has set,
// then the start positions of the running challenge, then 0 when neither exists.
TEST_F(ChallengeScriptsTest, StartPositionsComeFromTheFirstPartOrTheOneGameLogicSet)
{
    Run("return GetStartPositionID(0), GetStartPositionID(7)");
    EXPECT_EQ(Number(1), 0.0) << "no challenge runs";
    EXPECT_EQ(Number(2), 0.0);
    challenge_test::InstanceValues route;
    route.number = 12;
    route.checkpointIds = {501, 502};
    // The first and last ids have their top bit set. Pushed as signed numbers they would come out
    // negative, so the expected 2583691265 and 4027383816 prove that ids are pushed unsigned.
    const uint32_t ids[8] = {0x9A000001u, 2002, 3003, 4004, 5005, 6006, 7007, 0xF00D0008u};
    std::memcpy(route.startPositions, ids, sizeof ids);
    ASSERT_TRUE(module->challenges.instanceIndex.Build(data.Table({route})));
    module->challenges.currentChallenge = module->challenges.instanceIndex.Find(12);
    Run("return GetStartPositionID(0), GetStartPositionID(1), GetStartPositionID(2), GetStartPositionID(3), "
        "GetStartPositionID(4), GetStartPositionID(5), GetStartPositionID(6), GetStartPositionID(7)");
    const double expected[8] = {2583691265.0, 2002, 3003, 4004, 5005, 6006, 7007, 4027383816.0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Number(i + 1), expected[i]) << "grid slot " << i;
    // These slots are refused only because the answer comes from the route's eight positions here.
    // With an id set by game logic, as below, the slot number is not looked at.
    Run("return GetStartPositionID(8), GetStartPositionID(-1), GetStartPositionID(100)");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Number(i), 0.0) << "no such grid slot: " << i;
    // An id game logic sets stands for every slot, those past the grid too.
    module->challenges.startPositionId = 0x1234;
    Run("return GetStartPositionID(0), GetStartPositionID(7), GetStartPositionID(8), GetStartPositionID(-3)");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(Number(i), double(0x1234)) << i;
    // Zero means that no id is set, so the lookup falls back to the route: slot 5 is the sixth
    // entry, 6006.
    module->challenges.startPositionId = 0;
    Run("return GetStartPositionID(5)");
    EXPECT_EQ(Number(1), 6006.0);
}

// Without a challenge both the count and any id read 0. With one, an index is valid from 0 to
// count - 1, here 0 to 2, and an index on either side of that gives 0 and no error.
TEST_F(ChallengeScriptsTest, CheckpointsOfTheRunningChallenge)
{
    Run("return GetCheckpointCount(), GetCheckpointID(0)");
    EXPECT_EQ(Number(1), 0.0);
    EXPECT_EQ(Number(2), 0.0);
    // The middle id has its top bit set; read as a signed number it would be -267583485 and not
    // the positive value expected below.
    StartRoute({501, 0xF00D0003u, 503});
    Run("return GetCheckpointCount(), GetCheckpointID(0), GetCheckpointID(1), GetCheckpointID(2), "
        "GetCheckpointID(3), GetCheckpointID(-1)");
    EXPECT_EQ(Number(1), 3.0);
    EXPECT_EQ(Number(2), 501.0);
    EXPECT_EQ(Number(3), double(0xF00D0003u)) << "ids are hashes, pushed unsigned";
    EXPECT_EQ(Number(4), 503.0);
    EXPECT_EQ(Number(5), 0.0) << "past the list";
    EXPECT_EQ(Number(6), 0.0) << "a negative index";
}

// Uses slots 2 and 5 only, which leaves slot 3 inactive. A script call on an inactive slot must
// neither write the flag nor read the road, just like a call on a slot that does not exist.
TEST_F(ChallengeScriptsTest, SuccessFlagAndRoadPerCompetitor)
{
    Racer(2).road = 0x1234;
    Racer(5).road = 77;
    Run("SetChallengeSuccessful(5, true) return IsChallengeSuccessful(5), IsChallengeSuccessful(2), "
        "GetCompetitorRoad(2), GetCompetitorRoad(5)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2));
    EXPECT_EQ(Number(3), double(0x1234));
    EXPECT_EQ(Number(4), 77.0);
    Run("SetChallengeSuccessful(5, false) return IsChallengeSuccessful(5)");
    EXPECT_FALSE(Bool(1)) << "cleared again";
    // Slots outside 0..7 and inactive slots change and read nothing.
    Run("SetChallengeSuccessful(8, true) SetChallengeSuccessful(-1, true) SetChallengeSuccessful(3, true) "
        "return IsChallengeSuccessful(8), IsChallengeSuccessful(3), GetCompetitorRoad(8), GetCompetitorRoad(3)");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2));
    EXPECT_EQ(Number(3), 0.0);
    EXPECT_EQ(Number(4), 0.0);
    // Goes over the records themselves and not the script's answer, so a write that landed in a
    // neighbouring record through index 8 or -1, or in inactive slot 3, would be seen.
    for (const Competitor& c : module->competitors.records)
        EXPECT_EQ(c.challengeSuccess, 0) << c.index;
}

// The two flags behave differently: the cops' win follows its argument in both directions, while
// the medal flag ignores its argument and is only ever raised. None of these calls returns a
// value.
TEST_F(ChallengeScriptsTest, ScriptsSetTheModulesEventFlags)
{
    Run("UpdateMedalAwarded() SetChallengeWonByCops(true)");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(module->medalAwarded, 1);
    EXPECT_EQ(module->wonByCops, 1);
    Run("UpdateMedalAwarded(false) SetChallengeWonByCops(false)");
    EXPECT_EQ(module->medalAwarded, 1) << "the medal flag is only ever set";
    EXPECT_EQ(module->wonByCops, 0);
    Run("SetChallengeWonByCops(true) SetChallengeWonByCops()");
    EXPECT_EQ(module->wonByCops, 0) << "no argument reads as false";
    Run("AllowNetworkPlayersToJoinGame(true)");
    EXPECT_EQ(module->challenges.networkPlayersMayJoin, 1);
    Run("AllowNetworkPlayersToJoinGame(false)");
    EXPECT_EQ(module->challenges.networkPlayersMayJoin, 0);
    EXPECT_EQ(lua_gettop(L), 0);
    // Scripts have no way to lower this flag, so the test lowers it directly.
    module->medalAwarded = 0;
}

// The same call is made twice with only layoutChangeInProgress differing, which shows that this
// flag alone holds back the clearing. The argument 5 in the second call has no effect.
TEST_F(ChallengeScriptsTest, TheRequestedLayoutGroupIsClearedOnlyOutsideALayoutChange)
{
    module->requestedLayoutGroup = 0x9A3C51E7u;
    module->layoutChangeInProgress = 1;
    Run("ClearLayoutGroup()");
    EXPECT_EQ(module->requestedLayoutGroup, 0x9A3C51E7u) << "a change is under way";
    module->layoutChangeInProgress = 0;
    Run("ClearLayoutGroup(5)");
    EXPECT_EQ(module->requestedLayoutGroup, 0u);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ChallengeScriptsTest, TheTimeoutFlagIsStoredAtTheCompetitorsTeam)
{
    // Slot and team numbers are chosen to differ: slot 2 belongs to team 5 and slot 6 to team 0. A
    // flag stored by slot would land in entries 2 and 6, which are checked to stay 0.
    Racer(2).team = 5;
    Racer(6).team = 0;
    Racer(4).team = Competitor::kNoTeam;
    Run("SetTeamActivatesTimeout(2, true) SetTeamActivatesTimeout(6, true)");
    EXPECT_EQ(lua_gettop(L), 0);
    // Points into the module's own array, so it shows the effect of each later call without being
    // fetched again.
    const uint8_t* table = module->challenges.teamActivatesTimeout;
    EXPECT_EQ(table[5], 1);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[2], 0) << "the team, not the slot";
    EXPECT_EQ(table[6], 0);
    Run("SetTeamActivatesTimeout(6, false)");
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[5], 1);
    // Bad or inactive slots, and a competitor without a team, store nothing.
    Run("SetTeamActivatesTimeout(4, true) SetTeamActivatesTimeout(3, true) SetTeamActivatesTimeout(8, true) "
        "SetTeamActivatesTimeout(-1, true)");
    // Team 5 still holds the 1 from the first chunk and team 0 was cleared again, so any other
    // nonzero entry could only come from one of the four refused calls.
    for (uint32_t t = 0; t < ActiveChallenge::kTeams; ++t)
        EXPECT_EQ(table[t], t == 5 ? 1 : 0) << t;
    // A team past the table changes nothing.
    module->challenges.SetTeamActivatesTimeout(8, true);
    // Team 7 is the last entry that can be stored. Testing it right after the refused 8 fixes the
    // limit from both sides.
    module->challenges.SetTeamActivatesTimeout(7, true);
    EXPECT_EQ(table[7], 1);
    for (uint32_t t = 0; t < 5; ++t)
        EXPECT_EQ(table[t], 0) << t;
    // Clears the whole table, as entries 5 and 7 are still set at this point.
    std::memset(module->challenges.teamActivatesTimeout, 0, sizeof(module->challenges.teamActivatesTimeout));
}

// The answer is simply whether the local player's crash timer is above zero, so it ends as soon as
// the timer reaches 0. The argument 1 in the second call is ignored.
TEST_F(ChallengeScriptsTest, TheWorldContactLastsAsLongAsTheCrashTimer)
{
    Run("return IsPlayerCollidingWithWorld()");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_FALSE(Bool(1));
    facts().crashTimer = 0.0625f;
    Run("return IsPlayerCollidingWithWorld(1)");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(Bool(1));
    facts().crashTimer = 0.0f;
    Run("return IsPlayerCollidingWithWorld()");
    EXPECT_FALSE(Bool(1));
}

TEST_F(ChallengeScriptsTest, TrafficHitBeforeIsTheTrafficModulesListOfTheCompetitor)
{
    // Each pair is a competitor and a vehicle's entity. 0x4000012B is the 1073742123 that the
    // script passes, and crossing the two pairs shows that both halves have to match.
    role_test::Roles().touched.insert({5, 0x4000012Bu});
    role_test::Roles().touched.insert({0, 17});
    Run("return HasPlayerHitTrafficVehicleBefore(5, 1073742123), HasPlayerHitTrafficVehicleBefore(0, 17), "
        "HasPlayerHitTrafficVehicleBefore(0, 1073742123), HasPlayerHitTrafficVehicleBefore(5, 17), "
        "HasPlayerHitTrafficVehicleBefore(8, 17), HasPlayerHitTrafficVehicleBefore(-1, 17)");
    ASSERT_EQ(lua_gettop(L), 6);
    EXPECT_TRUE(Bool(1));
    EXPECT_TRUE(Bool(2));
    EXPECT_FALSE(Bool(3)) << "another competitor's vehicle";
    EXPECT_FALSE(Bool(4));
    EXPECT_FALSE(Bool(5)) << "no slot 8";
    EXPECT_FALSE(Bool(6));
    role_test::Roles().touched.clear();
}

// The function has two forms. With an index it asks the car contact of that competitor; without
// one it reads the contact facts of the local player and also tells which car and competitor were
// touched.
TEST_F(ChallengeScriptsTest, RaceCarContacts)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    Racer(6).active = 0;
    // Competitor 0 touches car 3, whose competitor is active, so the answer is true and the index
    // 3. Competitor 3 touches car 6, whose competitor was made inactive above, so that contact
    // does not count.
    role_test::Roles().contact[0] = 3;
    role_test::Roles().contact[3] = 6;
    Run("return IsPlayerCollidingWithRaceCar(0), IsPlayerCollidingWithRaceCar(3), IsPlayerCollidingWithRaceCar(9), "
        "GetCollisionCompetitorIndex(0), GetCollisionCompetitorIndex(1), GetCollisionCompetitorIndex(8)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2)) << "the car it touches has no active competitor";
    EXPECT_FALSE(Bool(3));
    EXPECT_EQ(Number(4), 3.0);
    EXPECT_EQ(Number(5), -1.0) << "no car";
    // Here a refused slot gives -1, not 0, because 0 is a valid competitor index. Having no
    // contact gives the same -1.
    EXPECT_EQ(Number(6), -1.0);

    // Without an argument: the local player's contact fact, one value when clear, three when set.
    Run("return IsPlayerCollidingWithRaceCar()");
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_FALSE(Bool(1));
    Run("return GetCollisionCompetitorIndex()");
    EXPECT_EQ(Number(1), -1.0);
    // The car number 11 differs from the competitor index 4, so the second and third results
    // cannot be swapped without the checks below noticing.
    Racer(4).car = 11;
    // The contact is a flag of its own beside the index, since an index of 0 would be a real
    // competitor and could not stand for no contact.
    facts().touchedCompetitor = 1;
    facts().touchedCompetitorIndex = 4;
    Run("return IsPlayerCollidingWithRaceCar()");
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_TRUE(Bool(1));
    EXPECT_EQ(Number(2), 11.0) << "the other car";
    EXPECT_EQ(Number(3), 4.0) << "its competitor";
    Run("return GetCollisionCompetitorIndex()");
    EXPECT_EQ(Number(1), 4.0);
}

TEST_F(ChallengeScriptsTest, TrafficContactsBySlot)
{
    // Slot 2 has both the flag and a vehicle, slot 5 a vehicle but no flag. Slot 5 must answer
    // false: the flag decides, and a vehicle left in the other array means nothing by itself.
    facts().touchedTraffic[2] = 1;
    facts().trafficTouched[2] = 0x80000017u;
    facts().trafficTouched[5] = 9;
    Run("return IsPlayerCollidingWithTraffic(2)");
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_TRUE(Bool(1));
    EXPECT_EQ(Number(2), double(0x80000017u));
    for (const char* chunk : {"return IsPlayerCollidingWithTraffic(5)", "return IsPlayerCollidingWithTraffic(8)",
                              "return IsPlayerCollidingWithTraffic(-1)"})
    {
        Run(chunk);
        // A false answer is one value and a true one is two, with the vehicle second, so a script
        // must test the first result before it uses the other.
        EXPECT_EQ(lua_gettop(L), 1) << chunk;
        EXPECT_FALSE(Bool(1)) << chunk;
    }
}
TEST_F(ChallengeScriptsTest, ChallengeModeRequestAndCopSlipstream)
{
    // Starts from the lobby mode, so that finding the challenge mode afterwards can only be the
    // work of the script's request.
    module->modes.EnterLobbyMode();
    ASSERT_EQ(module->modes.modeKind, ModeManager::kLobbyMode);
    Run("RequestChallengeMode()");
    EXPECT_EQ(module->modes.modeKind, ModeManager::kChallengeMode);
    EXPECT_EQ(lua_gettop(L), 0);
    Run("SetCopsCanSlipstream(false)");
    EXPECT_EQ(facts().wakeIncludesCops, 0);
    Run("SetCopsCanSlipstream(true)");
    EXPECT_EQ(facts().wakeIncludesCops, 1);
    Run("SetCopsCanSlipstream(false) SetCopsCanSlipstream()");
    EXPECT_EQ(facts().wakeIncludesCops, 0) << "no argument reads as false";
}
TEST_F(ChallengeScriptsTest, TheRaceDistanceIsMeasuredOverTheRoutesCheckpoints)
{
    // Positions exist for 501, 503 and 504 but not for 502. A checkpoint without a position is
    // left out of the waypoints, so waypoint indices can differ from the route's checkpoint
    // indices: 503 is checkpoint 2 but waypoint 1.
    roads_test::FakeRoads().triggerPositions[501] = {10.0f, 1.0f, -4.0f, 1.0f};
    roads_test::FakeRoads().triggerPositions[503] = {-7.0f, 0.5f, 12.0f, 1.0f};
    roads_test::FakeRoads().triggerPositions[504] = {3.0f, 0.0f, 9.0f, 1.0f};
    StartRoute({501, 502, 503, 504});
    // An old distance for competitor 2, put there to show that the set-up resets the remaining
    // distances to FLT_MAX and does not keep them from an earlier race.
    module->raceDistances.remaining[2] = 5.0f;
    Run("SetupRaceDistanceToFinish(7) return 'after'");
    ASSERT_EQ(lua_gettop(L), 1) << "nothing returned";
    const RaceDistanceTracker& t = module->raceDistances;
    ASSERT_EQ(t.waypointCount, 3) << "checkpoint 502 has no trigger";
    EXPECT_EQ(t.waypoints[0].id, 501u);
    EXPECT_EQ(t.waypoints[0].x, 10.0f);
    EXPECT_EQ(t.waypoints[0].distance, 0.0f);
    EXPECT_EQ(t.waypoints[1].id, 503u);
    EXPECT_EQ(t.waypoints[1].z, 12.0f);
    EXPECT_EQ(t.waypoints[2].id, 504u);
    EXPECT_EQ(t.State, 2) << "the legs run";
    EXPECT_EQ(t.LegIndex, 1);
    EXPECT_EQ(t.remaining[2], FLT_MAX) << "started over";
    // The legs have not been measured in this test, so cumulative distances are written by hand: 0
    // for the start, 100 for 503 and 250 for 504.
    module->raceDistances.waypoints[1].distance = 100.0f;
    module->raceDistances.waypoints[2].distance = 250.0f;
    // The target is the first waypoint whose distance is strictly greater than the argument. 99.5
    // gives 503 at 100, exactly 100 already gives 504 at 250, and 1000 is past them all and wraps
    // to waypoint 1, which is 503 again.
    Run("return GetTargetCheckpointID(99.5), GetTargetCheckpointID(100), GetTargetCheckpointID(1000)");
    EXPECT_EQ(Number(1), 503.0);
    EXPECT_EQ(Number(2), 504.0);
    EXPECT_EQ(Number(3), 503.0) << "beyond the last: the first checkpoint after the start";
}

// Follows one challenge through setting up chevrons, the two lists it does not have, and the
// clearing calls. Clearing backstops and colours leaves the route queries in place, so the count
// is still 2 at the end.
TEST_F(ChallengeScriptsTest, ChevronsFromTheRouteAndTheirClearing)
{
    roads_test::FakeRoads().triggerPositions[501] = {10.0f, 1.0f, -4.0f, 1.0f};
    roads_test::FakeRoads().triggerPositions[502] = {30.0f, 2.0f, 6.5f, 1.0f};
    roads_test::FakeRoads().triggerPositions[503] = {-7.0f, 0.5f, 12.0f, 1.0f};
    StartRoute({501, 502, 503});
    Run("SetupChallengeChevrons(1, 2) return 'after'");
    ASSERT_EQ(module->chevrons.queries.count, 2u) << "one segment per pair of consecutive checkpoints";
    const RouteQuery& first = module->chevrons.queries.entries[0];
    // The segments share their middle point: 502 is the end of the first and the start of the
    // second. Three checkpoints therefore give two queries, and the coordinates come from the
    // trigger positions above.
    const RouteQuery& second = module->chevrons.queries.entries[1];
    EXPECT_EQ(first.from[0], 10.0f);
    EXPECT_EQ(first.from[2], -4.0f);
    EXPECT_EQ(first.to[0], 30.0f);
    EXPECT_EQ(first.to[1], 2.0f);
    EXPECT_EQ(second.from[2], 6.5f);
    EXPECT_EQ(second.to[0], -7.0f);
    EXPECT_EQ(second.to[2], 12.0f);

    // The lists of restricted sections and backstops: this challenge has none, so nothing goes
    // to the world, and the stack is emptied.
    const size_t before = Commands(*world).size();
    // The challenge has no such entries, so the number of queued world commands must not change
    // from the count taken just before.
    Run("SetupRestrictedRoadSections(4) AddChallengeBackstops(4) return");
    EXPECT_EQ(Commands(*world).size(), before);

    Run("ClearChallengeBackstops() ClearChevronColours()");
    const auto removals = CommandsOf<WorldRemoveChevronsCommand>(*world, kWorldRemoveChevrons);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].kind, 2) << "only the backstops";
    EXPECT_EQ(module->chevrons.queries.count, 2u);
    const auto colours = CommandsOf<WorldChevronShaderVectorsCommand>(*world, kWorldChevronShaderVectors);
    // One command carries both colour vectors, so clearing the colours is a single message that
    // restores the pair together.
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].vectors[0].y, 0.27f) << "back to the default colours";
    EXPECT_EQ(colours[0].vectors[1].y, 0.82f);
}
} // namespace challenge_script_functions_test

namespace challenge_script_functions_test
{
using script_api_test::EventRecord;
using roads_test::RoadDataBuilder;

// A challenge of three parts under way: the root (0), a timed part (1) and a last part (2), with
// the local player in slot 1 and AI racers in slots 4 and 6.
class ChallengeProgressTest : public ChallengeScriptsTest
{
protected:
    // The parts form a tree linked by index: part 0 has first child 1, and 1 names 2 as its next
    // sibling. partFlags runs parallel to parts and marks only part 1 as timed. The participants
    // are set up last because each takes its shape from the finished challenge.
    void SetUp() override
    {
        ChallengeScriptsTest::SetUp();
        ActiveChallenge& ch = module->challenges.challenge;
        ch.parts.assign(3, ActiveChallenge::Part{});
        ch.parts[0].firstChild = 1;
        ch.parts[1].parent = 0;
        ch.parts[1].nextSibling = 2;
        ch.parts[2].parent = 0;
        ch.partFlags = {0, ActiveChallenge::kTimed, 0};
        // The tracker holds a pointer to its own challenge member; a null pointer here means that
        // no challenge is under way, which several functions test first.
        module->challenges.active = &ch;
        Progress(Racer(1, kCompetitorLocalPlayer, 0));
        Progress(Racer(4));
        Progress(Racer(6));
    }
    void TearDown() override
    {
        // Dropped before the base is torn down, so nothing there meets a challenge that still
        // looks active.
        module->challenges.active = nullptr;
        ChallengeScriptsTest::TearDown();
    }
    // Sets a competitor's participant up from the challenge. It must be called again for any slot
    // a test adds later, as the test of the AIs' progress does for slot 5.
    void Progress(Competitor& c) { ASSERT_TRUE(c.participant.SetUp(module->challenges.challenge)); }
    // Reaches a participant by slot with no range or activity check, so the slot must be 0 to 7.
    // It returns a reference, and writes through it change the module directly.
    ChallengeParticipant& P(int32_t c) { return module->competitors.records[c].participant; }
    ChallengeResults& results() { return challengeMode().results; }
};

TEST_F(ChallengeProgressTest, ChallengeTimesAndTheTimer)
{
    // Times are kept in whole microseconds and handed to scripts in seconds: 65250000 becomes
    // 65.25. Entry 0 is the root part, whose time is the time of the whole challenge.
    P(1).PartTimes()[0] = 65250000;
    P(4).PartTimes()[0] = 1500000;
    Run("return GetChallengeTime(), GetChallengeTime(4), GetChallengeTime(-1), GetChallengeTime(8), "
        "GetChallengeTime(3)");
    EXPECT_EQ(Number(1), 65.25) << "the local competitor's";
    EXPECT_EQ(Number(2), 1.5);
    EXPECT_EQ(Number(3), 0.0) << "no competitor";
    EXPECT_EQ(Number(4), 0.0);
    EXPECT_EQ(Number(5), 0.0) << "an empty slot";
    // The marker for no time is turned into 0 for the script, so a script cannot tell a missing
    // time from a time of zero.
    P(6).PartTimes()[0] = ChallengeParticipant::kNoTime;
    Run("return GetChallengeTime(6)");
    EXPECT_EQ(Number(1), 0.0) << "no time";

    // The factor is taken in single precision: 1234.567 s is 1234567040 us, not 1234567000.
    Run("SetChallengeTimer(1234.567)");
    // A float between 2^30 and 2^31 has steps of 128, and 1234567040 is the multiple of 128
    // nearest to 1234567000. Doing the multiplication in double would change the stored value by
    // 40 microseconds.
    EXPECT_EQ(P(1).PartTimes()[0], 1234567040);
    EXPECT_EQ(P(4).PartTimes()[0], 1500000) << "only the local competitor's";
    Run("SetChallengeTimer(0.25) return GetChallengeTime()");
    EXPECT_EQ(P(1).PartTimes()[0], 250000);
    EXPECT_EQ(Number(1), 0.25);

    // The clock runs inside the timed range: the local player on the timed part, the AI at the
    // root with no timer started.
    P(1).part = 1;
    Run("return IsChallengeTimerRunning(), IsChallengeTimerRunning(4), IsChallengeTimerRunning(4, 5), "
        "IsChallengeTimerRunning(9)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2));
    EXPECT_TRUE(Bool(3)) << "with two arguments the local competitor's";
    EXPECT_FALSE(Bool(4));
    P(4).part = 1;
    Run("return IsChallengeTimerRunning(4)");
    EXPECT_TRUE(Bool(1));
    // A split time on part 1 closes the only timed part, so the clock stops although the
    // participant still stands on that part.
    P(1).SplitTimes()[1] = 9000000;
    Run("return IsChallengeTimerRunning()");
    EXPECT_FALSE(Bool(1)) << "the last timed part is split";
}

// The vehicle world's penalty state and aggressive-hit word, with the local player's car 5.
TEST_F(ChallengeProgressTest, TimePenaltiesAndAggressiveHitsComeFromTheVehicleWorld)
{
    auto vehicles = std::make_unique<VehicleWorldModule>();
    ModuleHandle handle(vehicles.get());
    ModuleDirectory& d = GetModuleDirectory();
    // Keeps the former handle, because the new one is a local of this test. It has to go back into
    // the directory before the test returns, and the checks in between are all EXPECTs, which do
    // not leave early.
    void* saved = d.GetHandleSlot(HandleSlot::VehicleWorld);
    d.SetHandleSlot(HandleSlot::VehicleWorld, &handle);
    // Competitor 1 drives car 5, so the slot and car numbers differ. Penalties are looked up by
    // car, which the entry for car 4 below also tests: it must not reach the local player.
    module->competitors.records[1].car = 5;
    P(1).PartTimes()[0] = 40000000;
    P(4).PartTimes()[0] = 7000000;

    Run("return UpdateTimePenalties(2.5, 10, 0.75)");
    EXPECT_FALSE(Bool(1)) << "nothing pending";
    EXPECT_EQ(P(1).PartTimes()[0], 40000000);

    // A pending penalty on another car is not the local player's.
    vehicles->pendingTimePenalty[4] = 1;
    vehicles->timePenaltyKind[4] = 1;
    Run("return UpdateTimePenalties(2.5, 10, 0.75)");
    EXPECT_FALSE(Bool(1));

    // Kind 1 takes the first argument, kind 4 the second, kind 0 the third.
    struct Case
    {
        uint8_t kind;
        int64_t added;
    };
    // Arguments are seconds and are added as microseconds: 2.5 gives 2500000, 10 gives 10000000
    // and 0.75 gives 750000. The total goes from 40 s to 42.5, 52.5 and 53.25 s.
    const Case cases[] = {{1, 2500000}, {4, 10000000}, {0, 750000}};
    int64_t time = 40000000, penalties = 0;
    for (const Case& c : cases)
    {
        vehicles->pendingTimePenalty[5] = 1;
        vehicles->timePenaltyKind[5] = c.kind;
        Run("return UpdateTimePenalties(2.5, 10, 0.75)");
        EXPECT_TRUE(Bool(1)) << int(c.kind);
        // The same amount goes to the running time and to the separate sum of penalties, so both
        // totals are carried along and compared after each case.
        time += c.added;
        penalties += c.added;
        EXPECT_EQ(P(1).PartTimes()[0], time) << int(c.kind);
        EXPECT_EQ(module->competitors.records[1].timePenalties, penalties) << int(c.kind);
    }
    EXPECT_EQ(P(4).PartTimes()[0], 7000000) << "only the local competitor's time";
    EXPECT_NE(module->GetViewModelSet().penalties.messageHandle, DovViewModels::PenaltiesViewModel::kNoHandle)
        << "the penalties view model was asked to show it";
    EXPECT_EQ(module->competitors.records[4].timePenalties, 0);

    // Another kind gives false and adds nothing.
    vehicles->timePenaltyKind[5] = 2;
    Run("return UpdateTimePenalties(2.5, 10, 0.75)");
    EXPECT_FALSE(Bool(1));
    EXPECT_EQ(P(1).PartTimes()[0], time);
    EXPECT_EQ(module->competitors.records[1].timePenalties, penalties);

    // The aggressive-hit word: both "none" values answer false.
    Run("return IsPlayerAggressiveHitting()");
    EXPECT_FALSE(Bool(1));
    // The two highest values mean that there is no target. Zero is a real target here, so a plain
    // test against 0 would give the wrong answer.
    for (uint32_t word : {0xFFFFFFFEu, 0u, 17u, 0xFFFFFFFFu})
    {
        vehicles->aggressiveHitTarget = word;
        Run("return IsPlayerAggressiveHitting()");
        EXPECT_EQ(Bool(1), word != 0xFFFFFFFFu && word != 0xFFFFFFFEu) << word;
    }
    // From here the directory no longer names the local module, and both functions must answer
    // false and not use a missing one.
    d.SetHandleSlot(HandleSlot::VehicleWorld, saved);
    Run("return IsPlayerAggressiveHitting(), UpdateTimePenalties(1, 1, 1)");
    EXPECT_FALSE(Bool(1)) << "no vehicle world";
    EXPECT_FALSE(Bool(2));
}

TEST_F(ChallengeProgressTest, CompletionTimeoutsAndTimeLimits)
{
    P(1).part = 2;
    Run("return IsChallengeComplete()");
    EXPECT_FALSE(Bool(1)) << "on the last part";
    // The part index equals the number of parts, 3, once the last part is done. Complete therefore
    // means an index at or past the count, not one on the last part.
    P(1).part = 3;
    Run("return IsChallengeComplete()");
    EXPECT_TRUE(Bool(1)) << "past the last part";
    // The idle marker is a large 16-bit index, so comparing it with the part count alone would
    // call an idle participant complete. It has to be excluded separately.
    P(1).part = ChallengeParticipant::kIdle;
    Run("return IsChallengeComplete()");
    EXPECT_FALSE(Bool(1));
    // A challenge without parts is complete at once, at part 0.
    module->challenges.challenge.parts.clear();
    P(1).part = 0;
    Run("return IsChallengeComplete()");
    EXPECT_TRUE(Bool(1));
    // Puts three parts back for the checks that follow. They are fresh ones without the tree links
    // from SetUp, which the timeout functions do not need.
    module->challenges.challenge.parts.assign(3, ActiveChallenge::Part{});

    P(4).timedOut = 1;
    Run("return HasTimedOut(4), HasTimedOut(6), HasTimedOut(1), HasTimedOut(8), HasTimedOut(-1)");
    EXPECT_TRUE(Bool(1));
    for (int i = 2; i <= 5; ++i)
        EXPECT_FALSE(Bool(i)) << i;

    ActiveChallenge& ch = module->challenges.challenge;
    Run("return IsTimeoutActive(), IsTimeoutTimeValid()");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2));
    ch.timeLimitActive = 1;
    // Zero is stored as a valid limit, so the validity test cannot be a plain check for nonzero.
    ch.timeLimit = 0;
    Run("return IsTimeoutActive(), IsTimeoutTimeValid()");
    EXPECT_TRUE(Bool(1));
    EXPECT_TRUE(Bool(2)) << "0 is a time";
    Run("SetTimeoutTotalTime(42.75)");
    EXPECT_EQ(ch.timeLimitDuration, 42.75f);
    // The limits stay stored in the challenge, yet both answers turn false: without an active
    // challenge its fields are not consulted.
    module->challenges.active = nullptr;
    Run("return IsTimeoutActive(), IsTimeoutTimeValid()");
    EXPECT_FALSE(Bool(1)) << "no challenge";
    EXPECT_FALSE(Bool(2));
}

TEST_F(ChallengeProgressTest, MedalTimeAndBounties)
{
    challenge_test::InstanceValues v;
    v.number = 12;
    v.medalTime[0] = 90.0f;
    v.medalTime[1] = 120.0f;
    v.medalBounty[0] = 5000;
    v.medalBounty[1] = 3000;
    v.medalBounty[2] = 1250;
    // Fills 800, 700 and so on down to 100. Positions count from 1 in scripts, so position 1 reads
    // entry 0 and position 8 reads the last entry, 100.
    for (uint32_t i = 0; i < 8; ++i)
        v.raceBounty[i] = 800 - 100 * i;
    Run("return HasRanOutOfTime(), GetBountyForMedal(1), GetBountyForRaceFinishPosition(1)");
    EXPECT_FALSE(Bool(1)) << "no challenge";
    EXPECT_EQ(Number(2), 0.0);
    EXPECT_EQ(Number(3), 0.0);
    ASSERT_TRUE(module->challenges.instanceIndex.Build(data.Table({v})));
    module->challenges.currentChallenge = module->challenges.instanceIndex.Find(12);

    // The first medal's 90 s against the local competitor's time.
    for (const auto& [time, out] : std::vector<std::pair<int64_t, bool>>{
             {89999999, false}, {90000000, false}, {90000001, true}, {0, false}})
    {
        // Running out is strictly later than the first medal's time: 90000000 microseconds is
        // exactly 90 s and still counts, one more does not. A time of 0 is never out.
        P(1).PartTimes()[0] = time;
        Run("return HasRanOutOfTime()");
        EXPECT_EQ(Bool(1), out) << time;
    }
    // Medal numbers also count from 1, with 1 giving entry 0. Medal 0, which means none, earns
    // nothing, and neither does a number past the third.
    Run("return GetBountyForMedal(1), GetBountyForMedal(2), GetBountyForMedal(3), GetBountyForMedal(0), "
        "GetBountyForMedal(4), GetBountyForMedal(-1)");
    EXPECT_EQ(Number(1), 5000.0);
    EXPECT_EQ(Number(2), 3000.0);
    EXPECT_EQ(Number(3), 1250.0);
    for (int i = 4; i <= 6; ++i)
        EXPECT_EQ(Number(i), 0.0) << i;
    Run("return GetBountyForRaceFinishPosition(1), GetBountyForRaceFinishPosition(2), "
        "GetBountyForRaceFinishPosition(8), GetBountyForRaceFinishPosition(0), GetBountyForRaceFinishPosition(9)");
    EXPECT_EQ(Number(1), 800.0);
    EXPECT_EQ(Number(2), 700.0);
    EXPECT_EQ(Number(3), 100.0);
    EXPECT_EQ(Number(4), 0.0);
    EXPECT_EQ(Number(5), 0.0);
}

TEST_F(ChallengeProgressTest, BeatItTimeAndTheModesLayout)
{
    Run("return GetBeatItTime()");
    ASSERT_EQ(lua_gettop(L), 1);
    // No rival is told apart from a time of 0 by returning nil, so a script has to test for nil
    // before doing arithmetic. The stack still holds one value.
    EXPECT_TRUE(IsNil(1)) << "no rival to beat";
    module->modes.results.beatIt.time = 83500000;
    Run("return GetBeatItTime()");
    EXPECT_EQ(Number(1), 83.5);

    // 4026531841 is 0xF0000001, beyond the signed 32-bit range; the id must arrive with all its
    // bits and not be clamped or turned negative.
    Run("SetChallengeLayoutGroup(4026531841)");
    EXPECT_EQ(challengeMode().layoutSet, 0xF0000001u);
    Run("ResetChallengeGameModeLayoutToDefault()");
    EXPECT_EQ(challengeMode().layoutSet, 349094u);
}

TEST_F(ChallengeProgressTest, StartingGridIndexOfflineAndOnline)
{
    // Together with SetUp this makes AI racers of slots 0, 4, 6 and 7, with the local player in
    // slot 1. Counting the AIs before each slot gives 0, 1, 2 and 3, and the local player starts
    // behind all four.
    Racer(0);
    Racer(7);
    module->competitors.records[1].player = 2;
    // Offline: the AI before the slot, every AI for the local competitor.
    Run("return GetStartingGridIndex(0), GetStartingGridIndex(4), GetStartingGridIndex(6), GetStartingGridIndex(7), "
        "GetStartingGridIndex(1), GetStartingGridIndex(8)");
    EXPECT_EQ(Number(1), 0.0);
    EXPECT_EQ(Number(2), 1.0) << "slot 0";
    EXPECT_EQ(Number(3), 2.0) << "slots 0 and 4";
    EXPECT_EQ(Number(4), 3.0);
    EXPECT_EQ(Number(5), 4.0) << "the local competitor counts all eight slots";
    EXPECT_EQ(Number(6), 0.0);
    // An active remote competitor: the session's grid.
    Racer(3, kCompetitorRemotePlayer, 1).grid = 5;
    // One active remote competitor is enough to switch every slot to the online rule, so even this
    // AI now answers with its stored grid place, 6, and not its count of 2.
    module->competitors.records[6].grid = 6;
    Run("return GetStartingGridIndex(3), GetStartingGridIndex(6), GetStartingGridIndex(1)");
    EXPECT_EQ(Number(1), 5.0);
    EXPECT_EQ(Number(2), 6.0);
    EXPECT_EQ(Number(3), 2.0) << "the local player's index";
    // The remote record keeps its kind and grid but is no longer active, so the offline count
    // applies again: slots 0 and 4 stand before slot 6.
    module->competitors.records[3].active = 0;
    Run("return GetStartingGridIndex(6)");
    EXPECT_EQ(Number(1), 2.0) << "an inactive remote slot does not count";
}

TEST_F(ChallengeProgressTest, TeamPartsAndTheAIsProgress)
{
    ActiveChallenge& ch = module->challenges.challenge;
    // Only the team's part is set, not that of any member, because the function reads the team's
    // own progress. An idle team is not hidden from scripts; its marker comes out as 65534.
    ch.teams[2].part = 5;
    ch.teams[3].part = ChallengeParticipant::kIdle;
    Run("return GetTeamChallengePartIndex(2), GetTeamChallengePartIndex(3), GetTeamChallengePartIndex(8), "
        "GetTeamChallengePartIndex(-1)");
    EXPECT_EQ(Number(1), 5.0);
    EXPECT_EQ(Number(2), 65534.0) << "a 16-bit index";
    EXPECT_EQ(Number(3), 0.0);
    EXPECT_EQ(Number(4), 0.0);

    // The mask names the slots that take part: 1, 4 and 6. Slot 5 is added below as an active
    // racer outside the mask, so its part 0 must not hold the answer back.
    RunChallenge(12, (1u << 1) | (1u << 4) | (1u << 6));
    P(1).part = 0;
    P(4).part = 2;
    P(6).part = 1;
    Progress(Racer(5));
    P(5).part = 0; // not taking part
    // The answer is true only if each participating AI is at that part or later. Slot 4 is on 2
    // and slot 6 on 1, so parts 0 and 1 are reached by both and part 2 is not.
    Run("return HasAIReachedPartIndex(1), HasAIReachedPartIndex(2), HasAIReachedPartIndex(0)");
    EXPECT_TRUE(Bool(1)) << "the player is not an AI, slot 5 does not take part";
    EXPECT_FALSE(Bool(2)) << "slot 6 is on part 1";
    EXPECT_TRUE(Bool(3));
    module->competitors.records[6].active = 0;
    Run("return HasAIReachedPartIndex(2), HasAIReachedPartIndex(3)");
    EXPECT_TRUE(Bool(1)) << "an inactive AI does not count";
    EXPECT_FALSE(Bool(2));
}

TEST_F(ChallengeProgressTest, TheCurrentMedalIsTheRulesMedalOfTheCompetitor)
{
    // The first field is the competitor, the fifth the medal and the last the position. The entry
    // for competitor 6 lies first, so reading by slot number instead of searching for the
    // competitor would give the wrong medal.
    results().results[0] = {6, 0, 0, 0.0f, 3, 1};
    results().results[1] = {1, 0, 0, 0.0f, 1, 2};
    results().resultCount = 2;
    Run("return GetCurrentMedal(1), GetCurrentMedal(6), GetCurrentMedal(4), GetCurrentMedal(-1)");
    ASSERT_EQ(lua_gettop(L), 4);
    EXPECT_EQ(Number(1), 1.0);
    EXPECT_EQ(Number(2), 3.0);
    EXPECT_EQ(Number(3), 0.0) << "no result yet";
    EXPECT_EQ(Number(4), 0.0);
    results().resultCount = 0;
}

TEST_F(ChallengeProgressTest, PositionsTargetRangeAndOnlineBounties)
{
    // The position comes from the results of the current mode, so the challenge mode has to be the
    // current one before the scripts ask.
    module->modes.SetMode(ModeManager::kChallengeMode);
    ASSERT_EQ(module->modes.currentMode, module->modes.challengeMode);
    results().results[0] = {4, 0, 0, 0.0f, 0, 1};
    results().results[1] = {1, 0, 0, 0.0f, 0, 2};
    results().resultCount = 2;
    Run("return GetCompetitorPosition(4), GetCompetitorPosition(1), GetCompetitorPosition(6), "
        "GetCompetitorPosition(8)");
    // Three answers have to be told apart: a position from 1 upwards, -1 for a valid competitor
    // without a result, and 0 for a slot that does not exist.
    EXPECT_EQ(Number(1), 1.0);
    EXPECT_EQ(Number(2), 2.0);
    EXPECT_EQ(Number(3), -1.0) << "no result yet";
    EXPECT_EQ(Number(4), 0.0);

    // The leader (slot 4) is 200 from the target of range 1000: within range is nearer than 600.
    static const GameMode::TargetRecord target{1000.0f};
    GameMode& tracker = module->raceTracker;
    // Proximity is range minus distance. The leader has 1000 - 200 = 800, less 400 gives a
    // threshold of 400, and a competitor must be strictly above it: 599 away gives 401 and counts,
    // 601 away gives 399 and does not.
    tracker.distanceToTarget[4] = 200.0f;
    tracker.distanceToTarget[1] = 599.0f;
    tracker.distanceToTarget[6] = 601.0f;
    Run("return IsPlayerWithinTargetRange(1)");
    EXPECT_FALSE(Bool(1)) << "no race runs";
    tracker.runState = GameMode::kRunning;
    tracker.measuresDistance = 1;
    tracker.currentTarget = &target;
    Run("return IsPlayerWithinTargetRange(1), IsPlayerWithinTargetRange(6), IsPlayerWithinTargetRange(4), "
        "IsPlayerWithinTargetRange(8)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2));
    EXPECT_TRUE(Bool(3));
    EXPECT_FALSE(Bool(4));
    // The leader 700 away: t = max(300 - 400, 0) = 0, so any proximity above 0 is within range.
    tracker.distanceToTarget[4] = 700.0f;
    tracker.distanceToTarget[6] = 999.0f;
    Run("return IsPlayerWithinTargetRange(6)");
    EXPECT_TRUE(Bool(1));
    // At exactly the range the proximity is 0, which is not above the threshold of 0, so the
    // competitor is outside.
    tracker.distanceToTarget[6] = 1000.0f;
    Run("return IsPlayerWithinTargetRange(6)");
    EXPECT_FALSE(Bool(1));
    // Takes the target away and stops the run, so the tracker is left as it was before a race.
    tracker.currentTarget = nullptr;
    tracker.runState = 0;

    // The position is used directly as the index, unlike the 1-based finish position of offline
    // bounties. A missing second argument reads as false and so picks the racers' table.
    results().copPositionBounty[3] = 250;
    results().racerPositionBounty[3] = 100;
    Run("return GetOnlineBounty(3, true), GetOnlineBounty(3, false), GetOnlineBounty(3), GetOnlineBounty(8, true)");
    EXPECT_EQ(Number(1), 250.0);
    EXPECT_EQ(Number(2), 100.0);
    EXPECT_EQ(Number(3), 100.0);
    EXPECT_EQ(Number(4), 0.0);
}

TEST_F(ChallengeProgressTest, ParametersOfTheChallengesRecord)
{
    EventRecord r;
    std::memset(r.memory.Base(), 0, 0x4000);
    const uint32_t titleType = 4;
    // Each entry gives a name's hash, a type, an element count, a byte offset and a size. Values
    // are then written at 0x400 plus the offset: Target starts at offset 12, so its three elements
    // lie at 0x40C, 0x410 and 0x414.
    r.event.definition = r.Definition(0x1000, 0x3000,
                                      {{StringCrc32("Laps"), 0, 1, 0, 4},
                                       {StringCrc32("Grip"), 1, 1, 4, 4},
                                       {StringCrc32("Night"), 2, 1, 8, 1},
                                       {StringCrc32("Target"), 7, 3, 12, 4},
                                       {StringCrc32("Title"), titleType, 1, 24, 8},
                                       {StringCrc32("Rounds"), kVastrelListFlag | 0, 1, 32, 4}});
    r.event.data = r.memory.Base() + 0x400;
    r.Put(0x400, int32_t(-3));
    r.Put(0x404, 0.75f);
    r.Put(0x408, uint8_t(1));
    r.Put(0x40C, 0xF1234567u);
    r.Put(0x410, 0x22u);
    r.Put(0x414, 0x33u);
    // A list field does not hold its values in the record. It holds the address of the elements,
    // 0x600, followed by their count of 2, which is why GetChallengeParamCount answers 2 although
    // the definition says 1.
    r.Put(0x420, r.memory.Address(0x600));
    r.Put(0x424, 2u);
    r.Put(0x428, 4u);
    r.Put(0x600, int32_t(7));
    r.Put(0x604, int32_t(9));
    RunChallengeWithRecord(12, 0xFF, &r.event);

    Run("return GetChallengeParam('Laps'), GetChallengeParam('Grip'), GetChallengeParam('Night'), "
        "GetChallengeParam('Target'), GetChallengeParam('Target', 2), GetChallengeParam('Target', 'x', 1)");
    ASSERT_EQ(lua_gettop(L), 6);
    EXPECT_EQ(Number(1), -3.0);
    EXPECT_EQ(Number(2), 0.75);
    EXPECT_TRUE(lua_isboolean(L, 3));
    EXPECT_TRUE(Bool(3));
    EXPECT_EQ(Number(4), double(0xF1234567u)) << "a handle as a number";
    EXPECT_EQ(Number(5), double(0x33u));
    EXPECT_EQ(Number(6), double(0x22u)) << "the last argument is the element";
    Run("return GetChallengeParam('Rounds', 1), GetChallengeParam('Rounds', 0)");
    EXPECT_EQ(Number(1), 9.0);
    EXPECT_EQ(Number(2), 7.0);
    for (const char* chunk : {"return GetChallengeParam('Title')", "return GetChallengeParam('Nope')",
                              "return GetChallengeParam('Target', 3)", "return GetChallengeParam('Rounds', 2)",
                              "return GetChallengeParam('Laps', -1)"})
    {
        Run(chunk);
        // A refused request pushes nothing at all, not even a nil. That covers a type scripts
        // cannot read, an unknown name, an index at or past the count, and a negative one.
        EXPECT_EQ(lua_gettop(L), 0) << chunk;
    }
    Run("return GetChallengeParamCount('Target'), GetChallengeParamCount('Laps'), GetChallengeParamCount('Rounds'), "
        "GetChallengeParamCount('Nope')");
    EXPECT_EQ(Number(1), 3.0);
    EXPECT_EQ(Number(2), 1.0);
    EXPECT_EQ(Number(3), 2.0) << "a list's own count";
    EXPECT_EQ(Number(4), 0.0);
}

// The five numbers are read from the challenge's record by field name and kept in a fixed order.
// Both paths are run on one record: first with all values zero, then with real numbers.
TEST_F(ChallengeProgressTest, RaceBalancingFromTheChallengesFields)
{
    EventRecord r;
    std::memset(r.memory.Base(), 0, 0x4000);
    r.event.definition = r.Definition(0x1000, 0x3000,
                                      {{0xCC1A2667, 4, 1, 0, 4},
                                       {0x1C6E495F, 4, 1, 4, 4},
                                       {0xE8350282, 4, 1, 8, 4},
                                       {0xA745E92D, 4, 1, 12, 4},
                                       {0x8381EA95, 4, 1, 16, 4}});
    r.event.data = r.memory.Base() + 0x400;
    RunChallengeWithRecord(12, 0xFF, &r.event);
    Run("SetupRaceBalancing(1, 2) return IsRaceBalancingManagerReady()");
    // The zeroed record yields five numbers of 0, which name nothing to load, so the manager is
    // ready without waiting for data.
    EXPECT_TRUE(Bool(1)) << "no data sets: balancing runs at once";
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(module->raceBalancing.numbers[i], 0u) << i;

    // Five different values, so two fields read in the wrong order would show. The third has its
    // top bit set and must survive unchanged.
    const uint32_t values[5] = {11, 22, 0x80000033u, 44, 55};
    for (uint32_t i = 0; i < 5; ++i)
        r.Put(0x400 + 4 * i, values[i]);
    Run("SetupRaceBalancing() return IsRaceBalancingManagerReady()");
    EXPECT_FALSE(Bool(1)) << "its data is loading";
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(module->raceBalancing.numbers[i], values[i]) << "in the order of the fields, " << i;
}

// Leads the loader through its states: idle, ready with no data for number 0, loading for a real
// number, ready again after Update, and unloading to idle after Release. Scripts are told that it
// is loaded only when it is ready and has data.
TEST_F(ChallengeProgressTest, InterceptorBalancingLoadsTheChallengesDataNumber)
{
    InterceptorBalancing& balancing = module->interceptorBalancing;
    Run("SetupInterceptorBalancing() return IsInterceptorBalancingDataLoaded()");
    EXPECT_FALSE(Bool(1));
    EXPECT_EQ(balancing.GetState(), uint32_t(InterceptorBalancing::kIdle)) << "no challenge definition";

    EventRecord r;
    std::memset(r.memory.Base(), 0, 0x4000);
    r.event.definition = r.Definition(0x1000, 0x3000, {{0x29570624, 4, 1, 0, 4}});
    r.event.data = r.memory.Base() + 0x400;
    RunChallengeWithRecord(12, 0xFF, &r.event);
    Run("SetupInterceptorBalancing(3, 4) return IsInterceptorBalancingDataLoaded()");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_FALSE(Bool(1)) << "number 0 is ready with nothing loaded";
    EXPECT_EQ(balancing.GetState(), uint32_t(InterceptorBalancing::kReady));
    EXPECT_TRUE(balancing.data.IsNull());

    r.Put(0x400, 0x8000A5C3u);
    Run("SetupInterceptorBalancing() return IsInterceptorBalancingDataLoaded()");
    EXPECT_FALSE(Bool(1));
    EXPECT_EQ(balancing.GetState(), uint32_t(InterceptorBalancing::kLoading));
    EXPECT_EQ(balancing.number, 0x8000A5C3u);
    // Without a loader the request answers at once, with no data.
    balancing.Update();
    // Ready means only that the request has been answered, not that it brought anything, so the
    // state and the data have to be tested together.
    EXPECT_EQ(balancing.GetState(), uint32_t(InterceptorBalancing::kReady));
    Run("return IsInterceptorBalancingDataLoaded()");
    EXPECT_FALSE(Bool(1)) << "ready, but its data did not load";
    // Any non-null instance will do here, since the script function looks only at whether data is
    // present.
    balancing.data = r.event.definition;
    Run("return IsInterceptorBalancingDataLoaded()");
    EXPECT_TRUE(Bool(1));

    balancing.Release();
    EXPECT_EQ(balancing.GetState(), uint32_t(InterceptorBalancing::kUnloading));
    EXPECT_EQ(balancing.number, 0u);
    // Release drops the number and the data at once, while the state still says unloading; it
    // takes another Update to become idle and ready for the next Setup.
    EXPECT_TRUE(balancing.data.IsNull());
    balancing.Update();
    EXPECT_EQ(balancing.GetState(), uint32_t(InterceptorBalancing::kIdle));
    // With number 0 nothing was loaded, so Release goes straight to idle and skips the unloading
    // state.
    balancing.Setup(0);
    balancing.Release();
    EXPECT_EQ(balancing.GetState(), uint32_t(InterceptorBalancing::kIdle)) << "nothing to unload";
}

TEST_F(ChallengeProgressTest, CutscenePrioritiesRankThePlayers)
{
    module->modes.SetMode(ModeManager::kChallengeMode);
    Racer(0);
    Racer(3, kCompetitorRemotePlayer, 1).grid = 0;
    Racer(7, kCompetitorRemotePlayer, 3).grid = 4;
    module->competitors.records[1].player = 2;
    for (const char* name : {"SetCutsceneCompetitorPriorityHighestBounty", "SetCutsceneCompetitorPriorityLowestBounty"})
    {
        // Filled with a value that no rule produces, so a slot the function failed to write would
        // still read 99 and fail the comparison.
        for (uint32_t& p : results().cutscenePriority)
            p = 99;
        Run((std::string(name) + "()").c_str());
        // Players are ranked 0, 1, 2 in slots 3, 1 and 7. Each other slot gets -(slot + 1), such
        // as -3 for slot 2, so these values stay below the players and differ from one another.
        const int32_t expected[8] = {-1, 1, -3, 0, -5, -6, -7, 2};
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(int32_t(results().cutscenePriority[i]), expected[i]) << name << " slot " << i;
    }
}

TEST_F(ChallengeProgressTest, CutscenePrioritiesOfAPursuitRace)
{
    module->modes.SetMode(ModeManager::kChallengeMode);
    // Cops in slots 0, 2 and 5 take the cop entries in order: a speed, the flag, neither.
    for (int32_t c : {0, 2, 5})
        Cop(c);
    module->competitors.records[4].active = 0;
    module->competitors.records[6].isCop = 0;
    EventRecord event;
    event.Build(3, {501, 502, 503}, 1, 0, {{0x525FD881, 5, 1, 4, 4}, {0x09637112, 4, 1, 8, 4}}, true);
    // The first cop entry gets a speed and the second the flag, while the third stays empty. The
    // cops in slots 0, 2 and 5 take these entries in that order.
    event.Put(EventRecord::EntryDataAt(0) + 4, 12.5f);
    event.Put(EventRecord::EntryDataAt(1) + 8, 1u);
    static const VastrelInstance* s_event = nullptr;
    s_event = &event.event;
    // The link is a plain function pointer, so the lambda cannot capture the event; it reads it
    // through the static variable set just above.
    ScriptApi::GetLinks().currentEvent = [] { return s_event; };
    for (uint32_t& p : results().cutscenePriority)
        p = 99;
    Run("SetCutsceneCompetitorForPursuitRace()");
    // The local player gets 0. The cops with a speed or the flag both get -1 and the cop with
    // neither gets -2. The remaining slots, 1 aside, get -(slot + 1), as with -4 for slot 3.
    const int32_t expected[8] = {-1, 0, -1, -4, -5, -2, -7, -8};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(int32_t(results().cutscenePriority[i]), expected[i]) << "slot " << i;
}

TEST_F(ChallengeProgressTest, TheEventReportRowsAreTheOnlineTablesFunctions)
{
    for (const char* name : {"StartVantixGameReport", "StopVantixGameReport", "IsVantixGameReportRunning"})
    {
        lua_getglobal(L, name);
        EXPECT_EQ(lua_tocfunction(L, -1), OnlineScripts::Find(name)) << name;
        // Needed beside the comparison above it: if the row were missing on both sides, two null
        // pointers would compare equal and the test would pass.
        EXPECT_NE(OnlineScripts::Find(name), nullptr) << name;
        lua_pop(L, 1);
    }
    EXPECT_EQ(OnlineScripts::Find("StartFriendRequest"), nullptr) << "only the report's rows";
    lua_getglobal(L, "GetCompetitorPosition");
    // The same function is registered under two names: GetCompetitorPosition here and
    // GetCompetitorRacePosition in the scoring table. Comparing the pointers shows that there is
    // one implementation, not a copy.
    EXPECT_EQ(lua_tocfunction(L, -1), ScoringScripts::FindOwn("GetCompetitorRacePosition"))
        << "the race position is the scoring table's";
    EXPECT_NE(lua_tocfunction(L, -1), nullptr);
    lua_pop(L, 1);
}

TEST_F(ChallengeProgressTest, PersonalBestAndAttemptsGoThroughTheProfile)
{
    RunChallenge(12, 0xFF);
    module->saveGame.Prepare();
    // Writes a finished time for event 12 into the profile first, since SetPersonalBest only
    // copies the stored time to the local competitor and computes nothing itself.
    ProfileQuery query("events");
    query.AddKey("event_id", kProfileInt32, 12u);
    query.AddUpdate("success", kProfileBool, 1, kProfileSet);
    query.AddUpdate("time", kProfileInt64, uint64_t(71250000), kProfileSet);
    ASSERT_TRUE(module->saveGame.profile.RunUpdate(query));
    P(1).bestTime = 5;
    P(4).bestTime = 6;
    Run("SetPersonalBest()");
    EXPECT_EQ(P(1).bestTime, 71250000);
    EXPECT_EQ(P(4).bestTime, 6) << "only the local competitor's";

    // Attempts are compared with the count read beforehand and not with fixed numbers, because an
    // event without attempts need not start at exactly 0.
    const int16_t before = module->saveGame.profile.GetAttempts(12);
    Run("RecordChallengeAttempt() RecordChallengeAttempt()");
    EXPECT_EQ(module->saveGame.profile.GetAttempts(12), before + 2);
    EXPECT_LE(module->saveGame.profile.GetAttempts(13), 0) << "no other event";
    module->saveGame.ready = 0;
    Run("RecordChallengeAttempt()");
    EXPECT_EQ(module->saveGame.profile.GetAttempts(12), before + 2) << "the profile is not ready";
    // Made ready again so that the last call can be refused only for want of a current event.
    module->saveGame.ready = 1;
    module->challenges.currentChallenge = {};
    Run("RecordChallengeAttempt()");
    EXPECT_EQ(module->saveGame.profile.GetAttempts(12), before + 2) << "no event";
}

TEST_F(ChallengeProgressTest, TheTopOfTheSpeedwall)
{
    ScopedSessionState session;
    session.LogIn();
    results().Init(module.get());
    Run("return HasTakenTopOfSpeedwall()");
    EXPECT_FALSE(Bool(1)) << "no speedwall";
    RunChallenge(12, 0xFF);
    // The launch settings name the same event as the running challenge before the results are
    // fetched. The request is pending only after Update, which therefore has to come before the
    // answer is given.
    challengeMode().GetLaunchSettings()->challengeId = 12;
    results().FetchSpeedwallResults();
    results().Update();
    // The reply is produced by Python's own json module, so the parser is tested on text that a
    // real JSON writer made, not on a string written by hand to suit it.
    const std::string json = python_test::RunPython(
        "import json, sys\nsys.stdout.write(json.dumps({'speedwall': [{'pos': 1, 'gamertag': 'Top', 'timems': 61234},"
        " {'pos': 2, 'gamertag': 'Next', 'timems': 70000}], 'myTime': 0}))\n",
        "speedwall_top.py");
    ASSERT_FALSE(json.empty()) << "python3 must be installed (scripts/deps)";
    ASSERT_NE(module->webService.GetPending(), nullptr);
    ASSERT_TRUE(module->webService.Answer(json.c_str(), uint32_t(json.size())));
    ASSERT_TRUE(results().IsSpeedwallReady());
    // The wall is in milliseconds and the player's time in microseconds, so the top time of 61234
    // equals 61234000. Only a strictly shorter time takes the top, and an equal one does not.
    for (const auto& [time, top] : std::vector<std::pair<int64_t, bool>>{
             {61233999, true}, {61234000, false}, {65000000, false}, {1000, true}})
    {
        P(1).PartTimes()[0] = time;
        Run("return HasTakenTopOfSpeedwall()");
        EXPECT_EQ(Bool(1), top) << time;
    }
    // Pairs with Init above and runs while the session and the module still exist.
    results().Shutdown();
}

TEST_F(ChallengeProgressTest, TheEventReportTakesTheLocalResult)
{
    module->modes.SetMode(ModeManager::kChallengeMode);
    results().Init(module.get());
    RunChallenge(12, 0xFF);
    SetCar(1, 0.0f);
    SetCar(6, 0.0f);
    raceCars->cars[1].SetModelId(0xA1000001u);
    raceCars->cars[1].damageLevel.x = 0.505f;
    raceCars->cars[6].SetModelId(0xB2000002u);
    module->competitors.records[6].isCop = 1; // the rival on the other side
    P(1).part = 3;
    P(1).PartTimes()[0] = 98765432;
    module->competitors.records[1].challengeSuccess = 1;
    results().results[0] = {1, 0, 0, 0.0f, 0, 3};
    results().resultCount = 1;
    VantixGameReport& report = module->saveGameOnline.report;
    Run("SetVantixGameReportResults()");
    // The report has not been started, so the call must leave its numbers alone although a result
    // for the local competitor is already there.
    EXPECT_EQ(report.stats.position, 0) << "no report runs: nothing set";
    report.Start(12, 1, 0, 0, false);
    Run("SetVantixGameReportResults()");
    EXPECT_EQ(report.stats.success, 1) << "finished";
    EXPECT_EQ(report.stats.recordAttempt, 1) << "a success";
    EXPECT_EQ(report.stats.position, 3);
    // 0.505 x 99 is 49.995. Rounding would give 50, so the value fixes truncation.
    EXPECT_EQ(report.stats.damage, 49) << "0.505 x 99, truncated";
    EXPECT_EQ(report.stats.resultTime, 98765432);
    EXPECT_EQ(report.stats.vehicleId, 0xA1000001u);
    EXPECT_EQ(report.stats.rivalVehicle, 0xB2000002u);

    // Reverses the earlier state on the same running report, which shows that each call writes the
    // results afresh: success, the record attempt and the rival's vehicle all return to 0.
    P(1).part = 2;
    P(1).PartTimes()[0] = ChallengeParticipant::kNoTime;
    module->competitors.records[1].challengeSuccess = 0;
    module->competitors.records[6].isCop = 0;
    Run("SetVantixGameReportResults()");
    EXPECT_EQ(report.stats.success, 0) << "not finished";
    EXPECT_EQ(report.stats.recordAttempt, 0);
    EXPECT_EQ(report.stats.resultTime, ChallengeParticipant::kNoTime);
    EXPECT_EQ(report.stats.rivalVehicle, 0u) << "no target competitor";

    // The team completed its last part this frame; its member takes the team's part only in the
    // next, and the challenge ends in that one: the racer has finished.
    ActiveChallenge& ch = module->challenges.challenge;
    // Both teams are set up so that the second half has a valid but unfinished team to compare
    // with. Only team 2 is then moved to part 3, past the last part.
    ch.ResetTeam(1);
    ch.ResetTeam(2);
    module->competitors.records[1].team = 2;
    ChallengeParticipant& team = ch.teams[2];
    ASSERT_TRUE(team.IsSetUp());
    ASSERT_TRUE(ch.teams[1].IsSetUp());
    team.part = 3;
    P(1).PartTimes()[0] = 45678901;
    Run("SetVantixGameReportResults()");
    EXPECT_EQ(report.stats.success, 1) << "its team has finished";
    EXPECT_EQ(report.stats.resultTime, 45678901);
    EXPECT_EQ(P(1).part, 2) << "the racer's own part is left as it stands";
    // Moves the racer to team 1 while team 2 stays finished, so the success flag must follow the
    // racer's own team and not any team that is done.
    module->competitors.records[1].team = 1;
    Run("SetVantixGameReportResults()");
    EXPECT_EQ(report.stats.success, 0) << "another team has finished, not the racer's";
    report.Stop(false);
}

// The intro speech events, each with one line for every voice.
class IntroSpeechTest : public ChallengeScriptsTest
{
protected:
    void SetUp() override
    {
        ChallengeScriptsTest::SetUp();
        for (uint32_t id : {695842u, 695901u, 695840u, 695917u, 695914u, 695975u, 695976u, 695977u})
        {
            SpeechEventData d;
            d.id = id;
            // Each event refers to the same line, held as a member so that the address stays valid
            // for the whole test. Loading waits until after the loop, because adding to the vector
            // can move the events in memory.
            d.main.entries = &m_line;
            d.main.entryCount = 1;
            m_events.push_back(d);
        }
        module->speechEvents.Load(m_events.data(), uint32_t(m_events.size()));
    }
    // The event the chunk made current (0 none), with its speaker and context.
    std::vector<int64_t> Played(const char* chunk)
    {
        // Loads the events again before the chunk runs, so that an event made current by an
        // earlier call is not taken for this one's result.
        module->speechEvents.Load(m_events.data(), uint32_t(m_events.size()));
        Run(chunk);
        const SpeechEvent* e = module->speechEvents.GetCurrent();
        if (e == nullptr)
            return {0};
        // The values are the event's id, the speaking competitor and the competitor spoken about;
        // -1 in the last place means there is none.
        return {int64_t(e->data->id), e->speaker, e->second};
    }
    SpeechLineEntry m_line{0, 1, 0x1234};
    std::vector<SpeechEventData> m_events;
};

TEST_F(IntroSpeechTest, TheIntroLineFollowsTheFlagsAndTheSides)
{
    Racer(0);
    Cop(1);
    Racer(2, kCompetitorLocalPlayer, 0);
    module->competitors.records[0].active = 0; // the first racer is slot 2's
    Racer(5);
    using Line = std::vector<int64_t>;
    // Slot 2 is both the local player and the first active racer, so speaker and subject are the
    // same here. The next case differs in the first two flags and gets another event with no
    // subject.
    EXPECT_EQ(Played("PlayIntroSounds(true, true, true)"), (Line{695842, 2, 2})) << "the racer about the racer";
    EXPECT_EQ(Played("PlayIntroSounds(false, false, true)"), (Line{695901, 2, -1}));
    EXPECT_EQ(Played("PlayIntroSounds(false, false, false)"), (Line{0})) << "all flags false: nothing";
    EXPECT_EQ(Played("PlayIntroSounds()"), (Line{0}));
    EXPECT_EQ(Played("PlayIntroSounds(false, true, false)"), (Line{695840, 2, 2})) << "a racer: its own line";

    // A cop: one of six lines about the racer, by the high word of the generator's state mod 6.
    module->competitors.records[2].isCop = 1;
    // With slot 5 inactive and slot 2 now a cop, slot 6 is the first active racer, and each of the
    // six lines must be about it.
    module->competitors.records[5].active = 0;
    Racer(6);
    // Only the upper 32 bits choose the line: 9 mod 6 is 3, 0xFFFFFFF4 mod 6 is 4 and 11 mod 6 is
    // 5. The third state has a full low word, which must not change its pick of 2.
    const std::vector<std::pair<uint64_t, int64_t>> picks = {
        {0x0000000000000000ull, 695840}, {0x0000000100000000ull, 695917}, {0x00000002FFFFFFFFull, 695914},
        {0x0000000900000000ull, 695975}, {0xFFFFFFF400000000ull, 695976}, {0x0000000B00000007ull, 695977}};
    for (const auto& [state, id] : picks)
    {
        module->speechEvents.Load(m_events.data(), uint32_t(m_events.size()));
        module->speechEvents.Random().state = state;
        Run("PlayIntroSounds(false, true, true)");
        const SpeechEvent* e = module->speechEvents.GetCurrent();
        ASSERT_NE(e, nullptr) << state;
        EXPECT_EQ(e->data->id, uint32_t(id)) << std::hex << state;
        EXPECT_EQ(e->speaker, 2);
        EXPECT_EQ(e->second, 6) << "the first racer";
        // The generator moves by one multiply-and-add, wrapping at 64 bits, and the line is picked
        // from the state before that step. A second draw, or one taken after stepping, would fail
        // here.
        EXPECT_EQ(module->speechEvents.Random().state, state * 6364136223846793005ull + 1) << "one step";
    }
    // No racer left: the cop says nothing, and the racer's line has no racer either.
    module->competitors.records[6].active = 0;
    // A line that needs a racer is dropped when none is active, whether the local player is a cop
    // or the first flag asked for it.
    EXPECT_EQ(Played("PlayIntroSounds(false, true, true)"), (Line{0}));
    EXPECT_EQ(Played("PlayIntroSounds(true, false, false)"), (Line{0}));
}

TEST_F(ChallengeScriptsTest, ShortcutsAndTurnsBetweenRoads)
{
    RoadDataBuilder b;
    // 0: north along +z from (5, 0, 10) to (5, 0, 110), over two segments; a shortcut.
    auto& north = b.AddRoad({0.0f, 0.0f, 200.0f, 200.0f}, 21, 0, RoadNetworkRoad::kShortcut);
    // The road is split over two segments, so its far end lies in the second one. Finding where it
    // meets the next road takes the end of the whole road, not of its first segment.
    RoadDataBuilder::AddLane(north, {}, 1, {roads_test::Point(5.0f, 0.0f, 10.0f, 4.0f, 0.0f, 0.0f, 1.0f),
                                            roads_test::Point(5.0f, 0.0f, 60.0f, 4.0f, 0.0f, 0.0f, 1.0f)});
    RoadDataBuilder::AddLane(north, {}, 2, {roads_test::Point(5.0f, 0.0f, 110.0f, 4.0f, 0.0f, 0.0f, 1.0f)});
    // 1: carries on north from (5, 0.5, 111); 2: east from (6, 0, 112); 3: west, drawn from its far end to
    // (4, 0, 109).
    auto& on = b.AddRoad({}, 22, 0, RoadNetworkRoad::kTimed | RoadNetworkRoad::kFenceShortcut);
    RoadDataBuilder::AddLane(on, {}, 3, {roads_test::Point(5.0f, 0.5f, 111.0f, 4.0f, 0.0f, 0.0f, 1.0f),
                                         roads_test::Point(5.3f, 0.5f, 161.0f, 4.0f, 0.0f, 0.0f, 1.0f)});
    auto& east = b.AddRoad({}, 23);
    RoadDataBuilder::AddLane(east, {}, 4, {roads_test::Point(6.0f, 0.0f, 112.0f, 4.0f, 1.0f, 0.0f, 0.0f),
                                           roads_test::Point(56.0f, 0.0f, 118.0f, 4.0f, 1.0f, 0.0f, 0.0f)});
    auto& west = b.AddRoad({}, 24);
    // The points run towards the junction and not away from it, so the road's last point is the
    // one near the end of road 0. Taking the first point as the joint would turn the direction
    // round.
    RoadDataBuilder::AddLane(west, {}, 5, {roads_test::Point(-60.0f, 0.0f, 100.0f, 4.0f, 1.0f, 0.0f, 0.0f),
                                           roads_test::Point(-30.0f, 0.0f, 104.0f, 4.0f, 1.0f, 0.0f, 0.0f),
                                           roads_test::Point(4.0f, 0.0f, 109.0f, 4.0f, 1.0f, 0.0f, 0.0f)});
    auto& single = b.AddRoad({}, 25);
    RoadDataBuilder::AddLane(single, {}, 6, {roads_test::Point(5.0f, 0.0f, 112.0f, 4.0f, 1.0f, 0.0f, 0.0f)});
    const RoadNetworkData* data = b.Build(memory);
    module->roads.dataOverride = data;
    module->roads.dataOverrideBytes = b.bytes;

    Run("return IsRoadShortCut(0), IsRoadShortCut(1), IsRoadShortCut(2), IsRoadShortCut(5), IsRoadShortCut(-1)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2)) << "bit 1 only";
    EXPECT_FALSE(Bool(3));
    EXPECT_FALSE(Bool(4)) << "past the roads";
    EXPECT_FALSE(Bool(5));

    // 0 is straight on, 1 a left turn and 2 a right turn. From road 2 to road 0 the car drives
    // west and then turns south, which is a left turn, so the reverse of a right turn comes out as
    // 1. A single point gives no direction and so 0.
    Run("return GetTurnDirection(0, 1), GetTurnDirection(0, 2), GetTurnDirection(0, 3), GetTurnDirection(1, 0), "
        "GetTurnDirection(2, 0), GetTurnDirection(0, 4), GetTurnDirection(0, 9)");
    EXPECT_EQ(Number(1), 0.0) << "straight on";
    EXPECT_EQ(Number(2), 2.0) << "north then east";
    EXPECT_EQ(Number(3), 1.0) << "north then west, at the west road's drawn end";
    EXPECT_EQ(Number(4), 0.0);
    EXPECT_EQ(Number(5), 1.0) << "the other way round";
    EXPECT_EQ(Number(6), 0.0) << "a road of one point";
    EXPECT_EQ(Number(7), 0.0) << "no such road";
}

// A route of checkpoints 501, 502 and 503 whose triggers are spheres 0, 1 and 2 of the trigger
// module, the race distance measured over it.
class CheckpointScriptsTest : public ChallengeScriptsTest, protected script_api_test::ScriptTriggers
{
protected:
    // The spheres and the fake road positions carry the same coordinates and ids, because the
    // tracker takes its waypoints from the positions while passing is tested against the spheres.
    // Sphere n belongs to checkpoint n, so the tests can name triggers by index.
    void SetUp() override
    {
        ChallengeScriptsTest::SetUp();
        payload.spheres = {{10.0f, 1.0f, -4.0f, 501, 3, 0, 8.0f},
                           {30.0f, 2.0f, 6.5f, 502, 3, 0, 8.0f},
                           {-7.0f, 0.5f, 12.0f, 503, 3, 0, 8.0f}};
        InstallTriggers();
        roads_test::FakeRoads().triggerPositions[501] = {10.0f, 1.0f, -4.0f, 1.0f};
        roads_test::FakeRoads().triggerPositions[502] = {30.0f, 2.0f, 6.5f, 1.0f};
        roads_test::FakeRoads().triggerPositions[503] = {-7.0f, 0.5f, 12.0f, 1.0f};
        StartRoute({501, 502, 503});
    }
    void TearDown() override
    {
        // The trigger module is taken out first, before the base takes down the rest of the world.
        RestoreTriggers();
        ChallengeScriptsTest::TearDown();
    }
    void Inside(int32_t car, std::initializer_list<uint16_t> indexes) { InsideTriggers(car, indexes); }
    // The three results of UpdateCheckpoints(c).
    std::tuple<double, double, bool> Update(int32_t c)
    {
        Run(("return UpdateCheckpoints(" + std::to_string(c) + ")").c_str());
        EXPECT_EQ(lua_gettop(L), 3);
        // The values are the checkpoint index, the number of checkpoints and whether this very
        // call passed one. The flag is true for a single call, so a script that ignores it misses
        // the passing.
        return {Number(1), Number(2), Bool(3)};
    }
};

TEST_F(CheckpointScriptsTest, TheLocalPlayerPassesTheCheckpointsInItsTriggers)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    // Before the distance is set up there is no target, and the answer is nil, not 0. Afterwards
    // the first target is 1, since checkpoint 0 is the start.
    Run("return GetCurrentCheckpointIndex(0)");
    EXPECT_TRUE(IsNil(1)) << "the tracker does not run";
    Run("SetupRaceDistanceToFinish()");
    Run("return GetCurrentCheckpointIndex(0), GetCurrentCheckpointIndex(8)");
    EXPECT_EQ(Number(1), 1.0);
    EXPECT_TRUE(IsNil(2));

    using Result = std::tuple<double, double, bool>;
    Inside(0, {0});
    EXPECT_EQ(Update(0), (Result{1.0, 3.0, false})) << "in the start's trigger, not the target's";
    // The car stands on the exact centre of 502, yet its trigger list still names only the start.
    // For the local car the list alone decides, not its position.
    PlaceCar(0, 30.0f, 2.0f, 6.5f);
    EXPECT_EQ(Update(0), (Result{1.0, 3.0, false})) << "the local car counts only inside the trigger";
    Inside(0, {1});
    EXPECT_EQ(Update(0), (Result{2.0, 3.0, true}));
    EXPECT_EQ(module->raceDistances.targets[0], 2u) << "the next checkpoint is the target";
    // The car is still inside trigger 1, but the target has moved on to 2, so the same checkpoint
    // is not passed twice.
    EXPECT_EQ(Update(0), (Result{2.0, 3.0, false}));
    Inside(0, {2});
    EXPECT_EQ(Update(0), (Result{3.0, 3.0, true})) << "the last: index = count";
    EXPECT_EQ(module->raceDistances.targets[0], 2u) << "no new target";

    module->competitors.records[0].car = -1;
    // Passing the last checkpoint reported 3 but stored nothing new, so without a car the answer
    // goes back to the stored target, 2.
    EXPECT_EQ(Update(0), (Result{2.0, 3.0, false})) << "no car: the stored index";
    EXPECT_EQ(Update(8), (Result{0.0, 3.0, false}));
}

TEST_F(CheckpointScriptsTest, OtherCarsPassByTriggerDistanceOrTheirSweep)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(4);
    Racer(5, kCompetitorRemotePlayer, 1);
    Racer(6);
    Run("SetupRaceDistanceToFinish()");
    using Result = std::tuple<double, double, bool>;
    // Car 4 is not tested by the trigger module: exactly 100 from 502 is not near enough.
    PlaceCar(4, 90.0f, 2.0f, 86.5f);
    // 502 lies at (30, 2, 6.5), so the car is off by 60 and 80, which is exactly 100. Nearness is
    // strictly less than that: at z = 86.4 the distance is about 99.9 and the checkpoint is
    // passed.
    EXPECT_EQ(Update(4), (Result{1.0, 3.0, false}));
    PlaceCar(4, 90.0f, 2.0f, 86.4f);
    EXPECT_EQ(Update(4), (Result{2.0, 3.0, true}));
    EXPECT_EQ(module->raceDistances.targets[4], 2u);
    // Car 5 is tested: only its triggers count.
    triggers->testedCars = 1ull << 5;
    PlaceCar(5, 30.0f, 2.0f, 7.0f);
    EXPECT_EQ(Update(5), (Result{1.0, 3.0, false}));
    Inside(5, {1});
    EXPECT_EQ(Update(5), (Result{2.0, 3.0, true}));
    // Car 6, far away, swept through 502 with its last move.
    PlaceCar(6, 500.0f, 0.0f, 500.0f);
    EXPECT_EQ(Update(6), (Result{1.0, 3.0, false}));
    roads_test::FakeRoads().triggerRadii[502] = 8.0f;
    VehicleResetRequest& r = module->roadResets.requests[6];
    r.pathValid = 1;
    // The midpoint of this path is (30, 2, 6.5), the very centre of 502, while neither end is
    // within its radius of 8. Only a test of the whole segment finds the passing.
    r.pathStart = {10.0f, 2.0f, -20.0f, 1.0f};
    r.pathEnd = {50.0f, 2.0f, 33.0f, 1.0f};
    EXPECT_EQ(Update(6), (Result{2.0, 3.0, true}));
    EXPECT_EQ(module->raceDistances.targets[6], 2u);
}

TEST_F(ChallengeScriptsTest, ChevronColoursOfTheChallengesModeForTheLocalSide)
{
    EventRecord mode;
    std::memset(mode.memory.Base(), 0, 0x4000);
    // The definition is named from a list, so it lies in low memory too.
    auto* definition = reinterpret_cast<VastrelInstance*>(mode.memory.Base() + 0x2000);
    // The first field holds the mode's id at 0x400 and the four colours follow from 0x410 in steps
    // of 16 bytes. The first two belong to the cops and the last two to the racers, as the checks
    // below show.
    definition->definition = mode.Definition(0x1000, 0x3000,
                                            {{GameModeDefinitionFields::kGameModeId, 0, 1, 0, 4},
                                             {0x22F56FB9, 5, 4, 16, 4},
                                             {0xBE8863B4, 5, 4, 32, 4},
                                             {0x506170D0, 5, 4, 48, 4},
                                             {0xD0A4CA94, 5, 4, 64, 4}});
    definition->data = mode.memory.Base() + 0x400;
    mode.Put(0x400, 7u);
    const KoMathVPU::Vector4 colours[4] = {
        {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 0.15f, 0.25f, 1.0f}, {0.35f, 0.45f, 0.55f, 0.65f}};
    for (uint32_t i = 0; i < 4; ++i)
        mode.Put(0x410 + 16 * i, colours[i]);
    mode_test::GameModeData modeData;
    module->modes.gameModeLists[0] = modeData.AddList({definition});
    // The challenge names mode 7, the same id as the definition in the list, and the colours are
    // found through that match.
    RunChallengeWithRecord(12, 0xFF, modeData.AddChallenge(7));
    Racer(2, kCompetitorLocalPlayer, 0);

    Run("SetupChevronColours(5) return 'after'");
    Cop(2, kCompetitorLocalPlayer, 0);
    Run("SetupChevronColours()");
    // Both commands are still queued and lie in the order they were sent, so the first is from the
    // racer's call and the second from the call after the slot became a cop.
    const auto sent = CommandsOf<WorldChevronShaderVectorsCommand>(*world, kWorldChevronShaderVectors);
    ASSERT_EQ(sent.size(), 2u);
    const auto same = [](const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
    { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    EXPECT_TRUE(same(sent[0].vectors[0], colours[2])) << "a racer: the racer colours";
    EXPECT_TRUE(same(sent[0].vectors[1], colours[3]));
    EXPECT_TRUE(same(sent[1].vectors[0], colours[0])) << "a cop: the cop colours";
    EXPECT_TRUE(same(sent[1].vectors[1], colours[1]));

    RunChallengeWithRecord(12, 0xFF, modeData.AddChallenge(8));
    Run("SetupChevronColours()");
    // The count stays at the two commands from before: with mode 8 no definition matches, and no
    // command is sent, not even one with default colours.
    EXPECT_EQ(CommandsOf<WorldChevronShaderVectorsCommand>(*world, kWorldChevronShaderVectors).size(), 2u)
        << "no definition of that mode: nothing";
}

// Both numbers are passed on unchanged as unsigned 32-bit values. The second call uses the largest
// one, 4294967295, which must arrive as 0xFFFFFFFF and is neither refused nor clamped here.
TEST_F(ChallengeScriptsTest, AHitTrafficVehicleGoesToTraffic)
{
    Run("SetHitTrafficVehicle(1355, 7) SetHitTrafficVehicle(4294967295, 0) return 'after'");
    ASSERT_EQ(lua_gettop(L), 1);
    const auto sent = CommandsOf<TrafficHitVehicleCommand>(*traffic, kTrafficSetHitVehicle);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 1355u) << "the vehicle's entity";
    EXPECT_EQ(sent[0].second, 7u) << "the value";
    EXPECT_EQ(sent[1].first, 0xFFFFFFFFu);
    EXPECT_EQ(sent[1].second, 0u);
}
} // namespace challenge_script_functions_test
