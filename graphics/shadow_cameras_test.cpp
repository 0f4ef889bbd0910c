/*
 * Checks the shadow and environment cube cameras and the shader constants made from them against
 * values worked out by hand. The constant tests fill a ShadowProjectionSettings and read back the
 * vectors and matrices, while the camera tests build cameras from a known view and light and look
 * at their axes, projection and snapped position. The lookup test joins the two halves: it sends
 * world points through a cascade's own matrix and through the shared lookup, and expects the same
 * coordinates. Matrices act on row vectors throughout, so a camera's right, up, forward and
 * position are rows 0 to 3 of cameraToWorld.
 */
#include "graphics/shadow_cameras.h"

#include <gtest/gtest.h>

#include "core/math/matrix_inverse.h"

#include <cmath>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace shadow_cameras_test
{
// EXPECT_FLOAT_EQ allows four units in the last place, which around zero is next to nothing, so an
// expected 0 has to come out as a true zero. A failure is reported at the lines in here and not at
// the caller's, which is why loops add a SCOPED_TRACE.
void ExpectVector(const Vector4& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST(ShadowSettingsTest, DefaultsAndSetters)
{
    ShadowProjectionSettings s;
    // The defaults are compared exactly, as they are stored literals with no arithmetic on them.
    // The tests below lean on them: radii of 9, 50 and 225, a shadow range of 275 to 325 and a
    // light range of -450 to 650.
    EXPECT_EQ(s.flags[0], 0);
    EXPECT_EQ(s.flags[1], 1);
    // With all three flags at 1 each cascade is mirrored in x by default, hence the negative x
    // scales in the cascade test.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.cascadeFlipX[i], 1);
    EXPECT_EQ(s.cascadeRadii[0], 9.0f);
    EXPECT_EQ(s.cascadeRadii[1], 50.0f);
    EXPECT_EQ(s.cascadeRadii[2], 225.0f);
    EXPECT_EQ(s.lightMatrixPresent, 1);
    EXPECT_EQ(s.lightNear, -450.0f);
    EXPECT_EQ(s.lightFar, 650.0f);
    EXPECT_EQ(s.shadowNear, 275.0f);
    EXPECT_EQ(s.shadowFar, 325.0f);
    EXPECT_EQ(s.filterScale, 1.0f);
    EXPECT_EQ(s.fade[0], 0.825f);
    EXPECT_EQ(s.fade[1], 0.51f);
    EXPECT_EQ(s.depthBiasNumerator, 500.0f);
    EXPECT_EQ(s.finalScale, 1.0f);
    const uint8_t more[8] = {1, 1, 1, 0, 1, 1, 1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.moreFlags[i], more[i]) << i;

    s.SetCascadeRadii(1.0f, 2.0f, 3.0f);
    s.SetShadowDepthRange(10.0f, 20.0f, 0.5f);
    EXPECT_EQ(s.cascadeRadii[2], 3.0f);
    EXPECT_EQ(s.shadowNear, 10.0f);
    EXPECT_EQ(s.shadowFar, 20.0f);
    // The third argument of SetShadowDepthRange lands in fade[0], so a caller that only wants a
    // new range still has to pass the fade it means to keep.
    EXPECT_EQ(s.fade[0], 0.5f);
}

TEST(ShadowConstantsTest, FixedBlockOfA256Map)
{
    ShadowProjectionSettings s;
    ShadowConstantBlock b{};
    BuildFixedShadowConstantBlock(b, s);
    // Far over (far - near) with the default range: 325 / (325 - 275) = 6.5. Divided by 325 again
    // it gives 0.02, the reciprocal of the 50 unit range, in the w of vectors[1].
    const float depthScale = 325.0f / 50.0f;
    ExpectVector(b.vectors[0], 0.0f, 0.0f, 0.0f, depthScale);
    // The z term is depthBiasNumerator over the light's whole depth range: 500 / (650 - -450) =
    // 500 / 1100, about 0.4545.
    ExpectVector(b.vectors[1], 0.0f, 0.825f, 500.0f / 1100.0f, depthScale / 325.0f);
    // One texel of a 256 map is 1 / 256 = 0.00390625, and z and w hold 0.49 of that, 0.0019140625.
    // The offset stays just short of half a texel.
    for (int i : {2, 4})
        ExpectVector(b.vectors[i], 0.00390625f, 0.00390625f, 0.0019140625f, 0.0019140625f);
    for (int i : {3, 8})
        ExpectVector(b.vectors[i], 256.0f, 256.0f, 0.0f, 0.0f);
    // Together with the positive pair in z and w of vectors[2], these three give the four corners
    // of a square around the sample point, one sign combination in each vector.
    ExpectVector(b.vectors[5], 0.0019140625f, -0.0019140625f, 0.0f, 0.0f);
    ExpectVector(b.vectors[6], -0.0019140625f, 0.0019140625f, 0.0f, 0.0f);
    ExpectVector(b.vectors[7], -0.0019140625f, -0.0019140625f, 0.0f, 0.0f);

    // The sized form carries the filter term; a depth range of 0.001 or less scales by 1.
    s.SetFilterScale(2.0f);
    // The range is about 0.0005, under the 0.001 limit. Without the limit the scale would be
    // 300.0005 / 0.0005, around 600000. Passing 0.825 again leaves fade[0] at its default.
    s.SetShadowDepthRange(300.0f, 300.0005f, 0.825f);
    BuildShadowConstantBlock(b, s, 1024.0f, 512.0f);
    EXPECT_EQ(b.vectors[0].w, 1.0f);
    // The filter term is filterScale over each side of the map, so a map that is not square gets
    // two different values: 2 / 1024 and 2 / 512. The fixed block above has zeros in their place.
    ExpectVector(b.vectors[3], 1024.0f, 512.0f, 2.0f / 1024.0f, 2.0f / 512.0f);
    ExpectVector(b.vectors[2], 1.0f / 1024.0f, 1.0f / 512.0f, 0.49f / 1024.0f, 0.49f / 512.0f);
}

TEST(ShadowConstantsTest, LightMatrixAndItsProducts)
{
    ShadowProjectionSettings s;
    // A diagonal of 2, 2, 1, 1: a projection that only doubles x and y, so that each product below
    // can be followed by eye.
    for (int r = 0; r < 4; ++r)
        s.lightProjection.rows[r] =
            Vector4{r == 0 ? 2.0f : 0.0f, r == 1 ? 2.0f : 0.0f, r == 2 ? 1.0f : 0.0f, r == 3 ? 1.0f : 0.0f};
    // With the flag at 0 the settings' own lightMatrix, here all zeros, is passed over in favour
    // of the default one.
    s.lightMatrixPresent = 0;
    ShadowConstantBlock b{};
    BuildFixedShadowConstantBlock(b, s);
    // The default light matrix: identity moved to (1000, 1000, 0).
    ExpectVector(b.light.rows[3], 1000.0f, 1000.0f, 0.0f, 1.0f);
    // The light matrix comes first and the projection second: 1000 x 2 = 2000. In the other order
    // the translation would stay at 1000.
    ExpectVector(b.lightViewProjection.rows[3], 2000.0f, 2000.0f, 0.0f, 1.0f);
    // Then into texture space: x 0.5 + 0.5, y -0.5 + 0.5.
    ExpectVector(b.worldToShadowMap.rows[3], 1000.5f, -999.5f, 0.0f, 1.0f);
    // The projection's 2 times the bias matrix's 0.5 gives 1, and in the next row 2 times -0.5
    // gives -1, since texture v runs downwards while clip y runs up.
    ExpectVector(b.worldToShadowMap.rows[0], 1.0f, 0.0f, 0.0f, 0.0f);
    ExpectVector(b.worldToShadowMap.rows[1], 0.0f, -1.0f, 0.0f, 0.0f);
    ExpectVector(b.worldToShadowMap.rows[2], 0.0f, 0.0f, 1.0f, 0.0f);
    // The bias matrix itself, row by row.
    const float bias[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}};
    for (int r = 0; r < 4; ++r)
        ExpectVector(TextureSpaceBiasMatrix().rows[r], bias[r][0], bias[r][1], bias[r][2], bias[r][3]);

    const GlobalShadowConstants g = ComputeGlobalShadowConstants(s);
    ExpectVector(g.constants, 5.0f, 5.0f, 5.0f, 1.0f);
    // The third value is the same 500 / 1100 depth ratio that the constant block carries in the z
    // of vectors[1], and the last is the reciprocal of the 5 in x.
    ExpectVector(g.constants2, 5.0f, 1.0f, 500.0f / 1100.0f, 0.2f);
}

TEST(CubeCamerasTest, FacesLookAlongTheAxesWithTheirUpVectorsAndMirrorX)
{
    EnvironmentCubeCameras cube;
    cube.Construct();
    cube.Prepare(0.1f, 100.0f);
    const Vector4 at{5.0f, 2.0f, -3.0f, 1.0f};
    cube.Update(at);
    const struct
    {
        // The faces looking along +Y and -Y cannot use Y as their up vector, because it would be
        // parallel to the look direction and leave the right axis undefined. They take -Z and +Z
        // instead.
        Vector4 look, up;
    } faces[6] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}},  {{-1, 0, 0, 0}, {0, 1, 0, 0}}, {{0, 1, 0, 0}, {0, 0, -1, 0}},
        {{0, -1, 0, 0}, {0, 0, 1, 0}}, {{0, 0, 1, 0}, {0, 1, 0, 0}},  {{0, 0, -1, 0}, {0, 1, 0, 0}},
    };
    for (uint32_t f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        const RenderCamera& c = cube.faces[f];
        const Vector4& forward = c.cameraToWorld.rows[2];
        const Vector4& up = c.cameraToWorld.rows[1];
        EXPECT_NEAR(forward.x, faces[f].look.x, 1e-6f);
        EXPECT_NEAR(forward.y, faces[f].look.y, 1e-6f);
        EXPECT_NEAR(forward.z, faces[f].look.z, 1e-6f);
        EXPECT_NEAR(up.x, faces[f].up.x, 1e-6f);
        EXPECT_NEAR(up.y, faces[f].up.y, 1e-6f);
        EXPECT_NEAR(up.z, faces[f].up.z, 1e-6f);
        // All six faces share the one position; only their orientation differs.
        ExpectVector(c.cameraToWorld.rows[3], 5.0f, 2.0f, -3.0f, 1.0f);
        EXPECT_EQ(c.aspect, 1.0f);
        EXPECT_EQ(c.nearPlane, 0.1f);
        EXPECT_EQ(c.farPlane, 100.0f);
        EXPECT_EQ(c.verticalFieldOfView, 1.5707964f);
        // A quarter turn at aspect 1 scales x by 1; mirrored.
        EXPECT_NEAR(c.projection.rows[0].x, -1.0f, 1e-6f);
        // Only x is mirrored. Flipping y as well would turn the image by half a circle and bring
        // the triangle winding back to what it was, and the face pass counts on the reversed
        // winding.
        EXPECT_NEAR(c.projection.rows[1].y, 1.0f, 1e-6f);
    }
    cube.SetFarPlane(250.0f);
    EXPECT_EQ(cube.faces[3].farPlane, 250.0f);
}

