#pragma once
// The output plug-in: the last plug-in of the mastering voice. It owns the mixer thread ("KoAudioCore
// Dac"), which runs the command pass and the mix jobs of each 256-frame frame and keeps the
// sound device's looping buffer filled a controlled time ahead of its play cursor; it folds the
// 8-channel master to the output mode, interleaves, clamps and stores each frame. Without a
// device the system still runs on the wall clock; offline, the game produces frames by an event.
#include <atomic>
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/dsp/load_monitor.h"
#include "core/jobs/job_manager.h"

namespace platform
{
class SoundDevice;
class SoundBuffer;
} // namespace platform

namespace ko::audio::core
{
struct Dac : PlugIn
{
    enum AttributeIndex : uint32_t
    {
        kMode = 0,
        kSampleRate = 1,
        kLatency = 2,
        kAttributeCount = 3,
    };
    enum Event : uint32_t
    {
        kEventEnumerateMode = 0,
        kEventSetMode = 1,
        kEventSetSampleRate = 2,
        kEventStart2 = 4,
        kEventStop = 5,
        kEventOfflineMixFrame = 6,
        kEventCount = 7,
    };
    enum Mode : uint32_t
    {
        kModeMono = 0,
        kModeStereo = 1,
        kModeQuad = 2,
        kMode5Point1 = 3,
        kMode7Point1 = 4,
        kModeProLogic2 = 5,
    };
    enum State : uint32_t
    {
        kStopped = 0,
        kRealtime = 1,
        kOffline = 2,
    };
    static constexpr uint32_t kInterleaveBytes = 8192;
    static constexpr uint32_t kFadeInFrames = 128;

    ValueCell values[kAttributeCount];
    alignas(8) uint8_t frameEndStorage[sizeof(Ot::Jobs::JobHandle)];
    Ot::Jobs::JobHandle* frameEnd;
    MixJobParameters* jobRecords;
    uint32_t* cycleRecords;
    uint32_t frameReady;
    float periodMs;
    float minimumTargetMs;
    uint8_t* mixerMemory;
    uint8_t* scratchSlots;
    uint8_t* bufferSlots;
    uint32_t jobSlots;
    uint32_t scratchSlotBytes;
    uint32_t sampleBufferBytes;
    uint32_t descriptorBytes;
    uint32_t bufferSlotBytes;
    uint16_t recordCapacity;
    uint16_t jobCount;
    bool parallelMixing;
    uint64_t deviceIdentity;
    platform::SoundDevice* device;
    platform::SoundBuffer* primary;
    platform::SoundBuffer* secondary;
    float targetLatencyMs;
    float smallestLeadMs;
    int32_t writePosition; // frames, a multiple of 256
    int32_t ringFrames;
    int32_t halfRing;
    double graceEnd;
    double windowEnd;
    double noDeviceFrames;
    uint32_t noDeviceStart; // ms
    uint32_t nextWake;      // ms
    uint8_t blockAlign;
    uint8_t noDevice;
    uint8_t deviceChange;
    float* interleave;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, MixContext* context, uint8_t reset);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static void OnRelease(PlugIn* instance);

    // One period of the mixer thread; returns the milliseconds to sleep (1..200).
    uint32_t RunPeriod();
    // Sets the device-check countdown to 100: the default device is compared soon.
    static void NotifyDeviceChange();
    static void (*DeviceChangeNotifier())();

    // The channel count a mode outputs and the name mode enumeration gives it.
    static uint32_t ModeChannels(uint32_t mode);
    static const char* ModeName(uint32_t mode);
};

// What there is one of in the process: the states, flags and the device's supported lists.
struct DacGlobals
{
    std::atomic<uint32_t> state{0};
    std::atomic<uint32_t> requested{0};
    std::atomic<uint8_t> threadRunning{0};
    uint8_t fadeInPending = 0;
    uint8_t outputChannels = 2;
    uint8_t mixInFlight = 0;
    uint32_t modes[5] = {};
    uint8_t modeCount = 0;
    float rates[7] = {};
    uint8_t rateCount = 0;
    std::atomic<int32_t> deviceCheck{-1};
    Ot::Jobs::JobDeclaration mixJob;
    LoadMonitor meter;
    // Offline: the frames the game has asked for (see MixDacOffline) and those mixed and handed
    // on to the sound output's file, counted from the offline start.
    double offlineDue = 0.0;
    std::atomic<uint64_t> offlineMixed{0};
};
DacGlobals& GetDacGlobals();

// Whether constructing a Dac starts its mixer thread; tests that step the periods themselves
// (RunPeriod) turn it off.
void SetDacThreadAutoStart(bool start);

// Whether every start is an offline one, whatever mode it asks for: a game that runs on its own
// steps mixes each step's sound itself (MixDacOffline), so the sound keeps to the game's time and
// nothing waits for a device's clock.
void SetDacStartsOffline(bool offline);
// Offline, mixes frames until those handed on cover `seconds` more than before: the frames of one
// step of the game. Nothing when the Dac is not running offline.
void MixDacOffline(System* system, double seconds);

// Start (0 realtime, 1 offline) and stop, waiting until the command has run.
void StartDacBlocking(System* system, uint32_t startMode);
void StopDacBlocking(System* system);
// The registered Dac instance of the system's voices, or null.
Dac* FindDac(System* system);
} // namespace ko::audio::core
