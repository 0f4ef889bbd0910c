/*
 * Checks the road map geometry from the single calculations up to the finished primitives. The
 * plain tests call the static helpers (step, curve sampling, segment crossing) and the strip
 * building on hand-made points, without a primitive builder. The fixture tests lay road data out
 * in the rig's arena with Make, run BuildMeshes through the rig's builder, then read back triangle
 * counts, classes and raw vertex bytes. The arena also stores the finished primitives, so
 * Initialise has to come before BuildMeshes, and Reset before the rig is torn down.
 */
#include "ui/runtime/ui_road_map_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/resources/immediate_primitive_builder.h"
#include "resource/loader/loader_test_support.h"
#include "resource/road_data.h"
#include "ui/runtime/ui_draw_test_support.h"

namespace
{
using KoMathVPU::Vector4;

TEST(RoadMapMeshes, TheStepFollowsTheEndTangentsDotProduct)
{
    // 0.98 already takes the finer step while 0.981 still takes 1. The two functions differ only
    // in the rows 0.9 and 0.85, where a road steps 0.34 and a ramp joint 0.5. The steps are
    // compared exactly, so they must come back as these very values, with no rounding error.
    const struct
    {
        float dot, road, rampJoint;
    } cases[] = {{1.0f, 1.0f, 1.0f},   {0.981f, 1.0f, 1.0f}, {0.98f, 0.5f, 0.5f},  {0.95f, 0.5f, 0.5f},
                 {0.9f, 0.34f, 0.5f},  {0.85f, 0.34f, 0.5f}, {0.8f, 0.25f, 0.25f}, {0.0f, 0.25f, 0.25f},
                 {-1.0f, 0.25f, 0.25f}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(UIRoadMapMeshes::RoadStep(c.dot), c.road) << c.dot;
        EXPECT_EQ(UIRoadMapMeshes::RampJointStep(c.dot), c.rampJoint) << c.dot;
    }
}

TEST(RoadMapMeshes, AStraightRoadGivesOneSamplePerPointPlusTheEndWithTheFirstTwice)
{
    const Vector4 points[4] = {{0, 1, 0, 0}, {10, 1, 0, 0}, {20, 1, 0, 0}, {30, 1, 0, 0}};
    Vector4 positions[16], tangents[16];
    // Point k sits at along k + 1, because the first point is sampled at 0 and again at 1: four
    // points give along 0, 1, 2, 3, 4 at x 0, 0, 10, 20, 30.
    ASSERT_EQ(UIRoadMapMeshes::SampleRoad(points, 4, positions, tangents, 16), 5u);
    const float xs[5] = {0, 0, 10, 20, 30};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(positions[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(positions[i].y, 1.0f) << i;
        EXPECT_FLOAT_EQ(tangents[i].w, float(i)) << "along = point index + t";
        // An end tangent is the full distance to its one neighbour, 10, which equals the middle
        // ones here, (20 - 0) / 2.
        EXPECT_FLOAT_EQ(tangents[i].x, 10.0f) << i;
    }
}

TEST(RoadMapMeshes, ABendIsSampledMoreFinelyAlongTheHermiteCurve)
{
    // A right angle: the middle tangent (5, 0, 5) is 45 degrees off both neighbours (dot 0.707).
    const Vector4 points[3] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 10, 0}};
    Vector4 positions[32], tangents[32];
    // The dot 0.707 picks the step 0.25 on both segments, so the count is 1 for the doubled start,
    // 4 + 4 for the segments and 1 for the end.
    ASSERT_EQ(UIRoadMapMeshes::SampleRoad(points, 3, positions, tangents, 32), 10u);
    const float along[10] = {0, 1, 1.25f, 1.5f, 1.75f, 2, 2.25f, 2.5f, 2.75f, 3};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(tangents[i].w, along[i]) << i;
    // Halfway from (0,0,0) to (10,0,0) with tangents (10,0,0) and (5,0,5).
    EXPECT_NEAR(positions[3].x, 5.625f, 1e-5f);
    // The Hermite weights at one half are 0.5 and 0.5 for the points, 0.125 and -0.125 for the
    // tangents. So x = 5 + 1.25 - 0.625, and z = -0.125 x 5: the curve swings out to the far side
    // before it turns.
    EXPECT_NEAR(positions[3].z, -0.625f, 1e-5f);
    // Its derivative there: 1.5 (p1 - p0) - 0.25 t0 - 0.25 t1.
    EXPECT_NEAR(tangents[3].x, 15.0f - 2.5f - 1.25f, 1e-5f);
    EXPECT_NEAR(tangents[3].z, -1.25f, 1e-5f);
    // The end point closes the last segment.
    EXPECT_NEAR(positions[9].x, 10.0f, 1e-5f);
    EXPECT_NEAR(positions[9].z, 10.0f, 1e-5f);
}

