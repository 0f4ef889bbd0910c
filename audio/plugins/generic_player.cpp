/*
 * Plays queued sound requests one after another into the mixer, each read from memory or through a
 * stream-pool slot. Events only append records to the command buffer; their handlers later fill a
 * ring of requests. Service cuts the input into chunks and queues them on a decoder, and Produce
 * decodes them and marks them consumed, after which Service gives the chunks back and retires
 * finished requests. The write, input, play and retire indexes walk the same ring in that order,
 * so a later request can be fed while an earlier one still sounds. Streamed data is cut on the
 * file system's thread, guarded by a per-request context with live and busy flags.
 */
#include "audio/plugins/generic_player.h"

#include <algorithm>
#include <thread>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "audio/audio_startup_values.h"
#include "audio/core/command_buffer.h"
#include "audio/core/stream_pool.h"
#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
const EnumValue kGepExpelValues[] = {{"EXPELMODE_LIVE", "Live", nullptr, 0}, {"EXPELMODE_DIE", "Die", nullptr, 1}};
const EnumDesc kGepExpelEnum = {"ExpelMode", nullptr, 2, kGepExpelValues};
const EnumValue kGepBooleanValues[] = {{"BOOLEAN_FALSE", "False", nullptr, 0}, {"BOOLEAN_TRUE", "True", nullptr, 1}};
const EnumDesc kGepBooleanEnum = {"Boolean", nullptr, 2, kGepBooleanValues};
// Rows are matched to g_gepValues by position: row i describes value i. Inserting or moving a row
// here means making the same change there.
const ValueInfo kGepInfos[] = {
    {"CONSTRUCTORPARAM_MAXREQUESTS", "Max queue requests", nullptr, 1.0, 255.0, nullptr},
    {"ATTRIBUTE_GETCURRENTREQUEST", "Current request", nullptr, 0.0, 4194304.0, nullptr},
    {"ATTRIBUTE_GETSAMPLEPOSITION", "Sample position", nullptr, -1.0, 2251799813685248.0, nullptr},
    {"ATTRIBUTE_GETSAMPLELENGTH", "Sample length", nullptr, -1.0, 2251799813685248.0, nullptr},
    {"PLAYPARAM_STARTTIME", "Start time", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_STREAMFILEPATH", "Stream path", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_RAMDATA", "Pointer to asset loaded into RAM", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_ASSETSIZE", "Size of the asset in bytes", nullptr, 0.0, 4294967295.0, nullptr},
    {"PLAYPARAM_STREAMPOOLGUID", "StreamPool GUID", nullptr, 0.0, 0.0, nullptr},
    {"PLAYPARAM_EXPELMODE", "Expel mode", nullptr, 0.0, 1.0, &kGepExpelEnum},
    {"PLAYPARAM_REQUESTHANDLE", "Request handle", nullptr, 0.0, 4194304.0, nullptr},
    {"PLAYPARAM_STREAMFILEOFFSET", "Stream file offset", nullptr, 0.0, 0.0, nullptr},
    {"ISREQUESTDONEPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 4194304.0, nullptr},
    {"ISREQUESTDONEPARAM_ISREQUESTDONE", nullptr, nullptr, 0.0, 1.0, &kGepBooleanEnum},
    {"GETREQUESTBUFFEREDPARAM_REQUESTHANDLE", nullptr, nullptr, 0.0, 4194304.0, nullptr},
    {"GETREQUESTBUFFEREDPARAM_STREAMBYTESBUFFERED", "Stream Bytes Buffered", nullptr, 0.0, 0.0, nullptr},
    {"GETREQUESTBUFFEREDPARAM_ISFULLYBUFFERED", "Is Fully Buffered", nullptr, 0.0, 1.0, &kGepBooleanEnum},
    {"MODIFYSTARTTIMEPARAM_STARTTIME", "New Start time", nullptr, 0.0, 0.0, nullptr},
    {"MODIFYSTARTTIMEPARAM_REQUESTHANDLE", "Request handle", nullptr, 0.0, 4194304.0, nullptr},
};
const EventInfo kGepEventInfos[] = {
    {"EVENT_PLAY", "PlayParam", "Play", nullptr},
    {"EVENT_STOP", nullptr, "Stop", nullptr},
    {"EVENT_ISREQUESTDONE", "IsRequestDoneParam", "Is Request Done", nullptr},
    {"EVENT_GETREQUESTBUFFERED", "GetRequestBufferedParam", "Get Request Buffered", nullptr},
    {"EVENT_MODIFYSTARTTIME", "ModifyStartTimeParam", "Modify Start Time", nullptr},
};
// Two to the 51st power, which a double holds exactly.
constexpr double kGepBig = 2251799813685248.0;
// One constructor parameter comes first, then three attributes, then the event parameters in event
// order. The order has to agree with kGepInfos and with the parameter counts in kGepEvents.
ValueDesc g_gepValues[] = {
    Described(MakeValueDesc(0x100, 1.0, 1.0, 255.0), &kGepInfos[0]),
    Described(MakeValueDesc(0x101, 0.0, 0.0, 4194304.0), &kGepInfos[1]),
    Described(MakeValueDesc(0x50201, 0.0, -1.0, kGepBig), &kGepInfos[2]),
    Described(MakeValueDesc(0x50201, 0.0, -1.0, kGepBig), &kGepInfos[3]),
    Described(MakeValueDesc(0x50200, 0.0, 0.0, kGepBig), &kGepInfos[4]),
    Described(MakeValueDesc(0x300, 0.0, 0.0, 0.0), &kGepInfos[5]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kGepInfos[6]),
    Described(MakeValueDesc(0xA0200, 0.0, 0.0, 4294967295.0), &kGepInfos[7]),
    Described(MakeValueDesc(0x500, 0.0, 0.0, 4294967295.0), &kGepInfos[8]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kGepInfos[9]),
    Described(MakeValueDesc(0x101, 0.0, 0.0, 4194304.0), &kGepInfos[10]),
    Described(MakeValueDesc(0xA0200, 0.0, 0.0, kGepBig), &kGepInfos[11]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 4194304.0), &kGepInfos[12]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kGepInfos[13]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 4194304.0), &kGepInfos[14]),
    Described(MakeValueDesc(0xA0101, 0.0, 0.0, 4294967295.0), &kGepInfos[15]),
    Described(MakeValueDesc(0x1, 0.0, 0.0, 1.0), &kGepInfos[16]),
    Described(MakeValueDesc(0x50200, 0.0, 0.0, kGepBig), &kGepInfos[17]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 4194304.0), &kGepInfos[18]),
};
// The leading numbers match the runs of parameter rows after the first four values: 8 rows for
// play (4 to 11), 0 for stop, 2 for the done question (12 and 13), 3 for the buffered question (14
// to 16) and 2 for the new start time (17 and 18).
const EventDesc kGepEvents[] = {{8, &kGepEventInfos[0]}, {0, &kGepEventInfos[1]}, {2, &kGepEventInfos[2]},
                                {3, &kGepEventInfos[3]}, {2, &kGepEventInfos[4]}};
