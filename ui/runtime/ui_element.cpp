#include "ui/runtime/ui_element.h"

#include <new>

#include "app/modules/entity_table.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_render_context.h"

void UIEntity::SetEntityId(uint32_t id)
{
    entityId = id;
    kindWord = kEntityKind;
    GetEntityTypeTable().Set(id, kEntityKind);
}

namespace
{
// One element class per description kind until the element family lands: overlay kinds draw
// alone or linked, the 3D kinds (4 the road map, 7 the trigger) draw on the scene path.
template <uint32_t Kind> class LeastUIElement final : public UIElement
{
public:
    void Initialise(uint32_t id, uint32_t parameterWord, uint32_t* allocatorContext) override
    {
        (void)allocatorContext;
        (void)parameterWord;
        entityId = id;
        kindWord = kEntityKind;
        state = 1;
    }
    void Rebind(const UIElementDescription& description) override { Mirror(description); }
    void Update(const UIElementDescription& description, UIModule& module, uint64_t gameTimeDelta) override
    {
        (void)module;
        (void)gameTimeDelta;
        Mirror(description);
    }
    void Release(UIModule& module) override { (void)module; }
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
