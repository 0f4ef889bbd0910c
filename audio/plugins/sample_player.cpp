/*
 * Plays queued samples and silent delays on a voice, reading assets from memory or streaming them
 * from a file. A play event issues a handle, has a factory build a reader in one of the player's
 * storage slots and posts a record; when the command runs, the request joins a ring. ServiceAll,
 * one timer client for the system's players, prepares requests, feeds their blocks to decoders and
 * retires finished ones, while Process decodes those blocks into the mixer. Both sides meet in the
 * request states and in a ring of decode slots. Stop and eviction clear everything through
 * StopAll.
 */
#include "audio/plugins/sample_player.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "audio/audio_startup_values.h"
#include "audio/core/big_endian.h"
#include "audio/core/command_buffer.h"
#include "audio/core/seek_table.h"
#include "audio/core/snd_sample_format.h"
#include "audio/core/stream_pool.h"
#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr uint32_t kSapFloat = 0x100;
constexpr uint32_t kSapOutFloat = 0x101;
constexpr uint32_t kSapOutSeconds = 0x50101;
constexpr uint32_t kSapSeconds = 0x50100;
constexpr uint32_t kSapPointer = 0x400;
constexpr uint32_t kSapOutPointer = 0x401;
constexpr uint32_t kSapOutBytes = 0xA0101;
constexpr double kSapHandleTop = kPluginDescriptorValue;

const char* const kSapTexts[] = {
    "The SamplePlayer PlugIn plays samples from sample readers that a sample reader factory creates per request.",
    nullptr};
