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
    return InitScratch(buffer, size);
}

bool CollisionBatchWorkspace::InitScratch(void* buffer, uint32_t size)
{
    resultCount = 0;
    slotCursor = 0;
    std::memset(slotBusy, 0, sizeof(slotBusy));
    m_arena.Init(buffer, size);
    m_arena.SetAlignment(16);
    DeclareCollisionBatchJobs();
    return true;
}

void CollisionBatchWorkspace::Finish()
{
    resultCount = 0;
}

void CollisionBatchWorkspace::ResetBatches()
{
    resultCount = 0;
    m_arena.Reset();
}

CollisionBatchWorkspace::WorldScript& CollisionBatchWorkspace::GetWorldScript()
{
    static WorldScript script;
    return script;
}

int32_t CollisionBatchWorkspace::Submit(uint32_t contactCapacity)
{
    if (resultCount >= kResultSets)
        return -1;
    auto* result = static_cast<BatchResult*>(m_arena.Allocate(sizeof(BatchResult)));
    BatchContact* contacts = nullptr;
    if (contactCapacity != 0)
        contacts = static_cast<BatchContact*>(m_arena.Allocate(contactCapacity * sizeof(BatchContact)));
    if (result == nullptr || (contactCapacity != 0 && contacts == nullptr))
        return -1;
    *result = BatchResult{};
    result->first = contactCapacity; // the capacity until the batch has run
    result->contacts = contacts;
    results[resultCount] = result;
    ++GetWorldScript().submissions;
    return int32_t(resultCount++);
}

int32_t CollisionBatchWorkspace::SubmitWorldSphereTest(ScenePolySoupList*, const KoMathVPU::Vector4&)
{
    return Submit(0);
}

int32_t CollisionBatchWorkspace::SubmitWorldSegmentContacts(ScenePolySoupList*, const KoMathVPU::Vector4&,
                                                            const KoMathVPU::Vector4&, uint32_t maxContacts)
{
    return Submit(maxContacts);
}

int32_t CollisionBatchWorkspace::SubmitWorldSegmentNearestHit(ScenePolySoupList*, const KoMathVPU::Vector4&,
                                                              const KoMathVPU::Vector4&)
{
    return Submit(0);
}

int32_t CollisionBatchWorkspace::SubmitWorldSegmentBlocked(ScenePolySoupList*, const KoMathVPU::Vector4&,
                                                           const KoMathVPU::Vector4&)
{
    return Submit(0);
}

int32_t CollisionBatchWorkspace::SubmitManySegments(ScenePolySoupList*, const KoMathVPU::Vector4*,
                                                    const KoMathVPU::Vector4*, uint32_t count)
{
    if (count == 0 || resultCount + count > kResultSets)
        return -1;
    ++GetWorldScript().manySegmentBatches;
    const int32_t firstBatch = int32_t(resultCount);
    for (uint32_t i = 0; i < count; ++i)
        if (Submit(0) < 0)
            return -1;
    return firstBatch;
}

void CollisionBatchWorkspace::Run()
{
    WorldScript& script = GetWorldScript();
    ++script.runs;
    for (uint32_t i = 0; i < resultCount; ++i)
    {
        auto* result = static_cast<BatchResult*>(results[i]);
        const uint32_t capacity = result->first;
        result->first = 0;
        result->hit = script.hit ? 1 : 0;
        result->fraction = script.fraction;
        result->point = script.point;
        result->normal = script.normal;
        result->count = 0;
        if (script.hit && result->contacts != nullptr)
        {
            result->count = uint16_t(script.contactCount < capacity ? script.contactCount : capacity);
            for (uint32_t c = 0; c < result->count; ++c)
                result->contacts[c] = BatchContact{script.point, script.normal, 0.0f, 0, {}};
        }
    }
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
