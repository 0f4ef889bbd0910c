/*
 * Checks the map element at three levels. Plain tests call the geometry functions with cameras and
 * matrices whose results can be worked out by hand. RoadMapListsTest fills in road data and mesh
 * counts directly and looks at the lists BuildLists makes from them. RoadMapRenderFixture goes
 * through real meshes and a recording draw rig, counting packets and reading back the last value
 * of each shader constant; its tests call RenderScene once to build the meshes, then fill the
 * lists, then render again.
 */
#include "ui/runtime/elements/ui_road_map_element.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/packets/render_camera.h"
#include "resource/loader/loader_test_support.h"
#include "resource/road_data.h"
#include "ui/pages/ui_anchor.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_module.h"
#include "ui/runtime/ui_road_map_meshes.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// A camera above the world origin with a field of view of 90 degrees (1.5707964 radians) and
// square proportions. Up is +z because the view runs along -y, and an up vector parallel to it
// would leave the orientation undefined.
RenderCamera LookingDown(float height, float farPlane)
{
    RenderCamera c = {};
    c.Initialize(1.5707964f, 1.0f, 1.0f, farPlane);
    c.LookAt({0.0f, height, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
    c.UpdateMatrices();
    return c;
}

TEST(RoadMapElement, InitialiseGivesTheDefaultColoursModeAndTechnique)
{
    UIRoadMapElement e;
    // Both fields are spoiled first, so the checks below show that Initialise itself resets them
    // and not just the member initialisers.
    e.windowMode = 9;
    e.colours[0] = 5;
    e.Initialise(12, 0, nullptr);
    EXPECT_EQ(e.entityId, 12u);
    EXPECT_EQ(e.state, uint32_t(UIElement::Initialised));
    const uint32_t colours[7] = {0, 0, 0, 0, 0, 0xFFB46464u, 0xFFC8C8C8u};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(e.colours[i], colours[i]) << i;
    EXPECT_EQ(e.baseColour, 0xFFFFFFFFu);
    EXPECT_EQ(e.windowMode, 2u);
    EXPECT_EQ(e.opacity, 1.0f);
    EXPECT_EQ(e.technique, 10u);
    EXPECT_TRUE(e.ProvidesScreenRect());
    EXPECT_EQ(e.GetRenderPath(), UIElement::kScenePath);
    EXPECT_EQ(e.routeSegments.count + e.segmentsType1.count + e.nodesType1.count + e.routeEndCount, 0u);
    EXPECT_EQ(UIRoadMapList<230>::kCapacity, 230u);
    EXPECT_EQ(UIRoadMapList<250>::kCapacity, 250u);
}

TEST(RoadMapElement, TheWindowIsWhereTheFarCornerRaysMeetTheGround)
{
    Vector4 min, max;
    // 90 degrees from 100 up: the rays meet the ground 100 out on each side.
    UIRoadMapElement::ComputeWindow(LookingDown(100.0f, 1000.0f), min, max);
    // Each far corner lies 1000 below the eye and 1000 out on both axes, so t = 100 / 1000 = 0.1
    // and the ray lands 0.1 * 1000 = 100 out.
    EXPECT_NEAR(min.x, -100.0f, 1e-2f);
    EXPECT_NEAR(max.x, 100.0f, 1e-2f);
    EXPECT_NEAR(min.z, -100.0f, 1e-2f);
    EXPECT_NEAR(max.z, 100.0f, 1e-2f);
    // A far plane of 120 is closer than where the rays land (173 away): the corners themselves.
    UIRoadMapElement::ComputeWindow(LookingDown(100.0f, 120.0f), min, max);
    // These corners are 120 out and 20 under the ground. Only their x and z enter the window, so
    // the depth does not matter.
    EXPECT_NEAR(min.x, -120.0f, 1e-2f);
    EXPECT_NEAR(max.z, 120.0f, 1e-2f);
    // Looking level: the upper rays never come down, the lower ones meet the ground ahead.
    RenderCamera level = {};
    level.Initialize(1.5707964f, 1.0f, 1.0f, 500.0f);
    level.LookAt({0.0f, 10.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 100.0f, 1.0f});
    level.UpdateMatrices();
    Vector4 corners[8];
    level.GetFrustumCorners(corners);
    UIRoadMapElement::ComputeWindow(level, min, max);
    // The upper corners are 500 above the eye, so t = -10 / 500 is negative and the corner at z =
    // 500 is used. The lower rays land at t = 10 / 500 = 0.02, just 10 ahead.
    EXPECT_NEAR(max.z, corners[4].z, 1e-2f) << "the upper far corners stand for themselves";
    EXPECT_NEAR(min.z, 0.0f, 1e-3f) << "the camera's own position";
}

// Road data of a row of segments along x, with junctions, in low memory.
class RoadMapListsTest : public ::testing::Test
{
protected:
    struct Road
    {
        float minX, maxX;
        uint8_t roadClass;
        int16_t start, end;
    };
    // Segments fill the front of the block and their points start 48 * 64 = 3072 bytes in, two per
    // road, so the roads passed in must fit before that offset. Each road is a straight line along
    // x, with its box reaching from -1 to 1 in z.
    void Make(const std::vector<Road>& roads, uint32_t junctions, const std::vector<uint8_t>& junctionClasses)
    {
        auto* segments = reinterpret_cast<RoadMapSegment*>(low.Base());
        auto* points = reinterpret_cast<Vector4*>(low.Base() + 48 * 64);
        for (size_t i = 0; i < roads.size(); ++i)
        {
            RoadMapSegment& s = segments[i];
            s = {};
            const RoadRectangle box = {roads[i].minX, -1.0f, roads[i].maxX, 1.0f};
            std::memcpy(s.unused0, &box, sizeof(box));
            Vector4* p = points + 2 * i;
            p[0] = {roads[i].minX, 0.0f, 0.0f, 0.0f};
            p[1] = {roads[i].maxX, 0.0f, 0.0f, 0.0f};
            s.reference.Set(reinterpret_cast<uint8_t*>(p));
            s.pointCount = 2;
            s.kind = roads[i].roadClass;
            s.neighbours[0] = roads[i].start;
            s.neighbours[1] = roads[i].end;
        }
        data = {};
        data.segments.Set(segments);
        data.segmentCount = int32_t(roads.size());
        meshes.Initialise(nullptr);
        // BuildLists cuts its walk to the mesh count, so this must equal the number of roads. It
        // reads only counts, ranges and classes, which is why no mesh has to be built here.
        meshes.roadMeshCount = uint32_t(roads.size());
        meshes.junctionCount = junctions;
        // One fill per junction, of the given class.
        for (uint32_t j = 0; j < junctions; ++j)
        {
            // Fill j belongs to junction j, so in these tests the entries of the node lists, which
            // are fill indexes, can be read as node numbers.
            meshes.junctionRanges[j] = {uint16_t(j), 1};
            meshes.junctionPrimitives[j].roadClass = junctionClasses[j];
        }
        meshes.junctionPrimitiveCount = junctions;
        element.Initialise(1, 0, nullptr);
    }
    std::vector<uint32_t> Entries(const uint16_t* e, uint32_t n) { return std::vector<uint32_t>(e, e + n); }

    // Declared first and so destroyed last: data points into this block for as long as the other
    // members live.
    loader_test::LowBlock low{64 * 1024};
    RoadMapData data = {};
    UIRoadMapMeshes meshes;
    UIRoadMapElement element;
    UIRoadMapDescription map;
};

TEST_F(RoadMapListsTest, WindowModeZeroClassifiesEverySegmentByTypeAndNeverTypeThree)
{
    // Road 1 has kind 3 and enters no list, yet its ends are still visited, and node 2 is first
    // reached through it. The roads at 5000 and 9000 are listed as well, because mode 0 tests
    // neither window nor frustum and needs no camera.
    Make({{0, 10, 1, 0, 1}, {10, 20, 3, 1, 2}, {20, 30, 4, 2, -1}, {5000, 5010, 2, 500, 0}, {9000, 9010, 0, -7, 1}},
         3, {1, 2, 4});
    element.windowMode = 0;
    element.BuildLists(data, meshes, map);
    EXPECT_EQ(Entries(element.segmentsType1.entries, element.segmentsType1.count), std::vector<uint32_t>{0});
    EXPECT_EQ(Entries(element.segmentsType4.entries, element.segmentsType4.count), std::vector<uint32_t>{2});
    EXPECT_EQ(Entries(element.segmentsType2.entries, element.segmentsType2.count), std::vector<uint32_t>{3});
    EXPECT_EQ(Entries(element.segmentsType0.entries, element.segmentsType0.count), std::vector<uint32_t>{4});
    // Each node once, by its fill's class; node 500 and -7 are not nodes of the data.
    EXPECT_EQ(Entries(element.nodesType1.entries, element.nodesType1.count), std::vector<uint32_t>{0});
    EXPECT_EQ(Entries(element.nodesType2.entries, element.nodesType2.count), std::vector<uint32_t>{1});
    EXPECT_EQ(Entries(element.nodesType4.entries, element.nodesType4.count), std::vector<uint32_t>{2});
    EXPECT_EQ(element.routeSegments.count + element.routeEndCount + element.routeNodes.count, 0u);
}

TEST_F(RoadMapListsTest, AFullListDropsTheRestForTheFrame)
{
    Make({{0, 1, 0, -1, -1}, {1, 2, 0, -1, -1}, {2, 3, 0, -1, -1}, {3, 4, 1, -1, -1}}, 0, {});
    element.windowMode = 0;
    element.BuildLists(data, meshes, map);
    // The type 0 list has room for two entries, so road 2 is the one dropped; entries already in
    // the list are not replaced.
    EXPECT_EQ(Entries(element.segmentsType0.entries, element.segmentsType0.count), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(element.segmentsType1.count, 1u) << "the next list still takes its segments";
    // A second build starts from empty lists.
    element.BuildLists(data, meshes, map);
    EXPECT_EQ(element.segmentsType0.count, 2u);
}

TEST_F(RoadMapListsTest, TheRouteTakesItsSegmentsNodesAndNarrowedEnds)
{
    Make({{0, 10, 1, 0, 1}, {10, 20, 1, 1, 2}, {20, 30, 1, 2, 3}, {30, 40, 2, 3, -1}}, 4, {1, 1, 1, 2});
    // Bit 1, value 2, puts a road on the route. The last road carries only bit 0 and so goes to
    // its type list.
    const uint32_t flags[4] = {2, 2, 2, 1};
    map.segmentFlags = flags;
    map.segmentFlagCount = 4;
    element.windowMode = 0;
    element.route.firstSegment = 0;
    element.route.lastSegment = 2;
    element.route.start = {4.0f, 0.0f, 3.0f, 1.0f};
    element.route.end = {25.0f, 0.0f, -2.0f, 1.0f};
    element.route.startForward = 1;
    element.route.endForward = 0;
    element.BuildLists(data, meshes, map);
    EXPECT_EQ(Entries(element.routeSegments.entries, element.routeSegments.count), std::vector<uint32_t>{1});
    // Node 3 is here as the far end of road 2. Inner nodes touch two route roads but appear once,
    // in the order the roads reach them.
    EXPECT_EQ(Entries(element.routeNodes.entries, element.routeNodes.count), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Entries(element.segmentsType2.entries, element.segmentsType2.count), std::vector<uint32_t>{3})
        << "bit 0 is not the route";
    ASSERT_EQ(element.routeEndCount, 2u);
    // The first: forward from 0.4 of the way (along 1.4: the strip samples its first point twice).
    EXPECT_EQ(element.routeEnds[0].segment, 0u);
    // The start point at x = 4 projects to t = 0.4 on the road from 0 to 10, and its z offset of 3
    // changes nothing. Piece 0 begins at along value 1, giving 1.4.
    EXPECT_FLOAT_EQ(element.routeEnds[0].start, 1.4f);
    EXPECT_EQ(element.routeEnds[0].end, FLT_MAX);
    // The last, against its direction: from its projection to its end.
    EXPECT_EQ(element.routeEnds[1].segment, 2u);
    // x = 25 is halfway along the road from 20 to 30, hence 1 + 0.5. With endForward 0 this value
    // opens the range instead of closing it.
    EXPECT_FLOAT_EQ(element.routeEnds[1].start, 1.5f);
    EXPECT_EQ(element.routeEnds[1].end, FLT_MAX);

    // Run against the first segment's direction, the route holds its start up to the projection.
    element.route.startForward = 0;
    element.BuildLists(data, meshes, map);
    ASSERT_EQ(element.routeEndCount, 2u);
    EXPECT_EQ(element.routeEnds[0].start, 0.0f);
    EXPECT_FLOAT_EQ(element.routeEnds[0].end, 1.4f);

    // A route that starts and ends on one segment draws only what lies between.
    element.route.firstSegment = element.route.lastSegment = 1;
    element.route.start = {18.0f, 0.0f, 0.0f, 1.0f};
    element.route.end = {12.0f, 0.0f, 0.0f, 1.0f};
    element.BuildLists(data, meshes, map);
    ASSERT_EQ(element.routeEndCount, 1u);
    // On the road from 10 to 20, x = 18 gives 1.8 and x = 12 gives 1.2. The route runs backwards
    // here, and the two are swapped into rising order.
    EXPECT_FLOAT_EQ(element.routeEnds[0].start, 1.2f);
    EXPECT_FLOAT_EQ(element.routeEnds[0].end, 1.8f);
    EXPECT_EQ(element.routeSegments.count, 2u) << "segments 0 and 2 are wholly on the route now";
}

TEST_F(RoadMapListsTest, TheWindowBoundsTheSegmentsAndAnEmptyWindowGivesNothing)
{
    Make({{-300, -250, 1, -1, -1}, {-50, -20, 1, -1, -1}, {30, 60, 1, -1, -1}, {250, 300, 1, -1, -1}}, 0, {});
    const RenderCamera camera = LookingDown(100.0f, 1000.0f);
    element.camera = &camera;
    // BuildLists tests against the planes stored in the element and does not fetch them from the
    // camera, so a test that skips Update has to fill them in.
    camera.GetFrustumPlanes(element.frustum);
    element.windowMode = 2;
    element.BuildLists(data, meshes, map);
    // The window spans -100 to 100 in x. Road 0 ends at -250 and is skipped from the front, and
    // road 3 starts at 250 and is skipped from the back.
    EXPECT_EQ(Entries(element.segmentsType1.entries, element.segmentsType1.count), (std::vector<uint32_t>{1, 2}));
    // Far away from every segment.
    const RenderCamera away = [] {
        RenderCamera c = {};
        c.Initialize(1.5707964f, 1.0f, 1.0f, 1000.0f);
        c.LookAt({0.0f, 100.0f, 5000.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 5000.0f, 1.0f});
        c.UpdateMatrices();
        return c;
    }();
    element.camera = &away;
    away.GetFrustumPlanes(element.frustum);
    element.BuildLists(data, meshes, map);
    // This window is still -100 to 100 in x, so roads 1 and 2 get past the skipping in x. They
    // fall out on z, where the window runs from 4900 to 5100 and their boxes end at 1.
    EXPECT_EQ(element.segmentsType1.count, 0u);
}

TEST(RoadMapElement, TheScreenRectProjectsTheCornersWithTheOriginClampedAtZero)
{
    UIRoadMapElement e;
    e.Initialise(2, 0, nullptr);
    e.transform = {};
    e.transform.rows[0].x = e.transform.rows[1].y = e.transform.rows[2].z = e.transform.rows[3].w = 1.0f;
    e.position = {-0.5f, 0.2f, 0.0f, 0.0f};
    e.scale = {1.0f, 0.4f, 1.0f, 1.0f};
    RenderCamera frame = {};
    Vector4 size, origin;
    e.GetScreenRect(size, origin, &frame);
    EXPECT_EQ(size.x, 1.0f) << "no field of view: the defaults";
    EXPECT_EQ(origin.x, 0.0f);
    frame.verticalFieldOfView = 1.0f;
    frame.viewProjection = {};
    frame.viewProjection.rows[0].x = frame.viewProjection.rows[1].y = frame.viewProjection.rows[2].z = 1.0f;
    frame.viewProjection.rows[3].w = 2.0f; // w = 2 everywhere
    e.GetScreenRect(size, origin, &frame);
    // (-0.5, 0.2) / 2 -> u -0.125 (clamped to 0), v (1 - 0.1) / 2 = 0.45; (0.5, 0.6) -> (0.125, 0.35).
    EXPECT_FLOAT_EQ(origin.x, 0.0f);
    EXPECT_FLOAT_EQ(origin.y, 0.45f);
    EXPECT_FLOAT_EQ(size.x, 0.125f);
    // The second corner has the larger y, and the projected value falls as y rises, so the height
    // comes out as -0.1.
    EXPECT_FLOAT_EQ(size.y, 0.35f - 0.45f);
}
// The canvas rectangle (40, 440) to (400, 680), through a layout matrix of scale 0.01 and a screen
// matrix of the 12.8 x 7.2 canvas, lies from (-0.9375, -0.2222) to (-0.375, -0.8889) in clip
// space: the camera's whole view lands there, its top edge at the rectangle's top, whatever w is.
TEST(RoadMapElement, TheViewInRectPutsTheCamerasWholeViewInTheRectangle)
{
    UIRoadMapElement e;
    e.Initialise(2, 0, nullptr);
    e.transform = {};
    e.transform.rows[0].x = e.transform.rows[1].y = 0.01f;
    e.transform.rows[2].z = e.transform.rows[3].w = 1.0f;
    e.transform.rows[3].x = 0.4f;
    e.transform.rows[3].y = 4.4f;
    e.position = {0.0f, 0.0f, 0.0f, 0.0f};
    e.scale = {360.0f, 240.0f, 1.0f, 1.0f};
    Matrix44 screen = {};
    // Canvas x from 0 to 12.8 maps to -1 to 1, and canvas y from 0 to 7.2 maps to 1 to -1, so y is
    // turned upside down.
    screen.rows[0].x = 1.0f / 6.4f;
    screen.rows[1].y = -1.0f / 3.6f;
    screen.rows[2].z = 1.0f;
    screen.rows[3] = {-1.0f, 1.0f, 0.0f, 1.0f};
    // A view-projection that keeps x, y and z and makes w = 2 + z: its view's corners are where
    // x and y are w or -w, at any depth.
    Matrix44 vp = {};
    vp.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    vp.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    vp.rows[2] = {0.0f, 0.0f, 1.0f, 1.0f};
    vp.rows[3] = {0.0f, 0.0f, 0.0f, 2.0f};
    const Matrix44 m = e.ViewInRect(vp, screen);
    auto clip = [&](float x, float y, float z)
    {
        const float c[4] = {x * m.rows[0].x + y * m.rows[1].x + z * m.rows[2].x + m.rows[3].x,
                            x * m.rows[0].y + y * m.rows[1].y + z * m.rows[2].y + m.rows[3].y,
                            x * m.rows[0].z + y * m.rows[1].z + z * m.rows[2].z + m.rows[3].z,
                            x * m.rows[0].w + y * m.rows[1].w + z * m.rows[2].w + m.rows[3].w};
        return Vector4{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]};
    };
    // Each row has a different w, 3, 2 and 4, so an offset that was not multiplied by w would
    // miss. For the first, (3 * 0.28125 - 3 * 0.65625) / 3 = -0.375. z / w must come through
    // unchanged.
    const struct
    {
        float in[3];
        float out[3];
    } rows[] = {
        {{3.0f, 3.0f, 1.0f}, {-0.375f, -0.2222222f, 1.0f / 3.0f}}, // the view's top right (w 3)
        {{-2.0f, -2.0f, 0.0f}, {-0.9375f, -0.8888889f, 0.0f}},     // its bottom left (w 2)
        {{0.0f, 0.0f, 2.0f}, {-0.65625f, -0.5555556f, 0.5f}},      // its centre (w 4)
    };
    for (const auto& r : rows)
    {
        const Vector4 c = clip(r.in[0], r.in[1], r.in[2]);
        EXPECT_NEAR(c.x, r.out[0], 1e-5f) << r.in[0];
        EXPECT_NEAR(c.y, r.out[1], 1e-5f) << r.in[0];
        EXPECT_NEAR(c.z, r.out[2], 1e-5f) << r.in[0];
    }
}
} // namespace

#include "ui/runtime/ui_draw_test_support.h"

namespace
{
alignas(16) uint8_t g_maskRecord[64];

// Sets up four separate roads of kinds 1, 4, 3 and 1, the last one holding both ends of the route.
// The lists start empty and the meshes unbuilt, so a test must render once and call BuildLists
// before roads are drawn.
class RoadMapRenderFixture : public UIDrawRig
{
protected:
    void SetUp() override
    {
        UIDrawRig::SetUp();
        // Sixteen bytes hold the four floats RenderScene writes for the range, which the tests
        // read back through Constant(99).
        GetShaderConstantRegistry().Register(99, "gRouteRange", 16);
        auto* segments = arena.Make<RoadMapSegment>(4);
        const uint8_t classes[4] = {1, 4, 3, 1};
        for (uint32_t i = 0; i < 4; ++i)
        {
            RoadMapSegment& s = segments[i];
            s = {};
            auto* p = arena.Make<Vector4>(2);
            p[0] = {float(i) * 20.0f, 0.0f, 0.0f, 0.0f};
            p[1] = {float(i) * 20.0f + 10.0f, 0.0f, 0.0f, 0.0f};
            s.reference.Set(reinterpret_cast<uint8_t*>(p));
            s.pointCount = 2;
            s.width = 1.0f;
            s.kind = classes[i];
            // Without neighbours no junction is listed, so packet counts in most tests come from
            // roads alone.
            s.neighbours[0] = s.neighbours[1] = -1;
        }
        data = arena.Make<RoadMapData>();
        *data = {};
        data->segments.Set(segments);
        data->segmentCount = 4;
        meshes.Initialise(&arena);
        meshes.SetRoadData(HandleTo(data, sizeof(RoadMapData)));
        mapCamera = LookingDown(100.0f, 1000.0f);
        ui_context.Bind(&context, &view);
        element.Initialise(3, 0, nullptr);
        // The rectangle of the whole screen, in clip space (the screen matrix is the identity).
        element.transform = {};
        element.transform.rows[0].x = element.transform.rows[1].y = element.transform.rows[2].z = 1.0f;
        element.transform.rows[3].w = 1.0f;
        // The corners are (-1, 1) and (1, -1), which give half extents of 1 and a centre of 0.
        // ViewInRect then returns the camera's matrix unchanged.
        element.position = {-1.0f, 1.0f, 0.0f, 0.0f};
        element.scale = {2.0f, -2.0f, 1.0f, 1.0f};
        element.visible = 1;
        element.camera = &mapCamera;
        element.roadMap = &meshes;
        element.windowMode = 0;
        element.colours[1] = 0x80FFFFFFu;
        element.colours[4] = 0xFF0000FFu;
        element.opacity = 0.5f;
        // Road 3 runs from 60 to 70, so the points at 62 and 68 project to along values 1.2 and
        // 1.8.
        element.route.firstSegment = element.route.lastSegment = 3;
        element.route.start = {62.0f, 0.0f, 0.0f, 1.0f};
        element.route.end = {68.0f, 0.0f, 0.0f, 1.0f};
        flags[3] = 2;
        map.segmentFlags = flags;
        map.segmentFlagCount = 4;
        materials.generic = plain;
    }
    void TearDown() override
    {
        // The meshes refer to road data made in the rig's arena, so they are reset before the rig
        // is torn down.
        meshes.Reset();
        UIDrawRig::TearDown();
    }

    RoadMapData* data = nullptr;
    UIRoadMapMeshes meshes;
    RenderCamera mapCamera;
    UIRoadMapElement element;
    UIRoadMapDescription map;
    uint32_t flags[4] = {};
    UISceneMaterials materials;
    static constexpr uint32_t kStage = 22;
};

TEST_F(RoadMapRenderFixture, MeshesDrawWithTheGenericMaterialByTypeThenTheRoutePart)
{
    // Built with another material, the meshes still draw with the generic one.
    meshes.BuildMeshes(HandleTo(MaterialFor(10), sizeof(Material)), builder);
    // Makes sure the meshes start with a different material; otherwise the comparison with the
    // generic one after the draw would prove nothing.
    ASSERT_NE(meshes.roadMeshes[0]->material.Get(), reinterpret_cast<Material*>(plain.GetData()));
    element.RenderScene(ui_context, materials, kStage);
    EXPECT_TRUE(meshes.IsBuilt());
    EXPECT_EQ(element.submitted, 0u) << "no lists yet";
    EXPECT_TRUE(meshes.IsBuilt());
    element.BuildLists(*data, meshes, map);
    element.RenderScene(ui_context, materials, kStage);
    // Road 1 (type 4), road 0 (type 1), then the route's part of road 3; road 2 is type 3.
    EXPECT_EQ(element.submitted, 3u);
    EXPECT_EQ(Packets(kStage), 3u);
    // The route's end is submitted last, so the constants read from here on are the ones written
    // for it.
    const float* range = Constant(99);
    ASSERT_NE(range, nullptr);
    EXPECT_FLOAT_EQ(range[0], 1.2f);
    EXPECT_FLOAT_EQ(range[1], 1.8f);
    // The route's colour is its type's (1) with alpha 0x80 x 0.5.
    const float* colour = Constant(88);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], float(64) / 255.0f);
    EXPECT_EQ(meshes.roadMeshes[0]->material.Get(), reinterpret_cast<Material*>(plain.GetData()));
    const float* base = Constant(87);
    EXPECT_FLOAT_EQ(base[0], 1.0f) << "the base colour, white";
    // The meshes keep the ground's x and z first: the world matrix lays them back onto the
    // ground; the element's rectangle is the whole screen here, so the view is the camera's.
    const float ground[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    const float* world = Constant(0);
    ASSERT_NE(world, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(world[i], ground[i]) << i;
    Matrix44 vp;
    mapCamera.GetViewProjectionMatrix(vp);
    const float* view = Constant(10);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view[i], (&vp.rows[0].x)[i], 1e-5f) << i;
}

// A road of type 2 draws with the others; the route's end segment of a type past the colour
// table (7) takes the entry of its type modulo the table's seven, here entry 0.
TEST_F(RoadMapRenderFixture, TypeTwoRoadsDrawAndARouteEndPastTheColourTableTakesEntryNought)
{
    RoadMapSegment* segments = const_cast<RoadMapSegment*>(data->segments.Get());
    segments[2].kind = 2;
    segments[3].kind = 7;
    element.colours[0] = 0xFF00FF00u;
    element.colours[2] = 0xFFFF0000u;
    element.RenderScene(ui_context, materials, kStage); // builds the meshes
    element.BuildLists(*data, meshes, map);
    // Road 3 has kind 7, which no type list takes. It is drawn only because it is the route's end,
    // where the colour index is 7 % 7 = 0.
    EXPECT_EQ(element.segmentsType2.count, 1u);
    element.RenderScene(ui_context, materials, kStage);
    // Road 1 (type 4), road 2 (type 2), road 0 (type 1), then the route's part of road 3.
    EXPECT_EQ(element.submitted, 4u);
    EXPECT_EQ(Packets(kStage), 4u);
    const float* colour = Constant(88);
    ASSERT_NE(colour, nullptr);
    EXPECT_FLOAT_EQ(colour[0], 0.0f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], float(127) / 255.0f) << "alpha 255 x the opacity 0.5";
}

