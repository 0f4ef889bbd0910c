/*
 * Carries out the MixCore calls on one engine System, which the core owns until it is deleted.
 * Plug-in types are registered by tag first; voices are then built from registered tags, and later
 * calls reach a plug-in through its voice and its index in that voice. Attribute changes and
 * parameter commands go through the system's command buffer and take effect with its next Update,
 * so callers post them between Lock and Unlock. Null voices and indexes past a voice's plug-ins
 * are caught in one shared helper. A pointer to the newest core lets its system be found again.
 */
#include "audio/module/system_core.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/codecs/decoder_rows.h"
#include "audio/core/mixer.h"
#include "audio/core/voice.h"
#include "audio/output/dac.h"
#include "audio/plugins/channel_mapping.h"
#include "audio/plugins/delay_effects.h"
#include "audio/plugins/distortion.h"
#include "audio/plugins/dynamics_effects.h"
#include "audio/plugins/encoded_packet_player.h"
#include "audio/plugins/filters.h"
#include "audio/plugins/gain.h"
#include "audio/plugins/limiter.h"
#include "audio/plugins/meter_pause.h"
#include "audio/plugins/pan2d.h"
#include "audio/plugins/panner.h"
#include "audio/plugins/phaser.h"
#include "audio/plugins/resample.h"
#include "audio/plugins/reverb_ir.h"
#include "audio/plugins/reverb_model.h"
#include "audio/plugins/snd_player.h"
#include "audio/plugins/sub_harmoniser.h"
#include "audio/plugins/sub_mix.h"
#include "audio/plugins/tavri_player.h"
#include "core/memory/allocator.h"

using namespace ko::audio::core;

// Searches the table from front to back for the descriptor's own id. The table holds addresses and
// no copies, so what gets registered is the very descriptor the plug-in class hands out.
PlugInDescriptor* FindEnginePlugInType(uint32_t tag)
{
    static PlugInDescriptor* const types[] = {
        &Iir2Filter::BandPass(),      &DynamicsPlugIn::Compressor(), &Dac::Descriptor(),
        &DelayPlugIn::Descriptor(),   &Gain::Descriptor(),           &GainFader::Descriptor(),
        &TavriPlayer::Descriptor(),   &ButterworthPlugIn::HighPass(), &Iir2Filter::HighShelf(),
        &DynamicsPlugIn::Limiter(),   &ButterworthPlugIn::LowPass(), &Iir2Filter::LowShelf(),
        &MatrixPanner::Descriptor(),  &MultiChannelGain::Descriptor(), &Pan2D1::Descriptor(),
        &Pause::Descriptor(),         &Iir2Filter::Peaking(),        &Rechannel::Descriptor(),
        &Resample::Descriptor(),      &ReverbIR1::Descriptor(),      &ReverbModel1::Descriptor(),
        &RoutePlugIn::Descriptor(),   &Send::Descriptor(),           &SubMix::Descriptor(),
        &SndPlayer1::Descriptor(),    &VuMeter::Descriptor(),        &Distortion::Descriptor(),
        &Limiter::Descriptor(),       &EncodedPacketPlayer::Descriptor(), &Panner::Descriptor(),
        &Phaser::Descriptor(),        &SubHarmoniser::Descriptor(),
    };
    for (PlugInDescriptor* type : types)
        if (type->id == tag)
            return type;
    return nullptr;
}

namespace
{
// A CoreVoice is only another name for the engine's Voice: the pointer is the same and no wrapper
// exists, so it may be used only after this cast. Null stays null, which lets callers test it
// after the cast.
Voice* AsVoice(CoreVoice* voice) { return reinterpret_cast<Voice*>(voice); }
CoreVoice* AsCore(Voice* voice) { return reinterpret_cast<CoreVoice*>(voice); }

class SystemMixCore;
// The core constructed last, or null once that one is deleted. SystemOfMixCore compares against it
// to recognise a core by its address.
SystemMixCore* g_current = nullptr;

// The methods do not take the system's lock on their own; only Lock and the constructor do. That
// leaves it to the caller to group several calls under one lock.
class SystemMixCore final : public MixCore
{
public:
    // The game's decoder set comes with the system: the XAS row, then the TL31 Layer-III row.
    explicit SystemMixCore(System* system) : m_system(system)
    {
        g_current = this;
        // The full name is needed here and in the members below: inside the class a plain Lock
        // finds the member without parameters, and the call would not compile.
        ko::audio::core::Lock(system);
        RegisterDefaultDecoders(GetDecoderRegistry(system));
        ko::audio::core::Unlock(system);
    }
    ~SystemMixCore() override
    {
        // The core holds the system from construction on, so it is let go here. The pointer is
        // cleared only when it names this core; otherwise deleting an older core would hide a
        // newer one.
        System::Release(m_system);
        if (g_current == this)
            g_current = nullptr;
    }
    System* Engine() const { return m_system; }

