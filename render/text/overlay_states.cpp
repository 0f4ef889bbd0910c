/*
 * Builds the fixed blend, rasterizer, depth and sampler states of 2D drawing, plus a small white
 * texture, in one global object. CreateOverlayRenderStates fills the states once and makes the
 * texture whenever it is absent; ReleaseOverlayRenderStates drops just the texture.
 * UseOverlayRenderStates hands a renderer pointers into the global, which stay valid for the whole
 * run because the object never moves.
 */
#include "render/text/overlay_states.h"

#include "render/device/device_constants.h"

#include <cstring>

#include "render/text/text_drawing.h"

namespace
{
// Device state values.
constexpr uint32_t kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;
constexpr uint32_t kOpAdd = 1, kOpSubtract = 2, kOpReverseSubtract = 3;
constexpr uint32_t kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3;
constexpr uint32_t kFillSolid = 3;
constexpr uint32_t kLessEqual = 4, kGreaterEqual = 7, kAlways = 8;
constexpr uint32_t kWrap = 1, kClamp = 3;
constexpr uint32_t kPoint = 1, kLinear = 2;
constexpr uint32_t kPoolManaged = 1;

// Zero at start, so created is false and the texture is empty until CreateOverlayRenderStates
// runs.
OverlayRenderStates g_states{};

// Fills the arrays from tables whose row order is the index callers use, such as blends[3] for the
// outline. Inserting a row in the middle would silently change what those indices select.
void BuildStates(OverlayRenderStates& s)
{
    struct BlendRow
    {
        bool on;
        uint32_t src, dst, op;
    };
    const BlendRow blends[OverlayRenderStates::BlendCount] = {
        {true, kBlendSrcAlpha, kBlendInvSrcAlpha, kOpAdd},
        {true, kBlendSrcAlpha, kBlendOne, kOpAdd},
        {true, kBlendSrcAlpha, kBlendInvSrcAlpha, kOpSubtract},
        {true, kBlendSrcAlpha, kBlendOne, kOpReverseSubtract},
        {true, kBlendOne, kBlendInvSrcAlpha, kOpAdd},
        {true, kBlendSrcAlpha, kBlendSrcAlpha, kOpAdd},
        {false, 0, 0, 0},
    };
    for (uint32_t i = 0; i < OverlayRenderStates::BlendCount; ++i)
    {
        BlendStateDescription d{};
        // Packs source, operation and destination into one word: the first row gives 5 | 1 << 5 |
        // 6 << 8 = 0x0625.
        d.blend = blends[i].src | blends[i].op << 5 | blends[i].dst << 8;
        for (uint32_t& mask : d.writeMasks)
            mask = 15;
        // A comparison that passes for all pixels, so alpha testing could reject none even if it
        // were switched on.
        d.alphaFunction = kAlways;
        d.blendFactor = 0xFFFFFFFFu;
        d.blendingEnabled = blends[i].on;
        BlendState::Initialize(&s.blends[i], d);
    }
    const uint32_t culls[OverlayRenderStates::RasterizerCount] = {kCullNone, kCullClockwise,
                                                                  kCullCounterClockwise};
    for (uint32_t i = 0; i < OverlayRenderStates::RasterizerCount; ++i)
    {
        RasterizerStateDescription d{};
        d.fillMode = kFillSolid;
        d.cullMode = culls[i];
        d.multisampleMask = 0xFFFFFFFFu;
        d.scissorTest = 1; // the 2D lists set scissor rectangles
        d.multisampleAntialias = 1;
        RasterizerState::Initialize(&s.rasterizers[i], d);
    }
    struct DepthRow
    {
        bool test, write;
        uint32_t func;
    };
    const DepthRow depths[OverlayRenderStates::DepthStencilCount] = {{true, true, kLessEqual},
                                                                     {true, false, kLessEqual},
                                                                     {true, false, kGreaterEqual},
                                                                     {false, false, kLessEqual}};
    for (uint32_t i = 0; i < OverlayRenderStates::DepthStencilCount; ++i)
    {
        DepthStencilStateDescription d{};
        d.words[0] = depths[i].func;
        d.words[1] = d.words[2] = d.words[3] = 1;
        d.words[4] = kAlways;
        d.words[5] = d.words[6] = d.words[7] = 1;
        d.words[8] = kAlways;
        // words[9] is not assigned and keeps the zero from the empty initializer.
        d.words[10] = d.words[11] = 0xFFFFFFFFu;
        d.zEnable = depths[i].test;
        d.zWriteEnable = depths[i].write;
        DepthStencilState::Initialize(&s.depthStencils[i], d);
    }
    const uint32_t samplers[OverlayRenderStates::SamplerCount][4] = {
        {kClamp, kClamp, kLinear, kPoint}, {kWrap, kWrap, kLinear, kPoint},
        {kWrap, kClamp, kLinear, kPoint},  {kClamp, kClamp, kLinear, kLinear},
        {kWrap, kWrap, kLinear, kLinear},  {kClamp, kClamp, kPoint, kPoint},
        {kWrap, kWrap, kPoint, kPoint},
    };
    for (uint32_t i = 0; i < OverlayRenderStates::SamplerCount; ++i)
    {
        SamplerStateDescription d{};
        // One filter value serves both magnification and minification, and the third address mode
        // is wrap in all samplers. Whatever the description holds beyond these nine words stays
        // zero.
        const uint32_t words[9] = {
            samplers[i][0], samplers[i][1], kWrap, samplers[i][2], samplers[i][2], samplers[i][3], 0, 1, 0};
        std::memcpy(d.words, words, sizeof words);
        SamplerState::Initialize(&s.samplers[i], d);
    }
}
} // namespace

OverlayRenderStates& GetOverlayRenderStates()
{
    return g_states;
}

bool CreateWhiteTexture(KoRaster* out)
{
    const RasterCreationDesc desc{kRasterFlat, 0, 4, 4, 0, 1, 1, kPoolManaged, kFormatA8R8G8B8};
    KoRaster::Initialize(out, desc);
    // Initialize returns nothing that is looked at here; a missing device texture is the sign that
    // it failed.
    if (!out->texture)
        return false;
    // 4 x 4 texels of four bytes, 64 bytes in all. With every byte 0xFF the channel order makes no
    // difference.
    uint8_t white[4 * 4 * 4];
    std::memset(white, 0xFF, sizeof white);
    return out->WriteLevel(white, 0, 0);
}

bool CreateOverlayRenderStates()
{
    // The states and the texture have separate guards because they live differently long: after a
    // release, created is still true and the next call makes only the texture.
    if (!g_states.created)
    {
        BuildStates(g_states);
        g_states.created = true;
    }
    if (g_states.whiteTexture.texture)
        return true;
    return CreateWhiteTexture(&g_states.whiteTexture);
}

void ReleaseOverlayRenderStates()
{
    g_states.whiteTexture.Release();
}

// Can be called before or after creation, since it stores addresses alone, but the renderer must
// not draw until CreateOverlayRenderStates has filled them. The outline's blends[3] subtracts
// source x alpha from the target; blends[0] is ordinary alpha blending.
void UseOverlayRenderStates(TextRenderer* renderer)
{
    renderer->whiteTexture = &g_states.whiteTexture;
    renderer->whiteSampler = &g_states.samplers[0];
    renderer->outlineBlend = &g_states.blends[3];
    renderer->normalBlend = &g_states.blends[0];
}
