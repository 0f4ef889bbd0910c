/*
 * Runs the collision scene's part of a frame on top of the object table, shape store, spatial
 * partition, triangle cache and overlap generator. ProcessCommands applies posted commands at once
 * to the tables but gathers broad-phase changes in a scratch block, which goes to the overlap
 * generator after the last command; GenerateOverlaps then fills the output's pairs. Synchronise
 * answers the query buffer into the output's results, leaving questions that turn out to concern
 * only the world for a joint pass at the end. BeginCollisionStep and EndCollisionStep bracket the
 * triangle cache's queries, and SubmitVisibilityQueries and CollectVisibilityResults bracket the
 * frustum jobs. Temporary blocks come from two shared stacks and go back before the method that
 * took them returns.
 */
#include "collision/queries/scene_module.h"

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "collision/volumes/sphere_volume.h"
#include "core/memory/stack_arena.h"
#include "resource/resource_module.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VX::Scene
{
namespace
{
constexpr char ModuleName[] = "Scene";
// Room for object contacts in the answer to one segment request; they sit behind the
// kWorldContacts slots kept for the world, and hits past the 32nd are left out.
constexpr uint32_t kObjectContacts = 32;

// The large stack serves the change block and the contact generator, the small one the rest;
// both must hold the blocks as they are on this build.
static_assert(sizeof(OverlapInput) + SceneModule::kContactGeneratorBytes <=
              ModuleDirectory::kUpdateInputBytes);
// GenerateContacts holds these three on the small stack at the same time, so their sum counts,
// with one alignment step allowed for each. A block that outgrows the stack stops the build here
// instead of leaving requests unanswered at run time.
static_assert(sizeof(SpatialPartitionBlock) + sizeof(FineTestBlock) + sizeof(TriCacheQueryBlock) +
                  3 * ModuleDirectory::kArenaAlignment <=
              ModuleDirectory::kUpdateOutputBytes);

void SetBits(uint32_t& word, uint32_t bits)
{
    word |= bits;
}
void ClearBits(uint32_t& word, uint32_t bits)
{
    word &= ~bits;
}
void SetFlag(uint8_t& flags, uint8_t bit)
{
    flags = uint8_t(flags | bit);
}
void ClearFlag(uint8_t& flags, uint8_t bit)
{
    // The operands are promoted to int, so ~bit has its high bits set; the cast keeps the low
    // eight. Flags 0x05 without bit 0x01 is 0x05 & 0xFFFFFFFE, which gives 0x04.
    flags = uint8_t(flags & ~bit);
}

float Clamp2(float v)
{
    // Limits one motion component to -2..2: 3.5 becomes 2, -0.5 stays. A NaN comes out as -2,
    // because std::max returns its first argument when the comparison fails.
    return std::min(2.0f, std::max(-2.0f, v));
}

// Whether the partition found anything besides the request's own object.
bool HasCandidates(const uint16_t* candidates, uint32_t n, uint16_t ignored)
{
    // Two or more entries pass without a look, as at most one of them can be the ignored object
    // when the list has no duplicates. An empty list is never read.
    return n > 1 || (n == 1 && candidates[0] != ignored);
}

// The object tests never see the request's own object: it leaves the list, which the caller's
// scratch block holds.
uint16_t DropIgnored(uint16_t* candidates, uint32_t n, uint16_t ignored)
{
    // Compacts the list in place and keeps its order: {4, 7, 9} without 7 becomes {4, 9} and 2 is
    // returned. The write position never runs ahead of the read position, so no entry is lost
    // before it is looked at.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (candidates[i] != ignored)
            candidates[kept++] = candidates[i];
    // The query's count is 16 bits wide; without the limit a list of 70000 would wrap to 4464.
    return uint16_t(std::min<uint32_t>(kept, 0xFFFFu));
}

// The request's `extra` byte is the object tests' query mask: a volume is tested when it shares
// a bit with the kind byte it was created with.
CandidateSegmentQuery SegmentQueryOf(const SegmentRequest& r, uint16_t* candidates, uint32_t n)
{
    CandidateSegmentQuery q = {};
    q.start = r.start;
    q.end = r.end;
    q.queryId = r.tag;
    // Points into the partition block's set and is no copy, so the query has to be used up before
    // the next FindCandidates on that block resets the set.
    q.candidates = candidates;
    q.candidateCount = DropIgnored(candidates, n, r.ignoredObject);
    q.mask = r.extra;
    return q;
}

void VolumeQueryOf(CandidateVolumeQuery& q, const Matrix44& placement, const CollisionVolume& volume,
                   uint32_t tag, uint8_t mask, uint16_t ignored, uint16_t* candidates, uint32_t n)
{
    // Fills in only the fields named here, so callers start from a zeroed query. The volume is
    // copied byte for byte, its type pointer included, while the candidates remain a pointer into
    // the caller's list.
    q.transform = placement;
    std::memcpy(&q.volume, &volume, sizeof(CollisionVolume));
    q.queryId = tag;
    q.candidates = candidates;
    q.candidateCount = DropIgnored(candidates, n, ignored);
    q.mask = mask;
}

// An object contact names the hit record first and its object (the entity) second.
ResultContact FromCandidateHit(const CandidateHit& h)
{
    // Starting from zero leaves `word` at 0 for object contacts; only world contacts get one, in
    // FromHit.
    ResultContact r = {};
    r.point = h.point;
    r.normal = h.second;
    r.objectA = h.record;
    r.objectB = h.candidate;
    r.depth = h.distance;
    return r;
}

ResultContact FromHit(const BatchHit& c, uint16_t objects)
{
    // A world contact has no object, so both object fields take the same marker, and the caller
    // picks it: AnswerSegmentContacts passes kNoObject, AnswerWorldContacts passes 0. The position
    // along the segment, time.x, travels in `depth`.
    ResultContact r = {};
    r.point = c.point;
    r.normal = c.normal;
    r.objectA = objects;
    r.objectB = objects;
    r.depth = c.time.x;
    r.word = c.tag[0];
    return r;
}

ResultHit MissHit(uint32_t tag)
{
    // Both object fields need kNoObject explicitly, since 0 would read as a valid object index.
    // `hit` stays 0, and that is what marks the record as a miss.
    ResultHit h = {};
    h.object = kNoObject;
    h.secondObject = kNoObject;
    h.tag = tag;
    return h;
}

ResultHit WorldHit(uint32_t tag, const BatchHit& hit)
{
    // Built on a miss record, so both object fields keep kNoObject: a reader recognises the world
    // by `hit` being 1 with no object named.
    ResultHit h = MissHit(tag);
    h.point = hit.point;
    h.normal = hit.normal;
    h.fraction = hit.time.x;
    h.word = hit.tag[0];
    h.hit = 1;
    return h;
}

// The world questions are answered on this thread and read at once; the workspace then
// forgets them, so a frame's requests never run out of its 200 result sets.
void Rewind(CollisionBatchWorkspace* ws)
{
    // Starts the workspace over on the memory it already has. Batch numbers and hit pointers taken
    // before this call are dead afterwards, so callers wait for the batch and copy what they need
    // first.
    ws->InitScratch(ws->GetArena().GetBegin(), ws->GetArena().GetCapacity());
}

const BatchHit* FirstHit(const CollisionBatchWorkspace* ws, uint16_t index)
{
    // Null stands for both a missing result set and an empty one, so callers need one test. The
    // pointer leads into the workspace and holds until Rewind.
    const BatchResultSet* set = ws->GetResultSet(index);
    return set != nullptr && set->count != 0 ? static_cast<const BatchHit*>(set->records) : nullptr;
}
// One partition query's list: where its stored indexes start, how many were stored and
// counted, and the list's number in its set.
struct PartitionFound
{
    uint16_t* first;
    uint32_t stored;
    uint32_t counted;
    uint32_t list;
};

PartitionFound CloseFound(IndexListSet& set)
{
    // Start, stored and counted are read while the list is still open, because they describe the
    // open list and closing it moves the set on.
    PartitionFound f{&set.values[set.listStart], set.StoredInOpenList(), set.openCount, 0};
    set.CloseList();
    // The list just closed is the last one, hence closedLists - 1; the test keeps a set without
    // closed lists from wrapping to 0xFFFFFFFF.
    f.list = set.closedLists != 0 ? set.closedLists - 1 : 0;
    return f;
}

// A fresh set holding the one list the query writes.
template <class Query> PartitionFound FindCandidates(SpatialPartitionBlock* block, Query&& query)
{
    // Resetting first gives each request the whole index space, but also ends the life of the
    // previous request's candidates. Answer one request completely before searching for the next.
    block->set.Reset();
    block->set.OpenList();
    query(block->set);
    return CloseFound(block->set);
}

// List k of a set (lists lie back to back, each behind its header); null past the last.
const uint16_t* ListAt(const IndexListSet& set, uint32_t k, uint32_t* n)
{
    // Walks from header to header, since the lists have no index of their own. With values {2, 5,
    // 9, 1, 7}, list 0 has length 2; the next header is at 0 + 1 + 2 = 3, so list 1 has length 1
    // and starts at value 7.
    uint32_t at = 0;
    for (uint32_t i = 0; i < set.closedLists && at < set.writePos; ++i)
    {
        // The length is in the low 15 bits of the header; the top bit is not part of it and would
        // throw the walk far off if left in.
        const uint32_t length = set.values[at] & 0x7FFFu;
        if (i == k)
        {
            *n = length;
            return &set.values[at + 1];
        }
        at += 1 + length;
    }
    *n = 0;
    return nullptr;
}

// The view matrix a visibility request carries ahead of its planes.
Matrix44 ViewOf(const VisibilityRequest& r)
{
    Matrix44 view;
    // Copied out instead of cast, so the request's head does not need the alignment of a Matrix44.
    // The head has to hold at least one whole matrix.
    std::memcpy(&view, r.head, sizeof(view));
    return view;
}
} // namespace

// ---- group table ----

void GroupTable::SetPair(uint32_t a, uint32_t b, bool on)
{
    // A change is dropped when the mask does not exist yet, that is before prepare stage 6, or
    // when the pair lies outside the table.
    if (mask != nullptr && mask->Contains(a, b))
        mask->SetPair(a, b, on);
}

void GroupTable::SetAll(bool on)
{
    if (mask != nullptr)
        mask->SetAll(on);
}

void GroupTable::SetGroup(uint32_t object, uint8_t group)
{
    // One group byte per object record; an index past the table is ignored instead of writing
    // behind the array.
    if (object < SceneObjectTable::kRecords)
        groups[object] = group;
}

uint32_t CopyPairsBetweenEntities(const RequestList<ScenePair, 128>& from, RequestList<ScenePair, 128>& to,
                                  const SceneObjectTable& table)
{
    // Keeps a pair only if both records still exist and belong to different owners: with objects 1
    // and 2 owned by entity 5 and object 3 by entity 6, (1, 2) is left out and (1, 3) copied. `to`
    // is not cleared, so pairs go behind what it holds.
    uint32_t copied = 0;
    for (uint32_t i = 0; i < from.count; ++i)
    {
        const SceneVolumeRecord* a = table.GetRecord(from[i].a);
        const SceneVolumeRecord* b = table.GetRecord(from[i].b);
        if (a == nullptr || b == nullptr || a->owner == b->owner)
            continue;
        // A refused append ends the copy, and the return value counts just the pairs that got in.
        if (!to.Append(from[i]))
            break;
        ++copied;
    }
    return copied;
}

void SceneHandle::Construct(ModuleHandle& handle, SceneModule* module)
{
    handle.flags = 1;
    handle.module = module;
}

// ---- construction and lifecycle ----

SceneModule::SceneModule()
{
    prepareStage = 0;
    // A module that was never prepared counts as shut down, so Shutdown returns true at once
    // without touching its members.
    shutdownStage = kShutDown;
    InitVolumeTypes();
    output.Construct();
    batchWorkspace = nullptr;
    objectTable.SetShapeStore(&shapeStore);
}

SceneModule::~SceneModule()
{
    FreeGroupMask();
}

void SceneModule::FreeGroupMask()
{
    // The mask goes back through the allocator that made it, which m_maskAllocator remembers
    // because Prepare may replace m_secondAllocator. Both pointers are cleared afterwards, so
    // Release followed by the destructor frees the table once.
    if (groupTable.mask != nullptr && m_maskAllocator != nullptr)
        m_maskAllocator->Free(groupTable.mask, kBitTableBytes);
    groupTable.mask = nullptr;
    m_maskAllocator = nullptr;
}

SceneCommandBuffer* SceneModule::GetCommandBuffer()
{
    // Looked up on each call instead of being kept. The cast relies on the slot holding this type,
    // and callers treat null as no buffer.
    return static_cast<SceneCommandBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneCommands));
}

