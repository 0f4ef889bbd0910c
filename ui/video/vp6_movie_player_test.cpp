/*
 * Runs the movie player end to end over a hand-moved clock, a gated in-memory device and real job
 * workers, and compares the textures it shows byte for byte with a decode done on the test thread.
 * A typical test builds a movie, polls Open until it answers true, calls Start, then moves g_now
 * and calls Update, so which frame is due depends on the test alone. Workers and the file system's
 * thread finish at their own pace, so whatever depends on them is polled. TearDown then closes the
 * player and checks that the allocations balance.
 */
#include "ui/video/vp6_movie_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/file_system_test_support.h"
#include "core/jobs/job_test_support.h"
#include "core/memory/system_allocator.h"
#include "render/device/device_test_support.h"
#include "render/device/raster.h"
#include "ui/video/vp6_movie_test_support.h"

namespace
{
using namespace Vp6;
using namespace Vp6::Testing;

// Milliseconds, as the player sees them through its tick pointer. Only the test thread moves it,
// so no further frame comes due while a test merely polls.
uint64_t g_now = 0;
uint64_t TestTick()
{
    return g_now;
}

class Vp6MoviePlayerTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        Vp6InitGlobalTables();
        JobSchedulerParameters p;
        p.allocator = &jobAllocator;
        ASSERT_NE(manager.CreateScheduler(p), nullptr);
        Ot::Jobs::JobThreadParameters tp;
        Ot::Jobs::JobThreadParametersInit(tp);
        manager.AddThread(tp);
        manager.AddThread(tp);
        fs = std::make_unique<DovFileSystem>();
        fs->Initialise("movie:/");
        ASSERT_NE(fs->MountDevice(&device, "movie", nullptr), 0u);
        player = std::make_unique<Vp6MoviePlayer>();
        player->Initialise(&adapter, &manager);
        // Replaced before the first Open, so no real time gets into the timing.
        player->tick = &TestTick;
        g_now = 1000;
    }
    void TearDown() override
    {
        // A test may end with the gate closed. The device's Close passes the gate too, so without
        // this a held file could not finish closing and the wait below would time out.
        device.OpenGate();
        EXPECT_TRUE(dovtest::WaitFor([&] { return player->Close(); }));
        // The player goes while the file system and the job manager are still running; the two
        // counts then show that each block taken from adapter and host came back.
        player.reset();
        EXPECT_EQ(adapter.Outstanding(), 0);
        EXPECT_EQ(host.live, 0);
        fs->Shutdown();
        fs->Release();
        manager.Shutdown();
        Vp6SetAllocator(nullptr);
        DeviceTest::TearDown();
    }
    bool OpenMovie(const MovieFile& movie, bool loop = false, const char* name = "ui\\movies\\7.vp6")
    {
        // The bytes are replaced before Open is called, because the device reads them without a
        // lock.
        device.data = movie.bytes;
        return dovtest::WaitFor([&] { return player->Open(&host, nullptr, name, loop); });
    }
    // Updates until the frame is shown (or a time-out); the last result.
    int32_t ShowFrame(uint32_t frame)
    {
        // ShownFrame is 0 before the first frame as well as while frame 0 is shown; the texture
        // pointer tells the two apart. A time-out is not reported here, so callers check the
        // outcome themselves.
        int32_t result = -1;
        dovtest::WaitFor(
            [&]
            {
                result = player->Update();
                return player->CurrentTextures()[0] != nullptr && player->ShownFrame() == frame;
            });
        return result;
    }
    void ExpectShows(const MovieFile& movie, uint32_t frame, int32_t width, int32_t height)
    {
        // The movies hold key frames only, so one frame decoded alone must match what the player
        // got from the stream.
        const Planes want = Reference(movie.frames[frame], width, height);
        KoRaster* const* t = player->CurrentTextures();
        ASSERT_NE(t[0], nullptr);
        EXPECT_EQ(TextureRows(t[0]), want.y) << "frame " << frame;
        EXPECT_EQ(TextureRows(t[1]), want.u) << "frame " << frame;
        EXPECT_EQ(TextureRows(t[2]), want.v) << "frame " << frame;
    }

    // Members are destroyed in reverse order, so the job allocator outlives the manager, and
    // device, adapter and host outlive the file system and the player that point to them.
    jobs_test::RecordingAllocator jobAllocator;
    jobs_test::ScopedJobAllocator installed{&jobAllocator};
    Ot::Jobs::JobManager manager;
    MovieDevice device;
    std::unique_ptr<DovFileSystem> fs;
    jobs_test::RecordingAllocator adapter;
    CountingHost host;
    std::unique_ptr<Vp6MoviePlayer> player;
};

