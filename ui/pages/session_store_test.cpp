/*
 * Checks the session variable tree directly and then through PageRunner, which adds template
 * expansion on top. The fixture gives each test an empty store in its own heap and releases it
 * afterwards. Several tests look at the root's members and counts rather than only at return
 * values, because a refused write or delete must also leave the tree as it was. The runner test
 * registers a small bound object, so that templates have something to expand.
 */
#include "ui/pages/session_store.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/crc.h"
#include "player/save/json_document.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

namespace
{
using page_test::TestHeap;

class SessionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(store.Init(&heap.heap)); }
    // The store has no destructor that frees the tree, so it is released while the heap is still
    // there.
    void TearDown() override { store.Release(); }

    TestHeap heap;
    SessionStore store;
};

TEST_F(SessionStoreTest, WritingCreatesTheNamespacesOnceAndReplacesValues)
{
    // One write makes two nested objects, race under the root and last under race, and puts score
    // in the inner one.
    ASSERT_TRUE(store.SetInt("score", 5, "race.last"));
    JsonObject* race = static_cast<JsonObject*>(store.root->FindMemberByName("race"));
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->kind, uint32_t(kJsonObject));
    JsonObject* last = static_cast<JsonObject*>(race->FindMemberByName("last"));
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->count, 1u);
    EXPECT_STREQ(last->members[0].name, "score");
    EXPECT_EQ(last->members[0].hash, StringCrc32("score")) << "bindings find members by hash";
    // The second write finds both namespaces, so the pointers taken above stay valid and the
    // counts below stay at 1.
    ASSERT_TRUE(store.SetInt("score", -9, "race.last"));
    EXPECT_EQ(store.root->count, 1u);
    EXPECT_EQ(race->count, 1u);
    ASSERT_EQ(last->count, 1u) << "the value is replaced, not the member";
    EXPECT_EQ(static_cast<JsonInteger*>(last->members[0].value)->value, -9);
    ASSERT_TRUE(store.SetString("who", "Ana", "race.last"));
    // An empty scope stands for the root itself.
    ASSERT_TRUE(store.SetBool("won", true, ""));
    ASSERT_TRUE(store.SetDouble("lap", 61.25, "race"));
    EXPECT_EQ(last->count, 2u);
    EXPECT_STREQ(static_cast<JsonString*>(last->FindMemberByName("who"))->text, "Ana");
    EXPECT_EQ(static_cast<JsonBool*>(store.root->FindMemberByName("won"))->value, 1);
    EXPECT_DOUBLE_EQ(static_cast<JsonDouble*>(race->FindMemberByName("lap"))->value, 61.25);

    // The walk reaches score, finds an integer instead of an object and fails, even though
    // creation is allowed.
    EXPECT_FALSE(store.SetInt("x", 1, "race.last.score")) << "a variable is no namespace";
    EXPECT_EQ(store.FindOrCreateNamespace("race..skipped", true), race) << "an empty component ends the walk";
    EXPECT_EQ(race->FindMemberByName("skipped"), nullptr);
    // Only a scope treats an empty text as the root; the namespace walk itself finds no component
    // and returns null.
    EXPECT_EQ(store.FindOrCreateNamespace("", true), nullptr);
    // This scope is not empty, so it is walked, and the walk stops at the empty component before
    // it has any namespace.
    EXPECT_FALSE(store.SetInt("x", 1, ".race")) << "no namespace for an empty first component";
    // Without create a missing component gives null and, as the next check shows, is not added.
    EXPECT_EQ(store.FindOrCreateNamespace("race.none", false), nullptr);
    EXPECT_EQ(race->FindMemberByName("none"), nullptr);
}

