/*
 * Runs collision queries against triangle soups, spheres and volumes, either on the calling thread
 * or as jobs, and keeps their results in sets carved from one caller-supplied scratch buffer. A
 * query first declares a result set and hands back its index; the set's count tells the caller how
 * much was found. Single jobs copy their parameters into a slot of a fixed ring, while deferred
 * items are pushed onto a work list that a fan-out later spreads over several jobs tied together
 * by a join job. InitScratch has to come first, because it sets up the arena, the result table,
 * the slot ring and the job declarations that the rest relies on. Results of queued work may be
 * read only after the job or its join has been waited for.
 */
#include "collision/queries/collision_batch_workspace.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/modules/module_call_log.h"
#include "app/platform/job_managers.h"
#include "collision/queries/collision_batch_job.h"
#include "collision/queries/poly_soup_job.h"
#include "collision/queries/poly_soup_sphere.h"
#include "collision/queries/scene_poly_soup_list.h"
#include "collision/queries/soup_box_tests.h"
#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_scratch_buffers.h"

// The push methods build either type in a buffer of kListItemBytes, the stride CreateWorkList
// gives its lists, so both must fit; a smaller item just leaves zeroed bytes at its end.
static_assert(sizeof(BatchContactItem) <= CollisionBatchWorkspace::kListItemBytes &&
              sizeof(BatchVolumeTrianglesItem) <= CollisionBatchWorkspace::kListItemBytes);
// These two must match exactly, not merely fit: the constants are the item strides that
// CreateBufferedWorkList and CreateHitWorkList pass on, and an array of the struct would otherwise
// step differently from the list.
static_assert(sizeof(BatchSphereGatherItem) == CollisionBatchWorkspace::kBufferedItemBytes &&
              sizeof(BatchSegmentItem) == CollisionBatchWorkspace::kHitItemBytes);
// Holds for each element of the slots array too, so the parameter block of one slot is aligned no
// worse than that of the next.
static_assert(alignof(BatchJobSlot) == 16 && sizeof(BatchJobSlot) % 16 == 0);

// Chooses between a queued job and immediate work in GatherSphereTriangles. When false, the count
// is final as soon as that method returns.
bool CollisionBatchWorkspace::UsePolySoupJobForSphereGather = true;
// When false, QueueVolumeTriangleContacts replaces the caller's option byte with 0.
bool CollisionBatchWorkspace::AllowVolumeOption = true;
// When set, this manager takes all jobs made here; null falls back to the main job manager.
Ot::Jobs::JobManager* CollisionBatchWorkspace::jobManager = nullptr;
// A negative value means the fan-outs use the job manager's thread count; zero or more is taken as
// the worker count itself.
int32_t CollisionBatchWorkspace::workerCountOverride = -1;

namespace
{
// Shared by all workspaces of the process, so the three declarations below are filled once and
// then reused by each later InitScratch.
bool g_jobsDeclared = false;
Ot::Jobs::JobDeclaration g_collisionBatchJob;
Ot::Jobs::JobDeclaration g_polySoupJob;
// The join of the fan-outs: no name and no entry.
Ot::Jobs::JobDeclaration g_joinJob;

// Init comes first and the name and affinity are set on top of it, so that neither depends on what
// Init leaves in those fields.
void DeclareJob(Ot::Jobs::JobDeclaration& declaration, const char* name, Ot::Jobs::JobEntry entry)
{
    declaration.Init(entry);
    declaration.SetName(name);
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
}

// Works only for a power-of-two alignment, since it clears the low bits with a mask. With 130 and
// 128: 130 + 127 = 257, and masking off the low 7 bits gives 256; 128 stays 128.
uint32_t RoundTo(uint32_t bytes, uint32_t alignment)
{
    return (bytes + alignment - 1) & ~(alignment - 1);
}

// Orders the two end points per axis, so the segment may run in any direction. The fourth lane
// repeats z instead of holding a separate value: (1,5,2) and (3,0,4) give min (1,0,2,2) and max
// (3,5,4,4).
void QueryBox(const Vector4& p0, const Vector4& p1, Vector4& min, Vector4& max)
{
    min = Vector4{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::min(p0.z, p1.z), std::min(p0.z, p1.z)};
    max = Vector4{std::max(p0.x, p1.x), std::max(p0.y, p1.y), std::max(p0.z, p1.z), std::max(p0.z, p1.z)};
}

// Compares squared lengths, which avoids the square root; the limit is therefore a squared
// distance as well. A segment exactly at the limit is not short.
bool IsShort(const Vector4& p0, const Vector4& p1)
{
    const float dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
    return dx * dx + dy * dy + dz * dz < CollisionBatchWorkspace::kShortSegmentSquared;
}

// Calls visit(entry) for each gathered entry that passes the exact test of the segment (or
// its box, for a short one) until it returns true.
template <class Visit>
void ForEachSegmentEntry(ScenePolySoupList& list, const Vector4& p0, const Vector4& p1, Visit&& visit)
{
    // The short segment is replaced by its bounding box for both the gather and the exact test, so
    // visit may receive entries that the segment itself misses. The triangle test inside visit has
    // to settle that.
    if (IsShort(p0, p1))
    {
        Vector4 min, max;
        QueryBox(p0, p1, min, max);
        // The gather leaves indices in the list's own result buffer, which the loop below then
        // reads. The visitor must not start another gather on the same list, or it would overwrite
        // the indices still to come.
        const uint16_t n = list.GatherBox(min, max);
        const SoupBoxTests::BoxTest box{min, max};
        for (uint16_t i = 0; i < n; ++i)
        {
            const ScenePolySoupEntry& entry = list.entries[list.result[i]];
            // The box test stands on the left of the &&, so visit is not called for entries the
            // gather returned but the exact test rejects.
            if (box.Meets(entry.min, entry.max) && visit(entry))
                return;
        }
        return;
    }
    const uint16_t n = list.GatherSegment(p0, p1);
    const SoupBoxTests::SegmentTest test(p0, p1);
    for (uint16_t i = 0; i < n; ++i)
    {
        const ScenePolySoupEntry& entry = list.entries[list.result[i]];
        if (test.Meets(entry.min, entry.max) && visit(entry))
            return;
    }
}

// Looks at the sign bit of the four lanes only. A lane with all bits set counts, a lane holding
// 1.0f does not; a mask with just the second lane set gives 2 and so true.
bool AnyLane(const Vector4& mask)
{
    return _mm_movemask_ps(KoMathVPU::Load(mask)) != 0;
}

} // namespace

