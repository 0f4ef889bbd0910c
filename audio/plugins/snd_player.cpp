/*
 * Plays queued requests whose data lies in RAM, in a stream, or in both (storage type 2). Control
 * events append commands; the play command fills the next entry of the request ring and the stream
 * entry of the same index in shared. Service, run by the timer, reads headers, creates decoders
 * and submits data blocks, and Pull and Process turn the submitted blocks into samples. The two
 * sides meet in the request states and the block slots: Produce marks slots consumed and requests
 * finished, and Service gives back their chunks and retires them in ring order.
 */
#include "audio/plugins/snd_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/audio_startup_values.h"
#include "audio/core/big_endian.h"
#include "audio/core/command_buffer.h"
#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
const EnumValue kSnpBooleanValues[] = {
    {"BOOLEAN_FALSE", "False", nullptr, 0},
    {"BOOLEAN_TRUE", "True", nullptr, 1},
};
const EnumDesc kSnpBooleanEnum = {"Boolean", nullptr, 2, kSnpBooleanValues};
const EnumValue kSnpExpelValues[] = {
    {"EXPELMODE_LIVE", "Live", nullptr, 0},
    {"EXPELMODE_DIE", "Die", nullptr, 1},
};
const EnumDesc kSnpExpelEnum = {"ExpelMode", nullptr, 2, kSnpExpelValues};

const ValueInfo kSnpInfos[] = {
    {"CONSTRUCTORPARAM_MAXREQUESTS", "Max queue requests", nullptr, 1.0, 255.0, nullptr},
    {"ATTRIBUTE_GETCURRENTREQUEST", "Current request", nullptr, 0.0, 4194304.0, nullptr},
    {"ATTRIBUTE_GETSAMPLEPOSITION", "Sample position", nullptr, 0.0, 2251799813685248.0, nullptr},
    {"ATTRIBUTE_GETSAMPLELENGTH", "Sample length", nullptr, 0.0, 2251799813685248.0, nullptr},
    {"ISREQUESTDONEPARAM_REQUESTHANDLE", "Request handle", nullptr, 0.0, 4194304.0, nullptr},
    {"ISREQUESTDONEPARAM_ISREQUESTDONE", "Is request done", nullptr, 0.0, 1.0, &kSnpBooleanEnum},
    {"GETREQUESTBUFFEREDPARAM_REQUESTHANDLE", "Request handle", nullptr, 0.0, 4194304.0, nullptr},
    {"GETREQUESTBUFFEREDPARAM_STREAMBYTESBUFFERED", "Stream bytes buffered", nullptr, 0.0, 4294967295.0, nullptr},
    {"GETREQUESTBUFFEREDPARAM_ISFULLYBUFFERED", "Is fully buffered", nullptr, 0.0, 1.0, &kSnpBooleanEnum},
    {"MODIFYSTARTTIMEPARAM_STARTTIME", "Start time", nullptr, 0.0, 2251799813685248.0, nullptr},
    {"MODIFYSTARTTIMEPARAM_REQUESTHANDLE", "Request handle", nullptr, 0.0, 4194304.0, nullptr},
    {"PLAY1PARAM_STARTTIME", "Start time", nullptr, 0.0, 2251799813685248.0, nullptr},
    {"PLAY1PARAM_STREAMFILEOFFSET", "Stream file offset", nullptr, 0.0, 2251799813685248.0, nullptr},
    {"PLAY1PARAM_SEEKTIME", "Seek time", "Seeking into gigastream or looped samples is not supported.", 0.0,
     2251799813685248.0, nullptr},
    {"PLAY1PARAM_STREAMFILEPATH", "Stream file path", nullptr, 0.0, 0.0, nullptr},
    {"PLAY1PARAM_RAMDATA", "RAM data", nullptr, 0.0, 0.0, nullptr},
    {"PLAY1PARAM_SEEKTABLE", "Seek table", nullptr, 0.0, 0.0, nullptr},
    {"PLAY1PARAM_STREAMPOOLGUID", "Stream pool GUID", nullptr, 0.0, 4294967295.0, nullptr},
    {"PLAY1PARAM_EXPELMODE", "Expel mode", nullptr, 0.0, 1.0, &kSnpExpelEnum},
    {"PLAY1PARAM_REQUESTHANDLE", "Request handle", nullptr, 0.0, 4194304.0, nullptr},
    {"PLAY1PARAM_SEEKTABLESIZE", "Seek table size", nullptr, 0.0, 4294967295.0, nullptr},
    {"PLAY1PARAM_RAMDATASIZE", "RAM data size", nullptr, 0.0, 4294967295.0, nullptr},
};
// Entry 0 has no names and no parameters. kSnpEvents points at these entries by index, so both
// tables must keep the same order.
const EventInfo kSnpEventInfos[] = {
    {nullptr, nullptr, nullptr, nullptr},
    {"EVENT_STOP", nullptr, "Stop", nullptr},
    {"EVENT_ISREQUESTDONE", "IsRequestDoneParam", "Is request done", nullptr},
    {"EVENT_GETREQUESTBUFFERED", "GetRequestBufferedParam", "Get request buffered", nullptr},
    {"EVENT_MODIFYSTARTTIME", "ModifyStartTimeParam", "Modify start time", nullptr},
    {"EVENT_PLAY1", "Play1Param", "Play",
     "Queues a request behind the ones queued; queuing behind a looping request is not allowed."},
};

// One flat table: 1 constructor row, 3 attributes, then the parameters event by event, 2 + 3 + 2 +
// 11, together 22 rows. The counts in g_snp and kSnpEvents divide it, so a row added here shifts
// those behind it and needs its count changed as well.
ValueDesc g_snpValues[] = {
    // constructor: max queue requests
    Described(MakeValueDesc(0x100, 1.0, 1.0, 255.0), &kSnpInfos[0]),
    // attributes: current request, sample position, sample length
    Described(MakeValueDesc(0x101, 0.0, 0.0, 4194304.0), &kSnpInfos[1]),
    Described(MakeValueDesc(0x10201, 0.0, 0.0, 2251799813685248.0), &kSnpInfos[2]),
    Described(MakeValueDesc(0x10201, 0.0, 0.0, 2251799813685248.0), &kSnpInfos[3]),
    // EVENT_ISREQUESTDONE: handle, done
    Described(MakeValueDesc(0x100, 0.0, 0.0, 4194304.0), &kSnpInfos[4]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kSnpInfos[5]),
    // EVENT_GETREQUESTBUFFERED: handle, bytes buffered, fully buffered
    Described(MakeValueDesc(0x100, 0.0, 0.0, 4194304.0), &kSnpInfos[6]),
    Described(MakeValueDesc(0x101, 0.0, 0.0, 4294967295.0), &kSnpInfos[7]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kSnpInfos[8]),
    // EVENT_MODIFYSTARTTIME: start time, handle
    Described(MakeValueDesc(0x10200, 0.0, 0.0, 2251799813685248.0), &kSnpInfos[9]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 4194304.0), &kSnpInfos[10]),
    // EVENT_PLAY1
    Described(MakeValueDesc(0x10200, 0.0, 0.0, 2251799813685248.0), &kSnpInfos[11]),
    Described(MakeValueDesc(0x200, 0.0, 0.0, 2251799813685248.0), &kSnpInfos[12]),
    Described(MakeValueDesc(0x10200, 0.0, 0.0, 2251799813685248.0), &kSnpInfos[13]),
    Described(MakeValueDesc(0x300, 0.0, 0.0, 0.0), &kSnpInfos[14]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kSnpInfos[15]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kSnpInfos[16]),
    Described(MakeValueDesc(0x500, 0.0, 0.0, 4294967295.0), &kSnpInfos[17]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kSnpInfos[18]),
    Described(MakeValueDesc(0x101, 0.0, 0.0, 4194304.0), &kSnpInfos[19]),
    // the seek table's bytes and the RAM data's bytes (0: not known)
    Described(MakeValueDesc(0x500, 0.0, 0.0, 4294967295.0), &kSnpInfos[20]),
    Described(MakeValueDesc(0x500, 0.0, 0.0, 4294967295.0), &kSnpInfos[21]),
};
const EventDesc kSnpEvents[] = {{0, &kSnpEventInfos[0]},
                                {0, &kSnpEventInfos[1]},
                                {2, &kSnpEventInfos[2]},
                                {3, &kSnpEventInfos[3]},
                                {2, &kSnpEventInfos[4]},
                                {int32_t(SndPlayer1::kPlayParamCount), &kSnpEventInfos[5]}};
