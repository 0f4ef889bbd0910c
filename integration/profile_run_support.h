#pragma once
// For the tests that run the whole game more than once with one user folder: each run starts
// from the process state a new process has, and runs the entry with the test's frame hook.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

namespace profile_run_support
{
// The entry's process-wide state as a new process has it.
inline void ResetForNextRun()
{
    FreeJobScratchBuffers();
    PlatformWindow::ResetForTests();
    ResetLocaleLanguageForTests();
    platform::ResetSoftwareGraphicsConfig();
    RunCoreStaticInitializers();
}

// One run of the game with the hook after every frame; the entry's exit code.
inline int RunGame(void (*afterFrame)(GameApplication&, void*), void* context)
{
    ResetForNextRun();
    GameEntryOptions options;
    options.afterFrame = afterFrame;
    options.afterFrameContext = context;
    char16_t program[] = u"dovgame";
    char16_t* argv[] = {program, nullptr};
    return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
}
} // namespace profile_run_support
