/*
 * Two halves of zone streaming around a focus. WorldVisibilitySet brings in the cell table through
 * Load, which is called again until it returns true, and SelectZones then turns a focus and a
 * direction into a list of zones with priorities. WorldZoneStreamer supplies the names and choices
 * its SlotStreamer base asks for through overrides, and keeps handles and a state for each slot as
 * the load and unload callbacks arrive. WorldModule ties them together: it gives the world name,
 * picks the next load and is told when a slot has loaded or begins to unload.
 */
#include "world/world_zone_streaming.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text/bounded_print.h"
#include "core/text/crc.h"
#include "core/text/unique_id.h"
#include "platform/debug_output.h"
#include "resource/loader/loader_messages.h"
#include "world/world_module.h"

namespace
{
constexpr char PvsBundle[] = "pvs.bndl";
constexpr uint32_t PvsTable = 1;
constexpr uint32_t CellTableKind = 1;
constexpr float DistancePriorityScale = 0.0013333333f; // 1 / 750
// With the scale above, distance adds 2 to a priority at the focus, 1 at 750 and 0 at 1500; beyond
// that it subtracts, so 2250 gives -1.
constexpr float DistancePriorityRange = 1500.0f;
} // namespace

// --- Request list -------------------------------------------------------------------------------

int32_t ZoneRequestList::Find(int32_t zone) const
{
    // The result is a position in the parallel arrays, not a priority; a zone listed twice is
    // found at its first entry.
    for (int32_t i = 0; i < count && i < kCapacity; ++i)
        if (zoneId[i] == zone)
            return i;
    return -1;
}

// --- Visibility set -----------------------------------------------------------------------------

void WorldVisibilitySet::Initialise(WorldModule* world)
{
    owner = world;
    loadStep = 0;
    unloadStep = 0;
    loadList.Reset();
    acquireList.Reset();
    unloadList.Reset();
    bundleName[0] = 0;
    cellTable = cellTableCopy = DovResource::THandle();
    currentCellOnly = 0;
    hasLastFocus = 0;
}

bool WorldVisibilitySet::Load()
{
    // loadStep remembers where the last call stopped. A call that has to wait returns false
    // without moving the step, so the next one resumes there and does not submit the same request
    // again.
    switch (loadStep)
    {
    case 0:
    case 1:
        loadStep = 1;
        [[fallthrough]];
    case 2:
    {
        const char* world = owner != nullptr ? owner->worldName : nullptr;
        if (world == nullptr)
            return false;
        // A name cut to fit would name another bundle.
        const int length = std::snprintf(nullptr, 0, "%s/%s", world, PvsBundle);
        // The measured length leaves out the terminator, so 63 is the longest that fits. The slash
        // and bundle name take 9, which leaves 54 characters for the world name.
        if (length < 0 || size_t(length) >= kNameBytes)
        {
            // Step 2 marks that the message has been printed. Later calls come back through this
            // check and stay quiet, yet would go on if the world name had become short enough.
            if (loadStep != 2)
                platform::DebugOutput("WorldVisibilitySet: the world's pvs bundle name is too long\n");
            loadStep = 2;
            return false;
        }
        FormatToBuffer(bundleName, sizeof bundleName, "%s/%s", world, PvsBundle);
        loadCompletion = 0;
        loadList.Reset();
        loadList.AddBundle(bundleName, PvsTable, &loadCompletion, 0);
        loadList.Submit();
        loadStep = 3;
    }
        [[fallthrough]];
    case 3:
        if (Contract::IsPending(loadList.state))
            return false;
        // Emptied before its address is handed to the acquire list, so a handle from an earlier
        // load cannot pass for the new result.
        cellTable = DovResource::THandle();
        acquireList.ResetAndAddByName(owner->worldName, CellTableKind, &cellTable);
        acquireList.Submit();
        loadStep = 4;
        [[fallthrough]];
    case 4:
        if (Contract::IsPending(acquireList.state))
            return false;
        cellTableCopy = cellTable;
        loadStep = 5;
        // Makes Unload ready again. After an earlier load and unload it stands at 2, where Unload
        // would return true without giving the bundle back.
        unloadStep = 0;
        return true;
    default:
        return true;
    }
}