TEST_F(Vp6MoviePlayerTest, OpenStreamsTheUpperCasedFileAndMakesTwelveL8Textures)
{
    MovieShape shape;
    shape.width = 48;
    shape.height = 32;
    ASSERT_TRUE(OpenMovie(MakeMovie(shape)));
    EXPECT_EQ(player->State(), 5u);
    EXPECT_STREQ(player->Name(), "UI\\MOVIES\\7.VP6");
    // The root movie:/ and the upper-cased name reach the device as one path, without the mount
    // name and with the backslashes kept.
    EXPECT_EQ(device.opened, std::vector<std::string>{"/UI\\MOVIES\\7.VP6"});
    EXPECT_EQ(player->Header().width, 48);
    EXPECT_EQ(player->Header().height, 32);
    EXPECT_EQ(player->FrameCount(), 6u);
    // The stream: its read-ahead of 2,621,440 bytes in 40 blocks.
    EXPECT_EQ(player->Stream().BlockCount(), 40);
    // 2621440 / 40 gives blocks of 65536 bytes, the unit in which the stall test counts its reads.
    EXPECT_EQ(player->Stream().BlockSize(), 2621440u / 40u);
    EXPECT_TRUE(adapter.Has("MoviePlayer", 2621440, 16));
    uint32_t readBuffers = 0;
    for (const auto& r : adapter.Requests())
        readBuffers += r.size == 460800;
    EXPECT_EQ(readBuffers, 3u);
    // The ring's block from the host: the first kind aligned to 128, the other three empty.
    ASSERT_EQ(host.requests.size(), 1u);
    // 384 is only the floor: where the class is larger in a build, the request has to grow with it
    // or the ring would overrun its block.
    EXPECT_GE(host.requests[0].kinds[0].size, 384u);
    EXPECT_GE(host.requests[0].kinds[0].size, uint32_t(sizeof(Vp6TextureRing)));
    EXPECT_EQ(host.requests[0].kinds[0].alignment, 128u);
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_EQ(host.requests[0].kinds[k].size, 0u);
        EXPECT_EQ(host.requests[0].kinds[k].alignment, 1u);
    }
    const Vp6TextureRing* ring = player->Ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring) % 128, 0u);
    EXPECT_EQ(ring->owner, player.get());
    for (const VideoFrame& frame : ring->frames)
        for (uint32_t p = 0; p < 3; ++p)
        {
            const KoRaster* r = frame.planes[p].raster;
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->format, 50u);
            EXPECT_EQ(r->levels, 1u);
            EXPECT_EQ(r->flags, kRasterManaged);
            EXPECT_EQ(r->width, p == 0 ? 48 : 24);
            EXPECT_EQ(r->height, p == 0 ? 32 : 16);
            EXPECT_EQ(frame.planes[p].rowPitch, r->texture.Get()->RowPitch(0));
            EXPECT_FALSE(r->texture.Get()->IsLocked(0, 0));
        }
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(player->Slot(i).frameNumber, 0x7FFFFFFF);
        EXPECT_EQ(player->Slot(i).state.load(), 0u);
    }
    // Nothing is playing before Start.
    EXPECT_EQ(player->Update(), 0);
    EXPECT_EQ(player->FramesSubmitted(), 0u);
}

