#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/feature_axis_kernels.h"
#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

const Vector4 kMsP0{-1, 0, -1, 0}, kMsP1{1, 0, -1, 0}, kMsP2{0, 0, 1, 0}; // face normal (0, −1, 0)
constexpr uint32_t kMsWord = 0xFFC0ABCDu;                                 // a not-a-number pattern

struct MeshRun : MeshBatchFixture
{
    // The small triangle in lane 0 only.
    static MeshRun OneTriangle(const Vector4& a = kMsP0, const Vector4& b = kMsP1, const Vector4& c = kMsP2)
    {
        MeshRun m;
        PutBatchTriangle(m.batch, 0, a, b, c, kMsWord);
        return m;
    }
    int32_t Sphere(const Vector4& sphere, float margin = 0, int32_t first = 0, int32_t capacity = 24)
    {
        return SphereTriangleBatchTest(batch, sphere, 0x10081, 0x10082, mask, first, 7, 0x10091, 0x10092,
                                       Splat(margin), &counter, out, capacity);
    }
    int32_t Capsule(const CapsuleSegmentForm& capsule, float margin = 0, int32_t capacity = 24)
    {
        return CapsuleTriangleBatchTest(batch, capsule, 0x10081, 0x10082, mask, 0, 7, 0x10091, 0x10092,
                                        Splat(margin), &counter, out, capacity);
    }
};

