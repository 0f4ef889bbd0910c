/*
 * Tests the file system through a drive mounted as "C:" and through a scripted device.
 * DriveFixture tests cover path lookup, open modes, transfers and directory calls. QueueFixture
 * adds ScriptedDevice, whose gate stops the worker inside a read, so that requests can be queued
 * while nothing is served; after Release the device's log shows the order in which they were
 * taken. Plain tests check constants, the base answers of Device and how the manager is created
 * and destroyed.
 */
#include "core/filesystem/drive_device.h"
#include "core/filesystem/file_handle.h"
#include "core/filesystem/filesystem_test_support.h"
#include "core/filesystem/host_path.h"
#include "core/filesystem/manager.h"
#include "core/memory/default_allocator.h"
#include "platform/clock.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ko::core::filesystem
{
namespace
{
using testing::DriveFixture;

// The drive's own queue. A path that names no device would give the default queue instead.
RequestManager* Drive(Manager* m)
{
    return m->FindQueue("C:");
}

// The waits below give up after five seconds, so a request that never finishes fails its test
// instead of hanging it.
int32_t Finish(Request* r)
{
    const int32_t result = Request::Wait(r, DeadlineAfterMs(5000));
    EXPECT_NE(result, RequestPending) << "the request did not finish within five seconds";
    return result;
}
// Goes on to WaitForHandle only for a request that has finished; after a timeout the result is
// null.
FileHandle* HandleOf(Request* r)
{
    return Finish(r) == RequestPending ? nullptr : Request::WaitForHandle(r);
}
// A timeout gives 0, the same as an empty transfer, but Finish has already failed the test by
// then.
uint64_t SizeOf(Request* r)
{
    return Finish(r) == RequestPending ? 0 : Request::WaitForSize(r);
}

// ---- Paths and queues ----

TEST_F(DriveFixture, CurrentDirectoryIsTheWorkingFolderOnTheDrive)
{
    EXPECT_STREQ(manager->GetCurrentDirectory(), "C:/game");
    ASSERT_NE(manager->GetSearchPath(0), nullptr);
    EXPECT_STREQ(manager->GetSearchPath(0), "C:/game");
    EXPECT_EQ(manager->GetSearchPath(1), nullptr);
}

TEST_F(DriveFixture, FindQueueResolvesDevicesAndFullPaths)
{
    struct Case
    {
        const char* path;
        const char* queueOf; // "C:", "null:" or nullptr
        const char* full;
    };
    // Paths that name no device go to the "null:" queue, yet their full path is still completed:
    // "./a.bin" loses its "./" and gets "C:/game/" in front, while "/top/a.bin" gets only "C:".
    // Device names match in either case but are copied back as written, and backslashes stay
    // backslashes.
    const Case cases[] = {
        {"C:/data/a.bin", "C:", "C:/data/a.bin"},
        {"c:/data/a.bin", "C:", "c:/data/a.bin"},
        {"NULL:x", "null:", "NULL:x"},
        {"D:/x", nullptr, nullptr},
        {"a.bin", "null:", "C:/game/a.bin"},
        {"./a.bin", "null:", "C:/game/a.bin"},
        {".\\a.bin", "null:", "C:/game/a.bin"},
        {"/top/a.bin", "null:", "C:/top/a.bin"},
        {"\\top\\a.bin", "null:", "C:\\top\\a.bin"},
        {"abcdefghijklmnopq:/x", nullptr, nullptr}, // a device name longer than 16
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        char full[64];
        RequestManager* q = manager->FindQueue(c.path, full, sizeof(full));
        if (!c.queueOf)
        {
            EXPECT_EQ(q, nullptr);
            continue;
        }
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q->GetDevice()->PrimaryName(), c.queueOf);
        EXPECT_STREQ(full, c.full);
    }
}

TEST_F(DriveFixture, FindQueueFailsWhenTheFullPathDoesNotFit)
{
    // Twelve bytes hold 11 characters and the terminator: "C:/abcdefgh" has 11 and fits,
    // "C:/abcdefghi" has 12 and does not.
    char full[12];
    EXPECT_NE(manager->FindQueue("C:/abcdefgh", full, sizeof(full)), nullptr);
    EXPECT_EQ(manager->FindQueue("C:/abcdefghi", full, sizeof(full)), nullptr);
    // The current directory alone is 7 characters.
    EXPECT_EQ(manager->FindQueue("abcd", full, sizeof(full)), nullptr);
    // "C:/game", a slash and "abc" are 7 + 1 + 3 = 11 characters, which just fit; "abcd" makes 12.
    EXPECT_NE(manager->FindQueue("abc", full, sizeof(full)), nullptr);

    // An open whose path cannot be resolved finishes at once with -2.
    std::string longPath = "C:/" + std::string(MaxPathLength, 'x');
    Request request;
    // The path has 263 characters. The refusal shows at once in the return value, so no wait is
    // needed before reading the result.
    EXPECT_FALSE(Request::Open(&request, longPath.c_str(), OpenExisting, nullptr, nullptr, 0));
    EXPECT_EQ(request.GetResult(), RequestFailed);
}

TEST_F(DriveFixture, SearchPathListRules)
{
    // Trailing separators of both kinds are cut and the empty entry between two semicolons is
    // dropped. Five paths remain for four places, so "C:/e" is lost.
    EXPECT_TRUE(manager->SetSearchPath("C:/a/;C:/b\\;;C:/c;C:/d;C:/e"));
    EXPECT_STREQ(manager->GetSearchPath(0), "C:/a");
    EXPECT_STREQ(manager->GetSearchPath(1), "C:/b");
    EXPECT_STREQ(manager->GetSearchPath(2), "C:/c");
    EXPECT_STREQ(manager->GetSearchPath(3), "C:/d"); // only the capacity of 4 is kept

    EXPECT_FALSE(manager->RemoveSearchPath("C:/x"));
    EXPECT_FALSE(manager->RemoveSearchPath("c:/a")); // exact match only
    EXPECT_STREQ(manager->GetSearchPath(0), "C:/a");
    // Later entries move up to close the gap, so "C:/c" is now at index 1.
    EXPECT_TRUE(manager->RemoveSearchPath("C:/b"));
    EXPECT_STREQ(manager->GetSearchPath(1), "C:/c");
    // The list held a, c and d. Adding at the front shifts them by one and fills all four places,
    // leaving "C:/d" last.
    EXPECT_TRUE(manager->AddSearchPath("C:/front", true));
    EXPECT_STREQ(manager->GetSearchPath(0), "C:/front");
    EXPECT_STREQ(manager->GetSearchPath(3), "C:/d");

    // An empty list is valid and clears the search paths, unlike the overlong list below, which is
    // refused and keeps the old one.
    EXPECT_TRUE(manager->SetSearchPath(""));
    EXPECT_EQ(manager->GetSearchPath(0), nullptr);
    EXPECT_TRUE(manager->AddSearchPath("C:/only", false));
    EXPECT_STREQ(manager->GetSearchPath(0), "C:/only");

    // A list longer than the path buffer changes nothing.
    EXPECT_FALSE(manager->SetSearchPath(std::string(2000, 'x').c_str()));
    EXPECT_STREQ(manager->GetSearchPath(0), "C:/only");
}

TEST_F(DriveFixture, DevicelessPathTriesTheSearchPathsInOrder)
{
    WriteHostFile("b/both.txt", "from b");
    WriteHostFile("a/both.txt", "from a");
    WriteHostFile("b/only_b.txt", "b");
    ASSERT_TRUE(manager->SetSearchPath("C:/a;C:/b"));

    // The name alone does not say which device holds the file, so the lookup gives the default
    // queue; the drive is found only when the handle opens.
    RequestManager* queue = manager->FindQueue("both.txt");
    ASSERT_EQ(queue, manager->GetDefaultQueue());
    FileHandle both("both.txt", OpenExisting, queue);
    ASSERT_TRUE(both.IsValid());
    EXPECT_EQ(both.size, 6u);
    char name[64];
    // Both copies are 6 bytes long, so the size cannot tell them apart. The name kept by the drive
    // shows that "C:/a", listed first, won.
    ASSERT_TRUE(GetFileName(&both, name, sizeof(name)));
    EXPECT_STREQ(name, "C:/a/both.txt");
    // The handle runs on the drive's queue, whose worker the search started.
    EXPECT_EQ(both.queue, Drive(manager));
    EXPECT_TRUE(Drive(manager)->IsRunning());

    // The file is missing from the first folder, so the search goes on to the second. The leading
    // "./" does not show up in the name.
    FileHandle onlyB("./only_b.txt", OpenExisting, queue);
    ASSERT_TRUE(onlyB.IsValid());
    ASSERT_TRUE(GetFileName(&onlyB, name, sizeof(name)));
    EXPECT_STREQ(name, "C:/b/only_b.txt");

    // Without search paths there is nowhere left to look for a name that has no device.
    ASSERT_TRUE(manager->SetSearchPath(""));
    FileHandle none("both.txt", OpenExisting, queue);
    EXPECT_FALSE(none.IsValid());
}

TEST_F(DriveFixture, NamesAreFoundWithoutRegardToCase)
{
    WriteHostFile("Data/Tracks/Loop.BIN", "1234");
    EXPECT_TRUE(FileExists("C:/data/tracks/loop.bin"));
    EXPECT_TRUE(FileExists("C:\\DATA\\TRACKS\\LOOP.bin"));
    // An exact spelling works as well, with the drive letter in lower case.
    EXPECT_EQ(GetFileSize("c:/Data/Tracks/Loop.BIN"), 4u);
    EXPECT_FALSE(FileExists("C:/data/tracks/missing.bin"));
    EXPECT_FALSE(FileExists("E:/data/tracks/loop.bin"));
    EXPECT_EQ(GetFileSize("E:/data/tracks/loop.bin"), 0u);
    // Nothing leaves the drive root.
    WriteHostFile("game/x.txt", "x");
    // Resolved, this path would name the game/x.txt just written, yet the ".." makes it fail.
    EXPECT_FALSE(FileExists("C:/game/../game/x.txt"));
    // Found through the search path "C:/game"; the next path starts at the drive's top and so has
    // to name the folder itself.
    EXPECT_TRUE(FileExists("./x.txt"));
    EXPECT_TRUE(FileExists("/game/x.txt"));
}

// Each handle is destroyed at the end of its block, before the next mode is tried. The steps build
// on one another: a file that must be missing in one block is created by the next.
TEST_F(DriveFixture, OpenModesFollowTheCreationBits)
{
    RequestManager* drive = Drive(manager);
    WriteHostFile("f.txt", "hello");
    {
        FileHandle h("C:/f.txt", OpenReadWrite | OpenCreateNew, drive);
        EXPECT_FALSE(h.IsValid()); // exists already
    }
    {
        // The file held 5 bytes; the handle already reports the size after truncation.
        FileHandle h("C:/f.txt", OpenReadWrite | OpenTruncate, drive);
        ASSERT_TRUE(h.IsValid());
        EXPECT_EQ(h.size, 0u);
    }
    {
        FileHandle h("C:/g.txt", OpenReadWrite | OpenTruncate, drive);
        EXPECT_FALSE(h.IsValid()); // truncating needs the file
    }
    {
        // The failed truncation above created nothing, so here OpenAlways has to make the file.
        FileHandle h("C:/g.txt", OpenReadWrite | OpenAlways, drive);
        EXPECT_TRUE(h.IsValid());
    }
    {
        FileHandle h("C:/h.txt", OpenExisting, drive);
        EXPECT_FALSE(h.IsValid());
    }
    {
        // The same mode failed on f.txt, which existed; h.txt does not exist, so it is created.
        FileHandle h("C:/h.txt", OpenReadWrite | OpenCreateNew, drive);
        EXPECT_TRUE(h.IsValid());
    }
    EXPECT_EQ(ReadHostFile("h.txt"), "");
}

// ---- Requests on the drive ----

TEST_F(DriveFixture, OpenReadAndCloseThroughRequests)
{
    // Each character is the hex digit of its own offset, so wrong positions show up in the text
    // that was read.
    WriteHostFile("data/blob.bin", "0123456789abcdef");
    Request request;
    EXPECT_EQ(request.GetResult(), RequestNew);
    ASSERT_TRUE(Request::Open(&request, "C:/data/blob.bin", OpenExisting, nullptr, nullptr, 0));
    FileHandle* handle = HandleOf(&request);
    ASSERT_EQ(request.GetResult(), RequestDone);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->size, 16u);

    struct Case
    {
        uint64_t position;
        uint64_t size;
        uint32_t maxTransfer;
        const char* expected;
    };
    // Position 12 of 16 leaves 4 bytes, so asking for 10 gives "cdef". With a limit of 3, the 16
    // bytes need at least six transfers, yet the caller sees one request with the full count.
    const Case cases[] = {
        {0, 16, 0, "0123456789abcdef"},
        {4, 4, 0, "4567"},
        {0, 0, 0, ""},                  // 0 bytes: done on the first step
        {12, 10, 0, "cdef"},            // past the end: what is there
        {0, 16, 3, "0123456789abcdef"}, // chunked by the manager's limit
        {30, 4, 0, ""},                 // starting beyond the end
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The limit belongs to the manager and outlasts a request, so it is set for every case;
        // otherwise the 3 would carry over into the last one.
        manager->SetMaxTransfer(c.maxTransfer);
        char buffer[32] = {};
        Request read;
        ASSERT_TRUE(Request::Read(&read, handle, buffer, c.position, c.size, nullptr, nullptr, 0));
        EXPECT_EQ(SizeOf(&read), std::strlen(c.expected));
        // A short or empty read still ends as done; only the count shows how much arrived.
        EXPECT_EQ(read.GetResult(), RequestDone);
        EXPECT_EQ(std::string(buffer, read.done), c.expected);
    }

    Request close;
    ASSERT_TRUE(Request::Close(&close, handle, nullptr, nullptr, 0));
    EXPECT_EQ(Finish(&close), RequestDone);

    Request missing;
    // Whether the file exists is known only once the request is served, so the call returns true
    // and the failure arrives in the result.
    ASSERT_TRUE(Request::Open(&missing, "C:/data/none.bin", OpenExisting, nullptr, nullptr, 0));
    EXPECT_EQ(HandleOf(&missing), nullptr);
    EXPECT_EQ(missing.GetResult(), RequestFailed);

    Request unmounted;
    // An unknown device is noticed before anything is queued, so here the call itself returns
    // false.
    EXPECT_FALSE(Request::Open(&unmounted, "Q:/data/blob.bin", OpenExisting, nullptr, nullptr, 0));
    EXPECT_EQ(unmounted.GetResult(), RequestFailed);
}

