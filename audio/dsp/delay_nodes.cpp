/*
 * Runs three recursive delay effects, an all-pass, a comb and a feedback delay, over blocks of
 * samples, and keeps the ring arithmetic of the delay line they read from. A node's process
 * function takes a block of pointers (input, tap, write position, output) and passes it to a
 * kernel, which reads delayed samples from the tap and writes the new line samples. The kernels
 * use vector code when the processor flag, and where needed the alignment, allows it. A non-null
 * previousTap marks a delay change: the feedback delay fades between both taps, the other two fall
 * silent.
 */
#include "audio/dsp/delay_nodes.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

#include "audio/core/mixer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// The aligned vector loads and stores fault on an address that is not a multiple of 16.
bool Aligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// A block whose delay is changing is silent for the all-pass and the comb.
bool SilentForDelayChange(uint32_t count, const DelayTapBlock* block)
{
    if (block->previousTap == nullptr)
        return false;
    // The output is cleared even when the caller accumulates; the line's write position and the
    // node's state are left as they are.
    std::memset(block->output, 0, size_t(count) * sizeof(float));
    return true;
}
} // namespace

void DelayNode::Init(DelayNode* node)
{
    node->process = nullptr;
    node->reset = nullptr;
    node->word2 = 1;
    node->word3 = 0;
    node->parameters[0] = 0.0f;
    node->parameters[1] = 0.0f;
}

void AllPassBlockScalar(uint32_t count, float g, float gain, const float* input, const float* tap,
                        float* write, float* output, uint32_t accumulate)
{
    const double dg = g;
    const double dgain = gain;
    for (uint32_t i = 0; i < count; i += 4)
    {
        for (uint32_t k = i; k < i + 4; ++k)
        {
            const float w = float(double(input[k]) - dg * double(tap[k]) + double(kDenormalGuard));
            write[k] = w;
            const double y = (dg * double(w) + double(tap[k])) * dgain;
            output[k] = accumulate != 0 ? float(double(output[k]) + y) : float(y);
        }
    }
}

void AllPassBlock(uint32_t count, float g, float gain, const float* input, const float* tap, float* write,
                  float* output, uint32_t accumulate)
{
    // The tap is not tested, because a delay of any number of samples may leave it unaligned; it
    // is loaded with the unaligned form.
    if (!GlobalCpuFeatures.sse || !Aligned16(input) || !Aligned16(write) || !Aligned16(output))
    {
        AllPassBlockScalar(count, g, gain, input, tap, write, output, accumulate);
        return;
    }
    if (accumulate == 0)
        std::memset(output, 0, size_t(count) * sizeof(float));
    const __m128 vg = _mm_set1_ps(g);
    const __m128 vgain = _mm_set1_ps(gain);
    const __m128 guard = _mm_set1_ps(float(kDenormalGuard));
    // Four taps are read before their four writes, so the delay must be at least four samples for
    // the recursion to see its own results.
    for (uint32_t i = 0; i < count; i += 4)
    {
        const __m128 t = _mm_loadu_ps(tap + i);
        const __m128 w = _mm_add_ps(_mm_sub_ps(_mm_load_ps(input + i), _mm_mul_ps(vg, t)), guard);
        _mm_store_ps(write + i, w);
        const __m128 y = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vg, w), t), vgain);
        _mm_store_ps(output + i, _mm_add_ps(_mm_load_ps(output + i), y));
    }
}

// Reads two neighbouring taps per sample, so tap must hold count + 1 values. s is the last value
// written to the line; it is returned so that the next block can carry on from it. p1 is
// subtracted: with p1 -0.5, p3 1 and the others 0, a newer tap of 1 without input writes 0.5 and
// puts out 1.
float CombBlockScalar(uint32_t count, float p0, float p1, float p2, float p3, float s, const float* input,
                      const float* tap, float* write, float* output, uint32_t accumulate)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const float w = input[i] - p0 * s - p1 * tap[i + 1] + float(kDenormalGuard);
        write[i] = w;
        s = w;
        const float y = p3 * (tap[i + 1] + p2 * tap[i]);
        output[i] = accumulate != 0 ? output[i] + y : y;
    }
    return s;
}

float CombBlock(uint32_t count, float p0, float p1, float p2, float p3, float s, const float* input,
                const float* tap, float* write, float* output, uint32_t accumulate)
{
    // No alignment test is needed, as single-lane loads and stores take any float address.
    if (!GlobalCpuFeatures.sse)
        return CombBlockScalar(count, p0, p1, p2, p3, s, input, tap, write, output, accumulate);
    // The loop is recursive, so the vector unit works one lane at a time; the output is cleared
    // first so that every sample is an addition.
    if (accumulate == 0)
        std::memset(output, 0, size_t(count) * sizeof(float));
    const __m128 vp0 = _mm_set_ss(p0);
    const __m128 vp1 = _mm_set_ss(p1);
    const __m128 vp2 = _mm_set_ss(p2);
    const __m128 vp3 = _mm_set_ss(p3);
    const __m128 guard = _mm_set_ss(float(kDenormalGuard));
    __m128 vs = _mm_set_ss(s);
    for (uint32_t i = 0; i < count; ++i)
    {
        const __m128 older = _mm_load_ss(tap + i);
        const __m128 newer = _mm_load_ss(tap + i + 1);
        const __m128 w = _mm_add_ss(
            _mm_sub_ss(_mm_sub_ss(_mm_load_ss(input + i), _mm_mul_ss(vp0, vs)), _mm_mul_ss(vp1, newer)),
            guard);
        _mm_store_ss(write + i, w);
        vs = w;
        const __m128 y = _mm_mul_ss(vp3, _mm_add_ss(newer, _mm_mul_ss(vp2, older)));
        _mm_store_ss(output + i, _mm_add_ss(_mm_load_ss(output + i), y));
    }
    return _mm_cvtss_f32(vs);
}

