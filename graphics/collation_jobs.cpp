#include "graphics/collation_jobs.h"

#include "core/jobs/global_job_managers.h"
#include "graphics/graphics_renderer.h"
#include "render/packets/draw_packets.h"

namespace
{
constexpr uint32_t kSkip = kNoJob;
} // namespace

const ObjectToMeshRow kObjectToMeshJobTable[kObjectToMeshJobs] = {
    {0, 12, 4, 0},  {1, 12, 4, 1},  {2, 12, 4, 2},  {3, 12, 4, 3},  {4, 13, 1, 0},  {5, 14, 1, 0},
    {6, 15, 1, 0},  {7, 16, 1, 0},  {8, 0, 1, 0},   {9, 1, 1, 0},   {10, 2, 1, 0},  {11, 3, 1, 0},
    {12, 4, 1, 0},  {13, 5, 1, 0},  {14, 6, 1, 0},  {15, 7, 1, 0},  {16, 8, 1, 0},  {17, 9, 1, 0},
    {18, 10, 1, 0}, {19, 11, 1, 0}, {20, 17, 1, 0}, {21, 18, 1, 0}, {22, 19, 1, 0}, {23, 20, 1, 0},
};

const CollateAndSortRow kCollateAndSortJobTable[kCollateAndSortJobs] = {
    {0, {8, kSkip, kSkip, kSkip}, {0, kSkip, kSkip, kSkip}, 1},
    {1, {9, kSkip, kSkip, kSkip}, {1, kSkip, kSkip, kSkip}, 1},
    {2, {10, kSkip, kSkip, kSkip}, {2, kSkip, kSkip, kSkip}, 1},
    {3, {11, kSkip, kSkip, kSkip}, {3, kSkip, kSkip, kSkip}, 1},
    {4, {12, kSkip, kSkip, kSkip}, {4, kSkip, kSkip, kSkip}, 1},
    {5, {13, kSkip, kSkip, kSkip}, {5, kSkip, kSkip, kSkip}, 1},
    {6, {14, kSkip, kSkip, kSkip}, {6, kSkip, kSkip, kSkip}, 1},
    {7, {15, kSkip, kSkip, kSkip}, {7, kSkip, kSkip, kSkip}, 1},
    {8, {16, kSkip, kSkip, kSkip}, {8, kSkip, kSkip, kSkip}, 1},
    {9, {17, kSkip, kSkip, kSkip}, {9, kSkip, kSkip, kSkip}, 1},
    {10, {18, kSkip, kSkip, kSkip}, {10, kSkip, kSkip, kSkip}, 1},
    {11, {19, kSkip, kSkip, kSkip}, {11, kSkip, kSkip, kSkip}, 1},
    {12, {14, kSkip, kSkip, kSkip}, {12, kSkip, kSkip, kSkip}, 1},
    {13, {15, kSkip, kSkip, kSkip}, {13, kSkip, kSkip, kSkip}, 1},
    {14, {16, kSkip, kSkip, kSkip}, {14, kSkip, kSkip, kSkip}, 1},
    {15, {17, kSkip, kSkip, kSkip}, {15, kSkip, kSkip, kSkip}, 1},
    {16, {18, kSkip, kSkip, kSkip}, {16, kSkip, kSkip, kSkip}, 1},
    {17, {19, kSkip, kSkip, kSkip}, {17, kSkip, kSkip, kSkip}, 1},
    {48, {0, 1, 2, 3}, {44, 45, 46, 47}, 4},
    {28, {0, 1, 2, 3}, {24, 25, 26, 27}, 4},
    {33, {0, 1, 2, 3}, {29, 30, 31, 32}, 4},
    {38, {0, 1, 2, 3}, {34, 35, 36, 37}, 4},
    {43, {0, 1, 2, 3}, {39, 40, 41, 42}, 4},
    {55, {7, kSkip, kSkip, kSkip}, {55, kSkip, kSkip, kSkip}, 1},
    {51, {5, kSkip, kSkip, kSkip}, {51, kSkip, kSkip, kSkip}, 1},
    {52, {5, kSkip, kSkip, kSkip}, {52, kSkip, kSkip, kSkip}, 1},
    {53, {6, kSkip, kSkip, kSkip}, {53, kSkip, kSkip, kSkip}, 1},
    {54, {6, kSkip, kSkip, kSkip}, {54, kSkip, kSkip, kSkip}, 1},
    {49, {4, kSkip, kSkip, kSkip}, {49, kSkip, kSkip, kSkip}, 1},
    {50, {4, kSkip, kSkip, kSkip}, {50, kSkip, kSkip, kSkip}, 1},
    {56, {21, kSkip, kSkip, kSkip}, {56, kSkip, kSkip, kSkip}, 1},
    {57, {21, kSkip, kSkip, kSkip}, {57, kSkip, kSkip, kSkip}, 1},
    {59, {20, kSkip, kSkip, kSkip}, {59, kSkip, kSkip, kSkip}, 1},
    {60, {20, kSkip, kSkip, kSkip}, {60, kSkip, kSkip, kSkip}, 1},
    {61, {22, kSkip, kSkip, kSkip}, {61, kSkip, kSkip, kSkip}, 1},
    {62, {22, kSkip, kSkip, kSkip}, {62, kSkip, kSkip, kSkip}, 1},
    {64, {23, kSkip, kSkip, kSkip}, {64, kSkip, kSkip, kSkip}, 1},
    {65, {23, kSkip, kSkip, kSkip}, {65, kSkip, kSkip, kSkip}, 1},
};