SceneQueryBuffer* SceneModule::GetQueryBuffer()
{
    return static_cast<SceneQueryBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneLists));
}

ModuleHandle* SceneModule::GetHandle()
{
    return GetModuleDirectory().GetHandle(HandleSlot::Scene);
}

MemoryArenaSet* SceneModule::GetMemoryArenas()
{
    // The allocators belong to the resource module. Null means it has no handle or no module yet,
    // and Prepare then goes on with the allocators it had before.
    ModuleHandle* resource = GetModuleDirectory().GetHandle(HandleSlot::Resource);
    if (resource == nullptr || resource->module == nullptr)
        return nullptr;
    return &resource->Module<ResourceModule>()->memoryArenas;
}

bool SceneModule::Prepare()
{
    ModuleCallLog::Record(ModuleName, "Prepare", prepareStage);
    // Preparation can be resumed: prepareStage names the stage that returned false, and the next
    // call starts there. If stage 6 fails, stages 1 to 5 are not run again. A stage number beyond
    // kRunning is refused.
    if (prepareStage > kRunning)
        return false;
    if (const MemoryArenaSet* arenas = GetMemoryArenas())
    {
        m_firstAllocator = arenas->GetFirstAllocator();
        m_secondAllocator = arenas->GetSecondAllocator();
        m_linearArena = arenas->GetLinearArena();
    }
    for (uint32_t stage = std::max(prepareStage, 1u); stage <= kRunning; ++stage)
    {
        // Recorded before the stage runs, so that a failure leaves its number behind for the next
        // call.
        prepareStage = stage;
        if (!RunPrepareStage(stage))
            return false;
    }
    return true;
}

bool SceneModule::RunPrepareStage(uint32_t stage)
{
    // The order matters: stages 7 and 8 hand out the object table and shape store that stages 1
    // and 2 prepared, and stage 6 passes on the group mask it has just built.
    switch (stage)
    {
    case 1:
        return objectTable.Prepare();
    case 2:
        return shapeStore.Prepare();
    case 3:
        return triangleCache.Prepare(m_firstAllocator);
    case 4:
        return polySoupList.Prepare(m_linearArena, ScenePolySoupList::kSceneHandleCapacity);
    case 5:
    {
        const PartitionParams parameters = {1, 3, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, 40000.0f, 0.3f, 32, 10};
        return spatialPartition.Prepare(parameters, m_secondAllocator);
    }
    case 6:
        // Made once: a retried stage (the broad phase said not yet) keeps the table it has.
        if (groupTable.mask == nullptr)
        {
            // Failing here is no dead end: prepareStage stays at 6, and a later Prepare tries for
            // the allocator and the memory again.
            if (m_secondAllocator == nullptr)
                return false;
            void* block = m_secondAllocator->Allocate(kBitTableBytes, ko::BitTable::GetTypeName(), 0, 4, 0);
            if (block == nullptr)
                return false;
            // Built inside the raw block, which must therefore be kBitTableBytes long, with one
            // row and one column per group.
            groupTable.mask = ko::BitTable::Construct(block, GroupTable::kGroups, GroupTable::kGroups);
            m_maskAllocator = m_secondAllocator;
        }
        return overlapGenerator.Prepare(groupTable.groups, groupTable.mask);
    case 7:
        return pairContactGenerator.Prepare(&objectTable, &shapeStore);
    case 8:
        return queryContext.Prepare(&objectTable, &shapeStore);
    case 9:
        prepareStage = kRunning;
        // Arms Shutdown again; while shutdownStage is kShutDown, Shutdown does nothing.
        shutdownStage = 0;
        return true;
    default:
        return false;
    }
}

