/*
 * Reduces the scene into a half-size target and blurs it there with three full-screen draws. Run
 * sets the fixed states, has Downsample fill the half target from colour and depth, then has Blur
 * read that target into A and B before overwriting it with the combined result. Create has to
 * succeed first, since the draws use its programs, constant slots and sampler. Downsample also
 * relies on the coefficients that Run copies from the block.
 */
#include "effects/postfx/depth_of_field_passes.h"

#include "effects/effect_run_totals.h"

#include "effects/postfx/bloom_passes.h"
#include "effects/postfx/full_screen_pass.h"
#include "effects/postfx/post_fx_blocks.h"
#include "effects/postfx/post_fx_program_sources.h"
#include "render/device/dynamic_vertex_ring.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/device_layer.h"

using KoMathVPU::Vector4;

namespace
{
// The depth attachment's texture of a target set.
const KoRaster* DepthRasterOf(const RenderTargetSet& set)
{
    const KoRaster& depth = set.rasters[RenderTargetSet::kAttachments - 1];
    return depth.texture ? &depth : nullptr;
}

// The downsample's strip: corners (-1, -1), (1, -1), (-1, 1), (1, 1) with texture coordinates
// (0, 1), (1, 1), (0, 0), (1, 0), shifted by half a texel.
void DrawDownsampleStrip(const Vector4& o)
{
    // The type is set before the reservation, which derives the primitive count from it: four
    // strip vertices give two triangles.
    GetDynamicVertexRing().primitiveType = kTriangleStrip;
    uint8_t* cursor = nullptr;
    // A failed reservation leaves nothing locked and the cursor null, so the draw is silently
    // dropped.
    if (!ReserveFullScreenVertices(4, &cursor))
        return;
    WriteVertex20(cursor, {-1.0f, -1.0f, 0.0f, 0.0f}, {o.x, 1.0f + o.y, 0.0f, 0.0f});
    WriteVertex20(cursor, {1.0f, -1.0f, 0.0f, 0.0f}, {1.0f + o.x, 1.0f + o.y, 0.0f, 0.0f});
    WriteVertex20(cursor, {-1.0f, 1.0f, 0.0f, 0.0f}, {o.x, o.y, 0.0f, 0.0f});
    WriteVertex20(cursor, {1.0f, 1.0f, 0.0f, 0.0f}, {1.0f + o.x, o.y, 0.0f, 0.0f});
    DrawReservedVertices();
}
} // namespace

// The start is half a texel and the step a whole one, both towards smaller v, which is up. With h
// = 360 they are about -0.00139 and -0.00278. The width plays no part in a vertical step.
Vector4 DepthOfFieldStraightUp(float w, float h)
{
    (void)w;
    return {0.0f, -0.5f / h, 0.0f, -1.0f / h};
}

// The one-texel step turned 120 degrees away from straight up: 0.866 is cos 30 and 0.5 is sin 30,
// and the start is half of each. Dividing x by w and y by h keeps that angle in texels whatever
// the target's shape.
Vector4 DepthOfFieldLeftDown(float w, float h)
{
    return {-0.433f / w, 0.25f / h, -0.866f / w, 0.5f / h};
}

Vector4 DepthOfFieldRightDown(float w, float h)
{
    return {0.433f / w, 0.25f / h, 0.866f / w, 0.5f / h};
}

bool DepthOfFieldPasses::Create(CoreAllocator* a)
{
    // Gives back what an earlier Create made. This has to precede the new allocator, because the
    // old objects are released through the old one.
    Release();
    allocator = a;
    const uint32_t variant = PostFxPixelVariant();
    // Each step runs only if those before it succeeded, so after a failure Release also meets
    // programs that were never created.
    bool ok = layout.Create(a);
    ok = ok && downsampleVertex.Create(PassThroughVertexSource(), false, 0, a);
    ok = ok && downsamplePixel.Create(DepthOfFieldDownsamplePixelSource(), true, variant, a);
    ok = ok && blurVertex.Create(PassThroughVertexSource(), false, 0, a);
    ok = ok && oneDirectionPixel.Create(DepthOfFieldBlurPixelSource(false), true, variant, a);
    ok = ok && threeDirectionPixel.Create(DepthOfFieldBlurPixelSource(true), true, variant, a);
    if (!ok)
    {
        Release();
        return false;
    }
    // A slot belongs to the program it was looked up in, which is why UVOffsetDiff1 has one slot
    // per blur pixel program.
    k4k5.Find(downsamplePixel.program, "g_DOF_True_K4K5");
    diff1One.Find(oneDirectionPixel.program, "UVOffsetDiff1");
    diff1Three.Find(threeDirectionPixel.program, "UVOffsetDiff1");
    diff2Three.Find(threeDirectionPixel.program, "UVOffsetDiff2");
    diff3Three.Find(threeDirectionPixel.program, "UVOffsetDiff3");
    sampler = SamplerState::Initialize(&samplerStorage, PostFxLinearClampDescription());
    return true;
}

