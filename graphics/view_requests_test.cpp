/*
 * Drives the request functions of GraphicsModule with a private query buffer and reads the request
 * stream back as raw bytes. Requests() turns that stream into kind, size, tag and flags, so a test
 * can compare the order and the tags of a whole frame. Other tests look into the payloads
 * themselves: the matrices, planes and probe spheres. The reflection plane is tested on its own
 * and through the module, with hits written into the fixture's result buffer. PostViewFrustumTests
 * moves framePhase to 3, so a test that wants a clean second pass sets the phase back and resets
 * the buffer.
 */
#include "graphics/view_requests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "collision/volumes/scene_queries.h"
#include "core/math/vpu.h"
#include "graphics/frame_view_block.h"
#include "graphics/graphics_module.h"

namespace view_requests_tests
{
using KoMathVPU::Vector4;
using VX::Scene::SceneOutput;
using VX::Scene::SceneQueryBuffer;

struct Request
{
    uint32_t kind, size, tag, flags;
};

// The stream is walked by offsets, and a negative one ends it. The fields are read at fixed byte
// positions, so this also pins the layout of both payloads.
std::vector<Request> Requests(const SceneQueryBuffer& q)
{
    std::vector<Request> out;
    for (int32_t at = q.requests.First(); at >= 0; at = q.requests.Next(at))
    {
        Request r{q.requests.Kind(at), q.requests.Size(at), 0, 0};
        const uint8_t* p = q.requests.Payload(at);
        if (r.kind == VX::Scene::kRequestVisibility)
        {
            // The tag follows 64 bytes of matrix and 128 bytes of planes, which puts it at 192 and
            // the flags at 196.
            std::memcpy(&r.tag, p + 192, 4);
            std::memcpy(&r.flags, p + 196, 4);
        }
        else
        {
            // A probe starts with its 16-byte sphere, so the tag is at 16 and the flags at 20.
            std::memcpy(&r.tag, p + 16, 4);
            std::memcpy(&r.flags, p + 20, 4);
        }
        out.push_back(r);
    }
    return out;
}

class ViewRequestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        graphics = std::make_unique<GraphicsModule>();
        queries = std::make_unique<SceneQueryBuffer>();
        results = std::make_unique<SceneOutput>();
        view = std::make_unique<FrameViewBlock>();
        GraphicsModule& g = *graphics;
        // Naming the buffer here keeps SceneRequestBuffer from going to the module directory.
        g.requestSources.queries = queries.get();
        g.requestSources.results = results.get();
        g.viewCamera.InitializeDefault();
        // The eye is 5 above the origin and looks along +z; the expected shadow and reflection
        // cameras below rest on these numbers.
        g.viewCamera.LookAt({0, 5, 0, 1}, {0, 1, 0, 0}, {0, 5, 10, 1});
        g.mirrorCamera.InitializeDefault();
        g.reflectionCamera.InitializeDefault();
        for (RenderCamera& c : g.envmapCameras.faces)
            c.InitializeDefault();
        // The lowest phase at which PostViewFrustumTests does its work.
        g.framePhase = 2;
    }
    // The assertion leaves just this helper when the write fails; the test is marked as failed but
    // runs on.
    void AddHit(const Vector4& point, const Vector4& normal, bool hit)
    {
        VX::Scene::ResultHit h;
        std::memset(&h, 0, sizeof h);
        h.point = point;
        h.normal = normal;
        h.hit = hit ? 1 : 0;
        ASSERT_TRUE(results->WriteHit(h));
    }

    std::unique_ptr<GraphicsModule> graphics;
    std::unique_ptr<SceneQueryBuffer> queries;
    std::unique_ptr<SceneOutput> results;
    std::unique_ptr<FrameViewBlock> view;
};

