/*
 * Draws the renderer's full-screen steps: copies, down-sampling, the final composite, environment
 * cube faces and their mip chain, and textured rectangles. A typical pass binds its target, clears
 * or applies state, binds a program pair and textures, then hands screen vertices to the caller's
 * drawer. Targets, programs and samplers come from the render target table, where an absent target
 * makes the pass stop early. The blur function draws nothing and only computes constants.
 */
#include "graphics/screen_passes.h"

#include <cstring>

#include "graphics/device_binding.h"
#include "graphics/pass_setup.h"
#include "graphics/render_target_table.h"
#include "render/device/capabilities.h"
#include "render/device/device_state.h"
#include "render/device/primitive_types.h"
#include "render/device/render_target_set.h"
#include "render/device_layer.h"

using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Slots count from 1 and the array from 0. Passing slot 0 would index before the array.
void BindPrograms(const RenderTargetTable& table, uint32_t vertexSlot, uint32_t pixelSlot)
{
    SetVertexShaderCached(table.programs[vertexSlot - 1]);
    SetPixelShaderCached(table.programs[pixelSlot - 1]);
}

// Without a draw callback the result is -1 and nothing is drawn; the passes here ignore the
// result.
int32_t DrawQuad(const ScreenQuadDrawer& drawer, uint32_t type, const ScreenVertex* v, uint32_t n)
{
    return drawer.draw != nullptr ? drawer.draw(drawer.context, type, v, n) : -1;
}

// Two triangles over [x0, x1] x [y0, y1] with texture coordinates [u0, u1] x [v0, v1], the top
// edge at y1.
void TwoTriangles(ScreenVertex (&out)[6], float x0, float y0, float x1, float y1, float u0, float v0,
                  float u1, float v1)
{
    // v0 goes with y1 because clip space grows upwards while texture rows grow downwards.
    const ScreenVertex tl{x0, y1, kWhite, u0, v0}, tr{x1, y1, kWhite, u1, v0};
    const ScreenVertex bl{x0, y0, kWhite, u0, v1}, br{x1, y0, kWhite, u1, v1};
    // Both triangles run clockwise and share the edge from bottom left to top right.
    out[0] = tl;
    out[1] = tr;
    out[2] = bl;
    out[3] = bl;
    out[4] = tr;
    out[5] = br;
}

// Uploads one vector at a program constant's location.
void UploadAt(uint32_t handle, const Vector4& value)
{
    void* scratch = GetDeviceScratch();
    if (scratch == nullptr)
        return;
    // The vector has to be in the device scratch before the next call, whose record carries the
    // location but not the value. Without scratch memory the upload is skipped.
    std::memcpy(scratch, &value, sizeof value);
    SetShaderConstantsOnDevice(ShaderConstantRecord{0, handle});
}

// Packs four fields into one byte each, index lowest and count highest. Index 4, set 2, kind 0 and
// count 1 give 0x01000204. A field above 255 would spill into its neighbour.
uint32_t PackedLocation(const ShaderConstantLocation& l)
{
    return uint32_t(l.registerIndex) | uint32_t(l.registerSet) << 8 | uint32_t(l.kind) << 16 |
           uint32_t(l.registerCount) << 24;
}

void UploadNamed(const ShaderProgram* program, const char* name, const Vector4& value)
{
    ShaderConstantLocation location{};
    // A missing program or a name it does not have leaves the constant untouched.
    if (program != nullptr && program->FindConstant(name, &location))
        UploadAt(PackedLocation(location), value);
}

// One step of the down-sampling chain: nothing when either target is missing.
void Downsample(const RenderTargetTable& table, const ScreenQuadDrawer& drawer, const PassStateBlocks& states,
                bool copy, uint32_t targetEntry, uint32_t sourceEntry)
{
    RenderTargetSet* target = table.Entry(targetEntry);
    if (target == nullptr)
        return;
    target->Bind(0, 0, false);
    // Without a copy, only depth and stencil are reset and the target's colour is kept.
    if (!copy)
    {
        ClearDepthStencil(ClearDescription{kClearZBuffer | kClearStencil, 1.0f, 0});
        return;
    }
    ClearTargets(ClearColour{0, 0, 0, 0},
                 ClearDescription{kClearTarget | kClearZBuffer | kClearStencil, 1.0f, 0});
    const RenderTargetSet* source = table.Entry(sourceEntry);
    // By now the target is already bound and cleared, so a missing source leaves it zeroed.
    if (source == nullptr)
        return;
    ApplyPassStateBlocks(states);
    CopyTargetPoint(table, drawer, *source, 1);
}
} // namespace

