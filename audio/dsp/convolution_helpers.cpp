/*
 * Holds the bookkeeping and the inner loop of a partitioned convolution reverb. Channel counts
 * come first, because the cost estimate, the input ring and the work memory are all sized from
 * them. Setting up the first stage fixes the spectrum layout that the multiply-accumulate then
 * reads through binCount. That step blends two stored 16-bit responses and adds their product with
 * a signal spectrum to an accumulator, in a scalar form and a four-lane form.
 */
#include "audio/dsp/convolution_helpers.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

#include "audio/core/mixer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
void IrReverbState::Reset()
{
    // Nothing is freed here, so a buffer the state still holds must be released beforehand.
    IAllocator* kept = allocator;
    *this = IrReverbState{};
    allocator = kept;
}

uint32_t IrReverbState::SetChannels(uint32_t inputs, uint32_t outputs)
{
    // Only records the counts; buffers already allocated keep their size.
    inputChannels = inputs;
    outputChannels = outputs;
    return 1;
}

float IrReverbState::EstimateCost(const uint32_t partitionPair[2], uint32_t partitionSizeP, uint32_t length,
                                  uint32_t blockSize) const
{
    const float p = float(partitionSizeP);
    // P log2 P, the growth of a transform's work: 512 gives 512 * 9 = 4608.
    const float f = p * std::log(p) / std::log(2.0f);
    const float h = float(partitionPair[0] > partitionPair[1] ? partitionPair[0] : partitionPair[1]);
    const float l = float(partitionPair[0] > partitionPair[1] ? partitionPair[1] : partitionPair[0]);
    const float out = float(outputChannels);
    const float in = float(inputChannels);
    // The first term is the spectrum products, where the smaller of the pair adds only 0.41 of its
    // weight: {2, 1} counts as 2.41. The next two are transforms per output and per input. At
    // least one of the pair must be non-zero, since h divides.
    const float cost = float(length) / p * h * (1.0f + 0.41f * l / h) * 22.65f * out + 18.09f * f * out +
                       18.09f * f * in + 10.97f * p * out;
    const uint32_t blocks = partitionSizeP / blockSize;
    // A partition shorter than a block cannot be scheduled at all.
    if (blocks == 0)
        return std::numeric_limits<float>::infinity();
    // The work is spread over the blocks one partition spans, so 512 with blocks of 256 halves it.
    return cost / float(blocks);
}

bool IrReverbState::GrowSignalBuffer(uint32_t blockSize, uint32_t channels, uint32_t frames)
{
    // Enough blocks for the frames to start anywhere inside a block: 1024 frames in blocks of 256
    // need 5.
    const uint32_t blocks = (frames + blockSize - 1 + blockSize - 1) / blockSize;
    // The ring never shrinks. Only block counts are compared, so the floats per block must stay
    // the same between calls.
    if (blocks <= signalBlocks)
        return true;
    const uint32_t blockFloats = inputChannels * channels;
    const size_t bytes = size_t(blockFloats) * blocks * sizeof(float);
    auto* grown = static_cast<float*>(allocator->Allocate(uint32_t(bytes), kSignalIrBufferTag, 0, 16, 0));
    // Nothing has been changed yet, so on failure the old ring remains usable.
    if (grown == nullptr)
        return false;
    const size_t blockBytes = size_t(blockFloats) * sizeof(float);
    // The ring is split at usedBlocks and the new space opens in the gap. Growing 4 blocks to 6
    // with 3 used keeps 0 to 2, moves block 3 to 5 and clears 3 and 4.
    const uint32_t used = usedBlocks < signalBlocks ? usedBlocks : signalBlocks;
    const uint32_t rest = signalBlocks - used;
    if (signalBuffer != nullptr)
    {
        std::memcpy(grown, signalBuffer, used * blockBytes);
        // The ring's older blocks stay the last ones, so the ring order is kept.
        std::memcpy(grown + size_t(blocks - rest) * blockFloats, signalBuffer + size_t(used) * blockFloats,
                    rest * blockBytes);
        allocator->Free(signalBuffer, 0);
    }
    std::memset(grown + size_t(used) * blockFloats, 0, (blocks - rest - used) * blockBytes);
    signalBuffer = grown;
    signalBlocks = blocks;
    signalBlockFloats = blockFloats;
    return true;
}

