#pragma once
#include <cstdint>

#include "platform/ptr32.h"

// Data definitions of the authored game data: a definition lists named, typed fields with their
// byte offsets in an instance's data. Code finds a field by the 32-bit hash of its name
// (StringCrc32) and reads the value at the field's offset. Only the lookups live here so far.

// Bit of a field's type word that marks a list: the field then holds list headers.
constexpr uint32_t kVastrelListFlag = 0x1000;
constexpr uint32_t kVastrelTypeCodeMask = 0x0FFF;
constexpr uint32_t kVastrelTypeString = 4;

struct VastrelFieldRecord
{
    uint32_t nameHash;    // StringCrc32 of the field name
    uint32_t type;        // low 12 bits the type code; kVastrelListFlag for a list
    uint32_t count;       // elements, or list headers for a list
    uint32_t offset;      // byte offset in the instance data
    uint32_t elementSize; // bytes per element
};
static_assert(sizeof(VastrelFieldRecord) == 20);

// What a list field holds, one per list.
struct VastrelListHeader
{
    Ptr32<const uint8_t> elements;
    uint32_t count;
    uint32_t elementSize;
};
static_assert(sizeof(VastrelListHeader) == 12);

// An 8-bit text field: the text lies at the element's own address plus the offset.
struct VastrelString
{
    uint32_t textOffset;
    uint32_t capacity;

    const char* Text() const { return reinterpret_cast<const char*>(this) + textOffset; }
};
static_assert(sizeof(VastrelString) == 8);

// Resource data, resolved in place: two words nothing here reads, the field records and their
// count (signed; none when below 1).
class VastrelDefinition
{
public:
    // Linear search in field order, first match; null when the name is not defined.
    const VastrelFieldRecord* FindField(uint32_t nameHash) const;
    const VastrelFieldRecord* FindField(const char* name) const;
    // The same over a definition read from outside data, resourceSize bytes from this object:
    // null as well when the records are misaligned or do not all lie in the resource.
    const VastrelFieldRecord* FindField(uint32_t nameHash, uint32_t resourceSize) const;
    const VastrelFieldRecord* FindField(const char* name, uint32_t resourceSize) const;

    uint32_t leading[2];
    Ptr32<const VastrelFieldRecord> fields;
    int32_t fieldCount;
};
static_assert(sizeof(VastrelDefinition) == 16);