const ValueInfo kSapInfos[] = {
    {"CONSTRUCTORPARAM_MAXREQUESTS", "Max queue requests", nullptr, 1.0, 255.0, nullptr},
    {"ATTRIBUTE_GETCURRENTREQUEST", "Current request", nullptr, 0.0, 4194304.0, nullptr},
    {"ATTRIBUTE_GETPOSITION", "Sample position", nullptr, -1.0, 4194304.0, nullptr},
    {"ATTRIBUTE_GETLENGTH", "Sample length", nullptr, -1.0, 4194304.0, nullptr},
    {"ATTRIBUTE_GETTIMEREMAINING", "Time remaining", nullptr, -1.0, 4194304.0, nullptr},
    {"ATTRIBUTE_GETPERCENTCOMPLETE", "Percent Complete", nullptr, 0.0, 100.0, nullptr},
    // EVENT_PLAY
    {"PLAYPARAM_SAMPLEREADERFACTORY", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_CREATESAMPLEREADERPARAMETERS", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_RELATIVESTARTTIME", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_SEEKTIME", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_METADATAREFERENCE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_METADATAOFFSET", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_METADATATOSTRINGFN", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_DEBUGREFERENCE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_DEBUGOFFSET", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_DEBUGDATATOSTRINGFN", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_DELAY
    {"DELAYPARAM_DELAYTIME", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_ISREQUESTDONE
    {"ISREQUESTDONEPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"ISREQUESTDONEPARAM_ISREQUESTDONE", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_ISIDLE
    {"ISIDLEPARAM_ISIDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"ISIDLEPARAM_IDLETIME", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_GETMETADATA
    {"GETMETADATAPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETMETADATAPARAM_BUFFERHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETMETADATAPARAM_BUFFEROFFSET", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETMETADATAPARAM_TOSTRINGFN", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_GETDEBUGDATA
    {"GETDEBUGDATAPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETDEBUGDATAPARAM_BUFFERHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETDEBUGDATAPARAM_BUFFEROFFSET", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETDEBUGDATAPARAM_TOSTRINGFN", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_GETBUFFERLEVEL
    {"GETBUFFERLEVELPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETBUFFERLEVELPARAM_BYTESBUFFERED", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETBUFFERLEVELPARAM_ISFULLYBUFFERED", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_GETREQUESTQUEUEDETAILS
    {"GETREQUESTQUEUEDETAILSPARAM_MAXREQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETREQUESTQUEUEDETAILSPARAM_NUMSLOTS", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETREQUESTQUEUEDETAILSPARAM_NUMSLOTSFREE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"GETREQUESTQUEUEDETAILSPARAM_HIGHWATER", nullptr, nullptr, 0.0, 0.0, nullptr},
    // EVENT_MODIFYSTARTTIME
    {"MODIFYSTARTTIMEPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"MODIFYSTARTTIMEPARAM_RELATIVESTARTTIME", nullptr, nullptr, 0.0, 0.0, nullptr},
};
const EventInfo kSapEventInfos[] = {
    {"EVENT_PLAY", "PlayParam", nullptr, nullptr},
    {"EVENT_DELAY", "DelayParam", nullptr, nullptr},
    {"EVENT_EXPEL", nullptr, nullptr, nullptr},
    {"EVENT_STOP", nullptr, nullptr, nullptr},
    {"EVENT_ISREQUESTDONE", "IsRequestDoneParam", nullptr, nullptr},
    {"EVENT_ISIDLE", "IsIdleParam", nullptr, nullptr},
    {"EVENT_GETMETADATA", "GetMetadataParam", nullptr, nullptr},
    {"EVENT_GETDEBUGDATA", "GetDebugDataParam", nullptr, nullptr},
    {"EVENT_GETBUFFERLEVEL", "GetBufferLevelParam", nullptr, nullptr},
    {"EVENT_GETREQUESTQUEUEDETAILS", "GetRequestQueueDetailsParam", nullptr, nullptr},
    {"EVENT_MODIFYSTARTTIME", "ModifyStartTimeParam", nullptr, nullptr},
};
constexpr double kSapBig = 4194304.0;
// Entry k is described by kSapInfos[k]. The constructor parameter comes first, then the five
// attributes, then the parameters of each event in the order of kSapEvents, whose counts add up to
// the remaining 34 entries. A new parameter therefore has to go into all three tables at matching
// places.
ValueDesc g_sapValues[] = {
    Described(MakeValueDesc(kSapFloat, 1.0, 1.0, 255.0), &kSapInfos[0]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, kSapBig), &kSapInfos[1]),
    Described(MakeValueDesc(kSapOutSeconds, 0.0, -1.0, kSapBig), &kSapInfos[2]),
    Described(MakeValueDesc(kSapOutSeconds, 0.0, -1.0, kSapBig), &kSapInfos[3]),
    Described(MakeValueDesc(kSapOutSeconds, 0.0, -1.0, kSapBig), &kSapInfos[4]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, 100.0), &kSapInfos[5]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[6]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[7]),
    Described(MakeValueDesc(kSapSeconds, 0.0, 0.0, 1.0e9), &kSapInfos[8]),
    Described(MakeValueDesc(kSapSeconds, 0.0, 0.0, 1.0e9), &kSapInfos[9]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[10]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[11]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[12]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[13]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[14]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[15]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, kSapBig), &kSapInfos[16]),
    Described(MakeValueDesc(kSapSeconds, 0.0, 0.0, 1.0e9), &kSapInfos[17]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, kSapBig), &kSapInfos[18]),
    Described(MakeValueDesc(kSapFloat, 0.0, 0.0, kSapBig), &kSapInfos[19]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kSapInfos[20]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kSapInfos[21]),
    Described(MakeValueDesc(kSapOutSeconds, 0.0, 0.0, 1.0e9), &kSapInfos[22]),
    Described(MakeValueDesc(kSapFloat, 0.0, 0.0, kSapBig), &kSapInfos[23]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[24]),
    Described(MakeValueDesc(kSapOutPointer, 0.0, 0.0, 0.0), &kSapInfos[25]),
    Described(MakeValueDesc(kSapOutPointer, 0.0, 0.0, 0.0), &kSapInfos[26]),
    Described(MakeValueDesc(kSapFloat, 0.0, 0.0, kSapBig), &kSapInfos[27]),
    Described(MakeValueDesc(kSapPointer, 0.0, 0.0, 0.0), &kSapInfos[28]),
    Described(MakeValueDesc(kSapOutPointer, 0.0, 0.0, 0.0), &kSapInfos[29]),
    Described(MakeValueDesc(kSapOutPointer, 0.0, 0.0, 0.0), &kSapInfos[30]),
    Described(MakeValueDesc(kSapFloat, 0.0, 0.0, kSapBig), &kSapInfos[31]),
    Described(MakeValueDesc(kSapOutBytes, 0.0, 0.0, 4294967295.0), &kSapInfos[32]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kSapInfos[33]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, kSapBig), &kSapInfos[34]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, 255.0), &kSapInfos[35]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, 255.0), &kSapInfos[36]),
    Described(MakeValueDesc(kSapOutFloat, 0.0, 0.0, 255.0), &kSapInfos[37]),
    Described(MakeValueDesc(kSapFloat, 0.0, 0.0, kSapBig), &kSapInfos[38]),
    Described(MakeValueDesc(kSapSeconds, 0.0, 0.0, 1.0e9), &kSapInfos[39]),
};
const EventDesc kSapEvents[] = {{11, &kSapEventInfos[0]}, {2, &kSapEventInfos[1]}, {0, &kSapEventInfos[2]},
                                {0, &kSapEventInfos[3]},  {2, &kSapEventInfos[4]}, {2, &kSapEventInfos[5]},
                                {4, &kSapEventInfos[6]},  {4, &kSapEventInfos[7]}, {3, &kSapEventInfos[8]},
                                {4, &kSapEventInfos[9]},  {2, &kSapEventInfos[10]}};
const int8_t kSapChannels[] = {0, kChannelsOpen, kChannelsEnd, kChannelsEnd};
const ProcessTable kSapProcess = {nullptr, SamplePlayer::Pull, SamplePlayer::Process};
PlugInDescriptor g_sap = {"SamplePlayer", SamplePlayer::GetInstanceSize, SamplePlayer::Construct, &kSapProcess,
                          kSapChannels, g_sapValues, kSapEvents, kSapTexts, nullptr, PlugInId("SaP0"),
                          kKindPlayer, 1, SamplePlayer::kAttributeCount, SamplePlayer::kEventCount, 0, 1, 0};
const PlugInOperations kSapOperations = {SamplePlayer::OnRelease, SamplePlayer::OnEvent, PlugInQueryZero,
                                         PlugInDestroyBase};
// A request's failure holds this until Prepare has made a decoder and sets it to 0; Retire puts it
// back.
constexpr uint32_t kSapNoDecoder = 255;
constexpr const char* kSapSideTag = "ko::audio::core::SamplePlayer::side block";
constexpr const char* kSapSharedTag = "ko::audio::core::SamplePlayer::shared";
constexpr const char* kSapFactoryTag = "ko::audio::core::SndReaderFactory";

// The system-wide part: the list of players and the timer client that services them.
struct SamplePlayerShared
{
    TimerClient timer;
    System* system;
    // Linked through each player's side->next. Construct adds a player at the front and OnRelease
    // takes it out.
    SamplePlayer* head;
};

// The timer client lives inside this block, so it is removed, if still linked, before the memory
// is freed.
void ReleaseSapShared(System* system, void* data, uint32_t)
{
    auto* shared = static_cast<SamplePlayerShared*>(data);
    if (shared->timer.node != nullptr)
        system->RemoveTimerClient(&shared->timer);
    system->Free(shared);
}

void ReleaseSapFactory(System* system, void* data, uint32_t)
{
    auto* factory = static_cast<SndReaderFactory*>(data);
    factory->~SndReaderFactory();
    system->Free(factory);
}

// Finds the shared object in the system's registry or builds it on first use. Each failing step
// undoes the ones before it, so a null result leaves neither a timer client nor memory behind.
SamplePlayerShared* GetSapShared(System* system)
{
    if (auto* found = static_cast<SamplePlayerShared*>(system->FindObject(PlugInId("SaP0"))))
        return found;
    if (system->allocator == nullptr)
        return nullptr;
    auto* shared = static_cast<SamplePlayerShared*>(
        system->allocator->Allocate(uint32_t(sizeof(SamplePlayerShared)), kSapSharedTag, 0, 16, 0));
    if (shared == nullptr)
        return nullptr;
    new (shared) SamplePlayerShared{TimerClient{}, system, nullptr};
    if (system->AddTimerClient(&shared->timer, &SamplePlayer::ServiceAll, shared, "SamplePlayer", 1, 0))
    {
        system->Free(shared);
        return nullptr;
    }
    if (system->RegisterObject(PlugInId("SaP0"), shared, &ReleaseSapShared) != 0)
    {
        system->RemoveTimerClient(&shared->timer);
        system->Free(shared);
        return nullptr;
    }
    return shared;
}

// GetInstanceSize and Construct both use this, so the size of an instance and its maxRequests
// agree. The negated comparison sends NaN to 1 as well; 2.6 rounds to 3, and 300 is held at 255,
// the most that a uint8_t can hold.
uint32_t SapMaxRequests(const ValueCell* cells)
{
    const double value = cells != nullptr ? double(cells[0].AsFloat()) : 1.0;
    if (!(value >= 1.0))
        return 1;
    return uint32_t(std::min(std::lround(value), 255l));
}

// Rounded up to a multiple of 8, as the requests are placed straight after these floats: three
// channels take 12 bytes and reserve 16.
uint32_t SapLastSampleBytes(uint32_t channels)
{
    return (channels * uint32_t(sizeof(float)) + 7u) & ~7u;
}

// Handles run 1, 2, 3 and go back to 1 at the top, so 0 is never issued. A new player's lastIssued
// is 0 from its zeroed side block, meaning that nothing has been issued.
float SapNextHandle(float last)
{
    const double next = double(last) + 1.0;
    return next >= kSapHandleTop ? 1.0f : float(next);
}

// --- The reader of a SndPlayer-format asset in memory ---

class SpsRamReader final : public ISampleReader
{
public:
    // Keeps the asset as a reference with an offset, not as an address. The seek table is kept as
    // a plain pointer, so it has to stay valid until Start has run.
    SpsRamReader(const CreateSampleReaderParameters& p)
        : m_asset(p.ramAsset), m_offset(p.ramOffset), m_size(p.ramSize),
          m_seekTable(p.seekTable != nullptr ? p.seekTable + p.seekTableOffset : nullptr),
          m_seekTableSize(p.seekTableSize)
    {
    }

    // Checks the header and turns the seek time into a first block and a number of samples to
    // drop. A bad header only leaves m_headerOk false; the player finds out when Prepare calls
    // GetFormat.
    void Start(SamplePlayer*, float, double seekSeconds) override
    {
        const DataPin pin(m_asset);
        const uint8_t* base = Base(pin);
        SndSampleHeader h;
        m_headerOk = base != nullptr && ParseSndSampleHeader(base, m_size, &h) && h.version == 1 &&
                     h.firstBlock != nullptr && h.firstBlock >= base && h.firstBlock <= base + m_size;
        if (!m_headerOk)
            return;
        // The pin covers only this call, so positions are kept as offsets from the asset's start
        // and not as pointers.
        m_first = uint32_t(h.firstBlock - base);
        m_rate = h.sampleRate;
        m_count = h.sampleCount;
        m_loopStart = h.loopStart;
        m_codec = h.codec;
        m_channels = h.channels;
        m_at = m_first;
        const double seek = std::trunc(double(m_rate) * seekSeconds);
        // The first test is written so that NaN fails it too. A seek of zero, one at or past the
        // end and any seek into a looping asset play from the first block.
        if (!(seek > 0.0) || m_loopStart >= 0 || seek >= double(m_count))
            return;
        const int32_t samples = int32_t(std::min(seek, 2147483647.0));
        if (m_seekTable != nullptr && m_seekTableSize > 0 && m_seekTable[0] == 1)
        {
            SeekPosition found{};
            FindSeekPosition(&found, m_seekTable, m_seekTableSize, samples);
            const uint64_t offset = uint64_t(std::max(found.aSum, 0));
            // An offset that would lie outside the asset is not used; the drop from the first
            // block takes its place.
            if (found.header != nullptr && offset <= uint64_t(m_size - m_first))
            {
                m_at = m_first + uint32_t(offset);
                m_seek.firstSample = uint32_t(std::max(found.firstSample, 0));
                m_seek.drop = uint32_t(std::max(found.drop, 0));
                m_seek.preRoll = uint32_t(std::max(found.preRoll, 0));
                m_seek.continuation = found.last ? 0 : 1;
                return;
            }
        }
        // Without a table: decoded from the start and dropped up to the position.
        m_seek.drop = uint32_t(samples);
    }

    uint32_t GetFormat(SampleReaderFormat* format) override
    {
        if (!m_headerOk)
            return kReaderFailed;
        *format = {SndCodecTag(m_codec), m_rate, m_channels, 0, int32_t(m_count)};
        return kReaderReady;
    }

    // Hands over the pending seek once and clears it; FindLoop fills it again for each loop pass.
    // After the last block it fails, and that is how Feed learns that no further pass follows.
    uint32_t GetSeekInfo(SampleSeekInfo* info) override
    {
        if (m_done || !m_headerOk)
            return kReaderFailed;
        *info = m_seek;
        m_seek = SampleSeekInfo{};
        return kReaderReady;
    }

    // The blocks are handed out as offsets into the asset with its reference, so the decoder
    // reads whichever data is current when it decodes.
    uint32_t NextBlock(SampleBlock* block) override
    {
        const DataPin pin(m_asset);
        const uint8_t* base = Base(pin);
        // A block opens with a kind byte and a 24-bit big-endian size that counts the whole block.
        // The bytes 'D', 0, 4, 8 mean 1032 bytes: 4 of header, 4 of sample count and 1024 of coded
        // data.
        while (base != nullptr && m_headerOk && !m_done)
        {
            const uint32_t left = m_size - m_at;
            // Kind and size take four bytes, so less than that cannot hold a block.
            if (left < 4)
                break;
            const uint8_t* here = base + m_at;
            const uint8_t kind = here[0];
            const uint32_t size = uint32_t(here[1]) << 16 | uint32_t(here[2]) << 8 | here[3];
            if (kind == 'E' || kind == 'H')
            {
                // Failing without setting m_done ends only this pass: FindLoop has moved m_at back
                // to the loop and left the seek that GetSeekInfo gives next. Once StopLooping has
                // been called, the next end block is final.
                if (kind == 'E' && m_loopStart >= 0 && !m_stopLooping && FindLoop(base))
                    return kReaderFailed; // the pass ends; the loop follows
                break;
            }
            // A size below 4 could stop the walk from advancing, and one above what is left would
            // lead past the asset. A 'D' block also needs its four bytes of sample count.
            if (size < 4 || size > left || (kind == 'D' && size < 8))
                break; // a block that cannot be walked ends the data
            const uint32_t at = m_at;
            m_at += size;
            if (kind != 'D')
                continue; // 'U' and unknown blocks are passed over
            const uint32_t samples = LoadBigEndian32(here + 4);
            *block = {nullptr, m_asset, pin.Base(nullptr), size - 8, samples, m_offset + at + 8};
            return kReaderReady;
        }
        m_done = true;
        return kReaderFailed;
    }

    // The blocks are views into the asset, so there is nothing to give back.
    void ReleaseBlock(void*) override {}
    void SetPriority(float) override {}
    void GetBufferLevel(uint32_t* bytes, uint8_t* fullyBuffered) override
    {
        *bytes = m_size;
        *fullyBuffered = 1;
    }
    void StopLooping() override { m_stopLooping = true; }
    // Runs just the destructor, because the reader sits in storage that belongs to the player.
    void Destroy() override { this->~SpsRamReader(); }

private:
    // The asset's bytes as the pin sees them.
    const uint8_t* Base(const DataPin& pin) const
    {
        const uint8_t* base = pin.Base(nullptr);
        return base != nullptr ? base + m_offset : nullptr;
    }

    // The block holding the loop start and the samples of it before the loop.
    bool FindLoop(const uint8_t* base)
    {
        uint32_t b = m_first;
        uint32_t at = 0;
        while (m_size - b >= 8)
        {
            const uint8_t* here = base + b;
            const uint32_t size = uint32_t(here[1]) << 16 | uint32_t(here[2]) << 8 | here[3];
            if (here[0] == 'E' || here[0] == 'H' || size < 4 || size > m_size - b)
                return false;
            if (here[0] == 'D')
            {
                if (size < 8)
                    return false;
                const uint32_t samples = LoadBigEndian32(here + 4);
                // The first block that reaches beyond the loop start holds it. With blocks of 1024
                // samples and a loop start of 1500, the second block is chosen: firstSample is
                // 1024 and 476 samples are dropped.
                if (at + samples > uint32_t(m_loopStart))
                {
                    m_at = b;
                    m_seek = SampleSeekInfo{};
                    m_seek.firstSample = at;
                    m_seek.drop = uint32_t(m_loopStart) - at;
                    m_seek.continuation = 1;
                    return true;
                }
                at += samples;
            }
            b += size;
        }
        return false;
    }

    DataRef* m_asset;
    uint32_t m_offset;
    uint32_t m_size;
    const uint8_t* m_seekTable;
    uint32_t m_seekTableSize;
    uint32_t m_first = 0; // from the asset's start
    // The next block to hand out, also from the asset's start.
    uint32_t m_at = 0;
    SampleSeekInfo m_seek{};
    float m_rate = 0.0f;
    uint32_t m_count = 0;
    int32_t m_loopStart = -1;
    uint8_t m_codec = 0;
    uint8_t m_channels = 0;
    bool m_headerOk = false;
    bool m_done = false;
    bool m_stopLooping = false;
};
static_assert(sizeof(SpsRamReader) <= SamplePlayer::kReaderStorageBytes, "a reader fits its storage slot");
static_assert(alignof(SpsRamReader) <= 16, "reader storage is 16-byte aligned");

// --- The reader of a SndPlayer-format asset streamed from a file ---

constexpr const char* kSpsFileNameTag = "ko::audio::core::StreamSpsReader::mpFileName";
// The longest file name the file layer opens.
constexpr uint32_t kSpsMaxFileName = 254;

// Fits SndVersion1BoundaryTolerant to the callback type that Read takes; the two unnamed arguments
// are not used.
uint32_t SpsTolerantBlocks(const uint8_t* data, uint32_t available, uint32_t, void*, uint32_t* out)
{
    return SndVersion1BoundaryTolerant(data, available, out);
}

// Reads the asset through a slot of its stream pool, keeping up to three reads in flight: the
// first from the file offset (plus the seek's byte offset), then, while the asset loops, reads of
// the loop section. Each read is one pass; the player asks where the next one starts.
class StreamSpsReader final : public ISampleReader
{
public:
    static constexpr uint32_t kReadsInFlight = 3;

    StreamSpsReader(System* system, char* name, const CreateSampleReaderParameters& p)
        : m_system(system), m_name(name), m_fileOffset(p.fileOffset),
          m_seekTable(p.seekTable != nullptr ? p.seekTable + p.seekTableOffset : nullptr),
          m_seekTableSize(p.seekTableSize), m_guid(p.streamPoolGuid)
    {
    }

    void Start(SamplePlayer* player, float priority, double seekSeconds) override
    {
        // The pool gets the player and its Evicted callback, so losing this slot stops the whole
        // player and not just this reader.
        m_slot = OpenSlot(FindPool(m_guid), priority, &SamplePlayer::Evicted, uintptr_t(player));
        if (m_slot == nullptr || m_slot->stream == nullptr)
        {
            // Start returns nothing, so the failure is remembered and GetFormat reports it.
            m_failed = 1;
            return;
        }
        uint32_t seekBytes = 0;
        if (seekSeconds > 0.0 && m_seekTable != nullptr && m_seekTableSize > 0 && m_seekTable[0] == 1)
        {
            // The header comes from the table; the first read starts at the chosen block.
            SeekPosition found{};
            const uint8_t* embedded = GetEmbeddedHeader(m_seekTable, m_seekTableSize);
            SndSampleHeader h;
            if (embedded != nullptr &&
                ParseSndSampleHeader(embedded, uint32_t(m_seekTable + m_seekTableSize - embedded), &h) && TakeHeader(h))
            {
                const double seek = std::trunc(double(m_rate) * seekSeconds);
                // A position at or past the last sample is ignored, as in the reader for assets in
                // memory.
                if (m_loopStart < 0 && seek > 0.0 && seek < double(m_count))
                {
                    FindSeekPosition(&found, m_seekTable, m_seekTableSize, int32_t(std::min(seek, 2147483647.0)));
                    if (found.header != nullptr)
                    {
                        seekBytes = uint32_t(std::max(found.aSum, 0));
                        m_firstSample = uint32_t(std::max(found.firstSample, 0));
                        m_drop = uint32_t(std::max(found.drop, 0));
                        m_preRoll = uint32_t(std::max(found.preRoll, 0));
                        m_secondFlag = uint8_t(found.lowBits & 0xF);
                        m_continuation = found.last ? 0 : 1;
                    }
                    else
                        m_drop = uint32_t(std::min(seek, 2147483647.0));
                }
            }
        }
        if (!QueueRead(m_fileOffset + seekBytes))
            m_failed = 1;
    }

    // Asked again on each service until the header is known or the read has failed. A header that
    // Start took from the seek table skips the loop, so no chunk is used up here.
    uint32_t GetFormat(SampleReaderFormat* format) override
    {
        while (!m_failed && !m_headerKnown)
        {
            AudioStreamChunk* chunk = Take();
            if (chunk == nullptr)
            {
                if (FrontEnded())
                    m_failed = 1; // nothing came: no header
                break;
            }
            // The first chunk is the 'H' block, whole.
            const uint32_t size = chunk->length >= 4 ? Size(chunk->data) : 0;
            SndSampleHeader h;
            const bool whole = chunk->length >= 4 && chunk->data[0] == 'H' && size == chunk->length;
            if (!whole || !ParseSndSampleHeader(chunk->data, chunk->length, &h) || !TakeHeader(h))
                m_failed = 1;
            // TakeHeader has copied the values it needs, so the chunk can go back at once.
            ReleaseRequest(Stream(), chunk);
        }
        if (m_failed)
            return kReaderFailed;
        if (!m_headerKnown)
            return kReaderNotYet;
        *format = {SndCodecTag(m_codec), m_rate, m_channels, 0, int32_t(m_count)};
        return kReaderReady;
    }

    // The first call gives the position that Start worked out, later calls the start of the loop.
    // With no read left it fails, which Feed takes as the end of the request.
    uint32_t GetSeekInfo(SampleSeekInfo* info) override
    {
        if (m_failed || m_readCount == 0)
            return kReaderFailed;
        *info = SampleSeekInfo{};
        if (!m_seekGiven)
        {
            info->secondFlag = m_secondFlag;
            info->firstSample = m_firstSample;
            info->preRoll = m_preRoll;
            info->drop = m_drop;
            info->continuation = m_continuation;
            m_seekGiven = 1;
        }
        else
        {
            // A loop pass: its read starts at the block the loop starts with.
            info->firstSample = uint32_t(std::max(m_loopStart, 0));
            info->continuation = 1;
        }
        return kReaderReady;
    }

    // The front read is the current pass. When it ends after giving data, kReaderFailed sends Feed
    // back to GetSeekInfo, which describes the next pass if another read is waiting.
    uint32_t NextBlock(SampleBlock* block) override
    {
        while (!m_failed && m_readCount > 0)
        {
            AudioStreamChunk* chunk = Take();
            if (chunk != nullptr && chunk->entryHandle != m_reads[0])
            {
                // A later read's: the front one has ended.
                m_carried = chunk;
                chunk = nullptr;
                if (EndFrontRead())
                    return kReaderFailed;
                continue;
            }
            if (chunk == nullptr)
            {
                if (!FrontEnded())
                    return kReaderNotYet;
                if (EndFrontRead())
                    return kReaderFailed;
                continue;
            }
            m_frontHadData = 1;
            const uint32_t size = chunk->length >= 4 ? Size(chunk->data) : 0;
            // A whole 'D' block travels with its chunk, which has to come back through
            // ReleaseBlock. Other chunks never leave this function.
            if (chunk->length >= 8 && chunk->data[0] == 'D' && size == chunk->length)
            {
                *block = {chunk, nullptr, chunk->data + 8, size - 8, LoadBigEndian32(chunk->data + 4)};
                return kReaderReady;
            }
            ReleaseRequest(Stream(), chunk); // 'H', 'U', 'E' and cut blocks
        }
        return kReaderFailed;
    }

    // Without a stream there is nothing to return the chunk to, so the call does nothing.
    void ReleaseBlock(void* chunk) override
    {
        if (chunk != nullptr && Stream() != nullptr)
            ReleaseRequest(Stream(), static_cast<AudioStreamChunk*>(chunk));
    }
    void SetPriority(float priority) override
    {
        if (m_slot != nullptr)
            m_slot->priority = priority;
    }
    void GetBufferLevel(uint32_t* bytes, uint8_t* fullyBuffered) override
    {
        *bytes = 0;
        // Fully buffered means that none of the reads in flight can bring more: each one is
        // finished, failed or stale. Having no reads at all also counts.
        bool all = true;
        for (uint32_t i = 0; i < m_readCount; ++i)
        {
            *bytes += GetBufferedSize(Stream(), m_reads[i]);
            const uint32_t state = GetReadState(Stream(), m_reads[i]);
            all = all && (state == kReadFinished || state == kReadFailed || state == kReadStale);
        }
        *fullyBuffered = all || Stream() == nullptr || GetStreamState(Stream()) == kStreamEndOfData ? 1 : 0;
    }
    void StopLooping() override
    {
        m_stopLooping = 1;
        // The loop reads queued ahead go; the read playing now plays out.
        while (m_readCount > 1)
            CancelRead(m_reads[--m_readCount], Stream());
    }
    // The carried chunk and the reads need the stream, so they are dealt with before the slot is
    // closed. The name is freed after the reads that were given its pointer are cancelled.
    void Destroy() override
    {
        if (AudioStream* stream = Stream())
        {
            if (m_carried != nullptr)
                ReleaseRequest(stream, m_carried);
            for (uint32_t i = 0; i < m_readCount; ++i)
                CancelRead(m_reads[i], stream);
        }
        CloseSlot(m_slot);
        if (m_name != nullptr)
            m_system->Free(m_name);
        this->~StreamSpsReader();
    }

private:
    // Looked up in the slot on each use instead of being stored, so a stream that has left the
    // slot is not used again.
    AudioStream* Stream() const { return m_slot != nullptr ? m_slot->stream : nullptr; }
    static uint32_t Size(const uint8_t* block) { return uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3]; }

    // Accepts version 1 headers with at least one channel and copies their fields. KeepLoopReads
    // needs the loop start and its byte offset, so it can run only after they are set.
    bool TakeHeader(const SndSampleHeader& h)
    {
        if (h.version != 1 || h.channels == 0)
            return false;
        m_rate = h.sampleRate;
        m_count = h.sampleCount;
        m_loopStart = h.loopStart;
        m_loopByteOffset = h.loopByteOffset;
        m_codec = h.codec;
        m_channels = h.channels;
        m_headerKnown = 1;
        KeepLoopReads();
        return true;
    }
    bool QueueRead(uint64_t at)
    {
        if (m_readCount >= kReadsInFlight || Stream() == nullptr)
            return false;
        // A result of 0 means that no read was started. New reads go to the end of m_reads and
        // finished ones leave from the front.
        const uint32_t read = Read(Stream(), m_name, at, &SpsTolerantBlocks, nullptr);
        if (read == 0)
            return false;
        m_reads[m_readCount++] = read;
        return true;
    }
    // While the asset loops, the reads in flight are topped up with reads of the loop section.
    void KeepLoopReads()
    {
        // A read that cannot be queued ends the loop instead of being tried again at once; the
        // next EndFrontRead makes another attempt.
        while (m_headerKnown && m_loopStart >= 0 && !m_stopLooping && m_readCount < kReadsInFlight)
            if (!QueueRead(m_fileOffset + m_loopByteOffset))
                break;
    }
    AudioStreamChunk* Take()
    {
        // A carried chunk was taken from the stream earlier, so it comes before anything new and
        // the order is kept.
        AudioStreamChunk* chunk = m_carried;
        m_carried = nullptr;
        return chunk != nullptr ? chunk : TakeCompletedData(Stream());
    }
    bool FrontEnded() const
    {
        if (m_readCount == 0)
            return true;
        // A finished read may still have chunks waiting to be taken, so its buffered size must
        // also be 0 before it counts as ended.
        const uint32_t state = GetReadState(Stream(), m_reads[0]);
        return (state == kReadFinished || state == kReadFailed || state == kReadStale) &&
               GetBufferedSize(Stream(), m_reads[0]) == 0;
    }
    // Drops the front read; true when it gave data (a pass has ended), false when the next read
    // is used at once.
    bool EndFrontRead()
    {
        // A read that gave nothing is not a pass, so NextBlock moves to the next read without
        // sending Feed back for a new seek.
        const bool pass = m_frontHadData != 0;
        for (uint32_t i = 1; i < m_readCount; ++i)
            m_reads[i - 1] = m_reads[i];
        --m_readCount;
        m_frontHadData = 0;
        KeepLoopReads();
        return pass;
    }

    System* m_system;
    char* m_name;
    uint64_t m_fileOffset;
    const uint8_t* m_seekTable;
    StreamSlot* m_slot = nullptr;
    AudioStreamChunk* m_carried = nullptr;
    uint32_t m_seekTableSize;
    uint32_t m_guid;
    // The first m_readCount entries are in use, with the read being handed out at index 0.
    uint32_t m_reads[kReadsInFlight] = {};
    float m_rate = 0.0f;
    uint32_t m_count = 0;
    int32_t m_loopStart = -1;
    uint32_t m_loopByteOffset = 0;
    uint32_t m_firstSample = 0;
    uint32_t m_drop = 0;
    uint32_t m_preRoll = 0;
    uint8_t m_secondFlag = 0;
    uint8_t m_continuation = 1;
    uint8_t m_codec = 0;
    uint8_t m_channels = 0;
    uint8_t m_readCount = 0;
    uint8_t m_headerKnown = 0;
    uint8_t m_failed = 0;
    uint8_t m_stopLooping = 0;
    uint8_t m_seekGiven = 0;
    uint8_t m_frontHadData = 0;
};
static_assert(sizeof(StreamSpsReader) <= SamplePlayer::kReaderStorageBytes, "a reader fits its storage slot");
static_assert(alignof(StreamSpsReader) <= 16, "reader storage is 16-byte aligned");