const int8_t kSnpChannels[] = {0, kChannelsOpen, kChannelsEnd, kChannelsEnd};
const ProcessTable kSnpProcess = {nullptr, SndPlayer1::Pull, SndPlayer1::Process};
PlugInDescriptor g_snp = {"SndPlayer1", SndPlayer1::GetInstanceSize, SndPlayer1::Construct, &kSnpProcess,
                          kSnpChannels, g_snpValues, kSnpEvents, nullptr, nullptr, PlugInId("SnP1"),
                          kKindPlayer, 1, 3, 6, 0, 1, 0};
const PlugInOperations kSnpOperations = {SndPlayer1::OnRelease, SndPlayer1::OnEvent, PlugInQueryZero,
                                         PlugInDestroyBase};
constexpr float kHandleLimit = float(kPluginDescriptorValue);
// Stands in a request's failure field until Prepare has made a decoder, which sets the field to 0.
constexpr uint32_t kNoDecoderMarker = 255;
constexpr uint32_t kHeaderBytesMost = 4 + 20; // an 'H' block header and every optional field

// A record of varying length: the path text runs on past the 8 bytes declared at the end. size
// therefore holds the bytes really appended, and PlayCommand returns it so that the buffer can
// step to the next record.
struct PlayRecord
{
    CommandHandler handler;
    SndPlayer1* player;
    double startTime;
    double fileOffset;
    double seekTime;
    const uint8_t* ram;
    const uint8_t* seekTable;
    uint32_t seekTableBytes;
    uint32_t ramBytes;
    uint32_t poolGuid;
    uint32_t size;
    uint32_t expelMode;
    float handle;
    uint32_t pathLength; // 0 when no path
    char path[8];
};
struct StartTimeRecord
{
    CommandHandler handler;
    SndPlayer1* player;
    double startTime;
    float handle;
    uint32_t padding;
};

uint32_t RoundUp8(uint32_t v)
{
    return (v + 7u) & ~7u;
}

uint32_t LastSampleBytes(uint32_t channels)
{
    return RoundUp8(channels * uint32_t(sizeof(float)));
}

bool Live(const SndPlayerRequest& r)
{
    return r.state != SndPlayerRequest::kFree && r.state != SndPlayerRequest::kFinished;
}

// The boundary function of a stream by its version, in the stream layer's form.
uint32_t Version0Blocks(const uint8_t* data, uint32_t available, uint32_t, void*, uint32_t* out)
{
    return SndVersion0Boundary(data, available, out);
}
uint32_t Version1Blocks(const uint8_t* data, uint32_t available, uint32_t, void*, uint32_t* out)
{
    return SndVersion1Boundary(data, available, out);
}
BlockBoundaryFunction BoundaryOf(uint8_t version)
{
    return version == 0 ? &Version0Blocks : &Version1Blocks;
}

// A block's size and samples from its header; false for a block that cannot be walked (a size
// below its own header). kind is 'D' for every version 0 block.
struct BlockInfo
{
    uint32_t size;
    uint32_t samples;
    uint8_t kind;
    bool last;
    uint32_t headerBytes;
};
// Version 0 starts with a big-endian word: the top bit marks the last block, the other 31 are the
// size, so 0x80000400 is a last block of 1024 bytes. Version 1 has a kind letter and a 24-bit
// size. On false, info can be partly filled: SubmitNext still looks at the kind, but size and
// samples must not be used to walk on.
bool ReadBlock(const uint8_t* block, uint64_t available, uint8_t version, BlockInfo* info)
{
    *info = BlockInfo{};
    if (available < (version == 0 ? 8u : 4u))
        return false;
    if (version == 0)
    {
        const uint32_t word = LoadBigEndian32(block);
        info->size = word & 0x7FFFFFFFu;
        info->last = (word & 0x80000000u) != 0;
        info->kind = 'D';
        info->headerBytes = 8;
        if (info->size < 8)
            return false;
        info->samples = LoadBigEndian32(block + 4);
        return info->size <= available;
    }
    info->kind = block[0];
    info->size = uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
    info->last = info->kind == 'E';
    info->headerBytes = info->kind == 'D' ? 8 : 4;
    info->samples = 0;
    if (info->kind != 'D' && info->kind != 'E' && info->kind != 'H' && info->kind != 'U')
        return false;
    // A size below the header, above all 0, would leave a walk standing on the same block for
    // ever; one beyond the available bytes would lead it out of the data.
    if (info->size < info->headerBytes || info->size > available)
        return false;
    if (info->kind == 'D')
        info->samples = LoadBigEndian32(block + 4);
    return true;
}

// Bytes of the RAM part from a block on; unbounded when the size is not known.
uint64_t RamLeft(const SndPlayerStream& s, const uint8_t* block)
{
    if (s.ramEnd == nullptr)
        return UINT64_MAX;
    return block <= s.ramEnd ? uint64_t(s.ramEnd - block) : 0;
}

// base + offset inside the RAM part; null past its end when its size is known.
const uint8_t* RamAt(const SndPlayerStream& s, const uint8_t* base, uint32_t offset)
{
    // The base is tested first, because a negative difference cast to unsigned would look like a
    // huge room. An offset that lands exactly on the end is let through and then has 0 bytes left.
    if (s.ramEnd != nullptr && (base > s.ramEnd || offset > uint64_t(s.ramEnd - base)))
        return nullptr;
    return base + offset;
}

// The path in the command record cannot be relied on after the command has run, while a looping
// stream needs it again for later reads, so the stream entry owns a copy until Retire frees it.
// Null on a failed allocation makes PlayCommand drop the request.
char* CopyPath(System* system, const char* path, uint32_t length)
{
    auto* copy = static_cast<char*>(system->allocator->Allocate(length + 1, "SndPlayer1 StreamLoopFileName", 0, 16, 0));
    if (copy != nullptr)
    {
        std::memcpy(copy, path, length);
        copy[length] = 0;
    }
    return copy;
}
} // namespace

PlugInDescriptor& SndPlayer1::Descriptor() { return g_snp; }

// The requests lie in the instance's own memory: the object, then one float per output channel
// rounded up to 8 bytes, then the ring. GetInstanceSize adds up the same three parts, so a change
// of layout has to be made in both.
SndPlayerRequest* SndPlayer1::Requests()
{
    return reinterpret_cast<SndPlayerRequest*>(reinterpret_cast<uint8_t*>(this + 1) +
                                               LastSampleBytes(outputChannels));
}

