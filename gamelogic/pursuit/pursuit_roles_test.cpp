/*
 * Steps a small pursuit world and checks which role and weapon handler each competitor slot holds,
 * when that pair is created, replaced or dropped, and which pursuit events it hears. A test fills
 * slots with Cop and Racer, calls Step so the manager refreshes the pairs, then reads the roles,
 * handlers, status flags or the call log. A change to a competitor's record shows in its pair
 * after the next Step, not at once. The last two tests cover the script queries that read the
 * roles' memory and the reading of the rule tuning.
 */
#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>

#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/pursuit/role_test_world.h"

namespace pursuit_roles_test
{
using mode_test::Session;

class PursuitRolesTest : public role_test::RoleWorldTest
{
};

TEST_F(PursuitRolesTest, EachSimulatedCompetitorGetsThePairOfItsSideAndLocality)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, 0);
    Cop(1);
    Racer(2);
    Racer(3, kCompetitorRemotePlayer, 3);
    Cop(4, kCompetitorRemotePlayer, 4);
    Step();
    struct Row
    {
        int32_t c;
        bool localCop, aiCop, localRacer, aiRacer;
        bool localHandler;
    };
    // One row for each competitor simulated here: slot, one flag per role class, then whether the
    // handler is the local kind. Exactly one role flag is set in a row, so a role of the wrong
    // class fails two checks, not one.
    const Row rows[] = {
        {0, true, false, false, false, true},
        {1, false, true, false, false, false},
        {2, false, false, false, true, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.c);
        PursuitRole* role = pursuit().roles[r.c];
        WeaponEventHandler* handler = pursuit().weaponHandlers[r.c];
        ASSERT_NE(role, nullptr);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(RoleOf<LocalCopRole>(r.c) != nullptr, r.localCop);
        EXPECT_EQ(RoleOf<AICopRole>(r.c) != nullptr, r.aiCop);
        EXPECT_EQ(RoleOf<LocalRacerRole>(r.c) != nullptr, r.localRacer);
        EXPECT_EQ(RoleOf<AIRacerRole>(r.c) != nullptr, r.aiRacer);
        EXPECT_EQ(dynamic_cast<LocalWeaponEventHandler*>(handler) != nullptr, r.localHandler);
        EXPECT_EQ(dynamic_cast<AIWeaponEventHandler*>(handler) != nullptr, !r.localHandler);
        EXPECT_EQ(role->IsCopRole(), r.localCop || r.aiCop ? 1u : 0u);
        // The two know each other and their competitor.
        EXPECT_EQ(role->handler, handler);
        EXPECT_EQ(handler->role, role);
        EXPECT_EQ(role->competitor, uint32_t(r.c));
        EXPECT_EQ(handler->competitor, uint32_t(r.c));
        EXPECT_EQ(role->module, module.get());
        // Both objects must start on a 16-byte boundary, the same alignment the heap test below
        // asks for when it probes for room.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(role) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(handler) % 16, 0u);
    }
    EXPECT_EQ(pursuit().roles[3], nullptr) << "a remote competitor's rules run on its own machine";
    EXPECT_EQ(pursuit().roles[4], nullptr);
    EXPECT_EQ(pursuit().weaponHandlers[3], nullptr);
    // A local racer gets the local racer role.
    Racer(5, kCompetitorLocalPlayer, 5);
    // Slot 0 turns AI before the step, so slot 5 is the only local player when the pairs are
    // refreshed.
    module->competitors.records[0].type = kCompetitorAI;
    Step();
    EXPECT_NE(RoleOf<LocalRacerRole>(5), nullptr);
    EXPECT_NE(dynamic_cast<LocalWeaponEventHandler*>(pursuit().weaponHandlers[5]), nullptr);
}

// The roles' own speed reading, as the cop and racer rules use it.
struct SpeedReader : PursuitRole
{
    // Naming the member through the derived class allows access even to a protected one. The
    // pointer still has PursuitRole's member type, so it can be applied to a role that is not a
    // SpeedReader.
    static float Of(const PursuitRole& role, int32_t c) { return (role.*(&SpeedReader::GetCarSpeed))(c); }
};

