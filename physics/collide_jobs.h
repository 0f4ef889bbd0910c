#pragma once
#include <cstdint>

#include "collision/narrowphase/contact_point.h"
#include "core/math/vector.h"
#include "core/memory/lockfree_append_array.h"
#include "physics/collision_world.h"
#include "physics/physics_storage.h"

struct PhysicsShape;

// The narrow phase of the physics step: the pair jobs (0, 1) test the broad phase's overlap
// pairs into list P, the mesh jobs (2, 3) each vehicle's hull against its mesh into list Q with a
// run entry per item into list R. Jobs write only the units they reserved.

using CollideDispatch = int32_t (*)(const PhysicsShape& a, const PhysicsShape& b, uint32_t bodyA,
                                    uint32_t bodyB, uint32_t ownerA, uint32_t ownerB,
                                    const KoMathVPU::Vector4* step, const KoMathVPU::Vector4& margin,
                                    int32_t* counter, ContactRecord* out, int32_t capacity);

// What a collide launch hands its jobs (one block, copied into the frame arena).
struct alignas(16) CollideParameters
{
    KoMathVPU::Vector4 stepLength;    // lane x the step, in all four lanes
    KoMathVPU::Vector4 contactMargin; // the mesh launch's margin
    const CollisionObjectRecord* objectRecords = nullptr;
    const ko::physics::TypedPool::Slot* shapeSlots = nullptr;
    uint32_t slotCount = 0;
    AtomicAppendArray* outP = nullptr;
    AtomicAppendArray* outQ = nullptr;
    AtomicAppendArray* outR = nullptr;
    // The narrow phase's dispatcher unless a caller puts another in.
    CollideDispatch dispatch = nullptr;
    // Statistics only.
    int32_t* testCounter = nullptr;
};

constexpr int32_t kPairContactCapacity = 30;
constexpr int32_t kMeshContactCapacity = 270;

struct alignas(16) PairCollideContext
{
    CollideParameters parameters;
    ContactRecord records[kPairContactCapacity + 1];
    uint8_t testWithoutHull;
    uint8_t testWithHull;
};

struct alignas(16) MeshCollideContext
{
    CollideParameters parameters;
    ContactRecord records[kMeshContactCapacity + 1];
    ContactRunBlock runs;
    uint8_t testWithoutHull;
    uint8_t testWithHull;
};

// The narrow phase's dispatcher in the collide jobs' form.
int32_t DispatchCollide(const PhysicsShape& a, const PhysicsShape& b, uint32_t bodyA, uint32_t bodyB,
                        uint32_t ownerA, uint32_t ownerB, const KoMathVPU::Vector4* step,
                        const KoMathVPU::Vector4& margin, int32_t* counter, ContactRecord* out,
                        int32_t capacity);

// The parameters copied, the writers registered, the gates set: only pairs with a hull are tested.
void SetUpPairCollide(PairCollideContext& context, const CollideParameters& parameters);
void SetUpMeshCollide(MeshCollideContext& context, const CollideParameters& parameters);
void CollidePairItem(void* context, const void* item, uint32_t itemNumber);
void CollideMeshItem(void* context, const void* item, uint32_t itemNumber);
// Unregisters from P.
void FinishPairContacts(void* context);
// Unregisters from Q, pushes the last run block when it holds entries, unregisters from R.
void FlushContactRuns(void* context);

// The four collide job bodies into the job set's table (done once, before the first launch).
void InstallCollideJobBodies();
