/*
 * Plays a sine tone through the audio core and prints what the Dac reported meanwhile.
 * AudioCheckMain reads the command line, starts the SDL output and drives one AudioCheck through
 * Build, Start, Run, State and Stop. Build makes the system and a single voice whose chain runs
 * from sine through channel map to Dac; the sine and Dac pointers come from that voice, so they
 * last no longer than it does. Changes to the voice are made under the system lock, and the caller
 * then waits, unlocked, until the commands are complete.
 */
#include "tools/audio_check/audio_check.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/core/mixer.h"
#include "audio/core/voice.h"
#include "audio/output/dac.h"
#include "audio/plugins/channel_mapping.h"
#include "audio/plugins/sine_player.h"
#include "core/memory/allocator.h"
#include "core/threads/thread.h"
#include "core/time/clocks.h"
#include "desktop/sdl_sound_output.h"
#include "platform/sound_device.h"

namespace audio_check
{
using namespace ko::audio::core;

namespace
{
constexpr uint32_t kCommandBytes = 1u << 16;
constexpr uint32_t kMasterChannels = 8;

// Polls once a millisecond. Callers read the token while they still hold the lock, after their
// last change, and wait only once they have unlocked.
void WaitForCommands(System* system, uint32_t token)
{
    while (!system->IsCommandComplete(token))
        ThreadSleep(1);
}
} // namespace

// The audio core's memory, from the C heap.
struct AudioCheck::Allocator final : IAllocator
{
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so both are raised: 20
        // bytes at alignment 4 become 32 bytes at alignment 16.
        const uint32_t a = alignment < 16 ? 16 : alignment;
        return std::aligned_alloc(a, (size + a - 1) / a * a);
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 16, 0);
    }
    void Free(void* pointer, uint32_t) override { std::free(pointer); }
};

AudioCheck::AudioCheck() : m_allocator(new Allocator) {}

AudioCheck::~AudioCheck()
{
    // The system's memory came from the allocator, so the system has to go first.
    Release();
    delete m_allocator;
}

bool AudioCheck::Build(const CheckSettings& settings)
{
    // A second Build starts afresh; on a first one this returns at once.
    Release();
    m_system = System::Create(m_allocator, kCommandBytes);
    if (m_system == nullptr)
        return false;
    m_system->cpuBudgetPercent = 100.0f;

    // The tone spread by the map over the master's eight channels. The sine plays the same in
    // both its channels and the map takes the second: a map that starts with the first channel
    // in its place counts as no map at all and leaves the other channels silent.
    uint32_t tone = settings.toneChannels;
    if (tone == 0)
        tone = settings.mode == Dac::kModeMono ? kToneFrontLeft : kToneFrontLeft | kToneFrontRight;
    // A cell of 1 puts the tone on that channel and -1 leaves it out. The default stereo tone is 1
    // | 4 = 5, so cells 0 and 2 get 1 and the rest -1.
    ValueCell map[MapChannels::kMaxChannels];
    for (uint32_t k = 0; k < MapChannels::kMaxChannels; ++k)
        map[k] = ValueCell::FromFloat(k < kMasterChannels && (tone & (1u << k)) != 0 ? 1.0f : -1.0f);
    // The order matters: instances[0] and instances[2] are cast below to the sine and the Dac.
    const PlugInSpec specs[3] = {{nullptr, &SinePlayer::Descriptor(), 2},
                                 {map, &MapChannels::Descriptor(), kMasterChannels},
                                 {nullptr, &Dac::Descriptor(), 0}};
    Lock(m_system);
    m_voice = CreateVoice(m_system, 200, 3, specs);
    if (m_voice == nullptr)
    {
        // Release makes a blocking stop of the Dac, so the lock is given up before it.
        Unlock(m_system);
        Release();
        return false;
    }
    auto* sine = static_cast<SinePlayer*>(m_voice->instances[0]);
    m_dac = static_cast<ko::audio::core::Dac*>(m_voice->instances[2]);
    sine->SetParameter(0, settings.frequency);
    ValueCell start = ValueCell::FromDouble(0.0);
    static_cast<PlugIn*>(sine)->OnEvent(SinePlayer::kEventPlay, &start);
    ValueCell mode = ValueCell::FromFloat(float(settings.mode));
    static_cast<PlugIn*>(m_dac)->OnEvent(Dac::kEventSetMode, &mode);
    ValueCell rate = ValueCell::FromFloat(settings.rate);
    static_cast<PlugIn*>(m_dac)->OnEvent(Dac::kEventSetSampleRate, &rate);
    const uint32_t token = m_system->GetUpdateCounter();
    Unlock(m_system);
    WaitForCommands(m_system, token);
    return true;
}

