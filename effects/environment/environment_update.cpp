// The environment's per-frame update past the clock: fog regions, environment regions, the
// settings keys of the current region and their blend into the current settings.
#include <cmath>
#include <cstring>

#include "effects/environment/environment.h"
#include "resource/loader/resource_imports.h"
#include "resource/world_paint_map.h"

using KoMathVPU::Vector4;

namespace
{
// Shared by every environment: the cloud layers scroll together.
float g_sharedCloudScroll = 0.0f;

// Distance the view may move in one update before a region change stops fading. It is compared
// squared, so a move of 60 in x and 80 in z gives exactly 10000 and does not yet count as a jump.
constexpr float kRegionJump = 100.0f;
// Close to 1 / 2.2, so raising to this power and then to kGammaDecode returns the starting value.
// The two must change together.
constexpr float kGammaEncode = 0.4545454f;
constexpr float kGammaDecode = 2.2f;
// Group 2: its first three vectors are colours, blended in gamma space; the four cloud-layer
// slots take the texture pairs at 76 and (value, scroll value, opacity, scroll) at 96.
constexpr uint32_t kGroup2ColourVectors = 3;
// Four floats for each key: the full handle in the first two, the low one in the next two. Key 3
// therefore ends at float 91, just below the layer values.
constexpr uint32_t kGroup2TexturePairsAt = 76;
// In every source key the value, scroll and opacity sit at floats 93, 94 and 95.
constexpr uint32_t kGroup2LayerValueAt = 93;
constexpr uint32_t kGroup2LayerSlotsAt = 96;
constexpr float kScrollPerTick = 0.2f * 0.0001f;
constexpr float kLayerOne = 0.001f;
constexpr float kWindDegreesToRadians = 0.017453292f;

// The floats of a fog region's sub-record that form its target, in this order.
constexpr uint32_t kFogTargetOffsets[4] = {0x20, 0x24, 0x2C, 0x28};
// The furthest float read starts at 0x2C and ends at 0x30, so a sub-record shorter than this is
// refused before any copy.
constexpr uint32_t kFogSubRecordBytes = 0x30;

// Here k is the share of the old gap that remains: 0 lands on the target and 1 stays put. With
// target 10, current 20 and k 0.25 the result is 12.5.
Vector4 Ease(const Vector4& target, const Vector4& current, float k)
{
    return {target.x + (current.x - target.x) * k, target.y + (current.y - target.y) * k,
            target.z + (current.z - target.z) * k, target.w + (current.w - target.w) * k};
}

// The fog region record's two targets from its two imported sub-records.
bool ReadFogTargets(const DovResource::THandle& record, Vector4 out[2])
{
    ResourceImports imports;
    if (!FindResourceImports(record, imports) || imports.count < 2)
        return false;
    // A failure on the second import returns false with out[0] already written, so callers must
    // ignore out unless the result is true.
    for (uint32_t i = 0; i < 2; ++i)
    {
        ResourceImportRecord import;
        const uint8_t* data = nullptr;
        uint32_t bytes = 0;
        if (!imports.Get(i, import) || !FindImportedBlock(import, kEnvironmentResourceTable, &data, &bytes) ||
            data == nullptr || bytes < kFogSubRecordBytes)
            return false;
        float v[4];
        for (uint32_t k = 0; k < 4; ++k)
            std::memcpy(&v[k], data + kFogTargetOffsets[k], sizeof(float));
        // The offsets table swaps the last two floats: z comes from 0x2C and w from 0x28.
        out[i] = {v[0], v[1], v[2], v[3]};
    }
    return true;
}

// Equality of resource entry and offset, not of content: two separate records holding equal
// settings still count as different.
bool SameHandle(const DovResource::THandle& a, const DovResource::THandle& b)
{
    return a.entry.Raw() == b.entry.Raw() && a.offset == b.offset;
}

// The weights are used as given and are not normalised, so a total below 1 darkens or shrinks the
// result. Every source and the output must hold at least count floats.
void WeightedSum(float* out, const float* const sources[4], const float weights[4], uint32_t count)
{
    for (uint32_t f = 0; f < count; ++f)
        out[f] = sources[0][f] * weights[0] + sources[1][f] * weights[1] + sources[2][f] * weights[2] +
                 sources[3][f] * weights[3];
}

void StoreHandle(float* at, const DovResource::THandle& handle)
{
    // The raw bits go into the float array. Those floats are then no longer numbers and must not
    // be summed or scaled afterwards.
    std::memcpy(at, &handle, sizeof handle);
}

// The cloud-layer block: plain fields summed, colours in gamma space, one layer slot per key.
void BlendGroup2(SettingsGroup2& out, const SettingsGroup2* const sources[4], const CloudTexturePair pairs[4],
                 const float weights[4], float scrollTime, bool currentSame, bool previousSame)
{
    const float* f[4] = {sources[0]->f, sources[1]->f, sources[2]->f, sources[3]->f};
    // This sums the whole block, colours and layer slots included, so it has to come first: the
    // steps below overwrite the parts where a plain sum is wrong.
    WeightedSum(out.f, f, weights, kSettingsGroup2Floats);
    for (uint32_t v = 0; v < kGroup2ColourVectors; ++v)
        for (uint32_t lane = 0; lane < 3; ++lane)
        {
            // Only three lanes of each colour vector are redone; the fourth keeps its plain
            // weighted sum. Negative inputs are raised to 0 below because pow of a negative base
            // with a fractional exponent is not a number.
            const uint32_t at = 4 * v + lane;
            float sum = 0.0f;
            for (uint32_t k = 0; k < 4; ++k)
                sum += std::pow(std::fmax(f[k][at], 0.0f), kGammaEncode) * weights[k];
            // Back to linear after summing. Keys of 1 and 0 at weight 0.5 each give 0.5 encoded,
            // about 0.218 here, where the plain sum would have left 0.5.
            out.f[at] = std::pow(sum, kGammaDecode);
        }
    // Advanced before the slots are filled, so they carry this call's value. The counter is
    // shared, so each environment that blends adds its own step.
    g_sharedCloudScroll += kScrollPerTick * scrollTime;
    float slotWeight[4] = {weights[0], weights[1], weights[2], weights[3]};
    bool neutral[4] = {false, false, false, false};
    // With one key on both sides of the pair, its layer would be applied twice at partial
    // strength. Slot 0 takes both weights and slot 1 becomes neutral: for opacity 0.5 and weights
    // 0.3 and 0.7, the slots hold 0.5 and 1 instead of 0.85 and 0.65.
    if (currentSame)
    {
        slotWeight[0] = weights[0] + weights[1];
        neutral[1] = true;
    }
    // The same merge for the previous region's pair, in slots 2 and 3.
    if (previousSame)
    {
        slotWeight[2] = weights[2] + weights[3];
        neutral[3] = true;
    }
    for (uint32_t i = 0; i < 4; ++i)
    {
        StoreHandle(&out.f[kGroup2TexturePairsAt + 4 * i], pairs[i].full);
        StoreHandle(&out.f[kGroup2TexturePairsAt + 4 * i + 2], pairs[i].low);
        const float value = f[i][kGroup2LayerValueAt];
        const float scroll = f[i][kGroup2LayerValueAt + 1];
        const float alpha = f[i][kGroup2LayerValueAt + 2];
        float* slot = &out.f[kGroup2LayerSlotsAt + 4 * i];
        slot[0] = value;
        slot[1] = scroll;
        // The opacity moves from 1 at no weight to the key's own value at full weight: 0.4 at
        // weight 0.5 gives 0.7. A neutral slot stays at 1 whatever its key holds.
        slot[2] = neutral[i] ? 1.0f : 1.0f - (1.0f - alpha) * slotWeight[i];
        // The shared scroll is passed on only when the layer value is within 0.001 of 1 and the
        // key has a non-zero scroll; otherwise the layer stands still.
        slot[3] = std::fabs(value - 1.0f) <= kLayerOne && scroll != 0.0f ? g_sharedCloudScroll : 0.0f;
    }
}
} // namespace

