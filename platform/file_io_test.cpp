#include "platform/file_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
TEST(FilePaths, DrivePathsMapOntoThePosixTree)
{
    struct Case
    {
        const char* drivePath;
        const char* posix; // null: refused
    };
    const Case cases[] = {
        {"home:\\a\\game\\x.bin", "/home/a/game/x.bin"},
        {"C:\\Games\\Data\\x.bin", "/C/Games/Data/x.bin"},
        {"home:/a//b/./c", "/home/a/b/c"},
        {"\\\\srv\\share\\x", "/srv/share/x"},
        {"home:\\", "/home"},
        {"home:\\a\\..\\b", nullptr},
        {"\\\\..\\x", nullptr},
        {"..:\\x", nullptr},
        {"home", nullptr},
        {"home:x", nullptr},
        {":\\x", nullptr},
        {"a\\b:\\x", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        char out[256];
        const bool ok = platform::PosixPathFromDrivePath(c.drivePath, out, sizeof out);
        EXPECT_EQ(ok, c.posix != nullptr) << c.drivePath;
        if (ok && c.posix)
        {
            EXPECT_STREQ(out, c.posix) << c.drivePath;
        }
    }
    char small[8];
    EXPECT_FALSE(platform::PosixPathFromDrivePath("home:\\abcdefgh", small, sizeof small));
}

class FileIoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dovioXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        mkdir((root + "/Data").c_str(), 0755);
        mkdir((root + "/Data/Tracks").c_str(), 0755);
        FILE* f = std::fopen((root + "/Data/Tracks/City.BIN").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("0123456789", f);
        std::fclose(f);
    }
    void TearDown() override
    {
        nftw(
            root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 8,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string root;
};

TEST_F(FileIoTest, NamesAreFoundWithoutRegardToCase)
{
    char out[platform::FilePathCapacity];
    ASSERT_TRUE(
        platform::ResolvePathNoCase((root + "/data/TRACKS/city.bin").c_str(), false, out, sizeof out));
    EXPECT_EQ(std::string(out), root + "/Data/Tracks/City.BIN");
    ASSERT_TRUE(
        platform::ResolvePathNoCase((root + "/Data/Tracks/City.BIN").c_str(), false, out, sizeof out));
    EXPECT_EQ(std::string(out), root + "/Data/Tracks/City.BIN");

    // Only the last component may be missing, and only when asked.
    EXPECT_FALSE(platform::ResolvePathNoCase((root + "/data/new.bin").c_str(), false, out, sizeof out));
    ASSERT_TRUE(platform::ResolvePathNoCase((root + "/data/New.bin").c_str(), true, out, sizeof out));
    EXPECT_EQ(std::string(out), root + "/Data/New.bin");
    EXPECT_FALSE(platform::ResolvePathNoCase((root + "/nothing/New.bin").c_str(), true, out, sizeof out));
    EXPECT_FALSE(platform::ResolvePathNoCase("relative/path", true, out, sizeof out));
    char small[8];
    EXPECT_FALSE(platform::ResolvePathNoCase((root + "/Data").c_str(), false, small, sizeof small));
}

TEST(FileLookup, AnEntryDirectlyUnderTheTopFolderIsFoundInAnyCase)
{
    // "/tmp" always exists and "/TMP" does not on the test machines.
    struct stat st;
    ASSERT_NE(lstat("/TMP", &st), 0);
    char out[platform::FilePathCapacity];
    ASSERT_TRUE(platform::ResolvePathNoCase("/TMP", false, out, sizeof out));
    EXPECT_STREQ(out, "/tmp");
    ASSERT_TRUE(platform::ResolvePathNoCase("/", false, out, sizeof out));
    EXPECT_STREQ(out, "/");
    ASSERT_TRUE(platform::ResolvePathNoCase("/NoSuchTopFolder", true, out, sizeof out));
    EXPECT_STREQ(out, "/NoSuchTopFolder");
}

TEST_F(FileIoTest, ANullBufferWithBytesToMoveFails)
{
    const std::string path = root + "/Data/Tracks/City.BIN";
    const int file = platform::FileOpen(path.c_str(), true, platform::FileCreation::OpenExisting);
    ASSERT_GE(file, 0);
    uint32_t bytes = 77;
    EXPECT_FALSE(platform::FileRead(file, nullptr, 4, &bytes));
    EXPECT_EQ(bytes, 0u);
    bytes = 77;
    EXPECT_FALSE(platform::FileWrite(file, nullptr, 4, &bytes));
    EXPECT_EQ(bytes, 0u);
    // Nothing to move needs no buffer.
    EXPECT_TRUE(platform::FileRead(file, nullptr, 0, &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(platform::FileWrite(file, nullptr, 0, &bytes));
    uint64_t size = 0;
    ASSERT_TRUE(platform::FileGetSize(file, &size));
    EXPECT_EQ(size, 10u) << "the refused write must not touch the file";
    EXPECT_TRUE(platform::FileClose(file));
    EXPECT_FALSE(platform::FileClose(-1));
    size = 77;
    EXPECT_FALSE(platform::FileGetSize(-1, &size)) << "no file, no size";
    EXPECT_EQ(size, 77u);
}

TEST_F(FileIoTest, OpenReadSeekAndCreate)
{
    const std::string path = root + "/Data/Tracks/City.BIN";
    const int file = platform::FileOpen(path.c_str(), false, platform::FileCreation::OpenExisting);
    ASSERT_GE(file, 0);
    char buffer[16] = {};
    uint32_t bytes = 0;
    ASSERT_TRUE(platform::FileSeek(file, 4));
    ASSERT_TRUE(platform::FileRead(file, buffer, 16, &bytes));
    EXPECT_EQ(bytes, 6u);
    EXPECT_STREQ(buffer, "456789");
    uint64_t size = 0;
    ASSERT_TRUE(platform::FileGetSize(file, &size));
    EXPECT_EQ(size, 10u);
    EXPECT_FALSE(platform::FileWrite(file, "x", 1, &bytes)); // opened for reading only
    EXPECT_TRUE(platform::FileClose(file));

    EXPECT_LT(platform::FileOpen(path.c_str(), true, platform::FileCreation::CreateNew), 0);
    EXPECT_LT(platform::FileOpen((root + "/Data").c_str(), false, platform::FileCreation::OpenExisting), 0);
    EXPECT_LT(platform::FileOpen((root + "/none").c_str(), true, platform::FileCreation::TruncateExisting),
              0);

    const int created =
        platform::FileOpen((root + "/Data/n.bin").c_str(), true, platform::FileCreation::CreateNew);
    ASSERT_GE(created, 0);
    ASSERT_TRUE(platform::FileWrite(created, "abc", 3, &bytes));
    EXPECT_EQ(bytes, 3u);
    EXPECT_TRUE(platform::FileClose(created));
    const int again =
        platform::FileOpen((root + "/Data/n.bin").c_str(), true, platform::FileCreation::CreateAlways);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(platform::FileGetSize(again, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(platform::FileClose(again));
}
} // namespace

TEST_F(FileIoTest, SyncReplaceAndDelete)
{
    const std::string from = root + "/new.bin";
    const std::string to = root + "/Data/Tracks/City.BIN";
    const int file = platform::FileOpen(from.c_str(), true, platform::FileCreation::CreateAlways);
    ASSERT_GE(file, 0);
    uint32_t bytes = 0;
    ASSERT_TRUE(platform::FileWrite(file, "abc", 3, &bytes));
    EXPECT_TRUE(platform::FileSync(file));
    EXPECT_TRUE(platform::FileClose(file));
    EXPECT_FALSE(platform::FileSync(-1));

    // The target is replaced in one step.
    EXPECT_TRUE(platform::FileReplace(from.c_str(), to.c_str()));
    const int moved = platform::FileOpen(to.c_str(), false, platform::FileCreation::OpenExisting);
    ASSERT_GE(moved, 0);
    char text[8] = {};
    ASSERT_TRUE(platform::FileRead(moved, text, sizeof text, &bytes));
    EXPECT_EQ(bytes, 3u);
    EXPECT_STREQ(text, "abc");
    platform::FileClose(moved);
    EXPECT_LT(platform::FileOpen(from.c_str(), false, platform::FileCreation::OpenExisting), 0);

    // A missing source changes nothing.
    EXPECT_FALSE(platform::FileReplace(from.c_str(), to.c_str()));
    const int kept = platform::FileOpen(to.c_str(), false, platform::FileCreation::OpenExisting);
    EXPECT_GE(kept, 0);
    platform::FileClose(kept);
    EXPECT_FALSE(platform::FileReplace("", to.c_str()));

    EXPECT_TRUE(platform::FileDelete(to.c_str()));
    EXPECT_FALSE(platform::FileDelete(to.c_str()));
    EXPECT_FALSE(platform::FileDelete(nullptr));
}

namespace
{
// What a write watch saw: each piece's count with the file's size on disk at that moment, and
// each replace with whether its source and target were still as before the move.
struct WatchSeen
{
    std::vector<std::pair<uint32_t, long>> pieces;
    std::vector<std::string> replaces;
    int file = -1;
};

void RecordPiece(void* context, int file, uint32_t written)
{
    WatchSeen& seen = *static_cast<WatchSeen*>(context);
    struct stat st = {};
    fstat(file, &st);
    seen.file = file;
    seen.pieces.emplace_back(written, long(st.st_size));
}

void RecordReplace(void* context, const char* from, const char* to)
{
    WatchSeen& seen = *static_cast<WatchSeen*>(context);
    struct stat st = {};
    const bool sourceThere = stat(from, &st) == 0;
    const long targetSize = stat(to, &st) == 0 ? long(st.st_size) : -1;
    seen.replaces.push_back(std::string(from) + (sourceThere ? " there, " : " gone, ") + to + " " +
                            std::to_string(targetSize));
}
} // namespace

TEST_F(FileIoTest, AWriteWatchSeesEachPieceOnDiskAndEachReplaceBeforeTheMove)
{
    WatchSeen seen;
    platform::FileWriteWatch watch;
    watch.pieceBytes = 4;
    watch.afterPiece = RecordPiece;
    watch.beforeReplace = RecordReplace;
    watch.context = &seen;
    platform::SetFileWriteWatch(&watch);

    const std::string from = root + "/piece.bin";
    const std::string to = root + "/Data/Tracks/City.BIN";
    const int file = platform::FileOpen(from.c_str(), true, platform::FileCreation::CreateAlways);
    ASSERT_GE(file, 0);
    uint32_t bytes = 0;
    EXPECT_TRUE(platform::FileWrite(file, "ABCDEFGHIJK", 11, &bytes));
    EXPECT_EQ(bytes, 11u);
    EXPECT_EQ(seen.file, file);
    const std::vector<std::pair<uint32_t, long>> pieces = {{4, 4}, {8, 8}, {11, 11}};
    EXPECT_EQ(seen.pieces, pieces) << "each piece is on disk when the watch hears of it";
    EXPECT_TRUE(platform::FileClose(file));
    EXPECT_TRUE(platform::FileReplace(from.c_str(), to.c_str()));
    ASSERT_EQ(seen.replaces.size(), 1u);
    EXPECT_EQ(seen.replaces[0], from + " there, " + to + " 10") << "heard before the move";

    // Without the watch a write is one piece and nothing is heard.
    platform::SetFileWriteWatch(nullptr);
    const int again = platform::FileOpen(from.c_str(), true, platform::FileCreation::CreateAlways);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(platform::FileWrite(again, "xyz", 3, &bytes));
    EXPECT_TRUE(platform::FileClose(again));
    EXPECT_TRUE(platform::FileReplace(from.c_str(), to.c_str()));
    EXPECT_EQ(seen.pieces.size(), 3u);
    EXPECT_EQ(seen.replaces.size(), 1u);

    // A watch with no piece size leaves the write whole.
    watch.pieceBytes = 0;
    platform::SetFileWriteWatch(&watch);
    const int whole = platform::FileOpen(from.c_str(), true, platform::FileCreation::CreateAlways);
    ASSERT_GE(whole, 0);
    EXPECT_TRUE(platform::FileWrite(whole, "0123456789", 10, &bytes));
    platform::SetFileWriteWatch(nullptr);
    EXPECT_TRUE(platform::FileClose(whole));
    ASSERT_EQ(seen.pieces.size(), 4u);
    EXPECT_EQ(seen.pieces[3], std::make_pair(10u, 10L));
}
