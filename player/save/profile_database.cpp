/*
 * Keeps small typed tables in one arena and runs keyed selects and updates on them. Tables sit in
 * a fixed directory, and their rows are packed into chains of 256-byte pages drawn from a shared
 * pool. Queries name tables and columns by text, resolved before a row is read or written. Create
 * or Restore makes the store, Attach then lays down the schema if needed and caches values, and
 * Serialise writes the image that Restore checks and loads. Links are 32-bit addresses in a live
 * store and offsets from the root in an image.
 */
#include "player/save/profile_database.h"

#include <initializer_list>
#include <cstring>
#include <new>

#include "core/memory/linear_arena.h"

namespace
{
// One hook for the whole process. While it is null a query naming an unknown column still fails,
// just without a report.
ProfileErrorHook g_errorHook = nullptr;

void ReportMissingColumn(const char* table, const char* column)
{
    if (g_errorHook != nullptr)
        g_errorHook(table, column);
}

bool IsSigned(uint32_t type)
{
    return type == kProfileInt32 || type == kProfileInt16 || type == kProfileInt8 || type == kProfileInt64;
}

// The stored value widened to 64 bits: signed types sign-extended, the float's bits as they are.
uint64_t Load(const uint8_t* at, uint32_t type)
{
    // An unknown type has size 0, so nothing is copied and the result is 0.
    const uint32_t size = ProfileColumnSize(type);
    uint64_t raw = 0;
    // Columns are packed without alignment, so the bytes are copied instead of read through a
    // typed pointer. They land in the low end of raw, which relies on a little-endian machine.
    std::memcpy(&raw, at, size);
    // An int8 holding 0xFB loads as 0xFB; its top bit is set, so the bits from 8 up are filled and
    // it reads as -5. The size test keeps 8-byte values out, since a shift by 64 is undefined.
    if (IsSigned(type) && size < 8 && (raw >> (size * 8 - 1)) != 0)
        raw |= ~uint64_t(0) << (size * 8);
    return raw;
}

void Store(uint8_t* at, uint32_t type, uint64_t value)
{
    // Writes just the low bytes of the value, so anything above the column's width is dropped.
    std::memcpy(at, &value, ProfileColumnSize(type));
}

float AsFloat(uint64_t raw)
{
    const uint32_t bits = uint32_t(raw);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint64_t FromFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Greater (for max) or smaller (for min) by the type's own order.
bool Exceeds(uint64_t a, uint64_t b, uint32_t type)
{
    // Float bits cannot be compared as integers: -1.0 is 0xBF800000, above 1.0 at 0x3F800000. With
    // a NaN on either side the answer is false, so max and min keep what is stored.
    if (type == kProfileFloat32)
        return AsFloat(a) > AsFloat(b);
    if (IsSigned(type))
        return int64_t(a) > int64_t(b);
    return a > b;
}

// One update on the column's bytes; true when it reports a change.
bool Apply(uint8_t* at, uint32_t type, uint32_t op, uint64_t value)
{
    // Both sides go through the column's type. The caller's value may carry an int32 without its
    // sign extended, and max or min would order it wrongly if it were taken as 64 bits.
    const uint64_t stored = Load(at, type);
    const uint64_t given = Load(reinterpret_cast<const uint8_t*>(&value), type);
    switch (op)
    {
    // Counts as a change even when the same value is written again, so a set always marks a
    // matched row as changed.
    case kProfileSet:
        Store(at, type, value);
        return true;
    case kProfileAdd:
        if (type == kProfileBool)
            return false;
        // Integer sums wrap at the column's width: a uint8 of 250 plus 10 is stored as 4. Adding 0
        // also reports a change.
        Store(at, type, type == kProfileFloat32 ? FromFloat(AsFloat(stored) + AsFloat(given)) : stored + given);
        return true;
    case kProfileMax:
    case kProfileMin:
    {
        // The comparison is strict, so an equal value leaves the row alone and reports no change.
        const bool replace = op == kProfileMax ? Exceeds(given, stored, type) : Exceeds(stored, given, type);
        if (!replace)
            return false;
        Store(at, type, given);
        return Load(at, type) != stored;
    }
    case kProfileAnd:
    case kProfileOr:
    {
        if (type != kProfileBool)
            return false;
        // A non-zero byte counts as true and the result is written as 0 or 1.
        const uint8_t now = op == kProfileAnd ? uint8_t(stored != 0 && given != 0) : uint8_t(stored != 0 || given != 0);
        if (now == uint8_t(stored))
            return false;
        *at = now;
        return true;
    }
    default:
        return false;
    }
}

bool KeyMatches(const uint8_t* at, uint32_t type, uint64_t value)
{
    // Compares raw bytes at the column's width. Upper bits of the key are ignored, and a float key
    // must match bit for bit, so 0.0 does not find -0.0.
    return std::memcmp(at, &value, ProfileColumnSize(type)) == 0;
}

// A query term with its name already looked up. The column pointer leads into the table's own
// column array, so it is good only while that table stays in place.
struct ResolvedTerm
{
    const ProfileColumn* column;
    uint64_t value;
    uint32_t op;
};

// Every named column of the terms; false (reported) when one is missing.
template <class Term>
bool Resolve(const ProfileTable& table, const Term* terms, uint32_t count, ResolvedTerm* out, bool updates)
{
    // Runs to the end before the caller touches a row, so one wrong column name fails the query
    // with no row changed.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t c = table.FindColumn(terms[i].column);
        if (c < 0)
        {
            ReportMissingColumn(table.name, terms[i].column);
            return false;
        }
        out[i] = {&table.columns[c], terms[i].value, 0};
        // One template serves keys and updates. Keys have no op member, so for them this is
        // compiled out and op stays 0.
        if constexpr (requires { terms[i].op; })
            out[i].op = updates ? terms[i].op : 0;
    }
    return true;
}

bool RowMatches(const uint8_t* row, const ResolvedTerm* keys, uint32_t count)
{
    // With no keys the loop does not run and the row matches, so a query without keys addresses
    // the whole table.
    for (uint32_t k = 0; k < count; ++k)
        if (!KeyMatches(row + keys[k].column->offset, keys[k].column->type, keys[k].value))
            return false;
    return true;
}

// Walks a table's rows in storage order; the callback answers false to stop.
template <class F> void ForEachRow(const ProfileTable& table, F&& visit)
{
    // A table without columns has row size 0; the inner loop would never advance.
    if (table.rowSize == 0)
        return;
    // Rows do not cross pages. With 16-byte rows a page's 236 bytes hold 14, and the last 12 bytes
    // stay unused.
    for (ProfilePage* page = table.firstPage.Get(); page != nullptr; page = page->next.Get())
        for (uint32_t at = 0; at + table.rowSize <= page->used; at += table.rowSize)
            if (!visit(page->rows + at))
                return;
}
} // namespace

