/*
 * Pins the packed values, the character mapping and the arithmetic on ids. Results are compared as
 * raw numbers, as ids built from the expected text, or as decoded text. The stored values fix the
 * packing itself, which a round trip through encoding and decoding alone would not.
 */
#include "core/text/unique_id.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using DovCore::UniqueId;

namespace
{
// Without trimming, padding shows as blanks, which lets a test see the position of each character
// and not just the name.
std::string Decode(UniqueId id, bool trim)
{
    char buf[13];
    if (trim)
        UniqueId::ToString(id, buf);
    else
        UniqueId::ToChars(id, buf);
    return buf;
}

uint64_t Id(const char* text)
{
    return UniqueId::FromString(text).Value();
}
} // namespace

TEST(UniqueId, StoredValues)
{
    struct Case
    {
        const char* text;
        uint64_t id;
    };
    // Both cases of a letter share a digit, so "enter" and "ENTER" give one id. "A" is 13 * 40^11,
    // its digit followed by eleven padding zeros.
    const Case cases[] = {
        {"", 0},
        {"enter", 0x66DAC3DDD9C00000ull},
        {"ENTER", 0x66DAC3DDD9C00000ull},
        {"A", 0x4BAB827200000000ull},
        {"BEHAVINVALID", 0x5409DFCF77226B58ull},
        {"BEHAVINVALIDX", 0x5409DFCF77226B58ull}, // a thirteenth character is ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(Id(c.text), c.id) << '"' << c.text << '"';
}

// The expected digits follow from the subtractions: ':' is 58 - 45 = 13, the same as 'A', and a
// backslash is 92 - 52 = 40. After 'A' that makes 13 * 40 + 40 = 14 * 40, which reads as 'B' and a
// blank. Bytes from 0x80 up are negative as signed char and end at 0.
TEST(UniqueId, DigitsFollowOrderedLowerBoundTests)
{
    struct Case
    {
        char ch;
        uint32_t digit;
    };
    const Case cases[] = {
        {'_', 39}, {'a', 13}, {'z', 38}, {'A', 13}, {'Z', 38}, {'0', 3},   {'9', 12},
        {'/', 2},  {'-', 1},  {' ', 0},  {'.', 0},  {':', 13}, {'@', 19},  {'[', 39},
        {'{', 39}, {'\\', 40}, {'`', 44}, {'|', 40}, {'~', 42}, {'\x7f', 43}, {'\x80', 0},
        {'\xff', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniqueId::Digit(c.ch), c.digit) << int(static_cast<unsigned char>(c.ch));

    // Characters between the classes alias their neighbours' ids.
    EXPECT_EQ(Id(":"), Id("A"));
    EXPECT_EQ(Id("["), Id("_"));
    // A digit above 39 carries into the previous character.
    EXPECT_EQ(Id("A\\"), Id("B"));
}

TEST(UniqueId, DecodesUpperCaseAndKeepsInnerBlanks)
{
    EXPECT_EQ(Decode(UniqueId::FromString("enter"), true), "ENTER");
    EXPECT_EQ(Decode(UniqueId::FromString("enter"), false), "ENTER       ");
    // The dot has digit 0 like the blank, so decoding cannot bring it back.
    EXPECT_EQ(Id("A B"), Id("A.B"));
    EXPECT_EQ(Decode(UniqueId::FromString("A.B"), true), "A B");
    EXPECT_EQ(Decode(UniqueId::FromString("a-b/c_9"), true), "A-B/C_9");
    EXPECT_EQ(Decode(UniqueId(), true), "");
    EXPECT_EQ(UniqueId::DecodeChar(UniqueId::FromString("BEHAVINVALID")), 'D');
    // DecodeChar reads the twelfth place, which is padding in a short name.
    EXPECT_EQ(UniqueId::DecodeChar(UniqueId::FromString("X")), ' ');
}

TEST(UniqueId, Length)
{
    EXPECT_EQ(UniqueId::Length(UniqueId::FromString("ENTER")), 5);
    EXPECT_EQ(UniqueId::Length(UniqueId()), 0);
    EXPECT_EQ(UniqueId::Length(UniqueId::FromString("BEHAVINVALID")), 12);
    // Only zeros at the end are taken off, so the inner blank counts.
    EXPECT_EQ(UniqueId::Length(UniqueId::FromString("A B")), 3);
}

TEST(UniqueId, KeepRangeShiftConcatenate)
{
    const UniqueId abcdef = UniqueId::FromString("ABCDEF");
    // Both bounds are inclusive and count from 0; kept characters stay in their places instead of
    // moving left.
    EXPECT_EQ(Decode(UniqueId::KeepRange(abcdef, 1, 3), false), " BCD        ");
    EXPECT_EQ(UniqueId::KeepRange(abcdef, 0, 11), abcdef);
    EXPECT_EQ(UniqueId::KeepRange(abcdef, 0, 2), UniqueId::FromString("ABC"));

    EXPECT_EQ(UniqueId::Shift(abcdef, 0), abcdef);
    EXPECT_EQ(Decode(UniqueId::Shift(abcdef, 2), false), "  ABCDEF    ");
    // A negative shift moves the name left and loses "AB", while a positive one moves it right
    // behind blanks.
    EXPECT_EQ(UniqueId::Shift(abcdef, -2), UniqueId::FromString("CDEF"));
    EXPECT_EQ(UniqueId::Shift(abcdef, 12), UniqueId());
    EXPECT_EQ(UniqueId::Shift(abcdef, -12), UniqueId());

    EXPECT_EQ(UniqueId::Concatenate(UniqueId::FromString("AB"), UniqueId::FromString("CD")),
              UniqueId::FromString("ABCD"));
    // A null first id is all free places, so the second is returned whole.
    EXPECT_EQ(UniqueId::Concatenate(UniqueId(), UniqueId::FromString("CD")), UniqueId::FromString("CD"));
    const UniqueId full = UniqueId::FromString("BEHAVINVALID");
    // No place is free in a twelve-character name, so the second id is ignored.
    EXPECT_EQ(UniqueId::Concatenate(full, UniqueId::FromString("CD")), full);
    // Only as many characters of b as there is room for.
    EXPECT_EQ(UniqueId::Concatenate(UniqueId::FromString("ABCDEFGHIJ"), UniqueId::FromString("KLMN")),
              UniqueId::FromString("ABCDEFGHIJKL"));
}

TEST(UniqueId, FromStringIsUsableAtCompileTime)
{
    // The constexpr variable forces evaluation by the compiler, so a changed packing stops the
    // build at the assertion below.
    constexpr UniqueId enter = UniqueId::FromString("ENTER");
    static_assert(enter.Value() == 0x66DAC3DDD9C00000ull);
    EXPECT_EQ(enter, UniqueId::FromString("enter"));
}
