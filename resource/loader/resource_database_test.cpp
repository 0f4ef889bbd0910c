/*
 * Exercises the resource database on small tables built in a private memory block: lookups,
 * dependency resolving, the delayed release and shutdown. The tests put entries straight into a
 * chosen state and reference count, call Update or Shutdown, and then read states, counts and the
 * releases recorded by a counting handler. Most release tests declare the update jobs with a null
 * manager and so scan inline; one starts a real scheduler and a worker to take the job path.
 */
#include "resource/loader/resource_database.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/jobs/job_manager.h"
#include "core/jobs/job_test_support.h"
#include "resource/loader/loader_test_support.h"

namespace
{
using loader_test::CountingType;

// Holds one database with two registered handlers and no tables. Members are destroyed in reverse
// order, so the database goes before the handlers and the memory it points into; keep it declared
// last.
class ResourceDatabaseTest : public ::testing::Test
{
protected:
    ResourceDatabaseTest() : memory(8u << 20), type(0x10, 1), other(0x21, 0)
    {
        region = loader_test::RegionOver(memory.Base(), 2u << 20);
        ResourceType* handlers[] = {&type, &other};
        database.Init(handlers, 2);
    }

    ResourceTable* AddTable(uint32_t key, uint32_t entries = 8)
    {
        // Tables made in one test draw on the same region, and the first one lands at index 0.
        return database.CreateTable(loader_test::SmallTable(key, entries, 0x4000), region);
    }
    // Adds an entry with only a MAIN block of 0x40 bytes and forces its state, so no fix-up has to
    // run. The reference count is left as AddEntry set it; tests that want a release lower it
    // themselves.
    uint32_t AddFixedUp(ResourceTable& table, uint32_t low)
    {
        ResourceEntryRequest r{};
        r.id = ResourceId{low, 0};
        r.size[MAIN] = 0x40;
        r.align[MAIN] = 16;
        r.handler = &type;
        const uint32_t slot = table.ReserveEntry();
        EXPECT_EQ(table.AddEntry(r, nullptr, slot, true), AddEntryDone);
        table.SetState(slot, ResourceStateFixedUp);
        return slot;
    }

    loader_test::LowBlock memory;
    MultiRegion region;
    CountingType type;
    CountingType other;
    ResourceDatabase database;
};

TEST_F(ResourceDatabaseTest, HandlersAreFoundByTypeIdAndTheEntryListTypeIsBuiltIn)
{
    EXPECT_EQ(database.FindHandler(0x10), &type);
    EXPECT_EQ(database.FindHandler(0x21), &other);
    ResourceType* list = database.FindHandler(32);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetFlags(), 1);
    EXPECT_EQ(list->GetMemoryCategory(), 6u);
    EXPECT_EQ(database.FindHandler(0x30), nullptr);
    // Two supplied handlers plus the built-in type.
    EXPECT_EQ(database.GetTypeCount(), 3u);
}

TEST_F(ResourceDatabaseTest, TablesTakeTheFirstFreePlaceAndResolveTheirDependencies)
{
    ResourceTableDescriptor d = loader_test::SmallTable(16, 4, 0x1000);
    ResourceTable* shaders = database.CreateTable(d, region);
    // The descriptor is reused for the second table, so the two differ only in key and
    // dependencies.
    d.key = 3;
    d.dependencyCount = 2;
    d.dependencies[0] = 9; // not a table: left out
    d.dependencies[1] = 16;
    ResourceTable* world = database.CreateTable(d, region);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(database.GetTableCount(), 2u);
    EXPECT_EQ(database.TableAt(0), shaders);
    EXPECT_EQ(database.Table(3), world);
    EXPECT_EQ(database.Table(5), nullptr);
    database.ResolveDependencies();
    // Key 9 is dropped, so table 16 moves from descriptor index 1 to pointer index 0.
    EXPECT_EQ(world->GetDependencyCount(), 1u);
    EXPECT_EQ(world->GetDependency(0), shaders);
    EXPECT_TRUE(world->DependsOn(16));

    const uint32_t slot = AddFixedUp(*shaders, 0x99);
    ResourceTable* where = nullptr;
    // The search starts in table 3, which lacks the id, so the hit comes from the pass over the
    // other tables. Mask 2 is ResourceStateFixedUp.
    EXPECT_EQ(database.FindBundleResource(3, ResourceId{0x99, 0}, false, 2, &where), slot);
    EXPECT_EQ(where, shaders);
    EXPECT_EQ(database.CountLoaded(ResourceId{0x99, 0}), 1u);
    EXPECT_EQ(database.CountLoaded(ResourceId{0x98, 0}), 0u);
}

