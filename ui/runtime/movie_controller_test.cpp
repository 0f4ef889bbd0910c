/*
 * Drives the movie controller through whole plays against the real player, a test file device and
 * the UI audio. The tests step it by calling Update until a state shows up, because opening,
 * decoding and closing finish on other threads. Three things are under the test's control: the
 * clock the player reads, the device's gate that holds file work back, and the moment the cued
 * sound becomes ready. TearDown then checks that the player and its blocks have gone back to the
 * host allocator.
 */
#include "ui/runtime/movie_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/file_system_test_support.h"
#include "app/modules/entity_table.h"
#include "audio/module/voice_set_test_support.h"
#include "core/jobs/job_test_support.h"
#include "render/device/device_test_support.h"
#include "resource/loader/loader_test_support.h"
#include "ui/runtime/ui_audio.h"
#include "ui/video/vp6_movie_player.h"
#include "ui/video/vp6_movie_test_support.h"

namespace
{
using namespace Vp6::Testing;

// The player's clock. It moves only when a test changes it, so a movie cannot reach its end by
// itself during a slow run.
uint64_t g_movieNow = 0;
uint64_t MovieTestTick()
{
    return g_movieNow;
}

DovResource::THandle LoadedMovieSound(uint32_t word)
{
    // One static entry serves all handles made here; the offset is what tells them apart.
    static loader_test::LowBlock entries(sizeof(ResourceEntry));
    DovResource::THandle h;
    h.entry.Set(reinterpret_cast<ResourceEntry*>(entries.Base()));
    h.offset = word;
    return h;
}

// The controller over the real player, a movie device, a job manager and the UI's audio.
class MovieControllerTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Reset before the audio takes its entity ids, so that ids left by an earlier test cannot
        // use up the table.
        GetEntityTable().Reset();
        ASSERT_TRUE(audio.TakeEntityIds());
        UIAudioBuffers buffers;
        buffers.stream = stream;
        buffers.streamRecord = 11;
        ASSERT_TRUE(audio.Prepare(buffers, nullptr));
        frame.audio = audioModule.get();
        audio.Update(frame);
        // The voice sets are put in place between two audio updates; after the second the audio
        // must be ready to play.
        for (const UIAudio::GroupInfo& info : UIAudio::kGroupTable)
            ASSERT_NE(HoldTestVoiceSet(*audioModule, info.poolId, info.voices), nullptr);
        audio.Update(frame);
        ASSERT_EQ(audio.state, UIAudio::kReady);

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
        MovieShape shape;
        shape.frames = shape.recorded = 4;
        device.data = MakeMovie(shape).bytes;
        g_movieNow = 5000;
        // The counting host supplies both the player and, through the adaptor, the player's
        // blocks. The null stream source means that no disk cache is used.
        ASSERT_TRUE(controller.Prepare(&audio, &host, nullptr, &manager));
        // Set on the player itself, so a player made by a later Prepare needs it again.
        controller.player->tick = &MovieTestTick;
    }
    void TearDown() override
    {
        // A closed gate would keep the file from closing, and Shutdown would return false until
        // the wait timed out.
        device.OpenGate();
        EXPECT_TRUE(dovtest::WaitFor([&] { return controller.Shutdown(); }));
        // Needed after a Shutdown that found the controller Idle, since that path returns true
        // without giving the player back.
        controller.Release();
        EXPECT_EQ(controller.player, nullptr);
        EXPECT_EQ(controller.adaptor.liveBlocks, 0u);
        EXPECT_EQ(host.live, 0);
        fs->Shutdown();
        fs->Release();
        manager.Shutdown();
        Vp6::Vp6SetAllocator(nullptr);
        GetEntityTable().Reset();
        DeviceTest::TearDown();
    }
    // The handle must name a live emitter, because the lookup result is dereferenced unchecked by
    // a null test.
    UISoundEmitter& Emitter(int32_t handle) { return *audio.FindEmitter(uint32_t(handle)); }
    // Updates until the state is reached (or a time-out).
    bool UpdateUntil(uint32_t state)
    {
        // The state is read only after a full Update, so steps passed within one call are not
        // seen: Requested, for example, has already become Opening.
        return dovtest::WaitFor(
            [&]
            {
                controller.Update();
                return controller.state == state;
            });
    }
    // The cued sound loads and its voice comes: it is ready to start.
    void MakeSoundReady()
    {
        // Call this only after an Update has cued the sound, as it needs a valid soundHandle. The
        // loaded handle is written into the emitter by hand, and the updates after it let the
        // audio find a voice.
        audio.Update(frame);
        Emitter(controller.soundHandle).sound = LoadedMovieSound(0x6000);
        audio.Update(frame);
        audio.Update(frame);
        ASSERT_TRUE(audio.IsCuedVoiceReady(uint32_t(controller.soundHandle)));
    }

    UIAudio audio;
    std::unique_ptr<AudioModule> audioModule = std::make_unique<AudioModule>();
    UIAudioFrame frame;
    alignas(16) uint8_t stream[64];
    jobs_test::RecordingAllocator jobAllocator;
    // Declared before the manager, so the job allocator is installed when the manager is built and
    // still there when it is destroyed.
    jobs_test::ScopedJobAllocator installed{&jobAllocator};
    Ot::Jobs::JobManager manager;
    MovieDevice device;
    std::unique_ptr<DovFileSystem> fs;
    CountingHost host;
    // Declared last and so destroyed first, while the audio, the device and the host it points to
    // still exist.
    MovieController controller;
};