float GetCloudScrollValue()
{
    return g_sharedCloudScroll;
}

void Environment::ResetRegionsAndLighting()
{
    fogTargets[0] = fogTargets[1] = Vector4{};
    for (Vector4& c : fogSmoothed)
        c = Vector4{};
    // Clearing the initialised flag makes the next SmoothFogRegion copy its targets directly
    // instead of easing up from the zeros set above.
    fogRegionValid = fogRegionsInitialised = 0;
    smoothFogRegions = 1;
    currentRegion = previousRegion = kNoRegion;
    currentRegionRecord = previousRegionRecord = nullptr;
    transitionTime = secondTransition = 0.0f;
    secondTransitionLength = 9.0f;
    regionChanged = settingsChanged = 0;
    lastView = Vector4{};
    // With no last view, the next UpdateEnvironmentRegion counts as a jump and ends its transition
    // at once, so the first region does not fade in.
    haveLastView = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        keyWeights[i] = blendWeights[i] = blendWeightsAgain[i] = 0.0f;
        keyHandles[i] = keyGroup9[i] = {};
        keyCloudTextures[i] = {};
    }
    currentKeysSame = previousKeysSame = 0;
    settingsBlended = 0;
    cloudScrollTime = 0.0f;
    // Starting values only: BlendSettings replaces the wind, and further down the exposure limits
    // and target, with blended ones.
    windDirection = windSpeed = 0.0f;
    cloudLayerScale = 15.0f;
    cloudLayerOffset = Vector4{};
    currentGroup1 = {};
    currentGroup2 = {};
    currentGroup3 = {};
    currentGroup4 = {};
    std::memset(currentGroups56, 0, sizeof currentGroups56);
    std::memset(currentGroup8, 0, sizeof currentGroup8);
    std::memset(currentGroup7, 0, sizeof currentGroup7);
    layerFogEnabled = 1;
    layerFog = Vector4{};
    stormIntensity = 0.0f;
    strikeRate = 90.0f;
    strikeMaxCount = 40;
    strikeJitter = 0.02f;
    strikePeriod = 3.8f;
    strikeDepthRange = 1.0f;
    flashThreshold = 0.35f;
    flashTint = Vector4{0.5f, 0.66f, 1.33f, 0.5f};
    flashStrength[0] = 7.0f;
    flashStrength[1] = 1.9f;
    flashStrength[2] = 1.3f;
    flashVariationFactor = 6.0f;
    flashSkyStrength[0] = 0.3f;
    flashSkyStrength[1] = 0.05f;
    strikeCount = strikeLimit = 0;
    strikeBrightness = strikeDepth = strikeVariation = flash = 0.0f;
    strikeDirection = Vector4{};
    exposureAutomatic = 1;
    exposureClamp = 1;
    exposureLowLimit = exposureHighLimit = 0.0f;
    exposureBaseOffset = 0.0f;
    exposureOutputFactor = 8.0f;
    exposureTarget = 0.3f;
    exposureBand = 0.01f;
    exposureReference = 0.5f;
    exposureRate = 0.5f;
    exposureInput = 0.0166667f;
    exposureScales[0] = 4.0f;
    exposureScales[1] = 8.0f;
    exposureValue = exposureUsed = 0.0f;
    // The irradiance job works through a pointer to this block, so a reset must not fall between
    // LaunchImageBasedLighting and FinishImageBasedLighting.
    imageBasedLighting = ImageBasedLightingBlock{};
}

