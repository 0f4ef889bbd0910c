/*
 * Checks the detail level rules, the override readers, the ground ray, the material vectors and
 * the module and renderer methods built on them. The first tests call free functions and tables on
 * plain data; the later ones go through a GraphicsModule that the fixture creates anew for each
 * test. Message streams are built with the same size function the reader uses, so both sides agree
 * on the padding.
 */
#include "graphics/collation_support.h"

#include "collision/volumes/scene_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "world/groundcover_registry.h"

namespace collation_support_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The pairs 59 and 60, and 149 and 150, sit on either side of a threshold and show that equality
// already belongs to the next level. In the last case 20 is not greater than 20, so the search
// goes on to 50 and level 2.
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

// Cars 0 and 1 stand at the same spot, so any difference between them comes from the local player
// rule and not from distance.
TEST(DetailLevels, LevelZeroGoesOnlyToThePlayersCarOrToAllInItsView)
{
    const Vector4 near{10, 0, 0, 1}, mid{20, 0, 0, 1}, far{0, 0, 100, 1};
    const Vector4* positions[kDetailSlots] = {&mid, &mid, &near, &far, nullptr, nullptr, nullptr, nullptr};
    DetailLevelSlots out;
    DetailLevelRules rules;
    rules.localPlayerCar = 0;
    AssignDetailLevels({0, 0, 0, 1}, 1, 0, positions, rules, out);
    // Car 0 drops from 1 to 0 as the player's. Car 2, at 10 units, would be 0 by distance but is
    // held at 1. Car 3, at 100 units, lies between 60 and 150 and gets 3. The empty slots get 4.
    const uint32_t expected[kDetailSlots] = {0, 1, 1, 3, 4, 4, 4, 4};
    for (uint32_t i = 0; i < kDetailSlots; ++i)
        EXPECT_EQ(out.levels[i], expected[i]) << i;
    EXPECT_EQ(out.count, 8u);

    // The view lifts the distant car 3 to level 0, but slot 4 has no position and stays at 4.
    rules.playerCarView = 1;
    AssignDetailLevels({0, 0, 0, 1}, 1, 0, positions, rules, out);
    EXPECT_EQ(out.levels[3], 0u);
    EXPECT_EQ(out.levels[4], 4u);

    // playerCarView is still set, so this also shows that the forced level wins over the view, and
    // that it reaches the empty slots.
    rules.forcedLevel = 2;
    AssignDetailLevels({0, 0, 0, 1}, 1, 0, positions, rules, out);
    for (uint32_t level : out.levels)
        EXPECT_EQ(level, 2u);
}

