/*
 * Pins the generator to a fixed sequence of bit patterns, so any change to the multiplier, the
 * seeding or the refill order shows up as a different float. The cases start from the default seed
 * and compare single draws, four-lane draws and the raw state with that one table. Several also
 * check the index, which decides the entry the next draw reads.
 */
#include "core/math/shake_random.h"

#include <bit>
#include <gtest/gtest.h>

namespace
{
// Comparing bit patterns rather than floats makes a difference in the last mantissa bit count.
uint32_t ShakeBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// The floats of the default seed and its next nine successors, worked out by hand from
// state * 0x5851F42D4C957F2D + 1.
constexpr uint32_t kDefaultSequence[10] = {0x3F98B09C, 0x3FDA23E0, 0x3FE21EDC, 0x3FDDEB96, 0x3F9C9A72,
                                           0x3F923D76, 0x3FDAF198, 0x3FF7F5D4, 0x3FF4AC0D, 0x3FE35748};
} // namespace

TEST(ShakeRandom, IsFortyEightBytesInMemory)
{
    // Eight floats, the 64-bit state and the index take 32 + 8 + 4 = 44 bytes, padded to 48 by the
    // alignment of the state.
    EXPECT_EQ(sizeof(ShakeRandom), 48u);
}

TEST(ShakeRandom, ResetDrawsTheDefaultSeedAndItsSuccessorsInOrder)
{
    ShakeRandom r;
    r.Reset();
    EXPECT_EQ(r.index, 0u);
    // Ten draws from a line of eight: the last two return entries refilled by the first two draws,
    // so the refill is tested along with the fill.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ShakeBits(r.NextFloat()), kDefaultSequence[i]) << i;
    // A second Reset starts over: nothing of the first run is kept.
    r.Reset();
    EXPECT_EQ(ShakeBits(r.NextFloat()), kDefaultSequence[0]);
    EXPECT_EQ(r.index, 1u);
}

TEST(ShakeRandom, SeedDropsTwoStepsThatResetDoesNot)
{
    ShakeRandom r;
    r.Seed(ShakeRandom::kDefaultSeed);
    EXPECT_EQ(r.index, 0u);
    // The two dropped steps shift the sequence by two. Eight draws use up the table, whose last
    // index is 9.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ShakeBits(r.NextFloat()), kDefaultSequence[i + 2]) << i;
}

TEST(ShakeRandom, FloatsSpanOneToBelowTwo)
{
    EXPECT_EQ(ShakeRandom::MakeFloat(0), 1.0f);
    EXPECT_EQ(ShakeBits(ShakeRandom::MakeFloat(0xFFFFFFFFu)), 0x3FFFFFFFu);
    EXPECT_LT(ShakeRandom::MakeFloat(0xFFFFFFFFu), 2.0f);
    ShakeRandom r;
    r.Reset();
    // 64 draws go round the line eight times, so most of these values come from refills.
    for (int i = 0; i < 64; ++i)
    {
        const float v = r.NextFloat();
        EXPECT_GE(v, 1.0f);
        EXPECT_LT(v, 2.0f);
    }
}

TEST(ShakeRandom, RangeAndUnitDrawsScaleTheSameValue)
{
    const float first = std::bit_cast<float>(kDefaultSequence[0]);
    const float second = std::bit_cast<float>(kDefaultSequence[1]);
    ShakeRandom r;
    r.Reset();
    EXPECT_FLOAT_EQ(r.NextFloatInRange(-3.0f, 5.0f), -3.0f + 8.0f * (first - 1.0f));
    EXPECT_EQ(r.NextUnitFloat(), second - 1.0f);
    r.Skip();
    // Two draws and one skip have each moved the index on by one; the skipped value, entry 2, is
    // lost.
    EXPECT_EQ(r.index, 3u);
    EXPECT_EQ(ShakeBits(r.NextFloat()), kDefaultSequence[3]);
}

