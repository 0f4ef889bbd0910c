/*
 * Creates a pass's colour and depth targets, indexes them by face and level, and binds them with a
 * viewport. Create makes the attachments first and fills the table of surface sets only once all
 * have succeeded; binding then looks up one table entry. The last bound surface set is remembered
 * file-wide so that repeated binds skip SetRenderTargets. The table points into the set's own
 * target records, so a created set must not be moved or copied.
 */
#include "render/device/render_target_set.h"

#include <algorithm>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"

namespace
{
const SurfaceSet* g_boundSurfaces = nullptr;
// Tells a remembered null from nothing remembered: BindWithViewport stores null when there is no
// default surface set.
bool g_anyBound = false;

// Packs by the set's own level count, not kMaxLevels: with 3 levels, face 2 level 1 is 2 x 3 + 1 =
// 7. The largest index is 5 x 12 + 11 = 71, the last of kSurfaces.
uint32_t SurfaceIndex(uint32_t levels, uint32_t face, uint32_t level)
{
    return face * levels + level;
}
} // namespace

void ForgetBoundRenderTargetSet()
{
    g_boundSurfaces = nullptr;
    g_anyBound = false;
}

void BindBackBufferSurfaces()
{
    const DeviceGlobals& g = GetDeviceGlobals();
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr || g.defaultSurfaceSet == nullptr)
        return;
    // Without this, a later Bind of the set remembered from before would skip SetRenderTargets and
    // draw into the back buffer.
    ForgetBoundRenderTargetSet();
    SetRenderTargets(g.defaultSurfaceSet);
    const uint32_t w = g.presentParameters.backBufferWidth, h = g.presentParameters.backBufferHeight;
    device->SetViewport({0, 0, w, h, 0.0f, 1.0f});
    device->SetScissorRect({0, 0, int32_t(w), int32_t(h)});
}

