#include "resource/vastrel_definition.h"

#include "core/text/crc.h"

const VastrelFieldRecord* VastrelDefinition::FindField(uint32_t nameHash) const
{
    const VastrelFieldRecord* records = fields.Get();
    if (records == nullptr)
        return nullptr;
    for (int32_t i = 0; i < fieldCount; ++i)
    {
        if (records[i].nameHash == nameHash)
            return &records[i];
    }
    return nullptr;
}

const VastrelFieldRecord* VastrelDefinition::FindField(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return FindField(StringCrc32(name));
}
