/*
 * Drives the menu manager through its public calls and checks the outcome in the menu records and
 * through binding paths such as "List.MainMenu[1].Text", the route by which UI movies reach the
 * same data. Tests that need bindings build a MenuFixture, which holds a small heap, a binding
 * manager on it and a menu manager already initialised, so record 0 is "UIMenu" before the test
 * adds anything. A scripted item source logs its OnSelect arguments, which tells a focus change
 * the source was asked about from one made silently. Menus are addressed by name, and a reference
 * to a record names a slot in the manager's array: when an earlier menu is destroyed, later ones
 * move down a slot.
 */
#include "ui/managers/ui_menu_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/managers/ui_managers_test_support.h"

namespace
{
using DovBinding::BindingPath;
using DovBinding::EBindingValueType;

// Owns the memory, the heap and the binding manager that uses them. Members are destroyed in
// reverse order, so the manager goes first, then the heap, then the block that both live on.
struct MenuBindings
{
    // Runs after the members are constructed, so the manager below receives the address of a heap
    // that has not been initialised yet. The heap can serve allocations only once this body has
    // run.
    MenuBindings() { EXPECT_TRUE(heap.Init(block.data(), kBytes)); }
    static constexpr uint32_t kBytes = 256 * 1024;
    CallerBlock block{kBytes};
    MemoryHeap heap;
    DovBinding::BindingManager manager{"Game Logic Module", &heap};
};

// Holds a menu manager already initialised against its own bindings. Records, roots and the image
// bundles start afresh with each fixture, so nothing carries over between tests or between loop
// passes that build one.
struct MenuFixture
{
    MenuFixture() { menus->Initialise(&bindings.manager); }

    // The record by name, failing the test when it is missing.
    UIMenu& Menu(const char* name)
    {
        // The result refers to an array slot. After DestroyMenu, or a removal that empties an
        // earlier menu, a reference taken before shows whichever record moved into that slot, so
        // look the name up again.
        UIMenu* m = menus->FindMenu(name);
        EXPECT_NE(m, nullptr) << name;
        return *m;
    }
    // Appends enabled items without an image or a selection, so a menu filled this way has no
    // focus until a test selects something. The first text also creates the menu when the name is
    // new; an empty list would create nothing.
    void AddItems(const char* name, std::initializer_list<const char16_t*> texts)
    {
        for (const char16_t* t : texts)
            menus->AddMenuItemWithoutImage(name, t, false, false);
    }
    // Path and reader are built anew on each call, so a read after a menu moved or was destroyed
    // depends on nothing kept from before.
    int32_t ReadInt(const char* text)
    {
        BindingPath path;
        path.Parse(text, &bindings.manager);
        DovBinding::IntBindingReader reader(&path, &bindings.manager);
        // A start value that no test expects, so an untouched result cannot pass for a real one. A
        // path whose root object is gone reads as -1, as the destroyed "Solo" menu shows.
        int32_t out = 12345;
        reader.Read(&out);
        return out;
    }
    uint8_t ReadBool(const char* text, bool* failed = nullptr)
    {
        BindingPath path;
        path.Parse(text, &bindings.manager);
        DovBinding::BoolBindingReader reader(&path, &bindings.manager);
        // 7 is neither 0 nor 1, so a reader that writes nothing cannot satisfy a check for either.
        uint8_t out = 7;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out;
    }
    // The wide text a path gives, "<none>" when it gives nothing.
    std::u16string ReadText(const char* text)
    {
        BindingPath path;
        path.Parse(text, &bindings.manager);
        DovBinding::WideTextBindingReader reader(&path, &bindings.manager);
        // The reader hands out a pointer to a string object, not a copy. The function returns its
        // text by value, so the result stays valid when the menu changes afterwards.
        const FixedWideString* out = nullptr;
        reader.Read(&out);
        if (reader.HasFailed() || out == nullptr)
            return u"<none>";
        return out->GetText();
    }

    // Declared before the menu manager, so it is destroyed after it and the pointer given to
    // Initialise stays valid for the menu manager's whole life.
    MenuBindings bindings;
    // Allocated on the heap because of its size: four menus of 231 items with 128 two-byte units
    // each come to 4 * 231 * 256 = 236,544 bytes of text alone, a lot for a test's stack.
    std::unique_ptr<UIMenuManager> menus = std::make_unique<UIMenuManager>();
};

// A scripted item source: texts "S0", "S1", ..., every third item disabled, image numbers
// 100 + index for odd items, and an OnSelect that answers through a table (the index itself by
// default). Every OnSelect argument is logged.
struct ScriptedSource : UIMenuItemSource
{
    // In "current(current)" the member is initialised from the parameter of the same name. The
    // state word keeps its base default of 0 unless a test sets it, which must happen before
    // SetMenuItems since the menus act on it while filling.
    explicit ScriptedSource(int32_t n, int32_t current = 0) : count(n), current(current)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            // The decimal digits are plain ASCII, so widening them one char at a time gives the
            // correct UTF-16 text.
            const std::string digits = std::to_string(i);
            texts.push_back(u"S" + std::u16string(digits.begin(), digits.end()));
        }
    }
    int32_t GetCount() override { return count; }
    // Returns a pointer into the vector, valid as long as the source lives because the texts do
    // not change after construction. An index outside 0 to count - 1 must not be asked for.
    const char16_t* GetText(int32_t index) override { return texts[size_t(index)].c_str(); }
    bool IsDisabled(int32_t index) override { return index % 3 == 2; }
    // Index 1 gives 101 and index 3 gives 103, while even indices give 0, which the menus take as
    // "no image".
    void GetImageNumber(uint32_t* out, int32_t index) override { *out = index % 2 == 1 ? 100u + uint32_t(index) : 0u; }
    int32_t OnSelect(int32_t index) override
    {
        // Logged before the redirect is applied, so the log holds what the menu asked for and not
        // what it was answered. Removing the focus shows up as -1.
        selects.push_back(index);
        return redirect != nullptr ? redirect(index) : index;
    }
    // Returned unchecked, even beyond the item count; a test uses 250 with a 231-item menu to see
    // how the manager handles it.
    int32_t GetCurrentIndex() override { return current; }

    int32_t count;
    int32_t current;
    std::vector<std::u16string> texts;
    std::vector<int32_t> selects;
    // A plain function pointer, so a test can assign a lambda only if it captures nothing.
    int32_t (*redirect)(int32_t) = nullptr;
};

// The control-group calls the menus make.
struct LockLog
{
    // Static, so that its address fits the function pointers in UIMenuControlLock. The first
    // argument is the lock's "groups" pointer, which the test sets to the log itself.
    static void Enable(void* log, uint32_t group, uint32_t reason)
    {
        static_cast<LockLog*>(log)->calls.push_back({'E', group, reason});
    }
    static void Disable(void* log, uint32_t group, uint32_t reason)
    {
        static_cast<LockLog*>(log)->calls.push_back({'D', group, reason});
    }
    struct Call
    {
        char kind;
        uint32_t group, reason;
    };
    std::vector<Call> calls;
};

