/*
 * Checks the kernels of all three sets against worked numbers and against each other, and the
 * processor selection against a made-up processor. A kernel test takes a table from
 * MakeKernelTable, asks it for its coefficient layout, places values by raster position and runs
 * the kernels on aligned blocks. Layout and transform must come from the same set, as a stored
 * word means a different coefficient elsewhere. ClearSimdState follows the kernel calls because
 * MMX code occupies the x87 registers. Two pieces of state are shared: the installed table, which
 * tests set back to the plain set, and the fake processor, which is filled before each probe.
 */
#include "ui/video/vp6_kernels.h"
#include "ui/video/vp6_quantiser.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace Vp6
{
namespace
{
const KernelSet kAllSets[] = {KernelSet::Plain, KernelSet::Mmx, KernelSet::Sse2};

const char* SetName(KernelSet set)
{
    return set == KernelSet::Plain ? "plain" : (set == KernelSet::Mmx ? "mmx" : "sse2");
}

// The SSE2 kernels load and store blocks with aligned instructions, which fault on other
// addresses, so a bare int16_t array on the stack won't do. The block starts at zero, so tests set
// just the entries they need.
struct alignas(16) AlignedBlock
{
    int16_t v[64] = {};
};

// A coefficient block in the set's own layout, from (raster position, dequantised value) pairs,
// with every factor 1 so the stored value is the dequantised value.
struct Coefficients
{
    AlignedBlock coefficients;
    AlignedBlock factors;
};

Coefficients MakeCoefficients(KernelSet set, std::initializer_list<std::pair<int, int16_t>> values)
{
    // The layout comes from the same set that will run the transform. Raster position 13, for
    // example, is stored at 13 for MMX but at 41 for SSE2. Positions not listed stay zero.
    Vp6Quantiser q;
    MakeKernelTable(set).BuildCoefficientLayout(q);
    Coefficients c;
    for (int i = 0; i < 64; ++i)
        c.factors.v[i] = 1;
    for (auto [raster, value] : values)
        c.coefficients.v[q.rasterToStorage[raster]] = value;
    return c;
}

std::array<int16_t, 64> Transform(KernelSet set, int n, const Coefficients& c)
{
    const KernelTable table = MakeKernelTable(set);
    AlignedBlock residual;
    // Every residual entry starts as 0x5555 (21845), so a transform that leaves a lane unwritten
    // fails the comparison instead of passing on a lucky zero.
    std::memset(residual.v, 0x55, sizeof residual.v);
    // The count n picks the slot, and with it the kernel. It isn't checked against the block, so a
    // test can run the same coefficients through different kernels.
    table.inverseTransform[n](c.coefficients.v, c.factors.v, residual.v);
    table.ClearSimdState();
    std::array<int16_t, 64> out;
    std::memcpy(out.data(), residual.v, sizeof residual.v);
    return out;
}

TEST(Vp6KernelTables, ConstantsMatchTheirLiterals)
{
    const uint8_t firstTen[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};
    for (int z = 0; z < 10; ++z)
        EXPECT_EQ(kZigzag[z], firstTen[z]) << z;
    // 64 entries that between them reach all 64 positions can't repeat one, so this shows that the
    // scan is a permutation.
    bool seen[64] = {};
    for (int z = 0; z < 64; ++z)
        seen[kZigzag[z]] = true;
    for (int p = 0; p < 64; ++p)
        EXPECT_TRUE(seen[p]) << p;
    const int32_t cosines[7] = {64277, 60547, 54491, 46341, 36410, 25080, 12785};
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(IdctCosines[k], cosines[k - 1]);
    // Each pair totals 128, which the filter's shift by 7 divides out again, so a flat area keeps
    // its value.
    const uint8_t taps[8][2] = {{128, 0}, {112, 16}, {96, 32}, {80, 48},
                                {64, 64}, {48, 80},  {32, 96}, {16, 112}};
    for (int f = 0; f < 8; ++f)
    {
        EXPECT_EQ(BilinearTaps[f][0], taps[f][0]);
        EXPECT_EQ(BilinearTaps[f][1], taps[f][1]);
    }
    InstallKernelSet(KernelSet::Plain);
    // Row k - 1 holds C(k), and the last row holds the rounding term 8. 64277 doesn't fit in a
    // signed lane, so it is stored as 64277 - 65536 = -1259.
    EXPECT_EQ(MmxIdctConstants[0][0], int16_t(64277));
    EXPECT_EQ(MmxIdctConstants[6][3], 12785);
    EXPECT_EQ(MmxIdctConstants[7][2], 8);
}

// Counts 0 and 1 share the DC kernel, 2 to 10 the sparse one and 11 to 64 the full one. The limits
// are tested on both sides because the kernels don't give identical output: a DC of 113 yields 4
// from slot 1 and 3 from slot 2.
TEST(Vp6KernelTables, TransformSlotsFollowTheCount)
{
    for (KernelSet set : kAllSets)
    {
        const KernelTable t = MakeKernelTable(set);
        EXPECT_EQ(t.inverseTransform[0], t.inverseTransform[1]) << SetName(set);
        EXPECT_NE(t.inverseTransform[1], t.inverseTransform[2]) << SetName(set);
        for (int n = 2; n <= 10; ++n)
            EXPECT_EQ(t.inverseTransform[n], t.inverseTransform[2]) << n;
        EXPECT_NE(t.inverseTransform[10], t.inverseTransform[11]) << SetName(set);
        for (int n = 11; n <= 64; ++n)
            EXPECT_EQ(t.inverseTransform[n], t.inverseTransform[11]) << n;
    }
    const KernelTable plain = MakeKernelTable(KernelSet::Plain);
    EXPECT_EQ(plain.inverseTransform[1], &Plain::InverseDctDc);
    EXPECT_EQ(plain.inverseTransform[9], &Plain::InverseDct10);
    EXPECT_EQ(plain.inverseTransform[63], &Plain::InverseDctFull);
    const KernelTable mmx = MakeKernelTable(KernelSet::Mmx);
    const KernelTable sse2 = MakeKernelTable(KernelSet::Sse2);
    // The SSE2 set borrows two kernels of the MMX set and shares its state clear.
    EXPECT_EQ(sse2.CopyBlockWide, mmx.CopyBlockWide);
    EXPECT_EQ(sse2.ReconstructPredicted, mmx.ReconstructPredicted);
    EXPECT_EQ(sse2.ClearSimdState, mmx.ClearSimdState);
    EXPECT_NE(sse2.ReconstructCopy, mmx.ReconstructCopy);
    EXPECT_NE(sse2.ReconstructIntra, mmx.ReconstructIntra);
    EXPECT_NE(sse2.PredictBlockFiltered, mmx.PredictBlockFiltered);
    EXPECT_NE(mmx.ClearSimdState, plain.ClearSimdState);
    EXPECT_EQ(sse2.set, KernelSet::Sse2);
}

// Intra expects the residual + 128 and copy the reference + residual, both clamped to 0 to 255.
// Residual 10 with reference 250 gives 138 and, from 260, 255; residual -128 with reference 200
// gives 0 and 72.
TEST(Vp6Reconstruct, ClampsEverySet)
{
    struct Case
    {
        int16_t residual;
        uint8_t reference;
        uint8_t intra;
        uint8_t copy;
    };
    const Case cases[] = {
        {-200, 100, 0, 0},   {0, 77, 128, 77}, {127, 128, 255, 255}, {300, 0, 255, 255},
        {10, 250, 138, 255}, {-5, 3, 123, 0},  {-128, 200, 0, 72},   {-1, 0, 127, 0},
    };
    for (KernelSet set : kAllSets)
    {
        const KernelTable t = MakeKernelTable(set);
        AlignedBlock residual, scratch, prediction;
        // A stride wider than the block leaves 16 bytes after each row that must keep their 0xEE
        // fill.
        const int32_t stride = 24;
        std::vector<uint8_t> reference(8 * stride), intra(8 * stride, 0xEE), copy(8 * stride, 0xEE),
            predicted(8 * stride, 0xEE);
        for (int i = 0; i < 64; ++i)
        {
            // The index comes to (5 x column + row) mod 8. Since 5 and 8 share no factor, each row
            // holds all eight cases, and the shift by row takes every case through every column,
            // so each SIMD lane meets each case.
            const Case& c = cases[(i * 5 + i / 8) % 8];
            residual.v[i] = c.residual;
            prediction.v[i] = c.reference;
            reference[(i / 8) * stride + i % 8] = c.reference;
        }
        t.ReconstructIntra(scratch.v, intra.data(), residual.v, stride);
        t.ReconstructCopy(scratch.v, copy.data(), reference.data(), residual.v, stride);
        // The copies are taken after the intra and copy kernels have run, so the comparisons below
        // cover ReconstructPredicted alone.
        const AlignedBlock predictionBefore = prediction, residualBefore = residual;
        t.ReconstructPredicted(prediction.v, residual.v, predicted.data(), stride);
        t.ClearSimdState();
        EXPECT_EQ(0, std::memcmp(prediction.v, predictionBefore.v, sizeof prediction.v)) << SetName(set);
        EXPECT_EQ(0, std::memcmp(residual.v, residualBefore.v, sizeof residual.v)) << SetName(set);
        for (int i = 0; i < 64; ++i)
        {
            const Case& c = cases[(i * 5 + i / 8) % 8];
            const size_t at = size_t((i / 8) * stride + i % 8);
            EXPECT_EQ(intra[at], c.intra) << SetName(set) << " " << i;
            EXPECT_EQ(copy[at], c.copy) << SetName(set) << " " << i;
            EXPECT_EQ(predicted[at], c.copy) << SetName(set) << " " << i;
        }
        // Only 8 bytes a row are written.
        EXPECT_EQ(intra[8], 0xEE);
        // This is the byte just past the block in its last row; the next check looks at the last
        // byte before row 2.
        EXPECT_EQ(copy[7 * stride + 8], 0xEE);
        EXPECT_EQ(predicted[stride + 23], 0xEE);
    }
}

// The scratch block receives the sums before clamping. Residuals run from -200 to 63 x 7 - 200 =
// 241, so intra leaves -200 + 128 = -72 and 241 + 128 = 369 there. With a reference of 9, entry 1
// sums to -193 + 9 = -184 and is written out as 0, while entry 63 gives 250.
TEST(Vp6Reconstruct, PlainSetWritesItsSumsIntoTheScratchBlock)
{
    AlignedBlock residual, scratch;
    for (int i = 0; i < 64; ++i)
        residual.v[i] = int16_t(i * 7 - 200);
    std::vector<uint8_t> out(64), reference(64, 9);
    std::memset(scratch.v, 0x7F, sizeof scratch.v);
    Plain::ReconstructIntra(scratch.v, out.data(), residual.v, 8);
    EXPECT_EQ(scratch.v[0], -72);
    EXPECT_EQ(scratch.v[63], 369);
    std::memset(scratch.v, 0x7F, sizeof scratch.v);
    Plain::ReconstructCopy(scratch.v, out.data(), reference.data(), residual.v, 8);
    EXPECT_EQ(scratch.v[1], -184);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[63], 250);
}

// The expected numbers include the truncation of every multiply, so they differ from an exact
// inverse transform. Each block runs through several slots, which pins down both where the kernels
// agree and where they don't.
TEST(Vp6InverseTransform, PartCasesInEverySet)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int16_t>> values;
        int n;
        std::array<int16_t, 64> expected;
    };
    auto flat = [](int16_t v)
    {
        std::array<int16_t, 64> a;
        a.fill(v);
        return a;
    };
    // A coefficient in row 0 varies along the row alone, so one row repeated eight times describes
    // the block; the next helper does the same for column 0.
    auto rows = [](std::array<int16_t, 8> row)
    {
        std::array<int16_t, 64> a;
        for (int i = 0; i < 64; ++i)
            a[i] = row[i % 8];
        return a;
    };
    auto columns = [](std::array<int16_t, 8> column)
    {
        std::array<int16_t, 64> a;
        for (int i = 0; i < 64; ++i)
            a[i] = column[i / 8];
        return a;
    };
    // From a coefficient of 1000 at raster position 1. The row pass gives 980, 829, 555, 195 and
    // their negatives; the column pass scales by C4, and 980 becomes 692, then (692 + 8) >> 4 =
    // 43. Rounding goes down, so the negative half isn't an exact mirror before the final step:
    // -195 becomes -138, then -130 >> 4 = -9.
    const std::array<int16_t, 8> ramp = {43, 37, 25, 9, -9, -25, -37, -43};
    // From a DC of 1000 and 500 at raster position 8. The row pass turns them into 707 and 353,
    // and the column pass starts with 499 + 346 = 845, so the top sample is (845 + 8) >> 4 = 53.
    const std::array<int16_t, 8> column0 = {53, 49, 43, 35, 27, 19, 13, 10};
    // A DC of -47 shows the two roundings: slots 0 and 1 give (-47 + 15) >> 5 = -1, while the
    // two-pass kernels go to -34, then -25, then (-25 + 8) >> 4 = -2. For 113 the results are 128
    // >> 5 = 4 against 79, 55 and 63 >> 4 = 3.
    const Case cases[] = {
        {"dc -47 n0", {{0, -47}}, 0, flat(-1)},
        {"dc -47 n1", {{0, -47}}, 1, flat(-1)},
        {"dc -47 n2", {{0, -47}}, 2, flat(-2)},
        {"dc -47 n64", {{0, -47}}, 64, flat(-2)},
        {"dc 113 n1", {{0, 113}}, 1, flat(4)},
        {"dc 113 n7", {{0, 113}}, 7, flat(3)},
        {"dc 113 n30", {{0, 113}}, 30, flat(3)},
        {"zero n1", {}, 1, flat(0)},
        {"zero n5", {}, 5, flat(0)},
        {"zero n40", {}, 40, flat(0)},
        {"z1 n3", {{1, 1000}}, 3, rows(ramp)},
        {"z1 n64", {{1, 1000}}, 64, rows(ramp)},
        {"dc+z2 n3", {{0, 1000}, {8, 500}}, 3, columns(column0)},
        {"dc+z2 n20", {{0, 1000}, {8, 500}}, 20, columns(column0)},
    };
    for (KernelSet set : kAllSets)
        for (const Case& c : cases)
        {
            // MakeCoefficients takes an initializer list, which a vector can't be turned into, so
            // the block starts empty and is filled here through the same layout.
            Coefficients k = MakeCoefficients(set, {});
            Vp6Quantiser q;
            MakeKernelTable(set).BuildCoefficientLayout(q);
            for (auto [raster, value] : c.values)
                k.coefficients.v[q.rasterToStorage[raster]] = value;
            EXPECT_EQ(Transform(set, c.n, k), c.expected) << SetName(set) << " " << c.name;
        }
}

