#pragma once
#include <cstdint>

#include "core/jobs/job_declaration.h"
#include "core/jobs/job_manager.h"
#include "core/memory/linear_arena.h"
#include "core/memory/lockfree_array.h"
#include "core/memory/memory_scale.h"

// The one door from the physics to the job manager's workers: nine declarations, a per-update
// arena for the parameter blocks the jobs read, and four launch slots. A launch cuts an array of
// equal items into groups and starts one job per worker on one declaration; the jobs pull groups
// from a shared lock-free cursor until none are left. Launch, Wait, the parameter blocks and the
// frame arena belong to the main thread; jobs only share the launch's array and what its block
// points to.

constexpr uint32_t kPhysicsJobIndexCount = 9;
constexpr uint32_t kPhysicsLaunchSlotCount = 4;
// A slot holds eight job handles, so a launch never starts more than eight jobs.
constexpr uint32_t kPhysicsLaunchJobCapacity = 8;
constexpr uint32_t kPhysicsParameterBlockCapacity = 4;
constexpr uint32_t kPhysicsFrameArenaAlignment = 128;
constexpr uint32_t kPhysicsGroupBytes = 128;

// The frame scratch: 3,072 bytes on 32 bits. The six parameter blocks the physics pushes in the
// busiest update (176, 160, 16, 16, 1,040 and 336 bytes, each rounded to 128) may double with
// 8-byte addresses and then no longer fit, so the scratch takes the port's memory scale.
constexpr uint32_t kPhysicsFrameScratchNominalBytes = 3072;
constexpr uint32_t kPhysicsFrameScratchBytes = kPhysicsFrameScratchNominalBytes * ko::core::MemoryScale64;

namespace physics_job_sizes
{
constexpr uint32_t RoundTo128(uint32_t n)
{
    return (n + 127u) / 128u * 128u;
}
constexpr uint32_t kWidestUpdate = RoundTo128(2 * 176) + RoundTo128(2 * 160) + RoundTo128(2 * 16) +
                                   RoundTo128(2 * 16) + RoundTo128(2 * 1040) + RoundTo128(2 * 336);
} // namespace physics_job_sizes
static_assert(physics_job_sizes::kWidestUpdate <= kPhysicsFrameScratchBytes,
              "the parameter blocks of one update, doubled, fit the frame scratch");

// Job memory budgets inside the borrowed scratch buffer.
constexpr uint32_t kCollideJobBudget = 49152;
constexpr uint32_t kSolverJobBudget = 1440;
constexpr uint32_t kContactProcessJobBudget = 131072;

// What every job of one launch receives.
struct PhysicsJobUserRecord
{
    LockFreeArray* groups;
    int32_t itemsPerGroup;
    void* blocks[kPhysicsParameterBlockCapacity];
    uint32_t blockSizes[kPhysicsParameterBlockCapacity];
    int32_t blockCount;
    int32_t jobIndex;
};

// The work one job index does with each item. The job bodies of the collide, solver and
// contact-process jobs install theirs; an index without a body still runs the protocol and
// handles nothing.
struct PhysicsJobBody
{
    // Bytes of the context record allocated first in the job's arena.
    uint32_t contextBytes = 0;
    // Receives the rest of the arena after the group buffer.
    void (*setUp)(void* context, const PhysicsJobUserRecord& user, void* freeBytes, uint32_t freeSize) = nullptr;
    void (*handleItem)(void* context, const void* item, uint32_t itemNumber) = nullptr;
    void (*finish)(void* context) = nullptr;
};

// Context record sizes of the nine job indices: pair contacts, vehicle-versus-mesh contacts,
// solver, list Q and list P validation, run merge, contact constraints.
uint32_t GetPhysicsJobContextBytes(int32_t jobIndex);
// Byte budget of the job index's body (collide, solver or contact-process); 0 for another index.
uint32_t GetPhysicsJobBudget(int32_t jobIndex);
// Installs the body of a job index (contextBytes 0 keeps the index's own size); false for an
// index outside 0..8. Done before the first launch, never while jobs run.
bool InstallPhysicsJobBody(int32_t jobIndex, const PhysicsJobBody& body);
// Back to bodies that handle nothing.
void ResetPhysicsJobBodies();

// The job-count override: -1 (none) unless a caller sets it.
int32_t GetPhysicsJobCountOverride();
void SetPhysicsJobCountOverride(int32_t count);

class PhysicsJobSet
{
public:
    struct LaunchSlot
    {
        uint8_t busy = 0;
        LockFreeArray groups;
        Ot::Jobs::JobHandle jobs[kPhysicsLaunchJobCapacity];
        Ot::Jobs::JobHandle join;
        PhysicsJobUserRecord user{};
        uint32_t jobCount = 0;
    };
    struct PushedBlock
    {
        void* data = nullptr;
        uint32_t size = 0;
    };

    PhysicsJobSet() = default;
    PhysicsJobSet(const PhysicsJobSet&) = delete;
    PhysicsJobSet& operator=(const PhysicsJobSet&) = delete;

    // Fills the nine declarations and the join declaration, clears the work description and the
    // blocks, frees the slots. The jobs go to the given manager (the main one by default).
    void Setup(Ot::Jobs::JobManager* manager = nullptr);

    void BeginFrame(void* buffer, uint32_t size);
    void EndFrame();
    // Appends (pointer, size); with copy the block is first copied into the frame arena. False,
    // and nothing appended, when the arena has no room or four blocks are pushed.
    bool PushParameterBlock(const void* data, uint32_t size, bool copy);
    void PopParameterBlock();
    void SetWorkItems(void* items, int32_t count, int32_t itemSize);
    // The slot of the launch, or -1 when all four are busy.
    int32_t Launch(int32_t jobIndex);
    // Blocks until the launch's jobs are done, then frees the slot. A slot outside 0..3 or not
    // busy is ignored.
    void Wait(int32_t slot);

    uint32_t GetWorkerCount() const;
    uint32_t GetJobCount() const;

    const Ot::Jobs::JobDeclaration& GetDeclaration(int32_t jobIndex) const { return m_declarations[jobIndex]; }
    const Ot::Jobs::JobDeclaration& GetJoinDeclaration() const { return m_join; }
    const LaunchSlot& GetSlot(int32_t slot) const { return m_slots[slot]; }
    LinearArena& GetFrameArena() { return m_frameArena; }
    int32_t GetItemsPerGroup() const { return m_itemsPerGroup; }
    int32_t GetGroupBytes() const { return m_groupBytes; }
    int32_t GetBlockCount() const { return m_blockCount; }
    const PushedBlock& GetBlock(int32_t i) const { return m_blocks[i]; }

private:
    LinearArena m_frameArena;
    void* m_items = nullptr;
    int32_t m_itemSize = 0;
    int32_t m_itemCount = 0;
    int32_t m_itemsPerGroup = 0;
    int32_t m_groupBytes = 0;
    int32_t m_blockCount = 0;
    Ot::Jobs::JobDeclaration m_declarations[kPhysicsJobIndexCount];
    LaunchSlot m_slots[kPhysicsLaunchSlotCount];
    PushedBlock m_blocks[kPhysicsParameterBlockCapacity];
    Ot::Jobs::JobDeclaration m_join;
    Ot::Jobs::JobManager* m_manager = nullptr;
};

// The declarations of the vehicle world's job set, made once at its construction.
void PhysicsJobSetup(PhysicsJobSet& jobSet, Ot::Jobs::JobManager* manager = nullptr);
