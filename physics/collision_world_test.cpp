/*
 * Checks the collision world bottom-up, from the pair filter and contact records to collide items
 * run one at a time, whole physics steps and the island manager's frame. The fixtures build on one
 * another: a base one starts a physics world on a private arena, and later ones add scripted pair
 * tests, worker threads or hand-written contact lists. Scripted dispatchers stand in for the
 * narrow phase, so the number and content of the records are known and the tests can follow them
 * through the append arrays, sorting, run tables and summaries. Most tests read the world's public
 * tables directly, and several write them by hand to set a state that a step would otherwise
 * produce. Order matters throughout: construct before start, reset counts before posing, pose
 * before launching, and finish a launch before reading a list.
 */
#include "physics/collision_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"
#include "collision/hulls/convex_hull_test_support.h"
#include "core/memory/linear_arena.h"
#include "physics/collide_jobs.h"
#include "physics/contact_process_jobs.h"
#include "physics/joints.h"
#include "physics/physics_definition.h"
#include "physics/physics_job_set.h"
#include "physics/physics_object.h"
#include "physics/physics_shape.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace collision_world_test
{
// Matrices are used with row vectors here: rows 0 to 2 are the axes and row 3 is the position with
// w 1, which is why the tests read positions from rows[3].
constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A pure translation. Composed as local x body pose it simply adds: a local offset of (0.25, 0.75,
// -1.5) on a body at (10, 0, 5) ends at (10.25, 0.75, 3.5).
Matrix44 At(float x, float y, float z)
{
    Matrix44 m = kIdentity;
    m.rows[3] = Vector4{x, y, z, 1};
    return m;
}

// A concrete PhysicsObject for the tests. InitBase runs in the constructor, so a Holder can be
// passed to AddObject or given bodies and shapes by hand right after its declaration.
class Holder : public PhysicsObject
{
public:
    Holder() { InitBase(); }
};

// Base fixture: a started PhysicsWorld whose tables all lie in one block of memory that the
// fixture owns. The block must outlive every use of the world, so a derived TearDown does its own
// work first and calls this one last.
class CollisionWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The contact lists work in 128-byte units and a run block is 128 bytes, hence the
        // alignment. aligned_alloc wants a size that is a multiple of it, and 2 MiB is 16384 x
        // 128.
        memory = std::aligned_alloc(128, kBytes);
        arena.Init(memory, kBytes);
        // Construct comes before Start because it resets the table pointers: run after Start, it
        // would drop what Start had just placed in the arena.
        world.Construct(nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so no body runs against null
        // tables.
        ASSERT_TRUE(world.Start(&arena, nullptr));
    }
    void TearDown() override
    {
        // Runs while the arena memory is still there; the free comes last because the world's
        // tables point into it.
        ResetPhysicsJobBodies();
        std::free(memory);
    }

    // An upright body at rest with -9.81 as its gravity. Returns null once the body pool is used
    // up, which one test relies on to drain the pool, so a test that needs many bodies has to
    // check the result.
    RigidBody* NewBody(const Vector4& position = {0, 0, 0, 1})
    {
        Matrix44 pose = kIdentity;
        pose.rows[3] = position;
        return world.islandManager.CreateBody(pose, Vector4{1, 1, 1, 0}, Vector4{0, 0, 0, 0},
                                              KoMathVPU::Vector4Splat(1.0f), KoMathVPU::Vector4Splat(-9.81f));
    }
    CollisionWorld& cw() { return world.collisionWorld; }

    // Room enough for all the tables; the start test shows that 96 KiB is too little. Keep it a
    // multiple of 128 for aligned_alloc.
    static constexpr uint32_t kBytes = 2u << 20;
    void* memory = nullptr;
    LinearArena arena;
    PhysicsWorld world;
};

// --- Pair filter ---

TEST(CollisionPairFilter, RulesInOrder)
{
    using R = CollisionObjectRecord;
    // Flags 4 | 8 | 32 = 44: accepts unmarked and marked objects and may collide with the object
    // its group names. Group -1 means no group. The initialiser order is flags, group, body, owner
    // slot, paired object, kind, spare.
    const R plain = {4 | 8 | 32, -1, 1, 0, -1, 0, {}};
    // One pair of records with the expected verdict; the text is printed when the verdict differs,
    // since all cases share one expectation line.
    struct Case
    {
        const char* what;
        R a;
        R b;
        bool skip;
    };
    // Varies the three fields the cases are about and holds the owner slot and paired object
    // constant, so that a changed verdict can come only from flags, group or body.
    const auto with = [&plain](uint32_t flags, int16_t group, int16_t body)
    { return R{flags, group, body, 0, -1, 0, {}}; };
    // Flag sums: 44 is the plain set, 46 adds disabled, 45 adds own-group-only, 12 lacks 32. A
    // group names a body: A with group 2 is grouped under B with body 2, and that pair collides
    // when A has flag 32 and B has flag 1, while lacking either one skips it. The last two cases
    // differ in B's flag 1 alone: with it B wants partners grouped under its own body 2, A has no
    // group, and the pair turns from tested to skipped.
    const Case cases[] = {
        {"two bodies, no groups", plain, with(44, -1, 2), false},
        {"one body", plain, with(44, -1, 1), true},
        {"A disabled", with(44 | 2, -1, 1), with(44, -1, 2), true},
        {"B disabled", plain, with(46, -1, 2), true},
        {"one group", with(44, 5, 1), with(44, 5, 2), true},
        {"A grouped under B without flag 32", with(12, 2, 1), with(44, -1, 2), true},
        {"A grouped under B, flag 32, B without flag 1", with(44, 2, 1), with(44, -1, 2), true},
        {"A grouped under B, flag 32, B with flag 1", with(44, 2, 1), with(45, -1, 2), false},
        {"A marked, B not accepting marked", with(44 | 16, -1, 1), with(4 | 32, -1, 2), true},
        {"A marked, B accepting marked, A accepting unmarked", with(8 | 4 | 32 | 16, -1, 1),
         with(8 | 32, -1, 2), false},
        {"A marked, B unmarked, A not accepting unmarked", with(8 | 32 | 16, -1, 1), with(8 | 32, -1, 2),
         true},
        {"both marked and accepting marked", with(8 | 32 | 16, -1, 1), with(8 | 32 | 16, -1, 2), false},
        {"A unmarked, B not accepting unmarked", plain, with(8 | 32, -1, 2), true},
        {"A with flag 1 and B of another group", with(45, -1, 1), with(44, -1, 2), true},
        {"A with flag 1 and B grouped under A", with(45, -1, 1), with(44, 1, 2), false},
        {"B with flag 32 grouped under A with flag 1", with(45, -1, 1), with(44 | 1, 1, 2), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldSkipPair(c.a, c.b), c.skip) << c.what;
    // A record paired with itself has equal bodies, so the one-body rule already refuses it.
    EXPECT_TRUE(ShouldSkipPair(plain, plain)) << "one record";
}

// --- Records ---

TEST(CollisionRecords, ImpactSummaryAccumulatesAndClears)
{
    ImpactSummary s;
    s.Clear();
    // The ids are unsigned, so the -1 that Clear stores reads as 0xFFFFFFFF. Slot 0 is a real slot
    // and could not mark an unused summary.
    EXPECT_EQ(s.ownerSlotA, 0xFFFFFFFFu);
    EXPECT_EQ(s.raceCarSlotB, 0xFFFFFFFFu);
    // The three vectors go to pointOnA, pointOnB and normal in that order. Over both calls
    // pointOnA.x is 1 + 1 = 2, pointOnB.z is 6 + 1 = 7 and normal.y is 1 + 1 = 2.
    ImpactSummary::Accumulate(s, Vector4{1, 2, 3, 0}, Vector4{4, 5, 6, 0}, Vector4{0, 1, 0, 0}, 1.0f);
    // The last argument is a weight and not a fixed step of one: 1 + 2 gives a count of 3,
    // repeated in all four lanes so that a whole vector can be divided by it.
    ImpactSummary::Accumulate(s, Vector4{1, 0, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{0, 1, 0, 0}, 2.0f);
    EXPECT_EQ(s.pointOnA.x, 2.0f);
    EXPECT_EQ(s.pointOnB.z, 7.0f);
    EXPECT_EQ(s.normal.y, 2.0f);
    EXPECT_EQ(s.count.x, 3.0f);
    EXPECT_EQ(s.count.w, 3.0f);
    // Relative velocity is no sum, so Accumulate leaves it at the 0 that Clear wrote.
    EXPECT_EQ(s.relativeVelocity.x, 0.0f);
}

// Fills a block in descending body order, so the sort has to reverse it completely. The run starts
// are tied to the bodies, which shows whether entries move as whole records or only their keys do.
TEST(CollisionRecords, RunBlockTakesTwentyOneAndSortsByBody)
{
    ContactRunBlock block{};
    // Item i stores body 20 - i with first 2i, so after sorting body i must still carry first 2 x
    // (20 - i): body 0 has 40 and body 20 has 0.
    for (int16_t i = 0; i < 21; ++i)
        EXPECT_TRUE(AppendContactRun(block, int16_t(20 - i), int16_t(2 * i), 2));
    // The 22nd entry is refused and the block stays as it was. The caller has to send the full
    // block on and begin another, or the run is lost.
    EXPECT_FALSE(AppendContactRun(block, 3, 0, 2));
    EXPECT_EQ(block.count, 21);
    block.SortByBody();
    for (int16_t i = 0; i < 21; ++i)
    {
        EXPECT_EQ(block.entries[i].body, i);
        EXPECT_EQ(block.entries[i].first, 2 * (20 - i));
    }
    // Bodies are 16-bit signed. Compared as unsigned, -1 would be 65535 and sort after 5; compared
    // as signed it comes first.
    ContactRunBlock negative{};
    AppendContactRun(negative, 5, 0, 2);
    AppendContactRun(negative, -1, 2, 2);
    negative.SortByBody();
    EXPECT_EQ(negative.entries[0].body, -1) << "bodies compare signed";
}

// --- Collide items ---

namespace script
{
// Plain variables are enough for this script, because the item tests call the collide functions on
// the test's own thread. The step tests run workers and use atomics in their own script.
int32_t g_count = 0;
int32_t g_calls = 0;
uint32_t g_lastBodyB = 0;
float g_lastMargin = 0.0f;

// Stands in for the narrow phase: writes g_count records and remembers the last body B and margin
// it was given. It reads no geometry, so shapes may be retyped freely in the tests, and it leaves
// the counter alone.
int32_t Dispatch(const PhysicsShape&, const PhysicsShape&, uint32_t bodyA, uint32_t bodyB, uint32_t ownerA,
                 uint32_t ownerB, const Vector4*, const Vector4& margin, int32_t*, ContactRecord* out,
                 int32_t capacity)
{
    ++g_calls;
    g_lastBodyB = bodyB;
    g_lastMargin = margin.x;
    // A dispatcher must not write past the capacity it is handed. With g_count 60 and a capacity
    // of 270 all 60 records fit and are returned.
    const int32_t n = g_count < capacity ? g_count : capacity;
    for (int32_t i = 0; i < n; ++i)
    {
        out[i].Reset();
        // Records are numbered from 1 in point1.x, so the tests can see that they reach the list
        // in order and without gaps.
        out[i].point1 = Vector4{float(i + 1), 0, 0, 0};
        // The bodies go in the first tag pair and the owners in the second. The cast keeps 0xFFFF,
        // the value for a side without a body, as it is.
        out[i].tag1First = uint16_t(bodyA);
        out[i].tag1Second = uint16_t(bodyB);
        out[i].tag2First = uint16_t(ownerA);
        out[i].tag2Second = uint16_t(ownerB);
    }
    return n;
}
} // namespace script

// Runs collide items one by one, without a scheduler, into lists owned by the fixture. The world
// supplies just the shape slots and object records, so list limits can be small and a full list is
// easy to reach.
class CollideItemTest : public CollisionWorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the bodies, shapes and the record table used below
        // all need a started world.
        CollisionWorldTest::SetUp();
        script::g_calls = 0;
        bodyA = NewBody();
        bodyB = NewBody();
        hull = cw().AddBoxShape(*bodyA, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
        box = cw().AddBoxShape(*bodyB, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
        // Shares body A with the hull. Hull against otherBox is therefore the one-body case, and
        // box against otherBox the case of two bodies with no hull between them.
        otherBox = cw().AddBoxShape(*bodyA, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
        ASSERT_NE(otherBox, nullptr);
        hull->type = uint32_t(ShapeType::ConvexHull); // the scripted test reads no hull
        // A box slot relabelled as a mesh. It has no triangles, which is fine because the scripted
        // dispatcher does not look at the shape.
        mesh = cw().AddBoxShape(*bodyB, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
        mesh->type = uint32_t(ShapeType::TriangleMesh);
        parameters.stepLength = KoMathVPU::Vector4Splat(1.0f / 60.0f);
        // Deliberately unlike the 0.25 that PairOf puts in a pair: the margin the dispatcher
        // receives tells which of the two sources a job used.
        parameters.contactMargin = KoMathVPU::Vector4Splat(2.0f);
        parameters.objectRecords = cw().objectRecords;
        parameters.shapeSlots = cw().shapeSlots;
        parameters.slotCount = kCollisionShapeSlots;
        parameters.outP = &outP;
        parameters.outQ = &outQ;
        parameters.outR = &outR;
        parameters.dispatch = &script::Dispatch;
        // Two contact records make a 128-byte unit, so the 60 records are 30 units. Counts read
        // back from the array are units, not records.
        outP.Init(list, sizeof list, kContactUnitBytes, nullptr, 0);
        outP.Reset();
        // P and Q share the same storage. That works because a test here runs either pair items,
        // which write P, or mesh items, which write Q, and not both.
        outQ.Init(list, sizeof list, kContactUnitBytes, nullptr, 0);
        outQ.Reset();
        outR.Init(blocks, sizeof blocks, sizeof(ContactRunBlock), nullptr, 0);
        outR.Reset();
    }
    // Builds a broad-phase pair the way the jobs expect it: two shape slots and a margin. The slot
    // is the shape's ownerEntry, which also indexes the object records.
    ko::physics::BroadPhasePair PairOf(const PhysicsShape* a, const PhysicsShape* b)
    {
        return {uint16_t(a->ownerEntry), uint16_t(b->ownerEntry), 0.25f};
    }

    RigidBody* bodyA = nullptr;
    RigidBody* bodyB = nullptr;
    PhysicsShape* hull = nullptr;
    PhysicsShape* box = nullptr;
    PhysicsShape* otherBox = nullptr;
    PhysicsShape* mesh = nullptr;
    CollideParameters parameters;
    AtomicAppendArray outP, outQ, outR;
    ContactRecord list[60];
    ContactRunBlock blocks[4];
};

// Follows an odd number of records through one job. Setting up the context takes a reference on P
// and finishing gives it back; the list is read after that, when the job's last units are in.
TEST_F(CollideItemTest, ThreeRecordsTakeTwoUnitsAndTheFourthIsEmpty)
{
    auto context = std::make_unique<PairCollideContext>();
    SetUpPairCollide(*context, parameters);
    EXPECT_EQ(outP.ReferenceCounter(), 1u) << "the job writes P";
    script::g_count = 3;
    const ko::physics::BroadPhasePair pair = PairOf(hull, box);
    CollidePairItem(context.get(), &pair, 0);
    EXPECT_EQ(script::g_calls, 1);
    EXPECT_EQ(script::g_lastMargin, 0.25f) << "the pair's value is the margin";
    FinishPairContacts(context.get());
    EXPECT_EQ(outP.ReferenceCounter(), 0u);
    // Three records need two units of two, so the list holds four records. Readers that walk whole
    // units must test for the empty partner, here list[3], whose bodies are both 0xFFFF.
    ASSERT_EQ(outP.BeginRead(), 2u);
    EXPECT_EQ(list[0].point1.x, 1.0f);
    EXPECT_EQ(list[2].point1.x, 3.0f);
    EXPECT_EQ(list[0].tag1First, bodyA->GetIndex());
    EXPECT_EQ(list[3].tag1First, 0xFFFF);
    EXPECT_EQ(list[3].tag1Second, 0xFFFF);
}

// The call counter is the evidence here: a pair that is filtered out must not reach the
// dispatcher, so an empty output list alone would not be enough.
TEST_F(CollideItemTest, PairsWithoutAHullFillersAndSkippedPairsAreNeverTested)
{
    auto context = std::make_unique<PairCollideContext>();
    SetUpPairCollide(*context, parameters);
    script::g_count = 2;
    const ko::physics::BroadPhasePair boxes = PairOf(box, otherBox);
    // 0xFFFF is no valid slot. The broad phase pads its pair list with such entries, so a job has
    // to drop them before using the value as an index into the shape slots.
    const ko::physics::BroadPhasePair filler = {0xFFFF, 0xFFFF, 0.0f};
    const ko::physics::BroadPhasePair sameBody = PairOf(hull, otherBox);
    CollidePairItem(context.get(), &boxes, 0);
    CollidePairItem(context.get(), &filler, 1);
    CollidePairItem(context.get(), &sameBody, 2);
    EXPECT_EQ(script::g_calls, 0);
    // Hull and box would be tested as they stand, having different bodies and one hull. Giving
    // both the same group is the single change, so the missing call comes from the group rule in
    // ShouldSkipPair.
    cw().objectRecords[box->ownerEntry].group = 3;
    cw().objectRecords[hull->ownerEntry].group = 3;
    const ko::physics::BroadPhasePair grouped = PairOf(hull, box);
    CollidePairItem(context.get(), &grouped, 3);
    EXPECT_EQ(script::g_calls, 0) << "one group";
    FinishPairContacts(context.get());
    EXPECT_EQ(outP.BeginRead(), 0u);
}

// Space is claimed for a pair as a whole. The third pair wants 15 units with none left, so all its
// records go, and the count read back stays at 30 rather than 45.
TEST_F(CollideItemTest, AFullListDropsThePairsRecords)
{
    auto context = std::make_unique<PairCollideContext>();
    SetUpPairCollide(*context, parameters);
    script::g_count = 30;
    const ko::physics::BroadPhasePair pair = PairOf(hull, box);
    CollidePairItem(context.get(), &pair, 0); // 15 units of 30
    CollidePairItem(context.get(), &pair, 1); // 15 more: 30
    CollidePairItem(context.get(), &pair, 2); // no room
    FinishPairContacts(context.get());
    EXPECT_EQ(outP.BeginRead(), 30u);
}

// Follows 22 mesh items through both output lists. Item i takes unit i of Q and adds one run
// entry; a full block is sorted by body and sent to R, and the flush sends the part-filled one.
TEST_F(CollideItemTest, MeshItemsFillRunBlocksOfTwentyOne)
{
    auto context = std::make_unique<MeshCollideContext>();
    SetUpMeshCollide(*context, parameters);
    script::g_count = 1;
    // Fields in order: hull object, body, mesh object, vehicle slot, kind, spare. The mesh object
    // is a slot index just like the hull object.
    VehiclePairItem item = {int16_t(hull->ownerEntry), 0, int16_t(mesh->ownerEntry), 4, 0, {}};
    for (int16_t i = 0; i < 22; ++i)
    {
        // Bodies go down from 30 to 9 while the hull stays the same, so the run's body is seen to
        // come from the item and not from the hull's object record.
        item.body = int16_t(30 - i);
        CollideMeshItem(context.get(), &item, uint32_t(i));
    }
    EXPECT_EQ(script::g_lastBodyB, 0xFFFFu) << "the mesh side has no body";
    EXPECT_EQ(script::g_lastMargin, 2.0f) << "the world's contact margin";
    EXPECT_EQ(outR.Count(), 1u) << "the 21st entry sends the first block";
    // -1 as the hull marks padding. It takes neither a unit of Q nor a run entry, so the totals
    // stay at 22 units and 22 entries.
    const VehiclePairItem empty = {-1, -1, -1, -1, 0xFF, {}};
    CollideMeshItem(context.get(), &empty, 22);
    // Without the flush the last block, holding one entry, would stay in the context. The flush
    // also gives back the references on Q and R, checked at the end.
    FlushContactRuns(context.get());
    ASSERT_EQ(outR.BeginRead(), 2u);
    EXPECT_EQ(outQ.BeginRead(), 22u) << "one unit per item: the odd record gets an empty partner";
    EXPECT_EQ(blocks[0].count, 21);
    // The first block holds items 0 to 20, so bodies 30 down to 10, and is sorted before it is
    // sent: body 10 leads and body 30, from item 0 with first 0, is last.
    EXPECT_EQ(blocks[0].entries[0].body, 10);
    EXPECT_EQ(blocks[0].entries[20].body, 30);
    EXPECT_EQ(blocks[0].entries[20].first, 0);
    // The run counts two records although one was produced, because the empty partner belongs to
    // the unit. Whoever walks a run has to skip empty records.
    EXPECT_EQ(blocks[0].entries[20].count, 2);
    EXPECT_EQ(blocks[1].count, 1);
    EXPECT_EQ(blocks[1].entries[0].body, 9);
    // Item 21 took unit 21, and units hold two records, so its run starts at record 42.
    EXPECT_EQ(blocks[1].entries[0].first, 42) << "first record = 2 x the unit";
    EXPECT_EQ(outQ.ReferenceCounter(), 0u);
    EXPECT_EQ(outR.ReferenceCounter(), 0u);
}

// A run entry may exist only for records that really are in Q. An item dropped for want of room,
// or refused for its shape type, must therefore leave no entry pointing at records that were not
// stored.
TEST_F(CollideItemTest, MeshItemsWithoutRoomOrWithoutAHullWriteNoRun)
{
    auto context = std::make_unique<MeshCollideContext>();
    SetUpMeshCollide(*context, parameters);
    script::g_count = 60;
    VehiclePairItem item = {int16_t(hull->ownerEntry), 1, int16_t(mesh->ownerEntry), 4, 0, {}};
    CollideMeshItem(context.get(), &item, 0); // capacity 270: 60 records, 30 units, all of Q
    CollideMeshItem(context.get(), &item, 1); // Q full: dropped, no run
    VehiclePairItem boxItem = {int16_t(box->ownerEntry), 1, int16_t(mesh->ownerEntry), 4, 0, {}};
    CollideMeshItem(context.get(), &boxItem, 2);
    // The second item still reached the dispatcher: lack of room shows up when the records are
    // appended, after the pair test. The box item is turned away before the test.
    EXPECT_EQ(script::g_calls, 2) << "a box is no hull";
    FlushContactRuns(context.get());
    ASSERT_EQ(outR.BeginRead(), 1u);
    EXPECT_EQ(blocks[0].count, 1);
    EXPECT_EQ(outQ.BeginRead(), 30u);
}

// The world's construction wires the collision world to it; constructing the collision world
// again (as a restart does) lets go of everything it was given, the links included.
TEST_F(CollisionWorldTest, ConstructingAgainDropsEveryLinkAndTable)
{
    // These two links are set when the physics world is constructed and not by the collision world
    // itself, so the second Construct below leaves them null.
    EXPECT_EQ(cw().vehicleWorldState, &world);
    EXPECT_EQ(cw().islands, &world.islandManager);
    ASSERT_NE(cw().objectRecords, nullptr) << "the start placed the tables";
    ASSERT_NE(cw().listR, nullptr);
    ASSERT_NE(cw().runTable, nullptr);
    // Writes values that differ from the defaults, so the zeros and -1 checked below must come
    // from Construct and cannot be left over from the first one.
    cw().vehiclePairCount = 3;
    cw().countR = 4;
    cw().runCount = 9;
    cw().launchSlots[2] = 5;
    cw().Construct();
    EXPECT_EQ(cw().vehicleWorldState, nullptr);
    EXPECT_EQ(cw().islands, nullptr);
    EXPECT_EQ(cw().objectRecords, nullptr);
    EXPECT_EQ(cw().shapeTransforms, nullptr);
    EXPECT_EQ(cw().shapeSlots, nullptr);
    EXPECT_EQ(cw().collideDispatch, nullptr);
    EXPECT_EQ(cw().vehiclePairCount, 0u);
    // -1 is an idle launch slot. Slot numbers start at 0, so a zeroed array would claim that
    // launch slot 0 is in use.
    EXPECT_EQ(cw().launchSlots[2], -1);
    EXPECT_EQ(cw().summaryCount, 0u);
    // IsStarted looks at listP alone, which is why Construct has to clear that pointer along with
    // the other tables.
    EXPECT_FALSE(cw().IsStarted());
    EXPECT_EQ(cw().listP, nullptr);
    EXPECT_EQ(cw().listQ, nullptr);
    EXPECT_EQ(cw().listR, nullptr);
    EXPECT_EQ(cw().runTable, nullptr);
    EXPECT_EQ(cw().spareRecords, nullptr);
    EXPECT_EQ(cw().vehiclePairs, nullptr);
    EXPECT_EQ(cw().countR, 0u);
    EXPECT_EQ(cw().runCount, 0u);
}

// A start without an arena, or with one too small for the tables, is refused: the world stays
// unstarted, and the small arena keeps all it had.
TEST(CollisionWorldStart, NoArenaOrTooSmallAnArenaIsRefused)
{
    auto cw = std::make_unique<CollisionWorld>();
    cw->Construct();
    // A null arena gives false before any table is placed; the caller can test the result or
    // IsStarted, as both agree.
    EXPECT_FALSE(cw->Start(nullptr));
    EXPECT_FALSE(cw->IsStarted());
    EXPECT_EQ(cw->objectRecords, nullptr);

    constexpr uint32_t kSmall = 96u << 10;
    void* small = std::aligned_alloc(128, kSmall);
    LinearArena arena;
    arena.Init(small, kSmall);
    // An alignment unlike the 128 used for the block, so a Start that changes the arena's
    // alignment and fails to restore it on the failure path is caught below.
    arena.SetAlignment(16);
    EXPECT_FALSE(cw->Start(&arena));
    EXPECT_FALSE(cw->IsStarted());
    // A refused start takes no part of the arena: used size is 0 again, and the arena can serve
    // something else.
    EXPECT_EQ(arena.GetUsedSize(), 0u);
    EXPECT_EQ(arena.GetAlignment(), 16u) << "the arena's own alignment is put back";
    std::free(small);

    constexpr uint32_t kLarge = 2u << 20;
    void* large = std::aligned_alloc(128, kLarge);
    LinearArena enough;
    enough.Init(large, kLarge);
    EXPECT_TRUE(cw->Start(&enough));
    EXPECT_TRUE(cw->IsStarted());
    EXPECT_NE(cw->objectRecords, nullptr);
    // The tables take more than 96 KiB, which confirms that the small arena was refused for its
    // size and not for some other reason.
    EXPECT_GT(enough.GetUsedSize(), kSmall);
    // The world drops its table pointers before the memory goes; it is destroyed after the free
    // and must not hold on to the block.
    cw->Construct();
    std::free(large);
}

// Covers both ends of the table index and the reuse of a slot. Valid objects are 0 to 495; reads
// outside give null, and writes outside do nothing.
TEST_F(CollisionWorldTest, ObjectRecordsAndTransformsStayInTheTable)
{
    RigidBody* body = NewBody();
    PhysicsShape* box = cw().AddBoxShape(*body, At(1, 2, 3), Vector4{1, 1, 1, 0}, 0.0f, 44);
    ASSERT_NE(cw().GetObjectTransform(box->ownerEntry), nullptr);
    EXPECT_EQ(cw().GetObjectTransform(box->ownerEntry)->rows[3].y, 2.0f);
    cw().SetObjectTransform(box->ownerEntry, At(4, 5, 6));
    EXPECT_EQ(cw().GetObjectTransform(box->ownerEntry)->rows[3].z, 6.0f);
    // SetOwnerId writes the record's body field and does not ask whether a body 77 exists, so the
    // caller answers for the number.
    cw().SetOwnerId(box->ownerEntry, 77);
    EXPECT_EQ(cw().objectRecords[box->ownerEntry].body, 77);
    EXPECT_EQ(cw().GetObjectTransform(int32_t(kCollisionShapeSlots)), nullptr);
    EXPECT_EQ(cw().GetObjectTransform(-1), nullptr);
    // 496 is the first index past the table and -1 the last before it. There is no result to
    // compare: the two calls just have to return without touching memory outside the tables.
    cw().SetOwnerId(int32_t(kCollisionShapeSlots), 1);
    cw().SetObjectTransform(-1, kIdentity);

    // A mesh taking a freed slot starts from the identity, whatever the slot held before.
    PhysicsShape* mesh = cw().AddMeshShape(3);
    ASSERT_NE(mesh, nullptr);
    const int32_t slot = mesh->ownerEntry;
    // Marks the slot with a non-identity transform before it is freed, so a transform left over
    // from the former user would show after the reuse.
    cw().SetObjectTransform(slot, At(4, 5, 6));
    cw().FreeShape(mesh);
    PhysicsShape* again = cw().AddMeshShape(3);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->ownerEntry, slot) << "the freed slot is taken again";
    EXPECT_EQ(cw().GetObjectTransform(slot)->rows[3].z, 0.0f);
    EXPECT_EQ(cw().GetObjectTransform(slot)->rows[0].x, 1.0f);
    cw().FreeShape(again);

    // The mesh kind runs out: null, and no other kind's slot is taken.
    const int32_t used = cw().shapePool.GetUsedCount();
    int32_t meshes = 0;
    // Adds until null. The slot freed above is among them, which gives the full 64 of the mesh
    // kind; the pool's used count rises by the same 64.
    while (cw().AddMeshShape(0) != nullptr)
        ++meshes;
    EXPECT_EQ(meshes, 64);
    EXPECT_EQ(cw().shapePool.GetUsedCount(), used + 64);
    // Shape kinds have separate slots, so running out of meshes must not stop a box from being
    // added.
    EXPECT_NE(cw().AddBoxShape(*body, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44), nullptr);
}

// --- Wake-up ---

TEST_F(CollisionWorldTest, AWakeSpreadsAlongAChainInOneStep)
{
    // Body 0 stays awake while 1 and 2 are put to sleep. 2 touches only 1, so it can wake only
    // after 1 has been woken.
    RigidBody* bodies[3] = {NewBody(), NewBody(), NewBody()};
    PhysicsShape* shapes[3];
    for (int i = 0; i < 3; ++i)
        shapes[i] = cw().AddBoxShape(*bodies[i], kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
    for (int i = 1; i < 3; ++i)
    {
        bodies[i]->SetInactive(true);
        bodies[i]->SetRestTime(0.75f);
        // Sleep shows in two places, the body's inactive state and the disabled flag of its
        // shapes' records. Both are set by hand here and both must be undone by a wake, or the
        // pair filter would go on skipping the shape.
        cw().objectRecords[shapes[i]->ownerEntry].flags |= CollisionObjectRecord::kFlagDisabled;
    }
    ko::physics::BroadPhase& bp = cw().broadPhase;
    bp.pairCount = 0;
    // The pairs are in the unhelpful order: (1, 2) comes before (0, 1). One forward pass finds 1
    // and 2 both asleep, then wakes 1 and leaves 2, so the wake-up has to repeat its pass until
    // nothing changes. The filler between them must be stepped over.
    bp.pairs[bp.pairCount++] = {uint16_t(shapes[1]->ownerEntry), uint16_t(shapes[2]->ownerEntry), 0.0f};
    bp.pairs[bp.pairCount++] = {0xFFFF, 0xFFFF, 0.0f};
    bp.pairs[bp.pairCount++] = {uint16_t(shapes[0]->ownerEntry), uint16_t(shapes[1]->ownerEntry), 0.0f};
    world.WakeTouchedObjects();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(bodies[i]->IsInactive()) << i;
        // The rest time is kept in the w lane of the angular impulse. It is 0 again after a wake,
        // so the 0.75 set above does not count towards the next sleep.
        EXPECT_EQ(bodies[i]->angularImpulse.w, 0.0f) << i;
        EXPECT_EQ(cw().objectRecords[shapes[i]->ownerEntry].flags & CollisionObjectRecord::kFlagDisabled, 0u)
            << i;
    }
}

// Contact alone does not wake: one side has to be awake. Otherwise a resting pile would be woken
// by its own pairs at each step and could not sleep.
TEST_F(CollisionWorldTest, TwoSleepingNeighboursStayAsleep)
{
    RigidBody* a = NewBody();
    RigidBody* b = NewBody();
    PhysicsShape* sa = cw().AddBoxShape(*a, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
    PhysicsShape* sb = cw().AddBoxShape(*b, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
    for (auto [body, shape] : {std::pair{a, sa}, std::pair{b, sb}})
    {
        body->SetInactive(true);
        cw().objectRecords[shape->ownerEntry].flags |= CollisionObjectRecord::kFlagDisabled;
    }
    cw().broadPhase.pairCount = 1;
    cw().broadPhase.pairs[0] = {uint16_t(sa->ownerEntry), uint16_t(sb->ownerEntry), 0.0f};
    world.WakeTouchedObjects();
    EXPECT_TRUE(a->IsInactive());
    EXPECT_TRUE(b->IsInactive());
}

// --- Impact summaries ---

class ImpactSummaryTest : public CollisionWorldTest
{
protected:
    // Two bodies that stand for race cars. Records name bodies in the first tag pair and object
    // slots in the second, and the raceCars table turns a slot into a race-car number: slot 3 is
    // car 0 and slot 7 is car 1.
    void SetUp() override
    {
        CollisionWorldTest::SetUp();
        carA = NewBody();
        carB = NewBody();
        // -1 for all slots first, since 0 is a valid race-car number and would turn the other
        // objects into car 0.
        for (int32_t& c : raceCars)
            c = -1;
        raceCars[3] = 0;
        raceCars[7] = 1;
    }
    // A record between the two cars: point on A at (x, yA, 0), on B at (x, yB, 0), normal +y.
    void AddRecord(float x, float yA, float yB)
    {
        // Appends straight to P and raises its count, the state the pair jobs leave behind, so
        // summaries can be tested without running a collision.
        ContactRecord& r = cw().listP[cw().countP++];
        r.Reset();
        r.point1 = Vector4{x, yA, 0, 0};
        r.point2 = Vector4{x, yB, 0, 0};
        r.normal = Vector4{0, 1, 0, 0};
        r.tag1First = uint16_t(carA->GetIndex());
        r.tag1Second = uint16_t(carB->GetIndex());
        r.tag2First = 3;
        r.tag2Second = 7;
    }

    RigidBody* carA = nullptr;
    RigidBody* carB = nullptr;
    int32_t raceCars[kImpactObjectSlots];
    const Vector4 dt = KoMathVPU::Vector4Splat(1.0f / 60.0f);
};

// Three records between one pair of cars collapse into two summaries, one seen from each car. The
// mean of x is (0 + 1 + 2) / 3 = 1. The second summary has the points exchanged, and the normal
// and relative velocity negated.
TEST_F(ImpactSummaryTest, ThreeTouchingPointsGiveOneSummaryEachWay)
{
    carB->SetLinearVelocity(Vector4{0, -1, 0, 0});
    AddRecord(0, 0, 0.1f);
    AddRecord(1, 0, 0.1f);
    AddRecord(2, 0, 0.1f);
    cw().BuildImpactSummaries(dt, raceCars);
    ASSERT_EQ(cw().summaryCount, 2);
    const ImpactSummary* ab = cw().GetFirstImpact(0);
    const ImpactSummary* ba = cw().GetFirstImpact(1);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(cw().GetImpactCount(0), 1);
    EXPECT_EQ(ab->raceCarSlotB, 1u);
    EXPECT_EQ(ab->ownerSlotA, 3u);
    EXPECT_EQ(ab->ownerSlotB, 7u);
    EXPECT_EQ(ab->count.x, 3.0f);
    EXPECT_EQ(ba->count.z, 3.0f);
    EXPECT_NEAR(ab->pointOnA.x, 1.0f, 1e-6f);
    EXPECT_NEAR(ab->pointOnB.y, 0.1f, 1e-6f);
    EXPECT_NEAR(ba->pointOnA.y, 0.1f, 1e-6f) << "the mirror takes B's points as its own";
    EXPECT_NEAR(ab->normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(ba->normal.y, -1.0f, 1e-6f);
    // Relative velocity is B minus A: -1 - 0 = -1 for the summary of car 0, and 0 - (-1) = 1 for
    // its mirror.
    EXPECT_EQ(ab->relativeVelocity.y, -1.0f);
    EXPECT_EQ(ba->relativeVelocity.y, 1.0f);
    EXPECT_EQ(cw().GetFirstImpact(2), nullptr);
}

// The gap is (point on A - point on B) along the normal, and a record counts while that is not
// above 0. With the normal +y the three cases have gaps of -0.1, 0 and 0.1, so exact touching
// still counts.
TEST_F(ImpactSummaryTest, OnlyPointsComingApartAreIgnored)
{
    struct Case
    {
        const char* what;
        float yA, yB;
        int8_t summaries;
    };
    const Case cases[] = {
        {"overlapping", 0.0f, 0.1f, 2},
        {"just touching", 0.0f, 0.0f, 2},
        {"already apart", 0.1f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // The records stay in P from case to case; setting the count back to 0 lets the next
        // record overwrite the last one.
        cw().countP = 0;
        AddRecord(0, c.yA, c.yB);
        cw().BuildImpactSummaries(dt, raceCars);
        EXPECT_EQ(cw().summaryCount, c.summaries) << c.what;
    }
    // Points that meet now but part over the step are ignored too.
    cw().countP = 0;
    // Car A moves along the normal at 12, so over 1/60 it gains 0.2. The gap goes from -0.1 to
    // 0.1, and the record is left out although the points overlap now.
    carA->SetLinearVelocity(Vector4{0, 12, 0, 0});
    AddRecord(0, 0.0f, 0.1f);
    cw().BuildImpactSummaries(dt, raceCars);
    EXPECT_EQ(cw().summaryCount, 0);
    // A race car against another object gives none.
    carA->SetLinearVelocity(Vector4{0, 0, 0, 0});
    // Car A is at rest again, so the record would count once more. The table entry is the only
    // reason left for the zero: both sides need a race-car number.
    raceCars[7] = -1;
    cw().BuildImpactSummaries(dt, raceCars);
    EXPECT_EQ(cw().summaryCount, 0);
}

// Fills the summary table past its end. What does not fit must be dropped without harming the
// summaries already there or the per-car index.
TEST_F(ImpactSummaryTest, NoMoreThan32SummariesAreKept)
{
    // Eight race cars all touching: 28 pairs want 56 ordered summaries.
    RigidBody* cars[8];
    for (int32_t c = 0; c < 8; ++c)
    {
        cars[c] = NewBody();
        // Overwrites the fixture's entries for slots 3 and 7 too, so slots 0 to 7 are cars 0 to 7.
        // The records below can then use the car number as the owner slot.
        raceCars[c] = c;
    }
    for (int32_t a = 0; a < 8; ++a)
        for (int32_t b = a + 1; b < 8; ++b)
        {
            ContactRecord& r = cw().listP[cw().countP++];
            r.Reset();
            // Both points are the same, a gap of 0, which is enough to count as touching.
            r.point1 = r.point2 = Vector4{0, 0, 0, 0};
            r.normal = Vector4{0, 1, 0, 0};
            r.tag1First = uint16_t(cars[a]->GetIndex());
            r.tag1Second = uint16_t(cars[b]->GetIndex());
            r.tag2First = uint16_t(a);
            r.tag2Second = uint16_t(b);
        }
    cw().BuildImpactSummaries(dt, raceCars);
    EXPECT_EQ(cw().summaryCount, 32);
    int32_t total = 0;
    for (int32_t c = 0; c < 8; ++c)
        total += cw().GetImpactCount(c);
    // The per-car counts add up to the size of the table, so the index points at no summary that
    // was dropped and overlooks none that was kept.
    EXPECT_EQ(total, 32);
    for (int32_t k = 0; k + 1 < 32; ++k)
    {
        const ImpactSummary& x = cw().summaries[k];
        const ImpactSummary& y = cw().summaries[k + 1];
        // Strictly ascending by car A, then car B. Ordering by A puts the summaries of one car
        // next to each other, which lets a first index and a count describe them; strictness rules
        // out a pair listed twice.
        EXPECT_TRUE(x.raceCarSlotA < y.raceCarSlotA ||
                    (x.raceCarSlotA == y.raceCarSlotA && x.raceCarSlotB < y.raceCarSlotB))
            << k;
        // One record was given per pair, so each count is 1. A count above that would mean that
        // contacts of a pair without a summary were added to another pair's.
        EXPECT_EQ(x.count.x, 1.0f) << k;
    }
}

// The sort key is first body x 65536 + second body, after a flip that puts the smaller body first.
// With bodies 0, 1 and 2 for a, b and c, the records get keys 2, 1 and 2, and the empty one
// 0xFFFFFFFF, which puts it last.
TEST_F(ImpactSummaryTest, RecordsAreStoredSmallerBodyFirstAndSorted)
{
    RigidBody* other = NewBody();
    const uint16_t a = uint16_t(carA->GetIndex()), b = uint16_t(carB->GetIndex()),
                   c = uint16_t(other->GetIndex());
    const uint16_t pairs[4][2] = {{c, a}, {b, a}, {a, c}, {0xFFFF, 0xFFFF}};
    for (const auto& p : pairs)
    {
        ContactRecord& r = cw().listP[cw().countP++];
        r.Reset();
        // The w lanes get values of their own, 7, 9 and 0.5, so the test can tell whether a flip
        // exchanges whole vectors or just x, y and z.
        r.point1 = Vector4{1, 0, 0, 7};
        r.point2 = Vector4{2, 0, 0, 9};
        r.normal = Vector4{0, 1, 0, 0.5f};
        r.tag1First = p[0];
        r.tag1Second = p[1];
    }
    cw().BuildImpactSummaries(dt, raceCars);
    ASSERT_EQ(cw().countP, 4u);
    for (uint32_t i = 0; i + 1 < 4; ++i)
    {
        const ContactRecord& r = cw().listP[i];
        const ContactRecord& n = cw().listP[i + 1];
        EXPECT_LE(uint32_t(r.tag1First) * 65536u + r.tag1Second,
                  uint32_t(n.tag1First) * 65536u + n.tag1Second);
    }
    const ContactRecord& flipped = cw().listP[0];
    EXPECT_EQ(flipped.tag1First, a);
    EXPECT_EQ(flipped.tag1Second, b);
    // This was the (b, a) record. Flipping exchanges the points, so point1 takes x = 2 from
    // point2, and negates the normal to keep its sense relative to the first body.
    EXPECT_EQ(flipped.point1.x, 2.0f);
    EXPECT_EQ(flipped.point1.w, 7.0f) << "a flip leaves the w lanes";
    EXPECT_EQ(flipped.normal.y, -1.0f);
    EXPECT_EQ(cw().listP[3].tag1First, 0xFFFF)
        << "the empty record keeps its place at the end of the key order";
}

// The pair jobs append whole pairs in whatever order they finish: two pairs between the same two
// bodies (the chassis against a wheel and against the chassis, say) and one with a third body come
// out in the same order, byte for byte, whichever of them came first.
TEST_F(ImpactSummaryTest, ThePairListComesOutTheSameWhicheverJobAppendedFirst)
{
    RigidBody* other = NewBody();
    const uint16_t a = uint16_t(carA->GetIndex()), b = uint16_t(carB->GetIndex()),
                   c = uint16_t(other->GetIndex());
    // What one pair job appends in one go: a few records between the same two bodies, numbered
    // through subIndexFirst.
    struct Block
    {
        uint16_t first, second;
        uint16_t subIndex;
        float xs[3];
        uint32_t count;
    };
    // The first two blocks join the same two bodies but in opposite order, so after the flip all
    // five records have the same body key. Their order then has to be settled by other content of
    // the records, not by the order of arrival.
    const Block blocks[3] = {
        {b, a, 0x0103, {0.37f, -1.21f, 0.84f}, 3},
        {a, b, 0x0007, {-0.52f, 1.06f, 0.0f}, 2},
        {c, a, 0x0040, {2.13f, 0.0f, 0.0f}, 1},
    };
    const auto Append = [&](const Block& k)
    {
        for (uint32_t i = 0; i < k.count; ++i)
        {
            ContactRecord& r = cw().listP[cw().countP++];
            r.Reset();
            r.point1 = Vector4{k.xs[i], 0.12f * float(i), -0.31f, 0};
            r.point2 = Vector4{k.xs[i] + 0.05f, 0.12f * float(i) - 0.02f, -0.29f, 0};
            r.normal = Vector4{0.0f, 0.96f, 0.28f, 0};
            r.tag1First = k.first;
            r.tag1Second = k.second;
            r.subIndexFirst = uint16_t(k.subIndex + i);
            r.tag2First = 3;
            r.tag2Second = 7;
        }
    };
    // Three arrival orders, in which a different block comes first each time.
    const int orders[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 1, 0}};
    std::vector<ContactRecord> firstOrder;
    for (const auto& order : orders)
    {
        cw().countP = 0;
        for (int k : order)
            Append(blocks[k]);
        cw().BuildImpactSummaries(dt, raceCars);
        ASSERT_EQ(cw().countP, 6u);
        // The first order supplies the reference list; the later ones are compared with it.
        if (firstOrder.empty())
        {
            firstOrder.assign(cw().listP, cw().listP + 6);
            continue;
        }
        // Compares whole records. Comparing body keys alone would accept two records of the same
        // pair that had changed places.
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(std::memcmp(&cw().listP[i], &firstOrder[i], sizeof(ContactRecord)), 0)
                << "record " << i << " with blocks in the order " << order[0] << order[1] << order[2];
    }
}

// --- Adding objects ---

class AddObjectTest : public CollisionWorldTest
{
protected:
    // A box of the given half extents, placed relative to its body. A hull pointer can be set
    // afterwards to describe a hull shape instead.
    PhysicsShapeDefinition Box(const Matrix44& local, const Vector4& half)
    {
        PhysicsShapeDefinition d;
        d.local = local;
        d.dimensions = half;
        return d;
    }
    // A body at (10, 0, 5) with boxes from the caller's array, which has to live until AddObject
    // has read it. The inverse inertia given here is a placeholder for bodies with shapes, whose
    // own comes from the shapes' size.
    PhysicsBodyDefinition Body(float mass, const PhysicsShapeDefinition* boxes, uint32_t count)
    {
        PhysicsBodyDefinition d;
        d.pose = At(10, 0, 5);
        d.localInverseInertia = Vector4{1, 1, 1, 0};
        d.mass = mass;
        d.boxes = {boxes, count};
        return d;
    }
    // Keeps a pointer to the caller's bodies, so that array must outlive the AddObject call. Body
    // 0 is the main body. The chassis box is described in every definition, but is built only when
    // AddObject is asked for it.
    PhysicsDefinition Definition(const PhysicsBodyDefinition* bodies, uint32_t count)
    {
        PhysicsDefinition d;
        d.bodies = bodies;
        d.bodyCount = count;
        d.mainBody = 0;
        d.boundsCentre = Vector4{0, 0, 0, 0};
        d.boundsHalfSize = Vector4{1, 1, 2, 0};
        d.chassisCentre = Vector4{0, 1, 0, 0};
        d.chassisExtent = Vector4{1, 2, 3, 0};
        return d;
    }

    Holder object;
};

// With half extents (1, 2, 3) and mass 12, m/3 is 4: 4 x (4 + 9) = 52, 4 x (1 + 9) = 40 and 4 x (1
// + 4) = 20, stored inverted. The test then follows the new object through the slot table, the
// shape's record and the broad phase.
TEST_F(AddObjectTest, OneBoxGivesItsInertiaAndTheObjectItsPlace)
{
    const PhysicsShapeDefinition box = Box(kIdentity, Vector4{1, 2, 3, 0});
    const PhysicsBodyDefinition body = Body(12.0f, &box, 1);
    const PhysicsDefinition definition = Definition(&body, 1);
    ASSERT_EQ(world.AddObject(&object, 4, &definition, false), PhysicsWorld::AddStatus::Added);
    EXPECT_EQ(world.vehicles.objects[4], &object);
    ASSERT_EQ(object.bodyCount, 1);
    ASSERT_EQ(object.mainBodyIndex, 0);
    const RigidBody& b = *object.bodies[0];
    // The reverse map from body to object slot, which has to agree with vehicles.objects[4].
    EXPECT_EQ(world.vehicles.bodyToSlot[b.GetIndex()], 4);
    EXPECT_EQ(world.islandManager.GetGroup(int32_t(b.GetIndex())), 0xFFFF);
    EXPECT_FLOAT_EQ(b.linearImpulse.w, -9.81f) << "gravity in the body's w lane";
    EXPECT_FLOAT_EQ(b.GetMass().x, 12.0f);
    // m/3 (y^2 + z^2), m/3 (x^2 + z^2), m/3 (x^2 + y^2) with m = 12, inverted.
    EXPECT_NEAR(b.localInverseInertia.x, 1.0f / 52.0f, 1e-6f);
    EXPECT_NEAR(b.localInverseInertia.y, 1.0f / 40.0f, 1e-6f);
    EXPECT_NEAR(b.localInverseInertia.z, 1.0f / 20.0f, 1e-6f);
    ASSERT_EQ(object.shapeCount, 1);
    const PhysicsShape& shape = *object.shapes[0];
    EXPECT_EQ(shape.type, uint32_t(ShapeType::Box));
    EXPECT_EQ(shape.transform.rows[3].x, 10.0f) << "world transform = local x body pose";
    const CollisionObjectRecord& record = cw().objectRecords[shape.ownerEntry];
    EXPECT_EQ(record.flags, 44u);
    EXPECT_EQ(record.body, int16_t(b.GetIndex()));
    EXPECT_EQ(record.pairedObject, -1);
    EXPECT_EQ(cw().broadPhase.flags[shape.ownerEntry], 19);
    EXPECT_EQ(cw().broadPhase.owners[shape.ownerEntry], b.GetIndex());
    // The radius is in the w lane of the bounds: the square root of 1 + 4 + 9 = 14, plus 0 of the
    // shape's own margin, plus the world's 2.
    EXPECT_NEAR(cw().broadPhase.bounds[shape.ownerEntry].w, std::sqrt(14.0f) + 2.0f, 1e-5f)
        << "|extents| + the world's margin";
    // The offset matrix undoes the main body's first pose.
    const Matrix44 m = object.GetWorldMatrix();
    // The body was placed at (10, 0, 5), yet the object's matrix starts at the origin.
    EXPECT_NEAR(m.rows[3].x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.rows[3].z, 0.0f, 1e-6f);
    EXPECT_EQ(object.localBoundsMax.z, 2.0f);
    // No chassis shape, though the definition describes one: the last argument of AddObject was
    // false.
    EXPECT_EQ(object.chassisShape, nullptr);
}

// A body's hull becomes a hull shape of the object: its geometry, its local box from the hull's
// corners, the body's flags and broad-phase row, and its slot back when the object goes.
TEST_F(AddObjectTest, ABodysHullIsAShapeOfTheObjectWithItsHullsBox)
{
    // A box-shaped hull from (-0.9, -0.4, -2.1) to (0.9, 0.6, 1.9): centre (0, 0.1, -0.1), half
    // extents (0.9, 0.5, 2.0).
    std::vector<ko::collision::test::HullPoint> corners;
    // The bits of the index choose the corner: 4 for x, 2 for y, 1 for z. Corner 4 is (0.9, -0.4,
    // -2.1).
    for (uint32_t i = 0; i < 8; ++i)
        corners.push_back({i & 4 ? 0.9 : -0.9, i & 2 ? 0.6 : -0.4, i & 1 ? 1.9 : -2.1});
    // Six faces given as corner indices. {4, 6, 7, 5} are the corners with bit 4 set, the face at
    // x = 0.9. The corners run so that the cross product of the first two edges points outwards,
    // which a reordered list must keep.
    const ko::collision::test::TestHull hull(
        corners, {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}});
    const PhysicsShapeDefinition box = Box(At(0, -0.5f, 0), Vector4{0.5f, 0.25f, 0.75f, 0});
    // No half extents are given: for a hull they come from its corners, for instance (0.6 + 0.4) /
    // 2 = 0.5 in y with the centre at (0.6 - 0.4) / 2 = 0.1.
    PhysicsShapeDefinition shell = Box(At(0.25f, 0.75f, -1.5f), Vector4{});
    shell.hull = hull.hull();
    PhysicsBodyDefinition body = Body(6.0f, &box, 1);
    body.hulls = {&shell, 1};
    const PhysicsDefinition definition = Definition(&body, 1);
    ASSERT_EQ(world.AddObject(&object, 7, &definition, false), PhysicsWorld::AddStatus::Added);
    ASSERT_EQ(object.shapeCount, 2) << "the box and the hull";
    // A body's boxes are added before its hulls, so the hull is the second shape.
    const PhysicsShape& shape = *object.shapes[1];
    EXPECT_EQ(shape.type, uint32_t(ShapeType::ConvexHull));
    // The shape refers to the caller's hull and keeps no copy, so the hull has to stay alive as
    // long as the shape.
    EXPECT_EQ(shape.area.hull.hull, hull.hull());
    EXPECT_NEAR(shape.dimensions.x, 0.9f, 1e-6f);
    EXPECT_NEAR(shape.dimensions.y, 0.5f, 1e-6f);
    EXPECT_NEAR(shape.dimensions.z, 2.0f, 1e-6f);
    EXPECT_NEAR(shape.hullCentre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(shape.hullCentre.y, 0.1f, 1e-6f);
    EXPECT_NEAR(shape.hullCentre.z, -0.1f, 1e-6f);
    // The body stands at (10, 0, 5); the hull sits 0.25 right, 0.75 up and 1.5 back on it.
    EXPECT_EQ(shape.transform.rows[3].x, 10.25f);
    EXPECT_EQ(shape.transform.rows[3].y, 0.75f);
    EXPECT_EQ(shape.transform.rows[3].z, 3.5f);
    const RigidBody& b = *object.bodies[0];
    const CollisionObjectRecord& record = cw().objectRecords[shape.ownerEntry];
    EXPECT_EQ(record.flags, 44u);
    EXPECT_EQ(record.body, int16_t(b.GetIndex()));
    EXPECT_EQ(cw().broadPhase.flags[shape.ownerEntry], 19);
    EXPECT_EQ(cw().broadPhase.owners[shape.ownerEntry], b.GetIndex());
    EXPECT_NE(shape.ownerEntry, object.shapes[0]->ownerEntry);
    world.RemoveObject(&object);
    EXPECT_EQ(cw().shapePool.GetUsedCount(), 0) << "the hull's slot went back with the box's";
}

// Two unit cubes at x = -1 and x = 1 span -2 to 2. With mass 3, m/3 is 1, so the inertia is 1 + 1
// = 2 about x and 4 + 1 = 5 about y and z: the common box is used, not the sum of the two cubes.
TEST_F(AddObjectTest, TwoShapesTakeTheBoundingBoxAndTheFlagDropsFlag32)
{
    const PhysicsShapeDefinition boxes[2] = {Box(At(-1, 0, 0), Vector4{1, 1, 1, 0}),
                                             Box(At(1, 0, 0), Vector4{1, 1, 1, 0})};
    PhysicsBodyDefinition body = Body(3.0f, boxes, 2);
    body.noGroupCollision = 1;
    const PhysicsDefinition definition = Definition(&body, 1);
    ASSERT_EQ(world.AddObject(&object, 0, &definition, true), PhysicsWorld::AddStatus::Added);
    const RigidBody& b = *object.bodies[0];
    // The bounding box has half size (2, 1, 1): m/3 = 1.
    EXPECT_NEAR(b.localInverseInertia.x, 1.0f / 2.0f, 1e-6f);
    EXPECT_NEAR(b.localInverseInertia.y, 1.0f / 5.0f, 1e-6f);
    EXPECT_NEAR(b.localInverseInertia.z, 1.0f / 5.0f, 1e-6f);
    // noGroupCollision takes 32 off the usual 44 and leaves 12, both accept bits, on all shapes of
    // the body.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(cw().objectRecords[object.shapes[i]->ownerEntry].flags, 12u) << i;
    // The chassis box: centre lowered by 0.3 e.y, height 0.7 e.y, flags 32.
    ASSERT_NE(object.chassisShape, nullptr);
    // With chassis centre y = 1 and extent y = 2, the box centre is 1 - 0.3 x 2 = 0.4 and its half
    // height 0.7 x 2 = 1.4. The other extents stay as given.
    EXPECT_NEAR(object.chassisShapeOffset.rows[3].y, 0.4f, 1e-6f);
    EXPECT_NEAR(object.chassisShape->dimensions.y, 1.4f, 1e-6f);
    EXPECT_EQ(object.chassisShape->dimensions.z, 3.0f);
    // Flag 32 without 4 or 8: the chassis shape accepts neither unmarked nor marked objects.
    EXPECT_EQ(cw().objectRecords[object.chassisShape->ownerEntry].flags, 32u);
    EXPECT_NEAR(object.chassisShape->transform.rows[3].y, 0.4f, 1e-6f);
}

// Adding and removing have to balance in the shape pool, the body pool, the slot table and the
// body-to-slot map. An entry left behind would make the slot unusable or tie a reused body to the
// wrong object.
TEST_F(AddObjectTest, RemovingGivesEverythingBackAndFreesTheSlot)
{
    const PhysicsShapeDefinition box = Box(kIdentity, Vector4{1, 1, 1, 0});
    const PhysicsBodyDefinition body = Body(1.0f, &box, 1);
    const PhysicsDefinition definition = Definition(&body, 1);
    ASSERT_NE(world.AddObject(&object, 9, &definition, true), PhysicsWorld::AddStatus::Failed);
    // The box and the chassis box, which the true argument asked for.
    EXPECT_EQ(cw().shapePool.GetUsedCount(), 2);
    EXPECT_EQ(world.islandManager.bodyPool.GetLiveCount(), 1u);
    // Read before the removal, while the object still has its body; the number is needed
    // afterwards to check the map.
    const uint32_t bodyIndex = object.bodies[0]->GetIndex();
    // A taken slot is refused, even for the object that holds it. The removal after it still
    // brings both pools back to 0, so the refused call took nothing.
    EXPECT_EQ(world.AddObject(&object, 9, &definition, false), PhysicsWorld::AddStatus::Failed)
        << "slot taken";
    world.RemoveObject(&object);
    EXPECT_EQ(world.vehicles.objects[9], nullptr);
    EXPECT_EQ(cw().shapePool.GetUsedCount(), 0);
    EXPECT_EQ(world.islandManager.bodyPool.GetLiveCount(), 0u);
    EXPECT_EQ(world.vehicles.bodyToSlot[bodyIndex], -1);
    Holder later;
    EXPECT_EQ(world.AddObject(&later, 9, &definition, false), PhysicsWorld::AddStatus::Added);
    EXPECT_EQ(world.vehicles.objects[9], &later);
}

// Pins the layout of the two joint pools: kind, record size and number of records for each range,
// in the order the ranges are laid out. The record size has to match the joint type stored there,
// so a changed struct shows up here.
TEST_F(AddObjectTest, TheJointPoolsHoldTheirKindRanges)
{
    struct Range
    {
        uint32_t pool, kind, size, count;
    };
    const Range ranges[] = {{0, 1, 128, 64},  {0, 0, 256, 10},  {0, 4, 128, 64}, {0, 5, 128, 72},
                            {0, 7, 384, 72},  {0, 2, 128, 10},  {0, 6, 384, 10}, {0, 8, 128, 10},
                            {1, 1, 128, 100}, {1, 0, 128, 100}, {1, 2, 128, 100}};
    for (const Range& r : ranges)
    {
        const ko::physics::TypedPool& pool = world.islandManager.jointPools[r.pool];
        EXPECT_EQ(pool.GetRecordCount(r.kind), r.count) << r.pool << " " << r.kind;
        EXPECT_EQ(pool.GetRange(r.kind).recordSize, r.size) << r.pool << " " << r.kind;
    }
    // The range table names each range: pool A's eight, then pool B's three.
    for (uint32_t i = 0; i < 11; ++i)
    {
        // The flat table lists the eight ranges of pool 0 and then the three of pool 1, so its
        // index equals the row number in the table above.
        const ko::physics::TypedPoolRange& view = world.islandManager.jointRanges[i];
        EXPECT_EQ(view.kind, int32_t(ranges[i].kind)) << i;
        EXPECT_EQ(view.pool, &world.islandManager.jointPools[ranges[i].pool]) << i;
        EXPECT_EQ(view.base, view.pool->GetRangeRecord(ranges[i].kind, 0)) << i;
    }
    // All slots come before this number: 64 + 10 + 64 + 72 + 72 + 10 + 10 + 10 = 312 in pool 0 and
    // 3 x 100 = 300 in pool 1.
    EXPECT_EQ(world.islandManager.jointPools[0].GetNextSlot(), 312);
    EXPECT_EQ(world.islandManager.jointPools[1].GetNextSlot(), 300);
    EXPECT_EQ(world.islandManager.CreateJoint(0, 3), nullptr) << "no range of kind 3";
    EXPECT_EQ(world.islandManager.CreateJoint(1, 4), nullptr);
}

// Joints name bodies by their place in the definition, and AddObject turns that into pool indices.
// Joints it cannot build are left out and reported as Truncated, while the rest are still created:
// three of the five here.
TEST_F(AddObjectTest, JointsComeFromTheirPoolsBetweenTheirBodiesAndGoBack)
{
    const PhysicsShapeDefinition box = Box(kIdentity, Vector4{1, 1, 1, 0});
    const PhysicsBodyDefinition bodies[2] = {Body(100.0f, &box, 1), Body(10.0f, &box, 1)};
    PhysicsJointDefinition first[3];
    first[0].kind = Joint::kTypePointPair;
    first[0].bodyB = 1;
    first[0].first = Vector4{10, 0, 5, 0};
    // The points are given in the same space as the body's pose. Body 0 stands at (10, 0, 5), so
    // (10, -1, 5) becomes (0, -1, 0) on it.
    first[0].second = Vector4{10, -1, 5, 0};
    first[0].id = 7;
    first[1].kind = Joint::kTypeAngle;
    first[1].bodyB = 1;
    first[2].kind = 3; // no range of that kind
    PhysicsJointDefinition second[2];
    second[0].kind = 2;
    second[0].bodyA = 1;
    second[1].kind = 1;
    second[1].bodyB = 4; // no such body
    PhysicsDefinition definition = Definition(bodies, 2);
    // The first list draws on pool 0 and the second on pool 1, so kind 2 means a different joint
    // in each.
    definition.joints[0] = {first, 3};
    definition.joints[1] = {second, 2};
    ASSERT_EQ(world.AddObject(&object, 3, &definition, false), PhysicsWorld::AddStatus::Truncated);
    ASSERT_EQ(object.jointCount, 3);
    const int32_t a = int32_t(object.bodies[0]->GetIndex());
    const int32_t b = int32_t(object.bodies[1]->GetIndex());
    // The object stores joints by their common header. The cast back to the full type relies on
    // the header being the first member and on the type field being checked, as the next line
    // does.
    const auto* strut = reinterpret_cast<const PointPairJoint*>(object.joints[0]);
    EXPECT_EQ(strut->header.type, 1u);
    EXPECT_EQ(strut->header.bodyA, a);
    EXPECT_EQ(strut->header.bodyB, b);
    EXPECT_EQ(strut->header.id, 7);
    EXPECT_EQ(strut->localPoint2.y, -1.0f) << "the points taken on body A";
    EXPECT_EQ(object.joints[1]->type, 4u);
    EXPECT_EQ(object.joints[2]->bodyA, b);
    EXPECT_EQ(world.islandManager.jointPools[0].GetUsedCount(), 2);
    EXPECT_EQ(world.islandManager.jointPools[1].GetUsedCount(), 1);
    // A spring added after the definition's joints goes back with them.
    PointJoint* spring = world.islandManager.CreatePointJoint(*object.bodies[0], *object.bodies[1], Vector4{},
                                                              Vector4{}, Vector4{}, 0.0f, Vector4{}, -1);
    ASSERT_NE(spring, nullptr);
    ASSERT_TRUE(object.AddExtraJoint(&spring->header));
    EXPECT_EQ(world.islandManager.jointPools[1].GetUsedCount(), 2);
    world.RemoveObject(&object);
    EXPECT_EQ(world.islandManager.jointPools[0].GetUsedCount(), 0);
    EXPECT_EQ(world.islandManager.jointPools[1].GetUsedCount(), 0);
}

// Drains the body pool first. A failure at the main body has to leave the object slot, the object
// and the shape pool as they were, even with a chassis shape asked for.
TEST_F(AddObjectTest, NoBodyForTheMainBodyAddsNothing)
{
    std::vector<RigidBody*> taken;
    while (RigidBody* b = NewBody())
        taken.push_back(b);
    ASSERT_EQ(taken.size(), size_t(kPhysicsBodySlots));
    const PhysicsShapeDefinition box = Box(kIdentity, Vector4{1, 1, 1, 0});
    const PhysicsBodyDefinition body = Body(1.0f, &box, 1);
    const PhysicsDefinition definition = Definition(&body, 1);
    EXPECT_EQ(world.AddObject(&object, 2, &definition, true), PhysicsWorld::AddStatus::Failed);
    EXPECT_EQ(world.vehicles.objects[2], nullptr);
    EXPECT_EQ(object.mainBodyIndex, -1);
    EXPECT_EQ(object.bodyCount, 0);
    EXPECT_EQ(cw().shapePool.GetUsedCount(), 0);

    // One body back: the object goes in.
    world.islandManager.FreeBody(taken.back());
    // The same object goes into the same slot, which shows that the failed call left nothing
    // behind that stands in the way.
    EXPECT_EQ(world.AddObject(&object, 2, &definition, false), PhysicsWorld::AddStatus::Added);
}

// Too many parts are no failure: the object is added with what fits, and the caller learns of the
// cut from Truncated.
TEST_F(AddObjectTest, MoreBodiesOrShapesThanTheObjectHoldsAreCutAndReported)
{
    PhysicsShapeDefinition boxes[9];
    for (PhysicsShapeDefinition& b : boxes)
        b = Box(kIdentity, Vector4{1, 1, 1, 0});
    const PhysicsBodyDefinition manyShapes = Body(1.0f, boxes, 9);
    const PhysicsDefinition one = Definition(&manyShapes, 1);
    EXPECT_EQ(world.AddObject(&object, 1, &one, false), PhysicsWorld::AddStatus::Truncated);
    EXPECT_EQ(object.shapeCount, PhysicsObject::kMaxShapes);
    // Shapes are taken from the pool only for places the object has. One taken beyond its list
    // would have no owner to free it later.
    EXPECT_EQ(cw().shapePool.GetUsedCount(), PhysicsObject::kMaxShapes) << "no shape taken past the list";

    PhysicsBodyDefinition six[6];
    for (PhysicsBodyDefinition& b : six)
        b = Body(1.0f, nullptr, 0);
    const PhysicsDefinition sixBodies = Definition(six, 6);
    // A second object, because the first one is still in slot 1 and keeps its body and shapes.
    Holder second;
    EXPECT_EQ(world.AddObject(&second, 2, &sixBodies, false), PhysicsWorld::AddStatus::Truncated);
    EXPECT_EQ(second.bodyCount, PhysicsObject::kMaxBodies);
}

// --- Posing shapes ---

TEST_F(CollisionWorldTest, PosingFollowsTheBodyAndPairsTheMesh)
{
    // Put together by hand instead of through AddObject, so each part that posing depends on is
    // visible: a body, the main body index, shapes and a place in the object table.
    Holder object;
    RigidBody* body = NewBody(Vector4{0, 0, 0, 1});
    object.AddBody(body);
    object.mainBodyIndex = 0;
    PhysicsShape* hull = cw().AddBoxShape(*body, At(0, 1, 0), Vector4{1, 1, 1, 0}, 0.0f, 44);
    PhysicsShape* cylinder = cw().AddCylinderShape(*body, At(0, 0, 1), 1.0f, 1.0f, 0.0f, 44);
    object.AddShape(hull);
    object.AddShape(cylinder);
    world.vehicles.objects[5] = &object;

    Matrix44 pose = kIdentity;
    pose.rows[3] = Vector4{5, 0, 0, 1};
    // Moving the body does not move its shapes. Their transforms, broad-phase rows and records
    // follow at the next BeginStep.
    body->SetPose(pose);
    body->SetLinearVelocity(Vector4{1, 2, 3, 0});
    cw().BeginStep(world.vehicles.objects, kPhysicsVehicleSlots);
    EXPECT_EQ(hull->transform.rows[3].x, 5.0f);
    EXPECT_EQ(hull->transform.rows[3].y, 1.0f);
    EXPECT_EQ(cw().broadPhase.bounds[hull->ownerEntry].x, 5.0f);
    EXPECT_EQ(cw().broadPhase.velocities[hull->ownerEntry].z, 3.0f);
    // The row still has the x = 0 from when the cylinder was added, while its transform has moved
    // to 5. Code that needs a cylinder's current place must read the transform.
    EXPECT_EQ(cw().broadPhase.bounds[cylinder->ownerEntry].x, 0.0f) << "a cylinder's row is not updated";
    EXPECT_EQ(cylinder->transform.rows[3].x, 5.0f);
    // The owner slot is the object's index in the table passed to BeginStep.
    EXPECT_EQ(cw().objectRecords[hull->ownerEntry].ownerSlot, 5);
    EXPECT_EQ(cw().vehiclePairCount, 0u) << "no mesh, no vehicle pair item";

    // A mesh with triangles pairs every shape of the active object; the list is filled to 8.
    PhysicsShape* mesh = cw().AddMeshShape(5);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->type, uint32_t(ShapeType::TriangleMesh));
    EXPECT_EQ(cw().objectRecords[mesh->ownerEntry].ownerSlot, 5);
    EXPECT_EQ(cw().objectRecords[mesh->ownerEntry].body, -1);
    object.meshShape = mesh;
    cw().BeginStep(world.vehicles.objects, kPhysicsVehicleSlots);
    EXPECT_EQ(cw().vehiclePairCount, 0u) << "a mesh without triangles pairs nothing";
    // One batch is enough to make the mesh count as filled. Two shapes then give two items, and
    // the list is padded to 8, so items 2 to 7 are empty with hull -1.
    mesh->area.mesh.batchCount = 1;
    cw().BeginStep(world.vehicles.objects, kPhysicsVehicleSlots);
    ASSERT_EQ(cw().vehiclePairCount, 8u);
    EXPECT_EQ(cw().vehiclePairs[0].hullObject, hull->ownerEntry);
    EXPECT_EQ(cw().vehiclePairs[0].meshObject, mesh->ownerEntry);
    EXPECT_EQ(cw().vehiclePairs[0].vehicleSlot, 5);
    EXPECT_EQ(cw().vehiclePairs[2].hullObject, -1);
    EXPECT_EQ(cw().objectRecords[hull->ownerEntry].pairedObject, mesh->ownerEntry);

    // An inactive body: disabled, and no pair item.
    body->SetInactive(true);
    cw().BeginStep(world.vehicles.objects, kPhysicsVehicleSlots);
    EXPECT_EQ(cw().vehiclePairCount, 0u);
    EXPECT_NE(cw().objectRecords[hull->ownerEntry].flags & CollisionObjectRecord::kFlagDisabled, 0u);
    EXPECT_EQ(cw().objectRecords[hull->ownerEntry].pairedObject, -1);

    // Pair recording stops for every shape of the object.
    cw().StopPairRecording(object);
    EXPECT_EQ(cw().broadPhase.flags[hull->ownerEntry] & 16, 0);
    EXPECT_EQ(cw().broadPhase.flags[cylinder->ownerEntry] & 16, 0);
    // The table would otherwise keep a pointer to a local object that ends with this test.
    world.vehicles.objects[5] = nullptr;
}

// --- The step ---

namespace step_script
{
// Atomic because the dispatcher runs on worker threads, possibly several at once.
std::atomic<int32_t> g_calls{0};
std::atomic<int32_t> g_records{2};

// g_records records per pair (two unless a test says otherwise), the bodies as the job hands them.
int32_t Dispatch(const PhysicsShape&, const PhysicsShape&, uint32_t bodyA, uint32_t bodyB, uint32_t ownerA,
                 uint32_t ownerB, const Vector4*, const Vector4&, int32_t*, ContactRecord* out, int32_t)
{
    g_calls.fetch_add(1);
    const int32_t records = g_records.load();
    for (int32_t i = 0; i < records; ++i)
    {
        out[i].Reset();
        out[i].point1 = Vector4{0, 0, 0, 0};
        out[i].point2 = Vector4{0, 0, 0, 0};
        out[i].normal = Vector4{0, 1, 0, 0};
        out[i].tag1First = uint16_t(bodyA);
        out[i].tag1Second = uint16_t(bodyB);
        out[i].tag2First = uint16_t(ownerA);
        out[i].tag2Second = uint16_t(ownerB);
    }
    return records;
}
} // namespace step_script

// Runs whole steps with two overlapping cars, a scheduler with two workers and the scripted
// dispatcher. Tests commonly repeat a step with jobSet null, where the same work runs on the
// calling thread, to show that both ways end in the same lists.
class PhysicsStepTest : public CollisionWorldTest
{
protected:
    void SetUp() override
    {
        CollisionWorldTest::SetUp();
        // Set up before the worker threads exist, and freed in TearDown after they have stopped.
        ASSERT_TRUE(InitJobScratchBuffers(262144));
        JobSchedulerParameters parameters;
        parameters.allocator = &m_allocator;
        ASSERT_NE(manager.CreateScheduler(parameters), nullptr);
        Ot::Jobs::JobThreadParameters worker;
        Ot::Jobs::JobThreadParametersInit(worker);
        for (int i = 0; i < 2; ++i)
            ASSERT_GE(manager.AddThread(worker).slot, 0);
        jobs.Setup(&manager);
        // Opens the frame over the fixture's scratch memory; TearDown closes it before the manager
        // shuts down.
        jobs.BeginFrame(m_frame, sizeof m_frame);
        step_script::g_calls = 0;
        step_script::g_records = 2;
        // Set after the world is constructed, because Construct resets it to null, and null means
        // the real narrow phase.
        cw().collideDispatch = &step_script::Dispatch;
        // Two cars side by side, each one hull-typed box; one id each in the scene's pair list.
        for (int i = 0; i < 2; ++i)
        {
            // The bodies are 1 apart and the boxes reach 1 to each side, so they overlap from the
            // first step.
            RigidBody* body = NewBody(Vector4{float(i), 0, 0, 1});
            cars[i].AddBody(body);
            cars[i].mainBodyIndex = 0;
            PhysicsShape* shape = cw().AddBoxShape(*body, kIdentity, Vector4{1, 1, 1, 0}, 0.0f, 44);
            shape->type = uint32_t(ShapeType::ConvexHull);
            cars[i].AddShape(shape);
            world.vehicles.objects[10 + i] = &cars[i];
            ids[10 + i] = 500 + i;
        }
        // One entry of two ids, 500 and 501. They match the ids given to object slots 10 and 11,
        // which is how the broad phase learns that these two objects form a candidate pair.
        cw().vehiclePairSource.entries = pairEntries;
        cw().vehiclePairSource.entryCount = 1;
        cw().vehiclePairSource.vehicleIds = ids;
    }
    // The two cars as race cars 2 and 5.
    void NumberTheCars()
    {
        // The world asks this function for an object's race-car number. It goes by entryIndex, so
        // that field has to be set on both cars, and -1 means no race car.
        world.raceCarNumberOf = [](const PhysicsObject& object) -> int32_t {
            return object.entryIndex == 10 ? 2 : object.entryIndex == 11 ? 5 : -1;
        };
        cars[0].entryIndex = 10;
        cars[1].entryIndex = 11;
    }
    void TearDown() override
    {
        // The reverse of SetUp: close the frame, stop the workers, free their scratch buffers, and
        // only then release the world's memory, which a running job might still be using.
        jobs.EndFrame();
        manager.Shutdown();
        FreeJobScratchBuffers();
        CollisionWorldTest::TearDown();
    }

    // Declared before the object that installs it and before the manager, so it is constructed
    // first and destroyed last and outlives what is allocated through it.
    jobs_test::RecordingAllocator m_allocator;
    jobs_test::ScopedJobAllocator m_installed{&m_allocator};
    Ot::Jobs::JobManager manager;
    PhysicsJobSet jobs;
    alignas(128) uint8_t m_frame[kPhysicsFrameScratchBytes];
    Holder cars[2];
    int32_t ids[kPhysicsVehicleSlots] = {};
    uint16_t pairEntries[4] = {500, 501, 0, 0};
    const Vector4 dt = KoMathVPU::Vector4Splat(1.0f / 60.0f);
};

// One overlapping pair goes through two launches. If each launch took the whole list the
// dispatcher would be called twice and P would hold four records instead of two.
TEST_F(PhysicsStepTest, EachOverlapPairIsCollidedOnceWithOrWithoutWorkers)
{
    for (PhysicsJobSet* set : {&jobs, static_cast<PhysicsJobSet*>(nullptr)})
    {
        world.jobSet = set;
        step_script::g_calls = 0;
        world.Step(nullptr, nullptr, dt, 0);
        // One real pair and 15 fillers: the pair list is padded to a full group of 16.
        EXPECT_EQ(cw().broadPhase.pairCount, 16u);
        EXPECT_EQ(step_script::g_calls.load(), 1) << "the two launches share the pairs out";
        ASSERT_EQ(cw().countP, 2u);
        EXPECT_EQ(cw().countQ, 0u);
        EXPECT_EQ(cw().countR, 0u);
        EXPECT_EQ(cw().listP[0].tag2First, 10) << "the owner slot is the object's slot";
        EXPECT_LT(cw().listP[0].tag1First, cw().listP[0].tag1Second);
        // -1 everywhere means that the step has waited for all its launches and given the slots
        // back.
        for (int32_t slot : cw().launchSlots)
            EXPECT_EQ(slot, -1);
        EXPECT_EQ(world.vehicles.matrices[10].rows[3].x, 0.0f);
        EXPECT_EQ(world.vehicles.matrices[11].rows[3].x, 1.0f);
    }
    // An empty step changes nothing.
    cw().countP = 7;
    world.Step(nullptr, nullptr, Vector4{0, 0, 0, 0}, 0);
    EXPECT_EQ(cw().countP, 7u);
}

// Both cars share one mesh, so two items reach the mesh job. Each yields two records, 4 in Q, and
// the run merge makes one table entry per body, ascending, with first pointing at that body's
// records.
TEST_F(PhysicsStepTest, MeshContactsEndInOneRunPerBody)
{
    PhysicsShape* mesh = cw().AddMeshShape(10);
    ASSERT_NE(mesh, nullptr);
    mesh->area.mesh.batchCount = 1;
    cars[0].meshShape = mesh;
    cars[1].meshShape = mesh;
    for (PhysicsJobSet* set : {&jobs, static_cast<PhysicsJobSet*>(nullptr)})
    {
        world.jobSet = set;
        world.Step(nullptr, nullptr, dt, 0);
        EXPECT_EQ(cw().vehiclePairCount, 8u);
        EXPECT_EQ(cw().countR, 1u) << "the eight items make one group, so one job and one run block";
        EXPECT_EQ(cw().countQ, 4u);
        // Two real runs in a table padded to 16. Readers have to stop at entries whose valid field
        // is 0.
        ASSERT_EQ(cw().runCount, 16u);
        const uint16_t first = uint16_t(cars[0].bodies[0]->GetIndex());
        const uint16_t second = uint16_t(cars[1].bodies[0]->GetIndex());
        EXPECT_EQ(cw().runTable[0].body, int16_t(std::min(first, second)));
        EXPECT_EQ(cw().runTable[0].first, 0);
        EXPECT_EQ(cw().runTable[0].count, 2);
        EXPECT_EQ(cw().runTable[1].body, int16_t(std::max(first, second)));
        EXPECT_EQ(cw().runTable[1].first, 2);
        EXPECT_EQ(cw().runTable[2].valid, 0);
        EXPECT_EQ(cw().listQ[0].tag1First, std::min(first, second));
        EXPECT_EQ(cw().listQ[2].tag1First, std::max(first, second));
    }
}

// The staged path splits the step into posing, launching, finishing and sorting, called
// separately. Both cars are in the world, but just one is in the posed table, so results for the
// other would mean the wrong table was read.
TEST_F(PhysicsStepTest, TheStagedCollisionCollidesOnlyThePosedObjectsWithTheirMeshes)
{
    PhysicsShape* mesh = cw().AddMeshShape(10);
    ASSERT_NE(mesh, nullptr);
    mesh->area.mesh.batchCount = 1;
    cars[0].meshShape = mesh;
    cars[1].meshShape = mesh;
    PhysicsObject* posed[kPhysicsVehicleSlots] = {};
    posed[10] = &cars[0];
    for (PhysicsJobSet* set : {&jobs, static_cast<PhysicsJobSet*>(nullptr)})
    {
        world.jobSet = set;
        // The staged calls do not reset the counts, so this has to come first or the second round
        // would add to the results of the first.
        cw().ClearListCounts();
        cw().BeginStep(posed, kPhysicsVehicleSlots);
        EXPECT_EQ(cw().vehiclePairCount, 8u) << "one item padded to a group";
        ASSERT_TRUE(world.LaunchObjectCollision(dt));
        world.FinishObjectCollision();
        // Finishing again must do nothing: the launch slots are already -1, and the counts below
        // would show records taken over twice.
        world.FinishObjectCollision();
        EXPECT_EQ(cw().countQ, 2u) << "waited for once";
        EXPECT_EQ(cw().countP, 0u) << "no overlap pairs";
        // The records are in Q after the finish, but the run table is built here, so runCount may
        // be read only from this point on.
        world.SortObjectContacts(nullptr, nullptr);
        ASSERT_GE(cw().runCount, 2u);
        EXPECT_EQ(cw().runTable[0].body, int16_t(cars[0].bodies[0]->GetIndex()));
        EXPECT_EQ(cw().runTable[0].count, 2);
        EXPECT_EQ(cw().runTable[1].valid, 0) << "the other car was not posed";
        for (int32_t slot : cw().launchSlots)
            EXPECT_EQ(slot, -1);
    }
    // A world that has not started launches nothing.
    PhysicsWorld idle;
    idle.Construct(nullptr);
    EXPECT_FALSE(idle.LaunchObjectCollision(dt));
    idle.FinishObjectCollision();
    idle.SortObjectContacts(nullptr, nullptr);
}

// The staged step finds its own overlap pairs among the posed objects, without the scene's list.
TEST_F(PhysicsStepTest, TheStagedPairCollisionCollidesThePosedObjectsWithOneAnother)
{
    // Without the scene's list, a pair can come only from the posed objects themselves.
    cw().vehiclePairSource = ko::physics::VehiclePairSource{};
    PhysicsObject* posed[kPhysicsVehicleSlots] = {};
    posed[10] = &cars[0];
    posed[11] = &cars[1];
    for (PhysicsJobSet* set : {&jobs, static_cast<PhysicsJobSet*>(nullptr)})
    {
        world.jobSet = set;
        step_script::g_calls = 0;
        cw().ClearListCounts();
        cw().BeginStep(posed, kPhysicsVehicleSlots);
        // Returns true when there was a pair to collide. False, as further down, means nothing was
        // launched, and finishing is still allowed.
        EXPECT_TRUE(world.LaunchObjectPairCollision(posed, dt));
        world.FinishObjectCollision();
        world.FinishObjectCollision();
        EXPECT_EQ(step_script::g_calls.load(), 1);
        ASSERT_EQ(cw().countP, 2u) << "waited for once";
        EXPECT_EQ(std::min(cw().listP[0].tag2First, cw().listP[0].tag2Second), 10);
        for (int32_t slot : cw().launchSlots)
            EXPECT_EQ(slot, -1);
    }
    // One posed object has no pair; objects out of reach of each other have none either.
    posed[11] = nullptr;
    cw().ClearListCounts();
    cw().BeginStep(posed, kPhysicsVehicleSlots);
    EXPECT_FALSE(world.LaunchObjectPairCollision(posed, dt));
    world.FinishObjectCollision();
    EXPECT_EQ(cw().countP, 0u);
    posed[11] = &cars[1];
    // Each box has a broad-phase radius of about 1.73 + 2 = 3.73, so the two reach each other up
    // to about 7.46. At 40 apart there is no pair.
    cars[1].bodies[0]->position.x = 40.0f;
    cw().ClearListCounts();
    cw().BeginStep(posed, kPhysicsVehicleSlots);
    EXPECT_FALSE(world.LaunchObjectPairCollision(posed, dt));
    world.FinishObjectCollision();
    EXPECT_EQ(cw().countP, 0u);
    PhysicsWorld idle;
    idle.Construct(nullptr);
    EXPECT_FALSE(idle.LaunchObjectPairCollision(posed, dt));
}

// The scripted step leaves two touching records between race cars 2 and 5, so both directions get
// a summary with a count of 2.
TEST_F(PhysicsStepTest, ARaceCarPairGetsItsSummariesInTheStep)
{
    world.jobSet = &jobs;
    NumberTheCars();
    world.Step(nullptr, nullptr, dt, 0);
    EXPECT_EQ(cw().summaryCount, 2);
    ASSERT_NE(cw().GetFirstImpact(2), nullptr);
    EXPECT_EQ(cw().GetFirstImpact(2)->count.x, 2.0f);
    EXPECT_EQ(cw().GetFirstImpact(5)->raceCarSlotB, 2u);
}

// The pair list keeps its records from step to step and only its count starts again, so a step
// with fewer contacts than the one before leaves the earlier records past the count, still naming
// both cars and still touching: the summaries take only the records this step counted.
TEST_F(PhysicsStepTest, ASummaryTakesOnlyTheRecordsOfItsOwnStep)
{
    world.jobSet = &jobs;
    NumberTheCars();
    // The list takes records in twos, an odd one out padded with an empty record.
    const struct
    {
        int32_t records;
        uint32_t listed;
        int32_t summaries;
        float points;
    } steps[] = {{3, 4, 2, 3.0f}, {1, 2, 2, 1.0f}, {0, 0, 0, 0.0f}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.records);
        step_script::g_records = s.records;
        world.Step(nullptr, nullptr, dt, 0);
        ASSERT_EQ(cw().countP, s.listed);
        EXPECT_EQ(cw().summaryCount, s.summaries);
        if (s.summaries == 0)
        {
            EXPECT_EQ(cw().GetFirstImpact(2), nullptr);
            continue;
        }
        ASSERT_NE(cw().GetFirstImpact(2), nullptr);
        ASSERT_NE(cw().GetFirstImpact(5), nullptr);
        EXPECT_EQ(cw().GetFirstImpact(2)->count.x, s.points);
        EXPECT_EQ(cw().GetFirstImpact(5)->count.z, s.points);
    }
    // Past the last count lie the second step's record and the first step's third, between the
    // two cars, each with its empty partner.
    for (uint32_t i : {0u, 2u})
    {
        EXPECT_EQ(std::min(cw().listP[i].tag2First, cw().listP[i].tag2Second), 10) << i;
        EXPECT_EQ(std::max(cw().listP[i].tag2First, cw().listP[i].tag2Second), 11) << i;
        EXPECT_EQ(cw().listP[i + 1].tag1First, 0xFFFF) << i;
    }
}

TEST_F(PhysicsStepTest, EveryLaunchOfTheStepIsWaitedForSoTheSlotsComeBack)
{
    // More steps than there are launch slots: a launch left unwaited would use them up.
    world.jobSet = &jobs;
    for (int step = 0; step < 6; ++step)
    {
        SCOPED_TRACE(step);
        step_script::g_calls = 0;
        world.Step(nullptr, nullptr, dt, 0);
        EXPECT_EQ(step_script::g_calls.load(), 1) << "the pair is still collided";
        // Looks at the job set's own slots as well as the world's launch numbers: a world that
        // forgot a number without waiting would pass the second check and fail this one.
        for (uint32_t s = 0; s < kPhysicsLaunchSlotCount; ++s)
            EXPECT_EQ(jobs.GetSlot(int32_t(s)).busy, 0) << s;
        for (int32_t slot : cw().launchSlots)
            EXPECT_EQ(slot, -1);
    }
}

// The sleeping car's shape would be skipped by the pair filter, so the wake-up has to come before
// the pairs are collided. The loop puts the car back to sleep so that the path without workers is
// tested as well.
TEST_F(PhysicsStepTest, ASleepingCarTouchedByAnAwakeOneIsWokenInTheStep)
{
    for (PhysicsJobSet* set : {&jobs, static_cast<PhysicsJobSet*>(nullptr)})
    {
        world.jobSet = set;
        RigidBody& sleeper = *cars[1].bodies[0];
        sleeper.SetInactive(true);
        sleeper.SetRestTime(2.75f);
        world.Step(nullptr, nullptr, dt, 0);
        EXPECT_FALSE(sleeper.IsInactive());
        EXPECT_LT(sleeper.angularImpulse.w, 2.75f) << "its rest time starts again";
        EXPECT_EQ(cw().objectRecords[cars[1].shapes[0]->ownerEntry].flags & CollisionObjectRecord::kFlagDisabled,
                  0u);
        EXPECT_FALSE(cars[0].bodies[0]->IsInactive());
    }
}

// The island manager's frame over a started world.
class IslandFrameTest : public CollisionWorldTest
{
protected:
    // Runs the island manager's frame alone on contacts written by hand. No bodies belong to a
    // physics object here, so the class bytes that the frame reads about them are filled in by the
    // test.
    void SetUp() override
    {
        CollisionWorldTest::SetUp();
        std::memset(&classes, 0, sizeof classes);
        // Sets every byte to 0xFF, so no vehicle slot has a contact index until a test gives it
        // one; zero would name the first entry.
        std::memset(classes.contactIndex, 0xFF, sizeof classes.contactIndex);
    }
    RigidBody* NewBody(float x, float y) { return CollisionWorldTest::NewBody(Vector4{x, y, 0, 1}); }
    IslandManager& islands() { return world.islandManager; }
    // A world contact of the body, its point 0.01 under the plane y = 0.
    void AddGroundContact(const RigidBody& body, uint32_t flags = 0)
    {
        // Writes both parts that the frame needs, the record in Q and a run table entry that leads
        // to it. A record without a run would not be found by body.
        ContactRecord& r = cw().listQ[cw().countQ];
        r.Reset();
        r.point1 = Vector4{body.position.x, -0.01f, 0, 0};
        r.point2 = Vector4{body.position.x, 0, 0, 0};
        // The flags travel as raw bits in the w lane. Copying the bytes keeps the pattern, where
        // an assignment would convert the number to a float.
        std::memcpy(&r.point2.w, &flags, sizeof flags);
        r.normal = Vector4{0, 1, 0, 0};
        r.tag1First = uint16_t(body.GetIndex());
        // A run of one record: body, first, count, valid. It uses countQ as the record's index, so
        // the count may be raised only after this.
        cw().runTable[cw().runCount++] =
            ContactRunTableEntry{int16_t(body.GetIndex()), int16_t(cw().countQ), 1, 1};
        ++cw().countQ;
    }
    // The step length and its inverse are passed separately and have to agree: 1/60 and 60.
    void Frame()
    {
        const Vector4 dt = KoMathVPU::Vector4Splat(1.0f / 60.0f);
        islands().Frame(reinterpret_cast<const uint8_t*>(&classes), dt, KoMathVPU::Vector4Splat(60.0f));
    }

    PhysicsObjectBytes classes;
};

// Three free bodies give three islands, and after one frame each falls at 9.81 / 60 = 0.1635. A
// joint between a and b merges theirs, which leaves {a, b} and {c}.
TEST_F(IslandFrameTest, EveryBodyIsAnIslandThatFallsWhileAJointJoinsTwo)
{
    RigidBody* a = NewBody(0, 5);
    RigidBody* b = NewBody(3, 5);
    RigidBody* c = NewBody(6, 5);
    ASSERT_NE(c, nullptr);
    Frame();
    EXPECT_EQ(islands().builder->GetIslandCount(), 3u);
    EXPECT_NEAR(a->linearVelocity.y, -9.81f / 60.0f, 1e-5f);
    EXPECT_EQ(islands().frames, 1u);

    Joint* joint = islands().CreateJoint(0, Joint::kTypeAngle);
    ASSERT_NE(joint, nullptr);
    // Init comes before SetBodies: it prepares the joint's record, and the bodies are then entered
    // in it.
    reinterpret_cast<AngleJoint*>(joint)->Init();
    joint->SetBodies(int32_t(a->GetIndex()), int32_t(b->GetIndex()), 1);
    Frame();
    ASSERT_EQ(islands().builder->GetIslandCount(), 2u);
    EXPECT_EQ(islands().builder->GetIsland(0).bodyCount, 2);
    EXPECT_EQ(islands().builder->GetIsland(0).constraintCounts[5], 1) << "pool kind 4, plus one";
}

// One ground contact on a body of class 3 becomes one contact set with one row. The row list is
// padded to an even number, so the total is 2 while the set still counts 1.
TEST_F(IslandFrameTest, AWorldContactBecomesTheBodysSetAndHoldsItUp)
{
    RigidBody* body = NewBody(0, 0);
    classes.kind[body->GetIndex()] = 3;
    AddGroundContact(*body);
    Frame();
    ASSERT_EQ(islands().bodySetCount, 1u);
    const BodyContactSet& set = islands().bodySets[0];
    EXPECT_EQ(set.rowCount, 1);
    EXPECT_EQ(set.meanTarget.w, 0.8f) << "rough ground";
    EXPECT_EQ(islands().rowCount, 2u) << "rows go out in pairs";
    EXPECT_EQ(islands().builder->GetIsland(0).familyCounts[0], 1);
    EXPECT_GT(body->position.y, 0.0f) << "pushed out of the ground";
    // The second restitution sub-step takes out the first one's gravity; the last gravity stays.
    EXPECT_NEAR(body->linearVelocity.y, -9.81f / 120.0f, 1e-4f) << "not falling through it";
}

TEST_F(IslandFrameTest, ARaceCarsContactIsAVehicleSetWhoseMemoryLastsToTheNextStep)
{
    RigidBody* body = NewBody(0, 0);
    const uint32_t b = body->GetIndex();
    classes.kind[b] = 1;
    // The path to the value runs over three tables: the body's vehicle slot is 5, contactIndex[5]
    // is 2, and contactValue[2] is 0.25, which arrives in the set's forcedParams. Index 2 also
    // picks the surface record.
    classes.vehicleSlot[b] = 5;
    classes.contactIndex[5] = 2;
    classes.contactValue[2] = 0.25f;
    body->SetLinearVelocity(Vector4{0, 0, 10, 0});
    AddGroundContact(*body);
    Frame();
    ASSERT_EQ(islands().vehicleSetCount, 1u);
    EXPECT_EQ(islands().bodySetCount, 0u);
    EXPECT_EQ(islands().vehicleSets[0].forcedParams.w, 0.25f);
    EXPECT_EQ(islands().surfaceRecords[2].updateCount, 1);
    // The contact lists are not cleared between the frames, so the same contact is handled again.
    // The count of 2 shows that the surface record was carried over and not started afresh.
    Frame();
    EXPECT_EQ(islands().surfaceRecords[2].updateCount, 2);
    EXPECT_EQ(islands().builder->GetIsland(0).familyCounts[2], 1);
}

// Three records between a and b overlap by 0.1 each. They have to end in one set of three rows,
// and the contact must join the two bodies in one island just as a joint would.
TEST_F(IslandFrameTest, ContactsBetweenTwoBodiesMakeOnePairSetAndOneIsland)
{
    RigidBody* a = NewBody(0, 1);
    RigidBody* b = NewBody(0, 0);
    for (int i = 0; i < 3; ++i)
    {
        ContactRecord& r = cw().listP[cw().countP++];
        r.Reset();
        r.point1 = Vector4{float(i) * 0.1f, 0.45f, 0, 0};
        r.point2 = Vector4{float(i) * 0.1f, 0.55f, 0, 0};
        r.normal = Vector4{0, 1, 0, 0};
        r.tag1First = uint16_t(a->GetIndex());
        r.tag1Second = uint16_t(b->GetIndex());
    }
    // A fourth record left as Reset makes it. It completes the second unit of two, as the pair
    // jobs would, and must not become a row.
    cw().listP[cw().countP++].Reset();
    Frame();
    ASSERT_EQ(islands().pairSetCount, 1u);
    EXPECT_EQ(islands().pairSets[0].rowCount, 3);
    EXPECT_EQ(islands().pairRowCount, 3u);
    EXPECT_EQ(islands().builder->GetIslandCount(), 1u);
    EXPECT_GT(a->position.y - b->position.y, 1.05f) << "pushed apart by the overlap";
}
// Takes all 100 joints of one kind, then checks that the next creation gives null and that freeing
// one makes room for exactly one more.
TEST_F(IslandFrameTest, SecondPoolCreatorsStopWhenTheirKindIsFull)
{
    RigidBody* a = NewBody(0, 1);
    RigidBody* b = NewBody(0, 0);
    const Vector4 zero{0, 0, 0, 0};
    PointJoint* first = nullptr;
    for (int i = 0; i < 100; ++i)
    {
        PointJoint* j = islands().CreatePointJoint(*a, *b, a->position, b->position, Vector4{1, 2, 3, 4},
                                                   0.5f, zero, int16_t(i));
        ASSERT_NE(j, nullptr) << i;
        // Keeps the first joint, whose fields are checked and which is then freed.
        first = first != nullptr ? first : j;
    }
    EXPECT_EQ(islands().CreatePointJoint(*a, *b, a->position, b->position, zero, 0.0f, zero, 100), nullptr);
    EXPECT_EQ(first->header.bodyB, int32_t(b->GetIndex()));
    EXPECT_EQ(first->anchorA.w, 0.5f);
    EXPECT_TRUE(islands().FreeJointB(first));
    EXPECT_FALSE(islands().FreeJointA(first)) << "not a record of the first pool";
    EXPECT_NE(islands().CreatePointJoint(*a, *b, a->position, b->position, zero, 0.0f, zero, 101), nullptr);
    ThreeBodyJoint* three =
        islands().CreateThreeBodyJoint(*a, *b, *a, Vector4Splat(-0.5f), Vector4Splat(0.5f), 7);
    ASSERT_NE(three, nullptr);
    // The limits are given in radians and stored in degrees: 0.5 x 180 / pi = 28.64789.
    EXPECT_NEAR(three->upperAngles.x, 28.64789f, 1e-4f);
    AxisJoint* axis = islands().CreateAxisJoint(*a, *b, Vector4{0, 1, 0, 0}, zero, zero, 8);
    ASSERT_NE(axis, nullptr);
    // All three kinds become references of their constraint kinds (pool kind + 17).
    Frame();
    // 100 created, one freed and one created again make 100. Pool kinds 0, 1 and 2 appear as
    // constraint kinds 17, 18 and 19.
    EXPECT_EQ(islands().builder->GetIsland(0).constraintCounts[17], 100);
    EXPECT_EQ(islands().builder->GetIsland(0).constraintCounts[18], 1);
    EXPECT_EQ(islands().builder->GetIsland(0).constraintCounts[19], 1);
}

// --- Scene handles and exclusion planes ---

TEST_F(CollisionWorldTest, HandlesAreMeshesThatGoBack)
{
    // A handle is the mesh's slot plus one, which keeps 0 free to mean none even though slot 0
    // exists.
    const uint32_t handle = cw().AllocateSceneHandle(7);
    ASSERT_NE(handle, 0u);
    PhysicsShape* mesh = cw().GetSceneShape(handle);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->type, uint32_t(ShapeType::TriangleMesh));
    EXPECT_EQ(uint32_t(mesh->ownerEntry) + 1, handle);
    EXPECT_EQ(cw().GetSceneShape(0), nullptr);
    // Handle 497 would be slot 496, one past the 496 shape slots.
    EXPECT_EQ(cw().GetSceneShape(497), nullptr);

    cw().ReleaseSceneHandle(handle);
    EXPECT_EQ(cw().GetSceneShape(handle), nullptr) << "a released handle names nothing";
    // A second release, like the release of 0, does nothing. If it freed the slot again, a mesh
    // that had taken it since would be lost.
    cw().ReleaseSceneHandle(handle);
    cw().ReleaseSceneHandle(0);

    // Every mesh slot can be handed out again after its release.
    std::vector<uint32_t> handles;
    // Handles are taken until 0 comes back. All 64 mesh slots are there, including the one
    // released above.
    for (uint32_t h = cw().AllocateSceneHandle(1); h != 0; h = cw().AllocateSceneHandle(1))
        handles.push_back(h);
    EXPECT_EQ(handles.size(), 64u);
    for (uint32_t h : handles)
        cw().ReleaseSceneHandle(h);
    EXPECT_NE(cw().AllocateSceneHandle(1), 0u);
}

TEST_F(CollisionWorldTest, ACacheResetTakesAtMostSixtyTriangles)
{
    // The mesh keeps the pointer to the batches and does not copy them, as the Batches check
    // shows, so the array has to outlive the cache that uses it.
    static ko::collision::TriangleBatch4 batches[20];
    const uint32_t handle = cw().AllocateSceneHandle(3);
    ASSERT_NE(handle, 0u);
    const struct
    {
        uint32_t batches;
        int32_t kept;
        uint64_t word0, word1, word2;
    } cases[] = {
        {20, 15, 0x0FFFFFFFFFFFFFFFull, 0, 0}, // 60 triangles, no bit beyond the cache
        {15, 15, 0x0FFFFFFFFFFFFFFFull, 0, 0},
        {3, 3, 0xFFFull, 0, 0},
        {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        cw().ResetSceneCache(handle, batches, c.batches);
        const PhysicsShape* mesh = cw().GetSceneShape(handle);
        EXPECT_EQ(mesh->BatchCount(), c.kept) << c.batches;
        EXPECT_EQ(mesh->Batches(), batches);
        EXPECT_EQ(mesh->TriangleMask()[0], c.word0) << c.batches;
        EXPECT_EQ(mesh->TriangleMask()[1], c.word1) << c.batches;
        EXPECT_EQ(mesh->TriangleMask()[2], c.word2) << c.batches;
    }
    // A count without an array is taken as empty: no batches and no enabled triangles, so nothing
    // later follows the null pointer.
    cw().ResetSceneCache(handle, nullptr, 9);
    EXPECT_EQ(cw().GetSceneShape(handle)->BatchCount(), 0) << "no batches without a range";
    EXPECT_EQ(cw().GetSceneShape(handle)->TriangleMask()[0], 0u);
}

// Each transform gives one plane: its row 1, normalised, is the normal and its row 3 is a point on
// it. The row (0, 2, 0) becomes (0, 1, 0), through y = 0.5.
TEST(ExclusionPlaneRegistration, PlanesFollowTheSubShapeTransforms)
{
    static ExclusionPlaneTable table;
    table.Clear();
    Matrix44 transforms[2] = {};
    transforms[0].rows[0] = Vector4{1, 0, 0, 0};
    transforms[0].rows[1] = Vector4{0, 2, 0, 0}; // normalised on the way in
    transforms[0].rows[2] = Vector4{0, 0, 1, 0};
    transforms[0].rows[3] = Vector4{0, 0.5f, 0, 1};
    transforms[1] = transforms[0];
    transforms[1].rows[1] = Vector4{0, 0, -1, 0};
    ASSERT_TRUE(table.RegisterVolume(40, transforms, 2));
    // A volume's planes lie next to each other in the shared table, described by a first index and
    // a count: 0 and 2 for volume 40, so volume 41 starts at 2.
    EXPECT_EQ(table.firstPlane[40], 0);
    EXPECT_EQ(table.planeCount[40], 2);
    EXPECT_EQ(table.usedPlanes, 2);
    EXPECT_EQ(table.planes[0].normal.y, 1.0f);
    EXPECT_EQ(table.planes[0].point.y, 0.5f);
    EXPECT_EQ(table.planes[1].normal.z, -1.0f);
    // The contact check reads the registered planes: a point 0.005 beyond the first plane moving
    // into it is dropped, one 0.02 inside it kept.
    const Vector4 up{0, 1, 0, 0};
    // Along the normal the point at y = 0.505 is 0.005 beyond the plane at 0.5, and the one at
    // 0.48 is 0.02 inside it. False means the contact is dropped.
    EXPECT_FALSE(TestExclusionPlanes(table, 40, up, Vector4{0, 0.505f, 5, 1}));
    EXPECT_TRUE(TestExclusionPlanes(table, 40, up, Vector4{0, 0.48f, 5, 1}));
    EXPECT_TRUE(TestExclusionPlanes(table, 41, up, Vector4{0, 9, 0, 1})) << "another volume has no planes";

    ASSERT_TRUE(table.RegisterVolume(41, transforms, 1));
    EXPECT_EQ(table.firstPlane[41], 2) << "in order of registration";
}

// Two limits apply: volume numbers up to 495, and 449 planes for all volumes together. 1 + 255 +
// 193 fills the table exactly.
TEST(ExclusionPlaneRegistration, TheTableKeepsItsLimits)
{
    static ExclusionPlaneTable table;
    table.Clear();
    static Matrix44 transforms[449] = {};
    EXPECT_FALSE(table.RegisterVolume(496, transforms, 1)) << "496 lists";
    EXPECT_TRUE(table.RegisterVolume(495, transforms, 1));
    EXPECT_TRUE(table.RegisterVolume(0, transforms, 255));
    EXPECT_TRUE(table.RegisterVolume(1, transforms, 193)); // 449 planes in all
    EXPECT_EQ(table.usedPlanes, 449);
    // A refused volume changes nothing: its plane count stays 0 and the total stays at 449, so no
    // volume is left with part of its planes.
    EXPECT_FALSE(table.RegisterVolume(2, transforms, 1)) << "no plane past the 449th";
    EXPECT_EQ(table.planeCount[2], 0);
    EXPECT_EQ(table.usedPlanes, 449);
    // Null transforms are refused when planes are asked for. With a count of 0 nothing is read or
    // stored, so the call succeeds even on a full table.
    EXPECT_FALSE(table.RegisterVolume(3, nullptr, 2));
    EXPECT_TRUE(table.RegisterVolume(3, nullptr, 0));
    table.Clear();
    EXPECT_EQ(table.usedPlanes, 0);
    EXPECT_EQ(table.planeCount[0], 0);
}
} // namespace collision_world_test
