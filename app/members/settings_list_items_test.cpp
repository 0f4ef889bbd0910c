/*
 * Checks the defaults, text lookup and change tracking of the settings list items, then the
 * wrappers that show lists, items, popups and commands to the binding system. Typed tests run the
 * shared item rules over both base classes. The later tests register the wrapper types with a
 * manager, register a wrapper over a fake under a name such as Settings, and read dotted paths, so
 * a read runs from path to wrapper to fake. The fakes hold plain pointers that a test can swap
 * between reads to change what lies behind a path.
 */
#include "app/members/settings_list_items.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/members/list_binding_wrappers.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/binding/ui_binding_readers.h"

namespace
{
// Gives the same text for any id and keeps the last id asked for, so a test sees which id an item
// chose, not which text came back.
class Texts final : public ViewModelTextSource
{
public:
    const char16_t* GetText(uint32_t id) override
    {
        lastId = id;
        return u"text";
    }
    uint32_t lastId = 0;
};

// Adds nothing to its base; with GuardedItem it gives the typed tests one concrete type per base
// class.
struct PlainItem : SettingsListItem
{
};
struct GuardedItem : GuardedSettingsListItem
{
};
template <class T> class ListItemTest : public ::testing::Test
{
};
using ItemTypes = ::testing::Types<PlainItem, GuardedItem>;
TYPED_TEST_SUITE(ListItemTest, ItemTypes);
} // namespace

TYPED_TEST(ListItemTest, FreshItemAnswers)
{
    TypeParam item;
    EXPECT_EQ(item.GetValuex(), 0u);
    EXPECT_EQ(item.GetMaxValue(), 10u);
    EXPECT_EQ(item.Type(), 5u);
    EXPECT_FALSE(item.IsSelected());
    EXPECT_EQ(item.ButtonPromptType(), 0u);
    EXPECT_EQ(item.GetNormalisedValue(), 0.0f);
    EXPECT_EQ(item.GetName(), nullptr);
    EXPECT_EQ(item.GetValue(), nullptr);
    EXPECT_EQ(item.GetInstructionString().id, 0u);
    EXPECT_EQ(item.changed, 0);
}

TYPED_TEST(ListItemTest, TextsComeFromTheOwnerWithIdZeroAsTheFallback)
{
    // The source and page are declared before the item because the item only points at them.
    Texts texts;
    PageViewModel page{&texts};
    TypeParam item;
    item.owner = &page;
    EXPECT_NE(item.GetName(), nullptr);
    // No text id was set on the item, so it supplied 220906 itself; once valueTextId is set below,
    // that id is passed on unchanged.
    EXPECT_EQ(texts.lastId, 220906u);
    item.valueTextId = 800100;
    item.GetValue();
    EXPECT_EQ(texts.lastId, 800100u);
}

// The flag rises when a value differs from the stored one and then stays up: 0 to 0 leaves it
// down, 0 to 3 raises it, and 3 to 3 neither raises nor lowers it.
TYPED_TEST(ListItemTest, SetValueKeepsChangedUntilReportedAndSelectionStores)
{
    TypeParam item;
    item.SetValue(0);
    EXPECT_EQ(item.changed, 0) << "the same value is no change";
    item.SetValue(3);
    EXPECT_EQ(item.GetValuex(), 3u);
    EXPECT_EQ(item.changed, 1);
    item.SetValue(3);
    EXPECT_EQ(item.changed, 1) << "only the usage report clears it";
    // Cleared by hand so that the next SetValue(3) shows the flag depends on a difference, not on
    // the call itself.
    item.changed = 0;
    item.SetValue(3);
    EXPECT_EQ(item.changed, 0);
    EXPECT_EQ(item.SetSelected(1), 1);
    EXPECT_TRUE(item.IsSelected());
    item.SetValue(5);
    // 5 over the default maximum of 10; one half is exact in binary, so a plain equality check is
    // enough.
    EXPECT_EQ(item.GetNormalisedValue(), 0.5f);
    item.Action("anything"); // does nothing
    EXPECT_EQ(item.GetValuex(), 5u);
}

