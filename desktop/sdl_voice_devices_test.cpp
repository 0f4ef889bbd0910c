/*
 * Checks the voice option's parsing, then runs the SDL wave devices against SDL's file-backed and
 * dummy audio drivers, so no sound hardware is needed. The disk test follows known samples from a
 * microphone file through the wave layer into buffers, and others from a buffer to a speaker file.
 * The dummy test covers choosing by name and the clean-up after a refusal. The two device tests
 * share the process-wide wave device list and SDL's audio state, so each empties the list at its
 * start and checks at its end that both are released.
 */
#include "desktop/sdl_voice_devices.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/scoped_temp_folder.h"
#include "platform/wave_audio.h"

namespace desktop
{
namespace
{
TEST(SdlVoiceDevicesTest, TheChoiceNamesAPairOrTheDefaults)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"default", true, "default", "default"},
        {"USB Mic|Speakers", true, "USB Mic", "Speakers"},
        {"|Speakers", true, "default", "Speakers"},
        {"USB Mic|", true, "USB Mic", "default"},
        {"", false, "", ""},
        {"USB Mic", false, "", ""},
        {"a|b|c", false, "", ""},
    };
    for (const Case& c : cases)
    {
        // Filled with other text first, so an accepted choice has to overwrite both sides to pass.
        VoiceChoice choice{"x", "y"};
        ASSERT_EQ(ParseVoiceChoice(c.text, choice), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(choice.input, c.input) << c.text;
        EXPECT_EQ(choice.output, c.output) << c.text;
    }
    VoiceChoice choice;
    EXPECT_FALSE(ParseVoiceChoice(nullptr, choice));
}

// A repeatable signal from -10005 to 10005: it begins -10005, -2086, 5833. 7919 and 20011 share no
// factor, so no value repeats within the 4000 samples used here, and a lost, doubled or swapped
// sample shows up in a comparison.
std::vector<int16_t> Speech(size_t count)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(int32_t(i * 7919 % 20011) - 10005);
    return samples;
}

// Asks for the position on every turn while waiting, for up to 1000 turns of 5 ms, about five
// seconds. The flag is read once more at the end, so a header finished on the last turn still
// counts.
bool WaitDone(platform::WaveHandle handle, const platform::WaveHeader& header)
{
    for (int i = 0; i < 1000 && (header.flags & platform::kWaveHeaderDone) == 0; ++i)
    {
        uint32_t position = 0;
        platform::WaveInPosition(handle, &position);
        SDL_Delay(5);
    }
    return (header.flags & platform::kWaveHeaderDone) != 0;
}

// The byte rate has to agree with the other fields: 11025 samples of 2 bytes make 22050 bytes a
// second.
constexpr platform::WavePcmFormat kVoice = {1, 1, 11025, 22050, 2, 16};