// x, y, z within an absolute tolerance: the face foot slides by a refined reciprocal, so points
// that should lie on the face come within a few 1e-8 of it.
::testing::AssertionResult MsNear(const Vector4& v, float x, float y, float z, float tolerance = 1e-6f)
{
    if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance && std::fabs(v.z - z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << v.x << ", " << v.y << ", " << v.z << ") against (" << x << ", " << y << ", " << z << ")";
}

void ExpectMeshFields(const ContactPoint& r, uint8_t kind, uint16_t index)
{
    EXPECT_EQ(r.tag1First, 0x82);
    EXPECT_EQ(r.tag1Second, 0x81);
    EXPECT_EQ(r.subIndexFirst, 7);
    EXPECT_EQ(r.subIndexSecond, index);
    EXPECT_EQ(r.tag2First, 0x92);
    EXPECT_EQ(r.tag2Second, 0x91);
    EXPECT_EQ(r.kindFirst, kind);
    EXPECT_EQ(r.kindSecond, 4);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(Bits(r.point1.w), 0u);
    EXPECT_EQ(W(r.point2), kMsWord); // the triangle's word, bit for bit
}

TEST(SphereTriangleBatchTest, FaceEdgeAndTouchingContacts)
{
    {
        MeshRun m = MeshRun::OneTriangle();
        ASSERT_EQ(m.Sphere({0.1f, -0.4f, 0, 0.5f}), 1);
        EXPECT_TRUE(LanesNear(m.out[0].normal, 0, -1, 0, 0));
        EXPECT_TRUE(LanesNear(m.out[0].point1, 0.1f, 0.1f, 0, 0, 16));
        EXPECT_TRUE(MsNear(m.out[0].point2, 0.1f, 0, 0));
        ExpectMeshFields(m.out[0], 2, 0);
        EXPECT_TRUE(BytesEqual(m.out[1], DistinctRecord()));
        EXPECT_EQ(m.counter, 5);
    }
    {
        // Exactly touching counts.
        MeshRun m = MeshRun::OneTriangle();
        EXPECT_EQ(m.Sphere({0.1f, -0.5f, 0, 0.5f}), 1);
        EXPECT_EQ(m.Sphere({0.1f, -0.5078125f, 0, 0.5f}), 0);
    }
    {
        // Beside the edge P0→P1: the nearest point is on the edge.
        MeshRun m = MeshRun::OneTriangle();
        ASSERT_EQ(m.Sphere({0, -0.2f, -1.3f, 0.5f}), 1);
        EXPECT_TRUE(MsNear(m.out[0].point2, 0, 0, -1));
        EXPECT_NEAR(m.out[0].normal.y, -0.5547002f, 1e-5f);
        EXPECT_NEAR(m.out[0].normal.z, -0.8320503f, 1e-5f);
    }
    {
        // Beside the edge at exactly the radius (0.375² + 0.5² = 0.625²): touching counts.
        MeshRun m = MeshRun::OneTriangle();
        EXPECT_EQ(m.Sphere({0, -0.375f, -1.5f, 0.625f}), 1);
        EXPECT_EQ(m.Sphere({0, -0.375f, -1.5f, 0.62f}), 0);
    }
    {
        // Beyond the corner P2 the nearest point is the vertex, and the filter refuses a contact
        // from the corner's region.
        MeshRun m = MeshRun::OneTriangle();
        EXPECT_EQ(m.Sphere({0, -0.3f, 1.4f, 0.6f}), 0);
    }
}

TEST(SphereTriangleBatchTest, TheOneSidedFilterRefusesContactsFromBehind)
{
    MeshRun m = MeshRun::OneTriangle();
    EXPECT_EQ(m.Sphere({0.1f, 0.4f, 0, 0.5f}), 0);
    EXPECT_TRUE(BytesEqual(m.out[0], DistinctRecord()));
    // The reversed winding faces the sphere.
    MeshRun r = MeshRun::OneTriangle(kMsP0, kMsP2, kMsP1);
    ASSERT_EQ(r.Sphere({0.1f, 0.4f, 0, 0.5f}), 1);
    EXPECT_TRUE(LanesNear(r.out[0].normal, 0, 1, 0, 0));
}

TEST(SphereTriangleBatchTest, CentreOnTheTriangleTakesTheFaceNormal)
{
    MeshRun m = MeshRun::OneTriangle();
    ASSERT_EQ(m.Sphere({0.1f, 0, 0.2f, 0.5f}), 1);
    EXPECT_TRUE(LanesEqual(m.out[0].normal, 0, -1, 0, 0));
    EXPECT_TRUE(LanesNear(m.out[0].point1, 0.1f, 0.5f, 0.2f, 0)); // the deepest point, through the face
}

TEST(SphereTriangleBatchTest, LaneWalkSkipsEmptyAndDisabledLanesAndStopsAtCapacity)
{
    MeshRun m;
    for (int lane = 0; lane < 4; ++lane)
        PutBatchTriangle(m.batch, lane, kMsP0, kMsP1, kMsP2, kMsWord);
    // First index 68: lanes 0 and 1 are bits 4 and 5 of word 1; lane 2 is empty (−0.0), lane 3's
    // bit 7 is clear.
    m.mask[0] = 0;
    m.mask[1] = (1ull << 4) | (1ull << 5) | (1ull << 6);
    (&m.batch.presence.x)[2] = -0.0f;
    ASSERT_EQ(m.Sphere({0.1f, -0.4f, 0, 0.5f}, 0, 68), 2);
    EXPECT_EQ(m.out[0].subIndexSecond, 68);
    EXPECT_EQ(m.out[1].subIndexSecond, 69);
    EXPECT_TRUE(BytesEqual(m.out[2], DistinctRecord()));

    MeshRun all;
    for (int lane = 0; lane < 4; ++lane)
        PutBatchTriangle(all.batch, lane, kMsP0, kMsP1, kMsP2, kMsWord);
    EXPECT_EQ(all.Sphere({0.1f, -0.4f, 0, 0.5f}, 0, 0, 2), 2);
    EXPECT_TRUE(BytesEqual(all.out[2], DistinctRecord()));
    // Indices past the mask's 192 triangles are never enabled.
    EXPECT_EQ(all.Sphere({0.1f, -0.4f, 0, 0.5f}, 0, 190), 2);
    EXPECT_EQ(all.Sphere({0.1f, -0.4f, 0, 0.5f}, 0, 0, 0), 0);
}

CapsuleSegmentForm MsCapsule(const Vector4& centre, const Vector4& axis, float h, float r)
{
    return CapsuleView(centre, r, axis, h);
}

TEST(CapsuleTriangleBatchTest, ACapsuleAlongTheFaceTouchesAtBothEndsOfItsPartOverTheTriangle)
{
    struct Case
    {
        float h;
        float x;
    };
    for (const Case& c : {Case{0.3f, 0.3f}, Case{0.6f, 0.5f}})
    {
        MeshRun m = MeshRun::OneTriangle();
        ASSERT_EQ(m.Capsule(MsCapsule({0, -0.3f, 0, 0}, {1, 0, 0, 0}, c.h, 0.4f)), 2) << c.h;
        float xs[2];
        for (int i = 0; i < 2; ++i)
        {
            const ContactPoint& r = m.out[i];
            EXPECT_TRUE(MsNear(r.normal, 0, -1, 0)) << c.h;
            EXPECT_NEAR(r.point1.y, 0.1f, 1e-6f);
            EXPECT_NEAR(r.point2.y, 0.0f, 1e-6f);
            EXPECT_NEAR(r.point1.x, r.point2.x, 1e-5f);
            ExpectMeshFields(r, 3, 0);
            xs[i] = r.point1.x;
        }
        EXPECT_NEAR(std::fmin(xs[0], xs[1]), -c.x, 1e-5f) << c.h;
        EXPECT_NEAR(std::fmax(xs[0], xs[1]), c.x, 1e-5f) << c.h;
        EXPECT_EQ(m.Capsule(MsCapsule({0, -0.3f, 0, 0}, {1, 0, 0, 0}, c.h, 0.4f), 0, 1), 1);
    }
}

TEST(CapsuleTriangleBatchTest, TiltBeyondTheParallelLimitLeavesOnlyTheNearerEnd)
{
    const Vector4 big0{-10, 0, -10, 0}, big1{10, 0, -10, 0}, big2{0, 0, 10, 0};
    for (const auto& [degrees, records] : {std::pair{2.0, 2}, std::pair{3.0, 1}})
    {
        MeshRun m = MeshRun::OneTriangle(big0, big1, big2);
        const float a = static_cast<float>(degrees * 3.14159265358979 / 180.0);
        ASSERT_EQ(m.Capsule(MsCapsule({0, -0.3f, 0, 0}, {std::cos(a), std::sin(a), 0, 0}, 1, 0.4f)), records)
            << degrees;
        // The nearer end, at the raised end of the axis, comes first.
        EXPECT_NEAR(m.out[0].point2.x, std::cos(a), 1e-5f);
        EXPECT_TRUE(MsNear(m.out[0].normal, 0, -1, 0));
    }
}

TEST(CapsuleTriangleBatchTest, NoContactThroughTheFaceOrAtExactlyTheRadius)
{
    MeshRun m = MeshRun::OneTriangle();
    EXPECT_EQ(m.Capsule(MsCapsule({0, 0, 0, 0}, {0, 1, 0, 0}, 1, 0.4f)), 0);
    // Beside the edge P0→P1 at exactly the radius (0.375² + 0.5² = 0.625²); the second end's foot
    // lies outside the triangle, so a margin brings one record.
    EXPECT_EQ(m.Capsule(MsCapsule({0, -0.375f, -1.5f, 0}, {1, 0, 0, 0}, 0.25f, 0.625f)), 0);
    EXPECT_EQ(m.Capsule(MsCapsule({0, -0.375f, -1.5f, 0}, {1, 0, 0, 0}, 0.25f, 0.625f), 0.0078125f), 1);
    EXPECT_TRUE(BytesEqual(m.out[1], DistinctRecord()));
    // Under the face, within a margin: both ends.
    EXPECT_EQ(m.Capsule(MsCapsule({0, -0.5f, 0, 0}, {1, 0, 0, 0}, 0.25f, 0.5f), 0.0078125f), 2);
    // From behind the face: refused by the filter.
    EXPECT_EQ(m.Capsule(MsCapsule({0, 0.3f, 0, 0}, {1, 0, 0, 0}, 0.25f, 0.4f)), 0);
}

TEST(CapsuleTriangleBatchTest, AnEndOnTheTriangleTakesTheFaceNormal)
{
    MeshRun m = MeshRun::OneTriangle();
    // Standing on the face: the lower end touches it.
    ASSERT_EQ(m.Capsule(MsCapsule({0.1f, -0.5f, 0, 0}, {0, 1, 0, 0}, 0.5f, 0.25f)), 1);
    EXPECT_TRUE(LanesEqual(m.out[0].normal, 0, -1, 0, 0));
    EXPECT_TRUE(LanesNear(m.out[0].point1, 0.1f, 0.25f, 0, 0));
}
} // namespace

