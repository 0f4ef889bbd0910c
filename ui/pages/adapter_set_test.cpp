/*
 * Checks adapters from JSON text to the value a page would read. The fixture puts lists and flags
 * into the runner's session variables, Create builds adapters from a definition text, and Read
 * evaluates a full Vantix.Adapter path and returns what the Recorder was handed, as text. Errors
 * come back as marker strings, so values and failures can stand in the same table of expectations.
 */
#include "ui/pages/adapter_set.h"

#include <gtest/gtest.h>

#include <string>

#include "player/save/json_document.h"
#include "resource/binding/text_binding_readers.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

namespace
{
using page_test::TestHeap;

// Keeps the last value slot it was handed as text; a reader of kind 0, so arrays stay arrays.
class Recorder : public DovBinding::BindingReader
{
public:
    using BindingReader::BindingReader;
    void OnInt32(int32_t v) override { out = std::to_string(v); }
    void OnInt64(int64_t v) override { out = std::to_string(v); }
    void OnUInt32(uint32_t v) override { out = std::to_string(v); }
    void OnDouble(double v) override { out = std::to_string(v); }
    void OnBool(uint8_t v) override { out = v != 0 ? "TRUE" : "FALSE"; }
    void OnText(const char* v) override { out = v; }
    void OnUtf8Text(const char* v) override { out = v; }
    void OnNull() override { out = "<NULL>"; }
    void OnIndexOutOfRange(uint32_t) override { out = "<INVALID ARRAY INDEX>"; }
    void OnUnsupportedType(uint32_t) override { out = "<UNSUPPORTED>"; }
    std::string out;
};

// Session data and adapter definitions live on two separate heaps, and each value has to be
// destroyed or released with the heap it was made on.
class AdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Init comes first, as the session writes below go through the runner; Start then gives
        // the adapter set its own heap, without which Create could make no adapter.
        ASSERT_TRUE(runner.Init(&bindings.manager, &session.heap));
        runner.adapters.Start(&runner, &heap.heap, &bindings.manager);
        // The data the adapters read: lists in the session variables.
        SessionList("list", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
        SessionList("other", {7, 8, 9});
        runner.WriteSessionInt("five", 5, "");
        runner.WriteSessionInt("two", 2, "");
        runner.WriteSessionInt("zero", 0, "");
        runner.WriteSessionBool("no", false, "");
        runner.WriteSessionBool("yes", true, "");
        SetSession("flags", R"([true, false])");
        SetSession("refs", R"([{"id": 2}, {"id": 1, "name": "direct"}, {"key": "beta"}])");
        SetSession("cars", R"([{"name": "A"}, {"name": "B"}])");
        SetSession("byName", R"({"beta": {"name": "Bee"}})");
    }
    // The adapters go before the definitions they were built from, and both before the runner that
    // holds the set is reset.
    void TearDown() override
    {
        runner.adapters.Release();
        JsonValue::Destroy(definitions, &heap.heap);
        runner.Reset();
    }
    // The text starts as one bracket, so a size above 1 means that a number is already there and a
    // comma is due: {7, 8, 9} becomes [7,8,9].
    void SessionList(const char* name, std::initializer_list<int> values)
    {
        std::string text = "[";
        for (int v : values)
            text += (text.size() > 1 ? "," : "") + std::to_string(v);
        SetSession(name, text + "]");
    }
    // The length passed to the parser includes the terminator. A failed ASSERT returns from this
    // helper only, so the test body would carry on without the value.
    void SetSession(const char* name, const std::string& text)
    {
        JsonParser parser(&session.heap);
        JsonValue* value = parser.Parse(text.c_str(), uint32_t(text.size() + 1));
        ASSERT_NE(value, nullptr) << text;
        ASSERT_TRUE(runner.session.root->SetMember(name, value, &session.heap));
    }
    // Overwrites definitions without freeing the earlier document, so a test that calls this twice
    // has to release the adapters and destroy the old definitions in between. The text must hold
    // an object, as the cast is unchecked.
    void Create(const std::string& text)
    {
        JsonParser parser(&heap.heap);
        definitions = parser.Parse(text.c_str(), uint32_t(text.size() + 1));
        ASSERT_NE(definitions, nullptr) << text;
        runner.adapters.Create(static_cast<JsonObject*>(definitions));
    }
    // The reader works on the address of p, so both stay in this scope until the text is returned.
    // An empty result means that no handler of the Recorder was called.
    std::string Read(const std::string& path)
    {
        DovBinding::BindingPath p;
        p.Parse(path.c_str(), &bindings.manager);
        Recorder reader(&p, &bindings.manager);
        reader.Evaluate();
        return reader.out;
    }

