#pragma once
// A debugging tap: inserted in a voice's chain, it copies the signal passing through it into a
// 16-bit AIFF file in the user's debug-output folder and leaves the signal unchanged. Writing
// starts with EVENT_START (a plain file name) and ends with EVENT_STOP, which writes the final
// header. The file is written from the system's update, one mix frame at a time.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
inline constexpr uint32_t kAiffHeaderBytes = 82;

// The 80-bit extended form of an integer sample rate.
void EncodeAiffRate(uint32_t rate, uint8_t out[10]);
// The whole 82-byte header for frames of channels 16-bit samples.
void WriteAiffHeader(uint8_t out[kAiffHeaderBytes], uint32_t channels, uint32_t frames, uint32_t rate);

struct AiffWriter : PlugIn
{
    enum Event : uint32_t
    {
        kEventStart = 0,
        kEventStop = 1,
    };
    // Longest file name an event may give.
    static constexpr uint32_t kMaxNameLength = 128;

    TimerClient timer;
    int file; // -1 when none is open
    uint8_t* frameBuffer; // 256 frames of interleaved big-endian 16-bit samples
    uint32_t framesWritten;
    uint32_t sampleRate;
    uint8_t frameReady;
    uint8_t timerRegistered;
    uint8_t rateTaken;
    uint8_t justOpened;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static uint32_t OnQuery(PlugIn* instance);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    static void Update(void* instance, float timerStep);
    static uint32_t StartCommand(void* record);
    static uint32_t StopCommand(void* record);
    // A name the writer accepts: 1 to kMaxNameLength characters, no separator, not "." or "..".
    static bool IsPlainFileName(const char* name);

    void Finalise();
};
} // namespace ko::audio::core