namespace
{
struct MsContact
{
    Vector4 apart, normal, mask1, triangle1, capsule1, mask2, triangle2, capsule2;
};

MsContact MsContactOf(const Vector4& a, const Vector4& b, const Vector4& c, float triangleRadius,
                      const Vector4& centre, const Vector4& axis, float h, float r)
{
    MsContact o;
    Vector4& result =
        TriangleCapsuleContact(o.apart, o.normal, o.mask1, o.triangle1, o.capsule1, o.mask2, o.triangle2,
                               o.capsule2, a, b, c, Splat(triangleRadius), centre, axis, Splat(h), Splat(r),
                               Splat(0.0f), Splat(0.998001039f), Splat(1.1920929e-07f));
    EXPECT_EQ(&result, &o.apart);
    return o;
}

TEST(TriangleCapsuleContact, PairsReachAndPointsMovedByBothRadii)
{
    // Along the face over the small triangle: one pair at each end, normal from the capsule up into
    // the triangle, points moved by the triangle radius 0.05 and the capsule radius 0.4.
    const MsContact ends =
        MsContactOf(kMsP0, kMsP1, kMsP2, 0.05f, Point3(0, -0.3f, 0), Point3(1, 0, 0), 0.3f, 0.4f);
    EXPECT_TRUE(MaskIs(ends.apart, true, true, true, true));
    EXPECT_TRUE(MaskIs(ends.mask1, true, true, true, true));
    EXPECT_TRUE(MaskIs(ends.mask2, true, true, true, true));
    EXPECT_TRUE(MsNear(ends.normal, 0, 1, 0));
    EXPECT_TRUE(MsNear(ends.triangle1, -0.3f, -0.05f, 0));
    EXPECT_TRUE(MsNear(ends.capsule1, -0.3f, 0.1f, 0));
    EXPECT_TRUE(MsNear(ends.triangle2, 0.3f, -0.05f, 0));
    EXPECT_TRUE(MsNear(ends.capsule2, 0.3f, 0.1f, 0));

    // Longer than the triangle is wide at z = 0: the pairs sit where the axis passes over the edges.
    const MsContact edges =
        MsContactOf(kMsP0, kMsP1, kMsP2, 0, Point3(0, -0.3f, 0), Point3(1, 0, 0), 0.6f, 0.4f);
    EXPECT_TRUE(MaskIs(edges.mask2, true, true, true, true));
    EXPECT_NEAR(std::fabs(edges.triangle1.x), 0.5f, 1e-6f);
    EXPECT_NEAR(edges.triangle1.x + edges.triangle2.x, 0.0f, 1e-6f);

    // Tilted out of the face of a large triangle by 2° and 3°: the limit lies near 2.5625°.
    const Vector4 L0{-10, 0, -10, 0}, L1{10, 0, -10, 0}, L2{0, 0, 10, 0};
    struct Case
    {
        float degrees;
        bool second;
    } tilts[] = {{2.0f, true}, {3.0f, false}};
    for (const Case& k : tilts)
    {
        const float t = k.degrees * 3.14159265f / 180.0f;
        const MsContact o =
            MsContactOf(L0, L1, L2, 0, Point3(0, -0.3f, 0), Point3(std::cos(t), std::sin(t), 0), 1, 0.4f);
        EXPECT_TRUE(MaskIs(o.mask1, true, true, true, true)) << k.degrees;
        EXPECT_TRUE(MaskIs(o.mask2, k.second, k.second, k.second, k.second)) << k.degrees;
        EXPECT_NEAR(o.triangle1.x, std::cos(t), 1e-5f) << k.degrees; // the nearer end
    }

    // Out of reach; strict, so exactly r away beside the edge P0→P1 (0.375² + 0.5² = 0.625²) fails too.
    struct Far
    {
        Vector4 centre;
        float h, r;
    } far[] = {{Point3(0, -2, 0), 0.3f, 0.4f}, {Point3(0, -0.375f, -1.5f), 0.25f, 0.625f}};
    for (const Far& f : far)
    {
        const float y = f.centre.y;
        const MsContact o = MsContactOf(kMsP0, kMsP1, kMsP2, 0, f.centre, Point3(1, 0, 0), f.h, f.r);
        EXPECT_TRUE(MaskIs(o.mask1, false, false, false, false)) << y;
        EXPECT_TRUE(MaskIs(o.mask2, false, false, false, false)) << y;
        EXPECT_TRUE(MaskIs(o.apart, true, true, true, true)) << y;
    }
}

TEST(TriangleCapsuleContact, CoreOnOrThroughTheTriangleIsNotApart)
{
    struct Case
    {
        const char* name;
        Vector4 centre, axis;
        float h;
        bool apart;
    } cases[] = {
        {"standing through the face", Point3(0, 0, 0), Point3(0, 1, 0), 1.0f, false},
        // Both ends' nearest points lie on edges, away from the core's crossing at the origin.
        {"slanting through the face", Point3(0, 0, 0), Point3(0.6f, 0.8f, 0), 1.0f, false},
        {"lying on the face", Point3(0, 0, 0), Point3(1, 0, 0), 0.2f, false},
        {"through the plane beside the triangle", Point3(3, 0, 0), Point3(0, 1, 0), 1.0f, true},
        {"ending just below the face", Point3(0, -1.01f, 0), Point3(0, 1, 0), 1.0f, true},
    };
    for (const Case& k : cases)
    {
        const MsContact o = MsContactOf(kMsP0, kMsP1, kMsP2, 0, k.centre, k.axis, k.h, 0.4f);
        EXPECT_TRUE(MaskIs(o.apart, k.apart, k.apart, k.apart, k.apart)) << k.name;
    }
}
} // namespace

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

