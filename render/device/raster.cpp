/*
 * Works out texture sizes, creates and fills textures, and wraps colour and depth surfaces on top
 * of the platform device. Initialize copies a description into a record and takes its texture from
 * CreateDeviceTexture. Lock, Unlock and WriteLevel then work on that texture until Release drops
 * it. A missing device or an unknown raster type shows up as a null texture, which the later calls
 * test for. The size functions share one rule for shrinking a dimension per level, and WriteLevel
 * uses them to find its way through the source bytes.
 */
#include "render/device/raster.h"

#include <algorithm>
#include <cstring>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_errors.h"

namespace
{
uint32_t LevelDimension(uint32_t size, uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels take 0 and are
    // raised to 1 like any level past the chain. 100 at level 3 gives 12; at level 40 it gives 1.
    return std::max(1u, level < 32 ? size >> level : 0u);
}
} // namespace

bool IsDepthFormat(uint32_t format)
{
    return format == kFormatD24S8 || format == kFormatD24X8 || format == kFormatD24FS8 ||
           format == kFormatD32 || format == kFormatRawz || format == kFormatIntz || format == kFormatDf16 ||
           format == kFormatDf24;
}

bool IsDxtFormat(uint32_t format)
{
    // These formats are stored as 4 x 4 blocks, so the size functions test for them before using
    // bits per texel.
    return format == kFormatDxt1 || format == kFormatDxt2 || format == kFormatDxt3 || format == kFormatDxt4 ||
           format == kFormatDxt5;
}

uint32_t RasterBitsPerTexel(uint32_t format)
{
    switch (format)
    {
    case 21:
    case 22:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 62:
    case 63:
    case 64:
    case 67:
    case 71:
    case 75:
    case 77:
    case 83:
    case 102:
    case 112:
    case 114:
    case kFormatIntz:
    case kFormatRawz:
    case kFormatDf24:
        return 32;
    case 23:
    case 24:
    case 25:
    case 26:
    case 30:
    case 51:
    case 60:
    case 61:
    case 80:
    case 81:
    case 101:
    case 111:
    case kFormatDf16:
    case platform::FourCC('G', 'R', 'G', 'B'):
    case platform::FourCC('R', 'G', 'B', 'G'):
        return 16;
    case 28:
    case 50:
        return 8;
    case 36:
    case 113:
    case 115:
        return 64;
    case 116:
        return 128;
    case kFormatDxt1:
        return 4;
    default:
        // Also the answer for the DXT formats other than DXT1, whose sizes come from whole blocks
        // instead.
        return 0;
    }
}

bool RasterSizeOf(const KoRaster* raster, uint32_t* width, uint32_t* height)
{
    *width = raster != nullptr ? raster->width : 0;
    *height = raster != nullptr ? raster->height : 0;
    return raster != nullptr;
}

uint32_t FullMipCount(uint32_t w, uint32_t h)
{
    // Starts at 1 for the top level and adds one per halving until both sides are 1: 512 x 256
    // takes 9 halvings, so 10 levels. The longer side decides, and a side already at 1 stays
    // there.
    uint32_t count = 1;
    while (w > 1 || h >= 2)
    {
        if (w > 1)
            w >>= 1;
        if (h >= 2)
            h >>= 1;
        ++count;
    }
    return count;
}

uint32_t RasterRowPitch(uint32_t width, uint32_t format, uint32_t level)
{
    const uint32_t w = LevelDimension(width, level);
    if (IsDxtFormat(format))
        return std::max(1u, w / 4) * (format == kFormatDxt1 ? 8u : 16u);
    return RasterBitsPerTexel(format) / 8 * w;
}

uint32_t RasterLevelSize(uint32_t width, uint32_t height, uint32_t format, uint32_t level)
{
    const uint32_t w = LevelDimension(width, level);
    const uint32_t h = LevelDimension(height, level);
    if (IsDxtFormat(format))
        return std::max(1u, h / 4) * std::max(1u, w / 4) * (format == kFormatDxt1 ? 8u : 16u);
    return RasterRowPitch(width, format, level) * h;
}

uint32_t RasterTotalSize(uint32_t type, uint32_t width, uint32_t height, uint32_t depth, uint32_t format,
                         uint32_t levels)
{
    // Here 0 levels means the top level alone, not the full chain it stands for in a creation
    // description. Callers that want the chain must pass its length.
    const uint32_t count = levels < 2 ? 1 : levels;
    uint32_t total = 0;
    for (uint32_t level = 0; level < count; ++level)
    {
        uint32_t size = RasterLevelSize(width, height, format, level);
        // Depth halves along with the other sides, so an 8 x 8 x 4 volume has 2 slices at level 1.
        if (type == kRasterVolume)
            size *= LevelDimension(depth, level);
        total += size;
    }
    return type == kRasterCube ? total * 6 : total;
}

