/*
 * Loads the outdoor environment in steps, runs its day clock and drifts cloud shadows over the
 * world. Load first fetches the region map, then the fog map and settings, then what the two maps
 * import plus the cloud textures, since each step needs the handles of the one before. A failed
 * request ends in FinishInert, which still counts as done. Update does nothing until loadState is
 * kLoadDone; after that it evaluates the state, moves the drift phase, picks regions from the maps
 * and advances the clock. GetCloudShadow samples the decoded shadow map at that phase.
 */
#include "effects/environment/environment.h"

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "effects/environment/bc1_decoder.h"
#include "render/device/device_constants.h"
#include "render/device/raster.h"
#include "resource/loader/resource_imports.h"

namespace
{
// The length by which the clock wraps. The default range end, kClockDayEnd, is 86399, so a forward
// clock on the default range stops before it reaches the wrap.
constexpr float kSecondsPerDay = 86400.0f;
// The movement gate compares the focus speed over this many frames a second.
constexpr float kMoveGateFrames = 30.0f;
// Dividing by 3.6 gives metres a second, so one world unit counts as one metre: 25 km/h becomes
// about 6.94 units a second.
constexpr float kKilometresPerHourToUnitsPerSecond = 1.0f / 3.6f;
constexpr uint32_t kBundleLoadFlags = 16;

// One table for the whole program: the handles start empty, RequestImports has them filled and
// FinishInert empties them, so every Environment instance shares them. The number is the key for
// FindCloudTextures, while loading goes by the two names.
CloudTextureEntry g_cloudTextures[kCloudTextureCount] = {
    {226103, "gamedb://vornex/Environment/Textures/CloudTexture_01.tga?ID=226103", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_01_lowres.tga?ID=748011", {}},
    {226102, "gamedb://vornex/Environment/Textures/CloudTexture_02.tga?ID=226102", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_02_lowres.tga?ID=748010", {}},
    {226101, "gamedb://vornex/Environment/Textures/CloudTexture_03.tga?ID=226101", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_03_lowres.tga?ID=748009", {}},
    {226100, "gamedb://vornex/Environment/Textures/CloudTexture_04.tga?ID=226100", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_04_lowres.tga?ID=748008", {}},
    {226099, "gamedb://vornex/Environment/Textures/CloudTexture_05.tga?ID=226099", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_05_lowres.tga?ID=748007", {}},
    {226098, "gamedb://vornex/Environment/Textures/CloudTexture_06.tga?ID=226098", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_06_lowres.tga?ID=748006", {}},
    {226097, "gamedb://vornex/Environment/Textures/CloudTexture_07.tga?ID=226097", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_07_lowres.tga?ID=748005", {}},
    {226096, "gamedb://vornex/Environment/Textures/CloudTexture_08.tga?ID=226096", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_08_lowres.tga?ID=748004", {}},
    {226127, "gamedb://vornex/Environment/Textures/CloudTexture_09.tga?ID=226127", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_09_lowres.tga?ID=748003", {}},
    {226126, "gamedb://vornex/Environment/Textures/CloudTexture_10.tga?ID=226126", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_10_lowres.tga?ID=748002", {}},
    // The low-resolution names of the last two carry the first two's ID values; the names differ.
    {226125, "gamedb://vornex/Environment/Textures/CloudTexture_11.tga?ID=226125", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_11_lowres.tga?ID=748011", {}},
    {226124, "gamedb://vornex/Environment/Textures/CloudTexture_12.tga?ID=226124", {},
     "gamedb://vornex/Environment/Textures/CloudTexture_12_lowres.tga?ID=748010", {}},
};

// A list that is neither done nor still in flight has failed.
bool AcquireFailed(int32_t state)
{
    return state != Contract::StateComplete && !Contract::IsPending(state);
}

// The count is signed and 64 bits wide so that a caller may subtract first: an import count of 0
// less 1 arrives as -1 and gives 0, not a huge unsigned number. With a capacity of 64, 70 gives
// 64.
uint32_t ClampCount(int64_t count, uint32_t capacity)
{
    return count < 0 ? 0u : (count > int64_t(capacity) ? capacity : uint32_t(count));
}

// The fraction of x in [0, 1); 0 for a value that is not finite.
float Wrap01(float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    const float f = x - std::floor(x);
    // Rounding can bring the difference up to exactly 1: for x = -1e-9 the floor is -1 and x + 1
    // rounds to 1.0f. Returning 0 keeps the result below 1, so a texel index made from it stays
    // inside the map.
    return f < 1.0f ? f : 0.0f;
}
} // namespace

CloudTextureEntry* GetCloudTextureTable()
{
    return g_cloudTextures;
}

// The handles are returned as they stand in the table, so after an inert finish both are empty
// even for a known number.
CloudTexturePair FindCloudTextures(uint32_t number)
{
    CloudTexturePair pair;
    for (const CloudTextureEntry& e : g_cloudTextures)
        if (e.number == number)
            pair = {e.full, e.low};
    return pair;
}

void Environment::Construct(IAllocator* withAllocator)
{
    // Must run before the allocator is replaced, because the old map has to go back to the
    // allocator it came from. On first construction the map pointer is still null and this frees
    // nothing.
    Release();
    allocator = withAllocator;
    loadState = kLoadStart;
    loading = 1;
    updateRegionRecords = 1;
    settingsHandle = environmentRegionMap = fogRegionMap = {};
    settings = {};
    for (uint32_t i = 0; i < kEnvironmentRegionCapacity; ++i)
    {
        environmentRegionRecords[i] = EnvironmentKeyframes();
        environmentRegionHandles[i] = {};
    }
    for (DovResource::THandle& h : fogRegionHandles)
        h = {};
    environmentRegionCount = fogRegionCount = 0;
    fogSmoothingTime = 9.0f;
    environmentTransitionLength = 9.0f;
    cloudShadowsEnabled = 1;
    cloudDriftSpeed = 25.0f;
    cloudTileSize = 3000.0f;
    cloudDriftPhase = 0.0f;
    cloudDarkness[0] = cloudDarkness[1] = 0.0f;
    cloudShadowStrength = 0.0f;
    cloudShadowsTexture = dayCloudTexture = {};
    timeOfDay = 0.0f;
    timeEnd = kClockDayEnd;
    timeStart = 0.0f;
    timeRate = 0.0f;
    timeFlags = 0;
    azimuthOverride = 0.0f;
    azimuthOverrideSuppressed = 0;
    clockPaused = 0;
    freeWrap = 0;
    frameTime = evaluationTime = evaluationDelay = 0.0f;
    moveGate = 0;
    moveGateSpeed = 7.0f;
    moveGateDistance = 30.0f;
    // Far from any ordinary focus, so the first gated update normally finds the focus beyond
    // moveGateDistance, lets the clock run and takes the focus as the new anchor.
    moveGatePosition = {999999.0f, 999999.0f, 999999.0f, 999999.0f};
    moveGateLastFocus = {};
    state.Reset();
    skyLighting.Reset();
    random.Reset(kEnvironmentRandomSeed);
    ResetRegionsAndLighting();
    // Without an allocator, or when the allocation fails, the map stays null and GetCloudShadow
    // uses a shadow sample of 0. A cleared map gives the same result until the texture has been
    // decoded into it.
    if (allocator != nullptr)
    {
        cloudShadowMap = static_cast<uint8_t*>(allocator->Allocate(kCloudShadowMapBytes, "CloudShadowMap", 0));
        if (cloudShadowMap != nullptr)
            std::memset(cloudShadowMap, 0, kCloudShadowMapBytes);
    }
}

void Environment::Release()
{
    if (cloudShadowMap != nullptr && allocator != nullptr)
        allocator->Free(cloudShadowMap, kCloudShadowMapBytes);
    cloudShadowMap = nullptr;
    // Cleared together with the pointer, so that a map allocated later is decoded again by the
    // next FinishLoading.
    cloudShadowMapCopied = 0;
}

// Only the state is rewound: Update stops until Load reports done again, and the decoded
// cloud-shadow map is kept along with its copied flag.
bool Environment::Restart()
{
    loadState = kLoadStart;
    loading = 1;
    return true;
}

bool Environment::Load()
{
    // Each call resumes at the stored state and falls through as many steps as are ready. It
    // returns false only to wait for a request in flight; once done, further calls just return
    // true.
    switch (loadState)
    {
    case kLoadStart:
    case kLoadRequested:
        loadState = kLoadRequested;
        if (!RequestBundle())
            return FinishInert();
        loadState = kLoadBundle;
        [[fallthrough]];
    case kLoadBundle:
        if (Contract::IsPending(bundleRequest.state))
            return false;
        // A load that failed answers with an empty handle.
        if (environmentRegionMap.IsNull() || !RequestMapsAndSettings())
            return FinishInert();
        // The state moves on only after the new list is submitted, so the pending test below reads
        // this step's request. The same acquire list serves the later steps, which makes this
        // order matter.
        loadState = kLoadMapsAndSettings;
        [[fallthrough]];
    case kLoadMapsAndSettings:
        if (Contract::IsPending(bundleRequest.acquireList.state))
            return false;
        // Both handles were emptied before the request, so a null one here means that resource did
        // not arrive, even if the list as a whole completed.
        if (AcquireFailed(bundleRequest.acquireList.state) || fogRegionMap.IsNull() || settingsHandle.IsNull())
            return FinishInert();
        loadState = kLoadImports;
        [[fallthrough]];
    case kLoadImports:
        if (!RequestImports())
            return FinishInert();
        loadState = kLoadTextures;
        [[fallthrough]];
    case kLoadTextures:
        if (Contract::IsPending(bundleRequest.acquireList.state))
            return false;
        if (AcquireFailed(bundleRequest.acquireList.state))
            return FinishInert();
        // Runs once per load, because the state becomes kLoadDone straight after it.
        FinishLoading();
        [[fallthrough]];
    case kLoadDone:
        loadState = kLoadDone;
        loading = 0;
        return true;
    default:
        return false;
    }
}

bool Environment::RequestBundle()
{
    // Emptied first because Load recognises a failed bundle by a null handle; a handle left from
    // before a Restart would pass for success.
    environmentRegionMap = {};
    if (!bundleRequest.ResetAndAddByNumber(kEnvironmentBundleName, kEnvironmentResourceTable,
                                           kEnvironmentRegionMapNumber, 0, 0, kEnvironmentResourceTable,
                                           &bundleCompletion, &environmentRegionMap, kBundleLoadFlags))
        return false;
    bundleRequest.Submit();
    return true;
}

bool Environment::RequestMapsAndSettings()
{
    ResourceAcquireList& list = bundleRequest.acquireList;
    list.Reset();
    fogRegionMap = settingsHandle = {};
    if (!list.AddResourceByNumber(kFogRegionMapNumber, kEnvironmentResourceTable, &fogRegionMap, 0, 0) ||
        !list.AddResourceByNumber(kEnvironmentSettingsNumber, kEnvironmentResourceTable, &settingsHandle, 0, 0))
        return false;
    list.Submit();
    return true;
}

// Queues every region, fog region and cloud texture on one list, so a single wait in Load covers
// them all. Needs both maps loaded, as their import tables say what to fetch.
bool Environment::RequestImports()
{
    ResourceAcquireList& list = bundleRequest.acquireList;
    list.Reset();
    ResourceImports regionImports, fogImports;
    FindResourceImports(environmentRegionMap, regionImports);
    FindResourceImports(fogRegionMap, fogImports);
    // Entry 0 of the region map's imports is not a region; the tables hold 64 of each at most.
    environmentRegionCount = ClampCount(int64_t(regionImports.count) - 1, kEnvironmentRegionCapacity);
    fogRegionCount = ClampCount(fogImports.count, kFogRegionCapacity);
    // Latches the first failure: later adds are skipped by the short circuit, while the loops
    // still run and empty the remaining handles. Nothing is submitted unless every add succeeded.
    bool added = true;
    ResourceImportRecord import;
    for (uint32_t i = 0; i < environmentRegionCount; ++i)
    {
        environmentRegionHandles[i] = {};
        // Shifted by one to pass over entry 0: with 5 imports there are 4 regions, and imports 1
        // to 4 fill slots 0 to 3. The fog map's imports are used from 0, without a shift.
        regionImports.Get(i + 1, import);
        added = added && list.AddResource(import.id.low, import.id.high, kEnvironmentResourceTable,
                                          &environmentRegionHandles[i]);
    }
    for (uint32_t i = 0; i < fogRegionCount; ++i)
    {
        fogRegionHandles[i] = {};
        fogImports.Get(i, import);
        added = added && list.AddResource(import.id.low, import.id.high, kEnvironmentResourceTable, &fogRegionHandles[i]);
    }
    for (CloudTextureEntry& e : g_cloudTextures)
    {
        e.full = e.low = {};
        added = added && list.AddResourceByName(e.fullName, kEnvironmentResourceTable, &e.full) &&
                list.AddResourceByName(e.lowName, kEnvironmentResourceTable, &e.low);
    }
    added = added && list.AddResourceByName(kCloudShadowsTextureName, kEnvironmentResourceTable, &cloudShadowsTexture) &&
            list.AddResourceByName(kDayCloudTextureName, kEnvironmentResourceTable, &dayCloudTexture);
    if (!added)
        return false;
    list.Submit();
    return true;
}

// Turns the loaded handles into usable data. It must follow the completed texture list, since the
// region records, the settings and the shadow map are all read from resources here.
void Environment::FinishLoading()
{
    for (uint32_t i = 0; i < environmentRegionCount; ++i)
        environmentRegionRecords[i].Build(environmentRegionHandles[i]);
    // Sub-records may be resources of their own, imported by the settings record.
    EnvironmentSettingsBlock blocks[kSettingsSlotCount];
    uint32_t blockCount = 0;
    ResourceImports imports;
    ResourceImportRecord import;
    FindResourceImports(settingsHandle, imports);
    // blockCount moves on only when a block is found, so an import that can't be resolved leaves
    // its slot for the next one and the blocks passed to Read have no gaps.
    for (uint32_t i = 0; i < imports.count && blockCount < kSettingsSlotCount; ++i)
        if (imports.Get(i, import) &&
            FindImportedBlock(import, kEnvironmentResourceTable, &blocks[blockCount].data, &blocks[blockCount].bytes))
            ++blockCount;
    settings.Read(settingsHandle.GetData(), settingsHandle.GetBytes(), blocks, blockCount);
    // After a Restart the earlier decoded map is still valid, so it is decoded again only if no
    // copy has succeeded yet.
    if (cloudShadowMapCopied == 0)
        CopyCloudShadowMap();
    const KoMathVPU::Matrix44 zero{};
    skyLighting.irradianceRed = skyLighting.irradianceGreen = skyLighting.irradianceBlue = zero;
}

// Returns true so that the caller stops stepping Load and the game goes on without regions or
// settings.
bool Environment::FinishInert()
{
    bundleRequest.Reset();
    settingsHandle = environmentRegionMap = fogRegionMap = {};
    settings = {};
    for (uint32_t i = 0; i < environmentRegionCount; ++i)
        environmentRegionHandles[i] = {};
    for (uint32_t i = 0; i < fogRegionCount; ++i)
        fogRegionHandles[i] = {};
    // Zeroed only after the loops above, which use the counts to know how many handles to empty.
    environmentRegionCount = fogRegionCount = 0;
    for (CloudTextureEntry& e : g_cloudTextures)
        e.full = e.low = {};
    cloudShadowsTexture = dayCloudTexture = {};
    loadState = kLoadDone;
    loading = 0;
    return true;
}

void Environment::CopyCloudShadowMap()
{
    // Only a 256 x 256 BC1 top level is read; anything else leaves the map clear.
    uint8_t* data = cloudShadowsTexture.GetData();
    // Size and alignment are checked before the cast, because the resource bytes are read as a
    // KoRaster from here on.
    if (cloudShadowMap == nullptr || data == nullptr || cloudShadowsTexture.GetBytes() < sizeof(KoRaster) ||
        reinterpret_cast<uintptr_t>(data) % alignof(KoRaster) != 0)
        return;
    KoRaster* raster = reinterpret_cast<KoRaster*>(data);
    if (raster->width != kCloudShadowMapSide || raster->height != kCloudShadowMapSide ||
        raster->format != kFormatDxt1 || raster->type != kRasterFlat)
        return;
    LockedLevel locked{};
    if (!raster->Lock(1, 0, 0, &locked))
        return;
    // BC1 packs 4 x 4 texels into 8 bytes, so a row of 256 texels is 64 blocks or 512 bytes. A
    // smaller pitch would make the rows overlap, so it is refused below.
    constexpr uint32_t kBlockRowBytes = kCloudShadowMapSide / 4 * kBc1BlockBytes;
    if (locked.data != nullptr && locked.width == kCloudShadowMapSide && locked.height == kCloudShadowMapSide &&
        locked.rowPitch >= kBlockRowBytes)
    {
        // One block row at a time: the lock's pitch may be wider than the blocks.
        for (uint32_t by = 0; by < kCloudShadowMapSide / 4; ++by)
            DecodeBc1GreenChannel(cloudShadowMap + by * 4 * kCloudShadowMapSide, locked.data + by * locked.rowPitch,
                                  int32_t(kCloudShadowMapSide), 4);
        // Set only after a full decode. If the raster or the lock is refused, the flag stays 0 and
        // the next load tries again.
        cloudShadowMapCopied = 1;
    }
    // Reached whether or not the locked level was usable, so each successful Lock is paired with
    // an Unlock.
    raster->Unlock(locked);
}

// The given time also becomes the start of the range. Setting evaluationTime and clearing the
// delay makes the next EvaluateState use the new time at once, without waiting for AdvanceClock.
void Environment::SetTimeOfDay(float time, float end, float rate, uint32_t flags, float azimuth)
{
    timeOfDay = timeStart = time;
    timeEnd = end;
    timeRate = rate;
    timeFlags = flags;
    azimuthOverride = azimuth;
    evaluationDelay = 0.0f;
    evaluationTime = time;
}

void Environment::Update(float dt, const KoMathVPU::Vector4& view, const EnvironmentClockInputs& inputs,
                         bool smooth, uint32_t lightingMode)
{
    if (loadState != kLoadDone)
        return;
    // Cleared at the start of each update, before the region and settings steps run, so a change
    // seen in an earlier frame does not linger.
    regionChanged = settingsChanged = 0;
    EvaluateState(lightingMode);
    frameTime = dt > 0.0f ? dt : 0.0f;
    if (cloudTileSize > 0.0f)
    {
        // The phase counts in tiles: at 25 km/h and 3000 units a tile it gains about 0.0023 a
        // second, one full tile in 432 seconds. Taking off 1 at a whole tile changes nothing
        // visible, since the map repeats, and keeps the float precise.
        cloudDriftPhase += cloudDriftSpeed * kKilometresPerHourToUnitsPerSecond / cloudTileSize * frameTime;
        if (cloudDriftPhase >= 1.0f)
            cloudDriftPhase -= 1.0f;
    }
    UpdateFogRegion(MapValueAt(fogRegionMap, view), smooth);
    UpdateEnvironmentRegion(MapValueAt(environmentRegionMap, view), view, smooth);
    AdvanceClock(dt, inputs);
    if (updateRegionRecords != 0)
        UpdateSettingsKeys();
    cloudScrollTime = 60.0f * dt;
    UpdateLightning(dt);
}

void Environment::EvaluateState(uint32_t lightingMode)
{
    // The override needs its bit in timeFlags and no suppression. The azimuth value is passed on
    // either way; this flag tells the two cases apart.
    const bool azimuthFlag = (timeFlags & 16u) != 0 && azimuthOverrideSuppressed == 0;
    state.Evaluate(settings, timeOfDay, evaluationTime, azimuthFlag, azimuthOverride, lightingMode);
}

void Environment::AdvanceClock(float dt, const EnvironmentClockInputs& inputs)
{
    frameTime = dt > 0.0f ? dt : 0.0f;
    // Stops the clock for this update but still brings evaluationTime up to timeOfDay and drops
    // any delay, so a held clock is evaluated at its exact time.
    const auto hold = [this] {
        evaluationDelay = 0.0f;
        evaluationTime = timeOfDay;
    };
    if (clockPaused != 0)
        return hold();
    bool allowed = true;
    if (moveGate != 0)
    {
        const float dx = inputs.focus.x - moveGateLastFocus.x, dy = inputs.focus.y - moveGateLastFocus.y,
                    dz = inputs.focus.z - moveGateLastFocus.z;
        const float moved = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float speed = dt > 0.0f ? moved / dt : 0.0f;
        // For a positive dt it cancels out, leaving moved * 30 against the gate speed: with the
        // default 7 the focus must move at least 7 / 30, about 0.233 units, in this update.
        allowed = moveGateSpeed <= dt * kMoveGateFrames * speed;
        const float gx = inputs.focus.x - moveGatePosition.x, gy = inputs.focus.y - moveGatePosition.y,
                    gz = inputs.focus.z - moveGatePosition.z;
        // Lets slow movement add up: once the focus is more than moveGateDistance from the anchor,
        // the clock runs for this update and the anchor moves to the focus.
        if (gx * gx + gy * gy + gz * gz > moveGateDistance * moveGateDistance)
        {
            allowed = true;
            moveGatePosition = inputs.focus;
        }
        moveGateLastFocus = inputs.focus;
    }
    // Tested after the gate so that the last focus keeps following during a freeze; otherwise the
    // first update after it would see the whole distance travelled as one step.
    if (inputs.timeOfDayFreeze != 0 && inputs.playerClockFlag == 0)
        return hold();
    if (!allowed)
        return hold();

    float previous = timeOfDay;
    timeOfDay += timeRate * frameTime;
    // Free wrapping ignores timeStart and timeEnd and only carries the clock round midnight.
    if (freeWrap != 0)
    {
        if (timeRate > 0.0f && timeOfDay >= kSecondsPerDay)
            timeOfDay -= kSecondsPerDay;
        if (timeRate <= 0.0f && timeOfDay <= 0.0f)
            timeOfDay += kSecondsPerDay;
    }
    else
    {
        // An empty range has no end to stop at, but still wraps: the clock stays within the day.
        const bool ranged = timeStart != timeEnd;
        // Stops only when this step crossed the bound, which is why previous is needed. With a
        // range from 79200 to 3600, going from 86380 to 86390 is past 3600, but previous was too,
        // so the clock runs on towards midnight.
        const auto stopAtRangeEnd = [this, &previous] {
            if (timeRate > 0.0f && timeEnd < timeOfDay && previous <= timeEnd)
                timeOfDay = timeEnd;
            if (timeRate <= 0.0f && timeOfDay < timeStart && timeStart <= previous)
                timeOfDay = timeStart;
        };
        if (ranged)
            stopAtRangeEnd();
        if (timeOfDay >= kSecondsPerDay)
        {
            timeOfDay -= kSecondsPerDay;
            // Shifted along with the clock so that the second test still sees one continuous step:
            // 86390 to 86410 becomes -10 to 10, and an end at 5 is caught as crossed.
            previous -= kSecondsPerDay;
        }
        else if (timeOfDay < 0.0f)
        {
            timeOfDay += kSecondsPerDay;
            previous += kSecondsPerDay;
        }
        // The first test catches a bound before midnight, this one a bound after it.
        if (ranged)
            stopAtRangeEnd();
    }

    evaluationDelay += dt;
    // While the delay is negative the clock itself moves on but evaluationTime keeps its old
    // value; it catches up in one jump once the added frame times bring the delay to 0.
    if (evaluationDelay < 0.0f)
        return;
    evaluationDelay = 0.0f;
    evaluationTime = timeOfDay;
}

float Environment::GetCloudShadow(float x, float z) const
{
    if (cloudShadowsEnabled == 0)
        return 1.0f;
    float s = 0.0f;
    if (cloudShadowMap != nullptr && cloudTileSize != 0.0f)
    {
        // Wrapping gives a fraction that is never negative, also for negative positions, which the
        // conversion to unsigned texel indices below relies on.
        const float u = Wrap01(cloudDriftPhase + x / cloudTileSize);
        const float v = Wrap01(cloudDriftPhase + z / cloudTileSize);
        const float tx = u * float(kCloudShadowMapSide), ty = v * float(kCloudShadowMapSide);
        const float fx = tx - std::floor(tx), fy = ty - std::floor(ty);
        const uint32_t x0 = uint32_t(tx) % kCloudShadowMapSide, y0 = uint32_t(ty) % kCloudShadowMapSide;
        // The neighbour of column or row 255 is 0, so the blend runs across the tile seam without
        // an edge.
        const uint32_t x1 = (x0 + 1) % kCloudShadowMapSide, y1 = (y0 + 1) % kCloudShadowMapSide;
        const auto texel = [this](uint32_t column, uint32_t row) {
            return float(cloudShadowMap[row * kCloudShadowMapSide + column]);
        };
        const float top = texel(x0, y0) + (texel(x1, y0) - texel(x0, y0)) * fx;
        const float bottom = texel(x0, y1) + (texel(x1, y1) - texel(x0, y1)) * fx;
        s = (top + (bottom - top) * fy) / 256.0f;
        s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    }
    const float lightA = 1.0f - cloudDarkness[0], lightB = 1.0f - cloudDarkness[1];
    // Sample 0 gives 1 less the first darkness, sample 1 gives 1 less the second. With darkness
    // 0.6 and 0 and a sample of 0.5 the light is 0.4 + 0.6 * 0.5 = 0.7. cloudShadowStrength is not
    // applied here.
    return lightA + (lightB - lightA) * s;
}

void Environment::GetExposureParameters(KoMathVPU::Vector4& camera, KoMathVPU::Vector4& exposure) const
{
    constexpr float kLargest = 3.4028235e38f;
    const float offset = exposureBaseOffset + (cameraExposureOffset != 0.0f ? cameraExposureOffset : 0.0f);
    // The offset shifts both bounds alike, so the width of the range is kept: -1 to 3 with an
    // offset of 0.5 becomes -0.5 to 3.5.
    camera.x = exposureClamp != 0 ? exposureLowLimit + offset : -kLargest;
    camera.y = offset;
    camera.z = exposureClamp != 0 ? exposureHighLimit + offset : kLargest;
    camera.w = exposureOutputFactor;
    exposure = {exposureTarget, exposureBand, exposureRate, exposureInput};
}

// The caller provides room for five floats. The darkness values go out as stored, not turned into
// light as GetCloudShadow does, and cloudShadowsEnabled is not looked at.
void Environment::GetCloudShadowParameters(float out[5]) const
{
    out[0] = cloudShadowStrength;
    out[1] = cloudDarkness[0];
    out[2] = cloudDarkness[1];
    out[3] = cloudTileSize;
    out[4] = cloudDriftPhase;
}