TEST(Vp6InverseTransform, DcFormulaUsesTheFactor)
{
    for (KernelSet set : kAllSets)
    {
        Coefficients k = MakeCoefficients(set, {{0, -3}});
        // The DC sits at index 0 in every layout, so the factor can be set without a lookup. The
        // shift must round down: -105 / 32 is -3.28, and truncating towards zero would give -3.
        k.factors.v[0] = 40; // -120: (-120 + 15) >> 5 = -4
        std::array<int16_t, 64> expected;
        expected.fill(-4);
        EXPECT_EQ(Transform(set, 1, k), expected) << SetName(set);
        // Coefficient 1 is no short cut: (1 x 100 + 15) >> 5 = 3.
        Coefficients one = MakeCoefficients(set, {{0, 1}});
        one.factors.v[0] = 100;
        expected.fill(3);
        EXPECT_EQ(Transform(set, 0, one), expected) << SetName(set);
    }
}

// Slot 10 runs the sparse kernel and slot 11 the full one on the same block. They must agree bit
// for bit, so that leaving out the other coefficients is purely a saving. This holds only while
// the nonzero values stay within zigzag indexes 0 to 9.
TEST(Vp6InverseTransform, SparseTransformEqualsFullWithinTheFirstTenZigzagIndexes)
{
    // A fixed seed gives the same sequence in each run, so a reported trial number can be
    // reproduced.
    std::mt19937 random(180);
    for (KernelSet set : kAllSets)
    {
        Vp6Quantiser q;
        MakeKernelTable(set).BuildCoefficientLayout(q);
        for (int trial = 0; trial < 200; ++trial)
        {
            Coefficients k = MakeCoefficients(set, {});
            for (int i = 0; i < 64; ++i)
                k.factors.v[i] = int16_t(1 + random() % 60);
            // About a third of the ten positions stay zero. The others reach at most 20 x 60 =
            // 1200 after dequantisation, far below the 16-bit limit.
            for (int z = 0; z < 10; ++z)
                if (random() % 3)
                    k.coefficients.v[q.rasterToStorage[kZigzag[z]]] = int16_t(int(random() % 41) - 20);
            EXPECT_EQ(Transform(set, 10, k), Transform(set, 11, k)) << SetName(set) << " " << trial;
        }
    }
}

