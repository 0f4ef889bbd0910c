#include "online/client/tdf/tdf_enum_map.h"

#include <strings.h>

namespace Fenra
{
bool TdfEnumMap::findByValue(int32_t value, const char** name) const
{
    for (uint32_t i = 0; i < m_count; ++i)
    {
        if (m_entries[i].value == value)
        {
            if (name != nullptr)
                *name = m_entries[i].name;
            return true;
        }
    }
    if (name != nullptr)
        *name = "UNKNOWN";
    return false;
}

bool TdfEnumMap::findByName(const char* name, int32_t* value) const
{
    if (name == nullptr)
        return false;
    for (uint32_t i = 0; i < m_count; ++i)
    {
        if (strcasecmp(m_entries[i].name, name) == 0)
        {
            if (value != nullptr)
                *value = m_entries[i].value;
            return true;
        }
    }
    return false;
}

bool TdfEnumMap::exists(int32_t value) const
{
    return findByValue(value, nullptr);
}
} // namespace Fenra
