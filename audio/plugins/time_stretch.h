#pragma once
// Lengthens or shortens a voice's signal without changing its pitch: it finds a lag at which the
// signal resembles itself and repeats or cuts one lag's worth at a time, joining the pieces with
// linear cross-fades. Tuned for speech at ratios of 0.75 to 1.5; at a ratio of 1 it passes the
// signal through.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
struct TimeStretch : PlugIn
{
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kJoinFrames = 16;
    enum ConstructorIndex : uint32_t
    {
        kWindowSize = 0,
        kMultiChannelMode = 1,
        kEfficiency = 2,
        kConstructorCount = 3,
    };
    enum Mode : uint32_t
    {
        kIndependentChannels = 0,
        kCombinedChannels = 1,
    };
    enum State : uint32_t
    {
        kPassThrough = 0,
        kStretching = 1,
        kReturning = 2,
        kDraining = 3,
    };
    struct Channel
    {
        float error;    // frames
        float* input;   // 2N frames and a mix frame: the current window, then the next
        float* staging; // output waiting to go
        int32_t lag;
        int32_t pending;
        int32_t readOffset;
    };

    ValueCell values[1]; // stretch ratio
    uint8_t* block;
    float* combined; // 2N frames, the sum of the channels, in combined mode
    float ratio;
    float lastSeen;
    float windowMs;
    uint32_t channels;
    uint32_t mode;
    uint32_t windowFrames; // N
    uint32_t threeN;
    uint32_t step;
    uint32_t buffered;
    uint32_t wanted;
    uint32_t asked;
    int32_t smallestPending;
    uint32_t state;
    uint8_t windowIndex;
    Channel channel[kMaxChannels];

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static int32_t Pull(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

// The window in frames: rate x milliseconds / 1000, truncated, then to the nearest multiple of 8
// (remainders 5 to 7 round up).
uint32_t TimeStretchWindowFrames(float rate, float milliseconds);
// The lag in [N/2, N) at which x (2N frames) best resembles itself, searched every step frames
// and then refined.
int32_t TimeStretchFindLag(const float* x, uint32_t n, uint32_t step);
} // namespace ko::audio::core
