/*
 * Checks the camera by sending points with known answers through its matrices and planes, mostly
 * within a small tolerance. Where two results come from the same inputs through the same
 * arithmetic, or one is a copy of the other, they are compared byte for byte with memcmp. Each
 * test builds its own camera, so none depends on another having run.
 */
#include "render/packets/render_camera.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/math/frustum.h"
#include "render/device/render_maths.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Divides x, y and z by w but hands back w undivided, so a caller can still see the clip w.
Vector4 Project(const Vector4& p, const Matrix44& m)
{
    const Vector4 c = TransformRow(p, m);
    return Vector4{c.x / c.w, c.y / c.w, c.z / c.w, c.w};
}
// Takes the point's w as 1 whatever it holds. The result is positive on the inner side, and a true
// distance only when the normal has unit length.
float PlaneDistance(const Vector4& plane, const Vector4& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}
} // namespace

TEST(RenderCamera, DefaultPerspective)
{
    RenderCamera camera{};
    // Starts from a non-zero value so that the check for 0 below shows Initialize clearing it.
    camera.flag = 7;
    camera.InitializeDefault();
    EXPECT_NEAR(MatrixAt(camera.projection, 0, 0), 0.5625f, 1e-6f);
    EXPECT_NEAR(MatrixAt(camera.projection, 1, 1), 1.0f, 1e-6f);
    // (n + f) / (f - n) with 0.1 and 1000; m32 is -2 * 0.1 * 1000 / 999.9.
    EXPECT_FLOAT_EQ(MatrixAt(camera.projection, 2, 2), 1000.1f / 999.9f);
    EXPECT_EQ(MatrixAt(camera.projection, 2, 3), 1.0f);
    EXPECT_FLOAT_EQ(MatrixAt(camera.projection, 3, 2), -200.0f / 999.9f);
    EXPECT_EQ(MatrixAt(camera.projection, 3, 3), 0.0f);
    EXPECT_EQ(camera.flag, 0);
    EXPECT_EQ(camera.clipPlaneEnabled, 0);
    EXPECT_EQ(camera.aspect, 1.7777778f);
    EXPECT_EQ(camera.nearPlane, 0.1f);
    EXPECT_EQ(camera.farPlane, 1000.0f);
    // Depth runs -1 ... 1 between the planes.
    EXPECT_NEAR(Project(Vector4{0, 0, 0.1f, 1}, camera.projection).z, -1.0f, 1e-5f);
    EXPECT_NEAR(Project(Vector4{0, 0, 1000.0f, 1}, camera.projection).z, 1.0f, 1e-5f);
}

TEST(RenderCamera, OrthographicDepthRunsFromZeroToOne)
{
    RenderCamera camera{};
    // Near 2 and far 12 give m22 = 0.1 and m32 = -0.2, so depth 2 maps to 0.2 - 0.2 = 0 and depth
    // 12 to 1.2 - 0.2 = 1. The field of view plays no part in the orthographic matrix.
    camera.Initialize(1.0f, 1.0f, 2.0f, 12.0f);
    camera.SetOrthographic(4.0f, 8.0f);
    // 1 / 4: x runs from -4 to 4 across the clip range, so the width given is half of what is
    // seen.
    EXPECT_EQ(MatrixAt(camera.projection, 0, 0), 0.25f);
    EXPECT_EQ(MatrixAt(camera.projection, 1, 1), 0.125f);
    EXPECT_EQ(MatrixAt(camera.projection, 3, 3), 1.0f);
    EXPECT_NEAR(TransformRow(Vector4{0, 0, 2, 1}, camera.projection).z, 0.0f, 1e-6f);
    EXPECT_NEAR(TransformRow(Vector4{0, 0, 12, 1}, camera.projection).z, 1.0f, 1e-6f);
    camera.SetOrthographicSquare(2.0f);
    EXPECT_EQ(MatrixAt(camera.projection, 1, 1), 0.5f);
}

TEST(RenderCamera, LookAtBuildsTheViewAndItsInverse)
{
    RenderCamera camera{};
    camera.InitializeDefault();
    camera.LookAt(Vector4{10, 0, 0, 1}, Vector4{0, 1, 0, 0}, Vector4{10, 0, 5, 1});
    // Looking along +z from (10, 0, 0): a point ahead is at camera depth 5.
    const Vector4 ahead = TransformRow(Vector4{10, 0, 5, 1}, camera.view);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.z, 5.0f, 1e-6f);
    EXPECT_EQ(camera.cameraToWorld.rows[3].x, 10.0f);
    // The identity holds for LookAt only; SetWorldMatrix mirrors the view's x axis and leaves
    // cameraToWorld unmirrored.
    Matrix44 product;
    MultiplyMatrix(product, camera.view, camera.cameraToWorld);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(MatrixAt(product, r, c), r == c ? 1.0f : 0.0f, 1e-6f);
    // With no clip plane, viewProjection is this very product, so the bytes can be compared
    // without a tolerance.
    Matrix44 expected;
    MultiplyMatrix(expected, camera.view, camera.projection);
    EXPECT_EQ(std::memcmp(&expected, &camera.viewProjection, sizeof expected), 0);
    Matrix44 copy;
    camera.GetViewProjectionMatrix(copy);
    EXPECT_EQ(std::memcmp(&copy, &camera.viewProjection, sizeof copy), 0);
}

