#pragma once
// The projected headlight: a cone image thrown from the headlight onto what the camera sees,
// drawn in screen space from the scene depth into an off-screen buffer, then softened by a
// separable three-tap blur before the frame takes it. This owns the programs, constants and
// samplers of both steps and the blur itself; the graphics module decides when headlights
// show, builds the matrices and draws the projection. Render thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/memory_requirements.h"
#include "effects/postfx/post_fx_pass_support.h"
#include "render/device/render_states.h"

class CoreAllocator;
struct KoRaster;
struct RenderTargetSet;

// The shared full-screen pass: a 16-byte vertex (three floats of position, a packed colour) and
// up to four program pairs.
struct FullScreenPass
{
    static constexpr uint32_t kVertexBytes = 16;
    static constexpr uint32_t kMaxPairs = 4;

    VertexDescriptor* layout = nullptr;
    ko::core::MemoryBlocks layoutBlocks{};
    PostFxProgram vertex[kMaxPairs];
    PostFxProgram pixel[kMaxPairs];
    uint32_t pairs = 0;

    // The descriptor and `count` pairs from their sources (pixel programs in the device's depth
    // variant). False, with nothing kept, when any cannot be made.
    bool Initialise(CoreAllocator* allocator, const char* const* vertexSources, const char* const* pixelSources,
                    uint32_t count);
    void Release(CoreAllocator* allocator);
};

class HeadlightPass
{
public:
    // The projection's constants, in this order.
    enum Constant : uint32_t
    {
        kWorldViewProj = 0,
        kClipToHeadlight,
        kConeSampler,
        kDepthSampler,
        kDepthConversion,
        kHeadlightConstants,
        kProjectionConstants,
    };
    static const char* const kProjectionConstantNames[kProjectionConstants];
    static constexpr KoMathVPU::Vector4 kTapWeights = {0.3f, 0.6f, 0.1f, 0.0f};

    bool Initialise(CoreAllocator* allocator);
    void Release();
    bool Ready() const { return m_blurPixel.program != nullptr; }

    // A into B along x, then B back into A along y, each pass covering its target once; the
    // offsets step by 1/width and 1/height of B.
    void Blur(RenderTargetSet& a, RenderTargetSet& b);

    // The projection of one headlight into the bound target, blended as the caller set it: one
    // triangle over the whole screen given in clip space, so "worldViewProj" is the identity.
    // The cone texture at stage 0 and the scene's depth at stage 1. False, with nothing drawn,
    // without the programs or either texture.
    bool DrawProjection(const KoMathVPU::Matrix44& clipToHeadlight, const KoMathVPU::Vector4& headlightConstants,
                        const KoMathVPU::Vector4& depthConversion, const KoRaster* cone, const KoRaster* depth);

    // The horizontal pass's two offset vectors for 1/width du, and the vertical pass's for dv.
    static void HorizontalOffsets(float du, KoMathVPU::Vector4& first, KoMathVPU::Vector4& second);
    static void VerticalOffsets(float dv, KoMathVPU::Vector4& first, KoMathVPU::Vector4& second);

    // What the projection's pixel program gives at clip position (x, y, w): the screen position
    // n, the depth texture's uv, and the alpha from depth d and cone texel alpha coneAlpha, with
    // the matrix's rows dotted with (n.x, n.y, d, 1).
    struct Projected
    {
        float u, v;
        KoMathVPU::Vector4 p;
        float coneU, coneV;
        float alpha;
    };
    static Projected Project(float x, float y, float w, float d, const KoMathVPU::Matrix44& clipToHeadlight,
                             const KoMathVPU::Vector4& headlightConstants,
                             const KoMathVPU::Vector4& depthConversion, float coneAlpha);
    // One blur pass over a row of texels (clamped at the ends, the taps read bilinearly) with the
    // offsets in texels.
    static void BlurRow(const float* in, float* out, uint32_t count);

    const FullScreenPass& Projection() const { return m_projection; }
    const PostFxConstantSlot& ProjectionConstant(Constant c) const { return m_constants[c]; }
    const SamplerState* ConeSampler() const { return m_coneSampler; }
    const SamplerState* DepthSampler() const { return m_depthSampler; }

private:
    CoreAllocator* m_allocator = nullptr;
    FullScreenPass m_projection;
    PostFxConstantSlot m_constants[kProjectionConstants];
    SamplerState m_samplerStorage[2] = {};
    SamplerState* m_coneSampler = nullptr;
    SamplerState* m_depthSampler = nullptr;
    PostFxProgram m_blurVertex, m_blurPixel;
    PostFxConstantSlot m_uvOffsetFirst, m_uvOffsetSecond, m_tapWeights;
    PostFxVertexLayout m_blurLayout;
};
