// Lightning, the frame's values, the sky's lighting and the irradiance cube.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

#include "core/jobs/job_test_support.h"
#include "effects/effect_run_totals.h"
#include "effects/environment/environment.h"
#include "render/device/device_test_support.h"

using KoMathVPU::Vector4;

namespace
{
// The tolerance is absolute, not relative. Around 1000 neighbouring floats lie about 6e-5 apart,
// so at the default 1e-5 such values must match exactly. They can, because the fixture's halves
// such as 1004.5 have an exact float form.
void ExpectVector(const Vector4& v, float x, float y, float z, float w, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

// The w component is left out, since the directions measured here carry 0 there.
float Length(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The flash of a strike after `count` updates, as the lightning's rule gives it.
float Flash(uint32_t count, uint32_t limit, float depth, float brightness)
{
    // The cosine repeats every 3.8 updates and moves the middle factor between 1 - depth and 1,
    // while the first factor fades linearly. Count 2, limit 10, depth 0.5 and brightness 1 give
    // 0.8 x 0.503 = 0.403. Capping the progress holds the result at 0 from count == limit on,
    // instead of letting it turn negative.
    float progress = float(count) / float(limit);
    progress = progress > 1.0f ? 1.0f : progress;
    return (1.0f - progress) * ((0.5f + 0.5f * std::cos(6.2831853f * float(count) / 3.8f) - 1.0f) * depth + 1.0f) *
           brightness;
}

// Draws a point in the unit disc by rejection and maps it onto the unit sphere: 4s(1 - s) + (2s -
// 1)^2 = 1 for any s below 1. Each attempt takes two draws, so the number used depends on the
// generator's state, and later draws line up only if the tested code rejects the same points.
Vector4 DiscDirection(ShakeRandom& r)
{
    float u1, u2, s;
    do
    {
        u1 = 2.0f * (r.NextFloat() - 1.0f) - 1.0f;
        u2 = 2.0f * (r.NextFloat() - 1.0f) - 1.0f;
        // Rejecting s >= 1 also keeps the square root below real.
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0f);
    const float root = std::sqrt(1.0f - s);
    return {2.0f * u1 * root, 2.0f * u2 * root, 2.0f * s - 1.0f, 0.0f};
}
} // namespace

// Replays the draws on a second generator in the order the update takes them, then follows the
// strike until it has died out. The order of the reference draws is the point of the test:
// swapping two of them shifts the expected values that come after.
TEST(EnvironmentLightningTest, ASeededStrikeDrawsItsValuesInOrderAndFlickersOut)
{
    Environment e;
    ShakeRandom reference;
    // The reference has to start in the same state as the generator of a fresh Environment, or
    // none of the drawn values below agree.
    reference.Reset(3558188376670830272ull);
    e.timeFlags = 4;
    e.currentGroup8[0] = 0.81f;
    // A minute's frame at a full storm always starts a strike.
    e.UpdateLightning(60.0f);
    // This draw is consumed but sets none of the strike's values. Without it everything below
    // would be one draw early.
    reference.NextFloat();
    const float u = reference.NextFloat() - 1.0f;
    Vector4 d = DiscDirection(reference);
    if (d.y > 0.0f)
        d = {-d.x, -d.y, -d.z, 0.0f};
    // After the flip y is at most 0, so it is now at most -0.2. The flattest case, a horizontal
    // unit vector, becomes -0.2 / sqrt(1.04) = -0.196 once normalised, which is why the storm test
    // can ask for less than -0.19.
    d.y -= 0.2f;
    const float l = Length(d);
    // A draw of 0 to 1 becomes a depth from 0.5 up to, but not including, 1.
    const float depth = ((reference.NextFloat() - 1.0f) * 1.0f + 1.0f) * 0.5f;
    const float variation = reference.NextFloat() - 1.0f;
    // The limit comes from the upper half of the generator's state, not from another NextFloat, so
    // it must be read after the last draw. The remainder of 0 to 39 plus 1 gives 1 to 40 updates.
    const uint32_t limit = 1 + uint32_t(reference.state >> 32) % 40;
    EXPECT_EQ(e.stormIntensity, 0.81f);
    EXPECT_EQ(e.strikeCount, 0u);
    // 0.9 is the square root of the storm's 0.81, and squaring the draw makes dim strikes more
    // common than bright ones.
    EXPECT_FLOAT_EQ(e.strikeBrightness, 0.9f * u * u);
    ExpectVector(e.strikeDirection, d.x / l, d.y / l, d.z / l, 0.0f);
    EXPECT_FLOAT_EQ(e.strikeDepth, depth);
    EXPECT_FLOAT_EQ(e.strikeVariation, variation);
    EXPECT_EQ(e.strikeLimit, limit);

    // Without a storm no new strike starts and this one runs its course.
    e.timeFlags = 0;
    const float brightness = e.strikeBrightness;
    // 45 updates go past the longest possible limit of 40, so the strike ends inside the loop
    // whatever was drawn. The count goes on rising after that, while the flash stays at 0.
    for (uint32_t count = 1; count <= 45; ++count)
    {
        const Vector4 before = e.strikeDirection;
        e.UpdateLightning(1.0f / 60.0f);
        ASSERT_EQ(e.strikeCount, count);
        ASSERT_NEAR(e.flash, Flash(count, limit, depth, brightness), 1e-6f) << count;
        // The jitter moves the direction a little and keeps it a unit vector.
        ASSERT_NEAR(Length(e.strikeDirection), 1.0f, 1e-5f);
        const float dx = e.strikeDirection.x - before.x, dy = e.strikeDirection.y - before.y,
                    dz = e.strikeDirection.z - before.z;
        ASSERT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.05f);
    }
    EXPECT_FALSE(e.StrikeActive());
    EXPECT_EQ(e.flash, 0.0f);
}

// Runs 200 seconds at 30 frames a second and checks every frame against the strike's own state,
// then checks the totals loosely because the strikes are random.
TEST(EnvironmentLightningTest, StrikesFollowTheStormAndABrightFlashTakesTheKeyLight)
{
    Environment e;
    e.timeFlags = 4;
    e.currentGroup8[0] = 1.0f;
    uint32_t strikes = 0, held = 0, dim = 0, active = 0, marked = 0;
    const uint32_t lightningBit = 1u << uint32_t(EffectPass::Lightning);
    for (int frame = 0; frame < 6000; ++frame)
    {
        // The light and the shadow strength are set afresh in each frame because a bright flash
        // overwrites both. Otherwise the dim frames would be compared with what an earlier flash
        // left behind.
        const Vector4 sun{0.3f, -0.8f, 0.52f, 0.0f};
        e.state.keyLightDirection = sun;
        e.cloudShadowStrength = 0.8f;
        const uint32_t before = e.strikeCount;
        // The totals outlive a single update, so the marks are cleared first and the bit read
        // afterwards belongs to this frame alone.
        GetEffectRunTotals().marks = 0;
        e.UpdateLightning(1.0f / 30.0f);
        // The end-of-run report counts the frames in which a strike was under way.
        const bool mark = (GetEffectRunTotals().marks & lightningBit) != 0;
        ASSERT_EQ(mark, e.StrikeActive()) << frame;
        active += e.StrikeActive() ? 1 : 0;
        marked += mark ? 1 : 0;
        // A new strike shows as the count falling back to 0. One that starts right after another,
        // while the count is still 0, is not seen here, so the tally can lie a little under the
        // real number.
        if (e.strikeCount == 0 && before != 0)
        {
            ++strikes;
            // From above and at least 0.2 down before it was normalised.
            ASSERT_LT(e.strikeDirection.y, -0.19f);
            ASSERT_NEAR(Length(e.strikeDirection), 1.0f, 1e-5f);
            ASSERT_GE(e.strikeLimit, 1u);
            ASSERT_LE(e.strikeLimit, 40u);
            ASSERT_GE(e.strikeDepth, 0.5f);
            ASSERT_LT(e.strikeDepth, 1.0f);
            ASSERT_LE(e.strikeBrightness, 1.0f);
        }
        // Above 0.35 the strike replaces the key light's direction and fades the cloud shadows: a
        // flash of 0.5 leaves 0.8 x 0.5 = 0.4. At or below it, both keep the values set at the top
        // of the loop.
        if (e.StrikeActive() && e.flash > 0.35f)
        {
            ++held;
            ASSERT_EQ(e.state.keyLightDirection.x, e.strikeDirection.x);
            ASSERT_EQ(e.state.keyLightDirection.y, e.strikeDirection.y);
            ASSERT_FLOAT_EQ(e.cloudShadowStrength, 0.8f * (1.0f - e.flash));
        }
        else
        {
            if (e.StrikeActive() && e.flash > 0.0f)
                ++dim;
            ASSERT_EQ(e.state.keyLightDirection.z, sun.z);
            ASSERT_EQ(e.cloudShadowStrength, 0.8f);
        }
    }
    // 90 a minute at a full storm: about 270 in 200 seconds.
    EXPECT_GT(strikes, 200u);
    EXPECT_LT(strikes, 340u);
    EXPECT_GT(held, 0u);
    EXPECT_GT(dim, 0u);
    // More active frames than strikes means that strikes last longer than one frame on average,
    // and fewer than 6000 means that there are pauses between them.
    EXPECT_GT(active, strikes);
    EXPECT_LT(active, 6000u);
    EXPECT_EQ(marked, active);
}

// Gives each settings float a value that tells its index, so an expected number names its source:
// 16.5 is float 16 of group 2, and 1023.5 is float 23 of group 4. Group 1 starts at zero, and
// tests overwrite only what they need.
class EnvironmentFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (uint32_t f = 0; f < kSettingsGroup2Floats; ++f)
            e.currentGroup2.f[f] = 0.5f + float(f);
        for (uint32_t f = 0; f < kSettingsGroup4Floats; ++f)
            e.currentGroup4.f[f] = 1000.5f + float(f);
        for (uint32_t f = 0; f < kSettingsGroup1Floats; ++f)
            e.currentGroup1.f[f] = 0.0f;
        // Floats 76 to 91 hold the cloud texture handles, two floats to a handle and two handles
        // to each of four layers. The index pattern would be read as handles there, so they are
        // zeroed. Float 92 after them keeps its 92.5.
        std::memset(e.currentGroup2.f + 76, 0, 16 * sizeof(float));
        e.exposureLowLimit = -1.0f;
        e.exposureHighLimit = 2.0f;
    }
    // The two in-out vectors go in with distinct negative values, so a component that
    // GetFrameParameters leaves alone can be told from one it writes. The call also changes the
    // environment: it steps the exposure, stores the layer fog and may raise float 74, so two
    // calls in a row need not give the same result.
    EnvironmentFrameParameters Get()
    {
        EnvironmentFrameParameters p;
        p.camera = camera;
        p.inOut25 = {-1, -2, -3, -4};
        p.inOut26 = {-5, -6, -7, -8};
        e.GetFrameParameters(p);
        return p;
    }
    Environment e;
    Vector4 camera{3.0f, 5.0f, 7.0f, 1.0f};
};

