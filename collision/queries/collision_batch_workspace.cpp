#include "collision/queries/collision_batch_workspace.h"

#include "app/modules/module_call_log.h"

#include <cstring>

namespace
{
bool g_jobsDeclared = false;
Ot::Jobs::JobDeclaration g_collisionBatchJob;
Ot::Jobs::JobDeclaration g_polySoupJob;

// The batch bodies belong to the scene's query code; until it is written a job does nothing
// with its parameter block.
void CollisionBatchJob(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {}
void PolySoupJob(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {}

void DeclareJob(Ot::Jobs::JobDeclaration& declaration, const char* name, Ot::Jobs::JobEntry entry)
{
    declaration.Init(entry);
    declaration.SetName(name);
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
}

// Once per process, on the thread of the first Init, before any batch job is added.
void DeclareCollisionBatchJobs()
{
    if (g_jobsDeclared)
        return;
    DeclareJob(g_collisionBatchJob, "CollisionBatch", CollisionBatchJob);
    DeclareJob(g_polySoupJob, "PolySoup", PolySoupJob);
    g_jobsDeclared = true;
}
} // namespace

void CollisionBatchWorkspace::Construct()
{
    ModuleCallLog::Record("CollisionBatchWorkspace", "Construct");
}

bool CollisionBatchWorkspace::Init(void* buffer, uint32_t size)
{
    ModuleCallLog::Record("CollisionBatchWorkspace", "Init", size);
    resultCount = 0;
    slotCursor = 0;
    std::memset(slotBusy, 0, sizeof(slotBusy));
    m_arena.Init(buffer, size);
    m_arena.SetAlignment(16);
    DeclareCollisionBatchJobs();
    return true;
}

bool CollisionBatchWorkspace::AreJobsDeclared()
{
    return g_jobsDeclared;
}

const Ot::Jobs::JobDeclaration& CollisionBatchWorkspace::GetCollisionBatchJob()
{
    return g_collisionBatchJob;
}

const Ot::Jobs::JobDeclaration& CollisionBatchWorkspace::GetPolySoupJob()
{
    return g_polySoupJob;
}
