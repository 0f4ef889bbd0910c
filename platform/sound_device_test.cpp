/*
 * Exercises the sound device against a clock the tests move by hand, so every cursor position and
 * file length is an exact number. A test builds a SoundRig, creates a device and a buffer, fills
 * the buffer between Lock and Unlock, starts it with Play, advances g_soundNow and checks what the
 * cursors or the WAV file show. The last test puts a recording FakeOutput in the clock's place and
 * checks which calls reach it and when. The clock, device, output, tap and file path are
 * process-wide settings, so each test has to leave them as the next one expects.
 */
#include "platform/sound_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/scoped_temp_folder.h"

namespace platform
{
namespace
{
// The time in microseconds that the installed clock returns. At 48 kHz, 1000 of them are 48
// frames.
uint64_t g_soundNow = 0;

// Sets the shared sound settings for one test and clears the clock, the failures and the output
// file afterwards. The default device is set on entry instead of restored on exit, so a test that
// removed it does not affect the next rig. An output or an unlock tap is not reset here; the test
// that installs one must remove it.
struct SoundRig
{
    SoundRig()
    {
        g_soundNow = 5000000;
        SetSoundClock([] { return g_soundNow; });
        SetSoundFailures(0);
        SetDefaultSoundDevice(&kDevice);
    }
    ~SoundRig()
    {
        SetSoundClock(nullptr);
        SetSoundFailures(0);
        SetSoundOutputFile("");
    }
    // The first byte of the guid, 1, is what tells this device from the fake output's. Being
    // static, it stays at a valid address after the rig is gone.
    static inline const SoundDeviceIdentity kDevice = {{1}, 11025, 48000, 6};
};

// Builds 16-bit stereo PCM, where a frame is 2 channels of 2 bytes, hence 4 bytes. The tests write
// byte offsets as 4 times a frame count for that reason.
SoundFormat Stereo(uint32_t rate)
{
    SoundFormat f = {};
    f.tag = 1;
    f.channels = 2;
    f.rate = rate;
    f.bits = 16;
    f.blockAlign = 4;
    f.averageBytes = 4 * rate;
    return f;
}

TEST(SoundDeviceTest, TheDefaultDeviceCanBeChangedOrRemoved)
{
    SoundRig rig;
    SoundDeviceIdentity id;
    ASSERT_TRUE(LookupDefaultSoundDevice(&id));
    EXPECT_EQ(id.maxSecondaryRate, 48000u);
    // With no default device both the lookup and Create must fail, and Create does so by returning
    // null.
    SetDefaultSoundDevice(nullptr);
    EXPECT_FALSE(LookupDefaultSoundDevice(&id));
    EXPECT_EQ(SoundDevice::Create(), nullptr);
    SetDefaultSoundDevice(&SoundRig::kDevice);
    SoundDevice* device = SoundDevice::Create();
    ASSERT_NE(device, nullptr);
    uint32_t lo = 0, hi = 0;
    EXPECT_TRUE(device->GetCaps(&lo, &hi));
    EXPECT_EQ(lo, 11025u);
    EXPECT_FALSE(device->SetCooperativeLevel(nullptr, 2));
    // Eight channels of 2 bytes make a 16-byte frame. The device offers 6 channels, so the buffer
    // is refused although the rate is within its limit.
    SoundFormat eight = Stereo(48000);
    eight.channels = 8;
    eight.blockAlign = 16;
    eight.tag = 0xFFFE;
    EXPECT_EQ(device->CreateSecondaryBuffer(1024, eight), nullptr) << "more channels than the device has";
    EXPECT_EQ(device->CreateSecondaryBuffer(1024, Stereo(96000)), nullptr) << "above the rate limit";
    device->Release();
}

TEST(SoundDeviceTest, ThePlayCursorFollowsTheClockAndLoops)
{
    SoundRig rig;
    SoundDevice* device = SoundDevice::Create();
    // 4800 frames at 48 kHz last 100 ms, the loop length that the positions below are reduced by.
    SoundBuffer* buffer = device->CreateSecondaryBuffer(4 * 4800, Stereo(48000)); // 100 ms
    ASSERT_NE(buffer, nullptr);
    // Both start at 1 so that a play position of 0 shows the call wrote it.
    uint32_t play = 1, write = 1;
    ASSERT_TRUE(buffer->Play(true));
    ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 4u * 480) << "10 ms ahead";
    // 25 ms at 48 frames per millisecond is 1200 frames.
    g_soundNow += 25000;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4u * 1200);
    // 125 ms since Play is 6000 frames, and 6000 modulo the 4800 of the buffer is 1200 again.
    g_soundNow += 100000;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4u * 1200) << "one whole loop later";
    void* region = nullptr;
    uint32_t bytes = 0;
    // From frame 4700 only 100 frames are left, so 400 of the 4096 bytes are granted. Lock does
    // not wrap to the start; a writer has to lock the rest separately.
    ASSERT_TRUE(buffer->Lock(4 * 4700, 4096, &region, &bytes));
    EXPECT_EQ(bytes, 400u) << "cut at the end of the buffer";
    EXPECT_TRUE(buffer->Unlock(region, bytes));
    // The failure flags are bits and can be combined; each one makes its own call report false.
    SetSoundFailures(kSoundFailLock | kSoundFailPosition);
    EXPECT_FALSE(buffer->Lock(0, 4, &region, &bytes));
    EXPECT_FALSE(buffer->GetCurrentPosition(&play, &write));
    buffer->Release();
    device->Release();
}