Vector4 SourceHalfTexel(const RenderTargetSet& source)
{
    // Depends on the size of the texture being read, not on the target drawn to.
    return GetHalfTexelOffset(TargetSize{source.width, source.height});
}

// The corners are texture coordinates in strip order: top left, top right, bottom left, bottom
// right. They have to match the position arrays below.
void DrawTargetRect(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                    const RenderTargetSet& source, const float corners[4][2])
{
    const Vector4 h = SourceHalfTexel(source);
    // A copy draws with the copy programs, whatever the pass before it left bound.
    BindPrograms(table, 1, 2);
    SetTextureAndSampler(table.pointSampler, source.Texture(0), 0, 0);
    const float x[4] = {-1, 1, -1, 1};
    const float y[4] = {1, 1, -1, -1};
    ScreenVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = ScreenVertex{x[i], y[i], kWhite, corners[i][0] + h.x, corners[i][1] + h.y};
    DrawQuad(drawer, kTriangleStrip, v, 4);
}

void DrawTargetFullScreen(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                          const RenderTargetSet& source)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    DrawTargetRect(table, drawer, source, corners);
}

// Surfaces 1 and 2 read the source's texture 0, any other value its texture 1. The region gives
// the right and bottom ends of the part read, as fractions: {0.5, 0.5} stretches the top left
// quarter over the whole target. Null reads everything.
void CopyTargetPoint(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                     const RenderTargetSet& source, uint32_t surface, const float region[2])
{
    const KoRaster* texture = source.Texture(surface == 1 || surface == 2 ? 0 : 1);
    BindPrograms(table, 1, 2);
    SetTextureAndSampler(table.pointSampler, texture, 0, 0);
    const Vector4 h = SourceHalfTexel(source);
    const float u = region != nullptr ? region[0] : 1.0f, v1 = region != nullptr ? region[1] : 1.0f;
    ScreenVertex v[6];
    TwoTriangles(v, -1, -1, 1, 1, h.x, h.y, u + h.x, v1 + h.y);
    DrawQuad(drawer, kTriangleList, v, 6);
}

void CompositeBaseOverlay(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                          const RenderTargetSet& base, const RenderTargetSet& overlay, bool variant,
                          bool linearOverlay)
{
    // The pairs are 5 with 6 and 7 with 8; the pixel program always follows its vertex program.
    const uint32_t vertexSlot = variant ? 7 : 5;
    BindPrograms(table, vertexSlot, vertexSlot + 1);
    SetTextureAndSampler(table.pointSampler, base.Texture(0), 0, 0);
    SetTextureAndSampler(linearOverlay ? table.linearSampler : table.pointSampler, overlay.Texture(0), 1, 0);
    // The half texels travel in the constants, so the vertices keep the plain (0, 0)-(1, 1).
    const Vector4 hb = SourceHalfTexel(base), ho = SourceHalfTexel(overlay);
    const ShaderProgram* program = table.programs[vertexSlot - 1];
    // The base's shift goes in x and y and the overlay's in z and w, so the two textures may
    // differ in size.
    UploadNamed(program, "gUVOffsets", Vector4{hb.x, hb.y, ho.x, ho.y});
    UploadNamed(program, "gUVScales", Vector4{1, 1, 1, 1});
    const ScreenVertex v[4] = {
        {-1, 1, kWhite, 0, 0}, {1, 1, kWhite, 1, 0}, {-1, -1, kWhite, 0, 1}, {1, -1, kWhite, 1, 1}};
    DrawQuad(drawer, kTriangleStrip, v, 4);
}