// The output is the bare delayed signal; the feedback goes to the line alone. With feedback 0.5 an
// impulse returns as 1, 0.5, 0.25 and so on.
void FeedbackDelayBlock(uint32_t count, float feedback, const float* input, const float* tap, float* write,
                        float* output)
{
    uint32_t i = 0;
    if (GlobalCpuFeatures.sse && Aligned16(tap) && count >= 16)
    {
        const __m128 fb = _mm_set1_ps(feedback);
        for (; i + 16 <= count; i += 16)
        {
            for (uint32_t k = i; k < i + 16; k += 4)
            {
                const __m128 t = _mm_load_ps(tap + k);
                _mm_storeu_ps(output + k, t);
                _mm_storeu_ps(write + k, _mm_add_ps(_mm_loadu_ps(input + k), _mm_mul_ps(t, fb)));
            }
        }
    }
    // Takes what the steps of 16 leave, 8 of 40 samples for instance, or the whole run when the
    // vector path was not taken.
    for (; i < count; ++i)
    {
        const float t = tap[i];
        // Stored before the input is read, here and in the vector loop, so output must not share
        // memory with input.
        output[i] = t;
        write[i] = input[i] + t * feedback;
    }
}

// The fade value is the weight of the old tap and the old feedback: 1 is all old, 0 all new. A
// weight of 0.25 with a new tap of 1 and an old one of 2 puts out 0.75 + 0.5 = 1.25.
void FeedbackDelayCrossfadeBlock(uint32_t count, float feedback, float previousFeedback, const float* input,
                                 const float* tap, const float* previousTap, const float* fade, float* write,
                                 float* output)
{
    uint32_t i = 0;
    if (GlobalCpuFeatures.sse && Aligned16(tap) && Aligned16(previousTap))
    {
        const __m128 fb = _mm_set1_ps(feedback);
        const __m128 pfb = _mm_set1_ps(previousFeedback);
        const __m128 one = _mm_set1_ps(1.0f);
        for (; i + 8 <= count; i += 8)
        {
            for (uint32_t k = i; k < i + 8; k += 4)
            {
                const __m128 w = _mm_loadu_ps(fade + k);
                const __m128 t = _mm_load_ps(tap + k);
                const __m128 o = _mm_load_ps(previousTap + k);
                const __m128 rest = _mm_sub_ps(one, w);
                const __m128 wr =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(w, pfb), o), _mm_loadu_ps(input + k)),
                               _mm_mul_ps(_mm_mul_ps(rest, fb), t));
                _mm_storeu_ps(write + k, wr);
                _mm_storeu_ps(output + k, _mm_add_ps(_mm_mul_ps(rest, t), _mm_mul_ps(w, o)));
            }
        }
    }
    for (; i < count; ++i)
    {
        const float w = fade[i];
        const float t = tap[i];
        const float o = previousTap[i];
        write[i] = w * previousFeedback * o + input[i] + (1.0f - w) * feedback * t;
        output[i] = (1.0f - w) * t + w * o;
    }
}

void AllPassProcess(DelayNode* node, uint32_t count, uint32_t accumulate, uintptr_t,
                    const DelayTapBlock* block)
{
    if (SilentForDelayChange(count, block))
        return;
    AllPassBlock(count, node->allPass.g, node->allPass.gain, block->input, block->tap, block->write,
                 block->output, accumulate);
}

// Nothing to clear: g and gain are settings, and the all-pass has no memory besides the delay
// line.
void AllPassReset(DelayNode*) {}

void AllPassSetParams(DelayNode* node, float g, float gain)
{
    node->allPass.g = g;
    node->allPass.gain = gain;
}

void CombProcess(DelayNode* node, uint32_t count, uint32_t accumulate, uintptr_t, const DelayTapBlock* block)
{
    if (SilentForDelayChange(count, block))
        return;
    CombNode& c = node->comb;
    // s has to be kept between blocks, or the recursion would restart at each block border.
    c.s = CombBlock(count, c.p0, c.p1, c.p2, c.p3, c.s, block->input, block->tap, block->write, block->output,
                    accumulate);
}

void CombReset(DelayNode* node)
{
    node->comb.s = 0.0f;
}

