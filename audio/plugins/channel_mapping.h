#pragma once
// Plug-ins that change how a voice's signal is spread over channels: a mono source with one gain
// per speaker, a fixed channel count by an explicit map or by the standard folds, and the
// hardware-voice panner, which does nothing here since this platform has no hardware voices.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/core/speaker_geometry.h"

namespace ko::audio::core
{
struct MatrixPanner : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kFrontLeft = 0,
        kCentre = 1,
        kFrontRight = 2,
        kRearLeft = 3,
        kRearRight = 4,
        kLfe = 5,
        kFarRearLeft = 6,
        kFarRearRight = 7,
        kParameterCount = 8,
    };
    ValueCell values[kParameterCount];
    float previousGains[kParameterCount]; // by speaker position
    uint32_t layout;                      // 0 for 2 outputs, 1 for 4, 2 for 6, 3 for 8

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

struct MapChannels : PlugIn
{
    static constexpr uint32_t kMaxChannels = 64;
    // One entry per output channel follows the instance: an input channel, or -1 for silence.
    int8_t* Map() { return reinterpret_cast<int8_t*>(this + 1); }

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

struct Rechannel : PlugIn
{
    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

struct HwPan2D : PlugIn
{
    enum ConstructorIndex : uint32_t
    {
        kFrontAngle = 0,
        kRearAngle = 1,
        kNormalizationMode = 2,
        kConstructorCount = 3,
    };
    enum ParameterIndex : uint32_t
    {
        kPanAngle = 0,
        kPanDistance = 1,
        kPanSize = 2,
        kPanTwist = 3,
        kSourceFrontAngle = 4,
        kSourceRearAngle = 5,
        kParameterCount = 6,
    };
    ValueCell values[kParameterCount];
    SpeakerGeometry geometry;
    float used[kParameterCount];
    uint32_t normalizationMode;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    static void SetDefaultFrontAngle(float degrees);
    static void SetDefaultRearAngle(float degrees);
    static void SetDefaultNormalizationMode(uint32_t mode);
};
} // namespace ko::audio::core
