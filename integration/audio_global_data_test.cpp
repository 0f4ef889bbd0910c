// The whole game, run in-process in a data folder the world data tool wrote: the audio module
// loads its global record at start-up and the race cars' listener environment reads the
// environments it names; a missing or cut file leaves the defaults and the game runs on.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "audio/audio_global_data.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "tools/world_data/audio_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace audio_global_run
{
// Each case prepares a sandboxed data folder, runs the real GameMain in it and checks what the
// audio module ended up holding. SetUp writes the files and installs WatchAudio, which the game
// calls after each frame with the fixture's AudioRun as context. WatchAudio copies what it needs
// from the global record the first time it sees one, then asks the window to close so that
// GameMain returns. The test body checks only those copies, so it needs no game object after the
// run.
int32_t QuietAudioBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

// Bounds the run: if no record ever appears, the close request goes out at frame 300 and the test
// fails on `taken` instead of hanging.
constexpr uint32_t kFrameLimit = 300;

// Zeros here mean "nothing seen": a null handle or an empty zone table leaves its fields as they
// start.
struct AudioRun
{
    uint32_t frames = 0;
    bool taken = false;
    bool specialZoneSet = false;
    float tunnel[10] = {};
    uint32_t zoneCount = 0;
    uint32_t zoneId = 0;
    float openRoad[10] = {};
    bool impulseEntriesNone = false;
};

// Copies ten floats, 40 bytes, only when the resource has data and its MAIN size covers them;
// otherwise `out` stays as it was. The data check comes first because `entry` is dereferenced
// after it.
void CopyEnvironment(const DovResource::THandle& handle, float (&out)[10])
{
    const uint8_t* data = handle.GetData();
    if (data != nullptr && handle.entry->size[MAIN] >= sizeof out)
        std::memcpy(out, data, sizeof out);
}

void WatchAudio(GameApplication& app, void* context)
{
    AudioRun& run = *static_cast<AudioRun*>(context);
    ++run.frames;
    const AudioGlobalRecord* record = app.audio.globalRecord;
    // The record is read once, in the first frame that has it; later frames only repeat the close
    // request.
    if (record != nullptr && !run.taken)
    {
        run.taken = true;
        run.specialZoneSet = !record->specialZoneEnvironment.IsNull();
        CopyEnvironment(record->specialZoneEnvironment, run.tunnel);
        run.zoneCount = record->zoneEnvironmentCount;
        // Entry 0 is read only when the count says it exists, as the default record has no zones.
        if (record->zoneEnvironmentCount > 0)
        {
            const ZoneEnvironmentEntry& entry = record->zoneEnvironments.Get()[0];
            if (!entry.zone.IsNull())
                run.zoneId = entry.zone.entry->id.low;
            CopyEnvironment(entry.environment, run.openRoad);
        }
        run.impulseEntriesNone = record->impulseFirst[0].IsNull() && record->impulseFirst[1].IsNull() &&
                                 record->impulseSecond[0].IsNull() && record->impulseSecond[1].IsNull();
    }
    if (run.taken || run.frames >= kFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

// Written adds the audio data to the base folder, Missing leaves the base folder alone, and Cut
// adds a bundle whose global record is too short.
enum class AudioFile
{
    Written,
    Missing,
    Cut,
};

class AudioGlobalRun : public testing::TestWithParam<AudioFile>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-audio", QuietAudioBox));
        const std::filesystem::path game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        // Saved before the switch so that TearDown can restore the process-wide working folder for
        // the next case.
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        if (GetParam() == AudioFile::Written)
        {
            ASSERT_TRUE(WorldData::WriteAudioData(game.string(), &error)) << error;
        }
        if (GetParam() == AudioFile::Cut)
        {
            // The global record ends inside its head.
            WorldData::Bundle bundle{kAudioGlobalBundle, false, {}};
            // The resource carries the global record's own name but just 40 zero bytes.
            WorldData::Resource global{
                kAudioGlobalResource, 0x80, 0, std::vector<uint8_t>(40, 0), {}, {}, {}};
            bundle.resources.push_back(global);
            ASSERT_TRUE(WorldData::WriteBundles(game.string(), {bundle}, &error)) << error;
        }
        options.afterFrame = WatchAudio;
        options.afterFrameContext = &run;
    }

    void TearDown() override
    {
        // The working folder moves out of the sandbox before the sandbox is left.
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    int Run()
    {
        // argv needs writable characters and a closing null, which the argument count of 1 leaves
        // out.
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        // The test plays the game flow's part itself: no flow data.
        options.withoutFlow = true;
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    GameEntryOptions options;
    AudioRun run;

private:
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};

TEST_P(AudioGlobalRun, TheModuleTakesWhatTheFileGivesOrTheDefaults)
{
    ASSERT_EQ(Run(), kExitSuccess);
    // A record must exist in all three cases; for Missing and Cut it is the default one.
    ASSERT_TRUE(run.taken) << "no global record after " << run.frames << " frames";
    EXPECT_TRUE(run.impulseEntriesNone);
    if (GetParam() != AudioFile::Written)
    {
        EXPECT_FALSE(run.specialZoneSet);
        EXPECT_EQ(run.zoneCount, 0u);
        // Without file data both float arrays are still zero, so the value checks below apply to
        // Written alone.
        return;
    }
    ASSERT_TRUE(run.specialZoneSet);
    const float tunnel[10] = {200.0f, 0.8f, 8000.0f, 0.7f, 0.8f, 0.9f, 0.0f, 0.8f, 0.6f, 0.05f};
    const float openRoad[10] = {0.0f, 1.0f, 24000.0f, 1.0f, 0.2f, 0.6f, 0.3f, 0.5f, 0.5f, 0.02f};
    for (uint32_t i = 0; i < 10; ++i)
    {
        // Compared exactly, without tolerance: 0.05f must come back as the same float.
        EXPECT_EQ(run.tunnel[i], tunnel[i]) << i;
        EXPECT_EQ(run.openRoad[i], openRoad[i]) << i;
    }
    ASSERT_EQ(run.zoneCount, 1u);
    // An unresolved zone handle would leave this at 0.
    EXPECT_EQ(run.zoneId, 265301u) << "the zone record is found by the paint map's import entry";
}

INSTANTIATE_TEST_SUITE_P(Files, AudioGlobalRun,
                         testing::Values(AudioFile::Written, AudioFile::Missing, AudioFile::Cut),
                         [](const testing::TestParamInfo<AudioFile>& info)
                         {
                             // These names become the test name suffixes and must be unique; a new
                             // AudioFile value needs its own case, or it would also be called
                             // "Cut".
                             switch (info.param)
                             {
                             case AudioFile::Written:
                                 return std::string("Written");
                             case AudioFile::Missing:
                                 return std::string("Missing");
                             default:
                                 return std::string("Cut");
                             }
                         });
} // namespace audio_global_run
