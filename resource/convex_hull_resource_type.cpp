/*
 * Validates collision hull records when they are loaded and reports the memory one takes. The
 * entry points all work from the size the record's own header claims, where 0 means unusable, and
 * the two fix-ups then let ValidateHullRecord judge the record over that size.
 */
#include "resource/convex_hull_resource_type.h"

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_validation.h"

namespace
{
using ko::collision::ConvexHull;

// RequiredBytes of the record at record, or 0 when its header cannot be read as one.
uint64_t RequiredBytesOf(const void* record)
{
    // Alignment is tested before the cast, since access through a misaligned ConvexHull pointer is
    // undefined.
    if (record == nullptr || reinterpret_cast<uintptr_t>(record) % alignof(ConvexHull) != 0)
        return 0;
    return ConvexHull::RequiredBytes(*static_cast<const ConvexHull*>(record));
}
} // namespace

bool ConvexHullResourceType::FixUp(void* record)
{
    const uint64_t required = RequiredBytesOf(record);
    // The 32-bit limit matches GetMemoryRequirements, which cannot reserve more.
    return required != 0 && required <= UINT32_MAX &&
           ko::collision::ValidateHullRecord(record, size_t(required)) ==
               ko::collision::HullRecordStatus::Valid;
}

bool ConvexHullResourceType::FixUpWithin(void* record, uint32_t heldBytes)
{
    // The header is read only once the bundle is known to hold it.
    if (heldBytes < sizeof(ConvexHull))
        return false;
    const uint64_t required = RequiredBytesOf(record);
    return required != 0 && required <= heldBytes && required <= UINT32_MAX &&
           ko::collision::ValidateHullRecord(record, size_t(required)) ==
               ko::collision::HullRecordStatus::Valid;
}

bool ConvexHullResourceType::GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record)
{
    // Reset first, so that a refusal does not leave an earlier call's sizes in out.
    for (ko::core::MemoryRequirements::Pair& kind : out->kinds)
        kind = {0, 1};
    const uint64_t required = RequiredBytesOf(record);
    if (required == 0 || required > UINT32_MAX)
        return false;
    out->kinds[ko::core::MemoryKindMain] = {uint32_t(required), 16};
    return true;
}
