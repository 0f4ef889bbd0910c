#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "core/math/vector.h"
#include "effects/environment/environment.h"
#include "graphics/sky_draw.h"
#include "effects/postfx/post_fx_state.h"
#include "graphics/collation_support.h"
#include "graphics/device_frame_passes.h"
#include "effects/dynamic_geometry_ring.h"
#include "effects/quon_context.h"
#include "graphics/global_frame_constants.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_list_collation.h"
#include "graphics/shadow_cameras.h"
#include "graphics/view_requests.h"
#include "player/graphics_parameter_block.h"
#include "render/device/raster.h"
#include "render/packets/render_camera.h"

class ConfigFile;
class StackArena;
class RenderInterfaceModule;
struct FrameViewBlock;

// The ids the collation found visible this frame, handed to the traffic module.
struct VisibleEntityList
{
    static constexpr uint32_t kCapacity = 128;
    uint32_t ids[kCapacity];
    uint32_t count;
};

// The graphics module's copy of the game clock: while frozen the module reads the snapshot
// instead of the live clock, so every reader of one sub-step sees the same time.
struct GraphicsClockSnapshot
{
    uint8_t frozen = 0;
    uint64_t current = 0;
    uint64_t previous = 0;
};

// ---- Inbox commands ---------------------------------------------------------------------------

enum GraphicsCommandId : uint32_t
{
    kPhotoRequest = 0,
    kImageRequest = 1,
    kTimeOfDayCommand = 2,
};

// A capture's status: the request-status record a photo command's status reference points at,
// then the picture the capture made. The requester sets state 1 before posting; the graphics
// module answers 3 (captured) or 4 (refused), with a result of 0.
struct GraphicsRequestStatus
{
    static constexpr uint32_t kPending = RequestStatus::kPending;
    static constexpr uint32_t kCaptured = RequestStatus::kDone;
    static constexpr uint32_t kRefused = 4;

    RequestStatus request;
    uint32_t width;
    uint32_t height;
    void* pixels;
    uint32_t byteCount;

    // The capture status a photo command's status reference heads.
    static GraphicsRequestStatus* Of(RequestStatus* status)
    {
        return reinterpret_cast<GraphicsRequestStatus*>(status);
    }
};
static_assert(offsetof(GraphicsRequestStatus, width) == 16 && offsetof(GraphicsRequestStatus, height) == 20);

constexpr uint32_t kPhotoTextBytes = 64;
struct PhotoRequest
{
    ModuleCommandHeader header;
    uint32_t fourBytePixels;
    uint32_t smallCapture;
    void* destination;
    uint32_t destinationSize;
    uint32_t zero;
    GraphicsRequestStatus* result;
    uint8_t zeroByte;
    // Copied with a bound of 64; not terminated when it fills all 64.
    char text[kPhotoTextBytes];
};

struct ImageRequest
{
    ModuleCommandHeader header;
    void* targetTexture;
    const void* sourcePixels;
    uint32_t bytesPerPixel;
    uint32_t width;
    uint32_t height;
    uint32_t sourcePitch;
};

struct TimeOfDayCommand
{
    ModuleCommandHeader header;
    float fromSeconds;
    float toSeconds;
    float rate; // seconds of day per second
    uint32_t flags;
    float extra;
};

// The graphics inbox; its header words are rewritten by every frame begin.
struct GraphicsInbox : ModuleCommandBufferStorage<16, 2048>
{
    const void* viewCounters = nullptr;
    uint32_t headerWords[2] = {};
};

// The inbox keeps room for 16 of the largest commands at their widened size.
static_assert(16 * RecordSlotBytes(sizeof(PhotoRequest)) <= GraphicsInbox::kDataBytes);
static_assert(sizeof(ImageRequest) <= sizeof(PhotoRequest) &&
              sizeof(TimeOfDayCommand) <= sizeof(PhotoRequest));

