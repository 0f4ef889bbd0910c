/*
 * Drives the Dac through its whole life on a simulated clock: probing a device, choosing mode and
 * rate, filling the ring in real time, mixing offline, and falling back when a device fails or
 * changes. In most tests no mixer thread exists; the test advances the clock, calls RunPeriod
 * itself and then reads the instance's fields and the process-wide DacGlobals. Settings posted
 * through OnEvent are queued and take effect in a later command pass, so a period or an offline
 * frame has to run between a post and its check. Device, clock, failure flags and thread
 * auto-start are process-wide too, which is why each test that changes them puts them back. Two
 * tests differ: one runs the real mixer thread, another lets a job manager execute the mix jobs.
 */
#include "audio/output/dac.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "core/time/clocks.h"
#include "platform/scoped_temp_folder.h"
#include "platform/sound_device.h"

namespace ko::audio::core
{
namespace
{
// Microseconds. It is a global because the clock callbacks are lambdas without captures; the sound
// clock returns it as it is, the mixer's tick divides it by 1000.
uint64_t g_nowUs = 0;

// One clock for the sound device's cursors and the mixer thread's milliseconds; a default
// device of stereo to 7.1 at 8000..192000 Hz; the mixer thread stepped by the test.
class DacRig
{
public:
    // Everything the Dac looks at while being constructed has to be in place before CreateVoice:
    // the clocks, the device with its rate limits, and auto-start turned off. The device is probed
    // inside the construction, so setting it afterwards would leave modes and rates as probed
    // before.
    explicit DacRig(bool withDevice = true, uint32_t minRate = 8000, uint32_t maxRate = 192000)
    {
        // One second, so the tick starts at 1000 ms and both clocks agree from the first reading.
        g_nowUs = 1000000;
        platform::SetSoundClock([] { return g_nowUs; });
        TimeSources sources;
        sources.tickMs = [] { return uint32_t(g_nowUs / 1000); };
        SetTimeSources(&sources);
        platform::SetSoundFailures(0);
        const platform::SoundDeviceIdentity device = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                                                      minRate,
                                                      maxRate,
                                                      8};
        // With null there is no default device, which puts the Dac into its wall-clock mode once
        // started.
        platform::SetDefaultSoundDevice(withDevice ? &device : nullptr);
        SetDacThreadAutoStart(false);
        rig.system->cpuBudgetPercent = 100.0f;
        // The Dac has to come last: the source ahead of it supplies the eight channels that it
        // folds down. This order is also why tests find the source at instances[0] and the Dac at
        // instances[1].
        const PlugInSpec specs[2] = {{nullptr, &TestSource::Descriptor(), 8}, {nullptr, &Dac::Descriptor(), 0}};
        master = CreateVoice(rig.system, 200, 2, specs);
        dac = master ? static_cast<Dac*>(master->instances[1]) : nullptr;
    }
    ~DacRig()
    {
        // Release queues a command, and with no mixer thread nothing else would run it, so Update
        // carries it out while the system still exists. The process-wide settings are put back
        // afterwards, for the next test; the rig member itself is destroyed after this body.
        if (master != nullptr)
        {
            master->Release();
            rig.system->Update();
        }
        SetDacThreadAutoStart(true);
        platform::SetSoundOutputFile("");
        platform::SetSoundClock(nullptr);
        SetTimeSources(nullptr);
        platform::SetDefaultSoundDevice(&kDefaultDevice);
    }
    // Posts an event with one argument and runs the period that executes it.
    void Event(uint32_t event, float value)
    {
        // The cell lives on this stack frame, and the period below runs before it goes out of
        // scope. Tests that need the command to wait call OnEvent directly instead.
        ValueCell argument = ValueCell::FromFloat(value);
        static_cast<PlugIn*>(dac)->OnEvent(event, &argument);
        // Realtime runs the command pass only with frames to mix: let one fall due.
        Period(G().state == Dac::kRealtime ? 10 : 0);
    }
    // The clock moves before the period runs, so the period sees the new time as if it had just
    // woken from a sleep. With 0 a stopped Dac still runs its command pass, but no new frames fall
    // due.
    uint32_t Period(uint32_t advanceMs = 0)
    {
        g_nowUs += uint64_t(advanceMs) * 1000;
        return dac->RunPeriod();
    }
    DacGlobals& G() { return GetDacGlobals(); }

