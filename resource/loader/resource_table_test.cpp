/*
 * Exercises ResourceTable against real memory: a fixture lays a region over a block of low memory,
 * builds small tables in it and fills them by reserving a slot and then adding an entry to it. An
 * added entry ends up loaded, so a test that needs another state or reference count sets it by
 * hand, and no fix-up code has to run. The import tests link three tables through dependencies,
 * write import records into a MAIN block and read back the sites that ResolveImports filled.
 * Failure cases compare free counts, free bytes and fill bytes with their values before the call,
 * so a partly undone operation shows.
 */
#include "resource/loader/resource_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resource/loader/loader_test_support.h"

namespace
{
using loader_test::CountingType;
using loader_test::LowBlock;

// GoogleTest constructs the fixture anew for each test, so region cursors and the handlers'
// release counts start fresh. Tables built within one test share the region and take their space
// from it one after another.
class ResourceTableTest : public ::testing::Test
{
protected:
    // The second argument is the handler's flags: 1 makes its blocks come from the start of a
    // heap, 0 from the end.
    ResourceTableTest() : memory(4u << 20), forward(0x10, 1), backward(0x11, 0)
    {
        // The size is that of one region: four regions of 1 MB fill the 4 MB block.
        region = loader_test::RegionOver(memory.Base(), 1u << 20);
    }

    ResourceTable& Build(ResourceTable& table, uint32_t key, uint32_t entries, uint32_t mainBytes = 0x10000,
                         uint32_t disposableBytes = 0x1000)
    {
        // A failed Init is reported but does not stop the test, because EXPECT_TRUE is not fatal;
        // the table is returned either way.
        EXPECT_TRUE(table.Init(loader_test::SmallTable(key, entries, mainBytes, disposableBytes), region));
        return table;
    }
    static ResourceEntryRequest Request(ResourceId id, uint32_t main, ResourceType* type, uint32_t disposable = 0)
    {
        // Value initialisation leaves the sizes of the other memory types at 0, and a size of 0
        // takes no block.
        ResourceEntryRequest r{};
        r.id = id;
        r.size[MAIN] = main;
        r.size[DISPOSABLE] = disposable;
        r.align[MAIN] = r.align[DISPOSABLE] = 16;
        r.handler = type;
        return r;
    }
    // Follows the order the table needs: reserve a slot, then fill it. On success the entry is
    // loaded with a count of 1. The import count and offset are only stored here; the records must
    // be written into the MAIN block afterwards.
    uint32_t Add(ResourceTable& table, ResourceId id, uint32_t main, ResourceType* type, uint32_t disposable = 0,
                 int32_t imports = 0, uint32_t importOffset = 0)
    {
        ResourceEntryRequest r = Request(id, main, type, disposable);
        r.importCount = imports;
        r.importOffset = importOffset;
        const uint32_t slot = table.ReserveEntry();
        EXPECT_EQ(table.AddEntry(r, nullptr, slot, true), AddEntryDone);
        return slot;
    }
    static ResourceId Id(uint32_t low, uint32_t high = 0) { return ResourceId{low, high}; }

    LowBlock memory;
    MultiRegion region;
    CountingType forward;
    CountingType backward;
};

TEST_F(ResourceTableTest, InitBuildsEmptyArraysHeapsAndAMapOfThreeTimesTheEntries)
{
    ResourceTable table;
    Build(table, 7, 5);
    EXPECT_EQ(table.GetKey(), 7);
    EXPECT_EQ(table.GetCapacity(), 5u);
    EXPECT_EQ(table.GetFreeCount(), 5u);
    // Three times 5 entries is 15, rounded up to 16. The capacity has to be a power of two because
    // Home masks the key with capacity - 1.
    EXPECT_EQ(table.GetMapCapacity(), 16u);
    EXPECT_EQ(table.GetHeap(MAIN).GetSize(), 0x10000u);
    EXPECT_FALSE(table.GetHeap(DUMMY).IsInitialised()) << "no bytes, no heap";
    EXPECT_STREQ(table.GetHeapName(DISPOSABLE), "Test (DISPOSABLE_MEMORY)");
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(table.GetState(i), 0);
        EXPECT_EQ(table.GetReleaseListItem(i), 0xFFFF);
    }
    // A region too small leaves the table free and the region untouched.
    LowBlock small(4 * 4096);
    // The 0x800-byte MAIN heap alone would fit in 4096 bytes, but the arrays for 100 entries would
    // not: a map of at least 300 slots of 16 bytes already takes 4800. The cursor check below
    // shows that no space stays claimed after the refusal.
    MultiRegion tiny = loader_test::RegionOver(small.Base(), 4096);
    ResourceTable refused;
    EXPECT_FALSE(refused.Init(loader_test::SmallTable(1, 100, 0x800), tiny));
    EXPECT_TRUE(refused.IsFree());
    EXPECT_EQ(tiny.regions[0].cursor, tiny.regions[0].begin);
}