TEST_F(RoadMapRenderFixture, NothingIsDrawnHiddenOrWithoutAFieldOfViewOrMaterial)
{
    element.RenderScene(ui_context, materials, kStage);
    element.BuildLists(*data, meshes, map);
    // Each condition is broken in turn and then restored. The last render, with all of them in
    // place, submits 3, which shows that meshes and lists were ready and that the zeros came from
    // the conditions.
    element.visible = 0;
    element.RenderScene(ui_context, materials, kStage);
    EXPECT_EQ(element.submitted, 0u);
    element.visible = 1;
    mapCamera.verticalFieldOfView = 0.0f;
    element.RenderScene(ui_context, materials, kStage);
    EXPECT_EQ(element.submitted, 0u);
    mapCamera.verticalFieldOfView = 1.0f;
    element.RenderScene(ui_context, UISceneMaterials{}, kStage);
    EXPECT_EQ(element.submitted, 0u);
    element.RenderScene(ui_context, materials, kStage);
    EXPECT_EQ(element.submitted, 3u);
}
TEST_F(RoadMapRenderFixture, UpdateTakesTheDescriptionAndEmptiesTheListsWithoutARoadMap)
{
    auto module = std::make_unique<UIModule>();
    // Update fills the lists only for built meshes, so without this render the counts checked
    // below would be 0.
    element.RenderScene(ui_context, materials, kStage); // builds the meshes
    UIRoadMapDescription described;
    described.camera = &mapCamera;
    described.windowMode = 0;
    described.colours[1] = 0x11223344u;
    described.baseColour = 0x01020304u;
    described.opacity = 0.25f;
    described.roadMap = &meshes;
    described.roadMapId[0] = 7;
    described.segmentFlags = flags;
    described.segmentFlagCount = 4;
    described.route = element.route;
    UIElementDescription d;
    d.kind = 4;
    d.visibility = 2;
    d.width = 3.0f;
    d.height = 2.0f;
    d.roadMap = &described;
    // The rectangle's corner from the description, placed by the anchor's parent matrix.
    struct PlacingAnchor final : UIAnchor
    {
        // The other two matrices are all zeros, so the values expected of transform can only have
        // come from GetParentMatrix.
        void GetAttachmentTransform(uint32_t, Matrix44& out) const override { out = {}; }
        void GetParentMatrix(Matrix44& out) const override
        {
            out = {};
            out.rows[0].x = out.rows[1].y = 0.01f;
            out.rows[2].z = out.rows[3].w = 1.0f;
            out.rows[3].x = 0.4f;
            out.rows[3].y = 4.4f;
        }
        void GetLocalMatrix(Matrix44& out) const override { out = {}; }
    } anchor;
    d.anchor = &anchor;
    d.baseX = 7.0f;
    d.baseY = -3.0f;
    element.Update(d, *module, 0);
    EXPECT_EQ(element.position.x, 7.0f);
    EXPECT_EQ(element.position.y, -3.0f);
    EXPECT_EQ(element.transform.rows[0].x, 0.01f);
    EXPECT_EQ(element.transform.rows[1].y, 0.01f);
    EXPECT_EQ(element.transform.rows[3].x, 0.4f);
    EXPECT_EQ(element.transform.rows[3].y, 4.4f);
    EXPECT_EQ(element.scale.x, 3.0f) << "the description's width times the map's size";
    EXPECT_EQ(element.scale.y, 2.0f);
    EXPECT_EQ(element.visible, 1u);
    EXPECT_EQ(element.colours[1], 0x11223344u);
    EXPECT_EQ(element.baseColour, 0x01020304u);
    EXPECT_EQ(element.opacity, 0.25f);
    EXPECT_EQ(element.windowMode, 0u);
    EXPECT_EQ(element.technique, 10u);
    // Road 0 alone. Road 3 is of type 1 too, but its flag puts it on the route, where it counts as
    // the single route end.
    EXPECT_EQ(element.segmentsType1.count, 1u);
    EXPECT_EQ(element.segmentsType4.count, 1u);
    EXPECT_EQ(element.routeEndCount, 1u);
    // Without an anchor the rectangle stands in canvas units as it is.
    d.anchor = nullptr;
    element.Update(d, *module, 0);
    EXPECT_EQ(element.transform.rows[0].x, 1.0f);
    EXPECT_EQ(element.transform.rows[3].x, 0.0f);
    EXPECT_EQ(element.transform.rows[3].w, 1.0f);
    // A mask switches the technique.
    described.maskTexture = reinterpret_cast<const KoRaster*>(&described);
    // Update only compares the mask with null and stores the pointer, so the raster behind it is
    // not read here.
    element.Update(d, *module, 0);
    EXPECT_EQ(element.technique, 11u);
    // Without the managers' road map instance nothing is listed.
    described.roadMapId[0] = 0;
    element.Update(d, *module, 0);
    // The meshes are still built and the description still names them; a zero first word of the id
    // is enough to clear the lists.
    EXPECT_EQ(element.segmentsType1.count + element.segmentsType4.count + element.routeEndCount, 0u);
    d.visibility = 1;
    element.Update(d, *module, 0);
    EXPECT_EQ(element.visible, 0u);
    element.Release(*module);
}
TEST_F(RoadMapRenderFixture, TwoRouteRoadsMeetingAtARouteNodeGetAConnector)
{
    RoadMapSegment* segments = data->segments.Get();
    segments[0].neighbours[1] = 0; // road 0 ends at node 0
    segments[3].neighbours[0] = 0; // road 3 starts there
    auto* list = arena.Make<RoadMapList>();
    auto* indexes = arena.Make<uint32_t>(2);
    // The list of node 0 names roads 0 and 3, in step with the neighbours set above. RenderScene
    // finds the roads to connect through this list, while Classify finds the node through the
    // neighbours.
    indexes[0] = 0;
    indexes[1] = 3;
    *list = {0, Ptr32<uint32_t>(indexes), 2};
    data->lists.Set(list);
    data->listCount = 1;
    flags[0] = flags[3] = 2;
    // With no first or last segment neither road is a route end, so both count as whole route
    // segments.
    element.route.firstSegment = element.route.lastSegment = -1;
    element.RenderScene(ui_context, materials, kStage);
    ASSERT_EQ(meshes.junctionCount, 1u);
    element.BuildLists(*data, meshes, map);
    EXPECT_EQ(element.routeSegments.count, 2u);
    // Both roads touch node 0, but its bit is set by the first, so it is listed once and gets one
    // connector.
    EXPECT_EQ(element.routeNodes.count, 1u);
    element.RenderScene(ui_context, materials, kStage);
    // Road 1 (type 4), the node's fill (type 1), the two route roads and their connector.
    EXPECT_EQ(element.submitted, 5u);
    EXPECT_EQ(Packets(kStage), 5u);
    // Off the route, the node has no connector.
    flags[3] = 0;
    // Road 3 now goes to its type list and is no longer marked, which leaves one marked road at
    // the node, and a connector needs two.
    element.BuildLists(*data, meshes, map);
    element.RenderScene(ui_context, materials, kStage);
    EXPECT_EQ(element.submitted, 4u) << "road 1, the fill, road 3 by type and road 0 on the route";
    // The connector joins only roads that exist and touch the node.
    const void* material = plain.GetData();
    EXPECT_NE(meshes.BuildConnector(0, 0, 3, material, builder), nullptr);
    EXPECT_EQ(meshes.BuildConnector(0, 0, 1, material, builder), nullptr) << "road 1 is elsewhere";
    EXPECT_EQ(meshes.BuildConnector(0, 0, 99, material, builder), nullptr);
    // The same road given twice makes no connector, and neither does a null material in the call
    // after it.
    EXPECT_EQ(meshes.BuildConnector(0, 3, 3, material, builder), nullptr);
    EXPECT_EQ(meshes.BuildConnector(0, 0, 3, nullptr, builder), nullptr);
}
TEST_F(RoadMapRenderFixture, AMaskIsSetUpBeforeTheRoadsAndResetAfter)
{
    element.RenderScene(ui_context, materials, kStage);
    element.BuildLists(*data, meshes, map);
    const KoRaster* mask = reinterpret_cast<const KoRaster*>(g_maskRecord);
    element.maskTexture = mask;
    // Update normally picks the technique from the mask; these tests set the fields directly, so
    // both are set together.
    element.technique = 11;
    element.RenderScene(ui_context, materials, kStage);
    EXPECT_EQ(element.submitted, 3u);
    const float want91[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float want92[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float want93[4] = {0.5f, -0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        // x of this vector is 1 while the roads are drawn, so a zero shows that the reset at the
        // end ran. The vectors after it keep the values written for the mask.
        EXPECT_EQ(Constant(90)[i], 0.0f) << "reset after the draw";
        EXPECT_EQ(Constant(91)[i], want91[i]) << i;
        EXPECT_EQ(Constant(92)[i], want92[i]) << i;
        EXPECT_EQ(Constant(93)[i], want93[i]) << i;
        EXPECT_EQ(Constant(94)[i], 0.0f) << i;
    }
}
} // namespace
