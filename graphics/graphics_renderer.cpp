/*
 * Brings up the renderer's shared objects, loads its global bundles in stages and takes everything
 * down again. InitGraphicsTechniques runs first and resets coreLoadState; LoadCore and LoadLate
 * are then polled, each keeping its place in a state number and returning while a request list is
 * pending. ReportStartFailure counts a failed creation in startFailures, and the remaining steps
 * still run. ReleaseForReset and RecreateDeviceResources form a pair around a device reset, while
 * Release undoes the start-up. Render targets and full-screen programs sit in one shared table,
 * not in the renderer.
 */
#include "graphics/graphics_renderer.h"

#include "core/threads/atomics.h"
#include "graphics/graphics_techniques.h"
#include "graphics/low_record_allocation.h"
#include "graphics/render_target_table.h"
#include "platform/debug_output.h"
#include "platform/virtual_memory.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/packets/shader_constant_registry.h"
#include "render/text/overlay_states.h"
#include "resource/loader/loader_messages.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

void FormatShaderBundleName(char (&out)[kCoreBundleNameCapacity], uint32_t depthTechnique)
{
    // Index 2 gives "shaders2.bndl". The largest 32-bit index has ten digits, so the name needs at
    // most 23 characters with its terminator and fits the 64-character buffer.
    std::snprintf(out, sizeof out, "%s%u.bndl", "shaders", depthTechnique);
}