TEST(RoadMapMeshes, TheStripHasTwoVerticesPerSampleAcrossTheScaledWidth)
{
    loader_test::LowBlock low(2 * sizeof(Vector4));
    Vector4* points = reinterpret_cast<Vector4*>(low.Base());
    points[0] = {0, 2, 0, 0};
    points[1] = {40, 2, 0, 0};
    RoadMapSegment road = {};
    road.width = 2.0f;
    road.reference.Set(reinterpret_cast<uint8_t*>(points));
    road.pointCount = 2;
    UIRoadMapMeshes meshes;
    meshes.Initialise(nullptr);
    EXPECT_EQ(meshes.roadWidthScale, 2.5f);
    UIRoadMapStrip strip;
    ASSERT_TRUE(meshes.BuildRoadStrip(road, strip));
    ASSERT_EQ(strip.count, 6u) << "samples at 0 (twice) and 40";
    const float xs[3] = {0, 0, 40};
    const uint32_t reds[3] = {0, 3, 5}; // round(along x 2.55)
    for (uint32_t s = 0; s < 3; ++s)
    {
        // Heading +x: the side is (0, 0, 1) x 2.5 x 2.
        EXPECT_FLOAT_EQ(strip.positions[2 * s][0], xs[s]);
        EXPECT_FLOAT_EQ(strip.positions[2 * s][1], 2.0f);
        // Even vertices lie on the minus side with u 0, odd ones on the plus side with u 1. Each
        // is 5 from the centre line, so a road of width 2 gives a strip 10 across.
        EXPECT_FLOAT_EQ(strip.positions[2 * s][2], -5.0f);
        EXPECT_FLOAT_EQ(strip.positions[2 * s + 1][2], 5.0f);
        EXPECT_EQ(strip.uvs[2 * s][0], 0.0f);
        EXPECT_EQ(strip.uvs[2 * s + 1][0], 1.0f);
        EXPECT_EQ(strip.uvs[2 * s][1], 0.0f);
        EXPECT_EQ(strip.colours[2 * s], 0xFF000000u | reds[s]) << s;
        EXPECT_EQ(strip.colours[2 * s + 1], 0xFF000000u | reds[s]) << s;
    }
    // One point: no strip.
    road.pointCount = 1;
    EXPECT_FALSE(meshes.BuildRoadStrip(road, strip));
}

TEST(RoadMapMeshes, ALongWindingRoadStopsAt192SamplesSoTheStripFits)
{
    // Round and round a circle, 60 degrees a point: four samples a point.
    std::vector<Vector4> points;
    for (int i = 0; i < 120; ++i)
        points.push_back({50.0f * std::cos(float(i) * 1.0471976f), 0.0f, 50.0f * std::sin(float(i) * 1.0471976f), 0.0f});
    std::vector<Vector4> positions(512), tangents(512);
    // Uncapped, this road would take over 400 samples. The arrays hold 512, so the stop at 192
    // comes from the capacity argument alone.
    EXPECT_EQ(UIRoadMapMeshes::SampleRoad(points.data(), 120, positions.data(), tangents.data(), 192), 192u);
    // Red saturates past 100 along.
    loader_test::LowBlock low(120 * sizeof(Vector4));
    Vector4* far = reinterpret_cast<Vector4*>(low.Base());
    std::memcpy(far, points.data(), 120 * sizeof(Vector4));
    RoadMapSegment road = {};
    road.width = 1.0f;
    road.reference.Set(reinterpret_cast<uint8_t*>(far));
    road.pointCount = 120;
    UIRoadMapMeshes meshes;
    meshes.Initialise(nullptr);
    UIRoadMapStrip strip;
    ASSERT_TRUE(meshes.BuildRoadStrip(road, strip));
    // No capacity is passed here, so BuildRoadStrip has to keep to the limit itself: 192 samples
    // of two vertices fill the strip's 384 exactly.
    EXPECT_EQ(strip.count, 384u);
}

