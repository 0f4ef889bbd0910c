#include "audio/plugins/plugin_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/dsp/decoder_registry.h"
#include "audio/output/dac.h"
#include "audio/plugins/sub_mix.h"
#include "platform/sound_device.h"

namespace ko::audio::core
{
namespace
{
struct ListedType
{
    const char* name;
    const char* id;
    uint8_t kind;
};
// The built-in types in registration order, with their kinds.
const ListedType kListed[kBuiltInPlugInCount] = {
    {"AiffWriter", "AiW0", 4},       {"BandPassFir64", "BF60", 4},      {"BandPassIir2", "BI20", 4},
    {"Compressor1", "Co10", 4},      {"Dac", "Dac0", 4},                {"Delay", "Del0", 4},
    {"DistortionClip", "DCl0", 4},   {"Expander", "Exp0", 4},           {"FrequencyShiftSsb", "FSS0", 4},
    {"Gain", "Gai0", 4},             {"GainFader", "GaF0", 4},          {"GenericPlayer", "GeP0", 0},
    {"HighPassButterworth", "HPB0", 4}, {"HighPassFir64", "HF60", 4},   {"HighPassIir2", "HI20", 4},
    {"HighShelfIir2", "HS20", 4},    {"HwFxReturn", "HFx0", 4},         {"HwGain", "HGa0", 4},
    {"HwPan2D", "HP20", 4},          {"HwPlayer", "HPl0", 4},           {"Limiter1", "Li10", 4},
    {"LowPassButterworth", "LPB0", 4}, {"LowPassFir64", "LF60", 4},     {"LowPassIir2", "LI20", 4},
    {"LowShelfIir2", "LS20", 4},     {"MapChannels", "MCh0", 1},        {"MatrixPanner", "MtP0", 4},
    {"MultiChannelGain", "MCG0", 4}, {"PacketPlayer", "PPl0", 0},       {"Pan2D1", "Pn21", 4},
    {"Pan3D", "Pn30", 4},            {"Pause", "Pau0", 3},              {"PeakingIir2", "PI20", 4},
    {"Rechannel", "Rch0", 1},        {"Resample", "Rsp0", 2},           {"ResampleHQ", "Rsh0", 2},
    {"ReverbIR1", "RIR1", 4},        {"ReverbModel1", "RM10", 4},       {"Route", "Rou0", 4},
    {"SampleCapture", "Scp0", 4},    {"SamplePlayer", "SaP0", 0},       {"Send", "Sen0", 4},
    {"SinePlayer", "Sin0", 0},       {"SndPlayer1", "SnP1", 0},         {"SubMix", "Sub0", 4},
    {"TimeStretch", "TSt0", 3},      {"UserMusicArbiter", "Uma0", 4},   {"VuMeter", "VuM0", 4},
    {"WiiRemoteSpeaker", "Wrs0", 4},
};

uint32_t Id(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// Registering prepares a type's records in place, once for the process. The types' own tests
// read the records as they ship, so each test here puts them back as it found them.
class DescriptorSnapshot
{
public:
    DescriptorSnapshot()
    {
        for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
            if (PlugInDescriptor* d = BuiltInPlugIns()[i].descriptor)
            {
                uint32_t n = uint32_t(d->constructorCount) + d->attributeCount;
                for (uint32_t e = 0; e < d->eventCount; ++e)
                    n += uint32_t(d->events[e].parameterCount);
                m_saved.push_back({d, std::vector<ValueDesc>(d->values, d->values + n), d->prepared, d->next});
            }
    }
    ~DescriptorSnapshot()
    {
        for (Saved& s : m_saved)
        {
            std::copy(s.values.begin(), s.values.end(), s.descriptor->values);
            s.descriptor->prepared = s.prepared;
            s.descriptor->next = s.next;
        }
    }

private:
    struct Saved
    {
        PlugInDescriptor* descriptor;
        std::vector<ValueDesc> values;
        uint8_t prepared;
        PlugInDescriptor* next;
    };
    std::vector<Saved> m_saved;
};

uint32_t Built()
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
        n += BuiltInPlugIns()[i].descriptor != nullptr;
    return n;
}

TEST(PlugInSets, TheFortyNineTypesInOrder)
{
    const BuiltInPlugIn* list = BuiltInPlugIns();
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
    {
        EXPECT_STREQ(list[i].name, kListed[i].name) << i;
        EXPECT_EQ(list[i].id, Id(kListed[i].id)) << i;
        EXPECT_EQ(list[i].kind, kListed[i].kind) << i;
        if (list[i].descriptor == nullptr)
            continue;
        EXPECT_STREQ(list[i].descriptor->name, kListed[i].name) << i;
        EXPECT_EQ(list[i].descriptor->id, Id(kListed[i].id)) << i;
        // SubMix and HwFxReturn produce signal without an input: their descriptors are sources.
        const bool source = list[i].id == Id("Sub0") || list[i].id == Id("HFx0");
        EXPECT_EQ(list[i].descriptor->kind, source ? 0 : kListed[i].kind) << kListed[i].name;
    }
}

TEST(PlugInSets, RegisteringEverythingTwiceRegistersEachTypeOnceAndRelinksTheSameTexts)
{
    DescriptorSnapshot snapshot;
    SystemRig rig;
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    ASSERT_NE(registry, nullptr);
    const uint32_t before = registry->count;
    const uint32_t built = Built();
    EXPECT_EQ(RegisterAudioPlugIns(registry), built);
    EXPECT_EQ(registry->count, before + built);
    std::vector<const void*> texts;
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
    {
        const PlugInDescriptor* d = BuiltInPlugIns()[i].descriptor;
        if (d == nullptr)
        {
            EXPECT_EQ(registry->Find(Id(kListed[i].id)), nullptr) << kListed[i].name;
            continue;
        }
        EXPECT_EQ(registry->Find(d->id), d);
        texts.push_back(d->descriptionText);
        texts.push_back(d->constructorCount + d->attributeCount > 0 ? d->values[0].info : nullptr);
        texts.push_back(d->eventCount > 0 ? d->events[0].info : nullptr);
    }
    EXPECT_EQ(RegisterAudioPlugIns(registry), built);
    EXPECT_EQ(registry->count, before + built);
    uint32_t t = 0;
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
    {
        const PlugInDescriptor* d = BuiltInPlugIns()[i].descriptor;
        if (d == nullptr)
            continue;
        EXPECT_EQ(texts[t++], d->descriptionText);
        EXPECT_EQ(texts[t++], d->constructorCount + d->attributeCount > 0 ? d->values[0].info : nullptr);
        EXPECT_EQ(texts[t++], d->eventCount > 0 ? d->events[0].info : nullptr);
    }
    // Texts that ship with a type read through the accessors.
    EXPECT_STREQ(EventDisplayName(*registry->Find(Id("Pn30")), 0), "Apply DSP Settings");
    EXPECT_EQ(RegisterAudioPlugIns(nullptr), 0u);
}

TEST(PlugInSets, TheDefaultSetAndItsDecoders)
{
    DescriptorSnapshot snapshot;
    SystemRig rig;
    ASSERT_TRUE(RegisterDefaultPlugIns(rig.system));
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    EXPECT_NE(registry->Find(Id("Gai0")), nullptr);
    EXPECT_EQ(registry->Find(Id("Co10")), nullptr);
    EXPECT_EQ(registry->Find(Id("Pn30")), nullptr);
    // Registered in the set's order: the enumeration gives the newest first.
    std::vector<uint32_t> ids;
    const PlugInDescriptor* cursor = registry->First();
    uint32_t id = 0;
    while (PlugInRegistry::Next(cursor, &id))
        ids.insert(ids.begin(), id);
    std::vector<uint32_t> expected;
    for (const char* name : {"Dac0", "Gai0", "HI20", "LI20", "Pn21", "Rch0", "Rsp0", "SaP0", "Sen0", "SnP1", "Sub0"})
        for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
            if (BuiltInPlugIns()[i].id == Id(name) && BuiltInPlugIns()[i].descriptor != nullptr)
                expected.push_back(Id(name));
    EXPECT_EQ(ids, expected);
    // The default decoders go into this system's own registry.
    EXPECT_NE(FindDecoder(GetDecoderRegistry(rig.system), Id("Xas1")), nullptr);
    EXPECT_NE(FindDecoder(GetDecoderRegistry(rig.system), Id("TL31")), nullptr);
    EXPECT_FALSE(RegisterDefaultPlugIns(nullptr));
}

TEST(PlugInSets, LinkTextsSetsEveryRecordAndEventAndAnUnlinkedTypeAnswersNull)
{
    const ValueInfo infos[3] = {{"CONSTRUCTORPARAM_A", "A", "first", 1.0, 2.0, nullptr},
                                {"ATTRIBUTE_B", "B", nullptr, 3.0, 4.0, nullptr},
                                {"EVENTPARAM_C", "C", "third", 5.0, 6.0, nullptr}};
    const EventInfo eventInfos[2] = {{"EVENT_X", "XParam", "X", nullptr}, {"EVENT_Y", nullptr, "Y", nullptr}};
    const char* const description[] = {"A type.", nullptr};
    const ValueInfo* infoList[3] = {&infos[0], &infos[1], &infos[2]};
    const EventInfo* eventList[2] = {&eventInfos[0], &eventInfos[1]};
    ValueDesc values[3] = {MakeValueDesc(0x10100, 1.0, 0.0, 2.0), MakeValueDesc(0x50100, 0.0, 0.0, 1.0),
                           MakeValueDesc(0x100, 0.0, 0.0, 1.0)};
    EventDesc events[2] = {{1, nullptr}, {0, nullptr}};
    PlugInDescriptor d{};
    d.name = "Texts";
    d.values = values;
    d.events = events;
    d.constructorCount = 1;
    d.attributeCount = 1;
    d.eventCount = 2;

    // Not linked: every accessor answers null (and a 0..0 range).
    for (const ValueDesc& v : values)
    {
        EXPECT_EQ(ValueDisplayName(v), nullptr);
        EXPECT_EQ(ValueDescription(v), nullptr);
        EXPECT_EQ(UnitDisplayName(v), nullptr);
        EXPECT_EQ(SuggestedMinimum(v), 0.0);
        EXPECT_EQ(SuggestedMaximum(v), 0.0);
    }
    EXPECT_EQ(EventDisplayName(d, 0), nullptr);
    EXPECT_EQ(EventDisplayName(d, 1), nullptr);
    EXPECT_EQ(LinkTexts(d, nullptr), nullptr);
    EXPECT_EQ(d.descriptionText, nullptr);

    const PlugInTextBlock block = {description, infoList, eventList};
    EXPECT_EQ(LinkTexts(d, &block), &block);
    EXPECT_EQ(d.descriptionText, description);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(values[k].info, &infos[k]) << k;
    EXPECT_STREQ(ValueDisplayName(values[2]), "C");
    EXPECT_STREQ(UnitDisplayName(values[1]), "seconds");
    EXPECT_EQ(SuggestedMaximum(values[1]), 4.0);
    EXPECT_STREQ(EventDisplayName(d, 0), "X");
    EXPECT_STREQ(EventDisplayName(d, 1), "Y");

    // A type without records or events passes null for them.
    PlugInDescriptor bare{};
    const PlugInTextBlock onlyText = {description, nullptr, nullptr};
    EXPECT_EQ(LinkTexts(bare, &onlyText), &onlyText);
    EXPECT_EQ(bare.descriptionText, description);
}

class BasicMasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetDefaultSoundDevice(nullptr);
        SetDacThreadAutoStart(false);
    }
    void TearDown() override
    {
        SetDacThreadAutoStart(true);
        platform::SetDefaultSoundDevice(&kDevice);
    }
    static inline const platform::SoundDeviceIdentity kDevice = {
        {0x5D, 0x0C, 0x4A, 0x11, 0x10, 0x2B, 0x47, 0xB1, 0x8E, 0x03, 0x6A, 0x77, 0x21, 0x40, 0x9C, 0x01},
        8000,
        192000,
        8};
};

