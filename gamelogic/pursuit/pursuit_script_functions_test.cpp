/*
 * Drives the pursuit script functions by running small Lua chunks against a built pursuit world,
 * then checks both what the chunks return and what they leave in the managers. The first fixture
 * registers the tables itself, a second derives from it and adds a loaded rule record, and a third
 * uses the tables as the module registers them. Each test places competitors, runs a chunk and
 * reads its results by stack index, so the order of the expressions in a "return" is the order of
 * the checks. Manager state lasts from one chunk to the next within a test, so later checks often
 * build on earlier calls.
 */
#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>
#include <vector>

#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/pursuit/weapons/weapon_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "player/peripherals/peripherals_module.h"
#include "racecar/race_car_commands.h"
#include "gamelogic/scriptapi/general_script_functions.h"
#include "gamelogic/scriptapi/scoring_script_functions.h"

namespace pursuit_script_functions_test
{
using mode_test::Session;

// Adds a Lua state to the pursuit world. RuleParameterTest builds on this set-up, so everything
// here must be ready before the derived one attaches its record.
class PursuitScriptsTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        // The base world comes first because the lines after it already use its module.
        PursuitWorldTest::SetUp();
        PursuitScripts::Register(module->scriptHost);
        // The scores, control limits and hard stops are the general and scoring tables' rows.
        GeneralScripts::Register(module->scriptHost);
        ScoringScripts::Register(module->scriptHost);
        // The state is made from the script host after the tables are registered with it, so the
        // order of these calls matters.
        L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs its checks on a
        // null state.
        ASSERT_NE(L, nullptr);
    }
    // Runs the chunk; its results stay on the stack for the checks.
    void Run(const char* chunk)
    {
        // Drops the results of the previous chunk, so index 1 is the first result of the latest
        // one and lua_gettop counts that chunk's results alone.
        lua_settop(L, 0);
        // luaL_dostring keeps all the results of the chunk, and on failure leaves the error text
        // on top, which is printed here. A failed ASSERT returns from Run only, so the calling
        // test goes on to its own checks.
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    }
    lua_State* L = nullptr;
};

// Racer 2 is the local player, so a query given no competitor is about slot 2; cops 4 and 6 pursue
// it.
TEST_F(PursuitScriptsTest, PursuitQueriesCheckTheirIndexes)
{
    Racer(2, kCompetitorLocalPlayer, 0);
    Cop(4);
    Cop(6);
    // The target comes first and the pursuer second. Slots run from 0 to 7, so the call with 9 is
    // dropped without an error and the count stays at 2.
    Run("StartPursuit(2, 4); StartPursuit(2, 6); StartPursuit(2, 9)");
    EXPECT_EQ(pursuit().records[2].pursuerCount, 2u) << "a slot outside 0..7 starts nothing";
    // With two arguments the question is whether the second competitor is in the first one's
    // record: 6 is in racer 2's record, but not in that of cop 4.
    Run("return IsInPursuit(), IsInPursuit(4), IsInPursuit(2, 6), IsCompetitorInPursuit(4, 6), "
        "IsCompetitorInPursuit(11)");
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_TRUE(lua_toboolean(L, 2));
    EXPECT_TRUE(lua_toboolean(L, 3));
    EXPECT_FALSE(lua_toboolean(L, 4)) << "cop 4's record lists only itself and 2";
    EXPECT_FALSE(lua_toboolean(L, 5));
    // One argument to GetPursuer is an index into the local player's list, two are a competitor
    // and an index. GetPursuer(1) is therefore the second pursuer of racer 2, cop 6, while
    // GetPursuer(4, 0) gives 4, because a cop's record holds the cop itself as its pursuer.
    Run("return GetNumPursuers(), GetPursuer(1), GetPursuer(2), GetPursuer(-1), GetNumPursuers(4), GetPursuer(4, 0)");
    EXPECT_EQ(lua_tointeger(L, 1), 2);
    EXPECT_EQ(lua_tointeger(L, 2), 6);
    EXPECT_TRUE(lua_isnoneornil(L, 3)) << "past the count";
    EXPECT_TRUE(lua_isnoneornil(L, 4));
    EXPECT_EQ(lua_tointeger(L, 5), 1);
    EXPECT_EQ(lua_tointeger(L, 6), 4);
    // The mirror case holds for targets: the racer's own record lists the racer, so the local
    // player has one target, itself, and cop 6 has racer 2. For slot 3, which has no record, the
    // count is 0 and the entry is nil.
    Run("return GetNumPursuitTargets(), GetPursuitTarget(0), GetNumPursuitTargets(6), GetPursuitTarget(6, 0), "
        "GetPursuitTarget(6, 1), GetNumCopsInPursuit(), GetNumPursuers(3), GetPursuer(3, 0)");
    EXPECT_EQ(lua_tointeger(L, 1), 1);
    EXPECT_EQ(lua_tointeger(L, 2), 2);
    EXPECT_EQ(lua_tointeger(L, 3), 1);
    EXPECT_EQ(lua_tointeger(L, 4), 2);
    EXPECT_TRUE(lua_isnoneornil(L, 5));
    EXPECT_EQ(lua_tointeger(L, 6), 2);
    EXPECT_EQ(lua_tointeger(L, 7), 0) << "no record";
    EXPECT_TRUE(lua_isnoneornil(L, 8));
    // The bounty is written straight into the record, so the query below is checked without any
    // scoring taking place.
    pursuit().records[2].bounty = 1200;
    Run("return GetCurrentPursuitBounty(), GetPursuitTargetDistance(0), GetLastPursuitOutcome()");
    EXPECT_EQ(lua_tointeger(L, 1), 1200);
    EXPECT_EQ(lua_tonumber(L, 2), 0.0) << "the local racer chases nobody";
    EXPECT_TRUE(lua_isnoneornil(L, 3)) << "no pursuit has ended";
    // Here the pursuer comes first, then the reason, then the target, the reverse of
    // StartPursuit's order. Reason 9 is refused; 0 and 1 are accepted and release the two cops one
    // after the other.
    Run("EndPursuit(4, 9, 2); EndPursuit(4, 0, 2); EndPursuit(6, 1, 2)");
    EXPECT_FALSE(pursuit().IsInPursuit(2)) << "an unknown reason ends nothing; the others do";
    // The bounty reads 0 once the pursuit is over, although 1200 was stored in the record before.
    Run("return GetLastPursuitOutcome(), GetCurrentPursuitBounty()");
    EXPECT_STREQ(lua_tostring(L, 1), "Escaped");
    EXPECT_EQ(lua_tointeger(L, 2), 0);
}

