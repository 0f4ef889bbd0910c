/*
 * Draws trigger boxes as translucent, textured side walls in the world scene. Elements share a
 * fixed pool of material slots: Rebind claims one and submits its load request, Release hands it
 * back, and RenderScene draws nothing until the slot's handle has data. Each frame's vertices are
 * rebuilt in world space from the box transform, then sent one primitive per trigger through the
 * view's immediate builder.
 */
#include "ui/runtime/elements/ui_trigger_element.h"

#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/text/crc.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_camera.h"
#include "render/resources/immediate_primitive_builder.h"
#include "resource/loader/contract.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_render_context.h"
#include "world/trigger_data.h"

namespace
{
UITriggerMaterialSlot g_materialSlots[UITriggerElement::kMaterialSlots];

// A slot nobody holds whose request (if any) has finished.
UITriggerMaterialSlot* TakeMaterialSlot()
{
    // A free slot can still have a request in flight that was given the address of its handle, so
    // a waiting slot is passed over until that request finishes. Only then are both reset for the
    // new holder.
    for (UITriggerMaterialSlot& slot : g_materialSlots)
        if (slot.used == 0 && slot.materialRequest.state != Contract::StateWaiting)
        {
            slot.materialRequest.Reset();
            slot.materialHandle = DovResource::THandle();
            slot.used = 1;
            return &slot;
        }
    return nullptr;
}

// The box's corners in world space by their local signs, through its transform (row-vector form).
KoMathVPU::Vector4 Corner(const KoMathVPU::Matrix44& m, const float half[3], float sx, float sy, float sz)
{
    // With half {2, 1, 3}, signs (1, -1, -1) and a transform that only moves by (10, 0, 0), the
    // corner lands at (12, -1, -3).
    const float x = sx * half[0], y = sy * half[1], z = sz * half[2];
    KoMathVPU::Vector4 p;
    p.x = x * m.rows[0].x + y * m.rows[1].x + z * m.rows[2].x + m.rows[3].x;
    p.y = x * m.rows[0].y + y * m.rows[1].y + z * m.rows[2].y + m.rows[3].y;
    p.z = x * m.rows[0].z + y * m.rows[1].z + z * m.rows[2].z + m.rows[3].z;
    p.w = 1.0f;
    return p;
}

// The four side faces (the box's local x and z sides) as corner signs p1..p4, and the texture
// corner of each.
constexpr float kFaces[4][4][3] = {
    {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},     // +x
    {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},     // +z
    {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}, // -x
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, // -z
};
// Indexed like the corners in kFaces, whose first two have local y = -1, so v = 1 lies along the
// bottom edge and v = 0 along the top.
constexpr float kCornerUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
// Two triangles that share the diagonal from corner 0 to corner 2.
constexpr uint32_t kQuadOrder[6] = {0, 1, 2, 0, 2, 3};
} // namespace

UITriggerMaterialSlot* UITriggerElement::MaterialSlots()
{
    return g_materialSlots;
}

void UITriggerElement::Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* pool)
{
    UIElement::Initialise(id, parameterWord, pool);
    triggerCount = 0;
    fade = 0.0f;
    material = nullptr;
    layer = kDefaultLayer;
    submitted = 0;
}

void UITriggerElement::Rebind(const UIElementDescription&)
{
    if (state == Updated)
        return;
    // A slot already held is kept. When the pool is exhausted the element stays without a
    // material, draws nothing, and tries again on a later Rebind.
    if (material == nullptr)
        material = TakeMaterialSlot();
    if (material == nullptr)
        return;
    const uint64_t id = NameHash64(kMaterialName);
    material->materialRequest.AddResource(uint32_t(id), 0, kMaterialType, &material->materialHandle);
    material->materialRequest.Submit();
}

void UITriggerElement::Release(UIModule& module)
{
    // The material stays acquired; its slot goes back to the pool (reused once its request is done).
    if (material != nullptr)
        material->used = 0;
    material = nullptr;
    triggerCount = 0;
    UIElement::Release(module);
}

bool UITriggerElement::Matches(const UIElementDescription& description) const
{
    return description.GetKind() == kKind;
}

const DovResource::THandle* UITriggerElement::GetMaterialHandle() const
{
    if (material == nullptr || material->materialHandle.IsNull() || material->materialHandle.GetData() == nullptr)
        return nullptr;
    return &material->materialHandle;
}

