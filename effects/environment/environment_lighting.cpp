// Lightning, the frame's values of the environment and the sky's own lighting.
#include <cmath>
#include <cstring>

#include "effects/effect_run_totals.h"
#include "effects/environment/environment.h"

using KoMathVPU::Vector4;

namespace
{
// Turns the blended settings groups into the values of one frame and lets lightning strikes
// disturb them. UpdateLightning starts or advances a strike and leaves its direction, its flash
// and the dimmed cloud shadow in the Environment. GetFrameParameters reads that state with the
// groups and the smoothed fog, fills the caller's struct and ends by handing six sky colours to
// BuildSkyLighting. A new flash reaches a frame only when UpdateLightning runs before
// GetFrameParameters. Strike and exposure state carry over between calls, so how often each is
// called matters.
constexpr float kTwoPi = 6.2831853f;
constexpr float kLayerFogHeight = -200.0f;
constexpr float kLayerFogThickness = 1.0f;
constexpr float kLayerFogDistance = 10000.0f;
constexpr float kLayerFogNoWeight = 0.0001f;
constexpr float kFourOverLn2 = 5.7707801f;
constexpr float kLog2Of50 = 5.6438599f;
constexpr float kExposureBase = 0.42f;
constexpr float kCloudOffsetScale = 0.000125f;
constexpr float kSkyTurnCos = -0.5f;       // cos 120 degrees
constexpr float kSkyTurnSin = 0.86602540f; // sin 120 degrees

float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

Vector4 Scaled(const Vector4& v, float k)
{
    return {v.x * k, v.y * k, v.z * k, v.w * k};
}

Vector4 Negated(const Vector4& v)
{
    return {-v.x, -v.y, -v.z, -v.w};
}

Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Over the first three lanes; `fallback` when the vector has no length.
Vector4 Normalised(const Vector4& v, const Vector4& fallback)
{
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negated comparison so that a NaN length takes the fallback too. The limit is on
    // the squared length, so vectors shorter than about 1e-6 count as having none.
    if (!(l2 > 1e-12f))
        return fallback;
    const float r = 1.0f / std::sqrt(l2);
    return {v.x * r, v.y * r, v.z * r, 0.0f};
}

Vector4 Load4(const float* f)
{
    return {f[0], f[1], f[2], f[3]};
}

// (v, second, v, v).
Vector4 Spread(float v, float second)
{
    return {v, second, v, v};
}

// A point of the unit disc drawn by rejection and lifted onto the sphere.
Vector4 DrawSphereDirection(ShakeRandom& random)
{
    float u1, u2, s;
    do
    {
        // The draws are used as lying in [1, 2), so u1 and u2 cover -1 to 1. Points outside the
        // disc are drawn again, which keeps the root below real and makes the number of draws
        // vary.
        u1 = 2.0f * (random.NextFloat() - 1.0f) - 1.0f;
        u2 = 2.0f * (random.NextFloat() - 1.0f) - 1.0f;
        s = u1 * u1 + u2 * u2;
    } while (!(s < 1.0f));
    // The result has unit length without normalising: u1 = 0.6, u2 = 0 gives s = 0.36, root 0.8
    // and the direction (0.96, 0, -0.28).
    const float root = std::sqrt(1.0f - s);
    return {2.0f * u1 * root, 2.0f * u2 * root, 2.0f * s - 1.0f, 0.0f};
}

DovResource::THandle LoadHandle(const float* at)
{
    DovResource::THandle h;
    // The float slots hold the handle's bytes, not numbers, so they are copied and never read as
    // floats.
    std::memcpy(static_cast<void*>(&h), at, sizeof h);
    return h;
}
} // namespace

