#pragma once
// For the tests of the sign-in screens' lists: a list bundle's table of items as the loader
// leaves it in memory.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/text/crc.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/vastrel_definition.h"

namespace sign_in_lists
{
// A list of items as the loader leaves it, in memory below 2 GiB: the table at 0 (root, record
// pointers at 960), its items at 64 + 64 n (data 12 bytes after each: the value's text field, the
// text id, the value's characters 12 bytes after its field), the table's entry at 2048, the item
// definition's entry at 3072 with the definition at 3328.
class ListItemsInMemory
{
public:
    static constexpr uint32_t kBytes = 4096;
    static constexpr uint32_t kTableBytes = 1024;
    static constexpr uint32_t kPointers = 960;

    ListItemsInMemory() : m_base(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        std::memset(m_base, 0, kBytes);
        static const VastrelFieldRecord fields[] = {{StringCrc32("Value"), kVastrelTypeString, 1, 0, 8},
                                                    {StringCrc32("DisplayString"), 0, 1, 8, 4}};
        auto* definition = reinterpret_cast<VastrelDefinition*>(m_base + 3328);
        auto* records = reinterpret_cast<VastrelFieldRecord*>(m_base + 3328 + sizeof(VastrelDefinition));
        std::memcpy(records, fields, sizeof fields);
        definition->fields = records;
        definition->fieldCount = 2;
        m_definition = reinterpret_cast<ResourceEntry*>(m_base + 3072);
        m_definition->data[MAIN] = Address(3328);
        m_definition->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof fields);
        for (const ResourceEntry*& held : s_definitions)
            if (held == nullptr)
            {
                held = m_definition;
                break;
            }
        auto* table = reinterpret_cast<ResourceEntry*>(m_base + 2048);
        table->data[MAIN] = Address(0);
        table->size[MAIN] = kTableBytes;
        handle.entry = table;
        Word(32, Address(kPointers));
    }
    ~ListItemsInMemory()
    {
        for (const ResourceEntry*& held : s_definitions)
            if (held == m_definition)
                held = nullptr;
        platform::Release(m_base, kBytes);
    }
    ListItemsInMemory(const ListItemsInMemory&) = delete;
    ListItemsInMemory& operator=(const ListItemsInMemory&) = delete;

    // Item n: its value (room for `capacity` characters with the terminator) and text id.
    void Item(uint32_t n, const std::string& value, uint32_t id, uint32_t capacity = 40)
    {
        const uint32_t at = 64 + 64 * n;
        Word(kPointers + 4 * n, Address(at));
        Word(36, n + 1);
        const DovResource::THandle definition{m_definition, 0};
        std::memcpy(m_base + at, &definition, sizeof definition);
        const uint32_t data = at + 12;
        Word(at + 8, Address(data));
        Word(data, 12);
        Word(data + 4, capacity);
        Word(data + 8, id);
        std::memcpy(m_base + data + 12, value.data(), value.size());
    }
    void Word(uint32_t at, uint32_t value) { std::memcpy(m_base + at, &value, 4); }
    uint32_t Address(uint32_t at) const { return uint32_t(reinterpret_cast<uintptr_t>(m_base + at)); }

    // The definitions of every list alive are the loader's.
    static bool Held(const ResourceEntry* entry, uint32_t)
    {
        for (const ResourceEntry* held : s_definitions)
            if (held != nullptr && held == entry)
                return true;
        return false;
    }

    DovResource::THandle handle;

private:
    uint8_t* m_base;
    ResourceEntry* m_definition = nullptr;
    static inline const ResourceEntry* s_definitions[4] = {};
};
} // namespace sign_in_lists