// --- Commands ---

struct SapPlayRecord
{
    CommandHandler handler;
    SamplePlayer* player;
    // Already a system time: the event has added the time at which it was sent.
    double startTime;
    double seekTime;
    ISampleReader* reader;
    const void* metadataBuffer;
    const void* debugBuffer;
    SampleDataToString metadataToString;
    SampleDataToString debugToString;
    uint32_t metadataOffset;
    uint32_t debugOffset;
    float handle;
    // The reader's storage slot, which need not equal the request's index in the ring.
    uint8_t storage;
};
static_assert(sizeof(SapPlayRecord) % 8 == 0);
struct SapDelayRecord
{
    CommandHandler handler;
    SamplePlayer* player;
    double delay;
    float handle;
};
struct SapPlayerRecord
{
    CommandHandler handler;
    SamplePlayer* player;
};
struct SapStartRecord
{
    CommandHandler handler;
    SamplePlayer* player;
    double startTime;
    float handle;
};

// Claims the request at createIndex and moves one count from pending to preparing. The event has
// already reserved the place through side->free, and Service retires in ring order, so that
// request is not in use.
SamplePlayer::Request* SapTakeRequest(SamplePlayer* p)
{
    SamplePlayer::Side& s = *p->side;
    if (s.pending > 0)
        --s.pending;
    ++s.preparing;
    SamplePlayer::Request* requests = p->Requests();
    const uint32_t index = s.createIndex;
    s.createIndex = uint8_t((s.createIndex + 1) % p->maxRequests);
    SamplePlayer::Request& r = requests[index];
    r = SamplePlayer::Request{};
    r.failure = kSapNoDecoder;
    // Unknown until Prepare has the format; a delay sets its own length.
    r.length = -1;
    r.state = SamplePlayer::kQueued;
    p->active = 1;
    return &r;
}