TEST(SoundDeviceTest, WhatIsPlayedGoesToTheWavFile)
{
    SoundRig rig;
    ScopedTempFolder folder;
    const std::string path = folder.Path() + "/played.wav";
    // The path is set before the device and buffer exist, and the file is read only after both are
    // released.
    SetSoundOutputFile(path);
    SoundDevice* device = SoundDevice::Create();
    SoundBuffer* buffer = device->CreateSecondaryBuffer(4 * 480, Stereo(48000)); // 10 ms
    void* region = nullptr;
    uint32_t bytes = 0;
    ASSERT_TRUE(buffer->Lock(0, 4 * 480, &region, &bytes));
    auto* samples = static_cast<int16_t*>(region);
    // A ramp over 960 samples: frame k holds 2k on the left and 2k + 1 on the right, so a sample
    // tells which frame it came from.
    for (uint32_t i = 0; i < 2 * 480; ++i)
        samples[i] = int16_t(i);
    buffer->Unlock(region, bytes);
    // Moves the clock between filling and playing, so a start time taken when the buffer was made
    // or filled would not match.
    g_soundNow += 2500;
    const uint64_t started = g_soundNow;
    buffer->Play(true);
    // The file's first frame is the one played at the clock reading of Play.
    EXPECT_EQ(SoundOutputStartClock(), started);
    g_soundNow += 15000; // one and a half loops
    buffer->Release();
    device->Release();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 15 ms at 48 kHz is 720 frames, after the 44-byte header of a plain PCM WAV file.
    ASSERT_EQ(file.size(), 44u + 4 * 720);
    EXPECT_EQ(std::string(file.data(), 4), "RIFF");
    EXPECT_EQ(std::string(file.data() + 8, 8), "WAVEfmt ");
    // The length of the sample data is stored at byte 40 of that header and must agree with the
    // file's size.
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, file.data() + 40, 4);
    EXPECT_EQ(dataBytes, 4u * 720);
    int16_t sample = 0;
    // Sample 961 is the right channel of frame 480. The ring has 480 frames, so this is ring frame
    // 0 again, whose right sample is 1.
    std::memcpy(&sample, file.data() + 44 + 2 * 961, 2);
    EXPECT_EQ(sample, 1) << "the second loop starts over";
}
// Within a span the file holds exactly the span's time: silence from its origin until the buffer
// starts, what was played, silence to its end when the buffer stopped short, nothing after it; a
// span no buffer played into is written as silence of its length.
TEST(SoundDeviceTest, TheWavFileHoldsItsSpanExactly)
{
    SoundRig rig;
    ScopedTempFolder folder;
    // A file that cannot be opened gives an empty vector, which the size checks then reject.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Reads one sample of a 16-bit stereo file: frame 800, channel 1 is at 44 + 3200 + 2 = 3246.
    // It does not check the range, so the file's size is asserted before it is used.
    auto sampleAt = [](const std::vector<char>& file, size_t frame, int channel) {
        int16_t sample = 0;
        std::memcpy(&sample, file.data() + 44 + 4 * frame + 2 * channel, 2);
        return sample;
    };
    const std::string path = folder.Path() + "/span.wav";
    SetSoundOutputFile(path);
    // The span's origin is the clock reading here, before any device exists.
    BeginSoundOutputSpan();
    SoundDevice* device = SoundDevice::Create();
    // 10 ms of a ramp at 32 kHz, left and right apart.
    SoundBuffer* buffer = device->CreateSecondaryBuffer(4 * 320, Stereo(32000));
    void* region = nullptr;
    uint32_t bytes = 0;
    ASSERT_TRUE(buffer->Lock(0, 4 * 320, &region, &bytes));
    auto* samples = static_cast<int16_t*>(region);
    for (uint32_t i = 0; i < 320; ++i)
    {
        // Left is i + 1 and right its negative, so no played sample is 0 and none can be mistaken
        // for silence.
        samples[2 * i] = int16_t(i + 1);
        samples[2 * i + 1] = int16_t(-int(i) - 1);
    }
    buffer->Unlock(region, bytes);
    g_soundNow += 25000; // the sound starts 25 ms into the span
    buffer->Play(true);
    g_soundNow += 15000; // one and a half loops played
    // The rate and channels passed here do not shape this file, because a buffer has played: 40 ms
    // gives 1280 frames at the buffer's 32 kHz, not 1920 at 48 kHz.
    ASSERT_TRUE(EndSoundOutputSpan(48000, 2));
    // The buffer is still looping while the clock moves on, so the size check shows that the end
    // of the span cuts it off.
    g_soundNow += 50000; // played past the span's end: not in the file
    buffer->Release();
    device->Release();
    const std::vector<char> file = read(path);
    // 25 + 15 ms at 32 kHz: 800 silent frames, then 480 played.
    ASSERT_EQ(file.size(), 44u + 4 * 1280);
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, file.data() + 40, 4);
    EXPECT_EQ(dataBytes, 4u * 1280);
    EXPECT_EQ(sampleAt(file, 0, 0), 0);
    EXPECT_EQ(sampleAt(file, 799, 1), 0);
    EXPECT_EQ(sampleAt(file, 800, 0), 1);
    EXPECT_EQ(sampleAt(file, 800, 1), -1);
    EXPECT_EQ(sampleAt(file, 800 + 319, 0), 320);
    EXPECT_EQ(sampleAt(file, 800 + 320, 0), 1) << "the second loop starts over";
    // Frame 1279 is played frame 479, which is ring frame 159 of the second loop, so its right
    // sample is -160.
    EXPECT_EQ(sampleAt(file, 1279, 1), -160);

    // A buffer that closes before the span ends, and one made after it, each play at their own
    // moments of the span: silence where neither played, and the file ends with the span.
    SetSoundOutputFile(path);
    BeginSoundOutputSpan();
    // Each pass is 320 silent frames and then 160 played. The first buffer is heard in frames 320
    // to 479 and the second in 800 to 959. A repeated fill byte makes every sample 0x1111 or
    // 0x2222.
    for (const uint8_t fill : {uint8_t(0x11), uint8_t(0x22)})
    {
        device = SoundDevice::Create();
        buffer = device->CreateSecondaryBuffer(4 * 320, Stereo(32000));
        ASSERT_TRUE(buffer->Lock(0, 4 * 320, &region, &bytes));
        std::memset(region, fill, bytes);
        buffer->Unlock(region, bytes);
        g_soundNow += 10000; // 10 ms of nothing, then 5 ms played
        buffer->Play(true);
        g_soundNow += 5000;
        buffer->Release();
        device->Release();
    }
    // Adds 640 silent frames after the last buffer has closed, which takes the file from 960 to
    // 1600.
    g_soundNow += 20000;
    ASSERT_TRUE(EndSoundOutputSpan(48000, 2));
    const std::vector<char> closed = read(path);
    // 10 + 5 + 10 + 5 + 20 ms at 32 kHz.
    ASSERT_EQ(closed.size(), 44u + 4 * 1600);
    EXPECT_EQ(sampleAt(closed, 319, 0), 0);
    EXPECT_EQ(sampleAt(closed, 320, 0), 0x1111);
    EXPECT_EQ(sampleAt(closed, 479, 1), 0x1111);
    EXPECT_EQ(sampleAt(closed, 480, 0), 0);
    EXPECT_EQ(sampleAt(closed, 799, 0), 0);
    EXPECT_EQ(sampleAt(closed, 800, 0), 0x2222);
    EXPECT_EQ(sampleAt(closed, 959, 1), 0x2222);
    EXPECT_EQ(sampleAt(closed, 960, 0), 0);
    EXPECT_EQ(sampleAt(closed, 1599, 1), 0);

    // No buffer ever played: the span's time in silence at the rate asked for.
    const std::string silent = folder.Path() + "/silent.wav";
    SetSoundOutputFile(silent);
    BeginSoundOutputSpan();
    // 250 ms at 8000 Hz is 2000 mono frames of 2 bytes each.
    g_soundNow += 250000;
    ASSERT_TRUE(EndSoundOutputSpan(8000, 1));
    const std::vector<char> quiet = read(silent);
    ASSERT_EQ(quiet.size(), 44u + 2 * 2000);
    uint16_t channels = 0;
    uint32_t rate = 0;
    // The WAV header keeps the channel count at byte 22 and the rate at byte 24. With no buffer to
    // take them from, they come from the arguments of EndSoundOutputSpan.
    std::memcpy(&channels, quiet.data() + 22, 2);
    std::memcpy(&rate, quiet.data() + 24, 4);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(std::count(quiet.begin() + 44, quiet.end(), 0), 4000);
    // The span is over: ending it again, or a buffer that starts to play after it, writes nothing.
    std::remove(silent.c_str());
    // Ending with no span open still reports success. The file was removed first, so any write
    // from here on would make it reappear.
    EXPECT_TRUE(EndSoundOutputSpan(8000, 1));
    device = SoundDevice::Create();
    buffer = device->CreateSecondaryBuffer(4 * 320, Stereo(32000));
    buffer->Play(true);
    g_soundNow += 20000;
    buffer->Release();
    device->Release();
    EXPECT_FALSE(std::ifstream(silent).good());
}

