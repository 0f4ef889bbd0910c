#pragma once
// The format-agnostic player: each request gets a sample reader, built by a reader factory in
// storage the player provides, that hands out its asset's format and then encoded blocks for a
// decoder; the player knows nothing of files. Requests queue and are stitched one after another,
// start at an absolute mixer time, may be silent delays, and keep per-request metadata and debug
// data for the caller. The readers supplied play the SndPlayer format from memory.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"
#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
struct SamplePlayer;

// What a reader tells of its asset.
struct SampleReaderFormat
{
    uint32_t decoderTag;
    float sampleRate;
    uint32_t channels;
    uint32_t reserved;
    int32_t sampleCount; // -1 when the asset does not give it
};
// Where decoding starts after a seek or a loop.
struct SampleSeekInfo
{
    const void* seekTable;
    uint32_t seekTableOffset;
    uint8_t secondFlag;
    uint32_t firstSample;
    uint32_t preRoll;
    uint32_t drop;
    uint8_t continuation;
};
struct SampleBlock
{
    void* chunk; // given back through ReleaseBlock
    DataRef* dataReference; // sample data that may be swapped, or null
    const uint8_t* data;    // the base the reader saw (with a reference), else the bytes
    uint32_t size;
    uint32_t samples;
    uint32_t offset = 0; // of the bytes from data, or from the base a pin of the reference gives
};

// The results of the reader calls that can wait.
enum SampleReaderResult : uint32_t
{
    kReaderReady = 0,
    kReaderNotYet = 1,
    kReaderFailed = 2, // GetFormat: failed; GetSeekInfo: nothing follows; NextBlock: end of a pass
};

class ISampleReader
{
public:
    virtual ~ISampleReader() = default;
    virtual void Start(SamplePlayer* player, float priority, double seekSeconds) = 0;
    virtual uint32_t GetFormat(SampleReaderFormat* format) = 0;
    virtual uint32_t GetSeekInfo(SampleSeekInfo* info) = 0;
    virtual uint32_t NextBlock(SampleBlock* block) = 0;
    virtual void ReleaseBlock(void* chunk) = 0;
    virtual void SetPriority(float priority) = 0;
    virtual void GetBufferLevel(uint32_t* bytes, uint8_t* fullyBuffered) = 0;
    virtual void StopLooping() = 0;
    // Destroys the reader in the storage it was built in.
    virtual void Destroy() = 0;
    virtual uint32_t Query() { return 0; }
};

// What a factory reads to build a reader. The RAM asset is a reference to sample data that may be
// swapped while it plays (the reader pins it for each read, and the decoder for each decode);
// the reference and the seek table lie in memory the caller keeps until the request is done.
struct CreateSampleReaderParameters
{
    DataRef* ramAsset;
    uint32_t ramOffset;
    uint32_t ramSize; // bytes from ramOffset on; the walk never passes them
    const char* streamFileName;
    uint32_t streamPoolGuid;
    uint64_t fileOffset;
    const uint8_t* seekTable;
    uint32_t seekTableOffset;
    uint32_t seekTableSize;
};

class ISampleReaderFactory
{
public:
    virtual ~ISampleReaderFactory() = default;
    // Null when the reader cannot be built in the storage given.
    virtual ISampleReader* CreateReader(const CreateSampleReaderParameters* parameters, void* storage,
                                        uint32_t storageBytes) = 0;
    virtual void DestroyReader(ISampleReader* reader) = 0;
};

// The SndPlayer-format readers' factory, one per system ('SpsF' in the system's objects).
class SndReaderFactory : public ISampleReaderFactory
{
public:
    static SndReaderFactory* GetInstance(System* system);
    ISampleReader* CreateReader(const CreateSampleReaderParameters* parameters, void* storage,
                                uint32_t storageBytes) override;
    void DestroyReader(ISampleReader* reader) override;

    System* system = nullptr;
};

// Converts a value to text for a caller's metadata or debug data.
using SampleDataToString = void (*)(const void* buffer, uint32_t offset, char* out, uint32_t size);

struct SamplePlayer : PlugIn
{
    static constexpr uint32_t kDecodeSlots = 20;
    static constexpr uint32_t kReaderStorageBytes = 128;
    static constexpr uint32_t kDeclickFrames = 16;
    static constexpr uint32_t kMaxChannels = 64;

