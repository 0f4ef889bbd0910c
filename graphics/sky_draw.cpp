/*
 * Draws the sky in a fixed order: the dome with its clouds and gradients, the slot list, the
 * stars, then the sun or moon sprite. DrawSky sets and locks the depth-stencil and rasterizer
 * state around DrawSkyDome, which fills the samplers and constants of the render context and
 * submits the primitive that SkyDomePrimitive keeps in the sky record. The stars and the sprite
 * follow under the plain depth state, and both take their axes from CelestialBasis, so they turn
 * together with the sun direction.
 */
#include "graphics/sky_draw.h"

#include <cmath>
#include <cstring>

#include "graphics/frame_constants.h"
#include "graphics/global_constant_ids.h"
#include "graphics/graphics_maths.h"
#include "graphics/graphics_renderer.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/state_blocks.h"
#include "render/packets/draw_packets.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Ids that WriteVector reserves in the shader constant set. DrawSkyDome reaches the four cloud
// layers as kBaseCloudAParamsVS + i, so 124 to 127 have to stay consecutive.
enum SkyConstantId : uint32_t
{
    kSkyScale = 117,
    kDomeRanges = 118,
    kTextureScaleAndOffsets = 119,
    kKeyLightDirAndXZLength = 121,
    kBaseCloudAParamsVS = 124, // A..D are 124..127
    kCloudParamsPS = 128,
    kCloudParamsPS2 = 129,
    kBaseCloudColour = 130,
    kSecondaryCloudColour = 131,
    kSunColour = 132,
};

// Comparison and stencil operation values of the device.
constexpr uint32_t kCompareLessEqual = 4;
constexpr uint32_t kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilReplace = 3;
constexpr uint32_t kRasterPresetNoCull = 2;

// Depth is tested but not written, so the sky leaves the depth buffer as it was. With stencilMark
// the stencil function always passes, so 0 is written where the dome also passes the depth test,
// while pixels hidden by nearer geometry keep their value.
DepthStencilState MakeSkyDepthStencil(bool stencilMark)
{
    DepthStencilStateDescription d{};
    d.words[0] = kCompareLessEqual;
    // Both faces: fail, depth-fail, pass, function.
    for (uint32_t face = 0; face < 2; ++face)
    {
        d.words[1 + 4 * face] = stencilMark ? kStencilReplace : kStencilKeep;
        d.words[2 + 4 * face] = kStencilKeep;
        d.words[3 + 4 * face] = stencilMark ? kStencilReplace : kStencilKeep;
        d.words[4 + 4 * face] = kCompareAlways;
    }
    d.words[9] = 0; // the sky writes 0 into the stencil
    d.words[10] = d.words[11] = 0xFFFFFFFFu;
    d.zEnable = 1;
    d.zWriteEnable = 0;
    d.stencilEnable = stencilMark ? 1 : 0;
    DepthStencilState state{};
    DepthStencilState::Initialize(&state, d);
    return state;
}

// When Reserve yields null the value is dropped without a report and the caller goes on.
void WriteVector(ShaderConstantSet& set, uint32_t id, const Vector4& v)
{
    if (auto* p = reinterpret_cast<Vector4*>(set.Reserve(id)))
        *p = v;
}
// Right, up (the sun direction) and forward; the right axis is level unless the sun stands at
// the zenith.
void CelestialBasis(const Vector4& sunDirection, Vector4 axes[3])
{
    Vector4 up = sunDirection;
    float length = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    // The negated comparison also catches a NaN length, which like a zero one falls back to
    // straight up.
    if (!(length > 0.0f))
        up = Vector4{0.0f, 1.0f, 0.0f, 0.0f}, length = 1.0f;
    up = Vector4{up.x / length, up.y / length, up.z / length, 0.0f};
    // right = up x reference, reference the world z axis, or x when up is along z.
    const Vector4 reference = std::fabs(up.z) < 0.999f ? Vector4{0, 0, 1, 0} : Vector4{1, 0, 0, 0};
    // With the z reference this is (up.y, -up.x, 0). For up = (0, 1, 0) it gives right (1, 0, 0)
    // and forward (0, 0, 1). A reference parallel to up would make the cross product zero and r
    // with it, which the 0.999 test above prevents.
    Vector4 right{up.y * reference.z - up.z * reference.y, up.z * reference.x - up.x * reference.z,
                  up.x * reference.y - up.y * reference.x, 0.0f};
    const float r = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    right = Vector4{right.x / r, right.y / r, right.z / r, 0.0f};
    const Vector4 forward{right.y * up.z - right.z * up.y, right.z * up.x - right.x * up.z,
                          right.x * up.y - right.y * up.x, 0.0f};
    axes[0] = right;
    axes[1] = up;
    axes[2] = forward;
}
} // namespace

