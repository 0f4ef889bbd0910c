/*
 * Checks the profile functions against real files in a temporary folder. The fixture gives each
 * test an empty folder and the path of a settings file not yet made. Tests either write a file by
 * hand and read values from it, or save through WriteProfileString and compare the file's exact
 * bytes, which pins line order and key spelling as well as values. The later ones set up links,
 * permissions and a blocked temporary name to see how a save behaves when it cannot simply replace
 * the file.
 */
#include "platform/profile_ini.h"

#include "platform/scoped_temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Binary mode keeps line ends as stored, so the comparisons see the exact bytes. A file that does
// not open gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the caller reads it.
    std::ofstream(path, std::ios::binary) << text;
}

class ProfileIni : public ::testing::Test
{
protected:
    platform::ScopedTempFolder folder;
    // Built from folder, so it has to be declared after it. This makes only a name; the file
    // itself is missing until a test writes it.
    std::string path = folder.File("settings.ini");
};
} // namespace

TEST_F(ProfileIni, ReadsValuesWithoutRegardToCaseAndTrimsBlanksAndQuotes)
{
    // The section under test lies between two others. Width=1 before it and Height=7 after it
    // would show up in the results if the section's bounds were ignored.
    WriteAll(path,
             "; comment\r\n[Other]\r\nWidth=1\r\n [ display ] \r\n  width =  1024  \r\nName=\"  a b \"\r\n"
             "Bad line\r\nEmpty=\r\nQuotedEmpty=\"\"\r\nSingle='x'\r\nLone=\"\r\n[Next]\r\nHeight=7\r\n");
    char out[64];
    EXPECT_EQ(platform::ReadProfileString("DISPLAY", "WIDTH", "x", out, sizeof out, path.c_str()), 4u);
    EXPECT_STREQ(out, "1024");
    platform::ReadProfileString("Display", "Name", "x", out, sizeof out, path.c_str());
    // Blanks outside the quotes go and those inside stay, so quotes are the way to keep them.
    EXPECT_STREQ(out, "  a b ");
    platform::ReadProfileString("Display", "Empty", "x", out, sizeof out, path.c_str());
    // A key with nothing after its '=' is present, so its empty value wins over the default "x".
    EXPECT_STREQ(out, "");
    // A pair of quotes, even an empty one, is taken off; a lone quote is the value.
    platform::ReadProfileString("Display", "QuotedEmpty", "x", out, sizeof out, path.c_str());
    EXPECT_STREQ(out, "");
    platform::ReadProfileString("Display", "Single", "y", out, sizeof out, path.c_str());
    EXPECT_STREQ(out, "x");
    platform::ReadProfileString("Display", "Lone", "y", out, sizeof out, path.c_str());
    EXPECT_STREQ(out, "\"");
    // A key of another section is not this section's.
    platform::ReadProfileString("Display", "Height", "dflt ", out, sizeof out, path.c_str());
    // The default is trimmed too: it was passed with a trailing blank.
    EXPECT_STREQ(out, "dflt");
    platform::ReadProfileString("Display", "Width", "x", out, 3, path.c_str());
    // A size of 3 leaves room for two characters and the terminator.
    EXPECT_STREQ(out, "10");
}

