#pragma once
// Waveshaping of every channel: a soft (arctangent) or hard clip, or off.
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct Distortion : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kDrive = 0,
        kCurve = 1, // 0 soft, 2 hard, 1 and 3 off
        kParameterCount = 2,
    };
    ValueCell values[kParameterCount];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // clamp(x * (drive + 0.99999), -1, 1)
    static void HardClip(float* out, const float* in, float drive, uint32_t count);
    // atan(x * drive) / atan(drive)
    static void SoftClip(float* out, const float* in, float drive, uint32_t count);
};
} // namespace ko::audio::core