TEST_F(ResourceTableTest, BlocksGoForwardForHandlersWithFlagsAndBackwardOtherwise)
{
    ResourceTable table;
    Build(table, 0, 4);
    const uint32_t low = Add(table, Id(1), 0x100, &forward, 0x20);
    const uint32_t high = Add(table, Id(2), 0x100, &backward);
    const ResourceHeap& heap = table.GetHeap(MAIN);
    EXPECT_EQ(table.GetEntry(low).data[MAIN], heap.GetBase());
    EXPECT_EQ(table.GetEntry(low).data[DISPOSABLE], table.GetHeap(DISPOSABLE).GetBase());
    // A backward block ends at the heap's end, so its address is 0x10000 - 0x100 = 0xFF00 past the
    // base.
    EXPECT_EQ(table.GetEntry(high).data[MAIN], heap.GetBase() + heap.GetSize() - 0x100);
    // The request had no DISPOSABLE bytes, so the entry holds the no-block id for that type.
    EXPECT_EQ(table.GetEntry(high).allocId[DISPOSABLE], NoHeapBlock);
    EXPECT_EQ(table.GetState(low), ResourceStateLoaded);
    EXPECT_EQ(table.GetRefCount(low), 1);
    EXPECT_EQ(table.GetFreeCount(), 2u);
    EXPECT_EQ(table.Find(Id(2), false, ResourceTable::MaskLoaded), high);
    const ResourceTable::HeapReport report = table.GetHeapReport(MAIN);
    EXPECT_EQ(report.total, 0x10000u);
    // Two MAIN blocks of 0x100; the 0x20 DISPOSABLE bytes count in their own heap.
    EXPECT_EQ(report.used, 0x200u);
    EXPECT_EQ(report.free, 0x10000u - 0x200u);
    EXPECT_EQ(report.halfNodeCapacity, 5u); // 10 nodes
}

TEST_F(ResourceTableTest, AFailedBlockGivesBackWhatWasTakenAndTheSlot)
{
    ResourceTable table;
    Build(table, 0, 4);
    const uint32_t slot = table.ReserveEntry();
    EXPECT_EQ(table.GetFreeCount(), 3u);
    // A non-null starting value makes it visible that a failed AddEntry writes null through the
    // pointer.
    ResourceEntry* entry = reinterpret_cast<ResourceEntry*>(1);
    // The 0x100 MAIN bytes fit, but 0x2000 is more than the whole 0x1000-byte DISPOSABLE heap. A
    // MAIN block already taken must go back, or the free bytes checked below would be 0x100 short.
    EXPECT_EQ(table.AddEntry(Request(Id(5), 0x100, &forward, 0x2000), &entry, slot, true), AddEntryNoRoom);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(table.GetState(slot), ResourceStateFree);
    EXPECT_EQ(table.GetFreeCount(), 4u);
    EXPECT_EQ(table.GetHeap(MAIN).GetFreeBytes(), 0x10000u);
    EXPECT_EQ(table.Find(Id(5), true, ResourceTable::MaskAny), ResourceTable::NotFound);

    // A type without a handler, the map's empty key and a second copy of an id are refused.
    const uint32_t again = table.ReserveEntry();
    EXPECT_EQ(table.AddEntry(Request(Id(5), 0x100, nullptr), nullptr, again, true), AddEntryRefused);
    EXPECT_EQ(table.GetState(again), ResourceStateFree);
    // The slot is already free after the refusal above, so this second refusal must not count it
    // as free again.
    EXPECT_EQ(table.AddEntry(Request(Id(0xFFFFFFFF, 0xFFFFFFFF), 0x10, &forward), nullptr, again, true),
              AddEntryRefused);
    Add(table, Id(6), 0x10, &forward);
    const uint32_t twin = table.ReserveEntry();
    EXPECT_EQ(table.AddEntry(Request(Id(6), 0x10, &forward), nullptr, twin, true), AddEntryRefused);
    // The count runs 4, 3 on reserving, 4 after the first refusal, still 4 after the second, 3
    // with id 6 added, 2 for the twin and 3 once the twin is refused. Only id 6 holds a slot.
    EXPECT_EQ(table.GetFreeCount(), 3u);
}

