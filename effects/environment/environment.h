#pragma once
// The graphics module's model of the outdoor environment: the environment bundle and its
// resources (region maps, settings, cloud textures, the cloud-shadow map), the 24-hour clock and
// the evaluated environment state, drifting cloud shadows and the sky's own lighting record. One
// instance lives in the graphics module; it is loaded by a small state machine the module steps
// every frame until it reports done, then updated every frame. Main thread only.
#include <cstdint>

#include "core/jobs/job_manager.h"
#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "effects/environment/environment_settings.h"
#include "effects/environment/environment_state.h"
#include "render/device/raster.h"
#include "resource/environment_keyframes.h"
#include "resource/environment_settings_record.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class IAllocator;

inline constexpr const char* kEnvironmentBundleName = "ENVIRONMENT\\ENVIRONMENT.BNDL";
inline constexpr uint32_t kEnvironmentRegionMapNumber = 202625;
inline constexpr uint32_t kFogRegionMapNumber = 226095;
inline constexpr uint32_t kEnvironmentSettingsNumber = 234302;
inline constexpr const char* kCloudShadowsTextureName =
    "gamedb://vornex/Environment/Textures/CloudShadows.psd?ID=226086";
inline constexpr const char* kDayCloudTextureName = "gamedb://vornex/Environment/Textures/cloud_day.tga?ID=562020";
// The environment's resources live in the renderer's texture table.
inline constexpr uint32_t kEnvironmentResourceTable = 18;
inline constexpr uint32_t kEnvironmentRegionCapacity = 64;
inline constexpr uint32_t kFogRegionCapacity = 64;
inline constexpr uint32_t kCloudShadowMapSide = 256;
inline constexpr uint32_t kCloudShadowMapBytes = kCloudShadowMapSide * kCloudShadowMapSide;
inline constexpr uint64_t kEnvironmentRandomSeed = 3558188376670830272ull;
inline constexpr float kClockDayEnd = 86399.0f;

// The cloud textures settings keys name by number, filled when the bundle loads.
struct CloudTextureEntry
{
    uint32_t number;
    const char* fullName;
    DovResource::THandle full;
    const char* lowName;
    DovResource::THandle low;
};
inline constexpr uint32_t kCloudTextureCount = 12;
// The program's one table.
CloudTextureEntry* GetCloudTextureTable();

struct CloudTexturePair
{
    DovResource::THandle full;
    DovResource::THandle low;
};
// The handles of the table entry with that number (a later entry of the same number wins); both
// empty when none has it.
CloudTexturePair FindCloudTextures(uint32_t number);

// What the clock reads of other modules each frame, filled by the graphics module from their
// published state.
struct EnvironmentClockInputs
{
    // The game logic's time-of-day freeze.
    uint8_t timeOfDayFreeze = 0;
    // The camera module's clock flag of the active player: while set the freeze does not hold.
    uint8_t playerClockFlag = 0;
    // The focus position, for the movement gate.
    KoMathVPU::Vector4 focus{};
};

// The frame's values of the environment, in the order the graphics module takes them. The
// camera position is read; values 25 and 26 keep the lanes they are not given.
struct alignas(16) EnvironmentFrameParameters
{
    KoMathVPU::Vector4 colour[3];         // 1-3: group 2 vectors 0-2, w 0, 1, 1
    KoMathVPU::Vector4 scattering[2];     // 4, 5
    float value6 = 0.0f;                  // 6: group 2 float 21
    KoMathVPU::Vector4 layerFog;          // 7
    KoMathVPU::Vector4 keyLightColour;    // 8: tinted by a strike
    KoMathVPU::Vector4 lightColour[2];    // 9, 10: group 3 vectors 0 and 1, tinted by a strike
    KoMathVPU::Vector4 cloudOffset;       // 11
    KoMathVPU::Vector4 spread[3];         // 12-14: group 3 floats 10, 8 and 9 as (v, 0, v, v)
    float exposureScale = 0.0f;           // 15: E0
    float whiteLevel = 0.0f;              // 16: 2^o / E0
    float inverseExposureScale = 0.0f;    // 17: 1 / E1
    float starIntensity = 0.0f;           // 18
    float flashed[2] = {};                // 19, 20: group 2 floats 24, 25
    float exposure = 0.0f;                // 21: 0.42 * 2^-e'
    float scaledExposure = 0.0f;          // 22
    KoMathVPU::Vector4 group4Vectors[2];  // 23, 24: group 4 vectors 1 and 2
    KoMathVPU::Vector4 inOut25;           // 25: x, y, z from group 4 floats 12-14
    KoMathVPU::Vector4 inOut26;           // 26: x, y from group 4 floats 15, 16
    KoMathVPU::Vector4 value27;           // 27
    KoMathVPU::Vector4 group4Tail[3];     // 28-30: group 4 floats 24-27, 28-31, 32-34 and 0
    KoMathVPU::Vector4 camera;            // 31: read
    KoMathVPU::Vector4 sky[6];            // 32: group 2 floats 28-51
    KoMathVPU::Vector4 group2Vectors[3];  // 33-35: group 2 floats 52-63
    KoMathVPU::Vector4 value36;           // 36
    KoMathVPU::Vector4 group2Pairs[2];    // 37, 38: group 2 floats 66-73
    KoMathVPU::Vector4 value39;           // 39
    KoMathVPU::Vector4 group4Vector0;     // 40
    float value41 = 0.0f;                 // 41: group 4 float 23
    float value42 = 0.0f, value43 = 0.0f; // 42, 43: group 4 floats 42, 43
    CloudTexturePair cloudTextures[4];    // 44-47
    KoMathVPU::Vector4 value48;           // 48: group 2 floats 12-15
};

