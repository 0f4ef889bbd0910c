#include "camera/effects/camera_collision.h"
#include "camera/effects/camera_collision_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera_context.h"
#include "core/math/vpu.h"

namespace camera_collision_test
{
using ko::collision::TriangleBatch4;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// A pose at `at` looking along +z (or -z), with a tiny near plane.
CameraPose PoseAt(const Vector4& at, bool lookBack)
{
    CameraPose p;
    p.Reset();
    const float f = lookBack ? -1.0f : 1.0f;
    p.matrix.rows[0] = V(f, 0, 0);
    p.matrix.rows[1] = V(0, 1, 0);
    p.matrix.rows[2] = V(0, 0, f);
    p.matrix.rows[3] = V(at.x, at.y, at.z, 1.0f);
    p.nearPlane = 0.01f;
    return p;
}

TEST(TestRayTriangles4, OnlySegmentsRunningAgainstTheTrianglesCrossProductHit)
{
    Batches b;
    b.WallFacingMinusZ(5.0f, 1.0f);
    const TriangleBatch4& t = b.list[0];
    Vector4 v0[3], e1[3], e2[3];
    for (int i = 0; i < 3; ++i)
    {
        v0[i] = t.coordinates[i];
        e1[i] = t.coordinates[3 + i] - t.coordinates[i];
        e2[i] = t.coordinates[6 + i] - t.coordinates[i];
    }
    Vector4 det, u, v, n;
    // From z = 0 to z = 10 through (0.3, -0.4): the first triangle holds that point.
    Vector4 mask =
        CameraCollision::TestRayTriangles4(v0, e1, e2, V(0.3f, -0.4f, 0.0f), V(0, 0, 10), det, u, v, n);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.x), 0xFFFFFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.y), 0u);
    EXPECT_FLOAT_EQ(n.x / det.x, 0.5f);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.z), 0u) << "absent lanes are tested as zero triangles and miss";
    // Back the other way: never.
    mask = CameraCollision::TestRayTriangles4(v0, e1, e2, V(0.3f, -0.4f, 10.0f), V(0, 0, -10), det, u, v, n);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.x), 0u);
    EXPECT_LT(det.x, 0.0f) << "written for every lane";
    // Parallel to the wall: never.
    mask = CameraCollision::TestRayTriangles4(v0, e1, e2, V(0, 0, 5.0f), V(1, 0, 0), det, u, v, n);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.x) | std::bit_cast<uint32_t>(mask.y), 0u);
    // Stopping short of the wall: no hit.
    mask = CameraCollision::TestRayTriangles4(v0, e1, e2, V(0.3f, -0.4f, 0.0f), V(0, 0, 4.9f), det, u, v, n);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.x), 0u);
    // Through the shared edge both triangles count, within the widened bounds.
    mask = CameraCollision::TestRayTriangles4(v0, e1, e2, V(0.0f, 0.0f, 0.0f), V(0, 0, 10), det, u, v, n);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.x), 0xFFFFFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(mask.y), 0xFFFFFFFFu);
}

TEST(FindNearestHits, NoBatchesNoHits)
{
    Vector4 starts[2] = {V(0, 0, 0), V(1, 1, 1)}, ends[2] = {V(0, 0, 9), V(1, 1, 9)};
    Vector4 d[2], n[2], f[2];
    uint8_t hit[2] = {7, 7};
    CameraCollision::FindNearestHits(nullptr, 0, 2, starts, ends, d, n, f, hit);
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_EQ(d[j].x, 3.4028235e+38f);
        EXPECT_EQ(d[j].w, 3.4028235e+38f);
        EXPECT_EQ(hit[j], 0);
        EXPECT_EQ(n[j].z, 0.0f);
    }
}