TEST_F(SessionStoreTest, LongPathsAreCutTo127Characters)
{
    const std::string name(130, 'n');
    ASSERT_NE(store.FindOrCreateNamespace(name.c_str(), true), nullptr);
    ASSERT_EQ(store.root->count, 1u);
    EXPECT_EQ(std::string(store.root->members[0].name), std::string(127, 'n'));
    // The limit applies to the whole path: 120 letters and the dot leave room for 6 of the 20 b's,
    // as 120 + 1 + 6 = 127.
    const std::string twoParts = std::string(120, 'a') + "." + std::string(20, 'b');
    JsonObject* made = store.FindOrCreateNamespace(twoParts.c_str(), true);
    ASSERT_NE(made, nullptr);
    JsonObject* first = static_cast<JsonObject*>(store.root->FindMemberByName(std::string(120, 'a').c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->FindMemberByName(std::string(6, 'b').c_str()), nullptr) << "the path keeps 127 characters";
}

TEST(SessionStoreFull, AFullHeapWritesNothingAndSaysSo)
{
    TestHeap small(16u << 10);
    SessionStore store;
    ASSERT_TRUE(store.Init(&small.heap));
    // 32 KiB of text against a 16 KiB heap, so the copy made in SetString cannot be allocated.
    const std::string big(32u << 10, 'x');
    EXPECT_FALSE(store.SetString("big", big.c_str(), ""));
    EXPECT_EQ(store.root->FindMemberByName("big"), nullptr);
    EXPECT_FALSE(store.SetString("big", big.c_str(), "scope"));
    // A failed write does not spoil the store; a text that fits is still accepted.
    EXPECT_TRUE(store.SetString("small", "fits", ""));
    // Done by hand, as this test does not use the fixture.
    store.Release();
}

TEST_F(SessionStoreTest, DeletingVariablesAndNamespaces)
{
    store.SetInt("score", 5, "race.last");
    store.SetInt("laps", 3, "race");
    store.SetInt("top", 1, "");
    // Deleting does not create: the missing middle component ends the walk, and x is never looked
    // up.
    EXPECT_FALSE(store.DeleteNamespace("race.missing.x"));
    // Unlike a lookup, which would stop at race, a delete with an empty component fails and
    // removes nothing.
    EXPECT_FALSE(store.DeleteNamespace("race..last"));
    EXPECT_FALSE(store.DeleteNamespace(""));
    EXPECT_NE(store.FindOrCreateNamespace("race.last", false), nullptr) << "nothing changed";
    // The scope is missing, which fails like a missing variable and does not create it.
    EXPECT_FALSE(store.DeleteVariable("score", "nowhere"));
    EXPECT_TRUE(store.DeleteVariable("laps", "race"));
    EXPECT_FALSE(store.DeleteVariable("laps", "race"));
    EXPECT_TRUE(store.DeleteVariable("top", ""));
    EXPECT_TRUE(store.DeleteNamespace("race.last.score")) << "the last component of any kind";
    EXPECT_NE(store.FindOrCreateNamespace("race.last", false), nullptr);
    // Takes everything below race with it. The laps and top variables are already gone, so the
    // root ends up empty.
    EXPECT_TRUE(store.DeleteNamespace("race"));
    EXPECT_EQ(store.root->count, 0u);
    // Components of the longest length a path keeps.
    const std::string longName(127, 'q');
    ASSERT_TRUE(store.SetInt("v", 1, longName.c_str()));
    // The 131 characters are cut back to the 127 q's, which is exactly the name stored above.
    EXPECT_TRUE(store.DeleteNamespace((longName + "tail").c_str())) << "the path is cut to 127 characters";
    EXPECT_EQ(store.root->count, 0u);
    store.SetInt("a", 1, "x.y");
    store.Clear();
    EXPECT_EQ(store.root->count, 0u);
    EXPECT_TRUE(store.SetInt("a", 2, "x")) << "the root stays usable after a clear";
}

TEST_F(SessionStoreTest, ReadsGiveOnlyMembersOfTheirKind)
{
    // Wider than 32 bits, so ReadInt drops the leading 0x12 and returns 0x34567890.
    store.SetInt("big", 0x1234567890ll, "lobby");
    store.SetBool("ready", true, "lobby");
    store.SetString("name", "x", "lobby");
    // Starting values that no failed read may touch; they are set again before the misses and
    // compared after them.
    uint32_t number = 77;
    bool flag = false;
    EXPECT_TRUE(store.ReadInt("big", &number, "lobby"));
    EXPECT_EQ(number, 0x34567890u) << "the low 32 bits";
    EXPECT_TRUE(store.ReadBool("ready", &flag, "lobby"));
    EXPECT_TRUE(flag);
    number = 77;
    flag = false;
    // A missing variable, a missing scope, a member of another kind, and a name that exists in
    // lobby but not at the root. Each row must fail for both readers.
    const struct
    {
        const char* name;
        const char* scope;
    } misses[] = {{"missing", "lobby"}, {"big", "nowhere"}, {"name", "lobby"}, {"big", ""}};
    for (const auto& m : misses)
    {
        EXPECT_FALSE(store.ReadInt(m.name, &number, m.scope)) << m.name << " " << m.scope;
        EXPECT_FALSE(store.ReadBool(m.name, &flag, m.scope)) << m.name << " " << m.scope;
    }
    EXPECT_FALSE(store.ReadInt("ready", &number, "lobby")) << "a bool is no integer";
    EXPECT_FALSE(store.ReadBool("big", &flag, "lobby")) << "an integer is no bool";
    EXPECT_EQ(number, 77u);
    EXPECT_FALSE(flag);
    EXPECT_STREQ(store.ReadString("name", "lobby"), "x");
    store.SetString("name", "Harbour", "lobby");
    EXPECT_STREQ(store.ReadString("name", "lobby"), "Harbour") << "replaced";
    EXPECT_EQ(store.ReadString("big", "lobby"), nullptr) << "an integer is no text";
    EXPECT_EQ(store.ReadString("name", ""), nullptr) << "not at the root";
    EXPECT_EQ(store.ReadString("name", "nowhere"), nullptr);
}

// The object that templates reach as "Named". Its size and its text field are registered with the
// binding manager, so a change to this struct has to be matched in the test below.
struct Named
{
    const char* text;
};

TEST(PageRunnerSession, StringsAndCommandLinksExpandTemplates)
{
    page_test::Bindings bindings;
    TestHeap heap;
    Named named{"Garage"};
    ASSERT_TRUE(bindings.manager.RegisterType("SessionTestRecord", sizeof(Named), ""));
    ASSERT_TRUE(bindings.manager.RegisterField("SessionTestRecord", "Text", nullptr, 0, 1,
                                               DovBinding::EBindingValueType::TextPointer, 0, ""));
    ASSERT_TRUE(bindings.manager.RegisterObject("Named", "SessionTestRecord", &named, ""));
    PageRunner runner;
    ASSERT_TRUE(runner.Init(&bindings.manager, &heap.heap));

    // The template is expanded before it is stored, so the variable holds "Garage" and not the
    // braces.
    EXPECT_TRUE(runner.WriteSessionString("dest", "{Named.Text}", "nav"));
    JsonObject* nav = runner.session.FindOrCreateNamespace("nav", false);
    ASSERT_NE(nav, nullptr);
    EXPECT_STREQ(static_cast<JsonString*>(nav->FindMemberByName("dest"))->text, "Garage");
    // An unknown field fails the expansion: pageError is raised and the variable is not created.
    EXPECT_FALSE(runner.WriteSessionString("bad", "{Named.None}", "nav"));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(nav->FindMemberByName("bad"), nullptr);
    // Cleared by hand, so the next check can tell that an unclosed brace gives an empty text
    // without raising the error.
    runner.pageError = 0;
    EXPECT_FALSE(runner.WriteSessionString("empty", "{Named.Text", "nav"));
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_EQ(nav->FindMemberByName("empty"), nullptr) << "an empty expansion writes nothing";
    EXPECT_TRUE(runner.WriteSessionString("plain", "text", ""));
    EXPECT_FALSE(runner.WriteSessionString("none", nullptr, ""));
    EXPECT_EQ(runner.session.root->FindMemberByName("none"), nullptr);

    // Only the part before the space becomes the link.
    EXPECT_TRUE(runner.SetCommandLink("{Named.Text} ignored"));
    EXPECT_STREQ(runner.text, "Garage");
    EXPECT_EQ(runner.textSet, 1);
    // Cleared so that the failing call below can be seen not to set it again.
    runner.textSet = 0;
    EXPECT_FALSE(runner.SetCommandLink("{Named.None}"));
    EXPECT_EQ(runner.textSet, 0);
    EXPECT_STREQ(runner.text, "Garage") << "a failed expansion changes nothing";
    EXPECT_EQ(runner.pageError, 1);
    // 600 characters in, 511 kept: a long link is cut and still reported as set.
    const std::string longText(600, 'c');
    EXPECT_TRUE(runner.SetCommandLink(longText.c_str()));
    EXPECT_EQ(std::string(runner.text), std::string(511, 'c'));

    // Creates a and b inside it; deleting a then removes both along with n.
    runner.WriteSessionInt("n", 4, "a.b");
    EXPECT_TRUE(runner.DeleteSessionNamespace("a"));
    runner.WriteSessionBool("f", true, "");
    // Empties the root but keeps it, whereas Reset further down also drops the root and leaves it
    // null.
    runner.ResetSession();
    EXPECT_EQ(runner.session.root->count, 0u);
    runner.Reset();
    EXPECT_EQ(runner.session.root, nullptr);
}
} // namespace
