/*
 * Runs ReadLoadedPaintMap against map resources placed in the table of a running resource manager.
 * Add reserves an entry, marks it fixed up and returns its handle; the test then writes the map
 * and import records into the entry's MAIN memory before reading. One LoadedPaintMap is often
 * reused between reads, which shows that a failed read clears the previous answer.
 */
#include "resource/world_paint_map_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resource/loader/loader_test_support.h"
#include "resource/world_paint_map_test_support.h"

namespace world_paint_map_reader_test
{
// A paint map loaded in a table of a running manager, its import records as written.
class LoadedPaintMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start());
        table = rig.AddTable(loader_test::SmallTable(7, 8, 64 * 1024));
        ASSERT_NE(table, nullptr);
    }

    // A fixed-up map resource of `bytes` MAIN bytes with `imports` records at the offset.
    DovResource::THandle Add(uint32_t bytes, int32_t imports, uint32_t importOffset = paint_map_test::kImportOffset)
    {
        ResourceEntryRequest request{};
        // The running number gives each resource in a test an id of its own.
        request.id.Set(224676 + next++, 0, 0);
        request.size[MAIN] = bytes;
        request.align[MAIN] = 16;
        request.handler = &rig.forward;
        request.importOffset = importOffset;
        request.importCount = imports;
        const uint32_t slot = table->ReserveEntry();
        // An EXPECT, because GoogleTest's fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_EQ(table->AddEntry(request, nullptr, slot, true), AddEntryDone);
        // Puts the entry straight into the state the reader accepts as loaded.
        table->SetState(slot, ResourceStateFixedUp);
        lastSlot = slot;
        DovResource::THandle handle{};
        handle.entry = &table->GetEntry(slot);
        return handle;
    }

    loader_test::ManagerRig rig;
    ResourceTable* table = nullptr;
    uint32_t next = 0;
    uint32_t lastSlot = 0;
};

TEST_F(LoadedPaintMapTest, TheMapAndTheResourceNumbersOfItsImports)
{
    const DovResource::THandle handle = Add(1024, paint_map_test::kImports);
    uint8_t* main = handle.entry->Main();
    paint_map_test::WriteThreeCells(main, 224823, 777);
    LoadedPaintMap out;
    ASSERT_TRUE(ReadLoadedPaintMap(handle, out));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(out.map), main);
    EXPECT_EQ(out.mapBytes, 1024u);
    EXPECT_EQ(out.records, main + paint_map_test::kImportOffset);
    EXPECT_EQ(out.recordCount, 6u);
    EXPECT_EQ(out.tableCount, 6u);
    // Only records 3 and 5 carry a number. Values 6 and 7 lie past the six records and must give
    // 0, not whatever follows them.
    const uint32_t expected[] = {0, 0, 0, 224823, 0, 777, 0, 0};
    for (uint8_t i = 0; i < 8; ++i)
        EXPECT_EQ(out.table.Get(i, out.tableCount), expected[i]) << int(i);
    EXPECT_EQ(out.map->GetValueAt(150.0f, 20.0f, out.mapBytes), 5);

    // Read again after the records change: the table follows the loaded records.
    ResourceImportRecord record{};
    record.id.Set(555, 0, 0);
    // Record 5 begins 5 * 16 = 80 bytes into the records. The answer holds copied numbers, so the
    // change appears only after the next read.
    std::memcpy(main + paint_map_test::kImportOffset + 5 * sizeof record, &record, sizeof record);
    ASSERT_TRUE(ReadLoadedPaintMap(handle, out));
    EXPECT_EQ(out.table.Get(5, out.tableCount), 555u);
}