bool SceneModule::Shutdown()
{
    ModuleCallLog::Record(ModuleName, "Shutdown", shutdownStage);
    // Already shut down counts as success, so a repeated call is harmless to the stage numbers; a
    // value beyond kShutDown is refused. As in Prepare, a stage that fails is the one the next
    // call begins with.
    if (shutdownStage == kShutDown)
        return true;
    if (shutdownStage > kShutDown)
        return false;
    for (uint32_t stage = std::max(shutdownStage, 1u); stage < kShutDown; ++stage)
    {
        shutdownStage = stage;
        if (!RunShutdownStage(stage))
            return false;
    }
    shutdownStage = kShutDown;
    // Lets Prepare start over from stage 1. The group mask outlives Shutdown, and stage 6 of that
    // next Prepare reuses it with the pairs as they were set.
    prepareStage = 0;
    return true;
}

bool SceneModule::RunShutdownStage(uint32_t stage)
{
    // Users go before what they use: the query context and the contact generator, which were given
    // the object table and the shape store, are taken down ahead of both.
    switch (stage)
    {
    case 1:
        return queryContext.Shutdown();
    case 2:
        return pairContactGenerator.Release();
    case 3:
        return overlapGenerator.Release();
    case 4:
        return spatialPartition.Shutdown();
    case 5:
        return shapeStore.Release();
    case 6:
        return objectTable.Release();
    case 7:
        return polySoupList.Shutdown();
    case 8:
        return triangleCache.Release();
    default:
        return false;
    }
}

void SceneModule::Release()
{
    ModuleCallLog::Record(ModuleName, "Release");
    // Runs straight through without looking at the stage numbers, unlike Shutdown, and leaves them
    // as they are.
    output.Reset();
    queryContext.Release();
    pairContactGenerator.Shutdown();
    overlapGenerator.Shutdown();
    shapeStore.Shutdown();
    objectTable.Shutdown();
    spatialPartition.Release();
    triangleCache.Shutdown();
    polySoupList.Release();
    // Comes after overlapGenerator.Shutdown, because that generator was given this mask in
    // Prepare.
    FreeGroupMask();
}

// ---- scratch ----

void* SceneModule::TakeScratch(bool large, uint32_t size, const char* tag)
{
    ModuleDirectory& d = GetModuleDirectory();
    StackArena& stack = large ? d.GetUpdateInput() : d.GetUpdateOutput();
    // The log takes the event before the allocation, so a refused block shows up too. Once
    // kScratchEvents entries are in, later events go unlogged while the allocation still happens.
    // The frame methods that take scratch set the count back to 0 when they start.
    if (scratchEventCount < kScratchEvents)
        scratchEvents[scratchEventCount++] = ScratchEvent{large ? "UpdateInput" : "UpdateOutput", tag, size};
    return stack.Allocate(size, tag);
}

bool SceneModule::FreeScratch(bool large, void* block, uint32_t size)
{
    ModuleDirectory& d = GetModuleDirectory();
    StackArena& stack = large ? d.GetUpdateInput() : d.GetUpdateOutput();
    // An event without a tag is a free. `large` and `size` must be those given to TakeScratch. A
    // null block is logged as well but leaves the stack alone and returns false, so callers can
    // pass on a block they failed to get.
    if (scratchEventCount < kScratchEvents)
        scratchEvents[scratchEventCount++] =
            ScratchEvent{large ? "UpdateInput" : "UpdateOutput", nullptr, size};
    return block != nullptr && stack.Free(block, size);
}

// ---- collision step ----

void SceneModule::HandOverRequests(SceneCommandBuffer* c, bool withRefreshes)
{
    // Releases run ahead of acquisitions, so a slot given up and taken again in one step ends up
    // taken; the other way round the new object would be removed. Soup clears precede soup
    // additions for the same reason, and moves come late so that they reach objects added in this
    // step.
    triangleCache.RemoveObjects(c->slotReleases.entries, c->slotReleases.count);
    triangleCache.AddObjects(c->slotAcquisitions.entries, c->slotAcquisitions.count);
    polySoupList.ClearSoups(c->soupClears.entries, c->soupClears.count);
    polySoupList.AddSoups(c->soupAdditions.entries, c->soupAdditions.count);
    triangleCache.UpdateObjects(c->slotMoves.entries, c->slotMoves.count);
    // Only BeginCollisionStep asks for refreshes; ProcessCommands leaves them out.
    if (withRefreshes)
        triangleCache.ForceRefresh(c->slotRefreshes.entries, c->slotRefreshes.count);
}

void SceneModule::BeginCollisionStep(CollisionBatchWorkspace* workspace)
{
    ModuleCallLog::Record(ModuleName, "BeginCollisionStep", workspace != nullptr);
    // The workspace must stay alive until EndCollisionStep has collected the queries launched on
    // it.
    batchWorkspace = workspace;
    SceneCommandBuffer* c = GetCommandBuffer();
    if (c == nullptr)
        return;
    SetFlag(c->flags, ModuleCommandBuffer::kDraining);
    // The lists are read here but not emptied; that is left to EndCollisionStep, or to
    // ProcessCommands when it is told to clear requests.
    HandOverRequests(c, true);
    // Launched after the handover, so the queries work with this step's objects, moves and soups.
    triangleCache.LaunchQueries(workspace, &polySoupList);
    ClearFlag(c->flags, ModuleCommandBuffer::kDraining);
}

void SceneModule::EndCollisionStep()
{
    ModuleCallLog::Record(ModuleName, "EndCollisionStep");
    // Stands before the test for a buffer, so queries under way are collected even if the command
    // buffer has gone.
    triangleCache.CollectQueries();
    SceneCommandBuffer* c = GetCommandBuffer();
    if (c == nullptr)
        return;
    SetFlag(c->flags, ModuleCommandBuffer::kDraining);
    triangleCache.AppendBatches(c->triangleInsertions.entries, c->triangleInsertions.count);
    ClearFlag(c->flags, ModuleCommandBuffer::kDraining);
    // Reading the lists is marked with the draining flag and emptying them with the posting flag;
    // the two spans do not overlap.
    SetFlag(c->flags, ModuleCommandBuffer::kPosting);
    c->ClearRequestLists();
    ClearFlag(c->flags, ModuleCommandBuffer::kPosting);
}

bool SceneModule::GetObjectBox(uint32_t object, Vector4* box)
{
    // box[0] is the minimum and box[1] the maximum. Both are zeroed first, so callers that ignore
    // the return value get a box of no size at the origin when the record, its volume or the
    // volume's box function is missing.
    box[0] = box[1] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const SceneVolumeRecord* r = objectTable.GetRecord(object);
    if (r == nullptr)
        return false;
    const CollisionVolume* v = shapeStore.GetEntryShape(r->userWord);
    if (v == nullptr || v->type == nullptr || v->type->GetBoundingBox == nullptr)
        return false;
    return v->type->GetBoundingBox(v, &r->transform, 1, box);
}

void SceneModule::QueueMoved(uint32_t object, OverlapInput* changes)
{
    const SceneVolumeRecord* r = objectTable.GetRecord(object);
    // Objects outside the broad phase have nothing to update there, so their moves stop here.
    // Commands can therefore call this for whatever object they name.
    if (r == nullptr || (r->flags & SceneObjectTable::kInOverlap) == 0)
        return;
    OverlapUpdateRecord* m = changes->moved.Append();
    if (m == nullptr)
        return;
    Vector4 box[2];
    // Uses the record's present transform, so callers store the new one first. An object moved
    // twice in one batch asks for two records, each with the box of its moment.
    GetObjectBox(object, box);
    m->minimum = box[0];
    m->maximum = box[1];
    m->motion = r->motion;
    m->object = object;
    m->objectNumber = uint16_t(object);
}