TEST(RoadMapMeshes, SegmentsCrossInTheGroundPlane)
{
    Vector4 out;
    // On the ground the segments run along x = z and x + z = 2, so they meet halfway at (1, 1).
    // Height takes no part in the crossing: the second segment lies at 9, and out.y is 0.5 x 4
    // from the first.
    EXPECT_TRUE(UIRoadMapMeshes::Segment2DIntersect({0, 0, 0, 1}, {2, 4, 2, 1}, {0, 9, 2, 1}, {2, 9, 0, 1}, out));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f) << "the first segment's height there";
    // Past the second segment's end: the lines meet, the segments do not.
    EXPECT_FALSE(UIRoadMapMeshes::Segment2DIntersect({0, 0, 0, 1}, {2, 0, 2, 1}, {3, 0, 5, 1}, {5, 0, 3, 1}, out));
    // out is written even when the answer is false. The first segment's parameter is 2 here, so x
    // = 0 + 2 x 2 = 4.
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    // Past the first one's end.
    EXPECT_FALSE(UIRoadMapMeshes::Segment2DIntersect({0, 0, 0, 1}, {1, 0, 1, 1}, {0, 0, 4, 1}, {4, 0, 0, 1}, out));
    // Parallel.
    EXPECT_FALSE(UIRoadMapMeshes::Segment2DIntersect({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, out));
}

// Road data in low memory, built into retained primitives through the rig's builder.
class RoadMapBuildFixture : public UIDrawRig
{
protected:
    // One road as a test writes it. start and end are the junctions at its first and last point;
    // the tests use 5 for an end that meets none of their junctions.
    struct Road
    {
        std::vector<Vector4> points;
        float width;
        int16_t start, end;
        uint8_t roadClass;
    };

    // Lays the roads and junction lists out in the arena and points meshes at them, without
    // building. The point, list and index arrays get at least one element, so an empty road or
    // junction still has an address to refer to. The point count is stored in 8 bits, so a road
    // must stay at 255 points or fewer.
    void Make(const std::vector<Road>& roads, const std::vector<std::vector<uint32_t>>& junctions)
    {
        auto* segments = arena.Make<RoadMapSegment>(uint32_t(roads.size()));
        for (size_t i = 0; i < roads.size(); ++i)
        {
            RoadMapSegment& s = segments[i];
            s = {};
            s.width = roads[i].width;
            auto* points = arena.Make<Vector4>(uint32_t(roads[i].points.size() ? roads[i].points.size() : 1));
            std::memcpy(points, roads[i].points.data(), roads[i].points.size() * sizeof(Vector4));
            s.reference.Set(reinterpret_cast<uint8_t*>(points));
            s.pointCount = uint8_t(roads[i].points.size());
            s.neighbours[0] = roads[i].start;
            s.neighbours[1] = roads[i].end;
            s.kind = roads[i].roadClass;
        }
        auto* lists = arena.Make<RoadMapList>(uint32_t(junctions.size() ? junctions.size() : 1));
        for (size_t j = 0; j < junctions.size(); ++j)
        {
            auto* indexes = arena.Make<uint32_t>(uint32_t(junctions[j].size() + 1));
            std::memcpy(indexes, junctions[j].data(), junctions[j].size() * sizeof(uint32_t));
            lists[j] = {uint32_t(j), Ptr32<uint32_t>(indexes), int32_t(junctions[j].size())};
        }
        data = arena.Make<RoadMapData>();
        *data = {};
        data->segments.Set(segments);
        data->segmentCount = int32_t(roads.size());
        data->lists.Set(lists);
        data->listCount = int32_t(junctions.size());
        // Initialise clears the road data, so it has to run before SetRoadData.
        meshes.Initialise(&arena);
        meshes.SetRoadData(HandleTo(data, sizeof(RoadMapData)));
    }
    void TearDown() override
    {
        // The primitives go back to the arena while the rig still stands. A test may have called
        // Reset already, so a second one without storage has to work too.
        meshes.Reset();
        UIDrawRig::TearDown();
    }
    // Finds primitive k of junction j through the junction's range in the shared array. Neither
    // index is checked, so a test asserts the range's count first.
    const RenderPrimitive& Junction(uint32_t j, uint32_t k) const
    {
        return *meshes.junctionPrimitives[meshes.junctionRanges[j].first + k].primitive;
    }

    // A retained primitive without indices keeps its triangle count in the start-index word.
    static uint32_t Triangles(const RenderPrimitive& p) { return p.startIndex; }

    RoadMapData* data = nullptr;
    UIRoadMapMeshes meshes;
};

TEST_F(RoadMapBuildFixture, NothingIsBuiltWithoutRoadData)
{
    meshes.Initialise(&arena);
    meshes.BuildMeshes(plain, builder);
    EXPECT_FALSE(meshes.IsBuilt());
    EXPECT_EQ(meshes.roadMeshCount, 0u);
}