    void Lock() override { ko::audio::core::Lock(m_system); }
    void Unlock() override { ko::audio::core::Unlock(m_system); }
    void SetLoadBudget(float percent) override { m_system->cpuBudgetPercent = percent; }
    // The engine's output finds its window itself; the record is only kept.
    void SetPlatformWindow(const void* window) override { m_window = window; }
    // Must come before any CreateVoice that uses the tag, since voices are built from the system's
    // registry and not from the table above. An unknown tag changes nothing, and HasDescriptor
    // then still says false.
    void RegisterDescriptor(uint32_t tag) override
    {
        PlugInRegistry* registry = m_system->GetPlugInRegistry();
        if (PlugInDescriptor* type = FindEnginePlugInType(tag); type != nullptr && registry != nullptr)
            registry->Register(type);
    }
    bool HasDescriptor(uint32_t tag) const override { return Find(tag) != nullptr; }
    // The engine has no sample readers yet (SamplePlayer's), so there is nothing to register.
    void RegisterSampleReaderFactories() override {}
    // Returns how many cells were written to out, which needs room for up to kMaxGroupValues. A
    // return of 0 covers an unregistered tag, a type with too many values and a type that takes
    // none.
    uint32_t GetInitialDefaults(uint32_t tag, AttributeValue* out) override
    {
        const PlugInDescriptor* type = Find(tag);
        if (type == nullptr || type->constructorCount > kMaxGroupValues)
            return 0;
        GetConstructorDefaults(*type, out);
        return type->constructorCount;
    }
    // Resolves the whole list before the engine is asked for anything, so one unregistered tag
    // gives null with no half-built voice to undo. The order of the list becomes the plug-in index
    // the other calls use.
    CoreVoice* CreateVoice(const CorePlugInEntry* list, uint32_t count, uint8_t priority) override
    {
        constexpr uint32_t kMaxPlugIns = 32;
        if (count == 0 || count > kMaxPlugIns)
            return nullptr;
        PlugInSpec specs[kMaxPlugIns];
        // One row for each plug-in, because the specs only point at their cells. With a single
        // shared row, all of them would see the values of the last entry.
        AttributeValue cells[kMaxPlugIns][kMaxGroupValues];
        for (uint32_t i = 0; i < count; ++i)
        {
            const PlugInDescriptor* type = Find(list[i].tag);
            if (type == nullptr || type->constructorCount > kMaxGroupValues)
                return nullptr;
            specs[i] = PlugInSpec{nullptr, type, list[i].channels};
            if (list[i].initialValues == nullptr)
                continue; // the type's own values
            // The type's defaults, with the values the entry gives in front of them.
            GetConstructorDefaults(*type, cells[i]);
            // With a type of 6 values, an entry giving 2 replaces cells 0 and 1 and leaves the
            // defaults in 2 to 5; an entry giving 9 has just its first 6 copied, so the row holds
            // what the type takes.
            const uint32_t given = std::min<uint32_t>(list[i].initialCount, type->constructorCount);
            std::copy(list[i].initialValues, list[i].initialValues + given, cells[i]);
            specs[i].constructorCells = cells[i];
        }
        // The priority byte orders the mix: sources first, then the buses, the master last.
        return AsCore(ko::audio::core::CreateVoice(m_system, priority, count, specs));
    }
    void SetVoiceName(CoreVoice* voice, const char* name) override
    {
        if (voice != nullptr)
            AsVoice(voice)->SetName(name);
    }
    void DestroyVoice(CoreVoice* voice) override
    {
        if (voice == nullptr)
            return;
        // The system keeps a bare pointer to the master's plug-in, so it is cleared before the
        // voice that holds the plug-in is released.
        if (voice == m_master)
            SetMasterSubmix(nullptr, 0);
        AsVoice(voice)->Release();
    }
    uint32_t GetDefaults(CoreVoice* voice, uint32_t plugIn, uint32_t group, AttributeValue* out) override
    {
        const PlugIn* instance = Instance(voice, plugIn);
        if (instance == nullptr || group >= instance->descriptor->eventCount)
            return 0;
        // The count is signed, so zero and negative counts are turned away before the conversion
        // to unsigned, where -1 would become 4294967295.
        const int32_t count = instance->descriptor->events[group].parameterCount;
        if (count <= 0 || count > int32_t(kMaxGroupValues))
            return 0;
        GetEventDefaults(*instance->descriptor, group, out);
        return uint32_t(count);
    }
    void OnEvent(CoreVoice* voice, uint32_t plugIn, uint32_t event, AttributeValue* values) override
    {
        if (PlugIn* instance = Instance(voice, plugIn))
            PlugInEvent(instance, event, values);
    }
    // GetAttribute keeps giving the old value until the next Update has run the change. An index
    // at or past attributeCount puts nothing in the buffer.
    void SetAttribute(CoreVoice* voice, uint32_t plugIn, uint32_t index, float value) override
    {
        PlugIn* instance = Instance(voice, plugIn);
        if (instance != nullptr && index < instance->descriptor->attributeCount)
            ko::audio::core::SetAttribute(instance, int32_t(index), value);
    }
    // A missing plug-in or attribute reads as 0, which a caller can't tell from an attribute that
    // really is 0.
    float GetAttribute(CoreVoice* voice, uint32_t plugIn, uint32_t index) override
    {
        float value = 0.0f;
        const PlugIn* instance = Instance(voice, plugIn);
        if (instance != nullptr && index < instance->descriptor->attributeCount)
            GetAttributeFloat(instance, index, &value);
        return value;
    }
    void PostCommand(CoreVoice* voice, uint32_t plugIn, CoreCommand command, const float* v, uint32_t count) override;
    // These defaults belong to the Pan2D1 type and not to this system: they hold for panners made
    // afterwards with the type's values, and they outlast the core.
    void SetPan2DSpeakerAngles(float front, float rear, float farRear) override
    {
        Pan2D1::SetDefaultFrontAngle(front);
        Pan2D1::SetDefaultRearAngle(rear);
        Pan2D1::SetDefaultFarRearAngle(farRear);
    }
    // Voice, index and the system's pointer change together, so they always name the same plug-in.
    // A null voice or an index past its plug-ins clears all three, which is how DestroyVoice drops
    // the master.
    void SetMasterSubmix(CoreVoice* voice, uint32_t plugIn) override
    {
        PlugIn* instance = Instance(voice, plugIn);
        m_master = instance != nullptr ? voice : nullptr;
        m_masterPlugIn = instance != nullptr ? plugIn : 0;
        m_system->masterSubMix = instance;
    }
    CoreVoice* GetMasterSubmixVoice() const override { return m_master; }
    uint32_t GetMasterSubmixPlugIn() const override { return m_masterPlugIn; }
    // An Update raises this by one and brings the write offset below back to 0 once the posted
    // commands have run.
    uint32_t ExecutedBatchCount() const override { return m_system->GetUpdateCounter(); }
    uint32_t CommandWriteOffset() const override { return m_system->commandBuffer.WriteOffset(); }