uint32_t SndPlayer1::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    const double value = plugInSpec->constructorCells != nullptr ? double(plugInSpec->constructorCells[0].AsFloat()) : 1.0;
    // Rounded and limited to 1..255 in the same way as in Construct: 0.4 gives 1, 300 gives 255.
    // If the two differed, Construct could set up more requests than the memory holds.
    const uint32_t max = uint32_t(std::clamp(std::lround(value), 1l, 255l));
    return uint32_t(sizeof(SndPlayer1)) + LastSampleBytes(plugInSpec->outputChannels) +
           max * uint32_t(sizeof(SndPlayerRequest));
}

bool SndPlayer1::Construct(PlugIn* instance, const ValueCell* cells)
{
    auto* p = static_cast<SndPlayer1*>(instance);
    p->operations = &kSnpOperations;
    const double value = cells != nullptr ? double(cells[0].AsFloat()) : 1.0;
    p->maxRequests = uint8_t(std::clamp(std::lround(value), 1l, 255l));
    p->attributes = p->attributeValues;
    p->attributeValues[0] = ValueCell::FromFloat(0.0f);
    p->attributeValues[1] = ValueCell::FromDouble(0.0);
    p->attributeValues[2] = ValueCell::FromDouble(0.0);
    p->timer = TimerClient{};
    for (BlockSlot& s : p->slots)
        s = BlockSlot{};
    p->currentHandle = p->currentRate = 0.0f;
    p->position = p->currentCount = 0;
    p->lastProcessed = p->lastAccepted = 0.0f;
    p->announcedRate = p->system->sampleRate;
    p->announcedChannels = p->outputChannels;
    p->framesWanted = 0;
    p->declickChannels = p->outputChannels;
    p->writeIndex = p->retireIndex = p->playIndex = 0;
    p->declickActive = p->declickLeft = 0;
    p->slotWrite = p->slotRead = p->slotRelease = 0;
    p->stopping = p->timerRegistered = p->positionStarted = 0;
    p->carried = nullptr;
    p->carriedStream = nullptr;
    SndPlayerRequest* requests = p->Requests();
    for (uint32_t i = 0; i < p->maxRequests; ++i)
    {
        requests[i] = SndPlayerRequest{};
        requests[i].failure = kNoDecoderMarker;
        requests[i].loopStart = -1;
    }
    for (uint32_t c = 0; c < p->outputChannels; ++c)
        p->LastSamples()[c] = 0.0f;
    // One stream entry per request, reached by the same index as the ring. The memset leaves the
    // last issued handle and the pending plays at 0.
    const uint32_t bytes = uint32_t(offsetof(SndPlayerShared, streams)) + p->maxRequests * uint32_t(sizeof(SndPlayerStream));
    p->shared = static_cast<SndPlayerShared*>(p->system->allocator->Allocate(bytes, "SndPlayer1 external buffer", 0, 16, 0));
    if (p->shared == nullptr)
        return false;
    std::memset(static_cast<void*>(p->shared), 0, bytes);
    // Registered last, since Service works on shared and the requests. A true result means failure
    // here: the memory is freed again and timerRegistered stays 0, so OnRelease has nothing left
    // to undo.
    if (p->system->AddTimerClient(&p->timer, &Service, p, "SndPlayer", 1, 0))
    {
        p->system->allocator->Free(p->shared, 0);
        p->shared = nullptr;
        return false;
    }
    p->timerRegistered = 1;
    return true;
}

// StopAll needs shared to give back chunks, streams and paths, so it comes first; the timer is
// removed before shared is freed, because Service reads it. The null and zero checks let it run
// after a failed Construct or a second time.
void SndPlayer1::OnRelease(PlugIn* instance)
{
    auto* p = static_cast<SndPlayer1*>(instance);
    if (p->shared != nullptr)
        p->StopAll();
    if (p->timerRegistered)
        p->system->RemoveTimerClient(&p->timer);
    p->timerRegistered = 0;
    if (p->shared != nullptr)
        p->system->allocator->Free(p->shared, 0);
    p->shared = nullptr;
}

bool SndPlayer1::GetFileInfo(const uint8_t* header, uint32_t size, uint32_t* channels, float* rate,
                             uint32_t* sampleCount, uint32_t* codec)
{
    SndSampleHeader h;
    if (!ParseSndSampleHeader(header, size, &h))
        return false;
    *channels = h.channels;
    *rate = h.sampleRate;
    *sampleCount = h.sampleCount;
    *codec = h.codec;
    return true;
}

// Play, stop and the change of a start time are put into the command buffer and take effect when
// it runs. The two queries answer at once by writing into args, from the player's present state.
void SndPlayer1::OnEvent(PlugIn* instance, uint32_t event, ValueCell* args)
{
    auto* p = static_cast<SndPlayer1*>(instance);
    CommandBuffer& buffer = p->system->commandBuffer;
    SndPlayerShared& shared = *p->shared;
    switch (event)
    {
    case kEventPlay1:
    {
        // The handle is issued and returned before the request is known to fit, so the caller has
        // a number to ask about even if the play is dropped.
        shared.lastIssued += 1.0f;
        if (shared.lastIssued > kHandleLimit)
            shared.lastIssued = 1.0f;
        const float handle = shared.lastIssued;
        args[kPlayRequestHandle] = ValueCell::FromFloat(handle);
        const char* path = args[kPlayStreamFilePath].AsText();
        const size_t length = path != nullptr ? std::strlen(path) : 0;
        // A path the file layer cannot hold is never queued: the request counts as done.
        if (length > kMaxPathLength)
            return;
        // With 8-byte pointers path starts at offset 84, so a path of 20 characters needs 84 + 20
        // + 1 = 105 bytes, rounded up to 112. A short path still takes the full struct.
        const uint32_t size = RoundUp8(uint32_t(offsetof(PlayRecord, path)) + uint32_t(length) + 1);
        auto* c = static_cast<PlayRecord*>(buffer.Append(std::max<uint32_t>(size, sizeof(PlayRecord))));
        if (c == nullptr)
            return;
        // Counted up after the append has succeeded, because PlayCommand counts it down. While it
        // is above 0 Service does not report the last issued handle as current, which would make a
        // play still waiting look done.
        ++shared.pendingPlays;
        c->handler = &PlayCommand;
        c->player = p;
        c->startTime = args[kPlayStartTime].AsDouble();
        c->fileOffset = args[kPlayStreamFileOffset].AsDouble();
        c->seekTime = args[kPlaySeekTime].AsDouble();
        c->ram = static_cast<const uint8_t*>(args[kPlayRamData].AsPointer());
        c->seekTable = static_cast<const uint8_t*>(args[kPlaySeekTable].AsPointer());
        c->seekTableBytes = args[kPlaySeekTableSize].AsUnsigned();
        c->ramBytes = args[kPlayRamDataSize].AsUnsigned();
        c->poolGuid = args[kPlayStreamPoolGuid].AsUnsigned();
        c->size = std::max<uint32_t>(size, sizeof(PlayRecord));
        c->expelMode = uint32_t(std::lround(std::clamp(double(args[kPlayExpelMode].AsFloat()), 0.0, 1.0)));
        c->handle = handle;
        c->pathLength = uint32_t(length);
        if (length > 0)
            std::memcpy(c->path, path, length);
        c->path[length] = 0;
        return;
    }
    case kEventStop: buffer.AppendWord(&StopCommand, p); return;
    case kEventModifyStartTime:
        if (auto* c = buffer.Append<StartTimeRecord>())
            *c = {&ModifyStartTimeCommand, p, args[0].AsDouble(), args[1].AsFloat(), 0};
        return;
    case kEventIsRequestDone:
    {
        // If handle 1 is playing, 2 is accepted and 3 finds the ring full, lastAccepted is 2 and
        // lastProcessed 3: the query gives done for 3 and not done for 2.
        const float h = args[0].AsFloat();
        const float current = p->attributeValues[0].AsFloat();
        const bool ended = p->attributeValues[2].AsDouble() == 0.0;
        // Before the current one, the current one once it has ended, or one the play command
        // dropped (processed after the last it accepted).
        const bool done = h < current || (h == current && ended) || (h > p->lastAccepted && h <= p->lastProcessed);
        args[1] = ValueCell::FromFloat(done ? 1.0f : 0.0f);
        return;
    }
    case kEventGetRequestBuffered:
    {
        const float h = args[0].AsFloat();
        float bytes = 0.0f;
        bool full = false;
        SndPlayerRequest* requests = p->Requests();
        for (uint32_t i = 0; i < p->maxRequests; ++i)
        {
            if (!Live(requests[i]) || requests[i].handle != h)
                continue;
            const SndPlayerStream& s = p->StreamOf(i);
            if (s.storageType == 0)
            {
                full = true;
                break;
            }
            // Chunks already submitted but not yet given back count together with what the stream
            // still holds for this read.
            bytes = float(s.streamBytes + GetBufferedSize(s.stream, s.read));
            const uint32_t state = GetReadState(s.stream, s.read);
            const int32_t streamState = GetStreamState(s.stream);
            full = s.stream == nullptr || state == kReadFinished || state == kReadFailed ||
                   streamState != kStreamBusy;
            break;
        }
        args[1] = ValueCell::FromFloat(bytes);
        args[2] = ValueCell::FromFloat(full ? 1.0f : 0.0f);
        return;
    }
    default: return;
    }
}