TEST_F(BasicMasterTest, BuildsTheMasterVoiceAndStartsItsDac)
{
    DescriptorSnapshot snapshot;
    {
        SystemRig rig(1 << 16);
        rig.system->cpuBudgetPercent = 100.0f;
        PlugInRegistry* registry = rig.system->GetPlugInRegistry();
        EXPECT_EQ(registry->Find(Id("Sub0")), nullptr);
        PlugIn* dac = CreateBasicMaster();
        ASSERT_NE(dac, nullptr);
        EXPECT_EQ(dac->descriptor, &Dac::Descriptor());
        EXPECT_EQ(registry->Find(Id("Sub0")), &SubMix::Descriptor());
        EXPECT_EQ(registry->Find(Id("Dac0")), &Dac::Descriptor());
        Voice* voice = dac->voice;
        ASSERT_NE(voice, nullptr);
        EXPECT_STREQ(voice->name, "Basic Master");
        EXPECT_EQ(voice->order, 255);
        ASSERT_EQ(voice->plugInCount, 2);
        EXPECT_EQ(voice->instances[1], dac);
        EXPECT_EQ(rig.system->masterSubMix, voice->instances[0]);
        auto* subMix = static_cast<SubMix*>(voice->instances[0]);
        EXPECT_STREQ(subMix->name, "Master");
        EXPECT_EQ(subMix->outputChannels, 8);
        EXPECT_EQ(dac->outputChannels, 0);
        // The mode and start commands run with the next command pass.
        EXPECT_EQ(GetDacGlobals().requested.load(), uint32_t(Dac::kStopped));
        // A device offering stereo and 5.1.
        GetDacGlobals().modeCount = 2;
        GetDacGlobals().modes[0] = 1;
        GetDacGlobals().modes[1] = 3;
        static_cast<Dac*>(dac)->RunPeriod();
        EXPECT_EQ(GetDacGlobals().requested.load(), uint32_t(Dac::kRealtime));
        EXPECT_EQ(dac->attributes[Dac::kMode].AsFloat(), 3.0f);
        static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventStop, nullptr);
        static_cast<Dac*>(dac)->RunPeriod();
        voice->Release();
        rig.system->Update();
    }
    {
        // Types already registered are the ones used.
        SystemRig rig(1 << 16);
        PlugInRegistry* registry = rig.system->GetPlugInRegistry();
        registry->Register(&SubMix::Descriptor());
        registry->Register(&Dac::Descriptor());
        const uint32_t count = registry->count;
        PlugIn* dac = CreateBasicMaster();
        ASSERT_NE(dac, nullptr);
        EXPECT_EQ(registry->count, count);
        static_cast<Dac*>(dac)->RunPeriod();
        static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventStop, nullptr);
        static_cast<Dac*>(dac)->RunPeriod();
        dac->voice->Release();
        rig.system->Update();
    }
    EXPECT_EQ(CreateBasicMaster(), nullptr); // no system
}
} // namespace
} // namespace ko::audio::core
