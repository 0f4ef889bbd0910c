/*
 * Compares the text functions and the byte writer with literal expected results, mostly at the
 * edges: a buffer exactly full or one byte short, null and empty text, size 0. The tests stand
 * alone, and several fill memory or a variable with a known value first so that an unwanted write
 * shows. Where memory groups are used, a counting allocator is put behind them beforehand, so that
 * requests, a refusal and the blocks still live can be checked.
 */
#include "online/client/tdf/text_functions.h"

#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace Fenra;

TEST(TdfTextFunctions, ComparisonsGiveTheDifferenceOfTheFirstDifferingBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        int exact;
        int noCase;
    };
    // The shorter text ends first, so "ab" against "abc" compares the terminator 0 with 'c' and
    // gives -99. For 0xE9 the unsigned result is 233 - 97 = 136; signed characters would give
    // -120.
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", 'c' - 'd', 'c' - 'd'},
        {"ABC", "abc", 'A' - 'a', 0},
        {"ab", "abc", -'c', -'c'},
        {"\xE9", "a", 0xE9 - 'a', 0xE9 - 'a'}, // bytes compare unsigned
        {nullptr, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FenraStringCompare(c.a, c.b), c.exact) << (c.a ? c.a : "null") << " " << c.b;
        EXPECT_EQ(FenraStringCompareNoCase(c.a, c.b), c.noCase) << (c.a ? c.a : "null") << " " << c.b;
    }
}

TEST(TdfTextFunctions, FindsTheFirstOccurrence)
{
    const char* text = "Redirector and redirect";
    // The capital R at index 0 rules out the first word here, while the case-blind search below
    // stops at it.
    EXPECT_EQ(FenraStringFind(text, "redirect"), text + 15);
    EXPECT_EQ(FenraStringFindNoCase(text, "REDIRECT"), text);
    EXPECT_EQ(FenraStringFind(text, ""), nullptr);
    EXPECT_EQ(FenraStringFind(nullptr, "a"), nullptr);
    EXPECT_EQ(FenraStringFind(text, nullptr), nullptr);
    // One character longer than the matching tail, so the match has to fail at the terminator.
    EXPECT_EQ(FenraStringFind(text, "redirects"), nullptr);
    // Within a count: the needle must fit in what is left of it.
    EXPECT_EQ(FenraStringFindN(text, "and", 14), text + 11);
    // "and" fills indexes 11 to 13: a count of 14 just covers it, 13 cuts off its last letter.
    EXPECT_EQ(FenraStringFindN(text, "and", 13), nullptr);
    EXPECT_EQ(FenraStringFindNoCaseN(text, "AND", 14), text + 11);
    EXPECT_EQ(FenraStringFindNoCaseN(text, "AND", 13), nullptr);
}

TEST(TdfTextFunctions, CopiesStayInsideTheirBuffer)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    FenraStringCopy(buffer, 1, "abc");
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], '#'); // only the terminator was written

    FenraStringCopy(buffer, 4, "abcdef");
    EXPECT_STREQ(buffer, "abc");
    FenraStringCopy(buffer, 8, nullptr);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'z';
    FenraStringCopy(buffer, 0, "abc");
    EXPECT_EQ(buffer[0], 'z');

    EXPECT_EQ(FenraStringCopyN(buffer, 8, "abcdef", 2), 2u);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(FenraStringCopyN(buffer, 3, "abcdef", 5), 2u);
    // The count decides here, not a terminator: the zero at index 1 is copied like any other byte
    // and the added terminator lands at index 3.
    EXPECT_EQ(FenraBytesCopy(buffer, 8, "a\0b", 3), 3u);
    EXPECT_EQ(buffer[2], 'b');
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(FenraBytesCopy(buffer, 3, "wxyz", 4), 2u);
    EXPECT_STREQ(buffer, "wx");
    // Size 0 writes nothing and copies nothing.
    EXPECT_EQ(FenraBytesCopy(buffer, 0, "ab", 2), 0u);
    EXPECT_EQ(FenraStringCopyN(buffer, 0, "ab", 2), 0u);
    EXPECT_STREQ(buffer, "wx");
}

TEST(TdfTextFunctions, AppendsReturnTheNewLength)
{
    char buffer[8] = "ab";
    EXPECT_EQ(FenraStringAppend(buffer, 8, "cd"), 4u);
    EXPECT_EQ(FenraStringAppendN(buffer, 8, "efgh", 2), 6u);
    EXPECT_STREQ(buffer, "abcdef");
    // Six characters and the terminator leave one free byte of eight, so just the 'x' goes in.
    EXPECT_EQ(FenraStringAppend(buffer, 8, "xyz"), 7u);
    EXPECT_STREQ(buffer, "abcdefx");
    // Four initialisers for four elements leave no implied zero. The append finds no end within
    // the size, puts the terminator over 'd' and adds nothing.
    char full[4] = {'a', 'b', 'c', 'd'}; // no terminator: cut
    EXPECT_EQ(FenraStringAppend(full, 4, "e"), 3u);
    EXPECT_STREQ(full, "abc");
}

