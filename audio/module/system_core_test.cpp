#include "audio/module/system_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/codecs/xas_encoder.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/core/mixer.h"
#include "audio/core/voice.h"
#include "audio/module/mix_data_test_support.h"
#include "audio/module/mixer_bus.h"
#include "audio/module/voice_sets.h"
#include "audio/output/dac.h"
#include "audio/plugins/dynamics_effects.h"
#include "audio/plugins/encoded_packet_player.h"
#include "audio/plugins/meter_pause.h"
#include "audio/plugins/snd_player.h"
#include "audio/plugins/pan2d.h"
#include "audio/plugins/sub_mix.h"
#include "audio/plugins/plugin_test_support.h"
#include "audio/plugins/tavri_player.h"
#include "audio/voices/sample_voices.h"
#include "core/memory/allocator.h"
#include "platform/virtual_memory.h"

using namespace ko::audio::core;

namespace
{
// The audio heap's kind of memory: every block below 2 GiB, so cells can point into it.
class LowAllocator : public IAllocator
{
public:
    ~LowAllocator() override
    {
        for (auto& [block, size] : m_blocks)
            platform::Release(block, size);
    }
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_requests;
        if (m_failFrom >= 0 && int64_t(m_requests) > m_failFrom)
            return nullptr;
        const size_t bytes = size == 0 ? 1 : size;
        void* block = platform::AllocateLow(bytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (alignment == 0 ? 1 : alignment), 0u);
        if (block != nullptr)
            m_blocks[block] = bytes;
        return block;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override { return Allocate(size, tag, flags, 16, 0); }
    void Free(void* pointer, uint32_t) override
    {
        if (pointer == nullptr)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_blocks.find(pointer);
        ASSERT_NE(it, m_blocks.end());
        platform::Release(it->first, it->second);
        m_blocks.erase(it);
    }
    size_t Live()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_blocks.size();
    }
    // Requests after the first n are refused.
    void FailAfter(int64_t n) { m_failFrom = n; }

private:
    std::mutex m_lock;
    std::map<void*, size_t> m_blocks;
    uint64_t m_requests = 0;
    int64_t m_failFrom = -1;
};

Voice* AsVoice(CoreVoice* v) { return reinterpret_cast<Voice*>(v); }

struct SystemCoreTest : ::testing::Test
{
    LowAllocator allocator;
    MixCore* core = nullptr;
    System* system = nullptr;

    void SetUp() override
    {
        // The test runs the system's passes itself.
        SetDacThreadAutoStart(false);
        core = CreateSystemMixCore(&allocator, 1 << 17);
        ASSERT_NE(core, nullptr);
        system = SystemOfMixCore(core);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(System::Instance(), system);
    }
    void TearDown() override
    {
        MixCore::SetInstance(nullptr);
        ReleaseSystemMixCore(core);
        EXPECT_EQ(System::Instance(), nullptr);
        EXPECT_EQ(allocator.Live(), 0u) << "the system let go of everything";
        SetDacThreadAutoStart(true);
    }
    void RegisterAll()
    {
        core->Lock();
        for (uint32_t tag : AudioOutput::kDescriptorTags)
            core->RegisterDescriptor(tag);
        core->Unlock();
    }
    CoreVoice* Make(std::vector<uint32_t> tags, uint8_t priority = 10, uint8_t channels = 2)
    {
        std::vector<CorePlugInEntry> list;
        for (uint32_t tag : tags)
            list.push_back({nullptr, 0, tag, channels});
        core->Lock();
        CoreVoice* v = core->CreateVoice(list.data(), uint32_t(list.size()), priority);
        core->Unlock();
        return v;
    }
};

