#pragma once
// The records every audio-core kernel and plug-in meets on the mixer side: the sample-buffer
// descriptor, the mixer context of one mix job, the voice fields and voice table the load
// governor reads, and the processor-features record that chooses the kernels' vector paths.
// The system and the voice carry only the fields the kernels read; their owners add the rest in
// place, in the order kept here.
#include <cstddef>
#include <cstdint>

#include "audio/core/command_buffer.h"

namespace ko::audio::core
{
class System;

// The processor's vector units, 1 when present. One global instance, filled before any audio
// runs (its constructor zeroes both bytes and detects; audio/dsp/cpu_features.cpp). sse chooses
// the kernels' vector paths, sse2 the resampler's.
struct CpuFeatures
{
    CpuFeatures();
    uint8_t sse;
    uint8_t sse2;
};
static_assert(sizeof(CpuFeatures) == 2);
extern CpuFeatures GlobalCpuFeatures;

// A block of float samples, channel after channel: channel c of frame f is at
// samples[c * stride + f].
struct SampleBuffer
{
    System* owner = nullptr;
    float* samples = nullptr;
    uint16_t firstFrame = 0; // the first frame, or the frames filled in a decoder's buffer
    uint16_t stride = 0;     // 256 in the mix, 1024 for decoder output
    uint32_t channelCount = 0;

    float* Channel(uint32_t c) const { return samples + size_t(c) * stride; }
};

// The first fields of a voice: its cost over the last three mix frames, in the load average's
// layout (first, so the cost is the voice's first word), then what voice stealing compares.
struct Voice
{
    float averageCost = 51200.0f;
    float previousCosts[2] = {51200.0f, 51200.0f};
    uint32_t olderCost = 0;
    uint32_t creationStamp = 0; // the rank: the system's update counter when the voice was built
    float priority = 100.0f;
    uint8_t state = 0; // 2 = stopped, never chosen again
};
inline constexpr uint8_t kVoiceStateStopped = 2;

// One entry of the voice table, the order of mixing.
struct VoiceNode
{
    Voice* voice;
    uint32_t blockSize;
};

// What the kernels read of the audio system.
class System
{
public:
    float cyclesPerSecond = 1.0f; // measured by the load governor once a second
    float sampleRate = 0.0f;
    float cpuBudgetPercent = 90.0f; // the governor acts only below 100
    uint32_t maxBufferChannels = 64;
    uint32_t updateCounter = 1; // the voices' rank wraps at it
    VoiceNode* voiceNodes = nullptr;
    uint16_t voiceNodeCount = 0;
    CommandBuffer commandBuffer;
};

// What a mix job is given: the fields the mix and the plug-ins read.
struct MixJobParameters
{
    double frameTime = 0.0;
    float outputSampleRate = 0.0f;
};

namespace mixer
{
// The mixer context of one mix job (the "mix context"): a plug-in's process function reads the
// input buffer and writes the output buffer, and a plug-in that writes the output exchanges the
// two so that its result becomes the next stage's input.
struct Mixer
{
    float* bufferData[3] = {};
    SampleBuffer* bufferDescriptors[3] = {};
    uint8_t* scratchEnd = nullptr;
    uint8_t* scratchStart = nullptr;
    uint8_t* scratchCurrent = nullptr;
    double time = 0.0; // of the sub-block being produced, in seconds
    System* system = nullptr;
    SampleBuffer* input = nullptr;
    SampleBuffer* output = nullptr;
    SampleBuffer* spare = nullptr; // the assembly buffer
    const MixJobParameters* jobParameters = nullptr;
    uint32_t cycles = 0;
    uint32_t framesProduced = 0;
    float producedRate = 0.0f;
    float rateRatio = 1.0f;
    uint8_t channelCount = 0;

    // The sample rate of the mix's output format.
    float OutputRate() const { return jobParameters->outputSampleRate; }

    void ExchangeBuffers()
    {
        SampleBuffer* t = input;
        input = output;
        output = t;
    }
};
} // namespace mixer

// Frames in one mixer block.
inline constexpr uint32_t kMixBlockFrames = 256;
} // namespace ko::audio::core
