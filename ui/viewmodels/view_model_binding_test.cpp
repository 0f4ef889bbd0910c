/*
 * Exercises the binding helpers against a real binding manager, with small local types standing in
 * for the game's view models. A Panel is registered from a table as type and root, then paths
 * given as text are parsed and read back as integers, so registration, navigation and getters are
 * checked together. The remaining tests drive argument parsing, command routing, a named source
 * and the menu-list defaults. Each test builds its own registry or objects, so no registration
 * carries over from one to the next.
 */
#include "ui/viewmodels/view_model_binding.h"

#include <climits>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "core/text/string_crc_constant.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"

namespace view_model_binding_test
{
using namespace DovViewModels;
using DovBinding::BindingManager;
using DovBinding::BindingPath;
using DovBinding::IntBindingReader;

struct Leaf
{
    int32_t level = 0;
};

// The bound object of most tests. It mixes plain fields, a nested record and a pointer list, and
// calls logs the index of each GetValueAt call, so a test can tell whether the getter ran and with
// what.
struct Panel
{
    int32_t count = 7;
    uint8_t shown = 1;
    Leaf leaf;
    Leaf* leaves[3] = {};
    std::vector<uint32_t> calls;
};

// The value is ten times the zero-based index, so a result shows which index arrived: 360 means
// 36. The index is logged before the value is written.
bool GetValueAt(void* object, void* out, uint32_t index)
{
    auto* p = static_cast<Panel*>(object);
    p->calls.push_back(index);
    const int32_t v = int32_t(index) * 10;
    std::memcpy(out, &v, sizeof(v));
    return true;
}

// Past the three slots it still succeeds, but with a null pointer. That is a different answer from
// GetNothing, which returns false and leaves out untouched.
bool GetLeafAt(void* object, void* out, uint32_t index)
{
    Leaf* leaf = index < 3 ? static_cast<Panel*>(object)->leaves[index] : nullptr;
    std::memcpy(out, &leaf, sizeof(leaf));
    return true;
}

bool GetNothing(void*, void*, uint32_t)
{
    return false;
}

const ViewModelPropertyRow kLeafRows[] = {
    {"Level", nullptr, offsetof(Leaf, level), nullptr, 1, EBindingValueType::Int32, 0, "The level"},
};
const ViewModelTypeTable kLeafTable = {"Leaf", sizeof(Leaf), "A leaf", nullptr, 0, kLeafRows, 1, nullptr, nullptr};

// Has the registrar's signature so that a table can list it. With a null root only the type is
// registered, so a Leaf is reached through a Panel and not as the start of a path.
void RegisterLeaf(BindingManager& m)
{
    RegisterViewModelType(m, kLeafTable, nullptr);
}

const ElementTypeRegistrar kPanelElements[] = {RegisterLeaf};
// Rows with a null getter are fields read at their offset; the others go through the getter and
// leave the offset 0. The count bounds the index in a path: 100 for Values, while 2147483647 in
// Leaves leaves the bound to GetLeafAt.
const ViewModelPropertyRow kPanelRows[] = {
    {"Count", nullptr, offsetof(Panel, count), nullptr, 1, EBindingValueType::Int32, 0, "How many"},
    {"Shown", nullptr, offsetof(Panel, shown), nullptr, 1, EBindingValueType::Bool, 0, "Shown or not"},
    {"Leaf", "Leaf", offsetof(Panel, leaf), nullptr, 1, EBindingValueType::Record, 0, "The leaf"},
    {"Values", nullptr, 0, GetValueAt, 100, EBindingValueType::Int32, 2, "Values by index"},
    {"Leaves", "Leaf", 0, GetLeafAt, 2147483647, EBindingValueType::ObjectReference, 2, "Leaves by index"},
    {"Nothing", nullptr, 0, GetNothing, 1, EBindingValueType::Int32, 1, "Never a value"},
};
// The root has the same name as the type, so the "Panel" that starts a path is the root object,
// while FindType looks up the type under that same text.
const ViewModelTypeTable kPanelTable = {"Panel", sizeof(Panel), "A panel", kPanelElements, 1,
                                        kPanelRows, std::size(kPanelRows), "Panel", "The panel"};

// The root is the address of the panel member, which is already constructed when the constructor's
// body runs. Tests change panel directly and see the change at the next Read.
struct PanelFixture : BindingTest::Registry
{
    PanelFixture() { EXPECT_TRUE(RegisterViewModelType(manager, kPanelTable, &panel)); }
    // Parses and reads in one step. Starting out at -100 makes a read that writes nothing stand
    // apart from the values the tests expect.
    int32_t Read(const char* text, bool* failed = nullptr)
    {
        BindingPath path;
        path.Parse(text, &manager);
        IntBindingReader reader(&path, &manager);
        int32_t out = -100;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out;
    }
    Panel panel;
};

TEST(ViewModelBindingTest, TableRegistersTypeRootAndRowsInOrder)
{
    PanelFixture f;
    const auto* type = f.manager.FindType(StringCrc32("Panel"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->size, sizeof(Panel));
    EXPECT_STREQ(type->description, "A panel");
    ASSERT_EQ(type->propertyCount, 6u);
    const auto* values = BindingManager::FindProperty(type, StringCrc32("Values"));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->count, 100u);
    EXPECT_EQ(values->arity, 2u);
    EXPECT_STREQ(values->description, "Values by index");
    // The element type came first, so the record property navigates.
    const auto* leaf = BindingManager::FindProperty(type, StringCrc32("Leaf"));
    ASSERT_NE(leaf, nullptr);
    // Pointer equality shows that Leaf was known when the row was registered, which depends on
    // element types being registered before the rows.
    EXPECT_EQ(leaf->referencedType, f.manager.FindType(StringCrc32("Leaf")));
    f.panel.leaf.level = 12;
    EXPECT_EQ(f.Read("Panel.Leaf.Level"), 12);
    EXPECT_EQ(f.Read("Panel.Count"), 7);
    // The one-byte Bool field reads as the integer 1 through the integer reader.
    EXPECT_EQ(f.Read("Panel.Shown"), 1);
}

// Registers the name "Panel" twice. The type keeps its first size and description, not 999 and
// "Another", while the root moves to the second object, so Panel.Count reads 31 instead of 7.
TEST(ViewModelBindingTest, SecondTypeKeepsFirstRecordSecondRootWins)
{
    PanelFixture f;
    const ViewModelTypeTable bigger = {"Panel", 999, "Another", nullptr, 0, kPanelRows, 1, "Panel", "Again"};
    Panel other;
    other.count = 31;
    RegisterViewModelType(f.manager, bigger, &other);
    const auto* type = f.manager.FindType(StringCrc32("Panel"));
    EXPECT_EQ(type->size, sizeof(Panel));
    EXPECT_STREQ(type->description, "A panel");
    EXPECT_EQ(f.Read("Panel.Count"), 31);
}

// The refused row sits between two good ones, which shows both that the result turns false and
// that the loop goes on to the row after it.
TEST(ViewModelBindingTest, ARefusedRowIsReported)
{
    BindingTest::Registry r;
    const ViewModelPropertyRow rows[] = {
        {"Count", nullptr, offsetof(Panel, count), nullptr, 1, EBindingValueType::Int32, 0, "How many"},
        {"Bad", nullptr, 0, GetNothing, 1, EBindingValueType::Int32, 5, "An arity no getter has"},
        {"Shown", nullptr, offsetof(Panel, shown), nullptr, 1, EBindingValueType::Bool, 0, "Shown or not"},
    };
    const ViewModelTypeTable table = {"Odd", sizeof(Panel), "odd", nullptr, 0, rows, 3, nullptr, nullptr};
    EXPECT_FALSE(RegisterViewModelType(r.manager, table, nullptr));
    // The rows around it are still there.
    const auto* type = r.manager.FindType(StringCrc32("Odd"));
    ASSERT_NE(type, nullptr);
    EXPECT_NE(BindingManager::FindProperty(type, StringCrc32("Count")), nullptr);
    EXPECT_NE(BindingManager::FindProperty(type, StringCrc32("Shown")), nullptr);
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("Bad")), nullptr);
}