    page_test::Bindings bindings;
    TestHeap session;
    TestHeap heap;
    PageRunner runner;
    JsonValue* definitions = nullptr;
};

// One definition for each feature, read over the same few lists, so that an expected text can be
// worked out by hand from the values in SetUp.
TEST_F(AdapterTest, ElementsThroughOffsetsLengthsWrapChainsAndOperators)
{
    Create(R"({
      "offset2": {"dataSource": "Vantix.Session.list", "dataSourceLength": 5, "offset": 2},
      "wrapped": {"dataSource": "Vantix.Session.list", "dataSourceLength": 5, "offset": 2, "wrap": true},
      "unread": {"dataSource": "Vantix.Session.list", "dataSourceLength": "Vantix.Session.five", "offset": 2},
      "respect": {"dataSource": "Vantix.Session.list", "dataSourceLength": "Vantix.Session.five", "offset": 2,
                  "respectLength": true},
      "based": {"dataSource": "Vantix.Session.list", "index": "Vantix.Session.zero"},
      "badIndex": {"dataSource": "Vantix.Session.list", "index": "Vantix.Session.missing"},
      "chain": [{"dataSource": "Vantix.Session.list", "numElements": 3}, {"dataSource": "Vantix.Session.other"}],
      "picked": {"dataSources": [{"source": "Vantix.Session.list"}, {"source": "Vantix.Session.other", "length": 3}],
                 "dataSourceIndex": "Vantix.Session.two", "dataSourceOffset": 0},
      "offsetPick": {"dataSources": [{"source": "Vantix.Session.list"}, {"source": "Vantix.Session.other"}],
                     "dataSourceOffset": 1},
      "noSource": {"dataSources": [{"source": "Vantix.Session.list"}], "dataSourceOffset": 4},
      "minus": {"dataSource": "Vantix.Session.list", "SUBTRACT": 1},
      "plusPath": {"dataSource": "Vantix.Session.list", "ADD": "Vantix.Session.five"},
      "plusMissing": {"dataSource": "Vantix.Session.list", "ADD": "Vantix.Session.missing"},
      "and": {"dataSource": "Vantix.Session.flags", "AND": "Vantix.Session.no"},
      "or": {"dataSource": "Vantix.Session.flags", "OR": "Vantix.Session.no"},
      "firstKind": {"dataSource": "Vantix.Session.list", "AND": 5, "ADD": 2, "SUBTRACT": 1},
      "hashed": {"dataSource": "Vantix.Session.list", "expectsHash": true}
    })");
    // Odd but legal definitions raise no error: noSource points past its only source, and
    // firstKind has an AND of a kind that is passed over.
    EXPECT_EQ(runner.pageError, 0);
    // offset2[1] is e = 1 + 2 + 1 - 1 = 3, the last one allowed by the length 5 - 2 = 3.
    // wrapped[2] has e = 4 and wraps to 1. unread[4] reaches e = 6 because its length path is not
    // consulted, while respect[4] has the same e and is refused. chain[4] is past numElements 3
    // and becomes element 1 of other. picked takes source 0 + 2 - 1 = 1. firstKind adds 2 to 10.
    const struct
    {
        const char* path;
        const char* text;
    } cases[] = {
        {"Vantix.Adapter.offset2[1]", "30"},
        {"Vantix.Adapter.offset2[2]", "<INVALID ARRAY INDEX>"},
        {"Vantix.Adapter.offset2._length", "3"},
        {"Vantix.Adapter.wrapped[2]", "10"},
        {"Vantix.Adapter.wrapped[3]", "20"},
        {"Vantix.Adapter.unread[2]", "40"},
        {"Vantix.Adapter.unread[4]", "60"},
        {"Vantix.Adapter.respect[4]", "<INVALID ARRAY INDEX>"},
        {"Vantix.Adapter.based[1]", "<INVALID ARRAY INDEX>"},
        {"Vantix.Adapter.based[2]", "10"},
        {"Vantix.Adapter.badIndex[1]", "<INVALID ARRAY INDEX>"},
        {"Vantix.Adapter.chain[3]", "30"},
        {"Vantix.Adapter.chain[4]", "7"},
        {"Vantix.Adapter.chain[6]", "9"},
        {"Vantix.Adapter.chain._length", "13"},
        {"Vantix.Adapter.picked[1]", "7"},
        {"Vantix.Adapter.offsetPick[2]", "8"},
        {"Vantix.Adapter.noSource[1]", "<NULL>"},
        {"Vantix.Adapter.minus[1]", "9"},
        {"Vantix.Adapter.minus[3]", "29"},
        {"Vantix.Adapter.plusPath[2]", "25"},
        {"Vantix.Adapter.plusMissing[2]", "<NULL>"},
        {"Vantix.Adapter.and[1]", "FALSE"},
        {"Vantix.Adapter.or[1]", "TRUE"},
        {"Vantix.Adapter.or[2]", "FALSE"},
        {"Vantix.Adapter.firstKind[1]", "12"},
        {"Vantix.Adapter.hashed[10]", "100"},
        {"Vantix.Adapter.nobody[1]", "<NULL>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.path), c.text) << c.path;
}

// refs is built so that each element takes another route: the first has only an id, the second its
// own name, the third only a text key.
TEST_F(AdapterTest, MappedSourcesLookElementsUpByKey)
{
    // The first mapped source of byText has a key that no element holds, so its lookup fails and
    // the second one gets its turn.
    Create(R"({
      "byId": {"dataSource": "Vantix.Session.refs",
               "mappedSources": [{"source": "Vantix.Session.cars", "key": "id", "expectsHash": true}]},
      "byText": {"dataSource": "Vantix.Session.refs",
                 "mappedSources": [{"source": "Vantix.Session.cars", "key": "missing", "expectsHash": true},
                                   {"source": "Vantix.Session.byName", "key": "key"}]},
      "plain": {"dataSource": "Vantix.Session.refs"}
    })");
    EXPECT_EQ(runner.pageError, 0);
    // refs[1].id is 2, so the name is read from cars[2].
    EXPECT_EQ(Read("Vantix.Adapter.byId[1].name"), "B") << "the key 2 indexes the cars";
    EXPECT_EQ(Read("Vantix.Adapter.byId[2].name"), "direct") << "the element itself has it";
    // refs[3].key is beta, which is appended to byName and gives byName.beta.name.
    EXPECT_EQ(Read("Vantix.Adapter.byText[3].name"), "Bee") << "the second mapped source, by text";
    EXPECT_EQ(Read("Vantix.Adapter.byText[1].name"), "<NULL>") << "no mapped source has it";
    EXPECT_EQ(Read("Vantix.Adapter.plain[1].name"), "<NULL>");
}