const int8_t kGepChannels[] = {0, kChannelsOpen, kChannelsEnd, kChannelsEnd};
const ProcessTable kGepProcess = {nullptr, GenericPlayer::Pull, GenericPlayer::Process};
PlugInDescriptor g_gep = {"GenericPlayer", GenericPlayer::GetInstanceSize, GenericPlayer::Construct, &kGepProcess,
                          kGepChannels, g_gepValues, kGepEvents, nullptr, nullptr, PlugInId("GeP0"),
                          kKindPlayer, 1, 3, 5, 0, 1, 0};
const PlugInOperations kGepOperations = {GenericPlayer::OnRelease, GenericPlayer::OnEvent, GenericPlayer::OnQuery,
                                         PlugInDestroyBase};
constexpr const char* kGepStateTag = "ko::audio::core::GenericPlayer::mpExternal";
// Marks a request for which no decoder has been made. SubmitChunk tries to create one only while
// the failure field holds this value, and sets the field to 0 on success.
constexpr uint32_t kGepNoDecoder = 255;

// Carries a play event to GepPlayCommand. The path is a tail of varying length that starts in the
// 8-byte array and may run past the struct, so the record keeps its own total size.
struct GepPlayRecord
{
    CommandHandler handler;
    GenericPlayer* player;
    double startTime;
    double fileOffset;
    const uint8_t* ram;
    float handle;
    uint32_t guid;
    uint32_t assetSize;
    uint32_t size;
    uint32_t expelMode;
    uint32_t pathLength;
    char path[8];
};
struct GepStartRecord
{
    CommandHandler handler;
    GenericPlayer* player;
    double startTime;
    float handle;
};
struct GepStopRecord
{
    CommandHandler handler;
    GenericPlayer* player;
};

// Turns the constructor value into a ring size from 1 to 255, which fits the 8-bit indexes.
// Without cells it is 1; 0.4 gives 1, 2.6 gives 3 and 300 gives 255. The negated comparison also
// sends NaN to 1. GetInstanceSize and Construct both call this, so the memory reserved and the
// ring used agree.
uint32_t GepMaxRequests(const ValueCell* cells)
{
    const double value = cells != nullptr ? double(cells[0].AsFloat()) : 1.0;
    if (!(value >= 1.0))
        return 1;
    return uint32_t(std::min(std::lround(value), 255l));
}
// Bytes for one float per channel, rounded up to a multiple of 8 so the requests placed behind
// them stay aligned: 1 channel gives 8, 3 channels give 16.
uint32_t GepLastSampleBytes(uint32_t channels)
{
    return (channels * uint32_t(sizeof(float)) + 7u) & ~7u;
}
// A live request occupies its ring place and has not yet been played to its end; a finished one
// still waits for Retire.
bool GepLive(const GenericPlayer::Request& r)
{
    return r.state != GenericPlayer::kFree && r.state != GenericPlayer::kFinished;
}

// The block-boundary function of a streamed request's read, on the file system's thread.
uint32_t GepStreamCut(const uint8_t* data, uint32_t available, uint32_t, void* contextWord, uint32_t* out)
{
    auto* context = static_cast<GenericPlayer::StreamCutContext*>(contextWord);
    // Busy is raised before live is read, while Retire clears live before it waits for busy.
    // Whichever side comes first, either this call sees the request gone or Retire sees the call
    // running.
    context->busy.fetch_add(1);
    // If the request is gone, its state is left alone and the whole offer is taken as the end of
    // the read.
    uint32_t result = kCutEnd;
    *out = available;
    if (context->live.load() != 0)
        result = context->player->StreamCut(context->player->Requests()[context->request], data, available, out);
    context->busy.fetch_sub(1);
    return result;
}