TEST(ShakeRandom, FourLaneDrawTakesTheGroupOfTheIndexAndLeavesLaneThree)
{
    ShakeRandom r;
    r.Reset();
    KoMathVPU::Vector4 v;
    r.NextVector4(v);
    EXPECT_EQ(v.x, std::bit_cast<float>(kDefaultSequence[0]) - 1.0f);
    EXPECT_EQ(v.y, std::bit_cast<float>(kDefaultSequence[1]) - 1.0f);
    EXPECT_EQ(v.z, std::bit_cast<float>(kDefaultSequence[2]) - 1.0f);
    EXPECT_EQ(v.w, std::bit_cast<float>(kDefaultSequence[3]) - 1.0f);
    EXPECT_EQ(r.index, 3u);
    // Refilled from the two steps after the eighth: h0 = 0xE9581A56, h1 = 0xC6AE90B7.
    EXPECT_EQ(ShakeBits(r.delayLine[0]), 0x3FBA42DCu);
    // Lane 1 joins both words: the low 10 bits of h0, 0x256, shifted up by 13 give 0x4AC000, and
    // h1 >> 19 adds 0x18D5.
    EXPECT_EQ(ShakeBits(r.delayLine[1]), 0x3FCAD8D5u);
    // Lane 2 is h0 >> 9, just what a single refill makes of that word, so it equals entry 8 of the
    // table.
    EXPECT_EQ(ShakeBits(r.delayLine[2]), 0x3FF4AC0Du);
    EXPECT_EQ(ShakeBits(r.delayLine[3]), kDefaultSequence[3]) << "lane 3 is not refilled";
    // Index 3 gives group 4, then index 7 gives group 0 again.
    r.NextVector4(v);
    EXPECT_EQ(r.index, 7u);
    EXPECT_EQ(v.x, std::bit_cast<float>(kDefaultSequence[4]) - 1.0f);
    r.NextVector4(v);
    EXPECT_EQ(r.index, 3u);
    EXPECT_EQ(ShakeBits(v.x + 1.0f), 0x3FBA42DCu);
    // The next single draw repeats lane 3.
    EXPECT_EQ(r.NextFloat(), v.w + 1.0f);
}

TEST(ShakeRandom, FourLaneRangeScalesEachLane)
{
    ShakeRandom a, b;
    a.Reset();
    b.Reset();
    KoMathVPU::Vector4 unit, ranged;
    a.NextVector4(unit);
    b.NextVector4InRange(ranged, {0.0f, -1.0f, 10.0f, 2.0f}, {1.0f, 1.0f, 20.0f, 2.5f});
    EXPECT_FLOAT_EQ(ranged.x, unit.x);
    EXPECT_FLOAT_EQ(ranged.y, -1.0f + 2.0f * unit.y);
    EXPECT_FLOAT_EQ(ranged.z, 10.0f + 10.0f * unit.z);
    EXPECT_FLOAT_EQ(ranged.w, 2.0f + 0.5f * unit.w);
    // Equal states show that the ranged draw costs the same two steps as the plain one.
    EXPECT_EQ(a.state, b.state);
}

TEST(ShakeRandom, BitAndStepLeaveTheLineAndIndexAlone)
{
    ShakeRandom r;
    r.Reset();
    EXPECT_EQ(r.state, 0xE9581A5626360B98ull);
    // Bit 0 of the high word is read, not of the whole state: 0xE9581A56 is even, so the result is
    // false.
    EXPECT_FALSE(r.NextBit());
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(ShakeBits(r.NextFloat()), kDefaultSequence[0]);
    ShakeRandom s;
    s.Reset();
    // The word comes from the state before the step, so it is the high half of the value checked
    // above.
    EXPECT_EQ(s.Step(), 0xE9581A56u);
    EXPECT_EQ(s.Step(), 0xC6AE90B7u);
    EXPECT_EQ(s.index, 0u);
    EXPECT_EQ(ShakeBits(s.delayLine[7]), kDefaultSequence[7]);
}
