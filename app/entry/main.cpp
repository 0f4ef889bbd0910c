#include "app/entry/core_static_init.h"
#include "app/entry/game_entry.h"
#include "core/text/utf8.h"
#include "platform/window_system.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    RunCoreStaticInitializers();

    GameEntryOptions options;
    char error[320];
    if (!ParseGameEntryOptions(argc, argv, options, error, sizeof error) ||
        !LoadGameEntryInput(options, error, sizeof error))
    {
        std::fprintf(stderr, "dovgame: %s\n", error);
        return kExitUsage;
    }

    // The window set-up takes the command line as UTF-16 text.
    std::vector<std::vector<char16_t>> wide(static_cast<size_t>(argc));
    std::vector<char16_t*> wideArgv(static_cast<size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i)
    {
        wide[size_t(i)].resize(std::strlen(argv[i]) + 1);
        Utf8ToUtf16(argv[i], wide[size_t(i)].data(), uint32_t(wide[size_t(i)].size()));
        wideArgv[size_t(i)] = wide[size_t(i)].data();
    }

    InstallCloseSignalHandlers();
    return GameMain(argc, wideArgv.data(), int(platform::SW_SHOWNORMAL), options);
}