TEST_F(ViewRequestTest, EveryViewIsRequestedInTheAgreedOrder)
{
    GraphicsModule& g = *graphics;
    g.sceneSwitch = 1;
    g.cascadeSwitch = 1;
    g.wetSwitch = 1;
    g.requestSources.mirrorShown = 1;
    view->sceneView = 1;
    g.PostViewFrustumTests(view.get());
    EXPECT_EQ(g.framePhase, 3u);
    const std::vector<Request> r = Requests(*queries);
    const uint32_t tags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint32_t flags[] = {0x11400, 0x10400, 0x10400, 0x10400, 0x10400, 0x10400, 0x10400,
                              0x80,    0x80,    0x80,    0x2000,  0x10404, 0x10044};
    // One main view, six faces, three cascades, the extra shadow view, the mirror and the
    // reflection make 13.
    ASSERT_EQ(r.size(), 13u);
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_EQ(r[i].kind, 4u) << i;
        EXPECT_EQ(r[i].size, 208u) << i;
        EXPECT_EQ(r[i].tag, tags[i]) << i;
        EXPECT_EQ(r[i].flags, flags[i]) << i;
    }
    // The main view's payload: its clip matrix, then its planes, then a zero word.
    const int32_t at = queries->requests.First();
    const uint8_t* p = queries->requests.Payload(at);
    EXPECT_EQ(std::memcmp(p, &g.viewCamera.frustumMatrix, 64), 0);
    Vector4 planes[8];
    g.viewCamera.GetFrustumPlanes(planes);
    EXPECT_EQ(std::memcmp(p + 64, planes, 128), 0);
    // Starts at 1 so that the check depends on the word really being read from the payload.
    uint32_t zero = 1;
    std::memcpy(&zero, p + 200, 4);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u);

    const float light[7] = {9.0f, 50.0f, 225.0f, 325.0f, 75.0f, 275.0f, 10.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g.shadowViews.lightView[i], light[i]) << i;
    for (uint8_t flag : g.envmapFaceFlags)
        EXPECT_EQ(flag, 1u);
}

TEST_F(ViewRequestTest, ShadowRequestsCarryTheKeyLightsCascadeAndSingleMapCameras)
{
    GraphicsModule& g = *graphics;
    g.sceneSwitch = 1;
    g.cascadeSwitch = 1;
    const Vector4 light{0.3f, -1.0f, 0.2f, 0.0f};
    g.environmentValues.keyLightDirection = light;
    g.PostViewFrustumTests(view.get());

    // Without settings the atlas is the level-1 one: 512 wide, 1,536 high.
    ShadowProjectionSettings settings;
    CascadeCamera expected[3];
    BuildCascadeCameras(expected, g.viewCamera, light, 512, 1536, settings);
    RenderCamera expectedExtra{};
    // The centre is the eye (0, 5, 0) moved 225 along its view direction, and 450 is twice 225.
    BuildSingleShadowCamera(expectedExtra, light, Vector4{0, 5, 225, 1}, 450.0f);
    const RenderCamera* cameras[4] = {&expected[0].camera, &expected[1].camera, &expected[2].camera,
                                      &expectedExtra};

    int32_t at = queries->requests.First();
    // Seven steps from the first request lead to the eighth, which is the first cascade with tag
    // 7.
    for (int i = 0; i < 7; ++i) // the main view and the six faces
        at = queries->requests.Next(at);
    for (uint32_t k = 0; k < 4; ++k, at = queries->requests.Next(at))
    {
        ASSERT_GE(at, 0) << k;
        const uint8_t* p = queries->requests.Payload(at);
        uint32_t tag = 0;
        std::memcpy(&tag, p + 192, 4);
        EXPECT_EQ(tag, 7u + k);
        EXPECT_EQ(std::memcmp(p, &cameras[k]->frustumMatrix, 64), 0) << k;
        // The camera's world matrix has the same size and would fit the field unnoticed, so this
        // makes sure it is not what was sent.
        EXPECT_NE(std::memcmp(p, &g.viewCamera.cameraToWorld, 64), 0) << k;
        Vector4 planes[8];
        cameras[k]->GetFrustumPlanes(planes);
        EXPECT_EQ(std::memcmp(p + 64, planes, 128), 0) << k;
    }
    // The radii are the first three light-view parameters. The snap factor is a 512-wide tile over
    // the cascade's width: 512 / 18 is about 28.4 for the nearest and 512 / 450 about 1.14 for the
    // widest.
    const float radii[3] = {9.0f, 50.0f, 225.0f};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(g.shadowViews.cascades[k].snapX, 512.0f / (2.0f * radii[k])) << k;
        EXPECT_FLOAT_EQ(g.shadowViews.cascades[k].snapY, 512.0f / (2.0f * radii[k])) << k;
    }
}

