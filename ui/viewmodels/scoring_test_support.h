#pragma once
// A score type table laid out in low memory as a loaded resource holds it: a root record whose
// word at byte 32 points to an array of record pointers and word 36 counts them, each score type a
// data record (its definition and data) with its id at byte 16, all inside the resource's one
// block. The managers' tests build their other tables over the same block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text/crc.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"
#include "resource/vastrel_definition.h"

namespace scoring_test
{
class TableBlock
{
public:
    static constexpr size_t kBytes = 0x40000;
    // The resource's block starts here; the entries and the score type definition lie before it.
    static constexpr size_t kBlock = 0x1000;

    struct ScoreType
    {
        uint32_t id = 0;
        int32_t value = 0;
        uint32_t category = 0;
        uint32_t text = 0;
        uint32_t message = 0;
        uint8_t listed = 0;
    };

    TableBlock() { std::memset(m_memory.Base(), 0, kBytes); }

    uint8_t* Base() const { return m_memory.Base(); }
    uint32_t Address(const uint8_t* p) const { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

    // A table of the records (each pointer as given; 0 is a null pointer).
    DovResource::THandle Table(const std::vector<uint32_t>& records, int32_t countOverride = -1)
    {
        uint8_t* root = Allocate(40);
        uint8_t* array = Allocate(uint32_t(4 * records.size() + 4));
        for (size_t i = 0; i < records.size(); ++i)
            Put(array + 4 * i, records[i]);
        Put(root + 32, Address(array));
        Put(root + 36, countOverride >= 0 ? countOverride : int32_t(records.size()));
        return Handle(root);
    }

    // A score type: its data record header (definition, data) at 0, its id at 16; the fields
    // "Value", "Category", "String", "Message" and the result-list flag in its data.
    uint32_t AddScoreType(const ScoreType& t)
    {
        uint8_t* r = Allocate(20);
        uint8_t* data = Allocate(20);
        Put(data + 0, t.value);
        Put(data + 4, t.category);
        Put(data + 8, t.text);
        Put(data + 12, t.message);
        data[16] = t.listed;
        auto* instance = reinterpret_cast<VastrelInstance*>(r);
        instance->definition = {ScoreTypeDefinition(), 0};
        instance->data = data;
        Put(r + 16, t.id);
        return Address(r);
    }
    DovResource::THandle ScoreTable(const std::vector<ScoreType>& types)
    {
        std::vector<uint32_t> records;
        for (const ScoreType& t : types)
            records.push_back(AddScoreType(t));
        return Table(records);
    }

    // An address outside the resource's block.
    uint32_t Outside() const { return Address(m_memory.Base() + 16); }

    template <class T> static void Put(uint8_t* at, T value) { std::memcpy(at, &value, sizeof value); }

protected:
    uint8_t* Allocate(uint32_t bytes)
    {
        uint8_t* p = m_memory.Base() + kBlock + m_used;
        m_used += (bytes + 15) & ~15u;
        return p;
    }
    // One entry whose MAIN block is everything from kBlock to the end.
    DovResource::THandle Handle(const uint8_t* root)
    {
        ResourceEntry* entry = BlockEntry();
        return {entry, uint32_t(root - (m_memory.Base() + kBlock))};
    }
    ResourceEntry* BlockEntry()
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(m_memory.Base() + 0x100);
        entry->data[MAIN] = Address(m_memory.Base() + kBlock);
        entry->size[MAIN] = uint32_t(kBytes - kBlock);
        return entry;
    }
    ResourceEntry* ScoreTypeDefinition()
    {
        return Definition(0x200, 0x400,
                          {{StringCrc32("Value"), 0, 1, 0, 4},
                           {StringCrc32("Category"), 0, 1, 4, 4},
                           {StringCrc32("String"), 0, 1, 8, 4},
                           {StringCrc32("Message"), 0, 1, 12, 4},
                           {0xD55201C9, 1, 1, 16, 1}});
    }
    // A loaded definition of those field records: its entry at `entryAt` of the block, the
    // definition and its records at `definitionAt` (both before kBlock), made on the first call.
    ResourceEntry* Definition(size_t entryAt, size_t definitionAt, const std::vector<VastrelFieldRecord>& records)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(m_memory.Base() + entryAt);
        if (entry->data[MAIN] != 0)
            return entry;
        auto* definition = reinterpret_cast<VastrelDefinition*>(m_memory.Base() + definitionAt);
        auto* fields = reinterpret_cast<VastrelFieldRecord*>(m_memory.Base() + definitionAt + sizeof(VastrelDefinition));
        std::memcpy(fields, records.data(), records.size() * sizeof(VastrelFieldRecord));
        definition->fields = fields;
        definition->fieldCount = int32_t(records.size());
        entry->data[MAIN] = Address(m_memory.Base() + definitionAt);
        entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + records.size() * sizeof(VastrelFieldRecord));
        return entry;
    }

    loader_test::LowBlock m_memory{kBytes};
    uint32_t m_used = 0;
};
} // namespace scoring_test
