/*
 * Turns each run of the merged contact list into one body's contact set, as the item handler of
 * job 8. The set and its rows are first built in the job's context; then the rows are appended to
 * the shared row store, the set is pointed at them, and the set is pushed to the vehicle or the
 * body list. That order matters, because the context's rows are reused by the next run.
 */
#include "physics/contact_set_job.h"

#include <cstring>

#include "core/memory/lockfree_append_array.h"
#include "physics/physics_job_set.h"
#include "physics/physics_storage.h"
#include "physics/rigid_body.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

// The context and one group of run entries within the job's budget.
static_assert(sizeof(ContactSetJobContext) + 128 <= kContactProcessJobBudget,
              "the contact-set job's context fits its budget");

namespace
{
void SetUpContactSetJob(void* context, const PhysicsJobUserRecord& user, void*, uint32_t)
{
    auto& c = *static_cast<ContactSetJobContext*>(context);
    // A block of another size is not copied. The zeroed parameters have null pool, list and rows,
    // so BuildContactSet returns at once for every run.
    if (user.blockCount > 0 && user.blocks[0] != nullptr &&
        user.blockSizes[0] == sizeof(ContactSetJobParameters))
        std::memcpy(&c.parameters, user.blocks[0], sizeof c.parameters);
    else
        std::memset(&c.parameters, 0, sizeof c.parameters);
}
} // namespace

// Returns a set living in the context, so it lasts only until the next call. Kinds 1 and 2 without
// a usable contact index get a plain body set with default friction.
BodyContactSet* CreateContactSet(ContactSetJobContext& context, uint32_t body, uint8_t contactIndex,
                                 uint8_t kind)
{
    const ContactSetJobParameters& p = context.parameters;
    if ((kind == 1 || kind == 2) && contactIndex < kContactSetSurfaceRecords)
    {
        VehicleContactSet& set = context.set.vehicle;
        const float q = p.objectBytes != nullptr ? p.objectBytes->contactValue[contactIndex] : 0.0f;
        set.Init(context.rows, body, p.tuning, q, kind == 2);
        set.Restore(p.surfaceRecords[contactIndex]);
        set.contactIndex = contactIndex;
        return &set;
    }
    BodyContactSet& set = context.set.body;
    const float friction = kind == 3 ? p.roughFriction : p.defaultFriction;
    set.InitHeader(context.rows, body, Vector4Splat(p.defaultRestitution), Vector4Splat(friction),
                   Vector4Splat(friction));
    return &set;
}

void BuildContactSet(void* context, const void* runEntry, uint32_t)
{
    auto& c = *static_cast<ContactSetJobContext*>(context);
    const ContactSetJobParameters& p = c.parameters;
    const auto& run = *static_cast<const ContactRunTableEntry*>(runEntry);
    // Also skips the merge's filler entries, whose valid is 0. The sum is taken unsigned after the
    // sign tests, so a run must end within the list.
    if (run.valid == 0 || p.bodyPool == nullptr || p.listQ == nullptr || p.rows == nullptr || run.body < 0 ||
        run.first < 0 || run.count <= 0 || uint32_t(run.first) + uint32_t(run.count) > p.countQ)
        return;
    auto* body = static_cast<RigidBody*>(p.bodyPool->GetUsedRecord(run.body));
    if (body == nullptr || body->IsInactive())
        return;
    const uint32_t b = uint32_t(run.body);
    const PhysicsObjectBytes* classes = p.objectBytes;
    // Bodies from 192 up have no classification and are built as plain bodies of kind 0.
    const uint8_t kind = classes != nullptr && b < 192 ? classes->kind[b] : 0;
    const uint8_t slot = classes != nullptr && b < 192 ? classes->vehicleSlot[b] : 0xFF;
    const uint8_t contactIndex =
        classes != nullptr && slot < 46 ? classes->contactIndex[slot] : PhysicsObjectBytes::kNoContactIndex;
    // Must stay the same test as in CreateContactSet, since it decides which set is updated and
    // which list receives it.
    const bool vehicle = (kind == 1 || kind == 2) && contactIndex < kContactSetSurfaceRecords;

    BodyContactSet* set = CreateContactSet(c, b, contactIndex, kind);
    for (int32_t i = 0; i < run.count; ++i)
    {
        const ContactRecord& record = p.listQ[run.first + i];
        if (IsEmptyContact(record))
            continue;
        // AddRow stops at the set's 255 rows.
        set->AddRow(*body, record.normal, record.point2, body->WorldToLocalPoint(record.point1),
                    record.point2);
    }
    if (vehicle)
        c.set.vehicle.UpdateMode(*body, p.dt);

    // The rows out in 128-byte units, the set pointed at them, then the set itself.
    AtomicAppendArray* out = vehicle ? p.vehicleSets : p.bodySets;
    if (out == nullptr)
        return;
    // Two rows share a unit, rounded up: 5 rows take 3 units and leave the last half unused.
    const uint32_t units = (uint32_t(set->rowCount) + 1) / 2;
    ContactRow* placed = nullptr;
    if (units != 0)
    {
        // Reserves the units without data; on a negative result the set is not pushed.
        const int32_t first = p.rows->PushN(nullptr, units);
        if (first < 0)
            return;
        // Units back to rows: unit 10 begins at row 20.
        placed = p.rowBase + uint64_t(first) * 2;
        std::memcpy(static_cast<void*>(placed), c.rows, sizeof(ContactRow) * set->rowCount);
    }
    // Null for a set without rows, which is still pushed.
    set->rows = placed;
    if (vehicle)
    {
        VehicleContactSet& v = c.set.vehicle;
        // The best row is found again by index, as a pointer into the context's rows would go
        // stale.
        v.bestRow = placed != nullptr && v.bestRowIndex < v.rowCount ? &placed[v.bestRowIndex] : nullptr;
    }
    out->Push(set);
}

void InstallContactSetJobBody()
{
    PhysicsJobBody body;
    body.contextBytes = uint32_t(sizeof(ContactSetJobContext));
    body.setUp = &SetUpContactSetJob;
    body.handleItem = &BuildContactSet;
    InstallPhysicsJobBody(8, body);
}
