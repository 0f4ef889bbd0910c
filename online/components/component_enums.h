#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_enum_map.h"

// The enumerations of the component messages, each written once as a table of (name, value):
//
//     #define VEHICLE_TYPES(X) X(VEHICLE_TYPE_COP, 1) X(VEHICLE_TYPE_RACER, 2)
//     FENRA_COMPONENT_DECLARE_ENUM(VehicleType, VEHICLE_TYPES)   // in the header
//     FENRA_COMPONENT_DEFINE_ENUM(VehicleType, VEHICLE_TYPES)    // in the source, same namespace
//
// gives the enumeration, its name table (get<E>EnumMap, also found by the members' visits),
// <E>ToString (the name of the first pair with the value; "UNKNOWN" and false when none has it)
// and parse<E> (the value of the name, ASCII case ignored; false, and the value untouched, for an
// unknown or null name). The tables are constants: they need no start-up call.
#define FENRA_COMPONENT_ENUM_VALUE(name, value) name = value,
#define FENRA_COMPONENT_ENUM_ENTRY(name, value) {#name, value},

#define FENRA_COMPONENT_DECLARE_ENUM(Enum, TABLE)                                                               \
    enum Enum : int32_t                                                                                          \
    {                                                                                                            \
        TABLE(FENRA_COMPONENT_ENUM_VALUE)                                                                        \
    };                                                                                                           \
    const ::Fenra::TdfEnumMap& get##Enum##EnumMap();                                                             \
    inline const ::Fenra::TdfEnumMap& tdfEnumMapOf(Enum)                                                         \
    {                                                                                                            \
        return get##Enum##EnumMap();                                                                             \
    }                                                                                                            \
    bool Enum##ToString(Enum value, const char** name);                                                          \
    bool parse##Enum(const char* name, Enum* value);

#define FENRA_COMPONENT_DEFINE_ENUM(Enum, TABLE)                                                                \
    const ::Fenra::TdfEnumMap& get##Enum##EnumMap()                                                              \
    {                                                                                                            \
        static constexpr ::Fenra::TdfEnumMap::Entry kEntries[] = {TABLE(FENRA_COMPONENT_ENUM_ENTRY)};            \
        static constexpr ::Fenra::TdfEnumMap kMap(kEntries, uint32_t(sizeof(kEntries) / sizeof(kEntries[0])));  \
        return kMap;                                                                                             \
    }                                                                                                            \
    bool Enum##ToString(Enum value, const char** name)                                                           \
    {                                                                                                            \
        return get##Enum##EnumMap().findByValue(int32_t(value), name);                                           \
    }                                                                                                            \
    bool parse##Enum(const char* name, Enum* value)                                                              \
    {                                                                                                            \
        int32_t found = 0;                                                                                       \
        if (!get##Enum##EnumMap().findByName(name, &found))                                                      \
            return false;                                                                                        \
        if (value != nullptr)                                                                                    \
            *value = Enum(found);                                                                                \
        return true;                                                                                             \
    }
