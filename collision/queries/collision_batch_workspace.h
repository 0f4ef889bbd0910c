#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/queries/batch_library.h"
#include "collision/queries/poly_soup_segment.h"
#include "collision/queries/triangle_batch4.h"
#include "core/jobs/job_declaration.h"
#include "core/jobs/job_manager.h"
#include "core/math/vector.h"
#include "core/memory/batch_pool.h"
#include "core/memory/linear_arena.h"

class ScenePolySoupList;
using ko::collision::TriangleBatch4;

// A list of fixed-size items that the jobs of a fan-out take concurrently, each item with an
// optional result element.
using WorkList = BatchPool;

enum BatchResultKind : uint8_t
{
    kBatchContacts = 0, // BatchContact records
    kBatchHits = 1,     // BatchHit records
    kBatchExternal = 2, // the query writes into an array the caller passed with it
};

// One result set of a batch, carved from the workspace's arena.
struct BatchResultSet
{
    void* records; // null for external results
    uint32_t userWord;
    uint16_t userTag;
    uint16_t capacity;
    uint16_t count;
    uint8_t kind;
    uint8_t spare;
    // Contacts a full set could not keep.
    uint32_t overflow;

    void InitRecords(void* array, uint16_t capacityIn, uint32_t word, uint16_t tag, uint8_t kindIn);
    void InitExternal(uint32_t word, uint16_t tag);
    void SetKindFour() { kind = 4; }
};
static_assert(sizeof(BatchResultSet) == 24);

struct alignas(16) BatchContact
{
    Vector4 vec0, vec1, vec2, vec3;
    uint32_t word0;
    uint32_t word1;
    uint16_t indexA;
    uint16_t indexB;
    uint16_t spare[2];
};
static_assert(sizeof(BatchContact) == 80);

enum BatchQueryKind : uint8_t
{
    kQueryVolume = 1,
    kQuerySphereGather = 2,
    kQuerySphereGatherList = 3,
    kQuerySegmentHitList = 4,
    kQuerySphereTriangles = 5,
    kQuerySphereTrianglesList = 6,
    kQuerySphereSpheres = 7,
    kQuerySphereSpheresList = 8,
    kQueryArrayPair = 9,
    kQueryVolumeList = 10,
    kQueryVolumeTriangles = 11,
    kQueryVolumeTrianglesList = 12,
    kQuerySweptSphereTriangles = 13,
    kQuerySweptSphereTrianglesList = 14,
    kQueryWords = 15,
    kQueryProbes = 16,
};

// An array a query reads: its first element and the element count.
struct BatchArray
{
    const void* items;
    uint32_t count;
};

// The heads of the query kinds.
struct BatchVolumeHead // kinds 1, 10, 11
{
    PackedVolumeList volumes;
    uint32_t data[28];
};
struct alignas(16) BatchSphereGatherHead // kind 2
{
    Vector4 sphere;
    const ScenePolySoupList* list;
    TriangleBatch4* output;
    uint16_t room;
};
struct BatchListHead // kinds 3 and 4
{
    const ScenePolySoupList* list;
    WorkList* items;
    uint32_t word;
    uint8_t enable;
    uint8_t suppress;
};
struct BatchPairHead // kinds 5, 7, 9 and 13
{
    BatchArray a;
    BatchArray b;
};
struct BatchVolumeTrianglesHead // kind 11
{
    PackedVolumeList volumes;
    BatchArray batches;
    uint8_t option;
};
struct BatchWorkListHead // kinds 6, 8, 12, 14 and 16
{
    WorkList* items;
};
struct BatchWordsHead // kind 15
{
    uint32_t word0, word1;
    uint8_t byte0, byte1;
};

// The 256-byte user data of one batch job: the kind's head, then the common tail with the kind
// in the last byte.
struct alignas(16) CollisionBatchParams
{
    static constexpr size_t kHeadBytes = 224;
    union Head
    {
        BatchVolumeHead volume;
        BatchSphereGatherHead sphereGather;
        BatchListHead list;
        BatchPairHead pair;
        BatchVolumeTrianglesHead volumeTriangles;
        BatchWorkListHead workList;
        BatchWordsHead words;
        uint8_t bytes[kHeadBytes];
    } head;
    BatchResultSet* resultSet;
    float value;
    uint32_t word;
    uint8_t pad[15];
    uint8_t kind;
};
static_assert(sizeof(CollisionBatchParams) == 256);
static_assert(offsetof(CollisionBatchParams, kind) == 255);
static_assert(sizeof(BatchVolumeHead) <= CollisionBatchParams::kHeadBytes &&
              sizeof(BatchSphereGatherHead) <= CollisionBatchParams::kHeadBytes &&
              sizeof(BatchListHead) <= CollisionBatchParams::kHeadBytes &&
              sizeof(BatchPairHead) <= CollisionBatchParams::kHeadBytes &&
              sizeof(BatchVolumeTrianglesHead) <= CollisionBatchParams::kHeadBytes &&
              sizeof(BatchWorkListHead) <= CollisionBatchParams::kHeadBytes &&
              sizeof(BatchWordsHead) <= CollisionBatchParams::kHeadBytes);