TEST_F(SystemCoreTest, EveryTypeTheGraphRegistersIsAnEngineType)
{
    for (uint32_t tag : AudioOutput::kDescriptorTags)
    {
        const PlugInDescriptor* type = FindEnginePlugInType(tag);
        ASSERT_NE(type, nullptr) << std::hex << tag;
        EXPECT_EQ(type->id, tag);
        EXPECT_FALSE(core->HasDescriptor(tag)) << "registered only when asked";
    }
    EXPECT_EQ(FindEnginePlugInType(PlugInId("Sin0")), nullptr) << "not a type the graph uses";
    RegisterAll();
    for (uint32_t tag : AudioOutput::kDescriptorTags)
        EXPECT_TRUE(core->HasDescriptor(tag)) << std::hex << tag;
    EXPECT_EQ(system->plugInRegistry->count, 32u);
    core->RegisterDescriptor(PlugInId("Sub0"));
    core->RegisterDescriptor(PlugInId("XXXX"));
    EXPECT_EQ(system->plugInRegistry->count, 32u) << "again, or unknown: nothing changes";
    EXPECT_FALSE(core->HasDescriptor(PlugInId("XXXX")));
}

TEST_F(SystemCoreTest, TheMasterChainIsAnEngineVoiceAndItsOutputStarts)
{
    AudioOutput output;
    alignas(16) uint8_t settings[0x48] = {};
    const float angles[3] = {150.5f, 31.0f, 111.0f};
    std::memcpy(settings + 0x28, &angles[0], 4);
    std::memcpy(settings + 0x2c, &angles[1], 4);
    std::memcpy(settings + 0x44, &angles[2], 4);
    static MixCore* made = nullptr;
    made = core;
    ASSERT_EQ(output.Create([](void*, uint32_t) { return made; }, nullptr, this, settings), core);
    EXPECT_EQ(system->cpuBudgetPercent, 100.0f);
    Voice* master = AsVoice(output.master);
    ASSERT_NE(master, nullptr);
    EXPECT_STREQ(master->name, "Master");
    EXPECT_EQ(master->order, 255);
    ASSERT_EQ(master->plugInCount, 5);
    const uint32_t chain[5] = {PlugInId("Sub0"), PlugInId("Co10"), PlugInId("MCG0"), PlugInId("PML0"), PlugInId("Dac0")};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(master->instances[i]->descriptor->id, chain[i]) << i;
    EXPECT_EQ(master->instances[0]->outputChannels, 8);
    EXPECT_STREQ(static_cast<SubMix*>(master->instances[0])->name, "Master") << "the name given in front of the defaults";
    EXPECT_EQ(system->masterSubMix, master->instances[0]);
    EXPECT_EQ(core->GetMasterSubmixVoice(), output.master);
    // The Dac's start (event 4) is a command: it runs with the next pass.
    EXPECT_GT(core->CommandWriteOffset(), 0u);
    const uint32_t before = core->ExecutedBatchCount();
    system->Update();
    EXPECT_EQ(core->ExecutedBatchCount(), before + 1);
    EXPECT_EQ(core->CommandWriteOffset(), 0u);
    EXPECT_EQ(system->voiceNodeCount, 1u) << "the master is in the mix";
    EXPECT_EQ(GetDacGlobals().requested.load(), Dac::kRealtime);
    // The speaker angles of the global settings hold for panners made with their type's values.
    CoreVoice* panned = Make({PlugInId("Pn21")});
    ASSERT_NE(panned, nullptr);
    const PlugIn* pan = AsVoice(panned)->instances[0];
    EXPECT_EQ(pan->Parameter(Pan2D1::kSourceFrontAngle), 31.0f);
    EXPECT_EQ(pan->Parameter(Pan2D1::kSourceRearAngle), 111.0f);
    EXPECT_EQ(pan->Parameter(Pan2D1::kSourceFarRearAngle), 150.5f);
    core->SetPan2DSpeakerAngles(30.0f, 110.0f, 150.0f);
}

