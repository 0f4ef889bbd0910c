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

constexpr uint32_t kDataRecordType = 0x13;
// A record: its definition's handle, the address of its data, then the data.
constexpr uint32_t kDataRecordHead = 16;

// A record of a definition, its data `bytes` long; lists' elements go after the data.
class FieldRecord
{
public:
    FieldRecord(const std::string& name, const std::string& definition, uint32_t bytes, uint64_t id = 0)
        : m_resource{name, kDataRecordType, 0, {}, {}, {}, {}}
    {
        m_resource.id = id;
        m_resource.main.assign(kDataRecordHead + bytes, 0);
        Put32(m_resource.main, 8, kDataRecordHead);
        m_resource.references = {8};
        m_resource.imports.push_back({definition, 0, true});
    }
    void Word(uint32_t offset, uint32_t value) { Put32(m_resource.main, kDataRecordHead + offset, value); }
    void Float(uint32_t offset, float value) { PutF32(m_resource.main, kDataRecordHead + offset, value); }
    void Byte(uint32_t offset, uint8_t value) { m_resource.main[kDataRecordHead + offset] = value; }
    // A reference to another record: the loader writes the record's address over the container
    // word; the offset stays 0.
    void Reference(uint32_t offset, const std::string& target, uint64_t id = 0)
    {
        m_resource.imports.push_back({target, kDataRecordHead + offset, false, id});
    }
    // A list of words: the header {elements (from the record), count, element size} at the field.
    void WordList(uint32_t offset, const std::vector<uint32_t>& words)
    {
        const uint32_t at = Elements(uint32_t(words.size()) * 4);
        for (size_t i = 0; i < words.size(); ++i)
            Put32(m_resource.main, at + 4 * uint32_t(i), words[i]);
        Header(offset, at, uint32_t(words.size()), 4);
    }
    // A list of references to records.
    void ReferenceList(uint32_t offset, const std::vector<std::string>& targets)
    {
        const uint32_t at = Elements(uint32_t(targets.size()) * 8);
        for (size_t i = 0; i < targets.size(); ++i)
            m_resource.imports.push_back({targets[i], at + 8 * uint32_t(i), false});
        Header(offset, at, uint32_t(targets.size()), 8);
    }
    const Resource& Get() const { return m_resource; }

private:
    uint32_t Elements(uint32_t bytes)
    {
        const uint32_t at = (uint32_t(m_resource.main.size()) + 15u) & ~15u;
        m_resource.main.resize(at + (bytes != 0 ? bytes : 4), 0);
        return at;
    }
    void Header(uint32_t offset, uint32_t elements, uint32_t count, uint32_t size)
    {
        Put32(m_resource.main, kDataRecordHead + offset, elements);
        Put32(m_resource.main, kDataRecordHead + offset + 4, count);
        Put32(m_resource.main, kDataRecordHead + offset + 8, size);
    }
    Resource m_resource;
};

} // namespace WorldData
