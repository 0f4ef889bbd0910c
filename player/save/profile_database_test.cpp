/*
 * Exercises the in-memory profile store end to end: layout, schema, queries, page allocation,
 * saving and restoring. Every test starts from a fresh database built at the start of an arena and
 * attached to a save interface, which defines the schema and caches table pointers. Queries then
 * go either straight to the database, to see change counts, or through the save interface, which
 * also tracks its modified flag. The later tests serialise that store into a byte buffer, alter or
 * move the copy, and load it at another address. Links are absolute while live and offsets from
 * the image start when stored, so conversion must come before any link is followed.
 */
#include "player/save/profile_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/linear_arena.h"
#include "resource/loader/loader_test_support.h"

namespace
{
// Shared fixture. Rows per test stay independent because SetUp rebuilds the store each time; an
// ASSERT that fails there makes the framework skip the test body, so tests can use db without
// checking it.
class ProfileDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The arena gets exactly the bytes one database needs, so Create would fail here if its
        // layout grew without kArenaBytes following.
        arena.Init(block.Base(), ProfileDatabase::kArenaBytes);
        db = ProfileDatabase::Create(arena, &imageSize);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(save.Attach(db));
    }
    uint32_t Changed(const ProfileQuery& q)
    {
        // Starts at a value no test expects, so an Update that returned true without writing the
        // count would show up as 99. EXPECT is used since ASSERT cannot return from a function
        // that has a result.
        uint32_t changed = 99;
        EXPECT_TRUE(db->Update(q, &changed));
        return changed;
    }
    int64_t Read(const char* table, const char* keyColumn, uint64_t key, const char* column)
    {
        // Room for one row of any table in the schema, the widest being modeStats at 81 bytes. A
        // short buffer would make Select return false.
        uint8_t rows[256];
        ProfileResultSet result(rows, sizeof rows);
        ProfileQuery q(table);
        q.AddKey(keyColumn, 0, key);
        EXPECT_TRUE(db->Select(q, result));
        // Exactly one match also shows that repeated updates on a key changed the existing row and
        // did not add a duplicate.
        EXPECT_EQ(result.RowCount(), 1u) << table;
        return result.ReadSigned(result.FindColumn(column), result.Row(0));
    }

    // Declared first and so destroyed last, after the arena, db and save that refer to its memory.
    // Links occupy four bytes each, so the block's address has to fit in 32 bits.
    loader_test::LowBlock block{1u << 20};
    LinearArena arena;
    ProfileDatabase* db = nullptr;
    uint32_t imageSize = 0;
    SaveGameInterface save;
};

// Pins the byte layout that saved images depend on. A change to any of these offsets or sizes
// makes images already written unreadable, since links are stored as offsets.
TEST_F(ProfileDatabaseTest, ImageLayout)
{
    EXPECT_EQ(ProfileDatabase::kArenaBytes, 524160u);
    EXPECT_EQ(imageSize, 524160u);
    EXPECT_EQ(uintptr_t(db), uintptr_t(block.Base()));
    EXPECT_EQ(db->version, 2u);
    for (uint8_t b : db->reserved)
        ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(db->directory.Raw() - db->Address(), 384u);
    // The directory holds 200 tables of 584 bytes, 116800 in all, so its count sits at 384 +
    // 116800 = 117184. The pool starts at the next multiple of 128 after that word, 117248.
    EXPECT_EQ(db->pool.Raw() - db->Address(), 117248u);
    // 1589 pages of 256 bytes take 406784 bytes and end at 524032, inside the 524160-byte image.
    EXPECT_EQ(db->pageCount, 1589u);
    // Checking the final page shows that the guards were written across the whole pool and not
    // just on pages in use.
    const ProfilePage& last = db->pool.Get()[1588];
    EXPECT_EQ(last.guardFront, 0xB0B0ABCDu);
    EXPECT_EQ(last.guardBack, 0xC00BACCAu);
    const uint32_t sizes[10] = {4, 4, 2, 1, 8, 1, 1, 2, 4, 8};
    for (uint32_t t = 0; t < 10; ++t)
        EXPECT_EQ(ProfileColumnSize(t), sizes[t]) << t;
    // Zero marks an unknown type. The restore test relies on this when it stores type 10 in a
    // column.
    EXPECT_EQ(ProfileColumnSize(10), 0u);
}

