/*
 * Runs a headset against the platform's wave devices and checks what it reports and what sound it
 * moves. Device requests made through VoipHeadsetControl take effect in VoipHeadsetProcess, so a
 * test asks, runs a pass and then looks at the events and handles. WaveAdvance stands for the time
 * the devices spend recording and playing between passes. Both callbacks write to the HeadsetLog
 * given at creation, which has to outlive the headset. The device lists are shared by the whole
 * process, so they are cleared before and after use. The last test fills a fake microphone by hand
 * instead of advancing time.
 */
#include "netsdk/voip/voip_headset.h"

#include "platform/scoped_temp_folder.h"
#include "platform/wave_audio.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// LogFrame adds to frames and counts together, so counts[i] is the number that came with
// frames[i].
struct HeadsetLog
{
    std::vector<std::pair<int32_t, int32_t>> events; // device id, event
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> counts;
};

// Copies the encoded bytes, so the log does not depend on the headset's buffer after the callback
// returns. data must be the HeadsetLog given to VoipHeadsetCreate.
void LogFrame(const uint8_t* frame, int32_t length, int32_t, uint32_t count, void* data)
{
    auto* log = static_cast<HeadsetLog*>(data);
    log->frames.emplace_back(frame, frame + length);
    log->counts.push_back(count);
}

void LogStatus(int32_t device, int32_t event, void* data)
{
    static_cast<HeadsetLog*>(data)->events.emplace_back(device, event);
}

// One frame of a sawtooth with a period of 50 samples. It climbs by 600 a sample from -15000 to
// 14400, so it stays inside 16 bits, and its mean magnitude is 7500, which the error bounds below
// rely on.
std::vector<int16_t> Voice()
{
    std::vector<int16_t> samples(kVoipFrameSamples);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((int32_t(i % 50) - 25) * 600);
    return samples;
}

class VoipHeadsetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::WaveRemoveAllDevices();
        platform::WaveAddInputDevice("desk microphone", platform::kWaveFormatVoice | 1);
        // This device lacks the voice format, so the headset must leave it out of its list
        // although the platform knows it as input 1.
        platform::WaveAddInputDevice("line in, stereo only", 0x800);
        platform::WaveAddOutputDevice("headphones", platform::kWaveFormatVoice, m_folder.Path() + "/out.wav");
        platform::WaveSetCaptureSamples(0, Voice());
        ASSERT_EQ(VoipCodecRegister(NetSelector("dvi "), &VoipDviCodec), 0);
        m_headset = VoipHeadsetCreate(4, 1, LogFrame, LogStatus, &m_log);
        ASSERT_NE(m_headset, nullptr);
        ASSERT_EQ(VoipHeadsetControl(m_headset, NetSelector("cdec"), int32_t(NetSelector("dvi "))), 0);
    }
    void TearDown() override
    {
        // The headset goes first, while its devices, the log and the folder holding out.wav still
        // exist; the members are destroyed after TearDown. A test that has destroyed the headset
        // itself sets m_headset to null.
        VoipHeadsetDestroy(m_headset);
        platform::WaveRemoveAllDevices();
    }

    platform::ScopedTempFolder m_folder;
    VoipHeadsetT* m_headset = nullptr;
    HeadsetLog m_log;
};