bool RenderTargetSet::Create(const RenderTargetSetDescription& d)
{
    // Lets a live set be built again. Release reads readBack and the shared flags, so a set must
    // be zero-initialised before its first Create.
    Release();
    description = d;
    width = d.width;
    height = d.height;
    layout = d.layout;
    // Keeps every index inside the arrays: 0 levels become 1 and 20 become 12. Only a strip takes
    // its face count from d.faces.
    levelCount = std::clamp<uint32_t>(d.levels, 1, kMaxLevels);
    faceCount = d.layout == kTargetCube   ? kMaxFaces
                : d.layout == kTargetFlat ? 1
                                          : std::clamp<uint32_t>(d.faces, 1, kMaxFaces);
    platform::GraphicsDevice* device = GetGraphicsDevice();
    bool ok = device != nullptr;
    // A strip is one surface as tall as all its faces.
    const uint32_t surfaceHeight = layout == kTargetStrip ? height * faceCount : height;

    for (uint32_t a = 0; a < kAttachments && ok; ++a)
    {
        const RenderTargetAttachmentDesc& at = a < 4 ? d.colour[a] : d.depth;
        // Only colour 0 and depth can be borrowed. A borrowed attachment creates nothing, and its
        // own enabled flag is not looked at.
        const RenderTargetSet* source = a == 0 ? d.shareColour : a == 4 ? d.shareDepth : nullptr;
        if (source != nullptr)
        {
            shared[a] = 1;
            continue;
        }
        if (!at.enabled)
            continue;
        const bool depth = a == 4;
        const uint32_t kind = depth ? kRenderTargetDepthStencil : kRenderTargetColour;
        const uint32_t flags = kRenderTargetSupplied | (!depth && d.srgb ? kRenderTargetSrgb : 0);
        if (at.texture)
        {
            RasterCreationDesc rd{};
            rd.type = layout == kTargetCube ? kRasterCube : kRasterFlat;
            rd.flags = depth ? 0 : kRasterRenderTarget;
            rd.width = width;
            rd.height = surfaceHeight;
            rd.depth = 1;
            rd.levels = levelCount;
            rd.format = at.format;
            KoRaster::Initialize(&rasters[a], rd);
            platform::GraphicsTexture* texture = rasters[a].texture.Get();
            if (texture == nullptr)
            {
                ok = false;
                break;
            }
            // The break below leaves only the inner loop, so the outer loop tests ok too.
            for (uint32_t f = 0; f < faceCount && ok; ++f)
                for (uint32_t l = 0; l < levelCount && ok; ++l)
                {
                    platform::GraphicsSurface* surface = nullptr;
                    // Only a cube has faces inside the texture. In a strip each face gets its own
                    // record of the same level surface, and the viewport tells the faces apart.
                    texture->GetSurfaceLevel(layout == kTargetCube ? f : 0, l, &surface);
                    if (surface == nullptr)
                    {
                        ok = false;
                        break;
                    }
                    RenderTargetCreationDesc td{};
                    td.kind = kind;
                    td.flags = flags;
                    td.suppliedSurface = surface;
                    CreateRenderTarget(&targets[a][SurfaceIndex(levelCount, f, l)], td);
                }
        }
        else
        {
            // A plain surface has one level; every (face, level) of the set renders into it.
            platform::GraphicsSurface* surface = nullptr;
            if (depth)
                device->CreateDepthStencilSurface(width, surfaceHeight, at.format, 0, 0, 0, &surface);
            else
                device->CreateRenderTarget(width, surfaceHeight, at.format, 0, 0, 0, &surface);
            if (surface == nullptr)
            {
                ok = false;
                break;
            }
            for (uint32_t s = 0; s < faceCount * levelCount; ++s)
            {
                // The creation reference serves record 0; each further record needs its own
                // because Release releases every record. With 3 faces and 2 levels, six records
                // hold one original and five added references.
                if (s != 0)
                    surface->AddRef();
                RenderTargetCreationDesc td{};
                td.kind = kind;
                td.flags = flags;
                td.suppliedSurface = surface;
                CreateRenderTarget(&targets[a][s], td);
            }
        }
    }
    // A set with a borrowed first colour target gets no read-back texture, so GetSurfaceData
    // returns false for it.
    if (ok && d.systemMemoryCopy && d.colour[0].enabled && d.shareColour == nullptr)
    {
        device->CreateTexture(width, surfaceHeight, 1, 0, d.colour[0].format, platform::kPoolSystemMemory,
                              &readBack);
        ok = readBack != nullptr;
    }
    if (!ok)
    {
        Release();
        return false;
    }
    for (uint32_t f = 0; f < faceCount; ++f)
        for (uint32_t l = 0; l < levelCount; ++l)
        {
            const uint32_t s = SurfaceIndex(levelCount, f, l);
            SurfaceSetDescription sd{};
            for (uint32_t a = 0; a < kAttachments; ++a)
            {
                // The address comes from the source's own records, so the source must have created
                // that target itself and must outlive the use of this set.
                const RenderTargetSet* source = a == 0 ? d.shareColour : a == 4 ? d.shareDepth : nullptr;
                RenderTarget* target = nullptr;
                if (source != nullptr)
                {
                    // The source's first face and level: sharing sets are single-surface.
                    target = const_cast<RenderTarget*>(&source->targets[a == 0 ? 0 : 4][0]);
                }
                else if ((a < 4 ? d.colour[a] : d.depth).enabled)
                {
                    target = &targets[a][s];
                }
                if (a < 4)
                    sd.colour[a] = target;
                else
                    sd.depth = target;
            }
            SurfaceSet::Initialize(&table[s], sd);
            tablePresent[s] = 1;
        }
    created = 1;
    return true;
}

void RenderTargetSet::Release()
{
    for (uint32_t a = 0; a < kAttachments; ++a)
    {
        // Borrowed targets stay with their source set. The flag is cleared below because Create
        // only ever sets it.
        if (!shared[a])
            for (RenderTarget& target : targets[a])
                target.Release();
        rasters[a].Release();
        shared[a] = 0;
    }
    for (uint32_t s = 0; s < kSurfaces; ++s)
    {
        // A set rebuilt in place has the same table addresses but new surfaces, so a remembered
        // address would make the next bind skip SetRenderTargets.
        if (g_boundSurfaces == &table[s])
            ForgetBoundRenderTargetSet();
        table[s] = SurfaceSet{};
        tablePresent[s] = 0;
    }
    if (readBack != nullptr)
        readBack->Release();
    readBack = nullptr;
    created = 0;
}

