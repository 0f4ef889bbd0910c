/*
 * Drives the spatialiser through a fake mixer and checks what it renders and the state it keeps. A
 * test builds an instance with Make, queues settings records with Send, which also runs the queued
 * commands, and renders 256-sample blocks with Frame, whose result lands in out. Two records have
 * to be in before sound is expected, so most rendering tests send two before their first Frame.
 * Expected levels come from the same geometry functions the panner is described with, and expected
 * delays from a step in the input. A test that builds several instances releases the old one
 * before it makes the next.
 */
#include "audio/plugins/pan3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/plugins/plugin_test_support.h"
#include "platform/virtual_memory.h"

namespace ko::audio::core
{
namespace
{
using Settings = Pan3D::DSPSettings;

// Settings records below 4 GiB, as the event's cell holds 32-bit pointers.
class LowRecords
{
public:
    // m_bytes is declared before m_records and so is set first; the constructor body and the
    // destructor both rely on it.
    explicit LowRecords(uint32_t count) : m_bytes(count * sizeof(Settings))
    {
        m_records = static_cast<Settings*>(platform::AllocateLow(m_bytes));
        // Zeroed flags leave the enabled bit clear on each indirect path, so a test fills in only
        // the paths it wants heard.
        std::memset(static_cast<void*>(m_records), 0, m_bytes);
    }
    ~LowRecords() { platform::Release(m_records, m_bytes); }
    // A copy would hold the same pointer, and the two destructors would release one allocation
    // twice.
    LowRecords(const LowRecords&) = delete;
    LowRecords& operator=(const LowRecords&) = delete;
    Settings& operator[](uint32_t i) { return m_records[i]; }

private:
    size_t m_bytes;
    Settings* m_records;
};

// Distance 1 puts the path on the speaker circle and jumpRate 0 asks for no delay change on a
// jump. The default cutoff lies below half of 48000 Hz, so it is not lowered at that rate.
Pan3D::PathSettings Path(float direction, float gain, float delaySeconds, float cutoff = 20000.0f,
                         uint32_t flags = Pan3D::kPathEnabled)
{
    return {direction, 1.0f, gain, cutoff, delaySeconds, 0.0f, flags};
}

class Pan3DTest : public ::testing::Test
{
protected:
    // Assigning mix destroys the previous FakeMix, so a caller that already has an instance must
    // pass it to OnRelease first. Null cells select the built-in construction values, not the
    // descriptor's defaults.
    Pan3D* Make(uint8_t outputs, const ValueCell* cells = nullptr, float rate = 48000.0f)
    {
        mix = std::make_unique<FakeMix>(rate, 8192);
        // This has to come before Create: construction requests the delay line block, and the
        // tests read that request back from this allocator or make it fail.
        mix->system.allocator = &allocator;
        pan = mix->Create<Pan3D>(Pan3D::Descriptor(), 1, outputs, cells);
        return pan;
    }
    void TearDown() override
    {
        // pan stays null in tests that never call Make. gtest calls TearDown before the fixture's
        // members are destroyed, so mix and allocator still exist for the release.
        if (pan != nullptr)
            Pan3D::OnRelease(pan);
    }
    void Send(Settings& record)
    {
        // The cell stores the address, not the record, which is why the record has to live in a
        // LowRecords.
        ValueCell cell = ValueCell::FromPointer(&record);
        static_cast<PlugIn*>(pan)->OnEvent(Pan3D::kEventApplyDspSettings, &cell);
        // Commands run here rather than in Process, so renderState already reflects the record
        // when Send returns. Commands queued earlier, such as a stop without its own RunCommands,
        // run here as well.
        mix->RunCommands();
    }
    // One frame of input through the plug-in; the result is in the input buffer afterwards.
    void Frame(const std::vector<float>& input, uint8_t reset = 0)
    {
        // Process leaves the rendered block in mixer.input, so both pointers are set back before
        // each call; otherwise the next input would be written to one buffer and read from
        // another.
        mix->mixer.input = &mix->buffers[0];
        mix->mixer.output = &mix->buffers[1];
        std::memcpy(mix->In(0), input.data(), kMixBlockFrames * sizeof(float));
        // A channel the plug-in should write but skips keeps 99, so the silence checks prove that
        // zeros were written and not merely that nothing was.
        for (uint32_t c = 0; c < FakeMix::kChannels; ++c)
            std::fill_n(mix->Out(c), kMixBlockFrames, 99.0f);
        // The return value is 1 for silent blocks too, for instance before two records have
        // arrived.
        EXPECT_EQ(Pan3D::Process(pan, &mix->mixer, reset), 1u);
        // The rendered frame is now the input.
        out.assign(FakeMix::kChannels, {});
        // Samples are copied out, so out stays valid when the next Frame overwrites the buffers.
        for (uint32_t c = 0; c < FakeMix::kChannels; ++c)
            out[c].assign(mix->mixer.input->Channel(c), mix->mixer.input->Channel(c) + kMixBlockFrames);
    }
    // With a constant input the output stops depending on the delay once the line has filled, so
    // pan gains can be read from any settled sample.
    static std::vector<float> Constant(float v) { return std::vector<float>(kMixBlockFrames, v); }
    static Settings Basic(float period, Pan3D::PathSettings direct)
    {
        // Value initialisation clears the 32 indirect paths, which leaves them disabled. Version 4
        // makes an indirect path's own distance count, and a proximity gain of 1 gives a shelf
        // that passes the signal unchanged.
        Settings s{};
        s.version = 4;
        s.updatePeriod = period;
        s.centreLevel = 1.0f;
        s.direct = direct;
        s.proximityGain = 1.0f;
        return s;
    }
    double Energy(uint32_t channels) const
    {
        // The square of a nonzero float cannot underflow to zero in double, so a sum of exactly
        // 0.0 means every sample counted is zero.
        double e = 0.0;
        for (uint32_t c = 0; c < channels; ++c)
            for (float v : out[c])
                e += double(v) * v;
        return e;
    }