TEST_F(ProfileDatabaseTest, TheSchemaOfANewProfile)
{
    const struct
    {
        const char* name;
        uint16_t rowSize;
        // Rows are packed without padding: unlocks has two columns in 5 bytes. Table order matters
        // too, as it decides both the directory index and which pool page each table receives.
        uint32_t columns;
    } tables[] = {{"stat_i", 8, 2},       {"carStats", 16, 4},    {"unlocks", 5, 2},     {"settings", 5, 2},
                  {"most_wanted", 12, 3}, {"cop_nemesis", 12, 3}, {"attempts", 6, 2},    {"sync_state", 6, 3},
                  {"road_rules", 28, 5},  {"weap_cuts", 3, 3},    {"short_cuts", 5, 2},  {"training", 5, 2},
                  {"drivemile", 40, 10},  {"modeStats", 81, 21},  {"InputConfig", 4, 1}, {"Controllers", 20, 5},
                  {"ActionMaps", 24, 6},  {"OlEvtTrk", 12, 3},    {"events", 31, 9}};
    EXPECT_EQ(db->schemaDefined, 1u);
    ASSERT_EQ(db->directory->count, 19u);
    for (uint32_t i = 0; i < 19; ++i)
    {
        const ProfileTable& t = db->directory->tables[i];
        EXPECT_STREQ(t.name, tables[i].name);
        EXPECT_EQ(t.rowSize, tables[i].rowSize) << t.name;
        EXPECT_EQ(t.columnCount, tables[i].columns) << t.name;
        ASSERT_TRUE(t.firstPage) << t.name;
        EXPECT_EQ(t.firstPage->owner.Get(), &t);
        // A new table owns a page at once, though it has no rows yet. Its first row therefore
        // needs no free page.
        EXPECT_EQ(t.firstPage->used, 0u);
        EXPECT_FALSE(t.firstPage->next);
        EXPECT_EQ(t.firstPage.Get(), db->pool.Get() + i) << "the lowest free pages in order";
        // Tables link to the header word at offset 268, which itself holds the pool link, and not
        // to the first page directly.
        EXPECT_EQ(t.pool.Raw(), db->Address() + 268);
    }
    // Nineteen tables took pages 0 to 18. A null owner is what marks page 19 as free.
    EXPECT_FALSE(db->pool.Get()[19].owner);
    const ProfileTable* events = db->FindTable("events");
    EXPECT_STREQ(events->columns[5].name, "damage");
    EXPECT_EQ(events->columns[5].offset, 17u);
    EXPECT_EQ(events->columns[6].type, uint8_t(kProfileInt64));
    EXPECT_EQ(db->FindTable("Events"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(save.eventsTable, events);
    EXPECT_EQ(save.statTable, db->FindTable("stat_i"));
    EXPECT_EQ(save.unlocksTable, db->FindTable("unlocks"));
    EXPECT_EQ(save.settingsTable, db->FindTable("settings"));
    // Attaching again does not define the schema twice.
    ASSERT_TRUE(save.Attach(db));
    EXPECT_EQ(db->directory->count, 19u);
}

TEST_F(ProfileDatabaseTest, UpdatesCreateRowsFromTheDefaults)
{
    ProfileQuery attempts("attempts");
    attempts.AddKey("event_id", kProfileInt32, 1234);
    // Add works on the default row when the key is new: 0 + 5 gives 5 here, and running the same
    // query again finds the row and gives 10.
    attempts.AddUpdate("attempts", kProfileUInt16, 5, kProfileAdd);
    EXPECT_TRUE(save.RunUpdate(attempts));
    EXPECT_TRUE(save.modified);
    EXPECT_EQ(Read("attempts", "event_id", 1234, "attempts"), 5);
    EXPECT_EQ(Changed(attempts), 1u);
    EXPECT_EQ(Read("attempts", "event_id", 1234, "attempts"), 10);

    ProfileQuery event("events");
    event.AddKey("event_id", kProfileInt32, 77);
    // Values travel as 64 raw bits. The cast to uint32_t keeps only the low 32 bits of -50, and
    // ReadSigned later restores the sign from the column's type.
    event.AddUpdate("bounty", kProfileInt32, uint64_t(uint32_t(-50)), kProfileSet);
    EXPECT_EQ(Changed(event), 1u);
    // Columns the query did not name take the schema's defaults, which need not be zero: damage
    // 100, position 8, and time the largest signed 64-bit value.
    EXPECT_EQ(Read("events", "event_id", 77, "damage"), 100);
    EXPECT_EQ(Read("events", "event_id", 77, "position"), 8);
    EXPECT_EQ(Read("events", "event_id", 77, "time"), 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(Read("events", "event_id", 77, "bounty"), -50);
    EXPECT_EQ(Read("events", "event_id", 77, "success"), 0);

    // No match and no create: true, nothing changed.
    ProfileQuery absent("events");
    absent.AddKey("event_id", kProfileInt32, 78);
    absent.createIfMissing = false;
    EXPECT_EQ(Changed(absent), 0u);
    // Unknown tables and columns fail.
    ProfileQuery missing("nope");
    uint32_t changed = 5;
    EXPECT_FALSE(db->Update(missing, &changed));
    ProfileQuery badColumn("events");
    badColumn.AddKey("nothing", kProfileInt32, 1);
    EXPECT_FALSE(db->Update(badColumn, &changed));
}

TEST_F(ProfileDatabaseTest, OperationsReportOnlyRealChanges)
{
    // Sends one update to the same modeStats row each time, so every case below starts from the
    // value the previous one left. Reordering the cases changes their expected results.
    const auto run = [&](const char* column, uint32_t type, uint64_t value, uint32_t op)
    {
        ProfileQuery q("modeStats");
        q.AddKey("modeId", kProfileInt32, 3);
        q.AddUpdate(column, type, value, op);
        return Changed(q);
    };
    EXPECT_EQ(run("time", kProfileUInt32, 100, kProfileSet), 1u) << "made";
    const struct
    {
        const char* column;
        uint64_t value;
        uint32_t op;
        uint32_t changed;
        int64_t after;
    } cases[] = {
        {"time", 100, kProfileSet, 1, 100},  {"time", 50, kProfileMax, 0, 100},   {"time", 150, kProfileMax, 1, 150},
        {"time", 200, kProfileMin, 0, 150},  {"time", 20, kProfileMin, 1, 20},    {"time", 5, kProfileAdd, 1, 25},
        {"time", 1, kProfileAnd, 0, 25},     {"time", 1, kProfileOr, 0, 25},      {"isCop", 1, kProfileAdd, 0, 0},
        {"isCop", 1, kProfileOr, 1, 1},      {"isCop", 1, kProfileOr, 0, 1},      {"isCop", 0, kProfileAnd, 1, 0},
        {"isCop", 0, kProfileAnd, 0, 0},     {"isCop", 7, kProfileSet, 1, 7},     {"time", 0xFFFFFFFF, kProfileMax, 1, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.column, 0, c.value, c.op), c.changed) << c.column << " op " << c.op << " " << c.value;
        EXPECT_EQ(Read("modeStats", "modeId", 3, c.column), c.after) << c.column << " op " << c.op;
    }
    // Signed and floating-point order.
    ProfileQuery q("ActionMaps");
    q.AddKey("ConfigId", kProfileInt32, 1);
    float half = 0.5f, minus = -2.0f;
    uint32_t bits;
    std::memcpy(&bits, &half, 4);
    q.AddUpdate("FullValue", kProfileFloat32, bits, kProfileSet);
    q.AddUpdate("ControlId", kProfileInt32, uint64_t(uint32_t(-3)), kProfileSet);
    // Two columns are written in one new row, yet the count is 1: it counts per row, not per
    // column.
    EXPECT_EQ(Changed(q), 1u);
    ProfileQuery lower("ActionMaps");
    lower.AddKey("ConfigId", kProfileInt32, 1);
    std::memcpy(&bits, &minus, 4);
    lower.AddUpdate("FullValue", kProfileFloat32, bits, kProfileMax);
    lower.AddUpdate("ControlId", kProfileInt32, 2, kProfileMin);
    // Raw unsigned comparison would get both wrong: the bits of -2.0 exceed those of 0.5, and -3
    // as unsigned exceeds 2. Neither value may move.
    EXPECT_EQ(Changed(lower), 0u) << "-2.0 < 0.5 and 2 > -3";
    ProfileQuery add("ActionMaps");
    add.AddKey("ConfigId", kProfileInt32, 1);
    // bits still holds -2.0 from the query above, so the stored 0.5 becomes -1.5.
    add.AddUpdate("FullValue", kProfileFloat32, bits, kProfileAdd);
    EXPECT_EQ(Changed(add), 1u);
    uint8_t rows[64];
    ProfileResultSet result(rows, sizeof rows);
    // A query without keys matches every row; this table has only the one made above.
    ProfileQuery sel("ActionMaps");
    ASSERT_TRUE(db->Select(sel, result));
    EXPECT_FLOAT_EQ(result.ReadFloat(result.FindColumn("FullValue"), result.Row(0)), -1.5f);
    EXPECT_EQ(result.ReadSigned(result.FindColumn("ControlId"), result.Row(0)), -3);
    // A float key compares bytes.
    ProfileQuery byFloat("ActionMaps");
    std::memcpy(&bits, &half, 4);
    byFloat.AddKey("NeutralValue", kProfileFloat32, 0);
    byFloat.createIfMissing = false;
    EXPECT_EQ(Changed(byFloat), 0u) << "matched, nothing to update";
}

TEST_F(ProfileDatabaseTest, PagesFillAndSelectionsStopWhenFull)
{
    for (uint32_t i = 0; i < 30; ++i)
    {
        ProfileQuery q("stat_i");
        // Thirty different keys make thirty rows of 8 bytes. A page takes 29 of them, 232 bytes,
        // and a row is not split between pages.
        q.AddKey("id", kProfileInt32, 1000 + i);
        q.AddUpdate("value", kProfileInt32, i * 3, kProfileSet);
        ASSERT_EQ(Changed(q), 1u);
    }
    const ProfileTable* stats = db->FindTable("stat_i");
    const ProfilePage* first = stats->firstPage.Get();
    EXPECT_EQ(first->used, 232u) << "29 rows of 8";
    ASSERT_TRUE(first->next) << "the 30th row opens a second page";
    EXPECT_EQ(first->next.Get(), db->pool.Get() + 19);
    EXPECT_EQ(first->next->used, 8u);
    EXPECT_EQ(first->next->owner.Get(), stats);
    // Key 1029 is the last row, i = 29, holding 29 * 3 = 87. It lives on the second page, so the
    // lookup has to follow the next link.
    EXPECT_EQ(Read("stat_i", "id", 1029, "value"), 87);

    uint8_t rows[8 * 30];
    ProfileResultSet all(rows, sizeof rows);
    ProfileQuery every("stat_i");
    ASSERT_TRUE(db->Select(every, all));
    EXPECT_EQ(all.RowCount(), 30u);
    // Rows come back in the order they were added, across the page boundary.
    EXPECT_EQ(all.ReadSigned(0, all.Row(29)), 1029);
    ProfileResultSet one(rows, 8);
    // Running out of buffer returns false but keeps the rows that did fit. Reaching the query's
    // own limit, tested below, is a success.
    EXPECT_FALSE(db->Select(every, one)) << "a buffer for one row of thirty";
    EXPECT_EQ(one.RowCount(), 1u);
    ProfileResultSet limited(rows, sizeof rows);
    every.limit = 2;
    EXPECT_TRUE(db->Select(every, limited));
    EXPECT_EQ(limited.RowCount(), 2u);
    ProfileQuery none("nope");
    EXPECT_FALSE(db->Select(none, limited));
    ProfileQuery badKey("stat_i");
    badKey.AddKey("nope", kProfileInt32, 1000);
    ProfileResultSet untouched(rows, sizeof rows);
    EXPECT_FALSE(db->Select(badKey, untouched)) << "a key on a column the table lacks";
    EXPECT_EQ(untouched.RowCount(), 0u);
}

TEST_F(ProfileDatabaseTest, AnExhaustedPoolRefusesNewRows)
{
    ProfilePage* pages = db->pool.Get();
    for (uint32_t i = 0; i < db->pageCount; ++i)
        if (!pages[i].owner)
            pages[i].owner.SetRaw(1);
    ProfileQuery q("events");
    q.AddKey("event_id", kProfileInt32, 1);
    // Events rows are 31 bytes, so seven take 217 bytes of the page the table already owns. An
    // eighth would need 248, more than a page can hold beside its links and guards.
    for (uint32_t i = 0; i < 7; ++i)
    {
        q.keys[0].value = i;
        ASSERT_TRUE(save.RunUpdate(q)) << "room on the first page: " << i;
    }
    // Cleared so the check after the refused insert proves that a failed update does not set it.
    save.modified = false;
    q.keys[0].value = 99;
    EXPECT_FALSE(save.RunUpdate(q));
    EXPECT_FALSE(save.modified);
    q.keys[0].value = 3;
    q.AddUpdate("bounty", kProfileInt32, 9, kProfileSet);
    EXPECT_TRUE(save.RunUpdate(q)) << "existing rows still change";
    EXPECT_TRUE(save.modified);
}

TEST_F(ProfileDatabaseTest, SerialiseAndRestoreElsewhere)
{
    ProfileQuery q("stat_i");
    q.AddKey("id", kProfileInt32, SaveGameInterface::kCopBountyId);
    q.AddUpdate("value", kProfileInt32, 4321, kProfileSet);
    ASSERT_TRUE(save.RunUpdate(q));
    // These keys without updates still create rows filled with defaults. Together with the bounty
    // row they make 41, which requires kCopBountyId to lie outside 0 to 39.
    for (uint32_t i = 0; i < 40; ++i)
    {
        ProfileQuery more("stat_i");
        more.AddKey("id", kProfileInt32, i);
        ASSERT_TRUE(save.RunUpdate(more));
    }
    ProfileQuery setting("settings");
    setting.AddKey("key", kProfileInt32, 13);
    setting.AddUpdate("int", kProfileInt8, uint64_t(uint8_t(-4)), kProfileSet);
    ASSERT_TRUE(save.RunUpdate(setting));

    std::vector<uint8_t> payload(524288);
    // The payload is a four-byte image size followed by the image, hence imageSize + 4. Offsets
    // below are counted from the image, not from the payload.
    ASSERT_EQ(save.Serialise(payload.data(), uint32_t(payload.size()), imageSize), imageSize + 4);
    uint32_t stored;
    std::memcpy(&stored, payload.data(), 4);
    EXPECT_EQ(stored, imageSize);
    const uint8_t* image = payload.data() + 4;
    const auto word = [&](uint32_t at)
    {
        uint32_t v;
        std::memcpy(&v, image + at, 4);
        return v;
    };
    EXPECT_EQ(word(264), 384u);
    EXPECT_EQ(word(268), 117248u);
    for (uint32_t i = 0; i < 19; ++i)
    {
        EXPECT_EQ(word(384 + i * 584 + 396), 268u) << i;
        EXPECT_EQ(word(384 + i * 584 + 392), 117248u + i * 256) << i;
    }
    // stat_i filled page 0 after 29 rows, and the lowest free page was then 19.
    EXPECT_EQ(word(117248 + 0 * 256), 117248u + 19 * 256) << "stat_i's first page links its second";
    EXPECT_EQ(word(117248 + 0 * 256 + 4), 384u) << "owned by the first table";
    // Conversion must skip null links; subtracting the base from 0 would turn the end of a chain
    // into a bogus offset.
    EXPECT_EQ(word(117248 + 19 * 256 + 0), 0u) << "a null link stays 0";
    EXPECT_EQ(word(117248 + 30 * 256 + 4), 0u) << "a free page";
    EXPECT_EQ(db->directory.Raw() - db->Address(), 384u) << "the live store is untouched";

    // Restore at another address.
    loader_test::LowBlock other(1u << 20);
    uint8_t* place = other.Base() + 128 * 3;
    std::memcpy(place, image, imageSize);
    auto* restored = reinterpret_cast<ProfileDatabase*>(place);
    // The copied image holds offsets, so this has to run before Attach, which follows links to
    // find its tables.
    restored->MakeAbsolute(restored->Address());
    SaveGameInterface loaded;
    ASSERT_TRUE(loaded.Attach(restored));
    EXPECT_EQ(restored->directory->count, 19u) << "the stored schema is kept";
    // Attach reads its cached totals from the stored rows. The racer total has no row and stays 0,
    // and loading does not count as a modification.
    EXPECT_EQ(loaded.copBountyTotal, 4321);
    EXPECT_EQ(loaded.racerBountyTotal, 0);
    EXPECT_EQ(loaded.setting13, -4);
    EXPECT_FALSE(loaded.modified);
    EXPECT_EQ(loaded.statTable->firstPage->next->owner.Get(), loaded.statTable);
    uint8_t rows[8 * 64];
    ProfileResultSet result(rows, sizeof rows);
    ProfileQuery every("stat_i");
    ASSERT_TRUE(restored->Select(every, result));
    EXPECT_EQ(result.RowCount(), 41u);
    // Rebase and back gives the same links.
    restored->Rebase(restored->Address(), restored->Address() + 0x1000);
    EXPECT_EQ(restored->directory.Raw(), restored->Address() + 384 + 0x1000);
    restored->Rebase(restored->Address() + 0x1000, restored->Address());
    EXPECT_EQ(loaded.statTable->firstPage->next->owner.Get(), loaded.statTable);
    restored->MakeRelative(restored->Address());
    // An exact match also shows that attaching, selecting and rebasing left no trace in the image.
    // The links are offsets again, so loaded can no longer use this store.
    EXPECT_EQ(std::memcmp(place, image, imageSize), 0) << "relative again, byte for byte";

    // Detaching empties the directory.
    save.Detach();
    EXPECT_EQ(save.database, nullptr);
    EXPECT_EQ(save.statTable, nullptr);
    EXPECT_EQ(db->directory.Raw(), 0u);
    EXPECT_EQ(save.Serialise(payload.data(), uint32_t(payload.size()), imageSize), 0u);
}
} // namespace

namespace
{
TEST_F(ProfileDatabaseTest, RestoreRefusesImagesItCannotTrust)
{
    // 35 rows put 29 on page 0 and 6 on page 19, giving the cases below a two-page chain to alter.
    for (uint32_t i = 0; i < 35; ++i)
    {
        ProfileQuery more("stat_i");
        more.AddKey("id", kProfileInt32, i);
        ASSERT_TRUE(save.RunUpdate(more));
    }
    std::vector<uint8_t> payload(524288);
    ASSERT_EQ(save.Serialise(payload.data(), uint32_t(payload.size()), imageSize), imageSize + 4);
    const uint32_t readBytes = imageSize + 4;
    loader_test::LowBlock other(1u << 20);
    LinearArena restoreArena;
    restoreArena.Init(other.Base(), ProfileDatabase::kArenaBytes);
    uint32_t restoredSize = 0;
    ProfileDatabase* restored = ProfileDatabase::Restore(restoreArena, payload.data(), readBytes, &restoredSize);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restoredSize, imageSize);
    SaveGameInterface loaded;
    ASSERT_TRUE(loaded.Attach(restored));
    EXPECT_EQ(loaded.statTable->firstPage->next->used, 48u) << "35 rows: 29 and 6";

    // Overwrites one 32-bit word of the image; the extra 4 skips the size word at the front of the
    // payload.
    const auto word = [](std::vector<uint8_t>& p, uint32_t imageOffset, uint32_t value)
    { std::memcpy(p.data() + 4 + imageOffset, &value, 4); };
    const uint32_t table0 = 384, page0 = 117248, page19 = 117248 + 19 * 256;
    const struct
    {
        const char* what;
        uint32_t at;     // image offset of a word to change; ~0 for none
        uint32_t value;
        uint32_t read;   // bytes read; 0: the whole payload
        uint32_t sizeWord;
    } cases[] = {
        {"version", 0, 3, 0, 0},
        {"schema flag", 4, 2, 0, 0},
        {"directory link", 264, 512, 0, 0},
        {"pool link", 268, 117248 + 256, 0, 0},
        {"too many pages", 272, 5000, 0, 0},
        {"too many tables", 384 + 116800, 201, 0, 0},
        {"column type", table0 + 20 + 12, 0x00000A00, 0, 0},
        {"column offset", table0 + 20 + 16 + 12, 0x00050000, 0, 0},
        {"row size", table0 + 16, 9, 0, 0},
        {"first page off a boundary", table0 + 392, page0 + 4, 0, 0},
        {"first page outside the pool", table0 + 392, 384, 0, 0},
        {"pool descriptor", table0 + 396, 272, 0, 0},
        {"page owned by another table", page19 + 4, 384 + 584, 0, 0},
        {"owner between tables", page0 + 4, 384 + 10, 0, 0},
        {"used past the rows", page19 + 8, 240, 0, 0},
        {"used not whole rows", page19 + 8, 47, 0, 0},
        {"a loop", page19, page0, 0, 0},
        {"next off a boundary", page19, page0 + 8, 0, 0},
        {"cut file", ~0u, 0, 1000, 0},
        {"size word past the read", ~0u, 0, 0, 524160 + 1},
        {"size word below the root", ~0u, 0, 0, 100},
    };
    for (const auto& c : cases)
    {
        // Each case alters a fresh copy, so a refusal can only come from that case's own change.
        std::vector<uint8_t> bad = payload;
        if (c.at != ~0u)
            word(bad, c.at, c.value);
        if (c.sizeWord != 0)
            std::memcpy(bad.data(), &c.sizeWord, 4);
        EXPECT_EQ(ProfileDatabase::Restore(restoreArena, bad.data(), c.read != 0 ? c.read : readBytes, nullptr),
                  nullptr)
            << c.what;
    }
    std::vector<uint8_t> unterminated = payload;
    // Fills all 16 bytes of the name and leaves no terminator; the row size that follows at offset
    // 16 is untouched.
    std::memset(unterminated.data() + 4 + table0, 'A', 16);
    EXPECT_EQ(ProfileDatabase::Restore(restoreArena, unterminated.data(), readBytes, nullptr), nullptr)
        << "unterminated table name";
    // Three bytes cannot even hold the size word, so the length must be tested before that word is
    // read.
    EXPECT_EQ(ProfileDatabase::Restore(restoreArena, payload.data(), 3, nullptr), nullptr);
    // The arena has room for a single image, so this success shows that the earlier restores,
    // accepted or refused, do not leave it used up.
    EXPECT_NE(ProfileDatabase::Restore(restoreArena, payload.data(), readBytes, nullptr), nullptr) << "still sound";
}

TEST_F(ProfileDatabaseTest, ALoadedProfileMissingACachedTable)
{
    std::vector<uint8_t> payload(524288);
    ASSERT_EQ(save.Serialise(payload.data(), uint32_t(payload.size()), imageSize), imageSize + 4);
    // Rename "events" in the stored image: the loaded profile keeps its tables as they are.
    char* name = reinterpret_cast<char*>(payload.data() + 4 + 384 + 18 * 584);
    ASSERT_STREQ(name, "events");
    std::memcpy(name, "eventz", 6);
    loader_test::LowBlock other(1u << 20);
    LinearArena restoreArena;
    restoreArena.Init(other.Base(), ProfileDatabase::kArenaBytes);
    ProfileDatabase* restored = ProfileDatabase::Restore(restoreArena, payload.data(), imageSize + 4, nullptr);
    ASSERT_NE(restored, nullptr);
    SaveGameInterface loaded;
    // Attach succeeds although a table is absent, and leaves that cached pointer null. Code using
    // eventsTable has to allow for this.
    ASSERT_TRUE(loaded.Attach(restored));
    EXPECT_EQ(loaded.eventsTable, nullptr);
    EXPECT_EQ(restored->directory->count, 19u);
    ProfileQuery q("events");
    q.AddKey("event_id", kProfileInt32, 1);
    EXPECT_FALSE(loaded.RunUpdate(q)) << "writes fail quietly";
    EXPECT_FALSE(loaded.modified);
}
} // namespace

namespace
{
TEST_F(ProfileDatabaseTest, ASchemaThatCannotFitIsNotStarted)
{
    // Clearing the flag makes Attach try to define the schema again. With 190 tables counted, 19
    // more would make 209, over the directory's 200, so it must refuse before adding the first
    // one.
    db->schemaDefined = 0;
    db->directory->count = 190;
    SaveGameInterface other;
    EXPECT_FALSE(other.Attach(db));
    EXPECT_EQ(other.database, nullptr);
    EXPECT_EQ(db->directory->count, 190u) << "nothing made";
    EXPECT_EQ(db->schemaDefined, 0u);
    EXPECT_FALSE(other.Attach(nullptr));
}
} // namespace
