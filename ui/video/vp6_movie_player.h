#pragma once
// The full-screen movie player: it streams a movie file record by record without ever waiting
// on the file, hands each compressed frame to the job-decoded VP6 decoder, copies every decoded
// frame into a ring of three-plane L8 textures, and picks from the wall clock and the movie's
// frame rate which frame is visible now. Opening and closing are state machines the caller
// steps every frame until they answer true. Main thread only, except OnFrameDecoded.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/filesystem/file_stream.h"
#include "core/memory/allocator.h"
#include "ui/video/video_frame_set.h"
#include "ui/video/vp6_decoder.h"
#include "ui/video/vp6_movie_file.h"

class DiskCache;
struct KoRaster;

namespace Ot::Jobs
{
class JobManager;
}

namespace Vp6
{
using MovieReadBuffer = VideoStreamBuffer;

// The ring of four texture sets, each a luma texture of the movie's size and two chroma
// textures of half its size, all one-level L8 textures kept locked only while a frame is copied.
class Vp6TextureRing final : public VideoFrameSet
{
public:
    static constexpr uint32_t kFormatL8 = 50;

    // Creates the twelve textures, their raster records from the allocator; each is locked once
    // to learn its row pitch. False when a record cannot be had or a texture cannot be made or
    // locked (what was made stays for ReleaseTextures).
    void Init(IAllocator* allocator, uint32_t width, uint32_t height) override;
    bool Complete() const { return complete; }
    // Every texture's device object and raster record back.
    void ReleaseTextures(IAllocator* allocator);

    bool complete = false;
};

enum MoviePlayerState : uint32_t
{
    kMovieClosed = 0,
    kMovieOpening = 1,
    kMovieReadingHeader = 2,
    kMovieCreatingTextures = 3,
    kMovieCreatingDecoder = 4,
    kMovieOpen = 5,
    kMovieStarted = 6,
    kMovieFinished = 7,
    kMovieClosing = 8,
};

enum MovieUpdateResult : int32_t
{
    kMoviePlaying = 0,
    kMovieWaitingForData = 1,
    kMovieDataArrived = 2,
    kMovieEnded = 3,
    kMovieRestarted = 4,
};

struct MovieFrameSlot
{
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kDecoding = 1;
    static constexpr uint32_t kDecoded = 2;
    static constexpr uint32_t kShown = 3;

    // Written last by the decoding worker (release), read first by the main thread (acquire).
    std::atomic<uint32_t> state{kFree};
    int32_t frameNumber = 0x7FFFFFFF;
    uint32_t textureSet = 0;
};

class Vp6MoviePlayer
{
public:
    static constexpr uint32_t kReadAheadBytes = 2621440;
    static constexpr uint32_t kReadBuffers = 3;
    static constexpr uint32_t kReadBufferBytes = MovieReadBufferBytes;
    static constexpr int32_t kStreamBlocks = 40;
    static constexpr int32_t kStreamCachedBlocks = 40;
    static constexpr int32_t kStreamNormalPriority = 10;
    static constexpr int32_t kStreamUrgentPriority = 111;
    static constexpr uint32_t kRingBlockBytes = 384;
    static constexpr uint32_t kRingBlockAlignment = 128;
    static constexpr uint32_t kDecoderContexts = 2;
    static constexpr uint32_t kDecoderAffinity = 63;
    static constexpr int32_t kUnusedFrame = 0x7FFFFFFF;
    static constexpr size_t kNameBytes = 128;
    static constexpr int32_t kStreamBusy = 5;

    Vp6MoviePlayer();
    ~Vp6MoviePlayer();
    Vp6MoviePlayer(const Vp6MoviePlayer&) = delete;
    Vp6MoviePlayer& operator=(const Vp6MoviePlayer&) = delete;

    // The allocator every buffer, texture record and decoder block comes from (null: the heap);
    // the job manager the decoder runs on (null: the game's main one).
    void Initialise(IAllocator* adapter, Ot::Jobs::JobManager* jobs = nullptr);
    // Every member to its empty value; slot frame numbers 2147483647.
    void Reset();

    // Called every frame until it answers true. The host gives the texture ring's block; the
    // source is the stream's disk cache (null for none).
    bool Open(CoreAllocator* host, DiskCache* source, const char* name, bool loop);
    // An open movie starts playing from frame 0.
    void Start();
    // The movie ends: the next Update reports 3.
    void Stop();
    int32_t Update();
    // Called every frame until it answers true.
    bool Close();

    // 5 while the stream has requests outstanding, else its own state.
    static int32_t StreamStatus(FileStream& file);
    // The decoder's frame callback, on a worker: a1 the slot, a2 the ring.
    static void OnFrameDecoded(uint32_t frameNumber, const Vp6OutputPlanes& planes, uintptr_t slot, uintptr_t ring,
                               uintptr_t unused);

    // Reads the current record into the buffer, resuming a partial read; never waits.
    MovieRecordRead ReadRecord(MovieReadBuffer& buffer);

    uint32_t State() const { return state; }
    bool IsPlaying() const { return state < kMovieFinished; }
    // The textures of the frame last shown (null before the first).
    KoRaster* const* CurrentTextures() const { return currentTextures; }
    uint32_t CurrentFrame() const { return currentFrame; }
    uint32_t ShownFrame() const { return shownFrame; }
    uint32_t FrameCount() const { return header.frameCount; }
    uint32_t FramesSubmitted() const { return framesSubmitted; }
    const Vp6MovieHeader& Header() const { return header; }
    const char* Name() const { return name; }
    bool Looping() const { return loop; }
    const MovieFrameSlot& Slot(uint32_t i) const { return slots[i % kReadBuffers]; }
    FileStream& Stream() { return file; }
    const Vp6TextureRing* Ring() const { return ring; }

    // The millisecond tick the timing runs on; tests set their own.
    uint64_t (*tick)() = &ClockMilliseconds;
    // The movies' clock: the monotonic clock, or the one a game that runs one step a frame sets
    // (its own time, so a movie lasts as many frames in every run); null restores the monotonic.
    static void SetClock(uint64_t (*milliseconds)());
    static uint64_t ClockMilliseconds();

private:
    bool Restart();
    // The buffers, textures and ring block back; the decoder's allocator removed; Reset.
    void ReleaseAll();
    bool CreateDecoder();
    void End();

    uint32_t state = kMovieClosed;
    uint32_t restartStep = 0;
    CoreAllocator* host = nullptr;
    DiskCache* source = nullptr;
    IAllocator* adapter = nullptr;
    Ot::Jobs::JobManager* jobs = nullptr;
    FileStream file;
    char name[kNameBytes] = {};
    bool loop = false;
    uint8_t* readAhead = nullptr;
    MovieReadBuffer readBuffers[kReadBuffers] = {};
    uint8_t* readMemory[kReadBuffers] = {};
    MovieFrameSlot slots[kReadBuffers];
    uint32_t readIndex = 0;
    uint32_t showIndex = 0;
    uint32_t framesSubmitted = 0;
    uint32_t currentFrame = 0;
    uint32_t shownFrame = 0;
    uint64_t startTick = 0;
    float framesPerMillisecond = 0.0f;
    bool started = false;
    bool stalled = false;
    bool headerRead = false;
    bool headerBad = false;
    Vp6MovieHeader header = {};
    Vp6Decoder* decoder = nullptr;
    ko::core::MemoryBlocks ringBlocks = {};
    Vp6TextureRing* ring = nullptr;
    KoRaster* currentTextures[3] = {};
};
} // namespace Vp6