    // Declared ahead of mix and therefore destroyed after it, because mix->system keeps a pointer
    // to it.
    RecordingAllocator allocator;
    std::unique_ptr<FakeMix> mix;
    Pan3D* pan = nullptr;
    std::vector<std::vector<float>> out;
};

TEST_F(Pan3DTest, DescriptorRecordsAndTexts)
{
    const PlugInDescriptor& d = Pan3D::Descriptor();
    EXPECT_STREQ(d.name, "Pan3D");
    EXPECT_EQ(d.id, PlugInId("Pn30"));
    EXPECT_EQ(d.kind, kKindEffect);
    EXPECT_EQ(d.constructorCount, 5);
    EXPECT_EQ(d.attributeCount, 1);
    EXPECT_EQ(d.eventCount, 2);
    const int8_t configs[] = {1, 2, 1, 4, -1, -1};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(d.channelConfigurations[i], configs[i]) << i;
    struct Row
    {
        const char* name;
        const char* label;
        uint8_t type, unit;
        double def, min, max, toolMin, toolMax;
    };
    // Rows follow the order of d.values: five constructor parameters, then the attribute; the
    // event's pointer parameter comes next at index 6. The defaults here, 0.2 s and no indirect
    // paths, differ from what an instance built without cells gets, which is 1 s and 32 paths.
    const Row rows[] = {
        {"CONSTRUCTORPARAM_MAXDELAY", "Maximum delay length", 1, 5, 0.2, 0, 10, 0, 2},
        {"CONSTRUCTORPARAM_MAXINDIRECTPATHS", "Maximum indirect paths (i.e. reflected or diffracted paths)", 1, 0, 0,
         0, 32, 0, 32},
        {"CONSTRUCTORPARAM_FRONTANGLE", "Front angle", 1, 9, 30, 1, 90, 22, 90},
        {"CONSTRUCTORPARAM_REARANGLE", "Rear angle", 1, 9, 110, 90, 180, 90, 135},
        {"CONSTRUCTORPARAM_FARREARANGLE", "Far Rear angle", 1, 9, 150, 90, 180, 135, 180},
        {"ATTRIBUTE_SETMASTERLEVEL", "Master level", 1, 1, 1, -100000, 100000, 0, 1},
    };
    for (uint32_t i = 0; i < 6; ++i)
    {
        const ValueDesc& v = d.values[i];
        EXPECT_STREQ(v.info->symbolicName, rows[i].name) << i;
        EXPECT_STREQ(ValueDisplayName(v), rows[i].label) << i;
        EXPECT_EQ(v.type, rows[i].type) << i;
        EXPECT_EQ(v.unit, rows[i].unit) << i;
        EXPECT_FLOAT_EQ(PreparedDefault(d, v).AsFloat(), float(rows[i].def)) << i;
        EXPECT_EQ(v.minimum, rows[i].min) << i;
        EXPECT_EQ(v.maximum, rows[i].max) << i;
        EXPECT_EQ(SuggestedMinimum(v), rows[i].toolMin) << i;
        EXPECT_EQ(SuggestedMaximum(v), rows[i].toolMax) << i;
    }
    EXPECT_STREQ(d.values[6].info->symbolicName, "APPLYDSPSETTINGSPARAM_DSPSETTINGS");
    EXPECT_STREQ(ValueDisplayName(d.values[6]), "Pointer to DSP Settings");
    EXPECT_EQ(d.values[6].type, kValuePointer);
    EXPECT_STREQ(ValueDescription(d.values[5]), "This attribute controls the output level of all channels.");
    EXPECT_EQ(d.events[0].parameterCount, 1);
    EXPECT_EQ(d.events[1].parameterCount, 0);
    EXPECT_STREQ(d.events[0].info->symbolicName, "EVENT_APPLYDSPSETTINGS");
    EXPECT_STREQ(d.events[0].info->parameterBlockName, "ApplyDspSettingsParam");
    EXPECT_STREQ(EventDisplayName(d, 0), "Apply DSP Settings");
    EXPECT_STREQ(d.events[0].info->description,
                 "This event results in the DSPSettings object location being passed to Pan3D. The object is also "
                 "copied to local memory owned by Pan3D.");
    EXPECT_STREQ(d.events[1].info->symbolicName, "EVENT_STOP");
    EXPECT_STREQ(EventDisplayName(d, 1), "Stop Pan3D");
    EXPECT_STREQ(d.descriptionText[0], "The Pan3D PlugIn allows for spatializing a mono signal over stereo, quad, "
                                       "5.1 , or 7.1 channel configurations.");
    EXPECT_STREQ(d.descriptionText[1], "The Pan3D PlugIn consists of an interpolating multi-tap delay line, several "
                                       "filters, and Vector Base Amplitude Panners (VBAP) for direct and indirect "
                                       "path types.");
}

TEST_F(Pan3DTest, ConstructionLaysOutTheBlock)
{
    // Without parameters: 1 s of delay and 32 paths.
    ASSERT_NE(Make(2), nullptr);
    EXPECT_EQ(pan->maxIndirect, 32u);
    EXPECT_EQ(pan->maxDelaySamples, 48000u);
    // The delay is rounded up to whole 256-sample blocks and two more blocks are added: 48000
    // becomes 188 x 256 = 48128, plus 512 is 48640. The tail is that same number of samples.
    EXPECT_EQ(pan->ringSize, 48128u + 512u);
    EXPECT_EQ(pan->tail, float(48640));
    EXPECT_EQ(pan->positioned, 2u);
    ASSERT_FALSE(allocator.Requests().empty());
    EXPECT_EQ(allocator.Requests().back().tag, "ko::audio::core::Pan3D::Delay line, internal buffer and DSPSettingsLocal");
    EXPECT_EQ(allocator.Requests().back().alignment, 128u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pan->block) % 128, 0u);
    // DSPSettings is declared with 16-byte alignment, so its place inside the block must honour
    // that; the ring and both slot arrays are held to the same rule.
    for (const void* part : {static_cast<const void*>(pan->ring), static_cast<const void*>(pan->settings),
                             static_cast<const void*>(pan->directSlots), static_cast<const void*>(pan->indirectSlots)})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(part) % 16, 0u);
    // The ring starts after the kInternalBytes at the head of the block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pan->ring) - pan->block, 4096);
    const PlugInSpec noCells = {nullptr, &Pan3D::Descriptor(), 2};
    // Each of the 32 paths adds a selector byte and a spare byte behind the instance, 64 in all.
    EXPECT_GE(Pan3D::GetInstanceSize(&noCells), sizeof(Pan3D) + 64);
    Pan3D::OnRelease(pan);
    pan = nullptr;

