/*
 * Works out whether the UI needs black fills and how far the camera's view reaches past the
 * layout, then draws fills or bars from that state. Until the first Update both fills are on and
 * the scales are 0, which means no bars. Draw changes no state: its background pass follows
 * fillBehind, its overlay pass fillOver or else the bars.
 */
#include "ui/runtime/ui_screen_quads.h"

#include <cmath>

#include "gamelogic/game_logic_managers.h"
#include "render/packets/render_camera.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
// The quads reach 5 units past the layout on every side, so no edge pixel is left uncovered.
constexpr float kFillMargin = 5.0f;
constexpr float kWideAspect = 1.7777778f;
constexpr float kHalfLayoutWidth = 640.0f;
// These invert the half sizes, 1 / 640 and 1 / 360.
constexpr float kInverseLayoutWidth = 0.0015625f;
constexpr float kInverseLayoutHeight = 0.0027777778f;
} // namespace

UIScreenQuads::UIScreenQuads()
{
    materialRequests.Reset();
    RequestMaterial();
}

void UIScreenQuads::RequestMaterial()
{
    materialRequests.AddResourceByNumber(kMaterialNumber, kMaterialType, &material, 0, 0);
    materialRequests.Submit();
}

void UIScreenQuads::Update(const GameUISystem* ui, bool blankScreen)
{
    // A null material with nothing pending means the last request gave none; a pending one must
    // not be reset.
    if (material.IsNull() && !Contract::IsPending(materialRequests.state))
    {
        materialRequests.Reset();
        RequestMaterial();
    }
    if (ui == nullptr)
        return;
    const bool loading = ui->IsLoadingScreenActive();
    const uint8_t blank = blankScreen ? 1 : 0;
    // The whole condition comes before the ?, so the fill also stays on while blank is 0 and
    // previousBlank still 1.
    fillBehind = loading || blank != 0 || previousBlank != blank ? 1 : 0;
    fillOver = loading && ui->pageDrawsOwnBackground == 0 && ui->overlayQueueCounts[0] == 0 &&
                       ui->overlayQueueCounts[1] == 0
                   ? 1
                   : 0;

    camera = ui->GetCurrentCamera();
    // The default camera leaves letterbox as it was.
    if (camera != nullptr)
        letterbox = ui->cameraLetterbox;
    else
        camera = ui->GetDefaultCamera();
    if (camera == nullptr)
        return;
    const float fov = camera->fieldOfView;
    const float fov2 = camera->verticalFieldOfView;
    // An aspect of 2.37 gives r = 0.75 and a smaller t. widthScale reduces to tan(fov / 2) / t, so
    // it passes 1 then.
    const float r = std::fmin(kWideAspect / camera->aspect, 1.0f);
    const float t = std::tan(fov / ui->fieldOfViewScale * r * 0.5f);
    widthScale = std::tan(fov * 0.5f) * (kHalfLayoutWidth / t) * kInverseLayoutWidth;
    heightScale = std::tan(fov2 * 0.5f) * (kHalfLayoutWidth / t) * kInverseLayoutHeight;
}

void UIScreenQuads::Draw(UIRenderContext& context, uint32_t stage, bool overlay) const
{
    if (material.IsNull())
        return;
    const bool bars = widthScale > 1.0f || heightScale > 1.0f;
    // widthScale 1.25 gives mx = (1600 - 1280) / 2 = 160; fmax stops a smaller scale from pulling
    // the quads inward.
    const float mx = std::fabs((std::fmax(widthScale, 1.0f) * kLayoutWidth - kLayoutWidth) * 0.5f);
    const float my = (std::fmax(heightScale, 1.0f) * kLayoutHeight - kLayoutHeight) * 0.5f;
    const float bx = bars ? mx : 0.0f;
    const float by = bars ? my : 0.0f;
    const float left = -kFillMargin - bx;
    const float top = -kFillMargin - by;
    const float right = kLayoutWidth + kFillMargin + bx;
    const float bottom = kLayoutHeight + kFillMargin + by;

    if (!overlay)
    {
        if (fillBehind != 0)
            context.DrawQuad(stage, left, top, right, bottom, kOpaqueBlack, material);
        return;
    }
    if (fillOver != 0)
    {
        context.DrawQuad(stage, left, top, right, bottom, kOpaqueBlack, material);
        return;
    }
    if (letterbox == 0 || !bars)
        return;
    const float l = -kFillMargin - mx;
    const float t = -kFillMargin - my;
    const float r = kLayoutWidth + kFillMargin + mx;
    const float b = kLayoutHeight + kFillMargin + my;
    // The bars overlap at the corners, which opaque black hides. If only one scale passes 1, the
    // other pair covers just the 5-unit margin.
    context.DrawQuad(stage, l, t, 0.0f, b, kOpaqueBlack, material);
    context.DrawQuad(stage, kLayoutWidth, t, r, b, kOpaqueBlack, material);
    context.DrawQuad(stage, l, t, r, 0.0f, kOpaqueBlack, material);
    context.DrawQuad(stage, l, kLayoutHeight, r, b, kOpaqueBlack, material);
}