    enum Event : uint32_t
    {
        kEventPlay = 0,
        kEventDelay = 1,
        kEventExpel = 2,
        kEventStop = 3,
        kEventIsRequestDone = 4,
        kEventIsIdle = 5,
        kEventGetMetadata = 6,
        kEventGetDebugData = 7,
        kEventGetBufferLevel = 8,
        kEventGetRequestQueueDetails = 9,
        kEventModifyStartTime = 10,
        kEventCount = 11,
    };
    enum PlayParam : uint32_t
    {
        kPlayFactory = 0,
        kPlayParameters,
        kPlayRelativeStartTime,
        kPlaySeekTime,
        kPlayMetadataReference,
        kPlayMetadataOffset,
        kPlayMetadataToString,
        kPlayDebugReference,
        kPlayDebugOffset,
        kPlayDebugToString,
        kPlayRequestHandle,
        kPlayParamCount,
    };
    enum AttributeIndex : uint32_t
    {
        kCurrentRequest = 0,
        kPosition = 1,
        kLength = 2,
        kTimeRemaining = 3,
        kPercentComplete = 4,
        kAttributeCount = 5,
    };
    enum RequestState : uint8_t
    {
        kFree = 0,
        kQueued = 1,
        kPlaying = 2,
        kFed = 3,
        kDone = 4,
    };
    enum SlotState : uint8_t
    {
        kSlotFree = 0,
        kSlotSubmitted = 1,
        kSlotDecoding = 2,
        kSlotConsumed = 3,
    };

    struct DecodeSlot
    {
        void* chunk;
        uint32_t frames;
        uint32_t consumed;
        uint32_t bytes;
        uint8_t state;
        uint8_t request;
    };
    struct Request
    {
        double startTime; // absolute mixer seconds
        PacketQueue* decoder;
        DecoderDescriptor* decoderType;
        uint32_t failure; // 255 when no decoder could be made
        float handle;
        float sampleRate;
        uint32_t frames; // played
        int32_t length;  // -1 when the asset does not give it
        uint16_t scratchBytes;
        uint8_t state;
        uint8_t channels;
        uint8_t delay;     // a silent request without a reader
        uint8_t seekAsked; // the next block carries the seek info
        SampleSeekInfo seek;
    };
    // Per request, kept beside the reader for the caller's questions.
    struct RequestDetails
    {
        const void* metadataBuffer;
        uint32_t metadataOffset;
        SampleDataToString metadataToString;
        const void* debugBuffer;
        uint32_t debugOffset;
        SampleDataToString debugToString;
        ISampleReader* reader;
        uint32_t bytesDelivered;
        uint8_t storage; // the reader's storage slot
    };
    // The block beside the instance: the list link, the per-request details and reader storage,
    // and the counts the game thread keeps.
    struct Side
    {
        SamplePlayer* next; // in the system's list of players to service
        SamplePlayer* owner;
        RequestDetails* details;
        uint8_t* storage;     // maxRequests slots of kReaderStorageBytes
        uint8_t* storageUsed; // one flag per slot
        float lastIssued;
        uint32_t bytesInFlight;
        uint32_t cycles;
        uint8_t pending;
        uint8_t free;
        uint8_t preparing;
        uint8_t highWater;
        uint8_t feedIndex;
        uint8_t createIndex;
        uint8_t retireIndex;
        uint8_t reset;
    };

    ValueCell attributeValues[kAttributeCount];
    Side* side;
    float priorityApplied;
    float priorityNow;
    float currentHandle;
    float currentRate;
    int32_t framesPlayed;
    int32_t currentLength;
    double lastOutputTime; // mixer time at the end of the last output
    DecodeSlot slots[kDecodeSlots];
    uint8_t slotFree;
    uint8_t slotWrite;
    uint8_t slotRelease;
    uint8_t slotRead;
    uint16_t framesWanted;
    uint8_t active;
    uint8_t expelRequested;
    uint8_t playIndex;
    uint8_t declickActive;
    uint8_t declickLeft;
    uint8_t channels;
    uint8_t maxRequests;
    uint8_t announcedChannels;
    float announcedRate;
    // Then one f32 last sample per output channel and maxRequests request records.

    float* LastSamples() { return reinterpret_cast<float*>(this + 1); }
    Request* Requests();

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // One mix frame into the output; Process hands what it made on to the chain.
    static uint32_t Produce(PlugIn* instance, mixer::Mixer* mixer);
    // The timer client's work for one player.
    void Service();
    // Every player of the system, as the timer client "SamplePlayer" runs it.
    static void ServiceAll(void* shared, float timerStep);

    void StopAll();
    // A stream pool took a reader's slot for a more urgent user: the player stops, as on
    // EVENT_STOP.
    static void Evicted(uintptr_t owner);
    void Retire(uint32_t request);
    bool Prepare(uint32_t request);
    void Feed(uint32_t request);
    void UpdateAttributes();
};
} // namespace ko::audio::core