    // 0.2 s and 3 paths at 44100 Hz on 5.1: the LFE is not on the circle.
    const ValueCell cells[5] = {ValueCell::FromFloat(0.2f), ValueCell::FromFloat(2.6f), ValueCell::FromFloat(30.0f),
                                ValueCell::FromFloat(110.0f), ValueCell::FromFloat(150.0f)};
    const PlugInSpec withCells = {cells, &Pan3D::Descriptor(), 6};
    // A path count of 2.6 is rounded to 3, not cut to 2. That gives 3 selector and 3 spare bytes,
    // and the total is then rounded up to a multiple of 8.
    EXPECT_EQ(Pan3D::GetInstanceSize(&withCells), (uint32_t(sizeof(Pan3D)) + 6 + 7) & ~7u);
    ASSERT_NE(Make(6, cells, 44100.0f), nullptr);
    EXPECT_EQ(pan->maxIndirect, 3u);
    EXPECT_EQ(pan->maxDelaySamples, 8820u);
    // 0.2 s at 44100 Hz is 8820 samples, which round up to 35 x 256 = 8960 before the two extra
    // blocks.
    EXPECT_EQ(pan->ringSize, 8960u + 512u);
    EXPECT_EQ(pan->positioned, 5u);
}

TEST_F(Pan3DTest, AFailedBlockFailsTheConstruction)
{
    mix = std::make_unique<FakeMix>();
    mix->system.allocator = &allocator;
    allocator.FailAt(0);
    // The result is not stored in pan, so TearDown has nothing to release.
    EXPECT_EQ(mix->Create<Pan3D>(Pan3D::Descriptor(), 1, 2), nullptr);
}

