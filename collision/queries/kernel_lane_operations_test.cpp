/*
 * Runs the four-lane helpers on hand-worked inputs and compares the result lane by lane. Numeric
 * results go through a float comparison with a small tolerance, while masks and packed integers
 * are compared as raw bits. Inputs mostly differ from lane to lane, so a value that lands in the
 * wrong place shows up. The refinement tests first check a single step on chosen estimates, then
 * the full reciprocal square root that starts from the hardware estimate.
 */
#include "collision/queries/kernel_lane_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace ko::collision::KernelLanes;

namespace
{
// EXPECT_FLOAT_EQ allows 4 units in the last place, takes -0 as equal to 0 and fails on NaN, so
// masks need LaneBits instead.
void ExpectLanes(const Vector4& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Copies the bits unchanged, a into x and d into w; putting the integers in as floats would
// convert their values.
Vector4 FromBits(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t bits[4] = {a, b, c, d};
    Vector4 v;
    std::memcpy(&v, bits, sizeof v);
    return v;
}

// lane must be 0 to 3. A mask lane with all bits set is a NaN when read as a float and would not
// even equal itself, hence the integer view.
uint32_t LaneBits(const Vector4& v, int lane)
{
    uint32_t bits[4];
    std::memcpy(bits, &v, sizeof bits);
    return bits[lane];
}
} // namespace

TEST(KernelLanes, PermutationsAndBlendsPlaceEachLane)
{
    const Vector4 v{1.5f, -2.25f, 3.75f, 8.0f};
    ExpectLanes(PermuteXZYW(&v), 1.5f, 3.75f, -2.25f, 8.0f);
    ExpectLanes(PermuteYZXW(&v), -2.25f, 3.75f, 1.5f, 8.0f);
    ExpectLanes(PermuteYZWX(&v), -2.25f, 3.75f, 8.0f, 1.5f);
    ExpectLanes(PermuteXYZW(&v), 1.5f, -2.25f, 3.75f, 8.0f);
    // The name lists the source lane for each output lane: w goes first, then x, y and z.
    ExpectLanes(PermuteWXYZ(&v), 8.0f, 1.5f, -2.25f, 3.75f);
    ExpectLanes(PermuteZWXY(&v), 3.75f, 8.0f, 1.5f, -2.25f);

    const Vector4 a{1.0f, 2.0f, 3.0f, 4.0f};
    // All of b is negative and all of a positive, so the sign tells which input a lane came from.
    const Vector4 b{-5.0f, -6.0f, -7.0f, -9.0f};
    ExpectLanes(BlendFirstLane(&a, &b), -5.0f, 2.0f, 3.0f, 4.0f);
    ExpectLanes(BlendFirstTwoLanes(&a, &b), -5.0f, -6.0f, 3.0f, 4.0f);
    ExpectLanes(BlendFirstThreeLanes(&a, &b), -5.0f, -6.0f, -7.0f, 4.0f);
}

TEST(KernelLanes, SplatsReadTheNamedLane)
{
    alignas(16) unsigned char bytes[32] = {};
    const float x = -17.125f;
    // Offset 3 from an aligned start suits neither a vector nor a float, so only a bytewise copy
    // may read it.
    std::memcpy(bytes + 3, &x, sizeof x);
    ExpectLanes(SplatXUnaligned(bytes + 3), x, x, x, x);

    const Vector4 record[2] = {{1.0f, 2.0f, 3.0f, 4.5f}, {5.0f, 6.0f, 7.0f, -8.5f}};
    ExpectLanes(SplatWOfFirst(record), 4.5f, 4.5f, 4.5f, 4.5f);
    ExpectLanes(SplatWOfSecond(record), -8.5f, -8.5f, -8.5f, -8.5f);
}

TEST(KernelLanes, PackedIntegersConvert)
{
    // The arithmetic shift by 24 drops the low bits and keeps the sign: 0x80FFFFFF becomes
    // 0xFFFFFF80, which is -128.
    const Vector4 packed = FromBits(0x7F123456u, 0x80FFFFFFu, 0xFE000001u, 0x01ABCDEFu);
    const Vector4 top = SignExtendTopBytes(&packed);
    EXPECT_EQ(int32_t(LaneBits(top, 0)), 127);
    EXPECT_EQ(int32_t(LaneBits(top, 1)), -128);
    EXPECT_EQ(int32_t(LaneBits(top, 2)), -2);
    EXPECT_EQ(int32_t(LaneBits(top, 3)), 1);

    // 16777217 is 2^24 + 1, which a float cannot hold; the tie rounds to the even neighbour,
    // 16777216.
    const Vector4 ints = FromBits(uint32_t(-3), 7u, 0u, 16777217u);
    ExpectLanes(IntegersToFloats(&ints), -3.0f, 7.0f, 0.0f, 16777216.0f);
}

TEST(KernelLanes, UnitIntervalMaskAndEpsilon)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both ends of the interval count as inside. Comparisons with NaN are false, so that lane is
    // clear.
    const Vector4 v{0.0f, 1.0f, 1.0001f, nan};
    const Vector4 mask = InUnitInterval(&v);
    EXPECT_EQ(LaneBits(mask, 0), 0xFFFFFFFFu);
    EXPECT_EQ(LaneBits(mask, 1), 0xFFFFFFFFu);
    EXPECT_EQ(LaneBits(mask, 2), 0u);
    EXPECT_EQ(LaneBits(mask, 3), 0u);
    // -0.0 compares equal to 0 and so is inside, while -1e-9 is outside: the lower bound has no
    // tolerance.
    const Vector4 below{-1e-9f, 0.5f, -0.0f, 2.0f};
    Vector4 out;
    InUnitInterval(&out, &below);
    EXPECT_EQ(LaneBits(out, 0), 0u);
    EXPECT_EQ(LaneBits(out, 1), 0xFFFFFFFFu);
    EXPECT_EQ(LaneBits(out, 2), 0xFFFFFFFFu);
    EXPECT_EQ(LaneBits(out, 3), 0u);

