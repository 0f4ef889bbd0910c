/*
 * Tests the image palette manager and the colour cube selector on records built by hand. The
 * resource manager leaves requests open, so the tests put the resulting handles in place, set the
 * completion states themselves and call Update to move each object on. The palette tests also use
 * a real binding manager to see when the root object is published. The cube tests control which
 * handle sites count as filled by an import, through a global set that the fixture clears again.
 */
#include "ui/managers/ui_image_palette_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/ui_colour_cube_selector.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_record_reader.h"

namespace
{
using B = UIRecordBuilder;

// The order of the members matters: the binding manager works on the heap and the heap on the
// block, so they are built in that order and destroyed in reverse, with the palettes gone before
// all three.
struct PaletteFixture
{
    loader_test::ManagerRig rig;
    CallerBlock block{256 * 1024};
    MemoryHeap heap;
    std::unique_ptr<DovBinding::BindingManager> bindings;
    UIRecordBuilder data;
    UIImagePaletteManager palettes;
    uint8_t* images[3] = {};

    PaletteFixture()
    {
        EXPECT_TRUE(rig.Start());
        EXPECT_TRUE(heap.Init(block.data(), 256 * 1024));
        bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
        palettes.Initialise(bindings.get());
        // Initialise leaves the resource type alone, so it is given here; the acquire entries are
        // expected to carry this 10 as their table.
        palettes.resourceType = 10;
    }
    // A palette record of three images numbered 101..103 and named badge_a..badge_c.
    uint8_t* Record()
    {
        uint8_t* entries[3];
        const char* names[3] = {"badge_a", "badge_b", "badge_c"};
        for (uint32_t i = 0; i < 3; ++i)
        {
            entries[i] = data.Record(48);
            data.Text(entries[i], 32, names[i]);
            B::U32(entries[i], 40, 101 + i);
            // The image is not linked from the record, which knows it just by number. Load puts
            // its handle in place later, as the loader would.
            images[i] = data.Record(16);
        }
        uint8_t* record = data.Record(48);
        data.PointerList(record, 32, entries, 3);
        return record;
    }
    bool Published() const { return bindings->FindObject(StringCrc32("UIImagePalette")) != nullptr; }
    // Loads palette `number` whose record is `record` through both acquires.
    void Load(uint32_t number, uint8_t* record)
    {
        // Three Updates make up a load: the first submits the record's acquire, the second reads
        // the record and submits the images, the third publishes the root object and ends in
        // Ready.
        palettes.RequestedPalette = number;
        palettes.Update();
        palettes.palette = data.HandleOf(record);
        palettes.acquireList.state = Contract::StateComplete;
        palettes.Update();
        // These handles have to be set after the second Update, because that Update clears all 32
        // of them before it asks for the images. Submitting also made the request pending again,
        // so it has to be completed a second time.
        for (uint32_t i = 0; i < 3; ++i)
            palettes.images[i] = data.HandleOf(images[i]);
        palettes.acquireList.state = Contract::StateComplete;
        palettes.Update();
    }
};

TEST(UIImagePaletteManager, EntriesAndNamesOutsideTheRecordsResourceAreNotRead)
{
    PaletteFixture f;
    uint8_t* record = f.Record();
    // Entry 0 names no place in the resource, entry 1's name runs far past it; the count says
    // more entries than the array holds and the resource ends right after the array.
    uint8_t* array = UIRecord::Pointer(record, UIImagePaletteManager::kImageListOffset);
    // Overwrites the first pointer of the array. The entry is then skipped by lookups, but it
    // keeps its index, so the other two still match images 1 and 2.
    B::U32(array, 0, 0xBEBEBEB0u);
    uint8_t* second = UIRecord::Pointer(array, 4);
    B::U32(second, 32, 0x10000000u);
    B::U32(record, UIImagePaletteManager::kImageListOffset + 4, 40);
    ResourceEntry* entry = f.data.HandleOf(record).entry.Get();
    // Three pointers of 4 bytes make 12, so the resource ends just after the third. The count of
    // 40 written above is thereby cut to 3, not to the 32 the image array could take.
    entry->size[MAIN] = uint32_t(array + 12 - entry->Main());
    f.Load(6, record);
    ASSERT_EQ(f.palettes.state, uint32_t(UIImagePaletteManager::Ready));
    EXPECT_EQ(f.palettes.GetImage(3), nullptr) << "three entries lie in the resource";
    EXPECT_EQ(f.palettes.FindImageByName("badge_b"), nullptr) << "its name is not read";
    EXPECT_EQ(f.palettes.FindImageByName("badge_c"), f.images[2]);
    // Entry 1 is still usable by its number: its own bytes lie in the resource and just its name
    // pointer leads outside.
    EXPECT_EQ(f.palettes.FindImageByNumber(102), f.images[1]);
    // The handle of image 0 is filled, yet the number cannot be matched, since the entry that
    // holds it is not read.
    EXPECT_EQ(f.palettes.FindImageByNumber(101), nullptr);
}

TEST(UIImagePaletteManager, LoadsTheRecordThenEveryImageByItsNumber)
{
    PaletteFixture f;
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 0u) << "no palette asked for";
    f.palettes.RequestedPalette = 5;
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 1u);
    EXPECT_EQ(f.palettes.current, 5u);
    const ResourceAcquireEntry* e = f.palettes.acquireList.head;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->idLow, 5u);
    EXPECT_EQ(e->idHigh, 0x1000000u);
    EXPECT_EQ(e->table, 10u);
    EXPECT_EQ(e->handleOut, &f.palettes.palette);
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 1u) << "waits while busy";

    uint8_t* record = f.Record();
    f.palettes.palette = f.data.HandleOf(record);
    f.palettes.acquireList.state = Contract::StateComplete;
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 2u);
    const char* expected[3] = {"101", "102", "103"};
    uint32_t n = 0;
    // The entries must come in index order, each writing to the handle of the same index. Lookups
    // rely on this, as they find an entry in the record and return the image at its position.
    for (const ResourceAcquireEntry* a = f.palettes.acquireList.head; a != nullptr; a = a->next, ++n)
    {
        ASSERT_LT(n, 3u);
        EXPECT_STREQ(a->name, expected[n]);
        EXPECT_EQ(a->table, 10u);
        EXPECT_EQ(a->handleOut, &f.palettes.images[n]);
    }
    EXPECT_EQ(n, 3u);
    EXPECT_FALSE(f.Published());
    EXPECT_EQ(f.palettes.GetImage(0), nullptr) << "nothing before the palette is ready";

    for (uint32_t i = 0; i < 3; ++i)
        f.palettes.images[i] = f.data.HandleOf(f.images[i]);
    f.palettes.acquireList.state = Contract::StateComplete;
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 4u);
    EXPECT_TRUE(f.Published());
    EXPECT_EQ(f.palettes.GetImage(0), f.images[0]);
    EXPECT_EQ(f.palettes.GetImage(2), f.images[2]);
    EXPECT_EQ(f.palettes.GetImage(3), nullptr);
    EXPECT_EQ(f.palettes.FindImageByName("badge_b"), f.images[1]);
    EXPECT_EQ(f.palettes.FindImageByName("badge_B"), nullptr) << "bytes compared as they are";
    EXPECT_EQ(f.palettes.FindImageByNumber(103), f.images[2]);
    EXPECT_EQ(f.palettes.FindImageByNumber(104), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f.palettes.GetTextureById(101)), f.images[0]);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f.palettes.GetTextureByName("badge_c")), f.images[2]);
}