// Command 2 as the "SetTimeOfDay" script function builds it: from hours1 to hours2 over
// `minutes`; the five switches become flag bits 0..4.
TimeOfDayCommand MakeTimeOfDayCommand(float hours1, float hours2, float minutes, const bool switches[5]);
// Noon, standing still ("ResetTimeOfDayDefaults").
TimeOfDayCommand MakeTimeOfDayDefaults();

// ---- The records the module drives for other subsystems ----------------------------------------

// One staged step of a record another part of the game owns (environment, post-processing,
// shared resources): done at once unless a test holds it for some calls (-1: never done).
struct GraphicsStage
{
    int32_t pendingCalls = 0;
    uint32_t calls = 0;

    bool Step()
    {
        ++calls;
        if (pendingCalls == 0)
            return true;
        if (pendingCalls > 0)
            --pendingCalls;
        return false;
    }
};

// The environment's shared resources: an acquire list submitted once, waited on, restarted when
// it failed.
struct GraphicsSharedResources
{
    enum Status : uint32_t
    {
        kNone = 0,
        kPending = 2,
        kDone = 4,
        kFailed = 5,
    };
    uint32_t status = kNone;
    uint32_t submits = 0;
    // The status a submission ends in on the next poll (tests steer it).
    uint32_t nextResult = kDone;
    uint32_t pendingPolls = 0;

    void Submit()
    {
        ++submits;
        status = kPending;
    }
    void Poll()
    {
        if (status != kPending)
            return;
        if (pendingPolls > 0)
            --pendingPolls;
        else
            status = nextResult;
    }
};

// What the module reads of other modules each update and frame. The application points these
// at the camera, car and car-select records; a null entry means "not there".
struct GraphicsFrameSources
{
    // The camera module's override camera while its flag bit 5 is set.
    const KoMathVPU::Vector4* overrideCameraPosition = nullptr;
    // The local player's race car while it has a model, is active and held by the vehicle world.
    const KoMathVPU::Vector4* playerCarPosition = nullptr;
    const KoMathVPU::Vector4* playerCarVelocity = nullptr;
    // The car-select screen's display position while the screen shows.
    const KoMathVPU::Vector4* carSelectPosition = nullptr;
    bool carSelectShows = false;
    // The GameLogic module's override of the eye position.
    const KoMathVPU::Vector4* eyeOverride = nullptr;
    // The camera module's main and second output cameras.
    const RenderCamera* mainCamera = nullptr;
    const RenderCamera* secondCamera = nullptr;
    // The camera module's configuration byte, handed on to the light view.
    const uint8_t* cameraConfiguration = nullptr;
    // What the environment's clock and state read: the game logic's lighting mode (0 normal,
    // 1 or 2 a forced sun) and time-of-day freeze, and the camera module's clock flag of the
    // active player.
    const uint32_t* lightingMode = nullptr;
    const uint8_t* timeOfDayFreeze = nullptr;
    const uint8_t* playerClockFlag = nullptr;
    // What the post-processing update reads: the game logic's active definitions and binding
    // manager, and the camera module's nine effect reals (depth of field, motion blur, exposure,
    // fisheye).
    const ActivePostFxList* activePostFx = nullptr;
    const DovBinding::BindingManager* bindingManager = nullptr;
    const float* cameraEffects = nullptr;
    // The photo mode's six picture values while the Lumivistas camera is in use; false (and
    // nothing written) otherwise.
    bool (*photoModeValues)(float out[6]) = nullptr;
};

// One ground-sample ray of the wet-road reflection, as the scene module's query record lists it.
struct ReflectionProbeRay
{
    KoMathVPU::Vector4 start;
    KoMathVPU::Vector4 end;
    uint32_t filter; // 0xFFFF
    uint32_t kind;   // 2
    uint16_t ignore; // 0xFFFF
    uint16_t unused0;
    uint32_t zero;
    uint8_t priority; // 255
    uint8_t unused1[15];
};
static_assert(sizeof(ReflectionProbeRay) == 64);
static_assert(offsetof(ReflectionProbeRay, filter) == 32 && offsetof(ReflectionProbeRay, kind) == 36);
static_assert(offsetof(ReflectionProbeRay, ignore) == 40 && offsetof(ReflectionProbeRay, zero) == 44);
static_assert(offsetof(ReflectionProbeRay, priority) == 48);

