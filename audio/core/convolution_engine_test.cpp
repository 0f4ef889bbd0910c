/*
 * Checks the engine against values worked out by hand and against a direct convolution in the time
 * domain. A rig joins an engine to a recording allocator and planar buffers; a test sets the
 * engine up, loads spectra built from known responses and runs it frame by frame. The cases cover
 * the plan's layout, the delay, the conversion of shared data, mixing of slots and channels,
 * envelope growth and failing allocations. The rig's destructor also checks that nothing stays
 * allocated.
 */
#include "audio/core/convolution_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/core/convolution_test_support.h"
#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
// Reads the header word without the engine's own reader, which is local to its source file.
int32_t BigEndianWord(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

// An engine with planar 8-channel frame buffers.
struct EngineRig
{
    // Init comes before SetChannels because it zeroes the helper state with the channel counts.
    // The sample buffers point into the vectors, so these must not be resized afterwards.
    EngineRig(uint32_t in, uint32_t out) : engine(std::make_unique<ConvolutionEngine>())
    {
        engine->Init(&allocator);
        engine->SetChannels(in, out);
        input.assign(8 * kMixBlockFrames, 0.0f);
        output.assign(8 * kMixBlockFrames, 0.0f);
        inBuffer = {nullptr, input.data(), 0, uint16_t(kMixBlockFrames), in};
        outBuffer = {nullptr, output.data(), 0, uint16_t(kMixBlockFrames), out};
    }
    // Gives each test with a rig a leak check. Releasing again after a reset is fine, since the
    // pointers are null by then.
    ~EngineRig()
    {
        ConvolutionRelease(*engine);
        EXPECT_EQ(allocator.Outstanding(), 0);
    }
    // By default the headers are null, which suits spectra already in host order, and the second
    // slot has gain 0.
    void Frame(uint8_t* h0 = nullptr, uint8_t* h1 = nullptr, float g0 = 1.0f, float g1 = 0.0f,
               const uint8_t* flags = nullptr)
    {
        ConvolveFrame(*engine, inBuffer, outBuffer, h0, h1, g0, g1, flags);
    }
    float* In(uint32_t c) { return input.data() + c * kMixBlockFrames; }
    float* Out(uint32_t c) { return output.data() + c * kMixBlockFrames; }

    RecordingAllocator allocator;
    std::unique_ptr<ConvolutionEngine> engine;
    std::vector<float> input, output;
    SampleBuffer inBuffer, outBuffer;
};

TEST(ConvolutionEngineTest, APlanForNineBitsDescribesA256PointTransform)
{
    RecordingAllocator allocator;
    FftPlanResult made;
    // Nine bits are 512 real samples, handled as 256 complex pairs, so the plan records 8 bits and
    // 256 points.
    ASSERT_EQ(CreateFftPlan(allocator, 9, false, made), 0);
    ASSERT_NE(made.plan, nullptr);
    EXPECT_EQ(made.plan->log2Size, 8);
    EXPECT_EQ(made.plan->twiddleCount, 129);
    EXPECT_EQ(made.plan->size, 256);
    EXPECT_EQ(made.plan->cosineOffset, 24u);
    // 24 bytes of record and 129 four-byte cosines: 24 + 516 = 540. The sines take another 516,
    // which puts the next table at 1056.
    EXPECT_EQ(made.plan->sineOffset, 540u);
    EXPECT_EQ(made.plan->bitReverseOffset, 1056u);
    EXPECT_EQ(made.bytes, 2096u); // ((256 + 129 x 2) x 4 + 47) rounded down to 16
    ASSERT_EQ(allocator.Requests().size(), 1u);
    EXPECT_EQ(allocator.Requests()[0].tag, "FFT instance");
    EXPECT_EQ(allocator.Requests()[0].alignment, 128u);
    EXPECT_EQ(allocator.Requests()[0].size, 2096u);
    FftSetup::View v;
    FftSetup::Resolve(v, *made.plan);
    // Entry 64 is an eighth of a turn, so the table steps by pi / 256, the angle step of 512 real
    // samples.
    EXPECT_FLOAT_EQ(v.cosine[64], std::cos(float(M_PI) / 4.0f));
    // Index 1 reversed in 8 bits is 128. The table has one entry past the last index, which maps
    // 256 to itself.
    EXPECT_EQ(v.bitReverse[1], 128);
    EXPECT_EQ(v.bitReverse[256], 256);
    allocator.Free(made.plan, 0);

    ASSERT_EQ(CreateFftPlan(allocator, 9, true, made), 0);
    EXPECT_EQ(made.plan->size, 512);
    // (512 + 257 x 2) x 4 + 47 = 4151, cut to a multiple of 16.
    EXPECT_EQ(made.bytes, 4144u);
    allocator.Free(made.plan, 0);

    RecordingAllocator failing;
    failing.FailAt(0);
    EXPECT_EQ(CreateFftPlan(failing, 9, false, made), -1);
    // made still held the plan freed above, so this shows that a failing call clears the result.
    EXPECT_EQ(made.plan, nullptr);
    // Sizes no transform has: nothing is allocated.
    EXPECT_EQ(CreateFftPlan(allocator, 0, false, made), -1);
    // 26 bits would make a plan of 25, one past the limit of 24.
    EXPECT_EQ(CreateFftPlan(allocator, 26, false, made), -1);
    EXPECT_EQ(made.plan, nullptr);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(ConvolutionEngineTest, ABlockCompletesEveryFourthFrameAndPlaysAfterTheBoundary)
{
    EngineRig rig(1, 1);
    const TestSpectra spectra = BuildSpectra({std::vector<float>(1024, 0.0f)}, 1024);
    std::vector<std::vector<float>> h = {std::vector<float>(1024, 0.0f)};
    // A response of a single 1 at sample 0 gives the input back, so the output shows the engine's
    // delay and nothing else.
    h[0][0] = 1.0f;
    TestSpectra delta = BuildSpectra(h, 1024);
    ASSERT_EQ(ConvolutionSetup(*rig.engine, 256, 1024, delta.channelBytes, 1024, 0), 1u);
    rig.engine->Load(0, delta.bytes.data(), 1024, 1, delta.scale, 48000);
    rig.In(0)[5] = 1.0f;
    // Twelve frames are three blocks, enough to catch a second copy of the impulse after the
    // expected one.
    for (uint32_t f = 0; f < 12; ++f)
    {
        rig.Frame();
        // Cleared after the first call, so the impulse enters once.
        std::fill(rig.In(0), rig.In(0) + kMixBlockFrames, 0.0f);
        EXPECT_EQ(rig.engine->subStep, (f + 1) % 4) << f;
        EXPECT_EQ(rig.engine->ringPosition, ((f + 1) / 4) % rig.engine->segments) << f;
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            // 2B - F samples late: the block is transformed during the next block and played
            // from the one after.
            const float expected = (f == 7 && i == 5) ? 1.0f : 0.0f;
            ASSERT_NEAR(rig.Out(0)[i], expected, 2e-4f) << f << " " << i;
        }
    }
    (void)spectra;
}

TEST(ConvolutionEngineTest, SharedDataIsConvertedOneSegmentPerBlockAndOnlyOnce)
{
    // Eight segments with block and frame both 256, so each call is a whole block and converts one
    // segment.
    std::vector<std::vector<float>> h = {std::vector<float>(8 * 256)};
    for (size_t n = 0; n < h[0].size(); ++n)
        h[0][n] = TestSignal(uint32_t(n), 6) * std::exp(-float(n) / 600.0f);
    const TestSpectra spectra = BuildSpectra(h, 256);
    std::vector<uint8_t> data = spectra.bytes;
    SwapBytes16(data); // as stored: big-endian
    uint8_t header[4];
    // 1 is the state of data that no engine has touched yet.
    PutBigEndian32(header, 1);

    EngineRig a(1, 1);
    ASSERT_EQ(ConvolutionSetup(*a.engine, 256, 256, spectra.channelBytes, spectra.length, 0), 1u);
    a.engine->Load(0, data.data(), spectra.length, 1, spectra.scale, 48000);
    for (uint32_t f = 0; f < 8; ++f)
    {
        a.Frame(header);
        // The word goes -1, -2 and so on to -7, and the eighth segment turns it to 0.
        EXPECT_EQ(BigEndianWord(header), f < 7 ? -int32_t(f + 1) : 0) << f;
        EXPECT_EQ(a.engine->slots[0].converted, f + 1);
        // Converted segments are host order, the others still as stored.
        const size_t cut = size_t(f + 1) * spectra.channelBytes;
        EXPECT_EQ(std::memcmp(data.data(), spectra.bytes.data(), cut), 0) << f;
        if (f < 7)
        {
            EXPECT_NE(std::memcmp(data.data() + cut, spectra.bytes.data() + cut, spectra.channelBytes), 0) << f;
        }
    }
    // One call past the last segment: the count stays at 8 and the data is not swapped again.
    a.Frame(header);
    EXPECT_EQ(BigEndianWord(header), 0);
    EXPECT_EQ(a.engine->slots[0].converted, 8u);
    EXPECT_EQ(data, spectra.bytes);

    // A second engine on the same data converts nothing.
    EngineRig b(1, 1);
    ASSERT_EQ(ConvolutionSetup(*b.engine, 256, 256, spectra.channelBytes, spectra.length, 0), 1u);
    b.engine->Load(0, data.data(), spectra.length, 1, spectra.scale, 48000);
    // The header is 0 by now, so the bytes stay as they are, yet the engine's own count still
    // climbs by one per block up to 8.
    for (uint32_t f = 0; f < 10; ++f)
        b.Frame(header);
    EXPECT_EQ(data, spectra.bytes);
    EXPECT_EQ(b.engine->slots[0].converted, 8u);
}

TEST(ConvolutionEngineTest, EnginesStartedApartShareTheConversion)
{
    std::vector<std::vector<float>> h = {std::vector<float>(6 * 256)};
    for (size_t n = 0; n < h[0].size(); ++n)
        h[0][n] = TestSignal(uint32_t(n), 8) * 0.3f;
    const TestSpectra spectra = BuildSpectra(h, 256);
    std::vector<uint8_t> data = spectra.bytes;
    SwapBytes16(data);
    uint8_t header[4];
    PutBigEndian32(header, 1);
    EngineRig a(1, 1), b(1, 1);
    for (EngineRig* r : {&a, &b})
        ASSERT_EQ(ConvolutionSetup(*r->engine, 256, 256, spectra.channelBytes, spectra.length, 0), 1u);
    a.engine->Load(0, data.data(), spectra.length, 1, spectra.scale, 48000);
    a.Frame(header);
    // After two blocks of a the header stands at -2.
    a.Frame(header);
    // b starts with two segments converted by a; a then stops, and b goes on converting.
    b.engine->Load(0, data.data(), spectra.length, 1, spectra.scale, 48000);
    // b's own count is 0 and then 1 in its first two blocks, which does not match the header, so
    // it converts nothing. In the third block it is 2, and b takes over with segment 2.
    b.Frame(header);
    EXPECT_EQ(BigEndianWord(header), -2);
    b.Frame(header);
    EXPECT_EQ(BigEndianWord(header), -2);
    b.Frame(header);
    EXPECT_EQ(BigEndianWord(header), -3);
    // Three of these blocks convert segments 3, 4 and 5; the others find the header at 0.
    for (uint32_t f = 0; f < 6; ++f)
        b.Frame(header);
    EXPECT_EQ(BigEndianWord(header), 0);
    EXPECT_EQ(data, spectra.bytes);
}

// Mono in, stereo out, a one-channel response for both outputs, and a second slot with a
// stereo response, a gain and an envelope: against a direct convolution.
TEST(ConvolutionEngineTest, TwoSlotsMatchADirectConvolution)
{
    const uint32_t block = 256;
    std::vector<std::vector<float>> h0 = {std::vector<float>(700)};
    std::vector<std::vector<float>> h1 = {std::vector<float>(500), std::vector<float>(500)};
    for (size_t n = 0; n < 700; ++n)
        h0[0][n] = TestSignal(uint32_t(n), 11) * std::exp(-float(n) / 200.0f);
    for (size_t n = 0; n < 500; ++n)
    {
        h1[0][n] = TestSignal(uint32_t(n), 12) * 0.5f;
        h1[1][n] = TestSignal(uint32_t(n), 13) * 0.5f;
    }
    const TestSpectra s0 = BuildSpectra(h0, block);
    const TestSpectra s1 = BuildSpectra(h1, block);
    std::vector<uint8_t> d0 = s0.bytes, d1 = s1.bytes;
    EngineRig rig(1, 2);
    ASSERT_EQ(ConvolutionSetup(*rig.engine, 256, block, s0.channelBytes, 700, 500), 1u);
    // (700 + 255 + 255) / 256 = 4 entries, while the response itself has ceil(700 / 256) = 3
    // segments.
    EXPECT_EQ(rig.engine->segments, 4u);
    rig.engine->Load(0, d0.data(), 700, 1, s0.scale, 48000);
    rig.engine->Load(1, d1.data(), 500, 2, s1.scale, 48000);
    // Comes after Load, whose segment count ComputeEnvelope uses, and before ComputeEnvelope,
    // which is bounded by the buffer's capacity.
    ASSERT_TRUE(EnsureEnvelope(*rig.engine, 1, int32_t(block), 500));
    // Linear from 1 over the two segments: 1 and 0.5.
    rig.engine->ComputeEnvelope(1, 1.0f, 1.0f, 2.0f * 256.0f / 48000.0f, 48000.0f);
    ASSERT_EQ(rig.engine->helpers.envelopeLengths[1], 2u);
    EXPECT_FLOAT_EQ(rig.engine->helpers.envelopes[1][0], 1.0f);
    EXPECT_FLOAT_EQ(rig.engine->helpers.envelopes[1][1], 0.5f);
    // Slot 1 alone is weighted by its envelope; slot 0 has no envelope buffer.
    const uint8_t flags[2] = {0, 1};
    const uint32_t frames = 10;
    std::vector<float> x;
    std::vector<float> y[2];
    for (uint32_t f = 0; f < frames; ++f)
    {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            // Six frames of signal and four of silence. The last response sample falls at about
            // 1536 + 256 + 700 = 2492, inside the 2560 samples compared.
            rig.In(0)[i] = f < 6 ? TestSignal(f * 256 + i, 14) : 0.0f;
            x.push_back(rig.In(0)[i]);
        }
        rig.Frame(nullptr, nullptr, 0.8f, 0.6f, flags);
        for (uint32_t c = 0; c < 2; ++c)
            y[c].insert(y[c].end(), rig.Out(c), rig.Out(c) + kMixBlockFrames);
    }
    // 2B - F with a block of one frame: 256 samples.
    const size_t delay = 2 * block - 256;
    for (uint32_t c = 0; c < 2; ++c)
    {
        std::vector<float> weighted = h1[c];
        // The envelope has one value per segment, so the reference halves everything from sample
        // 256 on in a single step.
        for (size_t n = 256; n < weighted.size(); ++n)
            weighted[n] *= 0.5f;
        const std::vector<double> a = Convolve(x, h0[0], delay);
        const std::vector<double> b = Convolve(x, weighted, delay);
        double worst = 0.0, peak = 0.0;
        for (size_t n = 0; n < x.size(); ++n)
        {
            const double expected = 0.8 * a[n] + 0.6 * b[n];
            worst = std::max(worst, std::fabs(double(y[c][n]) - expected));
            peak = std::max(peak, std::fabs(expected));
        }
        // Makes sure there is a real signal to compare, since the error bound is relative to the
        // peak.
        EXPECT_GT(peak, 1.0);
        EXPECT_LT(worst, 2e-3 * peak) << c;
    }
    // The same engine keeps going on silence: the output decays to nothing.
    for (uint32_t f = 0; f < 4; ++f)
        rig.Frame(nullptr, nullptr, 0.8f, 0.6f, flags);
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_NEAR(rig.Out(1)[i], 0.0f, 1e-4f);
}

