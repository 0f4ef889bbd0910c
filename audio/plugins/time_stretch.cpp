/*
 * Runs a voice through two buffers per channel: input gathers two windows of signal, and staging
 * holds spliced output until the mixer takes it. For each mix Pull comes first, reading the ratio,
 * choosing the state and deciding how many frames to ask for; Process then appends the input,
 * splices while output is short and copies out. A ratio other than 1 leads from pass-through to
 * stretching. Back at 1, the returning and draining states play out what is buffered before
 * pass-through resumes.
 */
#include "audio/plugins/time_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
const EnumValue kTstModeValues[] = {
    {"MULTICHANNELMODE_INDEPENDENT_CHANNELS", "Independent Channels", nullptr, 0},
    {"MULTICHANNELMODE_COMBINED_CHANNELS", "Combine Channels", nullptr, 1},
};
const EnumDesc kTstModeEnum = {"MultiChannelMode", nullptr, 2, kTstModeValues};
// The values are the step of the lag search in frames, so a higher efficiency tests fewer lags and
// finds a coarser match.
const EnumValue kTstEfficiencyValues[] = {
    {"EFFICIENCY_1", "Efficiency 1", nullptr, 1},   {"EFFICIENCY_2", "Efficiency 2", nullptr, 2},
    {"EFFICIENCY_3", "Efficiency 3", nullptr, 4},   {"EFFICIENCY_4", "Efficiency 4", nullptr, 8},
    {"EFFICIENCY_5", "Efficiency 5", nullptr, 12},  {"EFFICIENCY_6", "Efficiency 6", nullptr, 16},
    {"EFFICIENCY_7", "Efficiency 7", nullptr, 20},  {"EFFICIENCY_8", "Efficiency 8", nullptr, 24},
    {"EFFICIENCY_9", "Efficiency 9", nullptr, 28},  {"EFFICIENCY_10", "Efficiency 10", nullptr, 32},
};
const EnumDesc kTstEfficiencyEnum = {"Efficiency", nullptr, 10, kTstEfficiencyValues};
const ValueInfo kTstInfos[] = {
    {"CONSTRUCTORPARAM_WINDOWSIZE", "Window Size", nullptr, 1.0, 15.0, nullptr},
    {"CONSTRUCTORPARAM_MULTICHANNELMODE", "MultiChannel Mode", nullptr, 0.0, 1.0, &kTstModeEnum},
    {"CONSTRUCTORPARAM_EFFICIENCY", "Efficiency", nullptr, 1.0, 32.0, &kTstEfficiencyEnum},
    {"ATTRIBUTE_STRETCHRATIO", "Stretch Ratio", nullptr, 0.5, 2.0, nullptr},
};
// The first three rows follow ConstructorIndex, which Construct uses to index its cells. The ratio
// comes after them and is attribute 0, the one Pull reads.
ValueDesc g_tstValues[] = {
    Described(MakeValueDesc(0x60100, 9.0, 1.0, 15.0), &kTstInfos[0]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kTstInfos[1]),
    Described(MakeValueDesc(0x0, 16.0, 1.0, 32.0), &kTstInfos[2]),
    Described(MakeValueDesc(0x30100, 1.0, 0.5, 2.0), &kTstInfos[3]),
};
const int8_t kTstChannels[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kTstProcess = {nullptr, TimeStretch::Pull, TimeStretch::Process};
PlugInDescriptor g_tst = {"TimeStretch", TimeStretch::GetInstanceSize, TimeStretch::Construct, &kTstProcess,
                          kTstChannels, g_tstValues, nullptr, nullptr, nullptr, PlugInId("TSt0"),
                          kKindTimeControl, TimeStretch::kConstructorCount, 1, 0, 0, 0, 0};
const PlugInOperations kTstOperations = {TimeStretch::OnRelease, PlugInEventNothing, PlugInQueryZero,
                                         PlugInDestroyBase};
constexpr const char* kTstBlockTag = "ko::audio::core::TimeStretch - Samples Buffers";

uint32_t TstAlign4(uint32_t floats)
{
    // Rounds up to 4 floats, 16 bytes (5 gives 8), so each buffer carved from the block starts a
    // multiple of 16 bytes from its beginning.
    return (floats + 3u) & ~3u;
}

double TstDot(const float* a, const float* b, uint32_t n)
{
    // Summed in double, since FindLag keeps adding to and subtracting from such a sum.
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        sum += double(a[i]) * double(b[i]);
    return sum;
}

// The input capacity of a channel: both windows and one more mix frame.
uint32_t TstInputFrames(uint32_t n)
{
    return TstAlign4(2 * n + kMixBlockFrames);
}
// The staging capacity: three windows and a mix frame of what was pending.
uint32_t TstStagingFrames(uint32_t n)
{
    // One window appends at most 2n frames, and only while the shortest channel holds less than a
    // mix frame. The third n is room for a channel that runs ahead of the shortest.
    return TstAlign4(3 * n + kMixBlockFrames);
}

// The splice of one window: +L repeats, -L cuts, 0 none; updates the error.
int32_t TstSplice(float ratio, float& error, int32_t lag, uint32_t n)
{
    if (ratio >= 1.0f)
    {
        // The error is minus the frames still owed. A lag is repeated once more than half of it is
        // owed: with ratio 1.25, n 400 and lag 300 the first window leaves -100 and repeats
        // nothing, the second reaches -200, repeats 300 and leaves +100.
        const float e = (1.0f - ratio) * float(n) + error;
        if (std::fabs(e + float(lag)) < std::fabs(e))
        {
            error = e + float(lag);
            return lag;
        }
        error = e;
        return 0;
    }
    // Here a window consumes 2n frames and the error counts frames still to lose. With ratio 0.75,
    // n 400 and lag 300 the first window owes 200, cuts 300 and leaves -100; the second reaches
    // 100 and cuts nothing.
    const float e = 2.0f * float(n) * (1.0f - ratio) + error;
    if (std::fabs(e - float(lag)) < std::fabs(e))
    {
        error = e - float(lag);
        return -lag;
    }
    error = e;
    return 0;
}

// Appends the window's output to the staging buffer; returns the input frames consumed.
uint32_t TstAppendWindow(TimeStretch::Channel& c, float ratio, int32_t splice, uint32_t n)
{
    const float* x = c.input;
    // Appending at staging + pending is right only while readOffset is 0, so TstCompactStaging has
    // to run first.
    float* y = c.staging + c.pending;
    const float w = 1.0f / float(n);
    if (ratio >= 1.0f)
    {
        if (splice <= 0)
        {
            std::memcpy(y, x, n * sizeof(float));
            c.pending += int32_t(n);
            return n;
        }
        // Repeat: L frames, then the continuation faded into the window again over N frames.
        const uint32_t lag = uint32_t(splice);
        // The fade starts at x[lag], which follows the last copied frame, and ends near x[n - 1],
        // which the next window continues. It reads up to x[lag + n - 1], the reason a second
        // window must be buffered. For n 400 and lag 300, 400 frames in give 700 out.
        std::memcpy(y, x, lag * sizeof(float));
        for (uint32_t j = 0; j < n; ++j)
        {
            const float weight = float(j) * w;
            y[lag + j] = (1.0f - weight) * x[lag + j] + weight * x[j];
        }
        c.pending += int32_t(n + lag);
        return n;
    }
    if (splice >= 0)
    {
        std::memcpy(y, x, 2 * n * sizeof(float));
        c.pending += int32_t(2 * n);
        return 2 * n;
    }
    // Cut: the head faded into the signal L frames on over N frames, then the rest.
    const uint32_t lag = uint32_t(-splice);
    // The fade ends near x[lag + n - 1], and the plain copy goes on from x[n + lag]. For n 400 and
    // lag 300, 800 frames in give 500 out.
    for (uint32_t j = 0; j < n; ++j)
    {
        const float weight = float(j) * w;
        y[j] = (1.0f - weight) * x[j] + weight * x[lag + j];
    }
    const uint32_t rest = n - lag;
    std::memcpy(y + n, x + n + lag, rest * sizeof(float));
    c.pending += int32_t(n + rest);
    return 2 * n;
}

// The samples stay in the buffers; with the counts at 0 they are not read again.
void TstResetChannels(TimeStretch& t)
{
    for (uint32_t c = 0; c < t.channels; ++c)
    {
        t.channel[c].error = 0.0f;
        t.channel[c].lag = 0;
        t.channel[c].pending = 0;
        t.channel[c].readOffset = 0;
    }
    t.buffered = 0;
    t.windowIndex = 0;
    t.smallestPending = 0;
}

int32_t TstSmallestPending(const TimeStretch& t)
{
    int32_t smallest = t.channels > 0 ? t.channel[0].pending : 0;
    for (uint32_t c = 1; c < t.channels; ++c)
        smallest = std::min(smallest, t.channel[c].pending);
    return smallest;
}

// Pending output to the start of each staging buffer.
void TstCompactStaging(TimeStretch& t)
{
    for (uint32_t c = 0; c < t.channels; ++c)
    {
        TimeStretch::Channel& ch = t.channel[c];
        // The two ranges can overlap, hence memmove.
        if (ch.readOffset > 0 && ch.pending > 0)
            std::memmove(ch.staging, ch.staging + ch.readOffset, size_t(ch.pending) * sizeof(float));
        ch.readOffset = 0;
    }
}

void TstConsumeInput(TimeStretch& t, uint32_t frames)
{
    frames = std::min(frames, t.buffered);
    const uint32_t left = t.buffered - frames;
    for (uint32_t c = 0; c < t.channels; ++c)
        if (left > 0)
            std::memmove(t.channel[c].input, t.channel[c].input + frames, left * sizeof(float));
    // The sum moves along with the channels, or the lag found on it would belong to other frames.
    if (t.combined != nullptr && left > 0)
        std::memmove(t.combined, t.combined + frames, left * sizeof(float));
    t.buffered = left;
    // Consuming two windows leaves the index alone, just as flipping it twice would.
    if (frames == t.windowFrames)
        t.windowIndex ^= 1u;
}
} // namespace