TEST_F(SystemCoreTest, VoicesEventsAttributesAndCommandsReachTheEngine)
{
    RegisterAll();
    CoreVoice* bus = Make({PlugInId("Sub0"), PlugInId("Co10"), PlugInId("Sen0")}, 125);
    CoreVoice* source = Make({PlugInId("Tvr0"), PlugInId("Pn21"), PlugInId("Sen0")}, 20);
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Make({PlugInId("Sub0"), PlugInId("XXXX")}), nullptr) << "a type the system does not know";
    EXPECT_EQ(Make({}), nullptr);
    system->Update();
    EXPECT_EQ(system->voiceNodeCount, 2u);
    EXPECT_EQ(system->voiceNodes[0].voice, AsVoice(source)) << "the lower priority byte mixes first";

    // Event 0 hands out the SubMix's own connector; a Send's event 2 connects to it.
    core->Lock();
    void* connector = core->GetConnector(bus, 0);
    EXPECT_EQ(connector, &static_cast<SubMix*>(AsVoice(bus)->instances[0])->connector);
    core->SetSendDestination(source, 2, connector);
    core->Unlock();
    system->Update();
    auto* send = static_cast<Send*>(AsVoice(source)->instances[2]);
    EXPECT_TRUE(send->IsConnected());
    EXPECT_EQ(send->Connector(), connector);

    // Attributes change with the next pass; indexes past the type's are ignored.
    core->Lock();
    core->SetAttribute(bus, 1, 4, 0.0f);
    core->SetAttribute(bus, 1, 0, -12.5f);
    const uint32_t written = core->CommandWriteOffset();
    core->SetAttribute(bus, 1, 99, 1.0f);
    core->SetAttribute(bus, 7, 0, 1.0f);
    EXPECT_EQ(core->CommandWriteOffset(), written);
    core->Unlock();
    EXPECT_NE(core->GetAttribute(bus, 1, 0), -12.5f);
    system->Update();
    EXPECT_EQ(core->GetAttribute(bus, 1, 0), -12.5f);
    EXPECT_EQ(core->GetAttribute(bus, 1, 4), 0.0f);
    EXPECT_EQ(core->GetAttribute(bus, 1, 99), 0.0f);

    // Parameter commands go to the plug-in of their type only.
    const float compressor[4] = {-20.0f, 4.0f, 0.01f, 0.2f};
    const float pan[3] = {45.0f, 0.5f, 0.25f};
    const float rpm[2] = {3500.0f, 5.0f};
    core->Lock();
    core->PostCommand(bus, 1, CoreCommand::Compressor1, compressor, 4);
    core->PostCommand(source, 1, CoreCommand::Pan2DThree, pan, 3);
    core->PostCommand(source, 0, CoreCommand::TavriRpm, rpm, 2);
    const uint32_t posted = core->CommandWriteOffset();
    core->PostCommand(source, 1, CoreCommand::Compressor1, compressor, 4); // a panner: not a compressor
    core->PostCommand(bus, 1, CoreCommand::Compressor1, compressor, 3);    // too few values
    core->PostCommand(bus, 9, CoreCommand::Compressor1, compressor, 4);    // no such plug-in
    EXPECT_EQ(core->CommandWriteOffset(), posted);
    core->Unlock();
    system->Update();
    const PlugIn* c = AsVoice(bus)->instances[1];
    EXPECT_EQ(c->Parameter(DynamicsPlugIn::kThreshold), -20.0f);
    EXPECT_EQ(c->Parameter(DynamicsPlugIn::kRatio), 4.0f);
    EXPECT_EQ(c->Parameter(DynamicsPlugIn::kAttackTime), 0.01f);
    EXPECT_EQ(c->Parameter(DynamicsPlugIn::kReleaseTime), 0.2f);
    const PlugIn* p = AsVoice(source)->instances[1];
    EXPECT_EQ(p->Parameter(Pan2D1::kPanAngle), 45.0f);
    EXPECT_EQ(p->Parameter(Pan2D1::kPanDistance), 0.5f);
    EXPECT_EQ(p->Parameter(Pan2D1::kLfeMixLevel), 0.25f);

    // Defaults of an event group and of the initialisation values.
    AttributeValue values[MixCore::kMaxGroupValues] = {};
    EXPECT_EQ(core->GetDefaults(source, 2, 2, values), 1u) << "Send's connect-by-connector takes one value";
    EXPECT_EQ(core->GetDefaults(source, 2, 40, values), 0u);
    EXPECT_EQ(core->GetInitialDefaults(PlugInId("Pn21"), values), uint32_t(Pan2D1::kConstructorCount));
    EXPECT_EQ(core->GetInitialDefaults(PlugInId("XXXX"), values), 0u);

    // A voice goes with the pass after its destruction.
    core->Lock();
    core->DestroyVoice(source);
    core->Unlock();
    system->Update();
    EXPECT_EQ(system->voiceNodeCount, 1u);
    EXPECT_EQ(system->voiceNodes[0].voice, AsVoice(bus));
}

