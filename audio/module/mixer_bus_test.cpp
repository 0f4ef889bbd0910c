/*
 * Checks the mixing graph and the master chain against a recording core that keeps the voices,
 * commands, attribute writes and events it receives. The fixture's SetUp runs AudioOutput::Create,
 * so the master voice is voices[0] in each test, and it lays out a snapshot with one record per
 * bus. A typical test creates the buses, clears what creation recorded, runs an update and
 * compares the recorded values with numbers worked out by hand. Plug-ins are addressed by their
 * chain position, such as 4 for a bus's panner and also for the master's Dac.
 */
#include "audio/module/mixer_bus.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "audio/module/mix_core_test_support.h"
#include "audio/module/mix_data_test_support.h"
#include "audio/module/voice_sets.h"
#include "platform/window_system.h"

namespace
{
// AudioOutput::Create takes a plain function pointer, which cannot capture the fixture, so the
// core to hand out and the size asked for pass through globals.
RecordingCore* g_madeCore = nullptr;
uint32_t g_madeBytes = 0;
// Hands out the fixture's core instead of making one, and notes the requested command buffer size
// for the creation test.
MixCore* MakeRecordingCore(void*, uint32_t bytes)
{
    g_madeBytes = bytes;
    return g_madeCore;
}

// The snapshot, its channel records and the accessors share one layout: the entry of bus b lies at
// byte 8 * b of the snapshot.
struct BusGraphTest : ::testing::Test
{
    RecordingCore core;
    MixDataBuilder data;
    AudioOutput output;
    AudioMixGraph graph;
    // Just large enough for the highest field used, the float at 0x44.
    alignas(16) uint8_t settings[0x48] = {};
    uint8_t* snapshot = nullptr;
    uint8_t* channelRecords[kBusCount] = {};
    MixChannelAccessor accessors[kBusCount];