TEST(Pan3DPeriods, UpdatePeriodsAndCountdowns)
{
    // 0.02 x 48000 + 0.5 is 960.5, a tie that goes to the even 960; ordinary rounding up would
    // make the period one sample too long.
    EXPECT_EQ(Pan3DUpdatePeriod(0.02f, 48000.0f), 960);
    int32_t remainder = 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Pan3DCountdown(960, remainder), 960);
        EXPECT_EQ(remainder, 0);
    }
    EXPECT_EQ(Pan3DUpdatePeriod(0.015f, 44100.0f), 662);
    // Each step adds the carried remainder to 662 and takes the nearest multiple of 16: 662 gives
    // 656 and carries 6, 668 gives 672 and carries -4, 658 gives 656 and carries 2, and the tie at
    // 664 goes up to 672 and carries -8. After six periods the countdowns total 3968 against 6 x
    // 662 = 3972, and the difference is the last remainder, 4, so the error never piles up.
    const int32_t countdowns[] = {656, 672, 656, 672, 656, 656};
    const int32_t remainders[] = {6, -4, 2, -8, -2, 4};
    remainder = 0;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Pan3DCountdown(662, remainder), countdowns[i]) << i;
        EXPECT_EQ(remainder, remainders[i]) << i;
    }
    // Ties go to even: 960.5 -> 960, 961.5 -> 962.
    EXPECT_EQ(Pan3DUpdatePeriod(960.0f / 48000.0f, 48000.0f), 960);
    // Zero seconds leaves 0.5, which ties to the even 0. A NaN period also has to yield 0.
    EXPECT_EQ(Pan3DUpdatePeriod(0.0f, 48000.0f), 0);
    EXPECT_EQ(Pan3DUpdatePeriod(std::nanf(""), 48000.0f), 0);
}

TEST(Pan3DFilters, LowPassAndShelfDesigns)
{
    BiquadCoefficients c{};
    Pan3DDesignLowPass(c, 0.1f);
    // The b terms sum to 0.26983 and so does 1 + a1 + a2, so the gain at 0 Hz is 1. The tests with
    // constant input depend on this to compare output directly with pan gains.
    EXPECT_NEAR(c.b0, 0.06745826477448874, 1e-6);
    EXPECT_NEAR(c.b1, 0.13491652954897748, 1e-6);
    EXPECT_NEAR(c.b2, 0.06745826477448874, 1e-6);
    EXPECT_NEAR(c.a1, -1.143031180915656, 1e-6);
    EXPECT_NEAR(c.a2, 0.4128642400136107, 1e-6);
    // The list fills the members in declaration order, where b0 is third, so b0 still being 3
    // shows that a cutoff of 0 leaves the coefficients untouched.
    BiquadCoefficients kept = {1, 2, 3, 4, 5};
    Pan3DDesignLowPass(kept, 0.0f);
    EXPECT_EQ(kept.b0, 3.0f);

    Pan3DDesignShelf(c, 48000.0f, 2.0f);
    // At 0 Hz the gain is 0.031329 / 0.015665 = 2, the gain asked for, while at half the rate it
    // is 1: the shelf lifts only the low end.
    EXPECT_NEAR(c.b0, 1.0389292718700416, 1e-6);
    EXPECT_NEAR(c.b1, -1.807531893565376, 1e-6);
    EXPECT_NEAR(c.b2, 0.7999320347443232, 1e-6);
    EXPECT_NEAR(c.a1, -1.8153642468276232, 1e-6);
    EXPECT_NEAR(c.a2, 0.8310289533521173, 1e-6);
    // Gains up to 1.001, including cuts such as 0.5, produce a pass-through filter; 1.002 below is
    // already past the threshold and gives a real shelf.
    for (float g : {1.0f, 1.001f, 0.5f})
    {
        Pan3DDesignShelf(c, 48000.0f, g);
        EXPECT_EQ(c.b0, 1.0f) << g;
        EXPECT_EQ(c.b1, 0.0f);
        EXPECT_EQ(c.b2, 0.0f);
        EXPECT_EQ(c.a1, 0.0f);
        EXPECT_EQ(c.a2, 0.0f);
    }
    Pan3DDesignShelf(c, 48000.0f, 1.002f);
    EXPECT_GT(c.b0, 1.0f);
}