// Six outputs of a stereo input with a stereo response: output o takes input o % 2 and
// response channel o % 2, over blocks of four frames.
TEST(ConvolutionEngineTest, ManyOutputsOverLongBlocksMatchADirectConvolution)
{
    // Two frames of 256 make this block: the first call transforms the input and does all
    // multiplications, the second does the inverse transforms.
    const uint32_t block = 512;
    std::vector<std::vector<float>> h = {std::vector<float>(900), std::vector<float>(900)};
    for (size_t n = 0; n < 900; ++n)
    {
        h[0][n] = TestSignal(uint32_t(n), 31) * std::exp(-float(n) / 250.0f);
        h[1][n] = TestSignal(uint32_t(n), 32) * std::exp(-float(n) / 250.0f);
    }
    const TestSpectra s = BuildSpectra(h, block);
    std::vector<uint8_t> data = s.bytes;
    EngineRig rig(2, 6);
    ASSERT_EQ(ConvolutionSetup(*rig.engine, 256, block, s.channelBytes, 900, 0), 1u);
    rig.engine->Load(0, data.data(), 900, 2, s.scale, 48000);
    std::vector<float> x[2], y[6];
    for (uint32_t f = 0; f < 14; ++f)
    {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            {
                // The offset of 256 per channel gives the two inputs different signals, so a
                // mix-up of channels would show.
                rig.In(c)[i] = f < 8 ? TestSignal(f * 512 + c * 256 + i, 33) : 0.0f;
                x[c].push_back(rig.In(c)[i]);
            }
        rig.Frame();
        for (uint32_t o = 0; o < 6; ++o)
            y[o].insert(y[o].end(), rig.Out(o), rig.Out(o) + kMixBlockFrames);
    }
    for (uint32_t o = 0; o < 6; ++o)
    {
        // The delay is 2 x 512 - 256 = 768 samples.
        const std::vector<double> expected = Convolve(x[o % 2], h[o % 2], 2 * block - 256);
        for (size_t n = 0; n < expected.size(); ++n)
            ASSERT_NEAR(y[o][n], expected[n], 5e-3) << o << " " << n;
    }
}

