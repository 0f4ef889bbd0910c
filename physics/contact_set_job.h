#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/body_contact_set.h"
#include "physics/collision_world.h"
#include "physics/contact_process_jobs.h"
#include "physics/vehicle_contact_set.h"

struct AtomicAppendArray;
namespace ko::physics
{
class FixedPool;
}

// Job 8: each body's run of world contacts in list Q becomes one contact set for the solver, a
// vehicle set for a race car's or traffic car's chassis, a one-body set for anything else. The
// instances share the run table out and append their rows and sets through atomic reservations,
// so each writes only what it reserved; the island manager adds the counts after the wait.

constexpr uint32_t kContactSetSurfaceRecords = 8;

// What the island manager's frame hands the job.
struct alignas(16) ContactSetJobParameters
{
    const ContactRecord* listQ;
    uint32_t countQ;
    // The body pool: only its used records are bodies.
    const ko::physics::FixedPool* bodyPool;
    // Null reads as every body kind 0 with no vehicle slot.
    const PhysicsObjectBytes* objectBytes;
    float tuning[VehicleContactSet::kTuningFloats];
    VehicleContactMemory surfaceRecords[kContactSetSurfaceRecords];
    KoMathVPU::Vector4 dt;
    KoMathVPU::Vector4 dtArgument;
    // Rows in 128-byte units (two rows each) over rowBase, then the vehicle and one-body sets.
    AtomicAppendArray* rows;
    AtomicAppendArray* vehicleSets;
    AtomicAppendArray* bodySets;
    ContactRow* rowBase;
    // Restitution, static and kinetic friction of the one-body sets: the default and rough ground
    // (kind 3).
    float defaultRestitution;
    float defaultFriction;
    float roughFriction;
};

// One job's own set and row buffer while it builds a set.
struct alignas(16) ContactSetJobContext
{
    ContactSetJobParameters parameters;
    union alignas(16) SetBuffer
    {
        BodyContactSet body;
        VehicleContactSet vehicle;
    } set;
    ContactRow rows[BodyContactSet::kMaxRows + 1];
};

// The set of one run entry {body, first, count, valid}: nothing for a filler entry, an unknown
// or resting body, a run outside list Q or full output arrays.
void BuildContactSet(void* context, const void* runEntry, uint32_t itemNumber);
// The set of the body's kind (vehicle for kinds 1 and 2 with a contact index, forced for kind 2),
// set up over the context's row buffer.
BodyContactSet* CreateContactSet(ContactSetJobContext& context, uint32_t body, uint8_t contactIndex,
                                 uint8_t kind);
// Job 8's body into the job set's table.
void InstallContactSetJobBody();
