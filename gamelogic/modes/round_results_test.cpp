/*
 * Checks when a match counts as decided, which rounds the record accepts, and what a new match
 * clears. Each test drives the record through its public calls in the order a match would:
 * StartMatch, then rounds added and NextRound.
 */
#include "gamelogic/modes/round_results.h"

#include <gtest/gtest.h>

#include <vector>

namespace round_results_test
{
// One match played to a given point. The number of NextRound calls and the number of winners are
// set apart, so a round can be reached without being recorded, or the reverse.
struct DecidedCase
{
    const char* name;
    uint32_t rounds;
    uint32_t bestOf;
    uint32_t nextRounds; // NextRound calls after StartMatch
    std::vector<int32_t> winners;
    bool decided;
};

TEST(RoundResults, IsMatchDecidedByMajorityOrByTheLastRound)
{
    const DecidedCase cases[] = {
        {"one of one", 1, 1, 0, {3}, true},
        {"nothing recorded", 1, 1, 0, {}, false},
        {"1-1 of three", 3, 1, 1, {2, 5}, false},
        {"2-1 of three", 3, 1, 2, {2, 5, 2}, true},
        {"two of three early", 3, 1, 1, {4, 4}, true},
        {"2-2 of four", 4, 1, 3, {1, 6, 1, 6}, false},
        {"three of four", 4, 1, 3, {1, 6, 1, 1}, true},
        {"two of four is not enough", 4, 1, 1, {7, 7}, false},
        {"two of two", 2, 1, 1, {0, 0}, true},
        // Without best-of: the last round must be played and recorded, whoever won.
        {"last of three played", 3, 0, 2, {1, 2, 3}, true},
        {"last of three not recorded", 3, 0, 2, {1, 2}, false},
        {"all recorded before the last round", 3, 0, 1, {1, 1, 1}, false},
        {"one of one without best-of", 1, 0, 0, {6}, true},
    };
    for (const DecidedCase& c : cases)
    {
        RoundResults r;
        r.Reset();
        r.StartMatch(c.rounds, c.bestOf);
        for (uint32_t i = 0; i < c.nextRounds; ++i)
            r.NextRound();
        // A refused round would make the case test something else, so the test stops there.
        for (int32_t w : c.winners)
            ASSERT_TRUE(r.AddRound(0, w)) << c.name;
        EXPECT_EQ(r.IsMatchDecided(), c.decided) << c.name;
    }
}

TEST(RoundResults, ASixthRoundIsRefusedAndWinnersOutsideTheSlotsAreNot)
{
    RoundResults r;
    r.Reset();
    r.StartMatch(5, 1);
    // Slots 0 to 4 win one round each, at times 1000 to 5000, so the last entry must read 5000 and
    // 4.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(r.AddRound(1000 * (i + 1), i));
    EXPECT_FALSE(r.AddRound(9999, 2)) << "the record holds five rounds";
    EXPECT_EQ(r.roundCount, 5u);
    // Slot 2 already won the third round; a count of 2 would mean that the refused one was kept.
    EXPECT_EQ(r.CountWins(2), 1u) << "the refused round counts for nobody";
    EXPECT_EQ(r.rounds[4].time, 5000);
    EXPECT_EQ(r.rounds[4].winner, 4);

    RoundResults s;
    s.Reset();
    s.StartMatch(3, 1);
    // The values just outside the range, -1 and 8, are refused; the edges 7 and 0 are accepted
    // below.
    EXPECT_FALSE(s.SetRoundWinner(-1));
    EXPECT_FALSE(s.SetRoundWinner(8));
    EXPECT_EQ(s.roundCount, 0u);
    EXPECT_TRUE(s.SetRoundWinner(7));
    EXPECT_TRUE(s.SetRoundWinner(0));
    ASSERT_EQ(s.roundCount, 2u);
    EXPECT_EQ(s.rounds[0].winner, 7);
    EXPECT_EQ(s.rounds[0].time, 0);
    EXPECT_EQ(s.CountWins(7), 1u);
    EXPECT_EQ(s.CountWins(0), 1u);
}

TEST(RoundResults, NextRoundKeepsTheRoundsAndStartMatchClearsThem)
{
    RoundResults r;
    r.Reset();
    EXPECT_EQ(r.roundCount, 0u);
    EXPECT_EQ(r.bestOf, 0u);
    EXPECT_EQ(r.roundIndex, 0u);
    EXPECT_EQ(r.roundsInMatch, 0u);
    r.StartMatch(3, 1);
    r.AddRound(10, 4);
    r.NextRound();
    EXPECT_EQ(r.roundIndex, 1u);
    EXPECT_EQ(r.roundCount, 1u);
    EXPECT_EQ(r.CountWins(4), 1u);
    r.StartMatch(4, 0);
    EXPECT_EQ(r.roundIndex, 0u);
    EXPECT_EQ(r.roundCount, 0u);
    EXPECT_EQ(r.roundsInMatch, 4u);
    EXPECT_EQ(r.bestOf, 0u);
    // The old entry for slot 4 is still in the array, but the count of 0 hides it.
    EXPECT_EQ(r.CountWins(4), 0u);
    // A full match can start again after a refused sixth round.
    r.StartMatch(5, 1);
    for (int32_t i = 0; i < 6; ++i)
        r.AddRound(0, 3);
    r.StartMatch(1, 1);
    EXPECT_TRUE(r.AddRound(0, 3));
    // One round needs 1 / 2 + 1 = 1 win.
    EXPECT_TRUE(r.IsMatchDecided());
}
} // namespace round_results_test