TEST(Vp6InverseTransform, LayoutsPlaceCoefficientsByTheirFormulas)
{
    struct Case
    {
        int row, column;
        uint8_t plain, mmx, sse2;
    };
    // plain: zigzag index; MMX: 8 (4 (r div 4) + c mod 4) + 4 (c div 4) + r mod 4; SSE2: 8c + r.
    const Case cases[] = {
        {0, 0, 0, 0, 0},   {0, 1, 1, 8, 8},   {1, 0, 2, 1, 1},    {2, 1, 8, 10, 10}, {3, 0, 9, 3, 3},
        {1, 5, 0, 13, 41}, {6, 2, 0, 50, 22}, {7, 7, 63, 63, 63}, {5, 6, 0, 53, 53}, {4, 3, 0, 56, 28},
    };
    for (const Case& c : cases)
    {
        const uint32_t p = uint32_t(8 * c.row + c.column);
        // A plain value of 0 means that the case doesn't state one, except for position 0, where 0
        // is the real answer.
        if (c.plain || p == 0)
        {
            EXPECT_EQ(StoragePositionOf(KernelSet::Plain, p), c.plain) << p;
        }
        // Row 6, column 2 gives 8 x (4 + 2) + 0 + 2 = 50 for MMX and 8 x 2 + 6 = 22 for SSE2. Row
        // 5, column 6 lands on 53 in both, so a single position can't tell the layouts apart.
        EXPECT_EQ(StoragePositionOf(KernelSet::Mmx, p), c.mmx) << p;
        EXPECT_EQ(StoragePositionOf(KernelSet::Sse2, p), c.sse2) << p;
    }
    for (KernelSet set : kAllSets)
    {
        Vp6Quantiser q;
        MakeKernelTable(set).BuildCoefficientLayout(q);
        // Stops the test here on a null table, because the loop below reads through the pointer.
        ASSERT_NE(q.zigzagToStorage, nullptr);
        for (uint32_t z = 0; z < 64; ++z)
            EXPECT_EQ(q.zigzagToStorage[z], q.rasterToStorage[kZigzag[z]]) << SetName(set) << z;
    }
    // The same stored word means another coefficient in another set's layout: row 1, column 5
    // in the MMX layout is row 5, column 1 in the SSE2 layout.
    Coefficients mmxBlock = MakeCoefficients(KernelSet::Mmx, {{13, 300}});
    const auto asMmx = Transform(KernelSet::Mmx, 64, mmxBlock);
    const auto asSse2 = Transform(KernelSet::Sse2, 64, mmxBlock);
    EXPECT_NE(asSse2, asMmx);
    EXPECT_EQ(asMmx, Transform(KernelSet::Plain, 64, MakeCoefficients(KernelSet::Plain, {{13, 300}})));
    // Raster position 41 is row 5, column 1, the coefficient that storage index 13 stands for in
    // the SSE2 layout (8 x 1 + 5).
    EXPECT_EQ(asSse2, Transform(KernelSet::Plain, 64, MakeCoefficients(KernelSet::Plain, {{41, 300}})));
}

