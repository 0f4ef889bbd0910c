#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/solver_context.h"

// The Solver job (job 4): each item is one island record; an island of fewer than 16 bodies is
// copied and solved here, a larger one is left to the main thread. The saved velocities of a job
// hold 15 bodies, which is what decides the split.

constexpr uint32_t kSolverJobVelocityEntries = SolverContext::kJobIslandBodies;

// The job's own record: the saved velocities. The solver context follows in the job's free
// bytes, set up from the launch's parameter block (a copy of the main thread's context).
struct alignas(16) SolverJobContext
{
    KoMathVPU::Vector4 savedLinear[kSolverJobVelocityEntries];
    KoMathVPU::Vector4 savedAngular[kSolverJobVelocityEntries];
    SolverContext* solver;
};

// One island record: solved when it holds at most 15 bodies.
void SolveIslandItem(void* context, const void* item, uint32_t itemNumber);
// The Solver job's body into the job set's table.
void InstallSolverJobBody();