// The local player is now the cop, so target indexes count the racers it chases, in the order
// their pursuits were started.
TEST_F(PursuitScriptsTest, ALocalCopsTargetDistance)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    Racer(5);
    PlaceCar(0, 0, 0, 0);
    PlaceCar(3, 0, 0, 12);
    PlaceCar(5, 0, 0, 30);
    Run("StartPursuit(3, 0); StartPursuit(5, 0)");
    pursuit().Update();
    // Index 1 is the second target, racer 5, at 30 - 0 = 30 m. An index past the two targets and
    // an argument that is not a number both give 0, where GetPursuitTarget gives nil.
    Run("return GetPursuitTargetDistance(1), GetPursuitTargetDistance(2), GetPursuitTargetDistance('x')");
    EXPECT_FLOAT_EQ(float(lua_tonumber(L, 1)), 30.0f);
    EXPECT_EQ(lua_tonumber(L, 2), 0.0);
    EXPECT_EQ(lua_tonumber(L, 3), 0.0);
}

TEST_F(PursuitScriptsTest, OptionsAndTheRulesFlag)
{
    Run("SetRacerRespawn_TeleportAlongRaceLine(true); SetCopRespawn_TeleportAfterBust(false); "
        "SetCopDelayRespawnAfterWrecking(true, 4.5); SetCopScorePerBust(250); SetPursuitCooldownEnabled(false); "
        "EnableCopLongBusts(false); SetAICopDoPostBustCallback(true); SetPursuitRulesEnabled(true)");
    // This is a reference to the manager's live options, so the checks after the second chunk see
    // its changes without fetching them again.
    const PursuitOptions& o = pursuit().options;
    EXPECT_EQ(o.racerRespawn.teleportAlongRaceLine, 1);
    EXPECT_EQ(o.copRespawn.teleportAfterBust, 0);
    EXPECT_EQ(o.copRespawnDelayAfterWrecking, 4.5f);
    EXPECT_EQ(o.copScorePerBust, 250u);
    EXPECT_EQ(o.cooldownEnabled, 0);
    EXPECT_EQ(o.copLongBustsEnabled, 0);
    EXPECT_EQ(o.aiCopPostBustCallback, 1);
    Run("return ArePursuitRulesEnabled()");
    EXPECT_TRUE(lua_toboolean(L, 1));
    // Both calls run before the checks, so the delay of 0 holds for the pair. The cooldown was
    // turned off by the first chunk, and the reset turns it on again.
    Run("SetCopDelayRespawnAfterWrecking(false, 4.5); ResetPursuitLogic()");
    EXPECT_EQ(o.copRespawnDelayAfterWrecking, 0.0f);
    EXPECT_EQ(o.cooldownEnabled, 1);
    // With no record loaded the value is nil and the count is 0; the script gets no error.
    Run("return GetPursuitRuleParam('PursuitRadius'), GetPursuitRuleParamCount('PursuitRadius')");
    EXPECT_TRUE(lua_isnoneornil(L, 1)) << "no parameter record is loaded";
    EXPECT_EQ(lua_tointeger(L, 2), 0);
}