TEST_F(ResourceTableTest, FindTestsTheReferenceCountAndTheStateMask)
{
    ResourceTable table;
    Build(table, 0, 4);
    const uint32_t slot = Add(table, Id(9), 0x10, &forward);
    table.SetState(slot, ResourceStateReserved);
    // Mask 3 covers loaded and fixed up but not reserved; 7 adds the reserved bit.
    EXPECT_EQ(table.Find(Id(9), false, 3), ResourceTable::NotFound);
    EXPECT_EQ(table.Find(Id(9), false, 7), slot);
    table.SetState(slot, ResourceStateFixedUp);
    EXPECT_EQ(table.Find(Id(9), false, ResourceTable::MaskLoaded), ResourceTable::NotFound);
    EXPECT_EQ(table.Find(Id(9), false, ResourceTable::MaskFixedUp), slot);
    table.SetRefCount(slot, 0);
    EXPECT_EQ(table.Find(Id(9), false, 7), ResourceTable::NotFound);
    // A count of 0 hides the entry from a normal search, yet its id stays mapped until FreeEntry.
    EXPECT_EQ(table.Find(Id(9), true, 7), slot);
    EXPECT_EQ(table.Find(Id(10), true, 7), ResourceTable::NotFound);

    // AddRef: back to 1 from below 1, then counting up; the entry only while loaded or fixed up.
    table.SetRefCount(slot, -2);
    EXPECT_EQ(table.AddRef(slot), &table.GetEntry(slot));
    EXPECT_EQ(table.GetRefCount(slot), 1);
    table.AddRef(slot);
    EXPECT_EQ(table.GetRefCount(slot), 2);
    // The count is 2 here, so it is the state alone that makes AddRef return null.
    table.SetState(slot, ResourceStateReserved);
    EXPECT_EQ(table.AddRef(slot), nullptr);
}