void DownsampleHalf(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                    const PassStateBlocks& copyStates, bool copy)
{
    // Reads the main scene and fills the half-size target.
    Downsample(table, drawer, copyStates, copy, kTargetHalfSize, kTargetMainScene);
}

void DownsampleQuarter(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                       const PassStateBlocks& copyStates, bool copy)
{
    // Reads the half-size target, so DownsampleHalf has to run before it in the frame for the copy
    // to be current.
    Downsample(table, drawer, copyStates, copy, kTargetQuarterSize, kTargetHalfSize);
}

void PresentMainTarget(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                       const PassStateBlocks& presentStates, bool variant)
{
    RenderTargetSet* target = table.Entry(kTargetPresent);
    const RenderTargetSet* main = table.Entry(kTargetMainScene);
    if (target == nullptr || main == nullptr)
        return;
    target->Bind(0, 0, false);
    ApplyPassStateBlocks(presentStates);
    const RenderTargetSet* half = table.Entry(kTargetHalfSize);
    // The overlay needs both a depth-texture format and the half-size target; otherwise the main
    // scene is copied alone.
    if (gGpuCapabilities.depthTextureFormat != 0 && half != nullptr)
        CompositeBaseOverlay(table, drawer, *main, *half, variant, true);
    else
        DrawTargetFullScreen(table, drawer, *main);
}

// Positions go to the drawer unchanged, and v runs from 0 at y0 to 1 at y1, the reverse of the
// full-screen quads. No program is bound directly here.
void DrawTexturedRect(const ScreenQuadDrawer& drawer, const PassStateBlocks& overlayStates,
                      const KoRaster* raster, const SamplerState* sampler, const float position[2],
                      const float size[2], uint32_t colour)
{
    ApplyPassStateBlocks(overlayStates);
    SetTextureAndSampler(sampler, raster, 0, 0);
    const float x0 = position[0], y0 = position[1];
    const float x1 = x0 + size[0], y1 = y0 + size[1];
    const ScreenVertex v[4] = {
        {x0, y0, colour, 0, 0}, {x1, y0, colour, 1, 0}, {x0, y1, colour, 0, 1}, {x1, y1, colour, 1, 1}};
    DrawQuad(drawer, kTriangleStrip, v, 4);
}

int32_t EnvmapFaceForView(uint32_t view)
{
    // Views 3 to 8 map to faces 0 to 5, so view 5 is face 2; others give -1.
    return view >= 3 && view <= 8 ? int32_t(view - 3) : -1;
}

// Returns false only when nothing was touched. A view that is not a cube face draws into face 0.
bool CopyToEnvmapFace(const RenderTargetTable& table, const ScreenQuadDrawer& drawer, bool enabled,
                      bool resourcesPresent, uint32_t view, RenderTargetSet& target,
                      const RenderTargetSet& source, const float region[2])
{
    if (!enabled || !resourcesPresent)
        return false;
    const int32_t face = EnvmapFaceForView(view);
    target.Bind(face >= 0 ? uint32_t(face) : 0, 0, false);
    if (gGpuCapabilities.depthTextureFormat == 0)
    {
        // With no depth-texture format the face becomes opaque black and still counts as done.
        ClearRenderTarget(ClearColour{0, 0, 0, 1});
        return true;
    }
    ClearDepthStencil(ClearDescription{kClearZBuffer | kClearStencil, 1.0f, 0});
    CopyTargetPoint(table, drawer, source, 1, region);
    // Leaves stencil at 255 after the copy; only the stencil flag is given, so depth is not
    // cleared again.
    ClearDepthStencil(ClearDescription{kClearStencil, 1.0f, 255});
    return true;
}

// The face travels in x and the level in w.
Vector4 FaceAndLod(uint32_t face, uint32_t lod)
{
    return Vector4{float(face), 4294967296.0f, 0.0f, float(lod)};
}