uint32_t SapPlayCommand(void* record)
{
    auto* c = static_cast<SapPlayRecord*>(record);
    SamplePlayer* p = c->player;
    SamplePlayer::Request* r = SapTakeRequest(p);
    const uint32_t index = uint32_t(r - p->Requests());
    r->startTime = c->startTime;
    r->handle = c->handle;
    // Details share the request's index, so both have to be filled for the same place in the ring.
    SamplePlayer::RequestDetails& d = p->side->details[index];
    d = {c->metadataBuffer, c->metadataOffset, c->metadataToString, c->debugBuffer, c->debugOffset,
         c->debugToString,  c->reader,         0,                   c->storage};
    // The outcome is not returned here. A reader that could not start fails later in GetFormat,
    // and Prepare then ends the request.
    c->reader->Start(p, p->priorityNow, c->seekTime);
    return uint32_t(sizeof(SapPlayRecord));
}

// A delay is a request with neither reader nor decoder. Its length is counted in frames of a 48000
// Hz mono format, so 0.5 seconds becomes 24000 frames, and a negative delay becomes 0.
uint32_t SapDelayCommand(void* record)
{
    auto* c = static_cast<SapDelayRecord*>(record);
    SamplePlayer* p = c->player;
    SamplePlayer::Request* r = SapTakeRequest(p);
    const uint32_t index = uint32_t(r - p->Requests());
    p->side->details[index] = SamplePlayer::RequestDetails{};
    r->handle = c->handle;
    r->delay = 1;
    r->sampleRate = 48000.0f;
    r->channels = 1;
    const double frames = std::max(c->delay, 0.0) * 48000.0;
    r->length = int32_t(std::min(frames, 2147483647.0));
    return uint32_t(sizeof(SapDelayRecord));
}

