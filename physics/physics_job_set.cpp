/*
 * Cuts an item array into groups and has worker jobs drain them through a per-index body. Within a
 * frame the order is BeginFrame, PushParameterBlock and SetWorkItems, Launch, Wait, then EndFrame.
 * Launch copies the block pointers and the grouping into a slot, and each job it adds borrows a
 * scratch buffer, builds its context there and pops groups until none remain. The jobs of a launch
 * share the slot's record and group array, so the items and blocks must stay alive until Wait
 * returns.
 */
#include "physics/physics_job_set.h"

#include <cstring>

#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_scratch_buffers.h"

namespace
{
// Indexed by job number; each size must fit the budget of its index. Job 7 is the tightest: 130816
// of 131072 bytes leaves 256 for the group buffer and the free bytes.
constexpr uint32_t kContextBytes[kPhysicsJobIndexCount] = {2560, 2560, 18176, 18176, 768,
                                                           34048, 34048, 130816, 34176};

// Workers read this table without a lock, which is why bodies may change only while no job runs.
PhysicsJobBody g_bodies[kPhysicsJobIndexCount];
// Shared by every job set in the process, not kept per set.
int32_t g_jobCountOverride = -1;

bool IsValidJobIndex(int32_t jobIndex)
{
    return jobIndex >= 0 && uint32_t(jobIndex) < kPhysicsJobIndexCount;
}

// The common body: a local arena over the borrowed buffer, the context, a reader on the launch's
// groups, one group buffer, then every group popped and its items handled with their global
// numbers, and the finish step.
void RunPhysicsJobBody(const PhysicsJobUserRecord& user, void* buffer, uint32_t budget)
{
    // The index is not checked here: the entries let through only numbers from 0 to 8.
    const PhysicsJobBody& body = g_bodies[user.jobIndex];
    LinearArena arena;
    arena.Init(buffer, budget);
    arena.SetAlignment(kPhysicsFrameArenaAlignment);
    const uint32_t contextBytes = body.contextBytes != 0 ? body.contextBytes : kContextBytes[user.jobIndex];
    void* context = arena.Allocate(contextBytes);

    LockFreeArrayReader reader;
    LockFreeArray::OpenReader(reader, user.groups);
    const uint32_t groupBytes = user.groups != nullptr ? user.groups->elementSize : 0;
    const uint32_t itemsPerGroup = user.itemsPerGroup > 0 ? uint32_t(user.itemsPerGroup) : 0;
    // The record carries no item size, so the stride comes from the group: 128 bytes holding 4
    // items gives 32.
    const uint32_t itemSize = itemsPerGroup != 0 ? groupBytes / itemsPerGroup : 0;
    auto* group = static_cast<uint8_t*>(arena.Allocate(groupBytes != 0 ? groupBytes : 1));
    // The budgets hold each kind's context and group, so these are there; a body never runs
    // without them.
    if (context != nullptr && group != nullptr)
    {
        // Aligning before measuring matters: the size read next is then requested whole, with no
        // padding left to push it past the end.
        arena.AlignCursor();
        const uint32_t freeSize = arena.GetFreeSize();
        void* freeBytes = freeSize != 0 ? arena.Allocate(freeSize) : nullptr;
        if (body.setUp != nullptr)
            body.setUp(context, user, freeBytes, freeSize);
        uint32_t groupNumber = 0;
        // PopFront returns 0 when it has delivered a group. Groups arrive in no fixed order per
        // job, so the item number is rebuilt from the group number: group 3 at 4 items per group,
        // k = 2, is item 14.
        while (LockFreeArray::PopFront(reader, group, &groupNumber) == 0)
            for (uint32_t k = 0; k < itemsPerGroup; ++k)
                if (body.handleItem != nullptr)
                    body.handleItem(context, group + uint64_t(k) * itemSize, groupNumber * itemsPerGroup + k);
        // Runs once per job, not once per launch, so bodies finishing on several workers may
        // overlap here.
        if (body.finish != nullptr)
            body.finish(context);
    }
    LockFreeArray::CloseReader(reader);
}

// The entry protocol: a scratch buffer (waiting for one when all are claimed), the body for the
// job index within its budget, the buffer back.
void RunPhysicsJob(uintptr_t userWord, int32_t firstIndex, int32_t lastIndex, int32_t step)
{
    // The word is the address of the slot's own user record, which stays in place until Wait frees
    // the slot.
    const auto* user = reinterpret_cast<const PhysicsJobUserRecord*>(userWord);
    if (user == nullptr)
        return;
    // An index outside the entry's own set ends the job before it claims a scratch buffer. With 1,
    // 3, 2 the loop accepts 1 and 3.
    bool served = false;
    for (int32_t i = firstIndex; i <= lastIndex; i += step)
        served = served || user->jobIndex == i;
    if (!served)
        return;
    void* buffer = AcquireJobScratchBufferWaiting();
    if (buffer == nullptr)
        return;
    const uint32_t size = GetJobScratchBufferSize();
    const uint32_t budget = GetPhysicsJobBudget(user->jobIndex);
    // The smaller of the two sizes wins, so the arena cannot run past the borrowed buffer.
    RunPhysicsJobBody(*user, buffer, budget < size ? budget : size);
    ReleaseJobScratchBuffer(buffer);
}

// Two copies of the collide entry: A serves the odd job numbers, B the even ones.
void CollideEntryA(uintptr_t, uintptr_t user, uintptr_t, uintptr_t)
{
    RunPhysicsJob(user, 1, 3, 2);
}
void CollideEntryB(uintptr_t, uintptr_t user, uintptr_t, uintptr_t)
{
    RunPhysicsJob(user, 0, 2, 2);
}
void SolverEntry(uintptr_t, uintptr_t user, uintptr_t, uintptr_t)
{
    RunPhysicsJob(user, 4, 4, 1);
}
void ContactProcessEntry(uintptr_t, uintptr_t user, uintptr_t, uintptr_t)
{
    RunPhysicsJob(user, 5, 8, 1);
}
} // namespace