void DrawCubeFaceLevel(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                       RenderTargetSet& target, const KoRaster* raster, const SamplerState* sampler,
                       uint32_t face, uint32_t lod, bool mode)
{
    target.Bind(face, 0, false);
    ClearRenderTarget(ClearColour{0, 0, 0, 1});
    BindPrograms(table, 12, mode ? 14 : 13);
    SetTextureAndSampler(sampler, raster, 0, 0);
    // Index 1 holds the location for slot 12, the vertex program just bound.
    if (table.faceAndLodFound[1] != 0)
        UploadAt(PackedLocation(table.faceAndLod[1]), FaceAndLod(face, lod));
    // Clip space is 2 wide, so 1 / width is half a pixel: 1/128 for a 128-wide face. The quad is
    // pulled in by that much on each side.
    const float dx = target.width != 0 ? 1.0f / float(target.width) : 0.0f;
    const float dy = target.height != 0 ? 1.0f / float(target.height) : 0.0f;
    ScreenVertex v[6];
    TwoTriangles(v, -1 + dx, -1 + dy, 1 - dx, 1 - dy, 0, 0, 1, 1);
    DrawQuad(drawer, kTriangleList, v, 6);
}

// Builds levels 1 and up, each from the one before, so level 0 must be drawn first and the loop
// must ascend.
void FilterCubeMipChain(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                        RenderTargetSet& target, uint32_t face)
{
    if (target.levelCount < 2)
        return;
    for (uint32_t level = 1; level < target.levelCount; ++level)
    {
        target.Bind(face, level, false);
        BindPrograms(table, 10, 11);
        // The level to read is one below the level bound, which matters because source and target
        // are the same texture.
        if (table.faceAndLodFound[0] != 0)
            UploadAt(PackedLocation(table.faceAndLod[0]), FaceAndLod(face, level - 1));
        SetTextureAndSampler(table.linearSampler, target.Texture(0), 0, 0);
        // Halves per level: 128 at level 3 is 16. A shift that reaches zero gets no inset instead
        // of a division by zero.
        const uint32_t w = target.width >> level, h = target.height >> level;
        const float dx = w != 0 ? 1.0f / float(w) : 0.0f;
        const float dy = h != 0 ? 1.0f / float(h) : 0.0f;
        ScreenVertex v[6];
        TwoTriangles(v, -1 + dx, -1 + dy, 1 - dx, 1 - dy, 0, 0, 1, 1);
        DrawQuad(drawer, kTriangleList, v, 6);
    }
}

// Here a scales the horizontal offsets and b the vertical ones, so (1, 0) blurs along rows only.
// Level 0 counts as 1, and the size is divided by the level: 1280 at level 2 gives 640 and a step
// of 0.5 / 640 before the aspect. Only the low 16 bits of the size are used.
GaussianBlurConstants ComputeGaussianBlurConstants(float a, float b, float aspect, uint32_t width,
                                                   uint32_t height, uint32_t level)
{
    const uint32_t l = level != 0 ? level : 1;
    const uint32_t w = (width & 0xFFFFu) / l, h = (height & 0xFFFFu) / l;
    const float sx = w != 0 ? 0.5f * aspect / float(w) : 0.0f;
    const float sy = h != 0 ? 0.5f / float(h) : 0.0f;
    // Nine taps in pairs (-4, -3), (-2, -1), (0, 1), (2, 3) and the single 4: a pair (p, p + 1)
    // samples at 2.5 p + 1.25, the single one at 2.5 x 4.
    const float t[5] = {-8.75f, -3.75f, 1.25f, 6.25f, 10.0f};
    GaussianBlurConstants c;
    // Two taps share a vector, the first in x and y, the second in z and w.
    c.offsets[0] = Vector4{sx * t[0] * a, sy * t[0] * b, sx * t[1] * a, sy * t[1] * b};
    c.offsets[1] = Vector4{sx * t[2] * a, sy * t[2] * b, sx * t[3] * a, sy * t[3] * b};
    c.offsets[2] = Vector4{sx * t[4] * a, sy * t[4] * b, 0, 0};
    // Four pairs at 2/9 and the single tap at 1/9 add up to 1, so brightness is kept.
    c.weights = Vector4{0.22222222f, 0.22222222f, 0.22222222f, 0.22222222f};
    c.weightsAndLod = Vector4{0.11111111f, float(l) - 1.0f, 0, 0};
    return c;
}
