/*
 * Checks the closed-form sphere–box, sphere–capsule and capsule–capsule tests against contacts
 * worked out by hand. Small wrappers call each test with fixed tags and a DirectOut, whose records
 * start out holding a known pattern so that an untouched slot can be recognised. The cases cover
 * ordinary contacts, exact reach, full output and the degenerate positions where the geometry
 * gives no direction. The last test goes through the dispatcher and compares the records of both
 * argument orders byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_dispatch.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Each tag has a bit above the low sixteen, so the expected values 0x61, 0x62, 0x71 and 0x72 also
// show that a record keeps only the low half.
constexpr uint32_t kDtTag1First = 0x10061, kDtTag1Second = 0x10062, kDtTag2First = 0x10071,
                   kDtTag2Second = 0x10072;

// The counter starts at a nonzero value so that a reset or an increment would show; the direct
// tests leave it alone.
struct DirectOut
{
    ContactPoint out[4];
    int32_t counter = 11;
    DirectOut()
    {
        for (ContactPoint& r : out)
            r = DistinctRecord();
    }
};

// Direct records carry 0xFFFF in both sub-indices, since no part of a compound is named. The tags
// and kinds are given in record order, which for sphere against capsule is the reverse of the
// call's order.
void ExpectDirectFields(const ContactPoint& r, uint16_t tag1First, uint16_t tag1Second, uint16_t tag2First,
                        uint16_t tag2Second, uint8_t kindFirst, uint8_t kindSecond)
{
    EXPECT_EQ(r.tag1First, tag1First);
    EXPECT_EQ(r.tag1Second, tag1Second);
    EXPECT_EQ(r.tag2First, tag2First);
    EXPECT_EQ(r.tag2Second, tag2Second);
    EXPECT_EQ(r.subIndexFirst, 0xFFFF);
    EXPECT_EQ(r.subIndexSecond, 0xFFFF);
    EXPECT_EQ(r.kindFirst, kindFirst);
    EXPECT_EQ(r.kindSecond, kindSecond);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.flag, 0);
    // Only x, y, z of the points are written.
    EXPECT_EQ(Bits(r.point1.w), 0u);
    // Comparing bits rather than values also rejects a negative zero.
    EXPECT_EQ(Bits(r.point2.w), 0u);
}

// Tests the squared length, so the length itself may be off by about half the tolerance.
bool DtFiniteUnit(const Vector4& n)
{
    const float l = n.x * n.x + n.y * n.y + n.z * n.z;
    return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && std::fabs(l - 1.0f) < 1e-5f;
}

// ---- sphere against box -----------------------------------------------------------------------

int32_t SphereBox(DirectOut& o, const Vector4& sphere, const ShapeInstance& box, float margin,
                  int32_t capacity = 4)
{
    return SphereBoxTest(sphere, box, kDtTag1First, kDtTag1Second, kDtTag2First, kDtTag2Second, Splat(margin),
                         &o.counter, o.out, capacity);
}

// The box sits at the origin, unrotated; the w of its dimensions is the rounding radius and the w
// of the sphere its radius. The normal points from the box toward the sphere, point1 lies on the
// sphere and point2 on the box.
struct SphereBoxCase
{
    const char* what;
    Vector4 sphere;
    Vector4 boxDims;
    Vector4 normal, point1, point2;
};

TEST(SphereBoxTest, InsideTheSphereLeavesThroughTheLeastDeepFace)
{
    // In the first case the depths to the faces are 0.2, 0.4 and 0.8, so X wins. The normal is −X,
    // the sphere's point is −0.8 + 0.3 = −0.5 and the box's point is on the face at −1. The tie
    // cases pin the strict comparisons: X must beat both others and Y must beat Z, so a tie falls
    // to the later axis. A centre exactly on a face has no offset to normalise and takes this same
    // path.
    const SphereBoxCase cases[] = {
        {"nearest the −X face",
         {-0.8f, 0.1f, 0.2f, 0.3f},
         {1, 0.5f, 1, 0},
         {-1, 0, 0, 0},
         {-0.5f, 0.1f, 0.2f, 0},
         {-1, 0.1f, 0.2f, 0}},
        {"three equal depths: Z, d = 0 counts as positive",
         {0, 0, 0, 0.3f},
         {1, 1, 1, 0},
         {0, 0, -1, 0},
         {0, 0, 0.3f, 0},
         {0, 0, -1, 0}},
        {"tx = ty < tz: Y",
         {0.5f, 0.5f, 0, 0.3f},
         {1, 1, 1, 0},
         {0, 1, 0, 0},
         {0.5f, 0.2f, 0, 0},
         {0.5f, 1, 0, 0}},
        {"tx = tz < ty: Z",
         {0.5f, 0, 0.5f, 0.3f},
         {1, 1, 1, 0},
         {0, 0, 1, 0},
         {0.5f, 0, 0.2f, 0},
         {0.5f, 0, 1, 0}},
        {"ty = tz < tx: Z",
         {0, 0.5f, 0.5f, 0.3f},
         {1, 1, 1, 0},
         {0, 0, 1, 0},
         {0, 0.5f, 0.2f, 0},
         {0, 0.5f, 1, 0}},
        {"centre on a face",
         {1, 0.2f, 0.1f, 0.3f},
         {1, 1, 1, 0},
         {1, 0, 0, 0},
         {0.7f, 0.2f, 0.1f, 0},
         {1, 0.2f, 0.1f, 0}},
    };
    for (const SphereBoxCase& c : cases)
    {
        DirectOut o;
        ASSERT_EQ(SphereBox(o, c.sphere, BoxView({0, 0, 0, 0}, c.boxDims), 0), 1) << c.what;
        const ContactPoint& r = o.out[0];
        EXPECT_TRUE(LanesNear(r.normal, c.normal.x, c.normal.y, c.normal.z, 0)) << c.what;
        EXPECT_TRUE(LanesNear(r.point1, c.point1.x, c.point1.y, c.point1.z, 0)) << c.what;
        EXPECT_TRUE(LanesNear(r.point2, c.point2.x, c.point2.y, c.point2.z, 0)) << c.what;
        ExpectDirectFields(r, 0x61, 0x62, 0x71, 0x72, 2, 0);
        // One contact at most comes from this pair, so the second slot must keep its pattern.
        EXPECT_TRUE(BytesEqual(o.out[1], DistinctRecord()));
        EXPECT_EQ(o.counter, 11);
    }
}

TEST(SphereBoxTest, OutsideTheReachIsEqualityInclusive)
{
    // Centre 1 from the +X face, radius 0.5, margin 0.5: exactly within reach.
    DirectOut o;
    // The numbers are exact in binary, so the squared distance 1 equals the squared reach (0.5 +
    // 0.5)² without rounding. The margin 0.4375 below brings the reach to 0.9375 and the pair is
    // dropped.
    ASSERT_EQ(SphereBox(o, {2, 0, 0, 0.5f}, BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), 0.5f), 1);
    EXPECT_TRUE(LanesNear(o.out[0].normal, 1, 0, 0, 0));
    EXPECT_TRUE(LanesNear(o.out[0].point1, 1.5f, 0, 0, 0));
    EXPECT_TRUE(LanesNear(o.out[0].point2, 1, 0, 0, 0));
    DirectOut none;
    EXPECT_EQ(SphereBox(none, {2, 0, 0, 0.5f}, BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), 0.4375f), 0);
    EXPECT_TRUE(BytesEqual(none.out[0], DistinctRecord()));
    // Deep overlap with no room left gives 0 and writes nothing.
    EXPECT_EQ(SphereBox(none, {0, 0, 0, 0.5f}, BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), 0, 0), 0);
    EXPECT_TRUE(BytesEqual(none.out[0], DistinctRecord()));
}

TEST(SphereBoxTest, RoundingRadiusAndTheBoxAxesShapeTheContact)
{
    // Beyond a rounded corner edge: the normal runs from the nearest sharp point toward the centre.
    DirectOut o;
    // The nearest sharp point is (1, 1, 0), at squared distance 2 from the centre, within the
    // reach of 0.5 + 0.25 + 1 = 1.75. Each surface point then moves from its core along the
    // diagonal by its own radius.
    ASSERT_EQ(SphereBox(o, {2, 2, 0, 0.5f}, BoxView({0, 0, 0, 0}, {1, 1, 1, 0.25f}), 1.0f), 1);
    const float c = 0.70710678f;
    EXPECT_TRUE(LanesNear(o.out[0].normal, c, c, 0, 0));
    EXPECT_TRUE(LanesNear(o.out[0].point1, 2 - 0.5f * c, 2 - 0.5f * c, 0, 0));
    EXPECT_TRUE(LanesNear(o.out[0].point2, 1 + 0.25f * c, 1 + 0.25f * c, 0, 0));

    // A box turned 90° about Z: its local Y (half extent 0.5) runs along world −X.
    DirectOut t;
    const ShapeInstance turned =
        BoxView({5, 0, 0, 0}, {1, 0.5f, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0});
    // The face lies at 5 + 0.5 = 5.5 and the sphere reaches down to 6 − 0.75 = 5.25. Using the
    // world axes would put the face at 6 and change both points.
    ASSERT_EQ(SphereBox(t, {6, 0, 0, 0.75f}, turned, 0), 1);
    EXPECT_TRUE(LanesNear(t.out[0].normal, 1, 0, 0, 0));
    EXPECT_TRUE(LanesNear(t.out[0].point1, 5.25f, 0, 0, 0));
    EXPECT_TRUE(LanesNear(t.out[0].point2, 5.5f, 0, 0, 0));
}

// ---- sphere against capsule -------------------------------------------------------------------

int32_t SphereCapsule(DirectOut& o, const Vector4& sphere, const CapsuleSegmentForm& capsule, float margin,
                      int32_t capacity = 4)
{
    return SphereCapsuleTest(sphere, capsule, kDtTag1First, kDtTag1Second, kDtTag2First, kDtTag2Second,
                             Splat(margin), &o.counter, o.out, capacity);
}

TEST(SphereCapsuleTest, CapsuleFirstWithTheTagsExchanged)
{
    DirectOut o;
    // The closest core point is (0.1, 0, 0), 0.4 from the centre. The capsule's surface point is
    // 0.2 below it and the sphere's is −0.4 + 0.5 = 0.1, an overlap of 0.3.
    ASSERT_EQ(SphereCapsule(o, {0.1f, -0.4f, 0, 0.5f}, CapsuleView({0, 0, 0, 0}, 0.2f, {1, 0, 0, 0}, 2), 0),
              1);
    const ContactPoint& r = o.out[0];
    // The fourth lane is replaced by 0, so only x, y and z are checked. In the sphere–capsule code
    // that lane is computed from the radii and the half length and is no part of the direction.
    EXPECT_TRUE(LanesNear(Vector4{r.normal.x, r.normal.y, r.normal.z, 0}, 0, 1, 0, 0));
    EXPECT_TRUE(LanesNear(r.point1, 0.1f, -0.2f, 0, 0));
    EXPECT_TRUE(LanesNear(r.point2, 0.1f, 0.1f, 0, 0, 16));
    ExpectDirectFields(r, 0x62, 0x61, 0x72, 0x71, 3, 2);
    EXPECT_EQ(o.counter, 11);
}

TEST(SphereCapsuleTest, BeyondAnEndTheCapDecidesAndEqualityTouches)
{
    // Centre 1 past the end of the core; radii 0.25 and 0.5.
    const CapsuleSegmentForm capsule = CapsuleView({0, 0, 0, 0}, 0.25f, {1, 0, 0, 0}, 2);
    DirectOut o;
    // The projection 3 is clamped to the core's end at 2, leaving a distance of 1, exactly the
    // reach 0.25 + 0.5 + 0.25. A margin of 0.125 falls short.
    ASSERT_EQ(SphereCapsule(o, {3, 0, 0, 0.5f}, capsule, 0.25f), 1);
    EXPECT_TRUE(LanesNear(Vector4{o.out[0].normal.x, o.out[0].normal.y, o.out[0].normal.z, 0}, -1, 0, 0, 0));
    EXPECT_TRUE(LanesNear(o.out[0].point1, 2.25f, 0, 0, 0));
    EXPECT_TRUE(LanesNear(o.out[0].point2, 2.5f, 0, 0, 0));
    EXPECT_EQ(SphereCapsule(o, {3, 0, 0, 0.5f}, capsule, 0.125f), 0);
    EXPECT_EQ(SphereCapsule(o, {0, 0, 0, 0.5f}, capsule, 0, 0), 0);
}

TEST(SphereCapsuleTest, CentreOnTheCoreStillPushesApartAlongAPerpendicular)
{
    // For these three axes the fallback rule crosses with world Y, X and Z in turn, so each of its
    // branches has an axis here.
    for (const Vector4& axis : {Vector4{1, 0, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{0.6f, 0.8f, 0, 0}})
    {
        DirectOut o;
        const Vector4 centre{0.5f * axis.x, 0.5f * axis.y, 0.5f * axis.z, 0.5f};
        ASSERT_EQ(SphereCapsule(o, centre, CapsuleView({0, 0, 0, 0}, 0.25f, axis, 2), 0), 1);
        const ContactPoint& r = o.out[0];
        EXPECT_TRUE(DtFiniteUnit(r.normal));
        EXPECT_NEAR(r.normal.x * axis.x + r.normal.y * axis.y + r.normal.z * axis.z, 0.0f, 1e-6f);
        // Signed distance along the normal, negative for overlap. With both cores at one point it
        // is minus the sum of the radii, −(0.25 + 0.5).
        const float depth = (r.point1.x - r.point2.x) * r.normal.x + (r.point1.y - r.point2.y) * r.normal.y +
                            (r.point1.z - r.point2.z) * r.normal.z;
        EXPECT_NEAR(depth, -0.75f, 1e-6f);
    }
}

// ---- capsule against capsule ------------------------------------------------------------------

int32_t CapsuleCapsule(DirectOut& o, const CapsuleSegmentForm& a, const CapsuleSegmentForm& b, float margin,
                       int32_t capacity = 4)
{
    return CapsuleCapsuleTest(a, b, kDtTag1First, kDtTag1Second, kDtTag2First, kDtTag2Second, Splat(margin),
                              &o.counter, o.out, capacity);
}

// A covers x from −1 to 1 and B from −0.5 to 1.5, so the common stretch ends at −0.5 and 1.
// Turning B's axis round must change neither the points nor their order.
TEST(CapsuleCapsuleTest, ParallelCapsulesTouchAtBothEndsOfTheirCommonStretch)
{
    const CapsuleSegmentForm a = CapsuleView({0, 0, 0, 0}, 0.3f, {1, 0, 0, 0}, 1);
    for (const Vector4& axisB : {Vector4{1, 0, 0, 0}, Vector4{-1, 0, 0, 0}})
    {
        DirectOut o;
        ASSERT_EQ(CapsuleCapsule(o, a, CapsuleView({0.5f, 0.5f, 0, 0}, 0.3f, axisB, 1), 0), 2);
        const float xs[2] = {-0.5f, 1.0f};
        for (int i = 0; i < 2; ++i)
        {
            const ContactPoint& r = o.out[i];
            EXPECT_TRUE(LanesNear(Vector4{r.normal.x, r.normal.y, r.normal.z, 0}, 0, -1, 0, 0)) << i;
            EXPECT_TRUE(LanesNear(r.point1, xs[i], 0.3f, 0, 0, 16)) << i;
            EXPECT_TRUE(LanesNear(r.point2, xs[i], 0.2f, 0, 0, 16)) << i;
            ExpectDirectFields(r, 0x61, 0x62, 0x71, 0x72, 3, 3);
        }
        EXPECT_TRUE(BytesEqual(o.out[2], DistinctRecord()));
        EXPECT_EQ(o.counter, 11);
    }
    DirectOut one;
    // With room for one record the first end is written and the second is dropped, leaving the
    // next slot untouched.
    EXPECT_EQ(CapsuleCapsule(one, a, CapsuleView({0.5f, 0.5f, 0, 0}, 0.3f, {1, 0, 0, 0}, 1), 0, 1), 1);
    EXPECT_TRUE(BytesEqual(one.out[1], DistinctRecord()));
    EXPECT_EQ(CapsuleCapsule(one, a, CapsuleView({0.5f, 0.5f, 0, 0}, 0.3f, {1, 0, 0, 0}, 1), 0, 0), 0);
}

// Here equality counts as apart, unlike the sphere tests above, where a distance equal to the
// reach still gives a contact.
TEST(CapsuleCapsuleTest, ExactlyTouchingCapsulesAreApart)
{
    // Radii 0.25 with the cores 0.5 apart; a margin of 1/128 brings them into reach.
    const CapsuleSegmentForm a = CapsuleView({0, 0, 0, 0}, 0.25f, {1, 0, 0, 0}, 1);
    const CapsuleSegmentForm b = CapsuleView({0.5f, 0.5f, 0, 0}, 0.25f, {1, 0, 0, 0}, 1);
    DirectOut o;
    EXPECT_EQ(CapsuleCapsule(o, a, b, 0), 0);
    EXPECT_TRUE(BytesEqual(o.out[0], DistinctRecord()));
    EXPECT_EQ(CapsuleCapsule(o, a, b, 0.0078125f), 2);
}

TEST(CapsuleCapsuleTest, AxesThatIntersectTakeTheirCrossProduct)
{
    DirectOut o;
    // The cores cross at the origin, so their closest points coincide and give no direction. The
    // normal is X × Y = +Z, and each surface point lies one radius past the crossing, 0.5 of
    // overlap in all.
    ASSERT_EQ(CapsuleCapsule(o, CapsuleView({0, 0, 0, 0}, 0.25f, {1, 0, 0, 0}, 1),
                             CapsuleView({0, 0, 0, 0}, 0.25f, {0, 1, 0, 0}, 1), 0),
              1);
    const ContactPoint& r = o.out[0];
    EXPECT_TRUE(LanesNear(Vector4{r.normal.x, r.normal.y, r.normal.z, 0}, 0, 0, 1, 0));
    EXPECT_TRUE(LanesNear(r.point1, 0, 0, -0.25f, 0));
    EXPECT_TRUE(LanesNear(r.point2, 0, 0, 0.25f, 0));
}

TEST(CapsuleCapsuleTest, CollinearCoresThatMeetArePushedApartSideways)
{
    // Overlapping from x = 0.5 to 1, and meeting end to end at x = 1.
    const CapsuleSegmentForm a = CapsuleView({0, 0, 0, 0}, 0.25f, {1, 0, 0, 0}, 1);
    struct Case
    {
        Vector4 centreB, axisB;
        float from, to;
    };
    // B's core runs from 0.5 to 2.5 in the first two cases, whichever way its axis points. In the
    // third it begins where A's ends, so the common stretch has no length, yet two records are
    // still expected, both at x = 1.
    for (const Case& c :
         {Case{{1.5f, 0, 0, 0}, {1, 0, 0, 0}, 0.5f, 1.0f}, Case{{1.5f, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f, 1.0f},
          Case{{2, 0, 0, 0}, {1, 0, 0, 0}, 1.0f, 1.0f}})
    {
        DirectOut o;
        ASSERT_EQ(CapsuleCapsule(o, a, CapsuleView(c.centreB, 0.25f, c.axisB, 1), 0), 2);
        const float xs[2] = {c.from, c.to};
        for (int i = 0; i < 2; ++i)
        {
            const ContactPoint& r = o.out[i];
            EXPECT_TRUE(DtFiniteUnit(r.normal)) << i;
            EXPECT_NEAR(r.normal.x, 0.0f, 1e-6f) << i;
            EXPECT_NEAR(r.point1.x, xs[i], 1e-6f) << i;
            EXPECT_NEAR(r.point2.x, xs[i], 1e-6f) << i;
            // The x term is left out because the normal has no x part. The depth is the full sum
            // of the two radii, 0.25 + 0.25.
            const float depth =
                (r.point1.y - r.point2.y) * r.normal.y + (r.point1.z - r.point2.z) * r.normal.z;
            EXPECT_NEAR(depth, -0.5f, 1e-6f) << i;
            ExpectDirectFields(r, 0x61, 0x62, 0x71, 0x72, 3, 3);
        }
    }
    DirectOut one;
    EXPECT_EQ(CapsuleCapsule(one, a, CapsuleView({1.5f, 0, 0, 0}, 0.25f, {1, 0, 0, 0}, 1), 0, 1), 1);
    // Collinear but apart: nothing.
    EXPECT_EQ(CapsuleCapsule(one, a, CapsuleView({3, 0, 0, 0}, 0.25f, {1, 0, 0, 0}, 1), 0), 0);
}

// ---- through the dispatcher -------------------------------------------------------------------

PhysicsShape DtShape(uint32_t kind, const Vector4& position, const Vector4& dims)
{
    // Builds an unrotated shape with everything not set here left at zero. The meaning of dims
    // depends on the kind: half extents and rounding for a box, the radius in x for a sphere.
    PhysicsShape s{};
    s.transform.rows[0] = {1, 0, 0, 0};
    s.transform.rows[1] = {0, 1, 0, 0};
    s.transform.rows[2] = {0, 0, 1, 0};
    s.transform.rows[3] = {position.x, position.y, position.z, 1};
    s.dimensions = dims;
    s.type = kind;
    return s;
}

TEST(DirectPairTests, EitherOrderOfAPairGivesTheSameRecordsWithTheTagsOnTheirShapes)
{
    const PhysicsShape box = DtShape(0, {0, 0, 0, 0}, {1, 1, 1, 0});
    const PhysicsShape sphere = DtShape(2, {1.5f, 0.25f, 0, 0}, {0.75f, 0, 0, 0});
    const PhysicsShape capsule =
        DtShape(3, {0, 0, 1.5f, 0}, {0.25f, 0, 1.0f, 0}); // axis Z, inner half-length 0.75
    const PhysicsShape low = DtShape(2, {0.5f, 0, 0, 0}, {0.75f, 0, 0, 0});
    const Vector4 margin = Splat(0);
    // Both pairs overlap at one place. The sphere is 0.5 from the box's +X face with radius 0.75.
    // The low sphere is nearest the capsule's lower core end at z = 0.75, at squared distance 0.25
    // + 0.5625 = 0.8125, within the squared reach of 1.
    for (const auto& [x, y] : {std::pair{&box, &sphere}, std::pair{&capsule, &low}})
    {
        DirectOut ab, ba;
        ASSERT_EQ(VolumePairDispatcher(*x, *y, 1, 2, 3, 4, nullptr, margin, &ab.counter, ab.out, 4), 1);
        // The tags are exchanged together with the shapes, so each shape keeps its own and the two
        // records can be compared as bytes.
        ASSERT_EQ(VolumePairDispatcher(*y, *x, 2, 1, 4, 3, nullptr, margin, &ba.counter, ba.out, 4), 1);
        EXPECT_TRUE(BytesEqual(ab.out[0], ba.out[0]));
    }
}
} // namespace
