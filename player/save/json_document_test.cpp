/*
 * Runs the JSON tree through its whole life on a private heap: text becomes tokens, tokens become
 * values, and the values are then edited, looked up and read by binding path. The fixture's parse
 * helper registers a successful root in a list, and hand-built roots are registered by the tests
 * themselves. Tear-down destroys the listed roots and then compares the heap's largest free block
 * with the figure taken at the start, so a leak in a test's tree fails that test even when its own
 * checks pass. Values attached to a tree are freed through its root and must not be listed as
 * well.
 */
#include "player/save/json_document.h"
#include "player/save/python_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/vector.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

namespace
{
// Holds the heap and the roots to free. Register a root once only: tear-down destroys each entry,
// so a repeated root or a child of a listed tree would be freed twice.
class JsonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The heap works inside this buffer, so the vector has to reach its full size before Init
        // and must not be resized afterwards.
        block.resize(1u << 20);
        ASSERT_TRUE(heap.Init(block.data(), uint32_t(block.size())));
        // Taken before the first allocation. The figure only returns once freed blocks have joined
        // up again, so a single small block left in the middle shows as a smaller number.
        freeAtStart = heap.GetLargestFreeBlock(1);
    }
    void TearDown() override
    {
        // Destroy releases what hangs below the root and then the root record, with the same heap
        // that supplied them.
        for (JsonValue* v : owned)
            JsonValue::Destroy(v, &heap);
        EXPECT_EQ(heap.GetLargestFreeBlock(1), freeAtStart) << "every block of the trees went back";
    }

    // Parses the text with its terminator counted, as callers pass it; the tree is freed at the end.
    JsonValue* Parse(const std::string& text, bool withNul = true)
    {
        JsonParser parser(&heap);
        // c_str() always ends in a NUL, so counting one byte past size() stays inside the string:
        // "{}" is passed with length 3.
        JsonValue* v = parser.Parse(text.c_str(), uint32_t(text.size() + (withNul ? 1 : 0)));
        // The error flag and the null result have to agree in both directions; a tree returned
        // with the flag set would fail here too.
        EXPECT_EQ(parser.error != 0, v == nullptr) << text;
        EXPECT_EQ(parser.tokenizer.allocator, nullptr) << "the tokenizer is cleared";
        // Only the root is listed, since it owns everything the parser built below it.
        if (v != nullptr)
            owned.push_back(v);
        return v;
    }
    bool Fails(const std::string& text)
    {
        // Measured at the call rather than taken from the start, because trees parsed earlier in
        // the same test are still held.
        const uint32_t before = heap.GetLargestFreeBlock(1);
        const bool failed = Parse(text) == nullptr;
        EXPECT_EQ(heap.GetLargestFreeBlock(1), before) << "a failed parse leaves nothing behind: " << text;
        return failed;
    }
    // Registers a root built by hand and passes it through. Null may be listed, as Destroy ignores
    // it. A value that will be added to an object or array must not go through here.
    template <class T> T* Owned(T* v)
    {
        owned.push_back(v);
        return v;
    }
    // Names given to AddMember and texts given to JsonString::Create are later freed by the tree,
    // so they have to come from its heap and cannot be literals.
    char* Dup(const char* text) { return heap.StrDup(text); }

    // Declared before the heap so that it is destroyed after it; members are destroyed in reverse
    // order.
    std::vector<uint8_t> block;
    MemoryHeap heap;
    uint32_t freeAtStart = 0;
    std::vector<JsonValue*> owned;
};

// The kind test is what makes the cast valid. Null or another kind gives null, which the callers
// check before going on.
JsonObject* AsObject(JsonValue* v)
{
    return v != nullptr && v->kind == kJsonObject ? static_cast<JsonObject*>(v) : nullptr;
}
// The text still belongs to the value, so the pointer is good only while the tree lives and that
// value stays in it.
const char* Text(JsonValue* v)
{
    return v != nullptr && v->kind == kJsonString ? static_cast<JsonString*>(v)->text : nullptr;
}

std::string RunPython(const std::string& script)
{
    return python_test::RunPython(script, "json_writer.py");
}

// ---- tokenizer ------------------------------------------------------------------------------

TEST_F(JsonTest, TokenKindNames)
{
    // Punctuation tokens use their character code as kind, so the named kinds have gaps: 44 is the
    // comma, while 45 next to it has no name. 7 is the first number past the plain kinds.
    const struct
    {
        uint32_t kind;
        const char* name;
    } cases[] = {{0, "INVALID"},       {1, "EOF"},           {2, "STRING"},        {3, "INT"},
                 {4, "DOUBLE"},        {5, "BOOL"},          {6, "NULL"},          {44, "COMMA"},
                 {58, "COLON"},        {91, "OPEN_BRACKET"}, {93, "CLOSE_BRACKET"}, {123, "OPEN_BRACE"},
                 {125, "CLOSE_BRACE"}, {7, "<unknown token>"}, {45, "<unknown token>"}, {1000, "<unknown token>"}};
    for (const auto& c : cases)
        EXPECT_STREQ(JsonTokenKindName(c.kind), c.name) << c.kind;
}