uint32_t GetPhysicsJobContextBytes(int32_t jobIndex)
{
    return IsValidJobIndex(jobIndex) ? kContextBytes[jobIndex] : 0;
}

uint32_t GetPhysicsJobBudget(int32_t jobIndex)
{
    if (jobIndex >= 0 && jobIndex <= 3)
        return kCollideJobBudget;
    if (jobIndex == 4)
        return kSolverJobBudget;
    if (jobIndex >= 5 && jobIndex <= 8)
        return kContactProcessJobBudget;
    return 0;
}

bool InstallPhysicsJobBody(int32_t jobIndex, const PhysicsJobBody& body)
{
    if (!IsValidJobIndex(jobIndex))
        return false;
    g_bodies[jobIndex] = body;
    return true;
}

void ResetPhysicsJobBodies()
{
    for (PhysicsJobBody& body : g_bodies)
        body = PhysicsJobBody{};
}

int32_t GetPhysicsJobCountOverride()
{
    return g_jobCountOverride;
}

void SetPhysicsJobCountOverride(int32_t count)
{
    g_jobCountOverride = count;
}

void PhysicsJobSet::Setup(Ot::Jobs::JobManager* manager)
{
    // The order must match the numbers each entry accepts, B for 0 and 2, A for 1 and 3. A swapped
    // pair would make those jobs return without handling anything.
    static constexpr Ot::Jobs::JobEntry kEntries[kPhysicsJobIndexCount] = {
        CollideEntryB,       CollideEntryA,       CollideEntryB,       CollideEntryA,      SolverEntry,
        ContactProcessEntry, ContactProcessEntry, ContactProcessEntry, ContactProcessEntry};
    static constexpr const char* kNames[kPhysicsJobIndexCount] = {
        "CollideVolumes", "CollideVolumes", "CollideVolumes", "CollideVolumes", "Solver",
        "ContactProcess", "ContactProcess", "ContactProcess", "ContactProcess"};
    for (uint32_t i = 0; i < kPhysicsJobIndexCount; ++i)
    {
        m_declarations[i] = Ot::Jobs::JobDeclaration(0, kEntries[i], 0);
        m_declarations[i].SetName(kNames[i]);
        m_declarations[i].affinityMask = Ot::Jobs::JobDefaultAffinity;
    }
    m_items = nullptr;
    m_itemSize = m_itemCount = m_itemsPerGroup = m_groupBytes = 0;
    m_blockCount = 0;
    for (PushedBlock& block : m_blocks)
        block = PushedBlock{};
    // Slots are freed without waiting, so no launch may be in flight when Setup runs.
    for (LaunchSlot& slot : m_slots)
    {
        slot.busy = 0;
        slot.jobCount = 0;
    }
    m_join = Ot::Jobs::JobDeclaration();
    m_join.affinityMask = Ot::Jobs::JobDefaultAffinity;
    m_manager = manager != nullptr ? manager : &Ot::Jobs::GetMainJobManager();
}

