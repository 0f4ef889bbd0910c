/*
 * Compares digests with the published MD5 test values, once computed in a single call and once fed
 * in pieces, then checks how the output size selects raw bytes or hexadecimal text. The piecewise
 * run covers the partial block kept between updates, which the single call does not reach until
 * the padding.
 */
#include "core/text/md5.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(Md5, Rfc1321TestSuite)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
    {
        char hex[33];
        // 33 is the smallest size that selects hexadecimal text, and -1 makes the update measure
        // the string itself.
        Md5Digest(hex, 33, c.text, -1);
        EXPECT_STREQ(hex, c.digest) << c.text;

        // Fed in uneven pieces, with explicit lengths.
        Md5Context ctx;
        Md5Init(&ctx);
        const size_t n = std::strlen(c.text);
        // Seven does not divide 64, so in the 80-character case the tenth piece straddles a block:
        // 63 bytes are stored, 1 completes the block and 6 carry over.
        for (size_t at = 0; at < n; at += 7)
            Md5Update(&ctx, c.text + at, int(n - at < 7 ? n - at : 7));
        char hex2[40];
        Md5Final(&ctx, hex2, 40);
        EXPECT_STREQ(hex2, c.digest) << c.text;
    }
}

TEST(Md5, RawOutputBelow33Bytes)
{
    uint8_t raw[32];
    // The fill value makes any byte written past the digest visible.
    std::memset(raw, 0xAA, sizeof raw);
    Md5Digest(raw, 16, "abc", 3);
    const uint8_t expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                  0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(std::memcmp(raw, expected, 16), 0);

    // Output size 32 still means raw: 16 bytes, the rest untouched.
    std::memset(raw, 0xAA, sizeof raw);
    Md5Digest(raw, 32, "abc", 3);
    EXPECT_EQ(std::memcmp(raw, expected, 16), 0);
    EXPECT_EQ(raw[16], 0xAA);

    // A short output takes a prefix.
    std::memset(raw, 0xAA, sizeof raw);
    Md5Digest(raw, 4, "abc", 3);
    EXPECT_EQ(std::memcmp(raw, expected, 4), 0);
    EXPECT_EQ(raw[4], 0xAA);
}