TEST(TdfTextFunctions, PrintfGivesEmptyTextWhenTheResultDoesNotFit)
{
    char buffer[6];
    EXPECT_EQ(FenraStringPrintf(buffer, 6, "%d-%s", 12, "ab"), 5u);
    EXPECT_STREQ(buffer, "12-ab");
    // "123-ab" needs seven bytes with its terminator. Unlike the copies, a print that does not fit
    // is dropped whole instead of being cut.
    EXPECT_EQ(FenraStringPrintf(buffer, 6, "%d-%s", 123, "ab"), 0u);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'k';
    EXPECT_EQ(FenraStringPrintf(buffer, 0, "x"), 0u);
    EXPECT_EQ(buffer[0], 'k');
}

TEST(TdfTextFunctions, CaseTokensAndDuplicates)
{
    char text[] = "MiXed 1";
    FenraStringToLower(text);
    EXPECT_STREQ(text, "mixed 1");
    FenraStringToUpper(text);
    EXPECT_STREQ(text, "MIXED 1");

    char list[] = ",a,,bc;d";
    char* position = nullptr;
    std::string tokens;
    for (char* t = FenraStringToken(list, ",;", &position); t != nullptr; t = FenraStringToken(nullptr, ",;", &position))
        tokens += std::string(t) + "|";
    // The '|' after each token would expose empty ones; the leading and the doubled delimiter
    // yield none.
    EXPECT_EQ(tokens, "a|bc|d|");

    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::ScopedMemoryGroups groups(&allocator);
    char* copy = FenraStringDuplicate("dup", 0x82);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "dup");
    EXPECT_EQ(allocator.requests[0].size, 4u);
    EXPECT_EQ(allocator.requests[0].flags, 0u);
    freeInMemoryGroup(0x82, copy);
    allocator.refuse = true;
    EXPECT_EQ(FenraStringDuplicate("dup", 1), nullptr);
}

TEST(TdfTextFunctions, HexadecimalText)
{
    struct Case
    {
        const char* text;
        uint32_t value;
    };
    // An invalid character still takes up a digit position, so "1x" is 0x10 and not 0x1. Reading
    // stops after eight digits, which drops the 9.
    const Case cases[] = {
        {"", 0}, {"0", 0}, {"1A2b", 0x1A2B}, {"ffffffff", 0xFFFFFFFF}, {"123456789", 0x12345678}, {"1x", 0x10},
        {"g1", 0x01},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FenraHexToUInt(c.text), c.value) << c.text;

    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    char out[7];
    EXPECT_EQ(FenraBytesToHex(bytes, 3, out, 6), nullptr);
    EXPECT_EQ(FenraBytesToHex(bytes, 3, out, 7), out);
    EXPECT_STREQ(out, "00ab7f");
}

TEST(TdfTextFunctions, FloatsAndTheCaseBlindHash)
{
    float value = 0;
    const char* text = "-12.5e1 rest";
    EXPECT_EQ(FenraStringToFloat(text, &value), text + 7);
    EXPECT_EQ(value, -125.0f);
    // A value other than 0 shows that a failed parse leaves the output alone.
    value = 3;
    const char* none = "none";
    EXPECT_EQ(FenraStringToFloat(none, &value), none);
    EXPECT_EQ(value, 3.0f);

    EXPECT_EQ(FenraStringHashNoCase(""), 0x811C9DC5u);
    EXPECT_EQ(FenraStringHashNoCase("abc"), 0x439C2F4Bu);
    EXPECT_EQ(FenraStringHashNoCase("ABC"), 0x439C2F4Bu);
}

TEST(TdfTextFunctions, TheByteWriterIsBigEndianAndBounded)
{
    // One byte more than the capacity given to the writer: byte 15 must still be 0 after the
    // refused write.
    uint8_t buffer[16] = {};
    FenraByteWriter writer(buffer, 15);
    EXPECT_TRUE(writer.writeU8(0xA1));
    EXPECT_TRUE(writer.writeU16(0x0203));
    EXPECT_TRUE(writer.writeU32(0x04050607));
    EXPECT_TRUE(writer.writeU64(0x08090A0B0C0D0E0Full));
    EXPECT_EQ(writer.getSize(), 15u);
    const uint8_t expected[] = {0xA1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::memcmp(buffer, expected, 15), 0);
    EXPECT_FALSE(writer.writeU8(1));
    EXPECT_EQ(buffer[15], 0);

    uint8_t out[4] = {};
    EXPECT_EQ(writer.copyTo(out, 4), 4u);
    EXPECT_EQ(out[3], 4);
    writer.reset();
    EXPECT_EQ(writer.getSize(), 0u);
    EXPECT_TRUE(writer.writeU16(0xBEEF));
    EXPECT_EQ(buffer[0], 0xBE);

    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::ScopedMemoryGroups groups(&allocator);
    {
        // The inner scope destroys the writer, and so frees its buffer, before the live blocks are
        // counted. The duplicate is a separate block and has to be freed by hand.
        FenraByteWriter own(nullptr, 8);
        EXPECT_NE(own.getBuffer(), nullptr);
        EXPECT_TRUE(own.writeU32(1));
        uint8_t* copy = own.duplicate();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy[3], 1);
        freeInMemoryGroup(1, copy);
        EXPECT_EQ(allocator.requests[0].flags, 1u);
    }
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace
