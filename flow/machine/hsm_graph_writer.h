/*
 * Turns nested descriptions of nodes into one block of bytes. Write lays down a 32-byte header and
 * the whole node array first, then Node appends each node's tables and texts behind it and stores
 * their offsets in the records already reserved. The growing byte vector is the only state, and
 * records are addressed by offset because each append may move the storage. Nothing is validated
 * here; the result still has to pass the loader's check and fix-up before it can be used.
 */
#pragma once
// The flow graph's writer: nodes described by their texts, laid out as the resource stores them
// (offsets from its start, every table 8-byte aligned, texts after the records they belong to).
// The world data tool writes the game's graph with it, and the tests and the fuzz harness build
// theirs with it. Header only: it needs nothing but the id packing and the record layout.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/text/unique_id.h"
#include "resource/hsm_data.h"

namespace HSMGraph
{
// Packs as the behaviour registry does, so a node's type text gives the id its creator is
// registered under.
inline uint64_t Id(const char* text)
{
    return DovCore::UniqueId::FromString(text).Value();
}

// One target node and the entry by which it is entered. The target is written twice, as an id and
// as text.
struct LinkSpec
{
    std::string entry;
    std::string target;
};
// The action is an HSMAction value (0 none, 1 start, 2 finish) and is copied unchecked.
struct EntrySpec
{
    std::string entry;
    uint32_t action;
    std::vector<LinkSpec> links;
};
// The parent exit is what the run passes upwards when the action is 2.
struct ExitSpec
{
    std::string exit;
    uint32_t action;
    std::string parentExit;
    std::vector<LinkSpec> links;
};
struct ChildSpec
{
    std::string node;
    std::vector<ExitSpec> exits;
};
// The struct can nest in itself only through the vectors, which hold their elements elsewhere.
struct ParameterSpec
{
    std::string id;
    std::vector<std::string> texts;
    uint16_t type = 1;
    // The objects of a list of objects (type 6), each a list of member parameters; the texts are
    // then not written.
    std::vector<std::vector<ParameterSpec>> objects = {};
};
// A list of objects: one object per member list.
inline ParameterSpec Objects(const std::string& id, std::vector<std::vector<ParameterSpec>> objects)
{
    // The values are positional, so they depend on the member order id, texts, type, objects.
    return ParameterSpec{id, {}, HSMParameter::kObjectList, std::move(objects)};
}
struct NodeSpec
{
    std::string type;
    std::string id;
    uint32_t kind = 0;
    std::vector<EntrySpec> entries;
    std::vector<ChildSpec> children;
    std::vector<ParameterSpec> parameters;
};

// Writes the resource in offset form.
class GraphWriter
{
public:
    // Starts afresh on each call, so one writer can serve several graphs.
    std::vector<uint8_t> Write(const std::vector<NodeSpec>& nodes, const std::string& start,
                               const std::string& rootType)
    {
        m_bytes.assign(32, 0);
        // Reserved in one piece before any node's details, since the records must lie side by
        // side. Two nodes take offsets 32 to 143.
        const uint32_t nodeArray = Reserve(uint32_t(nodes.size()) * 56);
        Word(0, nodeArray);
        Word(4, uint32_t(nodes.size()));
        // An empty table: a valid offset, here the end of the node array, with a count of 0.
        Word(8, Reserve(0));
        Word(12, 0);
        Wide(16, Id(start.c_str()));
        Wide(24, Id(rootType.c_str()));
        for (size_t n = 0; n < nodes.size(); ++n)
            Node(nodeArray + uint32_t(n) * 56, nodes[n]);
        return m_bytes;
    }

private:
    // Rounds the end up to a multiple of 8 and appends zeroed bytes there: from size 45, (45 + 7)
    // / 8 * 8 = 48. Fields that are not written later therefore stay 0.
    uint32_t Reserve(uint32_t bytes)
    {
        const uint32_t at = uint32_t((m_bytes.size() + 7) / 8 * 8);
        m_bytes.resize(at + bytes, 0);
        return at;
    }
    // Texts are zero-terminated and not aligned; the next Reserve restores the alignment.
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = uint32_t(m_bytes.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return at;
    }
    // These three copy in the byte order of the machine running the writer and need the target
    // bytes reserved beforehand.
    void Word(uint32_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
    void Wide(uint32_t at, uint64_t v) { std::memcpy(m_bytes.data() + at, &v, 8); }
    void Half(uint32_t at, uint16_t v) { std::memcpy(m_bytes.data() + at, &v, 2); }

    void Links(uint32_t at, const std::vector<LinkSpec>& links)
    {
        const uint32_t array = Reserve(uint32_t(links.size()) * 24);
        Word(at, array);
        Word(at + 4, uint32_t(links.size()));
        for (size_t i = 0; i < links.size(); ++i)
        {
            const uint32_t link = array + uint32_t(i) * 24;
            Wide(link, Id(links[i].entry.c_str()));
            Wide(link + 8, Id(links[i].target.c_str()));
            const uint32_t name = Text(links[i].target);
            Word(link + 16, name);
        }
    }
    // The parameter array and its count (a word for a node, a half for an object's members).
    void Parameters(uint32_t at, const std::vector<ParameterSpec>& list, bool wordCount)
    {
        // An object's members come through here again, so lists of objects may nest to any depth.
        // With a half count a list can hold at most 65535 members.
        const uint32_t parameters = Reserve(uint32_t(list.size()) * 16);
        Word(at, parameters);
        if (wordCount)
            Word(at + 4, uint32_t(list.size()));
        else
            Half(at + 4, uint16_t(list.size()));
        for (size_t p = 0; p < list.size(); ++p)
        {
            const ParameterSpec& parameterSpec = list[p];
            const uint32_t parameter = parameters + uint32_t(p) * 16;
            Wide(parameter, Id(parameterSpec.id.c_str()));
            Half(parameter + 12, parameterSpec.type);
            if (parameterSpec.type == HSMParameter::kObjectList)
            {
                // Eight bytes per object: the offset of its members, their count as a half, and
                // two bytes left at 0.
                const uint32_t objects = Reserve(uint32_t(parameterSpec.objects.size()) * 8);
                Word(parameter + 8, objects);
                Half(parameter + 14, uint16_t(parameterSpec.objects.size()));
                for (size_t o = 0; o < parameterSpec.objects.size(); ++o)
                    Parameters(objects + uint32_t(o) * 8, parameterSpec.objects[o], false);
                continue;
            }
            const uint32_t values = Reserve(uint32_t(parameterSpec.texts.size()) * 4);
            Word(parameter + 8, values);
            Half(parameter + 14, uint16_t(parameterSpec.texts.size()));
            for (size_t v = 0; v < parameterSpec.texts.size(); ++v)
            {
                const uint32_t text = Text(parameterSpec.texts[v]);
                Word(values + uint32_t(v) * 4, text);
            }
        }
    }
    // Fills a 56-byte record that Write has reserved; the last eight bytes stay 0.
    void Node(uint32_t node, const NodeSpec& nodeSpec)
    {
        Wide(node, Id(nodeSpec.type.c_str()));
        Wide(node + 8, Id(nodeSpec.id.c_str()));
        Word(node + 44, nodeSpec.kind);
        const uint32_t entries = Reserve(uint32_t(nodeSpec.entries.size()) * 24);
        Word(node + 16, entries);
        Word(node + 20, uint32_t(nodeSpec.entries.size()));
        for (size_t e = 0; e < nodeSpec.entries.size(); ++e)
        {
            const uint32_t entry = entries + uint32_t(e) * 24;
            Wide(entry, Id(nodeSpec.entries[e].entry.c_str()));
            Word(entry + 8, nodeSpec.entries[e].action);
            Links(entry + 12, nodeSpec.entries[e].links);
        }
        const uint32_t children = Reserve(uint32_t(nodeSpec.children.size()) * 24);
        Word(node + 24, children);
        Word(node + 28, uint32_t(nodeSpec.children.size()));
        for (size_t c = 0; c < nodeSpec.children.size(); ++c)
        {
            const ChildSpec& childSpec = nodeSpec.children[c];
            const uint32_t child = children + uint32_t(c) * 24;
            Wide(child, Id(childSpec.node.c_str()));
            const uint32_t exits = Reserve(uint32_t(childSpec.exits.size()) * 32);
            Word(child + 8, exits);
            Word(child + 12, uint32_t(childSpec.exits.size()));
            const uint32_t name = Text(childSpec.node);
            Word(child + 16, name);
            for (size_t x = 0; x < childSpec.exits.size(); ++x)
            {
                const uint32_t exit = exits + uint32_t(x) * 32;
                // The parent exit comes first in the record, ahead of the exit it belongs to.
                Wide(exit, Id(childSpec.exits[x].parentExit.c_str()));
                Wide(exit + 8, Id(childSpec.exits[x].exit.c_str()));
                Word(exit + 16, childSpec.exits[x].action);
                Links(exit + 20, childSpec.exits[x].links);
            }
        }
        Parameters(node + 32, nodeSpec.parameters, true);
        const uint32_t name = Text(nodeSpec.id);
        Word(node + 40, name);
    }

    std::vector<uint8_t> m_bytes;
};

} // namespace HSMGraph
