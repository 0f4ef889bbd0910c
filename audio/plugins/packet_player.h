#pragma once
// Plays raw PCM that a client hands over in small packets: EVENT_PLAY announces the format, rate
// and channel count, the packets queue and play in order through a PCM decoder, and the client
// polls EVENT_ISPACKETDONE to own a packet again. The packet rate and channels are announced to
// the mix so that a following Resample converts the rate.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"
#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
// A client's packet; the player links it while it is queued.
struct AudioPacket
{
    uint32_t size; // bytes of sample data
    uint32_t clientWord;
    const void* data;
    AudioPacket* next;
};

struct PacketPlayer : PlugIn
{
    static constexpr uint32_t kSlots = 20;
    static constexpr uint32_t kDeclickFrames = 16;
    static constexpr uint32_t kNoDecoder = 255;
    enum Event : uint32_t
    {
        kEventPlay = 0,
        kEventStop = 1,
        kEventSubmit = 2,
        kEventIsPacketDone = 3,
    };
    enum Format : uint32_t
    {
        kFormat16BitLittleEndian = 0,
        kFormatFloatNative = 1,
    };
    enum State : uint8_t
    {
        kIdle = 0,
        kAnnounced = 1,
        kPlaying = 2,
        kStopped = 4,
    };
    enum SlotState : uint8_t
    {
        kSlotFree = 0,
        kSlotHanded = 1,
        kSlotFinished = 2,
    };
    struct Slot
    {
        AudioPacket* packet;
        QueuedPacket* entry; // null for a packet without frames
        uint32_t framesPlayed;
        uint8_t state;
    };
    // Shared with the game thread.
    struct External
    {
        uint32_t bytesSubmitted;
        uint8_t formatIndex;
        uint8_t lastSlot;
    };

    ValueCell attributeValues[1]; // time played
    TimerClient timer;
    External* external;
    Slot slots[kSlots];
    AudioPacket* pendingHead;
    AudioPacket* pendingTail;
    PacketQueue* decoder;
    DecoderDescriptor* decoderType;
    float packetRate;
    uint32_t failure;
    uint32_t framesPerBlock;
    uint8_t state;
    uint8_t packetChannels;
    uint8_t formatIndex;
    uint8_t firstData; // the packets right after the decoder was made start a new stream
    uint32_t framesPlayed;
    double announcedRate;
    uint32_t framesWanted;
    uint8_t announcedChannels;
    uint8_t rampReady;
    uint8_t declickLeft;
    uint8_t slotWrite;
    uint8_t slotRead;
    uint8_t timerRegistered;
    // One f32 last sample per output channel follows.

    float* LastSamples() { return reinterpret_cast<float*>(this + 1); }

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static uint32_t OnQuery(PlugIn* instance);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // One mix frame into the output; Process hands what it made on to the chain.
    static uint32_t Produce(PlugIn* instance, mixer::Mixer* mixer);
    static void Service(void* instance, float timerStep);

    void Play(uint32_t format, float rate, uint32_t channels);
    void Submit(AudioPacket* packet);
    void Stop();
    bool CreatePacketDecoder();
    // Hands pending packets to the decoder while slots are free; the number handed.
    uint32_t SubmitPending();
    void DropDecoder();
};
} // namespace ko::audio::core
