/*
 * Compares the built-in plug-in table with a hand-kept copy, then registers types into a fresh
 * system and reads names, texts, enumerations and value records back through the registry. The
 * descriptors are shared by the whole process while each SystemRig has its own registry, so tests
 * that register built-in types first take a DescriptorSnapshot, which outlives the rig and then
 * restores the saved fields. The expected tables are written out by hand and matched by type and
 * record name, so a new or renamed record needs its row changed too. The master voice tests switch
 * off the default sound device and the automatic Dac thread, and drive the Dac one period at a
 * time.
 */
#include "audio/plugins/plugin_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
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
// One expected row of the type table. The id is kept as its four characters and goes through Id()
// only when compared, so the table stays readable.
struct ListedType
{
    const char* name;
    const char* id;
    // This is the kind the set lists, which for two types differs from the kind in their
    // descriptor; the order test handles those two.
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

// Packs four characters into one number with the first in the top byte, so "Dac0" becomes
// 0x44616330. The casts to uint8_t keep a character above 127 from sign-extending over the bytes
// before it. The text must hold at least four characters, and anything after the fourth is
// ignored.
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
    // Has to run before the test registers anything, since it saves whatever state it finds. Types
    // whose descriptor is null are passed over and have nothing to restore.
    DescriptorSnapshot()
    {
        for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
            if (PlugInDescriptor* d = BuiltInPlugIns()[i].descriptor)
            {
                // The total number of value records is summed from the parts, because one array
                // holds the constructor parameters, the attributes and then the parameters of each
                // event.
                uint32_t n = uint32_t(d->constructorCount) + d->attributeCount;
                for (uint32_t e = 0; e < d->eventCount; ++e)
                    n += uint32_t(d->events[e].parameterCount);
                // The records are copied by value, including the info pointers that linking texts
                // writes into them, so text links on value records are undone along with the
                // prepared values.
                m_saved.push_back({d, std::vector<ValueDesc>(d->values, d->values + n), d->prepared, d->next});
            }
    }
    // Declare the snapshot before the SystemRig in a test. Locals are destroyed in reverse order,
    // so the rig is torn down first and the fields change only after its registry is done with the
    // descriptors.
    ~DescriptorSnapshot()
    {
        for (Saved& s : m_saved)
        {
            // Writes back into the same array instead of replacing it, so pointers to individual
            // records stay valid. The counts that sized the copy are taken to be unchanged since
            // the constructor ran.
            std::copy(s.values.begin(), s.values.end(), s.descriptor->values);
            s.descriptor->prepared = s.prepared;
            s.descriptor->next = s.next;
        }
    }

private:
    struct Saved
    {
        // Points at the shared descriptor and does not own it.
        PlugInDescriptor* descriptor;
        std::vector<ValueDesc> values;
        uint8_t prepared;
        PlugInDescriptor* next;
    };
    std::vector<Saved> m_saved;
};

// Counts the types that have a descriptor in this build. The registration test uses it as the
// expected number, so it holds whichever types are built in.
uint32_t Built()
{
    uint32_t n = 0;
    // Each comparison adds 1 for a descriptor that is present and 0 for a null one.
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
        n += BuiltInPlugIns()[i].descriptor != nullptr;
    return n;
}

// Checks both places that state a type's identity, the set's table and the descriptor, against the
// same expected row, so the two cannot drift apart unnoticed.
TEST(PlugInSets, TheFortyNineTypesInOrder)
{
    const BuiltInPlugIn* list = BuiltInPlugIns();
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
    {
        EXPECT_STREQ(list[i].name, kListed[i].name) << i;
        EXPECT_EQ(list[i].id, Id(kListed[i].id)) << i;
        EXPECT_EQ(list[i].kind, kListed[i].kind) << i;
        // A type outside this build still has its name, id and kind checked above; only the
        // comparisons that need a descriptor are left out.
        if (list[i].descriptor == nullptr)
            continue;
        EXPECT_STREQ(list[i].descriptor->name, kListed[i].name) << i;
        EXPECT_EQ(list[i].descriptor->id, Id(kListed[i].id)) << i;
        // SubMix and HwFxReturn produce signal without an input: their descriptors are sources.
        const bool source = list[i].id == Id("Sub0") || list[i].id == Id("HFx0");
        // For "Sub0" and "HFx0" the set lists kind 4 but the descriptor must say 0; every other
        // built type must have the same kind in both places.
        EXPECT_EQ(list[i].descriptor->kind, source ? 0 : kListed[i].kind) << kListed[i].name;
    }
}

