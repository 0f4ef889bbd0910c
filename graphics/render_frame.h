#pragma once
#include <cstdint>

#include "core/jobs/job_manager.h"
#include "core/math/vector.h"
#include "graphics/frame_capture.h"
#include "graphics/post_fx_inputs.h"

struct FrameViewBlock;

// The graphics module's draw of one frame: a fixed sequence of passes over the three views' slots
// (object lists, the collated world lists and the effects lists), each world slot drawn right
// after waiting for the job that fills it. The neighbour passes keep their own inner working and
// are reached through RenderFramePasses; this file fixes their order, their conditions and the
// slots and constants between them.

constexpr uint32_t kFrameScratchBytes = 225280;
constexpr uint32_t kRenderSwitchCount = 15;
constexpr uint32_t kChunkedPrepassPackets = 2048;

struct RendererOptions
{
    uint8_t depthPrepass = 1;
    uint8_t slot55Prepass = 0;
    uint8_t auxiliaryGeometry = 1;
    uint8_t slot49 = 1;
    uint8_t forward = 1;
    uint8_t sky = 1;
    uint8_t slot43 = 1;
    uint8_t slot50 = 1;
    uint8_t decals = 1;
    uint8_t blobShadows = 1;
    uint8_t effects = 1;
    uint8_t overlayLists = 1;
    uint8_t postProcessMaster = 1;
    uint8_t uiPass = 1;
    uint8_t groundcover = 1;
    uint8_t cubeFaceCopy = 1;
    uint8_t specularFilter = 1;
    uint8_t secondFilter = 1;
    float secondFilterStrength = 0.11f;
    // Slots 49, 51/53, 50, 52/54 and 43.
    uint8_t chunkedPrepass[5] = {};
    uint8_t farPlaneOverride = 1;
    float farPlaneValue = 200.0f;
    uint8_t debugDisplay = 0;
    uint32_t debugMode = 0;
    uint8_t finalCopy = 0;
    uint8_t screenFilter = 0;
};
enum ChunkedPrepassSlot : uint32_t
{
    kChunked49 = 0,
    kChunked51And53 = 1,
    kChunked50 = 2,
    kChunked52And54 = 3,
    kChunked43 = 4,
};