TEST_F(SystemCoreTest, TheBusesAndAVoiceSetAreBuiltOnTheEngine)
{
    AudioOutput output;
    static MixCore* made = nullptr;
    made = core;
    ASSERT_EQ(output.Create([](void*, uint32_t) { return made; }, nullptr, nullptr, nullptr), core);
    AudioMixGraph graph;
    graph.core = core;
    CoreVoice* reverb = graph.CreateReverbBus();
    ASSERT_NE(reverb, nullptr);
    MixChannelAccessor accessors[kBusCount];
    ASSERT_TRUE(graph.CreateBuses(nullptr, reverb, accessors, 8));
    // The engine set: type 5, an engine voice's chain.
    ASSERT_TRUE(graph.RegisterVoiceSet(0, 2, 1, "Engines", *FindVoiceType(5)));
    system->Update();
    system->Update();
    // The master, the reverb bus, 14 buses and two engine voices.
    EXPECT_EQ(system->voiceNodeCount, 1u + 1u + kBusCount + 2u);
    // Every bus sends into a SubMix: its last Send is connected once the commands have run.
    for (uint32_t b = 0; b < kBusCount; ++b)
    {
        Voice* v = AsVoice(graph.buses[b].voice);
        ASSERT_NE(v, nullptr) << b;
        auto* last = static_cast<Send*>(v->instances[v->plugInCount - 1]);
        ASSERT_EQ(last->descriptor->id, PlugInId("Sen0"));
        EXPECT_TRUE(last->IsConnected()) << AudioMixGraph::kBusNames[b];
    }
    const VoiceSetRecord* engines = graph.FindVoiceSet(1);
    ASSERT_NE(engines, nullptr);
    Voice* engine = AsVoice(engines->coreVoices[0]);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->instances[0]->descriptor->id, PlugInId("Tvr0"));
    graph.ReleaseAll();
    system->Update();
    system->Update();
    EXPECT_EQ(system->voiceNodeCount, 2u) << "the master and the reverb bus stay until the system goes";
}

