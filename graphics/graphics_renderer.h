#pragma once
#include <cstdint>

#include "core/memory/allocator.h"
#include "core/memory/memory_requirements.h"
#include "core/memory/memory_scale.h"
#include "effects/groundcover/groundcover_renderer.h"
#include "effects/lighting/dynamic_light_list.h"
#include "effects/lighting/headlight_pass.h"
#include "effects/lighting/shadow_light_view.h"
#include "effects/postfx/post_fx_state.h"
#include "graphics/blob_shadows.h"
#include "graphics/collation_jobs.h"
#include "graphics/composite.h"
#include "graphics/dynamic_geometry_pool.h"
#include "graphics/fog_gradient.h"
#include "graphics/frame_begin.h"
#include "graphics/graphics_device_shortcuts.h"
#include "graphics/headlight_projection.h"
#include "graphics/key_light.h"
#include "graphics/pass_setup.h"
#include "graphics/photo_capture.h"
#include "graphics/render_frame.h"
#include "graphics/renderer_memory_pool.h"
#include "graphics/sky_dome.h"
#include "graphics/sky_draw.h"
#include "render/packets/render_packet_buffer.h"
#include "render/resources/immediate_primitive_builder.h"
#include "render/text/shader_sets.h"
#include "resource/loader/request_lists.h"

class RenderInterfaceModule;
struct FogParameters;
struct FrameViewBlock;
struct RenderCamera;
struct ImageRequest;
struct LockedLevel;
struct PhotoRequest;
struct KoRaster;
struct RenderCamera;
struct RenderContext;
struct RenderTargetSet;
struct RenderView;
struct PresentSettings;
struct RenderTargetTable;
struct SamplerState;

// The core bundles the renderer loads first, and the bundle it loads once the resource module
// is ready.
constexpr const char* kGlobalTextureDictionary = "GlobalTextureDictionary.bin";
constexpr const char* kGlobalMaterialDictionary = "GlobalMaterialDictionary.bndl";
constexpr const char* kPostFxBundle = kPostFxStateBundleName;
constexpr uint32_t kCoreBundleNameCapacity = 64;

// "shaders<n>.bndl" for the device layer's depth technique index n.
void FormatShaderBundleName(char (&out)[kCoreBundleNameCapacity], uint32_t depthTechnique);

// The renderer's bundle tables (the load's kinds): shaders, materials, textures.
constexpr uint32_t kShaderBundleTable = 16;
constexpr uint32_t kMaterialTable = 17;
constexpr uint32_t kTextureTable = 18;
constexpr uint32_t kBundleLoadFlags = 16;

constexpr uint32_t kGlobalResourceCount = 38;
struct GlobalResourceName
{
    const char* name;
    uint32_t table;
};
// The materials and textures every pass may use, acquired by name once the post-processing
// bundle is in; the passes reach them by index.
const GlobalResourceName* GlobalResourceNames();
enum GlobalResourceIndex : uint32_t
{
    kResourcePuddleMap = 0,
    kResourceBlobbyCarShadow = 3,
    kResourceBlit2D = 4,
    kResourceAutomaticExposureMeter = 7,
    kResourceHeadlightLowBeam = 28,
    kResourceHeadlightHighBeam = 29,
    kResourceSeparableGaussian = 30,
    kResourceGBufferComposite = 31,
    kResourceGBufferCompositeNoFog = 32,
    kResourceGBufferCompositeDepthWrite = 33,
    kResourceGBufferCompositeRearViewMirror = 34,
    kResourceClearGBuffer = 35,
    kResourceNewSky = 36,
};

// Switches the start-up sets and the frame's work reads.
struct GraphicsRendererSwitches
{
    uint8_t conversionShadowEnable = 0;
    uint8_t admitsShadowOptional = 0;
    uint8_t useShadowDistance = 0;
    float shadowDistance = 0.0f;
    uint32_t instancingMinimumIndexCount = 0;
    float lightLevel = 0.0f;
    float secondLightLevel = 0.0f;
    float distanceValue = 0.0f;
};

