#include "tools/audio_check/audio_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "audio/core/mixer.h"
#include "audio/output/dac.h"
#include "core/threads/thread.h"
#include "desktop/sdl_sound_output.h"
#include "integration/sound_output_support.h"
#include "platform/scoped_temp_folder.h"
#include "platform/sound_device.h"

namespace audio_check
{
namespace
{
using ko::audio::core::Dac;
using ko::audio::core::GetDacGlobals;

// Every frame the Dac unlocks in the ring, in order.
struct UnlockTap
{
    UnlockTap() { platform::SetSoundUnlockTap(&Record, this); }
    ~UnlockTap() { platform::SetSoundUnlockTap(nullptr, nullptr); }
    static void Record(void* self, const uint8_t* bytes, uint32_t count)
    {
        auto& tap = *static_cast<UnlockTap*>(self);
        std::lock_guard<std::mutex> hold(tap.lock);
        const auto* samples = reinterpret_cast<const int16_t*>(bytes);
        tap.samples.insert(tap.samples.end(), samples, samples + count / 2);
    }
    std::vector<int16_t> Samples()
    {
        std::lock_guard<std::mutex> hold(lock);
        return samples;
    }
    std::mutex lock;
    std::vector<int16_t> samples;
};

std::vector<int16_t> ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The samples from the first frame that is not silent on.
std::vector<int16_t> FromFirstSound(const std::vector<int16_t>& samples, uint32_t channels)
{
    size_t at = 0;
    while (at < samples.size() && samples[at] == 0)
        ++at;
    at -= at % channels;
    return std::vector<int16_t>(samples.begin() + long(at), samples.end());
}

// The samples from a tenth of a second after the first sound on. The device starts to play in
// the command that starts the Dac and the Dac writes the ring from its start one period later, so
// the first frames the device takes may still be the silence the ring began with.
std::vector<int16_t> Settled(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate)
{
    std::vector<int16_t> from = FromFirstSound(samples, channels);
    const size_t skip = std::min<size_t>(from.size(), size_t(rate / 10) * channels);
    return std::vector<int16_t>(from.begin() + long(skip), from.end());
}

// Where (in samples) the played stretch begins inside what was written; -1 when it is not there.
long Locate(const std::vector<int16_t>& written, const std::vector<int16_t>& played, uint32_t channels)
{
    const size_t probe = std::min<size_t>(played.size(), 256u * channels);
    if (probe == 0)
        return -1;
    for (size_t at = 0; at + probe <= written.size(); at += channels)
        if (std::equal(played.begin(), played.begin() + long(probe), written.begin() + long(at)))
            return long(at);
    return -1;
}

// Sign changes of one channel per second, halved: the tone's frequency.
double Frequency(const std::vector<int16_t>& samples, uint32_t channels, uint32_t channel, double rate)
{
    uint32_t changes = 0;
    for (size_t i = channel + channels; i < samples.size(); i += channels)
        changes += (samples[i] >= 0) != (samples[i - channels] >= 0) ? 1 : 0;
    const double seconds = double(samples.size() / channels) / rate;
    return seconds > 0.0 ? changes / 2.0 / seconds : 0.0;
}

// SDL's disk driver writing what it consumed into a temp folder; the SDL output in place of the
// sound device for the test.
class DiskOutput
{
public:
    explicit DiskOutput(const char* driver = "disk")
        : m_driver("SDL_AUDIODRIVER", driver), m_file("SDL_DISKAUDIOFILE", Capture().c_str())
    {
        output = desktop::StartSdlSoundOutput(&Dac::NotifyDeviceChange);
    }
    ~DiskOutput()
    {
        desktop::SetSdlPlaybackDeviceHook(nullptr);
        desktop::StopSdlSoundOutput();
    }
    std::string Capture() const { return m_folder.Path() + "/out.raw"; }
    uint64_t CaptureBytes() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(Capture(), error);
        return error ? 0 : uint64_t(size);
    }

