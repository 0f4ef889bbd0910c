/*
 * Runs PostVehicleGroundProbes on a small fake of the game's side and checks what lands in the
 * scene's nearest-segment list and in the blob shadow list. Vehicles holds the fake cars and
 * traffic and hands out callbacks that look entities up by id. The fixture lists five entity ids
 * whose states differ, so a single call covers the probed, the resting and the refused cases.
 * Later tests take away the buffer or the callbacks, fill the list or overstate a count.
 */
#include "graphics/vehicle_ground_probes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "collision/volumes/scene_queries.h"
#include "graphics/blob_shadows.h"
#include "graphics/collation_support.h"
#include "graphics/render_list_collation.h"
#include "graphics/visible_entities.h"

namespace vehicle_ground_probe_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The game's side: race cars by entity id (enabled or not), traffic vehicles with their shadow
// parameters and whether they rest.
struct Vehicles
{
    struct Car
    {
        Vector4 position;
        bool enabled;
    };
    struct Traffic
    {
        Vector4 position;
        ShadowParameterBlock shadow;
        bool resting;
    };
    std::map<uint32_t, Car> cars;
    std::map<uint32_t, Traffic> traffic;

    // Row 3 carries the position and the first three rows are the unrotated axes, so a probe or
    // blob built from this matrix can be checked against the plain coordinates.
    static Matrix44 At(const Vector4& p)
    {
        Matrix44 m{};
        m.rows[0] = Vector4{1, 0, 0, 0};
        m.rows[1] = Vector4{0, 1, 0, 0};
        m.rows[2] = Vector4{0, 0, 1, 0};
        m.rows[3] = p;
        return m;
    }
    // The lambdas capture nothing, so they convert to plain function pointers, and the object
    // travels through context instead. The returned links point back at this object, which must
    // outlive them.
    CollationSubmitters Links()
    {
        CollationSubmitters s;
        s.context = this;
        s.raceCarPose = [](void* c, uint32_t entity, Matrix44& world)
        {
            const auto& cars = static_cast<Vehicles*>(c)->cars;
            const auto it = cars.find(entity);
            // A disabled car answers false just like an unknown id, and world is left untouched.
            if (it == cars.end() || !it->second.enabled)
                return false;
            world = At(it->second.position);
            return true;
        };
        s.trafficPose =
            [](void* c, uint32_t entity, Matrix44& world, ShadowParameterBlock& shadow, bool& resting)
        {
            const auto& traffic = static_cast<Vehicles*>(c)->traffic;
            const auto it = traffic.find(entity);
            if (it == traffic.end())
                return false;
            world = At(it->second.position);
            shadow = it->second.shadow;
            resting = it->second.resting;
            return true;
        };
        return s;
    }
};

// The last two floats are stored in the block as raw words, so their bits are copied rather than
// converted to integers.
ShadowParameterBlock Shadow(float x, float y, float z, float w)
{
    ShadowParameterBlock b{x, y, {}};
    std::memcpy(&b.words[0], &z, 4);
    std::memcpy(&b.words[1], &w, 4);
    return b;
}

class VehicleGroundProbeTest : public ::testing::Test
{
protected:
    // Car 10 is enabled and car 11 is not; traffic 20 rests, 21 moves, and 22 is listed but has no
    // entry, so its pose callback returns false. One pass should therefore give two probes (10 and
    // 21) and one blob (20).
    void SetUp() override
    {
        std::memset(entities.get(), 0, sizeof(FilteredEntityData));
        FilteredEntityData& e = *entities;
        e.raceCars[0] = 10;
        e.raceCars[1] = 11;
        e.raceCarCount = 2;
        e.traffic[0] = 20;
        e.traffic[1] = 21;
        e.traffic[2] = 22;
        e.trafficCount = 3;
        vehicles.cars[10] = {Vector4{1, 2, 3, 1}, true};
        vehicles.cars[11] = {Vector4{4, 5, 6, 1}, false};
        vehicles.traffic[20] = {Vector4{7, 8, 9, 1}, Shadow(2.0f, 0.5f, 0.25f, 0.75f), true};
        vehicles.traffic[21] = {Vector4{-1, 3, -2, 1}, Shadow(1.0f, 1.0f, 0, 0), false};
    }

    Vehicles vehicles;
    std::unique_ptr<FilteredEntityData> entities = std::make_unique<FilteredEntityData>();
    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    BlobShadowList blobs;
};

