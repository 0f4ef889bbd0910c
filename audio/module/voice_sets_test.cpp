#include "audio/module/voice_sets.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/modules/module_command_buffer.h"
#include "audio/audio_module.h"
#include "audio/module/mix_core_test_support.h"
#include "audio/module/mix_data_test_support.h"
#include "audio/module/voice_pool.h"
#include "core/memory/linear_arena.h"

namespace
{
// Gives each test a fresh core and graph whose buses and reverb bus already exist, because
// registering a set binds Sends to those buses. Stream memory is the one part shared between
// tests, and SetUp starts its arena again from the beginning.
struct VoiceSetsTest : ::testing::Test
{
    RecordingCore core;
    AudioMixGraph graph;
    MixChannelAccessor accessors[kBusCount];
    // The tests only compare this value with the destination of a reverb Send, so it has to differ
    // from the bus connectors and nothing more.
    void* reverb = reinterpret_cast<void*>(uintptr_t(0x5550));
    // Room for sixteen buffers of 32768 bytes. The extra 64 bytes are not handed to the arena, so
    // its capacity is exactly 524288 and a full arena can be checked by an exact number. Being
    // static, the block stays out of the fixture object.
    alignas(16) static inline uint8_t streamMemory[16 * 32768 + 64];
    LinearArena streams;