uint32_t ProfileColumnSize(uint32_t type)
{
    // Indexed by the column type's number, so the order must follow the ProfileColumnType enum and
    // grow together with it.
    static constexpr uint8_t kSizes[kProfileColumnTypeCount] = {4, 4, 2, 1, 8, 1, 1, 2, 4, 8};
    return type < kProfileColumnTypeCount ? kSizes[type] : 0;
}

void SetProfileErrorHook(ProfileErrorHook hook)
{
    g_errorHook = hook;
}

// ---- tables ---------------------------------------------------------------------------------

bool ProfileTable::AddColumn(const char* columnName, uint32_t type, uint64_t defaultValue)
{
    const uint32_t size = ProfileColumnSize(type);
    // The null test comes before strlen. Twelve characters plus the terminator fill the 13-byte
    // name, which is what makes the strcpy below fit.
    if (columnName == nullptr || size == 0 || columnCount >= kMaxColumns || rowSize + size > kMaxRowSize ||
        std::strlen(columnName) > 12)
        return false;
    ProfileColumn& column = columns[columnCount++];
    std::memset(&column, 0, sizeof column);
    std::strcpy(column.name, columnName);
    column.type = uint8_t(type);
    // The new column starts where the row ended, with no padding. In "events" the bool takes
    // offset 0 and event_id starts at 1.
    column.offset = rowSize;
    // The default goes to the same offset in defaultRow, which makes that array a ready image of a
    // new row.
    Store(defaultRow + rowSize, type, defaultValue);
    rowSize = uint16_t(rowSize + size);
    return true;
}

bool ProfileTable::AddFloat32(const char* n, float d)
{
    // Defaults travel as 64-bit values, so the float is passed as its bits and not converted to an
    // integer.
    return AddColumn(n, kProfileFloat32, FromFloat(d));
}

int32_t ProfileTable::FindColumn(const char* columnName) const
{
    if (columnName == nullptr)
        return -1;
    // The strncmp covers the terminator, so a prefix such as "bust" does not find "busts"; the
    // length test refuses names that could not have been stored.
    for (uint32_t i = 0; i < columnCount && i < kMaxColumns; ++i)
        if (std::strncmp(columns[i].name, columnName, sizeof columns[i].name) == 0 &&
            std::strlen(columnName) < sizeof columns[i].name)
            return int32_t(i);
    return -1;
}

bool ProfileQuery::AddKey(const char* column, uint32_t type, uint64_t value)
{
    if (keyCount >= kMaxTerms)
        return false;
    // Keeps the column pointer, not the text, so the string must outlive the query. The value is
    // later read by the column's own type, whatever type is given here.
    keys[keyCount++] = {column, type, value};
    return true;
}

bool ProfileQuery::AddUpdate(const char* column, uint32_t type, uint64_t value, uint32_t op)
{
    if (updateCount >= kMaxTerms)
        return false;
    // Updates run in the order they are added, and two on the same column build on each other. For
    // a float column the value must hold the float's bits.
    updates[updateCount++] = {column, type, value, op};
    return true;
}