TEST(Vp6Filter, PartCasesInEverySet)
{
    const int32_t stride = 40;
    for (KernelSet set : kAllSets)
    {
        const KernelTable t = MakeKernelTable(set);
        std::vector<uint8_t> plane(20 * stride, 0);
        // Starting four rows down and eight columns in keeps the whole read area inside the plane,
        // including the 16-byte row loads of the SSE2 filter.
        uint8_t* p = plane.data() + 4 * stride + 8;
        AlignedBlock out;
        // Horizontal fx 4 over 10 and 20.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 16; ++c)
                p[r * stride + c] = (c % 2) ? 20 : 10;
        t.PredictBlockFiltered(p, p + 1, out.v, stride, 4, 0);
        // (10 x 64 + 20 x 64 + 64) >> 7 = 1984 >> 7 = 15. The next entry swaps the two samples and
        // gives the same, as both taps are 64.
        EXPECT_EQ(out.v[0], 15) << SetName(set);
        EXPECT_EQ(out.v[1], 15) << SetName(set);
        // fx 1 over 0 and 255.
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 16; ++c)
                p[r * stride + c] = (c % 2) ? 255 : 0;
        t.PredictBlockFiltered(p, p + 1, out.v, stride, 1, 0);
        // (0 x 112 + 255 x 16 + 64) >> 7 = 4144 >> 7 = 32. Entry 1 has the samples the other way
        // round and yields 223, so swapped taps would show.
        EXPECT_EQ(out.v[0], 32) << SetName(set);
        EXPECT_EQ(out.v[8 * 7 + 2], 32) << SetName(set);
        EXPECT_EQ(out.v[1], (255 * 112 + 0 + 64) >> 7) << SetName(set);
        // Two passes, fx = fy = 4: upper row 0 1, lower row 0 0 gives 1, not the exact 0.25.
        std::fill(plane.begin(), plane.end(), 0);
        // The horizontal pass rounds (0 + 64 + 64) >> 7 up to 1 for the upper row and leaves 0 for
        // the lower; the vertical pass rounds the same sum to 1 again. A filter that rounded once
        // at the end would give 0.
        p[1] = 1;
        t.PredictBlockFiltered(p, p + stride + 1, out.v, stride, 4, 4);
        EXPECT_EQ(out.v[0], 1) << SetName(set);
        t.ClearSimdState();
    }
}

