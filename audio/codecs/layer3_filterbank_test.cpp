/*
 * Checks the stages that turn decoded spectral lines into samples: joint stereo, short block
 * reordering, alias reduction, the inverse transform with overlap, and synthesis. Stereo and
 * reordering are held to values worked out by hand, while the transforms are compared within a
 * tolerance with slow double-precision references. Where a vector kernel does the same arithmetic
 * as its scalar form, the two must agree bit for bit. State that lives from one granule to the
 * next, such as the overlap, the synthesis history and its phase, is tested by running granules in
 * a row. Random inputs come from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/codecs/layer3_granule.h"
#include "audio/codecs/layer3_tables.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
constexpr double kPiFb = 3.14159265358979323846;

// Two channels of random lines and the state the stereo stage reads. The system is declared before
// the state, so it is destroyed after it and the allocator given to Build stays valid for the
// state's whole life.
struct StereoRig
{
    SystemRig system;
    Layer3SharedState state;
    Layer3Work work;
    std::vector<float> left = std::vector<float>(576), right = std::vector<float>(576);
    StereoRig(uint8_t modeExtension, uint8_t lsf = 0, uint8_t rate = 0)
    {
        // A fatal ASSERT_EQ returns from its function and so can't be used in a constructor. A
        // failed Build is therefore reported, but the test body still runs.
        EXPECT_EQ(state.Build(2, system.system->allocator), 0);
        state.channelMode = 1;
        state.modeExtension = modeExtension;
        state.lsf = lsf;
        state.rateIndex = rate;
        // Every rig starts from the same seed, so two rigs in one test hold the same lines until a
        // test changes them.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (uint32_t i = 0; i < 576; ++i)
        {
            left[i] = u(random);
            right[i] = u(random);
        }
    }
    // Processes granule 0 in place. Tests copy the lines they need before the call, because the
    // inputs are gone after it.
    void Run() { ProcessLayer3Stereo(state, 0, left.data(), right.data(), work); }
};

TEST(Layer3FilterbankTest, MidSideOnly)
{
    // Extension 2 turns on mid/side alone, 1 intensity alone, and 3 both.
    StereoRig s(2);
    const std::vector<float> l = s.left, r = s.right;
    s.Run();
    for (uint32_t i = 0; i < 576; ++i)
    {
        // The comparison is exact, so the order of operations counts: sum first, then scale.
        // Scaling each channel before adding could round differently and fail.
        EXPECT_EQ(s.left[i], (l[i] + r[i]) * 0.70710677f) << i;
        EXPECT_EQ(s.right[i], (l[i] - r[i]) * 0.70710677f) << i;
    }
    // Not joint stereo: nothing happens.
    StereoRig plain(2);
    // The extension still asks for mid/side here, so it is the channel mode that keeps the stage
    // from acting.
    plain.state.channelMode = 0;
    const std::vector<float> l2 = plain.left;
    plain.Run();
    EXPECT_EQ(plain.left, l2);
}

TEST(Layer3FilterbankTest, IntensityOnLongBlocks)
{
    StereoRig s(1);
    // Intensity applies above the last nonzero line of the right channel. With the right all zero,
    // it starts at band 0.
    std::fill(s.right.begin(), s.right.end(), 0.0f);
    uint8_t* sf = s.state.scalefactors[1];
    for (uint32_t b = 0; b < 21; ++b)
        sf[b] = 7;
    // A position p gives the ratio t = tan(p * pi / 12); the left gets L * t / (1 + t) and the
    // right L / (1 + t). So p = 0 gives t = 0 and an empty left, and p = 3 gives t = 1 and two
    // halves. At p = 6 the tangent has no finite value and the left takes everything.
    sf[0] = 0;  // all of L to the right
    sf[1] = 6;  // all of it to the left
    sf[2] = 3;  // halves
    sf[3] = 9;  // not intensity coded (tan would be -1)
    sf[20] = 2; // band 21 follows band 20
    const std::vector<float> l = s.left;
    s.Run();
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.right[i], l[i]);
        EXPECT_EQ(s.left[i], 0.0f);
    }
    for (uint32_t i = 4; i < 8; ++i)
    {
        // Compared with a tolerance, unlike band 0, because position 6 sits at the pole of the
        // tangent.
        EXPECT_NEAR(s.left[i], l[i], 1e-6);
        EXPECT_NEAR(s.right[i], 0.0f, 1e-6);
    }
    for (uint32_t i = 8; i < 12; ++i)
    {
        EXPECT_FLOAT_EQ(s.right[i], l[i] * 0.5f);
        EXPECT_FLOAT_EQ(s.left[i], l[i] * 0.5f);
    }
    for (uint32_t i = 12; i < 16; ++i)
    {
        EXPECT_EQ(s.left[i], l[i]);
        EXPECT_EQ(s.right[i], 0.0f);
    }
    // For position 2, t = tan(pi / 6) = 0.57735026, so the right share is 1 / 1.57735 = 0.634 and
    // the left share 0.366.
    const float r20 = 1.0f / (0.57735026f + 1.0f);
    // Both ends of band 20 (342 and 417), then the first, an inner and the last line of band 21,
    // which has no scalefactor of its own.
    for (uint32_t i : {342u, 417u, 418u, 500u, 575u})
    {
        EXPECT_FLOAT_EQ(s.right[i], l[i] * r20) << i;
        EXPECT_FLOAT_EQ(s.left[i], l[i] * r20 * 0.57735026f) << i;
    }

    // A nonzero right line at 100 (band 12) starts intensity at band 13; below it, mid/side.
    StereoRig m(3);
    std::fill(m.right.begin() + 101, m.right.end(), 0.0f);
    std::fill(m.state.scalefactors[1], m.state.scalefactors[1] + 21, 0);
    const std::vector<float> ml = m.left, mr = m.right;
    m.Run();
    EXPECT_EQ(m.left[109], (ml[109] + mr[109]) * 0.70710677f);
    EXPECT_EQ(m.left[100], (ml[100] + mr[100]) * 0.70710677f);
    // An intensity line skips the mid/side step even when both are on: the right gets L as it is,
    // without the factor 0.7071.
    EXPECT_EQ(m.right[110], ml[110]);
    EXPECT_EQ(m.left[110], 0.0f);

    // MPEG-2 factors: p = 0 keeps both, even p lowers the right, odd p the left.
    StereoRig lsf(1, 1, 3);
    std::fill(lsf.right.begin(), lsf.right.end(), 0.0f);
    // The scale comes from the right channel's granule, which also carries the positions. With io
    // = 2^-1/2, p = 4 scales the right by io^(4/2) = 0.5, and p = 5 scales the left by
    // io^((5+1)/2) = 0.35355339.
    lsf.state.granules[1][0].scalefac_compress = 1; // intensity scale 1: io = 2^-1/2
    uint8_t* p = lsf.state.scalefactors[1];
    p[0] = 0, p[1] = 4, p[2] = 5;
    const std::vector<float> ll = lsf.left;
    lsf.Run();
    EXPECT_EQ(lsf.left[0], ll[0]);
    EXPECT_EQ(lsf.right[0], ll[0]);
    EXPECT_EQ(lsf.left[6], ll[6]);
    EXPECT_FLOAT_EQ(lsf.right[6], ll[6] * 0.5f);
    EXPECT_FLOAT_EQ(lsf.left[12], ll[12] * 0.35355339f);
    EXPECT_EQ(lsf.right[12], ll[12]);
}

TEST(Layer3FilterbankTest, IntensityOnShortAndMixedBlocks)
{
    StereoRig s(1);
    s.state.granules[0][0].window_switching_flag = 1;
    s.state.granules[0][0].block_type = 2;
    std::fill(s.right.begin(), s.right.end(), 0.0f);
    const Layer3BandTable& bands = GetLayer3Bands(0);
    // Index of line k of window w in short band b before reordering, when a band holds window 0
    // whole, then window 1, then window 2. Bounds count lines of one window, hence the factor 3.
    // With band 5 running from 22 to 30, line(5, 1, 2) is 66 + 8 + 2 = 76.
    auto line = [&](uint32_t b, uint32_t w, uint32_t k) {
        const uint32_t start = bands.shortBounds[b], width = bands.shortBounds[b + 1] - start;
        return 3 * start + w * width + k;
    };
    // Each window finds its own intensity start. This value moves window 1's start to band 6,
    // while windows 0 and 2 still start at band 0.
    s.right[line(5, 1, 2)] = 0.5f; // window 1 holds a value in band 5
    uint8_t* sf = s.state.scalefactors[1];
    for (uint32_t w = 0; w < 3; ++w)
        for (uint32_t b = 0; b < 12; ++b)
            sf[Layer3ShortScalefactor(w, b)] = uint8_t(b == 11 ? 3 : 0);
    const std::vector<float> l = s.left, r = s.right;
    s.Run();
    EXPECT_EQ(s.right[line(0, 0, 0)], l[line(0, 0, 0)]) << "window 0: from band 0";
    EXPECT_EQ(s.left[line(0, 1, 0)], l[line(0, 1, 0)]) << "window 1 below its start stays";
    EXPECT_EQ(s.right[line(5, 1, 2)], r[line(5, 1, 2)]);
    EXPECT_EQ(s.right[line(6, 1, 0)], l[line(6, 1, 0)]) << "window 1: from band 6";
    for (uint32_t w = 0; w < 3; ++w)
    {
        EXPECT_FLOAT_EQ(s.right[line(12, w, 7)], l[line(12, w, 7)] * 0.5f) << "band 12 follows band 11";
        EXPECT_FLOAT_EQ(s.left[line(11, w, 0)], l[line(11, w, 0)] * 0.5f);
    }

    // Mixed: short search from band 3; the long part only when every window starts at band 3.
    StereoRig m(1);
    m.state.granules[0][0].window_switching_flag = 1;
    m.state.granules[0][0].block_type = 2;
    m.state.granules[0][0].mixed_block_flag = 1;
    std::fill(m.right.begin(), m.right.end(), 0.0f);
    m.right[20] = 1.0f; // long band 5 (20..23)
    std::fill(m.state.scalefactors[1], m.state.scalefactors[1] + 62, 0);
    const std::vector<float> ml = m.left;
    m.Run();
    EXPECT_EQ(m.left[19], ml[19]) << "long band 4: below the start";
    EXPECT_EQ(m.right[24], ml[24]) << "long band 6: intensity";
    EXPECT_EQ(m.right[line(3, 0, 0)], ml[line(3, 0, 0)]);
    // The second pass works on the output of the first, where left[24] is already zero.
    m.right[line(4, 2, 0)] = 1.0f;
    m.Run();
    EXPECT_EQ(m.left[24], 0.0f) << "unchanged since the first pass";
}

TEST(Layer3FilterbankTest, ShortBlockReorderingAt8kHz)
{
    SystemRig rig;
    Layer3SharedState state;
    ASSERT_EQ(state.Build(1, rig.system->allocator), 0);
    state.rateIndex = 8;
    // Lines per window in each short band at this rate. They add up to 192, a third of the 576
    // lines of a granule.
    const uint32_t widths[13] = {8, 8, 8, 12, 16, 20, 24, 28, 36, 2, 2, 2, 26};
    std::vector<float> in(576), out(576, -1.0f);
    for (uint32_t i = 0; i < 576; ++i)
        in[i] = float(i);
    GranuleInfo g;
    g.window_switching_flag = 1, g.block_type = 2;
    ReorderLayer3ShortBlocks(state, g, in.data(), out.data());
    uint32_t start = 0;
    for (uint32_t b = 0; b < 13; ++b)
    {
        for (uint32_t k = 0; k < widths[b]; ++k)
            for (uint32_t w = 0; w < 3; ++w)
                ASSERT_EQ(out[3 * (start + k) + w], float(3 * start + w * widths[b] + k)) << b << " " << k << " " << w;
        start += widths[b];
    }
    EXPECT_EQ(start, 192u);
    // Mixed: the long part is copied as it is.
    g.mixed_block_flag = 1;
    // Refilled so that the copy of the long part can't pass on values left by the first call.
    std::fill(out.begin(), out.end(), -1.0f);
    ReorderLayer3ShortBlocks(state, g, in.data(), out.data());
    // The long part is 72 lines at this rate, since short band 3 starts at 8 + 8 + 8 = 24 lines
    // per window. Out[73] is then the first line of window 1 in a band 12 wide, taken from 72 +
    // 12.
    for (uint32_t i = 0; i < 72; ++i)
        ASSERT_EQ(out[i], float(i));
    EXPECT_EQ(out[72 + 1], float(72 + 12));
}

TEST(Layer3FilterbankTest, AliasButterflies)
{
    const Layer3Tables& t = GetLayer3Tables();
    std::vector<float> base(576);
    for (uint32_t i = 0; i < 576; ++i)
        base[i] = float(std::sin(i * 0.37) + 0.1 * i);
    GranuleInfo longBlock, mixed, shortBlock;
    mixed.window_switching_flag = shortBlock.window_switching_flag = 1;
    mixed.block_type = shortBlock.block_type = 2;
    mixed.mixed_block_flag = 1;
    std::vector<float> l = base, m = base, s = base;
    ReduceLayer3Aliasing(longBlock, l.data());
    ReduceLayer3Aliasing(mixed, m.data());
    ReduceLayer3Aliasing(shortBlock, s.data());
    // A pure short block has no butterflies, so its lines must come back unchanged.
    EXPECT_EQ(s, base);
    for (uint32_t boundary = 1; boundary < 32; ++boundary)
        for (uint32_t i = 0; i < 8; ++i)
        {
            const float a = base[18 * boundary - 1 - i], b = base[18 * boundary + i];
            EXPECT_FLOAT_EQ(l[18 * boundary - 1 - i], a * t.aliasCs[i] - b * t.aliasCa[i]);
            EXPECT_FLOAT_EQ(l[18 * boundary + i], b * t.aliasCs[i] + a * t.aliasCa[i]);
            if (boundary == 1)
            {
                EXPECT_EQ(m[18 - 1 - i], l[18 - 1 - i]);
                EXPECT_EQ(m[18 + i], l[18 + i]);
            }
        }
    for (uint32_t i = 26; i < 576; ++i)
        ASSERT_EQ(m[i], base[i]) << i;
}

// The standard's IMDCT: x_i = sum of X_k cos(pi / 2n (2i + 1 + n/2)(2k + 1)).
std::vector<double> DirectImdct(const float* in, uint32_t n)
{
    std::vector<double> out(n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < n / 2; ++k)
            out[i] += in[k] * std::cos(kPiFb / (2 * n) * (2 * i + 1 + n / 2.0) * (2 * k + 1));
    return out;
}

TEST(Layer3FilterbankTest, ImdctMatchesTheDirectFormula)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    alignas(16) float in[18], out[36], vector[36];
    for (float& v : in)
        v = u(random);
    in[5] = 0.0f;
    Layer3Imdct36Scalar(in, out);
    Layer3Imdct36Vector(in, vector);
    const std::vector<double> d36 = DirectImdct(in, 36);
    for (uint32_t i = 0; i < 36; ++i)
    {
        EXPECT_NEAR(out[i], d36[i], 1e-5) << i;
        EXPECT_NEAR(vector[i], d36[i], 1e-5) << i;
    }
    // The 12-point forms use only the first six coefficients, as the reference below does with n =
    // 12.
    Layer3Imdct12Scalar(in, out);
    float vector12[13];
    Layer3Imdct12Vector(in, vector12 + 1); // an output that is not 16-byte aligned
    const std::vector<double> d12 = DirectImdct(in, 12);
    for (uint32_t i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(out[i], d12[i], 1e-5) << i;
        EXPECT_NEAR(vector12[1 + i], d12[i], 1e-5) << i;
    }
}

// Mid/side four at a time gives exactly the scalar values, the tail past a multiple of four too.
TEST(Layer3FilterbankTest, VectorMidSideMatchesTheScalarForm)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    alignas(16) float l1[582], r1[582], l2[582], r2[582];
    for (uint32_t i = 0; i < 582; ++i)
    {
        l1[i] = l2[i] = u(random);
        r1[i] = r2[i] = u(random);
    }
    Layer3MidSideScalar(l1, r1, 578);
    Layer3MidSideVector(l2, r2, 578);
    for (uint32_t i = 0; i < 582; ++i)
    {
        ASSERT_EQ(l2[i], l1[i]) << i;
        ASSERT_EQ(r2[i], r1[i]) << i;
    }
    EXPECT_EQ(l2[579], l1[579]) << "past the count nothing changes";
}

// The vector butterflies give exactly the scalar values, for every boundary of a long block and
// the one boundary of a mixed block, and leave the lines outside the butterflies alone.
TEST(Layer3FilterbankTest, VectorAliasButterfliesMatchTheScalarOnes)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    // The argument counts subbands, one more than the edges processed: 32 gives 31 edges for a
    // long block and 2 gives the single edge of a mixed one.
    for (uint32_t boundaries : {32u, 2u})
    {
        std::vector<float> scalar(576), vector(576);
        for (float& v : scalar)
            v = u(random);
        vector = scalar;
        const std::vector<float> before = scalar;
        ReduceLayer3AliasingScalar(scalar.data(), boundaries);
        ReduceLayer3AliasingVector(vector.data(), boundaries);
        for (uint32_t i = 0; i < 576; ++i)
            ASSERT_EQ(vector[i], scalar[i]) << boundaries << " " << i;
        uint32_t changed = 0;
        for (uint32_t i = 0; i < 576; ++i)
            changed += scalar[i] != before[i] ? 1 : 0;
        // Eight pairs per edge touch 16 lines, so 496 lines change for 32 subbands and 16 for 2. A
        // count that is off means a butterfly was skipped or reached too far.
        EXPECT_EQ(changed, 16u * (boundaries - 1)) << boundaries;
        for (uint32_t i = 18 * (boundaries - 1) + 8; i < 576; ++i)
            ASSERT_EQ(vector[i], before[i]) << i;
    }
}

TEST(Layer3FilterbankTest, InverseTransformWindowsAndOverlap)
{
    const Layer3Tables& t = GetLayer3Tables();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    struct Case
    {
        uint8_t ws, type, mixed;
    };
    // Long, start, stop, short and mixed blocks, each with the CPU features switched off and on so
    // that both code paths meet the same reference.
    for (uint8_t sse : {0, 1})
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{1, 3, 0}, Case{1, 2, 0}, Case{1, 2, 1}})
    {
        ScopedCpuFeatures cpu(sse, sse);
        GranuleInfo g;
        g.window_switching_flag = c.ws, g.block_type = c.type, g.mixed_block_flag = c.mixed;
        std::vector<float> overlap(576, 0.0f);
        std::vector<double> expectOverlap(576, 0.0);
        // The first round starts with a zero overlap; only the second shows that the tail of one
        // granule is stored and added to the next.
        for (uint32_t round = 0; round < 2; ++round)
        {
            std::vector<float> lines(576);
            for (float& v : lines)
                v = u(random);
            const std::vector<float> input = lines;
            InverseLayer3Transform(g, lines.data(), overlap.data());
            for (uint32_t s = 0; s < 32; ++s)
            {
                std::vector<double> block(36, 0.0);
                // In a mixed block the two lowest subbands use the long transform, and the rest
                // use three short ones.
                const bool shortHere = c.type == 2 && (c.mixed == 0 || s >= 2);
                if (shortHere)
                    for (uint32_t w = 0; w < 3; ++w)
                    {
                        float x[6];
                        // Input to short subbands is already reordered, so window w takes every
                        // third line starting at w.
                        for (uint32_t k = 0; k < 6; ++k)
                            x[k] = input[18 * s + 3 * k + w];
                        const std::vector<double> y = DirectImdct(x, 12);
                        // The three 12-sample windows start at 6, 12 and 18 and overlap by half.
                        // Samples 0 to 5 and 30 to 35 of the block stay zero.
                        for (uint32_t i = 0; i < 12; ++i)
                            block[6 + 6 * w + i] += y[i] * std::sin(kPiFb / 12 * (i + 0.5));
                    }
                else
                {
                    const std::vector<double> y = DirectImdct(&input[18 * s], 36);
                    // The long subbands of a mixed block use the normal window, type 0, not the
                    // short block type.
                    const uint32_t type = c.type == 2 ? 0 : c.type;
                    for (uint32_t i = 0; i < 36; ++i)
                        block[i] = y[i] * t.imdctWindow[type][i];
                }
                for (uint32_t k = 0; k < 18; ++k)
                {
                    // Samples keep their sign here. The flip of odd samples in odd subbands
                    // belongs to the synthesis step.
                    ASSERT_NEAR(lines[18 * s + k], block[k] + expectOverlap[18 * s + k], 2e-5)
                        << int(c.type) << " " << int(c.mixed) << " round " << round << " subband " << s;
                    // Replaced only after the check above, which still needs the second half saved
                    // by the previous round.
                    expectOverlap[18 * s + k] = block[18 + k];
                }
            }
        }
    }
}

// The standard's synthesis: shift V by 64, V = N·S, U from V, W = U·D, 16 terms per output.
struct DirectSynthesis
{
    std::vector<double> v = std::vector<double>(1024, 0.0);
    void Step(const float* s, double* out)
    {
        const Layer3Tables& t = GetLayer3Tables();
        // Runs downward so that each value is moved before its place is overwritten.
        for (int32_t i = 1023; i >= 64; --i)
            v[size_t(i)] = v[size_t(i) - 64];
        for (uint32_t i = 0; i < 64; ++i)
        {
            double sum = 0;
            for (uint32_t k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * kPiFb / 64) * s[k];
            v[i] = sum;
        }
        std::vector<double> u(512);
        for (uint32_t i = 0; i < 8; ++i)
            for (uint32_t j = 0; j < 32; ++j)
            {
                // U takes the first 32 values of V's even blocks of 64 and the last 32 of the odd
                // ones: for i = 0, V[0..31] and V[96..127].
                u[64 * i + j] = v[128 * i + j];
                u[64 * i + 32 + j] = v[128 * i + 96 + j];
            }
        for (uint32_t j = 0; j < 32; ++j)
        {
            out[j] = 0;
            for (uint32_t i = 0; i < 16; ++i)
                out[j] += u[j + 32 * i] * t.window[j + 32 * i];
        }
    }
};

TEST(Layer3FilterbankTest, SynthesisMatchesTheStandardsFilter)
{
    for (uint8_t sse : {0, 1})
    {
    ScopedCpuFeatures cpu(sse, sse);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    alignas(16) float history[576] = {};
    uint8_t phase = 1;
    DirectSynthesis direct;
    for (uint32_t granule = 0; granule < 3; ++granule)
    {
        std::vector<float> lines(576), out(576);
        for (float& v : lines)
            v = u(random);
        SynthesizeLayer3Granule(history, out.data(), lines.data(), phase);
        // A granule has 18 slots and the phase counts modulo 16, so it ends two lower: from 1 to
        // 15, then 13, then 11. The added 64 keeps the unsigned difference positive.
        EXPECT_EQ(phase, uint8_t((1 + 16 * 4 - 2 * (granule + 1)) % 16)) << "two phases down a granule";
        for (uint32_t slot = 0; slot < 18; ++slot)
        {
            float s[32];
            // Every odd slot of an odd subband is negated, which the tested function does itself.
            // The lines are read after the call, so it must leave them unchanged.
            for (uint32_t sb = 0; sb < 32; ++sb)
                s[sb] = lines[18 * sb + slot] * ((sb & 1) != 0 && (slot & 1) != 0 ? -1.0f : 1.0f);
            double want[32];
            direct.Step(s, want);
            for (uint32_t j = 0; j < 32; ++j)
                ASSERT_NEAR(out[32 * slot + j], want[j], 2e-4) << int(sse) << " " << granule << " " << slot << " " << j;
        }
    }
    }
    // Both matrixing paths agree.
    alignas(16) float s[32], a[32], b[32];
    for (uint32_t k = 0; k < 32; ++k)
        s[k] = float(std::sin(k * 1.3));
    // Called directly, so both forms are checked whatever CPU features are in use. The result is
    // 32 unscaled cosine sums, from which the 64 values of a V block can be derived by symmetry.
    Layer3Matrix32Scalar(s, a);
    Layer3Matrix32Vector(s, b);
    for (uint32_t m = 0; m < 32; ++m)
    {
        double want = 0;
        for (uint32_t k = 0; k < 32; ++k)
            want += s[k] * std::cos((2 * k + 1) * m * kPiFb / 64);
        EXPECT_NEAR(a[m], want, 1e-5) << m;
        EXPECT_NEAR(b[m], want, 1e-5) << m;
    }
}

TEST(Layer3FilterbankTest, ResetHistoryGivesExactSilence)
{
    SystemRig rig;
    Layer3SharedState state;
    ASSERT_EQ(state.Build(2, rig.system->allocator), 0);
    Layer3Work work;
    std::vector<float> a(576), b(576);
    float* out[2] = {a.data(), b.data()};
    // A loud granule leaves history behind.
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < 576; ++i)
            work.spectra[ch][i] = float((i * 7 + ch) % 13) - 6.0f;
    ReconstructLayer3Granule(state, out, work, 0);
    // The first pass over both channels leaves no buffer clear outstanding.
    EXPECT_EQ(state.pendingClears, 0);
    // The two channels of 576 lines lie one after the other and are filled as one run of 1152.
    std::fill(&work.spectra[0][0], &work.spectra[0][0] + 1152, 0.0f);
    ReconstructLayer3Granule(state, out, work, 0);
    float tail = 0;
    for (float v : a)
        tail = std::max(tail, std::fabs(v));
    // Shows that silent input alone still gives sound from older state, so the exact zeros after
    // Reset come from the reset.
    EXPECT_GT(tail, 0.01f) << "the overlap and history carry over";
    state.Reset();
    std::fill(&work.spectra[0][0], &work.spectra[0][0] + 1152, 0.0f); // the last pass worked in them
    ReconstructLayer3Granule(state, out, work, 0);
    for (uint32_t i = 0; i < 576; ++i)
    {
        ASSERT_EQ(a[i], 0.0f) << i;
        ASSERT_EQ(b[i], 0.0f) << i;
    }
    // One granule takes phase 1 to 15, as (1 - 18) modulo 16, so Reset must have put the phase
    // back to 1.
    EXPECT_EQ(state.synthesisPhase[0], 15);
}

TEST(Layer3FilterbankTest, TheVectorWindowingGivesTheScalarSumsForEveryPhase)
{
    const Layer3Tables& t = GetLayer3Tables();
    std::mt19937 random(168);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    alignas(16) float history[576];
    for (float& v : history)
        v = u(random);
    for (uint32_t p = 0; p < 16; ++p)
    {
        float got[32];
        Layer3WindowVector(history, p, got);
        for (uint32_t j = 0; j < 32; ++j)
        {
            // The scalar step's sum, in its order.
            float sum = 0.0f;
            for (uint32_t i = 0; i < 8; ++i)
            {
                // The history is a ring of 16 blocks of 32 values, with the newest at p and older
                // ones above it. Even steps back feed the first half of each U block and odd steps
                // the second; the mask wraps the index past 15.
                const float* even = history + 32 * ((p + 2 * i) & 15);
                const float* odd = history + 32 * ((p + 2 * i + 1) & 15);
                // A block stores only sums a[0] to a[31], and V's entry j is a[16 + j]. At j = 16
                // the cosine is zero for every term, and beyond it a[m] = -a[64 - m]: j = 20 needs
                // a[36], which is -a[28], or -even[48 - 20].
                const float v0 = j < 16 ? even[16 + j] : (j == 16 ? 0.0f : -even[48 - j]);
                const float v1 = -odd[j <= 16 ? 16 - j : j - 16];
                // Each pair of products is added together before it joins the sum. Float addition
                // depends on order, so the vector form must group its terms the same way to match
                // exactly.
                sum += t.window[64 * i + j] * v0 + t.window[64 * i + 32 + j] * v1;
            }
            ASSERT_EQ(got[j], sum) << "phase " << p << " output " << j;
        }
    }
}

TEST(Layer3FilterbankTest, TheVectorIntensityMixGivesTheScalarValues)
{
    std::mt19937 random(1680);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> position(0, 7);
    for (const bool lsf : {false, true})
        for (const bool midSide : {false, true})
            for (const uint32_t count : {576u, 27u})
            {
                alignas(16) float l1[576], r1[576], l2[576], r2[576];
                float kl[576], kr[576];
                uint8_t positions[576];
                for (uint32_t i = 0; i < 576; ++i)
                {
                    l1[i] = l2[i] = u(random);
                    r1[i] = r2[i] = u(random);
                    kl[i] = u(random) * 2.0f;
                    kr[i] = u(random) * 2.0f;
                    // Runs of coded and uncoded lines, as bands give them, with stray ones.
                    positions[i] = uint8_t((i / 5) % 3 == 0 ? 7 : position(random));
                }
                Layer3IntensityMixScalar(l1, r1, positions, kl, kr, count, lsf, midSide);
                Layer3IntensityMixVector(l2, r2, positions, kl, kr, count, lsf, midSide);
                for (uint32_t i = 0; i < 576; ++i)
                {
                    ASSERT_EQ(l1[i], l2[i]) << lsf << midSide << count << " line " << i;
                    ASSERT_EQ(r1[i], r2[i]) << lsf << midSide << count << " line " << i;
                }
            }
}

} // namespace
} // namespace ko::audio::core