int32_t ProfileResultSet::FindColumn(const char* name) const
{
    if (name == nullptr)
        return -1;
    // Searches the columns Select copied in, so it finds nothing before a Select has got past its
    // table and key lookup.
    for (uint32_t i = 0; i < columnCount && i < ProfileTable::kMaxColumns; ++i)
        if (std::strncmp(columns[i].name, name, sizeof columns[i].name) == 0 && std::strlen(name) < 13)
            return int32_t(i);
    return -1;
}

uint64_t ProfileResultSet::ReadColumn(int32_t column, const uint8_t* row) const
{
    // Accepts the -1 of FindColumn and the null of Row, so the calls can be nested without tests
    // in between; the result is then 0.
    if (row == nullptr || column < 0 || uint32_t(column) >= columnCount)
        return 0;
    return Load(row + columns[column].offset, columns[column].type);
}

int64_t ProfileResultSet::ReadSigned(int32_t column, const uint8_t* row) const
{
    return int64_t(ReadColumn(column, row));
}

float ProfileResultSet::ReadFloat(int32_t column, const uint8_t* row) const
{
    // Takes the low 32 bits as a float without looking at the column's type, so it makes sense for
    // float columns only.
    return AsFloat(ReadColumn(column, row));
}

// ---- the store ------------------------------------------------------------------------------

ProfileDatabase* ProfileDatabase::Create(LinearArena& arena, uint32_t* imageSize)
{
    // The arena is emptied first so that the root becomes its first allocation. Pointers into an
    // earlier store in this arena are dead from here on.
    arena.Reset();
    arena.SetAlignment(kAlignment);
    auto* root = static_cast<ProfileDatabase*>(arena.Allocate(sizeof(ProfileDatabase)));
    if (root == nullptr || !root->Init(arena))
        return nullptr;
    // Taken after Init, so it covers the directory, the pool and the alignment gaps. Serialise
    // needs this number later; on failure it is left untouched.
    if (imageSize != nullptr)
        *imageSize = arena.GetUsedSize();
    return root;
}

bool ProfileDatabase::Init(LinearArena& arena)
{
    version = kVersion;
    schemaDefined = 0;
    std::memset(reserved, 0xFF, sizeof reserved);
    auto* tables = static_cast<ProfileTableDirectory*>(arena.Allocate(sizeof(ProfileTableDirectory)));
    if (tables == nullptr)
        return false;
    // Value-initialised, so the table count starts at 0.
    new (tables) ProfileTableDirectory{};
    directory = tables;
    // The pool takes all that is left, rounded down to 128. If less than one page fits, Init still
    // succeeds with a page count of 0, and DefineSchema is what then refuses the store.
    const uint32_t poolBytes = arena.GetFreeSize() / kAlignment * kAlignment;
    auto* pages = static_cast<ProfilePage*>(poolBytes >= sizeof(ProfilePage) ? arena.Allocate(poolBytes) : nullptr);
    pool = pages;
    pageCount = pages != nullptr ? poolBytes / uint32_t(sizeof(ProfilePage)) : 0;
    for (uint32_t i = 0; i < pageCount; ++i)
    {
        // A zeroed owner link is what marks a page as free.
        new (&pages[i]) ProfilePage{};
        pages[i].guardFront = ProfilePage::kGuardFront;
        pages[i].guardBack = ProfilePage::kGuardBack;
    }
    return true;
}

ProfileTable* ProfileDatabase::FindTable(const char* name) const
{
    ProfileTableDirectory* tables = directory.Get();
    if (tables == nullptr || name == nullptr)
        return nullptr;
    // Matches the full name, as FindColumn does. The pointer returned leads into the directory and
    // stays good while the store keeps its place.
    for (uint32_t i = 0; i < tables->count && i < ProfileTableDirectory::kCapacity; ++i)
        if (std::strncmp(tables->tables[i].name, name, sizeof tables->tables[i].name) == 0 &&
            std::strlen(name) < sizeof tables->tables[i].name)
            return &tables->tables[i];
    return nullptr;
}

ProfileTable* ProfileDatabase::CreateTable(const char* name)
{
    ProfileTableDirectory* tables = directory.Get();
    if (tables == nullptr || name == nullptr || std::strlen(name) > 15 ||
        tables->count >= ProfileTableDirectory::kCapacity)
        return nullptr;
    // The entry is cleared before use because it may hold an old table. The new table has no page
    // and no columns until AddColumn and RegisterTable have run.
    ProfileTable* table = &tables->tables[tables->count++];
    *table = ProfileTable{};
    std::strcpy(table->name, name);
    return table;
}

ProfilePage* ProfileDatabase::TakeFreePage(ProfileTable* owner)
{
    ProfilePage* pages = pool.Get();
    for (uint32_t i = 0; pages != nullptr && i < pageCount; ++i)
        if (!pages[i].owner)
        {
            // Setting the owner takes the page out of the free ones. The next link must be 0,
            // since that is how AllocateRow and ForEachRow know the end of a chain.
            pages[i].owner = owner;
            pages[i].next.SetRaw(0);
            pages[i].used = 0;
            return &pages[i];
        }
    return nullptr;
}