// On SDL's disk driver the microphone reads a file and the speakers write one: what the capture
// side records is the file's samples in order, and what the headset plays reaches the speakers'
// file scaled by the volume set.
TEST(SdlVoiceDevicesTest, TheDiskDriversDevicesCaptureAndPlayTheVoice)
{
    platform::ScopedTempFolder folder;
    const std::string in = folder.Path() + "/mic.raw";
    const std::string out = folder.Path() + "/speakers.raw";
    const std::vector<int16_t> speech = Speech(4000);
    {
        // The inner scope closes the file, so all its samples are on disk before SDL opens it.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(speech.data()), std::streamsize(speech.size() * 2));
    }
    // SDL reads the driver name when its audio starts and the file names when a device opens, so
    // these must be set before the start and stay in scope through the test.
    platform::ScopedEnvironment driver{"SDL_AUDIODRIVER", "disk"};
    platform::ScopedEnvironment fileIn{"SDL_DISKAUDIOFILEIN", in.c_str()};
    platform::ScopedEnvironment fileOut{"SDL_DISKAUDIOFILE", out.c_str()};
    platform::WaveRemoveAllDevices();
    std::string error;
    ASSERT_TRUE(StartSdlVoiceDevices({"default", "default"}, error)) << error;
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
    ASSERT_TRUE(platform::WaveVoiceDevicesChosen());
    // 99 is no device here, so a query that reports success without writing an id fails the
    // comparisons below.
    uint32_t inputId = 99, outputId = 99, flags = 0;
    ASSERT_EQ(platform::WaveInMessage(platform::kWaveMapper, platform::kWaveQueryPreferredVoice, &inputId, &flags), 0);
    ASSERT_EQ(platform::WaveOutMessage(platform::kWaveMapper, platform::kWaveQueryPreferredVoice, &outputId, &flags), 0);
    EXPECT_EQ(inputId, uint32_t(platform::WaveFindInputDevice("default")));
    EXPECT_EQ(outputId, uint32_t(platform::WaveFindOutputDevice("default")));
    platform::WaveInCaps caps = {};
    ASSERT_EQ(platform::WaveInCapabilities(inputId, &caps), 0);
    EXPECT_STREQ(caps.name, "default");
    EXPECT_EQ(caps.formats & platform::kWaveFormatVoice, platform::kWaveFormatVoice);

    // Two 20 ms frames from the microphone, in order.
    platform::WaveHandle mic = nullptr;
    ASSERT_EQ(platform::WaveInOpen(&mic, inputId, kVoice), 0);
    platform::WaveHandle second = nullptr;
    EXPECT_EQ(platform::WaveInOpen(&second, inputId, kVoice), platform::kWaveBadDevice) << "one stream a device";
    std::vector<int16_t> frames[2] = {std::vector<int16_t>(220), std::vector<int16_t>(220)};
    platform::WaveHeader headers[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        headers[i].data = reinterpret_cast<uint8_t*>(frames[i].data());
        // 220 samples of 2 bytes.
        headers[i].bufferLength = 440;
        ASSERT_EQ(platform::WaveInPrepare(mic, &headers[i]), 0);
    }
    // The stream runs before it has a buffer, yet the first frame must begin with speech[0]:
    // nothing may be lost in between.
    ASSERT_EQ(platform::WaveInStart(mic), 0);
    ASSERT_EQ(platform::WaveInAddBuffer(mic, &headers[0]), 0);
    ASSERT_EQ(platform::WaveInAddBuffer(mic, &headers[1]), 0);
    ASSERT_TRUE(WaitDone(mic, headers[0]));
    ASSERT_TRUE(WaitDone(mic, headers[1]));
    for (size_t i = 0; i < 220; ++i)
    {
        ASSERT_EQ(frames[0][i], speech[i]) << i;
        // The second frame has to go on at sample 220, with no gap or overlap between the buffers.
        ASSERT_EQ(frames[1][i], speech[220 + i]) << i;
    }
    uint32_t position = 0;
    ASSERT_EQ(platform::WaveInPosition(mic, &position), 0);
    // The position counts bytes: two buffers of 440.
    EXPECT_EQ(position, 880u);
    // The reset takes the buffers back from the stream before they are unprepared and the handle
    // is closed.
    platform::WaveInReset(mic);
    platform::WaveInUnprepare(mic, &headers[0]);
    platform::WaveInUnprepare(mic, &headers[1]);
    ASSERT_EQ(platform::WaveInClose(mic), 0);
    ASSERT_EQ(platform::WaveInOpen(&second, inputId, kVoice), 0) << "free again once closed";
    ASSERT_EQ(platform::WaveInClose(second), 0);

    // A frame to the speakers at half volume.
    platform::WaveHandle speakers = nullptr;
    ASSERT_EQ(platform::WaveOutOpen(&speakers, outputId, kVoice), 0);
    // Each 16-bit half is one channel's volume, here 0x7FFF of 0xFFFF.
    ASSERT_EQ(platform::WaveOutSetVolume(speakers, 0x7FFF7FFFu), 0);
    std::vector<int16_t> voice(speech.begin() + 1000, speech.begin() + 1220);
    platform::WaveHeader play = {};
    play.data = reinterpret_cast<uint8_t*>(voice.data());
    play.bufferLength = 440;
    ASSERT_EQ(platform::WaveOutPrepare(speakers, &play), 0);
    ASSERT_EQ(platform::WaveOutWrite(speakers, &play), 0);
    EXPECT_NE(play.flags & platform::kWaveHeaderDone, 0u) << "handed to SDL at once";
    std::vector<int16_t> played;
    for (int i = 0; i < 1000; ++i)
    {
        // The speaker file is still growing, so it is read again from the start on each turn; the
        // division by two below drops a sample that is only half written.
        std::ifstream file(out, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        played.assign(bytes.size() / 2, 0);
        if (!played.empty())
            std::memcpy(played.data(), bytes.data(), played.size() * 2);
        // Silence is written as zeros, so nonzero samples measure how much of the voice has
        // arrived.
        size_t nonzero = 0;
        for (int16_t s : played)
            nonzero += s != 0 ? 1 : 0;
        if (nonzero >= 200)
            break;
        SDL_Delay(5);
    }
    // Skips the silence written before the voice. This finds the right start because the voice's
    // first sample, 4650, is still 2324 after scaling.
    size_t first = 0;
    while (first < played.size() && played[first] == 0)
        ++first;
    ASSERT_LE(first + 220, played.size()) << "the voice never reached the speakers";
    for (size_t i = 0; i < 220; ++i)
        ASSERT_EQ(played[first + i], int16_t(int32_t(voice[i]) * 0x7FFF / 0xFFFF)) << i;
    ASSERT_EQ(platform::WaveOutClose(speakers), 0);
    StopSdlVoiceDevices();
    EXPECT_EQ(platform::WaveInDeviceCount(), 0u);
    EXPECT_FALSE(platform::WaveVoiceDevicesChosen());
    // Zero shows that the stop gave back the audio subsystem the start had taken.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// SDL's dummy driver lists one device each way: chosen by name it is the preferred one; a name
// SDL does not list is refused with the names it does list, and nothing is left behind.
TEST(SdlVoiceDevicesTest, ADeviceIsChosenByItsNameAndAnUnlistedOneIsRefused)
{
    platform::ScopedEnvironment driver{"SDL_AUDIODRIVER", "dummy"};
    platform::WaveRemoveAllDevices();
    std::string error;
    VoiceChoice named;
    ASSERT_TRUE(ParseVoiceChoice("System audio capture device|System audio output device", named));
    ASSERT_TRUE(StartSdlVoiceDevices(named, error)) << error;
    // "default" and the one device the dummy driver lists.
    EXPECT_EQ(platform::WaveInDeviceCount(), 2u);
    EXPECT_EQ(platform::WaveOutDeviceCount(), 2u);
    uint32_t inputId = 99, outputId = 99;
    ASSERT_EQ(platform::WaveInMessage(platform::kWaveMapper, platform::kWaveQueryPreferredVoice, &inputId, nullptr), 0);
    ASSERT_EQ(platform::WaveOutMessage(platform::kWaveMapper, platform::kWaveQueryPreferredVoice, &outputId, nullptr), 0);
    // "default" is added first and takes 0, so the listed device is 1.
    EXPECT_EQ(inputId, 1u);
    EXPECT_EQ(outputId, 1u);
    platform::WaveOutCaps caps = {};
    ASSERT_EQ(platform::WaveOutCapabilities(outputId, &caps), 0);
    EXPECT_STREQ(caps.name, "System audio output device");
    platform::WaveHandle mic = nullptr;
    ASSERT_EQ(platform::WaveInOpen(&mic, inputId, kVoice), 0) << "the dummy microphone opens";
    ASSERT_EQ(platform::WaveInClose(mic), 0);
    StopSdlVoiceDevices();

    // A start after a stop has to work too. One good side is not enough: the capture side exists
    // here and the pair is still refused.
    EXPECT_FALSE(StartSdlVoiceDevices({"default", "Studio Monitors"}, error));
    EXPECT_EQ(error, "no playback device \"Studio Monitors\" (there are \"default\", \"System audio output device\")");
    EXPECT_FALSE(StartSdlVoiceDevices({"Desk Mic", "default"}, error));
    EXPECT_EQ(error, "no capture device \"Desk Mic\" (there are \"default\", \"System audio capture device\")");
    EXPECT_EQ(platform::WaveInDeviceCount(), 0u);
    EXPECT_EQ(platform::WaveOutDeviceCount(), 0u);
    EXPECT_FALSE(platform::WaveVoiceDevicesChosen());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}
} // namespace
} // namespace desktop