    desktop::SdlSoundOutput* output = nullptr;

private:
    platform::ScopedTempFolder m_folder;
    platform::ScopedEnvironment m_driver;
    platform::ScopedEnvironment m_file;
};

struct BitCase
{
    float rate;
    uint32_t mode;
    uint32_t channels;
};

// Each case in a test of its own: they play in real time, so they may run side by side.
class SdlBitForBitTest : public testing::TestWithParam<BitCase>
{
};

// What one real-time run of the check through the disk driver gave: the frames the check wrote,
// the frames the driver took, and the callbacks that found the ring short.
struct DiskRun
{
    std::vector<int16_t> written;
    std::vector<int16_t> played;
    uint64_t underruns = 0;
};

void PlayThroughDisk(const BitCase& c, DiskRun& run)
{
    DiskOutput disk;
    UnlockTap tap;
    {
        AudioCheck check;
        ASSERT_TRUE(check.Build({440.0f, c.rate, c.mode, 0}));
        check.Start();
        check.Run(2.0);
        const CheckState state = check.State();
        check.Stop();
        EXPECT_FALSE(state.noDevice);
        EXPECT_EQ(state.rate, c.rate);
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(disk.output->Obtained().freq, int(c.rate));
        EXPECT_EQ(disk.output->Obtained().channels, c.channels);
        EXPECT_EQ(disk.output->Obtained().samples, 512);
        run.written = tap.Samples();
    }
    run.underruns = disk.output->Underruns();
    run.played = ReadRaw(disk.Capture());
}

TEST_P(SdlBitForBitTest, TheDiskCaptureIsTheDacsFramesInOrder)
{
    const BitCase& c = GetParam();
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    // The driver takes its frames in real time: on a machine busy enough to hold the mixer back
    // past the ring's lead, a callback finds the ring short and plays silence in their place,
    // which the output counts. Such a run says nothing of the order, so it is played again (at
    // most three runs); the one compared must have run clean.
    DiskRun run;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        run = DiskRun{};
        ASSERT_NO_FATAL_FAILURE(PlayThroughDisk(c, run));
        if (run.underruns == 0)
            break;
        std::fprintf(stderr, "run %d: %llu underruns, played again\n", attempt + 1,
                     static_cast<unsigned long long>(run.underruns));
    }
    ASSERT_EQ(run.underruns, 0u) << "every run found the ring short";
    const std::vector<int16_t> played = Settled(run.played, c.channels, uint32_t(c.rate));
    const std::vector<int16_t> ours = FromFirstSound(run.written, c.channels);
    // Most of the two seconds played, and it is the tone.
    ASSERT_GT(played.size(), size_t(1.5 * c.rate) * c.channels);
    for (uint32_t channel = 0; channel < std::min<uint32_t>(c.channels, 2); ++channel)
        EXPECT_NEAR(Frequency(played, c.channels, channel, c.rate), 440.0, 5.0) << channel;
    const long at = Locate(ours, played, c.channels);
    ASSERT_GE(at, 0) << "the first sound played is not among the frames written";
    ASSERT_LE(size_t(at) + played.size(), ours.size()) << "more played than was written";
    EXPECT_TRUE(std::equal(played.begin(), played.end(), ours.begin() + at));
}

INSTANTIATE_TEST_SUITE_P(SdlAudio, SdlBitForBitTest,
                         testing::Values(BitCase{48000.0f, Dac::kModeStereo, 2}, BitCase{44100.0f, Dac::kModeMono, 1},
                                         BitCase{48000.0f, Dac::kMode5Point1, 6}));

TEST(SdlAudioTest, InFivePointOneEachSpeakerLandsInSdlsSlotForIt)
{
    // The master's speaker, and SDL's 5.1 slot (front left, front right, centre, LFE, left and
    // right surround) it must come out of.
    const struct
    {
        uint32_t tone;
        uint32_t slot;
    } speakers[] = {{kToneFrontLeft, 0}, {kToneCentre, 2}, {kToneFrontRight, 1},
                    {kToneRearLeft, 4},  {kToneRearRight, 5}, {kToneLfe, 3}};
    for (const auto& s : speakers)
    {
        SCOPED_TRACE(testing::Message() << "tone " << s.tone);
        DiskOutput disk;
        {
            AudioCheck check;
            ASSERT_TRUE(check.Build({440.0f, 48000.0f, Dac::kMode5Point1, s.tone}));
            check.Start();
            check.Run(0.25);
        }
        const std::vector<int16_t> played = ReadRaw(disk.Capture());
        ASSERT_GT(played.size(), 6u * 4800);
        double energy[6] = {};
        for (size_t i = 0; i < played.size(); ++i)
            energy[i % 6] += double(played[i]) * played[i];
        for (uint32_t slot = 0; slot < 6; ++slot)
            if (slot == s.slot)
                EXPECT_GT(energy[slot], 0.0) << slot;
            else
                EXPECT_EQ(energy[slot], 0.0) << slot;
    }
}