// Fills the request at writeIndex from the record and, for a streamed one, starts its read.
// OnEvent has already claimed a free place, so the slot at writeIndex is not in use. The returned
// size comes from the record because the path makes it vary.
uint32_t GepPlayCommand(void* record)
{
    auto* c = static_cast<GepPlayRecord*>(record);
    GenericPlayer* p = c->player;
    if (p->postedPlays > 0)
        --p->postedPlays;
    GenericPlayer::Request& r = p->Requests()[p->writeIndex];
    // The two format-state pointers belong to the ring place, not to one play, so they are saved
    // across the reset. Losing them would leave the place without its part of the state block.
    uint8_t* a = r.stateA;
    uint8_t* b = r.stateB;
    r = GenericPlayer::Request{};
    r.stateA = a;
    r.stateB = b;
    const uint32_t stateBytes = p->registry != nullptr ? p->registry->largestStateBytes : 0;
    if (stateBytes > 0)
    {
        // Format code must start from zeroed state, not from what the previous request in this
        // place left behind.
        std::memset(a, 0, stateBytes);
        std::memset(b, 0, stateBytes);
    }
    r.startTime = c->startTime;
    r.handle = c->handle;
    r.state = GenericPlayer::kQueued;
    // Minus one means the length is not known yet, whereas 0 means there is nothing to play and
    // makes Service and Produce pass over the request.
    r.totalFrames = -1;
    r.failure = kGepNoDecoder;
    r.estimatedLength = 86400.0;
    r.ram = c->ram;
    r.assetSize = c->assetSize;
    // A size given by the caller also limits a streamed read. With 0 the read runs as far as the
    // file does, and limitLeft is not consulted.
    r.limited = c->assetSize != 0 ? 1 : 0;
    r.limitLeft = c->assetSize;
    r.expelMode = uint8_t(c->expelMode);
    if (r.ram != nullptr)
    {
        // Memory is read within the size the caller gave; of unknown size it is skipped.
        if (r.assetSize == 0)
            r.totalFrames = 0;
    }
    else
    {
        // Streamed: a slot of the pool, and one read of the file cut by the Cut step.
        const uint32_t index = p->writeIndex;
        GenericPlayer::StreamCutContext& context = p->cutContexts[index];
        // Live is set before the read starts, because the file system's thread may call the cut as
        // soon as Read has been issued.
        context.live.store(1);
        const float priority = p->voice != nullptr ? float(p->voice->priority) : 100.0f;
        r.poolSlot = c->pathLength > 0 ? OpenSlot(FindPool(c->guid), priority, &GenericPlayer::Evicted, uintptr_t(p))
                                       : nullptr;
        const double offset = c->fileOffset > 0.0 ? c->fileOffset : 0.0;
        r.read = r.poolSlot != nullptr && r.poolSlot->stream != nullptr
                     ? Read(r.poolSlot->stream, c->path, uint64_t(offset), &GepStreamCut, &context)
                     : 0;
        // No path, no slot or no read: the request keeps its place in the queue with a length of
        // 0. Service then marks its input as given, Produce finishes it, and it is retired in turn
        // like the others.
        if (r.read == 0)
        {
            context.live.store(0);
            CloseSlot(r.poolSlot);
            r.poolSlot = nullptr;
            r.totalFrames = 0;
        }
    }
    ++p->waiting;
    p->writeIndex = uint8_t((p->writeIndex + 1) % p->maxRequests);
    return c->size;
}

uint32_t GepStopCommand(void* record)
{
    static_cast<GepStopRecord*>(record)->player->StopAll();
    return uint32_t(sizeof(GepStopRecord));
}

// Moves the start of the live request with this handle, but only while its present start time lies
// ahead. A request that had no start time, or whose time has come, is left as it is; Produce sets
// the time to 0 once it begins.
uint32_t GepModifyStartCommand(void* record)
{
    auto* c = static_cast<GepStartRecord*>(record);
    GenericPlayer* p = c->player;
    for (uint32_t i = 0; i < p->maxRequests; ++i)
    {
        GenericPlayer::Request& r = p->Requests()[i];
        if (GepLive(r) && r.handle == c->handle && p->system->GetTime() < r.startTime)
            r.startTime = c->startTime;
    }
    return uint32_t(sizeof(GepStartRecord));
}
} // namespace

PlugInDescriptor& GenericPlayer::Descriptor()
{
    return g_gep;
}

// The instance is one block: the object, the padded last samples, then the requests. This offset
// has to follow the same layout as GetInstanceSize.
GenericPlayer::Request* GenericPlayer::Requests()
{
    return reinterpret_cast<Request*>(reinterpret_cast<uint8_t*>(this + 1) + GepLastSampleBytes(outputChannels));
}

uint32_t GenericPlayer::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    return uint32_t(sizeof(GenericPlayer)) + GepLastSampleBytes(plugInSpec->outputChannels) +
           GepMaxRequests(plugInSpec->constructorCells) * uint32_t(sizeof(Request));
}

// Prepares the instance and allocates one block for the format states and cut contexts. Returns
// false if the registry, allocator, block or timer client cannot be had; stateBlock is then null,
// which is what OnRelease tests before it stops or frees anything.
bool GenericPlayer::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto* p = static_cast<GenericPlayer*>(instance);
    p->operations = &kGepOperations;
    p->attributes = p->attributeValues;
    p->attributeValues[kCurrentRequest] = ValueCell::FromFloat(0.0f);
    p->attributeValues[kSamplePosition] = ValueCell::FromDouble(0.0);
    p->attributeValues[kSampleLength] = ValueCell::FromDouble(0.0);
    p->timer = TimerClient{};
    p->maxRequests = uint8_t(GepMaxRequests(constructorCells));
    p->lastIssued = 0.0f;
    p->postedPlays = 0;
    p->freeRequests = p->maxRequests;
    p->inputIndex = p->waiting = p->writeIndex = p->retireIndex = 0;
    p->timerRegistered = 0;
    p->currentHandle = 0.0;
    p->currentRate = p->system->sampleRate;
    p->framesPlayed = 0;
    p->announcedRate = p->system->sampleRate;
    p->playIndex = p->rampReady = p->declickLeft = 0;
    p->chunkWrite = p->chunkRead = 0;
    p->stopping = 0;
    p->announcedChannels = p->outputChannels;
    p->framesWanted = 0;
    for (Chunk& c : p->chunks)
        c = Chunk{};
    for (uint32_t c = 0; c < p->outputChannels; ++c)
        p->LastSamples()[c] = 0.0f;
    p->stateBlock = nullptr;
    p->registry = GenericFormatRegistry::GetInstance(p->system);
    if (p->registry == nullptr || p->system->allocator == nullptr)
        return false;
    // Each request gets two states, rounded up to 8 bytes, and the contexts follow at a 16-byte
    // boundary. With a largest state of 20 bytes and 3 requests, a state takes 24 bytes and the
    // contexts begin at byte 144.
    const uint32_t stateBytes = (p->registry->largestStateBytes + 7u) & ~7u;
    const uint32_t contextsAt = (2u * stateBytes * p->maxRequests + 15u) & ~15u;
    const uint32_t blockBytes = contextsAt + uint32_t(sizeof(StreamCutContext)) * p->maxRequests;
    p->stateBlock = static_cast<uint8_t*>(p->system->allocator->Allocate(blockBytes, kGepStateTag, 0, 16, 0));
    if (p->stateBlock == nullptr)
        return false;
    std::memset(p->stateBlock, 0, blockBytes);
    p->cutContexts = reinterpret_cast<StreamCutContext*>(p->stateBlock + contextsAt);
    p->carried = nullptr;
    for (uint32_t i = 0; i < p->maxRequests; ++i)
    {
        // The contexts lie in raw memory, so each is constructed in place before its flags are
        // used. Its request index stays the same for the life of the player.
        StreamCutContext* context = new (&p->cutContexts[i]) StreamCutContext;
        context->player = p;
        context->request = i;
        context->busy.store(0);
        context->live.store(0);
    }
    Request* requests = p->Requests();
    for (uint32_t i = 0; i < p->maxRequests; ++i)
    {
        requests[i] = Request{};
        requests[i].failure = kGepNoDecoder;
        // State A serves the cut and state B the info step in SubmitChunk. Keeping them apart lets
        // the cutting of a stream run ahead of the chunks that Service is submitting.
        requests[i].stateA = p->stateBlock + 2 * i * stateBytes;
        requests[i].stateB = p->stateBlock + (2 * i + 1) * stateBytes;
    }
    // A nonzero result is treated as failure, and the block is freed here since the instance is
    // reported as not constructed.
    if (p->system->AddTimerClient(&p->timer, &Service, p, "GenericPlayer", 1, 1))
    {
        p->system->Free(p->stateBlock);
        p->stateBlock = nullptr;
        return false;
    }
    p->timerRegistered = 1;
    AddTimerClientSlot(p, &p->timer);
    return true;
}

