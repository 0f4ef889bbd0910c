/*
 * Exercises a pool of its own, which keeps records instead of sending them, and then the two URL
 * helpers. The pool test is one sequence: each step relies on the entries the steps before it
 * left. The URL cases cover both the encoded text and the restored buffer after a parameter that
 * does not fit.
 */
#include "network/network_request_pool.h"
#include "network/services/simple_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(NetworkRequestPool, TakesCopiesUntilFullThenRefusesWithError7)
{
    NetworkRequestPool pool;
    NetworkRequest requests[9];
    for (uint32_t i = 0; i < 9; ++i)
    {
        const LockerDeleteRequest record{{63, 0, 0x100u + i}, 40u + i, "PROFILEPIC"};
        const bool taken = pool.Start(requests[i], &record, sizeof(record));
        EXPECT_EQ(requests[i].requestId, 0x100u + i);
        if (i < 8)
        {
            EXPECT_TRUE(taken);
            EXPECT_EQ(requests[i].state, 1u);
            EXPECT_EQ(requests[i].error, 0u);
        }
        else
        {
            EXPECT_FALSE(taken);
            EXPECT_EQ(requests[i].state, 2u);
            EXPECT_EQ(requests[i].error, 7u);
        }
    }
    ASSERT_EQ(pool.Entries().size(), 8u);
    LockerDeleteRequest copy{};
    // Entry 3 came from the fourth record, so its content id is 40 + 3 = 43.
    std::memcpy(&copy, pool.Entries()[3].record.data(), sizeof(copy));
    EXPECT_EQ(copy.contentId, 43u);
    EXPECT_EQ(pool.Entries()[3].kind, 63u);

    pool.Complete(3, 5);
    EXPECT_EQ(requests[3].state, 2u);
    EXPECT_EQ(requests[3].error, 5u);
    EXPECT_EQ(pool.Entries().size(), 7u);
    pool.Forget(requests[0]);
    EXPECT_EQ(pool.Entries().size(), 6u);
    // With the first request forgotten, the second moves to the front.
    EXPECT_EQ(pool.Entries()[0].request, &requests[1]);
    pool.Complete(99, 0); // nothing held there
    NetworkRequest bad;
    EXPECT_FALSE(pool.Start(bad, nullptr, 40)) << "no record";
    EXPECT_EQ(bad.error, 7u);
    // Two words end before the request id, so the head cannot be read and nothing is added.
    const uint32_t shortRecord[2] = {63, 0};
    EXPECT_FALSE(pool.Start(bad, shortRecord, sizeof(shortRecord))) << "shorter than its head";
    EXPECT_EQ(pool.Entries().size(), 6u);
}


TEST(UrlEncoding, LettersAndDigitsKeptTheRestInHex)
{
    struct Case
    {
        const char* value;
        const char* url;
    };
    const Case cases[] = {
        {"Ab9", "x?n=Ab9"},
        {"a b~-_.", "x?n=a%20b%7E%2D%5F%2E"},
        {"\xC3\xA9/", "x?n=%C3%A9%2F"},
        {"", "x?n="},
    };
    // Encoding goes byte by byte: the two-byte UTF-8 letter gives two escapes.
    for (const Case& c : cases)
    {
        char url[64] = "x";
        ASSERT_TRUE(UrlAppendEncoded(url, sizeof(url), "?n=", c.value));
        EXPECT_STREQ(url, c.url);
    }
    char url[64] = "x";
    ASSERT_TRUE(UrlAppendInt(url, sizeof(url), "&id=", int32_t(0x80000000u)));
    EXPECT_STREQ(url, "x&id=-2147483648");
    // What does not fit leaves the text as it was.
    char small[10] = "abc";
    // This needs 3 + 3 + 5 = 11 characters, but ten bytes hold nine and the terminator. With "qq"
    // the total is 8 and fits.
    EXPECT_FALSE(UrlAppendEncoded(small, sizeof(small), "&v=", "q q"));
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(UrlAppendEncoded(small, sizeof(small), "&v=", "qq"));
    EXPECT_STREQ(small, "abc&v=qq");
    // Eight characters are already there, and "&i=12" would make 13.
    EXPECT_FALSE(UrlAppendInt(small, sizeof(small), "&i=", 12));
    EXPECT_STREQ(small, "abc&v=qq");
}
} // namespace