TEST(UIMenuManager, InitialiseCreatesAndPublishesTheMainMenu)
{
    MenuFixture f;
    ASSERT_EQ(f.menus->GetMenuCount(), 1u);
    UIMenu& main = f.Menu("UIMenu");
    EXPECT_EQ(&main, &f.menus->GetMenu(0));
    EXPECT_EQ(main.head, 0u);
    EXPECT_EQ(main.itemCount, 0u);
    EXPECT_EQ(main.FocusedMenuItem, nullptr);
    EXPECT_EQ(main.source, nullptr);
    EXPECT_EQ(main.SelectedIndex, 0);
    EXPECT_EQ(main.windowSize, 231u);
    EXPECT_EQ(main.JustIncremented, 0);
    EXPECT_EQ(main.JustDecremented, 0);
    EXPECT_EQ(main.MenuTitle, 0u);
    // A record points at the manager's one shared bundle set, which is why two menus or items can
    // share an image.
    EXPECT_EQ(main.imageBundles, &f.menus->GetImageBundles());
    EXPECT_EQ(main.scrollOffset, 0);
    // The field's own default in UIMenu is 0, so this 1 comes from the manager: a new menu starts
    // active.
    EXPECT_EQ(main.IsActive, 1);
    const DovBinding::BindingObjectRecord* root = f.bindings.manager.FindObject(StringCrc32("UIMenu"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &main);
    EXPECT_STREQ(root->description, "The current UI Menu");
    // The type and the root object are both called "UIMenu" but are looked up separately, so the
    // equal names do not collide.
    EXPECT_EQ(root->type, f.bindings.manager.FindType(StringCrc32("UIMenu")));
    EXPECT_EQ(f.ReadInt("UIMenu.IsActive"), 1);
    // The game flow finds the name through the record's second word, a self-relative offset.
    uint32_t offset = 0;
    // "head" fills the first four bytes, so the name starts at byte 4, and its offset counts from
    // that word itself. A value of 12 would put the text at record + 4 + 12 = record + 16.
    // Inserting a field before the name, or changing the string's layout, would break this lookup.
    std::memcpy(&offset, reinterpret_cast<const uint8_t*>(&main) + 4, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(&main) + 4 + offset, "UIMenu");
    // The image bundles live under "UI\IMAGES\" as "BNDL" files of code 10.
    EXPECT_STREQ(f.menus->GetImageBundles().directory.GetText(), "UI\\IMAGES\\");
    EXPECT_STREQ(f.menus->GetImageBundles().extension.GetText(), "BNDL");
    EXPECT_EQ(f.menus->GetImageBundles().typeCode, 10u);
}

TEST(UIMenuManager, AFifthMenuIsRefusedAndCallersSeeNoMenu)
{
    MenuFixture f;
    EXPECT_NE(f.menus->CreateMenu("A"), nullptr);
    // Adding an item or setting a title creates the menu when needed, so "B" and "C" appear
    // without CreateMenu. Together with "UIMenu" and "A" they fill the four records.
    EXPECT_EQ(f.menus->AddMenuItemWithoutImage("B", u"b0", false, false), 0); // find or create
    f.menus->SetTitle("C", 77);
    EXPECT_EQ(f.menus->GetMenuCount(), 4u);
    EXPECT_EQ(f.menus->CreateMenu("E"), nullptr);
    // The calls for "E" have no record to work on: AddMenuItem answers -1 and the setters do
    // nothing. Callers that ignore the result get no other sign of the refusal.
    EXPECT_EQ(f.menus->AddMenuItemWithoutImage("E", u"e0", true, false), -1);
    f.menus->SetTitle("E", 5);
    f.menus->SetVisibleWindow("E", 3);
    EXPECT_EQ(f.menus->GetMenuCount(), 4u);
    EXPECT_EQ(f.menus->FindMenu("E"), nullptr);
    EXPECT_EQ(f.menus->FindItemByText("E", u"e0"), 0x7fffffffu);
    EXPECT_EQ(f.menus->GetFocusedIndex("E"), -1);
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("E")), nullptr);
    // The refused title of 5 must not land in a record that belongs to another menu, so two
    // existing menus are checked for their own values.
    EXPECT_EQ(f.Menu("C").MenuTitle, 77u);
    EXPECT_EQ(f.Menu("A").MenuTitle, 0u);
}

TEST(UIMenuManager, FindMenuComparesNamesByteForByte)
{
    MenuFixture f;
    f.menus->CreateMenu("Menu");
    f.menus->CreateMenu("MENU");
    f.menus->CreateMenu("menu");
    const struct
    {
        const char* name;
        int32_t index;
    } rows[] = {{"UIMenu", 0}, {"Menu", 1}, {"MENU", 2}, {"menu", 3}, {"MEnu", -1}, {"Men", -1}, {"Menus", -1}, {"", -1}};
    for (const auto& row : rows)
    {
        // 99 is no valid index, so finding it unchanged shows that a miss leaves the caller's
        // variable alone. Callers must test the returned pointer before they use the index.
        uint32_t index = 99;
        const UIMenu* found = f.menus->FindMenu(row.name, &index);
        if (row.index < 0)
        {
            EXPECT_EQ(found, nullptr) << row.name;
            EXPECT_EQ(index, 99u) << row.name;
        }
        else
        {
            EXPECT_EQ(found, &f.menus->GetMenu(uint32_t(row.index))) << row.name;
            EXPECT_EQ(index, uint32_t(row.index)) << row.name;
        }
    }
    EXPECT_EQ(f.menus->FindMenu(nullptr), nullptr);
    // After the reset all four names are empty strings, so a search that looked past the menu
    // count would match "" at record 0.
    f.menus->Reset();
    EXPECT_EQ(f.menus->FindMenu(""), nullptr); // the emptied records are not in use
}

TEST(UIMenuManager, AddMenuItemAppendsCutsAndRefusesPastTheLimit)
{
    MenuFixture f;
    // 140 units do not fit the capacity of 128, which includes the terminator, so 127 remain. The
    // 'y' at index 126 is the last unit that survives, which proves that the cut falls exactly
    // there and that the start of the text is kept.
    std::u16string longText(140, u'x');
    longText[126] = u'y';
    EXPECT_EQ(f.menus->AddMenuItemWithoutImage("List", u"first", false, true), 0);
    EXPECT_EQ(f.menus->AddMenuItemWithoutImage("List", longText.c_str(), false, false), 1);
    UIMenu& m = f.Menu("List");
    EXPECT_EQ(f.menus->GetMenuCount(), 2u);
    EXPECT_EQ(m.itemCount, 2u);
    EXPECT_EQ(std::u16string(m.items[0].Text.GetText()), u"first");
    EXPECT_EQ(m.items[0].Disabled, 1);
    EXPECT_EQ(m.items[1].Disabled, 0);
    EXPECT_EQ(m.items[1].Text.GetLength(), 127u);
    EXPECT_EQ(m.items[1].Text.GetText()[126], u'y');
    EXPECT_EQ(m.items[0].Focused, 0);
    EXPECT_EQ(m.FocusedMenuItem, nullptr);

    // Items 0 and 1 exist already, so indices 2 to 230 fill the menu to its limit of 231.
    for (int32_t i = 2; i < 231; ++i)
        ASSERT_EQ(f.menus->AddMenuItemWithoutImage("List", u"more", false, false), i);
    f.menus->SelectMenuItem("List", 5);
    // Asks for focus and an image as well. A refused add must have no side effect: the focus stays
    // on item 5 and image 9 is never queued, since nothing would release it later.
    EXPECT_EQ(f.menus->AddMenuItem("List", u"extra", true, true, 9), -1);
    EXPECT_EQ(m.itemCount, 231u);
    EXPECT_EQ(f.menus->GetFocusedIndex("List"), 5);
    EXPECT_EQ(f.menus->FindItemByText("List", u"extra"), 0x7fffffffu);
    EXPECT_EQ(f.menus->GetImageBundles().GetLoadQueueCount(), 0u);
}

