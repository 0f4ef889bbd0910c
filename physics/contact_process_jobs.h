#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/narrowphase/contact_point.h"
#include "core/math/vector.h"
#include "physics/collision_world.h"

// The contact work of the physics step after the narrow phase: the checks that drop hull
// contacts inside a vehicle's exclusion regions (job 5 over list Q, job 6 over list P) and the
// merge of list Q's run blocks into one run per body (job 7).

// The vehicle world's classification of bodies and vehicles, 464 bytes.
struct PhysicsObjectBytes
{
    static constexpr uint8_t kNoContactIndex = 255;

    uint8_t kind[192];        // by body; 3 or more is never checked
    uint8_t vehicleSlot[192]; // by body
    uint8_t contactIndex[46]; // by vehicle slot
    uint8_t spare[2];
    float contactValue[8]; // by contact index
};
static_assert(sizeof(PhysicsObjectBytes) == 464);

// Per hull sub id a list of planes; a point in front of one of its planes, seen moving into it,
// lies in a region where the hull takes no contact.
struct alignas(16) ExclusionPlane
{
    KoMathVPU::Vector4 normal;
    KoMathVPU::Vector4 point;
    uint8_t further[32];
};
static_assert(sizeof(ExclusionPlane) == 64);

struct alignas(16) ExclusionPlaneTable
{
    static constexpr uint32_t kLists = 496;
    static constexpr uint32_t kPlanes = 449;

    uint16_t firstPlane[kLists];
    uint8_t planeCount[kLists];
    // Planes handed out so far, in order of registration.
    uint16_t usedPlanes;
    uint8_t spare[46];
    ExclusionPlane planes[kPlanes];

    // No list has planes.
    void Clear();
    // The volume's list: one plane per sub-shape transform, from the rows of the transform: the
    // normal its unit Y row, the point its position, the further bytes its X and Z rows. A volume
    // id of 496 or more is refused, and so is a list that would run past the 449 planes (the
    // table keeps what it had); false then.
    bool RegisterVolume(uint32_t volumeId, const KoMathVPU::Matrix44* transforms, uint32_t count);
};
static_assert(offsetof(ExclusionPlaneTable, planeCount) == 992 &&
              offsetof(ExclusionPlaneTable, planes) == 1536);
static_assert(sizeof(ExclusionPlaneTable) <= 30304 && 1536 + 64 * (ExclusionPlaneTable::kPlanes + 1) > 30304,
              "the table's 30,304 bytes hold 449 whole planes");

// What jobs 5 and 6 copy at set-up: the classification, the vehicles' cached matrices and the
// exclusion planes; the list whose records a failed check empties.
struct alignas(16) ContactCheckTables
{
    ContactRecord* list = nullptr;
    PhysicsObjectBytes objectBytes;
    KoMathVPU::Matrix44 matrices[46];
    ExclusionPlaneTable planes;

    // From the vehicle world's tables; a null table reads as all zero (no kinds, no planes).
    void Load(ContactRecord* records, const void* objects, const KoMathVPU::Matrix44* vehicleMatrices,
              const void* exclusionPlanes);
};

// The job's parameter block.
struct ContactCheckParameters
{
    ContactRecord* list;
    const void* objectBytes;
    const KoMathVPU::Matrix44* matrices;
    const void* exclusionPlanes;
};

// True keeps the record.
bool ContactCheckOneSided(const ContactCheckTables& tables, const ContactRecord& record);
bool ContactCheckTwoSided(const ContactCheckTables& tables, const ContactRecord& record);
bool CheckHullContact(const ContactCheckTables& tables, uint32_t slot, const KoMathVPU::Vector4& ownPoint,
                      const KoMathVPU::Vector4& otherPoint, const KoMathVPU::Vector4& fallbackDirection,
                      uint32_t subId);
// False when a plane of the sub id's list has the point in front of it (beyond -0.01) and the
// direction into it. A sub id or plane range outside the table has no planes.
bool TestExclusionPlanes(const ExclusionPlaneTable& planes, uint32_t subId,
                         const KoMathVPU::Vector4& localDirection, const KoMathVPU::Vector4& localPoint);
// Item handlers of jobs 5 and 6: a refused record is emptied in the list itself.
void ContactCheckOneSidedItem(void* context, const void* item, uint32_t itemNumber);
void ContactCheckTwoSidedItem(void* context, const void* item, uint32_t itemNumber);

// Job 7's one item.
struct alignas(16) RunMergeItem
{
    const ContactRunBlock* runBlocks;
    uint32_t* countQ;
    uint32_t runBlockCount;
    ContactRecord* listQ;
    ContactRunTableEntry* runTable;
    uint32_t* runCount;
    uint8_t spare[80];
};
static_assert(sizeof(RunMergeItem) == 128, "job 7 takes its item as one 128-byte group");

constexpr uint32_t kRunTableCapacity = 192;

struct alignas(16) RunMergeContext
{
    ContactRunBlock blocks[kContactRunBlockCapacity];
    int32_t cursors[kContactRunBlockCapacity];
    ContactRecord records[kContactListQCapacity];
    ContactRunTableEntry runs[kRunTableCapacity];
    uint32_t recordCount;
    uint32_t runCount;
};

// List Q compacted and ordered by body, and the run table naming each body's records.
void MergeContactRuns(void* context, const void* item, uint32_t itemNumber);

// The three job bodies into the job set's table.
void InstallContactProcessJobBodies();