static_assert(offsetof(CollisionBatchParams, resultSet) >= CollisionBatchParams::kHeadBytes);

// Work-list items. Kinds 5, 7 and 13: two arrays, a margin and the item's own result set.
struct BatchContactItem
{
    BatchArray a;
    BatchArray b;
    float margin;
    BatchResultSet* resultSet;
};
// Kind 11.
struct BatchVolumeTrianglesItem
{
    PackedVolumeList volumes;
    BatchArray batches;
    BatchResultSet* resultSet;
    uint8_t option;
};
// Kind 3: one sphere gather into the item's own output range.
struct alignas(16) BatchSphereGatherItem
{
    Vector4 sphere;
    TriangleBatch4* output;
    uint16_t room;
};
static_assert(sizeof(BatchSphereGatherItem) == 32);
// Kind 3's result element: records written and how often a full output replaced its last one.
struct BatchSphereGatherResult
{
    uint16_t records;
    uint16_t spare;
    uint32_t overflow;
    uint32_t unused[2];
};
static_assert(sizeof(BatchSphereGatherResult) == 16 && offsetof(BatchSphereGatherResult, overflow) == 4);
// Kind 4: one closest-hit segment.
struct alignas(16) BatchSegmentItem
{
    Vector4 start;
    Vector4 end;
};
static_assert(sizeof(BatchSegmentItem) == 32);
// Kind 4's result element: the hit flag, then the closest hit (time 2.0 when none).
struct alignas(16) BatchSegmentResult
{
    uint32_t hit;
    uint32_t unused[3];
    BatchHit closest;
};
static_assert(sizeof(BatchSegmentResult) == 128 && offsetof(BatchSegmentResult, closest) == 16);

struct alignas(16) BatchJobSlot
{
    Ot::Jobs::JobHandle handle;
    CollisionBatchParams params;
};

// The context through which the scene issues batches of collision queries: 32 job slots, a
// table of 200 result sets and a 16-aligned arena over scratch memory its owner provides. Queries
// run at once on the calling thread or as "CollisionBatch" and "PolySoup" jobs; either way the
// answer lands in a result set the caller reads by its index after waiting.
class CollisionBatchWorkspace
{
public:
    static constexpr uint32_t kJobSlots = 32;
    static constexpr uint32_t kResultSets = 200;
    // What a declaration or a submission gives when it cannot be made: nothing was declared or
    // started, and reading it gives an empty result.
    static constexpr uint16_t kNoResult = 0xFFFF;
    // A squared segment length below this gathers by the segment's box.
    static constexpr float kShortSegmentSquared = 400.0f;
    // Item sizes of the work lists.
    static constexpr uint32_t kListItemBytes = sizeof(BatchContactItem) > sizeof(BatchVolumeTrianglesItem)
                                                   ? sizeof(BatchContactItem)
                                                   : sizeof(BatchVolumeTrianglesItem);
    static constexpr uint32_t kBufferedItemBytes = 32;
    static constexpr uint32_t kBufferedResultBytes = 16;
    static constexpr uint32_t kProbeItemBytes = 176;
    static constexpr uint32_t kProbeResultBytes = 192;
    static constexpr uint32_t kHitItemBytes = 32;
    // Scratch of the scene's contact generation, behind the workspace in one block.
    static constexpr uint32_t kContactScratchBytes = 0x200000;

    CollisionBatchWorkspace() = default;
    CollisionBatchWorkspace(const CollisionBatchWorkspace&) = delete;
    CollisionBatchWorkspace& operator=(const CollisionBatchWorkspace&) = delete;

    // No per-object work.
    void Construct();
    // Forgets every result set and the slots' busy flags (without waiting: the caller has waited
    // for its jobs), puts the arena over the buffer at alignment 16 and, the first time any
    // workspace is initialised, declares the batch jobs. Always true.
    bool Init(void* buffer, uint32_t size);
    // The same, unrecorded: for the workspaces a module builds inside its own scratch.
    bool InitScratch(void* buffer, uint32_t size);
    // Nothing to give back: the owner frees the memory.
    void Finish() {}

    static void DeclareCollisionBatchJobs();
    static void DeclareCollisionBatchJob();
    static void DeclarePolySoupJob();
    static bool AreJobsDeclared();
    static const Ot::Jobs::JobDeclaration& GetCollisionBatchJob();
    static const Ot::Jobs::JobDeclaration& GetPolySoupJob();
    static const Ot::Jobs::JobDeclaration& GetJoinJob();

