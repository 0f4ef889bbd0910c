/*
 * Throws a headlight's cone image onto the scene in one full-screen draw and, as a separate step,
 * softens a render target with a two-pass blur. HeadlightPass::Initialise must succeed first: it
 * builds the projection pair through FullScreenPass, then the blur's programs, samplers and
 * constant slots, and a failure undoes the lot through Release. DrawProjection and Blur each bind
 * their own programs, constants and textures, so neither relies on what the other left bound.
 * Project and BlurRow repeat the shader arithmetic on the CPU for one pixel and one row, and have
 * to change together with the shader text.
 */
#include "effects/lighting/headlight_pass.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/memory/allocator.h"
#include "effects/postfx/full_screen_pass.h"
#include "render/device/device_constants.h"
#include "render/device/dynamic_vertex_ring.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/render_target_set.h"
#include "render/device/vertex_descriptor.h"
#include "render/device_layer.h"
#include "render/text/shader_sets.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The entries follow the order of the Constant enum, because Initialise uses one index for both
// name and slot. Entry 0 is looked up in the vertex program and the later ones in the pixel
// program, so a new vertex constant cannot simply go at the end.
const char* const HeadlightPass::kProjectionConstantNames[kProjectionConstants] = {
    "worldViewProj", "g_clipToHeadlight", "g_headlightConeSampler", "g_depthSampler", "g_depthConversion",
    "g_headlightConstants"};