constexpr uint32_t kReflectionProbeRays = 31;

// ---- The module ---------------------------------------------------------------------------------

// The game module that owns everything the frame's drawing needs: the renderer, the frame's
// cameras, the environment and post-processing it drives, and the frame's capture requests.
// True when width / height, compared in double, exceeds the single-precision 1.4333333, so an
// aspect of exactly 43 / 30 counts as wide.
bool IsWidescreenAspect(uint32_t width, uint32_t height);

class GraphicsModule
{
public:
    static constexpr const char* ModuleName = "Graphics";
    static constexpr uint32_t kRunning = 7;
    static constexpr float kNearEnvmap = 0.1f;
    static constexpr float kFarEnvmap = 100.0f;

    // Display members from the settings, the defaults of the frame state, the startup GPU pool.
    void Initialise();
    void Initialise(const ConfigFile* settings);

    // One stage per call until running; true once state 7 is reached.
    bool Prepare();
    // The text materials' load stepped once, until it has answered done.
    void StepTextMaterials();
    // The star field's load stepped once; true once it is in or can never be (the start goes
    // on without stars).
    bool StepStars();
    // Once per update sub-step while running.
    void Update();
    // The environment's frame values into environmentValues, at the eye.
    void TakeEnvironmentFrameValues(const KoMathVPU::Vector4& eye);
    // The frame's sky draw from the environment's frame values.
    void TakeSkyDrawInputs(const EnvironmentFrameParameters& p);
    // One stop stage per call; true only once every stage is done, so the runner's shutdown
    // chain waits while a stage still has requests in flight.
    bool Shutdown();
    void Release();

    void ProcessInbox();
    // The first graphics step of every frame, in every module state.
    void BeginGraphicsFrame(uint8_t deviceFrame);
    // The frame's first graphics step while running; `flag` set turns the scene switch off.
    void FrameUpdate(uint8_t flag);

    // The module's side of a device reset: release what lives in default-pool memory, reset the
    // device, take the display members from the presentation settings, re-create.
    void ResetGraphics();
    // Both geometry rings made where they are not yet; a refused ring stays unmade and its view
    // keeps the main geometry.
    void CreateGeometryRings();
    bool ApplyDisplaySettings(const ConfigFile& settings);
    // On: the current time becomes the previous one and the System game clock is read; in
    // every case frozen follows `on`.
    void SetClockSnapshot(bool on);

    // The render step, in the order the runner calls it. The scene's and the other modules'
    // render work runs between them; each step checks the frame phase it needs and moves it on.
    void PostRaceCarProbes();
    void PostViewFrustumTests(FrameViewBlock* view);
    // Every frame, running or not.
    void EnvironmentFrameStep(FrameViewBlock* view);
    void GatherFrustumResults();
    void PostTrafficProbes();
    void FinishCollation();
    // Every frame: the frame's drawing with the render-enabled flag (the device is ready), then
    // the frame scratch block goes back to the graphics stack arena.
    void Render(bool renderEnabled, RenderInterfaceModule* renderInterface, FrameViewBlock* view);
    // The frame's render parameters: the switches, with the environment cube and groundcover
    // needing switch 1 and the mirror the current screen's permission.
    FrameRenderParams BuildFrameRenderParams() const;
    // The render step's last graphics call: the frame's rings move on.
    void EndGraphicsRender()
    {
        Log("EndGraphicsRender");
        renderer.AdvanceFrameRings();
        renderer.groundcover.EndFrame();
    }

