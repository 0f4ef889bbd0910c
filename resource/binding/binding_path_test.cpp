/*
 * Checks how path texts become records and how records are compared, copied and combined. Texts
 * without embedded values go through the local Parse helper with no manager, whereas embedded
 * paths use a fixture whose sample object supplies the values. Expected names are hashed from
 * literal texts with StringCrc32, so the tests pin down which characters are hashed, including
 * their case and the cut length, and not the hash values themselves.
 */
#include "resource/binding/binding_path.h"

#include <gtest/gtest.h>

#include <string>

#include "resource/binding/binding_operators.h"
#include "resource/binding/binding_test_fixture.h"

namespace
{
using namespace BindingTest;
using DovBinding::BindingPath;

// A null manager is enough for texts without braces, because parsing uses it only to expand
// embedded paths.
BindingPath Parse(const char* text, const DovBinding::BindingManager* manager = nullptr)
{
    BindingPath path;
    path.Parse(text, manager);
    return path;
}

TEST(BindingPath, ComponentsCarryHashAndIndex)
{
    BindingPath path = Parse("CarSelect.GetSpawnPosition");
    ASSERT_EQ(path.componentCount, 2);
    // Component names are hashed with their case as written, unlike modifiers, which are
    // upper-cased first.
    EXPECT_EQ(path.componentHashes[0], StringCrc32("CarSelect"));
    EXPECT_EQ(path.componentHashes[1], StringCrc32("GetSpawnPosition"));
    // A component without brackets has index 1, not 0.
    EXPECT_EQ(path.componentIndexes[0], 1u);
    EXPECT_EQ(path.componentIndexes[1], 1u);
    EXPECT_EQ(path.modifierCount, 0u);

    path = Parse("CarSelect.GetSpawnPosition[2]");
    ASSERT_EQ(path.componentCount, 2);
    EXPECT_EQ(path.componentHashes[1], StringCrc32("GetSpawnPosition"));
    EXPECT_EQ(path.componentIndexes[1], 2u);
}

TEST(BindingPath, EqualsComparesComponentsAndModifiers)
{
    const BindingPath a = Parse("Car.Speed[2](ADD:0.5)");
    BindingPath b = Parse("Car.Speed[2](ADD:0.5)");
    b.resolvedNode = reinterpret_cast<DovBinding::BindingNode*>(&b); // where it resolved is not compared
    EXPECT_TRUE(a.Equals(b));
    // Between them the texts change the index, a component name, a modifier's name, its value and
    // both counts. The streamed text shows which case failed.
    for (const char* other : {"Car.Speed[3](ADD:0.5)", "Car.Speeds[2](ADD:0.5)", "Car.Speed[2](ADD:0.6)",
                              "Car.Speed[2](MULT:0.5)", "Car.Speed[2]", "Car.Speed[2].X(ADD:0.5)",
                              "Car.Speed[2](ADD:0.5, NOT)",
                              // Only the value's text differs, not its number.
                              "Car.Speed[2](ADD:0.50)"})
        EXPECT_FALSE(a.Equals(Parse(other))) << other;
}

// Empty brackets, a missing closing quote, a missing closing bracket and no brackets at all give
// 1. A written 0 is kept, so it stays distinct from a missing index.
TEST(BindingPath, IndexForms)
{
    struct
    {
        const char* text;
        uint32_t index;
    } const cases[] = {
        {"A.B[7]", 7},
        {"A.B[\"MAIN\"]", StringCrc32("MAIN")},
        {"A.B[\"main\"]", StringCrc32("main")}, // case kept
        {"A.B[]", 1},
        {"A.B[\"open]", 1},
        {"A.B[3", 1},
        {"A.B", 1},
        {"A.B[0]", 0},
        {"A.B[12x]", 12},
    };
    for (const auto& c : cases)
    {
        BindingPath path = Parse(c.text);
        ASSERT_EQ(path.componentCount, 2) << c.text;
        // Broken brackets must not leak into the name: "A.B[3" still hashes plain B.
        EXPECT_EQ(path.componentHashes[1], StringCrc32("B")) << c.text;
        EXPECT_EQ(path.componentIndexes[1], c.index) << c.text;
    }
}

TEST(BindingPath, ModifiersAreUpperCasedAndSplitAtTheColon)
{
    BindingPath path = Parse("A.B(ADD:1, mult:2)");
    ASSERT_EQ(path.componentCount, 2);
    ASSERT_EQ(path.modifierCount, 2u);
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("ADD"));
    // The value is kept in two forms: the hash of its text, used for matching texts, and the
    // number, used for arithmetic.
    EXPECT_EQ(path.modifiers[0].valueHash, StringCrc32("1"));
    EXPECT_FLOAT_EQ(path.modifiers[0].number, 1.0f);
    EXPECT_EQ(path.modifiers[1].nameHash, StringCrc32("MULT"));
    EXPECT_FLOAT_EQ(path.modifiers[1].number, 2.0f);