void SceneModule::RemoveFromBroadPhase(uint32_t object, OverlapInput* changes)
{
    // The flag can only be cleared while the record exists, so this has to run before
    // RemoveRecord. The removal itself is queued for each index within the table, with or without
    // a record.
    if (SceneVolumeRecord* r = objectTable.GetRecord(object))
        ClearFlag(r->flags, SceneObjectTable::kInOverlap);
    if (object < SceneObjectTable::kRecords)
        changes->removed.Append(uint16_t(object));
}

void SceneModule::Dispatch(uint32_t id, const void* data, uint32_t size, OverlapInput* changes)
{
    // Commands act in posting order. Table, shape and partition changes take effect immediately,
    // while additions, moves, touches and removals for the broad phase wait in `changes`, which
    // must not be null. A command for which CommandAs gives null is passed over.
    switch (id)
    {
    case kCreateVolume:
        if (auto* c = CommandAs<CreateVolumeCommand>(data, size))
            shapeStore.AddOwnedVolume(c->handle, c->kind, c->image.volume);
        break;
    case kRegisterExternalVolume:
        if (auto* c = CommandAs<RegisterExternalVolumeCommand>(data, size))
            shapeStore.AddExternalVolume(c->handle, c->kind, reinterpret_cast<const uint8_t*>(c->words));
        break;
    case kReleaseVolume:
        if (auto* c = CommandAs<ReleaseVolumeCommand>(data, size))
            shapeStore.RemoveVolume(c->handle);
        break;
    case kAddEntity:
        if (auto* c = CommandAs<AddEntityCommand>(data, size))
        {
            objectTable.ActivateObject(c->entity);
            spatialPartition.AddObject(c->entity, c->value, c->bounds);
            spatialPartition.Notify(c->entity);
        }
        break;
    case kRemoveEntity:
        if (auto* c = CommandAs<RemoveEntityCommand>(data, size))
        {
            SceneObjectEntry* e = objectTable.GetObject(c->entity);
            if (e != nullptr && e->active && c->removeObjects != 0)
            {
                for (uint32_t r = e->firstRecord; r < SceneObjectTable::kRecords;)
                {
                    // The successor is fetched before the record goes, since removal takes away
                    // the link the walk needs. An index of kRecords or more ends the list.
                    const uint32_t next = objectTable.NextRecord(r);
                    const SceneVolumeRecord* record = objectTable.GetRecord(r);
                    if (record != nullptr && (record->flags & SceneObjectTable::kInOverlap) != 0)
                        RemoveFromBroadPhase(r, changes);
                    objectTable.RemoveRecord(r);
                    r = next;
                }
            }
            objectTable.DeactivateObject(c->entity);
            spatialPartition.RemoveObject(c->entity);
        }
        break;
    case kCreateObject:
        if (auto* c = CommandAs<CreateObjectCommand>(data, size))
            objectTable.AddRecord(c->object, c->entity, c->handle, c->transform);
        break;
    case kRemoveObject:
        if (auto* c = CommandAs<RemoveObjectCommand>(data, size))
            objectTable.RemoveRecord(c->object);
        break;
    case kRemoveFromBroadPhase:
        if (auto* c = CommandAs<RemoveFromBroadPhaseCommand>(data, size))
            RemoveFromBroadPhase(c->object, changes);
        break;
    case kAddToBroadPhase:
        if (auto* c = CommandAs<AddToBroadPhaseCommand>(data, size))
        {
            SceneVolumeRecord* r = objectTable.GetRecord(c->object);
            if (r == nullptr)
                break;
            SetFlag(r->flags, SceneObjectTable::kInOverlap);
            Vector4 box[2];
            // The box is taken from the transform and volume the object has at this point of the
            // command list, so both should have been posted earlier. Without a volume the object
            // enters with the zero box.
            GetObjectBox(c->object, box);
            if (OverlapAddRecord* a = changes->added.Append())
                *a = OverlapAddRecord{box[0], box[1], c->group, c->object, c->flags, c->object};
            // The group table holds one byte per object, so only the low eight bits count here:
            // group 0x0103 is stored as 3, while the add record above carries the full value.
            groupTable.SetGroup(c->object, uint8_t(c->group & 0xFF));
            r->motion = c->motion;
        }
        break;
    case kReplaceVolume:
        if (auto* c = CommandAs<ReplaceVolumeCommand>(data, size))
            shapeStore.UpdateVolume(c->handle, c->image.volume);
        break;
    case kUpdateEntityRadius:
        if (auto* c = CommandAs<UpdateEntityRadiusCommand>(data, size))
            spatialPartition.SetObjectRadius(c->entity, c->value.w);
        break;
    case kSetAllGroupPairs:
        if (auto* c = CommandAs<SetAllGroupPairsCommand>(data, size))
            groupTable.SetAll(c->on != 0);
        break;
    case kSetGroupPair:
        if (auto* c = CommandAs<SetGroupPairCommand>(data, size))
            groupTable.SetPair(c->a, c->b, c->on != 0);
        break;
    case kMoveEntity:
        if (auto* c = CommandAs<MoveEntityCommand>(data, size))
            spatialPartition.MoveObject(c->entity, c->value);
        break;
    case kSetEntityWord:
        if (auto* c = CommandAs<SetEntityWordCommand>(data, size))
            spatialPartition.SetObjectMask(c->entity, c->word);
        break;
    case kSetObjectTransform:
        if (auto* c = CommandAs<SetObjectTransformCommand>(data, size))
        {
            SceneVolumeRecord* r = objectTable.GetRecord(c->object);
            if (r == nullptr)
                break;
            // A copy, not a reference, because the next lines overwrite the transform it comes
            // from. Motion is the shift of row 3, limited per component: x from 1.0 to 4.5 is a
            // shift of 3.5 and is stored as 2.
            const Vector4 from = r->transform.rows[3];
            const Vector4& to = c->transform.rows[3];
            r->transform = c->transform;
            r->motion = Vector4{Clamp2(to.x - from.x), Clamp2(to.y - from.y), Clamp2(to.z - from.z),
                                Clamp2(to.w - from.w)};
            // Comes last, since QueueMoved reads the new transform and motion from the record.
            QueueMoved(c->object, changes);
        }
        break;
    case kSetObjectGroup:
        if (auto* c = CommandAs<SetObjectGroupCommand>(data, size))
            groupTable.SetGroup(c->object, c->group);
        break;
    case kSetObjectMotion:
        if (auto* c = CommandAs<SetObjectMotionCommand>(data, size))
            if (SceneVolumeRecord* r = objectTable.GetRecord(c->object))
            {
                r->motion = c->motion;
                QueueMoved(c->object, changes);
            }
        break;
    case kResetEntityMotion:
        if (auto* c = CommandAs<ResetEntityMotionCommand>(data, size))
        {
            SceneObjectEntry* e = objectTable.GetObject(c->entity);
            if (e == nullptr || !e->active)
                break;
            // Nothing is removed in this walk, so the next index may be read after the body,
            // unlike in kRemoveEntity.
            for (uint32_t r = e->firstRecord; r < SceneObjectTable::kRecords; r = objectTable.NextRecord(r))
                if (SceneVolumeRecord* record = objectTable.GetRecord(r))
                {
                    record->motion = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
                    QueueMoved(r, changes);
                }
        }
        break;
    case kTouchObject:
        if (auto* c = CommandAs<TouchObjectCommand>(data, size))
        {
            // The touch is queued whatever state the object is in; the move behind it takes effect
            // only for objects in the broad phase and brings a freshly computed box.
            changes->touched.Append(c->object);
            QueueMoved(c->object, changes);
        }
        break;
    default:
        // 20 changes nothing; ids above 20 are skipped.
        break;
    }
}