bool ProfileDatabase::RegisterTable(ProfileTable* table)
{
    if (table == nullptr)
        return false;
    // Points at the root's pool field, not at the first page. In an image this is offset 268, the
    // value IsSoundImage demands.
    table->pool.SetRaw(uint32_t(reinterpret_cast<uintptr_t>(&pool)));
    ProfilePage* page = TakeFreePage(table);
    if (page == nullptr)
        return false;
    table->firstPage = page;
    return true;
}

uint8_t* ProfileDatabase::AllocateRow(ProfileTable* table)
{
    ProfilePage* last = table->firstPage.Get();
    if (last == nullptr || table->rowSize == 0)
        return nullptr;
    // Only the last page can take a row; a page gets a successor once the next row no longer fits.
    while (last->next)
        last = last->next.Get();
    // The subtraction counts on used being at most 236, which IsSoundImage checks for loaded
    // stores.
    if (ProfilePage::kRowBytes - last->used >= table->rowSize)
    {
        uint8_t* row = last->rows + last->used;
        last->used = uint16_t(last->used + table->rowSize);
        return row;
    }
    ProfilePage* page = TakeFreePage(table);
    if (page == nullptr)
        return nullptr;
    last->next = page;
    // The row is handed out already counted but not filled. A row is at most 184 bytes, so it fits
    // a new page.
    page->used = table->rowSize;
    return page->rows;
}

bool ProfileDatabase::Select(const ProfileQuery& query, ProfileResultSet& result) const
{
    const ProfileTable* table = FindTable(query.table);
    if (table == nullptr)
        return false;
    ResolvedTerm keys[ProfileQuery::kMaxTerms];
    // The count is a public field, so it is clamped to the size of the local array.
    const uint32_t keyCount = query.keyCount < ProfileQuery::kMaxTerms ? query.keyCount : ProfileQuery::kMaxTerms;
    if (!Resolve(*table, query.keys, keyCount, keys, false))
        return false;
    // The layout is copied before the search, so a query that finds nothing still returns true
    // with a readable result of 0 rows.
    result.rowSize = table->rowSize;
    std::memcpy(result.columns, table->columns, sizeof result.columns);
    result.columnCount = table->columnCount;
    bool ok = true;
    int32_t copied = 0;
    ForEachRow(*table,
               [&](const uint8_t* row)
               {
                   if (!RowMatches(row, keys, keyCount))
                       return true;
                   // The second test catches the case where used is past capacity and the
                   // subtraction wraps. A full buffer makes Select return false, though the rows
                   // already copied stay in the result.
                   if (result.buffer == nullptr || result.capacity - result.used < table->rowSize ||
                       result.used > result.capacity)
                   {
                       ok = false;
                       return false;
                   }
                   std::memcpy(result.buffer + result.used, row, table->rowSize);
                   result.used += table->rowSize;
                   ++copied;
                   // Tested after the copy, so a limit of 1 gives one row. Zero or a negative
                   // limit means no limit.
                   return !(query.limit > 0 && copied >= query.limit);
               });
    return ok;
}

bool ProfileDatabase::Update(const ProfileQuery& query, uint32_t* changed)
{
    ProfileTable* table = FindTable(query.table);
    if (table == nullptr)
        return false;
    ResolvedTerm keys[ProfileQuery::kMaxTerms];
    ResolvedTerm updates[ProfileQuery::kMaxTerms];
    const uint32_t keyCount = query.keyCount < ProfileQuery::kMaxTerms ? query.keyCount : ProfileQuery::kMaxTerms;
    const uint32_t updateCount =
        query.updateCount < ProfileQuery::kMaxTerms ? query.updateCount : ProfileQuery::kMaxTerms;
    // Keys and updates are both resolved before the first write, so an unknown column in either
    // leaves the table as it was.
    if (!Resolve(*table, query.keys, keyCount, keys, false) ||
        !Resolve(*table, query.updates, updateCount, updates, true))
        return false;
    const auto applyAll = [&](uint8_t* row)
    {
        bool any = false;
        // Apply stands left of the || so that it runs for all updates; the other way round, the
        // first change would skip the rest.
        for (uint32_t u = 0; u < updateCount; ++u)
            any = Apply(row + updates[u].column->offset, updates[u].column->type, updates[u].op, updates[u].value) ||
                  any;
        return any;
    };
    // Two counts are kept because a matched row need not change. A max of 50 against a stored 80
    // gives matched 1 and count 0: the call succeeds, nothing is marked changed and no second row
    // is made.
    uint32_t matched = 0, count = 0;
    ForEachRow(*table,
               [&](uint8_t* row)
               {
                   if (!RowMatches(row, keys, keyCount))
                       return true;
                   ++matched;
                   if (applyAll(row))
                       ++count;
                   return true;
               });
    if (matched > 0)
    {
        if (changed != nullptr)
            *changed = count;
        return true;
    }
    if (query.createIfMissing)
    {
        uint8_t* row = AllocateRow(table);
        if (row == nullptr)
            return false;
        // Order matters: defaults first, then keys, so that the next query finds this row, then
        // updates, which start from the defaults. A min of 40 on "damage", default 100, stores 40.
        std::memcpy(row, table->defaultRow, table->rowSize);
        for (uint32_t k = 0; k < keyCount; ++k)
            Apply(row + keys[k].column->offset, keys[k].column->type, kProfileSet, keys[k].value);
        applyAll(row);
        // A new row counts as one change even when none of its updates reported one.
        if (changed != nullptr)
            *changed = 1;
        return true;
    }
    if (changed != nullptr)
        *changed = 0;
    return true;
}

