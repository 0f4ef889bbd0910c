/*
 * Sets up the targets and device states of the frame's passes, draws a view's sorted lists and
 * steps the per-frame rings. The Begin functions bind a target first and then apply state blocks
 * held in passSetup, which also carries the background colour from one pass to the next.
 * DrawViewBuckets waits for sorting, binds, clears and draws, in that order. AdvanceFrameRings
 * moves the ring positions on by one step per call.
 */
#include "graphics/pass_setup.h"

#include "graphics/graphics_device_shortcuts.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_target_table.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/packets/draw_packets.h"

using KoMathVPU::Vector4;

// A null block leaves that part of the device state as it was, which callers use to skip a part;
// ids 0, 1 and 2 belong to depth-stencil, rasterizer and blend.
void ApplyPassStateBlocks(const PassStateBlocks& b)
{
    if (b.depthStencil != nullptr)
        ApplyDepthStencilStateById(b.depthStencil, b.ids[0]);
    if (b.rasterizer != nullptr)
        ApplyRasterizerStateById(b.rasterizer, b.ids[1]);
    if (b.blend != nullptr)
        ApplyBlendStateById(b.blend, b.ids[2]);
}

namespace
{
void ClearBound(const Vector4& colour, uint32_t flags, float z, uint32_t stencil)
{
    ClearTargets(ClearColour{colour.x, colour.y, colour.z, colour.w}, ClearDescription{flags, z, stencil});
}
} // namespace

Vector4 MainBackgroundColour(bool customSwitch, float brightness, const Vector4& custom)
{
    if (customSwitch)
        return custom;
    return Vector4{0.72f * brightness, 0.83f * brightness, 0.89f * brightness, 0.0f};
}

// Nothing is cleared here; the colour is only stored, and BeginSceneTarget clears with it.
void GraphicsRenderer::BeginMainTarget(float brightness, const Vector4& custom)
{
    passSetup.background = MainBackgroundColour(passSetup.customBackground != 0, brightness, custom);
    if (RenderTargetSet* main = Targets().Entry(0))
        main->Bind(0, 0, false);
    // Working on a copy lets the blend block be left out without losing the stored one.
    PassStateBlocks blocks = passSetup.mainTarget;
    blocks.blend = nullptr;
    ApplyPassStateBlocks(blocks);
}

void GraphicsRenderer::BeginSceneTarget(const Vector4& custom)
{
    // With the switch off, the background stays the one BeginMainTarget last computed, so that
    // call has to come earlier.
    if (passSetup.customBackground != 0)
        passSetup.background = custom;
    if (RenderTargetSet* scene = Targets().Entry(1))
        scene->Bind(0, 0, false);
    ClearBound(passSetup.background, kClearTarget | kClearZBuffer | kClearStencil, 1.0f, 0);
    PassStateBlocks blocks = passSetup.sceneTarget;
    blocks.blend = nullptr;
    ApplyPassStateBlocks(blocks);
}

// A null target keeps the current binding, but the states are still applied.
void GraphicsRenderer::BindTargetFace(RenderTargetSet* target, uint32_t face)
{
    if (target != nullptr)
        target->Bind(face, 0, false);
    ApplyPassStateBlocks(passSetup.targetFace);
}

void GraphicsRenderer::RestoreDefaultStates()
{
    ApplyPassStateBlocks(passSetup.defaults);
}

void GraphicsRenderer::BeginShadowCascade(uint32_t cascade, bool clear, RenderTargetSet* target)
{
    if (target == nullptr || cascade > 2)
        return;
    if (target->layout == kTargetCube || target->faceCount > 1)
    {
        // A face per cascade, each drawn whole.
        target->Bind(cascade, 0, false);
    }
    else
    {
        // One surface: the cascades stand one above the other, a third of the height each.
        target->Bind(0, 0, false);
        // Only the depth-stencil part is filled in, so the rasterizer and blend states stay as
        // they are.
        PassStateBlocks blocks{};
        blocks.depthStencil = passSetup.shadow.depthStencil;
        blocks.ids[0] = passSetup.shadow.ids[0];
        ApplyPassStateBlocks(blocks);
        // Division rounds down: a height of 1000 gives bands of 333 starting at 0, 333 and 666,
        // and the last row is unused.
        const uint32_t third = target->height / 3;
        platform::GraphicsDevice::Viewport v{0, third * cascade, target->width, third, 0.0f, 1.0f};
        SetViewportRecord(v);
    }
    if (clear)
        ClearDepthStencil(ClearDescription{kClearZBuffer | kClearStencil, 1.0f, 0});
}

