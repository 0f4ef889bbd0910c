/*
 * Turns descriptions of jobs into wired, queued jobs in three passes over a whole group: create
 * each job with a fence held on it, hang its predecessors and tokens, then fire the fences. The
 * order matters, because a batch can only depend on a handle that exists, and a job cannot start
 * while its fence is unfired. AddJobBatches takes an array as it stands; AddJobBatchGraph first
 * collects the batches linked to a root. Links between batches are plain pointers, so linked
 * batches must stay alive and in place until they are added.
 */
#include "core/jobs/job_batch.h"
#include "core/jobs/job_scheduler.h"

namespace Ot::Jobs
{
JobBatch::JobBatch()
{
    Reset();
}

JobBatch::JobBatch(const char* name)
{
    Reset();
    declaration.SetName(name);
}

// Clears this batch's own lists only. A batch at the other end of a link keeps its pointer to this
// one, so dropping a link takes a reset at both ends.
void JobBatch::Reset()
{
    visited = 0;
    declaration = JobDeclaration();
    for (uintptr_t& a : arguments)
        a = 0;
    handle = JobHandle();
    hasPredecessors = 0;
    predecessors.Clear();
    successors.Clear();
    tokens[0].Clear();
    tokens[1].Clear();
    fence = Token{};
}

void JobBatch::SetArguments(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3)
{
    arguments[0] = a0;
    arguments[1] = a1;
    arguments[2] = a2;
    arguments[3] = a3;
}

// The link is stored on both sides so that a graph walk can start from either end; only the
// predecessor entry carries the mode and leads to a hold.
bool JobBatch::AddBatchDependency(JobBatch& predecessor, uint32_t mode)
{
    if (!predecessors.Append(Predecessor{&predecessor, JobHandle(), nullptr, mode}))
        return false;
    if (!predecessor.successors.Append(this))
    {
        // Keep both sides in step: without the successor link the graph walk would miss us.
        predecessors.RemoveLast();
        return false;
    }
    hasPredecessors = 1;
    return true;
}

bool JobBatch::AddDependency(const JobHandle& h, uint32_t mode)
{
    // An empty handle is stored and counted too; Resolve later skips it without adding a hold.
    return predecessors.Append(Predecessor{nullptr, h, nullptr, mode});
}

bool JobBatch::AddExternalDependency(IWaitable& object)
{
    // The object is kept by address and must live at least until the batch is added. The mode 0 is
    // a filler that Resolve does not read for objects.
    return predecessors.Append(Predecessor{nullptr, JobHandle(), &object, 0});
}

bool JobBatch::AddToken(const Token& token, uint32_t mode)
{
    return tokens[mode == JobWaitComplete ? 1 : 0].Append(token);
}

void JobBatch::Wait(WaitCallback callback, void* argument, int32_t sleepMs) const
{
    // The handle is empty until the batch is added, and waiting then returns at once.
    if (handle.IsValid())
        handle.Wait(callback, argument, sleepMs);
}

void JobBatch::WaitBlocking() const
{
    if (handle.IsValid())
        handle.WaitBlocking();
}

uint32_t JobBatch::OverflowNodeCount() const
{
    return predecessors.OverflowNodes() + successors.OverflowNodes() + tokens[0].OverflowNodes() +
           tokens[1].OverflowNodes();
}

// ---- the three passes --------------------------------------------------------------------------

struct Detail::BatchPasses
{
    // Pass 1: the job, held by a fence until pass 3.
    static void Create(JobManager& manager, JobBatch& b)
    {
        manager.CreateJob(b.handle, b.declaration, b.arguments[0], b.arguments[1], b.arguments[2],
                          b.arguments[3]);
        // Keeping the token in the batch carries the hold from this pass to Release.
        b.fence = b.handle.CreateFence();
    }

