// The spike strips' data reaches the running game: with the weapons bundle the data tool writes
// in its folder, the weapons manager the game's mode manager owns loads both strips' definitions
// and level records at start-up, and a strip's lifetime is what its level record gives.
#include "integration/pursuit_event_support.h"

#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "tools/world_data/weapon_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace spike_strip_test
{
using namespace event_test_support;

struct WeaponsSeen
{
    bool loaded = false;
    uint32_t loadedAt = 0;
    bool definitions[WeaponType::kTableSize] = {};
    float lifetimes[2][3] = {}; // racer's strip, cop's strip; levels 0..2
    int32_t liveLimit[2] = {};
    bool disabled[2] = {true, true};
};

struct StripRun
{
    uint32_t frames = 0;
    uint32_t frameLimit = 900;
    bool started = false;
    DistrictStreaming streaming;
    input::FakeInputBackend* keyboard = nullptr;
    WeaponsSeen seen;
};

void WatchStrips(GameApplication& app, void* context)
{
    StripRun& run = *static_cast<StripRun*>(context);
    const bool districtLoaded = run.streaming.Step(app, ++run.frames);
    if (!run.started && GameLogicReady(app) && districtLoaded)
    {
        GlobalLoadAllFlag = 1;
        app.gameLogic.modes.RequestChallengeMode();
        run.started = true;
    }
    const WeaponsManager* weapons = app.gameLogic.modes.weaponsManager;
    if (run.started && weapons != nullptr && weapons->weaponsLoadState == WeaponsManager::kLoaded && !run.seen.loaded)
    {
        WeaponsSeen& s = run.seen;
        s.loaded = true;
        s.loadedAt = run.frames;
        for (uint32_t t = 0; t < WeaponType::kTableSize; ++t)
            s.definitions[t] = !weapons->GetDefinition(t).IsNull();
        const uint32_t types[2] = {WeaponType::RacerSpikeStrip, WeaponType::CopSpikeStrip};
        for (uint32_t k = 0; k < 2; ++k)
        {
            for (int32_t l = 0; l < 3; ++l)
                s.lifetimes[k][l] = weapons->GetLifetime(types[k], l);
            s.liveLimit[k] = weapons->GetDefinition(types[k]).LiveLimit();
            s.disabled[k] = weapons->IsTypeDisabled(types[k]);
        }
    }
    if (run.seen.loaded || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class SpikeStripData : public EventTest<StripRun, WatchStrips>
{
protected:
    SpikeStripData() : EventTest("dovgame-spike-strip") {}
    void SetUp() override
    {
        EventTest::SetUp();
        std::string error;
        ASSERT_TRUE(WorldData::WriteWeaponData(std::filesystem::current_path().string(), &error)) << error;
    }
};

TEST_F(SpikeStripData, TheWeaponsManagerLoadsBothStripsAndTheirLevels)
{
    ASSERT_EQ(Run(), kExitSuccess);
    const WeaponsSeen& s = run.seen;
    ASSERT_TRUE(s.loaded) << "the weapons bundles never finished loading in " << run.frames << " frames";
    for (uint32_t t = 0; t < WeaponType::kTableSize; ++t)
        EXPECT_EQ(s.definitions[t], t == 3 || t == 4) << "type " << t;
    const float lifetimes[3] = {10.0f, 15.0f, 20.0f};
    for (uint32_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k == 0 ? "racer's strip" : "cop's strip");
        for (uint32_t l = 0; l < 3; ++l)
            EXPECT_EQ(s.lifetimes[k][l], lifetimes[l]) << "level " << l;
        EXPECT_EQ(s.liveLimit[k], 2);
        EXPECT_FALSE(s.disabled[k]) << "a level-0 record makes the type usable";
    }
}
} // namespace spike_strip_test
