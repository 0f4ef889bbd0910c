#include "graphics/graphics_renderer.h"

#include "render/device/capabilities.h"

#include <cstdio>
#include <cstring>

void FormatShaderBundleName(char (&out)[kCoreBundleNameCapacity], uint32_t depthTechnique)
{
    std::snprintf(out, sizeof out, "%s%u.bndl", "shaders", depthTechnique);
}

void GraphicsBundleRequests::Add(const char* name)
{
    if (count >= kMaxNames)
        return;
    std::snprintf(names[count], sizeof names[count], "%s", name);
    ++count;
}

void GraphicsBundleRequests::Submit()
{
    ++submits;
    status = kLoading;
    pendingPolls = loadingPolls;
}

uint32_t GraphicsBundleRequests::Poll()
{
    if (status == kLoading)
    {
        if (pendingPolls > 0)
            --pendingPolls;
        else
            status = kDone;
    }
    return status;
}

namespace
{
bool StillLoading(uint32_t status)
{
    return status == 2 || status == 3;
}
} // namespace

bool GraphicsRenderer::LoadCore(CoreAllocator* allocator)
{
    (void)allocator;
    switch (coreLoadState)
    {
    case 0:
    case 1:
    {
        coreLoadState = 1;
        bundles.Reset();
        char shaders[kCoreBundleNameCapacity];
        FormatShaderBundleName(shaders, GetDepthTechniqueIndex());
        bundles.Add(shaders);
        bundles.Add(kGlobalTextureDictionary);
        bundles.Add(kGlobalMaterialDictionary);
        bundles.Submit();
        coreLoadState = 2;
        [[fallthrough]];
    }
    case 2:
        if (StillLoading(bundles.Poll()))
            return false;
        coreLoadState = 3;
        [[fallthrough]];
    case 3:
        // Stored as 0 while it works, so a shutdown in the middle finds nothing half-made.
        coreLoadState = 0;
        geometryPoolsReady = 1;
        coreLoadState = 4;
        [[fallthrough]];
    case 4:
        blurDefaults[0] = 0.1f;
        blurDefaults[1] = 0.1f;
        blurDefaults[2] = 0.1f;
        blurDefaults[3] = 0.3f;
        blurDefaults[4] = 8.0f;
        coreLoadState = 5;
        [[fallthrough]];
    case 5:
        loaded = 1;
        return true;
    default:
        return false;
    }
}

bool GraphicsRenderer::UnloadCore()
{
    switch (coreLoadState)
    {
    case 1:
    case 2:
    case 3:
    case 4:
        // A load in flight: let the list finish, so no answer arrives for a list that is gone.
        if (StillLoading(bundles.Poll()))
            return false;
        [[fallthrough]];
    case 5:
        geometryPoolsReady = 0;
        loaded = 0;
        coreLoadState = 0;
        return true;
    default:
        return true;
    }
}

void GraphicsRenderer::LoadLate(bool resourceModuleReady)
{
    switch (lateLoadState)
    {
    case 1:
        if (!resourceModuleReady)
            return;
        bundles.Reset();
        bundles.Add(kPostFxBundle);
        bundles.Submit();
        lateLoadState = 2;
        [[fallthrough]];
    case 2:
        if (StillLoading(bundles.Poll()))
            return;
        lateLoadState = 3;
        [[fallthrough]];
    case 3:
        postFxResourcesReady = 1;
        lateLoadState = 4;
        [[fallthrough]];
    case 4:
        lateResourcesReady = 1;
        lateLoadState = 5;
        [[fallthrough]];
    case 5:
        lateLoadState = kLateLoaded;
        return;
    default:
        return;
    }
}

void GraphicsRenderer::ReleaseTargetsAndPrograms(CoreAllocator* allocator)
{
    (void)allocator;
    programsBuilt[0] = 0;
    programsBuilt[1] = 0;
}

void GraphicsRenderer::ReleaseForReset(CoreAllocator* allocator)
{
    ReleaseTargetsAndPrograms(allocator);
    ++resetReleases;
}

uint32_t GraphicsRenderer::Release(CoreAllocator* allocator)
{
    ReleaseTargetsAndPrograms(allocator);
    ++releases;
    return 0;
}

void GraphicsRenderer::RecreateDeviceResources(float aspect, CoreAllocator* allocator)
{
    (void)allocator;
    aspectRatio = aspect;
    ++recreations;
}
