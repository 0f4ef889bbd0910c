/*
 * Filters contact records and then packs the survivors by body, as the handlers of jobs 5, 6 and
 * 7. The two checks read a context copy of the classification, vehicle matrices and exclusion
 * planes, and mark a refused record in the shared list by setting both body tags to 0xFFFF. The
 * merge relies on that mark to leave records out, so it has to come after the checks. It builds
 * the new list and run table in its own context and copies them out last, because it reads from
 * the list it replaces.
 */
#include "physics/contact_process_jobs.h"

#include <cmath>
#include <cstring>

#include "core/math/scalar.h"
#include "physics/physics_job_set.h"
#include "physics/physics_shape.h"

using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;

namespace
{
// The checks write this to both tags of a refused record, and the merge drops a record only when
// both tags hold it.
constexpr uint16_t kEmptyBody = 0xFFFF;
// Also the answer for a body past the classification, so such a contact is kept.
constexpr uint32_t kKindNeverChecked = 3;
constexpr uint32_t kKindWreckedRaceCar = 2;
// Surface bits: 4 refuses the contact for kinds 0 to 2, 8 refuses it for kind 2, and 16 refuses it
// for kinds 0 and 1.
constexpr uint32_t kSurfaceNeverTouched = 4;
constexpr uint32_t kSurfaceNotWrecked = 8;
constexpr uint32_t kSurfaceWrecked = 16;
// Points this close take the contact normal as their direction.
constexpr float kShortDirection = 0.1f;
// Moves each plane back by 0.01: a point 0.005 behind it still counts as in front (-0.005 >
// -0.01), one 0.02 behind does not.
constexpr float kPlaneTolerance = -0.01f;
// Keeps rounding noise in a direction parallel to a plane from counting as movement into it.
constexpr float kDirectionEpsilon = 1.1920929e-07f;

uint32_t SurfaceFlags(const ContactRecord& record)
{
    // The w lane holds integer bits, not a number. Converting the float instead would turn flag 4,
    // a tiny denormal, into 0.
    uint32_t flags = 0;
    std::memcpy(&flags, &record.point2.w, sizeof flags);
    return flags;
}

uint32_t KindOf(const ContactCheckTables& t, uint16_t body)
{
    // The entries are bytes, so sizeof is also their count, 192.
    return body < sizeof t.objectBytes.kind ? t.objectBytes.kind[body] : kKindNeverChecked;
}

uint32_t SlotOf(const ContactCheckTables& t, uint16_t body)
{
    // 0xFF lies past the 46 matrices, which makes CheckHullContact keep the contact.
    return body < sizeof t.objectBytes.vehicleSlot ? t.objectBytes.vehicleSlot[body] : 0xFFu;
}

Vector4 Negated(const Vector4& v)
{
    return ToVector4(_mm_sub_ps(_mm_setzero_ps(), Load(v)));
}

// The record in the list itself, by its global item number.
ContactRecord* ListRecord(const ContactCheckTables& t, uint32_t itemNumber)
{
    // The item number is used as an index, so items must be numbered from the start of the list.
    return t.list != nullptr ? t.list + itemNumber : nullptr;
}

// Without a parameter block the tables are zeroed and the list is null: the checks still run, but
// ListRecord gives them nothing to empty.
void SetUpContactCheck(void* context, const PhysicsJobUserRecord& user, void*, uint32_t)
{
    auto* tables = static_cast<ContactCheckTables*>(context);
    const auto* p =
        user.blockCount > 0 ? static_cast<const ContactCheckParameters*>(user.blocks[0]) : nullptr;
    if (p == nullptr)
        tables->Load(nullptr, nullptr, nullptr, nullptr);
    else
        tables->Load(p->list, p->objectBytes, p->matrices, p->exclusionPlanes);
}
} // namespace

// The extra 128 bytes leave room for one group of items beside the context.
static_assert(sizeof(ContactCheckTables) + 128 <= kContactProcessJobBudget,
              "the check context fits its budget");
static_assert(sizeof(RunMergeContext) + 128 <= kContactProcessJobBudget,
              "the run-merge context fits its budget");