// ---- result sets ----

void BatchResultSet::InitRecords(void* array, uint16_t capacityIn, uint32_t word, uint16_t tag,
                                 uint8_t kindIn)
{
    records = array;
    userWord = word;
    userTag = tag;
    capacity = capacityIn;
    count = 0;
    kind = kindIn;
    spare = 0;
    overflow = 0;
}

// An external set owns no record array and has capacity 0; the triangles go to memory the caller
// supplied, and the set only carries the count and the user values.
void BatchResultSet::InitExternal(uint32_t word, uint16_t tag)
{
    InitRecords(nullptr, 0, word, tag, kBatchExternal);
}

// ---- set-up ----

void CollisionBatchWorkspace::Construct()
{
    ModuleCallLog::Record("CollisionBatchWorkspace", "Construct");
}

// Same as InitScratch, with the call recorded first.
bool CollisionBatchWorkspace::Init(void* buffer, uint32_t size)
{
    ModuleCallLog::Record("CollisionBatchWorkspace", "Init", size);
    return InitScratch(buffer, size);
}

// Starts a new round over the given buffer. Result sets, their records and work lists all live in
// that buffer, so it must outlast their use, and indices from an earlier round no longer refer to
// anything valid. The busy marks are cleared without waiting, so call WaitAll before reusing a
// workspace whose jobs may still run.
bool CollisionBatchWorkspace::InitScratch(void* buffer, uint32_t size)
{
    resultCount = 0;
    slotCursor = 0;
    std::memset(slotBusy, 0, sizeof(slotBusy));
    m_arena.Init(buffer, size);
    // Result sets and records rely on this default of 16; MakeWorkList raises it for its own
    // blocks and puts it back afterwards.
    m_arena.SetAlignment(16);
    DeclareCollisionBatchJobs();
    return true;
}

void CollisionBatchWorkspace::DeclareCollisionBatchJobs()
{
    if (g_jobsDeclared)
        return;
    DeclareCollisionBatchJob();
    DeclarePolySoupJob();
    // Only the affinity is set. The declaration gets no entry because a join exists solely to
    // complete once the jobs it depends on are done.
    g_joinJob = Ot::Jobs::JobDeclaration();
    g_joinJob.affinityMask = Ot::Jobs::JobDefaultAffinity;
    g_jobsDeclared = true;
}

void CollisionBatchWorkspace::DeclareCollisionBatchJob()
{
    DeclareJob(g_collisionBatchJob, "CollisionBatch", CollisionBatchJob::Entry);
}

