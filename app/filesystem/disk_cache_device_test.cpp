/*
 * Drives the disk cache device through the engine's request interface and checks the results
 * through file handles, the device's block counts and the cache file on the host. The fixture sets
 * up a deliberately tiny device, so a test can use up files or blocks with a few small writes. Its
 * helpers send one request each and wait for it, which makes each step finish before the next
 * begins. The tests rely on that order: a writer is closed before its file is opened for reading,
 * and block counts are read between requests.
 */
#include "app/filesystem/disk_cache_device.h"

#include "core/filesystem/file_handle.h"
#include "core/filesystem/filesystem_test_support.h"
#include "core/memory/linear_arena.h"
#include "core/text/crc.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ko::core::filesystem;
using ko::core::filesystem::testing::DriveFixture;
RequestManager* Drive(Manager* m)
{
    return m->FindQueue("C:");
}

class DiskCacheDeviceTest : public DriveFixture
{
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        ::mkdir((root + "/cache").c_str(), 0755);
        // The arena works inside this vector's memory, so the vector must not be resized again
        // while the device exists.
        arenaMemory.resize(64 * 1024);
        arena.Init(arenaMemory.data(), uint32_t(arenaMemory.size()));
        DiskCacheDeviceConfig config;
        config.folder = "C:/cache/";
        config.blockSize = 256;
        // 2048 bytes in blocks of 256 give the 8 blocks that the tests count on.
        config.dataSize = 256 * 8;
        config.maxFiles = 4;
        device = new DiskCacheDevice(config, &arena);
        device->AddName("cache:");
        ASSERT_TRUE(device->Mount());
        queue = manager->AddDevice(device, 0);
    }
    void TearDown() override
    {
        // The queue still refers to the device until this returns, so the delete has to come
        // second.
        DriveFixture::TearDown(); // removes the queue and unmounts the device
        delete device;
    }

    FileHandle* Open(const char* path, uint32_t mode)
    {
        Request r;
        Request::Open(&r, path, mode, nullptr, nullptr, 0);
        // The request lives on the stack, so each helper must wait for it before returning. A
        // refused open comes back as null.
        return Request::WaitForHandle(&r);
    }
    void Close(FileHandle* h)
    {
        Request r;
        Request::Close(&r, h, nullptr, nullptr, 0);
        Request::Wait(&r, WaitForever);
    }
    uint64_t Write(FileHandle* h, const std::string& data)
    {
        Request r;
        Request::Write(&r, h, data.data(), 0, data.size(), nullptr, nullptr, 0);
        return Request::WaitForSize(&r);
    }
    std::string Read(FileHandle* h, uint64_t size)
    {
        std::string out(size, 0);
        Request r;
        Request::Read(&r, h, out.data(), 0, size, nullptr, nullptr, 0);
        // Cuts the buffer to the bytes really read: asking for 4096 from a 300-byte file returns a
        // string of 300.
        out.resize(Request::WaitForSize(&r));
        return out;
    }

    std::vector<uint8_t> arenaMemory;
    LinearArena arena;
    DiskCacheDevice* device = nullptr;
    RequestManager* queue = nullptr;
};

// The pattern repeats every 23 bytes, which does not divide the block size of 256. The second
// block therefore starts at seed + 3 (256 % 23), and swapped neighbouring blocks would show up in
// a comparison.
std::string Bytes(size_t n, char seed)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char(seed + i % 23);
    return s;
}

TEST_F(DiskCacheDeviceTest, MountMakesTheCacheFileWithItsMagic)
{
    EXPECT_TRUE(device->IsInitialised());
    EXPECT_EQ(device->BlockCount(), 8u);
    EXPECT_EQ(ReadHostFile("cache/CACHE.BIN").substr(0, 4), "UCAC");
}

TEST_F(DiskCacheDeviceTest, FilesReadBackTheirExactSize)
{
    struct Case
    {
        const char* path;
        size_t size;
        uint32_t chain;
    };
    // Exactly n blocks leave an empty block n+1 on the chain.
    const Case cases[] = {
        {"cache:/a/two_blocks", 512, 3}, {"cache:/a/part", 300, 2}, {"cache:/a/empty", 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::string data = Bytes(c.size, 'a');
        FileHandle* w = Open(c.path, OpenReadWrite | OpenCreateNew);
        ASSERT_NE(w, nullptr);
        // The handle belongs to the C: drive's queue, not to the queue made for the cache device.
        EXPECT_EQ(w->queue, Drive(manager));
        EXPECT_EQ(Write(w, data), c.size);
        Close(w);
        // 300 bytes fill one block and 44 bytes of a second, giving 2. The empty file still holds
        // the first block it got when created.
        EXPECT_EQ(device->ChainLength(c.path), c.chain);
        FileHandle* r = Open(c.path, OpenExisting);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Read(r, 4096), data);
        Close(r);
    }
    // The magic survives the first write's layout of the data area.
    EXPECT_EQ(ReadHostFile("cache/CACHE.BIN").substr(0, 4), "UCAC");
}

