#pragma once
// The source of the streamed chains: the game submits encoded packets one by one, a decoder of
// the core decodes them, and the frames go out block by block. The external block lets the game
// side ask whether a packet id is still in use before the mixer side has seen it.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"
#include "audio/dsp/decoder_registry.h"
#include "audio/voices/stream_buffers.h"

namespace ko::audio::core
{
struct EncodedPacketPlayerExternal
{
    uint8_t pendingIds[4];
    uint32_t pendingCount;
    float startRequests;
    float startAcknowledged;
};
static_assert(sizeof(EncodedPacketPlayerExternal) == 16);

struct EncodedPacketPlayer : PlugIn
{
    enum Event : uint32_t
    {
        kEventStart = 0,
        kEventStop = 1,
        kEventSubmit = 2,
        kEventIsActive = 3,
        kEventIsPacketIdFree = 4,
    };
    enum SlotState : uint32_t
    {
        kSlotEmpty = 0,
        kSlotQueued = 1,
        kSlotDecoding = 2,
    };
    struct PacketSlot
    {
        const EncodedPacket* packet;
        uint32_t state;
        QueuedPacket* input;
    };
    static constexpr uint32_t kSlots = 4;
    static constexpr uint32_t kCodecCount = 10;
    // The decoder's tag by codec index; 0 for none.
    static const uint32_t kCodecTags[kCodecCount];

    uint8_t decoderState;
    PacketQueue* decoder;
    float rate;
    uint16_t workSize;
    uint8_t channels;
    uint32_t playing;
    PacketSlot slots[kSlots];
    TimerClient update;
    float reportedRate;
    int16_t framesRequested;
    uint8_t writeIndex;
    uint8_t readIndex;
    PacketQueue* decoderInUse;
    EncodedPacketPlayerExternal* external;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static int32_t Prepare(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // Once per system update, while playing.
    static void Update(void* instance, float timerStep);

    static uint32_t StartCommand(void* record);
    static uint32_t StopCommand(void* record);
    static uint32_t SubmitCommand(void* record);

    bool OpenDecoder(uint32_t codec);
    void CloseDecoder();
    uint32_t DecoderRemaining(const QueuedPacket* input) const;
};
} // namespace ko::audio::core
