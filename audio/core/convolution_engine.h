#pragma once
// The convolution engine of the impulse-response reverb: uniformly partitioned overlap-add
// convolution in the frequency domain, one block of B samples at a time, with the work of a block
// spread over its B / 256 mix frames. The response's spectra stay in the game's loaded file, as
// 16-bit values that are brought from big-endian to host order one segment per block.
//
// Per segment and response channel the data holds one spectrum of B + 1 complex bins: a 16-byte
// header (int16 reference level first) and then 2B + 2 int16 values; the bin is value x scale /
// reference. Segment j, channel c starts (j x channels + c) x channel bytes after the first.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/dsp/convolution_helpers.h"
#include "audio/dsp/fft_fir.h"

class IAllocator;

namespace ko::audio::core
{
using FftPlan = FftSetup;
inline constexpr const char* kFftPlanTag = "FFT instance";
inline constexpr const char* kReverbIrBufferTag = "Reverb IR Buffer";
inline constexpr const char* kEnvelopeBufferTag = "Envelope Buffer";

struct FftPlanResult
{
    FftPlan* plan;
    uint32_t bytes;
};
// n = 2^(log2Size - 1) points for a transform of real samples laid as complex pairs (realInput
// false), else 2^log2Size. 0, or -1 with a null plan when the allocation fails.
int32_t CreateFftPlan(IAllocator& allocator, uint32_t log2Size, bool realInput, FftPlanResult& out);
// Bytes of the plan record for n points.
uint32_t FftPlanBytes(uint32_t n);

inline constexpr uint32_t kConvolutionSlots = 2;
inline constexpr uint32_t kConvolutionMaxSubSteps = 256; // blocks of up to 65536 samples
inline constexpr uint32_t kConvolutionMaxChannels = 8;
// Bytes of one channel's spectrum in a segment for block b (the header and 2b + 2 values).
constexpr uint32_t ConvolutionChannelBytes(uint32_t block)
{
    return 16u + (2u * block + 2u) * 2u;
}

struct ConvolutionSlot
{
    uint8_t* segments; // the first segment; null when the slot is empty
    uint32_t segmentCount; // S
    uint32_t converted;    // C: segments that take part
    uint32_t channels;     // of the response
    uint32_t channelBytes; // one channel's spectrum in a segment
    uint32_t length;       // of the response, samples
    uint32_t sampleRate;
    float scale; // of the stored values
};

struct ConvolutionEngine
{
    // The helper state: allocator, channel counts, envelopes (one stage per slot), bins and the
    // accumulators, the signal ring and the cost model.
    IrReverbState helpers;
    float* irBuffer;    // the work area: input blocks, output blocks, accumulators
    uint32_t segments;  // ring entries R
    FftPlan* plan;
    uint32_t planBytes;
    uint32_t envelopeCapacity[kConvolutionSlots];
    uint32_t minimumEnvelope;
    uint32_t frame;          // F
    uint32_t block;          // B
    uint32_t spectrumFloats; // 2B + 2
    uint32_t copyFloats;     // floats copied per spectrum
    uint32_t channelBytes;   // the data layout the engine was set up for
    float* inputBlocks[2];   // input channels x stride floats each
    float* outputBlocks[2];  // output channels x B floats each
    uint8_t fillIndex;
    uint8_t playIndex;
    uint8_t primed;
    uint32_t ringPosition; // p
    ConvolutionSlot slots[kConvolutionSlots];
    uint32_t subStep; // k
    uint32_t forwardDone;
    uint32_t macDone;
    uint32_t inverseDone;
    uint16_t schedule[kConvolutionMaxSubSteps][3]; // forward transforms, segments, inverse transforms

    // Zeroes the engine and keeps the allocator.
    void Init(IAllocator* allocator);
    void SetChannels(uint32_t inputs, uint32_t outputs);
    // Sizes and the schedule for responses of up to max(length1, length2) samples. False when a
    // size is out of range or an allocation fails; the engine is then empty.
    bool Setup(uint32_t frameSize, uint32_t blockSize, uint32_t dataBytes, uint32_t length1, uint32_t length2);
    // Grows the signal ring for a longer response with the same block and data layout; false
    // when the layout differs or the allocation fails.
    bool Prepare(uint32_t blockSize, uint32_t dataBytes, uint32_t length);
    // A response into a slot; it takes part one more segment per block from now on.
    void Load(uint32_t slot, uint8_t* firstSegment, uint32_t length, uint32_t responseChannels, float scale,
              uint32_t rate);
    void ClearSlot(uint32_t slot);
    // The slot's envelope over its segments: kind 1 linear, 2 quadratic, from level down to 0
    // over seconds at rate.
    void ComputeEnvelope(uint32_t slot, float kind, float level, float seconds, float rate);
    float EstimateCost(uint32_t length, uint32_t blockSize, uint32_t weight, uint32_t frameSize) const;
    void UpdateSchedule();
};

// Frees the work, signal and envelope buffers and the plan, and clears every count and position.
void ConvolutionReset(ConvolutionEngine& engine);
// Frees the same buffers and leaves the rest.
void ConvolutionRelease(ConvolutionEngine& engine);
uint32_t ConvolutionSetup(ConvolutionEngine& engine, uint32_t frameSize, uint32_t blockSize, uint32_t dataBytes,
                          uint32_t length1, uint32_t length2);
// False when the buffer cannot be had (the old one stays).
bool EnsureEnvelope(ConvolutionEngine& engine, uint32_t which, int32_t blockSize, int32_t length);
// One mix frame of 256 samples from input into output. A header word (big-endian) records how
// far the slot's shared data has been converted; null leaves the data as it is.
void ConvolveFrame(ConvolutionEngine& engine, const SampleBuffer& input, SampleBuffer& output,
                   uint8_t* header0, uint8_t* header1, float gain0, float gain1, const uint8_t* envelopeFlags);
} // namespace ko::audio::core
