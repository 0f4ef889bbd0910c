/*
 * Turns a stored zone list's offsets into addresses and back, and refuses lists that cannot be
 * walked within their bounds. Before references are moved, the soundness check runs with the base
 * they count from at that moment; the shared walk that follows tests no ranges itself. Loading
 * takes two steps in order: the resolve step moves the references or blanks the header, then the
 * fix-up step checks the result as addresses, so a blanked header fails there. The handler keeps
 * no state between calls; whether a list holds offsets or addresses is known only from the order
 * of calls.
 */
#include "resource/zone_list_type.h"

#include <cstring>
#include <vector>

#include "resource/resource_relocation.h"
#include "resource/zone_list.h"

namespace
{
constexpr uint64_t HeaderBytes = sizeof(ZoneList);

// The offset a reference stands for, when it lies in [HeaderBytes, size - bytes] and is aligned.
bool Reference(uint32_t value, uint64_t base, uint64_t bytes, uint64_t alignment, uint64_t size, uint64_t* offset)
{
    // Tested before the subtraction, since a value below the base would wrap to a huge unsigned
    // offset.
    if (value == 0 || value < base)
        return false;
    const uint64_t at = uint64_t(value) - base;
    // The test at > size comes before size - at is formed, so that difference cannot wrap. With
    // size 100 and 16 bytes wanted, offset 84 passes and 88 fails. When no bytes are wanted, an
    // offset equal to the size passes, so an empty part may sit at the very end.
    if (at < HeaderBytes || at % alignment != 0 || at > size || bytes > size - at)
        return false;
    *offset = at;
    return true;
}

bool Overlaps(uint64_t a, uint64_t aBytes, uint64_t b, uint64_t bBytes)
{
    // The ranges are half open, so neighbours that merely touch do not overlap: for 0 to 16 and 16
    // to 32, the second test is 16 < 16.
    return a < b + bBytes && b < a + aBytes;
}

// The walk shared by fix-up (add) and un-fix (subtract): header first when adding, so cells are
// reached where they now are; last when subtracting, while they are still addresses.
void Move(ZoneList& list, int32_t delta, bool add)
{
    auto moveHeader = [&]() {
        if (add)
        {
            FixPointer(list.pointData, delta);
            FixPointer(list.cells, delta);
            FixPointer(list.neighbourData, delta);
            FixPointer(list.cellWords, delta);
        }
        else
        {
            UnfixPointer(list.pointData, delta);
            UnfixPointer(list.cells, delta);
            UnfixPointer(list.neighbourData, delta);
            UnfixPointer(list.cellWords, delta);
        }
    };
    auto move = [&](auto& pointer) {
        if (add)
            FixPointer(pointer, delta);
        else
            UnfixPointer(pointer, delta);
    };
    if (add)
        moveHeader();
    ZoneCell* cells = list.cells.Get();
    for (uint32_t i = 0; cells != nullptr && i < list.cellCount; ++i)
    {
        ZoneCell& cell = cells[i];
        move(cell.points);
        for (int which = 0; which < 2; ++which)
        {
            Ptr32<ZoneNeighbour>& entries = which == 0 ? cell.neighbours1 : cell.neighbours2;
            const int32_t count = which == 0 ? cell.neighbourCount1 : cell.neighbourCount2;
            if (!entries)
                continue;
            // The entries can be followed only while this reference is an address, so it moves
            // before them when adding and after them when subtracting.
            if (add)
                move(entries);
            ZoneNeighbour* e = entries.Get();
            // A count of zero or less moves no entries, but the list reference itself is still
            // moved.
            for (int32_t k = 0; k < count; ++k)
                move(e[k].cell);
            if (!add)
                move(entries);
        }
    }
    if (!add)
        moveHeader();
}
} // namespace

uint32_t ZoneListResourceType::GetTypeId() const
{
    return ZoneList::kTypeId;
}

