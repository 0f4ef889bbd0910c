/*
 * Checks the roadblock manager's held roadblocks with the offsets drawn from their seeds, its
 * serial and prop id counters, and the list of props it can wake or remove. Roadblock tests go
 * through the module of the weapon test fixture, while prop tests use managers of their own. Prop
 * ids come from a world-wide tag counter that outlives each test, so it is first drawn to a known
 * place where exact ids are expected. A removed prop's slot stays taken while its request is
 * pending.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gamelogic/modes/pursuit_services.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "world/world_commands.h"

namespace roadblock_manager_test
{
using KoMathVPU::Vector4;

// The world's entity tags drawn until the last one drawn is `last`.
void DrawTagsUpTo(uint32_t last)
{
    // Drawing 1023 makes the next tag 1, because the counter wraps there. last must be a tag the
    // counter hands out, 1 to 1023, or the loop does not end.
    while (NextEntityTag() != last)
    {
    }
}

class RoadblockOffsetTest : public weapon_class_test::WeaponClassTest
{
protected:
    RoadblockManager& roadblocks() { return *module->modes.roadblockManager; }
    // Goes a full round: adds a roadblock, reads the offset the manager stored and ends it again.
    // Without the ending the table below would meet the limit of three held roadblocks.
    float OffsetFor(uint32_t seed, float width)
    {
        RoadblockRequest r;
        r.seed = seed;
        r.roadWidth = width;
        // A value that is in no row of the table, so an offset passed through from the request
        // would fail.
        r.lateralOffset = 1.0f;
        const RoadblockHandle h = roadblocks().AddRoadblock(r);
        EXPECT_TRUE(h.IsValid());
        const RoadblockRequest* stored = roadblocks().Find(h);
        EXPECT_NE(stored, nullptr);
        const float offset = stored != nullptr ? stored->lateralOffset : 0.0f;
        roadblocks().OnRoadblockEnded(h);
        return offset;
    }
};

TEST_F(RoadblockOffsetTest, TheOffsetComesFromTheSeedAndTheRoadWidth)
{
    struct Case
    {
        uint32_t seed;
        float width;
        float offset;
    };
    // Worked by hand from the generator's steps: r from the high word of the second step, the
    // side from bit 0 of the eleventh. 12.0 exactly is a narrow road.
    const Case cases[] = {
        {77, 12.0f, 2.3692846f},          {77, 12.5f, 4.7385693f},
        {0x80000001u, 12.0f, 2.3748298f}, {0x80000001u, 12.5f, 4.7496595f},
        {12345, 12.0f, -2.2543435f},      {12345, 12.5f, -4.5086870f},
        {0xDEADBEEFu, 0.0f, 2.1838353f},  {1, 30.0f, -4.7527094f},
        {2, 12.0f, -2.0802088f},          {4, 11.9f, -2.4879177f},
    };
    // The wide road doubles the narrow one's offset for the same seed: seed 77 gives 2.3692846 at
    // 12.0 and 4.7385693 at 12.5.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " width " << c.width);
        EXPECT_NEAR(OffsetFor(c.seed, c.width), c.offset, 2e-6f);
        // The same seed again: the same offset and side.
        EXPECT_NEAR(OffsetFor(c.seed, c.width), c.offset, 2e-6f);
    }
}

TEST_F(RoadblockOffsetTest, AFourthRoadblockIsRefusedAndChangesNothing)
{
    // The road width stays at its default, which counts as narrow: seed 1 gives -2.3763547 here,
    // half of its -4.7527094 at width 30 in the table above.
    RoadblockRequest r;
    std::vector<RoadblockHandle> held;
    for (uint32_t i = 0; i < 3; ++i)
    {
        r.seed = i + 1;
        r.position = {float(i), 0.0f, 0.0f, 0.0f};
        held.push_back(roadblocks().AddRoadblock(r));
        ASSERT_TRUE(held.back().IsValid());
    }
    r.seed = 99;
    r.position = {50.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(roadblocks().AddRoadblock(r).IsValid());
    EXPECT_EQ(roadblocks().GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const RoadblockRequest* stored = roadblocks().Find(held[i]);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->position.x, float(i));
        EXPECT_EQ(stored->seed, i + 1);
    }
    // The refused seed did not reach the generator: the first held one's offset stands.
    EXPECT_NEAR(roadblocks().Find(held[0])->lateralOffset, -2.3763547f, 2e-6f);
}

TEST(RoadblockSerials, TheSerialStartsAtZeroAndWrapsTo1AfterTheLast)
{
    RoadblockManager m;
    EXPECT_EQ(m.NextRoadblockSerial(), 0u);
    for (uint32_t want = 1; want <= 125; ++want)
        ASSERT_EQ(m.NextRoadblockSerial(), want);
    EXPECT_EQ(m.NextRoadblockSerial(), 1u);
    EXPECT_EQ(m.NextRoadblockSerial(), 2u);

    // The props' ids are the world's entity tags, which the helicopter's body and the spike strips
    // draw too: one drawn between two props is skipped, so no two entities ask for one key.
    DrawTagsUpTo(1023);
    EXPECT_EQ(m.NextPropId(), 1u);
    EXPECT_EQ(NextEntityTag(), 2u);
    for (uint32_t want = 3; want <= 1023; ++want)
        ASSERT_EQ(m.NextPropId(), want);
    // Here too the wrap skips 0, the id a freed slot holds.
    EXPECT_EQ(m.NextPropId(), 1u);
    RoadblockManager second;
    EXPECT_EQ(second.NextPropId(), 2u) << "a second manager goes on from the same counter";
}

// GoogleTest makes a new fixture, and so an empty manager, for each test, but the tag counter
// lives on between them; hence the draw in SetUp.
class RoadblockPropsTest : public testing::Test
{
protected:
    // The world's tags start over, so the first prop's id is 1.
    void SetUp() override { DrawTagsUpTo(1023); }
    RoadblockProp* Add(float x, float z = 0.0f) { return m.AddProp({x, 0.0f, z, 0.0f}); }
    std::vector<uint32_t> Ids()
    {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; RoadblockProp* p = m.PropAt(i); ++i)
            ids.push_back(p->propId);
        return ids;
    }
    RoadblockManager m;
};

TEST_F(RoadblockPropsTest, APropIsStaticWithTheNextIdAndFullListsRefuse)
{
    RoadblockProp* p = Add(3.0f, 4.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->propId, 1u);
    EXPECT_EQ(p->physicsState, -1);
    EXPECT_EQ(p->position.z, 4.0f);
    EXPECT_EQ(p->status.state, 0u);
    for (uint32_t i = 1; i < 64; ++i)
        ASSERT_NE(Add(float(i)), nullptr);
    EXPECT_EQ(m.GetPropCount(), 64u);
    EXPECT_EQ(Add(0.0f), nullptr);
    EXPECT_EQ(m.GetPropCount(), 64u);
    EXPECT_EQ(m.PropAt(63)->propId, 64u);
    EXPECT_EQ(m.PropAt(64), nullptr);
}

TEST_F(RoadblockPropsTest, WakeAndRemoveReachAtMostFourInTheirRadius)
{
    // Six props 0..25 m away, one at 40 m.
    for (float x : {0.0f, 5.0f, 10.0f, 14.9f, 16.0f, 29.9f, 40.0f})
        Add(x);
    const Vector4 at{0.0f, 0.0f, 0.0f, 0.0f};
    m.WakePropsNear(at);
    std::vector<int32_t> states;
    for (uint32_t i = 0; i < 7; ++i)
        states.push_back(m.PropAt(i)->physicsState);
    EXPECT_EQ(states, (std::vector<int32_t>{0, 0, 0, 0, -1, -1, -1}));
    // Props that are awake no longer count towards the four: the second call reaches the ones at
    // 16 and 29.9, and the one at 40 is still static after the third.
    m.WakePropsNear(at);
    m.WakePropsNear(at);
    EXPECT_EQ(m.PropAt(4)->physicsState, 0);
    EXPECT_EQ(m.PropAt(5)->physicsState, 0);
    EXPECT_EQ(m.PropAt(6)->physicsState, -1);

    // Only static props go: wake none, then remove from a second group.
    RoadblockManager fresh;
    DrawTagsUpTo(1023);
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 14.99f, 15.0f})
        fresh.AddProp({0.0f, 0.0f, x, 0.0f});
    fresh.PropAt(1)->physicsState = RoadblockProp::kPhysical;
    uint32_t ids[4] = {};
    // Prop 2 is physical and is passed over without using up one of the four, so 1, 3, 4 and 5 go.
    // The next call takes 6 and 7, at 6 and 14.99 m.
    EXPECT_EQ(fresh.RemovePropsNear(at, ids), 4u);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 4), (std::vector<uint32_t>{1, 3, 4, 5}));
    EXPECT_EQ(fresh.GetPropCount(), 4u);
    EXPECT_EQ(fresh.RemovePropsNear(at, ids), 2u);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 2), (std::vector<uint32_t>{6, 7}));
    // 15.0 away is not closer than 15.0, and the physical prop stays.
    ASSERT_EQ(fresh.GetPropCount(), 2u);
    EXPECT_EQ(fresh.PropAt(0)->propId, 2u);
    EXPECT_EQ(fresh.PropAt(1)->propId, 8u);
    EXPECT_EQ(fresh.RemovePropsNear(at, ids), 0u);
}

TEST_F(RoadblockPropsTest, ARemovedPropKeepsItsSlotUntilTheWorldHasAnswered)
{
    RoadblockProp* a = Add(0.0f);
    RoadblockProp* b = Add(100.0f);
    a->status.state = RequestStatus::kPending;
    b->status.state = RequestStatus::kPending;
    EXPECT_EQ(m.RemovePropsNear({0.0f, 0.0f, 0.0f, 0.0f}), 1u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2}));
    // Later props keep their slots: the world's answer lands where the command said.
    EXPECT_EQ(m.PropAt(0), b);
    // The first prop is off the list but its request is still pending, so a new prop must get
    // another slot; reusing that one would let the late answer land on the wrong prop.
    RoadblockProp* c = Add(200.0f);
    EXPECT_NE(c, a);
    a->status.state = RequestStatus::kDone;
    a->status.result = 0x12345;
    b->status.state = RequestStatus::kDone;
    b->status.result = 0xABCD0007;
    // The id is taken from the low part of the result: the 0xABCD above it does not show.
    EXPECT_EQ(b->VehicleWorldId(), 7u);
    m.ReleaseAnsweredSlots();
    EXPECT_EQ(a->inUse, 0);
    EXPECT_EQ(a->propId, 0u);
    EXPECT_EQ(Add(300.0f), a);
    // Prop 4 took the slot of the first prop but comes last: the list goes by order of adding, not
    // by slot.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 3, 4}));
}

TEST_F(RoadblockPropsTest, TheRadiiAreMeasuredFromTheGivenPointOnEveryAxis)
{
    // Away from the origin: a prop 14 m off on x, one 14 m off on y, one 14 m off on z, one 16 m.
    const Vector4 at{-200.0f, 30.0f, 500.0f, 0.0f};
    m.AddProp({-186.0f, 30.0f, 500.0f, 0.0f});
    m.AddProp({-200.0f, 16.0f, 500.0f, 0.0f});
    m.AddProp({-200.0f, 30.0f, 514.0f, 0.0f});
    m.AddProp({-200.0f, 30.0f, 484.0f, 0.0f});
    // This one is 400 m off, but would look like 0 m if the sign of the point's x were lost.
    m.AddProp({200.0f, 30.0f, 500.0f, 0.0f});
    uint32_t ids[4] = {};
    ASSERT_EQ(m.RemovePropsNear(at, ids), 3u);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), (std::vector<uint32_t>{1, 2, 3}));
    m.WakePropsNear(at);
    EXPECT_EQ(m.PropAt(0)->physicsState, 0);
    EXPECT_EQ(m.PropAt(1)->physicsState, -1);
}

TEST_F(RoadblockOffsetTest, AnEndedRoadblockMovesTheLaterOnesDownAndTheirHandlesStillFindThem)
{
    RoadblockRequest r;
    RoadblockHandle h[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        r.seed = 10 + i;
        r.position = {float(i) + 0.5f, 0.0f, 0.0f, 0.0f};
        h[i] = roadblocks().AddRoadblock(r);
    }
    roadblocks().OnRoadblockEnded(h[1]);
    EXPECT_EQ(roadblocks().GetCount(), 2u);
    EXPECT_EQ(roadblocks().Find(h[1]), nullptr);
    // Records close up, so index 1 now holds the third one, with x = 2 + 0.5 and seed 10 + 2. A
    // handle is therefore not an index: h[1] finds nothing although that place is filled.
    EXPECT_EQ(roadblocks().records[1].position.x, 2.5f);
    EXPECT_EQ(roadblocks().records[1].seed, 12u);
    ASSERT_NE(roadblocks().Find(h[2]), nullptr);
    EXPECT_EQ(roadblocks().Find(h[2])->position.x, 2.5f);
    EXPECT_EQ(roadblocks().Find(h[0])->position.x, 0.5f);
}

TEST_F(RoadblockPropsTest, RemoveAllEmptiesTheList)
{
    for (float x : {0.0f, 1.0f, 2.0f})
        Add(x);
    m.PropAt(0)->physicsState = RoadblockProp::kPhysical;
    uint32_t ids[64] = {};
    // Unlike RemovePropsNear, this takes physical props as well. No request was pending, so the
    // slots are free at once without ReleaseAnsweredSlots.
    EXPECT_EQ(m.RemoveAllProps(ids), 3u);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(m.GetPropCount(), 0u);
    EXPECT_FALSE(m.IsRoadblockProp(1));
    // Every slot is free again.
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_NE(Add(float(i)), nullptr);
}

TEST_F(RoadblockPropsTest, IsRoadblockPropCoversTheRunOfIdsAndItsWrap)
{
    EXPECT_FALSE(m.IsRoadblockProp(0));
    EXPECT_FALSE(m.IsRoadblockProp(1));
    DrawTagsUpTo(9);
    Add(0.0f);
    Add(0.0f);
    Add(0.0f); // 10, 11, 12
    struct Case
    {
        uint32_t order;
        bool want;
    };
    for (const Case& c : {Case{9, false}, Case{10, true}, Case{11, true}, Case{12, true}, Case{13, false}})
        EXPECT_EQ(m.IsRoadblockProp(c.order), c.want) << c.order;

    RoadblockManager wrapped;
    // The run of ids goes over the wrap, from 1022 to 2, so its first id is larger than its last
    // and a plain first <= id <= last would match nothing. 500 lies in the gap and must not match.
    DrawTagsUpTo(1021);
    for (int i = 0; i < 4; ++i)
        wrapped.AddProp({0.0f, 0.0f, 0.0f, 0.0f}); // 1022, 1023, 1, 2
    for (const Case& c : {Case{1021, false}, Case{1022, true}, Case{1023, true}, Case{1, true}, Case{2, true},
                          Case{3, false}, Case{500, false}})
        EXPECT_EQ(wrapped.IsRoadblockProp(c.order), c.want) << c.order;
}
} // namespace roadblock_manager_test