    // Tests that build their own system without a DacRig use it too, to install or restore the
    // default device. Its limits of 8000 to 192000 Hz and 8 channels cover every rate and mode the
    // probe offers.
    static inline const platform::SoundDeviceIdentity kDefaultDevice = {
        {0x5D, 0x0C, 0x4A, 0x11, 0x10, 0x2B, 0x47, 0xB1, 0x8E, 0x03, 0x6A, 0x77, 0x21, 0x40, 0x9C, 0x01},
        8000,
        192000,
        8};
    SystemRig rig{1 << 16};
    Voice* master = nullptr;
    Dac* dac = nullptr;
};

TEST(DacTest, ConstructionProbesTheDevice)
{
    DacRig t;
    ASSERT_NE(t.dac, nullptr);
    EXPECT_EQ(t.dac->Parameter(Dac::kMode), 1.0f);
    EXPECT_EQ(t.dac->Parameter(Dac::kSampleRate), 48000.0f);
    EXPECT_EQ(t.G().outputChannels, 2);
    EXPECT_EQ(t.rig.system->sampleRate, 48000.0f);
    // One mix frame is 256 samples per channel, about 5.33 ms at 48 kHz; a later rate change has
    // to update this along with the sample rate.
    EXPECT_EQ(t.rig.system->frameDuration, 256.0f / 48000.0f);
    EXPECT_EQ(t.dac->targetLatencyMs, 30.0f);
    EXPECT_STREQ(t.G().mixJob.name, "AudCorMixJob");
    EXPECT_EQ(t.G().modeCount, 5);
    // The list holds the modes 0 to 4, mono to 7.1. Pro Logic II, mode 5, is not among them
    // although the device has eight channels.
    for (uint32_t m = 0; m < 5; ++m)
        EXPECT_EQ(t.G().modes[m], m);
    // Five rates pass although the device goes up to 192000 Hz: the offer ends at 48000.
    ASSERT_EQ(t.G().rateCount, 5);
    const float rates[5] = {22050, 24000, 32000, 44100, 48000};
    for (uint32_t r = 0; r < 5; ++r)
        EXPECT_EQ(t.G().rates[r], rates[r]);
    // 8192 bytes hold exactly one frame in the widest mode: 256 samples of 8 channels at 4 bytes
    // each.
    EXPECT_TRUE(t.rig.allocator.Has("ko::audio::core::Dac::mpInterleaveOutBuffer", 8192, 128));
    EXPECT_TRUE(t.rig.allocator.Has("ko::audio::core::mixer::Mixer and SampleBuffer Memory", 0, 128));
    EXPECT_EQ(t.dac->device, nullptr) << "released after probing";
    EXPECT_EQ(t.G().requested.load(), Dac::kStopped);
    EXPECT_EQ(Dac::Descriptor().id, 0x44616330u);
    EXPECT_STREQ(EventDisplayName(Dac::Descriptor(), 4), "Start2");
}

// A rate is offered when it lies within the device's limits: 24000 falls below 30000 and 48000
// above 46000, which leaves two of the five.
TEST(DacTest, RatesOutsideTheDeviceLimitsAreNotOffered)
{
    DacRig t(true, 30000, 46000);
    ASSERT_EQ(t.G().rateCount, 2);
    EXPECT_EQ(t.G().rates[0], 32000.0f);
    EXPECT_EQ(t.G().rates[1], 44100.0f);
}

// Enumeration is a query, answered in the caller's own cells: args[0] is the mode asked about,
// args[1] becomes 1 or 0 for supported, args[2] its name.
TEST(DacTest, EnumerateModeAnswersAtOnce)
{
    DacRig t;
    t.G().modes[0] = 1;
    t.G().modes[1] = 3;
    t.G().modeCount = 2;
    const uint32_t written = t.rig.system->commandBuffer.WriteOffset();
    // 2.6 is taken as mode 3, so the fraction is not simply cut off: that would give mode 2, quad,
    // which is not in the list.
    ValueCell args[3] = {ValueCell::FromFloat(2.6f), {}, {}};
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventEnumerateMode, args);
    EXPECT_EQ(args[1].AsFloat(), 1.0f);
    EXPECT_STREQ(args[2].AsText(), "5.1");
    args[0] = ValueCell::FromFloat(5.0f);
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventEnumerateMode, args);
    EXPECT_EQ(args[1].AsFloat(), 0.0f);
    EXPECT_STREQ(args[2].AsText(), "Dolby Pro Logic II");
    // An unchanged write offset shows that neither query went through the command buffer; a queued
    // one would have left the cells unanswered until the next pass.
    EXPECT_EQ(t.rig.system->commandBuffer.WriteOffset(), written);
}

// The walk tries the requested mode, then each lower one, until it meets a supported mode. Asked
// for 4 with {1, 2}, it passes 4 and 3 and stops at 2.
TEST(DacTest, SetModeWalksDownFromTheRequest)
{
    struct Case
    {
        std::vector<uint32_t> supported;
        float asked;
        float chosen;
    };
    const Case cases[] = {
        {{1, 3}, 5.0f, 3.0f},    // ProLogic2 starts the walk at 7.1
        {{1, 2}, 4.0f, 2.0f},    // 7.1 on quad and stereo gives quad
        {{0, 1, 2}, 1.0f, 1.0f}, // a supported mode stays
        {{1}, 0.0f, 1.0f},       // nothing at or below mono: unchanged
    };
    for (const Case& c : cases)
    {
        DacRig t;
        // The probed list is overwritten after construction, so the cases don't depend on a device
        // with just these modes. The count bounds the search, and entries beyond it are ignored.
        t.G().modeCount = uint8_t(c.supported.size());
        std::copy(c.supported.begin(), c.supported.end(), t.G().modes);
        t.Event(Dac::kEventSetMode, c.asked);
        EXPECT_EQ(t.dac->Parameter(Dac::kMode), c.chosen) << c.asked;
        EXPECT_EQ(t.G().outputChannels, Dac::ModeChannels(uint32_t(c.chosen)));
    }
    DacRig none;
    none.G().modeCount = 0;
    // The parameter is moved away from its default of 1 first. Ending at 1 then shows that an
    // empty list forces stereo, rather than leaving the value as it was.
    none.dac->SetParameter(Dac::kMode, 4.0f);
    none.Event(Dac::kEventSetMode, 3.0f);
    EXPECT_EQ(none.dac->Parameter(Dac::kMode), 1.0f);
}