void ProfileDatabase::MoveLinks(uint32_t linkBase, int64_t delta)
{
    // The structures are found from this record's own address: links count from linkBase.
    const auto at = [&](uint32_t link) { return reinterpret_cast<uint8_t*>(this) + (int64_t(link) - int64_t(linkBase)); };
    // Null must stay 0, as it means "free" for an owner and "end of chain" for a next link. Offset
    // 0 is the root itself, so it can never stand for a page or table.
    const auto move = [delta](auto& link)
    {
        if (link.Raw() != 0)
            link.SetRaw(uint32_t(int64_t(link.Raw()) + delta));
    };
    // Both addresses are worked out before any link is shifted; afterwards the root's links would
    // no longer count from linkBase.
    auto* tables = reinterpret_cast<ProfileTableDirectory*>(at(directory.Raw()));
    auto* pages = reinterpret_cast<ProfilePage*>(at(pool.Raw()));
    for (uint32_t i = 0; directory && i < tables->count && i < ProfileTableDirectory::kCapacity; ++i)
    {
        // Shifted without a null test, so the tables up to count must have been registered and own
        // a page.
        tables->tables[i].firstPage.SetRaw(uint32_t(int64_t(tables->tables[i].firstPage.Raw()) + delta));
        tables->tables[i].pool.SetRaw(uint32_t(int64_t(tables->tables[i].pool.Raw()) + delta));
    }
    for (uint32_t i = 0; pool && i < pageCount; ++i)
    {
        move(pages[i].next);
        move(pages[i].owner);
    }
    directory.SetRaw(uint32_t(int64_t(directory.Raw()) + delta));
    pool.SetRaw(uint32_t(int64_t(pool.Raw()) + delta));
}

void ProfileDatabase::Rebase(uint32_t oldBase, uint32_t newBase)
{
    MoveLinks(oldBase, int64_t(newBase) - int64_t(oldBase));
}

void ProfileDatabase::MakeRelative(uint32_t base)
{
    // With base 0x1000 a directory link of 0x1180 becomes 0x180, which is 384, the fixed directory
    // offset.
    MoveLinks(base, -int64_t(base));
}

void ProfileDatabase::MakeAbsolute(uint32_t base)
{
    // Links in an image count from 0, hence the link base of 0. Offset 384 with base 0x5000
    // becomes 0x5180.
    MoveLinks(0, int64_t(base));
}

// ---- the interface --------------------------------------------------------------------------

int32_t SaveGameInterface::ReadStat(uint32_t id)
{
    uint8_t rows[64];
    ProfileResultSet result(rows, sizeof rows);
    ProfileQuery query("stat_i");
    query.AddKey("id", kProfileInt32, id);
    // A failed query and a stat without a row both read as 0. The buffer has room for eight 8-byte
    // rows.
    if (database == nullptr || !database->Select(query, result) || result.RowCount() == 0)
        return 0;
    return int32_t(result.ReadSigned(result.FindColumn("value"), result.Row(0)));
}

bool SaveGameInterface::Attach(ProfileDatabase* attached)
{
    database = attached;
    // The schema must exist before CacheTables and the reads below, which look tables up by name.
    // If it cannot be made the store is let go again.
    if (database == nullptr || !DefineSchema())
    {
        database = nullptr;
        return false;
    }
    // Laying down the schema is not a change by the player, so the profile starts out unmodified.
    modified = false;
    CacheTables();
    copBountyTotal = ReadStat(kCopBountyId);
    racerBountyTotal = ReadStat(kRacerBountyId);
    uint8_t rows[128];
    ProfileResultSet result(rows, sizeof rows);
    ProfileQuery query("settings");
    query.AddKey("key", kProfileInt32, kCachedSetting);
    setting13 = database->Select(query, result) && result.RowCount() > 0
                    ? int8_t(result.ReadSigned(result.FindColumn("int"), result.Row(0)))
                    : 0;
    return true;
}

void SaveGameInterface::Detach()
{
    if (database != nullptr && database->directory)
    {
        // This alters the store itself: with the directory link at 0, FindTable returns null
        // there. Create or Restore must build a store again before the next Attach.
        database->directory->count = 0;
        database->directory.SetRaw(0);
    }
    database = nullptr;
    statTable = eventsTable = unlocksTable = settingsTable = nullptr;
}

