#include "tools/world_data/world_folder.h"

#include "tools/world_data/effect_data.h"
#include "tools/world_data/flow_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ScratchFolder
{
    explicit ScratchFolder(const char* name)
        : path(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() { fs::remove_all(path); }
    fs::path path;
};

// The folder holds what each part writes, the later parts over the earlier: the surface list is
// the one whose surfaces name their effects, not the plain one the world's start data writes
// first; the key file and the zone are there as their writers give them.
TEST(WorldFolder, EveryPartIsWrittenAndTheSurfacesWithEffectsWin)
{
    ScratchFolder folder("world-folder");
    std::string error;
    ASSERT_TRUE(WorldData::WriteWorldFolder(folder.path.string(), WorldData::Fault::None, "", &error)) << error;
    const WorldData::Bundle surfaces = WorldData::BuildSurfaceEffectsDataSet().front();
    const std::vector<uint8_t> want = WorldData::WriteBundle(surfaces);
    EXPECT_EQ(ReadAll(folder.path / surfaces.path), std::string(want.begin(), want.end()));
    EXPECT_EQ(ReadAll(folder.path / WorldData::kSampleRaceInput), WorldData::SampleRaceInput());
    EXPECT_TRUE(fs::is_regular_file(folder.path / WorldData::kFlowGraphBundle));
    EXPECT_TRUE(fs::is_regular_file(folder.path / WorldData::ZoneBundlePath()));

    // The fault spoils the bundle it names and no other.
    ScratchFolder faulty("world-folder-fault");
    ASSERT_TRUE(WorldData::WriteWorldFolder(faulty.path.string(), WorldData::Fault::CutTableOfContents,
                                            WorldData::ZoneBundlePath(), &error))
        << error;
    EXPECT_LT(fs::file_size(faulty.path / WorldData::ZoneBundlePath()),
              fs::file_size(folder.path / WorldData::ZoneBundlePath()));
    EXPECT_EQ(ReadAll(faulty.path / surfaces.path), ReadAll(folder.path / surfaces.path));
}

// A file where the folder should be: the write fails and says why.
TEST(WorldFolder, AFolderThatCannotBeWrittenFailsWithItsReason)
{
    ScratchFolder scratch("world-folder-blocked");
    const fs::path blocked = scratch.path / "world";
    std::ofstream(blocked) << "not a folder";
    std::string error;
    EXPECT_FALSE(WorldData::WriteWorldFolder(blocked.string(), WorldData::Fault::None, "", &error));
    EXPECT_FALSE(error.empty());
}
} // namespace
