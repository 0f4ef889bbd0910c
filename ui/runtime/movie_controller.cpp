/*
 * Runs one movie at a time as a state machine that Update advances: Idle, Requested, Opening,
 * Playing, Finished, Closing, then Idle again or straight to the next request. RequestPlay and
 * Stop mostly leave flags for Update, since opening and closing may need several calls before the
 * player reports them done. Prepare has to succeed before a movie can open. Update drops the frame
 * textures and CopyFrameTextures fetches them again, so GetCurrentFrame has a frame only between
 * that copy and the next Update.
 */
#include "ui/runtime/movie_controller.h"

#include <new>

#include "ui/runtime/ui_audio.h"
#include "ui/video/vp6_movie_player.h"

void* MovieAllocatorAdaptor::Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                                      uint32_t alignmentOffset)
{
    void* block = target != nullptr ? target->Allocate(size, tag, flags, alignment, alignmentOffset) : nullptr;
    if (block != nullptr)
        ++liveBlocks;
    return block;
}

void* MovieAllocatorAdaptor::Allocate(uint32_t size, const char* tag, uint32_t flags)
{
    return Allocate(size, tag, flags, 16, 0);
}

// Without a target nothing is freed or counted, so the player must give its blocks back before
// Release clears the target.
void MovieAllocatorAdaptor::Free(void* pointer, uint32_t size)
{
    if (pointer == nullptr || target == nullptr)
        return;
    target->Free(pointer, size);
    --liveBlocks;
}

MovieController::~MovieController()
{
    if (player != nullptr)
    {
        // The player was built with placement new, so it is destroyed by hand and its memory
        // returned to the allocator it came from, which may be this object's own heap.
        player->~Vp6MoviePlayer();
        allocator->Free(player, 0);
        player = nullptr;
    }
}

bool MovieController::Prepare(UIAudio* uiAudio, CoreAllocator* movieAllocator, DiskCache* source,
                              Ot::Jobs::JobManager* jobs)
{
    // The audio is replaced on every call; the other arguments count only while there is no
    // player.
    audio = uiAudio;
    if (player != nullptr)
        return true;
    allocator = movieAllocator != nullptr ? movieAllocator : &heap;
    adaptor.target = allocator;
    void* memory = allocator->Allocate(uint32_t(sizeof(Vp6::Vp6MoviePlayer)), "MovieController", 0, 16, 0);
    if (memory == nullptr)
        return false;
    player = new (memory) Vp6::Vp6MoviePlayer();
    player->Initialise(&adaptor, jobs);
    streamSource = source;
    return true;
}

void MovieController::RequestPlay(uint32_t movie, uint64_t sound, uint32_t requestMode, uint8_t option)
{
    // The fields are overwritten even while another movie runs. In that case the state stays, and
    // the pending flag makes Update close the old movie and then start this one.
    movieNumber = movie;
    soundId = sound;
    mode = requestMode;
    loop = option;
    requestPending = 1;
    stopRequested = 0;
    if (state == Idle)
        state = Requested;
}

void MovieController::StopSound()
{
    // Zero is a valid handle. Negative values are kNoSound or an error code from PlaySound.
    if (soundHandle >= 0 && audio != nullptr)
        audio->StopSound(uint32_t(soundHandle), 0.0f, false);
    soundHandle = kNoSound;
}

void MovieController::Stop()
{
    if (state == Playing)
    {
        if (player != nullptr)
            player->Stop();
        StopSound();
        state = Finished;
    }
    else
        stopRequested = 1;
}