    void SetUp() override
    {
        // Leaves no active window, which the focus tests count on: their first Update has to find
        // the application inactive.
        PlatformWindow::ResetForTests();
        // The settings differ from one another, so a limiter value or angle read from the wrong
        // offset shows up in a comparison.
        MixDataBuilder::Put<float>(settings, 0x28, 150.5f);
        MixDataBuilder::Put<float>(settings, 0x2c, 31.0f);
        MixDataBuilder::Put<float>(settings, 0x44, 111.0f);
        MixDataBuilder::Put<float>(settings, 0x30, 2.0f);
        MixDataBuilder::Put<float>(settings, 0x34, 5.0f);
        MixDataBuilder::Put<float>(settings, 0x38, 60.0f);
        MixDataBuilder::Put<float>(settings, 0x3c, 0.25f);
        MixDataBuilder::Put<float>(settings, 0x40, -6.0f);
        g_madeCore = &core;
        // The bus filters read back zeros here, so the equaliser's blends below start from 0.
        for (const uint32_t tag : {PlugInId("LS20"), PlugInId("PI20"), PlugInId("HS20")})
            core.readBackByTag[tag] = {0.0f, 0.0f, 0.0f};
        // The core's own address doubles as the window handle, which gives the creation test a
        // known pointer to compare. g_madeCore must be set before this call.
        ASSERT_EQ(output.Create(MakeRecordingCore, nullptr, &core, settings), &core);
        graph.core = &core;
        snapshot = data.NewRecord();
        for (uint32_t b = 0; b < kBusCount; ++b)
        {
            channelRecords[b] = data.NewRecord();
            // Bus 13's handle goes to byte 104, where the accessor made on the next line looks for
            // it.
            MixDataBuilder::PutHandle(snapshot, 8 * b, data.Handle(channelRecords[b]));
            accessors[b] = MixChannelAccessor::At(8 * b);
        }
    }
    // The core is a member of the fixture and dies with it, so the global instance must not go on
    // pointing at it.
    void TearDown() override { MixCore::SetInstance(nullptr); }
    CoreVoice* BusVoiceNamed(const char* name) const
    {
        for (CoreVoice* v : core.voices)
            if (v->name == name)
                return v;
        return nullptr;
    }
};

TEST_F(BusGraphTest, CreateBuildsTheSystemAndMasterChain)
{
    EXPECT_EQ(g_madeBytes, 131072u * 2) << "131072 bytes, doubled for the wider records";
    EXPECT_EQ(core.loadBudget, 100.0f);
    EXPECT_EQ(core.window, &core);
    ASSERT_EQ(core.registered.size(), 32u);
    // Written out again rather than taken from kDescriptorTags, so that a changed or reordered
    // table fails here.
    const char* tags[32] = {"BI20", "Co10", "Dac0", "Del0", "Gai0", "GaF0", "Tvr0", "HPB0", "HS20", "Li10", "LPB0",
                            "LS20", "MtP0", "MCG0", "Pn21", "Pau0", "PI20", "Rch0", "Rsp0", "RIR1", "RM10", "Rou0",
                            "Sen0", "Sub0", "SnP1", "VuM0", "Dst0", "PML0", "EPP0", "PNNR", "PHSR", "SUBH"};
    for (uint32_t i = 0; i < 32; ++i)
    {
        const char* t = tags[i];
        // A tag packs its four characters with the first in the highest byte: "BI20" is
        // 0x42493230. The packing is spelled out to check PlugInId as well.
        EXPECT_EQ(core.registered[i], uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                                          uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3])))
            << t;
    }
    // The sample reader factories were registered after all 32 descriptors.
    EXPECT_EQ(core.factoriesAfter, 32u);

    ASSERT_EQ(core.voices.size(), 1u);
    const CoreVoice* master = core.voices[0];
    EXPECT_EQ(master->name, "Master");
    EXPECT_EQ(master->priority, 255);
    const uint32_t chain[5] = {PlugInId("Sub0"), PlugInId("Co10"), PlugInId("MCG0"), PlugInId("PML0"), PlugInId("Dac0")};
    // The Dac comes last and is given 0 channels.
    const uint8_t channels[5] = {8, 8, 8, 8, 0};
    ASSERT_EQ(master->chain.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(master->chain[i].tag, chain[i]);
        EXPECT_EQ(master->chain[i].channels, channels[i]);
    }
    // The SubMix's defaults with its name in front.
    ASSERT_EQ(master->initial[0].size(), 2u);
    EXPECT_STREQ(master->initial[0][0].AsText(), "Master");
    EXPECT_EQ(master->initial[0][0].high, 0x7FF7FFF3u);
    // The second default of the recording core's SubMix survives; only slot 0 was replaced by the
    // name.
    EXPECT_EQ(master->initial[0][1].AsFloat(), 101.0f);
    // The output starts on the Dac with its start defaults.
    EXPECT_EQ(core.masterVoice, master);
    const auto dac = core.EventsTo(master, 4);
    ASSERT_EQ(dac.size(), 1u);
    // Event 4 is the start event, and 40 is the recording core's first start default, so the
    // defaults were fetched before the event was sent.
    EXPECT_EQ(dac[0].event, 4u);
    EXPECT_EQ(dac[0].values[0].AsFloat(), 40.0f);
    // The angles are passed in the order 0x2c, 0x44, 0x28, not by rising offset.
    EXPECT_EQ(core.angles[0], 31.0f);
    EXPECT_EQ(core.angles[1], 111.0f);
    EXPECT_EQ(core.angles[2], 150.5f);
    // One lock and one unlock span the whole setup; the helper methods take no lock of their own.
    ASSERT_EQ(core.log.size(), 2u);
    EXPECT_EQ(core.log[0], "lock");
    EXPECT_EQ(core.log[1], "unlock");
    // With no change pending, the first Update sends no mode event.
    EXPECT_EQ(output.speakerSetup, 1u);
    EXPECT_EQ(output.speakerSetupChanged, 0);
    EXPECT_EQ(MixCore::Instance(), &core);
}

// The reverb bus does not depend on the other buses: it is created here without CreateBuses having
// run.
TEST_F(BusGraphTest, ReverbBusIsASubMixAndThreeSends)
{
    CoreVoice* reverb = graph.CreateReverbBus();
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->name, "Reverb Bus");
    EXPECT_EQ(reverb->priority, 80);
    ASSERT_EQ(reverb->chain.size(), 4u);
    EXPECT_EQ(reverb->chain[0].tag, PlugInId("Sub0"));
    EXPECT_STREQ(reverb->initial[0][0].AsText(), "Reverb Bus");
    // All four plug-ins run on a single channel, unlike the eight of the buses.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(reverb->chain[i].channels, 1);
    for (uint32_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(reverb->chain[i].tag, PlugInId("Sen0"));
        // The sends carry no initial values; only the SubMix does, with the name in its first
        // slot.
        EXPECT_TRUE(reverb->initial[i].empty());
    }
}