bool SaveGameInterface::DefineSchema()
{
    if (database == nullptr)
        return false;
    // A restored store with this flag set keeps the tables of its image, so an edit to the schema
    // below reaches only stores built new.
    if (database->schemaDefined != 0)
        return true;
    ProfileDatabase& db = *database;
    // Room for the whole schema is checked first, so it is made whole or not at all.
    constexpr uint32_t kSchemaTables = 19;
    uint32_t freePages = 0;
    for (uint32_t i = 0; db.pool && i < db.pageCount; ++i)
        freePages += db.pool.Get()[i].owner ? 0 : 1;
    // A table needs one directory entry and one page. This test is why the results of CreateTable
    // and RegisterTable are used unchecked below, so kSchemaTables must be raised with any table
    // added.
    if (!db.directory || db.directory->count + kSchemaTables > ProfileTableDirectory::kCapacity ||
        freePages < kSchemaTables)
        return false;
    const auto table = [&](const char* name) { return db.CreateTable(name); };
    const auto done = [&](ProfileTable* t) { db.RegisterTable(t); };
    ProfileTable* t = table("stat_i");
    t->AddInt32("id");
    t->AddInt32("value");
    done(t);
    t = table("carStats");
    t->AddInt32("vehicleId");
    t->AddUInt32("nSelected");
    t->AddUInt32("time");
    t->AddUInt32("distance");
    done(t);
    t = table("unlocks");
    t->AddInt32("unlock_id");
    t->AddBool("seq_seen");
    done(t);
    t = table("settings");
    t->AddInt32("key");
    t->AddInt8("int");
    done(t);
    for (const char* rival : {"most_wanted", "cop_nemesis"})
    {
        t = table(rival);
        t->AddInt64("friend_id");
        t->AddUInt16("busts");
        t->AddUInt16("escape");
        done(t);
    }
    t = table("attempts");
    t->AddInt32("event_id");
    t->AddUInt16("attempts");
    done(t);
    t = table("sync_state");
    t->AddInt32("event_id");
    t->AddBool("is_cop");
    t->AddBool("synced");
    done(t);
    t = table("road_rules");
    t->AddInt32("road_id");
    t->AddInt32("cop_car_id");
    t->AddInt64("cop_time");
    t->AddInt32("racer_car_id");
    t->AddInt64("racer_time");
    done(t);
    t = table("weap_cuts");
    t->AddInt8("weapon_type");
    t->AddInt8("weapon_level");
    t->AddBool("has_seen");
    done(t);
    t = table("short_cuts");
    t->AddInt32("cut_id");
    t->AddBool("has_been");
    done(t);
    t = table("training");
    t->AddInt32("sequence_id");
    t->AddBool("seq_seen");
    done(t);
    // This table has no key column. An update without keys matches whatever row is there, or makes
    // the first one.
    t = table("drivemile");
    for (const char* c : {"shortcut", "distance", "nCrashes", "drift", "nNearmiss", "nFullnos", "oncoming",
                          "slipstream", "topspeed", "timenos"})
        t->AddUInt32(c);
    done(t);
    t = table("modeStats");
    // AddColumn's result is not looked at here, so new names must keep to 12 characters, the
    // length of "weapon1fired". A row takes 4 + 1 + 19 * 4 = 81 bytes, so a page holds two.
    t->AddInt32("modeId");
    t->AddBool("isCop");
    for (const char* c : {"nOnline", "nSolo", "nRaceFirsts", "time", "bounty", "distance", "busts", "escapes",
                          "wrecks", "onlineTime", "onlineWins", "weapon1fired", "weapon1hit", "weapon2fired",
                          "weapon2hit", "weapon3fired", "weapon3hit", "weapon4fired", "weapon4hit"})
        t->AddUInt32(c);
    done(t);
    t = table("InputConfig");
    t->AddInt32("ConfigId");
    done(t);
    t = table("Controllers");
    for (const char* c : {"ConfigId", "ControllerId", "Type", "ProductId", "InstanceId"})
        t->AddInt32(c);
    done(t);
    t = table("ActionMaps");
    for (const char* c : {"ConfigId", "ActionId", "ControllerId", "ControlId"})
        t->AddInt32(c);
    t->AddFloat32("NeutralValue", 0.0f);
    t->AddFloat32("FullValue", 0.0f);
    done(t);
    t = table("OlEvtTrk");
    for (const char* c : {"EvtId", "CopComplCt", "RacerComplCt"})
        t->AddInt32(c);
    done(t);
    t = table("events");
    t->AddBool("success");
    t->AddInt32("event_id");
    t->AddInt32("bounty");
    t->AddInt32("busts");
    t->AddInt32("escapes");
    t->AddInt8("damage", 100);
    // Low and high halves together give the largest int64, so a min update takes the first real
    // time. The defaults of "damage" and "position" likewise start at a high value.
    t->AddInt64("time", 0xFFFFFFFFu, 0x7FFFFFFFu);
    t->AddInt8("position", 8);
    t->AddInt32("vehicleId");
    done(t);
    // Set last, so the flag stands only for a complete schema.
    db.schemaDefined = 1;
    return true;
}

