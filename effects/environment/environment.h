#pragma once
// The graphics module's model of the outdoor environment: the environment bundle and its
// resources (region maps, settings, cloud textures, the cloud-shadow map), the 24-hour clock and
// the evaluated environment state, drifting cloud shadows and the sky's own lighting record. One
// instance lives in the graphics module; it is loaded by a small state machine the module steps
// every frame until it reports done, then updated every frame. Main thread only.
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "effects/environment/environment_settings.h"
#include "effects/environment/environment_state.h"
#include "resource/environment_keyframes.h"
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

    // The frame's clock and state: the state is evaluated with the previous frame's clock, then
    // the clock advances and the clouds drift. Nothing runs before the environment is loaded.
    void Update(float dt, const EnvironmentClockInputs& inputs, uint32_t lightingMode);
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

    // ---- exposure: the frame parameters fill these; the camera module's offset each update
    uint8_t exposureClamp = 0;
    float exposureLowLimit = 0.0f;
    float exposureHighLimit = 0.0f;
    float exposureBaseOffset = 0.0f;
    float cameraExposureOffset = 0.0f;
    float exposureOutputFactor = 0.0f;
    float exposureTarget = 0.0f;
    float exposureBand = 0.0f;
    float exposureRate = 0.0f;
    float exposureInput = 0.0f;

    EnvironmentState state;
    DynamicLightingSetup skyLighting;
    // Lightning's draws.
    ShakeRandom random;
    uint8_t runAsJob = 1;

    // The least query forms' values.
    KoMathVPU::Vector4 queryValue{};
    float lastQuery[2] = {};
    uint32_t queries = 0;
    float lightValue = 1.0f;
    uint32_t lightValueReads = 0;

private:
    bool RequestBundle();
    bool RequestMapsAndSettings();
    bool RequestImports();
    void FinishLoading();
    // The loading gave up: what was asked is dropped and the environment stays inert.
    bool FinishInert();
    void CopyCloudShadowMap();
};
