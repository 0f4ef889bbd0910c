/*
 * Tests the live side of the wave layer against a fake machine device that counts its opens and
 * closes, serves prepared samples and keeps what is played. The fixture lists a simulated device
 * before the live one on each side, so the live devices have id 1. Nothing here waits for time to
 * pass: live audio moves inside the calls that poll or write.
 */
#include "platform/wave_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A machine's device: the microphone has recorded what it holds, the speakers keep what they got.
struct MachineDevice final : platform::WaveDeviceIo
{
    // Counts the attempt before answering, so a refused open shows in opens as well.
    bool Open() override { return ++opens, !refuse; }
    void Close() override { ++closes; }
    uint32_t Read(int16_t* samples, uint32_t count) override
    {
        // Hands out no more than is left, which is how a short read reaches the capture loop.
        const uint32_t n = std::min<uint32_t>(count, uint32_t(recorded.size() - readAt));
        // Skips the copy when nothing is left, as an empty vector may have no data pointer to give
        // memcpy.
        if (n > 0)
            std::memcpy(samples, recorded.data() + readAt, 2 * size_t(n));
        readAt += n;
        return n;
    }
    void Write(const int16_t* samples, uint32_t count) override { played.insert(played.end(), samples, samples + count); }
    std::vector<int16_t> recorded;
    size_t readAt = 0;
    std::vector<int16_t> played;
    bool refuse = false;
    int opens = 0, closes = 0;
};

// 11025 samples of 2 bytes make 22050 bytes a second, in blocks of 2.
constexpr platform::WavePcmFormat kVoice = {1, 1, 11025, 22050, 2, 16};

class LiveWaveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The device lists are shared by the whole process, so they are emptied before and after
        // each test to keep the ids predictable.
        platform::WaveRemoveAllDevices();
        platform::WaveAddInputDevice("simulated mic", platform::kWaveFormatVoice);
        platform::WaveAddOutputDevice("simulated speakers", platform::kWaveFormatVoice, "");
        ASSERT_TRUE(platform::WaveAddLiveInputDevice("usb mic", mic));
        ASSERT_TRUE(platform::WaveAddLiveOutputDevice("usb speakers", speakers));
    }
    void TearDown() override { platform::WaveRemoveAllDevices(); }
    // Shared with the wave layer, so a test can feed samples or read counters while the device is
    // listed, and after it is removed.
    std::shared_ptr<MachineDevice> mic = std::make_shared<MachineDevice>();
    std::shared_ptr<MachineDevice> speakers = std::make_shared<MachineDevice>();
};

TEST_F(LiveWaveTest, LiveDevicesListAfterTheSimulatedOnesByName)
{
    EXPECT_EQ(platform::WaveInDeviceCount(), 2u);
    EXPECT_EQ(platform::WaveOutDeviceCount(), 2u);
    EXPECT_EQ(platform::WaveFindInputDevice("usb mic"), 1);
    EXPECT_EQ(platform::WaveFindInputDevice("simulated mic"), 0);
    EXPECT_EQ(platform::WaveFindOutputDevice("usb speakers"), 1);
    EXPECT_EQ(platform::WaveFindOutputDevice("usb mic"), -1) << "each side its own names";
    // A taken name and a missing device object are both turned down, leaving the count at 2.
    EXPECT_FALSE(platform::WaveAddLiveInputDevice("usb mic", std::make_shared<MachineDevice>()));
    EXPECT_FALSE(platform::WaveAddLiveInputDevice("null", nullptr));
    platform::WaveInCaps caps = {};
    ASSERT_EQ(platform::WaveInCapabilities(1, &caps), 0);
    EXPECT_STREQ(caps.name, "usb mic");
    EXPECT_EQ(caps.formats, platform::kWaveFormatVoice);
    EXPECT_FALSE(platform::WaveVoiceDevicesChosen());
    platform::WaveChooseVoiceDevices(1, 1);
    EXPECT_TRUE(platform::WaveVoiceDevicesChosen());
    uint32_t id = 0;
    ASSERT_EQ(platform::WaveOutMessage(platform::kWaveMapper, platform::kWaveQueryPreferredVoice, &id, nullptr), 0);
    EXPECT_EQ(id, 1u);
    platform::WaveRemoveAllDevices();
    EXPECT_FALSE(platform::WaveVoiceDevicesChosen());
}