// Relies on the per-cell words being the last part of the resource. With the words at offset 240
// and two cells, the size is 240 + 2 * 2 = 244. The sum is 64 bits wide, so a huge cell count
// cannot wrap it to a small size.
uint64_t ZoneListResourceType::StatedSize(const ZoneList& list, uint64_t base)
{
    const uint32_t words = list.cellWords.Raw();
    if (words < base)
        return 0;
    return uint64_t(words) - base + 2ull * list.cellCount;
}

void ZoneListResourceType::GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const
{
    out->Set(0, 16);
    if (record == nullptr)
        return;
    ZoneList list;
    std::memcpy(&list, record, sizeof list);
    const uint64_t size = StatedSize(list, 0);
    // Clamped instead of cut to 32 bits, which could make an oversized list look small.
    out->Set(size < ResourceSizeUnmeetable ? uint32_t(size) : ResourceSizeUnmeetable, 16);
}

bool ZoneListResourceType::IsSound(const void* record, uint32_t size, uint64_t base)
{
    if (record == nullptr || size < HeaderBytes)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(record);
    ZoneList list;
    std::memcpy(&list, bytes, sizeof list);
    // Held in 64 bits so that the products with the cell size below cannot wrap for any stored
    // count.
    const uint64_t n = list.cellCount;
    uint64_t cellsAt = 0, at = 0;
    // This must pass before the loop: it proves that all n cells fit in the record, so the copies
    // below stay inside it. The point and neighbour data are checked for their start alone, as the
    // header gives no count for them; each cell's own references are checked with their lengths
    // later.
    if (!Reference(list.cells.Raw(), base, n * sizeof(ZoneCell), alignof(ZoneCell), size, &cellsAt) ||
        !Reference(list.pointData.Raw(), base, 0, 1, size, &at) ||
        !Reference(list.neighbourData.Raw(), base, 0, 1, size, &at) ||
        !Reference(list.cellWords.Raw(), base, 2 * n, alignof(uint16_t), size, &at))
        return false;
    const uint64_t cellBytes = n * sizeof(ZoneCell);
    // One mark per 4-byte word that holds a neighbour's cell pointer: none may be moved twice.
    std::vector<uint8_t> moved(size / 4 / 8 + 1, 0);
    for (uint64_t i = 0; i < n; ++i)
    {
        ZoneCell cell;
        std::memcpy(&cell, bytes + cellsAt + i * sizeof(ZoneCell), sizeof cell);
        // Points that will be read need a full, aligned range. Without points a null reference is
        // fine, but one that is set would still be moved, so it must at least lie inside.
        if (cell.pointCount > 0)
        {
            if (!Reference(cell.points.Raw(), base, uint64_t(cell.pointCount) * sizeof(ZonePoint), alignof(ZonePoint),
                           size, &at))
                return false;
        }
        else if (cell.points && !Reference(cell.points.Raw(), base, 0, 1, size, &at))
            return false;
        for (int which = 0; which < 2; ++which)
        {
            const uint32_t entries = which == 0 ? cell.neighbours1.Raw() : cell.neighbours2.Raw();
            const int32_t count = which == 0 ? cell.neighbourCount1 : cell.neighbourCount2;
            if (entries == 0)
                continue;
            const uint64_t entryBytes = count > 0 ? uint64_t(count) * sizeof(ZoneNeighbour) : 0;
            uint64_t listAt = 0;
            // The walk writes to entries while it still reads cells. A list lying over the cell
            // array would change counts and references that the walk has yet to use.
            if (!Reference(entries, base, entryBytes, alignof(ZoneNeighbour), size, &listAt) ||
                (entryBytes > 0 && Overlaps(listAt, entryBytes, cellsAt, cellBytes)))
                return false;
            for (int32_t k = 0; k < count; ++k)
            {
                const uint64_t wordAt = listAt + uint64_t(k) * sizeof(ZoneNeighbour);
                // Entry offset 160 is word 40, so its mark is bit 0 of byte 5. A mark already set
                // means that two lists share the entry, and the base would be added to it twice.
                // Null entries are marked as well.
                const uint64_t word = wordAt / 4;
                if (moved[word / 8] & (1u << (word % 8)))
                    return false;
                moved[word / 8] = uint8_t(moved[word / 8] | (1u << (word % 8)));
                uint32_t target = 0;
                std::memcpy(&target, bytes + wordAt, sizeof target);
                if (target == 0)
                    continue;
                // A neighbour is a whole cell of the array.
                if (target < base || uint64_t(target) - base < cellsAt)
                    return false;
                // With the cells at 184 and n = 2, target 212 gives 28, which is cell 1. Target
                // 188 gives 4, inside a cell, and 240 gives 56 / 28 = 2, one past the last; both
                // are refused.
                const uint64_t into = uint64_t(target) - base - cellsAt;
                if (into % sizeof(ZoneCell) != 0 || into / sizeof(ZoneCell) >= n)
                    return false;
            }
        }
    }
    return true;
}

