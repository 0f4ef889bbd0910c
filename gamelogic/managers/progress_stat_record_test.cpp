/*
 * Checks that a record yields its value only for its own side and 0 for another.
 */
#include "gamelogic/managers/progress_stat_record.h"

#include <gtest/gtest.h>

TEST(ProgressStatRecord, TheValueComesOnlyFromTheRecordOfThatSide)
{
    const ProgressStatRecord cop{-42, 1};
    const ProgressStatRecord racer{1234567, 0};
    EXPECT_EQ(cop.GetValueForSide(1), -42);
    EXPECT_EQ(cop.GetValueForSide(0), 0);
    EXPECT_EQ(cop.GetValueForSide(2), 0);
    EXPECT_EQ(racer.GetValueForSide(0), 1234567);
    EXPECT_EQ(racer.GetValueForSide(1), 0);
    // The record of the other side adds 0, so the sum needs no branch.
    EXPECT_EQ(cop.GetValueForSide(1) + racer.GetValueForSide(1), -42) << "the two sides summed";
}