TEST_F(ViewRequestTest, SwitchesLeaveOutTheirViewsAndAnEarlyPhaseSendsNothing)
{
    GraphicsModule& g = *graphics;
    g.framePhase = 1;
    g.PostViewFrustumTests(view.get());
    // An early return must not advance the phase.
    EXPECT_EQ(g.framePhase, 1u);
    EXPECT_TRUE(Requests(*queries).empty());

    g.framePhase = 2;
    g.cascadeSwitch = 1; // no scene switch: no faces, cascades or mirror
    g.requestSources.mirrorShown = 1;
    view->sceneView = 1;
    g.PostViewFrustumTests(view.get());
    std::vector<Request> r = Requests(*queries);
    // Just the main view is left, although the cascades and the mirror were asked for: both also
    // need sceneSwitch.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tag, 0u);

    // Drops the request of the pass before, which would otherwise be counted again. The phase is
    // set back too, since that pass left it at 3.
    queries->Reset();
    g.framePhase = 2;
    g.sceneSwitch = 1;
    g.cascadeSwitch = 0;
    view->sceneView = 0; // the mirror needs the main-view flag
    g.PostViewFrustumTests(view.get());
    r = Requests(*queries);
    // The main view and six faces; the last tag, 6, is face 5. mirrorShown is still 1, so it is
    // sceneView alone that keeps the mirror out.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[6].tag, 6u);
}

TEST_F(ViewRequestTest, ProbesOfActiveCarsAndOfTheMainViewsTraffic)
{
    GraphicsModule& g = *graphics;
    g.requestSources.carProbe = [](void*, int32_t car, Vector4& out)
    {
        // Two active cars with a gap between them show that the tags follow the car index: 1 and
        // 3, not 0 and 1.
        if (car != 1 && car != 3)
            return false;
        out = Vector4{float(car), 2, 3, 0.5f};
        return true;
    };
    g.requestSources.trafficPosition = [](void*, uint32_t id, Vector4& out)
    {
        out = Vector4{float(id), 0, 0, 1};
        return true;
    };
    const uint32_t traffic[2] = {7, 9};
    g.requestSources.mainViewTraffic = traffic;
    g.requestSources.mainViewTrafficCount = 2;
    g.PostRaceCarProbes();
    g.PostTrafficProbes();
    const std::vector<Request> r = Requests(*queries);
    ASSERT_EQ(r.size(), 4u);
    // The traffic tags end in 0 and 1, the places in the list, although the ids are 7 and 9.
    const uint32_t tags[4] = {0xE00001, 0xE00003, 0xF00000, 0xF00001};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(r[i].kind, 1u);
        EXPECT_EQ(r[i].size, 32u);
        EXPECT_EQ(r[i].tag, tags[i]) << i;
        EXPECT_EQ(r[i].flags, 0x10000u);
    }
    Vector4 sphere;
    std::memcpy(&sphere, queries->requests.Payload(queries->requests.First()), 16);
    EXPECT_EQ(sphere.x, 1.0f);
    // The base radius 20 plus the 0.5 the callback put in w.
    EXPECT_EQ(sphere.w, 20.5f);
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u);
}

TEST(ReflectionPlane, SmoothsOnlyWhenTheCameraMovesAndJumpsPastTwenty)
{
    ReflectionPlaneState s;
    const Vector4 up{0, 1, 0, 0};
    // Moved: 0.15 of the way from the stored plane's 0 to ... the new point at height 1.
    s.Update({0, 1, 0, 1}, up, {5, 0, 0, 1});
    EXPECT_FLOAT_EQ(s.point.y, 1.0f + (0.0f - 1.0f) * 0.85f);
    // Standing still (within 0.01 of the oldest kept position) keeps the plane.
    ReflectionPlaneState still;
    // A new state's history is all zeros, so a camera 0.005 from the origin counts as standing
    // still and the hit at height 3 is ignored.
    still.Update({0, 3, 0, 1}, up, {0.005f, 0, 0, 1});
    EXPECT_EQ(still.point.y, 0.0f);
    // Far from the stored point: jumps.
    s.Update({100, 0, 0, 1}, up, {10, 0, 0, 1});
    // Blending alone would leave the point 0.85 * 100 = 85 away in x, well past 20, so it lands
    // exactly on the hit.
    EXPECT_EQ(s.point.x, 100.0f);
    const Vector4 plane = s.Plane();
    EXPECT_EQ(plane.y, 1.0f);
    // With an upward unit normal, n . p is just the height of the point.
    EXPECT_FLOAT_EQ(plane.w, s.point.y);
}

