// Paths from data as the drive devices take them to the host: mapped under the drive's folder,
// matched against folder entries without regard to case, and against search patterns.
#include "core/filesystem/host_path.h"
#include "fuzz/fuzz_harness.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{
using namespace ko::core::filesystem::host;

// The drive's folder: a few entries whose names differ from the paths only in case.
const std::string& Root()
{
    static const std::string root = []
    {
        const std::string path = dovfuzz::ScratchFolder::Get().DrivePath() + "/hostpaths";
        ::mkdir(path.c_str(), 0755);
        ::mkdir((path + "/Data").c_str(), 0755);
        ::mkdir((path + "/Data/Tracks").c_str(), 0755);
        if (FILE* f = std::fopen((path + "/Data/Tracks/Coast.BIN").c_str(), "wb"))
            std::fclose(f);
        return path;
    }();
    return root;
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const size_t capacity = 1 + input.U8();
    const std::string pattern = input.UntilNul();
    const std::string path = input.UntilNul();
    const std::string& root = Root();

    std::vector<char> out(capacity, 'x');
    if (MapToHost(root.c_str(), path.c_str(), out.data(), capacity))
    {
        const size_t length = strnlen(out.data(), capacity);
        DOV_FUZZ_CHECK(length < capacity);
        // A path from data never leaves the drive's folder.
        DOV_FUZZ_CHECK(std::strncmp(out.data(), root.c_str(), root.size()) == 0);
        DOV_FUZZ_CHECK(std::strstr(out.data(), "/../") == nullptr);
        const std::string mapped(out.data());
        DOV_FUZZ_CHECK(mapped.size() < 3 || mapped.compare(mapped.size() - 3, 3, "/..") != 0);
        ResolveCase(out.data(), root.size());
        DOV_FUZZ_CHECK(std::strlen(out.data()) == length);
    }
    // Patterns are short in the data; long runs of '*' must not take forever.
    (void)MatchPattern(pattern.substr(0, 64).c_str(), path.substr(0, 255).c_str());
    // File times as the host's stat gives them: within the file systems' range of years.
    const int64_t seconds = int64_t(input.U64() % (1ull << 40)) - (int64_t(1) << 39);
    (void)ToFileTime(seconds, int64_t(input.U32() % 1000000000u));
}

std::vector<std::string> Seeds()
{
    auto seed = [](const std::string& pattern, const std::string& path)
    {
        std::string s(1, char(200));
        s += pattern;
        s.push_back(0);
        s += path;
        s.push_back(0);
        return s;
    };
    return {seed("*.bin", "C:/data/tracks/coast.bin"), seed("c?ast.*", "C:\\DATA\\TRACKS\\COAST.BIN"),
            seed("*a*b*c*", "C:/./data/../x"), seed("", "p_hdd:/Data//Tracks/")};
}
} // namespace

DOV_FUZZ_HARNESS(host_paths, Run, Seeds)