// Atomic because the hook is called where the write is served, while the test reads the count on
// its own thread.
std::atomic<uint32_t> g_writeErrors{0};
bool CountWriteError(uint32_t)
{
    ++g_writeErrors;
    return true;
}

TEST_F(DriveFixture, WritesAndAFailedWriteStillFinishWithOne)
{
    Request open;
    ASSERT_TRUE(Request::Open(&open, "C:/out.bin", OpenReadWrite | OpenAlways, nullptr, nullptr, 0));
    FileHandle* handle = HandleOf(&open);
    ASSERT_NE(handle, nullptr);
    Request write;
    // Writing 6 bytes at position 2 of an empty file leaves two zero bytes in front and a size of
    // 8. The handle's size follows the write.
    ASSERT_TRUE(Request::Write(&write, handle, "abcdef", 2, 6, nullptr, nullptr, 0));
    EXPECT_EQ(SizeOf(&write), 6u);
    EXPECT_EQ(handle->size, 8u);
    EXPECT_EQ(ReadHostFile("out.bin"), std::string("\0\0abcdef", 8));
    Request close;
    Request::Close(&close, handle, nullptr, nullptr, 0);
    Finish(&close);

    // A read-only handle refuses the write: the hook hears of it, the request ends with 1 and 0.
    g_writeErrors = 0;
    manager->SetWriteErrorHook(CountWriteError);
    // A finished request may be used again, as open, write and close are from here on.
    ASSERT_TRUE(Request::Open(&open, "C:/out.bin", OpenExisting, nullptr, nullptr, 0));
    handle = HandleOf(&open);
    ASSERT_NE(handle, nullptr);
    // Without OpenReadWrite the descriptor is read-only, so pwrite fails; DriveDevice::Write calls
    // the hook once and returns 0.
    ASSERT_TRUE(Request::Write(&write, handle, "zz", 0, 2, nullptr, nullptr, 0));
    EXPECT_EQ(Finish(&write), RequestDone);
    EXPECT_EQ(write.done, 0u);
    EXPECT_EQ(g_writeErrors.load(), 1u);
    Request::Close(&close, handle, nullptr, nullptr, 0);
    Finish(&close);
    EXPECT_EQ(ReadHostFile("out.bin"), std::string("\0\0abcdef", 8));
}

