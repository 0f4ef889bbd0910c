#pragma once
// The protocol between the UI element store and its live elements: the entity base the UI sound
// emitters share, and the operations the store calls. Elements live in the store's compacting
// arena and move by memmove without destructors, so an element class holds no pointer into
// itself and no standard container; Release gives back what it owns.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

class UIModule;
class UIRenderContext;
struct RenderCamera;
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

class UIElement : public UIEntity
{
public:
    static constexpr uint32_t kScenePath = 0;
    static constexpr uint32_t kOverlayPath = 1;

    void Deactivate() override { state = 0; }
    virtual void Initialise(uint32_t id, uint32_t parameterWord, uint32_t* allocatorContext) = 0;
    virtual void Rebind(const UIElementDescription& description) = 0;
    virtual void Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) = 0;
    virtual void Release(UIModule& module) = 0;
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

    uint32_t state = 0;
    uint32_t layer = 0;
    int32_t linkedSlots[2] = {0x7fffffff, 0x7fffffff};
};

class UICompactingArena;

// One factory per element class (kinds 0 to 7): the bytes its object takes and the constructor
// into storage the store has taken from its arena for the slot.
struct UIElementFactory
{
    uint32_t size;
    UIElement* (*construct)(void* storage);
};

// Least versions of the eight element classes: each mirrors its description's layer and links
// and records its draws; the element family replaces them.
extern const UIElementFactory kLeastUIElementFactories[8];