    const void* Window() const { return m_window; }

private:
    const PlugInDescriptor* Find(uint32_t tag) const
    {
        return m_system->plugInRegistry != nullptr ? m_system->plugInRegistry->Find(tag) : nullptr;
    }
    // The gate for calls that name a plug-in: in a voice of five plug-ins, indexes 0 to 4 give an
    // instance and 5 gives null.
    static PlugIn* Instance(CoreVoice* voice, uint32_t plugIn)
    {
        Voice* v = AsVoice(voice);
        return v != nullptr && plugIn < v->plugInCount ? v->instances[plugIn] : nullptr;
    }

    System* m_system;
    const void* m_window = nullptr;
    CoreVoice* m_master = nullptr;
    uint32_t m_masterPlugIn = 0;
};

// The plug-in at plugIn when it is of that type, else null.
template <class T> T* As(PlugIn* instance, uint32_t tag)
{
    // The cast itself checks nothing, so the tag passed in must be one that belongs to T. It can't
    // be derived from T, because Iir2Filter serves several tags.
    return instance != nullptr && instance->descriptor->id == tag ? static_cast<T*>(instance) : nullptr;
}

// The values are read by position and their meaning depends on the command. A command is dropped
// without notice when the plug-in has another type's tag or too few values come with it.
void SystemMixCore::PostCommand(CoreVoice* voice, uint32_t plugIn, CoreCommand command, const float* v,
                                uint32_t count)
{
    PlugIn* instance = Instance(voice, plugIn);
    if (instance == nullptr || v == nullptr)
        return;
    // Surplus values are ignored, but a single missing one drops the whole command, so a plug-in
    // is not left with half of its parameters changed.
    auto needs = [&](uint32_t n) { return count >= n; };
    switch (command)
    {
    case CoreCommand::Compressor1:
        if (auto* c = As<DynamicsPlugIn>(instance, PlugInId("Co10")); c != nullptr && needs(4))
            DynamicsPlugIn::SetCompressor(c, v[0], v[1], v[2], v[3]);
        return;
    case CoreCommand::Panner:
        if (As<Panner>(instance, PlugInId("PNNR")) != nullptr && needs(Panner::kParameterCount))
        {
            float values[Panner::kParameterCount];
            std::copy(v, v + Panner::kParameterCount, values);
            Panner::PostSetParameters(instance, m_system, values);
        }
        return;
    case CoreCommand::HighShelf:
        // Both shelves use SetShelf with the same two values; the tag check is what keeps this
        // command away from a low shelf.
        if (auto* f = As<Iir2Filter>(instance, PlugInId("HS20")); f != nullptr && needs(2))
            Iir2Filter::SetShelf(f, v[0], v[1]);
        return;
    case CoreCommand::LowShelf:
        if (auto* f = As<Iir2Filter>(instance, PlugInId("LS20")); f != nullptr && needs(2))
            Iir2Filter::SetShelf(f, v[0], v[1]);
        return;
    case CoreCommand::Peaking:
        if (auto* f = As<Iir2Filter>(instance, PlugInId("PI20")); f != nullptr && needs(3))
            Iir2Filter::SetPeaking(f, v[0], v[1], v[2]);
        return;
    case CoreCommand::MultiChannelGain:
        if (auto* g = As<MultiChannelGain>(instance, PlugInId("MCG0")); g != nullptr && needs(MultiChannelGain::kParameterCount))
        {
            float gains[MultiChannelGain::kParameterCount];
            std::copy(v, v + MultiChannelGain::kParameterCount, gains);
            MultiChannelGain::PostSetAll(g, gains);
        }
        return;
    case CoreCommand::Limiter:
        // The fifth value is a whole number carried as a float; the conversion cuts off any
        // fraction, so 1.0 and 1.9 both give 1.
        if (As<Limiter>(instance, PlugInId("PML0")) != nullptr && needs(5))
            Limiter::PostSetParameters(instance, m_system, v[0], v[1], v[2], v[3], int32_t(v[4]));
        return;
    case CoreCommand::Pan2DThree:
        if (auto* p = As<Pan2D1>(instance, PlugInId("Pn21")); p != nullptr && needs(3))
            Pan2D1::SetPanAngleDistanceLfe(p, v[0], v[1], v[2]);
        return;
    case CoreCommand::Pan2DFour:
        // Same plug-in type as the three-value command, with the LFE pass-through level as the
        // fourth value.
        if (auto* p = As<Pan2D1>(instance, PlugInId("Pn21")); p != nullptr && needs(4))
            Pan2D1::SetPanAngleDistanceLfeLevels(p, v[0], v[1], v[2], v[3]);
        return;
    case CoreCommand::DelayTwo:
        if (auto* d = As<DelayPlugIn>(instance, PlugInId("Del0")); d != nullptr && needs(2))
            DelayPlugIn::Set(d, v[0], v[1]);
        return;
    case CoreCommand::Phaser:
        if (As<Phaser>(instance, PlugInId("PHSR")) != nullptr && needs(5))
            Phaser::PostSetParameters(instance, m_system, v[0], v[1], v[2], v[3], v[4]);
        return;
    case CoreCommand::TavriRpm:
        if (As<TavriPlayer>(instance, PlugInId("Tvr0")) != nullptr && needs(2))
            TavriPlayer::PostSetRpm(instance, m_system, v[0], v[1]);
        return;
    case CoreCommand::Pause:
        if (auto* p = As<Pause>(instance, PlugInId("Pau0")); p != nullptr && needs(1))
            Pause::PostSetPauseControl(p, v[0]);
        return;
    }
}
} // namespace

// The allocator arrives as void* and is cast straight back, so the caller must pass the address of
// the IAllocator itself, not of some other base of the same object.
MixCore* CreateSystemMixCore(void* allocator, uint32_t commandBufferBytes)
{
    if (allocator == nullptr)
        return nullptr;
    System* system = System::Create(static_cast<IAllocator*>(allocator), commandBufferBytes);
    if (system == nullptr)
        return nullptr;
    auto* core = new (std::nothrow) SystemMixCore(system);
    // Until a core exists nothing else holds the system, so it has to be released here. The
    // nothrow form of new makes this branch reachable.
    if (core == nullptr)
        System::Release(system);
    return core;
}

// MixCore's destructor is virtual, so this runs the one above and releases the system; a null core
// is allowed and does nothing.
void ReleaseSystemMixCore(MixCore* core) { delete core; }

System* SystemOfMixCore(MixCore* core)
{
    // Only addresses are compared and core itself is never read, so a core of another class can be
    // passed. The answer comes from the newest core.
    return core != nullptr && core == g_current ? g_current->Engine() : nullptr;
}