TEST_F(ProfileIni, MissingFileGivesDefaults)
{
    char out[16];
    EXPECT_EQ(platform::ReadProfileString("A", "B", nullptr, out, sizeof out, path.c_str()), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(platform::ReadProfileInt("A", "B", 42, path.c_str()), 42);
}

TEST_F(ProfileIni, IntegersReadAsFarAsTheyGo)
{
    // The default in the loop below is 5, so a result of 0 for b and f shows that a present key
    // without a number does not fall back to it.
    WriteAll(path, "[S]\na=12abc\nb=abc\nc=-3\nd=0x1F\ne=99999999999\nf=\ng=-99999999999\n");
    struct Case
    {
        const char* key;
        int32_t expected;
    } cases[] = {{"a", 12},        {"b", 0}, {"c", -3},        {"d", 31},
                 {"e", INT32_MAX}, {"f", 0}, {"g", INT32_MIN}, {"missing", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::ReadProfileInt("S", c.key, 5, path.c_str()), c.expected) << c.key;
}

TEST_F(ProfileIni, WritesAddSectionsAtTheEndAndKeysAtTheEndOfTheirSection)
{
    ASSERT_TRUE(platform::WriteProfileString("Display", "A", "1", path.c_str()));
    ASSERT_TRUE(platform::WriteProfileString("Hardware", "B", "2", path.c_str()));
    ASSERT_TRUE(platform::WriteProfileString("display", "C", "3", path.c_str()));
    ASSERT_TRUE(platform::WriteProfileString("Display", "a", "4", path.c_str()));
    // The second write to A replaced its line in place and took the new spelling "a". The section
    // kept the spelling it was made with, and C went in ahead of [Hardware].
    EXPECT_EQ(ReadAll(path), "[Display]\na=4\nC=3\n[Hardware]\nB=2\n");
    ASSERT_TRUE(platform::WriteProfileString("Display", "A", nullptr, path.c_str()));
    EXPECT_EQ(ReadAll(path), "[Display]\nC=3\n[Hardware]\nB=2\n");
}

TEST_F(ProfileIni, RefusesTextThatWouldBreakTheFileAndKeepsItAsItWas)
{
    ASSERT_TRUE(platform::WriteProfileString("S", "K", "v", path.c_str()));
    const std::string before = ReadAll(path);
    EXPECT_FALSE(platform::WriteProfileString("S", "K", "v\n[Evil]\nX=1", path.c_str()));
    EXPECT_FALSE(platform::WriteProfileString("S]", "K", "v", path.c_str()));
    EXPECT_FALSE(platform::WriteProfileString("S", "K=1", "v", path.c_str()));
    EXPECT_FALSE(platform::WriteProfileString("S", "", "v", path.c_str()));
    EXPECT_FALSE(platform::WriteProfileString("S", "K", "v", ""));
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(ProfileIni, UnwritableFolderFails)
{
    // The parent folders do not exist, and a save does not create them.
    const std::string inside = folder.File("no/such/folder/x.ini");
    EXPECT_FALSE(platform::WriteProfileString("S", "K", "v", inside.c_str()));
}

TEST_F(ProfileIni, ASymbolicLinkStaysALinkToTheSavedFile)
{
    const std::string real = folder.File("real.ini");
    WriteAll(real, "[S]\nA=1\n");
    // The system resolves this target from the link's own folder, so a save that took it from the
    // working directory would miss real.ini.
    ASSERT_EQ(symlink("real.ini", path.c_str()), 0); // a relative link
    ASSERT_TRUE(platform::WriteProfileString("S", "B", "2", path.c_str()));
    struct stat st;
    // lstat looks at the link itself. A save that renamed its new file onto path would leave a
    // plain file here.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAll(real), "[S]\nA=1\nB=2\n");

    // A link to a file not there yet makes that file.
    const std::string dangling = folder.File("dangling.ini");
    ASSERT_EQ(symlink(folder.File("later.ini").c_str(), dangling.c_str()), 0);
    ASSERT_TRUE(platform::WriteProfileString("S", "C", "3", dangling.c_str()));
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAll(folder.File("later.ini")), "[S]\nC=3\n");
}

TEST_F(ProfileIni, AWritableFileInAFolderThatTakesNoNewFileIsSavedInPlace)
{
    // The folder is the user's no longer; the file still is. As root, the check runs as an
    // ordinary user in a child process, since root may write any folder.
    const std::string locked = folder.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string file = locked + "/settings.ini";
    WriteAll(file, "[S]\nA=1\n");
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    // mkdtemp makes the folder for its owner alone; the child's ordinary user has to pass through
    // it.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    // The block runs in a child process, so the change of user does not reach the test itself. The
    // group is changed first, because after setuid the right to do so is gone. Exit code 2 means
    // the user could not be changed, 1 that the save, the content or a leftover temporary file was
    // wrong.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            const bool saved = platform::WriteProfileString("S", "A", "5", file.c_str());
            _exit(saved && ReadAll(file) == "[S]\nA=5\n" && access((file + ".tmp").c_str(), F_OK) != 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(file), "[S]\nA=5\n");
    // Without write permission an ordinary user could not delete the file inside when the fixture
    // cleans up.
    chmod(locked.c_str(), 0755);
}

TEST_F(ProfileIni, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    WriteAll(path, "[S]\nA=1\n");
    // The temporary name is taken by a folder: the save cannot be made whole, so nothing changes.
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
    // Cleared so that the value checked below comes from this save.
    errno = 0;
    EXPECT_FALSE(platform::WriteProfileString("S", "A", "2", path.c_str()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(ReadAll(path), "[S]\nA=1\n");
}
