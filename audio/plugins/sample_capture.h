#pragma once
// A tap that copies what passes through a voice to a client callback, as 16-bit little-endian
// interleaved samples at a chosen rate and channel count. The signal passes unchanged; the
// bytes of the latest mix frame are handed over from the system's update.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
using SampleCaptureCallback = void (*)(void* buffer, uint32_t bytes, void* userData);

struct SampleCapture : PlugIn
{
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kMaxStep = 0x40000;
    enum Event : uint32_t
    {
        kEventStart = 0,
        kEventStop = 1,
    };
    enum StartParam : uint32_t
    {
        kStartSampleRate = 0,
        kStartChannels,
        kStartFormat,
        kStartCallback,
        kStartUserData,
        kStartParamCount,
    };

    ValueCell attributeValues[1]; // is recording
    TimerClient timer;
    float captureRate;
    uint32_t captureChannels;
    uint32_t format;
    SampleCaptureCallback callback; // non-null while recording
    void* userData;
    float lastRatio;
    uint32_t step; // 16.16
    uint32_t phase;
    uint32_t framesPerMix;
    uint8_t* buffer;
    uint32_t bufferSize;
    uint32_t capacity;
    uint32_t bytesCaptured;
    uint8_t bytesPerSample;
    uint8_t historyFrames;
    uint8_t timerRegistered;
    float history[kMaxChannels]; // the last input frame, for the interpolation

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static uint32_t OnQuery(PlugIn* instance);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    static void Deliver(void* instance, float timerStep);

    void Start(float rate, uint32_t channels, uint32_t sampleFormat, SampleCaptureCallback function, void* user);
    void Stop();
};
} // namespace ko::audio::core