TEST_F(Vp6MoviePlayerTest, FramesShowInOrderByTheClockWithTheirDecodedPlanes)
{
    MovieShape shape;
    shape.width = 48;
    shape.height = 32;
    shape.frames = shape.recorded = 5;
    shape.rate = 10; // one frame per 100 ms
    const MovieFile movie = MakeMovie(shape);
    ASSERT_TRUE(OpenMovie(movie));
    player->Start();
    EXPECT_EQ(player->State(), 6u);
    ShowFrame(0);
    ExpectShows(movie, 0, 48, 32);
    // The clock decides: at 99 ms frame 1 is not due yet, whatever has been decoded.
    g_now += 99;
    for (int i = 0; i < 20; ++i)
        player->Update();
    EXPECT_EQ(player->ShownFrame(), 0u);
    EXPECT_EQ(player->CurrentFrame(), 0u);
    for (uint32_t f = 1; f < 5; ++f)
    {
        // From 99 ms the steps land on 199, 299, 399 and 499 ms, or 1.99 to 4.99 frames, so the
        // fraction has to be cut off, not rounded, to give frames 1 to 4.
        g_now += 100;
        ShowFrame(f);
        EXPECT_EQ(player->CurrentFrame(), f);
        ExpectShows(movie, f, 48, 32);
    }
    EXPECT_EQ(player->FramesSubmitted(), 5u);
    // The end is seen by the update after the one whose clock reached it.
    g_now += 100;
    // 599 ms is 5.99 frames, cut to 5, which equals the frame count; this update only moves the
    // current frame there and still answers 0.
    EXPECT_EQ(player->Update(), 0);
    EXPECT_EQ(player->CurrentFrame(), 5u);
    EXPECT_EQ(player->Update(), 3);
    EXPECT_EQ(player->State(), 7u);
    EXPECT_EQ(player->CurrentFrame(), 5u);
}

TEST_F(Vp6MoviePlayerTest, AtMostOneFrameIsShownPerUpdate)
{
    MovieShape shape;
    shape.frames = shape.recorded = 10;
    const MovieFile movie = MakeMovie(shape);
    ASSERT_TRUE(OpenMovie(movie));
    player->Start();
    ShowFrame(0);
    // Wait until the later two are decoded, then make every frame due at once.
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            // With the clock standing still, Update fills the slots but frame 0 stays the one
            // shown: it holds slot 0, and frames 1 and 2 take the other two.
            player->Update();
            return player->Slot(1).state.load() == 2 && player->Slot(2).state.load() == 2;
        }));
    EXPECT_EQ(player->ShownFrame(), 0u);
    g_now += 100; // frame 3 is due
    player->Update();
    // Frame 3 is due, but the player steps to the next decoded frame instead of jumping, which
    // leaves frame 2 waiting in its slot.
    EXPECT_EQ(player->ShownFrame(), 1u);
    EXPECT_EQ(player->Slot(1).state.load(), 3u);
    EXPECT_EQ(player->Slot(2).state.load(), 2u);
    player->Update();
    EXPECT_EQ(player->ShownFrame(), 2u);
    // The slot shown before the last one takes the next record; the last one stays shown.
    EXPECT_EQ(player->Slot(1).state.load(), 3u);
    // Slot 0 now has record 3, the fourth submitted. A worker may or may not have finished it, so
    // the test can only say that it is no longer shown.
    EXPECT_NE(player->Slot(0).state.load(), 3u);
    EXPECT_EQ(player->FramesSubmitted(), 4u);
    player->Update();
    EXPECT_EQ(player->Slot(2).state.load(), 3u);
    EXPECT_NE(player->Slot(1).state.load(), 3u);
}

TEST_F(Vp6MoviePlayerTest, TimingUsesTheRateOverTheScaleInMilliseconds)
{
    MovieShape shape;
    shape.frames = shape.recorded = 40;
    // 30000 / 1001 is 29.97 frames a second. After 1000 ms that is 29.97 frames, cut to 29;
    // rounding would give 30.
    shape.rate = 30000;
    shape.scale = 1001;
    ASSERT_TRUE(OpenMovie(MakeMovie(shape)));
    player->Start();
    ShowFrame(0);
    g_now += 1000;
    player->Update();
    // The current frame follows the clock, not the picture: one update takes it from 0 to 29,
    // though at most one more frame can have been shown.
    EXPECT_EQ(player->CurrentFrame(), 29u);
    g_now += 34; // 1034 ms: 30.99
    player->Update();
    EXPECT_EQ(player->CurrentFrame(), 30u);
}

