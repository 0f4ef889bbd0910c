#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct BlendState;
struct DepthStencilState;
struct RasterizerState;

// A set of cached state blocks a pass applies; a null block is left as it is.
struct PassStateBlocks
{
    const DepthStencilState* depthStencil = nullptr;
    const RasterizerState* rasterizer = nullptr;
    const BlendState* blend = nullptr;
    uint32_t ids[3] = {};
};
void ApplyPassStateBlocks(const PassStateBlocks& blocks);

// What the small between-pass operations keep: the background, the list-drawing switch, the
// passes' state blocks and the per-frame rings.
struct PassSetupState
{
    // Set: the background is the caller's colour.
    uint8_t customBackground = 1;
    KoMathVPU::Vector4 background{};
    uint8_t listDrawing = 1;
    PassStateBlocks mainTarget;
    PassStateBlocks sceneTarget;
    PassStateBlocks targetFace;
    PassStateBlocks shadow;
    PassStateBlocks defaults;
    // The depth-stencil and rasterizer blocks the key light of mode 0 draws with.
    PassStateBlocks keyLight;
    // The rings advanced at the end of every frame.
    uint32_t ringA = 0;
    uint32_t parityB = 0;
    uint32_t toneMapIndex = 0;
    uint32_t toneMapPartner = 0;
    uint32_t toneMapLength = 1;
    uint32_t toneMapRounds = 0;
};

constexpr uint32_t kRingALength = 5;
constexpr int32_t kNoViewList = -1;

// One view's G-buffer buckets: which merge jobs to wait for and which render lists to draw.
struct ViewBucketsRequest
{
    uint8_t bindAndClear = 0;
    uint8_t draw = 0;
    struct RenderTargetSet* target = nullptr;
    int32_t jobs[3] = {kNoViewList, kNoViewList, kNoViewList};
    int32_t lists[3] = {kNoViewList, kNoViewList, kNoViewList};
    uint8_t clearDepth = 0;
    uint8_t directSlot2 = 0;
    uint8_t directSlot11 = 0;
    uint8_t swapCull = 0;
};

// The background of the main target: the caller's colour while the custom switch is set, else
// the sky blue scaled by the brightness.
KoMathVPU::Vector4 MainBackgroundColour(bool customSwitch, float brightness,
                                        const KoMathVPU::Vector4& custom);