TEST(ConvolutionEngineTest, EnvelopeBuffersGrowOnlyWhenTooSmall)
{
    EngineRig rig(1, 1);
    ASSERT_TRUE(EnsureEnvelope(*rig.engine, 0, 1024, 3000));
    EXPECT_EQ(rig.engine->envelopeCapacity[0], 16u); // ceil(3000 / 1024) = 3, the minimum 16
    ASSERT_EQ(rig.allocator.Requests().size(), 1u);
    EXPECT_EQ(rig.allocator.Requests()[0].tag, "Envelope Buffer");
    EXPECT_EQ(rig.allocator.Requests()[0].size, 64u);
    // A marker to show that growth carries the old values over.
    rig.engine->helpers.envelopes[0][2] = 0.25f;
    // Exactly 16 segments still fit, so no request follows.
    ASSERT_TRUE(EnsureEnvelope(*rig.engine, 0, 1024, 16 * 1024));
    EXPECT_EQ(rig.allocator.Requests().size(), 1u);
    ASSERT_TRUE(EnsureEnvelope(*rig.engine, 0, 1024, 17 * 1024 + 1));
    EXPECT_EQ(rig.engine->envelopeCapacity[0], 20u); // 18 rounded up to 4
    EXPECT_EQ(rig.engine->helpers.envelopes[0][2], 0.25f);
    // One buffer left after two requests: the old one was freed.
    EXPECT_EQ(rig.allocator.Outstanding(), 1);
    // Makes the next request fail, counted from those already made.
    rig.allocator.FailAt(int64_t(rig.allocator.Requests().size()));
    EXPECT_FALSE(EnsureEnvelope(*rig.engine, 0, 1024, 100 * 1024));
    // The failed growth leaves the buffer and its capacity as they were.
    EXPECT_EQ(rig.engine->envelopeCapacity[0], 20u);
}