// Indexes in a path count from 1 and the getter's from 0: Values[37] calls it with 36 and reads
// 360. A path without an index acts as [1]. Both 0 and 101 fall outside the 100 entries and are
// turned away before the getter is called.
TEST(ViewModelBindingTest, IndexRulesThroughTheReader)
{
    PanelFixture f;
    const struct
    {
        const char* path;
        int32_t value;
        bool called;
        uint32_t index;
    } cases[] = {
        {"Panel.Values", 0, true, 0},
        {"Panel.Values[1]", 0, true, 0},
        {"Panel.Values[37]", 360, true, 36},
        {"Panel.Values[100]", 990, true, 99},
        {"Panel.Values[0]", IntBindingReader::kIndexOutOfRange, false, 0},
        {"Panel.Values[101]", IntBindingReader::kIndexOutOfRange, false, 0},
        {"Panel.Nothing", IntBindingReader::kNull, false, 0},
    };
    for (const auto& c : cases)
    {
        // The cases share one panel, so the log is emptied before each read to make the count of
        // calls belong to that case alone.
        f.panel.calls.clear();
        EXPECT_EQ(f.Read(c.path), c.value) << c.path;
        if (c.called)
        {
            ASSERT_EQ(f.panel.calls.size(), 1u) << c.path;
            EXPECT_EQ(f.panel.calls[0], c.index) << c.path;
        }
        else
            EXPECT_TRUE(f.panel.calls.empty()) << c.path;
    }
}

