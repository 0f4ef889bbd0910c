/*
 * Checks the script parser, the file loader and the key-name lookups through their public
 * functions, largely with tables of input and expected outcome. Good input is compared event by
 * event and bad input by its full error message, so a change of wording in the parser has to be
 * repeated here. Several tests start the result lists with a junk entry, which shows that parsing
 * empties them rather than appending. The loader's files go to a folder under the system's
 * temporary directory, removed at the end of that test; the others work in memory.
 */
#include "app/entry/scripted_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Events = std::vector<ScriptedKeyEvent>;

// Runs good scripts without a pad list. The edges covered include a last line without '\n', tabs
// between words, two events on one frame, leading zeros and the highest frame number.
TEST(ScriptedInput, GoodFilesGiveTheirEventsInOrder)
{
    struct Case
    {
        const char* name;
        std::string text;
        Events events;
    };
    // The literals are split after \xc3\xa7 because the hex escape would otherwise take the
    // following 'a' as another digit. F0 90 80 80 and F4 8F BF BF are the lowest and highest
    // four-byte characters, U+10000 and U+10FFFF.
    const Case cases[] = {
        {"empty", "", {}},
        {"only comments and blanks", "# nothing\n\n   \t\n#x 1 enter down\n", {}},
        {"two presses",
         "# start, then accept\n60 space down\n62 space up\n120\tenter\tdown   # go\n122 enter up",
         {{60, 0x20, true}, {62, 0x20, false}, {120, 0x0D, true}, {122, 0x0D, false}}},
        {"windows line ends and same frame", "7 up down\r\n7 down up\r\n",
         {{7, 0x26, true}, {7, 0x28, false}}},
        {"names in any case", "1 ESCAPE down\n2 Left up\n3 q down\n4 Z up\n5 0 down\n6 9 up\n",
         {{1, 0x1B, true}, {2, 0x25, false}, {3, 0x51, true}, {4, 0x5A, false}, {5, 0x30, true}, {6, 0x39, false}}},
        {"function and modifier keys", "1 f1 down\n1 F10 down\n2 f12 up\n3 shift down\n3 control up\n3 alt down\n",
         {{1, 0x70, true}, {1, 0x79, true}, {2, 0x7B, false}, {3, 0x10, true}, {3, 0x11, false}, {3, 0x12, true}}},
        {"other named keys", "1 tab down\n2 backspace up\n3 right down\n",
         {{1, 0x09, true}, {2, 0x08, false}, {3, 0x27, true}}},
        {"right and left modifiers and the editing keys",
         "1 rshift down\n1 RControl down\n2 lshift up\n2 lcontrol up\n3 ralt down\n3 lalt up\n"
         "4 home down\n4 end up\n4 pageup down\n4 pagedown up\n4 insert down\n4 delete up\n5 numpad0 down\n"
         "5 numpad8 up\n5 pause down\n",
         {{1, 0xA1, true}, {1, 0xA3, true}, {2, 0xA0, false}, {2, 0xA2, false}, {3, 0xA5, true}, {3, 0xA4, false},
          {4, 0x24, true}, {4, 0x23, false}, {4, 0x21, true}, {4, 0x22, false}, {4, 0x2D, true}, {4, 0x2E, false},
          {5, 0x60, true}, {5, 0x68, false}, {5, 0x13, true}}},
        // A text line types what it holds, '#' and quotes included; it has no key of its own.
        {"typed text",
         "10 text player1@example.com\n11 TEXT \"two words # and more\"  # typed\n"
         "12 text \"say \\\"hi\\\" \\\\ Fran\xc3\xa7" "ais\"\r\n12 text \xf0\x90\x80\x80\xf4\x8f\xbf\xbf\n"
         "13 enter down\n",
         {{10, 0, false, "player1@example.com"},
          {11, 0, false, "two words # and more"},
          {12, 0, false, "say \"hi\" \\ Fran\xc3\xa7" "ais"},
          {12, 0, false, "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
          {13, 0x0D, true}}},
        {"last frame there is", "4294967295 enter down\n", {{4294967295u, 0x0D, true}}},
        {"leading zeros", "0012 enter down\n", {{12, 0x0D, true}}},
    };
    for (const Case& c : cases)
    {
        // A leftover event that a successful parse must remove; even the empty script has to drop
        // it.
        Events events = {{9, 9, true}};
        char error[160] = "untouched";
        EXPECT_TRUE(ParseScriptedInput(c.text.data(), c.text.size(), events, error, sizeof error)) << c.name << ": "
                                                                                                    << error;
        EXPECT_EQ(events, c.events) << c.name;
    }
}

// A row must give the exact message with its line number and leave no events, even where an
// earlier line of the same script was good.
TEST(ScriptedInput, BadLinesAreNamedAndLeaveNoEvents)
{
    struct Case
    {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"1 enter down\n2 enter\n", "line 2: needs a frame, a key and \"down\" or \"up\""},
        {"1 enter down now\n", "line 1: needs a frame, a key and \"down\" or \"up\""},
        {"enter down\n", "line 1: needs a frame, a key and \"down\" or \"up\""},
        {"\n\n0 enter down\n", "line 3: has no frame number from 1 to 4294967295 in \"0\""},
        {"4294967296 enter down\n", "line 1: has no frame number from 1 to 4294967295 in \"4294967296\""},
        {"12345678901 enter down\n", "line 1: has no frame number from 1 to 4294967295 in \"12345678901\""},
        {"-3 enter down\n", "line 1: has no frame number from 1 to 4294967295 in \"-3\""},
        {"0x10 enter down\n", "line 1: has no frame number from 1 to 4294967295 in \"0x10\""},
        {"5 enter down\n4 enter up\n", "line 2: goes back to an earlier frame: \"4\""},
        {"1 return down\n", "line 1: names no known key: \"return\""},
        {"1 f13 down\n", "line 1: names no known key: \"f13\""},
        {"1 f0 down\n", "line 1: names no known key: \"f0\""},
        {"1 f20 down\n", "line 1: names no known key: \"f20\""},
        {"1 ab down\n", "line 1: names no known key: \"ab\""},
        {"1 enter Down\n", "line 1: needs \"down\" or \"up\", not \"Down\""},
        {"1 enter pressed\n", "line 1: needs \"down\" or \"up\", not \"pressed\""},
        {std::string("1 enter down\n2 en\0ter up\n", 26), "line 2: holds a NUL byte"},
        {"1 text\n", "line 1: has no text to type"},
        {"1 text \"\"\n", "line 1: has no text to type"},
        {"1 text two words\n", "line 1: has more after its text: put a text with blanks in quotes"},
        {"1 text \"open\n", "line 1: has a text whose quote is not closed"},
        {"1 text \"a\\qb\"\n", "line 1: has a backslash that is not before a quote or a backslash"},
        {"1 text ab\"c\n", "line 1: has a quote inside a word: put the whole text in quotes"},
        {"1 text \"a\" b\n", "line 1: has more after its text: put a text with blanks in quotes"},
        {"1 text \"tab\there\"\n", "line 1: has a text that is not UTF-8 without control characters"},
        {"1 text \xc3\n", "line 1: has a text that is not UTF-8 without control characters"},
        {"1 text \xc0\xaf\n", "line 1: has a text that is not UTF-8 without control characters"},
        {"1 text \xed\xa0\x80\n", "line 1: has a text that is not UTF-8 without control characters"},
        {"1 text \xf0\x8f\xbf\xbf\n", "line 1: has a text that is not UTF-8 without control characters"},
        {"1 text \xf4\x90\x80\x80\n", "line 1: has a text that is not UTF-8 without control characters"},
        {"1 text " + std::string(1025, 'x') + "\n", "line 1: types more than 1024 bytes at once"},
        {"5 enter down\n4 text abc\n", "line 2: goes back to an earlier frame: \"4\""},
        {"0 text abc\n", "line 1: has no frame number from 1 to 4294967295 in \"0\""},
        {"1 \x01\x7f" "abcdefghijklmnopqrstuvwxyz0123456789 down\n",
         "line 1: names no known key: \"??abcdefghijklmnopqrstuvwxyz0123...\""},
    };
    for (const Case& c : cases)
    {
        Events events = {{9, 9, true}};
        char error[160] = {};
        EXPECT_FALSE(ParseScriptedInput(c.text.data(), c.text.size(), events, error, sizeof error)) << c.error;
        EXPECT_STREQ(error, c.error);
        EXPECT_TRUE(events.empty()) << c.error;
    }
}