TEST_F(LoadedPaintMapTest, WhatIsNotAWholeLoadedMapIsRefusedAndEmptiesTheAnswer)
{
    const DovResource::THandle loaded = Add(1024, paint_map_test::kImports);
    const uint32_t loadedSlot = lastSlot;
    paint_map_test::WriteThreeCells(loaded.entry->Main(), 224823, 777);
    LoadedPaintMap out;
    ASSERT_TRUE(ReadLoadedPaintMap(loaded, out));

    EXPECT_FALSE(ReadLoadedPaintMap(DovResource::THandle{}, out)) << "no handle";
    EXPECT_EQ(out.map, nullptr);
    EXPECT_EQ(out.mapBytes, 0u);
    EXPECT_EQ(out.records, nullptr);
    EXPECT_EQ(out.tableCount, 0u);
    // The old count of 6 is passed on purpose: the 0 must come from the cleared values pointer,
    // not from a count of zero.
    EXPECT_EQ(out.table.Get(3, 6), 0u) << "the table of the last map is gone";

    // Smaller than a map record: 44 bytes are one, 40 are not.
    const DovResource::THandle whole = Add(44, 0);
    const DovResource::THandle cut = Add(40, 0);
    EXPECT_TRUE(ReadLoadedPaintMap(whole, out));
    EXPECT_EQ(out.mapBytes, 44u);
    EXPECT_EQ(out.tableCount, 0u);
    EXPECT_EQ(out.table.values, nullptr) << "a map without imports has no table values";
    EXPECT_FALSE(ReadLoadedPaintMap(cut, out));
    EXPECT_EQ(out.map, nullptr);

    // Released: its entry is free again.
    table->SetState(loadedSlot, ResourceStateFree);
    // The handle still points at the same entry, so the refusal has to come from the entry's
    // state.
    EXPECT_FALSE(ReadLoadedPaintMap(loaded, out));
}

TEST_F(LoadedPaintMapTest, ImportRecordsPastTheResourceLeaveTheMapWithoutImports)
{
    // Six records of 16 bytes from 1024 - 80 would end 16 bytes past the block.
    const DovResource::THandle handle = Add(1024, paint_map_test::kImports, 1024 - 16 * 5);
    paint_map_test::WriteThreeCells(handle.entry->Main(), 224823, 777);
    LoadedPaintMap out;
    ASSERT_TRUE(ReadLoadedPaintMap(handle, out));
    // Bad import records do not make the read fail: the map itself is whole and stays usable, only
    // without resource numbers.
    EXPECT_NE(out.map, nullptr);
    EXPECT_EQ(out.records, nullptr);
    EXPECT_EQ(out.recordCount, 0u);
    EXPECT_EQ(out.tableCount, 0u);
    EXPECT_EQ(out.table.Get(3, out.tableCount), 0u);
}

TEST_F(LoadedPaintMapTest, NoMoreImportsThanAByteNamesAreTabled)
{
    // 300 records: the table holds the first 256, as a paint value is a byte.
    const int32_t kRecords = 300;
    const uint32_t offset = 64;
    // The records start at 64, clear of the 44-byte map record, and the resource takes 64 + 300 *
    // 16 = 4864 bytes.
    const DovResource::THandle handle = Add(offset + kRecords * 16, kRecords, offset);
    uint8_t* main = handle.entry->Main();
    std::memset(main, 0, offset);
    for (int32_t i = 0; i < kRecords; ++i)
    {
        ResourceImportRecord record{};
        // Record i names resource 1000 + i, so the last one tabled, 255, must read 1255. Records
        // 256 to 299 still count in recordCount.
        record.id.Set(uint32_t(1000 + i), 0, 0);
        std::memcpy(main + offset + size_t(i) * sizeof record, &record, sizeof record);
    }
    LoadedPaintMap out;
    ASSERT_TRUE(ReadLoadedPaintMap(handle, out));
    EXPECT_EQ(out.recordCount, 300u);
    EXPECT_EQ(out.tableCount, 256u);
    EXPECT_EQ(out.table.Get(0, out.tableCount), 1000u);
    EXPECT_EQ(out.table.Get(255, out.tableCount), 1255u);
}
} // namespace world_paint_map_reader_test
