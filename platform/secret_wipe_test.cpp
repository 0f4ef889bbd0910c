/*
 * Wipes the middle of a buffer and compares the whole of it, so one byte too many or too few
 * shows.
 */
#include "platform/secret_wipe.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
TEST(SecretWipe, ClearsExactlyTheBytesItIsGiven)
{
    char secret[12];
    std::memcpy(secret, "night-run-7", 12);
    platform::WipeSecret(secret + 2, 5);
    const char expected[12] = {'n', 'i', 0, 0, 0, 0, 0, 'u', 'n', '-', '7', 0};
    EXPECT_EQ(std::memcmp(secret, expected, 12), 0);
    platform::WipeSecret(nullptr, 4);
    platform::WipeSecret(secret, 0);
    EXPECT_EQ(secret[0], 'n');
}
} // namespace