TEST_F(JsonTest, TokenizerReadsEveryKindAndCountsLines)
{
    // Holds three real line feeds: after the colon, after the closing brace and inside the last
    // string. The first string has a backslash and an n instead, which decode to a line feed but
    // do not count, so the line goes 1, 2, 3, 4.
    const std::string text = "{ \"a\\nb\" :\n [12, -3.5e1,\ttrue false null ] }\n\"x\ny\" ";
    JsonTokenizer t;
    t.Init(&heap, text.c_str(), uint32_t(text.size()));
    EXPECT_EQ(t.line, 1u);
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenOpenBrace));
    ASSERT_EQ(t.NextToken(), uint32_t(kJsonTokenString));
    // Nobody takes this string, so the next NextToken frees it; the pointer must not be used past
    // that call.
    EXPECT_STREQ(t.value.string, "a\nb");
    EXPECT_EQ(t.line, 1u) << "an escaped line feed is no line feed";
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenColon));
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenOpenBracket));
    EXPECT_EQ(t.line, 2u);
    ASSERT_EQ(t.NextToken(), uint32_t(kJsonTokenInt));
    EXPECT_EQ(t.value.integer, 12);
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenComma));
    ASSERT_EQ(t.NextToken(), uint32_t(kJsonTokenDouble));
    EXPECT_DOUBLE_EQ(t.value.real, -35.0);
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenComma));
    ASSERT_EQ(t.NextToken(), uint32_t(kJsonTokenBool));
    EXPECT_EQ(t.value.boolean, 1);
    ASSERT_EQ(t.NextToken(), uint32_t(kJsonTokenBool));
    EXPECT_EQ(t.value.boolean, 0);
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenNull));
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenCloseBracket));
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenCloseBrace));
    ASSERT_EQ(t.NextToken(), uint32_t(kJsonTokenString));
    EXPECT_EQ(t.line, 4u) << "the line feed after the brace and the one inside the string";
    // Taking the text moves ownership to the test, so neither the next read nor Clear frees it and
    // the explicit Free below is needed.
    char* taken = t.TakeString();
    EXPECT_STREQ(taken, "x\ny");
    EXPECT_EQ(t.TakeString(), nullptr) << "a string is taken once";
    heap.Free(taken);
    // A trailing space with nothing after it is not followed by a token.
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenInvalid));
    t.Clear();
    t.Init(&heap, "", 0);
    // An empty range gives EOF, unlike the INVALID that follows trailing white space above.
    EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenEof));
    t.Clear();
}

TEST_F(JsonTest, WordsAreTestedAgainstTheRemainingLength)
{
    // The length decides, not the bytes in memory: "true" with length 3 fails though its last
    // letter is there, and "truex" with length 4 matches because the x lies outside. Letter case
    // counts, so "nulL" fails.
    const struct
    {
        const char* text;
        uint32_t length;
        uint32_t kind;
        uint32_t cursorAfter;
    } cases[] = {
        {"tru", 3, kJsonTokenInvalid, 1}, {"true", 4, kJsonTokenBool, 4},   {"truex", 4, kJsonTokenBool, 4},
        {"true", 3, kJsonTokenInvalid, 1}, {"fals", 4, kJsonTokenInvalid, 1}, {"nul", 3, kJsonTokenInvalid, 1},
        {"nulL", 4, kJsonTokenInvalid, 1}, {"x", 1, kJsonTokenInvalid, 0},  {"  @", 3, kJsonTokenInvalid, 2},
    };
    for (const auto& c : cases)
    {
        JsonTokenizer t;
        t.Init(&heap, c.text, c.length);
        EXPECT_EQ(t.NextToken(), c.kind) << c.text << " / " << c.length;
        // A word that fails to match has used up just its first letter, hence 1. A character that
        // starts no token is not consumed: "x" leaves 0, and "  @" leaves 2 for the spaces
        // skipped.
        EXPECT_EQ(uint32_t(t.cursor - t.start), c.cursorAfter) << c.text;
        t.Clear();
    }
}

TEST_F(JsonTest, NumbersTakeTheWholeRunOfNumberCharacters)
{
    // 255 characters is the longest run that still reads as a number; the last case adds one digit
    // and becomes INVALID.
    const std::string longest(255, '7');
    // A point or an exponent letter anywhere in the run makes it a double, otherwise it is an
    // integer. Conversion stops at the first character that does not fit, yet the whole run is
    // consumed: "1-2" gives 1 and "1.2.3" gives 1.2. With no digits to convert the value is 0.
    // Integers too large for 64 bits stop at INT64_MAX, and doubles overflow to infinity or
    // underflow to 0.
    const struct
    {
        std::string text;
        uint32_t kind;
        int64_t integer;
        double real;
    } cases[] = {
        {"12", kJsonTokenInt, 12, 0},
        {"1.5e3", kJsonTokenDouble, 0, 1500.0},
        {"-", kJsonTokenInt, 0, 0},
        {"1-2", kJsonTokenInt, 1, 0},
        {"-42", kJsonTokenInt, -42, 0},
        {"0", kJsonTokenInt, 0, 0},
        {"9223372036854775807", kJsonTokenInt, INT64_MAX, 0},
        {"-9223372036854775808", kJsonTokenInt, INT64_MIN, 0},
        {"99999999999999999999", kJsonTokenInt, INT64_MAX, 0},
        {"1E2", kJsonTokenDouble, 0, 100.0},
        {"2.", kJsonTokenDouble, 0, 2.0},
        {"-0.25", kJsonTokenDouble, 0, -0.25},
        {"1e+2", kJsonTokenDouble, 0, 100.0},
        {"6.5e-1", kJsonTokenDouble, 0, 0.65},
        {"1.2.3", kJsonTokenDouble, 0, 1.2},
        {"-e", kJsonTokenDouble, 0, 0.0},
        {"1e999", kJsonTokenDouble, 0, HUGE_VAL},
        {"-1e99999", kJsonTokenDouble, 0, -HUGE_VAL},
        {"1e-99999", kJsonTokenDouble, 0, 0.0},
        {longest, kJsonTokenInt, INT64_MAX, 0},
        {longest + "7", kJsonTokenInvalid, 0, 0},
    };
    for (const auto& c : cases)
    {
        JsonTokenizer t;
        t.Init(&heap, c.text.c_str(), uint32_t(c.text.size()));
        ASSERT_EQ(t.NextToken(), c.kind) << c.text;
        // The token's value is a union, so only the member that matches the kind may be read.
        if (c.kind == kJsonTokenInt)
        {
            EXPECT_EQ(t.value.integer, c.integer) << c.text;
        }
        if (c.kind == kJsonTokenDouble)
        {
            EXPECT_DOUBLE_EQ(t.value.real, c.real) << c.text;
        }
        if (c.kind != kJsonTokenInvalid)
        {
            // Shows that the unused tail of a run such as "1.2.3" does not come back as a second
            // token. The NUL is not counted in the length here, so the end is a plain EOF.
            EXPECT_EQ(t.NextToken(), uint32_t(kJsonTokenEof)) << "one token: " << c.text;
        }
        t.Clear();
    }
    // The same texts through the parser, now with the NUL counted, so the run of number characters
    // must also end at that byte.
    EXPECT_EQ(JsonValue::AsInteger(Parse("12"))->value, 12);
    EXPECT_DOUBLE_EQ(JsonValue::AsDouble(Parse("1.5e3"))->value, 1500.0);
    EXPECT_EQ(JsonValue::AsInteger(Parse("-"))->value, 0);
    EXPECT_EQ(JsonValue::AsInteger(Parse("1-2"))->value, 1);
}

