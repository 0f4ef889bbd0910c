/*
 * Packs a data instance, its definition, field records, values and resource entries into one
 * zeroed 64 KiB block, so that code finding fields by name hash can be tested without loading a
 * bundle. Instance lays the pieces out front to back through Take and wraps the definition and the
 * instance in entries. The handles it returns refer into the block the object holds, so the object
 * must outlive them.
 */
#pragma once
// Balancing data instances for tests: named 4-byte fields, plain or as lists, in low memory.
#include <cstring>
#include <utility>
#include <vector>

#include "core/text/crc.h"
#include "resource/loader/loader_test_support.h"
#include "resource/vastrel_definition.h"

namespace balancing_test
{
// A data instance in low memory: named float fields, plain or as lists (one element per rank).
class BalancingData
{
public:
    // Take does not clear what it hands out, so entry and definition members that are never
    // assigned read as zero because of this.
    BalancingData() { std::memset(m_memory.Base(), 0, kBytes); }

    // A word's bits in a float slot, for integer and flag fields.
    static float Bits(uint32_t word)
    {
        // Copies the bits instead of converting: Bits(1) reads back as the word 1, whereas 1.0f
        // would read back as 0x3F800000.
        float f;
        std::memcpy(&f, &word, sizeof f);
        return f;
    }

    DovResource::THandle Instance(const std::vector<std::pair<const char*, std::vector<float>>>& lists,
                                  const std::vector<std::pair<const char*, float>>& plain)
    {
        std::vector<VastrelFieldRecord> fields;
        // Holds 12 bytes per list and 4 per plain field, so two lists and three plain fields use
        // 36 of the 512. The loops do not check the limit.
        uint8_t* data = Take(0x200);
        uint32_t at = 0;
        for (const auto& l : lists)
        {
            // The 4 extra bytes give an empty list an address of its own, as Take(0) would not
            // advance.
            auto* values = reinterpret_cast<float*>(Take(uint32_t(4 * l.second.size() + 4)));
            std::memcpy(values, l.second.data(), 4 * l.second.size());
            const VastrelListHeader header{reinterpret_cast<const uint8_t*>(values), uint32_t(l.second.size()), 4};
            std::memcpy(data + at, &header, sizeof header);
            fields.push_back({StringCrc32(l.first), kVastrelListFlag | 5, 1, at, 4});
            at += 12;
        }
        for (const auto& p : plain)
        {
            std::memcpy(data + at, &p.second, 4);
            fields.push_back({StringCrc32(p.first), 5, 1, at, 4});
            at += 4;
        }
        auto* definition = reinterpret_cast<VastrelDefinition*>(Take(uint32_t(16 + 20 * fields.size())));
        auto* records = reinterpret_cast<VastrelFieldRecord*>(reinterpret_cast<uint8_t*>(definition) + 16);
        std::memcpy(records, fields.data(), 20 * fields.size());
        definition->fields = records;
        definition->fieldCount = int32_t(fields.size());
        auto* instance = reinterpret_cast<VastrelInstance*>(Take(sizeof(VastrelInstance)));
        instance->definition = {Entry(reinterpret_cast<uint8_t*>(definition), uint32_t(16 + 20 * fields.size())), 0};
        instance->data = data;
        return {Entry(reinterpret_cast<uint8_t*>(instance), sizeof(VastrelInstance)), 0};
    }

private:
    static constexpr size_t kBytes = 0x10000;
    uint8_t* Take(uint32_t bytes)
    {
        uint8_t* p = m_memory.Base() + m_used;
        // Rounds up to 16 bytes so that each piece starts aligned relative to the base: 20 bytes
        // take 32.
        m_used += (bytes + 15) & ~15u;
        return p;
    }
    ResourceEntry* Entry(uint8_t* data, uint32_t bytes)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Take(sizeof(ResourceEntry)));
        // Entries keep 32-bit addresses, which is why the block has to lie in low memory.
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
        entry->size[MAIN] = bytes;
        return entry;
    }
    loader_test::LowBlock m_memory{kBytes};
    uint32_t m_used = 0;
};

} // namespace balancing_test
