#pragma once
// The element animator: three effect lists (intro, loop and trigger), a clock, a state that picks
// the playing list, and the output block the effects' results are combined into every frame.
#include <cstdint>

#include "ui/runtime/animation/text_effect.h"

struct UIShaderParameterBlock;

namespace DovUIAnimation
{
// The outputs an animator's effects combine into; 16-byte aligned, no pointers.
struct alignas(16) AnimationOutput
{
    float baseAngles3D[4];
    float angles3D[4];
    float basePosition[2];
    float rotationDefault;
    float baseAlpha;
    float baseOffset[3];
    float moveToStart[2];
    float baseScale[2];
    float baseAngle;
    uint32_t colour; // ARGB
    float fadeLevel;
    uint32_t groupName; // CRC, 0xFFFFFFFF = no group
    uint32_t priority;
    float moveSum[3];
    float approachSum[3];
    float shakeSum[3];
    float moveToPosition[2];
    float moveFromPosition[2];
    float scaleResult[2];
    float scaleXY[2];
    float angle;
    float rotateToResult;
    float rotateFromResult;
    float alpha;
    float fadeLevel2;
    int64_t evaluationTime;
    uint8_t registeredInGroup;
    uint8_t colourUntouched;
};
static_assert(sizeof(AnimationOutput) == 208, "the output block is 208 bytes");

enum EAnimatorState : int32_t
{
    kAnimatorIdle = 0,
    kAnimatorWaiting = 1,
    kAnimatorIntro = 2,
    kAnimatorLoop = 3,
    kAnimatorTrigger = 4,
};

constexpr int64_t kAnimatorNotRunning = INT64_MIN;

class ElementAnimator
{
public:
    // The lists asked for are made empty, the output block allocated, then Reset. False when the
    // pool has no room (nothing is kept).
    bool InitBase(MemoryHeap* pool, bool withIntro, bool withLoop, bool withTrigger);
    void Reset();
    void ResetOutputs();
    // Frees the effects (and the binding paths they hand back), the lists and the output block.
    void DestroyBase(MemoryHeap* pool);

    void SetState(int32_t newState);
    void SetStateAndRestart(int32_t newState);
    void TrySetState(int32_t newState, BoundValueWatcher* watcher);

    void UpdateTimingAndEnds(int64_t dt, BoundValueWatcher* watcher);
    void Advance(int64_t dt);
    void Evaluate();
    void Commit();
    uint32_t CurrentColour(uint32_t base) const;

    // The list of the current state (intro, loop or trigger), or null.
    TextEffectList* CurrentList() const;

    DovBinding::BindingPath* bindingPath = nullptr;
    AnimationOutput* output = nullptr;
    int64_t clock = kAnimatorNotRunning;
    int64_t endTime = kAnimatorNotRunning;
    TextEffectList* lists[3] = {};
    int32_t state = kAnimatorIdle;
    float progress = 0.0f;
    int32_t watcherSlot = -1;

protected:
    ~ElementAnimator() = default;
};

// Builds the records' effects and appends them to the animator's list (0 intro, 1 loop,
// 2 trigger); effects past the list's four are freed. Nothing happens for an empty record list or
// an absent list.
void AppendEffects(ElementAnimator& animator, uint32_t listIndex, const TextEffectRecordList& records,
                   TextEffectFactory& factory, const TextEffectContext* context);

// The element's animators, as the element classes query them; only animators above the waiting
// state contribute. The parent link is the parent element's array, or null.
struct AnimatorArray
{
    static constexpr uint32_t kCapacity = 8;
    ElementAnimator* animators[kCapacity] = {};
    uint32_t count = 0;
    const AnimatorArray* parent = nullptr;
};

float Opacity(const AnimatorArray& array);
float FadeLevel(const AnimatorArray& array);
void Scale(const AnimatorArray& array, float& x, float& y);
KoMathVPU::Vector4 Position(const AnimatorArray& array, float baseX, float baseY);
float Angle(const AnimatorArray& array, float base);
KoMathVPU::Vector4 Angles3D(const AnimatorArray& array);
uint32_t Colour(const AnimatorArray& array, uint32_t base);

struct EffectSoundRequestList
{
    static constexpr uint32_t kCapacity = 3;
    EffectSoundRequest requests[kCapacity];
    uint32_t count = 0;
};
void SoundRequests(const AnimatorArray& array, EffectSoundRequestList& out);

// Where Pixelate writes its entry: the element's enabled block of a constant tag (null: none),
// or a new 32-byte block at the end of the element's list (null: the list is full or its heap
// refuses).
class PixelateBlocks
{
public:
    virtual UIShaderParameterBlock* Find(uint8_t tag) = 0;
    virtual UIShaderParameterBlock* Add() = 0;

protected:
    ~PixelateBlocks() = default;
};
constexpr uint8_t kPixelateTag = 'Z';
constexpr uint32_t kPixelateStyle = 11;
// The parent's animators first; then for the first PIXELATE of each playing animator the 'Z'
// block (reused when enabled, else added) takes its amount and the style word becomes 11. True
// when an entry was written; a block that cannot be added writes nothing.
bool Pixelate(const AnimatorArray& array, uint32_t& style, PixelateBlocks& blocks);

// What the text effects rewrite a text with: the typing-sound words (or null), the charset and
// seed of DECODE, the game clock and the time since the previous call (COUNTUP).
struct TextRewriteInputs
{
    const uint32_t* typingSoundWords = nullptr;
    const FixedWideString* charset = nullptr;
    uint64_t seed = 0;
    uint64_t gameClock = 0;
    int64_t step = 0;
};
// The parent's animators first; then per playing animator its TYPE_OUT effects, else its DECODE
// effects, else its COUNTUP effects. The first animator whose effects rewrote the text ends the
// search; true when one did. Typing sounds go to the list when one is given.
bool RewriteText(const AnimatorArray& array, const FixedWideString& in, FixedWideString& out,
                         const TextRewriteInputs& inputs, EffectSoundRequestList* typingSounds);
} // namespace DovUIAnimation
