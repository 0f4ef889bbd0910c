#pragma once
// Helpers of the impulse-response reverb: its reset, the growth of the partitioned signal ring,
// the cost model that chooses the partition layout, the set-up of one partition stage, the
// shaping of the response tail and the spectrum multiply-accumulate with 16-bit stored spectra.
#include <cstdint>

class IAllocator;

namespace ko::audio::core
{
inline constexpr uint32_t kIrMaxStages = 8;
inline constexpr const char* kSignalIrBufferTag = "Signal IR Buffer";

struct IrReverbState
{
    IAllocator* allocator;
    uint32_t inputChannels;
    uint32_t outputChannels;
    float* signalBuffer;
    uint32_t signalBlocks;
    uint32_t usedBlocks;
    uint32_t signalBlockFloats; // floats of one block of the ring, all input channels
    // Per stage.
    uint32_t partitionCounts[kIrMaxStages];
    uint32_t partitionLengths[kIrMaxStages];
    uint32_t stageCounters[kIrMaxStages];
    float* envelopes[kIrMaxStages];
    uint32_t envelopeLengths[kIrMaxStages];
    // The current stage's layout.
    uint32_t transformLength; // 2P + 2 floats
    uint32_t stride;          // transformLength rounded up to a multiple of 16
    uint32_t outputStride;    // stride * output channels
    uint32_t partitionSize;
    uint32_t blocksPerPartition;
    uint32_t binCount; // complex bins of one partition's spectrum
    float* signalSpectra[2];
    float* accumulator;
    float* scratch[2]; // half a stride each
    float latencyPercent;
    float* workEnd;

    void Reset();
    uint32_t SetChannels(uint32_t inputs, uint32_t outputs);
    float EstimateCost(const uint32_t partitionPair[2], uint32_t partitionSizeP, uint32_t length,
                       uint32_t blockSize) const;
    // False when the allocation failed; the old ring is kept then.
    bool GrowSignalBuffer(uint32_t blockSize, uint32_t channels, uint32_t frames);
    void ShapeEnvelope(uint32_t stage, float envelopeKind, float level, float stretch);
    void ClearStage(uint32_t stage);
    void SetupStage(uint32_t blocksPerPartitionValue, uint32_t partitionSizeP, uint32_t lead, float* workBase,
                    uint32_t extra, uint32_t responseLength, uint32_t counter, uint32_t stage, bool first);
};

// accumulator += signal x response over the state's bins, the response rebuilt from two arrays
// of 16-bit values (each behind a 16-byte header whose first value is its reference level) as
// value * (scale / reference) summed over both. The accumulator is 16-byte aligned.
void SpectrumMacQ15(const IrReverbState& state, const float* signal, const int16_t* stored1,
                    const int16_t* stored2, float* accumulator, float scale1, float scale2);
void SpectrumMacQ15Scalar(const IrReverbState& state, const float* signal, const int16_t* stored1,
                          const int16_t* stored2, float* accumulator, float scale1, float scale2);
} // namespace ko::audio::core