// Registers the whole set twice into one registry. The first pass must add each built type, and
// the second must leave the count alone and link the very same texts again.
TEST(PlugInSets, RegisteringEverythingTwiceRegistersEachTypeOnceAndRelinksTheSameTexts)
{
    DescriptorSnapshot snapshot;
    SystemRig rig;
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    ASSERT_NE(registry, nullptr);
    // Taken first so that types the rig may already have registered do not disturb the sums below.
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
            // A type without a descriptor must stay unknown to the registry, not show up as an
            // empty entry.
            EXPECT_EQ(registry->Find(Id(kListed[i].id)), nullptr) << kListed[i].name;
            continue;
        }
        // Compares addresses: the registry has to hand back the shared descriptor itself, not a
        // copy.
        EXPECT_EQ(registry->Find(d->id), d);
        texts.push_back(d->descriptionText);
        // The first value record is read only when the type has a constructor parameter or an
        // attribute. A type without either stores null here, even if its events have parameters,
        // so each built type adds exactly three entries.
        texts.push_back(d->constructorCount + d->attributeCount > 0 ? d->values[0].info : nullptr);
        texts.push_back(d->eventCount > 0 ? d->events[0].info : nullptr);
    }
    // The return value is the same as the first time although nothing new is added, because types
    // already registered are counted too.
    EXPECT_EQ(RegisterAudioPlugIns(registry), built);
    EXPECT_EQ(registry->count, before + built);
    // Walks the saved pointers in the order they were pushed, three per built type. This loop must
    // skip the same types as the first one, or every later comparison would be shifted.
    uint32_t t = 0;
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
    {
        const PlugInDescriptor* d = BuiltInPlugIns()[i].descriptor;
        if (d == nullptr)
            continue;
        // These three checks compare pointers and not the text behind them, so a second pass that
        // linked equal but separate texts would fail.
        EXPECT_EQ(texts[t++], d->descriptionText);
        EXPECT_EQ(texts[t++], d->constructorCount + d->attributeCount > 0 ? d->values[0].info : nullptr);
        EXPECT_EQ(texts[t++], d->eventCount > 0 ? d->events[0].info : nullptr);
    }
    // Texts that ship with a type read through the accessors.
    EXPECT_STREQ(EventDisplayName(*registry->Find(Id("Pn30")), 0), "Apply DSP Settings");
    // A null registry is accepted and registers nothing.
    EXPECT_EQ(RegisterAudioPlugIns(nullptr), 0u);
}

// Checks that the default set holds its own types and no others, in order, and that both packet
// decoders can be found afterwards.
TEST(PlugInSets, TheDefaultSetAndItsDecoders)
{
    DescriptorSnapshot snapshot;
    SystemRig rig;
    ASSERT_TRUE(RegisterDefaultPlugIns(rig.system));
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    EXPECT_NE(registry->Find(Id("Gai0")), nullptr);
    // Compressor1 and Pan3D belong to the full set only, so finding either here would mean the
    // default set registers too much.
    EXPECT_EQ(registry->Find(Id("Co10")), nullptr);
    EXPECT_EQ(registry->Find(Id("Pn30")), nullptr);
    // Registered in the set's order: the enumeration gives the newest first.
    std::vector<uint32_t> ids;
    // The cursor starts at the newest type; Next moves it on, writes the id and returns false once
    // the list is used up.
    const PlugInDescriptor* cursor = registry->First();
    uint32_t id = 0;
    // Inserting at the front turns newest-first into registration order: the enumeration starts
    // with Sub0 and SnP1, and the vector ends with them.
    while (PlugInRegistry::Next(cursor, &id))
        ids.insert(ids.begin(), id);
    // Built from the set's order, leaving out any type this build lacks. The comparison covers the
    // whole enumeration, so an extra type, a missing one or a changed order all fail.
    std::vector<uint32_t> expected;
    for (const char* name : {"Dac0", "Gai0", "HI20", "LI20", "Pn21", "Rch0", "Rsp0", "SaP0", "Sen0", "SnP1", "Sub0"})
        for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
            if (BuiltInPlugIns()[i].id == Id(name) && BuiltInPlugIns()[i].descriptor != nullptr)
                expected.push_back(Id(name));
    EXPECT_EQ(ids, expected);
    // The default decoders go into this system's own registry.
    EXPECT_NE(FindDecoder(GetDecoderRegistry(rig.system), Id("Xas1")), nullptr);
    EXPECT_NE(FindDecoder(GetDecoderRegistry(rig.system), Id("TL31")), nullptr);
    // Without a system there is no place for a registry, so the call must report failure.
    EXPECT_FALSE(RegisterDefaultPlugIns(nullptr));
}

