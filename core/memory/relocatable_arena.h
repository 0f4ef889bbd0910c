#pragma once
#include "core/memory/allocator.h"
#include "core/memory/memory_requirements.h"
#include "platform/ptr32.h"

#include <cstddef>
#include <cstdint>

// The engine core's arena: typed objects written as one image and read back with every pointer
// between them turned into an arena reference and back. Images keep 32-bit pointers, so every
// object of an arena lives below 2 GiB.
namespace ko::core::arena
{
// ---- Image layout ----

struct FileHeader
{
    uint8_t magic[12]; // 0x89 "KO4w32" 0x00 0x0D 0x0A 0x1A 0x0A
    uint8_t zero;
    uint8_t pointerBits; // 0x20
    uint8_t four;
    uint8_t reserved;
    char version[4];  // "454"
    char revision[4]; // "000"
    uint32_t unchecked;
};
static_assert(sizeof(FileHeader) == 28);
static_assert(offsetof(FileHeader, version) == 16 && offsetof(FileHeader, revision) == 20);

// One object of the table; pointer is an arena reference while written.
struct ObjectRecord
{
    uint32_t pointer;
    uint32_t storedPointer;
    uint32_t size;
    uint32_t alignment;
    int32_t typeIndex; // -1 while being built
    uint32_t typeId;
};
static_assert(sizeof(ObjectRecord) == 24);

// {object reference, offset in the object}.
struct SubreferenceEntry
{
    uint32_t objectReference;
    uint32_t offset;
};
static_assert(sizeof(SubreferenceEntry) == 8);

// The record kept beside each subreference: the address it stands for and where it points.
struct SubreferenceRecord
{
    uint32_t address;
    uint32_t objectReference;
    uint32_t offset;
    uint32_t reserved[3];
};
static_assert(sizeof(SubreferenceRecord) == 24);

// The arena object at the start of an image's kind-0 block. Pointer fields are 32 bits wide.
struct ImageArena
{
    FileHeader header;
    uint32_t writtenAddress; // where this object was when the image was written
    uint32_t objectCount;
    Ptr32<ObjectRecord> objects;
    uint32_t typeCount;
    Ptr32<uint32_t> types;
    uint32_t manifest; // offset from the arena while written, address once loaded
    uint32_t subreferenceCount;
    Ptr32<SubreferenceEntry> subreferences;
    uint32_t externalCount; // external arena slots the image refers to (slots 1, 3, 4, ...)
    uint32_t kindBases[4];
};
static_assert(sizeof(ImageArena) == 80);
static_assert(offsetof(ImageArena, writtenAddress) == 28);

// Section manifest head; one 4-byte offset per section follows, relative to the manifest.
struct SectionManifest
{
    uint32_t typeEntry;
    uint32_t count;
    uint32_t entries;
};
static_assert(sizeof(SectionManifest) == 12);

// ---- Object types ----

constexpr uint32_t ObjectTypeNull = 0x0;
constexpr uint32_t ObjectTypeArena = 0x10001;
constexpr uint32_t ObjectTypeRaw = 0x10002;
constexpr uint32_t ObjectTypeSubreference = 0x10003;
constexpr uint32_t ObjectTypeSectionManifest = 0x10004;
constexpr uint32_t ObjectTypeSectionTypes = 0x10005;
constexpr uint32_t ObjectTypeSectionExternalArenas = 0x10006;
constexpr uint32_t ObjectTypeSectionSubreferences = 0x10007;
constexpr uint32_t ObjectTypeSectionAtoms = 0x10008;
constexpr uint32_t ObjectTypeArenaLocalAtomTable = 0x10010;
constexpr uint32_t ObjectTypeBaseResourceStart = 0x10030;
constexpr uint32_t ObjectTypeBaseResourceReservedTo = 0x1003F;

// The name of a known type id, or null.
const char* ObjectTypeName(uint32_t typeId);
uint32_t ObjectTypeNameCount();

// 1 to 16 for the base-resource section ids 0x10030 to 0x1003F, else 0.
uint32_t BaseResourceIndex(uint32_t typeId);

// ---- References ----

constexpr uint32_t ReferenceIndexMask = 0x3FFFFF;
constexpr uint32_t ReferenceSlotShift = 22;
constexpr uint32_t SubreferenceSlot = 2;
constexpr uint32_t SubreferenceFlag = SubreferenceSlot << ReferenceSlotShift; // 0x800000
constexpr uint32_t MaxExternalSlots = 32;

inline uint32_t MakeReference(uint32_t slot, uint32_t index)
{
    return (slot << ReferenceSlotShift) | (index & ReferenceIndexMask);
}
inline uint32_t ReferenceSlot(uint32_t reference)
{
    return reference >> ReferenceSlotShift;
}
inline uint32_t ReferenceIndex(uint32_t reference)
{
    return reference & ReferenceIndexMask;
}

// ---- Header ----

bool IsHeaderCompatible(const void* header);
// Copies the header template to the image and returns the offset of the section manifest that
// follows it (rounded up to 4).
uint32_t InitHeader(void* image);

// ---- Type registry ----

struct Reader;
using RequirementsFunction = MemoryRequirements (*)(const MemoryRequirements& given);
using WriteFunction = bool (*)(void* object, struct Writer* writer);
using FixupFunction = bool (*)(void* object, Reader* reader);
using DestroyFunction = void (*)(void* object);

struct TypeEntry
{
    uint32_t typeId;
    RequirementsFunction requirements;
    WriteFunction write;
    FixupFunction fixup;
    DestroyFunction destroy;
};

// The existing entry, or a new one with the defaults (requirements as given, fix-up true).
TypeEntry* RegisterType(uint32_t typeId);
TypeEntry* FindType(uint32_t typeId);
uint32_t RegisteredTypeCount();

// ---- Hash tables: 32-bit keys, FNV-1 homes, linear probing, back-shift delete ----

uint32_t HashFnv1(uint32_t key);
uint32_t HashFnv1String(const char* text);

constexpr uint32_t HashEmptyKey = 0xFFFFFFFFu;

struct HashSlot
{
    uint32_t key;
    uintptr_t value;
};

class HashTable
{
public:
    // slots must hold size entries; the table clears them.
    void Init(HashSlot* slots, uint32_t size);
    // False when the table is full or the key is the empty key; an existing key is updated.
    bool Insert(uint32_t key, uintptr_t value);
    bool Find(uint32_t key, uintptr_t* value) const;
    bool Remove(uint32_t key);
    uint32_t Count() const { return m_count; }
    uint32_t Home(uint32_t key) const { return HashFnv1(key) % m_size; }

private:
    HashSlot* m_slots = nullptr;
    uint32_t m_size = 0;
    uint32_t m_count = 0;
};

// ---- Global atoms: 16-bit indexes of process-wide names ----

// The index of a name, added when asked; 0xFFFF when absent (or the table is full).
uint16_t AtomFromName(const char* name, bool add);
// Null for an index that names nothing.
const char* AtomName(uint16_t index);

// ---- Arena being built ----

class Arena
{
public:
    explicit Arena(CoreAllocator* allocator);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Appends the object's records: kinds 1 to 3 (those present) as base-resource records, then
    // the main block with the object's own type. False when the table cannot grow.
    bool AddObjectRecords(const MemoryBlocks& blocks, const MemoryRequirements& requirements,
                          uint32_t typeId);
    bool FindObject(uint32_t pointer, uint32_t* index) const;
    bool FindObjectContaining(uint32_t address, uint32_t* index, uint32_t* offset) const;
    bool FindSubreference(uint32_t address, uint32_t* index) const;
    uint32_t ToReference(uint32_t address);
    bool ToReferenceIfKnown(uint32_t address, uint32_t* reference) const;
    // The subreference index OR 0x800000; 0xFFFFFFFF when the tables cannot grow.
    uint32_t AddSubreference(uint32_t address, uint32_t objectReference, uint32_t offset);
    // Slot 1, 3, 4, ... for another arena; 0 when there is no free slot.
    uint32_t AddExternalArena(Arena* arena);
    bool AttachBuffer(const void* data, uint32_t size);