TEST_F(JsonTest, StringEscapes)
{
    // Escapes become UTF-8: for 00E9 the top bits give C0 + 3 = C3 and the low six give 80 + 29 =
    // A9, all in hex. 07FF is the last code point that fits two bytes and 0800 the first that
    // needs three. UTF-8 and line feeds written directly in the text pass through unchanged.
    const struct
    {
        const char* json;
        const char* bytes;
    } cases[] = {
        {R"("")", ""},
        {R"("\"\/\\")", "\"/\\"},
        {R"("\b\f\n\r\t")", "\x08\x0C\x0A\x0D\x09"},
        {R"("\u00E9")", "\xC3\xA9"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("a\u0041b")", "aAb"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\u07FF\u0800")", "\xDF\xBF\xE0\xA0\x80"},
        {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\"two\nlines\"", "two\nlines"},
    };
    for (const auto& c : cases)
    {
        JsonValue* v = Parse(c.json);
        ASSERT_NE(Text(v), nullptr) << c.json;
        EXPECT_STREQ(Text(v), c.bytes) << c.json;
    }
    // A lone surrogate is written as it stands, so the text is no longer valid UTF-8 for the
    // value test: it fails like any other invalid text.
    JsonTokenizer t;
    // The length of 8 is two quotes and the six characters of the escape, with no NUL counted.
    t.Init(&heap, R"("\uD83D")", 8);
    ASSERT_EQ(t.NextToken(), uint32_t(kJsonTokenString));
    // D83D in three-byte form: E0 + D = ED, 80 + 20 = A0, 80 + 3D = BD. The tokenizer delivers
    // these bytes; the rejection comes later, in the parser.
    EXPECT_STREQ(t.value.string, "\xED\xA0\xBD");
    t.Clear();

    // In turn: an unknown escape, too few or wrong hex digits, strings that end without a closing
    // quote (an escaped quote does not close one), and bytes that are not UTF-8: a lead byte
    // without its follower, FF, and a follower without a lead.
    const char* bad[] = {R"("\x41")", R"("\u12")", R"("\u12G4")", R"("abc)", R"("abc\")", R"("\)", "\"\\u00", "\"",
                         "\"\xC3\"", "\"\xFF\"", "\"\x80\""};
    for (const char* text : bad)
        EXPECT_TRUE(Fails(text)) << text;
    // The closing quote must lie inside the length given.
    EXPECT_EQ(Parse("\"ab\"", false) != nullptr, true);
    JsonParser parser(&heap);
    EXPECT_EQ(parser.Parse("\"ab\"", 3), nullptr);
}

// ---- parser ---------------------------------------------------------------------------------

TEST_F(JsonTest, ParsesObjectsAndArraysLeniently)
{
    JsonObject* empty = AsObject(Parse("{}"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0u);
    // An empty container never gets a table, so code that walks the tree must go by count and not
    // expect a pointer.
    EXPECT_EQ(empty->capacity, 0u);
    EXPECT_EQ(empty->members, nullptr);
    JsonArray* emptyArray = JsonValue::AsArray(Parse(" [ ] "));
    ASSERT_NE(emptyArray, nullptr);
    EXPECT_EQ(emptyArray->elements, nullptr);
    EXPECT_EQ(emptyArray->capacity, 0u);

    // A comma between entries is optional and one may follow the last entry. It must come after an
    // entry, though: "[1,,2]" and "[,]" are errors in the test below.
    JsonObject* o = AsObject(Parse(R"({"serverActive": true, "allow": [1 2, 3,], "n": null, "o": {"k": "v",},})"));
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->count, 4u);
    EXPECT_EQ(o->capacity, 4u) << "a parsed table has exactly its length";
    EXPECT_STREQ(o->members[0].name, "serverActive");
    EXPECT_EQ(o->members[0].hash, StringCrc32("serverActive"));
    EXPECT_EQ(o->members[0].value->kind, uint32_t(kJsonBool));
    EXPECT_EQ(static_cast<JsonBool*>(o->members[0].value)->value, 1);
    JsonArray* allow = JsonValue::AsArray(o->FindMemberByName("allow"));
    ASSERT_NE(allow, nullptr);
    ASSERT_EQ(allow->count, 3u);
    EXPECT_EQ(allow->capacity, 3u);
    EXPECT_EQ(JsonValue::AsInteger(allow->GetElement(0))->value, 1);
    EXPECT_EQ(JsonValue::AsInteger(allow->GetElement(1))->value, 2);
    EXPECT_EQ(JsonValue::AsInteger(allow->GetElement(2))->value, 3);
    EXPECT_EQ(allow->GetElement(3), nullptr);
    EXPECT_EQ(o->FindMemberByName("n")->kind, uint32_t(kJsonNull));
    // Looks up by the hash stored when the member was added, which is the CRC of the name.
    JsonObject* inner = AsObject(o->FindMember(StringCrc32("o")));
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(Text(inner->FindMemberByName("k")), "v");
    // Members without commas between them.
    JsonObject* packed = AsObject(Parse(R"({"a":1 "b":2})"));
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->count, 2u);

    // A scalar at the top and the empty string are documents; text after the root is not read.
    EXPECT_EQ(Parse("true")->kind, uint32_t(kJsonBool));
    EXPECT_STREQ(Text(Parse(R"("")")), "");
    EXPECT_EQ(Parse("null")->kind, uint32_t(kJsonNull));
    EXPECT_NE(Parse("[1] ] } garbage"), nullptr);
    // The parser had already fetched the token after the root, here a string that no value takes.
    // It has to be released when the tokenizer is cleared, or the tear-down comparison fails.
    EXPECT_NE(Parse(R"({"a":1} "left over")"), nullptr) << "the string read ahead is freed";
    EXPECT_NE(Parse("7 \"x\""), nullptr);
    EXPECT_NE(Parse("{}", false), nullptr) << "no terminator counted";
}