// The image-based lighting cube's work: what the job reads and the faces it writes. Faces are at
// most this many texels a side.
inline constexpr uint32_t kIrradianceFaceMax = 16;
inline constexpr const char* kImageBasedLightingJobName = "ImageBasedLighting";
struct alignas(16) ImageBasedLightingBlock
{
    uint32_t jobMode = 0;
    DynamicLightingSetup skyLighting{};
    uint32_t facePitch = 0;
    uint16_t faceWidth = 0, faceHeight = 0;
    uint8_t* faceData[6] = {};
    LockedLevel faceLocks[6] = {};
    Ot::Jobs::JobHandle jobHandle;
    uint8_t runAsJob = 1;
    // Set while the faces are locked, until the finish.
    uint8_t launched = 0;
};

// Fills six faces of (B, G, R, 255) texels with the irradiance the lighting gives each texel's
// direction, 255 * sqrt(E / 4) per channel. Faces larger than 16 texels a side are not filled.
void RenderIrradianceCube(uint8_t* const faces[6], uint32_t pitch, uint32_t width, uint32_t height,
                          const DynamicLightingSetup& lighting);
// The job's entry: the block is its data.
void ImageBasedLightingJob(uintptr_t, uintptr_t block, uintptr_t, uintptr_t);

// The sky's lighting from six colours: c5 from above, the others around the key light k (from the
// light into the scene). `flag` picks the frame tilted with the key light over the level one.
void BuildSkyLighting(DynamicLightingSetup& setup, bool flag, const KoMathVPU::Vector4& k,
                      const KoMathVPU::Vector4 colours[6]);

// The shared cloud scroll value that every blend advances.
float GetCloudScrollValue();

class Environment
{
public:
    enum LoadState : uint32_t
    {
        kLoadStart = 0,
        kLoadRequested = 1,
        kLoadBundle = 2,
        kLoadMapsAndSettings = 3,
        kLoadImports = 4,
        kLoadTextures = 5,
        kLoadDone = 6,
    };

