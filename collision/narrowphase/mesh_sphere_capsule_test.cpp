#include <gtest/gtest.h>

#include <cmath>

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