TYPED_TEST(ListItemTest, NormalisedValueIsThePlainQuotient)
{
    TypeParam item;
    item.maxValue = 0;
    // The 4 is kept although the maximum is 0. If it were clamped to 0, the quotient would be NaN
    // and not infinity.
    item.SetValue(4);
    EXPECT_TRUE(std::isinf(item.GetNormalisedValue()));
    item.SetValue(0);
    // Zero over zero gives NaN, so code that reads this quotient has to expect both results when
    // the maximum is 0.
    EXPECT_TRUE(std::isnan(item.GetNormalisedValue()));
}

TEST(ListItems, OnlyTheGuardedItemIgnoresSetValueAtTypeOne)
{
    PlainItem plain;
    plain.type = 1;
    plain.SetValue(4);
    EXPECT_EQ(plain.GetValuex(), 4u);

    GuardedItem guarded;
    guarded.type = 1;
    // Raised beforehand so that a refused SetValue which lowered the flag would be noticed.
    guarded.changed = 1;
    guarded.SetValue(4);
    EXPECT_EQ(guarded.GetValuex(), 0u);
    EXPECT_EQ(guarded.changed, 1); // untouched too
}

// Also shows that the quotient goes through the virtual getters: the item's own fields still hold
// their defaults of 0 and 10, which would give 0 instead of one half.
TEST(ListItems, NormalisedValueUsesTheOverridesAsUnsigned)
{
    // A page item overriding both: read as signed, this would be -2^31 / -1.
    struct Half : SettingsListItem
    {
        uint32_t GetValuex() override { return 0x80000000u; }
        uint32_t GetMaxValue() override { return 0xFFFFFFFFu; }
    } half;
    // In single precision 0xFFFFFFFF rounds to 2^32, so 2^31 / 2^32 comes out as 0.5.
    EXPECT_FLOAT_EQ(half.GetNormalisedValue(), 0.5f);
}

namespace
{
// Stands in for a list behind the wrapper: it returns fixed or preset answers and records what it
// was passed. GetItem gives the same item for any index, so tests check the index through
// askedItem.
class FakeList final : public StackPanelList
{
public:
    TextHandle ListName() override { return TextHandle{800001}; }
    uint32_t NumItems() override { return 7; }
    int32_t GetSelectedItem() override { return selected; }
    void SetSelectedItem(uint32_t index) override { setTo = index; }
    StackPanelListItemBindingWrapper* GetItem(uint32_t index) override
    {
        askedItem = index;
        return item;
    }
    bool ShouldShowPopup() override { return true; }
    PopupBindingWrapper* GetPopup() override { return popup; }
    void Update() override { ++updates; }

    // Null until a test sets it, which is how a list without a popup is played.
    PopupBindingWrapper* popup = nullptr;

    int32_t selected = 0;
    uint32_t setTo = 0;
    // Starts at a value no test asks for, so a call that never arrived can't pass for an index.
    uint32_t askedItem = 99;
    uint32_t updates = 0;
    StackPanelListItemBindingWrapper* item = nullptr;
};

class FakeCommand final : public RoutedCommand
{
public:
    const char* RoutingID() override { return "GRAPHICS"; }
    bool HandleCommand(const char* command, const char*) override { return command != nullptr; }
};
} // namespace

// The list counts rows from 0 and the wrapper adds one when reading, so 0 becomes 1 and -1 becomes
// 0.
TEST(ListBindingWrappers, ForwardSlotForSlotButTheSelectedRowCountsFromOne)
{
    FakeList list;
    StackPanelListBindingWrapper wrapper(&list);
    EXPECT_EQ(wrapper.GetSelectedItem(), 1);
    list.selected = -1;
    EXPECT_EQ(wrapper.GetSelectedItem(), 0);
    EXPECT_EQ(wrapper.ListName().id, 800001u);
    EXPECT_EQ(wrapper.NumItems(), 7u);
    // Reading and writing don't mirror each other: a row read as 5 is index 4 in the list, and 4
    // is what must be passed here.
    wrapper.SetSelectedItem(4);
    EXPECT_EQ(list.setTo, 4u); // no adjustment on the way in
    // The fake's item is still null, so the result is ignored and only the forwarded index is
    // checked.
    wrapper.GetItem(2);
    EXPECT_EQ(list.askedItem, 2u);
    EXPECT_TRUE(wrapper.ShouldShowPopup());
    wrapper.Update();
    EXPECT_EQ(list.updates, 1u);

    PlainItem item;
    StackPanelListItemBindingWrapper itemWrapper(&item);
    itemWrapper.SetValue(6);
    // Read from the item itself first, to show that the wrapper writes through and keeps no value
    // of its own.
    EXPECT_EQ(item.GetValuex(), 6u);
    EXPECT_EQ(itemWrapper.GetValuex(), 6u);
    EXPECT_EQ(itemWrapper.SetSelected(1), 1);
    EXPECT_TRUE(itemWrapper.IsSelected());
    EXPECT_EQ(itemWrapper.GetNormalisedValue(), 0.6f);

    FakeCommand command;
    RoutedCommandBindingWrapper commandWrapper(&command);
    EXPECT_STREQ(commandWrapper.RoutingID(), "GRAPHICS");
    EXPECT_TRUE(commandWrapper.HandleCommand("Apply", ""));
}

