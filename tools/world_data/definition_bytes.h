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

// Field type codes of the definitions: a 32-bit whole number, a 32-bit float, a one-byte flag,
// the address of a record, a resource's handle (eight bytes); the list bit.
namespace FieldType
{
constexpr uint32_t kInt = 0;
constexpr uint32_t kFloat = 1;
constexpr uint32_t kFlag = 2;
constexpr uint32_t kRecordAddress = 8;
constexpr uint32_t kResourceHandle = 6;
constexpr uint32_t kList = 0x1000;
} // namespace FieldType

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
    // A list of resource handles: an 8-byte handle import for each target, in order.
    void HandleList(uint32_t offset, const std::vector<std::string>& targets)
    {
        const uint32_t at = Elements(uint32_t(targets.size()) * 8);
        for (size_t i = 0; i < targets.size(); ++i)
            m_resource.imports.push_back({targets[i], at + 8 * uint32_t(i), true});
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

// One game-data table resource: a root record of `rootDefinition` whose list at byte 32 names the
// table's records, and the records, all inside the one resource. Addresses inside it are offsets
// from its start until the loader fixes the root up, which carries them into every record it
// lists and every record those list.
class DataTable
{
public:
    // The root: its definition, the address of its data (the root itself), and at byte 32 the
    // header of the list of its records.
    static constexpr uint32_t kRootList = 32;
    static constexpr uint32_t kRootBytes = 48;
    // A list field's header: the elements' address, their count and size.
    static constexpr uint32_t kListHeaderBytes = 12;

    DataTable(const std::string& name, uint32_t number, const std::string& rootDefinition)
        : m_resource{name, kDataRecordType, 0, {}, {}, {}, {}}
    {
        m_resource.id = NumberedIdOf(number);
        m_resource.main.assign(kRootBytes, 0);
        m_resource.imports.push_back({rootDefinition, 0, true});
        Put32(m_resource.main, 8, 0);
    }
    // A record of the definition: its head, `headBytes` long, then its data; its offset.
    uint32_t Record(const std::string& definition, uint32_t headBytes, uint32_t dataBytes)
    {
        const uint32_t at = Allocate(headBytes + dataBytes);
        m_resource.imports.push_back({definition, at, true});
        Put32(m_resource.main, at + 8, at + headBytes);
        return at;
    }
    void Word(uint32_t at, uint32_t value) { Put32(m_resource.main, at, value); }
    void Byte(uint32_t at, uint8_t value) { m_resource.main[at] = value; }
    // A list of words at the header's place. The elements take the room of a list header each,
    // as a list field whose elements are read as words is walked by the larger size.
    void List(uint32_t header, const std::vector<uint32_t>& words)
    {
        const uint32_t n = uint32_t(words.size());
        const uint32_t at = Allocate(n != 0 ? kListHeaderBytes * n : 4);
        for (uint32_t i = 0; i < n; ++i)
            Put32(m_resource.main, at + 4 * i, words[i]);
        Put32(m_resource.main, header, at);
        Put32(m_resource.main, header + 4, n);
        Put32(m_resource.main, header + 8, 4);
    }
    Resource Finish(const std::vector<uint32_t>& records)
    {
        const uint32_t n = uint32_t(records.size());
        const uint32_t at = Allocate(n != 0 ? 4 * n : 4);
        for (uint32_t i = 0; i < n; ++i)
            Put32(m_resource.main, at + 4 * i, records[i]);
        Put32(m_resource.main, kRootList, at);
        Put32(m_resource.main, kRootList + 4, n);
        Put32(m_resource.main, kRootList + 8, 4);
        return m_resource;
    }

private:
    uint32_t Allocate(uint32_t bytes)
    {
        const uint32_t at = (uint32_t(m_resource.main.size()) + 15u) & ~15u;
        m_resource.main.resize(at + bytes, 0);
        return at;
    }
    Resource m_resource;
};

} // namespace WorldData