namespace
{
constexpr const char* kHeadlightTag = "Headlight pass";
constexpr uint32_t kHeadlightDeclFloat3 = 2;
constexpr uint32_t kHeadlightDeclColour = 4;
constexpr uint8_t kHeadlightPosition = 1;
constexpr uint8_t kHeadlightColour = 4;
// Stage 0 serves both the blur's source and the cone, so each draw binds its own texture there
// first. The stage numbers match registers s0 and s1 in the pixel sources.
constexpr uint32_t kBlurSourceStage = 0;
constexpr uint32_t kConeStage = 0;
constexpr uint32_t kDepthStage = 1;

// The clip position as the position and as texture coordinate 0.
const char kProjectionVertexSource[] = "vs_3_0\n"
                                       ".constant worldViewProj float4 c0 4\n"
                                       "dcl_position v0\n"
                                       "dcl_position o0\n"
                                       "dcl_texcoord o1\n"
                                       "mul r0, c0, v0.x\n"
                                       "mad r0, c1, v0.y, r0\n"
                                       "mad r0, c2, v0.z, r0\n"
                                       "add r0, r0, c3\n"
                                       "mov o0, r0\n"
                                       "mov o1, r0\n";

// n = xy / w, uv = n (0.5, -0.5) + 0.5, d = depth(uv).x, p = M (n, d, 1); inside when every
// |p.xyz| < |p.w|; h = p / w, cone uv = (h.xy + 1) / 2, t = 1 - (h.z + 1) / 2; colour the cone
// texel, alpha inside x min(constants.x, t) x conversion.w x cone alpha.
const char kProjectionPixelSource[] = "ps_3_0\n"
                                      ".constant g_clipToHeadlight float4 c0 4\n"
                                      ".constant g_depthConversion float4 c4 1\n"
                                      ".constant g_headlightConstants float4 c5 1\n"
                                      ".constant g_headlightConeSampler sampler s0 1\n"
                                      ".constant g_depthSampler sampler s1 1\n"
                                      "def c6, 0.5, -0.5, 1, 0\n"
                                      "dcl_texcoord v0\n"
                                      "dcl_2d s0\n"
                                      "dcl_2d s1\n"
                                      "rcp r0.w, v0.w\n"
                                      "mul r0.xy, v0, r0.w\n"
                                      "mad r1.xy, r0, c6, c6.x\n"
                                      "texld r2, r1, s1\n"
                                      "mov r3.xy, r0\n"
                                      "mov r3.z, r2.x\n"
                                      "mov r3.w, c6.z\n"
                                      "dp4 r4.x, r3, c0\n"
                                      "dp4 r4.y, r3, c1\n"
                                      "dp4 r4.z, r3, c2\n"
                                      "dp4 r4.w, r3, c3\n"
                                      "abs r5, r4\n"
                                      "add r6.xyz, r5, -r5.w\n"
                                      "cmp r6.xyz, r6, c6.w, c6.z\n"
                                      "mul r6.x, r6.x, r6.y\n"
                                      "mul r6.x, r6.x, r6.z\n"
                                      "rcp r7.w, r4.w\n"
                                      "mul r7.xyz, r4, r7.w\n"
                                      "add r8.xy, r7, c6.z\n"
                                      "mul r8.xy, r8, c6.x\n"
                                      "add r8.z, r7.z, c6.z\n"
                                      "mad r8.z, r8.z, -c6.x, c6.z\n"
                                      "texld r9, r8, s0\n"
                                      "min r8.w, c5.x, r8.z\n"
                                      "mul r8.w, r8.w, r6.x\n"
                                      "mul r8.w, r8.w, c4.w\n"
                                      "mul oC0.w, r8.w, r9.w\n"
                                      "mov oC0.xyz, r9\n";

// Position through with w = 1; tc0 = uv.xyxy + kUvOffset_00_01, tc1 = uv.xyxy + kUvOffset_02_03.
const char kBlurVertexSource[] = "vs_3_0\n"
                                 ".constant kUvOffset_00_01 float4 c0 1\n"
                                 ".constant kUvOffset_02_03 float4 c1 1\n"
                                 "def c2, 1, 0, 0, 0\n"
                                 "dcl_position v0\n"
                                 "dcl_texcoord v1\n"
                                 "dcl_position o0\n"
                                 "dcl_texcoord o1\n"
                                 "dcl_texcoord1 o2\n"
                                 "mov o0.xyz, v0\n"
                                 "mov o0.w, c2.x\n"
                                 "add o1, v1.xyxy, c0\n"
                                 "add o2, v1.xyxy, c1\n";

// 0.3 tex(tc0.xy) + 0.6 tex(tc0.zw) + 0.1 tex(tc1.xy), the weights from kTapWeights0_3.
const char kBlurPixelSource[] = "ps_3_0\n"
                                ".constant kTapWeights0_3 float4 c0 1\n"
                                ".constant SamplerSource sampler s0 1\n"
                                "dcl_texcoord v0\n"
                                "dcl_texcoord1 v1\n"
                                "dcl_2d s0\n"
                                "mov r2.xy, v0.zwzw\n"
                                "texld r0, v0, s0\n"
                                "texld r1, r2, s0\n"
                                "texld r3, v1, s0\n"
                                "mul r0, r0, c0.x\n"
                                "mad r0, r1, c0.y, r0\n"
                                "mad oC0, r3, c0.z, r0\n";

// Clamps the index to the row, so a read past either end repeats the end texel. The index is
// signed because taps near the start go below zero. The count must be at least 1, as an empty row
// has no texel to clamp to; BlurRow makes no call for one.
float Texel(const float* row, uint32_t count, int64_t i)
{
    const int64_t last = int64_t(count) - 1;
    return row[i < 0 ? 0 : i > last ? last : i];
}

// A bilinear read at texel position x (texel i's centre at i).
float Bilinear(const float* row, uint32_t count, float x)
{
    // Rounding goes down, not towards zero, so the fraction stays in 0 to 1 for negative positions
    // too: x = -1.3333 gives texel -2 and t = 0.6667, where a plain cast would give texel -1 and a
    // negative t.
    const float f = std::floor(x);
    const float t = x - f;
    const int64_t i = int64_t(f);
    return Texel(row, count, i) * (1.0f - t) + Texel(row, count, i + 1) * t;
}
} // namespace

