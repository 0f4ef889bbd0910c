// The crash rumble's records as the force-feedback player reads them: an effect's curve words at
// 32 (track 2), 36 (track 1), 40 (the step track), 44 (track 3) and 48 (track 0) and its loop
// flag at 52; a curve's key-list handle at 32 and its duration at 40; a key list's key array at 32
// and key count at 36; a key's time at 32 and value at 36; the table's four handles at 32 to 56.
#include "tools/world_data/rumble_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
using WorldData::Resource;

uint32_t U32(const std::vector<uint8_t>& b, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

float F32(const std::vector<uint8_t>& b, uint32_t at)
{
    float v = 0.0f;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The import of a record at a site: its target, or "" when none; `handle` says which kind.
std::string ImportAt(const Resource& r, uint32_t site, bool handle)
{
    for (const WorldData::Import& im : r.imports)
        if (im.site == site && im.handle == handle)
            return im.target;
    return "";
}

struct Records
{
    std::map<std::string, const Resource*> byName;
    const Resource& operator[](const std::string& name) const
    {
        static const Resource none{};
        const auto it = byName.find(name);
        return it != byName.end() ? *it->second : none;
    }
};

// A curve's keys, as (time, value) pairs read through its key list and array.
std::vector<std::pair<float, float>> Keys(const Records& all, const Resource& curve)
{
    std::vector<std::pair<float, float>> out;
    const Resource& list = all[ImportAt(curve, 32, true)];
    if (list.main.size() < 40)
        return out;
    const Resource& array = all[ImportAt(list, 32, false)];
    for (uint32_t k = 0; k < U32(list.main, 36); ++k)
    {
        const Resource& key = all[ImportAt(array, 4 * k, false)];
        if (key.main.size() < 40)
            return {};
        out.push_back({F32(key.main, 32), F32(key.main, 36)});
    }
    return out;
}

TEST(RumbleData, TheCrashTableHoldsFourEffectsHeldThenFallingWithThePadActive)
{
    const std::vector<Resource> records = WorldData::CrashRumbleRecords();
    Records all;
    for (const Resource& r : records)
    {
        EXPECT_EQ(all.byName.count(r.name), 0u) << "one record of each name: " << r.name;
        all.byName[r.name] = &r;
        EXPECT_EQ(r.typeId, 0x80u) << r.name;
        // In the surface list's own table, where its entry's imports are looked up.
        EXPECT_EQ(r.tableSlot, 0u) << r.name;
        // Every import lies inside its record.
        for (const WorldData::Import& im : r.imports)
            EXPECT_LE(im.site + (im.handle ? 8u : 4u), r.main.size()) << r.name << " at " << im.site;
    }
    const Resource& table = all["WorldSurface_0_CrashTable"];
    ASSERT_EQ(table.main.size(), 64u);
    ASSERT_EQ(table.imports.size(), 4u);
    // By the table's places (above 0.75, above 0.5, up to 0.25, between): strength and seconds.
    const struct
    {
        float strength;
        float seconds;
    } want[4] = {{1.0f, 0.6f}, {0.75f, 0.45f}, {0.3f, 0.25f}, {0.5f, 0.35f}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const Resource& effect = all[ImportAt(table, 32 + 8 * i, true)];
        ASSERT_EQ(effect.main.size(), 56u);
        EXPECT_EQ(effect.main[52], 0) << "does not loop";
        const Resource& one = all[ImportAt(effect, 36, false)];
        const Resource& two = all[ImportAt(effect, 32, false)];
        const Resource& step = all[ImportAt(effect, 40, false)];
        EXPECT_EQ(ImportAt(effect, 44, false), "") << "no track 3";
        EXPECT_EQ(ImportAt(effect, 48, false), "") << "no track 0";
        for (const Resource* motor : {&one, &two})
        {
            ASSERT_EQ(motor->main.size(), 44u);
            EXPECT_FLOAT_EQ(F32(motor->main, 40), want[i].seconds);
            const std::vector<std::pair<float, float>> keys = Keys(all, *motor);
            ASSERT_EQ(keys.size(), 2u);
            EXPECT_FLOAT_EQ(keys[0].first, 0.0f);
            EXPECT_FLOAT_EQ(keys[0].second, want[i].strength);
            EXPECT_FLOAT_EQ(keys[1].first, 0.5f);
            EXPECT_FLOAT_EQ(keys[1].second, want[i].strength);
        }
        ASSERT_EQ(step.main.size(), 44u);
        EXPECT_FLOAT_EQ(F32(step.main, 40), want[i].seconds);
        const Resource& stepList = all[ImportAt(step, 32, true)];
        ASSERT_EQ(U32(stepList.main, 36), 1u);
        const Resource& on = all[ImportAt(all[ImportAt(stepList, 32, false)], 0, false)];
        ASSERT_EQ(on.main.size(), 40u);
        EXPECT_FLOAT_EQ(F32(on.main, 32), 0.0f);
        EXPECT_EQ(on.main[36], 1) << "the pad's activity on from the start";
    }
}

// The race cars' rumble list, first of its bundle under its number: the engine's effect at 32,
// the low motor alone held 0.25 for its half second and looping; a bump into a vehicle of the
// vehicle world at 40; the race-car (48) and traffic (80) tables listing severity 3, 2, 0, 1, a
// stronger and longer effect the more severe the contact. Every entry a handle to an effect of
// its bundle, activity on from the start.
TEST(RumbleData, TheRumbleListNamesTheEngineTheBumpAndTheContactsBySeverity)
{
    const std::vector<Resource> records = WorldData::RumbleListRecords(0x1234567800000001ull);
    ASSERT_FALSE(records.empty());
    Records all;
    for (const Resource& r : records)
    {
        EXPECT_EQ(all.byName.count(r.name), 0u) << "one record of each name: " << r.name;
        all.byName[r.name] = &r;
        EXPECT_EQ(r.typeId, 0x80u) << r.name;
        for (const WorldData::Import& im : r.imports)
            EXPECT_LE(im.site + (im.handle ? 8u : 4u), r.main.size()) << r.name << " at " << im.site;
    }
    const Resource& list = records[0];
    EXPECT_EQ(list.id, 0x1234567800000001ull);
    ASSERT_EQ(list.main.size(), 112u);
    EXPECT_EQ(list.imports.size(), 10u);
    for (uint8_t b : list.main)
        EXPECT_EQ(b, 0) << "the loader writes every handle";
    const struct
    {
        uint32_t at;
        float strength;
        float seconds;
        bool loops;
        bool highMotor;
    } want[] = {
        {32, 0.25f, 0.5f, true, false},
        {40, 0.6f, 0.3f, false, true},
        // Table A by place: severity 3, 2, 0, 1.
        {48, 1.0f, 0.5f, false, true},
        {56, 0.75f, 0.4f, false, true},
        {64, 0.3f, 0.2f, false, true},
        {72, 0.5f, 0.3f, false, true},
        // Table B alike.
        {80, 1.0f, 0.5f, false, true},
        {88, 0.75f, 0.4f, false, true},
        {96, 0.3f, 0.2f, false, true},
        {104, 0.5f, 0.3f, false, true},
    };
    for (const auto& w : want)
    {
        SCOPED_TRACE(w.at);
        const std::string name = ImportAt(list, w.at, true);
        ASSERT_NE(name, "");
        const Resource& effect = all[name];
        ASSERT_EQ(effect.main.size(), 56u);
        EXPECT_EQ(effect.main[52], w.loops ? 1 : 0);
        EXPECT_EQ(ImportAt(effect, 32, false) != "", w.highMotor) << "track 2, the high motor";
        EXPECT_EQ(ImportAt(effect, 44, false), "") << "no track 3";
        EXPECT_EQ(ImportAt(effect, 48, false), "") << "no track 0";
        const Resource& low = all[ImportAt(effect, 36, false)];
        ASSERT_EQ(low.main.size(), 44u);
        EXPECT_FLOAT_EQ(F32(low.main, 40), w.seconds);
        const std::vector<std::pair<float, float>> keys = Keys(all, low);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_FLOAT_EQ(keys[0].first, 0.0f);
        EXPECT_FLOAT_EQ(keys[0].second, w.strength);
        // A looping effect holds to its end; the others fall to still over their second half.
        EXPECT_FLOAT_EQ(keys[1].first, w.loops ? 1.0f : 0.5f);
        EXPECT_FLOAT_EQ(keys[1].second, w.strength);
        const Resource& step = all[ImportAt(effect, 40, false)];
        ASSERT_EQ(step.main.size(), 44u);
        EXPECT_FLOAT_EQ(F32(step.main, 40), w.seconds);
        const Resource& stepList = all[ImportAt(step, 32, true)];
        ASSERT_EQ(U32(stepList.main, 36), 1u);
        const Resource& on = all[ImportAt(all[ImportAt(stepList, 32, false)], 0, false)];
        ASSERT_EQ(on.main.size(), 40u);
        EXPECT_EQ(on.main[36], 1) << "the pad's activity on from the start";
    }
}
} // namespace
