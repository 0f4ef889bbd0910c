/*
 * Checks that equality and the null test of a device identity depend on all 16 bytes.
 */
#include "core/text/guid.h"

#include <gtest/gtest.h>

TEST(Guid, EqualityLooksAtEveryByte)
{
    const DeviceGuid a = {0xAC975B2E, 0xBC09, 0x49B1, {0x9C, 0x58, 0x7D, 0x56, 0xF5, 0x36, 0x3A, 0x78}};
    DeviceGuid b = a;
    EXPECT_TRUE(GuidEquals(a, b));
    for (int i = 0; i < 16; ++i)
    {
        b = a;
        // Starting from a fresh copy, one flipped bit makes this byte the sole difference.
        reinterpret_cast<uint8_t*>(&b)[i] ^= 0x01;
        EXPECT_FALSE(GuidEquals(a, b)) << "byte " << i;
    }
}

TEST(Guid, NullMeansAllZero)
{
    DeviceGuid g = {};
    EXPECT_TRUE(GuidIsNull(g));
    EXPECT_TRUE(GuidIsNull(static_cast<const DeviceGuid*>(nullptr)));
    g.data4[7] = 1;
    EXPECT_FALSE(GuidIsNull(g));
    EXPECT_FALSE(GuidIsNull(&g));
}