// Works on a descriptor made on the stack and never registers it, so no rig or snapshot is needed.
// It checks the accessors before linking, after a null block and after a real one.
TEST(PlugInSets, LinkTextsSetsEveryRecordAndEventAndAnUnlinkedTypeAnswersNull)
{
    // One info per value record, in record order: the constructor parameter, the attribute, then
    // the parameter of the first event.
    const ValueInfo infos[3] = {{"CONSTRUCTORPARAM_A", "A", "first", 1.0, 2.0, nullptr},
                                {"ATTRIBUTE_B", "B", nullptr, 3.0, 4.0, nullptr},
                                {"EVENTPARAM_C", "C", "third", 5.0, 6.0, nullptr}};
    const EventInfo eventInfos[2] = {{"EVENT_X", "XParam", "X", nullptr}, {"EVENT_Y", nullptr, "Y", nullptr}};
    const char* const description[] = {"A type.", nullptr};
    const ValueInfo* infoList[3] = {&infos[0], &infos[1], &infos[2]};
    const EventInfo* eventList[2] = {&eventInfos[0], &eventInfos[1]};
    ValueDesc values[3] = {MakeValueDesc(0x10100, 1.0, 0.0, 2.0), MakeValueDesc(0x50100, 0.0, 0.0, 1.0),
                           MakeValueDesc(0x100, 0.0, 0.0, 1.0)};
    // The first event has one parameter and the second has none, so the records add up to 1
    // constructor + 1 attribute + 1 + 0 = 3, the length of the values and infos arrays.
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
    // A null block, as for a type without texts, comes back as null and leaves the descriptor
    // without a description.
    EXPECT_EQ(LinkTexts(d, nullptr), nullptr);
    EXPECT_EQ(d.descriptionText, nullptr);

    const PlugInTextBlock block = {description, infoList, eventList};
    // The block passed in is the one returned, which lets a caller tell a linked type from one
    // without texts.
    EXPECT_EQ(LinkTexts(d, &block), &block);
    EXPECT_EQ(d.descriptionText, description);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(values[k].info, &infos[k]) << k;
    // The third record belongs to an event, so this shows that linking goes on past the
    // constructor parameters and attributes.
    EXPECT_STREQ(ValueDisplayName(values[2]), "C");
    EXPECT_STREQ(UnitDisplayName(values[1]), "seconds");
    // The 4.0 comes from the linked info, whose range is 3 to 4; the record's own hard maximum is
    // 1.0.
    EXPECT_EQ(SuggestedMaximum(values[1]), 4.0);
    EXPECT_STREQ(EventDisplayName(d, 0), "X");
    EXPECT_STREQ(EventDisplayName(d, 1), "Y");

    // A type without records or events passes null for them.
    PlugInDescriptor bare{};
    // All counts in the bare descriptor are zero, so there is no record or event to link and the
    // null lists are acceptable.
    const PlugInTextBlock onlyText = {description, nullptr, nullptr};
    EXPECT_EQ(LinkTexts(bare, &onlyText), &onlyText);
    EXPECT_EQ(bare.descriptionText, description);
}

// Runs the master voice without a sound device and without a Dac thread starting by itself, so
// commands are carried out when the test calls RunPeriod and the states in between can be checked.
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
        // Both settings belong to the process and not to the fixture, so they are set again here
        // for the tests that follow.
        SetDacThreadAutoStart(true);
        platform::SetDefaultSoundDevice(&kDevice);
    }
    // Static, so the address handed over in TearDown stays valid after the fixture object is gone.
    static inline const platform::SoundDeviceIdentity kDevice = {
        {0x5D, 0x0C, 0x4A, 0x11, 0x10, 0x2B, 0x47, 0xB1, 0x8E, 0x03, 0x6A, 0x77, 0x21, 0x40, 0x9C, 0x01},
        8000,
        192000,
        8};
};

