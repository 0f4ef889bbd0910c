/*
 * Exercises the codec registry and the two built-in codecs through the public functions, comparing
 * bytes and sums worked out by hand. The fixture registers both codecs before each test and
 * destroys the instances afterwards; registrations outlive that, so only instance state such as
 * the level or the predictor starts afresh. A test therefore selects its codec first, then
 * encodes, decodes or sets the level through whichever codec is active. The registry test goes the
 * other way and starts with none active.
 */
#include "netsdk/voip/voip_codec.h"

#include "netsdk/base/counting_net_heap.h"
#include "netsdk/base/net_lib.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kDvi = NetSelector("dvi ");
constexpr uint32_t kLpcm = NetSelector("lpcm");

class VoipCodecTest : public testing::Test
{
protected:
    // Runs before every test although the table keeps its entries: registering a known id again
    // returns 0, so the second and later runs pass as well.
    void SetUp() override
    {
        ASSERT_EQ(VoipCodecRegister(kDvi, &VoipDviCodec), 0);
        ASSERT_EQ(VoipCodecRegister(kLpcm, &VoipLpcmCodec), 0);
    }
    void TearDown() override { VoipCodecDestroy(-1); }
};

// Eight samples traced by hand through the 'dvi ' rules: codes 3, 3, 7, 0, 3, 3, 3, 3 and the
// predictors 4, 18, -20, -7, 59, 224, 638, 1670 (step index 33 at the end).
const int16_t kTraceSamples[8] = {400, 400, -400, 0, 8000, 8000, 8000, 8000};
const int32_t kTracePredictors[8] = {4, 18, -20, -7, 59, 224, 638, 1670};

TEST_F(VoipCodecTest, DviEncodesHeaderAndPackedCodesLeastSignificantFirst)
{
    ASSERT_EQ(VoipCodecSelect(kDvi, 4), 0);
    EXPECT_EQ(VoipCodecActive(), kDvi);
    uint8_t out[16] = {};
    // Three samples past the group of eight are not written.
    int16_t samples[11];
    std::memcpy(samples, kTraceSamples, sizeof kTraceSamples);
    samples[8] = samples[9] = samples[10] = 3000;
    ASSERT_EQ(VoipCodecEncode(out, samples, 11), 7);
    // Codes are packed from bit 0 upwards: 3, 3 and the low two bits of 7 give 3 + 24 + 192 =
    // 0xDB. The leading four zero bytes are the state before the first sample, predictor 0 and
    // index 0.
    const uint8_t first[7] = {0x00, 0x00, 0x00, 0x00, 0xDB, 0xB1, 0x6D};
    EXPECT_EQ(std::memcmp(out, first, 7), 0);
    // The next block starts from the state the first one left: predictor 1670, index 33.
    ASSERT_EQ(VoipCodecEncode(out, samples, 8), 7);
    // Little-endian predictor 1670 = 0x0686, then index 33 = 0x21.
    const uint8_t header[4] = {0x86, 0x06, 0x21, 0x00};
    EXPECT_EQ(std::memcmp(out, header, 4), 0);
    VoipCodecReset();
    ASSERT_EQ(VoipCodecEncode(out, samples, 8), 7);
    EXPECT_EQ(std::memcmp(out, first, 7), 0);
}

TEST_F(VoipCodecTest, DviDecodeAddsScaledPredictorsAtEachLevel)
{
    ASSERT_EQ(VoipCodecSelect(kDvi, 4), 0);
    const uint8_t block[7] = {0x00, 0x00, 0x00, 0x00, 0xDB, 0xB1, 0x6D};
    struct Case
    {
        int32_t level;
        int32_t expected[8];
    };
    // At level 0x1000 the output is four times the predictor (4 gives 16, 1670 gives 6680), at
    // 0x0800 twice. Both passes decode the same block and still match because its header sets the
    // starting state.
    const Case cases[] = {
        {0x1000, {16, 72, -80, -28, 236, 896, 2552, 6680}},
        {0x0800, {8, 36, -40, -16, 116, 448, 1276, 3340}},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(VoipCodecControl(NetSelector("plvl"), c.level), 0);
        // Seven bytes hold (56 - 32) / 3 = 8 codes; the accumulators already hold 5.
        std::vector<int32_t> sums(kVoipFrameSamples, 5);
        ASSERT_EQ(VoipCodecDecode(sums.data(), block, 7, 0), 8);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(sums[size_t(i)], c.expected[i] + 5) << "level " << c.level << " sample " << i;
        EXPECT_EQ(sums[8], 5);
    }
    EXPECT_EQ(VoipCodecControl(NetSelector("xxxx"), 1), -1);
}

