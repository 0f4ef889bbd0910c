#include "world/model_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>

#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_manager.h"

using DovResource::THandle;

namespace
{
// A surface list in low memory: one resource entry whose MAIN block holds the library at 0 and
// everything it names behind it; handles are {that entry, offset}.
class ModelLibraryTest : public testing::Test
{
protected:
    static constexpr uint32_t kLibrary = 0;
    static constexpr uint32_t kTable = 64;
    static constexpr uint32_t kEntries = 128; // two entries of 96 bytes
    static constexpr uint32_t kSets = 512;    // base and alternate sets, 64 bytes each
    static constexpr uint32_t kFractions = 1024;
    static constexpr uint32_t kInfo = 1280;   // information records, 48 bytes each
    static constexpr uint32_t kInner = 1536;
    // Model handles are only compared: any offset in the block names a distinct model.
    static constexpr uint32_t kModels = 2048;
    static constexpr uint32_t kBlockBytes = 4096;

    void SetUp() override
    {
        std::memset(block.Base(), 0, block.Size());
        entry = new (block.Base()) ResourceEntry();
        main = block.Base() + 256;
        entry->data[MAIN] = uint32_t(uintptr_t(main));
        entry->size[MAIN] = kBlockBytes;
        Handle(kLibrary + 32, 0); // barrier: entry 0
        Handle(kLibrary + 40, kEntries + 96); // default: entry 1
        Word(kLibrary + 48, Address(kTable));
        Word(kLibrary + 52, 2);
        for (uint32_t e = 0; e < 2; ++e)
        {
            const uint32_t at = kEntries + 96 * e;
            Handle(kTable + 8 * e, at);
            const float vector[4] = {1.0f + e, 2.0f, 3.0f, 4.0f};
            std::memcpy(main + at + 32, vector, sizeof vector);
            Handle(at + 48, Model(e, 10));
            Handle(at + 56, Model(e, 11));
            Word(at + 64, Address(kFractions + 64 * e));
            Word(at + 68, Address(kSets + 128 * e));
            Word(at + 72, Address(kSets + 128 * e + 64));
            for (uint32_t k = 0; k < 4; ++k)
                Handle(kFractions + 64 * e + 32 + 8 * k, Model(e, 20 + k));
            for (uint32_t s = 0; s < 2; ++s)
            {
                const uint32_t set = kSets + 128 * e + 64 * s;
                Handle(set + 32, kInfo + 96 * e + 48 * s);
                for (uint32_t level = 0; level < 3; ++level)
                    Handle(set + 40 + 8 * level, Model(e, 3 * s + level));
                const uint32_t info = kInfo + 96 * e + 48 * s;
                const float values[2] = {100.0f * e + 10.0f * s + 1.0f, 100.0f * e + 10.0f * s + 2.0f};
                std::memcpy(main + info + 32, values, sizeof values);
                Word(info + 40, Address(kInner));
                Word(info + 44, 700 + 10 * e + s);
            }
        }
        const float inner[2] = {0.5f, 0.25f};
        std::memcpy(main + kInner + 32, inner, sizeof inner);
        THandle library;
        library.entry = entry;
        library.offset = kLibrary;
        models.environmentValue = &environmentValue;
        ASSERT_TRUE(models.Init(library));
    }
    THandle Library() const
    {
        THandle library;
        library.entry = entry;
        library.offset = kLibrary;
        return library;
    }

    static uint32_t Model(uint32_t entryIndex, uint32_t which) { return kModels + 256 * entryIndex + 8 * which; }
    uint32_t Address(uint32_t offset) const { return uint32_t(uintptr_t(main + offset)); }
    void Word(uint32_t at, uint32_t v) { std::memcpy(main + at, &v, 4); }
    void Handle(uint32_t at, uint32_t offset)
    {
        THandle h;
        h.entry = entry;
        h.offset = offset;
        std::memcpy(main + at, &h, sizeof h);
        importSites.insert(at);
    }
    uint32_t OffsetOf(const THandle& h) const { return h.IsNull() ? 0xFFFFFFFFu : h.offset; }
    void Empty(uint32_t at) { std::memset(main + at, 0, 8); }
    void Alternate(float value, uint8_t enabled)
    {
        environmentValue = value;
        models.alternateEnabled = enabled;
    }