void AudioCheck::Start()
{
    if (m_system != nullptr)
        StartDacBlocking(m_system, 0);
}

void AudioCheck::Run(double seconds)
{
    // A negative time counts as zero and returns without pumping; 1.5 gives an end 1500 ms from
    // now.
    const uint64_t end = GetMilliseconds64() + uint64_t(std::max(seconds, 0.0) * 1000.0);
    while (GetMilliseconds64() < end)
    {
        platform::PumpSoundOutput();
        ThreadSleep(5);
    }
}

void AudioCheck::Stop()
{
    if (m_system != nullptr)
        StopDacBlocking(m_system);
}

CheckState AudioCheck::State() const
{
    CheckState state;
    // Without a built voice the caller gets CheckState's defaults.
    if (m_dac == nullptr)
        return state;
    state.noDevice = m_dac->noDevice != 0;
    state.rate = m_dac->Parameter(Dac::kSampleRate);
    state.mode = uint32_t(m_dac->Parameter(Dac::kMode));
    state.latencyMs = m_dac->Parameter(Dac::kLatency) * 1000.0f;
    state.targetLatencyMs = m_dac->targetLatencyMs;
    state.systemSeconds = m_system->time;
    return state;
}

void AudioCheck::Release()
{
    if (m_system == nullptr)
        return;
    // Teardown runs against the order of use: the Dac stops, the voice is released, then the
    // system goes. The cleared pointers make a repeated call harmless and put State back to its
    // defaults.
    Stop();
    if (m_voice != nullptr)
    {
        Lock(m_system);
        m_voice->Release();
        const uint32_t token = m_system->GetUpdateCounter();
        Unlock(m_system);
        // The mixer thread runs the release and ends with it.
        WaitForCommands(m_system, token);
    }
    System::Release(m_system);
    m_system = nullptr;
    m_voice = nullptr;
    m_dac = nullptr;
}

int AudioCheckMain(int argc, char** argv)
{
    double seconds = 5.0;
    for (int i = 1; i < argc; ++i)
    {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            value = argv[++i];
        else if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            value = argv[i] + 10;
        char* end = nullptr;
        errno = 0;
        const double parsed = value != nullptr ? std::strtod(value, &end) : 0.0;
        // Refuses an unknown option, a missing value, trailing text such as "5x" and a number out
        // of double's range. Writing !(parsed > 0.0) also catches NaN, which a test for <= 0.0
        // would let through. When the option is repeated, the last value counts.
        if (value == nullptr || end == value || *end != 0 || errno != 0 || !(parsed > 0.0) || parsed > 86400.0)
        {
            std::fprintf(stderr, "usage: dov_audio_check [--seconds N]  (N from above 0 to 86400)\n");
            return 2;
        }
        seconds = parsed;
    }

    // Started before the check is built and stopped after the inner block has destroyed it, so the
    // output outlives the Dac that plays into it.
    desktop::StartSdlSoundOutput(&Dac::NotifyDeviceChange);
    int status = 0;
    {
        AudioCheck check;
        if (!check.Build(CheckSettings{}))
        {
            std::fprintf(stderr, "audio: the audio core could not be made\n");
            status = 1;
        }
        else
        {
            desktop::SdlPlaybackDevice device;
            std::string reason;
            const bool named = desktop::FindSdlPlaybackDevice(&device, &reason);
            check.Start();
            check.Run(seconds);
            // Read before Stop, so the figures describe the Dac while it was still playing.
            const CheckState state = check.State();
            check.Stop();
            std::printf("device: %s\n", named ? device.name.c_str() : "(none)");
            std::printf("rate: %.0f Hz, mode: %s%s\n", double(state.rate), Dac::ModeName(state.mode),
                        state.noDevice ? " (no-device mode)" : "");
            std::printf("latency: %.1f ms (target %.1f ms)\n", double(state.latencyMs),
                        double(state.targetLatencyMs));
            // With no SDL output there is no counter to ask, and 0 is printed.
            std::printf("underruns: %llu\n", static_cast<unsigned long long>(
                                                 desktop::GetSdlSoundOutput() ? desktop::GetSdlSoundOutput()->Underruns()
                                                                              : 0u));
            std::printf("audio clock: %.2f s\n", state.systemSeconds);
        }
    }
    desktop::StopSdlSoundOutput();
    return status;
}
} // namespace audio_check