    void SetUp() override
    {
        graph.core = &core;
        // The master voice has to be made while no master submix is set, and before any other
        // voice, because the next lines reach it as voices[0]. It gets a connector by hand and
        // becomes the master before the buses are created.
        core.SetMasterSubmix(nullptr, 0);
        CoreVoice* master = core.CreateVoice(nullptr, 0, 255);
        core.voices[0]->connectors.push_back(0x42);
        core.SetMasterSubmix(master, 0);
        streams.Init(streamMemory, 16 * 32768);
        ASSERT_TRUE(graph.CreateBuses(&streams, reverb, accessors, 8));
        graph.CreateReverbBus();
        // Drops the events recorded while the buses were built, so a test sees only its own. The
        // voices themselves stay in the core's list.
        core.ClearRecords();
    }
    // Destroyed voices remain in the core's list with a flag set, so they have to be left out
    // here. Each comparison adds 0 or 1 to the count.
    uint32_t CountVoicesNamed(const char* name) const
    {
        uint32_t n = 0;
        for (const CoreVoice* v : core.voices)
            n += v->name == name && !v->destroyed;
        return n;
    }
};

// Registers one voice of each type through the command path, with route 0, and compares the
// finished core voice with a row written out by hand. The sets stay registered under ids 1 to 15,
// which fits in the 28 records.
TEST_F(VoiceSetsTest, EveryTypeHasItsChainPriorityAndRouting)
{
    struct TypeRow
    {
        uint32_t type;
        std::vector<const char*> tags;
        std::vector<uint8_t> channels;
        uint8_t priority;
        bool streamed;
        // send index → 'A', 'B' or 'R'
        std::vector<std::pair<uint32_t, char>> routes;
    };
    // A route's index is a position in the chain counted from 0. In type 1 the Send at 5 comes
    // before the panner and feeds the reverb with one channel, while the Send at 7 comes after it
    // and feeds bus A with eight. Inserting a plug-in into a chain therefore moves the routes
    // behind it. Types 5, 9, 11, 12 and 14 contain Sends but bind none at registration, so their
    // route lists are empty.
    const TypeRow rows[] = {
        {0, {"SnP1", "Rch0", "Rsp0", "Pau0", "LPB0", "PHSR", "Pn21", "Sen0", "Sen0"}, {2, 1, 1, 1, 1, 1, 8, 8, 8}, 0, false, {{7, 'A'}, {8, 'R'}}},
        {1, {"SnP1", "Rch0", "Rsp0", "Pau0", "LPB0", "Sen0", "Pn21", "Sen0"}, {1, 1, 1, 1, 1, 1, 8, 8}, 0, false, {{7, 'A'}, {5, 'R'}}},
        {2, {"SnP1", "Rch0", "Rsp0", "Pau0", "LPB0", "Sen0", "Pn21", "Sen0"}, {2, 2, 2, 2, 2, 2, 8, 8}, 0, false, {{7, 'A'}, {5, 'R'}}},
        {3, {"EPP0", "Rch0", "Rsp0", "Pau0", "Pn21", "Sen0", "Sen0"}, {2, 1, 1, 1, 8, 8, 8}, 0, true, {{5, 'A'}, {6, 'R'}}},
        {4, {"SnP1", "Rch0", "Rsp0", "Pau0", "Gai0", "GaF0", "Pn21", "Sen0"}, {6, 6, 6, 6, 6, 6, 8, 8}, 0, false, {{7, 'B'}}},
        {5, {"Tvr0", "Rsp0", "Pau0", "Sen0", "Gai0", "Sen0"}, {1, 1, 1, 1, 1, 1}, 0, false, {}},
        {6, {"Sub0", "LPB0", "Gai0", "SUBH", "LPB0", "Co10", "Gai0", "MtP0", "Sen0", "Sen0"}, {1, 1, 1, 1, 1, 1, 1, 4, 4, 4}, 64, false, {{8, 'A'}, {9, 'R'}}},
        {7, {"Sub0", "LPB0", "HPB0", "Gai0", "Del0", "Pn21", "Sen0"}, {1, 1, 1, 1, 1, 8, 8}, 96, false, {{6, 'A'}}},
        {8, {"Sub0", "Dst0", "LPB0", "PI20", "Gai0", "Sen0"}, {1, 1, 1, 1, 1, 1}, 64, false, {{5, 'A'}}},
        {9, {"Sub0", "LPB0", "PI20", "Sen0"}, {1, 1, 1, 1}, 64, false, {}},
        {10, {"Sub0", "PI20", "Sen0", "Sen0", "LPB0", "BI20", "Pn21", "Sen0", "BI20", "Dst0", "Sen0"}, {1, 1, 1, 1, 1, 1, 8, 8, 8, 8, 8}, 68, false, {{7, 'A'}, {3, 'R'}}},
        {11, {"EPP0", "Rch0", "Rsp0", "Pau0", "Dst0", "Del0", "Gai0", "Pn21", "Sen0"}, {1, 1, 1, 1, 1, 1, 1, 8, 8}, 0, true, {}},
        {12, {"EPP0", "Rch0", "Rsp0", "Pau0", "Dst0", "Del0", "Gai0", "Pn21", "Sen0"}, {2, 2, 2, 2, 2, 2, 2, 8, 8}, 0, true, {}},
        {13, {"Sub0", "RIR1", "LS20", "HS20", "Sen0"}, {1, 1, 1, 1, 1}, 96, false, {{4, 'A'}}},
        {14, {"EPP0", "Rch0", "Rsp0", "Pau0", "Dst0", "Del0", "Gai0", "Pn21", "Sen0"}, {8, 8, 8, 8, 8, 8, 8, 8, 8}, 0, true, {}},
    };
    uint32_t id = 1;
    for (const TypeRow& row : rows)
    {
        // Taken before registration so that the checks measure differences: one new voice, and the
        // stream bytes used by this row alone, whatever earlier rows have already taken.
        const size_t before = core.voices.size();
        const uint32_t streamUsed = streams.GetUsedSize();
        core.ClearRecords();
        RegisterVoiceSetCommand command = {row.type, 0, id, 1, "Test Set"};
        graph.HandleRegister(command);
        const VoiceSetRecord* record = graph.FindVoiceSet(id);
        ASSERT_NE(record, nullptr) << row.type;
        ASSERT_EQ(core.voices.size(), before + 1) << row.type;
        const CoreVoice* v = core.voices.back();
        EXPECT_EQ(record->coreVoices[0], v);
        EXPECT_EQ(v->priority, row.priority) << row.type;
        EXPECT_EQ(v->name, "Test Set");
        // The sizes must match before the loop runs, since it indexes the voice's chain by the
        // row's length.
        ASSERT_EQ(v->chain.size(), row.tags.size()) << row.type;
        for (size_t i = 0; i < row.tags.size(); ++i)
        {
            const char* t = row.tags[i];
            // A tag is four characters packed with the first in the highest byte, so "SnP1"
            // becomes 0x536E5031. The uint8_t casts keep a negative char from spreading sign bits
            // into the other bytes.
            EXPECT_EQ(v->chain[i].tag, uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                                           uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3])))
                << row.type << " " << i;
            EXPECT_EQ(v->chain[i].channels, row.channels[i]) << row.type << " " << i;
        }
        // One streamed voice takes 65536 bytes, which is two buffers of 32768, while its slot
        // reports a capacity of a single buffer. A voice that is not streamed must take nothing
        // from the arena.
        EXPECT_EQ(streams.GetUsedSize() - streamUsed, row.streamed ? 65536u : 0u) << row.type;
        EXPECT_EQ(record->slots[0].stream.capacity, row.streamed ? 32768u : 0u);
        EXPECT_EQ(record->slots[0].stream.readState, row.streamed ? 1u : 0u) << "attached, then reset";
        EXPECT_EQ(record->slots[0].stream.packets[1].id, row.streamed ? 2 : 1);
        // Route 0: A is World, B is UI.
        uint32_t sends = 0;
        for (const RecordingCore::Event& e : core.events)
            sends += e.voice == v && e.event == 2;
        // Comparing the number of bindings, and not just the listed destinations, catches a Send
        // that was bound although the row does not name it.
        EXPECT_EQ(sends, row.routes.size()) << row.type;
        for (const auto& [index, target] : row.routes)
        {
            // Under route 0, target A is bus 0 and target B is bus 2, and a Send points at the
            // first connector of that bus's voice. The reverb target is the pointer given to
            // CreateBuses, with no bus in between.
            void* expected = target == 'R' ? reverb
                                           : RecordingCore::ConnectorOf(graph.buses[target == 'A' ? 0 : 2].voice, 0);
            EXPECT_EQ(core.DestinationOf(v, index), expected) << row.type << " send " << index;
        }
        ++id;
    }
}

