#pragma once
// Half-wave rectification of a mono signal, capped at 1e8.
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct SubHarmoniser : PlugIn
{
    static constexpr uint32_t kParameterCount = 1; // held, not read
    ValueCell values[kParameterCount];
    uint32_t words[2];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};
} // namespace ko::audio::core