TEST(ConvolutionEngineTest, SetupRefusesLayoutsItCannotRunAndResetFreesEverything)
{
    EngineRig rig(2, 2);
    const uint32_t bytes = ConvolutionChannelBytes(1024);
    EXPECT_EQ(bytes, 4116u);
    // In turn: a block that is no power of two, a block shorter than the frame, and data two bytes
    // short of a spectrum. All three are refused before anything is allocated.
    EXPECT_EQ(ConvolutionSetup(*rig.engine, 256, 1000, bytes, 4000, 0), 0u);
    EXPECT_EQ(ConvolutionSetup(*rig.engine, 256, 128, ConvolutionChannelBytes(128), 4000, 0), 0u);
    EXPECT_EQ(ConvolutionSetup(*rig.engine, 256, 1024, bytes - 2, 4000, 0), 0u);
    EXPECT_EQ(rig.allocator.Outstanding(), 0);
    // The longer of the two lengths decides the size of the ring.
    ASSERT_EQ(ConvolutionSetup(*rig.engine, 256, 1024, bytes, 4000, 9000), 1u);
    EXPECT_EQ(rig.engine->segments, 10u); // ceil((9000 + 1023) / 1024) blocks of the signal ring
    std::vector<std::string> tags;
    for (const auto& r : rig.allocator.Requests())
        tags.push_back(r.tag);
    EXPECT_NE(std::find(tags.begin(), tags.end(), "Reverb IR Buffer"), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), "Signal IR Buffer"), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), "FFT instance"), tags.end());
    // Prepare refuses another block size or data size, since the work area and plan were made for
    // the first ones.
    EXPECT_FALSE(rig.engine->Prepare(512, bytes, 4000));
    EXPECT_FALSE(rig.engine->Prepare(1024, bytes + 2, 4000));
    ASSERT_TRUE(rig.engine->Prepare(1024, bytes, 20000));
    EXPECT_EQ(rig.engine->segments, 21u);
    ConvolutionReset(*rig.engine);
    EXPECT_EQ(rig.allocator.Outstanding(), 0);
    EXPECT_EQ(rig.engine->irBuffer, nullptr);
    EXPECT_EQ(rig.engine->segments, 0u);
    // Reset carries the channel counts over, though Init zeroes them on the way.
    EXPECT_EQ(rig.engine->helpers.inputChannels, 2u);
    // Nothing set up: a frame does nothing.
    rig.Frame();

    RecordingAllocator failing;
    // Setup makes three requests: the work area, the plan and the signal ring. Each fails once
    // here, and what was obtained before it has to be given back. In the third case that includes
    // a plan the engine does not hold yet.
    for (int64_t at = 0; at < 3; ++at)
    {
        auto engine = std::make_unique<ConvolutionEngine>();
        engine->Init(&failing);
        engine->SetChannels(1, 1);
        failing.FailAt(int64_t(failing.Requests().size()) + at);
        EXPECT_EQ(ConvolutionSetup(*engine, 256, 1024, bytes, 4000, 0), 0u) << at;
        // Checked without a release, so Setup itself must have freed everything.
        EXPECT_EQ(failing.Outstanding(), 0) << at;
    }
}
} // namespace
} // namespace ko::audio::core
