#pragma once
// Level-dependent effects: Compressor1 (downward compression with a settable ratio), Expander
// (upward expansion), Limiter1 (10:1 with a fixed 50 ms attack) and DistortionClip (hard
// clipping). The first three run the shared gain computer and own a side-chain input: sends of
// other voices deliver a key into its connector, which then drives the detector (ducking).
#include <cstdint>

#include "audio/core/dynamics_gain.h"
#include "audio/core/plugin.h"
#include "audio/plugins/sub_mix.h"

namespace ko::audio::core
{
struct DynamicsPlugIn : PlugIn
{
    enum Member : uint8_t
    {
        kCompressor = 0,
        kExpander = 1,
        kLimiter = 2,
    };
    // Compressor1 and Expander; Limiter1 has threshold, release time and channel mode.
    enum ParameterIndex : uint32_t
    {
        kThreshold = 0,
        kRatio = 1,
        kAttackTime = 2,
        kReleaseTime = 3,
        kChannelMode = 4,
        kLimiterReleaseTime = 1,
        kLimiterChannelMode = 2,
    };
    enum EventIndex : uint32_t
    {
        kEventGetSubmixConnector = 0,
    };
    ValueCell values[5];
    DynamicsState dynamics;
    SubMixConnector connector;
    float applied[5]; // the attribute values of the last configuration
    float appliedRate; // 0 until the first configuration
    uint8_t member;
    uint8_t active;

    static PlugInDescriptor& Compressor();
    static PlugInDescriptor& Expander();
    static PlugInDescriptor& Limiter();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // Compressor1: threshold, ratio, attack time and release time in one command.
    static bool SetCompressor(DynamicsPlugIn* compressor, float threshold, float ratio, float attack, float release);
    // The gain computer's settings for the current attributes at rate.
    void Configure(float rate);
};

struct DistortionClip : PlugIn
{
    ValueCell values[1];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};
} // namespace ko::audio::core