// The three axes replace the first three rows, so local y maps to the sun direction. The fourth
// row stays as in kFrameIdentity: no eye position is added here.
Matrix44 CelestialTransform(const Matrix44& viewProjection, const Vector4& sunDirection)
{
    Matrix44 basis = kFrameIdentity;
    CelestialBasis(sunDirection, basis.rows);
    Matrix44 out;
    MatrixProduct(out, basis, viewProjection);
    return out;
}

// Both states are built once, on the first call, and last until the program ends, so the pointers
// may be kept.
const DepthStencilState* SkyDepthStencilState(bool stencilMark)
{
    static const DepthStencilState kPlain = MakeSkyDepthStencil(false);
    static const DepthStencilState kMark = MakeSkyDepthStencil(true);
    return stencilMark ? &kMark : &kPlain;
}

// Made on the first draw and owned by sky; ReleaseSkyDomeMesh frees it with the same Size(1). It
// only borrows the two buffers. A failed allocation leaves the field null, so the next draw tries
// again.
RenderPrimitive* SkyDomePrimitive(SkyDome& sky)
{
    if (sky.renderPrimitive != nullptr || sky.vertexBuffer == nullptr || sky.allocator == nullptr)
        return sky.renderPrimitive;
    auto* p = static_cast<RenderPrimitive*>(
        sky.allocator->Allocate(RenderPrimitive::Size(1), "Sky primitive", 0, 16, 0));
    if (p == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(p), 0, RenderPrimitive::Size(1));
    p->primitiveType = sky.primitive.primitiveType;
    p->vertexCount = sky.primitive.vertexCount;
    p->primitiveCount = sky.primitive.triangleCount;
    p->streamCount = 1;
    p->indexBuffer = sky.indexBuffer;
    p->streams[0] = sky.vertexBuffer;
    sky.renderPrimitive = p;
    return p;
}

// The null checks come before the context is touched, so a refusal there leaves its samplers and
// constants as they were.
bool GraphicsRenderer::DrawSkyDome(const SkyViewInputs& in, const SkyDrawInputs& env)
{
    // 1. The four layers of the chosen set, and the material.
    const KoRaster* const* layers = env.cloudLayers[in.secondCloudSet != 0 ? 1 : 0];
    for (uint32_t i = 0; i < 4; ++i)
        if (layers[i] == nullptr)
            return false;
    RenderPrimitive* dome = SkyDomePrimitive(sky);
    if (env.material == nullptr || dome == nullptr || in.view == nullptr || in.constants == nullptr)
        return false;
    // Set on each draw, because the record outlives the call while the material comes with the
    // environment.
    dome->material = const_cast<Material*>(env.material);
    RenderContext& c = *in.constants;
    // 2. Samplers.
    const SamplerState* sampler = env.sampler;
    for (uint32_t i = 0; i < 4; ++i)
        c.samplers.SetBinding(kSkySamplerFirstCloud + i, sampler, layers[i]);
    c.samplers.SetBinding(kSkySamplerSecondaryCloud, sampler, env.secondaryCloud);
    const uint32_t slot = sky.gradients.parity % kSkyGradientSlots;
    c.samplers.SetBinding(kSkySamplerGradientA, sampler, sky.gradients.textures[slot][0]);
    c.samplers.SetBinding(kSkySamplerGradientB, sampler, sky.gradients.textures[slot][1]);
    // 3. Constants.
    c.constants.SetMatrix(kGcWorldViewProj, in.worldViewProjection);
    c.constants.SetMatrix(kGcViewProjection, in.viewProjection);
    Matrix44 world = kFrameIdentity;
    // The dome is placed at the eye, so it moves along with the viewer; lowered shifts it down by
    // kSkyDomeLowering.
    world.rows[3] = Vector4{in.eye.x, in.eye.y - (in.lowered != 0 ? kSkyDomeLowering : 0.0f), in.eye.z, 1.0f};
    c.constants.SetMatrix(kGcWorld, world);
    WriteVector(c.constants, kGcViewPosition, in.eye);
    WriteVector(c.constants, kSkyScale, env.skyScale);
    WriteVector(c.constants, kDomeRanges, env.domeRanges);
    // Degrees become turns with the sign reversed: 90 gives -0.25, which is added to the x of each
    // layer's scroll.
    const float rotation = env.cloudRotationDegrees * (-1.0f / 360.0f);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Vector4& s = env.cloudScroll[i];
        WriteVector(c.constants, kBaseCloudAParamsVS + i, Vector4{s.x + rotation, s.y, s.z, s.w});
    }
    WriteVector(c.constants, kCloudParamsPS, env.cloudParams);
    WriteVector(c.constants, kCloudParamsPS2, env.cloudParams2);
    WriteVector(c.constants, kKeyLightDirAndXZLength, env.keyLightDirAndXZLength);
    WriteVector(c.constants, kTextureScaleAndOffsets, env.textureScaleAndOffsets);
    WriteVector(c.constants, kSunColour, env.sunColour);
    WriteVector(c.constants, kBaseCloudColour, env.baseCloudColour);
    WriteVector(c.constants, kSecondaryCloudColour, env.secondaryCloudColour);
    // 4.
    return in.view->SubmitPrimitiveWithContext(&c, dome, in.slot, in.technique);
}

