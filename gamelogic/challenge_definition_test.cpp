/*
 * Checks how a challenge's XML text becomes a tree, then a flat list of parts and primitives, then
 * a participant's working record. Text made by an external XML writer or spelled out inline goes
 * through ParseHeap's reader, and ActiveChallenge::Parse turns the root node into numbered parts,
 * primitives and parameters. Primitive types are interned in ChallengePrimitiveRegistry, which is
 * static, so the fixture clears it before a test starts. Participant tests then call SetUp on a
 * parsed challenge and check the arena offsets and the timed range against numbers worked out by
 * hand.
 */
#include "gamelogic/active_challenge.h"
#include "gamelogic/challenge_participant.h"
#include "gamelogic/challenge_test_support.h"
#include "flow/script/xml_reader.h"

#include "core/memory/memory_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace challenge_definition_test
{
// The reader over a heap of the size the challenges use, in memory of the test's own.
class ParseHeap
{
public:
    // The heap gets 0x1000 bytes more than the reader is told to use, so the two sizes must grow
    // together. Both Init calls sit in the body because m_memory is declared after heap and reader
    // and so is constructed after them.
    explicit ParseHeap(uint32_t bytes = 0x28000) : m_bytes(bytes), m_memory(new uint8_t[bytes + 0x1000])
    {
        EXPECT_TRUE(heap.Init(m_memory.get(), bytes + 0x1000));
        reader.Init(&heap, bytes);
    }
    // The reader is released before the heap it was initialised on is shut down. Both must happen
    // here in the body: members are destroyed in reverse order, so m_memory is freed before the
    // destructors of reader and heap run.
    ~ParseHeap()
    {
        reader.Release();
        heap.Shutdown();
    }
    // An empty tree for the next parse.
    void Renew()
    {
        reader.Release();
        reader.Init(&heap, m_bytes);
    }
    MemoryHeap heap;
    XmlReader reader;

private:
    uint32_t m_bytes;
    std::unique_ptr<uint8_t[]> m_memory;
};

// Returns the root of the new tree, or null when there is none; that pointer is the only sign of
// failure, as the result of the reader's Parse is not looked at. The nodes belong to the reader,
// so a second call on the same ParseHeap ends the life of the earlier tree.
const XmlNode* Parse(const std::string& text, ParseHeap& heap)
{
    heap.Renew();
    heap.reader.Parse(text.c_str());
    return heap.reader.GetRoot();
}

// The names of the direct children in document order, without grandchildren. The node must not be
// null; a node without children gives an empty list.
std::vector<std::string> ChildNames(const XmlNode* node)
{
    std::vector<std::string> names;
    for (const XmlNode* c = node->firstChild; c != nullptr; c = c->nextSibling)
        names.push_back(c->name);
    return names;
}

TEST(XmlReader, TheTreeOfAChallengeFileWrittenByTheRealWriter)
{
    // The text comes from outside tools, so an empty string means they could not be run. The
    // ASSERT stops there rather than going on to report parser failures.
    const std::string text = challenge_test::WriteDefinition(challenge_test::kTreeDefinition, "tree");
    ASSERT_FALSE(text.empty()) << "python3 and xmllint are needed";
    ParseHeap heap;
    const XmlNode* root = Parse(text, heap);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "Challenge");
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Part"}));
    const XmlNode* p0 = root->firstChild;
    EXPECT_EQ(ChildNames(p0), (std::vector<std::string>{"Primitive", "Part", "Part"}));
    EXPECT_STREQ(p0->FindValue("timed"), "true");
    EXPECT_STREQ(p0->FindValue("as_team"), "false");
    // An attribute that was not written gives null, while one written with an empty value gives an
    // empty string, as the label check below shows. Code that reads attributes has to tell the two
    // apart.
    EXPECT_EQ(p0->FindValue("in_order"), nullptr);
    // The first child is the Primitive, so its next sibling is the first of the two nested parts.
    const XmlNode* a = p0->firstChild->nextSibling;
    EXPECT_EQ(a->parent, p0);
    const XmlNode* wait = a->firstChild->nextSibling;
    EXPECT_STREQ(wait->FindValue("note"), "a<b & \"c\"") << "the writer's references are read back";
    EXPECT_STREQ(a->firstChild->FindValue("label"), "");
    EXPECT_STREQ(a->firstChild->FindValue("checkpoint"), "12");
}