void CollisionBatchWorkspace::DeclarePolySoupJob()
{
    DeclareJob(g_polySoupJob, "PolySoup", PolySoupJob::Entry);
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

const Ot::Jobs::JobDeclaration& CollisionBatchWorkspace::GetJoinJob()
{
    return g_joinJob;
}

// Looked up on each call, so a change of jobManager takes effect with the next job. Jobs and their
// join should go through the same manager, hence no change in the middle of a fan-out.
Ot::Jobs::JobManager& CollisionBatchWorkspace::Manager() const
{
    return jobManager != nullptr ? *jobManager : Ot::Jobs::GetMainJobManager();
}

// ---- result sets ----

uint16_t CollisionBatchWorkspace::Declare(uint16_t capacity, uint32_t recordBytes, uint8_t kind,
                                          uint32_t userWord, uint16_t userTag)
{
    // The table has 200 entries and the arena a fixed size: a declaration past either fails
    // instead of writing past the table or through a null record array.
    if (resultCount >= kResultSets)
        return kNoResult;
    auto* set = static_cast<BatchResultSet*>(m_arena.Allocate(sizeof(BatchResultSet)));
    void* records = nullptr;
    // The product is formed in 32 bits because capacity alone can reach 65535 and would not fit in
    // 16 bits once multiplied by the record size.
    if (set != nullptr && kind != kBatchExternal)
        records = m_arena.Allocate(uint32_t(capacity) * recordBytes);
    if (set == nullptr || (kind != kBatchExternal && records == nullptr))
        return kNoResult;
    set->InitRecords(records, kind == kBatchExternal ? 0 : capacity, userWord, userTag, kind);
    results[resultCount] = set;
    // Returns the index just filled and then advances: with three sets declared, the new one gets
    // index 3 and the count becomes 4.
    return resultCount++;
}

uint16_t CollisionBatchWorkspace::DeclareContactResults(uint16_t capacity, uint32_t userWord,
                                                        uint16_t userTag)
{
    return Declare(capacity, sizeof(BatchContact), kBatchContacts, userWord, userTag);
}

uint16_t CollisionBatchWorkspace::DeclareHitResults(uint16_t capacity, uint32_t userWord, uint16_t userTag)
{
    return Declare(capacity, sizeof(BatchHit), kBatchHits, userWord, userTag);
}

uint16_t CollisionBatchWorkspace::DeclareExternalResults(uint32_t userWord, uint16_t userTag)
{
    return Declare(0, 0, kBatchExternal, userWord, userTag);
}

// ---- job slots ----

uint16_t CollisionBatchWorkspace::AcquireJobSlot()
{
    const uint16_t i = uint16_t(slotCursor % kJobSlots);
    if (slotBusy[i] != 0)
    {
        slots[i].handle.Wait(nullptr, nullptr, -1);
        slotBusy[i] = 0;
    }
    ++slotCursor;
    slotBusy[i] = 1;
    return i;
}

// Accepts a running number as well as a slot index, since it reduces the value modulo kJobSlots.
// It waits on the handle whether or not the slot is marked busy.
void CollisionBatchWorkspace::WaitJobSlot(uint16_t slot)
{
    const uint16_t i = uint16_t(slot % kJobSlots);
    slots[i].handle.Wait(nullptr, nullptr, -1);
    slotBusy[i] = 0;
}

// Covers the slots still marked busy, including those of fan-outs whose join has not been waited
// for. Slots already reclaimed are skipped.
void CollisionBatchWorkspace::WaitAll()
{
    for (uint32_t i = 0; i < kJobSlots; ++i)
        if (slotBusy[i] != 0)
        {
            slots[i].handle.Wait(nullptr, nullptr, -1);
            slotBusy[i] = 0;
        }
}

// ---- queries on the calling thread ----

uint16_t CollisionBatchWorkspace::QuerySphereAny(const Vector4& sphere, const ScenePolySoupList& list,
                                                 uint32_t userWord, uint16_t userTag)
{
    const uint16_t index = DeclareContactResults(1, userWord, userTag);
    BatchResultSet* set = GetResultSet(index);
    if (set == nullptr)
        return index;
    // The box around the sphere: centre (1,2,3) and radius 0.5 give min (0.5,1.5,2.5,2.5) and max
    // (1.5,2.5,3.5,3.5), with z repeated in the fourth lane as in QueryBox.
    const Vector4 min{sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w, sphere.z - sphere.w};
    const Vector4 max{sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w, sphere.z + sphere.w};
    // The object-held gathers change only the list's result buffers.
    auto& soups = const_cast<ScenePolySoupList&>(list);
    const uint16_t n = soups.GatherBox(min, max);
    const SoupBoxTests::BoxTest box{min, max};
    for (uint16_t i = 0; i < n; ++i)
    {
        const ScenePolySoupEntry& entry = soups.entries[soups.result[i]];
        if (!box.Meets(entry.min, entry.max))
            continue;
        Vector4 mask;
        if (AnyLane(PolySoupSphere::AnyOverlap(mask, *entry.soup, sphere)))
        {
            // One overlapping soup settles the question, so the remaining entries are not tested.
            set->count = 1;
            break;
        }
    }
    return index;
}

// Collects hits from all matching soups, one soup after the other, into the same record array. The
// hits are in the order of the gathered entries, not sorted along the segment.
uint16_t CollisionBatchWorkspace::QuerySegmentAll(const Vector4& p0, const Vector4& p1,
                                                  const ScenePolySoupList& list, uint16_t capacity,
                                                  uint32_t userWord, uint16_t userTag)
{
    const uint16_t index = DeclareHitResults(capacity, userWord, userTag);
    BatchResultSet* set = GetResultSet(index);
    if (set == nullptr)
        return index;
    auto* hits = static_cast<BatchHit*>(set->records);
    ForEachSegmentEntry(const_cast<ScenePolySoupList&>(list), p0, p1,
                        [&](const ScenePolySoupEntry& entry)
                        {
                            // Each soup writes behind the hits already stored and is told only the
                            // room left: with capacity 8 and 5 hits so far it starts at record 5
                            // with room for 3.
                            set->count = uint16_t(set->count + PolySoupSegment::AllHitsFrontFaces(
                                                                   *entry.soup, p0, p1, hits + set->count,
                                                                   int32_t(capacity) - set->count));
                            return false;
                        });
    return index;
}

// Keeps the smallest hit time over all matching soups. The record doubles as the running best, so
// on a miss it still holds a time of 2 and must be ignored when the count is 0.
uint16_t CollisionBatchWorkspace::QuerySegmentClosest(const Vector4& p0, const Vector4& p1,
                                                      const ScenePolySoupList& list, uint32_t userWord,
                                                      uint16_t userTag)
{
    const uint16_t index = DeclareHitResults(1, userWord, userTag);
    BatchResultSet* set = GetResultSet(index);
    if (set == nullptr)
        return index;
    auto* best = static_cast<BatchHit*>(set->records);
    std::memset(best, 0, sizeof *best);
    // Hits on the segment have times up to 1, so 2 loses against any real hit and also marks that
    // nothing was found.
    best->time = Vector4{2.0f, 2.0f, 2.0f, 2.0f};
    ForEachSegmentEntry(const_cast<ScenePolySoupList&>(list), p0, p1,
                        [&](const ScenePolySoupEntry& entry)
                        {
                            BatchHit candidate;
                            Vector4 mask;
                            PolySoupSegment::ClosestHitFrontFaces(mask, *entry.soup, p0, p1, candidate);
                            // The candidate is read only when a mask lane is set. The comparison
                            // is strict, so of two equal times the first stays; times 0.7, 0.4,
                            // 0.6 leave 0.4.
                            if (AnyLane(mask) && candidate.time.x < best->time.x)
                                *best = candidate;
                            return false;
                        });
    set->count = best->time.x <= 1.0f ? 1 : 0;
    return index;
}

// Stops at the first soup that reports a hit and stores only the count. Unlike the closest and
// all-hits queries, it tests both sides of the triangles.
uint16_t CollisionBatchWorkspace::QuerySegmentAny(const Vector4& p0, const Vector4& p1,
                                                  const ScenePolySoupList& list, uint32_t userWord,
                                                  uint16_t userTag)
{
    const uint16_t index = DeclareHitResults(1, userWord, userTag);
    BatchResultSet* set = GetResultSet(index);
    if (set == nullptr)
        return index;
    ForEachSegmentEntry(const_cast<ScenePolySoupList&>(list), p0, p1,
                        [&](const ScenePolySoupEntry& entry)
                        {
                            Vector4 mask;
                            // Returning false moves on to the next entry; the true below ends the
                            // walk in ForEachSegmentEntry.
                            if (!AnyLane(PolySoupSegment::AnyHitBothSides(mask, *entry.soup, p0, p1)))
                                return false;
                            set->count = 1;
                            return true;
                        });
    return index;
}

// ---- single jobs ----

void CollisionBatchWorkspace::FillTail(CollisionBatchParams& block, uint8_t kind, BatchResultSet* resultSet,
                                       float value, uint32_t word)
{
    block.resultSet = resultSet;
    block.value = value;
    block.word = word;
    std::memset(block.pad, 0, sizeof block.pad);
    block.kind = kind;
}

// Common path of the one-job queries: the caller declares the result set, and this copies the head
// into a slot and starts the job. It returns the result index, not the slot, so callers normally
// wait through WaitAll. The head is copied but what it points to is not, so the arrays and lists
// named in it must stay valid until the job ends.
uint16_t CollisionBatchWorkspace::QueueSingle(uint16_t index, uint8_t kind,
                                              const CollisionBatchParams::Head& head, float value,
                                              const Ot::Jobs::JobDeclaration& job)
{
    BatchResultSet* set = GetResultSet(index);
    // Tested before a slot is taken, so a failed declaration cannot block on the ring or leave a
    // slot marked busy without a job.
    if (set == nullptr)
        return kNoResult; // nothing declared: no job
    const uint16_t slot = AcquireJobSlot();
    BatchJobSlot& s = slots[slot];
    s.params.head = head;
    FillTail(s.params, kind, set, value, 0);
    Manager().AddJob(s.handle, job, 0, reinterpret_cast<uintptr_t>(&s.params), sizeof(CollisionBatchParams),
                     0);
    return index;
}

uint16_t CollisionBatchWorkspace::QueueVolumeQuery(const PackedVolumeList& volumes,
                                                   const uint32_t (&data)[28], uint16_t capacity,
                                                   uint32_t userWord, uint16_t userTag)
{
    CollisionBatchParams::Head head{};
    head.volume.volumes = volumes;
    std::memcpy(head.volume.data, data, sizeof data);
    return QueueSingle(DeclareContactResults(capacity, userWord, userTag), kQueryVolume, head, 0.0f,
                       g_collisionBatchJob);
}

// The output array belongs to the caller, so its capacity travels in the query and not in the
// external result set. On the job path both the list and the output must stay alive until the job
// is done.
uint16_t CollisionBatchWorkspace::GatherSphereTriangles(const ScenePolySoupList& list, const Vector4& sphere,
                                                        TriangleBatch4* output, uint16_t capacity,
                                                        uint32_t userWord, uint16_t userTag)
{
    const uint16_t index = DeclareExternalResults(userWord, userTag);
    BatchResultSet* set = GetResultSet(index);
    if (set == nullptr)
        return index;
    if (!UsePolySoupJobForSphereGather)
    {
        const Vector4 min{sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w, sphere.z - sphere.w};
        const Vector4 max{sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w, sphere.z + sphere.w};
        auto& soups = const_cast<ScenePolySoupList&>(list);
        const uint16_t n = soups.GatherBox(min, max);
        // Runs the gather right here, so the count is valid on return and no slot is used.
        set->count = GatherSphereFromEntries(soups, soups.result, n, sphere, output, capacity, nullptr);
        return index;
    }
    CollisionBatchParams::Head head{};
    head.sphereGather.sphere = sphere;
    head.sphereGather.list = &list;
    head.sphereGather.output = output;
    head.sphereGather.room = capacity;
    return QueueSingle(index, kQuerySphereGather, head, 0.0f, g_polySoupJob);
}

namespace
{
// Value-initialises the head first, so the bytes that the pair does not cover are zero.
CollisionBatchParams::Head PairHead(const BatchArray& a, const BatchArray& b)
{
    CollisionBatchParams::Head head{};
    head.pair.a = a;
    head.pair.b = b;
    return head;
}
} // namespace

uint16_t CollisionBatchWorkspace::QueueSphereTriangleContacts(const BatchArray& spheres,
                                                              const BatchArray& batches, uint16_t capacity,
                                                              float margin, uint32_t userWord,
                                                              uint16_t userTag)
{
    return QueueSingle(DeclareContactResults(capacity, userWord, userTag), kQuerySphereTriangles,
                       PairHead(spheres, batches), margin, g_collisionBatchJob);
}

uint16_t CollisionBatchWorkspace::QueueSphereSphereContacts(const BatchArray& a, const BatchArray& b,
                                                            uint16_t capacity, float margin,
                                                            uint32_t userWord, uint16_t userTag)
{
    return QueueSingle(DeclareContactResults(capacity, userWord, userTag), kQuerySphereSpheres,
                       PairHead(a, b), margin, g_collisionBatchJob);
}

uint16_t CollisionBatchWorkspace::QueueArrayPairQuery(const BatchArray& a, const BatchArray& b,
                                                      uint16_t capacity, float value, uint32_t userWord,
                                                      uint16_t userTag)
{
    return QueueSingle(DeclareContactResults(capacity, userWord, userTag), kQueryArrayPair, PairHead(a, b),
                       value, g_collisionBatchJob);
}

uint16_t CollisionBatchWorkspace::QueueVolumeListQuery(const PackedVolumeList& volumes, uint16_t capacity,
                                                       uint32_t userWord, uint16_t userTag)
{
    CollisionBatchParams::Head head{};
    head.volume.volumes = volumes;
    return QueueSingle(DeclareContactResults(capacity, userWord, userTag), kQueryVolumeList, head, 0.0f,
                       g_collisionBatchJob);
}

// The option byte passes through unchanged while AllowVolumeOption is set, for example 3 & 0xFF =
// 3, and becomes 0 when it is cleared.
uint16_t CollisionBatchWorkspace::QueueVolumeTriangleContacts(const PackedVolumeList& volumes,
                                                              const BatchArray& batches, uint16_t capacity,
                                                              uint32_t userWord, uint16_t userTag,
                                                              uint8_t option)
{
    CollisionBatchParams::Head head{};
    head.volumeTriangles.volumes = volumes;
    head.volumeTriangles.batches = batches;
    head.volumeTriangles.option = uint8_t(option & (AllowVolumeOption ? 0xFF : 0));
    return QueueSingle(DeclareContactResults(capacity, userWord, userTag), kQueryVolumeTriangles, head, 0.0f,
                       g_collisionBatchJob);
}

uint16_t CollisionBatchWorkspace::QueueSweptSphereTriangleContacts(const BatchArray& sweeps,
                                                                   const BatchArray& batches,
                                                                   uint16_t capacity, float value,
                                                                   uint32_t userWord, uint16_t userTag)
{
    return QueueSingle(DeclareContactResults(capacity, userWord, userTag), kQuerySweptSphereTriangles,
                       PairHead(sweeps, batches), value, g_collisionBatchJob);
}

// ---- deferred items ----

uint16_t CollisionBatchWorkspace::Push(WorkList& list, const void* item, uint16_t index)
{
    if (GetResultSet(index) == nullptr)
        return kNoResult;
    list.header.Append(item);
    return index;
}

namespace
{
// A list that cannot take one more item gets none: appending past its storage would write
// over whatever the arena holds behind it.
bool IsFull(const WorkList& list)
{
    return list.header.count >= list.capacity;
}
} // namespace

uint16_t CollisionBatchWorkspace::PushSphereTriangleContacts(WorkList& list, const BatchArray& spheres,
                                                             const BatchArray& batches, uint16_t capacity,
                                                             float margin, uint32_t userWord,
                                                             uint16_t userTag)
{
    // Checked before the declaration, so a full list costs neither a table entry nor arena memory.
    // The other push methods keep the same order.
    if (IsFull(list))
        return kNoResult;
    const uint16_t index = DeclareContactResults(capacity, userWord, userTag);
    // The buffer spans the full list stride and starts zeroed, because the item type may be
    // smaller than the stride. The list must come from CreateWorkList, whose stride is this same
    // constant.
    alignas(16) uint8_t item[kListItemBytes] = {};
    *reinterpret_cast<BatchContactItem*>(item) =
        BatchContactItem{spheres, batches, margin, GetResultSet(index)};
    return Push(list, item, index);
}

uint16_t CollisionBatchWorkspace::PushSphereSphereContacts(WorkList& list, const BatchArray& a,
                                                           const BatchArray& b, uint16_t capacity,
                                                           float margin, uint32_t userWord, uint16_t userTag)
{
    if (IsFull(list))
        return kNoResult;
    const uint16_t index = DeclareContactResults(capacity, userWord, userTag);
    alignas(16) uint8_t item[kListItemBytes] = {};
    *reinterpret_cast<BatchContactItem*>(item) = BatchContactItem{a, b, margin, GetResultSet(index)};
    return Push(list, item, index);
}

uint16_t CollisionBatchWorkspace::PushSweptSphereTriangleContacts(WorkList& list, const BatchArray& sweeps,
                                                                  const BatchArray& batches,
                                                                  uint16_t capacity, float margin,
                                                                  uint32_t userWord, uint16_t userTag)
{
    if (IsFull(list))
        return kNoResult;
    const uint16_t index = DeclareContactResults(capacity, userWord, userTag);
    alignas(16) uint8_t item[kListItemBytes] = {};
    *reinterpret_cast<BatchContactItem*>(item) =
        BatchContactItem{sweeps, batches, margin, GetResultSet(index)};
    return Push(list, item, index);
}

// Uses a different item type from the contact pushes, so one list must hold only one of the two:
// the list's Run method picks a single query kind for all items.
uint16_t CollisionBatchWorkspace::PushVolumeTriangleContacts(WorkList& list, const PackedVolumeList& volumes,
                                                             const BatchArray& batches, uint16_t capacity,
                                                             uint8_t option, uint32_t userWord,
                                                             uint16_t userTag)
{
    if (IsFull(list))
        return kNoResult;
    const uint16_t index = DeclareContactResults(capacity, userWord, userTag);
    alignas(16) uint8_t item[kListItemBytes] = {};
    *reinterpret_cast<BatchVolumeTrianglesItem*>(item) =
        BatchVolumeTrianglesItem{volumes, batches, GetResultSet(index), option};
    return Push(list, item, index);
}

// ---- work lists ----

WorkList* CollisionBatchWorkspace::MakeWorkList(uint32_t capacity, uint32_t itemBytes, uint32_t resultBytes)
{
    const uint32_t saved = m_arena.GetAlignment();
    m_arena.SetAlignment(128);
    void* list = m_arena.Allocate(sizeof(WorkList));
    // The item area is rounded as a whole, so items lie packed at their stride: 10 items of 48
    // bytes need 480 and take 512.
    void* items = list != nullptr ? m_arena.Allocate(RoundTo(capacity * itemBytes, 128)) : nullptr;
    void* resultsArray = nullptr;
    if (items != nullptr && resultBytes != 0)
        resultsArray = m_arena.Allocate(capacity * RoundTo(resultBytes, 128));
    // Restored before the failure check, so the early return cannot leave the arena at 128 for
    // later declarations.
    m_arena.SetAlignment(saved);
    if (list == nullptr || items == nullptr || (resultBytes != 0 && resultsArray == nullptr))
        return nullptr;
    auto* pool = new (list) WorkList;
    pool->Init(capacity, int32_t(itemBytes), items, resultBytes != 0 ? capacity : 0, resultBytes,
               resultsArray);
    return pool;
}

WorkList* CollisionBatchWorkspace::CreateWorkList(uint32_t capacity)
{
    return MakeWorkList(capacity, kListItemBytes, 0);
}

WorkList* CollisionBatchWorkspace::CreateBufferedWorkList(uint32_t capacity)
{
    return MakeWorkList(capacity, kBufferedItemBytes, kBufferedResultBytes);
}

WorkList* CollisionBatchWorkspace::CreateProbeWorkList(uint32_t capacity)
{
    return MakeWorkList(capacity, kProbeItemBytes, kProbeResultBytes);
}

// The result block of an item grows with the hits asked for, plus 16 bytes, so unlike the other
// lists its size is decided by the caller.
WorkList* CollisionBatchWorkspace::CreateHitWorkList(uint32_t capacity, uint32_t hits)
{
    return MakeWorkList(capacity, kHitItemBytes, hits * uint32_t(sizeof(BatchHit)) + 16);
}

// Rebuilds the view from the template words, so whatever an earlier round changed in those fields
// does not carry over. The header is marked busy last, after the view points at it.
void CollisionBatchWorkspace::ReadyWorkList(WorkList& list)
{
    list.view.word0 = list.templateWords.word0;
    list.view.elementSize = list.templateWords.elementSize;
    list.view.elementCount = list.templateWords.elementCount;
    list.view.payloadSize = list.templateWords.payloadSize;
    list.view.payloadStride = list.templateWords.payloadStride;
    list.view.payloadStorage = list.templateWords.payloadStorage;
    list.view.header = &list.header;
    list.published = 1;
    list.header.ClearAndMarkBusy();
}

void CollisionBatchWorkspace::IdleWorkList(WorkList& list)
{
    list.header.MarkIdle();
}

// ---- fan-outs ----

Ot::Jobs::JobHandle& CollisionBatchWorkspace::CreateJoinJob(Ot::Jobs::JobHandle& out)
{
    return Manager().CreateJob(out, g_joinJob);
}

// Starts up to one job per worker on the same list and joins them in one handle. All jobs get an
// identical head and word, with no index or range, so the split of the items is not decided here.
// Without waitForJoin the call returns while the jobs run, and the caller must keep the list alive
// and wait on the handle.
Ot::Jobs::JobHandle& CollisionBatchWorkspace::FanOut(Ot::Jobs::JobHandle& out, WorkList& list, uint8_t kind,
                                                     const CollisionBatchParams::Head& head, uint32_t word,
                                                     const Ot::Jobs::JobDeclaration& job, bool waitForJoin)
{
    out = Ot::Jobs::JobHandle();
    // Read once: items appended after this point do not raise the number of jobs. An empty list
    // starts no job and leaves a default handle in out.
    const uint32_t count = GetItemCount(list);
    if (count == 0)
        return out;
    // A thread count of 0 still gives one worker, so a list with items is processed on this path.
    const uint32_t workers = workerCountOverride >= 0 ? uint32_t(workerCountOverride)
                                                      : std::max<uint32_t>(JobManagerThreadCount, 1);
    // No more jobs than items, and no more than there are slots, so one fan-out never has to
    // reclaim a slot it has just filled. With 12 workers and 5 items, 5 jobs start.
    const uint32_t n = std::min(std::min(workers, count), kJobSlots);
    CreateJoinJob(out);
    Ot::Jobs::JobHandle handles[kJobSlots];
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t slot = AcquireJobSlot();
        BatchJobSlot& s = slots[slot];
        s.params.head = head;
        FillTail(s.params, kind, nullptr, 0.0f, word);
        Manager().AddJob(s.handle, job, 0, reinterpret_cast<uintptr_t>(&s.params),
                         sizeof(CollisionBatchParams), 0);
        // Copied because the slot may later be reused for another job, and because the join takes
        // its dependencies as one contiguous array.
        handles[i] = s.handle;
        // The fan-out that waits for its join frees its slots at once: nothing else waits on
        // them, and its own wait covers them.
        if (waitForJoin)
            slotBusy[slot] = 0;
    }
    // Only the first n handles were filled; the rest of the array stays untouched.
    out.AddDependencies(handles, n, Ot::Jobs::JobWaitComplete);
    if (waitForJoin)
        out.Wait(nullptr, nullptr, -1);
    return out;
}