TEST_F(JsonTest, ErrorsFreeEverything)
{
    // Parsed with the NUL counted, so "" arrives as one zero byte and not as an empty range.
    // Several cases break off after values were built, and the last fails six levels down, with an
    // unfinished table at every level to release. Member names must be valid UTF-8 just as string
    // values must.
    const char* bad[] = {
        "",
        "   ",
        "{",
        "[",
        "}",
        "{\"a\"}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{\"a\":1",
        "{\"a\":[1,2,{\"b\":\"c\"}]",
        "[1,2,\"three\"",
        "[1,,2]",
        "[,]",
        "{,}",
        "{1:2}",
        "{\"a\":1 \"b\"}",
        "[\"a\" \"b\" \"\\q\"]",
        "{\"\xE2\x82\":1}",
        "{\"a\":1, \"\xF8\x88\x80\x80\x80\":2}",
        "{\"ok\":\"\xE2\x82\"}",
        "[tru]",
        "@",
        "{\"a\":{\"b\":{\"c\":[1,2,3,{\"d\":\"e\",\"f\":[x]}]}}}",
    };
    for (const char* text : bad)
        EXPECT_TRUE(Fails(text)) << text;
}

TEST_F(JsonTest, NestingAndTableLimits)
{
    // Alternates arrays and objects so that both count towards the same limit: a depth of 2 gives
    // [{"k":1}].
    const auto nested = [](uint32_t depth)
    {
        std::string s;
        for (uint32_t i = 0; i < depth; ++i)
            s += i % 2 == 0 ? "[" : "{\"k\":";
        s += "1";
        // Closes from the innermost level outwards. The test decrements before the body runs, so i
        // goes from depth - 1 down to 0 without the unsigned counter wrapping inside the loop.
        for (uint32_t i = depth; i-- > 0;)
            s += i % 2 == 0 ? "]" : "}";
        return s;
    };
    // The 1 inside 64 containers is accepted, so the limit counts containers and a scalar takes no
    // level of its own.
    EXPECT_NE(Parse(nested(64)), nullptr);
    EXPECT_TRUE(Fails(nested(65)));
    // Parsing recurses for each level, so the limit must stop it at level 65 rather than after the
    // whole text, which would use up the stack.
    EXPECT_TRUE(Fails(std::string(100000, '[')));

    // Leaves a comma after the last entry, which the parser allows: two members give
    // {"m0":0,"m1":1,}.
    const auto members = [](uint32_t n, bool object)
    {
        std::string s = object ? "{" : "[";
        for (uint32_t i = 0; i < n; ++i)
            s += object ? "\"m" + std::to_string(i) + "\":" + std::to_string(i) + "," : std::to_string(i) + ",";
        return s + (object ? "}" : "]");
    };
    // Exactly kMaxEntries members. The list that collects them has been regrown several times by
    // then, so an early entry and the last one are checked for surviving the moves.
    JsonObject* full = AsObject(Parse(members(256, true)));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->count, 256u);
    EXPECT_EQ(JsonValue::AsInteger(full->FindMemberByName("m255"))->value, 255);
    EXPECT_EQ(JsonValue::AsInteger(full->members[100].value)->value, 100);
    JsonArray* fullArray = JsonValue::AsArray(Parse(members(256, false)));
    ASSERT_NE(fullArray, nullptr);
    EXPECT_EQ(fullArray->count, 256u);
    EXPECT_EQ(JsonValue::AsInteger(fullArray->elements[255])->value, 255);
    // The entry that goes over the limit fails the whole parse; the 256 already read are freed,
    // not returned as a shortened table.
    EXPECT_TRUE(Fails(members(257, true)));
    EXPECT_TRUE(Fails(members(257, false)));
}