constexpr uint32_t kRendererTunables = 12;
// The frame memory every frame's command buffers and lists are written into.
constexpr uint32_t kGraphicsFrameMemoryBytes = (4u << 20) * ko::core::MemoryScale64;
constexpr uint32_t kObjectListSlots = 33;
constexpr uint32_t kRenderListSlots = 66;
constexpr uint32_t kDirectListSlots = 23;
// Bytes of each of the immediate-geometry ring's four buffer pairs.
constexpr uint32_t kImmediateRingVertexBytes = 512 * 1024;
constexpr uint32_t kImmediateRingIndexBytes = 64 * 1024;
constexpr uint32_t kRendererGlobalSamplers = 5;
constexpr uint32_t kRendererGlobalRasters = 5;

// The renderer sub-record of the graphics module: its start-up, staged loads and releases.
class GraphicsRenderer
{
public:
    static constexpr uint32_t kCoreLoaded = 5;
    static constexpr uint32_t kLateLoaded = 7;

    GraphicsRenderer() = default;
    // A renderer dropped without its release still releases what it started with.
    ~GraphicsRenderer();
    GraphicsRenderer(const GraphicsRenderer&) = delete;
    GraphicsRenderer& operator=(const GraphicsRenderer&) = delete;

    // One step per call: true once the shader bundle and the two global dictionaries are in, the
    // dynamic geometry pools are set up and the blur defaults written. A state above 5 is false.
    bool LoadCore(CoreAllocator* allocator);
    // True once nothing of the core load is left: in the middle of a load it waits for the
    // bundle list and then unloads, so a shutdown during the load still ends.
    bool UnloadCore();
    // Every frame update: the post-processing bundle once the resource module is ready.
    void LoadLate(bool resourceModuleReady);

    // Everything in default-pool device memory, before a device reset.
    void ReleaseForReset(CoreAllocator* allocator);
    void ReleaseTargetsAndPrograms(CoreAllocator* allocator);
    uint32_t Release(CoreAllocator* allocator);
    // After a device reset: the targets and programs again, and the aspect value the passes read.
    void RecreateDeviceResources(float aspectRatio, CoreAllocator* allocator);

    // The off-screen targets and full-screen programs (one table for the process).
    RenderTargetTable& Targets() const;
    // Targets, programs and their sampler states from the presentation settings.
    void CreateTargetsAndPrograms(const PresentSettings& settings, CoreAllocator* allocator, uint8_t flag);
    // The irradiance cube of this frame: the one the collation fills and the frame's draws read
    // (the light buffers, the cars, the traffic). Null while its target has no cube texture.
    KoRaster* FrameIrradianceCube() const;
    // The sampler state every draw reads the irradiance cube through: the targets' linear one.
    const SamplerState* IrradianceSampler() const;
    // Passes the other irradiance cube to the coming frame.
    void NextIrradianceCube() { irradianceCubeIndex ^= 1u; }
    // The texture of the rear-view mirror's target, or null while it has none.
    const KoRaster* GetRearViewMirrorTexture() const;