TEST_F(EnvironmentFrameTest, TheValuesComeFromTheirGroupsInTheTablesOrder)
{
    // The numbers 1 to 17 are all different, so a value taken from the wrong member shows up. The
    // 13, for example, reappears in the cloud offset as 0.000125 x 13 = 0.001625.
    e.currentGroup3 = {{1, 2, 3, 4}, {5, 6, 7, 8}, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    e.cloudLayerOffset = {40, 41, 42, 43};
    e.state.lightSwitchFactor = 0.001f;
    const EnvironmentFrameParameters p = Get();
    ExpectVector(p.colour[0], 0.5f, 1.5f, 2.5f, 0.0f);
    ExpectVector(p.colour[1], 4.5f, 5.5f, 6.5f, 1.0f);
    ExpectVector(p.colour[2], 8.5f, 9.5f, 10.5f, 1.0f);
    // Near 16.5 and far 17.5: 1 unit apart.
    ExpectVector(p.scattering[0], 1.0f, 16.5f, 18.5f, 19.5f);
    ExpectVector(p.scattering[1], 1.0f, 16.5f, 18.5f, 20.5f);
    EXPECT_EQ(p.value6, 21.5f);
    ExpectVector(p.cloudOffset, 40, 41, 0.000125f * 13, 0.000125f * 13);
    ExpectVector(p.spread[0], 11, 0, 11, 11);
    ExpectVector(p.spread[1], 9, 0, 9, 9);
    ExpectVector(p.spread[2], 10, 0, 10, 10);
    // 4 is 2 to the power of the upper exposure limit, which SetUp put at 2.
    EXPECT_EQ(p.exposureScale, 4.0f);
    EXPECT_EQ(p.inverseExposureScale, 0.125f);
    // The product 0.0925 lies between 0 and 1, so it passes through unclamped. The next test
    // covers both ends.
    EXPECT_FLOAT_EQ(p.starIntensity, 0.001f * 92.5f);
    EXPECT_EQ(p.flashed[0], 24.5f);
    EXPECT_EQ(p.flashed[1], 25.5f);
    ExpectVector(p.group4Vectors[0], 1004.5f, 1005.5f, 1006.5f, 1007.5f);
    ExpectVector(p.group4Vectors[1], 1008.5f, 1009.5f, 1010.5f, 1011.5f);
    // The last component keeps the -4 that Get put in, and the vector below keeps its last two, -7
    // and -8.
    ExpectVector(p.inOut25, 1012.5f, 1013.5f, 1014.5f, -4.0f);
    ExpectVector(p.inOut26, 1015.5f, 1016.5f, -7.0f, -8.0f);
    // Only two floats feed this vector, and the first is repeated in z and w. value36 and value39
    // follow the same pattern.
    ExpectVector(p.value27, 1017.5f, 1018.5f, 1017.5f, 1017.5f);
    ExpectVector(p.group4Tail[0], 1024.5f, 1025.5f, 1026.5f, 1027.5f);
    ExpectVector(p.group4Tail[1], 1028.5f, 1029.5f, 1030.5f, 1031.5f);
    ExpectVector(p.group4Tail[2], 1032.5f, 1033.5f, 1034.5f, 0.0f);
    for (uint32_t i = 0; i < 6; ++i)
        ExpectVector(p.sky[i], 28.5f + 4 * i, 29.5f + 4 * i, 30.5f + 4 * i, 31.5f + 4 * i);
    ExpectVector(p.group2Vectors[0], 52.5f, 53.5f, 54.5f, 55.5f);
    ExpectVector(p.group2Vectors[2], 60.5f, 61.5f, 62.5f, 63.5f);
    ExpectVector(p.value36, 64.5f, 65.5f, 64.5f, 64.5f);
    ExpectVector(p.group2Pairs[0], 66.5f, 67.5f, 68.5f, 69.5f);
    ExpectVector(p.group2Pairs[1], 70.5f, 71.5f, 72.5f, 73.5f);
    ExpectVector(p.value39, 74.5f, 75.5f, 74.5f, 74.5f);
    ExpectVector(p.group4Vector0, 1000.5f, 1001.5f, 1002.5f, 1003.5f);
    EXPECT_EQ(p.value41, 1023.5f);
    EXPECT_EQ(p.value42, 1042.5f);
    EXPECT_EQ(p.value43, 1043.5f);
    ExpectVector(p.value48, 12.5f, 13.5f, 14.5f, 15.5f);
}

TEST_F(EnvironmentFrameTest, ScatteringKeepsAPositiveSpanAndFloat74IsRaisedToOneAndKept)
{
    // The near value 100 lies beyond the far value 50, so the span of -50 is replaced by 0.001.
    // The first two components are 1 / span and near / span, here 1000 and 100000. The wider
    // tolerance allows for 0.001 having no exact float form.
    e.currentGroup2.f[16] = 100.0f;
    e.currentGroup2.f[17] = 50.0f;
    e.currentGroup2.f[74] = 0.25f;
    e.state.lightSwitchFactor = 0.5f;
    EnvironmentFrameParameters p = Get();
    ExpectVector(p.scattering[0], 1000.0f, 100000.0f, 18.5f, 19.5f, 0.1f);
    ExpectVector(p.value39, 1.0f, 75.5f, 1.0f, 1.0f);
    // The raised value is written back into the settings, not just into the result.
    EXPECT_EQ(e.currentGroup2.f[74], 1.0f);
    // 0.5 x 92.5 = 46.25 is capped at 1. The negative float 92 further down is held at 0.
    EXPECT_EQ(p.starIntensity, 1.0f);
    e.currentGroup2.f[16] = 10.0f;
    e.currentGroup2.f[17] = 30.0f;
    e.currentGroup2.f[92] = -3.0f;
    p = Get();
    // With near 10 and far 30 the span is 20, which gives 1 / 20 and 10 / 20.
    ExpectVector(p.scattering[0], 0.05f, 0.5f, 18.5f, 19.5f);
    EXPECT_EQ(p.starIntensity, 0.0f);
}

TEST_F(EnvironmentFrameTest, LayerFogBlendsTheFogRegionOrFallsBackAndIsStored)
{
    camera.y = -199.0f;
    e.layerFogEnabled = 0;
    ExpectVector(Get().layerFog, 0, 0, 0, 0, 0.0f);
    e.layerFogEnabled = 1;
    // No valid fog region: height -200, thickness 1, distance 10000, weight sum 0.0001.
    e.fogRegionValid = 0;
    EnvironmentFrameParameters p = Get();
    EXPECT_FLOAT_EQ(p.layerFog.x, 4.0f);
    EXPECT_FLOAT_EQ(p.layerFog.y, 4.0f);
    EXPECT_NEAR(p.layerFog.z, 8.1423686e-08f, 1e-13f);
    EXPECT_NEAR(p.layerFog.w, 4.7896286e-09f, 1e-14f);
    // A valid region: C2 towards C4 by b / (a + b) = 0.75.
    e.fogRegionValid = 1;
    // At a blend of 0.75 the thickness is 8 + 0.75 x (16 - 8) = 14, and the first fog component is
    // 4 / 14 = 0.2857143.
    e.fogSmoothed[1] = {10.0f, 8.0f, 500.0f, 0.5f};
    e.fogSmoothed[3] = {30.0f, 16.0f, 1500.0f, 0.25f};
    // The two entries that take no part get 99 throughout, so reading either of them by mistake
    // would spoil the result.
    e.fogSmoothed[0] = e.fogSmoothed[2] = {99, 99, 99, 99};
    e.currentGroup2.f[22] = 1.0f;
    e.currentGroup2.f[23] = 3.0f;
    camera.y = 5.0f;
    p = Get();
    ExpectVector(p.layerFog, 0.2857143f, -3.9285714f, 0.3647781f, 0.3422986f);
    ExpectVector(e.layerFog, 0.2857143f, -3.9285714f, 0.3647781f, 0.3422986f);
    // Weights that sum to nothing fall back as well.
    e.currentGroup2.f[22] = 0.0f;
    e.currentGroup2.f[23] = 0.0f;
    camera.y = -199.0f;
    EXPECT_FLOAT_EQ(Get().layerFog.y, 4.0f);
}

// One environment carries its exposure from step to step, so the order of the blocks matters: each
// expected value starts from the one before.
TEST_F(EnvironmentFrameTest, ExposureAdaptsTowardsTheReferenceWithinItsBounds)
{
    e.exposureBaseOffset = 0.25f;
    EnvironmentFrameParameters p = Get();
    // Target 0.3 is below the reference 0.5: down by 0.0166667 x 0.5.
    EXPECT_FLOAT_EQ(e.exposureValue, -0.00833335f);
    // This is 0.42 x 2^0.0083333, the negated exposure value as a power of two. The scaled
    // exposure is 8 times it, that is, divided by the inverse scale of 0.125. The white level is
    // 2^0.25 / 4, from the base offset alone.
    EXPECT_FLOAT_EQ(p.exposure, 0.42243304f);
    EXPECT_FLOAT_EQ(p.scaledExposure, 3.3794643f);
    EXPECT_FLOAT_EQ(p.whiteLevel, 0.29730178f);
    // Down to the low bound, the lower limit plus the offset.
    e.SetExposureInput(10.0f);
    Get();
    Get();
    EXPECT_EQ(e.exposureValue, -0.75f);
    // A negative input counts as none.
    e.SetExposureInput(-1.0f);
    EXPECT_EQ(e.exposureInput, 0.0f);
    // Above the band the value rises; within it, it stays.
    e.SetExposureInput(1.0f);
    e.exposureTarget = 0.6f;
    Get();
    EXPECT_FLOAT_EQ(e.exposureValue, -0.25f);
    // 0.505 is so close to the reference of 0.5 that no step is taken, which keeps the exposure
    // from hunting around it.
    e.exposureTarget = 0.505f;
    Get();
    EXPECT_FLOAT_EQ(e.exposureValue, -0.25f);
    // The camera's offset moves the bounds; without clamping nothing holds the value.
    e.cameraExposureOffset = 1.0f;
    e.exposureTarget = 0.3f;
    e.exposureInput = 8.0f;
    Get();
    EXPECT_FLOAT_EQ(e.exposureValue, 0.25f);
    e.exposureClamp = 0;
    Get();
    EXPECT_FLOAT_EQ(e.exposureValue, -3.75f);
    // Automatic exposure off: the middle of the bounds, used with the offset once more.
    e.exposureAutomatic = 0;
    e.SetExposureInput(3.0f);
    // With automatic exposure off, SetExposureInput leaves the earlier 8 in place.
    EXPECT_EQ(e.exposureInput, 8.0f);
    p = Get();
    // The bounds are 0.25 and 3.25, so the middle is 1.75. Adding the offsets of 1.25 again gives
    // the 3 that is used, and 0.42 x 2^-3 = 0.0525.
    EXPECT_FLOAT_EQ(e.exposureValue, 1.75f);
    EXPECT_FLOAT_EQ(e.exposureUsed, 3.0f);
    EXPECT_FLOAT_EQ(p.exposure, 0.0525f);
    EXPECT_FLOAT_EQ(p.whiteLevel, std::exp2(1.25f) / 4.0f);
}

TEST_F(EnvironmentFrameTest, AStrikeTintsTheLightColoursAndFlickersValues19And20)
{
    const float key[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    std::memcpy(e.currentGroup1.f, key, sizeof key);
    e.currentGroup3 = {{1, 1, 1, 1}, {2, 2, 2, 2}, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    e.currentGroup2.f[24] = 2.0f;
    // A count below the limit is what makes the strike active, so the fields are set by hand and
    // no lightning update is needed.
    e.strikeCount = 2;
    e.strikeLimit = 10;
    e.flash = 0.5f;
    e.strikeVariation = 0.25f;
    EnvironmentFrameParameters p = Get();
    // The numbers follow from a flash of 0.5 and the tint (0.5, 0.66, 1.33, 0.5). The key colour
    // is scaled by 0.5 + 3.5 x tint, so red is 0.2 x 2.25 = 0.45. The light colours are scaled by
    // 0.5 + 0.35 x tint and gain 0.6 x tint, so a red of 1 becomes 0.675 + 0.3 = 0.975.
    ExpectVector(p.keyLightColour, 0.45f, 1.124f, 3.093f, 1.8f);
    ExpectVector(p.lightColour[0], 0.975f, 1.127f, 1.7635f, 0.975f);
    ExpectVector(p.lightColour[1], 1.65f, 1.858f, 2.729f, 1.65f);
    // A variation of 0.25 at this count gives a factor of 1.25 on both values.
    EXPECT_FLOAT_EQ(p.flashed[0], 2.5f);
    EXPECT_FLOAT_EQ(p.flashed[1], 25.5f * 1.25f);
    // Once the count has reached the limit nothing is tinted.
    e.strikeCount = 10;
    p = Get();
    ExpectVector(p.keyLightColour, 0.2f, 0.4f, 0.6f, 0.8f);
    EXPECT_EQ(p.flashed[0], 2.0f);
}

TEST_F(EnvironmentFrameTest, AMissingCloudTextureTakesTheDayCloudsOrTheLayersFirst)
{
    DovResource::THandle day, full, low;
    day.offset = 1;
    day.entry.SetRaw(0x100);
    full.offset = 2;
    full.entry.SetRaw(0x200);
    low.offset = 3;
    low.entry.SetRaw(0x300);
    e.dayCloudTexture = day;
    // Each layer takes four floats, the full handle first and the low one after it. Layer 0 stays
    // empty, layer 1 has only a full texture, layer 2 only a low one and layer 3 has both.
    float* pairs = e.currentGroup2.f + 76;
    std::memcpy(pairs + 4, &full, sizeof full);
    std::memcpy(pairs + 10, &low, sizeof low);
    std::memcpy(pairs + 12, &full, sizeof full);
    std::memcpy(pairs + 14, &low, sizeof low);
    const EnvironmentFrameParameters p = Get();
    // A missing full texture becomes the day clouds, and a missing low one takes whatever the full
    // one ended up as. That is why layer 0 has the day clouds twice, while layer 2 has them only
    // as its full texture.
    const uint32_t expected[4][2] = {{1, 1}, {2, 2}, {1, 3}, {2, 3}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p.cloudTextures[i].full.offset, expected[i][0]) << i;
        EXPECT_EQ(p.cloudTextures[i].low.offset, expected[i][1]) << i;
        EXPECT_EQ(p.cloudTextures[i].full.entry.Raw(), expected[i][0] * 0x100) << i;
    }
}

namespace
{
// Pairs the index of a sky colour with the direction its light is expected to have.
struct LightFrom
{
    uint32_t colour;
    Vector4 direction;
};

// Each colour alone against one directional light from the given direction.
void ExpectFrame(bool flag, const Vector4& k, const LightFrom (&table)[6])
{
    for (const LightFrom& row : table)
    {
        Vector4 colours[6] = {};
        colours[row.colour] = {0.5f, 1.0f, 2.0f, 2.0f};
        DynamicLightingSetup built, expected;
        BuildSkyLighting(built, flag, k, colours);
        expected.Reset();
        expected.AddDirectionalLight(colours[row.colour], row.direction);
        expected.BuildIrradianceMatrices();
        for (uint32_t c = 0; c < kShCoefficients; ++c)
        {
            EXPECT_NEAR(built.coefficients[c].x, expected.coefficients[c].x, 2e-5f) << row.colour << " " << c;
            EXPECT_NEAR(built.coefficients[c].z, expected.coefficients[c].z, 2e-5f) << row.colour << " " << c;
        }
        for (uint32_t r = 0; r < 4; ++r)
            EXPECT_NEAR(built.irradianceGreen.rows[r].y, expected.irradianceGreen.rows[r].y, 2e-5f) << row.colour;
    }
}
} // namespace

TEST(EnvironmentSkyLightingTest, TheTiltedFrameTurnsAboutTheKeyLight)
{
    const Vector4 k{0.0f, -0.7071068f, -0.7071068f, 0.0f};
    // Colour 1 follows the key light and colour 0 opposes it. Colours 2 and 3 are colour 0's
    // direction turned by 120 degrees either way about the vertical: 0.7071 x sin 120 = 0.6124 and
    // 0.7071 x cos 120 = -0.3536. Colour 5 stays straight up.
    const LightFrom table[6] = {
        {5, {0.0f, 1.0f, 0.0f, 0.0f}},
        {0, {0.0f, 0.7071068f, 0.7071068f, 0.0f}},
        {1, {0.0f, -0.7071068f, -0.7071068f, 0.0f}},
        {4, {0.0f, -0.7071068f, 0.7071068f, 0.0f}},
        {2, {0.6123724f, 0.7071068f, -0.3535534f, 0.0f}},
        {3, {-0.6123724f, 0.7071068f, -0.3535534f, 0.0f}},
    };
    ExpectFrame(true, k, table);
}

TEST(EnvironmentSkyLightingTest, TheLevelFrameFollowsTheKeyLightsTravel)
{
    const Vector4 k{0.48f, -0.6f, 0.64f, 0.0f};
    // The key light's horizontal part (0.48, 0.64) has length 0.8 and normalises to (0.6, 0.8),
    // the direction of colour 1. Colour 0 is its opposite, colours 2 and 3 lie across it, and
    // colours 4 and 5 point straight down and up.
    const LightFrom table[6] = {
        {5, {0.0f, 1.0f, 0.0f, 0.0f}},   {0, {-0.6f, 0.0f, -0.8f, 0.0f}}, {1, {0.6f, 0.0f, 0.8f, 0.0f}},
        {4, {0.0f, -1.0f, 0.0f, 0.0f}},  {2, {-0.8f, 0.0f, 0.6f, 0.0f}},  {3, {0.8f, 0.0f, -0.6f, 0.0f}},
    };
    ExpectFrame(false, k, table);
    // A key light straight down still gives a frame.
    Vector4 colours[6] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    DynamicLightingSetup setup;
    for (bool flag : {false, true})
    {
        // This key light has no horizontal part to normalise, so a plain division by its length
        // would spread values that are not numbers into the coefficients.
        BuildSkyLighting(setup, flag, Vector4{0, -1, 0, 0}, colours);
        for (uint32_t c = 0; c < kShCoefficients; ++c)
            EXPECT_TRUE(std::isfinite(setup.coefficients[c].x)) << flag << " " << c;
    }
}

TEST_F(EnvironmentFrameTest, TheSkyLightingTakesTheScaledColoursAndTheStrikesFlash)
{
    for (uint32_t f = 4; f < 28; ++f)
        e.currentGroup1.f[f] = 0.1f * float(f);
    // The sign and the size of this float do separate jobs: negative picks the tilted frame, and
    // the magnitude of 2 scales the colours.
    e.currentGroup1.f[28] = -2.0f;
    e.state.keyLightDirection = {0.0f, -0.7071068f, -0.7071068f, 0.0f};
    e.strikeCount = 1;
    e.strikeLimit = 4;
    e.flash = 0.5f;
    Get();
    Vector4 colours[6];
    for (uint32_t i = 0; i < 6; ++i)
    {
        const float* c = e.currentGroup1.f + 4 + 4 * i;
        colours[i] = {2.0f * c[0], 2.0f * c[1], 2.0f * c[2], 2.0f * c[3]};
    }
    // 0.5 x 0.3 and 0.5 x 0.05 of the tint (0.5, 0.66, 1.33, 0.5).
    colours[1] = {colours[1].x + 0.075f, colours[1].y + 0.099f, colours[1].z + 0.1995f, colours[1].w + 0.075f};
    colours[5] = {colours[5].x + 0.0125f, colours[5].y + 0.0165f, colours[5].z + 0.03325f, colours[5].w + 0.0125f};
    DynamicLightingSetup expected;
    BuildSkyLighting(expected, true, e.state.keyLightDirection, colours);
    for (uint32_t c = 0; c < kShCoefficients; ++c)
    {
        EXPECT_NEAR(e.skyLighting.coefficients[c].x, expected.coefficients[c].x, 1e-4f) << c;
        EXPECT_NEAR(e.skyLighting.coefficients[c].z, expected.coefficients[c].z, 1e-4f) << c;
    }
    // A positive scale picks the level frame.
    e.currentGroup1.f[28] = 2.0f;
    // The count now equals the limit, so the strike is over and the colours below carry no tint.
    e.strikeCount = 4;
    Get();
    // Colour 1 sits in floats 8 to 11 and colour 5 in floats 24 to 27, each of them 0.1 times its
    // index.
    colours[1] = {2.0f * 0.8f, 2.0f * 0.9f, 2.0f * 1.0f, 2.0f * 1.1f};
    colours[5] = {2.0f * 2.4f, 2.0f * 2.5f, 2.0f * 2.6f, 2.0f * 2.7f};
    BuildSkyLighting(expected, false, e.state.keyLightDirection, colours);
    for (uint32_t c = 0; c < kShCoefficients; ++c)
        EXPECT_NEAR(e.skyLighting.coefficients[c].y, expected.coefficients[c].y, 1e-4f) << c;
}

namespace
{
constexpr uint32_t kTexelBytes = 4;

// Irradiance per channel, constant or linear in one axis: E = c + 2h n_axis.
void SetChannel(KoMathVPU::Matrix44& m, float constant, uint32_t axis, float half)
{
    m = KoMathVPU::Matrix44{};
    float* rows = reinterpret_cast<float*>(&m);
    rows[15] = constant;
    rows[axis * 4 + 3] = half;
    rows[12 + axis] = half;
}

// Memory for six faces of up to 16 x 16 texels, filled with 0xCD so that bytes the renderer did
// not touch can be recognised. The pointers refer to the object's own texels, so a copy would
// still point into the original.
struct Faces
{
    uint8_t texels[6][16 * 16 * kTexelBytes];
    uint8_t* pointers[6];
    Faces()
    {
        std::memset(texels, 0xCD, sizeof texels);
        for (uint32_t f = 0; f < 6; ++f)
            pointers[f] = texels[f];
    }
    const uint8_t* Texel(uint32_t face, uint32_t pitch, uint32_t row, uint32_t column) const
    {
        return texels[face] + row * pitch + column * kTexelBytes;
    }
};
} // namespace

TEST(IrradianceCubeTest, TheChannelIsTheSquareRootOfAQuarterOfTheIrradiance)
{
    DynamicLightingSetup lighting;
    lighting.Reset();
    Faces faces;
    // Lighting that was only reset has no irradiance, so the colours are 0 while alpha is still
    // written as 255.
    RenderIrradianceCube(faces.pointers, 64, 16, 16, lighting);
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t j = 0; j < 16; j += 5)
            for (uint32_t i = 0; i < 16; i += 3)
            {
                const uint8_t* t = faces.Texel(f, 64, j, i);
                ASSERT_EQ(t[0] | t[1] | t[2], 0) << f << " " << j << " " << i;
                ASSERT_EQ(t[3], 255);
            }
    // Red 4 saturates, green 1 gives 127 and blue 0.25 gives 63; more than 4 stays at 255.
    SetChannel(lighting.irradianceRed, 4.0f, 0, 0.0f);
    // The byte is 255 x sqrt(E / 4) cut off, not rounded: 127.5 becomes 127 and 63.75 becomes 63.
    // In memory the order is blue, green, red, alpha.
    SetChannel(lighting.irradianceGreen, 1.0f, 0, 0.0f);
    SetChannel(lighting.irradianceBlue, 0.25f, 0, 0.0f);
    Faces second;
    // Eight texels fill 32 of the 40 bytes in a row, which leaves 8 bytes of padding for the check
    // at column 8.
    RenderIrradianceCube(second.pointers, 40, 8, 6, lighting);
    for (uint32_t f = 0; f < 6; ++f)
    {
        const uint8_t* t = second.Texel(f, 40, 5, 7);
        EXPECT_EQ(t[0], 63);
        EXPECT_EQ(t[1], 127);
        EXPECT_EQ(t[2], 255);
        EXPECT_EQ(t[3], 255);
        // The row's pitch is kept: the bytes past the face's width are left alone.
        EXPECT_EQ(second.Texel(f, 40, 5, 8)[0], 0xCD);
    }
    SetChannel(lighting.irradianceRed, 9.0f, 0, 0.0f);
    // A negative irradiance has no real square root and has to come out as 0.
    SetChannel(lighting.irradianceGreen, -2.0f, 0, 0.0f);
    RenderIrradianceCube(second.pointers, 40, 8, 6, lighting);
    EXPECT_EQ(second.Texel(2, 40, 0, 0)[2], 255);
    EXPECT_EQ(second.Texel(2, 40, 0, 0)[1], 0);
    // Lighting blended from damaged settings may not be a number: those channels are dark.
    SetChannel(lighting.irradianceRed, std::nanf(""), 0, 0.0f);
    SetChannel(lighting.irradianceBlue, 1.0f, 0, std::numeric_limits<float>::infinity());
    RenderIrradianceCube(second.pointers, 40, 8, 6, lighting);
    for (uint32_t f = 0; f < 6; ++f)
    {
        EXPECT_EQ(second.Texel(f, 40, 3, 3)[2], 0) << f;
        EXPECT_EQ(second.Texel(f, 40, 3, 3)[3], 255) << f;
    }
}

// Each channel follows one axis, so a texel's three bytes reveal the direction it was lit from.
// That pins down the orientation of all six faces.
TEST(IrradianceCubeTest, EachTexelLooksAlongItsFacesCorners)
{
    // Red, green and blue follow x, y and z: E = 2 + 1.5 n.
    DynamicLightingSetup lighting;
    lighting.Reset();
    SetChannel(lighting.irradianceRed, 2.0f, 0, 0.75f);
    SetChannel(lighting.irradianceGreen, 2.0f, 1, 0.75f);
    SetChannel(lighting.irradianceBlue, 2.0f, 2, 0.75f);
    Faces faces;
    RenderIrradianceCube(faces.pointers, 8, 2, 2, lighting);
    // The bytes of 255 sqrt(E / 4) for a component of 0.8165, 0.4082, -0.4082 and -0.8165.
    const auto byte = [](float v) { return v == 1.0f ? 228 : v == 0.5f ? 206 : v == -0.5f ? 150 : 112; };
    struct Row
    {
        uint32_t face, row, column;
        float x, y, z; // the direction before normalising
    };
    const Row table[] = {
        {0, 0, 0, 1, 0.5f, 0.5f},     {0, 0, 1, 1, 0.5f, -0.5f},     {0, 1, 0, 1, -0.5f, 0.5f},
        {0, 1, 1, 1, -0.5f, -0.5f},   {1, 0, 0, -1, 0.5f, -0.5f},    {1, 0, 1, -1, 0.5f, 0.5f},
        {1, 1, 0, -1, -0.5f, -0.5f},  {1, 1, 1, -1, -0.5f, 0.5f},    {2, 0, 0, -0.5f, 1, -0.5f},
        {2, 0, 1, 0.5f, 1, -0.5f},    {2, 1, 0, -0.5f, 1, 0.5f},     {2, 1, 1, 0.5f, 1, 0.5f},
        {3, 0, 0, -0.5f, -1, 0.5f},   {3, 0, 1, 0.5f, -1, 0.5f},     {3, 1, 0, -0.5f, -1, -0.5f},
        {3, 1, 1, 0.5f, -1, -0.5f},   {4, 0, 0, -0.5f, 0.5f, 1},     {4, 0, 1, 0.5f, 0.5f, 1},
        {4, 1, 0, -0.5f, -0.5f, 1},   {4, 1, 1, 0.5f, -0.5f, 1},     {5, 0, 0, 0.5f, 0.5f, -1},
        {5, 0, 1, -0.5f, 0.5f, -1},   {5, 1, 0, 0.5f, -0.5f, -1},    {5, 1, 1, -0.5f, -0.5f, -1},
    };
    for (const Row& r : table)
    {
        const uint8_t* t = faces.Texel(r.face, 8, r.row, r.column);
        EXPECT_EQ(t[2], byte(r.x)) << r.face << " " << r.row << " " << r.column;
        EXPECT_EQ(t[1], byte(r.y)) << r.face << " " << r.row << " " << r.column;
        EXPECT_EQ(t[0], byte(r.z)) << r.face << " " << r.row << " " << r.column;
        EXPECT_EQ(t[3], 255);
    }
    // On a full face the top-left texels of faces 0 and 2 look to (+1, +1, +1) and (-1, +1, -1):
    // the brightest and the darkest mixes of their faces.
    Faces full;
    RenderIrradianceCube(full.pointers, 64, 16, 16, lighting);
    // Green and blue agree because y and z are equal in this corner. On face 0 a step to the right
    // lowers z and a step down lowers y; on face 2 the same steps raise x and z.
    EXPECT_EQ(full.Texel(0, 64, 0, 0)[1], full.Texel(0, 64, 0, 0)[0]);
    EXPECT_GT(full.Texel(0, 64, 0, 0)[0], full.Texel(0, 64, 0, 1)[0]);
    EXPECT_GT(full.Texel(0, 64, 0, 0)[1], full.Texel(0, 64, 1, 0)[1]);
    EXPECT_LT(full.Texel(2, 64, 0, 0)[2], full.Texel(2, 64, 0, 1)[2]);
    EXPECT_LT(full.Texel(2, 64, 0, 0)[0], full.Texel(2, 64, 1, 0)[0]);
    EXPECT_EQ(full.Texel(2, 64, 0, 0)[2], full.Texel(2, 64, 0, 0)[0]);
}

namespace
{
// A cube of A8R8G8B8 faces on the device.
void MakeCube(KoRaster& raster, uint32_t side)
{
    RasterCreationDesc d{};
    d.type = kRasterCube;
    d.width = d.height = side;
    d.depth = 1;
    d.levels = 1;
    d.format = 21;
    // Nothing is returned from here, so callers test raster.texture to learn whether the cube was
    // made.
    KoRaster::Initialize(&raster, d);
}

// Holds a real 16 x 16 cube, a job manager with one scheduler, and sky lighting that is the same
// in every direction. Every correctly filled texel is therefore the same word.
class ImageBasedLightingTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        MakeCube(cube, 16);
        ASSERT_TRUE(cube.texture);
        JobSchedulerParameters p;
        p.allocator = &jobAllocator;
        p.helpWhileWaiting = true;
        ASSERT_NE(manager.CreateScheduler(p), nullptr);
        e.jobs = &manager;
        e.skyLighting.Reset();
        // Red 1 gives 127, green 0 gives 0 and blue 4 gives 255. With alpha 255 the word reads
        // 0xFF7F00FF.
        SetChannel(e.skyLighting.irradianceRed, 1.0f, 0, 0.0f);
        SetChannel(e.skyLighting.irradianceGreen, 0.0f, 0, 0.0f);
        SetChannel(e.skyLighting.irradianceBlue, 4.0f, 0, 0.0f);
        ClearFaces();
    }
    void TearDown() override
    {
        // The manager goes first, so that no job can still write to the faces when the cube is
        // released, and the cube goes before the device it was made on.
        manager.Shutdown();
        cube.Release();
        DeviceTest::TearDown();
    }
    // Rows are cleared one by one because the locked pitch may be wider than 16 texels. A failed
    // assertion in here ends only this helper, not the test that called it.
    void ClearFaces()
    {
        for (uint32_t f = 0; f < 6; ++f)
        {
            LockedLevel l{};
            ASSERT_TRUE(cube.Lock(2, 0, f, &l));
            for (uint32_t j = 0; j < 16; ++j)
                std::memset(l.data + j * l.rowPitch, 0, 16 * kTexelBytes);
            cube.Unlock(l);
        }
    }
    // The texel's bytes, read back through a lock of its own.
    uint32_t Texel(uint32_t face, uint32_t row, uint32_t column)
    {
        // The function returns a value, so the lock is tested with EXPECT_TRUE; the fatal ASSERT
        // macros work only in functions returning void.
        LockedLevel l{};
        EXPECT_TRUE(cube.Lock(1, 0, face, &l));
        uint32_t word = 0;
        std::memcpy(&word, l.data + row * l.rowPitch + column * kTexelBytes, 4);
        cube.Unlock(l);
        return word;
    }

    KoRaster cube{};
    jobs_test::RecordingAllocator jobAllocator;
    // Members are destroyed in reverse order, so the manager below goes before this installation
    // ends, and the allocator itself goes last.
    jobs_test::ScopedJobAllocator installed{&jobAllocator};
    Ot::Jobs::JobManager manager;
    Environment e;
};
} // namespace