TEST(ScriptedInput, TheEventLimitHoldsAndAShortErrorBufferIsCut)
{
    std::string text;
    // Two lines share a frame: i = 0 and 1 give frame 1, and i = 99999 gives 49999 + 1 = 50000
    // with "up".
    for (uint32_t i = 0; i < kMaxScriptedKeyEvents; ++i)
        text += std::to_string(i / 2 + 1) + (i % 2 == 0 ? " a down\n" : " a up\n");
    Events events;
    char error[160] = {};
    ASSERT_TRUE(ParseScriptedInput(text.data(), text.size(), events, error, sizeof error)) << error;
    ASSERT_EQ(events.size(), 100000u);
    EXPECT_EQ(events.back(), (ScriptedKeyEvent{50000, 0x41, false}));

    // Uses the last frame again, so the frame order is fine and the count is the one rule broken.
    text += "50000 b down\n";
    EXPECT_FALSE(ParseScriptedInput(text.data(), text.size(), events, error, sizeof error));
    EXPECT_STREQ(error, "line 100001: is one event too many (100000 at most)");
    EXPECT_TRUE(events.empty());

    // The buffer has 8 bytes but the call is told 6: five characters and the NUL fit, and the 'x'
    // at index 6 shows that nothing was written past the stated size.
    char small[8];
    std::memset(small, 'x', sizeof small);
    const std::string bad = "1 nokey down\n";
    EXPECT_FALSE(ParseScriptedInput(bad.data(), bad.size(), events, small, 6));
    EXPECT_STREQ(small, "line ");
    EXPECT_EQ(small[6], 'x');
    EXPECT_FALSE(ParseScriptedInput(bad.data(), bad.size(), events, nullptr, 0));
}

