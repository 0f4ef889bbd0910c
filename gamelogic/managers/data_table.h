#pragma once
// A game-data table acquired by number as the managers read it: a root record whose word at
// byte 32 points to an array of pointers to its records and whose word at byte 36 is their
// count, all inside the one resource. Every pointer is checked against the resource's bytes: a
// null one, or one that leads outside, names nothing.
#include <cstdint>
#include <cstring>

#include "resource/loader/resource_handle.h"

class DataTableView
{
public:
    static constexpr uint32_t kRootRecords = 32;
    static constexpr uint32_t kRootCount = 36;
    static constexpr uint32_t kRootBytes = 40;

    explicit DataTableView(const DovResource::THandle& table) : m_table(table)
    {
        const uint8_t* root = table.GetData();
        if (root == nullptr || table.GetBytes() < kRootBytes)
            return;
        // The bounds are the resource's whole block, which the root need not start.
        m_base = table.entry->Main();
        m_bytes = table.entry->size[MAIN];
        m_count = Word<int32_t>(root + kRootCount);
        m_records = m_count > 0 ? At(Word<uint32_t>(root + kRootRecords), uint64_t(m_count) * 4u) : nullptr;
    }

    bool IsOpen() const { return m_base != nullptr; }
    // The count the root gives (may be negative or larger than the records that are readable).
    int32_t GetCount() const { return m_count; }
    // The records that can be walked: the count when its whole pointer array lies in the
    // resource, else none (a count from data never drives a walk past the resource's bytes).
    int32_t GetReadableCount() const { return m_records != nullptr ? m_count : 0; }
    // Record i when its pointer names `bytes` bytes inside the resource; else null.
    const uint8_t* Record(int32_t i, uint32_t bytes) const
    {
        if (m_records == nullptr || i < 0 || i >= m_count)
            return nullptr;
        return At(Word<uint32_t>(m_records + 4 * uint32_t(i)), bytes);
    }
    // The address a loaded 32-bit pointer names, when `bytes` bytes from it lie in the resource.
    const uint8_t* At(uint32_t pointer, uint64_t bytes) const
    {
        if (m_base == nullptr || pointer == 0)
            return nullptr;
        const uint64_t start = uint64_t(uintptr_t(m_base));
        if (pointer < start || uint64_t(pointer) + bytes > start + m_bytes)
            return nullptr;
        return m_base + (pointer - start);
    }
    // A handle of the record: the table's entry at the record's offset.
    DovResource::THandle HandleOf(const uint8_t* record) const
    {
        DovResource::THandle handle = m_table;
        handle.offset = uint32_t(record - m_base);
        return handle;
    }

    template <class T> static T Word(const uint8_t* at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

private:
    DovResource::THandle m_table;
    const uint8_t* m_base = nullptr;
    uint32_t m_bytes = 0;
    int32_t m_count = 0;
    const uint8_t* m_records = nullptr;
};
