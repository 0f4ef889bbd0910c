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

const VastrelFieldRecord* VastrelDefinition::FindField(uint32_t nameHash, uint32_t resourceSize) const
{
    const auto begin = reinterpret_cast<uintptr_t>(this);
    const auto records = reinterpret_cast<uintptr_t>(fields.Get());
    if (resourceSize < sizeof(VastrelDefinition) || (begin % alignof(VastrelDefinition)) != 0 ||
        records == 0 || (records % alignof(VastrelFieldRecord)) != 0 || records < begin)
        return nullptr;
    const uint64_t end = uint64_t(begin) + resourceSize;
    const int64_t count = fieldCount > 0 ? fieldCount : 0;
    if (uint64_t(records) + uint64_t(count) * sizeof(VastrelFieldRecord) > end)
        return nullptr;
    return FindField(nameHash);
}

const VastrelFieldRecord* VastrelDefinition::FindField(const char* name, uint32_t resourceSize) const
{
    if (name == nullptr)
        return nullptr;
    return FindField(StringCrc32(name), resourceSize);
}