namespace
{
// The head of the list kinds of the CollisionBatch job: the list alone.
CollisionBatchParams::Head ListHead(WorkList& list)
{
    CollisionBatchParams::Head head{};
    head.workList.items = &list;
    return head;
}
} // namespace

Ot::Jobs::JobHandle& CollisionBatchWorkspace::RunSphereTriangleContactList(Ot::Jobs::JobHandle& out,
                                                                           WorkList& list, uint32_t word)
{
    return FanOut(out, list, kQuerySphereTrianglesList, ListHead(list), word, g_collisionBatchJob, false);
}

Ot::Jobs::JobHandle& CollisionBatchWorkspace::RunSphereSphereContactList(Ot::Jobs::JobHandle& out,
                                                                         WorkList& list)
{
    return FanOut(out, list, kQuerySphereSpheresList, ListHead(list), 0, g_collisionBatchJob, false);
}

Ot::Jobs::JobHandle& CollisionBatchWorkspace::RunSweptSphereTriangleContactList(Ot::Jobs::JobHandle& out,
                                                                                WorkList& list, uint32_t word)
{
    return FanOut(out, list, kQuerySweptSphereTrianglesList, ListHead(list), word, g_collisionBatchJob,
                  false);
}

Ot::Jobs::JobHandle& CollisionBatchWorkspace::RunVolumeTriangleContactList(Ot::Jobs::JobHandle& out,
                                                                           WorkList& list)
{
    return FanOut(out, list, kQueryVolumeTrianglesList, ListHead(list), 0, g_collisionBatchJob, false);
}