TEST(UIMenuManager, AddingWithSelectFocusesAndScrollsTheNewItem)
{
    MenuFixture f;
    // Set before the first item exists; this call creates "Cars", and the items that follow join
    // the same record.
    f.menus->SetVisibleWindow("Cars", 2);
    f.AddItems("Cars", {u"a", u"b"});
    EXPECT_EQ(f.menus->AddMenuItemWithoutImage("Cars", u"c", true, false), 2);
    UIMenu& m = f.Menu("Cars");
    EXPECT_EQ(m.FocusedMenuItem, &m.items[2]);
    EXPECT_EQ(m.items[2].Focused, 1);
    EXPECT_EQ(m.SelectedIndex, 2);
    // The offset moves just far enough to bring the focus into the last row: 2 - 2 + 1 = 1 for
    // item 2 with a window of 2, and then 3 - 2 + 1 = 2 for item 3.
    EXPECT_EQ(m.scrollOffset, 1);
    EXPECT_EQ(f.menus->AddMenuItemWithoutImage("Cars", u"d", true, false), 3);
    EXPECT_EQ(m.items[2].Focused, 0);
    EXPECT_EQ(m.FocusedMenuItem, &m.items[3]);
    EXPECT_EQ(m.scrollOffset, 2);
}

TEST(UIMenuManager, ImagesAreTakenByDecimalNumberAndReleasedWithTheirItems)
{
    MenuFixture f;
    BundleGroup& images = f.menus->GetImageBundles();
    EXPECT_EQ(f.menus->AddMenuItem("Carousel", u"plain", false, false, 0), 0);
    EXPECT_EQ(f.menus->AddMenuItem("Carousel", u"car", false, false, 4021), 1);
    // The same number again shares the first bundle entry and adds a reference instead of starting
    // a second load.
    EXPECT_EQ(f.menus->AddMenuItem("Carousel", u"car again", false, false, 4021), 2);
    EXPECT_EQ(f.menus->AddMenuItem("Carousel", u"bike", false, false, 77), 3);
    UIMenu& m = f.Menu("Carousel");
    EXPECT_EQ(m.items[0].image, nullptr);
    EXPECT_EQ(m.items[0].imageNumber, 0u);
    ASSERT_NE(m.items[1].image, nullptr);
    EXPECT_EQ(m.items[1].image, m.items[2].image);
    EXPECT_EQ(m.items[1].imageNumber, 4021u);
    const BundleGroup::Entry* car = nullptr;
    const BundleGroup::Entry* bike = nullptr;
    // An item's image points at the handle inside a bundle entry, so comparing addresses finds the
    // entry behind it. The entries outlive the items, which lets the test read their counts after
    // the menu is gone.
    for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
    {
        const BundleGroup::Entry& e = images.GetEntry(i);
        if (&e.handle == m.items[1].image)
            car = &e;
        if (&e.handle == m.items[3].image)
            bike = &e;
    }
    ASSERT_NE(car, nullptr);
    ASSERT_NE(bike, nullptr);
    EXPECT_STREQ(car->name.GetText(), "4021");
    EXPECT_EQ(car->id, NameHash64("4021"));
    EXPECT_EQ(car->refCount, 2u);
    EXPECT_STREQ(bike->name.GetText(), "77");
    // Three items carry an image, but 4021 is shared, so two loads are queued.
    EXPECT_EQ(images.GetLoadQueueCount(), 2u);

    // The bound image: null without one, else the loaded resource.
    UIRecordBuilder data;
    // A made-up resource record is written straight into the entry's handle below, which gives the
    // bound image something to return without a load being run.
    uint8_t* picture = data.Record(32);
    // Path indices count from 1, so [2] is items[1], whose handle has not received a resource yet.
    EXPECT_EQ(f.ReadBool("Carousel.MainMenu[2].Image"), 0);
    *m.items[1].image = data.HandleOf(picture);
    BindingPath path;
    path.Parse("Carousel.MainMenu[3].Image", &f.bindings.manager);
    DovBinding::TextureBindingReader reader(&path, &f.bindings.manager);
    const KoRaster* texture = nullptr;
    reader.Read(&texture);
    EXPECT_EQ(static_cast<const void*>(texture), picture);
    path.Parse("Carousel.MainMenu[1].Image", &f.bindings.manager);
    DovBinding::TextureBindingReader none(&path, &f.bindings.manager);
    // Starts out non-null, so the null expected below must have been written by the reader.
    texture = reinterpret_cast<const KoRaster*>(picture);
    none.Read(&texture);
    EXPECT_EQ(texture, nullptr);

    // Drops one of the two references to 4021, taking its count from 2 to 1. The item that moves
    // down brings its own reference along; releasing or taking another during the move would upset
    // the count.
    EXPECT_FALSE(f.menus->RemoveMenuItem("Carousel", 1));
    EXPECT_EQ(car->refCount, 1u);
    EXPECT_EQ(m.items[1].image, &car->handle); // "car again" moved down
    EXPECT_EQ(m.items[1].imageNumber, 4021u);
    EXPECT_FALSE(f.menus->RemoveMenuItem("Carousel", 0));
    EXPECT_EQ(car->refCount, 1u); // the plain item held no image
    // Releases the images of the two items left, "car again" and "bike". Emptying the menu also
    // destroys it.
    f.menus->ClearMenu("Carousel");
    EXPECT_EQ(car->refCount, 0u);
    EXPECT_EQ(bike->refCount, 0u);
    EXPECT_EQ(f.menus->FindMenu("Carousel"), nullptr);
}

