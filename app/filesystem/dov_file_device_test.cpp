/*
 * Tests the disk device through the asynchronous file system, with small files in a scratch
 * folder. The fixture mounts one device, and its helpers start a request on a shared operation,
 * wait for it and hand back the result, so each test reads as plain sequential calls. The error
 * handler leaves its last code and a count in two globals, which SetUp resets. The path test calls
 * the static conversion directly, and the last two tests go through FileSystemHost instead of the
 * fixture.
 */
#include "app/filesystem/dov_file_device.h"
#include "app/filesystem/dov_file_operation.h"
#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/file_system_host.h"
#include "app/filesystem/file_system_test_support.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using dovtest::TempFolder;

namespace
{
// The handler is a plain function and has no object to write to, hence globals. They are atomic
// because requests can run on the device's thread while the test reads the values.
std::atomic<int> g_lastError{-1};
std::atomic<int> g_errorCount{0};

bool RecordError(uint32_t operation)
{
    g_lastError = int(operation);
    ++g_errorCount;
    return true;
}

TEST(DovFileDevicePaths, DevicePathsBecomeDrivePaths)
{
    struct Case
    {
        const char* devicePath;
        const char* systemPath; // null: no path
    };
    const Case cases[] = {
        {"/C/Games/Data/x.bin", "C:\\Games\\Data\\x.bin"},
        {"/home/a/game/x.bin", "home:\\a\\game\\x.bin"},
        {"///srv/share/x", "\\\\srv\\share\\x"}, // the network form, used as it stands
        {"/C/", "C:\\"},
        {"/C", nullptr}, // no separator after the drive
        {"/", nullptr},
        {"", nullptr},
        {"//x", nullptr}, // an empty drive
    };
    for (const Case& c : cases)
    {
        char out[DovSystemPathSize];
        const bool ok = DovFileDevice::BuildSystemPath(c.devicePath, out, sizeof out);
        EXPECT_EQ(ok, c.systemPath != nullptr) << c.devicePath;
        if (ok && c.systemPath)
        {
            EXPECT_STREQ(out, c.systemPath) << c.devicePath;
        }
    }
    char out[DovSystemPathSize];
    const std::string longest = "/C/" + std::string(257, 'a'); // "C:\" + 257 = 260 characters
    EXPECT_TRUE(DovFileDevice::BuildSystemPath(longest.c_str(), out, sizeof out));
    // One more character makes 261, which needs 262 bytes with its terminator, one over
    // DovSystemPathSize.
    EXPECT_FALSE(DovFileDevice::BuildSystemPath((longest + "a").c_str(), out, sizeof out));
}

// A file system with the disk device mounted as "p_hdd" over a scratch folder.
class FileDeviceTest : public ::testing::Test
{
protected:
    // Initialise takes the text that is put before a path without a colon, while SetDataRoot takes
    // a device path without the device name. The data root is set before the mount, so the device
    // is ready when its thread starts.
    void SetUp() override
    {
        g_errorCount = 0;
        g_lastError = -1;
        folder.MakeFolder("Data");
        folder.Write("Data/Track.BIN", dovtest::Pattern(1000));
        fs = std::make_unique<DovFileSystem>();
        fs->Initialise(folder.Root().c_str());
        ASSERT_TRUE(device.SetDataRoot((folder.Path() + "/").c_str()));
        ASSERT_NE(fs->MountDevice(&device, "p_hdd", &RecordError), 0u);
    }
    // Shutdown waits for the device thread to end, so no request can still be using the device
    // when the members are destroyed.
    void TearDown() override
    {
        fs->Shutdown();
        fs->Release();
    }

    // The path may be a temporary string, since the file system copies it into the request before
    // Open returns. A failed open gives null, and the result tells why.
    void* OpenFile(const std::string& path, uint32_t mode, int32_t* result = nullptr)
    {
        op.Open(path.c_str(), mode, 0);
        dovtest::Await(op);
        if (result)
            *result = op.Result();
        return op.Result() == DovResultOk ? op.File() : nullptr;
    }
    // One request makes the device seek and then read. The byte count comes from the operation's
    // value, which is 0 when either step fails.
    int32_t ReadAt(void* file, uint64_t position, void* buffer, uint32_t size, uint32_t* bytes = nullptr)
    {
        op.Read(&device, file, position, buffer, size, 0);
        dovtest::Await(op);
        if (bytes)
            *bytes = uint32_t(op.Value());
        return op.Result();
    }
    int32_t CloseFile(void* file)
    {
        op.Close(&device, file, 0);
        dovtest::Await(op);
        return op.Result();
    }