TEST(MovieControllerDefaultsTest, ANewControllerIsIdleWithNoSound)
{
    MovieController c;
    EXPECT_EQ(c.state, 0u);
    EXPECT_EQ(c.mode, 2u);
    EXPECT_EQ(c.soundHandle, int32_t(0x80000000u));
    EXPECT_EQ(c.soundId, 0x0100000000000000ull);
    EXPECT_EQ(c.player, nullptr);
    EXPECT_EQ(c.path.GetCapacity(), 128u);
    EXPECT_STREQ(c.GetPath(), "");
    EXPECT_FALSE(c.IsActive());
    // A non-null marker that is never dereferenced: the call has to overwrite the output with null
    // even when it returns false.
    KoRaster* planes[3] = {reinterpret_cast<KoRaster*>(8), nullptr, nullptr};
    EXPECT_FALSE(c.GetCurrentFrame(planes));
    EXPECT_EQ(planes[0], nullptr);
}

TEST_F(MovieControllerTest, ThePlayerComesAlignedFromTheMovieAllocatorAndCountsItsBlocks)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(controller.player) % 16, 0u);
    EXPECT_EQ(controller.allocator, &host);
    // Only the player object has been allocated so far; its working blocks come when a movie
    // opens.
    EXPECT_EQ(host.live, 1);
    // A second prepare keeps the player.
    Vp6::Vp6MoviePlayer* first = controller.player;
    EXPECT_TRUE(controller.Prepare(&audio, &host, nullptr, &manager));
    EXPECT_EQ(controller.player, first);
    controller.RequestPlay(3, 0, 0, 0);
    ASSERT_TRUE(UpdateUntil(MovieController::Playing));
    // The read-ahead, three read buffers, twelve raster records and the decoder's blocks.
    EXPECT_GT(controller.adaptor.liveBlocks, 16u);
}

TEST_F(MovieControllerTest, ThePathIsTheDecimalNumberWithoutPadding)
{
    const struct
    {
        uint32_t number;
        const char* path;
    } cases[] = {{7, "UI\\MOVIES\\7.VP6"}, {0, "UI\\MOVIES\\0.VP6"}, {1234, "UI\\MOVIES\\1234.VP6"}};
    for (const auto& c : cases)
    {
        controller.RequestPlay(c.number, 0, 1, 0);
        // Requested lasts only until the next Update, which builds the path and goes on to Opening
        // in the same call.
        EXPECT_EQ(controller.state, 1u);
        controller.Update();
        EXPECT_STREQ(controller.GetPath(), c.path);
        ASSERT_TRUE(UpdateUntil(MovieController::Playing));
        EXPECT_STREQ(controller.player->Name(), c.path);
        // The device sees the same name with a leading slash.
        EXPECT_EQ(device.opened.back(), std::string("/") + c.path);
        controller.Stop();
        ASSERT_TRUE(UpdateUntil(MovieController::Idle));
        EXPECT_STREQ(controller.GetPath(), "");
        EXPECT_EQ(controller.movieNumber, 0u);
        EXPECT_EQ(controller.soundId, 0x0100000000000000ull);
    }
}

