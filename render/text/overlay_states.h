#pragma once
#include <cstdint>

#include "render/device/raster.h"
#include "render/device/render_states.h"

struct TextRenderer;

// The fixed states of 2D drawing, made once and kept for the whole run.
struct OverlayRenderStates
{
    static constexpr uint32_t BlendCount = 7;
    static constexpr uint32_t RasterizerCount = 3;
    static constexpr uint32_t DepthStencilCount = 4;
    static constexpr uint32_t SamplerCount = 7;

    // Blending (source, destination, operation): (source alpha, inverse source alpha, add),
    // (source alpha, one, add), (source alpha, inverse source alpha, subtract), (source alpha,
    // one, reverse subtract), (one, inverse source alpha, add), (source alpha, source alpha,
    // add); then blending off.
    BlendState blends[BlendCount];
    // Cull none, clockwise, counter-clockwise.
    RasterizerState rasterizers[RasterizerCount];
    // (test, write, comparison): (on, on, <=), (on, off, <=), (on, off, >=), (off, off, <=).
    DepthStencilState depthStencils[DepthStencilCount];
    // (u, v, filter, mip): (clamp, clamp, linear, point), (wrap, wrap, linear, point), (wrap,
    // clamp, linear, point), (clamp, clamp, linear, linear), (wrap, wrap, linear, linear),
    // (clamp, clamp, point, point), (wrap, wrap, point, point).
    SamplerState samplers[SamplerCount];
    // 4 x 4 opaque white, drawn with samplers[0] under backgrounds and frames.
    KoRaster whiteTexture;
    bool created;
};

OverlayRenderStates& GetOverlayRenderStates();
// Builds the states the first time; the white texture needs the device. False when its
// texture could not be made (the states are still built; a later call tries the texture again).
bool CreateOverlayRenderStates();
// The white texture: 4 x 4, A8R8G8B8, one level, every byte 0xFF.
bool CreateWhiteTexture(KoRaster* out);
// Gives the white texture back to the device (the states stay).
void ReleaseOverlayRenderStates();
// Points a renderer at the white texture and the outline's blend states.
void UseOverlayRenderStates(TextRenderer* renderer);