TEST_F(ImageBasedLightingTest, TheJobFillsTheLockedFacesAndTheFinishWaitsAndUnlocks)
{
    e.LaunchImageBasedLighting(&cube);
    // This is a reference, so the later checks see what the finish changes in the block.
    const ImageBasedLightingBlock& b = e.imageBasedLighting;
    EXPECT_EQ(b.launched, 1);
    EXPECT_EQ(b.faceWidth, 16);
    EXPECT_EQ(b.faceHeight, 16);
    EXPECT_EQ(b.facePitch, b.faceLocks[0].rowPitch);
    EXPECT_EQ(b.jobMode, 0u);
    ASSERT_TRUE(b.jobHandle.IsValid());
    for (uint32_t f = 0; f < 6; ++f)
    {
        EXPECT_EQ(b.faceLocks[f].face, f);
        EXPECT_EQ(b.faceData[f], b.faceLocks[f].data);
    }
    // Queued on the manager: nothing has run yet, and the block holds its own copy of the light.
    EXPECT_EQ(b.faceData[3][0], 0);
    // Clearing the environment's light between launch and finish proves the copy: a job that read
    // it from here would leave the colours black.
    e.skyLighting.Reset();
    e.FinishImageBasedLighting(&cube);
    EXPECT_EQ(b.launched, 0);
    // Blue 4, green 0, red 1, alpha 255, on every face once unlocked.
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(Texel(f, 15, 15), 0xFF7F00FFu) << f;
    // A finish without a launch does nothing.
    e.FinishImageBasedLighting(&cube);
    EXPECT_EQ(Texel(1, 0, 0), 0xFF7F00FFu);
}

