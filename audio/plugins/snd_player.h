#pragma once
// The player of the game's sounds in the SndPlayer sample format: samples in RAM, streamed from
// disk through a stream pool, or both (the head in RAM, the rest streamed). Requests queue and are
// stitched sample-accurately; looping samples loop; a request may start at an exact mixer time or
// at a seek position; a request may expel its voice when it ends. The game thread posts events,
// the mixer side runs the commands and the process call, and a timer client feeds the decoders.
#include <cstdint>

#include "audio/core/audio_stream.h"
#include "audio/core/mixer.h"
#include "audio/core/plugin.h"
#include "audio/core/seek_table.h"
#include "audio/core/snd_sample_format.h"
#include "audio/core/stream_pool.h"
#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
struct SndPlayerRequest
{
    enum State : uint8_t
    {
        kFree = 0,
        kQueued = 1,
        kPrepared = 2,
        kAllSubmitted = 3,
        kFinished = 4,
    };
    double startTime; // absolute system seconds; 0 = at once
    PacketQueue* decoder;
    float handle;
    float sampleRate;
    int32_t sampleCount;
    int32_t loopStart; // -1 when the sample does not loop
    uint32_t drop;     // samples of the first block not played (a seek)
    uint32_t seekOffset;
    uint32_t firstBlockSample;
    uint32_t failure; // 255 when its decoder could not be made
    uint16_t scratchBytes;
    uint8_t state;
    uint8_t channels;
};
static_assert(sizeof(SndPlayerRequest) == 56, "the request ring's records");

struct SndPlayerStream
{
    double fileOffset;
    const uint8_t* firstBlock;
    const uint8_t* ramEnd; // null when not known
    int32_t loopByteOffset;
    uint32_t ramSampleCount;
    uint32_t samplesSubmitted;
    uint32_t streamBytes;
    char* path; // kept for re-reading the loop or reading the header from the stream
    StreamPool* pool;
    StreamSlot* poolSlot;
    AudioStream* stream;
    uint32_t read; // the stream read now delivering this request's blocks
    const uint8_t* currentBlock;
    const uint8_t* loopBlock;
    uint32_t loopDrop; // samples of the loop block before the loop start
    uint32_t seekByteOffset;
    uint8_t codec;
    uint8_t storageType;
    uint8_t lastSlot;
    uint8_t expelMode;
    uint8_t version;
    uint8_t newSound;
    uint8_t headerKnown;
    uint8_t streaming; // 1 once the RAM part of a gigastream is walked
};

// Shared with the game thread: the handle bookkeeping the event handler writes.
struct SndPlayerShared
{
    float lastIssued;
    uint32_t pendingPlays;
    SndPlayerStream streams[1]; // max requests of them
};

struct SndPlayer1 : PlugIn
{
    enum Event : uint32_t
    {
        kEventNone = 0,
        kEventStop = 1,
        kEventIsRequestDone = 2,
        kEventGetRequestBuffered = 3,
        kEventModifyStartTime = 4,
        kEventPlay1 = 5,
    };
    // Parameters of the play event, in order.
    enum PlayParam : uint32_t
    {
        kPlayStartTime = 0,
        kPlayStreamFileOffset,
        kPlaySeekTime,
        kPlayStreamFilePath,
        kPlayRamData,
        kPlaySeekTable,
        kPlayStreamPoolGuid,
        kPlayExpelMode,
        kPlayRequestHandle,
        // Bytes of the seek table and of the RAM data, which the walks never pass (0: the RAM
        // data's size is not known, and the walk stops only at the sample count).
        kPlaySeekTableSize,
        kPlayRamDataSize,
        kPlayParamCount,
    };
    enum BlockState : uint8_t
    {
        kSlotFree = 0,
        kSlotSubmitted = 1,
        kSlotConsumed = 2,
    };
    struct BlockSlot
    {
        AudioStreamChunk* chunk; // null for RAM blocks
        AudioStream* stream;
        uint32_t frames;   // samples of the block
        uint32_t consumed; // of them played or dropped
        uint32_t drop;     // played as nothing first (seeks, loops inside a block)
        uint8_t state;
        uint8_t request;
        uint8_t first; // the first block of its request
    };
    static constexpr uint32_t kBlockSlots = 20;
    static constexpr uint32_t kSamplesPerService = 8192;
    static constexpr uint32_t kDeclickFrames = 16;
    static constexpr uint32_t kDropPiece = 256;
    static constexpr uint32_t kMaxPathLength = 254;
    static constexpr uint8_t kExpelLive = 0;
    static constexpr uint8_t kExpelDie = 1;

    ValueCell attributeValues[3];
    TimerClient timer;
    BlockSlot slots[kBlockSlots];
    float currentHandle;
    float currentRate;
    int32_t position;
    int32_t currentCount;
    SndPlayerShared* shared;
    AudioStreamChunk* carried; // a chunk of the next request's read, taken early
    AudioStream* carriedStream;
    float lastProcessed;
    float lastAccepted;
    float announcedRate;
    uint16_t framesWanted;
    uint8_t declickChannels;
    uint8_t writeIndex;
    uint8_t retireIndex;
    uint8_t playIndex;
    uint8_t maxRequests;
    uint8_t declickActive;
    uint8_t declickLeft;
    uint8_t slotWrite;
    uint8_t slotRead;
    uint8_t slotRelease;
    uint8_t stopping;
    uint8_t timerRegistered;
    uint8_t positionStarted;
    uint8_t announcedChannels;

    float* LastSamples() { return reinterpret_cast<float*>(this + 1); }
    SndPlayerRequest* Requests();
    SndPlayerStream& StreamOf(uint32_t request) { return shared->streams[request]; }

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // One mix frame into the output; Process hands what it made on to the chain.
    static uint32_t Produce(PlugIn* instance, mixer::Mixer* mixer);
    static void Service(void* instance, float timerStep);
    // Channels, rate, sample count and codec of a header; false when it is cut short.
    static bool GetFileInfo(const uint8_t* header, uint32_t size, uint32_t* channels, float* rate,
                            uint32_t* sampleCount, uint32_t* codec);

    static uint32_t PlayCommand(void* record);
    static uint32_t StopCommand(void* record);
    static uint32_t ModifyStartTimeCommand(void* record);
    // The pool's eviction callback: as a stop.
    static void Evicted(uintptr_t owner);

    void StopAll();
    void Retire(uint32_t request, bool giveBack, bool expel);
    // The next block of the request's own read; otherRead when the stream has moved on to another.
    AudioStreamChunk* TakeChunk(uint32_t request, bool* otherRead);
    bool Prepare(uint32_t request);
    // One more block of the request into the decoder; false when none could be given now.
    bool SubmitNext(uint32_t request, uint32_t* samples);
    bool SubmitBlock(uint32_t request, const uint8_t* block, uint32_t size, AudioStreamChunk* chunk,
                     uint32_t drop, uint32_t* samples);
    void ReleaseConsumed();
    // A block slot and a decoder packet are free for the request's next block.
    bool HasRoom(uint32_t request);
    uint32_t FreeSlots() const;
};
} // namespace ko::audio::core