TEST_F(RoadMapBuildFixture, RoadsBecomeStripsAndJunctionsTheirFills)
{
    // Junction 0: two main roads meeting (classes 2 and 1) -> one joint strip of 5 samples.
    // Junction 1: two main roads and a ramp -> the joint and the ramp strip.
    // Junction 2: three main roads -> a fan and the verge list, class the lowest (0).
    // Junction 3: a main road and a class-3 road -> nothing. Junction 4: a bad index and one road.
    Make({
             {{{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}}, 1.0f, 5, 0, 2},   // 0 ends at 0
             {{{20, 0, 0, 0}, {20, 0, 10, 0}}, 1.0f, 0, 5, 1},               // 1 starts at 0
             {{{50, 0, 0, 0}, {58, 0, 0, 0}}, 1.0f, 5, 1, 2},                // 2 ends at 1
             {{{62, 0, 0, 0}, {70, 0, 0, 0}}, 1.0f, 1, 5, 2},                // 3 starts at 1
             {{{60, 0, -10, 0}, {60, 0, -5, 0}}, 0.5f, 5, 1, 4},             // 4 ramp ends at 1
             {{{100, 0, 0, 0}, {110, 0, 0, 0}}, 1.0f, 2, 5, 0},              // 5 starts at 2
             {{{100, 0, 20, 0}, {100, 0, 10, 0}}, 1.0f, 5, 2, 6},            // 6 ends at 2
             {{{90, 0, 0, 0}, {100, 0, 0, 0}}, 1.0f, 5, 2, 7},               // 7 ends at 2
             {{{200, 0, 0, 0}, {210, 0, 0, 0}}, 1.0f, 3, 5, 1},              // 8 starts at 3
             {{{210, 0, 0, 0}, {220, 0, 0, 0}}, 1.0f, 3, 5, 3},              // 9 class 3
             {{{300, 0, 0, 0}}, 1.0f, 4, 5, 1},                              // 10 one point
         },
         {{0, 1}, {2, 3, 4}, {5, 6, 7}, {8, 9}, {99, 10, 2}});
    meshes.BuildMeshes(plain, builder);
    ASSERT_TRUE(meshes.IsBuilt());
    // The count includes the road that gave no strip: its slot stays null, and a mesh keeps the
    // index of its road.
    ASSERT_EQ(meshes.roadMeshCount, 11u);
    for (uint32_t i = 0; i < 10; ++i)
    {
        ASSERT_NE(meshes.roadMeshes[i], nullptr) << i;
        // Type 5 is a triangle strip; further down, 6 is the fan and 4 the triangle list.
        EXPECT_EQ(meshes.roadMeshes[i]->primitiveType, 5u) << i;
    }
    EXPECT_EQ(Triangles(*meshes.roadMeshes[0]), 6u) << "straight: 3 points + the end, two vertices each";
    EXPECT_EQ(meshes.roadMeshes[10], nullptr) << "one point";
    ASSERT_EQ(meshes.junctionCount, 5u);

    EXPECT_EQ(meshes.junctionRanges[0].first, 0u);
    ASSERT_EQ(meshes.junctionRanges[0].count, 1u);
    EXPECT_EQ(Junction(0, 0).primitiveType, 5u);
    // Road 0 arrives along +x and road 1 leaves along +z, a dot of 0, so the step is 0.25 and t
    // takes 0, 0.25, 0.5, 0.75 and 1. Ten vertices make 10 - 2 = 8 triangles.
    EXPECT_EQ(Triangles(Junction(0, 0)), 8u) << "5 samples";
    EXPECT_EQ(meshes.junctionPrimitives[0].roadClass, 1u) << "the lower class";

    // Ranges follow one another in the shared array: junction 0 took one entry, so this one starts
    // at 1.
    EXPECT_EQ(meshes.junctionRanges[1].first, 1u);
    ASSERT_EQ(meshes.junctionRanges[1].count, 2u);
    EXPECT_EQ(Junction(1, 0).primitiveType, 5u);
    EXPECT_EQ(Triangles(Junction(1, 0)), 2u) << "straight through: t = 0 and 1";
    EXPECT_EQ(Junction(1, 1).primitiveType, 5u);
    EXPECT_EQ(Triangles(Junction(1, 1)), 2u);
    EXPECT_EQ(meshes.junctionPrimitives[1].roadClass, 2u);
    EXPECT_EQ(meshes.junctionPrimitives[2].roadClass, 4u);
    // The ramp's edges (x 61.25 and 58.75 at its end, z -5) run on to the joint's edge at z -2.5.
    {
        const auto* bytes = static_cast<const uint8_t*>(Junction(1, 1).streams[0].Get()->buffer->Data());
        // The ramp's width is 0.5, so its edges lie 0.5 x 2.5 = 1.25 either side of x 60. The
        // joint's edge lies 1 x 2.5 = 2.5 from z 0, on the side the ramp comes from.
        const float want[4][2] = {{61.25f, -5.0f}, {58.75f, -5.0f}, {61.25f, -2.5f}, {58.75f, -2.5f}};
        for (int v = 0; v < 4; ++v)
        {
            float p[3];
            // A vertex takes 24 bytes and starts with its three position floats, so p[1] is the
            // ground's z.
            std::memcpy(p, bytes + v * 24, sizeof(p));
            EXPECT_NEAR(p[0], want[v][0], 1e-4f) << v;
            EXPECT_NEAR(p[1], want[v][1], 1e-4f) << v;
            EXPECT_EQ(p[2], 0.0f) << "the height last " << v;
        }
    }

    ASSERT_EQ(meshes.junctionRanges[2].count, 2u);
    EXPECT_EQ(Junction(2, 0).primitiveType, 6u);
    EXPECT_EQ(Triangles(Junction(2, 0)), 4u) << "six inner points";
    EXPECT_EQ(Junction(2, 1).primitiveType, 4u);
    EXPECT_EQ(Triangles(Junction(2, 1)), 6u) << "two per road";
    EXPECT_EQ(meshes.junctionPrimitives[3].roadClass, 0u);
    EXPECT_EQ(meshes.junctionPrimitives[4].roadClass, 0u);

    EXPECT_EQ(meshes.junctionRanges[3].count, 0u) << "a class-3 road does not join";
    // Road 2 is listed here as well, but its own ends name 5 and 1, so at most one road is left
    // and there is nothing to join.
    EXPECT_EQ(meshes.junctionRanges[4].count, 0u) << "index 99 is past the roads and one point gives no end";
    EXPECT_EQ(meshes.junctionPrimitiveCount, 5u);

    // Reset gives the primitives back and keeps the width scale.
    meshes.roadWidthScale = 3.0f;
    // The storage is forgotten along with the primitives, so building again would need Initialise
    // first.
    meshes.Reset();
    EXPECT_EQ(meshes.roadMeshCount, 0u);
    EXPECT_EQ(meshes.junctionPrimitiveCount, 0u);
    EXPECT_FALSE(meshes.IsBuilt());
    EXPECT_EQ(meshes.roadWidthScale, 3.0f);
    EXPECT_EQ(meshes.meshStorage, nullptr);
    EXPECT_EQ(meshes.GetRoadData(), nullptr);
}