void Environment::UpdateLightning(float dt)
{
    stormIntensity = (timeFlags & 4u) != 0 ? currentGroup8[0] : 0.0f;
    const float rate = strikeRate * stormIntensity;
    const float q = random.NextFloat();
    // The rate is per minute: a rate of 30 with dt = 0.1 gives a chance of 0.05 in this call.
    // Without a storm the rate is 0 and no strike starts. A new strike may replace one still under
    // way.
    if (rate * dt / 60.0f > q - 1.0f)
    {
        strikeCount = 0;
        const float u = random.NextFloat() - 1.0f;
        // Squaring u favours dim strikes: u = 0.5 gives a quarter of the full brightness.
        strikeBrightness = std::sqrt(stormIntensity > 0.0f ? stormIntensity : 0.0f) * u * u;
        Vector4 d = DrawSphereDirection(random);
        // From the sky downwards, a little steeper.
        if (d.y > 0.0f)
            d = Negated(d);
        // After the flip y is at most 0, so it ends at -0.2 or lower and the vector cannot lose
        // its length.
        d.y -= 0.2f;
        strikeDirection = Normalised(d, Vector4{0.0f, -1.0f, 0.0f, 0.0f});
        strikeDepth = ((random.NextFloat() - 1.0f) * strikeDepthRange + 1.0f) * 0.5f;
        strikeVariation = random.NextFloat() - 1.0f;
        // Between 1 and strikeMaxCount steps; the test avoids a modulo by zero and then leaves a
        // limit of 1.
        strikeLimit = 1 + (strikeMaxCount != 0 ? random.Step() % strikeMaxCount : 0u);
    }
    else
    {
        // A strike is counted in calls, not in seconds. The call that starts it leaves flash as it
        // was; the next one computes it with a count of 1.
        ++strikeCount;
        const Vector4 jitter = DrawSphereDirection(random);
        const Vector4 moved{strikeDirection.x + jitter.x * strikeJitter, strikeDirection.y + jitter.y * strikeJitter,
                            strikeDirection.z + jitter.z * strikeJitter, 0.0f};
        strikeDirection = Normalised(moved, strikeDirection);
        const float progress = strikeLimit != 0 ? Clamp01(float(strikeCount) / float(strikeLimit)) : 1.0f;
        const float flicker = 0.5f + 0.5f * std::cos(kTwoPi * float(strikeCount) / strikePeriod);
        // A linear fade times a cosine flicker. With limit 4, count 1, period 2 and depth 0.5 the
        // fade is 0.75, the flicker term 0.5, and flash is 0.375 of the brightness. From the limit
        // on it is 0.
        flash = (1.0f - progress) * ((flicker - 1.0f) * strikeDepth + 1.0f) * strikeBrightness;
    }
    if (StrikeActive() && flash > flashThreshold)
    {
        state.keyLightDirection = strikeDirection;
        // Scales in place the strength that the settings blend stored, so each call needs a fresh
        // blend before it: two calls at flash 0.5 leave a quarter.
        cloudShadowStrength *= 1.0f - flash;
    }
    // A strike under way tints the frame's key light and sky.
    if (StrikeActive())
        MarkEffectPass(EffectPass::Lightning);
}