// Follows renderState through kIdle, kOneRecord, kTwoRecords, kRunning, kStarved, kStarvedOne,
// kStarvedTwo and back to kRunning. Records move it on when they arrive, and Process moves it when
// it consumes them or finds none left.
TEST_F(Pan3DTest, SilentUntilTwoRecordsThenStarvedHoldsTheLastValues)
{
    ASSERT_NE(Make(2), nullptr);
    LowRecords records(4);
    // 256 / 48000 s makes a period of exactly one block, so each Frame uses up one record.
    for (uint32_t i = 0; i < 4; ++i)
        records[i] = Basic(256.0f / 48000.0f, Path(30.0f, 0.8f, 0.0f));
    Frame(Constant(0.5f));
    EXPECT_EQ(Energy(2), 0.0);
    Send(records[0]);
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kOneRecord));
    for (int f = 0; f < 3; ++f)
    {
        // A single record is held, not consumed, however many blocks pass, because a glide needs a
        // start and an end.
        Frame(Constant(0.5f));
        EXPECT_EQ(Energy(2), 0.0) << f;
        EXPECT_EQ(out[0][100], 0.0f);
    }
    Send(records[1]);
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kTwoRecords));
    for (int f = 0; f < 8; ++f)
        Frame(Constant(0.5f));
    // Both records consumed: starved, the last values hold.
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kStarved));
    float row[8] = {};
    PanPoint point;
    PlacePoint(point, 30.0f, 1.0f);
    ComputePointGains(pan->geometry, point, 0.8f, 1.0f, 1.0f, row);
    // 30 degrees is to the right, so the right gain must be larger. Unequal gains make sure that
    // swapped channels would fail the checks below.
    ASSERT_GT(row[1], row[0]);
    for (uint32_t k : {0u, 77u, 255u})
    {
        EXPECT_NEAR(out[0][k], 0.5f * row[0], 1e-4) << k;
        EXPECT_NEAR(out[1][k], 0.5f * row[1], 1e-4) << k;
    }
    // One new record while starved is not yet enough; the second resumes.
    Send(records[2]);
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kStarvedOne));
    Frame(Constant(0.5f));
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kStarvedOne));
    Send(records[3]);
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kStarvedTwo));
    Frame(Constant(0.5f));
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kRunning));

    // Stop: idle and silent, two records needed again.
    static_cast<PlugIn*>(pan)->OnEvent(Pan3D::kEventStop, nullptr);
    mix->RunCommands();
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kIdle));
    Frame(Constant(0.5f));
    EXPECT_EQ(Energy(2), 0.0);
    Send(records[0]);
    Frame(Constant(0.5f));
    EXPECT_EQ(Energy(2), 0.0);
}

// The first output sample of a step in the input shows the delay a path is read at.
uint32_t FirstNonZero(const std::vector<std::vector<float>>& frames, uint32_t channel)
{
    // Frame contributes FakeMix::kChannels vectors per block, so the stride of 8 must equal that
    // constant. If nothing exceeds the threshold the result is ~0u, which matches no expected
    // position.
    for (uint32_t f = 0; f < frames.size() / 8; ++f)
        for (uint32_t k = 0; k < kMixBlockFrames; ++k)
            if (std::fabs(frames[f * 8 + channel][k]) > 1e-6f)
                return f * kMixBlockFrames + k;
    return ~0u;
}

TEST_F(Pan3DTest, DelaysAreAtLeastOneFrameAndIndirectNeverShorterThanDirect)
{
    struct Case
    {
        float direct, directGain, indirect, indirectGain;
        uint32_t expected;
    };
    // Delays are clamped in samples at 48000 Hz. In the third case the direct path has gain 0 yet
    // its 480 samples still hold back the indirect path's 48. In the fourth, 0.0078125 x 48000 =
    // 375 already exceeds the direct path's 256 and is kept. In the last, the limit is 0.2 x 48000
    // = 9600.
    const Case cases[] = {
        {0.001f, 1.0f, 0.0f, 0.0f, 256},  // 48 samples -> 256
        {0.01f, 1.0f, 0.0f, 0.0f, 480},   // floor(0.01 x 48000)
        {0.01f, 0.0f, 0.001f, 1.0f, 480}, // the indirect path waits for the direct one
        {0.001f, 0.0f, 0.0078125f, 1.0f, 375},
        {5.0f, 1.0f, 0.0f, 0.0f, 9600},   // past the maximum: the maximum
    };
    const ValueCell cells[5] = {ValueCell::FromFloat(0.2f), ValueCell::FromFloat(1.0f), ValueCell::FromFloat(30.0f),
                                ValueCell::FromFloat(110.0f), ValueCell::FromFloat(150.0f)};
    for (const Case& c : cases)
    {
        if (pan != nullptr)
            Pan3D::OnRelease(pan);
        ASSERT_NE(Make(2, cells), nullptr);
        LowRecords records(2);
        for (uint32_t i = 0; i < 2; ++i)
        {
            // A period of 0.5 s is 24000 samples, longer than the 48 x 256 = 12288 rendered, so no
            // record change falls inside the measurement. The longest case needs 300 + 9600 = 9900
            // samples.
            records[i] = Basic(0.5f, Path(0.0f, c.directGain, c.direct));
            records[i].indirect[0] = Path(0.0f, c.indirectGain, c.indirect);
        }
        Send(records[0]);
        Send(records[1]);
        std::vector<std::vector<float>> frames;
        const uint32_t stepAt = 300; // frame 1, offset 44
        for (uint32_t f = 0; f < 48; ++f)
        {
            std::vector<float> input(kMixBlockFrames, 0.0f);
            for (uint32_t k = 0; k < kMixBlockFrames; ++k)
                input[k] = f * kMixBlockFrames + k >= stepAt ? 1.0f : 0.0f;
            Frame(input);
            frames.insert(frames.end(), out.begin(), out.end());
        }
        EXPECT_EQ(FirstNonZero(frames, 0), stepAt + c.expected) << c.direct << " " << c.indirect;
        EXPECT_EQ(FirstNonZero(frames, 1), stepAt + c.expected);
    }
}

