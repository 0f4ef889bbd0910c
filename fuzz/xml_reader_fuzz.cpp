// The markup reader over any text: the input is the markup, cut at its first zero byte, read
// into a small arena so that a full arena is reached often. Every tree it gives is well linked,
// with names and values inside their capacities and every text inside the arena.
#include "fuzz/fuzz_harness.h"
#include "core/memory/memory_heap.h"
#include "flow/script/xml_reader.h"

#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kArenaBytes = 0x2000;

void CheckNode(const XmlReader& reader, const XmlNode* node, uint32_t depth, uint32_t& seen)
{
    ++seen;
    DOV_FUZZ_CHECK(seen <= reader.GetNodeCount() && depth < reader.GetNodeCount());
    DOV_FUZZ_CHECK(reader.arena.Contains(node) && reader.arena.Contains(node->name));
    DOV_FUZZ_CHECK(std::strlen(node->name) <= XmlReader::kMaxNameLength);
    for (const XmlAttribute* a = node->attributes; a != nullptr; a = a->next)
    {
        DOV_FUZZ_CHECK(reader.arena.Contains(a) && reader.arena.Contains(a->name) && reader.arena.Contains(a->value));
        DOV_FUZZ_CHECK(std::strlen(a->name) <= XmlReader::kMaxNameLength);
        DOV_FUZZ_CHECK(std::strlen(a->value) <= XmlReader::kMaxValueLength);
        DOV_FUZZ_CHECK(node->FindAttribute(a->name) != nullptr);
    }
    for (const XmlNode* c = node->GetFirstChild(); c != nullptr; c = c->nextSibling)
    {
        DOV_FUZZ_CHECK(c->parent == node);
        CheckNode(reader, c, depth + 1, seen);
    }
}

void Run(const uint8_t* data, size_t size)
{
    static std::unique_ptr<uint8_t[]> memory(new uint8_t[kArenaBytes + 0x1000]);
    MemoryHeap heap;
    DOV_FUZZ_CHECK(heap.Init(memory.get(), kArenaBytes + 0x1000));
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    XmlReader reader;
    reader.Init(&heap, kArenaBytes);
    DOV_FUZZ_CHECK(reader.Parse(text.get()));
    const XmlNode* root = reader.GetRoot();
    DOV_FUZZ_CHECK((root != nullptr) == (reader.GetNodeCount() > 0));
    if (root != nullptr)
    {
        DOV_FUZZ_CHECK(root->parent == nullptr && root->nextSibling == nullptr);
        uint32_t seen = 0;
        CheckNode(reader, root, 0, seen);
        DOV_FUZZ_CHECK(seen == reader.GetNodeCount() || reader.IsArenaFull());
    }
    reader.Release();
    heap.Shutdown();
}

std::vector<std::string> Seeds()
{
    return {
        "<?xml version='1.0' encoding='utf-8'?>\n<!-- manifest --><Scripts><Script name=\"Race &amp; Chase\" "
        "id=\"4660\" ismasterscript=\"TRUE\" /><Script name='b' id='77' ismasterscript='false'/></Scripts>",
        "<a x='&lt;&gt;&quot;&apos;&bogus;& tail' y = \"1\" -z='2'><b/><c></d><e/></a><after/>",
        "<r><></><k a='1' b=2 c='3'/>< q/></r>",
    };
}
} // namespace

DOV_FUZZ_HARNESS(xml_reader, Run, Seeds)
