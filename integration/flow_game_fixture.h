#pragma once
// The game run by the flow tests: a sandbox with the whole test world written by the world data
// tool (the world and what it loads at its start, the race cars, the audio, the flow, game logic,
// the UI screens, the AI's roads and the traffic), the game's
// entry run in it, and the process state the runs share put back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "flow/global_load_all_flag.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "player/peripherals/peripherals_module.h"
#include "tools/world_data/audio_data.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/movie_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/world_data.h"
#include "tools/world_data/world_start_data.h"

namespace flow_game
{
inline int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += "  " + l + "\n";
    return out;
}

class Fixture : public testing::Test
{
protected:
    // The sandbox's name; the folder is written before the test's own SetUp goes on.
    void EnterGame(const char* sandbox)
    {
        ASSERT_TRUE(m_sandbox.Enter(sandbox, QuietBox));
        game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        m_entered = true;
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceCarData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteAudioData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteFlowData(game.string(), &error)) << error;
        // The flow opens with the movie before the start screen.
        ASSERT_TRUE(WorldData::WriteMovieData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteGameLogicData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteUIData(game.string(), &error)) << error;
        // The flow loads the world once the player has signed in: what it waits for before it
        // runs, and the AI's road graph and the traffic of its roads.
        ASSERT_TRUE(WorldData::WriteWorldStartData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteTrafficData(game.string(), &error)) << error;
    }

    void TearDown() override
    {
        // The load-everything flag is the process's: the next run starts without it.
        GlobalLoadAllFlag = 0;
        PeripheralsModule::SetInputBackend(nullptr);
        if (m_entered)
        {
            std::filesystem::current_path(m_previousFolder);
            m_sandbox.Leave();
        }
    }

    int Run()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    GameEntryOptions options;
    std::filesystem::path game;

private:
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
    bool m_entered = false;
};
} // namespace flow_game