// Holds one reader and one challenge for a whole test, so a test that parses twice also checks
// that nothing of the first parse is left in the second.
class Definition : public ::testing::Test
{
protected:
    // The registry outlives a single test. Without the clear, entry counts and the index expected
    // for the first pair would depend on which tests ran before.
    void SetUp() override { ChallengePrimitiveRegistry::Clear(); }
    // True only when the text gives a root and the challenge accepts it. The tree stays in the
    // fixture's heap until the next call renews it.
    bool ParseText(const std::string& text)
    {
        const XmlNode* root = Parse(text, heap);
        return root != nullptr && challenge.Parse(root);
    }
    ParseHeap heap;
    ActiveChallenge challenge;
};

TEST_F(Definition, PartsDepthFirstWithTheirFlagsPrimitivesAndParameters)
{
    const std::string text = challenge_test::WriteDefinition(challenge_test::kTreeDefinition, "parts");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(ParseText(text));
    ASSERT_EQ(challenge.GetPartCount(), 4u);
    ASSERT_EQ(challenge.GetPrimitiveCount(), 4u);
    struct PartCase
    {
        uint32_t nextSibling, firstChild, firstPrimitive, primitiveCount;
        int32_t parent;
        uint8_t flags;
    };
    // Parts are numbered depth first: 0 is the outer part, 1 and 2 are its children and 3 is the
    // child of 2. A 0 in nextSibling or firstChild means none, which is unambiguous because part 0
    // can be nobody's child or sibling. Part 2 has no primitives of its own, yet its
    // firstPrimitive is 3, the next free index, which part 3 then uses.
    const PartCase parts[] = {
        {0, 1, 0, 1, -1, 4},  // timed
        {2, 0, 1, 2, 0, 1 | 2}, // as_team, in_order
        {0, 3, 3, 0, 0, 16 | 8}, // timeout, all_teams
        {0, 0, 3, 1, 2, 0},
    };
    for (uint32_t i = 0; i < 4; ++i)
    {
        const ActiveChallenge::Part& p = challenge.parts[i];
        EXPECT_EQ(p.nextSibling, parts[i].nextSibling) << i;
        EXPECT_EQ(p.firstChild, parts[i].firstChild) << i;
        EXPECT_EQ(p.firstPrimitive, parts[i].firstPrimitive) << i;
        EXPECT_EQ(p.primitiveCount, parts[i].primitiveCount) << i;
        EXPECT_EQ(p.parent, parts[i].parent) << i;
        EXPECT_EQ(challenge.partFlags[i], parts[i].flags) << i;
    }
    struct PrimitiveCase
    {
        const char* category;
        const char* type;
        std::vector<std::pair<std::string, std::string>> params;
    };
    const PrimitiveCase primitives[] = {
        {"Primitive", "StartTimer", {}},
        {"Primitive", "Reach", {{"checkpoint", "12"}}},
        {"Primitive", "Wait", {{"time", "2.5"}, {"note", "a<b & \"c\""}}},
        {"NotUsed", "Hidden", {}},
    };
    for (uint32_t i = 0; i < 4; ++i)
    {
        const ActiveChallenge::Primitive& p = challenge.primitives[i];
        EXPECT_EQ(p.word, 1u);
        EXPECT_STREQ(ChallengePrimitiveRegistry::GetCategory(p.type), primitives[i].category) << i;
        EXPECT_STREQ(ChallengePrimitiveRegistry::GetType(p.type), primitives[i].type) << i;
        ASSERT_EQ(p.parameterCount, primitives[i].params.size()) << i;
        // Parameters of the whole challenge share one numbering. A primitive owns the run of
        // parameterCount entries from firstParameter, so k has to be added to that start.
        for (uint32_t k = 0; k < p.parameterCount; ++k)
        {
            EXPECT_EQ(challenge.GetParameterName(p.firstParameter + k), primitives[i].params[k].first);
            EXPECT_EQ(challenge.GetParameterValue(p.firstParameter + k), primitives[i].params[k].second);
        }
    }
    // The four primitives are four different category and type pairs, so each took one entry.
    // Parsing the text again must reuse them, or reloading a challenge would fill the registry.
    EXPECT_EQ(ChallengePrimitiveRegistry::GetEntryCount(), 4u);
    // A second parse finds the same entries.
    ASSERT_TRUE(ParseText(text));
    EXPECT_EQ(ChallengePrimitiveRegistry::GetEntryCount(), 4u);

    // Flags through the ancestors, never through the root.
    EXPECT_FALSE(challenge.PartHasFlag(0, ActiveChallenge::kTimed)) << "the root never";
    EXPECT_TRUE(challenge.PartHasFlag(1, ActiveChallenge::kInOrder));
    EXPECT_TRUE(challenge.PartHasFlag(3, ActiveChallenge::kAllTeams)) << "from its parent";
    EXPECT_FALSE(challenge.PartHasFlag(3, ActiveChallenge::kAsTeam)) << "not from a sibling of the parent";
}