// Plain reference of one filtered sample, written from the filter definition.
int Filter(int a, int b, int f)
{
    return (a * (128 - 16 * f) + b * 16 * f + 64) >> 7;
}

// The pointers may come in either order, but the fractions always count from the left column and
// the upper row of the samples used. Random samples make a wrong neighbour or a swapped fraction
// very likely to show.
TEST(Vp6Filter, PairsFollowTheVectorDirection)
{
    const int32_t stride = 48;
    std::vector<uint8_t> plane(24 * stride);
    std::mt19937 random(7);
    for (auto& b : plane)
        b = uint8_t(random());
    // Eight rows down and sixteen columns in, so the neighbours above and to the left exist for
    // every direction tested.
    const uint8_t* p = plane.data() + 8 * stride + 16;
    auto at = [&](int r, int c) { return int(p[r * stride + c]); };
    for (KernelSet set : kAllSets)
    {
        const KernelTable t = MakeKernelTable(set);
        AlignedBlock out;
        // Up: the row above is the first of the pair, fy counted from it.
        t.PredictBlockFiltered(p, p - stride, out.v, stride, 0, 3);
        EXPECT_EQ(out.v[0], Filter(at(-1, 0), at(0, 0), 3)) << SetName(set);
        EXPECT_EQ(out.v[8 * 7 + 7], Filter(at(6, 7), at(7, 7), 3)) << SetName(set);
        // Left.
        t.PredictBlockFiltered(p, p - 1, out.v, stride, 6, 0);
        EXPECT_EQ(out.v[0], Filter(at(0, -1), at(0, 0), 6)) << SetName(set);
        // sx = -1, sy = +1 (stride - 1): one column left of the whole-sample position.
        t.PredictBlockFiltered(p, p + stride - 1, out.v, stride, 2, 5);
        // Output row 2, column 3 draws on columns 2 and 3 of rows 2 and 3: the square reaches one
        // column left of the sample, and fx counts from that left column.
        EXPECT_EQ(out.v[8 * 2 + 3], Filter(Filter(at(2, 2), at(2, 3), 2), Filter(at(3, 2), at(3, 3), 2), 5))
            << SetName(set);
        // sx = +1, sy = -1: one row above it.
        t.PredictBlockFiltered(p, p - stride + 1, out.v, stride, 2, 5);
        EXPECT_EQ(out.v[8 * 2 + 3], Filter(Filter(at(1, 3), at(1, 4), 2), Filter(at(2, 3), at(2, 4), 2), 5))
            << SetName(set);
        // Both negative: from the row above and the column left.
        t.PredictBlockFiltered(p, p - stride - 1, out.v, stride, 7, 1);
        EXPECT_EQ(out.v[0], Filter(Filter(at(-1, -1), at(-1, 0), 7), Filter(at(0, -1), at(0, 0), 7), 1))
            << SetName(set);
        t.ClearSimdState();
    }
}

