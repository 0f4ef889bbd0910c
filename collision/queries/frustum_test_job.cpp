/*
 * Sorts a quad tree's objects into visibility lists, one per view, on worker jobs.
 * LaunchFrustumJobs points each pending slot at the tree and starts a job, which walks the tree
 * once per view and leaves indexes and counts in the slot. GatherFrustumResults waits for the jobs
 * and copies each view's run into the index list set. The jobs read the tree and their slot in
 * place, so neither may change between launch and gather.
 */
#include "collision/queries/quad_tree_partition.h"
#include "core/math/frustum.h"

#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_scratch_buffers.h"

#include <cstring>

namespace
{
constexpr uint32_t kCandidates = 10240;
constexpr uint16_t kNoLink = QuadTreePartition::kNone;

struct FrustumWalk
{
    const FrustumTestUserData& data;
    FrustumTestResults& results;
    const Matrix44& view;
    uint32_t mask;
    uint16_t* candidates;
    uint32_t candidateCount;

    void Store(uint16_t object)
    {
        const uint32_t capacity = data.resultCapacity < FrustumTestResults::kCapacity
                                      ? data.resultCapacity
                                      : FrustumTestResults::kCapacity;
        // Past the array the view still counts its objects; the gather stores what was kept.
        if (results.total < capacity)
            results.indexes[results.total] = object;
        else
            results.overflow = 1;
        // Both counters keep rising past the array, so the start of a later view can lie beyond
        // it; the gather clamps for that.
        ++results.count[results.listsDone];
        ++results.total;
    }

    // Takes objects on their view masks alone, with no sphere test. The node's own mask guards
    // just its objects; its four children are consecutive entries and are judged by childMask.
    void AddSubtree(uint32_t index)
    {
        const PartitionNode& n = data.nodes[index];
        if ((n.viewMask & mask) != 0 && n.objectCount > 0)
            for (uint16_t o = n.head; o != kNoLink; o = data.objects[o].next)
                if (data.objects[o].viewMask & mask)
                    Store(o);
        if (!n.IsLeaf())
            for (uint32_t i = 0; i < 4; ++i)
                if (data.childMask[n.firstChild + i] & mask)
                    AddSubtree(n.firstChild + i);
    }

    void Visit(uint32_t index)
    {
        const PartitionNode& n = data.nodes[index];
        // Class 0 drops the subtree, class 1 takes it whole, and any other value makes the node's
        // objects candidates for the sphere test and goes on to the children.
        const uint32_t c = FrustumJobClassifyNode(&n, view);
        if (c == 0)
            return;
        if (c == 1)
        {
            AddSubtree(index);
            return;
        }
        if ((n.viewMask & mask) != 0 && n.objectCount > 0)
            for (uint16_t o = n.head; o != kNoLink; o = data.objects[o].next)
                if ((data.objects[o].viewMask & mask) != 0 && candidateCount < kCandidates)
                    candidates[candidateCount++] = o;
        if (!n.IsLeaf())
            for (uint32_t i = 0; i < 4; ++i)
                if (data.childMask[n.firstChild + i] & mask)
                    Visit(n.firstChild + i);
    }
};
} // namespace

void RunFrustumTestViews(const FrustumTestUserData& data, uint16_t* candidates)
{
    FrustumTestResults& results = *data.results;
    const uint32_t views =
        data.viewCount < FrustumTestUserData::kViews ? data.viewCount : FrustumTestUserData::kViews;
    for (uint32_t v = 0; v < views && results.listsDone < FrustumTestResults::kViews; ++v)
    {
        FrustumWalk walk{data, results, data.matrices[v], data.viewMasks[v], candidates, 0};
        results.start[results.listsDone] = results.total;
        walk.Visit(0);
        // With bit 0 set the candidates are dropped, and only objects from class 1 subtrees
        // remain.
        if ((data.options & 1u) == 0)
            for (uint32_t i = 0; i < walk.candidateCount; ++i)
                if (Frustum::TestSphere(data.planes[v], data.spheres[candidates[i]]))
                    walk.Store(candidates[i]);
        // Store indexes count by listsDone, so it moves on only after the sphere pass. The next
        // view then reuses the candidate buffer from its front.
        ++results.listsDone;
    }
}

void FrustumTestJobEntry(uintptr_t userData, uintptr_t size, uintptr_t, uintptr_t)
{
    if (userData == 0 || size < sizeof(FrustumTestUserData))
        return;
    const auto& data = *reinterpret_cast<const FrustumTestUserData*>(userData);
    void* scratch = AcquireJobScratchBufferWaiting();
    // Null only when the process set up no scratch buffers: the views then find nothing.
    if (scratch == nullptr || GetJobScratchBufferSize() < kCandidates * sizeof(uint16_t))
    {
        ReleaseJobScratchBuffer(scratch);
        return;
    }
    RunFrustumTestViews(data, static_cast<uint16_t*>(scratch));
    ReleaseJobScratchBuffer(scratch);
}

void QuadTreePartition::LaunchFrustumJobs()
{
    if (!usable)
        return;
    Ot::Jobs::JobManager& manager = jobManager != nullptr ? *jobManager : Ot::Jobs::GetMainJobManager();
    for (FrustumJobSlot& s : slots)
    {
        if (!s.pending)
            continue;
        s.results.Reset();
        // The view count, matrices, planes and view masks are not set here and must be in place
        // before the launch.
        FrustumTestUserData& u = s.userData;
        u.nodes = nodes;
        u.childMask = childMask;
        u.objects = objectEntries;
        u.spheres = spheres;
        u.nodeCount = 4u * groupCount;
        u.objectCapacity = kObjects;
        u.results = &s.results;
        u.resultCapacity = FrustumTestResults::kCapacity;
        u.options = 0;
        Ot::Jobs::JobDeclaration declaration(FrustumTestJobEntry);
        declaration.SetName("FrustumTestJob");
        declaration.priority = 128;
        declaration.affinityMask = 63;
        s.running = 1;
        s.pending = 0;
        manager.AddJob(s.handle, declaration, reinterpret_cast<uintptr_t>(&u), FrustumTestUserData::kBytes, 0,
                       0);
    }
}

void QuadTreePartition::GatherFrustumResults(IndexListSet& set)
{
    for (FrustumJobSlot& s : slots)
    {
        if (!s.running)
            continue;
        if (s.handle.IsValid())
            s.handle.Wait(nullptr, nullptr, -1);
        const FrustumTestResults& r = s.results;
        for (uint32_t i = 0; i < s.userData.viewCount && i < r.listsDone; ++i)
        {
            // Only what the job's array kept is copied; the rest is counted.
            const uint32_t start =
                r.start[i] < FrustumTestResults::kCapacity ? r.start[i] : FrustumTestResults::kCapacity;
            // Suppose the array held 100 entries and a view started at 90 with a count of 20: room
            // and kept are 10, AppendRun adds 10 to openCount and the next line the other 10.
            // CloseList then sees 20 against 10 stored and raises overflow.
            const uint32_t room = FrustumTestResults::kCapacity - start;
            const uint32_t kept = r.count[i] < room ? r.count[i] : room;
            set.OpenList();
            set.AppendRun(r.indexes + start, kept);
            set.openCount += r.count[i] - kept;
            set.CloseList();
        }
        s.running = 0;
        s.userData.viewCount = 0;
    }
}
