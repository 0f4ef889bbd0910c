#include "racecar/model_record.h"

#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/race_car_physics_data.h"
#include "resource/zone_resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace model_record_test
{
// Loaded data sits in low memory; the record is copied to the end of the buffer so that a read
// past a short record leaves the buffer.
alignas(16) uint8_t g_tail[88];
ResourceEntry g_entry;
CarPartTable g_table;
KeyedRecord g_record;
uint32_t g_meshes[2];
uint32_t g_attachments[2];

void Put(uint8_t* p, uint32_t at, uint32_t v)
{
    std::memcpy(p + at, &v, sizeof v);
}

uint32_t Low(const void* p)
{
    return uint32_t(uintptr_t(p));
}

// A whole record with every field the cars read filled in, cut to its first `bytes`.
DovResource::THandle Record(uint32_t bytes)
{
    uint8_t whole[80] = {};
    Put(whole, 4, 1); // has moving parts
    Put(whole, 16, Low(&g_record));
    Put(whole, 20, 4); // wheel locator count
    Put(whole, 24, Low(&g_table));
    Put(whole, 28, 1); // keyed record count
    Put(whole, 36, Low(&g_record));
    Put(whole, 68, Low(g_meshes));
    Put(whole, 72, Low(g_attachments));
    Put(whole, 76, 2);
    std::memset(g_tail, 0xEE, sizeof g_tail);
    std::memcpy(g_tail + sizeof g_tail - bytes, whole, bytes);
    g_entry = ResourceEntry{};
    g_entry.data[MAIN] = Low(g_tail + sizeof g_tail - bytes - 8);
    g_entry.size[MAIN] = bytes + 8;
    DovResource::THandle h;
    h.entry = &g_entry;
    h.offset = 8;
    return h;
}

TEST(ModelRecord, TheFieldsSitWhereTheCarsReadThem)
{
    EXPECT_EQ(kModelPartFlagAt, 4u);
    EXPECT_EQ(kModelWheelsAt, 16u);
    EXPECT_EQ(kModelPartTableAt, 24u);
    EXPECT_EQ(kModelKeyedRecordsAt, 28u);
    // Word 10: the physics model's record table.
    EXPECT_EQ(kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, modelTable), 40u);
    EXPECT_EQ(kModelMeshListAt, 68u);
    EXPECT_EQ(kModelAttachmentsAt, 72u);
    EXPECT_EQ(kModelRecordBytes, 80u);
}

// A record cut short gives none of the fields past its end, and every field it holds whole.
TEST(ModelRecord, AShortRecordGivesNoneOfWhatLiesPastItsEnd)
{
    for (uint32_t bytes : {0u, 4u, 16u, 24u, 28u, 36u, 40u, 68u, 72u, 76u, 80u})
    {
        SCOPED_TRACE(bytes);
        const DovResource::THandle h = Record(bytes);
        const ModelRecordView view = ModelRecordView::Of(h);
        ASSERT_FALSE(view.IsEmpty());
        EXPECT_EQ(view.bytes, bytes);
        EntityModelData head{};
        EXPECT_EQ(view.Read(0, head), bytes >= 16);
        ModelWheelLocators wheels{};
        EXPECT_EQ(view.Read(kModelWheelsAt, wheels), bytes >= 24);
        EXPECT_EQ(GetModelPartTable(h), bytes >= 28 ? &g_table : nullptr);
        const KeyedRecordList* list = GetModelKeyedRecords(view);
        EXPECT_EQ(list != nullptr, bytes >= 40);
        EXPECT_EQ(FindModelKeyedRecord(h, 12345), bytes >= 40 ? &g_record : nullptr);
        Ptr32<const uint32_t> meshes;
        EXPECT_EQ(view.Read(kModelMeshListAt, meshes), bytes >= 72);
        ModelAttachmentList attachments{};
        EXPECT_EQ(view.Read(kModelAttachmentsAt, attachments), bytes >= 80);
        if (bytes >= 80)
        {
            EXPECT_EQ(attachments.count, 2u);
            EXPECT_EQ(static_cast<const void*>(attachments.entries.Get()), g_attachments);
        }
    }
}

TEST(ModelRecord, NoRecordAndNoPartsGiveNone)
{
    EXPECT_TRUE(ModelRecordView::Of(DovResource::THandle()).IsEmpty());
    EXPECT_EQ(GetModelPartTable(DovResource::THandle()), nullptr);
    EXPECT_EQ(FindModelKeyedRecord(DovResource::THandle(), 1), nullptr);
    // An entry whose data has gone.
    DovResource::THandle h = Record(80);
    g_entry.data[MAIN] = 0;
    EXPECT_TRUE(ModelRecordView::Of(h).IsEmpty());
    // An offset past the resource's end holds nothing.
    h = Record(80);
    h.offset = 200;
    g_entry.data[MAIN] = Low(g_tail);
    EXPECT_EQ(ModelRecordView::Of(h).bytes, 0u);
    // The part flag clear: no table, though one is named.
    h = Record(80);
    Put(g_tail + sizeof g_tail - 80, 4, 0);
    EXPECT_EQ(GetModelPartTable(h), nullptr);
}
} // namespace model_record_test