// A camera at (x, 10, 0) looking along +Z. A cascade's centre lies its radius ahead, so it keeps
// the camera's x and the tests can steer the snapping through x alone.
RenderCamera MainCamera(float x)
{
    RenderCamera c{};
    c.InitializeDefault();
    c.LookAt(Vector4{x, 10.0f, 0.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, Vector4{x, 10.0f, 1.0f, 1.0f});
    return c;
}

TEST(CascadeCamerasTest, OrthographicSnappedToTexelsAndFlippedByFlag)
{
    ShadowProjectionSettings s;
    const Vector4 light{0.25f, -1.0f, 0.5f, 0.0f};
    // The atlas height covers three cascades, so each one is 3072 / 3 = 1024 texels high and its
    // texels are square.
    const uint32_t width = 1024, height = 3072;
    const float texelsPerUnit = 1024.0f / 18.0f; // cascade 0
    // Eye x = camera x - 512 x 0.25: put it 0.3 of a texel past a whole texel.
    const float x0 = (10.3f / texelsPerUnit) + 128.0f;

    CascadeCamera first[3], nudged[3], moved[3];
    BuildCascadeCameras(first, MainCamera(x0), light, width, height, s);
    // In cascade 0 the eye goes from 10.3 to 10.5 texels, inside the same whole texel. The other
    // cascades have larger texels, so there the nudge is smaller still: about 1.85 to 1.89 and
    // 0.41 to 0.42.
    BuildCascadeCameras(nudged, MainCamera(x0 + 0.2f / texelsPerUnit), light, width, height, s);
    BuildCascadeCameras(moved, MainCamera(x0 + 1.0f / texelsPerUnit), light, width, height, s);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const RenderCamera& c = first[i].camera;
        const float r = s.cascadeRadii[i];
        EXPECT_EQ(c.nearPlane, 0.0f);
        EXPECT_EQ(c.farPlane, 1024.0f);
        EXPECT_EQ(c.aspect, 1.0f);
        // A w of 1 in the last row marks the projection as orthographic; a perspective one has 0
        // there.
        EXPECT_EQ(c.projection.rows[3].w, 1.0f);
        EXPECT_FLOAT_EQ(c.projection.rows[0].x, -1.0f / r);
        EXPECT_FLOAT_EQ(c.projection.rows[1].y, 1.0f / r);
        EXPECT_FLOAT_EQ(first[i].snapX, 1024.0f / (2.0f * r));
        EXPECT_FLOAT_EQ(first[i].snapY, 1024.0f / (2.0f * r));
        // Less than a texel of movement leaves the eye's snapped x where it was.
        EXPECT_EQ(nudged[i].camera.cameraToWorld.rows[3].x, c.cameraToWorld.rows[3].x);
        // Position times texels per unit must be close to a whole number. This is what keeps
        // shadow edges from crawling as the camera moves.
        const float snapped = c.cameraToWorld.rows[3].x * first[i].snapX;
        EXPECT_NEAR(snapped, std::round(snapped), 1e-2f);
    }
    // Only cascade 0 is sure to step here, since a whole texel of it is 9 / 50 of a texel in
    // cascade 1 and 9 / 225 in cascade 2.
    EXPECT_NE(moved[0].camera.cameraToWorld.rows[3].x, first[0].camera.cameraToWorld.rows[3].x);

    // The eye is the centre moved back 512 times the light vector as given.
    const Vector4& eye = first[1].camera.cameraToWorld.rows[3];
    // The centre is at z 50 and the eye at 50 - 256 = -206. The tolerance is far below cascade 1's
    // texel of about 0.098 units, so z must come through without the snapping that x gets.
    EXPECT_NEAR(eye.z, 50.0f - 512.0f * 0.5f, 1e-3f);

    // The view undoes the camera's world placement.
    const RenderCamera& c = first[2].camera;
    for (int axis = 0; axis < 3; ++axis)
    {
        const Vector4& a = c.cameraToWorld.rows[axis];
        for (int col = 0; col < 3; ++col)
        {
            // Row times column of the two rotation parts: 1 on the diagonal and 0 elsewhere means
            // that one is the inverse of the other. The translation is not part of this sum.
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += (&a.x)[k] * (&c.view.rows[k].x)[col];
            EXPECT_NEAR(sum, axis == col ? 1.0f : 0.0f, 1e-5f);
        }
    }

    // The flags work per cascade: clearing the middle one makes its x scale positive, and cascade
    // 0 stays mirrored.
    s.cascadeFlipX[1] = 0;
    BuildCascadeCameras(first, MainCamera(x0), light, width, height, s);
    EXPECT_FLOAT_EQ(first[1].camera.projection.rows[0].x, 1.0f / 50.0f);
    EXPECT_FLOAT_EQ(first[0].camera.projection.rows[0].x, -1.0f / 9.0f);
}

