#pragma once
// The audio module's global record for the test world, with the environment records and the
// zone record it names, in the bundle the module loads at start-up.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The zone whose paint-map import entry picks the open-road environment; the first entry of the
// zone list, so also the environment of every other zone.
constexpr uint32_t kOpenRoadZoneNumber = 265301;
// The environments: the reverb (high-pass frequency and gain, low-pass frequency and gain, wet
// level) and the reflections (gain, open side and the three parameters).
constexpr float kOpenRoadEnvironment[10] = {0.0f, 1.0f, 24000.0f, 1.0f, 0.2f, 0.6f, 0.3f, 0.5f, 0.5f, 0.02f};
constexpr float kTunnelEnvironment[10] = {200.0f, 0.8f, 8000.0f, 0.7f, 0.8f, 0.9f, 0.0f, 0.8f, 0.6f, 0.05f};

// The engine sound the local player's car plays: a recording of identical engine cycles, each
// holding kEngineWavesPerCycle periods of one sine, so the note heard is kEngineWavesPerCycle
// periods per two revolutions: at r rpm, r * kEngineWavesPerCycle / 120 Hz. Its range spans the
// car's idle to beyond its highest revs.
constexpr char kEngineSoundEntry[] = "EngineTavri";
constexpr float kEngineSoundGain = 0.5f;
constexpr float kEngineSoundMinRpm = 800.0f;
constexpr float kEngineSoundMaxRpm = 8000.0f;
constexpr uint32_t kEngineWavesPerCycle = 8;
constexpr uint32_t kEngineCycleSamples = 256;
constexpr uint32_t kEngineCycles = 16;
constexpr uint32_t kEngineSampleRate = 48000;
// The engine-sound entry: its gain, then the recording. Another name and number of sine periods
// a cycle give the same recording at another note.
Resource BuildEngineSoundEntry(const char* name = kEngineSoundEntry, uint32_t wavesPerCycle = kEngineWavesPerCycle);

// The audio module's engine sound settings, in the global bundle: 32 float words, of which the
// vehicles read the submix values (13, 14), the shift bump (15, 16), the level base (23), the
// gear exponents of the distortion level and of the engine level (24, 25) and the surface base
// (30). A level base of 1 keeps the engine as loud at high revs as at idle.
constexpr float kEngineSoundTuningWords[][2] = {{13, 1.0f}, {14, 1.0f}, {15, 0.2f}, {16, 0.3f}, {23, 1.0f},
                                                {24, 0.0f}, {25, 0.0f}, {30, 1.0f}};

Bundle BuildAudioGlobalBundle();
// The UI accept sound the mixer root names (the flow plays it when the first player binds a
// controller and when a screen waiting for input is accepted), and the mixer channel of the
// default snapshot the UI's sounds play on, "UI": its record's emitter directivity, listener
// directivity (the UI voices' pan: 0.5 is the middle) and its values A (the gain) and B.
constexpr uint32_t kUIAcceptSound = 610001;
constexpr char kUIChannelName[] = "UI";
constexpr uint32_t kChannelRecordBytes = 0x5c;
constexpr float kUIChannelWords[][2] = {{0x34, 0.5f}, {0x38, 0.5f}, {0x3c, 1.0f}, {0x40, 1.0f}};
// The final bus's channel in the snapshot: all nine speaker levels 1.0 and a compressor that the
// speech bus keys through its side-chain, so that a spoken line stands clear of the engines, the
// sirens and the music under the final bus. The dispatcher's lines reach the key at about -27 to
// -35 dB (mean magnitude): 4:1 from -48 dB takes the rest of the mix some 8 to 13 dB down while a
// line plays. The 50 ms attack lets a line's first syllable through before the mix dips; the
// 600 ms release holds the dip over the pauses between words, so the mix comes back once, after
// the line, instead of pumping with every syllable. Mode 0 groups the channels under one gain, so
// the dip holds in every speaker, whichever ones the speech itself plays in.
constexpr char kFinalBusChannelName[] = "Final_Bus";
constexpr char kFinalBusChannelRecord[] = "MixerChannelFinalBus";
constexpr char kFinalBusCompressorRecord[] = "MixerCompressorFinalBus";
constexpr char kCompressorDefinition[] = "MixerCompressorDef";
constexpr uint32_t kCompressorGainHash = 0xDD357E8Bu;
struct BusCompressorValues
{
    float ratio, threshold, attack, release, gain;
    uint32_t mode;
};
constexpr BusCompressorValues kFinalBusCompressor = {4.0f, -48.0f, 0.05f, 0.6f, 1.0f, 0};
// The mixer data the audio module loads before it runs: a root record naming the UI accept sound
// and the channel lists of the routed buses, and a default snapshot set whose one snapshot (inside
// and outside the car) has the "UI" channel, the routed channels (mixer_route_data.h) and the final
// bus's channel only, with no other bus records or settings (every other bus and voice finds its
// channel absent, so nothing else is mixed differently from the defaults), and the global and
// music bundles with one empty record each.
std::vector<Bundle> BuildMixerBundles();
// The bundle under `folder`; false, with the reason, when it cannot be written.
bool WriteAudioData(const std::string& folder, std::string* error);
} // namespace WorldData
