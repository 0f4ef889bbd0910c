/*
 * Launches the conversions and merges of a render group as jobs. Each launch fills a parameter
 * block in `collation` and hands its address to the job manager, so the block must stay in place
 * and unchanged until the job has run. Conversions are queued straight away, while a merge is
 * created first and tied to the handles of its group's conversions. LaunchRenderGroup keeps that
 * order, and WaitCollateAndSortJobs holds the caller until the merges are done.
 */
#include "graphics/collation_jobs.h"

#include "core/jobs/global_job_managers.h"
#include "graphics/graphics_renderer.h"
#include "render/packets/draw_packets.h"

namespace
{
// A null manager selects the main one, so a test can supply its own queue.
Ot::Jobs::JobManager& Jobs(CollationJobs& c)
{
    return c.jobs != nullptr ? *c.jobs : Ot::Jobs::GetMainJobManager();
}
} // namespace

void GraphicsRenderer::LaunchObjectToMesh(uint32_t job, uint32_t priority)
{
    if (job >= kObjectToMeshJobs || objectLists.buffers == nullptr)
        return;
    const ObjectToMeshSlot& row = ObjectToMeshJobTable[job];
    ObjectToMeshParams& r = collation.objectToMesh[job];
    RenderPacketBuffer* list = &objectLists.buffers[row.sourceList];
    objectLists.MarkUsed(row.sourceList);
    // The range is worked out at launch, not when the job runs, so the object list must be
    // complete by now; entries added later fall outside every part.
    const EntryRange range = ObjectListPartRange(ListEntryCount(*list) & 0xFFFFu, row.part, row.parts);
    r.memory = frameMemory;
    r.slot = job;
    r.source = list;
    r.intermediate = frame.stagingLists;
    r.listCount = kCollationLists;
    r.first = range.first;
    r.end = range.end;
    r.part = row.part;
    r.shadowEnable = switches.conversionShadowEnable;
    r.admitShadowOptional = switches.admitsShadowOptional;
    r.shadowDistance = switches.shadowDistance;
    Ot::Jobs::JobDeclaration declaration(collation.objectToMeshEntry != nullptr ? collation.objectToMeshEntry
                                                                                : ObjectToMeshJob);
    declaration.SetName(kObjectToMeshJobName);
    declaration.priority = priority;
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    Jobs(collation).AddJob(collation.objectToMeshHandles[job], declaration, 0,
                           reinterpret_cast<uintptr_t>(&r), sizeof r, 0);
}

// Makes the merge wait for all conversions in groupJobs instead of reading the row's feeders, so
// the caller must pass the conversions of the same group and have launched them before.
void GraphicsRenderer::LaunchCollateAndSort(uint32_t job, const CollateAndSortEntry& row,
                                            const uint32_t* groupJobs, uint32_t groupJobCount,
                                            uint32_t priority)
{
    if (job >= kCollateAndSortJobs || renderLists.buffers == nullptr)
        return;
    CollateAndSortParams& r = collation.collateAndSort[job];
    r.sourceCount = row.sourceCount < 4 ? row.sourceCount : 4;
    for (uint32_t i = 0; i < r.sourceCount; ++i)
        r.sources[i] = &frame.stagingLists[row.sources[i]];
    r.target = &renderLists.buffers[row.target];
    renderLists.MarkUsed(row.target);
    r.memory = frameMemory;
    r.sort = 1;
    Ot::Jobs::JobDeclaration declaration(
        collation.collateAndSortEntry != nullptr ? collation.collateAndSortEntry : CollateAndSortJob);
    declaration.SetName(kCollateAndSortJobName);
    declaration.priority = priority;
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    Ot::Jobs::JobHandle& handle = collation.collateAndSortHandles[job];
    // Only creates the job. Queued at once, it could start before its dependencies are set and
    // read unfinished staging lists.
    Jobs(collation).CreateJob(handle, declaration, 0, reinterpret_cast<uintptr_t>(&r), sizeof r, 0);
    const Ot::Jobs::JobHandle* producers[4];
    uint32_t n = 0;
    // kNoJob is above the table size and drops out here, as does a conversion that was not
    // launched and so has no valid handle.
    for (uint32_t i = 0; i < groupJobCount && i < 4; ++i)
        if (groupJobs[i] < kObjectToMeshJobs && collation.objectToMeshHandles[groupJobs[i]].IsValid())
            producers[n++] = &collation.objectToMeshHandles[groupJobs[i]];
    // With producers, the dependencies release the job once they complete. Without any, nothing
    // would ever start it, hence the direct Submit.
    if (n > 0)
        handle.AddDependencies(producers, n, Ot::Jobs::JobWaitComplete);
    else
        handle.Submit();
}

void GraphicsRenderer::LaunchRenderGroup(uint32_t group)
{
    if (group >= kRenderJobGroups)
        return;
    const RenderJobGroup& g = RenderGroupTable[group];
    // Conversions go first because the merges below look up their handles.
    for (uint32_t i = 0; i < g.objectToMeshCount && i < 4; ++i)
        if (g.objectToMesh[i] != kNoJob)
            LaunchObjectToMesh(g.objectToMesh[i], g.priority);
    for (uint32_t i = 0; i < g.collateAndSortCount && i < 5; ++i)
        if (g.collateAndSort[i] != kNoJob)
            LaunchCollateAndSort(g.collateAndSort[i], CollateAndSortJobTable[g.collateAndSort[i]],
                                 g.objectToMesh, g.objectToMeshCount, g.priority);
}

void GraphicsRenderer::WaitCollateAndSortJobs()
{
    // A switch of 0 returns at once, and the caller then can't rely on the render lists being
    // finished.
    if (collation.waitSwitch == 0)
        return;
    for (Ot::Jobs::JobHandle& handle : collation.collateAndSortHandles)
        if (handle.IsValid())
            handle.Wait();
}