TEST(SdlAudioTest, TheWavRunAndTheDiskCaptureHoldTheSameSamples)
{
    platform::ScopedTempFolder folder;
    const std::string wav = folder.Path() + "/mix.wav";
    // The clock output on the wall clock with its file, as --audio=wav:FILE runs.
    platform::SetSoundOutputFile(wav);
    {
        AudioCheck check;
        ASSERT_TRUE(check.Build({440.0f, 48000.0f, Dac::kModeStereo, 0}));
        check.Start();
        check.Run(1.0);
    }
    platform::SetSoundOutputFile("");
    std::vector<int16_t> disk;
    {
        DiskOutput output;
        AudioCheck check;
        ASSERT_TRUE(check.Build({440.0f, 48000.0f, Dac::kModeStereo, 0}));
        check.Start();
        check.Run(1.0);
        check.Stop();
        disk = Settled(ReadRaw(output.Capture()), 2, 48000);
    }
    ASSERT_GT(disk.size(), 2u * 24000);

    // sox's reading of the WAV file.
    std::vector<int16_t> sox;
    FILE* pipe = popen(("sox '" + wav + "' -t raw -e signed -b 16 - 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int16_t sample = 0;
    while (std::fread(&sample, 2, 1, pipe) == 1)
        sox.push_back(sample);
    ASSERT_EQ(pclose(pipe), 0);
    sox = FromFirstSound(sox, 2);
    ASSERT_GT(sox.size(), 2u * 24000);
    // Both runs play the same frames from their first sound on; they stop at different frames.
    const long at = Locate(sox, disk, 2);
    ASSERT_GE(at, 0);
    const size_t both = std::min(sox.size() - size_t(at), disk.size());
    ASSERT_GT(both, 2u * 24000);
    EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + long(both), sox.begin() + at));

    // The game's own reader folds the file to one channel the same way.
    const sound_output::Mix mix = sound_output::ReadWav(wav);
    ASSERT_EQ(mix.rate, 48000u);
    ASSERT_EQ(mix.channels, 2);
    size_t first = 0;
    while (first < mix.samples.size() && mix.samples[first] == 0.0f)
        ++first;
    const size_t start = first + size_t(at) / 2;
    ASSERT_LT(start, mix.samples.size());
    for (size_t f = 0; f < both / 2 && start + f < mix.samples.size(); f += 97)
        ASSERT_EQ(mix.samples[start + f],
                  (float(disk[2 * f]) / 32768.0f + float(disk[2 * f + 1]) / 32768.0f) / 2.0f)
            << f;
}

struct StallCommand
{
    ko::audio::core::CommandHandler handler;
};

uint32_t Stall(void*)
{
    ThreadSleep(100);
    return sizeof(StallCommand);
}

TEST(SdlAudioTest, AStalledMixerUnderrunsRaisesTheLatencyAndPlaysOn)
{
    DiskOutput disk;
    AudioCheck check;
    ASSERT_TRUE(check.Build({440.0f, 48000.0f, Dac::kModeStereo, 0}));
    check.Start();
    // Past the first second's grace, the mixer thread stops for 100 ms in its command pass.
    check.Run(1.2);
    EXPECT_EQ(disk.output->Underruns(), 0u);
    const float before = check.State().targetLatencyMs;
    ko::audio::core::System* system = check.System();
    ko::audio::core::Lock(system);
    if (auto* stall = system->commandBuffer.Append<StallCommand>())
        stall->handler = Stall;
    ko::audio::core::Unlock(system);
    check.Run(0.5);
    const CheckState after = check.State();
    check.Stop();
    EXPECT_GE(disk.output->Underruns(), 1u);
    EXPECT_FALSE(after.noDevice);
    EXPECT_GE(after.targetLatencyMs, before * 1.1f - 0.01f) << "close to an underrun the target grows by a tenth";
    // The sound came back after the stall: the last 0.2 s are the tone again.
    const std::vector<int16_t> played = ReadRaw(disk.Capture());
    ASSERT_GT(played.size(), 2u * 48000);
    const std::vector<int16_t> tail(played.end() - 2 * 9600, played.end());
    EXPECT_NEAR(Frequency(tail, 2, 0, 48000.0), 440.0, 15.0);
}

uint32_t g_deviceNameCalls = 0;
bool SecondDevice(desktop::SdlPlaybackDevice* out)
{
    ++g_deviceNameCalls;
    out->name = "Second playback device";
    out->channels = 2;
    return true;
}