uint8_t Environment::MapValueAt(const DovResource::THandle& map, const Vector4& position)
{
    const uint8_t* data = map.GetData();
    // Data that is absent, shorter than the map structure or misaligned for it reads as no region;
    // the cast below depends on all three checks.
    if (data == nullptr || map.GetBytes() < sizeof(WorldPaintMap) ||
        reinterpret_cast<uintptr_t>(data) % alignof(WorldPaintMap) != 0)
        return WorldPaintMap::kNone;
    // Only x and z select the cell, so height has no effect on the region. The byte size goes
    // along with the position.
    return reinterpret_cast<const WorldPaintMap*>(data)->GetValueAt(position.x, position.z, map.GetBytes());
}

void Environment::UpdateFogRegion(uint8_t value, bool smooth)
{
    // A value past the region table is no region, as 255 is.
    Vector4 targets[2];
    // The value indexes the table directly, so 0 is a real fog region here, unlike in
    // UpdateEnvironmentRegion. The range check has to stand before the handle lookup.
    if (value == WorldPaintMap::kNone || value >= fogRegionCount || !ReadFogTargets(fogRegionHandles[value], targets))
    {
        // The smoothed values are left alone, so entering a fog region later eases on from where
        // they stopped.
        fogRegionValid = 0;
        return;
    }
    fogRegionValid = 1;
    SmoothFogRegion(targets[0], targets[1], smooth);
}

// Each target drives two stages in a row: the first follows the target and the second follows the
// first, which softens the start of a change.
void Environment::SmoothFogRegion(const Vector4& t1, const Vector4& t2, bool smooth)
{
    fogTargets[0] = t1;
    fogTargets[1] = t2;
    // Either the argument or the member turns easing on; the values snap only when both are off.
    const bool easing = smooth || smoothFogRegions != 0;
    // The exponential makes the first stage independent of frame rate: two half-length frames keep
    // the same share of the gap as one full frame. With a smoothing time of 1 and a frame of 0.3,
    // about 0.37 of the gap remains. A k of 0 lands all four values on their targets.
    const float k = easing ? std::exp(-frameTime / (0.3f * fogSmoothingTime)) : 0.0f;
    if (fogRegionsInitialised == 0)
    {
        fogSmoothed[0] = fogSmoothed[1] = t1;
        fogSmoothed[2] = fogSmoothed[3] = t2;
        fogRegionsInitialised = 1;
        return;
    }
    fogSmoothed[0] = Ease(t1, fogSmoothed[0], k);
    // Uses the first stage as just updated, so these lines cannot be reordered without adding a
    // frame of lag.
    fogSmoothed[1] = Ease(fogSmoothed[0], fogSmoothed[1], k);
    fogSmoothed[2] = Ease(t2, fogSmoothed[2], k);
    fogSmoothed[3] = Ease(fogSmoothed[2], fogSmoothed[3], k);
}

