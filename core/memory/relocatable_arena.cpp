/*
 * Keeps groups of objects that can be moved in memory by naming them with 32-bit references: the
 * slot part selects the arena itself, its subreferences or an external arena, and the index part
 * selects a record. While an arena is built, AddObjectRecords fills the object table and
 * ToStoredPointer turns addresses into references. Load takes an image at a new address, checks
 * it, moves its tables and record pointers, then runs the fix-ups of typed objects with a Reader
 * that resolves references. A type has to be registered before an object of that type can load, as
 * its registry entry supplies the fix-up and destroy functions. The type registry and the atom
 * table are process-wide, each behind its own mutex.
 */
#include "core/memory/relocatable_arena.h"
#include "core/math/byte_ranges.h"
#include "core/text/fnv.h"

#include "core/threads/mutex.h"

#include <cstring>
#include <initializer_list>

namespace ko::core::arena
{
namespace
{
struct TypeName
{
    uint32_t id;
    const char* name;
};
// Searched from front to back, so the groups need not be in id order and gaps between ids do no
// harm. Names may repeat under different ids, so a name alone does not identify a type.
const TypeName kTypeNames[] = {
    {0x0, "KOOBJECTTYPE_NULL"},
    {0x10000, "KOOBJECTTYPE_NA"},
    {0x10001, "KOOBJECTTYPE_ARENA"},
    {0x10002, "KOOBJECTTYPE_RAW"},
    {0x10003, "KOOBJECTTYPE_SUBREFERENCE"},
    {0x10004, "KOOBJECTTYPE_SECTIONMANIFEST"},
    {0x10005, "KOOBJECTTYPE_SECTIONTYPES"},
    {0x10006, "KOOBJECTTYPE_SECTIONEXTERNALARENAS"},
    {0x10007, "KOOBJECTTYPE_SECTIONSUBREFERENCES"},
    {0x10008, "KOOBJECTTYPE_SECTIONATOMS"},
    {0x10009, "KOOBJECTTYPE_DEFARENAIMPORTS"},
    {0x1000A, "KOOBJECTTYPE_DEFARENAEXPORTS"},
    {0x1000B, "KOOBJECTTYPE_DEFARENATYPES"},
    {0x1000C, "KOOBJECTTYPE_DEFARENADEFINEDARENAID"},
    {0x1000D, "KOOBJECTTYPE_ATTRIBUTEPACKET"},
    {0x1000E, "KOOBJECTTYPE_ATTRIBUTEPACKET_DELEGATE"},
    {0x1000F, "KOOBJECTTYPE_BITTABLE"},
    {0x10010, "KOOBJECTTYPE_ARENALOCALATOMTABLE"},
    {0x10030, "KOOBJECTTYPE_BASERESOURCE_START"},
    {0x1003F, "KOOBJECTTYPE_BASERESOURCE_RESERVEDTO"},
    {0x70000, "OBJECTTYPE_NA"},
    {0x70001, "OBJECTTYPE_KEYFRAMEANIM"},
    {0x70002, "OBJECTTYPE_SKELETON"},
    {0x70003, "OBJECTTYPE_ANIMATIONSKIN"},
    {0x70004, "OBJECTTYPE_INTERPOLATOR"},
    {0x70005, "OBJECTTYPE_FEATHERINTERPOLATOR"},
    {0x70006, "OBJECTTYPE_ONEBONEIK"},
    {0x70007, "OBJECTTYPE_TWOBONEIK"},
    {0x70008, "OBJECTTYPE_BLENDER"},
    {0x70009, "OBJECTTYPE_WEIGHTEDBLENDER"},
    {0x7000A, "OBJECTTYPE_REMAPPER"},
    {0x7000B, "OBJECTTYPE_SKELETONSINK"},
    {0x7000C, "OBJECTTYPE_SKINSINK"},
    {0x7000D, "OBJECTTYPE_LIGHTSINK"},
    {0x7000E, "OBJECTTYPE_CAMERASINK"},
    {0x7000F, "OBJECTTYPE_SKINMATRIXBUFFER"},
    {0x70010, "OBJECTTYPE_TWEAKCONTROLLER"},
    {0x70011, "OBJECTTYPE_SHADERSINK"},
    {0x80000, "KOCOBJECTTYPE_NA"},
    {0x80001, "KOCOBJECTTYPE_VOLUME"},
    {0x80002, "KOCOBJECTTYPE_SIMPLEMAPPEDARRAY"},
    {0x80003, "KOCOBJECTTYPE_TRIANGLEKDTREEPROCEDURAL"},
    {0x80004, "KOCOBJECTTYPE_KDTREEMAPPEDARRAY"},
    {0x80005, "KOCOBJECTTYPE_BBOX"},
    {0x80006, "KOCOBJECTTYPE_CLUSTEREDMESH"},
    {0x80008, "KOCOBJECTTYPE_OCTREE"},
    {0x20000, "KOGOBJECTTYPE_NA"},
    {0x20001, "KOGOBJECTTYPE_CAMERA"},
    {0x20002, "KOGOBJECTTYPE_PALETTE"},
    {0x20003, "KOGOBJECTTYPE_RASTER"},
    {0x20004, "KOGOBJECTTYPE_VDES"},
    {0x20005, "KOGOBJECTTYPE_VBUF"},
    {0x20006, "KOGOBJECTTYPE_IDES"},
    {0x20007, "KOGOBJECTTYPE_IBUF"},
    {0x20008, "KOGOBJECTTYPE_LIGHT"},
    {0x20009, "KOGOBJECTTYPE_MESH"},
    {0x2000A, "KOGOBJECTTYPE_SHADER"},
    {0x2000B, "KOGOBJECTTYPE_COMPILEDSTATE"},
    {0x2000C, "KOGOBJECTTYPE_RENDEROBJECT"},
    {0x2000D, "KOGOBJECTTYPE_GSDATA"},
    {0x2007F, "KOGOBJECTTYPE_UPDATELOCATOR"},
    {0x2000E, "KOGOBJECTTYPE_VERTEXSHADER"},
    {0x2000F, "KOGOBJECTTYPE_VERTEXDATA"},
    {0x20010, "KOGOBJECTTYPE_INDEXDATA"},
    {0x20011, "KOGOBJECTTYPE_RASTERDATA"},
    {0x20012, "KOGOBJECTTYPE_BUILDSTATE"},
    {0x20013, "KOGOBJECTTYPE_PIXELSHADER"},
    {0x20015, "KOGOBJECTTYPE_PROFILEMESH"},
    {0x20016, "KOGOBJECTTYPE_DESIGNVIEWOBJECT"},
    {0x20017, "KOGOBJECTTYPE_PROFILERENDEROBJECT"},
    {0x20018, "KOGOBJECTTYPE_IMAGE"},
    {0x20019, "KOGOBJECTTYPE_RENDEROBJECTCONTAINER"},
    {0x2001A, "KOGOBJECTTYPE_MESHCOMPILEDSTATELINK"},
    {0x2001B, "KOGOBJECTTYPE_SHADERCODE"},
    {0x20020, "KOGOBJECTTYPE_FONT"},
    {0x20021, "KOGOBJECTTYPE_GLYPHTABLE"},
    {0x20022, "KOGOBJECTTYPE_KERNTABLE"},
    {0x20023, "KOGOBJECTTYPE_PAGETABLE"},
    {0x20024, "KOGOBJECTTYPE_RASTERTEXTURE"},
    {0x20025, "KOGOBJECTTYPE_FACENAME"},
    {0x40000, "OBJECTTYPE_NA"},
    {0x40001, "OBJECTTYPE_PART"},
    {0x40002, "OBJECTTYPE_PARTDEFINITION"},
    {0x40003, "OBJECTTYPE_JOINTEDPAIR"},
    {0x40004, "OBJECTTYPE_JOINTLIMIT"},
    {0x40005, "OBJECTTYPE_JOINTSKELETON"},
    {0x40006, "OBJECTTYPE_ASSEMBLY"},
    {0x40007, "OBJECTTYPE_ASSEMBLYDEFINITION"},
};

// InitHeader copies this whole and IsHeaderCompatible compares against its magic, so a change here
// alters what is written and what is accepted together. The other fields are compared with
// literals in IsHeaderCompatible and have to be kept in step by hand.
constexpr FileHeader kHeaderTemplate = {
    {0x89, 'K', 'O', '4', 'w', '3', '2', 0x00, 0x0D, 0x0A, 0x1A, 0x0A}, 0, 0x20, 4, 0, "454", "000", 0};

// Works by mask, so the alignment must be a power of two: 13 with alignment 4 gives (13 + 3) & ~3
// = 16, and 16 stays 16. An alignment of 0 or 1 returns the value as it is.
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value;
}

// Keeps the low 32 bits only. The callers check platform::FitsPtr32 first, so nothing is lost by
// the cast.
uint32_t Address(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

// ---- Type registry: process-wide, made on first use ----

constexpr uint32_t MaxTypes = 256;
// Entries sit in a fixed array and are never removed or moved, so a TypeEntry pointer handed out
// stays valid after the lock is released.
struct Registry
{
    Mutex lock;
    TypeEntry entries[MaxTypes];
    uint32_t count = 0;
};

// Default for a new type: the memory an object needs is taken to be just what it was given.
MemoryRequirements SameRequirements(const MemoryRequirements& given)
{
    return given;
}
// Default fix-up for types that hold no references to resolve: it changes nothing and lets Load go
// on.
bool FixupSucceeds(void*, Reader*)
{
    return true;
}
// Reports success without producing bytes, so a section that uses it adds nothing of its own to
// the output.
bool WriteNothing(void*, Writer*)
{
    return true;
}
// Finds or appends, so registering an id twice gives back the first entry with whatever functions
// were set on it since. Returns null once MaxTypes ids are in use. The caller must hold the
// registry lock.
TypeEntry* AddEntry(Registry& r, uint32_t typeId)
{
    for (uint32_t i = 0; i < r.count; ++i)
        if (r.entries[i].typeId == typeId)
            return &r.entries[i];
    if (r.count >= MaxTypes)
        return nullptr;
    // A new entry is usable at once: it has default requirements and a fix-up that succeeds, while
    // the null members mean there is nothing to call.
    TypeEntry* e = &r.entries[r.count++];
    *e = TypeEntry{typeId, SameRequirements, nullptr, FixupSucceeds, nullptr};
    return e;
}

// The lock is held only for the one-time setup and is released on return, so callers take it again
// for their own search or append.
Registry& GetRegistry()
{
    static Registry registry;
    static bool initialised = false;
    AutoMutex hold(registry.lock);
    if (!initialised)
    {
        // AddEntry is called directly because RegisterType would come back into this function
        // while the lock is held. Its result needs no null test here: the table is still empty and
        // five entries fit easily.
        initialised = true;
        // The arena's own sections.
        for (uint32_t id :
             {ObjectTypeSectionManifest, ObjectTypeSectionTypes, ObjectTypeSectionExternalArenas,
              ObjectTypeSectionSubreferences, ObjectTypeSectionAtoms})
            AddEntry(registry, id)->write = WriteNothing;
        // The arena-local atom table is not built, so its type stays unregistered: an image
        // holding one is refused rather than fixed up with another record's layout.
    }
    return registry;
}
} // namespace

// Returns null for an id that is not in the table. The names serve for display only; whether a
// type can be loaded depends on the registry, not on this list.
const char* ObjectTypeName(uint32_t typeId)
{
    for (const TypeName& t : kTypeNames)
        if (t.id == typeId)
            return t.name;
    return nullptr;
}

uint32_t ObjectTypeNameCount()
{
    return uint32_t(sizeof(kTypeNames) / sizeof(kTypeNames[0]));
}

// Maps the base-resource range to 1 and up, leaving 0 free to mean "not a base resource". The
// first id of the range gives 1 and the third gives 3. The range is wider than the number of
// memory kinds, so callers must still check the index before using it on a kind array.
uint32_t BaseResourceIndex(uint32_t typeId)
{
    if (typeId < ObjectTypeBaseResourceStart || typeId > ObjectTypeBaseResourceReservedTo)
        return 0;
    return typeId - (ObjectTypeBaseResourceStart - 1);
}

// Identity fields must match exactly, while the version is judged more loosely. For example "453"
// with any revision passes, "454" with "000" passes, and "454" with "001" is refused.
bool IsHeaderCompatible(const void* header)
{
    if (!header)
        return false;
    const auto* h = static_cast<const FileHeader*>(header);
    if (std::memcmp(h->magic, kHeaderTemplate.magic, sizeof(h->magic)) != 0 || h->zero != 0 ||
        h->pointerBits != 0x20 || h->four != 4)
        return false;
    // As the format has always been read: another version passes, and version "454" needs a
    // revision at or below "000".
    char version[5] = {};
    // The header fields are four bytes wide and may lack a terminator. The fifth, zeroed byte ends
    // the copies, so strcmp cannot run past them.
    char revision[5] = {};
    std::memcpy(version, h->version, 4);
    std::memcpy(revision, h->revision, 4);
    return std::strcmp(version, "454") != 0 || std::strcmp(revision, "000") <= 0;
}

// With a null image nothing is written and only the size is returned, so the same call serves to
// measure and to write. The result is rounded up to 4, ready for the next field to follow.
uint32_t InitHeader(void* image)
{
    if (image)
        std::memcpy(image, &kHeaderTemplate, sizeof(kHeaderTemplate));
    return AlignUp(uint32_t(sizeof(FileHeader)), 4);
}

// The lock covers the search and the append but not what the caller then sets on the returned
// entry. Null means the registry is full.
TypeEntry* RegisterType(uint32_t typeId)
{
    Registry& r = GetRegistry();
    AutoMutex hold(r.lock);
    return AddEntry(r, typeId);
}

// Unlike RegisterType this never adds an entry. Load relies on the null result to refuse objects
// of unknown types.
TypeEntry* FindType(uint32_t typeId)
{
    Registry& r = GetRegistry();
    AutoMutex hold(r.lock);
    for (uint32_t i = 0; i < r.count; ++i)
        if (r.entries[i].typeId == typeId)
            return &r.entries[i];
    return nullptr;
}

uint32_t RegisteredTypeCount()
{
    Registry& r = GetRegistry();
    AutoMutex hold(r.lock);
    return r.count;
}

// ---- Hashes and hash tables ----

uint32_t HashFnv1(uint32_t key)
{
    return ko::core::HashFnv1(key, ko::core::Fnv1OffsetBasis);
}

uint32_t HashFnv1String(const char* text)
{
    return ko::core::HashFnv1String(text, ko::core::Fnv1OffsetBasis);
}

// The slots belong to the caller and must outlive the table. A null array forces the size to 0,
// which makes every later insert, find and remove return false without touching memory.
void HashTable::Init(HashSlot* slots, uint32_t size)
{
    m_slots = slots;
    m_size = slots ? size : 0;
    m_count = 0;
    for (uint32_t i = 0; i < m_size; ++i)
        m_slots[i] = HashSlot{HashEmptyKey, 0};
}

// Open addressing with linear probing: the search starts at the key's home slot and wraps at the
// end. An existing key gets its value replaced and the count stays the same. HashEmptyKey marks
// free slots, so it can never be stored as a key. A full table still accepts an update but refuses
// a new key.
bool HashTable::Insert(uint32_t key, uintptr_t value)
{
    if (m_size == 0 || key == HashEmptyKey)
        return false;
    uint32_t i = Home(key);
    for (uint32_t n = 0; n < m_size; ++n, i = (i + 1) % m_size)
    {
        if (m_slots[i].key == key)
        {
            m_slots[i].value = value;
            return true;
        }
        // Reaching a free slot proves the key is absent, because Remove leaves no gaps inside a
        // run. The new entry can therefore go here without looking further.
        if (m_slots[i].key == HashEmptyKey)
        {
            m_slots[i] = HashSlot{key, value};
            ++m_count;
            return true;
        }
    }
    return false;
}

// Stops at the first free slot, or after one full turn when the table has none. The value pointer
// may be null when only presence matters.
bool HashTable::Find(uint32_t key, uintptr_t* value) const
{
    if (m_size == 0 || key == HashEmptyKey)
        return false;
    uint32_t i = Home(key);
    for (uint32_t n = 0; n < m_size && m_slots[i].key != HashEmptyKey; ++n, i = (i + 1) % m_size)
        if (m_slots[i].key == key)
        {
            if (value)
                *value = m_slots[i].value;
            return true;
        }
    return false;
}

// Finds the key, then closes the gap it leaves instead of marking it deleted. Insert and Find both
// depend on this, since they take a free slot as the end of a run.
bool HashTable::Remove(uint32_t key)
{
    if (m_size == 0 || key == HashEmptyKey)
        return false;
    uint32_t hole = Home(key);
    uint32_t n = 0;
    for (; n < m_size; ++n, hole = (hole + 1) % m_size)
    {
        if (m_slots[hole].key == HashEmptyKey)
            return false;
        if (m_slots[hole].key == key)
            break;
    }
    if (n == m_size)
        return false;
    // Back-shift: every later entry of the run whose home does not lie in (hole, j] moves into
    // the hole, so no probe run is ever broken.
    uint32_t j = hole;
    for (;;)
    {
        // A free slot ends the run. In a table without free slots, coming back round to the hole
        // ends the walk instead.
        j = (j + 1) % m_size;
        if (m_slots[j].key == HashEmptyKey || j == hole)
            break;
        const uint32_t home = Home(m_slots[j].key);
        // The second form handles a range that wraps. With 8 slots, hole 6 and j 1, the range (6,
        // 1] is 7, 0, 1: an entry with home 7 stays, while one with home 5 moves to slot 6, as a
        // search from 5 would otherwise stop at the hole.
        const bool homeInGap = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (homeInGap)
            continue;
        m_slots[hole] = m_slots[j];
        hole = j;
    }
    // Only the last hole is cleared: each earlier one was filled by the entry moved into it.
    m_slots[hole] = HashSlot{HashEmptyKey, 0};
    --m_count;
    return true;
}

// ---- Global atoms ----

namespace
{
constexpr uint32_t MaxAtoms = 4096;
constexpr uint32_t AtomStorage = 64 * 1024;
// Names lie end to end in one text block, each with its terminator, and offsets[i] says where atom
// i starts. Adding "ab" and then "cde" gives offsets 0 and 3 and leaves used at 7. Nothing is
// removed, so indices and name pointers stay valid for the life of the process.
struct AtomTable
{
    Mutex lock;
    uint32_t offsets[MaxAtoms];
    uint32_t count = 0;
    uint32_t used = 0;
    char text[AtomStorage];
};
AtomTable& Atoms()
{
    static AtomTable table;
    return table;
}
} // namespace

// The same text always gives the same index, because the search comes before any addition. With
// add false this is a pure lookup. A null name, an unknown name that may not be added and a full
// table all give 0xFFFF.
uint16_t AtomFromName(const char* name, bool add)
{
    if (!name)
        return 0xFFFF;
    AtomTable& t = Atoms();
    AutoMutex hold(t.lock);
    for (uint32_t i = 0; i < t.count; ++i)
        if (std::strcmp(t.text + t.offsets[i], name) == 0)
            return uint16_t(i);
    // The terminator is counted too, so that the stored text can be compared and returned as a C
    // string in place.
    const uint32_t length = uint32_t(std::strlen(name)) + 1;
    // 0xFFFF means "none", so the last index is never handed out.
    if (!add || t.count >= MaxAtoms || t.count >= 0xFFFF || t.used + length > AtomStorage)
        return 0xFFFF;
    std::memcpy(t.text + t.used, name, length);
    t.offsets[t.count] = t.used;
    t.used += length;
    return uint16_t(t.count++);
}

// The "none" value 0xFFFF needs no test of its own: it is above any count the table can reach, so
// it yields null like any other unused index.
const char* AtomName(uint16_t index)
{
    AtomTable& t = Atoms();
    AutoMutex hold(t.lock);
    return index < t.count ? t.text + t.offsets[index] : nullptr;
}

// ---- Arena being built ----

Arena::Arena(CoreAllocator* allocator) : m_allocator(allocator)
{
    // A new arena reserves 16 subreferences.
    GrowSubreferences(16);
}

// Frees the tables and the attached buffers only. The objects that the records point to are not
// destroyed here, so ReleaseObjects has to run before this if their destroy functions are wanted.
// External arenas are not owned and are left alone.
Arena::~Arena()
{
    auto free = [&](void* p)
    {
        if (p && m_allocator)
            m_allocator->FreeBlocks(MemoryBlocks{{p, nullptr, nullptr, nullptr}});
    };
    free(m_objects);
    free(m_subreferences);
    free(m_subreferenceRecords);
    while (BufferNode* node = m_buffers)
    {
        // The list head moves on before the node is freed, since the next pointer lives inside
        // that node.
        m_buffers = node->next;
        free(node->copy);
        free(node);
    }
}

// Starts at 16 records and doubles, or goes straight to the needed count if that is larger. If the
// allocation fails, the old table and its capacity are untouched. Growth moves the records, so a
// pointer or reference to one must not be kept across a call that adds objects.
bool Arena::GrowObjects(uint32_t needed)
{
    if (needed <= m_objectCapacity)
        return true;
    uint32_t capacity = m_objectCapacity ? m_objectCapacity * 2 : 16;
    if (capacity < needed)
        capacity = needed;
    MemoryRequirements req = {{{capacity * uint32_t(sizeof(ObjectRecord)), 4}, {0, 1}, {0, 1}, {0, 1}}};
    MemoryBlocks blocks = {};
    if (!m_allocator || !m_allocator->AllocateBlocks(&blocks, &req, "ko::core::arena::Arena") ||
        !blocks.blocks[0])
        return false;
    if (m_objects)
    {
        std::memcpy(blocks.blocks[0], m_objects, m_objectCount * sizeof(ObjectRecord));
        m_allocator->FreeBlocks(MemoryBlocks{{m_objects, nullptr, nullptr, nullptr}});
    }
    m_objects = static_cast<ObjectRecord*>(blocks.blocks[0]);
    m_objectCapacity = capacity;
    return true;
}

// Two parallel tables grow together and share one index: the short entries hold what an image
// needs, and the longer records also hold the address for lookups while building.
bool Arena::GrowSubreferences(uint32_t needed)
{
    // The tables grow as soon as the needed count reaches the capacity.
    if (needed < m_subreferenceCapacity)
        return true;
    // With capacity 16, needing 15 returns early above, while needing 16 doubles to 32. A capacity
    // of 0, after a failed first attempt, starts again from the needed count.
    const uint32_t capacity =
        m_subreferenceCapacity == 0
            ? needed
            : (needed >= 2 * m_subreferenceCapacity ? needed : 2 * m_subreferenceCapacity);
    MemoryRequirements small = {{{capacity * 8, 4}, {0, 1}, {0, 1}, {0, 1}}};
    MemoryRequirements large = {{{capacity * 24, 4}, {0, 1}, {0, 1}, {0, 1}}};
    MemoryBlocks a = {};
    MemoryBlocks b = {};
    if (!m_allocator || !m_allocator->AllocateBlocks(&a, &small, "ko::core::arena::Subreferences") ||
        !a.blocks[0])
        return false;
    // Neither table is replaced until both new blocks exist. If the second allocation fails the
    // first is given back, so the two capacities can never differ.
    if (!m_allocator->AllocateBlocks(&b, &large, "ko::core::arena::Subreferences") || !b.blocks[0])
    {
        m_allocator->FreeBlocks(a);
        return false;
    }
    if (m_subreferences)
    {
        std::memcpy(a.blocks[0], m_subreferences, m_subreferenceCount * sizeof(SubreferenceEntry));
        std::memcpy(b.blocks[0], m_subreferenceRecords, m_subreferenceCount * sizeof(SubreferenceRecord));
        m_allocator->FreeBlocks(MemoryBlocks{{m_subreferences, nullptr, nullptr, nullptr}});
        m_allocator->FreeBlocks(MemoryBlocks{{m_subreferenceRecords, nullptr, nullptr, nullptr}});
    }
    m_subreferences = static_cast<SubreferenceEntry*>(a.blocks[0]);
    m_subreferenceRecords = static_cast<SubreferenceRecord*>(b.blocks[0]);
    m_subreferenceCapacity = capacity;
    // m_counters repeats the counts and table addresses, so it must be refreshed whenever a table
    // moves or the count changes.
    m_counters = SubreferenceCounters{m_subreferenceCount, m_subreferenceCapacity, m_subreferences,
                                      m_subreferenceRecords};
    return true;
}

// Adds one record for each block present. Room for the main block is counted even if it is null,
// which at worst reserves one record too many.
bool Arena::AddObjectRecords(const MemoryBlocks& blocks, const MemoryRequirements& requirements,
                             uint32_t typeId)
{
    uint32_t records = 1;
    for (uint32_t k = 1; k < MemoryKindCount; ++k)
        if (blocks.blocks[k])
            ++records;
    if (!GrowObjects(m_objectCount + records))
        return false;
    // All addresses are checked before the first record is written, so a block above the 32-bit
    // range leaves the object count as it was.
    for (uint32_t k = 0; k < MemoryKindCount; ++k)
        if (blocks.blocks[k] && !platform::FitsPtr32(blocks.blocks[k]))
            return false;
    // Kinds 1 to 3 first, as base-resource records, then the main block.
    for (uint32_t k = 1; k <= MemoryKindCount; ++k)
    {
        // k runs from 1 to 4 and the remainder turns it into 1, 2, 3, 0, which puts the main block
        // last.
        const uint32_t kind = k % MemoryKindCount;
        if (!blocks.blocks[kind])
            continue;
        ObjectRecord& r = m_objects[m_objectCount++];
        r.pointer = Address(blocks.blocks[kind]);
        r.storedPointer = 0;
        r.size = requirements.kinds[kind].size;
        r.alignment = requirements.kinds[kind].alignment;
        r.typeIndex = -1;
        // This is the reverse of BaseResourceIndex: kind 1 gets the first base-resource id, kind 3
        // the third. The caller's type id goes on the main block only.
        r.typeId = kind == 0 ? typeId : ObjectTypeBaseResourceStart + kind - 1;
    }
    return true;
}

// Matches only the exact start of an object. The index output may be null.
bool Arena::FindObject(uint32_t pointer, uint32_t* index) const
{
    for (uint32_t i = 0; i < m_objectCount; ++i)
        if (m_objects[i].pointer == pointer)
        {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

// The end is computed in 64 bits so an object that reaches the top of the address range does not
// wrap. For an object at 0x1000 of size 0x20, address 0x101F matches with offset 0x1F and 0x1020
// does not. An object of size 0 contains nothing.
bool Arena::FindObjectContaining(uint32_t address, uint32_t* index, uint32_t* offset) const
{
    for (uint32_t i = 0; i < m_objectCount; ++i)
    {
        const ObjectRecord& r = m_objects[i];
        // One past the end is not inside.
        if (r.pointer <= address && uint64_t(address) < uint64_t(r.pointer) + r.size)
        {
            if (index)
                *index = i;
            if (offset)
                *offset = address - r.pointer;
            return true;
        }
    }
    return false;
}

bool Arena::FindSubreference(uint32_t address, uint32_t* index) const
{
    for (uint32_t i = 0; i < m_subreferenceCount; ++i)
        if (m_subreferenceRecords[i].address == address)
        {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

// Does not look for an existing entry, so callers search first if they want one subreference per
// address. The object reference may name an object of this arena or of an external one. Returns
// 0xFFFFFFFF on failure.
uint32_t Arena::AddSubreference(uint32_t address, uint32_t objectReference, uint32_t offset)
{
    // The index must fit in the low bits of a reference, beside the slot flag, which is why the
    // mask limits the count as well as memory.
    if (m_subreferenceCount >= ReferenceIndexMask || !GrowSubreferences(m_subreferenceCount + 1))
        return 0xFFFFFFFFu;
    const uint32_t i = m_subreferenceCount++;
    m_subreferences[i] = SubreferenceEntry{objectReference, offset};
    m_subreferenceRecords[i] = SubreferenceRecord{address, objectReference, offset, {0, 0, 0}};
    m_counters = SubreferenceCounters{m_subreferenceCount, m_subreferenceCapacity, m_subreferences,
                                      m_subreferenceRecords};
    return i | SubreferenceFlag;
}

// Slot 0 means the arena itself and SubreferenceSlot is taken, so neither is handed out; 0 can
// therefore report that no slot is free. The slot becomes part of stored references, so the
// externals given to Load must be in the same slots. The pointer is kept, not the arena's
// contents.
uint32_t Arena::AddExternalArena(Arena* arena)
{
    for (uint32_t slot = 1; slot < MaxExternalSlots; ++slot)
    {
        if (slot == SubreferenceSlot)
            continue;
        if (!m_externals[slot])
        {
            m_externals[slot] = arena;
            return slot;
        }
    }
    return 0;
}

// Tries the cheapest exact answers first and adds a subreference only when the address lies inside
// an object rather than at its start. An address that belongs to no known object comes back
// unchanged, as it does when the subreference tables cannot grow.
uint32_t Arena::ToReference(uint32_t address)
{
    uint32_t index = 0;
    uint32_t offset = 0;
    if (FindObject(address, &index))
        return index;
    if (FindSubreference(address, &index))
        return index | SubreferenceFlag;
    // Comes after the two exact searches: an object also contains its own start, and an address
    // seen before would otherwise get a second entry.
    if (FindObjectContaining(address, &index, &offset))
    {
        const uint32_t r = AddSubreference(address, index, offset);
        return r == 0xFFFFFFFFu ? address : r;
    }
    // All external arenas are tried for an exact start before any is tried for containment, so a
    // plain external reference is preferred to a new subreference.
    for (uint32_t k = 1; k < MaxExternalSlots; ++k)
        if (k != SubreferenceSlot && m_externals[k] && m_externals[k]->FindObject(address, &index))
            return MakeReference(k, index);
    for (uint32_t k = 1; k < MaxExternalSlots; ++k)
        if (k != SubreferenceSlot && m_externals[k] &&
            m_externals[k]->FindObjectContaining(address, &index, &offset))
        {
            const uint32_t r = AddSubreference(address, MakeReference(k, index), offset);
            return r == 0xFFFFFFFFu ? address : r;
        }
    return address;
}

// Makes the same exact searches as ToReference but changes nothing and reports failure by its
// result. When it returns false the output is left as it was.
bool Arena::ToReferenceIfKnown(uint32_t address, uint32_t* reference) const
{
    uint32_t index = 0;
    if (FindObject(address, &index))
    {
        *reference = index;
        return true;
    }
    if (FindSubreference(address, &index))
    {
        *reference = index | SubreferenceFlag;
        return true;
    }
    for (uint32_t k = 1; k < MaxExternalSlots; ++k)
    {
        if (k == SubreferenceSlot || !m_externals[k])
            continue;
        // Only an external object has a reference of its own; an address inside one would need
        // a subreference of this arena, which is found above once ToReference has added it.
        if (m_externals[k]->FindObject(address, &index))
        {
            *reference = MakeReference(k, index);
            return true;
        }
    }
    return false;
}

// Stores a private copy, so later changes to the caller's data are not seen, and also notes the
// original address. A null pointer is accepted only with size 0.
bool Arena::AttachBuffer(const void* data, uint32_t size)
{
    if (!m_allocator || (!data && size))
        return false;
    MemoryRequirements copyReq = {{{size, 1}, {0, 1}, {0, 1}, {0, 1}}};
    // The node holds real pointers, so it takes their alignment.
    MemoryRequirements nodeReq = {
        {{uint32_t(sizeof(BufferNode)), uint32_t(alignof(BufferNode))}, {0, 1}, {0, 1}, {0, 1}}};
    MemoryBlocks copy = {};
    MemoryBlocks node = {};
    if (!m_allocator->AllocateBlocks(&copy, &copyReq, "ko::core::arena::AttachBuffer") ||
        (size && !copy.blocks[0]))
        return false;
    if (!m_allocator->AllocateBlocks(&node, &nodeReq, "ko::core::arena::AttachBuffer") || !node.blocks[0])
    {
        m_allocator->FreeBlocks(copy);
        return false;
    }
    if (size)
        std::memcpy(copy.blocks[0], data, size);
    // The node goes on the tail, so buffers keep the order in which they were attached. With an
    // empty list there is no last node and the head is set instead.
    auto* n = static_cast<BufferNode*>(node.blocks[0]);
    *n = BufferNode{nullptr, size, copy.blocks[0], data};
    (m_lastBuffer ? m_lastBuffer->next : m_buffers) = n;
    m_lastBuffer = n;
    ++m_bufferCount;
    return true;
}

// Runs from the last record to the first, so an object goes before those added earlier, and a main
// block before its own base resources. Types without a destroy function are passed over. The
// records stay in place and no memory is freed here.
void Arena::ReleaseObjects()
{
    for (uint32_t i = m_objectCount; i-- > 0;)
    {
        const ObjectRecord& r = m_objects[i];
        if (r.typeId == 0)
            continue;
        if (TypeEntry* t = FindType(r.typeId); t && t->destroy)
            t->destroy(reinterpret_cast<void*>(uintptr_t(r.pointer)));
    }
}

// ---- Loading ----

void* Reader::Resolve(uint32_t reference) const
{
    // Valid once the record pointers have been moved, which Load does before it makes a Reader. A
    // reference that cannot be resolved gives null, so fix-ups have to test the result.
    const uint32_t slot = ReferenceSlot(reference);
    const uint32_t index = ReferenceIndex(reference);
    if (slot == 0)
    {
        if (index >= arena->objectCount)
            return nullptr;
        return reinterpret_cast<void*>(uintptr_t(arena->objects.Get()[index].pointer));
    }
    if (slot == SubreferenceSlot)
    {
        if (index >= arena->subreferenceCount)
            return nullptr;
        const SubreferenceEntry& e = arena->subreferences.Get()[index];
        const uint32_t objectSlot = ReferenceSlot(e.objectReference);
        const uint32_t objectIndex = ReferenceIndex(e.objectReference);
        // A subreference must lead to an object, never to another subreference. This also limits
        // the recursion below to one level.
        if (objectSlot == SubreferenceSlot)
            return nullptr;
        // The offset stays inside its object even if a fix-up has changed the tables since.
        const ImageArena* owner = objectSlot == 0 ? arena
                                  : externals && objectSlot < externalCount ? externals[objectSlot]
                                                                            : nullptr;
        if (!owner || objectIndex >= owner->objectCount ||
            e.offset >= owner->objects.Get()[objectIndex].size)
            return nullptr;
        // For example, an entry with object 5 and offset 12, where object 5 is at 0x2000 with size
        // 0x40, resolves to 0x200C.
        auto* base = static_cast<uint8_t*>(Resolve(e.objectReference));
        return base ? base + e.offset : nullptr;
    }
    // The external record's pointer is used as it stands, so an external arena must have been
    // loaded before this one.
    if (!externals || slot >= externalCount || !externals[slot] || index >= externals[slot]->objectCount)
        return nullptr;
    return reinterpret_cast<void*>(uintptr_t(externals[slot]->objects.Get()[index].pointer));
}

namespace
{
// The sum is made in 64 bits so it cannot wrap, and the lower bound catches a pointer that wrapped
// when a delta was added. An empty range exactly at the end of the block counts as inside.
bool Inside(uint32_t pointer, uint64_t size, uint32_t base, uint32_t blockSize)
{
    return pointer >= base && uint64_t(pointer) + size <= uint64_t(base) + blockSize;
}

// An alignment of 0 or 1 asks nothing; any other must be a power of two that divides the address.
bool Aligned(uint32_t address, uint32_t alignment)
{
    if (alignment <= 1)
        return true;
    return (alignment & (alignment - 1)) == 0 && (address & (alignment - 1)) == 0;
}
} // namespace

// The image is changed in place, and base-resource and manifest offsets become addresses, so a
// loaded image no longer has the form this function expects. Any result other than Loaded or
// FixupFailed leaves it as it was. After FixupFailed the pointers are already moved and some
// fix-ups may have run.
LoadResult Load(ImageArena* arena, void* const kindBases[4], const uint32_t kindSizes[4],
                ImageArena* const* externals, uint32_t externalCount)
{
    // The arena object must be the very start of the kind 0 block. Its size and alignment are
    // tested before the header is read through it.
    if (!arena || !kindBases || !kindSizes || !platform::FitsPtr32(arena) ||
        kindBases[0] != static_cast<void*>(arena) || kindSizes[0] < sizeof(ImageArena) ||
        (Address(arena) & 3))
        return LoadResult::BadHeader;
    if (!IsHeaderCompatible(&arena->header))
        return LoadResult::BadHeader;
    uint32_t bases[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        // The end of each block is tested, not just its start, so every address inside it fits in
        // 32 bits. A null kind is allowed here and is refused later if a record needs it.
        if (kindBases[k] && !platform::FitsPtr32(static_cast<const uint8_t*>(kindBases[k]) + kindSizes[k]))
            return LoadResult::BadHeader;
        bases[k] = Address(kindBases[k]);
    }
    const uint32_t present = Address(arena);
    // Unsigned wrap makes this work in both directions. Written at 0x5000 and now at 0x2000, delta
    // is 0xFFFFD000, and a stored 0x5100 becomes 0x2100.
    const uint32_t delta = present - arena->writtenAddress;
    // Read once: a fix-up may write over the arena object, and the walks below must not follow.
    const uint32_t objectCount = arena->objectCount;
    const uint32_t typeCount = arena->typeCount;
    const uint32_t subreferenceCount = arena->subreferenceCount;

    // Every check comes first: a bad image is refused before anything in it changes.
    const uint32_t objects = arena->objects.Raw() + delta;
    const uint32_t types = arena->types.Raw() + delta;
    const uint32_t subreferences = arena->subreferences.Raw() + delta;
    // Counts come from the image, so the products are made in 64 bits: a huge count then fails the
    // range test instead of wrapping to a small size.
    const uint64_t objectBytes = uint64_t(objectCount) * sizeof(ObjectRecord);
    const uint64_t typeBytes = uint64_t(typeCount) * 4;
    const uint64_t subreferenceBytes = uint64_t(subreferenceCount) * sizeof(SubreferenceEntry);
    if (!Inside(objects, objectBytes, bases[0], kindSizes[0]) || !Inside(types, typeBytes, bases[0], kindSizes[0]) ||
        !Inside(subreferences, subreferenceBytes, bases[0], kindSizes[0]) || (objects & 3) || (types & 3) ||
        (subreferences & 3))
        return LoadResult::BadReference;
    // Loading writes the arena object and the records and then reads the types and subreferences:
    // none of them may share a byte with another.
    if (ByteRangesOverlap(objects, objectBytes, present, sizeof(ImageArena)) ||
        ByteRangesOverlap(types, typeBytes, present, sizeof(ImageArena)) ||
        ByteRangesOverlap(subreferences, subreferenceBytes, present, sizeof(ImageArena)) ||
        ByteRangesOverlap(objects, objectBytes, types, typeBytes) ||
        ByteRangesOverlap(objects, objectBytes, subreferences, subreferenceBytes))
        return LoadResult::BadReference;
    // Zero means the image has no manifest. The field is an offset from the arena, so it is added
    // to the present address rather than moved by delta.
    if (arena->manifest != 0)
    {
        const uint32_t manifest = arena->manifest + present;
        if (!Inside(manifest, sizeof(SectionManifest), bases[0], kindSizes[0]) || (manifest & 3) ||
            ByteRangesOverlap(manifest, sizeof(SectionManifest), present, sizeof(ImageArena)) ||
            ByteRangesOverlap(manifest, sizeof(SectionManifest), objects, objectBytes))
            return LoadResult::BadReference;
        const auto* head = reinterpret_cast<const SectionManifest*>(uintptr_t(manifest));
        // Both the entry table and the offsets in it count from the manifest itself, not from the
        // arena.
        const uint32_t entries = manifest + head->entries;
        if (!Inside(entries, uint64_t(head->count) * 4, bases[0], kindSizes[0]) || (entries & 3))
            return LoadResult::BadReference;
        const auto* offsets = reinterpret_cast<const uint32_t*>(uintptr_t(entries));
        // Only the start of each section is known here, so it is tested as an empty range.
        for (uint32_t i = 0; i < head->count; ++i)
            if (!Inside(manifest + offsets[i], 0, bases[0], kindSizes[0]))
                return LoadResult::BadReference;
        if (!FindType(head->typeEntry))
            return LoadResult::BadReference;
    }
    const auto* records = reinterpret_cast<const ObjectRecord*>(uintptr_t(objects));
    const auto* typeIds = reinterpret_cast<const uint32_t*>(uintptr_t(types));
    // The records still hold written values in this loop, so each address is worked out again for
    // the test and nothing is stored.
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        const ObjectRecord& r = records[i];
        const uint32_t baseIndex = BaseResourceIndex(r.typeId);
        // The range of base-resource ids goes beyond the kinds that exist: an index of 4 or more
        // is refused. The end of the resource is also tested as a plain 64-bit offset against the
        // size of its kind.
        if (baseIndex != 0)
        {
            // The stored value is an offset into the kind the index selects (kinds 1 to 3).
            if (baseIndex >= MemoryKindCount || !kindBases[baseIndex] ||
                !Inside(bases[baseIndex] + r.pointer, r.size, bases[baseIndex], kindSizes[baseIndex]) ||
                uint64_t(r.pointer) + r.size > kindSizes[baseIndex] ||
                !Aligned(bases[baseIndex] + r.pointer, r.alignment))
                return LoadResult::BadRecord;
            continue;
        }
        const uint32_t pointer = r.pointer + delta;
        if (!Inside(pointer, r.size, bases[0], kindSizes[0]) || !Aligned(pointer, r.alignment))
            return LoadResult::BadRecord;
        // An untyped record gets no fix-up, so it needs only to be in range and aligned.
        if (r.typeId == 0)
            continue;
        // A typed object is read through 32-bit fields, and its fix-up must not write over the
        // arena object or the tables the walk reads (the arena's own sections hold those tables,
        // and their fix-ups change nothing).
        const bool ownSection = r.typeId >= ObjectTypeSectionManifest && r.typeId <= ObjectTypeSectionAtoms;
        if ((pointer & 3) || ByteRangesOverlap(pointer, r.size, present, sizeof(ImageArena)) ||
            (!ownSection && (ByteRangesOverlap(pointer, r.size, objects, objectBytes) ||
                             ByteRangesOverlap(pointer, r.size, types, typeBytes))) ||
            r.typeIndex < 0 ||
            uint32_t(r.typeIndex) >= typeCount || typeIds[r.typeIndex] != r.typeId || !FindType(r.typeId))
            return LoadResult::BadRecord;
    }
    const auto* entries = reinterpret_cast<const SubreferenceEntry*>(uintptr_t(subreferences));
    for (uint32_t i = 0; i < subreferenceCount; ++i)
    {
        const uint32_t slot = ReferenceSlot(entries[i].objectReference);
        const uint32_t index = ReferenceIndex(entries[i].objectReference);
        // An offset into this arena's own object is tested here. For an external object only the
        // index is tested now, and Resolve tests the offset when the reference is used.
        if (slot == 0)
        {
            if (index >= objectCount || entries[i].offset >= records[index].size)
                return LoadResult::BadReference;
        }
        else if (slot == SubreferenceSlot || !externals || slot >= externalCount || !externals[slot] ||
                 index >= externals[slot]->objectCount)
            return LoadResult::BadReference;
    }

    // 1. Kind bases, and the arena's own fields moved to where it is now.
    for (uint32_t k = 0; k < 4; ++k)
        arena->kindBases[k] = bases[k];
    arena->objects.SetRaw(objects);
    arena->types.SetRaw(types);
    arena->subreferences.SetRaw(subreferences);
    arena->writtenAddress = present;
    // 2. Every record's pointer.
    ObjectRecord* table = arena->objects.Get();
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        ObjectRecord& r = table[i];
        // The written value is kept beside the new address. A base resource stored as 0x40 in a
        // kind based at 0x9000 gets pointer 0x9040, and storedPointer still says 0x40.
        r.storedPointer = r.pointer;
        const uint32_t baseIndex = BaseResourceIndex(r.typeId);
        r.pointer = baseIndex ? bases[baseIndex] + r.storedPointer : r.storedPointer + delta;
    }
    // 3. The manifest and its type, then each typed object's fix-up. The checks above keep every
    // fix-up off the records and the types, so they still say what was checked.
    if (arena->manifest != 0)
    {
        arena->manifest += present;
        if (!FindType(reinterpret_cast<const SectionManifest*>(uintptr_t(arena->manifest))->typeEntry))
            return LoadResult::FixupFailed;
    }
    // Made only after all record pointers are final, so a fix-up can resolve a reference to any
    // object, whether earlier or later in the table.
    Reader reader{arena, {kindSizes[0], kindSizes[1], kindSizes[2], kindSizes[3]}, externals, externalCount};
    // Fix-ups run in record order. One that follows a reference to a later object gets the right
    // address, but that object's own fix-up has not run yet.
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        const ObjectRecord& r = table[i];
        if (r.typeId == 0 || BaseResourceIndex(r.typeId))
            continue;
        TypeEntry* t = FindType(r.typeId);
        // A type without a fix-up counts as a success. The first failure stops the walk, and the
        // fix-ups done before it are not undone.
        if (!t || (t->fixup && !t->fixup(reinterpret_cast<void*>(uintptr_t(r.pointer)), &reader)))
            return LoadResult::FixupFailed;
    }
    return LoadResult::Loaded;
}

// Counterpart of Load, for an image whose record pointers are already addresses. It calls destroy
// functions in reverse record order and leaves the memory blocks to the caller. A null arena is
// ignored.
void Release(ImageArena* arena)
{
    if (!arena)
        return;
    ObjectRecord* table = arena->objects.Get();
    for (uint32_t i = arena->objectCount; i-- > 0;)
    {
        if (table[i].typeId == 0)
            continue;
        if (TypeEntry* t = FindType(table[i].typeId); t && t->destroy)
            t->destroy(reinterpret_cast<void*>(uintptr_t(table[i].pointer)));
    }
}

// ---- Writing ----

uint32_t Writer::Write(const void* data, uint32_t size, uint32_t flags)
{
    // The three-argument callback wins if both are set. With neither, nothing is written and 0 is
    // returned.
    uint32_t written = 0;
    if (write3)
        written = write3(data, size, flags);
    else if (write4)
        written = write4(data, size, flags, user);
    // Advances by the size asked for, not by what the callback reports, so Pad works from the
    // intended layout. A caller that cares about short writes must compare the returned value.
    total += size;
    return written;
}

// Fills with zeros up to the next multiple of the alignment and returns the number of bytes asked
// for. Positions count from the writer's own total, so they match the image only if total started
// at the right value.
uint32_t Writer::Pad(uint32_t alignment)
{
    static const uint8_t zeros[64] = {};
    if (alignment <= 1)
        return 0;
    // With total 13 and alignment 8 the gap is 8 - 5 = 3. With total 16 the inner value is 8, and
    // the outer remainder turns it into 0, so an aligned position gets no padding.
    uint32_t gap = uint32_t((alignment - total % alignment) % alignment);
    const uint32_t padded = gap;
    // The zero block is 64 bytes long, so a gap of 100 goes out as 64 and then 36.
    while (gap > 0)
    {
        const uint32_t n = gap < sizeof(zeros) ? gap : uint32_t(sizeof(zeros));
        Write(zeros, n, 0);
        gap -= n;
    }
    return padded;
}

// Returns the offset at which the next section of this kind starts. It reserves nothing beyond the
// rounding: a size of 10 becomes 12, and the caller must add the section's own size afterwards. A
// kind's alignment is raised to 4 if lower and never reduced.
uint32_t SectionLayout::BeginSection(uint32_t kind)
{
    if (kind >= 4)
        return 0;
    size[kind] = AlignUp(size[kind], 4);
    if (alignment[kind] < 4)
        alignment[kind] = 4;
    return size[kind];
}

// ---- Stored pointers for serialisers ----

uint32_t Arena::ToStoredPointer(const void* pointer)
{
    // Records hold 32-bit addresses, so one above that range cannot belong to an object and is
    // turned away before the cast would cut it short. Otherwise this may add a subreference,
    // through ToReference.
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (address > 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    return ToReference(uint32_t(address));
}

// Works on the tables of an arena being built, where Reader::Resolve does the same job for a
// loaded image. Unknown slots and indices out of range give null.
void* Arena::FromStoredPointer(uint32_t stored) const
{
    const uint32_t slot = ReferenceSlot(stored);
    const uint32_t index = ReferenceIndex(stored);
    const ObjectRecord* objects = m_objects;
    uint32_t count = m_objectCount;
    if (slot == SubreferenceSlot)
    {
        if (index >= m_subreferenceCount)
            return nullptr;
        // The build-time record keeps the full address, so there is no need to go through the
        // object and add the offset.
        return reinterpret_cast<void*>(uintptr_t(m_subreferenceRecords[index].address));
    }
    if (slot != 0)
    {
        if (slot >= MaxExternalSlots || m_externals[slot] == nullptr)
            return nullptr;
        objects = m_externals[slot]->m_objects;
        count = m_externals[slot]->m_objectCount;
    }
    if (index >= count)
        return nullptr;
    return reinterpret_cast<void*>(uintptr_t(objects[index].pointer));
}

// Only remembers the values; each call replaces those of the one before.
void Arena::ReportExtent(const void* base, uint32_t size)
{
    m_reportedBase = base;
    m_reportedSize = size;
}

namespace
{
struct PrepareEntry
{
    uint32_t typeId;
    PrepareFunction prepare;
};
constexpr uint32_t MaxPrepareHandlers = 32;
// Kept apart from the type registry and used without a lock, so calls that set and find handlers
// must not overlap in time.
PrepareEntry g_prepareHandlers[MaxPrepareHandlers];
uint32_t g_prepareHandlerCount = 0;
} // namespace

// Registers the type as well, so the returned entry can be filled in at once; it is null if the
// registry is full. A second call for the same id replaces the handler instead of adding another.
TypeEntry* SetPrepareHandler(uint32_t typeId, PrepareFunction prepare)
{
    TypeEntry* entry = RegisterType(typeId);
    for (uint32_t i = 0; i < g_prepareHandlerCount; ++i)
        if (g_prepareHandlers[i].typeId == typeId)
        {
            g_prepareHandlers[i].prepare = prepare;
            return entry;
        }
    if (g_prepareHandlerCount < MaxPrepareHandlers)
        g_prepareHandlers[g_prepareHandlerCount++] = PrepareEntry{typeId, prepare};
    return entry;
}

// Null means that no handler was set for the type, or that null was set as its handler.
PrepareFunction FindPrepareHandler(uint32_t typeId)
{
    for (uint32_t i = 0; i < g_prepareHandlerCount; ++i)
        if (g_prepareHandlers[i].typeId == typeId)
            return g_prepareHandlers[i].prepare;
    return nullptr;
}
} // namespace ko::core::arena