    // Pass 2: every predecessor adds a hold; the tokens hang on the start and completion lists.
    static void Resolve(JobBatch& b)
    {
        for (auto it = b.predecessors.Begin(); it.Next();)
        {
            // A batch's handle is read only now, since it was still empty when the dependency was
            // recorded.
            const JobBatch::Predecessor& p = it.Get();
            if (p.batch)
                b.handle.AddDependency(p.batch->handle, p.mode);
            else if (p.object)
                b.handle.AddExternalDependency(*p.object);
            else if (p.handle.IsValid())
                b.handle.AddDependency(p.handle, p.mode);
        }
        for (uint32_t list = 0; list < 2; ++list)
            for (auto it = b.tokens[list].Begin(); it.Next();)
                b.handle.AddContinuation(it.Get(), list == 1 ? JobWaitComplete : JobWaitStart);
    }

    // Pass 3: the creation hold goes; the job is queued unless something else still holds it.
    static void Release(JobBatch& b)
    {
        // The token is taken out before it fires, because firing may let the job start; the batch
        // is not touched afterwards and keeps no fence to fire twice.
        const Token fence = b.fence;
        b.fence = Token{};
        FireToken(fence);
    }

    // Lists a batch once, however many links or cycles lead to it. Null comes from entries that
    // name a handle or an object. The visited test precedes the limit test, so meeting a listed
    // batch again in a full list is no overflow.
    static void Follow(JobBatch* next, JobBatch** list, uint32_t& count, bool& overflow)
    {
        if (next == nullptr || next->visited)
            return;
        if (count == JobBatchGraphMaximum)
        {
            overflow = true;
            return;
        }
        next->visited = 1;
        list[count++] = next;
    }
};

JobHandle& JobManager::AddJobBatch(JobHandle& out, JobBatch& batch)
{
    AddJobBatches(&batch, 1);
    // The job is already released here and may run before out is written, so it cannot count on
    // finding its own handle there.
    out = batch.handle;
    return out;
}

void JobManager::AddJobBatches(JobBatch* batches, uint32_t count)
{
    if (batches == nullptr)
        return;
    // All handles exist before any batch is resolved, so the array's order does not matter.
    for (uint32_t i = 0; i < count; ++i)
        Detail::BatchPasses::Create(*this, batches[i]);
    for (uint32_t i = 0; i < count; ++i)
        Detail::BatchPasses::Resolve(batches[i]);
    // The jobs this releases go on the normal stack together.
    Detail::GatheredPush gather(m_scheduler);
    for (uint32_t i = 0; i < count; ++i)
        Detail::BatchPasses::Release(batches[i]);
}

// The root may be any batch of the graph. The visited marks are plain fields, so walks that share
// batches must not overlap.
bool JobManager::AddJobBatchGraph(JobBatch& root)
{
    JobBatch* list[JobBatchGraphMaximum];
    uint32_t count = 0;
    bool overflow = false;
    Detail::BatchPasses::Follow(&root, list, count, overflow);
    // The list is also the work queue: Follow appends to it while the loop advances. With a before
    // b, b before c, and d after a, starting at c lists c, b, a, d.
    for (uint32_t i = 0; i < count && !overflow; ++i)
    {
        JobBatch& b = *list[i];
        for (auto it = b.predecessors.Begin(); it.Next();)
            Detail::BatchPasses::Follow(it.Get().batch, list, count, overflow);
        for (auto it = b.successors.Begin(); it.Next();)
            Detail::BatchPasses::Follow(it.Get(), list, count, overflow);
    }
    if (overflow)
    {
        // Too large to list: add nothing rather than half a graph whose jobs wait for ever.
        for (uint32_t i = 0; i < count; ++i)
            list[i]->visited = 0;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        Detail::BatchPasses::Create(*this, *list[i]);
    for (uint32_t i = 0; i < count; ++i)
        Detail::BatchPasses::Resolve(*list[i]);
    Detail::GatheredPush gather(m_scheduler);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Cleared before the release, while the job is still held, so that a later walk can list
        // the batch again.
        list[i]->visited = 0;
        Detail::BatchPasses::Release(*list[i]);
    }
    return true;
}
} // namespace Ot::Jobs
