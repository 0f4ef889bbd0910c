/*
 * Checks that RoadWorld's paint map link follows the map entry held in the game logic module's
 * modes. The fixture starts with no map, LoadMap puts a three-cell one into a resource table, and
 * the test reads surfaces through RoadPlacementQueries before loading, after loading and once the
 * module is unpublished.
 */
#include "gamelogic/roads/road_world.h"

#include <gtest/gtest.h>

#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/roads/road_placement.h"
#include "resource/loader/loader_test_support.h"
#include "resource/world_paint_map_test_support.h"

namespace road_world_test
{
// The roads' paint map is the one the published game logic's game modes hold, with the resource
// numbers of its import records as its import table.
class RoadWorldPaintMapTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        RoadWorld::ResetLinks();
    }
    void TearDown() override
    {
        // Drops the pointer to the rig's entry before the base class tears the module down.
        module->modes.paintMap = {};
        RoadWorld::ResetLinks();
        GameLogicWorld::TearDown();
    }
    void LoadMap()
    {
        // A fatal assertion in this helper returns from the helper alone; the test's own
        // ASSERT_TRUE on the link then stops it.
        ASSERT_TRUE(rig.Start());
        ResourceTable* table = rig.AddTable(loader_test::SmallTable(7, 8, 64 * 1024));
        ASSERT_NE(table, nullptr);
        ResourceEntry* entry = paint_map_test::AddThreeCellMap(*table, &rig.forward, 224824, 777);
        ASSERT_NE(entry, nullptr);
        module->modes.paintMap.entry = entry;
    }
    loader_test::ManagerRig rig;
};

TEST_F(RoadWorldPaintMapTest, TheSurfacesAreTheImportsOfTheGameModesPaintMap)
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    ASSERT_NE(l.paintMap, nullptr);
    RoadPlacementQueries queries;
    queries.module = module.get();
    const WorldPaintMap* map = nullptr;
    const ResourceImportTable* imports = nullptr;
    uint32_t bytes = 0, count = 0;
    EXPECT_FALSE(l.paintMap(map, bytes, imports, count)) << "nothing loaded";
    EXPECT_EQ(queries.GetSurfaceId(50.0f, 50.0f), 0u);

    LoadMap();
    ASSERT_TRUE(l.paintMap(map, bytes, imports, count));
    EXPECT_EQ(bytes, 1024u);
    EXPECT_EQ(count, 6u);
    // The three sample points lie 100 apart in x, so each reads a different cell.
    EXPECT_EQ(queries.GetSurfaceId(50.0f, 50.0f), 224824u);
    EXPECT_TRUE(queries.IsRestrictedSurface(50.0f, 50.0f));
    EXPECT_EQ(queries.GetSurfaceId(150.0f, 50.0f), 777u);
    EXPECT_FALSE(queries.IsRestrictedSurface(150.0f, 50.0f));
    EXPECT_EQ(queries.GetSurfaceId(250.0f, 50.0f), 0u) << "value 7 is past the imports";

    // The same link now fails although the entry is still set, because it needs the published
    // handle.
    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, nullptr);
    EXPECT_FALSE(l.paintMap(map, bytes, imports, count)) << "no published game logic";
}
} // namespace road_world_test