// Called when the pool takes the slot away. The whole player is stopped, not one request, since
// several requests may be reading through the same slot.
void GenericPlayer::Evicted(uintptr_t owner)
{
    reinterpret_cast<GenericPlayer*>(owner)->StopAll();
}

// Returns what a request holds, namely decoder, chunks, read and slot, and makes its ring place
// free again. The stream is needed to give back chunks and cancel the read, so the slot is closed
// last.
void GenericPlayer::Retire(uint32_t index)
{
    Request& r = Requests()[index];
    if (r.decoder != nullptr && r.decoderType != nullptr)
        DestroyDecoder(r.decoder);
    r.decoder = nullptr;
    AudioStream* stream = r.poolSlot != nullptr ? r.poolSlot->stream : nullptr;
    // Chunks are dropped in whatever state they are, including ones not yet played. A chunk cut
    // from memory has no streamed part to release.
    for (Chunk& c : chunks)
        if (c.state != kChunkFree && c.request == index)
        {
            if (c.streamed != nullptr && stream != nullptr)
                ReleaseRequest(stream, c.streamed);
            c = Chunk{};
        }
    if (r.read != 0)
    {
        // The read stops; a cut running on the file system's thread finishes before the request's
        // state may be used again.
        StreamCutContext& context = cutContexts[index];
        context.live.store(0);
        while (context.busy.load() != 0)
            std::this_thread::yield();
        // A chunk set aside by FeedStream may belong to this read. It is in no chunk slot, so the
        // loop above does not find it.
        if (carried != nullptr && carried->entryHandle == r.read && stream != nullptr)
        {
            ReleaseRequest(stream, carried);
            carried = nullptr;
        }
        CancelRead(r.read, stream);
        r.read = 0;
    }
    CloseSlot(r.poolSlot);
    r.poolSlot = nullptr;
    // With expel mode 1 the voice ends when the request retires by itself. During StopAll the
    // stopping flag suppresses this, so a stop does not finish the voice.
    const bool die = r.expelMode == 1 && !stopping;
    r.state = kFree;
    r.failure = kGepNoDecoder;
    // Gives back the place that OnEvent claimed when the play was posted.
    ++freeRequests;
    if (die && voice != nullptr)
        voice->Finish();
}

// Retires the requests in use and restarts the ring from 0. Plays posted but not yet executed keep
// their claim on a free place and will fill the ring from the start.
void GenericPlayer::StopAll()
{
    stopping = 1;
    for (uint32_t i = 0; i < maxRequests; ++i)
        if (Requests()[i].state != kFree)
            Retire(i);
    stopping = 0;
    playIndex = inputIndex = writeIndex = retireIndex = 0;
    waiting = 0;
    framesPlayed = 0;
    chunkWrite = chunkRead = 0;
    for (Chunk& c : chunks)
        c = Chunk{};
    // Starts a fade only if something was decoded since the last one. Otherwise the stored samples
    // have nothing audible to fade from.
    declickLeft = rampReady ? uint8_t(kDeclickFrames) : 0;
}

// Stopping comes first because Retire uses the cut contexts inside the state block. The block is
// freed only after the reads are cancelled and the timer client is removed.
void GenericPlayer::OnRelease(PlugIn* instance)
{
    auto* p = static_cast<GenericPlayer*>(instance);
    if (p->stateBlock != nullptr)
        p->StopAll();
    if (p->timerRegistered)
        p->system->RemoveTimerClient(&p->timer);
    p->timerRegistered = 0;
    if (p->stateBlock != nullptr)
        p->system->Free(p->stateBlock);
    p->stateBlock = nullptr;
}

