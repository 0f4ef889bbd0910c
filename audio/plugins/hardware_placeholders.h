#pragma once
// Plug-ins of hardware this platform does not have: a hardware-voice player, a game
// controller's speaker and the arbiter that yields the title music to the user's own. They keep
// their vocabulary and bookkeeping and produce or change no sound; the player accepts play
// requests and finishes each at once.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct HwPlayer : PlugIn
{
    static constexpr uint32_t kHardwareVoices = 8;
    static constexpr uint32_t kMaxPathLength = 254;
    enum Event : uint32_t
    {
        kEventPlay = 0,
        kEventStop = 1,
        kEventIsRequestDone = 2,
        kEventGetRequestBuffered = 3,
        kEventModifyRelativeStartTime = 4,
    };
    enum PlayParam : uint32_t
    {
        kPlayRamData = 0,
        kPlayExpelMode,
        kPlayRequestHandle,
        kPlayRelativeStartTime,
        kPlayStreamFileOffset,
        kPlayStreamFilePath,
        kPlayStreamPoolGuid,
        kPlayParamCount,
    };
    enum AttributeIndex : uint32_t
    {
        kPauseControl = 0,
        kPitch,
        kGain,
        kDry,
        kWetMono0,
        kFilterType = kWetMono0 + 8,
        kFilterFrequency,
        kFilterBandwidth,
        kCurrentRequest,
        kSamplePosition,
        kSampleLength,
        kAttributeCount,
    };
    enum RequestState : uint8_t
    {
        kFree = 0,
        kFinished = 4,
    };
    struct Request
    {
        double startTime;
        double fileOffset;
        float handle;
        uint8_t state;
        uint8_t expelMode;
    };

    TimerClient timer;
    ValueCell attributeValues[kAttributeCount];
    float hardware[kFilterBandwidth + 1]; // the attributes as last copied
    int32_t hardwareVoices[kHardwareVoices];
    float lastIssued;
    float lastProcessed;
    uint32_t pendingPlays;
    uint8_t writeIndex;
    uint8_t playIndex;
    uint8_t maxRequests;
    uint8_t timerRegistered;
    // maxRequests request records follow.

    Request* Requests() { return reinterpret_cast<Request*>(this + 1); }

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static uint32_t OnQuery(PlugIn* instance);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    static void Service(void* instance, float timerStep);

    void ReleaseAll();
};

struct WiiRemoteSpeaker : PlugIn
{
    ValueCell attributeValues[1]; // on control
    TimerClient timer;
    uint8_t remotes[4]; // the selected remotes' indexes, ascending
    uint8_t remoteCount;
    uint8_t state[3];
    uint8_t timerRegistered;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static uint32_t OnQuery(PlugIn* instance);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

struct UserMusicArbiter : PlugIn
{
    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};
} // namespace ko::audio::core