// A binding manager over a small heap of its own, as the view models' wrappers are registered in.
class ListWrapperBindings : public ::testing::Test
{
protected:
    // Declaration order matters in this fixture: the block must exist before heap.Init uses it,
    // and Init must run before the manager is given the heap. Destruction runs in reverse, so the
    // manager goes before its heap and the heap before its memory.
    CallerBlock block{64 * 1024};
    MemoryHeap heap;
    // A member initialiser can't assert, so the result is kept for each test to check before it
    // uses the manager.
    bool heapReady = heap.Init(block.data(), 64 * 1024);
    DovBinding::BindingManager manager{"Game Logic Module", &heap};
};

TEST_F(ListWrapperBindings, RegisteredTypesReadThroughTheWrappers)
{
    using namespace DovBinding;
    ASSERT_TRUE(heapReady);
    RegisterListBindingWrapperTypes(manager);
    RegisterListBindingWrapperTypes(manager); // once is enough
    // Still four types and twenty properties after the second call, so repeated registration adds
    // no duplicates.
    EXPECT_EQ(manager.TypeCount(), 4u);
    EXPECT_EQ(manager.PropertyCount(), 20u);
    const BindingTypeRecord* list = manager.FindType(StringCrc32("StackPanelListBindingWrapper"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size, sizeof(StackPanelListBindingWrapper));
    // The literal pins the size itself; the comparison with sizeof would still pass if the wrapper
    // grew.
    EXPECT_EQ(list->size, 16u);
    EXPECT_STREQ(list->description, "A list of items");
    EXPECT_STREQ(manager.FindType(StringCrc32("RoutedCommandBindingWrapper"))->description, "RoutedCommand");
    // This link is what lets a path go on past GetItem into the item's own properties, as in
    // GetItem[5].GetValuex below.
    EXPECT_EQ(BindingManager::FindProperty(list, StringCrc32("GetItem"))->referencedType,
              manager.FindType(StringCrc32("StackPanelListItemBindingWrapper")));

    PlainItem item;
    item.SetValue(3);
    StackPanelListItemBindingWrapper itemWrapper(&item);
    FakeList fakeList;
    fakeList.item = &itemWrapper;
    fakeList.selected = 2;
    StackPanelListBindingWrapper listWrapper(&fakeList);
    FakeCommand command;
    RoutedCommandBindingWrapper commandWrapper(&command);
    // Objects are registered by address and read later, so the wrappers and the fakes behind them
    // must outlive each read made here.
    ASSERT_TRUE(manager.RegisterObject("Settings", "StackPanelListBindingWrapper", &listWrapper, ""));
    ASSERT_TRUE(manager.RegisterObject("Commands", "RoutedCommandBindingWrapper", &commandWrapper, ""));

    // Parses the path afresh on each call. Failures come back in the same integer as values, as
    // kNull or kIndexOutOfRange, so the checks below compare against those constants.
    auto readInt = [&](const char* text) {
        BindingPath path;
        path.Parse(text, &manager);
        IntBindingReader reader(&path, &manager);
        int32_t out = 0;
        reader.Read(&out);
        return out;
    };
    // The fake's row 2 passes through the wrapper, which adds one.
    EXPECT_EQ(readInt("Settings.GetSelectedItem"), 3);
    // A TextHandle reads as its id through the integer reader.
    EXPECT_EQ(readInt("Settings.ListName"), 800001);
    EXPECT_EQ(readInt("Settings.GetItem[5].GetValuex"), 3);
    EXPECT_EQ(fakeList.askedItem, 4u); // path indices count from 1
    EXPECT_EQ(readInt("Settings.GetItem[5].IsSelected"), 0);
    // NumItems is a single value, so an index of 2 lies past its end.
    EXPECT_EQ(readInt("Settings.NumItems[2]"), IntBindingReader::kIndexOutOfRange);
    // Slots no binding reads are not registered.
    EXPECT_EQ(readInt("Settings.GetItem[1].SetValue"), IntBindingReader::kNull);

    BindingPath normalised;
    normalised.Parse("Settings.GetItem[1].GetNormalisedValue", &manager);
    FloatBindingReader floatReader(&normalised, &manager);
    float value = 0;
    floatReader.Read(&value);
    // 3 over the default maximum of 10, computed by the item and reached through two wrappers.
    EXPECT_FLOAT_EQ(value, 0.3f);

    BindingPath routing;
    // The comparison is part of the path. The fake answers GRAPHICS in capitals, so the match
    // shows that letter case is ignored.
    routing.Parse("Commands.RoutingID(EQUALS:graphics)", &manager);
    BoolBindingReader boolReader(&routing, &manager);
    uint8_t matches = 0;
    boolReader.Read(&matches);
    EXPECT_EQ(matches, 1);
}

namespace
{
class FakePopup final : public Popup
{
public:
    void Set(const void*) override {}
    const char* GetName() override { return "QUIT"; }
    uint32_t GetTitle() override { return 500101; }
    uint32_t GetMessage() override { return 500102; }
    uint32_t GetNumButtons() override { return 2; }
    uint32_t GetButtonText(uint32_t index) override
    {
        askedButton = index;
        // The index is folded into the answer, so the value read tells which button was asked for.
        return 600000 + index;
    }
    void OnButton(uint32_t) override {}
    void Update() override {}
    uint32_t askedButton = 99;
};
} // namespace

TEST_F(ListWrapperBindings, PopupReadThroughTheListsGetPopup)
{
    using namespace DovBinding;
    ASSERT_TRUE(heapReady);
    RegisterListBindingWrapperTypes(manager);
    const BindingTypeRecord* popupType = manager.FindType(StringCrc32("PopupBindingWrapper"));
    ASSERT_NE(popupType, nullptr);
    EXPECT_EQ(popupType->size, sizeof(PopupBindingWrapper));
    EXPECT_STREQ(popupType->description, "A list of items");
    // GetButtonText is the one property here that takes an index, and it is registered with count
    // 32 and arity 2 where the others have 1 and 1.
    const struct
    {
        const char* name;
        uint32_t count, arity;
    } rows[] = {{"GetTitle", 1, 1}, {"GetMessage", 1, 1}, {"GetNumButtons", 1, 1}, {"GetButtonText", 32, 2}};
    for (const auto& r : rows)
    {
        const BindingPropertyRecord* p = BindingManager::FindProperty(popupType, StringCrc32(r.name));
        // Stops before the record is dereferenced, and names the row that failed.
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->count, r.count) << r.name;
        EXPECT_EQ(p->arity, r.arity) << r.name;
        EXPECT_EQ(p->valueCode, EBindingValueType::Int32) << r.name;
        EXPECT_STREQ(p->description, "Gets the name of the list item") << r.name;
    }
    EXPECT_EQ(BindingManager::FindProperty(manager.FindType(StringCrc32("StackPanelListBindingWrapper")),
                                           StringCrc32("GetPopup"))
                  ->referencedType,
              popupType);

    FakePopup popup;
    PopupBindingWrapper popupWrapper(&popup);
    FakeList list;
    StackPanelListBindingWrapper listWrapper(&list);
    ASSERT_TRUE(manager.RegisterObject("Settings", "StackPanelListBindingWrapper", &listWrapper, ""));
    auto readInt = [&](const char* text) {
        BindingPath path;
        path.Parse(text, &manager);
        IntBindingReader reader(&path, &manager);
        int32_t out = 0;
        reader.Read(&out);
        return out;
    };
    // No popup showing: nothing below it has a value.
    EXPECT_EQ(readInt("Settings.GetPopup.GetTitle"), IntBindingReader::kNull);
    // Nothing is registered again: the popup is fetched from the list at each read, so the same
    // path now finds a value.
    list.popup = &popupWrapper;
    EXPECT_EQ(readInt("Settings.GetPopup.GetTitle"), 500101);
    EXPECT_EQ(readInt("Settings.GetPopup.GetMessage"), 500102);
    EXPECT_EQ(readInt("Settings.GetPopup.GetNumButtons"), 2);
    // Index 2 in the path reaches the popup as 1, giving 600000 + 1.
    EXPECT_EQ(readInt("Settings.GetPopup.GetButtonText[2]"), 600001);
    EXPECT_EQ(popup.askedButton, 1u);
    // The popup reports 2 buttons, yet 32 is still accepted and arrives as 31: the limit is the
    // registered count, not GetNumButtons. Index 33 is the first one refused.
    EXPECT_EQ(readInt("Settings.GetPopup.GetButtonText[32]"), 600031);
    EXPECT_EQ(readInt("Settings.GetPopup.GetButtonText[33]"), IntBindingReader::kIndexOutOfRange);
    // Wrapped in std::string so that characters are compared, not pointers.
    EXPECT_EQ(popupWrapper.GetName(), std::string("QUIT"));
}