    path = Parse("A.B(not, 2.5)");
    ASSERT_EQ(path.modifierCount, 2u);
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("NOT"));
    // A bare name repeats its hash as the value, which tells the operators to take the argument
    // from the next entry, here 2.5.
    EXPECT_EQ(path.modifiers[0].valueHash, StringCrc32("NOT"));
    EXPECT_FLOAT_EQ(path.modifiers[0].number, 0.0f);
    EXPECT_FLOAT_EQ(path.modifiers[1].number, 2.5f);

    // An argument keeps 23 characters.
    path = Parse("A.B(ABCDEFGHIJKLMNOPQRSTUVWXYZ)");
    ASSERT_EQ(path.modifierCount, 1u);
    // W is the 23rd letter, so X, Y and Z are cut off before hashing.
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("ABCDEFGHIJKLMNOPQRSTUVW"));
}

TEST(BindingPath, DotsInsideParenthesesDoNotSplit)
{
    // The dot in 0.5 lies inside the parentheses and belongs to the number; only the one after
    // them splits. The modifier is stored for the whole path, not for component A.
    BindingPath path = Parse("A(ADD:0.5).B");
    ASSERT_EQ(path.componentCount, 2);
    EXPECT_EQ(path.componentHashes[0], StringCrc32("A"));
    EXPECT_EQ(path.componentHashes[1], StringCrc32("B"));
    ASSERT_EQ(path.modifierCount, 1u);
    EXPECT_FLOAT_EQ(path.modifiers[0].number, 0.5f);
}

TEST(BindingPath, MalformedTextsLeaveTheCountAtMinusOne)
{
    // The last two texts both hold six modifiers. The second spreads them over two components,
    // which shows that the limit is counted per path.
    for (const char* text : {"", "A..B", "A.", ".A", "A.B.C.D.E.F.G", "A.B(1,2,3,4,5,6)", "A(1,2,3).B(4,5,6)"})
    {
        BindingPath path = Parse(text);
        EXPECT_EQ(path.componentCount, -1) << text;
        EXPECT_FALSE(path.IsValid()) << text;
    }
    // Six components and five modifiers are the most a record accepts, one less of each than in
    // the failing texts above.
    BindingPath six = Parse("A.B.C.D.E.F(1,2,3,4,5)");
    EXPECT_EQ(six.componentCount, 6);
    EXPECT_EQ(six.modifierCount, 5u);
    // A null text is parsed as an empty one and fails in the same way.
    BindingPath null;
    null.Parse(nullptr, nullptr);
    EXPECT_EQ(null.componentCount, -1);
}

TEST(BindingPath, OnlyTheFirst127CharactersAreRead)
{
    // "A." and 125 letters make exactly 127 characters, so all are read. With "yyy" the length is
    // 130, the last three are cut and the hash stays the same.
    std::string text = "A." + std::string(125, 'x');
    EXPECT_EQ(Parse(text.c_str()).componentHashes[1], StringCrc32(std::string(125, 'x').c_str()));
    text += "yyy";
    EXPECT_EQ(Parse(text.c_str()).componentHashes[1], StringCrc32(std::string(125, 'x').c_str()));
}

TEST(BindingPath, AppendComponentStopsAtSix)
{
    BindingPath path;
    // The fresh record starts at -1, so this call also covers the step to an empty record before
    // the first component is stored.
    EXPECT_EQ(path.AppendComponent("Camera", 1), StringCrc32("Camera"));
    path.AppendComponent(3, StringCrc32("Seq"));
    EXPECT_EQ(path.componentCount, 2);
    EXPECT_EQ(path.componentIndexes[1], 3u);
    // Two components are there already, so four of these six calls are stored and the last two are
    // ignored.
    for (int i = 0; i < 6; ++i)
        path.AppendComponent(1, 5);
    EXPECT_EQ(path.componentCount, 6);
}

TEST(BindingPath, EmbeddedPathsExpandBeforeUpperCasing)
{
    Fixture f;
    f.sample.text = "abc";
    // The lower-case modifier name and value both reach the record in upper case, while
    // Sample.Text is looked up with its case intact.
    BindingPath path = f.Path("A.B(equals:{Sample.Text})");
    ASSERT_EQ(path.modifierCount, 1u);
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("EQUALS"));
    EXPECT_EQ(path.modifiers[0].valueHash, StringCrc32("ABC"));

    // Text around the braces is kept: x, the value 5 and y are joined before hashing.
    path = f.Path("A.B(x{Sample.I32}y)");
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("X5Y"));
    path = f.Path("A.B(A:{Sample.I16})");
    EXPECT_EQ(path.modifiers[0].valueHash, StringCrc32("-12"));
    EXPECT_FLOAT_EQ(path.modifiers[0].number, -12.0f);
    // The argument is cut to 23 characters before expanding: the second brace lost its close.
    path = f.Path("A.B({Sample.I32}:{Sample.I16})");
    // The argument has 25 characters, so the cut drops "6}" and the second part stays
    // "{Sample.I1", which is then upper-cased. The first pair of braces is complete and expands as
    // usual.
    EXPECT_EQ(path.modifiers[0].valueHash, StringCrc32("{SAMPLE.I1"));
    // A value that fails empties what came before it.
    path = f.Path("A.B(x{Sample.Nope}y)");
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("Y"));
}