// Builds the voice twice: once in a system that knows neither type, then in one where both are
// already registered.
TEST_F(BasicMasterTest, BuildsTheMasterVoiceAndStartsItsDac)
{
    // Stands outside both blocks, so the records are restored once at the end and the second
    // system starts with descriptors the first has already prepared.
    DescriptorSnapshot snapshot;
    {
        SystemRig rig(1 << 16);
        rig.system->cpuBudgetPercent = 100.0f;
        PlugInRegistry* registry = rig.system->GetPlugInRegistry();
        // Shows that a new system does not know SubMix yet, so finding it further down proves that
        // CreateBasicMaster registers what it needs.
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
        // Stops the test unless there are exactly two plug-ins, because both instances are indexed
        // below: the SubMix at 0 feeding the Dac at 1.
        ASSERT_EQ(voice->plugInCount, 2);
        EXPECT_EQ(voice->instances[1], dac);
        // The system has to keep the new SubMix as its master.
        EXPECT_EQ(rig.system->masterSubMix, voice->instances[0]);
        auto* subMix = static_cast<SubMix*>(voice->instances[0]);
        EXPECT_STREQ(subMix->name, "Master");
        EXPECT_EQ(subMix->outputChannels, 8);
        // The Dac is the end of the chain and passes no channels on, while the SubMix before it
        // puts out 8.
        EXPECT_EQ(dac->outputChannels, 0);
        // The mode and start commands run with the next command pass.
        EXPECT_EQ(GetDacGlobals().requested.load(), uint32_t(Dac::kStopped));
        // A device offering stereo and 5.1.
        GetDacGlobals().modeCount = 2;
        // The numbers are those of kModeItems, 1 for Stereo and 3 for 5.1. They are filled in
        // before the first period so that the queued mode command finds 5.1 among the modes on
        // offer.
        GetDacGlobals().modes[0] = 1;
        GetDacGlobals().modes[1] = 3;
        // Runs the waiting commands. Until this call the requested state is still stopped; after
        // it the Dac is asked to run in real time and its mode attribute reads 3.
        static_cast<Dac*>(dac)->RunPeriod();
        EXPECT_EQ(GetDacGlobals().requested.load(), uint32_t(Dac::kRealtime));
        EXPECT_EQ(dac->attributes[Dac::kMode].AsFloat(), 3.0f);
        // The Dac is stopped and given another period before its voice is released, and the
        // release is followed by an update while the system still exists.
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
        // Read after both types are registered, so an unchanged count after CreateBasicMaster
        // shows that it used them and added nothing.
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
    // Both rigs have gone out of scope by now, so there is no current system and the call returns
    // null.
    EXPECT_EQ(CreateBasicMaster(), nullptr); // no system
}

// Every enumeration a built-in type lists, as the types' own vocabularies give them. A null
// label or description is one the list does not give and is not compared.
struct EnumItem
{
    const char* symbol;
    const char* label;
    uint32_t value;
    // Defaults to null so that most rows can leave it out.
    const char* description = nullptr;
};
// One expected enumeration. The plug-in and record names together are the key, since different
// types use the same record name, as GenericPlayer, HwPlayer and SndPlayer1 do with
// ISREQUESTDONEPARAM_ISREQUESTDONE. The other fields are what gets compared.
struct ListedEnumeration
{
    const char* plugIn;
    const char* record;
    const char* name;
    const char* description;
    std::vector<EnumItem> items;
};

// Item lists used by more than one record are kept here once, so those records are all held to the
// same symbols, labels and values.
const std::vector<EnumItem> kBooleanItems = {{"BOOLEAN_FALSE", "False", 0}, {"BOOLEAN_TRUE", "True", 1}};
const std::vector<EnumItem> kExpelItems = {{"EXPELMODE_LIVE", "Live", 0}, {"EXPELMODE_DIE", "Die", 1}};
const std::vector<EnumItem> kPauseItems = {{"PAUSECONTROL_UNPAUSED", "Unpaused", 0},
                                           {"PAUSECONTROL_PAUSED", "Paused", 1}};
const std::vector<EnumItem> kChannelModeItems = {{"CHANNELMODE_INDEPENDENT", "Independent", 0},
                                                 {"CHANNELMODE_GROUPED", "Grouped", 1}};
const std::vector<EnumItem> kNormalizationItems = {
    {"NORMALIZATIONMODE_UNIT", "None", 0},
    {"NORMALIZATIONMODE_NUM_INPUT_CHANNELS", "Num Input Channels", 1},
    {"NORMALIZATIONMODE_SQRT_NUM_INPUT_CHANNELS", "Square Root Num Input Channels", 2}};
const std::vector<EnumItem> kModeItems = {{"MODE_MONO", "Mono", 0},     {"MODE_STEREO", "Stereo", 1},
                                          {"MODE_QUAD", "Quad", 2},     {"MODE_5POINT1", "5.1", 3},
                                          {"MODE_7POINT1", "7.1", 4},   {"MODE_PROLOGIC2", "ProLogic2", 5}};
const char* const kModeText = "The Mode is used to control output modes (mono, stereo, quad, 5.1, etc.).";
// The list gives no labels for these, so only the symbols and values are compared.
const std::vector<EnumItem> kEnvelopeTypeItems = {
    {"ENVELOPETYPEPARAM_NONE", nullptr, 0}, {"ENVELOPETYPEPARAM_LINEAR", nullptr, 1},
    {"ENVELOPETYPEPARAM_EXPONENTIAL", nullptr, 2}};

const std::vector<ListedEnumeration>& ListedEnumerations()
{
    // Built at the first call and kept for the rest of the process. By the time a test calls this,
    // the shared item lists above have been initialised and can be copied in.
    static const std::vector<ListedEnumeration> list = {
        {"Dac", "ATTRIBUTE_GETMODE", "Mode", kModeText, kModeItems},
        {"Dac", "ENUMERATEMODEPARAM_MODE", "Mode", kModeText, kModeItems},
        {"Dac", "SETMODEPARAM_MODE", "Mode", kModeText, kModeItems},
        {"Dac", "START2PARAM_STARTMODE", "StartMode",
         "StartMode is used to specify the mode in which the Dac is to be started (realtime or offline).",
         {{"STARTMODE_REALTIME", "Realtime", 0}, {"STARTMODE_OFFLINE", "Offline", 1}}},
        {"Compressor1", "ATTRIBUTE_SETCHANNELMODE", "ChannelMode", nullptr, kChannelModeItems},
        {"Expander", "ATTRIBUTE_SETCHANNELMODE", "ChannelMode", nullptr, kChannelModeItems},
        {"Limiter1", "ATTRIBUTE_SETCHANNELMODE", "ChannelMode", nullptr, kChannelModeItems},
        {"FrequencyShiftSsb", "CONSTRUCTORPARAM_FREQUENCYSHIFTSSBFILTER", "Frequency Shift Filter", nullptr,
         {{"FREQUENCYSHIFTSSBFILTER_NONE", "No Filter", 0}, {"FREQUENCYSHIFTSSBFILTER_FIR64", "FIR64 Filter", 1}}},
        {"GainFader", "STARTFADEPARAM_FADETYPE", "FadeType",
         "The FadeType indicates the profile of the fade that has been requested.",
         {{"FADETYPE_LINEARAMPLITUDE", "Linear amplitude", 0,
           "This value specifies that the amplitude will change linearly over the duration of the fade."},
          {"FADETYPE_LINEARPOWER", "Linear power", 1,
           "This value specifies that the power will change linearly over the duration of the fade."},
          {"FADETYPE_SINAMPLITUDE", "Sine amplitude", 2,
           "This value specifies that the amplitude will change according to a sine wave characteristic."}}},
        {"GenericPlayer", "PLAYPARAM_EXPELMODE", "ExpelMode", nullptr, kExpelItems},
        {"GenericPlayer", "ISREQUESTDONEPARAM_ISREQUESTDONE", "Boolean", nullptr, kBooleanItems},
        {"GenericPlayer", "GETREQUESTBUFFEREDPARAM_ISFULLYBUFFERED", "Boolean", nullptr, kBooleanItems},
        {"HwPan2D", "CONSTRUCTORPARAM_NORMALIZATIONMODE", "NormalizationMode", nullptr, kNormalizationItems},
        {"HwPlayer", "ATTRIBUTE_SETPAUSECONTROL", "PauseControl", nullptr, kPauseItems},
        {"HwPlayer", "ATTRIBUTE_SETFILTERTYPE", "FilterType", nullptr,
         {{"FILTERTYPE_NONE", "No filters", 0},
          {"FILTERTYPE_LOWPASS", "Lowpass", 1},
          {"FILTERTYPE_HIGHPASS", "Highpass", 2},
          {"FILTERTYPE_BANDPASS", "Bandpass", 3}}},
        {"HwPlayer", "PLAYPARAM_EXPELMODE", "ExpelMode", nullptr, kExpelItems},
        {"HwPlayer", "ISREQUESTDONEPARAM_ISREQUESTDONE", "Boolean", nullptr, kBooleanItems},
        {"HwPlayer", "GETREQUESTBUFFEREDPARAM_ISFULLYBUFFERED", "Boolean", nullptr, kBooleanItems},
        {"PacketPlayer", "PLAYPARAM_FORMAT", "Format", nullptr,
         {{"FORMAT_16BIT_INT_LE", "16 bit interleaved little endian", 0},
          {"FORMAT_FLOAT_INT_NATIVE", "Floating point interleaved host native", 1}}},
        {"PacketPlayer", "ISPACKETDONEPARAM_ISPACKETDONE", "Boolean", nullptr, kBooleanItems},
        {"Pan2D1", "CONSTRUCTORPARAM_NORMALIZATIONMODE", "NormalizationMode", nullptr, kNormalizationItems},
        {"Pause", "ATTRIBUTE_SETPAUSECONTROL", "PauseControl", nullptr, kPauseItems},
        {"ResampleHQ", "CONSTRUCTORPARAM_RESAMPLEMETHOD", "ResampleMethod", nullptr,
         {{"RESAMPLEMETHOD_LINEAR_INTERPOLATION", nullptr, 0}, {"RESAMPLEMETHOD_CUBIC_INTERPOLATION", nullptr, 1}}},
        {"ResampleHQ", "CONSTRUCTORPARAM_RESAMPLEFILTER", "ResampleFilter", nullptr,
         {{"RESAMPLEFILTER_NONE", nullptr, 0}, {"RESAMPLEFILTER_IIR2", nullptr, 1}}},
        {"ReverbIR1", "CONSTRUCTORPARAM_ENVELOPINGMODE", "EnvelopingMode", nullptr,
         {{"ENVELOPINGMODEPARAM_DISABLE", nullptr, 0}, {"ENVELOPINGMODEPARAM_ENABLE", nullptr, 1}}},
        {"ReverbIR1", "ATTRIBUTE_REVERB0ENVELOPETYPE", "EnvelopeType", nullptr, kEnvelopeTypeItems},
        {"ReverbIR1", "ATTRIBUTE_REVERB1ENVELOPETYPE", "EnvelopeType", nullptr, kEnvelopeTypeItems},
        {"ReverbIR1", "STOPREVERB1PARAM_REVERBNUMBER", "StopReverb1Number", nullptr,
         {{"STOPREVERB1NUMBER_ALLREVERBS", nullptr, uint32_t(-1)},
          {"STOPREVERB1NUMBER_REVERB0", nullptr, 0},
          {"STOPREVERB1NUMBER_REVERB1", nullptr, 1}}},
        {"SampleCapture", "ATTRIBUTE_ISRECORDING", "Boolean", nullptr, kBooleanItems},
        {"SampleCapture", "STARTPARAM_FORMAT", "Format", nullptr,
         {{"FORMAT_16BIT_INT_LE", "16 bit little endian interleaved", 0}}},
        {"SndPlayer1", "ISREQUESTDONEPARAM_ISREQUESTDONE", "Boolean", nullptr, kBooleanItems},
        {"SndPlayer1", "GETREQUESTBUFFEREDPARAM_ISFULLYBUFFERED", "Boolean", nullptr, kBooleanItems},
        {"SndPlayer1", "PLAY1PARAM_EXPELMODE", "ExpelMode", nullptr, kExpelItems},
        {"TimeStretch", "CONSTRUCTORPARAM_MULTICHANNELMODE", "MultiChannelMode", nullptr,
         {{"MULTICHANNELMODE_INDEPENDENT_CHANNELS", "Independent Channels", 0},
          {"MULTICHANNELMODE_COMBINED_CHANNELS", "Combine Channels", 1}}},
        {"TimeStretch", "CONSTRUCTORPARAM_EFFICIENCY", "Efficiency", nullptr,
         {{"EFFICIENCY_1", "Efficiency 1", 1},
          {"EFFICIENCY_2", "Efficiency 2", 2},
          {"EFFICIENCY_3", "Efficiency 3", 4},
          {"EFFICIENCY_4", "Efficiency 4", 8},
          {"EFFICIENCY_5", "Efficiency 5", 12},
          {"EFFICIENCY_6", "Efficiency 6", 16},
          {"EFFICIENCY_7", "Efficiency 7", 20},
          {"EFFICIENCY_8", "Efficiency 8", 24},
          {"EFFICIENCY_9", "Efficiency 9", 28},
          {"EFFICIENCY_10", "Efficiency 10", 32}}},
        {"WiiRemoteSpeaker", "CONSTRUCTORPARAM_REMOTESELECTOR", "Remote", nullptr,
         {{"REMOTE_0", "Remote 0", 1}, {"REMOTE_1", "Remote 1", 2}, {"REMOTE_2", "Remote 2", 4}, {"REMOTE_3", "Remote 3", 8}}},
        {"WiiRemoteSpeaker", "ATTRIBUTE_SETONCONTROL", "Control", nullptr,
         {{"ONCONTROL_OFF", "Off", 0}, {"ONCONTROL_ON", "On", 1}}},
    };
    return list;
}

// Registered as the game registers them, every value record of every type is read: each one that
// carries an enumeration must be listed, and its enumeration must match the list whole.
TEST(PlugInSets, EveryEnumerationOfEveryTypeAsItsVocabularyListsIt)
{
    DescriptorSnapshot snapshot;
    SystemRig rig;
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    ASSERT_NE(registry, nullptr);
    // Linking happens here; without it the records would carry no infos, and the loop below would
    // find no enumeration to compare.
    RegisterAudioPlugIns(registry);
    const std::vector<ListedEnumeration>& listed = ListedEnumerations();
    // One flag per listed row, set when a record matches it, so rows that nothing matched can be
    // reported at the end.
    std::vector<bool> seen(listed.size(), false);
    const PlugInDescriptor* cursor = registry->First();
    uint32_t id = 0;
    // The order of the walk does not matter, as rows are looked up by name.
    while (PlugInRegistry::Next(cursor, &id))
    {
        const PlugInDescriptor* d = registry->Find(id);
        ASSERT_NE(d, nullptr);
        uint32_t records = uint32_t(d->constructorCount) + d->attributeCount;
        for (uint32_t e = 0; e < d->eventCount; ++e)
            records += uint32_t(d->events[e].parameterCount);
        for (uint32_t k = 0; k < records; ++k)
        {
            const ValueInfo* info = d->values[k].info;
            // Records without texts or without an enumeration are passed over; only those that
            // carry one must be listed.
            if (info == nullptr || info->enumeration == nullptr)
                continue;
            const std::string where = std::string(d->name) + " " + info->symbolicName;
            size_t row = 0;
            // Ends at the matching row, or at listed.size() when there is none.
            while (row < listed.size() && !(std::strcmp(listed[row].plugIn, d->name) == 0 &&
                                            std::strcmp(listed[row].record, info->symbolicName) == 0))
                ++row;
            // Leaves the test on a missing row, since the lines below would index past the end of
            // the list.
            ASSERT_LT(row, listed.size()) << where << " has an enumeration the list does not give";
            // Fails if a type carries the same record name twice with an enumeration, because both
            // records would claim one row.
            EXPECT_FALSE(seen[row]) << where << " twice";
            seen[row] = true;
            const ListedEnumeration& want = listed[row];
            const EnumDesc* e = info->enumeration;
            EXPECT_STREQ(e->name, want.name) << where;
            if (want.description != nullptr)
            {
                EXPECT_STREQ(e->description, want.description) << where;
            }
            // The counts must agree before the items are compared, as the loop indexes both lists
            // with the same number.
            ASSERT_EQ(e->count, want.items.size()) << where;
            for (size_t i = 0; i < want.items.size(); ++i)
            {
                EXPECT_STREQ(e->values[i].symbolicName, want.items[i].symbol) << where << " " << i;
                // Values are checked on their own because they need not follow the position:
                // EFFICIENCY_3 is at index 2 with value 4, and the first StopReverb1Number item
                // holds uint32_t(-1), which is 4294967295.
                EXPECT_EQ(e->values[i].value, want.items[i].value) << where << " " << i;
                if (want.items[i].label != nullptr)
                {
                    EXPECT_STREQ(e->values[i].displayName, want.items[i].label) << where << " " << i;
                }
                if (want.items[i].description != nullptr)
                {
                    EXPECT_STREQ(e->values[i].description, want.items[i].description) << where << " " << i;
                }
            }
        }
    }
    // The other direction: every listed row must have been met. A listed type that is not
    // registered fails here as well.
    for (size_t row = 0; row < listed.size(); ++row)
        EXPECT_TRUE(seen[row]) << listed[row].plugIn << " " << listed[row].record << " was not found";
}

// Value records as the types' vocabularies list them, in the descriptor's order (constructor
// parameters, attributes, then each event's parameters). Types: 0 enumeration, 1 float, 2 double,
// 3 text, 4 pointer; units: 0 none, 1 linear, 5 seconds. A null label is one the list does not
// give; a tool range of 0 to 0 is one it leaves to the hard range.
struct ListedRecord
{
    const char* symbol;
    const char* label;
    // True for a record that hands a value back, which must then carry the kValueOutput flag.
    bool output;
    uint8_t type;
    uint8_t unit;
    double defaultValue;
    double minimum;
    double maximum;
    // Left at 0 to 0 unless the tools are to suggest a range other than the hard one.
    double toolMinimum = 0.0;
    double toolMaximum = 0.0;
};

// Compares all records of one descriptor with the expected rows by position. A failed ASSERT
// leaves only this function, so the caller still goes on to the next type.
void ExpectRecords(const PlugInDescriptor& d, const std::vector<ListedRecord>& rows)
{
    // For GainFader this gives one attribute and four parameters of the fade event, 5 records for
    // its 5 rows.
    uint32_t records = uint32_t(d.constructorCount) + d.attributeCount;
    for (uint32_t e = 0; e < d.eventCount; ++e)
        records += uint32_t(d.events[e].parameterCount);
    ASSERT_EQ(records, rows.size()) << d.name;
    for (size_t k = 0; k < rows.size(); ++k)
    {
        const ValueDesc& v = d.values[k];
        const ListedRecord& want = rows[k];
        const std::string where = std::string(d.name) + " " + want.symbol;
        // The info is dereferenced right below, so a record that was not linked has to end the
        // check here.
        ASSERT_NE(v.info, nullptr) << where;
        EXPECT_STREQ(v.info->symbolicName, want.symbol) << d.name << " " << k;
        if (want.label != nullptr)
        {
            EXPECT_STREQ(v.info->displayName, want.label) << where;
        }
        // Only the output bit is compared; other flags on the record do not affect the result.
        EXPECT_EQ(v.flags & kValueOutput, want.output ? kValueOutput : 0) << where;
        EXPECT_EQ(v.type, want.type) << where;
        EXPECT_EQ(v.unit, want.unit) << where;
        // Reads the default as a double whatever the record's type; the text and pointer rows
        // expect 0.
        EXPECT_EQ(ValueAsDouble(v), want.defaultValue) << where;
        EXPECT_EQ(v.minimum, want.minimum) << where;
        EXPECT_EQ(v.maximum, want.maximum) << where;
        // Either bound being non-zero marks a separate tool range. Gain's row gives 0 to 1, so
        // that is expected as the suggestion although the hard range is -100000 to 100000.
        // HwGain's row gives none, so its suggestion must equal the hard range, 0 to 2.
        const bool tool = want.toolMinimum != 0.0 || want.toolMaximum != 0.0;
        EXPECT_EQ(v.info->suggestedMinimum, tool ? want.toolMinimum : want.minimum) << where;
        EXPECT_EQ(v.info->suggestedMaximum, tool ? want.toolMaximum : want.maximum) << where;
    }
}

// A power of two is held exactly in a double, so comparing this limit with EXPECT_EQ is exact.
constexpr double kLatest = 2251799813685248.0; // 2^51 seconds

// The gain types and the bus types, every field of every record, once registered as the game
// registers them.
TEST(PlugInSets, TheGainAndBusTypesRecordsWhole)
{
    DescriptorSnapshot snapshot;
    SystemRig rig;
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    ASSERT_NE(registry, nullptr);
    // Has to come before the comparisons, because the names and suggested ranges are reached
    // through infos that are linked during registration.
    RegisterAudioPlugIns(registry);
    const struct
    {
        const char* id;
        // The rows follow the descriptor's record order, since ExpectRecords matches them by index
        // and not by name.
        std::vector<ListedRecord> rows;
    } types[] = {
        {"Gai0", {{"ATTRIBUTE_SETGAIN", "Gain", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0}}},
        {"GaF0",
         {{"ATTRIBUTE_GETCURRENTGAIN", "Current gain", true, 1, 1, 1.0, 0.0, 100000.0, 0.0, 1.0},
          {"STARTFADEPARAM_STARTTIME", "Gain fade start time", false, 2, 5, 0.0, 0.0, kLatest},
          {"STARTFADEPARAM_FADETIME", "Gain fade duration", false, 1, 5, 1.0, 0.0, 100.0, 0.0, 20.0},
          {"STARTFADEPARAM_ENDGAIN", "End gain value for the fade", false, 1, 1, 0.0, 0.0, 100000.0, 0.0, 1.0},
          {"STARTFADEPARAM_FADETYPE", "Fade type", false, 0, 0, 0.0, 0.0, 2.0}}},
        {"MCG0",
         {{"ATTRIBUTE_SETGAIN_FRONTLEFT", "Gain - Front Left", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0},
          {"ATTRIBUTE_SETGAIN_CENTER", "Gain - Center", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0},
          {"ATTRIBUTE_SETGAIN_FRONTRIGHT", "Gain - Front Right", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0},
          {"ATTRIBUTE_SETGAIN_REARLEFT", "Gain - Rear Left", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0},
          {"ATTRIBUTE_SETGAIN_REARRIGHT", "Gain - Rear Right", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0},
          {"ATTRIBUTE_SETGAIN_LFE", "Gain - LFE", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0},
          {"ATTRIBUTE_SETGAIN_FARREARLEFT", "Gain - Side Left", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0, 1.0},
          {"ATTRIBUTE_SETGAIN_FARREARRIGHT", "Gain - Side Right", false, 1, 1, 1.0, -100000.0, 100000.0, 0.0,
           1.0}}},
        {"HGa0", {{"ATTRIBUTE_SETGAIN", "Gain", false, 1, 1, 1.0, 0.0, 2.0}}},
        {"HFx0", {{"CONSTRUCTORPARAM_FXBUS", "Fx Bus", false, 1, 0, 0.0, 0.0, 7.0}}},
        {"Sub0",
         {{"CONSTRUCTORPARAMETER_NAME", "Name", false, 3, 0, 0.0, 0.0, 0.0},
          {"GETSUBMIXCONNECTORPARAM_CONNECTOR", nullptr, true, 4, 0, 0.0, 0.0, 0.0}}},
        {"Sen0",
         {{"ATTRIBUTE_SETGAIN", "Gain", false, 1, 1, 1.0, -100000.0, 100000.0},
          {"CONNECTBYNAMEPARAM_NAME", nullptr, false, 3, 0, 0.0, 0.0, 0.0},
          {"CONNECTBYSUBMIXCONNECTORPARAM_SUBMIXCONNECTOR", nullptr, false, 4, 0, 0.0, 0.0, 0.0},
          {"GETSUBMIXCONNECTORPARAM_CONNECTOR", nullptr, true, 4, 0, 0.0, 0.0, 0.0}}},
        {"Rou0",
         {{"ATTRIBUTE_SETGAIN", "Gain", false, 1, 1, 1.0, -100000.0, 100000.0},
          {"CONNECTBYSUBMIXCONNECTORPARAM_SUBMIXCONNECTOR", nullptr, false, 4, 0, 0.0, 0.0, 0.0},
          {"CONNECTBYSUBMIXCONNECTORPARAM_SOURCECHANNEL", nullptr, false, 1, 0, 0.0, 0.0, 63.0},
          {"CONNECTBYSUBMIXCONNECTORPARAM_TARGETCHANNEL", nullptr, false, 1, 0, 0.0, 0.0, 7.0},
          {"CONNECTBYSUBMIXCONNECTORPARAM_NUMCHANNELS", nullptr, false, 1, 0, 0.0, 0.0, 8.0},
          {"GETSUBMIXCONNECTORPARAM_CONNECTOR", nullptr, true, 4, 0, 0.0, 0.0, 0.0}}},
    };
    for (const auto& t : types)
    {
        const PlugInDescriptor* d = registry->Find(Id(t.id));
        // Each type in this table has to be registered; a missing one ends the test here, before
        // the descriptor is dereferenced.
        ASSERT_NE(d, nullptr) << t.id;
        ExpectRecords(*d, t.rows);
    }
}
} // namespace
} // namespace ko::audio::core