void SceneModule::ProcessCommands(bool clearRequests)
{
    ModuleCallLog::Record(ModuleName, "ProcessCommands", clearRequests);
    scratchEventCount = 0;
    ModuleHandle* handle = GetHandle();
    if (handle != nullptr)
        handle->SetBusy();

    auto* changes = static_cast<OverlapInput*>(TakeScratch(true, sizeof(OverlapInput), "OverlapGeneration"));
    if (changes != nullptr)
    {
        // The scratch block is raw memory, so the object is constructed in it and, further down,
        // destroyed by hand before the block goes back.
        new (changes) OverlapInput;
        changes->Init();
        SetBits(changes->state, OverlapInput::kBusy);
    }

    SceneCommandBuffer* c = GetCommandBuffer();
    if (c != nullptr)
    {
        SetFlag(c->flags, ModuleCommandBuffer::kDraining);
        // Without a change block no command can be applied faithfully; they are dropped.
        for (int32_t i = 0; changes != nullptr && i < c->list.count; ++i)
        {
            const RecordEntry& entry = c->list.entries[i];
            // An entry too short to hold an id keeps this value, which matches no case in Dispatch
            // and so does nothing. The id is copied out because the entry's data need not be
            // aligned for it.
            uint32_t id = 0xFFFFFFFFu;
            if (entry.size >= sizeof(id))
                std::memcpy(&id, entry.data, sizeof(id));
            Dispatch(id, entry.data, entry.size, changes);
        }
        // Runs once after the whole list, when all entity additions, moves and removals are in;
        // the branch without a buffer does it as well.
        spatialPartition.Rebalance();
        if (clearRequests)
            HandOverRequests(c, false);
        ClearFlag(c->flags, ModuleCommandBuffer::kDraining);
        if (clearRequests)
        {
            SetFlag(c->flags, ModuleCommandBuffer::kPosting);
            c->ClearRequestLists();
            ClearFlag(c->flags, ModuleCommandBuffer::kPosting);
        }
        // Emptied whether or not the commands were applied, so nothing is carried into the next
        // call.
        c->list.count = 0;
        c->list.used = 0;
    }
    else
    {
        spatialPartition.Rebalance();
    }

    if (changes != nullptr)
    {
        // The block is released from its busy state before the generator takes it, and it has to
        // stay alive until ApplyInput is through.
        ClearBits(changes->state, OverlapInput::kBusy);
        overlapGenerator.ApplyInput(changes);
    }
    SetBits(output.state, kBufferBusy);
    output.triangleCache = &triangleCache;
    ClearBits(output.state, kBufferBusy);
    if (changes != nullptr)
    {
        changes->~OverlapInput();
        FreeScratch(true, changes, sizeof(OverlapInput));
    }
    if (handle != nullptr)
        handle->ClearBusy();
}

bool SceneModule::GenerateOverlaps()
{
    ModuleCallLog::Record(ModuleName, "GenerateOverlaps");
    scratchEventCount = 0;
    SetBits(output.state, kBufferBusy);
    // Cleared before scratch is asked for, so a failed call leaves an empty list instead of the
    // previous pairs.
    output.pairs.Clear();
    auto* block =
        static_cast<OverlapPairList*>(TakeScratch(false, sizeof(OverlapPairList), "OverlapGeneration"));
    if (block == nullptr)
    {
        ClearBits(output.state, kBufferBusy);
        return false;
    }
    block->Init();
    overlapGenerator.Generate(block, &objectTable);
    // Reads no further than the records the block can hold, even if its count says more.
    const uint32_t n = std::min(block->count, block->capacity);
    for (uint32_t i = 0; i < n; ++i)
    {
        // The pair word carries the bits of the two objects' squared relative motion.
        const OverlapPair& e = block->records[i];
        uint32_t pairWord;
        // Copies the bits, it does not convert: a squared motion of 1.0 is stored as 0x3F800000,
        // and a reader must copy the word back into a float to get the number.
        std::memcpy(&pairWord, &e.relativeMotionSq, sizeof(pairWord));
        if (!output.pairs.Append(ScenePair{uint16_t(e.a), uint16_t(e.b), pairWord}))
            break;
    }
    block->Finish();
    const bool released = FreeScratch(false, block, sizeof(OverlapPairList));
    ClearBits(output.state, kBufferBusy);
    return released;
}

// ---- queries ----

void SceneModule::WriteMiss(uint32_t tag)
{
    output.WriteHit(MissHit(tag));
}

void SceneModule::AnswerPartitionQueries(SceneQueryBuffer* q)
{
    auto* block = static_cast<SpatialPartitionBlock*>(
        TakeScratch(false, sizeof(SpatialPartitionBlock), "SpacialPartition"));
    if (block == nullptr)
        return;
    // One set serves all requests, and answers are matched to requests by tag. A request of an
    // unknown kind or with too short a payload gets no answer at all.
    IndexListSet& set = block->set;
    set.Reset();
    for (int32_t at = q->requests.First(); at >= 0; at = q->requests.Next(at))
    {
        const uint32_t kind = q->requests.Kind(at);
        // A kind that is negative as a signed number ends the walk; requests behind it are not
        // looked at.
        if (int32_t(kind) < 0)
            break;
        const uint8_t* p = q->requests.Payload(at);
        const uint32_t size = q->requests.Size(at);
        uint32_t tag = 0;
        bool ran = true;
        // Each query gets a list of its own; a full set is started over.
        if (set.writePos + 1 >= IndexListSet::kIndexSpace)
            set.Reset();
        switch (kind)
        {
        case kRequestSegment:
            // The assignment inside the condition is meant: a short payload sets `ran` to false
            // before a list is opened, and the test below then skips closing one.
            if ((ran = size >= sizeof(SegmentQueryPayload)))
            {
                SegmentQueryPayload r;
                std::memcpy(&r, p, sizeof(r));
                tag = r.tag;
                set.OpenList();
                spatialPartition.QuerySegment(r.filter, r.start, r.end, set);
            }
            break;
        case kRequestSphere:
            if ((ran = size >= sizeof(SphereQueryPayload)))
            {
                SphereQueryPayload r;
                std::memcpy(&r, p, sizeof(r));
                tag = r.tag;
                set.OpenList();
                spatialPartition.QuerySphere(r.filter, r.sphere, set);
            }
            break;
        case kRequestVolume:
            if ((ran = size >= sizeof(VolumeQueryPayload)))
            {
                // Read in place, unlike the two kinds above, which are copied out; this counts on
                // the stream aligning its payloads for the type.
                auto* r = reinterpret_cast<const VolumeQueryPayload*>(p);
                tag = r->tag;
                set.OpenList();
                spatialPartition.QueryVolume(r->filter, r->image.volume, r->placement, set);
            }
            break;
        case kRequestFrustum:
            if ((ran = size >= sizeof(FrustumQueryPayload)))
            {
                auto* r = reinterpret_cast<const FrustumQueryPayload*>(p);
                tag = r->tag;
                set.OpenList();
                spatialPartition.QueryPlanes(r->filter, r->planes, set);
            }
            break;
        case kRequestVisibility:
            // Asks only for the bytes up to and including levelMask, so a request cut off behind
            // that field is accepted. SubmitVisibilityQueries applies the same test.
            if ((ran = size >= offsetof(VisibilityRequest, levelMask) + 4))
            {
                auto* r = reinterpret_cast<const VisibilityRequest*>(p);
                tag = r->tag;
                set.OpenList();
                spatialPartition.QueryFrustum(r->levelMask, r->frustum, ViewOf(*r), set);
            }
            break;
        default:
            ran = false;
            break;
        }
        if (!ran)
            continue;
        const PartitionFound found = CloseFound(set);
        output.WriteEntities(tag, found.list, found.first, found.stored);
    }
    FreeScratch(false, block, sizeof(SpatialPartitionBlock));
}