// Builds a message stream record by record.
struct Stream
{
    // The record starts at the old end of the buffer. The resize fills the new bytes with zeros,
    // so the padding after the values is zero, and the next record begins on a 16-byte step.
    void Add(uint32_t kind, uint8_t tag, uint16_t index, std::vector<uint16_t> values)
    {
        const size_t at = bytes.size();
        bytes.resize(at + OverrideMessageBytes(uint32_t(values.size())), 0);
        // The tag goes into the third of the four bytes, where the light reader looks for it.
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
    // Twelve values, of which the record can hold eight. The walk must still step over all 48
    // bytes, or the records after it would be misread.
    s.Add(0, 240, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    s.Add(0, 239, 6, {1});    // other tag
    s.Add(1, 240, 7, {1});    // other kind
    s.Add(0, 240, 408, {42}); // the last record
    s.Add(0, 240, 409, {43}); // past the table: dropped
    s.Add(0, 240, 0xFFFF, {44});
    tables->ReadLightOverrideMessages(s.bytes.data(), uint32_t(s.bytes.size()));
    EXPECT_EQ(tables->light[5].count, 8u);
    // The eighth value is the last one kept; 9 to 12 are dropped.
    EXPECT_EQ(tables->light[5].values[7], 8u);
    EXPECT_EQ(tables->light[6].count, 0u);
    EXPECT_EQ(tables->light[7].count, 0u);
    EXPECT_EQ(tables->light[408].count, 1u);
    EXPECT_EQ(tables->light[408].values[0], 42u);
    tables->ClearCounts();
    EXPECT_EQ(tables->light[5].count, 0u);
}

// Range messages choose their record by kind alone, so the index and tag are left at 0 here.
TEST(LightOverrides, RangeMessagesFillTheSecondTableInsideTheRegisteredRange)
{
    auto tables = std::make_unique<LightOverrideTables>();
    tables->rangeCount = 3; // ids 14, 15, 16
    Stream s;
    // Holds 100 to 139. The record keeps the first 32, so its last value is 100 + 31 = 131.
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
    // Kind 17 would land here, as 17 - 14 = 3, if the registered range did not stop at 16.
    EXPECT_EQ(tables->range[3].count, 0u);
    // A record cut short by the stream's end is not read.
    auto cut = std::make_unique<LightOverrideTables>();
    cut->rangeCount = 3;
    // The first record holds 40 values and takes 12 + 80 = 92 bytes, rounded up to 96. With 40
    // bytes available the header can be read, but the record does not fit, so nothing is stored.
    cut->ReadRangeOverrideMessages(s.bytes.data(), 40);
    EXPECT_EQ(cut->range[0].count, 0u);
}

// The list has room for exactly one more ray, so the same setup covers both a successful append
// and a full list.
TEST(GroundProbe, AppendsARayFromJustAboveToFiveBelow)
{
    auto queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    auto& list = queries->segmentNearest;
    list.capacity = 2;
    list.count = 1;
    // Row 3 holds the position, here (3, 4, 5).
    const Matrix44 world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
    ASSERT_TRUE(PostGroundProbe(world, 0x1234, *queries));
    EXPECT_EQ(list.count, 2u);
    // The new ray goes in at the old count, index 1.
    EXPECT_FLOAT_EQ(list.entries[1].start.y, 4.1f);
    EXPECT_EQ(list.entries[1].tag, 0x1234u);
    ReflectionProbeRay ray = GroundProbeRay(world, 0x1234);
    const ReflectionProbeRay& r = ray;
    EXPECT_FLOAT_EQ(r.start.y, 4.1f);
    EXPECT_EQ(r.start.x, 3.0f);
    EXPECT_FLOAT_EQ(r.end.y, 4.1f - 5.0f);
    EXPECT_EQ(r.end.z, 5.0f);
    // Read by byte offset to pin the layout: the two vectors fill the first 32 bytes, followed by
    // the group mask at 32, the kind at 36, the 16-bit ignore value at 40, the zero word at 44 and
    // the priority at 48.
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
    EXPECT_FALSE(PostGroundProbe(world, 1, *queries)) << "the list is full";
    // A refused ray leaves the count as it was.
    EXPECT_EQ(list.count, 2u);
}

TEST(MaterialVectors, SumAndDifferenceWithTheStoredWords)
{
    ShadowParameterBlock block{3.0f, 1.0f, {0, 0}};
    // Stored through their bytes, so the test checks that the floats come back bit for bit. The
    // sums are exact in binary, which is why plain equality is enough.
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

// The test framework builds a new fixture for each test, so positions, rules and counters set in
// one do not reach the next.
class ModuleCollationSupport : public testing::Test
{
protected:
    // Sets the present flag along with the position, because Find returns null without it.
    void Place(EntityPositionTable& table, uint32_t id, const Vector4& p)
    {
        table.positions[id] = p;
        table.present[id] = 1;
    }
    std::unique_ptr<GraphicsModule> graphics = std::make_unique<GraphicsModule>();
};

TEST_F(ModuleCollationSupport, CarDetailLevelsReadTheCarTableByIdAndGoIntoTheirRecord)
{
    GraphicsModule& g = *graphics;
    Place(g.raceCarPositions, 0, {20, 0, 0, 1});
    Place(g.raceCarPositions, 3, {0, 0, 20, 1});
    Place(g.raceCarPositions, 5, {0, 100, 0, 1}); // not in the list: keeps level 4
    g.detailRules.localPlayerCar = 0;
    const uint32_t ids[] = {0, 3, 6, 9}; // 6 has no position; 9 lies past the slots
    g.AssignCarDetailLevelsForView({0, 0, 0, 1}, 1.0f, 0.0f, ids, 4);
    // Car 0 is the player's and gets 0, and car 3 at 20 units gets 1. Car 6 is listed without a
    // position and car 5 has a position without being listed; both end at 4.
    const uint32_t expected[kDetailSlots] = {0, 4, 4, 1, 4, 4, 4, 4};
    for (uint32_t i = 0; i < kDetailSlots; ++i)
        EXPECT_EQ(g.viewCarDetailLevels.levels[i], expected[i]) << i;

    // The camera module's offset of -20 moves the thresholds out: 35, 50, 80, 170.
    DetailLevelSlots other;
    // Car 5 is 100 units away, past 80 and short of 170, so it gets level 3.
    const uint32_t far[] = {5};
    g.AssignCarDetailLevels({0, 0, 0, 1}, 1.0f, -20.0f, far, 1, other);
    EXPECT_EQ(other.levels[5], 3u);
    EXPECT_EQ(g.viewCarDetailLevels.levels[5], 4u) << "the view's record is its own";
}

TEST_F(ModuleCollationSupport, CharactersTakeTheDistanceRuleAlone)
{
    GraphicsModule& g = *graphics;
    Place(g.characterPositions, 1, {10, 0, 0, 1});
    Place(g.characterPositions, 2, {0, 0, 40, 1});
    g.detailRules.forcedLevel = 3; // the forced level is the cars'
    const uint32_t ids[] = {1, 2, 7};
    g.AssignCharacterDetailLevels({0, 0, 0, 1}, 1.0f, 0.0f, ids, 3);
    // A character at 10 units keeps level 0; the rule that raises other cars to 1 does not apply.
    // At 40 units the level is 2, and the forced 3 shows up nowhere.
    EXPECT_EQ(g.characterDetailLevels.levels[1], 0u);
    EXPECT_EQ(g.characterDetailLevels.levels[2], 2u);
    EXPECT_EQ(g.characterDetailLevels.levels[7], 4u);
    EXPECT_EQ(g.characterDetailLevels.levels[0], 4u);
}

TEST_F(ModuleCollationSupport, LightValuesComeFromTheEnvironmentAtEachCarAndLight)
{
    GraphicsModule& g = *graphics;
    Place(g.raceCarPositions, 2, {1, 2, 3, 1});
    g.environment.lightValue = 0.375f;
    const uint32_t ids[] = {2, 4};
    // Starts at -1, so the 0 for the missing car is seen to be written.
    float carValues[2] = {-1, -1};
    const Vector4 lights[3] = {{0, 0, 0, 1}, {5, 5, 5, 1}, {9, 9, 9, 1}};
    float lightValues[3] = {};
    g.ComputeCarLightValues(ids, 2, carValues, lights, 3, lightValues);
    EXPECT_EQ(carValues[0], 0.375f);
    EXPECT_EQ(carValues[1], 0.0f); // no such car
    for (float v : lightValues)
        EXPECT_EQ(v, 0.375f);
    // One car found plus three lights; the missing car does not ask the environment.
    EXPECT_EQ(g.environment.lightValueReads, 4u);
}

// Entity 11 is inactive and 12 has no model, so 10 and 13 move up to fill entries 0 and 1 without
// gaps.
TEST_F(ModuleCollationSupport, EntityRequestsArePostedForActiveEntitiesWithAModelThenTheSlot)
{
    GraphicsModule& g = *graphics;
    const EntityRequestSource entities[] = {{10, 1, 1}, {11, 0, 1}, {12, 1, 0}, {13, 1, 1}};
    EXPECT_EQ(g.PostEntityRequests(1, entities, 4), 2u);
    EXPECT_EQ(g.entityRequests.counts[1], 2u);
    EXPECT_EQ(g.entityRequests.entities[1][0], 10u);
    EXPECT_EQ(g.entityRequests.entities[1][1], 13u);
    EXPECT_EQ(g.entityRequests.frameRequests[1], 1u);
    EXPECT_EQ(g.entityRequests.counts[0], 0u);
    EXPECT_EQ(g.entityRequests.flags & EntityRequestSlots::kBusy, 0) << "the busy bit is let go";
    // An empty list still posts the slot's own request; a slot past the table posts nothing.
    EXPECT_EQ(g.PostEntityRequests(0, nullptr, 0), 0u);
    EXPECT_EQ(g.entityRequests.frameRequests[0], 1u);
    EXPECT_EQ(g.PostEntityRequests(2, entities, 4), 0u);
}

TEST_F(ModuleCollationSupport, TheGroundcoverKeepsItsListAndTheRenderInterfaceTakesTheViewWhenOn)
{
    GraphicsRenderer& r = graphics->renderer;
    RenderCamera camera{};
    Vector4 planes[8];
    for (int i = 0; i < 8; ++i)
        planes[i] = Vector4{float(i), 0, 0, 0};
    // An empty list launches nothing, but the frame's draw still reads that list.
    const GroundcoverCollectionList empty{};
    r.SubmitGroundcover(camera, planes, empty);
    EXPECT_EQ(r.groundcoverCollections, &empty);
    EXPECT_EQ(r.groundcover.JobParameters().output, nullptr) << "no job was launched";

    auto renderInterface = std::make_unique<RenderInterfaceModule>();
    // Only its address matters: the test checks that the same pointer arrives.
    int particles = 0;
    r.SubmitRenderInterface(renderInterface.get(), &particles, nullptr);
    // Nothing here switched the view on, so this also shows that renderInterfaceView starts out
    // non-zero.
    EXPECT_EQ(renderInterface->submittedViews, 1u);
    EXPECT_EQ(renderInterface->lastObjectLists, &r.objectLists);
    EXPECT_EQ(renderInterface->lastMeshParticles, &particles);
    r.renderInterfaceView = 0;
    r.SubmitRenderInterface(renderInterface.get(), &particles, nullptr);
    EXPECT_EQ(renderInterface->submittedViews, 1u);
    r.SubmitRenderInterface(nullptr, &particles, nullptr); // no module: nothing
}

// The index alternates between 0 and 1, so two frame ends bring back the first pair.
TEST_F(ModuleCollationSupport, TheGroundcoverTakesTheOtherPairAtTheEndOfEveryFrame)
{
    const uint32_t first = graphics->renderer.groundcover.CurrentPair();
    graphics->EndGraphicsRender();
    EXPECT_EQ(graphics->renderer.groundcover.CurrentPair(), 1 - first);
    graphics->EndGraphicsRender();
    EXPECT_EQ(graphics->renderer.groundcover.CurrentPair(), first);
}
} // namespace collation_support_tests
