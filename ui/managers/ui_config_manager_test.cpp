/*
 * Drives the UI configuration without a bundle on disk. Records are laid out byte by byte in a
 * builder's memory, handed to the manager as if the loader had answered, then read back through
 * Load, Update and the lookups. Load fills the colour and font-style tables from the record;
 * Update then takes the language and the screen size from the environment and publishes the flags
 * and the HUD correction. The remaining tests cover what happens when the record is absent, too
 * short or holds handles that no import filled. The last one registers the bindings and calls
 * their getters.
 */
#include "ui/managers/ui_config_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/loader/resource_manager.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_camera_manager.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_record_reader.h"

namespace
{
using B = UIRecordBuilder;

// A manager with the smallest useful configuration: one record of 160 bytes, above the 148 that
// Config() demands, whose handle at 40 names an empty colour table. Tests add lists and handles to
// these records first and call Load afterwards, because the tables are built during the load.
struct ConfigFixture
{
    // Must stay the first member: the two record pointers below are initialised from it, and
    // members are initialised in declaration order.
    UIRecordBuilder data;
    uint8_t* config = data.Record(160);
    uint8_t* colours = data.Record(48);
    UIConfigManager manager;
    UIEnvironment env;

    // Passes no binding manager, so these tests need neither a heap nor registered types.
    ConfigFixture()
    {
        data.Handle(config, 40, colours);
        manager.Initialise(nullptr);
    }
    // Lays out one colour entry: name at 32, linear red, green, blue and alpha at 40 to 52, the
    // colour's own number at 56. The entry joins the table only once the caller puts it in the
    // pointer list at 32 of `colours`.
    uint8_t* Colour(const char* name, float r, float g, float b, float a, int32_t number)
    {
        uint8_t* e = data.Record(64);
        data.Text(e, 32, name);
        B::F32(e, 40, r);
        B::F32(e, 44, g);
        B::F32(e, 48, b);
        B::F32(e, 52, a);
        B::U32(e, 56, uint32_t(number));
        return e;
    }
    // Loads as if the bundle had answered.
    void Load()
    {
        // Puts the manager in the waiting state with a request status that is not busy, so that
        // the next Load reads the record. Setting the state back to 1 also lets a test load again
        // after changing the bytes.
        manager.loadState = 1;
        manager.requestStatus = 0;
        manager.record = data.HandleOf(config);
        // A failed ASSERT in a helper returns from the helper alone; the calling test carries on
        // with its own checks.
        ASSERT_TRUE(manager.Load(10, 9, env));
    }
};

// The packed word holds alpha in the top byte, then blue, green and red. Pure red is therefore
// 0xFF0000FF, and (0.5, 0, 1, 1) gives FF, FF, 00 and BB, where 0xBB is 187.
TEST(UIConfigManager, ColoursArePackedAndFoundByName)
{
    ConfigFixture f;
    uint8_t* entries[2] = {f.Colour("HUD_RED", 1.0f, 0.0f, 0.0f, 1.0f, 7), f.Colour("Mixed", 0.5f, 0.0f, 1.0f, 1.0f, 12)};
    f.data.PointerList(f.colours, 32, entries, 2);
    f.Load();
    EXPECT_EQ(f.manager.FindColour("HUD_RED"), 0xFF0000FFu);
    // 0.5 linear is 187 through the curve.
    EXPECT_EQ(f.manager.FindColour("Mixed"), 0xFFFF00BBu);
    // Names match by exact case. A miss gives kDefaultColour, which is opaque magenta and so easy
    // to spot on screen.
    EXPECT_EQ(f.manager.FindColour("hud_red"), 0xFFFF00FFu);
    EXPECT_EQ(f.manager.FindColourNumber("Mixed"), 12);
    // A missing number is -1 because 0 is a number that an entry may carry.
    EXPECT_EQ(f.manager.FindColourNumber("Absent"), -1);
    EXPECT_EQ(f.manager.GetColour(1), 0xFFFF00BBu);
    // With two colours, index 2 is the first one past the end. It and the negative index below
    // both fall back to the default colour instead of reading outside the table.
    EXPECT_EQ(f.manager.GetColour(2), 0xFFFF00FFu);
    EXPECT_EQ(f.manager.GetColour(-1), 0xFFFF00FFu);
    ASSERT_EQ(f.manager.GetColourCount(), 2u);
    EXPECT_EQ(f.manager.GetColourTable()[0], 0xFF0000FFu);
    EXPECT_EQ(f.manager.GetColourTable()[1], 0xFFFF00BBu);
}

// Both tables are fixed arrays, so longer lists are cut: 72 colours keep C0 to C69. The style
// limit counts handles examined, not styles kept, so the null at index 3 uses up one of the 64 and
// 63 remain.
TEST(UIConfigManager, KeepsSeventyColoursAndSixtyFourStylesAndRebuildsOnEveryLoad)
{
    ConfigFixture f;
    std::vector<uint8_t*> entries;
    for (int i = 0; i < 72; ++i)
        entries.push_back(f.Colour(("C" + std::to_string(i)).c_str(), 0.0f, 0.0f, 0.0f, 1.0f, i));
    f.data.PointerList(f.colours, 32, entries.data(), 72);
    std::vector<uint8_t*> styles;
    for (int i = 0; i < 66; ++i)
        styles.push_back(i == 3 ? nullptr : f.data.Record(128));
    f.data.HandleList(f.config, 140, styles.data(), 66);
    f.Load();
    EXPECT_EQ(f.manager.colourCount, 70u);
    EXPECT_EQ(f.manager.FindColourNumber("C69"), 69);
    EXPECT_EQ(f.manager.FindColourNumber("C70"), -1);
    // 64 handles examined, one of them null.
    EXPECT_EQ(f.manager.GetFontStyleCount(), 63u);
    // Null handles leave no gap: styles[4] moves down into slot 3. An index into fontStyles is
    // therefore not always the index in the record's list.
    EXPECT_EQ(f.manager.fontStyles[3].offset, f.data.HandleOf(styles[4]).offset);
    // A later load starts every table from empty.
    ASSERT_TRUE(f.manager.Load(10, 9, f.env));
    // The counts are the same as after the first load, so nothing was appended to the old
    // contents.
    EXPECT_EQ(f.manager.GetColourCount(), 70u);
    EXPECT_EQ(f.manager.coloursACount, 70u);
    EXPECT_EQ(f.manager.GetFontStyleCount(), 63u);
}

// Statuses 2 and 3 both mean not yet: Load returns false and leaves loadState at 1, so the caller
// can simply ask again later. Once the status is 0 and the record is in place, the same call
// completes.
TEST(UIConfigManager, LoadWaitsWhileTheRequestIsBusy)
{
    ConfigFixture f;
    f.manager.loadState = 1;
    for (uint32_t busy : {2u, 3u})
    {
        f.manager.requestStatus = busy;
        EXPECT_FALSE(f.manager.Load(10, 9, f.env));
        EXPECT_EQ(f.manager.loadState, 1u);
    }
    f.manager.requestStatus = 0;
    f.manager.record = f.data.HandleOf(f.config);
    EXPECT_TRUE(f.manager.Load(10, 9, f.env));
    EXPECT_TRUE(f.manager.IsLoaded());
}

TEST(UIConfigManager, ARequestFinishedWithoutItsRecordEndsTheWait)
{
    // A world without the configuration bundle: the request ends, the record never answers.
    ConfigFixture f;
    f.manager.loadState = 1;
    // Status 3 alone would keep Load waiting, as in the test before. What ends the wait is the
    // request's own state, set to complete on the next line.
    f.manager.requestStatus = 3;
    f.manager.request.state = Contract::StateComplete;
    EXPECT_TRUE(f.manager.Load(10, 9, f.env));
    EXPECT_TRUE(f.manager.IsLoaded());
    // Loaded does not imply a record: the tables are empty and lookups give their defaults, so
    // callers need no separate check.
    EXPECT_EQ(f.manager.GetColourCount(), 0u);
    EXPECT_EQ(f.manager.GetFontStyleCount(), 0u);
    EXPECT_EQ(f.manager.FindColour("Any"), 0xFFFF00FFu);
    EXPECT_TRUE(f.manager.Load(10, 9, f.env)) << "and stays loaded";
}

// The expected values agree with a canvas of 1280 by 720. At 1024x768 the height of 720 covers 960
// units of width, and (1280 - 960) / 2 = 160; at 1280x800 it covers 1152, giving 64. For the
// portrait 720x1280, 1280 / 0.5625 is about 2275.6, and (2275.6 - 720) / 2 is cut to 777.
TEST(UIConfigManager, AspectCorrectionCases)
{
    const struct
    {
        uint32_t w, h;
        int32_t left, right, top, bottom;
    } cases[] = {
        {1024, 768, 160, -160, 0, 0},
        {1280, 800, 64, -64, 0, 0},
        {720, 1280, 0, 0, -777, 777},
        {1920, 1080, 0, 0, 0, 0},
        {1280, 720, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A new struct for each case is needed: a size that calls for no correction on an axis
        // leaves that axis as it was, so a shared one would carry 160 from the first row into the
        // later ones.
        HudAspectCorrection hud;
        UIConfigManager::ComputeAspectCorrection(hud, c.w, c.h);
        EXPECT_EQ(hud.computedLeft, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(hud.computedRight, c.right) << c.w << "x" << c.h;
        EXPECT_EQ(hud.computedTop, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(hud.computedBottom, c.bottom) << c.w << "x" << c.h;
    }
}

// The correction builds up over screen changes. 1024x768 sets left and right, 1920x1080 changes
// nothing, and 720x1280 adds top and bottom while left stays at 160.
TEST(UIConfigManager, UpdatePublishesTheCorrectionAndKeepsItAcrossSixteenByNine)
{
    ConfigFixture f;
    f.env.screenWidth = 1024;
    f.env.screenHeight = 768;
    f.Load();
    f.manager.Update(f.env, nullptr);
    EXPECT_EQ(f.manager.hudAspectCorrection.Left, 160);
    EXPECT_EQ(f.manager.hudAspectCorrection.Right, -160);
    f.env.screenWidth = 1920;
    f.env.screenHeight = 1080;
    f.manager.Update(f.env, nullptr);
    EXPECT_EQ(f.manager.hudAspectCorrection.Left, 160);
    EXPECT_EQ(f.manager.hudAspectCorrection.Right, -160);
    f.env.screenWidth = 720;
    f.env.screenHeight = 1280;
    f.manager.Update(f.env, nullptr);
    EXPECT_EQ(f.manager.hudAspectCorrection.Left, 160);
    EXPECT_EQ(f.manager.hudAspectCorrection.Top, -777);
    EXPECT_EQ(f.manager.hudAspectCorrection.Bottom, 777);
    // A reshaped main camera publishes zeros and leaves the computed values.
    UICameraManager cameras;
    // The main camera is chosen by hand here, since only its reshaped flag matters to Update.
    cameras.Initialise(&f.manager);
    cameras.mapEntries[0].reshaped = 1;
    cameras.mainCamera = &cameras.mapEntries[0];
    f.manager.Update(f.env, &cameras);
    const HudAspectCorrection& h = f.manager.hudAspectCorrection;
    EXPECT_EQ(h.Left, 0);
    EXPECT_EQ(h.Right, 0);
    EXPECT_EQ(h.Top, 0);
    EXPECT_EQ(h.Bottom, 0);
    // Only the four published values were cleared. The computed ones are still there to publish
    // again.
    EXPECT_EQ(h.computedLeft, 160);
    EXPECT_EQ(h.computedBottom, 777);
}

// A style record with a different value in nearly every field, so that a read from a wrong offset
// shows up in the checks. The tests below change single fields of it.
uint8_t* FontStyleRecord(UIRecordBuilder& data)
{
    uint8_t* s = data.Record(128);
    B::U32(s, 16, 0x1234);
    B::F32(s, 32, 1.5f);
    // Floats 36 to 48 are green and come out as secondColour; the main colour is stored later, at
    // 68 to 80, and is red.
    B::F32(s, 36, 0.0f);
    B::F32(s, 40, 1.0f);
    B::F32(s, 44, 0.0f);
    B::F32(s, 48, 1.0f);
    B::F32(s, 52, 2.5f);
    B::F32(s, 56, 3.5f);
    // Two fonts side by side: the one at 60 is for normal use and the one at 64 for low
    // definition.
    B::U32(s, 60, 11);
    B::U32(s, 64, 22);
    B::F32(s, 68, 1.0f);
    B::F32(s, 72, 0.0f);
    B::F32(s, 76, 0.0f);
    B::F32(s, 80, 1.0f);
    B::F32(s, 84, 24.0f);
    B::F32(s, 88, 4.5f);
    B::F32(s, 92, 5.5f);
    // An angle in degrees. The resolved slant is its tangent, so 45 becomes 1.
    B::F32(s, 108, 45.0f);
    B::U32(s, 112, 3);
    s[120] = 1;
    s[121] = 2;
    return s;
}

// Resolves the same record three times: as built, in low definition, and with a pointer at 116. A
// zero there gives a null pointer with flags 0; a set one comes with the flags 0x1000000.
TEST(UIConfigManager, ResolveFontStyleCopiesTheRecord)
{
    UIRecordBuilder data;
    uint8_t* s = FontStyleRecord(data);
    UIEnvironment env;
    FontStyle out;
    UIConfigManager::ResolveFontStyle(s, out, env);
    EXPECT_EQ(out.valid, 1);
    EXPECT_EQ(out.font, 11u);
    EXPECT_FLOAT_EQ(out.size, 24.0f);
    EXPECT_EQ(out.colour, 0xFF0000FFu);
    EXPECT_EQ(out.secondColour, 0xFF00FF00u);
    EXPECT_EQ(out.alignment, 4u);
    EXPECT_EQ(out.wrap, 0);
    EXPECT_FLOAT_EQ(out.float32, 1.5f);
    EXPECT_FLOAT_EQ(out.float52, 2.5f);
    EXPECT_FLOAT_EQ(out.float56, 3.5f);
    EXPECT_FLOAT_EQ(out.float88, 4.5f);
    EXPECT_FLOAT_EQ(out.float92, 5.5f);
    EXPECT_NEAR(out.slant, 1.0f, 1e-6f);
    EXPECT_EQ(out.byte120, 1);
    EXPECT_EQ(out.byte121, 2);
    EXPECT_EQ(out.last, -1);
    EXPECT_EQ(out.pointer, nullptr);
    EXPECT_EQ(out.pointerFlags, 0u);
    env.lowDefinition = 1;
    UIConfigManager::ResolveFontStyle(s, out, env);
    EXPECT_EQ(out.font, 22u);
    B::Ptr(s, 116, s);
    UIConfigManager::ResolveFontStyle(s, out, env);
    EXPECT_EQ(out.pointer, s);
    EXPECT_EQ(out.pointerFlags, 0x1000000u);
}

// The record's alignment codes are not the renderer's: code 3 becomes 4, for example. Codes 0 and
// 1 share alignment 0 and differ only in wrap, which code 1 alone turns on.
TEST(UIConfigManager, AlignmentCodesMap)
{
    UIRecordBuilder data;
    uint8_t* s = FontStyleRecord(data);
    const uint32_t expected[8] = {0, 0, 1, 4, 2, 3, 5, 6};
    for (uint32_t code = 0; code < 8; ++code)
    {
        B::U32(s, 112, code);
        FontStyle out;
        UIConfigManager::ResolveFontStyle(s, out, UIEnvironment());
        EXPECT_EQ(out.alignment, expected[code]) << code;
        EXPECT_EQ(out.wrap, code == 1 ? 1 : 0) << code;
    }
}

// An override entry holds float32 at 32, the two fonts at 36 and 40, the size at 44, its language
// at 48 and float92 at 52. The fields it does not hold, such as float52 and the colours, keep the
// style's own values.
TEST(UIConfigManager, LanguageOverrideReplacesFontSizeAndTwoFloatsButNotColours)
{
    UIRecordBuilder data;
    uint8_t* s = FontStyleRecord(data);
    uint8_t* other = data.Record(64);
    B::U32(other, 48, 3);
    B::U32(other, 36, 99);
    uint8_t* match = data.Record(64);
    B::F32(match, 32, 7.0f);
    B::U32(match, 36, 33);
    B::U32(match, 40, 44);
    B::F32(match, 44, 18.0f);
    B::U32(match, 48, 6);
    B::F32(match, 52, 8.0f);
    // A second entry for language 6. Font 33, not 55, is expected, so the first match in the list
    // wins.
    uint8_t* later = data.Record(64);
    B::U32(later, 48, 6);
    B::U32(later, 36, 55);
    uint8_t* overrides[3] = {other, match, later};
    data.PointerList(s, 96, overrides, 3);
    UIEnvironment env;
    env.languageSetting = 6;
    FontStyle out;
    UIConfigManager::ResolveFontStyle(s, out, env);
    EXPECT_EQ(out.font, 33u);
    EXPECT_FLOAT_EQ(out.size, 18.0f);
    EXPECT_FLOAT_EQ(out.float32, 7.0f);
    EXPECT_FLOAT_EQ(out.float92, 8.0f);
    EXPECT_FLOAT_EQ(out.float52, 2.5f);
    EXPECT_EQ(out.colour, 0xFF0000FFu);
    EXPECT_EQ(out.secondColour, 0xFF00FF00u);
    // Low definition is applied to the override as well: its second font, 44, is taken, not the
    // style's 22.
    env.lowDefinition = 1;
    UIConfigManager::ResolveFontStyle(s, out, env);
    EXPECT_EQ(out.font, 44u);
}

// An untouched style has valid 0 and a resolved one has 1, so this flag tells them apart; `last`
// is -1 in both and cannot.
TEST(UIConfigManager, DefaultFontStyleIsNotValid)
{
    const FontStyle s;
    EXPECT_EQ(s.valid, 0);
    EXPECT_FLOAT_EQ(s.float88, 30.0f);
    EXPECT_EQ(s.last, -1);
    EXPECT_EQ(s.font, 0u);
    EXPECT_FLOAT_EQ(s.size, 0.0f);
}

// A language entry has its name at 40, its id at 64 and three flag bytes: 68 goes to languageFlag,
// 69 to subtitlesFlag and 70 is what GetLanguageFlag70 answers. The two entries have opposite
// flags, so each switch of language must change all three.
TEST(UIConfigManager, LanguageTableFlagsAndCode)
{
    ConfigFixture f;
    uint8_t* table = f.data.Record(48);
    uint8_t* english = f.data.Record(80);
    f.data.Text(english, 40, "enGB");
    B::U32(english, 64, 1);
    english[68] = 1;
    english[69] = 0;
    english[70] = 0;
    uint8_t* german = f.data.Record(80);
    f.data.Text(german, 40, "deDE");
    B::U32(german, 64, 6);
    german[68] = 0;
    german[69] = 1;
    german[70] = 1;
    uint8_t* entries[2] = {english, german};
    f.data.PointerList(table, 32, entries, 2);
    f.data.Handle(f.config, 64, table);
    f.Load();
    // No Update has run yet. The English entry has 0 here, so a freshly loaded manager is not
    // answering for language 1.
    EXPECT_EQ(f.manager.GetLanguageFlag70(), 1);
    f.env.languageSetting = 6;
    f.manager.Update(f.env, nullptr);
    EXPECT_EQ(f.manager.subtitlesFlag, 1);
    EXPECT_EQ(f.manager.languageFlag, 0);
    EXPECT_EQ(f.manager.GetLanguageFlag70(), 1);
    // The code packs the four letters of the name with the first in the top byte: d, e, D, E are
    // 64, 65, 44, 45.
    EXPECT_EQ(f.manager.GetLanguageCode(6), 0x64654445u);
    // The name is looked up by the id passed in; the current language is still 6.
    EXPECT_STREQ(f.manager.GetLanguageName(1), "enGB");
    f.env.languageSetting = 1;
    f.manager.Update(f.env, nullptr);
    EXPECT_EQ(f.manager.subtitlesFlag, 0);
    EXPECT_EQ(f.manager.languageFlag, 1);
    EXPECT_EQ(f.manager.GetLanguageFlag70(), 0);
    EXPECT_EQ(f.manager.FindLanguageEntry(6).offset, f.data.HandleOf(german).offset);
    EXPECT_TRUE(f.manager.FindLanguageEntry(9).IsNull());
}

// The loader's answer for the builder's one resource: the sites in the set were filled by its
// imports, any other site by none.
std::set<uint64_t> g_filledSites;
// FilledSites is a plain function with no state of its own, so the test tells it through these
// globals which resource and which sites to answer for.
const ResourceEntry* g_filledOwner = nullptr;

// Sets `known` every time, so a null result means that no import filled the site, not that the
// answer is missing. A filled site answers with the owner itself, because all the builder's
// records live in one resource.
const ResourceEntry* FilledSites(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    *known = true;
    return owner == g_filledOwner && handleSite && g_filledSites.count(site) != 0 ? owner : nullptr;
}

// A handle's entry word counts only if an import filled its site; otherwise it is just bytes from
// the file, and following it would read an arbitrary place. Each unfilled handle must act like a
// null one.
TEST(UIConfigManager, AHandleNoImportFilledIsNeverFollowed)
{
    ConfigFixture f;
    const DovResource::THandle config = f.data.HandleOf(f.config);
    g_filledOwner = config.entry.Get();
    // The colour table's handle is declared filled, so one good path stays open beside the bad
    // ones.
    g_filledSites = {config.offset + 40};
    ScopedImportSiteLookup lookup(FilledSites);
    uint8_t* entries[1] = {f.Colour("HUD_RED", 1.0f, 0.0f, 0.0f, 1.0f, 7)};
    f.data.PointerList(f.colours, 32, entries, 1);
    uint8_t* styles[3] = {f.data.Record(128), f.data.Record(128), f.data.Record(128)};
    f.data.HandleList(f.config, 140, styles, 3);
    // The style array's offset within the resource, worked out from the pointer that HandleList
    // has just stored at 140. It has to come after that call.
    const uint32_t array = uint32_t(UIRecord::Pointer(f.config, 140) - config.entry->Main());
    g_filledSites.insert(array);
    // Handles take 8 bytes, so this is the third style. The second, at array + 8, is left out of
    // the set on purpose.
    g_filledSites.insert(array + 16);
    // The file's bytes where an entry word should be: the second style, the camera list, the
    // input record and the language table.
    B::U32(UIRecord::Pointer(f.config, 140), 8, 0x0BADF00Du);
    for (uint32_t at : {32u, 56u, 64u})
    {
        // Both words of the handle are filled, the entry word and the offset 16, so it does not
        // look null and only the site lookup can reject it.
        B::U32(f.config, at, 0x0BADF00Du);
        B::U32(f.config, at + 4, 16);
    }
    f.Load();
    EXPECT_EQ(f.manager.FindColour("HUD_RED"), 0xFF0000FFu) << "the colour table an import filled";
    EXPECT_EQ(f.manager.FindColourNumber("HUD_RED"), 7);
    ASSERT_EQ(f.manager.GetFontStyleCount(), 2u);
    // The rejected second style is skipped like a null, and the third moves into slot 1.
    EXPECT_EQ(f.manager.fontStyles[1].offset, f.data.HandleOf(styles[2]).offset);
    EXPECT_TRUE(f.manager.GetRecordHandle(32).IsNull());
    EXPECT_EQ(f.manager.GetRecordHandle(40).offset, f.data.HandleOf(f.colours).offset);
    EXPECT_TRUE(f.manager.GetInputItemsHandle().IsNull());
    EXPECT_TRUE(f.manager.GetInputTextHandle().IsNull());
    EXPECT_EQ(f.manager.FindInputEntry(1, 77), 0u);
    EXPECT_EQ(f.manager.GetLanguageName(1), nullptr);
    EXPECT_TRUE(f.manager.FindLanguageEntry(1).IsNull());
    f.env.languageSetting = 1;
    f.manager.Update(f.env, nullptr);
    // With the language table out of reach there is no entry for language 1, and the flags read as
    // 0.
    EXPECT_EQ(f.manager.subtitlesFlag, 0);
    EXPECT_EQ(f.manager.GetLanguageFlag70(), 0);
}

// The record is used whole or not at all. Even with 147 bytes, one short of the last field's end,
// the colour handle at 40 is ignored although it lies well inside.
TEST(UIConfigManager, ARecordShorterThanItsFieldsIsNotRead)
{
    ConfigFixture f;
    uint8_t* entries[1] = {f.Colour("HUD_RED", 1.0f, 0.0f, 0.0f, 1.0f, 7)};
    f.data.PointerList(f.colours, 32, entries, 1);
    const uint32_t pairs[2] = {5, 50};
    f.data.WordList(f.config, 104, pairs, 2);
    B::U32(f.config, 108, 1); // one pair of two words
    // Past the resource's end the bytes are not the record's: a style list that names nothing.
    B::U32(f.config, 140, 0x10);
    B::U32(f.config, 144, 9);
    DovResource::THandle config = f.data.HandleOf(f.config);
    ResourceEntry* entry = config.entry.Get();
    const uint32_t whole = entry->size[MAIN];
    for (uint32_t bytes : {0u, 40u, 147u})
    {
        SCOPED_TRACE(bytes);
        // Shrinks the resource so that exactly `bytes` bytes remain from the record's start. The
        // data stays in memory, so a missing size check would show up as values being read.
        entry->size[MAIN] = config.offset + bytes;
        f.Load();
        EXPECT_EQ(f.manager.GetColourCount(), 0u);
        EXPECT_EQ(f.manager.FindColour("HUD_RED"), UIConfigManager::kDefaultColour);
        EXPECT_EQ(f.manager.GetFontStyleCount(), 0u);
        EXPECT_EQ(f.manager.FindPair(5), 0u);
        EXPECT_TRUE(f.manager.GetRecordHandle(40).IsNull());
        // Config() gives a null handle here, so Record() gives null too; callers must allow for
        // that even when IsLoaded() is true.
        EXPECT_EQ(f.manager.Record(), nullptr);
    }
    // The whole record, with the bad list taken out, is read.
    entry->size[MAIN] = whole;
    // The count must be cleared before the record is accepted again, or the load would follow the
    // list's address 0x10.
    B::U32(f.config, 144, 0);
    f.Load();
    EXPECT_EQ(f.manager.FindColour("HUD_RED"), 0xFF0000FFu);
    EXPECT_EQ(f.manager.FindPair(5), (uint64_t(50) << 32) | 5u);
}

// FindPair returns the value in the high half and the key in the low half, so key 9 with value 90
// is 90 << 32 | 9, and 0 stands for no match.
TEST(UIConfigManager, PairsAndInputEntries)
{
    ConfigFixture f;
    const uint32_t pairs[4] = {5, 50, 9, 90};
    f.data.WordList(f.config, 104, pairs, 4);
    // The count at 108 is in pairs, while the list was written as four words.
    f.data.U32(f.config, 108, 2);
    uint8_t* input = f.data.Record(64);
    uint8_t* listHolder = f.data.Record(48);
    uint8_t* entry = f.data.Record(48);
    const uint64_t id = 0x1122334455667788ull;
    std::memcpy(entry + 32, &id, 8);
    B::U32(entry, 40, 77);
    f.data.PointerList(listHolder, 32, &entry, 1);
    // The list pointer at 44 of the input record is list 2. The other lists stay null and answer
    // 0. An entry in a list has its 64-bit id at 32 and its key at 40.
    B::Ptr(input, 44, listHolder);
    f.data.Handle(f.config, 56, input);
    f.Load();
    EXPECT_EQ(f.manager.FindPair(9), (uint64_t(90) << 32) | 9u);
    EXPECT_EQ(f.manager.FindPair(7), 0u);
    EXPECT_EQ(f.manager.FindInputEntry(2, 77), id);
    EXPECT_EQ(f.manager.FindInputEntry(1, 77), 0u);
    EXPECT_EQ(f.manager.FindInputEntry(3, 77), 0u);
}

// Checks each property's type code, arity and description, then the getters' answers, then the two
// named root objects. The rows with arity 0 are plain data members; the others are reached through
// getters.
TEST(UIConfigManager, RegistersItsBindings)
{
    // Memory first, then the heap in it, then the bindings that use the heap. They are destroyed
    // in the reverse order, so each outlives what depends on it.
    CallerBlock block{256 * 1024};
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), 256 * 1024));
    auto bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
    UIConfigManager manager;
    manager.Initialise(bindings.get());
    using T = DovBinding::EBindingValueType;
    const struct
    {
        const char* type;
        const char* property;
        T code;
        uint32_t arity;
        const char* description;
    } cases[] = {
        {"UIConfigManager", "IsHighDef", T::Bool, 0, "Is the UI in high definition mode"},
        {"UIConfigManager", "NumberOfMonitors", T::Int32, 0, "How many monitors are being displayed?"},
        {"UIConfigManager", "Platform", T::TextPointer, 0, "Platform we're running on"},
        {"UIConfigManager", "IsPlatformPC", T::Bool, 0, "Is the platform we're running on PC"},
        {"UIConfigManager", "IsPlatformX360", T::Bool, 0, "Is the platform we're running on X360"},
        {"UIConfigManager", "IsPlatformPS3", T::Bool, 0, "Is the platform we're running on PS3"},
        {"UIConfigManager", "WhiteTexture", T::Texture, 1, "The default white texture of the UI"},
        {"UIConfigManager", "IsEnglish", T::Bool, 1, "Is the UI in English"},
        {"UIConfigManager", "IsTraditionalChinese", T::Bool, 1, "Is the UI in Tradition Chinese"},
        {"UIConfigManager", "IsJapanese", T::Bool, 1, "Is the UI in Japanese"},
        {"UIConfigManager", "IsGerman", T::Bool, 1, "Is the UI in German"},
        {"UIConfigManager", "IsRussian", T::Bool, 1, "Is the UI in Russian"},
        {"UIConfigManager", "HudAspectCorrection", T::Record, 0, "The HUD aspect correction"},
        {"HudAspectCorrection", "Left", T::Int32, 0, "Aspect correction for HUD elements on the left side of the screen."},
        {"HudAspectCorrection", "Right", T::Int32, 0, "Aspect correction for HUD elements on the right side of the screen."},
        {"HudAspectCorrection", "Top", T::Int32, 0, "Aspect correction for HUD elements on the top of the screen."},
        {"HudAspectCorrection", "Bottom", T::Int32, 0, "Aspect correction for HUD elements on the bottom of the screen."},
        {"ComplianceTermsBindingWrapper", "Value", T::StringId, 2, "the string"},
    };
    for (const auto& c : cases)
    {
        const auto* type = bindings->FindType(StringCrc32(c.type));
        // An ASSERT, since the next lines would dereference a null type or property.
        ASSERT_NE(type, nullptr) << c.type;
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(c.property));
        ASSERT_NE(p, nullptr) << c.property;
        EXPECT_EQ(p->valueCode, c.code) << c.property;
        EXPECT_EQ(p->arity, c.arity) << c.property;
        EXPECT_STREQ(p->description, c.description) << c.property;
    }
    // The language getters answer for the language setting of the last update.
    const auto* configType = bindings->FindType(StringCrc32("UIConfigManager"));
    // Languages 1 and 2 both count as English, and 3 matches none of the five getters.
    const struct
    {
        uint32_t language;
        uint8_t english, chinese, japanese, german, russian;
    } languages[] = {{1, 1, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0}, {6, 0, 0, 0, 1, 0},
                     {7, 0, 0, 0, 0, 1}, {11, 0, 0, 1, 0, 0}, {12, 0, 1, 0, 0, 0}, {3, 0, 0, 0, 0, 0}};
    for (const auto& l : languages)
    {
        UIEnvironment env;
        env.languageSetting = l.language;
        // Nothing has been loaded: Update takes over the language setting even without a record.
        manager.Update(env, nullptr);
        const char* names[5] = {"IsEnglish", "IsTraditionalChinese", "IsJapanese", "IsGerman", "IsRussian"};
        const uint8_t expected[5] = {l.english, l.chinese, l.japanese, l.german, l.russian};
        for (int i = 0; i < 5; ++i)
        {
            const auto* p = DovBinding::BindingManager::FindProperty(configType, StringCrc32(names[i]));
            // Starts at 9, which is neither expected answer, so a getter that writes nothing is
            // caught.
            uint8_t out = 9;
            ASSERT_TRUE(bindings->CallGetter(&manager, &out, 1, p->location, 0));
            EXPECT_EQ(out, expected[i]) << names[i] << " " << l.language;
        }
    }
    EXPECT_STREQ(bindings->FindType(StringCrc32("UIConfigManager"))->description,
                 "Provides configuration information on which the entire UI will run");
    EXPECT_STREQ(bindings->FindType(StringCrc32("HudAspectCorrection"))->description,
                 "Provides HUD aspect ratio correction information.");
    const auto* root = bindings->FindObject(StringCrc32("UIConfig"));
    ASSERT_NE(root, nullptr);
    // The bindings hold the manager's own address, and further down that of its complianceTerms
    // member, so a registered manager must not be moved or destroyed while they are in use.
    EXPECT_EQ(root->object, &manager);
    EXPECT_STREQ(root->description, "The current configuration of the UI");
    const auto* terms = bindings->FindObject(StringCrc32("ComplianceTerm"));
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->object, &manager.complianceTerms);
    EXPECT_STREQ(terms->description, "ComplianceTerm");
    EXPECT_EQ(terms->type, bindings->FindType(StringCrc32("ComplianceTermsBindingWrapper")));
}
} // namespace
