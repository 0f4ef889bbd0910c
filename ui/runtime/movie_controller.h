#pragma once
// The UI module's full-screen movies: a play request opens "UI\MOVIES\<number>.VP6" in the movie
// player, cues its sound track in the movie group and starts both together; a stop, the movie's
// end or a new request closes it again. Main thread only.
#include <cstdint>

#include "core/memory/allocator.h"
#include "core/memory/system_allocator.h"
#include "core/text/fixed_string.h"

class DiskCache;
class UIAudio;
struct KoRaster;

namespace Ot::Jobs
{
class JobManager;
}
namespace Vp6
{
class Vp6MoviePlayer;
}

// What the player allocates goes through this, which counts the blocks it holds.
class MovieAllocatorAdaptor final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override;
    void Free(void* pointer, uint32_t size) override;

    IAllocator* target = nullptr;
    uint32_t liveBlocks = 0;
};

class MovieController
{
public:
    enum State : uint32_t
    {
        Idle = 0,
        Requested = 1,
        Opening = 2,
        Playing = 3,
        Finished = 4,
        Closing = 5,
    };
    static constexpr uint32_t kIdleMode = 2;
    static constexpr int32_t kNoSound = int32_t(0x80000000u);
    static constexpr uint64_t kResetSoundId = uint64_t(0x01000000u) << 32;
    static constexpr int32_t kMovieGroup = 6;
    static constexpr int32_t kCuePriority = 40;
    static constexpr int32_t kLoopPriority = 8;
    static constexpr uint8_t kCueFlags = 4;
    static constexpr uint8_t kLoopFlags = 1;
    static constexpr uint32_t kPathCapacity = 128;

    MovieController() = default;
    ~MovieController();
    MovieController(const MovieController&) = delete;
    MovieController& operator=(const MovieController&) = delete;

    // The player from the movie allocator (the heap without one), 16-byte aligned, with the
    // counting adaptor; the stream's disk cache; the job manager the frames decode on (null: the
    // game's main one). Once: later calls keep the player. False when the player cannot be had.
    bool Prepare(UIAudio* audio, CoreAllocator* movieAllocator, DiskCache* streamSource,
                 Ot::Jobs::JobManager* jobs = nullptr);
    void RequestPlay(uint32_t movie, uint64_t soundId, uint32_t mode, uint8_t loop);
    void Stop();
    void Update();
    bool Shutdown();
    // The player back to the allocator (only once it is closed).
    void Release();

    // The render's copy of the player's plane textures, while Playing.
    void CopyFrameTextures();
    void ClearFrameTextures();
    // The current frame's three plane textures; false (all three null) unless Playing with a
    // frame shown.
    bool GetCurrentFrame(KoRaster* planes[3]) const;

    bool IsActive() const { return state != Idle || requestPending != 0; }
    bool IsPlaying(uint32_t movie) const { return state == Playing && movieNumber == movie && requestPending == 0; }
    const char* GetPath() const { return path.GetText(); }
    Vp6::Vp6MoviePlayer* GetPlayer() const { return player; }
    const MovieAllocatorAdaptor& GetAdaptor() const { return adaptor; }

    // --- members in their order ---
    KoRaster* frameTextures[3] = {};
    CoreAllocator* allocator = nullptr;
    Vp6::Vp6MoviePlayer* player = nullptr;
    DiskCache* streamSource = nullptr;
    FixedStringN<kPathCapacity> path;
    uint32_t state = Idle;
    uint32_t mode = kIdleMode;
    uint8_t requestPending = 0;
    uint8_t stopRequested = 0;
    uint8_t loop = 0;
    uint32_t movieNumber = 0;
    uint64_t soundId = kResetSoundId;
    int32_t soundHandle = kNoSound;

    UIAudio* audio = nullptr;
    MovieAllocatorAdaptor adaptor;

private:
    // A sound id names a sound when its low word is not 0.
    bool HasSound() const { return uint32_t(soundId) != 0; }
    void StopSound();

    ko::core::SystemAllocator heap;
};