    // Members are destroyed in reverse order: the operation and the file system go before the
    // device and the folder they work on.
    TempFolder folder;
    DovFileDevice device;
    std::unique_ptr<DovFileSystem> fs;
    DovFileOperation op;
};

TEST_F(FileDeviceTest, OpensByRelativeOrFullPathInAnyCase)
{
    void* relative = OpenFile("data/track.bin", DovModeStream);
    ASSERT_NE(relative, nullptr);
    void* full = OpenFile("P_HDD:" + folder.Path() + "/DATA/TRACK.bin", DovModeRead);
    ASSERT_NE(full, nullptr);
    // Two opens of one file take two records, each with its own handle and position.
    EXPECT_NE(relative, full);
    EXPECT_EQ(device.OpenFileCount(), 2u);

    uint8_t a[10], b[10];
    uint32_t bytes = 0;
    ASSERT_EQ(ReadAt(relative, 500, a, 10, &bytes), DovResultOk);
    EXPECT_EQ(bytes, 10u);
    ASSERT_EQ(ReadAt(full, 500, b, 10), DovResultOk);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 10), dovtest::Pattern(10, 500));
    EXPECT_EQ(std::vector<uint8_t>(b, b + 10), dovtest::Pattern(10, 500));

    uint64_t size = 0;
    EXPECT_EQ(device.GetSize(relative, &size), DovResultOk);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(CloseFile(relative), DovResultOk);
    EXPECT_EQ(CloseFile(full), DovResultOk);
    EXPECT_EQ(device.OpenFileCount(), 0u);
}

TEST_F(FileDeviceTest, AReadAtTheCurrentPositionIssuesNoSeek)
{
    void* file = OpenFile("Data/Track.BIN", DovModeRead);
    ASSERT_NE(file, nullptr);
    uint8_t buffer[100];
    ASSERT_EQ(ReadAt(file, 0, buffer, 100), DovResultOk);
    ASSERT_EQ(ReadAt(file, 100, buffer, 100), DovResultOk);
    // The open starts at position 0 and the first read leaves it at 100, so both reads find the
    // file where they need it.
    EXPECT_EQ(device.SystemSeekCount(), 0u);
    // The position is 200 by now, so going back to 50 takes the first system seek.
    ASSERT_EQ(ReadAt(file, 50, buffer, 10), DovResultOk);
    EXPECT_EQ(device.SystemSeekCount(), 1u);
    EXPECT_EQ(buffer[0], dovtest::PatternByte(50));

    // Reading past the end is a short read, not a failure.
    uint32_t bytes = 0;
    ASSERT_EQ(ReadAt(file, 990, buffer, 100, &bytes), DovResultOk);
    // The file has 1000 bytes, so 10 remain from 990 on.
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(CloseFile(file), DovResultOk);
}

TEST_F(FileDeviceTest, AMissingFileFailsAfterTheErrorPause)
{
    const uint64_t start = platform::CounterNs();
    int32_t result = 0;
    EXPECT_EQ(OpenFile("Data/missing.bin", DovModeRead, &result), nullptr);
    EXPECT_EQ(result, DovResultFailed);
    // The device pauses for 5 ms; the bound of 4 ms, in nanoseconds, leaves some room for timer
    // granularity.
    EXPECT_GE(platform::CounterNs() - start, 4000000u);
    EXPECT_EQ(g_lastError.load(), int(DovErrorOpen));
}

TEST_F(FileDeviceTest, PathsOutsideTheRootFail)
{
    TempFolder outside;
    outside.Write("secret.bin", dovtest::Pattern(10));
    const std::string paths[] = {
        "../" + outside.Path().substr(5) + "/secret.bin", // climbs out of the root
        "Data/../Data/Track.BIN",                         // ".." is never taken
        "p_hdd:" + outside.Path() + "/secret.bin",        // a device path elsewhere
        "p_hdd://" + outside.Path() + "/secret.bin",      // the same as a network path
    };
    for (const std::string& path : paths)
    {
        int32_t result = 0;
        EXPECT_EQ(OpenFile(path, DovModeRead, &result), nullptr) << path;
        EXPECT_EQ(result, DovResultFailed) << path;
    }
    // A network-form path that leads back under the root opens as it stands.
    void* file = OpenFile("p_hdd://" + folder.Path() + "/Data/Track.BIN", DovModeRead);
    // After the colon the path starts with three slashes. BuildSystemPath drops the first, and the
    // pair that is left marks the network form.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CloseFile(file), DovResultOk);
}

TEST_F(FileDeviceTest, SixteenFilesAtMostAndOnlyLiveRecordsAccepted)
{
    std::vector<void*> files;
    for (uint32_t i = 0; i < DovFileRecordCount; ++i)
    {
        files.push_back(OpenFile("Data/Track.BIN", DovModeRead));
        ASSERT_NE(files.back(), nullptr);
    }
    int32_t result = 0;
    // The pool is empty, so this open fails although the file exists.
    EXPECT_EQ(OpenFile("Data/Track.BIN", DovModeRead, &result), nullptr);
    EXPECT_EQ(result, DovResultFailed);

    EXPECT_EQ(CloseFile(files[3]), DovResultOk);
    // A closed record, a pointer into the middle of one and a stranger are all refused.
    uint8_t buffer[4];
    EXPECT_EQ(ReadAt(files[3], 0, buffer, 4), DovResultFailed);
    EXPECT_EQ(CloseFile(files[3]), DovResultFailed);
    // Four bytes into a record is inside the array but not at the start of an element, so
    // CheckRecord refuses it.
    EXPECT_EQ(ReadAt(static_cast<uint8_t*>(files[0]) + 4, 0, buffer, 4), DovResultFailed);
    int stranger = 0;
    EXPECT_EQ(ReadAt(&stranger, 0, buffer, 4), DovResultFailed);
    EXPECT_EQ(g_lastError.load(), int(DovErrorSeek)); // a read starts with its seek

    void* again = OpenFile("Data/Track.BIN", DovModeRead);
    // The free stack hands out the index pushed last, so the record closed above comes back at the
    // same address.
    EXPECT_EQ(again, files[3]);
    files[3] = again;
    // Slot 3 now holds the reopened file, so all sixteen records are live and each closes once.
    for (void* file : files)
        EXPECT_EQ(CloseFile(file), DovResultOk);
}

