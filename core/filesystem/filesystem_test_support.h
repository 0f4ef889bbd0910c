/*
 * Gives each test its own folder tree and its own manager, built in SetUp and taken down in
 * TearDown. The process's working folder is part of that state, because the manager reads it while
 * it is being created. WriteHostFile and ReadHostFile go straight to the host, past the manager,
 * so a test can check one side against the other.
 */
#pragma once
#include "core/filesystem/manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ko::core::filesystem::testing
{
// A fresh drive root in a temporary folder, the working folder "game" inside it, and a manager
// on top; everything is undone afterwards.
class DriveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dov_fs_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(::mkdir((root + "/game").c_str(), 0755), 0);
        ASSERT_NE(::getcwd(savedCwd, sizeof(savedCwd)), nullptr);
        // Must come before Manager::Create, which turns this folder into "C:/game" and takes it as
        // the first search path.
        ASSERT_EQ(::chdir((root + "/game").c_str()), 0);
        ManagerConfig config;
        ThreadParametersInit(config.workerParameters);
        config.driveRoot = root.c_str();
        manager = Manager::Create(config);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // Goes first, so that the next SetUp's Create builds a new manager instead of returning
        // this one.
        Manager::Destroy();
        if (::chdir(savedCwd) != 0)
            std::abort();
        std::string command = "rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }

    // Writes a host file under the root (folders made as needed).
    void WriteHostFile(const std::string& relative, const std::string& content)
    {
        std::string path = root + "/" + relative;
        // For "data/a.bin" this makes root/data. A failed mkdir is ignored since the folder may
        // exist already; fopen shows a real failure.
        for (size_t i = root.size() + 1; i < path.size(); ++i)
            if (path[i] == '/')
                ::mkdir(path.substr(0, i).c_str(), 0755);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    std::string ReadHostFile(const std::string& relative)
    {
        std::string out;
        FILE* f = std::fopen((root + "/" + relative).c_str(), "rb");
        // The marker tells a missing file from an empty one, which gives "".
        if (!f)
            return "<missing>";
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
        return out;
    }

    std::string root;
    char savedCwd[PATH_MAX] = {};
    Manager* manager = nullptr;
};
} // namespace ko::core::filesystem::testing
