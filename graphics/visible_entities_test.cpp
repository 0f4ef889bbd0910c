/*
 * Checks the bucketing and the payload reader on hand-made ids, with no game running. The fixture
 * works on the program-wide kind table, so it saves the table before each test and puts it back
 * afterwards. Tests first give ids their kinds, then bucket them, then read the lists and counts.
 */
#include "graphics/visible_entities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/modules/entity_table.h"

namespace visible_entities_tests
{
using KoMathVPU::Vector4;

class BucketTest : public testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<EntityTypeTable>(GetEntityTypeTable());
        // Kind 0 is the world object, so an id a test gives no kind lands in that list.
        std::memset(GetEntityTypeTable().kinds, 0, sizeof GetEntityTypeTable().kinds);
        data = std::make_unique<FilteredEntityData>();
        // Garbage in each count makes a count that bucketing fails to reset show up.
        std::memset(data.get(), 0xAB, sizeof *data);
    }
    void TearDown() override { GetEntityTypeTable() = *saved; }
    void Kind(uint32_t id, uint8_t kind) { GetEntityTypeTable().Set(id, kind); }
    // The view sits at the origin, so a vehicle's squared distance is the sum of its squared
    // coordinates.
    void Bucket(const std::vector<uint16_t>& ids, bool sort = false,
                bool (*position)(uint32_t, Vector4&) = nullptr)
    {
        const VisibleEntityEntry entry{ids.data(), uint32_t(ids.size())};
        BucketVisibleEntities(&entry, *data, {0, 0, 0, 1}, sort, position);
    }

    std::unique_ptr<EntityTypeTable> saved;
    std::unique_ptr<FilteredEntityData> data;
};

TEST_F(BucketTest, IdsGoToTheirKindsBucketAndFirstLightsAlsoToTheWorld)
{
    // Ids 100 to 111 take these in order. Kinds 1, 2, 3, 8 and 10 have no bucket, so 106 to 110
    // must vanish.
    const uint8_t kinds[] = {0, 4, 5, 6, 9, 7, 1, 2, 3, 8, 10, 4};
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < sizeof kinds; ++i)
    {
        Kind(100 + i, kinds[i]);
        ids.push_back(uint16_t(100 + i));
    }
    Bucket(ids);
    const FilteredEntityData& d = *data;
    ASSERT_EQ(d.worldObjectCount, 3u);
    EXPECT_EQ(d.worldObjects[0], 100u);
    EXPECT_EQ(d.worldObjects[1], 101u); // the first lights, appended after
    EXPECT_EQ(d.worldObjects[2], 111u);
    ASSERT_EQ(d.firstLightCount, 2u);
    EXPECT_EQ(d.secondLightCount, 1u);
    EXPECT_EQ(d.secondLights[0], 102u);
    EXPECT_EQ(d.raceCarCount, 1u);
    EXPECT_EQ(d.raceCars[0], 103u);
    EXPECT_EQ(d.characterCount, 1u);
    EXPECT_EQ(d.characters[0], 104u);
    EXPECT_EQ(d.trafficCount, 1u);
    EXPECT_EQ(d.traffic[0], 105u);

    // Reuses the filled data: the counts drop from 3 and 1 to 0 although there is no entry to
    // read.
    BucketVisibleEntities(nullptr, *data, {0, 0, 0, 1}, true);
    EXPECT_EQ(data->worldObjectCount, 0u);
    EXPECT_EQ(data->trafficCount, 0u);
}

TEST_F(BucketTest, TrafficIsOrderedByDistanceWithTheExchangeSort)
{
    for (uint16_t id : {201, 202, 203})
        Kind(id, 7);
    // 201 and 202 both at squared distance 4, 203 at 1.
    auto position = [](uint32_t id, Vector4& out)
    {
        out = id == 203 ? Vector4{1, 0, 0, 1} : Vector4{0, 2, 0, 1};
        return true;
    };
    Bucket({201, 202, 203}, true, position);
    ASSERT_EQ(data->trafficCount, 3u);
    // 203 swaps with 201, the first entry, which lands behind 202. The tie at 4 is then left
    // alone, giving 203, 202, 201; a stable sort would keep 201 before 202.
    EXPECT_EQ(data->traffic[0], 203u);
    EXPECT_EQ(data->traffic[1], 202u);
    EXPECT_EQ(data->traffic[2], 201u);
    EXPECT_EQ(data->trafficDistances[0], 1.0f);
    EXPECT_EQ(data->trafficDistanceCount, 3u);
}

TEST_F(BucketTest, FullListsStopAppending)
{
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < 5200; ++i)
        ids.push_back(uint16_t(20000 + i)); // past the kind table: world objects
    // Six more than the 1024 second lights that fit.
    for (uint16_t i = 0; i < 1030; ++i)
    {
        Kind(1000 + i, 5);
        ids.push_back(uint16_t(1000 + i));
    }
    // Ten of each: two too many for the race cars and characters, while the first lights fit their
    // own list but find the world objects full.
    for (uint16_t i = 0; i < 10; ++i)
    {
        Kind(3000 + i, 4);
        Kind(3100 + i, 6);
        Kind(3200 + i, 9);
        ids.push_back(uint16_t(3000 + i));
        ids.push_back(uint16_t(3100 + i));
        ids.push_back(uint16_t(3200 + i));
    }
    // Eleven more than the 409 that fit, so the last one kept is 4000 + 408.
    for (uint16_t i = 0; i < 420; ++i)
    {
        Kind(4000 + i, 7);
        ids.push_back(uint16_t(4000 + i));
    }
    Bucket(ids);
    const FilteredEntityData& d = *data;
    EXPECT_EQ(d.worldObjectCount, 5120u);
    EXPECT_EQ(d.worldObjects[5119], 20000u + 5119u) << "no first light past the capacity";
    EXPECT_EQ(d.firstLightCount, 10u);
    EXPECT_EQ(d.secondLightCount, 1024u);
    EXPECT_EQ(d.raceCarCount, 8u);
    EXPECT_EQ(d.characterCount, 8u);
    EXPECT_EQ(d.trafficCount, 409u);
    EXPECT_EQ(d.traffic[408], 4408u);
}

TEST(VisibleEntityEntry, TheCountIsCutToThePayload)
{
    alignas(16) uint8_t payload[32] = {};
    const uint32_t n = 1000;
    std::memcpy(payload + 4, &n, 4);
    const VisibleEntityEntry e = ReadVisibleEntityEntry(payload, sizeof payload);
    // The 32 bytes less the 12-byte header leave 20, room for 10 ids, so the stated 1000 is cut to
    // 10.
    EXPECT_EQ(e.count, 10u);
    // Shorter than the header, so the stored count is never read.
    EXPECT_EQ(ReadVisibleEntityEntry(payload, 8).count, 0u);
}
} // namespace visible_entities_tests
