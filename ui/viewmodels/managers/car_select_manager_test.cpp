/*
 * Exercises CarSelectManager through fake links: a World supplies vehicles, unlocks, bounties and
 * profile rows, and records the selections that get sent. The tests build a list from an event, a
 * tier or plain ids, then read back its order, flags and default selection. Others feed in joins
 * and messages from competitors, or check the sort comparison and the binding registration alone.
 * A test has to fill the world before it calls a build, because its expectations depend on what
 * the links answer at that moment.
 */
#include "ui/viewmodels/managers/car_select_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_test_fixture.h"
#include "ui/viewmodels/managers/car_select_test_support.h"

namespace
{
using namespace CarSelectTesting;

// Fixture with eight vehicles and a linked manager. The world is declared before the manager, so
// it is destroyed after it; the manager's links hold a raw pointer to the world as their context.
class CarSelectListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Racers 10..15 (tiers 3, 3, 3, 2, 3, 3), cops 20 and 21; 14 is not selectable.
        world.SetVehicles({{10, 3, kSelectable},
                           {11, 3, kSelectable},
                           {12, 3, kSelectable},
                           {13, 2, kSelectable},
                           {14, 3, 0},
                           {15, 3, kSelectable},
                           {20, 3, kSelectable | kCop},
                           {21, 3, kSelectable | kCop}});
        // 14 gets unlock entries like the others, so its absence from the built lists can come
        // only from its missing kSelectable flag.
        for (uint32_t id : {10u, 11u, 12u, 13u, 14u, 15u, 20u, 21u})
            world.withUnlocks.insert(id);
        world.Link(*manager);
    }

    World world;
    std::unique_ptr<CarSelectManager> manager = std::make_unique<CarSelectManager>();
};