TEST_F(VoipHeadsetTest, ListsOnlyVoiceDevicesAndOpensOnTheNextPass)
{
    // One more than kVoipHeadsetMaxTalkers, which is 30.
    EXPECT_EQ(VoipHeadsetCreate(31, 1, LogFrame, LogStatus, &m_log), nullptr);
    // An index of -1 asks for the number of listed devices; an index from 0 asks for a name.
    EXPECT_EQ(VoipHeadsetStatus(m_headset, NetSelector("idev"), -1, nullptr, 0), 1);
    EXPECT_EQ(VoipHeadsetStatus(m_headset, NetSelector("odev"), -1, nullptr, 0), 1);
    char name[32] = {};
    EXPECT_EQ(VoipHeadsetStatus(m_headset, NetSelector("idev"), 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "desk microphone");
    EXPECT_EQ(VoipHeadsetStatus(m_headset, NetSelector("idev"), 1, name, sizeof name), -1);
    platform::WaveSetPreferred(0, 0);
    EXPECT_EQ(VoipHeadsetStatus(m_headset, NetSelector("odft"), 0, nullptr, 0), 0);
    EXPECT_EQ(VoipHeadsetStatus(m_headset, NetSelector("ndev"), 0, nullptr, 0), 0);
    EXPECT_EQ(VoipHeadsetStatus(m_headset, NetSelector("what"), 0, nullptr, 0), -1);

    // Nothing is open until asked; the ask is carried out by the next pass.
    VoipHeadsetProcess(m_headset, 1);
    EXPECT_TRUE(m_log.events.empty());
    EXPECT_EQ(VoipHeadsetControl(m_headset, NetSelector("idev"), 0), 0);
    EXPECT_EQ(VoipHeadsetControl(m_headset, NetSelector("odev"), 0), 0);
    // The request was accepted, but the device is not opened inside the control call.
    EXPECT_EQ(m_headset->input.handle, nullptr);
    VoipHeadsetProcess(m_headset, 2);
    EXPECT_EQ(m_log.events, (std::vector<std::pair<int32_t, int32_t>>{{0, kVoipInputOpened}, {0, kVoipOutputOpened}}));
    // Input 0 is already open, so asking for it again is refused.
    EXPECT_EQ(VoipHeadsetControl(m_headset, NetSelector("idev"), 0), -1);
    // The first pass with the output open sets the volume: 90 % in both halves.
    VoipHeadsetProcess(m_headset, 3);
    // 90 % of 0xFFFF is 58981, or 0xE665, written once for the left and once for the right half.
    EXPECT_EQ(platform::WaveOutputVolume(0), 0xE665E665u);
    // A device that cannot take the voice format fails to open.
    EXPECT_EQ(VoipHeadsetControl(m_headset, NetSelector("idev"), 1), 0);
    VoipHeadsetProcess(m_headset, 4);
    EXPECT_EQ(m_log.events.back(), std::make_pair(1, int32_t(kVoipInputClosed)));
    EXPECT_EQ(m_headset->input.currentId, -1);
    // The call gives -1, yet the pass after it reports output 0 as closed.
    EXPECT_EQ(VoipHeadsetControl(m_headset, NetSelector("code"), 0), -1);
    VoipHeadsetProcess(m_headset, 5);
    EXPECT_EQ(m_log.events.back(), std::make_pair(0, int32_t(kVoipOutputClosed)));
    EXPECT_EQ(VoipHeadsetControl(m_headset, NetSelector("xxxx"), 0), -1);
}

TEST_F(VoipHeadsetTest, CapturesEncodedFramesAndPlaysTheLoopback)
{
    VoipHeadsetControl(m_headset, NetSelector("idev"), 0);
    VoipHeadsetControl(m_headset, NetSelector("odev"), 0);
    VoipHeadsetProcess(m_headset, 1);
    // Capture is off: nothing is recorded.
    platform::WaveAdvance(kVoipFrameBytes);
    VoipHeadsetProcess(m_headset, 2);
    EXPECT_TRUE(m_log.frames.empty());
    // Capture is a separate switch from the open device; the pass after it is what starts
    // recording.
    VoipHeadsetControl(m_headset, NetSelector("micr"), 1);
    VoipHeadsetProcess(m_headset, 3);
    EXPECT_EQ(m_headset->input.active, 1);
    // Half a frame is not a frame yet.
    platform::WaveAdvance(kVoipFrameBytes / 2);
    VoipHeadsetProcess(m_headset, 4);
    EXPECT_TRUE(m_log.frames.empty());
    platform::WaveAdvance(kVoipFrameBytes / 2);
    VoipHeadsetProcess(m_headset, 5);
    ASSERT_EQ(m_log.frames.size(), 1u);
    EXPECT_EQ(m_log.frames[0].size(), 424u);
    // The frame count handed to the callback starts at 0, while lastVoicePass takes the number of
    // the pass that found the voice.
    EXPECT_EQ(m_log.counts[0], 0u);
    EXPECT_EQ(m_headset->lastVoicePass, 5u);
    // transferred counts the raw 16-bit bytes from the device, not the 424 encoded ones.
    EXPECT_EQ(m_headset->input.transferred, uint32_t(kVoipFrameBytes));
    // The frame is the codec's encoding of the captured samples from a reset state.
    platform::WaveAdvance(kVoipFrameBytes);
    VoipHeadsetProcess(m_headset, 6);
    ASSERT_EQ(m_log.frames.size(), 2u);
    EXPECT_EQ(m_log.counts[1], 1u);
    EXPECT_NE(m_log.frames[0], m_log.frames[1]) << "the second frame starts from the first one's state";
    EXPECT_EQ(m_log.frames[0][0], 0);
    EXPECT_EQ(m_log.frames[0][2], 0);

    // With loopback the frame is played here instead of being sent.
    VoipHeadsetControl(m_headset, NetSelector("loop"), 1);
    platform::WaveAdvance(kVoipFrameBytes);
    VoipHeadsetProcess(m_headset, 7);
    // Still the two frames from before: the third was kept for the loopback and did not reach the
    // callback.
    EXPECT_EQ(m_log.frames.size(), 2u);
    VoipHeadsetProcess(m_headset, 8);
    EXPECT_EQ(m_headset->output.transferred, uint32_t(kVoipFrameBytes));
    // Gives the output device time to play the frame that the last pass handed to it.
    platform::WaveAdvance(kVoipFrameBytes);
    VoipHeadsetControl(m_headset, NetSelector("micr"), 0);
    VoipHeadsetProcess(m_headset, 9);
    EXPECT_EQ(m_headset->input.active, 0);
    VoipHeadsetDestroy(m_headset);
    // Keeps TearDown from destroying the same headset twice.
    m_headset = nullptr;
    std::ifstream file(m_folder.Path() + "/out.wav", std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A 44-byte WAV header and exactly one frame of samples.
    ASSERT_EQ(wav.size(), 44u + kVoipFrameBytes);
    // The decoded voice follows the captured wave.
    const std::vector<int16_t> voice = Voice();
    int64_t error = 0;
    // Leaves out the first two periods of the wave. Silence would miss the rest by about 7500 a
    // sample on average, so the bound of 4000 tells the voice from an empty frame.
    for (size_t i = 100; i < voice.size(); ++i)
    {
        int16_t played = 0;
        // Copied bytewise because the samples lie in a byte vector; this takes the host to be
        // little-endian, as WAV data is.
        std::memcpy(&played, &wav[44 + 2 * i], 2);
        error += std::abs(played - voice[i]);
    }
    EXPECT_LT(error / int64_t(voice.size() - 100), 4000);
}

TEST_F(VoipHeadsetTest, ARemovedMicrophoneClosesTheInput)
{
    VoipHeadsetControl(m_headset, NetSelector("idev"), 0);
    VoipHeadsetControl(m_headset, NetSelector("micr"), 1);
    // The device is open and capture has been asked for before it is taken away, so the loss is
    // met by a running input.
    VoipHeadsetProcess(m_headset, 1);
    VoipHeadsetProcess(m_headset, 2);
    platform::WaveRemoveInputDevice(0);
    VoipHeadsetProcess(m_headset, 3);
    // The event still carries the id of the device that is gone.
    EXPECT_EQ(m_log.events.back(), std::make_pair(0, int32_t(kVoipInputClosed)));
    EXPECT_EQ(m_headset->input.handle, nullptr);
}
} // namespace

namespace
{
// A machine's device as the desktop gives it: the microphone has recorded what it holds, the
// speakers keep what they were handed.
struct FakeMachineDevice final : platform::WaveDeviceIo
{
    bool Open() override { return ++opens, true; }
    void Close() override { ++closes; }
    // Hands out what has been recorded and not yet read, which may be less than asked or nothing.
    // readAt must not pass the end of recorded, or the subtraction would wrap, so a test may
    // append samples but not drop ones already read.
    uint32_t Read(int16_t* samples, uint32_t count) override
    {
        const uint32_t n = std::min<uint32_t>(count, uint32_t(recorded.size() - readAt));
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (n > 0)
            std::memcpy(samples, recorded.data() + readAt, 2 * size_t(n));
        readAt += n;
        return n;
    }
    void Write(const int16_t* samples, uint32_t count) override { played.insert(played.end(), samples, samples + count); }
    std::vector<int16_t> recorded;
    size_t readAt = 0;
    std::vector<int16_t> played;
    int opens = 0, closes = 0;
};

// Devices the player chose open with the headset's first pass, without a device request, and
// the voice the microphone recorded comes back on the speakers through the loopback.
TEST(VoipHeadsetChosenTest, TheChosenMachineDevicesOpenByThemselvesAndCarryTheVoice)
{
    platform::WaveRemoveAllDevices();
    auto mic = std::make_shared<FakeMachineDevice>();
    auto speakers = std::make_shared<FakeMachineDevice>();
    // These take id 0 on both sides, so the live devices get id 1 and cannot be mistaken for a
    // default of 0.
    platform::WaveAddInputDevice("other microphone", platform::kWaveFormatVoice);
    platform::WaveAddOutputDevice("other speakers", platform::kWaveFormatVoice, "");
    ASSERT_TRUE(platform::WaveAddLiveInputDevice("usb headset", mic));
    ASSERT_TRUE(platform::WaveAddLiveOutputDevice("usb headset", speakers));
    // The input and the output may share a name, but a second output of that name is refused.
    EXPECT_FALSE(platform::WaveAddLiveOutputDevice("usb headset", speakers)) << "one name a side";
    ASSERT_EQ(VoipCodecRegister(NetSelector("dvi "), &VoipDviCodec), 0);

    // Not chosen: a headset opens nothing by itself.
    HeadsetLog log;
    VoipHeadsetT* headset = VoipHeadsetCreate(4, 1, LogFrame, LogStatus, &log);
    ASSERT_NE(headset, nullptr);
    VoipHeadsetProcess(headset, 1);
    EXPECT_TRUE(log.events.empty());
    VoipHeadsetDestroy(headset);

    // The choice is made before the second headset is created, and that headset then opens both
    // devices without an idev or odev request.
    platform::WaveChooseVoiceDevices(1, 1);
    headset = VoipHeadsetCreate(4, 1, LogFrame, LogStatus, &log);
    ASSERT_NE(headset, nullptr);
    ASSERT_EQ(VoipHeadsetControl(headset, NetSelector("cdec"), int32_t(NetSelector("dvi "))), 0);
    VoipHeadsetProcess(headset, 1);
    EXPECT_EQ(log.events, (std::vector<std::pair<int32_t, int32_t>>{{1, kVoipInputOpened}, {1, kVoipOutputOpened}}));
    EXPECT_EQ(mic->opens, 1);
    EXPECT_EQ(speakers->opens, 1);

    // Loopback is set before capture starts, so the voice is kept for the speakers from the first
    // frame on.
    VoipHeadsetControl(headset, NetSelector("loop"), 1);
    VoipHeadsetControl(headset, NetSelector("micr"), 1);
    VoipHeadsetProcess(headset, 2);
    const std::vector<int16_t> voice = Voice();
    // Half a frame recorded is no frame yet; the rest makes one.
    mic->recorded.assign(voice.begin(), voice.begin() + kVoipFrameSamples / 2);
    VoipHeadsetProcess(headset, 3);
    EXPECT_EQ(headset->input.transferred, 0u);
    // Appended rather than assigned, because the fake has already handed out the first half and
    // goes on from readAt.
    mic->recorded.insert(mic->recorded.end(), voice.begin() + kVoipFrameSamples / 2, voice.end());
    VoipHeadsetProcess(headset, 4);
    EXPECT_EQ(headset->input.transferred, uint32_t(kVoipFrameBytes));
    // Further passes let the encoded frame be decoded, mixed and written to the speakers.
    for (uint32_t pass = 5; pass < 8; ++pass)
        VoipHeadsetProcess(headset, pass);
    ASSERT_GE(speakers->played.size(), size_t(kVoipFrameSamples));
    // At the headset's 90 % volume, the decoded voice follows the recorded wave.
    int64_t error = 0;
    // The fake receives samples with the volume already applied, so the expected wave is scaled
    // too: 14400 * 58981 / 65535 gives 12959.
    for (size_t i = 100; i < voice.size(); ++i)
        error += std::abs(speakers->played[i] - voice[i] * 0xE665 / 0xFFFF);
    EXPECT_LT(error / int64_t(voice.size() - 100), 4000);
    int64_t loud = 0;
    for (size_t i = 100; i < voice.size(); ++i)
        loud += std::abs(speakers->played[i]);
    EXPECT_GT(loud / int64_t(voice.size() - 100), 3000) << "the voice, not silence";
    VoipHeadsetControl(headset, NetSelector("micr"), 0);
    VoipHeadsetProcess(headset, 8);
    VoipHeadsetDestroy(headset);
    // Opened once and closed once, so the headset did not reopen the devices along the way.
    EXPECT_EQ(mic->closes, 1);
    EXPECT_EQ(speakers->closes, 1);
    platform::WaveRemoveAllDevices();
    // Removing the devices also drops the player's choice, so it cannot leak into another test.
    EXPECT_FALSE(platform::WaveVoiceDevicesChosen());
}
} // namespace