TEST(FindNearestHits, NearestWinsTiesGoToTheEarlierAndEveryHitIsReported)
{
    Batches b;
    // Batch 0: lane 0 at z 6 (flags 1), lane 1 at z 4 (flags 2), lanes 2 and 3 at z 4 again with
    // other flags, all facing -z; batch 1: a tie at z 4 (flags 5) and a back face at z 2.
    b.Add(V(-1, -1, 6), V(-1, 3, 6), V(3, -1, 6), 1);
    b.Add(V(-1, -1, 4), V(-1, 3, 4), V(3, -1, 4), 2);
    b.Add(V(-1, -1, 4), V(-1, 3, 4), V(3, -1, 4), 3);
    b.Add(V(-1, -1, 4), V(-1, 3, 4), V(3, -1, 4), 4);
    b.Add(V(-1, -1, 4), V(-1, 3, 4), V(3, -1, 4), 5);
    b.Add(V(-1, -1, 2), V(3, -1, 2), V(-1, 3, 2), 6);
    Vector4 starts[1] = {V(0, 0, 0)}, ends[1] = {V(0, 0, 8)};
    Vector4 d[1], n[1], f[1];
    uint8_t hit[1];
    CameraCollision::FindNearestHits(b.Data(), b.Count(), 1, starts, ends, d, n, f, hit);
    EXPECT_EQ(hit[0], 1);
    EXPECT_FLOAT_EQ(d[0].x, 0.5f);
    EXPECT_EQ(d[0].y, d[0].x);
    EXPECT_EQ(std::bit_cast<uint32_t>(f[0].x), 2u) << "the lowest lane of the earliest batch";
    EXPECT_EQ(std::bit_cast<uint32_t>(f[0].w), 2u);
    EXPECT_FLOAT_EQ(n[0].z, -1.0f);
    // A segment whose only hit is no nearer than the first batch's still reports a hit.
    Batches far;
    far.Add(V(-1, -1, 4), V(-1, 3, 4), V(3, -1, 4), 9);
    far.Add(V(-1, -1, 7), V(-1, 3, 7), V(3, -1, 7), 8);
    far.Add(V(-1, -1, 7), V(-1, 3, 7), V(3, -1, 7), 8);
    far.Add(V(-1, -1, 7), V(-1, 3, 7), V(3, -1, 7), 8);
    far.Add(V(-1, -1, 7), V(-1, 3, 7), V(3, -1, 7), 10);
    CameraCollision::FindNearestHits(far.Data(), far.Count(), 1, starts, ends, d, n, f, hit);
    EXPECT_EQ(hit[0], 1);
    EXPECT_EQ(std::bit_cast<uint32_t>(f[0].x), 9u);
    // Only the back face on the way: no hit.
    Batches back;
    back.Add(V(-1, -1, 2), V(3, -1, 2), V(-1, 3, 2), 6);
    CameraCollision::FindNearestHits(back.Data(), back.Count(), 1, starts, ends, d, n, f, hit);
    EXPECT_EQ(hit[0], 0);
    EXPECT_EQ(d[0].x, 3.4028235e+38f);
}

TEST(ResolveWorld, NothingInTheWayLeavesThePosition)
{
    Batches b;
    b.WallFacingMinusZ(50.0f, 1.0f); // behind the camera
    CameraPose p = PoseAt(V(0.2f, 0.1f, 10.0f), true);
    CameraCollision::ResolveWorld(p, V(0, 0, 0), b.Data(), b.Count(), false, false);
    EXPECT_EQ(p.matrix.rows[3].x, 0.2f);
    EXPECT_EQ(p.matrix.rows[3].z, 10.0f);
    CameraCollision::ResolveWorld(p, V(0, 0, 0), nullptr, 0, true, true);
    EXPECT_EQ(p.matrix.rows[3].z, 10.0f);
}

TEST(ResolveWorld, AWallBetweenFocusAndCameraPullsTheCameraInFrontOfIt)
{
    Batches b;
    b.WallFacingMinusZ(6.0f, 3.0f);
    CameraPose p = PoseAt(V(0.5f, 0.25f, 10.0f), true);
    CameraCollision::ResolveWorld(p, V(0.5f, 0.25f, 0.0f), b.Data(), b.Count(), false, false);
    EXPECT_NEAR(p.matrix.rows[3].z, 6.0f - 0.02f, 1e-4f);
    EXPECT_NEAR(p.matrix.rows[3].x, 0.5f, 1e-5f);
    EXPECT_EQ(p.matrix.rows[3].w, 1.0f);
}