TEST(RenderCamera, AParallelClipPlaneLeavesTheProjectionAndAnObliqueOneMovesTheNearPlane)
{
    RenderCamera camera{};
    camera.InitializeDefault();
    camera.clipPlane = Vector4{1, 0, 0, -2}; // x = 2: parallel to the view direction
    camera.clipPlaneEnabled = 1;
    // The plane was written straight into the fields, so the matrices are stale until this call.
    camera.UpdateMatrices();
    // The camera-space plane (1, 0, 0, -2) has a dot product of 0 with column 3, so both matrices
    // are the view times the same projection.
    EXPECT_EQ(std::memcmp(&camera.viewProjection, &camera.frustumMatrix, sizeof(Matrix44)), 0);

    camera.clipPlane = Vector4{0, 0, 1, -5}; // z = 5 becomes the near plane for shaders
    camera.UpdateMatrices();
    EXPECT_NEAR(Project(Vector4{0, 0, 5, 1}, camera.viewProjection).z, -1.0f, 1e-4f);
    // A second point off the axis shows that the whole plane z = 5 goes to depth -1, not just its
    // centre.
    EXPECT_NEAR(Project(Vector4{1, -2, 5, 1}, camera.viewProjection).z, -1.0f, 1e-4f);
    // Culling keeps the real near plane.
    EXPECT_NEAR(Project(Vector4{0, 0, 0.1f, 1}, camera.frustumMatrix).z, -1.0f, 1e-4f);

    // A plane through the eye gives no usable projection: it stays as it is.
    camera.clipPlane = Vector4{0, 0, 1, 0};
    camera.UpdateMatrices();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(std::isfinite(MatrixAt(camera.viewProjection, r, c)));
}

TEST(RenderCamera, FrustumPlanesOfBothPaths)
{
    RenderCamera camera{};
    camera.InitializeDefault();
    Vector4 planes[6];
    camera.GetFrustumPlaneList(planes, false);
    // Near, far, left, right, top, bottom; normals are unit length and point inwards.
    for (const Vector4& p : planes)
        EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-5f);
    EXPECT_NEAR(PlaneDistance(planes[0], Vector4{0, 0, 0.1f, 1}), 0.0f, 1e-5f);
    // 1 - m22 loses most of its digits at this depth range, so the far plane is only near 1000.
    EXPECT_NEAR(PlaneDistance(planes[1], Vector4{0, 0, 1000.0f, 1}), 0.0f, 1.0f);
    EXPECT_LT(planes[1].z, 0.0f);
    EXPECT_GT(planes[2].x, 0.0f);
    EXPECT_LT(planes[3].x, 0.0f);
    EXPECT_LT(planes[4].y, 0.0f);
    EXPECT_GT(planes[5].y, 0.0f);
    // At depth 10 the right side lies at x = 10 * 1.7778, about 17.8, so x = 100 is well beyond
    // it.
    const Vector4 inside{0, 0, 10, 1}, outside{100, 0, 10, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(PlaneDistance(planes[i], inside), 0.0f) << i;
    EXPECT_LT(PlaneDistance(planes[3], outside), 0.0f);

    Vector4 soa[8];
    camera.GetFrustumPlanes(soa);
    // Pins the packed layout: the first lane holds the left plane's x with its sign turned, and
    // the second lane of the last vector holds the near plane's w unchanged.
    EXPECT_EQ(soa[0].x, -planes[2].x);
    EXPECT_EQ(soa[7].y, planes[0].w);

    // Orthographic: the near plane is z >= near alone, the general path would use z >= -w.
    camera.SetOrthographic(10.0f, 10.0f);
    camera.GetFrustumPlaneList(planes, false);
    EXPECT_NEAR(PlaneDistance(planes[0], Vector4{0, 0, 0.1f, 1}), 0.0f, 1e-5f);
    Vector4 general[6];
    camera.GetFrustumPlaneList(general, true);
    // The general near plane is c3 + c2, which normalises to about z + 999.8 here, so a point at z
    // = 0 counts as inside. The orthographic one is z - 0.1.
    EXPECT_GT(PlaneDistance(general[0], Vector4{0, 0, 0.0f, 1}), 0.0f);
    EXPECT_NE(planes[0].w, general[0].w);
}

