#pragma once
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"
#include "resource/resource_type.h"

// Data definitions of the authored game data: a definition lists named, typed fields with their
// byte offsets in an instance's data. Code finds a field by the 32-bit hash of its name
// (StringCrc32) and reads the value at the field's offset.

// Bit of a field's type word that marks a list: the field then holds list headers.
constexpr uint32_t kVastrelListFlag = 0x1000;
constexpr uint32_t kVastrelTypeCodeMask = 0x0FFF;
constexpr uint32_t kVastrelTypeString = 4;
constexpr uint32_t kVastrelTypeWideString = 5;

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

// A 16-bit text field: its own 8-byte record, the text a 32-bit pointer (an offset from the
// instance record until fixed up) and the capacity in units.
struct VastrelWideString
{
    uint32_t text;
    uint32_t capacity;

    char16_t* Text() const { return reinterpret_cast<char16_t*>(uintptr_t(text)); }
};
static_assert(sizeof(VastrelWideString) == 8);

struct VastrelBounds;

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

// The answer of GetFieldType for a name the definition does not hold.
constexpr uint32_t kVastrelNoField = 0xFFFFFFFFu;

// Resource data: the definition's handle (an import) and the field values, 32-bit pointers
// throughout (offsets from the record until resolved).
class VastrelInstance
{
public:
    // The definition and its bytes from the handle on; null without one.
    const VastrelDefinition* GetDefinition(uint32_t* size = nullptr) const;
    const VastrelFieldRecord* FindField(uint32_t nameHash) const;
    const VastrelFieldRecord* FindField(const char* name) const;

    bool HasField(const char* name) const { return FindField(name) != nullptr; }
    bool HasField(uint32_t nameHash) const { return FindField(nameHash) != nullptr; }
    // The type code without the list bit, or kVastrelNoField.
    uint32_t GetFieldType(const char* name) const;
    // A copy of the record; false for an unknown name.
    bool GetFieldRecord(const char* name, VastrelFieldRecord* out) const;
    // {definition entry, offset of the field record in it}; the null handle for an unknown name.
    DovResource::THandle GetField(const char* name) const;
    // The field type's parse of one element (a list: of its first list's elements); refused for an
    // index not below the element count.
    bool ParseField(const char* name, uint32_t index, const char* value);
    // Copies one element of the field's element size.
    bool CopyFieldElement(const char* name, uint32_t index, void* out) const;
    bool CopyFieldElement(uint32_t nameHash, uint32_t index, void* out) const;
    // The same into a record of outBytes: refused unless the field's elements are exactly that
    // size, since the copy takes the size the data gives.
    bool CopyFieldElement(const char* name, uint32_t index, void* out, uint32_t outBytes) const;
    // The same for an instance read from outside data whose fix-up checks never ran: refused as
    // well unless the list header (for a list) and the element lie inside `within`.
    bool CopyFieldElement(const char* name, uint32_t index, void* out, uint32_t outBytes,
                          const VastrelBounds& within) const;

    // Every field's pointers plus delta; with bounds, false when a field, list or pointed record
    // does not lie in them.
    bool FixUpFields(int32_t delta, const VastrelBounds* bounds);

    DovResource::THandle definition;
    Ptr32<uint8_t> data;

private:
    bool Elements(const VastrelFieldRecord& field, uint8_t** elements, uint32_t* count) const;
};
static_assert(sizeof(VastrelInstance) == 12);

constexpr uint32_t VastrelDefinitionTypeId = 18;
constexpr uint32_t VastrelInstanceTypeId = 19;

// Type 18: resolving makes the field-record pointer an address.
class VastrelDefinitionResourceType : public ResourceType
{
public:
    VastrelDefinitionResourceType() { SetInfo(VastrelDefinitionTypeId, 1, "VastrelDefinition", 7); }
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override;
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointers(const ResourceDeltas&, void*) override {}
    void Relocated(const uint32_t*, const uint32_t*, void*, uint32_t) override {}
    void Release(void*) override {}
};

// Type 19: resolving makes the data pointer an address; fixing up adds the record's own address
// to the pointers inside the data; moving adds the distance moved to both.
class VastrelInstanceResourceType : public ResourceType
{
public:
    VastrelInstanceResourceType() { SetInfo(VastrelInstanceTypeId, 1, "VastrelInstance", 7); }
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override;
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointers(const ResourceDeltas&, void*) override {}
    bool FixUp(void* record) override;
    bool FixUpWithin(void* record, uint32_t size) override;
    // A move keeps every walk inside the instance's bytes, as the fix-up did.
    void RelocateWithin(const uint32_t oldBases[4], const uint32_t newBases[4], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[4]) override;
    void RelocatedWithin(const uint32_t oldBases[4], const uint32_t newBases[4], void* record, uint32_t kind,
                         const uint32_t sizes[4]) override;
    void Release(void*) override {}
};
