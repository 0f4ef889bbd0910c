#include "tools/world_data/siren_sound_data.h"

#include "tools/world_data/mesh_test_support.h"
#include "tools/world_data/race_car_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace siren_sound_data_test
{
using mesh_test::Word;
using WorldData::Resource;

// The wail's frequency around t from its zero crossings over 20 ms.
float CrossingHz(const std::vector<float>& s, float t)
{
    const uint32_t rate = 24000, from = uint32_t(t * float(rate)) - 240, n = 480;
    uint32_t crossings = 0;
    for (uint32_t i = from + 1; i < from + n; ++i)
        crossings += (s[i - 1] < 0.0f) != (s[i] < 0.0f) ? 1 : 0;
    return float(crossings) / 2.0f / (float(n) / float(rate));
}

// The siren record: 48 bytes, the horn list {32, 1} at 0, no alternate list, the pattern list
// {40, 1} at 16, no end cue; the loader writes the horn entry's handle at 32 and the wail's at 40.
// Each entry record holds its sound's handle at 32. The sounds come before the entries and the
// entries before the record, so every import finds what it names already loaded.
TEST(SirenSoundData, TheRecordListsItsHornAndPatternEntriesAfterTheSoundsTheyName)
{
    const std::vector<Resource> r = WorldData::BuildSirenSoundResources();
    ASSERT_EQ(r.size(), 5u);
    const char* names[5] = {"PoliceSirenWail", "PoliceSirenHorn", "PoliceSiren.Wail", "PoliceSiren.Horn",
                            "PoliceSiren"};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(r[i].name, names[i]);
    EXPECT_EQ(r[0].typeId, 0x81u);
    EXPECT_EQ(r[1].typeId, 0x81u);
    const Resource& record = r[4];
    EXPECT_EQ(record.typeId, 0x80u);
    ASSERT_EQ(record.main.size(), 48u);
    const uint32_t words[8] = {32, 1, 0, 0, 40, 1, 0, 0};
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(Word(record.main, 4 * k), words[k]) << k;
    ASSERT_EQ(record.imports.size(), 2u);
    EXPECT_EQ(record.imports[0].target, "PoliceSiren.Horn");
    EXPECT_EQ(record.imports[0].site, 32u);
    EXPECT_EQ(record.imports[1].target, "PoliceSiren.Wail");
    EXPECT_EQ(record.imports[1].site, 40u);
    for (uint32_t e = 2; e < 4; ++e)
    {
        EXPECT_TRUE(record.imports[e - 2].handle);
        ASSERT_EQ(r[e].main.size(), 48u) << names[e];
        ASSERT_EQ(r[e].imports.size(), 1u) << names[e];
        EXPECT_EQ(r[e].imports[0].target, e == 2 ? "PoliceSirenWail" : "PoliceSirenHorn");
        EXPECT_EQ(r[e].imports[0].site, 32u);
        EXPECT_TRUE(r[e].imports[0].handle);
    }
    // The wail loops (the flag 0x20 of the sample's header byte at 0x44), the horn does not.
    EXPECT_NE(r[0].main[0x44] & 0x20, 0);
    EXPECT_EQ(r[1].main[0x44] & 0x20, 0);
}

// The wail rises from 1450 Hz to 2050 Hz over its first second and falls back over the next, a
// sine of the sweep, at a peak of 0.6; its two seconds at 24000 Hz loop without a jump.
TEST(SirenSoundData, TheWailSweepsBetweenItsTwoTonesAndLoopsSmoothly)
{
    const struct
    {
        float t, hz;
    } points[] = {{0.0f, 1450.0f}, {0.5f, 1750.0f}, {1.0f, 2050.0f}, {1.5f, 1750.0f}, {2.0f, 1450.0f}};
    for (const auto& p : points)
        EXPECT_NEAR(WorldData::SirenWailHz(p.t), p.hz, 0.5f) << p.t;
    const std::vector<float> s = WorldData::SirenWailSamples();
    ASSERT_EQ(s.size(), 48000u);
    for (const float t : {0.25f, 0.5f, 1.0f, 1.5f})
        EXPECT_NEAR(CrossingHz(s, t), WorldData::SirenWailHz(t), 60.0f) << t;
    float peak = 0.0f;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.6f, 0.01f);
    // The step from the last sample back to the first is a step of the wave at its lowest tone.
    const float step = 2.0f * 3.14159265f * 1450.0f / 24000.0f * 0.6f;
    EXPECT_LE(std::fabs(s.front() - s.back()), step);
    EXPECT_LE(std::fabs(s[1] - s[0]), step);
}

// The power of one frequency in the samples against their whole power, from 0 to 1 (Goertzel).
double ToneShare(const std::vector<float>& s, double hz, double rate)
{
    const double c = 2.0 * std::cos(2.0 * 3.14159265358979 * hz / rate);
    double q1 = 0.0, q2 = 0.0, energy = 0.0;
    for (float v : s)
    {
        const double q0 = c * q1 - q2 + v;
        q2 = q1;
        q1 = q0;
        energy += double(v) * v;
    }
    return (q1 * q1 + q2 * q2 - c * q1 * q2) * 2.0 / (double(s.size()) * energy);
}

// The horn: a third of a second (8064 frames at 24000 Hz) of 420 Hz and 530 Hz at equal levels,
// together at most 0.6, and nothing between them.
TEST(SirenSoundData, TheHornSoundsItsTwoTonesTogether)
{
    const std::vector<float> s = WorldData::SirenHornSamples();
    ASSERT_EQ(s.size(), 8064u);
    EXPECT_NEAR(ToneShare(s, 420.0, 24000.0), 0.5, 0.05);
    EXPECT_NEAR(ToneShare(s, 530.0, 24000.0), 0.5, 0.05);
    EXPECT_LT(ToneShare(s, 475.0, 24000.0), 0.01);
    float peak = 0.0f;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 0.6f);
    EXPECT_GT(peak, 0.5f);
}

// Only the police car has siren equipment: byte 157 of its graphics record.
TEST(SirenSoundData, ThePoliceCarAloneHasSirenEquipment)
{
    uint32_t seen = 0;
    for (const WorldData::Bundle& b : WorldData::BuildRaceCarDataSet())
        for (const Resource& r : b.resources)
            if (r.name.size() > 9 && r.name.compare(r.name.size() - 9, 9, "_GRAPHICS") == 0)
            {
                ++seen;
                ASSERT_GT(r.main.size(), 157u) << r.name;
                EXPECT_EQ(r.main[157], r.name == "VEH_2102_GRAPHICS" ? 1 : 0) << r.name;
            }
    EXPECT_EQ(seen, 4u);
}
} // namespace siren_sound_data_test
