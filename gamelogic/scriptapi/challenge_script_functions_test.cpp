#include <string>
#include <vector>

#include "gamelogic/challenge_test_support.h"
#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/scriptapi/challenge_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "world/world_commands.h"

namespace challenge_script_functions_test
{
using script_api_test::ScriptWorldTest;

class ChallengeScriptsTest : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        role_test::Roles() = role_test::FakeRoles();
        RoleWorld::GetLinks() = role_test::FakeRoleLinks();
    }
    void TearDown() override
    {
        module->challenges.currentChallenge = {};
        RoleWorld::ResetLinks();
        ScriptWorldTest::TearDown();
    }
    // A running challenge whose route has these checkpoints.
    void StartRoute(const std::vector<uint32_t>& checkpoints)
    {
        challenge_test::InstanceValues route;
        route.number = 12;
        route.checkpointIds = checkpoints;
        route.roads.assign(checkpoints.size(), 7);
        ASSERT_TRUE(module->challenges.instanceIndex.Build(data.Table({route})));
        module->challenges.currentChallenge = module->challenges.instanceIndex.Find(12);
        ASSERT_FALSE(module->challenges.currentChallenge.IsEmpty());
    }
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

TEST_F(ChallengeScriptsTest, TheTableListsItsNamesInOrder)
{
    const char* names[128] = {};
    const uint32_t n = ChallengeScripts::GetNames(names, 128);
    ASSERT_EQ(n, kTable.size());
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(names[i], kTable[i]) << "row " << i;
}

TEST_F(ChallengeScriptsTest, BuiltAndLentRowsAreLuaFunctions)
{
    for (const char* name :
         {"IsInChallenge", "IsChallengeReferee", "SetChallengeSuccessful", "IsChallengeSuccessful", "AreMessagesLoaded",
          "GetCheckpointCount", "GetCheckpointID", "GetCompetitorRoad", "IsPlayerCollidingWithRaceCar",
          "GetCollisionCompetitorIndex", "IsPlayerCollidingWithTraffic", "GetRoadHeadingSpeech", "GetRoadScriptLine",
          "GetVehicleScriptLine", "GetRoadSpeechRejoined", "SetReporterValue", "FetchSpeedwallResults",
          "GetTargetCompetitor", "GetInterceptorResultsSequence", "GetBHOfflineResultsSequence",
          "GetBHOnlineResultsSequence", "GetRaceResultsSequence", "GetRapidResponseResultsSequence",
          "GetRoadTimesResultsSequence", "GetGauntletResultsSequence", "SetupChallengeWeaponAvailability",
          "IsWeaponAvailabilityDataLoaded", "GetCompetitorTeam", "GetPersonalBest", "RequestChallengeMode",
          "SetCopsCanSlipstream", "SetupChallengeChevrons", "ClearChevronColours", "ClearChallengeBackstops",
          "SetupRestrictedRoadSections", "AddChallengeBackstops"})
        EXPECT_TRUE(IsCFunction(name)) << name;
}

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
    ASSERT_EQ(lua_gettop(L), 4);
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_TRUE(lua_isnumber(L, i)) << i;
        EXPECT_EQ(Number(i), 0.0) << i;
    }
}

TEST_F(ChallengeScriptsTest, CheckpointsOfTheRunningChallenge)
{
    Run("return GetCheckpointCount(), GetCheckpointID(0)");
    EXPECT_EQ(Number(1), 0.0);
    EXPECT_EQ(Number(2), 0.0);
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
    for (const Competitor& c : module->competitors.records)
        EXPECT_EQ(c.challengeSuccess, 0) << c.index;
}

TEST_F(ChallengeScriptsTest, RaceCarContacts)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    Racer(6).active = 0;
    role_test::Roles().contact[0] = 3;
    role_test::Roles().contact[3] = 6;
    Run("return IsPlayerCollidingWithRaceCar(0), IsPlayerCollidingWithRaceCar(3), IsPlayerCollidingWithRaceCar(9), "
        "GetCollisionCompetitorIndex(0), GetCollisionCompetitorIndex(1), GetCollisionCompetitorIndex(8)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2)) << "the car it touches has no active competitor";
    EXPECT_FALSE(Bool(3));
    EXPECT_EQ(Number(4), 3.0);
    EXPECT_EQ(Number(5), -1.0) << "no car";
    EXPECT_EQ(Number(6), -1.0);

    // Without an argument: the local player's contact fact, one value when clear, three when set.
    Run("return IsPlayerCollidingWithRaceCar()");
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_FALSE(Bool(1));
    Run("return GetCollisionCompetitorIndex()");
    EXPECT_EQ(Number(1), -1.0);
    Racer(4).car = 11;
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
        EXPECT_EQ(lua_gettop(L), 1) << chunk;
        EXPECT_FALSE(Bool(1)) << chunk;
    }
}
TEST_F(ChallengeScriptsTest, ChallengeModeRequestAndCopSlipstream)
{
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
    roads_test::FakeRoads().triggerPositions[501] = {10.0f, 1.0f, -4.0f, 1.0f};
    roads_test::FakeRoads().triggerPositions[503] = {-7.0f, 0.5f, 12.0f, 1.0f};
    roads_test::FakeRoads().triggerPositions[504] = {3.0f, 0.0f, 9.0f, 1.0f};
    StartRoute({501, 502, 503, 504});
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
    module->raceDistances.waypoints[1].distance = 100.0f;
    module->raceDistances.waypoints[2].distance = 250.0f;
    Run("return GetTargetCheckpointID(99.5), GetTargetCheckpointID(100), GetTargetCheckpointID(1000)");
    EXPECT_EQ(Number(1), 503.0);
    EXPECT_EQ(Number(2), 504.0);
    EXPECT_EQ(Number(3), 503.0) << "beyond the last: the first checkpoint after the start";
}

TEST_F(ChallengeScriptsTest, ChevronsFromTheRouteAndTheirClearing)
{
    roads_test::FakeRoads().triggerPositions[501] = {10.0f, 1.0f, -4.0f, 1.0f};
    roads_test::FakeRoads().triggerPositions[502] = {30.0f, 2.0f, 6.5f, 1.0f};
    roads_test::FakeRoads().triggerPositions[503] = {-7.0f, 0.5f, 12.0f, 1.0f};
    StartRoute({501, 502, 503});
    Run("SetupChallengeChevrons(1, 2) return 'after'");
    ASSERT_EQ(module->chevrons.queries.count, 2u) << "one segment per pair of consecutive checkpoints";
    const RouteQuery& first = module->chevrons.queries.entries[0];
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
    Run("SetupRestrictedRoadSections(4) AddChallengeBackstops(4) return");
    EXPECT_EQ(Commands(*world).size(), before);

    Run("ClearChallengeBackstops() ClearChevronColours()");
    const auto removals = CommandsOf<WorldRemoveChevronsCommand>(*world, kWorldRemoveChevrons);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].kind, 2) << "only the backstops";
    EXPECT_EQ(module->chevrons.queries.count, 2u);
    const auto colours = CommandsOf<WorldChevronShaderVectorsCommand>(*world, kWorldChevronShaderVectors);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].vectors[0].y, 0.27f) << "back to the default colours";
    EXPECT_EQ(colours[0].vectors[1].y, 0.82f);
}
} // namespace challenge_script_functions_test
