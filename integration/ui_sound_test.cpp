// The whole game, run in-process in the folder the world data tool writes, with the sound device
// writing what it plays to a WAV file: a key on the start screen reaches the main menu, where
// each press of the menu's down key plays the front end's button sound. The file is read back as
// a listener hears it: no tone before the first press, the button's tone just after each press.
#include "app/entry/game_entry.h"
#include "integration/flow_game_fixture.h"
#include "integration/sound_output_support.h"

#include "app/application/game_application.h"
#include "app/input/fake_input_backend.h"
#include "app/platform/platform_window.h"
#include "audio/codecs/xas_decoder.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "platform/sound_device.h"
#include "platform/window_system.h"
#include "player/peripherals/peripherals_module.h"
#include "tools/world_data/ui_sound_data.h"
#include "ui/pages/page_runner_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace ui_sound_run
{
using namespace sound_output;

constexpr uint32_t kKeySpace = 0x20;
constexpr uint32_t kKeyMenuDown = 0x28;
constexpr uint32_t kHoldFrames = 3;
constexpr char kStartScreen[] = "GAMEFLOW:U[FRONTEND:U[STARTSCRN:U[PRESSSTART:U]]]";
constexpr char kMainMenu[] = "GAMEFLOW:U[FRONTEND:U[INGAME:U[MAINMENU:U]]]";
// Frames on the menu's page before the first press, and between the presses: the button's tone
// lasts 12 frames.
constexpr uint32_t kQuietFrames = 40;
// The start key on the start screen, then the menu's down key twice.
constexpr uint32_t kMenuPresses = 2;
constexpr uint32_t kPresses = 1 + kMenuPresses;

struct SoundRun
{
    uint32_t frames = 0;
    uint32_t frameLimit = 2400;
    input::FakeInputBackend* keyboard = nullptr;
    std::string tree;
    uint32_t treeFrames = 0;
    uint32_t startPressedAt = 0;
    // Frames the menu's page has been up; the sound clock when each press went down (the start
    // key's first).
    uint32_t pageFrames = 0;
    uint32_t keyDownAt = 0;
    uint32_t menuPresses = 0;
    std::vector<uint64_t> pressClocks;
    uint32_t doneAt = 0;
};

void Key(SoundRun& run, uint32_t key, bool down)
{
    auto hold = run.keyboard->Lock();
    run.keyboard->SetKey(key, down);
}

void WatchPresses(GameApplication& app, void* context)
{
    SoundRun& run = *static_cast<SoundRun*>(context);
    g_soundClock += kFrameMicroseconds;
    if (++run.frames == 1)
    {
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
    }
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    const std::string tree = root != nullptr ? hsm_test::Describe(root) : "";
    run.treeFrames = tree == run.tree ? run.treeFrames + 1 : 1;
    run.tree = tree;

    // The start key goes down on the start screen and up a few frames later.
    if (tree == kStartScreen && run.treeFrames >= 5 && run.startPressedAt == 0)
    {
        Key(run, kKeySpace, true);
        run.startPressedAt = run.frames;
        run.pressClocks.push_back(g_soundClock.load());
    }
    if (run.startPressedAt != 0 && run.frames == run.startPressedAt + kHoldFrames)
        Key(run, kKeySpace, false);

    const PageRunnerHost* pages = app.gameLogic.pageRunner;
    if (tree == kMainMenu && pages != nullptr && pages->runner.pageLoaded != 0)
        ++run.pageFrames;
    if (run.keyDownAt != 0 && run.frames == run.keyDownAt + kHoldFrames)
    {
        Key(run, kKeyMenuDown, false);
        run.keyDownAt = 0;
    }
    const uint32_t due = kQuietFrames * (run.menuPresses + 1);
    if (run.menuPresses < kMenuPresses && run.keyDownAt == 0 && run.pageFrames >= due)
    {
        Key(run, kKeyMenuDown, true);
        run.keyDownAt = run.frames;
        ++run.menuPresses;
        run.pressClocks.push_back(g_soundClock.load());
    }
    if (run.pressClocks.size() == kPresses && run.doneAt == 0)
        run.doneAt = run.frames;
    if ((run.doneAt != 0 && run.frames >= run.doneAt + kQuietFrames) || run.frames >= run.frameLimit)
    {
        CloseFrameClock();
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
    }
}

class UISound : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-ui-sound");
        PeripheralsModule::SetInputBackend(&m_keyboard);
        run.keyboard = &m_keyboard;
        options.afterFrame = WatchPresses;
        options.afterFrameContext = &run;
        m_wav = game.string() + "/mix.wav";
        ResetFrameClock();
        platform::SetSoundClock(FrameClock);
        platform::SetSoundOutputFile(m_wav);
    }
    void TearDown() override
    {
        platform::SetSoundOutputFile("");
        platform::SetSoundClock(nullptr);
        flow_game::Fixture::TearDown();
    }

    SoundRun run;
    std::string m_wav;

private:
    input::FakeInputBackend m_keyboard;
};

