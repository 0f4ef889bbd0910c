#pragma once
// One run of the game in-process for a frame benchmark: a sandbox of its own, a game folder the
// caller's writer fills, and the game's entry with the benchmark's watcher called after every
// frame. The watcher runs the benchmark's loop and closes the window.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "flow/global_load_all_flag.h"
#include "platform/message_box.h"
#include "platform/window_system.h"

#include <filesystem>
#include <string>

namespace GameRunBench
{
inline int32_t DefaultBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

// False, with the reason in `error` when there is one, when the sandbox or the folder could not
// be made; the caller's own record says whether the watcher measured anything. `base` holds the
// run's other options (the window, the device, the step).
template <typename WriteFolder>
bool RunGame(const char* sandboxName, WriteFolder writeFolder, void (*afterFrame)(GameApplication&, void*),
             void* context, std::string* error, const GameEntryOptions& base = GameEntryOptions{})
{
    GameRunSandbox sandbox;
    if (!sandbox.Enter(sandboxName, DefaultBox))
    {
        *error = "cannot make the run's folders";
        return false;
    }
    const std::filesystem::path game = sandbox.Root() / "game";
    std::filesystem::create_directories(game);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(game);
    const bool written = writeFolder(game.string(), error);
    if (written)
    {
        GameEntryOptions options = base;
        // The watcher drives the game itself: the folder holds no flow, which is no failure.
        options.withoutFlow = true;
        options.afterFrame = afterFrame;
        options.afterFrameContext = context;
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }
    GlobalLoadAllFlag = 0;
    std::filesystem::current_path(previous);
    sandbox.Leave();
    return written;
}
} // namespace GameRunBench
