/*
 * Keeps two fixed-size tables, one of bound types and one of getter properties, and reads a live
 * object's value through the getter stored for it. A type has to be registered before a property
 * can name it as owner or reference, because properties hold pointers into the type table. Lookups
 * scan linearly by StringCrc32, and entries are never removed or moved within the tables.
 */
#include "resource/binding_manager.h"

#include "core/text/crc.h"

namespace DovBinding
{
bool BindingManager::RegisterType(const char* name, uint32_t size, const char* description)
{
    if (name == nullptr)
        return false;
    if (FindType(name) != nullptr)
        return true;
    if (m_typeCount >= kMaxTypes)
        return false;
    m_types[m_typeCount++] = BindingTypeRecord{StringCrc32(name), name, description, size};
    return true;
}

bool BindingManager::RegisterMethod(const char* typeName, const char* propertyName,
                                    const char* referencedTypeName, BindingGetter getter, int32_t count,
                                    uint32_t valueCode, uint32_t arity, const char* description)
{
    const BindingTypeRecord* owner = typeName != nullptr ? FindType(typeName) : nullptr;
    if (owner == nullptr || propertyName == nullptr || getter == nullptr || (arity != 1 && arity != 2) ||
        m_propertyCount >= kMaxProperties)
        return false;
    const BindingTypeRecord* referenced = nullptr;
    // An unknown or missing referenced name is not refused: the property is stored with a null
    // referencedType.
    if ((valueCode == kRecord || valueCode == kObjectReference) && referencedTypeName != nullptr)
        referenced = FindType(referencedTypeName);
    // The cast turns a count of -1 into 0xFFFFFFFF, which lets Read accept every index from 1 up.
    m_properties[m_propertyCount++] =
        BindingPropertyRecord{StringCrc32(propertyName), propertyName, description, owner, referenced, getter,
                              uint32_t(count),           valueCode,    arity};
    return true;
}

const BindingTypeRecord* BindingManager::FindType(const char* name) const
{
    const uint32_t hash = StringCrc32(name);
    for (uint32_t i = 0; i < m_typeCount; ++i)
        if (m_types[i].nameHash == hash)
            return &m_types[i];
    return nullptr;
}

const BindingPropertyRecord* BindingManager::FindProperty(const char* typeName,
                                                          const char* propertyName) const
{
    const BindingTypeRecord* owner = FindType(typeName);
    if (owner == nullptr)
        return nullptr;
    const uint32_t hash = StringCrc32(propertyName);
    // Owners compare by address, which works because RegisterType keeps one record per name.
    for (uint32_t i = 0; i < m_propertyCount; ++i)
        if (m_properties[i].owner == owner && m_properties[i].nameHash == hash)
            return &m_properties[i];
    return nullptr;
}

bool BindingManager::Read(const char* typeName, const char* propertyName, void* object, void* out,
                          uint32_t index) const
{
    const BindingPropertyRecord* property = FindProperty(typeName, propertyName);
    if (property == nullptr || object == nullptr || out == nullptr || index == 0 || index > property->count)
        return false;
    // Callers count from 1 and getters from 0: index 3 reaches an arity 2 getter as 2.
    return property->getter(object, out, property->arity == 2 ? index - 1 : 0);
}
} // namespace DovBinding