TEST_F(DriveFixture, DirectoryOperationsAndFind)
{
    // Drives are indexed from the letter A, so C is 2.
    Device* drive = manager->GetDrive('C' - 'A');
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->CreateDirectory("C:/Saves"));
    WriteHostFile("Saves/One.SAV", "1");
    WriteHostFile("Saves/two.sav", "22");
    WriteHostFile("Saves/notes.txt", "333");

    FindData data;
    std::vector<std::string> found;
    // Both the folder and the pattern differ in case from the names on the host. notes.txt lies in
    // the same folder and must be left out.
    void* find = drive->FindFirst("C:/saves/*.sav", &data);
    ASSERT_NE(find, nullptr);
    // FindFirst has already filled data with the first match, so the body runs before FindNext is
    // asked.
    do
    {
        found.push_back(data.name);
        EXPECT_EQ(data.flags & FindDataDirectory, 0u);
        EXPECT_EQ(data.sizeHigh, 0u);
        // Written this century, in 100 ns since 1601.
        const uint64_t written = (uint64_t(data.writeTimeHigh) << 32) | data.writeTimeLow;
        // The bound lies 855526400 seconds after 1970 in these units. A plain Unix time, left
        // unconverted, would be far below it.
        EXPECT_GT(written, 125000000000000000ull);
    } while (drive->FindNext(find, &data));
    EXPECT_TRUE(drive->FindClose(find));
    // readdir promises no order, so the names are sorted before they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"One.SAV", "two.sav"}));
    // No match gives null, and FindFirst has already freed its record, so there is nothing to
    // close.
    EXPECT_EQ(drive->FindFirst("C:/saves/*.bin", &data), nullptr);

    EXPECT_TRUE(drive->Rename("C:/saves/two.sav", "C:/Saves/three.sav"));
    EXPECT_EQ(ReadHostFile("Saves/three.sav"), "22");
    EXPECT_TRUE(drive->Delete("C:/saves/THREE.sav"));
    // The file went with the call before; letter case makes no difference, so this is the same
    // name again.
    EXPECT_FALSE(drive->Delete("C:/saves/three.sav"));
    // One.SAV and notes.txt are still inside, and rmdir refuses a folder that holds anything. The
    // last call succeeds once both are deleted.
    EXPECT_FALSE(drive->RemoveDirectory("C:/saves")); // not empty
    EXPECT_TRUE(drive->Delete("C:/saves/one.sav"));
    EXPECT_TRUE(drive->Delete("C:/saves/notes.txt"));
    EXPECT_TRUE(drive->RemoveDirectory("C:/saves"));
}

