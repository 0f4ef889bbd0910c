#pragma once
// A player of a full-scale sine wave at the frequency of its attribute, from a start time on.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct SinePlayer : PlugIn
{
    enum Event : uint32_t
    {
        kEventPlay = 0,
        kEventStop = 1,
    };
    static constexpr float kTwoPi = 6.2831854820251465f;

    ValueCell attributeValues[1]; // the frequency
    double startTime;
    float phase; // radians, 0 <= phase < 2 pi
    uint8_t playing;
    uint32_t framesRequested;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // One mix frame into the output; Process hands what it made on to the chain.
    static uint32_t Produce(PlugIn* instance, mixer::Mixer* mixer);
    static uint32_t PlayCommand(void* record);
    static uint32_t StopCommand(void* record);
};
} // namespace ko::audio::core
