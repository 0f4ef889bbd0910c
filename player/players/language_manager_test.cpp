/*
 * Tests the language manager from construction through loading, language change and block moves to
 * the text that each format code gives. The fixture builds a loader rig, a binding manager and a
 * system module whose SKU language the tests set. No real bundle is read: StartLoading or Update
 * makes the request, FinishLoad writes the result by hand, and the next Update takes it in. The
 * formatting tests then run tables of inputs against a small English text set whose placeholders
 * show where each argument went. The number separators are shared state, so TearDown puts them
 * back.
 */
#include "player/players/language_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_directory_test_support.h"
#include "app/modules/module_handle.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "core/text/number_format.h"
#include "core/time/date_time.h"
#include "player/system_module.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"
#include "resource/localised_text_test_support.h"

namespace
{
using localised_text_test::Texts;

// The slot texts of a test language: every placeholder shows where its argument went.
Texts EnglishTexts()
{
    // Two slot ids, 114007 and 367019, have no text here, so their slots stay null even after a
    // full load.
    Texts t = {
        {114004, u"."},
        {114005, u","},
        {114006, u"%1%%"},
        {114009, u"$%1"},
        {747005, u"FREE %1"},
        {747000, u"%1 km/h"},
        {8416, u"%1 mph"},
        {180020, u"R%1"},
        {180021, u"N"},
        {114010, u"%1/%2/%3"},
        {114011, u"%1h%2m%3s"},
        {559149, u"%1:%2"},
        {114013, u"%1'%2\"%3"},
        {232285, u"%1.%2s"},
        {114018, u"1 min %1"},
        {114019, u"%1 min %2"},
        {568207, u"%1 hour and %2 minute"},
        {568208, u"1 hour %1 minutes"},
        {568209, u"%1 hours 1 minute"},
        {568210, u"%1 hours %2 minutes"},
        {747726, u"%1:%2:%3"},
        {747727, u"%1:%2:%3 day"},
        {747728, u"%1:%2:%3 other"},
        {180174, u"-"},
        {114020, u"%1 m"},
        {114021, u"%1 metres"},
        {114025, u"%1 yd"},
        {114026, u"%1 yards"},
        {114022, u"%1 km"},
        {114023, u"%1 kilometres"},
        {114027, u"%1 mi"},
        {114028, u"%1 miles"},
        {815116, u"<%1>"},
        {249985, u"%1 kg"},
        {249984, u"%1 lb"},
        {411309, u"Year %1 zero"},
        {257725, u"(%1; %2; %3)"},
        {568573, u"%1 bounty"},
    };
    const char16_t* ordinals[] = {u"1st", u"2nd", u"3rd", u"4th", u"5th", u"6th", u"7th", u"8th"};
    const char16_t* names[] = {u"English", u"French", u"German", u"Italian",
                               u"Spanish", u"Dutch",  u"Swedish", u"Danish"};
    // Consecutive ids fill consecutive slots: the ordinals land in slots 25 to 32 and the language
    // names in slots 33 to 40.
    for (uint32_t i = 0; i < 8; ++i)
    {
        t.push_back({367000 + i, ordinals[i]});
        t.push_back({224013 + i, names[i]});
    }
    // The manager finds ids by binary search, so the table must ascend; the list above is in slot
    // order, where 8416 comes after 747000.
    std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return t;
}

// Turns a missing entry into a visible marker, so a null entry and an entry with empty text
// compare as different results.
std::u16string Text(const LocalisedTextEntry* entry)
{
    return entry != nullptr ? std::u16string(entry->text.Get()) : u"<null>";
}

// Each test gets a constructed manager with nothing loaded yet, so a test can choose the SKU
// language before it starts the first load.
class LanguageManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start());
        heapBlock.resize(256 * 1024);
        // The heap has to be ready before the binding manager, which is given its address in the
        // next step.
        ASSERT_TRUE(heap.Init(heapBlock.data(), uint32_t(heapBlock.size())));
        bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
        system = std::make_unique<SystemModule>();
        // Language 1 is the starting point; a test of another language changes this field, and the
        // manager sees it at its next SkuLanguage call.
        system->skuSelection.currentLanguage = 1;
        systemHandle = ModuleHandle(system.get());
        // SkuLanguage finds the system module through this directory slot. The handle is a fixture
        // member, so it lives as long as the test that uses it.
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
        language = std::make_unique<LanguageManager>();
        // The manager keeps the address of metricOption and Update copies it into metric. A test
        // that writes language->metric directly must therefore not call Update before it reads the
        // result.
        language->Construct({bindings.get(), &metricOption});
        // Language 3 is listed twice on purpose, so the tests can tell whether the first or the
        // last match is taken.
        descriptorItems = {&english, &german, &germanAgain};
        descriptors.items = descriptorItems.data();
        descriptors.count = uint32_t(descriptorItems.size());
    }
    void TearDown() override
    {
        // ResolveSlots changes separators that outlive the manager, and a text set without
        // separators leaves them alone. After the German test they would be '.' and ',', and later
        // tests would see "1.234,50" where they expect "1,234.50".
        SetGroupSeparator(u',');
        SetDecimalPoint(u'.');
    }

    // Ends the load in flight with the texts placed by `place`, as the loader would.
    void FinishLoad(localised_text_test::LoadedTexts& place, const std::vector<uint8_t>& image)
    {
        const DovResource::THandle handle = place.Place(image);
        language->loadRequest.state = Contract::StateComplete;
        language->loadStatus = place.sound ? LoadStatusDone : LoadStatusFailed;
        language->loadedHandle = place.sound ? handle : DovResource::THandle();
    }
    // Also works when an earlier Update has already started the load: StartLoading then does
    // nothing and the pending request is finished here. A failing ASSERT leaves only this helper,
    // and the calling test goes on.
    void LoadEnglish()
    {
        language->StartLoading(&descriptors, 1);
        FinishLoad(englishPlace, localised_text_test::Image(1, EnglishTexts()));
        language->Update(&descriptors);
        ASSERT_EQ(language->state, 3u);
        ASSERT_NE(language->texts, nullptr);
    }
    std::u16string Float(float value, uint32_t code)
    {
        // The preset text separates two outcomes: a code the function does not handle leaves
        // "untouched", while a handled code with no slot text gives an empty string.
        FixedWideStringN<128> out(u"untouched");
        language->FormatFloatValue(out, value, code);
        return out.GetText();
    }
    std::u16string Int(int32_t value, uint32_t code)
    {
        FixedWideStringN<128> out(u"untouched");
        language->FormatIntegerValue(out, value, code);
        return out.GetText();
    }

    // Members are destroyed in reverse order, so the manager goes before the bindings it
    // registered with, and the bindings go before the heap they were given.
    loader_test::ManagerRig rig;
    ModuleDirectorySnapshot snapshot;
    std::vector<uint8_t> heapBlock;
    MemoryHeap heap;
    std::unique_ptr<DovBinding::BindingManager> bindings;
    std::unique_ptr<SystemModule> system;
    ModuleHandle systemHandle;
    uint8_t metricOption = 1;
    std::unique_ptr<LanguageManager> language;
    LanguageDescriptor english = {1, "EN", "English"};
    LanguageDescriptor german = {3, "DE_OLD", "Old"};
    LanguageDescriptor germanAgain = {3, "DE", "Deutsch"};
    std::vector<const LanguageDescriptor*> descriptorItems;
    LanguageDescriptorList descriptors;
    localised_text_test::LoadedTexts englishPlace;
    localised_text_test::LoadedTexts germanPlace;
};

