// The delay line's ring: one channel after another in one allocation, each ring stride samples
// long, grown on the system's timer without losing the recent history, and run once per mix frame
// through the node its owner attached.
#include <algorithm>
#include <cstring>

#include "audio/dsp/delay_nodes.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr const char* kDelayBufferTagL = "ko::audio::core::DelayLine::DelayBuffer";
constexpr int32_t kFadeSamplesL = 128;

// Clears the low five bits, so 1032 becomes 1024 and a multiple of 32 stays as it is.
int32_t RoundDown32L(int32_t v)
{
    return v & ~31;
}
int32_t RoundUp32L(int32_t v)
{
    return (v + 31) & ~31;
}

// The cross-fade weights, 127/128 down to 0.
struct FadeRampL
{
    float values[kFadeSamplesL];
    FadeRampL()
    {
        for (int32_t k = 0; k < kFadeSamplesL; ++k)
            values[k] = float(kFadeSamplesL - 1 - k) / float(kFadeSamplesL);
    }
};
const FadeRampL g_fadeRampL;

// Copies count samples of the ring from p on; past the region's end the ring goes on after the
// pad samples at its start.
void CopyFromRingL(const DelayRegion& region, const float* p, float* out, int32_t count)
{
    // A pass stops at region.end and the next goes on behind the pad. p must not lie past
    // region.end, or run turns negative and reaches memcpy as a huge size.
    while (count > 0)
    {
        const int32_t run = std::min<int32_t>(count, int32_t(region.end - p));
        std::memcpy(out, p, size_t(run) * sizeof(float));
        out += run;
        count -= run;
        p = region.start + (region.end - region.wrap);
    }
}

void CopyToRingL(const DelayRegion& region, float* p, const float* in, int32_t count)
{
    while (count > 0)
    {
        const int32_t run = std::min<int32_t>(count, int32_t(region.end - p));
        std::memcpy(p, in, size_t(run) * sizeof(float));
        in += run;
        count -= run;
        p = region.start + (region.end - region.wrap);
    }
}
} // namespace

// The sizes are set before the allocation, so a failure leaves buffer null but channelCount and
// extra in place, from which Resize can build the line later.
bool DelayLine::Init(IAllocator& allocator, uint32_t channels, int32_t requestedLength, int32_t extraSpan)
{
    // The capacity is at least extraSpan + 255. A request of 1000 with an extra of 2 gives a ring
    // of 1024 + 32 = 1056 samples.
    capacity = std::max(extraSpan + 255, requestedLength);
    extra = extraSpan;
    ringLength = RoundDown32L(capacity + 32) + RoundDown32L(extraSpan + 30);
    guardLength = 0;
    channelCount = int32_t(channels);
    positionCounter = 0;
    readLimit = ringLength;
    written = 0;
    buffer = nullptr;
    if (capacity == 0 || channels == 0)
        return true;
    // Formed in 64 bits because Allocate takes a 32-bit size, to which a large request would
    // otherwise wrap around.
    const uint64_t bytes = uint64_t(channels) * uint64_t(ringLength) * sizeof(float);
    if (bytes > 0xFFFFFFFFu)
        return false;
    buffer = static_cast<float*>(allocator.Allocate(uint32_t(bytes), kDelayBufferTagL, 0, 128, 0));
    if (buffer == nullptr)
        return false;
    std::memset(buffer, 0, size_t(bytes));
    return true;
}

void DelayLine::Release(IAllocator& allocator)
{
    if (buffer != nullptr)
        allocator.Free(buffer, 0);
    buffer = nullptr;
    node = nullptr;
    scratch = nullptr;
    capacity = 0;
}

// Uses the stride formula of Resize, so for a line with a buffer, false means that Resize would
// keep it.
bool DelayLine::NeedsResize(int32_t length) const
{
    return ringLength < RoundDown32L(length + 32) + guardLength;
}

