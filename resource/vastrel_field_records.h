#pragma once
#include <cstdint>

#include "resource/vastrel_definition.h"

// Lookups over a data definition's field records that the resource handlers keep beside them.
// A definition's field count is signed; a count below 1 means no fields.

// True when one of the records carries the hash; false for a definition without fields.
bool VastrelHasField(const VastrelFieldRecord* fields, int32_t fieldCount, uint32_t nameHash);
// The record at index, or null outside 0 .. fieldCount - 1.
const VastrelFieldRecord* VastrelFieldAt(const VastrelFieldRecord* fields, int32_t fieldCount, int32_t index);
inline bool VastrelHasField(const VastrelDefinition& definition, uint32_t nameHash)
{
    return VastrelHasField(definition.fields.Get(), definition.fieldCount, nameHash);
}
inline const VastrelFieldRecord* VastrelFieldAt(const VastrelDefinition& definition, int32_t index)
{
    return VastrelFieldAt(definition.fields.Get(), definition.fieldCount, index);
}

// Handler tables of the field types, one per type code; what they hold is the data-definition
// system's.
struct VastrelFieldTypeHandlers;
constexpr uint32_t VastrelHandlerTableCount = 16;

// The low 12 bits of the code pick one of the tables; a code without one (a null entry, or a
// code past the tables) gets the default.
const VastrelFieldTypeHandlers*
VastrelFindFieldTypeHandlers(const VastrelFieldTypeHandlers* const (&tables)[VastrelHandlerTableCount],
                             const VastrelFieldTypeHandlers* defaultTable, uint32_t typeCode);