// The Update that sees 7 instead of 5 just unregisters and drops, and ends in Idle. The load of 7
// starts with the next Update, so there is one frame in which nothing is published and no image
// can be found.
TEST(UIImagePaletteManager, AChangeDropsThePaletteForOneFrameThenLoadsTheNext)
{
    PaletteFixture f;
    f.Load(5, f.Record());
    ASSERT_EQ(f.palettes.state, 4u);
    f.palettes.RequestedPalette = 7;
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 0u);
    EXPECT_FALSE(f.Published());
    EXPECT_EQ(f.palettes.current, 0u);
    EXPECT_TRUE(f.palettes.palette.IsNull());
    for (const DovResource::THandle& h : f.palettes.images)
        EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(f.palettes.FindImageByNumber(101), nullptr);
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 1u);
    EXPECT_EQ(f.palettes.current, 7u);
    ASSERT_NE(f.palettes.acquireList.head, nullptr);
    EXPECT_EQ(f.palettes.acquireList.head->idLow, 7u);

    // Called while the record of palette 7 is still being acquired; state, current number and
    // request all go back to 0.
    f.palettes.Initialise(f.bindings.get());
    EXPECT_EQ(f.palettes.state, 0u) << "a fresh start forgets the load under way";
    EXPECT_EQ(f.palettes.current, 0u);
    EXPECT_EQ(f.palettes.RequestedPalette, 0u);
}