void SaveGameInterface::CacheTables()
{
    // The pointers lead into the store's directory and must be taken again when another store is
    // attached.
    statTable = database != nullptr ? database->FindTable("stat_i") : nullptr;
    eventsTable = database != nullptr ? database->FindTable("events") : nullptr;
    unlocksTable = database != nullptr ? database->FindTable("unlocks") : nullptr;
    settingsTable = database != nullptr ? database->FindTable("settings") : nullptr;
}

bool SaveGameInterface::RunUpdate(const ProfileQuery& query)
{
    uint32_t changed = 0;
    if (database == nullptr || !database->Update(query, &changed))
        return false;
    // Sets the flag but never clears it, so an update without effect does not hide an earlier
    // change.
    if (changed >= 1)
        modified = true;
    return true;
}

uint32_t SaveGameInterface::Serialise(void* buffer, uint32_t capacity, uint32_t imageSize)
{
    // The sum is made in 64 bits so that a huge imageSize cannot wrap past the test. The largest
    // image plus its size word is 524288 bytes.
    if (database == nullptr || buffer == nullptr || imageSize > ProfileDatabase::kMaxImageBytes ||
        uint64_t(imageSize) + 4 > capacity)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    std::memcpy(out, &imageSize, 4);
    uint8_t* image = out + 4;
    // imageSize must be the value Create or Restore gave for this store, as that many bytes are
    // read from its root. Only the copy is altered below; the live links stay as they are.
    std::memcpy(image, database, imageSize);
    // The copy's links become offsets from the image start, found through the live store's
    // layout, so the copy may lie anywhere.
    const uint32_t base = database->Address();
    const auto relative = [&](uint32_t at, bool keepNull)
    {
        // A link field beyond the copied part is left out, so nothing is written past the image.
        if (uint64_t(at) + 4 > imageSize)
            return;
        uint32_t link;
        std::memcpy(&link, image + at, 4);
        if (keepNull && link == 0)
            return;
        link -= base;
        std::memcpy(image + at, &link, 4);
    };
    const ProfileTableDirectory* tables = database->directory.Get();
    const uint32_t directoryAt = database->directory.Raw() - base;
    for (uint32_t i = 0; tables != nullptr && i < tables->count && i < ProfileTableDirectory::kCapacity; ++i)
    {
        // For table 2 this gives 384 + 2 * 584 = 1552, with its first-page link at 1552 + 392 =
        // 1944.
        const uint32_t tableAt = directoryAt + i * uint32_t(sizeof(ProfileTable));
        relative(tableAt + uint32_t(offsetof(ProfileTable, firstPage)), false);
        relative(tableAt + uint32_t(offsetof(ProfileTable, pool)), false);
    }
    const uint32_t poolAt = database->pool.Raw() - base;
    for (uint32_t i = 0; database->pool && i < database->pageCount; ++i)
    {
        const uint32_t pageAt = poolAt + i * uint32_t(sizeof(ProfilePage));
        relative(pageAt + uint32_t(offsetof(ProfilePage, next)), true);
        relative(pageAt + uint32_t(offsetof(ProfilePage, owner)), true);
    }
    relative(uint32_t(offsetof(ProfileDatabase, directory)), false);
    relative(uint32_t(offsetof(ProfileDatabase, pool)), false);
    return imageSize + 4;
}

// ---- images from outside ------------------------------------------------------------------