    // ---- result sets ----

    // The next result index, with `capacity` records of 80 (contacts) or 112 bytes (hits), or a
    // descriptor alone (external). kNoResult past 200 sets or when the arena cannot hold it.
    uint16_t DeclareContactResults(uint16_t capacity, uint32_t userWord, uint16_t userTag);
    uint16_t DeclareHitResults(uint16_t capacity, uint32_t userWord, uint16_t userTag);
    uint16_t DeclareExternalResults(uint32_t userWord, uint16_t userTag);
    // Null for kNoResult or an index not declared since Init.
    BatchResultSet* GetResultSet(uint16_t index) const
    {
        return index < resultCount ? results[index] : nullptr;
    }
    // The set's count, 0 for kNoResult.
    uint16_t GetResultCount(uint16_t index) const
    {
        const BatchResultSet* set = GetResultSet(index);
        return set != nullptr ? set->count : 0;
    }

    // ---- job slots ----

    // Slot slotCursor mod 32, after waiting for its job when it is busy; marks it busy.
    uint16_t AcquireJobSlot();
    void WaitJobSlot(uint16_t slot);
    // Waits for every busy slot, 0 to 31 in order.
    void WaitAll();
    BatchJobSlot& GetSlot(uint16_t slot) { return slots[slot % kJobSlots]; }

    // ---- queries on the calling thread ----

    // count 1 when the sphere (centre, radius in w) touches any polygon of the list.
    uint16_t QuerySphereAny(const Vector4& sphere, const ScenePolySoupList& list, uint32_t userWord,
                            uint16_t userTag);
    // One hit record per front face the segment crosses, in candidate order, at most capacity.
    uint16_t QuerySegmentAll(const Vector4& p0, const Vector4& p1, const ScenePolySoupList& list,
                             uint16_t capacity, uint32_t userWord, uint16_t userTag);
    // Record 0 the first front face along the segment; count 1 when its time is at most 1.
    uint16_t QuerySegmentClosest(const Vector4& p0, const Vector4& p1, const ScenePolySoupList& list,
                                 uint32_t userWord, uint16_t userTag);
    // count 1 when the segment crosses any polygon from either side.
    uint16_t QuerySegmentAny(const Vector4& p0, const Vector4& p1, const ScenePolySoupList& list,
                             uint32_t userWord, uint16_t userTag);

    // ---- single jobs ----

    uint16_t QueueVolumeQuery(const PackedVolumeList& volumes, const uint32_t (&data)[28], uint16_t capacity,
                              uint32_t userWord, uint16_t userTag);
    // A "PolySoup" job (or inline, when the job flag is clear) gathering the triangles the
    // sphere touches into output; the external result's count is the records written.
    uint16_t GatherSphereTriangles(const ScenePolySoupList& list, const Vector4& sphere,
                                   TriangleBatch4* output, uint16_t capacity, uint32_t userWord,
                                   uint16_t userTag);
    uint16_t QueueSphereTriangleContacts(const BatchArray& spheres, const BatchArray& batches,
                                         uint16_t capacity, float margin, uint32_t userWord,
                                         uint16_t userTag);
    uint16_t QueueSphereSphereContacts(const BatchArray& a, const BatchArray& b, uint16_t capacity,
                                       float margin, uint32_t userWord, uint16_t userTag);
    uint16_t QueueArrayPairQuery(const BatchArray& a, const BatchArray& b, uint16_t capacity, float value,
                                 uint32_t userWord, uint16_t userTag);
    uint16_t QueueVolumeListQuery(const PackedVolumeList& volumes, uint16_t capacity, uint32_t userWord,
                                  uint16_t userTag);
    uint16_t QueueVolumeTriangleContacts(const PackedVolumeList& volumes, const BatchArray& batches,
                                         uint16_t capacity, uint32_t userWord, uint16_t userTag,
                                         uint8_t option);
    uint16_t QueueSweptSphereTriangleContacts(const BatchArray& sweeps, const BatchArray& batches,
                                              uint16_t capacity, float value, uint32_t userWord,
                                              uint16_t userTag);

    // ---- deferred items ----

    // Declare the item's result set and append the item to the list; no job starts. kNoResult
    // (nothing declared) when the list is full.
    uint16_t PushSphereTriangleContacts(WorkList& list, const BatchArray& spheres, const BatchArray& batches,
                                        uint16_t capacity, float margin, uint32_t userWord, uint16_t userTag);
    uint16_t PushSphereSphereContacts(WorkList& list, const BatchArray& a, const BatchArray& b,
                                      uint16_t capacity, float margin, uint32_t userWord, uint16_t userTag);
    uint16_t PushSweptSphereTriangleContacts(WorkList& list, const BatchArray& sweeps,
                                             const BatchArray& batches, uint16_t capacity, float margin,
                                             uint32_t userWord, uint16_t userTag);
    uint16_t PushVolumeTriangleContacts(WorkList& list, const PackedVolumeList& volumes,
                                        const BatchArray& batches, uint16_t capacity, uint8_t option,
                                        uint32_t userWord, uint16_t userTag);

