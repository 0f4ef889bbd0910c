/*
 * Keeps a fixed set of resource tables, finds tables, handlers and resources by linear search, and
 * frees fixed-up resources a few scans after they lose their last reference. Init comes first,
 * then CreateTable for the tables, then ResolveDependencies and DeclareUpdateJobs, which both work
 * from the tables present at that moment. From then on Update scans the tables, as jobs or inline,
 * and frees what the scans listed. A scan only counts down and lists slots; the freeing stays on
 * the thread that calls Update.
 */
#include "resource/loader/resource_database.h"

#include "core/jobs/job_manager.h"

namespace
{
// a0: table index, a1/a2: the per-table views and their size, a3: the release delay.
void ResourceUpdateJob(uintptr_t item, uintptr_t views, uintptr_t size, uintptr_t releaseDelay)
{
    // Refuses an index whose view would end past the array: with 25 views, item 24 passes and item
    // 25 does not.
    if ((item + 1) * sizeof(ResourceTableScanView) > size)
        return;
    const auto* all = reinterpret_cast<const ResourceTableScanView*>(views);
    ResourceDatabase::ScanTable(all[item], uint32_t(releaseDelay));
}
} // namespace

void ResourceDatabase::Init(ResourceType* const* handlers, uint32_t count)
{
    m_typeCount = 0;
    // The + 1 holds back one place for the entry list type, so at most 199 handlers are taken and
    // further ones are dropped silently. Null handlers use no place.
    for (uint32_t i = 0; handlers != nullptr && i < count && m_typeCount + 1 < TypeMapCapacity; ++i)
        if (handlers[i] != nullptr)
            m_types[m_typeCount++] = TypeMapping{handlers[i]->GetTypeId(), handlers[i]};
    // Added last, and FindHandler returns the first match, so a supplied handler with the same id
    // would be found instead.
    m_types[m_typeCount++] = TypeMapping{EntryListTypeId, &m_entryListType};
    for (ResourceTable& table : m_tables)
        table = ResourceTable();
    for (ResourceTableScanView& view : m_scanViews)
        view = ResourceTableScanView{};
    m_tableCount = 0;
    m_updateJobCount = 0;
}

ResourceTable* ResourceDatabase::CreateTable(const ResourceTableDescriptor& descriptor, MultiRegion& region)
{
    for (uint32_t i = 0; i < TableCapacity; ++i)
    {
        if (!m_tables[i].IsFree())
            continue;
        // A failed Init ends the call: later places are not tried, and neither the view nor the
        // count changes.
        if (!m_tables[i].Init(descriptor, region))
            return nullptr;
        m_scanViews[i] = m_tables[i].GetScanView();
        ++m_tableCount;
        return &m_tables[i];
    }
    return nullptr;
}

void ResourceDatabase::ResolveDependencies()
{
    for (ResourceTable& table : m_tables)
    {
        if (table.IsFree())
            continue;
        const ResourceTableDescriptor& d = table.GetDescriptor();
        const uint32_t count = d.dependencyCount < ResourceTableDescriptor::DependencyCapacity
                                   ? d.dependencyCount
                                   : ResourceTableDescriptor::DependencyCapacity;
        // Counts only the keys that were found, so the pointers stay packed: keys 9 and 16 with no
        // table 9 put table 16 at index 0.
        uint32_t resolved = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            ResourceTable* dependency = Table(d.dependencies[i]);
            if (dependency != nullptr)
                table.SetDependency(resolved++, dependency);
        }
        table.SetDependencyCount(resolved);
    }
}

void ResourceDatabase::DeclareUpdateJobs(Ot::Jobs::JobManager* jobs, uint32_t releaseDelay)
{
    m_jobs = jobs;
    m_releaseDelay = releaseDelay;
    // Fixes the number of tables scanned until the next call. Tables fill from index 0, so job i
    // and view i belong to table i; one created later is not scanned until this runs again.
    m_updateJobCount = m_tableCount;
    for (uint32_t i = 0; i < m_updateJobCount; ++i)
    {
        Ot::Jobs::JobBatch& batch = m_updateJobs[i];
        batch.Reset();
        batch.declaration.SetName(UpdateJobName);
        batch.declaration.SetEntry(&ResourceUpdateJob);
        // The order must match the parameters of ResourceUpdateJob. The delay is copied into the
        // arguments here, while the inline scan reads m_releaseDelay.
        batch.SetArguments(i, reinterpret_cast<uintptr_t>(m_scanViews), sizeof m_scanViews, releaseDelay);
    }
}

