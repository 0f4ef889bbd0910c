#include "graphics/graphics_module.h"

#include "app/memory/renderer_allocator.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "collision/volumes/scene_queries.h"
#include "core/memory/default_allocator.h"
#include "core/memory/stack_arena.h"
#include "effects/text/string_renderer.h"
#include "graphics/collation_support.h"
#include "graphics/frame_view_block.h"
#include "graphics/graphics_device_start.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_interface_module.h"
#include "graphics/render_target_table.h"
#include "player/system_module.h"
#include "render/device/device.h"
#include "render/device/raster.h"
#include "render/resources/gpu_pool_configuration.h"
#include "render/resources/gpu_resource_pool.h"
#include "resource/binding/text_binding_readers.h"

#include <cmath>
#include <cstring>

using KoMathVPU::Vector4;

namespace
{
void* g_graphicsLayer = nullptr;

// The heat haze the module hands the post-processing each frame: the road shimmers from 25 m
// ahead, to its strength of 0.2 (a shift of up to 2.4 pixels) at 100 m, through noise spread
// one and a half times across the screen, so that the far edges waver rather than break up; a
// ramp offset of 0.5 and scale of 2 lay its band over the horizon, and it rises a quarter of the
// noise a second. The depth values are the state's own start: focus at 1 m, no aperture.
const Vector4 kHeatHazeSettings[2] = {{100.0f, 0.2f, 1.5f, 25.0f}, {0.5f, 2.0f, 0.0f, 0.25f}};
const Vector4 kPostFxDepthSettings{1.0f, 0.0f, 0.0f, 0.0f};

SystemModule* FindSystem()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

Vector4 Add(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

Vector4 Scale(const Vector4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}

Vector4 Point(const Vector4& a)
{
    return {a.x, a.y, a.z, 1.0f};
}
} // namespace

TimeOfDayCommand MakeTimeOfDayCommand(float hours1, float hours2, float minutes, const bool switches[5])
{
    TimeOfDayCommand c{};
    c.header.id = kTimeOfDayCommand;
    c.fromSeconds = hours1 * 3600.0f;
    c.toSeconds = hours2 * 3600.0f;
    const float duration = minutes * 60.0f;
    if (duration > 0.0f)
    {
        float span = c.toSeconds - c.fromSeconds;
        if (span <= 0.0f)
            span += 86400.0f;
        c.rate = span / duration;
    }
    else
    {
        c.toSeconds = c.fromSeconds;
        c.rate = 0.0f;
    }
    for (uint32_t i = 0; i < 5; ++i)
        if (switches[i])
            c.flags |= 1u << i;
    return c;
}

bool IsWidescreenAspect(uint32_t width, uint32_t height)
{
    return height != 0 && double(width) / double(height) > double(1.4333333f);
}

TimeOfDayCommand MakeTimeOfDayDefaults()
{
    TimeOfDayCommand c{};
    c.header.id = kTimeOfDayCommand;
    c.fromSeconds = 43200.0f;
    c.toSeconds = 43200.0f;
    return c;
}

void GraphicsModule::Log(const char* operation, uint64_t argument) const
{
    ModuleCallLog::Record(ModuleName, operation, argument);
}

void GraphicsModule::SetBusy(bool on)
{
    ModuleDirectory& d = GetModuleDirectory();
    ModuleHandle* handle = d.GetHandle(HandleSlot::Graphics);
    ModuleCommandBuffer* inbox = d.GetInbox(InboxSlot::Graphics);
    if (handle != nullptr)
        handle->flags =
            on ? uint8_t(handle->flags | ModuleHandle::kBusy) : uint8_t(handle->flags & ~ModuleHandle::kBusy);
    if (inbox != nullptr)
        inbox->flags = on ? uint8_t(inbox->flags | ModuleCommandBuffer::kDraining)
                          : uint8_t(inbox->flags & ~ModuleCommandBuffer::kDraining);
}

void GraphicsModule::Initialise()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    Initialise(system != nullptr ? system->GetGameConfig() : nullptr);
}

// The environment's resources are the renderer's textures.
static_assert(kEnvironmentResourceTable == kTextureTable);

namespace
{
// The renderer's allocator, or the process's default one before the arenas give it one.
CoreAllocator* RendererAllocator()
{
    CoreAllocator* allocator = GetRendererAllocator();
    return allocator != nullptr ? allocator : ko::core::GetDefaultAllocator();
}
} // namespace