Ot::Jobs::JobHandle& CollisionBatchWorkspace::RunProbeList(Ot::Jobs::JobHandle& out, WorkList& list)
{
    return FanOut(out, list, kQueryProbes, ListHead(list), 0, g_collisionBatchJob, false);
}

// Uses the soup job and a head with both the soups and the items. Only their addresses are stored,
// so both must outlive the jobs, which may still run when this returns.
Ot::Jobs::JobHandle& CollisionBatchWorkspace::RunTriangleGatherList(Ot::Jobs::JobHandle& out, WorkList& list,
                                                                    const ScenePolySoupList& soups)
{
    CollisionBatchParams::Head head{};
    head.list.list = &soups;
    head.list.items = &list;
    return FanOut(out, list, kQuerySphereGatherList, head, 0, g_polySoupJob, false);
}

// The one fan-out that waits for its join, so the list's results are complete on return. Its word
// goes into the head along with the two flags, and the tail's word stays 0.
Ot::Jobs::JobHandle& CollisionBatchWorkspace::RunPolySoupWorkList(Ot::Jobs::JobHandle& out, WorkList& list,
                                                                  const ScenePolySoupList& soups,
                                                                  uint32_t word, uint8_t enable,
                                                                  uint8_t suppress)
{
    CollisionBatchParams::Head head{};
    head.list.list = &soups;
    head.list.items = &list;
    head.list.word = word;
    head.list.enable = enable;
    head.list.suppress = suppress;
    return FanOut(out, list, kQuerySegmentHitList, head, 0, g_polySoupJob, true);
}

