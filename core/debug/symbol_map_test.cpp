/*
 * Tests name lookup by writing small map files to a temporary folder and loading them. Record and
 * MapBytes build the file's bytes, the fixture writes and loads them, and each test compares the
 * names found with the addresses it put in the stack. Addresses must be set before Load, because
 * matching happens while the file is read.
 */
#include "core/debug/symbol_map.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/debug/call_stack.h"
#include "platform/scoped_temp_folder.h"

namespace
{
SymbolMapRecord Record(const char* name, uint32_t start, uint32_t size)
{
    SymbolMapRecord r = {};
    // The record starts zeroed and the last byte is never written, so the name stays terminated.
    std::strncpy(r.name, name, sizeof(r.name) - 1);
    r.start = start;
    r.size = size;
    return r;
}

// Header with the first-record offset at byte 4, padding up to that offset, then the records.
std::vector<char> MapBytes(uint32_t firstRecord, const std::vector<SymbolMapRecord>& records)
{
    // The offset is stored at bytes 4 to 7, so firstRecord must be at least 8; the callers pass 16
    // or more.
    std::vector<char> bytes(firstRecord, 0);
    std::memcpy(bytes.data() + 4, &firstRecord, 4);
    for (const SymbolMapRecord& r : records)
    {
        const char* p = reinterpret_cast<const char*>(&r);
        bytes.insert(bytes.end(), p, p + sizeof(r));
    }
    return bytes;
}

class SymbolMapTest : public ::testing::Test
{
protected:
    void Write(const std::vector<char>& bytes)
    {
        // Opening for output empties an existing file, so a test can write several maps in turn
        // under the same name.
        std::ofstream out(folder.File("game.map"), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    void Load()
    {
        map.SetFolder((folder.Path() + "/").c_str());
        // The map keeps the address of the fixture's stack, so both live as long as the test.
        map.Load("game.map", &stack);
    }
    void SetAddresses(std::initializer_list<uintptr_t> addresses)
    {
        stack.Clear();
        for (uintptr_t a : addresses)
            stack.addresses[stack.count++] = a;
    }

    platform::ScopedTempFolder folder;
    CallStack stack;
    SymbolMap map;
};
} // namespace

TEST_F(SymbolMapTest, NamesEntriesFromRecordsAtSixteen)
{
    SetAddresses({0x401010, 0x999999, 0x402000});
    Write(MapBytes(16, {Record("Main", 0x401000, 0x100), Record("Update", 0x402000, 0x10)}));
    Load();
    EXPECT_TRUE(map.IsDone());
    ASSERT_NE(map.GetName(0), nullptr);
    EXPECT_STREQ(map.GetName(0), "Main");
    EXPECT_EQ(map.GetName(1), nullptr); // outside every record
    ASSERT_NE(map.GetName(2), nullptr);
    EXPECT_STREQ(map.GetName(2), "Update");
}

TEST_F(SymbolMapTest, RangeEndIsExclusiveAndFirstRecordWins)
{
    SetAddresses({0x401100, 0x401050});
    // First covers 0x401000 up to but not including 0x401100, and Second covers 0x401050 up to
    // 0x401150, so the two overlap between 0x401050 and 0x401100.
    Write(MapBytes(16, {Record("First", 0x401000, 0x100), Record("Second", 0x401050, 0x100),
                        Record("Third", 0x401100, 0x10)}));
    Load();
    EXPECT_STREQ(map.GetName(0), "Second"); // not First: its range ends before 0x401100
    EXPECT_STREQ(map.GetName(1), "First");  // inside First and Second: the first record wins

    SymbolTable table;
    std::vector<SymbolMapRecord> records = {Record("First", 0x401000, 0x100),
                                            Record("Second", 0x401050, 0x100)};
    table.count = uint32_t(records.size());
    table.records = records.data();
    EXPECT_STREQ(table.Find(0x401060)->name, "First");
    EXPECT_STREQ(table.Find(0x401100)->name, "Second");
    // 0x401150 is one past the last address of Second.
    EXPECT_EQ(table.Find(0x401150), nullptr);
}

TEST_F(SymbolMapTest, OnlyTheFirstTenEntriesGetNames)
{
    stack.Clear();
    for (int i = 0; i < 12; ++i)
        stack.addresses[stack.count++] = 0x500000 + uintptr_t(i);
    // The range covers all twelve addresses, so entries 10 and 11 stay unnamed because of the
    // limit and not for want of a match.
    Write(MapBytes(16, {Record("All", 0x500000, 0x100)}));
    Load();
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(map.GetName(i), "All") << i;
    EXPECT_EQ(map.GetName(10), nullptr);
    EXPECT_EQ(map.GetName(-1), nullptr);
}

TEST_F(SymbolMapTest, SkipsToAFirstRecordFurtherOn)
{
    SetAddresses({0x600010});
    // The first record sits at 272, which is the 16-byte header plus two records' worth of
    // padding.
    Write(MapBytes(16 + 128 * 2, {Record("Later", 0x600000, 0x20)}));
    Load();
    EXPECT_STREQ(map.GetName(0), "Later");
}

TEST_F(SymbolMapTest, RefusesAFirstRecordOffsetOffTheRecordGrid)
{
    SetAddresses({0x600010});
    // 0 and 8 fall inside the header; 20 and 143 lie 4 and 127 bytes past it, neither a multiple
    // of 128.
    for (uint32_t offset : {0u, 8u, 20u, 16u + 127u})
    {
        // Offsets below 16 still get a full header here; the next line then stores the offset
        // under test.
        std::vector<char> bytes = MapBytes(offset < 16 ? 16 : offset, {Record("Bad", 0x600000, 0x20)});
        std::memcpy(bytes.data() + 4, &offset, 4);
        Write(bytes);
        Load();
        EXPECT_EQ(map.GetName(0), nullptr) << offset;
        EXPECT_TRUE(map.IsDone());
    }
}

TEST_F(SymbolMapTest, UnterminatedNameIsCutAt119)
{
    SetAddresses({0x700000});
    SymbolMapRecord r = Record("", 0x700000, 4);
    // Fills all 120 bytes, leaving no terminator in the field.
    std::memset(r.name, 'x', sizeof(r.name));
    Write(MapBytes(16, {r}));
    Load();
    ASSERT_NE(map.GetName(0), nullptr);
    EXPECT_EQ(std::strlen(map.GetName(0)), 119u);
}

TEST_F(SymbolMapTest, MissingOrEmptyFileNamesNothing)
{
    SetAddresses({0x700000});
    // The failed open must still leave the map done, or a caller looping on Continue would wait
    // for data that cannot come.
    Load(); // no file yet
    EXPECT_TRUE(map.IsDone());
    EXPECT_EQ(map.GetName(0), nullptr);
    Write({});
    Load();
    EXPECT_TRUE(map.IsDone());
    EXPECT_EQ(map.GetBytesRead(), 0u);
    EXPECT_EQ(map.GetName(0), nullptr);
}

TEST_F(SymbolMapTest, IncrementalReadingNamesChunkByChunk)
{
    // 40 records: the first chunk holds 32 (4,096 bytes), the match is in the second.
    std::vector<SymbolMapRecord> records;
    // Each record covers 16 addresses, so the one looked up, 0x800230, is the start of R35.
    for (uint32_t i = 0; i < 40; ++i)
        records.push_back(Record(("R" + std::to_string(i)).c_str(), 0x800000 + i * 0x10, 0x10));
    SetAddresses({0x800000 + 35 * 0x10});
    Write(MapBytes(16, records));
    map.SetReadIncrementally(true);
    Load();
    // Load has read just one chunk, records R0 to R31, so the match is still ahead.
    EXPECT_FALSE(map.IsDone());
    EXPECT_EQ(map.GetName(0), nullptr);
    map.Continue();
    EXPECT_STREQ(map.GetName(0), "R35");
    // The second chunk returned the last 1024 bytes; one more call meets the empty read that marks
    // the end.
    while (!map.IsDone())
        map.Continue();
    // The header and 40 records make 5136 bytes.
    EXPECT_EQ(map.GetBytesRead(), 16u + 40u * 128u);
}