// Switch 0 shadow maps, 1 and 2 the mirror, 3 the mirror overlay, 4 the wet-road reflection,
// 5 the reflection overlay, 6 the environment cube, 7 scene geometry, 8 groundcover, 10 the
// reflection's forward slots, 12 the main view's slots 49 and 50.
struct RenderSwitches
{
    uint8_t on[kRenderSwitchCount] = {0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    // The construction defaults: switch 0 follows the configuration's shadow setting.
    void SetDefaults(uint32_t shadowSetting);
};

struct RenderExecutorState
{
    uint32_t mode = 0; // 0 normal, 1 depth only, 2 re-draw over the prepass depth
    uint8_t supportsPrepass = 0;
    uint8_t depthPrepass = 0;
    KoMathVPU::Vector4 farPlane{};
    uint32_t frameCounters = 0;
};

enum class FrameView : uint32_t
{
    ObjectListView = 0,
    WorldView = 1,
    EffectsView = 2,
};

// The neighbour passes the frame calls, in the order of the sequence.
enum class FramePass : uint32_t
{
    FrameBegin,
    SkyUpdate,
    EffectsPass,
    BindGlobalSamplersAndFog,
    BindShadowMap,
    CubeFacePass,
    CubeFaceCopy,
    SkyCubeFace,
    CascadeSetUp,
    SpecularFilter,
    SecondFilter,
    Groundcover,
    PublishLights,
    RearViewMirror,
    PlanarReflection,
    EffectsDraw,
    MainDepthSetUp,
    GBufferSetUp,
    SkyReflection,
    LightingSetUp,
    SkyDraw,
    DeferredKeyLight,
    RebindGBuffer,
    ClearTarget,
    Composite,
    BlobShadows,
    OverlayLists,
    MirrorOverlay,
    ReflectionOverlay,
    BindOverlayTarget,
    HeadlightMask,
    HeadlightDrawSetUp,
    BindSecondOutput,
    HeadlightPass,
    CopyPostToSecond,
    UICamera,
    PostSetUp,
    PostChain,
    EndOfPost,
    BindOutput,
    ScreenFilter,
    OverlayDrawer,
    DebugQuad,
    FinalCopy,
    ApplyStateCaches,
    ResetStateLocks,
    Present,
};

// What the frame asks of the device layer, the executor and the neighbour passes.
class RenderFramePasses
{
public:
    virtual void WaitCollate(uint32_t entry) = 0;
    virtual void WaitAllCollate() = 0;
    // The index to continue from, or -1 when the slot is finished.
    virtual int32_t DrawSlot(FrameView view, uint32_t slot, uint32_t first, int32_t count) = 0;
    virtual int32_t DrawSlotDepthOnly(uint32_t slot, uint32_t first, int32_t count) = 0;
    virtual void BeginDepthPrepass() = 0;
    virtual void EndDepthPrepass() = 0;
    virtual void BeginDepthEqualPass() = 0;
    virtual void EndPass() = 0;
    // `argument` is the face, cascade, camera, mode or flag the pass works on. LightingSetUp
    // answers whether the view is lit.
    virtual bool Pass(FramePass pass, uint32_t argument) = 0;
    virtual void SetConstant(const char* name, const KoMathVPU::Vector4& value) = 0;
    virtual void SetSrgbRead(bool on) = 0;
    virtual void SetAlphaWriteSuppressed(bool on) = 0;
    virtual void SetStencilOverride(bool on, uint32_t reference) = 0;
    virtual bool HasReadableDepthTexture() = 0;
    virtual bool HasPagePostFx() = 0;
    virtual CapturePasses CaptureOperations() = 0;

protected:
    ~RenderFramePasses() = default;
};

// What the frame reads of the view settings.
struct RenderFrameView
{
    uint8_t worldDraw = 1;
    uint8_t mainPathDisable = 0;
    uint8_t sceneView = 1;
    uint8_t faceUpdate[6] = {};
    const RasterWriteRequest* rasterWrite = nullptr;
    const FrameCaptureRequest* capture = nullptr;
    StillImageReference stillImage;
    int32_t colourOffsets[2] = {};
    float timeStep = 0.0f;
};

struct FrameRenderParams
{
    const PostFxSettings* settings = nullptr;
    uint8_t switches[kRenderSwitchCount] = {};
    PostFxFrameParams postFx;
    PostFxPage page;
    uint32_t shadowSetting = 0;
    uint8_t configurationFlag = 0;
    float exposure = 1.0f;
    // The composite's camera motion blur: the game's motion-blur switch and the post-processing
    // state's amounts; the photo mode's brightness and contrast, added to the frame's.
    uint8_t motionBlurOn = 0;
    float motionBlurMin = 0.0f;
    float motionBlurMax = 0.0f;
    float photoBrightness = 0.0f;
    float photoContrast = 0.0f;
};

// The main camera's planes as the tone-mapping constant takes them: r = (n + f) / f x 0.9,
// (1 / r, n / r, -1 / n, r / n).
KoMathVPU::Vector4 HdrToneMapping(float nearPlane, float farPlane);
// The debug display's technique for modes 0 to 7; null for 8 or more.
const char* DebugDisplayTechnique(uint32_t mode);

// The chain's per-frame arguments from the frame's inputs: the still image replaces the scene and
// the colour-cube inputs, neutral at (-0.5, 0.5), become brightness and contrast, neutral at 0 and 1.
struct PostFxRenderCall
{
    const KoRaster* overrideSource = nullptr;
    float brightness = 0.0f;
    float contrast = 1.0f;
    bool stencilMask = false;
    bool motionBlurOn = false;
    float motionBlurMin = 0.0f;
    float motionBlurMax = 0.0f;
};
PostFxRenderCall MapPostFxChainCall(const PostFxChainCall& call);

// The frame's state the renderer keeps between frames.
struct RenderFrameState
{
    RendererOptions options;
    RenderExecutorState executor;
    FrameCaptureState capture;
    PostFxRenderer postFx;
    PostFxFrameValues postFxFrame;
    PostFxRendererInputs postFxInputs;
    // What the post-processing pass hands the chain this frame.
    PostFxRenderCall postFxCall;
    KoMathVPU::Matrix44 mainProjection{};
    float mainNear = 0.1f;
    float mainFar = 1000.0f;
    uint32_t outputWidth = 1280;
    uint32_t outputHeight = 720;
    uint8_t collateJobsEnabled = 1;
    uint8_t frameInProgress = 0;
    // This frame's scene-geometry switch and forward switch (10), for the auxiliary views.
    uint8_t sceneGeometry = 0;
    uint8_t forwardSwitch = 0;
    uint32_t frames = 0;
};

void RenderFrame(RenderFrameState& state, RenderFramePasses& passes, bool renderEnabled, bool moduleRunning,
                 const RenderFrameView& view, const FrameRenderParams& params);