TEST_F(BusGraphTest, BusesFollowTheTable)
{
    // A made-up address, used only to see that the same pointer is stored.
    void* reverb = reinterpret_cast<void*>(uintptr_t(0x7770));
    ASSERT_TRUE(graph.CreateBuses(nullptr, reverb, accessors, 8));
    EXPECT_EQ(graph.reverbConnector, reverb);
    for (const VoiceSetRecord& set : graph.sets)
    {
        EXPECT_EQ(set.id, 0u);
        EXPECT_STREQ(set.name, "Unused Voice Set");
    }
    // Creation order after the master voice.
    const char* order[14] = {"Bus Final", "Bus 3D", "Bus Dom Sub", "Bus Sub", "Bus Speech", "Bus UI", "Bus Movie",
                             "Bus World", "Bus Player", "Bus Dominant", "Bus Competitor", "Bus Surfaces",
                             "Bus Skids", "Bus Music"};
    // The master from SetUp plus fourteen buses, which is why the loop below looks at i + 1.
    ASSERT_EQ(core.voices.size(), 15u);
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(core.voices[i + 1]->name, order[i]);

    struct Row
    {
        uint32_t bus;
        const char* name;
        uint8_t priority;
        int32_t target; // −1 master
        float delay;
    };
    // Only Dominant and Competitor get a maximum delay above 0; they are also the two whose delay
    // time UpdateBuses sets.
    const Row rows[14] = {{0, "Bus World", 125, 10, 0.0f},       {1, "Bus Player", 126, 10, 0.0f},
                          {2, "Bus UI", 126, -1, 0.0f},          {3, "Bus Speech", 126, -1, 0.0f},
                          {4, "Bus Music", 126, 13, 0.0f},       {5, "Bus Movie", 126, 13, 0.0f},
                          {6, "Bus Dominant", 126, 11, 0.05f},   {7, "Bus Competitor", 126, 11, 0.05f},
                          {8, "Bus Surfaces", 126, 10, 0.0f},    {9, "Bus Skids", 126, 11, 0.0f},
                          {10, "Bus Sub", 127, 12, 0.0f},        {11, "Bus Dom Sub", 128, 12, 0.0f},
                          {12, "Bus 3D", 129, 13, 0.0f},         {13, "Bus Final", 130, -1, 0.0f}};
    const uint32_t chain[9] = {PlugInId("Sub0"), PlugInId("LS20"), PlugInId("PI20"), PlugInId("HS20"), PlugInId("PNNR"),
                               PlugInId("Co10"), PlugInId("Sen0"), PlugInId("Del0"), PlugInId("Sen0")};
    CoreVoice* master = core.voices[0];
    for (const Row& row : rows)
    {
        const MixerBus& bus = graph.buses[row.bus];
        ASSERT_NE(bus.voice, nullptr) << row.name;
        EXPECT_EQ(bus.voice->name, row.name);
        EXPECT_EQ(bus.voice->priority, row.priority) << row.name;
        ASSERT_EQ(bus.voice->chain.size(), 9u);
        for (uint32_t i = 0; i < 9; ++i)
        {
            EXPECT_EQ(bus.voice->chain[i].tag, chain[i]) << row.name << " " << i;
            EXPECT_EQ(bus.voice->chain[i].channels, 8) << row.name << " " << i;
        }
        // Position 7 is the delay, the one plug-in that Create gives a value, namely the maximum
        // delay.
        ASSERT_EQ(bus.voice->initial[7].size(), 1u);
        EXPECT_EQ(bus.voice->initial[7][0].AsFloat(), row.delay) << row.name;
        // Connector 0 belongs to the SubMix, the input of the bus or master being fed.
        void* expected = row.target < 0 ? RecordingCore::ConnectorOf(master, 0)
                                        : RecordingCore::ConnectorOf(graph.buses[row.target].voice, 0);
        EXPECT_EQ(core.DestinationOf(bus.voice, 8), expected) << row.name;
        EXPECT_EQ(bus.sideChainConnector, RecordingCore::ConnectorOf(bus.voice, 5)) << row.name;
        const auto modes = core.AttributesTo(bus.voice, 5);
        // Exactly one attribute write at creation: channel mode 0.0, which goes with the lastMode
        // of 1 checked below.
        ASSERT_EQ(modes.size(), 1u) << row.name;
        EXPECT_EQ(modes[0].index, 4u);
        EXPECT_EQ(modes[0].value, 0.0f);
        EXPECT_EQ(bus.lastMode, 1u);
        EXPECT_EQ(bus.channelCount, 8u);
        EXPECT_EQ(bus.level, 1.0f);
        EXPECT_EQ(bus.channel.offset, accessors[row.bus].offset);
    }
    // Side-chains: player → world, dom sub → sub, speech → final, music → 3D; nothing else.
    const uint32_t sideChains[4][2] = {{1, 0}, {11, 10}, {3, 13}, {4, 12}};
    // Position 6 is the side-chain send and 5 the compressor it feeds, so the first bus of a pair
    // drives the compressor of the second.
    for (const auto& s : sideChains)
        EXPECT_EQ(core.DestinationOf(graph.buses[s[0]].voice, 6), RecordingCore::ConnectorOf(graph.buses[s[1]].voice, 5));
    // The ten buses missing from the table above must have no side-chain destination at all, which
    // found reports, rather than a null one.
    for (uint32_t b : {0u, 2u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 13u})
    {
        bool found = true;
        core.DestinationOf(graph.buses[b].voice, 6, &found);
        EXPECT_FALSE(found) << b;
    }
}