TEST_F(JsonTest, DocumentsOfTheRealWriter)
{
    // A raw literal, so the backslashes reach Python untouched. The script writes the same
    // document twice: once on one line with non-ASCII characters escaped, once indented with them
    // as UTF-8.
    const std::string text = RunPython(R"(
import json, sys
doc = {
  "serverActive": True, "allow": False, "none": None,
  "name": "Caf\u00e9 \u20ac \"q\" back\\slash /\n\t\b\f\r \u0001",
  "ints": [0, -1, 9007199254740993, -9223372036854775808],
  "reals": [1.5, -0.001, 1e300, 6.02e-23, 123456.789],
  "nested": {"a": [[1, 2], {"b": []}], "c": {}},
  "\u00fcml": "x",
}
out = json.dumps(doc) + "\n" + json.dumps(doc, indent=2, ensure_ascii=False)
sys.stdout.buffer.write(out.encode("utf-8"))
)");
    ASSERT_FALSE(text.empty()) << "python3 is needed";
    // The first line feed is the separator: the first copy has no indentation, and the line feed
    // within its text is written as an escape.
    const size_t split = text.find('\n');
    ASSERT_NE(split, std::string::npos);
    // Both spellings must give the same tree, so one set of checks serves for the two.
    for (const std::string& doc : {text.substr(0, split), text.substr(split + 1)})
    {
        JsonObject* o = AsObject(Parse(doc));
        ASSERT_NE(o, nullptr) << doc;
        ASSERT_EQ(o->count, 8u);
        EXPECT_EQ(static_cast<JsonBool*>(o->FindMemberByName("serverActive"))->value, 1);
        EXPECT_EQ(static_cast<JsonBool*>(o->FindMemberByName("allow"))->value, 0);
        EXPECT_EQ(o->FindMemberByName("none")->kind, uint32_t(kJsonNull));
        EXPECT_STREQ(Text(o->FindMemberByName("name")),
                     "Caf\xC3\xA9 \xE2\x82\xAC \"q\" back\\slash /\n\t\b\f\r \x01");
        JsonArray* ints = JsonValue::AsArray(o->FindMemberByName("ints"));
        ASSERT_NE(ints, nullptr);
        ASSERT_EQ(ints->count, 4u);
        EXPECT_EQ(JsonValue::AsInteger(ints->elements[1])->value, -1);
        // This is 2^53 + 1, which a double cannot hold; it would come back as ...992 if integers
        // were read through floating point.
        EXPECT_EQ(JsonValue::AsInteger(ints->elements[2])->value, 9007199254740993);
        EXPECT_EQ(JsonValue::AsInteger(ints->elements[3])->value, INT64_MIN);
        JsonArray* reals = JsonValue::AsArray(o->FindMemberByName("reals"));
        ASSERT_NE(reals, nullptr);
        const double expected[] = {1.5, -0.001, 1e300, 6.02e-23, 123456.789};
        ASSERT_EQ(reals->count, 5u);
        for (uint32_t i = 0; i < 5; ++i)
        {
            ASSERT_NE(JsonValue::AsDouble(reals->elements[i]), nullptr) << i;
            // Compared exactly, not within a tolerance: the reader must round each text to the
            // same double as the compiler does.
            EXPECT_EQ(JsonValue::AsDouble(reals->elements[i])->value, expected[i]) << i;
        }
        JsonObject* nested = AsObject(o->FindMemberByName("nested"));
        ASSERT_NE(nested, nullptr);
        JsonArray* a = JsonValue::AsArray(nested->FindMemberByName("a"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(JsonValue::AsArray(a->elements[0])->count, 2u);
        EXPECT_EQ(JsonValue::AsArray(AsObject(a->elements[1])->FindMemberByName("b"))->count, 0u);
        EXPECT_EQ(AsObject(nested->FindMemberByName("c"))->members, nullptr);
        EXPECT_STREQ(Text(o->FindMemberByName("\xC3\xBCml")), "x");
    }
}

// ---- editing and lookups --------------------------------------------------------------------

TEST_F(JsonTest, EditingKeepsOrderAndTakesTheFirstMatch)
{
    // Only the object is registered. Whatever is added below belongs to it once AddMember has
    // returned true.
    JsonObject* o = Owned(JsonObject::Create(&heap));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->FindMemberByName("a"), nullptr);
    EXPECT_EQ(o->FindMember(0), nullptr) << "no members, no match";
    JsonInteger* one = JsonInteger::Create(&heap, 1);
    JsonInteger* two = JsonInteger::Create(&heap, 2);
    JsonInteger* three = JsonInteger::Create(&heap, 3);
    // AddMember appends without looking for the name, so duplicates can exist, and lookups then
    // return the earliest.
    ASSERT_TRUE(o->AddMember(Dup("dup"), one));
    ASSERT_TRUE(o->AddMember(Dup("x"), JsonNull::Create(&heap)));
    ASSERT_TRUE(o->AddMember(Dup("dup"), two));
    ASSERT_TRUE(o->AddMember(Dup(""), three));
    EXPECT_EQ(o->members[3].hash, 0u) << "the empty name hashes to 0";
    EXPECT_EQ(o->FindMember(0), three);
    EXPECT_EQ(o->FindMemberByName("dup"), one);
    EXPECT_EQ(o->FindMember(StringCrc32("dup")), one);
    EXPECT_EQ(o->FindEntryByName("dup"), &o->members[0]);

    // Set replaces the first match; the second keeps its value.
    JsonString* s = JsonString::Create(&heap, Dup("text"));
    // Replacing destroys the old value, so the pointer in one is dead from here on and s belongs
    // to the object.
    ASSERT_TRUE(o->SetMember("dup", s, &heap));
    EXPECT_EQ(o->count, 4u);
    EXPECT_EQ(o->members[0].value, s);
    EXPECT_EQ(o->members[2].value, two);
    // The old and the new value are the same record here. Destroying the old one first would leave
    // the member pointing at freed memory, which the text check below would read.
    ASSERT_TRUE(o->SetMember("dup", s, &heap)) << "setting the same value again keeps it";
    EXPECT_STREQ(Text(o->members[0].value), "text");
    // Set of a new name copies it and appends.
    char name[] = "fresh";
    JsonBool* b = JsonBool::Create(&heap, true);
    ASSERT_TRUE(o->SetMember(name, b, &heap));
    // Changing the caller's buffer after the call proves that the member holds its own copy of the
    // name.
    name[0] = 'X';
    ASSERT_EQ(o->count, 5u);
    EXPECT_STREQ(o->members[4].name, "fresh");
    EXPECT_EQ(o->members[4].hash, StringCrc32("fresh"));
    EXPECT_EQ(o->FindMemberByName("fresh"), b);

    // Remove takes the first only and moves the rest down.
    ASSERT_TRUE(o->RemoveMember("dup", &heap));
    ASSERT_EQ(o->count, 4u);
    EXPECT_STREQ(o->members[0].name, "x");
    EXPECT_EQ(o->FindMemberByName("dup"), two);
    ASSERT_TRUE(o->RemoveMember("dup", &heap));
    EXPECT_FALSE(o->RemoveMember("dup", &heap));
    EXPECT_EQ(o->count, 3u);
    EXPECT_STREQ(o->members[0].name, "x");
    EXPECT_STREQ(o->members[1].name, "");
    EXPECT_STREQ(o->members[2].name, "fresh");

    // ReleaseContents empties the object but keeps the record.
    o->ReleaseContents(&heap);
    EXPECT_EQ(o->count, 0u);
    EXPECT_EQ(o->capacity, 0u);
    EXPECT_EQ(o->members, nullptr);
    EXPECT_EQ(o->tableAllocator, nullptr);
    EXPECT_EQ(o->kind, uint32_t(kJsonObject));
}

TEST_F(JsonTest, TablesGrowByHalfOnSingleAppends)
{
    JsonArray* a = Owned(JsonArray::Create(&heap));
    // A full table grows to the entries needed plus half of that, rounded down: 1 gives 1, 2 gives
    // 3, 4 gives 6, 7 gives 10 and 11 gives 16.
    const uint32_t capacities[] = {1, 3, 3, 6, 6, 6, 10, 10, 10, 10, 16};
    for (uint32_t i = 0; i < 11; ++i)
    {
        ASSERT_TRUE(a->Append(JsonInteger::Create(&heap, int64_t(i) * 7)));
        EXPECT_EQ(a->capacity, capacities[i]) << i;
    }
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(JsonValue::AsInteger(a->GetElement(i))->value, int64_t(i) * 7) << "moved whole: " << i;
    // A parsed table has no spare room, so the first append grows it.
    JsonArray* parsed = JsonValue::AsArray(Parse("[1,2,3]"));
    // The fourth entry needs room for 4, so the capacity becomes 4 + 2 = 6. The object below needs
    // 3 and gets 3 + 1 = 4.
    ASSERT_TRUE(parsed->Append(JsonNull::Create(&heap)));
    EXPECT_EQ(parsed->capacity, 6u);
    JsonObject* object = AsObject(Parse(R"({"a":1,"b":2})"));
    ASSERT_TRUE(object->AddMember(Dup("c"), JsonNull::Create(&heap)));
    EXPECT_EQ(object->capacity, 4u);
    EXPECT_EQ(object->members[1].hash, StringCrc32("b"));
    EXPECT_EQ(object->members[2].hash, StringCrc32("c"));
}

TEST_F(JsonTest, AFailedGrowthLeavesTheTable)
{
    // A separate small heap that can be filled up without touching the fixture's. Tear-down does
    // not measure it, so the test frees its trees itself.
    std::vector<uint8_t> small(8192);
    MemoryHeap tiny;
    ASSERT_TRUE(tiny.Init(small.data(), uint32_t(small.size())));
    JsonParser parser(&tiny);
    JsonArray* a = JsonValue::AsArray(parser.Parse("[1,2,3]", 8));
    ASSERT_NE(a, nullptr);
    JsonValue** table = a->elements;
    // Has to be made before the heap is filled, or there would be no room for the value whose
    // append is meant to fail.
    JsonNull* extra = JsonNull::Create(&tiny);
    ASSERT_NE(extra, nullptr);
    // Everything left is taken, so the table cannot grow in place or elsewhere.
    std::vector<void*> blockers;
    while (void* p = tiny.Allocate(16, 8))
        blockers.push_back(p);
    // After a refusal the value still belongs to the caller, which is why it is destroyed on its
    // own further down.
    EXPECT_FALSE(a->Append(extra));
    // The same pointer with the same contents: the old table may only be given up once a larger
    // one has been obtained.
    EXPECT_EQ(a->elements, table);
    EXPECT_EQ(a->count, 3u);
    EXPECT_EQ(a->capacity, 3u);
    EXPECT_EQ(JsonValue::AsInteger(a->elements[2])->value, 3);
    for (void* p : blockers)
        tiny.Free(p);
    blockers.clear();
    JsonValue::Destroy(extra, &tiny);
    JsonValue::Destroy(a, &tiny);
    // The parser fails, and frees, when its own heap runs out mid-way.
    for (uint32_t i = 0; i < 40; ++i)
        blockers.push_back(tiny.Allocate(64, 8));
    // The blockers hold 40 * 64 = 2560 of the 8192 bytes. The strings need 38 bytes each with
    // their NUL, 7600 for all 200, so memory runs out. 200 is below the entry limit, so that
    // cannot be the cause.
    std::string big = "[";
    for (int i = 0; i < 200; ++i)
        big += "\"a long enough string to fill the heap\",";
    big += "]";
    EXPECT_EQ(parser.Parse(big.c_str(), uint32_t(big.size())), nullptr);
    EXPECT_EQ(parser.error, 1);
    for (void* p : blockers)
        tiny.Free(p);
}

TEST_F(JsonTest, TypedViewsAreNullOnTheWrongKind)
{
    JsonValue* i = Owned(JsonInteger::Create(&heap, 5));
    JsonValue* d = Owned(JsonDouble::Create(&heap, 2.5));
    JsonValue* a = Owned(JsonArray::Create(&heap));
    JsonValue* t = Owned(JsonTextId::Create(&heap, 114004));
    EXPECT_EQ(JsonValue::AsInteger(i), i);
    // The views do not convert between the number kinds. Code that accepts either has to ask for
    // both.
    EXPECT_EQ(JsonValue::AsInteger(d), nullptr);
    EXPECT_EQ(JsonValue::AsDouble(d), d);
    EXPECT_EQ(JsonValue::AsDouble(i), nullptr);
    EXPECT_EQ(JsonValue::AsArray(a), a);
    EXPECT_EQ(JsonValue::AsArray(t), nullptr);
    EXPECT_EQ(JsonValue::AsArray(nullptr), nullptr);
    EXPECT_EQ(JsonValue::AsInteger(nullptr), nullptr);
    EXPECT_EQ(t->kind, uint32_t(kJsonTextId));
    EXPECT_EQ(static_cast<JsonTextId*>(t)->textId, 114004u);
    // The array is empty, so index 0 is already past the end and gives null without touching the
    // missing table.
    EXPECT_EQ(static_cast<JsonArray*>(a)->GetElement(0), nullptr);
}

// ---- paths ----------------------------------------------------------------------------------

DovBinding::BindingPath MakePath(std::initializer_list<std::pair<const char*, uint32_t>> components)
{
    // The number in each pair is the component's index, counted from 1 for array elements:
    // {"list", 2} means elements[1]. Members that are not arrays are given 0.
    DovBinding::BindingPath path;
    for (const auto& c : components)
        path.AppendComponent(c.first, c.second);
    return path;
}

// Notes every call it receives.
class RecordingReader : public DovBinding::BindingReader
{
public:
    // The expected kind is what GetKind reports to ReadPath. 2 and 4 ask for a vector; the default
    // 0 takes values as they are.
    explicit RecordingReader(uint32_t expectedKind = 0) : BindingReader(nullptr, nullptr), kind(expectedKind) {}
    uint32_t GetKind() override { return kind; }
    // The callbacks add to the log instead of replacing it, so a value delivered twice would show
    // up as doubled text.
    void OnUtf8Text(const char* v) override { log += "text:" + std::string(v); }
    void OnInt64(int64_t v) override { log += "int:" + std::to_string(v); }
    // to_string prints six decimals, so 0.5 is logged as 0.500000, while the vector callback uses
    // the shorter %g form.
    void OnDouble(double v) override { log += "double:" + std::to_string(v); }
    void OnBool(uint8_t v) override { log += "bool:" + std::to_string(v); }
    void OnUInt32(uint32_t v) override { log += "count:" + std::to_string(v); }
    void OnStringId(uint32_t v) override { log += "id:" + std::to_string(v); }
    void OnVector4(const KoMathVPU::Vector4* v) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "vector:%g,%g,%g,%g", v->x, v->y, v->z, v->w);
        log += text;
    }
    void OnNull() override { log += "null"; }
    void OnIndexOutOfRange(uint32_t index) override { log += "range:" + std::to_string(index); }
    void OnUnsupportedType(uint32_t code) override { log += "unsupported:" + std::to_string(code); }

    uint32_t kind;
    std::string log;
};

