#include <gtest/gtest.h>

#include "effects/environment/environment_state.h"

namespace
{
float Factor(float f, uint32_t flags, uint32_t id)
{
    EnvironmentState state;
    state.lightSwitchFactor = f;
    return state.GetLightSwitchFactor(flags, id);
}
} // namespace

TEST(EnvironmentStateTest, BothLowFlagsAreAlwaysOnAndFlagFourIsTheRawFactor)
{
    EXPECT_EQ(Factor(0.0f, 3, 5), 1.0f);
    EXPECT_EQ(Factor(0.4f, 7, 5), 1.0f);
    EXPECT_FLOAT_EQ(Factor(0.4f, 4, 5), 0.4f);
    EXPECT_FLOAT_EQ(Factor(0.4f, 5, 5), 0.4f);
    EXPECT_FLOAT_EQ(Factor(0.4f, 6, 5), 0.6f);
}

TEST(EnvironmentStateTest, LightsComeOnInStaggeredGroupsByTheLowSixteenBitsOfTheId)
{
    for (uint32_t id : {0u, 1u, 14u, 90u})
    {
        EXPECT_EQ(Factor(1.0f, 0, id), 1.0f) << id;
        EXPECT_EQ(Factor(0.0f, 0, id), 0.0f) << id;
    }
    // Id 1 is in the group at 28/92.
    EXPECT_EQ(Factor(0.3f, 0, 1), 0.0f);
    EXPECT_EQ(Factor(0.32f, 0, 1), 1.0f);
    EXPECT_EQ(Factor(0.32f, 2, 1), 0.0f);
    for (float f : {0.1f, 0.3f, 0.305f, 0.5f})
    {
        EXPECT_EQ(Factor(f, 0, 1), Factor(f, 0, 14)) << f;
        EXPECT_EQ(Factor(f, 0, 1), Factor(f, 0, 65537)) << f;
    }
}

#include <cmath>
#include <numbers>

#include "effects/environment/environment_test_support.h"

using environment_test::SettingsRecord;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Sunrise 6, sunset 18; sun at -30 / 60 / 5 degrees (midnight, noon, rise), key light at
// -10 / 50 / 2; default azimuth 30, no swing; light ramp 1 h from 0.5 h, day ramp 2 h from 1 h;
// the second window from 5 to 21 h.
void FillTypicalDay(SettingsRecord& r)
{
    r.SetOrbit(6.0f, 18.0f);
    r.Set(kSettingsOrbit, 0x20, 30.0f);
    r.Set(kSettingsOrbit, 0x2C, 50.0f);
    r.Set(kSettingsOrbit, 0x30, -10.0f);
    r.Set(kSettingsOrbit, 0x34, 2.0f);
    r.Set(kSettingsOrbit, 0x38, -30.0f);
    r.Set(kSettingsOrbit, 0x3C, 60.0f);
    r.Set(kSettingsOrbit, 0x40, 5.0f);
    r.Set(kSettingsTiming, 0x20, 1.0f);
    r.Set(kSettingsTiming, 0x24, 0.5f);
    r.Set(kSettingsTiming, 0x28, 5.0f);
    r.Set(kSettingsTiming, 0x2C, 21.0f);
    r.Set(kSettingsTiming, 0x30, 2.0f);
    r.Set(kSettingsTiming, 0x34, 1.0f);
}

void ExpectVector(const KoMathVPU::Vector4& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

void ExpectSunAt(const EnvironmentState& s, float elevation, float azimuth, const char* what)
{
    const float e = Radians(elevation), a = Radians(azimuth);
    ExpectVector(s.sunDirection, std::cos(e) * std::cos(a), std::sin(e), std::sin(a) * std::cos(e),
                 std::sin(a) * std::cos(e), what);
}
} // namespace

TEST(EnvironmentStateTest, DayPhaseAngleRunsAQuarterTurnBetweenTheDaysMarks)
{
    const struct
    {
        float hours;
        float angle;
    } cases[] = {{0.0f, 0.0f}, {3.0f, kPi / 4}, {6.0f, kPi / 2}, {12.0f, kPi}, {18.0f, 3 * kPi / 2}, {21.0f, 7 * kPi / 4}};
    for (const auto& c : cases)
        EXPECT_NEAR(DayPhaseAngle(c.hours * 3600.0f, 6.0f, 18.0f), c.angle, 1e-5f) << c.hours;
    // A short day: sunrise 8, sunset 16 still puts midday at pi.
    EXPECT_NEAR(DayPhaseAngle(12.0f * 3600.0f, 8.0f, 16.0f), kPi, 1e-5f);
    EXPECT_NEAR(DayPhaseAngle(8.0f * 3600.0f, 8.0f, 16.0f), kPi / 2, 1e-5f);
}