// Each non-null source must be readable for the full size of its destination, whatever part of it
// is in use. Only the list stays a pointer, since refusals have to reach the shared records.
void ContactCheckTables::Load(ContactRecord* records, const void* objects,
                              const KoMathVPU::Matrix44* vehicleMatrices, const void* exclusionPlanes)
{
    list = records;
    if (objects != nullptr)
        std::memcpy(&objectBytes, objects, sizeof objectBytes);
    else
        std::memset(&objectBytes, 0, sizeof objectBytes);
    if (vehicleMatrices != nullptr)
        std::memcpy(matrices, vehicleMatrices, sizeof matrices);
    else
        std::memset(matrices, 0, sizeof matrices);
    if (exclusionPlanes != nullptr)
        std::memcpy(&planes, exclusionPlanes, sizeof planes);
    else
        std::memset(&planes, 0, sizeof planes);
}

// The plane data itself stays, but with every count at 0 no list reaches it, and registration
// starts again at plane 0.
void ExclusionPlaneTable::Clear()
{
    std::memset(firstPlane, 0, sizeof firstPlane);
    std::memset(planeCount, 0, sizeof planeCount);
    usedPlanes = 0;
}

// Planes are only appended. Registering an id again points it at new planes, and the old ones stay
// used up until Clear.
bool ExclusionPlaneTable::RegisterVolume(uint32_t volumeId, const KoMathVPU::Matrix44* transforms,
                                         uint32_t count)
{
    // Every refusal comes before the first write, so the table stays as it was. The count must fit
    // a byte. With 440 planes used, 9 more fit and 10 are refused; a count of 0 is accepted and
    // gives an empty list.
    if (volumeId >= kLists || count > 255 || (count != 0 && transforms == nullptr) ||
        uint32_t(usedPlanes) + count > kPlanes)
        return false;
    firstPlane[volumeId] = usedPlanes;
    planeCount[volumeId] = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const KoMathVPU::Matrix44& m = transforms[i];
        ExclusionPlane& plane = planes[usedPlanes + i];
        const Vector4& y = m.rows[1];
        const float length = std::sqrt(y.x * y.x + y.y * y.y + y.z * y.z);
        // A zero Y row gives a zero normal, whose dot products never exceed the direction limit,
        // so that plane drops nothing.
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        plane.normal = Vector4{y.x * scale, y.y * scale, y.z * scale, 0.0f};
        plane.point = m.rows[3];
        std::memcpy(plane.further, &m.rows[0], 16);
        std::memcpy(plane.further + 16, &m.rows[2], 16);
    }
    usedPlanes = uint16_t(usedPlanes + count);
    return true;
}

bool TestExclusionPlanes(const ExclusionPlaneTable& table, uint32_t subId, const Vector4& localDirection,
                         const Vector4& localPoint)
{
    // The list and its planes must lie in the table; anything else names no plane.
    if (subId >= ExclusionPlaneTable::kLists)
        return true;
    const uint32_t first = table.firstPlane[subId];
    const uint32_t count = table.planeCount[subId];
    // A range crossing the end loses the whole list, not just the excess: first 448 with count 2
    // makes 450, past 449.
    if (first + count > ExclusionPlaneTable::kPlanes)
        return true;
    // One matching plane is enough, but it must pass both tests itself: the point in front of one
    // plane and the direction into another do not combine.
    for (uint32_t i = first; i < first + count; ++i)
    {
        const ExclusionPlane& plane = table.planes[i];
        const Vector4 offset = ToVector4(_mm_sub_ps(Load(localPoint), Load(plane.point)));
        if (ko::math::Dot3(offset, plane.normal) > kPlaneTolerance &&
            ko::math::Dot3(localDirection, plane.normal) > kDirectionEpsilon)
            return false;
    }
    return true;
}

// Tests the hull's own point, with the direction from it towards the other point, in the vehicle's
// frame. A slot without a matrix keeps the contact.
bool CheckHullContact(const ContactCheckTables& t, uint32_t slot, const Vector4& ownPoint,
                      const Vector4& otherPoint, const Vector4& fallbackDirection, uint32_t subId)
{
    if (slot >= 46)
        return true;
    const __m128 d = _mm_sub_ps(Load(otherPoint), Load(ownPoint));
    const __m128 squared = KoMathVPU::Dot3(d, d);
    // The lengths are compared squared: points 0.05 apart give 0.0025, under 0.01, and keep the
    // fallback. This also keeps coincident points away from the reciprocal square root.
    Vector4 direction = fallbackDirection;
    if (_mm_cvtss_f32(squared) > kShortDirection * kShortDirection)
        direction = ToVector4(_mm_mul_ps(d, KoMathVPU::ReciprocalSqrtRefined(squared)));
    // Into the vehicle's frame: the rows are orthonormal, so the inverse is the transpose.
    const KoMathVPU::Matrix44& m = t.matrices[slot];
    // Only the point is taken relative to the vehicle's position; a direction is just rotated.
    // With the vehicle at y = 3 and no rotation, world y 3.995 becomes local 0.995.
    const Vector4 relative = ToVector4(_mm_sub_ps(Load(ownPoint), Load(m.rows[3])));
    const Vector4 localPoint = {ko::math::Dot3(relative, m.rows[0]), ko::math::Dot3(relative, m.rows[1]),
                                ko::math::Dot3(relative, m.rows[2]), 0.0f};
    const Vector4 localDirection = {ko::math::Dot3(direction, m.rows[0]), ko::math::Dot3(direction, m.rows[1]),
                                    ko::math::Dot3(direction, m.rows[2]), 0.0f};
    return TestExclusionPlanes(t.planes, subId, localDirection, localPoint);
}

