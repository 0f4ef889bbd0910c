/*
 * Exercises the indexed-name builder at the edges of its index range and capacity, and the pending
 * setter's three stores. A helper makes the named records and keeps text and length in step,
 * because the builder relies on the stored length and does not search for a terminator.
 */
#include "player/challenge_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
ChallengeRecord Named(const char* text)
{
    ChallengeRecord r;
    // At most 31 characters are copied; the zeroed last byte ends the text when strncpy adds no
    // terminator.
    std::strncpy(r.name, text, sizeof r.name - 1);
    r.nameLength = uint32_t(std::strlen(r.name));
    return r;
}

TEST(ChallengeRecordTest, IndexedNamesTakeAnUnderscoreAndThreeDigits)
{
    const ChallengeRecord r = Named("Racers");
    const struct
    {
        uint32_t index;
        const char* expected;
    } cases[] = {{7, "Racers_007"}, {123, "Racers_123"}, {0, "Racers_000"}, {40, "Racers_040"}, {999, "Racers_999"}};
    for (const auto& c : cases)
    {
        char out[32];
        // With no zero byte left in the buffer, the terminator found below has to be the builder's
        // own.
        std::memset(out, 'x', sizeof out);
        ASSERT_TRUE(r.BuildIndexedName(c.index, out, sizeof out)) << c.index;
        EXPECT_EQ(std::string(out), c.expected);
    }
}

TEST(ChallengeRecordTest, AnIndexOfFourDigitsOrANameThatDoesNotFitIsRefused)
{
    char out[32];
    const ChallengeRecord r = Named("Cops");
    std::memset(out, 'x', sizeof out);
    EXPECT_FALSE(r.BuildIndexedName(1000, out, sizeof out));
    EXPECT_EQ(out[0], '\0');

    // 27 characters and the five of the suffix fill 32 bytes exactly; one more does not fit.
    const std::string fits(27, 'n');
    ChallengeRecord longName = Named(fits.c_str());
    ASSERT_TRUE(longName.BuildIndexedName(5, out, sizeof out));
    EXPECT_EQ(std::string(out), fits + "_005");
    // Here the name keeps its 27 characters and the capacity shrinks: 27 + 5 = 32 is more than 31.
    EXPECT_FALSE(longName.BuildIndexedName(5, out, 31));
    EXPECT_EQ(out[0], '\0');
    EXPECT_FALSE(longName.BuildIndexedName(5, nullptr, 32));
}

TEST(ChallengeRecordTest, SetPendingStoresBothValuesWithTheFlag)
{
    ChallengeRecord r;
    r.SetPending(0x12345678u, 42u);
    EXPECT_EQ(r.pending, 1);
    EXPECT_EQ(r.value1, 0x12345678u);
    EXPECT_EQ(r.value2, 42u);
}
} // namespace