TEST(ResolveWorld, PassThroughSurfacesAreCrossedOnlyWhenBothFlagsAllow)
{
    Batches b;
    b.WallFacingMinusZ(4.0f, 3.0f, CameraCollision::kPassThroughFlag);
    b.WallFacingMinusZ(7.0f, 3.0f);
    const Vector4 focus = V(0.5f, 0.25f, 0.0f);
    CameraPose p = PoseAt(V(0.5f, 0.25f, 10.0f), true);
    CameraCollision::ResolveWorld(p, focus, b.Data(), b.Count(), true, true);
    EXPECT_NEAR(p.matrix.rows[3].z, 7.0f - 0.02f, 1e-4f) << "the solid wall behind the flagged one";
    p = PoseAt(V(0.5f, 0.25f, 10.0f), true);
    CameraCollision::ResolveWorld(p, focus, b.Data(), b.Count(), false, true);
    EXPECT_NEAR(p.matrix.rows[3].z, 4.0f - 0.02f, 1e-4f) << "not allowed: the flagged wall blocks";
    // The flagged wall alone: the camera stays.
    Batches alone;
    alone.WallFacingMinusZ(4.0f, 3.0f, CameraCollision::kPassThroughFlag);
    p = PoseAt(V(0.5f, 0.25f, 10.0f), true);
    CameraCollision::ResolveWorld(p, focus, alone.Data(), alone.Count(), true, true);
    EXPECT_EQ(p.matrix.rows[3].z, 10.0f);
}

TEST(ResolveWorld, TheNearPlaneSphereIsPushedOutOfATouchedWall)
{
    Batches b;
    // A wall at z 10.03 facing the camera, which looks at it from z 10 with near 0.01: the sphere
    // two near distances ahead (centre 10.02) overlaps it.
    b.WallFacingMinusZ(10.03f, 3.0f);
    CameraPose p = PoseAt(V(0.5f, 0.25f, 10.0f), false);
    CameraCollision::ResolveWorld(p, V(0.5f, 0.25f, 9.0f), b.Data(), b.Count(), false, false);
    EXPECT_LT(p.matrix.rows[3].z, 10.0f);
    const float radius = std::sqrt(1.0f + 1.0f / (p.aspect * p.aspect)) * 0.02f *
                         std::tan((92.0f * 3.14159265f / 180.0f) * 0.5f);
    EXPECT_NEAR(p.matrix.rows[3].z, 10.03f - radius - 0.02f, 1e-5f);
    EXPECT_EQ(p.matrix.rows[3].x, 0.5f);
}

TEST(CollectSphereContacts, StopsAtTheLimitAndSkipsPassThroughWhenAsked)
{
    Batches b;
    b.WallFacingMinusZ(1.0f, 2.0f, CameraCollision::kPassThroughFlag);
    b.WallFacingMinusZ(1.0f, 2.0f);
    Vector4 points[8], normals[8], spheres[8];
    const Vector4 sphere = V(0.05f, 0.0f, 0.5f, 0.6f);
    EXPECT_EQ(CameraCollision::CollectSphereContacts(b.Count(), b.Data(), sphere, 8, points, normals, spheres,
                                                     false),
              4);
    EXPECT_EQ(CameraCollision::CollectSphereContacts(b.Count(), b.Data(), sphere, 3, points, normals, spheres,
                                                     false),
              3);
    EXPECT_EQ(CameraCollision::CollectSphereContacts(b.Count(), b.Data(), sphere, 8, points, normals, spheres,
                                                     true),
              2);
    // The second triangle holds the centre's projection: a face contact.
    EXPECT_NEAR(points[1].z, 1.0f, 1e-6f);
    EXPECT_NEAR(points[1].x, 0.05f, 1e-6f);
    EXPECT_NEAR(normals[1].z, -1.0f, 1e-5f) << "from the triangle toward the centre";
    EXPECT_NEAR(spheres[1].z, 1.1f, 1e-5f);
}

Matrix44 Upright(const Vector4& at)
{
    Matrix44 m = {};
    m.rows[0] = V(1, 0, 0);
    m.rows[1] = V(0, 1, 0);
    m.rows[2] = V(0, 0, 1);
    m.rows[3] = V(at.x, at.y, at.z, 1.0f);
    return m;
}

