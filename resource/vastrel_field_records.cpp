#include "resource/vastrel_field_records.h"

bool VastrelHasField(const VastrelFieldRecord* fields, int32_t fieldCount, uint32_t nameHash)
{
    if (fields == nullptr)
        return false;
    for (int32_t i = 0; i < fieldCount; ++i)
        if (fields[i].nameHash == nameHash)
            return true;
    return false;
}

const VastrelFieldRecord* VastrelFieldAt(const VastrelFieldRecord* fields, int32_t fieldCount, int32_t index)
{
    if (fields == nullptr || index < 0 || index >= fieldCount)
        return nullptr;
    return &fields[index];
}

const VastrelFieldTypeHandlers*
VastrelFindFieldTypeHandlers(const VastrelFieldTypeHandlers* const (&tables)[VastrelHandlerTableCount],
                             const VastrelFieldTypeHandlers* defaultTable, uint32_t typeCode)
{
    const uint32_t code = typeCode & kVastrelTypeCodeMask;
    // Data can name any 12-bit code; only the first sixteen have a table to index.
    if (code >= VastrelHandlerTableCount || tables[code] == nullptr)
        return defaultTable;
    return tables[code];
}