// For a line with a buffer, a failed allocation leaves the old ring in use, since no field changes
// before the new one exists.
bool DelayLine::Resize(IAllocator& allocator, int32_t length)
{
    if (buffer == nullptr)
    {
        DelayNode* keptNode = node;
        float* keptScratch = scratch;
        const bool ok = Init(allocator, uint32_t(channelCount), length, extra);
        node = keptNode;
        scratch = keptScratch;
        return ok;
    }
    const int32_t newStride = RoundDown32L(length + 32) + guardLength;
    if (ringLength >= newStride)
    {
        capacity = length;
        return true;
    }
    const uint64_t bytes = uint64_t(channelCount) * uint64_t(newStride) * sizeof(float);
    if (bytes > 0xFFFFFFFFu)
        return false;
    auto* grown = static_cast<float*>(allocator.Allocate(uint32_t(bytes), kDelayBufferTagL, 0, 128, 0));
    if (grown == nullptr)
        return false;
    std::memset(grown, 0, size_t(bytes));
    const int32_t keep = std::min(written, ringLength - guardLength);
    for (int32_t c = 0; c < channelCount; ++c)
    {
        // The regions must describe the old ring, which is why buffer and ringLength change only
        // after the loop.
        DelayRegion old;
        ChannelRegion(old, c, 0);
        float* target = grown + ptrdiff_t(c) * newStride;
        // The newest samples end at the end of the new ring; the write position wraps onto them.
        CopyFromRingL(old, StepBack(old, keep), target + newStride - keep, keep);
        std::memcpy(target, old.start, size_t(guardLength) * sizeof(float));
    }
    allocator.Free(buffer, 0);
    buffer = grown;
    ringLength = newStride;
    // The position restarts just behind the pad, so stepping back wraps to the ring's end, where
    // the kept samples lie. With a new stride of 2016 and 416 kept samples these fill 1600 to
    // 2015, and the next sample goes to 0.
    positionCounter = guardLength;
    capacity = length;
    return true;
}

// Copies at most delaySamples, as the samples from the position on are not history yet, and
// returns the number copied. It wraps the start only once, so delaySamples must not exceed the
// ring without its pad.
int32_t DelayLine::Read(const DelayRegion& region, float* out, int32_t delaySamples, int32_t count)
{
    const int32_t n = std::min(count, delaySamples);
    if (n <= 0)
        return 0;
    const int32_t ringProper = int32_t(region.wrap - region.start);
    float* p = region.position - delaySamples;
    const float* ringStart = region.start + (region.end - region.wrap);
    if (p < ringStart)
        p += ringProper;
    CopyFromRingL(region, p, out, n);
    return n;
}

// Changes history in place without moving the position. A count as long as the ring, or longer, is
// dropped without notice.
void DelayLine::Write(const DelayRegion& region, const float* in, int32_t back, int32_t count)
{
    const int32_t ringProper = int32_t(region.wrap - region.start);
    if (count >= ringProper)
        return;
    float* p = region.position - back;
    const float* ringStart = region.start + (region.end - region.wrap);
    if (p < ringStart)
        p += ringProper;
    CopyToRingL(region, p, in, count);
}

// Lays the taps out in scratch as contiguous copies and returns the first free place behind them.
// For delays of 300 and 250 with spans of 128, the samples from 300 back are copied first; the
// other tap starts 50 samples inside them, so 50 more are added and both share 178.
float* DelayLine::GatherTaps(const DelayRegion& region, float** taps, const int32_t* delays, const int32_t* spans,
                             uint32_t tapCount) const
{
    // The longer delay first, so that a shorter tap inside its span shares the copy.
    uint32_t order[2] = {0, 1};
    if (tapCount == 2 && delays[1] > delays[0])
        std::swap(order[0], order[1]);
    float* cursor = scratch;
    int32_t copiedDelay = 0; // of the last copy's first sample
    int32_t copiedSpan = 0;
    float* copiedStart = nullptr;
    for (uint32_t n = 0; n < tapCount; ++n)
    {
        const uint32_t t = order[n];
        const int32_t span = RoundUp32L(spans[t]);
        if (copiedStart != nullptr && delays[t] <= copiedDelay && copiedDelay - delays[t] < copiedSpan)
        {
            // Inside the previous copy: add only the samples past its end.
            const int32_t start = copiedDelay - delays[t];
            const int32_t missing = start + span - copiedSpan;
            if (missing > 0)
            {
                CopyFromRingL(region, StepBack(region, copiedDelay - copiedSpan), copiedStart + copiedSpan,
                             missing);
                copiedSpan += missing;
                cursor = copiedStart + RoundUp32L(copiedSpan);
            }
            // A shared tap starts wherever its delay falls; only separate copies start a multiple
            // of 32 samples from scratch.
            taps[t] = copiedStart + start;
            continue;
        }
        float* at = scratch + RoundUp32L(int32_t(cursor - scratch));
        CopyFromRingL(region, StepBack(region, delays[t]), at, span);
        taps[t] = at;
        copiedStart = at;
        copiedDelay = delays[t];
        copiedSpan = span;
        cursor = at + span;
    }
    return cursor;
}