TEST_F(JsonTest, ResolvePathWalksMembersAndArrayIndexes)
{
    JsonValue* root = Parse(R"({"a": {"list": [{"x": 1}, {"x": 2, "y": "why"}], "v": 3}, "s": "top", "e": []})");
    ASSERT_NE(root, nullptr);
    // {"list", 2} reaches the element that has a y. Index 3 is past the two elements, and index 0
    // becomes 0 - 1, which wraps to the largest unsigned value and is out of range as well. A
    // number in mid-path ends the walk with null, and so does a starting position behind the last
    // component.
    const struct
    {
        DovBinding::BindingPath path;
        uint32_t first;
        const char* expect; // text of the value reached, or null for none
    } cases[] = {
        {MakePath({{"s", 0}}), 0, "top"},
        {MakePath({{"a", 0}, {"list", 2}, {"y", 0}}), 0, "why"},
        {MakePath({{"Root", 0}, {"a", 0}, {"list", 2}, {"y", 0}}), 1, "why"},
        {MakePath({{"a", 0}, {"list", 3}, {"y", 0}}), 0, nullptr},
        {MakePath({{"a", 0}, {"list", 0}, {"y", 0}}), 0, nullptr},
        {MakePath({{"a", 0}, {"v", 0}, {"y", 0}}), 0, nullptr},
        {MakePath({{"a", 0}, {"missing", 0}}), 0, nullptr},
        {MakePath({{"e", 1}}), 0, nullptr},
        {MakePath({{"s", 0}}), 1, nullptr},
    };
    for (const auto& c : cases)
    {
        JsonValue* v = JsonDocument::ResolvePath(root, c.path, c.first);
        if (c.expect == nullptr)
        {
            EXPECT_EQ(v, nullptr) << c.path.componentCount;
        }
        else
        {
            EXPECT_STREQ(Text(v), c.expect);
        }
    }
    JsonValue* x = JsonDocument::ResolvePath(root, MakePath({{"a", 0}, {"list", 1}, {"x", 0}}), 0);
    ASSERT_NE(JsonValue::AsInteger(x), nullptr);
    EXPECT_EQ(JsonValue::AsInteger(x)->value, 1);
    JsonValue* array = Parse("[{\"s\":1}]");
    EXPECT_EQ(JsonDocument::ResolvePath(array, MakePath({{"s", 0}}), 0), nullptr) << "from an object only";
}

