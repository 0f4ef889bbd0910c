#include "app/entry/core_static_init.h"
#include "app/entry/game_entry.h"
#include "core/text/utf8.h"
#include "gamelogic/game_flow_data.h"
#include "platform/file_io.h"
#include "platform/window_system.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The game runs in the folder it is started from, which must hold the game flow's bundle (its
// names in any case). Looked for before the start, so a short run (--frames 1) fails as plainly
// as a long one.
bool HasGameData()
{
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr)
        return false;
    std::string path = std::string(folder) + "/" + GameFlowData::kBundlePath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    char found[4096 + 64];
    struct stat st;
    return platform::ResolvePathNoCase(path.c_str(), false, found, sizeof found) && stat(found, &st) == 0 &&
           S_ISREG(st.st_mode);
}
} // namespace

int main(int argc, char** argv)
{
    RunCoreStaticInitializers();

    GameEntryOptions options;
    char error[320];
    if (!ParseGameEntryOptions(argc, argv, options, error, sizeof error) ||
        !LoadGameEntryInput(options, error, sizeof error))
    {
        char usage[512];
        FormatGameEntryUsage(usage, sizeof usage);
        std::fprintf(stderr, "dovgame: %s\n%s\n", error, usage);
        return kExitUsage;
    }
    if (options.help)
    {
        std::fputs(FormatGameEntryHelp().c_str(), stdout);
        return kExitSuccess;
    }

    if (!HasGameData())
    {
        std::fprintf(stderr, "%s: %s\n", GameFlowData::kMissingTitle, GameFlowData::kMissingText);
        return kExitFailure;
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

    options.report = stdout;
    InstallCloseSignalHandlers();
    return GameMain(argc, wideArgv.data(), int(platform::SW_SHOWNORMAL), options);
}