const RenderGroupRow kRenderGroupTable[kRenderGroups] = {
    {{0, 1, 2, 3}, 4, {18, 19, 20, 21, 22}, 5, 128},
    {{4, kSkip, kSkip, kSkip}, 1, {28, 29, kSkip, kSkip, kSkip}, 2, 255},
    {{5, kSkip, kSkip, kSkip}, 1, {24, 25, kSkip, kSkip, kSkip}, 2, 255},
    {{6, kSkip, kSkip, kSkip}, 1, {26, 27, kSkip, kSkip, kSkip}, 2, 255},
    {{7, kSkip, kSkip, kSkip}, 1, {23, kSkip, kSkip, kSkip, kSkip}, 1, 255},
    {{8, kSkip, kSkip, kSkip}, 1, {0, kSkip, kSkip, kSkip, kSkip}, 1, 255},
    {{9, kSkip, kSkip, kSkip}, 1, {1, kSkip, kSkip, kSkip, kSkip}, 1, 255},
    {{10, kSkip, kSkip, kSkip}, 1, {2, kSkip, kSkip, kSkip, kSkip}, 1, 255},
    {{11, kSkip, kSkip, kSkip}, 1, {3, kSkip, kSkip, kSkip, kSkip}, 1, 255},
    {{12, kSkip, kSkip, kSkip}, 1, {4, kSkip, kSkip, kSkip, kSkip}, 1, 255},
    {{13, kSkip, kSkip, kSkip}, 1, {5, kSkip, kSkip, kSkip, kSkip}, 1, 0},
    {{14, kSkip, kSkip, kSkip}, 1, {6, 12, kSkip, kSkip, kSkip}, 2, 128},
    {{15, kSkip, kSkip, kSkip}, 1, {7, 13, kSkip, kSkip, kSkip}, 2, 128},
    {{16, kSkip, kSkip, kSkip}, 1, {8, 14, kSkip, kSkip, kSkip}, 2, 128},
    {{17, kSkip, kSkip, kSkip}, 1, {9, 15, kSkip, kSkip, kSkip}, 2, 128},
    {{18, kSkip, kSkip, kSkip}, 1, {10, 16, kSkip, kSkip, kSkip}, 2, 128},
    {{19, kSkip, kSkip, kSkip}, 1, {11, 17, kSkip, kSkip, kSkip}, 2, 128},
    {{20, kSkip, kSkip, kSkip}, 1, {32, 33, kSkip, kSkip, kSkip}, 2, 255},
    {{21, kSkip, kSkip, kSkip}, 1, {30, 31, kSkip, kSkip, kSkip}, 2, 255},
    {{22, kSkip, kSkip, kSkip}, 1, {34, 35, kSkip, kSkip, kSkip}, 2, 255},
    {{23, kSkip, kSkip, kSkip}, 1, {36, 37, kSkip, kSkip, kSkip}, 2, 255},
    {{kSkip, kSkip, kSkip, kSkip}, 0, {kSkip, kSkip, kSkip, kSkip, kSkip}, 3, 255},
    {{kSkip, kSkip, kSkip, kSkip}, 0, {kSkip, kSkip, kSkip, kSkip, kSkip}, 5, 255},
};