bool WorldVisibilitySet::Unload()
{
    switch (unloadStep)
    {
    case 0:
        // Nothing was ever asked for: nothing to give back.
        if (bundleName[0] == 0)
        {
            unloadStep = 2;
            loadStep = 0;
            return true;
        }
        unloadStatus = 0;
        unloadList.Reset();
        unloadList.AddBundle(bundleName, PvsTable, &unloadStatus);
        unloadList.Submit();
        // Both handles are dropped as soon as the unload is submitted, not when it finishes, so
        // neither refers to the table while its bundle is going away.
        cellTable = cellTableCopy = DovResource::THandle();
        unloadStep = 1;
        [[fallthrough]];
    case 1:
        if (Contract::IsPending(unloadList.state))
            return false;
        unloadStep = 2;
        // Lets the next Load start from the beginning; left at 5, it would report done with no
        // table.
        loadStep = 0;
        return true;
    default:
        return true;
    }
}

const ZoneList* WorldVisibilitySet::GetCellTable() const
{
    // Reads the copy, which Load fills only after the acquire has settled, and not the handle the
    // acquire list is given to write.
    return reinterpret_cast<const ZoneList*>(cellTableCopy.GetData());
}

int32_t WorldVisibilitySet::CellIndexOf(const ZoneCell* cell) const
{
    const ZoneList* list = GetCellTable();
    if (list == nullptr || cell == nullptr)
        return -1;
    // Pointer subtraction, so the cell must be an element of the current table; one kept from
    // before a reload must not be passed in.
    return int32_t(cell - list->cells.Get());
}

int32_t WorldVisibilitySet::FindCell(const KoMathVPU::Vector4& position, const ZoneCell** cellOut,
                                     int32_t* hint) const
{
    const ZoneList* list = GetCellTable();
    const ZoneCell* cell =
        list != nullptr ? ZoneList::FindCell(*list, position.x, position.z, hint != nullptr ? *hint : -1)
                        : nullptr;
    if (cellOut != nullptr)
        *cellOut = cell;
    if (cell == nullptr)
    {
        if (hint != nullptr)
            *hint = -1;
        return -1;
    }
    if (hint != nullptr)
        *hint = CellIndexOf(cell);
    return cell->zoneId;
}

void WorldVisibilitySet::SelectZones(uint32_t reserved, const KoMathVPU::Vector4& focus,
                                     const KoMathVPU::Vector4& direction, int32_t cellHint,
                                     ZoneRequestList& out)
{
    out.reserved = reserved;
    out.count = 0;
    out.cell = nullptr;
    out.cellIndex = -1;
    const ZoneList* list = GetCellTable();
    if (list == nullptr)
        return;
    const ZoneCell* cell = ZoneList::FindCell(*list, focus.x, focus.z, cellHint);
    if (cell == nullptr)
    {
        // Off the table, the cell under the last good focus is used, so the zones stay requested
        // when the focus leaves every cell. Distances below are still measured from the present
        // focus.
        if (hasLastFocus != 0)
            cell = ZoneList::FindCell(*list, lastFocus[0], lastFocus[1], cellHint);
    }
    else
    {
        lastFocus[0] = focus.x;
        lastFocus[1] = focus.z;
        hasLastFocus = 1;
    }
    if (cell == nullptr)
        return;
    out.cell = cell;
    out.cellIndex = CellIndexOf(cell);
    out.zoneId[0] = cell->zoneId;
    out.requestKind[0] = 1;
    out.field2[0] = 1;
    if (currentCellOnly != 0)
    {
        // The neighbours are left out, and with a single entry there is nothing to rank, so its
        // priority is plain 0.
        out.count = 1;
        out.priority[0] = 0.0f;
        return;
    }
    int32_t n = 1;
    auto append = [&](const ZoneNeighbour* entries, int16_t entryCount, uint8_t kind)
    {
        // Index 0 is already taken, so at most 47 neighbours fit. The first list is added before
        // the second, so entries of the second are the first to be lost when space runs out.
        for (int32_t i = 0; entries != nullptr && i < entryCount && n < ZoneRequestList::kCapacity; ++i)
        {
            const ZoneCell* listed = ZoneNeighbour::GetCell(entries[i]);
            if (listed == nullptr)
                continue;
            out.zoneId[n] = listed->zoneId;
            out.requestKind[n] = kind;
            out.field2[n] = ZoneNeighbour::HasFlags(entries[i], 2) ? 1 : 0;
            out.priority[n] = 0.0f;
            ++n;
        }
    };
    append(cell->neighbours1.Get(), cell->neighbourCount1, 1);
    append(cell->neighbours2.Get(), cell->neighbourCount2, 0);
    out.count = n;

    float dx = direction.x, dz = direction.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length > 0.0f)
    {
        dx /= length;
        dz /= length;
    }
    else
    {
        // With no horizontal direction the alignment term becomes 0 for every zone, and the
        // division by zero is avoided.
        dx = dz = 0.0f;
    }
    // With the first values a neighbour reaches at most 2 + 3 + 10 = 15, so the focus cell's own
    // zone at 100 ranks above them all.
    out.priority[0] = cellZonePriority;
    // The listed cells again, in the same order, for their centroids.
    int32_t k = 1;
    // Must skip exactly the entries that append skipped. k advances only for listed cells, and a
    // different test here would give priorities to the wrong zones.
    auto rate = [&](const ZoneNeighbour* entries, int16_t entryCount)
    {
        for (int32_t i = 0; entries != nullptr && i < entryCount && k < n; ++i)
        {
            const ZoneCell* listed = ZoneNeighbour::GetCell(entries[i]);
            if (listed == nullptr)
                continue;
            // A cell without outline points counts as lying at the focus: distance 0 and no
            // alignment, so 11.8 when plain.
            float cx = focus.x, cz = focus.z;
            if (listed->pointCount > 0)
            {
                // The centroid holds the outline's x and z in its first two lanes.
                const KoMathVPU::Vector4 c = ZoneCell::GetCentroid(*listed);
                cx = c.x;
                cz = c.y;
            }
            const float vx = cx - focus.x, vz = cz - focus.z;
            const float dist = std::sqrt(vx * vx + vz * vz);
            float alignment = 0.0f;
            if (dist > 0.0f)
                alignment = std::fmax(0.0f, (vx / dist) * dx + (vz / dist) * dz);
            const float base = out.field2[k] != 0 ? flaggedBase : plainBase;
            // Example: a plain zone 750 away and straight ahead gets 1 + 3 + 9.8 = 13.8, and a
            // flagged one 14.0. The same plain zone behind the focus gets 10.8, as negative
            // alignment is cut to 0.
            out.priority[k] =
                (DistancePriorityRange - dist) * DistancePriorityScale + alignmentWeight * alignment + base;
            ++k;
        }
    };
    rate(cell->neighbours1.Get(), cell->neighbourCount1);
    rate(cell->neighbours2.Get(), cell->neighbourCount2);
}