TEST_F(FileDeviceTest, CreationModesAndWrites)
{
    int32_t result = 0;
    // Create new: only when absent (in any case).
    EXPECT_EQ(OpenFile("Data/track.bin", DovModeReadWrite | DovModeCreateNew, &result), nullptr);
    // The name is absent, so create new succeeds here, while the open above fails on the existing
    // Track.BIN.
    void* created = OpenFile("Data/new.bin", DovModeReadWrite | DovModeCreateNew);
    ASSERT_NE(created, nullptr);
    const std::vector<uint8_t> bytes = dovtest::Pattern(64);
    op.Write(&device, created, 0, bytes.data(), 64, 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultOk);
    EXPECT_EQ(op.Value(), 64u);
    EXPECT_EQ(CloseFile(created), DovResultOk);
    EXPECT_EQ(folder.ReadBack("Data/new.bin"), bytes);

    // Truncate an existing file; create always over an existing one.
    void* truncated = OpenFile("Data/NEW.bin", DovModeReadWrite | DovModeTruncateExisting);
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(CloseFile(truncated), DovResultOk);
    // The name "NEW.bin" resolved to the existing "new.bin", so that file was emptied and no
    // second one was made.
    EXPECT_TRUE(folder.ReadBack("Data/new.bin").empty());
    // Truncating needs a file that is already there, so an absent name fails instead of being
    // created.
    EXPECT_EQ(OpenFile("Data/absent.bin", DovModeReadWrite | DovModeTruncateExisting, &result), nullptr);
    void* always = OpenFile("Data/Track.BIN", DovModeReadWrite | DovModeCreateAlways);
    ASSERT_NE(always, nullptr);
    EXPECT_EQ(CloseFile(always), DovResultOk);
    EXPECT_TRUE(folder.ReadBack("Data/Track.BIN").empty());

    // A file opened for reading refuses writes at once, without the error handler.
    void* readOnly = OpenFile("Data/Track.BIN", DovModeRead);
    ASSERT_NE(readOnly, nullptr);
    // The failed opens above have raised the count, so it restarts before the write under test.
    g_errorCount = 0;
    op.Write(&device, readOnly, 0, bytes.data(), 8, 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultFailed);
    // The seek to 0 finds the position already there and the device's Write reports nothing, so
    // the handler is not called.
    EXPECT_EQ(g_errorCount.load(), 0);
    EXPECT_EQ(CloseFile(readOnly), DovResultOk);
}

TEST(FileSystemHostTest, MountsTheDiskDeviceUnderTheRoot)
{
    TempFolder folder;
    folder.Write("a.bin", dovtest::Pattern(32));
    auto host = std::make_unique<FileSystemHost>();
    ASSERT_TRUE(host->Initialise(nullptr, folder.Root().c_str()));
    EXPECT_EQ(DovFileSystem::Instance(), &host->FileSystem());
    EXPECT_EQ(host->FileSystem().FindDevice("P_HDD"), &host->FileDevice());
    EXPECT_STREQ(ThreadGetName(*host->FileSystem().SlotThread(0)), "DovFileSystem:p_hdd");

    DovFileOperation op;
    op.Open("a.bin", DovModeRead, 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultOk);
    // The arguments are read before the request starts. Completing a close sets the operation's
    // device and file to null, so they cannot be used for a second close.
    op.Close(op.Device(), op.File(), 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultOk);

    host->Release();
    EXPECT_EQ(DovFileSystem::Instance(), nullptr);
}
TEST(FileSystemHostTest, DestroyingAMountedHostStopsItsDeviceThreadFirst)
{
    TempFolder folder;
    auto host = std::make_unique<FileSystemHost>();
    ASSERT_TRUE(host->Initialise(nullptr, folder.Root().c_str()));
    host.reset(); // no Release: the destructor must stop the thread before the devices go
    // Destroying the host must also withdraw the published instance, or later operations would
    // reach a dead object.
    EXPECT_EQ(DovFileSystem::Instance(), nullptr);

    // A second Release after the first is harmless.
    FileSystemHost again;
    ASSERT_TRUE(again.Initialise(nullptr, folder.Root().c_str()));
    again.Release();
    again.Release();
}
} // namespace