    // The exponent field of 0x34000000 is 104, and 104 - 127 = -23 with a zero mantissa gives
    // exactly 2^-23.
    Epsilon(&out);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(LaneBits(out, lane), 0x34000000u); // 1.1920929e-7
}

TEST(KernelLanes, TransposeGivesOnePointPerLane)
{
    const Vector4 x[4] = {{1, 2, 3, 4}, {10, 20, 30, 40}, {-1, -2, -3, -4}, {0.5f, 1.5f, 2.5f, 3.5f}};
    const Vector4 y[4] = {{5, 6, 7, 8}, {50, 60, 70, 80}, {-5, -6, -7, -8}, {4.5f, 5.5f, 6.5f, 7.5f}};
    const Vector4 z[4] = {{9, 11, 12, 13}, {90, 110, 120, 130}, {-9, -11, -12, -13}, {8.5f, 9.5f, 10.5f, 11.5f}};
    Vector4 out[4][4];
    TransposeFour(&x[0], &y[0], &z[0], out[0], &x[1], &y[1], &z[1], out[1], &x[2], &y[2], &z[2], out[2], &x[3], &y[3],
                  &z[3], out[3]);
    // Lanes x, y and z carry the point; nothing reads w.
    const float expect[4][4][3] = {
        {{1, 5, 9}, {2, 6, 11}, {3, 7, 12}, {4, 8, 13}},
        {{10, 50, 90}, {20, 60, 110}, {30, 70, 120}, {40, 80, 130}},
        {{-1, -5, -9}, {-2, -6, -11}, {-3, -7, -12}, {-4, -8, -13}},
        {{0.5f, 4.5f, 8.5f}, {1.5f, 5.5f, 9.5f}, {2.5f, 6.5f, 10.5f}, {3.5f, 7.5f, 11.5f}},
    };
    // t picks the triple and k the point: out[1][2] takes lane 2 of x[1], y[1] and z[1], giving
    // (30, 70, 120).
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(out[t][k].x, expect[t][k][0]) << t << ' ' << k;
            EXPECT_FLOAT_EQ(out[t][k].y, expect[t][k][1]) << t << ' ' << k;
            EXPECT_FLOAT_EQ(out[t][k].z, expect[t][k][2]) << t << ' ' << k;
        }
}