uint32_t TimeStretchWindowFrames(float rate, float milliseconds)
{
    // A negative product becomes 0 before the conversion to unsigned, which is undefined for
    // negative values.
    const uint32_t n = uint32_t(std::max(double(rate) * double(milliseconds) / 1000.0, 0.0));
    // At 9 ms, 44100 Hz gives 396, remainder 4, so 392; 22050 Hz gives 198, remainder 6, so 200.
    const uint32_t remainder = n % 8u;
    return remainder >= 5 ? n + (8u - remainder) : n - remainder;
}

int32_t TimeStretchFindLag(const float* x, uint32_t n, uint32_t step)
{
    // A step of 0 would keep the coarse loop at the same lag forever.
    step = std::max(step, 1u);
    const uint32_t first = n / 2;
    // Only true for n = 0.
    if (first >= n)
        return int32_t(first);
    // The energy of x[L .. L + N), kept as L moves.
    double energy = TstDot(x + first, x + first, n);
    uint32_t energyAt = first;
    auto energyFor = [&](uint32_t lag) {
        while (energyAt < lag)
        {
            // Moving one frame costs two products instead of a new sum over n. The window may also
            // move back, which the downward refinement needs.
            energy += double(x[energyAt + n]) * x[energyAt + n] - double(x[energyAt]) * x[energyAt];
            ++energyAt;
        }
        while (energyAt > lag)
        {
            --energyAt;
            energy += double(x[energyAt]) * x[energyAt] - double(x[energyAt + n]) * x[energyAt + n];
        }
        return energy;
    };
    auto score = [&](uint32_t lag) {
        const double e = energyFor(lag);
        // The match is divided by the energy of the shifted part, so a loud passage does not win
        // by loudness alone. Near silence scores 0, which also avoids dividing by zero.
        return e > 1e-20 ? TstDot(x, x + lag, n) / e : 0.0;
    };
    uint32_t best = first;
    double bestScore = score(first);
    for (uint32_t lag = first + step; lag < n; lag += step)
    {
        const double s = score(lag);
        // Strictly greater, so equal scores keep the shortest lag and pure silence returns n / 2.
        if (s > bestScore)
        {
            bestScore = s;
            best = lag;
        }
    }
    const uint32_t coarse = best;
    bool upward = false;
    // Tries the lags between two coarse ones and stops at the first that is no better. With n 432
    // and step 16 the coarse lags are 216, 232 up to 424; around 232 it tries 233 to 247.
    for (uint32_t k = 1; k < step && coarse + k < n; ++k)
    {
        const double s = score(coarse + k);
        if (!(s > bestScore))
            break;
        bestScore = s;
        best = coarse + k;
        upward = true;
    }
    // Goes down only if going up gained nothing, and not below n / 2.
    if (!upward && coarse != first)
        for (uint32_t k = 1; k < step && coarse >= first + k; ++k)
        {
            const double s = score(coarse - k);
            if (!(s > bestScore))
                break;
            bestScore = s;
            best = coarse - k;
        }
    return int32_t(best);
}