bool RenderTargetSet::GetSurfaceData(uint32_t target, uint32_t level)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr || readBack == nullptr || target >= 4 || level >= levelCount)
        return false;
    platform::GraphicsSurface* source = targets[target][SurfaceIndex(levelCount, 0, level)].surface.Get();
    platform::GraphicsSurface* destination = nullptr;
    if (source == nullptr || readBack->GetSurfaceLevel(0, 0, &destination) != platform::kGraphicsOk)
        return false;
    const bool copied = device->GetRenderTargetData(source, destination) == platform::kGraphicsOk;
    // GetSurfaceLevel handed out a reference, which goes back whether or not the copy worked.
    destination->Release();
    return copied;
}

const SurfaceSet* RenderTargetSet::Surfaces(uint32_t face, uint32_t level) const
{
    // Checked before indexing, since a level too large would land in the next face: with 3 levels,
    // face 0 level 3 gives index 3, which is face 1 level 0.
    if (face >= faceCount || level >= levelCount)
        return nullptr;
    const uint32_t s = SurfaceIndex(levelCount, face, level);
    return tablePresent[s] ? &table[s] : nullptr;
}

const KoRaster* RenderTargetSet::Texture(uint32_t index) const
{
    if (index >= 4)
        return nullptr;
    // The source is asked in turn, so this also follows a source that borrows its own first
    // target.
    if (index == 0 && shared[0] && description.shareColour != nullptr)
        return description.shareColour->Texture(0);
    return rasters[index].texture ? &rasters[index] : nullptr;
}

KoMathVPU::Vector4 RenderTargetSet::GetInverseSize() const
{
    // The height is that of one face, even for a strip.
    return {1.0f / float(width), 1.0f / float(height), 0.0f, 0.0f};
}

void RenderTargetSet::Bind(uint32_t face, uint32_t level, bool linearWrite)
{
    const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    BindWithViewport(scale, offset, face, level, linearWrite);
}

void RenderTargetSet::BindWithViewport(const float scale[4], const float offset[4], uint32_t face,
                                       uint32_t level, bool linearWrite)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return;
    const SurfaceSet* surfaces = Surfaces(face, level);
    if (surfaces == nullptr)
        surfaces = GetDeviceGlobals().defaultSurfaceSet;
    if (!g_anyBound || surfaces != g_boundSurfaces)
    {
        if (surfaces != nullptr)
            SetRenderTargets(surfaces);
        g_boundSurfaces = surfaces;
        g_anyBound = true;
    }
    // Outside the test above, so it takes effect even when the targets stay the same.
    if (linearWrite)
        device->SetRenderState(kRsSrgbWriteEnable, 0);
    // Shifting a 32-bit value by 32 or more is undefined, and a level that failed the lookup can
    // still arrive here. Width 1280 at level 2 gives 320.
    const uint32_t w = level < 32 ? width >> level : 0;
    const uint32_t h = level < 32 ? height >> level : 0;
    platform::GraphicsDevice::Viewport v{};
    // Offset and scale are fractions of the level's size, must not be negative, and only their
    // first two elements are read. With w = 640, offset 0.5 and scale 0.5 give x = 320 and width =
    // 320.
    v.x = uint32_t(offset[0] * float(w));
    v.y = uint32_t(offset[1] * float(h));
    v.width = uint32_t(scale[0] * float(w));
    v.height = uint32_t(scale[1] * float(h));
    v.minZ = 0.0f;
    v.maxZ = 1.0f;
    if (layout == kTargetStrip)
        v.y += height * face;
    device->SetViewport(v);
    // The viewport takes sizes but the scissor takes edges: x = 320 with width 320 gives a right
    // edge of 640.
    device->SetScissorRect({int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)});
}