void Environment::UpdateEnvironmentRegion(uint8_t value, const Vector4& view, bool smooth)
{
    const float length = environmentTransitionLength;
    // Region v - 1 is import v of the map; a value past the records is no region.
    if (value > 0 && value < WorldPaintMap::kNone && uint32_t(value) <= environmentRegionCount)
    {
        // Map value 1 is record 0. Zero, the no-region value and values past the count skip this
        // block, so the last valid region stays current.
        const uint32_t z = uint32_t(value) - 1;
        if (z != currentRegion)
        {
            regionChanged = 1;
            // Turning back midway resumes the fade instead of restarting it. With length 10 and 3
            // elapsed, the old region still weighs 0.7; returning to it sets the time to 7, which
            // gives the same 0.7. The time runs on past the length, so a late return goes negative
            // and is held at 0.
            const float back = length - transitionTime;
            transitionTime = z == previousRegion ? (back > 0.0f ? back : 0.0f) : 0.0f;
            // The current region must be saved as previous before it is replaced, and only after
            // the test above has used the old previous region.
            previousRegion = currentRegion;
            currentRegion = z;
            previousRegionRecord = currentRegionRecord;
            // Points into the record array, so the array must stay in place while either record
            // pointer is in use.
            currentRegionRecord = &environmentRegionRecords[z];
        }
    }
    transitionTime += frameTime;
    const float dx = view.x - lastView.x, dy = view.y - lastView.y, dz = view.z - lastView.z;
    // The first update after a reset has no earlier position to measure from and counts as a jump.
    const bool jumped = haveLastView == 0 || dx * dx + dy * dy + dz * dz > kRegionJump * kRegionJump;
    if (!smooth || jumped)
        transitionTime = length;
    lastView = view;
    haveLastView = 1;
}

// Entries 0 and 1 are the current region's two keys around the time of day, 2 and 3 the previous
// region's. Call it after UpdateEnvironmentRegion, which sets the records, the transition time and
// the change flag used here.
void Environment::UpdateSettingsKeys()
{
    const float length = environmentTransitionLength;
    const bool useAlternate = (timeFlags & 8u) != 0;
    DovResource::THandle keys[4];
    float pairWeights[4] = {};
    EnvironmentKeyframes* records[2] = {currentRegionRecord, previousRegionRecord};
    for (uint32_t r = 0; r < 2; ++r)
    {
        // A region without a record keeps zero weights and so adds nothing to the blend.
        if (records[r] == nullptr)
            continue;
        // The records are read again: their hours become seconds.
        EnvironmentKeyframes& record = *records[r];
        record.Build(DovResource::THandle(record.Data()));
        if (!record.PairForTime(timeOfDay, useAlternate, &keys[2 * r], &keys[2 * r + 1], &pairWeights[2 * r],
                                &pairWeights[2 * r + 1]))
            keys[2 * r] = keys[2 * r + 1] = {};
    }
    // Wind moves the cloud layers.
    const float theta = windDirection * kWindDegreesToRadians;
    const float c = std::cos(theta), s = std::sin(theta);
    // Wind speed and direction still come from the last blend, because BlendSettings runs at the
    // end; a new wind moves the layers from the next update. Speed 2, scale 15 and a frame of 0.1
    // drift by 3.
    const float drift = windSpeed * cloudLayerScale * frameTime;
    cloudLayerOffset = {cloudLayerOffset.x + c * drift, cloudLayerOffset.y + s * drift,
                        cloudLayerOffset.z + c * drift, cloudLayerOffset.w + c * drift};

    // A length of zero or less means the transition is already complete. The clamp is needed
    // because the transition time keeps growing after the end.
    float t = length > 0.0f ? transitionTime / length : 1.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // Pairs of 0.25 and 0.75, and 0.5 and 0.5, at t 0.4 become 0.1, 0.3, 0.3 and 0.3. When both
    // pairs sum to 1, so do the four weights.
    keyWeights[0] = pairWeights[0] * t;
    keyWeights[1] = pairWeights[1] * t;
    keyWeights[2] = pairWeights[2] * (1.0f - t);
    keyWeights[3] = pairWeights[3] * (1.0f - t);
    // The second transition counts only once the first is complete, and falls back to 0 whenever a
    // region fade is running. A length of zero or less completes it in one update.
    if (t >= 1.0f)
    {
        secondTransition += secondTransitionLength > 0.0f ? frameTime / secondTransitionLength : 1.0f;
        secondTransition = secondTransition < 1.0f ? secondTransition : 1.0f;
    }
    else
        secondTransition = 0.0f;
    currentKeysSame = SameHandle(keys[0], keys[1]) ? 1 : 0;
    previousKeysSame = SameHandle(keys[2], keys[3]) ? 1 : 0;
    bool changed = false;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Compared before the stored handle is overwritten on the next line; the other way round
        // no change would ever be seen.
        changed = changed || !SameHandle(keys[i], keyHandles[i]);
        keyHandles[i] = keys[i];
    }
    // A key change is reported only while no region change is flagged, so a new region does not
    // raise both flags.
    if (changed && regionChanged == 0)
        settingsChanged = 1;
    BlendSettings();
}