// Fills the ring entry at writeIndex. The early returns leave it free and do not advance
// writeIndex, so the next play uses the same entry; the handle is then in lastProcessed but not in
// lastAccepted, which makes the query report it as done. Each path returns the record's size, or
// the buffer would lose its place.
uint32_t SndPlayer1::PlayCommand(void* record)
{
    auto* c = static_cast<PlayRecord*>(record);
    SndPlayer1* p = c->player;
    SndPlayerShared& shared = *p->shared;
    if (shared.pendingPlays > 0)
        --shared.pendingPlays;
    p->lastProcessed = c->handle;
    const uint32_t index = p->writeIndex;
    SndPlayerRequest& r = p->Requests()[index];
    // The ring is full when the entry to write is not free yet; a finished request also blocks it
    // until Service has retired it.
    if (r.state != SndPlayerRequest::kFree)
        return c->size;
    SndPlayerStream& s = p->StreamOf(index);
    r = SndPlayerRequest{};
    r.startTime = c->startTime;
    r.handle = c->handle;
    r.failure = kNoDecoderMarker;
    s = SndPlayerStream{};
    s.fileOffset = c->fileOffset;
    s.expelMode = uint8_t(c->expelMode);

    SndSampleHeader h;
    if (c->ram != nullptr && c->ramBytes != 0)
        s.ramEnd = c->ram + c->ramBytes;
    if (c->ram != nullptr)
        s.headerKnown =
            ParseSndSampleHeader(c->ram, c->ramBytes != 0 ? std::min(c->ramBytes, kHeaderBytesMost) : kHeaderBytesMost, &h)
                ? 1
                : 0;
    if (c->ram != nullptr && !s.headerKnown)
        return c->size; // an unreadable header plays nothing
    // Seconds turn into samples by the sample rate, and a plain stream's header has not arrived
    // yet. A seek table whose first byte is 1 can bring the header along. firstBlock is cleared
    // because it would point into the table, and headerKnown keeps Prepare from waiting for a
    // header block.
    if (c->seekTime > 0.0 && h.channels == 0 && c->seekTable != nullptr && c->seekTable[0] == 1)
        if (const uint8_t* embedded = GetEmbeddedHeader(c->seekTable, c->seekTableBytes))
            if (ParseSndSampleHeader(embedded, std::min<uint32_t>(kHeaderBytesMost,
                                                                  uint32_t(c->seekTable + c->seekTableBytes - embedded)),
                                     &h))
            {
                h.firstBlock = nullptr;
                s.headerKnown = 1;
            }
    r.sampleRate = h.sampleRate;
    r.sampleCount = int32_t(h.sampleCount);
    r.loopStart = h.loopStart;
    r.channels = h.channels;
    s.codec = h.codec;
    s.storageType = h.storageType;
    s.version = h.version;
    s.ramSampleCount = h.ramSampleCount;
    s.loopByteOffset = int32_t(h.loopByteOffset);
    s.firstBlock = h.firstBlock;

    // Seeks: none into looping or gigastream samples.
    double seek = std::trunc(double(h.sampleRate) * c->seekTime);
    if (!(seek > 0.0) || h.storageType == 2 || h.loopStart >= 0)
        seek = 0.0;
    // Limited before the cast, as a huge seek time would not fit. 1.5 seconds at 48000 Hz give
    // 72000; a position at or past the sample count plays nothing.
    const int64_t seekSamples = int64_t(std::min(seek, 2147483647.0));
    if (int64_t(r.sampleCount) <= seekSamples)
        return c->size;
    s.newSound = 1;
    if (seekSamples > 0 && c->seekTable != nullptr && c->seekTableBytes > 0)
    {
        SeekPosition found{};
        FindSeekPosition(&found, c->seekTable, c->seekTableBytes, int32_t(seekSamples));
        if (found.header == nullptr)
            return c->size; // a position the table does not reach
        // The table leads to a block at or before the target, and the rest is decoded and thrown
        // away: for 72000 with a block that starts at 71680, firstBlockSample is 71680 and the
        // drop 320. Produce adds the two to get the starting position.
        r.seekOffset = uint32_t(std::max(found.drop, 0));
        r.drop = r.seekOffset;
        r.firstBlockSample = uint32_t(std::max(found.firstSample, 0));
        // Counts from the sample's start, not from the seek, so that SubmitNext can compare it
        // with the sample count.
        s.samplesSubmitted = r.firstBlockSample;
        s.seekByteOffset = uint32_t(std::max(found.aSum, 0));
        s.newSound = found.last;
    }
    else if (seekSamples > 0)
    {
        // No table: decoded from the start and dropped up to the position.
        r.seekOffset = r.drop = uint32_t(seekSamples);
    }

    const bool fromRam = h.storageType == 0 || (h.version == 1 && c->pathLength == 0);
    if (fromRam || h.storageType == 2)
    {
        if (s.firstBlock == nullptr)
            return c->size; // nothing in RAM to walk
        s.currentBlock = RamAt(s, s.firstBlock, fromRam ? s.seekByteOffset : 0);
        // Without a loop byte offset the loop block is found by walking the blocks.
        s.loopBlock = h.version == 1 && h.loopStart >= 0 && h.loopByteOffset != 0
                          ? RamAt(s, s.firstBlock, h.loopByteOffset)
                          : nullptr;
    }
    if (!fromRam)
    {
        s.pool = FindPool(c->poolGuid);
        // The owner value comes back in Evicted, which stops this whole player. Without a slot or
        // a path the request is dropped and its stream entry cleared.
        s.poolSlot = OpenSlot(s.pool, p->voice != nullptr ? p->voice->priority : 100.0f, &Evicted, uintptr_t(p));
        if (s.poolSlot == nullptr || c->pathLength == 0)
        {
            CloseSlot(s.poolSlot);
            s = SndPlayerStream{};
            return c->size;
        }
        s.stream = s.poolSlot->stream;
        s.path = CopyPath(p->system, c->path, c->pathLength);
        if (s.path == nullptr)
        {
            CloseSlot(s.poolSlot);
            s = SndPlayerStream{};
            return c->size;
        }
        // When the loop of a storage type 2 sample starts in its RAM part, no read is begun here;
        // SubmitNext begins it once the RAM part has been walked.
        const bool loopInRam = h.storageType == 2 && h.loopStart >= 0 && uint32_t(h.loopStart) < h.ramSampleCount;
        if (h.storageType != 2 || !loopInRam)
        {
            const uint64_t at = uint64_t(std::max(c->fileOffset, 0.0)) + (h.storageType == 2 ? 0 : s.seekByteOffset);
            s.read = Read(s.stream, s.path, at, BoundaryOf(h.version), nullptr);
        }
        s.streaming = h.storageType == 2 ? 0 : 1;
    }
    // Set after the entry is complete: Service and Produce do not work on a free entry, and from
    // here on they may use this one.
    r.state = SndPlayerRequest::kQueued;
    p->writeIndex = uint8_t((p->writeIndex + 1) % p->maxRequests);
    p->lastAccepted = c->handle;
    return c->size;
}

