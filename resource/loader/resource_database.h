#pragma once
#include <cstdint>

#include "core/jobs/job_batch.h"
#include "resource/loader/resource_table.h"
#include "resource/resource_type.h"

namespace Ot::Jobs
{
class JobManager;
}

constexpr uint32_t EntryListTypeId = 32;

// The loader's own type: one per loaded bundle, listing the resources it loaded.
class EntryListResourceType : public ResourceType
{
public:
    EntryListResourceType() { SetInfo(EntryListTypeId, 1, "EntryList", 6); }
};

// The MAIN data of an EntryList: a count, 4 spare bytes, then one item per table-of-contents
// entry.
struct EntryListHeader
{
    uint32_t count;
    uint32_t spare;
};
struct EntryListItem
{
    uint32_t idLow;
    uint32_t idHigh;
    uint32_t table;
    uint32_t spare;
};
static_assert(sizeof(EntryListHeader) == 8 && sizeof(EntryListItem) == 16);

// The resource tables, the handlers by type id and the per-frame release of unreferenced
// resources. Main thread only; the update scan runs on job workers while the main thread waits.
class ResourceDatabase
{
public:
    static constexpr uint32_t TableCapacity = 25;
    static constexpr uint32_t TypeMapCapacity = 200;
    // Scans an unreferenced resource survives before it is freed.
    static constexpr uint32_t ReleaseDelay = 3;
    static constexpr char UpdateJobName[] = "ResourceUpdate";

    struct TypeMapping
    {
        uint32_t typeId;
        ResourceType* handler;
    };

    ResourceDatabase() = default;
    ResourceDatabase(const ResourceDatabase&) = delete;
    ResourceDatabase& operator=(const ResourceDatabase&) = delete;

    // The handlers, then the built-in EntryList type; 25 empty tables.
    void Init(ResourceType* const* handlers, uint32_t count);
    // The first free table, built over the region; null when none is free or it does not fit.
    ResourceTable* CreateTable(const ResourceTableDescriptor& descriptor, MultiRegion& region);
    // Dependency keys become table pointers; unknown keys are left out.
    void ResolveDependencies();
    // The update scan's batch: one job per table, with the release delay as its parameter.
    void DeclareUpdateJobs(Ot::Jobs::JobManager* jobs, uint32_t releaseDelay = ReleaseDelay);

    // The table with that key, or null.
    ResourceTable* Table(uint32_t key);
    ResourceTable* TableAt(uint32_t index) { return index < TableCapacity ? &m_tables[index] : nullptr; }
    uint32_t GetTableCount() const { return m_tableCount; }
    ResourceType* FindHandler(uint32_t typeId) const;
    uint32_t GetTypeCount() const { return m_typeCount; }
    // The start table, then every other table in order.
    uint32_t FindBundleResource(uint32_t startKey, const ResourceId& id, bool ignoreRefCount, uint32_t stateMask,
                                ResourceTable** outTable);
    // Tables holding the id loaded or fixed up.
    uint32_t CountLoaded(const ResourceId& id);

    // Runs the scan (as the job batch, or here when no job manager runs), then frees what it
    // listed, table by table in list order.
    void Update();
    // Releases every fixed-up resource and resets the heaps of every table.
    void Shutdown();

    Ot::Jobs::JobBatch* GetUpdateJobs() { return m_updateJobs; }
    const ResourceTableScanView* GetScanViews() const { return m_scanViews; }
    uint32_t GetUpdateJobCount() const { return m_updateJobCount; }

    // The claim allocation, fix-up and defragmentation work under: a ticket in the claim pair.
    // False when it is taken (retry on the next update).
    bool Claim(uint32_t ticket[2]);
    void ReleaseClaim() { m_claim[0] = m_claim[1] = 0; }
    bool IsClaimed() const { return m_claim[0] != 0 || m_claim[1] != 0; }
    // Set while the defragmenter runs; the unload unit waits for it.
    uint8_t defragmenting = 0;

    // One item of the scan; the job entry and the inline path both run it.
    static void ScanTable(const ResourceTableScanView& view, uint32_t releaseDelay);

private:
    uint32_t m_tableCount = 0;
    uint32_t m_claim[2] = {};
    uint64_t m_ticket = 1;
    ResourceTable m_tables[TableCapacity];
    TypeMapping m_types[TypeMapCapacity] = {};
    uint32_t m_typeCount = 0;
    EntryListResourceType m_entryListType;
    Ot::Jobs::JobManager* m_jobs = nullptr;
    Ot::Jobs::JobBatch m_updateJobs[TableCapacity];
    uint32_t m_updateJobCount = 0;
    uint32_t m_releaseDelay = ReleaseDelay;
    // The scan's user data: every table's arrays.
    ResourceTableScanView m_scanViews[TableCapacity] = {};
};