// An output in the clock's place, recording what the buffer asks of it.
struct FakeOutput final : SoundOutput
{
    // Differs from the rig's device in its guid, rates and channels, so a test can tell which of
    // the two answered. When absent it leaves the result untouched.
    bool LookupDefault(SoundDeviceIdentity* out) override
    {
        if (!present)
            return false;
        *out = {{9, 8, 7}, 8000, 192000, 2};
        return true;
    }
    // Notes the request even when it is about to refuse it. The ring is kept as a pointer to the
    // caller's memory, so it may be read only while that memory lives.
    bool Open(const SoundFormat& format, const uint8_t* ring, uint32_t ringBytes) override
    {
        opened = format.channels;
        this->ring = ring;
        this->ringBytes = ringBytes;
        return openWorks;
    }
    bool Start() override
    {
        ++starts;
        return true;
    }
    void Stop() override { ++stops; }
    void Close() override { ++closes; }
    // A running total, not a position in the ring; the device reduces it by the ring's length.
    // Returning false stands for a device that has gone away.
    bool FramesConsumed(uint64_t* frames) override
    {
        *frames = consumed;
        return !lost;
    }
    // The distance in frames from the play cursor to the write cursor.
    uint32_t HeldFrames() override { return 512; }
    // Both numbers are in frames, while Lock and Unlock work in bytes.
    void Written(uint32_t first, uint32_t frames) override { written.push_back({first, frames}); }
    void Pump() override { ++pumps; }