void SceneModule::AnswerSegmentContacts(const SegmentRequest& r, SpatialPartitionBlock* block,
                                        FineTestBlock* fine, TriCacheQueryBlock* world,
                                        CollisionBatchWorkspace* ws)
{
    // Equality, not a bit test: the world is the only thing asked for. Such requests wait in
    // world->contacts and are answered after the object lists, so results do not come out in
    // posting order; the tag ties them together.
    if (r.filter == kFilterWorld)
    {
        world->contacts.Append(WorldSegmentRequest{r.start, r.end, r.tag});
        return;
    }
    const PartitionFound found = FindCandidates(
        block, [&](IndexListSet& set) { spatialPartition.QuerySegment(r.filter, r.start, r.end, set); });
    const uint32_t n = found.counted;
    const uint32_t length = found.stored;
    uint16_t* candidates = found.first;
    // World contacts fill the front and object contacts start at kWorldContacts, since the objects
    // are tested first and the number of world contacts is not yet known.
    ResultContact contacts[kWorldContacts + kObjectContacts];
    uint32_t objects = 0;
    if (HasCandidates(candidates, std::min(n, length), r.ignoredObject))
    {
        // The hits are copied out at once, so each request has the whole buffer.
        fine->hits.Reset();
        CandidateHitRange range = {};
        queryContext.SegmentAllHits(SegmentQueryOf(r, candidates, length), &range, &fine->hits);
        for (; objects < range.count && objects < kObjectContacts; ++objects)
            contacts[kWorldContacts + objects] = FromCandidateHit(range.first[objects]);
    }
    uint32_t worldCount = 0;
    if ((r.filter & kFilterWorld) != 0)
    {
        // With no object hit the question is down to the world alone, so it joins the deferred
        // requests instead of costing a batch of its own here.
        if (objects == 0)
        {
            world->contacts.Append(WorldSegmentRequest{r.start, r.end, r.tag});
            return;
        }
        const uint16_t batch = ws->QuerySegmentAll(r.start, r.end, polySoupList, kWorldContacts, 0, 0);
        ws->WaitAll();
        const BatchHit* hits = FirstHit(ws, batch);
        for (; hits != nullptr && worldCount < ws->GetResultCount(batch) && worldCount < kWorldContacts;
             ++worldCount)
            contacts[worldCount] = FromHit(hits[worldCount], kNoObject);
        // The hits have been converted into `contacts` by now; from here on the batch's records
        // are gone.
        Rewind(ws);
    }
    // World contacts first, the object contacts behind them.
    std::memmove(contacts + worldCount, contacts + kWorldContacts, objects * sizeof(ResultContact));
    output.WriteContacts(r.tag, contacts, worldCount + objects);
}

void SceneModule::AnswerNearestHit(const SegmentRequest& r, SpatialPartitionBlock* block,
                                   TriCacheQueryBlock* world, CollisionBatchWorkspace* ws)
{
    if (r.filter == kFilterWorld)
    {
        world->nearest.Append(WorldSegmentRequest{r.start, r.end, r.tag});
        return;
    }
    const PartitionFound found = FindCandidates(
        block, [&](IndexListSet& set) { spatialPartition.QuerySegment(r.filter, r.start, r.end, set); });
    const uint32_t n = found.counted;
    const uint32_t length = found.stored;
    uint16_t* candidates = found.first;
    // Zeroed so that `found` reads as a miss when there are no candidates and the test is skipped.
    ClosestCandidateHit hit = {};
    if (HasCandidates(candidates, std::min(n, length), r.ignoredObject))
        queryContext.SegmentClosestHit(SegmentQueryOf(r, candidates, length), &hit);
    const bool objectHit = hit.found != 0;
    // Without an object hit there is nothing to compare the world with, so the request goes to the
    // joint batch in AnswerWorldNearest. Only a request with an object hit pays for a world query
    // of its own.
    if ((r.filter & kFilterWorld) != 0 && !objectHit)
    {
        world->nearest.Append(WorldSegmentRequest{r.start, r.end, r.tag});
        return;
    }
    if (!objectHit)
    {
        WriteMiss(r.tag);
        return;
    }
    ResultHit h = MissHit(r.tag);
    h.point = hit.point;
    h.normal = hit.normal;
    h.object = uint16_t(hit.record);
    h.secondObject = hit.candidate;
    h.fraction = hit.fraction;
    h.hit = 1;
    if ((r.filter & kFilterWorld) != 0)
    {
        const uint16_t batch = ws->QuerySegmentClosest(r.start, r.end, polySoupList, 0, 0);
        ws->WaitAll();
        // Both values measure the same segment, so they compare directly. With the object at 0.40,
        // a world hit at 0.35 replaces the whole record, and its object fields go back to
        // kNoObject.
        const BatchHit* result = FirstHit(ws, batch);
        // The object hit wins a tie.
        if (result != nullptr && result->time.x < hit.fraction)
            h = WorldHit(r.tag, *result);
        Rewind(ws);
    }
    output.WriteHit(h);
}

void SceneModule::AnswerBlocked(const SegmentRequest& r, SpatialPartitionBlock* block,
                                CollisionBatchWorkspace* ws)
{
    // The world is asked first, and any hit will do: it settles the answer without a partition
    // search. If the filter names only the world, a miss is final too.
    if ((r.filter & kFilterWorld) != 0)
    {
        const uint16_t batch = ws->QuerySegmentAny(r.start, r.end, polySoupList, 0, 0);
        ws->WaitAll();
        const bool worldHit = ws->GetResultCount(batch) != 0;
        Rewind(ws);
        if (worldHit || r.filter == kFilterWorld)
        {
            output.WriteFlag(kResultBlocked, r.tag, worldHit);
            return;
        }
    }
    const PartitionFound found = FindCandidates(
        block, [&](IndexListSet& set) { spatialPartition.QuerySegment(r.filter, r.start, r.end, set); });
    const uint32_t n = found.counted;
    const uint32_t length = found.stored;
    uint16_t* candidates = found.first;
    ClosestCandidateHit hit = {};
    // The closest hit is computed, but only whether there was one is used.
    if (HasCandidates(candidates, std::min(n, length), r.ignoredObject))
        queryContext.SegmentClosestHit(SegmentQueryOf(r, candidates, length), &hit);
    const bool blocked = hit.found != 0;
    output.WriteFlag(kResultBlocked, r.tag, blocked);
}

void SceneModule::AnswerSphere(const SphereRequest& r, SpatialPartitionBlock* block,
                               CollisionBatchWorkspace* ws)
{
    // Same order as AnswerBlocked: a world hit, or a filter with nothing but the world, ends the
    // request before the partition is searched.
    if ((r.filter & kFilterWorld) != 0)
    {
        const uint16_t batch = ws->QuerySphereAny(r.sphere, polySoupList, 0, 0);
        ws->WaitAll();
        const bool worldHit = ws->GetResultCount(batch) != 0;
        Rewind(ws);
        if (worldHit || r.filter == kFilterWorld)
        {
            output.WriteFlag(kResultOverlapping, r.tag, worldHit);
            return;
        }
    }
    const PartitionFound found = FindCandidates(block, [&](IndexListSet& set)
                                                { spatialPartition.QuerySphere(r.filter, r.sphere, set); });
    const uint32_t n = found.counted;
    const uint32_t length = found.stored;
    uint16_t* candidates = found.first;
    bool overlapping = false;
    if (HasCandidates(candidates, std::min(n, length), r.ignoredObject))
    {
        VolumeImage image = {};
        VolumeHandle handle{&image.volume};
        handle.SetSphere(r.sphere.w);
        // The centre goes into the volume's own transform and the query's placement is the
        // identity. Giving the centre in both would shift the sphere twice.
        image.volume.transform.rows[3] = Vector4{r.sphere.x, r.sphere.y, r.sphere.z, 0.0f};
        const Matrix44 identity = BuildMatrixFromRows(Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0},
                                                      Vector4{0, 0, 1, 0}, Vector4{0, 0, 0, 1});
        CandidateVolumeQuery query = {};
        VolumeQueryOf(query, identity, image.volume, r.tag, r.extra, r.ignoredObject, candidates, length);
        DeepestPenetration deepest = {};
        queryContext.VolumeDeepestPenetration(query, &deepest);
        overlapping = deepest.found != 0;
    }
    output.WriteFlag(kResultOverlapping, r.tag, overlapping);
}

