/*
 * Puts writers through number changes, repeats and text writes, and compares the prefix and the
 * values stored beside it with what is expected.
 */
#include "racecar/player_log_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace player_log_writer_test
{

TEST(PlayerLogWriter, StartsWithoutAPlayer)
{
    PlayerLogWriter writer;
    EXPECT_STREQ(writer.GetPrefix(), "  > ");
    EXPECT_EQ(writer.GetPrefixLength(), 4u);
    EXPECT_EQ(writer.GetPlayer(), -1);
    EXPECT_EQ(writer.enabled, 1);
    EXPECT_EQ(writer.mode, 0u);
}

TEST(PlayerLogWriter, PrefixFollowsThePlayerNumber)
{
    struct Case
    {
        int32_t player;
        const char* prefix;
        uint32_t length;
    };
    // -1 alone means no player; -5 is printed like a number. The width of two in %02d counts the
    // sign, so -5 gets no zero while 7 becomes 07.
    const Case cases[] = {
        {7, "07> ", 4}, {123, "123> ", 5}, {0, "00> ", 4}, {-1, "  > ", 4}, {-5, "-5> ", 4}};
    PlayerLogWriter writer;
    writer.SetPlayer(42);
    for (const Case& c : cases)
    {
        writer.SetPlayer(c.player);
        EXPECT_STREQ(writer.GetPrefix(), c.prefix) << c.player;
        EXPECT_EQ(writer.GetPrefixLength(), c.length) << c.player;
        EXPECT_EQ(writer.GetPlayer(), c.player);
    }
}

TEST(PlayerLogWriter, SamePlayerTwiceLeavesThePrefixAlone)
{
    PlayerLogWriter writer;
    writer.SetPlayer(7);
    // Marks the buffer so that a rebuild would show.
    writer.prefix[0] = 'x';
    writer.SetPlayer(7);
    EXPECT_STREQ(writer.GetPrefix(), "x7> ");
    // The change from 7 rebuilds the marked buffer; the second -1 equals the stored number and
    // returns before BuildPrefix.
    writer.SetPlayer(-1);
    writer.prefix[0] = 'y';
    writer.SetPlayer(-1);
    EXPECT_EQ(writer.prefix[0], 'y');
}

TEST(PlayerLogWriter, LargestNumberStaysInsideTheBuffer)
{
    PlayerLogWriter writer;
    // The lowest value gives the longest text: 11 characters and "> " make 13, or 14 of the 16
    // bytes with the terminator.
    writer.SetPlayer(-2147483647 - 1);
    EXPECT_STREQ(writer.GetPrefix(), "-2147483648> ");
    EXPECT_EQ(writer.GetPrefixLength(), 13u);
    EXPECT_LT(std::strlen(writer.GetPrefix()), sizeof writer.prefix);
}

TEST(PlayerLogWriter, WritingChangesNothing)
{
    PlayerLogWriter writer;
    writer.SetPlayer(3);
    writer.Write("lap 2");
    writer.Print("%u", 9);
    EXPECT_STREQ(writer.GetPrefix(), "03> ");
    EXPECT_EQ(writer.GetPrefixLength(), 4u);
}

} // namespace player_log_writer_test