// The list is in ascending order, so the first rate not below the request is the nearest one up:
// 40000 gives 44100. A request above all of them, such as 96000, takes the last.
TEST(DacTest, SetSampleRateTakesTheFirstRateAtOrAboveTheRequest)
{
    const float cases[][2] = {{40000, 44100}, {96000, 44100}, {22050, 22050}, {1000, 22050}, {32000, 32000}};
    for (const auto& c : cases)
    {
        DacRig t;
        t.G().rates[0] = 22050;
        t.G().rates[1] = 32000;
        t.G().rates[2] = 44100;
        t.G().rateCount = 3;
        t.Event(Dac::kEventSetSampleRate, c[0]);
        EXPECT_EQ(t.dac->Parameter(Dac::kSampleRate), c[1]) << c[0];
        // The system's rate and frame duration have to follow the parameter, since the voices'
        // clock is counted in frames of this length.
        EXPECT_EQ(t.rig.system->sampleRate, c[1]);
        EXPECT_EQ(t.rig.system->frameDuration, 256.0f / c[1]);
    }
}

TEST(DacTest, RealtimeKeepsTheRingFilledAheadOfThePlayCursor)
{
    DacRig t;
    t.Event(Dac::kEventStart2, 0.0f);
    ASSERT_EQ(t.G().requested.load(), Dac::kRealtime);
    EXPECT_EQ(t.dac->noDevice, 0);
    // 24064 is 94 whole mix frames: half a second at 48 kHz is 24000 frames, or 93.75 mix frames,
    // rounded up. The half, 12032, is a multiple of 256 as well, and the 4 bytes below are two
    // channels of 16 bits.
    EXPECT_EQ(t.dac->ringFrames, 24064);
    EXPECT_EQ(t.dac->halfRing, 12032);
    EXPECT_EQ(t.dac->blockAlign, 4);
    EXPECT_NE(t.dac->secondary, nullptr);
    // The first realtime period reaches the target: 30 ms plus the write cursor's 10 ms lead.
    t.Period(10);
    const int32_t first = t.dac->writePosition;
    EXPECT_GT(first, 0);
    EXPECT_EQ(first % 256, 0);
    // Then 480 frames fall due every 10 ms: one or two frames a period.
    double time = t.rig.system->time;
    // 480 due frames are 1.875 mix frames, so the mixer must mostly write two and now and then one
    // to keep the same lead. None or three in a period would mean that it drifted or jumped.
    for (int period = 0; period < 40; ++period)
    {
        const int32_t before = t.dac->writePosition;
        t.Period(10);
        // The write position wraps at the end of the ring. Adding ringFrames before the remainder
        // keeps the difference positive then: from 23808 to 0 it gives 256.
        const int32_t mixed = (t.dac->writePosition - before + t.dac->ringFrames) % t.dac->ringFrames;
        ASSERT_TRUE(mixed == 256 || mixed == 512) << period << " " << mixed;
        // The system's time advances by the frames mixed and not by the 10 ms that passed, so it
        // must agree with the movement of the write position.
        EXPECT_NEAR(t.rig.system->time - time, mixed / 48000.0, 1e-4);
        time = t.rig.system->time;
    }
    EXPECT_GT(t.dac->Parameter(Dac::kLatency), 0.015f);
    EXPECT_LT(t.dac->Parameter(Dac::kLatency), 0.06f);
}

TEST(DacTest, TheLatencyTargetFollowsTheSmallestLead)
{
    DacRig t;
    t.Event(Dac::kEventStart2, 0.0f);
    // 2200 periods of 10 ms are 22 s, enough to complete one 20 s window and apply its result.
    for (int period = 0; period < 2200; ++period)
        t.Period(10);
    // A steady lead well above 15 ms over a 20 s window lowers the target, never below 20.
    EXPECT_LT(t.dac->targetLatencyMs, 30.0f);
    EXPECT_GE(t.dac->targetLatencyMs, 20.0f);
}

TEST(DacTest, WithoutADeviceTheClockFollowsTheWallClock)
{
    DacRig t(false);
    EXPECT_EQ(t.G().modeCount, 0);
    ValueCell args[3] = {ValueCell::FromFloat(1.0f), {}, {}};
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventEnumerateMode, args);
    EXPECT_EQ(args[1].AsFloat(), 0.0f);
    // With no supported modes the request for 5.1 ends in stereo, and with no supported rates the
    // request below leaves 48000 in place.
    t.Event(Dac::kEventSetMode, 3.0f);
    EXPECT_EQ(t.dac->Parameter(Dac::kMode), 1.0f);
    t.Event(Dac::kEventSetSampleRate, 32000.0f);
    EXPECT_EQ(t.dac->Parameter(Dac::kSampleRate), 48000.0f);
    t.Event(Dac::kEventStart2, 0.0f);
    EXPECT_EQ(t.G().requested.load(), Dac::kRealtime);
    EXPECT_EQ(t.dac->noDevice, 1);
    const double start = t.rig.system->time;
    t.Period(100); // 4800 frames due: 18 whole frames
    // 4800 / 256 is 18.75. The remaining 192 frames are not lost: they stay due, which is why the
    // total below comes to 1.1 s after another second of periods. Its tolerance of 6 ms is just
    // over one mix frame.
    EXPECT_EQ(t.dac->noDeviceFrames, 18.0 * 256.0);
    EXPECT_NEAR(t.rig.system->time - start, 18.0 * 256.0 / 48000.0, 1e-4);
    for (int i = 0; i < 100; ++i)
        t.Period(10);
    EXPECT_NEAR(t.rig.system->time - start, 1.1, 0.006);
    t.Event(Dac::kEventStop, 0.0f);
    EXPECT_EQ(t.G().requested.load(), Dac::kStopped);
}