TEST(HostPath, PatternsAndMapping)
{
    EXPECT_TRUE(host::MatchPattern("*.bin", "A.BIN"));
    // The question mark takes "b" and the star takes "def".
    EXPECT_TRUE(host::MatchPattern("a?c*", "abcdef"));
    // The pattern has to cover the whole name, and here "d" is left over.
    EXPECT_FALSE(host::MatchPattern("a?c", "abcd"));
    EXPECT_TRUE(host::MatchPattern("*", ""));
    EXPECT_TRUE(host::MatchPattern("*a*b", "xxaxxb"));
    char out[32];
    // Backslashes become slashes, the "." part is dropped and the drive name gives way to the
    // root.
    EXPECT_TRUE(host::MapToHost("/r", "C:\\a\\.\\b", out, sizeof(out)));
    EXPECT_STREQ(out, "/r/a/b");
    EXPECT_TRUE(host::MapToHost("", "C:", out, sizeof(out)));
    EXPECT_STREQ(out, "/");
    // The first ".." undoes "a"; the second would climb above the root.
    EXPECT_FALSE(host::MapToHost("/r", "C:/a/../../etc", out, sizeof(out)));
    // "/r/" and the 31 digits are 34 characters, too many for a buffer of 32.
    EXPECT_FALSE(host::MapToHost("/r", "C:/0123456789012345678901234567890", out, sizeof(out)));
    // The Unix epoch is 11644473600 seconds after the start of 1601, and a second has 10000000
    // steps of 100 ns.
    EXPECT_EQ(host::ToFileTime(0, 0), 116444736000000000ull);
}