// The buses on the engine, mixed as the game mixes them: a steady engine tone into Bus Player
// (under Bus Final through Sub and 3D) and, for a while, a quieter speech tone into Bus Speech.
// Bus Final's compressor listens to the speech bus's side-chain send: the tone under it drops
// while the speech plays and comes back once the compressor has released. Until then the buses'
// records have no band records, so the chain's equalisers leave the tone as it is.
TEST_F(SystemCoreTest, SpeechDucksEverythingUnderTheFinalBusAndReleasesItAfterwards)
{
    RegisterAll();
    MixCore::SetInstance(core);
    CoreVoice* master = Make({PlugInId("Sub0"), PlugInId("VuM0")}, 255, 8);
    ASSERT_NE(master, nullptr);
    core->Lock();
    core->SetMasterSubmix(master, 0);
    core->Unlock();
    AudioMixGraph graph;
    graph.core = core;
    MixDataBuilder data;
    uint8_t* snapshot = data.NewRecord();
    MixChannelAccessor accessors[kBusCount];
    uint8_t* records[kBusCount] = {};
    for (uint32_t b = 0; b < kBusCount; ++b)
    {
        records[b] = data.NewRecord();
        MixDataBuilder::PutHandle(snapshot, 8 * b, data.Handle(records[b]));
        accessors[b] = MixChannelAccessor::At(8 * b);
        for (uint32_t at = 0x34; at <= 0x54; at += 4)
            MixDataBuilder::Put(records[b], at, 1.0f); // the nine levels
    }
    // Ratio 4 from -30 dB, 10 ms attack, 200 ms release, unit gain, the channels grouped (mode 0).
    data.SetCompressor(records[kBusFinal], {4.0f, -30.0f, 0.01f, 0.2f, 1.0f, 0});
    core->Lock();
    ASSERT_TRUE(graph.CreateBuses(nullptr, nullptr, accessors, 8));
    core->Unlock();

    // The sources: a stereo engine at 0.25, a mono speech at 0.1, each through a Send.
    auto source = [&](uint8_t channels, float value, uint32_t bus) {
        const PlugInSpec specs[2] = {{nullptr, &TestSource::Descriptor(), channels},
                                     {nullptr, &Send::Descriptor(), channels}};
        Voice* v = CreateVoice(system, 10, 2, specs);
        EXPECT_NE(v, nullptr);
        static_cast<TestSource*>(v->instances[0])->SetParameter(0, value);
        core->Lock();
        core->SetSendDestination(reinterpret_cast<CoreVoice*>(v), 1, graph.buses[bus].GetInputConnector(*core));
        core->Unlock();
        return static_cast<TestSource*>(v->instances[0]);
    };
    system->SetSampleRate(48000.0f);
    source(2, 0.25f, kBusPlayer);
    auto* meter = static_cast<VuMeter*>(AsVoice(master)->instances[1]);
    TestMixJob job(system);
    SnapshotBlend blend;
    blend.Set(snapshot, 5.0f, 0.0f, 0.0f); // no blend: every bus at its record
    // The master's front left, centre and front right (its channels 0, 1, 2) after n mix frames
    // of 256 (5.33 ms each).
    struct Peaks
    {
        float left, centre, right;
    };
    auto mix = [&](int frames) {
        for (int f = 0; f < frames; ++f)
        {
            core->Lock();
            for (MixerBus& bus : graph.buses)
                bus.Update(*core, blend, 1.0f);
            core->Unlock();
            system->Update();
            job.Run();
        }
        return Peaks{meter->lastPeaks[0], meter->lastPeaks[1], meter->lastPeaks[2]};
    };
    const Peaks alone = mix(40);
    EXPECT_NEAR(alone.left, 0.25f, 0.0025f) << "flat equalisers, unit levels";
    EXPECT_NEAR(alone.right, 0.25f, 0.0025f);
    EXPECT_EQ(alone.centre, 0.0f);

    TestSource* speech = source(1, 0.1f, kBusSpeech);
    speech->framesLeft = 150; // 0.8 s
    const Peaks under = mix(100);
    // The key (0.1, 10 dB over the threshold's 0.0316) settles at a gain of (0.1 / 0.0316)^-0.75.
    const float gain = std::pow(0.1f / std::pow(10.0f, -1.5f), 1.0f / 4.0f - 1.0f);
    EXPECT_NEAR(under.left, 0.25f * gain, 0.0025f) << "7.5 dB down under the speech";
    EXPECT_FLOAT_EQ(under.left, under.right) << "one gain for the grouped channels";
    EXPECT_NEAR(under.centre, 0.1f, 0.001f) << "the speech itself is not under the final bus";

    // The speech ends at frame 150; five release times later the tone is back.
    const Peaks after = mix(50 + 190);
    EXPECT_NEAR(after.left, 0.25f, 0.0025f);
    EXPECT_NEAR(after.right, 0.25f, 0.0025f);
    EXPECT_EQ(after.centre, 0.0f);
    graph.ReleaseAll();
    core->Lock();
    core->SetMasterSubmix(nullptr, 0);
    core->DestroyVoice(master);
    core->Unlock();
    system->Update();
}