TEST(BindingPath, UnmatchedOrSelfFeedingBracesEnd)
{
    Fixture f;
    // The closing parenthesis ends the argument before any closing brace, so it stays as text and
    // only its case changes.
    BindingPath path = f.Path("A.B(x{Sample.I32)");
    ASSERT_EQ(path.componentCount, 2);
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("X{SAMPLE.I32"));

    // A value whose text brings another brace is expanded a bounded number of times.
    f.sample.text = "{Sample.Text}";
    // Each pass puts the same text back, so all eight run without progress and the braces remain
    // in the upper-cased result.
    path = f.Path("A.B({Sample.Text})");
    ASSERT_EQ(path.componentCount, 2);
    EXPECT_EQ(path.modifiers[0].nameHash, StringCrc32("{SAMPLE.TEXT}"));
}
} // namespace

TEST(BindingPath, CopyTakesEverythingButTheResolution)
{
    // The target starts with other components, another modifier and a resolution of its own, so
    // anything Copy left behind would show. The cast addresses are mere markers that are compared
    // and never followed.
    BindingPath in = Parse("Car.Speed[2].X(ADD:0.5, NOT)");
    in.resolvedNode = reinterpret_cast<DovBinding::BindingNode*>(&in);
    in.treeAdds = 3;
    BindingPath out = Parse("Other(MULT:2)");
    out.resolvedNode = reinterpret_cast<DovBinding::BindingNode*>(&out);
    BindingPath::Copy(out, in);
    EXPECT_TRUE(out.Equals(in));
    ASSERT_EQ(out.componentCount, 3);
    EXPECT_EQ(out.componentHashes[2], StringCrc32("X"));
    EXPECT_EQ(out.componentIndexes[1], 2u);
    ASSERT_EQ(out.modifierCount, 2u);
    EXPECT_EQ(out.modifiers[0].number, 0.5f);
    EXPECT_EQ(out.resolvedNode, nullptr);
    EXPECT_EQ(out.treeAdds, 0u);
    // The source keeps its own resolution.
    EXPECT_EQ(in.resolvedNode, reinterpret_cast<DovBinding::BindingNode*>(&in));
    EXPECT_EQ(in.treeAdds, 3u);
}

TEST(BindingPath, ModifiersAppendAndReplace)
{
    BindingPath out = Parse("A.B(ADD:1, MULT:2)");
    // The numbers serve as tags for the order of the entries. SUB matches none of the operator
    // names, which does not matter here because appending never interprets a name.
    const BindingPath in = Parse("C(SUB:3, NOT)");
    BindingPath::AppendModifiers(out, in);
    ASSERT_EQ(out.modifierCount, 4u);
    EXPECT_EQ(out.modifiers[0].number, 1.0f);
    EXPECT_EQ(out.modifiers[1].number, 2.0f);
    EXPECT_EQ(out.modifiers[2].number, 3.0f);
    EXPECT_EQ(out.modifiers[3].nameHash, in.modifiers[1].nameHash);
    EXPECT_EQ(out.componentCount, 2); // components untouched

    // Past five the rest is dropped.
    BindingPath::AppendModifiers(out, in);
    // Four entries leave one free slot: SUB:3 takes it and NOT is dropped.
    EXPECT_EQ(out.modifierCount, 5u);
    EXPECT_EQ(out.modifiers[4].number, 3.0f);

    BindingPath::SetModifiers(out, in);
    ASSERT_EQ(out.modifierCount, 2u);
    EXPECT_EQ(out.modifiers[0].number, 3.0f);
    EXPECT_EQ(out.modifiers[1].nameHash, in.modifiers[1].nameHash);

    // A source without modifiers clears the list instead of leaving it alone.
    BindingPath::SetModifiers(out, Parse("D"));
    EXPECT_EQ(out.modifierCount, 0u);

    // Onto itself: its own modifiers doubled.
    BindingPath self = Parse("E(ADD:7)");
    // The source's count is taken before the first entry is appended, so the loop ends at two
    // entries and does not follow its own growth up to five.
    BindingPath::AppendModifiers(self, self);
    ASSERT_EQ(self.modifierCount, 2u);
    EXPECT_EQ(self.modifiers[1].number, 7.0f);
}
