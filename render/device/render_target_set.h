#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"

// The colour targets (up to four) and the depth target a pass renders into, with the surfaces
// of every face and level looked up once at creation, so binding a (face, level) is a table
// lookup plus a viewport. The surface sets hold 32-bit addresses of the target records, so a
// set must lie below 2 GiB (static storage does).

enum RenderTargetLayout : uint32_t
{
    // The faces are laid out as a vertical strip of one 2D surface; the viewport moves down
    // one face height per face.
    kTargetStrip = 0,
    // One 2D surface per face.
    kTargetFlat = 1,
    // The six faces of a cube texture.
    kTargetCube = 2,
};

struct RenderTargetAttachmentDesc
{
    uint8_t enabled;
    // 1: a texture the passes can sample; 0: a plain surface.
    uint8_t texture;
    uint32_t format;
};

struct RenderTargetSet;

struct RenderTargetSetDescription
{
    uint32_t width;
    uint32_t height;
    uint32_t levels; // at least 1
    uint32_t layout;
    uint32_t faces; // strip and flat layouts; a cube has 6
    RenderTargetAttachmentDesc colour[4];
    RenderTargetAttachmentDesc depth;
    // Another set's colour target 0 used as this set's first colour target, and its depth.
    const RenderTargetSet* shareColour;
    const RenderTargetSet* shareDepth;
    // Kept for the photo read-backs, which copy the first colour target to system memory.
    uint8_t systemMemoryCopy;
    uint8_t srgb;
};

struct RenderTargetSet
{
    static constexpr uint32_t kMaxFaces = 6;
    static constexpr uint32_t kMaxLevels = 12;
    static constexpr uint32_t kAttachments = 5; // four colour, then depth
    static constexpr uint32_t kSurfaces = kMaxFaces * kMaxLevels;

    uint32_t width;
    uint32_t height;
    uint32_t levelCount;
    uint32_t layout;
    uint32_t faceCount;
    RenderTargetSetDescription description;
    // The textures behind texture attachments (none for plain surfaces or shared ones).
    KoRaster rasters[kAttachments];
    // Per attachment and (face, level): the target record the surface sets point at.
    RenderTarget targets[kAttachments][kSurfaces];
    // Index face x level count + level.
    SurfaceSet table[kSurfaces];
    uint8_t tablePresent[kSurfaces];
    // Attachments that point at another set's targets and so are not released with this one.
    uint8_t shared[kAttachments];
    uint8_t created;
    // With a system-memory copy: one level as large as colour target 0, where GetSurfaceData
    // copies a target so the CPU can read it.
    platform::GraphicsTexture* readBack;

    // Creates the targets and fills the table; false (the set released again) when a device
    // object could not be made.
    bool Create(const RenderTargetSetDescription& description);
    // Gives back every surface and texture; the set can be created again.
    void Release();
    void Bind(uint32_t face, uint32_t level, bool linearWrite);
    void BindFull(bool linearWrite) { Bind(0, 0, linearWrite); }
    void BindWithViewport(const float scale[4], const float offset[4], uint32_t face, uint32_t level,
                          bool linearWrite);
    // (1 / width, 1 / height, 0, 0), the sizes taken as unsigned.
    KoMathVPU::Vector4 GetInverseSize() const;
    // The surface set of (face, level), or null (the back buffer).
    const SurfaceSet* Surfaces(uint32_t face, uint32_t level) const;
    // Colour attachment `index`'s texture, or null.
    const KoRaster* Texture(uint32_t index) const;
    // Colour target `target`'s surface at (face 0, `level`) into the read-back surface; false
    // when the set keeps none, the target holds no texture or the level's size differs.
    bool GetSurfaceData(uint32_t target, uint32_t level);
    platform::GraphicsTexture* ReadBackSurface() const { return readBack; }
};

// The surface set bound last through a RenderTargetSet (null: none yet or the back buffer).
// Anything that binds targets another way forgets it.
void ForgetBoundRenderTargetSet();
// The device's own back buffer and depth, over their whole size (nothing without a device).
void BindBackBufferSurfaces();