TEST_F(RoadMapBuildFixture, TheGeneralFanTakesTheRoadsInnerEdgesWithUOfPointThreeAndPointSeven)
{
    Make({{{{0, 0, 0, 0}, {10, 0, 0, 0}}, 2.0f, 0, 5, 6},
          {{{0, 0, 10, 0}, {0, 0, 0, 0}}, 2.0f, 5, 0, 6},
          {{{-10, 0, 0, 0}, {0, 0, 0, 0}}, 2.0f, 5, 0, 7}},
         {{0, 1, 2}});
    meshes.BuildMeshes(plain, builder);
    ASSERT_EQ(meshes.junctionRanges[0].count, 2u);
    // The lowest of the classes 6, 6 and 7 is 6, which is capped to kHighestFillClass.
    EXPECT_EQ(meshes.junctionPrimitives[0].roadClass, 5u) << "at most 5";
    // The fan's vertices in the retained buffer: the rig's layout is 24 bytes (the ground's x and
    // z, then the height; colour, uv).
    const RenderPrimitive& fan = Junction(0, 0);
    ASSERT_EQ(Triangles(fan), 4u);
    const auto* bytes = static_cast<const uint8_t*>(fan.streams[0].Get()->buffer->Data());
    float first[3], u[6];
    std::memcpy(first, bytes, sizeof(first));
    // u sits 16 bytes into the vertex, after 12 bytes of position and 4 of colour.
    for (int i = 0; i < 6; ++i)
        std::memcpy(&u[i], bytes + i * 24 + 16, sizeof(float));
    // Road 0 starts here heading +x: the side is (0, 0, 2); its inner edge E - side first.
    EXPECT_FLOAT_EQ(first[0], 0.0f);
    EXPECT_FLOAT_EQ(first[1], -2.0f);
    EXPECT_FLOAT_EQ(first[2], 0.0f);
    // These match the strip's own u across the road. Its edges lie 2 x 2.5 = 5 from the centre and
    // the inner ones 2, so u = (5 - 2) / 10 = 0.3 and (5 + 2) / 10 = 0.7.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(u[i], i % 2 == 0 ? 0.3f : 0.7f) << i;
}
} // namespace