namespace
{
// Until the frame render's bodies are set, the jobs keep their places in the dependency graph.
void NoCollationBody(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {}

Ot::Jobs::JobManager& Jobs(CollationJobs& c)
{
    return c.jobs != nullptr ? *c.jobs : Ot::Jobs::GetMainJobManager();
}
} // namespace

EntryRange ObjectToMeshRange(uint32_t entries, uint32_t parts, uint32_t part)
{
    if (parts == 0)
        return EntryRange{0, 0};
    const uint32_t blocks = (entries + 255) / 256;
    return EntryRange{((blocks * part) / parts) * 256, ((blocks * (part + 1)) / parts) * 256};
}

void GraphicsRenderer::LaunchObjectToMesh(uint32_t job, uint32_t priority)
{
    if (job >= kObjectToMeshJobs || objectLists.buffers == nullptr)
        return;
    const ObjectToMeshRow& row = kObjectToMeshJobTable[job];
    ObjectToMeshRecord& r = collation.objectToMesh[job];
    RenderPacketBuffer* list = &objectLists.buffers[row.objectList];
    objectLists.MarkUsed(row.objectList);
    const EntryRange range = ObjectToMeshRange(ListEntryCount(*list) & 0xFFFFu, row.parts, row.part);
    r.memory = frameMemory;
    r.jobIndex = job;
    r.objectList = list;
    r.staging = frame.stagingLists;
    r.slotCount = kCollationStagingSlots;
    r.first = range.first;
    r.end = range.end;
    r.viewSlotBase = row.part;
    r.shadowEnable = switches.conversionShadowEnable;
    r.admitShadowOptional = switches.admitsShadowOptional;
    r.shadowDistance = switches.shadowDistance;
    Ot::Jobs::JobDeclaration declaration(collation.objectToMeshEntry != nullptr ? collation.objectToMeshEntry
                                                                                : NoCollationBody);
    declaration.SetName("ObjectToMesh");
    declaration.priority = priority;
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    Jobs(collation).AddJob(collation.objectToMeshHandles[job], declaration, 0,
                           reinterpret_cast<uintptr_t>(&r), sizeof r, 0);
}

void GraphicsRenderer::LaunchCollateAndSort(uint32_t job, const CollateAndSortRow& row,
                                            const uint32_t* groupJobs, uint32_t groupJobCount,
                                            uint32_t priority)
{
    if (job >= kCollateAndSortJobs || renderLists.buffers == nullptr)
        return;
    CollateAndSortRecord& r = collation.collateAndSort[job];
    r.count = row.stagingCount < 4 ? row.stagingCount : 4;
    for (uint32_t i = 0; i < r.count; ++i)
        r.inputs[i] = &frame.stagingLists[row.staging[i]];
    r.destination = &renderLists.buffers[row.destination];
    renderLists.MarkUsed(row.destination);
    r.memory = frameMemory;
    r.sort = 1;
    Ot::Jobs::JobDeclaration declaration(
        collation.collateAndSortEntry != nullptr ? collation.collateAndSortEntry : NoCollationBody);
    declaration.SetName("CollateAndSort");
    declaration.priority = priority;
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    Ot::Jobs::JobHandle& handle = collation.collateAndSortHandles[job];
    Jobs(collation).CreateJob(handle, declaration, 0, reinterpret_cast<uintptr_t>(&r), sizeof r, 0);
    const Ot::Jobs::JobHandle* producers[4];
    uint32_t n = 0;
    for (uint32_t i = 0; i < groupJobCount && i < 4; ++i)
        if (groupJobs[i] < kObjectToMeshJobs && collation.objectToMeshHandles[groupJobs[i]].IsValid())
            producers[n++] = &collation.objectToMeshHandles[groupJobs[i]];
    if (n > 0)
        handle.AddDependencies(producers, n, Ot::Jobs::JobWaitComplete);
    else
        handle.Submit();
}

void GraphicsRenderer::LaunchRenderGroup(uint32_t group)
{
    if (group >= kRenderGroups)
        return;
    const RenderGroupRow& g = kRenderGroupTable[group];
    for (uint32_t i = 0; i < g.objectToMeshCount && i < 4; ++i)
        if (g.objectToMesh[i] != kNoJob)
            LaunchObjectToMesh(g.objectToMesh[i], g.priority);
    for (uint32_t i = 0; i < g.collateAndSortCount && i < 5; ++i)
        if (g.collateAndSort[i] != kNoJob)
            LaunchCollateAndSort(g.collateAndSort[i], kCollateAndSortJobTable[g.collateAndSort[i]],
                                 g.objectToMesh, g.objectToMeshCount, g.priority);
}

void GraphicsRenderer::WaitCollateAndSortJobs()
{
    if (collation.waitSwitch == 0)
        return;
    for (Ot::Jobs::JobHandle& handle : collation.collateAndSortHandles)
        if (handle.IsValid())
            handle.Wait();
}
