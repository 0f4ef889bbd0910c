/*
 * Implements the base behaviour of UI elements: per-frame state, the select and deselect
 * transition, the sounds an element starts and the heap blocks it holds. Initialise must come
 * first, since it sets the allocator context and empties both lists. Update then advances the
 * transition clock before the state machine, which acts on the new progress. Release stops the
 * sounds, frees the blocks and drops the context. Both lists are unordered arrays with a count,
 * where a removed entry is replaced by the last one.
 */
#include "ui/runtime/ui_element.h"

#include <cmath>
#include <new>

#include "app/modules/entity_table.h"
#include "core/memory/memory_heap.h"
#include "ui/pages/ui_element_description.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/runtime/ui_module.h"
#include "ui/runtime/ui_render_context.h"

void UIEntity::SetEntityId(uint32_t id)
{
    entityId = id;
    kindWord = kEntityKind;
    GetEntityTypeTable().Set(id, kEntityKind);
}

namespace
{
// What the elements' own sounds play with: the UI sounds group at full level, any emitter.
constexpr int32_t kElementSoundGroup = UIAudio::UISounds;
constexpr float kElementSoundLevel = 1.0f;
constexpr uint8_t kElementSoundFlags = 1;
const KoMathVPU::Vector4 kNoPosition = {0.0f, 0.0f, 0.0f, 0.0f};

// Visibility values 0 and 4 both count as hidden; any other value counts as shown.
bool IsOn(uint32_t visibility)
{
    return visibility != 0 && visibility != 4;
}
} // namespace

void UIElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context)
{
    (void)parameterWord;
    allocatorContext = context;
    transitionElapsed = kNotStarted;
    transitionDuration = kNotStarted;
    transitionProgress = 0.0f;
    shown = 0;
    transitionState = AtRest;
    // Resetting the counts is enough to empty the lists, because entries at or past the count are
    // not read.
    blockCount = 0;
    soundCount = 0;
    anchor = nullptr;
    state = Initialised;
    position = {0.0f, 0.0f, 0.0f, 0.0f};
    scale = {1.0f, 1.0f, 1.0f, 1.0f};
    layer = kUnsetLayer;
    SetEntityId(id);
}

void UIElement::Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta)
{
    (void)gameTimeDelta;
    state = Updated;
    layer = description.layer;
    anchor = description.anchor;
    if (description.HasTransitions())
        StepTransition(module.elementClock);

    // Sounds play only on a change against the previous update, so shown is overwritten after the
    // test. Initialise leaves it 0: an element visible from its first update can play its show
    // sound, while one that starts hidden plays no hide sound.
    const bool on = IsOn(description.visibility);
    if (on && shown == 0 && (description.soundFlags & UIElementDescription::kShowSoundFlag) != 0)
        StartSound(module, description.showSound);
    else if (!on && shown != 0 && (description.soundFlags & UIElementDescription::kHideSoundFlag) != 0)
        StartSound(module, description.hideSound);
    shown = on ? 1 : 0;

    StepTransitionState(description, module);

    // The index stays put after a removal, so the handle moved in from the end is tested too.
    for (uint32_t i = 0; i < soundCount;)
        if (!module.audio.IsHandleInUse(sounds[i]))
            sounds[i] = sounds[--soundCount];
        else
            ++i;
}