TEST_F(MovieControllerTest, TheSoundIsCuedAndThePictureWaitsForIt)
{
    controller.RequestPlay(5, 0x1234, 0, 0);
    controller.Update();
    EXPECT_EQ(controller.state, 2u);
    EXPECT_EQ(controller.requestPending, 0u);
    ASSERT_GE(controller.soundHandle, 0);
    const UISoundEmitter& e = Emitter(controller.soundHandle);
    EXPECT_EQ(e.soundId, 0x1234u);
    EXPECT_EQ(e.group, 6);
    EXPECT_EQ(e.priority, 40);
    EXPECT_EQ(e.variant, -1);
    EXPECT_EQ(e.level, 1.0f);
    EXPECT_EQ(e.flags, 4u);
    // The movie opens, but the sound is not ready: Opening is retried.
    ASSERT_TRUE(dovtest::WaitFor([&] { return controller.player->State() == Vp6::kMovieOpen || (controller.Update(), false); }));
    // The file is open by now, so the sound alone holds the controller back, and further updates
    // must not start the picture without it.
    for (int i = 0; i < 5; ++i)
        controller.Update();
    EXPECT_EQ(controller.state, 2u);
    MakeSoundReady();
    // A single update has to start both, or picture and sound would be out of step.
    controller.Update();
    EXPECT_EQ(controller.state, 3u);
    EXPECT_EQ(controller.player->State(), uint32_t(Vp6::kMovieStarted));
    EXPECT_EQ(Emitter(controller.soundHandle).state, UISoundEmitter::Playing);
}

TEST_F(MovieControllerTest, ASoundThatCannotPlayDoesNotHoldThePicture)
{
    // Sixteen sounds fill the emitters: the movie's own sound gets a negative code.
    for (int i = 0; i < 16; ++i)
        audio.PlaySound(900 + i, UIAudio::UISounds, false, DovResource::THandle(), {0, 0, 0, 0}, 1.0f, 0, -1, 1);
    // The negative code ends up in soundHandle, and Opening reads that as nothing to wait for.
    controller.RequestPlay(5, 0x1234, 0, 0);
    controller.Update();
    EXPECT_LT(controller.soundHandle, 0);
    ASSERT_TRUE(UpdateUntil(MovieController::Playing));
}

TEST_F(MovieControllerTest, AStopWhileOpeningEntersPlayingAndStopsAtOnce)
{
    // With the gate closed the file cannot finish opening, which keeps the controller in Opening
    // for the stop.
    device.CloseGate();
    controller.RequestPlay(5, 0, 0, 0);
    controller.Update();
    controller.Update();
    EXPECT_EQ(controller.state, 2u);
    controller.Stop();
    EXPECT_EQ(controller.stopRequested, 1u);
    // One call takes the state from Opening to Playing and, through Stop, to Finished; closing
    // waits for the next update.
    controller.Update();
    EXPECT_EQ(controller.state, 4u) << "stopped from Playing";
    EXPECT_EQ(controller.player->State(), uint32_t(Vp6::kMovieFinished));
    device.OpenGate();
    ASSERT_TRUE(UpdateUntil(MovieController::Idle));
    EXPECT_EQ(controller.stopRequested, 0u);
}

TEST_F(MovieControllerTest, PlayingCopiesTheFrameTexturesAndTheEndClosesToIdle)
{
    controller.RequestPlay(9, 0, 0, 0);
    ASSERT_TRUE(UpdateUntil(MovieController::Playing));
    EXPECT_TRUE(controller.IsPlaying(9));
    EXPECT_FALSE(controller.IsPlaying(8));
    KoRaster* planes[3];
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            controller.Update();
            controller.CopyFrameTextures();
            return controller.GetCurrentFrame(planes);
        }));
    KoRaster* const* current = controller.player->CurrentTextures();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(planes[i], current[i]);
        EXPECT_NE(planes[i], nullptr);
    }
    // Every update starts with no frame; only the render's copy fills it.
    controller.Update();
    EXPECT_FALSE(controller.GetCurrentFrame(planes));
    // The movie ends by itself: Finished, Closing, Idle.
    g_movieNow += 10000;
    // Repeats are dropped because the number of updates spent in a state depends on the worker
    // threads. Only the ends of the list are checked, as Finished can run through Closing to Idle
    // within one update.
    std::vector<uint32_t> states;
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            controller.Update();
            if (states.empty() || states.back() != controller.state)
                states.push_back(controller.state);
            return controller.state == MovieController::Idle;
        }));
    EXPECT_EQ(states.front(), 3u);
    EXPECT_EQ(states.back(), 0u);
    EXPECT_FALSE(controller.IsActive());
    // Outside Playing the copy does nothing, so no texture of the closed movie comes back.
    controller.CopyFrameTextures();
    EXPECT_FALSE(controller.GetCurrentFrame(planes));
}

