/*
 * Exercises the traffic callbacks through the tables they are installed in, as the collation would
 * call them. The fixture builds a graphics module, a traffic module and two live vehicles, one
 * near the camera and one far away, and lists both as filtered entities. Each test then changes a
 * camera, a matrix, a slot or a link and looks at what comes out: drawn ids, pass fields, blob
 * shadows, probe requests or lamp batches. The submitter is installed in SetUp, while the pose and
 * probe callbacks are installed by the tests that need them.
 */
#include "app/application/traffic_collation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "app/modules/entity_table.h"
#include "collision/volumes/scene_queries.h"
#include "graphics/blob_shadows.h"
#include "graphics/collation_support.h"
#include "graphics/vehicle_ground_probes.h"
#include "graphics/view_requests.h"
#include "graphics/graphics_module.h"
#include "graphics/lamp_pattern.h"
#include "graphics/visible_entities.h"
#include "platform/virtual_memory.h"
#include "render/packets/render_camera.h"
#include "traffic/traffic_lamp_test_support.h"
#include "traffic/traffic_module.h"

namespace traffic_collation_tests
{
using KoMathVPU::Vector4;

class TrafficCollationTest : public ::testing::Test
{
protected:
    static constexpr size_t kLowBytes = 4096;
    static constexpr uint32_t kFirstId = 5200;
    void SetUp() override
    {
        // The entity table is reached through a global function and outlives the fixture, so it is
        // reset before and after each test to keep entries from carrying over.
        GetEntityTable().Reset();
        graphics = std::make_unique<GraphicsModule>();
        traffic = std::make_unique<TrafficModule>();
        entities = std::make_unique<FilteredEntityData>();
        drawn = std::make_unique<VisibleEntityList>();
        drawn->count = 0;
        links.graphics = graphics.get();
        links.traffic = traffic.get();
        // The camera stands at (100, 4, -30). Vehicle 12 is 30 away in x and 40 in z, so 50 units
        // off; vehicle 40 is 1630 units off along z.
        camera.cameraToWorld.rows[3] = Vector4{100.0f, 4.0f, -30.0f, 1.0f};
        // The resource entry stores its data address in 32 bits, so the block has to come from low
        // memory or the cast below would cut the pointer.
        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(low, nullptr);
        std::memset(low, 0, kLowBytes);
        // One block holds both parts: the entry at its start and its 80 bytes of zeroed main data
        // 256 bytes in. Both vehicles share this entry as their model.
        auto* entry = new (low) ResourceEntry();
        entry->data[MAIN] = uint32_t(uintptr_t(low + 256));
        entry->size[MAIN] = 80;
        TrafficSystem& s = traffic->system;
        s.firstEntityId = kFirstId;
        s.presenceRadius = 1500.0f;
        // Vehicle 12 is near the camera, 40 is past the draw distance.
        for (uint32_t i : {12u, 40u})
        {
            s.alive.Set(i);
            s.entities[i].Construct(7, kFirstId + i);
            s.entities[i].model.entry = entry;
        }
        s.entities[12].worldMatrix.rows[3] = {130.0f, 4.0f, -70.0f, 1.0f};
        s.entities[40].worldMatrix.rows[3] = {100.0f, 4.0f, 1600.0f, 1.0f};
        // The far vehicle is listed first, so a selection that simply took the first id would fail
        // the tests.
        entities->traffic[0] = kFirstId + 40;
        entities->traffic[1] = kFirstId + 12;
        entities->trafficCount = 2;
        InstallTrafficSubmitter(submitters, links);
    }
    void TearDown() override
    {
        platform::Release(low, kLowBytes);
        GetEntityTable().Reset();
    }
    // The view points at the fixture's own camera, entities and lists, so a test can change those
    // members before the call and the view sees the change.
    CollationView View(uint32_t kind) { return {kind, 0, &camera, entities.get(), &lists, nullptr}; }

    std::unique_ptr<GraphicsModule> graphics;
    std::unique_ptr<TrafficModule> traffic;
    std::unique_ptr<FilteredEntityData> entities;
    std::unique_ptr<VisibleEntityList> drawn;
    uint8_t* low = nullptr;
    WorldCollationLinks links;
    CollationSubmitters submitters;
    RenderCamera camera{};
    RenderListSet lists{};
};

TEST_F(TrafficCollationTest, AViewDrawsTheNearTrafficOfItsEntitiesAndListsTheirIds)
{
    ASSERT_EQ(submitters.context, &links);
    ASSERT_NE(submitters.traffic, nullptr);
    const CollationSlots slots[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, kNoCollationSlot}}};
    submitters.traffic(submitters.context, View(kCollationMainView), slots, drawn.get());
    // Two ids go in and one comes out: vehicle 12 is second in the filtered list but first in the
    // drawn one. The visible bits must agree with that choice.
    ASSERT_EQ(drawn->count, 1u);
    EXPECT_EQ(drawn->ids[0], kFirstId + 12);
    EXPECT_TRUE(traffic->system.visible.Test(12));
    EXPECT_FALSE(traffic->system.visible.Test(40));
}

