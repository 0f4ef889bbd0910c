#pragma once
// The game's programs run as processes, as a player starts them: a command in a folder with the
// user's folders of its own, its standard output kept, and the lines of it that start so.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace process_run
{
namespace fs = std::filesystem;

struct Ran
{
    int status = -1;
    std::string out;
    // What it wrote to standard error (unless the command sends that to standard output).
    std::string log;
};

// Runs the command in the folder with the user's folders under home; standard output and
// standard error kept.
inline Ran RunIn(const fs::path& folder, const fs::path& home, const std::string& command)
{
    const fs::path logPath = home / "run.err";
    const std::string line = "cd '" + folder.string() + "' && { XDG_CONFIG_HOME='" + (home / "config").string() +
                             "' XDG_RUNTIME_DIR='" + (home / "run").string() + "' " + command + "; } 2>'" +
                             logPath.string() + "'";
    Ran ran;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return ran;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        ran.out.append(buffer, got);
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream log(logPath, std::ios::binary);
    ran.log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return ran;
}

// The user's folders under home, as RunIn points the game at them.
inline void MakeUserFolders(const fs::path& home)
{
    fs::create_directories(home / "config");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
}

// What a run printed, for the message of any check about it that fails.
inline std::string Printed(const char* what, const Ran& ran)
{
    const size_t kept = 8000;
    return std::string(what) + " ended with " + std::to_string(ran.status) + "; its output:\n" + ran.out +
           "\nthe end of its log:\n" + ran.log.substr(ran.log.size() > kept ? ran.log.size() - kept : 0);
}

inline std::vector<std::string> Lines(const std::string& text, const char* prefix)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
        at = end + 1;
    }
    return out;
}
} // namespace process_run
