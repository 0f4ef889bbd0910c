/*
 * Drives the roadblock manager by hand through loading, laying out, ground and clearance probing,
 * spawning and prop removal, and checks the commands it leaves in the world, traffic and vehicle
 * world inboxes. The fixture replaces the manager's links to the rest of the game with lambdas
 * that read one shared fake, so a test sets an answer there and later reads what was asked. Time
 * does not pass by itself: a test calls Update, answers the posted probes, and calls Update again,
 * and a roadblock moves between stages only through those calls. The last test runs without the
 * fixture and checks the default links instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "collision/volumes/scene_queries.h"
#include "gamelogic/modes/pursuit_services.h"
#include "gamelogic/modes/roadblock_test_support.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/modes/roadblock_world.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "traffic/traffic_commands.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/world_object_commands.h"
#include "world/world_commands.h"

namespace roadblock_placement_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using roadblock_test::Built;
using roadblock_test::PieceValues;
using roadblock_test::RoadblockRecords;

// The w default of 0 makes a direction; positions pass 1 explicitly.
Vector4 V(float x, float y, float z, float w = 0.0f)
{
    return {x, y, z, w};
}
// Moves a by s times b and keeps a's w, so a point stays a point whatever b carries in w.
Vector4 Plus(const Vector4& a, const Vector4& b, float s = 1.0f)
{
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w};
}

// Each argument is evaluated once, and the do-while lets the macro stand as one statement under an
// if or for. The w components are not compared, so a test that cares about w checks it separately.
#define EXPECT_VEC(actual, expected)                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        const Vector4 a_ = (actual), e_ = (expected);                                                        \
        EXPECT_NEAR(a_.x, e_.x, 1e-4f);                                                                      \
        EXPECT_NEAR(a_.y, e_.y, 1e-4f);                                                                      \
        EXPECT_NEAR(a_.z, e_.z, 1e-4f);                                                                      \
    } while (0)

// The road query's answers for the tests, and what it was asked.
struct FakeRoads
{
    struct Ask
    {
        Vector4 start, direction;
        float distance;
    };
    // Grows by one for each road query, also for those answered with found = false, so the size
    // tells how often the manager asked.
    std::vector<Ask> asked;
    bool found = true;
    // Lies well away from the deployment point, so a piece laid from the wrong origin cannot pass
    // by chance.
    Vector4 at = V(50.0f, 6.0f, 150.0f, 1.0f);
    // Unit length and exactly opposite to the fixture's kForward, as the road would run when
    // followed backwards.
    Vector4 heading = V(-0.6f, 0.0f, -0.8f);
    bool worldReady = true;
    bool eventLoaded = true;
    std::vector<uint16_t> vehicleWorldIds;
    // Null makes the manager find no scene to post probes to.
    VX::Scene::SceneQueryBuffer* queries = nullptr;
    VX::Scene::SceneOutput* output = nullptr;
};
// The link lambdas capture nothing, so they cannot reach the fixture; they find their answers
// through this static instead. It outlives each test, which is why SetUp assigns a fresh value.
FakeRoads& Roads()
{
    static FakeRoads roads;
    return roads;
}

// Copies the bytes out of the entry instead of casting the pointer, which avoids alignment and
// aliasing trouble. Nothing here checks that entry i really holds a T, so callers compare the
// command id and the inbox count as well.
template <class T> T As(const ModuleCommandBuffer& inbox, int32_t i)
{
    T c;
    std::memcpy(&c, inbox.GetEntry(i).data, sizeof c);
    return c;
}
// Relies on the command id being the first four bytes of an entry.
uint32_t IdOf(const ModuleCommandBuffer& inbox, int32_t i)
{
    uint32_t id;
    std::memcpy(&id, inbox.GetEntry(i).data, 4);
    return id;
}

// Holds the scene buffers, the vehicle world inbox and the records a test lays out. The helpers
// skip the loader, add one request and play the scene's part, so a test can step a single
// roadblock through its stages.
class RoadblockPlacementTest : public weapon_class_test::WeaponClassTest
{
protected:
    // Road direction and deployment point, deliberately off the axes.
    const Vector4 kForward = V(0.6f, 0.0f, 0.8f);
    // Follows from kForward: a direction (x, 0, z) has the lateral (z, 0, -x), so (0.6, 0, 0.8)
    // gives (0.8, 0, -0.6).
    const Vector4 kLateral = V(0.8f, 0.0f, -0.6f);
    const Vector4 kAt = V(100.0f, 5.0f, 200.0f, 1.0f);
    // The lateral offset the manager draws for seed 77, the default seed in Add. Expected
    // positions are built from it, so a change to the random draw breaks them all together.
    static constexpr float kOffset77 = 2.3692846f;

    void SetUp() override
    {
        // The base goes first because the module, the inboxes and the clock used below come from
        // it.
        WeaponClassTest::SetUp();
        // The props' ids are the world's entity tags: drawn round to 1023, the first prop's is 1.
        while (NextEntityTag() != 1023)
        {
        }
        // Must come before the two pointers below, since the assignment also sets both of them to
        // null.
        Roads() = FakeRoads();
        Roads().queries = queries.get();
        Roads().output = output.get();
        RoadblockWorld::Links& l = RoadblockWorld::GetLinks();
        // The point and heading are written even when the answer is false, so a manager that
        // ignored the return value would lay pieces there and fail the count.
        l.roadPoint = [](GameLogicModuleData*, const Vector4& start, const Vector4& direction, float distance,
                         Vector4& at, Vector4& heading)
        {
            Roads().asked.push_back({start, direction, distance});
            at = Roads().at;
            heading = Roads().heading;
            return Roads().found;
        };
        l.isWorldReady = [] { return Roads().worldReady; };
        l.isEventLoaded = [](const GameLogicModuleData*) { return Roads().eventLoaded; };
        l.vehicleWorldHas = [](uint16_t id)
        {
            for (uint16_t v : Roads().vehicleWorldIds)
                if (v == id)
                    return true;
            return false;
        };
        // Reads the pointer at each call, so a test can take the scene away after SetUp.
        l.sceneQueries = [] { return Roads().queries; };
        l.sceneResults = [] { return static_cast<const VX::Scene::SceneOutput*>(Roads().output); };
        // The directory is shared beyond this fixture, so the inbox found there is kept and put
        // back in TearDown.
        m_savedVehicleWorld = GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld);
        GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, vehicleWorld.get());
        traffic->Construct();
        world->Construct();
    }
    void TearDown() override
    {
        // The slot holds a plain pointer to an inbox that is freed with the fixture; left in place
        // it would dangle for the next user of the directory.
        GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, m_savedVehicleWorld);
        RoadblockWorld::ResetLinks();
        WeaponClassTest::TearDown();
    }

    RoadblockManager& m() { return *module->modes.roadblockManager; }

    // The loader done, with every prop model present.
    void Loaded()
    {
        // Stage 6 is the loader's last, so Update goes straight to the roadblocks and asks for no
        // lists.
        m().loaderStage = 6;
        m().propModelCount = RoadblockManager::kPropModels;
        for (uint32_t i = 0; i < RoadblockManager::kPropModels; ++i)
        {
            m().propModelKeys[i] = RoadblockManager::kPropModelKeys[i];
            // The handle comes from a layout record; the tests compare its entry pointer and read
            // no model data through it.
            m().propModels[i] = modelRecords.Layout(1, 1.0f, {}, {}).handle;
        }
    }
    // Replaces the handle when the number is known, otherwise appends the number with the next
    // free slot. Appending does not sort, so the tests add their numbers in ascending order, the
    // order the loader leaves them in.
    void SetSegment(uint32_t number, const Built& b)
    {
        RoadblockManager& r = m();
        uint32_t i = 0;
        while (i < r.segmentCount && r.segmentNumbers[i] != number)
            ++i;
        if (i == r.segmentCount)
        {
            // A fatal assertion in a helper leaves only the helper; the test itself runs on, but
            // the arrays are not written past their end.
            ASSERT_LT(r.segmentCount, RoadblockManager::kMostSegments);
            r.segmentNumbers[i] = number;
            r.segmentSlots[i] = uint8_t(i);
            ++r.segmentCount;
        }
        // Goes through segmentSlots because numbers and handles are indexed differently: the
        // number at i has its handle at slot segmentSlots[i].
        r.segmentHandles[r.segmentSlots[i]] = b.handle;
    }
    // The time, value and word are chosen to be recognisable again in the traffic commands:
    // 5000000 gives a clearing time of 4000000, and 42.5 and 6 come back in the vehicle command.
    RoadblockHandle Add(uint32_t seed = 77, uint32_t layout = 0)
    {
        RoadblockRequest r;
        r.position = kAt;
        r.direction = kForward;
        r.seed = seed;
        r.layoutIndex = layout;
        r.time = 5000000;
        r.vehicleValue = 42.5f;
        r.vehicleWord = 6;
        return m().AddRoadblock(r);
    }
    // The tests keep one roadblock at a time, so record 0 is the one under test.
    RoadblockRequest& First() { return m().records[0]; }

    // Answers every ground and clearance probe posted: each ground hit 0.25 below the probe's
    // centre line with the normal given, each clearance as given; then the manager reads them.
    void Answer(uint32_t surface = 1, uint8_t hit = 1, bool blocked = false)
    {
        for (uint32_t i = 0; i < queries->segmentNearest.count; ++i)
        {
            const VX::Scene::SegmentRequest& q = queries->segmentNearest[i];
            VX::Scene::ResultHit h{};
            // A ground probe starts 4 above its piece, so 4.25 down from the start is 0.25 below
            // the piece: a piece at height 5 is probed from 9 and hit at 4.75.
            h.point = V(q.start.x, q.start.y - 4.25f, q.start.z, 1.0f);
            h.normal = kNormal;
            // The tag goes back unchanged, since it is how the manager finds the piece an answer
            // belongs to.
            h.tag = q.tag;
            h.word = surface;
            h.hit = hit;
            output->WriteHit(h);
        }
        for (uint32_t i = 0; i < queries->segmentBlocked.count; ++i)
            output->WriteFlag(VX::Scene::kResultBlocked, queries->segmentBlocked[i].tag, blocked);
        // Without this the next call would answer the same probes a second time.
        queries->ClearRequestLists();
        m().ProcessProbeResults();
        // The results have been read by now; emptying the output keeps them from being taken for
        // answers in the next stage.
        output->Reset();
    }
    // One pass from stage 2: lay out, ground, clearance, spawn. The pieces laid out come back.
    std::vector<RoadblockPiece> Pass()
    {
        // The three updates below match the stages from laying out to spawning, so a roadblock in
        // another stage would get its answers out of step.
        EXPECT_EQ(First().stage, RoadblockManager::kStageLayOut);
        m().Update();
        // Copied before the answers come in, because grounding moves the pieces and spawning
        // empties the list. The positions returned are therefore the laid ones, still at the
        // road's height.
        std::vector<RoadblockPiece> laid(First().pieces, First().pieces + First().pieceCount);
        Answer();
        m().Update();
        Answer();
        m().Update();
        return laid;
    }

    // Unit length, but neither straight up nor square to the road direction, so a cross product
    // taken with it is shorter than 1 and must be normalised before it can serve as a matrix row.
    const Vector4 kNormal = V(0.0f, 0.8f, 0.6f);
    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    std::unique_ptr<VX::Scene::SceneOutput> output = std::make_unique<VX::Scene::SceneOutput>();
    std::unique_ptr<VehicleWorldInbox> vehicleWorld = std::make_unique<VehicleWorldInbox>();
    RoadblockRecords records;
    RoadblockRecords modelRecords;
    void* m_savedVehicleWorld = nullptr;
};

// The tables are compared by index, because the loader fills its model keys in this order;
// swapping two rows fails here even though the same keys are present.
TEST_F(RoadblockPlacementTest, TheLoaderNamesAndTablesAreTheGameData)
{
    EXPECT_STREQ(RoadblockManager::kBundle, "GAMELOGIC\\ROADBLOCKS.BIN");
    EXPECT_EQ(RoadblockManager::kBundleFlags, 13u);
    EXPECT_EQ(RoadblockManager::kRecordType, 13u);
    EXPECT_EQ(RoadblockManager::kModelType, 1u);
    const uint32_t layouts[] = {618074, 618021, 618073};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(RoadblockManager::kLayoutRecords[i], layouts[i]);
    struct Model
    {
        uint32_t key;
        const char* path;
    };
    const Model models[] = {
        {498762, "gamedb://vornex/World/World_Components/XOs_Sawhorse_Police?ID=498762"},
        {295618, "gamedb://vornex/World/World_Components/XOs_PylonB_1?ID=295618"},
        {417500, nullptr},
        {286275, "gamedb://vornex/World/World_Components/XOs_PylonCausewayA_1?ID=286275"},
        {618168, "gamedb://vornex/World/World_Components/XOs_BarricadePlasticA_RoadBlock?ID=618168"},
        {618172, "gamedb://vornex/World/World_Components/XOs_BarricadePlasticB_RoadBlock?ID=618172"},
        {143052, "gamedb://vornex/World/World_Components/XOs_Sawhorse_1?ID=143052"},
    };
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(RoadblockManager::kPropModelKeys[i], models[i].key);
        // A null path marks the one row where only the id at the end of the path is checked, not
        // the text before it.
        if (models[i].path != nullptr)
            EXPECT_STREQ(RoadblockManager::kPropModelPaths[i], models[i].path);
        else
            EXPECT_NE(std::strstr(RoadblockManager::kPropModelPaths[i], "?ID=417500"), nullptr);
    }
    EXPECT_EQ(RoadblockManager::kVehicleKeys[0], 204530u);
    EXPECT_EQ(RoadblockManager::kVehicleKeys[1], 553406u);
    EXPECT_EQ(RoadblockManager::kMostSegments, 9u);
    EXPECT_EQ(RoadblockManager::kClearTrafficRadius, 150.0f);
    // In microseconds: a request for 5000000 has its traffic cleared from 4000000 on, one second
    // earlier.
    EXPECT_EQ(RoadblockManager::kClearTrafficLeadUs, 1000000);
}

// Steps the loader from stage 0 to 6, one Load at a time. Load answers true through stage 3, false
// once it is at stage 4 or 5, and true again at 6, so true on its own does not mean that the
// models are in.
TEST_F(RoadblockPlacementTest, TheLoaderIsReadyWhileTheLayoutsComeAndNotWhileTheModelsDo)
{
    RoadblockManager& r = m();
    // The three layouts name their segments: centres, then the positive lists, then the negative.
    const Built l0 = records.Layout(30, 1.0f, {20, 0, 30}, {25, 10});
    // Each layout is taken whole before the next, and the third argument is the negative list, the
    // fourth the positive one. So l0 gives 30, 25, 10, 20 before l1 adds 40 and 45.
    const Built l1 = records.Layout(40, 1.0f, {}, {45});
    const Built l2 = records.Layout(0, 1.0f, {5, 6, 7, 8}, {});

    // Without a loader the lists answer at once; each wait is made by hand.
    EXPECT_TRUE(r.Load());
    EXPECT_EQ(r.loaderStage, 1u);
    r.bundleList.state = Contract::StateWaiting;
    EXPECT_TRUE(r.Load()) << "waiting for the bundle";
    EXPECT_EQ(r.loaderStage, 1u);
    r.bundleList.state = Contract::StateComplete;
    EXPECT_TRUE(r.Load());
    EXPECT_EQ(r.loaderStage, 2u);
    r.acquireList.state = Contract::StateWaiting;
    EXPECT_TRUE(r.Load()) << "waiting for the layouts";
    EXPECT_EQ(r.loaderStage, 2u);
    r.layouts[0] = l0.handle;
    r.layouts[1] = l1.handle;
    r.layouts[2] = l2.handle;
    r.acquireList.state = Contract::StateComplete;
    EXPECT_TRUE(r.Load());
    EXPECT_EQ(r.loaderStage, 3u);
    // Nine distinct numbers at most, in ascending order; 0 and repeats are skipped. The order of
    // taking (30, 25, 10, 20, 40, 45, 5, 6, 7) fills the nine, so 8 is not kept.
    ASSERT_EQ(r.segmentCount, 9u);
    const uint32_t sorted[] = {5, 6, 7, 10, 20, 25, 30, 40, 45};
    // A slot is the position in the order of taking, which sorting does not change: 30 was taken
    // first and keeps slot 0 although it sorts to index 6, and 5 was taken seventh and has slot 6.
    const uint32_t slots[] = {6, 7, 8, 2, 3, 1, 0, 4, 5};
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(r.segmentNumbers[i], sorted[i]) << i;
        EXPECT_EQ(r.segmentSlots[i], slots[i]) << i;
    }
    // The dropped number is 8; looking it up gives a null handle, the same as for a number no
    // layout names.
    EXPECT_EQ(r.segmentsDropped, 1u);
    EXPECT_TRUE(r.FindSegment(8).IsNull());

    r.acquireList.state = Contract::StateWaiting;
    EXPECT_TRUE(r.Load()) << "waiting for the segments";
    EXPECT_EQ(r.loaderStage, 3u);
    r.acquireList.state = Contract::StateComplete;
    // The world is not needed to leave stage 3, only to leave stage 4: the loader moves on to 4
    // and waits there before it asks for the models.
    Roads().worldReady = false;
    EXPECT_FALSE(r.Load()) << "the world is not ready";
    EXPECT_EQ(r.loaderStage, 4u);
    Roads().worldReady = true;
    EXPECT_FALSE(r.Load());
    EXPECT_EQ(r.loaderStage, 5u);
    EXPECT_EQ(r.propModelCount, 7u);
    EXPECT_EQ(r.propModelKeys[2], 417500u);
    r.acquireList.state = Contract::StateWaiting;
    EXPECT_FALSE(r.Load()) << "waiting for the models";
    EXPECT_EQ(r.loaderStage, 5u);
    // Neither waiting nor complete, which the loader takes as a failure. It falls back from stage
    // 5 to 4, and the next call asks for the models anew.
    r.acquireList.state = 1;
    EXPECT_FALSE(r.Load()) << "a failed list goes back to ask again";
    EXPECT_EQ(r.loaderStage, 4u);
    EXPECT_FALSE(r.Load());
    EXPECT_EQ(r.loaderStage, 5u);
    r.acquireList.state = Contract::StateComplete;
    EXPECT_TRUE(r.Load());
    EXPECT_EQ(r.loaderStage, 6u);
    EXPECT_TRUE(r.Load());
    EXPECT_EQ(r.loaderStage, 6u);

    // Full lists: every number read, none past them.
    const auto owned = std::make_unique<RoadblockManager>();
    RoadblockManager& full = *owned;
    full.Init(module.get());
    const std::vector<uint32_t> sixteen(16, 7);
    full.loaderStage = 2;
    full.acquireList.state = Contract::StateComplete;
    // The centre 3 and 32 copies of 7 make two distinct numbers; a value read from beyond either
    // list would show up as a third. The other two layouts stay null and add nothing.
    full.layouts[0] = records.Layout(3, 1.0f, sixteen, sixteen).handle;
    EXPECT_TRUE(full.Load());
    ASSERT_EQ(full.segmentCount, 2u);
    EXPECT_EQ(full.segmentNumbers[0], 3u);
    EXPECT_EQ(full.segmentNumbers[1], 7u);
}

// Once started, the loader no longer depends on a roadblock being there: withdrawing the request
// that started it does not stop or restart it.
TEST_F(RoadblockPlacementTest, TheFirstRoadblockStartsTheLoaderAndItThenRunsToTheEnd)
{
    m().Update();
    m().Update();
    EXPECT_EQ(m().loaderStage, 0u) << "no roadblock asked for, nothing loaded";
    ASSERT_TRUE(Add().IsValid());
    m().Update();
    EXPECT_EQ(m().loaderStage, 1u);
    m().WithdrawAll();
    // Without a loader every list answers at once: the stages run on without the roadblock.
    m().Update();
    EXPECT_EQ(m().loaderStage, 2u);
    // Two updates take the loader from 2 to 5: the first reaches 3, and in the second stage 4 is
    // passed without a stop because the world is ready.
    m().Update();
    m().Update();
    EXPECT_EQ(m().loaderStage, 5u) << "the segments in, the models asked for";
}

TEST_F(RoadblockPlacementTest, ReadinessNeedsTheLoaderClockEventAndTheLocalTimedRange)
{
    Loaded();
    EXPECT_FALSE(m().IsReady()) << "no local competitor";
    Racer(0, kCompetitorLocalPlayer);
    module->competitors.localIndex = 0;
    EXPECT_FALSE(m().IsReady()) << "not in a challenge";
    // The event and the clock are each needed on their own.
    Roads().eventLoaded = false;
    EXPECT_FALSE(m().IsReady());
    Roads().eventLoaded = true;
    clock().running = 0;
    EXPECT_FALSE(m().IsReady());
    clock().running = 1;
    m().loaderStage = 5;
    EXPECT_FALSE(m().IsReady());
}

// Follows one roadblock through six passes: the centre piece, its two side lists, the negative
// segment, the positive segment and an empty last pass. Each pass uses up one serial, which
// becomes part of the ids of the pieces laid in it.
TEST_F(RoadblockPlacementTest, TheCentreSegmentTakesThreePassesThenTheListsFollowTheRoad)
{
    Loaded();
    // Centre segment 100, a spacing of 10 along the road, then 101 in the negative list and 102 in
    // the positive one.
    m().layouts[0] = records.Layout(100, 10.0f, {101}, {102}).handle;
    // A centre piece at yaw 90, step A = 2, step B = 3, then the two side lists. The keys 204530
    // and 553406 are vehicles and go to traffic; the others are props and go to the world.
    SetSegment(100, records.Segment({498762, 90.0f}, 2.0f, 3.0f, {{204530, 0.0f}, {295618, 10.0f}, {143052, 20.0f}},
                                    {{553406, 30.0f}}));
    SetSegment(101, records.Segment({286275, 0.0f}, 1.0f, 1.0f, {}, {}));
    SetSegment(102, records.Segment({}, 1.0f, 1.5f, {{618168, 0.0f}}, {}));
    const RoadblockHandle h = Add();
    ASSERT_TRUE(h.IsValid());
    EXPECT_NEAR(First().lateralOffset, kOffset77, 2e-6f);

    m().Update();
    EXPECT_EQ(First().stage, RoadblockManager::kStageClearTraffic);
    EXPECT_EQ(traffic->GetCount(), 0);
    m().Update();
    // Traffic near the point goes once the clock passes the request's time less a second.
    ASSERT_EQ(traffic->GetCount(), 1);
    const auto clear = As<TrafficClearInRadiusCommand>(*traffic, 0);
    EXPECT_EQ(clear.header.id, uint32_t(kTrafficClearInRadius));
    EXPECT_VEC(clear.position, kAt);
    EXPECT_EQ(clear.radius, 150.0f);
    // 5000000 less the lead of 1000000.
    EXPECT_EQ(clear.time[0], 4000000u);
    EXPECT_EQ(clear.time[1], 0u);
    EXPECT_EQ(clear.flag, 0);
    EXPECT_EQ(First().spacing, 10.0f);

    // Pass 1, serial 0: the centre piece at the segment's start, probed from 4 above to 10 below.
    const Vector4 start = Plus(kAt, kLateral, kOffset77);
    m().Update();
    ASSERT_EQ(First().pieceCount, 1u);
    const RoadblockPiece centre = First().pieces[0];
    EXPECT_EQ(centre.id, 0u);
    EXPECT_EQ(centre.modelKey, 498762u);
    EXPECT_EQ(centre.yaw, 90.0f);
    EXPECT_VEC(centre.position, start);
    EXPECT_VEC(centre.forward, kForward);
    EXPECT_VEC(centre.lateral, kLateral);
    ASSERT_EQ(queries->segmentNearest.count, 1u);
    const VX::Scene::SegmentRequest ground = queries->segmentNearest[0];
    // The low word carries the piece id, here 0, and the bits above it tell the manager's probes
    // from those of other askers.
    EXPECT_EQ(ground.tag, 0x40000u);
    EXPECT_EQ(ground.filter, 14u);
    EXPECT_EQ(ground.ignoredObject, 0xFFFF);
    EXPECT_EQ(ground.mode, 0u);
    EXPECT_EQ(ground.extra, 0xFF);
    // The piece is at height 5, so the probe runs from 9 down to -5.
    EXPECT_VEC(ground.start, Plus(start, V(0, 1, 0), 4.0f));
    EXPECT_VEC(ground.end, Plus(start, V(0, 1, 0), -10.0f));
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u) << "the busy bit is cleared after the write";
    EXPECT_EQ(First().stage, RoadblockManager::kStageGroundWait);
    m().Update();
    EXPECT_EQ(First().stage, RoadblockManager::kStageGroundWait) << "waits for the answers";

    Answer();
    EXPECT_EQ(First().stage, RoadblockManager::kStageClearance);
    const Vector4 grounded = Plus(start, V(0, 1, 0), -0.25f);
    EXPECT_VEC(First().pieces[0].position, grounded);
    EXPECT_VEC(First().pieces[0].normal, kNormal);
    EXPECT_EQ(First().pieces[0].state, RoadblockPiece::kGroundFound);
    m().Update();
    ASSERT_EQ(queries->segmentBlocked.count, 1u);
    const VX::Scene::SegmentRequest clearance = queries->segmentBlocked[0];
    // The same tag as the ground probe had. The two answers are told apart by the kind of result
    // and by the stage the roadblock is in.
    EXPECT_EQ(clearance.tag, 0x40000u);
    EXPECT_EQ(clearance.filter, 2u);
    // The probe runs across the road from 1.5 on one side to 1.5 on the other, at height 4.75 +
    // 0.75 = 5.5, so it clears the ground just found.
    EXPECT_VEC(clearance.start, Plus(Plus(grounded, V(0, 1, 0), 0.75f), kLateral, 1.5f));
    EXPECT_VEC(clearance.end, Plus(Plus(grounded, V(0, 1, 0), 0.75f), kLateral, -1.5f));
    EXPECT_EQ(First().pieces[0].state, RoadblockPiece::kClearanceSent);
    Answer();
    EXPECT_EQ(First().stage, RoadblockManager::kStageSpawn);
    m().Update();
    // A prop: world command 2 with its slot's status, the model, id 1, the placement, 2 and 1.
    ASSERT_EQ(world->GetCount(), 1);
    const auto create = As<WorldCreateEntityCommand>(*world, 0);
    EXPECT_EQ(create.head.id, uint32_t(kWorldCreateEntity));
    ASSERT_EQ(m().GetPropCount(), 1u);
    RoadblockProp* prop = m().PropAt(0);
    // The command carries the address of the status inside the prop's slot, and the world writes
    // its answer there. A slot must therefore not be reused before that answer has come.
    EXPECT_EQ(create.head.status, &prop->status);
    EXPECT_EQ(prop->status.state, RequestStatus::kPending);
    // The tag drawn after 1023, where SetUp left the counter.
    EXPECT_EQ(create.key, 1u);
    EXPECT_EQ(create.definition.entry.Get(), m().FindPropModel(498762).entry.Get());
    EXPECT_EQ(create.physicsWord, 2u);
    EXPECT_EQ(create.collisionKind, 1u);
    EXPECT_VEC(create.velocity, V(0, 0, 0));
    // Yaw 90: row 0 is minus the side (the normalised cross of the back direction and the
    // normal), row 2 the back direction.
    const Vector4 back = V(-0.6f, 0.0f, -0.8f);
    // back x normal = (0 * 0.6 + 0.8 * 0.8, -0.8 * 0 + 0.6 * 0.6, -0.6 * 0.8 - 0 * 0).
    const Vector4 side = V(0.64f, 0.36f, -0.48f);
    // The square root of 0.7696, about 0.877, so row 0 comes to about (-0.730, -0.410, 0.547).
    const float sideLength = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    EXPECT_VEC(create.transform.rows[0], V(-side.x / sideLength, -side.y / sideLength, -side.z / sideLength));
    EXPECT_VEC(create.transform.rows[1], kNormal);
    EXPECT_VEC(create.transform.rows[2], back);
    EXPECT_VEC(create.transform.rows[3], grounded);
    // Checked apart because EXPECT_VEC leaves w out; the translation row needs 1 there.
    EXPECT_EQ(create.transform.rows[3].w, 1.0f);
    EXPECT_VEC(prop->position, grounded);
    EXPECT_EQ(First().stage, RoadblockManager::kStageLayOut) << "list segments are left";
    // The list is emptied after spawning, so the next pass fills it from index 0.
    EXPECT_EQ(First().pieceCount, 0u);

    // Pass 2, serial 1: the first side list from its last piece, 1.5 B, 2.5 A, 3.5 A to one side.
    const Vector4 stepA = V(2.0f * kLateral.x, 0, 2.0f * kLateral.z);
    const Vector4 stepB = V(3.0f * kLateral.x, 0, 3.0f * kLateral.z);
    const std::vector<RoadblockPiece> firstSide = Pass();
    ASSERT_EQ(firstSide.size(), 3u);
    // The list is laid from its end: 143052 was given last and comes first, nearest to the centre.
    const uint32_t firstModels[] = {143052, 295618, 204530};
    // Only the piece nearest the centre uses step B: 1.5 x 3 = 4.5 from the start, then 2.5 x 2 =
    // 5 and 3.5 x 2 = 7.
    const Vector4 firstAt[] = {Plus(start, stepB, -1.5f), Plus(start, stepA, -2.5f), Plus(start, stepA, -3.5f)};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // The serial sits above the low byte and the piece's index in it, so the three pieces of
        // serial 1 are 0x100, 0x101 and 0x102. An answer to an earlier pass thus cannot match a
        // piece of this one.
        EXPECT_EQ(firstSide[i].id, 0x100u | i);
        EXPECT_EQ(firstSide[i].modelKey, firstModels[i]);
        EXPECT_VEC(firstSide[i].position, firstAt[i]);
    }
    EXPECT_EQ(firstSide[0].yaw, 20.0f);
    EXPECT_EQ(First().subStage, 2u) << "the second side list is next";
    EXPECT_EQ(First().centreBuilt, 0);
    // Two props and one roadblock vehicle of kind 0 with the request's time and values.
    ASSERT_EQ(m().GetPropCount(), 3u);
    // Each prop takes the world's next entity tag.
    EXPECT_EQ(m().PropAt(1)->propId, m().PropAt(0)->propId % 1023 + 1);
    // Tags run from 1 to 1023 and wrap round to 1: 2 is followed by 2 % 1023 + 1 = 3, and 1023 by
    // 1.
    EXPECT_EQ(m().PropAt(2)->propId, m().PropAt(1)->propId % 1023 + 1);
    ASSERT_EQ(traffic->GetCount(), 2);
    const auto vehicle = As<TrafficRoadblockVehicleCommand>(*traffic, 1);
    EXPECT_EQ(vehicle.header.id, uint32_t(kTrafficSpawnRoadblockVehicle));
    EXPECT_EQ(vehicle.time[0], 5000000u);
    EXPECT_EQ(vehicle.value, 42.5f);
    EXPECT_EQ(vehicle.vehicle, 6u);
    // The kind is the index in kVehicleKeys: 204530 is entry 0, and 553406 in the next pass is
    // entry 1.
    EXPECT_EQ(vehicle.vehicleKind, 0u);
    // A vehicle is placed on the ground that was found, 0.25 below where it was laid, just as a
    // prop is.
    EXPECT_VEC(vehicle.placement.rows[3], Plus(firstAt[2], V(0, 1, 0), -0.25f));
    EXPECT_EQ(First().pointA.x, 0.0f) << "the points wait for the centre segment to be done";

    // Pass 3, serial 2: the second list on the other side; the centre segment is then done.
    const std::vector<RoadblockPiece> secondSide = Pass();
    ASSERT_EQ(secondSide.size(), 1u);
    EXPECT_EQ(secondSide[0].id, 0x200u);
    EXPECT_VEC(secondSide[0].position, Plus(start, stepB, 1.5f));
    EXPECT_VEC(First().centre, start);
    // The end points are the outermost pieces of the two sides, 7 and 4.5 from the start. They
    // keep the laid height of 5, not the grounded 4.75.
    EXPECT_VEC(First().pointA, firstAt[2]);
    EXPECT_VEC(First().pointB, Plus(start, stepB, 1.5f));
    ASSERT_EQ(traffic->GetCount(), 3);
    EXPECT_EQ(As<TrafficRoadblockVehicleCommand>(*traffic, 2).vehicleKind, 1u);
    EXPECT_TRUE(Roads().asked.empty());

    // Pass 4, serial 3: the negative list's segment, spacing x 1 back along the road, laid with
    // the negated offset across the road's way there.
    const std::vector<RoadblockPiece> negative = Pass();
    ASSERT_EQ(Roads().asked.size(), 1u);
    // The walk starts at the request's own position, not at the laterally shifted start of the
    // centre segment.
    EXPECT_VEC(Roads().asked[0].start, kAt);
    EXPECT_VEC(Roads().asked[0].direction, V(-0.6f, 0.0f, -0.8f));
    EXPECT_EQ(Roads().asked[0].distance, 10.0f);
    ASSERT_EQ(negative.size(), 1u);
    EXPECT_EQ(negative[0].id, 0x300u);
    EXPECT_EQ(negative[0].modelKey, 286275u);
    // The same rule as for kLateral, applied to the heading: (-0.6, 0, -0.8) gives (-0.8, 0, 0.6).
    // Since the lateral is reversed, the negated offset puts the segment on the same side as the
    // centre one, at about (51.895, 6, 148.578).
    const Vector4 backLateral = V(-0.8f, 0.0f, 0.6f);
    EXPECT_VEC(negative[0].position, Plus(Roads().at, backLateral, -kOffset77));
    EXPECT_VEC(negative[0].forward, Roads().heading);

    // Pass 5, serial 4: the rest of that segment lays nothing, so the positive list's segment
    // follows in the same pass; without a centre piece it goes on to its side list.
    const std::vector<RoadblockPiece> positive = Pass();
    ASSERT_EQ(Roads().asked.size(), 2u);
    // The positive list goes along the request's direction, again by spacing x 1 for its first
    // place.
    EXPECT_VEC(Roads().asked[1].direction, kForward);
    EXPECT_EQ(Roads().asked[1].distance, 10.0f);
    ASSERT_EQ(positive.size(), 1u);
    EXPECT_EQ(positive[0].id, 0x400u);
    EXPECT_EQ(positive[0].modelKey, 618168u);
    // Pass 6 lays nothing, finds no segment left and the roadblock ends.
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(First().stage, RoadblockManager::kStageDone);
    m().Update();
    EXPECT_EQ(m().GetCount(), 0u);
    EXPECT_EQ(m().Find(h), nullptr);
    // The centre piece, two from the first side list and one from each list segment. The two
    // vehicles belong to traffic and are not counted, and the props outlive the roadblock that
    // placed them.
    EXPECT_EQ(m().GetPropCount(), 5u);
    // Six passes took the serials 0 to 5; the empty last one used up a serial too.
    EXPECT_EQ(m().roadblockSerial, 6u);
}

// The centre segment has both side lists filled here, yet neither is laid: with the layout's
// negative and positive lists empty, the roadblock is done after the centre piece.
TEST_F(RoadblockPlacementTest, ALayoutWithoutListsEndsAfterItsFirstPass)
{
    Loaded();
    m().layouts[1] = records.Layout(100, 10.0f, {}, {}).handle;
    SetSegment(100, records.Segment({498762, 0.0f}, 2.0f, 3.0f, {{295618, 0.0f}}, {{143052, 0.0f}}));
    Add(77, 1);
    m().Update();
    m().Update();
    const std::vector<RoadblockPiece> laid = Pass();
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0].modelKey, 498762u);
    EXPECT_EQ(First().stage, RoadblockManager::kStageDone);
    m().Update();
    EXPECT_EQ(m().GetCount(), 0u);
    EXPECT_EQ(m().GetPropCount(), 1u) << "only the centre piece was built";
}

// An empty centre entry does not use up a pass. The side list follows under the same serial 0,
// which is why the ids are 0 and 1 and not 0x100 and 0x101.
TEST_F(RoadblockPlacementTest, ASegmentWithoutACentrePieceGoesOnToItsSideList)
{
    Loaded();
    m().layouts[2] = records.Layout(100, 10.0f, {}, {}).handle;
    SetSegment(100, records.Segment({}, 2.0f, 3.0f, {{295618, 0.0f}, {143052, 0.0f}}, {}));
    Add(77, 2);
    m().Update();
    m().Update();
    const std::vector<RoadblockPiece> laid = Pass();
    ASSERT_EQ(laid.size(), 2u) << "the side list is laid in the first pass";
    EXPECT_EQ(laid[0].id, 0u);
    EXPECT_EQ(laid[1].id, 1u);
    EXPECT_EQ(laid[0].modelKey, 143052u);
    EXPECT_EQ(m().GetPropCount(), 2u);
}

TEST_F(RoadblockPlacementTest, AListSegmentWithNoRoadThereOrNoRecordIsPassedOver)
{
    Loaded();
    // Number 300 gets no SetSegment, so looking it up gives a null handle.
    m().layouts[0] = records.Layout(100, 8.0f, {300, 101}, {102}).handle;
    SetSegment(100, records.Segment({498762, 0.0f}, 2.0f, 3.0f, {}, {}));
    SetSegment(101, records.Segment({286275, 0.0f}, 1.0f, 1.0f, {}, {}));
    SetSegment(102, records.Segment({295618, 0.0f}, 1.0f, 1.0f, {}, {}));
    Add();
    m().Update();
    m().Update();
    ASSERT_EQ(Pass().size(), 1u);
    // Segment 300 has no record: it is passed over and 101 is laid in the same pass.
    const std::vector<RoadblockPiece> laid = Pass();
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0].modelKey, 286275u);
    ASSERT_EQ(Roads().asked.size(), 2u);
    // The road is asked for 300 as well, before its missing record is noticed. A segment passed
    // over still keeps its place, so 101 lies at 2 x 8 = 16 and does not move up to 8.
    EXPECT_EQ(Roads().asked[0].distance, 8.0f);
    EXPECT_EQ(Roads().asked[1].distance, 16.0f) << "the second place of the negative list";
    // Counts the segments finished or passed over: 300 is behind, while 101 has its centre piece
    // down but is only counted in the next pass.
    EXPECT_EQ(First().builtNegative, 1u);
    // No road for the positive list's segment: it is passed over and the roadblock ends.
    Roads().found = false;
    EXPECT_TRUE(Pass().empty());
    ASSERT_EQ(Roads().asked.size(), 3u);
    EXPECT_VEC(Roads().asked[2].direction, kForward);
    EXPECT_EQ(First().builtNegative, 2u);
    EXPECT_EQ(First().builtPositive, 1u);
    EXPECT_EQ(First().stage, RoadblockManager::kStageDone);
    EXPECT_EQ(m().GetPropCount(), 2u);
}

// Every case runs a whole roadblock to its end. A piece may be lost at the ground answer or at the
// clearance answer, and either way the roadblock must still finish and leave no record behind.
TEST_F(RoadblockPlacementTest, UnusableGroundAndBlockedPiecesAreNotSpawned)
{
    struct Case
    {
        uint32_t surface;
        uint8_t hit;
        bool blocked;
        bool spawned;
    };
    // Bit 0 of the surface flags set and bit 4 clear, a hit, and nothing in the way.
    const Case cases[] = {
        {0x01, 1, false, true}, {0x03, 1, false, true},  {0x00, 1, false, false},
        {0x11, 1, false, false}, {0x01, 0, false, false}, {0x01, 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "surface " << c.surface << " hit " << int(c.hit) << " blocked " << c.blocked);
        // A removed prop keeps its slot in use while the world's answer is outstanding, and no
        // answer comes here, so the slots are also wiped by hand to give each case a fresh set.
        m().RemoveAllProps();
        m().ReleaseAnsweredSlots();
        for (RoadblockProp& p : m().props)
            p = RoadblockProp{};
        Loaded();
        m().layouts[0] = records.Layout(100, 10.0f, {}, {}).handle;
        // From the second case on, number 100 is already in the table and this replaces its
        // handle.
        SetSegment(100, records.Segment({498762, 0.0f}, 2.0f, 3.0f, {}, {}));
        ASSERT_TRUE(Add().IsValid());
        m().Update();
        m().Update();
        m().Update();
        Answer(c.surface, c.hit);
        const uint32_t before = queries->segmentBlocked.count;
        m().Update();
        // The product is 1 only when the surface is one of the two usable values and there was a
        // hit; in the other cases no probe is added.
        EXPECT_EQ(queries->segmentBlocked.count, before + (c.surface == 0x01 || c.surface == 0x03) * c.hit)
            << "a piece with unusable ground gets no clearance probe";
        EXPECT_EQ(First().pieceCount, (c.surface == 0x01 || c.surface == 0x03) && c.hit != 0 ? 1u : 0u);
        // For a piece already dropped there is no request to answer, and this leaves the roadblock
        // to go on by itself.
        Answer(1, 1, c.blocked);
        m().Update();
        EXPECT_EQ(m().GetPropCount(), c.spawned ? 1u : 0u);
        m().Update();
        EXPECT_EQ(m().GetCount(), 0u);
    }
}

TEST_F(RoadblockPlacementTest, AnswersReachOnlyTheRoadblockWaitingForThem)
{
    Loaded();
    m().layouts[0] = records.Layout(100, 10.0f, {}, {}).handle;
    SetSegment(100, records.Segment({498762, 0.0f}, 2.0f, 3.0f, {}, {}));
    Add();
    m().Update();
    m().Update();
    m().Update();
    ASSERT_EQ(First().stage, RoadblockManager::kStageGroundWait);
    // Another requester's hit with the same low word, and a clearance answer while the ground is
    // awaited, change nothing.
    VX::Scene::ResultHit other{};
    // Low word 0 matches the waiting piece 0; only the bits above it differ from the manager's
    // 0x40000.
    other.tag = 0x20000u;
    other.hit = 1;
    other.word = 1;
    output->WriteHit(other);
    // This one has the right tag but is of the clearance kind, which is not accepted before the
    // ground answer.
    output->WriteFlag(VX::Scene::kResultBlocked, 0x40000u, false);
    m().ProcessProbeResults();
    output->Reset();
    EXPECT_EQ(First().stage, RoadblockManager::kStageGroundWait);
    EXPECT_EQ(First().pieces[0].state, RoadblockPiece::kPlaced);
    Answer();
    EXPECT_EQ(First().stage, RoadblockManager::kStageClearance);
}

TEST_F(RoadblockPlacementTest, ARoadblockWaitsForResetsAndTheLayoutsAndEndsWithoutItsLayout)
{
    m().layouts[0] = records.Layout(100, 10.0f, {}, {}).handle;
    Add();
    // Stage 3 with its list still waiting: the layouts are known but the segment records are not.
    m().loaderStage = 3;
    m().acquireList.state = Contract::StateWaiting;
    m().Update();
    m().Update();
    EXPECT_EQ(First().stage, RoadblockManager::kStageClearTraffic) << "the segments are not in yet";
    m().loaderStage = 6;
    // One pending entry anywhere in the list is enough to hold the roadblock back, and no clearing
    // command is posted in the meantime.
    module->roadResets.pending[5] = 1;
    m().Update();
    EXPECT_EQ(First().stage, RoadblockManager::kStageClearTraffic) << "a car is being reset";
    EXPECT_EQ(traffic->GetCount(), 0);
    module->roadResets.pending[5] = 0;
    m().Update();
    EXPECT_EQ(First().stage, RoadblockManager::kStageLayOut);

    // A layout that cannot be read ends its roadblock.
    RoadblockRequest& second = m().records[0];
    // The same record is put back a stage to run the check again, now with layout 1, whose handle
    // was never set.
    second.stage = RoadblockManager::kStageClearTraffic;
    second.layoutIndex = 1;
    m().Update();
    EXPECT_EQ(second.stage, RoadblockManager::kStageDone);
    m().Update();
    EXPECT_EQ(m().GetCount(), 0u);
}

// With no scene buffer no probe is posted, so no answer will ever come. The piece is dropped at
// the clearance stage and the roadblock runs on to its end without a prop.
TEST_F(RoadblockPlacementTest, PiecesTheSceneCannotProbeAreDroppedInsteadOfWaitingForEver)
{
    Loaded();
    m().layouts[0] = records.Layout(100, 10.0f, {}, {}).handle;
    SetSegment(100, records.Segment({498762, 0.0f}, 2.0f, 3.0f, {}, {}));
    Add();
    Roads().queries = nullptr;
    m().Update();
    m().Update();
    m().Update();
    m().ProcessProbeResults();
    EXPECT_EQ(First().stage, RoadblockManager::kStageClearance);
    m().Update();
    EXPECT_EQ(First().pieceCount, 0u);
    m().ProcessProbeResults();
    m().Update();
    m().Update();
    EXPECT_EQ(m().GetCount(), 0u);
    EXPECT_EQ(m().GetPropCount(), 0u);
}

TEST_F(RoadblockPlacementTest, WokenPropsAreMadePhysicalAndPushedAlongTheLocalCar)
{
    Racer(0, kCompetitorLocalPlayer);
    module->competitors.localIndex = 0;
    // A heading of 30 degrees, so the car's direction is (sin 30, 0, cos 30) = (0.5, 0, 0.866),
    // the push expected below.
    PlaceCar(0, 0.0f, 0.0f, 0.0f, 30.0f);
    RoadblockProp* a = m().AddProp(V(1, 0, 0));
    RoadblockProp* b = m().AddProp(V(2, 0, 0));
    // The upper bits are there to show that they are cut off: 0x7770012 & 0xFFFF = 0x12.
    a->status.result = 0x7770012;
    b->status.result = 0x55;
    // Lists b's id but not 0x12, so the first update treats the two props differently.
    Roads().vehicleWorldIds = {0x55};
    m().WakePropsNear(V(0, 0, 0));
    m().Update();
    // A prop the vehicle world does not know yet is forced into a body; the other is not.
    ASSERT_EQ(world->GetCount(), 1);
    EXPECT_EQ(IdOf(*world, 0), uint32_t(kWorldForceBody));
    EXPECT_EQ(As<WorldForceBodyCommand>(*world, 0).key, a->propId);
    EXPECT_EQ(a->physicsState, RoadblockProp::kRegistering);
    EXPECT_EQ(b->physicsState, RoadblockProp::kRegistering);
    EXPECT_EQ(vehicleWorld->GetCount(), 0);
    // The second update sends both props a body command and a push, although 0x12 is still not
    // listed in the vehicle world.
    m().Update();
    ASSERT_EQ(world->GetCount(), 3);
    EXPECT_EQ(As<WorldForceBodyCommand>(*world, 1).key, a->propId);
    EXPECT_EQ(As<WorldForceBodyCommand>(*world, 2).key, b->propId);
    ASSERT_EQ(vehicleWorld->GetCount(), 2);
    const auto push = As<VehicleWorldCommands::PushObjectCommand>(*vehicleWorld, 0);
    EXPECT_EQ(push.id, uint32_t(VehicleWorldCommands::kPushObject));
    EXPECT_NEAR(push.push.x, 0.5f, 1e-6f);
    EXPECT_NEAR(push.push.z, 0.8660254f, 1e-6f);
    // The w component travels beside the unit direction in the same vector, so EXPECT_VEC would
    // not have compared it.
    EXPECT_EQ(push.push.w, 100.0f);
    EXPECT_EQ(push.entryId, 0x12) << "the low 16 bits of the create answer";
    EXPECT_EQ(As<VehicleWorldCommands::PushObjectCommand>(*vehicleWorld, 1).entryId, 0x55);
    EXPECT_EQ(a->physicsState, RoadblockProp::kPhysical);
    m().Update();
    EXPECT_EQ(world->GetCount(), 3) << "a physical prop is left alone";
}

TEST_F(RoadblockPlacementTest, RemovedPropsArePostedToTheWorldAndTheEndTimeClearsThem)
{
    for (int i = 0; i < 6; ++i)
        m().AddProp(V(float(i), 0, 0));
    // The props at 0 to 3 go, and those at 4 and 5 stay for the end time below.
    EXPECT_EQ(m().RemovePropsNear(V(0, 0, 0)), 4u);
    ASSERT_EQ(world->GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        const auto c = As<WorldDestroyEntityCommand>(*world, i);
        EXPECT_EQ(c.head.id, uint32_t(kWorldDestroyEntity));
        EXPECT_EQ(c.key, uint32_t(i + 1));
        EXPECT_EQ(c.flags, 2u);
    }
    // The end time: the props stay until the clock reaches it, then every one goes.
    system->GetSimClock()->timeUs = 1000;
    m().SetEndTime(2000, false);
    m().Update();
    EXPECT_EQ(m().GetPropCount(), 2u);
    // Reaching the end time exactly is enough; the clock need not pass it.
    system->GetSimClock()->timeUs = 2000;
    m().Update();
    EXPECT_EQ(m().GetPropCount(), 0u);
    ASSERT_EQ(world->GetCount(), 6);
    EXPECT_EQ(As<WorldDestroyEntityCommand>(*world, 4).key, 5u);
    EXPECT_EQ(As<WorldDestroyEntityCommand>(*world, 5).key, 6u);
    // The smallest value means that no end time is set. Without this reset, props added later
    // would be cleared by the next update.
    EXPECT_EQ(m().endTime, INT64_MIN);
    // At once.
    m().AddProp(V(0, 0, 0));
    // The flag overrides the time: the clock is at 2000, far short of 999999999, and the props
    // still go at the next update.
    m().SetEndTime(999999999, true);
    m().Update();
    EXPECT_EQ(m().GetPropCount(), 0u);
}
// A slot is freed only when its prop is removed and the world has answered, in whichever order the
// two happen. Until then the status inside it is still a target for the world's write.
TEST_F(RoadblockPlacementTest, ARemovedPropWhoseAnswerIsInFreesItsSlotAtOnce)
{
    RoadblockProp* answered = m().AddProp(V(0, 0, 0));
    RoadblockProp* pending = m().AddProp(V(1, 0, 0));
    answered->status.state = RequestStatus::kDone;
    pending->status.state = RequestStatus::kPending;
    EXPECT_EQ(m().RemovePropsNear(V(0, 0, 0)), 2u);
    EXPECT_EQ(answered->inUse, 0) << "nothing will write into it any more";
    EXPECT_EQ(answered->propId, 0u);
    EXPECT_EQ(pending->inUse, 1) << "the world still answers into it";
    pending->status.state = RequestStatus::kDone;
    // Returns 0 because the prop was already counted when it was removed; the call still frees the
    // slot, now that the answer is in.
    EXPECT_EQ(m().RemoveAllProps(), 0u);
    EXPECT_EQ(pending->inUse, 0);
}

TEST(RoadblockWorldDefaults, TheDefaultLinksReadTheRunningGame)
{
    // An earlier test may have replaced the links, so the defaults are restored before they are
    // read.
    RoadblockWorld::ResetLinks();
    const RoadblockWorld::Links& l = RoadblockWorld::GetLinks();
    ASSERT_NE(l.roadPoint, nullptr);
    ASSERT_NE(l.isWorldReady, nullptr);
    ASSERT_NE(l.vehicleWorldHas, nullptr);
    ASSERT_NE(l.isEventLoaded, nullptr);
    ASSERT_NE(l.sceneQueries, nullptr);
    ASSERT_NE(l.sceneResults, nullptr);
    // The scene's answers as the application hands them over.
    const auto output = std::make_unique<VX::Scene::SceneOutput>();
    HudWorld::SetSceneResults(output.get());
    EXPECT_EQ(l.sceneResults(), output.get());
    // The output is freed at the end of this test, so the pointer to it is taken back first.
    HudWorld::SetSceneResults(nullptr);
    EXPECT_EQ(l.sceneResults(), nullptr);
    // No event running, no world or vehicle world published here.
    const auto module = std::make_unique<GameLogicModuleData>();
    EXPECT_FALSE(l.isEventLoaded(module.get()));
    EXPECT_FALSE(l.isEventLoaded(nullptr));
    // An event is loaded while the challenge manager runs one.
    const auto* record = reinterpret_cast<const VastrelInstance*>(&module->challenges);
    // Changing this one entry turns the answer from false to true, and it is emptied again before
    // the remaining checks.
    module->challenges.currentChallenge = {4, record};
    EXPECT_TRUE(l.isEventLoaded(module.get()));
    module->challenges.currentChallenge = {};
    EXPECT_FALSE(l.isWorldReady());
    EXPECT_FALSE(l.vehicleWorldHas(1));
    // Without road data the road walk stays where it starts; without a module there is none.
    Vector4 at{}, heading{};
    // Still counts as found: the point comes back as the start and the heading as the direction
    // passed in, with the distance of 10 not walked.
    EXPECT_TRUE(l.roadPoint(module.get(), V(1, 2, 3, 1), V(0, 0, 1), 10.0f, at, heading));
    EXPECT_VEC(at, V(1, 2, 3));
    EXPECT_VEC(heading, V(0, 0, 1));
    EXPECT_FALSE(l.roadPoint(nullptr, V(1, 2, 3, 1), V(0, 0, 1), 10.0f, at, heading));
}
} // namespace roadblock_placement_test
