/*
 * Runs the game entry from start to exit inside a per-test sandbox and checks what it did from
 * three sides: the steps logged under "Entry", what a hook sees after each frame, and what is left
 * once GameMain returns. GameEntryTest owns the options and the RunWatch that WatchFrame fills;
 * RecordBox collects message boxes in g_boxes. The call log has to be enabled before a run,
 * because both the expected step lists and the lifetime numbers are read from it. Separate tables
 * check the command line parser, the text lines of HeadlessReport and the frame time summary
 * without starting a game.
 */
#include "app/entry/core_static_init.h"
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "app/entry/headless_report.h"
#include "flow/machine/hierarchical_state_machine.h"
#include "flow/machine/hsm_behaviour.h"
#include "resource/hsm_data.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_message_test_support.h"

#include "app/application/game_application.h"
#include "app/memory/memory_arenas.h"
#include "app/memory/startup_error.h"
#include "app/modules/module_call_log.h"
#include "app/platform/job_managers.h"
#include "app/platform/platform_window.h"
#include "app/platform/registry_locale.h"
#include "core/filesystem/manager.h"
#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/memory/default_allocator.h"
#include "desktop/sdl_input_backend.h"
#include "desktop/sdl_sound_output.h"
#include "desktop/window_bridge.h"
#include "graphics/graphics_device_start.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/scoped_temp_folder.h"
#include "platform/software_graphics.h"
#include "player/peripherals/peripherals_module.h"
#include "render/device/device.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// One message box the game asked for. Caption and text are held as strings of their own, so a test
// can read them after the run that passed the pointers has ended.
struct Box
{
    std::string caption;
    std::string text;
    uint32_t style;
};
// Filled by RecordBox in the order the boxes came and emptied by SetUp, so the size checks in a
// test count that test's boxes alone.
std::vector<Box> g_boxes;

// Stands in for the message box of the platform: it stores the box and answers at once with the
// default answer for its style, so a run that reports an error goes on without a user.
int32_t RecordBox(void*, const char* text, const char* caption, uint32_t style)
{
    g_boxes.push_back({caption, text, style});
    return platform::DefaultMessageBoxAnswer(style);
}

// What the run loop looked like from inside, one record per frame.
struct RunWatch
{
    // Counts the calls of the hook across both normal frames and the frames that run after the
    // quit flag, so it can exceed closeAfterFrames.
    uint32_t frames = 0;
    // How many more restarts WatchFrame will ask for. It goes down by one per request, so with 1
    // the first lifetime asks and the second one runs to its own end.
    uint32_t restartsToAsk = 0;
    // This flag and the two after it start true and are combined with &= on each frame, so one bad
    // frame leaves them false for good. They also stay true when no frame ran, which is why the
    // tests that read them check the frame count as well.
    bool jobManagersRunning = true;
    bool deviceStarted = true;
    bool applicationPublished = true;
    bool closeWhenSeen = false;
    // Per frame: the lifetime it ran in (1, 2, ...) and whether the quit flag was set after it.
    std::vector<std::pair<int, bool>> quitSeen;
    // The restart is asked as the application asks it, by stopping with the flag set; the
    // second lifetime then closes the window after this many frames (0: never).
    bool restartByStop = false;
    uint32_t closeSecondLifetimeAfter = 0;
    // Frames of the second lifetime when its window was closed (0: not closed).
    size_t secondLifetimeFramesAtClose = 0;
    // The device's own counter and ramp, copied out on each frame because the device is gone by
    // the time GameMain returns.
    uint32_t gammaRampSets = 0;
    GammaRampTables gammaRamp = {};
};

// Gives the number of the running lifetime, counted from 1, as the count of "Entry"/"Initialise"
// records in the call log. It depends on the log being enabled, and on it not being cleared in the
// middle of a run.
int LifetimesStarted()
{
    int n = 0;
    for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
        if (std::string(ModuleCallLog::GetEntry(i).module) == "Entry" &&
            std::string(ModuleCallLog::GetEntry(i).operation) == "Initialise")
            ++n;
    return n;
}

// The frame hook of the fixture. It first records the state after the frame and then acts on the
// run, by asking for a restart or closing the window, so a record shows the frame as the game left
// it and not what the hook did afterwards.
void WatchFrame(GameApplication& application, void* context)
{
    auto& watch = *static_cast<RunWatch*>(context);
    ++watch.frames;
    // Pairs the lifetime with the quit flag as it stands after the frame. The close condition
    // further down reads this newest entry through back(), so the entry has to be added first.
    watch.quitSeen.emplace_back(LifetimesStarted(), application.IsQuitRequested());
    watch.jobManagersRunning &= Ot::Jobs::GetMainJobManager().GetScheduler() != nullptr &&
                                Ot::Jobs::GetSecondJobManager().GetScheduler() != nullptr;
    watch.deviceStarted &= GetGraphicsDevice() != nullptr;
    if (GetGraphicsDevice() != nullptr)
    {
        // Overwritten on each frame, so after the run it holds what the last frame with a device
        // saw. A ramp set twice would show as 2 here.
        watch.gammaRampSets = GetGraphicsDevice()->gammaRampSets;
        std::memcpy(&watch.gammaRamp, GetGraphicsDevice()->gammaRamp, sizeof watch.gammaRamp);
    }
    watch.applicationPublished &= GetRunningApplication() == &application;
    // A lifetime that is already quitting is not asked again. Otherwise its trailing frames would
    // use up requests meant for a later lifetime.
    if (watch.restartsToAsk > 0 && !application.IsQuitRequested())
    {
        --watch.restartsToAsk;
        // The flag alone does not end the lifetime: without restartByStop it runs on until the
        // window is closed by the frame limit, and the restart follows then. With restartByStop
        // the stop is requested in the same frame.
        application.m_restart = 1;
        if (watch.restartByStop)
            application.m_stopRequestedByApplication = 1;
    }
    // Counts the frames of lifetime 2 recorded without the quit flag, the current one included.
    // With closeSecondLifetimeAfter at 3, the entries (2,false), (2,false), (2,false) make the
    // count 3 at the end of the third frame, and WM_CLOSE is posted there; the frame count stored
    // with it is then 3 too.
    if (watch.closeSecondLifetimeAfter != 0 && watch.quitSeen.back().first == 2 &&
        std::count(watch.quitSeen.begin(), watch.quitSeen.end(), std::pair<int, bool>(2, false)) ==
            long(watch.closeSecondLifetimeAfter))
    {
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
        watch.secondLifetimeFramesAtClose =
            size_t(std::count_if(watch.quitSeen.begin(), watch.quitSeen.end(),
                                 [](const auto& frame) { return frame.first == 2; }));
    }
}

// A global allocator with nothing left.
class RefusingAllocator : public CoreAllocator
{
public:
    using CoreAllocator::Allocate;
    // Answers a request with four null blocks, the form in which an allocator here says it has no
    // memory, and counts the request so that a test can tell one attempt from several.
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out, const ko::core::MemoryRequirements*,
                                           const char*) override
    {
        *out = ko::core::MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
        ++requests;
        return out;
    }
    // Nothing was handed out, so there is nothing to give back.
    void FreeBlocks(ko::core::MemoryBlocks) override {}
    uint32_t requests = 0;
};

// Gives each test its own sandbox folder, an empty box list and call log, and options already
// wired to WatchFrame. A test changes options, calls Run and then reads the log, watch and
// g_boxes.
class GameEntryTest : public testing::Test
{
protected:
    // The sandbox is entered first because m_root comes from it and because it takes RecordBox as
    // the box handler. A failed ASSERT here makes GoogleTest skip the test body, so no game runs
    // outside the sandbox. The log is cleared before it is enabled, so indices start with this
    // test's first call.
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-entry", RecordBox));
        m_root = m_sandbox.Root();
        g_boxes.clear();
        ModuleCallLog::Clear();
        ModuleCallLog::Enable(true);
        options.afterFrame = WatchFrame;
        options.afterFrameContext = &watch;
    }

    // GoogleTest calls this even when the body stopped at a fatal failure, so the log is switched
    // off and emptied and the sandbox left in that case as well.
    void TearDown() override
    {
        ModuleCallLog::Enable(false);
        ModuleCallLog::Clear();
        m_sandbox.Leave();
    }

    // Passes the program name alone as argv, closed by a null pointer, because the options reach
    // GameMain already parsed through the last parameter. It can be called more than once in a
    // test; the log, watch and g_boxes then go on from where the previous run left them unless the
    // test clears them.
    int Run()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    // Picks the operations of the "Entry" module out of the log in call order and drops the other
    // modules' calls between them. The result can be compared with a whole expected list, so an
    // extra, missing or swapped step fails.
    static std::vector<std::string> EntrySteps()
    {
        std::vector<std::string> steps;
        for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
            if (std::string(ModuleCallLog::GetEntry(i).module) == "Entry")
                steps.push_back(ModuleCallLog::GetEntry(i).operation);
        return steps;
    }
    // Index of the first call module.operation at or after from, -1 when there is none.
    static long IndexOf(const char* module, const char* operation, long from = 0)
    {
        // A from of -1, the result of an earlier search that found nothing, turns into 4294967295
        // here, so the loop does not start and the answer is -1 again. Searches can therefore be
        // chained and the check made on the last result. The exception is a caller that adds 1 to
        // a failed result, which starts again at 0.
        for (uint32_t i = uint32_t(from); i < ModuleCallLog::GetCount(); ++i)
        {
            const ModuleCallLog::Entry& e = ModuleCallLog::GetEntry(i);
            if (std::string(e.module) == module && std::string(e.operation) == operation)
                return long(i);
        }
        return -1;
    }

    // The path the settings file has while the sandbox's own configuration folder is in force.
    // Tests that point XDG_CONFIG_HOME elsewhere will not find that run's file here.
    std::filesystem::path SettingsFile() const { return m_root / "config" / "dovgame" / "openroad" / "config.PRV11Save"; }

    // Passes on to the sandbox, which is private to the fixture and so out of reach of the test
    // bodies.
    void SaveEnvironment(const char* name, const std::string& value)
    {
        m_sandbox.SaveEnvironment(name, value);
    }

    // Keeps the hook set by SetUp as long as a test changes single fields. Assigning a fresh
    // GameEntryOptions also drops the hook and its context, which then have to be set again.
    GameEntryOptions options;
    // The options hold this object's address as the hook's context, so it has to live as long as
    // the runs do; as a member of the fixture it does.
    RunWatch watch;
    std::filesystem::path m_root;

private:
    GameRunSandbox m_sandbox;
};

using Steps = std::vector<std::string>;