// Any failing call on the buffer must drop the device and go on in wall-clock mode, because voices
// and commands depend on frames being mixed.
TEST(DacTest, AFailingDeviceFallsBackToNoDeviceMode)
{
    for (uint32_t failure : {platform::kSoundFailLock, platform::kSoundFailPosition, platform::kSoundFailPlay})
    {
        DacRig t;
        // A failing Play has to be set before the start, as that is where playback begins. The
        // lock and position failures are set after it, so that they strike a ring that has already
        // started.
        if (failure == platform::kSoundFailPlay)
            platform::SetSoundFailures(failure);
        t.Event(Dac::kEventStart2, 0.0f);
        platform::SetSoundFailures(failure);
        t.Period(10);
        EXPECT_EQ(t.dac->noDevice, 1) << failure;
        EXPECT_EQ(t.dac->secondary, nullptr);
        platform::SetSoundFailures(0);
        const double before = t.rig.system->time;
        // The frames of the failed period already count as produced: the clock catches up.
        t.Period(100);
        EXPECT_GT(t.rig.system->time, before) << "still mixing " << failure;
    }
}

TEST(DacTest, ProcessFoldsInterleavesClampsAndFadesIn)
{
    DacRig t;
    auto* source = static_cast<TestSource*>(t.master->instances[0]);
    source->SetParameter(0, 0.8f);
    t.Event(Dac::kEventStart2, 1.0f); // offline
    ASSERT_EQ(t.G().requested.load(), Dac::kOffline);
    t.Period();
    // Without a job manager the frame's job runs inside the event.
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    // Set when the frame's job has finished and the interleaved output can be read.
    ASSERT_EQ(t.dac->frameReady, 1u);
    // Stereo: 0.707 * 0.8 + 0.5 * (0.8 + 0.8 + 0.8) = 1.7656, clamped to 1; faded over 128 frames.
    const float* out = t.dac->interleave;
    EXPECT_EQ(out[0], 0.0f);
    // Clamping comes before the fade: 1.7656 becomes 1, then 64 / 128 makes it 0.5. Fading first
    // would give about 0.883 here. Samples are interleaved, so frame f of channel c is at 2 * f +
    // c.
    EXPECT_EQ(out[2 * 64], 0.5f);
    EXPECT_EQ(out[2 * 64 + 1], 0.5f);
    EXPECT_EQ(out[2 * 127], 127.0f / 128.0f);
    EXPECT_EQ(out[2 * 200], 1.0f);
    // The next frame is not faded.
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(t.rig.system->time, 2.0 * 256.0 / 48000.0, 1e-6);
}

// Each planar channel holds a constant that tells it apart, 0.1 times its index, so the value in
// an output slot names the channel it was taken from.
TEST(DacTest, SevenPointOneIsInterleavedInTheDeviceOrder)
{
    DacRig t;
    t.Event(Dac::kEventSetMode, 4.0f);
    ASSERT_EQ(t.G().outputChannels, 8);
    t.Event(Dac::kEventStart2, 1.0f);
    t.Period();
    // Process is called directly with a context built by hand, which avoids a source that gives
    // every channel the same value. The three buffers lie one after another in a single block, 256
    // samples to a channel.
    MixContext context = {};
    std::vector<float> planar(3 * 8 * 256, 0.0f);
    SampleBuffer buffers[3];
    for (uint32_t b = 0; b < 3; ++b)
        buffers[b] = {t.rig.system, planar.data() + b * 8 * 256, 0, 256, 8};
    for (uint32_t c = 0; c < 8; ++c)
        std::fill(buffers[0].Channel(c), buffers[0].Channel(c) + 256, 0.1f * float(c));
    context.input = &buffers[0];
    context.output = &buffers[1];
    context.spare = &buffers[2];
    // A pending fade would scale the frame read below, number 10, by 10 / 128 and hide the order.
    t.G().fadeInPending = 0;
    Dac::Process(t.dac, &context, 0);
    // Indexed by output slot, with the planar channel as the value: slot 1 takes channel 2 and
    // slot 3 takes channel 7.
    const uint32_t order[8] = {0, 2, 1, 7, 5, 6, 3, 4};
    for (uint32_t c = 0; c < 8; ++c)
        EXPECT_FLOAT_EQ(t.dac->interleave[8 * 10 + c], 0.1f * float(order[c]));
}

