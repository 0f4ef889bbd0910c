/*
 * Converts planar audio between channel counts by walking lists of route bytes, each naming an
 * output, an input and a coefficient. The lists are packed on first use into two byte arrays with
 * index ranges, and the lookup functions hand out pointers into those arrays. Folding overwrites
 * the outputs and mixing adds to them, both from the same pair table, while the output stage has
 * lists of its own. The remaining functions interleave, scale, swap bytes and convert levels
 * without touching the tables.
 */
#include "audio/core/channel_folds.h"

#include <cmath>
#include <cstring>

#include "audio/dsp/gain_kernels.h"
#include "audio/dsp/node_collection.h"

namespace ko::audio::core
{
namespace
{
// Leaving out c selects coefficient index 0, so the input passes at 1.0. R(1, 2, kHalfPower) packs
// to 1 << 5 | 2 << 2 | 1 = 41.
constexpr uint8_t R(uint32_t o, uint32_t i, uint32_t c = 0)
{
    return Route(o, i, c);
}
constexpr uint32_t kHalfPower = 1; // 0.707
constexpr uint32_t kHalf = 2;      // 0.5

// Every pair's routes, in the order they are applied.
const uint8_t k1To1[] = {R(0, 0)};
const uint8_t k1To2[] = {R(0, 0, kHalfPower), R(1, 0, kHalfPower)};
// Mono goes to output 1 alone here, not to a pair of outputs at 0.707 as in k1To2.
const uint8_t k1To6[] = {R(1, 0)};
const uint8_t k2To1[] = {R(0, 0), R(0, 1)};
const uint8_t k2To2[] = {R(0, 0), R(1, 1)};
// Output 1 has no route, so a fold zeroes it and a mix leaves it as it was.
const uint8_t k2To6[] = {R(0, 0), R(2, 1)};
const uint8_t k4To1[] = {R(0, 0), R(0, 1), R(0, 2), R(0, 3)};
const uint8_t k4To2[] = {R(0, 0), R(0, 2), R(1, 1), R(1, 3)};
const uint8_t k4To4[] = {R(0, 0), R(1, 1), R(2, 2), R(3, 3)};
const uint8_t k4To6[] = {R(0, 0), R(2, 1), R(3, 2), R(4, 3)};
// Input 5 has no route to 1, 2 or 4 outputs and is dropped there.
const uint8_t k6To1[] = {R(0, 1), R(0, 2), R(0, 4), R(0, 3), R(0, 0)};
const uint8_t k6To2[] = {R(0, 1, kHalfPower), R(0, 0), R(0, 3), R(1, 1, kHalfPower), R(1, 2), R(1, 4)};
const uint8_t k6To4[] = {R(0, 1, kHalfPower), R(0, 0), R(2, 3), R(1, 1, kHalfPower), R(1, 2), R(3, 4)};
const uint8_t k6To6[] = {R(0, 0), R(1, 1), R(2, 2), R(3, 3), R(4, 4), R(5, 5)};
const uint8_t k6To8[] = {R(1, 1), R(0, 0), R(3, 3), R(2, 2), R(4, 4), R(7, 5)};
// Input 7 is likewise dropped for 1, 2 and 4 outputs; k8To6 sends it to output 5.
const uint8_t k8To1[] = {R(0, 1), R(0, 0), R(0, 3), R(0, 5), R(0, 2), R(0, 4), R(0, 6)};
const uint8_t k8To2[] = {R(0, 1, kHalfPower), R(0, 0), R(0, 3), R(0, 5),
                         R(1, 1, kHalfPower), R(1, 2), R(1, 4), R(1, 6)};
const uint8_t k8To4[] = {R(0, 1, kHalfPower), R(0, 0), R(2, 3), R(2, 5), R(1, 1, kHalfPower), R(1, 2), R(3, 4),
                         R(3, 6)};
const uint8_t k8To6[] = {R(1, 1), R(0, 0), R(3, 3), R(3, 5), R(2, 2), R(4, 4), R(4, 6), R(5, 7)};
const uint8_t k8To8[] = {R(0, 0), R(1, 1), R(2, 2), R(3, 3), R(4, 4), R(5, 5), R(6, 6), R(7, 7)};

// The output stage's fold-down of the 8-channel master.
const uint8_t kOut1[] = {R(0, 0, kHalfPower), R(0, 1, kHalfPower), R(0, 2, kHalfPower), R(0, 3, kHalf),
                         R(0, 4, kHalf),      R(0, 5, kHalf),      R(0, 6, kHalf)};
// Differs from k8To2, which takes inputs 0 and 2 at 1.0 and input 1 at 0.707, so neither list can
// replace the other.
const uint8_t kOut2[] = {R(0, 0, kHalfPower), R(0, 1, kHalf), R(0, 3, kHalf), R(0, 5, kHalf),
                         R(1, 2, kHalfPower), R(1, 1, kHalf), R(1, 4, kHalf), R(1, 6, kHalf)};
const uint8_t kOut4[] = {R(0, 0), R(0, 1, kHalfPower), R(1, 2), R(1, 1, kHalfPower), R(2, 3), R(2, 5), R(3, 4),
                         R(3, 6)};
const uint8_t kOut6[] = {R(0, 0), R(1, 1), R(2, 2), R(3, 3), R(3, 5), R(4, 4), R(4, 6), R(5, 7)};

// The result is the count's position in the constructor's standard array; ChannelRoutes tests only
// its sign.
int32_t StandardIndex(uint32_t count)
{
    switch (count)
    {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    case 8: return 4;
    default: return -1;
    }
}

// The rechannel mixer's read-only data as it keeps it: every route list in one byte array,
// named by a first and last index, for the output stage's counts and for each (source,
// destination) pair, eight destinations to a source row.
struct RechannelTables
{
    static constexpr uint32_t kCounts = 8;
    // Ranges hold uint8_t indices, so 256 bytes is the most an array can address. The output lists
    // fill 31 bytes and the pair lists 105.
    static constexpr uint32_t kEntries = 256;