    // ---- work lists (made at alignment 128) ----

    WorkList* CreateWorkList(uint32_t capacity);
    WorkList* CreateBufferedWorkList(uint32_t capacity);
    WorkList* CreateProbeWorkList(uint32_t capacity);
    WorkList* CreateHitWorkList(uint32_t capacity, uint32_t hits);
    // Before a fan-out: the list's view filled from its geometry, its take word cleared and
    // marked busy. After the join: the take word marked idle.
    static void ReadyWorkList(WorkList& list);
    static void IdleWorkList(WorkList& list);
    static uint32_t GetItemCount(const WorkList& list) { return list.header.count; }

    // ---- fan-outs ----

    // min(worker count, items) jobs sharing the list, joined by a created join job whose
    // handle goes to out (and is returned). No items: an empty, complete handle and no job.
    Ot::Jobs::JobHandle& RunSphereTriangleContactList(Ot::Jobs::JobHandle& out, WorkList& list,
                                                      uint32_t word);
    Ot::Jobs::JobHandle& RunSphereSphereContactList(Ot::Jobs::JobHandle& out, WorkList& list);
    Ot::Jobs::JobHandle& RunSweptSphereTriangleContactList(Ot::Jobs::JobHandle& out, WorkList& list,
                                                           uint32_t word);
    Ot::Jobs::JobHandle& RunVolumeTriangleContactList(Ot::Jobs::JobHandle& out, WorkList& list);
    Ot::Jobs::JobHandle& RunProbeList(Ot::Jobs::JobHandle& out, WorkList& list);
    Ot::Jobs::JobHandle& RunTriangleGatherList(Ot::Jobs::JobHandle& out, WorkList& list,
                                               const ScenePolySoupList& soups);
    // The same over closest-hit segments, its slots freed at once; waits for the join.
    Ot::Jobs::JobHandle& RunPolySoupWorkList(Ot::Jobs::JobHandle& out, WorkList& list,
                                             const ScenePolySoupList& soups, uint32_t word, uint8_t enable,
                                             uint8_t suppress);
    Ot::Jobs::JobHandle& CreateJoinJob(Ot::Jobs::JobHandle& out);
    // A sphere-against-triangles job over fixed data that touches nothing: its set ends with
    // count 0.
    uint16_t QueueSelfTest();
    static void FillTail(CollisionBatchParams& block, uint8_t kind, BatchResultSet* resultSet, float value,
                         uint32_t word);

    // Process-wide job flags, both set at start.
    static bool UsePolySoupJobForSphereGather;
    static bool AllowVolumeOption;
    // The job manager the jobs go to (the main one unless a test sets its own) and the worker
    // count the fan-outs read (the one read at start-up unless a test sets its own).
    static Ot::Jobs::JobManager* jobManager;
    static int32_t workerCountOverride;

    LinearArena& GetArena() { return m_arena; }

    BatchJobSlot slots[kJobSlots];
    BatchResultSet* results[kResultSets] = {};
    uint16_t resultCount = 0;
    uint16_t slotCursor = 0;
    uint8_t slotBusy[kJobSlots] = {};

private:
    uint16_t Declare(uint16_t capacity, uint32_t recordBytes, uint8_t kind, uint32_t userWord,
                     uint16_t userTag);
    uint16_t QueueSingle(uint16_t index, uint8_t kind, const CollisionBatchParams::Head& head, float value,
                         const Ot::Jobs::JobDeclaration& job);
    uint16_t Push(WorkList& list, const void* item, uint16_t index);
    WorkList* MakeWorkList(uint32_t capacity, uint32_t itemBytes, uint32_t resultBytes);
    Ot::Jobs::JobHandle& FanOut(Ot::Jobs::JobHandle& out, WorkList& list, uint8_t kind,
                                const CollisionBatchParams::Head& head, uint32_t word,
                                const Ot::Jobs::JobDeclaration& job, bool waitForJoin);
    Ot::Jobs::JobManager& Manager() const;

    LinearArena m_arena;
};

// The scene's contact-generation block: the workspace at its start, its scratch behind.
constexpr uint32_t kContactWorkspaceHeadBytes = (sizeof(CollisionBatchWorkspace) + 15) & ~15u;
constexpr uint32_t kContactGeneratorBytes =
    kContactWorkspaceHeadBytes + CollisionBatchWorkspace::kContactScratchBytes;
