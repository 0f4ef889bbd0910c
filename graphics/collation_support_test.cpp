#include "graphics/collation_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/graphics_module.h"

namespace collation_support_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TEST(DetailLevels, TheFirstThresholdPastTheDistance)
{
    const struct
    {
        float distance, scale, offset;
        uint32_t level;
    } cases[] = {
        {0, 1, 0, 0},   {14.9f, 1, 0, 0}, {15, 1, 0, 1},   {20, 1, 0, 1}, {59, 1, 0, 2}, {60, 1, 0, 3},
        {149, 1, 0, 3}, {150, 1, 0, 4},   {1e6f, 1, 0, 4}, {20, 2, 0, 0}, // thresholds 30, 60, ...
        {20, 1, 10, 2},                                                   // thresholds 5, 20, 50, ...
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailLevelForDistance(c.distance, c.scale, c.offset), c.level)
            << c.distance << " " << c.scale << " " << c.offset;
}

TEST(DetailLevels, LevelZeroGoesOnlyToThePlayersCarOrToAllInItsView)
{
    const Vector4 near{10, 0, 0, 1}, mid{20, 0, 0, 1}, far{0, 0, 100, 1};
    const Vector4* positions[kDetailSlots] = {&mid, &mid, &near, &far, nullptr, nullptr, nullptr, nullptr};
    DetailLevelSlots out;
    DetailLevelRules rules;
    rules.localPlayerCar = 0;
    AssignDetailLevels({0, 0, 0, 1}, 1, 0, positions, rules, out);
    const uint32_t expected[kDetailSlots] = {0, 1, 1, 3, 4, 4, 4, 4};
    for (uint32_t i = 0; i < kDetailSlots; ++i)
        EXPECT_EQ(out.levels[i], expected[i]) << i;
    EXPECT_EQ(out.count, 8u);

    rules.playerCarView = 1;
    AssignDetailLevels({0, 0, 0, 1}, 1, 0, positions, rules, out);
    EXPECT_EQ(out.levels[3], 0u);
    EXPECT_EQ(out.levels[4], 4u);

    rules.forcedLevel = 2;
    AssignDetailLevels({0, 0, 0, 1}, 1, 0, positions, rules, out);
    for (uint32_t level : out.levels)
        EXPECT_EQ(level, 2u);
}

// Builds a message stream record by record.
struct Stream
{
    void Add(uint32_t kind, uint8_t tag, uint16_t index, std::vector<uint16_t> values)
    {
        const size_t at = bytes.size();
        bytes.resize(at + OverrideMessageBytes(uint32_t(values.size())), 0);
        OverrideMessageHeader h{kind, {0, 0, tag, 0}, index, uint16_t(values.size())};
        std::memcpy(bytes.data() + at, &h, sizeof h);
        std::memcpy(bytes.data() + at + sizeof h, values.data(), 2 * values.size());
    }
    std::vector<uint8_t> bytes;
};

TEST(LightOverrides, CopyAtMostEightValuesAndDropIndicesPastTheTable)
{
    auto tables = std::make_unique<LightOverrideTables>();
    Stream s;
    s.Add(0, 240, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    s.Add(0, 239, 6, {1});    // other tag
    s.Add(1, 240, 7, {1});    // other kind
    s.Add(0, 240, 408, {42}); // the last record
    s.Add(0, 240, 409, {43}); // past the table: dropped
    s.Add(0, 240, 0xFFFF, {44});
    tables->ReadLightOverrideMessages(s.bytes.data(), uint32_t(s.bytes.size()));
    EXPECT_EQ(tables->light[5].count, 8u);
    EXPECT_EQ(tables->light[5].values[7], 8u);
    EXPECT_EQ(tables->light[6].count, 0u);
    EXPECT_EQ(tables->light[7].count, 0u);
    EXPECT_EQ(tables->light[408].count, 1u);
    EXPECT_EQ(tables->light[408].values[0], 42u);
    tables->ClearCounts();
    EXPECT_EQ(tables->light[5].count, 0u);
}

TEST(LightOverrides, RangeMessagesFillTheSecondTableInsideTheRegisteredRange)
{
    auto tables = std::make_unique<LightOverrideTables>();
    tables->rangeCount = 3; // ids 14, 15, 16
    Stream s;
    std::vector<uint16_t> forty(40);
    for (uint16_t i = 0; i < 40; ++i)
        forty[i] = uint16_t(100 + i);
    s.Add(14, 0, 0, forty);
    s.Add(16, 0, 0, {9});
    s.Add(17, 0, 0, {9}); // outside the range
    s.Add(13, 0, 0, {9});
    tables->ReadRangeOverrideMessages(s.bytes.data(), uint32_t(s.bytes.size()));
    EXPECT_EQ(tables->range[0].count, 32u);
    EXPECT_EQ(tables->range[0].values[31], 131u);
    EXPECT_EQ(tables->range[2].count, 1u);
    EXPECT_EQ(tables->range[3].count, 0u);
    // A record cut short by the stream's end is not read.
    auto cut = std::make_unique<LightOverrideTables>();
    cut->rangeCount = 3;
    cut->ReadRangeOverrideMessages(s.bytes.data(), 40);
    EXPECT_EQ(cut->range[0].count, 0u);
}

TEST(GroundProbe, AppendsARayFromJustAboveToFiveBelow)
{
    ReflectionProbeRay rays[2];
    std::memset(rays, 0xCD, sizeof rays);
    ReflectionRayList list;
    list.rays = rays;
    list.capacity = 2;
    list.count = 1;
    const Matrix44 world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
    ASSERT_TRUE(PostGroundProbe(world, 0x1234, list));
    EXPECT_EQ(list.count, 2u);
    const ReflectionProbeRay& r = rays[1];
    EXPECT_FLOAT_EQ(r.start.y, 4.1f);
    EXPECT_EQ(r.start.x, 3.0f);
    EXPECT_FLOAT_EQ(r.end.y, 4.1f - 5.0f);
    EXPECT_EQ(r.end.z, 5.0f);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    uint32_t u32;
    std::memcpy(&u32, bytes + 32, 4);
    EXPECT_EQ(u32, 0x1234u);
    std::memcpy(&u32, bytes + 36, 4);
    EXPECT_EQ(u32, 2u);
    uint16_t u16;
    std::memcpy(&u16, bytes + 40, 2);
    EXPECT_EQ(u16, 0xFFFFu);
    std::memcpy(&u32, bytes + 44, 4);
    EXPECT_EQ(u32, 0u);
    EXPECT_EQ(bytes[48], 255u);
    EXPECT_FALSE(PostGroundProbe(world, 1, list));
    EXPECT_EQ(list.count, 2u);
}

TEST(MaterialVectors, SumAndDifferenceWithTheStoredWords)
{
    ShadowParameterBlock block{3.0f, 1.0f, {0, 0}};
    const float z = 0.5f, w = -2.0f;
    std::memcpy(&block.words[0], &z, 4);
    std::memcpy(&block.words[1], &w, 4);
    Vector4 a{}, b{};
    GetMaterialVectors(block, a, b);
    EXPECT_EQ(a.x, 4.0f);
    EXPECT_EQ(a.y, -2.0f);
    EXPECT_EQ(a.z, 0.5f);
    EXPECT_EQ(a.w, -2.0f);
    EXPECT_TRUE(b.x == 3.0f && b.y == 3.0f && b.z == 3.0f && b.w == 3.0f);
}
} // namespace collation_support_tests
