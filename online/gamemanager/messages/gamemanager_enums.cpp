#include "online/gamemanager/messages/gamemanager_enums.h"

namespace Fenra::GameManager
{
namespace
{
bool parseEnumName(const TdfEnumMap& map, const char* text, int32_t& value)
{
    int32_t found = 0;
    if (!map.findByName(text, &found))
        return false;
    value = found;
    return true;
}

const char* enumValueName(const TdfEnumMap& map, int32_t value)
{
    const char* name = "UNKNOWN";
    map.findByValue(value, &name);
    return name;
}

#define FENRA_GM_ENUM_ENTRY(name, value) {#name, value},
#define FENRA_GM_ENUM_TABLE(Enum, TABLE, WITH_TO_STRING)                                                        \
    constexpr TdfEnumMap::Entry k##Enum##Entries[] = {TABLE(FENRA_GM_ENUM_ENTRY)};                               \
    constexpr TdfEnumMap k##Enum##Map(k##Enum##Entries, uint32_t(sizeof(k##Enum##Entries) / sizeof(TdfEnumMap::Entry)));
FENRA_GM_ENUMERATIONS(FENRA_GM_ENUM_TABLE)
} // namespace

#define FENRA_GM_TO_STRING_DEFINITION_1(Enum)                                                                    \
    const char* Enum##ToString(Enum value)                                                                       \
    {                                                                                                            \
        return enumValueName(k##Enum##Map, value);                                                               \
    }
#define FENRA_GM_TO_STRING_DEFINITION_0(Enum)
#define FENRA_GM_DEFINE_ENUM(Enum, TABLE, WITH_TO_STRING)                                                       \
    const TdfEnumMap& get##Enum##EnumMap()                                                                       \
    {                                                                                                            \
        return k##Enum##Map;                                                                                     \
    }                                                                                                            \
    bool parse##Enum(const char* text, Enum& value)                                                              \
    {                                                                                                            \
        int32_t parsed = value;                                                                                  \
        if (!parseEnumName(k##Enum##Map, text, parsed))                                                          \
            return false;                                                                                        \
        value = Enum(parsed);                                                                                    \
        return true;                                                                                             \
    }                                                                                                            \
    FENRA_GM_TO_STRING_DEFINITION_##WITH_TO_STRING(Enum)
FENRA_GM_ENUMERATIONS(FENRA_GM_DEFINE_ENUM)
} // namespace Fenra::GameManager