bool MsFinite(const Vector4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The one-sided filter is the triangle's own lane test here, not the writer's face normal: a
// triangle without area gives finite normals and touches from either side.
TEST(SphereTriangleBatchTest, ATriangleWithoutAreaTouchesFromEitherSide)
{
    const Vector4 a{-1, 0, 0, 0}, b{1, 0, 0, 0}, c{0.25f, 0, 0, 0};
    for (float side : {1.0f, -1.0f})
    {
        MeshRun m = MeshRun::OneTriangle(a, b, c);
        ASSERT_EQ(m.Sphere(Vector4{0, 0.3f * side, 0, 0.5f}), 1) << side;
        EXPECT_TRUE(MsFinite(m.out[0].normal));
        EXPECT_NEAR(m.out[0].normal.y, side, 1e-6f);
        EXPECT_NEAR(m.out[0].point1.y, -0.2f * side, 1e-6f);
    }
    MeshRun centred = MeshRun::OneTriangle(a, b, c);
    ASSERT_EQ(centred.Sphere(Vector4{0, 0, 0, 0.5f}), 1);
    EXPECT_TRUE(MsFinite(centred.out[0].normal)) << "a centre on the segment";
}

TEST(CapsuleTriangleBatchTest, ATriangleWithoutAreaTouchesFromEitherSide)
{
    const Vector4 a{-1, 0, 0, 0}, b{1, 0, 0, 0}, c{0.25f, 0, 0, 0};
    for (float y : {0.3f, -0.3f, 0.0f})
    {
        MeshRun m = MeshRun::OneTriangle(a, b, c);
        CapsuleSegmentForm capsule{};
        capsule.centreRadius = Vector4{0, y, 0, 0.5f};
        capsule.axisHalfLength = Vector4{0, 0, 1, 1};
        const int32_t n = m.Capsule(capsule);
        ASSERT_GE(n, 1) << y;
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(MsFinite(m.out[i].normal)) << y;
        if (y != 0.0f)
        {
            EXPECT_NEAR(m.out[0].normal.y, y > 0 ? 1.0f : -1.0f, 1e-6f) << y;
        }
    }
}
} // namespace