    uint8_t startFlag = 0;
    uint8_t started = 0;
    CoreAllocator* startAllocator = nullptr;
    GraphicsRendererSwitches switches;
    float tunables[kRendererTunables] = {};
    // Lookup tables filled with -1 (no entry) before the techniques are registered.
    int32_t lookupA[97] = {};
    int32_t lookupB[31] = {};
    uint32_t targetChoice[3] = {};
    uint32_t displayWords[2] = {};
    SamplerState* globalSamplers[kRendererGlobalSamplers] = {};
    ko::core::MemoryBlocks globalSamplerBlocks[kRendererGlobalSamplers] = {};
    KoRaster* globalRasters[kRendererGlobalRasters] = {};
    ko::core::MemoryBlocks globalRasterBlocks[kRendererGlobalRasters] = {};
    // The frame memory (its first 16 bytes hold the shared counter) and the three list sets over
    // it: the object lists, the render lists and the direct lists.
    FrameMemory frameMemory{};
    void* frameBlock = nullptr;
    RenderListSet objectLists{};
    RenderListSet renderLists{};
    RenderListSet directLists{};
    // The main geometry source and the four buffer pairs it draws into in turn.
    ImmediatePrimitiveBuilder mainGeometry;
    ImmediateGeometryRing immediateRing;
    // The geometry sources of view records 2 and 3, made by the core load.
    DynamicGeometryPool geometryPools[2];
    // The 2D and debug shader sets (the quad drawer's, the text's and the debug drawing's).
    TextShaderSet textShaders{};
    ColourShaderSet colourShaders{};
    DebugShaderSet debugShaders[3]{};
    // Which of the two irradiance cubes this frame fills and reads: 0 the first, 1 its twin.
    uint8_t irradianceCubeIndex = 0;
    // Texture of the fifth target entry, cached after every (re)creation.
    const KoRaster* cachedTarget4Texture = nullptr;
    // Objects of the start-up that could not be made (each reported once).
    uint32_t startFailures = 0;

    uint32_t coreLoadState = 0;
    uint32_t lateLoadState = 1;
    // Reused by both loads; the completion words of the four core bundles (shaders, texture
    // dictionary, material dictionary, post-processing).
    BundleLoadList bundleList;
    uint32_t coreBundleStatus[4] = {};
    ResourceAcquireList acquireList;
    DovResource::THandle globalResources[kGlobalResourceCount] = {};
    // Set with the late-resources flag: the blob shadow's handle.
    const DovResource::THandle* lateResourcesPointer = nullptr;
    uint8_t loaded = 0;
    uint8_t postFxResourcesReady = 0;
    uint8_t lateResourcesReady = 0;
    uint8_t geometryPoolsReady = 0;
    // The post-processing's blur defaults.
    float blurDefaults[5] = {};
    uint8_t programsBuilt[2] = {};
    uint32_t releases = 0;
    uint32_t resetReleases = 0;
    uint32_t recreations = 0;
    float aspectRatio = 0.0f;
    // The frame's options, executor, capture and post-processing inputs.
    RenderFrameState renderFrame;
    RendererMemoryPool memoryPools[3];