// Runs when the caller raises an event. Play, stop and a new start time are posted as commands;
// the two questions are answered at once through the argument cells.
void GenericPlayer::OnEvent(PlugIn* instance, uint32_t event, ValueCell* args)
{
    auto* p = static_cast<GenericPlayer*>(instance);
    CommandBuffer& buffer = p->system->commandBuffer;
    switch (event)
    {
    case kEventPlay:
    {
        // The handle is written back before anything can fail, so the caller gets one even for a
        // play that is then dropped. Numbers rise by one and go back to 1 at the upper limit.
        const double next = double(p->lastIssued) + 1.0;
        p->lastIssued = next >= kPluginDescriptorValue ? 1.0f : float(next);
        args[kPlayRequestHandle] = ValueCell::FromFloat(p->lastIssued);
        if (p->freeRequests == 0)
            return; // the handle is issued but never plays
        const char* path = args[kPlayStreamFilePath].AsText();
        // Looking one character past the limit tells a path that just fits from one that is too
        // long, without scanning an unbounded string.
        const size_t length = path != nullptr ? strnlen(path, kMaxPathLength + 1) : 0;
        if (length > kMaxPathLength)
            return;
        // The path and its terminator are added to the path's offset and rounded up to 8, but the
        // record is at least the full struct. If the path starts at byte 64, 10 characters need 75
        // bytes and the record takes 80.
        const uint32_t size = std::max<uint32_t>(
            (uint32_t(offsetof(GepPlayRecord, path)) + uint32_t(length) + 1 + 7u) & ~7u, uint32_t(sizeof(GepPlayRecord)));
        auto* c = static_cast<GepPlayRecord*>(buffer.Append(size));
        if (c == nullptr)
            return;
        // Both counters change now, not when the command runs, so a burst of plays cannot overfill
        // the ring. With 2 places, a third play posted before the commands run finds no free
        // request. A failed append leaves them untouched.
        ++p->postedPlays;
        --p->freeRequests;
        c->handler = &GepPlayCommand;
        c->player = p;
        c->startTime = args[kPlayStartTime].AsDouble();
        c->fileOffset = args[kPlayStreamFileOffset].AsDouble();
        // Only the pointer is kept, and Service reads through it later. The memory has to stay
        // valid until the request has been retired; the path, by contrast, is copied into the
        // record.
        c->ram = static_cast<const uint8_t*>(args[kPlayRamData].AsPointer());
        c->handle = p->lastIssued;
        c->guid = args[kPlayStreamPoolGuid].AsUnsigned();
        const double assetSize = args[kPlayAssetSize].AsDouble();
        // A negative, too large or NaN size becomes 0, meaning unknown. A memory request of
        // unknown size is then skipped.
        c->assetSize = assetSize >= 0.0 && assetSize <= 4294967295.0 ? uint32_t(assetSize) : 0u;
        c->size = size;
        c->expelMode = uint32_t(std::lround(std::clamp(double(args[kPlayExpelMode].AsFloat()), 0.0, 1.0)));
        c->pathLength = uint32_t(length);
        if (length > 0)
            std::memcpy(c->path, path, length);
        c->path[length] = 0;
        return;
    }
    case kEventStop:
        if (auto* c = buffer.Append<GepStopRecord>())
            *c = {&GepStopCommand, p};
        return;
    case kEventIsRequestDone:
    {
        const float h = args[0].AsFloat();
        const float current = p->attributeValues[kCurrentRequest].AsFloat();
        // Idle, the current request is the last handle issued and the length is 0. With 5 as
        // current, handle 3 is done because 5 is larger, 5 is done because of the length, and 6 is
        // not. While a request plays with unknown length, the length is -1 and its handle is not
        // done.
        const bool done = current > h || (current == h && p->attributeValues[kSampleLength].AsDouble() == 0.0);
        args[1] = ValueCell::FromFloat(done ? 1.0f : 0.0f);
        return;
    }
    case kEventGetRequestBuffered:
    {
        const float h = args[0].AsFloat();
        const float current = p->attributeValues[kCurrentRequest].AsFloat();
        const bool done = current > h || (current == h && p->attributeValues[kSampleLength].AsDouble() == 0.0);
        uint32_t bytes = 0;
        bool full = done;
        if (!done)
            for (uint32_t i = 0; i < p->maxRequests; ++i)
            {
                const Request& r = p->Requests()[i];
                // This test relies on the states from identified to input given being consecutive.
                // A request that is still queued therefore reports 0 bytes and not full.
                if (r.state >= kIdentified && r.state <= kInputGiven && r.handle == h)
                {
                    bytes = r.bytesBuffered;
                    AudioStream* stream = r.poolSlot != nullptr ? r.poolSlot->stream : nullptr;
                    full = true; // read from memory
                    if (stream != nullptr && r.read != 0)
                    {
                        // Adds the bytes still waiting in the stream to those already handed to
                        // the decoder and not yet released by Service.
                        bytes += GetBufferedSize(stream, r.read);
                        const uint32_t state = GetReadState(stream, r.read);
                        full = state == kReadFinished || state == kReadFailed || state == kReadStale ||
                               GetStreamState(stream) == kStreamEndOfData;
                    }
                }
            }
        args[1] = ValueCell::FromUnsigned(bytes);
        args[2] = ValueCell::FromFloat(full ? 1.0f : 0.0f);
        return;
    }
    case kEventModifyStartTime:
        if (auto* c = buffer.Append<GepStartRecord>())
            *c = {&GepModifyStartCommand, p, args[0].AsDouble(), args[1].AsFloat()};
        return;
    default: return;
    }
}

uint32_t GenericPlayer::OnQuery(PlugIn* instance)
{
    return static_cast<GenericPlayer*>(instance)->timer.cycles;
}

// Finds where the next piece of data ends. The first call identifies the format, and later calls
// go straight to its cut function. Streamed requests arrive here through StreamCut, memory
// requests directly from Service.
uint32_t GenericPlayer::Cut(Request& r, const uint8_t* data, uint32_t size, uint32_t preferred, uint32_t* outBytes)
{
    *outBytes = 0;
    if (r.format == nullptr)
    {
        int32_t result = kProbeNotThis;
        r.format = registry->Identify(data, size, &result);
        if (r.format == nullptr)
        {
            // If no format matches, everything is taken and the read ends; the request then runs
            // out of input without a chunk. Any other result means the data is still too short to
            // decide.
            if (result == kProbeNotThis)
            {
                *outBytes = size;
                return kCutEnd;
            }
            return kCutNeedMore;
        }
    }
    uint32_t take = 0;
    const uint32_t result = r.format->cut(r.stateA, data, size, preferred, &take);
    *outBytes = std::min(take, size);
    return result;
}