uint32_t SapStopCommand(void* record)
{
    static_cast<SapPlayerRecord*>(record)->player->StopAll();
    return uint32_t(sizeof(SapPlayerRecord));
}

uint32_t SapMarkActiveCommand(void* record)
{
    static_cast<SapPlayerRecord*>(record)->player->active = 1;
    return uint32_t(sizeof(SapPlayerRecord));
}

// Only notes the wish; Service finishes the voice once the queue is empty.
uint32_t SapExpelCommand(void* record)
{
    SamplePlayer* p = static_cast<SapPlayerRecord*>(record)->player;
    p->expelRequested = 1;
    return uint32_t(sizeof(SapPlayerRecord));
}

// Changes the start only while it still lies ahead. Produce sets startTime to 0 when a request
// begins, and no current time is below that, so a request that has begun is left alone.
uint32_t SapModifyStartCommand(void* record)
{
    auto* c = static_cast<SapStartRecord*>(record);
    SamplePlayer* p = c->player;
    SamplePlayer::Request* requests = p->Requests();
    for (uint32_t i = 0; i < p->maxRequests; ++i)
        if (requests[i].state != SamplePlayer::kFree && requests[i].state != SamplePlayer::kDone &&
            requests[i].handle == c->handle && p->system->GetTime() < requests[i].startTime)
            requests[i].startTime = c->startTime;
    return uint32_t(sizeof(SapStartRecord));
}

// A queued request is live as well, so its metadata can be asked for before its format is known.
bool SapLive(const SamplePlayer::Request& r)
{
    return r.state != SamplePlayer::kFree && r.state != SamplePlayer::kDone;
}
} // namespace

// --- The factory ---

SndReaderFactory* SndReaderFactory::GetInstance(System* system)
{
    if (system == nullptr)
        return nullptr;
    // One factory serves the whole system and is found through the registry. If registering a new
    // one fails, it is destroyed again, so a factory that the system does not know is never
    // returned.
    if (auto* found = static_cast<SndReaderFactory*>(system->FindObject(PlugInId("SpsF"))))
        return found;
    if (system->allocator == nullptr)
        return nullptr;
    void* memory = system->allocator->Allocate(uint32_t(sizeof(SndReaderFactory)), kSapFactoryTag, 0, 16, 0);
    if (memory == nullptr)
        return nullptr;
    auto* factory = new (memory) SndReaderFactory();
    factory->system = system;
    if (system->RegisterObject(PlugInId("SpsF"), factory, &ReleaseSapFactory) != 0)
    {
        factory->~SndReaderFactory();
        system->Free(memory);
        return nullptr;
    }
    return factory;
}

// Builds the reader in the caller's storage and returns null when the storage is too small. An
// asset in memory takes precedence over a file name when both are given.
ISampleReader* SndReaderFactory::CreateReader(const CreateSampleReaderParameters* parameters, void* storage,
                                              uint32_t storageBytes)
{
    if (parameters == nullptr || storage == nullptr)
        return nullptr;
    if (parameters->ramAsset != nullptr)
        return storageBytes >= sizeof(SpsRamReader) ? new (storage) SpsRamReader(*parameters) : nullptr;
    // A file name and no asset in memory: the asset streams through its pool.
    const char* name = parameters->streamFileName;
    if (name == nullptr || storageBytes < sizeof(StreamSpsReader) || system == nullptr || system->allocator == nullptr)
        return nullptr;
    // Looks at no more than 255 characters, so a name without a terminator in that range is
    // refused like one that is too long.
    const size_t length = strnlen(name, kSpsMaxFileName + 1);
    if (length == 0 || length > kSpsMaxFileName)
        return nullptr;
    auto* copy = static_cast<char*>(system->allocator->Allocate(uint32_t(length + 1), kSpsFileNameTag, 0, 8, 0));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    // The reader owns the copied name from here on and frees it in Destroy, so the caller's string
    // is no longer needed.
    return new (storage) StreamSpsReader(system, copy, *parameters);
}

void SndReaderFactory::DestroyReader(ISampleReader* reader)
{
    if (reader != nullptr)
        reader->Destroy();
}

// --- The player ---

PlugInDescriptor& SamplePlayer::Descriptor()
{
    return g_sap;
}

// An instance is one block: the player, its last samples padded to 8 bytes, then the requests.
SamplePlayer::Request* SamplePlayer::Requests()
{
    return reinterpret_cast<Request*>(reinterpret_cast<uint8_t*>(this + 1) + SapLastSampleBytes(outputChannels));
}

// Has to count the same parts that Requests() steps over, from the same constructor cells that
// Construct receives. A smaller count here would let Construct write past the block.
uint32_t SamplePlayer::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    const uint32_t max = SapMaxRequests(plugInSpec->constructorCells);
    return uint32_t(sizeof(SamplePlayer)) + SapLastSampleBytes(plugInSpec->outputChannels) +
           max * uint32_t(sizeof(Request));
}

// Sets every field, then makes the allocations that can fail. side is null until its block exists,
// and OnRelease and OnEvent do nothing on an instance without it.
bool SamplePlayer::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto* p = static_cast<SamplePlayer*>(instance);
    p->operations = &kSapOperations;
    p->attributes = p->attributeValues;
    for (ValueCell& v : p->attributeValues)
        v = ValueCell::FromFloat(0.0f);
    p->maxRequests = uint8_t(SapMaxRequests(constructorCells));
    p->side = nullptr;
    // 100 applies without a voice. The two values start equal, so Service sends nothing until the
    // priority changes; a new reader gets priorityNow through its Start.
    p->priorityApplied = p->priorityNow = p->voice != nullptr ? p->voice->priority : 100.0f;
    p->currentHandle = 0.0f;
    p->currentRate = 0.0f;
    p->framesPlayed = 0;
    p->currentLength = -1;
    p->lastOutputTime = 0.0;
    for (DecodeSlot& s : p->slots)
        s = DecodeSlot{};
    p->slotFree = kDecodeSlots;
    p->slotWrite = p->slotRelease = p->slotRead = 0;
    p->framesWanted = 0;
    p->active = p->expelRequested = p->playIndex = 0;
    p->declickActive = p->declickLeft = 0;
    p->channels = p->outputChannels;
    p->announcedChannels = p->outputChannels;
    p->announcedRate = p->system->sampleRate;
    for (uint32_t c = 0; c < p->outputChannels; ++c)
        p->LastSamples()[c] = 0.0f;
    Request* requests = p->Requests();
    for (uint32_t i = 0; i < p->maxRequests; ++i)
    {
        requests[i] = Request{};
        requests[i].failure = kSapNoDecoder;
        requests[i].length = -1;
    }
    if (p->system->allocator == nullptr)
        return false;
    SamplePlayerShared* shared = GetSapShared(p->system);
    if (shared == nullptr)
        return false;
    // One allocation holds the side, the request details, the reader storage and the flags for
    // that storage. Rounding up to 16, as in 100 to 112, gives readers the alignment that the
    // static_asserts check for; the flags are single bytes and can follow directly.
    const uint32_t detailsAt = (uint32_t(sizeof(Side)) + 15u) & ~15u;
    const uint32_t storageAt = (detailsAt + p->maxRequests * uint32_t(sizeof(RequestDetails)) + 15u) & ~15u;
    const uint32_t flagsAt = storageAt + p->maxRequests * kReaderStorageBytes;
    const uint32_t bytes = flagsAt + p->maxRequests;
    auto* block = static_cast<uint8_t*>(p->system->allocator->Allocate(bytes, kSapSideTag, 0, 16, 0));
    if (block == nullptr)
        return false;
    // Zeroing marks all reader storage as unused and starts the counters and ring indices at 0.
    std::memset(block, 0, bytes);
    p->side = reinterpret_cast<Side*>(block);
    Side& s = *p->side;
    s.owner = p;
    s.details = reinterpret_cast<RequestDetails*>(block + detailsAt);
    s.storage = block + storageAt;
    s.storageUsed = block + flagsAt;
    s.free = p->maxRequests;
    s.next = shared->head;
    // Linked as the last step, so ServiceAll never meets a player without its side block.
    shared->head = p;
    return true;
}

void SamplePlayer::OnRelease(PlugIn* instance)
{
    auto* p = static_cast<SamplePlayer*>(instance);
    if (p->side == nullptr)
        return;
    // Destroys the readers while the side block that contains them still exists.
    p->StopAll();
    // The shared object may already be gone, and then there is no list to leave. The unlinking
    // reads side->next, so it has to come before the block is freed.
    if (auto* shared = static_cast<SamplePlayerShared*>(p->system->FindObject(PlugInId("SaP0"))))
        for (SamplePlayer** link = &shared->head; *link != nullptr; link = &(*link)->side->next)
            if (*link == p)
            {
                *link = p->side->next;
                break;
            }
    p->system->Free(p->side);
    p->side = nullptr;
}