PlugInDescriptor& TimeStretch::Descriptor()
{
    return g_tst;
}

uint32_t TimeStretch::GetInstanceSize(const PlugInSpec*)
{
    return uint32_t(sizeof(TimeStretch));
}

bool TimeStretch::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& t = *static_cast<TimeStretch*>(instance);
    t.operations = &kTstOperations;
    t.attributes = t.values;
    t.values[0] = ValueCell::FromFloat(1.0f);
    t.windowMs = 9.0f;
    t.mode = kIndependentChannels;
    t.step = 16;
    if (constructorCells != nullptr)
    {
        t.windowMs = std::clamp(constructorCells[kWindowSize].AsFloat(), 1.0f, 15.0f);
        t.mode = std::lround(constructorCells[kMultiChannelMode].AsFloat()) == 1 ? kCombinedChannels
                                                                                  : kIndependentChannels;
        t.step = uint32_t(std::clamp(std::lround(constructorCells[kEfficiency].AsFloat()), 1l, 32l));
    }
    t.channels = std::min<uint32_t>(t.outputChannels, kMaxChannels);
    const float rate = t.system->sampleRate > 0.0f ? t.system->sampleRate : 48000.0f;
    // At 4000 Hz and 1 ms the 4 frames round down to 0, and TstAppendWindow divides by n, hence
    // the minimum of 8.
    t.windowFrames = std::max(TimeStretchWindowFrames(rate, t.windowMs), 8u);
    t.threeN = 3 * t.windowFrames;
    t.ratio = t.lastSeen = 1.0f;
    t.wanted = t.asked = 0;
    t.state = kPassThrough;
    // Cleared before the early returns below, so that OnRelease frees nothing if the allocation
    // never took place.
    t.block = nullptr;
    t.combined = nullptr;
    // One allocation holds everything: input and staging for each channel, then the sum in
    // combined mode. This size and the carving below must change together.
    const uint32_t perChannel = TstInputFrames(t.windowFrames) + TstStagingFrames(t.windowFrames);
    const uint32_t floats =
        t.channels * perChannel + (t.mode == kCombinedChannels ? TstInputFrames(t.windowFrames) : 0u);
    if (t.system->allocator == nullptr)
        return false;
    t.block = static_cast<uint8_t*>(
        t.system->allocator->Allocate(std::max(floats, 4u) * uint32_t(sizeof(float)), kTstBlockTag, 0, 16, 0));
    if (t.block == nullptr)
        return false;
    std::memset(t.block, 0, floats * sizeof(float));
    auto* at = reinterpret_cast<float*>(t.block);
    for (uint32_t c = 0; c < t.channels; ++c)
    {
        t.channel[c].input = at;
        at += TstInputFrames(t.windowFrames);
        t.channel[c].staging = at;
        at += TstStagingFrames(t.windowFrames);
    }
    if (t.mode == kCombinedChannels)
        t.combined = at;
    TstResetChannels(t);
    SetLatency(&t, 0.0f);
    return true;
}