// Each button press is heard: nothing of the button's tone before the start key, then within a
// quarter second of the start key and of each press of the menu's down key a window that is the
// 1000 Hz tone, loud enough to hear, which has ended half a second after the press.
TEST_F(UISound, TheStartKeyAndEachMenuPressPlayTheButtonTone)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_EQ(run.pressClocks.size(), kPresses) << "the menu's page did not come up in " << run.frames
                                                << " frames; last state " << run.tree;
    const Mix mix = ReadWav(m_wav);
    ASSERT_GT(mix.rate, 0u) << "no WAV file was written";
    const uint64_t fileStart = platform::SoundOutputStartClock();
    auto sampleAt = [&](uint64_t clock) -> size_t
    {
        const double at = (double(clock) - double(fileStart)) * 1e-6 * mix.rate;
        return at < 0.0 ? 0 : size_t(at);
    };
    const size_t window = mix.rate / 20; // 50 ms
    const float hz = float(WorldData::kButtonToneHz);
    // Where the tone is loudest in the quarter second after a press, by 10 ms steps.
    auto loudestAfter = [&](uint64_t clock, float* share) -> size_t
    {
        const size_t from = sampleAt(clock);
        size_t best = from;
        float bestShare = -1.0f;
        for (size_t at = from; at + window <= mix.samples.size() && at < from + mix.rate / 4; at += mix.rate / 100)
        {
            const float s = ToneShare(mix.samples, at, window, hz, mix.rate) * Rms(mix.samples, at, window);
            if (s > bestShare)
            {
                bestShare = s;
                best = at;
            }
        }
        *share = ToneShare(mix.samples, best, window, hz, mix.rate);
        return best;
    };

    const size_t first = sampleAt(run.pressClocks[0]);
    ASSERT_GT(first, 2 * window) << "the file does not reach back before the first press";
    ASSERT_LE(sampleAt(run.pressClocks.back()) + mix.rate / 2 + window, mix.samples.size()) << "the file ends too soon";
    // Before the first press: no button tone (silence, or whatever else plays, without it).
    for (size_t at = first > mix.rate ? first - mix.rate : 0; at + window <= first; at += window)
    {
        const float rms = Rms(mix.samples, at, window);
        EXPECT_TRUE(rms < 0.002f || ToneShare(mix.samples, at, window, hz, mix.rate) < 0.2f)
            << "a tone at " << double(at) / mix.rate << " s, before the press";
    }
    for (uint32_t p = 0; p < kPresses; ++p)
    {
        SCOPED_TRACE("press " + std::to_string(p + 1));
        float share = 0.0f;
        const size_t at = loudestAfter(run.pressClocks[p], &share);
        const float rms = Rms(mix.samples, at, window);
        std::printf("press %u: tone at +%.3f s, rms %.3f, share %.2f\n", p + 1,
                    double(at - sampleAt(run.pressClocks[p])) / mix.rate, rms, share);
        EXPECT_GT(rms, 0.02f) << "the button is not heard";
        EXPECT_GT(share, 0.8f) << "what is heard is not the button's tone";
        // A 1100 Hz tone or a 900 Hz one would not pass for it.
        EXPECT_LT(ToneShare(mix.samples, at, window, hz * 1.1f, mix.rate), 0.2f);
        EXPECT_LT(ToneShare(mix.samples, at, window, hz * 0.9f, mix.rate), 0.2f);
        // The tone has ended half a second after the press.
        const size_t after = sampleAt(run.pressClocks[p]) + mix.rate / 2;
        EXPECT_LT(Rms(mix.samples, after, window) * ToneShare(mix.samples, after, window, hz, mix.rate), 0.005f)
            << "the tone goes on";
    }
}
// The button sound as the game's decoder reads it: every group of the entry's block decodes to
// the 1000 Hz tone within half a step of the nibbles (1/32), the sub-blocks' first two samples
// within the 12 bits they keep.
TEST(UISoundEntry, TheGamesDecoderReadsTheButtonTone)
{
    const WorldData::Resource entry = WorldData::BuildButtonSoundEntry();
    constexpr uint32_t kGroups = WorldData::kButtonToneFrames / ko::audio::core::kXasBlockSamples;
    const uint8_t* groups = entry.main.data() + WorldData::kButtonSampleAt + 16;
    ASSERT_EQ(entry.main.size(), WorldData::kButtonSampleAt + 16 + kGroups * ko::audio::core::kXasBlockBytes);
    float worst = 0.0f, worstStart = 0.0f;
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        float out[ko::audio::core::kXasBlockSamples];
        ko::audio::core::XasDecodeBlock(groups + g * ko::audio::core::kXasBlockBytes, out);
        for (uint32_t n = 0; n < ko::audio::core::kXasBlockSamples; ++n)
        {
            const uint32_t i = g * ko::audio::core::kXasBlockSamples + n;
            const float want = WorldData::kButtonToneLevel *
                               std::sin(6.283185307f * float(WorldData::kButtonToneHz) * float(i) /
                                        float(WorldData::kButtonToneRate));
            const float error = std::fabs(out[n] - want);
            if (n % 32 < 2)
                worstStart = std::max(worstStart, error);
            else
                worst = std::max(worst, error);
        }
    }
    EXPECT_LE(worst, 1.0f / 32.0f + 1e-4f);
    EXPECT_LE(worstStart, 17.0f / 32768.0f);
}
} // namespace ui_sound_run