TEST_F(BusGraphTest, ChannelListsCopyAtMostEightAndLeaveTheSubBusesEmpty)
{
    ASSERT_TRUE(graph.CreateBuses(nullptr, nullptr, accessors, 8));
    // Each list has room for 12 pairs, one more than the 11 that Speech claims, so copying too
    // much would read real numbers and not run off the array.
    static uint32_t lists[10][24];
    for (uint32_t b = 0; b < 10; ++b)
    {
        // The other buses get 1 to 8 entries: bus 0 has 1, bus 7 has 8 and bus 9 has 2. Bus 7
        // thereby covers an exactly full list.
        const uint32_t count = b == 3 ? 11 : b % 8 + 1; // Speech has more than a list holds
        // Each number names its list and position: 4002 is the third word of bus 3's list, the
        // first half of its second entry.
        for (uint32_t i = 0; i < 24; ++i)
            lists[b][i] = 1000 * (b + 1) + i;
        graph.root.lists[b] = {reinterpret_cast<const uint8_t*>(lists[b]), count};
    }
    graph.BuildBusChannelLists();
    for (uint32_t b = 0; b < 10; ++b)
    {
        const BusChannelList& list = graph.busLists[b];
        // The 11 entries of Speech are cut to the list's capacity of 8.
        const uint32_t expected = b == 3 ? 8 : b % 8 + 1;
        ASSERT_EQ(list.count, expected) << b;
        for (uint32_t i = 0; i < expected; ++i)
        {
            // Entry i takes words 2i and 2i + 1 of the source, with their order kept.
            EXPECT_EQ(list.channels[i][0], 1000 * (b + 1) + 2 * i) << b;
            EXPECT_EQ(list.channels[i][1], 1000 * (b + 1) + 2 * i + 1) << b;
        }
        EXPECT_EQ(list.connector, RecordingCore::ConnectorOf(graph.buses[b].voice, 0)) << b;
    }
    // The four buses from Sub on are fed by other buses, so they get neither entries nor a
    // connector.
    for (uint32_t b = 10; b < 14; ++b)
    {
        EXPECT_EQ(graph.busLists[b].count, 0u);
        EXPECT_EQ(graph.busLists[b].connector, nullptr);
    }
}

// A bus record with levels that differ in every field, so a swapped offset shows.
void FillLevels(uint8_t* record, float base)
{
    // Covers the nine consecutive floats from 0x34 to 0x54. With a base of 2 the centre at 0x34
    // gets 2 and the front left at 0x38 gets 3.
    for (uint32_t i = 0; i < 9; ++i)
        MixDataBuilder::Put<float>(record, 0x34 + 4 * i, base + float(i));
}

