/*
 * Runs the bounded append, the builder, the line reader and the token reader over short literal
 * texts, checking returned pointers as well as contents. Each test makes its own buffers and
 * readers, so nothing carries over between tests. Within a test the calls share one buffer or
 * cursor, so their order matters.
 */
#include "core/text/text_readers.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(BoundedAppend, StopsAtCapacityLimitOrSourceEnd)
{
    char buffer[8] = "abcdef";
    // Six characters are present and capacity 8 allows seven, so only 'x' fits; the returned end
    // is the terminator at index 7.
    EXPECT_EQ(BoundedAppend(buffer, "xyz", 10, 8), buffer + 7);
    EXPECT_STREQ(buffer, "abcdefx");

    char other[16] = "a";
    BoundedAppend(other, "bcdef", 2, 16);
    EXPECT_STREQ(other, "abc");
    BoundedAppend(other, nullptr, 100, 16);
    EXPECT_STREQ(other, "abc<null>");
    EXPECT_EQ(BoundedAppend(nullptr, "x", 1, 1), nullptr);
}

TEST(StringBuilder, AppendsWithinItsBuffer)
{
    char buffer[6] = "junk!";
    StringBuilder builder(buffer, sizeof buffer);
    EXPECT_STREQ(builder.GetText(), "");
    builder.Append("ab");
    builder.AppendN("cdef", 2);
    EXPECT_STREQ(buffer, "abcd");
    // Four characters are in and capacity 6 allows five, so just 'e' is added.
    builder.Append("efgh");
    EXPECT_STREQ(buffer, "abcde");

    char copy[8];
    CopyString("text", copy);
    EXPECT_STREQ(copy, "text");
}

TEST(TextLineReader, SkipsEmptyAndCommentLines)
{
    const char text[] = "// comment\n\r\nword one\r\n//x\nlast";
    TextLineReader reader(text, sizeof text - 1);
    const char* line = reader.NextLine();
    // The line runs on into the rest of the text, so it is cut at its line end before comparing.
    EXPECT_EQ(std::string(line, std::strcspn(line, "\r\n")), "word one");
    line = reader.NextLine();
    EXPECT_EQ(std::string(line), "last");
    // At the end every call points at the terminator and never moves past it.
    EXPECT_EQ(reader.NextLine(), text + sizeof text - 1);
    EXPECT_EQ(reader.NextLine(), text + sizeof text - 1);
    reader.Rewind();
    EXPECT_EQ(reader.NextLine(), text + 13);

    const char onlyComments[] = "//a\n\n//b";
    TextLineReader empty(onlyComments, sizeof onlyComments - 1);
    EXPECT_EQ(*empty.NextLine(), 0);
}

TEST(TextLineReader, SplitToken)
{
    const char text[] = ",,alpha,,beta";
    const char* next = nullptr;
    const char* token = TextLineReader::SplitToken(text, &next, ",");
    EXPECT_EQ(token, text + 2);
    // "alpha" fills offsets 2 to 6 and both commas after it are skipped, which puts next at 9.
    EXPECT_EQ(next, text + 9);
    token = TextLineReader::SplitToken(next, &next, ",");
    EXPECT_EQ(std::string(token), "beta");
    EXPECT_EQ(*next, 0);
}

TEST(TokenReader, GetValueWithAndWithoutSpaces)
{
    // The second text ends with its value, yet GetValue still succeeds; the third puts the key on
    // a later line among dropped characters.
    for (const char* text : {"SKU = EUROPE\n", "SKU=EUROPE", "Other=1\nSKU\t=  EUROPE \r\n"})
    {
        TokenReader reader;
        reader.SetText(text);
        char value[16] = {};
        EXPECT_TRUE(reader.GetValue("SKU", value, sizeof value)) << text;
        EXPECT_STREQ(value, "EUROPE") << text;
    }
}

TEST(TokenReader, KeysThatEndTheTextOrArePrefixes)
{
    TokenReader reader;
    reader.SetText("A=1\nSKU");
    EXPECT_FALSE(reader.FindKey("SKU")); // the last token is never compared
    reader.SetText("SKU=US");
    EXPECT_TRUE(reader.FindKey("SK"));
    char value[8];
    // The key is found again although FindKey has already matched it.
    EXPECT_TRUE(reader.GetValue("SK", value, sizeof value));
    EXPECT_STREQ(value, "US");
    EXPECT_FALSE(reader.FindKey("SKUX"));
    EXPECT_TRUE(reader.IsValid());
    reader.Clear();
    EXPECT_FALSE(reader.IsValid());
    EXPECT_FALSE(reader.FindKey("SKU"));
}

TEST(TokenReader, LongValueIsCutAndTerminated)
{
    TokenReader reader;
    reader.SetText("SKU=ABCDEFGHIJKLMNOPQRST\n"); // 20 characters
    char value[16];
    // The filler leaves no zero byte behind, so the terminator must come from the reader.
    std::memset(value, 'z', sizeof value);
    EXPECT_TRUE(reader.GetValue("SKU", value, sizeof value));
    EXPECT_STREQ(value, "ABCDEFGHIJKLMNO");
}

TEST(TokenReader, ReadTokenDropsCharactersAnywhere)
{
    TokenReader reader;
    reader.SetText("a b=c\td");
    char token[8];
    EXPECT_TRUE(reader.ReadToken(token, sizeof token));
    EXPECT_STREQ(token, "ab");
    // False here means that the text ended with this token, not that nothing was read.
    EXPECT_FALSE(reader.ReadToken(token, sizeof token));
    EXPECT_STREQ(token, "cd");

    reader.Rewind();
    // A size of 1 has room for the terminator alone.
    EXPECT_TRUE(reader.ReadToken(token, 1));
    EXPECT_STREQ(token, "");

    TokenReader keepSpaces;
    // Init clears every field, so it has to come before SetText.
    keepSpaces.Init(0);
    keepSpaces.SetText("a b;c", ";", nullptr);
    EXPECT_FALSE(keepSpaces.IsDropped(' '));
    EXPECT_TRUE(keepSpaces.IsSeparator(';'));
    EXPECT_TRUE(keepSpaces.ReadToken(token, sizeof token));
    EXPECT_STREQ(token, "a b");
}