TEST_F(GameEntryTest, OneLifetimeRunsToTheFrameLimitAndReleasesInOrder)
{
    options.closeAfterFrames = 3;
    ASSERT_EQ(Run(), kExitSuccess);

    // The list fixes both halves of a lifetime. The arenas are built first and released last,
    // since what comes between may live in them. The application is destroyed before the default
    // allocator is put back, and the device stops only after the application is gone. SaveSettings
    // stands after Shutdown, so the modules have finished by the time the file is written.
    const Steps expected = {"ReadSettings",
                            "CreateWindow",
                            "WriteDefaultSettings",
                            "BuildMemoryArenas",
                            "StartJobManagers",
                            "StartGraphicsDevice",
                            "SetGammaRamp",
                            "AllocateApplication",
                            "Initialise",
                            "RunFrames",
                            "Shutdown",
                            "SaveSettings",
                            "StopJobManagers",
                            "DestroyApplication",
                            "RestoreDefaultAllocator",
                            "StopGraphicsDevice",
                            "ReleaseMemoryArenas"};
    EXPECT_EQ(EntrySteps(), expected);
    EXPECT_TRUE(g_boxes.empty());

    // The close comes after the third frame; the modules then shut down, and one frame follows
    // the quit flag.
    EXPECT_GE(watch.frames, 4u);
    EXPECT_TRUE(watch.jobManagersRunning);
    EXPECT_TRUE(watch.deviceStarted);
    EXPECT_TRUE(watch.applicationPublished);
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());

    // The modules finish before anything of the lifetime is taken down.
    const long shutdown = IndexOf("Entry", "Shutdown");
    // The search starts at the entry's own Shutdown step, so a FrameTimer shutdown logged earlier
    // would not count. If the step is missing, shutdown is -1, timerDown becomes -1 as well and
    // the assertion below stops the test.
    const long timerDown = IndexOf("FrameTimer", "Shutdown", shutdown);
    ASSERT_GE(timerDown, 0);
    EXPECT_LT(timerDown, IndexOf("Entry", "SaveSettings"));

    // Everything the lifetime took is given back; the scratch buffers stay for the process.
    EXPECT_EQ(GetRunningApplication(), nullptr);
    EXPECT_EQ(Ot::Jobs::GetMainJobManager().GetScheduler(), nullptr);
    EXPECT_EQ(Ot::Jobs::GetSecondJobManager().GetScheduler(), nullptr);
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
    // Counts objects of the software graphics that nobody released. A null device alone would not
    // show a texture or buffer left behind by a module.
    EXPECT_EQ(platform::LiveGraphicsObjects(), 0u);
    EXPECT_EQ(GetCommittedArenaBytes(), 0u);
    EXPECT_EQ(ko::core::GetDefaultAllocator(), &GetDefaultArenaAllocator());
    EXPECT_EQ(GetJobScratchBufferSize(), kStartupScratchBufferSize);
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
}

// The run keeps a core file system for its whole length and ends the one it made; one that was
// there before the run is the caller's and outlives it.
TEST_F(GameEntryTest, TheRunEndsTheCoreFileSystemItMadeAndKeepsACallersOwn)
{
    options.closeAfterFrames = 3;
    // Peek looks without creating, so it can prove that no file system exists yet. Using
    // GetInstance here would make one, and the run would then treat it as the caller's.
    ASSERT_EQ(ko::core::filesystem::Manager::Peek(), nullptr);
    EXPECT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(ko::core::filesystem::Manager::Peek(), nullptr) << "the run's own file system outlived it";

    // Creates the file system before the second run, which turns the test into the caller that
    // owns it. The run has to leave the same object in place, and not merely some object.
    ko::core::filesystem::Manager* own = ko::core::filesystem::Manager::GetInstance();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(ko::core::filesystem::Manager::Peek(), own) << "the caller's file system was ended by the run";
    // The test made this one and has to end it; left alive it would break the null check at the
    // start of this test when the tests are repeated in one process.
    ko::core::filesystem::Manager::Destroy();
}

TEST_F(GameEntryTest, TheGammaRampReachesACapableDeviceOnce)
{
    options.closeAfterFrames = 1;
    ASSERT_EQ(Run(), kExitSuccess);
    // WatchFrame copies the device's count, so 1 means the ramp was set once over the whole run,
    // before or during its frames. The table is then compared at one green entry with a ramp built
    // for 1.15, the value in force when no settings file existed before the run.
    EXPECT_EQ(watch.gammaRampSets, 1u);
    GammaRampTables expected;
    ConfigFile::BuildGammaRamp(1.15f, expected);
    EXPECT_EQ(watch.gammaRamp.green[128], expected.green[128]);
}

TEST_F(GameEntryTest, ASecondRunFindsTheSettingsFileAndWritesNoDefaults)
{
    options.closeAfterFrames = 1;
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    PlatformWindow::ResetForTests();
    // The first run's steps, its WriteDefaultSettings among them, have to go before the second
    // run. Otherwise the counts below would cover both runs: one write of defaults and two saves.
    ModuleCallLog::Clear();
    ASSERT_EQ(Run(), kExitSuccess);
    const Steps steps = EntrySteps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "WriteDefaultSettings"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "SaveSettings"), 1);
}

TEST_F(GameEntryTest, ARestartReleasesTheLifetimeBeforeTheNextOneBuilds)
{
    // The restart flag is set in the first frame, but without a stop, so the first lifetime ends
    // through the frame limit of 2. The limit counts per lifetime, and the second one ends after
    // its own two frames with no restart left to ask.
    watch.restartsToAsk = 1;
    options.closeAfterFrames = 2;
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_NE(PlatformWindow::GetWindowHandle(), nullptr);

    const long firstRelease = IndexOf("Entry", "ReleaseMemoryArenas");
    // The inner search finds the first build and the outer one starts just after it, so the result
    // is the build of the second lifetime. Comparing it with the first release shows that the two
    // sets of arenas do not overlap in time.
    const long secondBuild = IndexOf("Entry", "BuildMemoryArenas", IndexOf("Entry", "BuildMemoryArenas") + 1);
    ASSERT_GE(firstRelease, 0);
    ASSERT_GE(secondBuild, 0);
    EXPECT_LT(firstRelease, secondBuild);
    EXPECT_LT(IndexOf("Entry", "DestroyApplication"), firstRelease);
    EXPECT_LT(IndexOf("Entry", "StopJobManagers"), firstRelease);
    // Searching from the second build skips the first lifetime's release and proves that the
    // second lifetime gives its arenas back too.
    EXPECT_GE(IndexOf("Entry", "ReleaseMemoryArenas", secondBuild), 0);

    // The window and the settings are the process's: made once.
    const Steps steps = EntrySteps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "CreateWindow"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "ReadSettings"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Initialise"), 2);
    EXPECT_EQ(GetCommittedArenaBytes(), 0u);
}

TEST_F(GameEntryTest, OneMoreFrameRunsAfterTheQuitFlagIsSeenInEveryLifetime)
{
    watch.restartsToAsk = 1;
    watch.restartByStop = true;
    // closeAfterFrames stays 0 in this test, so the close posted by WatchFrame in the second
    // lifetime is what ends the run.
    watch.closeSecondLifetimeAfter = 3;
    ASSERT_EQ(Run(), kExitSuccess);
    for (int lifetime : {1, 2})
    {
        SCOPED_TRACE(lifetime);
        std::vector<bool> quit;
        for (const auto& [when, seen] : watch.quitSeen)
            if (when == lifetime)
                quit.push_back(seen);
        // Normal frames first, then the frame that sets the flag and the one after it.
        ASSERT_GE(quit.size(), lifetime == 1 ? 2u : 3u);
        // The size assertion above keeps these two indices in range. The first lifetime, for
        // example, may record false, true, true: the hook asks for the stop after the first frame,
        // the second frame shows the flag and the third is the extra one.
        EXPECT_TRUE(quit[quit.size() - 1]);
        EXPECT_TRUE(quit[quit.size() - 2]);
        // Written as i + 2 < size and not i < size - 2, because size is unsigned and would wrap
        // for a list shorter than two. The frames before the last two must show no quit flag.
        for (size_t i = 0; i + 2 < quit.size(); ++i)
            EXPECT_FALSE(quit[i]) << i;
    }
    // The lifetime after the restart runs its frames as the first one does, up to the close; the
    // frames after it run the shutdown chain, which waits while the graphics module's bundle
    // loads are still in flight.
    size_t second = 0;
    // Counts the frames of lifetime 2 without the quit flag. It may come out above 3, because the
    // flag is set only once the shutdown chain is through, while the count taken at the close has
    // to be exactly 3.
    for (const auto& [when, seen] : watch.quitSeen)
        second += when == 2 && !seen;
    EXPECT_EQ(watch.secondLifetimeFramesAtClose, 3u);
    EXPECT_GE(second, 3u);
}

TEST_F(GameEntryTest, AFailedGraphicsStartEndsWithAFailureAfterTheDevicesBox)
{
    // Makes the software graphics refuse this call by name, so the device start fails in the real
    // path and not in a stub of the entry.
    platform::GetSoftwareGraphicsConfig().failingCalls.insert("CreateDevice");
    EXPECT_EQ(Run(), kExitFailure);

    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "ERROR");
    EXPECT_EQ(g_boxes[0].text, kGraphicsDeviceStartError);
    EXPECT_EQ(g_boxes[0].style, platform::MB_OK);

    // Compared with a normal run the steps stop at the failed start. No gamma ramp, application or
    // settings save follows, and StopGraphicsDevice is absent because no device came up. The job
    // managers, the default allocator and the arenas were already in place and are still undone in
    // the same order.
    const Steps expected = {
        "ReadSettings",       "CreateWindow",        "WriteDefaultSettings", "BuildMemoryArenas",
        "StartJobManagers",   "StartGraphicsDevice", "StopJobManagers",      "RestoreDefaultAllocator",
        "ReleaseMemoryArenas"};
    EXPECT_EQ(EntrySteps(), expected);
    EXPECT_EQ(Ot::Jobs::GetMainJobManager().GetScheduler(), nullptr);
    EXPECT_EQ(GetCommittedArenaBytes(), 0u);
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
}

TEST_F(GameEntryTest, AnApplicationBlockThatCannotBeHadIsReportedAndEndsWithAFailure)
{
    RefusingAllocator refusing;
    options.applicationAllocator = &refusing;
    EXPECT_EQ(Run(), kExitFailure);

    // One request means that the entry neither tries again nor falls back to another allocator
    // after the refusal.
    EXPECT_EQ(refusing.requests, 1u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "ERROR");
    EXPECT_NE(g_boxes[0].text.find("Not enough memory"), std::string::npos);

    // AllocateApplication is logged although the block was refused, so the step marks the attempt.
    // DestroyApplication is missing, since no object was built, and StopGraphicsDevice is present
    // here, because this time the device had started.
    const Steps expected = {"ReadSettings",         "CreateWindow",
                            "WriteDefaultSettings", "BuildMemoryArenas",
                            "StartJobManagers",     "StartGraphicsDevice",
                            "SetGammaRamp",         "AllocateApplication",
                            "StopJobManagers",      "RestoreDefaultAllocator",
                            "StopGraphicsDevice",   "ReleaseMemoryArenas"};
    EXPECT_EQ(EntrySteps(), expected);
    // No frame ran, so the flags in watch still have their starting values and say nothing about
    // this run.
    EXPECT_EQ(watch.frames, 0u);
    EXPECT_EQ(GetCommittedArenaBytes(), 0u);
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
}

TEST_F(GameEntryTest, TheApplicationBlockIsTheRoundedObjectFilledWithThePattern)
{
    // A global allocator that records the request and hands out a block of its own.
    class Recording : public CoreAllocator
    {
    public:
        using CoreAllocator::Allocate;
        ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                               const ko::core::MemoryRequirements* requirements,
                                               const char*) override
        {
            // Kept as a copy because the requirements are the caller's and are checked only after
            // the run is over.
            request = *requirements;
            // Serves the first memory kind alone. aligned_alloc was specified for sizes that are a
            // multiple of the alignment, which the rounded block size is meant to satisfy.
            block = std::aligned_alloc(requirements->kinds[0].alignment, requirements->kinds[0].size);
            *out = ko::core::MemoryBlocks{{block, nullptr, nullptr, nullptr}};
            return out;
        }
        void FreeBlocks(ko::core::MemoryBlocks blocks) override
        {
            // The comparison and the read of the last word both have to come before std::free,
            // after which the block may no longer be looked at.
            freed = blocks.blocks[0] == block;
            // The tail past the object keeps the pattern to the last word.
            const auto* words = static_cast<const uint32_t*>(block);
            // Looks at the last 32-bit word of the block. For a block of 1024 bytes that is word
            // 255, bytes 1020 to 1023. When rounding added nothing, the object fills the whole
            // block and no tail exists to hold the pattern, so the second half of the condition
            // accepts that case.
            tailKept = words[GameApplicationBlockSize() / 4 - 1] == 0x7FFFFFFFu ||
                       GameApplicationBlockSize() == sizeof(GameApplication);
            std::free(block);
        }
        ko::core::MemoryRequirements request = {};
        void* block = nullptr;
        bool freed = false;
        bool tailKept = false;
    } recording;
    options.applicationAllocator = &recording;
    options.closeAfterFrames = 1;
    ASSERT_EQ(Run(), kExitSuccess);

    EXPECT_EQ(recording.request.kinds[0].size, GameApplicationBlockSize());
    EXPECT_EQ(recording.request.kinds[0].alignment, GameApplication::kBlockAlignment);
    // The other memory kinds have to be asked for as empty, with size 0 and alignment 1, so an
    // allocator that serves more kinds has nothing to hand out for them.
    for (uint32_t kind = 1; kind < ko::core::MemoryKindCount; ++kind)
    {
        EXPECT_EQ(recording.request.kinds[kind].size, 0u);
        EXPECT_EQ(recording.request.kinds[kind].alignment, 1u);
    }
    EXPECT_TRUE(recording.freed);
    EXPECT_TRUE(recording.tailKept);
}

TEST_F(GameEntryTest, ASecondCopyOnTheSameSettingsSaysSoAndEndsWithoutAWindow)
{
    // The lock of this settings folder, held apart from the game's own as another copy would hold it.
    platform::InstanceLockHolder game;
    // False means that no other copy was found. The call also fills game.path with the lock file
    // that belongs to the current settings folder, which is how the test learns the name to hold.
    ASSERT_FALSE(PlatformWindow::CheckSingleInstance(kInstanceName, kProductTitle, &game));
    PlatformWindow::ResetForTests();
    // Takes the bare file name out of the path. The lock is then acquired under that name less its
    // last five characters, and a result below 0 means it could not be taken.
    const std::string file = std::filesystem::path(game.path).filename().string();
    const int32_t other = platform::AcquireInstanceLock(file.substr(0, file.size() - 5).c_str());
    ASSERT_GE(other, 0) << game.path;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), kExitFailure);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string lock = (m_root / "run" / "PRVBlitzhunt-").string();
    // rfind with position 0 can match at the start only, so this tests for a prefix without fixing
    // the rest of the line. The pid in the message is this process's own, because the test itself
    // holds the lock.
    EXPECT_EQ(said.rfind("another dovgame is running (pid " + std::to_string(getpid()) + ", lock " + lock, 0), 0u)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(PlatformWindow::GetWindowHandle(), nullptr);
    // Not even ReadSettings is logged, so the check for a second copy comes before the first step
    // that touches settings, window or memory. The missing settings file below confirms it.
    EXPECT_TRUE(EntrySteps().empty());
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));

    // Another settings folder is another player's lock.
    std::filesystem::create_directories(m_root / "other");
    // The first lock is still held at this point. The run succeeds all the same, which shows that
    // the lock's name depends on the settings folder and not on the game's name alone.
    setenv("XDG_CONFIG_HOME", (m_root / "other").c_str(), 1);
    options.closeAfterFrames = 1;
    EXPECT_EQ(Run(), kExitSuccess);
    EXPECT_FALSE(EntrySteps().empty());
    // Released only after the second run, so that run really happened beside a held lock.
    platform::ReleaseInstanceLock(other);
}

TEST_F(GameEntryTest, AConfigurationFolderThatCannotBeMadeIsReportedAndTheGameRunsOnDefaults)
{
    // A file where the folder should be.
    const std::filesystem::path blocker = m_root / "blocker";
    // A regular file cannot contain folders, so creating the configuration folder below it fails
    // whatever rights the user running the tests has. The stream is a temporary and is closed at
    // the end of this statement, before the run starts.
    std::ofstream(blocker) << "x";
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    options.closeAfterFrames = 1;
    EXPECT_EQ(Run(), kExitSuccess);

    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "Directory Creation Error");
    EXPECT_EQ(g_boxes[0].style, 0x51010u);
    const std::string& text = g_boxes[0].text;
    const std::string folder = (blocker / "dovgame" / "openroad").string() + "/";
    // Prefix test: the message has to begin with the folder the game wanted, so the user sees
    // which path is at fault.
    EXPECT_EQ(text.rfind("Error trying to find the Directory for the Game Config File : " + folder, 0), 0u);
    EXPECT_NE(
        text.find("\n\nThis means that you will not be able to save your configuration settings, but the "
                  "game will run with the default settings\n\nFull Error Message : "),
        std::string::npos);
    // 21 is the length of "Full Error Message : ", so the text has to go on for at least one
    // character after the label. The system's wording is left open, because it depends on the
    // platform.
    EXPECT_GT(text.size(), text.find("Full Error Message : ") + 21); // the system's text follows

    // No defaults are written, as there is nowhere to put them, yet RunFrames appears once: the
    // error is reported and the game goes on.
    const Steps steps = EntrySteps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "WriteDefaultSettings"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "RunFrames"), 1);
}

TEST_F(GameEntryTest, AConfigurationFolderTooLongToUseIsNamedInTheReport)
{
    // A single folder name of 300 characters is over the 255 that common file systems allow, so
    // creating it fails with ENAMETOOLONG, and the report has to carry the long path uncut.
    const std::string deep = "/" + std::string(300, 'd');
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    options.closeAfterFrames = 1;
    EXPECT_EQ(Run(), kExitSuccess);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "Directory Creation Error");
    const std::string& text = g_boxes[0].text;
    EXPECT_EQ(text.rfind(
                  "Error trying to find the Directory for the Game Config File : " + deep + "/dovgame/openroad/\n", 0),
              0u);
    // strerror supplies the expected wording, so the check holds in whatever language the C
    // library answers. The comparison takes as many characters from the end of the text as the
    // reason has, which also proves that nothing follows it.
    const std::string reason = "Full Error Message : " + std::string(std::strerror(ENAMETOOLONG));
    EXPECT_EQ(text.substr(text.size() - reason.size()), reason);
}

TEST_F(GameEntryTest, ATerminationSignalClosesTheWindowAndTheGameEndsNormally)
{
    InstallCloseSignalHandlers();
    // raise returns after the handler has run, so the signal is counted before a window exists.
    // The count has to survive until the run's first message pump. With closeAfterFrames at 0
    // nothing else would end this run.
    std::raise(SIGTERM); // counted now, turned into a close at the first pump
    const int status = Run();
    RemoveCloseSignalHandlers();
    EXPECT_EQ(status, kExitSuccess);
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
    EXPECT_GE(IndexOf("Entry", "ReleaseMemoryArenas"), 0);
}

// Turns string literals into the char** that the parser takes. The options keep the pointers they
// are given for paths, so the strings in args have to outlive options. error is a reference to an
// array so that sizeof gives 160 and not the size of a pointer; argv has no closing null and the
// parser gets the count instead.
bool ParseArguments(const std::vector<const char*>& args, GameEntryOptions& options, char (&error)[160])
{
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    return ParseGameEntryOptions(int(argv.size()), argv.data(), options, error, sizeof error);
}

TEST(GameEntryOptions, FrameLimitParsing)
{
    struct Case
    {
        std::vector<const char*> args;
        bool ok;
        uint32_t frames;
    };
    // The range is that of uint32_t: 4294967295 is taken, while 4294967296 is refused and not
    // wrapped to 0. An explicit 0 is refused too, although 0 is the field's default for no limit.
    // "12x" shows that the whole value has to be a number, and "-windowed" that an argument with
    // one dash is passed over.
    const Case cases[] = {
        {{"dovgame"}, true, 0},
        {{"dovgame", "--frames", "30"}, true, 30},
        {{"dovgame", "-windowed", "--frames", "4294967295"}, true, 4294967295u},
        {{"dovgame", "--frames"}, false, 0},
        {{"dovgame", "--frames", "0"}, false, 0},
        {{"dovgame", "--frames", "-3"}, false, 0},
        {{"dovgame", "--frames", "12x"}, false, 0},
        {{"dovgame", "--frames", "4294967296"}, false, 0},
        {{"dovgame", "--frames", ""}, false, 0},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        EXPECT_EQ(ParseArguments(c.args, options, error), c.ok)
            << c.args.back();
        if (c.ok)
            EXPECT_EQ(options.closeAfterFrames, c.frames);
        else
            EXPECT_NE(std::string(error).find("--frames"), std::string::npos);
    }
}