// Only leaves[1] is set, which a path names as Leaves[2]. Leaves[1] gives a null pointer, so
// reading Level below it fails with kNull.
TEST(ViewModelBindingTest, NullListItemHasNoValueBelowIt)
{
    PanelFixture f;
    Leaf second;
    second.level = 44;
    f.panel.leaves[1] = &second;
    bool failed = false;
    EXPECT_EQ(f.Read("Panel.Leaves[2].Level", &failed), 44);
    EXPECT_FALSE(failed);
    EXPECT_EQ(f.Read("Panel.Leaves[1].Level", &failed), IntBindingReader::kNull);
    EXPECT_TRUE(failed);
    // An unbounded list lets the getter decide far past its end.
    EXPECT_EQ(f.Read("Panel.Leaves[5000].Level", &failed), IntBindingReader::kNull);
}

// Covers white space, signs, leading zeros and trailing text: "3.9" stops at the point and gives
// 3. 2147483648 is one past the largest value and comes back as 2147483647; the 23-digit runs
// exceed even a 64-bit long and still end at the 32-bit limits.
TEST(ViewModelBindingTest, ArgumentFollowsAtoiClampedTo32Bits)
{
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},          {"  -7x", -7},       {"+5", 5},          {"", 0},
        {"abc", 0},          {"<invalid>", 0},    {"\t\n12", 12},     {"0012", 12},
        {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN}, {"99999999999999999999999", INT32_MAX}, {"3.9", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoutedCommandArgument(c.text), c.value) << c.text;
    EXPECT_EQ(RoutedCommandArgument(nullptr), 0);
}

// Both fields start at -1 so that an action run with argument 0 can be told from no action at all.
struct Counter
{
    int32_t index = -1;
    int32_t current = -1;
};

// The lambdas capture nothing, so they convert to the plain function pointers an entry holds. Each
// casts the untyped target back to Counter, so the table may only be used with a Counter as
// target.
const RoutedCommandEntry kCounterCommands[] = {
    {DovCore::StringCrc32Constant("SETINDEX"), [](void* t, int32_t a) { static_cast<Counter*>(t)->index = a; }},
    {DovCore::StringCrc32Constant("SetCurrentValue"),
     [](void* t, int32_t a) { static_cast<Counter*>(t)->current = a; }},
};

// A wrong or null id is not consumed. Once the id matches, the command is consumed even when its
// name is unknown or null, and the counter then stays at -1. A null or unreadable argument still
// runs the action, with 0.
TEST(ViewModelBindingTest, HandleRoutedCommandMatchesIdThenCommand)
{
    const uint32_t own = StringCrc32("ROADS");
    const struct
    {
        const char* id;
        const char* command;
        const char* argument;
        bool consumed;
        int32_t index, current;
    } cases[] = {
        {"ROADS", "SETINDEX", "4", true, 4, -1},
        {"ROADS", "SetCurrentValue", "-3", true, -1, -3},
        {"ROADS", "setindex", "4", true, -1, -1}, // names compare by hash: case matters
        {"ROADS", "UNKNOWN", "4", true, -1, -1},
        {"ROADS", nullptr, "4", true, -1, -1},
        {"ROADS", "SETINDEX", "<invalid>", true, 0, -1},
        {"ROADS", "SETINDEX", nullptr, true, 0, -1},
        {"roads", "SETINDEX", "4", false, -1, -1},
        {"MAP", "SETINDEX", "4", false, -1, -1},
        {nullptr, "SETINDEX", "4", false, -1, -1},
        {"", "SETINDEX", "4", false, -1, -1},
    };
    for (const auto& c : cases)
    {
        // A fresh counter for each case keeps one action's result from hiding that the next did
        // nothing.
        Counter counter;
        EXPECT_EQ(HandleRoutedCommand(own, kCounterCommands, 2, &counter, c.id, c.command, c.argument), c.consumed)
            << (c.id ? c.id : "null") << " " << (c.command ? c.command : "null");
        EXPECT_EQ(counter.index, c.index);
        EXPECT_EQ(counter.current, c.current);
    }
}