TEST_F(Pan3DTest, RingOrderAndOverrun)
{
    struct Case
    {
        uint32_t sent;
        std::vector<float> targets;
    };
    // One record per frame; record i has a direct delay of 300 + 100 i samples.
    const Case cases[] = {
        {2, {300, 400, 400}},
        {3, {300, 400, 500, 500}},
        {4, {300, 400, 500, 600, 600}},      // the fourth waits beside the first
        {5, {400, 500, 600, 700, 700}},      // the oldest is dropped
        {6, {500, 600, 700, 800, 800}},
    };
    // With one record consumed per block, targets lists the direct delay after each Frame; its
    // repeated last value shows the delay being held once the records run out. At most four
    // records survive, as the cases with five and six show.
    for (const Case& c : cases)
    {
        if (pan != nullptr)
            Pan3D::OnRelease(pan);
        ASSERT_NE(Make(2), nullptr);
        LowRecords records(c.sent);
        for (uint32_t i = 0; i < c.sent; ++i)
        {
            records[i] = Basic(256.0f / 48000.0f, Path(0.0f, 1.0f, float(300 + 100 * i) / 48000.0f));
            Send(records[i]);
        }
        for (uint32_t f = 0; f < c.targets.size(); ++f)
        {
            Frame(Constant(0.25f));
            EXPECT_EQ(pan->directSlots[pan->currentDirect].targetDelay, c.targets[f]) << c.sent << " frame " << f;
        }
    }
}

TEST_F(Pan3DTest, DelayGlideIsLimitedAndPlaysSlower)
{
    ASSERT_NE(Make(2), nullptr);
    LowRecords records(3);
    // 960 samples are 3.75 blocks, so records also change in the middle of a block.
    const float period = 960.0f / 48000.0f;
    records[0] = Basic(period, Path(0.0f, 1.0f, 300.0f / 48000.0f));
    records[1] = Basic(period, Path(0.0f, 1.0f, 600.0f / 48000.0f));
    records[2] = Basic(period, Path(0.0f, 1.0f, 20000.0f / 48000.0f));
    Send(records[0]);
    Send(records[1]);
    Frame(Constant(0.0f));
    const Pan3D::DirectSlot& d = pan->directSlots[pan->currentDirect];
    EXPECT_EQ(d.currentDelay, 300.0f + 256.0f * 0.0f); // started at its target, then holds
    // Four blocks are 1024 samples, past the first period of 960, so the second record is in force
    // by then.
    for (int f = 0; f < 3; ++f)
        Frame(Constant(0.0f));
    // The second record: 300 -> 600 over 960 samples.
    EXPECT_NEAR(pan->directSlots[pan->currentDirect].delayChange, 300.0f / 960.0f, 1e-6);
    Send(records[2]);
    for (int f = 0; f < 8; ++f)
        Frame(Constant(0.0f));
    // Going from 600 to 20000 samples in 960 would take about 20.2 per sample, so the change is
    // held at 0.99. Below 1 the read position still moves forward, by 0.01 sample per output
    // sample here. The target keeps the full 20000, although one period covers only about 950.
    EXPECT_EQ(pan->directSlots[pan->currentDirect].delayChange, 0.99f);
    EXPECT_EQ(pan->directSlots[pan->currentDirect].targetDelay, 20000.0f);
}