TEST_F(VoipCodecTest, DviFrameIsFourHundredTwentyFourBytesAndFollowsTheVoice)
{
    ASSERT_EQ(VoipCodecSelect(kDvi, 4), 0);
    std::vector<int16_t> wave(kVoipFrameSamples);
    // Ramps of 32 samples with alternating sign, peaking at 31 * 500 = 15500.
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = int16_t((i % 64 < 32 ? 1 : -1) * int32_t(i % 32) * 500);
    std::vector<uint8_t> block(1200);
    // 1120 samples are 140 groups of eight at three bytes each, plus the header: 420 + 4 = 424.
    ASSERT_EQ(VoipCodecEncode(block.data(), wave.data(), kVoipFrameSamples), 424);
    std::vector<int32_t> sums(kVoipFrameSamples, 0);
    ASSERT_EQ(VoipCodecDecode(sums.data(), block.data(), 424, 0), kVoipFrameSamples);
    // The decoded wave tracks the original within a few steps once the step size has adapted.
    int64_t error = 0;
    for (size_t i = 64; i < wave.size(); ++i)
        error += std::abs(sums[i] - wave[i]);
    EXPECT_LT(error / int64_t(wave.size() - 64), 1500);
}

// A sender's length can claim more than a frame or less than the header: the decoder adds at
// most one frame and nothing for a block without its header.
TEST_F(VoipCodecTest, DecodersNeverAddMoreThanOneFrame)
{
    std::vector<uint8_t> data(4000, 0x5A);
    for (uint32_t id : {kDvi, kLpcm})
    {
        ASSERT_EQ(VoipCodecSelect(id, 4), 0);
        std::vector<int32_t> sums(kVoipFrameSamples + 8, 0);
        // 4000 bytes would hold 10656 'dvi ' codes or 2000 'lpcm' samples, so both codecs have to
        // stop at 1120; the eight extra accumulators show any overrun.
        EXPECT_EQ(VoipCodecDecode(sums.data(), data.data(), 4000, 0), kVoipFrameSamples);
        for (size_t i = kVoipFrameSamples; i < sums.size(); ++i)
            EXPECT_EQ(sums[i], 0);
    }
    ASSERT_EQ(VoipCodecSelect(kDvi, 4), 0);
    std::vector<int32_t> sums(kVoipFrameSamples, 0);
    for (int32_t length : {-8, 0, 3})
        EXPECT_EQ(VoipCodecDecode(sums.data(), data.data(), length, 0), 0) << length;
    ASSERT_EQ(VoipCodecSelect(kLpcm, 4), 0);
    EXPECT_EQ(VoipCodecDecode(sums.data(), data.data(), -8, 0), 0);
}

TEST_F(VoipCodecTest, LpcmIsBigEndianAndScaledByLevel)
{
    ASSERT_EQ(VoipCodecSelect(kLpcm, 4), 0);
    const int16_t samples[3] = {0x1234, -2, -32768};
    uint8_t out[6] = {};
    ASSERT_EQ(VoipCodecEncode(out, samples, 3), 6);
    const uint8_t expected[6] = {0x12, 0x34, 0xFF, 0xFE, 0x80, 0x00};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
    int32_t sums[3] = {1, 1, 1};
    ASSERT_EQ(VoipCodecDecode(sums, out, 6, 0), 3);
    EXPECT_EQ(sums[0], 0x1235);
    EXPECT_EQ(sums[1], -1);
    EXPECT_EQ(sums[2], -32767);
    ASSERT_EQ(VoipCodecControl(NetSelector("plvl"), 0x800), 0);
    int32_t half[3] = {0, 0, 0};
    // Five bytes hold two whole samples; the odd byte is ignored and the third sum stays 0. Half
    // level turns 0x1234 into 0x91A.
    ASSERT_EQ(VoipCodecDecode(half, out, 5, 0), 2);
    EXPECT_EQ(half[0], 0x91A);
    EXPECT_EQ(half[1], -1);
    EXPECT_EQ(half[2], 0);
}

TEST_F(VoipCodecTest, RegistryHoldsEightAndKnowsNoneActive)
{
    VoipCodecDestroy(-1);
    uint8_t out[8];
    int32_t sums[4] = {};
    EXPECT_EQ(VoipCodecActive(), 0u);
    EXPECT_EQ(VoipCodecEncode(out, kTraceSamples, 8), 0);
    EXPECT_EQ(VoipCodecDecode(sums, out, 8, 0), 0);
    EXPECT_EQ(VoipCodecControl(NetSelector("plvl"), 1), 0);
    EXPECT_EQ(VoipCodecSelect(NetSelector("none"), 4), -1);
    // With the heap refusing memory the failed creation must leave no codec active. The refusal is
    // lifted before the registrations that follow.
    CountingNetHeapRefuse(1);
    EXPECT_EQ(VoipCodecSelect(kDvi, 4), -1) << "no memory for the instance";
    CountingNetHeapRefuse(0);
    EXPECT_EQ(VoipCodecActive(), 0u);
    // Two are registered; six more fit and the ninth is refused.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(VoipCodecRegister(NetSelector("tst0") + i, &VoipLpcmCodec), 0) << i;
    EXPECT_EQ(VoipCodecRegister(NetSelector("tst9"), &VoipLpcmCodec), -1);
    // A known id succeeds even with a full table, since it needs no new slot.
    EXPECT_EQ(VoipCodecRegister(kDvi, &VoipLpcmCodec), 0);
    ASSERT_EQ(VoipCodecSelect(kDvi, 4), 0);
    // 'dvi ' makes 7 bytes of eight samples; 'lpcm' would make 16.
    EXPECT_EQ(VoipCodecEncode(out, kTraceSamples, 8), 7) << "a second registration keeps the first";
}
} // namespace
