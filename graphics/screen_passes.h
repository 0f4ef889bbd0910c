#pragma once
#include <cstdint>

#include "app/members/screen_vertex.h"
#include "core/math/vector.h"

struct KoRaster;
struct PassStateBlocks;
struct RenderTargetSet;
struct RenderTargetTable;
struct SamplerState;

// The small full-screen passes of the frame: copies between targets, the environment cube's
// faces and mip levels, and the two-level blur. Each binds a target, its programs and source
// texture, then hands a few vertices to the frame's quad drawer. Render thread only.

// The frame render's quad drawer: a primitive type, vertices in its format and their count.
struct ScreenQuadDrawer
{
    void* context = nullptr;
    int32_t (*draw)(void* context, uint32_t primitiveType, const ScreenVertex* vertices,
                    uint32_t count) = nullptr;
};

// Half a texel of the source: (0.5 / width, 0.5 / height).
KoMathVPU::Vector4 SourceHalfTexel(const RenderTargetSet& source);

// The source's first texture over the whole bound target, shifted by half a source texel.
void DrawTargetFullScreen(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                          const RenderTargetSet& source);
// The same with the four corners' texture coordinates (top left, top right, bottom left, bottom
// right), each shifted by half a source texel.
void DrawTargetRect(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                    const RenderTargetSet& source, const float corners[4][2]);
// The source's colour texture (surface 1 or 2) or its second texture (any other surface) through
// the point sampler, as two triangles over the target. `region` (width, height, as fractions of
// the source) is the part of the source read from its top left corner: the whole of it by default.
void CopyTargetPoint(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                     const RenderTargetSet& source, uint32_t surface, const float region[2] = nullptr);

// The base on stage 0 and the overlay on stage 1 (the linear sampler when `linearOverlay`, else the
// point sampler), programs 7 and 8 for the variant, else 5 and 6; gUVOffsets carries both half
// texels and gUVScales is one.
void CompositeBaseOverlay(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                          const RenderTargetSet& base, const RenderTargetSet& overlay, bool variant,
                          bool linearOverlay);

// Entries of the down-sampling chain.
constexpr uint32_t kTargetHalfSize = 17;
constexpr uint32_t kTargetQuarterSize = 19;
constexpr uint32_t kTargetPresent = 14;

// Binds the half-size target. Without `copy` only its depth and stencil are cleared (1.0, 0); with
// it the colour too, then the copy states and a point copy of the main target.
void DownsampleHalf(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                    const PassStateBlocks& copyStates, bool copy);
// The same for the quarter-size target from the half-size one.
void DownsampleQuarter(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                       const PassStateBlocks& copyStates, bool copy);
// Binds entry 14: with a readable depth format the main target under the half-size one (the
// variant is the renderer's start-up flag), else the main target alone.
void PresentMainTarget(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                       const PassStateBlocks& presentStates, bool variant);
// A strip from `position` to `position` + `size` in the colour, the texture on stage 0.
void DrawTexturedRect(const ScreenQuadDrawer& drawer, const PassStateBlocks& overlayStates,
                      const KoRaster* raster, const SamplerState* sampler, const float position[2],
                      const float size[2], uint32_t colour);

// The cube face a view copies into: views 3 to 8 are faces 0 to 5; -1 (the whole target) else.
int32_t EnvmapFaceForView(uint32_t view);
// False when disabled or when the envmap resources are not all there. Without a depth texture
// format only the colour is cleared; else depth and stencil are cleared, the source copied and
// the stencil set to 255. `region` as for CopyTargetPoint: the part of the source the face was
// drawn in.
bool CopyToEnvmapFace(const RenderTargetTable& table, const ScreenQuadDrawer& drawer, bool enabled,
                      bool resourcesPresent, uint32_t view, RenderTargetSet& target,
                      const RenderTargetSet& source, const float region[2] = nullptr);

// gFaceAndLod as the cube programs read it.
KoMathVPU::Vector4 FaceAndLod(uint32_t face, uint32_t lod);
// One face of a cube target from a texture at a level of detail, its corners half a pixel inside.
void DrawCubeFaceLevel(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                       RenderTargetSet& target, const KoRaster* raster, const SamplerState* sampler,
                       uint32_t face, uint32_t lod, bool mode);
// Levels 1 and on of one face, each filtered from the level above; nothing under two levels.
void FilterCubeMipChain(const RenderTargetTable& table, const ScreenQuadDrawer& drawer,
                        RenderTargetSet& target, uint32_t face);

// The five constants of one blur level: the tap offsets 106 to 108 and the weights 109, 110.
struct GaussianBlurConstants
{
    KoMathVPU::Vector4 offsets[3];
    KoMathVPU::Vector4 weights;
    KoMathVPU::Vector4 weightsAndLod;
};
// For a level L of a target `width` x `height` (integer divisions by L), sampled along (a, b) with
// the aspect g.
GaussianBlurConstants ComputeGaussianBlurConstants(float a, float b, float aspect, uint32_t width,
                                                   uint32_t height, uint32_t level);
