/*
 * Keeps fixed-size tables of types, properties, getters, objects and named sources, and resolves a
 * path of name hashes to an object and a property. A type must be registered before its
 * properties, and before any property or object that refers to it, because those links are looked
 * up once, at registration. RegisterField and RegisterMethod both go through AddProperty, which
 * keeps each type's property list sorted by hash for FindProperty. ResolvePath starts at a
 * registered object and moves from property to property through StepInto and CallGetter. Path
 * indexes count from 1.
 */
#include "resource/binding/binding_manager.h"

#include <cstring>

#include "core/memory/memory_heap.h"
#include "core/text/bounded_print.h"
#include "core/text/crc.h"
#include "core/time/date_time.h"
#include "platform/debug_output.h"

namespace DovBinding
{
// A code-15 value is the 12-byte date record {flag, 3 spare, file time as two words}.
static_assert(sizeof(::DateTime) == 12, "date values are copied as 12 bytes");

// Gives the bytes taken by one element of a value type. Vectors of two and three components take
// the same 16 bytes as a four-component one.
uint32_t BindingValueSize(EBindingValueType code)
{
    switch (code)
    {
    case EBindingValueType::Int16:
        return 2;
    case EBindingValueType::Int32:
    case EBindingValueType::UInt32:
    case EBindingValueType::Float:
    case EBindingValueType::StringId:
    case EBindingValueType::Colour:
        return 4;
    case EBindingValueType::Int64:
    case EBindingValueType::Double:
    case EBindingValueType::TimeMicroseconds:
    case EBindingValueType::Int64Pair:
        return 8;
    case EBindingValueType::Bool:
    case EBindingValueType::InlineText:
        return 1;
    case EBindingValueType::TextPointer:
    case EBindingValueType::Utf8TextPointer:
    case EBindingValueType::ObjectReference:
    case EBindingValueType::WideTextPointer:
    case EBindingValueType::Texture:
        return sizeof(void*);
    case EBindingValueType::DateTime:
        return 12;
    case EBindingValueType::Vector2:
    case EBindingValueType::Vector3:
    case EBindingValueType::Vector4:
        return 16;
    case EBindingValueType::Matrix44:
        return 64;
    // A record has no fixed size of its own; StepInto takes the element size from the referenced
    // type instead.
    case EBindingValueType::Record:
        return 0;
    }
    return 0;
}

BindingManager::BindingManager(const char* ownerName, MemoryHeap* heap)
{
    // Reset also clears the owner name and heap, so both must be set after it.
    Reset();
    m_ownerName = ownerName;
    m_heap = heap;
}

// Zeroes the tables in place, so record pointers handed out earlier by FindType, FindObject or
// FindProperty no longer describe anything.
void BindingManager::Reset()
{
    m_ownerName = nullptr;
    m_heap = nullptr;
    m_typeIndex.count = 0;
    std::memset(m_types, 0, sizeof(m_types));
    m_typeCount = 0;
    std::memset(m_properties, 0, sizeof(m_properties));
    m_propertyCount = 0;
    m_objectIndex.count = 0;
    std::memset(m_objects, 0, sizeof(m_objects));
    m_objectSlots[0] = m_objectSlots[1] = 0;
    std::memset(m_getters, 0, sizeof(m_getters));
    m_getterCount = 0;
    std::memset(m_namedSources, 0, sizeof(m_namedSources));
    m_namedSourceCount = 0;
    // Lets each full table be reported once more.
    m_reportedFull = 0;
}

// Keeps one bit per table so that repeated refusals print a single line. The names follow the
// numbering of ETable: a value of 2 tests mask 4 and prints "getter".
void BindingManager::ReportFull(ETable table)
{
    if (m_reportedFull & (1u << table))
        return;
    m_reportedFull |= 1u << table;
    static const char* const kNames[] = {"type", "property", "getter", "object", "named source",
                                         "property list memory"};
    char line[128];
    FormatToBuffer(line, sizeof(line), "BindingManager: the %s table is full; registration refused\n",
                   kNames[table]);
    platform::DebugOutput(line);
}

bool BindingManager::RegisterType(const char* name, uint32_t size, const char* description)
{
    if (name == nullptr)
        return false;
    const uint32_t hash = StringCrc32(name);
    uint8_t slot = 0;
    // Registering a known name again succeeds and changes nothing; the first size and description
    // stay.
    if (m_typeIndex.Find(hash, slot))
        return true;
    if (m_typeCount >= kMaxTypes)
    {
        ReportFull(kTypeTable);
        return false;
    }
    BindingTypeRecord& record = m_types[m_typeCount];
    record = BindingTypeRecord{hash, name, description, size, 0, 0, nullptr, m_heap};
    // The index holds slots as uint8_t, so kMaxTypes cannot be raised past 256 without widening
    // it.
    m_typeIndex.Insert(hash, uint8_t(m_typeCount));
    ++m_typeCount;
    return true;
}

const BindingTypeRecord* BindingManager::FindType(uint32_t nameHash) const
{
    uint8_t slot = 0;
    return m_typeIndex.Find(nameHash, slot) ? &m_types[slot] : nullptr;
}

const BindingObjectRecord* BindingManager::FindObject(uint32_t nameHash) const
{
    uint8_t slot = 0;
    return m_objectIndex.Find(nameHash, slot) ? &m_objects[slot] : nullptr;
}

// A binary search for the first entry not below the hash. In a list 10, 20, 20, 30 a search for 20
// ends at index 1, so of two properties with equal hashes the earlier registration is found.
const BindingPropertyRecord* BindingManager::FindProperty(const BindingTypeRecord* type, uint32_t nameHash)
{
    if (type == nullptr)
        return nullptr;
    uint32_t low = 0, high = type->propertyCount;
    while (low < high)
    {
        const uint32_t mid = (low + high) / 2;
        if (type->properties[mid].nameHash < nameHash)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < type->propertyCount && type->properties[low].nameHash == nameHash)
        return type->properties[low].property;
    return nullptr;
}

// The shared path for fields and methods. The location is a byte offset when arity is 0 and an
// index into m_getters otherwise. Every refusal comes before a property record is taken, so a
// failed call leaves the type's properties as they were.
bool BindingManager::AddProperty(const char* typeName, const char* propertyName,
                                 const char* referencedTypeName, uint32_t location, int32_t count,
                                 EBindingValueType valueCode, uint32_t arity, const char* description)
{
    if (typeName == nullptr || propertyName == nullptr || uint32_t(valueCode) >= kBindingValueTypeCount)
        return false;
    BindingTypeRecord* owner = const_cast<BindingTypeRecord*>(FindType(StringCrc32(typeName)));
    if (owner == nullptr)
        return false;
    if (m_propertyCount >= kMaxProperties)
    {
        ReportFull(kPropertyTable);
        return false;
    }
    if (owner->propertyCount == owner->propertyCapacity)
    {
        // Grown to n + n/2 entries, n being the count after this append.
        const uint32_t needed = owner->propertyCount + 1;
        // Starting empty, the capacity goes 1, 3, 6, 10 as entries are appended.
        const uint32_t capacity = needed + needed / 2;
        MemoryHeap* heap = owner->heap;
        void* grown = heap != nullptr ? heap->Allocate(capacity * sizeof(BindingPropertyEntry),
                                                       alignof(BindingPropertyEntry))
                                      : nullptr;
        // The old list is still in place here, so a failed allocation loses no entries.
        if (grown == nullptr)
        {
            ReportFull(kPropertyListMemory);
            return false;
        }
        if (owner->properties != nullptr)
        {
            std::memcpy(grown, owner->properties, owner->propertyCount * sizeof(BindingPropertyEntry));
            heap->Free(owner->properties);
        }
        owner->properties = static_cast<BindingPropertyEntry*>(grown);
        owner->propertyCapacity = capacity;
    }

    // For a getter, a count of -1 turns into 0xFFFFFFFF, so ResolvePath lets through every index
    // from 1 up and the getter has to judge it.
    uint32_t storedCount = uint32_t(count);
    if (count == -1 && arity == 0)
    {
        // An unbounded field would read past its object on any index a movie or script names.
        char line[160];
        FormatToBuffer(line, sizeof(line), "BindingManager: field %s.%s registered with count -1 reads index 1 only\n",
                       typeName, propertyName);
        platform::DebugOutput(line);
        storedCount = 1;
    }

    const BindingTypeRecord* referenced = nullptr;
    // If the named type is not registered yet this stays null for good: a record property then
    // cannot be stepped into, and no path can continue past an object reference.
    if (valueCode == EBindingValueType::Record || valueCode == EBindingValueType::ObjectReference)
        referenced = referencedTypeName != nullptr ? FindType(StringCrc32(referencedTypeName)) : nullptr;

    // Records stay at fixed places in m_properties. Only the small hash-and-pointer entries are
    // moved by sorting and growth, so pointers to records remain valid.
    BindingPropertyRecord& record = m_properties[m_propertyCount++];
    record = BindingPropertyRecord{StringCrc32(propertyName), propertyName, description, owner, referenced,
                                   location, storedCount, valueCode, arity};

    // Append, then insertion-sort the new entry into place.
    uint32_t at = owner->propertyCount++;
    BindingPropertyEntry entry{record.nameHash, &record};
    // Only strictly greater hashes move up, so an equal one ends behind those registered before
    // it. FindProperty depends on this order.
    while (at > 0 && owner->properties[at - 1].nameHash > entry.nameHash)
    {
        owner->properties[at] = owner->properties[at - 1];
        --at;
    }
    owner->properties[at] = entry;
    return true;
}

bool BindingManager::RegisterField(const char* typeName, const char* propertyName,
                                   const char* referencedTypeName, uint32_t offset, int32_t count,
                                   EBindingValueType valueCode, uint32_t arity, const char* description)
{
    // Anything with an arity is read through a getter and must go to RegisterMethod.
    if (arity != 0)
        return false;
    return AddProperty(typeName, propertyName, referencedTypeName, offset, count, valueCode, 0, description);
}

bool BindingManager::RegisterMethod(const char* typeName, const char* propertyName,
                                    const char* referencedTypeName, BindingGetter getter, int32_t count,
                                    EBindingValueType valueCode, uint32_t arity, const char* description)
{
    if (getter == nullptr || (arity != 1 && arity != 2))
        return false;
    // Tested before AddProperty, because a property once added is not taken back.
    if (m_getterCount >= kMaxGetters)
    {
        ReportFull(kGetterTable);
        return false;
    }
    // The property stores the index its getter is about to get: with 5 getters present it stores
    // 5, and the line below fills m_getters[5]. The count moves only on success, so a refused
    // property uses up no getter slot.
    if (!AddProperty(typeName, propertyName, referencedTypeName, m_getterCount, count, valueCode, arity,
                     description))
        return false;
    m_getters[m_getterCount++] = getter;
    return true;
}

// Finds the lowest free slot but does not mark it; RegisterObject sets the bit. With slots 0 to 2
// in use the result is 3.
uint32_t BindingManager::TakeObjectSlot()
{
    for (uint32_t word = 0; word < 2; ++word)
    {
        const uint64_t clear = ~m_objectSlots[word];
        // __builtin_ctzll is undefined for zero, so a full word must be skipped before it is
        // called.
        if (clear == 0)
            continue;
        const uint32_t slot = word * 64 + uint32_t(__builtin_ctzll(clear));
        // This is the lowest clear bit, so if it lies past the limit every usable slot is taken.
        return slot < kMaxObjects ? slot : kNoSlot;
    }
    return kNoSlot;
}

bool BindingManager::RegisterObject(const char* objectName, const char* typeName, void* object,
                                    const char* description)
{
    if (objectName == nullptr)
        return false;
    const uint32_t hash = StringCrc32(objectName);
    // An unknown type name does not stop the registration, but the type stays null and ResolvePath
    // then finds no property on the object.
    const BindingTypeRecord* type = typeName != nullptr ? FindType(StringCrc32(typeName)) : nullptr;
    uint8_t slot = 0;
    // A name already present keeps its slot and has its record overwritten below, so registering
    // again replaces the object.
    if (!m_objectIndex.Find(hash, slot))
    {
        const uint32_t free = TakeObjectSlot();
        if (free == kNoSlot)
        {
            ReportFull(kObjectTable);
            return false;
        }
        slot = uint8_t(free);
        // Slot 70 is bit 6 of word 1. The bit and the index entry must be set together, and
        // UnregisterObject clears both.
        m_objectSlots[slot / 64] |= uint64_t(1) << (slot % 64);
        m_objectIndex.Insert(hash, slot);
    }
    m_objects[slot] = BindingObjectRecord{hash, objectName, description, type, object};
    return true;
}

void BindingManager::UnregisterObject(const char* objectName)
{
    if (objectName == nullptr)
        return;
    const uint32_t hash = StringCrc32(objectName);
    uint8_t slot = 0;
    if (!m_objectIndex.Find(hash, slot))
        return;
    m_objectIndex.Erase(hash);
    // The record itself is left as it was. It can no longer be found by name, and the next object
    // to take the slot overwrites it.
    m_objectSlots[slot / 64] &= ~(uint64_t(1) << (slot % 64));
}

// Returns the hash under which the source can be found, or 0 when it is refused. The name is read
// only here, so a later change of name is not noticed.
uint32_t BindingManager::RegisterNamedSource(IBindingNamedSource* source)
{
    if (source == nullptr)
        return 0;
    if (m_namedSourceCount >= kMaxNamedSources)
    {
        ReportFull(kNamedSourceTable);
        return 0;
    }
    const char* name = source->GetName();
    const uint32_t hash = StringCrc32(name != nullptr ? name : "");
    m_namedSources[m_namedSourceCount++] = NamedSource{hash, source};
    return hash;
}

IBindingNamedSource* BindingManager::FindNamedSource(uint32_t nameHash) const
{
    // The search runs in order of registration, so the first of two sources with the same name
    // hash is returned.
    for (uint32_t i = 0; i < m_namedSourceCount; ++i)
        if (m_namedSources[i].nameHash == nameHash)
            return m_namedSources[i].source;
    return nullptr;
}

bool BindingManager::CallGetter(void* object, void* out, uint32_t arity, uint32_t getterIndex,
                                uint32_t elementIndex) const
{
    if (getterIndex >= m_getterCount)
        return false;
    if (arity == 1)
        return m_getters[getterIndex](object, out, 0);
    // Getters with arity 2 take an index from 0, so path index 3 arrives as 2. Index 0 would wrap
    // round, and ResolvePath stops before passing it on.
    if (arity == 2)
        return m_getters[getterIndex](object, out, elementIndex - 1);
    return false;
}

// Moves from an object to what one of its properties holds. The index must be at least 1 and is
// not compared with the property's count here.
void* BindingManager::StepInto(void* object, const BindingPropertyRecord& property, uint32_t elementIndex) const
{
    if (object == nullptr)
        return nullptr;
    char* base = static_cast<char*>(object);
    switch (property.valueCode)
    {
    case EBindingValueType::Record:
        if (property.referencedType == nullptr)
            return nullptr;
        // Records lie inline, one after another: location 32, element size 48 and index 3 give
        // offset 32 + 2 * 48 = 128.
        return base + property.location + size_t(elementIndex - 1) * property.referencedType->size;
    case EBindingValueType::ObjectReference:
    {
        void* reached = nullptr;
        if (property.arity != 0)
        {
            if (!CallGetter(object, &reached, property.arity, property.location, elementIndex))
                return nullptr;
            return reached;
        }
        // Here the object holds pointers, so the step reads one instead of computing an address
        // inside the object.
        std::memcpy(&reached, base + property.location + size_t(elementIndex - 1) * sizeof(void*),
                    sizeof(void*));
        return reached;
    }
    default:
        // A plain value has nothing to step into, so the containing object is kept and the
        // property tells where the value is.
        return object;
    }
}

// Returns false when a name is not found or a getter fails, with both outputs null. A true result
// can still carry a null object or an index outside the property's range, so the caller must look
// at both before reading a value.
bool BindingManager::ResolvePath(const uint32_t* componentHashes, void** object,
                                 const BindingPropertyRecord** property, const uint32_t* componentIndexes,
                                 int32_t componentCount) const
{
    *object = nullptr;
    *property = nullptr;
    if (componentCount < 1)
        return false;
    const BindingObjectRecord* root = FindObject(componentHashes[0]);
    // The first component only names the root object, so at least one property must follow it. The
    // index given for the root is not read.
    if (root == nullptr || componentCount == 1)
        return false;
    void* current = root->object;
    const BindingTypeRecord* type = root->type;
    const BindingPropertyRecord* found = nullptr;
    for (int32_t i = 1; i < componentCount; ++i)
    {
        found = FindProperty(type, componentHashes[i]);
        if (found == nullptr)
        {
            *object = nullptr;
            return false;
        }
        const uint32_t index = componentIndexes[i];
        // An out-of-range index ends the walk at once and gives the container and the property,
        // even when components remain.
        if (index == 0 || index > found->count)
        {
            *object = current;
            *property = found;
            return true;
        }
        if (found->valueCode == EBindingValueType::Record || found->valueCode == EBindingValueType::ObjectReference)
        {
            // Calls the getter directly because StepInto returns null both for a failed getter and
            // for a null reference. Here a failure gives false, while a null reference goes on to
            // the test below.
            if (found->valueCode == EBindingValueType::ObjectReference && found->arity != 0)
            {
                void* reached = nullptr;
                if (!CallGetter(current, &reached, found->arity, found->location, index))
                    return false;
                current = reached;
            }
            else
            {
                current = StepInto(current, *found, index);
            }
            // The next name is looked up in the type just reached, which must change together with
            // the object.
            type = found->referencedType;
        }
        // A null reference on the way counts as resolved: the property is the one that held it and
        // the object stays null.
        if (current == nullptr)
        {
            *property = found;
            return true;
        }
    }
    *object = current;
    *property = found;
    // After a final record or object reference the object is the one stepped into; after a plain
    // value it is the value's container.
    return true;
}
} // namespace DovBinding