TEST_F(PursuitScriptsTest, BustFunctions)
{
    SetSession(Session::kHost);
    Racer(1, kCompetitorLocalPlayer, 0);
    Cop(3);
    Cop(5, kCompetitorRemotePlayer, 5);
    Run("RequestBustLocalPlayer(3)");
    ASSERT_EQ(busting().pendingRequest.count, 1u);
    // A pair holds the victim first and the aggressor second: racer 1 is to be busted by cop 3.
    EXPECT_EQ(busting().pendingRequest.pairs[0], (BustPair{1, 3})) << "the victim defaults to the local competitor";
    // Emptied by hand, so a count of 0 after the next call shows that nothing was queued on this
    // machine.
    busting().pendingRequest.count = 0;
    ClearSent();
    // The aggressor is the first argument and the victim the optional second. Cop 5 is a remote
    // player, so the request leaves as a message instead of joining the pending list.
    Run("RequestBustLocalPlayer(5, 3)");
    EXPECT_EQ(busting().pendingRequest.count, 0u);
    auto asked = SentOf<VictimRequestingBustMessage>(GameLogicNetwork::kVictimRequestingBust);
    ASSERT_EQ(asked.size(), 1u) << "a remote aggressor's machine is asked";
    // Only bit 5 is set (1u << 5 is 32), so the message has a single recipient.
    EXPECT_EQ(asked[0]->recipientMask, 1u << 5);
    EXPECT_EQ(asked[0]->entity, 5u);
    Run("RequestBustLocalPlayer(12)");
    EXPECT_EQ(busting().pendingRequest.count, 0u);
    // The bust is put into the frame's list directly. With one entry, index 0 is the only valid
    // one, and both 1 and -1 must give nil.
    busting().frameBusts.Append({1, 3});
    Run("return GetBustedQueueLength(), GetBustedVictimInQueue(0), GetBustingAggressorInQueue(0), "
        "GetBustedVictimInQueue(1), GetBustingAggressorInQueue(-1), IsBustSequenceInProgress(1), IsHardStopInProgress(1)");
    EXPECT_EQ(lua_tointeger(L, 1), 1);
    EXPECT_EQ(lua_tointeger(L, 2), 1);
    EXPECT_EQ(lua_tointeger(L, 3), 3);
    EXPECT_TRUE(lua_isnoneornil(L, 4));
    EXPECT_TRUE(lua_isnoneornil(L, 5));
    EXPECT_FALSE(lua_toboolean(L, 6));
    EXPECT_FALSE(lua_toboolean(L, 7));
    Run("SetKillerBlowWreckingEnabled(true, false, true, false, true); SetVictimStrike(2); SetAggressorStrike(3); "
        "SetBustWreckSequences(77)");
    // After the ignored first flag the rest map in order to copOnCop, racerOnCop, copOnRacer and
    // racerOnRacer: false, true, false, true. The alternating values would expose a mapping that
    // is off by one.
    EXPECT_EQ(busting().copOnCop, 0) << "the first flag has no effect";
    EXPECT_EQ(busting().racerOnCop, 1);
    EXPECT_EQ(busting().copOnRacer, 0);
    EXPECT_EQ(busting().racerOnRacer, 1);
    EXPECT_EQ(busting().victimStrike, 2);
    EXPECT_EQ(busting().aggressorStrike, 3);
    EXPECT_EQ(busting().requestedSequenceSet, 77u);
}

TEST_F(PursuitScriptsTest, StatusFunctionsAndControlLimits)
{
    Racer(1, kCompetitorLocalPlayer, 0);
    Racer(4);
    // Calls without a slot act on the local competitor 1, calls with one act on that slot, and
    // slot 9 is ignored.
    Run("SetLocalPlayerScore(33); SetCompetitorEliminated(4, true); SetCompetitorEliminated(9, true); "
        "SetCanBePursued(false); SetCanBePursued(false, 4); SetCompetitorHidden(4, true); "
        "SetCompetitorHitByEMP(1, true); SetCompetitorBeingJammed(4, true)");
    Run("return GetPlayerScore(), GetLocalPlayerScore(4), IsCompetitorEliminated(4), IsCompetitorEliminated(9), "
        "CanBePursued(), CanBePursued(4), IsCompetitorHidden(4), IsCompetitorBeingJammed(4), AreAllRacersBusted()");
    EXPECT_EQ(lua_tointeger(L, 1), 33);
    EXPECT_EQ(lua_tointeger(L, 2), 0);
    EXPECT_TRUE(lua_toboolean(L, 3));
    EXPECT_FALSE(lua_toboolean(L, 4));
    EXPECT_FALSE(lua_toboolean(L, 5));
    EXPECT_FALSE(lua_toboolean(L, 6));
    EXPECT_TRUE(lua_toboolean(L, 7));
    EXPECT_TRUE(lua_toboolean(L, 8));
    EXPECT_TRUE(lua_toboolean(L, 9)) << "nobody takes part";
    EXPECT_TRUE(status().IsHitByEMP(1));
    Run("SetCanBePursued(true, 4) return CanBePursued(4)");
    EXPECT_TRUE(lua_toboolean(L, 1));
    // No value at all is pushed here, which differs from pushing nil: the stack top is 0, not 1.
    Run("return CanBePursued(4, 1)");
    EXPECT_EQ(lua_gettop(L), 0) << "two arguments: nothing";
    // An escape from competitor 4 is counted against it; a bad slot counts nothing.
    VantixStats& record = module->saveGameOnline.report.stats;
    // The counters start from their defaults, so the numbers below come from this test's calls
    // alone.
    record = VantixStats{};
    Run("OnEscape(4) OnEscape(8) OnEscape(-1)");
    EXPECT_EQ(record.escapes, 1);
    // Slot 2 is in range but holds no competitor in this test, and its escape is still counted.
    Run("OnEscape(2)");
    EXPECT_EQ(record.escapes, 2);
    EXPECT_EQ(record.busts, 0);
    EXPECT_EQ(record.friendCount, 0u) << "offline no friend is credited";
    // A later 0.8 does not raise the throttle ceiling of 0.5 already set. A single argument is a
    // value for the local slot 1, two are a slot and a value, and slot 8 is out of range.
    Run("SetMaxGas(0.5); SetMaxGas(0.8); SetMinBrake(4, 0.25); SetMinHandbrake(0.75); SetSteerDirection(4, 3); "
        "SetMaxGas(8, 0.1)");
    EXPECT_EQ(status().GetControlLimits(1)->maxThrottle, 0.5f);
    EXPECT_EQ(status().GetControlLimits(1)->minHandbrake, 0.75f);
    EXPECT_EQ(status().GetControlLimits(1)->minBrake, 0.0f) << "the handbrake floor is its own";
    EXPECT_EQ(status().GetControlLimits(4)->minBrake, 0.25f);
    // The requested steer of 3 is limited to 1, and a separate flag marks the override as active.
    EXPECT_EQ(status().GetControlLimits(4)->steer, 1.0f);
    EXPECT_EQ(status().GetControlLimits(4)->steerOverride, 1);
}
} // namespace pursuit_script_functions_test