// ---- self-test ----

namespace
{
// The self-test's data, rewritten by every call.
alignas(16) Vector4 g_selfTestSphere;
// Static storage, because the queued job reads the sphere and batches after QueueSelfTest has
// returned.
alignas(16) TriangleBatch4 g_selfTestBatches[16];
} // namespace

// Queues a fixed sphere against 16 batches of 4 triangles, 64 in all, through the ordinary contact
// path. The unit sphere sits at the origin, and the nearest triangle corner, (1,2,1), is about
// 2.45 away. An earlier self-test job must have finished before the next call, since the shared
// data is rewritten.
uint16_t CollisionBatchWorkspace::QueueSelfTest()
{
    g_selfTestSphere = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    const float heights[4] = {2.0f, 2.2f, 2.4f, 2.6f};
    for (TriangleBatch4& batch : g_selfTestBatches)
    {
        std::memset(&batch, 0, sizeof batch);
        for (int k = 0; k < 4; ++k)
        {
            // Three corners of a flat triangle as x, y, z in turn, at the height of this lane.
            const float c[9] = {1, heights[k], 1, 1, heights[k], 2, 2, heights[k], 1};
            for (int row = 0; row < 9; ++row)
                (&batch.coordinates[row].x)[k] = c[row];
        }
        // Sets all bits of the presence field, so that all four lanes are marked, after the
        // earlier memset left it at zero.
        std::memset(&batch.presence, 0xFF, sizeof batch.presence);
    }
    return QueueSphereTriangleContacts(BatchArray{&g_selfTestSphere, 1}, BatchArray{g_selfTestBatches, 16},
                                       30, 0.5f, 0, 0);
}