// The cascades are carried over between calls: for this light the view is left as the earlier call
// made it, even though the camera has moved by 40. The array therefore has to hold a valid view
// before such a light comes up, which is what the first call provides.
TEST(CascadeCamerasTest, ALightStraightDownKeepsThePreviousView)
{
    ShadowProjectionSettings s;
    CascadeCamera cascades[3];
    BuildCascadeCameras(cascades, MainCamera(0.0f), Vector4{0.25f, -1.0f, 0.5f, 0.0f}, 1024, 3072, s);
    const Matrix44 before = cascades[0].camera.view;
    BuildCascadeCameras(cascades, MainCamera(40.0f), Vector4{0.0f, -1.0f, 0.0f, 0.0f}, 1024, 3072, s);
    for (int r = 0; r < 4; ++r)
        ExpectVector(cascades[0].camera.view.rows[r], before.rows[r].x, before.rows[r].y, before.rows[r].z,
                     before.rows[r].w);
}

TEST(SingleShadowCameraTest, CentreSnappedToTheGridAndDepthToEighths)
{
    const Vector4 light{0.0f, -1.0f, 1.0f, 0.0f};
    RenderCamera a{}, b{};
    a.InitializeDefault();
    b.InitializeDefault();
    // Over a region of 64 the grid step is 64 / 256 = 0.25, so the two centres lie at 11.6 and
    // 11.4 steps in x. Both fall between the same two grid lines, whereas rounding to the nearest
    // line would part them.
    BuildSingleShadowCamera(a, light, Vector4{2.9f, 0.0f, 7.0f, 1.0f}, 64.0f);
    BuildSingleShadowCamera(b, light, Vector4{2.85f, 0.0f, 7.0f, 1.0f}, 64.0f);
    EXPECT_EQ(a.nearPlane, 0.0f);
    EXPECT_EQ(a.farPlane, 1024.0f);
    EXPECT_EQ(a.aspect, 1.0f);
    // The scale is 2 / 64 and positive: the single map is not mirrored as the cascades are by
    // default.
    EXPECT_FLOAT_EQ(a.projection.rows[0].x, 1.0f / 32.0f);
    // 0.05 is a fifth of a texel of 0.25 units: the same snapped camera.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR((&a.cameraToWorld.rows[3].x)[k], (&b.cameraToWorld.rows[3].x)[k], 1e-4f);
    // The camera's axes are the ones its view inverts: each row against the view's columns gives
    // the identity, and the third is the light's direction. A slanted light, so no axis is the
    // default camera's.
    RenderCamera c{};
    c.InitializeDefault();
    BuildSingleShadowCamera(c, Vector4{0.3f, -1.0f, 0.6f, 0.0f}, Vector4{2.9f, 0.0f, 7.0f, 1.0f}, 64.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        const Vector4& row = c.cameraToWorld.rows[axis];
        for (int col = 0; col < 3; ++col)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += (&row.x)[k] * (&c.view.rows[k].x)[col];
            EXPECT_NEAR(sum, axis == col ? 1.0f : 0.0f, 1e-5f) << axis << "," << col;
        }
    }
    // The light vector divided by its length, the square root of 1.45 or about 1.2042: 0.3 /
    // 1.2042 = 0.2491.
    EXPECT_NEAR(c.cameraToWorld.rows[2].x, 0.24913644f, 1e-5f);
    EXPECT_NEAR(c.cameraToWorld.rows[2].y, -0.83045480f, 1e-5f);
    EXPECT_NEAR(c.cameraToWorld.rows[2].z, 0.49827288f, 1e-5f);
}
// Row vector times matrix, with a w of 1 picking up the translation in row 3. There is no divide
// by the resulting w, which is fine for the orthographic cameras here, where it stays 1.
Vector4 Transform(const Vector4& p, const Matrix44& m)
{
    const Vector4* r = m.rows;
    return Vector4{p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + p.w * r[3].x,
                   p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + p.w * r[3].y,
                   p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + p.w * r[3].z,
                   p.x * r[0].w + p.y * r[1].w + p.z * r[2].w + p.w * r[3].w};
}