    loader_test::LowBlock block{1 << 14};
    // The handle sites the block's imports fill, as the loader would tell them.
    std::set<uint32_t> importSites;
    ResourceEntry* entry = nullptr;
    uint8_t* main = nullptr;
    float environmentValue = 0.0f;
    ModelLibrary models;
};
} // namespace

TEST_F(ModelLibraryTest, InitTakesTheFallbackFromTheDefaultEntrysBaseSet)
{
    EXPECT_EQ(OffsetOf(models.fallback), kInfo + 96u) << "entry 1, base set";
    EXPECT_EQ(models.alternateEnabled, 0);
    EXPECT_EQ(models.GetEntryCount(), 2u);
    KoMathVPU::Vector4 v;
    models.GetEntryVector(&v, 1);
    EXPECT_FLOAT_EQ(v.x, 2.0f);
    EXPECT_FLOAT_EQ(v.w, 4.0f);
    THandle h;
    models.GetFirstExtraModel(&h, 1);
    EXPECT_EQ(OffsetOf(h), Model(1, 10));
    models.GetSecondExtraModel(&h, 0);
    EXPECT_EQ(OffsetOf(h), Model(0, 11));
}

TEST_F(ModelLibraryTest, AlternateSetsNeedTheValueAboveTwoTenthsAndTheWorldsFlag)
{
    struct Case
    {
        const char* what;
        float value;
        uint8_t enabled;
        uint8_t forceBase;
        bool alternate;
    };
    const Case cases[] = {
        {"0.2 itself", 0.2f, 1, 0, false},
        {"just above", 0.21f, 1, 0, true},
        {"not enabled", 0.9f, 0, 0, false},
        {"forced base", 0.9f, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        Alternate(c.value, c.enabled);
        EXPECT_EQ(models.IsAlternateActive(), c.value > 0.2f && c.enabled != 0) << c.what;
        THandle h;
        uint32_t kind = 99;
        models.SelectLodModel(&h, 0, 1, c.forceBase, &kind);
        EXPECT_EQ(OffsetOf(h), c.alternate ? Model(0, 4) : Model(0, 1)) << c.what;
        EXPECT_EQ(kind, c.alternate ? 2u : 1u) << c.what;
        models.SelectModel(&h, 0, c.forceBase);
        EXPECT_EQ(OffsetOf(h), c.alternate ? Model(0, 5) : Model(0, 2)) << c.what << ": level 2";
        ModelLibrary::ModelInfo info;
        models.SelectModelInfo(&info, 0, c.forceBase);
        EXPECT_FLOAT_EQ(info.values[0], c.alternate ? 12.0f : 2.0f) << c.what << ": the f32 at 36 first";
        EXPECT_FLOAT_EQ(info.values[1], c.alternate ? 11.0f : 1.0f) << c.what;
        EXPECT_FLOAT_EQ(info.values[2], 0.5f) << c.what;
        EXPECT_FLOAT_EQ(info.values[3], 0.25f) << c.what;
        EXPECT_EQ(info.word, c.alternate ? 701u : 700u) << c.what;
    }
}

TEST_F(ModelLibraryTest, LodSelectionFallsBackToBaseAndLevelTwoIsEmpty)
{
    Alternate(1.0f, 1);
    THandle h;
    uint32_t kind = 99;
    models.SelectLodModel(&h, 0, 2, 0, &kind);
    EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(kind, 1u);
    Alternate(0.0f, 0);
    models.SelectLodModel(&h, 0, 2, 0, &kind);
    EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(kind, 1u);

    // The alternate level-0 model empty: the base one, kind by the single-level flag.
    Alternate(1.0f, 1);
    Empty(kSets + 64 + 40);
    models.SelectLodModel(&h, 0, 0, 0, &kind);
    EXPECT_EQ(OffsetOf(h), Model(0, 0));
    EXPECT_EQ(kind, 1u);
    main[kEntries + 80] = 1;
    models.SelectLodModel(&h, 0, 0, 0, &kind);
    EXPECT_EQ(OffsetOf(h), Model(0, 0));
    EXPECT_EQ(kind, 0u);
}

TEST_F(ModelLibraryTest, InformationFallsBackToTheLibrarysFallback)
{
    Empty(kSets + 32); // entry 0's base information handle
    ModelLibrary::ModelInfo info;
    models.SelectModelInfo(&info, 0, 0);
    EXPECT_EQ(info.word, 710u) << "the default entry's base record";
    EXPECT_FLOAT_EQ(info.values[0], 102.0f);
}

TEST_F(ModelLibraryTest, FractionsPickByStrictThresholds)
{
    const struct
    {
        float fraction;
        uint32_t slot;
    } cases[] = {{1.0f, 0}, {0.6f, 1}, {0.3f, 3}, {0.1f, 2}, {0.75f, 1}, {0.25f, 2}, {0.5f, 3},
                 {std::nanf(""), 2}};
    for (const auto& c : cases)
    {
        THandle h;
        models.SelectModelByFraction(&h, c.fraction, 1);
        EXPECT_EQ(OffsetOf(h), Model(1, 20 + c.slot)) << c.fraction;
    }
}

TEST_F(ModelLibraryTest, AnIndexPastTheTableGivesEmptyHandles)
{
    THandle h;
    uint32_t kind = 99;
    models.SelectLodModel(&h, 2, 0, 0, &kind);
    EXPECT_TRUE(h.IsNull());
    models.SelectModel(&h, 127, 0);
    EXPECT_TRUE(h.IsNull());
    models.SelectModelByFraction(&h, 1.0f, 2);
    EXPECT_TRUE(h.IsNull());
    models.GetFirstExtraModel(&h, 2);
    EXPECT_TRUE(h.IsNull());
    ModelLibrary::ModelInfo info;
    models.SelectModelInfo(&info, 5, 0);
    EXPECT_EQ(info.word, 710u) << "the fallback still answers";
}

TEST_F(ModelLibraryTest, ASurfaceListWhoseHeadOrTableLeavesItsBlockIsNotTaken)
{
    struct Case
    {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"the block ends inside the head", [&] { entry->size[MAIN] = 55; }},
        {"a count past the block", [&] { Word(kLibrary + 52, (kBlockBytes - kTable) / 8 + 1); }},
        {"a huge count", [&] { Word(kLibrary + 52, 0x80000000u); }},
        {"a table before the block", [&] { Word(kLibrary + 48, Address(0) - 8); }},
        {"a table past the block", [&] { Word(kLibrary + 48, Address(kBlockBytes + 8)); }},
    };
    for (const Case& c : cases)
    {
        SetUp();
        c.spoil();
        ModelLibrary fresh;
        EXPECT_FALSE(fresh.Init(Library())) << c.what;
        EXPECT_FALSE(fresh.HasData()) << c.what;
        EXPECT_EQ(fresh.GetEntryCount(), 0u) << c.what;
        EXPECT_EQ(fresh.GetEntry(0), nullptr) << c.what;
        // A list taken before it was spoiled reads nothing outside its block either.
        EXPECT_EQ(models.GetEntry(0), nullptr) << c.what;
    }
    // The table may end exactly at the end of the block.
    SetUp();
    Word(kLibrary + 52, (kBlockBytes - kTable) / 8);
    ModelLibrary full;
    EXPECT_TRUE(full.Init(Library()));
    // A list taken again starts with the alternate models off, whatever the last world set.
    full.alternateEnabled = 1;
    EXPECT_TRUE(full.Init(Library()));
    EXPECT_EQ(full.alternateEnabled, 0);
}