// Follows one bus through two points of the same blend, where the compressor and the other values
// behave differently.
TEST_F(BusGraphTest, BusUpdateBlendsCompressorLevelsAndBands)
{
    ASSERT_TRUE(graph.CreateBuses(nullptr, nullptr, accessors, 8));
    MixerBus& bus = graph.buses[kBusWorld];
    uint8_t* record = channelRecords[kBusWorld];
    FillLevels(record, 2.0f);
    // The order is ratio, threshold, attack, release, gain and mode.
    data.SetCompressor(record, {4.0f, -12.0f, 0.01f, 0.2f, 0.5f, 0});
    alignas(16) static uint8_t lowShelf[0x30], peaking[0x30], highShelf[0x30];
    MixDataBuilder::Put<float>(lowShelf, 0x20, 100.0f);
    MixDataBuilder::Put<float>(lowShelf, 0x24, 0.7f);
    MixDataBuilder::Put<float>(peaking, 0x20, 1000.0f);
    MixDataBuilder::Put<float>(peaking, 0x24, 1.5f);
    MixDataBuilder::Put<float>(peaking, 0x28, 2.5f);
    MixDataBuilder::Put<float>(highShelf, 0x20, 8000.0f);
    MixDataBuilder::Put<float>(highShelf, 0x24, 0.9f);
    MixDataBuilder::PutPointer(record, 0x28, lowShelf);
    MixDataBuilder::PutPointer(record, 0x2c, peaking);
    MixDataBuilder::PutPointer(record, 0x30, highShelf);
    // Differs from 1 so that a level left out of the panner's product would show.
    bus.level = 0.5f;
    // Creation has already written the channel mode; without this the counts below would include
    // it.
    core.ClearRecords();

    // A blend at its start (elapsed 0, r = 0): the compressor starts from the record, the rest
    // stays at its start values (0).
    SnapshotBlend blend;
    // The arguments after the snapshot start with the elapsed time and the duration.
    blend.Set(snapshot, 0.0f, 2.0f, 0.0f);
    bus.Update(core, blend, 0.8f);
    auto comp = core.CommandsTo(bus.voice, 5);
    ASSERT_EQ(comp.size(), 1u);
    // The full targets appear at r = 0 because the start ratio was 0, with the threshold sent
    // ahead of the ratio.
    EXPECT_EQ(comp[0].values, (std::vector<float>{-12.0f, 4.0f, 0.01f, 0.2f}));
    auto modes = core.AttributesTo(bus.voice, 5);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].index, 4u);
    EXPECT_EQ(modes[0].value, 1.0f); // mode 0 selects the alternative detection
    EXPECT_EQ(bus.lastMode, 0u);
    auto pan = core.CommandsTo(bus.voice, 4);
    ASSERT_EQ(pan.size(), 1u);
    // All nine levels blend from 0, so the gains make no difference yet; only the two constants
    // are non-zero.
    EXPECT_EQ(pan[0].values, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0.785f, 2.356f}));

    // Halfway (r = 0.5): rises cover r² = 25 %, falls 2r − r² = 75 %.
    core.ClearRecords();
    // The compressor's start was set to its targets in the first update, so its gain stays 0.5
    // here while the levels move.
    blend.Set(snapshot, 1.0f, 2.0f, 0.0f);
    bus.Update(core, blend, 0.8f);
    pan = core.CommandsTo(bus.voice, 4);
    ASSERT_EQ(pan.size(), 1u);
    // Targets FL 0x38 = 3, FR 0x3c = 4, C 0x34 = 2, RL 0x50 = 9, RR 0x54 = 10, far RL 0x44 = 6,
    // far RR 0x48 = 7, LFE 0x40 = 5, lateral 0x4c = 8, each a quarter of the way from 0.
    const float l = 0.5f * 0.8f * 0.5f; // level × gain × compressor gain
    // l comes to 0.2, which makes the front left 3 / 4 * 0.2 = 0.15. The LFE value 5 / 4 and the
    // lateral value 8 / 4 are not multiplied by l.
    const std::vector<float> expected = {0.75f * l, 1.0f * l, 0.5f * l, 2.25f * l, 2.5f * l, 1.5f * l, 1.75f * l,
                                         1.25f,     2.0f,     0.785f,   2.356f};
    ASSERT_EQ(pan[0].values.size(), 11u);
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(pan[0].values[i], expected[i]) << i;
    // Same mode: no second channel-mode change.
    EXPECT_TRUE(core.AttributesTo(bus.voice, 5).empty());
    auto high = core.CommandsTo(bus.voice, 3);
    auto peak = core.CommandsTo(bus.voice, 2);
    auto low = core.CommandsTo(bus.voice, 1);
    ASSERT_EQ(high.size(), 1u);
    ASSERT_EQ(peak.size(), 1u);
    ASSERT_EQ(low.size(), 1u);
    // A quarter of 8000 is 2000 and a quarter of 0.9 is 0.225. This holds because SetUp makes the
    // filters read back zeros.
    EXPECT_EQ(high[0].values, (std::vector<float>{2000.0f, 0.225f}));
    EXPECT_EQ(peak[0].values, (std::vector<float>{250.0f, 0.375f, 0.625f}));
    EXPECT_EQ(low[0].values, (std::vector<float>{25.0f, 0.175f}));
}