namespace
{
// Replaces the lookup through an owner with two pointers that tests may change at will. It doesn't
// own the text, and null stands for no text.
struct NamedItem : SettingsListItem
{
    const char16_t* GetName() override { return name; }
    const char16_t* GetValue() override { return value; }
    const char16_t* name = u"Caf\u00e9 volume";
    const char16_t* value = u"Loud";
};

// What a text item shows of a path: the UI text reader's output.
std::u16string ShownText(DovBinding::BindingManager& manager, const char* text)
{
    DovBinding::BindingPath path;
    path.Parse(text, &manager);
    DovBinding::FormattedTextBindingReader reader(&path, &manager, nullptr);
    // Filled beforehand so that an empty result proves the reader cleared the buffer; a reader
    // that wrote nothing would leave "stale" behind.
    char16_t buffer[64] = u"stale";
    FixedWideString out(buffer, 64);
    reader.Read(out, 0);
    // Copied out because the buffer ends with this call, and so that the tests compare contents.
    return std::u16string(out.GetText());
}
} // namespace

TEST_F(ListWrapperBindings, ItemNamesAndValuesReachTheTextReaderAsWideStrings)
{
    using namespace DovBinding;
    ASSERT_TRUE(heapReady);
    RegisterListBindingWrapperTypes(manager);
    NamedItem first;
    NamedItem second;
    second.name = u"Music";
    second.value = u"Off";
    StackPanelListItemBindingWrapper firstWrapper(&first);
    StackPanelListItemBindingWrapper secondWrapper(&second);
    FakeList list;
    list.item = &firstWrapper;
    StackPanelListBindingWrapper listWrapper(&list);
    ASSERT_TRUE(manager.RegisterObject("Settings", "StackPanelListBindingWrapper", &listWrapper, ""));

    // The accented letter is a single 16-bit unit outside ASCII, so a detour through narrow
    // characters would show here.
    EXPECT_EQ(ShownText(manager, "Settings.GetItem[1].GetName"), u"Caf\u00e9 volume");
    EXPECT_EQ(ShownText(manager, "Settings.GetItem[1].GetValue"), u"Loud");
    // The fake ignores the index, so this assignment, not the 2 in the path, is what selects the
    // second item.
    list.item = &secondWrapper;
    EXPECT_EQ(ShownText(manager, "Settings.GetItem[2].GetName"), u"Music");
    EXPECT_EQ(ShownText(manager, "Settings.GetItem[2].GetValue"), u"Off");
    // The item's text changes between reads: each read views the current one.
    second.value = u"On";
    EXPECT_EQ(ShownText(manager, "Settings.GetItem[2].GetValue"), u"On");
    // No text: no value, and the text item shows nothing.
    second.name = nullptr;
    EXPECT_EQ(ShownText(manager, "Settings.GetItem[2].GetName"), u"");
}