    Environment() { Construct(nullptr); }
    explicit Environment(IAllocator* allocator) { Construct(allocator); }
    ~Environment() { Release(); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The construction defaults, and the cloud-shadow map from the allocator.
    void Construct(IAllocator* allocator);
    // One step of the loading; true once loaded. A request that fails ends the loading with an
    // inert environment (no regions, no settings, a clear cloud-shadow map), which is still done.
    bool Load();
    // Loads everything again on the next calls.
    bool Restart();
    // Gives the cloud-shadow map back.
    void Release();

    // The frame's update at the view position: the state, evaluated with the previous frame's
    // clock; cloud drift; the fog and environment regions; the clock; the settings keys and their
    // blend; lightning. `smooth` eases region changes (false completes them at once). Nothing
    // runs before the environment is loaded.
    void Update(float dt, const KoMathVPU::Vector4& view, const EnvironmentClockInputs& inputs, bool smooth,
                uint32_t lightingMode);
    // The steps of the update, by the map values at the view.
    void UpdateFogRegion(uint8_t value, bool smooth);
    void SmoothFogRegion(const KoMathVPU::Vector4& t1, const KoMathVPU::Vector4& t2, bool smooth);
    void UpdateEnvironmentRegion(uint8_t value, const KoMathVPU::Vector4& view, bool smooth);
    void UpdateSettingsKeys();
    void UpdateLightning(float dt);
    // Blends the four chosen keys into the current settings.
    void BlendSettings();

    // The frame's values; also rebuilds the sky lighting.
    void GetFrameParameters(EnvironmentFrameParameters& out);
    void SetExposureInput(float value)
    {
        if (exposureAutomatic != 0)
            exposureInput = value > 0.0f ? value : 0.0f;
    }
    // True while a strike is under way.
    bool StrikeActive() const { return strikeCount < strikeLimit; }

    // The irradiance cube: the faces are locked and filled (on a job when runAsJob is set) and
    // are unlocked again by the finish, which waits for the job first.
    void LaunchImageBasedLighting(KoRaster* cube);
    void FinishImageBasedLighting(KoRaster* cube);
    // The seven-word wetness block: the blended group 8.
    const float* GetWetness() const { return currentGroup8; }
    void AdvanceClock(float dt, const EnvironmentClockInputs& inputs);
    void EvaluateState(uint32_t lightingMode);

    // The time-of-day command: time, end and start of the range, rate, flags and azimuth.
    void SetTimeOfDay(float time, float end, float rate, uint32_t flags, float azimuth);

    // 0 to 1 light left by the cloud shadows at horizontal position (x, z).
    float GetCloudShadow(float x, float z) const;
    // Strength, the two darkness values, tile size and drift phase.
    void GetCloudShadowParameters(float out[5]) const;
    // (low bound, offset, high bound, output factor) and (target, band, adaptation rate, input).
    // The offset is the base offset plus the camera's when that is not 0; without clamping the
    // bounds are the largest floats.
    void GetExposureParameters(KoMathVPU::Vector4& camera, KoMathVPU::Vector4& exposure) const;

    // The least forms of the queries no part of the environment answers yet: a settable value for
    // the two-argument query and the light value at a position (1.0 full daylight).
    KoMathVPU::Vector4 Query(float a, float b)
    {
        lastQuery[0] = a;
        lastQuery[1] = b;
        ++queries;
        return queryValue;
    }
    float GetLightValueAt(const KoMathVPU::Vector4& /*position*/)
    {
        ++lightValueReads;
        return lightValue;
    }

    // ---- loading
    uint32_t loadState = kLoadStart;
    uint32_t loading = 1;
    IAllocator* allocator = nullptr;
    uint8_t updateRegionRecords = 1;
    // The bundle request; its acquire list then serves the later steps.
    BundleResourceRequest bundleRequest;
    uint32_t bundleCompletion = 0;

    // ---- resources
    DovResource::THandle settingsHandle;
    DovResource::THandle environmentRegionMap;
    DovResource::THandle fogRegionMap;
    // The settings record as read at the end of the loading; empty while inert.
    EnvironmentSettings settings;
    EnvironmentKeyframes environmentRegionRecords[kEnvironmentRegionCapacity];
    DovResource::THandle environmentRegionHandles[kEnvironmentRegionCapacity];
    uint32_t environmentRegionCount = 0;
    DovResource::THandle fogRegionHandles[kFogRegionCapacity];
    uint32_t fogRegionCount = 0;

    // ---- region smoothing
    float fogSmoothingTime = 9.0f;
    float environmentTransitionLength = 9.0f;

    // ---- cloud shadows
    uint8_t cloudShadowsEnabled = 1;
    float cloudDriftSpeed = 25.0f; // km/h
    float cloudTileSize = 3000.0f;
    float cloudDriftPhase = 0.0f;
    float cloudDarkness[2] = {};
    // Blended from the settings once they are; scaled down by lightning.
    float cloudShadowStrength = 0.0f;
    DovResource::THandle cloudShadowsTexture;
    DovResource::THandle dayCloudTexture;
    uint8_t* cloudShadowMap = nullptr;
    uint8_t cloudShadowMapCopied = 0;

    // ---- clock
    float timeOfDay = 0.0f;
    float timeEnd = kClockDayEnd;
    float timeStart = 0.0f;
    float timeRate = 0.0f;
    uint32_t timeFlags = 0;
    float azimuthOverride = 0.0f;
    uint8_t azimuthOverrideSuppressed = 0;
    uint8_t clockPaused = 0;
    uint8_t freeWrap = 0;
    float frameTime = 0.0f;
    float evaluationTime = 0.0f;
    float evaluationDelay = 0.0f;
    uint8_t moveGate = 0;
    float moveGateSpeed = 7.0f;
    float moveGateDistance = 30.0f;
    KoMathVPU::Vector4 moveGatePosition{999999.0f, 999999.0f, 999999.0f, 999999.0f};
    KoMathVPU::Vector4 moveGateLastFocus{};

    // ---- fog regions
    KoMathVPU::Vector4 fogTargets[2]{};
    // C1 follows T1, C2 follows C1; C3 follows T2, C4 follows C3.
    KoMathVPU::Vector4 fogSmoothed[4]{};
    uint8_t fogRegionValid = 0;
    uint8_t fogRegionsInitialised = 0;
    uint8_t smoothFogRegions = 1;

    // ---- environment regions: numbers index the region records; kNoRegion before the first
    static constexpr uint32_t kNoRegion = 0xFFFFFFFFu;
    uint32_t currentRegion = kNoRegion;
    uint32_t previousRegion = kNoRegion;
    EnvironmentKeyframes* currentRegionRecord = nullptr;
    EnvironmentKeyframes* previousRegionRecord = nullptr;
    float transitionTime = 0.0f;
    float secondTransition = 0.0f;
    float secondTransitionLength = 9.0f;
    uint8_t regionChanged = 0;
    uint8_t settingsChanged = 0;
    KoMathVPU::Vector4 lastView{};
    uint8_t haveLastView = 0;

    // ---- settings keys: the current region's two, then the previous region's two
    float keyWeights[4] = {};
    DovResource::THandle keyHandles[4];
    uint8_t currentKeysSame = 0;
    uint8_t previousKeysSame = 0;
    // Set once a blend has read a settings key: until then the frame keeps its start values.
    uint8_t settingsBlended = 0;
    float cloudScrollTime = 0.0f;

    // ---- wind
    float windDirection = 0.0f; // degrees
    float windSpeed = 0.0f;
    float cloudLayerScale = 15.0f;
    KoMathVPU::Vector4 cloudLayerOffset{};

    // ---- current settings, blended from the four keys
    SettingsGroup2 currentGroup2{};
    SettingsGroup1 currentGroup1{};
    SettingsGroup3 currentGroup3{};
    SettingsGroup4 currentGroup4{};
    float currentGroups56[kSettingsGroup5Floats + kSettingsGroup6Floats] = {};
    float currentGroup8[kSettingsGroup8Floats] = {};
    float currentGroup7[kSettingsGroup7Floats] = {};
    DovResource::THandle keyGroup9[4];
    float blendWeights[4] = {};
    CloudTexturePair keyCloudTextures[4];
    float blendWeightsAgain[4] = {};

    // ---- layer fog
    uint8_t layerFogEnabled = 1;
    KoMathVPU::Vector4 layerFog{};

    // ---- lightning
    float stormIntensity = 0.0f;
    float strikeRate = 90.0f; // per minute at full storm
    uint32_t strikeMaxCount = 40;
    float strikeJitter = 0.02f;
    float strikePeriod = 3.8f;
    float strikeDepthRange = 1.0f;
    float flashThreshold = 0.35f;
    KoMathVPU::Vector4 flashTint{0.5f, 0.66f, 1.33f, 0.5f};
    float flashStrength[3] = {7.0f, 1.9f, 1.3f};
    float flashVariationFactor = 6.0f;
    float flashSkyStrength[2] = {0.3f, 0.05f};
    uint32_t strikeCount = 0;
    uint32_t strikeLimit = 0;
    float strikeBrightness = 0.0f;
    float strikeDepth = 0.0f;
    float strikeVariation = 0.0f;
    KoMathVPU::Vector4 strikeDirection{};
    float flash = 0.0f;

    // ---- exposure: the frame parameters fill these; the camera module's offset each update
    uint8_t exposureAutomatic = 1;
    uint8_t exposureClamp = 1;
    float exposureLowLimit = 0.0f;
    float exposureHighLimit = 0.0f;
    float exposureBaseOffset = 0.0f;
    float cameraExposureOffset = 0.0f;
    float exposureOutputFactor = 8.0f;
    float exposureTarget = 0.3f;
    float exposureBand = 0.01f;
    float exposureReference = 0.5f;
    float exposureRate = 0.5f;
    float exposureInput = 0.0166667f;
    float exposureScales[2] = {4.0f, 8.0f};
    float exposureValue = 0.0f;
    float exposureUsed = 0.0f;

    EnvironmentState state;
    DynamicLightingSetup skyLighting;
    // Lightning's draws.
    ShakeRandom random;
    ImageBasedLightingBlock imageBasedLighting;
    // Where the irradiance job runs; null: the main job manager.
    Ot::Jobs::JobManager* jobs = nullptr;

    // The least query forms' values.
    KoMathVPU::Vector4 queryValue{};
    float lastQuery[2] = {};
    uint32_t queries = 0;
    float lightValue = 1.0f;
    uint32_t lightValueReads = 0;

private:
    void ResetRegionsAndLighting();
    // The paint map's value at (x, z); 255 without a map.
    static uint8_t MapValueAt(const DovResource::THandle& map, const KoMathVPU::Vector4& position);
    bool RequestBundle();
    bool RequestMapsAndSettings();
    bool RequestImports();
    void FinishLoading();
    // The loading gave up: what was asked is dropped and the environment stays inert.
    bool FinishInert();
    void CopyCloudShadowMap();
};