#include "core/text/crc.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "gamelogic/pursuit/rule_record_test_support.h"

namespace pursuit_script_functions_test
{
// A pursuit-rule parameter record laid out in low memory as a loaded bundle holds it: an integer
// PursuitRadius, a real, three booleans, a record reference and a vector.
class RuleParameterTest : public PursuitScriptsTest
{
protected:
    void SetUp() override
    {
        // The manager that receives the record belongs to the base world, so that world has to
        // exist first.
        PursuitScriptsTest::SetUp();
        // Each row gives the name's hash, the kind, the element count, the byte offset and the
        // element size. Flags, for example, has three elements of one byte from offset 8, so it
        // fills bytes 8 to 10 and Table starts at 12. The writes below must keep to these offsets.
        const VastrelFieldRecord records[] = {
            {StringCrc32("PursuitRadius"), 0, 1, 0, 4},  {StringCrc32("CooldownRadius"), 1, 1, 4, 4},
            {StringCrc32("Flags"), 2, 3, 8, 1},           {StringCrc32("Table"), 7, 1, 12, 4},
            {StringCrc32("Offset"), 12, 1, 16, 16},       {StringCrc32("HelicopterDetectionRange"), 1, 1, 32, 4},
            {StringCrc32("RoadblockDetectionRange"), 1, 1, 36, 4},
        };
        uint8_t* data = rule_record_test::InstallRuleRecord(memory, pursuit(), records);
        const int32_t radius = 350;
        const float cooldown = 12.5f;
        const uint32_t table = 590331;
        // The values are copied bytewise, since data is a plain byte pointer and the fields have
        // different types.
        std::memcpy(data, &radius, 4);
        std::memcpy(data + 4, &cooldown, 4);
        // The middle flag differs from its neighbours, so reading the wrong element would change
        // the result.
        data[8] = 1;
        data[9] = 0;
        data[10] = 1;
        std::memcpy(data + 12, &table, 4);
        // The two ranges sit next to each other at 32 and 36, so one copy of 8 bytes fills both.
        const float ranges[2] = {140.0f, 60.0f};
        std::memcpy(data + 32, ranges, sizeof ranges);
    }
    void TearDown() override
    {
        // The handle is dropped while the record's memory is still there: the block is a member of
        // the fixture and is destroyed only after TearDown has run.
        pursuit().ruleParameters = DovResource::THandle();
        PursuitScriptsTest::TearDown();
    }
    // Backs the record for the whole test; 1u << 16 is 65536.
    loader_test::LowBlock memory{1u << 16};
};

TEST_F(RuleParameterTest, AStartTakesTheIntegerPursuitRadius)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(4, kCompetitorRemotePlayer, 4);
    ClearSent();
    // The manager's own call takes the pursuer first and the target second, the opposite of the
    // script function.
    ASSERT_TRUE(pursuit().StartPursuit(0, 4));
    // The radius is stored as an integer and has to be converted. Its bits taken as a float would
    // be about 4.9e-43, not 350.
    EXPECT_EQ(pursuit().records[4].radius, 350.0f);
    auto starts = SentOf<StartPursuitMessage>(GameLogicNetwork::kStartPursuit);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->value, 350.0f);
}

TEST_F(RuleParameterTest, TheScriptStartTakesTargetThenPursuerAndTheIntegerRadius)
{
    SetSession(Session::kHost);
    Cop(1, kCompetitorLocalPlayer, 1);
    Racer(6, kCompetitorRemotePlayer, 6);
    ClearSent();
    // Target 6, then pursuer 1. The slots differ, so swapped arguments would show up in the
    // records checked below.
    Run("StartPursuit(6, 1)");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(pursuit().records[6].radius, 350.0f);
    EXPECT_EQ(pursuit().records[1].radius, 350.0f);
    ASSERT_EQ(pursuit().records[6].pursuerCount, 1u);
    EXPECT_EQ(pursuit().records[6].pursuers[0], 1u) << "the second argument pursues";
    ASSERT_EQ(pursuit().records[1].targetCount, 1u);
    EXPECT_EQ(pursuit().records[1].targets[0], 6u);
    auto starts = SentOf<StartPursuitMessage>(GameLogicNetwork::kStartPursuit);
    // Both records are filled by one start, yet only one message goes out.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->value, 350.0f);
}

TEST_F(RuleParameterTest, TheDetectionRangesComeFromTheParameters)
{
    PlayerStatusManager& s = status();
    s.UpdateDetectionRanges();
    EXPECT_EQ(s.pursuitRadius, 350.0f) << "the integer radius";
    EXPECT_EQ(s.helicopterDetectionRange, 140.0f);
    EXPECT_EQ(s.roadblockDetectionRange, 60.0f);
    // The bar shows the part that is left: 1 - 1/4 = 0.75. The call also puts the manager into
    // cooldown, which the next update depends on.
    Run("ShowPursuitCooldown(true, 1, 4)");
    EXPECT_FLOAT_EQ(s.cooldownBar, 0.75f);
    s.UpdateDetectionRanges();
    EXPECT_EQ(s.pursuitRadius, 12.5f) << "the cooldown radius while in cooldown";
    pursuit().ruleParameters = DovResource::THandle();
    // A value found nowhere in the record, so an update that wrote either radius, 350 or 12.5,
    // would be noticed.
    s.pursuitRadius = 1.0f;
    s.UpdateDetectionRanges();
    EXPECT_EQ(s.pursuitRadius, 1.0f) << "skipped without the record";
}

