/*
 * Checks the opponent choice, the roadblock id, the feedback push and the roadblock placement
 * against worked values. The choice and id tests call pure functions on hand-built input, while
 * the HelpersTest cases run on a scripted world with fake roles that record each road search.
 * Entries are told apart by address, so a test can see that a vehicle and its entry stay paired.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/scriptapi/script_api_helpers.h"
#include "gamelogic/scriptapi/script_api_test_event.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "gamelogic/feedback_messages_test_support.h"

namespace script_api_helpers_test
{
using namespace ScriptApiHelpers;
using KoMathVPU::Vector4;
using script_api_test::EventRecord;
using script_api_test::ScriptWorldTest;

// Stands for the i-th opponent entry. Only the address matters, since ChooseOpponent passes
// entries on without reading them; i must stay below 8.
const VastrelInstance* Entry(int i)
{
    static const VastrelInstance entries[8] = {};
    return &entries[i];
}

// Candidate i carries Entry(i), so the entry of a choice reveals its place in the source list. At
// most eight vehicles fit.
OpponentSource Source(std::vector<uint32_t> vehicles, bool allow, bool remove)
{
    OpponentSource s;
    for (uint32_t v : vehicles)
    {
        // The entry goes in before the next line advances the count, so both land at the same
        // index.
        s.entries[s.count] = Entry(int(s.count));
        s.vehicles[s.count++] = v;
    }
    s.allowPlayersVehicle = allow;
    s.removePlayersVehicle = remove;
    return s;
}

// The selection is 20 in every case, and n runs to 3 so that each list also wraps around.
TEST(ChooseOpponent, SuccessiveAICompetitorsTakeSuccessiveItems)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> vehicles;
        bool allow, remove;
        std::vector<uint32_t> expected; // for n = 0, 1, 2, 3
        // Places in the source list, not in the filtered one, again for n = 0 to 3.
        std::vector<int> entries;
    };
    // In the fourth row the 20 at place 2 goes, leaving vehicles {20, 10, 40} with entries {0, 1,
    // 3}; n = 3 wraps to 3 % 3 = 0 and gives the first 20 again.
    const Case cases[] = {
        {"the selection excluded", {10, 20, 30}, false, false, {10, 30, 10, 30}, {0, 2, 0, 2}},
        {"allowed, then removed", {10, 20, 30}, true, true, {10, 30, 10, 30}, {0, 2, 0, 2}},
        {"allowed and kept", {10, 20, 30}, true, false, {10, 20, 30, 10}, {0, 1, 2, 0}},
        {"the last occurrence removed", {20, 10, 20, 40}, true, true, {20, 10, 40, 20}, {0, 1, 3, 0}},
        {"removal without the selection", {10, 30}, false, true, {10, 30, 10, 30}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        const OpponentSource s = Source(c.vehicles, c.allow, c.remove);
        for (int n = 0; n < 4; ++n)
        {
            const OpponentChoice choice = ChooseOpponent(s, 20, n);
            EXPECT_TRUE(choice.found) << c.what;
            EXPECT_EQ(choice.vehicle, c.expected[size_t(n)]) << c.what << " n " << n;
            EXPECT_EQ(choice.entry, Entry(c.entries[size_t(n)])) << c.what << " n " << n << ": the entry moves with it";
        }
    }
}

// Reaches an empty list in three ways: the filter drops every candidate, the removal takes the
// last one left, or the source had none. Each must return before the modulo.
TEST(ChooseOpponent, NoCandidateGivesVehicleZeroAndNoEntry)
{
    const OpponentChoice none = ChooseOpponent(Source({20, 20}, false, false), 20, 3);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.vehicle, 0u);
    EXPECT_EQ(none.entry, nullptr);
    const OpponentChoice removed = ChooseOpponent(Source({20}, true, true), 20, 0);
    EXPECT_FALSE(removed.found) << "allowed, then its only occurrence removed";
    EXPECT_FALSE(ChooseOpponent(OpponentSource{}, 0, 0).found);
}

TEST(RoadblockSpawnId, TenStepsOfTheGeneratorFromTheSeed)
{
    // Worked out apart from the game: ten steps of x * 0x5851F42D4C957F2D + 1 modulo 2^64,
    // (high word mod 4294967294) - 2147483647.
    EXPECT_EQ(RoadblockSpawnId(0), 730417257);
    // A seed far above 32 bits, showing that the whole 64-bit value enters the generator.
    EXPECT_EQ(RoadblockSpawnId(133497696000000000ull), 246657143);
    // The largest seed relies on unsigned wrap-around: the first step gives 1 minus the
    // multiplier, modulo 2^64.
    EXPECT_EQ(RoadblockSpawnId(0xFFFFFFFFFFFFFFFFull), 1796160043);
}

// Fills a queue of three, tries a fourth message, then frees one place and pushes again.
TEST(PushFeedbackMessageIfRoom, AFullQueueGetsNoMessage)
{
    // Declared before the feedback helper, which is built on it, so that it is destroyed after it.
    auto module = std::make_unique<GameLogicModuleData>();
    FeedbackTestMessages feedback(*module);
    // 999 is defined too, so its later refusal can only come from the full queue.
    feedback.Define({100, 101, 102, 999});
    UIMessageQueue& queue = feedback.Queue("Online");
    ASSERT_EQ(queue.Capacity(), 3u);
    int32_t handle = 0;
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_NE(PushFeedbackMessageIfRoom(handle, "Weapons", 100 + i, queue, nullptr, 0), kNoMessage);
        EXPECT_TRUE(queue.ContainsMessage(handle));
        EXPECT_EQ(queue.Count(), i + 1);
    }
    EXPECT_EQ(queue.At(2)->senderHash, StringCrc32("Weapons"));
    EXPECT_EQ(queue.At(2)->context.signedValue, -1) << "the shared default listener: no competitor";
    EXPECT_EQ(queue.At(2)->context.slots[7], 7u);
    EXPECT_EQ(queue.At(2)->context.flag, 1) << "the local car's";
    // The handle still holds the third message's value here and must be replaced, not kept.
    EXPECT_EQ(PushFeedbackMessageIfRoom(handle, "Weapons", 999, queue, nullptr, 0), 0x7FFFFFFF);
    EXPECT_EQ(handle, 0x7FFFFFFF);
    EXPECT_EQ(feedback.Ids("Online"), (std::vector<uint32_t>{100, 101, 102})) << "nothing queued";
    // With room the parameters reach the text.
    queue.RemoveHead();
    // The parameter named weapon carries string id 55, whose text is "spikes", so the message
    // reads "hit spikes".
    feedback.Define(103, u"hit {weapon}");
    feedback.language.strings[55] = u"spikes";
    StringIdMessageParameter weapon;
    weapon.Set("weapon", 55);
    UIMessageParameter* const parameters[1] = {&weapon};
    // This would hold for a refused push as well; the text check below proves that the message was
    // queued.
    EXPECT_EQ(PushFeedbackMessageIfRoom(handle, "Weapons", 103, queue, parameters, 1), handle);
    EXPECT_EQ(feedback.Texts("Online").back(), u"hit spikes");
}

// The expected plain ids are the racer ids plus 1000, so 10 or 1010 tells which list was read.
TEST(ReadOpponentSource, TheRacerListWhileItsCountIsAboveZeroElseThePlainList)
{
    EventRecord r;
    r.Build(1, {10, 20, 30}, 1, 0);
    OpponentSource s;
    ReadOpponentSource(r.event, false, s);
    ASSERT_EQ(s.count, 3u);
    EXPECT_EQ(s.vehicles[0], 10u);
    EXPECT_EQ(s.vehicles[2], 30u);
    EXPECT_EQ(s.entries[1], r.Entry(1)) << "each id with its entry";
    EXPECT_TRUE(s.allowPlayersVehicle);
    EXPECT_FALSE(s.removePlayersVehicle);
    // Reuses the filled source on purpose: the null entry below shows that the racer entries were
    // cleared.
    ReadOpponentSource(r.event, true, s);
    ASSERT_EQ(s.count, 3u) << "a cop without cop entries takes the plain list";
    EXPECT_EQ(s.vehicles[0], 1010u);
    EXPECT_EQ(s.entries[0], nullptr);
    r.Build(0, {10, 20}, 0, 1);
    ReadOpponentSource(r.event, false, s);
    ASSERT_EQ(s.count, 2u) << "a racer count of 0 takes the plain list";
    EXPECT_EQ(s.vehicles[1], 1020u);
    EXPECT_TRUE(s.removePlayersVehicle);
}

// Adds fake roles to the scripted world, so the tests decide whether a road point is found and
// where.
class HelpersTest : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        // A fresh copy for each test, so that road answers and recorded searches do not carry
        // over.
        role_test::Roles() = role_test::FakeRoles();
        RoleWorld::GetLinks() = role_test::FakeRoleLinks();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, before the world beneath is torn down.
        RoleWorld::ResetLinks();
        ScriptWorldTest::TearDown();
    }
};

// 3 of 10 seconds leave 1 - 3/10 = 0.7 of the bar and 7 seconds, 7000000 microseconds. 12 of 10 is
// past the end, and bar and time stop at 0 instead of going negative.
TEST_F(HelpersTest, PursuitCooldownFractionsAndTime)
{
    status().ShowPursuitCooldown(true, 3.0f, 10.0f);
    EXPECT_FLOAT_EQ(status().cooldownBar, 0.7f);
    EXPECT_FLOAT_EQ(status().blueBar, 0.7f);
    EXPECT_EQ(status().cooldownEscapeTime, 7000000);
    status().ShowPursuitCooldown(false, 12.0f, 10.0f);
    EXPECT_EQ(status().cooldownBar, 0.0f);
    EXPECT_EQ(status().blueBar, 0.0f);
    EXPECT_EQ(status().cooldownEscapeTime, 0);
    EXPECT_EQ(status().previousCooldownState, 1u);
    EXPECT_EQ(status().isInCooldown, 0u);
}

TEST_F(HelpersTest, SelectOpponentEntryWithoutAnEventGivesNothing)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(1);
    // Both outputs start with other values, so the checks prove that a failed call overwrites
    // them.
    uint32_t vehicle = 77;
    const VastrelInstance* entry = Entry(0);
    EXPECT_FALSE(SelectOpponentEntry(1, &vehicle, &entry));
    EXPECT_EQ(vehicle, 0u);
    EXPECT_EQ(entry, nullptr);
    // Null outputs are accepted, and nothing is written through them.
    EXPECT_FALSE(SelectOpponentEntry(9, nullptr, nullptr));
}

// Runs three stages on one world: no road, a point kept ahead of the target, and a point that
// forces a second search from the local car.
TEST_F(HelpersTest, RoadblockAheadOfTheTargetOrOfTheLocalCar)
{
    WeaponsManager* weapons = module->modes.weaponsManager;
    ASSERT_NE(weapons, nullptr);
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    // Turned by 90 degrees, so its forward axis is x and cannot be confused with the road's z
    // direction.
    PlaceCar(3, 0.0f, 0.0f, 200.0f, 90.0f);
    clock().timeUs = 5000000;
    EXPECT_FALSE(SpawnRoadblockAhead(0, 3, 150.0f)) << "no road ahead";
    EXPECT_EQ(weapons->pendingCount, 0u);

    role_test::Roles().roadFound = true;
    role_test::Roles().road.position = {0.0f, 0.0f, 320.0f, 1.0f};
    role_test::Roles().road.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    // Drops the search recorded by the failed call above, so the count below covers one spawn
    // only.
    role_test::Roles().roadAsks.clear();
    RoadblockSpawn spawn;
    ASSERT_TRUE(SpawnRoadblockAhead(0, 3, 150.0f, &spawn));
    ASSERT_EQ(role_test::Roles().roadAsks.size(), 1u) << "nearer the target than the local car: one search";
    EXPECT_EQ(role_test::Roles().roadAsks[0].from.z, 200.0f);
    EXPECT_NEAR(role_test::Roles().roadAsks[0].direction.x, 1.0f, 1e-6f) << "the target car's forward axis";
    EXPECT_EQ(role_test::Roles().roadAsks[0].distance, 150.0f);
    EXPECT_EQ(spawn.request.type, 9u);
    EXPECT_EQ(spawn.request.owner, 0u);
    EXPECT_EQ(spawn.request.target, 3u);
    EXPECT_EQ(spawn.request.scalar, 1.0f);
    EXPECT_EQ(spawn.request.position.z, 320.0f);
    EXPECT_EQ(spawn.spawnTime, 7000000u) << "two seconds after the simulation time";
    // The id depends on the current time, so only its lower bound can be checked.
    EXPECT_GE(spawn.spawnId, -2147483647);
    ASSERT_EQ(weapons->pendingCount, 1u) << "offline: queued here";
    EXPECT_EQ(weapons->pending[0].type, 9u);

    // The point lies nearer the local car than the target: searched again ahead of it.
    role_test::Roles().road.position = {0.0f, 0.0f, 10.0f, 1.0f};
    // Gives the local competitor a route direction, which PlaceOf prefers to the car's forward
    // axis.
    role_test::Roles().hasRoute[0] = true;
    role_test::Roles().route[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    role_test::Roles().roadAsks.clear();
    ASSERT_TRUE(SpawnRoadblockAhead(0, 3, 150.0f));
    // The first search starts at the target, at z 200. The point at z 10 is 190 from the target
    // and 10 from the local car, so a second search follows.
    ASSERT_EQ(role_test::Roles().roadAsks.size(), 2u);
    EXPECT_EQ(role_test::Roles().roadAsks[1].from.z, 0.0f);
    EXPECT_EQ(role_test::Roles().roadAsks[1].direction.z, -1.0f) << "the local driver's road direction";
    // No competitor was set up at 8, so there is no car to search from.
    EXPECT_FALSE(SpawnRoadblockAhead(0, 8, 150.0f));
}
} // namespace script_api_helpers_test
