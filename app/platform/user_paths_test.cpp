/*
 * Checks the path builders, folder creation and the presets writer against real temporary folders.
 * The fixture points the two XDG variables at them, so the expected paths can be spelled out from
 * the folder names, and resets the user folder name before each test. Tests that need a file in
 * the save folder first make that folder through CreateFolderPath. Where a path must come back
 * empty, it often holds older text beforehand, so that a path merely left alone would fail.
 */
#include "app/platform/user_paths.h"

#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"
#include "platform/scoped_temp_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace
{
class UserPathsTest : public ::testing::Test
{
protected:
    platform::ScopedTempFolder documents;
    platform::ScopedTempFolder pictures;
    // Declared after the two folders because its value is read from them; members are built in
    // declaration order and destroyed in reverse, so the folders outlast the variables that name
    // them.
    platform::ScopedEnvironment config{"XDG_CONFIG_HOME", documents.Path().c_str()};
    platform::ScopedEnvironment photos{"XDG_PICTURES_DIR", pictures.Path().c_str()};

    void SetUp() override { UserPaths::ResetUserFolderName(); }
    std::string Root() const { return documents.Path() + "/dovgame/openroad/"; }
    std::string Save() const { return Root() + "Save/Default/"; }
};

// Keeps only the low byte of each UTF-16 unit, so it is right for ASCII paths alone.
std::string Narrow(const FixedWideString& wide)
{
    std::string out;
    for (const char16_t* p = wide.GetText(); *p != 0; ++p)
        out += char(*p);
    return out;
}

std::string ReadAll(const std::string& path)
{
    // Binary mode, so the bytes are compared exactly as they lie on disk.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST_F(UserPathsTest, EveryPathFollowsTheFolderLayout)
{
    FixedStringN<260> path;
    ASSERT_TRUE(UserPaths::GetDocumentsRoot(path));
    EXPECT_EQ(std::string(path.GetText()), Root());
    ASSERT_TRUE(UserPaths::GetSettingsFilePath(path));
    EXPECT_EQ(std::string(path.GetText()), Root() + "config.PRV11Save");
    ASSERT_TRUE(UserPaths::GetSaveFolder(path));
    EXPECT_EQ(std::string(path.GetText()), Save());
    ASSERT_TRUE(UserPaths::GetSaveFilePath("presets", path));
    EXPECT_EQ(std::string(path.GetText()), Save() + "presets.PRV11Save");
    // Dots in the base name are kept and the extension word still follows.
    ASSERT_TRUE(UserPaths::GetSaveFilePath("ZIR.7.tmp", path));
    EXPECT_EQ(std::string(path.GetText()), Save() + "ZIR.7.tmp.PRV11Save");

    // The names are spelled out instead of asked from GetPhotoFolderName, so a changed folder name
    // fails here.
    const struct
    {
        uint32_t kind;
        const char* folder;
    } kinds[] = {{0, "LumiVista"}, {1, "Snapshot"}};
    for (const auto& k : kinds)
    {
        const std::string folder = pictures.Path() + "/dovgame/openroad/" + k.folder + "/";
        ASSERT_TRUE(UserPaths::GetPhotoFolder(path, k.kind));
        EXPECT_EQ(std::string(path.GetText()), folder);
        ASSERT_TRUE(UserPaths::GetPhotoFilePath("shot_01.jpg", path, k.kind));
        EXPECT_EQ(std::string(path.GetText()), folder + "shot_01.jpg");
    }
    // Kind 2 is the first past the end. The path still holds the last photo file, so the empty
    // text shows it was cleared.
    EXPECT_FALSE(UserPaths::GetPhotoFolder(path, 2));
    EXPECT_STREQ(path.GetText(), "");

    FixedWideStringN<260> wide;
    EXPECT_TRUE(UserPaths::GetPresetsFilePath(wide));
    EXPECT_EQ(Narrow(wide), Save() + "presets.PRV11Save");
}

TEST_F(UserPathsTest, AFolderEndingInASeparatorGetsNoSecond)
{
    // Root() has one separator after the folder, so both forms must give the same path.
    for (const std::string& given : {documents.Path() + "/", documents.Path()})
    {
        platform::ScopedEnvironment slash("XDG_CONFIG_HOME", given.c_str());
        FixedStringN<260> path;
        ASSERT_TRUE(UserPaths::BuildFolderPath(path, "x", UserPaths::kDocumentsFolder));
        EXPECT_EQ(std::string(path.GetText()), Root() + "x") << given;
    }
}

TEST_F(UserPathsTest, APhotoFileMustBeOneName)
{
    FixedStringN<260> path;
    // The backslash is refused too, though a POSIX file name may contain one.
    for (const char* name : {"", ".", "..", "../config.PRV11Save", "a/b.jpg", "a\\b.jpg", "/etc/passwd"})
    {
        // Gives every round some text to clear, as the round before left the path empty.
        path.Append("stale");
        EXPECT_FALSE(UserPaths::GetPhotoFilePath(name, path, 0)) << name;
        EXPECT_STREQ(path.GetText(), "") << name;
    }
    EXPECT_FALSE(UserPaths::GetPhotoFilePath(nullptr, path, 0));
    EXPECT_TRUE(UserPaths::GetPhotoFilePath("..jpg", path, 1)) << "dots inside a name are fine";
}

TEST_F(UserPathsTest, CreatingAChainSucceedsAlsoWhenItExists)
{
    FixedStringN<260> path;
    ASSERT_TRUE(UserPaths::GetSaveFolder(path));
    EXPECT_EQ(UserPaths::CreateFolderPath(path.GetText(), nullptr), 0);
    struct stat st;
    ASSERT_EQ(stat(path.GetText(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(UserPaths::CreateFolderPath(path.GetText(), nullptr), 0) << "an existing chain is success";

    // A plain file in the middle of the chain: no folder can be made beneath it, and the system
    // answers ENOTDIR.
    std::ofstream(documents.File("blocker")) << "x";
    FixedStringN<256> message;
    const int32_t error = UserPaths::CreateFolderPath(documents.File("blocker/inner/").c_str(), &message);
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_STREQ(message.GetText(), std::strerror(ENOTDIR));
    // The error must come back without a message to fill, too.
    EXPECT_NE(UserPaths::CreateFolderPath(documents.File("blocker/inner/").c_str(), nullptr), 0);
}

TEST_F(UserPathsTest, TheControlsFileIsFoundOnlyOnceSaved)
{
    FixedWideStringN<260> before;
    // False, yet the path is complete: the caller learns where the file would be.
    EXPECT_FALSE(UserPaths::GetControlsFilePath(before));
    EXPECT_EQ(Narrow(before), Save() + "controls.PRV11Save");

    FixedStringN<260> folder;
    ASSERT_TRUE(UserPaths::GetSaveFolder(folder));
    // An ofstream makes no folders, so without this the file below would silently not be created.
    ASSERT_EQ(UserPaths::CreateFolderPath(folder.GetText(), nullptr), 0);
    std::ofstream(Save() + "controls.PRV11Save") << "[Controls]\n";
    FixedWideStringN<260> after;
    EXPECT_TRUE(UserPaths::GetControlsFilePath(after));
    EXPECT_EQ(Narrow(after), Narrow(before));
}

TEST_F(UserPathsTest, ThePresetsFileTakesTheWholeResource)
{
    FixedStringN<260> folder;
    ASSERT_TRUE(UserPaths::GetSaveFolder(folder));
    ASSERT_EQ(UserPaths::CreateFolderPath(folder.GetText(), nullptr), 0);
    const std::string file = Save() + "presets.PRV11Save";
    std::ofstream(file) << std::string(8000, 'o'); // longer than the resource: must not survive

    const ProgramResource* resource = FindProgramResource(102, "DATA");
    ASSERT_NE(resource, nullptr);
    // This lookup and the next each get one half of the key wrong, so a match on number or type
    // alone would show.
    EXPECT_EQ(FindProgramResource(102, "TEXT"), nullptr);
    EXPECT_EQ(FindProgramResource(101, "DATA"), nullptr);
    ASSERT_TRUE(UserPaths::WritePresetsFile());
    // Equal as a whole: neither the rest of the 8000 bytes nor a terminating zero may follow the
    // text.
    EXPECT_EQ(ReadAll(file), std::string(static_cast<const char*>(resource->data), resource->size));

    // Without the resource the file on disk stays as it is.
    std::ofstream(file) << "mine";
    EXPECT_FALSE(UserPaths::WritePresetsFile(nullptr));
    EXPECT_EQ(ReadAll(file), "mine");

    // A file that cannot be created.
    std::filesystem::remove(file);
    // A folder under the file's own name makes the open for writing fail, whatever rights the test
    // runs with.
    std::filesystem::create_directory(file);
    EXPECT_FALSE(UserPaths::WritePresetsFile());
}

TEST_F(UserPathsTest, APathThatDoesNotFitIsNoPath)
{
    FixedStringN<260> path;
    // 241 characters. The 18 of "/dovgame/openroad/" bring the root to 259, the longest path that
    // fits, so one character more must fail.
    const std::string deep = "/" + std::string(240, 'd');
    platform::ScopedEnvironment config("XDG_CONFIG_HOME", deep.c_str());
    platform::ScopedEnvironment photos("XDG_PICTURES_DIR", deep.c_str());
    EXPECT_TRUE(UserPaths::GetDocumentsRoot(path)) << "the root alone fits";
    path.Append("stale");
    EXPECT_FALSE(UserPaths::GetSaveFilePath("presets", path));
    EXPECT_STREQ(path.GetText(), "");
    // "LumiVista/" is already too long here, so the failure comes from the photo folder, before
    // the file name is appended.
    EXPECT_FALSE(UserPaths::GetPhotoFilePath(std::string(20, 'p').c_str(), path, 0));
    EXPECT_STREQ(path.GetText(), "");
    FixedWideStringN<260> wide;
    EXPECT_FALSE(UserPaths::GetControlsFilePath(wide));
    EXPECT_EQ(wide.GetText()[0], u'\0');

    // 301 characters: not even the system's folder fits in the path, while the 1024 of `tried`
    // take all 319.
    const std::string deeper = "/" + std::string(300, 'd');
    platform::ScopedEnvironment far("XDG_CONFIG_HOME", deeper.c_str());
    FixedStringN<1024> tried;
    EXPECT_EQ(UserPaths::FindFolderPath(path, "", UserPaths::kDocumentsFolder, tried), ENAMETOOLONG);
    EXPECT_STREQ(path.GetText(), "");
    EXPECT_EQ(std::string(tried.GetText()), deeper + "/dovgame/openroad/");
    // 7 is neither of the two folder ids, so it is refused before the system is asked for a
    // folder.
    EXPECT_EQ(UserPaths::FindFolderPath(path, "", 7, tried), EINVAL);
    EXPECT_FALSE(UserPaths::BuildFolderPath(path, "", 7));
}