TEST(SdlAudioTest, ARemovedDeviceGoesSilentAndANewDefaultRestartsIt)
{
    DiskOutput disk;
    AudioCheck check;
    ASSERT_TRUE(check.Build({440.0f, 48000.0f, Dac::kModeStereo, 0}));
    check.Start();
    check.Run(0.2);
    ASSERT_NE(disk.output->Device(), 0u);
    const uint64_t firstIdentity = check.Dac()->deviceIdentity;

    SDL_Event event = {};
    event.type = SDL_AUDIODEVICEREMOVED;
    event.adevice.which = disk.output->Device();
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    // One pump and one mixer period later the Dac runs without its device (a loaded machine may
    // take a few periods).
    for (int i = 0; i < 50 && !check.Dac()->noDevice; ++i)
        check.Run(0.01);
    ASSERT_EQ(check.Dac()->noDevice, 1);
    EXPECT_EQ(disk.output->Device(), 0u) << "the buffers were let go";

    desktop::SetSdlPlaybackDeviceHook(&SecondDevice);
    event.type = SDL_AUDIODEVICEADDED;
    event.adevice.which = 0;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    // The device check a hundred periods after the notice finds the new default.
    for (int i = 0; i < 60 && check.Dac()->noDevice; ++i)
        check.Run(0.05);
    ASSERT_EQ(check.Dac()->noDevice, 0);
    EXPECT_GT(g_deviceNameCalls, 0u);
    EXPECT_NE(check.Dac()->deviceIdentity, firstIdentity);
    // The new device is stereo only.
    EXPECT_EQ(GetDacGlobals().modeCount, 2);
    const uint64_t grown = disk.CaptureBytes();
    check.Run(0.1);
    EXPECT_GT(disk.CaptureBytes(), grown) << "the disk file grows again";
    check.Stop();
}

TEST(SdlAudioTest, WithoutADriverTheDacRunsOnTheWallClockAndAnswersEveryEvent)
{
    testing::internal::CaptureStderr();
    DiskOutput none("nonexistent");
    AudioCheck check;
    ASSERT_TRUE(check.Build({440.0f, 48000.0f, Dac::kMode5Point1, 0}));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("audio: no output device (SDL: Audio target 'nonexistent' not available); running silent\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("audio: no output device", said.find("running silent") + 1), std::string::npos)
        << "one line only";
    // Without modes, setting 5.1 gave stereo.
    EXPECT_EQ(check.State().mode, Dac::kModeStereo);
    check.Start();
    check.Run(0.3);
    const CheckState state = check.State();
    EXPECT_TRUE(state.noDevice);
    EXPECT_NEAR(state.systemSeconds, 0.3, 0.1) << "mixed on the wall clock";
    ko::audio::core::ValueCell args[3] = {ko::audio::core::ValueCell::FromFloat(1.0f), {}, {}};
    ko::audio::core::Lock(check.System());
    static_cast<ko::audio::core::PlugIn*>(check.Dac())->OnEvent(Dac::kEventEnumerateMode, args);
    ko::audio::core::Unlock(check.System());
    EXPECT_EQ(args[1].AsFloat(), 0.0f) << "no mode is supported without a device";
    check.Stop();
    EXPECT_EQ(GetDacGlobals().requested.load(), Dac::kStopped);
}

bool StereoDevice(desktop::SdlPlaybackDevice* out)
{
    out->name = "Stereo device";
    out->channels = 2;
    return true;
}

TEST(SdlAudioTest, TheDacsProbeFindsTheModesTheDeviceReports)
{
    const struct
    {
        bool (*hook)(desktop::SdlPlaybackDevice*);
        std::vector<uint32_t> modes;
    } cases[] = {{nullptr, {0, 1, 2, 3, 4}}, {&StereoDevice, {0, 1}}};
    for (const auto& c : cases)
    {
        DiskOutput dummy("dummy");
        desktop::SetSdlPlaybackDeviceHook(c.hook);
        AudioCheck check;
        ASSERT_TRUE(check.Build({440.0f, 48000.0f, Dac::kModeStereo, 0}));
        const auto& g = GetDacGlobals();
        EXPECT_EQ(std::vector<uint32_t>(g.modes, g.modes + g.modeCount), c.modes);
        EXPECT_EQ(std::vector<float>(g.rates, g.rates + g.rateCount),
                  (std::vector<float>{22050.0f, 24000.0f, 32000.0f, 44100.0f, 48000.0f}));
    }
}
} // namespace
} // namespace audio_check
