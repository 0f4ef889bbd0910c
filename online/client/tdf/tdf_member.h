#pragma once
#include <cstdint>
#include <type_traits>

#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_enum_map.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/tdf_visitor.h"
#include "online/client/tdf/tdf_wire_type.h"
#include "online/client/tdf/time_value.h"

// How each member kind is made, stored, visited and set. The generated classes (tdf_class.h)
// and the collections are written over these, so a member table is all a class needs.
//
// An enum member type E declares, beside the enumeration, `const TdfEnumMap& tdfEnumMapOf(E)`;
// it is found by argument-dependent lookup.
namespace Fenra
{
template <class T> constexpr bool kTdfIsStruct = std::is_base_of_v<Tdf, T>;

template <class T, class = void> struct TdfMemberTraits
{
    // The classes with a state of their own: made in the object's group where they take one.
    using Storage = T;
    static T make(MemoryGroup group)
    {
        // Aggregates (object type and id) would take the group as their first field.
        if constexpr (!std::is_aggregate_v<T> && std::is_constructible_v<T, MemoryGroup>)
            return T(group);
        else
            return T();
    }
    static void visit(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag, T& value, const T& reference)
    {
        visitor.visit(root, parent, tag, value, reference);
    }
    static T& get(T& value) { return value; }
    static const T& get(const T& value) { return value; }
    // Bitfields take their bits word, object types and ids a value.
    static void set(T& value, uint32_t bits) requires std::is_base_of_v<TdfBitfield, T> { value.setBits(bits); }
    static void set(T& value, const T& other) requires std::is_aggregate_v<T> { value = other; }
    // An object id from its entity id and its object type's component and type halves.
    static void set(T& value, int64_t id, uint16_t componentId, uint16_t typeId)
        requires std::is_same_v<T, FenraObjectId>
    {
        value.id = id;
        value.type.componentId = componentId;
        value.type.typeId = typeId;
    }
    static constexpr TdfWireType wireType()
    {
        if constexpr (std::is_base_of_v<TdfUnion, T>)
            return kTdfWireUnion;
        else if constexpr (std::is_base_of_v<Tdf, T>)
            return kTdfWireStruct;
        else if constexpr (std::is_base_of_v<TdfListBase, T>)
            return kTdfWireList;
        else if constexpr (std::is_base_of_v<TdfMapBase, T>)
            return kTdfWireMap;
        else if constexpr (std::is_base_of_v<TdfBitfield, T>)
            return kTdfWireInteger;
        else if constexpr (std::is_same_v<T, VariableTdf>)
            return kTdfWireVariable;
        else if constexpr (std::is_same_v<T, FenraObjectType>)
            return kTdfWireObjectType;
        else if constexpr (std::is_same_v<T, FenraObjectId>)
            return kTdfWireObjectId;
        else
            return kTdfWireBlob;
    }
};

// Numbers: held by value, start at their default, which the visit passes.
template <class T> struct TdfMemberTraits<T, std::enable_if_t<std::is_arithmetic_v<T>>>
{
    using Storage = T;
    static T make(MemoryGroup, T defaultValue = T()) { return defaultValue; }
    static void visit(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag, T& value, const T& reference,
                      T defaultValue = T())
    {
        visitor.visit(root, parent, tag, value, reference, defaultValue);
    }
    static T get(const T& value) { return value; }
    static void set(T& value, T other) { value = other; }
    static constexpr TdfWireType wireType() { return std::is_floating_point_v<T> ? kTdfWireFloat : kTdfWireInteger; }
};

// Enums: an int32 with the enumeration's table.
template <class T> struct TdfMemberTraits<T, std::enable_if_t<std::is_enum_v<T>>>
{
    using Storage = int32_t;
    static int32_t make(MemoryGroup, T defaultValue = T()) { return int32_t(defaultValue); }
    static void visit(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag, int32_t& value,
                      const int32_t& reference, T defaultValue = T())
    {
        visitor.visit(root, parent, tag, value, reference, tdfEnumMapOf(T()), int32_t(defaultValue));
    }
    static T get(int32_t value) { return T(value); }
    static void set(int32_t& value, T other) { value = int32_t(other); }
    static constexpr TdfWireType wireType() { return kTdfWireInteger; }
};

template <> struct TdfMemberTraits<TdfString>
{
    using Storage = TdfString;
    static TdfString make(MemoryGroup group, const char* = "", uint32_t = 0) { return TdfString(group); }
    static void visit(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag, TdfString& value,
                      const TdfString& reference, const char* defaultValue = "", uint32_t maxLength = 0)
    {
        visitor.visit(root, parent, tag, value, reference, defaultValue, maxLength);
    }
    static TdfString& get(TdfString& value) { return value; }
    static const TdfString& get(const TdfString& value) { return value; }
    static bool set(TdfString& value, const char* text, uint32_t length = 0) { return value.set(text, length); }
    static constexpr TdfWireType wireType() { return kTdfWireString; }
};

template <> struct TdfMemberTraits<TimeValue>
{
    using Storage = TimeValue;
    static TimeValue make(MemoryGroup, TimeValue defaultValue = TimeValue()) { return defaultValue; }
    static TimeValue get(const TimeValue& value) { return value; }
    static void set(TimeValue& value, TimeValue other) { value = other; }
    static void visit(TdfVisitor& visitor, Tdf& root, Tdf& parent, uint32_t tag, TimeValue& value,
                      const TimeValue& reference, TimeValue defaultValue = TimeValue())
    {
        visitor.visit(root, parent, tag, value, reference, defaultValue);
    }
    static constexpr TdfWireType wireType() { return kTdfWireInteger; }
};

// Blobs are set from bytes.
template <> struct TdfMemberTraits<TdfBlob> : TdfMemberTraits<TdfBlob, int>
{
    static bool set(TdfBlob& value, const uint8_t* data, uint32_t size) { return value.setData(data, size); }
};

template <class T> using TdfStorageOf = typename TdfMemberTraits<T>::Storage;
} // namespace Fenra