void GraphicsModule::Initialise(const ConfigFile* settings)
{
    Log("Initialise");
    const uint32_t width = settings != nullptr ? uint32_t(settings->width) : 0;
    const uint32_t height = settings != nullptr ? uint32_t(settings->height) : 0;
    displayWidth = windowWidth = uint16_t(width);
    displayHeight = windowHeight = uint16_t(height);
    aspectRatio = height != 0 ? float(width) / float(height) : 0.0f;
    widescreen = IsWidescreenAspect(width, height) ? 1 : 0;
    reserved = 1.0f;
    displayFlag = 1;
    focusFromVehicleWorld = 0;
    lookAheadSeconds = 1.0f;
    smoothingFactor = 0.85f;
    clockSnapshot = GraphicsClockSnapshot();
    environment.Construct(RendererAllocator());
    postFxState.Initialise();
    lastFrameStamp = 0;
    frameSeconds = 0.0f;
    pendingPhotoPresent = 0;
    pendingImagePresent = 0;
    envmapCameras.Construct();
    shadowSettings = ShadowProjectionSettings();
    shadowSetting =
        settings != nullptr && settings->shadowMapLevel > 0 ? uint32_t(settings->shadowMapLevel) : 0;
    switches.SetDefaults(shadowSetting);
    // The cascades are asked of the scene and collated while the settings choose a shadow map.
    cascadeSwitch = settings != nullptr && settings->shadowMapLevel != 0 ? 1 : 0;
    motionBlurSwitch = settings == nullptr || settings->motionBlur ? 1 : 0;
    depthOfFieldSwitch = settings == nullptr || settings->depthOfField ? 1 : 0;
    frameScratch = nullptr;
    CreateBlackCube();
    // The binding texts print a texture's size from its raster.
    DovBinding::SetRasterSizeQuery(RasterSizeOf);
    // The post-processing's tint volumes and its blend job.
    if (GetGraphicsDevice() != nullptr && renderer.renderFrame.postFx.enabled == 0)
        renderer.renderFrame.postFx.Initialise(RendererAllocator());
    InitializeStartupGpuResourcePool(settings != nullptr && settings->hiResTextures);
    if (!renderer.started)
        InitGraphicsTechniques(renderer, GetDeviceGlobals().active, 0, RendererAllocator());
    collation.lightList = &renderer.lights;
}

bool GraphicsModule::Prepare()
{
    Log("Prepare", state);
    SetBusy(true);
    bool done = false;
    switch (state)
    {
    case 0:
    case 1:
        state = 1;
        sceneVector = Vector4{};
        state = 2;
        [[fallthrough]];
    case 2:
        if (!renderer.LoadCore(RendererAllocator()))
            break;
        CreateGeometryRings();
        state = 3;
        [[fallthrough]];
    case 3:
        // Text draws nothing until its materials are in; a world without them still starts.
        StepTextMaterials();
        if (!StepStars())
            break;
        if (!environment.Load())
            break;
        state = 4;
        [[fallthrough]];
    case 4:
        envmapNear = kNearEnvmap;
        envmapFar = kFarEnvmap;
        envmapCameras.Prepare(kNearEnvmap, kFarEnvmap);
        framePhase = 0;
        state = 5;
        [[fallthrough]];
    case 5:
        if (!postFxState.LoadBundle())
            break;
        state = 6;
        [[fallthrough]];
    case 6:
        if (sharedResources.status == GraphicsSharedResources::kNone ||
            sharedResources.status == GraphicsSharedResources::kFailed)
        {
            sharedResources.Submit();
            break;
        }
        sharedResources.Poll();
        if (sharedResources.status != GraphicsSharedResources::kDone)
        {
            if (sharedResources.status == GraphicsSharedResources::kFailed)
                sharedResources.Submit();
            break;
        }
        state = kRunning;
        [[fallthrough]];
    case kRunning:
        done = true;
        break;
    default:
        break;
    }
    SetBusy(false);
    return done;
}

void GraphicsModule::StepTextMaterials()
{
    if (textMaterialsReady == 0 && StringRenderer::LoadMaterials())
        textMaterialsReady = 1;
}

bool GraphicsModule::StepStars()
{
    StarField& stars = renderer.sky.stars;
    if (starsSettled == 0 && (stars.Load() || stars.Failed()))
        starsSettled = 1;
    return starsSettled != 0;
}