// A car's speed is signed by its heading: backing up (moving against its forward row) is
// negative, wherever the car stands.
TEST_F(PursuitRolesTest, ACarBackingUpHasANegativeSpeed)
{
    SetSession(Session::kHost);
    Racer(2);
    Step();
    const PursuitRole* role = pursuit().roles[2];
    ASSERT_NE(role, nullptr);
    // Heading +z at (0, 0, 50), moving 10 m/s along -z: backwards, though towards the origin.
    PlaceCar(2, 0.0f, 0.0f, 50.0f, 0.0f, {0.0f, 0.0f, -10.0f, 0.0f});
    // One mile per hour is 0.44704 m/s, so 10 m/s is about 22.37 mph. The role reports mph while
    // the car's velocity is set in m/s.
    const float mph = 10.0f / 0.44704f;
    EXPECT_NEAR(SpeedReader::Of(*role, 2), -mph, 1e-3f);
    // This car also moves towards the origin, but along its heading. The two cases differ in sign
    // only because of the heading, so a reading based on position would fail one of them.
    PlaceCar(2, 0.0f, 0.0f, -50.0f, 0.0f, {0.0f, 0.0f, 10.0f, 0.0f});
    EXPECT_NEAR(SpeedReader::Of(*role, 2), mph, 1e-3f);
}

TEST_F(PursuitRolesTest, ASideChangeShutsTheOldPairDownBeforeTheNewOneStarts)
{
    Racer(2, kCompetitorLocalPlayer, 0);
    Cop(5);
    Step();
    ASSERT_NE(RoleOf<LocalRacerRole>(2), nullptr);
    ASSERT_TRUE(pursuit().StartPursuitPair(5, 2, 100.0f, false));
    RacerOf(2)->busted = 0;
    // The log is emptied after the setup, so what is counted below comes from the side change
    // alone.
    ManagerCallLog::Clear();
    // Both sides flip before one Step, so two pairs must be replaced in the same refresh.
    module->competitors.records[2].isCop = 1;
    module->competitors.records[5].isCop = 0;
    Step();
    ASSERT_NE(RoleOf<LocalCopRole>(2), nullptr);
    ASSERT_NE(RoleOf<AIRacerRole>(5), nullptr);
    // The handler's Shutdown ended the pursuit with reason 3 while both old roles still listened.
    EXPECT_EQ(Ends(), (std::vector<std::string>{"5>2:3", "2>5:3"}));
    EXPECT_FALSE(pursuit().IsInPursuit(2));
    // Slot 2 is shut down before slot 5, and each old handler makes its own call, even though the
    // first one has already ended the pursuit they shared.
    const std::vector<std::string> order = Log("WeaponEvents");
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "EndAllPursuits 2");
    EXPECT_EQ(order[1], "EndAllPursuits 5");
    EXPECT_EQ(CopOf(2)->takenDown, 0) << "a fresh role";
}

TEST_F(PursuitRolesTest, WithTheRulesOffTheRolesHearEventsButNeverUpdate)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    Drive(0, 0.0f);
    Drive(3, 10.0f);
    pursuit().SetPursuitRulesEnabled(false);
    Step(200);
    ASSERT_NE(CopOf(0), nullptr) << "a competitor with a car keeps its pair";
    EXPECT_FALSE(pursuit().IsInPursuit(0)) << "no spotting without updates";
    EXPECT_EQ(CopOf(0)->spotTime[3], 0);
    // The pair is started by hand because no update will spot the racer. Events must still reach
    // the roles while the rules are off.
    ASSERT_TRUE(pursuit().StartPursuitPair(0, 3, 100.0f, false));
    EXPECT_TRUE(status().IsHighlighted(0)) << "the local cop heard the start";
    // The clock stopped: no updates either, with the rules on.
    pursuit().SetPursuitRulesEnabled(true);
    // The manual pursuit is ended first; otherwise the last check would see it and say nothing
    // about updates.
    pursuit().EndPursuitPair(0, 3, kPursuitCancelled, false);
    clock().running = 0;
    Step(200);
    EXPECT_FALSE(pursuit().IsInPursuit(0));
}

