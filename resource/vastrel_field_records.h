#pragma once
#include <cstdint>

// The field records of a data definition and the lookups the resource handlers keep beside
// them. A definition's records are 20 bytes each, the field's 32-bit name hash first; its field
// count is signed and a count below 1 means no fields.

struct VastrelFieldRecord
{
    uint32_t nameHash;    // StringCrc32 of the field name
    uint32_t type;        // low 12 bits the type code; 0x1000 for a list
    uint32_t count;       // elements, or list headers for a list
    uint32_t offset;      // byte offset in the instance data
    uint32_t elementSize; // bytes per element
};
static_assert(sizeof(VastrelFieldRecord) == 20);

// True when one of the records carries the hash; false for a definition without fields.
bool VastrelHasField(const VastrelFieldRecord* fields, int32_t fieldCount, uint32_t nameHash);
// The record at index, or null outside 0 .. fieldCount - 1.
const VastrelFieldRecord* VastrelFieldAt(const VastrelFieldRecord* fields, int32_t fieldCount, int32_t index);

// Handler tables of the field types, one per type code; what they hold is the data-definition
// system's.
struct VastrelFieldTypeHandlers;
constexpr uint32_t VastrelHandlerTableCount = 16;
constexpr uint32_t VastrelTypeCodeBits = 0x0FFF;

// The low 12 bits of the code pick one of the tables; a code without one (a null entry, or a
// code past the tables) gets the default.
const VastrelFieldTypeHandlers*
VastrelFindFieldTypeHandlers(const VastrelFieldTypeHandlers* const (&tables)[VastrelHandlerTableCount],
                             const VastrelFieldTypeHandlers* defaultTable, uint32_t typeCode);