void PhysicsJobSetup(PhysicsJobSet& jobSet, Ot::Jobs::JobManager* manager)
{
    jobSet.Setup(manager);
}

// Resets the arena but not the block count, so blocks still pushed from before stay listed; each
// push needs its own pop.
void PhysicsJobSet::BeginFrame(void* buffer, uint32_t size)
{
    m_frameArena.Init(buffer, size);
    m_frameArena.SetAlignment(kPhysicsFrameArenaAlignment);
}

// Copied parameter blocks live in this arena, so every launch that reads them must have been
// waited for.
void PhysicsJobSet::EndFrame()
{
    m_frameArena.Release();
}

bool PhysicsJobSet::PushParameterBlock(const void* data, uint32_t size, bool copy)
{
    if (m_blockCount < 0 || uint32_t(m_blockCount) >= kPhysicsParameterBlockCapacity)
        return false;
    // Without copy the caller's pointer is kept as it is, and the memory must outlive the launches
    // that use it.
    void* stored = const_cast<void*>(data);
    if (copy)
    {
        stored = m_frameArena.Allocate(size);
        if (stored == nullptr)
            return false;
        // With null data the room is still reserved and listed, but nothing is written to it.
        if (size != 0 && data != nullptr)
            std::memcpy(stored, data, size);
    }
    m_blocks[m_blockCount] = {stored, size};
    ++m_blockCount;
    return true;
}

// Lowers the count only. The arena bytes stay taken for the rest of the frame, and the old entry
// remains until a push overwrites it.
void PhysicsJobSet::PopParameterBlock()
{
    if (m_blockCount > 0)
        --m_blockCount;
}

void PhysicsJobSet::SetWorkItems(void* items, int32_t count, int32_t itemSize)
{
    m_items = items;
    m_itemCount = count > 0 ? count : 0;
    m_itemSize = itemSize > 0 ? itemSize : 0;
    // Leaves before the divisions below; a launch then has zero groups, and its jobs find nothing
    // to pop.
    if (m_itemSize == 0)
    {
        m_itemsPerGroup = 0;
        m_groupBytes = 0;
        return;
    }
    // Small items are first packed into 16 bytes, then units that divide 128 evenly are packed
    // into a full group. Size 8 gives 2 per 16 bytes and then 16 per group; size 32 gives 4. Size
    // 48 does not divide 128 and stays one item per 48-byte group.
    if (m_itemSize < 16)
    {
        m_itemsPerGroup = 16 / m_itemSize;
        m_groupBytes = 16;
    }
    else
    {
        m_itemsPerGroup = 1;
        m_groupBytes = m_itemSize;
    }
    if (int32_t(kPhysicsGroupBytes) % m_groupBytes == 0)
    {
        m_itemsPerGroup *= int32_t(kPhysicsGroupBytes) / m_groupBytes;
        m_groupBytes = int32_t(kPhysicsGroupBytes);
    }
}