void DelayLine::ReadTaps(uint32_t channel, int32_t count, int32_t offset, DelayTapBlock& block) const
{
    DelayRegion region;
    ChannelRegion(region, int32_t(channel), offset);
    float* taps[2] = {nullptr, nullptr};
    const int32_t delays[2] = {delay, previousDelay};
    // This span lets a node read extra consecutive samples for each of its count outputs. The
    // previous tap needs no more than the fade's length.
    const int32_t spans[2] = {extra + count - 1, extra + std::min(count, kFadeSamplesL) - 1};
    float* end = GatherTaps(region, taps, delays, spans, delayChanged != 0 ? 2u : 1u);
    block.tap = taps[0];
    block.previousTap = delayChanged != 0 ? taps[1] : nullptr;
    // The node's ring input is staged after the taps and copied into the ring afterwards.
    block.write = scratch + RoundUp32L(int32_t(end - scratch));
    ZeroUnwrittenTaps(count, offset, block);
}

// Neither moves the position nor counts the samples as written; ProcessDelay does both once per
// frame.
void DelayLine::WriteBlock(uint32_t channel, int32_t count, const float* source)
{
    DelayRegion region;
    ChannelRegion(region, int32_t(channel), 0);
    CopyToRingL(region, region.position, source, count);
}

// Takes each channel through the frame in runs that gather the taps, call the node and write the
// ring. The counters move only after the last channel, so that all channels start from the same
// position.
void DelayLine::ProcessDelay(int32_t frames, const SampleBuffer& input, SampleBuffer& output, uint32_t accumulate)
{
    const bool fading = delayChanged != 0;
    // Taps are read only from samples written before the run, so a delay shorter than the frame
    // runs the frame in pieces no longer than it.
    int32_t longestRun = delay - extra + 1;
    if (fading)
        longestRun = std::min(longestRun, previousDelay - extra + 1);
    longestRun = std::max(longestRun, 1);
    // Keeps done a multiple of four at the start of each run: a delay of 37 with an extra of 1
    // gives runs of 36. A delay of 3 keeps runs of 3.
    if (longestRun >= 4)
        longestRun &= ~3;
    for (int32_t c = 0; c < channelCount; ++c)
    {
        const float* in = input.Channel(uint32_t(c));
        float* out = output.Channel(uint32_t(c));
        for (int32_t done = 0; done < frames;)
        {
            int32_t n = std::min(frames - done, longestRun);
            const bool ramp = fading && done < kFadeSamplesL;
            // Cut at sample 128, so that a run lies wholly inside the fade or wholly behind it.
            if (ramp)
                n = std::min(n, kFadeSamplesL - done);
            DelayTapBlock block = {};
            // The old tap is gathered only for the runs inside the cross-fade.
            delayChanged = ramp ? 1 : 0;
            ReadTaps(uint32_t(c), n, done, block);
            delayChanged = fading ? 1 : 0;
            block.input = in + done;
            block.output = out + done;
            block.fade = ramp ? g_fadeRampL.values + done : nullptr;
            block.fadeCount = ramp ? uint32_t(kFadeSamplesL - done) : 0;
            // block.write lies behind the taps, so its offset plus n is the whole use of scratch.
            // A delay of 300, an extra of 1 and 256 frames come to 256 + 256 = 512 samples.
            const ptrdiff_t needed = block.write + n - scratch;
            if (needed > scratchSize || node == nullptr)
            {
                std::memset(block.output, 0, size_t(n) * sizeof(float));
                done += n;
                continue;
            }
            node->process(node, uint32_t(n), accumulate, uintptr_t(c), &block);
            if (frames < ringLength)
            {
                // The ring is written before the next run, whose tap may reach into these samples:
                // with a delay of 37 the second run starts at 36 and reads from one sample before
                // the frame on.
                DelayRegion region;
                ChannelRegion(region, c, done);
                CopyToRingL(region, region.position, block.write, n);
            }
            done += n;
        }
    }
    positionCounter = std::max((positionCounter + frames) % ringLength, guardLength);
    // Both counts stop at ringLength. Init starts readLimit there, so it climbs again once Resize
    // has lengthened the ring.
    written = std::min(written + frames, ringLength);
    readLimit = std::min(readLimit + frames, ringLength);
    delayChanged = 0;
}
} // namespace ko::audio::core