namespace
{
// Row i fills globalResources[i], so the rows must keep the order of GlobalResourceIndex: Blit2D
// is row 4 and New_Sky row 36. A row inserted in the middle shifts the later ones and needs the
// enum and kGlobalResourceCount changed with it. Too few rows would still compile and leave null
// names at the end.
const GlobalResourceName kGlobalResources[kGlobalResourceCount] = {
    {"gamedb://vornex/Sandlot/GlobalTextures/wetroad_puddle_map.tga?ID=669000", kTextureTable},
    {"gamedb://vornex/Sandlot/GlobalTextures/cloud1density.tga?ID=7665", kTextureTable},
    {"gamedb://vornex/Sandlot/GlobalTextures/ReferenceImage.tga?ID=234008", kTextureTable},
    {"gamedb://vornex/GlobalMaterials/BlobbyCarShadow.Material?ID=5094", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/Blit2D?ID=263003", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/Blit2D_GammaCorrection?ID=263026", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/Blit2D_AlphaAsColour?ID=263029", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/Blit2D_AutomaticExposureMeter?ID=226045", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/DebugIrradianceIn2d.Material?ID=5095", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Point?ID=225001", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Point2?ID=628018", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Point3?ID=628019", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Point4?ID=628005", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone?ID=225000", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone2?ID=628007", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone3?ID=628017", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone4?ID=628004", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop?ID=628030", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop2?ID=628031", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop3?ID=628032", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop4?ID=628033", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_KeylightAndAmbient?ID=225002", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_KeyLightAndAmbient_NoSpecular?ID=263043", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_KeylightAndAmbient_NoShadow?ID=263016", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_KeyLightAndAmbient_SingleCSM?ID=263032", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_KeyLightAndAmbient_SingleCSM_NoSpecular?ID=263044",
     kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_KeylightAndAmbient_ProjectedShadowTexture?ID=226085",
     kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/"
     "LightBuffer_KeylightAndAmbient_ProjectedShadowTexture_LowQuality?ID=226135",
     kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Headlight_LowBeam?ID=225016", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/LightBuffer_Headlight_HighBeam?ID=225017", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/SeparableGaussian_2d?ID=263013", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/GBufferComposite?ID=287047", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/GBufferCompositeNoFog?ID=263038", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/GBufferCompositeDepthWrite?ID=263048", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/GBufferCompositeRearViewMirror?ID=226110", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/Blit2D_ClearGBuffer?ID=263035", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/New_Sky?ID=562018", kMaterialTable},
    {"gamedb://vornex/GlobalMaterials/BlitBilateralUpsample?ID=234309", kMaterialTable},
};

// A list that has not had its last answer yet.
bool StillLoading(int32_t state)
{
    return Contract::IsPending(state);
}
// Declared ahead of its definition because LoadCore reports missing geometry pools.
void ReportStartFailure(GraphicsRenderer& renderer, const char* what, uint32_t index);
} // namespace

const GlobalResourceName* GlobalResourceNames()
{
    return kGlobalResources;
}

bool GraphicsRenderer::LoadCore(CoreAllocator* allocator)
{
    (void)allocator;
    // The cases fall through, so one call goes as far as it can. A first call enters at 0, submits
    // the three bundles, stores 2 and returns false if the list is pending. The next call resumes
    // at 2 without submitting again, and once the list has ended it runs on through 3, 4 and 5 and
    // returns true.
    switch (coreLoadState)
    {
    case 0:
    case 1:
    {
        coreLoadState = 1;
        bundleList.Reset();
        char shaders[kCoreBundleNameCapacity];
        FormatShaderBundleName(shaders, GetDepthTechniqueIndex());
        // The two arrays run in parallel: names[i] is loaded into tables[i] and answers in
        // coreBundleStatus[i]. The fourth status word belongs to LoadLate.
        const char* const names[3] = {shaders, kGlobalTextureDictionary, kGlobalMaterialDictionary};
        const uint32_t tables[3] = {kShaderBundleTable, kTextureTable, kMaterialTable};
        for (uint32_t i = 0; i < 3; ++i)
        {
            coreBundleStatus[i] = 0;
            // A bundle the loader cannot take goes on as failed, with an empty handle.
            if (!bundleList.AddBundle(names[i], tables[i], &coreBundleStatus[i], kBundleLoadFlags))
                coreBundleStatus[i] = LoadStatusFailed;
        }
        bundleList.Submit();
        coreLoadState = 2;
        [[fallthrough]];
    }
    case 2:
        // A pending list is the one thing that holds the load here. The status words are not
        // consulted, so a bundle that failed does not keep the renderer from reaching state 5.
        if (StillLoading(bundleList.state))
            return false;
        coreLoadState = 3;
        [[fallthrough]];
    case 3:
        // Stored as 0 while it works, so a shutdown in the middle finds nothing half-made.
        coreLoadState = 0;
        // Starts at 1 and drops to 0 when a pool fails; the loop goes on, so the other pool is
        // still set up. A pool that is already Ready is left as it is and not initialized twice.
        geometryPoolsReady = 1;
        for (DynamicGeometryPool& pool : geometryPools)
            if (!pool.Ready() && !pool.Initialize(allocator))
            {
                // The views of a missing pool draw through the main geometry.
                ReportStartFailure(*this, "dynamic geometry pool", 0);
                geometryPoolsReady = 0;
            }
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

// False means the load's list is still pending and the caller has to call again. After true the
// state is 0, from which LoadCore would start over with a fresh submit.
bool GraphicsRenderer::UnloadCore()
{
    switch (coreLoadState)
    {
    case 1:
    case 2:
    case 3:
    case 4:
        // A load in flight: let the list finish, so no answer arrives for a list that is gone.
        if (StillLoading(bundleList.state))
            return false;
        [[fallthrough]];
    case 5:
        for (DynamicGeometryPool& pool : geometryPools)
            pool.Unload();
        geometryPoolsReady = 0;
        loaded = 0;
        coreLoadState = 0;
        return true;
    // State 0 lands here: no load has begun or the last one was already undone, so a repeated call
    // has no effect.
    default:
        return true;
    }
}

// Meant to be polled: a return in the middle leaves lateLoadState where it was, and the next call
// resumes there. The states run from 1, the member's initial value, to kLateLoaded.
void GraphicsRenderer::LoadLate(bool resourceModuleReady)
{
    switch (lateLoadState)
    {
    case 1:
        if (!resourceModuleReady)
            return;
        // The core load uses this same list, so it must be done with it before the caller passes
        // resourceModuleReady as true; a reset during the core load would discard requests that
        // LoadCore is waiting on.
        bundleList.Reset();
        coreBundleStatus[3] = 0;
        if (!bundleList.AddBundle(kPostFxBundle, kTextureTable, &coreBundleStatus[3], kBundleLoadFlags))
            coreBundleStatus[3] = LoadStatusFailed;
        bundleList.Submit();
        lateLoadState = 2;
        [[fallthrough]];
    // The names are requested after the post-processing bundle's list has ended, whether the
    // bundle loaded or failed.
    case 2:
        if (StillLoading(bundleList.state))
            return;
        acquireList.Reset();
        for (uint32_t i = 0; i < kGlobalResourceCount; ++i)
        {
            // The slot is emptied before its address goes to the list, so a resource that is not
            // found cannot leave a handle from earlier in place.
            globalResources[i] = DovResource::THandle{};
            acquireList.AddResourceByName(kGlobalResources[i].name, kGlobalResources[i].table,
                                          &globalResources[i]);
        }
        acquireList.Submit();
        lateLoadState = 3;
        [[fallthrough]];
    case 3:
        if (StillLoading(acquireList.state))
            return;
        postFxResourcesReady = 1;
        lateLoadState = 4;
        [[fallthrough]];
    case 4:
        lateResourcesReady = 1;
        lateResourcesPointer = &globalResources[kResourceBlobbyCarShadow];
        lateLoadState = 5;
        [[fallthrough]];
    case 5:
        // The star field has no data of its own yet: it is in at once.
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
constexpr const char* kFrameMemoryTag = "FrameMemory";

// Where the global sampler states and rasters go when the allocator hands a record above 2 GiB
// (no low renderer arena yet): sampler slots hold 32-bit addresses, and static storage lies low.
SamplerState g_lowGlobalSamplers[kRendererGlobalSamplers];
// There is one static record per index for the whole process, so the fallback can serve one
// renderer at a time.
KoRaster g_lowGlobalRasters[kRendererGlobalRasters];

void ReportStartFailure(GraphicsRenderer& renderer, const char* what, uint32_t index)
{
    // InitGraphicsTechniques zeroes this count at its start and tests it at its end, so one report
    // during start-up is enough to make it return false. Reports from LoadCore and
    // RecreateDeviceResources add to the same count later on.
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
    // The fourth word of row 2 is then replaced by the capability choice: 3 with anisotropic
    // filtering, 2 without. The other four rows are used as they stand.
    std::copy(std::begin(kWords[index]), std::end(kWords[index]), words);
    if (index == 2)
        words[3] = anisotropic ? 3 : 2;
}
} // namespace

// InitGraphicsTechniques sets started and Release clears it, so an explicit Release followed by
// destruction does the work once. The allocator remembered at start-up must still be alive here.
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

// The leading :: on the call is needed: inside the class, this member hides the free function of
// the same name.
void GraphicsRenderer::CreateTargetsAndPrograms(const PresentSettings& settings, CoreAllocator* allocator,
                                                uint8_t flag)
{
    ::CreateTargetsAndPrograms(Targets(), settings, allocator, flag);
    // Read after the targets exist, because ReleaseTargetsAndPrograms clears the cached pointer
    // when the old texture goes.
    cachedTarget4Texture = Targets().Texture(4);
    programsBuilt[0] = programsBuilt[1] = 1;
}

KoRaster* GraphicsRenderer::FrameIrradianceCube() const
{
    // NextIrradianceCube flips the index between 0 and 1, so the two targets take turns: first,
    // alternate, first again.
    RenderTargetSet* set =
        Targets().Entry(irradianceCubeIndex == 0 ? kTargetCubeIrradiance : kTargetCubeIrradianceAlternate);
    if (set == nullptr || set->layout != kTargetCube || !set->rasters[0].texture)
        return nullptr;
    // The pointer leads into the target table's own record, so callers should ask again after the
    // targets have been released and recreated rather than keep it.
    return &set->rasters[0];
}

const SamplerState* GraphicsRenderer::IrradianceSampler() const
{
    return Targets().linearSampler;
}

const KoRaster* GraphicsRenderer::GetRearViewMirrorTexture() const
{
    return Targets().Texture(kTargetRearViewMirror);
}

// A step that fails is reported and the later ones still run, so a false result leaves a partly
// built renderer that still needs Release. With a null allocator the result is false, since the
// frame memory step counts a failure.
bool InitGraphicsTechniques(GraphicsRenderer& r, const PresentSettings& settings, uint8_t flag,
                            CoreAllocator* allocator)
{
    // 1. The flag; no load has started.
    r.startFlag = flag;
    r.startAllocator = allocator;
    r.coreLoadState = 0;
    r.startFailures = 0;
    // The table's failure count is not reset here, so the result compares it with this snapshot.
    // With 2 before and 2 after, the targets count as made; with 3 after, the function returns
    // false.
    const uint32_t tableFailures = GetRenderTargetTable().failures;
    // 2. Targets and full-screen programs.
    r.CreateTargetsAndPrograms(settings, allocator, flag);
    // 3. The frame memory: the counter in the block's first 16 bytes, the rest handed out. The
    // writers keep 32-bit addresses, so a block above 2 GiB is refused.
    void* block = allocator != nullptr
                      ? allocator->Allocate(kGraphicsFrameMemoryBytes, kFrameMemoryTag, 0, 128, 0)
                      : nullptr;
    // The end of the block is tested, not its start, so that addresses handed out near the end
    // also fit in 32 bits.
    if (block != nullptr && uintptr_t(block) + kGraphicsFrameMemoryBytes <= platform::LowMemoryLimit)
    {
        r.frameBlock = block;
        auto* counter = static_cast<uint32_t*>(block);
        r.frameMemory.base = uint32_t(uintptr_t(block) + 16);
        r.frameMemory.counter = counter;
        // The limit is in units of 16 bytes. A block of 4 MiB, for example, gives 4194288 / 16 =
        // 262143, one unit less than the whole block because the counter takes the first.
        r.frameMemory.limit = (kGraphicsFrameMemoryBytes - 16) / 16;
        r.frameMemory.spare = 0;
        // The counter has to be zero before the list sets are created over this memory. Their
        // creation stops at the first set that fails, which counts as a single failure.
        AtomicExchange(counter, 0u);
        // 4. The three list sets.
        if (!r.objectLists.Create(kObjectListSlots, allocator, r.frameMemory) ||
            !r.renderLists.Create(kRenderListSlots, allocator, r.frameMemory) ||
            !r.directLists.Create(kDirectListSlots, allocator, r.frameMemory))
            ReportStartFailure(r, "render list set", 0);
    }
    else
    {
        // The refused block goes back at once with the size it was asked for. frameBlock stays
        // unset, so Release will not free it a second time.
        if (block != nullptr)
            allocator->Free(block, kGraphicsFrameMemoryBytes);
        ReportStartFailure(r, "frame memory", 0);
    }
    // 5. The immediate geometry, the shader sets; the lookup tables start empty. The main
    // geometry source stages each primitive's vertices before they go into the ring's buffers:
    // without room there no screen quad, overlay or text of view 1 is ever built.
    if (allocator == nullptr ||
        !r.mainGeometry.Initialize(kImmediateRingVertexBytes, kImmediateRingIndexBytes, allocator))
    {
        // The builder still gets a defined state without staging room, which the ring below needs
        // because it takes the builder's address. A null allocator is not reported again, as the
        // frame memory step has already counted it.
        r.mainGeometry.InitializeWithoutStaging();
        if (allocator != nullptr)
            ReportStartFailure(r, "immediate geometry staging", 0);
    }
    // The pools are just put into their starting state here; LoadCore gives them their memory in
    // state 3.
    for (DynamicGeometryPool& pool : r.geometryPools)
        pool.Construct();
    // Without a device these objects are skipped and not counted as failures, and the rasters and
    // sky objects further down follow the same rule. A start without a device can therefore still
    // return true.
    if (GetGraphicsDevice() != nullptr)
    {
        if (!r.immediateRing.Create(kImmediateRingVertexBytes, kImmediateRingIndexBytes, allocator,
                                    &r.mainGeometry))
            ReportStartFailure(r, "immediate geometry ring", 0);
        if (!r.groundcover.Init(allocator))
            ReportStartFailure(r, "groundcover geometry", 0);
        if (!CreateTextShaderSet(&r.textShaders, allocator))
            ReportStartFailure(r, "text shader set", 0);
        if (!CreateColourShaderSet(&r.colourShaders, allocator))
            ReportStartFailure(r, "colour shader set", 0);
        // k doubles as the DebugShaderKind value, so the three kinds must stay numbered 0 to 2 to
        // match debugShaders.
        for (uint32_t k = 0; k < 3; ++k)
            if (!CreateDebugShaderSet(&r.debugShaders[k], DebugShaderKind(k), allocator))
                ReportStartFailure(r, "debug shader set", k);
    }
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
        // The record comes from the allocator or, when that lies too high, from the static array.
        // The block entry passed along is handed to FreeLowRecord later, so the two arrays must
        // keep the same index.
        SamplerState* state =
            AllocateLowRecord<SamplerState>(allocator, SamplerState::GetResourceDescriptor,
                                         r.globalSamplerBlocks[i], kGlobalSamplerTag, g_lowGlobalSamplers[i]);
        // The slot stays null for a state that could not be made, and the loop goes on with the
        // next one.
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
        KoRaster* raster =
            AllocateLowRecord<KoRaster>(allocator, KoRaster::GetResourceDescriptor, r.globalRasterBlocks[i],
                                     kGlobalRasterTag, g_lowGlobalRasters[i]);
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
        // The record is stored even if it ends up without a texture, so Release can still find it
        // and give its memory back. A missing texture counts as a failure just when a device
        // exists.
        r.globalRasters[i] = KoRaster::Initialize(raster, d);
        if (!raster->texture && GetGraphicsDevice() != nullptr)
            ReportStartFailure(r, "global raster", i);
    }
    // 10. The fog gradient ring, the sky dome, the render-target choice values and two words of
    // the display settings.
    if (GetGraphicsDevice() != nullptr && !r.CreateGradientRing(r.fogGradient, allocator, kFogGradientTexels,
                                                                kFogGradientSlots, kFormatA16B16G16R16F))
        ReportStartFailure(r, "fog gradient ring", 0);
    if (GetGraphicsDevice() != nullptr && !InitSkyDome(r.sky, allocator))
        ReportStartFailure(r, "sky dome", 0);
    if (GetGraphicsDevice() != nullptr && !r.sky.stars.Initialise(allocator))
        ReportStartFailure(r, "star field", 0);
    if (GetGraphicsDevice() != nullptr && !r.headlights.Initialise(allocator))
        ReportStartFailure(r, "headlight pass", 0);
    if (GetGraphicsDevice() != nullptr && !r.headlightCone.Create())
        ReportStartFailure(r, "headlight cone", 0);
    r.targetChoice[0] = 2;
    r.targetChoice[1] = 3;
    r.targetChoice[2] = 0;
    r.displayWords[0] = settings.width;
    r.displayWords[1] = settings.height;
    // The three memory pools.
    for (uint32_t i = 0; i < 3; ++i)
        if (!r.memoryPools[i].Create(kRendererMemoryPoolSizes[i].first, kRendererMemoryPoolSizes[i].second,
                                     allocator, flag))
            ReportStartFailure(r, "memory pool", i);
    // The frame's light lists and the light buffer pass, installed as the key-light renderer.
    r.lights.SetDefaults();
    // SetDefaults comes first, then the allocation; the light buffer pass is installed after both,
    // with the lists already in the renderer it receives.
    if (!r.lights.Initialise(allocator))
        ReportStartFailure(r, "dynamic light list", 0);
    InstallLightBufferPass(r);
    // 11.
    r.started = 1;
    // started is set whatever the result, so that Release or the destructor also cleans up after a
    // partial start.
    return r.startFailures == 0 && GetRenderTargetTable().failures == tableFailures;
}

void GraphicsRenderer::ReleaseTargetsAndPrograms(CoreAllocator* allocator)
{
    ReleaseTargetRecords(Targets());
    ReleaseFullScreenPrograms(Targets(), allocator);
    // The cached pointer refers to a texture of the targets just released and must not outlive
    // them.
    cachedTarget4Texture = nullptr;
    programsBuilt[0] = 0;
    programsBuilt[1] = 0;
}

// Call it before the device reset, with RecreateDeviceResources after it. The geometry pools and
// groundcover give up their device buffers but are not shut down, and the global rasters, created
// as managed, are left alone.
void GraphicsRenderer::ReleaseForReset(CoreAllocator* allocator)
{
    ReleaseTargetsAndPrograms(allocator);
    immediateRing.Release();
    groundcover.ReleaseDeviceBuffers();
    for (DynamicGeometryPool& pool : geometryPools)
        pool.ReleaseDeviceBuffers();
    ++resetReleases;
}

// The allocator must be the one the start-up used, because memory taken there is handed back
// through it. Device objects are unbound first, then released, and the frame memory goes after the
// lists that use it. The result is 0 in every case.
uint32_t GraphicsRenderer::Release(CoreAllocator* allocator)
{
    // The light lists and their meshes go back to the allocator they came from.
    lights.Release();
    // 1. Nothing of the renderer stays bound.
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
    {
        // A Direct3D-style device keeps a reference to what is bound, so an object released while
        // still bound would live on. The loops cover streams 0 to 7 and texture stages 0 to 15.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        device->SetIndices(nullptr);
        for (uint32_t s = 0; s < 8; ++s)
            device->SetStreamSource(s, nullptr, 0, 0);
        for (uint32_t t = 0; t < 16; ++t)
            device->SetTexture(t, nullptr);
    }
    // 2. The immediate geometry.
    immediateRing.Release();
    mainGeometry.ReleaseStaging(allocator);
    groundcover.Shutdown();
    for (DynamicGeometryPool& pool : geometryPools)
        pool.Release();
    // 3. Targets and programs.
    ReleaseTargetsAndPrograms(allocator);
    // 4. The small records, each after its device object.
    for (uint32_t i = 0; i < kRendererGlobalRasters; ++i)
    {
        // A slot is null when its creation failed at start-up, hence the test before the call
        // through it.
        if (globalRasters[i] != nullptr)
            globalRasters[i]->Release();
        FreeLowRecord(allocator, globalRasters[i], globalRasterBlocks[i]);
    }
    for (uint32_t i = 0; i < kRendererGlobalSamplers; ++i)
        FreeLowRecord(allocator, globalSamplers[i], globalSamplerBlocks[i]);
    // 5. The sky record, the headlights and the fog gradients.
    ReleaseSkyDome(sky);
    headlights.Release();
    headlightCone.Release();
    ReleaseGradientRing(fogGradient);
    // 6. The shader sets.
    textShaders.Release(allocator);
    colourShaders.Release(allocator);
    for (DebugShaderSet& set : debugShaders)
        set.Release(allocator);
    // 7. The white texture of 2D drawing, the frame memory and its lists.
    ReleaseOverlayRenderStates();
    // The three sets were created over the frame memory, so they are released before its block is
    // freed.
    objectLists.Release();
    renderLists.Release();
    directLists.Release();
    if (frameBlock != nullptr && allocator != nullptr)
        allocator->Free(frameBlock, kGraphicsFrameMemoryBytes);
    // Cleared along with the frame memory's addresses, so a second Release does not free the block
    // twice and no 32-bit address into it is left behind.
    frameBlock = nullptr;
    frameMemory = FrameMemory{};
    for (RendererMemoryPool& pool : memoryPools)
        pool.Release();
    started = 0;
    ++releases;
    return 0;
}

void GraphicsRenderer::RecreateDeviceResources(float aspect, CoreAllocator* allocator)
{
    // Uses the device's active settings instead of those from start-up, since a reset can change
    // the size of the display. The flag is the one InitGraphicsTechniques stored.
    CreateTargetsAndPrograms(GetDeviceGlobals().active, allocator, startFlag);
    // A ring with no recorded vertex size has nothing to rebuild and is passed over without a
    // report.
    if (immediateRing.vertexBytes != 0 && !immediateRing.Recreate())
        ReportStartFailure(*this, "immediate geometry ring", 0);
    if (!groundcover.RestoreDeviceBuffers())
        ReportStartFailure(*this, "groundcover geometry", 0);
    // Both pools are tried even if the first fails. There is no return value, so a failure shows
    // in startFailures and the debug output.
    for (DynamicGeometryPool& pool : geometryPools)
        if (!pool.RecreateDeviceBuffers())
            ReportStartFailure(*this, "dynamic geometry pool", 0);
    aspectRatio = aspect;
    ++recreations;
}
