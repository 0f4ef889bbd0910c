#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "platform/ptr32.h"
#include "platform/software_graphics.h"

// The renderer's texture record and the render-target surface record passes bind. A raster
// from a bundle lives in resource memory, so its device pointer stays a 32-bit field.

enum RasterType : uint8_t
{
    kRasterFlat = 0,
    kRasterCube = 1,
    kRasterVolume = 2,
    kRasterLine = 3, // a 2D texture of height 1
};

enum RasterFlags : uint8_t
{
    kRasterNoTexture = 1,
    kRasterRenderTarget = 2,
    kRasterManaged = 4,
    kRasterAutoMips = 8,
    kRasterFromPool = 16,
    kRasterSrgb = 32,
};

struct RasterCreationDesc
{
    uint32_t type;
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    uint32_t reserved;
    uint32_t depth;
    uint32_t levels; // 0: the full chain
    uint32_t pool;
    uint32_t format;
};
static_assert(sizeof(RasterCreationDesc) == 36);

struct RasterDescription
{
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    uint32_t reserved;
    uint32_t levels;
    uint32_t pool;
    uint32_t format;
};
static_assert(sizeof(RasterDescription) == 28);

struct KoRaster;

// In-process record of a locked level.
struct LockedLevel
{
    KoRaster* raster;
    uint8_t* data;
    uint32_t rowPitch;
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint8_t level;
    uint8_t face;
    uint32_t slicePitch;
    uint32_t access;
};

struct KoRaster
{
    uint32_t reserved0;
    Ptr32<platform::GraphicsTexture> texture;
    uint32_t pool;
    uint32_t format;
    uint16_t width;
    uint16_t height;
    uint32_t reserved1;
    uint8_t depth;
    uint8_t levels;
    uint8_t type;
    uint8_t flags;

    static KoRaster* Initialize(KoRaster* record, const RasterCreationDesc& desc);
    static KoRaster* InitializeFromDescription(KoRaster* record, const RasterDescription& desc);
    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
    // Access bit 0 read, bit 1 write, bit 2 discard. False (and a logged failure) without a
    // device texture.
    bool Lock(uint32_t access, uint32_t level, uint32_t face, LockedLevel* out);
    void Unlock(const LockedLevel& locked);
    bool WriteLevel(const void* source, uint32_t face, uint32_t level);
    void Release();
};
static_assert(sizeof(KoRaster) == 28);

platform::GraphicsTexture* CreateDeviceTexture(const RasterCreationDesc& desc);
// The raster's top-level width and height, as the binding texts print them; false, both 0, for
// no raster.
bool RasterSizeOf(const KoRaster* raster, uint32_t* width, uint32_t* height);
uint32_t FullMipCount(uint32_t width, uint32_t height);
uint32_t RasterBitsPerTexel(uint32_t format);
bool IsDepthFormat(uint32_t format);
bool IsDxtFormat(uint32_t format);
uint32_t RasterRowPitch(uint32_t width, uint32_t format, uint32_t level);
uint32_t RasterLevelSize(uint32_t width, uint32_t height, uint32_t format, uint32_t level);
uint32_t RasterTotalSize(uint32_t type, uint32_t width, uint32_t height, uint32_t depth, uint32_t format,
                         uint32_t levels);

enum RenderTargetKind : uint32_t
{
    kRenderTargetColour = 0,
    kRenderTargetDepthStencil = 1,
};
constexpr uint32_t kRenderTargetSupplied = 1;
constexpr uint32_t kRenderTargetSrgb = 32;

struct RenderTargetCreationDesc
{
    uint32_t kind;
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t multisampleType;
    uint32_t multisampleQuality;
    uint32_t discard;
    platform::GraphicsSurface* suppliedSurface;
};

struct RenderTarget
{
    Ptr32<platform::GraphicsSurface> surface;
    uint32_t kind;
    uint32_t flags;

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    void Release();
};
static_assert(sizeof(RenderTarget) == 12);

RenderTarget* CreateRenderTarget(RenderTarget* out, const RenderTargetCreationDesc& desc);
