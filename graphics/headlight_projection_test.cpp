#include "graphics/headlight_projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/lighting/headlight_pass.h"
#include "effects/lighting/light_list_test_support.h"
#include "render/device/render_maths.h"
#include "render/packets/render_camera.h"

namespace headlight_projection_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

Vector4 Normalised(const Vector4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector4{v.x / l, v.y / l, v.z / l, 0.0f};
}

Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

Vector4 Along(const Vector4& p, const Vector4& d, float s)
{
    return Vector4{p.x + d.x * s, p.y + d.y * s, p.z + d.z * s, 1.0f};
}

// A camera behind and above a lamp that looks a little aside and down, the lamp added as the race
// cars add the local car's headlight; its reach, from k (c0 x^2) = m with the list's default k of
// 0.3, c0 = 0.02 and m = 2, is sqrt(2 / 0.006).
struct Scene
{
    Scene()
    {
        camera.InitializeDefault();
        camera.LookAt(Vector4{2.5f, 1.6f, -9.0f, 1.0f}, Vector4{0, 1, 0, 0}, Vector4{4.0f, 0.2f, 6.0f, 1.0f});
        camera.UpdateMatrices();
        forward = Normalised(Vector4{0.3f, -0.1f, 1.0f, 0.0f});
        const Vector4 x = Normalised(Cross(Vector4{0, 1, 0, 0}, forward));
        frame.rows[0] = x;
        frame.rows[1] = Cross(forward, x);
        frame.rows[2] = forward;
        frame.rows[3] = lamp;
        lights.list.BeginView(0, camera.cameraToWorld.rows[3]);
        EXPECT_TRUE(lights.list.AddProjectedLight(0, frame, Vector4{1.0f, 0.9f, 0.8f, 0.0f}, 2.0f,
                                                  Vector4{0.02f, 0.0f, 0.0f, 0.0f}, Vector4{40.0f, 30.0f, 0, 0},
                                                  nullptr));
        EXPECT_EQ(lights.list.projectedLists[0].count, 1u);
    }
    const ProjectedLightRecord& Record() const { return lights.list.projectedLists[0].records[0]; }

    // The lamp's own clip position of a world point, from its frame and the perspective with near
    // plane 0.1, far plane at the reach and the half angles 20 and 15 degrees.
    Vector4 LampClip(const Vector4& q) const
    {
        const Vector4 d{q.x - lamp.x, q.y - lamp.y, q.z - lamp.z, 0.0f};
        const float v[3] = {d.x * frame.rows[0].x + d.y * frame.rows[0].y + d.z * frame.rows[0].z,
                            d.x * frame.rows[1].x + d.y * frame.rows[1].y + d.z * frame.rows[1].z,
                            d.x * frame.rows[2].x + d.y * frame.rows[2].y + d.z * frame.rows[2].z};
        const double r = std::sqrt(2.0 / 0.006), n = 0.1;
        const double pi = 3.14159265358979;
        return Vector4{float(v[0] / std::tan(20.0 * pi / 180.0)), float(v[1] / std::tan(15.0 * pi / 180.0)),
                       float(v[2] * (r + n) / (r - n) - 2.0 * n * r / (r - n)), v[2]};
    }

    RenderCamera camera;
    Matrix44 frame{};
    Vector4 lamp{3.2f, 0.8f, -3.0f, 1.0f};
    Vector4 forward{};
    StartedLightList lights;
};

