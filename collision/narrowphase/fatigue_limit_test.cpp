/*
 * Checks the wear limit with settings whose bounds come out as round numbers, first each method
 * alone and then the Apply and Update cycle together. Most cases write the public ratio, events or
 * excess directly to reach a state without running the steps that lead to it. Lanes often get
 * different values, to show which results are computed lane by lane and which follow lane x.
 */
#include <gtest/gtest.h>

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/narrowphase/fatigue_limit.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// scale 2, start 3, end 5, threshold 0.5, reference 4: below the threshold the bound is
// 0.5·5²·2 = 25, at it 0.5·3²·2 = 9.
FatigueLimit FlMade(float ratio)
{
    FatigueLimit f;
    f.Init(Splat(2.0f), Splat(3.0f), Splat(5.0f), Splat(0.5f), Splat(4.0f));
    // Set after Init, which would otherwise reset it to 0.
    f.ratio = Splat(ratio);
    return f;
}

TEST(FatigueLimit, InitAndClearSetTheEightVectors)
{
    FatigueLimit f;
    // Starts from nonzero values so that the zeros expected after Init must have been written by
    // it.
    f.ratio = f.excess = f.events = Splat(7.0f);
    f.Init(Splat(1.0f), Splat(2.0f), Splat(3.0f), Splat(4.0f), Splat(5.0f));
    const float want[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    // Walks the members as an array, so the expected values depend on their declaration order and
    // on there being no padding between them.
    const Vector4* rows = &f.scale;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(LanesEqual(rows[i], want[i], want[i], want[i], want[i])) << i;
    f.Clear();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(LanesEqual(rows[i], 0, 0, 0, 0)) << i;
}

TEST(FatigueLimit, TheBoundDropsAtTheThresholdAndClimbsBackTowardTheEnd)
{
    const FatigueLimit f = FlMade(0.0f);
    struct Case
    {
        float ratio, bound;
    } cases[] = {
        {0.0f, 25.0f},   {0.49f, 25.0f}, {0.5f, 9.0f}, // v = end, then v = start
        {0.75f, 12.25f},                               // u = 0.5: v = 3 + 2·0.25 = 3.5
        {1.0f, 25.0f},                                 // u = 1: v = end
    };
    for (const Case& c : cases)
    {
        Vector4 out;
        f.ComputeLimit(out, Splat(c.ratio));
        EXPECT_TRUE(LanesWithin(out, c.bound, c.bound, c.bound, c.bound, 1e-5f)) << c.ratio;
    }
    // Lane x of the ratio against lane x of the threshold decides the branch for all lanes.
    Vector4 out;
    // On their own, the three lanes at 0.75 would give 12.25.
    f.ComputeLimit(out, Vector4{0.4f, 0.75f, 0.75f, 0.75f});
    EXPECT_TRUE(LanesWithin(out, 25, 25, 25, 25, 1e-5f));
}

TEST(FatigueLimit, ApplyLimitsOnlyDemandsAtOrAboveTheBound)
{
    FatigueLimit f = FlMade(0.0f);
    Vector4 out, mask;
    // 24 is under the bound of 25, so nothing is limited or counted.
    f.Apply(nullptr, nullptr, Splat(24.0f), out, mask);
    EXPECT_TRUE(LanesEqual(out, 0, 0, 0, 0));
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    EXPECT_TRUE(LanesEqual(f.events, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(f.excess, 0, 0, 0, 0));

    // Lane x exceeds 25, so lane y is limited as well although it asks for only 20, and its excess
    // becomes 20 − 25 = −5.
    f.Apply(nullptr, nullptr, Vector4{30.0f, 20.0f, 25.0f, 40.0f}, out, mask);
    EXPECT_TRUE(LanesEqual(out, 25, 25, 25, 25));
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    EXPECT_TRUE(LanesEqual(f.events, 1, 1, 1, 1));
    EXPECT_TRUE(LanesEqual(f.excess, 5, -5, 0, 15));
    // Adds 26 − 25 = 1 to each lane's excess, on top of the first call's.
    f.Apply(nullptr, nullptr, Splat(26.0f), out, mask);
    EXPECT_TRUE(LanesEqual(f.events, 2, 2, 2, 2));
    EXPECT_TRUE(LanesEqual(f.excess, 6, -4, 1, 16));
}

TEST(FatigueLimit, FullyWornAppliesNothing)
{
    for (const float ratio : {1.0f, 1.5f})
    {
        FatigueLimit f = FlMade(ratio);
        // The 9s show that Apply writes zeros even when it returns early.
        Vector4 out = Splat(9.0f), mask = Splat(9.0f);
        f.Apply(nullptr, nullptr, Splat(1000.0f), out, mask);
        EXPECT_TRUE(LanesEqual(out, 0, 0, 0, 0));
        EXPECT_TRUE(MaskIs(mask, false, false, false, false));
        EXPECT_TRUE(LanesEqual(f.events, 0, 0, 0, 0));
    }
}

TEST(FatigueLimit, UpdateFoldsTheExcessInOrDecays)
{
    FatigueLimit f = FlMade(0.0f);
    f.ratio = Vector4{0.2f, 0.2f, 0.05f, 0.9f};
    // Normaliser 0.5·4²·2·events = 16·events.
    f.events = Vector4{1.0f, 0.0f, 0.0f, 2.0f};
    // Lanes y and z hold an excess without an event, so their 3 must be dropped and only the decay
    // applies.
    f.excess = Vector4{4.0f, 3.0f, 3.0f, 32.0f};
    f.Update(Splat(0.1f), nullptr);
    // 0.2 + 4/16; 0.2 − 0.1; max(0, 0.05 − 0.1); min(1, 0.9 + 32/32).
    EXPECT_TRUE(LanesWithin(f.ratio, 0.45f, 0.1f, 0.0f, 1.0f, 1e-6f));
    EXPECT_TRUE(LanesEqual(f.excess, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(f.events, 0, 0, 0, 0));
}

TEST(FatigueLimit, RepeatedLimitingWearsTheLimitOut)
{
    FatigueLimit f = FlMade(0.0f);
    Vector4 out, mask;
    // One pass is enough: the excess 41 − 25 = 16 over the normaliser 16 takes the ratio from 0 to
    // 1. The step count only keeps a failing limit from looping forever.
    for (int step = 0; step < 10 && f.ratio.x < 1.0f; ++step)
    {
        f.Apply(nullptr, nullptr, Splat(41.0f), out, mask); // excess 16 below the threshold
        f.Update(Splat(0.0f), nullptr);
    }
    EXPECT_TRUE(LanesEqual(f.ratio, 1, 1, 1, 1));
    // The same demand that was limited before now passes with an empty mask, because the ratio has
    // reached 1.
    f.Apply(nullptr, nullptr, Splat(41.0f), out, mask);
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
}
} // namespace