void CombSetParams(DelayNode* node, float p0, float p1, float p2, float p3)
{
    node->comb.p0 = p0;
    node->comb.p1 = p1;
    node->comb.p2 = p2;
    node->comb.p3 = p3;
}

void FeedbackDelayProcess(DelayNode* node, uint32_t count, uint32_t, uintptr_t, const DelayTapBlock* block)
{
    // The ramp is read only inside its weights, whatever count the runner asks for; the rest of
    // the run has the new tap and feedback alone.
    const uint32_t faded =
        block->previousTap != nullptr && block->fade != nullptr ? std::min(count, block->fadeCount) : 0;
    // With a count of 128 and 48 fade weights, 48 samples are crossfaded and the other 80 run
    // plain, with all four pointers moved on by 48. Without a fade, faded is 0 and the whole run
    // is plain.
    if (faded != 0)
        FeedbackDelayCrossfadeBlock(faded, node->feedbackDelay.feedback, node->feedbackDelay.previousFeedback,
                                    block->input, block->tap, block->previousTap, block->fade, block->write,
                                    block->output);
    if (faded < count)
        FeedbackDelayBlock(count - faded, node->feedbackDelay.feedback, block->input + faded, block->tap + faded,
                           block->write + faded, block->output + faded);
}

void FeedbackDelayReset(DelayNode* node)
{
    // The feedback itself is cleared too, so it must be set again after a reset or the node gives
    // a single echo.
    node->feedbackDelay.feedback = 0.0f;
    node->feedbackDelay.previousFeedback = 0.0f;
}

void FeedbackDelaySetFeedback(DelayNode* node, float value)
{
    FeedbackDelayNode& f = node->feedbackDelay;
    // Keeps the outgoing value for the next crossfade. A second call before that fade replaces it
    // with the value set in between.
    f.previousFeedback = f.feedback;
    // Below 1 in size, so that the loop dies away; 1.5 becomes 0.99 and -2 becomes -0.99.
    const float limit = 0.99f;
    if (value > limit)
        value = limit;
    else if (value < -limit)
        value = -limit;
    f.feedback = value;
}

void DelayLine::Init()
{
    *this = DelayLine{};
}

void DelayLine::FreeBuffer(IAllocator& allocator)
{
    if (buffer != nullptr)
    {
        allocator.Free(buffer, 0);
        buffer = nullptr;
    }
    // node and scratch are dropped without being freed; only buffer goes back to the allocator. A
    // second call frees nothing.
    node = nullptr;
    scratch = nullptr;
    capacity = 0;
}

void DelayLine::SetDelay(int32_t newDelay)
{
    readLimit = ringLength;
    positionCounter = guardLength;
    // Restarting the count makes ZeroUnwrittenTaps hide old ring contents, so the buffer needs no
    // clearing here. ChangeDelay leaves the count alone and keeps the history.
    written = 0;
    delay = newDelay;
    delayChanged = 0;
}

void DelayLine::ChangeDelay(int32_t newDelay)
{
    // An unchanged delay raises no flag and leaves previousDelay as it was.
    if (newDelay == delay)
        return;
    previousDelay = delay;
    delay = newDelay;
    delayChanged = 1;
}

void DelayLine::ZeroUnwrittenTaps(int32_t count, int32_t offset, const DelayTapBlock& block) const
{
    if (written >= ringLength)
        return;
    // Samples at the start of the tap that come from before anything was written. With delay 100,
    // 64 written and offset 0 the first 36 are zeroed; a negative result means the tap is fully
    // written. The cap is the length a reader of extra neighbouring samples needs, count + 1 for a
    // pair.
    int32_t n = delay - written - offset;
    if (n > count + extra - 1)
        n = count + extra - 1;
    if (n > 0)
        std::memset(block.tap, 0, size_t(n) * sizeof(float));
    if (block.previousTap == nullptr)
        return;
    int32_t m = previousDelay - offset - written;
    // The old tap has a second, fixed cap, so no more than extra + 127 of its samples are cleared,
    // however long the block.
    if (m > extra + 127)
        m = extra + 127;
    if (m > extra + count - 1)
        m = extra + count - 1;
    if (m > 0)
        std::memset(block.previousTap, 0, size_t(m) * sizeof(float));
}

void DelayLine::ChannelRegion(DelayRegion& region, int32_t channel, int32_t offset) const
{
    // Channels lie one after another, ringLength floats each, so channel 1 of a 1000-float ring
    // starts at 1000 and ends at 2000.
    region.start = buffer + ptrdiff_t(channel) * ringLength;
    region.end = region.start + ringLength;
    region.wrap = region.end - guardLength;
    region.position = region.start + (positionCounter + offset) % ringLength + guardLength;
}

float* DelayLine::StepBack(const DelayRegion& region, int32_t samples) const
{
    float* p = region.position - samples;
    if (p >= region.start && p < region.end)
        return p;
    // The ring repeats after ringLength - guardLength samples, not ringLength. With 1000 and 128,
    // stepping back 200 from index 150 gives -50, which becomes 822. One period is added once, so
    // samples must not reach further back than that.
    return p + (ringLength - guardLength);
}
} // namespace ko::audio::core