// Looks at the first body only. The order matters: an empty tag refuses, an unchecked kind keeps
// whatever the surface flags say, then the flags decide, and the planes come last.
bool ContactCheckOneSided(const ContactCheckTables& t, const ContactRecord& record)
{
    if (record.tag1First == kEmptyBody)
        return false;
    const uint32_t kind = KindOf(t, record.tag1First);
    if (kind >= kKindNeverChecked)
        return true;
    const uint32_t flags = SurfaceFlags(record);
    if ((flags & kSurfaceNeverTouched) != 0)
        return false;
    if (kind == kKindWreckedRaceCar && (flags & kSurfaceNotWrecked) != 0)
        return false;
    if (kind != kKindWreckedRaceCar && (flags & kSurfaceWrecked) != 0)
        return false;
    if (record.kindFirst != uint8_t(ShapeType::ConvexHull))
        return true;
    // The fallback has to point from the first body's point towards the second's, which is against
    // the stored normal.
    return CheckHullContact(t, SlotOf(t, record.tag1First), record.point1, record.point2,
                            Negated(record.normal), record.subIndexFirst);
}

// Unlike the one-sided check this reads no surface flags, and one unchecked body is enough to keep
// the record.
bool ContactCheckTwoSided(const ContactCheckTables& t, const ContactRecord& record)
{
    if (record.tag1First == kEmptyBody || record.tag1Second == kEmptyBody)
        return false;
    if (KindOf(t, record.tag1First) >= kKindNeverChecked || KindOf(t, record.tag1Second) >= kKindNeverChecked)
        return true;
    bool keep = true;
    if (record.kindFirst == uint8_t(ShapeType::ConvexHull))
        keep = CheckHullContact(t, SlotOf(t, record.tag1First), record.point1, record.point2,
                                Negated(record.normal), record.subIndexFirst);
    // For the second body the points swap places and the normal is used as stored. Either side's
    // refusal refuses the record.
    if (record.kindSecond == uint8_t(ShapeType::ConvexHull))
        keep = CheckHullContact(t, SlotOf(t, record.tag1Second), record.point2, record.point1, record.normal,
                                record.subIndexSecond) &&
               keep;
    return keep;
}

// The item is read-only and may be a copy, so a refusal is written to the list by item number.
// Both tags are set because the merge tests both.
void ContactCheckOneSidedItem(void* context, const void* item, uint32_t itemNumber)
{
    const auto& t = *static_cast<const ContactCheckTables*>(context);
    if (!ContactCheckOneSided(t, *static_cast<const ContactRecord*>(item)))
        if (ContactRecord* r = ListRecord(t, itemNumber))
            r->tag1First = r->tag1Second = kEmptyBody;
}

void ContactCheckTwoSidedItem(void* context, const void* item, uint32_t itemNumber)
{
    const auto& t = *static_cast<const ContactCheckTables*>(context);
    if (!ContactCheckTwoSided(t, *static_cast<const ContactRecord*>(item)))
        if (ContactRecord* r = ListRecord(t, itemNumber))
            r->tag1First = r->tag1Second = kEmptyBody;
}