    uint32_t ObjectCount() const { return m_objectCount; }
    const ObjectRecord* Objects() const { return m_objects; }
    uint32_t SubreferenceCount() const { return m_subreferenceCount; }
    uint32_t SubreferenceCapacity() const { return m_subreferenceCapacity; }
    const SubreferenceEntry* Subreferences() const { return m_subreferences; }
    const SubreferenceRecord* SubreferenceRecords() const { return m_subreferenceRecords; }
    uint32_t BufferCount() const { return m_bufferCount; }
    // What serialisers use: the stored form of a pointer field (its arena reference; an address
    // the arena cannot express is stored as 0xFFFFFFFF) and back (null for a reference outside
    // the tables), the byte range a serialisation covered, and the allocator of shadow images.
    uint32_t ToStoredPointer(const void* pointer);
    void* FromStoredPointer(uint32_t stored) const;
    void ReportExtent(const void* base, uint32_t size);
    const void* GetReportedBase() const { return m_reportedBase; }
    uint32_t GetReportedSize() const { return m_reportedSize; }
    CoreAllocator* GetAllocator() const { return m_allocator; }

    // Attached buffers in the order they were attached.
    struct BufferNode
    {
        BufferNode* next;
        uint32_t size;
        void* copy;
        const void* source;
    };
    const BufferNode* Buffers() const { return m_buffers; }
    // The manifest's counter block of the subreference tables, kept current as they change.
    struct SubreferenceCounters
    {
        uint32_t count;
        uint32_t capacity;
        const SubreferenceEntry* entries;
        const SubreferenceRecord* records;
    };
    const SubreferenceCounters& Counters() const { return m_counters; }
    // Calls each typed record's destroy function, from the last record down.
    void ReleaseObjects();

private:
    bool GrowSubreferences(uint32_t needed);
    bool GrowObjects(uint32_t needed);

