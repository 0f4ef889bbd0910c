#pragma once
// A data definition as the test data writers store it: two words nothing reads, the address of
// its field records (an offset in the resource until loaded) and their count, then the records
// {name hash, type, count, offset, element size}.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr uint32_t kDefinitionResourceType = 0x12;

struct DefinitionField
{
    uint32_t hash;
    uint32_t type;
    uint32_t count;
    uint32_t offset;
    uint32_t elementSize;
};

inline Resource DefinitionResource(const std::string& name, const std::vector<DefinitionField>& fields)
{
    Resource r{name, kDefinitionResourceType, 0, {}, {}, {}, {}};
    r.main.assign(16 + 20 * fields.size(), 0);
    Put32(r.main, 8, 16);
    Put32(r.main, 12, uint32_t(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const DefinitionField& f = fields[i];
        const uint32_t at = 16 + 20 * uint32_t(i);
        uint32_t k = 0;
        for (const uint32_t word : {f.hash, f.type, f.count, f.offset, f.elementSize})
            Put32(r.main, at + 4 * k++, word);
    }
    r.references = {8};
    return r;
}
} // namespace WorldData
