#include "tools/world_data/world_start_data.h"

#include <gtest/gtest.h>

#include <string>

namespace world_start_data_test
{
// The five bundles the world module waits for before it runs, each with one record; the surface
// list is the numbered record the world acquires from its bundle.
TEST(WorldStartData, TheBundlesTheWorldWaitsForEachHoldOneRecord)
{
    const std::vector<WorldData::Bundle> set = WorldData::BuildWorldStartDataSet();
    const char* paths[5] = {"DUNMOOR/GLOBALRESOURCES.BNDL", "SOUND/REVERB.BIN", "SOUND/REVERBROADDATA.BNDL",
                            "DUNMOOR/SURFACESOUNDS.BNDL", "DUNMOOR/SURFACELIST.BIN"};
    ASSERT_EQ(set.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(set[i].path, paths[i]);
        EXPECT_FALSE(set[i].compressed);
        // The global resources also hold the roadblocks' props: a shader of 10 records, its
        // material, and for each of the seven props its renderable, its model and its world object.
        ASSERT_EQ(set[i].resources.size(), i == 0 ? 1u + 11u + 7u * 3u : 1u);
        EXPECT_EQ(set[i].resources[0].tableSlot, 0u);
        EXPECT_EQ(set[i].resources[0].id, i == 4 ? (uint64_t(0x01000000u) << 32 | 101051u) : 0u);
    }
}
} // namespace world_start_data_test
