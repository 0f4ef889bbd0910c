/*
 * Checks the camera helpers, and a few vector routines they sit beside, against values worked out
 * by hand. The inputs are picked for the edges: full rings, the halves of a 64-bit word, the last
 * bit of an array and a vector too short to normalise.
 */
#include "camera/camera_utilities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/rotation_utilities.h"

namespace camera_utilities_test
{
using namespace CameraUtilities;

TEST(CameraUtilities, RingCountsStopAtTheRingSizeAndTheMeanDividesByThem)
{
    FloatRing8 ring;
    ring.Push(3.0f);
    ring.Push(-1.5f);
    ring.Push(6.0f);
    EXPECT_EQ(ring.count.x, 3.0f);
    EXPECT_EQ(ring.count.w, 3.0f);
    // (3 - 1.5 + 6) / 3 = 2.5: the divisor is the three samples pushed, not the ring's eight
    // places.
    EXPECT_FLOAT_EQ(ring.Mean().y, 2.5f);
    for (int i = 0; i < 10; ++i)
        ring.Push(float(i));
    EXPECT_EQ(ring.count.z, 8.0f);
    // Thirteen pushes in all leave the last eight, 2 to 9, with a mean of 44 / 8 = 5.5; the next
    // place is 13 mod 8 = 5.
    EXPECT_FLOAT_EQ(ring.Mean().x, (2 + 3 + 4 + 5 + 6 + 7 + 8 + 9) / 8.0f) << "the oldest are overwritten";
    EXPECT_EQ(ring.index, 5u);

    FloatRing2 two;
    two.Push(1);
    two.Push(2);
    two.Push(10);
    EXPECT_EQ(two.count.y, 2.0f);
    // The third push wraps round to place 0 and replaces the 1.
    EXPECT_EQ(two.samples[0], 10.0f);
    FloatRing4 four;
    for (int i = 0; i < 5; ++i)
        four.Push(1.0f);
    EXPECT_EQ(four.count.x, 4.0f);
    EXPECT_EQ(four.index, 1u);
}

TEST(CameraUtilities, LeadingZerosClockAndCotangent)
{
    struct Case
    {
        uint64_t value;
        uint32_t zeros;
    };
    // Covers both 32-bit halves and the step between them. In 0x0000800000000000 the top bit is
    // bit 47, so 63 - 47 = 16 zeros lead it.
    const Case cases[] = {{0, 64},
                          {1, 63},
                          {2, 62},
                          {1ull << 32, 31},
                          {~0ull, 0},
                          {0x00000000FFFFFFFFull, 32},
                          {0x0000800000000000ull, 16},
                          {0x8000000000000000ull, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CountLeadingZeros64(c.value), c.zeros) << std::hex << c.value;
    EXPECT_FLOAT_EQ(ClockToSeconds(2500000), 2.5f);
    EXPECT_FLOAT_EQ(ClockToSeconds(-750000), -0.75f);
    // 1 / tan(45) is 1 and 1 / tan(30) is the square root of 3.
    EXPECT_NEAR(HalfAngleCotangent(90.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(HalfAngleCotangent(60.0f), 1.7320508f, 1e-6f);
}

TEST(CameraUtilities, IdsBitsAndBoxes)
{
    // Only the exact marker means no id; 0 and the marker plus one are both valid.
    EXPECT_FALSE(NetworkId{0x8000000000000000ull}.IsValid());
    EXPECT_TRUE(NetworkId{0}.IsValid());
    EXPECT_TRUE(NetworkId{0x8000000000000001ull}.IsValid());
    EXPECT_FALSE(NetworkId{}.IsValid());

    uint64_t words[3] = {};
    // Bit 70 is word 1, bit 6, and bit 191 is the last bit of the third word.
    Bitset64::Set(words, 70);
    Bitset64::Set(words, 0);
    Bitset64::Set(words, 191);
    EXPECT_EQ(words[1], 1ull << 6);
    EXPECT_EQ(words[2], 1ull << 63);
    EXPECT_TRUE(Bitset64::Test(words, 70));
    EXPECT_FALSE(Bitset64::Test(words, 71));
    Bitset64::Set(words, 70, false);
    Bitset64::Clear(words, 0);
    EXPECT_EQ(words[0] | words[1], 0u);

    const Box box{{-1, 2, -3, 0}, {5, 3, 1, 2}};
    Vector4 half;
    // Half of max - min in each lane, w included: (5 + 1) / 2 = 3 and (2 - 0) / 2 = 1.
    box.HalfExtent(half);
    EXPECT_TRUE(half.x == 3 && half.y == 0.5f && half.z == 2 && half.w == 1);
}

TEST(CameraUtilities, SafeNormaliseAndTheSmallLaneRoutines)
{
    using namespace ko::math::vpu;
    Vector4 out;
    const Vector4 fallback{0, 1, 0, 0};
    // A length of 1e-06 counts as too short to give a direction, so the fallback comes back.
    Vector3SafeNormalise(out, Vector4{1e-06f, 0, 0, 0}, fallback);
    EXPECT_TRUE(IsEqual(out, fallback));
    Vector3SafeNormalise(out, Vector4{0, 0, 2, 0}, fallback);
    EXPECT_NEAR(out.z, 1.0f, 1e-7f);
    EXPECT_EQ(out.x, 0.0f);
    // The square keeps its input's sign: -3 gives -9.
    SignedSquare(out, Vector4{-3, 0.5f, 0, -0.25f});
    EXPECT_TRUE(out.x == -9 && out.y == 0.25f && out.z == 0 && out.w == -0.0625f);
    AddZX(out, Vector4{1, 2, 3, 4}, Vector4{10, 20, 30, 40});
    // z of the first plus x of the second, 3 + 10, in every lane.
    EXPECT_TRUE(IsEqual(out, 13.0f));
    EXPECT_EQ(Reciprocal(4.0f), 0.25f);
}
} // namespace camera_utilities_test