TEST(UIMenuManager, ResetForgetsImagesWithoutReleasingAndEmptiesEveryRecord)
{
    MenuFixture f;
    f.menus->AddMenuItem("Carousel", u"car", true, true, 12);
    f.menus->SetTitle("Carousel", 99);
    f.menus->SetVisibleWindow("Carousel", 3);
    f.menus->SetActive("Carousel", false);
    // Each field changed above must return to its starting value: the title to 0, the window to
    // 231 and the active flag to 1.
    f.menus->Reset();
    EXPECT_EQ(f.menus->GetMenuCount(), 0u);
    for (uint32_t i = 0; i < UIMenuManager::kMaxMenus; ++i)
    {
        UIMenu& m = f.menus->GetMenu(i);
        EXPECT_STREQ(m.name.GetText(), "");
        EXPECT_EQ(m.itemCount, 0u);
        EXPECT_EQ(m.items[0].image, nullptr);
        EXPECT_EQ(m.items[0].Text.GetLength(), 0u);
        EXPECT_EQ(m.items[0].Focused, 0);
        EXPECT_EQ(m.items[0].Disabled, 0);
        EXPECT_EQ(m.FocusedMenuItem, nullptr);
        EXPECT_EQ(m.MenuTitle, 0u);
        EXPECT_EQ(m.windowSize, 231u);
        EXPECT_EQ(m.IsActive, 1);
    }
    // The item's reference was not released one by one; the counts are 0 because the bundle set
    // itself is reset along with the menus. Resetting only one of the two would leave stale
    // handles or stale counts.
    for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
        EXPECT_EQ(f.menus->GetImageBundles().GetEntry(i).refCount, 0u);
    EXPECT_EQ(f.menus->GetImageBundles().GetLoadQueueCount(), 0u);
    // The emptied records publish nothing.
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("Carousel")), nullptr);
    // Reset drops the main menu too, so Initialise has to run again before "UIMenu" can be found.
    // A second call with the same binding manager is allowed and publishes record 0 once more.
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("UIMenu")), nullptr);
    f.menus->Initialise(&f.bindings.manager);
    EXPECT_EQ(f.menus->GetMenuCount(), 1u);
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("UIMenu"))->object, &f.menus->GetMenu(0));
}

TEST(UIMenuManager, SetMenuItemsFillsFromTheSourceAndFollowsItsState)
{
    struct Case
    {
        // State 0 asks the source for its current index. State -1 asks for item 0 but leaves the
        // menu without a focus, and -2 asks for item 0 and then the current index. On an empty
        // source the request for item 0 is skipped, while the one for the current index is still
        // made and gives no focus.
        int32_t state;
        int32_t count;
        std::vector<int32_t> selects;
        int32_t focused;
    };
    // The source's current index is 2.
    const Case cases[] = {
        {0, 5, {2}, 2},
        {-1, 5, {0}, -1},
        {-2, 5, {0, 2}, 2},
        {-1, 0, {}, -1},
        {-2, 0, {2}, -1},
    };
    for (const Case& c : cases)
    {
        MenuFixture f;
        ScriptedSource source(c.count, 2);
        source.state = c.state;
        f.menus->SetVisibleWindow("Events", 2);
        f.menus->SetMenuItems("Events", &source);
        UIMenu& m = f.Menu("Events");
        EXPECT_EQ(m.source, &source);
        EXPECT_EQ(m.itemCount, uint32_t(c.count));
        EXPECT_EQ(source.selects, c.selects) << c.state << " " << c.count;
        EXPECT_EQ(m.GetFocusedIndex(), c.focused) << c.state << " " << c.count;
        if (c.focused >= 0)
        {
            EXPECT_EQ(m.SelectedIndex, c.focused);
            EXPECT_EQ(m.items[c.focused].Focused, 1);
            // Item 2 with a window of 2 gives 2 - 2 + 1 = 1, so filling a menu scrolls just as a
            // selection does.
            EXPECT_EQ(m.scrollOffset, 1);
        }
        if (c.count == 5)
        {
            EXPECT_EQ(std::u16string(m.items[3].Text.GetText()), u"S3");
            EXPECT_EQ(m.items[2].Disabled, 1);
            EXPECT_EQ(m.items[3].Disabled, 0);
            EXPECT_EQ(m.items[3].imageNumber, 103u);
            EXPECT_NE(m.items[3].image, nullptr);
            EXPECT_EQ(m.items[4].imageNumber, 0u);
            EXPECT_EQ(m.items[4].image, nullptr);
        }
    }
}

TEST(UIMenuManager, SetMenuItemsStopsAt231AndAppendsToWhatIsThere)
{
    MenuFixture f;
    // This item takes slot 0, so 230 slots remain for the 300 the source offers: S0 to S229 land
    // in items 1 to 230 and the rest are dropped.
    f.AddItems("Big", {u"own"});
    ScriptedSource source(300, 250);
    f.menus->SetMenuItems("Big", &source);
    UIMenu& m = f.Menu("Big");
    EXPECT_EQ(m.itemCount, 231u);
    EXPECT_EQ(std::u16string(m.items[0].Text.GetText()), u"own");
    EXPECT_EQ(std::u16string(m.items[1].Text.GetText()), u"S0");
    EXPECT_EQ(std::u16string(m.items[230].Text.GetText()), u"S229");
    // The source's current index lies past the menu: nothing gets the focus.
    EXPECT_EQ(source.selects, std::vector<int32_t>{250});
    EXPECT_EQ(m.FocusedMenuItem, nullptr);
    EXPECT_EQ(m.SelectedIndex, 0);
}

TEST(UIMenuManager, RemovingItemsMovesLaterOnesAndKeepsTheirFocus)
{
    MenuFixture f;
    ScriptedSource source(0);
    f.AddItems("List", {u"a", u"b", u"c", u"d"});
    UIMenu& m = f.Menu("List");
    // Assigned directly instead of through SetMenuItems, so nothing is filled or asked and the log
    // starts empty.
    m.source = &source;
    f.menus->SelectMenuItem("List", 3);
    ASSERT_EQ(source.selects, std::vector<int32_t>{3});
    // Removing item 1 shifts "c" and "d" down a place. The focus pointer and SelectedIndex must
    // move from 3 to 2 with them, or the focus would end up on the emptied slot.
    EXPECT_FALSE(f.menus->RemoveMenuItem("List", 1));
    EXPECT_EQ(m.itemCount, 3u);
    EXPECT_EQ(std::u16string(m.items[1].Text.GetText()), u"c");
    EXPECT_EQ(std::u16string(m.items[2].Text.GetText()), u"d");
    EXPECT_EQ(m.items[3].Text.GetLength(), 0u);
    // The focus stays on "d", now item 2, and the source was not told anything.
    EXPECT_EQ(m.FocusedMenuItem, &m.items[2]);
    EXPECT_EQ(m.items[2].Focused, 1);
    EXPECT_EQ(m.items[3].Focused, 0);
    EXPECT_EQ(m.SelectedIndex, 2);
    EXPECT_EQ(source.selects.size(), 1u);

    // Removing the focused item removes the focus first.
    EXPECT_FALSE(f.menus->RemoveMenuItem("List", 2));
    EXPECT_EQ(source.selects, (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(m.FocusedMenuItem, nullptr);
    EXPECT_EQ(m.SelectedIndex, 0);
    EXPECT_EQ(f.menus->GetFocusedIndex("List"), -1);
    for (uint32_t i = 0; i < m.itemCount; ++i)
        EXPECT_EQ(m.items[i].Focused, 0);

    // With two items left, index 2 is just past the end. False covers both "removed, but items
    // remain" and "nothing removed", so it cannot be used to tell whether an item went.
    EXPECT_FALSE(f.menus->RemoveMenuItem("List", 2));
    EXPECT_FALSE(f.menus->RemoveMenuItem("List", -1));
    EXPECT_FALSE(f.menus->RemoveMenuItem("Nothing", 0));
    EXPECT_EQ(m.itemCount, 2u);
}

TEST(UIMenuManager, RemovingTheOnlyItemDestroysTheMenuAndItsRoot)
{
    MenuFixture f;
    f.AddItems("Solo", {u"only"});
    ASSERT_NE(f.bindings.manager.FindObject(StringCrc32("Solo")), nullptr);
    EXPECT_TRUE(f.menus->RemoveMenuItem("Solo", 0));
    EXPECT_EQ(f.menus->FindMenu("Solo"), nullptr);
    EXPECT_EQ(f.menus->GetMenuCount(), 1u);
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("Solo")), nullptr);
    EXPECT_EQ(f.ReadInt("Solo.SelectedIndex"), -1);

    // The main menu empties but stays.
    f.AddItems("UIMenu", {u"x"});
    // True here means only that the menu became empty: the main menu keeps its record and its root
    // object, unlike "Solo" above.
    EXPECT_TRUE(f.menus->RemoveMenuItem("UIMenu", 0));
    EXPECT_NE(f.menus->FindMenu("UIMenu"), nullptr);
    EXPECT_NE(f.bindings.manager.FindObject(StringCrc32("UIMenu")), nullptr);
}

