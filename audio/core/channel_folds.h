#pragma once
// Changing a signal's channel count: one coded table of channel routes for the counts 1, 2, 4, 6
// and 8, the output stage's fold-down table, and the buffer utilities of the core (interleaving
// in the device's order, in-place scaling, byte swapping, decibels and cents).
#include <cstdint>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
// A route byte: bits 7..5 output channel, 4..2 input channel, 1..0 coefficient index
// (0 = 1.0, 1 = 0.707, 2 = 0.5).
constexpr uint8_t Route(uint32_t output, uint32_t input, uint32_t coefficient)
{
    return uint8_t(output << 5 | input << 2 | coefficient);
}
inline uint32_t RouteOutput(uint8_t route)
{
    return route >> 5;
}
inline uint32_t RouteInput(uint8_t route)
{
    return (route >> 2) & 7u;
}
float RouteCoefficient(uint8_t route);

struct RouteList
{
    const uint8_t* routes;
    uint32_t count;
};
// The rechannel mixer's tables: a list of routes is a first and a last index into one byte array
// (inclusive; first past last for none). The output stage's lists by count, and the lists of each
// (source, destination) pair, for counts 1 to 8; null for a count outside them.
struct RechannelRange
{
    uint8_t first;
    uint8_t last;
};
const RechannelRange* RechannelCountRange(uint32_t count);
const uint8_t* RechannelCountEntries();
const RechannelRange* RechannelPairRange(uint32_t source, uint32_t destination);
const uint8_t* RechannelPairEntries();

// The routes of (input count, output count), both in {1, 2, 4, 6, 8}; an empty list otherwise.
RouteList ChannelRoutes(uint32_t inputCount, uint32_t outputCount);
// The output stage's 8-channel master to 1, 2, 4 or 6 channels; empty for any other count.
RouteList OutputFoldRoutes(uint32_t outputCount);

// The first route into an output copies (scaled), later ones add; outputs below outputCount that
// no route reaches are zeroed.
void ApplyRoutes(float* const* outputs, const float* const* inputs, float gain, uint32_t outputCount,
                 int32_t frames, RouteList routes);
// The routes of the pair when both counts are standard; otherwise min(counts) channels copied
// one to one with the gain and the other outputs zeroed.
void FoldChannels(float* const* outputs, const float* const* inputs, float gain, uint32_t outputCount,
                  uint32_t inputCount, int32_t frames);
// Adds every route of the pair into the outputs; both counts must be standard.
void MixChannels(float* const* outputs, const float* const* inputs, float gain, uint32_t outputCount,
                 uint32_t inputCount, int32_t frames);
void MixChannelsRamped(float* const* outputs, const float* const* inputs, float startGain, float endGain,
                       uint32_t outputCount, uint32_t inputCount, int32_t frames);
// The master's 8 channels of input into output's first outputCount channels, 256 frames.
void FoldForOutput(const SampleBuffer& output, const SampleBuffer& input, uint32_t outputCount);

// frames x channels floats in the device's order (6: 0 2 1 5 3 4; 8: 0 2 1 7 5 6 3 4).
void Interleave(float* output, const SampleBuffer& planar, uint32_t channels, int32_t frames);
// In place; nothing for count <= 0.
void ScaleBuffer(float* data, float gain, int32_t count);
void ByteSwap16(uint16_t* data, int32_t count);
// Reverses the bytes of each of four 32-bit words.
void ByteSwap128(const uint8_t* input, uint8_t* output);
void StoreBigEndian16(uint8_t* at, uint16_t value);
void StoreBigEndian32(uint8_t* at, uint32_t value);

// 20 log10(x) above 0, else -1000.
float LinearToDecibels(float x);
// log10(x) * 1200 / log10(2) above 5.71785e-26, else -100000.
float RatioToCents(float x);
} // namespace ko::audio::core
