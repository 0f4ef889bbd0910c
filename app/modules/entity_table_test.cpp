/*
 * Checks id blocks, registration and kind bytes at their limits. The tests work on the shared
 * program-wide tables, so those that take blocks call Reset before and after, leaving no ids
 * behind for the next one.
 */
#include "app/modules/entity_table.h"

#include <gtest/gtest.h>

TEST(EntityTable, BlocksAreDenseInTakingOrderAndRegisterObjectsUnderTheirIds)
{
    EntityTable& table = GetEntityTable();
    table.Reset();
    // Each block starts where the last one ended: 0 + 4096 = 4096, 4096 + 1024 = 5120, and 5120 +
    // 1024 = 6144 is the next free id.
    EntityIdBlock* small = table.TakeIdBlock(4096);
    EntityIdBlock* entities = table.TakeIdBlock(1024);
    EntityIdBlock* lights = table.TakeIdBlock(1024);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(entities, nullptr);
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(small->firstId, 0u);
    EXPECT_EQ(entities->firstId, 4096u);
    EXPECT_EQ(entities->nextId, 4096u);
    EXPECT_EQ(entities->count, 1024u);
    EXPECT_EQ(lights->firstId, 5120u);
    EXPECT_EQ(table.GetNextFreeId(), 6144u);

    int objects[3];
    table.BeginRegistration(entities);
    EXPECT_EQ(table.registering, entities);
    for (int& o : objects)
        EXPECT_GE(table.Register(&o), 4096);
    table.EndRegistration();
    EXPECT_EQ(table.registering, nullptr);
    EXPECT_EQ(table.Get(4096), &objects[0]);
    EXPECT_EQ(GetEntityById(4098), &objects[2]);
    EXPECT_EQ(entities->nextId, 4099u);
    EXPECT_TRUE(entities->Contains(5119));
    EXPECT_FALSE(entities->Contains(5120));
    // An id below the block wraps round in the unsigned subtraction, 4095 - 4096 giving
    // 4294967295, so the single comparison with count rejects it too.
    EXPECT_FALSE(entities->Contains(4095));
    EXPECT_EQ(table.Register(&objects[0]), -1) << "no block being filled";

    // A block fills up.
    EntityIdBlock* two = table.TakeIdBlock(2);
    table.BeginRegistration(two);
    EXPECT_EQ(table.Register(&objects[0]), 6144);
    EXPECT_EQ(table.Register(&objects[1]), 6145);
    EXPECT_EQ(table.Register(&objects[2]), -1);
    table.EndRegistration();

    // Initialise clears the pointers but keeps the blocks taken; Reset below also gives the ids
    // back.
    table.Initialise();
    EXPECT_EQ(table.Get(4096), nullptr);
    // The pointer array is longer than the id range, yet Get stops at 10,000.
    EXPECT_EQ(table.Get(10000), nullptr);
    table.Reset();
}

TEST(EntityTable, ABlockPastTheLastIdIsRefused)
{
    EntityTable& table = GetEntityTable();
    table.Reset();
    ASSERT_NE(table.TakeIdBlock(9990), nullptr);
    // 9990 ids are taken and 10 are left, so 11 is one too many while the 10 asked for next fit
    // exactly.
    EXPECT_EQ(table.TakeIdBlock(11), nullptr);
    EXPECT_EQ(table.GetNextFreeId(), 9990u) << "nothing taken";
    EntityIdBlock* last = table.TakeIdBlock(10);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->firstId, 9990u);
    EXPECT_EQ(table.TakeIdBlock(1), nullptr);
    EXPECT_NE(table.TakeIdBlock(0), nullptr) << "an empty block takes nothing";
    table.Reset();
}

TEST(EntityTypeTable, KindsByIdWithinTheTable)
{
    EntityTypeTable& types = GetEntityTypeTable();
    types.Set(9999, 4);
    EXPECT_EQ(types.Get(9999), 4u);
    types.Set(10000, 5);
    EXPECT_EQ(types.Get(10000), 0u);
    ASSERT_EQ(EntityTypeTable::kIds, 10000u);
    ASSERT_EQ(EntityTable::kPointers, 10096u);
}