uint32_t PhysicsJobSet::GetWorkerCount() const
{
    return m_manager != nullptr ? m_manager->GetThreadCount(0) : 0;
}

uint32_t PhysicsJobSet::GetJobCount() const
{
    uint32_t n = GetWorkerCount();
    const int32_t override = GetPhysicsJobCountOverride();
    // The override can lower the count but not raise it: with 12 workers, 3 gives 3 jobs, while 20
    // is ignored and the capacity leaves 8. Zero is allowed and starts no jobs.
    if (override != -1 && override >= 0 && uint32_t(override) < n)
        n = uint32_t(override);
    return n < kPhysicsLaunchJobCapacity ? n : kPhysicsLaunchJobCapacity;
}

int32_t PhysicsJobSet::Launch(int32_t jobIndex)
{
    if (m_manager == nullptr)
        return -1;
    int32_t index = -1;
    for (uint32_t i = 0; i < kPhysicsLaunchSlotCount && index < 0; ++i)
        if (m_slots[i].busy == 0)
            index = int32_t(i);
    if (index < 0)
        return -1;
    LaunchSlot& slot = m_slots[index];
    slot.busy = 1;

    PhysicsJobUserRecord& user = slot.user;
    user.groups = &slot.groups;
    user.itemsPerGroup = m_itemsPerGroup;
    // All four entries are copied, popped ones included, so blockCount tells how many are valid.
    // Later pushes and pops do not touch this launch's pointers.
    for (uint32_t i = 0; i < kPhysicsParameterBlockCapacity; ++i)
    {
        user.blocks[i] = m_blocks[i].data;
        user.blockSizes[i] = m_blocks[i].size;
    }
    user.blockCount = m_blockCount;
    user.jobIndex = jobIndex;

    // The groups lie in the caller's item array; the array only hands out their numbers.
    LockFreeArray& groups = slot.groups;
    groups.storage = static_cast<uint8_t*>(m_items);
    groups.reserved = uint32_t(m_itemSize) * uint32_t(m_itemCount);
    groups.elementSize = uint32_t(m_groupBytes);
    groups.count = 0;
    groups.ClearAndMarkBusy();
    // Reserve counts groups, not items: 64 items at 4 per group make 16.
    groups.Reserve(m_itemsPerGroup > 0 ? uint32_t(m_itemCount / m_itemsPerGroup) : 0u, nullptr);
    groups.MarkIdle();

    const uint32_t n = GetJobCount();
    slot.jobCount = n;
    // An invalid index borrows declaration 0, but the record keeps the bad number, so the collide
    // entry turns it away and no item is handled.
    const Ot::Jobs::JobDeclaration& declaration =
        IsValidJobIndex(jobIndex) ? m_declarations[jobIndex] : m_declarations[0];
    // A worker may start on the first job before this loop ends, so the record and the groups must
    // be complete by now.
    for (uint32_t i = 0; i < n; ++i)
        m_manager->AddJob(slot.jobs[i], declaration, 0, reinterpret_cast<uintptr_t>(&user), sizeof user, 0);
    m_manager->CreateJob(slot.join, m_join);
    // The join runs after all the jobs. With none to depend on it is submitted directly, so that
    // Wait still has a job that completes.
    if (n != 0)
        slot.join.AddDependencies(slot.jobs, n, Ot::Jobs::JobWaitComplete);
    else
        slot.join.Submit();
    return index;
}

void PhysicsJobSet::Wait(int32_t slotIndex)
{
    if (slotIndex < 0 || uint32_t(slotIndex) >= kPhysicsLaunchSlotCount || m_slots[slotIndex].busy == 0)
        return;
    LaunchSlot& slot = m_slots[slotIndex];
    slot.join.WaitBlocking();
    // Freed only after the join, because until then workers may still read the slot's record and
    // groups, which the next Launch would overwrite.
    slot.busy = 0;
}
