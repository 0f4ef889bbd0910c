/*
 * Runs hand-placed capsule pairs through both kernels. CcOne feeds one CcCase to the single-pair
 * call and gathers the results in a CcOut, which the first tests compare with positions worked out
 * by hand. CcFour packs four cases into lanes for the four-pair call, and LaneMatches holds a lane
 * against CcOne's answer for the same case. The four-pair tests thus rest on the single-pair ones:
 * they show that the kernels agree, not that the numbers are right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "collision/narrowphase/capsule_capsule.h"
#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

struct CcCase
{
    Vector4 cA, uA;
    float hA, rA;
    Vector4 cB, uB;
    float hB, rB;
};

struct CcOut
{
    Vector4 valid, normal, touching, pointA, pointB, second, pointA2, pointB2;
};

// The tolerances of the library's own examples: margin 0, τ = 0.999, ε = 1e-6.
CcOut CcOne(const CcCase& c, float margin = 0, float tau = 0.999f, float eps = 1e-6f)
{
    CcOut o;
    CapsuleCapsuleContact(o.valid, o.normal, o.touching, o.pointA, o.pointB, o.second, o.pointA2, o.pointB2,
                          c.cA, c.uA, Splat(c.hA), Splat(c.rA), c.cB, c.uB, Splat(c.hB), Splat(c.rB),
                          Splat(margin), Splat(tau), Splat(eps));
    return o;
}

// A lies along x and B along z, one unit above it: the cores are 1 apart against a radius sum of
// 1.2.
const CcCase kCcCrossing{{0, 0, 0, 0}, {1, 0, 0, 0}, 10, 0.6f, {2, 1, 0, 0}, {0, 0, 1, 0}, 10, 0.6f};
// A's end (1, 0, 0) is nearest to B's middle (3, 1, 0); the offset from B to A is (−2, −1, 0), of
// length √5.
const CcCase kCcEndOnInside{{0, 0, 0, 0}, {1, 0, 0, 0}, 1, 0.6f, {3, 1, 0, 0}, {0, 0, 1, 0}, 1, 0.6f};
const CcCase kCcParallel{{0, 0, 0, 0}, {1, 0, 0, 0}, 10, 0.6f, {5, 1, 0, 0}, {1, 0, 0, 0}, 10, 0.6f};
const CcCase kCcAntiParallel{{0, 0, 0, 0}, {1, 0, 0, 0}, 10, 0.6f, {5, 1, 0, 0}, {-1, 0, 0, 0}, 10, 0.6f};

TEST(CapsuleCapsuleContact, CrossingAxesMeetAlongTheirCommonPerpendicular)
{
    const CcOut o = CcOne(kCcCrossing);
    EXPECT_TRUE(MaskIs(o.valid, true, true, true, true));
    EXPECT_TRUE(MaskIs(o.touching, true, true, true, true));
    EXPECT_TRUE(MaskIs(o.second, false, false, false, false));
    EXPECT_TRUE(LanesNear(o.normal, 0, -1, 0, 0));
    // The surface points have passed each other: A's is at y = 0 + 0.6 and B's at 1 − 0.6, an
    // overlap of 0.2.
    EXPECT_TRUE(LanesNear(o.pointA, 2, 0.6f, 0, 0));
    EXPECT_TRUE(LanesNear(o.pointB, 2, 0.4f, 0, 0));
}

TEST(CapsuleCapsuleContact, EndOfAAgainstTheInsideOfB)
{
    const CcOut o = CcOne(kCcEndOnInside);
    const float r5 = 1.0f / std::sqrt(5.0f);
    EXPECT_TRUE(MaskIs(o.valid, true, true, true, true));
    EXPECT_TRUE(MaskIs(o.touching, false, false, false, false)); // √5 > 1.2
    EXPECT_TRUE(MaskIs(o.second, false, false, false, false));
    EXPECT_NEAR(o.normal.x, -2 * r5, 1e-6f);
    EXPECT_NEAR(o.normal.y, -r5, 1e-6f);
    EXPECT_EQ(o.normal.z, 0.0f);
    EXPECT_NEAR(o.pointA.x, 1 + 0.6f * 2 * r5, 1e-6f); // A's end (1, 0, 0), out along −n
    EXPECT_NEAR(o.pointB.x, 3 - 0.6f * 2 * r5, 1e-6f); // B's middle (3, 1, 0), out along +n
    EXPECT_NEAR(o.pointB.y, 1 - 0.6f * r5, 1e-6f);
}

TEST(CapsuleCapsuleContact, ParallelAxesGiveBothEndsOfTheirCommonStretch)
{
    // B runs from x = −5 to 15, A from −10 to 10: they face each other from −5 to 10. B's reversed
    // axis is turned to agree with A's first, so it gives the same points.
    for (const CcCase& c : {kCcParallel, kCcAntiParallel})
    {
        const CcOut o = CcOne(c);
        EXPECT_TRUE(MaskIs(o.valid, true, true, true, true));
        EXPECT_TRUE(MaskIs(o.touching, true, true, true, true));
        EXPECT_TRUE(MaskIs(o.second, true, true, true, true));
        EXPECT_TRUE(LanesNear(o.normal, 0, -1, 0, 0));
        // The order is part of the check: the first pair lies at the end toward −uA, the second at
        // the end toward +uA.
        EXPECT_TRUE(LanesNear(o.pointA, -5, 0.6f, 0, 0));
        EXPECT_TRUE(LanesNear(o.pointB, -5, 0.4f, 0, 0));
        EXPECT_TRUE(LanesNear(o.pointA2, 10, 0.6f, 0, 0));
        EXPECT_TRUE(LanesNear(o.pointB2, 10, 0.4f, 0, 0));
    }
    const CcOut a = CcOne(kCcParallel), b = CcOne(kCcAntiParallel);
    for (const auto& [x, y] : {std::pair{a.pointA, b.pointA}, std::pair{a.pointB, b.pointB},
                               std::pair{a.pointA2, b.pointA2}, std::pair{a.pointB2, b.pointB2}})
        EXPECT_TRUE(LanesEqual(x, y.x, y.y, y.z, y.w));
}

TEST(CapsuleCapsuleContact, TouchingIsStrict)
{
    // The crossing pair moved until the gap is exactly the radii's sum, 1.2.
    CcCase c = kCcCrossing;
    // 0.6f + 0.6f is exactly 1.2f, as doubling changes just the exponent, so the gap equals the
    // reach to the last bit.
    c.cB = {2, 1.2f, 0, 0};
    EXPECT_TRUE(MaskIs(CcOne(c).touching, false, false, false, false));
    EXPECT_TRUE(MaskIs(CcOne(c, 0.0078125f).touching, true, true, true, true));
}

TEST(CapsuleCapsuleContact, CollinearCoresHaveNoUsableNormal)
{
    // A covers x from −1 to 1 and B from 0.5 to 2.5 on the same line. The cores share points, so
    // the feature direction has no length and fails the test against ε.
    const CcCase c{{0, 0, 0, 0}, {1, 0, 0, 0}, 1, 0.5f, {1.5f, 0, 0, 0}, {1, 0, 0, 0}, 1, 0.5f};
    EXPECT_TRUE(MaskIs(CcOne(c).valid, false, false, false, false));
}

TEST(CapsuleCapsuleContact, VectorResultsRepeatLaneZInLaneW)
{
    const CcOut o = CcOne(kCcEndOnInside);
    // Comparing bits tells −0 from 0, which == on floats would not.
    for (const Vector4* v : {&o.normal, &o.pointA, &o.pointB, &o.pointA2, &o.pointB2})
        EXPECT_EQ(Bits(v->w), Bits(v->z));
}

// Pair k of the four in lane k of every argument.
struct CcFour
{
    // In the kernel's argument order: 0 valid, 1–3 normal, 4 touching, 5–7 pointA, 8–10 pointB, 11
    // second, 12–14 pointA2, 15–17 pointB2.
    Vector4 out[18];

    // Steps from x to lane k, which needs x, y, z and w to lie side by side as floats; k runs from
    // 0 to 3.
    static float Lane(const Vector4& v, int k) { return (&v.x)[k]; }
    static void SetLane(Vector4& v, int k, float f) { (&v.x)[k] = f; }

    explicit CcFour(const CcCase (&pairs)[4])
    {
        Vector4 args[19] = {};
        for (int k = 0; k < 4; ++k)
        {
            const CcCase& c = pairs[k];
            // Value i of pair k goes to lane k of args[i], so this list must keep the order of the
            // kernel's inputs. The last three repeat CcOne's defaults for margin, τ and ε; with
            // other values LaneMatches would compare two different problems.
            const float values[19] = {c.cA.x, c.cA.y, c.cA.z, c.uA.x, c.uA.y, c.uA.z, c.hA,
                                      c.rA,   c.cB.x, c.cB.y, c.cB.z, c.uB.x, c.uB.y, c.uB.z,
                                      c.hB,   c.rB,   0.0f,   0.999f, 1e-6f};
            for (int i = 0; i < 19; ++i)
                SetLane(args[i], k, values[i]);
        }
        const Vector4* a = args;
        Vector4* o = out;
        CapsuleCapsuleContact4(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11],
                               o[12], o[13], o[14], o[15], o[16], o[17], a[0], a[1], a[2], a[3], a[4], a[5],
                               a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17],
                               a[18]);
    }

    // Lane k of the four-pair results against one single call's results, bit for bit.
    ::testing::AssertionResult LaneMatches(int k, const CcOut& one) const
    {
        const float want[18] = {one.valid.x,   one.normal.x,  one.normal.y,  one.normal.z,  one.touching.x,
                                one.pointA.x,  one.pointA.y,  one.pointA.z,  one.pointB.x,  one.pointB.y,
                                one.pointB.z,  one.second.x,  one.pointA2.x, one.pointA2.y, one.pointA2.z,
                                one.pointB2.x, one.pointB2.y, one.pointB2.z};
        // Compared by bits because a mask of all ones reads as a NaN, which is unequal to itself
        // under ==.
        for (int i = 0; i < 18; ++i)
            if (Bits(Lane(out[i], k)) != Bits(want[i]))
                return ::testing::AssertionFailure() << "result " << i << " lane " << k << ": "
                                                     << Lane(out[i], k) << " against " << want[i];
        return ::testing::AssertionSuccess();
    }
};

TEST(CapsuleCapsuleContact4, EachLaneIsItsOwnPair)
{
    // Neighbouring lanes need different cases, so a choice that leaked from one lane into another
    // would show.
    const CcCase pairs[4] = {kCcCrossing, kCcEndOnInside, kCcParallel, kCcAntiParallel};
    const CcFour four(pairs);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(four.LaneMatches(k, CcOne(pairs[k]))) << k;
}

TEST(CapsuleCapsuleContact4, ANotANumberStaysInItsLane)
{
    CcCase broken = kCcCrossing;
    broken.cB.x = kNaN;
    const CcCase pairs[4] = {kCcCrossing, kCcEndOnInside, broken, kCcParallel};
    const CcFour four(pairs);
    EXPECT_TRUE(four.LaneMatches(0, CcOne(kCcCrossing)));
    EXPECT_TRUE(four.LaneMatches(1, CcOne(kCcEndOnInside)));
    EXPECT_TRUE(four.LaneMatches(3, CcOne(kCcParallel)));
    // The NaN has to surface here, or the matches above would say nothing about a NaN at work in
    // the kernel.
    EXPECT_TRUE(std::isnan(CcFour::Lane(four.out[5], 2))); // pointA x
}
} // namespace