TEST_F(RuleParameterTest, ParametersAreReadAsTheirOwnKind)
{
    // The element index counts from 0 and defaults to 0, so index 2 is the last of the three
    // flags.
    Run("return GetPursuitRuleParam('PursuitRadius'), GetPursuitRuleParam('CooldownRadius'), "
        "GetPursuitRuleParam('Flags', 2), GetPursuitRuleParam('Flags', 1), GetPursuitRuleParam('Table'), "
        "GetPursuitRuleParamCount('Flags')");
    EXPECT_EQ(lua_tointeger(L, 1), 350);
    EXPECT_EQ(lua_tonumber(L, 2), 12.5);
    // The type is checked as well because lua_toboolean takes any number, even 0, as true and nil
    // as false.
    EXPECT_TRUE(lua_isboolean(L, 3) && lua_toboolean(L, 3));
    EXPECT_TRUE(lua_isboolean(L, 4) && !lua_toboolean(L, 4));
    EXPECT_EQ(lua_tonumber(L, 5), 590331.0);
    EXPECT_EQ(lua_tointeger(L, 6), 3);
    Run("return GetPursuitRuleParam('Offset'), GetPursuitRuleParam('Flags', 3), GetPursuitRuleParam('Nope'), "
        "GetPursuitRuleParamCount('Nope')");
    EXPECT_TRUE(lua_isnoneornil(L, 1)) << "a vector is no kind a script is given";
    EXPECT_TRUE(lua_isnoneornil(L, 2)) << "past the elements";
    EXPECT_TRUE(lua_isnoneornil(L, 3));
    EXPECT_EQ(lua_tointeger(L, 4), 0);
}
} // namespace pursuit_script_functions_test

namespace pursuit_script_functions_test
{
TEST_F(PursuitScriptsTest, TheDrivingFactsScripts)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(2);
    Racer(5);
    PlaceCar(0, 0, 0, 0);
    PlaceCar(2, 0, 0, 30);
    // Racer 5 is behind the local car and nearer than the cop ahead, so the closest rival and the
    // most visible one are different cars.
    PlaceCar(5, 0, 0, -12);
    Run("return GetClosestCop(), GetClosestCopDistance(), GetClosestRacer(), GetMostVisibleRival()");
    EXPECT_TRUE(lua_isnil(L, 1)) << "nothing before the first update";
    EXPECT_EQ(lua_tonumber(L, 2), 0.0);
    // The forms without an argument read what this update worked out, which is why the same
    // queries gave nil and 0 before it.
    facts().Update();
    Run("return GetClosestCop(), GetClosestCopDistance(), GetClosestRacer(), GetClosestRacerDistance(), "
        "GetMostVisibleRival(), GetCompetitorDistance(2, 5), GetCompetitorDistance(2, 9)");
    EXPECT_EQ(lua_tointeger(L, 1), 2);
    EXPECT_NEAR(lua_tonumber(L, 2), 30.0, 1e-4);
    EXPECT_EQ(lua_tointeger(L, 3), 5);
    EXPECT_NEAR(lua_tonumber(L, 4), 12.0, 1e-4);
    EXPECT_EQ(lua_tointeger(L, 5), 2) << "the cop dead ahead";
    // The two cars lie on opposite sides of the origin: 30 - (-12) = 42.
    EXPECT_NEAR(lua_tonumber(L, 6), 42.0, 1e-4);
    // An invalid slot gives -1, which cannot be mistaken for a real distance.
    EXPECT_EQ(lua_tonumber(L, 7), -1.0);
}

TEST_F(PursuitScriptsTest, TheClosestParticipantOfAKind)
{
    Racer(1, kCompetitorLocalPlayer, 0);
    Cop(2);
    Cop(4);
    Racer(6);
    Cop(7);
    PlaceCar(1, 5, 1, 3);
    PlaceCar(2, 5, 1, 23);  // 20 m
    // Measured from car 1 the offset is (-6, 8, 0), and the root of 36 + 64 is 10.
    PlaceCar(4, -1, 9, 3);  // 10 m
    PlaceCar(6, 5, 1, 3.5f);
    PlaceCar(7, 5, 2, 3);   // 1 m, but not taking part
    Run("return GetClosestCop(1), GetClosestCopDistance(1)");
    EXPECT_TRUE(lua_isnil(L, 1)) << "no challenge, no participants";
    // The largest float stands for "none found", so a script comparing distances sees it as
    // farther than any car.
    EXPECT_FLOAT_EQ(float(lua_tonumber(L, 2)), 3.4028235e38f);
    // The second argument is a mask of the slots taking part: 0x56 is binary 01010110, slots 1, 2,
    // 4 and 6. Cop 7 is left out and never chosen, although it is only 1 m away.
    RunChallenge(3, 0x56);
    Run("return GetClosestCop(1), GetClosestCopDistance(1), GetClosestRacer(1), GetClosestRacer(2), "
        "GetClosestCop(4), GetClosestCop(5), GetClosestCopDistance(5)");
    EXPECT_EQ(lua_tointeger(L, 1), 4) << "the cop at 10 m, whatever the indices";
    EXPECT_NEAR(lua_tonumber(L, 2), 10.0, 1e-4);
    // With a slot given, the search includes that slot, at distance 0. The form without an
    // argument does not: in the test above it gave racer 5, not the local racer 0.
    EXPECT_EQ(lua_tointeger(L, 3), 1) << "the racer itself counts";
    // From cop 2 at z = 23, racer 6 is 19.5 m away and racer 1 is 20 m away.
    EXPECT_EQ(lua_tointeger(L, 4), 6) << "the racer nearer to cop 2";
    EXPECT_EQ(lua_tointeger(L, 5), 4) << "the cop itself";
    EXPECT_TRUE(lua_isnil(L, 6)) << "slot 5 has no car";
    EXPECT_FLOAT_EQ(float(lua_tonumber(L, 7)), 3.4028235e38f);
    // Moves cop 2 onto the position of cop 4, so both are exactly as far from racer 6.
    PlaceCar(2, -1, 9, 3);
    Run("return GetClosestCop(6)");
    EXPECT_EQ(lua_tointeger(L, 1), 2) << "a tie goes to the lower slot";
}

