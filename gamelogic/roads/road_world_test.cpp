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
        module->modes.paintMap = {};
        RoadWorld::ResetLinks();
        GameLogicWorld::TearDown();
    }
    void LoadMap()
    {
        ASSERT_TRUE(rig.Start());
        ResourceTable* table = rig.AddTable(loader_test::SmallTable(7, 8, 64 * 1024));
        ASSERT_NE(table, nullptr);
        ResourceEntryRequest request{};
        request.id.Set(224676, 0, 0);
        request.size[MAIN] = 1024;
        request.align[MAIN] = 16;
        request.handler = &rig.forward;
        request.importOffset = paint_map_test::kImportOffset;
        request.importCount = paint_map_test::kImports;
        const uint32_t slot = table->ReserveEntry();
        ASSERT_EQ(table->AddEntry(request, nullptr, slot, true), AddEntryDone);
        table->SetState(slot, ResourceStateFixedUp);
        paint_map_test::WriteThreeCells(table->GetEntry(slot).Main(), 224824, 777);
        module->modes.paintMap.entry = &table->GetEntry(slot);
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
    EXPECT_EQ(queries.GetSurfaceId(50.0f, 50.0f), 224824u);
    EXPECT_TRUE(queries.IsRestrictedSurface(50.0f, 50.0f));
    EXPECT_EQ(queries.GetSurfaceId(150.0f, 50.0f), 777u);
    EXPECT_FALSE(queries.IsRestrictedSurface(150.0f, 50.0f));
    EXPECT_EQ(queries.GetSurfaceId(250.0f, 50.0f), 0u) << "value 7 is past the imports";

    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, nullptr);
    EXPECT_FALSE(l.paintMap(map, bytes, imports, count)) << "no published game logic";
}
} // namespace road_world_test
