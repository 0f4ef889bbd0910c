/*
 * Converts volumes and bit tables between live memory and arena storage, and registers the
 * handlers for both types. UnfixVolume flattens a volume and FixVolume revives it, through an
 * arena or a reader; the registered fix-up takes the reader. Reviving looks descriptors up in
 * VolumeTypeTable, so InitVolumeTypes has to run before a volume is restored.
 */
#include "collision/volumes/collision_arena_types.h"

#include "collision/volumes/bit_table.h"
#include "collision/volumes/collision_volume.h"
#include "core/memory/arena_serialiser.h"

#include <cstring>

namespace
{
using ko::core::arena::Arena;
using ko::core::arena::ArenaSerialiser;
using ko::core::arena::Reader;

bool BitTableFixup(void*, Reader*)
{
    return true;
}

bool BitTablePrepare(void* object, Arena* arena)
{
    return SerialiseBitTable(static_cast<ko::BitTable*>(object), arena);
}

void BitTableRelease(void*) {}

bool VolumePrepare(void* object, Arena* arena)
{
    return UnfixVolume(static_cast<CollisionVolume*>(object), arena);
}

bool VolumeFixup(void* object, Reader* reader)
{
    return FixVolume(static_cast<CollisionVolume*>(object), reader);
}

// The descriptor field in storage form holds the type id.
uint32_t StoredTypeId(const CollisionVolume& volume)
{
    uintptr_t word = 0;
    std::memcpy(&word, &volume.type, sizeof(word));
    return uint32_t(word);
}

bool RestoreType(CollisionVolume& volume)
{
    const uint32_t id = StoredTypeId(volume);
    // Id 2 becomes the capsule descriptor, while 0 or 7 becomes null, as does any id while the
    // table is still empty.
    volume.type = (id >= 1 && id < kVolumeTypeCount) ? VolumeTypeTable[id] : nullptr;
    return volume.type != nullptr;
}

uint32_t StoredContents(const CollisionVolume& volume)
{
    uint32_t stored = 0;
    std::memcpy(&stored, &volume.dimensions[0], sizeof(stored));
    return stored;
}
} // namespace

void RegisterBitTableFixupHandler()
{
    ko::core::arena::RegisterType(kArenaTypeBitTable)->fixup = BitTableFixup;
}

void RegisterBitTableSerialiseHandler()
{
    ko::core::arena::SetPrepareHandler(kArenaTypeBitTable, BitTablePrepare)->destroy = BitTableRelease;
}

void RegisterVolumeHandlers()
{
    ko::core::arena::SetPrepareHandler(kArenaTypeVolume, VolumePrepare)->fixup = VolumeFixup;
}

bool SerialiseBitTable(ko::BitTable* table, Arena* arena)
{
    const uint32_t size = ko::BitTable::BlockSize(table->rows, table->columns);
    ArenaSerialiser writer(table, size, arena, false, false);
    writer.WriteWord(&table->rows, table->rows);
    writer.WriteWord(&table->columns, table->columns);
    writer.WriteWord(&table->wordCount, table->wordCount);
    // "m_array"
    writer.WriteWords(table->Words(), table->Words(), table->wordCount);
    writer.Finish();
    writer.Finish();
    writer.Release();
    return true;
}

bool UnfixVolume(CollisionVolume* volume, Arena* arena)
{
    // Taken while type still points at a descriptor. Once the id is stored there, GetTypeId would
    // follow it as an address, so FixVolume must run before the volume is used or unfixed again.
    const uint32_t id = volume->GetTypeId();
    if (id == kVolumeTypeAggregate)
    {
        const uint32_t stored = arena != nullptr ? arena->ToStoredPointer(volume->GetAggregateContents()) : 0;
        // The live pointer spans 8 bytes and the reference fills 4, so without the clear element 1
        // would keep half of an old address.
        std::memset(volume->dimensions, 0, 2 * sizeof(float));
        std::memcpy(&volume->dimensions[0], &stored, sizeof(stored));
    }
    const uintptr_t word = id;
    std::memcpy(&volume->type, &word, sizeof(word));
    return true;
}

bool FixVolume(CollisionVolume* volume, const Arena* arena)
{
    // GetTypeId dereferences the descriptor, so the type is restored first. On failure the
    // dimensions keep their stored form.
    if (!RestoreType(*volume))
        return false;
    if (volume->GetTypeId() == kVolumeTypeAggregate)
    {
        const uint32_t stored = StoredContents(*volume);
        volume->SetAggregateContents(
            static_cast<AggregateContents*>(arena != nullptr ? arena->FromStoredPointer(stored) : nullptr));
    }
    return true;
}

bool FixVolume(CollisionVolume* volume, const Reader* reader)
{
    if (!RestoreType(*volume))
        return false;
    if (volume->GetTypeId() == kVolumeTypeAggregate)
    {
        // Copied out before SetAggregateContents writes the wider pointer over the same bytes. A
        // null reader gives null contents.
        const uint32_t stored = StoredContents(*volume);
        volume->SetAggregateContents(
            static_cast<AggregateContents*>(reader != nullptr ? reader->Resolve(stored) : nullptr));
    }
    return true;
}