// The frame's matrix carries what the camera sees at a pixel, read back from its stored depth,
// into the lamp's own clip space: the headlight pass's projection then finds the same point the
// lamp's frustum holds, with the distance term and the night's switch as its alpha.
TEST(HeadlightProjection, TheCamerasClipPositionLandsInTheLampsFrustum)
{
    Scene s;
    HeadlightProjection h{};
    ASSERT_TRUE(BuildHeadlightProjection(s.Record(), s.camera.viewProjection, 0.6f, h));
    EXPECT_EQ(h.headlightConstants.x, 1.0f);
    EXPECT_EQ(h.depthConversion.w, 0.6f);

    const Vector4 side = s.frame.rows[0];
    struct Case
    {
        const char* what;
        Vector4 point;
        bool inside;
    } cases[] = {
        {"ahead of the lamp", Along(Along(s.lamp, s.forward, 5.0f), side, 0.4f), true},
        {"near the lamp", Along(s.lamp, s.forward, 0.5f), true},
        {"just inside its reach", Along(s.lamp, s.forward, 18.0f), true},
        {"behind the lamp", Along(s.lamp, s.forward, -3.0f), false},
        {"past its reach", Along(s.lamp, s.forward, 19.0f), false},
        {"beside its cone", Along(Along(s.lamp, s.forward, 5.0f), side, 4.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vector4 clip = TransformRow(c.point, s.camera.viewProjection);
        ASSERT_GT(clip.w, 0.0f) << "the camera sees the point";
        const float d = clip.z / clip.w;
        const HeadlightPass::Projected p =
            HeadlightPass::Project(clip.x, clip.y, clip.w, d, h.clipToHeadlight, h.headlightConstants,
                                   h.depthConversion, 0.5f);
        const Vector4 lamp = s.LampClip(c.point);
        EXPECT_NEAR(p.p.x / p.p.w, lamp.x / lamp.w, 2e-3f);
        EXPECT_NEAR(p.p.y / p.p.w, lamp.y / lamp.w, 2e-3f);
        EXPECT_NEAR(p.p.z / p.p.w, lamp.z / lamp.w, 2e-3f);
        if (c.inside)
        {
            const float t = 1.0f - (lamp.z / lamp.w + 1.0f) * 0.5f;
            EXPECT_NEAR(p.alpha, t * 0.6f * 0.5f, 1e-3f);
            EXPECT_GT(p.alpha, 0.0f);
            EXPECT_NEAR(p.coneU, (lamp.x / lamp.w + 1.0f) * 0.5f, 1e-3f);
            EXPECT_NEAR(p.coneV, (lamp.y / lamp.w + 1.0f) * 0.5f, 1e-3f);
        }
        else
            EXPECT_EQ(p.alpha, 0.0f);
    }
}

TEST(HeadlightProjection, NothingIsThrownByDayForADarkLampOrThroughAFlatCamera)
{
    Scene s;
    HeadlightProjection h{};
    for (float day : {0.0f, -0.25f})
        EXPECT_FALSE(BuildHeadlightProjection(s.Record(), s.camera.viewProjection, day, h)) << day;
    // Past full the switch stays at full.
    ASSERT_TRUE(BuildHeadlightProjection(s.Record(), s.camera.viewProjection, 1.5f, h));
    EXPECT_EQ(h.depthConversion.w, 1.0f);
    const Matrix44 flat{};
    EXPECT_FALSE(BuildHeadlightProjection(s.Record(), flat, 1.0f, h));
    ProjectedLightRecord dark = s.Record();
    dark.colour = Vector4{0.0f, 0.0f, 0.0f, dark.colour.w};
    EXPECT_FALSE(BuildHeadlightProjection(dark, s.camera.viewProjection, 1.0f, h));
}

// The cone: white, its alpha falling from the centre to nothing at the rim and beyond.
TEST(HeadlightProjection, TheConeImageFadesFromItsCentreToItsRim)
{
    static uint8_t texels[kHeadlightConeEdge * kHeadlightConeEdge * 4];
    FillHeadlightCone(texels);
    const struct
    {
        uint32_t x, y;
        uint8_t alpha;
    } rows[] = {{31, 31, 255}, {32, 32, 255}, {16, 32, 149}, {32, 16, 149}, {48, 40, 112}, {10, 50, 12},
                {2, 32, 6},    {0, 32, 0},    {8, 8, 0},     {0, 0, 0},     {63, 63, 0}};
    for (const auto& r : rows)
    {
        const uint8_t* t = texels + 4 * (r.y * kHeadlightConeEdge + r.x);
        EXPECT_EQ(t[3], r.alpha) << r.x << ", " << r.y;
        EXPECT_EQ(t[0], 255);
        EXPECT_EQ(t[1], 255);
        EXPECT_EQ(t[2], 255);
    }
}
} // namespace headlight_projection_tests
