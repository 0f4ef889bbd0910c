#include "platform/sound_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/scoped_temp_folder.h"

namespace platform
{
namespace
{
uint64_t g_soundNow = 0;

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
    static inline const SoundDeviceIdentity kDevice = {{1}, 11025, 48000, 6};
};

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
    SoundBuffer* buffer = device->CreateSecondaryBuffer(4 * 4800, Stereo(48000)); // 100 ms
    ASSERT_NE(buffer, nullptr);
    uint32_t play = 1, write = 1;
    ASSERT_TRUE(buffer->Play(true));
    ASSERT_TRUE(buffer->GetCurrentPosition(&play, &write));
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 4u * 480) << "10 ms ahead";
    g_soundNow += 25000;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4u * 1200);
    g_soundNow += 100000;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4u * 1200) << "one whole loop later";
    void* region = nullptr;
    uint32_t bytes = 0;
    ASSERT_TRUE(buffer->Lock(4 * 4700, 4096, &region, &bytes));
    EXPECT_EQ(bytes, 400u) << "cut at the end of the buffer";
    EXPECT_TRUE(buffer->Unlock(region, bytes));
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
    SetSoundOutputFile(path);
    SoundDevice* device = SoundDevice::Create();
    SoundBuffer* buffer = device->CreateSecondaryBuffer(4 * 480, Stereo(48000)); // 10 ms
    void* region = nullptr;
    uint32_t bytes = 0;
    ASSERT_TRUE(buffer->Lock(0, 4 * 480, &region, &bytes));
    auto* samples = static_cast<int16_t*>(region);
    for (uint32_t i = 0; i < 2 * 480; ++i)
        samples[i] = int16_t(i);
    buffer->Unlock(region, bytes);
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
    ASSERT_EQ(file.size(), 44u + 4 * 720);
    EXPECT_EQ(std::string(file.data(), 4), "RIFF");
    EXPECT_EQ(std::string(file.data() + 8, 8), "WAVEfmt ");
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, file.data() + 40, 4);
    EXPECT_EQ(dataBytes, 4u * 720);
    int16_t sample = 0;
    std::memcpy(&sample, file.data() + 44 + 2 * 961, 2);
    EXPECT_EQ(sample, 1) << "the second loop starts over";
}
} // namespace
} // namespace platform
