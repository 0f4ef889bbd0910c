/*
 * Checks island building through the builder's public calls: record a frame, build, join where
 * needed, lay out, then read the islands back. The fixture gives each test a freshly Reset
 * builder. Constraint counts differ on the two sides of LayOut: before it a reference counts once
 * for each assigned body, after it once for its list entry.
 */
#include "physics/island_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/physics_object.h"
#include "physics/rigid_body.h"

namespace island_builder_test
{
// A PhysicsObject the tests can create on the stack, with InitBase run before a body is added.
class BodyOwner : public PhysicsObject
{
public:
    BodyOwner() { InitBase(); }
};

// Usable only after LayOut, which sets the list pointer that Reset left at zero.
std::vector<uint16_t> Bodies(const IslandRecord& r)
{
    return std::vector<uint16_t>(r.bodies, r.bodies + r.bodyCount);
}

class IslandBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        builder = std::make_unique<IslandBuilder>();
        // Zeroed records would not do as empty ones: family 0 is a real family and would be
        // counted.
        builder->Reset();
    }
    std::unique_ptr<IslandBuilder> builder;
};

TEST_F(IslandBuilderTest, ALoneBodyIsAnIslandOfOne)
{
    builder->MarkPresent(7);
    builder->Build();
    ASSERT_EQ(builder->GetIslandCount(), 1u);
    builder->LayOut();
    EXPECT_EQ(Bodies(builder->GetIsland(0)), std::vector<uint16_t>{7});
    EXPECT_EQ(builder->GetBody(7).island, 0);
    EXPECT_EQ(builder->GetBody(8).island, IslandBody::kNone) << "an absent body takes no island";
}

TEST_F(IslandBuilderTest, AChainOfThreeIsOneIslandAndTheRestStandAlone)
{
    for (uint32_t b : {3u, 5u, 9u, 12u})
        builder->MarkPresent(b);
    // Body 9 touches 5 and 5 touches 3; body 12 touches nothing.
    ASSERT_TRUE(builder->AddConstraint(0, 40, 5, 9));
    ASSERT_TRUE(builder->AddConstraint(5, 2, 3, 5));
    builder->SetContactSet(9, 2, 1);
    builder->SetContactSet(12, 0, 0);
    // The flood starts at 3, reaches 5 through reference 1 and 9 through reference 0; 12 then
    // starts island 1.
    builder->Build();
    ASSERT_EQ(builder->GetIslandCount(), 2u);
    EXPECT_EQ(builder->GetReference(0).island, 0);
    EXPECT_EQ(builder->GetReference(1).island, 0);
    EXPECT_EQ(builder->GetIsland(0).constraintCounts[0], 2) << "a reference is met from both bodies";
    builder->LayOut();
    const IslandRecord& chain = builder->GetIsland(0);
    EXPECT_EQ(Bodies(chain), (std::vector<uint16_t>{3, 5, 9}));
    // The count of 2 became one reserved slot, (2 + 1) / 2, and one entry written.
    ASSERT_EQ(chain.constraintCounts[0], 1);
    EXPECT_EQ(chain.constraints[0][0], 40);
    ASSERT_EQ(chain.constraintCounts[5], 1);
    EXPECT_EQ(chain.constraints[5][0], 2);
    ASSERT_EQ(chain.familyCounts[2], 1);
    EXPECT_EQ(chain.families[2][0], 1) << "body 9's set";
    const IslandRecord& lone = builder->GetIsland(1);
    EXPECT_EQ(Bodies(lone), std::vector<uint16_t>{12});
    EXPECT_EQ(lone.familyCounts[0], 1);
    EXPECT_EQ(lone.constraintCounts[0], 0);
    // The lists do not overlap: the lone island's body list follows the chain's lists.
    EXPECT_GE(lone.bodies, chain.constraints[5] + 1);
}

TEST_F(IslandBuilderTest, EveryLoneBodyOfAFullWorldGetsItsIsland)
{
    for (uint32_t b = 0; b < kIslandBodyCapacity; ++b)
    {
        builder->MarkPresent(b);
        // Set and body share a number, so i checks both lists below.
        builder->SetContactSet(b, 0, uint16_t(b));
    }
    builder->Build();
    // Island numbers run to 191 here, and the lists use 192 body entries plus 192 set entries of
    // the index area.
    ASSERT_EQ(builder->GetIslandCount(), kIslandBodyCapacity) << "far past 46 islands";
    builder->LayOut();
    for (uint32_t i = 0; i < kIslandBodyCapacity; ++i)
    {
        ASSERT_EQ(builder->GetIsland(i).bodyCount, 1) << i;
        EXPECT_EQ(builder->GetIsland(i).bodies[0], i);
        EXPECT_EQ(builder->GetIsland(i).families[0][0], i);
    }
}

TEST_F(IslandBuilderTest, ReferencesStopAtTheirCapacityAndKinds)
{
    builder->MarkPresent(0);
    builder->MarkPresent(1);
    EXPECT_FALSE(builder->AddConstraint(20, 0, 0, 1));
    // 804 references over 20 kinds give 41 to each of kinds 0 to 3 and 40 to each of the rest.
    // Both bodies meet each one, so kind 0 counts 82 and gets (82 + 1) / 2 = 41 slots.
    for (uint32_t i = 0; i < kIslandReferenceCapacity; ++i)
        ASSERT_TRUE(builder->AddConstraint(uint8_t(i % 20), uint16_t(i), 0, 1));
    EXPECT_FALSE(builder->AddConstraint(0, 0, 0, 1));
    builder->Build();
    ASSERT_EQ(builder->GetIslandCount(), 1u);
    builder->LayOut();
    const IslandRecord& r = builder->GetIsland(0);
    int32_t total = 0;
    for (uint32_t k = 0; k < kIslandConstraintKinds; ++k)
        total += r.constraintCounts[k];
    EXPECT_EQ(total, int32_t(kIslandReferenceCapacity));
}