void Environment::BlendSettings()
{
    EnvironmentSettingsGroups sources[4];
    bool anyRead = false;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Read stands to the left of the or so that all four keys are read; with anyRead first,
        // reading would stop after the first success.
        anyRead = EnvironmentSettingsRecord::Read(keyHandles[i], sources[i]) || anyRead;
        keyGroup9[i] = sources[i].group9;
        blendWeights[i] = keyWeights[i];
        keyCloudTextures[i] = FindCloudTextures(sources[i].cloudTextureNumber);
        blendWeightsAgain[i] = keyWeights[i];
    }
    const float* w = keyWeights;
    const SettingsGroup2* g2[4] = {&sources[0].group2, &sources[1].group2, &sources[2].group2, &sources[3].group2};
    // The same flags are worked out in UpdateSettingsKeys from the handles read above, so both
    // must come from the same call.
    BlendGroup2(currentGroup2, g2, keyCloudTextures, w, cloudScrollTime, currentKeysSame != 0,
                previousKeysSame != 0);
    const float* g1[4] = {sources[0].group1.f, sources[1].group1.f, sources[2].group1.f, sources[3].group1.f};
    WeightedSum(currentGroup1.f, g1, w, kSettingsGroup1Floats);
    const SettingsGroup3* g3[4] = {&sources[0].group3, &sources[1].group3, &sources[2].group3, &sources[3].group3};
    EnvironmentSettingsRecord::BlendGroup3(currentGroup3, g3, w);
    const float* g4[4] = {sources[0].group4.f, sources[1].group4.f, sources[2].group4.f, sources[3].group4.f};
    WeightedSum(currentGroup4.f, g4, w, kSettingsGroup4Floats);
    const float* g5[4] = {sources[0].group5, sources[1].group5, sources[2].group5, sources[3].group5};
    WeightedSum(currentGroups56, g5, w, kSettingsGroup5Floats);
    const float* g6[4] = {sources[0].group6, sources[1].group6, sources[2].group6, sources[3].group6};
    // Groups 5 and 6 share one array, group 6 directly after group 5.
    WeightedSum(currentGroups56 + kSettingsGroup5Floats, g6, w, kSettingsGroup6Floats);
    const float* g8[4] = {sources[0].group8, sources[1].group8, sources[2].group8, sources[3].group8};
    WeightedSum(currentGroup8, g8, w, kSettingsGroup8Floats);
    const float* g7[4] = {sources[0].group7, sources[1].group7, sources[2].group7, sources[3].group7};
    WeightedSum(currentGroup7, g7, w, kSettingsGroup7Floats);

    // What the rest of the environment reads of the blend: wind and cloud shadows from group 3,
    // the exposure limits and target from group 4.
    windSpeed = currentGroup3.magnitude;
    windDirection = currentGroup3.angleDegrees;
    cloudDarkness[0] = currentGroup3.scalar56;
    cloudDarkness[1] = currentGroup3.scalar60;
    cloudShadowStrength = currentGroup3.scalar64;
    exposureLowLimit = currentGroup4.f[19];
    exposureHighLimit = currentGroup4.f[20];
    exposureTarget = currentGroup4.f[21];
    // Once any key has been read the flag stays set, even if later reads fail; only
    // ResetRegionsAndLighting clears it.
    settingsBlended = anyRead ? 1 : settingsBlended;
}
