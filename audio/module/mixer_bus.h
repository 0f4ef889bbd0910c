#pragma once
// The fixed mixing graph: fourteen bus voices that blend their compressor, speaker levels and
// equaliser towards the current snapshot, and the master chain that ends in the output.
#include <cstdint>

#include "audio/module/mix_core.h"
#include "audio/module/mix_snapshot.h"
#include "core/memory/memory_scale.h"

// The bus numbers.
enum MixerBusId : uint32_t
{
    kBusWorld = 0,
    kBusPlayer = 1,
    kBusUI = 2,
    kBusSpeech = 3,
    kBusMusic = 4,
    kBusMovie = 5,
    kBusDominant = 6,
    kBusCompetitor = 7,
    kBusSurfaces = 8,
    kBusSkids = 9,
    kBusSub = 10,
    kBusDomSub = 11,
    kBus3D = 12,
    kBusFinal = 13,
    kBusCount = 14,
};

// The channels of one bus as the voices find their bus: up to eight entries copied from the
// root's channel list of the bus, and the bus's input connector.
struct BusChannelList
{
    static constexpr uint32_t kCapacity = 8;
    uint32_t channels[kCapacity][2] = {};
    void* connector = nullptr;
    uint32_t count = 0;
};

class MixerBus
{
public:
    // The bus chain's plug-ins.
    enum PlugIn : uint32_t
    {
        kSubMix = 0,
        kLowShelf = 1,
        kPeaking = 2,
        kHighShelf = 3,
        kPanner = 4,
        kCompressor = 5,
        kSideChainSend = 6,
        kDelay = 7,
        kOutputSend = 8,
        kPlugInCount = 9,
    };
    // The blended values.
    enum Value : uint32_t
    {
        kRatio,
        kThreshold,
        kAttack,
        kRelease,
        kCompressorGain,
        kFrontLeft,
        kFrontRight,
        kCentre,
        kRearLeft,
        kRearRight,
        kFarRearLeft,
        kFarRearRight,
        kLfe,
        kLateral,
        kHighShelfFrequency,
        kPeakingFrequency,
        kLowShelfFrequency,
        kHighShelfGain,
        kPeakingGain,
        kLowShelfGain,
        kPeakingQ,
        kValueCount,
    };

    bool Create(MixCore& core, uint8_t priority, uint8_t subMixChannels, uint8_t otherChannels, void* target,
                const char* name, float maximumDelay, const MixChannelAccessor& accessor);
    void* GetInputConnector(MixCore& core) const { return core.GetConnector(voice, kSubMix); }
    void Update(MixCore& core, const SnapshotBlend& blend, float gain);

    MixChannelAccessor channel;
    CoreVoice* voice = nullptr;
    void* sideChainConnector = nullptr;
    float level = 1.0f;
    uint32_t channelCount = 8;
    uint32_t lastMode = 1;
    float current[kValueCount] = {};
    float start[kValueCount] = {};
};

// Points the Send at the target plug-in's connector (its event 0).
void ConnectSendToSubMix(MixCore& core, CoreVoice* sendVoice, uint32_t send, CoreVoice* targetVoice, uint32_t target);

// The master chain: SubMix "Master", Compressor1, MultiChannelGain, Limiter and the Dac.
class AudioOutput
{
public:
    enum PlugIn : uint32_t
    {
        kSubMix = 0,
        kCompressor = 1,
        kGains = 2,
        kLimiter = 3,
        kDac = 4,
    };
    // The command buffer's size as the game sizes it; its records are wider on 64-bit, so the
    // buffer (and with it the half-full test) grows by the port's one memory scale.
    static constexpr uint32_t kNominalCommandBufferBytes = 131072;
    static constexpr uint32_t kCommandBufferBytes = kNominalCommandBufferBytes * ko::core::MemoryScale64;
    static constexpr uint32_t kDescriptorCount = 32;
    // The plug-in types the game registers, in order.
    static const uint32_t kDescriptorTags[kDescriptorCount];

    using CoreFactory = MixCore* (*)(void* allocator, uint32_t commandBytes);

    // Null when the core cannot be created.
    MixCore* Create(CoreFactory factory, void* allocator, const void* window, const uint8_t* globalSettings);
    bool CreateMasterVoice();
    void StartOutput();
    void Update(const uint8_t* masterRecord, const uint8_t* globalSettings);
    void SetSpeakerSetup(uint32_t setup)
    {
        speakerSetup = setup;
        speakerSetupChanged = 1;
    }

    MixCore* core = nullptr;
    CoreVoice* master = nullptr;
    const uint8_t* settings = nullptr;
    uint32_t speakerSetup = 1;
    uint8_t speakerSetupChanged = 0;
    uint8_t outputStopped = 0;
    // Set like a bus's at creation, so a first "Mode" of 0 takes effect.
    uint32_t lastMode = 1;
};
