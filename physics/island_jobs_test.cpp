/*
 * Checks how the island manager shares one physics frame between worker threads and the calling
 * thread, and what the contact sets hold afterwards. A common fixture starts a world in one memory
 * block, plus a scheduler with two workers; a test adds bodies, joints and hand-written contact
 * records, then runs a whole frame or a single stage. Work stays on the calling thread until a
 * test points world.jobSet at the fixture's job set. The vehicle callbacks are plain functions, so
 * they recognise cars and leave results through globals.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"
#include "core/memory/linear_arena.h"
#include "physics/chassis_contact_set.h"
#include "physics/contact_set_job.h"
#include "physics/joints.h"
#include "physics/physics_job_set.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/solver_job.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace island_jobs_test
{
constexpr Matrix44 kIslandJobsIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A started world whose frame can run with workers or without a job set.
class IslandJobsTest : public ::testing::Test
{
protected:
    // The order is fixed: the world needs the arena, and the job set needs the manager with its
    // workers. A failed ASSERT here makes the framework skip the test body, while TearDown still
    // runs.
    void SetUp() override
    {
        memory = std::aligned_alloc(128, kBytes);
        arena.Init(memory, kBytes);
        world.Construct(nullptr);
        ASSERT_TRUE(world.Start(&arena, nullptr));
        ASSERT_TRUE(InitJobScratchBuffers(262144));
        JobSchedulerParameters parameters;
        parameters.allocator = &allocator;
        ASSERT_NE(manager.CreateScheduler(parameters), nullptr);
        Ot::Jobs::JobThreadParameters worker;
        Ot::Jobs::JobThreadParametersInit(worker);
        for (int i = 0; i < 2; ++i)
            ASSERT_GE(manager.AddThread(worker).slot, 0);
        jobs.Setup(&manager);
        jobs.BeginFrame(frame, sizeof frame);
        std::memset(&classes, 0, sizeof classes);
        // Index 0 would name a real surface record, so the entries start with all bits set; a test
        // that wants a vehicle's record writes a small index over it.
        std::memset(classes.contactIndex, 0xFF, sizeof classes.contactIndex);
    }
    // The job set closes its frame before the manager shuts down, and the block is freed last
    // because the arena's memory lies in it.
    void TearDown() override
    {
        jobs.EndFrame();
        manager.Shutdown();
        FreeJobScratchBuffers();
        ResetPhysicsJobBodies();
        std::free(memory);
    }
    IslandManager& islands() { return world.islandManager; }
    // An unrotated body at (x, y, 0) that starts at rest with gravity 9.81 downwards: one free
    // step of 1/60 s leaves it with -0.1635 in y.
    RigidBody* NewBody(float x, float y)
    {
        Matrix44 pose = kIslandJobsIdentity;
        pose.rows[3] = Vector4{x, y, 0, 1};
        return islands().CreateBody(pose, Vector4{1, 1, 1, 0}, Vector4{0, 0, 0, 0}, Vector4Splat(1.0f),
                                    Vector4Splat(-9.81f));
    }
    // n bodies high above the ground, each joined to the next: one island of n.
    void AddChain(uint32_t n, float x)
    {
        RigidBody* previous = nullptr;
        for (uint32_t i = 0; i < n; ++i)
        {
            RigidBody* body = NewBody(x, 50.0f + 3.0f * float(i));
            ASSERT_NE(body, nullptr);
            if (previous != nullptr)
            {
                Joint* joint = islands().CreateJoint(0, Joint::kTypeAngle);
                ASSERT_NE(joint, nullptr);
                reinterpret_cast<AngleJoint*>(joint)->Init();
                joint->SetBodies(int32_t(previous->GetIndex()), int32_t(body->GetIndex()), 1);
            }
            previous = body;
        }
    }
    void AddGroundContact(const RigidBody& body)
    {
        CollisionWorld& cw = world.collisionWorld;
        // countQ is the index of the record being filled, and the run entry stores that same
        // index, so it rises only after both are written.
        ContactRecord& r = cw.listQ[cw.countQ];
        r.Reset();
        // The points are placed by the body's position alone, not by a ground height, so a body
        // high in the air can be given a ground contact too.
        r.point1 = Vector4{body.position.x, body.position.y - 0.01f, 0, 0};
        r.point2 = Vector4{body.position.x, body.position.y, 0, 0};
        r.normal = Vector4{0, 1, 0, 0};
        r.tag1First = uint16_t(body.GetIndex());
        cw.runTable[cw.runCount++] = ContactRunTableEntry{int16_t(body.GetIndex()), int16_t(cw.countQ), 1, 1};
        ++cw.countQ;
    }
    // The run table filled up to whole groups of 16, as the run merge leaves it.
    void PadRunTable()
    {
        CollisionWorld& cw = world.collisionWorld;
        // Padding entries have a count of 0 and add no set. With 20 runs the loop adds 12 entries
        // and stops at 32; an empty table stays empty.
        while (cw.runCount % 16 != 0)
            cw.runTable[cw.runCount++] = ContactRunTableEntry{0, 0, 0, 0};
    }
    void Frame() { islands().Frame(reinterpret_cast<const uint8_t*>(&classes), dt, Vector4Splat(60.0f)); }

    static constexpr uint32_t kBytes = 2u << 20;
    void* memory = nullptr;
    LinearArena arena;
    PhysicsWorld world;
    // Members are built in this order and destroyed in reverse: the allocator must exist before
    // the scoped installer takes its address, and must outlive both installer and manager.
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed{&allocator};
    Ot::Jobs::JobManager manager;
    PhysicsJobSet jobs;
    alignas(128) uint8_t frame[kPhysicsFrameScratchBytes];
    PhysicsObjectBytes classes;
    const Vector4 dt = Vector4Splat(1.0f / 60.0f);
};

// Frame builds the two islands, then each half of the solver is called by itself. A negative y
// velocity afterwards tells that an island was solved.
TEST_F(IslandJobsTest, TheJobTakesIslandsOfFifteenAndTheMainThreadThoseOfSixteen)
{
    AddChain(15, 0.0f);
    AddChain(16, 10.0f);
    Frame();
    // Frame has already solved both islands and left about -0.1635 in y on each body. Without this
    // reset, fallen would be true before either half had run.
    for (int32_t i = 0; i < int32_t(kPhysicsBodySlots); ++i)
        if (RigidBody* body = islands().GetBody(i))
            body->SetLinearVelocity(Vector4{0, 0, 0, 0});
    ASSERT_EQ(islands().builder->GetIslandCount(), 2u);
    const IslandRecord& small = islands().builder->GetIsland(0);
    const IslandRecord& large = islands().builder->GetIsland(1);
    ASSERT_EQ(small.bodyCount, 15);
    ASSERT_EQ(large.bodyCount, 16);
    const auto fallen = [this](const IslandRecord& island)
    { return islands().GetBody(island.bodies[0])->linearVelocity.y < 0.0f; };

    // The job's item handler solves 15 and leaves 16 alone.
    SolverContext solver = islands().MakeSolverContext(dt);
    SolverJobContext context;
    context.solver = &solver;
    SolveIslandItem(&context, &large, 1);
    EXPECT_FALSE(fallen(large));
    SolveIslandItem(&context, &small, 0);
    EXPECT_TRUE(fallen(small));
    // The main thread's pass the other way round.
    islands().GetBody(small.bodies[0])->SetLinearVelocity(Vector4{0, 0, 0, 0});
    // The small island's first body was set back to zero just before, so a negative value on it
    // could come only from this call.
    islands().SolveLargeIslands(dt);
    EXPECT_TRUE(fallen(large));
    EXPECT_FALSE(fallen(small));
}

TEST_F(IslandJobsTest, AFrameOnWorkersSolvesEveryIslandOnceAndEndsWithNoLaunch)
{
    AddChain(15, 0.0f);
    AddChain(16, 10.0f);
    RigidBody* lone = NewBody(20.0f, 50.0f);
    ASSERT_NE(lone, nullptr);
    world.jobSet = &jobs;
    Frame();
    ASSERT_EQ(islands().builder->GetIslandCount(), 3u);
    // Each body fell by one step of gravity: solved once, by one side only.
    for (int32_t i = 0; i < int32_t(kPhysicsBodySlots); ++i)
        if (const RigidBody* body = islands().GetBody(i))
        {
            // One step gives -0.1635. An island solved twice would read about -0.327 and one left
            // out 0, both far outside the tolerance.
            EXPECT_NEAR(body->linearVelocity.y, -9.81f / 60.0f, 1e-5f) << i;
        }
    // -1 is the manager's mark for no job in flight; the two wait steps put it back.
    EXPECT_EQ(islands().solverSlot, -1);
    EXPECT_EQ(islands().contactSetSlot, -1);
    for (int32_t s = 0; s < int32_t(kPhysicsLaunchSlotCount); ++s)
        EXPECT_EQ(jobs.GetSlot(s).busy, 0) << s;
}

TEST_F(IslandJobsTest, WithNoIslandTheSolverIsNeitherLaunchedNorWaitedFor)
{
    world.jobSet = &jobs;
    Frame();
    EXPECT_EQ(islands().builder->GetIslandCount(), 0u);
    // Frame has left the builder without an island. LaunchSolver must return before it takes the
    // address of island 0, and the slot stays -1 so that a wait finds nothing to wait for.
    islands().LaunchSolver(dt);
    EXPECT_EQ(islands().solverSlot, -1);
    EXPECT_EQ(jobs.GetSlot(0).busy, 0);
}

// The same input goes through the inline path and then through the job, with one list of
// expectations for both. Of 20 bodies 19 get a set: 1 vehicle set and 18 body sets.
TEST_F(IslandJobsTest, TheContactSetJobBuildsTheSameSetsAsTheMainThread)
{
    // Twenty bodies on the ground, one a race car, one resting, one a rough-ground body.
    RigidBody* bodies[20];
    for (int i = 0; i < 20; ++i)
    {
        bodies[i] = NewBody(float(i) * 3.0f, 0.0f);
        ASSERT_NE(bodies[i], nullptr);
    }
    // The lookup has two steps: the body index gives vehicle slot 3, and slot 3 gives contact
    // index 1, the number the vehicle's set must carry.
    const uint32_t car = bodies[4]->GetIndex();
    classes.kind[car] = 1;
    classes.vehicleSlot[car] = 3;
    classes.contactIndex[3] = 1;
    classes.kind[bodies[7]->GetIndex()] = 3;
    bodies[9]->SetInactive(true);
    for (RigidBody* body : bodies)
        AddGroundContact(*body);
    PadRunTable();

    // With a null job set LaunchContactSets does the work itself before it returns; with the
    // fixture's set it can go to the workers.
    for (PhysicsJobSet* set : {static_cast<PhysicsJobSet*>(nullptr), &jobs})
    {
        world.jobSet = set;
        // FinishContactSets adds to these counts. Left alone, the second pass would append behind
        // the first and end with 36 body sets.
        islands().rowCount = islands().bodySetCount = islands().vehicleSetCount = 0;
        islands().LaunchContactSets(reinterpret_cast<const uint8_t*>(&classes), dt, Vector4Splat(60.0f));
        islands().FinishContactSets();
        EXPECT_EQ(islands().vehicleSetCount, 1u);
        EXPECT_EQ(islands().bodySetCount, 18u) << "the resting body gets no set";
        // Each of the 19 sets has one row but takes a unit of two, which gives 38.
        EXPECT_EQ(islands().rowCount, 2u * 19u) << "one row each, in pairs";
        ASSERT_EQ(islands().vehicleSets[0].bodyIndex, car);
        EXPECT_EQ(islands().vehicleSets[0].contactIndex, 1);
        EXPECT_EQ(islands().vehicleSets[0].rowCount, 1);
        uint32_t rough = 0;
        // Workers may append sets in any order, so each set is recognised by its body index and
        // not by its position.
        for (uint32_t i = 0; i < islands().bodySetCount; ++i)
        {
            const BodyContactSet& s = islands().bodySets[i];
            EXPECT_NE(s.bodyIndex, bodies[9]->GetIndex());
            ASSERT_EQ(s.rowCount, 1);
            // Each set's rows lie in the frame's row area, and hold its own body's contact.
            EXPECT_GE(s.rows, islands().rowArea);
            EXPECT_LT(s.rows, islands().rowArea + islands().rowCount);
            EXPECT_EQ(s.rows[0].target.x, islands().GetBody(int32_t(s.bodyIndex))->position.x);
            // Only the body of kind 3 is expected to show 0.8 here, so the sum over the sets must
            // be 1.
            rough += s.meanTarget.w == 0.8f ? 1u : 0u;
        }
        EXPECT_EQ(rough, 1u);
    }
}

// A run longer than a set can hold is cut, not split: one set remains, and the last 45 contacts
// get no row.
TEST_F(IslandJobsTest, ARunOfThreeHundredContactsKeepsItsFirst255Rows)
{
    RigidBody* body = NewBody(0, 0);
    CollisionWorld& cw = world.collisionWorld;
    for (int i = 0; i < 300; ++i)
    {
        ContactRecord& r = cw.listQ[i];
        r.Reset();
        r.point1 = Vector4{float(i) * 0.01f, -0.01f, 0, 0};
        r.point2 = Vector4{float(i) * 0.01f, 0, 0, 0};
        r.normal = Vector4{0, 1, 0, 0};
        r.tag1First = uint16_t(body->GetIndex());
    }
    cw.countQ = 300;
    cw.runTable[cw.runCount++] = ContactRunTableEntry{int16_t(body->GetIndex()), 0, 300, 1};
    PadRunTable();
    world.jobSet = &jobs;
    islands().rowCount = islands().bodySetCount = islands().vehicleSetCount = 0;
    islands().LaunchContactSets(reinterpret_cast<const uint8_t*>(&classes), dt, Vector4Splat(60.0f));
    islands().FinishContactSets();
    ASSERT_EQ(islands().bodySetCount, 1u);
    EXPECT_EQ(islands().bodySets[0].rowCount, 255);
    EXPECT_EQ(islands().rowCount, 256u);
    // Contacts are 0.01 apart in x, so row 254 at 254 * 0.01 = 2.54 comes from record 254: the
    // rows kept are the first ones, in order.
    EXPECT_EQ(islands().bodySets[0].rows[254].target.x, 2.54f);
}

TEST_F(IslandJobsTest, ClearFreesEveryBodyAndJointAndZeroesTheFramesCounts)
{
    AddChain(3, 0.0f);
    AddGroundContact(*islands().GetBody(0));
    PadRunTable();
    Frame();
    ASSERT_EQ(islands().bodySetCount, 1u);
    ASSERT_EQ(islands().builder->GetIslandCount(), 1u);
    islands().Clear();
    EXPECT_EQ(islands().bodySetCount, 0u);
    EXPECT_EQ(islands().rowCount, 0u);
    EXPECT_EQ(islands().builder->GetIslandCount(), 0u);
    EXPECT_EQ(islands().GetBody(0), nullptr);
    EXPECT_EQ(islands().jointPools[0].GetUsedCount(), 0);
}

TEST_F(IslandJobsTest, AFullRowAreaDropsTheSetThatDoesNotFit)
{
    RigidBody* a = NewBody(0, 0);
    RigidBody* b = NewBody(5, 0);
    AddGroundContact(*a);
    AddGroundContact(*b);
    PadRunTable();
    // Room for one unit only.
    islands().rowCount = IslandManager::kRowCapacity - 2;
    islands().bodySetCount = islands().vehicleSetCount = 0;
    islands().LaunchContactSets(reinterpret_cast<const uint8_t*>(&classes), dt, Vector4Splat(60.0f));
    islands().FinishContactSets();
    EXPECT_EQ(islands().bodySetCount, 1u);
    // Only the unit that fitted is counted: capacity - 2 + 2 * 1. The refused request must not
    // push the count past the capacity.
    EXPECT_EQ(islands().rowCount, IslandManager::kRowCapacity);
}
class IslandJobsHolder : public PhysicsObject
{
public:
    IslandJobsHolder() { InitBase(); }
};

// The test's vehicle world: the first holder is a race car, the second traffic.
const PhysicsObject* g_islandJobsRaceCar = nullptr;
void DescribeIslandJobsSubject(const PhysicsObject& object, PairContactSubject* subject)
{
    subject->family =
        &object == g_islandJobsRaceCar ? PairContactSubject::kRaceCar : PairContactSubject::kTraffic;
}

TEST_F(IslandJobsTest, APairSetTakesItsParametersFromTheTwoObjectsWhicheverComesFirst)
{
    // Body A of the record is the traffic car: the race car vs traffic builder, mirrored.
    RigidBody* traffic = NewBody(0, 1);
    RigidBody* car = NewBody(0, 0);
    // The traffic body was created first and has the lower index. The record below follows that
    // order: its first tag is the traffic car, which makes it body A.
    ASSERT_LT(traffic->GetIndex(), car->GetIndex());
    IslandJobsHolder objects[2];
    objects[0].AddBody(car);
    objects[0].mainBodyIndex = 0;
    objects[1].AddBody(traffic);
    objects[1].mainBodyIndex = 0;
    for (int i = 0; i < 2; ++i)
        world.vehicles.objects[3 + i] = &objects[i];
    // A contact names bodies only. This map leads from a body to its vehicle slot, and the objects
    // table from there to the object to be described.
    world.vehicles.SetBodySlot(car->GetIndex(), 3);
    world.vehicles.SetBodySlot(traffic->GetIndex(), 4);
    g_islandJobsRaceCar = &objects[0];
    world.describeContactSubject = &DescribeIslandJobsSubject;
    CollisionWorld& cw = world.collisionWorld;
    ContactRecord& r = cw.listP[cw.countP++];
    r.Reset();
    // The centres are at y = 1 and y = 0. The points overlap by 0.1 along the normal; in body
    // space they lie at y = -0.55 on the upper body and 0.55 on the lower.
    r.point1 = Vector4{0, 0.45f, 0, 0};
    r.point2 = Vector4{0, 0.55f, 0, 0};
    r.normal = Vector4{0, 1, 0, 0};
    r.tag1First = uint16_t(traffic->GetIndex());
    r.tag1Second = uint16_t(car->GetIndex());
    islands().BuildPairContactSets(dt, Vector4Splat(60.0f));
    ASSERT_EQ(islands().pairSetCount, 1u);
    const PairContactSet& set = islands().pairSets[0];
    // shares holds linear A, linear B, angular A, angular B, so z belongs to the traffic car and w
    // to the race car.
    EXPECT_EQ(set.shares.z, 0.4f) << "the traffic car's angular share";
    EXPECT_EQ(set.shares.w, 1.0f);
    EXPECT_EQ(set.GetRestitution(), -0.3f);
    EXPECT_EQ(set.liftCapBody, PairContactSet::kCapLiftOfA) << "the traffic car is body A";
    // Without a description both are of class 5: the default parameters.
    world.describeContactSubject = nullptr;
    islands().pairSetCount = islands().pairRowCount = 0;
    islands().BuildPairContactSets(dt, Vector4Splat(60.0f));
    EXPECT_EQ(islands().pairSets[0].shares.z, 1.0f);
    EXPECT_EQ(islands().pairSets[0].liftCapBody, 2);
    // The pointer leads to a local of this test, so it is cleared before that object ends.
    g_islandJobsRaceCar = nullptr;
}
// Two pairs in one step: each set's rows follow the rows of the sets before it in the pair row
// area, and the second pair's rows hold its own contact.
TEST_F(IslandJobsTest, EachPairSetsRowsFollowTheRowsOfTheSetsBeforeIt)
{
    RigidBody* a = NewBody(0, 1);
    RigidBody* b = NewBody(0, 0);
    RigidBody* c = NewBody(0, 1);
    CollisionWorld& cw = world.collisionWorld;
    const auto Add = [&](RigidBody* x, RigidBody* y, float height, float depth)
    {
        ContactRecord& r = cw.listP[cw.countP++];
        r.Reset();
        r.point1 = Vector4{0.3f, height - 0.04f, -0.2f, 0};
        r.point2 = Vector4{0.7f, height - 0.04f + depth, 0.45f, 0};
        r.normal = Vector4{0, 1, 0, 0};
        r.tag1First = uint16_t(x->GetIndex());
        r.tag1Second = uint16_t(y->GetIndex());
    };
    // The two a-b records must be neighbours: the builder ends a run as soon as a tag changes, so
    // the order a-b, a-c, a-b would give three sets.
    Add(a, b, 0.45f, 0.1f);
    Add(a, b, 0.61f, 0.23f);
    Add(a, c, 0.87f, 0.06f);
    islands().BuildPairContactSets(dt, Vector4Splat(60.0f));
    ASSERT_EQ(islands().pairSetCount, 2u);
    // Pair rows are counted one by one, without the rounding to twos that ground rows get: 2 + 1 =
    // 3.
    EXPECT_EQ(islands().pairRowCount, 3u);
    const PairContactSet& first = islands().pairSets[0];
    const PairContactSet& second = islands().pairSets[1];
    EXPECT_EQ(first.rowCount, 2u);
    ASSERT_EQ(second.rowCount, 1u);
    EXPECT_EQ(second.rows, first.rows + 2);
    // The record's first point is at 0.87 - 0.04 = 0.83. The row stores it relative to body a, as
    // 0.83 - 1 = -0.17, and adding the position brings it back.
    EXPECT_NEAR(second.rows[0].localPointA.y + a->position.y, 0.83f, 1e-5f);
}
// The test's chassis links: bodies 0 and 1 of each car have sets; a race car's wheel 1 gets a
// ground row under it at y = 0; the results are recorded by wheel number.
struct ChassisRecord
{
    // -1 tells that no result was stored for that number. Entry 0 is for the main body, 1 to 4 for
    // the wheels.
    int raceCarResults[5] = {-1, -1, -1, -1, -1};
    int trafficResults[5] = {-1, -1, -1, -1, -1};
};
ChassisRecord g_chassisRecord;
const PhysicsObject* g_islandJobsTraffic = nullptr;
// While g_islandJobsTraffic is null no object matches it and all count as race cars; the tests
// with a single car rely on that.
void DescribeCarsAndTraffic(const PhysicsObject& object, PairContactSubject* subject)
{
    subject->family =
        &object == g_islandJobsTraffic ? PairContactSubject::kTraffic : PairContactSubject::kRaceCar;
}
uint32_t WheelBodies(const PhysicsObject&)
{
    return 0x3u;
}
// The race car's wheel 1 stands on the ground; the traffic car's wheels are in the air, so its
// link adds no row.
int g_trafficLinks = 0;
void LinkRaceCar(PhysicsObject& object, ChassisContactSet& set)
{
    if (&object == g_islandJobsTraffic)
        ++g_trafficLinks;
    if (set.wheelNumber != 1 || &object == g_islandJobsTraffic)
        return;
    const RigidBody& wheel = *object.bodies[1];
    set.mountPoint = Vector4{0, -0.5f, 0, 1.0f};
    // The wheel's point is 0.3 under its centre, which stands at y = 0.3, so it meets the ground
    // target at y = 0 and the row starts without a gap.
    set.AddRow(wheel, Vector4{0, 1, 0, 0}, Vector4{wheel.position.x, 0, 0, 0}, Vector4{0, -0.3f, 0, 0},
               Vector4{});
}
void StoreRaceCar(PhysicsObject&, uint8_t wheel, const TyreContactRecord& record)
{
    g_chassisRecord.raceCarResults[wheel] = int(record.mode);
}
void StoreTraffic(PhysicsObject&, uint8_t wheel, const Vector4& result)
{
    g_chassisRecord.trafficResults[wheel] = int(result.y);
}

TEST_F(IslandJobsTest, EachMarkedWheelOfACarGetsAChassisSetThatHoldsItOnTheGround)
{
    IslandJobsHolder objects[2];
    for (int o = 0; o < 2; ++o)
    {
        RigidBody* chassis = NewBody(float(o) * 10.0f, 0.8f);
        RigidBody* wheel = NewBody(float(o) * 10.0f, 0.3f);
        ASSERT_NE(wheel, nullptr);
        objects[o].AddBody(chassis);
        objects[o].AddBody(wheel);
        objects[o].mainBodyIndex = 0;
        world.vehicles.objects[o] = &objects[o];
        world.vehicles.SetBodySlot(chassis->GetIndex(), o);
        world.vehicles.SetBodySlot(wheel->GetIndex(), o);
        // The joint puts chassis and wheel in one island, so both sets of the car end up there;
        // the familyCounts check below depends on it.
        Joint* joint = islands().CreateJoint(0, Joint::kTypeAngle);
        ASSERT_NE(joint, nullptr);
        reinterpret_cast<AngleJoint*>(joint)->Init();
        joint->SetBodies(int32_t(chassis->GetIndex()), int32_t(wheel->GetIndex()), 1);
    }
    g_islandJobsTraffic = &objects[1];
    g_trafficLinks = 0;
    g_chassisRecord = ChassisRecord{};
    world.describeContactSubject = &DescribeCarsAndTraffic;
    islands().chassisLinks = ChassisSetLinks{&WheelBodies, &LinkRaceCar, &StoreTraffic, &StoreRaceCar};
    world.jobSet = &jobs;
    Frame();
    // Two cars with two marked bodies each. Cars are taken in slot order and bodies in index
    // order, so entries 0 and 1 are the race car's.
    ASSERT_EQ(islands().chassisSetCount, 4u);
    EXPECT_EQ(islands().chassisSets[0].wheelNumber, 0);
    EXPECT_EQ(islands().chassisSets[1].wheelNumber, 1);
    EXPECT_EQ(islands().chassisSets[1].rowCount, 1);
    EXPECT_EQ(islands().chassisSets[1].chassisBodyIndex, int16_t(objects[0].bodies[0]->GetIndex()));
    EXPECT_EQ(islands().rowCount, 2u) << "the wheel's row, in a pair";
    EXPECT_EQ(islands().builder->GetIsland(0).familyCounts[1], 2);
    EXPECT_EQ(g_trafficLinks, 2) << "the traffic car fills its part of both its sets";
    // The race car's wheel rests on its row while the traffic car's falls.
    EXPECT_GT(objects[0].bodies[1]->linearVelocity.y, -0.05f);
    // Free fall over one step gives -0.1635, so the limits -0.05 and -0.1 separate a held wheel
    // from a falling one.
    EXPECT_LT(objects[1].bodies[1]->linearVelocity.y, -0.1f);
    EXPECT_EQ(g_chassisRecord.raceCarResults[0], 5) << "a cleared record for the main body";
    EXPECT_EQ(g_chassisRecord.raceCarResults[1], 5);
    EXPECT_EQ(g_chassisRecord.trafficResults[0], 0);
    EXPECT_EQ(g_chassisRecord.trafficResults[1], 0) << "no contact, no result";
    EXPECT_EQ(g_chassisRecord.raceCarResults[2], -1);

    // A resting car gets no sets.
    objects[0].bodies[0]->SetInactive(true);
    // BuildChassisSets asks only the main body whether the car rests, so the wheels need no mark.
    objects[1].bodies[0]->SetInactive(true);
    Frame();
    EXPECT_EQ(islands().chassisSetCount, 0u);
    g_islandJobsTraffic = nullptr;
}
TEST_F(IslandJobsTest, ABodyThatIsNeitherTheMainBodyNorAWheelGetsNoChassisSet)
{
    // Body 1 is the main body (and wheel 1); body 0 is neither, so it would be wheel number 5,
    // which no wheel record takes.
    IslandJobsHolder car;
    RigidBody* other = NewBody(0, 0.3f);
    RigidBody* main = NewBody(0, 0.8f);
    car.AddBody(other);
    car.AddBody(main);
    car.mainBodyIndex = 1;
    world.vehicles.objects[0] = &car;
    world.vehicles.SetBodySlot(main->GetIndex(), 0);
    g_islandJobsTraffic = nullptr;
    world.describeContactSubject = &DescribeCarsAndTraffic;
    // BuildChassisSets can't do without the marker function; with a null link function the set
    // just gets no rows.
    islands().chassisLinks = ChassisSetLinks{&WheelBodies, nullptr, nullptr, nullptr};
    // Body 0 matches neither the main body nor wheels 1 to 4, so it keeps the number for other
    // bodies and is refused.
    EXPECT_EQ(islands().CreateChassisSet(car, *other, true), nullptr);
    islands().BuildChassisSets();
    ASSERT_EQ(islands().chassisSetCount, 1u);
    EXPECT_EQ(islands().chassisSets[0].bodyIndex, main->GetIndex());
    // The body is main body and wheel 1 at once: the wheel search runs second, and its number
    // replaces the main body's 0.
    EXPECT_EQ(islands().chassisSets[0].wheelNumber, 1);
}

// The main body's set gets a ground row under the body; the wheel's none.
void LinkMainBodyRow(PhysicsObject& object, ChassisContactSet& set)
{
    if (set.wheelNumber != 0)
        return;
    const RigidBody& main = *object.bodies[0];
    set.mountPoint = Vector4{0, 0, 0, 1.0f};
    set.AddRow(main, Vector4{0, 1, 0, 0}, Vector4{main.position.x, 0, 0, 0}, Vector4{0, -0.8f, 0, 0},
               Vector4{});
}

TEST_F(IslandJobsTest, ASetOnTheMainBodyItselfHoldsThatBodyOnTheGround)
{
    IslandJobsHolder car;
    RigidBody* main = NewBody(0, 0.8f);
    RigidBody* wheel = NewBody(0, 0.3f);
    car.AddBody(main);
    car.AddBody(wheel);
    car.mainBodyIndex = 0;
    world.vehicles.objects[0] = &car;
    world.vehicles.SetBodySlot(main->GetIndex(), 0);
    world.vehicles.SetBodySlot(wheel->GetIndex(), 0);
    Joint* joint = islands().CreateJoint(0, Joint::kTypeAngle);
    ASSERT_NE(joint, nullptr);
    reinterpret_cast<AngleJoint*>(joint)->Init();
    joint->SetBodies(int32_t(main->GetIndex()), int32_t(wheel->GetIndex()), 1);
    g_islandJobsTraffic = nullptr;
    g_chassisRecord = ChassisRecord{};
    world.describeContactSubject = &DescribeCarsAndTraffic;
    islands().chassisLinks = ChassisSetLinks{&WheelBodies, &LinkMainBodyRow, &StoreTraffic, &StoreRaceCar};
    world.jobSet = &jobs;
    Frame();
    ASSERT_EQ(islands().chassisSetCount, 2u);
    ASSERT_EQ(islands().chassisSets[0].wheelNumber, 0);
    EXPECT_EQ(islands().chassisSets[0].chassisBodyIndex, int16_t(main->GetIndex())) << "wheel and chassis at once";
    EXPECT_EQ(islands().chassisSets[0].rowCount, 1);
    // The sets take their rows one after another in the frame's row area, in pairs.
    const ContactRow* area = islands().rowArea;
    ASSERT_NE(area, nullptr);
    EXPECT_GE(islands().chassisSets[0].rows, area);
    EXPECT_EQ(islands().chassisSets[1].rows, islands().chassisSets[0].rows + 2);
    // Set 0 has one row but occupies two, so set 1 starts at offset 2. It has no rows of its own
    // and may lie right at the end of the used area, hence the <=.
    EXPECT_LE(islands().chassisSets[1].rows, area + islands().rowCount);
    // Its row holds the main body up; the wheel, without a row, falls.
    EXPECT_GT(main->linearVelocity.y, -0.05f);
    EXPECT_LT(wheel->linearVelocity.y, -0.1f);
}

// Seven creators run once each and are compared with a table of expected types. Those that return
// a specific joint type are reduced to their header, so one loop can check them all.
TEST_F(IslandJobsTest, TheFirstPoolsCreatorsSetUpTheirKindsAndStopWhenFull)
{
    RigidBody* a = NewBody(0, 1);
    RigidBody* b = NewBody(0, 0);
    const Vector4 x{1, 0, 0, 0};
    const Vector4 y{0, 1, 0, 0};
    const struct
    {
        Joint* joint;
        uint32_t type;
    } made[] = {
        {islands().CreateJointA0(*a, *b, 10), 9},
        {&islands().CreateJointA1(*a, *b, a->position, b->position, 11)->header, Joint::kTypePointPair},
        {islands().CreateJointA2(*a, *b, 12), 9},
        {&islands().CreateJointA4(*a, *b, 14)->header, Joint::kTypeAngle},
        {&islands().CreateJointA5(*a, *b, x, y, 15)->header, Joint::kTypeAxisPair},
        {islands().CreateJointA6(*a, *b, 16), 9},
        {&islands().CreateJointA8(*a, *b, y, x, 18)->header, Joint::kTypeAnchorAxis}};
    // The ids follow the creators' numbers: 10 to 12, 14 to 16 and 18. The step at the loop's end
    // jumps over 13 and 17, which the table lacks.
    int16_t id = 10;
    for (const auto& m : made)
    {
        ASSERT_NE(m.joint, nullptr);
        EXPECT_EQ(m.joint->type, m.type) << id;
        EXPECT_EQ(m.joint->bodyA, int32_t(a->GetIndex()));
        EXPECT_EQ(m.joint->bodyB, int32_t(b->GetIndex()));
        EXPECT_EQ(m.joint->id, id) << "its id";
        id = int16_t(id == 12 ? 14 : id == 16 ? 18 : id + 1);
    }
    // Kind 2 holds 10 records: the tenth creation is the last.
    for (int i = 1; i < 10; ++i)
        ASSERT_NE(islands().CreateJointA2(*a, *b, 0), nullptr) << i;
    // One creation in the table and nine in the loop fill the range, so this eleventh call returns
    // null.
    EXPECT_EQ(islands().CreateJointA2(*a, *b, 0), nullptr);
    EXPECT_NE(islands().CreateJointA6(*a, *b, 0), nullptr) << "another kind's range";
}
} // namespace island_jobs_test