void SceneModule::AnswerVolumeValue(const VolumeRequest& r, SpatialPartitionBlock* block,
                                    CollisionBatchWorkspace* ws)
{
    if ((r.filter & kFilterWorld) != 0)
    {
        // The world is tested with a sphere of the volume's radius around its placed centre, not
        // with the volume's exact shape.
        const Vector4 centre = PlacePoint(r.image.volume.transform.rows[3], &r.placement);
        const Vector4 sphere = {centre.x, centre.y, centre.z, r.image.volume.radius};
        const uint16_t batch = ws->QuerySphereAny(sphere, polySoupList, 0, 0);
        ws->WaitAll();
        const bool worldHit = ws->GetResultCount(batch) != 0;
        Rewind(ws);
        if (worldHit)
        {
            // A world hit is reported with value 0 and the flag set, as no depth is measured for
            // it; only object hits carry one. Readers need the flag to tell this 0 from a miss.
            output.WriteVolumeValue(r.tag, 0.0f, true);
            return;
        }
    }
    const PartitionFound found =
        FindCandidates(block, [&](IndexListSet& set)
                       { spatialPartition.QueryVolume(r.filter, r.image.volume, r.placement, set); });
    const uint32_t n = found.counted;
    const uint32_t length = found.stored;
    uint16_t* candidates = found.first;
    if (!HasCandidates(candidates, std::min(n, length), r.ignoredObject))
    {
        output.WriteVolumeValue(r.tag, 0.0f, false);
        return;
    }
    CandidateVolumeQuery query = {};
    VolumeQueryOf(query, r.placement, r.image.volume, r.tag, r.extra, r.ignoredObject, candidates, length);
    DeepestPenetration deepest = {};
    queryContext.VolumeDeepestPenetration(query, &deepest);
    output.WriteVolumeValue(r.tag, deepest.found != 0 ? deepest.depth : 0.0f, deepest.found != 0);
}

void SceneModule::AnswerVolumeObjects(const VolumeRequest& r, SpatialPartitionBlock* block,
                                      FineTestBlock* fine)
{
    const PartitionFound found =
        FindCandidates(block, [&](IndexListSet& set)
                       { spatialPartition.QueryVolume(r.filter, r.image.volume, r.placement, set); });
    const uint32_t n = found.counted;
    const uint32_t length = found.stored;
    uint16_t* candidates = found.first;
    // Stays empty when no candidate is left, and the request still gets an answer, with a count of
    // 0. The world is not asked for this kind of request.
    CandidateIdRange range = {};
    if (HasCandidates(candidates, std::min(n, length), r.ignoredObject))
    {
        // The list is copied out at once, so each request has the whole of it.
        fine->ids.Reset();
        CandidateVolumeQuery query = {};
        VolumeQueryOf(query, r.placement, r.image.volume, r.tag, r.extra, r.ignoredObject, candidates,
                      length);
        queryContext.VolumeOverlapList(query, &range, &fine->ids);
    }
    // The range refers to the ids in the fine block, so it is written out before the next request
    // resets them.
    output.WriteObjects(r.tag, range.first, range.count);
}

void SceneModule::AnswerWorldContacts(const WorldSegmentRequest& r, CollisionBatchWorkspace* ws)
{
    ResultContact contacts[kWorldContacts];
    uint32_t count = 0;
    const uint16_t batch = ws->QuerySegmentAll(r.start, r.end, polySoupList, kWorldContacts, 0, 0);
    // Results may be read only after the wait, and have to be converted before the Rewind below.
    ws->WaitAll();
    const BatchHit* hits = FirstHit(ws, batch);
    for (; hits != nullptr && count < ws->GetResultCount(batch) && count < kWorldContacts; ++count)
        contacts[count] = FromHit(hits[count], 0);
    Rewind(ws);
    output.WriteContacts(r.tag, contacts, count);
}

void SceneModule::AnswerWorldNearest(TriCacheQueryBlock* world, CollisionBatchWorkspace* ws)
{
    const uint32_t count = world->nearest.count;
    largestNearestBatch = std::max(largestNearestBatch, count);
    // A single request goes through the plain query and skips setting up a work list; with none,
    // the loop does nothing.
    if (count < 2)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const WorldSegmentRequest& r = world->nearest[i];
            const uint16_t batch = ws->QuerySegmentClosest(r.start, r.end, polySoupList, 0, 0);
            ws->WaitAll();
            const BatchHit* result = FirstHit(ws, batch);
            output.WriteHit(result != nullptr ? WorldHit(r.tag, *result) : MissHit(r.tag));
            Rewind(ws);
        }
        return;
    }
    // One batch for all of them: a list of one closest-hit segment per item, taken by "PolySoup"
    // jobs.
    WorkList* list = ws->CreateHitWorkList(count, 1);
    if (list != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // Result i belongs to input item i, so items are appended in the order of
            // world->nearest and the tags are found again by index.
            const BatchSegmentItem item{world->nearest[i].start, world->nearest[i].end};
            list->header.Append(&item);
            // Read as a miss should no job run.
            auto* element = reinterpret_cast<BatchSegmentResult*>(
                list->templateWords.payloadStorage + uint64_t(i) * list->templateWords.payloadStride);
            // The payload is not filled otherwise, so without this an item no job reached would be
            // read back as whatever the memory held.
            element->hit = 0;
            element->closest.time = Vector4{2.0f, 2.0f, 2.0f, 2.0f};
        }
        CollisionBatchWorkspace::ReadyWorkList(*list);
        Ot::Jobs::JobHandle join;
        // The results are read right below, which counts on the jobs being done when this call
        // returns.
        ws->RunPolySoupWorkList(join, *list, polySoupList, 0, 1, 0);
        CollisionBatchWorkspace::IdleWorkList(*list);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t tag = world->nearest[i].tag;
        // If the work list could not be made, each request is still answered, as a miss.
        const BatchSegmentResult* element =
            list != nullptr
                ? reinterpret_cast<const BatchSegmentResult*>(list->templateWords.payloadStorage +
                                                              uint64_t(i) * list->templateWords.payloadStride)
                : nullptr;
        output.WriteHit(element != nullptr && element->hit != 0 ? WorldHit(tag, element->closest)
                                                                : MissHit(tag));
    }
    Rewind(ws);
}