// Answers questions at once from the current state and posts a command for anything that changes
// playback. Play and delay reserve their place here, so a full queue shows before any command has
// run.
void SamplePlayer::OnEvent(PlugIn* instance, uint32_t event, ValueCell* args)
{
    auto* p = static_cast<SamplePlayer*>(instance);
    if (p->side == nullptr)
        return;
    Side& s = *p->side;
    CommandBuffer& buffer = p->system->commandBuffer;
    auto postPlayer = [&](CommandHandler handler) {
        if (auto* c = buffer.Append<SapPlayerRecord>())
        {
            c->handler = handler;
            c->player = p;
        }
    };
    // Finds a request by handle only after its command has run, since that is when the handle
    // reaches the ring. Free and done requests are passed over even though they may still hold an
    // old handle.
    auto findLive = [&](float handle) -> int32_t {
        Request* requests = p->Requests();
        for (uint32_t i = 0; i < p->maxRequests; ++i)
            if (SapLive(requests[i]) && requests[i].handle == handle)
                return int32_t(i);
        return -1;
    };
    switch (event)
    {
    case kEventPlay:
    {
        const float handle = SapNextHandle(s.lastIssued);
        s.lastIssued = handle;
        args[kPlayRequestHandle] = ValueCell::FromFloat(handle);
        auto* factory = static_cast<ISampleReaderFactory*>(args[kPlayFactory].AsPointer());
        auto* parameters = static_cast<const CreateSampleReaderParameters*>(args[kPlayParameters].AsPointer());
        ISampleReader* reader = nullptr;
        uint32_t slot = 0;
        if (s.free > 0 && factory != nullptr)
        {
            // The request's place in the ring is settled only when the command runs, so storage
            // for the reader is searched for separately and noted in the record.
            while (slot < p->maxRequests && s.storageUsed[slot] != 0)
                ++slot;
            if (slot < p->maxRequests)
                reader = factory->CreateReader(parameters, s.storage + slot * kReaderStorageBytes,
                                               kReaderStorageBytes);
        }
        if (reader == nullptr)
        {
            // The handle is issued; the request counts as done once the player passes it.
            postPlayer(&SapMarkActiveCommand);
            return;
        }
        auto* c = buffer.Append<SapPlayRecord>();
        if (c == nullptr)
        {
            // Nothing has been reserved yet, so destroying the reader is all there is to undo.
            reader->Destroy();
            return;
        }
        // Reserved before the command runs. Until then pending keeps UpdateAttributes from
        // treating the last handle as passed and keeps Service from going idle.
        s.storageUsed[slot] = 1;
        --s.free;
        ++s.pending;
        // The most places ever in use at once: 4 requests with 1 free make 3.
        s.highWater = uint8_t(std::max<uint32_t>(s.highWater, uint32_t(p->maxRequests - s.free)));
        c->handler = &SapPlayCommand;
        c->player = p;
        c->handle = handle;
        c->reader = reader;
        // Counted from the moment of the event, so the wait for the command buffer does not delay
        // the start.
        c->startTime = double(args[kPlayRelativeStartTime].AsFloat()) + p->system->GetTime();
        c->seekTime = double(args[kPlaySeekTime].AsFloat());
        c->metadataBuffer = args[kPlayMetadataReference].AsPointer();
        c->metadataOffset = args[kPlayMetadataOffset].AsUnsigned();
        c->metadataToString = reinterpret_cast<SampleDataToString>(args[kPlayMetadataToString].AsPointer());
        c->debugBuffer = args[kPlayDebugReference].AsPointer();
        c->debugOffset = args[kPlayDebugOffset].AsUnsigned();
        c->debugToString = reinterpret_cast<SampleDataToString>(args[kPlayDebugToString].AsPointer());
        c->storage = uint8_t(slot);
        return;
    }
    case kEventDelay:
    {
        const float handle = SapNextHandle(s.lastIssued);
        s.lastIssued = handle;
        args[1] = ValueCell::FromFloat(handle);
        // A delay needs no reader storage, only a free request. With none left the handle is still
        // returned, as for a play.
        if (s.free == 0)
        {
            postPlayer(&SapMarkActiveCommand);
            return;
        }
        auto* c = buffer.Append<SapDelayRecord>();
        if (c == nullptr)
            return;
        --s.free;
        ++s.pending;
        s.highWater = uint8_t(std::max<uint32_t>(s.highWater, uint32_t(p->maxRequests - s.free)));
        c->handler = &SapDelayCommand;
        c->player = p;
        c->delay = double(args[0].AsFloat());
        c->handle = handle;
        return;
    }
    case kEventExpel: postPlayer(&SapExpelCommand); return;
    case kEventStop: postPlayer(&SapStopCommand); return;
    case kEventIsRequestDone:
    {
        // Handles grow with each request, so anything below the current one has been passed. Once
        // the queue is empty the attribute is half above the last handle: at 3.5, request 3 is
        // done.
        const bool done = args[0].AsFloat() < p->attributeValues[kCurrentRequest].AsFloat();
        args[1] = ValueCell::FromFloat(done ? 1.0f : 0.0f);
        return;
    }
    case kEventIsIdle:
    {
        // Issuing a new handle ends idleness at once, before its command has run: 3.5 is above 3
        // but not above 4.
        const bool idle = p->attributeValues[kCurrentRequest].AsFloat() > s.lastIssued;
        args[0] = ValueCell::FromFloat(idle ? 1.0f : 0.0f);
        const double idleTime = idle ? std::max(0.0, p->system->GetTime() - p->lastOutputTime) : 0.0;
        args[1] = ValueCell::FromFloat(float(idleTime));
        return;
    }
    case kEventGetMetadata:
    case kEventGetDebugData:
    {
        const int32_t i = findLive(args[0].AsFloat());
        // A handle that is unknown, done or still waiting for its command gives null pointers and
        // a 0 offset, so the cells never keep old values.
        if (i < 0)
        {
            args[1] = ValueCell::FromPointer(nullptr);
            args[2] = ValueCell::FromUnsigned(0);
            args[3] = ValueCell::FromPointer(nullptr);
            return;
        }
        const RequestDetails& d = s.details[i];
        const bool meta = event == kEventGetMetadata;
        args[1] = ValueCell::FromPointer(meta ? d.metadataBuffer : d.debugBuffer);
        args[2] = ValueCell::FromUnsigned(meta ? d.metadataOffset : d.debugOffset);
        args[3] = ValueCell::FromPointer(reinterpret_cast<const void*>(meta ? d.metadataToString : d.debugToString));
        return;
    }
    case kEventGetBufferLevel:
    {
        const int32_t i = findLive(args[0].AsFloat());
        uint32_t bytes = 0;
        uint8_t full = 0;
        if (i >= 0)
        {
            if (ISampleReader* reader = s.details[i].reader)
            {
                reader->GetBufferLevel(&bytes, &full);
                // Blocks that sit in decode slots are counted on top of what the reader reports.
                for (const DecodeSlot& slot : p->slots)
                    if (slot.state != kSlotFree && slot.request == uint32_t(i))
                        bytes += slot.bytes;
            }
            else
            {
                // A delay has no reader and so nothing left to load.
                full = 1;
            }
        }
        args[1] = ValueCell::FromFloat(float(bytes));
        args[2] = ValueCell::FromFloat(full ? 1.0f : 0.0f);
        return;
    }
    case kEventGetRequestQueueDetails:
        args[0] = ValueCell::FromFloat(s.lastIssued);
        args[1] = ValueCell::FromFloat(float(p->maxRequests));
        args[2] = ValueCell::FromFloat(float(s.free));
        args[3] = ValueCell::FromFloat(float(s.highWater));
        return;
    case kEventModifyStartTime:
        if (auto* c = buffer.Append<SapStartRecord>())
        {
            c->handler = &SapModifyStartCommand;
            c->player = p;
            c->handle = args[0].AsFloat();
            c->startTime = double(args[1].AsFloat()) + p->system->GetTime();
        }
        return;
    default: return;
    }
}

// Gives back everything that a request holds and frees its place. The order is decoder, blocks,
// reader: the decoder goes while its queued blocks are still held, and the blocks return through
// ReleaseBlock, which needs the reader.
void SamplePlayer::Retire(uint32_t index)
{
    Request& r = Requests()[index];
    RequestDetails& d = side->details[index];
    if (r.decoder != nullptr && r.decoderType != nullptr)
        DestroyDecoder(r.decoder);
    r.decoder = nullptr;
    for (DecodeSlot& slot : slots)
        if (slot.state != kSlotFree && slot.request == index)
        {
            if (d.reader != nullptr)
                d.reader->ReleaseBlock(slot.chunk);
            slot = DecodeSlot{};
            ++slotFree;
        }
    if (d.reader != nullptr)
    {
        d.reader->Destroy();
        // From here on the next play may build its reader in this storage.
        side->storageUsed[d.storage] = 0;
    }
    // A request that is still queued has not left the preparing count; for the others Prepare has
    // already lowered it.
    if (r.state == kQueued && side->preparing > 0)
        --side->preparing;
    d = RequestDetails{};
    r.state = kFree;
    r.failure = kSapNoDecoder;
    ++side->free;
}

// owner is the player pointer that StreamSpsReader::Start gave to the pool. The whole queue stops,
// including requests that play from memory.
void SamplePlayer::Evicted(uintptr_t owner)
{
    reinterpret_cast<SamplePlayer*>(owner)->StopAll();
}

// Retires every request that is not free, then sets the ring and decode slot indices back to 0 so
// that the next request starts at index 0. pending is left alone, because it counts commands that
// are still to run.
void SamplePlayer::StopAll()
{
    Request* requests = Requests();
    for (uint32_t i = 0; i < maxRequests; ++i)
        if (requests[i].state != kFree)
            Retire(i);
    for (DecodeSlot& slot : slots)
        slot = DecodeSlot{};
    slotFree = kDecodeSlots;
    slotWrite = slotRelease = slotRead = 0;
    side->createIndex = side->retireIndex = side->feedIndex = 0;
    side->preparing = 0;
    playIndex = 0;
    framesPlayed = 0;
    // The fade needs a last output sample to start from, so it is armed only if decoded sound has
    // been output since the previous fade.
    declickLeft = declickActive ? uint8_t(kDeclickFrames) : 0;
}