TEST_F(PursuitRolesTest, ALocalRacerHearsARemoteCopsPursuit)
{
    SetSession(Session::kHost);
    Racer(1, kCompetitorLocalPlayer, 0);
    Cop(4, kCompetitorRemotePlayer, 4);
    Step();
    // Slot 4 has no role on this machine, so whatever is logged from here on was caused by slot
    // 1's role hearing the start.
    ManagerCallLog::Clear();
    ASSERT_TRUE(pursuit().StartPursuitPair(4, 1, 100.0f, false));
    EXPECT_TRUE(status().IsHighlighted(1));
    EXPECT_EQ(Bounties(1), (std::vector<uint32_t>{224513}));
    EXPECT_EQ(pursuit().roles[4], nullptr);
}

TEST_F(PursuitRolesTest, ALostCarOutsideThePursuitRulesTakesThePairAway)
{
    Cop(0);
    Racer(2);
    Step();
    ASSERT_NE(CopOf(0), nullptr);
    // Marks this role object. If the flag is back at 0 later, the object was replaced and not
    // merely kept.
    CopOf(0)->takenDown = 1;
    // With the rules on, a competitor keeps its pair without a car.
    module->competitors.records[0].car = -1;
    Step();
    ASSERT_NE(CopOf(0), nullptr);
    pursuit().SetPursuitRulesEnabled(false);
    Step();
    EXPECT_EQ(pursuit().roles[0], nullptr);
    EXPECT_EQ(pursuit().weaponHandlers[0], nullptr);
    module->competitors.records[0].car = 0;
    Step();
    ASSERT_NE(CopOf(0), nullptr);
    EXPECT_EQ(CopOf(0)->takenDown, 0) << "fresh objects";
    // A competitor leaving the game loses its pair.
    pursuit().RemoveCompetitor(0);
    EXPECT_EQ(pursuit().roles[0], nullptr);
    EXPECT_EQ(pursuit().weaponHandlers[0], nullptr);
}

TEST_F(PursuitRolesTest, AHeapWithoutRoomLeavesNoHalfPair)
{
    Cop(0);
    Racer(2);
    // Static storage keeps the 64 KB off the stack, and the alignment lets 16-byte requests start
    // at the block's beginning.
    alignas(16) static uint8_t block[64 * 1024];
    MemoryHeap small;
    ASSERT_TRUE(small.Init(block, sizeof block));
    // A filler that leaves room for the cop's role but not for its handler as well: found by
    // probing the same heap, which places blocks the same way every time.
    const uint32_t largest = small.GetLargestFreeBlock(0);
    uint32_t filler = 0;
    // The filler shrinks by 4 bytes a try: the whole largest block, then 4 less, then 8 less. The
    // first size that admits the role but not the handler is kept, and 0 means none was found.
    for (uint32_t k = 0; k < 4096 && filler == 0; k += 4)
    {
        // Every try starts from an empty heap, so an earlier try's blocks cannot influence the
        // result.
        small.Reset();
        if (small.Allocate(largest - k, 16) == nullptr)
            continue;
        void* role = small.Allocate(uint32_t(sizeof(AICopRole)), 16);
        void* handler = role != nullptr ? small.Allocate(uint32_t(sizeof(AIWeaponEventHandler)), 16) : nullptr;
        if (role != nullptr && handler == nullptr)
            filler = largest - k;
    }
    ASSERT_NE(filler, 0u);
    small.Reset();
    ASSERT_NE(small.Allocate(filler, 16), nullptr);
    MemoryHeap* kept = module->objectHeap;
    module->objectHeap = &small;
    Step();
    EXPECT_EQ(pursuit().roles[0], nullptr) << "never half a pair";
    EXPECT_EQ(pursuit().weaponHandlers[0], nullptr);
    // Without the pair the cop hears nothing.
    ASSERT_TRUE(pursuit().StartPursuitPair(0, 2, 100.0f, false));
    // The module's own heap goes back before the next Step, which needs room for the pair, and
    // before `small` goes out of scope.
    module->objectHeap = kept;
    pursuit().EndPursuitPair(0, 2, kPursuitCancelled, false);
    Step();
    EXPECT_NE(pursuit().roles[0], nullptr) << "a later refresh tries again";
    EXPECT_NE(pursuit().weaponHandlers[0], nullptr);
}

