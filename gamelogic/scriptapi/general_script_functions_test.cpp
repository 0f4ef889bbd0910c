/*
 * Runs short Lua scripts against a test world and checks both their results and the state or
 * commands they leave behind. The fixture supplies the module, clock, competitors and inboxes, and
 * Run leaves a script's return values on the stack, where Number, Text, Bool and IsNil read them
 * by position from 1. Tests that swap a shared pointer for a local object put the old one back
 * before the object dies. Several expectations also reach functions that other tables own, which
 * shows that the lookup by name works.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_commands.h"
#include "ai/ai_module.h"
#include "gamelogic/modes/round_results.h"
#include "gamelogic/scriptapi/general_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "player/players/language_manager.h"
#include "world/world_commands.h"

namespace general_script_functions_test
{
using roads_test::Point;
using roads_test::RoadDataBuilder;
using script_api_test::ScriptWorldTest;

// Adds a small road network to the script world for the tests that need one. Tests without roads
// do not call TwoRoads and so see an empty network.
class GeneralScriptsTest : public ScriptWorldTest
{
protected:
    // Road 0 has id 0x100 and two segments with two and three points; road 1 has id 0x200 and a
    // single point. The different shapes let the start, middle and end fall on different points.
    void TwoRoads()
    {
        RoadDataBuilder b;
        auto& first = b.AddRoad({0.0f, 0.0f, 100.0f, 100.0f}, 11, 0x100);
        // Two segments; the middle is segment 1, point 1.
        RoadDataBuilder::AddLane(first, {0.0f, 0.0f, 100.0f, 100.0f}, 500,
                                 {Point(10.0f, 1.0f, 20.0f, 5.0f, 0.0f, 0.0f, 4.0f),
                                  Point(10.0f, 1.0f, 60.0f, 5.0f, 0.0f, 0.0f, 4.0f)});
        // The middle point's direction (6, 0, 8) normalises to (0.6, 0, 0.8). The last point looks
        // along -z, so that reversing it at the end of the road gives +z.
        RoadDataBuilder::AddLane(first, {0.0f, 0.0f, 100.0f, 100.0f}, 501,
                                 {Point(10.0f, 1.0f, 70.0f, 5.0f, 3.0f, 0.0f, 4.0f),
                                  Point(40.0f, 2.0f, 80.0f, 5.0f, 6.0f, 0.0f, 8.0f),
                                  Point(70.0f, 3.0f, 90.0f, 5.0f, 0.0f, 0.0f, -2.0f)});
        auto& second = b.AddRoad({200.0f, 0.0f, 300.0f, 100.0f}, 12, 0x200);
        RoadDataBuilder::AddLane(second, {200.0f, 0.0f, 300.0f, 100.0f}, 502,
                                 {Point(250.0f, 0.0f, 5.0f, 5.0f, 2.0f, 0.0f, 0.0f)});
        // Built into the fixture's memory, not into the builder, because the module keeps using
        // the data after this function and its builder are gone.
        const RoadNetworkData* data = b.Build(memory);
        module->roads.dataOverride = data;
        module->roads.dataOverrideBytes = b.bytes;
    }
};

// The positions are pinned as well as the count, so a row that is added, removed or moved has to
// be reflected here.
TEST_F(GeneralScriptsTest, TheTableHoldsItsFiftyEightNamesInOrderAndEveryOneIsRegistered)
{
    const char* names[64] = {};
    ASSERT_EQ(GeneralScripts::GetNames(names, 64), 58u);
    const std::vector<std::pair<int, const char*>> rows = {
        {0, "GetValue"},           {3, "GetSimTime"},          {9, "GetCompetitorType"},
        {17, "AddSynchronisedNetworkEvent"}, {19, "SetTimeOfDay"}, {28, "print"},
        {31, "IsHardStopInProgress"}, {41, "TeleportToNamedRoad"}, {48, "SetMaxGas"},
        {51, "SetSteerDirection"}, {54, "SyncTime"},            {57, "SetAllowOnlineSlowMo"}};
    for (const auto& [i, name] : rows)
        EXPECT_STREQ(names[i], name) << i;
    // Covers the rows with a null function too: they pass only if the lookup in the other tables
    // found something to register.
    for (uint32_t i = 0; i < 58; ++i)
        EXPECT_TRUE(IsCFunction(names[i])) << names[i];
    Run("print('not shown'); DebugPrint(1, 2); SetMinimumCollisionDamage(3); ReportTelemetryLiteGameModeStart()");
    EXPECT_EQ(lua_gettop(L), 0) << "the silent functions return nothing";
}

// Step 0.02 times scale 0.5 gives 0.01, and 12500000 microseconds give 12.5 seconds. Stopping the
// clock zeroes the step but leaves the time, so the two are checked apart.
TEST_F(GeneralScriptsTest, ClocksReadTheSimulationClock)
{
    clock().frameCount = 77;
    clock().timeUs = 12500000;
    clock().step = 0.02f;
    clock().scale = 0.5f;
    clock().running = 1;
    Run("return GetFrameCount(), GetSimTimeStep(), GetSimTime()");
    EXPECT_EQ(Number(1), 77.0);
    EXPECT_FLOAT_EQ(float(Number(2)), 0.01f);
    EXPECT_DOUBLE_EQ(Number(3), 12.5);
    clock().running = 0;
    Run("return GetSimTimeStep(), GetSimTime()");
    EXPECT_EQ(Number(1), 0.0) << "a stopped clock steps nothing";
    EXPECT_DOUBLE_EQ(Number(2), 12.5);
}

// Places a local player in slot 1, a remote player in slot 4 and a cop in slot 6, so that the
// three type names each appear once and slot 3 stays empty.
TEST_F(GeneralScriptsTest, CompetitorQueriesCheckTheirSlots)
{
    Competitor& local = Racer(1, kCompetitorLocalPlayer, 0);
    local.team = 3;
    // The two units above 127, one within Latin-1 and one far outside it, both have to turn into a
    // single question mark. The copy includes the terminator, which ends the conversion.
    const char16_t name[] = u"Ra\u00e9l\u4e2dx";
    std::memcpy(local.name, name, sizeof(name));
    Racer(4, kCompetitorRemotePlayer, 1);
    Cop(6);
    Run("return GetLocalPlayerCompetitorIndex(), GetCompetitorName(1), GetCompetitorTeam(1), GetCompetitorType(1), "
        "GetCompetitorType(4), GetCompetitorType(6), IsRemoteCompetitor(4), IsRemoteCompetitor(1)");
    EXPECT_EQ(Number(1), 1.0);
    EXPECT_EQ(Text(2), "Ra?l?x") << "every unit above 127 is a question mark";
    EXPECT_EQ(Number(3), 3.0);
    EXPECT_EQ(Text(4), "LocalPlayer");
    EXPECT_EQ(Text(5), "Network");
    EXPECT_EQ(Text(6), "AI");
    EXPECT_TRUE(Bool(7));
    EXPECT_FALSE(Bool(8));
    // Mixes indices just past the range, far past it and below zero with the empty slot 3, to
    // cover each fallback: nil, false and 0.
    Run("return GetCompetitorName(8), GetCompetitorType(-1), IsRemoteCompetitor(9), GetCompetitorTeam(12), "
        "GetCompetitorType(3)");
    EXPECT_TRUE(IsNil(1)) << "slots outside 0..7 answer nil, false or 0";
    EXPECT_TRUE(IsNil(2));
    EXPECT_FALSE(Bool(3));
    EXPECT_EQ(Number(4), 0.0);
    EXPECT_TRUE(IsNil(5)) << "an empty slot has no type";
}

// Group 1 is the car and group 2 the menus. Reason 1 sets bit 1, hence the mask value 2; checking
// both masks shows that locking one group leaves the other alone.
TEST_F(GeneralScriptsTest, LocksUseReasonOneOfTheCarAndMenuGroups)
{
    ControlGroups& g = module->controlGroups;
    Run("SetCarLocked(true)");
    EXPECT_EQ(g.reasonMask[1], 2u);
    EXPECT_FALSE(g.IsEnabled(1));
    EXPECT_EQ(g.reasonMask[2], 0u);
    // A number counts as true and, further down, nil counts as false, following Lua's habit rather
    // than asking for a real boolean.
    Run("DisableMenuControls(1)");
    EXPECT_EQ(g.reasonMask[2], 2u);
    Run("SetCarLocked(false); DisableMenuControls(nil)");
    EXPECT_EQ(g.reasonMask[1], 0u);
    EXPECT_EQ(g.reasonMask[2], 0u);
    EXPECT_TRUE(g.IsEnabled(1) && g.IsEnabled(2));
}

// The local player sits in slot 2 and another racer in slot 5, so a call that picks the wrong
// competitor changes the wrong record.
TEST_F(GeneralScriptsTest, FreezeAndStillFlags)
{
    Racer(2, kCompetitorLocalPlayer, 0);
    Racer(5);
    Run("SetCarFrozen(true)");
    EXPECT_EQ(module->competitors.freezeAmount, 1.0f);
    Run("SetCarFrozen(false)");
    EXPECT_EQ(module->competitors.freezeAmount, 0.0f);

    Run("SetCarStill(true, 5)");
    EXPECT_EQ(module->competitors.records[5].controlLocks[2], 1u) << "two arguments name the competitor";
    EXPECT_EQ(module->competitors.records[2].controlLocks[2], 0u);
    Run("SetCarStill(true)");
    EXPECT_EQ(module->competitors.records[2].controlLocks[2], 1u) << "one argument: the local competitor";
    // Three arguments are not the two-argument form, so this call addresses the local competitor
    // again.
    Run("SetCarStill(true, 5, 7)");
    EXPECT_EQ(module->competitors.records[2].controlLocks[2], 1u);
    // Raises entries that SetCarStill(true) never touches, to prove that false clears the whole
    // array and not just entry 2.
    module->competitors.records[5].controlLocks[0] = 1;
    module->competitors.records[5].controlLocks[4] = 1;
    Run("SetCarStill(false, 5)");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(module->competitors.records[5].controlLocks[i], 0u) << "false clears all five: " << i;
    // Slot 8 does not exist. Slot 2 is still held from the earlier calls, and it must be the only
    // one.
    Run("SetCarStill(true, 8)");
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(module->competitors.records[c].controlLocks[2], c == 2 ? 1u : 0u) << c;
}

// Only four events are kept at a time, one for each id.
TEST_F(GeneralScriptsTest, SynchronisedEventsKeepFourAndForgetTheOldest)
{
    clock().timeUs = 0;
    Run("AddSynchronisedNetworkEvent(11, 1.5); AddSynchronisedNetworkEvent(12, 2); "
        "return GetSynchronisedNetworkEventTime(11), GetSynchronisedNetworkEventTime(99)");
    EXPECT_DOUBLE_EQ(Number(1), 1.5);
    EXPECT_TRUE(IsNil(2));
    // Adding 11 again replaces its time and also renews its age. After 13 and 14 the list is full,
    // so 15 pushes out 12 and not 11, although 11 was added first.
    Run("AddSynchronisedNetworkEvent(11, 3); AddSynchronisedNetworkEvent(13, 4); AddSynchronisedNetworkEvent(14, 5);"
        "AddSynchronisedNetworkEvent(15, 6); return GetSynchronisedNetworkEventTime(12), "
        "GetSynchronisedNetworkEventTime(11), GetSynchronisedNetworkEventTime(15)");
    EXPECT_TRUE(IsNil(1)) << "the fifth distinct event drops the oldest";
    EXPECT_DOUBLE_EQ(Number(2), 3.0) << "the same id replaced";
    EXPECT_DOUBLE_EQ(Number(3), 6.0);
    EXPECT_EQ(module->synchronisedEvents.eventCount, 4u);
}

// Byte 16 of the command carries the first switch. The second call turns that one off and the
// other four on, so a mix-up between switches would leave a 1 there.
TEST_F(GeneralScriptsTest, TimeOfDayPostsTheWorldItsFirstFlag)
{
    Run("SetTimeOfDay(22, 2, 10, true, false, false, false, false, 0)");
    auto commands = Commands(*world);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().first, uint32_t(kWorldSetTimeOfDay));
    EXPECT_EQ(commands.back().second[16], 1u);
    Run("SetTimeOfDay(22, 2, 10, false, true, true, true, true, 0)");
    commands = Commands(*world);
    EXPECT_EQ(commands.back().second[16], 0u) << "only flag 1 reaches the world";
    Run("ResetTimeOfDayDefaults()");
    // The list still holds the commands from before the reset, so the new count shows that the
    // reset posted exactly one more.
    EXPECT_EQ(Commands(*world).size(), commands.size() + 1);
}

// These functions are null rows in the general table and come from another one. With one argument
// the value goes to the local competitor in slot 1; with two, the first names the competitor.
TEST_F(GeneralScriptsTest, ControlLimitsCombineWithinAStepAndResetAfterIt)
{
    Racer(1, kCompetitorLocalPlayer, 0);
    Racer(3);
    // Calls in one step combine by kind: throttle caps keep the smaller of 0.5 and 0.8, brake
    // floors the larger of 0.3 and 0.1, and steering the last value. A steer of -5 is held to -1.
    Run("SetMaxGas(0.5); SetMaxGas(0.8); SetMaxGas(3, 0.2); SetMinBrake(0.3); SetMinBrake(0.1); "
        "SetMinHandbrake(3, 0.6); SetSteerDirection(-5); SetSteerDirection(3, 0.25); SetSteerDirection(3, 0.5)");
    const ControlLimits* local = status().GetControlLimits(1);
    const ControlLimits* other = status().GetControlLimits(3);
    EXPECT_EQ(local->maxThrottle, 0.5f) << "the smallest";
    EXPECT_FLOAT_EQ(other->maxThrottle, 0.2f);
    EXPECT_FLOAT_EQ(local->minBrake, 0.3f) << "the largest";
    EXPECT_FLOAT_EQ(other->minHandbrake, 0.6f) << "the handbrake floor is its own field";
    EXPECT_EQ(other->minBrake, 0.0f);
    EXPECT_EQ(local->steer, -1.0f) << "clamped";
    EXPECT_EQ(local->steerOverride, 1u);
    EXPECT_EQ(other->steer, 0.5f) << "the last";
    // The reset brings back a full throttle cap of 1 and drops the steering override, so limits
    // have to be set again in the next step.
    status().ResetControlLimits();
    EXPECT_EQ(status().GetControlLimits(1)->maxThrottle, 1.0f);
    EXPECT_EQ(status().GetControlLimits(1)->steerOverride, 0u);
}

TEST_F(GeneralScriptsTest, RoadStartsFallBackToRoadZero)
{
    TwoRoads();
    // The last call in a Lua return list keeps all its results, so the count is value 1 and the
    // position fills 2 to 4.
    Run("return GetRoadCount(), GetRoadStartPosition(1)");
    EXPECT_EQ(Number(1), 2.0);
    EXPECT_EQ(Number(2), 250.0);
    EXPECT_EQ(Number(3), 0.0);
    EXPECT_EQ(Number(4), 5.0);
    Run("return GetRoadStartPosition(999)");
    EXPECT_EQ(Number(1), 10.0) << "an index past the count uses road 0";
    EXPECT_EQ(Number(2), 1.0);
    EXPECT_EQ(Number(3), 20.0);
    // A negative index falls back to road 0 as well, whose first direction (0, 0, 4) must come out
    // as (0, 0, 1).
    Run("return GetRoadStartDirection(-3)");
    EXPECT_EQ(Number(1), 0.0);
    EXPECT_EQ(Number(3), 1.0) << "normalised";
}

// Stands in for the name callback with plain ASCII names. It copies without writing a terminator
// of its own at the limit, relying on the caller's zeroed buffer, and refuses ids it does not
// know.
bool RoadNames(uint32_t id, char* out, uint32_t capacity)
{
    const char* name = id == 0x100 ? "Harbour Road" : (id == 0x200 ? "Ridge Way" : nullptr);
    if (name == nullptr)
        return false;
    std::strncpy(out, name, capacity - 1);
    return true;
}

// The language the game logic shows: its texts name the roads and the AI drivers.
class RoadLanguage : public LanguageManager
{
public:
    // Gives UTF-16 text with one letter outside ASCII, so that the test can tell a true conversion
    // to UTF-8 from a plain narrowing. Unknown ids have no text.
    const char16_t* LookUpString(uint32_t id) override
    {
        return id == 0x100 ? u"Harbour Road" : id == 0x200 ? u"Ridge W\u00e4y" : nullptr;
    }
};

// Registered as the game logic registers them, the functions read the road names and other texts
// in the module's language, as UTF-8.
TEST_F(GeneralScriptsTest, RoadNamesAndTextsAreTheModulesLanguage)
{
    TwoRoads();
    Racer(0, kCompetitorLocalPlayer, 0);
    Competitor& ai = Racer(3, kCompetitorAI, 1);
    Run("return TeleportToNamedRoad('Harbour Road', 'Start')");
    EXPECT_FALSE(Bool(1)) << "the module has no language yet";
    RoadLanguage language;
    module->saveGame.texts = &language;
    // Part of a name is not enough: the comparison covers the whole string, and a failed search
    // must leave no reset request behind.
    Run("return TeleportToNamedRoad('Harbour', 'Start')");
    EXPECT_FALSE(Bool(1)) << "no road of that name";
    EXPECT_FALSE(module->roadResets.IsRequestPending(0));
    // The bytes c3 a4 are the UTF-8 form of U+00E4, which the language gives as a single 16-bit
    // unit.
    Run("return TeleportToNamedRoad('Ridge W\xc3\xa4y', 'Start')");
    EXPECT_EQ(lua_gettop(L), 0) << "placed";
    EXPECT_TRUE(module->roadResets.IsRequestPending(0));
    // The point is at x = 250 with direction (1, 0, 0), so backing off by 5 puts the car at 245,
    // just within the tolerance. The points of road 0 reach only x = 70, so the wrong road cannot
    // pass.
    EXPECT_NEAR(module->roadResets.requests[0].position.x, 250.0f, 5.0f) << "on the second road";
    // Not a row of the general table, but it draws on the same language: id 0x100 becomes the
    // driver's name.
    Run("SetAICompetitorName(3, 0x100)");
    EXPECT_EQ(std::u16string(ai.name), u"Harbour Road");
    // The language object is local to this test, so the module must let go of it before it goes
    // out of scope.
    module->saveGame.texts = nullptr;
}

TEST_F(GeneralScriptsTest, TeleportToNamedRoadPlacesTheLocalCarBackAndAside)
{
    TwoRoads();
    Racer(0, kCompetitorLocalPlayer, 0);
    Run("return TeleportToNamedRoad('Harbour Road', 'Start')");
    EXPECT_FALSE(Bool(1)) << "no language texts: no road has a name";
    // From here the names come from the test callback, which makes the placement independent of
    // any language object.
    ScriptApi::GetLinks().roadNameText = RoadNames;
    // The first call differs from the road name only in case. The second has no arguments at all
    // and must also answer false rather than raise an error.
    Run("return TeleportToNamedRoad('harbour road', 'Start'), TeleportToNamedRoad()");
    EXPECT_FALSE(Bool(1)) << "names match case-sensitively";
    EXPECT_FALSE(Bool(2));
    EXPECT_FALSE(module->roadResets.IsRequestPending(0));

    // Expected position and facing for one value of the second argument.
    struct Case
    {
        const char* where;
        float x, y, z, dx, dy, dz;
    };
    // Start: point (10, 1, 20), direction +z: back 5 along z, 3 aside along (-dz, 0, dx) = (-1, 0, 0).
    // Middle: segment 1 point 1, (40, 2, 80), direction (0.6, 0, 0.8).
    // End: (70, 3, 90) facing back, direction (0, 0, 1).
    const Case cases[] = {{"Start", 7.0f, 1.0f, 15.0f, 0.0f, 0.0f, 1.0f},
                          {"Middle", 34.6f, 2.0f, 77.8f, 0.6f, 0.0f, 0.8f},
                          {"End", 67.0f, 3.0f, 85.0f, 0.0f, 0.0f, 1.0f},
                          {"middle", 7.0f, 1.0f, 15.0f, 0.0f, 0.0f, 1.0f}};
    // For the middle the side vector is (-0.8, 0, 0.6), so x is 40 - 3 - 2.4 = 34.6 and z is 80 -
    // 4 + 1.8 = 77.8. The lower-case "middle" is not recognised and must land where "Start" does.
    for (const Case& c : cases)
    {
        Run((std::string("return TeleportToNamedRoad('Harbour Road', '") + c.where + "')").c_str());
        EXPECT_EQ(lua_gettop(L), 0) << c.where << ": a placement returns nothing";
        // Every pass writes the request of slot 0 again, so it always holds the placement of the
        // current case.
        const VehicleResetRequest& r = module->roadResets.requests[0];
        EXPECT_NEAR(r.position.x, c.x, 1e-4f) << c.where;
        EXPECT_NEAR(r.position.y, c.y, 1e-4f) << c.where;
        EXPECT_NEAR(r.position.z, c.z, 1e-4f) << c.where;
        EXPECT_NEAR(r.direction.x, c.dx, 1e-6f) << c.where;
        EXPECT_NEAR(r.direction.y, c.dy, 1e-6f) << c.where;
        EXPECT_NEAR(r.direction.z, c.dz, 1e-6f) << c.where;
        EXPECT_EQ(r.speed, 0.0f);
    }
}

TEST_F(GeneralScriptsTest, RaceRouteAndSwitches)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Run("return GetDistanceToFinish(0), GetRaceDistance(), GetDistanceToFinish(9)");
    EXPECT_TRUE(IsNil(1)) << "no route yet";
    EXPECT_EQ(Number(2), 0.0);
    EXPECT_TRUE(IsNil(3));
    // The remaining distance is readable as soon as it is set, whereas the route length counts
    // only once the route's state is done. The two script calls around the state change show that
    // difference.
    module->raceDistances.remaining[0] = 812.5f;
    module->raceDistances.routeLength = 2400.0f;
    Run("return GetDistanceToFinish(0), GetRaceDistance()");
    EXPECT_EQ(Number(1), 812.5);
    EXPECT_EQ(Number(2), 0.0) << "an unfinished route has no length";
    module->raceDistances.State = RoadRouteBase::kDone;
    Run("return GetRaceDistance()");
    EXPECT_EQ(Number(1), 2400.0);

    Run("EnableNitrousBalancing(false)");
    EXPECT_EQ(module->nitrousBalancing, 0u);
    Run("EnableNitrousBalancing()");
    EXPECT_EQ(module->nitrousBalancing, 1u) << "no argument enables";
    Run("SetAllowOnlineSlowMo(true)");
    EXPECT_EQ(module->timeScale.allowOnlineSlowMo, 1u);

    // The third argument is the competitor, here slot 0. Trigger 1234 does not exist, so the
    // target must keep the value 1 it had before.
    Run("SetChallengeRaceTarget(1234, 0, 0)");
    EXPECT_EQ(module->raceDistances.targets[0], 1u) << "no such trigger: nothing";
}

TEST_F(GeneralScriptsTest, VisibilityConeIsATrueConeOfTheHalfAngle)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(1);
    Racer(2);
    // Away from the origin, so that a sum and a difference of places differ.
    PlaceCar(0, 5.0f, 2.0f, 40.0f);
    // 30 m ahead and 20 m aside: 33.7 degrees off the nose. Unnormalised, the dot product (30)
    // would pass any angle.
    PlaceCar(1, 25.0f, 2.0f, 70.0f);
    // Directly behind car 0, so the dot product is -1. That fails 170 degrees, whose cosine is
    // about -0.985, and just passes 180, where the cone covers every direction.
    PlaceCar(2, 5.0f, 2.0f, 30.0f);
    // The last two calls name a slot without a racer and an index outside the slots. Even the
    // widest cone has to answer false for them.
    Run("return IsCompetitorWithinVisibilityCone(0, 1, 30), IsCompetitorWithinVisibilityCone(0, 1, 35), "
        "IsCompetitorWithinVisibilityCone(0, 2, 170), IsCompetitorWithinVisibilityCone(0, 2, 180), "
        "IsCompetitorWithinVisibilityCone(0, 5, 180), IsCompetitorWithinVisibilityCone(9, 1, 180)");
    EXPECT_FALSE(Bool(1));
    EXPECT_TRUE(Bool(2));
    EXPECT_FALSE(Bool(3));
    EXPECT_TRUE(Bool(4));
    EXPECT_FALSE(Bool(5)) << "no competitor";
    EXPECT_FALSE(Bool(6));
}

TEST_F(GeneralScriptsTest, NetworkAndSystemQueries)
{
    // With no online game and no links installed, each query has to fall back to false or 0
    // instead of calling through a null pointer.
    Run("return IsOnline(), GetNumOnlinePlayers(), IsNetworkTimerSyncing(), IsNetworkTimerSynced(), "
        "AreLobbyParamsValid(), IsExitLoadingScreenButtonPressed(), HasInputBeenDetected()");
    EXPECT_FALSE(Bool(1));
    EXPECT_EQ(Number(2), 0.0);
    EXPECT_FALSE(Bool(3));
    EXPECT_FALSE(Bool(4));
    EXPECT_FALSE(Bool(5));
    EXPECT_FALSE(Bool(6));
    EXPECT_FALSE(Bool(7));
    // Sets the state directly instead of running a sync, which also shows that synced and syncing
    // exclude each other.
    system->timeSync.state = NetworkTimeSync::kSynced;
    // State 1 is a valid button state but not the pressed one, so the query must still answer
    // false.
    ScriptApi::GetLinks().exitLoadingScreenButton = [] { return 1u; };
    ScriptApi::GetLinks().feedbackSequencePlaying = [] { return true; };
    Run("return IsNetworkTimerSyncing(), IsNetworkTimerSynced(), IsExitLoadingScreenButtonPressed(), "
        "HasInputBeenDetected()");
    EXPECT_FALSE(Bool(1));
    EXPECT_TRUE(Bool(2));
    EXPECT_FALSE(Bool(3)) << "only state 2 is pressed";
    EXPECT_TRUE(Bool(4));
    // Removed so that the next answers can come only from the control comparison.
    ScriptApi::GetLinks().feedbackSequencePlaying = nullptr;
    ScriptApi::GetLinks().localControlsDiffer = [] { return true; };
    Run("return HasInputBeenDetected()");
    EXPECT_FALSE(Bool(1)) << "the controls count only for a local car";
    // The same link now counts, because the local player has a car; nothing else changed between
    // the two runs.
    Racer(0, kCompetitorLocalPlayer, 0);
    Run("return HasInputBeenDetected()");
    EXPECT_TRUE(Bool(1));

    // Compared with the count beforehand, so that commands already waiting in the inbox do not
    // matter.
    const int32_t before = systemInbox->GetCount();
    Run("SyncTime()");
    ASSERT_EQ(systemInbox->GetCount(), before + 1);
    EXPECT_EQ(Commands(*systemInbox).back().first, uint32_t(kSystemStartNetworkTimeSync));
}

TEST_F(GeneralScriptsTest, GetValueAlwaysGivesOneResult)
{
    Run("return GetValue('No.Such.Thing')");
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(IsNil(1));
    Run("return GetValue()");
    EXPECT_EQ(lua_gettop(L), 1);
    // The path buffer holds 255 characters and a terminator, so 145 of these 400 are dropped. What
    // the shortened path resolves to is not checked, only that one value comes back.
    Run(("return GetValue('" + std::string(400, 'a') + "')").c_str());
    EXPECT_EQ(lua_gettop(L), 1) << "a path past 255 characters is cut, not overrun";
}
TEST_F(GeneralScriptsTest, ParticipantsOfTheChallenge)
{
    // Racers in their slots are not enough: until a challenge runs, nobody takes part and the
    // count is 0.
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(2);
    Racer(5);
    Run("return GetScorableCompetitorCount(), IsCompetitorActive(0)");
    EXPECT_EQ(Number(1), 0.0) << "no challenge";
    EXPECT_FALSE(Bool(2));
    // The mask 0x25 is binary 100101, which selects slots 0, 2 and 5, the three that hold racers.
    RunChallenge(3, 0x25);
    Run("return GetScorableCompetitorCount(), IsCompetitorActive(0), IsCompetitorActive(2), IsCompetitorActive(1), "
        "IsCompetitorActive(8), IsCompetitorActive(-3)");
    EXPECT_EQ(Number(1), 3.0);
    EXPECT_TRUE(Bool(2));
    EXPECT_TRUE(Bool(3));
    EXPECT_FALSE(Bool(4));
    EXPECT_FALSE(Bool(5));
    EXPECT_FALSE(Bool(6));
}

TEST_F(GeneralScriptsTest, LuxurySoundsAndRumblePostTheirFlag)
{
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::Audio);
    auto audio = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
    audio->Construct();
    d.SetInboxSlot(InboxSlot::Audio, audio.get());
    Run("SetEnableLuxurySounds(true); SetEnableLuxurySounds(false, true)");
    // The real inbox goes back before the assertions, because a failing ASSERT leaves the function
    // at once and the directory would keep a pointer to freed storage.
    d.SetInboxSlot(InboxSlot::Audio, saved);
    ASSERT_EQ(audio->GetCount(), 2);
    EXPECT_EQ(*static_cast<const uint8_t*>(audio->GetEntry(0).data), 1u);
    EXPECT_EQ(*static_cast<const uint8_t*>(audio->GetEntry(1).data), 0u) << "the first argument decides";
    EXPECT_EQ(audio->flags & ModuleCommandBuffer::kPosting, 0u) << "the busy bit is let go";
}

// A racer's target is let go on its route record, which is not its driver's slot; a racer that
// no AI driver drives has nothing to let go.
TEST_F(GeneralScriptsTest, InvalidateRaceTargetClearsTheRouteRecordOfTheAIDriverOnly)
{
    // An inbox owned by the test replaces the shared one, so that its count covers only what these
    // calls post.
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::AIInput);
    auto ai = std::make_unique<AIModuleInput>();
    d.SetInboxSlot(InboxSlot::AIInput, ai.get());
    // Driver 5 and record 3 differ on purpose, so a post that used the driver's index would be
    // caught.
    Competitor& driven = Racer(2);
    driven.aiDriver = 5;
    driven.aiRecordId = 3;
    Racer(0, kCompetitorLocalPlayer, 0).aiRecordId = 1; // a human's record, no driver
    Competitor& unrecorded = Racer(4);
    unrecorded.aiDriver = 6;
    // Slot 2 has both a driver and a record, slot 0 a record but no driver, slot 4 a driver but no
    // record, and slot 7 is empty. Only the first may post.
    Run("InvalidateRaceTarget(2); InvalidateRaceTarget(0); InvalidateRaceTarget(4); InvalidateRaceTarget(7)");
    d.SetInboxSlot(InboxSlot::AIInput, saved);
    const std::vector<AIRecordCommand> posts = CommandsOf<AIRecordCommand>(*ai, kAIClearRouteTarget);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].record, 3u) << "the route record, not the driver";
    // The filtered list sees one kind of command; the total count also rules out a post of any
    // other kind.
    EXPECT_EQ(ai->GetCount(), 1) << "nothing else posted";
}

// Putting return in front of each call would pass any stray result on to the stack, so an empty
// stack proves that the command returns none.
TEST_F(GeneralScriptsTest, CommandsReturnNothing)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    const char* const calls[] = {"SetCarLocked(true)", "DisableMenuControls(false)", "SetCarFrozen(true)",
                                 "SetCarStill(false)", "SetTimeOfDay(1, 2, 3)", "ResetTimeOfDayDefaults()",
                                 "SetChallengeRaceTarget(1, 2, 0)", "InvalidateRaceTarget(0)", "ClearAllChevrons()",
                                 "EnableNitrousBalancing(true)", "EnableLocalRaceCarRumble(true)",
                                 "SetEnableLuxurySounds(true)", "SetRoundWinner(0)", "SyncTime()",
                                 "SetAllowOnlineSlowMo(false)", "AddSynchronisedNetworkEvent(1, 2)"};
    for (const char* call : calls)
    {
        Run((std::string("return ") + call).c_str());
        EXPECT_EQ(lua_gettop(L), 0) << call;
    }
}
TEST_F(GeneralScriptsTest, SetRoundWinnerRecordsARoundWithoutATime)
{
    // A local object stands in for the mode's results, and the saved pointer is put back before
    // the first assertion that could leave the test early.
    RoundResults rounds;
    rounds.StartMatch(3, 0);
    RoundResults* saved = module->modes.roundResults;
    module->modes.roundResults = &rounds;
    // Of the three calls only slot 4 is valid; 11 and -1 must not add a round. The round is stored
    // with a time of 0, as the script gives none.
    Run("SetRoundWinner(4); SetRoundWinner(11); SetRoundWinner(-1)");
    module->modes.roundResults = saved;
    ASSERT_EQ(rounds.roundCount, 1u) << "only a competitor 0..7";
    EXPECT_EQ(rounds.rounds[0].winner, 4);
    EXPECT_EQ(rounds.rounds[0].time, 0);
}
} // namespace general_script_functions_test