// Without a material it returns before any state is changed. The result tells of the dome only:
// stars and sprite are attempted even when the dome was not drawn, and their outcome is not
// reported.
bool GraphicsRenderer::DrawSky(const SkyViewInputs& view, const SkyDrawInputs& environment, bool stencilMark)
{
    if (environment.material == nullptr)
        return false;
    // 1, 2. The sky's state, then nothing may change it until the dome is drawn. Culling goes off
    // through the cached block, so the rasterizer shadow stays true to the device.
    SetDepthStencilStateCached(SkyDepthStencilState(stencilMark));
    if (!stencilMark && RasterizerPresets[kRasterPresetNoCull] != nullptr)
        SetRasterizerStateCached(RasterizerPresets[kRasterPresetNoCull]);
    LockDepthStencilState();
    LockRasterizerState();
    // 3.
    const bool drawn = DrawSkyDome(view, environment);
    if (drawn && view.slotProcessor != nullptr && view.slotList != nullptr)
        view.slotProcessor->DrawList(*view.slotList, 0, 0xFFFFFFFFu);
    // 4. The plain state again, which also turns the stencil off after the marking variant.
    UnlockDepthStencilState();
    UnlockRasterizerState();
    // Set only after the unlock, and for both variants, because the stars and the sprite are drawn
    // under it.
    SetDepthStencilStateCached(SkyDepthStencilState(false));
    // 5.
    if (view.celestial != 0 && environment.celestialBrightness > kCelestialMinimumBrightness)
        sky.stars.Draw(CelestialTransform(view.viewProjection, environment.sunDirection),
                       environment.celestialBrightness, environment.starBrightness);
    // 6.
    if (environment.sunMoonSprite != nullptr)
        DrawSunMoonSprite(view, environment);
    return drawn;
}

bool GraphicsRenderer::DrawSunMoonSprite(const SkyViewInputs& in, const SkyDrawInputs& env)
{
    ImmediatePrimitiveBuilder* builder = in.view != nullptr ? in.view->Builder() : nullptr;
    if (env.sunMoonSprite == nullptr || env.sunMoonMaterial == nullptr || builder == nullptr ||
        in.processor == nullptr || in.commands == nullptr || in.constants == nullptr)
        return false;
    // The sprite faces the viewer along the sun direction, on the shell's zenith distance.
    Vector4 axes[3];
    CelestialBasis(env.sunDirection, axes);
    // The fallback of 1 keeps the four corners from collapsing onto the eye when no zenith
    // distance is stored.
    const float distance = sky.zenithDistance > 0.0f ? sky.zenithDistance : 1.0f;
    const float s = env.sunMoonSize;
    // In strip order, corners 0 1 2 and 1 2 3 make the two triangles of the quadrilateral.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    alignas(16) Vector4 positions[4];
    alignas(16) float corners[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    uint32_t colours[4];
    for (int i = 0; i < 4; ++i)
    {
        const float a = signs[i][0] * s;
        const float b = signs[i][1] * s;
        // The offsets are scaled by the distance, so the apparent size does not depend on it: a
        // size of 0.05 at distance 1000 reaches 50 to each side.
        positions[i] = Vector4{in.eye.x + (axes[1].x + axes[0].x * a + axes[2].x * b) * distance,
                               in.eye.y + (axes[1].y + axes[0].y * a + axes[2].y * b) * distance,
                               in.eye.z + (axes[1].z + axes[0].z * a + axes[2].z * b) * distance, 1.0f};
        colours[i] = env.sunMoonColour;
    }
    if (!builder->Begin(env.sunMoonMaterial, kTriangleStrip, kImmediateNonIndexed))
        return false;
    // End is called even when the vertices could not be begun, so the Begin above is still closed.
    if (builder->BeginVertices(4, 0))
    {
        builder->SetVector4Source(kSunMoonPositionSemantic, positions, sizeof(Vector4));
        builder->SetScalarSource(kSunMoonCornerSemantic, corners, sizeof(float));
        builder->SetColourSource(kSunMoonColourSemantic, colours, sizeof(uint32_t));
        builder->EmitVertices();
    }
    RenderPrimitive* strip = builder->End();
    if (strip == nullptr)
        return false;
    WriteVector(in.constants->constants, kGcVfxConstants, env.sunMoonConstants);
    // Copied after the write above, so that the processor's own table holds the new value before
    // the immediate draw.
    in.processor->constants[kGcVfxConstants] = in.constants->constants.values[kGcVfxConstants];
    return in.processor->DrawPrimitiveImmediately(strip, kSunMoonTechnique, *in.commands) >= 0;
}
