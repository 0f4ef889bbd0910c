#pragma once
// The protocol between the UI element store and its live elements: the entity base the UI sound
// emitters share, and the operations the store calls. Elements live in the store's compacting
// arena and move by memmove without destructors, so an element class holds no pointer into
// itself and no standard container; Release gives back what it owns.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

class UIAnchor;
class UIModule;
class UIRenderContext;
struct RenderCamera;
struct UIAllocationPoolRecord;
struct UIElementDescription;

// What every UI element and UI sound emitter is: an entity of kind 10.
class UIEntity
{
public:
    static constexpr uint8_t kEntityKind = 10;

    virtual void Deactivate() {}
    // Stores the id and writes kind 10 into the program-wide kind table at that id.
    virtual void SetEntityId(uint32_t id);

    uint32_t entityId = 0;
    uint32_t kindWord = 0;
    KoMathVPU::Matrix44 transform = {};
};

// What the scene render path draws with.
struct UISceneMaterials
{
    DovResource::THandle generic;
    DovResource::THandle generic3D;
};

// The clock the elements' transitions run on, as the module hands it to them for one
// synchronisation: the game clock's step (seconds) and scale, and the UI frames since the last
// synchronisation (at least 1).
struct UIElementClock
{
    float step = 0.0f;
    float scale = 1.0f;
    uint32_t frames = 1;
};

// The second interface every element carries beside its main one: one operation taking one word,
// which does nothing in every element class.
class UIElementSideInterface
{
public:
    virtual void SideOperation(uint32_t word) { (void)word; }

protected:
    ~UIElementSideInterface() = default;
};

class UIElement : public UIEntity, public UIElementSideInterface
{
public:
    static constexpr uint32_t kScenePath = 0;
    static constexpr uint32_t kOverlayPath = 1;
    // The render layer of an element not yet updated: past the store's seven layers.
    static constexpr uint32_t kUnsetLayer = 7;
    // A transition's duration or elapsed time before it starts: the least 64-bit value.
    static constexpr int64_t kNotStarted = INT64_MIN;
    static constexpr uint32_t kMaxSounds = 3;
    static constexpr uint32_t kMaxBlocks = 5;
    // Clock steps a transition lasts.
    static constexpr int64_t kTransitionMicrosecondsPerStep = 5000000;
    enum State : uint32_t
    {
        Deactivated = 0,
        Initialised = 1,
        Updated = 2,
        Released = 3,
    };
    enum Transition : uint32_t
    {
        AtRest = 0,
        OutroRunning = 1,
        IntroRunning = 2,
        IntroHeld = 3,
    };

    void Deactivate() override { state = Deactivated; }
    // The entity transform (not used for drawing).
    KoMathVPU::Matrix44* GetWorldTransform() { return &transform; }
    // The base defaults, then the entity id. Kinds add their own defaults after this.
    virtual void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext);
    virtual void Rebind(const UIElementDescription& description)
    {
        (void)description;
    }
    // The base per-frame step: layer and anchor, the transition, the show and hide sounds, the
    // sounds still playing.
    virtual void Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta);
    // Stops the sounds still playing and gives every block back. Kinds release their own first.
    virtual void Release(UIModule& module);
    virtual bool Matches(const UIElementDescription& description) const = 0;
    // 0 scene, 1 overlay, anything else is not drawn.
    virtual uint32_t GetRenderPath() const = 0;
    virtual bool ProvidesScreenRect() const { return false; }
    virtual void GetScreenRect(KoMathVPU::Vector4& size, KoMathVPU::Vector4& origin, const RenderCamera* camera) const
    {
        (void)camera;
        size = {1.0f, 1.0f, 1.0f, 1.0f};
        origin = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    virtual void OnArenaCompacted() {}
    float GetTransitionProgress() const { return transitionProgress; }
    // Scene path: with the two generic materials into the stage.
    virtual void RenderScene(UIRenderContext& context, const UISceneMaterials& materials, uint32_t stage) = 0;
    // Scene path: the view matrix the following scene elements draw with.
    virtual void GetViewMatrix(KoMathVPU::Matrix44& out) const = 0;
    // Overlay path: alone, or with its linked elements.
    virtual void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44& matrix, uint32_t stage) = 0;
    virtual void RenderLinked(UIRenderContext& context, const KoMathVPU::Matrix44& matrix, uint32_t stage,
                              UIElement* first, UIElement* second) = 0;

    // The render layer (0 to 6) and linked slots, taken from the description at each update.
    uint32_t GetLayer() const { return layer; }
    int32_t GetLinkedSlot(uint32_t index) const { return index < 2 ? linkedSlots[index] : -1; }

    // Size bytes, 16-aligned, from the allocator context's heap, recorded for Release; null when
    // the heap refuses (the null entry is recorded too) or five blocks are already held.
    void* AllocateBlock(uint32_t size);
    // A recorded block back to the heap; one not recorded is left alone.
    void FreeBlock(void* block);
    uint32_t GetBlockCount() const { return blockCount; }
    uint32_t GetSoundCount() const { return soundCount; }
    uint32_t GetSound(uint32_t index) const { return index < soundCount ? sounds[index] : 0; }

    uint32_t state = Initialised;
    uint32_t layer = kUnsetLayer;
    int32_t linkedSlots[2] = {0x7fffffff, 0x7fffffff};
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 scale = {1.0f, 1.0f, 1.0f, 1.0f};
    const UIAnchor* anchor = nullptr;
    uint32_t shown = 0;
    uint32_t transitionState = AtRest;
    int64_t transitionElapsed = kNotStarted;
    int64_t transitionDuration = kNotStarted;
    float transitionProgress = 0.0f;
    UIAllocationPoolRecord* allocatorContext = nullptr;

protected:
    // Plays a UI sound and keeps its handle while there is room and it is not kept already.
    void StartSound(UIModule& module, uint64_t soundId);

private:
    void StepTransition(const UIElementClock& clock);
    void StepTransitionState(const UIElementDescription& description, UIModule& module);

    void* blocks[kMaxBlocks] = {};
    uint32_t blockCount = 0;
    uint32_t sounds[kMaxSounds] = {};
    uint32_t soundCount = 0;
};

class UICompactingArena;

// One factory per element class (kinds 0 to 7): the bytes its object takes and the constructor
// into storage the store has taken from its arena for the slot.
struct UIElementFactory
{
    uint32_t size;
    UIElement* (*construct)(void* storage);
};