TEST(LiftAboveVehicleBox, BelowTheBoxOrFarAwayIsLeftAndTheCentreRisesHigh)
{
    const Matrix44 car = Upright(V(10, 2, -5));
    const Vector4 e = V(1.0f, 0.7f, 2.2f);
    Vector4 p = V(10, 2.0f - 0.7f - 0.6f, -5, 1);
    CameraCollision::LiftAboveVehicleBox(car, e, p);
    EXPECT_EQ(p.y, 2.0f - 0.7f - 0.6f) << "0.6 below the box's bottom";
    p = V(10.0f, 2.0f, -5.0f, 1.0f);
    CameraCollision::LiftAboveVehicleBox(car, e, p);
    EXPECT_GE(p.y, 2.0f + 1.8f * 0.7f - 1e-5f);
    // Outside twice the grown box: untouched.
    p = V(10.0f + 2.0f * 3.0f + 0.1f, 2.0f, -5.0f, 1.0f);
    CameraCollision::LiftAboveVehicleBox(car, e, p);
    EXPECT_EQ(p.y, 2.0f);
    // Half way out along the side of the grown box (r = 0.5): 1.8 H cos(pi / 4) above the car.
    p = V(10.0f + 1.5f, 2.0f, -5.0f, 1.0f);
    CameraCollision::LiftAboveVehicleBox(car, e, p);
    EXPECT_NEAR(p.y, 2.0f + 1.8f * 0.7f * 0.70710677f, 1e-4f);
    // A camera already higher keeps its height.
    p = V(10.0f + 1.5f, 3.5f, -5.0f, 1.0f);
    CameraCollision::LiftAboveVehicleBox(car, e, p);
    EXPECT_EQ(p.y, 3.5f);
}

struct Scene
{
    static inline Matrix44 car;
    static inline bool carHere = true;
    static inline uint64_t traffic[7] = {};
    static inline Matrix44 trafficMatrix;
};

CameraVehicleLinks SceneLinks()
{
    CameraVehicleLinks l;
    l.carVisible = [](int32_t c) { return c == 2 && Scene::carHere; };
    l.carInVehicleWorld = [](int32_t c) { return c == 2 && Scene::carHere; };
    l.carWorldMatrix = [](int32_t c) -> const Matrix44* { return c == 2 ? &Scene::car : nullptr; };
    l.carHalfExtents = [](int32_t, Vector4* out)
    {
        *out = V(1.0f, 0.5f, 2.0f);
        return true;
    };
    l.activeTraffic = []() -> const uint64_t* { return Scene::traffic; };
    l.trafficVehicle = [](int32_t i, Matrix44* m, Vector4* e)
    {
        *m = Scene::trafficMatrix;
        *e = V(1.0f, 1.0f, 1.0f);
        return i == 408;
    };
    return l;
}

TEST(LiftAboveVehicles, RisesAtOnceAndFallsBackATenthPerCall)
{
    Scene::car = Upright(V(0, 0, 0));
    Scene::carHere = true;
    std::memset(Scene::traffic, 0, sizeof Scene::traffic);
    const CameraVehicleLinks links = SceneLinks();
    VehicleLiftState state;
    Matrix44 camera = Upright(V(0, 0, 0));
    CameraCollision::LiftAboveVehicles(state, camera, links, true, true, false, V(0, 0, 10), false, -1);
    // Directly at the car's centre: up 1.8 * 0.5.
    EXPECT_NEAR(state.lift.y, 0.9f, 1e-5f);
    EXPECT_NEAR(camera.rows[3].y, 0.9f, 1e-5f);
    // Excluded, the car lifts nothing; the lift decays by a tenth.
    camera = Upright(V(0, 0, 0));
    CameraCollision::LiftAboveVehicles(state, camera, links, true, true, false, V(0, 0, 10), true, 2);
    EXPECT_NEAR(state.lift.y, 0.81f, 1e-5f);
    camera = Upright(V(0, 0, 0));
    Scene::carHere = false;
    CameraCollision::LiftAboveVehicles(state, camera, links, true, true, false, V(0, 0, 10), false, -1);
    EXPECT_NEAR(state.lift.y, 0.729f, 1e-5f);
    // Traffic vehicle 408 alone lifts too.
    Scene::traffic[6] = 1ull << (408 - 384);
    Scene::trafficMatrix = Upright(V(0, 0, 0));
    camera = Upright(V(0, 0, 0));
    CameraCollision::LiftAboveVehicles(state, camera, links, false, true, false, V(0, 0, 10), false, -1);
    EXPECT_NEAR(state.lift.y, 1.8f, 1e-5f);
    // Re-aimed down toward the target.
    camera = Upright(V(0, 0, 0));
    CameraCollision::LiftAboveVehicles(state, camera, links, false, true, true, V(0, 0, 10), false, -1);
    const float angle = std::atan(state.lift.y / 10.0f);
    EXPECT_NEAR(camera.rows[2].y, -std::sin(angle), 1e-5f);
    EXPECT_NEAR(camera.rows[2].z, std::cos(angle), 1e-5f);
    EXPECT_NEAR(camera.rows[1].z, std::sin(angle), 1e-5f);
    Scene::traffic[6] = 0;
}