TEST(DacTest, BlockingStartAndStopOffline)
{
    DacRig t;
    // The blocking helpers wait for a command pass, which the test's own thread gives here.
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventStart2, nullptr);
    t.Period();
    ASSERT_EQ(t.G().requested.load(), Dac::kRealtime);
    StartDacBlocking(t.rig.system, 0); // already realtime: returns at once
    t.Event(Dac::kEventStop, 0.0f);
    t.Event(Dac::kEventStart2, 1.0f);
    t.Period();
    ASSERT_EQ(t.G().requested.load(), Dac::kOffline);
    // No other thread is there to run the stop command, so this returns only because the helper
    // mixes offline frames itself, each with a command pass.
    StopDacBlocking(t.rig.system); // offline: mixes frames until the stop has run
    EXPECT_EQ(t.G().requested.load(), Dac::kStopped);
    EXPECT_EQ(FindDac(t.rig.system), t.dac);
}

TEST(DacTest, ADeviceChangeRestartsOnTheNewDevice)
{
    DacRig t;
    t.Event(Dac::kEventStart2, 0.0f);
    t.Period(10);
    const uint64_t first = t.dac->deviceIdentity;
    // Both the identity and the limits differ from the default: two channels at most, so the probe
    // on the new device can find mono and stereo alone.
    const platform::SoundDeviceIdentity other = {{9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}, 8000, 96000, 2};
    platform::SetDefaultSoundDevice(&other);
    Dac::NotifyDeviceChange();
    EXPECT_EQ(Dac::DeviceChangeNotifier(), &Dac::NotifyDeviceChange);
    // The notification sets a countdown of 100, and 101 periods see it run out. The change takes
    // two such rounds: the first lets the old device go and continues on the wall clock, the
    // second opens the new one.
    for (int i = 0; i < 101; ++i)
        t.Period(10);
    EXPECT_EQ(t.dac->noDevice, 1) << "the old device is let go";
    for (int i = 0; i < 101; ++i)
        t.Period(10);
    EXPECT_EQ(t.dac->noDevice, 0);
    EXPECT_NE(t.dac->deviceIdentity, first);
    EXPECT_EQ(t.G().modeCount, 2) << "mono and stereo on the new device";
}

// Needs sox on the path, and a shell for popen. The inner scope destroys the rig before sox opens
// the file.
TEST(DacTest, TheSinkWritesAWavFileThatSoxReads)
{
    platform::ScopedTempFolder folder;
    const std::string path = folder.Path() + "/out.wav";
    {
        DacRig t;
        platform::SetSoundOutputFile(path);
        static_cast<TestSource*>(t.master->instances[0])->SetParameter(0, 0.25f);
        t.Event(Dac::kEventStart2, 0.0f);
        for (int i = 0; i < 50; ++i)
            t.Period(10);
        t.Event(Dac::kEventStop, 0.0f); // releases the buffers, which closes the file
    }
    // Returns all that the command prints, its newline included, which is why the comparisons
    // below end in one. A command that cannot be started gives an empty string.
    auto run = [](const std::string& command) {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r"))
        {
            char line[256];
            while (fgets(line, sizeof(line), p))
                out += line;
            pclose(p);
        }
        return out;
    };
    EXPECT_EQ(run("sox --i -c '" + path + "'"), "2\n");
    EXPECT_EQ(run("sox --i -r '" + path + "'"), "48000\n");
    const std::string samples = run("sox --i -s '" + path + "'");
    // Checked first because std::stol throws on an empty string.
    ASSERT_FALSE(samples.empty());
    const long frames = std::stol(samples);
    EXPECT_NEAR(double(frames), 0.5 * 48000.0, 1000.0) << "the played half second";
    // The loudest sample: 0.25 folded to stereo, 0.707 * 0.25 + 0.5 * 0.75 = 0.5518.
    const std::string stat = run("sox '" + path + "' -n stat 2>&1 | grep 'Maximum amplitude'");
    ASSERT_NE(stat.find(':'), std::string::npos) << stat;
    EXPECT_NEAR(std::stod(stat.substr(stat.find(':') + 1)), 0.5518, 0.002);
}
} // namespace
} // namespace ko::audio::core

#include "core/jobs/job_manager.h"
#include "core/threads/thread.h"

