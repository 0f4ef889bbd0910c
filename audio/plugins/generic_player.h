#pragma once
// The player of user-supplied sound files whose container the generic format registry
// recognises at run time (AIFF, Layer III streams). Requests queue, start at an absolute system
// time and are stitched one after another; the player announces each asset's rate and channels
// to the mix so that a following Resample converts it. Assets are read from memory, or streamed
// from the user's file through a stream pool slot, the Cut step cutting the read as it arrives.
#include <cstdint>

#include <atomic>

#include "audio/core/audio_stream.h"
#include "audio/core/mixer.h"
#include "audio/core/plugin.h"
#include "audio/dsp/decoder_registry.h"
#include "audio/plugins/generic_formats.h"

namespace ko::audio::core
{
struct StreamSlot;

struct GenericPlayer : PlugIn
{
    static constexpr uint32_t kChunkSlots = 20;
    static constexpr uint32_t kDeclickFrames = 16;
    static constexpr uint32_t kMaxPathLength = 254;
    static constexpr uint32_t kPreferredSize = 2048;
    static constexpr uint32_t kMaxChannels = 64;
    enum Event : uint32_t
    {
        kEventPlay = 0,
        kEventStop = 1,
        kEventIsRequestDone = 2,
        kEventGetRequestBuffered = 3,
        kEventModifyStartTime = 4,
    };
    enum PlayParam : uint32_t
    {
        kPlayStartTime = 0,
        kPlayStreamFilePath,
        kPlayRamData,
        kPlayAssetSize,
        kPlayStreamPoolGuid,
        kPlayExpelMode,
        kPlayRequestHandle,
        kPlayStreamFileOffset,
        kPlayParamCount,
    };
    enum AttributeIndex : uint32_t
    {
        kCurrentRequest = 0,
        kSamplePosition = 1,
        kSampleLength = 2,
    };
    enum RequestState : uint8_t
    {
        kFree = 0,
        kQueued = 1,
        kIdentified = 2,
        kReceiving = 3,
        kInputGiven = 4,
        kFinished = 5,
    };
    enum ChunkState : uint8_t
    {
        kChunkFree = 0,
        kChunkHanded = 1,
        kChunkConsumed = 2,
    };
    struct Chunk
    {
        uint32_t frames;
        uint32_t consumed;
        uint32_t bytes;
        uint8_t state;
        uint8_t request;
        AudioStreamChunk* streamed = nullptr; // given back to the stream when consumed
    };
    // What a stream read's Cut step reaches of its request, from the file system's thread: the
    // request is cut only while live, and its retirement waits until no cut is running.
    struct StreamCutContext
    {
        GenericPlayer* player;
        uint32_t request;
        std::atomic<uint32_t> busy;
        std::atomic<uint8_t> live;
    };
    struct Request
    {
        double startTime; // absolute system seconds; 0 = at once
        PacketQueue* decoder;
        DecoderDescriptor* decoderType;
        const uint8_t* ram;
        const GenericFormatDesc* format; // matched, or null
        uint8_t* stateA; // the Cut step's
        uint8_t* stateB; // Info's
        double estimatedLength; // seconds
        float handle;
        float sampleRate;
        int32_t totalFrames; // -1 unknown; 0 nothing to play
        uint32_t framesDecoded;
        uint32_t failure; // 255 when no decoder
        uint32_t assetSize; // 0 = unknown
        uint32_t consumed;  // bytes of the asset cut so far
        uint32_t bytesBuffered;
        uint32_t countedFrames;
        uint32_t countedBytes;
        StreamSlot* poolSlot; // a streamed request's
        uint32_t read;
        uint32_t limitLeft; // bytes the Cut step may still take, with the asset size known
        uint16_t scratchBytes;
        uint8_t state;
        uint8_t channels;
        uint8_t expelMode;
        uint8_t limited;
        uint8_t sizeTaken; // the stream's size became the asset size
    };

    ValueCell attributeValues[3];
    TimerClient timer;
    GenericFormatRegistry* registry;
    uint8_t* stateBlock; // two state buffers per request, then the stream cut contexts
    StreamCutContext* cutContexts;
    AudioStreamChunk* carried; // a later read's chunk, taken while feeding an earlier request
    float lastIssued;
    uint32_t postedPlays;
    uint8_t freeRequests;
    uint8_t inputIndex;
    uint8_t waiting;
    uint8_t writeIndex;
    uint8_t retireIndex;
    uint8_t timerRegistered;
    double currentHandle;
    float currentRate;
    uint32_t framesPlayed;
    double announcedRate;
    uint8_t maxRequests;
    uint8_t playIndex;
    uint8_t rampReady;
    uint8_t declickLeft;
    uint8_t chunkWrite;
    uint8_t chunkRead;
    uint8_t stopping;
    uint8_t announcedChannels;
    uint32_t framesWanted;
    Chunk chunks[kChunkSlots];
    // One f32 last sample per output channel and maxRequests request records follow.

    float* LastSamples() { return reinterpret_cast<float*>(this + 1); }
    Request* Requests();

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

    void StopAll();
    // A stream pool took the player's slot for a more urgent user: everything stops.
    static void Evicted(uintptr_t owner);
    void Retire(uint32_t request);
    // The stream read's Cut step: within the asset size when it is known.
    uint32_t StreamCut(Request& r, const uint8_t* data, uint32_t size, uint32_t* outBytes);
    // Feeds a streamed request one completed chunk; false when it must wait or is complete.
    bool FeedStream(uint32_t request, bool* complete);
    // The Cut step of a request: identification, then the format's Cut.
    uint32_t Cut(Request& r, const uint8_t* data, uint32_t size, uint32_t preferred, uint32_t* outBytes);
    // True when the bytes went to the decoder in a chunk slot (which then holds streamed).
    bool SubmitChunk(uint32_t request, const uint8_t* data, uint32_t bytes, AudioStreamChunk* streamed = nullptr);
    void UpdateAttributes();
};
} // namespace ko::audio::core