TEST(UIMenuManager, DestroyMenuMovesLaterMenusWithTheirFocusAndRoots)
{
    MenuFixture f;
    f.AddItems("A", {u"a0"});
    f.AddItems("B", {u"b0", u"b1"});
    f.AddItems("C", {u"c0", u"c1", u"c2", u"c3"});
    ScriptedSource source(0);
    f.menus->SetVisibleWindow("C", 2);
    // With a window of 2, selecting item 2 sets the offset to 1, and stepping to item 3 sets it to
    // 2. Stepping back to item 2 leaves it at 2, since rows 2 and 3 are showing. No Update runs in
    // between, so both pulses stay set for the move below to carry over.
    f.menus->SelectMenuItem("C", 2);
    f.menus->SelectNext("C");
    f.menus->SelectPrevious("C");
    f.menus->SelectMenuItem("B", 1);
    f.menus->SetTitle("C", 4242);
    f.menus->SetActive("C", false);
    f.Menu("C").source = &source;
    f.Menu("C").head = 1; // the game flow's complete flag
    ASSERT_EQ(f.menus->GetMenuCount(), 4u);

    // "A" is record 1, so "B" moves from record 2 to 1 and "C" from 3 to 2. The references b and c
    // are taken after the move for that reason.
    f.menus->DestroyMenu("A");
    ASSERT_EQ(f.menus->GetMenuCount(), 3u);
    EXPECT_EQ(f.menus->FindMenu("A"), nullptr);
    UIMenu& b = f.menus->GetMenu(1);
    UIMenu& c = f.menus->GetMenu(2);
    EXPECT_STREQ(b.name.GetText(), "B");
    EXPECT_STREQ(c.name.GetText(), "C");
    // The focus is a pointer into the record's own item array. A plain member copy would leave it
    // aimed at the record the menu came from, so it has to be rebuilt from the index.
    EXPECT_EQ(b.FocusedMenuItem, &b.items[1]);
    EXPECT_EQ(c.FocusedMenuItem, &c.items[2]);
    EXPECT_EQ(c.SelectedIndex, 2);
    EXPECT_EQ(c.MenuTitle, 4242u);
    EXPECT_EQ(c.windowSize, 2u);
    EXPECT_EQ(c.scrollOffset, 2);
    EXPECT_EQ(c.JustIncremented, 1);
    EXPECT_EQ(c.JustDecremented, 1);
    EXPECT_EQ(c.IsActive, 0);
    EXPECT_EQ(c.source, &source);
    EXPECT_EQ(c.head, 1u);
    EXPECT_EQ(c.itemCount, 4u);
    EXPECT_EQ(c.imageBundles, &f.menus->GetImageBundles());
    EXPECT_EQ(c.items[2].Focused, 1);
    EXPECT_EQ(c.items[3].Focused, 0);
    // Each moved text reads from its own record's storage.
    EXPECT_TRUE(reinterpret_cast<const uint8_t*>(c.items[3].Text.GetText()) > reinterpret_cast<const uint8_t*>(&c) &&
                reinterpret_cast<const uint8_t*>(c.items[3].Text.GetText()) <
                    reinterpret_cast<const uint8_t*>(&c) + sizeof(UIMenu));
    EXPECT_EQ(std::u16string(c.items[3].Text.GetText()), u"c3");
    // The last record, left behind by "C", must be emptied, or its old contents would show up in
    // the next menu made there.
    EXPECT_STREQ(f.menus->GetMenu(3).name.GetText(), "");
    EXPECT_EQ(f.menus->GetMenu(3).itemCount, 0u);
    // The roots follow their records.
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("A")), nullptr);
    // A root object holds the record's address, so each menu that moved has to be published again.
    // Otherwise "C" would keep reading from record 3, now empty.
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("B"))->object, &b);
    EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("C"))->object, &c);
    EXPECT_EQ(f.ReadInt("C.SelectedIndex"), 2);
    EXPECT_EQ(f.ReadInt("B.SelectedIndex"), 1);
    EXPECT_EQ(f.ReadText("C.FocusedMenuItem.Text"), u"c2");
    EXPECT_EQ(f.ReadInt("C.MenuTitle"), 4242);

    // The main menu is never destroyed; unknown names change nothing.
    f.menus->DestroyMenu("UIMenu");
    f.menus->DestroyMenu("Z");
    EXPECT_EQ(f.menus->GetMenuCount(), 3u);
    EXPECT_NE(f.menus->FindMenu("UIMenu"), nullptr);
    // The freed record takes a new menu.
    EXPECT_EQ(f.menus->CreateMenu("D"), &f.menus->GetMenu(3));
}

TEST(UIMenuManager, DestroyingAMenuWithItemsLetsTheirImagesGo)
{
    MenuFixture f;
    f.menus->AddMenuItem("Cars", u"car", false, false, 31);
    // Kept before the menu goes. The handle belongs to the manager's bundle set and not to the
    // item, so its address still identifies the entry after the record has been cleared.
    const DovResource::THandle* image = f.Menu("Cars").items[0].image;
    f.menus->DestroyMenu("Cars");
    for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
        if (&f.menus->GetImageBundles().GetEntry(i).handle == image)
        {
            EXPECT_EQ(f.menus->GetImageBundles().GetEntry(i).refCount, 0u);
        }
}