// The caller sets out.camera first, since the layer fog reads its height. The inOut members are
// written only in part and keep their other lanes.
void Environment::GetFrameParameters(EnvironmentFrameParameters& out)
{
    const float* g1 = currentGroup1.f;
    float* g2 = currentGroup2.f;
    const SettingsGroup3& g3 = currentGroup3;
    const float* g4 = currentGroup4.f;
    const bool striking = StrikeActive();
    // Moves a colour towards its tinted, strengthened form by flash: 2 with tint times k of 3 and
    // flash 0.5 becomes 4.
    const auto tint = [&](const Vector4& c, float k) {
        if (!striking)
            return c;
        return Vector4{c.x + (c.x * flashTint.x * k - c.x) * flash, c.y + (c.y * flashTint.y * k - c.y) * flash,
                       c.z + (c.z * flashTint.z * k - c.z) * flash, c.w + (c.w * flashTint.x * k - c.w) * flash};
    };

    out.colour[0] = {g2[0], g2[1], g2[2], 0.0f};
    out.colour[1] = {g2[4], g2[5], g2[6], 1.0f};
    out.colour[2] = {g2[8], g2[9], g2[10], 1.0f};

    // Scattering between the near and far distances.
    const float nearDistance = g2[16], farDistance = g2[17];
    const float span = farDistance - nearDistance > 0.001f ? farDistance - nearDistance : 0.001f;
    // For a distance d, d * x - y runs from 0 at near to 1 at far. Near 100 and far 600 give 0.002
    // and 0.2, so 350 maps to 0.5.
    out.scattering[0] = {1.0f / span, nearDistance / span, g2[18], g2[19]};
    out.scattering[1] = {1.0f / span, nearDistance / span, g2[18], g2[20]};
    out.value6 = g2[21];

    // Layer fog from the fog region's smoothed values.
    if (layerFogEnabled == 0)
        layerFog = Vector4{};
    else
    {
        const float a = g2[22], b = g2[23];
        float height = kLayerFogHeight, thickness = kLayerFogThickness, distance = kLayerFogDistance, floor = 0.0f;
        float weights = kLayerFogNoWeight;
        // The weights a and b mix the two regions' lagging values: a = 1, b = 3 puts r at 0.75. A
        // zero sum would divide by zero, so it keeps the defaults, a far, low layer of almost no
        // weight.
        if (fogRegionValid != 0 && a + b > 0.0f)
        {
            const float r = b / (a + b);
            const Vector4& c2 = fogSmoothed[1];
            const Vector4& c4 = fogSmoothed[3];
            height = c2.x + (c4.x - c2.x) * r;
            thickness = c2.y + (c4.y - c2.y) * r;
            distance = c2.z + (c4.z - c2.z) * r;
            floor = c2.w + (c4.w - c2.w) * r;
            weights = a + b;
        }
        const float y = out.camera.y;
        // With the camera below the layer height, floor pulls the reference height down after it:
        // height 100, floor 0.5 and y = 60 give 80. Above the layer it stays at height.
        const float lowered = height + floor * ((y < height ? y : height) - height);
        const float g = 4.0f / (thickness > 1.0f ? thickness : 1.0f);
        const float s = g * (y - lowered);
        const float d = kFourOverLn2 * (kLog2Of50 / distance) * weights / g;
        // The last lane is the density at the camera: half of d at s = 0, nearing d far below the
        // layer and 0 far above it.
        layerFog = {g, s, d, d / (std::exp2(s) + 1.0f)};
    }
    out.layerFog = layerFog;

    out.keyLightColour = tint(Load4(g1), flashStrength[0]);
    out.lightColour[0] = tint(Load4(g3.first), flashStrength[1]);
    out.lightColour[1] = tint(Load4(g3.second), flashStrength[2]);
    const float scroll = kCloudOffsetScale * g3.scalar48;
    out.cloudOffset = {cloudLayerOffset.x, cloudLayerOffset.y, scroll, scroll};
    out.spread[0] = Spread(g3.scalar40, 0.0f);
    out.spread[1] = Spread(g3.scalar32, 0.0f);
    out.spread[2] = Spread(g3.scalar36, 0.0f);

    // Exposure: the offset, the adapted value and what the frame uses.
    const float offset = exposureBaseOffset + (cameraExposureOffset != 0.0f ? cameraExposureOffset : 0.0f);
    const float low = exposureLowLimit + offset, high = exposureHighLimit + offset;
    if (exposureAutomatic == 0)
    {
        exposureValue = (low + high) * 0.5f;
        exposureUsed = exposureValue + offset;
    }
    else
    {
        // The value moves one step per call, and only outside a band around the target: target 5
        // and band 0.5 hold it while the reference is within 4.5 to 5.5.
        const float step = exposureInput * exposureRate;
        if (exposureTarget - exposureBand > exposureReference)
            exposureValue += step;
        if (exposureTarget + exposureBand < exposureReference)
            exposureValue -= step;
        if (exposureClamp != 0)
            exposureValue = exposureValue < low ? low : (exposureValue > high ? high : exposureValue);
        exposureUsed = exposureValue;
    }
    out.exposureScale = exposureScales[0];
    out.whiteLevel = std::exp2(offset) / exposureScales[0];
    out.inverseExposureScale = 1.0f / exposureScales[1];
    out.starIntensity = Clamp01(state.lightSwitchFactor * g2[92]);
    // Blends from 1 towards the strike's own variation by flash: variation 0.5, factor 3 and flash
    // 0.5 give 1.25.
    const float flicker = striking ? 1.0f + (strikeVariation * flashVariationFactor - 1.0f) * flash : 1.0f;
    out.flashed[0] = g2[24] * flicker;
    out.flashed[1] = g2[25] * flicker;
    // Each whole unit of exposure halves the scale: 0 gives 0.42 and 1 gives 0.21.
    out.exposure = kExposureBase * std::exp2(-exposureUsed);
    out.scaledExposure = out.exposure * exposureOutputFactor;

    out.group4Vectors[0] = Load4(g4 + 4);
    out.group4Vectors[1] = Load4(g4 + 8);
    out.inOut25.x = g4[12];
    out.inOut25.y = g4[13];
    out.inOut25.z = g4[14];
    out.inOut26.x = g4[15];
    out.inOut26.y = g4[16];
    out.value27 = Spread(g4[17], g4[18]);
    out.group4Tail[0] = Load4(g4 + 24);
    out.group4Tail[1] = Load4(g4 + 28);
    out.group4Tail[2] = {g4[32], g4[33], g4[34], 0.0f};
    for (uint32_t i = 0; i < 6; ++i)
        out.sky[i] = Load4(g2 + 28 + 4 * i);
    for (uint32_t i = 0; i < 3; ++i)
        out.group2Vectors[i] = Load4(g2 + 52 + 4 * i);
    out.value36 = Spread(g2[64], g2[65]);
    out.group2Pairs[0] = Load4(g2 + 66);
    out.group2Pairs[1] = Load4(g2 + 70);
    // The lower limit is written back into the current group, which is why g2 is not const.
    g2[74] = g2[74] > 1.0f ? g2[74] : 1.0f;
    out.value39 = Spread(g2[74], g2[75]);
    out.group4Vector0 = Load4(g4);
    out.value41 = g4[23];
    out.value42 = g4[42];
    out.value43 = g4[43];
    // A layer without its texture takes the day clouds; without its low-resolution one, its own.
    for (uint32_t i = 0; i < 4; ++i)
    {
        CloudTexturePair& pair = out.cloudTextures[i];
        pair.full = LoadHandle(g2 + 76 + 4 * i);
        pair.low = LoadHandle(g2 + 78 + 4 * i);
        // The full texture is settled first, so a layer with neither handle ends with the day
        // clouds in both.
        if (pair.full.IsNull())
            pair.full = dayCloudTexture;
        if (pair.low.IsNull())
            pair.low = pair.full;
    }
    out.value48 = Load4(g2 + 12);

    // The sky's lighting, brightened by a strike.
    const float skyScale = g1[28];
    const float magnitude = std::fabs(skyScale);
    Vector4 colours[6];
    for (uint32_t i = 0; i < 6; ++i)
        colours[i] = Scaled(Load4(g1 + 4 + 4 * i), magnitude);
    if (striking)
    {
        // Added after the scaling, so the strike's share does not depend on skyScale.
        const Vector4 far = Scaled(flashTint, flash * flashSkyStrength[0]);
        const Vector4 above = Scaled(flashTint, flash * flashSkyStrength[1]);
        colours[1] = {colours[1].x + far.x, colours[1].y + far.y, colours[1].z + far.z, colours[1].w + far.w};
        colours[5] = {colours[5].x + above.x, colours[5].y + above.y, colours[5].z + above.z,
                      colours[5].w + above.w};
    }
    BuildSkyLighting(skyLighting, skyScale < 0.0f, state.keyLightDirection, colours);
}