void GraphicsModule::ProcessInbox()
{
    ModuleDirectory& d = GetModuleDirectory();
    ModuleCommandBuffer* inbox = d.GetInbox(InboxSlot::Graphics);
    ModuleHandle* handle = d.GetHandle(HandleSlot::Graphics);
    if (inbox == nullptr)
        return;
    uint8_t ownFlags = 0;
    uint32_t photos = 0, images = 0;
    auto refuse = [](const ModuleCommandHeader& header)
    {
        if (header.status != nullptr)
        {
            header.status->state = GraphicsRequestStatus::kRefused;
            header.status->result = 0;
        }
    };
    inbox->Drain(handle != nullptr ? handle->flags : ownFlags,
                 [&](uint32_t id, const void* data, uint32_t size)
                 {
                     switch (id)
                     {
                     case kPhotoRequest:
                         if (size < sizeof(PhotoRequest))
                             return;
                         if (photos++ == 0)
                         {
                             std::memcpy(&pendingPhoto, data, sizeof pendingPhoto);
                             pendingPhotoPresent = 1;
                         }
                         else
                             refuse(static_cast<const PhotoRequest*>(data)->header);
                         break;
                     case kImageRequest:
                         if (size < sizeof(ImageRequest))
                             return;
                         if (images++ == 0)
                         {
                             std::memcpy(&pendingImage, data, sizeof pendingImage);
                             pendingImagePresent = 1;
                         }
                         else
                             refuse(static_cast<const ImageRequest*>(data)->header);
                         break;
                     case kTimeOfDayCommand:
                     {
                         if (size < sizeof(TimeOfDayCommand))
                             return;
                         const auto* c = static_cast<const TimeOfDayCommand*>(data);
                         environment.SetTimeOfDay(c->fromSeconds, c->toSeconds, c->rate, c->flags, c->extra);
                         break;
                     }
                     default:
                         break;
                     }
                 });
    // Drain cleared the busy bit; the update still holds it.
    SetBusy(true);
}

void GraphicsModule::Update()
{
    Log("Update");
    SetBusy(true);
    framePhase = 1;
    ProcessInbox();

    float step = 0.0f;
    if (const SystemModule* system = FindSystem(); system != nullptr)
    {
        const GameClock& clock = system->simClock;
        if (clock.running)
            step = clock.step * clock.scale;
    }

    // First match wins.
    Vector4 focus{};
    if (sources.overrideCameraPosition != nullptr)
        focus = Point(*sources.overrideCameraPosition);
    else if (sources.playerCarPosition != nullptr)
    {
        const Vector4 velocity =
            sources.playerCarVelocity != nullptr ? *sources.playerCarVelocity : Vector4{};
        focus = Point(Add(*sources.playerCarPosition, Scale(velocity, lookAheadSeconds)));
    }
    else if (sources.carSelectShows && sources.carSelectPosition != nullptr)
        focus = Point(Add(*sources.carSelectPosition, Vector4{0.0f, lookAheadSeconds, 0.0f, 0.0f}));
    envmapFocus = focus;
    envmapCameras.Update(focus);

    Vector4 eye = viewCamera.cameraToWorld.rows[3];
    if (sources.eyeOverride != nullptr)
        eye = *sources.eyeOverride;
    environmentStepSeconds = step;
    environmentEye = eye;
    EnvironmentClockInputs clockInputs;
    clockInputs.timeOfDayFreeze = sources.timeOfDayFreeze != nullptr ? *sources.timeOfDayFreeze : 0;
    clockInputs.playerClockFlag = sources.playerClockFlag != nullptr ? *sources.playerClockFlag : 0;
    clockInputs.focus = focus;
    // The regions ease as the eye moves, except on the car-select screen.
    environment.Update(step, eye, clockInputs, !sources.carSelectShows,
                       sources.lightingMode != nullptr ? *sources.lightingMode : 0);
    TakeEnvironmentFrameValues(eye);
    PostFxUpdateInputs postFxInputs;
    CameraPostFxValues cameraPostFx;
    if (sources.cameraEffects != nullptr)
    {
        // The camera's effect reals: three of depth of field, world and vehicle motion blur, the
        // exposure bias, then the fisheye triple.
        std::memcpy(cameraPostFx.depthOfField, sources.cameraEffects, sizeof cameraPostFx.depthOfField);
        cameraPostFx.motionBlurMax = sources.cameraEffects[3];
        cameraPostFx.motionBlurMin = sources.cameraEffects[4];
        std::memcpy(cameraPostFx.fisheye, sources.cameraEffects + 6, sizeof cameraPostFx.fisheye);
        postFxInputs.camera = &cameraPostFx;
        environment.cameraExposureOffset = sources.cameraEffects[5];
    }
    postFxInputs.activeList = sources.activePostFx;
    postFxInputs.photoModeActive = sources.photoModeValues != nullptr && sources.photoModeValues(postFxInputs.photoValues);
    postFxState.bindingManager = sources.bindingManager;
    postFxState.Tick(step, IsClockPaused(), postFxInputs);
    // The module's own heat haze and depth values, blended with the next update.
    postFxState.SetHazeSettings(kHeatHazeSettings[0], kHeatHazeSettings[1]);
    postFxState.SetDepthSettings(kPostFxDepthSettings);

    // The shadow switch follows the configuration when it changes; the wet-road reflection
    // needs the environment's wet flag and switch 1, or the car-select screen.
    if (SystemModule* system = FindSystem(); system != nullptr && system->GetGameConfig() != nullptr)
    {
        const int32_t level = system->GetGameConfig()->shadowMapLevel;
        const uint32_t setting = level > 0 ? uint32_t(level) : 0;
        if (setting != shadowSetting)
        {
            shadowSetting = setting;
            switches.on[0] = setting != 0 ? 1 : 0;
        }
        cascadeSwitch = level != 0 ? 1 : 0;
    }
    switches.on[4] =
        ((environment.timeFlags & 1u) != 0 && switches.on[1] != 0) || sources.carSelectShows ? 1
                                                                                                         : 0;
    SetBusy(false);
}