// The keys are tried in turn: gift car, available, unlocked, then bounty. Each row makes one key
// decide while the earlier ones tie, or sets a later key against an earlier one to show that the
// earlier one wins.
TEST(CarSelectVehicleOrder, GiftAvailableUnlockedBountyThenSmallerBounty)
{
    // The arguments follow the order of the sort keys, which lets a row be read from left to right
    // as the comparison runs.
    auto make = [](uint8_t gift, uint8_t available, uint8_t locked, int32_t bounty) {
        CarSelectVehicle v;
        v.giftCar = gift;
        v.available = available;
        v.locked = locked;
        v.unlockBounty = bounty;
        return v;
    };
    struct Case
    {
        CarSelectVehicle a, b;
        // Negative means a sorts before b, and 0 means that neither goes first.
        int32_t sign;
    } cases[] = {
        {make(1, 0, 1, 0), make(0, 1, 0, 0), -1},      // a gift car beats everything
        {make(0, 1, 0, 0), make(1, 0, 1, 0), 1},
        {make(1, 1, 0, 50), make(1, 1, 0, 20), 1},     // two gift cars: on to the bounty
        {make(1, 0, 0, 0), make(1, 1, 0, 0), 1},       // two gift cars: on to availability
        {make(0, 1, 1, 0), make(0, 0, 0, 0), -1},      // available beats unlocked
        {make(0, 1, 1, 0), make(0, 1, 0, 0), 1},       // unlocked first
        {make(0, 1, 1, 5), make(0, 1, 1, 0), -1},      // a bounty first
        {make(0, 1, 1, 500), make(0, 1, 1, 40), 1},    // the smaller bounty first
        {make(0, 1, 1, 40), make(0, 1, 1, 40), 0},
    };
    for (const Case& c : cases)
    {
        const int32_t r = CompareCarSelectVehicles(c.a, c.b);
        // Only the sign is checked, so the comparison may return any magnitude: both 460 and 1
        // reduce to 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        // Swapping the arguments has to flip the sign. A sort given an order that is not
        // antisymmetric has no dependable result.
        const int32_t back = CompareCarSelectVehicles(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << "the order is antisymmetric";
    }
}

// Table test for event builds. The listed cars decide which cars get in, their tier brings in
// others, and the unlocks decide the order and the gift car.
TEST_F(CarSelectListTest, BuildsFromEventsAndTiers)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> listed;
        bool localCop;
        std::vector<uint32_t> unlocked;
        // The sorted ids. Where cars compare equal, as 15 and 11 do in "tier fill", the expected
        // order is that of the event's list, so ties must keep their order.
        std::vector<uint32_t> expected;
        // Runs parallel to the expected ids: the entry at position i must carry the flag at
        // position i.
        std::vector<uint8_t> available;
        uint32_t selected;
        // Position of the gift car in the sorted list, or -1 when an unlocked car makes a gift
        // unnecessary.
        int32_t giftIndex;
    } cases[] = {
        // One cop car listed for a racer: every selectable racer with unlock entries, 14 left out.
        {"wrong side", {20}, false, {10, 11, 12, 13, 15}, {10, 11, 12, 13, 15}, {1, 1, 1, 1, 1}, 10, -1},
        // Two tier-3 cars listed: the other selectable tier-3 racers follow, not available.
        {"tier fill", {15, 11}, false, {10, 11, 12, 15}, {15, 11, 10, 12}, {1, 1, 0, 0}, 15, -1},
        // One car listed: nothing else.
        {"one listed", {12}, false, {12}, {12}, {1}, 12, -1},
        // All locked: the first listed becomes the gift car, sorts first and is selected.
        {"all locked", {11, 15}, false, {}, {11, 15, 10, 12}, {1, 1, 0, 0}, 11, 0},
        // Unknown vehicles and repeats are skipped.
        {"unknown and repeated", {99, 15, 15, 11}, false, {10, 11, 12, 15}, {15, 11, 10, 12}, {1, 1, 0, 0}, 15, -1},
        // A cop event for a cop.
        {"cop", {21, 20}, true, {20, 21}, {21, 20}, {1, 1}, 21, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Event 7 is overwritten for each case while the manager is kept, so a build must also
        // replace the entries left by the case before.
        world.events[7] = c.listed;
        // The world is shared by the cases, so a cop set by one of them has to be removed.
        // Competitor 0 is the local one by default.
        world.cops.clear();
        if (c.localCop)
            world.cops.insert(0);
        world.unlocked = {c.unlocked.begin(), c.unlocked.end()};
        world.selected.clear();
        // A count of 0 would make an unlocked car new, and a new car can take the default
        // selection away from the first entry. 14 needs no row because it is never listed.
        for (uint32_t id : {10u, 11u, 12u, 13u, 15u, 20u, 21u})
            world.selected[id] = 1; // driven before: none is new
        manager->BuildFromEvent(7, 777);
        EXPECT_EQ(Ids(*manager), c.expected);
        // Bounded by both sizes, so a list that is too short fails the id comparison above without
        // this loop asking for an entry that is not there.
        for (size_t i = 0; i < c.available.size() && i < manager->GetEntryCount(); ++i)
        {
            EXPECT_EQ(manager->GetEntry(uint32_t(i))->available, c.available[i]) << i;
            EXPECT_EQ(manager->GetEntry(uint32_t(i))->giftCar, int32_t(i) == c.giftIndex ? 1 : 0) << i;
        }
        EXPECT_EQ(manager->GetSelectedVehicleId(), c.selected);
        // A build sets the shown vehicle along with the selected one, while the mode stays hidden
        // until something asks for the showroom.
        EXPECT_EQ(manager->GetShownVehicle(), c.selected);
        EXPECT_EQ(manager->GetMode(), CarSelectManager::kModeHidden);
        EXPECT_EQ(manager->GetDataNumber(), 777u);
        EXPECT_EQ(manager->IsCopSide(), c.localCop);
    }
}

// Follows single fields from the links into the entries. Event 1 lists two tier-3 cars, so 10 and
// 15 come in through the tier fill.
TEST_F(CarSelectListTest, EntriesAreFilledFromTheUnlocksAndTheProfile)
{
    world.events[1] = {11, 12};
    // One unlocked car is enough to prevent a gift, which is why 12 stays locked below.
    world.unlocked = {11};
    world.bounty = {{12, 2500}, {10, 300}};
    // A row with count 0 counts as never selected, so 11 is new.
    world.selected = {{11, 0}};
    world.distance = {{11, 4321}};
    manager->BuildFromEvent(1, 5);
    // 11 unlocked and available first, then 12 (available, locked), then 10 and 15 (not available;
    // 10 has the smaller bounty of the two... 15 has none, so 10 first).
    ASSERT_EQ(Ids(*manager), (std::vector<uint32_t>{11, 12, 10, 15}));
    // The entry pointers can be dereferenced because the ASSERT above ends the test unless four
    // entries exist.
    const CarSelectVehicle& first = *manager->GetEntry(0);
    EXPECT_EQ(first.locked, 0);
    EXPECT_EQ(first.isNew, 1) << "never selected";
    EXPECT_FLOAT_EQ(first.distanceDriven, 4321.0f);
    const CarSelectVehicle& second = *manager->GetEntry(1);
    EXPECT_EQ(second.locked, 1);
    EXPECT_EQ(second.isNew, 0) << "a locked car is never new";
    EXPECT_EQ(second.unlockBounty, 2500);
    EXPECT_FLOAT_EQ(second.distanceDriven, 0.0f) << "no profile row reads as 0";
    // IsLocked needs the locked flag without the gift flag, so this also shows that 12 was not
    // made the gift car.
    EXPECT_TRUE(second.IsLocked());
}