void TimeStretch::OnRelease(PlugIn* instance)
{
    auto& t = *static_cast<TimeStretch*>(instance);
    if (t.block != nullptr)
        t.system->Free(t.block);
    t.block = nullptr;
}

int32_t TimeStretch::Pull(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    auto& t = *static_cast<TimeStretch*>(instance);
    t.wanted = uint32_t(std::clamp(frames, 0, int32_t(kMixBlockFrames)));
    const float attribute = t.Parameter(0);
    if (attribute != t.lastSeen)
    {
        // Leaving 1 starts from empty buffers. A change between two other ratios takes neither
        // branch and keeps the buffers and the error.
        if (attribute != 1.0f && t.ratio == 1.0f)
        {
            TstResetChannels(t);
            t.state = kStretching;
        }
        else if (attribute == 1.0f)
        {
            t.state = kReturning;
        }
        float r = attribute;
        // Bounds the ratio where each channel finds its own lag and their pending counts can drift
        // apart.
        if (t.channels > 1 && t.mode == kIndependentChannels)
            r = std::clamp(r, 0.75f, 1.5f);
        t.ratio = r;
        // Stores the raw attribute, not the clamped ratio. Otherwise an attribute of 2.0 clamped
        // to 1.5 would look like a change on every pull.
        t.lastSeen = attribute;
    }
    if (t.state == kPassThrough)
    {
        t.asked = t.wanted;
        return int32_t(t.asked);
    }
    t.smallestPending = TstSmallestPending(t);
    int32_t need;
    // A splice needs two full windows. The request is capped at one mix frame, so filling them can
    // take several pulls, and Process puts out less than wanted meanwhile.
    if (t.state == kStretching)
        need = int32_t(2 * t.windowFrames) - int32_t(t.buffered);
    else
        need = int32_t(t.wanted) - (int32_t(t.buffered) + t.smallestPending);
    t.asked = uint32_t(std::clamp(need, 0, int32_t(kMixBlockFrames)));
    return int32_t(t.asked);
}