TEST_F(MovieControllerTest, ARequestWhilePlayingOpensTheNextWithoutIdle)
{
    controller.RequestPlay(1, 0x4444, 0, 0);
    controller.Update();
    MakeSoundReady();
    ASSERT_TRUE(UpdateUntil(MovieController::Playing));
    // Kept here because the controller forgets its handle as soon as it stops the sound.
    const int32_t firstSound = controller.soundHandle;
    SoundVoice* voice = audio.groups[UIAudio::Movie].FindVoice(Emitter(firstSound).voice);
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(voice->IsActive());
    ASSERT_LT(voice->state, int32_t(SoundVoice::kStopping));
    // The second movie has sound id 0, so any sound handle left at the end would belong to the
    // first.
    controller.RequestPlay(2, 0, 3, 0);
    EXPECT_FALSE(controller.IsPlaying(1));
    std::vector<uint32_t> states;
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            controller.Update();
            if (states.empty() || states.back() != controller.state)
                states.push_back(controller.state);
            return controller.state == MovieController::Playing && controller.movieNumber == 2 &&
                   controller.requestPending == 0;
        }));
    for (uint32_t s : states)
        EXPECT_NE(s, 0u) << "passed through Idle";
    // The pending request makes Playing stop before the player is updated again, so the first
    // state seen is Finished. Closing then leads to Requested instead of Idle.
    EXPECT_EQ(states.front(), 4u);
    EXPECT_STREQ(controller.GetPath(), "UI\\MOVIES\\2.VP6");
    EXPECT_EQ(controller.mode, 3u);
    EXPECT_EQ(controller.soundHandle, int32_t(0x80000000u));
    // The stop may still be in progress or already complete, so both outcomes pass.
    EXPECT_TRUE(voice->state >= int32_t(SoundVoice::kStopping) || voice->IsInactive())
        << "the first movie's sound stopped";
    EXPECT_TRUE(controller.IsPlaying(2));
}

TEST_F(MovieControllerTest, ALoopRestartsTheSoundUniqueAtPriorityEight)
{
    controller.RequestPlay(4, 0x7777, 0, 1);
    controller.Update();
    MakeSoundReady();
    ASSERT_TRUE(UpdateUntil(MovieController::Playing));
    // The first play uses the cue priority 40 and flags 4; the replay after a restart uses 8 and
    // 1, which is how the two are told apart below.
    EXPECT_EQ(Emitter(controller.soundHandle).priority, 40);
    EXPECT_TRUE(controller.player->Looping());
    // Before the end nothing is played again.
    for (int i = 0; i < 5; ++i)
        controller.Update();
    EXPECT_EQ(Emitter(controller.soundHandle).priority, 40);
    EXPECT_EQ(Emitter(controller.soundHandle).flags, 4u);
    // Past the fourth frame the player restarts and the sound is played again.
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            // The clock stood still during the five updates above and moves by 40 on each pass
            // here, so the restart can only happen in this loop.
            g_movieNow += 40;
            controller.Update();
            // The handle is tested first because a replay stores whatever PlaySound returns, and a
            // negative code names no emitter.
            return controller.soundHandle >= 0 && Emitter(controller.soundHandle).priority == 8;
        }));
    ASSERT_GE(controller.soundHandle, 0);
    const UISoundEmitter& e = Emitter(controller.soundHandle);
    EXPECT_EQ(e.soundId, 0x7777u);
    EXPECT_EQ(e.group, 6);
    EXPECT_EQ(e.priority, 8);
    EXPECT_EQ(e.flags, 1u);
    EXPECT_EQ(controller.state, 3u);
}

TEST_F(MovieControllerTest, ShutdownStopsAndClosesAPlayingMovieAndGivesThePlayerBack)
{
    controller.RequestPlay(6, 0x99, 0, 0);
    controller.Update();
    MakeSoundReady();
    ASSERT_TRUE(UpdateUntil(MovieController::Playing));
    device.CloseGate();
    // The first call stops picture and sound and moves to Closing; the calls that follow only ask
    // the player again whether it has closed.
    EXPECT_FALSE(controller.Shutdown()) << "the file has not closed yet";
    EXPECT_EQ(controller.state, 5u);
    EXPECT_EQ(controller.soundHandle, int32_t(0x80000000u));
    device.OpenGate();
    ASSERT_TRUE(dovtest::WaitFor([&] { return controller.Shutdown(); }));
    EXPECT_EQ(controller.state, 0u);
    EXPECT_EQ(controller.player, nullptr);
    EXPECT_EQ(controller.allocator, nullptr);
    EXPECT_EQ(controller.soundId, 0x0100000000000000ull);
    // Shutdown has released the player itself here, so the host holds nothing even before TearDown
    // calls Release.
    EXPECT_EQ(host.live, 0);
    // Prepared again, it plays again.
    ASSERT_TRUE(controller.Prepare(&audio, &host, nullptr, &manager));
    // The earlier player took its clock setting with it, so the new one is given the test clock
    // again.
    controller.player->tick = &MovieTestTick;
    controller.RequestPlay(6, 0, 0, 0);
    ASSERT_TRUE(UpdateUntil(MovieController::Playing));
}
} // namespace