// Returns true once the request can be fed or needs no feeding. On false, the state tells the two
// cases apart: kQueued means that the format is not there yet, kDone that the request cannot play.
bool SamplePlayer::Prepare(uint32_t index)
{
    Request& r = Requests()[index];
    ISampleReader* reader = side->details[index].reader;
    auto finish = [&]() {
        r.state = kDone;
        if (side->preparing > 0)
            --side->preparing;
        return false;
    };
    if (r.delay)
    {
        // No blocks will come for a delay, so it counts as fed from the start.
        r.state = kFed;
        if (side->preparing > 0)
            --side->preparing;
        return true;
    }
    if (reader == nullptr)
        return finish();
    SampleReaderFormat format{};
    const uint32_t result = reader->GetFormat(&format);
    // The state stays kQueued, so Service asks again on its next run.
    if (result == kReaderNotYet)
        return false;
    if (result != kReaderReady)
        return finish();
    // Formats the voice cannot carry end the request without sound.
    if (format.channels < 1 || format.channels > kMaxChannels || format.channels > outputChannels ||
        !(format.sampleRate >= 4000.0f && format.sampleRate <= 200000.0f))
        return finish();
    uint32_t work = 0;
    DecoderDescriptor* type = nullptr;
    type = FindDecoder(system->decoderRegistry, format.decoderTag);
    r.decoder = CreateDecoder(type, uint8_t(format.channels), 4, system);
    work = r.decoder != nullptr ? DecoderWorkSize(r.decoder) : 0;
    if (r.decoder == nullptr)
        return finish();
    r.decoderType = type;
    r.failure = 0;
    r.scratchBytes = uint16_t(std::min<uint32_t>(work, 0xFFFF));
    r.sampleRate = format.sampleRate;
    r.channels = uint8_t(format.channels);
    r.length = format.sampleCount;
    // Only now may Feed and Produce touch the decoder, as they act on it in the states from here
    // on.
    r.state = kPlaying;
    r.seekAsked = 0;
    if (side->preparing > 0)
        --side->preparing;
    return true;
}

// Moves blocks from the reader to the decoder until something is full or missing. seekAsked
// follows a pass: 0 means that its start has to be asked for, 1 that the next block carries the
// seek, 2 that the seek has been passed on.
void SamplePlayer::Feed(uint32_t index)
{
    Request& r = Requests()[index];
    RequestDetails& d = side->details[index];
    // At most 64 steps a call, so a reader whose passes give no blocks cannot hold the loop
    // forever.
    for (uint32_t guard = 0; guard < 64 && r.state == kPlaying; ++guard)
    {
        if (!r.seekAsked)
        {
            const uint32_t got = d.reader->GetSeekInfo(&r.seek);
            if (got == kReaderNotYet)
                return;
            if (got != kReaderReady)
            {
                // No further pass: every block is queued, and Produce marks the request done when
                // they are used up.
                r.state = kFed;
                return;
            }
            r.seekAsked = 1; // the next block carries it
        }
        // A block is taken only when both the player's ring and the decoder's own queue have room,
        // since a block once taken has nowhere else to wait.
        if (slotFree == 0 || slots[slotWrite].state != kSlotFree ||
            r.decoder->Slot(r.decoder->WriteIndex())->endFrame != 0)
            return;
        SampleBlock block{};
        const uint32_t got = d.reader->NextBlock(&block);
        if (got == kReaderNotYet)
            return;
        // kReaderFailed does not yet mean the end of the request. GetSeekInfo decides that in the
        // next step, by describing another pass or failing.
        if (got != kReaderReady)
        {
            r.seekAsked = 0; // the end of a pass: ask where the next one starts
            continue;
        }
        const bool carriesSeek = r.seekAsked == 1;
        const uint32_t first = carriesSeek ? std::min(r.seek.drop, block.samples) : 0;
        // Blocks that fall wholly within the drop never reach the decoder. With 1500 to drop and
        // blocks of 1024, the first is released and leaves 476; the second is queued with its
        // first 476 samples dropped. seekAsked stays at 1, so the seek goes with the first block
        // that is really queued.
        if (block.samples == 0 || block.samples <= first)
        {
            if (carriesSeek)
                r.seek.drop -= std::min(r.seek.drop, block.samples);
            d.reader->ReleaseBlock(block.chunk);
            continue;
        }
        const uint8_t continuation = carriesSeek ? r.seek.continuation : 1;
        // The decoders that pin the reference read at the offset from the base their pin gives;
        // the others at the offset from the base the reader saw.
        QueuedPacket* queued = r.decoder->Enqueue(block.data, block.size, block.offset, uintptr_t(0), block.samples,
                                                  continuation, first, carriesSeek ? r.seek.secondFlag : 0, 0);
        if (queued != nullptr)
            queued->reference = block.dataReference;
        if (carriesSeek)
        {
            r.seek.drop -= first;
            r.seekAsked = r.seek.drop > 0 ? 1 : 2;
        }
        DecodeSlot& slot = slots[slotWrite];
        // Counts just the frames that come out after the drop, which tells Produce when the block
        // is used up: 1024 samples with 476 dropped leave 548.
        slot = {block.chunk, block.samples - first, 0, block.size, kSlotSubmitted, uint8_t(index)};
        slotWrite = uint8_t((slotWrite + 1) % kDecodeSlots);
        --slotFree;
        d.bytesDelivered += block.size;
        side->bytesInFlight += block.size;
    }
}

// One pass over the player, run from the shared timer client. Used blocks and finished requests
// are cleared first, so the feeding that follows can use the places they free.
void SamplePlayer::Service()
{
    if (voice != nullptr && voice->state == kVoiceStopped)
        return;
    Request* requests = Requests();
    // Consumed blocks go back to their readers.
    for (DecodeSlot& slot : slots)
        if (slot.state == kSlotConsumed)
        {
            if (ISampleReader* reader = side->details[slot.request].reader)
                reader->ReleaseBlock(slot.chunk);
            side->bytesInFlight -= std::min(side->bytesInFlight, slot.bytes);
            slot = DecodeSlot{};
            ++slotFree;
        }
    // Done requests retire in order.
    for (uint32_t k = 0; k < maxRequests && requests[side->retireIndex].state == kDone; ++k)
    {
        // Only the request at retireIndex may go. A later one that is already done waits its turn,
        // so places become free in the same order in which createIndex claims them.
        Retire(side->retireIndex);
        side->retireIndex = uint8_t((side->retireIndex + 1) % maxRequests);
    }
    // Prepare and feed, in queue order.
    for (uint32_t k = 0; k < maxRequests; ++k)
    {
        // Starts at the request being played, so it gets decode slots before those behind it.
        const uint32_t i = (playIndex + k) % maxRequests;
        Request& r = requests[i];
        if (r.state == kQueued && !Prepare(i))
        {
            if (r.state == kQueued)
                break; // waiting for its format
            // Prepare ended this request, so the next one gets its turn.
            continue;
        }
        if (r.state == kPlaying)
        {
            Feed(i);
            // Once a request is fed, the loop goes on to the next. Its blocks are then queued
            // behind the current ones before those have played out, which lets Produce go from one
            // to the other within a call.
            if (r.state == kPlaying)
                break; // later requests wait until this one has everything queued
        }
    }
    // The voice's priority reaches the readers.
    if (voice != nullptr)
        priorityNow = voice->priority;
    // Sent only when it changes, and only to requests that are live and have a reader.
    if (priorityNow != priorityApplied)
    {
        for (uint32_t i = 0; i < maxRequests; ++i)
            if (SapLive(requests[i]) && side->details[i].reader != nullptr)
                side->details[i].reader->SetPriority(priorityNow);
        priorityApplied = priorityNow;
    }
    // Anything in a decode slot, in a posted command or in the ring keeps the player busy, so an
    // expel cannot overtake a play that was sent before it.
    bool busy = slotFree != kDecodeSlots || side->pending != 0 || side->preparing != 0;
    for (uint32_t i = 0; i < maxRequests; ++i)
        busy |= SapLive(requests[i]);
    if (!busy)
    {
        // An expel noted earlier takes effect only here, after the queued requests have played
        // out.
        active = 0;
        if (expelRequested && voice != nullptr)
        {
            expelRequested = 0;
            voice->Finish();
        }
    }
}

void SamplePlayer::ServiceAll(void* context, float)
{
    auto* shared = static_cast<SamplePlayerShared*>(context);
    // A player on the list always has a side: Construct links it after setting one, and OnRelease
    // unlinks it before freeing.
    for (SamplePlayer* p = shared->head; p != nullptr; p = p->side->next)
        p->Service();
}

// Only notes how many frames are wanted, held to 0..kMixBlockFrames, for Produce to fill.
int32_t SamplePlayer::Pull(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    static_cast<SamplePlayer*>(instance)->framesWanted = uint16_t(std::clamp(frames, 0, int32_t(kMixBlockFrames)));
    return 0;
}

