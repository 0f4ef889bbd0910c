#include "app/platform/user_paths.h"

#include "core/text/fixed_string.h"
#include "platform/scoped_temp_folder.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

TEST(UserPaths, ConfigurationFolderAndSettingsFile)
{
    platform::ScopedTempFolder folder;
    platform::ScopedEnvironment config("XDG_CONFIG_HOME", folder.Path().c_str());
    FixedStringN<260> path;
    ASSERT_TRUE(GetSaveFolderPath(kSaveFolderConfiguration, path));
    EXPECT_EQ(std::string(path.GetText()), folder.Path() + "/dovgame/");
    EXPECT_FALSE(GetSaveFolderPath(39, path));
    EXPECT_STREQ(path.GetText(), "");

    ASSERT_TRUE(GetSaveFolderPath(kSaveFolderConfiguration, path));
    EXPECT_EQ(CreateFolderPath(path.GetText(), nullptr), 0);
    EXPECT_EQ(CreateFolderPath(path.GetText(), nullptr), 0) << "an existing folder is success";
    struct stat st;
    EXPECT_EQ(stat(path.GetText(), &st), 0);
    // The entry turns the folder into the file's path in place.
    ASSERT_TRUE(GetConfigFilePath(path.GetText(), path));
    EXPECT_EQ(std::string(path.GetText()), folder.Path() + "/dovgame/config.PRV11Save");
}

TEST(UserPaths, FailuresGiveTheSystemsCodeAndText)
{
    platform::ScopedTempFolder folder;
    std::ofstream(folder.File("blocker")) << "x";
    FixedStringN<256> text;
    const int32_t error = CreateFolderPath(folder.File("blocker/dovgame/").c_str(), &text);
    EXPECT_NE(error, 0);
    EXPECT_GT(text.GetLength(), 0u);
}

TEST(UserPaths, PathsThatDoNotFitAreNoPaths)
{
    const std::string deep = "/" + std::string(300, 'd');
    platform::ScopedEnvironment config("XDG_CONFIG_HOME", deep.c_str());
    FixedStringN<260> path;
    EXPECT_FALSE(GetSaveFolderPath(kSaveFolderConfiguration, path));
    EXPECT_STREQ(path.GetText(), "");
    const std::string almost(250, 'f');
    EXPECT_FALSE(GetConfigFilePath(almost.c_str(), path));
    EXPECT_STREQ(path.GetText(), "");
}

TEST(UserPaths, AFolderThatDoesNotFitIsStillNamedWithItsReason)
{
    const std::string deep = "/" + std::string(300, 'd');
    platform::ScopedEnvironment config("XDG_CONFIG_HOME", deep.c_str());
    FixedStringN<260> path;
    FixedStringN<1024> tried;
    EXPECT_EQ(FindSaveFolderPath(kSaveFolderConfiguration, path, tried), ENAMETOOLONG);
    EXPECT_STREQ(path.GetText(), "");
    EXPECT_EQ(std::string(tried.GetText()), deep + "/dovgame/");
    EXPECT_EQ(FindSaveFolderPath(39, path, tried), EINVAL);

    platform::ScopedTempFolder folder;
    platform::ScopedEnvironment fits("XDG_CONFIG_HOME", folder.Path().c_str());
    EXPECT_EQ(FindSaveFolderPath(kSaveFolderConfiguration, path, tried), 0);
    EXPECT_EQ(std::string(path.GetText()), folder.Path() + "/dovgame/");
    EXPECT_EQ(std::string(tried.GetText()), folder.Path() + "/dovgame/");
}