TEST(EnvironmentStateTest, LinearRampClampsAndTakesAZeroLengthAsAStep)
{
    EXPECT_EQ(LinearRamp(false, 0.0f, 1.0f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(LinearRamp(true, 1.0f, 2.0f, 2.0f), 0.5f);
    EXPECT_EQ(LinearRamp(true, 1.0f, 2.0f, 0.0f), 0.0f);
    EXPECT_EQ(LinearRamp(true, 1.0f, 2.0f, 9.0f), 1.0f);
    EXPECT_NEAR(LinearRamp(true, 1.0f, 0.0f, 1.00005f), 0.5f, 1e-2f);
    EXPECT_NEAR(LinearRamp(true, 1.0f, -3.0f, 1.00005f), 0.5f, 1e-2f);
}

TEST(EnvironmentStateTest, ResetPutsTheSunHalfwayUpAndTheKeyLightOpposite)
{
    EnvironmentState s;
    s.lightSwitchFactor = 0.5f;
    s.isNight = 1;
    s.dayNightPair[3] = 9;
    s.lightingColour2 = {0.1f, 0.2f, 0.3f, 0.4f};
    s.Reset();
    ExpectVector(s.sunDirection, 0.7071068f, 0.7071068f, 0.0f, 0.7071068f, "sun");
    ExpectVector(s.keyLightDirection, -0.7071068f, -0.7071068f, 0.0f, -0.7071068f, "key");
    ExpectVector(s.lightingColour2, 1, 1, 1, 1, "colour 2");
    EXPECT_EQ(s.lightSwitchFactor, 0.0f);
    EXPECT_EQ(s.isNight, 0);
    EXPECT_EQ(s.dayNightPair[3], 0);
}

TEST(EnvironmentStateTest, SunElevationFollowsTheOrbitRecordThroughTheDay)
{
    SettingsRecord r;
    FillTypicalDay(r);
    const EnvironmentSettings view = r.View();
    ASSERT_TRUE(view.IsValid());
    const struct
    {
        float hours;
        float elevation;
    } cases[] = {{12.0f, 60.0f}, {0.0f, -30.0f}, {6.0f, 5.0f}, {18.0f, 5.0f}};
    for (const auto& c : cases)
    {
        EnvironmentState s;
        s.Evaluate(view, c.hours * 3600.0f, c.hours * 3600.0f, false, 0.0f, 0);
        ExpectSunAt(s, c.elevation, 30.0f, "sun");
        EXPECT_EQ(s.azimuthOffset, 0.0f);
    }
    // The key light has its own elevations and points into the scene.
    EnvironmentState s;
    s.Evaluate(view, 12.0f * 3600.0f, 0.0f, false, 0.0f, 0);
    const float e = Radians(-10.0f), a = Radians(30.0f);
    ExpectVector(s.keyLightDirection, -std::cos(e) * std::cos(a), -std::sin(e), -std::sin(a) * std::cos(e),
                 -std::sin(a) * std::cos(e), "key at midnight");
}

TEST(EnvironmentStateTest, CommandedAzimuthAndSwingMoveTheSunAround)
{
    SettingsRecord r;
    FillTypicalDay(r);
    r.Set(kSettingsOrbit, 0x28, 20.0f);  // swing
    r.Set(kSettingsOrbit, 0x24, 0.25f);  // phase in days
    EnvironmentState s;
    // At noon: cos(2 pi (0.25 - 0.25)) = 1, so the azimuth is the base plus the whole swing.
    s.Evaluate(r.View(), 43200.0f, 43200.0f, true, 90.0f, 0);
    EXPECT_FLOAT_EQ(s.azimuthOffset, 60.0f);
    ExpectSunAt(s, 60.0f, 110.0f, "commanded azimuth plus swing");
    s.Evaluate(r.View(), 43200.0f, 43200.0f, false, 90.0f, 0);
    EXPECT_EQ(s.azimuthOffset, 0.0f);
    ExpectSunAt(s, 60.0f, 50.0f, "default azimuth plus swing");
    // Six hours later the swing is at its zero crossing.
    s.Evaluate(r.View(), 43200.0f + 6 * 3600.0f - 1.0f, 43200.0f, false, 0.0f, 0);
    EXPECT_NEAR(std::atan2(s.sunDirection.z, s.sunDirection.x), Radians(30.0f), Radians(0.01f));
}

TEST(EnvironmentStateTest, KeyLightMovesOnlyPastATenthOfADegree)
{
    SettingsRecord r;
    FillTypicalDay(r);
    r.Set(kSettingsOrbit, 0x28, 40.0f); // the swing moves the key light by about 0.0029 degrees a second
    const EnvironmentSettings view = r.View();
    EnvironmentState s;
    s.Evaluate(view, 36000.0f, 36000.0f, false, 0.0f, 0);
    const KoMathVPU::Vector4 first = s.keyLightDirection;
    // Ten seconds later the candidate is under 0.1 degree away: the key light stays.
    s.Evaluate(view, 36010.0f, 36010.0f, false, 0.0f, 0);
    ExpectVector(s.keyLightDirection, first.x, first.y, first.z, first.w, "held");
    // Steps that each stay under the threshold add up until it is passed.
    bool moved = false;
    for (float t = 36020.0f; t < 36400.0f && !moved; t += 10.0f)
    {
        s.Evaluate(view, t, t, false, 0.0f, 0);
        moved = s.keyLightDirection.x != first.x || s.keyLightDirection.y != first.y;
    }
    EXPECT_TRUE(moved);
    const float cosine = s.keyLightDirection.x * first.x + s.keyLightDirection.y * first.y +
                         s.keyLightDirection.z * first.z;
    EXPECT_GT(std::acos(std::fmin(cosine, 1.0f)), 0.0017f);
}

TEST(EnvironmentStateTest, NightFlagsRampsAndDayNightValues)
{
    SettingsRecord r;
    FillTypicalDay(r);
    r.Set(kSettingsDayNightValues, 0x20, 1.5f); // night pair
    r.Set(kSettingsDayNightValues, 0x24, 2.5f);
    r.Set(kSettingsDayNightValues, 0x28, 3.5f); // day pair
    r.Set(kSettingsDayNightValues, 0x2C, 4.5f);
    r.Set(kSettingsDayNightValues, 0x34, 7.0f); // night value
    r.Set(kSettingsDayNightValues, 0x38, 90.0f);
    r.Set(kSettingsDayNightValues, 0x3C, 8.0f); // day value
    struct Case
    {
        float hours;
        uint8_t night, deepNight;
        float lightSwitch, dayRamp, windowRamp;
        float pair0, value;
    };
    const Case cases[] = {
        // 19:00, an hour after sunset: (1 - 0.5) / 1; past the window's end at 21 only after it.
        {19.0f, 1, 0, 0.5f, 0.0f, 0.0f, 1.5f, 7.0f},
        {18.75f, 1, 0, 0.25f, 0.0f, 0.0f, 1.5f, 7.0f},
        // 22:00: a full factor, and an hour past the window's end: its whole ramp.
        {22.0f, 1, 0, 1.0f, 0.0f, 1.0f, 1.5f, 7.0f},
        {23.0f, 1, 1, 1.0f, 0.0f, 1.0f, 1.5f, 7.0f},
        {3.0f, 1, 1, 1.0f, 0.0f, 1.0f, 1.5f, 7.0f},
        // 4:30, before the window's start at 5: half an hour into its ramp.
        {4.5f, 1, 0, 1.0f, 0.0f, 0.5f, 1.5f, 7.0f},
        // 8:00: two hours after sunrise, the day ramp (2 - 1) / 2.
        {8.0f, 0, 0, 0.0f, 0.5f, 0.0f, 3.5f, 8.0f},
        {12.0f, 0, 0, 0.0f, 1.0f, 0.0f, 3.5f, 8.0f},
    };
    for (const Case& c : cases)
    {
        EnvironmentState s;
        s.Evaluate(r.View(), c.hours * 3600.0f, c.hours * 3600.0f, false, 0.0f, 0);
        EXPECT_EQ(s.isNight, c.night) << c.hours;
        EXPECT_EQ(s.isDeepNight, c.deepNight) << c.hours;
        EXPECT_NEAR(s.lightSwitchFactor, c.lightSwitch, 1e-5f) << c.hours;
        EXPECT_NEAR(s.dayRamp, c.dayRamp, 1e-5f) << c.hours;
        EXPECT_NEAR(s.nightWindowRamp, c.windowRamp, 1e-5f) << c.hours;
        float pair[2];
        std::memcpy(pair, s.dayNightPair, sizeof pair);
        EXPECT_EQ(pair[0], c.pair0) << c.hours;
        EXPECT_EQ(pair[1], c.pair0 + 1.0f) << c.hours;
        EXPECT_EQ(s.dayNightValue, c.value) << c.hours;
        EXPECT_NEAR(s.halfAngleTangent, 1.0f, 1e-6f) << c.hours;
    }
    // Deep night ends at 4:00 and starts after 22:00 exactly.
    EnvironmentState s;
    s.Evaluate(r.View(), 14400.0f, 14400.0f, false, 0.0f, 0);
    EXPECT_EQ(s.isDeepNight, 0);
    s.Evaluate(r.View(), 79200.0f, 79200.0f, false, 0.0f, 0);
    EXPECT_EQ(s.isDeepNight, 0);
    s.Evaluate(r.View(), 79201.0f, 79201.0f, false, 0.0f, 0);
    EXPECT_EQ(s.isDeepNight, 1);
}

TEST(EnvironmentStateTest, ColoursBlendFromDayToNightByTheLightSwitch)
{
    SettingsRecord r;
    FillTypicalDay(r);
    const uint32_t offsets[5] = {0x50, 0x30, 0x20, 0x40, 0x60};
    for (uint32_t i = 0; i < 5; ++i)
    {
        const float k = float(i + 1);
        r.SetColour(kSettingsDayKey, offsets[i], k, 2 * k, 3 * k, 4 * k);
        r.SetColour(kSettingsNightKey, offsets[i], 0.0f, 0.0f, k, 8 * k);
    }
    EnvironmentState s;
    // 18:45: the light switch is at 0.25.
    s.Evaluate(r.View(), 18.75f * 3600.0f, 18.75f * 3600.0f, false, 0.0f, 0);
    ASSERT_NEAR(s.lightSwitchFactor, 0.25f, 1e-6f);
    // Colour k of the loop sits at offsets[k - 1]. Colour 4 (key 0x60, k = 5): (3.75, 7.5, 15 - 2.5 = 12.5, 20 + 5 = 25), then z = 1.
    ExpectVector(s.lightingColour4, 3.75f, 7.5f, 1.0f, 25.0f, "colour 4");
    // Colour 0 (key 0x50, k = 1): (0.75, 1.5, 2.5, 5) with rgb times colour 4's 12.5.
    ExpectVector(s.lightingColour0, 9.375f, 18.75f, 31.25f, 5.0f, "colour 0");
    ExpectVector(s.lightingColour1, 1.5f, 3.0f, 5.0f, 10.0f, "colour 1");   // key 0x30, k = 2
    ExpectVector(s.lightingColour2, 2.25f, 4.5f, 7.5f, 15.0f, "colour 2");  // key 0x20, k = 3
    ExpectVector(s.lightingColour3, 3.0f, 6.0f, 10.0f, 20.0f, "colour 3");  // key 0x40, k = 4
}

TEST(EnvironmentStateTest, ForcedLightingFixesTheSunWithWhiteLight)
{
    SettingsRecord r;
    FillTypicalDay(r);
    r.Set(kSettingsForcedLighting1, 0x20, 45.0f);
    r.Set(kSettingsForcedLighting1, 0x24, 30.0f);
    r.Set(kSettingsForcedLighting2, 0x20, 200.0f);
    r.Set(kSettingsForcedLighting2, 0x24, 10.0f);
    r.SetColour(kSettingsDayKey, 0x20, 0.5f, 0.5f, 0.5f, 0.5f);
    for (uint32_t mode : {1u, 2u})
    {
        EnvironmentState s;
        // Midnight would be deep night with the lights full on; forced lighting ignores it.
        s.Evaluate(r.View(), 0.0f, 0.0f, true, 77.0f, mode);
        if (mode == 1)
            ExpectSunAt(s, 30.0f, 45.0f, "mode 1");
        else
            ExpectSunAt(s, 10.0f, 200.0f, "mode 2");
        ExpectVector(s.keyLightDirection, -s.sunDirection.x, -s.sunDirection.y, -s.sunDirection.z,
                     -s.sunDirection.w, "key");
        EXPECT_EQ(s.lightSwitchFactor, 0.0f);
        EXPECT_EQ(s.dayRamp, 1.0f);
        EXPECT_EQ(s.isNight, 0);
        EXPECT_EQ(s.isDeepNight, 0);
        ExpectVector(s.lightingColour2, 1, 1, 1, 1, "colour 2");
    }
    // A forced sun moves the key light however small the step.
    EnvironmentState s;
    s.Evaluate(r.View(), 0.0f, 0.0f, false, 0.0f, 1);
    r.Set(kSettingsForcedLighting1, 0x24, 30.01f);
    s.Evaluate(r.View(), 0.0f, 0.0f, false, 0.0f, 1);
    ExpectSunAt(s, 30.01f, 45.0f, "small step");
    EXPECT_EQ(s.keyLightDirection.y, -s.sunDirection.y);
}

TEST(EnvironmentStateTest, SettingsWithASubRecordOutsideTheResourceAreRefused)
{
    SettingsRecord r;
    FillTypicalDay(r);
    EnvironmentSettings view;
    EXPECT_TRUE(view.Read(r.Data(), SettingsRecord::kBytes));
    // Short record, null slot, a slot before the record, a sub-record running off the end.
    EXPECT_FALSE(view.Read(r.Data(), kSettingsRecordBytes - 1));
    EXPECT_FALSE(view.IsValid());
    EXPECT_FALSE(view.Read(nullptr, SettingsRecord::kBytes));
    const uint32_t slots[] = {kSettingsForcedLighting1, kSettingsTiming, kSettingsOrbit};
    for (uint32_t slot : slots)
    {
        SettingsRecord bad;
        FillTypicalDay(bad);
        bad.SetSlotAddress(slot, 0);
        EXPECT_FALSE(view.Read(bad.Data(), SettingsRecord::kBytes)) << slot;
        bad.SetSlotAddress(slot, bad.Address() - 4);
        EXPECT_FALSE(view.Read(bad.Data(), SettingsRecord::kBytes)) << slot;
        bad.SetSlotAddress(slot, bad.Address() + SettingsRecord::kBytes - kSettingsSubRecordBytes[slot] + 1);
        EXPECT_FALSE(view.Read(bad.Data(), SettingsRecord::kBytes)) << slot;
        bad.SetSlotAddress(slot, bad.Address() + SettingsRecord::kBytes - kSettingsSubRecordBytes[slot]);
        EXPECT_TRUE(view.Read(bad.Data(), SettingsRecord::kBytes)) << slot;
    }
    // The bundle's form: every slot word an offset from the record's start, which no fix-up makes
    // an address of. The offsets name the same sub-records, and one that would run off the end is
    // refused as the address is.
    SettingsRecord offsets;
    FillTypicalDay(offsets);
    for (uint32_t slot = 0; slot < kSettingsSlotCount; ++slot)
        offsets.SetSlotAddress(slot, SettingsRecord::kFirstSubRecordAt + slot * SettingsRecord::kSubRecordStride);
    ASSERT_TRUE(view.Read(offsets.Data(), SettingsRecord::kBytes));
    for (uint32_t slot = 0; slot < kSettingsSlotCount; ++slot)
        EXPECT_EQ(view.sub[slot], offsets.Data() + SettingsRecord::kFirstSubRecordAt +
                                      slot * SettingsRecord::kSubRecordStride)
            << slot;
    EXPECT_FLOAT_EQ(view.Float(kSettingsOrbit, 0x44), r.View().Float(kSettingsOrbit, 0x44));
    offsets.SetSlotAddress(kSettingsTiming, SettingsRecord::kBytes - kSettingsSubRecordBytes[kSettingsTiming] + 4);
    EXPECT_FALSE(view.Read(offsets.Data(), SettingsRecord::kBytes));
    offsets.SetSlotAddress(kSettingsTiming, SettingsRecord::kBytes - kSettingsSubRecordBytes[kSettingsTiming]);
    EXPECT_TRUE(view.Read(offsets.Data(), SettingsRecord::kBytes));
    // An empty view leaves the evaluated record as it was.
    EnvironmentState s;
    s.lightSwitchFactor = 0.625f;
    s.Evaluate(EnvironmentSettings{}, 0.0f, 0.0f, false, 0.0f, 0);
    EXPECT_EQ(s.lightSwitchFactor, 0.625f);
    ExpectVector(s.sunDirection, 0.7071068f, 0.7071068f, 0.0f, 0.7071068f, "sun kept");
}