namespace ko::audio::core
{
namespace
{
// Voices of one level may mix at the same time, but a level must wait for the one before it, since
// its voices may read what those wrote. This test is the job system's only worker: it runs the
// jobs one at a time and counts them.
TEST(DacTest, ParallelMixingSplitsEachLevelBehindBarriers)
{
    jobs_test::RecordingAllocator jobAllocator;
    jobs_test::ScopedJobAllocator installed{&jobAllocator};
    Ot::Jobs::JobManager manager;
    ASSERT_NE(manager.CreateScheduler(::JobSchedulerParameters{}), nullptr);
    g_nowUs = 1000000;
    SetDacThreadAutoStart(false);
    SystemRig rig(1 << 16);
    System* s = rig.system;
    s->parallelMixing = 1;
    s->mixJobCount = 2;
    s->jobManager = &manager;
    s->cpuBudgetPercent = 100.0f;
    std::vector<Voice*> voices;
    // Three voices at order 0 give a level to split, one at 5 and the master at 200 give two
    // levels of a single voice.
    for (uint8_t order : {uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(5)})
        voices.push_back(rig.Make(order, {&TestSource::Descriptor(), &TestGain::Descriptor()}));
    const PlugInSpec specs[2] = {{nullptr, &TestSource::Descriptor(), 8}, {nullptr, &Dac::Descriptor(), 0}};
    Voice* master = CreateVoice(s, 200, 2, specs);
    ASSERT_NE(master, nullptr);
    auto* dac = static_cast<Dac*>(master->instances[1]);
    // Jobs left from the set-up are run off here, so that they don't enter the count below.
    while (manager.RunOneJob(63))
    {
    }
    ValueCell offline = ValueCell::FromFloat(1.0f);
    static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventStart2, &offline);
    dac->RunPeriod();
    static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    ASSERT_EQ(dac->jobCount, 4u);
    // First voice, voice count and level of each job. With two jobs to a level the three voices
    // split into 2 and 1; the voice index then runs on across the levels, to 3 and 4.
    const uint16_t expected[4][3] = {{0, 2, 0}, {2, 1, 0}, {3, 1, 5}, {4, 1, 200}};
    for (uint32_t j = 0; j < 4; ++j)
    {
        EXPECT_EQ(dac->jobRecords[j].firstVoice, expected[j][0]) << j;
        EXPECT_EQ(dac->jobRecords[j].voiceCount, expected[j][1]) << j;
        EXPECT_EQ(dac->jobRecords[j].level, expected[j][2]) << j;
    }
    EXPECT_NE(dac->jobRecords[0].scratch, dac->jobRecords[1].scratch);
    EXPECT_EQ(dac->jobRecords[0].scratch, dac->jobRecords[2].scratch) << "slot = job index mod N";
    EXPECT_FALSE(dac->frameEnd->IsDone()) << "nothing runs before the workers do";
    // The limit of 100 ends the loop with a failed count, not a hang, if jobs keep adding jobs.
    int ran = 0;
    while (ran < 100 && manager.RunOneJob(63))
        ++ran;
    EXPECT_EQ(ran, 1 + 4 + 3) << "the start barrier, four mix jobs, one barrier for each of three levels";
    EXPECT_TRUE(dac->frameEnd->IsDone());
    // One call per voice shows that the split neither skipped a voice nor gave it to two jobs.
    for (Voice* v : voices)
        EXPECT_EQ(static_cast<TestGain*>(v->instances[1])->calls, 1u);
    EXPECT_EQ(dac->frameReady, 1u);
    master->Release();
    // The release is a queued command, and offline the command pass comes with a frame, so one
    // more is started and its jobs are run to the end.
    static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    while (manager.RunOneJob(63))
    {
    }
    SetDacThreadAutoStart(true);
    // The system outlives the manager's shutdown here, so its pointer is cleared first and its
    // teardown cannot reach a manager that has ended.
    rig.system->jobManager = nullptr;
    manager.Shutdown();
}

TEST(DacTest, TheMixerThreadRunsStartsAndEndsWithItsVoice)
{
    platform::SetDefaultSoundDevice(nullptr);
    SystemRig rig(1 << 16);
    rig.system->cpuBudgetPercent = 100.0f;
    const PlugInSpec specs[2] = {{nullptr, &TestSource::Descriptor(), 8}, {nullptr, &Dac::Descriptor(), 0}};
    // Constructing the Dac starts the thread, which from then on shares the command buffer, so the
    // lock is held across the creation and the reading of the counter. That counter is the token
    // to wait on, and waiting starts after the unlock.
    Lock(rig.system);
    Voice* master = CreateVoice(rig.system, 200, 2, specs);
    const uint32_t built = rig.system->GetUpdateCounter();
    Unlock(rig.system);
    ASSERT_NE(master, nullptr);
    while (!rig.system->IsCommandComplete(built)) // the thread's command pass activates it
        ThreadSleep(1);
    EXPECT_EQ(rig.system->commandBuffer.Guard(), &rig.system->apiLockOwner)
        << "with the thread running, appends must hold the lock";
    StartDacBlocking(rig.system, 0);
    EXPECT_EQ(GetDacGlobals().requested.load(), Dac::kRealtime);
    // No device: the thread mixes on the wall clock.
    const double start = rig.system->time;
    // Waits for 50 ms of mixed sound, about ten frames, and gives up after roughly a second of
    // sleeping.
    for (int i = 0; i < 200 && rig.system->time - start < 0.05; ++i)
        ThreadSleep(5);
    EXPECT_GT(rig.system->time - start, 0.05);
    StopDacBlocking(rig.system);
    EXPECT_EQ(GetDacGlobals().requested.load(), Dac::kStopped);
    Lock(rig.system);
    master->Release();
    const uint32_t token = rig.system->GetUpdateCounter();
    Unlock(rig.system);
    while (!rig.system->IsCommandComplete(token))
        ThreadSleep(1);
    // The thread ends with the release of its voice, and the guard goes back to null, so appends
    // without the lock are accepted again.
    EXPECT_EQ(GetDacGlobals().threadRunning.load(), 0);
    EXPECT_EQ(rig.system->commandBuffer.Guard(), nullptr);
    platform::SetDefaultSoundDevice(&DacRig::kDefaultDevice);
}
} // namespace
} // namespace ko::audio::core