TEST(ActiveTrafficWalk, VisitsSetBitsInOrderUpTo409)
{
    uint64_t set[7] = {};
    ActiveTrafficWalk walk;
    EXPECT_EQ(walk.Start(set), 409) << "an empty set";
    set[6] = 1ull << (408 - 384);
    EXPECT_EQ(walk.Start(set), 408);
    EXPECT_EQ(walk.mask, 1ull << 24);
    EXPECT_EQ(walk.Advance(), 409);
    EXPECT_EQ(walk.Advance(), 409);
    set[6] |= 1ull << 30; // bit 414: beyond the set
    set[0] = 1ull | (1ull << 63);
    set[2] = 1ull << 5;
    std::vector<int32_t> seen;
    for (int32_t i = walk.Start(set); i < 409; i = walk.Advance())
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 63, 133, 408}));
    // Inverted: the clear bits, still below 409.
    uint64_t full[7];
    std::memset(full, 0xFF, sizeof full);
    full[3] &= ~(1ull << 7);
    full[6] &= ~(1ull << 40); // bit 424: beyond the set
    EXPECT_EQ(walk.Start(full, true), 199);
    EXPECT_EQ(walk.Advance(), 409);
    EXPECT_EQ(walk.Start(nullptr), 409);
}

TEST(PushOutOfVehicles, PushesTheProbeOutAndRefusesANaNStep)
{
    Scene::carHere = true;
    std::memset(Scene::traffic, 0, sizeof Scene::traffic);
    const CameraVehicleLinks links = SceneLinks();
    // Probe 1.85 near ahead of a camera inside the box's side: pushed out along x.
    Scene::car = Upright(V(0, 0, 0));
    CameraPose p = PoseAt(V(1.05f, 0.0f, 0.0f), false);
    p.nearPlane = 0.1f;
    ASSERT_TRUE(CameraCollision::PushOutOfVehicles(p, links));
    // The probe centre sits 0.05 outside the box; its radius is at least 0.15.
    const float w = 0.185f * std::tan((92.0f * 3.14159265f / 180.0f) * 0.5f);
    const float radius = std::fmax(std::sqrt(w * w + (w / p.aspect) * (w / p.aspect)), 0.15f);
    EXPECT_NEAR(p.matrix.rows[3].x, 1.05f + (radius - 0.05f), 1e-5f);
    EXPECT_EQ(p.matrix.rows[3].z, 0.0f);
    // Centred exactly on the box's closest point: a NaN step, false, the pose unchanged.
    p = PoseAt(V(1.0f, 0.0f, -0.185f), false);
    p.nearPlane = 0.1f;
    const Vector4 before = p.matrix.rows[3];
    EXPECT_FALSE(CameraCollision::PushOutOfVehicles(p, links));
    EXPECT_EQ(std::memcmp(&p.matrix.rows[3], &before, sizeof before), 0);
}

TEST(PushSphereOutOfBox, FarOrClearSpheresAddNothing)
{
    const Matrix44 box = Upright(V(0, 0, 0));
    Vector4 push = V(0.5f, 0, 0);
    EXPECT_TRUE(CameraCollision::PushSphereOutOfBox(V(9, 0, 0, 1), box, V(1, 1, 1), push));
    EXPECT_TRUE(CameraCollision::PushSphereOutOfBox(V(1.6f, 0, 0, 0.5f), box, V(1, 1, 1), push));
    EXPECT_EQ(push.x, 0.5f);
    EXPECT_TRUE(CameraCollision::PushSphereOutOfBox(V(0, 1.2f, 0, 0.5f), box, V(1, 1, 1), push));
    EXPECT_NEAR(push.y, 0.3f, 1e-6f);
    EXPECT_EQ(push.x, 0.5f) << "added to what was there";
    // Off the box's end along z, in a turned box: the push runs along the box's forward axis.
    Matrix44 turned = Upright(V(2, 0, 0));
    turned.rows[0] = V(0, 0, -1);
    turned.rows[2] = V(1, 0, 0);
    push = V(0, 0, 0);
    EXPECT_TRUE(CameraCollision::PushSphereOutOfBox(V(2, 0, -1.3f, 0.5f), turned, V(1, 1, 3), push));
    EXPECT_NEAR(push.z, -0.2f, 1e-6f);
    EXPECT_NEAR(push.x, 0.0f, 1e-6f);
}
} // namespace camera_collision_test
