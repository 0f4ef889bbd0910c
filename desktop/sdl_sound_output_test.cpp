#include "desktop/sdl_sound_output.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "desktop/desktop_test_support.h"
#include "platform/scoped_temp_folder.h"
#include "platform/window_system.h"

namespace desktop
{
namespace
{
uint64_t g_clockUs = 0;
uint32_t g_changes = 0;

platform::SoundFormat Pcm(uint16_t channels, uint32_t rate)
{
    platform::SoundFormat f = {};
    f.tag = channels <= 2 ? 1 : 0xFFFE;
    f.channels = channels;
    f.rate = rate;
    f.bits = 16;
    f.blockAlign = uint16_t(2 * channels);
    f.averageBytes = f.blockAlign * rate;
    return f;
}

// The sound clock held by the test, and an output over a ring whose every sample is its own
// sample index (so a copy shows where it read).
struct RingRig
{
    RingRig(uint16_t channels, uint32_t ringFrames, uint32_t deviceFrames = 512) : output(&Changed)
    {
        g_clockUs = 7000000;
        g_changes = 0;
        platform::SetSoundClock([] { return g_clockUs; });
        ring.resize(size_t(ringFrames) * channels);
        for (size_t i = 0; i < ring.size(); ++i)
            ring[i] = int16_t(i % 30000);
        output.OpenForTest(Pcm(channels, 48000), reinterpret_cast<const uint8_t*>(ring.data()),
                           uint32_t(ring.size() * 2), deviceFrames);
    }
    ~RingRig() { platform::SetSoundClock(nullptr); }
    static void Changed() { ++g_changes; }
    std::vector<int16_t> Callback(uint32_t frames, uint16_t channels)
    {
        std::vector<int16_t> out(size_t(frames) * channels, -1);
        output.Fill(reinterpret_cast<uint8_t*>(out.data()), int(out.size() * 2));
        return out;
    }
    uint64_t Play()
    {
        uint64_t frames = 0;
        EXPECT_TRUE(output.FramesConsumed(&frames));
        return frames;
    }
    std::vector<int16_t> ring;
    SdlSoundOutput output;
};

TEST(SdlSoundOutputTest, ThePlayCursorIsWhatWasHandedOverAndTheClocksShareOfTheLastChunk)
{
    RingRig rig(2, 1000);
    EXPECT_EQ(rig.Play(), 0u);
    rig.Callback(300, 2);
    // Just handed over: the chunk has not started to play yet.
    EXPECT_EQ(rig.Play(), 0u);
    g_clockUs += 2500; // 120 frames of 48000 Hz
    EXPECT_EQ(rig.Play(), 120u);
    g_clockUs += 100000; // far longer than the chunk: the share stops at its end
    EXPECT_EQ(rig.Play(), 300u);
    for (uint32_t n = 2; n <= 4; ++n)
    {
        rig.Callback(300, 2);
        g_clockUs += 6250; // the whole chunk, 300 frames
        EXPECT_EQ(rig.Play(), n * 300u);
    }
    // The buffer takes the cursor modulo its ring: 1200 frames into a ring of 1000.
    EXPECT_EQ(rig.Play() % 1000, 200u);
    EXPECT_EQ(rig.output.HeldFrames(), 512u);
}

TEST(SdlSoundOutputTest, TheCallbackCopiesFromThePlayPositionAndWrapsAtTheRingsEnd)
{
    RingRig rig(2, 1000);
    const std::vector<int16_t> first = rig.Callback(700, 2);
    for (uint32_t s = 0; s < 1400; ++s)
        ASSERT_EQ(first[s], int16_t(s)) << s;
    // 300 frames to the end, then 200 from the start.
    const std::vector<int16_t> wrapped = rig.Callback(500, 2);
    for (uint32_t s = 0; s < 600; ++s)
        ASSERT_EQ(wrapped[s], int16_t(1400 + s)) << s;
    for (uint32_t s = 600; s < 1000; ++s)
        ASSERT_EQ(wrapped[s], int16_t(s - 600)) << s;
    const std::vector<int16_t> after = rig.Callback(10, 2);
    EXPECT_EQ(after[0], 400);
    EXPECT_EQ(after[19], 419);
    // Opened again over the ring: the play position starts from its first frame once more.
    rig.output.OpenForTest(Pcm(2, 48000), reinterpret_cast<const uint8_t*>(rig.ring.data()),
                           uint32_t(rig.ring.size() * 2), 512);
    EXPECT_EQ(rig.Play(), 0u);
    const std::vector<int16_t> reopened = rig.Callback(10, 2);
    EXPECT_EQ(reopened[0], 0);
    EXPECT_EQ(reopened[19], 19);
}

TEST(SdlSoundOutputTest, ACallbackOverFramesNotWrittenThisLapIsAnUnderrun)
{
    RingRig rig(2, 1024);
    EXPECT_EQ(rig.output.Underruns(), 0u);
    // The first lap is the ring as it stood when it started.
    rig.Callback(1000, 2);
    EXPECT_EQ(rig.output.Underruns(), 0u);
    // The owner writes the ring's last 24 frames (this lap, ahead of the cursor), then 256 frames
    // at its start (behind the cursor: the next lap's).
    rig.output.Written(1000, 24);
    rig.output.Written(0, 256);
    rig.Callback(200, 2); // 1000..1199: 1000..1279 written
    EXPECT_EQ(rig.output.Underruns(), 0u);
    rig.Callback(200, 2); // 1200..1399: 1280 on not written
    EXPECT_EQ(rig.output.Underruns(), 1u);
    rig.Callback(200, 2);
    EXPECT_EQ(rig.output.Underruns(), 2u);
    // Caught up: frames 1600.. (ring 576..) written again.
    rig.output.Written(576, 512);
    rig.Callback(200, 2);
    EXPECT_EQ(rig.output.Underruns(), 2u);
}

TEST(SdlSoundOutputTest, DeviceEventsReachTheHandlerAndARemovedDeviceFailsTheCursor)
{
    RingRig rig(2, 1000);
    SDL_AudioDeviceEvent event = {};
    event.type = SDL_AUDIODEVICEADDED;
    event.which = 0;
    rig.output.OnDeviceEvent(event);
    EXPECT_EQ(g_changes, 1u);
    uint64_t frames = 0;
    EXPECT_TRUE(rig.output.FramesConsumed(&frames));
    event.iscapture = 1;
    rig.output.OnDeviceEvent(event);
    EXPECT_EQ(g_changes, 1u) << "a capture device is none of ours";
    // Without an open device a removal only reports the change.
    event.iscapture = 0;
    event.type = SDL_AUDIODEVICEREMOVED;
    event.which = 5;
    rig.output.OnDeviceEvent(event);
    EXPECT_EQ(g_changes, 2u);
    EXPECT_TRUE(rig.output.FramesConsumed(&frames));
}

TEST(SdlSoundOutputTest, IdentityChannelsAndBufferSizes)
{
    // 64-bit FNV-1a of the disk and dummy drivers' one device name.
    const platform::SoundDeviceIdentity disk = SdlDeviceIdentity({"System audio output device", 0});
    const uint8_t hash[8] = {0xBB, 0x55, 0x63, 0x5D, 0x97, 0xD1, 0xD2, 0xEF};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(disk.guid[i], hash[i]) << i;
    for (uint32_t i = 8; i < 16; ++i)
        EXPECT_EQ(disk.guid[i], 0) << i;
    EXPECT_EQ(disk.minSecondaryRate, 8000u);
    EXPECT_EQ(disk.maxSecondaryRate, 192000u);
    EXPECT_EQ(SdlDeviceNameHash(""), 0xCBF29CE484222325ull);
    EXPECT_NE(SdlDeviceIdentity({"Headset", 2}).guid[0] + 256 * SdlDeviceIdentity({"Headset", 2}).guid[1],
              disk.guid[0] + 256 * disk.guid[1]);

    struct ChannelCase
    {
        int reported;
        uint32_t maxChannels;
    };
    for (const ChannelCase& c : {ChannelCase{0, 8}, ChannelCase{1, 2}, ChannelCase{2, 2}, ChannelCase{4, 4},
                                 ChannelCase{6, 6}, ChannelCase{8, 8}})
        EXPECT_EQ(SdlDeviceIdentity({"x", c.reported}).maxChannels, c.maxChannels) << c.reported;

    struct BufferCase
    {
        uint32_t rate;
        uint16_t frames;
    };
    for (const BufferCase& c : {BufferCase{48000, 512}, BufferCase{44100, 512}, BufferCase{22050, 256},
                                BufferCase{8000, 128}, BufferCase{96000, 1024}, BufferCase{192000, 2048}})
        EXPECT_EQ(SdlDeviceBufferFrames(c.rate), c.frames) << c.rate;
}

TEST(SdlSoundOutputTest, TheChannelSlotsTable)
{
    // Each of the game's interleaved speakers lands in SDL's slot of the same speaker.
    const std::vector<std::vector<uint8_t>> table = {
        {0}, {0, 1}, {}, {0, 1, 2, 3}, {}, {0, 1, 2, 3, 4, 5}, {}, {0, 1, 2, 3, 4, 5, 6, 7}};
    for (uint32_t channels = 1; channels <= 8; ++channels)
    {
        const uint8_t* slots = SdlChannelSlots(channels);
        const std::vector<uint8_t>& row = table[channels - 1];
        if (row.empty())
        {
            EXPECT_EQ(slots, nullptr) << channels;
            continue;
        }
        ASSERT_NE(slots, nullptr) << channels;
        EXPECT_EQ(std::vector<uint8_t>(slots, slots + channels), row) << channels;
    }
    EXPECT_EQ(SdlChannelSlots(0), nullptr);
    EXPECT_EQ(SdlChannelSlots(9), nullptr);
    // A table that moves channels is applied frame by frame, across the ring's end too.
    const int16_t ring[3 * 4] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
    const uint8_t swap[4] = {2, 3, 0, 1};
    int16_t out[2 * 4] = {};
    CopyRingFrames(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(ring), 3, 8, 5, 2, swap, 4);
    const int16_t expected[8] = {22, 23, 20, 21, 2, 3, 0, 1};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

// SDL itself, on its disk driver, without the window: the default device is the first listed,
// an open asks for the buffer near 10 ms and takes exactly what it asked for, and what SDL's
// thread takes from the ring is what reaches the device.
TEST(SdlSoundOutputTest, TheDiskDriversDeviceOpensAsAskedAndPlaysTheRing)
{
    platform::ScopedTempFolder folder;
    const std::string capture = folder.Path() + "/out.raw";
    platform::ScopedEnvironment driver{"SDL_AUDIODRIVER", "disk"};
    platform::ScopedEnvironment file{"SDL_DISKAUDIOFILE", capture.c_str()};
    SdlSoundOutput* output = StartSdlSoundOutput(&RingRig::Changed);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(platform::GetSoundOutput(), output);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    platform::SoundDeviceIdentity identity = {};
    ASSERT_TRUE(platform::LookupDefaultSoundDevice(&identity));
    EXPECT_EQ(identity.guid[0], 0xBB);
    EXPECT_EQ(identity.maxChannels, 8u) << "the disk device reports no channels";

    std::vector<int16_t> ring(2 * 4800);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = int16_t(i * 7 % 30011 - 15000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(ring.data());
    platform::SoundFormat eightBit = Pcm(2, 48000);
    eightBit.bits = 8;
    EXPECT_FALSE(output->Open(eightBit, bytes, uint32_t(ring.size() * 2))) << "only 16-bit samples";
    EXPECT_EQ(output->Device(), 0u);
    ASSERT_TRUE(output->Open(Pcm(2, 48000), bytes, uint32_t(ring.size() * 2))) << SDL_GetError();
    EXPECT_NE(output->Device(), 0u);
    EXPECT_EQ(output->Obtained().samples, 512);
    EXPECT_EQ(output->Obtained().freq, 48000);
    EXPECT_EQ(output->Obtained().channels, 2);
    EXPECT_EQ(output->Obtained().format, AUDIO_S16SYS);
    EXPECT_EQ(output->HeldFrames(), 512u);
    ASSERT_TRUE(output->Start());
    uint64_t frames = 0;
    for (int i = 0; i < 500 && frames < 1024; ++i)
    {
        SDL_Delay(2);
        ASSERT_TRUE(output->FramesConsumed(&frames));
    }
    output->Stop();
    output->Close();
    EXPECT_EQ(output->Device(), 0u);
    EXPECT_FALSE(output->ReportedNoDevice());
    StopSdlSoundOutput();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_NE(platform::GetSoundOutput(), output) << "the clock output is back";

    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(played.size() % (4 * 512), 0u) << "whole device buffers";
    // The device runs from its opening. Until the start it is paused, and SDL writes silence: on a
    // loaded machine a buffer or two of it may come before the ring's first.
    constexpr size_t kBufferBytes = 4 * 512;
    size_t first = 0;
    while (first < played.size() &&
           std::all_of(played.begin() + std::ptrdiff_t(first), played.begin() + std::ptrdiff_t(first + kBufferBytes),
                       [](char c) { return c == 0; }))
        first += kBufferBytes;
    ASSERT_GE(played.size() - first, 4u * 1024) << "SDL's thread took the ring";
    for (size_t at = first; at < played.size(); at += 2)
    {
        int16_t sample = 0;
        std::memcpy(&sample, played.data() + at, 2);
        ASSERT_EQ(sample, ring[((at - first) / 2) % ring.size()]) << at;
    }
}

TEST(SdlSoundOutputTest, ADriverThatDoesNotStartLeavesAnOutputWithoutADevice)
{
    platform::ScopedEnvironment driver{"SDL_AUDIODRIVER", "nonexistent"};
    testing::internal::CaptureStderr();
    SdlSoundOutput* output = StartSdlSoundOutput(&RingRig::Changed);
    platform::SoundDeviceIdentity identity = {};
    const bool found = platform::LookupDefaultSoundDevice(&identity);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(found);
    EXPECT_EQ(printed, "audio: no output device (SDL: Audio target 'nonexistent' not available); running silent\n");
    EXPECT_TRUE(output->ReportedNoDevice());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    StopSdlSoundOutput();
}

// The headless window's message loop takes the output's device events when its queue is empty.
TEST(SdlSoundOutputTest, TheWindowSystemPumpsTheOutputsDeviceEvents)
{
    platform::ScopedEnvironment driver{"SDL_AUDIODRIVER", "dummy"};
    g_changes = 0;
    ASSERT_NE(StartSdlSoundOutput(&RingRig::Changed), nullptr);
    const uint32_t before = g_changes;
    // Devices SDL found while starting may have announced themselves already.
    platform::WindowMessage message;
    while (platform::TakeMessage(message))
    {
    }
    const uint32_t settled = g_changes;
    EXPECT_GE(settled, before);
    SDL_Event event = {};
    event.type = SDL_AUDIODEVICEADDED;
    event.adevice.which = 3;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    event.type = SDL_AUDIODEVICEREMOVED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    EXPECT_FALSE(platform::TakeMessage(message));
    EXPECT_EQ(g_changes, settled + 2);
    StopSdlSoundOutput();
}
// With the desktop window up, its pump takes every SDL event and hands the output its own; each
// device change is reported once.
using SdlSoundBesideTheWindowTest = desktop_test::DesktopTest;

TEST_F(SdlSoundBesideTheWindowTest, TheBridgesPumpHandsOnTheDeviceEvents)
{
    MakeWindow();
    g_changes = 0;
    ASSERT_NE(StartSdlSoundOutput(&RingRig::Changed), nullptr);
    PlatformWindow::PumpMessages();
    const uint32_t settled = g_changes;
    SDL_Event event = {};
    event.type = SDL_AUDIODEVICEADDED;
    event.adevice.which = 1;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    event.type = SDL_AUDIODEVICEREMOVED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    PlatformWindow::PumpMessages();
    EXPECT_EQ(g_changes, settled + 2);
    StopSdlSoundOutput();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window's SDL stays up";
}
} // namespace
} // namespace desktop