// Goes through real files: a good one, one with a bad line, one at two sizes around the limit and
// one that is missing. The messages must begin with --input and the path.
TEST(ScriptedInput, AFileIsReadAndItsErrorsNameIt)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dovgame-scripted-input";
    std::filesystem::create_directories(folder);
    const std::string good = (folder / "good.input").string();
    const std::string bad = (folder / "bad.input").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(good, std::ios::binary) << "# a\n3 enter down\n5 enter up\n";
    std::ofstream(bad, std::ios::binary) << "3 enter down\n2 enter up\n";

    Events events;
    // Larger than in the parser tests, as the message holds the path too and could otherwise be
    // cut.
    char error[320] = {};
    ASSERT_TRUE(LoadScriptedInput(good.c_str(), events, error, sizeof error)) << error;
    EXPECT_EQ(events, (Events{{3, 0x0D, true}, {5, 0x0D, false}}));

    // The list still holds the two events of the good file here, so the empty check below proves
    // that the failed load cleared them.
    EXPECT_FALSE(LoadScriptedInput(bad.c_str(), events, error, sizeof error));
    EXPECT_EQ(std::string(error), "--input " + bad + ": line 2: goes back to an earlier frame: \"2\"");
    EXPECT_TRUE(events.empty());

    // One byte over 64 MiB is refused whole; at 64 MiB the file is read and parsed (its zeros are
    // NUL bytes).
    const std::string large = (folder / "large.input").string();
    std::ofstream(large, std::ios::binary) << "1 enter down\n";
    // Growing the file fills it with zeros, so no 64 MiB has to be written here. The size is
    // refused before parsing, so the NUL bytes do not show in the message.
    std::filesystem::resize_file(large, (size_t(64) << 20) + 1);
    EXPECT_FALSE(LoadScriptedInput(large.c_str(), events, error, sizeof error));
    EXPECT_EQ(std::string(error), "--input " + large + ": is larger than 64 MiB");
    std::filesystem::resize_file(large, size_t(64) << 20);
    EXPECT_FALSE(LoadScriptedInput(large.c_str(), events, error, sizeof error));
    EXPECT_EQ(std::string(error), "--input " + large + ": line 2: holds a NUL byte");

    const std::string missing = (folder / "missing.input").string();
    EXPECT_FALSE(LoadScriptedInput(missing.c_str(), events, error, sizeof error));
    EXPECT_EQ(std::string(error), "--input " + missing + ": No such file or directory");
    std::filesystem::remove_all(folder);
}
} // namespace