void UIElement::StepTransition(const UIElementClock& clock)
{
    if (transitionState == AtRest || transitionState == IntroHeld)
    {
        transitionProgress = 0.0f;
        transitionDuration = kNotStarted;
        return;
    }
    const uint32_t frames = clock.frames > 0 ? clock.frames : 1;
    // Progress 0 marks a fresh start, so the duration is fixed here from the current clock and
    // kept for the following calls.
    if (transitionProgress == 0.0f)
    {
        transitionElapsed = 0;
        transitionDuration = std::llround(double(frames) * double(clock.step) * double(kTransitionMicrosecondsPerStep));
    }
    // Whole microseconds to the nearest, so that five steps make the whole duration.
    transitionElapsed += std::llround(double(clock.scale) * double(clock.step) * double(frames) * 1000000.0);
    // A clock without a step gives no duration: the transition is over at once.
    float progress = transitionDuration > 0 ? float(double(transitionElapsed) / double(transitionDuration)) : 1.0f;
    transitionProgress = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

// Follows the description's selected flag: at rest, intro running, intro held, outro running, at
// rest again. An intro or outro reversed midway keeps its progress, and the other one carries on
// from that value.
void UIElement::StepTransitionState(const UIElementDescription& description, UIModule& module)
{
    if (description.selected == 0)
    {
        if (transitionState == AtRest)
            return;
        if (transitionState == OutroRunning && transitionProgress >= 1.0f)
        {
            transitionState = AtRest;
            // Back to 0, so that the next transition takes a new duration in StepTransition.
            transitionProgress = 0.0f;
        }
        else
            transitionState = OutroRunning;
        return;
    }
    if (transitionState == IntroHeld)
        return;
    if (transitionState == IntroRunning)
    {
        if (transitionProgress >= 1.0f)
        {
            transitionState = IntroHeld;
            transitionProgress = 0.0f;
        }
        return;
    }
    StartSound(module, description.introSound);
    transitionState = IntroRunning;
}

void UIElement::StartSound(UIModule& module, uint64_t soundId)
{
    const auto handle = uint32_t(module.audio.PlaySound(soundId, kElementSoundGroup, false, DovResource::THandle(),
                                                        kNoPosition, kElementSoundLevel, 0, -1, kElementSoundFlags));
    // A handle that is already kept is not added again. When the list is full the sound has still
    // been requested, but its handle is not recorded, so Release does not stop it.
    for (uint32_t i = 0; i < soundCount; ++i)
        if (sounds[i] == handle)
            return;
    if (soundCount < kMaxSounds)
        sounds[soundCount++] = handle;
}

// The blocks go back before the context is dropped, because the heap and the live count are
// reached through it. With both counts at 0, a second call finds nothing to stop or free.
void UIElement::Release(UIModule& module)
{
    state = Released;
    transitionProgress = 0.0f;
    for (uint32_t i = 0; i < soundCount; ++i)
        if (module.audio.IsHandleInUse(sounds[i]))
            module.audio.StopSound(sounds[i], 0.0f, true);
    soundCount = 0;
    for (uint32_t i = 0; i < blockCount; ++i)
        if (blocks[i] != nullptr && allocatorContext != nullptr && allocatorContext->heap != nullptr)
        {
            allocatorContext->heap->Free(blocks[i]);
            --allocatorContext->liveBlocks;
        }
    blockCount = 0;
    allocatorContext = nullptr;
}

// A refused allocation still takes one of the five entries but leaves liveBlocks alone, so the
// free paths skip null entries when they lower that count.
void* UIElement::AllocateBlock(uint32_t size)
{
    if (blockCount >= kMaxBlocks)
        return nullptr;
    MemoryHeap* heap = allocatorContext != nullptr ? allocatorContext->heap : nullptr;
    void* block = heap != nullptr ? heap->Allocate(size, 16) : nullptr;
    if (block != nullptr)
        ++allocatorContext->liveBlocks;
    else if (heap != nullptr)
        heap->WalkHeap();
    blocks[blockCount++] = block;
    return block;
}

// Passing null removes one recorded null entry, which makes its place usable again without
// touching the heap or the live count.
void UIElement::FreeBlock(void* block)
{
    for (uint32_t i = 0; i < blockCount; ++i)
        if (blocks[i] == block)
        {
            if (block != nullptr && allocatorContext != nullptr && allocatorContext->heap != nullptr)
            {
                allocatorContext->heap->Free(block);
                --allocatorContext->liveBlocks;
            }
            blocks[i] = blocks[--blockCount];
            return;
        }
}