ResourceTable* ResourceDatabase::Table(uint32_t key)
{
    for (ResourceTable& table : m_tables)
        if (!table.IsFree() && uint32_t(table.GetKey()) == key)
            return &table;
    return nullptr;
}

ResourceType* ResourceDatabase::FindHandler(uint32_t typeId) const
{
    for (uint32_t i = 0; i < m_typeCount; ++i)
        if (m_types[i].typeId == typeId)
            return m_types[i].handler;
    return nullptr;
}

uint32_t ResourceDatabase::FindBundleResource(uint32_t startKey, const ResourceId& id, bool ignoreRefCount,
                                              uint32_t stateMask, ResourceTable** outTable)
{
    if (outTable != nullptr)
        *outTable = nullptr;
    // Null for an unknown key, in which case the loop below searches every table in use.
    ResourceTable* start = Table(startKey);
    if (start != nullptr)
    {
        const uint32_t slot = start->Find(id, ignoreRefCount, stateMask);
        if (slot != ResourceTable::NotFound)
        {
            if (outTable != nullptr)
                *outTable = start;
            return slot;
        }
    }
    for (ResourceTable& table : m_tables)
    {
        if (table.IsFree() || &table == start)
            continue;
        const uint32_t slot = table.Find(id, ignoreRefCount, stateMask);
        if (slot != ResourceTable::NotFound)
        {
            if (outTable != nullptr)
                *outTable = &table;
            return slot;
        }
    }
    return ResourceTable::NotFound;
}

uint32_t ResourceDatabase::CountLoaded(const ResourceId& id)
{
    uint32_t count = 0;
    for (ResourceTable& table : m_tables)
        if (!table.IsFree() && table.Find(id, true, ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp) !=
                                   ResourceTable::NotFound)
            ++count;
    return count;
}

void ResourceDatabase::ScanTable(const ResourceTableScanView& view, uint32_t releaseDelay)
{
    if (view.states == nullptr)
        return;
    // Wipes the previous scan's list, so the new one ends at its first unwritten place.
    for (uint32_t j = 0; j < view.capacity; ++j)
        view.releaseList[j] = ResourceTable::EndOfList;
    *view.pendingRelease = 0;
    uint32_t listed = 0;
    // Counts below 1 double as a scan counter. With a delay of 3, a count of 0 goes to -1, -2 and
    // -3 over three scans, and the fourth lists the slot.
    const int32_t floor = -int32_t(releaseDelay);
    for (uint32_t j = 0; j < view.capacity; ++j)
    {
        if ((view.states[j] & ResourceStateFixedUp) == 0 || view.refCounts[j] >= 1)
            continue;
        ++*view.pendingRelease;
        if (view.refCounts[j] > floor)
            --view.refCounts[j];
        else
            view.releaseList[listed++] = uint16_t(j);
    }
}

void ResourceDatabase::Update()
{
    const bool jobsRun = m_jobs != nullptr && m_jobs->GetScheduler() != nullptr;
    if (jobsRun && m_updateJobCount != 0)
    {
        m_jobs->AddJobBatches(m_updateJobs, m_updateJobCount);
        // The workers write the release lists, so every batch must finish before they are read
        // below.
        for (uint32_t i = 0; i < m_updateJobCount; ++i)
            m_updateJobs[i].Wait();
    }
    else
    {
        // No workers to hand it to: the same scan on this thread.
        for (uint32_t i = 0; i < m_updateJobCount; ++i)
            ScanTable(m_scanViews[i], m_releaseDelay);
    }
    for (uint32_t i = 0; i < m_updateJobCount; ++i)
    {
        ResourceTable& table = m_tables[i];
        // A list that holds every slot has no end mark, so the capacity bounds the walk too.
        for (uint32_t n = 0; n < table.GetCapacity(); ++n)
        {
            const uint16_t slot = table.GetReleaseListItem(n);
            if (slot == ResourceTable::EndOfList)
                break;
            table.FreeEntry(slot);
        }
    }
}

void ResourceDatabase::Shutdown()
{
    for (ResourceTable& table : m_tables)
        if (!table.IsFree())
            table.Shutdown();
}

bool ResourceDatabase::Claim(uint32_t ticket[2])
{
    if (IsClaimed())
        return false;
    // The ticket starts at 1 because IsClaimed reads a pair of zeros as free. Both words count:
    // ticket 0x100000000 gives the pair 0 and 1.
    m_claim[0] = uint32_t(m_ticket);
    m_claim[1] = uint32_t(m_ticket >> 32);
    ++m_ticket;
    if (ticket != nullptr)
    {
        ticket[0] = m_claim[0];
        ticket[1] = m_claim[1];
    }
    return true;
}