// The stored table itself, every entry of every chain: tag, channels, which initial values the
// plug-in gets (0 its own, 1 the player's 1.0, 2 a maximum delay, 3 the "ReverbUnit" name, 4 the
// reverb's 1.1) and the value; then priority, streamed flag and the two sends.
TEST(VoiceTypeTable, EveryChainEntryAndRoutingAsWritten)
{
    // One expected chain entry. The tag is kept as text for reading and packed into a number only
    // when it is compared.
    struct Plug
    {
        const char* tag;
        uint8_t channels;
        uint8_t initial;
        float value;
    };
    struct Row
    {
        std::vector<Plug> chain;
        uint8_t priority;
        uint8_t streamed;
        uint8_t sendA;
        VoiceTypeInfo::Target targetA;
        uint8_t sendB;
        VoiceTypeInfo::Target targetB;
    };
    using VT = VoiceTypeInfo;
    // The row index is the voice type, so the order matters. Where a target is kNone the send
    // index is written as 0 and has no meaning as a position: type 4 has only its first Send
    // bound, at 7, and type 5 has neither.
    const Row rows[15] = {
        {{{"SnP1", 2, 1, 0}, {"Rch0", 1, 0, 0}, {"Rsp0", 1, 0, 0}, {"Pau0", 1, 0, 0}, {"LPB0", 1, 0, 0},
          {"PHSR", 1, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 0, 7, VT::kBusA, 8, VT::kReverb},
        {{{"SnP1", 1, 1, 0}, {"Rch0", 1, 0, 0}, {"Rsp0", 1, 0, 0}, {"Pau0", 1, 0, 0}, {"LPB0", 1, 0, 0},
          {"Sen0", 1, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 0, 7, VT::kBusA, 5, VT::kReverb},
        {{{"SnP1", 2, 1, 0}, {"Rch0", 2, 0, 0}, {"Rsp0", 2, 0, 0}, {"Pau0", 2, 0, 0}, {"LPB0", 2, 0, 0},
          {"Sen0", 2, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 0, 7, VT::kBusA, 5, VT::kReverb},
        {{{"EPP0", 2, 0, 0}, {"Rch0", 1, 0, 0}, {"Rsp0", 1, 0, 0}, {"Pau0", 1, 0, 0}, {"Pn21", 8, 0, 0},
          {"Sen0", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 1, 5, VT::kBusA, 6, VT::kReverb},
        {{{"SnP1", 6, 1, 0}, {"Rch0", 6, 0, 0}, {"Rsp0", 6, 0, 0}, {"Pau0", 6, 0, 0}, {"Gai0", 6, 0, 0},
          {"GaF0", 6, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 0, 7, VT::kBusB, 0, VT::kNone},
        {{{"Tvr0", 1, 0, 0}, {"Rsp0", 1, 0, 0}, {"Pau0", 1, 0, 0}, {"Sen0", 1, 0, 0}, {"Gai0", 1, 0, 0},
          {"Sen0", 1, 0, 0}},
         0, 0, 0, VT::kNone, 0, VT::kNone},
        {{{"Sub0", 1, 0, 0}, {"LPB0", 1, 0, 0}, {"Gai0", 1, 0, 0}, {"SUBH", 1, 0, 0}, {"LPB0", 1, 0, 0},
          {"Co10", 1, 0, 0}, {"Gai0", 1, 0, 0}, {"MtP0", 4, 0, 0}, {"Sen0", 4, 0, 0}, {"Sen0", 4, 0, 0}},
         64, 0, 8, VT::kBusA, 9, VT::kReverb},
        {{{"Sub0", 1, 0, 0}, {"LPB0", 1, 0, 0}, {"HPB0", 1, 0, 0}, {"Gai0", 1, 0, 0}, {"Del0", 1, 2, 0.15f},
          {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         96, 0, 6, VT::kBusA, 0, VT::kNone},
        {{{"Sub0", 1, 0, 0}, {"Dst0", 1, 0, 0}, {"LPB0", 1, 0, 0}, {"PI20", 1, 0, 0}, {"Gai0", 1, 0, 0},
          {"Sen0", 1, 0, 0}},
         64, 0, 5, VT::kBusA, 0, VT::kNone},
        {{{"Sub0", 1, 0, 0}, {"LPB0", 1, 0, 0}, {"PI20", 1, 0, 0}, {"Sen0", 1, 0, 0}}, 64, 0, 0, VT::kNone, 0,
         VT::kNone},
        {{{"Sub0", 1, 0, 0}, {"PI20", 1, 0, 0}, {"Sen0", 1, 0, 0}, {"Sen0", 1, 0, 0}, {"LPB0", 1, 0, 0},
          {"BI20", 1, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}, {"BI20", 8, 0, 0}, {"Dst0", 8, 0, 0},
          {"Sen0", 8, 0, 0}},
         68, 0, 7, VT::kBusA, 3, VT::kReverb},
        {{{"EPP0", 1, 0, 0}, {"Rch0", 1, 0, 0}, {"Rsp0", 1, 0, 0}, {"Pau0", 1, 0, 0}, {"Dst0", 1, 0, 0},
          {"Del0", 1, 2, 0.05f}, {"Gai0", 1, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 1, 0, VT::kNone, 0, VT::kNone},
        {{{"EPP0", 2, 0, 0}, {"Rch0", 2, 0, 0}, {"Rsp0", 2, 0, 0}, {"Pau0", 2, 0, 0}, {"Dst0", 2, 0, 0},
          {"Del0", 2, 2, 0.0f}, {"Gai0", 2, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 1, 0, VT::kNone, 0, VT::kNone},
        {{{"Sub0", 1, 3, 0}, {"RIR1", 1, 4, 1.1f}, {"LS20", 1, 0, 0}, {"HS20", 1, 0, 0}, {"Sen0", 1, 0, 0}},
         96, 0, 4, VT::kBusA, 0, VT::kNone},
        {{{"EPP0", 8, 0, 0}, {"Rch0", 8, 0, 0}, {"Rsp0", 8, 0, 0}, {"Pau0", 8, 0, 0}, {"Dst0", 8, 0, 0},
          {"Del0", 8, 2, 0.0f}, {"Gai0", 8, 0, 0}, {"Pn21", 8, 0, 0}, {"Sen0", 8, 0, 0}},
         0, 1, 0, VT::kNone, 0, VT::kNone},
    };
    for (uint32_t type = 0; type < 15; ++type)
    {
        const VoiceTypeInfo* info = FindVoiceType(type);
        ASSERT_NE(info, nullptr) << type;
        const Row& row = rows[type];
        // Stops the test on a wrong length, because the loop below would otherwise read past the
        // end of the stored chain, which is a bare pointer.
        ASSERT_EQ(info->length, row.chain.size()) << type;
        for (size_t i = 0; i < row.chain.size(); ++i)
        {
            const Plug& p = row.chain[i];
            const uint32_t tag = uint32_t(uint8_t(p.tag[0])) << 24 | uint32_t(uint8_t(p.tag[1])) << 16 |
                                 uint32_t(uint8_t(p.tag[2])) << 8 | uint32_t(uint8_t(p.tag[3]));
            EXPECT_EQ(info->chain[i].tag, tag) << type << " " << i;
            EXPECT_EQ(info->chain[i].channels, p.channels) << type << " " << i;
            EXPECT_EQ(info->chain[i].initial, p.initial) << type << " " << i;
            EXPECT_FLOAT_EQ(info->chain[i].value, p.value) << type << " " << i;
        }
        EXPECT_EQ(info->priority, row.priority) << type;
        EXPECT_EQ(info->streamed, row.streamed) << type;
        EXPECT_EQ(info->sendA, row.sendA) << type;
        EXPECT_EQ(info->targetA, row.targetA) << type;
        EXPECT_EQ(info->sendB, row.sendB) << type;
        EXPECT_EQ(info->targetB, row.targetB) << type;
    }
    // 15 is the first value past the table, and the largest 32-bit value would pass a bound check
    // made on a signed number. Both have to give null.
    EXPECT_EQ(FindVoiceType(15), nullptr);
    EXPECT_EQ(FindVoiceType(0xFFFFFFFFu), nullptr);
}

// Follows the initial kinds of the type table into the voices the core receives. Kinds 1, 2 and 4
// replace the first value and leave the later ones at the plug-in type's defaults.
TEST_F(VoiceSetsTest, InitialValuesOfThePlayersDelaysAndReverb)
{
    struct Case
    {
        uint32_t type;
        uint32_t plugIn;
        float first;
        uint32_t count;
    };
    // Each case names a type, the chain position of the plug-in, its first value and how many
    // values it gets. Type 7 has its delay at position 4 and expects 0.15 first out of two. Types
    // 12 and 14 pass a maximum delay of 0.0, which is still an explicit value and not the same as
    // passing none.
    const Case cases[] = {{0, 0, 1.0f, 2}, {4, 0, 1.0f, 2},  {7, 4, 0.15f, 2}, {11, 5, 0.05f, 2},
                          {12, 5, 0.0f, 2}, {14, 5, 0.0f, 2}, {13, 1, 1.1f, 3}};
    uint32_t id = 1;
    for (const Case& c : cases)
    {
        graph.RegisterVoiceSet(0, 1, id, "Init", *FindVoiceType(c.type));
        const CoreVoice* v = graph.FindVoiceSet(id)->coreVoices[0];
        ASSERT_EQ(v->initial[c.plugIn].size(), c.count) << c.type;
        EXPECT_FLOAT_EQ(v->initial[c.plugIn][0].AsFloat(), c.first) << c.type;
        EXPECT_EQ(v->initial[c.plugIn][0].high, 0x7FF7FFF1u);
        EXPECT_EQ(v->initial[c.plugIn][1].AsFloat(), 101.0f) << "the rest are the type's defaults";
        ++id;
    }
    // Ids follow the order of the cases, so 7 is the last one, type 13. Its first plug-in gets a
    // text value, and the plug-in at position 2 has initial kind 0, so no values are passed for
    // it.
    const CoreVoice* reverbUnit = graph.FindVoiceSet(7)->coreVoices[0];
    EXPECT_STREQ(reverbUnit->initial[0][0].AsText(), "ReverbUnit");
    EXPECT_TRUE(reverbUnit->initial[2].empty());
}

TEST_F(VoiceSetsTest, RoutesChooseTheBuses)
{
    // Route 1 changes only bus A, from 0 to 1, and route 3 changes only bus B, from 2 to 3. The
    // other routes tried, including 7, end up on buses 0 and 2.
    const struct
    {
        uint32_t route;
        uint32_t busA;
        uint32_t busB;
    } cases[] = {{1, 1, 2}, {3, 0, 3}, {0, 0, 2}, {2, 0, 2}, {7, 0, 2}};
    uint32_t id = 1;
    for (const auto& c : cases)
    {
        // Type 1 sends to target A and type 4 to target B, both from chain position 7, so the pair
        // shows both halves of a route. Each case uses up two ids.
        graph.RegisterVoiceSet(c.route, 1, id, "Routed", *FindVoiceType(1));
        const CoreVoice* a = graph.FindVoiceSet(id)->coreVoices[0];
        EXPECT_EQ(core.DestinationOf(a, 7), RecordingCore::ConnectorOf(graph.buses[c.busA].voice, 0)) << c.route;
        graph.RegisterVoiceSet(c.route, 1, id + 1, "Routed", *FindVoiceType(4));
        const CoreVoice* b = graph.FindVoiceSet(id + 1)->coreVoices[0];
        EXPECT_EQ(core.DestinationOf(b, 7), RecordingCore::ConnectorOf(graph.buses[c.busB].voice, 0)) << c.route;
        id += 2;
    }
}

TEST_F(VoiceSetsTest, RecordsFillAndFree)
{
    // The 28 sets of the game fill the 28 records, voice counts as posted.
    const uint32_t counts[28] = {9, 6, 1, 2, 3, 6, 3, 17, 2, 10, 4, 4, 4, 2, 8, 4, 1, 1, 1, 4, 8, 8, 4, 1, 1, 4, 3, 8};
    // Read together with the counts above, index by index. The streamed types 3, 11, 12 and 14
    // appear with 4, 1, 1 and 1 + 1 voices, eight in total, and 8 x 65536 bytes is exactly the
    // arena's capacity.
    const uint32_t types[28] = {5, 8, 10, 10, 7, 9, 1, 1, 1, 1, 2, 2, 2, 4, 4, 0, 11, 12, 14, 0, 1, 1, 3, 13, 14, 1, 1, 1};
    for (uint32_t id = 1; id <= 28; ++id)
        graph.RegisterVoiceSet(0, counts[id - 1], id, "Set", *FindVoiceType(types[id - 1]));
    for (uint32_t id = 1; id <= 28; ++id)
    {
        ASSERT_NE(graph.FindVoiceSet(id), nullptr) << id;
        EXPECT_EQ(graph.FindVoiceSet(id)->count, counts[id - 1]) << id;
    }
    // The eight streamed voices take the whole stream allocator.
    EXPECT_EQ(streams.GetUsedSize(), 16u * 32768u);
    // No free record: a 29th set is dropped.
    EXPECT_FALSE(graph.RegisterVoiceSet(0, 1, 40, "Extra", *FindVoiceType(1)));
    EXPECT_EQ(graph.FindVoiceSet(40), nullptr);

    // Unregistering destroys its voices and frees the record; an unknown id changes nothing.
    const uint32_t destroyedBefore = core.destroyed;
    // Set 8 is the one with 17 voices, the most a record can hold, so the whole voice array has to
    // be released. Ids were registered in rising order, which puts it in record 7, the place set
    // 40 takes afterwards.
    graph.UnregisterVoiceSet(8);
    EXPECT_EQ(core.destroyed, destroyedBefore + 17);
    EXPECT_EQ(graph.FindVoiceSet(8), nullptr);
    graph.UnregisterVoiceSet(8);
    graph.UnregisterVoiceSet(99);
    EXPECT_EQ(core.destroyed, destroyedBefore + 17);
    EXPECT_TRUE(graph.RegisterVoiceSet(0, 1, 40, "Extra", *FindVoiceType(1)));
    EXPECT_EQ(graph.sets[7].id, 40u) << "the freed record is the first free one";
}

// An id belongs to at most one record. Registering it again with fewer voices must destroy the
// three old ones, leaving two alive and not five.
TEST_F(VoiceSetsTest, RegisteringAnIdAgainReplacesItsRecord)
{
    graph.RegisterVoiceSet(0, 3, 21, "Race Car Wind", *FindVoiceType(1));
    const CoreVoice* first = graph.FindVoiceSet(21)->coreVoices[0];
    graph.RegisterVoiceSet(0, 2, 21, "Race Car Wind", *FindVoiceType(1));
    uint32_t records = 0;
    for (const VoiceSetRecord& set : graph.sets)
        records += set.id == 21;
    EXPECT_EQ(records, 1u);
    EXPECT_EQ(graph.FindVoiceSet(21)->count, 2u);
    EXPECT_TRUE(first->destroyed);
    EXPECT_EQ(CountVoicesNamed("Race Car Wind"), 2u);
}

// A request above 17 is cut to 17 and not refused. When the core stops building voices after two,
// the set keeps its record with a count of 2 and null in the next place, so loops over a set have
// to use count and not the number asked for.
TEST_F(VoiceSetsTest, VoiceCountAndCoreFailures)
{
    graph.RegisterVoiceSet(0, 40, 8, "Many", *FindVoiceType(1));
    EXPECT_EQ(graph.FindVoiceSet(8)->count, 17u);
    core.failCreateAfter = 2;
    graph.RegisterVoiceSet(0, 5, 9, "Short", *FindVoiceType(1));
    ASSERT_NE(graph.FindVoiceSet(9), nullptr);
    EXPECT_EQ(graph.FindVoiceSet(9)->count, 2u);
    EXPECT_EQ(graph.FindVoiceSet(9)->coreVoices[2], nullptr);
}

// The reverb bus feeds the first two voices of set 5 and the first voice of set 24, so its Sends
// can be bound only when both sets are registered. Set 5 alone must leave them unbound.
TEST_F(VoiceSetsTest, ReverbReturnsConnectOnceBothSetsExist)
{
    graph.RegisterVoiceSet(1, 3, 5, "Player Delay Line", *FindVoiceType(7));
    EXPECT_EQ(graph.reverbReturnsConnected, 0);
    bool found = true;
    core.DestinationOf(graph.reverbBus, 1, &found);
    EXPECT_FALSE(found);
    graph.RegisterVoiceSet(1, 1, 24, "IrReverb", *FindVoiceType(13));
    EXPECT_EQ(graph.reverbReturnsConnected, 1);
    const VoiceSetRecord* delays = graph.FindVoiceSet(5);
    const VoiceSetRecord* ir = graph.FindVoiceSet(24);
    EXPECT_EQ(core.DestinationOf(graph.reverbBus, 1), RecordingCore::ConnectorOf(delays->coreVoices[0], 0));
    EXPECT_EQ(core.DestinationOf(graph.reverbBus, 2), RecordingCore::ConnectorOf(delays->coreVoices[1], 0));
    EXPECT_EQ(core.DestinationOf(graph.reverbBus, 3), RecordingCore::ConnectorOf(ir->coreVoices[0], 0));
    // With the records cleared, an unrelated set is registered to show that the connected flag
    // keeps the returns from being bound a second time.
    core.ClearRecords();
    graph.RegisterVoiceSet(0, 1, 26, "TrafficEntity", *FindVoiceType(1));
    EXPECT_TRUE(core.EventsTo(graph.reverbBus, 1).empty());
}

TEST_F(VoiceSetsTest, ReleaseAllDestroysSetsAndBuses)
{
    graph.RegisterVoiceSet(0, 2, 20, "RaceCarEntity", *FindVoiceType(0));
    const uint32_t before = core.destroyed;
    graph.ReleaseAll();
    // Two voices of the set plus the 14 buses.
    EXPECT_EQ(core.destroyed, before + 2 + 14);
    EXPECT_EQ(graph.FindVoiceSet(20), nullptr);
    for (const MixerBus& bus : graph.buses)
    {
        EXPECT_EQ(bus.voice, nullptr);
        EXPECT_EQ(bus.sideChainConnector, nullptr);
        EXPECT_TRUE(bus.channel.IsNull());
    }
    EXPECT_EQ(graph.reverbConnector, nullptr);
    EXPECT_EQ(graph.streamAllocator, nullptr);
}

// A voice that notes when the binding pass reaches it.
class BindingVoice : public SoundVoice
{
public:
    void UpdateCoreVoice(CoreVoice* coreVoice, VoiceSlotRecord& record, const ListenerState&, const SnapshotBlend& b,
                         const BusChannelList* lists, uint32_t busCount) override
    {
        s_order->push_back(id);
        bound = coreVoice;
        slot = &record;
        blendSnapshot = b.snapshot;
        busLists = lists;
        buses = busCount;
    }
    // Shared by all instances, so one list shows the order across pools. It must point to a live
    // vector before the pass runs, since each update appends through it without a check.
    static inline std::vector<uint32_t>* s_order = nullptr;
    uint32_t id = 0;
    CoreVoice* bound = nullptr;
    VoiceSlotRecord* slot = nullptr;
    const uint8_t* blendSnapshot = nullptr;
    const BusChannelList* busLists = nullptr;
    uint32_t buses = 0;
};

// Builds all 28 sets with one voice and one pool each, then calls the pass four times in a row.
// Each call depends on the state left by the one before, so the calls cannot be reordered.
TEST_F(VoiceSetsTest, UpdateBindsPoolsInOrderAndAlternatesCatchUpSubSteps)
{
    std::vector<uint32_t> order;
    BindingVoice::s_order = &order;
    // There are 29 places because ids start at 1 and index the arrays directly, leaving place 0
    // unused.
    static BindingVoice voices[29];
    static SoundVoice* pointers[29];
    VoicePool pools[29];
    for (uint32_t id = 1; id <= 28; ++id)
    {
        graph.RegisterVoiceSet(0, 1, id, "Set", *FindVoiceType(1));
        voices[id].id = id;
        pointers[id] = &voices[id];
        pools[id].InitForBank(id);
        pools[id].SetVoices(&pointers[id], 1, false);
        graph.poolTable.pools[id] = &pools[id];
    }
    // Pool 12 is not ready, pool 13's set is gone: neither is bound.
    pools[12].InitForBank(12);
    graph.UnregisterVoiceSet(13);
    static uint8_t snapshotA[16], snapshotB[16];
    graph.currentSnapshot = snapshotA;
    graph.targetSnapshot = snapshotB;
    graph.blendElapsed = 0.5f;
    graph.blendDuration = 2.0f;
    ModuleCommandBuffer inbox;

    graph.inbox = &inbox;
    graph.UpdateVoiceSets(false, 0.25f, 1.0f);
    // A first catch-up sub-step binds (the inverse of 0), and the target waits.
    const std::vector<uint32_t> expected = {3, 5, 6, 7, 8, 9, 11, 1, 2, 4, 10, 27, 14, 15, 16, 18,
                                            17, 25, 19, 20, 21, 22, 24, 23, 26, 28};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(graph.currentSnapshot, snapshotA);
    // The blend handed to the voices carries the graph's elapsed time and the reverbExtra argument
    // of this call.
    EXPECT_FLOAT_EQ(graph.blend.elapsed[2], 0.5f);
    EXPECT_FLOAT_EQ(graph.blend.extra[3], 0.25f);
    EXPECT_EQ(voices[3].bound, graph.FindVoiceSet(3)->coreVoices[0]);
    EXPECT_EQ(voices[3].slot, &graph.FindVoiceSet(3)->slots[0]);
    EXPECT_EQ(voices[3].busLists, graph.busLists);
    EXPECT_EQ(voices[3].buses, 14u);
    // The pass must not leave the inbox marked as draining once it returns.
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kDraining, 0);
    // Updates append to the list, so it is emptied before each call whose order is checked.
    order.clear();
    graph.UpdateVoiceSets(false, 0.25f, 1.0f);
    EXPECT_TRUE(order.empty()) << "the second catch-up sub-step skips";
    graph.UpdateVoiceSets(true, 0.25f, 1.0f);
    EXPECT_EQ(order, expected) << "the last sub-step always binds";
    // The blend restarts towards the target in the last sub-step.
    EXPECT_EQ(graph.currentSnapshot, snapshotB);
    EXPECT_EQ(graph.blendElapsed, 0.0f);
    EXPECT_TRUE(graph.blend.IsStarting());
    // The voice saw the new snapshot during the same call, so the switch to the target has to come
    // before the voices are updated.
    EXPECT_EQ(voices[3].blendSnapshot, snapshotB);
    order.clear();
    graph.UpdateVoiceSets(true, 0.25f, 1.0f);
    EXPECT_EQ(order, expected) << "one sub-step per frame updates every frame";
    // The vector is local to this test, so the shared pointer is cleared before the vector goes
    // away.
    BindingVoice::s_order = nullptr;
}
} // namespace