void GraphicsModule::TakeEnvironmentFrameValues(const Vector4& eye)
{
    if (environment.loadState != Environment::kLoadDone)
        return;
    EnvironmentFrameParameters p;
    p.camera = eye;
    environment.GetFrameParameters(p);
    // Until the environment has blended settings (no environment data, or no region under the
    // view yet) the frame keeps its start values.
    if (environment.settingsBlended == 0)
        return;
    EnvironmentFrameValues& v = environmentValues;
    v.keyLightDirection = environment.state.keyLightDirection;
    v.keyLightColour = p.keyLightColour;
    v.fogColour = p.colour[1];
    v.scattering = p.scattering[0];
    v.secondFog = p.scattering[1];
    v.layerFog = p.layerFog;
    v.whiteLevel = p.whiteLevel;
    v.exposureDivisor = p.inverseExposureScale;
    environment.GetCloudShadowParameters(v.projectedShadow);
    std::memcpy(v.sky, environment.GetWetness(), sizeof v.sky);
    PackIrradianceConstants(environment.skyLighting, v.irradiance);
    TakeSkyDrawInputs(p);
}

namespace
{
const KoRaster* SkyRasterOf(const DovResource::THandle& handle)
{
    const uint8_t* data = handle.GetData();
    if (data == nullptr || handle.GetBytes() < sizeof(KoRaster) || reinterpret_cast<uintptr_t>(data) % alignof(KoRaster) != 0)
        return nullptr;
    return reinterpret_cast<const KoRaster*>(data);
}
} // namespace

void GraphicsModule::TakeSkyDrawInputs(const EnvironmentFrameParameters& p)
{
    // The sky's constants from the frame's values: the zenith colour (value 3) as the scale the
    // dome lifts the horizon towards, value 36 as its ranges, the four layers' pairs (full
    // resolution as the first set, low resolution as the second) scrolled by the wind's offset
    // (value 11) and turned by the wind's direction, values 12 to 14 as the cloud parameters and
    // texture scale, the key light's colour as the sun's, the horizon and fog colours (values 1
    // and 2) as the clouds' two colours; the stars take the night's intensity (value 18) and the
    // exposure white level (value 16), and stand about the sun's direction.
    SkyDrawInputs& s = skyDraw;
    s = SkyDrawInputs{};
    s.material = renderer.GlobalMaterial(kResourceNewSky);
    for (uint32_t i = 0; i < 4; ++i)
    {
        s.cloudLayers[0][i] = SkyRasterOf(p.cloudTextures[i].full);
        s.cloudLayers[1][i] = SkyRasterOf(p.cloudTextures[i].low);
        s.cloudScroll[i] = p.cloudOffset;
    }
    s.secondaryCloud = SkyRasterOf(environment.dayCloudTexture);
    s.skyScale = p.colour[2];
    s.domeRanges = p.value36;
    s.cloudRotationDegrees = environment.windDirection;
    s.cloudParams = p.spread[0];
    s.cloudParams2 = p.spread[1];
    s.textureScaleAndOffsets = p.spread[2];
    const Vector4& k = environment.state.keyLightDirection;
    s.keyLightDirAndXZLength = Vector4{k.x, k.y, k.z, std::sqrt(k.x * k.x + k.z * k.z)};
    s.sunColour = p.keyLightColour;
    s.baseCloudColour = p.colour[0];
    s.secondaryCloudColour = p.colour[1];
    s.celestialBrightness = p.starIntensity;
    s.starBrightness = p.whiteLevel;
    s.sunDirection = environment.state.sunDirection;
    bool layersIn = s.material != nullptr;
    for (uint32_t i = 0; i < 4; ++i)
        layersIn = layersIn && s.cloudLayers[0][i] != nullptr;
    devicePasses.skyInputs = layersIn ? &skyDraw : nullptr;
}