TEST_F(PursuitScriptsTest, TheLastBustsCompetitorsWhileActive)
{
    Cop(1);
    Racer(4);
    BustingManager& b = busting();
    EXPECT_EQ(b.GetLastBustVictim(), nullptr);
    // The victim is the first argument and the aggressor the second. The getters then return
    // pointers to the competitors' own records, not copies.
    b.StartBustSequence(4, 1);
    EXPECT_EQ(b.GetLastBustVictim(), &module->competitors.records[4]);
    EXPECT_EQ(b.GetLastBustAggressor(), &module->competitors.records[1]);
    // The active flag is looked at on every call, so a slot that empties after the bust stops
    // being reported at once.
    module->competitors.records[4].active = 0;
    EXPECT_EQ(b.GetLastBustVictim(), nullptr) << "a competitor that left";
}
// The pursuit table as the module registers it.
class PursuitTableTest : public script_api_test::ScriptWorldTest
{
};

TEST_F(PursuitTableTest, TheTableListsItsOwnNamesInOrder)
{
    // This list fixes both the names scripts can call and their order, so a row added to, removed
    // from or moved in the table needs the same change here.
    static const char* const kNames[] = {
        "RequestBustLocalPlayer", "GetBustedQueueLength", "GetBustedVictimInQueue", "GetBustingAggressorInQueue",
        "IsBustSequenceInProgress", "SetPursuitRulesEnabled", "ArePursuitRulesEnabled", "StartPursuit", "EndPursuit",
        "IsInPursuit", "IsCompetitorInPursuit", "UpdateFelonyBar", "GetNumPursuers", "GetPursuer",
        "GetNumPursuitTargets", "GetPursuitTarget", "GetPursuitTargetDistance", "GetLastPursuitOutcome",
        "SendCancelCooldownMessage", "GetPlayerLevel", "RemoveScoringMessages", "ShowPursuitCooldown", "IsInPursuitCooldown",
        "GetCurrentPursuitBounty", "IsCompetitorBeingJammed", "SetCompetitorBeingJammed", "SetCompetitorHitByEMP",
        "IsCompetitorEliminated", "SetCompetitorEliminated", "SetCompetitorHighlighted", "IsCompetitorHidden",
        "SetCompetitorHidden", "CopCount", "RacerCount", "IsPendingRespawn", "SetCompetitorPendingRespawn",
        "SetPursuitRangeIconDisabled", "IsSirenButtonPressed", "SetCopSiren", "IsCompetitorCop", "GetClosestCop", "GetClosestCopDistance",
        "GetClosestRacer", "GetClosestRacerDistance", "GetMostVisibleRival", "CanBePursued", "SetCanBePursued",
        "GetNumCopsInPursuit", "SetAIDriver", "RespawnAtSpeed", "OnEscape", "SetVictimStrike", "SetAggressorStrike", "AreAllRacersBusted",
        "IsCopWrecked", "SetCopScorePerBust", "OnCopAddedToBlitzhunt", "HasCopEverBustedRacer",
        "HasRacerEverEscapedCop", "GetPursuitRuleParam", "GetPursuitRuleParamCount", "ResetPursuitLogic",
        "SetPursuitCooldownEnabled", "SetPursuitUseRacePositionForRoadBlock", "SetPursuitUseSilentPursuitStarts",
        "SetEnableSpikeStripWrecking", "SetCopDelayRespawnAfterWrecking", "EnableCopLongBusts",
        "EnableRacerRespawnAfterBust", "SetRacerRespawn_TeleportAlongRaceLine", "SetRacerRespawn_TeleportAfterBust",
        "SetCopRespawn_TeleportAlongRaceLine", "SetCopRespawn_TeleportAfterBust", "SetAICopDoPostBustCallback",
        "SetKillerBlowWreckingEnabled",
    };
    const uint32_t count = uint32_t(sizeof kNames / sizeof kNames[0]);
    // The room must exceed the table's length: ListNames fills no more than the capacity but still
    // returns the full length.
    const char* names[96] = {};
    ASSERT_EQ(PursuitScripts::ListNames(names, 96), count);
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(names[i], kNames[i]) << i;
        EXPECT_TRUE(IsCFunction(kNames[i])) << kNames[i];
    }
    // The reporter's rows are its own functions, whichever table registered them last.
    for (const char* name : {"SetPursuitRangeIconDisabled", "OnCopAddedToBlitzhunt"})
    {
        lua_getglobal(L, name);
        EXPECT_EQ(lua_tocfunction(L, -1), ReporterScripts::Find(name)) << name;
        lua_pop(L, 1);
    }
}