void SceneModule::GenerateContacts(SceneQueryBuffer* q)
{
    auto* block = static_cast<SpatialPartitionBlock*>(
        TakeScratch(false, sizeof(SpatialPartitionBlock), "SpacialPartition"));
    auto* fine = static_cast<FineTestBlock*>(TakeScratch(false, sizeof(FineTestBlock), "FineTest"));
    auto* world =
        static_cast<TriCacheQueryBlock*>(TakeScratch(false, sizeof(TriCacheQueryBlock), "TriCacheQuery"));
    auto* generator = static_cast<uint8_t*>(TakeScratch(true, kContactGeneratorBytes, "Contact Generator"));
    CollisionBatchWorkspace* ws = nullptr;
    // All four blocks are needed. If one is missing, no request is answered in this call, but the
    // blocks that were obtained still go back below.
    if (block != nullptr && fine != nullptr && world != nullptr && generator != nullptr)
    {
        block->set.Reset();
        new (fine) FineTestBlock;
        new (world) TriCacheQueryBlock;
        world->Init();
        ws = new (generator) CollisionBatchWorkspace;
        // The workspace object sits at the front of the large block and its working memory starts
        // kContactWorkspaceHeadBytes further on, so that head must be at least as large as the
        // object.
        ws->InitScratch(generator + kContactWorkspaceHeadBytes,
                        CollisionBatchWorkspace::kContactScratchBytes);

        // Lists 0 to 5, each in posting order.
        for (uint32_t i = 0; i < q->segmentContacts.count; ++i)
            AnswerSegmentContacts(q->segmentContacts[i], block, fine, world, ws);
        for (uint32_t i = 0; i < q->segmentNearest.count; ++i)
            AnswerNearestHit(q->segmentNearest[i], block, world, ws);
        for (uint32_t i = 0; i < q->segmentBlocked.count; ++i)
            AnswerBlocked(q->segmentBlocked[i], block, ws);
        for (uint32_t i = 0; i < q->sphereOverlap.count; ++i)
            AnswerSphere(q->sphereOverlap[i], block, ws);
        for (uint32_t i = 0; i < q->volumeValue.count; ++i)
            AnswerVolumeValue(q->volumeValue[i], block, ws);
        for (uint32_t i = 0; i < q->volumeObjects.count; ++i)
            AnswerVolumeObjects(q->volumeObjects[i], block, fine);
        // Added to running totals over all calls, so these figures are not per frame.
        const uint32_t counts[6] = {q->segmentContacts.count, q->segmentNearest.count,
                                    q->segmentBlocked.count,  q->sphereOverlap.count,
                                    q->volumeValue.count,     q->volumeObjects.count};
        for (uint32_t k = 0; k < 6; ++k)
            listStatistics[k] += counts[k];

        // Lists 6 to 8 join what the object lists passed on.
        for (uint32_t i = 0; i < q->worldContacts.count; ++i)
            world->contacts.Append(q->worldContacts[i]);
        for (uint32_t i = 0; i < q->worldNearest.count; ++i)
            world->nearest.Append(q->worldNearest[i]);
        for (uint32_t i = 0; i < q->copied.count; ++i)
            world->copied.Append(q->copied[i]);

        for (uint32_t i = 0; i < world->contacts.count; ++i)
            AnswerWorldContacts(world->contacts[i], ws);
        AnswerWorldNearest(world, ws);
        // Finished and destroyed while its memory is still held; the large block goes back just
        // below.
        ws->Finish();
        ws->~CollisionBatchWorkspace();
        world->~TriCacheQueryBlock();
        fine->~FineTestBlock();
    }
    FreeScratch(true, generator, kContactGeneratorBytes);
    // The small stack gets its blocks back in the reverse of the order they were taken: world,
    // fine, block.
    FreeScratch(false, world, sizeof(TriCacheQueryBlock));
    FreeScratch(false, fine, sizeof(FineTestBlock));
    FreeScratch(false, block, sizeof(SpatialPartitionBlock));
}

void SceneModule::Synchronise()
{
    ModuleCallLog::Record(ModuleName, "Synchronise");
    scratchEventCount = 0;
    ModuleHandle* handle = GetHandle();
    if (handle != nullptr)
        handle->SetBusy();
    if (SceneCommandBuffer* c = GetCommandBuffer())
    {
        SetFlag(c->flags, ModuleCommandBuffer::kPosting);
        // Done before any query is answered, because the world queries read the soup list. The
        // request is cleared here, so one posting causes one rebuild.
        if (c->rebuildSoups != 0)
        {
            polySoupList.Rebuild();
            c->rebuildSoups = 0;
        }
        ClearFlag(c->flags, ModuleCommandBuffer::kPosting);
    }
    SceneQueryBuffer* q = GetQueryBuffer();
    SetBits(output.state, kBufferBusy);
    if (q != nullptr)
        SetBits(q->state, kBufferReading);
    // Discards the previous answers even when there is no query buffer, so readers must have taken
    // them before this call.
    output.results.Reset();
    if (q != nullptr)
    {
        AnswerPartitionQueries(q);
        GenerateContacts(q);
    }
    output.triangleCache = &triangleCache;
    if (q != nullptr)
    {
        // The reading bit covers the answering and the busy bit the reset. The reset comes last,
        // since the requests are read in place until then.
        ClearBits(q->state, kBufferReading);
        SetBits(q->state, kBufferBusy);
        q->Reset();
        ClearBits(q->state, kBufferBusy);
    }
    ClearBits(output.state, kBufferBusy);
    if (handle != nullptr)
        handle->ClearBusy();
}

// ---- render step ----

void SceneModule::SubmitVisibilityQueries()
{
    ModuleCallLog::Record(ModuleName, "SubmitVisibilityQueries");
    ModuleHandle* handle = GetHandle();
    SceneQueryBuffer* q = GetQueryBuffer();
    if (handle != nullptr)
        handle->SetBusy();
    if (q != nullptr)
    {
        SetBits(q->state, kBufferReading);
        // Counts submitted views only, so skipped requests leave no gaps. CollectVisibilityResults
        // takes list k as the answer for viewTags[k], which ties the order of AddView calls to the
        // order of the tags.
        uint32_t k = 0;
        // viewTags holds 16: later requests of the frame are not submitted.
        for (int32_t at = q->requests.First(); at >= 0 && k < kViewTags; at = q->requests.Next(at))
        {
            // Only the frustum-test requests; anything else in the stream waits for Synchronise.
            if (q->requests.Kind(at) != kRequestVisibility ||
                q->requests.Size(at) < offsetof(VisibilityRequest, levelMask) + 4)
                continue;
            auto* r = reinterpret_cast<const VisibilityRequest*>(q->requests.Payload(at));
            viewTags[k] = r->tag;
            // Sorts the views into four slots by their number: view 0 goes to slot 0, views 1 to 4
            // to slot 1, 5 to 8 to slot 2, and 9 onwards to slot 3.
            const uint32_t slot = k == 0 ? 0 : k <= 4 ? 1 : k <= 8 ? 2 : 3;
            spatialPartition.AddView(r->levelMask, r->frustum, ViewOf(*r), slot);
            ++k;
        }
        ClearBits(q->state, kBufferReading);
    }
    // Launched even when no view was added. The requests stay in the buffer until something resets
    // it.
    spatialPartition.LaunchFrustumJobs();
    if (handle != nullptr)
        handle->ClearBusy();
}

void SceneModule::CollectVisibilityResults()
{
    ModuleCallLog::Record(ModuleName, "CollectVisibilityResults");
    scratchEventCount = 0;
    ModuleHandle* handle = GetHandle();
    if (handle != nullptr)
        handle->SetBusy();
    auto* block = static_cast<SpatialPartitionBlock*>(
        TakeScratch(false, sizeof(SpatialPartitionBlock), "SpatialPartition"));
    if (block != nullptr)
    {
        block->set.Reset();
        SetBits(output.state, kBufferBusy);
        // Clears all earlier results, those of Synchronise included, so they have to be read
        // before this step.
        output.results.Reset();
        spatialPartition.GatherFrustumResults(block->set);
        for (uint32_t k = 0; k < block->set.closedLists && k < kViewTags; ++k)
        {
            uint32_t n = 0;
            const uint16_t* run = ListAt(block->set, k, &n);
            // Reserves room for n entities under the view's tag and fills it directly; if there is
            // no room, this view is left out and the others go on.
            uint16_t* out = output.ReserveEntities(viewTags[k], n, n);
            if (out == nullptr)
                continue;
            for (uint32_t i = 0; i < n; ++i)
                out[i] = uint16_t(run[i] & 0x7FFF);
        }
        ClearBits(output.state, kBufferBusy);
        FreeScratch(false, block, sizeof(SpatialPartitionBlock));
    }
    if (SceneQueryBuffer* q = GetQueryBuffer())
    {
        SetBits(q->state, kBufferBusy);
        // Empties the whole buffer, even if no scratch was available, so requests of other kinds
        // have to be answered by Synchronise before this point.
        q->Reset();
        ClearBits(q->state, kBufferBusy);
    }
    if (handle != nullptr)
        handle->ClearBusy();
}
} // namespace VX::Scene