// Each parameter command reaches the attributes of its plug-in type with the next pass.
TEST_F(SystemCoreTest, EveryParameterCommandSetsItsPlugInsAttributes)
{
    RegisterAll();
    struct Case
    {
        char tag[5];
        CoreCommand command;
        std::vector<float> values;
        std::vector<uint32_t> attributes; // where each value lands
    };
    const Case cases[] = {
        {"Co10", CoreCommand::Compressor1, {-18.0f, 3.0f, 0.02f, 0.3f}, {0, 1, 2, 3}},
        {"PNNR", CoreCommand::Panner, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.785f, 2.356f},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"HS20", CoreCommand::HighShelf, {9000.0f, 1.5f}, {0, 1}},
        {"LS20", CoreCommand::LowShelf, {150.0f, 0.75f}, {0, 1}},
        {"PI20", CoreCommand::Peaking, {1200.0f, 2.0f, 0.7f}, {0, 1, 2}},
        {"MCG0", CoreCommand::MultiChannelGain, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"PML0", CoreCommand::Limiter, {0.5f, 0.25f, 2.0f, 60.0f, 1.0f}, {0, 1, 2, 3, 4}},
        {"Pn21", CoreCommand::Pan2DFour, {-30.0f, 0.75f, 0.5f, 0.25f},
         {Pan2D1::kPanAngle, Pan2D1::kPanDistance, Pan2D1::kLfeMixLevel, Pan2D1::kLfePassThroughLevel}},
        {"Del0", CoreCommand::DelayTwo, {0.01f, 0.4f}, {0, 1}},
        {"PHSR", CoreCommand::Phaser, {1.5f, 0.25f, 0.5f, 1.0f, 800.0f}, {0, 1, 2, 3, 4}},
        {"Tvr0", CoreCommand::TavriRpm, {2500.0f, 3.0f}, {0, 1}},
        {"Pau0", CoreCommand::Pause, {1.0f}, {0}},
    };
    for (const Case& c : cases)
    {
        CoreVoice* v = Make({PlugInId(c.tag)}, 10, 2);
        ASSERT_NE(v, nullptr) << c.tag;
        system->Update();
        core->Lock();
        const uint32_t before = core->CommandWriteOffset();
        core->PostCommand(v, 0, c.command, c.values.data(), uint32_t(c.values.size()));
        EXPECT_GT(core->CommandWriteOffset(), before) << c.tag;
        core->Unlock();
        system->Update();
        const PlugIn* instance = AsVoice(v)->instances[0];
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(instance->Parameter(c.attributes[i]), c.values[i]) << c.tag << " value " << i;
        // One value short: nothing is posted.
        core->Lock();
        const uint32_t at = core->CommandWriteOffset();
        core->PostCommand(v, 0, c.command, c.values.data(), uint32_t(c.values.size()) - 1);
        EXPECT_EQ(core->CommandWriteOffset(), at) << c.tag;
        core->DestroyVoice(v);
        core->Unlock();
        system->Update();
    }
    EXPECT_EQ(core->GetMasterSubmixVoice(), nullptr) << "no master yet";
    EXPECT_EQ(core->GetMasterSubmixPlugIn(), 0u);
}

// An engine voice of the Engines set binds its Tavri entry on the engine's player, which then
// plays it at the rpm the voice hands it.
TEST_F(SystemCoreTest, AnEngineVoicePlaysItsTavriEntryThroughTheEngine)
{
    RegisterAll();
    AudioMixGraph graph;
    graph.core = core;
    MixCore::SetInstance(core);
    ASSERT_TRUE(graph.RegisterVoiceSet(0, 1, 1, "Engines", *FindVoiceType(5)));
    CoreVoice* chain = graph.FindVoiceSet(1)->coreVoices[0];
    ASSERT_NE(chain, nullptr);
    // The entry: its gain, then the recording (its rpm range at entry bytes 12 and 16).
    MixDataBuilder data;
    DovResource::THandle handle;
    uint8_t* entry = data.NewRecord(&handle);
    TavriLayout layout;
    layout.minRpm = 900.0f;
    layout.maxRpm = 7200.0f;
    layout.a = {2 * 32, 2 * 32};
    layout.b = EvenCycles(4, 32);
    layout.totalSamples = 4 * 32;
    const std::vector<uint8_t> tavri = BuildTavri(layout);
    ASSERT_LE(tavri.size() + 4, size_t(MixDataBuilder::kRecordBytes));
    const float gain = 0.5f;
    std::memcpy(entry, &gain, 4);
    std::memcpy(entry + 4, tavri.data(), tavri.size());

    EngineVoice voice;
    voice.SetHandle(7);
    voice.Play(handle, MixChannelAccessor::At(8));
    EXPECT_EQ(voice.lowestRpm, 900.0f);
    EXPECT_EQ(voice.highestRpm, 7200.0f);
    voice.rpm = 3000.0f;
    VoiceSlotRecord record;
    ListenerState listener;
    SnapshotBlend blend;
    BusChannelList lists[kBusCount];
    core->Lock();
    voice.UpdateCoreVoice(chain, record, listener, blend, lists, kBusCount);
    core->Unlock();
    EXPECT_EQ(record.ownerHandle, 7u);
    system->SetSampleRate(48000.0f);
    system->Update();
    system->Update();
    auto* player = static_cast<TavriPlayer*>(AsVoice(chain)->instances[0]);
    ASSERT_EQ(player->descriptor->id, PlugInId("Tvr0"));
    EXPECT_EQ(player->hasData, 1);
    EXPECT_EQ(player->data, entry + 4);
    EXPECT_EQ(player->Parameter(0), 3000.0f) << "the rpm the voice handed on";
    EXPECT_EQ(player->Parameter(TavriPlayer::kDataRate), 48000.0f) << "the recording's own rate";
    // Stopping unbinds the data.
    voice.state = SoundVoice::kStopping;
    core->Lock();
    voice.UpdateCoreVoice(chain, record, listener, blend, lists, kBusCount);
    core->Unlock();
    system->Update();
    EXPECT_EQ(player->hasData, 0);
    EXPECT_EQ(record.ownerHandle, 0u);
    graph.ReleaseAll();
}

