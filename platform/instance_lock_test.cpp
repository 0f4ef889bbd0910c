/*
 * Checks the instance lock, the user-folder helpers and the message boxes through their public
 * calls. Most of the folder and lock tests point an XDG variable at a temporary folder through a
 * scoped object, so their files stay apart from the user's own. The message-box tests go through
 * process-wide hook and log settings, so the test that installs them also removes them before it
 * ends.
 */
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/scoped_temp_folder.h"
#include "platform/user_folders.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Both attempts on "Game" come from one process, so the lock must conflict between two
// acquisitions and not just between two processes; a per-process fcntl lock would let the second
// one through.
TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    platform::ScopedTempFolder folder;
    platform::ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.Path().c_str());
    const int32_t first = platform::AcquireInstanceLock("Game");
    ASSERT_GE(first, 0);
    EXPECT_EQ(platform::AcquireInstanceLock("Game"), platform::kInstanceLockHeld);
    EXPECT_GE(platform::AcquireInstanceLock("Other"), 0);
    platform::ReleaseInstanceLock(first);
    const int32_t again = platform::AcquireInstanceLock("Game");
    EXPECT_GE(again, 0);
    platform::ReleaseInstanceLock(again);
}

// The holder writes its id into the file, and a copy that is refused learns who holds it and
// where; a holder that died without letting go (its lock went with its process) is taken over.
TEST(InstanceLock, TheRefusedCopyLearnsTheHolderAndADeadHoldersLockIsTakenOver)
{
    platform::ScopedTempFolder folder;
    platform::ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.Path().c_str());
    const std::string file = folder.File("Game-1a2b.lock");

    // A child takes the lock, tells us, waits to be told, then dies holding it.
    int ready[2], go[2];
    // The child reports through ready and waits on go, so the parent tries the lock only while the
    // child surely holds it.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    // The fork comes before the lock is taken, so the parent inherits no descriptor for it and the
    // child's death alone is enough to free it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The result travels as a byte because a test assertion that failed in the child would not
        // be reported by the parent.
        const char taken = platform::AcquireInstanceLock("Game-1a2b") >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        char unused;
        (void)!read(go[0], &unused, 1);
        // Leaves without unwinding the stack, so the child's copy of folder does not delete the
        // directory the parent still uses, and the lock goes only with the process.
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');

    platform::InstanceLockHolder holder;
    EXPECT_EQ(platform::AcquireInstanceLock("Game-1a2b", &holder), platform::kInstanceLockHeld);
    EXPECT_EQ(holder.pid, int32_t(child));
    EXPECT_EQ(std::string(holder.path), file);

    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    // The child must be gone before the lock is tried again; without this wait the second attempt
    // could still find it held.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);

    // The file is still there with the dead id in it; the lock is free.
    ASSERT_TRUE(std::ifstream(file).good());
    const int32_t mine = platform::AcquireInstanceLock("Game-1a2b", &holder);
    ASSERT_GE(mine, 0);
    std::string text;
    std::getline(std::ifstream(file), text);
    // An exact match also shows that the dead holder's id was replaced whole: putting the digits
    // 999 over 12345 without shortening the file would read 99945.
    EXPECT_EQ(text, std::to_string(getpid()));
    platform::ReleaseInstanceLock(mine);
}

TEST(InstanceLock, NamesThatCouldLeaveTheFolderAreRefused)
{
    platform::ScopedTempFolder folder;
    platform::ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.Path().c_str());
    // The names break the rule in different ways: a step to the parent folder, a separator inside
    // the name, no characters at all, and a leading dot.
    for (const char* name : {"../x", "a/b", "", ".hidden"})
        EXPECT_EQ(platform::AcquireInstanceLock(name), platform::kInstanceLockFailed) << name;
    EXPECT_EQ(platform::AcquireInstanceLock(nullptr), platform::kInstanceLockFailed);
}