// Parses one cut piece, creates the decoder on the first piece that names one, and queues the
// samples. True means the decoder now uses the data, so a streamed chunk is released later by
// Service or Retire. On false it remains with the caller, as for a piece with headers only.
bool GenericPlayer::SubmitChunk(uint32_t index, const uint8_t* data, uint32_t bytes, AudioStreamChunk* streamed)
{
    Request& r = Requests()[index];
    if (r.format == nullptr || bytes == 0)
        return false;
    const uint8_t* samples = nullptr;
    uint32_t sampleBytes = 0, frames = 0;
    uint8_t first = 0;
    GenericFormatInfo info{0.0f, 0, 0, -1};
    bool handed = false;
    r.format->info(r.stateB, data, bytes, &samples, &sampleBytes, &frames, &first, &info);
    if (r.decoder == nullptr && r.failure == kGepNoDecoder && info.decoderTag != 0 && r.state == kQueued)
    {
        r.state = kIdentified;
        r.totalFrames = info.totalFrames;
        r.channels = uint8_t(std::min<uint32_t>(info.channels, 255));
        r.sampleRate = info.sampleRate;
        uint32_t work = 0;
        DecoderDescriptor* type = nullptr;
        // A decoder is made only for a channel count that both the player's output and the channel
        // limit can carry, and for a positive sample rate.
        if (info.channels >= 1 && info.channels <= outputChannels && info.channels <= kMaxChannels &&
            info.sampleRate > 0.0f)
        {
            type = FindDecoder(system->decoderRegistry, info.decoderTag);
            r.decoder = CreateDecoder(type, uint8_t(info.channels), kChunkSlots, system);
            work = r.decoder != nullptr ? DecoderWorkSize(r.decoder) : 0;
        }
        // Setting the length to 0 makes FeedStream cancel the read and lets Service and Produce
        // move on to the next request.
        if (r.decoder == nullptr)
        {
            r.totalFrames = 0;
            r.channels = 0;
            r.sampleRate = 0.0f;
            r.failure = kGepNoDecoder;
            return false;
        }
        r.decoderType = type;
        r.failure = 0;
        r.scratchBytes = uint16_t(std::min<uint32_t>(work, 0xFFFF));
    }
    // Both the player's chunk slot and the decoder's own slot must be free. The two rings advance
    // together here, which keeps the chunk records in the order in which the decoder plays them.
    if (samples != nullptr && sampleBytes > 0 && frames > 0 && r.decoder != nullptr &&
        chunks[chunkWrite].state == kChunkFree && r.decoder->Slot(r.decoder->WriteIndex())->endFrame == 0)
    {
        r.state = kReceiving;
        r.decoder->Enqueue(samples, sampleBytes, 0, 0, frames, first ? 0 : 1, 0, 0, 0);
        chunks[chunkWrite] = Chunk{frames, 0, sampleBytes, kChunkHanded, uint8_t(index), streamed};
        chunkWrite = uint8_t((chunkWrite + 1) % kChunkSlots);
        r.bytesBuffered += sampleBytes;
        handed = true;
    }
    r.countedFrames += frames;
    r.countedBytes += bytes;
    if (r.sampleRate > 0.0f && r.assetSize > 0 && r.countedBytes > 0)
        r.estimatedLength =
            double(r.assetSize) * double(r.countedFrames) / (double(r.countedBytes) * double(r.sampleRate));
    return handed;
}

// Cuts within the size limit, so a sound stored inside a larger file does not run into what
// follows it. With 5000 bytes allowed and 4000 taken, the next offer of 4192 is shortened to 1000,
// and after those the read ends.
uint32_t GenericPlayer::StreamCut(Request& r, const uint8_t* data, uint32_t size, uint32_t* outBytes)
{
    *outBytes = size;
    if (r.limited && r.limitLeft == 0)
        return kCutEnd;
    const uint32_t offered = r.limited ? std::min(size, r.limitLeft) : size;
    uint32_t take = 0;
    uint32_t result = Cut(r, data, offered, kPreferredSize, &take);
    take = std::min(take, offered);
    // Offered up to the limit, the format waits for no more: what is there is the end.
    if (r.limited && result == kCutNeedMore && offered == r.limitLeft)
    {
        take = offered;
        result = kCutEnd;
    }
    if (r.limited)
    {
        r.limitLeft -= take;
        if (r.limitLeft == 0)
            result = kCutEnd;
    }
    *outBytes = take;
    return result;
}

// Moves one completed chunk from the stream to the decoder. True asks Service to come round again,
// because a chunk was dealt with. False with complete set means this request's input has ended;
// false without it means there is no data yet.
bool GenericPlayer::FeedStream(uint32_t index, bool* complete)
{
    Request& r = Requests()[index];
    *complete = false;
    AudioStream* stream = r.poolSlot != nullptr ? r.poolSlot->stream : nullptr;
    if (stream == nullptr || r.read == 0)
    {
        *complete = true;
        return false;
    }
    AudioStreamChunk* chunk = carried;
    carried = nullptr;
    if (chunk == nullptr)
        chunk = TakeCompletedData(stream);
    // Requests sharing a slot take their chunks from the same stream, so the next chunk may belong
    // to another read. One that a live request still waits for is kept in carried until the input
    // index reaches that request.
    if (chunk != nullptr && chunk->entryHandle != r.read)
    {
        bool later = false;
        for (uint32_t i = 0; i < maxRequests; ++i)
            later = later || (i != index && GepLive(Requests()[i]) && Requests()[i].read == chunk->entryHandle);
        if (!later)
        {
            ReleaseRequest(stream, chunk); // of a read that has gone
            return true;
        }
        // A later request's read (the slot is shared): this one's has ended.
        carried = chunk;
        *complete = true;
        return false;
    }
    if (chunk == nullptr)
    {
        // An ended read is complete only once nothing is left buffered, otherwise its last chunks
        // would be lost.
        const uint32_t state = GetReadState(stream, r.read);
        *complete = (state == kReadFinished || state == kReadFailed || state == kReadStale) &&
                    GetBufferedSize(stream, r.read) == 0;
        return false;
    }
    if (!r.sizeTaken && r.assetSize == 0)
    {
        // An asset of unknown size: the file's, for the length estimate.
        const uint64_t total = GetStreamSize(stream);
        // Larger files are capped at the 32-bit maximum. The limited flag stays 0, so this size
        // feeds the length estimate and does not cut the read short.
        r.assetSize = uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
    }
    r.sizeTaken = 1;
    if (!SubmitChunk(index, chunk->data, chunk->length, chunk))
        ReleaseRequest(stream, chunk);
    if (r.totalFrames == 0)
    {
        // Not a format the player can decode: the read goes, the request is skipped.
        cutContexts[index].live.store(0);
        CancelRead(r.read, stream);
        *complete = true;
        return false;
    }
    return true;
}