void DepthOfFieldPasses::Release()
{
    // The allocator is null until the first Create, and then there is nothing to give back.
    if (allocator != nullptr)
    {
        layout.Release(allocator);
        for (PostFxProgram* p : {&downsampleVertex, &downsamplePixel, &blurVertex, &oneDirectionPixel,
                                 &threeDirectionPixel})
            p->Release(allocator);
    }
    // The slots were looked up in the programs released above, so they are emptied with them.
    for (PostFxConstantSlot* s : {&k4k5, &diff1One, &diff1Three, &diff2Three, &diff3Three})
        *s = PostFxConstantSlot{};
    sampler = nullptr;
}

void DepthOfFieldPasses::Run(const DepthOfFieldBlock& block, RenderTargetSet* halfTarget, RenderTargetSet* targetA,
                             RenderTargetSet* targetB, RenderTargetSet* sceneColour, RenderTargetSet* depth)
{
    // The two presets and the coefficients are set before the check below, so they change even
    // when the run is refused.
    SetDepthStencilStateCached(DepthStencilPresets[0]);
    SetRasterizerStateCached(RasterizerPresets[0]);
    coefficients = block.constant;
    if (!Ready() || halfTarget == nullptr || targetA == nullptr || targetB == nullptr || sceneColour == nullptr ||
        depth == nullptr)
        return;
    Downsample(*halfTarget, *sceneColour, *depth);
    Blur(*halfTarget, *targetA, *targetB);
    MarkEffectPass(EffectPass::DepthOfField);
}

void DepthOfFieldPasses::Downsample(RenderTargetSet& destination, const RenderTargetSet& colour,
                                    const RenderTargetSet& depth)
{
    BeginPostFxPass(destination);
    BindPostFxPrograms(downsampleVertex.program, downsamplePixel.program, layout);
    k4k5.Upload(coefficients);
    SetTextureAndSampler(sampler, colour.Texture(0), 0, 0);
    SetTextureAndSampler(sampler, DepthRasterOf(depth), 1, 0);
    DrawDownsampleStrip(HalfTexelOf(destination));
}

void DepthOfFieldPasses::Blur(RenderTargetSet& half, RenderTargetSet& targetA, RenderTargetSet& targetB)
{
    // Target A's size sets the steps of all three draws, so B and the half target are expected to
    // match it.
    const float w = float(targetA.width), h = float(targetA.height);
    BeginPostFxPass(targetA);
    BindPostFxPrograms(blurVertex.program, oneDirectionPixel.program, layout);
    diff1One.Upload(DepthOfFieldStraightUp(w, h));
    SetTextureAndSampler(sampler, half.Texture(0), 0, 0);
    DrawFullScreenTriangle(HalfTexelOf(targetA));

    BeginPostFxPass(targetB);
    BindPostFxPrograms(blurVertex.program, oneDirectionPixel.program, layout);
    diff1One.Upload(DepthOfFieldLeftDown(w, h));
    SetTextureAndSampler(sampler, half.Texture(0), 0, 0);
    DrawFullScreenTriangle(HalfTexelOf(targetB));

    // The half target can become the destination only now: both earlier draws sampled it, and this
    // one reads A and B instead.
    BeginPostFxPass(half);
    BindPostFxPrograms(blurVertex.program, threeDirectionPixel.program, layout);
    diff1Three.Upload(DepthOfFieldLeftDown(w, h));
    diff2Three.Upload(DepthOfFieldRightDown(w, h));
    diff3Three.Upload(DepthOfFieldRightDown(w, h));
    SetTextureAndSampler(sampler, targetA.Texture(0), 0, 0);
    SetTextureAndSampler(sampler, targetB.Texture(0), 1, 0);
    DrawFullScreenTriangle(HalfTexelOf(half));
}