TEST_F(ResourceTableTest, ErasingReinsertsTheRestOfTheClusterAcrossTheWrap)
{
    ResourceTable table;
    Build(table, 0, 5); // 16 slots: ids 15, 31 and 47 share home slot 15 and wrap to 0 and 1
    const uint32_t ids[] = {15, 31, 47, 1};
    uint32_t slots[4];
    // Added in this order, 15 lands in map slot 15, 31 in 0, 47 in 1, and id 1, whose home slot is
    // taken, in 2.
    for (int i = 0; i < 4; ++i)
        slots[i] = Add(table, Id(ids[i]), 0x10, &forward);
    // Leaving slot 15 merely empty would end a search for 31 or 47 at its first step. Reinserting
    // the cluster moves 31 to 15, 47 to 0 and 1 back to its home slot 1.
    table.FreeEntry(slots[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(table.Find(Id(ids[i]), true, 7), slots[i]) << ids[i];
    // Now 31 holds the shared home slot, so 47 has to move back once more, while 1 is already at
    // home.
    table.FreeEntry(slots[1]);
    EXPECT_EQ(table.Find(Id(47), true, 7), slots[2]);
    EXPECT_EQ(table.Find(Id(1), true, 7), slots[3]);
    EXPECT_EQ(table.Find(Id(31), true, 7), ResourceTable::NotFound);
}

TEST_F(ResourceTableTest, FreeEntryReleasesOnlyFixedUpResourcesAndFreesEveryBlock)
{
    ResourceTable table;
    Build(table, 0, 4);
    const uint32_t loaded = Add(table, Id(1), 0x100, &forward, 0x40);
    const uint32_t fixedUp = Add(table, Id(2), 0x100, &forward);
    table.SetState(fixedUp, ResourceStateFixedUp);
    // Taken before the entry is freed, since FreeEntry zeroes the data address. The handler must
    // still be given this address.
    uint8_t* record = table.GetEntry(fixedUp).Main();
    table.FreeEntry(loaded);
    EXPECT_EQ(forward.releases, 0u) << "never fixed up: nothing to undo";
    table.FreeEntry(fixedUp);
    EXPECT_EQ(forward.releases, 1u);
    EXPECT_EQ(forward.released[0], record);
    EXPECT_EQ(table.GetEntry(fixedUp).data[MAIN], 0u);
    EXPECT_EQ(table.GetState(fixedUp), ResourceStateFree);
    EXPECT_EQ(table.GetFreeCount(), 4u);
    EXPECT_EQ(table.GetHeap(MAIN).GetFreeBytes(), 0x10000u);
    // The 0x40 bytes of the loaded entry came back too, although its handler was not called.
    EXPECT_EQ(table.GetHeap(DISPOSABLE).GetFreeBytes(), 0x1000u);
}

// Adds an owner table that depends on first and then second. The target, id 0xAA, sits in the last
// table searched, so finding it means going through the whole dependency list.
class ImportTest : public ResourceTableTest
{
protected:
    void SetUp() override
    {
        Build(owner, 0, 8);
        Build(first, 1, 8);
        Build(second, 2, 8);
        owner.SetDependency(0, &first);
        owner.SetDependency(1, &second);
        // The pointers and the count are set separately; both are needed before the owner's
        // imports are resolved.
        owner.SetDependencyCount(2);
        target = Add(second, Id(0xAA), 0x40, &forward);
        // Marked by hand; a search with mask 3 accepts loaded and fixed-up targets alike.
        second.SetState(target, ResourceStateFixedUp);
    }
    // A resource of 0x100 MAIN bytes whose import records lie at 0x80.
    uint32_t AddImporter(ResourceId id, const ResourceImportRecord* records, int32_t count, uint32_t offset = 0x80)
    {
        const uint32_t slot = Add(owner, id, 0x100, &forward, 0, count, offset);
        uint8_t* main = owner.GetEntry(slot).Main();
        // The 0xEE fill tells the three outcomes of a site apart: an address or handle was
        // written, it was cleared to 0, or it was left untouched.
        std::memset(main, 0xEE, 0x100);
        // Records are copied only when they fit: from 0x80 there is room for (0x100 - 0x80) / 16 =
        // 8. The entry stays loaded, so RelinkAll passes over it until a test marks it fixed up.
        if (offset + 16u * uint32_t(count) <= 0x100)
            std::memcpy(main + offset, records, 16u * uint32_t(count));
        return slot;
    }
    uint32_t Word(uint32_t slot, uint32_t at) const
    {
        uint32_t w;
        // Copied rather than read through a cast pointer, which would need an aligned address and
        // an object of that type there.
        std::memcpy(&w, owner.GetEntry(slot).Main() + at, 4);
        return w;
    }
    DovResource::THandle HandleAt(uint32_t slot, uint32_t at) const
    {
        DovResource::THandle h;
        std::memcpy(&h, owner.GetEntry(slot).Main() + at, 8);
        return h;
    }

    ResourceTable owner, first, second;
    uint32_t target = 0;
};

TEST_F(ImportTest, SitesGetTheAddressOrTheHandleAndMissingImportsGetZero)
{
    // The low part of a site is its offset in the MAIN block; the HandleSite flag selects an
    // 8-byte handle instead of a 32-bit address.
    const ResourceImportRecord records[] = {
        {Id(0xAA), 0x10, 0},
        {Id(0xAA), 0x20 | ResourceImportRecord::HandleSite, 0},
        {Id(0xBB), 0x30, 0},
        {Id(0xBB), 0x38 | ResourceImportRecord::HandleSite, 0},
    };
    const uint32_t slot = AddImporter(Id(1), records, 4);
    EXPECT_FALSE(owner.ResolveImports(slot)) << "0xBB is not loaded anywhere";
    EXPECT_EQ(Word(slot, 0x10), second.GetEntry(target).data[MAIN]);
    EXPECT_EQ(HandleAt(slot, 0x20).entry.Get(), &second.GetEntry(target));
    EXPECT_EQ(HandleAt(slot, 0x20).offset, 0u);
    EXPECT_EQ(Word(slot, 0x30), 0u);
    EXPECT_TRUE(HandleAt(slot, 0x38).IsNull());
    EXPECT_EQ(HandleAt(slot, 0x38).offset, 0u);

    // Once it is there, relinking the fixed-up resources fills the sites.
    const uint32_t late = Add(first, Id(0xBB), 0x20, &forward);
    // RelinkAll visits fixed-up entries only, so without this line it would leave the zeros in
    // place. It reads the records again, which is why they must survive the first pass.
    owner.SetState(slot, ResourceStateFixedUp);
    EXPECT_TRUE(owner.RelinkAll());
    EXPECT_EQ(Word(slot, 0x30), first.GetEntry(late).data[MAIN]);
    EXPECT_EQ(HandleAt(slot, 0x38).entry.Get(), &first.GetEntry(late));
}

TEST_F(ImportTest, AHandleTakenBeforeABlockMovesResolvesToTheMovedData)
{
    const ResourceImportRecord records[] = {{Id(0xAA), 0x20 | ResourceImportRecord::HandleSite, 0}};
    const uint32_t slot = AddImporter(Id(1), records, 1);
    ASSERT_TRUE(owner.ResolveImports(slot));
    const DovResource::THandle handle = HandleAt(slot, 0x20);
    ResourceEntry& moved = second.GetEntry(target);
    const uint32_t before = moved.data[MAIN];
    // Only the address in the entry changes; no data is moved. The handle points at the entry, not
    // the block, so it follows the new address without being rewritten.
    moved.data[MAIN] = before + 0x200;
    EXPECT_EQ(handle.GetData(), reinterpret_cast<uint8_t*>(uintptr_t(before + 0x200)));
    EXPECT_EQ(ResourceReference::GetData(handle), handle.GetData());
    // The heap block never moved, so the entry gets its true address back.
    moved.data[MAIN] = before;
}

TEST_F(ImportTest, DependencyTablesAreSearchedInOrder)
{
    // The same id may exist in two tables, though a single table refuses a duplicate. Here first
    // hides the target in second.
    const uint32_t inFirst = Add(first, Id(0xAA), 0x10, &forward);
    ResourceTable* where = nullptr;
    EXPECT_EQ(owner.FindWithDependencies(Id(0xAA), true, 3, &where), inFirst);
    EXPECT_EQ(where, &first);
    EXPECT_EQ(owner.FindWithDependencies(Id(0xCC), true, 3, &where), ResourceTable::NotFound);
    EXPECT_EQ(where, nullptr);
    // From a search start on, the earlier dependencies are passed over.
    const ResourceImportRecord records[] = {{Id(0xAA), 0x10, 0}};
    const uint32_t slot = AddImporter(Id(1), records, 1);
    // Index 1 is second, so the copy in first is skipped although it would normally win.
    ASSERT_TRUE(owner.ResolveImports(slot, 1));
    EXPECT_EQ(Word(slot, 0x10), second.GetEntry(target).data[MAIN]);
}

TEST_F(ImportTest, RecordsOrSitesOutsideTheBlockWriteNothingThere)
{
    // The record array runs past the end of the MAIN block: nothing is resolved.
    const ResourceImportRecord good[] = {{Id(0xAA), 0x10, 0}, {Id(0xAA), 0x14, 0}};
    const uint32_t tooMany = AddImporter(Id(1), good, 2);
    // Lets the RelinkAll at the end of the test reach this entry.
    owner.SetState(tooMany, ResourceStateFixedUp);
    const uint8_t main0 = owner.GetEntry(tooMany).Main()[0x10];
    ResourceEntry& entry = owner.GetEntry(tooMany);
    // Two records of 16 bytes from 0xF8 would end at 0x118, past the 0x100-byte block.
    entry.importOffset = 0xF8;
    EXPECT_FALSE(owner.ResolveImports(tooMany));
    EXPECT_EQ(owner.GetEntry(tooMany).Main()[0x10], main0);

    // A site at the end of the block (or a handle site 4 bytes short of it) is refused; the
    // good records beside it are still resolved.
    const ResourceImportRecord mixed[] = {
        {Id(0xAA), 0xFD, 0},
        {Id(0xAA), 0xFC | ResourceImportRecord::HandleSite, 0},
        {Id(0xAA), 0x7FFFFFFF, 0},
        {Id(0xAA), 0x40, 0},
    };
    // The address site at 0xFD would end at 0x101 and the handle site at 0xFC at 0x104; the third
    // lies far beyond the block.
    const uint32_t slot = AddImporter(Id(2), mixed, 4);
    const uint8_t* main = owner.GetEntry(slot).Main();
    EXPECT_FALSE(owner.ResolveImports(slot));
    // Still the fill byte: a site that does not lie wholly inside the block is not even cleared,
    // unlike the refused sites within it.
    EXPECT_EQ(main[0xFC], 0xEE);
    EXPECT_EQ(main[0xFF], 0xEE);
    // The good record beside them is resolved all the same.
    EXPECT_EQ(Word(slot, 0x40), second.GetEntry(target).data[MAIN]);
    // Fails because of the first entry, whose record array still runs past its block. The second
    // is merely loaded and is not relinked.
    EXPECT_FALSE(owner.RelinkAll());
}

TEST_F(ImportTest, TheImportRecordsAreGivenOnlyWhenTheWholeArrayLiesInTheBlock)
{
    const ResourceImportRecord records[] = {{Id(0xAA), 0x10, 0}, {Id(0xAA), 0x14, 0}};
    const uint32_t slot = AddImporter(Id(1), records, 2);
    const ResourceEntry& entry = owner.GetEntry(slot);
    // A value the call would not return, so each check of the count proves that it was written.
    int32_t count = -7;
    EXPECT_EQ(owner.GetImportRecords(slot, &count), entry.Main() + 0x80);
    EXPECT_EQ(count, 2);
    // The last record ending at the block's end still fits; a byte further does not.
    owner.GetEntry(slot).importOffset = 0x100 - 2 * 16;
    EXPECT_EQ(owner.GetImportRecords(slot, &count), entry.Main() + 0xE0);
    EXPECT_EQ(count, 2);
    // From 0xE1 the 32 bytes end at 0x101, one past the block.
    owner.GetEntry(slot).importOffset = 0x100 - 2 * 16 + 1;
    EXPECT_EQ(owner.GetImportRecords(slot, &count), nullptr);
    EXPECT_EQ(count, 0);
    // None, a negative count, no data, a slot past the table.
    const uint32_t none = AddImporter(Id(2), records, 0);
    count = 5;
    EXPECT_EQ(owner.GetImportRecords(none, &count), nullptr);
    EXPECT_EQ(count, 0);
    // Uses Add directly, since AddImporter copies as many records as its count says.
    const uint32_t negative = Add(owner, Id(3), 0x100, &forward, 0, -1, 0x80);
    EXPECT_EQ(owner.GetImportRecords(negative, &count), nullptr);
    EXPECT_EQ(owner.GetImportRecords(owner.GetCapacity(), &count), nullptr);
    EXPECT_EQ(count, 0);
    // With the offset valid again, the missing data address is the one reason left for a null
    // result.
    owner.GetEntry(slot).importOffset = 0x80;
    const uint32_t data = owner.GetEntry(slot).data[MAIN];
    owner.GetEntry(slot).data[MAIN] = 0;
    EXPECT_EQ(owner.GetImportRecords(slot, &count), nullptr);
    owner.GetEntry(slot).data[MAIN] = data;
}

TEST_F(ImportTest, OverlappingOrMisalignedSitesAreRefusedAndCleared)
{
    // A handle site and an address site inside it would tear the handle; a handle site two
    // bytes off its alignment; an address site over the records themselves. The good records
    // beside them still resolve.
    const ResourceImportRecord records[] = {
        {Id(0xAA), 0x20 | ResourceImportRecord::HandleSite, 0},
        {Id(0xAA), 0x24, 0},
        {Id(0xAA), 0x32 | ResourceImportRecord::HandleSite, 0},
        {Id(0xAA), 0x40, 0},
        {Id(0xAA), 0x50 | ResourceImportRecord::HandleSite, 0},
        {Id(0xAA), 0x84, 0},
        {Id(0xAA), 0x10, 0},
    };
    // The seven records fill 0x80 to 0xEF, so the site at 0x84 falls inside the first of them. The
    // handle at 0x20 covers 0x20 to 0x27 and shares its last four bytes with the address site at
    // 0x24.
    const uint32_t slot = AddImporter(Id(1), records, 7);
    const uint32_t address = second.GetEntry(target).data[MAIN];
    EXPECT_FALSE(owner.ResolveImports(slot));
    EXPECT_TRUE(HandleAt(slot, 0x20).IsNull()) << "a refused handle site holds the null handle";
    EXPECT_EQ(HandleAt(slot, 0x20).offset, 0u);
    EXPECT_EQ(HandleAt(slot, 0x32).entry.Raw(), 0u);
    EXPECT_EQ(HandleAt(slot, 0x32).offset, 0u);
    EXPECT_EQ(Word(slot, 0x40), address) << "a site overlapping none is resolved";
    EXPECT_EQ(HandleAt(slot, 0x50).entry.Get(), &second.GetEntry(target));
    EXPECT_EQ(Word(slot, 0x10), address);
    // A later relink reads these records again, so resolving must not overwrite them.
    ResourceImportRecord kept;
    std::memcpy(&kept, owner.GetEntry(slot).Main() + 0x80, sizeof kept);
    EXPECT_EQ(kept.id.low, Id(0xAA).low) << "the records are left as the file gave them";
    EXPECT_EQ(kept.site, records[0].site);

    // Two handles that share four bytes: both refused, however the records are ordered.
    const ResourceImportRecord pair[] = {
        {Id(0xAA), 0x18 | ResourceImportRecord::HandleSite, 0},
        {Id(0xAA), 0x14 | ResourceImportRecord::HandleSite, 0},
        {Id(0xAA), 0x00, 0},
    };
    // The handles cover 0x18 to 0x1F and 0x14 to 0x1B. The higher site comes first in the array,
    // so a check that compared a site only with the one before it in address order would not be
    // enough.
    const uint32_t second2 = AddImporter(Id(2), pair, 3);
    EXPECT_FALSE(owner.ResolveImports(second2));
    // These three words span both handles, 0x14 to 0x1F; a leftover half of either would show as
    // non-zero.
    EXPECT_EQ(Word(second2, 0x14), 0u);
    EXPECT_EQ(Word(second2, 0x18), 0u);
    EXPECT_EQ(Word(second2, 0x1C), 0u);
    EXPECT_EQ(Word(second2, 0x00), address);
}

TEST_F(ResourceTableTest, ReservingSeveralSlotsIsAllOrNothing)
{
    ResourceTable table;
    Build(table, 0, 3);
    uint32_t slots[4] = {};
    // One more than the capacity; the free count after it shows that no slot was kept from the
    // failed request.
    EXPECT_FALSE(table.ReserveEntries(4, slots));
    EXPECT_EQ(table.GetFreeCount(), 3u);
    EXPECT_TRUE(table.ReserveEntries(3, slots));
    // An untouched table hands out its slots from 0 upwards.
    EXPECT_EQ(slots[2], 2u);
    EXPECT_EQ(table.GetState(1), ResourceStateReserved);
    EXPECT_EQ(table.ReserveEntry(), ResourceTable::NotFound);
}
} // namespace
