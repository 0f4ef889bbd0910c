/*
 * Checks the formatter against a stand-alone test language and competitor table, comparing whole
 * output strings. Most tests go through FormatterFixture, which stores a text under id 500 and
 * formats it with the given parameters. The test language marks its output with a prefix such as
 * "I13:" or "F12:", so an expected string shows which format was chosen as well as the value.
 * Tables of cases cover numbers and placeholder syntax, and the remaining tests cover the other
 * parameter kinds, cut output and readiness.
 */
#include "ui/managers/localised_text_formatter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

#include "player/players/language_manager.h"
#include "ui/managers/ui_message_test_support.h"

namespace
{
using Text96 = FixedWideStringN<96>;

std::u16string Str(const FixedWideString& s)
{
    return std::u16string(s.GetText());
}

// The formatter keeps pointers to the language and competitors members, so a copied fixture would
// still point into the original. Its bindings are null, so modifiers are parsed without a binding
// manager.
struct FormatterFixture
{
    MessageTestLanguage language;
    MessageTestCompetitors competitors;
    LocalisedTextFormatter formatter;

    FormatterFixture() { formatter.Initialise(&language, nullptr, &competitors.links); }
    std::u16string Format(const char16_t* text, UIMessageParameter* const* parameters, uint32_t count)
    {
        // Each call replaces the text under id 500, so one fixture can format several texts in
        // turn.
        language.strings[500] = text;
        Text96 out;
        formatter.Format(out, 500, parameters, count);
        return Str(out);
    }
    std::u16string FormatOne(const char16_t* text, UIMessageParameter& parameter)
    {
        UIMessageParameter* p[1] = {&parameter};
        return Format(text, p, 1);
    }
};

TEST(LocalisedTextFormatter, UnknownIdsAndTextsWithoutParameters)
{
    FormatterFixture f;
    Text96 out;
    // Old content shows that Format clears its output before it writes the id.
    out.Assign(u"old");
    f.formatter.Format(out, 4242, nullptr, 0);
    EXPECT_EQ(Str(out), u"4242");
    f.formatter.Format(out, 0xFFFFFFFFu, nullptr, 0);
    EXPECT_EQ(Str(out), u"4294967295") << "the id is unsigned";

    f.language.strings[7] = u"Lap {lap}";
    f.formatter.Format(out, 7, nullptr, 0);
    EXPECT_EQ(Str(out), u"Lap {lap}");
    NumberMessageParameter lap;
    lap.Set("lap", 3.0f, 0);
    UIMessageParameter* p[1] = {&lap};
    f.formatter.Format(out, 7, p, 0);
    EXPECT_EQ(Str(out), u"Lap {lap}") << "a count of 0 copies the text";
}

TEST(LocalisedTextFormatter, NumbersPickTheIntegerOrFloatFormat)
{
    struct Case
    {
        float value;
        uint8_t plain;
        bool fromInteger;
        const char16_t* expected;
    };
    // The fraction is measured from the whole number below: 12.0004 leaves 0.0004, under the 0.001
    // limit, and prints as an integer, while 11.9996 leaves 0.9996 and prints as a float. For
    // -2.0004 the number below is -3, so 0.9996 is left and it is a float too. Plain numbers carry
    // no prefix because the language does not format them.
    const Case cases[] = {
        {12.0f, 0, false, u"You scored I13:12 points"},
        {12.0004f, 0, false, u"You scored I13:12 points"},
        {12.5f, 0, false, u"You scored F12:12.50 points"},
        {11.9996f, 0, false, u"You scored F12:11.99 points"},
        {-2.9996f, 0, false, u"You scored I13:-2 points"},
        {-2.0004f, 0, false, u"You scored F12:-2.00 points"},
        {7.0f, 0, true, u"You scored I13:7 points"},
        {1280.0f, 1, true, u"You scored 1,280 points"},
        {720.0f, 1, false, u"You scored 720 points"},
    };
    for (const Case& c : cases)
    {
        // A new fixture for each case starts formatCalls from zero, so the count below belongs to
        // one number only.
        FormatterFixture f;
        NumberMessageParameter score;
        if (c.fromInteger)
            score.SetInteger("score", int32_t(c.value), c.plain);
        else
            score.Set("score", c.value, c.plain);
        EXPECT_EQ(f.FormatOne(u"You scored {score} points", score), c.expected) << c.value;
        EXPECT_EQ(f.language.formatCalls, c.plain != 0 ? 0u : 1u) << "plain numbers skip the language's formats";
    }
    // A plain fraction goes through the default number format.
    FormatterFixture f;
    NumberMessageParameter half;
    half.Set("v", 2.5f, 1);
    // The expected text comes from AppendFloat itself, so the test holds whatever that default
    // format looks like.
    FixedWideStringN<32> expected;
    expected.AppendFloat(2.5f);
    EXPECT_EQ(f.FormatOne(u"{v}", half), Str(expected));
    EXPECT_EQ(f.language.formatCalls, 0u);
}

TEST(LocalisedTextFormatter, PlaceholderNamesAndModifiers)
{
    struct Case
    {
        const char16_t* text;
        float value;
        const char16_t* expected;
    };
    // The first three rows all reduce to the name "score", by skipping leading braces and spaces
    // and stopping at the next space. ADD:3 works behind the name or in the middle of it, since
    // the modifier is cut out before the name is hashed. MULT:2 turns 2.5 into 5 but keeps the
    // float format, because the fraction is judged before the arithmetic. TIME reads the number as
    // seconds, so 2.5 gives 2500000. An unclosed brace leaves the rest of the text as it is.
    const Case cases[] = {
        {u"[{ score }]", 12.0f, u"[I13:12]"},
        {u"[{{score}]", 12.0f, u"[I13:12]"},
        {u"[{score more}]", 12.0f, u"[I13:12]"},
        {u"[{nosuchname}]", 12.0f, u"[{nosuchname}]"},
        {u"[{score(ADD:3)}]", 12.0f, u"[I13:15]"},
        {u"[{sc(ADD:3)ore}]", 12.0f, u"[I13:15]"},
        {u"[{score(SPEED)}]", 12.5f, u"[F19:12.50]"},
        {u"[{score(SPEED)}]", 12.0f, u"[I19:12]"},
        {u"[{score(MULT:2)}]", 2.5f, u"[F12:5.00]"},
        {u"[{score(INT)}]", 2.5f, u"[I13:2]"},
        {u"[{score(TIME)}]", 2.5f, u"[R:2500000]"},
        {u"[{score(TIME:SECS)}]", 3.0f, u"[S:3000000]"},
        {u"{score} and {score}!", 1.0f, u"I13:1 and I13:1!"},
        {u"Go {score now", 1.0f, u"Go {score now"},
        {u"{score} then { unclosed", 1.0f, u"I13:1 then { unclosed"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        FormatterFixture f;
        NumberMessageParameter score;
        score.Set("score", cases[i].value, 0);
        EXPECT_EQ(f.FormatOne(cases[i].text, score), cases[i].expected) << "case " << i;
    }
}

TEST(LocalisedTextFormatter, TextsListsLanguagesAndTimes)
{
    FormatterFixture f;
    f.language.strings[90] = u", ";
    f.language.strings[91] = u"Main menu";

    TextMessageParameter a, b, c;
    // Items need no names, because only the list itself is matched against the placeholder.
    a.Set("", u"a");
    b.Set("", u"b");
    c.Set("", u"c");
    UIMessageParameter* items[3] = {&a, &b, &c};
    ListMessageParameter list;
    list.Set("players", items, 3, 90);
    EXPECT_EQ(f.FormatOne(u"<{players}>", list), u"<a, b, c>");
    // No string is stored under 93, so the separator falls back to its digits. With a count of 2
    // the third item is left out.
    list.Set("players", items, 2, 93);
    EXPECT_EQ(f.FormatOne(u"<{players}>", list), u"<a93b>") << "a missing separator shows its id";

    TextMessageParameter longText;
    // The 40 characters are cut to 31, as the capacity of 32 includes the terminator.
    longText.Set("name", u"0123456789012345678901234567890123456789");
    EXPECT_EQ(f.FormatOne(u"{name}", longText), u"0123456789012345678901234567890");
    TextMessageParameter byHash;
    byHash.SetWithNameId(StringCrc32Of("name"), u"hashed");
    EXPECT_EQ(f.FormatOne(u"{name}", byHash), u"hashed");

    StringIdMessageParameter id;
    id.Set("where", 91);
    EXPECT_EQ(f.FormatOne(u"Back to {where}", id), u"Back to Main menu");
    // Id 92 has no string either, so the value shows as digits inside the sentence.
    id.Set("where", 92);
    EXPECT_EQ(f.FormatOne(u"Back to {where}", id), u"Back to 92");

    LanguageNameMessageParameter language;
    // These lie just outside the valid range of 1 to 8, plus a negative number.
    for (int32_t outside : {0, 9, -1})
    {
        language.Set("lang", outside);
        EXPECT_EQ(f.FormatOne(u"{lang}", language), u"ERROR") << outside;
    }
    language.Set("lang", 3);
    Text96 expected;
    // Asking the language for the expected name keeps its spelling out of the test.
    f.language.GetLanguageName(expected, 3);
    EXPECT_EQ(f.FormatOne(u"{lang}", language), Str(expected));

    TimeMessageParameter time;
    // This is 83.45 seconds. The parameter already holds microseconds, so the number comes out
    // unscaled, unlike the TIME modifier on a plain number parameter.
    time.Set("time", 83450000u);
    EXPECT_EQ(f.FormatOne(u"{time}", time), u"T3:83450000") << "no time modifier: the race time";
    EXPECT_EQ(f.FormatOne(u"{time(TIME:SECS)}", time), u"S:83450000");
    EXPECT_EQ(f.FormatOne(u"{time(TIME:SPLIT)}", time), u"R+:83450000");
}

TEST(LocalisedTextFormatter, GamerTagsAreMarkedByRole)
{
    FormatterFixture f;
    f.competitors.Add(2, u"Ace", false);
    f.competitors.Add(5, u"Sarge", true);
    GamerTagMessageParameter tag;
    tag.Set("player", 2, 1);
    EXPECT_EQ(f.FormatOne(u"[{player}]", tag), u"[\uF03DAce\uF012]");
    tag.Set("player", 5, 1);
    EXPECT_EQ(f.FormatOne(u"[{player}]", tag), u"[\uF03FSarge\uF012]");
    tag.Set("player", 5, 0);
    EXPECT_EQ(f.FormatOne(u"[{player}]", tag), u"[Sarge]");
    // None of these indexes was added. A mark is asked for each time, yet none appears, because
    // the inactive check returns before the marks are written.
    for (int32_t absent : {3, -1, 8})
    {
        tag.Set("player", absent, 1);
        EXPECT_EQ(f.FormatOne(u"[{player}]", tag), u"[INVALID COMPETITOR]") << absent;
    }
}

TEST(LocalisedTextFormatter, OutputIsCutAndTwoParametersAreMatchedByName)
{
    FormatterFixture f;
    NumberMessageParameter first, second;
    first.Set("first", 1.0f, 0);
    second.Set("second", 2.0f, 0);
    // The text names the parameters in the opposite order to the call, so matching by position
    // would swap the values.
    f.language.strings[8] = u"{second}/{first}";
    Text96 out;
    f.formatter.FormatTwo(out, 8, &first, &second);
    EXPECT_EQ(Str(out), u"I13:2/I13:1");
    // With only the first parameter given, "{second}" finds no match and stays in the text, braces
    // included.
    f.formatter.FormatOne(out, 8, &first);
    EXPECT_EQ(Str(out), u"{second}/I13:1");

    // The 120 characters already overfill Text96, which holds 95 and a terminator, so the value
    // after them does not show.
    std::u16string longText(120, u'x');
    longText += u"{first}";
    f.language.strings[9] = longText.c_str();
    f.formatter.FormatOne(out, 9, &first);
    EXPECT_EQ(Str(out), std::u16string(95, u'x'));
}

TEST(LocalisedTextFormatter, ReadyOnceALanguageHasLoaded)
{
    FormatterFixture f;
    EXPECT_FALSE(f.formatter.IsReady());
    f.language.state = LanguageManager::kLoaded;
    EXPECT_TRUE(f.formatter.IsReady());
    // Leaving kLoaded again must not matter, since IsReady stops looking at the state once it has
    // been true.
    f.language.state = LanguageManager::kLoading;
    EXPECT_TRUE(f.formatter.IsReady()) << "stays ready";
    // Reset drops the language pointer, so nothing is looked up and the id itself is written.
    f.formatter.Reset();
    Text96 out;
    f.formatter.Format(out, 500, nullptr, 0);
    EXPECT_EQ(Str(out), u"500") << "without a language every id shows as a number";
}
} // namespace