bool FullScreenPass::Initialise(CoreAllocator* allocator, const char* const* vertexSources,
                                const char* const* pixelSources, uint32_t count)
{
    // Whatever an earlier call made goes first, even when the arguments are then refused, so the
    // pairs and the layout never mix two initialisations.
    Release(allocator);
    if (allocator == nullptr || count > kMaxPairs)
        return false;
    // The colour starts at byte 12, after three 4-byte floats, and ends at byte 16, which is
    // kVertexBytes. DrawProjection writes its vertices by hand in this layout, so the two must
    // change together. The projection's vertex program reads only the position.
    const VertexElement elements[2] = {{0, 0, 0, kHeadlightDeclFloat3, 0, 255, 255, kHeadlightPosition, 0},
                                       {0, 0, 12, kHeadlightDeclColour, 0, 255, 255, kHeadlightColour, 0}};
    layout = CreateVertexLayout(allocator, elements, 2, layoutBlocks, kHeadlightTag);
    bool ok = layout != nullptr;
    const uint32_t variant = PostFxPixelVariant();
    for (uint32_t i = 0; ok && i < count; ++i)
    {
        ok = vertex[i].Create(vertexSources[i], false, 0, allocator) &&
             pixel[i].Create(pixelSources[i], true, variant, allocator);
        // The pair is counted even when its creation failed, so that Release reaches a vertex
        // program whose pixel partner could not be made. If the pixel program at i = 1 fails,
        // pairs is 2 and both slots are released.
        pairs = i + 1;
    }
    if (!ok)
    {
        Release(allocator);
        return false;
    }
    return true;
}

// Resetting pairs and layout makes a second call do nothing, and it then leaves the allocator
// untouched. Otherwise the allocator has to be the one given to Initialise.
void FullScreenPass::Release(CoreAllocator* allocator)
{
    for (uint32_t i = 0; i < pairs; ++i)
    {
        vertex[i].Release(allocator);
        pixel[i].Release(allocator);
    }
    pairs = 0;
    if (layout != nullptr)
    {
        // The descriptor is released before the blocks it was created with are freed; the other
        // order would release it after its memory had gone.
        VertexDescriptor::Release(layout);
        allocator->FreeBlocks(layoutBlocks);
    }
    layout = nullptr;
    layoutBlocks = {};
}

bool HeadlightPass::Initialise(CoreAllocator* allocator)
{
    // The old resources go back through the old m_allocator, so this has to come before the member
    // is overwritten.
    Release();
    if (allocator == nullptr)
        return false;
    // Stored before anything is created, because Release frees nothing while m_allocator is null
    // and the failure path below depends on it.
    m_allocator = allocator;
    const char* const vertexSources[1] = {kProjectionVertexSource};
    const char* const pixelSources[1] = {kProjectionPixelSource};
    bool ok = m_projection.Initialise(allocator, vertexSources, pixelSources, 1);
    if (ok)
    {
        m_constants[kWorldViewProj].Find(m_projection.vertex[0].program, kProjectionConstantNames[kWorldViewProj]);
        // The two sampler names get slots as well, although DrawProjection binds the textures by
        // fixed stage and does not read those slots.
        for (uint32_t c = kClipToHeadlight; c < kProjectionConstants; ++c)
            m_constants[c].Find(m_projection.pixel[0].program, kProjectionConstantNames[c]);
        m_coneSampler =
            SamplerState::Initialize(&m_samplerStorage[0], PostFxSamplerDescription(kAddressBorder, kMipNone));
        // The blur reads its source through this sampler too. Clamping makes taps beyond the
        // border repeat the edge texels, which is what Texel does for BlurRow.
        m_depthSampler =
            SamplerState::Initialize(&m_samplerStorage[1], PostFxSamplerDescription(kAddressClamp, kMipNone));
        const uint32_t variant = PostFxPixelVariant();
        // Ready tests only the blur's pixel program, which is made after the projection pair. If
        // the layout that follows it fails, the Release below clears that program again, so Ready
        // does not report a half-built pass.
        ok = m_blurVertex.Create(kBlurVertexSource, false, 0, allocator) &&
             m_blurPixel.Create(kBlurPixelSource, true, variant, allocator) && m_blurLayout.Create(allocator);
    }
    if (!ok)
    {
        Release();
        return false;
    }
    m_uvOffsetFirst.Find(m_blurVertex.program, "kUvOffset_00_01");
    m_uvOffsetSecond.Find(m_blurVertex.program, "kUvOffset_02_03");
    m_tapWeights.Find(m_blurPixel.program, "kTapWeights0_3");
    return true;
}

void HeadlightPass::Release()
{
    if (m_allocator != nullptr)
    {
        m_projection.Release(m_allocator);
        m_blurVertex.Release(m_allocator);
        m_blurPixel.Release(m_allocator);
        m_blurLayout.Release(m_allocator);
    }
    // The slots hold locations found in the programs just released, so they are cleared and must
    // be found again after the next Initialise.
    for (PostFxConstantSlot& s : m_constants)
        s = PostFxConstantSlot{};
    m_uvOffsetFirst = m_uvOffsetSecond = m_tapWeights = PostFxConstantSlot{};
    m_coneSampler = m_depthSampler = nullptr;
    m_allocator = nullptr;
}