TEST_F(BusGraphTest, BusWithoutCompressorOrRecord)
{
    // The filters' own starting values, as the bus's plug-ins read them back.
    core.readBackByTag[PlugInId("LS20")] = {5.0f, 0.75f};
    core.readBackByTag[PlugInId("PI20")] = {96000.0f, 1.25f, 3.0f};
    core.readBackByTag[PlugInId("HS20")] = {48000.0f, 1.5f};
    // The read-back values must be in place before this call, since creating a bus copies them
    // into its start and current values.
    ASSERT_TRUE(graph.CreateBuses(nullptr, nullptr, accessors, 8));
    MixerBus& bus = graph.buses[kBusUI];
    FillLevels(channelRecords[kBusUI], 1.0f);
    // The start ratio of 3 and the current one of 7 differ to show which way the copy goes. The
    // gain of 9 would stand out in the panner's output if it were wrongly applied.
    bus.start[MixerBus::kRatio] = 3.0f;
    bus.start[MixerBus::kCompressorGain] = 9.0f;
    bus.current[MixerBus::kRatio] = 7.0f;
    core.ClearRecords();
    SnapshotBlend blend;
    blend.Set(snapshot, 5.0f, 0.0f, 0.0f); // duration 0: r = 1, targets at once
    bus.Update(core, blend, 0.5f);
    const auto attrs = core.AttributesTo(bus.voice, 5);
    ASSERT_EQ(attrs.size(), 1u);
    // Index 0 is the threshold. No compressor command goes with it, so this attribute is all the
    // compressor receives.
    EXPECT_EQ(attrs[0].index, 0u);
    EXPECT_EQ(attrs[0].value, 20.0f);
    EXPECT_TRUE(core.CommandsTo(bus.voice, 5).empty());
    // Current went back to the start value, from 7 to 3.
    EXPECT_EQ(bus.current[MixerBus::kRatio], 3.0f);
    const auto pan = core.CommandsTo(bus.voice, 4);
    ASSERT_EQ(pan.size(), 1u);
    EXPECT_FLOAT_EQ(pan[0].values[0], 2.0f * 0.5f); // gain not scaled by a compressor gain
    // No bands: the three band commands keep the filters' starting values.
    EXPECT_EQ(core.CommandsTo(bus.voice, 3)[0].values, (std::vector<float>{48000.0f, 1.5f}));
    EXPECT_EQ(core.CommandsTo(bus.voice, 2)[0].values, (std::vector<float>{96000.0f, 1.25f, 3.0f}));
    EXPECT_EQ(core.CommandsTo(bus.voice, 1)[0].values, (std::vector<float>{5.0f, 0.75f}));

    // A snapshot without the bus's channel leaves it untouched.
    core.ClearRecords();
    // A null snapshot yields no channel record, so Update returns before it copies or posts
    // anything, although the elapsed time is 0.
    blend.Set(nullptr, 0.0f, 1.0f, 0.0f);
    bus.Update(core, blend, 0.5f);
    EXPECT_TRUE(core.commands.empty());
    EXPECT_TRUE(core.attributes.empty());
    EXPECT_EQ(bus.start[MixerBus::kRatio], 3.0f);
}

// One row of the gain table: the two time steps and the fade put in, and the gain expected for
// each bus.
struct BusGainCase
{
    float game;
    float simulation;
    float fade;
    float expected[14]; // by bus number
};

