/*
 * Calls the sphere–sphere test directly, and once more through the dispatcher, and checks the
 * returned count and the written record against values worked by hand. Buffers filled beforehand
 * with DistinctRecord show whether bytes that should stay untouched did. Spheres go in as a centre
 * with the radius in lane w.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_dispatch.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

Vector4 Splat(float f)
{
    return {f, f, f, f};
}

int32_t Collide(const Vector4& s1, const Vector4& s2, float margin, ContactPoint* out, int32_t capacity,
                int32_t* counter)
{
    // The tags carry a bit at 0x10000, so the expected 0x21, 0x22, 0x41 and 0x42 show that the
    // record drops it.
    return SphereSphereTest(s1, s2, 0x10021, 0x10022, 0x10041, 0x10042, Splat(margin), counter, out,
                            capacity);
}

TEST(SphereSphereTest, MarginDecidesTheContact)
{
    // Radius-1 spheres 2.5 apart along x: touching within a margin of 0.5, apart with 0.4.
    ContactPoint out[2];
    out[1] = DistinctRecord();
    // Starting from 9 rather than 0 lets the later check show that the counter is left alone.
    int32_t counter = 9;
    ASSERT_EQ(Collide({2.5f, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, out, 2, &counter), 1);
    const ContactPoint& r = out[0];
    EXPECT_TRUE(LanesNear(r.normal, 1, 0, 0, 0));
    // 2.5 − 1 = 1.5 and 0 + 1 = 1: the points lie 0.5 apart, exactly the margin.
    EXPECT_TRUE(LanesNear(r.point1, 1.5f, 0, 0, 0));
    EXPECT_TRUE(LanesNear(r.point2, 1, 0, 0, 0));
    EXPECT_EQ(r.tag1First, 0x21);
    EXPECT_EQ(r.tag1Second, 0x22);
    EXPECT_EQ(r.tag2First, 0x41);
    EXPECT_EQ(r.tag2Second, 0x42);
    EXPECT_EQ(r.subIndexFirst, 0xFFFF);
    EXPECT_EQ(r.subIndexSecond, 0xFFFF);
    EXPECT_EQ(r.kindFirst, 2);
    EXPECT_EQ(r.kindSecond, 2);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.flag, 0);
    EXPECT_TRUE(BytesEqual(out[1], DistinctRecord()));
    EXPECT_EQ(counter, 9);

    ContactPoint none = DistinctRecord();
    // A reach of 2.4 squares to 5.76, below the squared distance 6.25.
    EXPECT_EQ(Collide({2.5f, 0, 0, 1}, {0, 0, 0, 1}, 0.4f, &none, 1, &counter), 0);
    EXPECT_TRUE(BytesEqual(none, DistinctRecord()));
}

TEST(SphereSphereTest, NormalRunsFromTheSecondCentreToTheFirst)
{
    ContactPoint out[1];
    int32_t counter = 0;
    // Overlapping by 1 along (0.6, 0, −0.8) from the second sphere's centre; radii 2 and 1.
    ASSERT_EQ(Collide({1.2f, 5, -1.6f, 2}, {0, 5, 0, 1}, 0, out, 1, &counter), 1);
    // The offset (1.2, 0, −1.6) has length 2, so the normal is half of it.
    EXPECT_NEAR(out[0].normal.x, 0.6f, 1e-5f);
    EXPECT_NEAR(out[0].normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(out[0].normal.z, -0.8f, 1e-5f);
    // Points 1 radius from each centre along the line of centres.
    EXPECT_NEAR(out[0].point1.x, 0.0f, 1e-5f);
    // Going back 2 along the normal from (1.2, 5, −1.6) lands on the second sphere's centre.
    EXPECT_NEAR(out[0].point1.z, 0.0f, 1e-5f);
    EXPECT_NEAR(out[0].point2.x, 0.6f, 1e-5f);
    EXPECT_NEAR(out[0].point2.z, -0.8f, 1e-5f);
    EXPECT_EQ(out[0].point1.w, 0);
    EXPECT_EQ(out[0].point2.w, 0);
}

TEST(SphereSphereTest, NoRoomWritesNothing)
{
    ContactPoint out = DistinctRecord();
    int32_t counter = 0;
    // Centres 1 apart with radii summing to 2 do touch, so the capacity alone causes the zero, for
    // 0 and for a negative count.
    EXPECT_EQ(Collide({1, 0, 0, 1}, {0, 0, 0, 1}, 0, &out, 0, &counter), 0);
    EXPECT_EQ(Collide({1, 0, 0, 1}, {0, 0, 0, 1}, 0, &out, -3, &counter), 0);
    EXPECT_TRUE(BytesEqual(out, DistinctRecord()));
}

TEST(SphereSphereTest, CoincidentCentresPushApartAlongWorldUp)
{
    ContactPoint out[1];
    int32_t counter = 0;
    ASSERT_EQ(Collide({3, 4, 5, 1}, {3, 4, 5, 0.5f}, 0, out, 1, &counter), 1);
    const Vector4& n = out[0].normal;
    // The squared distance is 0 here, and its reciprocal root has no finite value; a lane computed
    // from it could show up as an infinity or NaN.
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && std::isfinite(n.w));
    EXPECT_EQ(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f);
    EXPECT_TRUE(LanesEqual(n, 0, 1, 0, 0));
    // The points follow from the up vector and the radii: y is 4 − 1 = 3 on the first sphere and 4
    // + 0.5 = 4.5 on the second.
    EXPECT_TRUE(LanesEqual(out[0].point1, 3, 3, 5, 0));
    EXPECT_TRUE(LanesEqual(out[0].point2, 3, 4.5f, 5, 0));
}

PhysicsShape SphereShape(float x, float radius)
{
    PhysicsShape s{};
    s.transform.rows[0] = {1, 0, 0, 0};
    s.transform.rows[1] = {0, 1, 0, 0};
    s.transform.rows[2] = {0, 0, 1, 0};
    s.transform.rows[3] = {x, 0, 0, 1};
    s.dimensions = {radius, 0, 0, 0};
    s.ownerEntry = -1;
    s.type = static_cast<uint32_t>(ShapeKind::Sphere);
    return s;
}

TEST(SphereSphereTest, ThroughTheDispatcher)
{
    const PhysicsShape a = SphereShape(2, 1.5f), b = SphereShape(0, 1);
    ContactPoint out[4];
    int32_t counter = 0;
    const Vector4 margin = Splat(0);
    // The centres are 2 apart and the radii sum to 2.5, so the spheres overlap with no margin.
    ASSERT_EQ(VolumePairDispatcher(a, b, 0x1A, 0x1B, 0x2A, 0x2B, nullptr, margin, &counter, out, 4), 1);
    // Lane w of the normal is carried through: (r1 − r2) over the distance.
    EXPECT_TRUE(LanesNear(out[0].normal, 1, 0, 0, 0.25f));
    EXPECT_TRUE(LanesNear(out[0].point1, 0.5f, 0, 0, 0));
    EXPECT_EQ(out[0].tag1First, 0x1A);
    EXPECT_EQ(out[0].tag2Second, 0x2B);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(VolumePairDispatcher(a, b, 0x1A, 0x1B, 0x2A, 0x2B, nullptr, margin, &counter, out, 0), 0);
}
} // namespace