TEST_F(Definition, ADefinitionWithoutPartsOrTooLargeForTheArenaIsRefused)
{
    // The primitive hangs directly under Challenge, with no Part to own it, so there is nothing to
    // number as part 0.
    EXPECT_FALSE(ParseText("<Challenge><Primitive type='X'/></Challenge>"));
    EXPECT_EQ(challenge.GetPartCount(), 0u);
    // 300 parts would have wrapped one-byte links; here they do not fit a participant's arena.
    std::string many = "<Challenge><Part>";
    // With the enclosing part this makes 301 parts and 300 primitives.
    for (int i = 0; i < 300; ++i)
        many += "<Part><Primitive type='P'/></Part>";
    many += "</Part></Challenge>";
    EXPECT_FALSE(ParseText(many));
    // A refused parse must leave both counts at 0, not the parts gathered before the limit was
    // noticed.
    EXPECT_EQ(challenge.GetPartCount(), 0u);
    EXPECT_EQ(challenge.GetPrimitiveCount(), 0u);
    // A type name longer than the registry keeps is refused.
    EXPECT_FALSE(ParseText("<Challenge><Part><Primitive type='" + std::string(36, 'x') + "'/></Part></Challenge>"));
    EXPECT_TRUE(ParseText("<Challenge><Part><Primitive type='" + std::string(35, 'x') + "'/></Part></Challenge>"));
}

TEST_F(Definition, TheRegistryIsBounded)
{
    // Find adds a pair it does not know and returns its index, or -1 when it cannot. The loop
    // stops one short of kMaxEntries, so an entry is still free afterwards and the refusals below
    // come from the store of names.
    for (uint32_t i = 0; i < ChallengePrimitiveRegistry::kMaxEntries - 1; ++i)
        ASSERT_GE(ChallengePrimitiveRegistry::Find("Primitive", ("T" + std::to_string(i)).c_str()), 0) << i;
    EXPECT_EQ(ChallengePrimitiveRegistry::Find("Primitive", "T0"), 0) << "a known pair takes no room";
    // 256 names are held: the category and 255 types.
    EXPECT_EQ(ChallengePrimitiveRegistry::Find("Primitive", "one more"), -1);
    EXPECT_EQ(ChallengePrimitiveRegistry::Find("NotUsed", "T1"), -1) << "no room for a new name";
}