    // Accessors.
    bool IsRunning() const { return state == kRunning; }
    // True only on a frame's last update sub-step, the one whose results are drawn.
    bool IsClockPaused() const { return clockSnapshot.frozen != 0; }
    // The game always runs at high definition here.
    bool IsLowDefinition() const { return false; }
    float GetGameTimeOfDay() const { return environment.timeOfDay; }
    bool IsNight() const { return environment.state.isNight != 0; }
    EnvironmentState* GetEnvironmentState() { return &environment.state; }
    const EnvironmentState* GetEnvironmentState() const { return &environment.state; }
    // What the effects' frame begin reads of the environment and the camera record: the
    // light-switch factor. The environment's vector, float and byte and the camera record's
    // speed and floats stay zero until the environment's evaluation and the record exist.
    QuonFrameEnvironment GetEffectsFrameEnvironment() const
    {
        QuonFrameEnvironment e;
        e.lightSwitchFactor = environment.state.lightSwitchFactor;
        return e;
    }
    // What the particles' ambient colour is made of once the environment has loaded: its sky
    // lighting, looked up against the key light's direction. The frame has no fog colour or
    // colour adjustments of its own for them.
    QuonAmbientLighting GetEffectsAmbientLighting() const
    {
        QuonAmbientLighting a;
        if (environment.loadState == Environment::kLoadDone)
            a.irradiance = &environment.skyLighting;
        a.direction = environment.state.keyLightDirection;
        return a;
    }
    float GetEnvironmentValue() const { return environmentValue; }
    // Two bytes, both set while the environment-map pass runs.
    const uint8_t* GetEnvmapState() const { return envmapState; }
    float GetAspectRatio() const { return aspectRatio; }
    bool IsWidescreen() const { return widescreen != 0; }
    bool IsDisplayFlagClear() const { return displayFlag == 0; }
    bool GetEnvironmentFlag0() const { return (environment.timeFlags & 1u) != 0; }
    bool GetEnvironmentFlag1() const { return (environment.timeFlags & 2u) != 0; }
    void GetSceneVector(KoMathVPU::Vector4& out) const { out = sceneVector; }
    const RenderCamera* GetViewCamera() const { return &viewCamera; }
    const RenderCamera* GetMirrorCamera() const { return &mirrorCamera; }
    const RenderCamera* GetReflectionCamera() const { return &reflectionCamera; }
    const ShadowProjectionSettings* GetShadowState() const { return &shadowSettings; }
    // Game-clock microseconds since the time base: the frozen time while paused, else the clock.
    uint64_t GetGraphicsTime() const;
    void GetKeyLightDirection(KoMathVPU::Vector4& out) const { out = environment.state.keyLightDirection; }
    void GetExposureParameters(KoMathVPU::Vector4& camera, KoMathVPU::Vector4& exposure) const
    {
        environment.GetExposureParameters(camera, exposure);
    }
    // The second value of the environment's sky record.
    float GetSkyValue() const { return environmentValues.sky[1]; }
    KoMathVPU::Vector4 GetEnvironmentQuery(float a, float b) { return environment.Query(a, b); }
    // The largest motion-blur amount the post-processing hands the composite.
    float GetPostProcessState() const { return postFxState.motionBlurMax; }
    ShadowLightView* GetLightViewObject() { return &renderer.lightView; }
    uint32_t GetDevicePreset() const;
    // Detail levels by distance of the cars `carIds` (ids at or past 8 are skipped; slots of cars
    // not listed keep level 4), with level 0 only for the local player's car unless the game
    // shows the player's car view, and the forced level over all of them.
    void AssignCarDetailLevels(const KoMathVPU::Vector4& camera, float scale, float offset,
                               const uint32_t* carIds, uint32_t count, DetailLevelSlots& out) const;
    // The same into the main view's record.
    void AssignCarDetailLevelsForView(const KoMathVPU::Vector4& camera, float scale, float offset,
                                      const uint32_t* carIds, uint32_t count)
    {
        AssignCarDetailLevels(camera, scale, offset, carIds, count, viewCarDetailLevels);
    }
    // The distance rule alone for the characters, into their own record.
    void AssignCharacterDetailLevels(const KoMathVPU::Vector4& camera, float scale, float offset,
                                     const uint32_t* characterIds, uint32_t count);
    // The environment's light value at each car (0 for a car with no position) and at each
    // light position.
    void ComputeCarLightValues(const uint32_t* carIds, uint32_t carCount, float* carValues,
                               const KoMathVPU::Vector4* lightPositions, uint32_t lightCount,
                               float* lightValues);
    // Under the request table's busy bit: the request of every active entity with a model into
    // the slot's table, then the slot's frame request. Answers how many were posted; nothing for
    // a slot past the table.
    uint32_t PostEntityRequests(uint32_t slot, const EntityRequestSource* entities, uint32_t count);
    // The collation's grey ambient tinted by the fog at the reference distance.
    void ComputeFoggedAmbient(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& fogDistance,
                              const KoMathVPU::Vector4& colour) const;
    // The constants every draw of the frame shares, into the global render context, and the
    // values the later passes read, into `frame`.
    void SetGlobalFrameConstants(const KoMathVPU::Matrix44& firstView, const KoMathVPU::Matrix44& secondView,
                                 const KoMathVPU::Matrix44& cameraRows, float nearValue, float gameSeconds,
                                 float simulationSeconds, FrameConstants& frame,
                                 KoMathVPU::Vector4& scatteringOut, KoMathVPU::Vector4& layerFogOut,
                                 KoMathVPU::Vector4& fogColourOut, KoMathVPU::Vector4& keyLightColourOut);