TEST_F(LanguageManagerTest, ConstructionSlotsAndBindings)
{
    // Written out again instead of read from kSlotIds, so that a changed or reordered table fails
    // here.
    const uint32_t ids[56] = {114004, 114005, 114006, 114007, 114009, 747005, 747000, 8416,   180020, 180021,
                              114010, 114011, 559149, 114013, 232285, 114018, 114019, 568207, 568208, 568209,
                              568210, 747726, 747727, 747728, 180174, 367000, 367001, 367002, 367003, 367004,
                              367005, 367006, 367007, 224013, 224014, 224015, 224016, 224017, 224018, 224019,
                              224020, 367019, 114020, 114021, 114025, 114026, 114022, 114023, 114027, 114028,
                              815116, 249985, 249984, 411309, 257725, 568573};
    for (uint32_t i = 0; i < 56; ++i)
    {
        EXPECT_EQ(language->slotIds[i], ids[i]) << i;
        EXPECT_EQ(language->slotTexts[i], nullptr) << "unresolved before a load: " << i;
    }
    EXPECT_EQ(language->state, 0u);
    EXPECT_EQ(language->metric, 1);
    EXPECT_EQ(language->currentLanguage, 0u);
    EXPECT_EQ(language->requestedLanguage, 0u);
    EXPECT_EQ(language->texts, nullptr);
    EXPECT_EQ(language->reloadPending, 0);
    EXPECT_EQ(language->unloadList.state, Contract::StateIdle);
    EXPECT_EQ(std::u16string(language->emptyText.text.Get()), u"");
    // With null texts CurrentTexts returns before it asks the handle for data, so a lookup is
    // valid even before the first load.
    EXPECT_EQ(language->GetText(114004), nullptr) << "nothing before a load";
    EXPECT_EQ(language->LookUpString(114004), nullptr);

    const DovBinding::BindingTypeRecord* type = bindings->FindType(StringCrc32("LanguageManager"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Language Manager");
    const DovBinding::BindingPropertyRecord* isMetric =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("IsMetric"));
    ASSERT_NE(isMetric, nullptr);
    EXPECT_STREQ(isMetric->description, "Gets whether the player has chosen metric units (rather than imperial)");
    EXPECT_EQ(isMetric->valueCode, DovBinding::EBindingValueType::Bool);
    const DovBinding::BindingPropertyRecord* isEnglish =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("IsEnglish"));
    ASSERT_NE(isEnglish, nullptr);
    EXPECT_STREQ(isEnglish->description, "Gets whether the game is running in English (US) or not");
    const DovBinding::BindingObjectRecord* root = bindings->FindObject(StringCrc32("Language"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->description, "The language manager");
    EXPECT_EQ(root->object, language.get());

    // Read through paths, as the UI does.
    const auto read = [&](const char* text)
    {
        DovBinding::BindingPath path;
        path.Parse(text, bindings.get());
        DovBinding::BoolBindingReader reader(&path, bindings.get());
        // Neither 0 nor 1, so a read that wrote nothing would show up as 7.
        uint8_t out = 7;
        reader.Read(&out);
        return int(out);
    };
    EXPECT_EQ(read("Language.IsMetric"), 1);
    // The current language is 0 until texts are in, even though the SKU language is already 1.
    EXPECT_EQ(read("Language.IsEnglish"), 0);
    metricOption = 0;
    // Besides copying the option, this Update starts the first load, since LoadStep accepts the
    // kNotStarted state. LoadEnglish below then finishes that same request.
    language->Update(&descriptors);
    EXPECT_EQ(read("Language.IsMetric"), 0) << "the option is copied every frame";
    LoadEnglish();
    EXPECT_EQ(read("Language.IsEnglish"), 1);
}

TEST_F(LanguageManagerTest, LoadsTheSkuLanguagesBundle)
{
    system->skuSelection.currentLanguage = 3;
    // The SKU language 3 decides what is loaded; the 5 passed here is merely stored in
    // requestedLanguage. Using two different numbers shows which of them picks the bundle.
    EXPECT_TRUE(language->StartLoading(&descriptors, 5));
    EXPECT_EQ(language->state, 2u);
    EXPECT_EQ(language->requestedLanguage, 5u);
    EXPECT_EQ(language->loadRequest.state, Contract::StateWaiting) << "submitted";
    ASSERT_NE(language->loadRequest.loadList.head, nullptr);
    EXPECT_STREQ(language->loadRequest.loadList.head->name, "UI\\LANGUAGE\\DE.BNDL") << "the last match wins";
    ASSERT_NE(language->loadRequest.acquireList.head, nullptr);
    // The descriptor says "Deutsch" while the expected id is the hash of the lower-case name, so
    // letter case in the descriptor does not matter.
    EXPECT_EQ(language->loadRequest.acquireList.head->idLow, 0xDEB7F040u) << "CRC-32 of \"deutsch.lang\"";
    EXPECT_TRUE(language->StartLoading(&descriptors, 9)) << "always true";
    EXPECT_EQ(language->requestedLanguage, 5u) << "kept from the first request";
    EXPECT_EQ(language->state, 2u);

    // The request is still waiting, so LoadStep returns false and Update stops before it looks for
    // a language change.
    language->Update(&descriptors);
    EXPECT_EQ(language->state, 2u) << "still loading";
    EXPECT_EQ(language->texts, nullptr);
    // Already in ascending id order, as the search needs. Id 224014 is left out so that slot 34
    // has nothing to resolve to, next to slot 35, which does.
    Texts german = {{114004, u","}, {114005, u"."}, {224015, u"Deutsch"}};
    FinishLoad(germanPlace, localised_text_test::Image(3, german));
    language->Update(&descriptors);
    EXPECT_EQ(language->state, 3u);
    EXPECT_EQ(language->currentLanguage, 3u);
    EXPECT_FALSE(language->IsEnglish());
    EXPECT_EQ(language->GetLocaleWord(), 0x66724652u) << "'frFR', the locale of language 3";
    EXPECT_EQ(Text(language->slotTexts[35]), u"Deutsch");
    EXPECT_EQ(language->slotTexts[34], nullptr) << "an id the language lacks";
    // The separators swap for every later number.
    EXPECT_EQ(GetGroupSeparator(), u'.');
    EXPECT_EQ(GetDecimalPoint(), u',');
    // Code 12 writes two decimals, so 1234.5 shows both swapped separators in one string.
    EXPECT_EQ(Float(1234.5f, 12), u"1.234,50");
    EXPECT_EQ(Int(1234567, 13), u"1.234.567");
}

// The locale word of every language id: only "ll_rr" texts name a region; the others, and no
// language at all, give 0.
TEST_F(LanguageManagerTest, TheLocaleWordOfEachLanguage)
{
    EXPECT_EQ(language->GetLocaleWord(), 0u) << "nothing loaded";
    // Each word is four character codes, the first in the high byte. 0x7A685457 reads 7A 68 54 57,
    // which is 'zhTW'.
    const struct
    {
        uint32_t language;
        uint32_t word;
    } rows[] = {
        {0, 0},           {1, 0x656E5553u}, {2, 0x656E554Bu}, {3, 0x66724652u}, {4, 0},  {5, 0},  {6, 0},
        {7, 0},           {8, 0},           {9, 0},           {10, 0},          {11, 0}, {12, 0x7A685457u},
        {13, 0},          {14, 0},          {0xFFFFFFFFu, 0},
    };
    for (const auto& row : rows)
    {
        // Set directly, because GetLocaleWord depends on nothing but this field; no load is needed
        // for each row. The last row tries an id far outside the known languages.
        language->currentLanguage = row.language;
        EXPECT_EQ(language->GetLocaleWord(), row.word) << row.language;
    }
}

TEST_F(LanguageManagerTest, NumbersBeforeAnyLoadUseTheDefaultSeparators)
{
    EXPECT_EQ(Int(1234567, 13), u"1,234,567");
    EXPECT_EQ(Float(1.5f, 12), u"1.50");
    // A float has 24 significant bits and 1234567 takes 21 of them, so the quarter is held exactly
    // and the expected digits involve no rounding.
    EXPECT_EQ(Float(-1234567.25f, 12), u"-1,234,567.25");
    // The slot formats have no text yet: they write nothing.
    EXPECT_EQ(Float(50.0f, 16), u"");
    // A language without separator texts keeps the present ones.
    language->StartLoading(&descriptors, 1);
    // This text set holds one id, so slots 0 and 1 resolve to null and ResolveSlots leaves both
    // separators alone. The percent slot does resolve, and its "%%" becomes a single '%' after the
    // argument.
    FinishLoad(englishPlace, localised_text_test::Image(1, {{114006, u"%1%%"}}));
    language->Update(&descriptors);
    EXPECT_EQ(GetGroupSeparator(), u',');
    EXPECT_EQ(GetDecimalPoint(), u'.');
    EXPECT_EQ(Float(50.0f, 16), u"50%");
}

TEST_F(LanguageManagerTest, FindTextIsALowerBoundSearch)
{
    language->StartLoading(&descriptors, 1);
    FinishLoad(englishPlace, localised_text_test::Image(1, {{10, u"ten"}, {20, u"twenty"}, {30, u"thirty"},
                                                            {40, u"forty"}, {50, u"fifty"}}));
    language->Update(&descriptors);
    // The hits cover both ends and the middle. Searching 25 narrows [0,5) to [0,2), then to [2,2),
    // where ids[2] is 30 and not 25, so the result is null. 9 stops at index 0, while 51 runs to
    // the end of the table.
    const struct
    {
        uint32_t id;
        const char16_t* text;
    } cases[] = {{10, u"ten"},    {50, u"fifty"},  {30, u"thirty"}, {20, u"twenty"}, {40, u"forty"},
                 {25, u"<null>"}, {9, u"<null>"}, {51, u"<null>"}, {0, u"<null>"},  {0xFFFFFFFF, u"<null>"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Text(language->FindText(c.id)), c.text) << c.id;
        EXPECT_EQ(Text(language->GetText(c.id)), c.text) << c.id;
    }
    EXPECT_EQ(std::u16string(language->LookUpString(40)), u"forty");
    EXPECT_EQ(language->LookUpString(41), nullptr);
}

TEST_F(LanguageManagerTest, RefusedTextsAndMissingDescriptors)
{
    // The handler refused the texts: the load ends, nothing is found.
    std::vector<uint8_t> broken = localised_text_test::Image(1, EnglishTexts());
    // Two bytes off the end cut one char16_t from the image. The ASSERT on sound below confirms
    // that this is enough for the image to be refused, which the rest of the test builds on.
    broken.resize(broken.size() - 2);
    language->StartLoading(&descriptors, 1);
    FinishLoad(englishPlace, broken);
    ASSERT_FALSE(englishPlace.sound);
    language->Update(&descriptors);
    EXPECT_EQ(language->state, 3u);
    EXPECT_EQ(language->texts, nullptr);
    EXPECT_EQ(language->GetText(114004), nullptr);
    // With no texts to name a language, the current language is the SKU language that was asked
    // for.
    EXPECT_EQ(language->currentLanguage, 1u);
    language->Update(&descriptors);
    EXPECT_EQ(language->state, 3u) << "no reload without texts";

    // A language the configuration lacks loads English; without English the first descriptor.
    const struct
    {
        uint32_t sku;
        std::vector<const LanguageDescriptor*> items;
        const char* bundle; // null: no request at all
    } cases[] = {
        {7, {&german, &english}, "UI\\LANGUAGE\\EN.BNDL"},
        {7, {&german, &germanAgain}, "UI\\LANGUAGE\\DE_OLD.BNDL"},
        {7, {nullptr, &germanAgain}, "UI\\LANGUAGE\\DE.BNDL"},
        {1, {}, nullptr},
    };
    for (const auto& c : cases)
    {
        // A new manager for each row, because StartLoading does nothing once a manager has left
        // kNotStarted.
        LanguageManager manager;
        // An empty owner is allowed: nothing is registered with a binding manager, and Update
        // would leave metric as it is.
        manager.Construct({});
        system->skuSelection.currentLanguage = c.sku;
        LanguageDescriptorList list{c.items.data(), uint32_t(c.items.size())};
        manager.StartLoading(&list, 0);
        if (c.bundle == nullptr)
        {
            EXPECT_EQ(manager.loadRequest.loadList.head, nullptr);
        }
        else
        {
            ASSERT_NE(manager.loadRequest.loadList.head, nullptr) << c.bundle;
            EXPECT_STREQ(manager.loadRequest.loadList.head->name, c.bundle);
        }
    }

    // Names that do not fit: no request is made and the load ends without texts.
    const std::string longName(LanguageManager::kNameCapacity, 'X');
    LanguageDescriptor tooLong = {1, longName.c_str(), "English"};
    const LanguageDescriptor* items[] = {&tooLong};
    LanguageDescriptorList list{items, 1};
    LanguageManager manager;
    manager.Construct({});
    system->skuSelection.currentLanguage = 1;
    manager.StartLoading(&list, 1);
    EXPECT_EQ(manager.loadRequest.loadList.head, nullptr);
    // The refused names left a request marked complete with a failed status, so this one Update
    // reaches kLoaded with null texts.
    manager.Update(&list);
    EXPECT_EQ(manager.state, 3u);
    EXPECT_EQ(manager.GetText(114004), nullptr);
    // The longest names that fit are asked for whole.
    const std::string fits(LanguageManager::kNameCapacity - 1 - 17, 'Y');
    LanguageDescriptor justFits = {1, fits.c_str(), "English"};
    // The list points at this array, so replacing the element changes what the next manager reads.
    items[0] = &justFits;
    LanguageManager other;
    other.Construct({});
    other.StartLoading(&list, 1);
    ASSERT_NE(other.loadRequest.loadList.head, nullptr);
    EXPECT_EQ(std::string(other.loadRequest.loadList.head->name), "UI\\LANGUAGE\\" + fits + ".BNDL");
}

// Follows one change frame by frame: the unload goes out and the slots turn empty, the new load
// starts a frame later, the new texts arrive, and reloadPending clears once the unload has
// finished too.
TEST_F(LanguageManagerTest, ASkuLanguageChangeUnloadsAndLoadsAgain)
{
    LoadEnglish();
    EXPECT_TRUE(language->IsEnglish());
    language->Update(&descriptors);
    EXPECT_EQ(language->reloadPending, 0) << "no change, no reload";

    system->skuSelection.currentLanguage = 3;
    // One Update does the whole first step. LoadStep reports loaded texts, SKU language 3 differs
    // from the remembered 1, the idle unload list takes the old bundle, and texts and slots are
    // cleared.
    language->Update(&descriptors);
    EXPECT_EQ(language->reloadPending, 1);
    EXPECT_EQ(language->state, 1u);
    EXPECT_EQ(language->texts, nullptr);
    EXPECT_EQ(language->GetText(114004), nullptr);
    ASSERT_NE(language->unloadList.head, nullptr);
    EXPECT_STREQ(language->unloadList.head->name, "UI\\LANGUAGE\\EN.BNDL") << "the old bundle goes in that frame";
    EXPECT_EQ(language->unloadList.state, Contract::StateWaiting);
    for (uint32_t i = 0; i < LanguageManager::kSlotCount; ++i)
        EXPECT_EQ(language->slotTexts[i], &language->emptyText) << i;
    // An empty string rather than null, so a caller that draws slot texts has something valid
    // during the change.
    EXPECT_EQ(std::u16string(language->SlotText(13)), u"");
    EXPECT_EQ(std::u16string(language->SlotText(55)), u"");
    EXPECT_EQ(language->SlotText(56), nullptr) << "past the slots";
    EXPECT_TRUE(language->IsEnglish()) << "until the new texts are in";

    // The state was left at kLoadWanted, so LoadStep now asks for the new bundle, chosen by the
    // SKU language read at this moment.
    language->Update(&descriptors);
    EXPECT_EQ(language->state, 2u);
    ASSERT_NE(language->loadRequest.loadList.head, nullptr);
    EXPECT_STREQ(language->loadRequest.loadList.head->name, "UI\\LANGUAGE\\DE.BNDL");
    language->Update(&descriptors);
    EXPECT_EQ(language->state, 2u);

    FinishLoad(germanPlace, localised_text_test::Image(3, {{114004, u","}, {114005, u"."}}));
    language->Update(&descriptors);
    EXPECT_EQ(language->state, 3u);
    EXPECT_EQ(language->currentLanguage, 3u);
    EXPECT_FALSE(language->IsEnglish());
    // Nothing has completed the unload list, so Update returns before it can clear the flag. The
    // new texts are usable in the meantime, as the lookup below shows.
    EXPECT_EQ(language->reloadPending, 1) << "the unload is not done yet";
    EXPECT_EQ(Text(language->GetText(114004)), u",");
    // Finishes the unload by hand. The next Update resets the list to idle, finds the state at
    // kLoaded rather than kLoadWanted, and clears the flag.
    language->unloadList.state = Contract::StateComplete;
    language->Update(&descriptors);
    EXPECT_EQ(language->reloadPending, 0);
    EXPECT_EQ(language->unloadList.state, Contract::StateIdle);
    EXPECT_EQ(language->state, 3u);
    // The frame that ends the change must not unload again, or the German texts just loaded would
    // be lost.
    EXPECT_NE(language->texts, nullptr);
}

// Language 9 is served by the English texts, so currentLanguage becomes 1 while the SKU language
// stays 9. The manager compares 9 with the 9 it asked for; comparing with 1 would start a reload
// at each Update.
TEST_F(LanguageManagerTest, AFallbackLanguageDoesNotReloadEveryFrame)
{
    system->skuSelection.currentLanguage = 9;
    language->StartLoading(&descriptors, 9);
    FinishLoad(englishPlace, localised_text_test::Image(1, EnglishTexts()));
    for (int frame = 0; frame < 3; ++frame)
        language->Update(&descriptors);
    EXPECT_EQ(language->state, 3u);
    EXPECT_EQ(language->reloadPending, 0);
    EXPECT_EQ(language->unloadList.head, nullptr);
    EXPECT_EQ(language->currentLanguage, 1u);
}

// Moves the loaded texts as a relocation would, without telling the manager, and checks that the
// next lookup notices.
TEST_F(LanguageManagerTest, TextsFollowTheirBlockWhenItMoves)
{
    LoadEnglish();
    ResourceEntry* entry = language->loadedHandle.entry.Get();
    uint8_t* from = entry->Main();
    // The new place lies 4096 bytes further on in the same block, so the memory belongs to the
    // fixture before and after the move.
    uint8_t* to = englishPlace.block.Base() + 4096;
    const uint32_t size = entry->size[MAIN];
    std::memmove(to, from, size);
    // Overwrites the old copy, so that a pointer left behind reads junk instead of still valid
    // text. The image must not be longer than 4096 bytes, or this would also reach the start of
    // the new copy.
    std::memset(from, 0xBE, size);
    const uint32_t oldBases[4] = {entry->data[MAIN], 0, 0, 0};
    // The bases are 32-bit values, so the block has to lie at an address that fits in 32 bits.
    const uint32_t newBases[4] = {uint32_t(uintptr_t(to)), 0, 0, 0};
    const uint32_t sizes[4] = {size, 0, 0, 0};
    // The texts hold pointers into their own block. These are corrected for the new base before
    // the entry's address changes, so the handle leads to a consistent table.
    englishPlace.type.RelocateWithin(oldBases, newBases, 0, to, 0, sizes);
    entry->data[MAIN] = newBases[0];
    EXPECT_EQ(Text(language->GetText(8416)), u"%1 mph");
    EXPECT_EQ(language->texts, reinterpret_cast<const LocalisedText*>(to));
    // 60 miles are about 96.56 km, and the speed formats cut the fraction. No Update has run since
    // the move; the lookup above refreshed the slots.
    EXPECT_EQ(Float(60.0f, 19), u"96 km/h") << "the slots were resolved again";
}

// Needs no fixture, since the substitution works on its arguments alone and has no use for a
// loaded language.
TEST(LocalisedArgumentsTest, Placeholders)
{
    FixedWideStringN<64> one(u"one"), two(u"two"), empty;
    const FixedWideString* arguments[] = {&one, &two, &empty};
    // In "%%1" the pair becomes one '%' and the 1 stays plain text. Arguments past the count are
    // dropped, so "%3" vanishes with a count of 2. A '%' before a character other than a digit or
    // '%', or at the end, is kept. "%1%2%1" would be the nine characters "onetwoone", but capacity
    // 8 leaves seven, "onetwoo", and the terminator.
    const struct
    {
        const char16_t* text;
        uint32_t count;
        uint32_t capacity;
        const char16_t* expect;
    } cases[] = {
        {u"%1 and %2", 2, 64, u"one and two"},
        {u"%2 before %1", 2, 64, u"two before one"},
        {u"100%%", 2, 64, u"100%"},
        {u"%%1", 2, 64, u"%1"},
        {u"a%0b%1", 2, 64, u"a"},
        {u"[%3][%4][%9]", 2, 64, u"[][][]"},
        {u"[%3]", 3, 64, u"[]"},
        {u"50% off%", 2, 64, u"50% off%"},
        {u"%x", 2, 64, u"%x"},
        {u"%1%2%1", 2, 8, u"onetwoo"},
        {u"abc", 2, 3, u"ab"},
        {u"%2", 2, 2, u"t"},
        {u"x%%", 2, 2, u"x"},
        {u"", 2, 8, u""},
        {nullptr, 2, 8, u""},
    };
    for (uint32_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        // The filler makes a missing terminator visible as '#' characters in the result. The zero
        // written first makes the buffer a valid empty string before it is wrapped.
        std::vector<char16_t> buffer(c.capacity, u'#');
        buffer[0] = 0;
        FixedWideString out(buffer.data(), c.capacity);
        SubstituteLocalisedArguments(out, c.text, arguments, c.count);
        EXPECT_EQ(std::u16string(out.GetText()), c.expect) << "case " << i;
        // The length stays below the capacity because one element is kept for the terminator.
        EXPECT_LT(out.GetLength(), c.capacity);
    }
    // An output that was given no buffer must be accepted and stay empty.
    FixedWideString none;
    SubstituteLocalisedArguments(none, u"abc", arguments, 2);
    EXPECT_EQ(none.GetLength(), 0u);
}

// Several codes cut the fraction instead of rounding. 1234.5678 gives 1,234.56, and -1234.9 gives
// -1,234, so the cut goes toward zero. The time codes round: 119.6 seconds become 120 and then "2
// min 00", not 1 minute and 60 seconds.
TEST_F(LanguageManagerTest, FloatCodes)
{
    LoadEnglish();
    // Code 18 cuts -0.5 to 0 and shows a price, while -1.5 shows the FREE text with an empty
    // argument, hence its trailing space. Code 19 shows a negative speed as 0 in both unit
    // systems. Its input is in miles per hour: 100 is unchanged in imperial, and 160.9 is cut to
    // 160 in metric.
    const struct
    {
        float value;
        // Codes 23 to 25 take metres and show them whole: 1499.5 rounds to 1,500, and 100 metres
        // are 109.4 yards, shown as 109. Codes 27 and 28 go on to kilometres or miles with one
        // decimal, so 1500 metres are 1.5 km or 0.93 miles, shown as 0.9.
        uint32_t code;
        uint8_t metric;
        // Code 29 keeps one significant digit of the whole distance: 1.53 km becomes 2, 37 becomes
        // 40, 1234 becomes 1,000 and 0.25 becomes 0. In miles 37 km is 22.99, shown as 20. Code 30
        // cuts to one decimal, so 7.67 miles are 7.6, and code 34 does the same with 176.37
        // pounds.
        const char16_t* expect;
    } cases[] = {
        {83.456f, 3, 1, u"1'23\"46"},
        {119.6f, 9, 1, u"2 min 00"},
        {1234.5678f, 12, 1, u"1,234.56"},
        {-1234.9f, 13, 1, u"-1,234"},
        {12.75f, 16, 1, u"12%"},
        {0.5f, 16, 1, u"0%"},
        {1234.9f, 17, 1, u"$1,234"},
        {1234.9f, 18, 1, u"$1,234"},
        {-0.5f, 18, 1, u"$0"},
        {-1.5f, 18, 1, u"FREE "},
        {100.0f, 19, 1, u"160 km/h"},
        {100.0f, 19, 0, u"100 mph"},
        {-20.0f, 19, 1, u"0 km/h"},
        {-20.0f, 19, 0, u"0 mph"},
        {100.0f, 23, 1, u"100 m"},
        {100.0f, 23, 0, u"109 yd"},
        {1499.5f, 23, 1, u"1,500 m"},
        {0.2f, 23, 1, u"0 m"},
        {100.0f, 24, 1, u"100 metres"},
        {100.0f, 24, 0, u"109 yards"},
        {99.6f, 25, 1, u"<100>"},
        {100.0f, 25, 0, u"<109>"},
        {1500.0f, 27, 1, u"1.5 km"},
        {1500.0f, 27, 0, u"0.9 mi"},
        {1500.0f, 28, 1, u"1.5 kilometres"},
        {1500.0f, 28, 0, u"0.9 miles"},
        {1530.0f, 29, 1, u"2 km"},
        {37000.0f, 29, 1, u"40 km"},
        {1234000.0f, 29, 1, u"1,000 km"},
        {250.0f, 29, 1, u"0 km"},
        {0.0f, 29, 1, u"0 km"},
        {37000.0f, 29, 0, u"20 mi"},
        {12345.0f, 30, 1, u"<12.3>"},
        {12345.0f, 30, 0, u"<7.6>"},
        {0.0f, 33, 1, u"Year  zero"},
        {1999.9f, 33, 1, u"1999"},
        {80.0f, 34, 1, u"80.0 kg"},
        {80.0f, 34, 0, u"176.3 lb"},
        {5.0f, 10, 1, u"untouched"},
        {5.0f, 35, 1, u"untouched"},
        {5.0f, 0, 1, u"untouched"},
    };
    for (const auto& c : cases)
    {
        // Written straight into the manager; Float does not call Update, so the fixture's option
        // cannot replace it before the format reads it.
        language->metric = c.metric;
        EXPECT_EQ(Float(c.value, c.code), c.expect) << c.code << " " << c.value << " metric " << int(c.metric);
    }
}

// The integer formats accept a different set of codes: 12, 18 and 34 work for floats but leave the
// output alone here, and 35 is the other way round.
TEST_F(LanguageManagerTest, IntegerCodes)
{
    LoadEnglish();
    // Code 20 has a text of its own for -1 and for 0 and writes other values as numbers. The text
    // for -1 appears with its "%1" still in it, because no substitution is done. Code 15 writes
    // the digits without separators, unlike code 13.
    const struct
    {
        int32_t value;
        uint32_t code;
        uint8_t metric;
        // Code 31 has texts for 1 to 8 and gives an empty string outside that range. Code 32 uses
        // slot 33 + (language - 1), so 3 reads slot 35, "German"; outside 1 to 8 it writes the
        // number, grouped as in 12,345. Code 33 writes a year without a separator and has a
        // special text for 0.
        const char16_t* expect;
    } cases[] = {
        {-1234567, 13, 1, u"-1,234,567"},
        {1234567, 15, 1, u"1234567"},
        {42, 16, 1, u"42%"},
        {9999, 17, 1, u"$9,999"},
        {100, 19, 1, u"160 km/h"},
        {100, 19, 0, u"100 mph"},
        {-1, 20, 1, u"R%1"},
        {0, 20, 1, u"N"},
        {4, 20, 1, u"4"},
        {1234, 20, 1, u"1,234"},
        {1, 31, 1, u"1st"},
        {8, 31, 1, u"8th"},
        {9, 31, 1, u""},
        {0, 31, 1, u""},
        {3, 32, 1, u"German"},
        {1, 32, 1, u"English"},
        {9, 32, 1, u"9"},
        {12345, 32, 1, u"12,345"},
        {0, 33, 1, u"Year  zero"},
        {2012, 33, 1, u"2012"},
        {0, 35, 1, u"0 bounty"},
        {25000, 35, 1, u"25,000 bounty"},
        {5, 12, 1, u"untouched"},
        {5, 18, 1, u"untouched"},
        {5, 34, 1, u"untouched"},
    };
    for (const auto& c : cases)
    {
        language->metric = c.metric;
        EXPECT_EQ(Int(c.value, c.code), c.expect) << c.code << " " << c.value;
    }
    FixedWideStringN<32> name;
    language->GetLanguageName(name, 8);
    EXPECT_EQ(std::u16string(name.GetText()), u"Danish");
    // The output still holds "Danish", so this also shows that the earlier text is replaced and
    // not added to.
    language->GetLanguageName(name, -3);
    EXPECT_EQ(std::u16string(name.GetText()), u"-3");
}

TEST_F(LanguageManagerTest, TimeFormats)
{
    LoadEnglish();
    using LM = LanguageManager;
    // Times are in microseconds, so s is one second and h is one hour; the 64-bit type keeps the
    // products below from overflowing.
    const int64_t s = 1000000;
    const int64_t h = 3600 * s;
    const auto race = [](LanguageManager& m, FixedWideString& out, int64_t us) { m.FormatRaceTime(out, us, false); };
    const auto split = [](LanguageManager& m, FixedWideString& out, int64_t us) { m.FormatRaceTime(out, us, true); };
    // The lambdas capture nothing, so they convert to plain function pointers and one table can
    // drive all the formats.
    const struct
    {
        void (*format)(LanguageManager&, FixedWideString&, int64_t);
        // Race times round to hundredths before they are split: 59999999 becomes 6000 hundredths
        // and so 1'00"00, not 0'60"00. Without the sign option a negative time reads like its
        // positive one; with it, zero counts as positive and gets "+". kNoTime shows dashes in the
        // race format and leaves the seconds and hours formats' output untouched.
        int64_t microseconds;
        uint8_t metric;
        // The hours format drops the seconds and does not wrap, so 125 hours stay 125:00. The time
        // of day does wrap: 33 hours and a minute read 09:01:00. The metric flag also chooses its
        // clock: with 0 the hours run to 12, so hour 0 shows 12, hour 13 shows 1, and the hour
        // loses its leading zero.
        const char16_t* expect;
    } cases[] = {
        {race, 83456000, 1, u"1'23\"46"},
        {race, -83456000, 1, u"1'23\"46"},
        {race, 5 * 60 * s + 7 * s + 50000, 1, u"5'07\"05"},
        {race, 59999999, 1, u"1'00\"00"},
        {race, LM::kNoTime, 1, u"-'--\"--"},
        {split, -2500000, 1, u"-0'02\"50"},
        {split, 2500000, 1, u"+0'02\"50"},
        {split, 0, 1, u"+0'00\"00"},
        {split, LM::kNoTime, 1, u"-'--\"--"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeMed(o, us); }, -1, 1, u"#INV#"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeMed(o, us); }, 60 * s, 1, u"1 min 00"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeMed(o, us); }, 83 * s, 1, u"1 min 23"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeMed(o, us); }, 119600000, 1, u"2 min 00"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeMed(o, us); }, 59 * s, 1, u"0 min 59"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeMed(o, us); }, 754 * s, 1, u"12 min 34"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeSecs(o, us); }, 7250000, 1, u"7.25s"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeSecs(o, us); }, 12030000, 1, u"12.03s"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeSecs(o, us); }, LM::kNoTime, 1, u"untouched"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHours(o, us); }, 2 * h + 5 * 60 * s + 59 * s, 1,
         u"02:05"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHours(o, us); }, 125 * h, 1, u"125:00"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHours(o, us); }, LM::kNoTime, 1, u"untouched"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHrsMinsSecs(o, us); }, h + 2 * 60 * s + 3 * s, 1,
         u"01h02m03s"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHoursString(o, us); }, h + 30 * 60 * s, 1,
         u"1 hour 30 minutes"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHoursString(o, us); }, h, 1, u"1 hour 0 minutes"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHoursString(o, us); }, 3 * h + 60 * s, 1,
         u"3 hours 1 minute"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHoursString(o, us); }, 3 * h + 7 * 60 * s, 1,
         u"3 hours 7 minutes"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHoursString(o, us); }, 60 * s, 1,
         u"0 hours 1 minutes"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeHoursString(o, us); }, h + 60 * s, 1,
         u"1 hour and 1 minute"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeOfDay(o, us); }, 30 * 60 * s, 0, u"12:30:00 other"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeOfDay(o, us); }, 13 * h + 5 * 60 * s, 0,
         u"1:05:00 other"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeOfDay(o, us); }, 12 * h, 0, u"12:00:00 day"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeOfDay(o, us); }, 9 * h + 5 * 60 * s + 7 * s, 0,
         u"9:05:07 day"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeOfDay(o, us); }, 23 * h, 0, u"11:00:00 other"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeOfDay(o, us); }, 9 * h + 5 * 60 * s, 1,
         u"09:05:00"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeOfDay(o, us); }, 33 * h + 60 * s, 1, u"09:01:00"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeValue(o, us, 3); }, 83456000, 1, u"1'23\"46"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeValue(o, us, 9); }, 83 * s, 1, u"1 min 23"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatTimeValue(o, us, 4); }, 83 * s, 1, u"untouched"},
        {[](LM& m, FixedWideString& o, int64_t us) { m.FormatDefaultTime(o, us); }, 83456000, 1, u"1'23\"46"},
    };
    for (const auto& c : cases)
    {
        language->metric = c.metric;
        // Made anew for each row, so "untouched" can only mean that this row's format wrote
        // nothing.
        FixedWideStringN<128> out(u"untouched");
        c.format(*language, out, c.microseconds);
        EXPECT_EQ(std::u16string(out.GetText()), c.expect) << c.microseconds;
    }
    // The interface names lead to the same formats.
    DovBinding::ILocalisedTextSource& source = *language;
    // One output serves all the calls below, so each format also has to replace the text of the
    // one before it.
    FixedWideStringN<64> out;
    source.FormatMediumTime(out, 754 * s);
    EXPECT_EQ(std::u16string(out.GetText()), u"12 min 34");
    source.FormatSeconds(out, 7250000);
    EXPECT_EQ(std::u16string(out.GetText()), u"7.25s");
    source.FormatHours(out, 2 * h);
    EXPECT_EQ(std::u16string(out.GetText()), u"02:00");
    // The single microsecond over two hours must vanish and not disturb the zeros.
    source.FormatHoursMinutesSeconds(out, 2 * h + 1);
    EXPECT_EQ(std::u16string(out.GetText()), u"02h00m00s");
    source.FormatHoursString(out, 2 * h);
    EXPECT_EQ(std::u16string(out.GetText()), u"2 hours 0 minutes");
}

