/*
 * Plays a movie by reading compressed records into a ring of read buffers, handing them to a
 * decoder and publishing each finished picture's three textures when its time comes. Open is
 * polled until it returns true, then Start, then Update repeatedly; Close is polled until true as
 * well. Each read buffer has a slot whose state runs kFree, kDecoding, kDecoded, kShown and back
 * to kFree. Update drives that cycle except for the step to kDecoded, which OnFrameDecoded takes,
 * so the atomic state is what hands a frame from one to the other.
 */
#include "ui/video/vp6_movie_player.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <new>

#include "core/jobs/global_job_managers.h"
#include "core/memory/memory_hooks.h"
#include "render/device/raster.h"

namespace Vp6
{
namespace
{
constexpr const char* kTag = "MoviePlayer";

void* Take(IAllocator* allocator, uint32_t size, uint32_t alignment)
{
    if (allocator != nullptr)
        return allocator->Allocate(size, kTag, 0, alignment, 0);
    return ko::core::AlignedMallocHook(size, alignment);
}

// Must get the same allocator as the matching Take, since null selects the hook's free instead of
// the adapter's. A null block is ignored, which lets ReleaseAll run after an Open that obtained
// only some of its blocks.
void Give(IAllocator* allocator, void* block)
{
    if (block == nullptr)
        return;
    if (allocator != nullptr)
        allocator->Free(block, 0);
    else
        ko::core::AlignedFreeHook(block);
}

void CopyRows(uint8_t* to, uint32_t toPitch, const uint8_t* from, int32_t fromStride, uint32_t width,
              uint32_t rows)
{
    // The source offset is signed, so a negative stride walks a bottom-up picture correctly. Only
    // width bytes of a row are written, whatever the pitch.
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(to + size_t(y) * toPitch, from + ptrdiff_t(y) * fromStride, width);
}
} // namespace

// --- the texture ring ---

void Vp6TextureRing::Init(IAllocator* allocator, uint32_t w, uint32_t h)
{
    width = w;
    height = h;
    nextFrame = 0;
    // Stays false on every early return below. Blocks taken up to then remain recorded in their
    // planes, so the caller can undo a partial Init with ReleaseTextures.
    complete = false;
    ko::core::MemoryRequirements record;
    KoRaster::GetResourceDescriptor(&record);
    for (VideoFrame& frame : frames)
        for (uint32_t p = 0; p < 3; ++p)
        {
            VideoPlane& plane = frame.planes[p];
            plane.memoryBlock = Take(allocator, record.kinds[0].size, 16);
            if (plane.memoryBlock == nullptr)
                return;
            // Plane 0 has full size and the other two half of it each way: a 640x368 movie gets
            // one 640x368 texture and two of 320x184 per frame.
            const uint32_t pw = p == 0 ? w : w / 2;
            const uint32_t ph = p == 0 ? h : h / 2;
            const RasterDescription description{kRasterManaged, pw, ph, 0, 1, 0, kFormatL8};
            plane.raster = KoRaster::InitializeFromDescription(static_cast<KoRaster*>(plane.memoryBlock), description);
            LockedLevel locked;
            // Locked once just to learn the row pitch; a texture that cannot be locked here fails
            // the whole ring.
            if (plane.raster->texture.Get() == nullptr || !plane.raster->Lock(2, 0, 0, &locked))
                return;
            plane.rowPitch = locked.rowPitch;
            plane.raster->Unlock(locked);
        }
    complete = true;
}

void Vp6TextureRing::ReleaseTextures(IAllocator* allocator)
{
    for (VideoFrame& frame : frames)
        for (VideoPlane& plane : frame.planes)
        {
            // The raster is built inside memoryBlock, so it has to be released before the block is
            // given back.
            if (plane.raster != nullptr)
                plane.raster->Release();
            Give(allocator, plane.memoryBlock);
            plane.Clear();
            plane.rowPitch = 0;
        }
    complete = false;
}

// --- the player ---

Vp6MoviePlayer::Vp6MoviePlayer()
{
    Reset();
}

Vp6MoviePlayer::~Vp6MoviePlayer()
{
    // A player dropped while open closes its file and waits (a while) for it before its memory goes.
    if (decoder != nullptr)
        Vp6Decoder::Destroy(&decoder);
    if (state != kMovieClosed && file.State() != FileStreamClosed)
    {
        file.RequestClose();
        // Up to 5000 pauses of one millisecond (1000000 ns), so a file that does not close holds
        // the destructor for about five seconds or a little more.
        for (int i = 0; i < 5000 && (file.RequestsOutstanding() != 0 || file.State() != FileStreamClosed); ++i)
        {
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    ReleaseAll();
}

namespace
{
// One clock for all players; null means the system's monotonic clock.
std::atomic<uint64_t (*)()> g_movieClock{nullptr};
}

void Vp6MoviePlayer::SetClock(uint64_t (*milliseconds)())
{
    g_movieClock.store(milliseconds);
}

uint64_t Vp6MoviePlayer::ClockMilliseconds()
{
    // Loaded once, so the pointer tested is the one called even if SetClock runs in between.
    if (uint64_t (*clock)() = g_movieClock.load())
        return clock();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example 2 s and 500000000 ns give 2500.
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

void Vp6MoviePlayer::Initialise(IAllocator* allocatorAdapter, Ot::Jobs::JobManager* jobManager)
{
    Reset();
    adapter = allocatorAdapter;
    jobs = jobManager;
}

// Only forgets: pointers are set to null without freeing what they point to. A player that holds
// memory must go through ReleaseAll, which gives it back first.
void Vp6MoviePlayer::Reset()
{
    state = kMovieClosed;
    restartStep = 0;
    host = nullptr;
    source = nullptr;
    std::memset(name, 0, sizeof(name));
    loop = false;
    readAhead = nullptr;
    for (uint32_t i = 0; i < kReadBuffers; ++i)
    {
        std::memset(&readBuffers[i], 0, sizeof(readBuffers[i]));
        readMemory[i] = nullptr;
        slots[i].frameNumber = kUnusedFrame;
        slots[i].textureSet = 0;
        slots[i].state.store(MovieFrameSlot::kFree, std::memory_order_release);
    }
    readIndex = showIndex = 0;
    framesSubmitted = currentFrame = shownFrame = 0;
    startTick = 0;
    framesPerMillisecond = 0.0f;
    started = stalled = headerRead = headerBad = false;
    header = {};
    decoder = nullptr;
    ringBlocks = {};
    ring = nullptr;
    currentTextures[0] = currentTextures[1] = currentTextures[2] = nullptr;
}

int32_t Vp6MoviePlayer::StreamStatus(FileStream& stream)
{
    // Pending requests outrank the stream's own state, so a stream reads as busy until the last of
    // them is done.
    return stream.RequestsOutstanding() != 0 ? kStreamBusy : stream.State();
}

// Needs a parsed header for the size. Both Open and Restart come here; without a job manager from
// Initialise the main one is used.
bool Vp6MoviePlayer::CreateDecoder()
{
    Ot::Jobs::JobManager* manager = jobs != nullptr ? jobs : &Ot::Jobs::GetMainJobManager();
    return Vp6Decoder::Create(&decoder, header.width, header.height, kDecoderContexts, manager, kDecoderAffinity,
                              kDecoderAffinity, false) == 1;
}

// Goes as far as it can in one call and returns false while something is pending; state remembers
// where the next call resumes, and the cases fall through when a step finishes at once. The
// arguments are looked at only in the closed state, so later polls may pass anything. False covers
// failure as well as waiting.
bool Vp6MoviePlayer::Open(CoreAllocator* hostMemory, DiskCache* stream, const char* movieName, bool looping)
{
    switch (state)
    {
    case kMovieClosed:
    {
        if (movieName == nullptr)
            return false;
        host = hostMemory;
        Vp6SetAllocator(adapter);
        size_t i = 0;
        // Stops one short of kNameBytes to leave room for the terminator, so a longer name is cut.
        // The cast matters because toupper is undefined for negative char values.
        for (; movieName[i] != 0 && i + 1 < kNameBytes; ++i)
            name[i] = char(std::toupper(static_cast<unsigned char>(movieName[i])));
        name[i] = 0;
        source = stream;
        loop = looping;
        file.Construct(source, 0);
        readAhead = static_cast<uint8_t*>(Take(adapter, kReadAheadBytes, 16));
        for (uint32_t b = 0; b < kReadBuffers; ++b)
            readMemory[b] = static_cast<uint8_t*>(Take(adapter, kReadBufferBytes, 16));
        bool memory = readAhead != nullptr;
        for (uint32_t b = 0; b < kReadBuffers; ++b)
            memory = memory && readMemory[b] != nullptr;
        // The file is opened only when every block was obtained, as it is handed readAhead to work
        // with.
        if (!memory || !file.Open(name, readAhead, kReadAheadBytes, kStreamBlocks, kStreamCachedBlocks,
                                  kStreamNormalPriority, kStreamUrgentPriority, false, 0, ~0u))
        {
            // Nothing was asked of the file: give everything back and try again next time.
            ReleaseAll();
            return false;
        }
        for (uint32_t b = 0; b < kReadBuffers; ++b)
        {
            readBuffers[b].Init(readMemory[b], kReadBufferBytes);
            slots[b].frameNumber = kUnusedFrame;
            slots[b].state.store(MovieFrameSlot::kFree, std::memory_order_release);
        }
        state = kMovieOpening;
        return false;
    }
    case kMovieOpening:
        if (file.RequestsOutstanding() != 0 || file.State() != FileStreamOpen)
            return false;
        headerRead = false;
        state = kMovieReadingHeader;
        [[fallthrough]];
    case kMovieReadingHeader:
    {
        // Sticky: the state stays here, so each later Open returns false until Close has reset the
        // player.
        if (headerBad)
            return false;
        MovieReadBuffer& buffer = readBuffers[readIndex];
        const MovieRecordRead read = ReadRecord(buffer);
        if (read == MovieRecordRead::Incomplete)
            return false;
        if (read == MovieRecordRead::Corrupt ||
            !ParseMovieHeader(buffer.GetChunk(0), buffer.GetChunkSize(0), &header))
        {
            // A movie whose header cannot be used never opens; the caller gives up and closes.
            headerBad = true;
            return false;
        }
        headerRead = true;
        // The header's fields have been copied out, so the buffer is set up afresh for frame
        // records.
        buffer.Init(readMemory[readIndex], kReadBufferBytes);
        state = kMovieCreatingTextures;
        [[fallthrough]];
    }
    case kMovieCreatingTextures:
    {
        if (ring == nullptr)
        {
            if (host == nullptr)
                return false;
            static_assert(sizeof(Vp6TextureRing) <= 4096, "the ring's block is sized from the type");
            ko::core::MemoryRequirements requirements;
            // Asks for the larger of the fixed block size and the type's real size.
            requirements.Set(sizeof(Vp6TextureRing) > kRingBlockBytes ? uint32_t(sizeof(Vp6TextureRing))
                                                                      : kRingBlockBytes,
                             kRingBlockAlignment);
            ringBlocks = {};
            host->AllocateBlocks(&ringBlocks, &requirements, kTag);
            if (ringBlocks.blocks[0] == nullptr)
            {
                host->FreeBlocks(ringBlocks);
                ringBlocks = {};
                return false;
            }
            // Built in place in the host's block, hence the explicit destructor calls and
            // FreeBlocks wherever the ring is dropped.
            ring = new (ringBlocks.blocks[0]) Vp6TextureRing();
            ring->owner = this;
            ring->width = ring->height = ring->nextFrame = 0;
            ring->Init(adapter, header.width, header.height);
            // Undone in reverse order: textures, ring object, block. The state does not advance,
            // so the next Open tries the textures again.
            if (!ring->Complete())
            {
                ring->ReleaseTextures(adapter);
                ring->~Vp6TextureRing();
                host->FreeBlocks(ringBlocks);
                ringBlocks = {};
                ring = nullptr;
                return false;
            }
        }
        Vp6InitGlobalTables();
        state = kMovieCreatingDecoder;
        [[fallthrough]];
    }
    case kMovieCreatingDecoder:
        // On failure the state stays at this step and the next Open retries just the decoder.
        if (!CreateDecoder())
            return false;
        currentFrame = 0;
        startTick = 0;
        started = false;
        state = kMovieOpen;
        return true;
    case kMovieOpen:
        return true;
    default:
        return false;
    }
}

void Vp6MoviePlayer::Start()
{
    // Ignored unless Open has finished. The playing time does not begin here: Update fixes
    // startTick when the first record goes to the decoder.
    if (state != kMovieOpen)
        return;
    state = kMovieStarted;
    currentFrame = 0;
}

void Vp6MoviePlayer::Stop()
{
    // Clearing loop makes the next Update report kMovieEnded instead of restarting. The file,
    // decoder and textures are kept until Close.
    state = kMovieFinished;
    currentFrame = header.frameCount;
    loop = false;
}

MovieRecordRead Vp6MoviePlayer::ReadRecord(MovieReadBuffer& buffer)
{
    // The lambda captures nothing, so it converts to the plain function pointer MovieByteSource;
    // the file reaches it through the context argument.
    return ReadMovieRecord(
        buffer,
        [](void* stream, uint32_t count, void* destination)
        { return static_cast<FileStream*>(stream)->Read(count, destination); },
        &file);
}

void Vp6MoviePlayer::End()
{
    currentFrame = header.frameCount;
    state = kMovieFinished;
    loop = false;
}

// Rewinds a looping movie, over several Updates if the header is slow to arrive; restartStep says
// where to go on, so the seek is not repeated. It returns false both while waiting and after
// ending the movie, and Update tells the two apart by state.
bool Vp6MoviePlayer::Restart()
{
    if (restartStep == 0)
    {
        file.Seek(0);
        // Dropped before the read buffers are reset, because the frames handed to it point into
        // them.
        if (decoder != nullptr)
            Vp6Decoder::Destroy(&decoder);
        restartStep = 1;
    }
    if (restartStep == 1)
    {
        for (uint32_t b = 0; b < kReadBuffers; ++b)
            readBuffers[b].Init(readMemory[b], kReadBufferBytes);
        restartStep = 2;
    }
    if (restartStep == 2)
    {
        // All buffers were just emptied, so any of them can take the header. readIndex must not
        // move until the header is whole, since the partial read lives in this buffer.
        MovieReadBuffer& buffer = readBuffers[readIndex];
        const MovieRecordRead read = ReadRecord(buffer);
        if (read == MovieRecordRead::Incomplete)
            return false;
        // Only the size is compared, because the existing textures were made for it; header itself
        // keeps its earlier values.
        Vp6MovieHeader again;
        if (read == MovieRecordRead::Corrupt || !ParseMovieHeader(buffer.GetChunk(0), buffer.GetChunkSize(0), &again) ||
            again.width != header.width || again.height != header.height)
        {
            // The file changed under us: the movie ends here.
            restartStep = 0;
            End();
            return false;
        }
        buffer.Init(readMemory[readIndex], kReadBufferBytes);
        restartStep = 3;
    }
    for (MovieFrameSlot& slot : slots)
    {
        slot.frameNumber = -1;
        slot.state.store(MovieFrameSlot::kFree, std::memory_order_release);
    }
    showIndex = readIndex = 0;
    framesSubmitted = currentFrame = shownFrame = 0;
    // Makes Update take a new startTick, so the second round is timed from its own first frame.
    started = false;
    stalled = false;
    restartStep = 0;
    if (!CreateDecoder())
    {
        End();
        return false;
    }
    return true;
}

// One step of playback, in this order: end or restart, work out the due frame, free an old slot,
// read and submit records, show a picture. It does nothing unless the movie was started or has
// finished.
int32_t Vp6MoviePlayer::Update()
{
    if (state != kMovieStarted && state != kMovieFinished)
        return kMoviePlaying;
    int32_t result = kMoviePlaying;
    // The end goes by the clock: at 25 frames a second, 100 frames end at about 4000 ms.
    if (state == kMovieFinished || currentFrame >= header.frameCount)
    {
        if (!loop)
        {
            End();
            return kMovieEnded;
        }
        if (!Restart())
            return state == kMovieFinished ? kMovieEnded : kMoviePlaying;
        result = kMovieRestarted;
    }

    const uint64_t now = tick();
    // Until a record has been submitted, startTick is moved up on each call, so waiting for the
    // first data does not use up playing time.
    if (!started)
    {
        startTick = now;
        framesPerMillisecond = FramesPerMillisecond(header.rate, header.scale);
        currentFrame = 0;
    }
    else if (!stalled)
    {
        // While stalled this is skipped and currentFrame holds. At 30000 / 1001, 1000 ms give
        // 29.97, cut to frame 29.
        const float frames = float(now - startTick) * framesPerMillisecond;
        // 4294967040 is the largest float below 2^32; converting anything larger to uint32_t would
        // be undefined.
        currentFrame = frames >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(frames);
    }

    // A shown slot is not reused at once: it is freed only when showIndex comes to stand just
    // before it. Its read buffer is emptied with it, as the two share an index.
    MovieFrameSlot& after = slots[(showIndex + 1) % kReadBuffers];
    if (after.state.load(std::memory_order_acquire) == MovieFrameSlot::kShown)
    {
        after.state.store(MovieFrameSlot::kFree, std::memory_order_relaxed);
        const uint32_t b = (showIndex + 1) % kReadBuffers;
        readBuffers[b].Init(readMemory[b], kReadBufferBytes);
    }

    // Fills as many free slots as the arrived data allows, one record to a buffer. A slot still
    // decoding or waiting to be shown ends the loop, which keeps the reader from overtaking the
    // display.
    while (slots[readIndex].state.load(std::memory_order_acquire) == MovieFrameSlot::kFree &&
           framesSubmitted < header.frameCount)
    {
        MovieReadBuffer& buffer = readBuffers[readIndex];
        const MovieRecordRead read = ReadRecord(buffer);
        if (read == MovieRecordRead::Incomplete)
        {
            stalled = true;
            result = kMovieWaitingForData;
            break;
        }
        if (read == MovieRecordRead::Corrupt)
        {
            // A record the buffers cannot hold: nothing is written past them, and the movie ends
            // once the frames before it have been shown.
            header.frameCount = framesSubmitted;
            loop = false;
            break;
        }
        // Reported for the first whole record after a stall; stalled is cleared right after,
        // letting the clock drive currentFrame again.
        if (stalled)
            result = kMovieDataArrived;
        stalled = false;
        MovieFrameSlot& slot = slots[readIndex];
        // Set before DecodeFrame, because the callback may store kDecoded before that call returns
        // and a later store here would wipe it out.
        slot.state.store(MovieFrameSlot::kDecoding, std::memory_order_relaxed);
        // ReadMovieRecord has already counted the finished record, so it sits one below
        // chunkIndex.
        const uint32_t index = buffer.chunkIndex - 1;
        // The decoder gets the payload without its 8-byte head: a record of 1000 bytes passes 992.
        // The running framesSubmitted becomes the number the callback returns, and the slot and
        // ring travel along as integers.
        Vp6Decoder::DecodeFrame(decoder, buffer.GetChunkPayload(index), buffer.GetChunkSize(index) - MovieRecordHeadBytes,
                                framesSubmitted++, &OnFrameDecoded, reinterpret_cast<uintptr_t>(&slot),
                                reinterpret_cast<uintptr_t>(ring), 0, nullptr, nullptr);
        started = true;
        readIndex = (readIndex + 1) % kReadBuffers;
    }

    MovieFrameSlot& next = slots[showIndex];
    // Shows at most one picture per call and skips none: with currentFrame at 12 and frame 10
    // decoded, 10 is shown now and 11 at the next call at the earliest. The acquire load must come
    // before frameNumber and textureSet are read.
    if (started && next.state.load(std::memory_order_acquire) == MovieFrameSlot::kDecoded &&
        next.frameNumber <= int64_t(currentFrame))
    {
        const VideoFrame& frame = ring->frames[next.textureSet % VideoFrameSet::kFrames];
        for (uint32_t p = 0; p < 3; ++p)
            currentTextures[p] = frame.planes[p].raster;
        next.state.store(MovieFrameSlot::kShown, std::memory_order_relaxed);
        // next is a reference to the slot itself, so moving showIndex does not change what the
        // line below reads.
        showIndex = (showIndex + 1) % kReadBuffers;
        shownFrame = uint32_t(next.frameNumber);
    }
    return result;
}

// Called by the decoder with a finished picture. It copies the planes into the next texture set of
// the ring, then marks the slot decoded. nextFrame is read and written in separate steps, so this
// relies on the callbacks coming one at a time.
void Vp6MoviePlayer::OnFrameDecoded(uint32_t frameNumber, const Vp6OutputPlanes& planes, uintptr_t slotWord,
                                    uintptr_t ringWord, uintptr_t)
{
    MovieFrameSlot* slot = reinterpret_cast<MovieFrameSlot*>(slotWord);
    Vp6TextureRing* textures = reinterpret_cast<Vp6TextureRing*>(ringWord);
    const uint32_t set = textures->nextFrame;
    textures->nextFrame = (set + 1) % VideoFrameSet::kFrames;
    VideoFrame& frame = textures->frames[set];
    const uint8_t* from[3] = {planes.luma, planes.u, planes.v};
    const int32_t strides[3] = {planes.lumaStride, planes.chromaStride, planes.chromaStride};
    for (uint32_t p = 0; p < 3; ++p)
    {
        KoRaster* raster = frame.planes[p].raster;
        const uint32_t width = p == 0 ? textures->width : textures->width / 2;
        const uint32_t rows = p == 0 ? textures->height : textures->height / 2;
        const uint32_t have = p == 0 ? uint32_t(planes.width) : uint32_t(planes.chromaWidth);
        const uint32_t haveRows = p == 0 ? uint32_t(planes.height) : uint32_t(planes.chromaHeight);
        LockedLevel locked;
        // A plane that is missing or cannot be locked is skipped and its texture keeps the old
        // contents; the slot is still marked decoded, so playback does not hang on it.
        if (raster == nullptr || from[p] == nullptr || !raster->Lock(2, 0, 0, &locked))
            continue;
        // Clipped to the smaller of texture and decoded plane, so neither is overrun when their
        // sizes differ.
        CopyRows(locked.data, locked.rowPitch, from[p], strides[p], width < have ? width : have,
                 rows < haveRows ? rows : haveRows);
        raster->Unlock(locked);
    }
    slot->frameNumber = int32_t(frameNumber);
    slot->textureSet = set;
    // Must be the last store: its release pairs with the acquire load in Update, which may read
    // the slot's other fields as soon as it sees kDecoded.
    slot->state.store(MovieFrameSlot::kDecoded, std::memory_order_release);
}

// Gives back all memory and returns the player to the closed state. The file should have let go of
// readAhead and the decoder of the read buffers before this runs. Reset comes last because it
// forgets host and ringBlocks, which are needed to free the ring.
void Vp6MoviePlayer::ReleaseAll()
{
    Give(adapter, readAhead);
    for (uint8_t*& memory : readMemory)
    {
        Give(adapter, memory);
        memory = nullptr;
    }
    readAhead = nullptr;
    Vp6SetAllocator(nullptr);
    if (ring != nullptr)
    {
        ring->ReleaseTextures(adapter);
        ring->~Vp6TextureRing();
        if (host != nullptr)
            host->FreeBlocks(ringBlocks);
    }
    // The adapter and job manager outlive a close, so the player can be opened again without
    // another Initialise.
    IAllocator* keptAdapter = adapter;
    Ot::Jobs::JobManager* keptJobs = jobs;
    Reset();
    adapter = keptAdapter;
    jobs = keptJobs;
}

// Returns true once everything has been released, false while the file is still busy; the caller
// repeats it until then. On a closed player it is true at once.
bool Vp6MoviePlayer::Close()
{
    switch (state)
    {
    case kMovieClosed:
        return true;
    case kMovieOpening:
    case kMovieReadingHeader:
    case kMovieCreatingTextures:
        // A close is requested only after the opening has settled, so the state is left alone and
        // the next call looks again.
        if (file.State() == FileStreamOpening)
            return false;
        // A file that is already closed with nothing pending needs no request, so the memory can
        // go now.
        if (file.RequestsOutstanding() == 0 && file.State() == FileStreamClosed)
        {
            ReleaseAll();
            return true;
        }
        // The read-ahead buffer stays ours until the file has let go of it.
        file.RequestClose();
        state = kMovieClosing;
        // Enters again at kMovieClosing, so this goes one level deep.
        return Close();
    case kMovieStarted:
        End();
        [[fallthrough]];
    case kMovieCreatingDecoder:
    case kMovieOpen:
    case kMovieFinished:
        // Null when closing at kMovieCreatingDecoder, where no decoder may have been made yet.
        if (decoder != nullptr)
            Vp6Decoder::Destroy(&decoder);
        if (file.State() == FileStreamOpening)
            return false;
        if (file.State() != FileStreamClosed || file.RequestsOutstanding() != 0)
            file.RequestClose();
        state = kMovieClosing;
        [[fallthrough]];
    case kMovieClosing:
        // Both conditions must hold before the memory goes: a pending request could still write
        // into the read-ahead buffer.
        if (file.RequestsOutstanding() != 0 || file.State() != FileStreamClosed)
            return false;
        ReleaseAll();
        return true;
    default:
        return false;
    }
}
} // namespace Vp6