TEST(KernelLanes, RefinementIsOneNewtonStep)
{
    // y + 0.5 y (1 - x y^2) worked by hand for each lane.
    const Vector4 x{4.0f, 9.0f, 0.25f, 2.0f};
    // Lane x: 0.4 + 0.2 (1 - 4 * 0.16) = 0.472, closer to 0.5. Lane z starts too high and comes
    // down: 2.5 + 1.25 (1 - 1.5625) = 1.796875.
    const Vector4 y{0.4f, 0.3f, 2.5f, 0.7f};
    ExpectLanes(Refine(&x, &y), 0.472f, 0.3285f, 1.796875f, 0.707f);

    Vector4 o1, o2, o3;
    const Vector4 x2{16.0f, 1.0f, 100.0f, 0.01f};
    const Vector4 y2{0.25f, 1.0f, 0.1f, 10.0f}; // exact estimates stay put
    // The three triples have different answers, so crossed arguments would show. The swapped one
    // starts far from its root and even turns negative in lane x, 4 + 2 * -5.4 = -6.8, since a
    // step does no range check.
    RefineThree(&x, &y, &o1, &x2, &y2, &o2, &y, &x, &o3);
    ExpectLanes(o1, 0.472f, 0.3285f, 1.796875f, 0.707f);
    ExpectLanes(o2, 0.25f, 1.0f, 0.1f, 10.0f);
    // x and y swapped: 4 + 2 (1 - 0.4 * 16) ... per lane.
    ExpectLanes(o3, 4.0f + 2.0f * (1.0f - 0.4f * 16.0f), 9.0f + 4.5f * (1.0f - 0.3f * 81.0f),
                0.25f + 0.125f * (1.0f - 2.5f * 0.0625f), 2.0f + 1.0f * (1.0f - 0.7f * 4.0f));

    const Vector4 r{4.0f, 0.0625f, 3.0f, 12345.0f};
    Vector4 a, b, c;
    ReciprocalSqrtThree(&r, &a, &x, &b, &x2, &c);
    const float want[4] = {0.5f, 4.0f, 1.0f / std::sqrt(3.0f), 1.0f / std::sqrt(12345.0f)};
    const float got[4] = {a.x, a.y, a.z, a.w};
    // The hardware estimate is within about 3.7e-4 relative; one step squares that to roughly
    // 2e-7, so 2e-6 leaves room for rounding but fails an unrefined estimate.
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(got[lane], want[lane], want[lane] * 2e-6f) << lane;
    EXPECT_NEAR(b.y, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(c.w, 10.0f, 2e-5f);
}

TEST(KernelLanes, VectorPairRecords)
{
    Vector4 record[3] = {};
    const Vector4 p{1, -2, 3, -4};
    const Vector4 q{0.5f, 0.25f, -0.125f, 8};
    // The setters return a reference to the argument, not to the copy in the record, hence the
    // comparison of addresses.
    EXPECT_EQ(&SetFirst(record, p), &p);
    EXPECT_EQ(&SetSecond(record, q), &q);
    Vector4 out;
    GetFirst(record, &out);
    ExpectLanes(out, 1, -2, 3, -4);
    GetSecond(record, &out);
    ExpectLanes(out, 0.5f, 0.25f, -0.125f, 8);
    // The answer is a byte offset, 16 * 2 = 32, not an index.
    EXPECT_EQ(SetElement(record, 2, q), 32u);
    ExpectLanes(record[2], 0.5f, 0.25f, -0.125f, 8);
    ExpectLanes(record[1], 0.5f, 0.25f, -0.125f, 8);
    EXPECT_EQ(SetElement(record, 0, q), 0u);

    unsigned char bytes[40] = {};
    // Offset 5 is unaligned; 5 + 16 = 21 bytes stay within the 40.
    std::memcpy(bytes + 5, &p, sizeof p);
    GetFirstUnaligned(bytes + 5, &out);
    ExpectLanes(out, 1, -2, 3, -4);
    // The first word is p.x, and 1.0f has the bits 0x3F800000.
    EXPECT_EQ(FirstWord(bytes + 5), 0x3F800000u);

    record[0] = p;
    EXPECT_EQ(Construct(record), record);
    ExpectLanes(record[0], 1, -2, 3, -4);
    EXPECT_EQ(Construct(static_cast<void*>(bytes)), bytes);
}