TEST(UIImagePaletteManager, AnEmptyOrMissingRecord)
{
    PaletteFixture f;
    f.palettes.RequestedPalette = 9;
    f.palettes.Update();
    // The request is complete but the palette handle is still null. Update needs both, so it stays
    // in state 1 until the handle is set below, and then goes on without a new request.
    f.palettes.acquireList.state = Contract::StateComplete;
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 1u) << "a record that never loads keeps the palette waiting";
    uint8_t* empty = f.data.Record(48);
    f.palettes.palette = f.data.HandleOf(empty);
    f.palettes.Update();
    EXPECT_EQ(f.palettes.state, 4u) << "no images: straight to ready";
    EXPECT_EQ(f.palettes.GetImage(0), nullptr);
}

TEST(UIImagePaletteManager, RegistersTheImagesArray)
{
    PaletteFixture f;
    // The type is there from Initialise on, before any palette is loaded; the root object appears
    // after the load further down.
    const DovBinding::BindingTypeRecord* type = f.bindings->FindType(StringCrc32("UIImagePaletteManager"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Manages a set of arbitrary images that the game can use");
    const DovBinding::BindingPropertyRecord* images =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("Images"));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->valueCode, DovBinding::EBindingValueType::Texture);
    EXPECT_EQ(images->count, 32u);
    EXPECT_EQ(images->arity, 0u);
    // The location is the distance from the start of the manager to the first image, which leads a
    // reader from the registered object to the array.
    EXPECT_EQ(images->location, uint32_t(reinterpret_cast<uint8_t*>(&f.palettes.images[0]) -
                                         reinterpret_cast<uint8_t*>(&f.palettes)));
    EXPECT_STREQ(images->description, "The texture at a known index on the current active palette");
    f.Load(5, f.Record());
    const DovBinding::BindingObjectRecord* root = f.bindings->FindObject(StringCrc32("UIImagePalette"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &f.palettes);
    EXPECT_EQ(root->type, type);
    EXPECT_STREQ(root->description, "The current active image palette");
}

TEST(UIImagePaletteManager, ColoursComeFromTheConfiguration)
{
    PaletteFixture f;
    EXPECT_EQ(f.palettes.FindColour("HUD_RED"), 0xFFFF00FFu) << "no configuration";
    UIConfigManager config;
    config.Initialise(nullptr);
    f.palettes.colours = &config;
    // Compared with the configuration's own answer rather than a fixed colour, since what is
    // tested is that the question is passed on.
    EXPECT_EQ(f.palettes.FindColour("HUD_RED"), config.FindColour("HUD_RED"));
}

// ---- colour cubes -------------------------------------------------------------------------------

// The loader's answer for the builder's resource: the handle sites in the set were filled by its
// imports (with no set, every handle site was).
const std::vector<uint32_t>* g_cubeSites = nullptr;

// Answers with the owner for a handle site that counts as filled and with null for any other site.
// With a set in place, a site counts when its offset is listed there.
const ResourceEntry* CubeImports(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    *known = true;
    if (!handleSite)
        return nullptr;
    if (g_cubeSites == nullptr)
        return owner;
    for (uint32_t at : *g_cubeSites)
        if (at == site)
            return owner;
    return nullptr;
}

struct CubeFixture
{
    loader_test::ManagerRig rig;
    ScopedImportSiteLookup imports{CubeImports};
    UIRecordBuilder data;
    UIColourCubeSelector cubes;
    uint8_t* list = nullptr;
    uint8_t* entries[3] = {};

    CubeFixture()
    {
        EXPECT_TRUE(rig.Start());
        cubes.Initialise();
        // Each row is the cube's number, its 64-bit id, whether it uses a bundle, and the bundle's
        // number. Cube 4 names bundle 41 but has the flag at 0, so that bundle must not be asked
        // for.
        const struct
        {
            uint32_t number;
            uint64_t id;
            uint8_t useBundle;
            uint32_t bundle;
        } rows[3] = {{3, 0x1122334455667788ull, 1, 40}, {4, 0x99ull, 0, 41}, {5, 0x77ull, 1, 42}};
        for (uint32_t i = 0; i < 3; ++i)
        {
            entries[i] = data.Record(48);
            B::U32(entries[i], 16, rows[i].number);
            std::memcpy(entries[i] + 32, &rows[i].id, 8);
            uint8_t* settings = data.Record(40);
            B::U32(settings, 32, rows[i].bundle);
            settings[36] = rows[i].useBundle;
            data.Handle(entries[i], 40, settings);
        }
        list = data.Record(48);
        data.HandleList(list, 32, entries, 3);
        listHandle = data.HandleOf(list);
    }
    // The set is a local of the test that installs it, so the global pointer must not be left for
    // the next test.
    ~CubeFixture() { g_cubeSites = nullptr; }
    DovResource::THandle listHandle;
};

TEST(UIColourCubeSelector, FollowsItsNumberAndLoadsTheCubesBundle)
{
    CubeFixture f;
    f.cubes.Update(f.listHandle);
    EXPECT_FALSE(f.cubes.IsColourCubeActive());
    EXPECT_EQ(f.cubes.GetColourCubeRecordId(), 0u);

    f.cubes.ColourCubeNumber = 3;
    f.cubes.Update(f.listHandle);
    EXPECT_TRUE(f.cubes.IsColourCubeActive());
    EXPECT_EQ(f.cubes.record.GetData(), f.entries[0]);
    EXPECT_EQ(f.cubes.GetColourCubeRecordId(), 0x1122334455667788ull);
    EXPECT_EQ(f.cubes.currentBundle, 40u);
    EXPECT_TRUE(f.cubes.GetColourCubeTexture().IsNull());
    // The bundle number was taken at once, but the load list is looked at after two more Updates
    // have moved the slot on.
    f.cubes.Update(f.listHandle);
    f.cubes.Update(f.listHandle);
    ASSERT_NE(f.cubes.slot.request.loadList.head, nullptr);
    EXPECT_STREQ(f.cubes.slot.request.loadList.head->name, "UI\\COLOURCUBES\\40.BNDL");

    // The slot's texture is handed on once it has loaded.
    f.cubes.slot.state = UIBundleSlot::Loaded;
    // Any record will do as the texture here; the test just checks that the same handle is passed
    // on.
    f.cubes.slot.handle = f.data.HandleOf(f.entries[2]);
    f.cubes.Update(f.listHandle);
    EXPECT_EQ(f.cubes.GetColourCubeTexture().GetData(), f.entries[2]);

    f.cubes.ColourCubeNumber = 5;
    // Going from cube 3 to cube 5 changes the wanted bundle from 40 to 42 at once, while the slot
    // still has to let go of 40. The texture must read as null from this Update on, not show the
    // old cube's.
    f.cubes.Update(f.listHandle);
    EXPECT_EQ(f.cubes.GetColourCubeRecordId(), 0x77ull);
    EXPECT_EQ(f.cubes.currentBundle, 42u);
    EXPECT_EQ(f.cubes.slot.state, uint32_t(UIBundleSlot::UnloadRequested)) << "the old bundle goes";
    EXPECT_TRUE(f.cubes.GetColourCubeTexture().IsNull());

    f.cubes.ColourCubeNumber = 4;
    f.cubes.Update(f.listHandle);
    EXPECT_EQ(f.cubes.GetColourCubeRecordId(), 0x99ull);
    EXPECT_EQ(f.cubes.currentBundle, 42u) << "a cube without a bundle leaves the bundle alone";

    f.cubes.ColourCubeNumber = 9;
    f.cubes.Update(f.listHandle);
    EXPECT_TRUE(f.cubes.record.IsNull()) << "absent from the list";
    EXPECT_EQ(f.cubes.GetColourCubeRecordId(), 0u);

    // Set back to Loaded by hand, so that the unload request seen below comes from the number 0
    // and is not left over from the earlier change.
    f.cubes.slot.state = UIBundleSlot::Loaded;
    f.cubes.ColourCubeNumber = 0;
    f.cubes.Update(f.listHandle);
    EXPECT_EQ(f.cubes.slot.state, uint32_t(UIBundleSlot::UnloadRequested)) << "no cube: the bundle goes";
    EXPECT_FALSE(f.cubes.IsColourCubeActive());
    EXPECT_TRUE(f.cubes.record.IsNull());
    EXPECT_TRUE(f.cubes.GetColourCubeTexture().IsNull());
    EXPECT_EQ(f.cubes.currentBundle, 0u);
}
TEST(UIColourCubeSelector, AListPastItsResourceOrAHandleNoImportFilledIsNotFollowed)
{
    CubeFixture f;
    // Handles in the list take 8 bytes, so the sites of entries 0, 1 and 2 are at array + 0, + 8
    // and + 16. The set below leaves out the first, and also the settings handle at offset 40 of
    // entry 1.
    const uint32_t array = uint32_t(UIRecord::Pointer(f.list, 32) - f.listHandle.entry->Main());
    // Entry 0's handle is the file's bytes; entry 1's settings handle too.
    const std::vector<uint32_t> sites = {array + 8, array + 16, uint32_t(f.data.HandleOf(f.entries[0]).offset + 40),
                                         uint32_t(f.data.HandleOf(f.entries[2]).offset + 40)};
    g_cubeSites = &sites;
    B::U32(UIRecord::Pointer(f.list, 32), 0, 0x0BADF00Du);
    B::U32(f.entries[1], 40, 0x0BADF00Du);
    f.cubes.ColourCubeNumber = 3;
    f.cubes.Update(f.listHandle);
    EXPECT_TRUE(f.cubes.record.IsNull()) << "its handle no import filled";
    f.cubes.ColourCubeNumber = 4;
    f.cubes.Update(f.listHandle);
    EXPECT_EQ(f.cubes.GetColourCubeRecordId(), 0x99ull);
    EXPECT_EQ(f.cubes.currentBundle, 0u) << "no settings: no bundle";
    // Entry 2 has both of its sites in the set, so it is followed as usual, to its settings and on
    // to bundle 42.
    f.cubes.ColourCubeNumber = 5;
    f.cubes.Update(f.listHandle);
    EXPECT_EQ(f.cubes.currentBundle, 42u);
    // A count past the resource: the entries beyond it are not read.
    ResourceEntry* entry = f.listHandle.entry.Get();
    const uint32_t whole = entry->size[MAIN];
    // Twenty bytes hold two whole handles of 8 and half of a third, so the list has two usable
    // entries whatever its count says.
    entry->size[MAIN] = array + 20;
    B::U32(f.list, 36, 1000000);
    // No entry has number 9, so the search has to run to the end of the list; with the count of
    // 1000000 taken as it is, it would run far beyond the resource.
    f.cubes.ColourCubeNumber = 9;
    f.cubes.Update(f.listHandle);
    EXPECT_TRUE(f.cubes.record.IsNull()) << "only the two entries in the resource are looked at";
    // Cube 4 is entry 1, in bytes 8 to 15 of the array, and is still found after the cut.
    f.cubes.ColourCubeNumber = 4;
    f.cubes.Update(f.listHandle);
    EXPECT_EQ(f.cubes.GetColourCubeRecordId(), 0x99ull);
    // The full size is put back before the last Update, which lets go of the cube with the list
    // whole again.
    entry->size[MAIN] = whole;
    f.cubes.ColourCubeNumber = 0;
    f.cubes.Update(f.listHandle);
}
} // namespace
