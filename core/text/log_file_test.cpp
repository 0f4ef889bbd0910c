/*
 * Runs LogFile against real files in a temporary folder made afresh for each test. The tests
 * compare three views of the same log: the return values, the pending count, and the file's
 * contents read back through a separate stream. Failures are provoked by deleting the file behind
 * the log's back and by paths that cannot be opened.
 */
#include "core/text/log_file.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class LogFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/dov_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/game.log";
    }
    void TearDown() override
    {
        // rmdir removes only empty folders, so the file goes first.
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string Contents() const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string folder;
    std::string path;
};
} // namespace

TEST_F(LogFileTest, OpenCreatesTheFileEmptyAndFlushAppends)
{
    {
        // The inner scope closes this stream, which puts the old text on disk before Open
        // truncates the file.
        std::ofstream old(path);
        old << "old contents";
    }
    char buffer[16];
    LogFile log;
    ASSERT_TRUE(log.Open(path.c_str(), buffer, sizeof buffer));
    EXPECT_TRUE(log.IsOpened());
    EXPECT_EQ(Contents(), "");

    EXPECT_EQ(log.Write("first "), 6u);
    log.Flush();
    EXPECT_EQ(log.GetUsed(), 0u);
    log.Write("second");
    log.Flush();
    EXPECT_EQ(Contents(), "first second");

    // Longer than the buffer: it flushes as it fills.
    EXPECT_EQ(log.Write(" and a text of forty characters or more!"), 40u);
    // With a buffer of 16, the 40 characters caused flushes after 16 and 32; the last 8 reach the
    // file through Close.
    log.Close();
    EXPECT_EQ(Contents(), "first second and a text of forty characters or more!");
    EXPECT_FALSE(log.IsOpened());
    EXPECT_STREQ(log.GetPath(), "");
}

TEST_F(LogFileTest, FlushThatCannotOpenKeepsTheBuffer)
{
    // Declared before the log so that it outlives it: the log's destructor still flushes from this
    // memory.
    char buffer[8];
    LogFile log;
    ASSERT_TRUE(log.Open(path.c_str(), buffer, sizeof buffer));
    log.Write("abc");
    unlink(path.c_str());
    log.Flush();
    EXPECT_EQ(log.GetUsed(), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Full and unflushable: the writer takes only what fits.
    EXPECT_EQ(log.Write("defghijk"), 5u);
    EXPECT_EQ(log.GetUsed(), 8u);
}

TEST_F(LogFileTest, OpenFailures)
{
    char buffer[8];
    LogFile log;
    EXPECT_FALSE(log.Open((folder + "/missing/dir/x.log").c_str(), buffer, sizeof buffer));
    EXPECT_FALSE(log.IsOpened());

    std::string longPath = folder + "/" + std::string(600, 'a');
    EXPECT_FALSE(log.Open(longPath.c_str(), buffer, sizeof buffer));
    std::string exact = folder + "/";
    // Pads the path with 'b' until it is exactly kMaxPath characters long, the longest that Open
    // accepts.
    exact += std::string(LogFile::kMaxPath - exact.size(), 'b');
    // 511 characters are kept whole (the name itself is too long for the file system).
    log.Open(exact.c_str(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(log.GetPath()), exact);
}