// The fixture whose imports the lookup answers for.
const std::set<uint32_t>* g_importSites = nullptr;
const ResourceEntry* g_importEntry = nullptr;

const ResourceEntry* FixtureImports(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    *known = true;
    return owner == g_importEntry && handleSite && g_importSites->count(site) != 0 ? g_importEntry : nullptr;
}

TEST_F(ModelLibraryTest, AHandleNoImportFilledIsNeverFollowed)
{
    g_importSites = &importSites;
    g_importEntry = entry;
    ScopedImportSiteLookup lookup(FixtureImports);
    // What the file held where the default's entry word should be: no import names the site.
    const uint32_t garbage[2] = {0x0BADF00Du, kEntries + 96};
    std::memcpy(main + kLibrary + 40, garbage, sizeof garbage);
    importSites.erase(kLibrary + 40);
    // And a model handle of entry 0 the same way, and entry 1's table handle naming another entry.
    std::memcpy(main + kEntries + 48, garbage, sizeof garbage);
    importSites.erase(kEntries + 48);
    static_assert(sizeof(ResourceEntry) <= 128);
    ResourceEntry* other = new (block.Base() + 128) ResourceEntry();
    other->data[MAIN] = entry->data[MAIN];
    other->size[MAIN] = entry->size[MAIN];
    THandle elsewhere;
    elsewhere.entry = other;
    elsewhere.offset = kEntries + 96;
    std::memcpy(main + kTable + 8, &elsewhere, sizeof elsewhere);
    ASSERT_TRUE(models.Init(Library()));
    EXPECT_TRUE(models.fallback.IsNull()) << "no default entry, so no fallback";
    EXPECT_EQ(models.GetNamedEntry(40), nullptr);
    THandle h;
    models.GetFirstExtraModel(&h, 0);
    EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(models.GetEntry(1), nullptr) << "a handle whose entry is not the import's";
    // The handles the imports filled are read as before.
    models.GetSecondExtraModel(&h, 0);
    EXPECT_EQ(OffsetOf(h), Model(0, 11));
    models.SelectModel(&h, 0, 0);
    EXPECT_EQ(OffsetOf(h), Model(0, 2));
    ModelLibrary::ModelInfo info;
    models.SelectModelInfo(&info, 0, 0);
    EXPECT_FLOAT_EQ(info.values[0], 2.0f);
}