// The vertex program adds each vector to uv.xyxy, so xy and zw of the first are two taps and xy of
// the second is the third; the pixel program ignores the last zw. For du = 1/40 the taps lie at
// about -0.0333, 0.0083 and 0.05 in u.
void HeadlightPass::HorizontalOffsets(float du, Vector4& first, Vector4& second)
{
    first = {-1.3333334f * du, 0.0f, 0.3333333f * du, 0.0f};
    second = {2.0f * du, 0.0f, 0.0f, 0.0f};
}

// The same three distances as the horizontal pass, placed in y and w so that only v moves.
void HeadlightPass::VerticalOffsets(float dv, Vector4& first, Vector4& second)
{
    first = {0.0f, -1.3333334f * dv, 0.0f, 0.3333333f * dv};
    second = {0.0f, 2.0f * dv, 0.0f, 0.0f};
}

void HeadlightPass::Blur(RenderTargetSet& a, RenderTargetSet& b)
{
    // A zero size would make the steps below divide by zero, so an empty B leaves both targets as
    // they were.
    if (!Ready() || b.width == 0 || b.height == 0)
        return;
    // Both steps of B: 1/width and 1/height, from its unsigned size.
    const float du = 1.0f / float(b.width);
    const float dv = 1.0f / float(b.height);
    // Programs, layout and weights are set once and serve both draws; only the target, the source
    // and the vertex offsets change between them.
    BindPostFxPrograms(m_blurVertex.program, m_blurPixel.program, m_blurLayout);
    m_tapWeights.Upload(kTapWeights);
    Vector4 first, second;

    BeginPostFxPass(b);
    SetTextureAndSampler(m_depthSampler, a.Texture(0), kBlurSourceStage, 0);
    // The step is B's although A is being read. With A 128 wide and B 40, the tap at two steps
    // lies 2/40 = 0.05 across, which is 6.4 texels of A.
    HorizontalOffsets(du, first, second);
    m_uvOffsetFirst.Upload(first);
    m_uvOffsetSecond.Upload(second);
    DrawFullScreenTriangle(Vector4{0.0f, 0.0f, 0.0f, 0.0f});

    // A turns from source into target, so its old content is replaced by the finished blur, while
    // B keeps the result of the horizontal pass alone. The passes cannot be swapped without
    // changing which target holds the result.
    BeginPostFxPass(a);
    SetTextureAndSampler(m_depthSampler, b.Texture(0), kBlurSourceStage, 0);
    VerticalOffsets(dv, first, second);
    m_uvOffsetFirst.Upload(first);
    m_uvOffsetSecond.Upload(second);
    DrawFullScreenTriangle(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
}

bool HeadlightPass::DrawProjection(const Matrix44& clipToHeadlight, const Vector4& headlightConstants,
                                   const Vector4& depthConversion, const KoRaster* cone, const KoRaster* depth)
{
    if (!Ready() || m_projection.pairs == 0 || cone == nullptr || depth == nullptr)
        return false;
    SetVertexShaderCached(m_projection.vertex[0].program);
    SetPixelShaderCached(m_projection.pixel[0].program);
    SetVertexDescriptorCached(m_projection.layout);
    const Matrix44 identity = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 1.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 1.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 1.0f}}};
    // Each matrix fills four registers, one row in each. The pixel program dots those rows with
    // (n.x, n.y, d, 1), so clipToHeadlight needs its translation in the last column. The vertex
    // program instead scales the rows by the position's components, a difference the identity
    // hides. A constant that was not found is skipped.
    for (const auto& [slot, matrix] :
         {std::pair{&m_constants[kWorldViewProj], &identity}, std::pair{&m_constants[kClipToHeadlight], &clipToHeadlight}})
        if (slot->valid != 0)
            SetShaderConstantsOnDevice(matrix, slot->location);
    m_constants[kDepthConversion].Upload(depthConversion);
    m_constants[kHeadlightConstants].Upload(headlightConstants);
    SetTextureAndSampler(m_coneSampler, cone, kConeStage, 0);
    SetTextureAndSampler(m_depthSampler, depth, kDepthStage, 0);

    // The screen's triangle at depth 0 with w 1, each vertex white.
    GetDynamicVertexRing().primitiveType = kTriangleStrip;
    VertexWriter writer{};
    // A failed reservation returns false with nothing drawn, but the programs, constants and
    // textures set above stay bound.
    if (GetDynamicVertexRing().LockColoured(3, writer) != kDeviceOk || writer.start == nullptr)
        return false;
    // One oversized triangle covers the clip square from -1 to 1: its long edge runs along y = x -
    // 2 and just touches the corner (1, -1), while the other two edges lie on x = -1 and y = 1.
    const float corners[3][2] = {{-1.0f, -3.0f}, {3.0f, 1.0f}, {-1.0f, 1.0f}};
    uint8_t* cursor = writer.start;
    for (const auto& corner : corners)
    {
        const float position[3] = {corner[0], corner[1], 0.0f};
        const uint32_t white = 0xFFFFFFFFu;
        // Twelve bytes of position and four of colour fill one vertex, in the order of the
        // elements declared in FullScreenPass::Initialise.
        std::memcpy(cursor, position, sizeof position);
        std::memcpy(cursor + sizeof position, &white, sizeof white);
        cursor += FullScreenPass::kVertexBytes;
    }
    return DrawReservedVertices() == kDeviceOk;
}

