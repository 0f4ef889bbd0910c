/*
 * Lists the built-in plug-in types, registers all or a default set of them, and builds the basic
 * master voice. The list is a fixed table of names, ids and descriptors, and a second table, kept
 * by the same index, remembers the texts each descriptor started with. Registering everything
 * takes that snapshot first, then links each type's texts and hands its descriptor to the
 * registry. The default set is registered without linking texts. CreateBasicMaster does not depend
 * on either, because it registers the two types it needs itself.
 */
#include "audio/plugins/plugin_sets.h"

#include "audio/dsp/decoder_registry.h"

#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/core/voice.h"
#include "audio/output/dac.h"
#include "audio/plugins/aiff_writer.h"
#include "audio/plugins/channel_mapping.h"
#include "audio/plugins/delay_effects.h"
#include "audio/plugins/dynamics_effects.h"
#include "audio/plugins/filters.h"
#include "audio/plugins/gain.h"
#include "audio/plugins/generic_player.h"
#include "audio/plugins/hardware_placeholders.h"
#include "audio/plugins/meter_pause.h"
#include "audio/plugins/packet_player.h"
#include "audio/plugins/pan2d.h"
#include "audio/plugins/pan3d.h"
#include "audio/plugins/resample.h"
#include "audio/plugins/sample_capture.h"
#include "audio/plugins/sample_player.h"
#include "audio/plugins/reverb_ir.h"
#include "audio/plugins/reverb_model.h"
#include "audio/plugins/sine_player.h"
#include "audio/plugins/snd_player.h"
#include "audio/plugins/sub_mix.h"
#include "audio/plugins/time_stretch.h"