// Publishes handle, position and length for the request being played. OnEvent derives its answers
// from these values, so the combination matters: length 0 says finished, -1 says unknown.
void GenericPlayer::UpdateAttributes()
{
    const Request& r = Requests()[playIndex];
    if (!GepLive(r))
    {
        // With a play still posted, lastIssued already names a request that has not started.
        // Publishing it together with length 0 would report that request as done.
        if (postedPlays == 0)
            attributeValues[kCurrentRequest] = ValueCell::FromFloat(lastIssued);
        attributeValues[kSamplePosition] = ValueCell::FromDouble(0.0);
        attributeValues[kSampleLength] = ValueCell::FromDouble(0.0);
        return;
    }
    attributeValues[kCurrentRequest] = ValueCell::FromFloat(r.handle);
    if (r.sampleRate > 0.0f)
    {
        attributeValues[kSamplePosition] = ValueCell::FromDouble(double(framesPlayed) / double(r.sampleRate));
        // An exact frame count wins, then the estimate if the asset size is known, and otherwise
        // -1. 96000 frames at 48000 Hz give 2 seconds.
        const double length = r.totalFrames >= 0 ? double(r.totalFrames) / double(r.sampleRate)
                              : r.assetSize > 0  ? r.estimatedLength
                                                 : -1.0;
        attributeValues[kSampleLength] = ValueCell::FromDouble(length);
    }
    else
    {
        attributeValues[kSamplePosition] = ValueCell::FromDouble(-1.0);
        attributeValues[kSampleLength] = ValueCell::FromDouble(-1.0);
    }
}

// The timer's periodic work, in an order that matters: consumed chunks are given back first, which
// frees slots, then finished requests are retired, the attributes updated and new input fed. It
// does nothing while the voice is stopped.
void GenericPlayer::Service(void* instance, float)
{
    auto* p = static_cast<GenericPlayer*>(instance);
    if (p->voice != nullptr && p->voice->state == kVoiceStopped)
        return;
    Request* requests = p->Requests();
    for (Chunk& c : p->chunks)
        if (c.state == kChunkConsumed)
        {
            Request& r = requests[c.request];
            // The minimum keeps the unsigned counter from wrapping below zero.
            r.bytesBuffered -= std::min(r.bytesBuffered, c.bytes);
            if (c.streamed != nullptr && r.poolSlot != nullptr)
                ReleaseRequest(r.poolSlot->stream, c.streamed);
            c = Chunk{};
        }
    // Retires strictly in ring order and stops at the first request that is not finished. The
    // count bounds the loop to one turn of the ring.
    for (uint32_t k = 0; k < p->maxRequests && requests[p->retireIndex].state == kFinished; ++k)
    {
        p->Retire(p->retireIndex);
        p->retireIndex = uint8_t((p->retireIndex + 1) % p->maxRequests);
    }
    p->UpdateAttributes();
    // Feeds until the chunk slots are full or no request waits for input. The guard limits one
    // call to 64 steps; what is left is taken up by the next call.
    for (uint32_t guard = 0; guard < 64 && p->waiting > 0 && p->chunks[p->chunkWrite].state == kChunkFree; ++guard)
    {
        const uint32_t index = p->inputIndex;
        Request& r = requests[index];
        // Closes the input of this request and turns to the next one. A request that Produce has
        // finished, or that is free already, keeps its state but still has to be counted off here.
        auto complete = [&]() {
            if (r.state == kQueued || r.state == kIdentified || r.state == kReceiving)
                r.state = kInputGiven;
            --p->waiting;
            p->inputIndex = uint8_t((p->inputIndex + 1) % p->maxRequests);
        };
        if (r.totalFrames == 0 || r.state == kFree || r.state == kFinished)
        {
            complete();
            continue;
        }
        if (r.decoder != nullptr && r.decoder->Slot(r.decoder->WriteIndex())->endFrame != 0)
            break; // the decoder's ring is full: later
        if (r.ram == nullptr)
        {
            bool done = false;
            if (!p->FeedStream(index, &done))
            {
                if (done)
                {
                    complete();
                    continue;
                }
                break; // the read is still running
            }
            continue;
        }
        const uint32_t left = r.assetSize - std::min(r.assetSize, r.consumed);
        if (left == 0)
        {
            complete();
            continue;
        }
        uint32_t take = 0;
        // Memory requests are cut here, with the whole remaining data on offer.
        uint32_t result = p->Cut(r, r.ram + r.consumed, left, r.assetSize, &take);
        if (result == kCutNeedMore)
        {
            // Everything is in hand: what is not enough now never will be.
            take = left;
            result = kCutEnd;
        }
        p->SubmitChunk(index, r.ram + r.consumed, take);
        r.consumed += take;
        // A cut that takes nothing also ends the input, since offering the same bytes again would
        // make no progress.
        if (result == kCutEnd || take == 0 || r.consumed >= r.assetSize || r.totalFrames == 0)
            complete();
    }
    // The feeding above may have changed what the play index shows, so an idle player publishes
    // its state again.
    if (!GepLive(requests[p->playIndex]))
        p->UpdateAttributes();
}

// Notes how many frames Produce should deliver, limited to one mix block. A negative request
// becomes 0.
int32_t GenericPlayer::Pull(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    static_cast<GenericPlayer*>(instance)->framesWanted = uint32_t(std::clamp(frames, 0, int32_t(kMixBlockFrames)));
    return 0;
}

uint32_t GenericPlayer::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    return mixer->HandOnProduced(Produce(instance, mixer));
}