// The key light reaches every cascade from cascade 0's coordinates: for points about each
// cascade's centre, the scale and offset give the cascade's own texture coordinates, and its
// depth less a bias of three of its texels over the 1024 m of depth. A camera looking across the
// axes and a slanted light, so no term of the matrices is trivial.
TEST(ShadowLookupTest, EachCascadeFromTheFirstByAScaleAndAnOffset)
{
    ShadowProjectionSettings s;
    RenderCamera main{};
    main.InitializeDefault();
    main.LookAt(Vector4{37.5f, 4.0f, -12.25f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f},
                Vector4{38.3f, 3.9f, -11.65f, 1.0f});
    ShadowViews views;
    views.SetUpCascades(main, Vector4{0.35f, -0.8f, 0.45f, 0.0f}, 1024, 3072, s);
    ShadowLookup lookup{};
    BuildShadowLookup(lookup, views);

    const float radii[3] = {9.0f, 50.0f, 225.0f};
    const Vector4 offsets[3] = {{0.3f, -0.2f, 0.7f, 0.0f}, {-0.6f, 0.1f, -0.4f, 0.0f}, {0.2f, 0.5f, -0.3f, 0.0f}};
    for (uint32_t k = 0; k < 3; ++k)
    {
        const Vector4& so = lookup.scaleOffset[k];
        // The ratio of the radii: 1 for cascade 0, then 0.18 and 0.04.
        EXPECT_NEAR(so.x, 9.0f / radii[k], 1e-5f) << k;
        // Three texels in world units over the depth of 1024. For cascade 0 that is 3 x 18 / 1024
        // / 1024, about 0.00005, and for cascade 2 about 0.0013, so the depth tolerance of
        // 0.000002 below is tight enough to notice a missing bias.
        const float bias = 3.0f * (2.0f * radii[k] / 1024.0f) / 1024.0f;
        const Vector4 forward = main.cameraToWorld.rows[2], eye = main.cameraToWorld.rows[3];
        for (const Vector4& o : offsets)
        {
            const float r = radii[k];
            // The offsets grow with the radius, so the points sit at the same relative places in
            // each cascade. Each offset is shorter than 1, which keeps the point within one radius
            // of the centre along whatever axes the light gives.
            const Vector4 p{eye.x + r * forward.x + o.x * r, eye.y + r * forward.y + o.y * r,
                            eye.z + r * forward.z + o.z * r, 1.0f};
            Matrix44 toCascade;
            MatrixProduct(toCascade, views.cascades[k].camera.viewProjection, TextureSpaceBiasMatrix());
            const Vector4 direct = Transform(p, toCascade);
            const Vector4 first = Transform(p, lookup.worldToCascade0);
            // One scale serves both u and v, as the cascades are square. The coordinates from
            // cascade 0 may lie far outside 0 to 1 for the distant cascades; they must not be
            // clamped before the scale and offset are applied.
            EXPECT_NEAR(first.x * so.x + so.y, direct.x, 1e-4f) << k;
            EXPECT_NEAR(first.y * so.x + so.z, direct.y, 1e-4f) << k;
            EXPECT_NEAR(first.z + so.w, direct.z - bias, 2e-6f) << k;
            // The points lie inside the cascade.
            EXPECT_GT(direct.x, 0.0f);
            EXPECT_LT(direct.x, 1.0f);
            EXPECT_GT(direct.y, 0.0f);
            EXPECT_LT(direct.y, 1.0f);
        }
    }
    // The single map's matrix is its camera's, in texture space.
    const Vector4 centre = Transform(Vector4{main.cameraToWorld.rows[3].x + 225.0f * main.cameraToWorld.rows[2].x,
                                             main.cameraToWorld.rows[3].y + 225.0f * main.cameraToWorld.rows[2].y,
                                             main.cameraToWorld.rows[3].z + 225.0f * main.cameraToWorld.rows[2].z, 1.0f},
                                     lookup.worldToSingleMap);
    // The last cascade's centre falls in the middle of the single map, and halfway through its
    // depth of 1024. The tolerance leaves room for the snapping, whose step is 1 / 256 or about
    // 0.004 of the map.
    EXPECT_NEAR(centre.x, 0.5f, 0.01f);
    EXPECT_NEAR(centre.y, 0.5f, 0.01f);
    EXPECT_NEAR(centre.z, 0.5f, 0.01f);
}
} // namespace shadow_cameras_test
