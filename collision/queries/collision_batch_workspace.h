#pragma once
#include <cstdint>

#include "core/jobs/job_declaration.h"
#include "core/math/vector.h"
#include "core/memory/linear_arena.h"

class ScenePolySoupList;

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
    // The same, unrecorded: for the workspaces a module builds inside its own scratch.
    bool InitScratch(void* buffer, uint32_t size);

    // Whether the process has declared the "CollisionBatch" and "PolySoup" jobs yet, and the two
    // declarations (empty before that).
    static bool AreJobsDeclared();
    static const Ot::Jobs::JobDeclaration& GetCollisionBatchJob();
    static const Ot::Jobs::JobDeclaration& GetPolySoupJob();

    // Ends the workspace's use of its scratch; the owner frees the memory.
    void Finish();

    // Batches against the world's polygon soups. Each returns its batch number (its index in the
    // result table), or -1 when the table or the scratch is full. Results are valid after Run.
    struct alignas(16) BatchContact
    {
        KoMathVPU::Vector4 point;
        KoMathVPU::Vector4 normal;
        float depth;
        uint32_t word;
        uint8_t unused[72];
    };
    static_assert(sizeof(BatchContact) == 112);
    struct alignas(16) BatchResult
    {
        uint32_t first;
        uint32_t hit;
        uint16_t count;
        float fraction;
        KoMathVPU::Vector4 point;
        KoMathVPU::Vector4 normal;
        BatchContact* contacts;
    };
    int32_t SubmitWorldSphereTest(ScenePolySoupList* soups, const KoMathVPU::Vector4& sphere);
    int32_t SubmitWorldSegmentContacts(ScenePolySoupList* soups, const KoMathVPU::Vector4& start,
                                       const KoMathVPU::Vector4& end, uint32_t maxContacts);
    int32_t SubmitWorldSegmentNearestHit(ScenePolySoupList* soups, const KoMathVPU::Vector4& start,
                                         const KoMathVPU::Vector4& end);
    int32_t SubmitWorldSegmentBlocked(ScenePolySoupList* soups, const KoMathVPU::Vector4& start,
                                      const KoMathVPU::Vector4& end);
    // count nearest-hit segments in one batch; segment i's answer is batch + i.
    int32_t SubmitManySegments(ScenePolySoupList* soups, const KoMathVPU::Vector4* starts,
                               const KoMathVPU::Vector4* ends, uint32_t count);
    // Runs the submitted batches and waits for them.
    void Run();
    // Forgets the batches read so far; their results and scratch are reused.
    void ResetBatches();
    const BatchResult* GetResult(int32_t batch) const
    {
        return batch >= 0 && uint32_t(batch) < resultCount ? static_cast<const BatchResult*>(results[batch])
                                                           : nullptr;
    }

    // The world geometry does not exist yet: every batch answers from this script.
    struct WorldScript
    {
        bool hit = false;
        float fraction = 1.0f;
        KoMathVPU::Vector4 point = {0.0f, 0.0f, 0.0f, 0.0f};
        KoMathVPU::Vector4 normal = {0.0f, 0.0f, 0.0f, 0.0f};
        uint32_t contactCount = 0;
        uint32_t submissions = 0;
        uint32_t runs = 0;
        uint32_t manySegmentBatches = 0;
    };
    static WorldScript& GetWorldScript();

    LinearArena& GetArena() { return m_arena; }
    uint16_t resultCount = 0;
    uint32_t slotCursor = 0;
    uint8_t slotBusy[kJobSlots] = {};
    void* results[kResultSets] = {};

private:
    int32_t Submit(uint32_t contactCapacity);

    LinearArena m_arena;
};
