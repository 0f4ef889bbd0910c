#include "collision/queries/collision_batch_workspace.h"

#include "app/modules/module_call_log.h"

#include <cstring>

namespace
{
bool g_jobsDeclared = false;

// The job declarations live with the scene's query code; here only their one-time set-up.
void DeclareCollisionBatchJobs()
{
    if (g_jobsDeclared)
        return;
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
