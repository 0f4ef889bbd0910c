#pragma once
#include <cstdint>

#include "core/memory/relocatable_arena.h"

struct CollisionVolume;
namespace ko
{
struct BitTable;
}

// The collision library's object types in the engine core's arena.
constexpr uint32_t kArenaTypeBitTable = 0x1000F; // "KOOBJECTTYPE_BITTABLE"
constexpr uint32_t kArenaTypeVolume = 0x80001;   // "KOCOBJECTTYPE_VOLUME"

// The bit table holds no pointers: its fix-up does nothing and succeeds.
void RegisterBitTableFixupHandler();
// Its storage handler rewrites the table through a shadow image; release does nothing.
void RegisterBitTableSerialiseHandler();
// The volume's storage handler and its restore handler.
void RegisterVolumeHandlers();

bool SerialiseBitTable(ko::BitTable* table, ko::core::arena::Arena* arena);

// Storage form: the descriptor pointer becomes its type id and an aggregate's contents pointer
// the arena's stored form (32 bits in dimensions element 0).
bool UnfixVolume(CollisionVolume* volume, ko::core::arena::Arena* arena);
// Back: the type id to the descriptor of the type table and the contents reference to a pointer,
// through the arena being built or through a loaded image's reader. A stored type id outside 1
// to 6 leaves a null descriptor and reports false.
bool FixVolume(CollisionVolume* volume, const ko::core::arena::Arena* arena);
bool FixVolume(CollisionVolume* volume, const ko::core::arena::Reader* reader);
