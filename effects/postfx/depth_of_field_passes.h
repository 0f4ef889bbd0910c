#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/postfx/post_fx_pass_support.h"
#include "render/device/render_states.h"

class CoreAllocator;
struct DepthOfFieldBlock;
struct RenderTargetSet;

// Depth of field at half resolution: the scene reduced with a blur size per texel taken from
// depth, then a three-direction lens blur whose reach follows that size. The result is left in
// the half-size target for the composite.

// The downsample's taps are this far apart whatever the screen size.
constexpr float kDepthOfFieldTapU = 1.0f / 1280.0f;
constexpr float kDepthOfFieldTapV = 1.0f / 720.0f;

// The three blur draws' step constants (sx, sy, dx, dy) for a target of w x h.
KoMathVPU::Vector4 DepthOfFieldStraightUp(float w, float h);
KoMathVPU::Vector4 DepthOfFieldLeftDown(float w, float h);
KoMathVPU::Vector4 DepthOfFieldRightDown(float w, float h);

struct DepthOfFieldPasses
{
    CoreAllocator* allocator = nullptr;
    PostFxVertexLayout layout;
    PostFxProgram downsampleVertex, downsamplePixel;
    PostFxProgram blurVertex, oneDirectionPixel, threeDirectionPixel;
    PostFxConstantSlot k4k5, diff1One, diff1Three, diff2Three, diff3Three;
    // K4, K5 and the two floats that travel with them, copied from the block at every run.
    KoMathVPU::Vector4 coefficients{};
    SamplerState samplerStorage{};
    SamplerState* sampler = nullptr;

    // False, with everything given back, when a program or the layout cannot be made.
    bool Create(CoreAllocator* allocator);
    void Release();
    bool Ready() const { return layout.layout != nullptr && threeDirectionPixel.program != nullptr; }

    // Nothing without a target.
    void Run(const DepthOfFieldBlock& block, RenderTargetSet* halfTarget, RenderTargetSet* targetA,
             RenderTargetSet* targetB, RenderTargetSet* sceneColour, RenderTargetSet* depth);
    void Downsample(RenderTargetSet& destination, const RenderTargetSet& colour, const RenderTargetSet& depth);
    void Blur(RenderTargetSet& half, RenderTargetSet& targetA, RenderTargetSet& targetB);
};