uint32_t SndPlayer1::StopCommand(void* record)
{
    static_cast<SndPlayer1*>(static_cast<WordCommand*>(record)->word)->StopAll();
    return uint32_t(sizeof(WordCommand));
}

uint32_t SndPlayer1::ModifyStartTimeCommand(void* record)
{
    auto* c = static_cast<StartTimeRecord*>(record);
    SndPlayer1* p = c->player;
    SndPlayerRequest* requests = p->Requests();
    for (uint32_t i = 0; i < p->maxRequests; ++i)
        if (Live(requests[i]) && requests[i].handle == c->handle)
        {
            // A start that has already passed is left alone; Produce also sets the time to 0 once
            // the sound begins, so a playing request cannot be moved.
            if (p->system->GetTime() < requests[i].startTime)
                requests[i].startTime = c->startTime;
            break;
        }
    return uint32_t(sizeof(StartTimeRecord));
}

void SndPlayer1::Evicted(uintptr_t owner)
{
    reinterpret_cast<SndPlayer1*>(owner)->StopAll();
}

// The chunks and the read go back while the stream entry still names its stream, and the pool slot
// is closed after them. With expel set and the mode at die, the voice is finished too; StopAll
// passes false, so a stop does not end the voice.
void SndPlayer1::Retire(uint32_t index, bool giveBack, bool expel)
{
    SndPlayerRequest& r = Requests()[index];
    SndPlayerStream& s = StreamOf(index);
    if (r.decoder != nullptr)
        DestroyDecoder(r.decoder);
    r.decoder = nullptr;
    for (BlockSlot& slot : slots)
        if (slot.state != kSlotFree && slot.request == index)
        {
            if (giveBack && slot.chunk != nullptr)
                ReleaseRequest(slot.stream, slot.chunk);
            slot = BlockSlot{};
        }
    // What the stream still holds for this request's read goes back with it.
    if (s.stream != nullptr && giveBack)
    {
        if (carried != nullptr && carried->entryHandle == s.read)
        {
            ReleaseRequest(s.stream, carried);
            carried = nullptr;
        }
        CancelRead(s.read, s.stream);
    }
    CloseSlot(s.poolSlot);
    if (s.path != nullptr)
        system->allocator->Free(s.path, 0);
    // Worked out before the next lines clear the expel mode and the state it depends on.
    const bool die = expel && s.expelMode == kExpelDie && r.state != SndPlayerRequest::kFree;
    s = SndPlayerStream{};
    r.state = SndPlayerRequest::kFree;
    r.failure = kNoDecoderMarker;
    if (die && voice != nullptr)
        voice->Finish();
}

void SndPlayer1::StopAll()
{
    stopping = 1;
    SndPlayerRequest* requests = Requests();
    for (uint32_t i = 0; i < maxRequests; ++i)
        if (requests[i].state != SndPlayerRequest::kFree)
            Retire(i, true, false);
    for (BlockSlot& slot : slots)
        slot = BlockSlot{};
    if (carried != nullptr)
        ReleaseRequest(carriedStream, carried);
    carried = nullptr;
    carriedStream = nullptr;
    // With the whole ring and the slots free, the indices can start again at 0 together; Service,
    // PlayCommand and Produce depend on meeting the requests in the same order.
    writeIndex = retireIndex = playIndex = 0;
    slotWrite = slotRead = slotRelease = 0;
    position = 0;
    positionStarted = 0;
    // The fade runs only if samples have gone out since the last fade, otherwise there is no level
    // to come down from.
    declickLeft = declickActive ? uint8_t(kDeclickFrames) : 0;
    stopping = 0;
}

// Gives the next chunk of this request's read, or null. The stream delivers chunks of several
// reads in one sequence, so a chunk may belong to another request: it is then parked in carried,
// and otherRead tells the caller that its own data is over. A parked chunk is looked at before the
// stream and leaves carried when its own request asks.
AudioStreamChunk* SndPlayer1::TakeChunk(uint32_t index, bool* otherRead)
{
    SndPlayerStream& s = StreamOf(index);
    *otherRead = false;
    AudioStreamChunk* chunk = carried;
    if (chunk == nullptr)
        chunk = TakeCompletedData(s.stream);
    else if (carried->entryHandle == s.read)
        carried = nullptr;
    else
        chunk = nullptr;
    if (chunk != nullptr && chunk->entryHandle != s.read)
    {
        // Kept for the request whose read it belongs to.
        carried = chunk;
        carriedStream = s.stream;
        *otherRead = true;
        return nullptr;
    }
    if (chunk == nullptr && carried != nullptr)
        *otherRead = true;
    return chunk;
}

// A block needs a free slot here and a free packet in the decoder's queue, which shows by an
// endFrame of 0. SubmitBlock relies on both.
bool SndPlayer1::HasRoom(uint32_t index)
{
    const PacketQueue* decoder = Requests()[index].decoder;
    return slots[slotWrite].state == kSlotFree && decoder != nullptr &&
           decoder->Slot(decoder->WriteIndex())->endFrame == 0;
}

uint32_t SndPlayer1::FreeSlots() const
{
    return slots[slotWrite].state == kSlotFree ? 1u : 0u;
}

// Produce marks a slot consumed and leaves the release to Service. The min keeps the unsigned byte
// count from wrapping below 0.
void SndPlayer1::ReleaseConsumed()
{
    for (BlockSlot& slot : slots)
        if (slot.state == kSlotConsumed)
        {
            SndPlayerStream& s = StreamOf(slot.request);
            if (slot.chunk != nullptr)
            {
                s.streamBytes -= std::min(s.streamBytes, slot.chunk->length);
                if (!stopping)
                    ReleaseRequest(slot.stream, slot.chunk);
            }
            slot = BlockSlot{};
        }
}