// Runs UpdateBuses with several time steps and fades, and reads each bus's gain back from its
// panner command.
TEST_F(BusGraphTest, UpdateBusesGainTable)
{
    ASSERT_TRUE(graph.CreateBuses(nullptr, nullptr, accessors, 8));
    uint8_t* delay = data.NewRecord();
    // UpdateBuses takes the delay time for Dominant and Competitor from this field.
    MixDataBuilder::Put<float>(delay, 0x40, 0.033f);
    graph.root.delayRecord = delay;
    for (uint32_t b = 0; b < kBusCount; ++b)
        FillLevels(channelRecords[b], 1.0f); // front left 2.0
    // With a duration of 0 the levels are at their targets at once, so the first panner value is 2
    // times the gain of the bus.
    graph.blend.Set(snapshot, 1.0f, 0.0f, 0.0f);
    const float nan = std::nanf("");
    // World, Player, Competitor and Surfaces get the simulation step over the game step, times the
    // fade: 0.01 / 0.02 * 0.8 = 0.4. Dominant and Skids get the fade alone, the rest 1. A zero
    // step on either side or a NaN gives 0, not an infinite or undefined gain.
    const BusGainCase cases[] = {
        // World, Player, UI, Speech, Music, Movie, Dominant, Competitor, Surfaces, Skids, Sub, DomSub, 3D, Final
        {0.02f, 0.01f, 0.8f, {0.4f, 0.4f, 1, 1, 1, 1, 0.8f, 0.4f, 0.4f, 0.8f, 1, 1, 1, 1}},
        {0.02f, 0.0f, 1.0f, {0, 0, 1, 1, 1, 1, 1.0f, 0, 0, 1.0f, 1, 1, 1, 1}},
        {0.0f, 0.01f, 1.0f, {0, 0, 1, 1, 1, 1, 1.0f, 0, 0, 1.0f, 1, 1, 1, 1}},
        {nan, 0.01f, 0.5f, {0, 0, 1, 1, 1, 1, 0.5f, 0, 0, 0.5f, 1, 1, 1, 1}},
        // A factor that overflows is no factor either.
        {1e-30f, 1e30f, 0.5f, {0, 0, 1, 1, 1, 1, 0.5f, 0, 0, 0.5f, 1, 1, 1, 1}},
    };
    for (const BusGainCase& c : cases)
    {
        // Cleared for each row, so the single panner command found per bus belongs to this row.
        core.ClearRecords();
        graph.gameStep = c.game;
        graph.simulationStep = c.simulation;
        graph.UpdateBuses(c.fade);
        for (uint32_t b = 0; b < kBusCount; ++b)
        {
            const auto pan = core.CommandsTo(graph.buses[b].voice, 4);
            ASSERT_EQ(pan.size(), 1u) << b;
            EXPECT_FLOAT_EQ(pan[0].values[0], 2.0f * c.expected[b]) << "bus " << b << " game step " << c.game;
        }
    }
    // Order: the ten leaf buses, the two delay times, then Sub, Dom Sub, 3D and Final.
    const uint32_t order[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    (void)order;
    // The recorder keeps commands in the order they arrive and each bus posts one panner command
    // per update, so these commands give the order of the buses. The list holds those of the last
    // row.
    std::vector<CoreVoice*> seen;
    for (const auto& cmd : core.commands)
        if (cmd.command == CoreCommand::Panner)
            seen.push_back(cmd.voice);
    const uint32_t expectedOrder[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    ASSERT_EQ(seen.size(), 14u);
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(seen[i], graph.buses[expectedOrder[i]].voice) << i;
    // Position 7 is the delay and attribute 0 its time. Both buses are set once per update from
    // the same field.
    const auto d6 = core.AttributesTo(graph.buses[6].voice, 7);
    const auto d7 = core.AttributesTo(graph.buses[7].voice, 7);
    ASSERT_EQ(d6.size(), 1u);
    ASSERT_EQ(d7.size(), 1u);
    EXPECT_EQ(d6[0].index, 0u);
    EXPECT_FLOAT_EQ(d6[0].value, 0.033f);
    EXPECT_FLOAT_EQ(d7[0].value, 0.033f);
}

// The steps build on one another: the mode, the stopped output and the speaker setup carry over
// from one update to the next.
TEST_F(BusGraphTest, MasterUpdateGainsLimiterSpeakerSetupAndFocus)
{
    CoreVoice* master = core.voices[0];
    uint8_t* record = data.NewRecord();
    FillLevels(record, 1.0f); // C 1, FL 2, FR 3, LFE 4, far RL 5, far RR 6, lateral 7, RL 8, RR 9
    data.SetCompressor(record, {2.0f, -3.0f, 0.1f, 0.3f, 0.5f, 1});
    core.ClearRecords();
    // The value the Dac reports as its output mode; 1 is one of the two modes that boost the rear
    // channels.
    core.dacMode = 1.0f;
    output.Update(record, settings);
    const auto comp = core.CommandsTo(master, 1);
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].values, (std::vector<float>{-3.0f, 2.0f, 0.1f, 0.3f}));
    EXPECT_TRUE(core.AttributesTo(master, 1).empty()); // mode 1 equals the last one
    const auto gains = core.CommandsTo(master, 2);
    ASSERT_EQ(gains.size(), 1u);
    const float k = 1.1220185f, m = 0.5f;
    // The rear left, for example, is 8 * 1.1220185 * 0.5 = 4.488074, while the centre is just 1 *
    // 0.5. The LFE takes the compressor gain but no boost.
    const std::vector<float> expected = {2 * m, 1 * m, 3 * m, 8 * k * m, 9 * k * m, 4 * m, 5 * k * m, 6 * k * m};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(gains[0].values[i], expected[i]) << i;
    const auto limiter = core.CommandsTo(master, 3);
    ASSERT_EQ(limiter.size(), 1u);
    // The setting of -6 becomes 10^(-6 * 0.05), about 0.5011872.
    EXPECT_NEAR(limiter[0].values[0], 0.5011872f, 1e-6f);
    // The other four pass unconverted, in the order 0x3c, 0x34, 0x38, 0x30.
    EXPECT_EQ(std::vector<float>(limiter[0].values.begin() + 1, limiter[0].values.end()),
              (std::vector<float>{0.25f, 5.0f, 60.0f, 2.0f}));
    // The window is not active: the output stops once.
    auto dacEvents = core.EventsTo(master, 4);
    ASSERT_EQ(dacEvents.size(), 1u);
    // Event 5 is the stop event.
    EXPECT_EQ(dacEvents[0].event, 5u);
    core.ClearRecords();
    output.Update(record, settings);
    EXPECT_TRUE(core.EventsTo(master, 4).empty());

    // Output mode 2: no boost; speaker setups 0, 2 and 5 give modes 1, 4 and 3.
    core.dacMode = 2.0f;
    // Setup 5 stands for any value other than 0 and 2. The numbers are kept as floats and cast
    // back for the call.
    const float modes[3][2] = {{0, 1.0f}, {2, 4.0f}, {5, 3.0f}};
    for (const auto& mode : modes)
    {
        core.ClearRecords();
        output.SetSpeakerSetup(uint32_t(mode[0]));
        output.Update(record, settings);
        const auto ev = core.EventsTo(master, 4);
        // The output has been stopped already, so the mode change is the only event even though
        // the window is still inactive.
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].event, 1u);
        EXPECT_EQ(ev[0].values[0].AsFloat(), mode[1]);
        EXPECT_EQ(ev[0].values[1].AsFloat(), 11.0f); // the rest from the set-mode defaults
        // Index 3 is the rear left: 8 * 0.5 = 4, without the factor k.
        EXPECT_FLOAT_EQ(core.CommandsTo(master, 2)[0].values[3], 8 * m);
    }
    // The change flag was cleared by the update that sent the mode, so another update sends
    // nothing.
    core.ClearRecords();
    output.Update(record, settings);
    EXPECT_TRUE(core.EventsTo(master, 4).empty());

    // No compressor: threshold 20 and unit gain.
    uint8_t* plain = data.NewRecord();
    FillLevels(plain, 1.0f);
    core.ClearRecords();
    output.Update(plain, settings);
    const auto attrs = core.AttributesTo(master, 1);
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_EQ(attrs[0].index, 0u);
    EXPECT_EQ(attrs[0].value, 20.0f);
    // The front left of 2 arrives unscaled, since no compressor gain applies.
    EXPECT_FLOAT_EQ(core.CommandsTo(master, 2)[0].values[0], 2.0f);

    // A mode-0 master record queues the alternative detection.
    uint8_t* modeZero = data.NewRecord();
    // The plain record left lastMode at 1, so mode 0 counts as a change and is written as 1.0 to
    // attribute 4. The other fields do not matter here.
    data.SetCompressor(modeZero, {2.0f, -3.0f, 0.1f, 0.3f, 1.0f, 0});
    core.ClearRecords();
    output.Update(modeZero, settings);
    const auto change = core.AttributesTo(master, 1);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].index, 4u);
    EXPECT_EQ(change[0].value, 1.0f);
}