namespace ko::audio::core
{
namespace
{
const BuiltInPlugIn* PsMakeBuiltIns()
{
    // Built on the first call and then shared, so row numbers and pointers stay fixed. The size is
    // given by kBuiltInPlugInCount: surplus rows do not compile, and missing ones would be left
    // with a null descriptor, which the loops below skip.
    static const BuiltInPlugIn list[kBuiltInPlugInCount] = {
        {"AiffWriter", PlugInId("AiW0"), kKindEffect, &AiffWriter::Descriptor()},
        {"BandPassFir64", PlugInId("BF60"), kKindEffect, &Fir64Filter::BandPass()},
        {"BandPassIir2", PlugInId("BI20"), kKindEffect, &Iir2Filter::BandPass()},
        {"Compressor1", PlugInId("Co10"), kKindEffect, &DynamicsPlugIn::Compressor()},
        {"Dac", PlugInId("Dac0"), kKindEffect, &Dac::Descriptor()},
        {"Delay", PlugInId("Del0"), kKindEffect, &DelayPlugIn::Descriptor()},
        {"DistortionClip", PlugInId("DCl0"), kKindEffect, &DistortionClip::Descriptor()},
        {"Expander", PlugInId("Exp0"), kKindEffect, &DynamicsPlugIn::Expander()},
        {"FrequencyShiftSsb", PlugInId("FSS0"), kKindEffect, &FrequencyShiftSsb::Descriptor()},
        {"Gain", PlugInId("Gai0"), kKindEffect, &Gain::Descriptor()},
        {"GainFader", PlugInId("GaF0"), kKindEffect, &GainFader::Descriptor()},
        {"GenericPlayer", PlugInId("GeP0"), kKindPlayer, &GenericPlayer::Descriptor()},
        {"HighPassButterworth", PlugInId("HPB0"), kKindEffect, &ButterworthPlugIn::HighPass()},
        {"HighPassFir64", PlugInId("HF60"), kKindEffect, &Fir64Filter::HighPass()},
        {"HighPassIir2", PlugInId("HI20"), kKindEffect, &Iir2Filter::HighPass()},
        {"HighShelfIir2", PlugInId("HS20"), kKindEffect, &Iir2Filter::HighShelf()},
        {"HwFxReturn", PlugInId("HFx0"), kKindEffect, &HwFxReturn::Descriptor()},
        {"HwGain", PlugInId("HGa0"), kKindEffect, &HwGain::Descriptor()},
        {"HwPan2D", PlugInId("HP20"), kKindEffect, &HwPan2D::Descriptor()},
        {"HwPlayer", PlugInId("HPl0"), kKindEffect, &HwPlayer::Descriptor()},
        {"Limiter1", PlugInId("Li10"), kKindEffect, &DynamicsPlugIn::Limiter()},
        {"LowPassButterworth", PlugInId("LPB0"), kKindEffect, &ButterworthPlugIn::LowPass()},
        {"LowPassFir64", PlugInId("LF60"), kKindEffect, &Fir64Filter::LowPass()},
        {"LowPassIir2", PlugInId("LI20"), kKindEffect, &Iir2Filter::LowPass()},
        {"LowShelfIir2", PlugInId("LS20"), kKindEffect, &Iir2Filter::LowShelf()},
        {"MapChannels", PlugInId("MCh0"), kKindChannelMapper, &MapChannels::Descriptor()},
        {"MatrixPanner", PlugInId("MtP0"), kKindEffect, &MatrixPanner::Descriptor()},
        {"MultiChannelGain", PlugInId("MCG0"), kKindEffect, &MultiChannelGain::Descriptor()},
        {"PacketPlayer", PlugInId("PPl0"), kKindPlayer, &PacketPlayer::Descriptor()},
        {"Pan2D1", PlugInId("Pn21"), kKindEffect, &Pan2D1::Descriptor()},
        {"Pan3D", PlugInId("Pn30"), kKindEffect, &Pan3D::Descriptor()},
        {"Pause", PlugInId("Pau0"), kKindTimeControl, &Pause::Descriptor()},
        {"PeakingIir2", PlugInId("PI20"), kKindEffect, &Iir2Filter::Peaking()},
        {"Rechannel", PlugInId("Rch0"), kKindChannelMapper, &Rechannel::Descriptor()},
        {"Resample", PlugInId("Rsp0"), kKindResampler, &Resample::Descriptor()},
        {"ResampleHQ", PlugInId("Rsh0"), kKindResampler, &ResampleHQ::Descriptor()},
        {"ReverbIR1", PlugInId("RIR1"), kKindEffect, &ReverbIR1::Descriptor()},
        {"ReverbModel1", PlugInId("RM10"), kKindEffect, &ReverbModel1::Descriptor()},
        {"Route", PlugInId("Rou0"), kKindEffect, &RoutePlugIn::Descriptor()},
        {"SampleCapture", PlugInId("Scp0"), kKindEffect, &SampleCapture::Descriptor()},
        {"SamplePlayer", PlugInId("SaP0"), kKindPlayer, &SamplePlayer::Descriptor()},
        {"Send", PlugInId("Sen0"), kKindEffect, &Send::Descriptor()},
        {"SinePlayer", PlugInId("Sin0"), kKindPlayer, &SinePlayer::Descriptor()},
        {"SndPlayer1", PlugInId("SnP1"), kKindPlayer, &SndPlayer1::Descriptor()},
        {"SubMix", PlugInId("Sub0"), kKindEffect, &SubMix::Descriptor()},
        {"TimeStretch", PlugInId("TSt0"), kKindTimeControl, &TimeStretch::Descriptor()},
        {"UserMusicArbiter", PlugInId("Uma0"), kKindEffect, &UserMusicArbiter::Descriptor()},
        {"VuMeter", PlugInId("VuM0"), kKindEffect, &VuMeter::Descriptor()},
        {"WiiRemoteSpeaker", PlugInId("Wrs0"), kKindEffect, &WiiRemoteSpeaker::Descriptor()},
    };
    return list;
}

// The texts each type ships with, taken once from the type's own records before anything is
// linked, so that linking again always gives the same pointers.
struct PsTextStore
{
    // One entry per value record of the descriptor, null where a record has no info, so that
    // positions match those in the descriptor's table.
    std::vector<const ValueInfo*> values;
    std::vector<const EventInfo*> events;
    // Its two arrays point into the vectors above, which must not grow once the block is filled.
    PlugInTextBlock block = {nullptr, nullptr, nullptr};
    // True when there is a description or at least one info that is not null.
    bool any = false;
};

uint32_t PsRecordCount(const PlugInDescriptor& d)
{
    // The value table holds the constructor, attribute and event parameter records together. A
    // type with 2 constructor values, 3 attributes and two events of 1 and 4 parameters has 10
    // records.
    uint32_t n = uint32_t(d.constructorCount) + d.attributeCount;
    for (uint32_t e = 0; e < d.eventCount; ++e)
        n += uint32_t(d.events[e].parameterCount);
    return n;
}

PsTextStore* PsTextStores()
{
    // The initialiser runs once, on the first call. That call has to come before any descriptor is
    // relinked, or the store would record the replaced texts as the shipped ones.
    static PsTextStore* stores = [] {
        // Static, because the blocks handed out by BuiltInTexts point into it for the rest of the
        // program.
        static PsTextStore all[kBuiltInPlugInCount];
        const BuiltInPlugIn* list = PsMakeBuiltIns();
        for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
        {
            const PlugInDescriptor* d = list[i].descriptor;
            // The row's store stays empty with any false, and the later rows keep their index.
            if (d == nullptr)
                continue;
            PsTextStore& s = all[i];
            const uint32_t records = PsRecordCount(*d);
            for (uint32_t k = 0; k < records; ++k)
                s.values.push_back(d->values[k].info);
            for (uint32_t e = 0; e < d->eventCount; ++e)
                s.events.push_back(d->events[e].info);
            s.block.description = d->descriptionText;
            // Taken only after the last push_back, as growing a vector can move its data. An empty
            // vector gives null, which LinkTexts reads as nothing to link.
            s.block.valueInfos = s.values.empty() ? nullptr : s.values.data();
            s.block.eventInfos = s.events.empty() ? nullptr : s.events.data();
            s.any = d->descriptionText != nullptr;
            for (const ValueInfo* v : s.values)
                s.any |= v != nullptr;
            for (const EventInfo* e : s.events)
                s.any |= e != nullptr;
        }
        return all;
    }();
    return stores;
}
} // namespace

const BuiltInPlugIn* BuiltInPlugIns()
{
    return PsMakeBuiltIns();
}

const PlugInTextBlock* LinkTexts(PlugInDescriptor& descriptor, const PlugInTextBlock* block)
{
    // Without a block the descriptor keeps the texts it has.
    if (block == nullptr)
        return nullptr;
    // Written even when it is null, so a block without a description clears the old one. The two
    // info arrays behave differently: a null array leaves the infos alone.
    descriptor.descriptionText = block->description;
    if (block->valueInfos != nullptr)
    {
        // The block carries no length of its own. Its array must hold at least this many entries,
        // in the order of the descriptor's records.
        const uint32_t records = PsRecordCount(descriptor);
        for (uint32_t k = 0; k < records; ++k)
            if (descriptor.values[k].info != block->valueInfos[k])
                descriptor.values[k].info = block->valueInfos[k];
    }
    if (block->eventInfos != nullptr)
    {
        // A type's event table may lie in read-only data: only a changed info is written.
        for (uint32_t e = 0; e < descriptor.eventCount; ++e)
            if (descriptor.events[e].info != block->eventInfos[e])
                const_cast<EventDesc*>(descriptor.events)[e].info = block->eventInfos[e];
    }
    // Handing the block back lets a caller tell a link from the null case.
    return block;
}

const PlugInTextBlock* BuiltInTexts(uint32_t id)
{
    PsTextStore* stores = PsTextStores();
    const BuiltInPlugIn* list = PsMakeBuiltIns();
    // The index found in the list also selects the store, which is why both tables must keep the
    // same order. The result is null both for an unknown id and for a type that ships without
    // texts.
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
        if (list[i].id == id && list[i].descriptor != nullptr)
            return stores[i].any ? &stores[i].block : nullptr;
    return nullptr;
}

uint32_t RegisterAudioPlugIns(PlugInRegistry* registry)
{
    if (registry == nullptr)
        return 0;
    // Completes the snapshot for all rows before the loop below writes to the first descriptor.
    PsTextStores();
    uint32_t registered = 0;
    const BuiltInPlugIn* list = PsMakeBuiltIns();
    for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
    {
        if (list[i].descriptor == nullptr)
            continue;
        // Gives the descriptor its shipped texts again, undoing an earlier link to other ones,
        // before the registry receives it. For a type without texts the block is null and nothing
        // changes.
        LinkTexts(*list[i].descriptor, BuiltInTexts(list[i].id));
        // A type the registry answers with null is left out of the count, and the loop goes on
        // with the next.
        if (registry->Register(list[i].descriptor) != nullptr)
            ++registered;
    }
    return registered;
}

bool RegisterDefaultPlugIns(System* system)
{
    if (system == nullptr)
        return false;
    PlugInRegistry* registry = system->GetPlugInRegistry();
    if (registry == nullptr)
        return false;
    // Named by id, so the set does not depend on row positions in the list. An id that matches no
    // row is passed over silently.
    static const uint32_t kDefaultIds[] = {PlugInId("Dac0"), PlugInId("Gai0"), PlugInId("HI20"), PlugInId("LI20"),
                                           PlugInId("Pn21"), PlugInId("Rch0"), PlugInId("Rsp0"), PlugInId("SaP0"),
                                           PlugInId("Sen0"), PlugInId("SnP1"), PlugInId("Sub0")};
    const BuiltInPlugIn* list = PsMakeBuiltIns();
    for (uint32_t id : kDefaultIds)
        for (uint32_t i = 0; i < kBuiltInPlugInCount; ++i)
            if (list[i].id == id && list[i].descriptor != nullptr)
                registry->Register(list[i].descriptor);
    RegisterDefaultDecoders(GetDecoderRegistry(system));
    // True means that the system and its registry were found; the individual registrations are not
    // reported.
    return true;
}

PlugIn* CreateBasicMaster()
{
    System* system = System::Instance();
    if (system == nullptr)
        return nullptr;
    // Held until the voice is built and its output started, so each return from here on has to
    // unlock first.
    Lock(system);
    PlugInRegistry* registry = system->GetPlugInRegistry();
    if (registry == nullptr)
    {
        Unlock(system);
        return nullptr;
    }
    // The specs below use the pointers that Register returns, so both types have to be registered
    // before the voice is created.
    PlugInDescriptor* subMix = registry->Register(&SubMix::Descriptor());
    PlugInDescriptor* dac = registry->Register(&Dac::Descriptor());
    if (subMix == nullptr || dac == nullptr)
    {
        Unlock(system);
        return nullptr;
    }
    ValueCell cells[8] = {};
    // Fills in the defaults first; the name is then put over cell 0. In the other order the
    // default would replace it.
    GetConstructorDefaults(*subMix, cells);
    cells[0] = ValueCell::FromText("Master");
    // The order of the specs is the order of the voice's instances: the sub mix is instance 0 and
    // feeds the Dac, instance 1.
    const PlugInSpec specs[2] = {{cells, subMix, 8}, {nullptr, dac, 0}};
    Voice* voice = CreateVoice(system, 255, 2, specs);
    if (voice == nullptr)
    {
        Unlock(system);
        return nullptr;
    }
    voice->SetName("Basic Master");
    // Publishes the sub mix as the system's master while the lock is still held.
    system->masterSubMix = voice->instances[0];
    PlugIn* output = voice->instances[1];
    ValueCell mode = ValueCell::FromFloat(3.0f);
    // The mode is set before the start event, so that the output starts with it already in place.
    PlugInEvent(output, Dac::kEventSetMode, &mode);
    ValueCell start[4] = {};
    // The start event is sent with its default parameters, read from the descriptor of the
    // instance itself.
    GetEventDefaults(*output->descriptor, Dac::kEventStart2, start);
    PlugInEvent(output, Dac::kEventStart2, start);
    Unlock(system);
    // The caller gets the Dac instance, not the voice; the sub mix can be reached through the
    // system's masterSubMix.
    return output;
}
} // namespace ko::audio::core