// Each text breaks one rule of Build or Create, and the adapter has to vanish completely while the
// page error is set.
TEST_F(AdapterTest, MalformedDefinitionsAreLeftOutWithThePageError)
{
    // These cover wrong kinds, an empty source list, paths that do not parse, a mapped source
    // without a key and a chain whose first element is no object; the last is refused although its
    // second element is good.
    const char* bad[] = {
        R"({"a": {"dataSource": 5}})",
        R"({"a": {"dataSources": []}})",
        R"({"a": {"dataSource": "Vantix..list"}})",
        R"({"a": {"dataSource": "Vantix.Session.list", "dataSourceLength": true}})",
        R"({"a": {"dataSource": "Vantix.Session.list", "dataSourceLength": "x..y"}})",
        R"({"a": {"dataSource": "Vantix.Session.list", "mappedSources": [{"source": "Vantix.Session.cars"}]}})",
        R"({"a": {"dataSource": "Vantix.Session.list", "mappedSources": [5]}})",
        R"({"a": {"dataSource": "Vantix.Session.list", "index": ""}})",
        R"({"a": 5})",
        R"({"a": [5, {"dataSource": "Vantix.Session.list"}]})",
    };
    for (const char* text : bad)
    {
        // The flag is only ever raised by Create, so it is cleared for each text; otherwise the
        // first failure would hide a later text that is wrongly accepted.
        runner.pageError = 0;
        runner.adapters.Release();
        JsonValue::Destroy(definitions, &heap.heap);
        Create(text);
        EXPECT_EQ(runner.pageError, 1) << text;
        EXPECT_EQ(runner.adapters.entries.size(), 0u) << text;
    }
    runner.pageError = 0;
    runner.adapters.Release();
    JsonValue::Destroy(definitions, &heap.heap);
    Create(R"({"bad": {"dataSource": 5}, "good": {"dataSource": "Vantix.Session.other"},
               "tail": [{"dataSource": "Vantix.Session.other", "numElements": 1}, 7]})");
    // The error comes from bad alone. The 7 in tail is a later link, which raises none.
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(Read("Vantix.Adapter.good[2]"), "8") << "the others still work";
    EXPECT_EQ(Read("Vantix.Adapter.tail[1]"), "7");
    // n = 2 is past numElements 1 and goes to the link made for the 7, which has no source.
    EXPECT_EQ(Read("Vantix.Adapter.tail[2]"), "<NULL>") << "a chained non-object resolves to null";
}
} // namespace