// The packets name the view's slots, as the race cars' do: with slot 0 their conversion would put
// them in a list no collation entry reads, and the frame would draw no traffic.
TEST_F(TrafficCollationTest, AViewsPassNamesItsListAndPacketSlots)
{
    TrafficVehiclePass main;
    TrafficPassFor(*graphics, View(kCollationMainView), CollationSlots{14, {51, 52}}, main);
    EXPECT_EQ(main.draw.context, &graphics->renderer.frame.globalContext);
    EXPECT_EQ(main.draw.lists, &lists);
    EXPECT_EQ(main.draw.commands, &lists.commands);
    EXPECT_EQ(main.draw.viewSlot, 14u);
    EXPECT_EQ(main.draw.packetSlots[0], 51u);
    EXPECT_EQ(main.draw.packetSlots[1], 52u);
    EXPECT_FALSE(main.draw.envmapPass);
    // An environment-map face with one slot of its own: no second slot, and the envmap pass.
    TrafficVehiclePass face;
    TrafficPassFor(*graphics, View(kCollationEnvmapFace), CollationSlots{13, {37, kNoCollationSlot}}, face);
    EXPECT_EQ(face.draw.viewSlot, 13u);
    EXPECT_EQ(face.draw.packetSlots[0], 37u);
    // The missing slot reaches the packet bytes as 255, so it cannot be mistaken for list 0.
    EXPECT_EQ(face.draw.packetSlots[1], 255u);
    EXPECT_TRUE(face.draw.envmapPass);
}

TEST_F(TrafficCollationTest, TheDrawDistanceIsMeasuredFromTheViewsCamera)
{
    // Far from the origin, near the camera.
    camera.cameraToWorld.rows[3] = Vector4{5000.0f, 4.0f, -30.0f, 1.0f};
    // The vehicle is about 108 units from the moved camera but more than 5100 from the origin.
    // With a presence radius of 1500, measuring from the origin would put it out of range.
    traffic->system.entities[12].worldMatrix.rows[3] = {5100.0f, 4.0f, -70.0f, 1.0f};
    const CollationSlots slots[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, kNoCollationSlot}}};
    submitters.traffic(submitters.context, View(kCollationMainView), slots, drawn.get());
    ASSERT_EQ(drawn->count, 1u);
    EXPECT_EQ(drawn->ids[0], kFirstId + 12);
}

TEST_F(TrafficCollationTest, NothingIsDrawnWithoutTheTrafficOrAList)
{
    // Only the first entry lacks a list. The other two are valid, which shows that traffic does
    // not fall back to them.
    const CollationSlots none[3] = {{kNoCollationSlot, {0, 0}}, {15, {53, 54}}, {16, {55, 56}}};
    submitters.traffic(submitters.context, View(kCollationMainView), none, drawn.get());
    EXPECT_EQ(drawn->count, 0u);
    // The submitters hold the address of the links, so clearing the pointer here takes effect
    // without installing again.
    links.traffic = nullptr;
    const CollationSlots slots[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, 56}}};
    submitters.traffic(submitters.context, View(kCollationMainView), slots, drawn.get());
    EXPECT_EQ(drawn->count, 0u);
}

TEST_F(TrafficCollationTest, RestingTrafficGetsItsBlobShadowFromItsMatrixAndBounds)
{
    // The fixture already set this context. Clearing it makes the next check prove that the pose
    // installer sets it by itself.
    submitters.context = nullptr;
    InstallTrafficPose(submitters, links);
    ASSERT_EQ(submitters.context, &links);
    TrafficSystem& s = traffic->system;
    // Rows 0 and 2 stay unit length and at right angles (0.48 - 0.48 = 0), so the vehicle is
    // turned but not scaled, and the shadow's length axis can be compared with row 2 exactly.
    s.entities[12].worldMatrix.rows[0] = {0.6f, 0.0f, -0.8f, 0.0f};
    s.entities[12].worldMatrix.rows[2] = {0.8f, 0.0f, 0.6f, 0.0f};
    s.entities[12].modelBounds = {1.5f, 0.5f, 0.0f, 0.0f};
    // A vehicle that is not alive and an id past traffic's block are left out.
    s.alive.Reset(40);
    entities->traffic[2] = kFirstId + 409;
    // Three ids are posted, but only vehicle 12 has a pose to give, hence the single blob below.
    entities->trafficCount = 3;
    BlobShadowList blobs;
    const VehicleGroundProbeCounts counts = PostVehicleGroundProbes(submitters, *entities, nullptr, blobs);
    EXPECT_EQ(counts.probes, 0u);
    ASSERT_EQ(counts.blobs, 1u) << "no body in the vehicle world: it rests";
    ASSERT_EQ(blobs.count, 1u);
    const BlobShadowRecord& r = blobs.records[0];
    EXPECT_EQ(r.lengthAxis.x, 0.8f);
    EXPECT_EQ(r.lengthAxis.z, 0.6f);
    // The bounds read as shadow parameters: stations (x + y, -(x - y)), width x along the side.
    EXPECT_EQ(r.stations.x, 2.0f);
    EXPECT_EQ(r.stations.y, -1.0f);
    EXPECT_FLOAT_EQ(r.widthAxis.x, 0.9f);
    EXPECT_FLOAT_EQ(r.widthAxis.z, -1.2f);

    KoMathVPU::Matrix44 world{};
    ShadowParameterBlock shadow{};
    bool resting = false;
    EXPECT_TRUE(submitters.trafficPose(submitters.context, kFirstId + 12, world, shadow, resting));
    EXPECT_TRUE(resting);
    EXPECT_EQ(world.rows[3].z, -70.0f);
    // An id one below the first traffic id must be refused as well, not wrapped round to a large
    // index.
    EXPECT_FALSE(submitters.trafficPose(submitters.context, kFirstId - 1, world, shadow, resting));
    links.traffic = nullptr;
    EXPECT_FALSE(submitters.trafficPose(submitters.context, kFirstId + 12, world, shadow, resting));
}