namespace ko::audio::core
{
namespace
{
// A device that refuses is treated as if there were none: the voice is still created, with no
// modes to offer, and the mixer can run on the wall clock.
TEST(DacTest, ADeviceThatRefusesTheCooperativeLevelIsLetGo)
{
    platform::SetDefaultSoundDevice(&DacRig::kDefaultDevice);
    platform::SetSoundFailures(platform::kSoundFailCooperativeLevel);
    SetDacThreadAutoStart(false);
    {
        // The scope destroys the system while the failure is still set; the process-wide flags are
        // reset after it.
        SystemRig rig(1 << 16);
        rig.system->mixJobCount = 0; // a job count of 0 still mixes in one slot
        const PlugInSpec specs[2] = {{nullptr, &TestSource::Descriptor(), 8}, {nullptr, &Dac::Descriptor(), 0}};
        Voice* master = CreateVoice(rig.system, 200, 2, specs);
        ASSERT_NE(master, nullptr);
        auto* dac = static_cast<Dac*>(master->instances[1]);
        EXPECT_EQ(dac->jobSlots, 1u);
        EXPECT_EQ(dac->device, nullptr);
        EXPECT_EQ(GetDacGlobals().modeCount, 0);
        master->Release();
        rig.system->Update();
    }
    platform::SetSoundFailures(0);
    SetDacThreadAutoStart(true);
}
} // namespace
} // namespace ko::audio::core

#include <chrono>
#include <thread>

#include "core/threads/mutex.h"

namespace ko::audio::core
{
namespace
{
TEST(DacTest, ADeviceWhoseCapsCannotBeReadOffersNothing)
{
    platform::SetDefaultSoundDevice(&DacRig::kDefaultDevice);
    platform::SetSoundFailures(platform::kSoundFailCaps);
    SetDacThreadAutoStart(false);
    {
        SystemRig rig(1 << 16);
        const PlugInSpec specs[2] = {{nullptr, &TestSource::Descriptor(), 8}, {nullptr, &Dac::Descriptor(), 0}};
        Voice* master = CreateVoice(rig.system, 200, 2, specs);
        ASSERT_NE(master, nullptr);
        auto* dac = static_cast<Dac*>(master->instances[1]);
        EXPECT_EQ(dac->device, nullptr);
        // The identity stays 0 when the capabilities cannot be read, so this device is not
        // remembered as the one in use.
        EXPECT_EQ(dac->deviceIdentity, 0u);
        EXPECT_EQ(GetDacGlobals().modeCount, 0);
        EXPECT_EQ(GetDacGlobals().rateCount, 0);
        master->Release();
        rig.system->Update();
    }
    platform::SetSoundFailures(0);
    SetDacThreadAutoStart(true);
}

TEST(DacTest, ARateChangeOfflineRestartsTheRingAndTheFadeIn)
{
    DacRig t;
    auto* source = static_cast<TestSource*>(t.master->instances[0]);
    source->SetParameter(0, 0.8f);
    t.Event(Dac::kEventStart2, 1.0f); // offline
    ASSERT_EQ(t.G().requested.load(), Dac::kOffline);
    t.Period();
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    // The pointer is kept across the rate change, as the interleave buffer is allocated once for
    // the largest frame and is refilled in place.
    const float* out = t.dac->interleave;
    ASSERT_EQ(out[0], 1.0f) << "the second frame is no longer faded";
    // Offline, commands run with the frames.
    ValueCell rate = ValueCell::FromFloat(44100.0f);
    // Posted directly, without a period: the next offline frame runs the command pass first and
    // then mixes at the new rate, so that one frame already shows the change.
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventSetSampleRate, &rate);
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    EXPECT_EQ(t.dac->Parameter(Dac::kSampleRate), 44100.0f);
    EXPECT_EQ(t.dac->writePosition, 0);
    EXPECT_EQ(t.G().requested.load(), Dac::kOffline);
    // The frame mixed after the change fades in again over 128 frames.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2 * 64], 0.5f);
    EXPECT_EQ(out[2 * 200], 1.0f);
}

// A game on its own steps starts the Dac offline whatever the start asks for, and mixes each
// step's frames itself: the frames handed on to the sound output's file never fall behind the
// steps asked for, nor run more than a mix frame ahead, and a stop among them ends the mixing.
TEST(DacTest, StartedForTheGamesStepsItMixesEachStepIntoTheFile)
{
    DacRig t;
    auto* source = static_cast<TestSource*>(t.master->instances[0]);
    source->SetParameter(0, 0.2f);
    platform::ScopedTempFolder folder;
    const std::string path = folder.Path() + "/steps.wav";
    platform::SetSoundOutputFile(path);
    platform::BeginSoundOutputSpan();
    // Overrides the real-time start below. The flag is process-wide and not reset by DacRig, so
    // the test turns it off at its end.
    SetDacStartsOffline(true);
    MixDacOffline(t.rig.system, 1.0);
    EXPECT_EQ(t.G().offlineMixed.load(), 0u) << "not started: nothing to mix";
    t.Event(Dac::kEventStart2, 0.0f); // a real-time start
    ASSERT_EQ(t.G().requested.load(), Dac::kOffline);
    t.Period();
    ASSERT_EQ(t.G().state.load(), Dac::kOffline);
    // The first frames are handed on 10 ms into the span: 480 frames of silence before them.
    g_nowUs += 10000;
    // A step of 1/60 s at 48 kHz is 800 frames: four mix frames, the fifth in flight.
    MixDacOffline(t.rig.system, 1.0 / 60.0);
    // Whole mix frames are handed on until they cover the 800 due: three give 768, four give 1024.
    EXPECT_EQ(t.G().offlineMixed.load(), 1024u);
    MixDacOffline(t.rig.system, 1.0 / 60.0);
    // The total asked for is now 1600, and the surplus of 224 from the first step counts towards
    // it: seven mix frames, 1792, so only three are added. Counting each step on its own would run
    // further ahead with every step.
    EXPECT_EQ(t.G().offlineMixed.load(), 1792u);
    // After 30 steps 24064 frames have been handed on and one more mix frame is in flight, up to
    // 24320. The pause can't reach those, which is why the silence below is looked for from 800 *
    // 32 = 25600.
    for (uint64_t step = 3; step <= 60; ++step)
    {
        // From step 31 the master's voice is paused: its frames are handed on as silence.
        if (step == 31)
            t.master->RequestPause(0);
        MixDacOffline(t.rig.system, 1.0 / 60.0);
        EXPECT_GE(t.G().offlineMixed.load(), step * 800) << step;
        EXPECT_LT(t.G().offlineMixed.load(), step * 800 + 256) << step;
    }
    // The span ends a second of steps after the sound started.
    g_nowUs += 1000000;
    ASSERT_TRUE(platform::EndSoundOutputSpan(8000, 1));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 44-byte header, then 4 bytes for each frame of 16-bit stereo: 480 of silence and 48000 of
    // steps. The file has the Dac's format and not the 8000 Hz and one channel passed to the call
    // above.
    ASSERT_EQ(file.size(), 44u + 4 * (480 + 48000));
    // Copies the bytes out, because a sample inside a char array need not be aligned for int16_t.
    auto sampleAt = [&](size_t frame, int channel) {
        int16_t sample = 0;
        std::memcpy(&sample, file.data() + 44 + 4 * frame + 2 * channel, 2);
        return int(sample);
    };
    EXPECT_EQ(sampleAt(479, 0), 0);
    EXPECT_EQ(sampleAt(480, 0), 0) << "the fade-in starts from nothing";
    // Stereo from eight channels of 0.2: 0.707 * 0.2 + 0.5 * (0.2 + 0.2 + 0.2) = 0.4414.
    for (const size_t frame : {480u + 200u, 480u + 256u, 480u + 800u * 29u})
        for (const int channel : {0, 1})
            EXPECT_NEAR(sampleAt(frame, channel), 0.4414 * 32767, 4) << frame << " " << channel;
    // Paused, in their place on the span's time.
    for (const size_t frame : {480u + 800u * 32u, 480u + 800u * 45u, 480u + 47999u})
        for (const int channel : {0, 1})
            EXPECT_EQ(sampleAt(frame, channel), 0) << frame << " " << channel;

    // A stop among the frames of a step ends them: the call returns, the Dac stopped.
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventStop, nullptr);
    // Ten seconds would be 480000 more frames. The stop runs in the first command pass and must
    // end the loop, or the call would wait for frames that no longer come. 48128 were handed on
    // before, so the limit below leaves room for one more.
    MixDacOffline(t.rig.system, 10.0);
    EXPECT_EQ(t.G().requested.load(), Dac::kStopped);
    EXPECT_LT(t.G().offlineMixed.load(), 60u * 800 + 512);
    SetDacStartsOffline(false);
}

