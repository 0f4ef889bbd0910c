#pragma once
// The UI module's live elements: one per slot the UI managers describe (470), created through
// the factory of the description's kind into the compacting arena, updated every synchronising
// sub-step, released when the description goes, sorted into a draw list and drawn into the UI
// render stages 21 to 28.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/runtime/elements/ui_image_elements.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/runtime/ui_element.h"

class LinearArena;
struct EntityIdBlock;
struct GameUISystem;
struct RenderCamera;
struct UIFrameData;

class UIElementStore
{
public:
    static constexpr uint32_t kSlots = 470;
    static constexpr uint32_t kNoSlot = 0x7fffffff;
    static constexpr uint32_t kFirstStage = 21;
    static constexpr uint32_t kStageRects = 7; // stages 21 to 27
    static constexpr uint32_t kLayers = 7;
    static constexpr uint32_t kMaterialType = 17;
    static constexpr uint32_t kGenericMaterialNumber = 10240;
    static constexpr uint32_t kGenericMaterial3DNumber = 249150;
    // LastGameTime before the first synchronisation: high word 0x80000000, low word 0.
    static constexpr int64_t kUnsetTime = INT64_MIN;

    struct DrawEntry
    {
        UIElement* element;
        int32_t sortKey;
    };

    // Slots empty, the material list reset, stage rectangles whole-screen; no ids yet.
    UIElementStore();
    UIElementStore(const UIElementStore&) = delete;
    UIElementStore& operator=(const UIElementStore&) = delete;

    // The construction step: a block of 470 entity ids, one per slot, their table entries null.
    // False (the slots keep id 0) when the entity table has no room.
    bool TakeEntityIds();
    // Takes the arena's free space once (true also when there is no arena: nothing can be created).
    bool Prepare(LinearArena* arena, uint32_t token);
    // Squeezes freed elements out; every element hears of it.
    void CompactArena();
    void Synchronise(UIModule& module, const GameUISystem* ui, int64_t gameTimeUs);
    void Render(UIRenderContext& context, const UIFrameData& frame, bool post, uint32_t hideCount);
    bool Shutdown(UIModule& module);
    // The arena token, screen-rectangle flag and frame counter back to 0.
    void Release();

    UIElement* GetElement(uint32_t slot) const { return slot < kSlots ? slots[slot] : nullptr; }
    // The screen rectangle of stages 21 to 27; false for any other stage.
    bool GetStageScreenRect(uint32_t stage, KoMathVPU::Vector4& size, KoMathVPU::Vector4& origin) const;
    // The stage a layer draws into, before the marker rule.
    static uint32_t StageOfLayer(uint32_t layer, bool post);

    UIElement* slots[kSlots];
    uint32_t entityIds[kSlots];
    DrawEntry drawList[kSlots];
    uint32_t drawCount = 0;
    EntityIdBlock* idBlock = nullptr;
    UICompactingArena arena;
    LinearArena* arenaSource = nullptr;
    // The blocks elements take (their text buffers) come from its heap; none is lent yet.
    UIAllocationPoolRecord allocatorContext = {0, nullptr};
    uint32_t arenaToken = 0;
    ResourceAcquireList materialRequests;
    DovResource::THandle genericMaterial;
    DovResource::THandle genericMaterial3D;
    const RenderCamera* screenCamera = nullptr;
    const RenderCamera* sceneCamera = nullptr;
    uint32_t screenRectFlag = 0;
    KoMathVPU::Vector4 stageRectSize[kStageRects];
    KoMathVPU::Vector4 stageRectOrigin[kStageRects];
    uint8_t frameCounter = 0;
    int64_t lastGameTime = kUnsetTime;
    // The element classes by description kind.
    const UIElementFactory* factories = kUIElementFactories;
    // Elements that could not be created for want of arena room (the slot stays empty and is
    // tried again at the next synchronisation, after the next compaction).
    uint32_t failedCreations = 0;

private:
    void RequestMaterials();
    UIElement* Create(uint32_t slot, const UIElementDescription& description);
    void Destroy(uint32_t slot, UIModule& module);
};