void ZoneListResourceType::ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    if (IsSound(record, size, 0))
    {
        Move(*static_cast<ZoneList*>(record), deltas[0], true);
        return;
    }
    // Refused: an empty header, so any later walk moves nothing and the fix-up fails the load.
    if (record != nullptr && size >= HeaderBytes)
        std::memset(record, 0, HeaderBytes);
}

void ZoneListResourceType::UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    // Here the references are checked as addresses within the record, while deltas[0] is what gets
    // subtracted, so it must be the same base that was added.
    if (IsSound(record, size, reinterpret_cast<uintptr_t>(record)))
        Move(*static_cast<ZoneList*>(record), deltas[0], false);
}

bool ZoneListResourceType::FixUpWithin(void* record, uint32_t size)
{
    // Moves nothing: the references must be addresses by now. The null references of a blanked
    // header are refused here.
    return IsSound(record, size, reinterpret_cast<uintptr_t>(record));
}

void ZoneListResourceType::RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                                          const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                          uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    // Every reference points into the list's own block.
    if (kind != ko::core::MemoryKindMain || record == nullptr)
        return;
    // The record is already at its new place but its references still name the old one, so they
    // are checked against the old base. The unsigned difference becomes a signed delta: from
    // 0x2000 to 0x1000 it is -0x1000.
    const uint32_t oldBase = oldBases[kind];
    if (IsSound(record, sizes[kind], oldBase))
        Move(*static_cast<ZoneList*>(record), int32_t(newBases[kind] - oldBase), true);
}

void* ZoneListResourceType::Copy(void* record, void* destination)
{
    if (record == nullptr || destination == nullptr)
        return nullptr;
    const uint64_t address = reinterpret_cast<uintptr_t>(record);
    ZoneList head;
    std::memcpy(&head, record, sizeof head);
    const uint64_t size = StatedSize(head, address);
    const uint64_t target = reinterpret_cast<uintptr_t>(destination);
    // The size must fit 32 bits before it is narrowed for the soundness check. An unknown size
    // comes back as 0 and fails the first test. Overlap is ruled out because memcpy needs separate
    // ranges.
    if (size < HeaderBytes || size > UINT32_MAX || address + size > platform::LowMemoryLimit ||
        target + size > platform::LowMemoryLimit || Overlaps(address, size, target, size) ||
        !IsSound(record, uint32_t(size), address))
        return nullptr;
    const ResourceDeltas source = {int32_t(address), 0, 0, 0};
    const ResourceDeltas copy = {int32_t(target), 0, 0, 0};
    // The list was found sound over the `size` bytes its header states, in both places.
    Move(*static_cast<ZoneList*>(record), source[0], false);
    // The source holds plain offsets at this moment, so the copied bytes do not depend on its
    // address. Until its own move back below, the source cannot be used as a list.
    std::memcpy(destination, record, size_t(size));
    Move(*static_cast<ZoneList*>(destination), copy[0], true);
    Move(*static_cast<ZoneList*>(record), source[0], true);
    return destination;
}
