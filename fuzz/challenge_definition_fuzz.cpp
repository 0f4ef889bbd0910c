// Challenge definitions from the data: the whole input is the markup text. A text the reader
// takes gives a well-linked tree; a tree the challenge takes gives parts, primitives and
// parameters whose links, ranges and offsets all lie inside its arrays, and a participant set up
// over it keeps every slice inside its arena.
#include "fuzz/fuzz_harness.h"
#include "core/memory/memory_heap.h"
#include "gamelogic/active_challenge.h"
#include "flow/script/xml_reader.h"

#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kHeapBytes = 0x28000;

// Depth counts from 0 at the root, so in a true tree it stays below the node count: a lone node
// gives 0 < 1. If child links ever led back up, depth would reach the count and the check would
// end the recursion.
void CheckTree(const XmlNode* node, uint32_t depth, uint32_t nodes)
{
    DOV_FUZZ_CHECK(depth < nodes);
    DOV_FUZZ_CHECK(node->name != nullptr && std::strlen(node->name) <= XmlReader::kMaxNameLength);
    for (const XmlAttribute* a = node->attributes; a != nullptr; a = a->next)
        DOV_FUZZ_CHECK(a->name != nullptr && a->value != nullptr && std::strlen(a->name) <= XmlReader::kMaxNameLength &&
                       std::strlen(a->value) <= XmlReader::kMaxValueLength);
    for (const XmlNode* c = node->firstChild; c != nullptr; c = c->nextSibling)
    {
        DOV_FUZZ_CHECK(c->parent == node);
        CheckTree(c, depth + 1, nodes);
    }
}

void CheckChallenge(const ActiveChallenge& c)
{
    const uint32_t parts = c.GetPartCount();
    const uint32_t primitives = c.GetPrimitiveCount();
    DOV_FUZZ_CHECK(c.partFlags.size() == parts);
    for (uint32_t i = 0; i < parts; ++i)
    {
        const ActiveChallenge::Part& p = c.parts[i];
        // Both links must stay in range even when a part has no sibling or child, so absence
        // cannot be marked by an out-of-range index.
        DOV_FUZZ_CHECK(p.nextSibling < parts && p.firstChild < parts);
        // A parent comes before its children in the array. Part 0 can therefore only have a
        // negative parent.
        DOV_FUZZ_CHECK(p.parent < int32_t(i));
        DOV_FUZZ_CHECK(p.firstPrimitive + p.primitiveCount <= primitives);
    }
    for (const ActiveChallenge::Primitive& p : c.primitives)
    {
        DOV_FUZZ_CHECK(p.firstParameter + p.parameterCount <= c.params.size());
        DOV_FUZZ_CHECK(p.type < int32_t(ChallengePrimitiveRegistry::GetEntryCount()));
    }
    for (const ActiveChallenge::Parameter& p : c.params)
        DOV_FUZZ_CHECK(p.nameOffset < c.strings.size() && p.valueOffset < c.strings.size());
    // With the last byte zero and each offset inside the pool, reading a string from any offset
    // ends before the pool does.
    DOV_FUZZ_CHECK(c.strings.empty() || c.strings.back() == '\0');
    auto participant = std::make_unique<ChallengeParticipant>();
    participant->Reset();
    DOV_FUZZ_CHECK(participant->SetUp(c));
    DOV_FUZZ_CHECK(ChallengeParticipant::ArenaBytesFor(parts, primitives) <= ChallengeParticipant::kArenaBytes);
    DOV_FUZZ_CHECK(participant->firstTimedPart == ChallengeParticipant::kNoTimedPart ||
                   participant->firstTimedPart <= participant->lastTimedPart);
    // This must hold for the untimed case as well, so an accepted challenge needs at least one
    // part.
    DOV_FUZZ_CHECK(participant->lastTimedPart < parts);
}

void Run(const uint8_t* data, size_t size)
{
    static std::unique_ptr<uint8_t[]> memory(new uint8_t[kHeapBytes + 0x1000]);
    MemoryHeap heap;
    DOV_FUZZ_CHECK(heap.Init(memory.get(), kHeapBytes + 0x1000));
    // The reader takes a terminated text; a zero inside the input ends it early.
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    XmlReader reader;
    reader.Init(&heap, kHeapBytes);
    // Parse must return true for any text, malformed or not; a text that gave no tree shows up as
    // a null root instead.
    DOV_FUZZ_CHECK(reader.Parse(text.get()));
    const XmlNode* root = reader.GetRoot();
    DOV_FUZZ_CHECK((root != nullptr) == (reader.GetNodeCount() > 0));
    if (root != nullptr)
    {
        DOV_FUZZ_CHECK(root->parent == nullptr);
        CheckTree(root, 0, reader.GetNodeCount());
        // Cleared for each input so that types met in an earlier run cannot change the outcome of
        // this one.
        ChallengePrimitiveRegistry::Clear();
        auto challenge = std::make_unique<ActiveChallenge>();
        challenge->Reset();
        // A refused challenge must be left with no parts and no primitives, not half filled.
        if (challenge->Parse(root))
            CheckChallenge(*challenge);
        else
            DOV_FUZZ_CHECK(challenge->GetPartCount() == 0 && challenge->GetPrimitiveCount() == 0);
    }
    // The tree's memory comes from the heap, so the reader lets go of it before the heap shuts
    // down.
    reader.Release();
    heap.Shutdown();
}

// The second seed has no Challenge element and serves the reader's own syntax: comment, doctype,
// character references, CDATA and processing instruction.
std::vector<std::string> Seeds()
{
    return {
        "<?xml version='1.0' encoding='utf-8'?>\n<Challenge><Part timed=\"true\"><Primitive type=\"StartTimer\" />"
        "<Part as_team=\"true\" in_order=\"true\"><Primitive type=\"Reach\" checkpoint=\"12\" score_target=\"3\" />"
        "<Primitive type=\"Wait\" note=\"a&lt;b &amp; &quot;c&quot;\" /></Part><Part timeout=\"true\" "
        "all_teams=\"true\"><Part><Objective type=\"Hidden\" /></Part></Part></Part></Challenge>",
        "<!-- c --><!DOCTYPE x><x a='&#65;&#x20AC;'><![CDATA[<y/>]]><?p q?><y/></x>",
        "<Challenge><Part><Part><Part><Primitive type='A' v=''/></Part></Part></Part><Part/></Challenge>",
    };
}
} // namespace

DOV_FUZZ_HARNESS(challenge_definition, Run, Seeds)