// A sample voice over a bank entry plays on the engine: the entry's data reaches SndPlayer1 as
// its RAM data, the Xas1 decoder of the game's set decodes it, and the bus the voice sends into
// hears it. Once the sample has played out the player's answer ends the one-shot.
TEST_F(SystemCoreTest, ASampleVoicePlaysItsBankEntryThroughTheEngine)
{
    RegisterAll();
    AudioMixGraph graph;
    graph.core = core;
    MixCore::SetInstance(core);
    ASSERT_TRUE(graph.RegisterVoiceSet(0, 1, 12, "Race Car Collision", *FindVoiceType(1)));
    CoreVoice* chain = graph.FindVoiceSet(12)->coreVoices[0];
    ASSERT_NE(chain, nullptr);
    CoreVoice* bus = Make({PlugInId("Sub0"), PlugInId("VuM0")}, 125, 2);
    ASSERT_NE(bus, nullptr);

    // The entry: the data word (an address in the same bank block, as the fix-up leaves it), the
    // gain at word 4; the sample behind it: a 48000 Hz mono Xas1 sample of 512 frames in one block,
    // a 750 Hz tone at 0.5.
    constexpr uint32_t kFrames = 512, kDataAt = 0x40;
    MixDataBuilder data;
    DovResource::THandle handle;
    uint8_t* entry = data.NewRecord(&handle);
    MixDataBuilder::Put<uint32_t>(entry, 0, MixDataBuilder::Address(entry + kDataAt));
    MixDataBuilder::Put(entry, 16, 1.0f);
    std::vector<uint8_t> sample;
    const uint64_t header = uint64_t(0) << 60 | uint64_t(4) << 56 | uint64_t(0) << 50 | uint64_t(48000) << 32 |
                            uint64_t(0) << 30 | uint64_t(0) << 29 | kFrames;
    for (int shift = 56; shift >= 0; shift -= 8)
        sample.push_back(uint8_t(header >> shift));
    const uint32_t blockBytes = 8 + (kFrames / 128) * kXasBlockBytes;
    for (const uint32_t word : {blockBytes | 0x80000000u, kFrames})
        for (int shift = 24; shift >= 0; shift -= 8)
            sample.push_back(uint8_t(word >> shift));
    float tone[kFrames];
    for (uint32_t i = 0; i < kFrames; ++i)
        tone[i] = 0.5f * std::sin(6.2831853f * 750.0f * float(i) / 48000.0f);
    for (uint32_t g = 0; g < kFrames / 128; ++g)
    {
        uint8_t block[kXasBlockBytes];
        XasEncodeBlock(tone + 128 * g, 1, block);
        sample.insert(sample.end(), block, block + kXasBlockBytes);
    }
    ASSERT_LE(kDataAt + sample.size(), size_t(MixDataBuilder::kRecordBytes));
    std::memcpy(entry + kDataAt, sample.data(), sample.size());

    SampleVoice voice;
    voice.SetHandle(5);
    voice.Play(handle, MixChannelAccessor{});
    for (float& v : voice.channelValues)
        v = 1.0f; // no mix snapshot here: full channel values
    VoiceSlotRecord record;
    ListenerState listener;
    SnapshotBlend blend;
    BusChannelList lists[kBusCount];
    core->Lock();
    voice.UpdateCoreVoice(chain, record, listener, blend, lists, kBusCount);
    // No channel record names a bus here: the test connects the output send itself.
    core->SetSendDestination(chain, 7, core->GetConnector(bus, 0));
    core->Unlock();
    EXPECT_EQ(record.ownerHandle, 5u);
    EXPECT_EQ(record.playId, 1.0f) << "the player's first request";

    system->SetSampleRate(48000.0f);
    auto* player = static_cast<SndPlayer1*>(AsVoice(chain)->instances[0]);
    auto* meter = static_cast<VuMeter*>(AsVoice(bus)->instances[1]);
    TestMixJob job(system);
    float loudest = 0.0f;
    for (int frame = 0; frame < 8; ++frame)
    {
        system->Update();
        job.Run();
        loudest = std::max(loudest, meter->largestPeaks[0]);
    }
    EXPECT_EQ(player->descriptor->id, PlugInId("SnP1"));
    EXPECT_GT(loudest, 0.1f) << "the bus hears the sample";
    EXPECT_LT(loudest, 1.0f);
    // Played out: the player reports the request done, which frees the record.
    core->Lock();
    voice.state = SoundVoice::kPlaying;
    voice.UpdateCoreVoice(chain, record, listener, blend, lists, kBusCount);
    core->Unlock();
    EXPECT_EQ(record.ownerHandle, 0u);
    graph.ReleaseAll();
}