bool ProfileDatabase::IsSoundImage(const uint8_t* image, uint32_t size)
{
    constexpr uint32_t kDirectoryBytes = uint32_t(sizeof(ProfileTableDirectory));
    constexpr uint32_t kTableBytes = uint32_t(sizeof(ProfileTable));
    constexpr uint32_t kPageBytes = uint32_t(sizeof(ProfilePage));
    if (image == nullptr || size < sizeof(ProfileDatabase) || size > kMaxImageBytes)
        return false;
    ProfileDatabase root;
    // The image may start at any address, so its records are copied into locals before their
    // fields are read.
    std::memcpy(&root, image, sizeof root);
    // The offsets are fixed because the root's 276 bytes and the directory after it are rounded up
    // to 128: 384 and 117248. The page total is computed in 64 bits, so a large count cannot wrap.
    if (root.version != kVersion || root.schemaDefined > 1 || root.directory.Raw() != kDirectoryOffset ||
        root.pool.Raw() != kPoolOffset || uint64_t(kDirectoryOffset) + kDirectoryBytes > size ||
        uint64_t(kPoolOffset) + uint64_t(root.pageCount) * kPageBytes > size)
        return false;
    const auto* tables = reinterpret_cast<const ProfileTableDirectory*>(image + kDirectoryOffset);
    uint32_t tableCount;
    std::memcpy(&tableCount, image + kDirectoryOffset + offsetof(ProfileTableDirectory, count), 4);
    if (tableCount > ProfileTableDirectory::kCapacity)
        return false;
    const auto pageIndex = [&](uint32_t link, uint32_t* index)
    {
        // Turns a link into a page number, refusing one that is not on a page start. 117760 gives
        // (117760 - 117248) / 256 = 2, while 117300 is refused.
        if (link < kPoolOffset || (link - kPoolOffset) % kPageBytes != 0 ||
            (link - kPoolOffset) / kPageBytes >= root.pageCount)
            return false;
        *index = (link - kPoolOffset) / kPageBytes;
        return true;
    };
    const auto page = [&](uint32_t index)
    {
        ProfilePage p;
        std::memcpy(&p, image + kPoolOffset + uint64_t(index) * kPageBytes, sizeof p);
        return p;
    };
    for (uint32_t t = 0; t < tableCount; ++t)
    {
        ProfileTable table;
        std::memcpy(&table, &tables->tables[t], sizeof table);
        // Names are later compared and measured as C strings, so the terminator must lie inside
        // the field.
        if (std::memchr(table.name, 0, sizeof table.name) == nullptr || table.columnCount > ProfileTable::kMaxColumns)
            return false;
        uint32_t offset = 0;
        for (uint32_t c = 0; c < table.columnCount; ++c)
        {
            // Offsets must run on without gaps, just as AddColumn lays them. Load and Store can
            // then stay inside the row without checks of their own.
            const ProfileColumn& column = table.columns[c];
            if (std::memchr(column.name, 0, sizeof column.name) == nullptr || column.type >= kProfileColumnTypeCount ||
                column.offset != offset)
                return false;
            offset += ProfileColumnSize(column.type);
        }
        uint32_t first;
        if (offset != table.rowSize || offset > ProfileTable::kMaxRowSize ||
            table.pool.Raw() != offsetof(ProfileDatabase, pool) || !pageIndex(table.firstPage.Raw(), &first))
            return false;
        // The chain: pages of this table only, each once.
        uint32_t index = first;
        for (uint32_t steps = 0;; ++steps)
        {
            // A chain cannot hold more pages than the pool has, so reaching that many steps means
            // a loop.
            if (steps >= root.pageCount)
                return false;
            const ProfilePage p = page(index);
            const uint32_t owner = kDirectoryOffset + t * kTableBytes;
            // Page owners must name this very table, so two tables cannot share a page.
            if (p.owner.Raw() != owner)
                return false;
            if (p.next.Raw() == 0)
                break;
            if (!pageIndex(p.next.Raw(), &index))
                return false;
        }
    }
    for (uint32_t i = 0; i < root.pageCount; ++i)
    {
        const ProfilePage p = page(i);
        uint32_t next;
        // Free pages are checked too, as MoveLinks later shifts their links as well.
        if (p.used > ProfilePage::kRowBytes || (p.next.Raw() != 0 && !pageIndex(p.next.Raw(), &next)))
            return false;
        if (p.owner.Raw() == 0)
            continue;
        const uint32_t at = p.owner.Raw() - kDirectoryOffset;
        // The owner must be the start of a table that is in use; this also keeps the row size read
        // below inside the directory.
        if (p.owner.Raw() < kDirectoryOffset || at % kTableBytes != 0 || at / kTableBytes >= tableCount)
            return false;
        uint16_t rowSize;
        std::memcpy(&rowSize, image + p.owner.Raw() + offsetof(ProfileTable, rowSize), 2);
        // The used bytes must be whole rows: with 12-byte rows 24 passes and 30 does not. Without
        // columns the page must be empty, which also avoids a division by zero.
        if (rowSize == 0 ? p.used != 0 : p.used % rowSize != 0)
            return false;
    }
    return true;
}

ProfileDatabase* ProfileDatabase::Restore(LinearArena& arena, const uint8_t* payload, uint32_t readBytes,
                                          uint32_t* imageSize)
{
    if (payload == nullptr || readBytes < 4)
        return nullptr;
    uint32_t size;
    std::memcpy(&size, payload, 4);
    arena.Reset();
    arena.SetAlignment(kAlignment);
    // readBytes is at least 4 here, so the subtraction cannot wrap. The image is checked while
    // still in the payload, before anything is copied; bytes after it are ignored.
    if (size < sizeof(ProfileDatabase) || size > readBytes - 4 || size > kMaxImageBytes ||
        size > arena.GetFreeSize() || !IsSoundImage(payload + 4, size))
        return nullptr;
    auto* root = static_cast<ProfileDatabase*>(arena.Allocate(size));
    if (root == nullptr)
        return nullptr;
    std::memcpy(root, payload + 4, size);
    // Must come before any table is looked up, since until then the links are offsets and not
    // addresses.
    root->MakeAbsolute(root->Address());
    if (imageSize != nullptr)
        *imageSize = size;
    return root;
}