TEST_F(VehicleGroundProbeTest, EnabledCarsAndMovingTrafficProbeTheGroundTaggedWithTheirEntity)
{
    const VehicleGroundProbeCounts n =
        PostVehicleGroundProbes(vehicles.Links(), *entities, queries.get(), blobs);
    EXPECT_EQ(n.probes, 2u);
    const auto& list = queries->segmentNearest;
    ASSERT_EQ(list.count, 2u);
    // Cars come before traffic in the list. The start heights are the vehicles' own plus 0.1: 2
    // gives 2.1 and 3 gives 3.1.
    const struct
    {
        uint32_t tag;
        Vector4 start;
    } expected[] = {{10, {1, 2.1f, 3, 1}}, {21, {-1, 3.1f, -2, 1}}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        const VX::Scene::SegmentRequest& q = list[i];
        EXPECT_EQ(q.tag, expected[i].tag) << i;
        EXPECT_FLOAT_EQ(q.start.x, expected[i].start.x) << i;
        EXPECT_FLOAT_EQ(q.start.y, expected[i].start.y) << i;
        EXPECT_FLOAT_EQ(q.start.z, expected[i].start.z) << i;
        // From 0.1 above the vehicle to 5 below that, against the world only.
        EXPECT_FLOAT_EQ(q.end.y, expected[i].start.y - 5.0f) << i;
        EXPECT_EQ(q.end.x, q.start.x) << i;
        EXPECT_EQ(q.filter, 2u) << i;
        EXPECT_EQ(q.ignoredObject, 0xFFFFu) << i;
        EXPECT_EQ(q.mode, 0u) << i;
        EXPECT_EQ(q.extra, 255u) << i;
    }
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u) << "the buffer is free again";
}

TEST_F(VehicleGroundProbeTest, ARestingTrafficVehicleGetsItsBlobAtOnceFromItsOwnMatrix)
{
    const VehicleGroundProbeCounts n =
        PostVehicleGroundProbes(vehicles.Links(), *entities, queries.get(), blobs);
    EXPECT_EQ(n.blobs, 1u);
    ASSERT_EQ(blobs.count, 1u);
    const BlobShadowRecord& b = blobs.records[0];
    // Its ground point lifted by 0.03; stations (x + y, -(x - y), z, w) and width x of its shadow
    // parameters; height 0.
    const float want[4][4] = {{7, 8.03f, 9, 1}, {0, 0, 1, 0}, {2, 0, 0, 0}, {2.5f, -1.5f, 0.25f, 0.75f}};
    // With shadow parameters x = 2 and y = 0.5, the first two stations are 2 + 0.5 = 2.5 and -(2 -
    // 0.5) = -1.5, and the width axis is 2 long.
    const Vector4* got[4] = {&b.centre, &b.lengthAxis, &b.widthAxis, &b.stations};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_FLOAT_EQ(got[v]->x, want[v][0]) << v;
        EXPECT_FLOAT_EQ(got[v]->y, want[v][1]) << v;
        EXPECT_FLOAT_EQ(got[v]->z, want[v][2]) << v;
        EXPECT_FLOAT_EQ(got[v]->w, want[v][3]) << v;
    }
}

TEST_F(VehicleGroundProbeTest, WithoutTheScenesBufferOrTheLinksNothingIsProbed)
{
    // No query buffer: no probes, but resting traffic still lays its blob.
    VehicleGroundProbeCounts n = PostVehicleGroundProbes(vehicles.Links(), *entities, nullptr, blobs);
    EXPECT_EQ(n.probes, 0u);
    EXPECT_EQ(blobs.count, 1u);
    // No links: nothing at all.
    n = PostVehicleGroundProbes(CollationSubmitters{}, *entities, queries.get(), blobs);
    // The returned counts cover one call, so they are 0 here although blobs still holds the record
    // from the call before.
    EXPECT_EQ(n.probes + n.blobs, 0u);
    EXPECT_EQ(queries->segmentNearest.count, 0u);
}

TEST_F(VehicleGroundProbeTest, AFullProbeListRefusesTheRestAndCountsStayWithinTheBuckets)
{
    auto& list = queries->segmentNearest;
    // One free slot is left: car 10 takes it and the probe of vehicle 21 is refused. The returned
    // count covers accepted probes, hence 1 and not 2.
    list.count = list.capacity - 1;
    const VehicleGroundProbeCounts n =
        PostVehicleGroundProbes(vehicles.Links(), *entities, queries.get(), blobs);
    EXPECT_EQ(n.probes, 1u);
    EXPECT_EQ(list.count, list.capacity);
    // A count past a bucket's size reads only the bucket.
    list.count = 0;
    entities->raceCarCount = 1000;
    // Without traffic, vehicle 21 cannot add a probe to the number compared below.
    entities->trafficCount = 0;
    // The same enabled car fills the whole bucket, so each slot read gives one probe and the total
    // shows how many slots were read. Repeated ids are not merged.
    for (uint32_t i = 0; i < FilteredEntityData::kRaceCars; ++i)
        entities->raceCars[i] = 10;
    EXPECT_EQ(PostVehicleGroundProbes(vehicles.Links(), *entities, queries.get(), blobs).probes,
              FilteredEntityData::kRaceCars);
}
} // namespace vehicle_ground_probe_tests