TEST_F(IslandBuilderTest, PerObjectIslandsFollowTheObjects)
{
    RigidBody bodies[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        bodies[i].Reset();
        // BuildPerObject finds a body's record through GetIndex, so the index has to match the
        // number marked present.
        bodies[i].index = 10 + i;
        builder->MarkPresent(10 + i);
    }
    // Declared after the bodies they point to, so they are destroyed first.
    BodyOwner a, b;
    a.AddBody(&bodies[0]);
    a.AddBody(&bodies[1]);
    b.AddBody(&bodies[2]);
    builder->AddConstraint(4, 1, 10, 11);
    PhysicsObject* objects[2] = {&a, &b};
    builder->BuildPerObject(objects, 2);
    ASSERT_EQ(builder->GetIslandCount(), 2u);
    builder->LayOut();
    EXPECT_EQ(Bodies(builder->GetIsland(0)), (std::vector<uint16_t>{10, 11}));
    EXPECT_EQ(Bodies(builder->GetIsland(1)), std::vector<uint16_t>{12});
    EXPECT_EQ(builder->GetIsland(0).constraintCounts[4], 1);
}
TEST_F(IslandBuilderTest, PerObjectIslandsJoinWhereAPairContactSetLinksThem)
{
    // Four objects of one body each (bodies 20 to 23); object 3 also has body 24 on a joint.
    RigidBody bodies[5];
    BodyOwner owners[4];
    for (uint32_t i = 0; i < 5; ++i)
    {
        bodies[i].Reset();
        bodies[i].index = 20 + i;
        builder->MarkPresent(20 + i);
    }
    for (uint32_t i = 0; i < 4; ++i)
        owners[i].AddBody(&bodies[i]);
    owners[3].AddBody(&bodies[4]);
    // This joint lies inside object 3 and its kind is not 0, so it plays no part in joining.
    ASSERT_TRUE(builder->AddConstraint(3, 0, 23, 24));
    builder->SetContactSet(22, 0, 5);
    PhysicsObject* objects[4] = {&owners[0], &owners[1], &owners[2], &owners[3]};

    // Without a pair contact set every object keeps its own island.
    builder->BuildPerObject(objects, 4);
    builder->JoinByPairContacts();
    ASSERT_EQ(builder->GetIslandCount(), 4u);
    EXPECT_EQ(builder->GetBody(23).island, 3);

    // Objects 1 and 3 touch, and 3 also touches 2: three objects in island 1, object 0 alone.
    builder->Reset();
    for (uint32_t i = 0; i < 5; ++i)
        builder->MarkPresent(20 + i);
    ASSERT_TRUE(builder->AddConstraint(3, 0, 23, 24));
    ASSERT_TRUE(builder->AddConstraint(0, 7, 24, 21));
    ASSERT_TRUE(builder->AddConstraint(0, 8, 22, 23));
    builder->SetContactSet(22, 0, 5);
    builder->BuildPerObject(objects, 4);
    builder->JoinByPairContacts();
    // The first link gives island 3 the root 1. The second finds 1 as the root of 3 and puts 2
    // under it, so the numbers become 0, 1, 1, 1.
    ASSERT_EQ(builder->GetIslandCount(), 2u);
    for (uint16_t body : {21, 22, 23, 24})
        EXPECT_EQ(builder->GetBody(body).island, 1) << body;
    EXPECT_EQ(builder->GetBody(20).island, 0);
    for (uint32_t r = 0; r < 3; ++r)
        EXPECT_EQ(builder->GetReference(r).island, 1) << r;
    // Before the join, islands 1, 2 and 3 held 1, 1 and 2 of these.
    EXPECT_EQ(builder->GetIsland(1).constraintCounts[0], 4) << "two pair sets, each met from both bodies";
    EXPECT_EQ(builder->GetIsland(1).constraintCounts[3], 2);
    // Came over from island 2, where body 22 was counted.
    EXPECT_EQ(builder->GetIsland(1).familyCounts[0], 1);
    builder->LayOut();
    EXPECT_EQ(Bodies(builder->GetIsland(0)), std::vector<uint16_t>{20});
    EXPECT_EQ(Bodies(builder->GetIsland(1)), (std::vector<uint16_t>{21, 22, 23, 24}));
    const IslandRecord& joined = builder->GetIsland(1);
    EXPECT_EQ(
        std::vector<uint16_t>(joined.constraints[0], joined.constraints[0] + joined.constraintCounts[0]),
        (std::vector<uint16_t>{7, 8}));
    EXPECT_EQ(joined.familyCounts[0], 1);
    EXPECT_EQ(joined.families[0][0], 5);
    // GetIsland does not check the island count, so a record past it can be read.
    EXPECT_EQ(builder->GetIsland(2).bodyCount, 0) << "the closed-up records are empty";
}
} // namespace island_builder_test