// The SIMD sets reproduce the plain set on random blocks whose sums stay within 16 bits.
TEST(Vp6KernelSets, SimdSetsMatchThePlainSet)
{
    // The SIMD sums saturate or wrap at 16 bits, so the random ranges below are kept small enough
    // for exact equality with the plain set.
    std::mt19937 random(2026);
    const KernelTable plain = MakeKernelTable(KernelSet::Plain);
    const int32_t stride = 64;
    std::vector<uint8_t> plane(32 * stride);
    for (KernelSet set : {KernelSet::Mmx, KernelSet::Sse2})
    {
        const KernelTable simd = MakeKernelTable(set);
        Vp6Quantiser plainLayout, simdLayout;
        plain.BuildCoefficientLayout(plainLayout);
        simd.BuildCoefficientLayout(simdLayout);
        for (int trial = 0; trial < 300; ++trial)
        {
            for (auto& b : plane)
                b = uint8_t(random());
            // Transforms: the same raster block in each layout.
            AlignedBlock pc, pf, sc, sf, pr, sr;
            // The chance of filling a position rises from 1 in 8 to certain over eight trials, so
            // sparse and dense blocks are both covered.
            const int density = 1 + trial % 8;
            for (int raster = 0; raster < 64; ++raster)
            {
                // Values reach at most 8 x 16 = 128 after dequantisation, so even all 64 together
                // total no more than 8192.
                const int16_t coefficient =
                    (int(random() % 8) < density) ? int16_t(int(random() % 17) - 8) : 0;
                const int16_t factor = int16_t(1 + random() % 16);
                pc.v[plainLayout.rasterToStorage[raster]] = coefficient;
                pf.v[plainLayout.rasterToStorage[raster]] = factor;
                sc.v[simdLayout.rasterToStorage[raster]] = coefficient;
                sf.v[simdLayout.rasterToStorage[raster]] = factor;
            }
            // Slots 1 and 64 take any block: the DC kernel reads just the first entry, and the
            // full one reads everything. The sparse slots would ignore coefficients outside the
            // top-left quadrant, so they aren't run on these blocks.
            for (int n : {1, 64})
            {
                plain.inverseTransform[n](pc.v, pf.v, pr.v);
                simd.inverseTransform[n](sc.v, sf.v, sr.v);
                ASSERT_EQ(0, std::memcmp(pr.v, sr.v, sizeof pr.v))
                    << SetName(set) << " n " << n << " " << trial;
            }
            // Prediction: every fraction pair and direction.
            const uint8_t* base = plane.data() + 10 * stride + 20;
            const int fx = int(random() % 8), fy = int(random() % 8);
            const int32_t offsets[] = {1,          -1,          stride,     -stride,
                                       stride + 1, -stride - 1, stride - 1, -stride + 1};
            const int32_t offset = offsets[trial % 8];
            const bool horizontal = offset == 1 || offset == -1;
            const bool vertical = offset == stride || offset == -stride;
            // The unused axis gets fraction 0 and a used axis at least 1, so each call has
            // fractions that fit its offset.
            const int useFx = vertical ? 0 : (fx ? fx : 1), useFy = horizontal ? 0 : (fy ? fy : 1);
            AlignedBlock pp, sp;
            plain.PredictBlockFiltered(base, base + offset, pp.v, stride, useFx, useFy);
            simd.PredictBlockFiltered(base, base + offset, sp.v, stride, useFx, useFy);
            ASSERT_EQ(0, std::memcmp(pp.v, sp.v, sizeof pp.v)) << SetName(set) << " filter " << trial;
            plain.CopyBlockWide(base, pp.v, stride);
            simd.CopyBlockWide(base, sp.v, stride);
            ASSERT_EQ(0, std::memcmp(pp.v, sp.v, sizeof pp.v)) << SetName(set) << " copy " << trial;
            // Reconstruction with residuals inside the range where the sets agree.
            AlignedBlock residual, scratch;
            for (auto& v : residual.v)
                v = int16_t(int(random() % 1201) - 600);
            std::vector<uint8_t> po(8 * stride), so(8 * stride);
            plain.ReconstructIntra(scratch.v, po.data(), residual.v, stride);
            simd.ReconstructIntra(scratch.v, so.data(), residual.v, stride);
            ASSERT_EQ(po, so) << SetName(set) << " intra " << trial;
            plain.ReconstructCopy(scratch.v, po.data(), base, residual.v, stride);
            simd.ReconstructCopy(scratch.v, so.data(), base, residual.v, stride);
            ASSERT_EQ(po, so) << SetName(set) << " copy " << trial;
            // By now pp holds the unfiltered copy of base, since CopyBlockWide has overwritten the
            // filtered prediction. Both sets get the same pp, so a mismatch comes from this kernel
            // alone.
            plain.ReconstructPredicted(pp.v, residual.v, po.data(), stride);
            simd.ReconstructPredicted(pp.v, residual.v, so.data(), stride);
            ASSERT_EQ(po, so) << SetName(set) << " predicted " << trial;
            simd.ClearSimdState();
        }
    }
}