TEST_F(Vp6MoviePlayerTest, AStallKeepsTheFrameThenReportsTheDataBack)
{
    MovieShape shape;
    shape.frames = shape.recorded = 8;
    // A record is then a little over 400000 bytes, still below the 460800 of a read buffer. Six
    // fit whole into the 2621440 bytes of read-ahead and the seventh is cut.
    shape.framePadding = 400000; // the file is larger than the stream's read-ahead
    const MovieFile movie = MakeMovie(shape);
    // This also sets the permits to 0, so it has to come before Permit. One permit goes to the
    // open and 40 to the block reads; the read after those is held.
    device.CloseGate();
    device.data = movie.bytes;
    // The open and the read-ahead's 40 blocks: the first six records and a part of the seventh.
    device.Permit(41);
    ASSERT_TRUE(dovtest::WaitFor([&] { return player->Open(&host, nullptr, "M.VP6", false); }));
    player->Start();
    int32_t result = 0;
    // Stalled once the reader waits at the gate with its permits used and the six whole records
    // it read are decoded (on a busy machine the stall can be seen before they are). The clock
    // only moves on once the picture has caught up with it: a slow decoder must not let the
    // movie's time run out before the data does.
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            // At 30 frames a second a frame lasts 33.3 ms, so 34 ms moves the clock on by about
            // one frame.
            if (player->ShownFrame() >= player->CurrentFrame())
                g_now += 34;
            result = player->Update();
            return result == 1 && device.IsHeld() && player->FramesSubmitted() >= 6u;
        }));
    EXPECT_GT(player->ShownFrame(), 0u);
    const uint32_t submitted = player->FramesSubmitted();
    EXPECT_EQ(submitted, 6u);
    // Time goes on but the picture does not while the data is missing: the clock stays where it
    // stopped, and the frames already read are shown up to it and no further.
    const uint32_t current = player->CurrentFrame();
    // The clock may have gone past the last frame read before it stopped: with 6 submitted and a
    // current frame of 6, the last picture that can appear is 5.
    const uint32_t last = std::min(current, submitted - 1);
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            // The whole movie lasts 8 / 30 s, about 267 ms, so a clock that still ran would reach
            // the end in one such step.
            g_now += 5000;
            result = player->Update();
            return result != 1 || player->ShownFrame() == last;
        }));
    EXPECT_EQ(result, 1);
    for (int i = 0; i < 5; ++i)
    {
        g_now += 5000;
        EXPECT_EQ(player->Update(), 1);
        EXPECT_EQ(player->CurrentFrame(), current);
        EXPECT_EQ(player->ShownFrame(), last);
        platform::SleepMs(2);
    }
    EXPECT_EQ(player->FramesSubmitted(), submitted);
    // The data comes back: 2 once, and the clock runs again.
    device.OpenGate();
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            // The clock is left alone here, so the change of result comes from the arriving data
            // and not from time.
            result = player->Update();
            return result != 1;
        }));
    EXPECT_EQ(result, 2);
    EXPECT_GT(player->FramesSubmitted(), submitted);
}

TEST_F(Vp6MoviePlayerTest, StopEndsAtTheNextUpdate)
{
    MovieShape shape;
    shape.frames = shape.recorded = 20;
    // Looping is on to show that Stop wins over it: the flag is cleared and the answer is 3, not
    // the 4 of a restart.
    ASSERT_TRUE(OpenMovie(MakeMovie(shape), true));
    player->Start();
    ShowFrame(0);
    player->Stop();
    EXPECT_FALSE(player->Looping());
    EXPECT_EQ(player->Update(), 3);
    EXPECT_EQ(player->State(), 7u);
    // The current frame jumps to the frame count although the movie was stopped near its start,
    // and a finished movie goes on answering 3.
    EXPECT_EQ(player->CurrentFrame(), 20u);
    EXPECT_EQ(player->Update(), 3);
}

