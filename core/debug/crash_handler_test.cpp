/*
 * Checks the crash dump from path mapping to a real fatal signal. Most tests call
 * WriteCallStackDump directly with a hand-made context and read back the file it leaves in a
 * temporary folder; the last one raises SIGABRT in a child process. The handler's settings are
 * globals, so the fixture points them at the folder before each test and clears them afterwards.
 */
#include "core/debug/crash_handler.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/debug/call_stack.h"
#include "core/debug/symbol_map.h"
#include "platform/scoped_temp_folder.h"

namespace
{
// Names entry 1 and leaves the others null, so one dump can show both line forms; loadedPath stays
// empty until Load is called.
class FixedNames final : public SymbolSource
{
public:
    void Load(const char* path, const CallStack*) override { loadedPath = path; }
    void Continue() override {}
    const char* GetName(int32_t index) const override { return index == 1 ? "Named" : nullptr; }
    std::string loadedPath;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CrashDumpTest : public ::testing::Test
{
protected:
    // The joined string dies at the end of this statement, which works because SetCrashLogFolder
    // copies the text.
    void SetUp() override { SetCrashLogFolder((folder.Path() + "/").c_str()); }
    void TearDown() override
    {
        SetCrashSymbolSource(nullptr, nullptr);
        SetCrashLogFolder(nullptr);
        // The test body's locals are gone by now, so installing null replaces the pointer to its
        // stack record; the uninstall then restores the signal actions.
        InstallCrashHandler(nullptr);
        UninstallCrashHandler();
    }
    platform::ScopedTempFolder folder;
};
} // namespace

TEST_F(CrashDumpTest, DumpPathGoesIntoTheLogFolder)
{
    char path[512];
    ASSERT_TRUE(MapCrashDumpPath(kCrashDumpName, path, sizeof(path)));
    EXPECT_EQ(std::string(path), folder.File("callstack.txt"));
    ASSERT_TRUE(MapCrashDumpPath("c:\\logs\\a.txt", path, sizeof(path)));
    EXPECT_EQ(std::string(path), folder.File("logs/a.txt"));
    EXPECT_FALSE(MapCrashDumpPath("d:\\..\\escape.txt", path, sizeof(path)));
    // A refused path also clears the text left by the successful call before it.
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(MapCrashDumpPath("d:\\", path, sizeof(path)));
    EXPECT_FALSE(MapCrashDumpPath(kCrashDumpName, path, 8)); // does not fit
}

TEST_F(CrashDumpTest, WritesAddressesAndNamesWithoutCapturingWhenNoContext)
{
    CallStack stack;
    // Filled by hand: with a null context nothing is captured, so these two addresses must come
    // out unchanged.
    stack.addresses[0] = 0x401234;
    stack.addresses[1] = 0x405678;
    stack.count = 2;
    InstallCrashHandler(&stack);
    UninstallCrashHandler(); // the record stays; only the signal handling goes
    FixedNames names;
    SetCrashSymbolSource(&names, "game.map");

    EXPECT_EQ(WriteCallStackDump(nullptr), 1);
    EXPECT_EQ(ReadAll(folder.File("callstack.txt")), "Dumping call stack\n    0x00401234\nNamed\n");
    EXPECT_TRUE(names.loadedPath.empty()); // no context: no capture and no map load
}

TEST_F(CrashDumpTest, WithAContextCapturesAndLoadsTheMap)
{
    CallStack stack;
    InstallCrashHandler(&stack);
    UninstallCrashHandler();
    FixedNames names;
    SetCrashSymbolSource(&names, "game.map");
    // The dump merely tests the context for null, so the address of any object will do.
    int fakeContext = 0;
    EXPECT_EQ(WriteCallStackDump(&fakeContext), 1);
    EXPECT_GT(stack.count, 0);
    EXPECT_EQ(names.loadedPath, "game.map");
    const std::string text = ReadAll(folder.File("callstack.txt"));
    EXPECT_EQ(text.rfind("Dumping call stack\n", 0), 0u);
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    // One line for the heading plus one per entry, so a record of 5 entries gives 6 lines.
    EXPECT_EQ(lines, size_t(stack.count) + 1);
}

TEST_F(CrashDumpTest, AnUnwritableFileStillRunsTheSteps)
{
    // Opening the dump can create a file but not a folder, so the missing folder makes it fail
    // while capture must still happen.
    SetCrashLogFolder((folder.Path() + "/missing/").c_str());
    CallStack stack;
    InstallCrashHandler(&stack);
    UninstallCrashHandler();
    int fakeContext = 0;
    EXPECT_EQ(WriteCallStackDump(&fakeContext), 1);
    EXPECT_GT(stack.count, 0);
}

TEST_F(CrashDumpTest, NotInstalledUntilAsked)
{
    EXPECT_FALSE(IsCrashHandlerInstalled());
    CallStack stack;
    InstallCrashHandler(&stack);
    EXPECT_TRUE(IsCrashHandlerInstalled());
    UninstallCrashHandler();
    EXPECT_FALSE(IsCrashHandlerInstalled());
}

TEST_F(CrashDumpTest, AFatalSignalWritesTheDumpAndEndsTheProcess)
{
    const std::string dump = folder.File("callstack.txt");
    // The statement runs in a child process, so this one survives to read the dump. SIGABRT is 6
    // on Linux, which makes the expected exit code 134.
    EXPECT_EXIT(
        {
            static CallStack stack;
            InstallCrashHandler(&stack);
            std::raise(SIGABRT);
        },
        ::testing::ExitedWithCode(128 + SIGABRT), "");
    const std::string text = ReadAll(dump);
    // No symbol source is set here, so the first entry must print as an address.
    EXPECT_EQ(text.rfind("Dumping call stack\n    0x", 0), 0u) << text;
}
