#pragma once
// A listening check of the sound output: the audio core with its Dac over the output in use and
// one voice, a sine source placed on chosen speakers, played in real time.
#include <cstdint>
#include <string>

namespace ko::audio::core
{
class System;
struct Dac;
struct Voice;
} // namespace ko::audio::core

namespace audio_check
{
// The master mix's channels (front left, centre, front right, rear left, rear right, far rear
// left, far rear right, LFE), one bit each.
enum ToneChannel : uint32_t
{
    kToneFrontLeft = 1u << 0,
    kToneCentre = 1u << 1,
    kToneFrontRight = 1u << 2,
    kToneRearLeft = 1u << 3,
    kToneRearRight = 1u << 4,
    kToneFarRearLeft = 1u << 5,
    kToneFarRearRight = 1u << 6,
    kToneLfe = 1u << 7,
};

struct CheckSettings
{
    float frequency = 440.0f;
    float rate = 48000.0f;
    uint32_t mode = 1; // the Dac's output modes: 0 mono, 1 stereo, 2 quad, 3 5.1, 4 7.1
    // The master channels the tone is on; 0: the front pair (front left alone in mono).
    uint32_t toneChannels = 0;
};

// What the Dac reports while it plays.
struct CheckState
{
    bool noDevice = false;
    float rate = 0.0f;
    uint32_t mode = 0;
    float latencyMs = 0.0f;       // the ring's lead over the play cursor
    float targetLatencyMs = 0.0f; // what the Dac aims for
    double systemSeconds = 0.0;   // the audio clock
};

class AudioCheck
{
public:
    AudioCheck();
    ~AudioCheck();
    AudioCheck(const AudioCheck&) = delete;
    AudioCheck& operator=(const AudioCheck&) = delete;

    // The system, its mixer thread and the voice, set to the mode and rate; false when the
    // audio core cannot be made.
    bool Build(const CheckSettings& settings);
    // The Dac starts in real time and the tone plays from the first frame.
    void Start();
    // Waits for so many seconds of the wall clock, taking the output's device events.
    void Run(double seconds);
    void Stop();
    CheckState State() const;
    ko::audio::core::System* System() const { return m_system; }
    ko::audio::core::Dac* Dac() const { return m_dac; }

private:
    void Release();

    struct Allocator;
    Allocator* m_allocator;
    ko::audio::core::System* m_system = nullptr;
    ko::audio::core::Voice* m_voice = nullptr;
    ko::audio::core::Dac* m_dac = nullptr;
};

// The program: "--seconds N" (default 5). Prints the device, rate, mode, latency and underruns;
// 0 when the run ends, with or without a device; 2 for a bad command line.
int AudioCheckMain(int argc, char** argv);
} // namespace audio_check