struct FakeModule
{
    int32_t rank = 9;
};

class RanksSource : public NamedBindingSource<FakeModule>
{
public:
    const char* GetName() override { return "Ranks"; }
    // Returns false, without touching the reader, when the path has no component at position or
    // its name is not "Current". The module is read on each call, so nothing is cached and the
    // module must outlive the source's use.
    bool Evaluate(const BindingPath& path, uint32_t position, DovBinding::BindingReader& reader) override
    {
        uint32_t hash = 0;
        if (!NamedSourceComponent(path, position, &hash, nullptr))
            return false;
        if (hash != DovCore::StringCrc32Constant("Current"))
            return false;
        reader.OnInt32(module->rank);
        return true;
    }
};

// Attach returns the hash of the source's name, and the manager then finds the source under it.
// Changing rank from 9 to 3 shows at the next read with no new registration. An unknown name and a
// path that ends at the source both read as kNull.
TEST(ViewModelBindingTest, NamedSourceAttachesAndAnswersItsOwnNames)
{
    BindingTest::Registry r;
    FakeModule module;
    RanksSource source;
    EXPECT_EQ(source.Attach(&module, r.manager), StringCrc32("Ranks"));
    EXPECT_EQ(source.module, &module);
    EXPECT_EQ(r.manager.FindNamedSource(StringCrc32("Ranks")), &source);
    auto read = [&](const char* text) {
        BindingPath path;
        path.Parse(text, &r.manager);
        IntBindingReader reader(&path, &r.manager);
        int32_t out = -100;
        reader.Read(&out);
        return out;
    };
    EXPECT_EQ(read("Ranks.Current"), 9);
    module.rank = 3;
    EXPECT_EQ(read("Ranks.Current"), 3);
    EXPECT_EQ(read("Ranks.Other"), IntBindingReader::kNull);
    EXPECT_EQ(read("Ranks"), IntBindingReader::kNull);
    source.Reserved(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Position 0 is the source's own name, so "Current" is at 1 with index 3 and "Name" at 2 with
// index 1, the value for a component written without one. Position 3 equals the count and is the
// first to fail.
TEST(ViewModelBindingTest, NamedSourceComponentStopsPastTheLast)
{
    BindingTest::Registry r;
    BindingPath path;
    path.Parse("Ranks.Current[3].Name", &r.manager);
    ASSERT_EQ(path.componentCount, 3);
    const struct
    {
        uint32_t position;
        bool present;
        uint32_t hash, index;
    } cases[] = {{1, true, StringCrc32("Current"), 3}, {2, true, StringCrc32("Name"), 1}, {3, false, 0, 0},
                 {6, false, 0, 0}, {0xFFFFFFFFu, false, 0, 0}};
    for (const auto& c : cases)
    {
        // Both start at 0 and are expected to be 0 after a failure, which shows that the out
        // values are left alone.
        uint32_t hash = 0, index = 0;
        EXPECT_EQ(NamedSourceComponent(path, c.position, &hash, &index), c.present) << c.position;
        EXPECT_EQ(hash, c.hash) << c.position;
        EXPECT_EQ(index, c.index) << c.position;
    }
    // A path that was never parsed has no component even at position 0. Passing null for the index
    // is allowed when only the hash is wanted.
    BindingPath invalid;
    uint32_t hash = 0;
    EXPECT_FALSE(NamedSourceComponent(invalid, 0, &hash, nullptr));
}

// Overrides just the two pure virtual methods, so every other answer in the test below comes from
// the base.
class List : public MenuListBase
{
public:
    uint32_t GetItemCount() override { return 3; }
    const void* GetItemName(uint32_t) override { return nullptr; }
};

// The selection starts at -1, and the base stores a new index as given without comparing it with
// GetItemCount. Update leaves the selection as it was.
TEST(ViewModelBindingTest, MenuListBaseDefaults)
{
    List list;
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(list.GetItemSecondValue(2), 0u);
    EXPECT_FALSE(list.GetItemFlag(2));
    EXPECT_EQ(list.GetItemThirdValue(2), 0u);
    list.SetSelectedIndex(2);
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    list.Update();
    EXPECT_EQ(list.GetSelectedIndex(), 2);
}
} // namespace view_model_binding_test