TEST_F(CarSelectListTest, ANewUsableCarAfterTheFirstIsTheDefault)
{
    world.events[2] = {10, 11, 12};
    world.unlocked = {10, 11, 12};
    // 10 and 11 have been selected before and 12 has not, so the default moves from the first
    // entry to 12.
    world.selected = {{10, 3}, {11, 2}, {12, 0}, {15, 0}};
    manager->BuildFromEvent(2, 5);
    EXPECT_EQ(manager->GetSelectedVehicleId(), 12u) << "12 is new, unlocked and available";
    // 15 is new too but not available (it came from the tier fill, and it is locked).
    EXPECT_EQ(Ids(*manager).back(), 15u);
}

// Unlike an event build, where the first listed car gets the gift, a tier build sorts first and
// then gives it to whatever stands in front.
TEST_F(CarSelectListTest, ATierBuildGivesTheFirstSortedEntryTheGift)
{
    world.onlineCop = false;
    // With everything locked the bounties decide: 200 (11), 600 (15), 900 (10), and 12 goes last
    // because a bounty of 0 sorts behind the others. 13 is tier 2 and 14 is not selectable.
    world.bounty = {{10, 900}, {11, 200}, {12, 0}, {15, 600}};
    manager->BuildFromTier(3, 649109);
    // All locked: bounty holders by smaller bounty, then 12; the first sorted becomes the gift car.
    ASSERT_EQ(Ids(*manager), (std::vector<uint32_t>{11, 15, 10, 12}));
    EXPECT_EQ(manager->GetEntry(0)->giftCar, 1);
    EXPECT_EQ(manager->GetEntry(1)->giftCar, 0);
    EXPECT_EQ(manager->GetSelectedVehicleId(), 11u);

    // The side of a tier build comes from onlineTierIsCop. The local competitor is not in
    // world.cops here, yet the cop cars are listed.
    world.onlineCop = true;
    // 21 sorts ahead of 20 because it is unlocked, and that same unlock keeps the gift flag at 0.
    world.unlocked = {21};
    manager->BuildFromTier(3, 1);
    EXPECT_EQ(Ids(*manager), (std::vector<uint32_t>{21, 20}));
    EXPECT_EQ(manager->GetEntry(0)->giftCar, 0) << "an unlocked car needs no gift";
    EXPECT_TRUE(manager->IsCopSide());
}

// A build from ids skips the sort and the lock check: nothing is unlocked in the world, yet the
// entries read as unlocked, new and available.
TEST_F(CarSelectListTest, ListBuildsKeepTheOrderAndLockNothing)
{
    world.bounty = {{15, 70}};
    // 99 is not in the vehicle list and is dropped. 13 stays in although it is of another tier
    // than 15 and 10.
    const uint32_t ids[] = {15, 99, 10, 13};
    manager->BuildFromList(ids, 4, 3);
    EXPECT_EQ(Ids(*manager), (std::vector<uint32_t>{15, 10, 13}));
    for (uint32_t i = 0; i < manager->GetEntryCount(); ++i)
    {
        EXPECT_EQ(manager->GetEntry(i)->locked, 0);
        EXPECT_EQ(manager->GetEntry(i)->isNew, 1);
        EXPECT_EQ(manager->GetEntry(i)->available, 1);
    }
    EXPECT_EQ(manager->GetEntry(0)->unlockBounty, 70);
    EXPECT_EQ(manager->GetSelectedVehicleId(), 15u) << "the first entry, though all are new";
}

TEST_F(CarSelectListTest, SelectionIsSentToEveryoneAndToAJoinerAlone)
{
    world.local = 2;
    world.events[1] = {12};
    world.unlocked = {12};
    manager->BuildFromEvent(1, 5);
    ASSERT_FALSE(world.sent.empty());
    // The last field is the mask of receiving players, and 0xFF sets all eight bits.
    EXPECT_EQ(world.sent.back(), (World::Sent{12, 0, 0xFF}));
    manager->SetSelectedColour(4);
    EXPECT_EQ(world.sent.back(), (World::Sent{12, 4, 0xFF}));
    EXPECT_EQ(manager->GetSelectedColourId(), 4u);

    world.remote = {5};
    // Competitor 5 is player 3, so the mask for that joiner is 1 << 3 = 0x08.
    world.playerOf = {{5, 3}, {2, 0}};
    // Counting the messages shows whether a join sent one, even if its contents would equal the
    // last message.
    const size_t before = world.sent.size();
    manager->OnCompetitorJoined(5);
    ASSERT_EQ(world.sent.size(), before + 1);
    EXPECT_EQ(world.sent.back(), (World::Sent{12, 4, 0x08})) << "player 3's bit alone";

    world.remote.clear();
    manager->OnCompetitorJoined(5);
    EXPECT_EQ(world.sent.size(), before + 1) << "a local joiner is sent nothing";

    manager->SetSelectedVehicle(0);
    world.remote = {5};
    // The count is taken after the selection is cleared, so any message that clearing itself sends
    // does not affect the check.
    const size_t cleared = world.sent.size();
    manager->OnCompetitorJoined(5);
    EXPECT_EQ(world.sent.size(), cleared) << "nothing while the local selection is 0";
}

