#include "tools/world_data/world_start_data.h"

#include <gtest/gtest.h>

#include <string>

namespace world_start_data_test
{
// The five bundles the world module waits for before it runs, the first four with one record;
// the surface list's first record is the numbered one the world acquires from its bundle, the
// others the surface and the particle effects it names.
TEST(WorldStartData, TheBundlesTheWorldWaitsFor)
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
        ASSERT_EQ(set[i].resources.size(), i == 4 ? 5u : 1u);
        EXPECT_EQ(set[i].resources[0].tableSlot, 0u);
        EXPECT_EQ(set[i].resources[0].id, i == 4 ? (uint64_t(0x01000000u) << 32 | 101051u) : 0u);
    }
    const std::vector<std::pair<std::string, uint32_t>> list = {{"WorldSurfaceList", 0x80},
                                                                {"WorldSurface_0", 0x80},
                                                                {"WorldSurface_0_Definition", 0x80},
                                                                {"Vfx_TyreSmoke", 0x301},
                                                                {"Vfx_Sparks", 0x301}};
    for (size_t k = 0; k < list.size(); ++k)
    {
        EXPECT_EQ(set[4].resources[k].name, list[k].first);
        EXPECT_EQ(set[4].resources[k].typeId, list[k].second) << list[k].first;
    }
}
} // namespace world_start_data_test