TEST_F(Pan3DTest, AJumpCrossFadesOverSixtyFourSamples)
{
    ASSERT_NE(Make(2), nullptr);
    LowRecords records(3);
    // Each period is two blocks: the first two records fill blocks one to four, and the third,
    // sent before they run out, begins exactly with the fifth.
    const float period = 512.0f / 48000.0f;
    records[0] = Basic(period, Path(-30.0f, 1.0f, 0.0f));
    records[1] = Basic(period, Path(-30.0f, 1.0f, 0.0f));
    records[2] = Basic(period, Path(40.0f, 0.5f, 0.0f, 20000.0f, Pan3D::kPathEnabled | Pan3D::kPathJump));
    float from[8] = {}, to[8] = {};
    PanPoint point;
    Send(records[0]);
    Send(records[1]);
    Frame(Constant(1.0f));
    Frame(Constant(1.0f));
    Send(records[2]);
    Frame(Constant(1.0f));
    Frame(Constant(1.0f));
    PlacePoint(point, -30.0f, 1.0f);
    ComputePointGains(pan->geometry, point, 1.0f, 1.0f, 1.0f, from);
    PlacePoint(point, 40.0f, 1.0f);
    ComputePointGains(pan->geometry, point, 0.5f, 1.0f, 1.0f, to);
    // A quarter of the fade must move the left output by clearly more than the 0.03 tolerance used
    // below; a difference of 0.2 gives at least 0.05.
    ASSERT_GT(std::fabs(from[0] - to[0]), 0.2f);
    // A jump moves the path to its other slot, so the index is remembered to look at the fading
    // one later.
    const uint8_t before = pan->currentDirect;
    EXPECT_NEAR(out[0][200], from[0], 1e-3);
    EXPECT_NEAR(out[1][200], from[1], 1e-3);
    Frame(Constant(1.0f));
    // The jump applied at the frame's start: the old slot is gone after 64 samples and the
    // new one, current, has faded in.
    EXPECT_NE(pan->currentDirect, before);
    EXPECT_EQ(pan->directSlots[before].state, uint8_t(Pan3D::kSlotIdle));
    EXPECT_EQ(pan->directSlots[pan->currentDirect].state, uint8_t(Pan3D::kSlotActive));
    for (uint32_t c = 0; c < 2; ++c)
    {
        // A quarter of the way: three quarters of the old, a quarter of the new.
        EXPECT_NEAR(out[c][16], 0.75f * from[c] + 0.25f * to[c], 0.03f) << c;
        EXPECT_NEAR(out[c][64], to[c], 1e-3) << c;
        EXPECT_NEAR(out[c][200], to[c], 1e-3) << c;
    }
    Frame(Constant(1.0f));
    EXPECT_NEAR(out[0][0], to[0], 1e-3);
    EXPECT_NEAR(out[1][255], to[1], 1e-3);
}

TEST_F(Pan3DTest, CutoffZeroSilencesAndProximityShapesTheDirectPath)
{
    ASSERT_NE(Make(2), nullptr);
    LowRecords records(2);
    records[0] = Basic(0.5f, Path(0.0f, 1.0f, 0.0f, 0.0f));
    records[1] = records[0];
    Send(records[0]);
    Send(records[1]);
    for (int f = 0; f < 4; ++f)
    {
        Frame(Constant(0.7f));
        EXPECT_EQ(Energy(2), 0.0) << f;
    }
    // Above half the rate the cutoff is lowered; a proximity gain of 1 leaves no shelf.
    records[0] = Basic(0.5f, Path(0.0f, 1.0f, 0.0f, 40000.0f));
    records[1] = records[0];
    // This stop is run by the RunCommands in the next Send, ahead of the new record, so both
    // records sent below count towards the two that are needed.
    static_cast<PlugIn*>(pan)->OnEvent(Pan3D::kEventStop, nullptr);
    Send(records[0]);
    Send(records[1]);
    Frame(Constant(0.7f));
    const Pan3D::DirectSlot& d = pan->directSlots[pan->currentDirect];
    BiquadCoefficients expected{};
    // 40000 Hz is limited to 0.99 of half the rate, a normalised 0.495 or 23760 Hz at 48000 Hz.
    Pan3DDesignLowPass(expected, 0.99f * 0.5f);
    EXPECT_FLOAT_EQ(d.lowPassCoefficients.b0, expected.b0);
    EXPECT_EQ(d.shelfCoefficients.b0, 1.0f);
    EXPECT_EQ(d.shelfCoefficients.a1, 0.0f);
    records[0].proximityGain = records[1].proximityGain = 2.0f;
    static_cast<PlugIn*>(pan)->OnEvent(Pan3D::kEventStop, nullptr);
    Send(records[0]);
    Send(records[1]);
    Frame(Constant(0.7f));
    // The slot is looked up again because currentDirect may have changed since d was bound.
    EXPECT_NEAR(pan->directSlots[pan->currentDirect].shelfCoefficients.b0, 1.0389292718700416, 1e-6);
}