TEST_F(ViewRequestTest, TheReflectionPlaneComesFromTheHitProbes)
{
    GraphicsModule& g = *graphics;
    AddHit({0, 2, 0, 1}, {0, 1, 0, 0}, true);
    AddHit({100, 50, 0, 1}, {1, 0, 0, 0}, false); // no hit: not counted
    AddHit({4, 2, 0, 1}, {0, 1, 0, 0}, true);
    Vector4 point{}, normal{};
    EXPECT_TRUE(AverageProbeHits(results.get(), point, normal));
    // The mean of x = 0 and x = 4. Counting the miss at x = 100 would have given 104 / 3, about
    // 34.7.
    EXPECT_EQ(point.x, 2.0f);
    EXPECT_EQ(point.y, 2.0f);
    EXPECT_EQ(normal.y, 1.0f);
    results->Reset();
    EXPECT_FALSE(AverageProbeHits(results.get(), point, normal));
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(normal.y, 1.0f);

    // Without hits, after the camera moved: through the origin, pointing up.
    g.wetSwitch = 1;
    // The eye is 5 away from the zeroed history, so Update runs and does not return early.
    g.PostViewFrustumTests(view.get());
    EXPECT_EQ(g.sceneVector.x, 0.0f);
    EXPECT_EQ(g.sceneVector.y, 1.0f);
    EXPECT_EQ(g.sceneVector.w, 0.0f);
    // The mirrored camera sits as far below the road as the view is above it, looking the same way.
    EXPECT_NEAR(g.reflectionCamera.cameraToWorld.rows[3].y, -5.0f, 1e-4f);
    EXPECT_NEAR(g.reflectionCamera.cameraToWorld.rows[2].z, 1.0f, 1e-4f);
    EXPECT_EQ(g.reflectionCamera.farPlane, 1000.0f);
    EXPECT_FLOAT_EQ(g.reflectionCamera.nearPlane, 0.1f);
    // The plane remembers where the view camera stood, so a camera that has not moved keeps it.
    const Vector4& eye = g.viewCamera.cameraToWorld.rows[3];
    // Compared exactly, because Update stores the camera position as it is, without arithmetic.
    EXPECT_EQ(g.reflectionPlane.history[3].x, eye.x);
    EXPECT_EQ(g.reflectionPlane.history[3].y, eye.y);
    EXPECT_EQ(g.reflectionPlane.history[3].z, eye.z);
    EXPECT_EQ(g.reflectionPlane.history[3].w, eye.w);
}
} // namespace view_requests_tests

namespace view_requests_tests
{
// The scene's partition keeps or drops a whole node by its box in the request's matrix, as clip
// space: for a view turned off the world's axes, a box ahead of the camera lies inside it and one
// behind lies outside (the camera's world matrix in its place keeps neither).
TEST_F(ViewRequestTest, TheRequestsMatrixTakesABoxAheadOfATurnedViewIntoClipSpace)
{
    GraphicsModule& g = *graphics;
    const Vector4 eye{310.0f, 2.0f, -450.0f, 1.0f};
    // A turn of 1.1 radians about the vertical axis, so that neither x nor z lines up with the
    // view direction.
    const Vector4 forward{std::sin(1.1f), 0.0f, std::cos(1.1f), 0.0f};
    g.viewCamera.LookAt(eye, {0, 1, 0, 0}, eye + forward * 10.0f);
    view->sceneView = 1;
    g.PostViewFrustumTests(view.get());
    KoMathVPU::Matrix44 m;
    // The main view is posted first, so the first payload starts with its matrix.
    std::memcpy(&m, queries->requests.Payload(queries->requests.First()), sizeof m);
    const auto clip = [&m](const Vector4& p)
    {
        // Points are row vectors with w = 1: the coordinates weight the first three rows, and row
        // 3 is added whole as the translation.
        return m.rows[0] * p.x + m.rows[1] * p.y + m.rows[2] * p.z + m.rows[3];
    };
    // A clip-space point is in view when x, y and z all lie between -w and w. The test for a
    // positive w comes first and turns away points behind the eye.
    const auto inside = [](const Vector4& c)
    { return c.w > 0.0f && std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && c.z >= -c.w && c.z <= c.w; };
    struct Case
    {
        const char* what;
        float along;
        bool seen;
    } cases[] = {{"6 m ahead", 6.0f, true}, {"200 m ahead", 200.0f, true}, {"6 m behind", -6.0f, false}};
    for (const Case& c : cases)
    {
        // The point lies 1 below the line of sight, so it is slightly off the axis: about 9.5
        // degrees down at a distance of 6. Its w stays 1, since the eye has w = 1 and both
        // directions have w = 0.
        const Vector4 p = eye + forward * c.along - Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        EXPECT_EQ(inside(clip(p)), c.seen) << c.what;
    }
}
} // namespace view_requests_tests