TEST_F(LanguageManagerTest, DatesAndVectors)
{
    LoadEnglish();
    DateTime date;
    // The value is 15414 whole days of 86400 seconds, so the date carries no time of day.
    date.SetUnixTime(1331769600); // 2012-03-15 00:00 UTC
    FixedWideStringN<64> out(u"untouched");
    language->FormatDate(out, date);
    EXPECT_EQ(std::u16string(out.GetText()), u"15/03/2012");
    out.Assign(u"untouched");
    language->FormatDateValue(out, date, 35);
    EXPECT_EQ(std::u16string(out.GetText()), u"untouched");
    language->FormatDateValue(out, date, 36);
    EXPECT_EQ(std::u16string(out.GetText()), u"15/03/2012");
    // Cleared first; otherwise the equal text from the call before would hide a format that wrote
    // nothing.
    out.Assign(u"");
    language->FormatDefaultDate(out, date);
    EXPECT_EQ(std::u16string(out.GetText()), u"15/03/2012");
    // Each component is cut toward zero and grouped like other numbers: 1234.9 gives 1,234 and
    // -2.5 gives -2.
    language->FormatVector(out, 1234.9f, -2.5f, 0.0f);
    EXPECT_EQ(std::u16string(out.GetText()), u"(1,234; -2; 0)");
    KoMathVPU::Vector3 v = {};
    v.x = 1.0f;
    v.y = 2.0f;
    v.z = 3.75f;
    // Goes through the interface to reach the overload that takes a vector object, which passes
    // its three components on to the other one.
    static_cast<DovBinding::ILocalisedTextSource&>(*language).FormatVector(out, v);
    EXPECT_EQ(std::u16string(out.GetText()), u"(1; 2; 3)");
    // Cut to the output's capacity.
    FixedWideStringN<6> small;
    // Six elements hold five characters and the terminator, so "(1; 2; 3)" stops after "(1; 2".
    language->FormatVector(small, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(std::u16string(small.GetText()), u"(1; 2");
}
} // namespace