    CoreAllocator* m_allocator;
    ObjectRecord* m_objects = nullptr;
    uint32_t m_objectCount = 0;
    uint32_t m_objectCapacity = 0;
    SubreferenceEntry* m_subreferences = nullptr;
    SubreferenceRecord* m_subreferenceRecords = nullptr;
    uint32_t m_subreferenceCount = 0;
    uint32_t m_subreferenceCapacity = 0;
    Arena* m_externals[MaxExternalSlots] = {};
    BufferNode* m_buffers = nullptr;
    BufferNode* m_lastBuffer = nullptr;
    uint32_t m_bufferCount = 0;
    SubreferenceCounters m_counters = {};
    const void* m_reportedBase = nullptr;
    uint32_t m_reportedSize = 0;
};

// The type registry entry's handler that readies an object for storage in an arena being built
// (pointer fields to their stored form). Null for types that need nothing.
using PrepareFunction = bool (*)(void* object, Arena* arena);
// Registers (or finds) the type and sets its prepare handler.
TypeEntry* SetPrepareHandler(uint32_t typeId, PrepareFunction prepare);
PrepareFunction FindPrepareHandler(uint32_t typeId);

// ---- Loading ----

// What fix-up functions get: the loaded arena and a checked way to turn references into
// addresses.
struct Reader
{
    ImageArena* arena;
    uint32_t kindSizes[4];
    ImageArena* const* externals; // indexed by slot; slots 0 and 2 unused
    uint32_t externalCount;

    // Null for a reference outside the tables.
    void* Resolve(uint32_t reference) const;
};

enum class LoadResult
{
    Loaded,
    BadHeader,
    BadRecord,    // a record outside its kind block, or with a bad type index or type
    BadReference, // a subreference or section outside the tables
    FixupFailed,
};

// Loads the image whose kind-0 block starts with the arena object. Every record is checked
// before any fix-up runs; on a failure nothing is fixed up. externals are indexed by slot.
LoadResult Load(ImageArena* arena, void* const kindBases[4], const uint32_t kindSizes[4],
                ImageArena* const* externals = nullptr, uint32_t externalCount = 0);
// Calls each typed record's destroy function, from the last record down.
void Release(ImageArena* arena);

// ---- Writing ----

using WriteThree = uint32_t (*)(const void* data, uint32_t size, uint32_t flags);
using WriteFour = uint32_t (*)(const void* data, uint32_t size, uint32_t flags, uintptr_t user);

struct Writer
{
    WriteThree write3 = nullptr;
    WriteFour write4 = nullptr;
    uintptr_t user = 0;
    uint64_t total = 0;

    // Passes the bytes on and counts them.
    uint32_t Write(const void* data, uint32_t size, uint32_t flags);
    // Zero bytes up to the next multiple of alignment of the running total.
    uint32_t Pad(uint32_t alignment);
};

// Running sizes of an image being laid out, kind by kind.
struct SectionLayout
{
    uint32_t size[4] = {};
    uint32_t alignment[4] = {1, 1, 1, 1};

    // Starts a section in a kind (rounded up to 4) and returns its offset.
    uint32_t BeginSection(uint32_t kind);
    void AddTable8(uint32_t kind, uint32_t n) { size[kind] += 8 * n; }
    void AddTable24(uint32_t kind, uint32_t n) { size[kind] += 24 * n; }
};
} // namespace ko::core::arena
