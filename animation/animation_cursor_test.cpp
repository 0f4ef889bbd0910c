/*
 * Checks how a cursor turns a time into two key indices, their addresses and a fraction, and how
 * wrapping and restarting feed that lookup. Clip and Bound build a clip and a cursor with just the
 * fields the cursor reads, and each test then sets the time directly or through Advance or
 * Restart. The edge cases are negative, huge and NaN times, clips with one key or none, and a
 * cursor without a clip.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "animation/animation_cursor.h"

namespace animation_cursor_test
{
// The key address serves only for arithmetic: SetTime computes key pointers but reads no key, so
// nothing has to exist at 0x1000.
AnimationClip Clip(uint32_t keys, uint32_t stride = 16, uint32_t keysAt = 0x1000)
{
    AnimationClip clip{};
    clip.keyCount = keys;
    clip.keyStride = stride;
    clip.keysPerSecond = 4.0f;
    clip.keys.SetRaw(keysAt);
    return clip;
}

// The cursor keeps the clip's address, so the clip must outlive it. end stays 0, which means
// Advance does not wrap until a test sets it or calls Restart.
AnimationCursor Bound(const AnimationClip& clip, float secondsPerKey = 0.25f, float start = 0.0f)
{
    AnimationCursor c;
    c.clip = &clip;
    c.keysPerSecond = 1.0f / secondsPerKey;
    c.secondsPerKey = secondsPerKey;
    c.start = start;
    return c;
}

TEST(AnimationCursorSetTime, KeysTruncateTheFractionFloorsAndKeyPointersFollowTheStride)
{
    struct Case
    {
        uint32_t keys;
        float start, t;
        uint32_t a, b;
        float fraction;
    };
    // 4 keys a second. u = -1.5 truncates to -1 (0xFFFFFFFF mod N), its floor is -2.
    const Case cases[] = {
        {7, 0.0f, 0.0f, 0, 1, 0.0f},       {1, 0.0f, 0.0f, 0, 0, 0.0f},    {7, 2.0f, 2.0f, 0, 1, 0.0f},
        {7, 0.0f, 1.0f, 4, 5, 0.0f},       {3, 0.0f, 1.0f, 1, 2, 0.0f},    {7, 0.0f, 1.1f, 4, 5, 0.4f},
        {7, 0.0f, -0.0625f, 0, 1, 0.75f},  {7, 0.0f, -0.375f, 3, 0, 0.5f}, {5, 0.0f, -0.375f, 0, 0, 0.5f},
        {7, 0.0f, 1.75f, 0, 1, 0.0f},      {6, 1.0f, 1.8125f, 3, 4, 0.25f},
    };
    // For t = -0.375, n is 0xFFFFFFFF and n + 1 wraps to 0. With 7 keys that gives 4294967295 mod
    // 7 = 3 and then 0; with 5 keys both are 0. The fraction is -1.5 - (-2) = 0.5 either way.
    for (const Case& k : cases)
    {
        const AnimationClip clip = Clip(k.keys, 24);
        AnimationCursor c = Bound(clip, 0.25f, k.start);
        c.SetTime(k.t);
        EXPECT_EQ(c.time, k.t);
        EXPECT_EQ(c.GetKeyIndexA(), k.a) << k.keys << " " << k.t;
        EXPECT_EQ(c.GetKeyIndexB(), k.b) << k.keys << " " << k.t;
        EXPECT_NEAR(c.GetFraction(), k.fraction, 2e-6f) << k.keys << " " << k.t;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.GetKeyA()), 0x1000u + 24u * k.a);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.GetKeyB()), 0x1000u + 24u * k.b);
    }
}

TEST(AnimationCursorSetTime, ATimeOutsideTheIntegerRangeOrNaNGivesKeyZero)
{
    const AnimationClip clip = Clip(7);
    AnimationCursor c = Bound(clip);
    c.SetTime(NAN);
    EXPECT_EQ(c.keyIndexA, 0u);
    EXPECT_EQ(c.keyIndexB, 1u);
    EXPECT_TRUE(std::isnan(c.fraction));
    c.SetTime(1e30f); // u = 4e30 lies past 2^63: 0x8000... keeps 0 in its low word
    EXPECT_EQ(c.keyIndexA, 0u);
    EXPECT_EQ(c.keyIndexB, 1u);
    // 2^32 + 3 keys in: the low 32 bits of the 64-bit truncation.
    c.SetTime(float(4294967296.0 + 2048.0) * 0.25f);
    // Floats just above 2^32 are 512 apart, so the added 2048 survives exactly; 2048 mod 7 is 4.
    EXPECT_EQ(c.keyIndexA, 2048u % 7u);
}

TEST(AnimationCursorSetTime, PastTwoToTheTwentyThreeTheRoundingIsNoLongerExact)
{
    // u = 2^23 + 1 is odd and u + 2^23 rounds down to an even value: the fraction comes out 1.
    const AnimationClip clip = Clip(7);
    AnimationCursor c = Bound(clip, 1.0f);
    // The sum 16777217 has no float and rounds to the even 16777216, so the floor becomes 8388608,
    // one below u. For 8388610 the sum is exact.
    c.SetTime(8388609.0f);
    EXPECT_EQ(c.fraction, 1.0f);
    c.SetTime(8388610.0f);
    EXPECT_EQ(c.fraction, 0.0f);
}

TEST(AnimationCursorSetTime, WithoutAClipOnlyTheTimeMoves)
{
    AnimationCursor c;
    c.secondsPerKey = 0.25f;
    c.keyIndexA = 3;
    c.SetTime(1.0f);
    EXPECT_EQ(c.time, 1.0f);
    EXPECT_EQ(c.keyIndexA, 3u);
    EXPECT_EQ(c.keyA, nullptr);
    // A clip with no keys must return early, before the index is taken modulo the key count.
    const AnimationClip none = Clip(0);
    c.clip = &none;
    c.SetTime(2.0f);
    EXPECT_EQ(c.time, 2.0f);
    EXPECT_EQ(c.keyIndexA, 3u);
}

TEST(AnimationCursorAdvance, WrapsByTheEndTruncatingTowardZero)
{
    struct Case
    {
        float end, from, dt, expected, tolerance;
    };
    const Case cases[] = {
        {2.0f, 1.9f, 0.3f, 0.2f, 1e-6f}, {2.0f, 1.9f, 0.1f, 0.0f, 0.0f},    {2.0f, 0.5f, -1.0f, -0.5f, 0.0f},
        {2.0f, 0.5f, 3.75f, 0.25f, 0.0f}, {0.0f, 0.5f, 7.25f, 7.75f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {2.0f, -3.0f, 0.5f, -0.5f, 0.0f},
    };
    const AnimationClip clip = Clip(9);
    for (const Case& k : cases)
    {
        AnimationCursor c = Bound(clip);
        c.end = k.end;
        c.time = k.from;
        c.Advance(k.dt);
        EXPECT_NEAR(c.time, k.expected, k.tolerance) << k.end << " " << k.from << " " << k.dt;
        // Exact cases compare bits as well, since 0 and -0 are equal as floats. With an end of 0
        // the product is a zero that must not change the time or its sign.
        if (k.tolerance == 0.0f)
        {
            EXPECT_EQ(std::bit_cast<uint32_t>(c.time), std::bit_cast<uint32_t>(k.expected)) << k.from;
        }
    }
}

TEST(AnimationCursorAdvance, AQuotientPastTheIntegerRangeGrowsTheTimeInstead)
{
    const AnimationClip clip = Clip(9);
    AnimationCursor c = Bound(clip);
    c.end = 1.0f;
    c.Advance(3.0e9f);
    // q = -2147483648: t = 3e9 + 2147483648.
    EXPECT_EQ(c.time, 3.0e9f + 2147483648.0f);
    EXPECT_NEAR(c.time, 5.15e9f, 0.01e9f);
}

TEST(AnimationCursorAdvance, SetsTheKeysOfTheWrappedTime)
{
    const AnimationClip clip = Clip(9);
    AnimationCursor c = Bound(clip);
    c.Restart(0.0f);
    EXPECT_EQ(c.end, 2.0f);
    c.time = 1.75f;
    c.Advance(0.5f); // 2.25 wraps to 0.25: key 1
    EXPECT_EQ(c.time, 0.25f);
    EXPECT_EQ(c.keyIndexA, 1u);
    EXPECT_EQ(c.keyIndexB, 2u);
    c.Advance(0.125f);
    EXPECT_EQ(c.keyIndexA, 1u);
    EXPECT_FLOAT_EQ(c.fraction, 0.5f);
}

TEST(AnimationCursorRestart, EndLiesTheKeysSpanAfterTheStart)
{
    struct Case
    {
        uint32_t keys;
        float secondsPerKey, t0, end;
    };
    // Zero keys: the count minus one wraps on 32 bits.
    const Case cases[] = {{9, 0.25f, 1.5f, 3.5f}, {1, 0.5f, 2.0f, 2.0f}, {0, 1.0f, 0.0f, 4294967295.0f}};
    // Nine keys span eight gaps: 1.5 + 8 * 0.25 = 3.5. A single key has no span, so the end equals
    // the start.
    for (const Case& k : cases)
    {
        const AnimationClip clip = Clip(k.keys);
        AnimationCursor c = Bound(clip, k.secondsPerKey);
        c.time = 7.0f;
        c.Restart(k.t0);
        EXPECT_EQ(c.time, k.t0) << k.keys;
        EXPECT_EQ(c.start, k.t0) << k.keys;
        EXPECT_EQ(c.end, k.end) << k.keys;
    }
    AnimationCursor unbound;
    unbound.Restart(3.0f);
    EXPECT_EQ(unbound.end, 3.0f);
    EXPECT_EQ(unbound.start, 3.0f);
}
} // namespace animation_cursor_test