TEST(InstanceLock, RuntimeFolderFallsBackToAPrivateFolder)
{
    // A relative value does not count as a runtime folder, which forces the fallback under /tmp.
    platform::ScopedEnvironment runtime("XDG_RUNTIME_DIR", "relative/path");
    char out[256];
    ASSERT_TRUE(platform::GetRuntimeFolder(out, sizeof out));
    struct stat st;
    ASSERT_EQ(stat(out, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask covers the group and other permission bits; one of them set would open the folder
    // to another user.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // Four bytes hold three characters and the terminator, too few even for "/tmp".
    EXPECT_FALSE(platform::GetRuntimeFolder(out, 4));
}

TEST(UserFolders, GameFolderFollowsTheConfigHome)
{
    char out[512];
    {
        // The value already ends in a slash, and the result must not double it.
        platform::ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg/home/");
        ASSERT_TRUE(platform::GetGameConfigFolder(out, sizeof out));
        EXPECT_STREQ(out, "/cfg/home/dovgame/");
    }
    {
        // A relative config home is ignored, as the convention says.
        platform::ScopedEnvironment config("XDG_CONFIG_HOME", "rel");
        platform::ScopedEnvironment home("HOME", "/home/player");
        ASSERT_TRUE(platform::GetGameConfigFolder(out, sizeof out));
        EXPECT_STREQ(out, "/home/player/.config/dovgame/");
        // A path that does not fit is refused whole, and the buffer is left empty instead of
        // holding a cut path that names another folder.
        EXPECT_FALSE(platform::GetGameConfigFolder(out, 10));
        EXPECT_STREQ(out, "");
    }
}

TEST(UserFolders, FolderChainsAreMadeAndExistingOnesAreFine)
{
    platform::ScopedTempFolder folder;
    const std::string deep = folder.File("a/b/c/");
    EXPECT_EQ(platform::CreateFolderChain(deep.c_str()), 0);
    EXPECT_EQ(platform::CreateFolderChain(deep.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    std::ofstream(folder.File("file")) << "x";
    // A plain file in the way gives ENOTDIR both as the last part of the chain and, in the next
    // check, as a part in the middle.
    EXPECT_EQ(platform::CreateFolderChain(folder.File("file").c_str()), ENOTDIR);
    EXPECT_EQ(platform::CreateFolderChain(folder.File("file/under").c_str()), ENOTDIR);
    char text[64];
    platform::FolderErrorText(ENOTDIR, text, sizeof text);
    EXPECT_GT(std::strlen(text), 0u);
}

TEST(UserFolders, RegistryValueIsTheFirstLineOfItsFile)
{
    platform::ScopedTempFolder folder;
    platform::ScopedEnvironment config("XDG_CONFIG_HOME", folder.Path().c_str());
    char out[8];
    EXPECT_FALSE(platform::ReadRegistryValue("KEY\\", "Locale", out, sizeof out));
    ASSERT_EQ(platform::CreateFolderChain(folder.File("dovgame").c_str()), 0);
    std::ofstream(folder.File("dovgame/Locale")) << "fr_fr_long_text\nsecond\n";
    ASSERT_TRUE(platform::ReadRegistryValue("KEY\\", "Locale", out, sizeof out));
    // Eight bytes take seven characters and the terminator, so a long value is cut and the read
    // still succeeds.
    EXPECT_STREQ(out, "fr_fr_l");
    // This path leads to the file just written, so the refusal must come from the check of the
    // name and not from a missing file.
    EXPECT_FALSE(platform::ReadRegistryValue("KEY\\", "../dovgame/Locale", out, sizeof out));
    EXPECT_FALSE(platform::ReadRegistryValue("KEY\\", "..", out, sizeof out));
}

namespace
{
struct SeenBox
{
    std::string text;
    std::string caption;
    uint32_t style = 0;
    int calls = 0;
};

// Answers IDCANCEL, which is not the default for the plain OK style the test passes, so the hook's
// answer can be told from the fallback.
int32_t RecordBox(void* user, const char* text, const char* caption, uint32_t style)
{
    SeenBox& seen = *static_cast<SeenBox*>(user);
    seen.text = text;
    seen.caption = caption;
    seen.style = style;
    ++seen.calls;
    return platform::IDCANCEL;
}

std::string g_logged;
void LogLine(const char* line)
{
    g_logged += line;
}
} // namespace

TEST(MessageBox, DefaultAnswerFollowsTheButtonsAndTheDefaultButton)
{
    using namespace platform;
    // For example MB_YESNO | MB_DEFBUTTON2 is 0x104: row 4, second button, so IDNO. In 0x51010
    // both the button-set and default-button bits are zero, which leaves IDOK, and 0xF names no
    // known set of buttons.
    struct Case
    {
        uint32_t style;
        int32_t answer;
    } cases[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                 {MB_YESNO, IDYES},
                 {MB_YESNO | MB_DEFBUTTON2, IDNO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
                 {MB_RETRYCANCEL | 0x300, IDRETRY}, // no fourth button: the first
                 {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
                 {0x51010, IDOK},
                 {0xF, IDOK}};
    for (const Case& c : cases)
        EXPECT_EQ(DefaultMessageBoxAnswer(c.style), c.answer) << std::hex << c.style;
}

TEST(MessageBox, HookSeesTheBoxAndTheLogGetsItsLine)
{
    SeenBox seen;
    platform::SetMessageBoxHook(&RecordBox, &seen);
    platform::SetMessageBoxLogSink(&LogLine);
    g_logged.clear();
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "the text", "The Caption", 0x51010), platform::IDCANCEL);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "the text");
    EXPECT_EQ(seen.caption, "The Caption");
    EXPECT_EQ(seen.style, 0x51010u);
    EXPECT_NE(g_logged.find("The Caption: the text"), std::string::npos);
    // The hook holds the address of the local seen, so it has to go before this test returns.
    platform::SetMessageBoxHook(nullptr, nullptr);
    platform::SetMessageBoxLogSink(nullptr);
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "t", "c", platform::MB_YESNO), platform::IDYES);
    // The count has not moved, so the last box was answered without the removed hook.
    EXPECT_EQ(seen.calls, 1);
}