// The fixture's imports, with some sites filled from a second resource.
const ResourceEntry* g_otherEntry = nullptr;
const std::set<uint32_t>* g_otherSites = nullptr;

const ResourceEntry* FixtureImportsWithOther(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    *known = true;
    if (owner == g_importEntry && handleSite && g_otherSites->count(site) != 0)
        return g_otherEntry;
    return FixtureImports(owner, site, handleSite, known);
}

// An entry or information handle whose import names a resource of another type than the surface
// list's is not followed (the log says so once for the site); one of the list's own type is, and
// the model handles the library only hands on are not its to judge.
TEST_F(ModelLibraryTest, ARecordHandleToAResourceOfAnotherTypeIsNotFollowed)
{
    loader_test::CountingType surfaces(0x80, 0);
    loader_test::CountingType textures(0x1, 0);
    entry->handler = &surfaces;
    ResourceEntry* other = new (block.Base() + 128) ResourceEntry();
    other->data[MAIN] = entry->data[MAIN];
    other->size[MAIN] = entry->size[MAIN];
    other->id = ResourceId{0x1234, 0x5678};
    entry->id = ResourceId{0x42, 0};
    std::set<uint32_t> otherSites;
    g_importSites = &importSites;
    g_importEntry = entry;
    g_otherEntry = other;
    g_otherSites = &otherSites;
    ScopedImportSiteLookup lookup(FixtureImportsWithOther);
    auto pointAtOther = [&](uint32_t at, uint32_t offset) {
        THandle h;
        h.entry = other;
        h.offset = offset;
        std::memcpy(main + at, &h, sizeof h);
        otherSites.insert(at);
    };
    // Entry 0's table handle, entry 1's base set's information handle and entry 0's level-2
    // model handle all name the other resource.
    pointAtOther(kTable, kEntries);
    const uint32_t infoSite = kSets + 128 * 1 + 32;
    pointAtOther(infoSite, kInfo + 96 + 48); // the alternate set's record: 112 at 36
    pointAtOther(kSets + 40 + 16, Model(0, 2));

    for (const uint32_t type : {0x1u, 0x80u})
    {
        SCOPED_TRACE(type);
        other->handler = type == 0x80 ? &surfaces : &textures;
        testing::internal::CaptureStderr();
        const uint8_t* first = models.GetEntry(0);
        const uint8_t* again = models.GetEntry(0);
        ModelLibrary::ModelInfo info;
        models.SelectModelInfo(&info, 1, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        THandle h;
        models.SelectModel(&h, 1, 0);
        EXPECT_EQ(OffsetOf(h), Model(1, 2)) << "entry 1 is read as before";
        if (type == 0x80)
        {
            EXPECT_EQ(first, main + kEntries);
            EXPECT_EQ(again, main + kEntries);
            EXPECT_FLOAT_EQ(info.values[0], 112.0f);
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(again, nullptr);
        // Entry 1's own information record is refused: the library's fallback answers, which
        // is entry 1's base set's information as Init took it.
        EXPECT_FLOAT_EQ(info.values[0], 102.0f);
        const std::string entryLine =
            "ResourceManager: resource 0x0000000000000042 (type 0x80) names resource 0x0000567800001234 of type 0x1 at "
            "byte 64, where one of type 0x80 belongs; the handle is not used\n";
        const std::string infoLine =
            "ResourceManager: resource 0x0000000000000042 (type 0x80) names resource 0x0000567800001234 of type 0x1 at "
            "byte " + std::to_string(infoSite) + ", where one of type 0x80 belongs; the handle is not used\n";
        EXPECT_EQ(said, entryLine + infoLine) << "each site told once";
    }
    // A model handle of another type is handed on: what it names is the caller's to check.
    other->handler = &textures;
    THandle model;
    models.SelectModel(&model, 0, 0);
    EXPECT_EQ(model.entry.Get(), nullptr) << "entry 0 itself is refused";
    entry->handler = nullptr;
}

TEST_F(ModelLibraryTest, RecordsThatDoNotFitTheirBlockReadAsEmpty)
{
    // Entry 1 is the default; entry 0 takes the spoiling.
    const uint32_t entry0 = kEntries;
    THandle h;
    uint32_t kind = 0;
    // An entry handle whose record runs past the block.
    Handle(kTable, kBlockBytes - 40);
    EXPECT_EQ(models.GetEntry(0), nullptr);
    models.SelectLodModel(&h, 0, 0, 0, &kind);
    EXPECT_TRUE(h.IsNull());
    Handle(kTable, entry0);
    ASSERT_NE(models.GetEntry(0), nullptr);
    // A set pointer outside the block, and one whose set runs past it.
    Word(entry0 + 68, Address(kBlockBytes));
    models.SelectModel(&h, 0, 0);
    EXPECT_TRUE(h.IsNull());
    Word(entry0 + 68, Address(kBlockBytes - 32));
    models.SelectLodModel(&h, 0, 1, 0, &kind);
    EXPECT_TRUE(h.IsNull());
    // A fraction table past the block.
    Word(entry0 + 64, Address(kBlockBytes - 8));
    models.SelectModelByFraction(&h, 1.0f, 0);
    EXPECT_TRUE(h.IsNull());
    // An information record's inner pointer outside the block leaves its two values 0.
    Word(entry0 + 68, Address(kSets));
    Word(kInfo + 40, Address(kBlockBytes + 64));
    ModelLibrary::ModelInfo info;
    models.SelectModelInfo(&info, 0, 0);
    EXPECT_FLOAT_EQ(info.values[0], 2.0f);
    EXPECT_FLOAT_EQ(info.values[2], 0.0f);
    EXPECT_FLOAT_EQ(info.values[3], 0.0f);
    EXPECT_EQ(info.word, 700u);
}

TEST(ModelLibraryLevels, DistanceLevelsAndExceededThresholds)
{
    const float d[4] = {10.0f, 20.0f, 40.0f, 80.0f};
    uint32_t exceeded = 0;
    EXPECT_EQ(ModelLibrary::LevelForDistance(4, d, 10.0f, &exceeded), 0u);
    EXPECT_EQ(exceeded, 0u);
    EXPECT_EQ(ModelLibrary::LevelForDistance(4, d, 25.0f, &exceeded), 2u);
    EXPECT_EQ(exceeded, 3u);
    EXPECT_EQ(ModelLibrary::LevelForDistance(2, d, 25.0f, &exceeded), 8u) << "beyond every level below 2";
    EXPECT_EQ(ModelLibrary::LevelForDistance(0, d, 1.0f, &exceeded), 8u);
    EXPECT_EQ(ModelLibrary::LevelForDistance(5, d, 1.0f, &exceeded), 8u);
    EXPECT_EQ(ModelLibrary::LevelForDistance(4, d, 100.0f, &exceeded), 8u);
    EXPECT_EQ(exceeded, 15u);
}

// A crash table of its own: a second resource, 64 bytes, whose four handles its own imports fill,
// at whose start the import of the entry's fraction word points.
const ResourceEntry* g_tableEntry = nullptr;
const ResourceEntry* g_tableTarget = nullptr;
uint32_t g_fractionSite = 0;

const ResourceEntry* FixtureImportsWithTable(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    *known = true;
    if (owner == g_importEntry && !handleSite && site == g_fractionSite)
        return g_tableTarget;
    if (owner == g_tableEntry && handleSite && site >= 32 && site < 64 && site % 8 == 0)
        return g_importEntry;
    return FixtureImports(owner, site, handleSite, known);
}

TEST_F(ModelLibraryTest, AFractionTableOfItsOwnIsFollowedOnlyThroughTheImportThatPointsAtIt)
{
    uint8_t* tableData = block.Base() + 8192;
    ResourceEntry* table = new (block.Base() + 128) ResourceEntry();
    table->data[MAIN] = uint32_t(uintptr_t(tableData));
    table->size[MAIN] = 64;
    ResourceEntry* stranger = new (block.Base() + 192) ResourceEntry();
    stranger->data[MAIN] = table->data[MAIN];
    stranger->size[MAIN] = 64;
    // The table's models: 3001, 3002, 3003, 3004 of the surface list's entry.
    for (uint32_t k = 0; k < 4; ++k)
    {
        THandle h;
        h.entry = entry;
        h.offset = 3001 + k;
        std::memcpy(tableData + 32 + 8 * k, &h, sizeof h);
    }
    const uint32_t site = kEntries + 64; // entry 0's fraction word
    Word(site, uint32_t(uintptr_t(tableData)));
    g_importSites = &importSites;
    g_importEntry = entry;
    g_tableEntry = table;
    g_fractionSite = site;
    ScopedImportSiteLookup lookup(FixtureImportsWithTable);

    struct Case
    {
        const char* what;
        const ResourceEntry* target; // what the import at the word names
        uint32_t pointsAt;           // the word's offset into the table's data
        uint32_t tableBytes;
        bool followed;
    };
    const Case cases[] = {
        {"the import's resource, from its start", table, 0, 64, true},
        {"no import fills the word", nullptr, 0, 64, false},
        {"the import names another resource", stranger, 0, 64, false},
        {"the word points into the resource, not at its start", table, 8, 64, false},
        {"a table too short for its four handles", table, 0, 63, false},
    };
    for (const Case& c : cases)
    {
        g_tableTarget = c.target;
        stranger->data[MAIN] = c.target == stranger ? table->data[MAIN] + 1024 : table->data[MAIN];
        table->size[MAIN] = c.tableBytes;
        Word(site, uint32_t(uintptr_t(tableData + c.pointsAt)));
        const struct
        {
            float fraction;
            uint32_t model;
        } picks[] = {{0.9f, 3001}, {0.6f, 3002}, {0.2f, 3003}, {0.4f, 3004}};
        for (const auto& p : picks)
        {
            THandle h;
            models.SelectModelByFraction(&h, p.fraction, 0);
            EXPECT_EQ(OffsetOf(h), c.followed ? p.model : 0xFFFFFFFFu) << c.what << ", " << p.fraction;
        }
    }
    // Entry 1 keeps its table inside the list's own block.
    THandle h;
    models.SelectModelByFraction(&h, 0.9f, 1);
    EXPECT_EQ(OffsetOf(h), Model(1, 20));
}