// --- Processor selection -----------------------------------------------------------------------

struct FakeProcessor
{
    // Twelve characters and the terminator; only the twelve are copied into registers.
    char vendor[13];
    uint32_t edx;
    int faultAtLeaf; // -1: none
};
// ProcessorProbe holds a plain function pointer that can carry no data, so ReadFake takes its
// answers from this global.
FakeProcessor g_fake{};

bool ReadFake(uint32_t leaf, uint32_t (&regs)[4])
{
    // A faultAtLeaf of -1 matches neither leaf 0 nor leaf 1, so no fault is raised.
    if (int(leaf) == g_fake.faultAtLeaf)
        return false;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0)
    {
        // Leaf 0 reports the highest leaf in EAX and spreads the vendor string over EBX, EDX and
        // ECX in that order, hence the register indexes 1, 3, 2.
        regs[0] = 1;
        std::memcpy(&regs[1], g_fake.vendor, 4);
        std::memcpy(&regs[3], g_fake.vendor + 4, 4);
        std::memcpy(&regs[2], g_fake.vendor + 8, 4);
    }
    else
        regs[3] = g_fake.edx;
    return true;
}

// SSE2 needs a known vendor, bit 26 and two readable leaves, and the cases break one condition at
// a time. The inverted mask sets every bit but the right one, bit 25 is its neighbour, and the
// altered vendor string differs in its last letter alone, so all twelve characters must be
// compared. Each refusal falls back to MMX, never to the plain set.
TEST(Vp6ProcessorSelection, VendorBitAndFaultDecide)
{
    struct Case
    {
        FakeProcessor processor;
        bool sse2;
        KernelSet set;
    };
    const uint32_t bit26 = 1u << 26;
    const Case cases[] = {
        {{"GenuineIntel", bit26, -1}, true, KernelSet::Sse2},
        {{"AuthenticAMD", bit26 | 1, -1}, true, KernelSet::Sse2},
        {{"GenuineIntel", ~bit26, -1}, false, KernelSet::Mmx},
        {{"AuthenticAMD", 1u << 25, -1}, false, KernelSet::Mmx},
        {{"HygonGenuine", 0xFFFFFFFF, -1}, false, KernelSet::Mmx},
        {{"GenuineIntel", bit26, 0}, false, KernelSet::Mmx},
        {{"AuthenticAMD", bit26, 1}, false, KernelSet::Mmx},
        {{"GenuineIntex", bit26, -1}, false, KernelSet::Mmx},
    };
    const ProcessorProbe probe{&ReadFake};
    for (const Case& c : cases)
    {
        g_fake = c.processor;
        EXPECT_EQ(ProcessorHasSse2(probe), c.sse2) << c.processor.vendor;
        // Each flag starts opposite to a value it may have to take, so a function that left mmx
        // unset, or sse and sse2 unset on a refusal, would fail.
        bool mmx = false, sse = true, sse2 = true;
        ReadProcessorFeatures(mmx, sse, sse2, probe);
        EXPECT_TRUE(mmx);
        EXPECT_EQ(sse, c.sse2);
        EXPECT_EQ(sse2, c.sse2);
        EXPECT_EQ(SelectKernelSet(probe), c.set) << c.processor.vendor;
    }
}

// Uses the real processor, so it asserts just what holds on any: MMX is taken as present, and the
// choice is therefore never the plain set.
TEST(Vp6ProcessorSelection, RunningProcessorInstallsASimdSet)
{
    const KernelSet set = SelectKernelSet();
    EXPECT_NE(set, KernelSet::Plain);
    InstallKernelSet(set);
    EXPECT_EQ(g_kernelTable.set, set);
    // The table is shared by the whole process, so the plain set goes back in for whatever runs
    // next.
    InstallKernelSet(KernelSet::Plain);
}
} // namespace
} // namespace Vp6
