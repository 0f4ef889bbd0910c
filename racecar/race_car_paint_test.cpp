/*
 * Tests the colour methods of RaceCarRecord against a hand-built graphics record. The fixture
 * zeroes one block, constructs the resource entry at its start and points the car at the graphics
 * record. Tests that need a list then call MakePrimary or MakeSecondary, which fill in the records
 * and link the list, before they set a colour id and check what comes back. The ids serve as
 * markers: each is also worked into its record's word and vectors, so an expected number shows
 * which record was read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "racecar/race_car_module.h"
#include "racecar/race_car_paint.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace race_car_paint_test
{
using DovResource::THandle;
using KoMathVPU::Vector4;

// A vehicle graphics record with a colour list in low memory; every record lies in one block
// behind one resource entry, so a handle is that entry and the record's offset.
class PaintColourTest : public ::testing::Test
{
protected:
    static constexpr size_t kBytes = 16384;
    static constexpr size_t kData = 0x100;
    // This offset and those below count from kData, not from the start of the block, so the
    // graphics record lies at 0x100 + 0x200 = 0x300 in the block.
    static constexpr size_t kGraphics = 0x200;
    static constexpr size_t kList = 0x400;
    static constexpr size_t kPrimaryPointers = 0x440;
    static constexpr size_t kEntries = 0x480;
    static constexpr size_t kSecondary = 0x600;
    // Record k starts at 0x800 + k * 0x100. Record 21 is thus at 0x1D00, and record 23 is the last
    // that ends before the material at 0x2000.
    static constexpr size_t kRecords = 0x800;
    static constexpr size_t kRecordBytes = 0x100;
    static constexpr size_t kMaterial = 0x2000;

    PaintColourTest() : block(kBytes) {}

    void SetUp() override
    {
        // Clearing must come before the entry is constructed in the same bytes, or it would wipe
        // the entry. The zeros also leave the graphics record naming no list until LinkList runs.
        std::memset(block.Base(), 0, kBytes);
        entry = new (block.Base()) ResourceEntry{};
        entry->data[MAIN] = block.Address(kData);
        list = reinterpret_cast<PaintColourList*>(Data(kList));
        car.Construct(6200);
        car.graphicsData = Handle(kGraphics);
    }
    uint8_t* Data(size_t offset) { return block.Base() + kData + offset; }
    THandle Handle(size_t offset) const
    {
        THandle h;
        h.entry = entry;
        h.offset = uint32_t(offset);
        return h;
    }
    // Colour record k: its id, word, paint vectors and material reference.
    THandle Colour(uint32_t k, uint32_t id)
    {
        uint8_t* r = Data(kRecords + k * kRecordBytes);
        // The offsets in this fixture are plain numbers and not the PaintColourLayout constants,
        // so a changed constant makes the tests fail instead of moving both sides together.
        std::memcpy(r + 16, &id, 4);
        // Ten times the id keeps the word distinct from the id: record 22 holds the word 220.
        const uint32_t word = id * 10;
        std::memcpy(r + 72, &word, 4);
        // The id goes into x of the first vector and y of the second, so swapped vectors would
        // show up.
        const Vector4 vectors[2] = {{float(id), 0.0f, 0.0f, 1.0f}, {0.0f, float(id), 0.0f, 1.0f}};
        std::memcpy(r + 32, vectors, sizeof vectors);
        return Handle(kRecords + k * kRecordBytes);
    }
    void LinkList()
    {
        Ptr32<const PaintColourList> reference(list);
        std::memcpy(Data(kGraphics + 24), &reference, 4);
    }
    // Primary entries with these ids (records 0..), entry 1 with a first alternate (record 9).
    void MakePrimary(std::initializer_list<uint32_t> ids)
    {
        // The list refers to entries through an array of pointers, so both are laid out. Up to
        // nine ids can be used, because a tenth would take record 9, which the alternate needs.
        auto* pointers = reinterpret_cast<Ptr32<const PaintColourEntry>*>(Data(kPrimaryPointers));
        auto* entries = reinterpret_cast<PaintColourEntry*>(Data(kEntries));
        uint32_t k = 0;
        for (uint32_t id : ids)
        {
            entries[k] = PaintColourEntry{};
            entries[k].colour = Colour(k, id);
            pointers[k] = &entries[k];
            ++k;
        }
        if (k > 1)
            entries[1].alternates[0] = Colour(9, 500);
        list->primary = pointers;
        list->primaryCount = k;
        LinkList();
    }
    // Secondary records with these ids (records 20..).
    void MakeSecondary(std::initializer_list<uint32_t> ids)
    {
        auto* handles = reinterpret_cast<THandle*>(Data(kSecondary));
        uint32_t k = 0;
        for (uint32_t id : ids)
        {
            handles[k] = Colour(20 + k, id);
            ++k;
        }
        list->secondary = handles;
        list->secondaryCount = k;
        LinkList();
    }
    // Gives 0 for a handle without data, so the tests use nonzero ids to tell a found record from
    // none.
    uint32_t IdOf(const THandle& h) const
    {
        uint32_t id = 0;
        if (const uint8_t* d = h.GetData())
            std::memcpy(&id, d + 16, 4);
        return id;
    }

    loader_test::LowBlock block;
    ResourceEntry* entry = nullptr;
    PaintColourList* list = nullptr;
    RaceCarRecord car;
};
} // namespace race_car_paint_test

using namespace race_car_paint_test;

TEST_F(PaintColourTest, ACarWithoutAGraphicsRecordOrListHasOneColourAndNoRecords)
{
    car.graphicsData = THandle();
    EXPECT_EQ(car.GetColourCount(), 1u);
    EXPECT_TRUE(car.GetCurrentColour(0).IsNull());
    EXPECT_TRUE(car.GetColourAt(0).IsNull());
    EXPECT_EQ(car.GetColourSpecValue(), 0.0f);
    car.graphicsData = Handle(kGraphics);
    EXPECT_EQ(car.GetColourCount(), 1u) << "a graphics record that names no list";
    const float value = 0.75f;
    std::memcpy(Data(kGraphics + 136), &value, 4);
    EXPECT_EQ(car.GetColourSpecValue(), 0.75f);
    // With no list there is nothing to step through, so NextColour must leave the id at 7.
    car.SetColourId(7);
    car.NextColour();
    EXPECT_EQ(car.GetColourId(), 7u);
}

TEST_F(PaintColourTest, ColourAtFallsBackToTheSecondaryListAndNeverReadsPastIt)
{
    MakePrimary({11, 22, 33});
    MakeSecondary({90, 91});
    EXPECT_EQ(car.GetColourCount(), 3u);
    EXPECT_EQ(IdOf(car.GetColourAt(1)), 22u);
    EXPECT_EQ(IdOf(car.GetColourAt(2)), 33u);
    EXPECT_EQ(IdOf(car.GetColourAt(3)), 90u) << "past both lists: the first secondary entry";
    EXPECT_EQ(IdOf(car.GetColourAt(-1)), 90u) << "a negative index is past both lists";
    // Shrinking the count in place puts index 1 past the primary list but still inside the
    // secondary one, which then answers with its own entry 1.
    list->primaryCount = 1;
    EXPECT_EQ(IdOf(car.GetColourAt(1)), 91u);
    list->secondaryCount = 0;
    EXPECT_TRUE(car.GetColourAt(5).IsNull()) << "no secondary entry to fall back on";
    EXPECT_TRUE(car.GetColourAt(-3).IsNull());
}

TEST_F(PaintColourTest, CurrentColourAndItsAlternatesWithTheFirstEntryAsFallback)
{
    MakePrimary({11, 22, 33});
    EXPECT_TRUE(car.HasColour(22));
    EXPECT_FALSE(car.HasColour(500)) << "an alternate is not a colour of the list";
    car.SetColourId(22);
    EXPECT_EQ(IdOf(car.GetCurrentColour(0)), 22u);
    EXPECT_EQ(IdOf(car.GetCurrentColour(1)), 500u);
    EXPECT_EQ(IdOf(car.GetCurrentColour(2)), 11u) << "a missing alternate gives the first entry's colour";
    car.SetColourId(33);
    EXPECT_EQ(IdOf(car.GetCurrentColour(1)), 11u);
    // An id the list lacks: the first entry's records.
    car.SetColourId(99);
    EXPECT_EQ(IdOf(car.GetCurrentColour(0)), 11u);
    EXPECT_TRUE(car.GetCurrentColour(1).IsNull()) << "the first entry has no alternate";
    EXPECT_TRUE(car.GetCurrentColour(3).IsNull());

    // Word and id only for an active car with a model.
    car.SetColourId(22);
    // Colour 22 is set and in the list, yet the answer is 0 until the car is both active and has a
    // model.
    EXPECT_EQ(car.GetCurrentColourId(), 0u);
    car.SetActive();
    car.hasModel = 1;
    EXPECT_EQ(car.GetCurrentColourId(), 22u);
    EXPECT_EQ(car.GetCurrentColourWord(), 220u);
}

TEST_F(PaintColourTest, NextColourWrapsAndAnUnknownIdChangesNothing)
{
    MakePrimary({11, 22, 33});
    const struct
    {
        // Each row sets the id to from, steps once and expects to. The third row covers the wrap,
        // the last an id that is not in the list.
        uint32_t from;
        uint32_t to;
    } primary[] = {{11, 22}, {22, 33}, {33, 11}, {99, 99}};
    for (const auto& c : primary)
    {
        car.SetColourId(c.from);
        car.NextColour();
        EXPECT_EQ(car.GetColourId(), c.to) << "from " << c.from;
    }
    EXPECT_EQ(car.FirstColourId(), 11u);

    // A list with only secondary records steps through those.
    list->primaryCount = 0;
    // The primary array stays linked; its zero count alone makes the secondary list the one in
    // use.
    MakeSecondary({90, 91});
    EXPECT_EQ(car.GetColourCount(), 2u);
    EXPECT_TRUE(car.HasColour(91));
    EXPECT_FALSE(car.HasColour(11));
    car.SetColourId(91);
    EXPECT_EQ(IdOf(car.GetCurrentColour(0)), 91u);
    // Secondary records are bare handles without alternates, so which makes no difference to the
    // result.
    EXPECT_EQ(IdOf(car.GetCurrentColour(2)), 91u);
    car.NextColour();
    EXPECT_EQ(car.GetColourId(), 90u);
    // Id 5 is in neither list, so the first secondary record stands in for it.
    car.SetColourId(5);
    EXPECT_EQ(IdOf(car.GetCurrentColour(0)), 90u);
    EXPECT_EQ(car.FirstColourId(), 90u);
}

TEST_F(PaintColourTest, PaintAndMaterialComeFromTheCurrentColour)
{
    MakePrimary({11, 22, 33});
    const Vector4 bounds = {1.0f, 2.0f, 3.0f, 4.0f};
    std::memcpy(Data(kGraphics + 32), &bounds, sizeof bounds);
    EntityMaterial material = {};
    material.values[1] = 0.625f;
    material.vectors[5] = {5.0f, 6.0f, 7.0f, 8.0f};
    std::memcpy(Data(kMaterial), &material, kEntityMaterialBytes);
    Ptr32<const uint8_t> reference(Data(kMaterial));
    // Record 1 is the entry with id 22. No other record gets a material reference, so the material
    // checks also prove that the current colour's record was used.
    std::memcpy(Data(kRecords + 1 * kRecordBytes + 68), &reference, 4);
    car.SetColourId(22);
    // The car has not been made active or given a model here: unlike GetCurrentColourId, this
    // update does not ask for either.
    car.UpdatePaintFromGraphicsRecord();
    EXPECT_EQ(car.modelBounds.z, 3.0f);
    EXPECT_EQ(car.paint[0].x, 22.0f);
    EXPECT_EQ(car.paint[1].y, 22.0f);
    EXPECT_EQ(car.paint[2].x, 500.0f) << "the first alternate's vectors";
    EXPECT_EQ(car.paint[3].y, 500.0f);
    EXPECT_EQ(car.material.values[1], 0.625f);
    EXPECT_EQ(car.material.vectors[5].w, 8.0f);
}