// Capture fills the queued buffers as the device records, a part at a time; a reset hands the
// rest back done so the stream closes; a refused or taken device does not open.
TEST_F(LiveWaveTest, CaptureTakesWhatTheDeviceRecorded)
{
    platform::WaveHandle handle = nullptr;
    // A refused open must not leave the device marked as taken, or the open that follows would
    // fail.
    mic->refuse = true;
    EXPECT_EQ(platform::WaveInOpen(&handle, 1, kVoice), platform::kWaveBadDevice);
    mic->refuse = false;
    ASSERT_EQ(platform::WaveInOpen(&handle, 1, kVoice), 0);
    platform::WaveHandle other = nullptr;
    EXPECT_EQ(platform::WaveInOpen(&other, 1, kVoice), platform::kWaveBadDevice);
    // The refused try and the successful one. The third was stopped by the wave layer before it
    // reached the device.
    EXPECT_EQ(mic->opens, 2);
    int16_t a[4] = {}, b[4] = {};
    // 8 bytes hold four samples, so the five recorded below fill the first buffer and put one into
    // the second.
    platform::WaveHeader ha = {reinterpret_cast<uint8_t*>(a), 8, 0, 0, 0, 0};
    platform::WaveHeader hb = {reinterpret_cast<uint8_t*>(b), 8, 0, 0, 0, 0};
    ASSERT_EQ(platform::WaveInPrepare(handle, &ha), 0);
    ASSERT_EQ(platform::WaveInPrepare(handle, &hb), 0);
    ASSERT_EQ(platform::WaveInAddBuffer(handle, &ha), 0);
    ASSERT_EQ(platform::WaveInAddBuffer(handle, &hb), 0);
    mic->recorded = {11, -12, 13, -14, 15};
    // Starts at 7 so that the 0 expected below proves the call wrote it.
    uint32_t position = 7;
    ASSERT_EQ(platform::WaveInPosition(handle, &position), 0);
    EXPECT_EQ(position, 0u) << "nothing before the start";
    ASSERT_EQ(platform::WaveInStart(handle), 0);
    // This poll moves the audio: 4 samples and then 1, at 2 bytes each, give 10.
    ASSERT_EQ(platform::WaveInPosition(handle, &position), 0);
    EXPECT_EQ(position, 10u);
    EXPECT_NE(ha.flags & platform::kWaveHeaderDone, 0u);
    EXPECT_EQ(hb.flags & platform::kWaveHeaderDone, 0u) << "one sample of four";
    EXPECT_EQ(std::vector<int16_t>(a, a + 4), (std::vector<int16_t>{11, -12, 13, -14}));
    EXPECT_EQ(b[0], 15);
    EXPECT_EQ(hb.bytesRecorded, 2u);
    // The second buffer is still queued, so the stream must be reset before it can close.
    EXPECT_EQ(platform::WaveInClose(handle), platform::kWaveStillPlaying);
    ASSERT_EQ(platform::WaveInReset(handle), 0);
    EXPECT_NE(hb.flags & platform::kWaveHeaderDone, 0u);
    ASSERT_EQ(platform::WaveInClose(handle), 0);
    EXPECT_EQ(mic->closes, 1);
}

// A written buffer goes to the device at once, scaled by the left channel's volume.
TEST_F(LiveWaveTest, PlaybackHandsTheBufferOverScaled)
{
    platform::WaveHandle handle = nullptr;
    ASSERT_EQ(platform::WaveOutOpen(&handle, 1, kVoice), 0);
    int16_t voice[3] = {30000, -20000, 101};
    platform::WaveHeader h = {reinterpret_cast<uint8_t*>(voice), 6, 0, 0, 0, 0};
    ASSERT_EQ(platform::WaveOutPrepare(handle, &h), 0);
    ASSERT_EQ(platform::WaveOutWrite(handle, &h), 0);
    EXPECT_NE(h.flags & platform::kWaveHeaderDone, 0u);
    EXPECT_EQ(h.flags & platform::kWaveHeaderInQueue, 0u);
    EXPECT_EQ(speakers->played, (std::vector<int16_t>{30000, -20000, 101})) << "full volume before any is set";
    ASSERT_EQ(platform::WaveOutSetVolume(handle, 0xFFFF4000u), 0);
    // The same buffer goes out again without another prepare: its prepared flag stays set, and
    // queueing clears the done flag and the progress.
    ASSERT_EQ(platform::WaveOutWrite(handle, &h), 0);
    EXPECT_EQ(std::vector<int16_t>(speakers->played.begin() + 3, speakers->played.end()),
              (std::vector<int16_t>{7500, -5000, 25})) << "a quarter: the left channel's 0x4000";
    // The buffer is done and the device is live, so a simulated step must leave the six played
    // samples as they are.
    platform::WaveAdvance(100);
    EXPECT_EQ(speakers->played.size(), 6u) << "the simulated clock moves no live device";
    ASSERT_EQ(platform::WaveOutClose(handle), 0);
    EXPECT_EQ(speakers->closes, 1);
}
} // namespace
