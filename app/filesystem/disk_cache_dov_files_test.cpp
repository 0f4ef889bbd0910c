#include "app/filesystem/disk_cache_dov_files.h"

#include "app/filesystem/disk_cache.h"
#include "app/filesystem/dov_file_device.h"
#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/file_system_test_support.h"
#include "core/memory/allocator.h"
#include "core/text/md5.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using dovtest::TempFolder;

namespace
{
// The disk device mounted as "p_hdd" over a scratch folder, with the adapter on top.
class DiskCacheDovFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.MakeFolder("DISC");
        folder.Write("DISC/OLD00001", dovtest::Pattern(40));
        fs = std::make_unique<DovFileSystem>();
        fs->Initialise(folder.Root().c_str());
        ASSERT_TRUE(device.SetDataRoot((folder.Path() + "/").c_str()));
        ASSERT_NE(fs->MountDevice(&device, "p_hdd", nullptr), 0u);
    }
    void TearDown() override
    {
        fs->Shutdown();
        fs->Release();
    }
    // The full game path of a file in the scratch folder.
    std::string Game(const std::string& relative) const { return folder.Root() + relative; }

    TempFolder folder;
    std::unique_ptr<DovFileSystem> fs;
    DovFileDevice device;
    DiskCacheDovFiles files{&device};
};

TEST_F(DiskCacheDovFilesTest, WritesLandAtTheirPositionsAndReadBack)
{
    void* file = files.Create(Game("DISC/0000ABCD").c_str());
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> bytes = dovtest::Pattern(300);
    // Out of order, as buffers may arrive.
    ASSERT_TRUE(files.Write(file, 200, bytes.data() + 200, 100));
    ASSERT_TRUE(files.Write(file, 0, bytes.data(), 200));
    files.Close(file);
    EXPECT_EQ(files.OpenCount(), 0u);
    EXPECT_EQ(device.OpenFileCount(), 0u);
    EXPECT_EQ(folder.ReadBack("DISC/0000ABCD"), bytes);

    // A path without a device is taken relative to the root.
    void* reader = files.OpenRead("DISC/0000abcd");
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> back(128);
    EXPECT_EQ(files.Read(reader, 250, back.data(), 128), 50u); // fewer at the end
    EXPECT_TRUE(std::equal(bytes.begin() + 250, bytes.end(), back.begin()));
    EXPECT_EQ(files.Read(reader, 0, back.data(), 128), 128u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 128, back.begin()));
    EXPECT_EQ(files.Read(reader, 300, back.data(), 128), 0u);
    // A file opened for reading takes no writes.
    EXPECT_FALSE(files.Write(reader, 0, bytes.data(), 10));
    files.Close(reader);
    EXPECT_EQ(device.OpenFileCount(), 0u);
}