    // ---- The frame's set-up and its small passes (graphics/blob_shadows.cpp, frame_*.cpp) ----
    // Empties what the last frame filled and binds the frame's views; with deviceFrame set the
    // device frame is opened too.
    void BeginFrame(uint8_t deviceFrame);
    // Ends the device frame that BeginFrame opened (the state-block reset's end form); nothing
    // when none is open.
    void EndFrame();
    // False only when the list is full; a blob higher than the limit is skipped as added.
    static bool AddBlobShadow(BlobShadowList& list, const KoMathVPU::Matrix44& basis,
                              const KoMathVPU::Vector4& stations, const KoMathVPU::Vector4& width, float h);
    // One eight-vertex strip per blob into `slot` of the view, faded by height and fog. The view
    // record holds either its render context or the frame's packet processor; any other record
    // is not drawn into.
    static void DrawBlobShadows(const BlobShadowList& list, const KoMathVPU::Vector4& eye,
                                const KoMathVPU::Vector4 viewProjection[4], RenderView* view, uint32_t slot,
                                const FogParameters& fog);
    // Fills one 64-texel gradient texture; false when it cannot be locked.
    static bool BuildSkyGradient(KoRaster* texture, const SkyGradientKey keys[kSkyGradientKeys]);
    // The two gradients of the frame from its sky keys into the parity's ring slot; the scale
    // flag takes the first three keys of gradient B down to a hundredth in w.
    static void UpdateSkyGradients(SkyGradients& sky, const FrameConstants& frame, bool scaleFlag);
    static bool CreateSkyTextures(SkyGradients& sky, IAllocator* allocator);
    static void ReleaseSkyTextures(SkyGradients& sky, IAllocator* allocator);
    // The key light and local lights of a view through the environment's light renderer, then the
    // G-buffer debug view when it is on; the renderer's answer.
    uint32_t DrawKeyLight(RenderView* view, uint32_t mode, RenderContext* context,
                          const RenderTargetSet* gbuffer, const void* lightSet, uint32_t word0,
                          uint32_t word1, float depthScale, bool noShadow, bool lowQuality,
                          bool projectedShadow, uint32_t extra);
    // The dome into the view with its clouds, gradients and sky constants; false (nothing drawn)
    // without the four cloud layers or the material.
    bool DrawSkyDome(const SkyViewInputs& view, const SkyDrawInputs& environment);
    // The dome for a view between the sky's depth-stencil state (the stencil-marking one when
    // asked) and the plain one, with depth-stencil and rasterizer changes locked around it;
    // without the mark culling is off. Nothing without the environment's sky material.
    // Then, with the view's celestial flag and the bodies bright enough, the star field;
    // and the sun or moon sprite, drawn at once, when the environment has one.
    bool DrawSky(const SkyViewInputs& view, const SkyDrawInputs& environment, bool stencilMark);
    // The four-corner strip of the sun or moon sprite; false when nothing was drawn.
    bool DrawSunMoonSprite(const SkyViewInputs& view, const SkyDrawInputs& environment);
    // The frame's image upload and photo read-back (graphics/photo_capture.cpp).
    static void CopyPixels(const LockedLevel& lock, const uint8_t* source, uint32_t bytesPerPixel,
                           uint32_t width, uint32_t height, uint32_t sourcePitch);
    void UploadImage(const ImageRequest& request);
    // Nothing while the read-back is deferred; clears the capture bytes.
    void ReadBackPhoto(const PhotoRequest& request);
    static constexpr uint32_t kPhotoSmallTarget = 16; // 640 x 360
    static constexpr uint32_t kPhotoLargeTarget = 15; // 1280 x 720
    PhotoCaptureState photoCapture;
    // The collation's jobs (graphics/collation_jobs.cpp): a render group's conversions are queued
    // at once, its merges start once they have all finished.
    void LaunchRenderGroup(uint32_t group);
    void LaunchObjectToMesh(uint32_t job, uint32_t priority);
    void LaunchCollateAndSort(uint32_t job, const CollateAndSortEntry& row, const uint32_t* groupJobs,
                              uint32_t groupJobCount, uint32_t priority);
    void WaitCollateAndSortJobs();
    CollationJobs collation;
    // The composite's fog gradient ring (graphics/fog_gradient.cpp): made at start-up, one slot
    // written a frame, advanced with the frame's rings.
    bool CreateGradientRing(FogGradientRing& ring, IAllocator* allocator, uint32_t texels, uint32_t count,
                            uint32_t format);
    static void ReleaseGradientRing(FogGradientRing& ring);
    // Moves to the next slot; the number of completed rounds.
    uint32_t AdvanceGradientRing();
    // Fills the current slot; false when it has no texture or cannot be locked.
    bool BuildFogGradient(const KoMathVPU::Vector4& toward, const KoMathVPU::Vector4& away,
                          const KoMathVPU::Vector4& keyLight, const KoMathVPU::Matrix44& camera,
                          float fieldOfView, float towardAlpha, float awayAlpha, float angleOffset);
    FogGradientRing fogGradient;
    // Between passes (graphics/pass_setup.cpp): the main and scene targets with the background,
    // a target face, the default states, a shadow cascade, a view's G-buffer buckets, and the
    // frame's rings at its end.
    void BeginMainTarget(float brightness, const KoMathVPU::Vector4& customColour);
    void BeginSceneTarget(const KoMathVPU::Vector4& customColour);
    void BindTargetFace(RenderTargetSet* target, uint32_t face);
    void RestoreDefaultStates();
    void BeginShadowCascade(uint32_t cascade, bool clear, RenderTargetSet* target);
    void DrawViewBuckets(const ViewBucketsRequest& request);
    // The number of completed tone-map ring rounds.
    uint32_t AdvanceFrameRings();
    PassSetupState passSetup;
    // Screen quads drawn with a material at once through a view record whose processor word is
    // the frame's processor (graphics/composite.cpp). Nothing while the material is not loaded.
    void DrawComposite(RenderView* view, const RenderTargetSet* gbuffer, const RenderTargetSet* light,
                       const FrameConstants& frameConstants, uint32_t variant, uint32_t material, bool flip);
    void ClearGBuffer(RenderView* view);
    void DrawMirrorOverlay(RenderView* view);
    void DrawInsetOverlay(RenderView* view);
    // Levels 1 and 2 of the blur target, along the reflection camera's up row.
    void BlurTargetLevels(RenderView* view, const RenderCamera& reflectionCamera);
    // One environment face's sky from the face's stored camera; false when nothing was drawn.
    bool DrawEnvmapFaceSky(const SkyViewInputs& view, const SkyDrawInputs& environment,
                           RenderTargetSet* target, uint32_t face, float exposure,
                           const FrameConstants& frameConstants, RenderContext* context);
    // The material of a global resource slot, or null while it is not loaded.
    const Material* GlobalMaterial(uint32_t index) const;
    ScreenQuadVectors quadVectors;
    CompositeFrameValues compositeValues;
    // The main view's matrices and the tangent of its half field of view, from the collation.
    CompositeViewMatrices mainViewMatrices{};
    float mainViewHalfTangent = 1.0f;
    OverlayRect mirrorOverlay = kMirrorOverlayRect;
    OverlayRect insetOverlay = kInsetOverlayRect;
    uint8_t lightBufferFilter = 0;
    BlobShadowList blobShadows;
    GraphicsFrameState frame;
    SkyDome sky;
    // The projected headlights' programs, samplers and blur, made with the device.
    HeadlightPass headlights;
    // The cone image the projected headlights throw.
    HeadlightCone headlightCone;
    // The light view the shadow passes follow, updated by every frame update.
    ShadowLightView lightView;
    GroundcoverRenderer groundcover;
    // The collections the frame's groundcover job walks, kept for its draw; null until the
    // collation launches the job (each frame begin forgets them).
    const GroundcoverCollectionList* groundcoverCollections = nullptr;
    // The render interface draws into the frame's object lists while this is set.
    uint8_t renderInterfaceView = 1;
    // The groundcover job for the view: its culling matrix, eye, forward row and the side planes
    // (the first block of the eight-vector frustum form), over the world's collections.
    void SubmitGroundcover(const RenderCamera& camera, const KoMathVPU::Vector4 planes[8],
                           const GroundcoverCollectionList& collections);
    // With the render-interface view on: the render interface writes its draws for the view into
    // the object list set.
    void SubmitRenderInterface(RenderInterfaceModule* module, void* meshParticles,
                               FrameViewBlock* parameters);
    KeyLightSwitches keyLight;
    KeyLightHooks keyLightHooks;
    // The frame's dynamic lights and the light buffer pass that draws them, and the cameras and
    // key-light values the pass of each view reads.
    DynamicLightList lights;
    LightViewSet lightViews{};
};

// The renderer's one-time start-up: vocabulary, targets and programs, switches, tunables, the
// global sampler states and rasters. True when every object could be made.
bool InitGraphicsTechniques(GraphicsRenderer& renderer, const PresentSettings& settings, uint8_t flag,
                            CoreAllocator* allocator);