TEST_F(Vp6MoviePlayerTest, ALoopingMovieRestartsFromTheFileStartAndReportsFour)
{
    MovieShape shape;
    shape.width = 16;
    shape.height = 16;
    shape.frames = shape.recorded = 100;
    shape.rate = 1000; // a frame a millisecond
    const MovieFile movie = MakeMovie(shape);
    ASSERT_TRUE(OpenMovie(movie, true));
    player->Start();
    ShowFrame(0);
    std::vector<int32_t> results;
    for (uint32_t f = 1; f < 100; ++f)
    {
        // One frame a step keeps the picture level with the clock, so frames 1 to 99 are shown in
        // turn and the results must all be 0.
        g_now += 1;
        results.push_back(ShowFrame(f));
    }
    for (int32_t r : results)
        EXPECT_EQ(r, 0);
    // 100 ms reaches the frame count. Going back to the file's start may take several updates,
    // which is why the test polls past the zeros.
    g_now += 1;
    int32_t result = 0;
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            result = player->Update();
            return result != 0;
        }));
    EXPECT_EQ(result, 4);
    EXPECT_EQ(player->State(), 6u);
    EXPECT_EQ(player->CurrentFrame(), 0u);
    // The new run shows the file's first frames again.
    ShowFrame(0);
    // Test frames repeat their data after 24, so frame 99 equals frame 3 and not frame 0; the
    // check therefore expects other data than the last frame of the first run had.
    ExpectShows(movie, 0, 16, 16);
    g_now += 1;
    ShowFrame(1);
    ExpectShows(movie, 1, 16, 16);
}

TEST_F(Vp6MoviePlayerTest, RecordsPastTheFrameCountAreNotRead)
{
    MovieShape shape;
    // The header's count decides, not the length of the file: three records stay unsubmitted.
    shape.frames = 3;
    shape.recorded = 6;
    ASSERT_TRUE(OpenMovie(MakeMovie(shape)));
    player->Start();
    ShowFrame(0);
    for (uint32_t f = 1; f < 3; ++f)
    {
        g_now += 34;
        ShowFrame(f);
    }
    g_now += 100;
    player->Update();
    EXPECT_EQ(player->Update(), 3);
    EXPECT_EQ(player->FramesSubmitted(), 3u);
}

TEST_F(Vp6MoviePlayerTest, ARecordTooLargeOrTooSmallEndsTheMovie)
{
    // A record's size counts its own 8-byte head, so 7 is one too small. 460801 is one more than a
    // read buffer holds, and 0xFFFFFFFF would wrap a 32-bit sum.
    for (uint32_t size : {7u, 460801u, 0xFFFFFFFFu})
    {
        MovieShape shape;
        shape.frames = shape.recorded = 4;
        MovieFile movie = MakeMovie(shape);
        // The size word lies 4 bytes into the record. Spoiling the third record leaves frames 0
        // and 1 whole, hence the 2 submitted below.
        PutMovieWord(movie.bytes, movie.recordStarts[2] + 4, size);
        ASSERT_TRUE(OpenMovie(movie));
        player->Start();
        ShowFrame(0);
        // The frames before the bad record are still shown.
        g_now += 34;
        ShowFrame(1);
        EXPECT_EQ(player->ShownFrame(), 1u) << size;
        int32_t result = 0;
        g_now += 1000;
        ASSERT_TRUE(dovtest::WaitFor(
            [&]
            {
                result = player->Update();
                return result != 0;
            }))
            << size;
        EXPECT_EQ(result, 3) << size;
        EXPECT_EQ(player->State(), 7u);
        EXPECT_EQ(player->FramesSubmitted(), 2u) << size;
        // The next round gives the device new bytes, so the file must be closed first.
        ASSERT_TRUE(dovtest::WaitFor([&] { return player->Close(); }));
        EXPECT_EQ(player->State(), 0u);
    }
}