TEST(UIMenuManager, ClearMenuTellsTheSourceButDetachAndClearDoesNot)
{
    for (bool detach : {false, true})
    {
        MenuFixture f;
        ScriptedSource source(4, 1);
        f.menus->SetMenuItems("Events", &source);
        ASSERT_EQ(source.selects, std::vector<int32_t>{1});
        // Detaching drops the source first, so clearing finds nobody to tell. A source that must
        // not be called again, for example because it is being torn down, needs this variant.
        if (detach)
            f.menus->DetachAndClearMenu("Events");
        else
            f.menus->ClearMenu("Events");
        EXPECT_EQ(source.selects, detach ? std::vector<int32_t>{1} : (std::vector<int32_t>{1, -1}));
        EXPECT_EQ(f.menus->FindMenu("Events"), nullptr);
        EXPECT_EQ(f.bindings.manager.FindObject(StringCrc32("Events")), nullptr);
        // Source items 1 and 3 took images 101 and 103; both ways of clearing must give the
        // references back.
        for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
            EXPECT_EQ(f.menus->GetImageBundles().GetEntry(i).refCount, 0u);
    }
    MenuFixture f;
    f.AddItems("UIMenu", {u"a", u"b"});
    f.menus->ClearMenu("UIMenu");
    EXPECT_EQ(f.Menu("UIMenu").itemCount, 0u);
}