    RechannelRange countRanges[kCounts];
    RechannelRange pairRanges[kCounts * kCounts];
    uint8_t countEntries[kEntries];
    uint8_t pairEntries[kEntries];

    RechannelTables()
    {
        // RechannelRange has no initial values, so every range is emptied first; those that get no
        // list below stay that way.
        for (RechannelRange& r : countRanges)
            r = kEmptyRange;
        for (RechannelRange& r : pairRanges)
            r = kEmptyRange;
        uint32_t used = 0;
        // A range sits at its count minus one, so counts 1, 2, 4 and 6 use slots 0, 1, 3 and 5.
        Store(countEntries, used, countRanges[0], kOut1);
        Store(countEntries, used, countRanges[1], kOut2);
        Store(countEntries, used, countRanges[3], kOut4);
        Store(countEntries, used, countRanges[5], kOut6);
        // Rows are sources and columns destinations, both in the order of standard. Where two
        // columns share a list, as mono does for 2 and 4 outputs, its bytes are stored once for
        // each pair.
        static const PairRoutes pairs[5][5] = {
            {Of(k1To1), Of(k1To2), Of(k1To2), Of(k1To6), Of(k1To6)},
            {Of(k2To1), Of(k2To2), Of(k2To2), Of(k2To6), Of(k2To6)},
            {Of(k4To1), Of(k4To2), Of(k4To4), Of(k4To6), Of(k4To6)},
            {Of(k6To1), Of(k6To2), Of(k6To4), Of(k6To6), Of(k6To8)},
            {Of(k8To1), Of(k8To2), Of(k8To4), Of(k8To6), Of(k8To8)},
        };
        static const uint32_t standard[5] = {1, 2, 4, 6, 8};
        // The pair lists go into an array of their own, so packing starts again at 0.
        used = 0;
        for (uint32_t i = 0; i < 5; ++i)
            for (uint32_t o = 0; o < 5; ++o)
            {
                // For 6 to 2 the slot is (6 - 1) * 8 + 2 - 1 = 41, and the list lands at bytes 42
                // to 47, behind the 42 bytes of the lists before it.
                RechannelRange& range = pairRanges[(standard[i] - 1) * kCounts + standard[o] - 1];
                Store(pairEntries, used, range, pairs[i][o].routes, pairs[i][o].count);
            }
    }

private:
    struct PairRoutes
    {
        const uint8_t* routes;
        uint32_t count;
    };
    template <size_t N> static constexpr PairRoutes Of(const uint8_t (&routes)[N]) { return {routes, uint32_t(N)}; }
    // An empty list needs first past last, because {0, 0} would name the single route at index 0.
    static constexpr RechannelRange kEmptyRange = {1, 0};
    template <size_t N>
    static void Store(uint8_t* entries, uint32_t& used, RechannelRange& range, const uint8_t (&routes)[N])
    {
        Store(entries, used, range, routes, uint32_t(N));
    }
    static void Store(uint8_t* entries, uint32_t& used, RechannelRange& range, const uint8_t* routes,
                      uint32_t count)
    {
        // The last index is inclusive, so count must be at least 1; a count of 0 at the start
        // would wrap last to 255.
        range = {uint8_t(used), uint8_t(used + count - 1)};
        std::memcpy(entries + used, routes, count);
        used += count;
    }
};

const RechannelTables& Tables()
{
    // Built by the first call, with the language making concurrent first calls wait. The object
    // lives until program exit, so pointers into it can be kept.
    static const RechannelTables tables;
    return tables;
}

RouteList ListOf(const uint8_t* entries, const RechannelRange* range)
{
    // Null and empty ranges both become a count of 0, so callers need no separate null check.
    if (range == nullptr || range->last < range->first)
        return {nullptr, 0};
    return {entries + range->first, uint32_t(range->last - range->first + 1)};
}

// The device order of 6 and 8 channels.
const uint8_t kDeviceOrder6[6] = {0, 2, 1, 5, 3, 4};
const uint8_t kDeviceOrder8[8] = {0, 2, 1, 7, 5, 6, 3, 4};
} // namespace

float RouteCoefficient(uint8_t route)
{
    return RechannelGain(route & 3u);
}

const RechannelRange* RechannelCountRange(uint32_t count)
{
    // A count such as 3 gets a pointer to an empty range; null comes back only for counts outside
    // 1 to 8.
    return count >= 1 && count <= RechannelTables::kCounts ? &Tables().countRanges[count - 1] : nullptr;
}

const uint8_t* RechannelCountEntries()
{
    return Tables().countEntries;
}

const RechannelRange* RechannelPairRange(uint32_t source, uint32_t destination)
{
    constexpr uint32_t n = RechannelTables::kCounts;
    if (source < 1 || source > n || destination < 1 || destination > n)
        return nullptr;
    return &Tables().pairRanges[(source - 1) * n + destination - 1];
}

const uint8_t* RechannelPairEntries()
{
    return Tables().pairEntries;
}

RouteList ChannelRoutes(uint32_t inputCount, uint32_t outputCount)
{
    if (StandardIndex(inputCount) < 0 || StandardIndex(outputCount) < 0)
        return {nullptr, 0};
    return ListOf(RechannelPairEntries(), RechannelPairRange(inputCount, outputCount));
}

RouteList OutputFoldRoutes(uint32_t outputCount)
{
    return ListOf(RechannelCountEntries(), RechannelCountRange(outputCount));
}

// Outputs must not share memory with inputs that later routes still read. In the 6 to 1 list
// output 0 is first overwritten from input 1, and input 0 is read last.
void ApplyRoutes(float* const* outputs, const float* const* inputs, float gain, uint32_t outputCount,
                 int32_t frames, RouteList routes)
{
    if (frames <= 0)
        return;
    // A route byte has three output bits, so eight flags cover each output it can name.
    bool written[8] = {};
    for (uint32_t r = 0; r < routes.count; ++r)
    {
        const uint8_t route = routes.routes[r];
        const uint32_t o = RouteOutput(route);
        const float g = RouteCoefficient(route) * gain;
        if (!written[o])
        {
            Scale(outputs[o], inputs[RouteInput(route)], g, uint32_t(frames));
            written[o] = true;
        }
        else
        {
            MixScaled(outputs[o], inputs[RouteInput(route)], g, uint32_t(frames));
        }
    }
    for (uint32_t o = 0; o < outputCount && o < 8; ++o)
        if (!written[o])
            std::memset(outputs[o], 0, size_t(frames) * sizeof(float));
}

void FoldChannels(float* const* outputs, const float* const* inputs, float gain, uint32_t outputCount,
                  uint32_t inputCount, int32_t frames)
{
    const RouteList routes = ChannelRoutes(inputCount, outputCount);
    if (routes.count != 0)
    {
        ApplyRoutes(outputs, inputs, gain, outputCount, frames, routes);
        return;
    }
    if (frames <= 0)
        return;
    // Reached only when a count is not standard, as each standard pair has at least one route.
    // With 3 inputs and 2 outputs, channels 0 and 1 are copied and input 2 is dropped.
    const uint32_t common = inputCount < outputCount ? inputCount : outputCount;
    for (uint32_t c = 0; c < common; ++c)
        Scale(outputs[c], inputs[c], gain, uint32_t(frames));
    for (uint32_t c = common; c < outputCount; ++c)
        std::memset(outputs[c], 0, size_t(frames) * sizeof(float));
}

void MixChannels(float* const* outputs, const float* const* inputs, float gain, uint32_t outputCount,
                 uint32_t inputCount, int32_t frames)
{
    const RouteList routes = ChannelRoutes(inputCount, outputCount);
    if (frames <= 0)
        return;
    // The outputs must already hold valid samples, since even the first route adds. With an empty
    // list they stay unchanged.
    for (uint32_t r = 0; r < routes.count; ++r)
    {
        const uint8_t route = routes.routes[r];
        MixScaled(outputs[RouteOutput(route)], inputs[RouteInput(route)], RouteCoefficient(route) * gain,
                  uint32_t(frames));
    }
}

void MixChannelsRamped(float* const* outputs, const float* const* inputs, float startGain, float endGain,
                       uint32_t outputCount, uint32_t inputCount, int32_t frames)
{
    const RouteList routes = ChannelRoutes(inputCount, outputCount);
    if (frames <= 0)
        return;
    for (uint32_t r = 0; r < routes.count; ++r)
    {
        const uint8_t route = routes.routes[r];
        const float c = RouteCoefficient(route);
        // The step is a 64th of the gain change whatever frames is: from 0 to 1 at coefficient 1.0
        // it is 1/64.
        MixScaledRamp(outputs[RouteOutput(route)], inputs[RouteInput(route)], c * startGain,
                      c * (endGain - startGain) / 64.0f, uint32_t(frames));
    }
}

void FoldForOutput(const SampleBuffer& output, const SampleBuffer& input, uint32_t outputCount)
{
    float* outs[8];
    const float* ins[8];
    for (uint32_t c = 0; c < 8; ++c)
    {
        outs[c] = output.Channel(c);
        ins[c] = input.Channel(c);
    }
    // For a count without a list, such as 8, ApplyRoutes gets no routes and zeroes that many
    // outputs.
    ApplyRoutes(outs, ins, 1.0f, outputCount, int32_t(kMixBlockFrames), OutputFoldRoutes(outputCount));
}

void Interleave(float* output, const SampleBuffer& planar, uint32_t channels, int32_t frames)
{
    if (frames <= 0)
        return;
    if (channels == 1)
    {
        std::memcpy(output, planar.Channel(0), size_t(frames) * sizeof(float));
        return;
    }
    // The order gives the planar channel for each device slot: with 6 channels, slot 3 takes
    // channel 5. Other counts keep the planar order.
    const uint8_t* order = channels == 6 ? kDeviceOrder6 : channels == 8 ? kDeviceOrder8 : nullptr;
    for (int32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            output[size_t(f) * channels + c] = planar.Channel(order ? order[c] : c)[f];
}

void ScaleBuffer(float* data, float gain, int32_t count)
{
    // The test must precede the cast, which would turn -4 into 4294967292.
    if (count > 0)
        Scale(data, data, gain, uint32_t(count));
}

void ByteSwap16(uint16_t* data, int32_t count)
{
    // The shift happens in int, and the cast cuts off what passes bit 15: 0x1234 gives 0x123400 |
    // 0x12, stored as 0x3412.
    for (int32_t i = 0; i < count; ++i)
        data[i] = uint16_t(data[i] << 8 | data[i] >> 8);
}

void ByteSwap128(const uint8_t* input, uint8_t* output)
{
    // Collecting the result in a local array lets input and output be the same memory.
    uint8_t swapped[16];
    for (uint32_t w = 0; w < 4; ++w)
        for (uint32_t b = 0; b < 4; ++b)
            swapped[w * 4 + b] = input[w * 4 + 3 - b];
    std::memcpy(output, swapped, 16);
}

void StoreBigEndian16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

void StoreBigEndian32(uint8_t* at, uint32_t value)
{
    // The shifts run 24, 16, 8, 0, so the result does not depend on the host's byte order.
    for (uint32_t b = 0; b < 4; ++b)
        at[b] = uint8_t(value >> (24 - 8 * b));
}

float LinearToDecibels(float x)
{
    // NaN fails the comparison too and gives -1000.
    return x > 0.0f ? 20.0f * std::log10(x) : -1000.0f;
}

float RatioToCents(float x)
{
    constexpr double kCentsPerDecade = 3986.3137; // 1200 / log10(2)
    // The product is formed in double and rounded to float once: a ratio of 2 gives 0.30103 *
    // 3986.3137, or 1200.
    return x > 5.71785e-26f ? float(std::log10(double(x)) * kCentsPerDecade) : -100000.0f;
}
} // namespace ko::audio::core
