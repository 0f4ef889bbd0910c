#include "graphics/graphics_renderer.h"

#include "graphics/graphics_techniques.h"
#include "graphics/render_target_table.h"
#include "platform/debug_output.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/packets/shader_constant_registry.h"

#include <algorithm>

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

namespace
{
constexpr const char* kGlobalSamplerTag = "GlobalSamplerState";
constexpr const char* kGlobalRasterTag = "GlobalRaster";

template <class Record>
Record* AllocateRecord(CoreAllocator* allocator, void (*describe)(ko::core::MemoryRequirements*),
                       ko::core::MemoryBlocks& blocks, const char* tag)
{
    blocks = {{nullptr, nullptr, nullptr, nullptr}};
    if (allocator == nullptr)
        return nullptr;
    ko::core::MemoryRequirements requirements;
    describe(&requirements);
    allocator->AllocateBlocks(&blocks, &requirements, tag);
    return static_cast<Record*>(blocks.blocks[ko::core::MemoryKindMain]);
}

template <class Record>
void FreeRecord(CoreAllocator* allocator, Record*& record, ko::core::MemoryBlocks& blocks)
{
    if (record != nullptr && allocator != nullptr)
        allocator->FreeBlocks(blocks);
    record = nullptr;
    blocks = {{nullptr, nullptr, nullptr, nullptr}};
}

void ReportStartFailure(GraphicsRenderer& renderer, const char* what, uint32_t index)
{
    ++renderer.startFailures;
    char text[96];
    std::snprintf(text, sizeof text, "Graphics: could not create %s %u\n", what, index);
    platform::DebugOutput(text);
}

// The five global sampler states: the nine words and the flag.
void GlobalSamplerWords(uint32_t index, bool anisotropic, uint32_t (&words)[9])
{
    static const uint32_t kWords[kRendererGlobalSamplers][9] = {
        {3, 3, 1, 2, 2, 0, 0, 1, 0}, {3, 3, 1, 2, 2, 0, 0, 1, 0}, {3, 3, 3, 3, 3, 2, 0, 4, 0},
        {3, 3, 3, 2, 2, 1, 0, 1, 0}, {3, 3, 3, 2, 2, 2, 0, 1, 0},
    };
    std::copy(std::begin(kWords[index]), std::end(kWords[index]), words);
    if (index == 2)
        words[3] = anisotropic ? 3 : 2;
}
} // namespace

GraphicsRenderer::~GraphicsRenderer()
{
    // Device objects outlive their device as objects of their own, so giving them back here is
    // safe even after the device has gone.
    if (started)
        Release(startAllocator);
}

RenderTargetTable& GraphicsRenderer::Targets() const
{
    return GetRenderTargetTable();
}

void GraphicsRenderer::CreateTargetsAndPrograms(const PresentSettings& settings, CoreAllocator* allocator,
                                                uint8_t flag)
{
    ::CreateTargetsAndPrograms(Targets(), settings, allocator, flag);
    cachedTarget4Texture = Targets().Texture(4);
    programsBuilt[0] = programsBuilt[1] = 1;
}

const KoRaster* GraphicsRenderer::GetRearViewMirrorTexture() const
{
    return Targets().Texture(kTargetRearViewMirror);
}

