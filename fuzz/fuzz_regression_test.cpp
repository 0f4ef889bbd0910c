#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

// Every harness runs over its own seeds and over every input kept under
// fuzz/regressions/<name>/ (each one an input the fuzzer once found crashing). An input whose
// parser is not mended yet is named in that folder's PENDING file and is skipped until it is
// (DOV_FUZZ_RUN_PENDING=1 runs those too).
namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// File names of a PENDING list: one a line, '#' starts a comment.
std::set<std::string> PendingInputs(const fs::path& folder)
{
    std::set<std::string> names;
    std::istringstream lines(ReadFile(folder / "PENDING"));
    std::string line;
    while (std::getline(lines, line))
    {
        line = line.substr(0, line.find('#'));
        line.erase(std::remove_if(line.begin(), line.end(),
                                  [](char c) { return c == ' ' || c == '\t' || c == '\r'; }),
                   line.end());
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

std::vector<std::string> HarnessNames()
{
    std::vector<std::string> names;
    for (const dovfuzz::Harness* h = dovfuzz::FirstHarness(); h; h = h->next)
        names.push_back(h->name);
    std::sort(names.begin(), names.end());
    return names;
}

// A harness keeps its loader between runs, as the fuzzer runs one harness a process; in this one
// program each harness gets back the loader it made and leaves none running for the next, whose
// code would otherwise post its requests to a loader nobody updates.
class LoaderTurn
{
public:
    explicit LoaderTurn(const std::string& harness) : m_harness(harness)
    {
        SetRunningResourceManager(Kept()[m_harness]);
    }
    ~LoaderTurn()
    {
        Kept()[m_harness] = GetResourceManager();
        SetRunningResourceManager(nullptr);
    }
    LoaderTurn(const LoaderTurn&) = delete;
    LoaderTurn& operator=(const LoaderTurn&) = delete;

private:
    static std::map<std::string, ResourceManager*>& Kept()
    {
        static std::map<std::string, ResourceManager*> kept;
        return kept;
    }
    std::string m_harness;
};

class FuzzHarness : public ::testing::TestWithParam<std::string>
{
protected:
    const dovfuzz::Harness& Get() const { return *dovfuzz::FindHarness(GetParam().c_str()); }
    fs::path Folder() const { return fs::path(DOV_FUZZ_REGRESSIONS) / GetParam(); }
};

TEST_P(FuzzHarness, RunsItsSeeds)
{
    const dovfuzz::Harness& h = Get();
    ASSERT_NE(h.seeds, nullptr);
    const LoaderTurn turn(GetParam());
    const std::vector<std::string> seeds = h.seeds();
    EXPECT_FALSE(seeds.empty());
    for (const std::string& seed : seeds)
        h.run(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
}

TEST_P(FuzzHarness, RunsEverySavedInput)
{
    const dovfuzz::Harness& h = Get();
    const fs::path folder = Folder();
    if (!fs::is_directory(folder))
        return;
    const std::set<std::string> pending = PendingInputs(folder);
    const LoaderTurn turn(GetParam());
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "PENDING" || name == "README")
            continue;
        // DOV_FUZZ_RUN_PENDING=1 runs them anyway, to see a mend work.
        if (pending.count(name) && std::getenv("DOV_FUZZ_RUN_PENDING") == nullptr)
        {
            std::printf("skipped, waits for its parser's mend: %s/%s\n", GetParam().c_str(), name.c_str());
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        const std::string input = ReadFile(entry.path());
        h.run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}

// A PENDING line that names no file is a mend whose input went missing.
TEST_P(FuzzHarness, PendingInputsExist)
{
    const fs::path folder = Folder();
    if (!fs::is_directory(folder))
        return;
    for (const std::string& name : PendingInputs(folder))
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(All, FuzzHarness, ::testing::ValuesIn(HarnessNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Every folder of saved inputs belongs to a harness.
TEST(FuzzRegressions, EveryFolderHasItsHarness)
{
    const fs::path root(DOV_FUZZ_REGRESSIONS);
    if (!fs::is_directory(root))
        return;
    for (const auto& entry : fs::directory_iterator(root))
    {
        if (entry.is_directory())
        {
            EXPECT_NE(dovfuzz::FindHarness(entry.path().filename().string().c_str()), nullptr)
                << entry.path();
        }
    }
}
} // namespace
