/*
 * Records the UI's quads and, when a render context and view are bound, also turns them into
 * submitted primitives. DrawQuad stores the record first, then sets the world and tint constants
 * and hands six vertices to SubmitTriangles, which builds them and submits them to the view under
 * the given stage. The state methods return early without a context, so an unbound object can
 * serve for recording alone.
 */
#include "ui/runtime/ui_render_context.h"

#include <cstring>

#include "render/packets/draw_packets.h"
#include "render/resources/immediate_primitive_builder.h"

namespace
{
const KoMathVPU::Vector4 kWhiteTint = {1.0f, 1.0f, 1.0f, 1.0f};
} // namespace

void UIRenderContext::InvalidateViewState()
{
    ++stateInvalidations;
    if (context == nullptr)
        return;
    context->constants.MarkAllChanged();
    context->samplers.MarkAllChanged();
}

void UIRenderContext::ResetElementState()
{
    if (context == nullptr)
        return;
    for (uint32_t slot = kFirstResetSampler; slot <= kLastResetSampler; ++slot)
        context->samplers.SetBinding(slot, nullptr, nullptr);
    // An id whose Reserve returns null is passed over and the remaining ones are still zeroed.
    for (uint32_t id = kFirstResetConstant; id <= kLastResetConstant; ++id)
        if (uint8_t* p = context->constants.Reserve(id); p != nullptr)
            std::memset(p, 0, sizeof(KoMathVPU::Vector4));
}

// Layout space is the quads' world space (the UI camera of the stage maps it to the screen), and
// they draw untinted.
bool UIRenderContext::SetQuadConstants()
{
    // Uses context unchecked, so the caller must have tested IsBound first.
    KoMathVPU::Matrix44 identity = {};
    identity.rows[0].x = identity.rows[1].y = identity.rows[2].z = identity.rows[3].w = 1.0f;
    if (!context->constants.SetMatrix(kWorldConstant, identity))
        return false;
    uint8_t* tint = context->constants.Reserve(kTintConstant);
    if (tint == nullptr)
        return false;
    std::memcpy(tint, &kWhiteTint, sizeof kWhiteTint);
    return true;
}

// True means recorded, not drawn: a refused submission shows only in failedQuads.
bool UIRenderContext::DrawQuad(uint32_t stage, float x0, float y0, float x1, float y1, uint32_t colour,
                               const DovResource::THandle& material)
{
    if (quadCount >= kMaxQuads)
        return false;
    quads[quadCount++] = {stage, x0, y0, x1, y1, colour, material};
    if (!IsBound())
        return true;
    // The triangles share the diagonal from (x1, y0) to (x0, y1).
    const UIQuadVertex v[6] = {
        {x0, y0, colour, 0.0f, 0.0f}, {x1, y0, colour, 1.0f, 0.0f}, {x0, y1, colour, 0.0f, 1.0f},
        {x1, y0, colour, 1.0f, 0.0f}, {x1, y1, colour, 1.0f, 1.0f}, {x0, y1, colour, 0.0f, 1.0f},
    };
    // The constants must be set before the submission; if that fails, the submission is skipped
    // and the quad counts as failed.
    const bool ok = SetQuadConstants() &&
                    SubmitTriangles(stage, reinterpret_cast<const Material*>(material.GetData()), v, 6,
                                    kPlainTechnique);
    if (ok)
        ++submittedQuads;
    else
        ++failedQuads;
    return true;
}

bool UIRenderContext::SubmitTriangles(uint32_t stage, const Material* material, const UIQuadVertex* vertices,
                                      uint32_t count, uint32_t technique)
{
    if (!IsBound() || material == nullptr || vertices == nullptr || count == 0)
        return false;
    ImmediatePrimitiveBuilder* builder = view->Builder();
    if (builder == nullptr || !builder->Begin(material, kTriangleList, kImmediateNonIndexed))
        return false;
    const bool room = builder->BeginVertices(count, 0);
    if (room)
    {
        builder->SetFloatSource(kPositionSource, &vertices->x, 2, sizeof(UIQuadVertex));
        builder->SetColourSource(kColourSource, &vertices->colour, sizeof(UIQuadVertex));
        builder->SetFloatSource(kTexcoordSource, &vertices->u, 2, sizeof(UIQuadVertex));
        builder->EmitVertices();
    }
    // End is reached even without room, so a successful Begin is closed on both paths.
    const RenderPrimitive* primitive = builder->End();
    return room && primitive != nullptr && view->SubmitPrimitiveWithContext(context, primitive, stage, technique);
}