    bool present = true;
    bool openWorks = true;
    bool lost = false;
    uint16_t opened = 0;
    const uint8_t* ring = nullptr;
    uint32_t ringBytes = 0;
    uint32_t starts = 0, stops = 0, closes = 0, pumps = 0;
    uint64_t consumed = 0;
    std::vector<std::pair<uint32_t, uint32_t>> written;
};

// Collects every byte the unlock tap is handed. Tap is static and gets its record through the
// untyped pointer, as a plain function pointer cannot carry an object.
struct TapRecord
{
    std::vector<uint8_t> bytes;
    static void Tap(void* self, const uint8_t* b, uint32_t n)
    {
        auto& r = *static_cast<TapRecord*>(self);
        r.bytes.insert(r.bytes.end(), b, b + n);
    }
};

TEST(SoundDeviceTest, TheOutputInUseAnswersForTheDeviceAndPlaysTheRing)
{
    SoundRig rig;
    FakeOutput output;
    // From here on the fake supplies the identity and limits in place of the rig's device. It is a
    // local of this test, so it has to be uninstalled before the test returns.
    SetSoundOutput(&output);
    EXPECT_EQ(GetSoundOutput(), &output);
    SoundDeviceIdentity id = {};
    ASSERT_TRUE(LookupDefaultSoundDevice(&id));
    EXPECT_EQ(id.guid[0], 9);
    SoundDevice* device = SoundDevice::Create();
    ASSERT_NE(device, nullptr);
    uint32_t lo = 0, hi = 0;
    ASSERT_TRUE(device->GetCaps(&lo, &hi));
    EXPECT_EQ(lo, 8000u);
    EXPECT_EQ(hi, 192000u);
    SoundFormat quad = Stereo(48000);
    quad.channels = 4;
    quad.blockAlign = 8;
    quad.tag = 0xFFFE;
    EXPECT_EQ(device->CreateSecondaryBuffer(1024, quad), nullptr) << "the output's device is stereo";
    SoundBuffer* buffer = device->CreateSecondaryBuffer(4 * 1000, Stereo(44100));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(output.opened, 0) << "nothing opens before the buffer plays";

    TapRecord tap;
    SetSoundUnlockTap(&TapRecord::Tap, &tap);
    void* region = nullptr;
    uint32_t bytes = 0;
    // Frame 990 of 1000 leaves 10 frames, so 40 bytes are granted out of 1024.
    ASSERT_TRUE(buffer->Lock(4 * 990, 4 * 256, &region, &bytes));
    EXPECT_EQ(bytes, 40u);
    std::memset(region, 0x5A, bytes);
    // The tap sees the bytes at every unlock, but the output is told of a write only while the
    // buffer plays.
    ASSERT_TRUE(buffer->Unlock(region, bytes));
    EXPECT_EQ(tap.bytes, std::vector<uint8_t>(40, 0x5A));
    EXPECT_TRUE(output.written.empty()) << "not playing yet";

    ASSERT_TRUE(buffer->Play(true));
    EXPECT_EQ(output.opened, 2);
    EXPECT_EQ(output.ringBytes, 4000u);
    EXPECT_EQ(output.ring[4 * 990], 0x5A) << "the output plays the buffer's own ring";
    EXPECT_EQ(output.starts, 1u);
    // Byte offset 1024 and length 1024 reach the output as frame 256 and 256 frames.
    ASSERT_TRUE(buffer->Lock(4 * 256, 4 * 256, &region, &bytes));
    ASSERT_TRUE(buffer->Unlock(region, bytes));
    ASSERT_EQ(output.written.size(), 1u);
    EXPECT_EQ(output.written[0], std::make_pair(256u, 256u));

    // The cursors: what the output consumed modulo the ring, and what its device holds past it.
    output.consumed = 2 * 1000 + 700;
    // 2700 frames consumed in a ring of 1000 leave the play cursor at 700, after two whole loops.
    uint32_t play = 0, write = 0;
    ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
    EXPECT_EQ(play, 4u * 700);
    EXPECT_EQ(write, 4u * 212) << "700 + 512 wraps to 212";
    output.lost = true;
    EXPECT_FALSE(buffer->GetCurrentPosition(&play, &write)) << "a device that went away fails the read";

    PumpSoundOutput();
    EXPECT_EQ(output.pumps, 1u);
    // Releasing a buffer that is still playing must stop and close the output, once each.
    buffer->Release();
    EXPECT_EQ(output.stops, 1u);
    EXPECT_EQ(output.closes, 1u);

    // An open the output refuses fails the play.
    output.openWorks = false;
    // Creating the buffer still works, because the output is opened only by Play; that is where
    // the refusal shows.
    SoundBuffer* refused = device->CreateSecondaryBuffer(4 * 1000, Stereo(44100));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->Play(true));
    refused->Release();
    // The lookup asks the output afresh each time, so a device that disappears is noticed at once.
    output.present = false;
    EXPECT_FALSE(LookupDefaultSoundDevice(&id));
    device->Release();
    // The tap record and the output are about to go out of scope and the rig resets neither, so
    // both pointers are dropped here, after the device's release.
    SetSoundUnlockTap(nullptr, nullptr);
    SetSoundOutput(nullptr);
    EXPECT_NE(GetSoundOutput(), &output);
    EXPECT_TRUE(LookupDefaultSoundDevice(&id)) << "the clock output's device is back";
    // The rig's device was kept while the fake was in use and answers again.
    EXPECT_EQ(id.guid[0], 1);
}
} // namespace
} // namespace platform