TEST_F(ResourceDatabaseTest, AnUnreferencedResourceCountsDownThreeScansAndGoesOnTheFourth)
{
    ResourceTable* table = AddTable(0);
    // Must follow AddTable, since the number of tables to scan is taken here; called earlier, it
    // would leave Update with nothing to do.
    database.DeclareUpdateJobs(nullptr);
    const uint32_t a = AddFixedUp(*table, 1);
    const uint32_t b = AddFixedUp(*table, 2);
    const uint32_t kept = AddFixedUp(*table, 3);
    const uint32_t loadedOnly = AddFixedUp(*table, 4);
    // A count of 0 would qualify this entry for release, so only its state keeps it out of the
    // scan.
    table->SetState(loadedOnly, ResourceStateLoaded);
    table->SetRefCount(loadedOnly, 0);
    table->SetRefCount(b, 0);
    table->SetRefCount(a, 0);

    const int16_t counts[] = {-1, -2, -3};
    for (int16_t expected : counts)
    {
        database.Update();
        EXPECT_EQ(table->GetRefCount(a), expected);
        // The two are a and b: kept is still referenced and loadedOnly is not fixed up.
        EXPECT_EQ(table->GetPendingRelease(), 2u);
        EXPECT_EQ(table->GetState(a), ResourceStateFixedUp);
    }
    // Loaded again in between: back to 1, and it survives.
    table->AddRef(b);
    // The fourth scan finds a at -3, which is the floor, and lists it instead of counting further
    // down.
    database.Update();
    EXPECT_EQ(table->GetState(a), ResourceStateFree);
    EXPECT_EQ(table->GetState(b), ResourceStateFixedUp);
    EXPECT_EQ(table->GetState(kept), ResourceStateFixedUp);
    EXPECT_EQ(table->GetState(loadedOnly), ResourceStateLoaded) << "not fixed up: never released";
    EXPECT_EQ(type.releases, 1u);
}

TEST_F(ResourceDatabaseTest, ReleasesFollowTheReleaseListOrder)
{
    ResourceTable* table = AddTable(0);
    database.DeclareUpdateJobs(nullptr);
    uint32_t slots[3];
    for (int i = 0; i < 3; ++i)
    {
        slots[i] = AddFixedUp(*table, 10 + i);
        // Already at the floor for the default delay of 3, so a single Update frees all three.
        table->SetRefCount(slots[i], -3);
    }
    // The addresses are read before Update, while the entries still hold their data.
    void* records[3];
    for (int i = 0; i < 3; ++i)
        records[i] = table->GetEntry(slots[i]).Main();
    database.Update();
    ASSERT_EQ(type.releases, 3u);
    // The scan lists slots in ascending index order, so this match also relies on ReserveEntry
    // having handed them out in that order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(type.released[i], records[i]);
    EXPECT_EQ(table->GetFreeCount(), 8u);
}

TEST_F(ResourceDatabaseTest, TheScanRunsAsResourceUpdateJobsWithTheReleaseDelay)
{
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed(&allocator);
    Ot::Jobs::JobManager jobs;
    JobSchedulerParameters p;
    p.allocator = &allocator;
    // Update takes the job path only when the manager has a scheduler; without one it would scan
    // inline.
    ASSERT_NE(jobs.CreateScheduler(p), nullptr);
    Ot::Jobs::JobThreadParameters worker;
    Ot::Jobs::JobThreadParametersInit(worker);
    ASSERT_GE(jobs.AddThread(worker).slot, 0);

    ResourceTable* first = AddTable(0);
    ResourceTable* second = AddTable(1);
    database.DeclareUpdateJobs(&jobs);
    ASSERT_EQ(database.GetUpdateJobCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const Ot::Jobs::JobBatch& batch = database.GetUpdateJobs()[i];
        EXPECT_STREQ(batch.declaration.name, "ResourceUpdate");
        EXPECT_EQ(batch.declaration.affinityMask, 63u);
        EXPECT_EQ(batch.arguments[0], i);
        EXPECT_EQ(batch.arguments[3], 3u);
        EXPECT_EQ(batch.GetUserData(), database.GetScanViews());
        // The size covers the whole view array, not just the two tables in use, as the job entry
        // checks its index against it.
        EXPECT_EQ(batch.GetUserDataSize(), sizeof(ResourceTableScanView) * ResourceDatabase::TableCapacity);
    }
    const uint32_t a = AddFixedUp(*first, 1);
    const uint32_t b = AddFixedUp(*second, 2);
    first->SetRefCount(a, 0);
    // Different starting counts show that each job handled its own table: 0 only steps to -1,
    // while -3 is freed at once.
    second->SetRefCount(b, -3);
    database.Update();
    EXPECT_EQ(first->GetRefCount(a), -1);
    EXPECT_EQ(second->GetState(b), ResourceStateFree);
    // The database keeps its pointer to this local manager, so Update must not be called after the
    // test body ends.
    jobs.Shutdown();
}

TEST_F(ResourceDatabaseTest, ShutdownReleasesEachFixedUpResourceOnce)
{
    ResourceTable* table = AddTable(0);
    AddFixedUp(*table, 1);
    AddFixedUp(*table, 2);
    const uint32_t loaded = AddFixedUp(*table, 3);
    table->SetState(loaded, ResourceStateLoaded);
    database.Shutdown();
    // The entry set back to loaded is not passed to the handler, yet its slot and heap space are
    // free again below.
    EXPECT_EQ(type.releases, 2u);
    EXPECT_EQ(table->GetFreeCount(), 8u);
    EXPECT_EQ(table->GetHeap(MAIN).GetFreeBytes(), 0x4000u);
    // A second call finds no fixed-up entries left, so the release count stays at 2.
    database.Shutdown();
    EXPECT_EQ(type.releases, 2u);
}
} // namespace
