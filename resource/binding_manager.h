#pragma once
#include <cstdint>

// The least of the property-binding registry that the application's own registrations need:
// bound types by name with their size and description, and getter properties that read one value
// from a live object. Names are kept as their StringCrc32; the texts are the caller's literals.
namespace DovBinding
{
enum EBindingValueType : uint32_t
{
    kInt16 = 0,
    kInt32 = 1,
    kInt64 = 2,
    kDouble = 3,
    kUInt32 = 4,
    kFloat = 5,
    kBool = 6,
    kInlineText = 7,
    kTextPointer = 8,
    kUtf8TextPointer = 9,
    kRecord = 10,
    kObjectReference = 11,
    kStringId = 12,
    kWideTextPointer = 13,
    kTimeMicroseconds = 14,
    kDateTime = 15,
    kVector2 = 16,
    kVector3 = 17,
    kVector4 = 18,
    kMatrix44 = 19,
    kTexture = 20,
    kColour = 21,
    kInt64Pair = 22,
};

// Writes one value of the property's code into out and answers true, or false for no value.
// Getters without an element index ignore it.
using BindingGetter = bool (*)(void* object, void* out, uint32_t index);

struct BindingTypeRecord
{
    uint32_t nameHash;
    const char* name;
    const char* description;
    uint32_t size;
};

struct BindingPropertyRecord
{
    uint32_t nameHash;
    const char* name;
    const char* description;
    const BindingTypeRecord* owner;
    const BindingTypeRecord* referencedType; // codes 10 and 11 only
    BindingGetter getter;
    uint32_t count; // highest valid element index counted from 1; 0xFFFFFFFF any
    uint32_t valueCode;
    uint32_t arity; // 1 getter, 2 getter with an element index
};

class BindingManager
{
public:
    static constexpr uint32_t kMaxTypes = 150;
    static constexpr uint32_t kMaxProperties = 1185;

    explicit BindingManager(const char* ownerName = "Game Logic Module") : m_ownerName(ownerName) {}

    // A type already registered under the name is left as it is (true). False when the table is
    // full or the name is missing.
    bool RegisterType(const char* name, uint32_t size, const char* description);
    // False when the owner is unknown, the table is full, the arity is not 1 or 2 or the getter
    // is missing.
    bool RegisterMethod(const char* typeName, const char* propertyName, const char* referencedTypeName,
                        BindingGetter getter, int32_t count, uint32_t valueCode, uint32_t arity,
                        const char* description);

    const BindingTypeRecord* FindType(const char* name) const;
    const BindingPropertyRecord* FindProperty(const char* typeName, const char* propertyName) const;
    // Reads a property of a live object; index counts from 1 as in binding paths. False when the
    // property is unknown, the index is out of its range, or the getter has no value.
    bool Read(const char* typeName, const char* propertyName, void* object, void* out,
              uint32_t index = 1) const;

    uint32_t TypeCount() const { return m_typeCount; }
    uint32_t PropertyCount() const { return m_propertyCount; }
    const char* OwnerName() const { return m_ownerName; }

private:
    const char* m_ownerName;
    BindingTypeRecord m_types[kMaxTypes] = {};
    uint32_t m_typeCount = 0;
    BindingPropertyRecord m_properties[kMaxProperties] = {};
    uint32_t m_propertyCount = 0;
};
} // namespace DovBinding