// Expects that HasRoom was true. On true the slot owns the chunk until ReleaseConsumed or Retire
// gives it back; on false the chunk still belongs to the caller, who has to release it. A null
// chunk stands for data in RAM.
bool SndPlayer1::SubmitBlock(uint32_t index, const uint8_t* block, uint32_t size, AudioStreamChunk* chunk,
                             uint32_t drop, uint32_t* samples)
{
    SndPlayerRequest& r = Requests()[index];
    SndPlayerStream& s = StreamOf(index);
    BlockInfo info{};
    // A block with no samples or no payload has nothing to decode: skipped.
    if (!ReadBlock(block, size, s.version, &info) || info.kind != 'D' || info.samples == 0 || info.size <= 8)
        return false;
    BlockSlot* free = &slots[slotWrite];
    const bool first = s.lastSlot == 0;
    const uint8_t continuation = first ? uint8_t(s.newSound ? 0 : 1) : 1;
    const uint8_t* payload = block + 8;
    if (r.decoder->Enqueue(payload, info.size - 8, 0, 0, info.samples, continuation, 0, 0, 0) == nullptr)
        return false; // not reached: HasRoom came first
    *free = BlockSlot{chunk, s.stream, info.samples, 0, std::min(drop, info.samples), kSlotSubmitted,
                      uint8_t(index), uint8_t(first ? 1 : 0)};
    slotWrite = uint8_t((slotWrite + 1) % kBlockSlots);
    // A drop longer than a block is spread over several slots: 2500 with blocks of 1000 samples
    // gives 1000, 1000 and 500.
    r.drop -= std::min(r.drop, free->drop);
    s.lastSlot = 1;
    s.samplesSubmitted += info.samples;
    if (chunk != nullptr)
        s.streamBytes += chunk->length;
    *samples += info.samples;
    return true;
}

// Brings a queued request to prepared. False with the state still queued means that the header has
// not arrived, and Service tries again later; false with the state finished means that it cannot
// play and is retired in its turn.
bool SndPlayer1::Prepare(uint32_t index)
{
    SndPlayerRequest& r = Requests()[index];
    SndPlayerStream& s = StreamOf(index);
    if (!s.headerKnown)
    {
        // The header comes as the stream's first block.
        bool otherRead = false;
        AudioStreamChunk* chunk = TakeChunk(index, &otherRead);
        if (otherRead)
            r.state = SndPlayerRequest::kFinished;
        if (chunk == nullptr)
            return false;
        SndSampleHeader h;
        const bool ok = chunk->length >= 4 && chunk->data[0] == 'H' && ParseSndSampleHeader(chunk->data, chunk->length, &h);
        ReleaseRequest(s.stream, chunk);
        if (!ok)
        {
            r.state = SndPlayerRequest::kFinished;
            return false;
        }
        r.sampleRate = h.sampleRate;
        r.sampleCount = int32_t(h.sampleCount);
        r.loopStart = h.loopStart;
        r.channels = h.channels;
        s.codec = h.codec;
        s.storageType = h.storageType;
        s.loopByteOffset = int32_t(h.loopByteOffset);
        s.headerKnown = 1;
    }
    // More channels than this voice's outputs (or the buffers') play nothing.
    const uint32_t tag = SndCodecTag(s.codec);
    if (tag != 0 && r.channels >= 1 && r.channels <= outputChannels && r.channels <= system->maxBufferChannels &&
        r.sampleRate >= 1.0f)
        r.decoder = CreateDecoder(FindDecoder(system->decoderRegistry, tag), r.channels, uint8_t(kBlockSlots), system);
    if (r.decoder == nullptr)
    {
        r.failure = kNoDecoderMarker;
        r.state = SndPlayerRequest::kFinished;
        return false;
    }
    r.failure = 0;
    r.scratchBytes = uint16_t(std::min<uint32_t>(DecoderWorkSize(r.decoder), 0xFFFF));
    r.state = SndPlayerRequest::kPrepared;
    return true;
}