void GraphicsModule::FrameUpdate(uint8_t flag)
{
    Log("FrameUpdate", flag);
    SetBusy(true);
    framePhase = 2;
    const SystemModule* system = FindSystem();
    const uint64_t now = system != nullptr ? system->simClock.timeUs : 0;
    if (lastFrameStamp == 0)
        lastFrameStamp = now;
    frameSeconds = float(double(now - lastFrameStamp) / 1000000.0);
    lastFrameStamp = now;

    if (sources.mainCamera != nullptr)
        viewCamera = *sources.mainCamera;
    if (sources.secondCamera != nullptr)
        mirrorCamera = *sources.secondCamera;

    currentObjectLists = &renderer.objectLists;
    currentFrameConstants = &renderer.frame.constants;

    ModuleHandle* resourceHandle = GetModuleDirectory().GetHandle(HandleSlot::Resource);
    renderer.LoadLate(resourceHandle != nullptr && resourceHandle->module != nullptr);
    StepTextMaterials();

    // The light view follows the camera's motion while motion blur runs: the blended block's
    // switch or the photo mode's.
    const uint8_t followMotion =
        postFxState.outputs.motionBlur.enabled || postFxState.photoMotionBlur || postFxState.photoModeActive ? 1 : 0;
    renderer.lightView.Update(viewCamera, viewCamera.view, frameSeconds, followMotion, 0,
                              sources.cameraConfiguration != nullptr ? *sources.cameraConfiguration : 0);

    // The camera history of the motion blur: a paused clock holds the blur on the last motion.
    // The post-processing state's switch or the photo mode's picks the plain blur.
    const uint32_t blurMode = postFxState.outputs.motionBlur.enabled || postFxState.photoMotionBlur
                                  ? kMotionBlurPlain
                                  : kMotionBlurWithHeatHaze;
    renderer.renderFrame.postFx.motionBlur.Update(viewCamera.cameraToWorld, viewCamera.projection,
                                                  IsClockPaused() ? 0.0f : frameSeconds, blurMode,
                                                  motionBlurReset != 0);

    sceneSwitch = flag == 0 ? 1 : 0;
    wetSwitch =
        ((environment.timeFlags & 1u) != 0 && sceneSwitch != 0) || sources.carSelectShows ? 1 : 0;
    SetBusy(false);
    if (wetSwitch != 0)
        PostReflectionProbes();
}

void GraphicsModule::PostReflectionProbes()
{
    // The rays go into the scene's nearest-hit list with the ground probes, whose hits come back
    // in the next frame's results for the reflection plane.
    VX::Scene::SceneQueryBuffer* queries = SceneRequestBuffer(requestSources);
    if (queries == nullptr)
        return;
    VX::Scene::SetBusy(&queries->state);
    const Vector4 car = sources.playerCarPosition != nullptr ? Point(*sources.playerCarPosition) : Vector4{};
    auto append = [queries](const Vector4& start)
    {
        ReflectionProbeRay ray{};
        ray.start = start;
        ray.end = Vector4{start.x, start.y - 10.0f, start.z, start.w};
        ray.filter = 0xFFFF;
        ray.kind = 2;
        ray.ignore = 0xFFFF;
        ray.zero = 0;
        ray.priority = 255;
        PostProbeRay(ray, *queries);
    };
    const Vector4 up{0.0f, 2.0f, 0.0f, 0.0f};
    append(Add(car, up));
    const Vector4 c = viewCamera.cameraToWorld.rows[3];
    const Vector4 side = viewCamera.cameraToWorld.rows[0];
    const Vector4 toCar{car.x - c.x, car.y - c.y, car.z - c.z, car.w - c.w};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 3; ++j)
        {
            Vector4 start = Add(Add(c, Scale(toCar, float(i) * 0.11111111f)), up);
            start = Add(start, Scale(side, float(-2 + 2 * j)));
            append(start);
        }
    VX::Scene::ClearBusy(&queries->state);
}

