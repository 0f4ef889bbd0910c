// The streamed vehicle's model record as the data tool writes it holds every field the cars read.
// Each names nothing but the moving part, the attachment list and the mesh list, whose addresses
// the loader's imports fill: as written, those words are 0, so a car reads "none" from the record until the
// loader has filled them, and never reads past it.
#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/model_record.h"
#include "racecar/race_car_renderer.h"
#include "resource/zone_resources.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace model_record_data_test
{
// Static (low) memory, as loaded data is.
alignas(16) uint8_t g_model[8192];
ResourceEntry g_entry;

std::vector<uint8_t> WrittenModel()
{
    for (const WorldData::Bundle& bundle : WorldData::BuildRaceCarDataSet())
        for (const WorldData::Resource& r : bundle.resources)
            if (r.name == "VEH_2101_MODEL")
                return r.main;
    return {};
}

TEST(RaceCarModelRecord, TheWrittenRecordHoldsTheWholeLayoutNamingOnlyWhatTheLoaderFills)
{
    const std::vector<uint8_t> model = WrittenModel();
    ASSERT_GE(model.size(), 80u);
    ASSERT_LE(model.size(), sizeof g_model);
    std::memcpy(g_model, model.data(), model.size());
    g_entry = ResourceEntry{};
    g_entry.data[MAIN] = uint32_t(uintptr_t(g_model));
    g_entry.size[MAIN] = uint32_t(model.size());
    DovResource::THandle handle;
    handle.entry = &g_entry;
    const ModelRecordView view = ModelRecordView::Of(handle);

    EntityModelData head{};
    ASSERT_TRUE(view.Read(0, head));
    EXPECT_EQ(head.meshCount, 1u);
    ModelWheelLocators wheels{};
    ASSERT_TRUE(view.Read(16, wheels));
    // Four wheel locators, their list's address the loader's.
    EXPECT_EQ(wheels.count, 4u);
    EXPECT_EQ(wheels.locators.Get(), nullptr);
    EXPECT_EQ(GetModelPartTable(handle), nullptr);
    const KeyedRecordList* keyed = GetModelKeyedRecords(view);
    ASSERT_NE(keyed, nullptr);
    // The headlamps' one keyed record; the list's addresses are the loader's.
    EXPECT_EQ(keyed->count, 1u);
    EXPECT_EQ(keyed->keys.Get(), nullptr);
    EXPECT_EQ(keyed->records.Get(), nullptr);
    EXPECT_EQ(FindModelKeyedRecord(handle, 7), nullptr);
    RaceCarRenderer::ModelMeshList meshes{};
    ASSERT_TRUE(view.Read(68, meshes));
    EXPECT_EQ(meshes.meshes.Get(), nullptr);
    ModelAttachmentList attachments{};
    ASSERT_TRUE(view.Read(72, attachments));
    EXPECT_EQ(attachments.entries.Get(), nullptr);
    // The steering wheel's controller and the headlamps'.
    EXPECT_EQ(attachments.count, 2u);
    // The moving-part flag is set above a mesh count of 1; its table's address is the loader's.
    uint32_t partWord = 0;
    ASSERT_TRUE(view.Read(4, partWord));
    EXPECT_EQ(partWord, 0x10001u);
    uint32_t partTable = 1;
    ASSERT_TRUE(view.Read(24, partTable));
    EXPECT_EQ(partTable, 0u);
    // Word 10 names the physics model's table, which the data tool places after the fixed layout.
    uint32_t table = 0;
    ASSERT_TRUE(view.Read(40, table));
    EXPECT_GE(table, 80u);
}
} // namespace model_record_data_test
