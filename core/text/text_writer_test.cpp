/*
 * Checks number and wide-text conversion through a writer that records each text handed to Write,
 * then the bounded append through a small local buffer. The mode stays in the writer between
 * calls, so the expected texts depend on call order.
 */
#include "core/text/text_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps every text it is handed, whole.
class RecordingWriter : public TextWriter
{
public:
    // Storing a std::string copies the text, which is needed because Print and WriteWide pass a
    // stack buffer that is gone once they return.
    void Write(const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

TEST(TextWriterTest, NumbersFollowTheMode)
{
    RecordingWriter w;
    EXPECT_EQ(w.mode, 0u);
    w.WriteSigned(-5);
    // This value is above the signed 32-bit range and would print as negative with "%d".
    w.WriteUnsigned(4000000000u);
    w.mode = TextWriter::ModeHexOnce;
    // The one-shot mode covers this number only; the same value on the next call prints as 255.
    w.WriteUnsigned(255);
    w.WriteUnsigned(255);
    w.mode = TextWriter::ModeHex;
    w.WriteSigned(-1);
    w.WriteSigned(26);
    // Replaces the lasting hex mode with an unnamed value, which the next number resets to 0.
    w.mode = 3;
    w.WriteSigned(-7);
    EXPECT_EQ(w.mode, 0u);
    w.mode = 4;
    w.WriteUnsigned(8);
    const std::vector<std::string> want = {"-5",         "4000000000", "0xFF", "255",
                                           "0xFFFFFFFF", "0x1A",       "-7",   "8"};
    EXPECT_EQ(w.texts, want);
    EXPECT_EQ(w.mode, 0u);
}

TEST(TextWriterTest, PrintCutsAt1023Characters)
{
    RecordingWriter w;
    // The 1100 letters alone exceed the limit, so the number is cut off entirely.
    const std::string format = std::string(1100, 'x') + "%u";
    w.Print(format.c_str(), 1);
    ASSERT_EQ(w.texts.size(), 1u);
    EXPECT_EQ(w.texts[0], std::string(1023, 'x'));
}

TEST(TextWriterTest, WriteWideKeeps1023UnitsAndMarksWideCodes)
{
    RecordingWriter w;
    std::u16string text(2000, u'a');
    w.WriteWide(text.c_str());
    EXPECT_EQ(w.texts[0], std::string(1023, 'a'));
    // Code 127 is the highest that passes unchanged.
    w.WriteWide(u"A\u00e9\u4e2d\u007f!");
    EXPECT_EQ(w.texts[1], "A??\x7f!");
    w.WriteWide(u"");
    EXPECT_EQ(w.texts[2], "");
}

TEST(BufferTextWriterTest, AppendsAndStaysTerminated)
{
    char buffer[8] = "garbage";
    BufferTextWriter w(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    w.Write("abc");
    w.WriteSigned(42);
    EXPECT_STREQ(buffer, "abc42");
    // Five of seven usable characters are taken, so "wx" fits and the later "more" adds nothing.
    w.Write("wxyz");
    EXPECT_STREQ(buffer, "abc42wx");
    w.Write("more");
    EXPECT_STREQ(buffer, "abc42wx");
    w.mode = TextWriter::ModeHex;
    EXPECT_EQ(w.Reset(), buffer);
    EXPECT_EQ(w.mode, 0u);
    EXPECT_STREQ(buffer, "");
    TextWriter& base = w;
    base.Write("hi");
    EXPECT_STREQ(buffer, "hi");
}

TEST(BufferTextWriterTest, GlobalInstanceStartsEmpty)
{
    BufferTextWriter& w = GetGlobalTextWriter();
    // The instance is shared, so the test empties it before and after use.
    w.Reset();
    w.Write("x");
    EXPECT_STREQ(w.GetBuffer(), "x");
    EXPECT_EQ(w.GetCapacity(), 1024u);
    w.Reset();
}

TEST(TextContainsCharTest, FindsCharacters)
{
    EXPECT_TRUE(TextContainsChar("abc", 'c'));
    EXPECT_FALSE(TextContainsChar("abc", 'd'));
    EXPECT_FALSE(TextContainsChar("", 'a'));
}
} // namespace