// Needs a real window, because the restart depends on the platform layer reporting the application
// as active.
TEST_F(BusGraphTest, RegainingFocusStartsTheOutputOnce)
{
    CoreVoice* master = core.voices[0];
    // A start event is sent only after a stop, so the output has to be stopped first. The null
    // master record leaves out the gains and does not affect the focus handling.
    output.Update(nullptr, settings); // inactive: stop
    ConfigFile windowSettings("", false);
    windowSettings.pendingWidth = 64;
    windowSettings.pendingHeight = 64;
    PlatformWindow::Create(0, nullptr, 1, u"Audio Test", windowSettings);
    platform::WindowHandle w = PlatformWindow::GetWindowHandle();
    platform::SetForegroundWindow(w);
    // Bringing the window to the front is not enough by itself; the active flag is refreshed here
    // before it is read.
    PlatformWindow::UpdateActiveFlag();
    ASSERT_TRUE(PlatformWindow::IsApplicationActive());
    core.ClearRecords();
    output.Update(nullptr, settings);
    auto ev = core.EventsTo(master, 4);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event, 4u);
    // The restart fetches the start defaults again, so it carries the same 40 as the first start.
    EXPECT_EQ(ev[0].values[0].AsFloat(), 40.0f);
    core.ClearRecords();
    output.Update(nullptr, settings);
    EXPECT_TRUE(core.EventsTo(master, 4).empty());
    // The window state is global and outlives the fixture, so the active window is dropped here.
    PlatformWindow::ResetForTests();
}
} // namespace