TEST_F(JsonTest, EnumerateMembersCallsOncePerArrayElement)
{
    JsonObject* o = AsObject(Parse(R"({"a": 1, "list": ["x", 2.5, null], "none": [], "o": {}})"));
    ASSERT_NE(o, nullptr);
    std::string log;
    int user = 0;
    // The callback is a plain function pointer, so the lambda cannot capture; the log and the
    // counter travel through the two context pointers.
    o->EnumerateMembers(
        [](void* context, const char* name, uint32_t number, uint32_t kind, void* u)
        {
            *static_cast<std::string*>(context) += std::string(name) + "/" + std::to_string(number) + "/" +
                                                   std::to_string(kind) + ";";
            ++*static_cast<int*>(u);
        },
        &log, &user);
    // The empty array produces no call at all, while the empty object produces one with number 0
    // and kind 0. A caller therefore never hears of an empty array member.
    EXPECT_EQ(log, "a/0/3;list/1/2;list/2/4;list/3/6;o/0/0;");
    EXPECT_EQ(user, 5);
}

TEST_F(JsonTest, ReadPathDeliversEveryKind)
{
    JsonObject* root = AsObject(Parse(R"({
        "s": "caf\u00e9", "i": -7, "d": 0.5, "b": true, "n": null,
        "list": [10, [1, 2.5, 3, 4, 5], {"k": "inner"}, "word"],
        "short": [1, 2], "mixed": [1, "two", 3], "o": {"deep": [[7, 8]]},
        "vectors": [[1, 2, 3], [-3, 0.25]], "nested": [[{"x": 1}]]})"));
    ASSERT_NE(root, nullptr);
    // Text ids cannot come from parsed text, so this member is added by hand.
    ASSERT_TRUE(root->AddMember(Dup("id"), JsonTextId::Create(&heap, 257725)));
    const struct
    {
        DovBinding::BindingPath path;
        uint32_t kind;
        // False goes with an empty log: when the walk fails, the receiver gets no call. An index
        // out of range is different, as it is reported and counts as true.
        bool result;
        const char* log;
    } cases[] = {
        {MakePath({{"s", 0}}), 0, true, "text:caf\xC3\xA9"},
        {MakePath({{"i", 0}}), 0, true, "int:-7"},
        {MakePath({{"d", 0}}), 0, true, "double:0.500000"},
        {MakePath({{"b", 0}}), 0, true, "bool:1"},
        {MakePath({{"n", 0}}), 0, true, "null"},
        {MakePath({{"id", 0}}), 0, true, "id:257725"},
        {MakePath({{"missing", 0}}), 0, false, ""},
        {MakePath({}), 0, false, ""},
        {MakePath({{"list", 0}, {"_length", 0}}), 0, true, "count:4"},
        {MakePath({{"list", 1}}), 0, true, "int:10"},
        {MakePath({{"list", 4}}), 0, true, "text:word"},
        {MakePath({{"list", 5}}), 0, true, "range:4"},
        {MakePath({{"list", 0}}), 0, true, "range:4294967295"},
        {MakePath({{"list", 3}, {"k", 0}}), 0, true, "text:inner"},
        {MakePath({{"list", 3}}), 0, false, ""},
        // A vector reader gets a vector from an element that is an array, its first up to
        // four numbers; a number element stays the number the path names.
        {MakePath({{"list", 2}}), 2, true, "vector:1,2.5,3,4"},
        {MakePath({{"list", 2}}), 4, true, "vector:1,2.5,3,4"},
        {MakePath({{"list", 1}}), 2, true, "int:10"},
        {MakePath({{"list", 1}}), 4, true, "int:10"},
        {MakePath({{"short", 2}}), 2, true, "int:2"},
        {MakePath({{"short", 1}}), 4, true, "int:1"},
        {MakePath({{"vectors", 2}}), 2, true, "vector:-3,0.25,0,0"},
        {MakePath({{"list", 2}}), 0, true, "double:2.500000"},
        {MakePath({{"mixed", 1}}), 4, true, "int:1"},
        {MakePath({{"mixed", 2}}), 2, true, "text:two"},
        {MakePath({{"nested", 1}}), 2, false, ""},
        {MakePath({{"o", 0}, {"deep", 1}}), 0, true, "int:7"},
        {MakePath({{"o", 0}, {"deep", 1}}), 2, true, "vector:7,8,0,0"},
        // A component past a scalar: the scalar is what the walk reaches.
        {MakePath({{"o", 0}, {"deep", 1}, {"x", 0}}), 0, true, "int:7"},
    };
    // If an indexed element is itself an array, the same index is applied again: {"list", 2}
    // reaches [1, 2.5, 3, 4, 5] and then its second entry, 2.5. A vector reader gets the inner
    // array instead, cut to four numbers or filled up with zeros. {"list", 0} without _length
    // reports 0 - 1, wrapped to 4294967295.
    for (const auto& c : cases)
    {
        // A new reader for each case, so that its log holds only that case's call.
        RecordingReader reader(c.kind);
        EXPECT_EQ(JsonDocument::ReadPath(root, c.path, 0, reader), c.result) << c.log;
        EXPECT_EQ(reader.log, c.log);
    }
    RecordingReader reader;
    EXPECT_FALSE(JsonDocument::ReadPath(nullptr, MakePath({{"s", 0}}), 0, reader));
    JsonValue* top = Parse("[1,2]");
    EXPECT_FALSE(JsonDocument::ReadPath(top, MakePath({{"x", 1}}), 0, reader)) << "no component names a root array";
    EXPECT_TRUE(JsonDocument::ReadPath(top, MakePath({{"_length", 0}}), 0, reader));
    // The same reader went through the two failed reads above, so an exact match also shows that
    // they delivered nothing.
    EXPECT_EQ(reader.log, "count:2");
    // Starting further along the path.
    RecordingReader later;
    // Starting at component 1 skips "Root", which names no member of this tree and would fail the
    // walk.
    EXPECT_TRUE(JsonDocument::ReadPath(root, MakePath({{"Root", 0}, {"i", 0}}), 1, later));
    EXPECT_EQ(later.log, "int:-7");
}
} // namespace