TEST(FileSystemConstants, StoredValues)
{
    struct Case
    {
        const char* name;
        // 64 bits signed, so that -3 and 0xFFFFFFFF both fit in one table without changing value.
        int64_t value;
        int64_t expected;
    };
    // The last row fixes the layout of FindData: the flags, three split times and a split size are
    // nine 32-bit fields, 36 bytes, and the 256-byte name brings it to 292.
    const Case cases[] = {
        {"RequestNew", RequestNew, -3},
        {"RequestFailed", RequestFailed, -2},
        {"RequestCancelled", RequestCancelled, -1},
        {"RequestPending", RequestPending, 0},
        {"RequestDone", RequestDone, 1},
        {"OpenReadWrite", OpenReadWrite, 1},
        {"OpenCreationMask", OpenCreationMask, 6},
        {"OpenExisting", OpenExisting, 0},
        {"OpenCreateNew", OpenCreateNew, 2},
        {"OpenTruncate", OpenTruncate, 4},
        {"OpenAlways", OpenAlways, 6},
        {"OpenSequential", OpenSequential, 8},
        {"OpenUnbuffered", OpenUnbuffered, 16},
        {"FindDataReadOnly", FindDataReadOnly, 1},
        {"FindDataDirectory", FindDataDirectory, 2},
        {"TransferPending", TransferPending, 0xFFFFFFFF},
        {"NoTransferLimit", NoTransferLimit, 0xFFFFFFFF},
        {"MaxPathLength", MaxPathLength, 260},
        {"FindData size", int64_t(sizeof(FindData)), 9 * 4 + 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_STREQ(AllocationTag, "ko::core::filesystem::Manager::Allocate");
}

// Only what a device must provide; everything else keeps the base's answer.
class BareDevice final : public Device
{
public:
    void* Open(const char*, uint32_t, FileHandle**) override { return nullptr; }
    void Close(void*) override {}
    uint32_t Read(void*, void*, uint32_t, Device*, void*) override { return 7; }
    uint64_t Seek(void*, uint64_t, uint32_t, Device*, void*) override { return 0; }
    uint64_t GetSize(void*) override { return 0; }
};

TEST(FileSystemDevice, UnsetOperationsGiveTheBaseAnswers)
{
    BareDevice d;
    int file = 0;
    FindData find{};
    uint32_t bytes = 99;
    // Holds text beforehand so that the check after GetFileName can show that a refused call
    // leaves the buffer alone.
    char name[8] = "keep";
    // Of the calls here that return bool, Mount is the one that succeeds by default; a device
    // without special needs can be mounted as it is.
    EXPECT_TRUE(d.Mount());
    EXPECT_EQ(d.Write(&file, "x", 1, nullptr, nullptr), 0u);
    EXPECT_FALSE(d.SetSize(&file, 10));
    EXPECT_EQ(d.GetPhysicalPosition(&file), 0u);
    EXPECT_EQ(d.GetMaxTransfer(), 0xFFFFFFFFu);
    EXPECT_FALSE(d.Delete("x"));
    EXPECT_FALSE(d.Rename("x", "y"));
    EXPECT_EQ(d.BeginPending(&file), 0u);
    EXPECT_EQ(d.FinishPending(&file, 1, &bytes), 0u);
    EXPECT_EQ(d.PendingContext(&file), nullptr);
    EXPECT_EQ(d.FindFirst("*", &find), nullptr);
    EXPECT_FALSE(d.FindNext(nullptr, &find));
    EXPECT_FALSE(d.FindClose(nullptr));
    EXPECT_FALSE(d.CreateDirectory("x"));
    EXPECT_FALSE(d.RemoveDirectory("x"));
    EXPECT_FALSE(d.GetFileName(&file, name, sizeof name));
    EXPECT_STREQ(name, "keep");
    EXPECT_STREQ(d.PrimaryName(), "");
}

TEST(FileSystemDevice, NamesAreTheDevicesOwnCopies)
{
    BareDevice d;
    char given[32] = "Disk:";
    ASSERT_TRUE(d.AddName(given));
    // Overwrites the caller's buffer. A device that kept only the pointer would now report
    // "gone:".
    std::strcpy(given, "gone:");
    EXPECT_STREQ(d.PrimaryName(), "Disk:") << "the device must keep its own copy of the name";
    EXPECT_TRUE(d.HasName("DISK:"));
    EXPECT_FALSE(d.HasName("gone:"));
    // The longest name allowed; one more character is refused below.
    const std::string fifteen(15, 'n');
    EXPECT_TRUE(d.AddName(fifteen.c_str()));
    EXPECT_FALSE(d.AddName((fifteen + "n").c_str())) << "names hold at most 15 characters";
    EXPECT_FALSE(d.AddName(nullptr));
    EXPECT_TRUE(d.HasName(fifteen.c_str()));
    EXPECT_STREQ(d.PrimaryName(), "Disk:") << "later names do not replace the primary one";
    // Unmounting drops the names as well, so no primary name is left.
    d.Unmount();
    EXPECT_STREQ(d.PrimaryName(), "");
}

TEST_F(DriveFixture, DrivePathsHoldAtMost260Characters)
{
    // "C:/" + folders of 99 characters and a file name that brings the path to 260.
    const std::string folder(99, 'f');
    // The drive prefix takes 3 characters, the two folders with their slashes 200, and the file
    // name the remaining 57.
    const std::string relative = folder + "/" + folder + "/" + std::string(260 - 3 - 200, 'n');
    const std::string longest = "C:/" + relative;
    ASSERT_EQ(longest.size(), 260u);
    WriteHostFile(relative, "abc");
    // The path one character too long also exists on the host, so its refusal below can only come
    // from the length check.
    WriteHostFile(relative + "x", "abcd");
    RequestManager* drive = Drive(manager);
    FileHandle fits(longest.c_str(), OpenExisting, drive);
    ASSERT_TRUE(fits.IsValid());
    EXPECT_EQ(fits.size, 3u);
    char name[300];
    ASSERT_TRUE(GetFileName(&fits, name, sizeof name));
    EXPECT_EQ(std::string(name), longest) << "the record keeps the whole path";
    fits.Close();
    FileHandle over((longest + "x").c_str(), OpenExisting, drive);
    EXPECT_FALSE(over.IsValid()) << "261 characters are refused although the file exists";
    // From the drive's top the "C:" counts too.
    FileHandle topFits(("/" + relative).c_str(), OpenExisting, drive);
    // The slash and the relative path are 258 characters; with "C:" counted that is 260, the most
    // allowed. One more makes 261.
    EXPECT_TRUE(topFits.IsValid());
    topFits.Close();
    FileHandle topOver(("/" + relative + "x").c_str(), OpenExisting, drive);
    EXPECT_FALSE(topOver.IsValid());
    // Other path operations go through the same check. The file being read back afterwards shows
    // that nothing was deleted.
    EXPECT_FALSE(Drive(manager)->GetDevice()->Delete((longest + "x").c_str()));
    EXPECT_EQ(ReadHostFile(relative + "x"), "abcd");
}

TEST_F(DriveFixture, ASearchOutsideTheDriveFindsNothing)
{
    FindData find{};
    Device* drive = Drive(manager)->GetDevice();
    EXPECT_EQ(drive->FindFirst("C:/../*", &find), nullptr);
    // "game" is undone by the first "..", and the second one leaves the root.
    EXPECT_EQ(drive->FindFirst("C:/game/../../*", &find), nullptr);
    // The folder part alone is 264 characters, so FindFirst gives up before it allocates a record.
    EXPECT_EQ(drive->FindFirst(("C:/" + std::string(MaxPathLength, 'p') + "/*").c_str(), &find), nullptr);
}

// The engine's default allocator is the memory pass's arena, gone between passes and after the
// last: the file system's memory does not come from it, so a manager can be made and used then.
class RefusingAllocator : public CoreAllocator
{
public:
    MemoryBlocks* AllocateBlocks(MemoryBlocks* out, const MemoryRequirements*, const char*) override
    {
        // Counts the request and then hands back an empty block. A file system that used this
        // allocator would show up in the count.
        ++asked;
        *out = MemoryBlocks{};
        return out;
    }
    void FreeBlocks(MemoryBlocks) override { ++freed; }
    uint32_t asked = 0, freed = 0;
};

TEST(FileSystemManager, ImplicitCreationStandsApartFromTheEnginesDefaultAllocator)
{
    // A manager left over from another test would simply be returned by GetInstance, and its
    // creation would go unchecked.
    ASSERT_EQ(Manager::Peek(), nullptr);
    // Kept so that the engine's own allocator can be put back before the next test.
    CoreAllocator* engine = ko::core::GetDefaultAllocator();
    RefusingAllocator refusing;
    ko::core::SetDefaultAllocator(&refusing);
    // The second pass shows that a manager can be created again after Destroy.
    for (int pass = 0; pass < 2; ++pass)
    {
        Manager* manager = Manager::GetInstance();
        ASSERT_NE(manager, nullptr) << "pass " << pass;
        EXPECT_NE(manager->GetAllocator(), static_cast<IAllocator*>(&refusing));
        EXPECT_EQ(manager->GetAllocator(), Manager::DefaultAllocator());
        EXPECT_TRUE(manager->SetSearchPath("C:/a;C:/b"));
        EXPECT_STREQ(manager->GetSearchPath(1), "C:/b");
        Manager::Destroy();
        EXPECT_EQ(Manager::Peek(), nullptr);
    }
    ko::core::SetDefaultAllocator(engine);
    EXPECT_EQ(refusing.asked, 0u);
    EXPECT_EQ(refusing.freed, 0u);
}

TEST(FileSystemManager, ImplicitCreationUsesTheDefaults)
{
    ASSERT_EQ(Manager::Peek(), nullptr);
    Manager* manager = Manager::GetInstance();
    ASSERT_NE(manager, nullptr);
    // A second call returns the existing manager rather than making another.
    EXPECT_EQ(Manager::GetInstance(), manager);
    ThreadParameters defaults;
    ThreadParametersInit(defaults);
    // Workers run two steps above the default thread priority.
    EXPECT_EQ(manager->GetWorkerParameters().priority, defaults.priority + 2);
    EXPECT_EQ(manager->GetSearchPathCapacity(), 4u);
    EXPECT_EQ(manager->GetAllocator(), Manager::DefaultAllocator());
    EXPECT_STREQ(manager->GetDefaultQueue()->GetDevice()->PrimaryName(), "null:");
    EXPECT_EQ(manager->GetSeekOrdering(), 0u);
    EXPECT_EQ(manager->GetMaxTransfer(), NoTransferLimit);
    // The null device opens nothing.
    FileHandle h("null:anything", OpenExisting, manager->GetDefaultQueue());
    EXPECT_FALSE(h.IsValid());
    Manager::Destroy();
    EXPECT_EQ(Manager::Peek(), nullptr);
}

// ---- Queue behaviour, on a device the test controls ----

// Files are byte patterns of a given size; reads can be held at a gate so the test decides
// what is queued while the worker is busy, and every served read is logged.
class ScriptedDevice final : public Device
{
public:
    struct File
    {
        uint64_t size;
        uint64_t physical;
        uint64_t position;
        uint32_t tag;
    };

    void* Open(const char* path, uint32_t, FileHandle**) override
    {
        const char* colon = std::strchr(path, ':');
        const char* name = colon ? colon + 1 : path;
        auto* f = new File{1000, 0, 0, 0};
        // The digits after the colon become the tag: "seq:7" gives 7. The tag identifies the file
        // in the log, in the bytes read and in its place on the medium.
        f->tag = uint32_t(std::strtoul(name, nullptr, 10));
        f->physical = uint64_t(f->tag) * 100000;
        return f;
    }
    void Close(void* file) override { delete static_cast<File*>(file); }
    uint32_t Read(void* file, void* buffer, uint32_t size, Device*, void*) override
    {
        auto* f = static_cast<File*>(file);
        {
            // The worker appends while the test may be copying the log. The lock is dropped before
            // the gate, so Log can be called while the worker is held.
            std::lock_guard<std::mutex> hold(logLock);
            log.push_back(f->tag);
        }
        // exchange disarms the gate as it tests it, so one arming holds one read. The tag is
        // logged by then, which is why a held read comes first in the log.
        if (gateArmed.exchange(false))
        {
            // Tells the test that the worker is inside the read before it blocks; from then on
            // queued requests stay queued.
            SemaphorePost(entered, 1);
            SemaphoreWait(gate);
        }
        // Neither fills the buffer nor moves the position. FinishPending later adds the bytes
        // remembered here.
        if (pendingReads > 0)
        {
            --pendingReads;
            pendingBytes = size;
            return TransferPending;
        }
        // Tested first because the subtraction would wrap around for a position past the end.
        const uint64_t left = f->position < f->size ? f->size - f->position : 0;
        const uint32_t n = uint32_t(left < size ? left : size);
        // Fills with the tag, so the contents show which file was read.
        std::memset(buffer, int(f->tag), n);
        f->position += n;
        return n;
    }
    uint64_t Seek(void* file, uint64_t position, uint32_t, Device*, void*) override
    {
        return static_cast<File*>(file)->position = position;
    }
    uint64_t GetSize(void* file) override { return static_cast<File*>(file)->size; }
    uint64_t GetPhysicalPosition(void* file) override { return static_cast<File*>(file)->physical; }
    uint32_t GetMaxTransfer() override { return maxTransfer; }
    // An arbitrary token; FinishPending checks that the same one comes back.
    uint32_t BeginPending(void*) override { return 77; }
    uint32_t FinishPending(void* file, uint32_t token, uint32_t* bytes) override
    {
        EXPECT_EQ(token, 77u);
        auto* f = static_cast<File*>(file);
        f->position += pendingBytes;
        *bytes = pendingBytes;
        ++finished;
        return 1;
    }
    RequestManager* PendingContext(void*) override { return pendingQueue; }

    // Returns a copy taken under the lock, so the caller can compare it while the worker goes on.
    std::vector<uint32_t> Log()
    {
        std::lock_guard<std::mutex> hold(logLock);
        return log;
    }

    std::mutex logLock;
    std::vector<uint32_t> log;
    // Set by the test's thread and cleared by the worker, hence atomic.
    std::atomic<bool> gateArmed{false};
    Semaphore gate;
    Semaphore entered;
    uint32_t maxTransfer = NoTransferLimit;
    int pendingReads = 0;
    uint32_t pendingBytes = 0;
    int finished = 0;
    RequestManager* pendingQueue = nullptr;
};

class QueueFixture : public DriveFixture
{
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        SemaphoreInit(device.gate, 0);
        SemaphoreInit(device.entered, 0);
        // Named before it is added, because the paths made by OpenTag find it as "seq:".
        device.AddName("seq:");
        queue = manager->AddDevice(&device, 0);
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override
    {
        // The handles go first, while the queue and the device that their records belong to still
        // exist.
        for (FileHandle* h : handles)
            delete h;
        DriveFixture::TearDown();
    }
    FileHandle* OpenTag(uint32_t tag)
    {
        // Mode 0 is OpenExisting. The handle is kept in the list, so tests need not delete it.
        auto* h = new FileHandle(("seq:" + std::to_string(tag)).c_str(), 0, queue);
        handles.push_back(h);
        return h;
    }
    // Queues a read that holds the worker until Release.
    void HoldWorker(Request* request, char* buffer)
    {
        // Armed before the read is queued; otherwise the worker could be past the check already.
        device.gateArmed = true;
        // The large priority puts this read ahead of anything else a test may have queued.
        ASSERT_TRUE(Request::Read(request, OpenTag(99), buffer, 0, 1, nullptr, nullptr, 1000000));
        // Once this returns, the worker is inside the device and takes nothing more until Release.
        ASSERT_GE(SemaphoreWait(device.entered, DeadlineAfterMs(10000)), 0);
    }
    void Release() { SemaphorePost(device.gate, 1); }

    ScriptedDevice device;
    RequestManager* queue = nullptr;
    std::vector<FileHandle*> handles;
};

struct CallbackCount
{
    // Atomic because callbacks run on the worker or, after a cancel, on the cancelling thread.
    std::atomic<int> calls{0};
};
void CountCallback(Request* request)
{
    ++static_cast<CallbackCount*>(request->userData)->calls;
}

TEST_F(QueueFixture, LargerPrioritiesAreServedFirst)
{
    Request hold;
    char holdBuffer[1];
    HoldWorker(&hold, holdBuffer);
    Request requests[4];
    char buffers[4][4];
    // The two fives, tags 2 and 4, keep the order in which they were queued; then come 0 (tag 1)
    // and -3 (tag 3).
    const int32_t priorities[4] = {0, 5, -3, 5};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Request::Read(&requests[i], OpenTag(uint32_t(i + 1)), buffers[i], 0, 4, nullptr, nullptr,
                                  priorities[i]));
    // The held read has been taken by the worker and no longer counts as queued.
    EXPECT_EQ(queue->QueuedCount(), 4u);
    Release();
    for (Request& r : requests)
        EXPECT_EQ(Finish(&r), RequestDone);
    EXPECT_EQ(device.Log(), (std::vector<uint32_t>{99, 2, 4, 1, 3}));
}

TEST_F(QueueFixture, CancelOfAQueuedRequestCallsBackOnceAndATakenOneKeepsItsResult)
{
    CallbackCount queuedCount;
    CallbackCount takenCount;
    Request taken;
    char takenBuffer[1];
    // Does by hand what HoldWorker does, because this read needs a callback of its own.
    device.gateArmed = true;
    ASSERT_TRUE(Request::Read(&taken, OpenTag(7), takenBuffer, 0, 1, CountCallback, &takenCount, 0));
    ASSERT_GE(SemaphoreWait(device.entered, DeadlineAfterMs(10000)), 0);

    Request queued;
    char queuedBuffer[4];
    ASSERT_TRUE(Request::Read(&queued, OpenTag(8), queuedBuffer, 0, 4, CountCallback, &queuedCount, 0));
    // The worker is held at the gate, so the callback counted below must have run inside Cancel.
    EXPECT_EQ(Request::Cancel(&queued), RequestCancelled);
    EXPECT_EQ(queued.GetResult(), RequestCancelled);
    EXPECT_EQ(queuedCount.calls.load(), 1);
    EXPECT_EQ(Request::Cancel(&queued), RequestCancelled); // finished: nothing more happens
    EXPECT_EQ(queuedCount.calls.load(), 1);

    // The worker already has this request, so Cancel leaves it running and reports it as pending.
    EXPECT_EQ(Request::Cancel(&taken), RequestPending);
    EXPECT_EQ(Request::Wait(&taken, 0), RequestPending); // a deadline of 0 does not wait
    Release();
    EXPECT_EQ(Finish(&taken), RequestDone);
    EXPECT_EQ(Request::Cancel(&taken), RequestDone);
    EXPECT_EQ(takenCount.calls.load(), 1);
    EXPECT_EQ(queuedCount.calls.load(), 1);
    // Tag 8 is missing: the cancelled request never reached the device.
    EXPECT_EQ(device.Log(), (std::vector<uint32_t>{7}));
}

void NoteInFlight(Request* request)
{
    *static_cast<uint32_t*>(request->userData) = RequestsInFlight();
}

// The count falls back to `count` once the worker has returned from the last callback.
bool InFlightSettlesTo(uint32_t count)
{
    const uint32_t deadline = DeadlineAfterMs(5000);
    while (RequestsInFlight() != count)
    {
        if (DeadlinePassed(deadline))
            return false;
        // Sleeps between checks instead of spinning, so the worker gets time to finish.
        platform::SleepMs(1);
    }
    return true;
}

TEST_F(QueueFixture, ARequestIsInFlightFromItsStartUntilItsCallbackReturned)
{
    // Another test's request left behind would count here too.
    const uint32_t base = RequestsInFlight();
    Request hold;
    char holdBuffer[1];
    HoldWorker(&hold, holdBuffer);
    EXPECT_EQ(RequestsInFlight(), base + 1); // being served
    Request queued[2];
    char buffers[2][4];
    uint32_t seen[2] = {};
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(Request::Read(&queued[i], OpenTag(i + 1), buffers[i], 0, 4, NoteInFlight, &seen[i], 0));
    // The held read and the two queued ones.
    EXPECT_EQ(RequestsInFlight(), base + 3);

    EXPECT_EQ(Request::Cancel(&queued[0]), RequestCancelled);
    EXPECT_EQ(seen[0], base + 3) << "a cancelled request counts while its callback runs";
    EXPECT_EQ(RequestsInFlight(), base + 2);
    Request refused;
    // A null handle is refused at the call, so the request never gets as far as a worker.
    EXPECT_FALSE(Request::Read(&refused, nullptr, buffers[0], 0, 4, nullptr, nullptr, 0));
    EXPECT_EQ(RequestsInFlight(), base + 2) << "a request refused at once is not left counted";

    Release();
    EXPECT_EQ(Finish(&queued[1]), RequestDone);
    EXPECT_EQ(Finish(&hold), RequestDone);
    // Finish can return while the worker is still in or just after the callback, so the count is
    // polled, not read once.
    ASSERT_TRUE(InFlightSettlesTo(base)) << RequestsInFlight();
    EXPECT_EQ(seen[1], base + 1) << "the worker's callback runs with its own request counted";

    // A finished request used again counts once more, and once only.
    ASSERT_TRUE(Request::Read(&queued[0], OpenTag(3), buffers[0], 0, 4, NoteInFlight, &seen[0], 0));
    EXPECT_EQ(Finish(&queued[0]), RequestDone);
    ASSERT_TRUE(InFlightSettlesTo(base)) << RequestsInFlight();
    // The request counts as one again; a leftover from its cancelled first use would make it base
    // + 2.
    EXPECT_EQ(seen[0], base + 1);
}

// The worker holds each request the set delay before it serves it.
TEST_F(QueueFixture, AServeDelayHoldsEveryRequestBeforeItIsServed)
{
    manager->SetServeDelay(30);
    Request request;
    char buffer[4];
    const uint64_t start = platform::CounterNs();
    ASSERT_TRUE(Request::Read(&request, OpenTag(1), buffer, 0, 4, nullptr, nullptr, 0));
    EXPECT_EQ(Finish(&request), RequestDone);
    // The delay is given in milliseconds, the counter in nanoseconds: 30 ms is 30000000 ns.
    EXPECT_GE(platform::CounterNs() - start, 30000000ull);
    manager->SetServeDelay(0);
    EXPECT_EQ(manager->GetServeDelay(), 0u);
}

TEST_F(QueueFixture, WaitWithADeadlineReturnsPendingWhenItPasses)
{
    Request hold;
    char holdBuffer[1];
    HoldWorker(&hold, holdBuffer);
    // Running out of time does not end the request. It is still held here and finishes after
    // Release.
    EXPECT_EQ(Request::Wait(&hold, DeadlineAfterMs(20)), RequestPending);
    Release();
    EXPECT_EQ(Request::Wait(&hold, DeadlineAfterMs(10000)), RequestDone);
}

TEST_F(QueueFixture, APartlyDoneReadGoesBackToTheFrontOfItsPriority)
{
    // Splits the 1000-byte read into chunks of 400, 400 and 200.
    device.maxTransfer = 400;
    Request hold;
    char holdBuffer[1];
    HoldWorker(&hold, holdBuffer);
    Request big;
    Request small;
    Request urgent;
    std::vector<char> bigBuffer(1000);
    char smallBuffer[4];
    char urgentBuffer[4];
    ASSERT_TRUE(Request::Read(&big, OpenTag(1), bigBuffer.data(), 0, 1000, nullptr, nullptr, 0));
    ASSERT_TRUE(Request::Read(&small, OpenTag(2), smallBuffer, 0, 4, nullptr, nullptr, 0));
    Release();
    EXPECT_EQ(SizeOf(&big), 1000u);
    EXPECT_EQ(SizeOf(&small), 4u);
    // The big read's three chunks run before the request behind it of the same priority.
    EXPECT_EQ(device.Log(), (std::vector<uint32_t>{99, 1, 1, 1, 2}));
    // The last byte carries the tag, so the third chunk landed at the end of the buffer.
    EXPECT_EQ(bigBuffer[999], 1);

    // Raising a queued request's priority moves it ahead.
    device.log.clear();
    HoldWorker(&hold, holdBuffer);
    ASSERT_TRUE(Request::Read(&small, OpenTag(2), smallBuffer, 0, 4, nullptr, nullptr, 0));
    ASSERT_TRUE(Request::Read(&urgent, OpenTag(3), urgentBuffer, 0, 4, nullptr, nullptr, 0));
    // Both reads have priority 0 and would run as 2, 3; raising the later one turns that into 3,
    // 2.
    Request::SetPriority(&urgent, 10);
    Release();
    Finish(&small);
    Finish(&urgent);
    EXPECT_EQ(device.Log(), (std::vector<uint32_t>{99, 3, 2}));
}

TEST_F(QueueFixture, SeekOrderingSweepsOneWay)
{
    manager->SetSeekOrdering(1);
    // Tag t lies at t * 100000 on the medium.
    Request first;
    char b[4];
    ASSERT_TRUE(Request::Read(&first, OpenTag(5), b, 0, 1, nullptr, nullptr, 0));
    Finish(&first);
    // Tag 5 lies at 5 * 100000, and the queue remembers that place as the start of the next sweep.
    EXPECT_EQ(queue->GetLastPhysicalPosition(), 500000u);

    device.log.clear();
    Request hold;
    char holdBuffer[1];
    device.gateArmed = true;
    ASSERT_TRUE(Request::Read(&hold, OpenTag(6), holdBuffer, 0, 1, nullptr, nullptr, 0));
    ASSERT_GE(SemaphoreWait(device.entered, DeadlineAfterMs(10000)), 0);
    // Last place is now 600000. Queued far (9), near-behind (2), near-ahead (7): the queue sorts
    // by place, and the pick skips what lies behind the last place.
    Request far, behind, ahead;
    char fb[4], bb[4], ab[4];
    ASSERT_TRUE(Request::Read(&far, OpenTag(9), fb, 0, 1, nullptr, nullptr, 0));
    ASSERT_TRUE(Request::Read(&behind, OpenTag(2), bb, 0, 1, nullptr, nullptr, 0));
    ASSERT_TRUE(Request::Read(&ahead, OpenTag(7), ab, 0, 1, nullptr, nullptr, 0));
    Release();
    Finish(&far);
    Finish(&behind);
    Finish(&ahead);
    // From 600000 the sweep takes 700000 and then 900000. Only when nothing lies ahead does it go
    // back to 200000.
    EXPECT_EQ(device.Log(), (std::vector<uint32_t>{6, 7, 9, 2}));
}

TEST_F(QueueFixture, PendingTransfersFinishOnThePendingQueue)
{
    ScriptedDevice other;
    SemaphoreInit(other.gate, 0);
    SemaphoreInit(other.entered, 0);
    other.AddName("other:");
    RequestManager* otherQueue = manager->AddDevice(&other, 0);
    device.pendingQueue = otherQueue;
    // Only the first read goes pending; the next one is served directly.
    device.pendingReads = 1;
    // Makes two chunks of the read: 600 bytes that go pending and 400 that are read at once.
    // Together they give the 1000 checked below.
    device.maxTransfer = 600;
    Request read;
    std::vector<char> buffer(1000);
    ASSERT_TRUE(Request::Read(&read, OpenTag(4), buffer.data(), 0, 1000, nullptr, nullptr, 0));
    EXPECT_EQ(SizeOf(&read), 1000u);
    EXPECT_EQ(read.GetResult(), RequestDone);
    EXPECT_EQ(device.finished, 1);
    // Nothing was queued there by the test itself; the pending transfer alone started this worker.
    EXPECT_TRUE(otherQueue->IsRunning());
    // The first chunk went pending (its bytes are counted, not copied); the rest was read.
    EXPECT_EQ(buffer[999], 4);
    // Must happen before other goes out of scope, since its queue still refers to it. Removing the
    // queue a second time is refused.
    EXPECT_TRUE(manager->RemoveDevice(otherQueue));
    EXPECT_FALSE(manager->RemoveDevice(otherQueue));
}
} // namespace
} // namespace ko::core::filesystem