TEST(RenderCamera, FrustumCornersInWorldSpace)
{
    RenderCamera camera{};
    // A right angle at aspect 1 makes both extents 1, so the half size of a cross-section equals
    // its depth: 1 at the near plane and 10 at the far one.
    camera.Initialize(1.5707964f, 1.0f, 1.0f, 10.0f);
    camera.LookAt(Vector4{0, 0, -5, 1}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 0, 1});
    Vector4 corners[8];
    camera.GetFrustumCorners(corners);
    EXPECT_NEAR(corners[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(corners[0].y, 1.0f, 1e-5f);
    // The eye is at z = -5 and the near plane 1 ahead of it; the far plane ends up at -5 + 10 = 5.
    EXPECT_NEAR(corners[0].z, -4.0f, 1e-5f);
    EXPECT_NEAR(corners[2].x, 1.0f, 1e-5f);
    EXPECT_NEAR(corners[2].y, -1.0f, 1e-5f);
    // Index 5 is the second corner of the far group, (+x, +y).
    EXPECT_NEAR(corners[5].x, 10.0f, 1e-4f);
    EXPECT_NEAR(corners[5].z, 5.0f, 1e-4f);
}

TEST(RenderCamera, ACameraAwayFromTheOriginKeepsThePointsAheadInsideItsFrustum)
{
    RenderCamera camera{};
    camera.InitializeDefault();
    // Turned a quarter about y, placed off every axis: it looks along world -x.
    const Matrix44 world{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {40, 7, -25, 1}}};
    camera.SetWorldMatrix(world);
    // The depths of the points below are 40 - x: 20, 140, -20 and 20. The last one lies 225 to the
    // side, where the half width is only about 35.6.
    Vector4 planes[8];
    camera.GetFrustumPlanes(planes);
    EXPECT_TRUE(Frustum::TestSphere(planes, Vector4{20, 7, -25, 1})) << "twenty ahead";
    EXPECT_TRUE(Frustum::TestSphere(planes, Vector4{-100, 9, -22, 1})) << "far ahead, a little off the axis";
    EXPECT_FALSE(Frustum::TestSphere(planes, Vector4{60, 7, -25, 1})) << "behind";
    EXPECT_FALSE(Frustum::TestSphere(planes, Vector4{20, 7, 200, 1})) << "far to the side";
    // Depth runs -1 ... 1 between the planes whatever the camera's place.
    const Vector4 nearPoint = TransformRow(Vector4{40 - 0.1f, 7, -25, 1}, camera.viewProjection);
    const Vector4 farPoint = TransformRow(Vector4{40 - 1000.0f, 7, -25, 1}, camera.viewProjection);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-3f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-3f);
}

TEST(RenderCamera, TheCameraCodesWorldMatrixAndFieldOfView)
{
    RenderCamera camera{};
    camera.InitializeDefault();
    const Matrix44 world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
    camera.SetWorldMatrix(world);
    EXPECT_EQ(std::memcmp(&camera.cameraToWorld, &world, sizeof world), 0);
    // The right axis is negated on its way into the view, so the translation is (3, -4, -5) rather
    // than (-3, -4, -5).
    const Vector4 expectedRows[4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, -4, -5, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(MatrixAt(camera.view, r, c), (&expectedRows[r].x)[c]) << r << c;
    // A point in front projects with its camera depth as clip w.
    EXPECT_NEAR(TransformRow(Vector4{3, 4, 15, 1}, camera.viewProjection).w, 10.0f, 1e-5f);
    Vector4 corners[8];
    camera.GetFrustumCorners(corners);
    // The camera's z of 5 plus the near distance of 0.1.
    EXPECT_NEAR(corners[0].z, 5.1f, 1e-5f);

    camera.SetFieldOfView(1.5707964f);
    EXPECT_NEAR(MatrixAt(camera.projection, 0, 0), 1.0f, 1e-6f); // the horizontal angle now
    EXPECT_NEAR(camera.verticalFieldOfView, 2.0f * std::atan(1.0f / 1.7777778f), 1e-6f);
    EXPECT_NEAR(MatrixAt(camera.projection, 1, 1), 1.7777778f, 1e-5f);
    // The horizontal right angle is kept, so at aspect 1 the vertical angle becomes a right angle
    // too and m11 drops from 1.7778 to 1.
    camera.SetAspect(1.0f);
    EXPECT_NEAR(MatrixAt(camera.projection, 1, 1), 1.0f, 1e-6f);

    TaggedRenderCamera tagged{};
    tagged.tag = 3;
    tagged.ResetToDefault();
    EXPECT_EQ(tagged.tag, 0xFFFF);
    EXPECT_EQ(tagged.flag, 1);
    EXPECT_NEAR(MatrixAt(tagged.camera.projection, 0, 0), 0.5625f, 1e-6f);
    RenderCamera copied{};
    tagged.camera.CopyTo(copied);
    // The comparison covers padding bytes too, which holds because CopyTo copies the record as raw
    // memory.
    EXPECT_EQ(std::memcmp(&copied, &tagged.camera, sizeof copied), 0);
}