bool GraphicsModule::Shutdown()
{
    Log("Shutdown");
    switch (state)
    {
    case 7:
    case 6:
    case 5:
        state = 5;
        postFxState.ResetBundleRoot();
        state = 4;
        [[fallthrough]];
    case 4:
        state = 3;
        [[fallthrough]];
    case 3:
        environment.Release();
        state = 2;
        [[fallthrough]];
    case 2:
        for (DynamicGeometryRing& ring : geometryRings)
            ring.Destroy(RendererAllocator());
        if (!renderer.UnloadCore())
            return false;
        state = 0;
        [[fallthrough]];
    default:
        state = 0;
        return true;
    }
}

void GraphicsModule::Release()
{
    Log("Release");
    for (DynamicGeometryRing& ring : geometryRings)
        ring.Destroy(RendererAllocator());
    renderer.renderFrame.postFx.Release();
    envmapCameras.Release();
    blackCube.Release();
    renderer.Release(RendererAllocator());
    GetGpuResourcePool().Shutdown();
    // The text materials' handles name this lifetime's resources: the next start asks for them
    // afresh (an acquire still out is left to its answer).
    if (StringRenderer::MaterialList().state != Contract::StateWaiting)
        StringRenderer::ResetMaterials();
    ++releases;
}

void GraphicsModule::ResetGraphics()
{
    Log("ResetGraphics");
    CoreAllocator* allocator = RendererAllocator();
    renderer.ReleaseForReset(allocator);
    for (DynamicGeometryRing& ring : geometryRings)
        ring.OnDeviceLost(allocator);
    ResetDevice();
    const PresentSettings& p = GetDeviceGlobals().active;
    displayWidth = uint16_t(p.width);
    displayHeight = uint16_t(p.height);
    windowWidth = uint16_t(p.windowWidth);
    windowHeight = uint16_t(p.windowHeight);
    aspectRatio = p.height != 0 ? float(p.width) / float(p.height) : 0.0f;
    widescreen = IsWidescreenAspect(p.width, p.height) ? 1 : 0;
    reserved = 1.0f;
    renderer.RecreateDeviceResources(aspectRatio, allocator);
    for (DynamicGeometryRing& ring : geometryRings)
        if (ring.IsCreated() && !ring.OnDeviceReset(allocator))
            ring.Destroy(allocator); // its view draws through the main geometry again
}

void GraphicsModule::CreateGeometryRings()
{
    for (DynamicGeometryRing& ring : geometryRings)
        if (!ring.IsCreated() && !ring.Create(RendererAllocator()))
            Log("GeometryRingRefused");
}

bool GraphicsModule::ApplyDisplaySettings(const ConfigFile& settings)
{
    Log("ApplyDisplaySettings");
    displayWidth = uint16_t(settings.width);
    displayHeight = uint16_t(settings.height);
    motionBlurSwitch = settings.motionBlur ? 1 : 0;
    depthOfFieldSwitch = settings.depthOfField ? 1 : 0;
    return true;
}

void GraphicsModule::SetClockSnapshot(bool on)
{
    Log("SetClockSnapshot", on);
    if (on)
    {
        clockSnapshot.previous = clockSnapshot.current;
        if (SystemModule* system = FindSystem(); system != nullptr)
            clockSnapshot.current = system->GetGameClock()->timeUs;
    }
    clockSnapshot.frozen = on ? 1 : 0;
}

uint64_t GraphicsModule::GetGraphicsTime() const
{
    // The pause keeps the time base in `previous` and the frozen time in `current`.
    uint64_t now = clockSnapshot.current;
    if (clockSnapshot.frozen == 0)
    {
        SystemModule* system = FindSystem();
        now = system != nullptr ? system->GetGameClock()->timeUs : 0;
    }
    return now - clockSnapshot.previous;
}

