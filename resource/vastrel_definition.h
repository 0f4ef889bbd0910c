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
    // Linear search in field order, first match, over a definition read from outside data,
    // resourceSize bytes from this object: null when the name is not defined, or when the records
    // are misaligned or do not all lie in the resource.
    const VastrelFieldRecord* FindField(uint32_t nameHash, uint32_t resourceSize) const;
    const VastrelFieldRecord* FindField(const char* name, uint32_t resourceSize) const;

    uint32_t leading[2];
    Ptr32<const VastrelFieldRecord> fields;
    int32_t fieldCount;

private:
    // The walk itself, once the records are known to lie in the resource.
    const VastrelFieldRecord* FindCheckedField(uint32_t nameHash) const;
};
static_assert(sizeof(VastrelDefinition) == 16);

// The answer of GetFieldType for a name the definition does not hold.
constexpr uint32_t kVastrelNoField = 0xFFFFFFFFu;

class VastrelInstance;

// A reference to an instance or to an entry of one, as data holds it: it resolves to the
// container's data plus the offset. A null container is the shared invalid reference.
struct VastrelReference
{
    Ptr32<const VastrelInstance> container;
    uint32_t offset;

    bool IsValid() const { return bool(container); }
    // Null for the invalid reference or a container without data.
    const uint8_t* Resolve() const;
};
static_assert(sizeof(VastrelReference) == 8);
inline constexpr VastrelReference VastrelInvalidReference = {};

// Where a list instance is held: its state (4 loaded), its reference and a companion word.
struct VastrelListHolder
{
    static constexpr uint32_t kLoaded = 4;

    uint32_t state;
    VastrelReference list;
    uint32_t companion;

    // Forgets the list: the invalid reference and a clear companion word.
    void Reset()
    {
        list = VastrelInvalidReference;
        companion = 0;
    }
};

// The field-name hashes the named accessors read.
namespace VastrelFieldHash
{
inline constexpr uint32_t Vehicle = 0x32FF7D08;
inline constexpr uint32_t Link = 0x58BEB7AF;
inline constexpr uint32_t Vehicles = 0x76A943AB;
inline constexpr uint32_t CopModeText = 0x2D7A5BE5;
inline constexpr uint32_t RacerModeText = 0x10866607;
inline constexpr uint32_t Events = 0xB66F339D;
inline constexpr uint32_t MaxPlayers = 0xD6477D64;
inline constexpr uint32_t ModeId = 0x32D8B2B1;
} // namespace VastrelFieldHash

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

    // Typed reads of single fields by their name hashes (VastrelFieldHash). A field the
    // definition lacks reads 0, a null address or the invalid reference; an element at or past
    // the count reads 0.
    uint32_t GetVehicleId() const { return GetWord(VastrelFieldHash::Vehicle); }
    VastrelReference GetLinkField() const;
    uint32_t GetVehicleEntry(uint32_t index) const { return GetWordElement(VastrelFieldHash::Vehicles, index); }
    uint32_t GetVehicleCount() const { return GetElementCount(VastrelFieldHash::Vehicles); }
    // The field's own address: a text lies at that address plus the field's value.
    const VastrelString* GetCopModeText() const { return GetText(VastrelFieldHash::CopModeText); }
    const VastrelString* GetRacerModeText() const { return GetText(VastrelFieldHash::RacerModeText); }
    uint32_t GetPlaylistEvent(uint32_t index) const { return GetWordElement(VastrelFieldHash::Events, index); }
    uint32_t GetPlaylistEventCount() const { return GetElementCount(VastrelFieldHash::Events); }
    uint32_t GetMaxPlayers() const { return GetWord(VastrelFieldHash::MaxPlayers); }
    uint32_t GetModeId() const { return GetWord(VastrelFieldHash::ModeId); }
    // A 32-bit handle field (element `index` of an array); 0 when absent.
    uint32_t GetHandleField(const char* name, uint32_t index) const { return GetWordElement(name, index); }
    // A two-word reference field; the invalid reference when absent or not of that size.
    VastrelReference GetReferenceField(const char* name, uint32_t index) const;
    // One element of a field: through an indirect array's header (its first element and its own
    // stride), else inline at the field's offset plus the field's stride times the index.
    // Element 0 of a plain field is the field itself.
    uint32_t GetWordElement(const char* name, uint32_t index) const;
    uint8_t GetByteElement(const char* name, uint32_t index) const;
    uint32_t GetWordElement(uint32_t nameHash, uint32_t index) const;
    // The elements of an indirect array, or 1 for a plain field; 0 for a missing one.
    uint32_t GetElementCount(uint32_t nameHash) const;
    // The index-th 48-byte element of the array at the instance data; null without data.
    const uint8_t* GetArrayElement(uint32_t index) const;
    // The first entry of the held list whose id (its word 4) is the id, as {container, entry -
    // container data - the list's offset}; the invalid reference unless the list is loaded.
    static VastrelReference FindEntryById(const VastrelListHolder& holder, uint32_t id);
    // The held list's entry count, and its index-th entry as FindEntryById gives one; 0 and the
    // invalid reference unless the list is loaded (and for an index past the count or an empty
    // table slot).
    static uint32_t GetEntryCount(const VastrelListHolder& holder);
    static VastrelReference GetEntryAt(const VastrelListHolder& holder, uint32_t index);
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
    bool CopyFieldElement(uint32_t nameHash, uint32_t index, void* out, uint32_t outBytes,
                          const VastrelBounds& within) const;

    // Every field's pointers plus delta; with bounds, false when a field, list or pointed record
    // does not lie in them.
    bool FixUpFields(int32_t delta, const VastrelBounds* bounds);

    DovResource::THandle definition;
    Ptr32<uint8_t> data;

private:
    bool Elements(const VastrelFieldRecord& field, uint8_t** elements, uint32_t* count) const;
    bool CopyElementWithin(const VastrelFieldRecord* field, uint32_t index, void* out, uint32_t outBytes,
                           const VastrelBounds& within) const;
    // The accessors' element address: null for a missing field or an index past the count.
    const uint8_t* ElementAddress(const VastrelFieldRecord* field, uint32_t index, uint32_t bytes) const;
    uint32_t GetWord(uint32_t nameHash) const { return GetWordElement(nameHash, 0); }
    const VastrelString* GetText(uint32_t nameHash) const;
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