// Each colour index has a fixed role in both layouts, and colours[5] goes to straight up in
// either. The matrices are built last because they need all six lights.
void BuildSkyLighting(DynamicLightingSetup& setup, bool flag, const Vector4& k, const Vector4 colours[6])
{
    const Vector4 up{0.0f, 1.0f, 0.0f, 0.0f};
    setup.Reset();
    setup.AddDirectionalLight(colours[5], up);
    if (flag)
    {
        // Around the key light at its own elevation; a vertical key light has no azimuth to turn,
        // so its side is taken along x.
        setup.AddDirectionalLight(colours[0], Negated(k));
        setup.AddDirectionalLight(colours[1], k);
        const Vector4 side = Normalised(Cross(up, k), Vector4{1.0f, 0.0f, 0.0f, 0.0f});
        // Square to both k and side, and leaning upwards unless k is vertical: k = (1, 0, 0) gives
        // side (0, 0, -1) and m = (0, 1, 0).
        const Vector4 m = Normalised(Cross(k, side), Vector4{0.0f, 0.0f, 1.0f, 0.0f});
        setup.AddDirectionalLight(colours[4], Negated(m));
        // Negates k and turns it about the vertical axis, keeping the elevation. With colours[0]
        // the two turns stand 120 degrees apart: k = (1, 0, 0) gives (-1, 0, 0), (0.5, 0, 0.866)
        // and (0.5, 0, -0.866).
        const auto turn = [&k](float c, float s) {
            return Vector4{-(k.x * c + k.z * s), -k.y, -(k.z * c - k.x * s), 0.0f};
        };
        setup.AddDirectionalLight(colours[2], turn(kSkyTurnCos, kSkyTurnSin));
        setup.AddDirectionalLight(colours[3], turn(kSkyTurnCos, -kSkyTurnSin));
    }
    else
    {
        // Level with the ground; a vertical key light travels along z.
        const Vector4 n = Normalised(Vector4{k.x, 0.0f, k.z, 0.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
        // A quarter turn of n in the ground plane, so the six lights lie along three perpendicular
        // axes.
        const Vector4 t = Normalised(Vector4{n.z, 0.0f, -n.x, 0.0f}, Vector4{1.0f, 0.0f, 0.0f, 0.0f});
        setup.AddDirectionalLight(colours[0], Negated(n));
        setup.AddDirectionalLight(colours[1], n);
        setup.AddDirectionalLight(colours[4], Negated(up));
        setup.AddDirectionalLight(colours[2], Negated(t));
        setup.AddDirectionalLight(colours[3], t);
    }
    setup.BuildIrradianceMatrices();
}
