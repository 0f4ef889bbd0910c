#pragma once
// A race in the world data tool's folder with the drivers' bundles as well: the player's driver
// takes its seat, and each frame of the event an observer of the test looks at what it holds in
// `Seen` (reached through `Current()` from the observer).
#include "integration/traffic_run_support.h"

#include "animation/character/character_module.h"
#include "tools/world_data/character_data.h"

#include <filesystem>
#include <string>

namespace traffic_run
{
// Whether the player's driver sits in the player's car (in the scene) this frame.
inline bool PlayerDriverSeated(const GameApplication& app, const EventRun& run)
{
    const Competitor* player = app.gameLogic.competitors.GetActive(run.player);
    const int32_t car = player != nullptr ? player->car : -1;
    for (uint32_t i = 0; car >= 0 && i < CharacterModule::kCharacters; ++i)
        if (app.character.records[i].carIndex == car && app.character.records[i].inScene != 0)
            return true;
    return false;
}

template <class Seen> class DriverRun : public GameRun
{
public:
    static Seen& Current() { return *s_current; }

protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameRun::SetUp());
        std::string error;
        ASSERT_TRUE(WorldData::WriteCharacterData(std::filesystem::current_path().string(), &error)) << error;
        s_current = &seen;
    }
    void TearDown() override
    {
        s_current = nullptr;
        GameRun::TearDown();
    }
    // The game from its start to its close, `frames` frames of the event; its faults fail the test.
    void RunEvent(uint32_t frames, void (*observe)(GameApplication&, EventRun&))
    {
        run.eventFrames = frames;
        run.observe = observe;
        ASSERT_EQ(Start(), kExitSuccess);
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << fault;
    }

    Seen seen;

private:
    static inline Seen* s_current = nullptr;
};
} // namespace traffic_run