TEST(GameEntryOptions, InputFileParsing)
{
    struct Case
    {
        std::vector<const char*> args;
        bool ok;
        const char* path;
        uint32_t frames;
    };
    // A path is taken as a whole argument, so the space in "a b.input" does no harm, and the two
    // options may come in either order.
    const Case cases[] = {
        {{"dovgame", "--input", "race.input"}, true, "race.input", 0},
        {{"dovgame", "--frames", "900", "--input", "a b.input"}, true, "a b.input", 900},
        {{"dovgame", "--input", "x.input", "--frames", "5"}, true, "x.input", 5},
        {{"dovgame", "--input"}, false, nullptr, 0},
        {{"dovgame", "--input", ""}, false, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        ASSERT_EQ(ParseArguments(c.args, options, error), c.ok)
            << c.args.back();
        if (c.ok)
        {
            EXPECT_STREQ(options.inputPath, c.path);
            EXPECT_EQ(options.closeAfterFrames, c.frames);
        }
        else
            EXPECT_STREQ(error, "--input needs the path of a file of key events");
    }

    // Neither a key file nor a list of authorities was asked for, so loading has nothing to do and
    // counts as a success.
    GameEntryOptions none;
    char error[8] = "x";
    EXPECT_TRUE(LoadGameEntryInput(none, error, sizeof error));
    EXPECT_TRUE(none.input.empty());
}

// The one address the peer sockets bind on: a dotted IPv4 address, kept in host order.
TEST(GameEntryOptions, PeerAddress)
{
    struct Case
    {
        std::vector<const char*> args;
        bool accepted;
        uint32_t address;
    };
    const Case cases[] = {
        {{"dovgame", "--peer-address", "127.0.0.2"}, true, 0x7F000002u},
        {{"dovgame", "--peer-address=10.1.2.254"}, true, 0x0A0102FEu},
        {{"dovgame", "--peer-address", "0.0.0.0"}, false, 0},
        {{"dovgame", "--peer-address", "127.0.0"}, false, 0},
        {{"dovgame", "--peer-address", "127.0.0.256"}, false, 0},
        {{"dovgame", "--peer-address", "localhost"}, false, 0},
        {{"dovgame", "--peer-address"}, false, 0},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        // A label for failure messages: the value when it is a separate argument, otherwise the
        // option itself. For the row with no value at all, only the refusal is checked below and
        // not its wording.
        const std::string line = c.args.size() > 2 ? c.args[2] : c.args[1];
        ASSERT_EQ(ParseArguments(c.args, options, error), c.accepted) << line;
        if (c.accepted)
        {
            EXPECT_EQ(options.peerAddress, c.address) << line;
        }
        else if (c.args.size() > 2)
        {
            EXPECT_STREQ(error, "--peer-address needs a local IPv4 address such as 127.0.0.2") << line;
        }
    }
    EXPECT_EQ(GameEntryOptions().peerAddress, 0u) << "every address unless asked";
}

// The online settings: the redirector's and the demangling service's places and the file of
// authorities to trust, read once before the run.
TEST(GameEntryOptions, RedirectorDemanglerAndTrustedAuthorities)
{
    const char* const kRedirectorError =
        "--redirector needs HOST:PORT, a host of 1 to 255 characters and a port from 1 to 65535";
    const char* const kDemanglerError =
        "--demangler needs HOST:PORT, a host of 1 to 31 characters and a port from 1 to 65535";
    // Strings exactly at the limits and one character beyond them: 255 and 256 for the
    // redirector's host, 31 and 32 for the demangling service's. They are named variables because
    // the table keeps only their c_str pointers, which have to stay valid until the loop is done.
    const std::string longest(255, 'h');
    const std::string tooLong(256, 'h');
    const std::string longestArgument = longest + ":42127";
    const std::string tooLongArgument = tooLong + ":42127";
    const std::string longestDemangler(31, 'd');
    const std::string longestDemanglerArgument = longestDemangler + ":42130";
    const std::string tooLongDemanglerArgument = std::string(32, 'd') + ":42130";
    struct Case
    {
        std::vector<const char*> args;
        const char* host; // null: refused
        uint32_t port;
    };
    // The port has to be a whole number from 1 to 65535, so 0, 65536 and "42x" are refused, as are
    // a missing host, a missing port and a missing colon. The port belongs to the value and has no
    // default for either option.
    const Case cases[] = {
        {{"dovgame", "--redirector", "127.0.0.1:42127"}, "127.0.0.1", 42127},
        {{"dovgame", "--redirector=services.example:1"}, "services.example", 1},
        {{"dovgame", "--redirector", "localhost:65535"}, "localhost", 65535},
        {{"dovgame", "--redirector", longestArgument.c_str()}, longest.c_str(), 42127},
        {{"dovgame", "--redirector", tooLongArgument.c_str()}, nullptr, 0},
        {{"dovgame", "--redirector", "localhost:65536"}, nullptr, 0},
        {{"dovgame", "--redirector", "localhost:0"}, nullptr, 0},
        {{"dovgame", "--redirector", "localhost:"}, nullptr, 0},
        {{"dovgame", "--redirector", ":42127"}, nullptr, 0},
        {{"dovgame", "--redirector", "localhost"}, nullptr, 0},
        {{"dovgame", "--redirector", "localhost:42x"}, nullptr, 0},
        {{"dovgame", "--redirector"}, nullptr, 0},
        {{"dovgame", "--demangler", "127.0.0.1:42130"}, "127.0.0.1", 42130},
        {{"dovgame", "--demangler=mangle.example:65535"}, "mangle.example", 65535},
        {{"dovgame", "--demangler", longestDemanglerArgument.c_str()}, longestDemangler.c_str(), 42130},
        {{"dovgame", "--demangler", tooLongDemanglerArgument.c_str()}, nullptr, 0},
        {{"dovgame", "--demangler", "127.0.0.1:0"}, nullptr, 0},
        {{"dovgame", "--demangler", "127.0.0.1"}, nullptr, 0},
        {{"dovgame", "--demangler"}, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        const std::string line = c.args.size() > 2 ? c.args[2] : c.args[1];
        // A prefix test, so it recognises both "--demangler" with a separate value and
        // "--demangler=..." in one argument. It selects which pair of fields and which error text
        // the row is checked against.
        const bool demangler = std::string(c.args[1]).starts_with("--demangler");
        ASSERT_EQ(ParseArguments(c.args, options, error), c.host != nullptr) << line;
        if (c.host != nullptr)
        {
            EXPECT_EQ(demangler ? options.demanglerHost : options.redirectorHost, c.host) << line;
            EXPECT_EQ(demangler ? options.demanglerPort : options.redirectorPort, c.port) << line;
            // The field of the option that was not given has to stay empty; this would catch the
            // two table rows writing to the same place.
            EXPECT_TRUE((demangler ? options.redirectorHost : options.demanglerHost).empty()) << line;
        }
        else
            EXPECT_STREQ(error, demangler ? kDemanglerError : kRedirectorError) << line;
    }
    GameEntryOptions unset;
    EXPECT_TRUE(unset.redirectorHost.empty()) << "the environment's own redirector";
    EXPECT_EQ(unset.redirectorPort, 0u);
    EXPECT_TRUE(unset.demanglerHost.empty()) << "the environment's own demangling service";
    EXPECT_EQ(unset.demanglerPort, 0u);
    EXPECT_EQ(unset.trustedCaPath, nullptr);

    // The file is read whole before the run; one that cannot be read, holds no certificate or is
    // larger than any list of authorities is refused with its name.
    platform::ScopedTempFolder folder;
    // The body between the markers is a stub of four characters and is still accepted, so loading
    // does not insist on a certificate that can be decoded.
    const std::string good = folder.Path() + "/ca.pem";
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    {
        std::FILE* f = std::fopen(good.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(pem.c_str(), f);
        std::fclose(f);
    }
    const std::string plain = folder.Path() + "/notes.txt";
    {
        std::FILE* f = std::fopen(plain.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("no certificate here\n", f);
        std::fclose(f);
    }
    // The file starts with the same certificate text as the good one, so it cannot be refused for
    // lacking one. The filler adds 256 times 4096 bytes, 1048576 in total, and takes it over the
    // size limit.
    const std::string huge = folder.Path() + "/huge.pem";
    {
        std::FILE* f = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(pem.c_str(), f);
        const std::string filler(4096, 'A');
        for (int i = 0; i < 256; ++i)
            std::fputs(filler.c_str(), f);
        std::fclose(f);
    }
    GameEntryOptions trusted;
    char error[160] = {};
    // Larger than the parser's buffer because these messages contain the whole path of the
    // temporary file.
    char loadError[320] = {};
    ASSERT_TRUE(ParseArguments({"dovgame", "--trusted-ca", good.c_str()}, trusted, error)) << error;
    EXPECT_EQ(std::string(trusted.trustedCaPath), good);
    ASSERT_TRUE(LoadGameEntryInput(trusted, loadError, sizeof loadError)) << loadError;
    EXPECT_EQ(trusted.trustedCa, pem);

    // Parsing succeeds for these rows, because the option only records the path; the refusal comes
    // from LoadGameEntryInput. trustedCa has to stay empty then, so no part of a refused file is
    // kept.
    const struct
    {
        std::string path;
        std::string error;
    } refused[] = {
        {folder.Path() + "/missing.pem",
         "cannot read the trusted authorities \"" + folder.Path() + "/missing.pem\""},
        {plain, "\"" + plain + "\" holds no PEM certificate to trust"},
        {huge, "\"" + huge + "\" is too large for a file of trusted authorities"},
    };
    for (const auto& row : refused)
    {
        GameEntryOptions options;
        ASSERT_TRUE(ParseArguments({"dovgame", "--trusted-ca", row.path.c_str()}, options, error)) << error;
        EXPECT_FALSE(LoadGameEntryInput(options, loadError, sizeof loadError)) << row.path;
        EXPECT_EQ(std::string(loadError), row.error);
        EXPECT_TRUE(options.trustedCa.empty());
    }
    GameEntryOptions empty;
    EXPECT_FALSE(ParseArguments({"dovgame", "--trusted-ca", ""}, empty, error));
    EXPECT_STREQ(error, "--trusted-ca needs the path of a PEM file of certificates");
}

TEST(GameEntryOptions, UnknownOptionsHelpAndAudio)
{
    struct Case
    {
        std::vector<const char*> args;
        bool ok;
        const char* error; // the whole line when refused
        GameEntryOptions::Audio audio;
        const char* audioPath;
        bool help;
        uint32_t frames;
    };
    using A = GameEntryOptions::Audio;
    // An unknown option is named without its value: "--fps=60" is reported as "--fps". When an
    // option is repeated the later one wins, as with --audio=wav:x.wav followed by sdl. "sdl2" is
    // refused, so a choice has to match in full and not just begin the same way.
    const Case cases[] = {
        {{"dovgame", "--windowed"}, false, "unknown option \"--windowed\"", A::None, nullptr, false, 0},
        {{"dovgame", "--frames", "3", "--fps=60"}, false, "unknown option \"--fps\"", A::None, nullptr, false, 3},
        {{"dovgame", "--"}, false, "unknown option \"--\"", A::None, nullptr, false, 0},
        {{"dovgame", "-windowed", "x"}, true, "", A::None, nullptr, false, 0},
        {{"dovgame", "--help"}, true, "", A::None, nullptr, true, 0},
        {{"dovgame", "--help=yes"}, false, "--help takes no value", A::None, nullptr, false, 0},
        {{"dovgame", "--audio=wav:out.wav"}, true, "", A::Wav, "out.wav", false, 0},
        {{"dovgame", "--audio", "wav:/tmp/a b.wav", "--frames=7"}, true, "", A::Wav, "/tmp/a b.wav", false, 7},
        {{"dovgame", "--audio=wav:x.wav", "--audio=none"}, true, "", A::None, nullptr, false, 0},
        {{"dovgame", "--audio=none"}, true, "", A::None, nullptr, false, 0},
        {{"dovgame", "--audio=wav:x.wav", "--audio", "sdl"}, true, "", A::Sdl, nullptr, false, 0},
        {{"dovgame", "--audio=sdl2"}, false, "--audio takes none, wav:FILE or sdl", A::None, nullptr, false, 0},
        {{"dovgame", "--audio=wav:"}, false, "--audio takes none, wav:FILE or sdl", A::None, nullptr, false, 0},
        {{"dovgame", "--audio=sound"}, false, "--audio takes none, wav:FILE or sdl", A::None, nullptr, false, 0},
        {{"dovgame", "--audio"}, false, "--audio takes none, wav:FILE or sdl", A::None, nullptr, false, 0},
        {{"dovgame", "--frames=0"}, false, "--frames needs a whole number of frames from 1 to 4294967295", A::None,
         nullptr, false, 0},
        {{"dovgame", "--input=keys.input"}, true, "", A::None, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        const std::string line = c.args.back();
        ASSERT_EQ(ParseArguments(c.args, options, error), c.ok) << line;
        if (!c.ok)
        {
            // The error is compared as a whole. The other columns of a refused row are then
            // skipped, because options given before the bad one may already have been stored.
            EXPECT_STREQ(error, c.error) << line;
            continue;
        }
        EXPECT_EQ(options.audio, c.audio) << line;
        // A null audioPath in a row means that the field is not compared, not that it has to be
        // null.
        if (c.audioPath != nullptr)
        {
            EXPECT_STREQ(options.audioPath, c.audioPath) << line;
        }
        EXPECT_EQ(options.help, c.help) << line;
        EXPECT_EQ(options.closeAfterFrames, c.frames) << line;
    }
    GameEntryOptions input;
    char error[160] = {};
    ASSERT_TRUE(ParseArguments({"dovgame", "--input=keys.input"}, input, error));
    EXPECT_STREQ(input.inputPath, "keys.input");

    char usage[512];
    FormatGameEntryUsage(usage, sizeof usage);
    EXPECT_STREQ(usage, "usage: dovgame [--frames N] [--input FILE] [--audio none|wav:FILE|sdl] [--window headless|sdl] [--input-backend none|sdl] [--graphics recording|gl] [--graphics-strict] [--graphics-log] [--size WxH] [--fullscreen] [--fixed-step] [--screenshot N:FILE] [--frame-times FILE] [--report-car] [--redirector HOST:PORT] [--trusted-ca FILE] [--demangler HOST:PORT] [--peer-address A.B.C.D] [--voice DEVICES] [--help]");
    // Twelve bytes leave room for eleven characters and the closing zero, so the text is cut after
    // "usage: dovg" and still ends properly.
    char shortUsage[12];
    FormatGameEntryUsage(shortUsage, sizeof shortUsage);
    EXPECT_STREQ(shortUsage, "usage: dovg");
}

TEST(GameEntryOptions, VoiceDevices)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* voice; // null: refused
    };
    // Apart from the word default, the value needs exactly one bar between the two names. "|"
    // alone is accepted with both names left out, "USB Mic" has no bar and "a|b|c" has one too
    // many.
    const Case cases[] = {
        {{"dovgame", "--voice", "default"}, "default"},
        {{"dovgame", "--voice=USB Mic|Speakers"}, "USB Mic|Speakers"},
        {{"dovgame", "--voice", "|"}, "|"},
        {{"dovgame", "--voice", "USB Mic"}, nullptr},
        {{"dovgame", "--voice", "a|b|c"}, nullptr},
        {{"dovgame", "--voice"}, nullptr},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        const std::string line = c.args.size() > 2 ? c.args[2] : c.args[1];
        ASSERT_EQ(ParseArguments(c.args, options, error), c.voice != nullptr) << line;
        if (c.voice != nullptr)
            EXPECT_STREQ(options.voice, c.voice) << line;
        else
            EXPECT_STREQ(error, "--voice takes default or CAPTURE|PLAYBACK, SDL's names of the two devices") << line;
    }
    EXPECT_EQ(GameEntryOptions().voice, nullptr) << "no devices unless asked";
}

TEST(GameEntryOptions, HelpNamesTheOptionsTheFoldersAndTheDefaultKeys)
{
    platform::ScopedTempFolder home;
    // The help text works out its folders from the environment at the moment it is built, so the
    // variable has to be in place before the call and the expected paths can be derived from the
    // temporary folder.
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", home.Path().c_str()};
    const std::string help = FormatGameEntryHelp();
    const std::string folder = home.Path() + "/dovgame/openroad/";
    // Searches for the entries one by one, so their order is not checked, but the padding between
    // the columns is part of the match. Entries without a final newline pin just the beginning of
    // their line and leave the rest of the explanation free to change.
    for (const std::string& line :
         {std::string("usage: dovgame [--frames N] [--input FILE] [--audio none|wav:FILE|sdl] [--window headless|sdl] [--input-backend none|sdl] [--graphics recording|gl] [--graphics-strict] [--graphics-log] [--size WxH] [--fullscreen] [--fixed-step] [--screenshot N:FILE] [--frame-times FILE] [--report-car] [--redirector HOST:PORT] [--trusted-ca FILE] [--demangler HOST:PORT] [--peer-address A.B.C.D] [--voice DEVICES] [--help]\n"),
          std::string("  --frames N                closes the window after N frames"),
          std::string("  --input FILE              plays a file of key events"),
          std::string("  --audio none|wav:FILE|sdl where the sound goes"),
          std::string("  --window headless|sdl     the game's window"),
          std::string("  --input-backend none|sdl  where pads and devices come from"),
          std::string("  --graphics recording|gl   the device under the renderer"),
          std::string("  --graphics-strict         ends with exit code 1 when OpenGL cannot start"),
          std::string("  --graphics-log            keeps the device's call log on under OpenGL"),
          std::string("  --size WxH                the window's size for this run"),
          std::string("  --fullscreen              full screen for this run"),
          std::string("  --fixed-step              one 60 Hz step a frame"),
          std::string("  --screenshot N:FILE       writes the back buffer after frame N as a PNG"),
          std::string("  --frame-times FILE        writes each frame's wall times"),
          std::string("  --report-car              prints the local car's position and speed at the end"),
          std::string("  --redirector HOST:PORT    where the online services' redirector listens (else the environment's own)"),
          std::string("  --trusted-ca FILE         a PEM file of certificate authorities the online connections trust"),
          std::string("  --demangler HOST:PORT     the demangling service a peer link that cannot be made directly asks"),
          std::string("  --peer-address A.B.C.D    the one local address the peer sockets bind on"),
          std::string("  --voice DEVICES           voice chat's headset on SDL's devices: default, or CAPTURE|PLAYBACK by their names"),
          std::string("  --help                    prints"),
          "settings file: " + folder + "config.PRV11Save\n", "save folder:   " + folder + "Save/Default/\n",
          std::string("  accelerate   a\n"), std::string("  brake        z\n"),
          std::string("  steer        left / right\n"), std::string("  handbrake    space\n"),
          std::string("  accept       enter\n"), std::string("  back         escape\n")})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\nin:\n" << help;
}

// The keys the window saw, each with the frames run when it came.
struct KeySeen
{
    // Frames completed when the message arrived. A key scripted for frame 2 therefore shows 1
    // here: the first frame is done and the second has not run yet.
    uint32_t framesRun;
    uint32_t message;
    uintptr_t key;
    intptr_t parameter;
    // Lets two whole vectors of records be compared in one check, order included.
    bool operator==(const KeySeen&) const = default;
};

// Shared by the frame hook, which advances frames, and the message hook, which stamps that number
// on the messages it sees.
struct KeyWatch
{
    uint32_t frames = 0;
    bool hooked = false;
    std::vector<KeySeen> seen;
};

// A message hook that notes key-down, key-up (0x0101) and character messages and ignores the
// others. It returns 0 in either case.
int32_t WatchKeys(void* userData, platform::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam,
                  uint8_t*)
{
    auto& watch = *static_cast<KeyWatch*>(userData);
    if (message == platform::WM_KEYDOWN || message == 0x0101 || message == input::WM_CHAR)
        watch.seen.push_back({watch.frames, message, wParam, lParam});
    return 0;
}

// The window exists only while GameMain runs, so the message hook is added from the first frame's
// callback and tried again on later frames until it is accepted. Messages posted before frame 1
// can therefore not be seen, and the script starts with frame 2.
void CountFramesAndHook(GameApplication&, void* context)
{
    auto& watch = *static_cast<KeyWatch*>(context);
    ++watch.frames;
    if (!watch.hooked)
        watch.hooked = PlatformWindow::AddMessageHook(WatchKeys, &watch);
}

TEST_F(GameEntryTest, ScriptedKeysReachTheWindowJustBeforeTheirFrames)
{
    KeyWatch keys;
    options.afterFrame = CountFramesAndHook;
    options.afterFrameContext = &keys;
    options.closeAfterFrames = 6;
    // The text event is UTF-8: one byte for a, two for U+00E7 and four for U+1F697. The event for
    // frame 500 lies far beyond the run and must not turn up early or be flushed at the end.
    options.input = {{2, 0x0D, true},          {2, 0x41, true},   {3, 0, false, "a\xc3\xa7\xf0\x9f\x9a\x97"},
                     {4, 0x0D, false},         {6, 0x20, true},   {500, 0x20, false}};
    ASSERT_EQ(Run(), kExitSuccess);
    // The hook holds the address of a local variable, so it has to be taken off before the test
    // returns.
    PlatformWindow::RemoveMessageHook(WatchKeys, &keys);
    // The close takes the application a few frames; the last event lies beyond the run.
    EXPECT_GE(keys.frames, 7u);
    EXPECT_LT(keys.frames, 500u);
    // The frame numbers are one below those of the script. U+1F697 lies above U+FFFF and arrives
    // as two units: less 0x10000 it is 0xF697, whose upper ten bits 0x3D give 0xD83D and whose
    // lower ten bits 0x297 give 0xDE97. The key-up carries 0xC0000001, a repeat count of 1 with
    // the top two bits set, where a key-down carries a plain 1.
    const std::vector<KeySeen> expected = {
        {1, 0x0100, 0x0D, 1},
        {1, 0x0100, 0x41, 1},
        // Typed text comes as the characters a keyboard's typing makes, one UTF-16 unit each.
        {2, 0x0102, u'a', 1},
        {2, 0x0102, 0xE7, 1},
        {2, 0x0102, 0xD83D, 1},
        {2, 0x0102, 0xDE97, 1},
        {3, 0x0101, 0x0D, intptr_t(0xC0000001u)},
        {5, 0x0100, 0x20, 1},
    };
    EXPECT_EQ(keys.seen, expected);
}
TEST(GameEntryOptions, WindowAndInputBackendChoices)
{
    using W = GameWindowSystem;
    using B = GameInputBackend;
    struct Case
    {
        std::vector<const char*> args;
        const char* error; // null: parsed
        W window;
        B backend;
    };
    // The input backend depends on the window, and that is judged after the last argument:
    // "--input-backend=sdl" may come before "--window=sdl". Choices are matched exactly, so "SDL"
    // and "sdl2" are refused. For rows with an error the window and backend columns are not
    // compared.
    const Case cases[] = {
        {{"dovgame"}, nullptr, W::Headless, B::None},
        {{"dovgame", "--window=sdl"}, nullptr, W::Sdl, B::None},
        {{"dovgame", "--window=sdl", "--window=headless"}, nullptr, W::Headless, B::None},
        {{"dovgame", "--input-backend=sdl", "--window=sdl"}, nullptr, W::Sdl, B::Sdl},
        {{"dovgame", "--window=sdl", "--input-backend=none"}, nullptr, W::Sdl, B::None},
        {{"dovgame", "--window", "sdl", "--input-backend", "sdl"}, nullptr, W::Sdl, B::Sdl},
        // Names that only begin like these options are no option of the game's.
        {{"dovgame", "--windowed"}, "unknown option \"--windowed\"", W::Headless, B::None},
        {{"dovgame", "--window-sdl"}, "unknown option \"--window-sdl\"", W::Headless, B::None},
        {{"dovgame", "--window=SDL"}, "--window takes headless or sdl", W::Headless, B::None},
        {{"dovgame", "--window="}, "--window takes headless or sdl", W::Headless, B::None},
        {{"dovgame", "--window=sdl2"}, "--window takes headless or sdl", W::Headless, B::None},
        {{"dovgame", "--window=sdl", "--input-backend=x"},
         "--input-backend takes none or sdl",
         W::Headless,
         B::None},
        {{"dovgame", "--input-backend=sdl"}, "--input-backend=sdl needs --window=sdl", W::Headless, B::None},
        {{"dovgame", "--input-backend=sdl", "--window=headless"},
         "--input-backend=sdl needs --window=sdl",
         W::Headless,
         B::None},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        const std::string line = c.args.size() > 1 ? c.args[1] : "";
        ASSERT_EQ(ParseArguments(c.args, options, error), c.error == nullptr) << line << ": " << error;
        if (c.error != nullptr)
        {
            EXPECT_STREQ(error, c.error) << line;
            continue;
        }
        EXPECT_EQ(options.window, c.window) << line;
        EXPECT_EQ(options.inputBackend, c.backend) << line;
    }

    // The key file beside the SDL backend: both kept.
    GameEntryOptions options;
    char error[160] = {};
    ASSERT_TRUE(ParseArguments(
        {"dovgame", "--input", "race.input", "--input-backend=sdl", "--window=sdl", "--frames", "9"}, options,
        error))
        << error;
    EXPECT_STREQ(options.inputPath, "race.input");
    EXPECT_EQ(options.inputBackend, B::Sdl);
    EXPECT_EQ(options.window, W::Sdl);
    EXPECT_EQ(options.closeAfterFrames, 9u);
}

TEST(GameEntryOptions, GraphicsChoices)
{
    using G = GameGraphics;
    using W = GameWindowSystem;
    // Asking for gl also sets the window to Sdl, even over a --window=headless given before it.
    // The strict and log switches are independent of the order and take no value, so
    // "--graphics-strict=1" is refused and not read as on.
    const struct
    {
        std::vector<const char*> args;
        const char* error; // null: parsed
        G graphics;
        W window;
        bool strict, log;
    } cases[] = {
        {{"dovgame"}, nullptr, G::Recording, W::Headless, false, false},
        {{"dovgame", "--graphics=recording"}, nullptr, G::Recording, W::Headless, false, false},
        // OpenGL draws into the desktop window, whatever window was asked for before.
        {{"dovgame", "--graphics=gl"}, nullptr, G::Gl, W::Sdl, false, false},
        {{"dovgame", "--window=headless", "--graphics", "gl", "--graphics-strict"}, nullptr, G::Gl, W::Sdl, true, false},
        {{"dovgame", "--graphics-log", "--graphics=gl"}, nullptr, G::Gl, W::Sdl, false, true},
        {{"dovgame", "--graphics=GL"}, "--graphics takes recording or gl", G::Recording, W::Headless, false, false},
        {{"dovgame", "--graphics"}, "--graphics takes recording or gl", G::Recording, W::Headless, false, false},
        {{"dovgame", "--graphics-strict=1"}, "--graphics-strict takes no value", G::Recording, W::Headless, false,
         false},
    };
    for (const auto& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        const std::string line = c.args.size() > 1 ? c.args[1] : "";
        ASSERT_EQ(ParseArguments(c.args, options, error), c.error == nullptr) << line << ": " << error;
        if (c.error != nullptr)
        {
            EXPECT_STREQ(error, c.error) << line;
            continue;
        }
        EXPECT_EQ(options.graphics, c.graphics) << line;
        EXPECT_EQ(options.window, c.window) << line;
        EXPECT_EQ(options.graphicsStrict, c.strict) << line;
        EXPECT_EQ(options.graphicsLog, c.log) << line;
    }
}

TEST_F(GameEntryTest, AHeadlessRunNeverStartsSdl)
{
    options.closeAfterFrames = 3;
    ASSERT_EQ(Run(), kExitSuccess);
    // With 0 as its argument SDL_WasInit returns the mask of the subsystems that are up, so 0
    // means that none is.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// What an SDL run looked like from inside.
struct DesktopWatch
{
    uint32_t frames = 0;
    // Like the flags of RunWatch, these two start true and fall to false at the first frame that
    // does not match.
    bool windowed = true;
    bool sdlBackend = true;
};

// Checks two links on each frame: the bridge's SDL window has to stand for the very window handle
// the game uses, and the peripherals have to read from the SDL backend and not from another one.
void WatchDesktopFrame(GameApplication&, void* context)
{
    auto& watch = *static_cast<DesktopWatch*>(context);
    ++watch.frames;
    watch.windowed &= desktop::GetBridgeWindow() != nullptr &&
                      desktop::GetBridgedGameWindow() == PlatformWindow::GetWindowHandle();
    watch.sdlBackend &= PeripheralsModule::GetInputBackend() == &desktop::GetSdlInputBackend();
}

TEST_F(GameEntryTest, AnSdlRunHasItsWindowAndBackendForTheWholeRun)
{
    // SDL's offscreen and dummy drivers need neither a display nor a sound card, so the real SDL
    // paths can run on a build machine. They have to be chosen before the run starts SDL.
    SaveEnvironment("SDL_VIDEODRIVER", "offscreen");
    SaveEnvironment("SDL_AUDIODRIVER", "dummy");
    DesktopWatch desktopWatch;
    options.afterFrame = WatchDesktopFrame;
    options.afterFrameContext = &desktopWatch;
    options.closeAfterFrames = 5;
    options.window = GameWindowSystem::Sdl;
    options.inputBackend = GameInputBackend::Sdl;
    // The sound output's SDL audio goes down before the window's SDL.
    options.audio = GameEntryOptions::Audio::Sdl;
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_GE(desktopWatch.frames, 5u);
    EXPECT_TRUE(desktopWatch.windowed);
    EXPECT_TRUE(desktopWatch.sdlBackend);
    // Everything handed back.
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(PeripheralsModule::GetInputBackend(), nullptr);
}

// What an SDL audio run looked like from inside.
struct SoundWatch
{
    uint32_t frames = 0;
    bool audioOnly = true;
    bool outputInPlace = true;
};

void WatchSoundFrame(GameApplication&, void* context)
{
    auto& watch = *static_cast<SoundWatch*>(context);
    ++watch.frames;
    // Audio has to be up and video down on the same frame: the sound output must not bring the
    // window's side of SDL with it.
    watch.audioOnly &= SDL_WasInit(SDL_INIT_AUDIO) != 0 && SDL_WasInit(SDL_INIT_VIDEO) == 0;
    // The output object has to exist and also be the one the platform mixes into; an object that
    // was made but not installed fails here.
    watch.outputInPlace &=
        desktop::GetSdlSoundOutput() != nullptr && platform::GetSoundOutput() == desktop::GetSdlSoundOutput();
}

TEST_F(GameEntryTest, AnSdlAudioRunStartsSdlsAudioAloneBesideTheHeadlessWindow)
{
    SaveEnvironment("SDL_AUDIODRIVER", "dummy");
    SoundWatch soundWatch;
    options.afterFrame = WatchSoundFrame;
    options.afterFrameContext = &soundWatch;
    options.closeAfterFrames = 3;
    options.audio = GameEntryOptions::Audio::Sdl;
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_GE(soundWatch.frames, 3u);
    EXPECT_TRUE(soundWatch.audioOnly);
    EXPECT_TRUE(soundWatch.outputInPlace);
    // Everything handed back.
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(desktop::GetSdlSoundOutput(), nullptr);
}

TEST_F(GameEntryTest, AnSdlRunWithoutADisplayRunsHeadless)
{
    SaveEnvironment("SDL_VIDEODRIVER", "");
    SaveEnvironment("DISPLAY", "");
    SaveEnvironment("WAYLAND_DISPLAY", "");
    options.closeAfterFrames = 3;
    options.window = GameWindowSystem::Sdl;
    testing::internal::CaptureStderr();
    const int status = Run();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitSuccess);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    // SDL may still find a display on some machines, and then the fallback is not taken and its
    // message cannot be checked. The exit status and the SDL shutdown above are checked either
    // way, before the skip.
    if (said.find("window: no display found") == std::string::npos)
        GTEST_SKIP() << "this machine has a display";
    EXPECT_NE(said.find("window: no display found (SDL video driver \"offscreen\"); running headless\n"),
              std::string::npos)
        << said;
}

} // namespace

TEST(HeadlessReport, AResultLineGivesPositionDriverAndTheTimeToTheHundredth)
{
    // The time is rounded to the nearest hundredth before it is split into minutes and seconds.
    // 27434999 gives 27.43 and one microsecond more gives 27.44; 59995000 rounds to 60.00 seconds
    // and so reads 1:00.00, not 0:60.00. Minutes run on past an hour: 3725.01 seconds are 62
    // minutes and 5.01 seconds.
    const struct
    {
        int32_t position;
        const char* driver;
        uint64_t microseconds;
        const char* line;
    } cases[] = {
        {1, "player 1", 27434999, "result: position 1, driver player 1, time 0:27.43"},
        {2, "racer 2", 27435000, "result: position 2, driver racer 2, time 0:27.44"},
        {3, "Kim", 0, "result: position 3, driver Kim, time 0:00.00"},
        {8, "Ada", 59995000, "result: position 8, driver Ada, time 1:00.00"},
        {1, "Lo", 3725010000ull, "result: position 1, driver Lo, time 62:05.01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeadlessReport::ResultLine(c.position, c.driver, c.microseconds), c.line);
}

TEST(HeadlessReport, ANoticeLineGivesTheMessagesTextOrItsNumber)
{
    EXPECT_EQ(HeadlessReport::NoticeLine(u"GuestDriver LEFT THE RACE", 436795), "notice: GuestDriver LEFT THE RACE");
    EXPECT_EQ(HeadlessReport::NoticeLine(u"Fran\u00e7ois", 1), "notice: Fran\u00e7ois")
        << "the text as UTF-8";
    EXPECT_EQ(HeadlessReport::NoticeLine(u"", 623644), "notice: #623644");
    EXPECT_EQ(HeadlessReport::NoticeLine(nullptr, 264328), "notice: #264328");
}

// A weapon the player fired is told by its type's name; a type without one by its number.
TEST(HeadlessReport, AWeaponLineNamesTheWeaponsType)
{
    const struct
    {
        uint32_t type;
        const char* line;
    } cases[] = {{1, "weapon: fired Helicopter"},     {3, "weapon: fired RacerSpikeStrip"},
                 {4, "weapon: fired CopSpikeStrip"},  {9, "weapon: fired RoadBlock"},
                 {11, "weapon: fired #11"},           {12, "weapon: fired #12"}};
    for (const auto& c : cases)
        EXPECT_EQ(HeadlessReport::WeaponFiredLine(c.type), c.line) << c.type;
}

// The shots the event's record counts are told once each, by the side's weapon places: the
// racer's jammer, spike strip, EMP and overdrive; the cop's roadblock, spike strip, EMP and
// helicopter. A new event's record, counting from nothing, is told from its own count on.
TEST(HeadlessReport, EachShotTheEventsRecordCountsIsToldOnce)
{
    // What has been reported so far, one count per weapon place. The caller keeps it between calls
    // and NewWeaponLines reports the difference to the record's counts, then brings it up to date.
    uint32_t told[VantixStats::kWeaponSlots] = {};
    VantixStats racer;
    racer.side = 0;
    EXPECT_TRUE(HeadlessReport::NewWeaponLines(racer, told).empty());
    racer.WeaponFired(3);
    racer.WeaponFired(3);
    racer.WeaponFired(5);
    // Two shots of the same type between two calls give two lines, so the function reports the
    // number of shots and not just that the weapon was used.
    EXPECT_EQ(HeadlessReport::NewWeaponLines(racer, told),
              (std::vector<std::string>{"weapon: fired RacerSpikeStrip", "weapon: fired RacerSpikeStrip",
                                        "weapon: fired Overdrive"}));
    EXPECT_TRUE(HeadlessReport::NewWeaponLines(racer, told).empty()) << "each once";
    racer.WeaponFired(8);
    racer.WeaponFired(6);
    racer.WeaponFired(1); // not a racer's weapon: not counted
    EXPECT_EQ(HeadlessReport::NewWeaponLines(racer, told),
              (std::vector<std::string>{"weapon: fired Jammer", "weapon: fired RacerEMP"}));
    // The next event's record, started (counting nothing) before its first shot.
    VantixStats cop;
    cop.side = 1;
    // This call on the empty record brings told back to nothing. The racer's overdrive and the
    // cop's helicopter both hold the fourth place, and one overdrive has been told; with that
    // count still standing, the first helicopter would look already reported and give no line.
    EXPECT_TRUE(HeadlessReport::NewWeaponLines(cop, told).empty());
    cop.WeaponFired(1);
    EXPECT_EQ(HeadlessReport::NewWeaponLines(cop, told), (std::vector<std::string>{"weapon: fired Helicopter"}));
    for (uint32_t type : {9u, 4u, 2u, 4u})
        cop.WeaponFired(type);
    // The shots were fired as 9, 4, 2, 4, yet both spike strips come before the EMP. The lines
    // follow the weapon places and not the order of firing, which a record of counts does not
    // keep.
    EXPECT_EQ(HeadlessReport::NewWeaponLines(cop, told),
              (std::vector<std::string>{"weapon: fired RoadBlock", "weapon: fired CopSpikeStrip",
                                        "weapon: fired CopSpikeStrip", "weapon: fired CopEMP"}));
}

TEST(HeadlessReport, AnErrorLineGivesTheErrorsTextOrItsNumber)
{
    EXPECT_EQ(HeadlessReport::ErrorLine(u"THE CONNECTION TO THE ONLINE GAME WAS LOST", 590506),
              "error: THE CONNECTION TO THE ONLINE GAME WAS LOST");
    EXPECT_EQ(HeadlessReport::ErrorLine(u"Fran\u00e7ois", 1), "error: Fran\u00e7ois") << "the text as UTF-8";
    EXPECT_EQ(HeadlessReport::ErrorLine(u"", 623736), "error: #623736");
    EXPECT_EQ(HeadlessReport::ErrorLine(nullptr, 590506), "error: #590506");
}

// The game error as the report tells it: in the UI language's words of it, or by its number where
// there is no UI, the UI has no language or the language no text of it.
TEST(HeadlessReport, TheGameErrorIsToldInTheWordsTheUIsLanguageHasForIt)
{
    // The smallest language object that the report can ask for strings. Only GetStrings matters to
    // this test; the other overrides exist because the interface demands them.
    class Lifecycle : public IUILanguageLifecycle
    {
    public:
        void Initialise(void*) override {}
        bool Load(DovResource::THandle, MemoryHeap*) override { return true; }
        void Update(DovResource::THandle) override {}
        bool Shutdown() override { return true; }
        void Release() override {}
        LanguageManager* GetStrings() override { return &words; }
        MessageTestLanguage words;
    };
    Lifecycle lifecycle;
    lifecycle.words.strings[590506] = u"THE CONNECTION TO THE ONLINE GAME WAS LOST";
    UIManagers ui;
    EXPECT_EQ(HeadlessReport::GameErrorLine(nullptr, 590506), "error: #590506");
    EXPECT_EQ(HeadlessReport::GameErrorLine(&ui, 590506), "error: #590506") << "a UI without a language";
    ui.language = &lifecycle;
    EXPECT_EQ(HeadlessReport::GameErrorLine(&ui, 590506), "error: THE CONNECTION TO THE ONLINE GAME WAS LOST");
    EXPECT_EQ(HeadlessReport::GameErrorLine(&ui, 623736), "error: #623736") << "no text of that error";
    // Takes the local object out again, so ui holds no pointer to it when the two go out of scope.
    ui.language = nullptr;
}

// Each message is told once, as it comes up in any of the queues, in queue order; one without a
// handle is not a message shown; a message taken down and another put up in its place is new.
TEST(HeadlessReport, EachQueuedMessageIsToldOnceAsItComesUp)
{
    FixedMessageArray<3> online;
    FixedMessageArray<3> notifications;
    // PushBack can return null when the queue has no room, hence the assertion. A fatal assertion
    // inside a lambda leaves only the lambda, and it needs a void return type, which this one has.
    auto put = [](UIMessageQueue& queue, int32_t handle, const char16_t* text, uint32_t definition)
    {
        UIMessage* m = queue.PushBack();
        ASSERT_NE(m, nullptr);
        m->handle = handle;
        m->Text.Assign(text);
        m->definitionId = definition;
    };
    // The handles that were told and are still queued. The caller keeps the list between calls,
    // and it is what stops a message that stays up for many frames from being told again.
    std::vector<int32_t> held;
    const std::vector<const UIMessageQueue*> queues = {&online, &notifications};
    EXPECT_TRUE(HeadlessReport::NewNotices(queues, held).empty());
    put(notifications, 7, u"GuestDriver LEFT THE RACE", 436795);
    put(online, 3, u"", 264328);
    put(online, UIMessage::kNoHandle, u"not shown", 1);
    // The notification was put up first but comes second, because the lines follow the order of
    // the queues vector. The entry with kNoHandle gives no line.
    EXPECT_EQ(HeadlessReport::NewNotices(queues, held),
              (std::vector<std::string>{"notice: #264328", "notice: GuestDriver LEFT THE RACE"}));
    EXPECT_TRUE(HeadlessReport::NewNotices(queues, held).empty()) << "told once";
    // A different message takes the freed place. It is told because its handle 9 is new; its
    // position in the queue plays no part.
    online.RemoveAt(0);
    put(online, 9, u"again", 2);
    EXPECT_EQ(HeadlessReport::NewNotices(queues, held), (std::vector<std::string>{"notice: again"}));
    notifications.RemoveAt(0);
    // This call sees the queue without handle 7 and so drops it from held. Without a call between
    // the removal and the return, the same handle would still count as told and the message would
    // stay silent the second time.
    EXPECT_TRUE(HeadlessReport::NewNotices(queues, held).empty());
    put(notifications, 7, u"GuestDriver LEFT THE RACE", 436795);
    EXPECT_EQ(HeadlessReport::NewNotices(queues, held),
              (std::vector<std::string>{"notice: GuestDriver LEFT THE RACE"}))
        << "taken down, then up again";
    // A null entry in the list of queues is passed over. With no queue left to hold a message, the
    // handles kept from before are forgotten too.
    EXPECT_TRUE(HeadlessReport::NewNotices({nullptr}, held).empty());
    EXPECT_TRUE(held.empty());
}

// A pursuit's end as its outcome's text names it, in lower case.
// The screens come from the flow's own state changes: one entered and left between two frames is
// still told, each entry once and in order, and a trace the machine already had still hears all.
TEST(HeadlessReport, EveryScreenEnteredIsToldInOrderEvenWhenLeftWithinTheFrame)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    HierarchicalStateMachine flow;
    // Counts the calls of a trace that was installed before the report. Follow has to pass the
    // state changes on to it and must not simply take its place.
    int earlier = 0;
    flow.SetStateTrace([](void* count, const HSMBehaviour&) { ++*static_cast<int*>(count); }, &earlier);
    HeadlessReport report(out);
    report.Follow(flow);

    // A node holds only the id made from the name. The output at the end shows the names again, so
    // the report gets them back from the ids.
    auto node = [](const char* name)
    {
        HSMNode n = {};
        n.nodeId = DovCore::UniqueId::FromString(name).Value();
        return n;
    };
    const HSMNode start = node("STARTSCRN"), menu = node("MAINMENU"), page = node("OPTIONS"), plain = node("PLAINSTATE");
    struct State : HSMBehaviour
    {
    };
    State screen, other, context, state;
    // The type id decides what counts as a screen: HSB_RNLAYOUT and RUNPRCONTEXT do, HSB_PLAIN
    // does not, although that behaviour has a node of its own and goes through the same state.
    screen.typeId = DovCore::UniqueId::FromString("HSB_RNLAYOUT").Value();
    screen.node = &start;
    other.typeId = screen.typeId;
    other.node = &menu;
    context.typeId = DovCore::UniqueId::FromString("RUNPRCONTEXT").Value();
    context.node = &page;
    state.typeId = DovCore::UniqueId::FromString("HSB_PLAIN").Value();
    state.node = &plain;

    // Sets the state first and then traces, so the trace sees the behaviour already in its new
    // state. Reaching kHSMUpdating counts as entering; kHSMLeaving and kHSMFinished add no line.
    const auto tell = [&](HSMBehaviour& b, uint32_t runState)
    {
        b.runState = runState;
        flow.TraceState(b);
    };
    EXPECT_FALSE(report.TellScreens());
    // Within one frame: the start screen comes up and goes, then the menu, a plain state, a page.
    tell(screen, kHSMUpdating);
    tell(screen, kHSMLeaving);
    tell(state, kHSMUpdating);
    tell(other, kHSMUpdating);
    tell(context, kHSMUpdating);
    tell(screen, kHSMFinished);
    EXPECT_TRUE(report.TellScreens());
    EXPECT_FALSE(report.TellScreens()) << "each entry is told once";
    // The start screen entered again is told again.
    tell(screen, kHSMUpdating);
    EXPECT_TRUE(report.TellScreens());
    // Six changes were traced before the first TellScreens that had something to tell, and one
    // after it. The earlier trace hears the plain state and the leaving steps too, which the
    // report filters out.
    EXPECT_EQ(earlier, 7);

    // The stream was being written, and C requires a reposition before the same stream may be
    // read.
    std::rewind(out);
    char text[256] = {};
    const size_t read = std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, read), "screen: STARTSCRN\nscreen: MAINMENU\nscreen: OPTIONS\nscreen: STARTSCRN\n");
}

TEST(HeadlessReport, AnOutcomeLineNamesHowThePursuitEnded)
{
    EXPECT_EQ(HeadlessReport::OutcomeLine("Busted"), "outcome: busted");
    EXPECT_EQ(HeadlessReport::OutcomeLine("Escaped"), "outcome: escaped");
    EXPECT_EQ(HeadlessReport::OutcomeLine("Left"), "outcome: left");
}

namespace
{
TEST(GameEntryOptions, WindowStepPictureAndReportOptions)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* error; // null: accepted
    };
    // Both sides of the size have to lie in 1 to 16384, with nothing after the second number, so
    // "320x180x2" is refused. A screenshot's frame starts at 1, as frames are counted from 1, and
    // 4294967296 is refused and not wrapped to 0.
    const Case cases[] = {
        {{"dovgame", "--size", "320x180"}, nullptr},
        {{"dovgame", "--size=16384x1"}, nullptr},
        {{"dovgame", "--size", "320"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--size", "x180"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--size", "320x"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--size", "0x180"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--size", "16385x180"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--size", "320x180x2"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--size", "-320x180"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--size"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384"},
        {{"dovgame", "--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"dovgame", "--screenshot", "410:a.png"}, nullptr},
        {{"dovgame", "--screenshot", "410:"}, "--screenshot needs FRAME:FILE, the frame from 1 to 4294967295"},
        {{"dovgame", "--screenshot", ":a.png"}, "--screenshot needs FRAME:FILE, the frame from 1 to 4294967295"},
        {{"dovgame", "--screenshot", "0:a.png"}, "--screenshot needs FRAME:FILE, the frame from 1 to 4294967295"},
        {{"dovgame", "--screenshot", "4294967296:a.png"},
         "--screenshot needs FRAME:FILE, the frame from 1 to 4294967295"},
        {{"dovgame", "--screenshot", "a.png"}, "--screenshot needs FRAME:FILE, the frame from 1 to 4294967295"},
        {{"dovgame", "--frame-times", ""}, "--frame-times needs the path of the file to write"},
        {{"dovgame", "--fixed-step=1"}, "--fixed-step takes no value"},
        {{"dovgame", "--report-car", "--frames", "3"}, nullptr},
    };
    for (const Case& c : cases)
    {
        GameEntryOptions options;
        char error[160] = {};
        const std::string line = c.args.size() > 2 ? std::string(c.args[1]) + " " + c.args[2] : c.args[1];
        EXPECT_EQ(ParseArguments(c.args, options, error), c.error == nullptr) << line;
        if (c.error != nullptr)
        {
            EXPECT_STREQ(error, c.error) << line;
        }
    }

    // What each takes into the options, several at once; screenshots keep their order.
    GameEntryOptions options;
    char error[160] = {};
    // A screenshot value is split at its first colon: "410:/tmp/x:y.png" is frame 410 and the path
    // "/tmp/x:y.png". The list keeps the order of the command line, so frame 700 stays ahead of
    // 410 and code that reads it cannot count on ascending frames.
    ASSERT_TRUE(ParseArguments({"dovgame", "--size", "1920x1080", "--fullscreen", "--fixed-step", "--screenshot",
                                "700:shot b.png", "--screenshot=410:/tmp/x:y.png", "--frame-times", "t.txt",
                                "--report-car"},
                               options, error))
        << error;
    EXPECT_TRUE(options.windowOverride);
    EXPECT_TRUE(options.fullScreen);
    EXPECT_EQ(options.windowWidth, 1920u);
    EXPECT_EQ(options.windowHeight, 1080u);
    EXPECT_TRUE(options.fixedStep);
    ASSERT_EQ(options.screenshots.size(), 2u);
    EXPECT_EQ(options.screenshots[0].frame, 700u);
    EXPECT_EQ(options.screenshots[0].path, "shot b.png");
    EXPECT_EQ(options.screenshots[1].frame, 410u);
    EXPECT_EQ(options.screenshots[1].path, "/tmp/x:y.png");
    EXPECT_STREQ(options.frameTimesPath, "t.txt");
    EXPECT_TRUE(options.reportCar);

    // --size alone is a window; --fullscreen alone keeps the settings' size.
    GameEntryOptions sized;
    ASSERT_TRUE(ParseArguments({"dovgame", "--size", "640x360"}, sized, error));
    EXPECT_TRUE(sized.windowOverride);
    EXPECT_FALSE(sized.fullScreen);
    GameEntryOptions full;
    ASSERT_TRUE(ParseArguments({"dovgame", "--fullscreen"}, full, error));
    EXPECT_TRUE(full.windowOverride);
    EXPECT_TRUE(full.fullScreen);
    // Zero stands for no size given, so full screen uses the size of the settings.
    EXPECT_EQ(full.windowWidth, 0u);
    GameEntryOptions plain;
    ASSERT_TRUE(ParseArguments({"dovgame"}, plain, error));
    EXPECT_FALSE(plain.windowOverride);
    EXPECT_FALSE(plain.fixedStep);
    EXPECT_TRUE(plain.screenshots.empty());
}

// The percentiles are the values at rank ceil(p * n) of the sorted times.
TEST(RunOutputs, TheSummaryGivesTheMedianPercentilesAndMaximum)
{
    FrameTimeSummary summary;
    // 37 and 100 have no common factor, so i * 37 % 100 takes each value from 0 to 99 once: 100
    // gives 1, 99 gives 64, 98 gives 27. The input is unsorted and the formatter has to sort it.
    // The value at rank k is then k itself, so p95 reads 95.00.
    for (int i = 100; i >= 1; --i)
        summary.work.push_back(double((i * 37) % 100 + 1)); // 1 to 100 in a scrambled order
    summary.fromRaceStart = true;
    summary.multiStepFrames = 3;
    summary.skippedDraws = 4;
    summary.underruns = 5;
    EXPECT_EQ(FormatFrameTimeSummary(summary),
              "frame times: 100 frames from the race start: median 50.00 ms, p95 95.00 ms, p99 99.00 ms, max "
              "100.00 ms; 3 frames of 2 or more sub-steps; 4 skipped draws; 5 audio underruns");

    // Sorted, the three are 2.25, 4.0 and 7.5. The median's rank is ceil(1.5) = 2 and gives 4.0;
    // the ranks for p95 and p99 are ceil(2.85) and ceil(2.97), both 3, so they equal the maximum.
    // No value is interpolated.
    FrameTimeSummary few;
    few.work = {7.5, 2.25, 4.0};
    EXPECT_EQ(FormatFrameTimeSummary(few),
              "frame times: 3 frames (no race started): median 4.00 ms, p95 7.50 ms, p99 7.50 ms, max 7.50 ms; 0 "
              "frames of 2 or more sub-steps; 0 skipped draws; 0 audio underruns");
    // With no times there is no rank to look up, and the line has to show zeros instead of reading
    // from an empty list.
    EXPECT_EQ(FormatFrameTimeSummary(FrameTimeSummary{}),
              "frame times: 0 frames (no race started): median 0.00 ms, p95 0.00 ms, p99 0.00 ms, max 0.00 ms; 0 "
              "frames of 2 or more sub-steps; 0 skipped draws; 0 audio underruns");
}

// One clock reading and one sub-step count per frame, at the same index, so index i belongs to
// frame i + 1. The remaining fields are settings of the run: noWait falls to false for good at the
// first frame that may wait, the other two keep the last value seen.
struct StepWatch
{
    std::vector<uint64_t> clockReadings;
    std::vector<uint32_t> subSteps;
    uint64_t stepLength = 0;
    bool noWait = true;
    uint32_t maximumSteps = 0;
};

void WatchSteps(GameApplication& application, void* context)
{
    auto& watch = *static_cast<StepWatch*>(context);
    watch.clockReadings.push_back(application.frameTimer.lastTime);
    watch.subSteps.push_back(application.lastFrameTimes.subSteps);
    watch.stepLength = application.frameTimer.stepLength;
    watch.noWait = watch.noWait && application.frameTimer.noWait != 0;
    watch.maximumSteps = application.m_maximumStepsSetting;
}

// Each frame reads a clock one step on from the last, never waits, and runs one sub-step, in
// every lifetime.
TEST_F(GameEntryTest, AFixedStepRunMovesItsClockOneStepAFrame)
{
    StepWatch steps;
    options.afterFrame = WatchSteps;
    options.afterFrameContext = &steps;
    options.fixedStep = true;
    options.closeAfterFrames = 12;
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_GE(steps.clockReadings.size(), 12u);
    EXPECT_GT(steps.stepLength, 0u);
    EXPECT_TRUE(steps.noWait);
    EXPECT_EQ(steps.maximumSteps, 1u);
    // Starts at index 2, so the first difference checked is the one between frames 2 and 3, and
    // ends at the frame limit, before the frames that belong to the shutdown. The differences have
    // to equal the step exactly, which a wall clock would not deliver.
    for (size_t i = 2; i < 12; ++i)
    {
        EXPECT_EQ(steps.clockReadings[i] - steps.clockReadings[i - 1], steps.stepLength) << "frame " << i + 1;
        EXPECT_EQ(steps.subSteps[i], 1u) << "frame " << i + 1;
    }
}

// Without the option the frame timer reads the wall clock and holds frames back.
TEST_F(GameEntryTest, AnOrdinaryRunKeepsTheWallClockAndTheHold)
{
    StepWatch steps;
    options.afterFrame = WatchSteps;
    options.afterFrameContext = &steps;
    options.closeAfterFrames = 3;
    ASSERT_EQ(Run(), kExitSuccess);
    // The counterpart of the fixed-step run: the timer may wait, and up to 8 sub-steps may run in
    // one frame to catch up, where the fixed step allows 1.
    EXPECT_FALSE(steps.noWait);
    EXPECT_EQ(steps.maximumSteps, 8u);
}

struct BackBufferWatch
{
    // The starting values are ones that the test does not expect: no size, and full screen. A hook
    // that found no device or no settings would therefore make the checks fail.
    uint32_t width = 0;
    uint32_t height = 0;
    bool fullScreen = true;
};

void WatchBackBuffer(GameApplication& application, void* context)
{
    auto& watch = *static_cast<BackBufferWatch*>(context);
    // Reads the size from the back buffer itself, so it is the size really in use and not the one
    // that was asked for. Device and back buffer may each be missing, and the previous values then
    // stay.
    if (platform::GraphicsDevice* device = GetGraphicsDevice(); device != nullptr && device->BackBuffer() != nullptr)
    {
        watch.width = device->BackBuffer()->Desc().width;
        watch.height = device->BackBuffer()->Desc().height;
    }
    if (const ConfigFile* settings = application.system.GetGameConfig())
        watch.fullScreen = settings->fullScreen;
}

// The run's size is the device's, and the settings file keeps the size it had.
TEST_F(GameEntryTest, TheWindowSizeOfTheRunLeavesTheSettingsFilesSize)
{
    std::filesystem::create_directories(SettingsFile().parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // run reads it. Its size differs from the one on the command line, which lets the test tell
    // the two apart.
    std::ofstream(SettingsFile()) << "[Display]\nWidth=1024\nHeight=768\n";
    BackBufferWatch watch;
    options.afterFrame = WatchBackBuffer;
    options.afterFrameContext = &watch;
    options.closeAfterFrames = 2;
    char error[160] = {};
    ASSERT_TRUE(ParseArguments({"dovgame", "--size", "320x180"}, options, error)) << error;
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(watch.width, 320u);
    EXPECT_EQ(watch.height, 180u);
    EXPECT_FALSE(watch.fullScreen);
    // Read after the run, and so after SaveSettings: had the override of 320x180 reached the
    // stored settings, the save would have written it here.
    std::ifstream in(SettingsFile());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("Width=1024"), std::string::npos) << text;
    EXPECT_NE(text.find("Height=768"), std::string::npos) << text;

    // Without the option the file's size is the device's.
    PlatformWindow::ResetForTests();
    BackBufferWatch second;
    // Starting from fresh options removes the size override, but also the frame hook, which is why
    // both hook fields are set again.
    options = GameEntryOptions{};
    options.afterFrame = WatchBackBuffer;
    options.afterFrameContext = &second;
    options.closeAfterFrames = 2;
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(second.width, 1024u);
    EXPECT_EQ(second.height, 768u);
}

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, so a
// missing file shows up in the checks that follow.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A line of times a frame and the summary at the end; the report says when no car was driven.
TEST_F(GameEntryTest, FrameTimesAndTheCarReportAreWritten)
{
    const std::filesystem::path times = m_root / "times.txt";
    const std::filesystem::path report = m_root / "report.txt";
    std::FILE* out = std::fopen(report.c_str(), "w");
    ASSERT_NE(out, nullptr);
    options.report = out;
    options.closeAfterFrames = 5;
    // options stores only the pointer, so the string has to be a variable that lives until the run
    // has ended.
    const std::string timesPath = times.string();
    options.frameTimesPath = timesPath.c_str();
    options.reportCar = true;
    const int status = Run();
    // Closed before the assertion, so that the file is closed on failure too and its buffered text
    // is on disk before it is read.
    std::fclose(out);
    ASSERT_EQ(status, kExitSuccess);

    const std::string lines = ReadText(times);
    std::vector<std::string> rows;
    // Splits the text at newlines without keeping them. A last piece with no newline is taken as a
    // row as well, and at then moves to the end so that the loop stops.
    for (size_t at = 0; at < lines.size();)
    {
        const size_t end = lines.find('\n', at);
        rows.push_back(lines.substr(at, end - at));
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    // One heading, at least six frames and the summary: the window is asked to close after frame
    // 5, and at least one more frame follows.
    ASSERT_GE(rows.size(), 8u) << lines;
    EXPECT_EQ(rows.front()[0], '#');
    // One row a frame: its number, four times and the sub-steps.
    for (size_t frame = 1; frame + 1 < rows.size(); ++frame)
    {
        // Row 0 is the heading and the last row is the summary, so the row's index is also its
        // frame number. The times start at -1, a value that no real time has.
        unsigned number = 0, steps = 0;
        double update = -1, collation = -1, render = -1, present = -1;
        ASSERT_EQ(std::sscanf(rows[frame].c_str(), "%u %lf %lf %lf %lf %u", &number, &update, &collation, &render,
                              &present, &steps),
                  6)
            << rows[frame];
        EXPECT_EQ(number, frame);
        EXPECT_GE(std::min({update, collation, render, present}), 0.0) << rows[frame];
        EXPECT_LE(steps, 8u);
    }
    EXPECT_EQ(rows.back().rfind("# frame times: ", 0), 0u) << rows.back();
    EXPECT_NE(rows.back().find("(no race started)"), std::string::npos) << rows.back();

    const std::string told = ReadText(report);
    // The summary in the report is the same line without its leading "# ", so the two outputs
    // cannot drift apart.
    EXPECT_NE(told.find(rows.back().substr(2) + "\n"), std::string::npos) << told;
    EXPECT_NE(told.find("car: none (the local player had no car)\n"), std::string::npos) << told;
}

// A picture that cannot be taken (the recording device reads nothing back) or a file of times that
// cannot be written ends the run with a failure, after its line; the game itself runs its frames.
TEST_F(GameEntryTest, APictureOrTimesFileThatCannotBeHadFailsTheRun)
{
    const std::string shot = (m_root / "shot.png").string();
    options.closeAfterFrames = 3;
    // Frame 2 is within the run, so the picture is really attempted. The run does not stop at the
    // failure: it goes through its frames and tells of it in the exit status.
    options.screenshots = {{2, shot}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), kExitFailure);
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("dovgame: --screenshot 2:" + shot + ": the device could not read the back buffer back\n"),
              std::string::npos)
        << told;
    EXPECT_FALSE(std::filesystem::exists(shot));
    EXPECT_GE(watch.frames, 3u);

    PlatformWindow::ResetForTests();
    options.screenshots.clear();
    // The folder "no" does not exist, so opening the file fails with a system error, whose text
    // ends the line. The screenshots were cleared first, so this is the one thing that can fail
    // the run.
    const std::string times = (m_root / "no" / "times.txt").string();
    options.frameTimesPath = times.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), kExitFailure);
    told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("dovgame: --frame-times " + times + ": No such file or directory\n"), std::string::npos)
        << told;

    // A file that takes nothing (a full disk) is told when it is closed.
    PlatformWindow::ResetForTests();
    // This Linux device opens normally and fails writes with a disk-full error. Short output sits
    // in the stream's buffer, so the failure may come to light only when the file is closed, and
    // the result of closing has to be checked.
    options.frameTimesPath = "/dev/full";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), kExitFailure);
    told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("dovgame: --frame-times /dev/full: cannot write the file\n"), std::string::npos) << told;

    // The next run without them succeeds again.
    PlatformWindow::ResetForTests();
    options.frameTimesPath = nullptr;
    EXPECT_EQ(Run(), kExitSuccess);
}
} // namespace