TEST_F(CarSelectListTest, MessagesSetTheSendersSlotsForKnownVehiclesOnly)
{
    // Messages name a player while the getters take a competitor; player 6 is competitor 4 here.
    world.playerOf = {{4, 6}};
    EXPECT_TRUE(manager->OnSelectionMessage(6, 13, 7));
    EXPECT_EQ(manager->GetSelectedVehicleOf(4), 13u);
    EXPECT_EQ(manager->GetSelectedColourOf(4), 7u);
    EXPECT_FALSE(manager->OnSelectionMessage(1, 13, 7)) << "a player with no competitor";
    // The return value tells whether the sender is known, not whether the vehicle is. 0xDEAD is in
    // no list, so the call succeeds and both slots become 0.
    EXPECT_TRUE(manager->OnSelectionMessage(6, 0xDEAD, 3));
    EXPECT_EQ(manager->GetSelectedVehicleOf(4), 0u) << "an unknown vehicle is no choice";
    EXPECT_EQ(manager->GetSelectedColourOf(4), 0u);

    // The slots are filled again, since the unknown vehicle has just zeroed them and a join would
    // then have nothing to clear.
    manager->OnSelectionMessage(6, 13, 7);
    manager->OnCompetitorJoined(4);
    EXPECT_EQ(manager->GetSelectedVehicleOf(4), 0u);
    EXPECT_EQ(manager->GetSelectedColourOf(4), 7u) << "a join clears the vehicle only";
    manager->ClearSelectionOf(4);
    EXPECT_EQ(manager->GetSelectedColourOf(4), 0u);
}

TEST_F(CarSelectListTest, ResetForgetsTheListButKeepsTheSelections)
{
    // 12 is the one car listed and it is locked, so it becomes the gift car and the selection that
    // must survive the reset.
    world.events[1] = {12};
    manager->BuildFromEvent(1, 5);
    // Moves the time of day off its default, so the 43200 read below, twelve hours in seconds,
    // must have come from Reset.
    manager->SetPresentation(9, 3600.0f);
    manager->Reset();
    EXPECT_EQ(manager->GetEntryCount(), 0u);
    EXPECT_EQ(manager->GetShownVehicle(), 0u);
    EXPECT_EQ(manager->GetMode(), CarSelectManager::kModeIdle);
    EXPECT_EQ(manager->GetDataNumber(), 649109u);
    EXPECT_FLOAT_EQ(manager->GetTimeOfDay(), 43200.0f);
    EXPECT_EQ(manager->GetSelectedVehicleId(), 12u);
}

TEST(CarSelectVehicleBinding, RegistersTheTypeAndItsGetters)
{
    BindingTest::Registry r;
    ASSERT_TRUE(CarSelectVehicle::RegisterBindingType(r.manager));
    // Types and properties are found by the CRC of their name, so the registered spelling must
    // match these strings exactly.
    const DovBinding::BindingTypeRecord* type = r.manager.FindType(StringCrc32("CarSelectVehicle"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Car Select Information");
    for (const char* name : {"IsLocked", "IsNew", "IsGiftCar", "IsAvailable"})
    {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(name));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(uint32_t(p->valueCode), 6u);
        EXPECT_EQ(p->arity, 1u);
        EXPECT_STREQ(p->description, name);
    }
    const auto* distance = DovBinding::BindingManager::FindProperty(type, StringCrc32("DistanceDriven"));
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(uint32_t(distance->valueCode), 5u);
    EXPECT_EQ(distance->arity, 0u);
    EXPECT_STREQ(distance->description, "DistanceDriven");

    // "IsLocked" is locked and not a gift car.
    CarSelectVehicle v;
    v.locked = 1;
    v.giftCar = 1;
    // Starts as true, so the false expected below must have been written by the getter.
    bool out = true;
    const auto* locked = DovBinding::BindingManager::FindProperty(type, StringCrc32("IsLocked"));
    ASSERT_TRUE(r.manager.CallGetter(&v, &out, locked->arity, locked->location, 0));
    EXPECT_FALSE(out);
}
} // namespace