void SamplePlayer::UpdateAttributes()
{
    Request& r = Requests()[playIndex];
    // A queued request has no rate yet, so the attributes keep their previous values until Prepare
    // is through with it.
    if (!SapLive(r) || r.state == kQueued)
    {
        // Only once no play is still on its way may the last handle count as passed.
        if (!SapLive(r) && side->pending == 0)
        {
            // The half puts the value between the last handle and the next. With lastIssued 3 it
            // becomes 3.5, so request 3 counts as done and the player as idle, while a request 4
            // issued later does not.
            attributeValues[kCurrentRequest] = ValueCell::FromFloat(side->lastIssued + 0.5f);
            attributeValues[kPosition] = ValueCell::FromFloat(0.0f);
            attributeValues[kLength] = ValueCell::FromFloat(0.0f);
            attributeValues[kTimeRemaining] = ValueCell::FromFloat(0.0f);
            attributeValues[kPercentComplete] = ValueCell::FromFloat(100.0f);
        }
        return;
    }
    const float rate = r.sampleRate > 0.0f ? r.sampleRate : 48000.0f;
    const float position = float(r.frames) / rate;
    attributeValues[kCurrentRequest] = ValueCell::FromFloat(r.handle);
    attributeValues[kPosition] = ValueCell::FromFloat(position);
    // A known length gives times and a percentage: 24000 of 96000 frames at 48000 Hz are position
    // 0.5, length 2, remaining 1.5 and 25 percent. An unknown length shows as -1 with 0 percent.
    if (r.length >= 0)
    {
        const float length = float(r.length) / rate;
        attributeValues[kLength] = ValueCell::FromFloat(length);
        attributeValues[kTimeRemaining] = ValueCell::FromFloat(length - position);
        attributeValues[kPercentComplete] = ValueCell::FromFloat(length > 0.0f ? position * 100.0f / length : 100.0f);
    }
    else
    {
        attributeValues[kLength] = ValueCell::FromFloat(-1.0f);
        attributeValues[kTimeRemaining] = ValueCell::FromFloat(-1.0f);
        attributeValues[kPercentComplete] = ValueCell::FromFloat(0.0f);
    }
}

uint32_t SamplePlayer::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    return mixer->HandOnProduced(Produce(instance, mixer));
}

// Fills the wanted frames from the request at playIndex and moves on to the next when one ends.
// Returns 1 if it gave frames, announced a format or had none to give, and 0 if frames were wanted
// but nothing came.
uint32_t SamplePlayer::Produce(PlugIn* instance, mixer::Mixer* mixer)
{
    auto* p = static_cast<SamplePlayer*>(instance);
    const uint32_t wanted = p->framesWanted;
    mixer->framesProduced = 0;
    mixer->channelCount = p->announcedChannels;
    mixer->producedRate = p->announcedRate;
    SampleBuffer* out = mixer->output;
    if (p->side == nullptr)
        return wanted == 0 ? 1 : 0;
    // The fade after a stop.
    if (p->declickLeft > 0)
    {
        // The fade can take several calls. This branch returns, so new requests wait until it has
        // reached 0.
        const uint32_t n = std::min<uint32_t>(p->declickLeft, wanted);
        const uint32_t channels = std::min<uint32_t>(p->announcedChannels, out->channelCount);
        for (uint32_t c = 0; c < channels; ++c)
        {
            float& last = p->LastSamples()[c];
            // Each call goes on from where the last one stopped. With 8 frames left and 4 wanted,
            // the row gets 7/8, 6/8, 5/8 and 4/8 of the start value; the next call starts at that
            // 4/8 with 4 left and ends at 0.
            const float start = last;
            const float left = float(p->declickLeft);
            float* row = out->Channel(c);
            for (uint32_t f = 0; f < n; ++f)
            {
                // Straight down to exactly 0 at the ramp's last frame.
                last = start * (left - 1.0f - float(f)) / left;
                row[f] = last;
            }
            if (p->declickLeft <= n)
                last = 0.0f;
        }
        p->declickLeft = uint8_t(p->declickLeft - n);
        if (p->declickLeft == 0)
            p->declickActive = 0;
        mixer->framesProduced = n;
        mixer->channelCount = uint8_t(channels);
        p->UpdateAttributes();
        return n > 0 || wanted == 0 ? 1 : 0;
    }
    Request* requests = p->Requests();
    uint32_t produced = 0;
    bool any = false;
    for (uint32_t guard = 0; guard < p->maxRequests + 1u && produced < wanted; ++guard)
    {
        Request* r = &requests[p->playIndex];
        if (r->state == kDone)
        {
            p->playIndex = uint8_t((p->playIndex + 1) % p->maxRequests);
            continue;
        }
        // A request that is still queued, or a free place, has nothing to play yet.
        if (r->state != kPlaying && r->state != kFed)
            break;
        // A new format is announced with no frames; the next call plays.
        if (produced == 0 && (r->sampleRate != p->announcedRate || r->channels != p->announcedChannels))
        {
            // Stored before returning, so the next call finds the format equal and goes on to
            // play.
            p->announcedRate = r->sampleRate;
            p->announcedChannels = r->channels;
            mixer->producedRate = r->sampleRate;
            mixer->channelCount = r->channels;
            p->UpdateAttributes();
            return 1;
        }
        if (r->sampleRate != p->announcedRate || r->channels != p->announcedChannels)
            break; // the rest of this frame stays for the next call
        uint32_t zeros = 0;
        if (r->startTime > 0.0)
        {
            // Output frames from the current write position to the start, as produced frames have
            // already passed. At 48000 Hz a start 2 ms ahead is about 96 frames away; one 6 ms
            // ahead is 288, beyond this mix frame, and is looked at again in the next call.
            const double delay = (r->startTime - mixer->time) * double(mixer->OutputRate()) - double(produced);
            if (delay >= double(kMixBlockFrames))
                break;
            // Silence fills the gap up to the start. The delay is in output frames, so rateRatio
            // turns it into frames at the request's own rate. A start that has already passed gets
            // no zeros.
            if (delay > 0.0)
                zeros = std::min<uint32_t>(uint32_t(delay * double(mixer->rateRatio)), wanted - produced);
            // Zero means that the request has begun: the wait is not applied again, and
            // SapModifyStartCommand no longer changes it.
            r->startTime = 0.0;
        }
        for (uint32_t c = 0; c < r->channels && c < out->channelCount; ++c)
            std::fill(out->Channel(c) + produced, out->Channel(c) + produced + zeros, 0.0f);
        produced += zeros;
        any |= zeros > 0;
        if (r->delay)
        {
            // A delay outputs zeros for its length.
            const uint32_t left = uint32_t(std::max(r->length - int32_t(r->frames), 0));
            const uint32_t n = std::min(left, wanted - produced);
            for (uint32_t c = 0; c < r->channels && c < out->channelCount; ++c)
                std::fill(out->Channel(c) + produced, out->Channel(c) + produced + n, 0.0f);
            produced += n;
            r->frames += n;
            any |= n > 0;
            // A delay that ends inside the frame lets the next request start in the same call,
            // right after the last zero. A longer one has filled the frame and goes on in the next
            // call.
            if (r->frames >= uint32_t(std::max(r->length, 0)))
            {
                r->state = kDone;
                p->playIndex = uint8_t((p->playIndex + 1) % p->maxRequests);
                continue;
            }
            break;
        }
        // The oldest submitted block of this request.
        DecodeSlot* slot = nullptr;
        for (uint32_t k = 0; k < kDecodeSlots; ++k)
        {
            DecodeSlot& s = p->slots[p->slotRead];
            // The state is tested before the indices are compared, because slotRead equals
            // slotWrite both when the ring is empty and when it is full.
            if (s.state == kSlotSubmitted || s.state == kSlotDecoding)
            {
                // The slots are in playing order, so if the oldest block belongs to another
                // request, this one has none queued.
                if (s.request == p->playIndex)
                    slot = &s;
                break;
            }
            if (p->slotRead == p->slotWrite)
                break;
            p->slotRead = uint8_t((p->slotRead + 1) % kDecodeSlots);
        }
        if (slot == nullptr)
        {
            if (r->state == kFed)
            {
                // Everything it had is played.
                r->state = kDone;
                p->playIndex = uint8_t((p->playIndex + 1) % p->maxRequests);
                continue;
            }
            break; // starved
        }
        // The decoder may use the area at the old position as its work space, so the mixer's
        // pointer is moved past it for the read and put back afterwards. The size is rounded up to
        // 128 bytes: 1000 becomes 1024.
        uint8_t* const scratch = mixer->scratchCurrent;
        if (scratch != nullptr)
            mixer->scratchCurrent = scratch + ((uint32_t(r->scratchBytes) + 127u) & ~127u);
        // Never reads across a block's end, so each frame is booked to the slot it came from.
        const uint32_t n = std::min(wanted - produced, slot->frames - slot->consumed);
        uint32_t decoded = 0;
        if (n > 0)
        {
            // A view whose samples begin after what has been produced so far, so the decoder
            // appends instead of overwriting.
            SampleBuffer rest = *out;
            rest.samples = out->samples + produced;
            decoded = r->decoder->Read(&rest, n);
        }
        mixer->scratchCurrent = scratch;
        slot->state = kSlotDecoding;
        if (decoded > 0)
        {
            // The last frame of each channel is kept as the level from which a fade starts if a
            // stop follows.
            for (uint32_t c = 0; c < r->channels && c < p->outputChannels && c < out->channelCount; ++c)
                p->LastSamples()[c] = out->Channel(c)[produced + decoded - 1];
            p->declickActive = 1;
        }
        produced += decoded;
        any |= decoded > 0;
        r->frames += decoded;
        slot->consumed += decoded;
        if (slot->consumed >= slot->frames)
        {
            // Only marked here. Service gives the block back to its reader and frees the slot.
            slot->state = kSlotConsumed;
            p->slotRead = uint8_t((p->slotRead + 1) % kDecodeSlots);
        }
        // The decoder had nothing to give, so another round would ask for the same block again.
        if (decoded == 0)
            break;
    }
    if (produced > 0)
    {
        mixer->framesProduced = produced;
        mixer->channelCount = p->announcedChannels;
        mixer->producedRate = p->announcedRate;
        // The time at which this output ends; kEventIsIdle measures the idle time from it.
        p->lastOutputTime = mixer->time + double(produced) / double(mixer->OutputRate());
    }
    p->UpdateAttributes();
    return any || wanted == 0 ? 1 : 0;
}
} // namespace ko::audio::core