    uint16_t displayWidth = 0;
    uint16_t displayHeight = 0;
    float aspectRatio = 0.0f;
    float reserved = 1.0f;
    uint8_t displayFlag = 1;
    uint8_t envmapState[2] = {};
    uint8_t widescreen = 0;
    uint16_t windowWidth = 0;
    uint16_t windowHeight = 0;
    GraphicsRenderer renderer;
    // The effects' immediate geometry: made with the core's device resources, advanced at every
    // frame begin, remade around a device reset. The first feeds view record 4.
    static constexpr uint32_t kGeometryRings = 2;
    DynamicGeometryRing geometryRings[kGeometryRings];
    uint32_t state = 0;
    uint64_t lastFrameStamp = 0;
    float frameSeconds = 0.0f;
    RenderCamera viewCamera{};
    // Until a camera setting feeds it: the switch that throws the motion blur's history away.
    uint8_t motionBlurReset = 0;
    RenderCamera mirrorCamera{};
    RenderCamera reflectionCamera{};
    KoMathVPU::Vector4 sceneVector{};
    float smoothingFactor = 0.85f;
    // The environment: its bundle, the clock and the evaluated state night lights read.
    Environment environment;
    // The environment value the world's alternate models follow; no part of the environment
    // sets it yet.
    float environmentValue = 0.0f;
    // The post-processing state: the POSTFX bundle's definitions, blended every frozen frame.
    PostFxState postFxState;
    // The frame's copy of its blended outputs, taken when the render lists are collated; the
    // frame's render parameters are built from it.
    PostFxOutputs postFxFrame{};
    // The colour cubes the frame's tint blends: the post-processing state's default cube and its
    // two blended choices, looked up by their ids with the frame's copy (no data: not loaded).
    TintTable tintCubes[3] = {};
    GraphicsSharedResources sharedResources;
    // Where the six environment-map cameras are aimed, and their projection.
    KoMathVPU::Vector4 envmapFocus{};
    float envmapNear = 0.0f;
    float envmapFar = 0.0f;
    EnvironmentCubeCameras envmapCameras;
    ShadowProjectionSettings shadowSettings;
    uint8_t focusFromVehicleWorld = 0;
    float lookAheadSeconds = 1.0f;
    uint8_t sceneSwitch = 0;
    uint8_t wetSwitch = 0;
    // The text materials have loaded (asked for every Prepare and frame until they have).
    uint8_t textMaterialsReady = 0;
    // The star field's load has finished, loaded or not.
    uint8_t starsSettled = 0;
    // The last environment update's inputs.
    float environmentStepSeconds = 0.0f;
    KoMathVPU::Vector4 environmentEye{};
    uint32_t framePhase = 0;
    PhotoRequest pendingPhoto{};
    uint8_t pendingPhotoPresent = 0;
    ImageRequest pendingImage{};
    uint8_t pendingImagePresent = 0;
    GraphicsClockSnapshot clockSnapshot;
    GraphicsFrameSources sources;
    // Counts of the release steps, for the release order and a release after a partial start.
    uint32_t releases = 0;
    RenderSwitches switches;
    uint32_t shadowSetting = 0;
    PostFxSettings postFxSettings;
    // The game's motion-blur setting, and the tint volume's switch (on unless a test turns it off).
    uint8_t motionBlurSwitch = 1;
    uint8_t tintSwitch = 1;
    // The game's depth-of-field setting.
    uint8_t depthOfFieldSwitch = 1;
    // The current UI screen's permission to show the mirror.
    uint8_t mirrorAllowed = 1;
    float fogCurve[4] = {2.7f, 8.0f, 0.0f, 1.0f};
    float furtherParameters[2] = {0.5f, 20.0f};
    // 4 x 4 ARGB cube, every face zero: the environment until one is drawn.
    KoRaster blackCube{};
    // Taken from the graphics stack arena by the collation for the frame's render.
    void* frameScratch = nullptr;
    StackArena* graphicsStackArena = nullptr;
    // The frame's passes: the device's unless a test puts its own.
    RenderFramePasses* framePasses = nullptr;
    DeviceFramePasses devicePasses{renderer};
    uint8_t foggedAmbientFlag = 1;
    // The frame's current object lists and frame constants (cleared by every frame begin), and
    // the three per-view effect records.
    RenderListSet* currentObjectLists = nullptr;
    FrameConstants* currentFrameConstants = nullptr;
    GraphicsParameterBlock effectRecords[3] = {};
    // The collation's per-entity light overrides and the rules of the car detail levels.
    LightOverrideTables lightOverrides;
    DetailLevelRules detailRules;
    // Where the race cars and characters stand, their detail levels for the main view, and the
    // render interface's entity requests.
    EntityPositionTable raceCarPositions;
    EntityPositionTable characterPositions;
    DetailLevelSlots viewCarDetailLevels;
    DetailLevelSlots characterDetailLevels;
    EntityRequestSlots entityRequests;
    // The frame's requests to the scene module: where probes come from, the shadow views, the
    // environment-map cameras and face flags, the cascade switch and the reflection plane.
    ViewRequestSources requestSources;
    ShadowViews shadowViews;
    uint8_t envmapFaceFlags[6] = {};
    uint8_t cascadeSwitch = 0;
    ReflectionPlaneState reflectionPlane;
    // The environment's values of the frame (lighting, fog, exposure, sky, irradiance).
    EnvironmentFrameValues environmentValues;
    // The sky the environment gives the frame's sky draws, handed to the device passes while it
    // has its material and cloud layers (Environment::GetFrameParameters, TakeEnvironmentFrameValues).
    SkyDrawInputs skyDraw;
    // The frame's message stream the override tables are read from.
    const uint8_t* frameMessages = nullptr;
    uint32_t frameMessageBytes = 0;
    // The render-list collation's frame blocks, stream position and submitters
    // (graphics/render_list_collation.cpp).
    RenderListCollation collation;

private:
    void Log(const char* operation, uint64_t argument = 0) const;
    void SetBusy(bool on);
    void PostReflectionProbes();
    void CreateBlackCube();
    void PlaceReflectionCamera();
};

void BeginGraphicsFrame(bool deviceUsable);

// The graphics layer's pointer to the graphics module's renderer.
void SetGraphicsLayerPointer(void* renderer);
void* GetGraphicsLayerPointer();