TEST_F(PursuitRolesTest, TheScriptQueriesCheckTheirIndexes)
{
    PursuitScripts::Register(module->scriptHost);
    lua_State* L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    Cop(5);
    Step();
    CopOf(5)->takenDown = 1;
    RoleOf<LocalCopRole>(0)->bustedRacers[3] = 1;
    lua_settop(L, 0);
    ASSERT_EQ(luaL_dostring(L, "return IsCopWrecked(5), IsCopWrecked(0), IsCopWrecked(8), IsCopWrecked(-1), "
                               "IsCopWrecked(3), HasCopEverBustedRacer(0, 3), HasCopEverBustedRacer(0, 8), "
                               "HasCopEverBustedRacer(9, 3), HasCopEverBustedRacer(5, 3), "
                               "HasRacerEverEscapedCop(3, 0), HasRacerEverEscapedCop(3, 99)"),
              0)
        << lua_tostring(L, -1);
    // In the order of the returned values. Slots 8, 9, 99 and -1 are out of range, and slots 3 and
    // 5 are also asked about a role they do not have.
    const bool expected[] = {true, false, false, false, false, true, false, false, false, false, false};
    // The stack was emptied before the call, so result i sits at stack position i + 1.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(lua_toboolean(L, i + 1) != 0, expected[i]) << "result " << i + 1;
    lua_settop(L, 0);
    // The local racer's memory of the cops that busted it.
    module->competitors.records[0].type = kCompetitorAI;
    module->competitors.records[0].isCop = 0;
    Racer(6, kCompetitorLocalPlayer, 6);
    Step();
    // Only entry 5 is cleared, so cop 4 still counts as escaped and cop 5 does not; 8 is outside
    // the slots and answers false.
    RoleOf<LocalRacerRole>(6)->notBustedBy[5] = 0;
    ASSERT_EQ(luaL_dostring(L, "return HasRacerEverEscapedCop(6, 4), HasRacerEverEscapedCop(6, 5), "
                               "HasRacerEverEscapedCop(6, 8)"),
              0);
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_FALSE(lua_toboolean(L, 2));
    EXPECT_FALSE(lua_toboolean(L, 3));
    lua_settop(L, 0);
}

TEST_F(PursuitRolesTest, TheTuningIsReadByItsFieldHashes)
{
    // No two fields share a value, so a field read by another field's hash shows up as a mismatch.
    role_test::Tuning t;
    t.radius = 321;
    t.spottingTime = 1.5f;
    t.spottingRange = 61.0f;
    t.reacquireRange = 92.0f;
    t.reacquireTime = 0.75f;
    t.escapeTime = 9.5f;
    t.bustSpeed = 12.5f;
    t.contactCountdown = 2.25f;
    t.bustRadius = 17.0f;
    WriteTuning(t);
    const PursuitTuning read = PursuitTuning::Read(&pursuit());
    EXPECT_EQ(read.pursuitRadius, 321);
    EXPECT_EQ(read.spottingTime, 1.5f);
    EXPECT_EQ(read.spottingRange, 61.0f);
    EXPECT_EQ(read.reacquireRange, 92.0f);
    EXPECT_EQ(read.reacquireTime, 0.75f);
    EXPECT_EQ(read.escapeTime, 9.5f);
    EXPECT_EQ(read.bustSpeed, 12.5f);
    EXPECT_EQ(read.contactCountdown, 2.25f);
    EXPECT_EQ(read.bustRadius, 17.0f);
    pursuit().ruleParameters = DovResource::THandle();
    EXPECT_EQ(PursuitTuning::Read(&pursuit()).escapeTime, 0.0f) << "no record, no tuning";
}
} // namespace pursuit_roles_test
