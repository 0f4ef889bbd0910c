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

    const bool on = IsOn(description.visibility);
    if (on && shown == 0 && (description.soundFlags & UIElementDescription::kShowSoundFlag) != 0)
        StartSound(module, description.showSound);
    else if (!on && shown != 0 && (description.soundFlags & UIElementDescription::kHideSoundFlag) != 0)
        StartSound(module, description.hideSound);
    shown = on ? 1 : 0;

    StepTransitionState(description, module);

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

void UIElement::StepTransitionState(const UIElementDescription& description, UIModule& module)
{
    if (description.selected == 0)
    {
        if (transitionState == AtRest)
            return;
        if (transitionState == OutroRunning && transitionProgress >= 1.0f)
        {
            transitionState = AtRest;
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
    for (uint32_t i = 0; i < soundCount; ++i)
        if (sounds[i] == handle)
            return;
    if (soundCount < kMaxSounds)
        sounds[soundCount++] = handle;
}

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

namespace
{
// One element class per description kind until the element family lands: overlay kinds draw
// alone or linked, the 3D kinds (4 the road map, 7 the trigger) draw on the scene path.
template <uint32_t Kind> class LeastUIElement final : public UIElement
{
public:
    void Rebind(const UIElementDescription& description) override { Mirror(description); }
    void Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override
    {
        UIElement::Update(description, module, gameTimeDelta);
        Mirror(description);
    }
    bool Matches(const UIElementDescription& description) const override { return description.GetKind() == Kind; }
    uint32_t GetRenderPath() const override { return Kind == 4 || Kind == 7 ? kScenePath : kOverlayPath; }
    void RenderScene(UIRenderContext& context, const UISceneMaterials& materials, uint32_t stage) override
    {
        (void)materials;
        Record(context, stage, kScenePath, transform, nullptr, nullptr, 0);
    }
    void GetViewMatrix(KoMathVPU::Matrix44& out) const override { out = transform; }
    void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& matrix, uint32_t stage) override
    {
        Record(context, stage, kOverlayPath, matrix, nullptr, nullptr, 0);
    }
    void RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& matrix, uint32_t stage, UIElement* first,
                      UIElement* second) override
    {
        Record(context, stage, kOverlayPath, matrix, first, second, 1);
    }

private:
    void Mirror(const UIElementDescription& description)
    {
        layer = description.layer;
        linkedSlots[0] = description.linkedSlots[0];
        linkedSlots[1] = description.linkedSlots[1];
    }
    void Record(UIRenderContext& context, uint32_t stage, uint32_t path, const KoMathVPU::Matrix44& matrix,
                const UIElement* a, const UIElement* b, uint8_t linked) const
    {
        if (UIElementDrawRecord* r = context.AddDraw())
            *r = {stage, path, this, a, b, linked, matrix};
    }
};

template <uint32_t Kind> UIElement* ConstructLeast(void* storage)
{
    return new (storage) LeastUIElement<Kind>();
}
} // namespace

const UIElementFactory kLeastUIElementFactories[8] = {
    {sizeof(LeastUIElement<0>), ConstructLeast<0>}, {sizeof(LeastUIElement<1>), ConstructLeast<1>},
    {sizeof(LeastUIElement<2>), ConstructLeast<2>}, {sizeof(LeastUIElement<3>), ConstructLeast<3>},
    {sizeof(LeastUIElement<4>), ConstructLeast<4>}, {sizeof(LeastUIElement<5>), ConstructLeast<5>},
    {sizeof(LeastUIElement<6>), ConstructLeast<6>}, {sizeof(LeastUIElement<7>), ConstructLeast<7>},
};
