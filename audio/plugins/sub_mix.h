#pragma once
// The mixer's buses. A SubMix sits alone at the top of a bus voice and outputs the sum that
// other voices deliver into its connector: a Send folds its whole signal to the bus layout, a
// Route copies a run of channels to a run of bus channels. Both pass their own voice's signal
// through unchanged. Connecting and disconnecting are glitch-free: gain ramps on a sender's
// first and last mix frame, and a 16-frame fade of the last values a disconnected sender left.
#include <cstdint>

#include "audio/core/plugin.h"
#include "core/threads/mutex.h"

namespace ko::audio::core
{
struct SubMixConnector;

// What a Send or a Route keeps of its connection; linked into the connector's sender list.
struct SubMixSenderLink
{
    SubMixSenderLink* next;
    SubMixSenderLink* previous;
    PlugIn* sender;
    float* buffer; // the connector's accumulation buffer
    SubMixConnector* connector;
    uint16_t counterOffset;
    uint8_t subMixChannels; // 0 = not connected
};

// The object senders attach to: a SubMix's, or a side-chain input's of the dynamics plug-ins.
// Its one allocation holds 256 samples per channel (channel k at k x 1024 bytes), then the
// write counter, then the lock.
struct SubMixConnector
{
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kChannelBytes = kMixBlockFrames * sizeof(float);
    static constexpr uint32_t kCounterBytes = (sizeof(uint32_t) + 7u) & ~7u;
    static constexpr uint32_t kTailBytes = kCounterBytes + ((sizeof(Mutex) + 7u) & ~7u);
    static constexpr const char* kBufferTag = "ko::audio::core::SubMixConnector::mpSubMixBuffer";

    PlugIn* owner;
    SubMixSenderLink* senders;
    uint8_t* mpSubMixBuffer;
    float declick[kMaxChannels];
    Mutex* lock;
    uint16_t counterOffset;
    uint8_t declickPending;
    uint8_t channels;

    static uint32_t BufferBytes(uint32_t channels) { return channels * kChannelBytes + kTailBytes; }
    // No buffer and no senders yet.
    void Init(PlugIn* ownerPlugIn, uint8_t channelCount);
    // False when the buffer cannot be allocated; true at once when it exists.
    bool CreateBuffer(System* system);
    // Detaches every sender (no fade) and frees the buffer.
    void Release(System* system);
    float* Channel(uint32_t c) const { return reinterpret_cast<float*>(mpSubMixBuffer + c * kChannelBytes); }
    uint32_t& WriteCounter() const { return *reinterpret_cast<uint32_t*>(mpSubMixBuffer + counterOffset); }
};
static_assert(alignof(Mutex) <= 8, "the connector's lock sits at an 8-byte boundary of its buffer");
static_assert(SubMixConnector::kChannelBytes % 8 == 0, "the write counter follows the samples at 8 bytes");

struct SubMix : PlugIn
{
    static constexpr uint32_t kMaxNameLength = 63;
    enum EventIndex : uint32_t
    {
        kEventGetConnector = 0,
    };

    SubMix* nextRegistered;
    SubMix* previousRegistered;
    SubMixConnector connector;
    char name[kMaxNameLength + 1];
    uint8_t registered;
    uint8_t priority; // the voice's, copied when built

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // The most recently registered SubMix of that name; null when none.
    static SubMix* FindByName(const char* name);
};

// The sender side shared by Send and Route.
struct SubMixSender : PlugIn
{
    SubMixSenderLink link;
    float lastValues[SubMixConnector::kMaxChannels];
    float previousGain;
    uint8_t silent;

    bool IsConnected() const { return link.subMixChannels != 0; }
    SubMixConnector* Connector() const { return link.connector; }
};

struct Send : SubMixSender
{
    enum ParameterIndex : uint32_t
    {
        kGain = 0,
        kParameterCount = 1,
    };
    enum EventIndex : uint32_t
    {
        kEventConnectByName = 1,
        kEventConnectByConnector = 2,
        kEventGetConnector = 3,
    };
    ValueCell values[kParameterCount];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // Commands that connect when the mixer side runs them; false when the buffer is full. A
    // name is cut at 63 characters.
    static bool PostConnectByName(Send* send, const char* name);
    static bool PostConnectByConnector(Send* send, SubMixConnector* connector);
};

struct RoutePlugIn : SubMixSender
{
    enum ParameterIndex : uint32_t
    {
        kGain = 0,
        kParameterCount = 1,
    };
    enum EventIndex : uint32_t
    {
        kEventConnect = 1,
        kEventGetConnector = 2,
    };
    ValueCell values[kParameterCount];
    uint8_t sourceChannel;
    uint8_t targetChannel;
    uint8_t channelCount;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // The channel values are rounded to the nearest integer. A run past the SubMix's channels
    // or past the Route's input is refused when the command runs: the Route stays unconnected.
    static bool PostConnect(RoutePlugIn* route, SubMixConnector* connector, float sourceChannel, float targetChannel,
                            float channelCount);
};
} // namespace ko::audio::core