void IrReverbState::ShapeEnvelope(uint32_t stage, float envelopeKind, float level, float stretch)
{
    float* envelope = envelopes[stage];
    const uint32_t length = envelopeLengths[stage];
    uint32_t n = length;
    // A stretch above 1 keeps the full length; otherwise it shortens the envelope. Length 100 at
    // 0.25 shapes 25 values and zeroes 75.
    if (!(stretch > 1.0f))
    {
        const long rounded = std::lrint(double(float(length) * stretch));
        n = rounded <= 0 ? 0 : (uint32_t(rounded) > length ? length : uint32_t(rounded));
    }
    uint32_t written = 0;
    if (envelopeKind == 1.0f)
    {
        // A straight fall that stops one step above zero: level 1 over 4 values gives 1, 0.75,
        // 0.5, 0.25. With n = 0 the step goes unused.
        const float step = level / float(n);
        float value = level;
        for (; written < n; ++written)
        {
            envelope[written] = value;
            value -= step;
        }
    }
    else if (envelopeKind == 2.0f)
    {
        for (; written < n; ++written)
        {
            // The squared fall drops faster at first: 1, 0.5625, 0.25, 0.0625 for the same case.
            const float rest = 1.0f - float(written) / float(n);
            envelope[written] = rest * rest * level;
        }
    }
    // For other kinds written is still 0, so the whole envelope becomes silent.
    for (uint32_t k = written; k < length; ++k)
        envelope[k] = 0.0f;
}

void IrReverbState::ClearStage(uint32_t stage)
{
    partitionCounts[stage] = 0;
    partitionLengths[stage] = 0;
    stageCounters[stage] = 0;
}

void IrReverbState::SetupStage(uint32_t blocksPerPartitionValue, uint32_t partitionSizeP, uint32_t lead,
                               float* workBase, uint32_t extra, uint32_t responseLength, uint32_t counter,
                               uint32_t stage, bool first)
{
    // Rounded up, so a response of 1000 in partitions of 256 takes 4, the last partly filled.
    partitionCounts[stage] = (responseLength + partitionSizeP - 1) / partitionSizeP;
    partitionLengths[stage] = partitionSizeP;
    stageCounters[stage] = counter;
    // Later stages record only their own counts; the layout below is shared and comes from the
    // first.
    if (!first)
        return;
    // Room for partitionSizeP + 1 complex bins. 256 gives 514 floats, and the stride rounds that
    // up to 528.
    transformLength = 2 * partitionSizeP + 2;
    stride = (transformLength + 15) & ~15u;
    outputStride = stride * outputChannels;
    partitionSize = partitionSizeP;
    blocksPerPartition = blocksPerPartitionValue;
    binCount = partitionSizeP + 1;
    // Carves consecutive areas from the caller's memory, which must hold 3 * stride + outputStride
    // + extra floats. Strides are multiples of 16 floats, so the accumulator is aligned for the
    // four-lane loop if workBase is.
    float* p = workBase;
    signalSpectra[0] = p;
    p += stride;
    signalSpectra[1] = p;
    p += stride;
    accumulator = p;
    p += outputStride;
    scratch[0] = p;
    p += stride / 2;
    scratch[1] = p;
    p += stride / 2 + extra;
    workEnd = p;
    // Signed, so a lead longer than the partition gives a negative figure. A lead of 64 in 256
    // gives 75.
    latencyPercent = float(double(int64_t(partitionSizeP) - int64_t(lead)) / double(partitionSizeP) * 100.0);
}