// Whether another thread takes the lock within about half a second.
bool OtherThreadTakesLock(Mutex& lock)
{
    // A plain bool is enough: the other thread alone touches it until join, and it is read after
    // that.
    bool taken = false;
    // The attempt needs a thread of its own, since the mutex counts repeated locks by its owner
    // and would let the holder in again. The wait of 0 makes each attempt return at once, and the
    // retries cover a lock that is about to be given up.
    std::thread other([&] {
        for (int attempt = 0; attempt < 500 && !taken; ++attempt)
        {
            if (MutexLock(lock, 0) > 0)
            {
                taken = true;
                MutexUnlock(lock);
            }
            else
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    other.join();
    return taken;
}

TEST(DacTest, OfflineTheMixerLetsOthersTakeTheMixLock)
{
    DacRig t;
    Mutex& lock = t.rig.system->mixLock;
    // The mixer thread holds the mix lock while it runs; this thread plays its part.
    ASSERT_EQ(MutexLock(lock), 1);
    EXPECT_FALSE(OtherThreadTakesLock(lock));
    t.Event(Dac::kEventStart2, 1.0f);
    t.Period();
    ASSERT_EQ(t.G().state.load(), Dac::kOffline);
    // Going offline has to undo the hold taken above on this same thread; one left over would
    // block the threads that mix the frames.
    EXPECT_EQ(MutexGetLockCount(lock), 0);
    EXPECT_TRUE(OtherThreadTakesLock(lock)) << "the frames offline are mixed on other threads";
    // Stopped again, the mixer takes the lock back once.
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventStop, nullptr);
    // The offline frame runs the stop command, and the period after it carries out the change of
    // state and takes the lock again.
    static_cast<PlugIn*>(t.dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
    t.Period();
    EXPECT_EQ(t.G().state.load(), Dac::kStopped);
    EXPECT_EQ(MutexGetLockCount(lock), 1);
    EXPECT_FALSE(OtherThreadTakesLock(lock));
    // A mutex must be unlocked as often as it was locked, and by the same thread, before the rig
    // destroys the system it belongs to.
    while (MutexGetLockCount(lock) > 0)
        MutexUnlock(lock);
}
} // namespace
} // namespace ko::audio::core