void MovieController::Update()
{
    ClearFrameTextures();
    switch (state)
    {
    case Idle:
        mode = kIdleMode;
        break;
    case Requested:
        path.Truncate(0);
        path.AppendFormat("UI\\MOVIES\\%d.VP6", int32_t(movieNumber));
        if (HasSound() && audio != nullptr)
            soundHandle = audio->PlaySound(soundId, kMovieGroup, false, DovResource::THandle(),
                                           KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, kCuePriority, -1,
                                           kCueFlags);
        // From here on a pending request means a newer one, which makes Opening or Playing give
        // this movie up.
        requestPending = 0;
        [[fallthrough]];
    case Opening:
    {
        state = Opening;
        // Both are polled on each update until they agree. A negative sound handle counts as
        // ready, so a movie whose sound failed still starts. A stop that arrives just as both
        // become ready lets the movie start, and Playing ends it on the next update.
        const bool opened = player != nullptr && player->Open(allocator, streamSource, path.GetText(), loop != 0);
        const bool soundReady = soundHandle < 0 || (audio != nullptr && audio->IsCuedVoiceReady(uint32_t(soundHandle)));
        if (opened && soundReady)
        {
            player->Start();
            state = Playing;
            if (soundHandle >= 0 && audio != nullptr)
                audio->StartCued(uint32_t(soundHandle));
        }
        else if (requestPending != 0 || stopRequested != 0)
        {
            // Giving up on this movie: Playing's stop closes it.
            state = Playing;
            Stop();
        }
        break;
    }
    case Playing:
        // The state is left at Playing only after a successful Open, so the player is not null
        // here.
        if (player->IsPlaying() && requestPending == 0)
        {
            if (stopRequested != 0)
                Stop();
            else if (player->Update() == Vp6::kMovieRestarted && HasSound() && audio != nullptr)
                soundHandle = audio->PlaySound(soundId, kMovieGroup, true, DovResource::THandle(),
                                               KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, kLoopPriority, -1,
                                               kLoopFlags);
        }
        // Checked again because the player's update may have just ended the movie; the state test
        // skips this when Stop has already run.
        if (state == Playing && (!player->IsPlaying() || requestPending != 0))
        {
            if (stopRequested != 0 || requestPending != 0)
                Stop();
            else
                state = Finished;
        }
        break;
    case Finished:
        StopSound();
        state = Closing;
        [[fallthrough]];
    case Closing:
        if (player == nullptr || player->Close())
        {
            stopRequested = 0;
            path.Truncate(0);
            // The new request's number and sound are already stored, so they are reset only when
            // none is waiting.
            if (requestPending != 0)
                state = Requested;
            else
            {
                state = Idle;
                movieNumber = 0;
                soundId = kResetSoundId;
            }
        }
        break;
    default:
        break;
    }
}

// Returns false while the file is still closing; call it again until true. From Idle it returns at
// once and keeps the player, which then needs Release.
bool MovieController::Shutdown()
{
    switch (state)
    {
    case Idle:
        return true;
    case Requested:
    case Finished:
        StopSound();
        state = Closing;
        break;
    case Opening:
    case Playing:
        // From Opening this only sets a flag, which is why the sound is stopped separately.
        Stop();
        // A cued sound track goes too.
        StopSound();
        state = Closing;
        break;
    default:
        break;
    }
    if (player != nullptr && !player->Close())
        return false;
    state = Idle;
    requestPending = 0;
    stopRequested = 0;
    path.Truncate(0);
    soundId = kResetSoundId;
    Release();
    return true;
}

void MovieController::Release()
{
    ClearFrameTextures();
    if (player != nullptr && player->State() == Vp6::kMovieClosed)
    {
        // Destroyed before the adaptor loses its target, so blocks freed by the destructor still
        // reach the allocator.
        player->~Vp6MoviePlayer();
        allocator->Free(player, 0);
        player = nullptr;
        allocator = nullptr;
        adaptor.target = nullptr;
    }
    state = Idle;
}

void MovieController::CopyFrameTextures()
{
    if (state != Playing || player == nullptr)
        return;
    KoRaster* const* current = player->CurrentTextures();
    for (uint32_t i = 0; i < 3; ++i)
        frameTextures[i] = current[i];
}

void MovieController::ClearFrameTextures()
{
    frameTextures[0] = frameTextures[1] = frameTextures[2] = nullptr;
}

bool MovieController::GetCurrentFrame(KoRaster* planes[3]) const
{
    const bool shown = state == Playing && frameTextures[0] != nullptr;
    for (uint32_t i = 0; i < 3; ++i)
        planes[i] = shown ? frameTextures[i] : nullptr;
    return shown;
}