platform::GraphicsTexture* CreateDeviceTexture(const RasterCreationDesc& desc)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    uint32_t levels = desc.levels != 0 ? desc.levels : FullMipCount(desc.width, desc.height);
    uint32_t usage = 0;
    uint32_t pool = desc.pool;
    // The order decides which request wins: a depth format beats both flags, and a render target
    // beats managed. Direct3D accepts depth and render-target usage only in the default pool, so
    // those two cases override the pool asked for.
    if (IsDepthFormat(desc.format))
    {
        usage = platform::kUsageDepthStencil;
        pool = platform::kPoolDefault;
    }
    else if (desc.flags & kRasterRenderTarget)
    {
        usage = platform::kUsageRenderTarget;
        pool = platform::kPoolDefault;
    }
    else if (desc.flags & kRasterManaged)
    {
        pool = platform::kPoolManaged;
    }
    if (desc.flags & kRasterAutoMips)
    {
        // Added to the usage chosen above, so a render target can have automatic mips too.
        // Direct3D reads 0 levels as the full chain.
        usage |= platform::kUsageAutoGenMipMap;
        levels = 0;
    }
    // Starts null so that an unknown type returns no texture.
    platform::GraphicsTexture* texture = nullptr;
    switch (desc.type)
    {
    case kRasterFlat:
    case kRasterLine:
        device->CreateTexture(desc.width, desc.height, levels, usage, desc.format, pool, &texture);
        break;
    case kRasterCube:
        // A cube has square faces, so the width serves as the edge and the height is ignored.
        device->CreateCubeTexture(desc.width, levels, usage, desc.format, pool, &texture);
        break;
    case kRasterVolume:
        device->CreateVolumeTexture(desc.width, desc.height, desc.depth, levels, usage, desc.format, pool,
                                    &texture);
        break;
    default:
        break;
    }
    return texture;
}

KoRaster* KoRaster::Initialize(KoRaster* r, const RasterCreationDesc& desc)
{
    *r = {};
    r->pool = desc.pool;
    r->format = desc.format;
    // The record keeps 16-bit sides and 8-bit depth, type, flags and levels; larger values lose
    // their high bits here, while the texture is still created from the full description.
    r->width = uint16_t(desc.width);
    r->height = uint16_t(desc.height);
    r->reserved1 = desc.reserved;
    r->depth = uint8_t(desc.depth);
    r->type = uint8_t(desc.type);
    r->flags = uint8_t(desc.flags);
    // Stores the real chain length in place of 0, even with automatic mips, where the device
    // itself is passed 0.
    r->levels = uint8_t(desc.levels != 0 ? desc.levels : FullMipCount(desc.width, desc.height));
    if (!(desc.flags & kRasterNoTexture))
        r->texture = CreateDeviceTexture(desc);
    return r;
}

KoRaster* KoRaster::InitializeFromDescription(KoRaster* record, const RasterDescription& d)
{
    // The short description has no type or depth, so it stands for a flat raster of depth 1.
    const RasterCreationDesc desc{kRasterFlat, d.flags,  d.width, d.height, d.reserved,
                                  1,           d.levels, d.pool,  d.format};
    return Initialize(record, desc);
}

void KoRaster::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    // Covers the record alone; the device texture is not part of it.
    SetMainRequirement(out, sizeof(KoRaster), 4);
}

bool KoRaster::Lock(uint32_t access, uint32_t level, uint32_t face, LockedLevel* out)
{
    if (!texture)
    {
        LogDeviceFailure("KoRaster::Lock");
        return false;
    }
    uint32_t flags;
    // Discard wins over the other bits, and an access of 0 counts as discard. Without the write
    // bit the lock is read-only. Bit 0 is never tested, so 3 locks just as 2 does.
    if (access == 0 || (access & 4))
        flags = platform::kLockDiscard | platform::kLockNoSysLock;
    else if (!(access & 2))
        flags = platform::kLockReadOnly | platform::kLockNoSysLock;
    else
        flags = platform::kLockNoSysLock;
    int32_t result;
    uint8_t* data = nullptr;
    uint32_t rowPitch = 0, slicePitch = 0;
    if (type == kRasterVolume)
    {
        platform::GraphicsLockedBox box{};
        result = texture->LockBox(level, &box, flags);
        data = static_cast<uint8_t*>(box.bits);
        rowPitch = uint32_t(box.rowPitch);
        slicePitch = uint32_t(box.slicePitch);
    }
    else
    {
        platform::GraphicsLockedRect rect{};
        // Only cubes have faces, so any other type locks face 0 whatever the caller passed.
        result = texture->LockRect(type == kRasterCube ? face : 0, level, &rect, flags);
        data = static_cast<uint8_t*>(rect.bits);
        rowPitch = uint32_t(rect.pitch);
    }
    out->raster = this;
    out->access = flags;
    out->face = uint8_t(face);
    out->level = uint8_t(level);
    out->width = uint16_t(LevelDimension(width, level));
    out->height = uint16_t(LevelDimension(height, level));
    out->depth = uint16_t(LevelDimension(depth, level));
    // By now the level's size, face and flags are filled in even if the lock failed. The data
    // pointer and pitches are set on success alone, so they keep what the caller put there.
    if (result != kDeviceOk)
        return false;
    out->data = data;
    out->rowPitch = rowPitch;
    out->slicePitch = slicePitch;
    return true;
}