TEST_F(Vp6MoviePlayerTest, ABadHeaderNeverOpensAndCloseGivesEverythingBack)
{
    struct Case
    {
        const char* what;
        uint16_t width, height;
        uint32_t scale, headerBytes;
    };
    // Each case spoils one field. 20 is no multiple of 16, while 4112 is one (257 x 16) and so is
    // refused for its size.
    const Case cases[] = {
        {"width 0", 0, 32, 1, 32},    {"height 20", 32, 20, 1, 32},   {"width 4112", 4112, 32, 1, 32},
        {"scale 0", 32, 32, 0, 32},   {"header of 24 bytes", 32, 32, 1, 24},
    };
    for (const Case& c : cases)
    {
        MovieShape shape;
        shape.width = c.width;
        shape.height = c.height;
        shape.scale = c.scale;
        shape.headerBytes = 32;
        shape.recorded = 0;
        MovieFile movie = MakeMovie(shape);
        // MakeMovie writes fields up to byte 31, so it cannot build a header under 32 bytes; the
        // size word is rewritten afterwards instead. At 88 bytes the file is long enough that a
        // lack of data cannot be the cause of the refusal.
        if (c.headerBytes != 32)
        {
            movie.bytes.resize(c.headerBytes + 64, 0);
            PutMovieWord(movie.bytes, 4, c.headerBytes);
        }
        device.data = movie.bytes;
        // A refused header gives no event to wait for, as Open just goes on answering false. The
        // pauses give the stream time to deliver the header.
        for (int i = 0; i < 200; ++i)
        {
            EXPECT_FALSE(player->Open(&host, nullptr, "X", false)) << c.what;
            platform::SleepMs(1);
        }
        EXPECT_EQ(player->State(), 2u) << c.what;
        ASSERT_TRUE(dovtest::WaitFor([&] { return player->Close(); })) << c.what;
        EXPECT_EQ(adapter.Outstanding(), 0) << c.what;
        EXPECT_EQ(host.live, 0) << c.what;
    }
}

TEST_F(Vp6MoviePlayerTest, CloseWaitsWhileTheFileIsStillOpening)
{
    device.CloseGate();
    device.data = MakeMovie(MovieShape{}).bytes;
    EXPECT_FALSE(player->Open(&host, nullptr, "A.VP6", false));
    EXPECT_EQ(player->State(), 1u);
    // Close has to be tried while the device really holds the open, so the test first waits for a
    // caller at the gate.
    ASSERT_TRUE(device.WaitAtGate());
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(player->Close());
    // 5 hides the stream's own state while a request is outstanding; after the close the same call
    // answers that state.
    EXPECT_EQ(Vp6MoviePlayer::StreamStatus(player->Stream()), 5);
    device.OpenGate();
    ASSERT_TRUE(dovtest::WaitFor([&] { return player->Close(); }));
    EXPECT_EQ(player->State(), 0u);
    EXPECT_EQ(player->Stream().State(), FileStreamClosed);
    EXPECT_EQ(Vp6MoviePlayer::StreamStatus(player->Stream()), FileStreamClosed);
}

TEST_F(Vp6MoviePlayerTest, CloseWhilePlayingWaitsForTheFileAndReleasesTheTextures)
{
    MovieShape shape;
    shape.frames = shape.recorded = 10;
    ASSERT_TRUE(OpenMovie(MakeMovie(shape)));
    player->Start();
    ShowFrame(0);
    device.CloseGate();
    // The device's Close is held at the gate as well, so the player has to stay in state 8 and
    // keep its textures.
    EXPECT_FALSE(player->Close());
    EXPECT_EQ(player->State(), 8u);
    EXPECT_NE(player->Ring(), nullptr);
    device.OpenGate();
    // Once the file has closed, the next call finishes the close and says so.
    ASSERT_TRUE(dovtest::WaitFor(
        [&] { return player->Stream().State() == FileStreamClosed && player->Stream().RequestsOutstanding() == 0; }));
    EXPECT_TRUE(player->Close());
    EXPECT_EQ(player->State(), 0u);
    EXPECT_EQ(player->Ring(), nullptr);
    EXPECT_EQ(player->CurrentTextures()[0], nullptr);
    EXPECT_EQ(adapter.Outstanding(), 0);
    EXPECT_EQ(host.live, 0);
    // The player opens again after a close.
    ASSERT_TRUE(OpenMovie(MakeMovie(shape)));
    player->Start();
    ShowFrame(0);
}