// A menu made in the slot a destroyed menu's move left behind starts with neither pulse, though
// the menu that moved out of it had just stepped both ways.
TEST(UIMenuManager, AMenuMadeInAVacatedSlotStartsWithoutPulses)
{
    MenuFixture f;
    f.AddItems("A", {u"a0"});
    f.AddItems("B", {u"b0", u"b1"});
    // Without a focus, next picks b0, and previous then wraps from 0 to b1. With no Update in
    // between, both pulses are set when "B" moves.
    f.menus->SelectNext("B");
    f.menus->SelectPrevious("B");
    // "B" moves from record 2 to record 1, which leaves record 2 as the next free one.
    f.menus->DestroyMenu("A");
    UIMenu* d = f.menus->CreateMenu("D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, &f.menus->GetMenu(2)) << "the slot B moved out of";
    EXPECT_EQ(d->JustIncremented, 0);
    EXPECT_EQ(d->JustDecremented, 0);
    EXPECT_EQ(d->FocusedMenuItem, nullptr);
    EXPECT_EQ(d->SelectedIndex, 0);
}

TEST(UIMenuManager, NextAndPreviousWrapAndPulseForOneUpdate)
{
    MenuFixture f;
    f.AddItems("List", {u"a", u"b", u"c"});
    f.Menu("List").items[1].Disabled = 1;
    struct Step
    {
        bool next;
        int32_t focused;
    };
    // From no focus: next gives the first, previous the last; the disabled item is not skipped.
    const Step steps[] = {{true, 0}, {true, 1}, {true, 2}, {true, 0}, {false, 2}, {false, 1}, {false, 0}, {false, 2}};
    UIMenu& m = f.Menu("List");
    for (const Step& s : steps)
    {
        if (s.next)
            f.menus->SelectNext("List");
        else
            f.menus->SelectPrevious("List");
        EXPECT_EQ(m.GetFocusedIndex(), s.focused);
        EXPECT_EQ(m.SelectedIndex, s.focused);
        // The opposite pulse is 0 because the Update at the end of the previous step cleared it. A
        // step does not clear the other direction itself, as the tests that step both ways show.
        EXPECT_EQ(m.JustIncremented, s.next ? 1 : 0);
        EXPECT_EQ(m.JustDecremented, s.next ? 0 : 1);
        EXPECT_EQ(f.ReadBool(s.next ? "List.JustIncremented" : "List.JustDecremented"), 1);
        f.menus->Update();
        EXPECT_EQ(m.JustIncremented, 0);
        EXPECT_EQ(m.JustDecremented, 0);
    }
    f.menus->RemoveFocus("List");
    EXPECT_EQ(m.FocusedMenuItem, nullptr);
    // SelectedIndex reads 0 both for item 0 and for no focus; GetFocusedIndex, which gives -1
    // without a focus, tells the two apart.
    EXPECT_EQ(m.SelectedIndex, 0);
    for (uint32_t i = 0; i < m.itemCount; ++i)
        EXPECT_EQ(m.items[i].Focused, 0) << i;
    f.menus->SelectPrevious("List");
    EXPECT_EQ(m.GetFocusedIndex(), 2);
    EXPECT_TRUE(f.menus->IsFocusedItemDisabled("List") == false);
    f.menus->SelectPrevious("List");
    EXPECT_TRUE(f.menus->IsFocusedItemDisabled("List"));
    EXPECT_EQ(f.ReadBool("List.FocusedMenuItem.Disabled"), 1);
    EXPECT_EQ(f.ReadBool("List.FocusedMenuItem.Focused"), 1);

    // An empty menu pulses but focuses nothing.
    f.menus->SelectNext("UIMenu");
    EXPECT_EQ(f.Menu("UIMenu").JustIncremented, 1);
    EXPECT_EQ(f.Menu("UIMenu").FocusedMenuItem, nullptr);
}

TEST(UIMenuManager, WithASourceOnSelectDecidesTheFocus)
{
    MenuFixture f;
    ScriptedSource source(4, 0);
    // A value with no special meaning to the menus, so filling asks once for the current index, as
    // with state 0.
    source.state = 5;
    f.menus->SetMenuItems("Events", &source);
    // Drops the request for item 0 that filling made, so the log below holds just the calls under
    // test. The redirect is set afterwards for the same reason: the initial focus is plain item 0.
    source.selects.clear();
    // The source moves every request one further, and refuses the last item.
    source.redirect = [](int32_t index) { return index == 3 ? -1 : index + 1; };
    f.menus->SelectNext("Events"); // asks for 1, gets 2
    EXPECT_EQ(f.menus->GetFocusedIndex("Events"), 2);
    EXPECT_EQ(f.Menu("Events").SelectedIndex, 2);
    f.menus->SelectNext("Events"); // asks for 3, gets none
    EXPECT_EQ(f.menus->GetFocusedIndex("Events"), -1);
    EXPECT_EQ(f.Menu("Events").SelectedIndex, 0);
    f.menus->SelectFirst("Events"); // asks for 0, gets 1
    f.menus->SelectLast("Events");  // asks for 3, gets none
    // The redirect answers -1 + 1 = 0 to this notice, yet no item is focused afterwards: the
    // answer to a removal is ignored, unlike the answer to a selection.
    f.menus->RemoveFocus("Events");
    EXPECT_EQ(source.selects, (std::vector<int32_t>{1, 3, 0, 3, -1}));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(f.Menu("Events").items[i].Focused, 0);
}

TEST(UIMenuManager, SelectFirstAndLastScrollAndDoNothingOnAnEmptyMenu)
{
    MenuFixture f;
    f.AddItems("List", {u"a", u"b", u"c", u"d", u"e"});
    f.menus->SetVisibleWindow("List", 2);
    f.menus->SelectLast("List");
    UIMenu& m = f.Menu("List");
    EXPECT_EQ(m.GetFocusedIndex(), 4);
    // 4 - 2 + 1 = 3 puts the last item in the second of two rows; going to item 0 pulls the offset
    // back up to 0.
    EXPECT_EQ(m.scrollOffset, 3);
    f.menus->SelectFirst("List");
    EXPECT_EQ(m.GetFocusedIndex(), 0);
    EXPECT_EQ(m.scrollOffset, 0);
    f.menus->SelectMenuItem("List", 3);
    EXPECT_EQ(m.scrollOffset, 2);
    f.menus->SelectMenuItem("List", 9); // no such item: the focus goes
    EXPECT_EQ(m.FocusedMenuItem, nullptr);
    // Losing the focus leaves the view where it was, so the rows on show do not jump.
    EXPECT_EQ(m.scrollOffset, 2);
    f.menus->SelectFirst("UIMenu");
    f.menus->SelectLast("UIMenu");
    EXPECT_EQ(f.Menu("UIMenu").FocusedMenuItem, nullptr);
}

TEST(UIMenuManager, VisibleRowsFollowTheWindowAndOffset)
{
    MenuFixture f;
    f.AddItems("List", {u"i0", u"i1", u"i2", u"i3", u"i4"});
    f.menus->SetVisibleWindow("List", 3);
    // With a window of 3, item 2 still fits in rows 0 to 2 and the offset stays 0. Item 3 is the
    // first to push it, to 3 - 3 + 1 = 1.
    f.menus->SelectMenuItem("List", 2);
    UIMenu& m = f.Menu("List");
    EXPECT_EQ(m.scrollOffset, 0);
    f.menus->SelectMenuItem("List", 3);
    EXPECT_EQ(m.scrollOffset, 1);
    const struct
    {
        const char* path;
        const char16_t* text;
    } rows[] = {
        {"List.MainMenu[1].Text", u"i1"}, {"List.MainMenu[2].Text", u"i2"}, {"List.MainMenu[3].Text", u"i3"},
        {"List.MainMenu[4].Text", u"<none>"}, // outside the window
    };
    for (const auto& row : rows)
        EXPECT_EQ(f.ReadText(row.path), std::u16string(row.text)) << row.path;
    // Binding paths count rows from 1 and this method from 0: "MainMenu[1]" and row 0 are both
    // items[0 + 1] at this offset.
    EXPECT_EQ(m.GetVisibleItem(0), &m.items[1]);
    EXPECT_EQ(m.GetVisibleItem(3), nullptr);
    // Past the last item there is nothing to show.
    f.menus->SelectMenuItem("List", 4);
    EXPECT_EQ(m.scrollOffset, 2);
    f.menus->ClearVisibleWindow("List");
    EXPECT_EQ(m.windowSize, 231u);
    EXPECT_EQ(m.scrollOffset, 0);
    EXPECT_EQ(m.GetVisibleItem(4), &m.items[4]);
    // The window allows 231 rows but the menu has five items, so the item count limits the rows as
    // well as the window does.
    EXPECT_EQ(m.GetVisibleItem(5), nullptr);
    EXPECT_EQ(m.GetVisibleItem(230), nullptr);
    f.menus->SelectMenuItem("List", 4);
    // The focus stays on item 4, out of view, until the next selection scrolls to it. Stepping
    // back to item 3 then gives 3 - 2 + 1 = 2.
    f.menus->SetVisibleWindow("List", 2);
    EXPECT_EQ(m.scrollOffset, 0); // a new window starts at the top
    f.menus->SelectPrevious("List");
    EXPECT_EQ(m.scrollOffset, 2);
}

TEST(UIMenuManager, CarouselNeighboursWrapAroundTheFocus)
{
    MenuFixture f;
    f.AddItems("Five", {u"i0", u"i1", u"i2", u"i3", u"i4"});
    f.AddItems("One", {u"only"});
    f.AddItems("Unfocused", {u"u0", u"u1"});
    f.menus->SelectMenuItem("Five", 0);
    f.menus->SelectMenuItem("One", 0);
    // From item 0 of five, NextItem[6] is 6 % 5 = 1. PreviousItem[7] is -7, and -7 % 5 is -2 in
    // C++, so 5 is added to reach 3. With one item, any distance leads back to that item.
    const struct
    {
        const char* path;
        const char16_t* text;
    } rows[] = {
        {"Five.PreviousItem[1].Text", u"i4"}, {"Five.NextItem[1].Text", u"i1"},
        {"Five.NextItem[2].Text", u"i2"},     {"Five.PreviousItem[2].Text", u"i3"},
        {"Five.NextItem[5].Text", u"i0"},     {"Five.NextItem[6].Text", u"i1"}, // past the count: wrapped
        {"Five.PreviousItem[7].Text", u"i3"}, {"One.PreviousItem[1].Text", u"only"},
        {"One.NextItem[4].Text", u"only"},    {"Unfocused.NextItem[1].Text", u"<none>"},
        {"Unfocused.PreviousItem[1].Text", u"<none>"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(f.ReadText(row.path), std::u16string(row.text)) << row.path;
    f.menus->SelectMenuItem("Five", 3);
    EXPECT_EQ(f.ReadText("Five.PreviousItem[1].Text"), u"i2");
    EXPECT_EQ(f.ReadText("Five.NextItem[2].Text"), u"i0");
    // The method counts from 0, so 230 means 231 places on: (3 + 231) % 5 = 4.
    EXPECT_EQ(f.Menu("Five").GetNextItem(230), &f.Menu("Five").items[(3 + 231) % 5]);
    // Going back 231 places gives -228, whose remainder is -3; adding 5 and reducing again gives
    // 2. Without that step the index would be negative.
    EXPECT_EQ(f.Menu("Five").GetPreviousItem(230), &f.Menu("Five").items[((3 - 231) % 5 + 5) % 5]);
}

TEST(UIMenuManager, QueriesAnswerForMissingMenusTextsAndFocus)
{
    MenuFixture f;
    // The empty text at 0 and the repeated "Alpha" at 1 and 3 are deliberate: the search returns
    // the first match, and an empty text never counts as one.
    f.AddItems("List", {u"", u"Alpha", u"beta", u"Alpha"});
    EXPECT_EQ(f.menus->FindItemByText("List", u"Alpha"), 1u);
    EXPECT_EQ(f.menus->FindItemByText("List", u"beta"), 2u);
    // The match is exact: neither a different case nor a mere beginning of the text is accepted.
    EXPECT_EQ(f.menus->FindItemByText("List", u"Beta"), 0x7fffffffu);
    EXPECT_EQ(f.menus->FindItemByText("List", u""), 0x7fffffffu);
    EXPECT_EQ(f.menus->FindItemByText("List", u"Alph"), 0x7fffffffu);
    EXPECT_EQ(f.menus->FindItemByText("Missing", u"Alpha"), 0x7fffffffu);
    EXPECT_EQ(f.menus->GetFocusedIndex("List"), -1);
    EXPECT_EQ(f.menus->GetFocusedIndex("Missing"), -1);
    EXPECT_FALSE(f.menus->IsFocusedItemDisabled("List"));
    EXPECT_FALSE(f.menus->IsFocusedItemDisabled("Missing"));
    // An empty text gives no bound value.
    f.menus->SelectMenuItem("List", 0);
    EXPECT_EQ(f.ReadText("List.FocusedMenuItem.Text"), u"<none>");
    f.menus->SelectMenuItem("List", 2);
    EXPECT_EQ(f.ReadText("List.FocusedMenuItem.Text"), u"beta");
    EXPECT_EQ(f.ReadInt("List.SelectedIndex"), 2);
}

TEST(UIMenuManager, TitlesWindowsAndActivity)
{
    MenuFixture f;
    f.menus->SetTitle("Options", 530001);
    EXPECT_EQ(f.Menu("Options").MenuTitle, 530001u);
    EXPECT_EQ(f.ReadInt("Options.MenuTitle"), 530001);
    f.menus->ClearTitle("Options");
    EXPECT_EQ(f.Menu("Options").MenuTitle, 0u);
    // Clearing a title or window and setting the active flag leave an unknown name alone, whereas
    // SetTitle and SetVisibleWindow create the menu. Cleaning up therefore cannot use up one of
    // the four records.
    f.menus->ClearTitle("Other");
    f.menus->ClearVisibleWindow("Other");
    f.menus->SetActive("Other", true);
    EXPECT_EQ(f.menus->FindMenu("Other"), nullptr);
    f.menus->SetVisibleWindow("Window", 7);
    EXPECT_EQ(f.Menu("Window").windowSize, 7u);
    f.menus->SetActive("Window", false);
    EXPECT_EQ(f.Menu("Window").IsActive, 0);
    EXPECT_EQ(f.ReadBool("Window.IsActive"), 0);
    f.menus->SetActive("Window", true);
    EXPECT_EQ(f.ReadBool("Window.IsActive"), 1);
}

TEST(UIMenuManager, UpdateLocksTheMenuControlsWhileAnyMenuHoldsItems)
{
    MenuFixture f;
    LockLog log;
    f.menus->controlLock = {&log, &LockLog::Enable, &LockLog::Disable};
    // No menu holds items yet, so the controls are enabled. The updates that follow see items in
    // "Second", then in "UIMenu" only, then in none, which gives D, D and E.
    f.menus->Update();
    f.AddItems("Second", {u"x"});
    f.menus->Update();
    f.AddItems("UIMenu", {u"y"});
    f.menus->RemoveMenuItem("Second", 0);
    f.menus->Update();
    f.menus->ClearMenu("UIMenu");
    f.menus->Update();
    ASSERT_EQ(log.calls.size(), 4u);
    // The second D shows that the state is sent on each update and not just when it changes. It
    // also shows that any menu with items is enough to hold the lock, not just the main one.
    const char kinds[] = {'E', 'D', 'D', 'E'};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(log.calls[i].kind, kinds[i]) << i;
        EXPECT_EQ(log.calls[i].group, 3u);
        EXPECT_EQ(log.calls[i].reason, 2u);
    }
    // Without the link the update still runs.
    f.menus->controlLock = UIMenuControlLock();
    f.menus->Update();
}

TEST(UIMenuManager, UpdateStepsTheImageBundles)
{
    MenuFixture f;
    f.menus->AddMenuItem("Cars", u"car", false, false, 5);
    EXPECT_EQ(f.menus->GetImageBundles().GetLoadQueueCount(), 1u);
    f.menus->Update();
    // One update takes the request off the queue and starts it, so the image is in flight but not
    // loaded yet.
    EXPECT_EQ(f.menus->GetImageBundles().GetLoadQueueCount(), 0u);
    EXPECT_TRUE(f.menus->GetImageBundles().IsLoadInFlight());
}

TEST(UIMenuManager, BindingsAreRegisteredAsTabled)
{
    MenuFixture f;
    const DovBinding::BindingManager& b = f.bindings.manager;
    const DovBinding::BindingTypeRecord* item = b.FindType(StringCrc32("UIMenuItem"));
    const DovBinding::BindingTypeRecord* menu = b.FindType(StringCrc32("UIMenu"));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(item->description, "An individual menu item");
    EXPECT_STREQ(menu->description, "The manager which handles menus");
    // The registered sizes must follow the C++ types, so a field added to either struct may not
    // leave a fixed number behind in the registration.
    EXPECT_EQ(item->size, sizeof(UIMenuItem));
    EXPECT_EQ(menu->size, sizeof(UIMenu));
    struct Row
    {
        const DovBinding::BindingTypeRecord* owner;
        const char* name;
        uint32_t code;
        uint32_t arity;
        uint32_t count;
        // The item type for the menu's item properties, null for plain values. It is what lets a
        // path go on from an item to its fields, as in "List.FocusedMenuItem.Text".
        const DovBinding::BindingTypeRecord* referenced;
        const char* description;
    };
    const Row rows[] = {
        {item, "Text", 13, 1, 1, nullptr, "The text the menu item needs to display"},
        {item, "Focused", 6, 0, 1, nullptr, "Does the menu item have focus?"},
        {item, "Disabled", 6, 0, 1, nullptr, "Is this menu item disabled?"},
        {item, "Image", 20, 1, 1, nullptr, "The carousel image for this menu item"},
        {menu, "MainMenu", 11, 2, 231, item, "The menu items"},
        {menu, "PreviousItem", 11, 2, 231, item, "The menu items previous to the selected one - for carousels"},
        {menu, "NextItem", 11, 2, 231, item, "The menu items next to the selected one - for carousels"},
        {menu, "FocusedMenuItem", 11, 0, 1, item, "The menu item currently focused"},
        {menu, "SelectedIndex", 1, 0, 1, nullptr, "The index of the currently focused menu item"},
        {menu, "JustIncremented", 6, 0, 1, nullptr, "Has the menu just incremented - i.e. scrolled"},
        {menu, "JustDecremented", 6, 0, 1, nullptr, "Has the menu just decremented - i.e. scrolled"},
        {menu, "MenuTitle", 12, 0, 1, nullptr, "The string ID for the title of the menu"},
        {menu, "IsActive", 6, 0, 1, nullptr, "Is this menu currently active?"},
    };
    for (const Row& r : rows)
    {
        // Properties are found by owner and by the CRC of the name, so the spelling here must
        // match the registration exactly.
        const DovBinding::BindingPropertyRecord* p = b.FindProperty(r.owner, StringCrc32(r.name));
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(uint32_t(p->valueCode), r.code) << r.name;
        EXPECT_EQ(p->arity, r.arity) << r.name;
        EXPECT_EQ(p->count, r.count) << r.name;
        EXPECT_EQ(p->referencedType, r.referenced) << r.name;
        EXPECT_STREQ(p->description, r.description) << r.name;
    }
    // Four and nine make the 13 rows of the table, so a property registered without a row here
    // fails the test.
    EXPECT_EQ(item->propertyCount, 4u);
    EXPECT_EQ(menu->propertyCount, 9u);
}

TEST(UIMenuManager, AManagerWithoutBindingsStillWorks)
{
    auto menus = std::make_unique<UIMenuManager>();
    // Without a binding manager nothing can be published, so creating, destroying and resetting
    // menus must each cope with the null pointer while the records work as usual.
    menus->Initialise(nullptr);
    EXPECT_EQ(menus->AddMenuItemWithoutImage("X", u"a", true, false), 0);
    EXPECT_EQ(menus->GetFocusedIndex("X"), 0);
    menus->DestroyMenu("X");
    menus->Reset();
    EXPECT_EQ(menus->GetMenuCount(), 0u);
}
} // namespace