// Submits at most one data block and returns true when it did. False can mean no room, no data
// yet, or the end of the request; the state tells the end apart, since it is then all submitted.
bool SndPlayer1::SubmitNext(uint32_t index, uint32_t* samples)
{
    SndPlayerRequest& r = Requests()[index];
    SndPlayerStream& s = StreamOf(index);
    const uint32_t end = uint32_t(std::max(r.sampleCount, 0));
    const bool loops = r.loopStart >= 0;
    // Loop restarts and blocks without samples cost a round without submitting; the limit ends the
    // call after 64 of them instead of letting a loop with nothing to decode spin.
    for (uint32_t guard = 0; guard < 64; ++guard)
    {
        if (s.samplesSubmitted >= end)
        {
            // End of data.
            if (!loops)
            {
                r.state = SndPlayerRequest::kAllSubmitted;
                return false;
            }
            s.samplesSubmitted = uint32_t(r.loopStart);
            const bool loopInRam = s.storageType == 0 || (s.storageType == 2 && uint32_t(r.loopStart) < s.ramSampleCount) ||
                                   s.stream == nullptr;
            s.loopDrop = 0;
            if (loopInRam)
            {
                s.streaming = 0;
                // The block holding the loop start, and the samples of it before the loop.
                const uint8_t* b = s.loopBlock != nullptr ? s.loopBlock : s.firstBlock;
                uint32_t at = 0;
                BlockInfo info{};
                // Walks to the block that holds the loop start: with blocks of 1000 samples and a
                // loop start of 2500 it stops at 2000, and loopDrop becomes 500. samplesSubmitted
                // goes back to 2000 as well, as the block is submitted whole.
                if (s.loopBlock == nullptr)
                    while (ReadBlock(b, RamLeft(s, b), s.version, &info) && !info.last &&
                           at + info.samples <= uint32_t(r.loopStart))
                    {
                        at += info.samples;
                        b += info.size;
                    }
                else
                    at = uint32_t(r.loopStart);
                s.currentBlock = b;
                s.loopDrop = uint32_t(r.loopStart) - at;
                s.samplesSubmitted = at;
                // A gigastream whose loop starts in its RAM part reads its stream part again for
                // the walk to go on into (unless the whole sample is in RAM).
                if (s.storageType == 2 && s.stream != nullptr && s.ramSampleCount < end)
                    s.read = Read(s.stream, s.path,
                                  uint64_t(std::max(s.fileOffset, 0.0)) + uint32_t(s.loopByteOffset),
                                  BoundaryOf(s.version), nullptr);
            }
            else
            {
                s.streaming = 1;
                s.read = Read(s.stream, s.path, uint64_t(std::max(s.fileOffset, 0.0)) + uint32_t(s.loopByteOffset),
                              BoundaryOf(s.version), nullptr);
            }
            continue;
        }
        if (!s.streaming)
        {
            if (s.currentBlock == nullptr)
            {
                // The data ended before the sample count: the request ends where the data does.
                if (s.samplesSubmitted < uint32_t(std::max(r.sampleCount, 0)))
                {
                    r.sampleCount = int32_t(s.samplesSubmitted);
                    r.loopStart = -1;
                }
                r.state = SndPlayerRequest::kAllSubmitted;
                return false;
            }
            BlockInfo info{};
            if (!ReadBlock(s.currentBlock, RamLeft(s, s.currentBlock), s.version, &info))
            {
                // A block that cannot be walked ends the data here.
                s.currentBlock = nullptr;
                r.sampleCount = int32_t(s.samplesSubmitted);
                continue;
            }
            const uint8_t* block = s.currentBlock;
            if (info.kind == 'E')
            {
                if (!loops)
                {
                    s.currentBlock = nullptr;
                    r.sampleCount = int32_t(std::min<uint32_t>(uint32_t(r.sampleCount), s.samplesSubmitted));
                }
                else
                    s.samplesSubmitted = end; // the loop follows
                continue;
            }
            if (info.kind != 'D')
            {
                s.currentBlock += info.size;
                continue;
            }
            // Checked before currentBlock moves, so the same block is tried again at the next
            // service.
            if (!HasRoom(index))
                return false;
            const uint32_t drop = r.drop > 0 ? r.drop : s.loopDrop;
            if (!SubmitBlock(index, block, RamLeft(s, block), nullptr, drop, samples))
            {
                s.currentBlock = info.last ? nullptr : block + info.size;
                continue;
            }
            s.loopDrop = 0;
            s.currentBlock = info.last ? nullptr : block + info.size;
            // A gigastream goes on in the stream once its RAM part is walked.
            if (s.storageType == 2 && (s.samplesSubmitted >= s.ramSampleCount || s.currentBlock == nullptr))
            {
                s.streaming = 1;
                // A read that was already begun is taken up as it is; a missing or stale one is
                // begun at the file offset, where the stream part starts.
                if (s.read == 0 || GetReadState(s.stream, s.read) == kReadStale)
                    s.read = Read(s.stream, s.path, uint64_t(std::max(s.fileOffset, 0.0)), BoundaryOf(s.version),
                                  nullptr);
            }
            else if (info.last && s.storageType == 0)
                s.samplesSubmitted = std::max(s.samplesSubmitted, end);
            return true;
        }
        // Asked before a chunk is taken, because a taken chunk has to be submitted or given back
        // at once.
        if (!HasRoom(index))
            return false;
        bool otherRead = false;
        AudioStreamChunk* chunk = TakeChunk(index, &otherRead);
        if (otherRead)
        {
            // The stream has gone on to the next request's read: this one's data has ended.
            r.sampleCount = int32_t(std::min<uint32_t>(uint32_t(std::max(r.sampleCount, 0)), s.samplesSubmitted));
            r.state = SndPlayerRequest::kAllSubmitted;
            return false;
        }
        if (chunk == nullptr)
        {
            // No chunk can mean that the stream is just late, and then the call simply ends. If
            // the read is over, a plain sample is shortened to what was submitted, and a loop goes
            // back once the stream holds nothing more for it.
            const uint32_t state = GetReadState(s.stream, s.read);
            if (state == kReadFinished || state == kReadFailed || state == kReadStale)
            {
                // The stream has ended before the sample count.
                if (!loops)
                {
                    r.sampleCount = int32_t(s.samplesSubmitted);
                    r.state = SndPlayerRequest::kAllSubmitted;
                }
                else if (state == kReadFinished && GetBufferedSize(s.stream, s.read) == 0)
                    s.samplesSubmitted = end;
            }
            return false;
        }
        BlockInfo info{};
        if (!ReadBlock(chunk->data, chunk->length, s.version, &info) || info.kind != 'D')
        {
            const bool endBlock = info.kind == 'E';
            ReleaseRequest(s.stream, chunk);
            // An 'E' block ends a plain sample here or sends a looping one back to its loop start;
            // other blocks that are not data are given back and the next chunk is taken.
            if (endBlock)
                s.samplesSubmitted = loops ? end : s.samplesSubmitted;
            if (endBlock && !loops)
            {
                r.sampleCount = int32_t(s.samplesSubmitted);
                r.state = SndPlayerRequest::kAllSubmitted;
                return false;
            }
            continue;
        }
        if (!SubmitBlock(index, chunk->data, chunk->length, chunk, r.drop, samples))
        {
            ReleaseRequest(s.stream, chunk);
            continue;
        }
        if (info.last && !loops)
            s.samplesSubmitted = std::max(s.samplesSubmitted, end);
        return true;
    }
    return false;
}

// Consumed slots are freed first so that the feeding at the end can fill them in the same call,
// and finished requests are retired in ring order, so the ring's free entries stay together.
void SndPlayer1::Service(void* instance, float)
{
    auto* p = static_cast<SndPlayer1*>(instance);
    SndPlayerRequest* requests = p->Requests();
    p->ReleaseConsumed();
    // Retire finished requests in order.
    while (requests[p->retireIndex].state == SndPlayerRequest::kFinished)
    {
        p->Retire(p->retireIndex, true, true);
        p->retireIndex = uint8_t((p->retireIndex + 1) % p->maxRequests);
        if (p->shared == nullptr)
            return;
    }
    // Attributes.
    const SndPlayerRequest& playing = requests[p->playIndex];
    if (!Live(playing))
    {
        // With nothing live and no play waiting, the current handle becomes the last one issued
        // and the length 0, so the done query is true for the handles up to it.
        if (p->shared->pendingPlays == 0)
            p->attributeValues[0] = ValueCell::FromFloat(p->shared->lastIssued);
        p->attributeValues[1] = ValueCell::FromDouble(0.0);
        p->attributeValues[2] = ValueCell::FromDouble(0.0);
    }
    else
    {
        // Avoids a division by 0 while the header has not been read. 96000 samples at 48000 Hz
        // give a length of 2.0 seconds.
        const double rate = playing.sampleRate > 0.0f ? double(playing.sampleRate) : 1.0;
        p->attributeValues[0] = ValueCell::FromFloat(playing.handle);
        p->attributeValues[2] = ValueCell::FromDouble(double(playing.sampleCount) / rate);
        p->attributeValues[1] = ValueCell::FromDouble(double(p->position) / rate);
    }
    // Feed the decoders.
    uint32_t submitted = 0;
    // Goes from the request being played through the ones behind it. The budget is tested before a
    // block is submitted, so the last block may exceed it.
    for (uint32_t k = 0; k < p->maxRequests && submitted <= kSamplesPerService; ++k)
    {
        const uint32_t i = (p->playIndex + k) % p->maxRequests;
        SndPlayerRequest& r = requests[i];
        if (!Live(r))
            break;
        SndPlayerStream& s = p->StreamOf(i);
        if (s.poolSlot != nullptr && p->voice != nullptr)
            s.poolSlot->priority = p->voice->priority;
        if (r.state == SndPlayerRequest::kQueued)
        {
            // A request that cannot be prepared yet holds back those behind it, which keeps the
            // playing order.
            if (!p->Prepare(i))
                return;
            if (r.sampleCount == 0)
                continue;
        }
        while (r.state == SndPlayerRequest::kPrepared && p->FreeSlots() > 0 && submitted <= kSamplesPerService)
            if (!p->SubmitNext(i, &submitted))
                break;
        if (r.state == SndPlayerRequest::kPrepared)
            break; // later requests wait until this one has everything queued
    }
}

int32_t SndPlayer1::Pull(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    static_cast<SndPlayer1*>(instance)->framesWanted = uint16_t(std::clamp(frames, 0, int32_t(kMixBlockFrames)));
    return 0;
}

uint32_t SndPlayer1::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    return mixer->HandOnProduced(Produce(instance, mixer));
}

