// A UI material's parameter table as a material resource carries it: the whole input is the
// resource's bytes. A table is read or refused whole; every parameter it keeps names a constant
// of 90 to 96, once per technique, and components within the four.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <vector>

#include "ui/pages/ui_material.h"

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // The bytes in a block of their own, so a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    UIMaterialRecord record;
    const bool read = record.Read(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
    for (uint32_t t = 0; t < UIMaterial::kTechniques; ++t)
    {
        const UIMaterial::Technique* technique = record.material.ForTechnique(UIMaterial::kFirstTechnique + t);
        DOV_FUZZ_CHECK(technique != nullptr);
        DOV_FUZZ_CHECK(read || technique->count == 0);
        DOV_FUZZ_CHECK(technique->count <= UIMaterialRecord::kConstants);
        bool seen[UIMaterialRecord::kConstants] = {};
        for (uint32_t i = 0; i < technique->count; ++i)
        {
            const UIMaterialParameter& p = technique->parameters[i];
            DOV_FUZZ_CHECK(p.constantId >= 90 && p.constantId <= 96);
            DOV_FUZZ_CHECK(!seen[p.constantId - 90]);
            seen[p.constantId - 90] = true;
            DOV_FUZZ_CHECK(p.componentCount >= 1 && p.firstComponent + p.componentCount <= 4);
        }
    }
}

std::vector<std::string> Seeds()
{
    std::string table(112, '\0');
    const auto put = [&](uint32_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
    put(48, UIMaterialRecord::kTag);
    put(52, 1);
    put(56, 80);
    put(80, 90);
    put(88, 4);
    std::string two = table + std::string(32, '\0');
    std::memcpy(&two[68], "\x01\x00\x00\x00\x70\x00\x00\x00", 8);
    const uint32_t masked[3] = {96, 2, 2};
    std::memcpy(&two[112], masked, sizeof masked);
    return {table, two, table.substr(0, 100), std::string(48, '\0')};
}
} // namespace

DOV_FUZZ_HARNESS(ui_materials, Run, Seeds)
