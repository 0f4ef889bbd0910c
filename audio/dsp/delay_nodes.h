#pragma once
// The nodes a delay line runs for each 256-frame block and channel (an all-pass stage and a comb
// of the reverb model, the delay plug-in's feedback delay), their block kernels, and the members
// of the delay line that attach nodes, move the delay and clear taps not yet written.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/dsp/iir_filters.h"

class IAllocator;

namespace ko::audio::core
{
// What the delay-line runner hands a node for one channel and block.
struct DelayTapBlock
{
    const float* input;
    float* tap;         // count samples (count + 1 for the comb)
    float* previousTap; // non-null only while a delay change is cross-faded
    const float* fade;  // the runner's 128 weights 0.9921875 - k * 0.0078125
    float* write;       // into the delay line
    float* output;
    // The weights readable from `fade` (what is left of the 128); samples past them are the new
    // tap's alone, the cross-fade being over.
    uint32_t fadeCount;
};

// The parameters of each node kind, at the same place after the two functions.
struct AllPassNode
{
    float g;
    float gain;
};

struct CombNode
{
    float p0, p1, p2, p3;
    float s; // the last value written to the delay line
};

struct FeedbackDelayNode
{
    float feedback;
    float previousFeedback;
};

struct DelayNode
{
    using ProcessFunction = void (*)(DelayNode* node, uint32_t count, uint32_t accumulate, uintptr_t ignored,
                                     const DelayTapBlock* block);
    using ResetFunction = void (*)(DelayNode* node);

    ProcessFunction process;
    ResetFunction reset;
    uint32_t word2; // 1 after Init
    uint32_t word3; // 0 after Init
    union
    {
        float parameters[5];
        AllPassNode allPass;
        CombNode comb;
        FeedbackDelayNode feedbackDelay;
    };

    static void Init(DelayNode* node);
};

void AllPassProcess(DelayNode* node, uint32_t count, uint32_t accumulate, uintptr_t ignored,
                    const DelayTapBlock* block);
void AllPassReset(DelayNode* node);
void AllPassSetParams(DelayNode* node, float g, float gain);

void CombProcess(DelayNode* node, uint32_t count, uint32_t accumulate, uintptr_t ignored,
                 const DelayTapBlock* block);
void CombReset(DelayNode* node);
void CombSetParams(DelayNode* node, float p0, float p1, float p2, float p3);

void FeedbackDelayProcess(DelayNode* node, uint32_t count, uint32_t accumulate, uintptr_t ignored,
                          const DelayTapBlock* block);
void FeedbackDelayReset(DelayNode* node);
void FeedbackDelaySetFeedback(DelayNode* node, float value);

// count a multiple of 4; the vector form needs input, write and output 16-byte aligned.
void AllPassBlock(uint32_t count, float g, float gain, const float* input, const float* tap, float* write,
                  float* output, uint32_t accumulate);
void AllPassBlockScalar(uint32_t count, float g, float gain, const float* input, const float* tap,
                        float* write, float* output, uint32_t accumulate);
// Returns the new loop state.
float CombBlock(uint32_t count, float p0, float p1, float p2, float p3, float s, const float* input,
                const float* tap, float* write, float* output, uint32_t accumulate);
float CombBlockScalar(uint32_t count, float p0, float p1, float p2, float p3, float s, const float* input,
                      const float* tap, float* write, float* output, uint32_t accumulate);
void FeedbackDelayBlock(uint32_t count, float feedback, const float* input, const float* tap, float* write,
                        float* output);
void FeedbackDelayCrossfadeBlock(uint32_t count, float feedback, float previousFeedback, const float* input,
                                 const float* tap, const float* previousTap, const float* fade, float* write,
                                 float* output);

// The four ring pointers of one channel.
struct DelayRegion
{
    float* start;
    float* end;
    float* wrap;
    float* position;
};

class DelayLine
{
public:
    float* buffer;
    DelayNode* node;
    float* scratch;
    int32_t capacity;
    int32_t extra;       // samples a node reads beyond the block
    int32_t ringLength;  // samples per channel ring
    int32_t guardLength; // the part of the ring before the first usable position
    int32_t scratchSize;
    int32_t readLimit;
    int32_t written; // since the last (re)start
    int32_t delay;
    int32_t previousDelay;
    int32_t channelCount;
    int32_t positionCounter;
    uint8_t delayChanged;

    void Init();
    void FreeBuffer(IAllocator& allocator);
    void SetNode(DelayNode* n) { node = n; }
    void SetScratch(float* samples, int32_t size)
    {
        scratch = samples;
        scratchSize = size;
    }
    void SetDelay(int32_t newDelay);
    void ChangeDelay(int32_t newDelay);
    int32_t ReadLimit() const { return readLimit < capacity ? readLimit : capacity; }
    void ZeroUnwrittenTaps(int32_t count, int32_t offset, const DelayTapBlock& block) const;
    void ChannelRegion(DelayRegion& region, int32_t channel, int32_t offset) const;
    float* StepBack(const DelayRegion& region, int32_t samples) const;

    // The ring itself (audio/core/delay_line.cpp): allocation, growth that keeps the recent
    // history, plain reads and writes, the tap gather and one mix frame through the node.
    bool Init(IAllocator& allocator, uint32_t channels, int32_t requestedLength, int32_t extraSpan);
    void Release(IAllocator& allocator);
    bool NeedsResize(int32_t length) const;
    bool Resize(IAllocator& allocator, int32_t length);
    static int32_t Read(const DelayRegion& region, float* out, int32_t delaySamples, int32_t count);
    static void Write(const DelayRegion& region, const float* in, int32_t back, int32_t count);
    void ReadTaps(uint32_t channel, int32_t count, int32_t offset, DelayTapBlock& block) const;
    void WriteBlock(uint32_t channel, int32_t count, const float* source);
    float* GatherTaps(const DelayRegion& region, float** taps, const int32_t* delays, const int32_t* spans,
                      uint32_t tapCount) const;
    void ProcessDelay(int32_t frames, const SampleBuffer& input, SampleBuffer& output, uint32_t accumulate);
};
} // namespace ko::audio::core