TEST_F(TrafficCollationTest, TheMainViewsTrafficAsksForGroundProbesAtItsSpheres)
{
    auto queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    GraphicsModule& g = *graphics;
    g.requestSources.queries = queries.get();
    InstallTrafficProbeSource(g.requestSources, links);
    ASSERT_EQ(g.requestSources.context, &links);
    // The sphere centre lies at height 4.5 while the vehicle's matrix is at 4, so the checks below
    // can tell which of the two the probe was placed from.
    traffic->system.spheres[12] = {130.0f, 4.5f, -70.0f, 2.25f};
    traffic->system.spheres[40] = {100.0f, 4.5f, 1600.0f, 3.0f};
    traffic->system.alive.Reset(40);
    const uint32_t ids[3] = {kFirstId + 40, kFirstId + 12, kFirstId + 500};
    g.requestSources.mainViewTraffic = ids;
    g.requestSources.mainViewTrafficCount = 3;
    g.PostTrafficProbes();
    const auto& requests = queries->requests;
    // A negative index ends the request list, so First must find an entry and Next must not.
    const int32_t first = requests.First();
    ASSERT_GE(first, 0);
    EXPECT_LT(requests.Next(first), 0) << "one probe: vehicle 40 is gone and the last id is not traffic";
    Vector4 sphere;
    std::memcpy(&sphere, requests.Payload(first), sizeof sphere);
    EXPECT_EQ(sphere.x, 130.0f);
    EXPECT_EQ(sphere.y, 4.5f);
    EXPECT_EQ(sphere.z, -70.0f);
    EXPECT_EQ(sphere.w, 2.25f);
    uint32_t tag = 0;
    // The payload holds the sphere's 16 bytes, then the tag. The tag ends in 1 because vehicle 12
    // is at index 1 of the ids: the rejected vehicle before it still counts as a place.
    std::memcpy(&tag, requests.Payload(first) + 16, sizeof tag);
    EXPECT_EQ(tag, 0xF00001u) << "its place in the list";
}

TEST_F(TrafficCollationTest, TheMainViewsDrawnTrafficHandsItsLampGlowsOverAndTheMirrorsDoesNot)
{
    traffic_test::TrafficLamps lamps;
    lamps.AddLamp(traffic->system, 2, {1, 2});
    // Both vehicles get the model with the lamp, so a missing batch for vehicle 40 comes from its
    // distance and not from its model.
    traffic->system.vehicles[12].model = 2;
    traffic->system.vehicles[40].model = 2;
    LampEmitterBatches& batches = RenderInterface::GetLampEmitterBatches();
    // The batches are shared through RenderInterface, so they are emptied before the first count
    // and again at the end.
    batches.Clear();
    const CollationSlots mirror[3] = {{17, {59, 60}}, {17, {59, 60}}, {kNoCollationSlot, {0, 0}}};
    // The mirror is submitted first, while the batches are still empty. Run after the main view,
    // its own contribution could not be told from the main view's.
    submitters.traffic(submitters.context, View(kCollationMirror), mirror, drawn.get());
    EXPECT_EQ(drawn->count, 1u) << "the mirror draws the vehicle";
    EXPECT_EQ(batches.count, 0u);
    const CollationSlots slots[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, kNoCollationSlot}}};
    submitters.traffic(submitters.context, View(kCollationMainView), slots, drawn.get());
    ASSERT_EQ(batches.count, 1u) << "only the drawn vehicle 12, not the far one";
    EXPECT_EQ(batches.batches[0].world.rows[3].z, -70.0f);
    EXPECT_EQ(batches.batches[0].totalLamps, 5u);
    lamps.Release(traffic->system);
    batches.Clear();
}
} // namespace traffic_collation_tests