// The game's decoder set comes with the system, so a streamed voice's player finds the decoder
// of its codec.
TEST_F(SystemCoreTest, TheStreamPlayerOpensItsDecoderFromTheGamesSet)
{
    const DecoderRegistry* registry = system->decoderRegistry;
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->count, 2u);
    EXPECT_EQ(registry->head, GetTl31DecoderRow()) << "Xas1 first, then TL31 at the head";
    EXPECT_EQ(FindDecoder(registry, PlugInId("Xas1")), GetXasDecoderRow());
    EXPECT_EQ(FindDecoder(registry, PlugInId("P6B0")), nullptr) << "the game's set holds two rows";
    RegisterAll();
    CoreVoice* stream = Make({PlugInId("EPP0")}, 20, 2);
    ASSERT_NE(stream, nullptr);
    system->Update();
    auto* player = static_cast<EncodedPacketPlayer*>(AsVoice(stream)->instances[0]);
    for (const float codec : {5.0f, 3.0f})
    {
        AttributeValue start[MixCore::kMaxGroupValues] = {};
        core->Lock();
        core->GetDefaults(stream, 0, EncodedPacketPlayer::kEventStart, start);
        start[0] = AttributeValue::FromFloat(codec);
        start[1] = AttributeValue::FromFloat(32000.0f);
        start[2] = AttributeValue::FromFloat(2.0f);
        core->OnEvent(stream, 0, EncodedPacketPlayer::kEventStart, start);
        core->Unlock();
        system->Update();
        if (codec == 5.0f)
        {
            ASSERT_NE(player->decoder, nullptr) << "TL31";
            EXPECT_EQ(player->decoder->Header().tag, PlugInId("TL31"));
            EXPECT_EQ(player->playing, 1u);
        }
        else
            EXPECT_EQ(player->decoder, nullptr) << "no TXm0 decoder in the game's set";
    }
}

TEST(SystemCoreCreateTest, AnAllocatorThatRefusesGivesNoCore)
{
    EXPECT_EQ(CreateSystemMixCore(nullptr, 1 << 17), nullptr);
    LowAllocator allocator;
    allocator.FailAfter(0);
    EXPECT_EQ(CreateSystemMixCore(&allocator, 1 << 17), nullptr);
    EXPECT_EQ(System::Instance(), nullptr);
    EXPECT_EQ(allocator.Live(), 0u);
    EXPECT_EQ(SystemOfMixCore(nullptr), nullptr);
}
} // namespace