// Names and codes must map both ways. The two lookups repeat the ranges of letters, digits and
// function keys, so the ends of those ranges are listed: a and z, 0 and 9, f1 and f12.
TEST(ScriptedInput, EveryKeyNameComesBackFromItsCode)
{
    const std::pair<const char*, uint32_t> keys[] = {
        {"backspace", 0x08}, {"tab", 0x09},   {"enter", 0x0D}, {"shift", 0x10}, {"control", 0x11}, {"alt", 0x12},
        {"escape", 0x1B},    {"space", 0x20}, {"left", 0x25},  {"up", 0x26},    {"right", 0x27},   {"down", 0x28},
        {"a", 0x41},         {"m", 0x4D},     {"z", 0x5A},     {"0", 0x30},     {"9", 0x39},       {"f1", 0x70},
        {"f10", 0x79},       {"f12", 0x7B},   {"lshift", 0xA0}, {"rshift", 0xA1}, {"lcontrol", 0xA2},
        {"rcontrol", 0xA3},  {"lalt", 0xA4},  {"ralt", 0xA5},  {"home", 0x24},  {"end", 0x23},    {"pageup", 0x21},
        {"pagedown", 0x22},  {"insert", 0x2D}, {"delete", 0x2E}, {"pause", 0x13}, {"numpad0", 0x60},
        {"numpad9", 0x69}};
    for (const auto& [name, code] : keys)
    {
        EXPECT_EQ(ScriptedKeyName(code), name) << code;
        EXPECT_EQ(ScriptedKeyCode(name, std::strlen(name)), code) << name;
    }
    // Codes just outside the named ranges: 0x2F is below '0', 0x40 below 'a' at 0x41, 0x5B past
    // 'z', 0x6A past numpad9, 0x7C past f12 and 0xA6 past ralt.
    for (const uint32_t none : {0x00u, 0x2Fu, 0x40u, 0x5Bu, 0x6Au, 0x7Cu, 0xA6u, 0xFFu})
        EXPECT_EQ(ScriptedKeyName(none), "") << none;
}