TEST_F(Pan3DTest, TheLfeStaysSilentAndIndirectDistanceNeedsVersionFour)
{
    for (uint8_t outputs : {uint8_t(6), uint8_t(8)})
    {
        if (pan != nullptr)
            Pan3D::OnRelease(pan);
        ASSERT_NE(Make(outputs), nullptr);
        LowRecords records(2);
        for (uint32_t i = 0; i < 2; ++i)
        {
            records[i] = Basic(0.5f, Path(0.0f, 1.0f, 0.0f));
            // Path 3 is used while 0 to 2 stay disabled, so enabled paths need not be contiguous.
            // Its direction of 180 degrees brings in the speakers behind the listener.
            records[i].indirect[3] = Path(180.0f, 1.0f, 0.0f);
        }
        Send(records[0]);
        Send(records[1]);
        for (int f = 0; f < 3; ++f)
            Frame(Constant(0.3f));
        // The LFE is the last output: channel 5 of 6 and channel 7 of 8.
        const uint32_t lfe = outputs - 1u;
        for (float v : out[lfe])
            ASSERT_EQ(v, 0.0f) << int(outputs);
        double positioned = 0.0;
        for (uint32_t c = 0; c < lfe; ++c)
            for (float v : out[c])
                positioned += std::fabs(v);
        EXPECT_GT(positioned, 1.0);
    }
    // Version 3: the indirect path's distance of 0 is read as 1.0.
    LowRecords records(2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // A direct gain of 0 leaves the indirect path as the only source, so the output can be
        // compared with its gains alone.
        records[i] = Basic(256.0f / 48000.0f, Path(0.0f, 0.0f, 0.0f));
        records[i].indirect[0] = Path(90.0f, 1.0f, 0.0f);
        records[i].indirect[0].distance = 0.0f;
    }
    for (uint16_t version : {uint16_t(3), uint16_t(4)})
    {
        Pan3D::OnRelease(pan);
        ASSERT_NE(Make(2), nullptr);
        records[0].version = records[1].version = version;
        Send(records[0]);
        Send(records[1]);
        // The shortest delay is 256 samples, so the first block still reads the empty line; the
        // checks use the third, where the level has settled.
        for (int f = 0; f < 3; ++f)
            Frame(Constant(0.3f));
        float row[8] = {};
        PanPoint point;
        PlacePoint(point, 90.0f, version >= 4 ? 0.0f : 1.0f);
        ComputePointGains(pan->geometry, point, 1.0f, 1.0f, 1.0f, row);
        EXPECT_NEAR(out[0][200], 0.3f * row[0], 1e-4) << version;
        EXPECT_NEAR(out[1][200], 0.3f * row[1], 1e-4) << version;
    }
}

TEST_F(Pan3DTest, TheResetFrameKeepsTheRecords)
{
    ASSERT_NE(Make(2), nullptr);
    LowRecords records(2);
    records[0] = Basic(0.5f, Path(0.0f, 1.0f, 0.0f));
    records[1] = records[0];
    Send(records[0]);
    Send(records[1]);
    Frame(Constant(0.4f));
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kRunning));
    Frame(Constant(0.4f), 1);
    // The slots start over: the next record fades them in again.
    EXPECT_EQ(pan->renderState, uint32_t(Pan3D::kRunning));
    // With a 0.5 s period only the first record has been consumed, so the second must still be
    // marked full at the read index after the reset.
    EXPECT_TRUE(pan->entryFull[pan->readIndex] != 0);
}
} // namespace
} // namespace ko::audio::core

namespace ko::audio::core
{
namespace
{
TEST_F(Pan3DTest, OnlyEnabledIndirectPathsSound)
{
    LowRecords records(2);
    // The jump bit without the enabled bit must stay silent: it says how to change a path, not
    // whether to play it.
    for (uint32_t flags : {0u, uint32_t(Pan3D::kPathJump), uint32_t(Pan3D::kPathEnabled)})
    {
        if (pan != nullptr)
            Pan3D::OnRelease(pan);
        ASSERT_NE(Make(2), nullptr);
        for (uint32_t i = 0; i < 2; ++i)
        {
            // The direct path is enabled but has gain 0, so any energy measured comes from
            // indirect path 5.
            records[i] = Basic(256.0f / 48000.0f, Path(0.0f, 0.0f, 0.0f));
            records[i].indirect[5] = Path(-20.0f, 0.9f, 0.0f, 20000.0f, flags);
        }
        Send(records[0]);
        Send(records[1]);
        for (int f = 0; f < 3; ++f)
            Frame(Constant(0.6f));
        if (flags == Pan3D::kPathEnabled)
            EXPECT_GT(Energy(2), 1.0) << flags;
        else
            EXPECT_EQ(Energy(2), 0.0) << flags;
    }
}
} // namespace
} // namespace ko::audio::core