TEST_F(ImageBasedLightingTest, WithoutAJobTheCubeIsCompleteWhenTheLaunchReturns)
{
    e.imageBasedLighting.runAsJob = 0;
    e.LaunchImageBasedLighting(&cube);
    EXPECT_FALSE(e.imageBasedLighting.jobHandle.IsValid());
    // The faces stay locked until the finish, so the result can be read directly through the
    // block's pointer.
    const uint8_t* texel = e.imageBasedLighting.faceData[5];
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[1], 0);
    EXPECT_EQ(texel[2], 127);
    EXPECT_EQ(texel[3], 255);
    e.FinishImageBasedLighting(&cube);
    EXPECT_EQ(Texel(4, 7, 9), 0xFF7F00FFu);
    // A manager without a scheduler makes no job: the launch fills the cube itself.
    ClearFaces();
    // The faces were cleared just before, so the second result cannot be left over from the first
    // launch.
    Ot::Jobs::JobManager idle;
    e.jobs = &idle;
    e.imageBasedLighting.runAsJob = 1;
    e.LaunchImageBasedLighting(&cube);
    EXPECT_EQ(e.imageBasedLighting.faceData[0][2], 127);
    e.FinishImageBasedLighting(&cube);
    EXPECT_EQ(Texel(0, 0, 0), 0xFF7F00FFu);
    // No cube: nothing is launched.
    e.LaunchImageBasedLighting(nullptr);
    EXPECT_EQ(e.imageBasedLighting.launched, 0);
}

TEST_F(ImageBasedLightingTest, AFaceLargerThanTheFillTakesIsLeftAlone)
{
    KoRaster large{};
    MakeCube(large, 32);
    ASSERT_TRUE(large.texture);
    // The faces are 32 texels wide and high, twice the size used in the other tests, and the
    // launch has to back out without marking itself as launched.
    e.LaunchImageBasedLighting(&large);
    EXPECT_EQ(e.imageBasedLighting.launched, 0);
    // Every face was unlocked again: a new lock succeeds.
    LockedLevel l{};
    EXPECT_TRUE(large.Lock(2, 0, 5, &l));
    large.Unlock(l);
    large.Release();
}