TEST_F(DiskCacheDovFilesTest, CreatingAFileThatIsThereEmptiesIt)
{
    void* file = files.Create(Game("DISC/OLD00001").c_str());
    ASSERT_NE(file, nullptr);
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_TRUE(files.Write(file, 0, bytes, 3));
    files.Close(file);
    EXPECT_EQ(folder.ReadBack("DISC/OLD00001"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DiskCacheDovFilesTest, BadPathsAndHandlesFailWithoutTouchingTheDisk)
{
    const char* paths[] = {
        "p_hdd:/nowhere/at/all/x", // outside the data root: the device refuses it
        "DISC/../../escape",       // climbs out
        "NOFOLDER/x",              // the folder is not there
        "other:/DISC/x",           // no such device
    };
    for (const char* path : paths)
    {
        EXPECT_EQ(files.Create(path), nullptr) << path;
        EXPECT_EQ(files.OpenRead(path), nullptr) << path;
        EXPECT_FALSE(files.Delete(path)) << path;
        EXPECT_FALSE(files.CreateFolder(path)) << path;
        EXPECT_FALSE(files.EmptyFolder(path)) << path;
    }
    EXPECT_EQ(files.OpenRead("DISC/MISSING"), nullptr);
    EXPECT_EQ(files.Create(nullptr), nullptr);

    // Handles that are not ours, or no longer open.
    int stranger = 0;
    uint8_t buffer[8] = {};
    EXPECT_FALSE(files.Write(&stranger, 0, buffer, 8));
    EXPECT_EQ(files.Read(&stranger, 0, buffer, 8), 0u);
    files.Close(&stranger);
    void* file = files.Create(Game("DISC/NEW").c_str());
    ASSERT_NE(file, nullptr);
    files.Close(file);
    EXPECT_FALSE(files.Write(file, 0, buffer, 8));
    EXPECT_EQ(files.Read(file, 0, buffer, 8), 0u);
    files.Close(file); // a second close does nothing
    EXPECT_EQ(device.OpenFileCount(), 0u);
    EXPECT_TRUE(folder.Exists("DISC/OLD00001"));
}

TEST_F(DiskCacheDovFilesTest, DeleteRemovesFilesOnly)
{
    folder.MakeFolder("DISC/SUB");
    EXPECT_TRUE(files.Delete(Game("DISC/old00001").c_str()));
    EXPECT_FALSE(folder.Exists("DISC/OLD00001"));
    EXPECT_FALSE(files.Delete(Game("DISC/OLD00001").c_str())); // already gone
    EXPECT_FALSE(files.Delete(Game("DISC/SUB").c_str()));
    EXPECT_TRUE(folder.Exists("DISC/SUB"));
    EXPECT_FALSE(files.Delete(Game("").c_str())); // the data root itself
}

TEST_F(DiskCacheDovFilesTest, FoldersAreEmptiedOrMade)
{
    folder.MakeFolder("DISC/SUB");
    folder.Write("DISC/SUB/KEEP", {9});
    folder.Write("DISC/SECOND", {1, 2});
    EXPECT_TRUE(files.EmptyFolder(Game("DISC").c_str()));
    EXPECT_FALSE(folder.Exists("DISC/OLD00001"));
    EXPECT_FALSE(folder.Exists("DISC/SECOND"));
    EXPECT_TRUE(folder.Exists("DISC/SUB/KEEP"));                    // folders are not the cache's to remove
    EXPECT_FALSE(files.EmptyFolder(Game("DISC/SUB/KEEP").c_str())); // a file, not a folder
    EXPECT_FALSE(files.EmptyFolder(Game("").c_str()));              // never the whole root

    // What the cache does at start when its folder is missing.
    EXPECT_FALSE(files.EmptyFolder("NEWDISC"));
    EXPECT_TRUE(files.CreateFolder("NEWDISC"));
    EXPECT_TRUE(files.CreateFolder("NEWDISC")); // there already
    EXPECT_TRUE(files.EmptyFolder("NEWDISC"));
    EXPECT_FALSE(files.CreateFolder("NEWDISC/A/B"));   // no parent
    EXPECT_FALSE(files.CreateFolder("DISC/SUB/KEEP")); // a file is in the way
}

TEST_F(DiskCacheDovFilesTest, NothingWorksOnceTheFileSystemCloses)
{
    void* file = files.Create(Game("DISC/OPEN").c_str());
    ASSERT_NE(file, nullptr);
    fs->Shutdown();
    uint8_t buffer[4] = {};
    EXPECT_FALSE(files.Write(file, 0, buffer, 4));
    EXPECT_EQ(files.Read(file, 0, buffer, 4), 0u);
    files.Close(file); // refused, but the handle is ours no longer
    EXPECT_EQ(files.OpenCount(), 0u);
    EXPECT_EQ(files.Create(Game("DISC/LATE").c_str()), nullptr);
    EXPECT_FALSE(files.Delete(Game("DISC/OLD00001").c_str()));
    EXPECT_FALSE(files.EmptyFolder(Game("DISC").c_str()));
    EXPECT_FALSE(files.CreateFolder(Game("MORE").c_str()));
    EXPECT_TRUE(folder.Exists("DISC/OLD00001"));
    EXPECT_FALSE(folder.Exists("DISC/LATE"));
    EXPECT_FALSE(folder.Exists("MORE"));
}


std::string DigestText(const std::vector<uint8_t>& content)
{
    return dovtest::DigestText(content.data(), content.size());
}

// The copy cache on the real disk: its folder is emptied, a copy is written, checked and found.
TEST_F(DiskCacheDovFilesTest, TheCopyCacheRunsOnTheDisk)
{
    dovtest::MallocAllocator allocator;
    const std::string root = folder.Root();
    DiskCacheConfig config;
    config.scanRoot = root.c_str();
    config.copyRoot = root.c_str();
    config.maxEntries = 8;
    config.bufferSize = 64;
    config.allocator = &allocator;
    DiskCache cache(config, &files);
    ASSERT_TRUE(cache.Start());

    const std::vector<uint8_t> content = dovtest::Pattern(200);
    const uint32_t hash = DiskCache::NameHash("data/track.bin", false);
    uint32_t entry = 0;
    ASSERT_TRUE(cache.Register("data/track.bin", &entry, uint32_t(content.size()), true, false,
                               DigestText(content).c_str()));
    for (uint32_t at = 0; at < content.size(); at += 64)
    {
        const uint32_t size = std::min<uint32_t>(64, uint32_t(content.size()) - at);
        while (!cache.Write(entry, at, content.data() + at, size, at + 64 >= content.size()))
            platform::SleepMs(1);
    }
    ASSERT_TRUE(cache.Finish(entry, false));
    ASSERT_TRUE(dovtest::WaitFor(
        [&]
        {
            const std::optional<DiskCache::Record> r = cache.FindRecord(hash);
            return r && r->present;
        }));

    char name[16];
    std::snprintf(name, sizeof name, "%08X", hash);
    EXPECT_FALSE(folder.Exists("DISC/OLD00001")); // emptied at start
    EXPECT_EQ(folder.ReadBack(std::string("DISC/") + name), content);
    char path[300];
    ASSERT_TRUE(cache.Lookup("data/track.bin", path, sizeof path, nullptr, false));
    EXPECT_EQ(path, root + "DISC/" + name);

    // A copy changed behind the cache's back fails its digest and is deleted from the disk.
    folder.Write(std::string("DISC/") + name, {1, 2, 3});
    EXPECT_FALSE(cache.Lookup("data/track.bin", path, sizeof path, nullptr, false));
    EXPECT_FALSE(folder.Exists(std::string("DISC/") + name));

    ASSERT_TRUE(cache.Stop());
    cache.Join();
    EXPECT_EQ(files.OpenCount(), 0u);
}
} // namespace
