#pragma once
#include <cstdint>

class MemoryHeap;

// The property-binding registry: modules, managers and view models publish their types, the
// readable members of each type (fields at a byte offset or getter functions) and their named
// root objects; the UI and the scripts later read one value by path. The manager never copies a
// value or a text: records keep the caller's texts and pointers to the live objects.
namespace DovBinding
{
class BindingPath;
class BindingReader;

// The value code of a bound property.
enum class EBindingValueType : uint32_t
{
    Int16 = 0,
    Int32 = 1,
    Int64 = 2,
    Double = 3,
    UInt32 = 4,
    Float = 5,
    Bool = 6,
    InlineText = 7,
    TextPointer = 8,
    Utf8TextPointer = 9,
    Record = 10,
    ObjectReference = 11,
    StringId = 12,
    WideTextPointer = 13,
    TimeMicroseconds = 14,
    DateTime = 15,
    Vector2 = 16,
    Vector3 = 17,
    Vector4 = 18,
    Matrix44 = 19,
    Texture = 20,
    Colour = 21,
    Int64Pair = 22,
};
constexpr uint32_t kBindingValueTypeCount = 23;

// Bytes of one element of a code as an object stores it and a getter writes it. Pointers are
// the machine's; an inline text steps by one byte; a record by its type's size (0 here).
uint32_t BindingValueSize(EBindingValueType code);

// Writes one value of the property's code into out and answers true, or false for no value.
// Getters of arity 1 are handed index 0; getters of arity 2 the path's element index - 1.
using BindingGetter = bool (*)(void* object, void* out, uint32_t index);

struct BindingPropertyRecord;

// One entry of a type's property list, kept sorted by the unsigned hash.
struct BindingPropertyEntry
{
    uint32_t nameHash;
    const BindingPropertyRecord* property;
};

struct BindingTypeRecord
{
    uint32_t nameHash;
    const char* name;
    const char* description;
    uint32_t size; // stride of arrays of embedded records
    uint32_t propertyCount;
    uint32_t propertyCapacity;
    BindingPropertyEntry* properties;
    MemoryHeap* heap;
};

struct BindingPropertyRecord
{
    uint32_t nameHash;
    const char* name;
    const char* description;
    const BindingTypeRecord* owner;
    const BindingTypeRecord* referencedType; // codes 10 and 11 only
    uint32_t location;                       // field: byte offset; getter: getter table index
    uint32_t count;                          // highest valid element index, counted from 1
    EBindingValueType valueCode;
    uint32_t arity; // 0 field, 1 getter, 2 getter with an element index
};

struct BindingObjectRecord
{
    uint32_t nameHash;
    const char* name;
    const char* description;
    const BindingTypeRecord* type;
    void* object;
};

// An object that answers paths the manager cannot resolve (paths of one component).
class IBindingNamedSource
{
public:
    virtual const char* GetName() = 0;
    // True when it delivered a value to the reader through one of the reader's slots.
    virtual bool Evaluate(const BindingPath& path, uint32_t one, BindingReader& reader) = 0;
    // Lists the members of the value the path reaches: (context, member name, element number
    // counted from 1 for each element of an array member, else 0, the value's kind). False when
    // the source lists nothing there.
    using MemberCallback = void (*)(void* context, const char* name, uint32_t elementNumber, uint32_t kind);
    virtual bool EnumerateMembers(const BindingPath& path, uint32_t one, MemberCallback callback, void* context)
    {
        (void)path;
        (void)one;
        (void)callback;
        (void)context;
        return false;
    }

protected:
    ~IBindingNamedSource() = default;
};

// Hash -> slot, sorted ascending by the unsigned hash; lookups are binary searches.
template <uint32_t Capacity> struct BindingHashIndex
{
    uint32_t count = 0;
    uint32_t keys[Capacity] = {};
    uint8_t slots[Capacity] = {};

    uint32_t LowerBound(uint32_t hash) const
    {
        uint32_t low = 0, high = count;
        while (low < high)
        {
            const uint32_t mid = (low + high) / 2;
            if (keys[mid] < hash)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }
    bool Find(uint32_t hash, uint8_t& slot) const
    {
        const uint32_t at = LowerBound(hash);
        if (at >= count || keys[at] != hash)
            return false;
        slot = slots[at];
        return true;
    }
    bool Insert(uint32_t hash, uint8_t slot)
    {
        if (count >= Capacity)
            return false;
        const uint32_t at = LowerBound(hash);
        for (uint32_t i = count; i > at; --i)
        {
            keys[i] = keys[i - 1];
            slots[i] = slots[i - 1];
        }
        keys[at] = hash;
        slots[at] = slot;
        ++count;
        return true;
    }
    void Erase(uint32_t hash)
    {
        const uint32_t at = LowerBound(hash);
        if (at >= count || keys[at] != hash)
            return;
        for (uint32_t i = at; i + 1 < count; ++i)
        {
            keys[i] = keys[i + 1];
            slots[i] = slots[i + 1];
        }
        --count;
    }
};

class BindingManager
{
public:
    static constexpr uint32_t kMaxTypes = 150;
    static constexpr uint32_t kMaxProperties = 1185;
    static constexpr uint32_t kMaxObjects = 107;
    static constexpr uint32_t kMaxGetters = 612;
    static constexpr uint32_t kMaxNamedSources = 6;
    static constexpr uint32_t kNoSlot = 107;

    // The heap holds the per-type property lists; without one no property can be registered.
    BindingManager(const char* ownerName, MemoryHeap* heap);
    BindingManager(const BindingManager&) = delete;
    BindingManager& operator=(const BindingManager&) = delete;

    // Empties every table and forgets the owner and the heap. The property lists stay in the
    // heap, which is released with its module.
    void Reset();

    // A type already registered under the name keeps its first record (true). False when the
    // table is full or the name is missing.
    bool RegisterType(const char* name, uint32_t size, const char* description);
    // False when the owner is unknown, a table is full, the arity is not 0 or the code unknown.
    bool RegisterField(const char* typeName, const char* propertyName, const char* referencedTypeName,
                       uint32_t offset, int32_t count, EBindingValueType valueCode, uint32_t arity,
                       const char* description);
    // As RegisterField, with the getter's table index as the location and an arity of 1 or 2.
    bool RegisterMethod(const char* typeName, const char* propertyName, const char* referencedTypeName,
                        BindingGetter getter, int32_t count, EBindingValueType valueCode, uint32_t arity,
                        const char* description);
    // Publishes a root object; a published name is overwritten in place and keeps its slot.
    // False when every slot is taken or the name is missing.
    bool RegisterObject(const char* objectName, const char* typeName, void* object, const char* description);
    void UnregisterObject(const char* objectName);
    // The hash of the source's name, or 0 when the table is full.
    uint32_t RegisterNamedSource(IBindingNamedSource* source);
    IBindingNamedSource* FindNamedSource(uint32_t nameHash) const;

    const BindingTypeRecord* FindType(uint32_t nameHash) const;
    const BindingObjectRecord* FindObject(uint32_t nameHash) const;
    // Binary search of the type's sorted list; null when the type is null or lacks the name.
    static const BindingPropertyRecord* FindProperty(const BindingTypeRecord* type, uint32_t nameHash);

    // The walk from a root object to the last property of a parsed path. False when the root,
    // a property or a reference on the way is missing (the object is then null). True with a
    // null object when a pointer on the way is null.
    bool ResolvePath(const uint32_t* componentHashes, void** object, const BindingPropertyRecord** property,
                     const uint32_t* componentIndexes, int32_t componentCount) const;

    // Calls the getter of a property of arity 1 or 2 (element index counted from 1); false for
    // any other arity or when the getter has no value.
    bool CallGetter(void* object, void* out, uint32_t arity, uint32_t getterIndex, uint32_t elementIndex) const;
    // The object reached through a record or reference property at an element index counted
    // from 1, or null (for any other code: the object itself).
    void* StepInto(void* object, const BindingPropertyRecord& property, uint32_t elementIndex) const;

    const char* OwnerName() const { return m_ownerName; }
    MemoryHeap* GetHeap() const { return m_heap; }
    uint32_t TypeCount() const { return m_typeCount; }
    uint32_t PropertyCount() const { return m_propertyCount; }
    uint32_t GetterCount() const { return m_getterCount; }
    uint32_t NamedSourceCount() const { return m_namedSourceCount; }
    uint32_t ObjectCount() const { return m_objectIndex.count; }

private:
    enum ETable : uint32_t
    {
        kTypeTable,
        kPropertyTable,
        kGetterTable,
        kObjectTable,
        kNamedSourceTable,
        kPropertyListMemory,
    };
    // Reports the first refusal of each table only, so a runaway registrar does not flood.
    void ReportFull(ETable table);
    bool AddProperty(const char* typeName, const char* propertyName, const char* referencedTypeName,
                     uint32_t location, int32_t count, EBindingValueType valueCode, uint32_t arity,
                     const char* description);
    uint32_t TakeObjectSlot();

    const char* m_ownerName;
    MemoryHeap* m_heap;
    BindingHashIndex<kMaxTypes> m_typeIndex;
    BindingTypeRecord m_types[kMaxTypes];
    uint32_t m_typeCount;
    BindingPropertyRecord m_properties[kMaxProperties];
    uint32_t m_propertyCount;
    BindingHashIndex<kMaxObjects> m_objectIndex;
    BindingObjectRecord m_objects[kMaxObjects];
    uint64_t m_objectSlots[2];
    BindingGetter m_getters[kMaxGetters];
    uint32_t m_getterCount;
    struct NamedSource
    {
        uint32_t nameHash;
        IBindingNamedSource* source;
    };
    NamedSource m_namedSources[kMaxNamedSources];
    uint32_t m_namedSourceCount;
    uint32_t m_reportedFull;
};
} // namespace DovBinding
