#pragma once
// The trigger element (kind 5): world trigger boxes drawn as translucent walls in the 3D view, the
// four side faces of each box in one immediate triangle list with the trigger material. It draws
// in render layer 2 and hands the store a zero view matrix.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/runtime/ui_element.h"

struct TriggerBox;

// A trigger volume to draw: the game-data box and whether it is hidden.
struct UITriggerVolume
{
    const TriggerBox* box = nullptr;
    uint8_t hidden = 0;
};

// One vertex as the builder reads it: position at 0, colour at 16, texture coordinates at 20.
struct UITriggerVertex
{
    float x, y, z;
    uint32_t unused;
    uint32_t colour; // RGBA8, byte 0 red
    float u, v;
    uint32_t pad;
};
static_assert(sizeof(UITriggerVertex) == 32);

// The material request and the handle it fills. Elements move in their arena while a request may
// be in flight, so these live in a fixed pool; a slot whose element went away while its request
// was still running is reused only once that request has finished.
struct UITriggerMaterialSlot
{
    ResourceAcquireList materialRequest;
    DovResource::THandle materialHandle; // invalid until loaded
    uint8_t used = 0;
};

class UITriggerElement final : public UIElement
{
public:
    static constexpr uint32_t kKind = 5;
    static constexpr uint32_t kMaxTriggers = 16;
    static constexpr uint32_t kVertexCapacity = 48;
    static constexpr uint32_t kFaceVertices = 24;
    static constexpr uint32_t kDefaultLayer = 2;
    static constexpr uint32_t kMaterialType = 17;
    static constexpr uint32_t kTechnique = 0;
    static constexpr uint32_t kPositionSource = 1;
    static constexpr uint32_t kColourSource = 4;
    static constexpr uint32_t kTexcoordSource = 6;
    static constexpr uint32_t kWorldConstant = 0;
    static constexpr uint32_t kViewProjectionConstant = 10;
    static constexpr const char* kMaterialName = "gamedb://vornex/GlobalMaterials/SimpleTrigger?ID=223004";
    static constexpr uint32_t kMaterialSlots = 16;

    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* allocatorContext) override;
    // Asks for the trigger material unless the element has been updated already.
    void Rebind(const UIElementDescription& description) override;
    void Release(UIModule& module) override;
    bool Matches(const UIElementDescription& description) const override;
    uint32_t GetRenderPath() const override { return kScenePath; }
    void RenderScene(UIRenderContext& context, const UISceneMaterials& materials, uint32_t stage) override;
    void GetViewMatrix(KoMathVPU::Matrix44& out) const override { out = KoMathVPU::Matrix44{}; }
    void RenderOverlay(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t) override {}
    void RenderLinked(UIRenderContext&, const KoMathVPU::Matrix44&, uint32_t, UIElement*, UIElement*) override {}

    // The material once it has arrived, else null.
    const DovResource::THandle* GetMaterialHandle() const;
    // The box's four side faces as two triangles each; 24 vertices.
    static uint32_t BuildSideFaces(const TriggerBox& box, uint32_t colour, UITriggerVertex* out);
    static uint8_t FadeAlpha(float fade);

    // The pool's slots (tests empty it between runs).
    static UITriggerMaterialSlot* MaterialSlots();

    UITriggerMaterialSlot* material = nullptr;
    const UITriggerVolume* triggers[kMaxTriggers] = {};
    uint32_t triggerCount = 0;
    uint32_t triggerColours[kMaxTriggers] = {};
    uint32_t reserved = 0;
    float fade = 0.0f;
    uint32_t submitted = 0; // primitives submitted by the last render
};