// Alpha is lowest, 50, at value 1 and rises by 50 per unit on either side: 0.5 gives 75, and both
// 0 and 2 give 100. The value must stay between about -3.1 and 5.1 for the result to fit in a
// byte.
uint8_t UITriggerElement::FadeAlpha(float value)
{
    return uint8_t((std::fabs(1.0f - value) + 1.0f) * 50.0f);
}

// Writes 4 faces of 6 vertices, so out must have room for 24. The local top and bottom are left
// open.
uint32_t UITriggerElement::BuildSideFaces(const TriggerBox& box, uint32_t colour, UITriggerVertex* out)
{
    KoMathVPU::Matrix44 m;
    box.head.GetBoxMatrix(&m);
    const float half[3] = {box.extents[0] * 0.5f, box.extents[1] * 0.5f, box.extents[2] * 0.5f};
    uint32_t n = 0;
    for (const auto& face : kFaces)
        for (uint32_t k : kQuadOrder)
        {
            const KoMathVPU::Vector4 p = Corner(m, half, face[k][0], face[k][1], face[k][2]);
            out[n++] = {p.x, p.y, p.z, 0, colour, kCornerUV[k][0], kCornerUV[k][1], 0};
        }
    return n;
}

void UITriggerElement::RenderScene(UIRenderContext& context, const UISceneMaterials&, uint32_t stage)
{
    submitted = 0;
    const DovResource::THandle* handle = GetMaterialHandle();
    if (handle == nullptr || !context.IsBound())
        return;
    // This local hides the member of the same name, which is the slot and not the loaded material.
    const auto* material = reinterpret_cast<const Material*>(handle->GetData());
    KoMathVPU::Matrix44 viewProjection = {};
    const auto* cameras =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    if (cameras != nullptr && cameras->GetModule() != nullptr)
        cameras->GetModule()->mainCamera.renderCamera.GetViewProjectionMatrix(viewProjection);
    // The vertices are already in world space, so the world matrix must leave them unchanged.
    KoMathVPU::Matrix44 identity = {};
    identity.rows[0].x = identity.rows[1].y = identity.rows[2].z = identity.rows[3].w = 1.0f;
    const uint8_t alpha = FadeAlpha(fade);
    // The second bound keeps the index inside the arrays even if triggerCount exceeds
    // kMaxTriggers.
    for (uint32_t i = 0; i < triggerCount && i < kMaxTriggers; ++i)
    {
        const UITriggerVolume* trigger = triggers[i];
        if (trigger == nullptr || trigger->box == nullptr || trigger->hidden != 0)
            continue;
        // Replaces the top byte with the fade alpha: 0xFF102030 at fade 0 becomes 0x64102030.
        const uint32_t colour = (triggerColours[i] & 0x00FFFFFFu) | uint32_t(alpha) << 24;
        UITriggerVertex vertices[kVertexCapacity];
        const uint32_t count = BuildSideFaces(*trigger->box, colour, vertices);
        if (count < 4)
            continue;
        if (!context.context->constants.SetMatrix(kWorldConstant, identity) ||
            !context.context->constants.SetMatrix(kViewProjectionConstant, viewProjection))
            continue;
        ImmediatePrimitiveBuilder* builder = context.view->Builder();
        if (builder == nullptr || !builder->Begin(material, kTriangleList, kImmediateNonIndexed))
            continue;
        const bool room = builder->BeginVertices(count, 0);
        if (room)
        {
            // The three sources point into the same interleaved array, so each uses the whole
            // vertex as its stride.
            builder->SetFloatSource(kPositionSource, &vertices[0].x, 3, sizeof(UITriggerVertex));
            builder->SetColourSource(kColourSource, &vertices[0].colour, sizeof(UITriggerVertex));
            builder->SetFloatSource(kTexcoordSource, &vertices[0].u, 2, sizeof(UITriggerVertex));
            builder->EmitVertices();
        }
        // End runs even when BeginVertices found no room, so that every successful Begin is
        // closed; the primitive is then not submitted.
        const RenderPrimitive* primitive = builder->End();
        if (room && primitive != nullptr &&
            context.view->SubmitPrimitiveWithContext(context.context, primitive, stage, kTechnique))
            ++submitted;
    }
}