TEST_F(DiskCacheDeviceTest, ReaderAndWriterRules)
{
    FileHandle* w = Open("cache:/x/file", OpenReadWrite | OpenCreateNew);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Open("cache:/x/file", OpenExisting), nullptr);                 // being written
    EXPECT_EQ(Open("cache:/x/missing", OpenExisting), nullptr);              // not there
    EXPECT_EQ(Open("cache:/x/missing", OpenReadWrite), nullptr);             // no create bit
    EXPECT_EQ(Open("cache:/x/file", OpenReadWrite | OpenTruncate), nullptr); // open
    // 600 bytes take three blocks: 256 + 256 + 88.
    Write(w, Bytes(600, 'q'));
    Close(w);
    FileHandle* r = Open("cache:/x/file", OpenExisting);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Open("cache:/x/file", OpenReadWrite | OpenTruncate), nullptr); // a reader has it
    Close(r);
    EXPECT_EQ(Open("cache:/x/file", OpenReadWrite), nullptr); // rewrite needs the truncate bit
    const uint32_t freeBefore = device->FreeBlockCount();
    FileHandle* again = Open("cache:/x/file", OpenReadWrite | OpenTruncate);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(device->FreeBlockCount(), freeBefore + 2); // the chain after the first block
    EXPECT_EQ(Write(again, "new"), 3u);
    Close(again);
    FileHandle* check = Open("cache:/x/file", OpenExisting);
    // Only three bytes come back, so truncation also dropped the old size of 600.
    EXPECT_EQ(Read(check, 100), "new");
    Close(check);
}

TEST_F(DiskCacheDeviceTest, PathsHashByThePartAfterTheFirstSeparator)
{
    EXPECT_EQ(device->HashPath("cache:/a/b"), device->HashPath("/a/b"));
    EXPECT_EQ(device->HashPath("cache:\\a\\b"), device->HashPath("cache:/a/b"));
    EXPECT_EQ(device->HashPath("cache:/a/b"), device->HashPath("x/a/b"));
    // Without a device part the first separator is the one after "a", so only "b" is hashed.
    EXPECT_NE(device->HashPath("cache:/a/b"), device->HashPath("a/b"));
    const char* name = "a\\b";
    // Slashes are hashed as backslashes, and the separator that was skipped is not part of the
    // name.
    EXPECT_EQ(device->HashPath("cache:/a/b"), Crc32Raw(name, 3));
}

TEST_F(DiskCacheDeviceTest, NamesThatCannotBeHashedAreRefused)
{
    // An empty name and a name too long to hash both give the hash's failure value; as a real
    // name they would all be one cache file.
    const std::string tooLong = "cache:/d/" + std::string(300, 'n');
    const std::string alsoTooLong = "cache:/d/" + std::string(280, 'm');
    EXPECT_EQ(device->HashPath(tooLong.c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(device->HashPath("cache:/"), 0xFFFFFFFFu);
    for (const char* path : {tooLong.c_str(), alsoTooLong.c_str(), "cache:/", "cache:"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(Open(path, OpenReadWrite | OpenCreateNew), nullptr);
    }
    // A refused open must not keep a block.
    EXPECT_EQ(device->FreeBlockCount(), 8u);
}

TEST_F(DiskCacheDeviceTest, LimitsOfFilesRecordsAndBlocks)
{
    // Four files at most in this configuration.
    std::vector<FileHandle*> open;
    for (int i = 0; i < 4; ++i)
    {
        FileHandle* h = Open(("cache:/f/" + std::to_string(i)).c_str(), OpenReadWrite | OpenCreateNew);
        ASSERT_NE(h, nullptr);
        open.push_back(h);
    }
    // Refused by the file limit, as four of the eight blocks are still free.
    EXPECT_EQ(Open("cache:/f/4", OpenReadWrite | OpenCreateNew), nullptr);
    // Four blocks are left besides the file's first. A write that cannot have every block it
    // needs is refused whole; one that can fills the cache, and then only a part block fits.
    EXPECT_EQ(Write(open[0], Bytes(256 * 6, 'z')), 0u);
    EXPECT_EQ(device->FreeBlockCount(), 4u);
    const std::string whole = Bytes(256 * 4, 'z');
    EXPECT_EQ(Write(open[0], whole), 256u * 4);
    // The data fills the file's first block and three new ones; the fourth new one is the empty
    // block at the chain's end.
    EXPECT_EQ(device->FreeBlockCount(), 0u);
    EXPECT_EQ(Write(open[0], Bytes(256, 'y')), 0u); // would overwrite the last block
    const std::string tail = Bytes(100, 'k');
    // 100 bytes fit in that empty block without needing a successor.
    EXPECT_EQ(Write(open[0], tail), 100u);
    for (FileHandle* h : open)
        Close(h);
    FileHandle* back = Open("cache:/f/0", OpenExisting);
    ASSERT_NE(back, nullptr);
    // Both writes passed 0 as their offset, yet the tail follows the whole blocks: writing
    // continues from the handle's own position.
    EXPECT_EQ(Read(back, 4096), whole + tail);
    Close(back);
    // Eight records: readers of one file.
    std::vector<FileHandle*> readers;
    for (int i = 0; i < 8; ++i)
    {
        FileHandle* h = Open("cache:/f/1", OpenExisting);
        ASSERT_NE(h, nullptr);
        readers.push_back(h);
    }
    // Records are counted per open, not per file, so a ninth reader of the same file is refused.
    EXPECT_EQ(Open("cache:/f/1", OpenExisting), nullptr);
    for (FileHandle* h : readers)
        Close(h);
}
} // namespace