TEST_F(Vp6MoviePlayerTest, ARefusedRingBlockKeepsOpenWaiting)
{
    host.refuse = true;
    device.data = MakeMovie(MovieShape{}).bytes;
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_FALSE(player->Open(&host, nullptr, "A", false));
        platform::SleepMs(1);
    }
    EXPECT_EQ(player->State(), 3u);
    host.refuse = false;
    // The header was read during the refused calls, so one call now goes from the textures through
    // the decoder to open.
    EXPECT_TRUE(player->Open(&host, nullptr, "A", false));
}

TEST_F(Vp6MoviePlayerTest, TheFrameCallbackCopiesEachPlaneByItsStrideAndPitch)
{
    ASSERT_TRUE(OpenMovie(MakeMovie(MovieShape{})));
    // 32 x 32 with strides wider than the rows and bytes that differ row to row and column to column.
    std::vector<uint8_t> luma(40 * 32), u(24 * 16), v(24 * 16);
    // One row down a luma byte changes by 40 x 7 + 1 = 281, or 25 modulo 256, so a copy that is a
    // row off cannot match.
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = uint8_t(i * 7 + i / 40);
    for (size_t i = 0; i < u.size(); ++i)
    {
        u[i] = uint8_t(i * 3 + 1);
        v[i] = uint8_t(255 - i * 5);
    }
    Vp6OutputPlanes planes{32, 32, 40, 16, 16, 24, luma.data(), u.data(), v.data(), nullptr};
    MovieFrameSlot slot;
    Vp6TextureRing* ring = const_cast<Vp6TextureRing*>(player->Ring());
    // The callback runs on the test thread, and since the movie was not started no decoded frame
    // competes for the ring. Five calls on four sets show the index wrapping: the fifth uses set 0
    // again.
    for (uint32_t call = 0; call < 5; ++call)
    {
        Vp6MoviePlayer::OnFrameDecoded(40 + call, planes, reinterpret_cast<uintptr_t>(&slot),
                                       reinterpret_cast<uintptr_t>(ring), 0);
        EXPECT_EQ(slot.state.load(), 2u);
        EXPECT_EQ(slot.frameNumber, int32_t(40 + call));
        EXPECT_EQ(slot.textureSet, call % 4);
        EXPECT_EQ(ring->nextFrame, (call + 1) % 4);
    }
    const VideoFrame& frame = ring->frames[1];
    std::vector<uint8_t> wantY, wantU, wantV;
    for (int row = 0; row < 32; ++row)
        wantY.insert(wantY.end(), luma.begin() + row * 40, luma.begin() + row * 40 + 32);
    for (int row = 0; row < 16; ++row)
    {
        wantU.insert(wantU.end(), u.begin() + row * 24, u.begin() + row * 24 + 16);
        wantV.insert(wantV.end(), v.begin() + row * 24, v.begin() + row * 24 + 16);
    }
    EXPECT_EQ(TextureRows(frame.planes[0].raster), wantY);
    EXPECT_EQ(TextureRows(frame.planes[1].raster), wantU);
    EXPECT_EQ(TextureRows(frame.planes[2].raster), wantV);
    for (uint32_t p = 0; p < 3; ++p)
        EXPECT_FALSE(frame.planes[p].raster->texture.Get()->IsLocked(0, 0));
}
TEST_F(Vp6MoviePlayerTest, APlayerDroppedWhilePlayingClosesItsFileFirst)
{
    MovieShape shape;
    shape.frames = shape.recorded = 10;
    ASSERT_TRUE(OpenMovie(MakeMovie(shape)));
    player->Start();
    ShowFrame(0);
    EXPECT_EQ(device.closes.load(), 0);
    player.reset();
    // Checked without a wait: the destructor itself has to see the file closed before it returns.
    EXPECT_EQ(device.closes.load(), 1);
    EXPECT_EQ(adapter.Outstanding(), 0);
    EXPECT_EQ(host.live, 0);
    // TearDown calls Close through this pointer, so it must not stay null.
    player = std::make_unique<Vp6MoviePlayer>();
}
} // namespace
