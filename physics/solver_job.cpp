/*
 * Connects the island solver to the physics job set. InstallSolverJobBody registers a set-up
 * callback, which builds the job's private SolverContext in its free bytes, and an item callback,
 * which solves one island with it. When set-up cannot build the solver, the pointer stays null and
 * items are skipped.
 */
#include "physics/solver_job.h"

#include <cstring>
#include <new>

#include "physics/island_builder.h"
#include "physics/physics_job_set.h"

namespace
{
// The job's budget: its context and one island record as the group, each carved at the job
// arena's 128-byte alignment, then the solver context in what is left.
constexpr uint32_t SolverJobRound(uint32_t n)
{
    // Rounds up to a multiple of the alignment: with 128, 1 gives 128, 128 stays 128 and 129 gives
    // 256.
    return (n + kPhysicsFrameArenaAlignment - 1) / kPhysicsFrameArenaAlignment * kPhysicsFrameArenaAlignment;
}
static_assert(SolverJobRound(sizeof(SolverJobContext)) + SolverJobRound(sizeof(IslandRecord)) +
                      sizeof(SolverContext) <=
                  kSolverJobBudget,
              "the solver context fits the job's budget after its context and group");

void SetUpSolverJob(void* context, const PhysicsJobUserRecord& user, void* freeBytes, uint32_t freeSize)
{
    auto& c = *static_cast<SolverJobContext*>(context);
    c.solver = nullptr;
    // The block size must match exactly, since its bytes are about to be read as a SolverContext.
    if (freeBytes == nullptr || freeSize < sizeof(SolverContext) || user.blockCount < 1 ||
        user.blocks[0] == nullptr || user.blockSizes[0] != sizeof(SolverContext))
        return;
    // Placement new takes no memory of its own; the solver lives in the job's free bytes and must
    // not be deleted.
    c.solver = new (freeBytes) SolverContext(*static_cast<const SolverContext*>(user.blocks[0]));
}
} // namespace

void SolveIslandItem(void* context, const void* item, uint32_t)
{
    auto& c = *static_cast<SolverJobContext*>(context);
    if (c.solver == nullptr)
        return;
    IslandRecord island;
    // Solving from a local copy means the item's bytes need no particular alignment.
    std::memcpy(&island, item, sizeof island);
    if (island.bodyCount < 0 || uint32_t(island.bodyCount) > SolverContext::kJobIslandBodies)
        return;
    c.solver->SolveIsland(island, c.savedLinear, c.savedAngular, kSolverJobVelocityEntries);
}

void InstallSolverJobBody()
{
    PhysicsJobBody body;
    body.contextBytes = uint32_t(sizeof(SolverJobContext));
    body.setUp = &SetUpSolverJob;
    body.handleItem = &SolveIslandItem;
    InstallPhysicsJobBody(4, body);
}
