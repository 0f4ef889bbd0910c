#pragma once
#include <cstdint>

#include "core/jobs/job_declaration.h"
#include "core/memory/linear_arena.h"

// Least version of the workspace a collision batch runs in: its counters, its 32 job slots and a
// 16-aligned scratch arena over memory its owner provides. The application re-initialises it
// over its own scratch area every sub-step before the scene's collision steps.
class CollisionBatchWorkspace
{
public:
    static constexpr uint32_t kJobSlots = 32;
    static constexpr uint32_t kResultSets = 200;

    CollisionBatchWorkspace() = default;
    CollisionBatchWorkspace(const CollisionBatchWorkspace&) = delete;
    CollisionBatchWorkspace& operator=(const CollisionBatchWorkspace&) = delete;

    // No per-object work.
    void Construct();
    // Clears the counters and busy flags, puts the arena over the buffer at alignment 16 and,
    // the first time any workspace is initialised, declares the batch jobs. Always true.
    bool Init(void* buffer, uint32_t size);

    // Whether the process has declared the "CollisionBatch" and "PolySoup" jobs yet, and the two
    // declarations (empty before that).
    static bool AreJobsDeclared();
    static const Ot::Jobs::JobDeclaration& GetCollisionBatchJob();
    static const Ot::Jobs::JobDeclaration& GetPolySoupJob();

    LinearArena& GetArena() { return m_arena; }
    uint16_t resultCount = 0;
    uint32_t slotCursor = 0;
    uint8_t slotBusy[kJobSlots] = {};
    void* results[kResultSets] = {};

private:
    LinearArena m_arena;
};
