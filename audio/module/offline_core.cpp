/*
 * Implements MixCore as bookkeeping alone. CreateVoice makes a fixed-size record and hands it out
 * as an opaque CoreVoice pointer, which the event and attribute calls cast back and check against
 * the voice's plug-in count. The core owns the records until its destructor runs, so voice and
 * connector pointers stay valid after DestroyVoice. Lock does nothing, and Unlock only advances
 * the count that ExecutedBatchCount reports.
 */
#include "audio/module/offline_core.h"

#include <new>
#include <vector>

#include "platform/virtual_memory.h"

namespace
{
// Room for 16 plug-ins with 8 attributes each. The connector bytes carry no data: what counts is
// that each plug-in has an address of its own.
struct OfflineVoice
{
    uint32_t tags[16] = {};
    float attributes[16][8] = {};
    uint8_t connectors[16] = {};
    uint32_t count = 0;
};

// The casts only change the pointer's type, so AsOffline may be given nothing but null or a
// pointer that CreateVoice returned.
CoreVoice* AsCore(OfflineVoice* v) { return reinterpret_cast<CoreVoice*>(v); }
OfflineVoice* AsOffline(CoreVoice* v) { return reinterpret_cast<OfflineVoice*>(v); }

class OfflineMixCore final : public MixCore
{
public:
    ~OfflineMixCore() override
    {
        // The size must match the one CreateVoice allocated. No destructor is called on the
        // record, which is fine while it holds only plain numbers and arrays.
        for (OfflineVoice* v : m_voices)
            platform::Release(v, sizeof(OfflineVoice));
    }
    void Lock() override {}
    // What was written under the lock counts as run once it is let go.
    void Unlock() override { ++m_batches; }
    void SetLoadBudget(float) override {}
    void SetPlatformWindow(const void*) override {}
    void RegisterDescriptor(uint32_t tag) override
    {
        // Registering a tag again leaves a single entry.
        if (!HasDescriptor(tag))
            m_descriptors.push_back(tag);
    }
    bool HasDescriptor(uint32_t tag) const override
    {
        for (uint32_t t : m_descriptors)
            if (t == tag)
                return true;
        return false;
    }
    void RegisterSampleReaderFactories() override {}
    uint32_t GetInitialDefaults(uint32_t, AttributeValue*) override { return 0; }
    CoreVoice* CreateVoice(const CorePlugInEntry* list, uint32_t count, uint8_t) override
    {
        // Guards the 16-element arrays: 16 plug-ins fit, while 17 give null before anything is
        // allocated.
        if (count > 16)
            return nullptr;
        // Connectors travel in 32-bit values, so the records live in low memory.
        void* place = platform::AllocateLow(sizeof(OfflineVoice));
        if (place == nullptr)
            return nullptr;
        // Placement new runs the field initialisers, so an attribute reads 0.0 until it is set.
        auto* voice = new (place) OfflineVoice();
        voice->count = count;
        for (uint32_t i = 0; i < count; ++i)
            voice->tags[i] = list[i].tag;
        m_voices.push_back(voice);
        return AsCore(voice);
    }
    void SetVoiceName(CoreVoice*, const char*) override {}
    // Destruction is a command the mixer side runs; here the record stays until the system goes.
    void DestroyVoice(CoreVoice*) override {}
    uint32_t GetDefaults(CoreVoice*, uint32_t, uint32_t, AttributeValue*) override { return 0; }
    void OnEvent(CoreVoice* voice, uint32_t plugIn, uint32_t event, AttributeValue* values) override
    {
        OfflineVoice* v = AsOffline(voice);
        // Other events leave values untouched. A null voice or a plug-in index at or past count is
        // answered with a null connector.
        if (event == CoreEvent::GetConnector)
            values[0] = v != nullptr && plugIn < v->count ? AttributeValue::FromPointer(&v->connectors[plugIn])
                                                          : AttributeValue::FromPointer(nullptr);
    }
    void SetAttribute(CoreVoice* voice, uint32_t plugIn, uint32_t index, float value) override
    {
        OfflineVoice* v = AsOffline(voice);
        // For a voice of 3 plug-ins, a write to plug-in 3 or to attribute 8 is dropped, and
        // GetAttribute answers 0.0 for the same indices.
        if (v != nullptr && plugIn < v->count && index < 8)
            v->attributes[plugIn][index] = value;
    }
    float GetAttribute(CoreVoice* voice, uint32_t plugIn, uint32_t index) override
    {
        OfflineVoice* v = AsOffline(voice);
        return v != nullptr && plugIn < v->count && index < 8 ? v->attributes[plugIn][index] : 0.0f;
    }
    void PostCommand(CoreVoice*, uint32_t, CoreCommand, const float*, uint32_t) override {}
    void SetPan2DSpeakerAngles(float, float, float) override {}
    void SetMasterSubmix(CoreVoice* voice, uint32_t plugIn) override
    {
        m_master = voice;
        m_masterPlugIn = plugIn;
    }
    CoreVoice* GetMasterSubmixVoice() const override { return m_master; }
    uint32_t GetMasterSubmixPlugIn() const override { return m_masterPlugIn; }
    uint32_t ExecutedBatchCount() const override { return m_batches; }
    uint32_t CommandWriteOffset() const override { return 0; }

private:
    std::vector<uint32_t> m_descriptors;
    std::vector<OfflineVoice*> m_voices;
    CoreVoice* m_master = nullptr;
    uint32_t m_masterPlugIn = 0;
    uint32_t m_batches = 0;
};
} // namespace

// Neither argument is used; the core comes from plain new, so it has to be ended by the delete in
// ReleaseOfflineMixCore.
MixCore* CreateOfflineMixCore(void*, uint32_t) { return new OfflineMixCore(); }

// The virtual destructor takes the delete to OfflineMixCore, which frees the voices as well. Null
// is allowed.
void ReleaseOfflineMixCore(MixCore* core) { delete core; }