namespace
{
// The bindings below read these fields by offset, so each type must match its registered value
// type: 64 bits for the time, a float for the distance and a 32-bit id for the text.
struct Lap
{
    int64_t time;
    float metres;
    uint32_t textId;
};

// Runs the whole path the UI takes: a path text is parsed, the reader fetches the field's value,
// and the language manager turns it into text according to the format named in brackets.
TEST_F(LanguageManagerTest, TheFormattedTextReaderFormatsThroughIt)
{
    LoadEnglish();
    using Type = DovBinding::EBindingValueType;
    ASSERT_TRUE(bindings->RegisterType("Lap", sizeof(Lap), ""));
    ASSERT_TRUE(bindings->RegisterField("Lap", "Time", nullptr, offsetof(Lap, time), 1, Type::TimeMicroseconds, 0, ""));
    ASSERT_TRUE(bindings->RegisterField("Lap", "Metres", nullptr, offsetof(Lap, metres), 1, Type::Float, 0, ""));
    ASSERT_TRUE(bindings->RegisterField("Lap", "Text", nullptr, offsetof(Lap, textId), 1, Type::StringId, 0, ""));
    // Each value suits several formats: the time has minutes and a fraction, 1500 metres differ
    // clearly between the unit systems, and 8416 is the id of a text with a placeholder.
    Lap lap = {83456000, 1500.0f, 8416};
    ASSERT_TRUE(bindings->RegisterObject("Lap", "Lap", &lap, ""));
    const auto read = [&](const char* text)
    {
        DovBinding::BindingPath path;
        path.Parse(text, bindings.get());
        // The reader takes the manager as its source of localised text, so the calls arrive
        // through the interface's names for the formats.
        DovBinding::FormattedTextBindingReader reader(&path, bindings.get(), language.get());
        FixedWideStringN<64> out(u"old");
        reader.Read(out, 0);
        return std::u16string(out.GetText());
    };
    // Without a format name the default time format applies. An unknown name, tried below, gives
    // the same result instead of an empty text.
    EXPECT_EQ(read("Lap.Time"), u"1'23\"46");
    EXPECT_EQ(read("Lap.Time(TIME:MED)"), u"1 min 23");
    EXPECT_EQ(read("Lap.Time(TIME:SPLIT)"), u"+1'23\"46");
    EXPECT_EQ(read("Lap.Time(TIME:UNKNOWN)"), u"1'23\"46");
    EXPECT_EQ(read("Lap.Metres(DIST:LONG)"), u"1.5 km");
    // A text id is looked up and shown as it stands; no arguments are filled in, so the
    // placeholder remains.
    EXPECT_EQ(read("Lap.Text"), u"%1 mph");
    // The reader created by the next call must follow the new unit choice: 1500 metres are 0.93
    // miles, cut to 0.9.
    language->metric = 0;
    EXPECT_EQ(read("Lap.Metres(DIST:LONG)"), u"0.9 mi");
}
} // namespace