void GraphicsModule::EnvironmentFrameStep(FrameViewBlock* view)
{
    Log("EnvironmentFrameStep", view != nullptr);
    // The frame asks for groundcover while its switch is on; the collation and the frame's pass
    // follow the request.
    if (view != nullptr)
        view->groundcover = switches.on[8];
    if (framePhase >= 3)
        framePhase = 4;
}

void GraphicsModule::CreateBlackCube()
{
    if (blackCube.texture || GetGraphicsDevice() == nullptr)
        return;
    constexpr uint32_t kArgb = 21;
    if (KoRaster::Initialize(&blackCube, RasterCreationDesc{kRasterCube, kRasterManaged, 4, 4, 0, 1, 1, 1,
                                                            kArgb}) == nullptr ||
        !blackCube.texture)
        return;
    for (uint32_t face = 0; face < 6; ++face)
    {
        LockedLevel locked{};
        if (!blackCube.Lock(2, 0, face, &locked) || locked.data == nullptr)
            continue;
        for (uint32_t y = 0; y < 4; ++y)
            std::memset(locked.data + y * locked.rowPitch, 0, 16);
        blackCube.Unlock(locked);
    }
}

FrameRenderParams GraphicsModule::BuildFrameRenderParams() const
{
    FrameRenderParams params;
    params.settings = &postFxSettings;
    for (uint32_t i = 0; i < kRenderSwitchCount; ++i)
        params.switches[i] = switches.on[i];
    params.switches[6] = uint8_t(switches.on[6] & switches.on[1]);
    params.switches[8] = uint8_t(switches.on[8] & switches.on[1]);
    params.switches[2] = uint8_t(switches.on[2] & (mirrorAllowed != 0 ? 1 : 0));
    params.shadowSetting = shadowSetting;
    // The post-processing state's blend: the 13 floats, the lens as four vignette vectors and the
    // fisheye vector, and the depth of field (amount, focus distance, focal length).
    const PostFxOutputs& fx = postFxFrame;
    std::memcpy(params.postFx.floats, fx.bloom.values, sizeof params.postFx.floats);
    for (uint32_t i = 0; i < 4; ++i)
        params.postFx.vignette[i] = Vector4{fx.lens[4 * i], fx.lens[4 * i + 1], fx.lens[4 * i + 2], fx.lens[4 * i + 3]};
    params.postFx.fisheye = Vector4{fx.lens[16], fx.lens[17], fx.lens[18], fx.lens[19]};
    params.postFx.depthOfFieldAmount = fx.depthOfField.d[0];
    params.postFx.depthOfFieldFocus = fx.depthOfField.d[1];
    params.postFx.depthOfFieldFocalLength = fx.depthOfField.d[2];
    // The composite's first focus block is the same lens (the amount its aperture), and the
    // second is the depth block's focus distance, aperture and focal length.
    params.postFx.focus1[0] = fx.depthOfField.d[1];
    params.postFx.focus1[1] = fx.depthOfField.d[0];
    params.postFx.focus1[3] = fx.depthOfField.d[2];
    for (uint32_t i = 0; i < 3; ++i)
        params.postFx.focus2[i] = fx.depth.values[i];
    std::memcpy(params.postFx.haze, fx.haze.values, sizeof params.postFx.haze);
    // The tint: entry 0 the default colour cube, entries 5 and 6 the state's two choices with
    // their weights. The environment offers no colour cubes of its own, so entries 1 to 4 take
    // the default cube at weight 0.
    params.postFx.defaultTintTable = &tintCubes[0];
    params.postFx.tintTables[4] = &tintCubes[1];
    params.postFx.tintTables[5] = &tintCubes[2];
    params.postFx.tintWeights[4] = fx.colourCubeWeights[0];
    params.postFx.tintWeights[5] = fx.colourCubeWeights[1];
    params.motionBlurOn = motionBlurSwitch;
    // The game's depth-of-field setting is the configuration flag the depth of field and the
    // fisheye need.
    params.configurationFlag = depthOfFieldSwitch;
    params.motionBlurMin = postFxState.motionBlurMin;
    params.motionBlurMax = postFxState.motionBlurMax;
    params.photoBrightness = postFxState.photoBrightness;
    params.photoContrast = postFxState.photoContrast;
    // The UI page's own 13 post-processing floats, when it has them.
    const float* floats = devicePasses.ui.HasPagePostFx() ? devicePasses.ui.GetPagePostFxParameters() : nullptr;
    if (floats != nullptr)
    {
        params.page.hasFloats = 1;
        std::memcpy(params.page.floats, floats, sizeof params.page.floats);
    }
    return params;
}