TEST_F(PursuitTableTest, TheRowsOtherTablesListStayRegistered)
{
    // The general, scoring, feedback and challenge tables' rows whose functions live with the
    // pursuit and weapon functions.
    for (const char* name :
         {"IsHardStopInProgress", "SetBustWreckSequences", "IsFeedbackSequenceTriggerActive",
          "GetInterceptorResultsSequence", "GetBHOfflineResultsSequence", "GetBHOnlineResultsSequence",
          "GetRaceResultsSequence", "GetRapidResponseResultsSequence", "GetRoadTimesResultsSequence",
          "GetGauntletResultsSequence", "SetLocalPlayerScore", "GetLocalPlayerScore", "GetPlayerScore", "SetMaxGas",
          "SetMinBrake", "SetMinHandbrake", "SetSteerDirection", "GetCompetitorDistance", "SetMapParameters",
          "ResetMapParameters", "SetupChallengeWeaponAvailability", "IsWeaponAvailabilityDataLoaded"})
    {
        lua_getglobal(L, name);
        // Needed before the comparison below: a missing global and a name neither table knows
        // would both be null, and so would compare equal.
        EXPECT_NE(lua_tocfunction(L, -1), nullptr) << name;
        EXPECT_EQ(lua_tocfunction(L, -1), PursuitScripts::Find(name) != nullptr ? PursuitScripts::Find(name)
                                                                                 : WeaponScripts::Find(name))
            << name;
        lua_pop(L, 1);
    }
}

TEST_F(PursuitTableTest, CopsRacersAndLevels)
{
    // The arguments are the slot, the kind, whether it is a cop, and the player number, which is
    // -1 for an AI.
    AddCompetitor(0, kCompetitorLocalPlayer, true, 0);
    AddCompetitor(2, kCompetitorAI, false, -1);
    AddCompetitor(3, kCompetitorAI, true, -1);
    AddCompetitor(6, kCompetitorAI, false, -1);
    Run("return IsCompetitorCop(), IsCompetitorCop(2), IsCompetitorCop(3), IsCompetitorCop(5), IsCompetitorCop(9), "
        "CopCount(), RacerCount()");
    EXPECT_TRUE(Bool(1)) << "the local cop";
    EXPECT_FALSE(Bool(2));
    EXPECT_TRUE(Bool(3));
    EXPECT_FALSE(Bool(4)) << "an empty slot";
    EXPECT_FALSE(Bool(5));
    EXPECT_EQ(Number(6), 0.0) << "no challenge";
    EXPECT_EQ(Number(7), 0.0);
    // 0x49 is binary 01001001, slots 0, 3 and 6: two cops and one racer. Slot 2 exists but takes
    // no part, so it is not counted.
    RunChallenge(3, 0x49);
    Run("return CopCount(), RacerCount()");
    EXPECT_EQ(Number(1), 2.0) << "0 and 3 take part";
    EXPECT_EQ(Number(2), 1.0) << "6 takes part, 2 does not";
    Run("return GetPlayerLevel(), GetPlayerLevel(3), GetPlayerLevel(5)");
    EXPECT_EQ(Number(1), 0.0) << "no rank list: the local player reaches no rank";
    EXPECT_EQ(Number(2), 1.0) << "an AI is level 1";
    EXPECT_EQ(Number(3), 0.0) << "nobody in slot 5";
}

TEST_F(PursuitTableTest, RemovingScoringMessagesEmptiesTheBountyQueueOnly)
{
    FeedbackTestMessages feedback(*module);
    feedback.Define({3, 4, 5});
    int32_t handle = 0;
    for (uint32_t definition : {3u, 4u})
        feedback.Queue("Bounty").PushMessage(handle, definition, "test", nullptr, 0, nullptr);
    feedback.Queue("Hud").PushMessage(handle, 5, "test", nullptr, 0, nullptr);
    // Confirms that both messages were really queued; otherwise an empty queue after the script
    // would prove nothing.
    ASSERT_EQ(feedback.Ids("Bounty"), (std::vector<uint32_t>{3, 4}));
    Run("RemoveScoringMessages()");
    EXPECT_TRUE(feedback.Ids("Bounty").empty());
    EXPECT_EQ(feedback.Ids("Hud"), (std::vector<uint32_t>{5})) << "the other queues keep theirs";
}

