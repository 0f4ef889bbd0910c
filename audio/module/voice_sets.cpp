/*
 * Builds the mixing graph: the buses, the voice sets that feed them, and the update that joins
 * pools to sets. Registration relies on CreateBuses, which supplies the bus inputs to connect to
 * and the allocator for stream buffers. It turns a voice type's plug-in chain into core voices in
 * a free record and routes their sends. UpdateVoiceSets then refreshes the snapshot blend, binds
 * the pools in a fixed order and updates the buses. An id of 0 marks a record as free, a rule that
 * lookup, registration and release depend on.
 */
#include "audio/module/voice_sets.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "app/modules/module_command_buffer.h"
#include "audio/module/audio_messages.h"
#include "audio/module/voice_pool.h"
#include "core/memory/linear_arena.h"

namespace
{
using Entry = VoiceTypeInfo::Entry;
// The parameter takes four characters and the terminator, so a tag of another length does not
// compile.
constexpr uint32_t T(const char (&text)[5]) { return PlugInId(text); }

// The chains of the voice types, plug-in by plug-in.
constexpr Entry kType0[] = {{T("SnP1"), 2, 1, 0}, {T("Rch0"), 1, 0, 0}, {T("Rsp0"), 1, 0, 0}, {T("Pau0"), 1, 0, 0},
                            {T("LPB0"), 1, 0, 0}, {T("PHSR"), 1, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0},
                            {T("Sen0"), 8, 0, 0}};
// An entry holds the tag, the channel count, the initial-value case and that case's number, as
// RegisterVoiceSet reads them. Case 1 here starts the first plug-in's first value at 1.0; case 0
// passes no initial values.
constexpr Entry kType1[] = {{T("SnP1"), 1, 1, 0}, {T("Rch0"), 1, 0, 0}, {T("Rsp0"), 1, 0, 0}, {T("Pau0"), 1, 0, 0},
                            {T("LPB0"), 1, 0, 0}, {T("Sen0"), 1, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
constexpr Entry kType2[] = {{T("SnP1"), 2, 1, 0}, {T("Rch0"), 2, 0, 0}, {T("Rsp0"), 2, 0, 0}, {T("Pau0"), 2, 0, 0},
                            {T("LPB0"), 2, 0, 0}, {T("Sen0"), 2, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
constexpr Entry kType3[] = {{T("EPP0"), 2, 0, 0}, {T("Rch0"), 1, 0, 0}, {T("Rsp0"), 1, 0, 0}, {T("Pau0"), 1, 0, 0},
                            {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
constexpr Entry kType4[] = {{T("SnP1"), 6, 1, 0}, {T("Rch0"), 6, 0, 0}, {T("Rsp0"), 6, 0, 0}, {T("Pau0"), 6, 0, 0},
                            {T("Gai0"), 6, 0, 0}, {T("GaF0"), 6, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
constexpr Entry kType5[] = {{T("Tvr0"), 1, 0, 0}, {T("Rsp0"), 1, 0, 0}, {T("Pau0"), 1, 0, 0},
                            {T("Sen0"), 1, 0, 0}, {T("Gai0"), 1, 0, 0}, {T("Sen0"), 1, 0, 0}};
constexpr Entry kType6[] = {{T("Sub0"), 1, 0, 0}, {T("LPB0"), 1, 0, 0}, {T("Gai0"), 1, 0, 0}, {T("SUBH"), 1, 0, 0},
                            {T("LPB0"), 1, 0, 0}, {T("Co10"), 1, 0, 0}, {T("Gai0"), 1, 0, 0}, {T("MtP0"), 4, 0, 0},
                            {T("Sen0"), 4, 0, 0}, {T("Sen0"), 4, 0, 0}};
constexpr Entry kType7[] = {{T("Sub0"), 1, 0, 0}, {T("LPB0"), 1, 0, 0}, {T("HPB0"), 1, 0, 0}, {T("Gai0"), 1, 0, 0},
                            {T("Del0"), 1, 2, 0.15f}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
constexpr Entry kType8[] = {{T("Sub0"), 1, 0, 0}, {T("Dst0"), 1, 0, 0}, {T("LPB0"), 1, 0, 0},
                            {T("PI20"), 1, 0, 0}, {T("Gai0"), 1, 0, 0}, {T("Sen0"), 1, 0, 0}};
constexpr Entry kType9[] = {{T("Sub0"), 1, 0, 0}, {T("LPB0"), 1, 0, 0}, {T("PI20"), 1, 0, 0}, {T("Sen0"), 1, 0, 0}};
constexpr Entry kType10[] = {{T("Sub0"), 1, 0, 0}, {T("PI20"), 1, 0, 0}, {T("Sen0"), 1, 0, 0}, {T("Sen0"), 1, 0, 0},
                             {T("LPB0"), 1, 0, 0}, {T("BI20"), 1, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0},
                             {T("BI20"), 8, 0, 0}, {T("Dst0"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
constexpr Entry kType11[] = {{T("EPP0"), 1, 0, 0}, {T("Rch0"), 1, 0, 0}, {T("Rsp0"), 1, 0, 0},
                             {T("Pau0"), 1, 0, 0}, {T("Dst0"), 1, 0, 0}, {T("Del0"), 1, 2, 0.05f},
                             {T("Gai0"), 1, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
constexpr Entry kType12[] = {{T("EPP0"), 2, 0, 0}, {T("Rch0"), 2, 0, 0}, {T("Rsp0"), 2, 0, 0},
                             {T("Pau0"), 2, 0, 0}, {T("Dst0"), 2, 0, 0}, {T("Del0"), 2, 2, 0.0f},
                             {T("Gai0"), 2, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};
// Case 3 gives Sub0 the text ReverbUnit. Case 4 has no branch of its own and takes the default
// one, which writes the 1.1.
constexpr Entry kType13[] = {{T("Sub0"), 1, 3, 0}, {T("RIR1"), 1, 4, 1.1f}, {T("LS20"), 1, 0, 0},
                             {T("HS20"), 1, 0, 0}, {T("Sen0"), 1, 0, 0}};
constexpr Entry kType14[] = {{T("EPP0"), 8, 0, 0}, {T("Rch0"), 8, 0, 0}, {T("Rsp0"), 8, 0, 0},
                             {T("Pau0"), 8, 0, 0}, {T("Dst0"), 8, 0, 0}, {T("Del0"), 8, 2, 0.0f},
                             {T("Gai0"), 8, 0, 0}, {T("Pn21"), 8, 0, 0}, {T("Sen0"), 8, 0, 0}};

using VT = VoiceTypeInfo;
// Yields the array and its length together, so the length follows when a chain is edited. It needs
// the array itself; std::size does not accept a pointer.
#define DOV_CHAIN(chain) chain, uint8_t(std::size(chain))
// The index is the voice type. After chain and length come priority, the streamed flag, then send
// and target twice. A send is the zero-based place of a Sen0 in the chain: type 0 has them at 7
// and 8. Adding or removing a plug-in ahead of a send means changing these numbers, and 0 stands
// for no send.
const VoiceTypeInfo kVoiceTypes[15] = {
    {DOV_CHAIN(kType0), 0, 0, 7, VT::kBusA, 8, VT::kReverb},
    {DOV_CHAIN(kType1), 0, 0, 7, VT::kBusA, 5, VT::kReverb},
    {DOV_CHAIN(kType2), 0, 0, 7, VT::kBusA, 5, VT::kReverb},
    {DOV_CHAIN(kType3), 0, 1, 5, VT::kBusA, 6, VT::kReverb},
    {DOV_CHAIN(kType4), 0, 0, 7, VT::kBusB, 0, VT::kNone},
    {DOV_CHAIN(kType5), 0, 0, 0, VT::kNone, 0, VT::kNone},
    {DOV_CHAIN(kType6), 64, 0, 8, VT::kBusA, 9, VT::kReverb},
    {DOV_CHAIN(kType7), 96, 0, 6, VT::kBusA, 0, VT::kNone},
    {DOV_CHAIN(kType8), 64, 0, 5, VT::kBusA, 0, VT::kNone},
    {DOV_CHAIN(kType9), 64, 0, 0, VT::kNone, 0, VT::kNone},
    {DOV_CHAIN(kType10), 68, 0, 7, VT::kBusA, 3, VT::kReverb},
    {DOV_CHAIN(kType11), 0, 1, 0, VT::kNone, 0, VT::kNone},
    {DOV_CHAIN(kType12), 0, 1, 0, VT::kNone, 0, VT::kNone},
    {DOV_CHAIN(kType13), 96, 0, 4, VT::kBusA, 0, VT::kNone},
    {DOV_CHAIN(kType14), 0, 1, 0, VT::kNone, 0, VT::kNone},
};
#undef DOV_CHAIN

} // namespace

const VoiceTypeInfo* FindVoiceType(uint32_t type) { return type < std::size(kVoiceTypes) ? &kVoiceTypes[type] : nullptr; }

// Indices into poolTable.pools, not voice set ids. Each of 1 to 28 appears once; a pool at an
// index left out would not be bound.
const uint32_t AudioMixGraph::kBindingOrder[kSetCount] = {3,  5,  6,  7,  8,  9,  11, 12, 1,  2,  4,  13, 10, 27,
                                                          14, 15, 16, 18, 17, 25, 19, 20, 21, 22, 24, 23, 26, 28};

// Indexed by bus number, so the order here must stay in step with the kBus values.
const char* const AudioMixGraph::kBusNames[kBusCount] = {
    "Bus World",    "Bus Player",     "Bus UI",       "Bus Speech", "Bus Music",   "Bus Movie", "Bus Dominant",
    "Bus Competitor", "Bus Surfaces", "Bus Skids",    "Bus Sub",    "Bus Dom Sub", "Bus 3D",    "Bus Final",
};

// Forgets the core voices without destroying them, so DestroyVoice has to come first, as in
// UnregisterVoiceSet. Setting id to 0 makes the record available again.
void VoiceSetRecord::Init()
{
    for (VoiceSlotRecord& slot : slots)
    {
        slot = VoiceSlotRecord{};
        slot.stream.Init();
    }
    for (CoreVoice*& voice : coreVoices)
        voice = nullptr;
    count = 0;
    id = 0;
}

// Fills the record voice by voice and stops at the first one the core refuses. Requests above
// kMaxVoices are cut to it.
bool VoiceSetRecord::Create(MixCore& core, const CorePlugInEntry* list, uint32_t listLength, uint8_t priority,
                            uint32_t voices, uint32_t setId, const char* setName, LinearArena* streamAllocator,
                            bool streamed)
{
    id = setId;
    name = setName;
    count = 0;
    if (voices > kMaxVoices)
        voices = kMaxVoices;
    for (uint32_t i = 0; i < voices; ++i)
    {
        CoreVoice* voice = core.CreateVoice(list, listLength, priority);
        // The count still equals the number of voices made so far, so UnregisterVoiceSet can
        // destroy just those.
        if (voice == nullptr)
            return false;
        core.SetVoiceName(voice, setName);
        coreVoices[i] = voice;
        slots[i] = VoiceSlotRecord{};
        slots[i].stream.Init();
        if (streamed && streamAllocator != nullptr)
        {
            uint8_t* a = static_cast<uint8_t*>(streamAllocator->Allocate(AudioMixGraph::kStreamBufferBytes));
            uint8_t* b = a != nullptr ? static_cast<uint8_t*>(streamAllocator->Allocate(AudioMixGraph::kStreamBufferBytes))
                                      : nullptr;
            // Without both buffers the voice has no stream to fill.
            if (a != nullptr && b != nullptr)
            {
                uint8_t* const buffers[2] = {a, b};
                slots[i].stream.Attach(buffers, AudioMixGraph::kStreamBufferBytes);
                slots[i].stream.Reset();
            }
        }
        count = i + 1;
    }
    return true;
}

// A send of 0 means the type has none; its target is null in that case and must not be connected.
void VoiceSetRecord::ApplyRouting(MixCore& core, const VoiceRouting& routing)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (routing.sendA != 0)
            core.SetSendDestination(coreVoices[i], routing.sendA, routing.targetA);
        if (routing.sendB != 0)
            core.SetSendDestination(coreVoices[i], routing.sendB, routing.targetB);
    }
}

// Makes one voice with a Sub0 followed by three Sen0 plug-ins at places 1 to 3. The sends stay
// unconnected here; ConnectReverbReturns joins them once the receiving sets exist.
CoreVoice* AudioMixGraph::CreateReverbBus()
{
    AttributeValue initial[MixCore::kMaxGroupValues] = {};
    uint32_t initialCount = core->GetInitialDefaults(PlugInId("Sub0"), initial);
    // The name goes into value 0, so at least one value must be passed even if the plug-in reports
    // none.
    if (initialCount == 0)
        initialCount = 1;
    initial[0] = AttributeValue::FromText("Reverb Bus");
    const CorePlugInEntry list[4] = {{initial, initialCount, PlugInId("Sub0"), 1},
                                     {nullptr, 0, PlugInId("Sen0"), 1},
                                     {nullptr, 0, PlugInId("Sen0"), 1},
                                     {nullptr, 0, PlugInId("Sen0"), 1}};
    reverbBus = core->CreateVoice(list, 4, 80);
    if (reverbBus != nullptr)
        core->SetVoiceName(reverbBus, "Reverb Bus");
    return reverbBus;
}

bool AudioMixGraph::CreateBuses(LinearArena* allocator, void* reverb, const MixChannelAccessor (&accessors)[kBusCount],
                                uint32_t channels)
{
    // Init drops core voice pointers, so sets from an earlier run must have gone through
    // ReleaseAll.
    for (VoiceSetRecord& set : sets)
    {
        set.Init();
        set.name = "Unused Voice Set";
    }
    void* masterConnector = core->GetConnector(core->GetMasterSubmixVoice(), core->GetMasterSubmixPlugIn());
    struct Plan
    {
        uint32_t bus;
        uint8_t priority;
        int32_t target; // a bus, or −1 for the master
        float maximumDelay;
    };
    // Order matters: a bus reads its target's input connector as it is created, so targets stand
    // above the buses that feed them. kBusFinal comes first, then kBus3D, then the two sub-buses
    // that feed it.
    static constexpr Plan kPlans[kBusCount] = {
        {kBusFinal, 130, -1, 0.0f},         {kBus3D, 129, kBusFinal, 0.0f},     {kBusDomSub, 128, kBus3D, 0.0f},
        {kBusSub, 127, kBus3D, 0.0f},       {kBusSpeech, 126, -1, 0.0f},        {kBusUI, 126, -1, 0.0f},
        {kBusMovie, 126, kBusFinal, 0.0f},  {kBusWorld, 125, kBusSub, 0.0f},    {kBusPlayer, 126, kBusSub, 0.0f},
        {kBusDominant, 126, kBusDomSub, 0.05f}, {kBusCompetitor, 126, kBusDomSub, 0.05f},
        {kBusSurfaces, 126, kBusSub, 0.0f}, {kBusSkids, 126, kBusDomSub, 0.0f}, {kBusMusic, 126, kBusFinal, 0.0f},
    };
    const uint8_t n = uint8_t(channels);
    for (const Plan& plan : kPlans)
    {
        void* target = plan.target < 0 ? masterConnector : buses[plan.target].GetInputConnector(*core);
        buses[plan.bus].Create(*core, plan.priority, n, n, target, kBusNames[plan.bus], plan.maximumDelay,
                               accessors[plan.bus]);
    }
    // Side-chains: the player ducks the world, the dominant sub-bus the sub-bus, speech the final
    // bus, music the 3D bus.
    static constexpr uint32_t kSideChains[4][2] = {
        {kBusPlayer, kBusWorld}, {kBusDomSub, kBusSub}, {kBusSpeech, kBusFinal}, {kBusMusic, kBus3D}};
    // Done after the loop because kBusDomSub is created before kBusSub, whose side-chain connector
    // it needs.
    for (const auto& chain : kSideChains)
        core->SetSendDestination(buses[chain[0]].voice, MixerBus::kSideChainSend, buses[chain[1]].sideChainConnector);
    reverbConnector = reverb;
    streamAllocator = allocator;
    // Until a game step arrives, UpdateBuses gives the buses that follow slow motion a gain of 0.
    gameStep = 0.0f;
    simulationStep = 0.0f;
    return true;
}

VoiceSetRecord* AudioMixGraph::FindVoiceSet(uint32_t id)
{
    // An id of 0 would match the first free record.
    if (id == 0)
        return nullptr;
    for (VoiceSetRecord& set : sets)
        if (set.id == id)
            return &set;
    return nullptr;
}

const VoiceSetRecord* AudioMixGraph::FindVoiceSet(uint32_t id) const
{
    return const_cast<AudioMixGraph*>(this)->FindVoiceSet(id);
}

// Called after a registration and does nothing until sets 5 and 24 are both there, with at least
// two voices and one voice, so either may be registered first. The flag keeps the three sends from
// being connected again.
void AudioMixGraph::ConnectReverbReturns()
{
    if (reverbReturnsConnected != 0 || reverbBus == nullptr)
        return;
    const VoiceSetRecord* delays = FindVoiceSet(5);
    const VoiceSetRecord* reverb = FindVoiceSet(24);
    if (delays == nullptr || reverb == nullptr || delays->count < 2 || reverb->count < 1)
        return;
    ConnectSendToSubMix(*core, reverbBus, 1, delays->coreVoices[0], 0);
    ConnectSendToSubMix(*core, reverbBus, 2, delays->coreVoices[1], 0);
    ConnectSendToSubMix(*core, reverbBus, 3, reverb->coreVoices[0], 0);
    reverbReturnsConnected = 1;
}

void AudioMixGraph::BuildBusChannelLists()
{
    // The root's channel list of each bus, in the building order; the root's reader has checked
    // and clamped them.
    for (const auto& list : kMixerRootLists)
    {
        BusChannelList& out = busLists[list[0]];
        out.connector = buses[list[0]].GetInputConnector(*core);
        const MixerChannelListView& in = root.lists[list[0]];
        out.count = 0;
        // An entry is 8 bytes, two 32-bit values: entry 3 is read at offsets 24 and 28. Entries
        // past kCapacity are dropped.
        for (uint32_t i = 0; i < in.count && i < BusChannelList::kCapacity; ++i)
        {
            out.channels[i][0] = ReadMixField<uint32_t>(in.entries, i * 8);
            out.channels[i][1] = ReadMixField<uint32_t>(in.entries, i * 8 + 4);
            out.count = i + 1;
        }
    }
}

void AudioMixGraph::UpdateBuses(float pauseFadeGain)
{
    const float g = pauseFadeGain;
    // The slow-motion factor; a frame without a usable game step keeps the game buses silent.
    float s = 0.0f;
    // Tested before dividing, as a zero or non-finite step gives no usable factor. With a
    // simulation step of 0.008 and a game step of 0.016, s is 0.5.
    if (gameStep != 0.0f && std::isfinite(gameStep))
    {
        s = simulationStep / gameStep;
        if (!std::isfinite(s))
            s = 0.0f;
    }
    // UI, speech, music and movie keep 1.0 through pause and slow motion. kBusDominant and
    // kBusSkids follow the pause fade but not s. The bus numbers sit in a float array and are
    // small enough to convert back exactly.
    const float gains[10][2] = {{kBusWorld, g * s},      {kBusPlayer, g * s},     {kBusUI, 1.0f},
                                {kBusSpeech, 1.0f},      {kBusMusic, 1.0f},       {kBusMovie, 1.0f},
                                {kBusDominant, g},       {kBusCompetitor, g * s}, {kBusSurfaces, g * s},
                                {kBusSkids, g}};
    for (const auto& entry : gains)
        buses[uint32_t(entry[0])].Update(*core, blend, entry[1]);
    // Goes to the same two buses that CreateBuses gives a maximum delay of 0.05.
    const float delay = root.DelayTime();
    for (uint32_t bus : {uint32_t(kBusDominant), uint32_t(kBusCompetitor)})
        if (buses[bus].voice != nullptr)
            core->SetAttribute(buses[bus].voice, MixerBus::kDelay, 0, delay);
    // These carry the buses above, already scaled. Applying g here would scale the game buses
    // twice and, through kBusFinal, fade music and movie as well.
    for (uint32_t bus : {uint32_t(kBusSub), uint32_t(kBusDomSub), uint32_t(kBus3D), uint32_t(kBusFinal)})
        buses[bus].Update(*core, blend, 1.0f);
}

void AudioMixGraph::HandleRegister(const RegisterVoiceSetCommand& command)
{
    const VoiceTypeInfo* type = FindVoiceType(command.voiceType);
    if (type == nullptr)
        return;
    RegisterVoiceSet(command.route, command.voiceCount, command.voiceSetId, command.name, *type);
}

// Builds the plug-in list first and replaces the old set afterwards, so running out of scratch
// memory leaves the old set in place.
bool AudioMixGraph::RegisterVoiceSet(uint32_t route, uint32_t voices, uint32_t id, const char* name,
                                     const VoiceTypeInfo& type)
{
    if (id == 0)
        return false;
    // The plug-in list and its initial values in a stack arena.
    alignas(16) uint8_t scratch[1024];
    // The list and its values must outlast Create, which scratch does by living to the end of the
    // function.
    LinearArena arena;
    arena.Init(scratch, sizeof scratch);
    arena.SetAlignment(8);
    auto* list = static_cast<CorePlugInEntry*>(arena.Allocate(uint32_t(sizeof(CorePlugInEntry) * type.length)));
    if (list == nullptr)
        return false;
    for (uint32_t i = 0; i < type.length; ++i)
    {
        const VoiceTypeInfo::Entry& e = type.chain[i];
        list[i] = {nullptr, 0, e.tag, e.channels};
        if (e.initial == 0)
            continue;
        // Starts from the plug-in's own defaults because the whole group is passed, while value 0
        // is the one to change.
        AttributeValue defaults[MixCore::kMaxGroupValues] = {};
        uint32_t n = core->GetInitialDefaults(e.tag, defaults);
        if (n == 0)
            n = 1;
        switch (e.initial)
        {
        case 1: defaults[0] = AttributeValue::FromFloat(1.0f); break;
        case 2: defaults[0] = AttributeValue::FromFloat(e.value); break;
        case 3: defaults[0] = AttributeValue::FromText("ReverbUnit"); break;
        default: defaults[0] = AttributeValue::FromFloat(e.value); break;
        }
        // Copied to the arena because defaults ends with this iteration, while the list still
        // holds the pointer when Create runs.
        auto* values = static_cast<AttributeValue*>(arena.Allocate(uint32_t(sizeof(AttributeValue) * n)));
        if (values == nullptr)
            return false;
        std::memcpy(values, defaults, sizeof(AttributeValue) * n);
        list[i].initialValues = values;
        list[i].initialCount = n;
    }

    // A set registered again replaces its record.
    UnregisterVoiceSet(id);
    // If the id was already registered, its record has just been freed and this finds a place.
    VoiceSetRecord* record = FindFreeVoiceSet();
    if (record == nullptr)
        return false;
    record->Create(*core, list, type.length, type.priority, voices, id, name, streamAllocator, type.streamed != 0);

    // Route 1 goes to player and UI, route 3 to world and speech, other values to world and UI.
    // The type picks between the two: type 4 uses kBusB, so with route 3 it feeds speech.
    const uint32_t busA = route == 1 ? kBusPlayer : kBusWorld;
    const uint32_t busB = route == 1 ? kBusUI : (route == 3 ? kBusSpeech : kBusUI);
    auto target = [&](VoiceTypeInfo::Target t) -> void* {
        switch (t)
        {
        case VoiceTypeInfo::kBusA: return buses[busA].GetInputConnector(*core);
        case VoiceTypeInfo::kBusB: return buses[busB].GetInputConnector(*core);
        case VoiceTypeInfo::kReverb: return reverbConnector;
        default: return nullptr;
        }
    };
    const VoiceRouting routing = {type.sendA, target(type.targetA), type.sendB, target(type.targetB)};
    record->ApplyRouting(*core, routing);
    ConnectReverbReturns();
    return true;
}

// Does not claim the record; it stays free until its id is set.
VoiceSetRecord* AudioMixGraph::FindFreeVoiceSet()
{
    for (VoiceSetRecord& set : sets)
        if (set.id == 0)
            return &set;
    return nullptr;
}

// An id that finds nothing is ignored, so RegisterVoiceSet can call this for a new id.
void AudioMixGraph::UnregisterVoiceSet(uint32_t id)
{
    VoiceSetRecord* record = FindVoiceSet(id);
    if (record == nullptr)
        return;
    for (uint32_t i = 0; i < record->count; ++i)
        if (record->coreVoices[i] != nullptr)
            core->DestroyVoice(record->coreVoices[i]);
    record->Init();
}

void AudioMixGraph::UpdateVoiceSets(bool lastSubStep, float reverbExtra, float pauseFadeGain)
{
    // A new snapshot is taken up on the last sub-step, and its blend starts from 0 elapsed. This
    // comes before blend.Set so that pools and buses both work from the new blend.
    if (lastSubStep && targetSnapshot != currentSnapshot)
    {
        currentSnapshot = targetSnapshot;
        blendElapsed = 0.0f;
    }
    blend.Set(currentSnapshot, blendElapsed, blendDuration, reverbExtra);
    static const ListenerState kNoListener;
    const ListenerState& heard = listener != nullptr ? *listener : kNoListener;
    // The last sub-step binds the pools without exception; earlier ones alternate. After a call
    // that bound them, three earlier sub-steps and a last one give 0, 1, 0, 1.
    const uint8_t flag = lastSubStep ? 1 : uint8_t(lastUpdateFlag == 0 ? 1 : 0);
    if (flag != 0)
        for (uint32_t id : kBindingOrder)
        {
            VoicePool* pool = poolTable.pools[id];
            if (pool == nullptr)
                continue;
            VoiceSetRecord* record = FindVoiceSet(pool->voiceSetId);
            if (record != nullptr)
                pool->BindToVoiceSet(record->coreVoices, *record, heard, blend, busLists, kBusCount);
        }
    lastUpdateFlag = flag;
    // kDraining is up during UpdateBuses alone, not during the binding above. Other flag bits are
    // kept when it is set and cleared.
    if (inbox != nullptr)
        inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kDraining);
    UpdateBuses(pauseFadeGain);
    if (inbox != nullptr)
        inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kDraining);
}

// Destroys the voices of the sets before the buses they send to.
void AudioMixGraph::ReleaseAll()
{
    for (VoiceSetRecord& set : sets)
    {
        for (uint32_t i = 0; i < set.count; ++i)
            if (set.coreVoices[i] != nullptr)
                core->DestroyVoice(set.coreVoices[i]);
        // With count and id at 0 the loops no longer reach the old pointers in coreVoices, and
        // CreateBuses clears them.
        set.count = 0;
        set.id = 0;
    }
    for (MixerBus& bus : buses)
    {
        if (bus.voice != nullptr)
            core->DestroyVoice(bus.voice);
        bus.channel = MixChannelAccessor{};
        bus.voice = nullptr;
        bus.sideChainConnector = nullptr;
    }
    reverbConnector = nullptr;
    streamAllocator = nullptr;
}