void GraphicsModule::Render(bool renderEnabled, RenderInterfaceModule* renderInterface, FrameViewBlock* view)
{
    Log("Render", renderEnabled);
    devicePasses.reflectionCamera = &reflectionCamera;
    devicePasses.groundcoverCamera = &viewCamera;
    devicePasses.headlightCamera = &viewCamera;
    devicePasses.headlightSwitch = environment.state.lightSwitchFactor;
    // The frame's output is the back buffer; the headlights' second run lands in the second output.
    devicePasses.postFxOutput = nullptr;
    devicePasses.secondOutput = renderer.Targets().Entry(kTargetSecondOutput);
    FillDeviceEffects(devicePasses.effects, *this, renderInterface, view);
    RenderFramePasses& passes = framePasses != nullptr ? *framePasses : devicePasses;
    RenderFrameView frameView;
    if (view != nullptr)
    {
        frameView.worldDraw = view->worldDraw;
        frameView.mainPathDisable = view->mainPathDisable;
        frameView.sceneView = view->sceneView;
        for (uint32_t f = 0; f < 6; ++f)
            frameView.faceUpdate[f] = view->faceUpdate[f];
        frameView.rasterWrite = view->GetRasterRecord();
        frameView.capture = view->GetCaptureRecord();
        frameView.stillImage = view->stillImage;
        frameView.colourOffsets[0] = view->colourOffsets[0];
        frameView.colourOffsets[1] = view->colourOffsets[1];
        frameView.timeStep = view->timeStep;
    }
    // First: managed textures go when the main view comes or goes, or memory runs short.
    EvictManagedResourcesIfNeeded(frameView.sceneView);
    passes.Pass(FramePass::FrameBegin, frameView.worldDraw);
    // The collation's image request goes into its texture before anything draws, its photo
    // request is read back once the frame is drawn.
    const bool serveRequests = renderEnabled && view != nullptr;
    if (serveRequests && view->GetImageRequest() != nullptr)
        renderer.UploadImage(*view->GetImageRequest());
    GetExposureParameters(renderer.renderFrame.postFx.exposure.cameraConstants,
                          renderer.renderFrame.postFx.exposure.exposureConstants);
    // The chain takes the frame's bloom parameters while bloom is on, and blends the tint volume
    // while its switch is on and its first colour cube is loaded: the blend falls back on that
    // one, and without it the volume would hold no picture to grade by.
    const FrameRenderParams params = BuildFrameRenderParams();
    postFxSettings.frameParameterRequest = postFxState.bloomEnabled ? 1 : 0;
    const TintTable* first = params.postFx.defaultTintTable;
    postFxSettings.tintRequest = tintSwitch != 0 && first != nullptr && first->data != nullptr ? 1 : 0;
    // The main camera's projection, which the depth of field's and the heat haze's depth terms
    // read the depth buffer through.
    renderer.renderFrame.mainProjection = viewCamera.projection;
    // The tone mapping's depth terms take the main camera's near and far planes.
    renderer.renderFrame.mainNear = viewCamera.nearPlane;
    renderer.renderFrame.mainFar = viewCamera.farPlane;
    RenderFrame(renderer.renderFrame, passes, renderEnabled, state == kRunning, frameView, params);
    if (serveRequests && view->GetPhotoRequest() != nullptr)
        renderer.ReadBackPhoto(*view->GetPhotoRequest());
    // The requests are served once.
    if (view != nullptr)
    {
        view->SetRasterRecord(nullptr);
        view->SetCaptureRecord(nullptr);
        view->SetPhotoRequest(nullptr);
        view->SetImageRequest(nullptr);
    }
    if (frameScratch != nullptr)
    {
        // The render interface's jobs read the scratch block until they are done.
        if (renderInterface != nullptr)
            renderInterface->quon.WaitForJobs();
        if (graphicsStackArena != nullptr)
            graphicsStackArena->Free(frameScratch, kFrameScratchBytes);
        frameScratch = nullptr;
    }
}

uint32_t GraphicsModule::GetDevicePreset() const
{
    return ::GetDevicePreset();
}

void SetGraphicsLayerPointer(void* renderer)
{
    g_graphicsLayer = renderer;
}

void* GetGraphicsLayerPointer()
{
    return g_graphicsLayer;
}