namespace
{
// The stored values start after the 16-byte header; its first value is the reference level.
const int16_t* StoredValues(const int16_t* stored)
{
    return stored + 8;
}
} // namespace

void SpectrumMacQ15Scalar(const IrReverbState& state, const float* signal, const int16_t* stored1,
                          const int16_t* stored2, float* accumulator, float scale1, float scale2)
{
    // The reference level divides the scale, so it must not be zero.
    const float f1 = scale1 / float(stored1[0]);
    const float f2 = scale2 / float(stored2[0]);
    const int16_t* v1 = StoredValues(stored1);
    const int16_t* v2 = StoredValues(stored2);
    // Bins are interleaved real and imaginary. Blending both responses first leaves one complex
    // product per bin, and results add to what the accumulator already holds.
    for (uint32_t k = 0; k < 2 * state.binCount; k += 2)
    {
        const float rr = float(v1[k]) * f1 + float(v2[k]) * f2;
        const float ri = float(v1[k + 1]) * f1 + float(v2[k + 1]) * f2;
        const float sr = signal[k];
        const float si = signal[k + 1];
        accumulator[k] += sr * rr - si * ri;
        accumulator[k + 1] += sr * ri + si * rr;
    }
}

void SpectrumMacQ15(const IrReverbState& state, const float* signal, const int16_t* stored1,
                    const int16_t* stored2, float* accumulator, float scale1, float scale2)
{
    if (!GlobalCpuFeatures.sse || state.binCount == 0)
    {
        SpectrumMacQ15Scalar(state, signal, stored1, stored2, accumulator, scale1, scale2);
        return;
    }
    const __m128 f1 = _mm_set1_ps(scale1 / float(stored1[0]));
    const __m128 f2 = _mm_set1_ps(scale2 / float(stored2[0]));
    // Negates the imaginary-times-imaginary part in the real lanes only.
    const __m128 signs = _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f);
    const int16_t* v1 = StoredValues(stored1);
    const int16_t* v2 = StoredValues(stored2);
    const uint32_t floats = 2 * state.binCount;
    uint32_t k = 0;
    // Two complex bins per step.
    for (; k + 4 <= floats; k += 4)
    {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v1 + k));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v2 + k));
        // Pairing each value with itself and shifting right by 16 extends the sign: -2 becomes
        // 0xFFFEFFFE, then -2 in 32 bits.
        const __m128 va = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(a, a), 16));
        const __m128 vb = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(b, b), 16));
        const __m128 r = _mm_add_ps(_mm_mul_ps(va, f1), _mm_mul_ps(vb, f2));
        const __m128 s = _mm_loadu_ps(signal + k);
        const __m128 sRe = _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 sIm = _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 1, 1));
        // Swaps real and imaginary within each bin, so the sIm product lands in the lane it
        // belongs to.
        const __m128 rSwapped = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 product = _mm_add_ps(_mm_mul_ps(sRe, r), _mm_mul_ps(_mm_mul_ps(sIm, rSwapped), signs));
        // The accumulator must be 16-byte aligned; the signal and stored values need not be.
        _mm_store_ps(accumulator + k, _mm_add_ps(_mm_load_ps(accumulator + k), product));
    }
    // An odd last bin.
    for (; k < floats; k += 2)
    {
        // 257 bins are 514 floats: the loop above handles 512 and this takes the final pair.
        const float rr = float(v1[k]) * _mm_cvtss_f32(f1) + float(v2[k]) * _mm_cvtss_f32(f2);
        const float ri = float(v1[k + 1]) * _mm_cvtss_f32(f1) + float(v2[k + 1]) * _mm_cvtss_f32(f2);
        accumulator[k] += signal[k] * rr - signal[k + 1] * ri;
        accumulator[k + 1] += signal[k] * ri + signal[k + 1] * rr;
    }
}
} // namespace ko::audio::core