uint32_t TimeStretch::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& t = *static_cast<TimeStretch*>(instance);
    // The buffers are not exchanged here, so the input stays where it is.
    if (t.state == kPassThrough)
        return 1;
    const uint32_t n = t.windowFrames;
    const uint32_t incoming = std::min<uint32_t>(
        {mixer->framesProduced, kMixBlockFrames, TstInputFrames(n) - t.buffered});
    const SampleBuffer* in = mixer->input;
    for (uint32_t c = 0; c < t.channels; ++c)
    {
        const float* src = c < in->channelCount ? in->Channel(c) : nullptr;
        float* dst = t.channel[c].input + t.buffered;
        if (src != nullptr)
            std::memcpy(dst, src, incoming * sizeof(float));
        else
            std::fill_n(dst, incoming, 0.0f);
        if (t.combined != nullptr)
        {
            float* sum = t.combined + t.buffered;
            // The first channel overwrites, so sums left from earlier frames are not added to.
            for (uint32_t i = 0; i < incoming; ++i)
                sum[i] = c == 0 ? dst[i] : sum[i] + dst[i];
        }
    }
    t.buffered += incoming;
    t.smallestPending = TstSmallestPending(t);

    if (t.state == kStretching)
    {
        // Stops when the shortest channel can serve the request or less than two windows remain.
        while (t.smallestPending < int32_t(t.wanted) && t.buffered >= 2 * n)
        {
            TstCompactStaging(t);
            int32_t combinedSplice = 0;
            if (t.combined != nullptr)
            {
                const int32_t lag = TimeStretchFindLag(t.combined, n, t.step);
                // One lag and one error serve all channels, so they are cut at the same frames and
                // keep their timing to each other.
                combinedSplice = TstSplice(t.ratio, t.channel[0].error, lag, n);
                for (uint32_t c = 0; c < t.channels; ++c)
                {
                    t.channel[c].lag = lag;
                    t.channel[c].error = t.channel[0].error;
                }
            }
            uint32_t consumed = 0;
            for (uint32_t c = 0; c < t.channels; ++c)
            {
                Channel& ch = t.channel[c];
                int32_t splice = combinedSplice;
                if (t.combined == nullptr)
                {
                    ch.lag = TimeStretchFindLag(ch.input, n, t.step);
                    splice = TstSplice(t.ratio, ch.error, ch.lag, n);
                }
                // Depends only on the ratio, n or 2n, so the value of the last channel holds for
                // all of them.
                consumed = TstAppendWindow(ch, t.ratio, splice, n);
            }
            TstConsumeInput(t, consumed);
            t.smallestPending = TstSmallestPending(t);
        }
    }
    else if (t.buffered > 0)
    {
        // Returning to 1.0: what is buffered follows what is pending, the channels aligned on
        // the shortest with a short cross-fade.
        TstCompactStaging(t);
        // The join starts where the shortest channel ends. With 120 and 100 frames pending it is
        // at frame 100 in both: the first fades out of its 20 extra frames over 16, the second has
        // none and simply continues.
        const int32_t smallest = TstSmallestPending(t);
        const uint32_t appended = t.buffered;
        for (uint32_t c = 0; c < t.channels; ++c)
        {
            Channel& ch = t.channel[c];
            const uint32_t extra = uint32_t(ch.pending - smallest);
            const uint32_t fade = std::min({kJoinFrames, extra, appended});
            float* y = ch.staging + smallest;
            for (uint32_t j = 0; j < appended; ++j)
            {
                if (j < fade)
                {
                    // For 16 frames the weights run from 1/17 to 16/17, so neither end repeats a
                    // pure sample of one side.
                    const float weight = float(j + 1) / float(fade + 1);
                    y[j] = (1.0f - weight) * y[j] + weight * ch.input[j];
                }
                else
                {
                    y[j] = ch.input[j];
                }
            }
            // From here on all channels hold the same number of frames.
            ch.pending = smallest + int32_t(appended);
        }
        TstConsumeInput(t, appended);
        t.state = kDraining;
        t.smallestPending = TstSmallestPending(t);
    }

    // Limited by the shortest channel, so all channels advance together.
    const uint32_t out = std::min<uint32_t>(t.wanted, uint32_t(std::max(t.smallestPending, 0)));
    SampleBuffer* output = mixer->output;
    for (uint32_t c = 0; c < t.channels && c < output->channelCount; ++c)
    {
        Channel& ch = t.channel[c];
        std::memcpy(output->Channel(c), ch.staging + ch.readOffset, out * sizeof(float));
        ch.pending -= int32_t(out);
        ch.readOffset = ch.pending > 0 ? ch.readOffset + int32_t(out) : 0;
    }
    t.smallestPending = TstSmallestPending(t);
    if (t.state == kDraining && t.buffered == 0 && t.smallestPending <= 0)
    {
        // The smallest count can be 0 while another channel still has output, so each one is
        // checked before pass-through resumes.
        bool empty = true;
        for (uint32_t c = 0; c < t.channels; ++c)
            empty &= t.channel[c].pending <= 0;
        if (empty)
            t.state = kPassThrough;
    }
    SetLatency(&t, 2.0f * float(t.buffered));
    mixer->framesProduced = out;
    mixer->ExchangeBuffers();
    return 1;
}
} // namespace ko::audio::core