void KoRaster::Unlock(const LockedLevel& locked)
{
    if (!texture)
        return;
    if (type == kRasterVolume)
        texture->UnlockBox(locked.level);
    else
        texture->UnlockRect(type == kRasterCube ? locked.face : 0, locked.level);
}

bool KoRaster::WriteLevel(const void* source, uint32_t face, uint32_t level)
{
    LockedLevel locked{};
    // Access 2 writes without discarding. A refused lock ends here, before any byte is copied and
    // with nothing to unlock.
    if (!Lock(2, level, face, &locked))
        return false;
    const auto* src = static_cast<const uint8_t*>(source);
    if (IsDxtFormat(format))
    {
        std::memcpy(locked.data, src, RasterLevelSize(width, height, format, level));
    }
    else
    {
        // The source is tightly packed, so its pitch comes from the format, while the device may
        // pad its rows.
        const uint32_t p = RasterRowPitch(width, format, level);
        const uint32_t rows = LevelDimension(height, level);
        auto copyRows = [&](uint8_t* dst, const uint8_t* from)
        {
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(dst + size_t(r) * locked.rowPitch, from + size_t(r) * p, p);
        };
        if (type != kRasterVolume)
        {
            if (p == locked.rowPitch)
                std::memcpy(locked.data, src, RasterLevelSize(width, height, format, level));
            else
                copyRows(locked.data, src);
        }
        else
        {
            const uint32_t slices = LevelDimension(depth, level);
            // One copy is right only when rows and slices are both packed; padding in either moves
            // every later slice.
            if (p == locked.rowPitch && rows * p == locked.slicePitch)
                std::memcpy(locked.data, src, size_t(slices) * locked.slicePitch);
            else
                for (uint32_t s = 0; s < slices; ++s)
                    copyRows(locked.data + size_t(s) * locked.slicePitch, src + size_t(s) * rows * p);
        }
    }
    Unlock(locked);
    return true;
}

void KoRaster::Release()
{
    if (texture)
        texture->Release();
    // Nulled so that a second Release does nothing and a later Lock is refused.
    texture = nullptr;
}

RenderTarget* CreateRenderTarget(RenderTarget* out, const RenderTargetCreationDesc& desc)
{
    *out = {};
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsSurface* surface = nullptr;
    if (desc.kind == kRenderTargetDepthStencil)
    {
        // A supplied surface is taken as it is, and the size and format in the description go
        // unused.
        if (desc.flags & kRenderTargetSupplied)
            surface = desc.suppliedSurface;
        else if (device != nullptr)
            device->CreateDepthStencilSurface(desc.width, desc.height, desc.format, desc.multisampleType,
                                              desc.multisampleQuality, desc.discard, &surface);
    }
    else if (desc.kind == kRenderTargetColour)
    {
        if (desc.flags & kRenderTargetSupplied)
            surface = desc.suppliedSurface;
        else if (device != nullptr)
            device->CreateRenderTarget(desc.width, desc.height, desc.format, desc.multisampleType,
                                       desc.multisampleQuality, 0, &surface);
    }
    else
    {
        // The record has already been cleared here, so an unknown kind leaves it empty as well as
        // returning null.
        return nullptr;
    }
    out->surface = surface;
    out->kind = desc.kind;
    out->flags = desc.flags;
    return out;
}

uint32_t RenderTarget::GetWidth() const
{
    platform::GraphicsSurfaceDesc desc{};
    // The record stores no size, so the surface is asked each time; no surface, or a failed query,
    // gives 0.
    return surface && surface->GetDesc(&desc) == kDeviceOk ? desc.width : 0;
}

uint32_t RenderTarget::GetHeight() const
{
    platform::GraphicsSurfaceDesc desc{};
    return surface && surface->GetDesc(&desc) == kDeviceOk ? desc.height : 0;
}

void RenderTarget::Release()
{
    if (surface)
        surface->Release();
    surface = nullptr;
}