void GraphicsRenderer::DrawViewBuckets(const ViewBucketsRequest& request)
{
    // 1. The merges this view draws.
    for (uint32_t i = 0; i < 3; ++i)
    {
        // A negative job means none. The wait must come before the lists are read, as the merges
        // may still be running.
        const int32_t job = request.jobs[i];
        if (job >= 0 && uint32_t(job) < kCollateAndSortJobs && collation.collateAndSortHandles[job].IsValid())
            collation.collateAndSortHandles[job].Wait();
    }
    // 2. The target.
    if (request.bindAndClear != 0 && request.target != nullptr)
    {
        request.target->Bind(0, 0, false);
        if (request.clearDepth != 0)
            ClearBound(Vector4{0, 0, 0, 1}, kClearTarget | kClearZBuffer | kClearStencil, 1.0f, 255);
        else
            ClearBound(Vector4{0, 0, 0, 1}, kClearTarget, 1.0f, 0);
    }
    // 3. The cull flip lasts the call.
    if (request.swapCull != 0)
        SwapCullDirection = 1;
    // 4. The lists, each whole.
    if (request.draw != 0)
    {
        auto drawList = [this](RenderListSet& set, uint32_t slot)
        {
            // False also tells the caller not to touch the buffer, so the Clear calls below never
            // index a missing set or slot.
            if (set.buffers == nullptr || slot >= set.slotCount)
                return false;
            set.MarkUsed(slot);
            frame.processor.DrawList(set.buffers[slot], 0, ListEntryCount(set.buffers[slot]));
            return true;
        };
        const bool lists = passSetup.listDrawing != 0;
        if (lists && request.lists[0] >= 0)
            drawList(renderLists, uint32_t(request.lists[0]));
        // The direct lists ignore the listDrawing switch. They are emptied once drawn, so a later
        // call doesn't draw the same entries again.
        if (request.directSlot11 != 0 && drawList(directLists, 11))
            directLists.buffers[11].Clear();
        // Direct slot 2 goes just ahead of list 28 and is left alone when the second list is any
        // other.
        if (request.lists[1] == 28 && request.directSlot2 != 0 && drawList(directLists, 2))
            directLists.buffers[2].Clear();
        if (lists && request.lists[1] >= 0)
            drawList(renderLists, uint32_t(request.lists[1]));
        // Only the third list is emptied after drawing; the first two keep their entries for
        // further calls.
        if (lists && request.lists[2] >= 0 && drawList(renderLists, uint32_t(request.lists[2])))
            renderLists.buffers[request.lists[2]].Clear();
    }
    // 5.
    if (request.swapCull != 0)
        SwapCullDirection = 0;
}

uint32_t GraphicsRenderer::AdvanceFrameRings()
{
    PassSetupState& s = passSetup;
    immediateRing.Advance();
    for (DynamicGeometryPool& pool : geometryPools)
        pool.Rotate();
    s.ringA = (s.ringA + 1) % kRingALength;
    s.parityB ^= 1u;
    AdvanceGradientRing();
    // A ring shorter than one is taken as one.
    const uint32_t n = s.toneMapLength != 0 ? s.toneMapLength : 1;
    // Both positions move by the same step, so their distance round the ring holds while the
    // length does: with n = 4, 3 and 2 become 0 and 3.
    s.toneMapIndex = (s.toneMapIndex + 1) % n;
    s.toneMapPartner = (s.toneMapPartner + 1) % n;
    // A round is counted when the index returns to 0, so a ring of one counts every call.
    if (s.toneMapIndex == 0)
        ++s.toneMapRounds;
    return s.toneMapRounds;
}