TEST_F(Definition, AParticipantSlicesItsArenaAndFindsItsTimedRange)
{
    // Depth first, p0 is part 0, a is 1, b is 2, c is 3 and d is 4. The primitives are Intro 0, Go
    // 1, Other 2 and StartTimer 3.
    const std::string text = challenge_test::WriteDefinition(R"(
root = ET.Element('Challenge')
p0 = ET.SubElement(root, 'Part')
ET.SubElement(p0, 'Primitive', type='Intro')
a = ET.SubElement(p0, 'Part')
ET.SubElement(a, 'Primitive', type='Go')
b = ET.SubElement(p0, 'Part', timed='true')
ET.SubElement(b, 'Primitive', type='Other')
ET.SubElement(b, 'Primitive', type='StartTimer')
c = ET.SubElement(b, 'Part')
d = ET.SubElement(p0, 'Part')
)",
                                                             "range");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(ParseText(text));
    ASSERT_EQ(challenge.GetPartCount(), 5u);
    auto p = std::make_unique<ChallengeParticipant>();
    // Fills the arena with a nonzero pattern, so the zeros and kNoTime values checked later must
    // have been written by SetUp.
    std::memset(p->arena, 0xBE, sizeof p->arena);
    p->Reset();
    EXPECT_EQ(p->part, -2);
    EXPECT_EQ(p->firstTimedPart, 32767u);
    EXPECT_EQ(p->startTimerPrimitive, -1);
    EXPECT_EQ(p->finished, 1);
    EXPECT_EQ(p->PartTimes(), nullptr);
    ASSERT_TRUE(p->SetUp(challenge));
    EXPECT_EQ(p->firstTimedPart, 2u) << "part b";
    EXPECT_EQ(p->lastTimedPart, 3u) << "part c, under b";
    EXPECT_EQ(p->startTimerPrimitive, 3);
    EXPECT_EQ(p->part, 0);
    EXPECT_EQ(p->finished, 0);
    // Slices in order, each 16-aligned: 4 counters, 4 flags, 5 part times, 5 split times, 5 + 5 bytes.
    const uint8_t* base = p->arena;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p->WaitCounters()) - base, 0);
    EXPECT_EQ(p->Succeeded() - base, 16);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p->PartTimes()) - base, 32);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p->SplitTimes()) - base, 80);
    EXPECT_EQ(p->PartDone() - base, 128);
    EXPECT_EQ(p->PartBytes() - base, 144);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(p->SplitTimes()[i], ChallengeParticipant::kNoTime) << i;
        EXPECT_EQ(p->PartTimes()[i], 0) << i;
        EXPECT_EQ(p->PartDone()[i], 0) << i;
    }
    // Before the timed part: not timing until StartTimer succeeds; the last split ends the range.
    EXPECT_FALSE(p->IsInTimedRange());
    // Index 3 is the StartTimer primitive. Its success alone opens the range while the participant
    // is still in part 0, ahead of the first timed part.
    p->Succeeded()[3] = 1;
    EXPECT_TRUE(p->IsInTimedRange());
    p->Succeeded()[3] = 0;
    // With the flag cleared again, being in part 2, the first timed part, is enough by itself.
    p->part = 2;
    EXPECT_TRUE(p->IsInTimedRange());
    // Part 3 is the last timed part, so a split time there closes the range although the current
    // part is still 2.
    p->SplitTimes()[3] = 5000;
    EXPECT_FALSE(p->IsInTimedRange());
    // The parts run from 0 to 4, so 5 is one past the last and means finished.
    p->part = 5;
    EXPECT_TRUE(p->HasFinished());
    // A copy keeps its slices in its own arena.
    auto copy = std::make_unique<ChallengeParticipant>(*p);
    copy->SplitTimes()[0] = 77;
    EXPECT_EQ(p->SplitTimes()[0], ChallengeParticipant::kNoTime);
    EXPECT_EQ(ChallengeParticipant::ArenaBytesFor(5, 4), 149u);

    // A challenge whose slices do not fit the arena is refused, and the record stays reset.
    ActiveChallenge large;
    large.Reset();
    // Built by hand, since Parse refuses a challenge this large. By the layout above, 200 parts
    // without primitives take 3608 bytes.
    large.parts.resize(200);
    large.partFlags.resize(200);
    // p still holds the earlier challenge here, so the refusal also has to drop that setup.
    EXPECT_FALSE(p->SetUp(large));
    EXPECT_FALSE(p->IsSetUp());
    EXPECT_EQ(p->part, ChallengeParticipant::kIdle);
    EXPECT_EQ(p->finished, 1);
}

TEST_F(Definition, ATeamStartsOverWithNothingOfItsLastChallenge)
{
    ASSERT_TRUE(ParseText("<Challenge><Part><Primitive type='A'/></Part></Challenge>"));
    challenge.number = 7;
    ChallengeParticipant& team = challenge.teams[5];
    team.bestTime = 123;
    team.startTime = 456;
    // Clears the times of the last run and sets the record up again for the current challenge, so
    // the team is ready without a separate SetUp call.
    challenge.ResetTeam(5);
    EXPECT_EQ(team.bestTime, ChallengeParticipant::kNoTime);
    EXPECT_EQ(team.startTime, 0);
    EXPECT_TRUE(team.IsSetUp());
    EXPECT_STREQ(challenge.GetTeamTableName(5), "Challenge_7_Team_5");
    char name[48];
    // The name is built from challenge, team and primitive number, the last padded to three
    // digits. The primitive number is only formatted: this challenge has a single primitive, and 7
    // is still accepted.
    challenge.FormatPrimitiveTableName(5, 7, name, sizeof name);
    EXPECT_STREQ(name, "Challenge_7_Team_5_007");
}
} // namespace challenge_definition_test