// --- Zone streamer ------------------------------------------------------------------------------

void WorldZoneStreamer::Construct(WorldModule* world)
{
    owner = world;
    Initialise(requestArray, scratchArray, slotArray, pendingArray, batchArray, kSlots, 1, 1);
    AddKindWord(0);
    AddKindWord(7);
    AddKindWord(0);
    for (int32_t i = 0; i < kSlots; ++i)
    {
        headerHandle[i] = DovResource::THandle();
        collisionHandle[i] = DovResource::THandle();
        zoneSlotState[i] = 0;
    }
    ForgetFailures();
}

void WorldZoneStreamer::ZoneText(uint64_t id, char out[13])
{
    DovCore::UniqueId::ToString(DovCore::UniqueId(id), out);
}

void WorldZoneStreamer::CollisionText(const char* zoneText, char out[20])
{
    // "ABCDEFGH12" becomes "ABCDCOL_12". Text shorter than four characters keeps what it has
    // before the mark, and the copy stops at 19 to leave room for the terminator.
    const size_t length = std::strlen(zoneText);
    const size_t kept = length < 4 ? length : 4;
    std::memcpy(out, zoneText, kept);
    std::memcpy(out + kept, "COL_", 4);
    size_t at = kept + 4;
    for (size_t i = 8; i < length && at < 19; ++i)
        out[at++] = zoneText[i];
    out[at] = 0;
}

void WorldZoneStreamer::GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes],
                                      int32_t* kindIndexOut, uint32_t a, uint32_t b)
{
    *kindIndexOut = 0;
    const char* world = owner != nullptr && owner->worldName != nullptr ? owner->worldName : "";
    // b is the high half, so any b other than 0 puts the number beyond the zone range and gives a
    // district name, in which only a is printed.
    const uint64_t number = (uint64_t(b) << 32) | a;
    if (number < kZoneNames)
    {
        char text[13];
        ZoneText(id, text);
        FormatToBuffer(name, kNameBytes, "%s/%s_GR.bndl", world, text);
        char header[20];
        FormatToBuffer(header, sizeof header, "%s_hdr", text);
        *resourceIdOut = NameHash64(header);
        return;
    }
    FormatToBuffer(name, kNameBytes, "%s/DISTRICT_%d.BNDL", world, int32_t(a));
    *resourceIdOut = NameHash64("");
}