namespace
{
using Pads = std::vector<ScriptedPadEvent>;

// Pad lines beside key lines, in one frame order; each keeps its line number.
TEST(ScriptedInput, PadLinesGoToThePadWithTheirLines)
{
    // Covers both ends of a stick's range, a trigger at full and at 0, and a button pressed and
    // let go.
    const std::string text = "# drive off\n"
                             "300 space down\n"
                             "420 pad axis RightTrigger 32767\n"
                             "420 a down\n"
                             "\n"
                             "430\tpad axis leftx -32768   # full left\n"
                             "431 pad axis lefty 32767\n"
                             "440 pad button dpright 1\n"
                             "441 pad button a 0\n"
                             "450 pad axis lefttrigger 0\n";
    Events events;
    Pads pads = {{1, 1, true, 1, 1}};
    char error[160] = {};
    ASSERT_TRUE(ParseScriptedInput(text.data(), text.size(), events, error, sizeof error, &pads)) << error;
    EXPECT_EQ(events, (Events{{300, 0x20, true}, {420, 0x41, true}}));
    const Pads expected = {
        {420, 3, true, 5, 32767}, {430, 6, true, 0, -32768}, {431, 7, true, 1, 32767},
        {440, 8, false, 14, 1},   {441, 9, false, 0, 0},     {450, 10, true, 4, 0},
    };
    EXPECT_EQ(pads, expected);
}

// Covers pad lines that break a rule, and a well-formed pad line read without a pad list, which is
// refused as well.
TEST(ScriptedInput, BadPadLinesAndPadLinesWithoutAPadAreRefused)
{
    struct Case
    {
        std::string text;
        bool withPad;
        const char* error;
    };
    // 32768 and -32769 are one past a stick's range, while 1000000 is refused for its seven digits
    // before its value is worked out. "leftx" after "button" shows that the two name lists are
    // kept apart. Two rows go back in frames between a pad line and a key line, once each way, as
    // both share one frame order.
    const Case cases[] = {
        {"1 enter down\n2 pad axis leftx 5\n", false,
         "line 2: is a pad line: pads play only in a desktop window (--window=sdl --input-backend=sdl)"},
        {"2 pad axis leftx\n", true, "line 1: needs a frame, \"pad\", \"button\" or \"axis\", a name and a value"},
        {"2 pad axis leftx 5 6\n", true,
         "line 1: needs a frame, \"pad\", \"button\" or \"axis\", a name and a value"},
        {"2 pad stick leftx 5\n", true, "line 1: needs \"button\" or \"axis\", not \"stick\""},
        {"2 pad axis lefts 5\n", true, "line 1: names no pad axis: \"lefts\""},
        {"2 pad button z 1\n", true, "line 1: names no pad button: \"z\""},
        {"2 pad button leftx 1\n", true, "line 1: names no pad button: \"leftx\""},
        {"2 pad button a 2\n", true, "line 1: needs 1 or 0 for the button, not \"2\""},
        {"2 pad button a down\n", true, "line 1: needs 1 or 0 for the button, not \"down\""},
        {"2 pad axis leftx 32768\n", true, "line 1: needs a stick value from -32768 to 32767, not \"32768\""},
        {"2 pad axis righty -32769\n", true, "line 1: needs a stick value from -32768 to 32767, not \"-32769\""},
        {"2 pad axis leftx -\n", true, "line 1: needs a stick value from -32768 to 32767, not \"-\""},
        {"2 pad axis leftx 1000000\n", true, "line 1: needs a stick value from -32768 to 32767, not \"1000000\""},
        {"2 pad axis lefttrigger -1\n", true, "line 1: needs a trigger value from 0 to 32767, not \"-1\""},
        {"2 pad axis righttrigger 32768\n", true, "line 1: needs a trigger value from 0 to 32767, not \"32768\""},
        {"5 pad axis leftx 1\n4 a down\n", true, "line 2: goes back to an earlier frame: \"4\""},
        {"5 a down\n4 pad axis leftx 1\n", true, "line 2: goes back to an earlier frame: \"4\""},
        {"0 pad axis leftx 1\n", true, "line 1: has no frame number from 1 to 4294967295 in \"0\""},
    };
    for (const Case& c : cases)
    {
        Events events = {{9, 9, true}};
        Pads pads = {{1, 1, true, 1, 1}};
        char error[160] = {};
        EXPECT_FALSE(ParseScriptedInput(c.text.data(), c.text.size(), events, error, sizeof error,
                                        c.withPad ? &pads : nullptr))
            << c.error;
        EXPECT_STREQ(error, c.error);
        EXPECT_TRUE(events.empty()) << c.error;
        // With a pad list, it must end up empty. Without one the parser never sees it, so the
        // leftover entry stays and empty() is false, equal to withPad.
        EXPECT_EQ(pads.empty(), c.withPad) << c.error;
    }
}

// The limit counts key and pad lines together.
TEST(ScriptedInput, PadLinesCountTowardsTheEventLimit)
{
    // Frames run from 1 to 100000 with key and pad lines in turn, 50000 of each, so neither list
    // reaches the limit alone.
    std::string text;
    for (uint32_t i = 0; i < kMaxScriptedKeyEvents; ++i)
        text += std::to_string(i + 1) + (i % 2 == 0 ? " a down\n" : " pad axis leftx 7\n");
    Events events;
    Pads pads;
    char error[160] = {};
    ASSERT_TRUE(ParseScriptedInput(text.data(), text.size(), events, error, sizeof error, &pads)) << error;
    EXPECT_EQ(events.size() + pads.size(), 100000u);
    // A valid button line on the next frame in order, so the shared count is what refuses it.
    text += "100001 pad button a 1\n";
    EXPECT_FALSE(ParseScriptedInput(text.data(), text.size(), events, error, sizeof error, &pads));
    EXPECT_STREQ(error, "line 100001: is one event too many (100000 at most)");
    EXPECT_TRUE(pads.empty());
}
} // namespace