bool InitGraphicsTechniques(GraphicsRenderer& r, const PresentSettings& settings, uint8_t flag,
                            CoreAllocator* allocator)
{
    // 1. The flag; no load has started.
    r.startFlag = flag;
    r.startAllocator = allocator;
    r.coreLoadState = 0;
    r.startFailures = 0;
    const uint32_t tableFailures = GetRenderTargetTable().failures;
    // 2. Targets and full-screen programs.
    r.CreateTargetsAndPrograms(settings, allocator, flag);
    // 5. The lookup tables start empty.
    std::fill(std::begin(r.lookupA), std::end(r.lookupA), -1);
    std::fill(std::begin(r.lookupB), std::end(r.lookupB), -1);
    // 6. The tunables the frame's passes read.
    static const float kTunables[kRendererTunables] = {0.35f, 0.07f, 0.3f, 0.18f,         0.68f, 0.1f,
                                                       0.25f, 0.25f, 0.2f, 16.0f / 45.0f, 0.78f, 0.03f};
    std::copy(std::begin(kTunables), std::end(kTunables), r.tunables);
    // 7. Techniques, constants and samplers.
    if (!RegisterGraphicsVocabulary(GetTechniqueNameTable(), GetShaderConstantRegistry(),
                                    GetSamplerRegistry()))
        ReportStartFailure(r, "vocabulary entry", 0);
    // 8. The switch defaults.
    r.switches.conversionShadowEnable = 1;
    r.switches.admitsShadowOptional = 0;
    r.switches.shadowDistance = 200.0f;
    r.switches.useShadowDistance = 1;
    r.switches.instancingMinimumIndexCount = 32;
    r.switches.lightLevel = 1.0f;
    r.switches.secondLightLevel = 1.0f;
    r.switches.distanceValue = 150.0f;
    // 9. The global sampler states and the five 16 x 16 rasters.
    const bool anisotropic = gGpuCapabilities.forceAniso != 0;
    for (uint32_t i = 0; i < kRendererGlobalSamplers; ++i)
    {
        SamplerState* state = AllocateRecord<SamplerState>(allocator, SamplerState::GetResourceDescriptor,
                                                           r.globalSamplerBlocks[i], kGlobalSamplerTag);
        if (state == nullptr)
        {
            ReportStartFailure(r, "global sampler state", i);
            continue;
        }
        SamplerStateDescription d{};
        GlobalSamplerWords(i, anisotropic, d.words);
        d.whiteBorder = 0;
        r.globalSamplers[i] = SamplerState::Initialize(state, d);
    }
    for (uint32_t i = 0; i < kRendererGlobalRasters; ++i)
    {
        KoRaster* raster = AllocateRecord<KoRaster>(allocator, KoRaster::GetResourceDescriptor,
                                                    r.globalRasterBlocks[i], kGlobalRasterTag);
        if (raster == nullptr)
        {
            ReportStartFailure(r, "global raster", i);
            continue;
        }
        RasterCreationDesc d{};
        d.type = kRasterFlat;
        d.flags = kRasterManaged;
        d.width = 16;
        d.height = 16;
        d.depth = 1;
        d.levels = 1;
        d.pool = 1;
        d.format = kFormatA8R8G8B8;
        r.globalRasters[i] = KoRaster::Initialize(raster, d);
        if (!raster->texture && GetGraphicsDevice() != nullptr)
            ReportStartFailure(r, "global raster", i);
    }
    // 10. The render-target choice values and two words of the display settings.
    r.targetChoice[0] = 2;
    r.targetChoice[1] = 3;
    r.targetChoice[2] = 0;
    r.displayWords[0] = settings.width;
    r.displayWords[1] = settings.height;
    // 11.
    r.started = 1;
    return r.startFailures == 0 && GetRenderTargetTable().failures == tableFailures;
}

void GraphicsRenderer::ReleaseTargetsAndPrograms(CoreAllocator* allocator)
{
    ReleaseRenderTargets(Targets());
    ReleaseFullScreenPrograms(Targets(), allocator);
    cachedTarget4Texture = nullptr;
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
    // 1. Nothing of the renderer stays bound.
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        device->SetIndices(nullptr);
        for (uint32_t s = 0; s < 8; ++s)
            device->SetStreamSource(s, nullptr, 0, 0);
        for (uint32_t t = 0; t < 16; ++t)
            device->SetTexture(t, nullptr);
    }
    // 3. Targets and programs.
    ReleaseTargetsAndPrograms(allocator);
    // 4. The small records, each after its device object.
    for (uint32_t i = 0; i < kRendererGlobalRasters; ++i)
    {
        if (globalRasters[i] != nullptr)
            globalRasters[i]->Release();
        FreeRecord(allocator, globalRasters[i], globalRasterBlocks[i]);
    }
    for (uint32_t i = 0; i < kRendererGlobalSamplers; ++i)
        FreeRecord(allocator, globalSamplers[i], globalSamplerBlocks[i]);
    started = 0;
    ++releases;
    return 0;
}

void GraphicsRenderer::RecreateDeviceResources(float aspect, CoreAllocator* allocator)
{
    CreateTargetsAndPrograms(GetDeviceGlobals().active, allocator, startFlag);
    aspectRatio = aspect;
    ++recreations;
}