// Follows the projection's pixel program step by step, with d and coneAlpha standing for its two
// texture reads. Neither w nor the transformed p.w may be zero, since both are divisors.
HeadlightPass::Projected HeadlightPass::Project(float x, float y, float w, float d, const Matrix44& m,
                                                const Vector4& headlightConstants, const Vector4& depthConversion,
                                                float coneAlpha)
{
    Projected out{};
    const float nx = x / w, ny = y / w;
    out.u = nx * 0.5f + 0.5f;
    out.v = ny * -0.5f + 0.5f;
    const float in[4] = {nx, ny, d, 1.0f};
    float p[4];
    for (int r = 0; r < 4; ++r)
    {
        // Reads x, y, z and w as four consecutive floats, so it depends on Vector4 storing them in
        // that order without gaps.
        const float* row = &m.rows[r].x;
        p[r] = row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3] * in[3];
    }
    out.p = {p[0], p[1], p[2], p[3]};
    const float aw = std::fabs(p[3]);
    // The comparison is strict, like the shader's cmp, which yields 0 as soon as |p| - |p.w|
    // reaches zero: a point exactly on the frustum's edge gets no light.
    const float inside = std::fabs(p[0]) < aw && std::fabs(p[1]) < aw && std::fabs(p[2]) < aw ? 1.0f : 0.0f;
    const float hx = p[0] / p[3], hy = p[1] / p[3], hz = p[2] / p[3];
    out.coneU = (hx + 1.0f) * 0.5f;
    // Unlike the screen's v above, this one is not flipped, so the matrix has to bring the cone
    // image the right way up.
    out.coneV = (hy + 1.0f) * 0.5f;
    // Falls in a straight line from 1 at h.z = -1 to 0 at h.z = 1, so light fades with depth in
    // headlight space. headlightConstants.x then caps it, which limits the brightest part near the
    // lamp.
    const float t = 1.0f - (hz + 1.0f) * 0.5f;
    out.alpha = inside * std::fmin(headlightConstants.x, t) * depthConversion.w * coneAlpha;
    return out;
}

// The input and output must not overlap, since each result reads input texels from i - 2 to i + 2.
// Two taps fall between texels, so three reads act as five weights: 0.3 splits into 0.1 and 0.2,
// 0.6 into 0.4 and 0.2, giving 0.1, 0.2, 0.4, 0.2, 0.1 around i. At i = 0 the clamp puts 0.7 on
// the first texel.
void HeadlightPass::BlurRow(const float* in, float* out, uint32_t count)
{
    const Vector4& w = kTapWeights;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = float(i);
        out[i] = w.x * Bilinear(in, count, x - 1.3333334f) + w.y * Bilinear(in, count, x + 0.3333333f) +
                 w.z * Bilinear(in, count, x + 2.0f);
    }
}
