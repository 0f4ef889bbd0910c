/*
 * Pins both FNV-1 functions to fixed results, with null, empty and high-byte text among the cases,
 * and hashes one four-byte value both ways to show that they agree.
 */
#include "core/text/fnv.h"

#include <gtest/gtest.h>

namespace
{
using ko::core::Fnv1OffsetBasis;
using ko::core::HashFnv1;
using ko::core::HashFnv1String;

TEST(Fnv1, StringsMultiplyThenXor)
{
    EXPECT_EQ(HashFnv1String("", Fnv1OffsetBasis), Fnv1OffsetBasis);
    EXPECT_EQ(HashFnv1String(nullptr, 1234u), 1234u);
    EXPECT_EQ(HashFnv1String("a", Fnv1OffsetBasis), 0x050C5D7Eu);
    EXPECT_EQ(HashFnv1String("foobar", Fnv1OffsetBasis), 0x31F0B262u);
    // Bytes count as unsigned: a high byte must not sign-extend into the hash.
    EXPECT_EQ(HashFnv1String("\xFF", 0u), 0xFFu);
}

TEST(Fnv1, ValuesHashTheirBytesLeastSignificantFirst)
{
    EXPECT_EQ(HashFnv1(0, Fnv1OffsetBasis), 0x4B95F515u);
    EXPECT_NE(HashFnv1(0, Fnv1OffsetBasis), Fnv1OffsetBasis);
    // The low byte 0x61 is 'a', so the four steps see the same bytes as "abcd".
    EXPECT_EQ(HashFnv1(0x64636261u, Fnv1OffsetBasis), HashFnv1String("abcd", Fnv1OffsetBasis));
    EXPECT_EQ(HashFnv1(0x12345678u, Fnv1OffsetBasis), 0xC53A0015u);
    static_assert(HashFnv1(0x64636261u, Fnv1OffsetBasis) == 0xB9DE7375u);
}
} // namespace
