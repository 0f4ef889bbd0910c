#pragma once
// What the game audio module asks of the audio core: voices built from plug-in lists, events sent
// at once under the lock, attribute changes and parameter posts queued into the command buffer.
// The module reaches a plug-in as (core voice, index in its chain). Tests put a recording core in
// its place.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/core/value_cell.h"

struct CoreVoice;

using ko::audio::core::AttributeValue;
using ko::audio::core::PlugInId;

// One plug-in of a chain to be built: its type by tag, its initialisation values (null for the
// type's own) and its channel count.
struct CorePlugInEntry
{
    const AttributeValue* initialValues;
    uint32_t initialCount;
    uint32_t tag;
    uint8_t channels;
};

// The core's event numbers.
namespace CoreEvent
{
inline constexpr uint32_t GetConnector = 0;
inline constexpr uint32_t SetMode = 1;
inline constexpr uint32_t SetDestination = 2;
inline constexpr uint32_t Start = 4;
inline constexpr uint32_t Stop = 5;
} // namespace CoreEvent

// The default-value groups a caller fetches before an event (initialisation values are their own).
namespace CoreValueGroup
{
inline constexpr uint32_t GetConnector = 0;
inline constexpr uint32_t SetMode = 1;
inline constexpr uint32_t SetDestination = 2;
inline constexpr uint32_t Start = 4;
} // namespace CoreValueGroup

// Plug-in specific parameter commands, each one record in the command buffer.
enum class CoreCommand : uint32_t
{
    Compressor1,      // threshold, ratio, attack, release
    Panner,           // seven speaker gains, LFE, lateral scale, front and rear angle
    HighShelf,        // frequency, gain
    Peaking,          // frequency, gain, Q
    LowShelf,         // frequency, gain
    MultiChannelGain, // eight gains in the plug-in's channel order
    Limiter,          // threshold, slope, attack ms, release ms, mode
    Pan2DThree,       // azimuth, second, third
    Pan2DFour,        // four values
    DelayTwo,         // two values
    Phaser,           // depth, rate, mix, fourth, centre
    TavriRpm,         // rpm, jitter
    Pause,            // 1.0 on, 0.0 off
};

class MixCore
{
public:
    static constexpr uint32_t kMaxGroupValues = 16;

    virtual ~MixCore() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void SetLoadBudget(float percent) = 0;
    virtual void SetPlatformWindow(const void* window) = 0;
    virtual void RegisterDescriptor(uint32_t tag) = 0;
    virtual bool HasDescriptor(uint32_t tag) const = 0;
    virtual void RegisterSampleReaderFactories() = 0;
    // A type's initialisation defaults (at most kMaxGroupValues); returns the count.
    virtual uint32_t GetInitialDefaults(uint32_t tag, AttributeValue* out) = 0;
    // Null when the core cannot build the voice.
    virtual CoreVoice* CreateVoice(const CorePlugInEntry* list, uint32_t count, uint8_t priority) = 0;
    virtual void SetVoiceName(CoreVoice* voice, const char* name) = 0;
    virtual void DestroyVoice(CoreVoice* voice) = 0;
    // The plug-in's defaults of one group into out (at most kMaxGroupValues); returns the count.
    virtual uint32_t GetDefaults(CoreVoice* voice, uint32_t plugIn, uint32_t group, AttributeValue* out) = 0;
    virtual void OnEvent(CoreVoice* voice, uint32_t plugIn, uint32_t event, AttributeValue* values) = 0;
    virtual void SetAttribute(CoreVoice* voice, uint32_t plugIn, uint32_t index, float value) = 0;
    virtual float GetAttribute(CoreVoice* voice, uint32_t plugIn, uint32_t index) = 0;
    virtual void PostCommand(CoreVoice* voice, uint32_t plugIn, CoreCommand command, const float* values,
                             uint32_t count) = 0;
    // The Pan2D1 type's process-wide speaker angles in degrees.
    virtual void SetPan2DSpeakerAngles(float front, float rear, float farRear) = 0;
    virtual void SetMasterSubmix(CoreVoice* voice, uint32_t plugIn) = 0;
    virtual CoreVoice* GetMasterSubmixVoice() const = 0;
    virtual uint32_t GetMasterSubmixPlugIn() const = 0;
    // The count of command batches the mixer side has executed.
    virtual uint32_t ExecutedBatchCount() const = 0;
    // The bytes of the command buffer written and not yet executed.
    virtual uint32_t CommandWriteOffset() const = 0;

    // True when a batch after the one whose count was stamped has run.
    bool HasRunBatchAfter(uint32_t stamp) const { return int32_t(ExecutedBatchCount() - stamp) > 0; }

    // The one audio system of the process (null until the module creates it).
    static MixCore* Instance() { return s_instance; }
    static void SetInstance(MixCore* core) { s_instance = core; }

    // The connector event 0 returns of a plug-in.
    void* GetConnector(CoreVoice* voice, uint32_t plugIn);
    // The Send at plugIn sends to target (0 disconnects): event 2 with its group-2 defaults.
    void SetSendDestination(CoreVoice* voice, uint32_t plugIn, void* target);

private:
    static inline MixCore* s_instance = nullptr;
};

inline void* MixCore::GetConnector(CoreVoice* voice, uint32_t plugIn)
{
    AttributeValue values[kMaxGroupValues] = {};
    GetDefaults(voice, plugIn, CoreValueGroup::GetConnector, values);
    OnEvent(voice, plugIn, CoreEvent::GetConnector, values);
    return values[0].AsPointer();
}

inline void MixCore::SetSendDestination(CoreVoice* voice, uint32_t plugIn, void* target)
{
    AttributeValue values[kMaxGroupValues] = {};
    GetDefaults(voice, plugIn, CoreValueGroup::SetDestination, values);
    values[0] = AttributeValue::FromPointer(target);
    OnEvent(voice, plugIn, CoreEvent::SetDestination, values);
}