void WorldZoneStreamer::GetExtraResourceId(uint64_t* resourceIdOut, uint32_t k, uint64_t id, uint32_t a,
                                           uint32_t b, int32_t* kindIndexOut)
{
    *resourceIdOut = 0;
    // Id 0 is the answer when there is no extra resource, and the kind index is then left as the
    // caller had it.
    const uint64_t number = (uint64_t(b) << 32) | a;
    if (k != 1 || number >= SlotStreamEntry::kNotifiedNumbers)
        return;
    char text[13];
    ZoneText(id, text);
    char collision[20];
    CollisionText(text, collision);
    *resourceIdOut = NameHash64(collision);
    *kindIndexOut = 1;
}

int32_t WorldZoneStreamer::ChooseLoad(const SlotStreamEntry* candidates, int32_t candidateCount)
{
    return owner != nullptr ? owner->ChooseZoneToLoad(candidates, candidateCount) : -1;
}

int32_t WorldZoneStreamer::ChooseUnload(const SlotStreamEntry* candidates, int32_t candidateCount)
{
    // Only the first candidate is looked at: if it is a district, number 10001 or above, the
    // second is taken instead, whatever that is. An empty list also gives 0, so the result is an
    // index only when there are candidates.
    return candidateCount > 1 && candidates[0].Number() > 10000 ? 1 : 0;
}

void WorldZoneStreamer::OnLoadStarted(int32_t slot)
{
    if (slot >= 0 && slot < kSlots)
        zoneSlotState[slot] = 3;
}

void WorldZoneStreamer::OnLoaded(const SlotCompletion* done, int32_t slot, uint64_t id)
{
    (void)id;
    if (slot < 0 || slot >= kSlots || done == nullptr)
        return;
    // The handles are stored before the owner is told, so it can use them in its callback; the
    // slot turns active only after that call returns.
    headerHandle[slot] = done->handles[0];
    collisionHandle[slot] = done->handles[1];
    if (owner != nullptr)
        owner->OnZoneLoaded(slot);
    zoneSlotState[slot] = 1;
}

void WorldZoneStreamer::OnUnloadStarted(int32_t slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // Set before the owner is told, so during its callback the slot already reads as unloading.
    zoneSlotState[slot] = 2;
    if (owner != nullptr)
        owner->OnZoneUnloadStarted(slot);
}

void WorldZoneStreamer::OnLoadCancelled(int32_t slot, uint64_t id)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // The bundle of a batch that did arrive is given back and may be asked for again.
    const SlotCompletion& done = slot == primarySlot ? completion[0] : completion[1];
    if (loadRequest.state == BundleResourceRequest::StateComplete && done.status == LoadStatusDone)
        return;
    const SlotStreamEntry& entry = slots[slot];
    // An entry is kept once, and when all 32 places are taken further failures are not remembered.
    if (HasFailed(entry) || failedCount >= kFailedCapacity)
        return;
    // Only the first failure since the last ForgetFailures writes the name; later ones leave it
    // alone. The resource id and kind index are needed just for the call.
    if (failedCount == 0)
    {
        uint64_t resourceId = 0;
        int32_t kindIndex = 0;
        GetBundleName(&resourceId, id, failedBundle, &kindIndex, entry.a, entry.b);
    }
    failed[failedCount++] = entry;
}

bool WorldZoneStreamer::HasFailed(const SlotStreamEntry& entry) const
{
    for (int32_t i = 0; i < failedCount; ++i)
        if (failed[i].Matches(entry.id, entry.a, entry.b))
            return true;
    return false;
}

void WorldZoneStreamer::ForgetFailures()
{
    // The count alone decides what HasFailed sees, so old entries may stay in the array; every
    // failed bundle may then be asked for again.
    failedCount = 0;
    failedBundle[0] = 0;
}

void WorldZoneStreamer::OnUnloaded(int32_t slot, uint64_t id)
{
    (void)id;
    if (slot < 0 || slot >= kSlots)
        return;
    headerHandle[slot] = DovResource::THandle();
    collisionHandle[slot] = DovResource::THandle();
    zoneSlotState[slot] = 0;
}