// The respawn goes ahead of the reference car along the road, or onto it when there is no road.
TEST_F(PursuitTableTest, RespawnAtSpeedPlacesAheadOfTheReferenceCar)
{
    // The fake is shared between tests, so it is replaced with a new one before its road answers
    // are set.
    role_test::Roles() = role_test::FakeRoles();
    RoleWorld::GetLinks() = role_test::FakeRoleLinks();
    Racer(1, kCompetitorAI);
    Racer(4, kCompetitorAI);
    raceCars->cars[4].SetActive();
    raceCars->cars[4].worldMatrix.rows[3] = {50.0f, 2.0f, -8.0f, 1.0f};
    role_test::FakeRoles& roads = role_test::Roles();
    roads.roadFound = true;
    // This is 120 m ahead of the reference car along z: -8 + 120 = 112.
    roads.road.position = {50.0f, 2.0f, 112.0f, 1.0f};
    roads.road.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    // The arguments are the competitor to place, the reference competitor, the three parts of the
    // direction, the distance and the speed.
    Run("RespawnAtSpeed(1, 4, 0, 0, 2, 120, 35)");
    ASSERT_EQ(roads.roadAsks.size(), 1u);
    EXPECT_EQ(roads.roadAsks.back().from.x, 50.0f) << "from the reference car";
    // The direction is passed on as the script gave it, at length 2 and not normalised. The
    // placement further down takes the road's own direction, of length 1.
    EXPECT_EQ(roads.roadAsks.back().direction.z, 2.0f);
    EXPECT_EQ(roads.roadAsks.back().distance, 120.0f);
    const VehicleResetRequest& r = module->roadResets.requests[1];
    EXPECT_EQ(r.position.z, 112.0f);
    EXPECT_EQ(r.direction.z, 1.0f) << "facing the road";
    EXPECT_EQ(r.speed, 35.0f);
    EXPECT_EQ(r.trafficOption, 0) << "placed without the traffic option";
    EXPECT_EQ(r.flags, 0u);

    roads.roadFound = false;
    // Cleared, so the values checked next can only come from the second call.
    module->roadResets.requests[1].Reset();
    Run("RespawnAtSpeed(1, 4, 1, 0, 0, 120, 20)");
    EXPECT_EQ(module->roadResets.requests[1].position.z, -8.0f) << "no road: at the reference car";
    // Without a road to follow, the car faces the way the script asked.
    EXPECT_EQ(module->roadResets.requests[1].direction.x, 1.0f);
    module->roadResets.requests[1].Reset();
    // Slot 6 has no competitor, so the request keeps the speed of 0 it had after the reset.
    Run("RespawnAtSpeed(1, 6, 1, 0, 0, 120, 20)");
    EXPECT_EQ(module->roadResets.requests[1].speed, 0.0f) << "no reference competitor: nothing";
    // The links are global, so they are put back for the tests that run after this one.
    RoleWorld::ResetLinks();
}

// Only a press in this frame counts, not a held or released control.
TEST_F(PursuitTableTest, TheSirenButtonIsPressedOnlyInItsFrame)
{
    Run("return IsSirenButtonPressed()");
    EXPECT_FALSE(Bool(1)) << "no peripherals module";
    ModuleDirectory& d = GetModuleDirectory();
    // Kept for the end of the test: the slot is about to point at a handle on this function's
    // stack, and must be restored before that handle goes away.
    void* saved = d.GetHandleSlot(HandleSlot::Peripherals);
    auto peripherals = std::make_unique<PeripheralsModule>();
    ModuleHandle handle(peripherals.get());
    d.SetHandleSlot(HandleSlot::Peripherals, &handle);
    const struct
    {
        uint32_t state;
        bool pressed;
    } cases[] = {{ActionUp, false}, {ActionHeld, false}, {ActionPressed, true}, {ActionReleased, false}};
    for (const auto& c : cases)
    {
        peripherals->controllerState.actions[kActionSirens].state = c.state;
        Run("return IsSirenButtonPressed()");
        EXPECT_EQ(Bool(1), c.pressed) << c.state;
    }
    // The siren is released first, so the headlights are the only control pressed in the last
    // query.
    peripherals->controllerState.actions[kActionSirens].state = ActionUp;
    peripherals->controllerState.actions[kActionHeadlights].state = ActionPressed;
    Run("return IsSirenButtonPressed()");
    EXPECT_FALSE(Bool(1)) << "another control";
    d.SetHandleSlot(HandleSlot::Peripherals, saved);
}

TEST_F(PursuitTableTest, TheSirenAndTheDriverOfTheLocalCar)
{
    Run("SetCopSiren(true)");
    EXPECT_TRUE(Commands(*raceCarInbox).empty()) << "no player";
    // The car number, 5, differs from the competitor's slot, 1, so the checks can tell which of
    // them the command carries.
    AddCompetitor(1, kCompetitorLocalPlayer, true, 0, 5);
    AddCompetitor(4, kCompetitorAI, true, -1, 2);
    Run("SetCopSiren(true); SetCopSiren(false)");
    const auto siren = CommandsOf<RaceCarCommands::SetSirenStateCommand>(*raceCarInbox, RaceCarCommands::kSetSirenState);
    // Two commands, one for each call made with a player present.
    ASSERT_EQ(siren.size(), 2u);
    EXPECT_EQ(siren[0].car, 5) << "the player's car";
    EXPECT_EQ(siren[0].sirenOn, 1u);
    EXPECT_EQ(siren[1].car, 5);
    EXPECT_EQ(siren[1].sirenOn, 0u);
    RoleHost& h = module->modes.pursuitManager->roleHost;
    // The first argument picks the controller and the optional second the drive mode.
    Run("SetAIDriver(1)");
    EXPECT_EQ(h.localControllerKind, int32_t(kControllerAI));
    EXPECT_EQ(h.localControllerRequestKind, 3u) << "drive mode 3 by default";
    EXPECT_EQ(h.localControllerHasRequest, 0);
    Run("SetAIDriver(1, 5)");
    EXPECT_EQ(h.localControllerRequestKind, 5u);
    Run("SetAIDriver(0)");
    EXPECT_EQ(h.localControllerKind, int32_t(kControllerHuman));
    // An unknown controller leaves the human in charge, and its mode 2 is not taken either.
    Run("SetAIDriver(7, 2)");
    EXPECT_EQ(h.localControllerKind, int32_t(kControllerHuman)) << "no controller 7";
    EXPECT_EQ(h.localControllerRequestKind, 3u);
    Run("return SetAIDriver(1, 4)");
    // "return f()" passes on exactly what f pushes, so a top of 0 means no value at all; a pushed
    // nil would make it 1.
    EXPECT_EQ(lua_gettop(L), 0) << "no result";
    Run("return SetLocalPlayerScore(12)");
    EXPECT_EQ(lua_gettop(L), 0) << "no result";
}
} // namespace pursuit_script_functions_test