// Fills up to framesWanted frames from the requests in play order. Returns 1 if it produced
// something, announced a new format or was asked for nothing, and 0 if it has no data to deliver.
uint32_t GenericPlayer::Produce(PlugIn* instance, mixer::Mixer* mixer)
{
    auto* p = static_cast<GenericPlayer*>(instance);
    const uint32_t wanted = p->framesWanted;
    SampleBuffer* out = mixer->output;
    mixer->framesProduced = 0;
    mixer->channelCount = p->announcedChannels;
    mixer->producedRate = float(p->announcedRate);
    // After a stop, each channel glides from its last sample to zero before any new request is
    // heard.
    if (p->declickLeft > 0)
    {
        const uint32_t n = std::min<uint32_t>(p->declickLeft, wanted);
        const uint32_t channels = std::min<uint32_t>({p->announcedChannels, p->outputChannels, out->channelCount});
        for (uint32_t c = 0; c < channels; ++c)
        {
            float& last = p->LastSamples()[c];
            const float start = last;
            const float left = float(p->declickLeft);
            for (uint32_t f = 0; f < n; ++f)
            {
                // A straight line that reaches 0 on the last frame. From 0.8 with 4 frames left it
                // gives 0.6, 0.4, 0.2, 0. Because last is updated, a ramp split over two blocks
                // goes on along the same line: from 0.4 with 2 left come 0.2 and 0.
                last = start * (left - 1.0f - float(f)) / left;
                out->Channel(c)[f] = last;
            }
        }
        p->declickLeft = uint8_t(p->declickLeft - n);
        if (p->declickLeft == 0)
            p->rampReady = 0;
        mixer->framesProduced = n;
        mixer->channelCount = uint8_t(channels);
        return n > 0 || wanted == 0 ? 1 : 0;
    }
    Request* requests = p->Requests();
    uint32_t produced = 0;
    for (uint32_t guard = 0; guard < 2u * p->maxRequests + kChunkSlots && produced < wanted; ++guard)
    {
        Request* r = &requests[p->playIndex];
        // A request whose input is all given and played, or that has nothing to play, ends.
        bool pendingChunk = false;
        // Chunks already handed over but not yet fully played keep the request going, even though
        // its input is complete.
        for (const Chunk& c : p->chunks)
            pendingChunk |= c.state == kChunkHanded && c.request == p->playIndex;
        // A queued request with nothing to play is left until Service has closed its input.
        // Finishing only changes the state here; the resources are given back when Service calls
        // Retire.
        if ((r->state == kInputGiven && !pendingChunk) || (r->totalFrames == 0 && GepLive(*r) && r->state != kQueued))
        {
            r->state = kFinished;
            p->playIndex = uint8_t((p->playIndex + 1) % p->maxRequests);
            p->framesPlayed = 0;
            continue;
        }
        if (r->state == kFree || r->state == kQueued || r->state == kFinished || r->decoder == nullptr)
            break;
        // One block carries a single rate and channel count. If frames were already produced, the
        // block ends here; otherwise the new format is announced with no frames, and decoding
        // starts on the next call.
        if (double(r->sampleRate) != p->announcedRate || r->channels != p->announcedChannels)
        {
            if (produced > 0)
                break;
            p->announcedRate = r->sampleRate;
            p->announcedChannels = r->channels;
            mixer->producedRate = r->sampleRate;
            mixer->channelCount = r->channels;
            return 1;
        }
        // Steps over slots that Retire has emptied, so that reading resumes at the next handed
        // chunk. It stops at chunkWrite, beyond which nothing newer exists.
        for (uint32_t k = 0; k < kChunkSlots && p->chunks[p->chunkRead].state != kChunkHanded &&
                             p->chunkRead != p->chunkWrite;
             ++k)
            p->chunkRead = uint8_t((p->chunkRead + 1) % kChunkSlots);
        Chunk& chunk = p->chunks[p->chunkRead];
        if (chunk.state != kChunkHanded || chunk.request != p->playIndex)
            break; // starved
        uint32_t zeros = 0;
        if (r->startTime > 0.0)
        {
            // Output frames until the start, counted from the present write position. A start
            // 0.002 seconds ahead at 48000 Hz is 96 frames away. A whole block or more means
            // waiting for a later call; a start already past begins at once.
            const double delay = (r->startTime - mixer->time) * double(mixer->OutputRate()) - double(produced);
            if (delay >= double(kMixBlockFrames))
                break;
            if (delay > 0.0)
                zeros = std::min<uint32_t>(uint32_t(delay * double(mixer->rateRatio)), wanted - produced);
            r->startTime = 0.0;
        }
        for (uint32_t c = 0; c < r->channels && c < out->channelCount; ++c)
            std::fill(out->Channel(c) + produced, out->Channel(c) + produced + zeros, 0.0f);
        produced += zeros;
        uint8_t* const scratch = mixer->scratchCurrent;
        // Reserves the decoder's work area, rounded up to 128 bytes (100 becomes 128, 129 becomes
        // 256), by moving the scratch pointer past it during Read. The old pointer is put back
        // afterwards, so the next decode can reuse the space.
        if (scratch != nullptr)
            mixer->scratchCurrent = scratch + ((uint32_t(r->scratchBytes) + 127u) & ~127u);
        // Reading stays within one chunk, so its consumed count matches what the decoder has used.
        const uint32_t n = std::min(wanted - produced, chunk.frames - chunk.consumed);
        // A copy of the buffer header whose samples begin after the frames already written. The
        // decoder then appends to them without touching mixer->output itself.
        SampleBuffer rest = *out;
        rest.samples = out->samples + produced;
        const uint32_t decoded = n > 0 ? r->decoder->Read(&rest, n) : 0;
        mixer->scratchCurrent = scratch;
        if (decoded > 0)
        {
            // The last decoded sample of each channel is kept as the starting level for the fade
            // after a stop.
            for (uint32_t c = 0; c < r->channels && c < p->outputChannels && c < out->channelCount; ++c)
                p->LastSamples()[c] = out->Channel(c)[produced + decoded - 1];
            p->rampReady = 1;
        }
        produced += decoded;
        p->framesPlayed += decoded;
        r->framesDecoded += decoded;
        chunk.consumed += decoded;
        if (chunk.consumed >= chunk.frames)
        {
            // Produce only marks the chunk. Service releases its stream data and empties the slot.
            chunk.state = kChunkConsumed;
            p->chunkRead = uint8_t((p->chunkRead + 1) % kChunkSlots);
        }
        // No silence and no decoded frames means that another turn would do no better in this
        // call.
        if (decoded == 0 && zeros == 0)
            break;
    }
    if (produced > 0)
    {
        mixer->framesProduced = produced;
        mixer->channelCount = p->announcedChannels;
        mixer->producedRate = float(p->announcedRate);
        return 1;
    }
    return wanted == 0 ? 1 : 0;
}
} // namespace ko::audio::core
