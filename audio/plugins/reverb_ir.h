#pragma once
// ReverbIR1: the reverberation of a measured or designed space by convolution with an impulse
// response that the game loaded into memory. Two slots can play at once (to cross-fade between
// spaces), each with its own gain and an optional decaying envelope.
//
// The response file starts with eight big-endian words: w0 response channels (1 to 8), w1 the
// spectrum scale (float bits), w2 unused, w3 the response length in samples, w4 its sample rate,
// w5 the block (segment) size, a power of two from 256 to 65536, w6 the cost weight of a segment,
// w7 the bytes of one channel's spectrum in a segment. At 32 the conversion word (big-endian: 1
// while nothing is converted, -n once n segments are, 0 when all are), at 48 the segments.
#include <cstdint>

#include "audio/core/convolution_engine.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
inline constexpr uint32_t kReverbFileHeaderBytes = 48;

// A response file's header words in host order and the addresses of its two data areas.
struct ReverbFileHeader
{
    uint32_t w[8];
    uint8_t* conversionWord; // the file + 32
    uint8_t* segments;       // the file + 48
};

// Checks a response file of size bytes: the header, every extent it gives against the size and
// the conversion word. False leaves header untouched.
bool ReadReverbFile(uint8_t* file, uint32_t size, ReverbFileHeader& header);

struct ReverbIR1 : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kReverb0Gain = 0,
        kReverb1Gain = 1,
        kReverb0EnvelopeType = 2,
        kReverb0EnvelopeStartLevel = 3,
        kReverb0EnvelopeLength = 4,
        kReverb1EnvelopeType = 5,
        kReverb1EnvelopeStartLevel = 6,
        kReverb1EnvelopeLength = 7,
        kParameterCount = 8,
    };
    enum EventIndex : uint32_t
    {
        kEventApplyReverb = 0,
        kEventStopReverb = 2,
    };
    // The arguments of the apply event: the file, the slot and the file's bytes in memory.
    enum ApplyArgument : uint32_t
    {
        kApplyFile = 0,
        kApplyNumber = 1,
        kApplyFileSize = 2,
    };
    enum SlotState : uint32_t
    {
        kIdle = 0,
        kApplied = 1,
        kStopRequested = 2,
        kPlaying = 3,
    };

    float maxReverbLength; // seconds
    uint32_t slotState[kConvolutionSlots];
    float cachedType[kConvolutionSlots];
    float cachedLevel[kConvolutionSlots];
    float cachedLength[kConvolutionSlots];
    uint8_t firstLoad;
    uint8_t enveloping;
    ReverbFileHeader active[kConvolutionSlots];
    ReverbFileHeader pending[kConvolutionSlots];
    ConvolutionEngine engine;
    ValueCell values[kParameterCount];
    uint32_t running;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // The commands behind the two events; false when the buffer is full. The file's size goes
    // with it, so that a file that does not hold what its header says is refused.
    static bool PostApply(ReverbIR1* reverb, uint8_t* file, float number, uint32_t size);
    static bool PostStop(ReverbIR1* reverb, float number);
    // What the commands do on the mixer side.
    void Apply(uint8_t* file, float number, uint32_t size);
    void Stop(float number);
    bool InUse(uint32_t slot) const { return slotState[slot] == kApplied || slotState[slot] == kPlaying; }
};
} // namespace ko::audio::core