// A k-way merge over the blocks' entries. Each block must already be in ascending body order, or a
// body would end up with several runs. Blocks with bodies {3, 7} and {3, 5} are taken as 3, 3, 5,
// 7 and give three runs.
void MergeContactRuns(void* context, const void* item, uint32_t itemNumber)
{
    (void)itemNumber;
    auto& c = *static_cast<RunMergeContext*>(context);
    const auto& work = *static_cast<const RunMergeItem*>(item);
    if (work.listQ == nullptr || work.countQ == nullptr || work.runTable == nullptr)
        return;
    const uint32_t blockCount = work.runBlocks != nullptr && work.runBlockCount < kContactRunBlockCapacity
                                    ? work.runBlockCount
                                : work.runBlocks != nullptr ? kContactRunBlockCapacity
                                                            : 0;
    // 1: the blocks copied, cursors at their starts.
    std::memcpy(c.blocks, work.runBlocks, sizeof(ContactRunBlock) * blockCount);
    for (uint32_t b = 0; b < blockCount; ++b)
        c.cursors[b] = 0;
    c.recordCount = 0;
    c.runCount = 0;
    // Read before the count is replaced at the end; it bounds every read of the old list.
    const uint32_t qCount = *work.countQ;
    int32_t runBody = 0;
    int32_t runFirst = 0;
    bool open = false;
    // A body whose records were all dropped gets no table entry.
    const auto closeRun = [&c, &runBody, &runFirst, &open]()
    {
        if (open && int32_t(c.recordCount) > runFirst && c.runCount < kRunTableCapacity)
            c.runs[c.runCount++] = ContactRunTableEntry{int16_t(runBody), int16_t(runFirst),
                                                        int16_t(int32_t(c.recordCount) - runFirst), 1};
        open = false;
    };
    for (;;)
    {
        // 2: the smallest body among the blocks' next entries; the first block wins a tie.
        int32_t best = -1;
        for (uint32_t b = 0; b < blockCount; ++b)
        {
            // A count above the block's capacity is cut to it, and a negative one reads as an
            // empty block.
            const int32_t n = c.blocks[b].count < ContactRunBlock::kCapacity ? c.blocks[b].count
                                                                             : ContactRunBlock::kCapacity;
            if (c.cursors[b] >= n)
                continue;
            if (best < 0 ||
                c.blocks[b].entries[c.cursors[b]].body < c.blocks[best].entries[c.cursors[best]].body)
                best = int32_t(b);
        }
        if (best < 0)
            break;
        const ContactRunEntry& entry = c.blocks[best].entries[c.cursors[best]++];
        // 4: a new body closes the previous run.
        if (!open || entry.body != runBody)
        {
            // Must come before runBody and runFirst change, since the lambda captures them by
            // reference.
            closeRun();
            runBody = entry.body;
            runFirst = int32_t(c.recordCount);
            open = true;
        }
        // 3: the entry's records, the empty ones dropped; only records inside Q are read.
        for (int32_t i = 0; i < entry.count; ++i)
        {
            const int32_t index = entry.first + i;
            // An entry crossing the end keeps the part inside: first 14 and count 6 in a list of
            // 16 give records 14 and 15. One starting below 0 is given up whole.
            if (index < 0 || uint32_t(index) >= qCount || c.recordCount >= kContactListQCapacity)
                break;
            const ContactRecord& r = work.listQ[index];
            if (r.tag1First == kEmptyBody && r.tag1Second == kEmptyBody)
                continue;
            c.records[c.recordCount++] = r;
        }
    }
    // 5: the last run, then filler entries to a multiple of 16.
    closeRun();
    // Three runs get 13 fillers, while no runs stay at 0. The fillers' valid of 0 tells readers to
    // skip them.
    while (c.runCount % 16 != 0 && c.runCount < kRunTableCapacity)
        c.runs[c.runCount++] = ContactRunTableEntry{0, 0, 0, 0};
    // 6: the counts, and the merged list and table over the world's.
    *work.countQ = c.recordCount;
    if (work.runCount != nullptr)
        *work.runCount = c.runCount;
    // With nothing kept, the old list and table stay in memory, so readers must go by the counts.
    if (c.recordCount > 0)
    {
        std::memcpy(work.listQ, c.records, sizeof(ContactRecord) * c.recordCount);
        std::memcpy(work.runTable, c.runs, sizeof(ContactRunTableEntry) * c.runCount);
    }
}

void InstallContactProcessJobBodies()
{
    // Jobs 5 and 6 share context and set-up and differ only in the item handler.
    PhysicsJobBody check;
    check.contextBytes = uint32_t(sizeof(ContactCheckTables));
    check.setUp = &SetUpContactCheck;
    check.handleItem = &ContactCheckOneSidedItem;
    InstallPhysicsJobBody(5, check);
    check.handleItem = &ContactCheckTwoSidedItem;
    InstallPhysicsJobBody(6, check);
    // No set-up function here: the handler resets the cursors and counts for each item.
    PhysicsJobBody merge;
    merge.contextBytes = uint32_t(sizeof(RunMergeContext));
    merge.handleItem = &MergeContactRuns;
    InstallPhysicsJobBody(7, merge);
}