// Makes at most one stretch from one block and returns 1 when there is something to hand on:
// samples, a new format, a drop that moved forward, or a request for 0 frames. 0 means nothing to
// play yet or no data in time.
uint32_t SndPlayer1::Produce(PlugIn* instance, mixer::Mixer* mixer)
{
    auto* p = static_cast<SndPlayer1*>(instance);
    const uint32_t wanted = p->framesWanted;
    mixer->framesProduced = 0;
    mixer->channelCount = p->announcedChannels;
    mixer->producedRate = p->announcedRate;
    SampleBuffer* out = mixer->output;
    // The fade after a stop.
    if (p->declickLeft > 0)
    {
        const uint32_t n = std::min<uint32_t>(p->declickLeft, wanted);
        const uint32_t channels = std::min<uint32_t>(p->declickChannels, out->channelCount);
        for (uint32_t c = 0; c < channels; ++c)
        {
            float& last = p->LastSamples()[c];
            // The level falls in a straight line: 0.8 with 4 frames left goes 0.6, 0.4, 0.2, 0. If
            // the fade is split over calls, level and frames left shrink together, so the slope
            // stays the same.
            const float step = p->declickLeft > 0 ? last / float(p->declickLeft) : last;
            float* row = out->Channel(c);
            for (uint32_t f = 0; f < n; ++f)
            {
                last -= step;
                row[f] = last;
            }
            if (p->declickLeft <= n)
                last = 0.0f;
        }
        p->declickLeft = uint8_t(p->declickLeft - n);
        if (p->declickLeft == 0)
            p->declickActive = 0;
        // A stop also ends what was announced: the next request announces itself again.
        mixer->framesProduced = n;
        mixer->channelCount = uint8_t(channels);
        return n > 0 || wanted == 0 ? 1 : 0;
    }
    SndPlayerRequest* requests = p->Requests();
    SndPlayerRequest* r = &requests[p->playIndex];
    // Steps over requests that are finished but not yet retired; the count bounds the loop when
    // the whole ring is finished.
    for (uint32_t k = 0; k < p->maxRequests && r->state == SndPlayerRequest::kFinished; ++k)
    {
        p->playIndex = uint8_t((p->playIndex + 1) % p->maxRequests);
        p->positionStarted = 0;
        r = &requests[p->playIndex];
    }
    if (r->state == SndPlayerRequest::kFree || r->state == SndPlayerRequest::kFinished ||
        r->state == SndPlayerRequest::kQueued || r->decoder == nullptr)
        return wanted == 0 ? 1 : 0;
    // A new format is announced with no frames; the next call plays.
    if (r->sampleRate != p->announcedRate || r->channels != p->announcedChannels)
    {
        p->announcedRate = r->sampleRate;
        p->announcedChannels = r->channels;
        mixer->producedRate = r->sampleRate;
        mixer->channelCount = r->channels;
        return 1;
    }
    const uint32_t index = p->playIndex;
    // The slot being played: the oldest submitted one of this request.
    BlockSlot* slot = nullptr;
    for (uint32_t k = 0; k < kBlockSlots; ++k)
    {
        // Slots at the read position that are free or consumed are passed over. A submitted slot
        // of another request ends the search, since this request then has nothing ready.
        BlockSlot& s = p->slots[p->slotRead];
        if (s.state == kSlotSubmitted)
        {
            if (s.request == index)
                slot = &s;
            break;
        }
        if (p->slotRead == p->slotWrite)
            break;
        p->slotRead = uint8_t((p->slotRead + 1) % kBlockSlots);
    }
    if (slot == nullptr)
        return wanted == 0 ? 1 : 0; // starved
    if (!p->positionStarted)
    {
        p->position = int32_t(r->firstBlockSample + r->seekOffset);
        p->positionStarted = 1;
    }
    uint32_t zeros = 0;
    if (r->startTime > 0.0)
    {
        // The delay is counted in output frames and the zeros in source frames: 100 output frames
        // at a rate ratio of 0.5 become 50 zeros. A start a full block or more away produces
        // nothing and keeps its time.
        const double delay = (r->startTime - mixer->time) * double(mixer->OutputRate());
        if (delay >= double(kMixBlockFrames))
            return wanted == 0 ? 1 : 0;
        if (delay > 0.0)
            zeros = std::min<uint32_t>(uint32_t(delay * double(mixer->rateRatio)), wanted);
        r->startTime = 0.0;
    }
    uint8_t* const scratch = mixer->scratchCurrent;
    // Moves the scratch position past the decoder's work area, rounded up to a multiple of 128
    // (1000 becomes 1024); it is put back after decoding.
    if (scratch != nullptr)
        mixer->scratchCurrent = scratch + ((uint32_t(r->scratchBytes) + 127u) & ~127u);
    // Dropped samples go into the spare buffer in pieces.
    uint32_t dropped = 0;
    while (slot->drop > 0 && mixer->spare != nullptr)
    {
        // Limited by what is to be dropped, the piece size and the rest of the block, so a read
        // does not run past the block being played. A short read ends the loop and the remainder
        // waits for the next call.
        const uint32_t piece = std::min<uint32_t>({slot->drop, kDropPiece, slot->frames - slot->consumed});
        if (piece == 0)
            break;
        const uint32_t got = r->decoder->Read(mixer->spare, piece);
        slot->drop -= got;
        slot->consumed += got;
        dropped += got;
        if (got < piece)
            break;
    }
    const uint32_t channels = r->channels;
    for (uint32_t c = 0; c < channels && c < out->channelCount; ++c)
        std::fill(out->Channel(c), out->Channel(c) + zeros, 0.0f);
    // A call does not reach into the following block, so fewer frames than wanted can come out
    // near a block's end.
    const uint32_t n = std::min(wanted - zeros, slot->frames - slot->consumed);
    uint32_t decoded = 0;
    if (slot->drop == 0 && n > 0)
    {
        // A copy of the buffer description with its start moved on by the zeros, so that the
        // decoder writes behind the silence in each channel.
        SampleBuffer rest = *out;
        rest.samples = out->samples + zeros;
        decoded = r->decoder->Read(&rest, n);
    }
    mixer->scratchCurrent = scratch;
    if (decoded > 0)
    {
        for (uint32_t c = 0; c < channels && c < p->outputChannels && c < out->channelCount; ++c)
            p->LastSamples()[c] = out->Channel(c)[zeros + decoded - 1];
        p->declickChannels = uint8_t(std::min<uint32_t>(channels, p->outputChannels));
        p->declickActive = 1;
    }
    mixer->framesProduced = decoded > 0 ? zeros + decoded : 0;
    mixer->channelCount = uint8_t(channels);
    mixer->producedRate = r->sampleRate;
    p->position += int32_t(decoded);
    slot->consumed += decoded;
    // A played block is behind the read position at once: the service may hand its slot to a
    // new block before the next call, which must not take that block for the one after this.
    if (slot->consumed >= slot->frames)
    {
        slot->state = kSlotConsumed;
        p->slotRead = uint8_t((p->slotRead + 1) % kBlockSlots);
    }
    // The end is decided by the position, not by the slots, and Retire clears a slot that was not
    // played out. playIndex moves on at once, so the next call can turn to the following request
    // before Service has retired this one.
    if (p->position >= r->sampleCount)
    {
        if (r->loopStart < 0)
        {
            r->state = SndPlayerRequest::kFinished;
            p->playIndex = uint8_t((p->playIndex + 1) % p->maxRequests);
            p->positionStarted = 0;
        }
        else
            p->position = r->loopStart;
    }
    return decoded > 0 || dropped > 0 || wanted == 0 ? 1 : 0;
}
} // namespace ko::audio::core
