/*
 * Checks the record chains of SceneObjectTable and the shape pool of SceneShapeStore through one
 * fixture that prepares both and activates object 3. The table tests read a chain back as a
 * vector, so the order of the links is checked along with the counts. The store tests follow the
 * free count through adds, refusals and removals, so within a test each expected number depends on
 * the calls before it.
 */
#include "collision/queries/scene_object_table.h"
#include "collision/queries/scene_shape_store.h"
#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/box_volume.h"
#include "collision/volumes/sphere_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
Matrix44 TableTranslation(float x, float y, float z)
{
    return BuildMatrixFromRows(Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0},
                               Vector4{x, y, z, 1});
}

// Follows next from the object's first record until a number past the table, which kNone is. The
// limit of ten ends the loop if a broken link makes a cycle, so chains under test must stay
// shorter. The object number must be inside the table, as GetObject's result is used unchecked.
std::vector<uint32_t> Chain(const SceneObjectTable& t, uint32_t object)
{
    std::vector<uint32_t> out;
    for (uint32_t r = t.GetObject(object)->firstRecord; r < SceneObjectTable::kRecords && out.size() < 10;
         r = t.NextRecord(r))
        out.push_back(r);
    return out;
}

CollisionVolume TableSphere(float radius)
{
    CollisionVolume v = {};
    SphereVolume::Construct(v, radius);
    return v;
}

struct ObjectTableFixture : testing::Test
{
    void SetUp() override
    {
        InitVolumeTypes();
        // Both live on the heap because of their size: the records alone take 5,048 times 128
        // bytes, about 646 KB.
        table = std::make_unique<SceneObjectTable>();
        store = std::make_unique<SceneShapeStore>();
        table->SetShapeStore(store.get());
        ASSERT_TRUE(table->Prepare());
        ASSERT_TRUE(store->Prepare());
        ASSERT_TRUE(table->ActivateObject(3));
    }
    std::unique_ptr<SceneObjectTable> table;
    std::unique_ptr<SceneShapeStore> store;
};
} // namespace

TEST(SceneObjectTable, LayoutsKeepTheirSizes)
{
    EXPECT_EQ(sizeof(SceneObjectEntry), 8u);
    EXPECT_EQ(sizeof(SceneVolumeRecord), 128u);
    EXPECT_EQ(sizeof(ShapeStoreEntry), 16u);
    EXPECT_EQ(SceneObjectTable::kObjects, 10000u);
    EXPECT_EQ(SceneObjectTable::kRecords, 5048u);
    EXPECT_EQ(SceneShapeStore::kShapes, 4608u);
    EXPECT_EQ(SceneShapeStore::kEntries, 5048u);
    EXPECT_LE(SceneShapeStore::kVolumeBytes, 128u);
}

TEST_F(ObjectTableFixture, RecordsArePushedAtTheFrontAndCarryTheirFields)
{
    table->GetObject(3)->recordCount = 0;
    // Stale flags from an earlier use: bit 7 must survive the add, while bits 0 and 1 must not.
    table->records[7].flags = 0x83;
    ASSERT_TRUE(table->AddRecord(7, 3, 21, TableTranslation(1, 2, 3)));
    ASSERT_TRUE(table->AddRecord(9, 3, 22, TableTranslation(4, 5, 6)));
    EXPECT_EQ(Chain(*table, 3), (std::vector<uint32_t>{9, 7}));
    EXPECT_EQ(table->GetObject(3)->recordCount, 2u);
    const SceneVolumeRecord* r = table->GetRecord(7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, 3u);
    EXPECT_EQ(r->userWord, 21u);
    EXPECT_EQ(r->flags, 0x80u) << "bits 0 and 1 cleared, the rest kept";
    EXPECT_EQ(r->transform.rows[3].y, 2.0f);
    EXPECT_EQ(r->motion.x, 0.0f);
    EXPECT_EQ(r->next, SceneObjectTable::kNone);

    table->SetRecordFlag(7, true);
    EXPECT_EQ(table->GetRecord(7)->flags, 0x82u);
    table->SetRecordFlag(7, false);
    EXPECT_EQ(table->GetRecord(7)->flags, 0x80u);
}

TEST_F(ObjectTableFixture, UnlinkingKeepsTheOrderAndAStrangerChangesNothing)
{
    // Pushing 1, 2, 3 at the front gives the chain 3, 2, 1, which puts record 2 in the middle and
    // record 3 at the head for the removals below.
    for (uint32_t r : {1u, 2u, 3u})
        ASSERT_TRUE(table->AddRecord(r, 3, 0, TableTranslation(0, 0, 0)));
    ASSERT_TRUE(table->ActivateObject(4));
    ASSERT_TRUE(table->AddRecord(8, 4, 0, TableTranslation(0, 0, 0)));

    // A record of another object whose owner is rewritten to 3 is not in 3's chain.
    table->records[8].owner = 3;
    // The walk runs through 3, 2 and 1 without meeting 8 and ends at kNone, so neither a link nor
    // the count changes.
    table->UnlinkRecord(8);
    EXPECT_EQ(Chain(*table, 3), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(table->GetObject(3)->recordCount, 3u);
    table->records[8].owner = 4;

    // A middle record: its predecessor is found by the walk and relinked to record 1.
    table->RemoveRecord(2);
    EXPECT_EQ(Chain(*table, 3), (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(table->GetObject(3)->recordCount, 2u);
    EXPECT_EQ(table->GetRecord(2), nullptr);
    // The head record: firstRecord itself moves on, without a walk.
    table->RemoveRecord(3);
    EXPECT_EQ(Chain(*table, 3), (std::vector<uint32_t>{1}));
    EXPECT_EQ(table->GetObject(3)->recordCount, 1u);
}

TEST_F(ObjectTableFixture, BadNumbersAndARecordInUseAreRefused)
{
    ASSERT_TRUE(table->AddRecord(5, 3, 0, TableTranslation(0, 0, 0)));
    ASSERT_TRUE(table->ActivateObject(6));
    // The refusal comes before any field is written, so record 5 keeps owner 3 and object 6 stays
    // empty.
    EXPECT_FALSE(table->AddRecord(5, 6, 0, TableTranslation(0, 0, 0))) << "in use: removed first";
    EXPECT_EQ(table->GetObject(6)->recordCount, 0u);
    EXPECT_EQ(Chain(*table, 3), (std::vector<uint32_t>{5}));
    // 5048 and 10000 are the first numbers past the two tables, so these calls test the exact
    // limits.
    EXPECT_FALSE(table->AddRecord(5048, 3, 0, TableTranslation(0, 0, 0)));
    EXPECT_FALSE(table->AddRecord(6, 10000, 0, TableTranslation(0, 0, 0)));
    EXPECT_FALSE(table->ActivateObject(10000));
    EXPECT_EQ(table->GetObject(10000), nullptr);
    EXPECT_EQ(table->GetRecord(5048), nullptr);
    table->RemoveRecord(5048);
    table->DeactivateObject(10000);

    // Deactivation leaves the records alone; a new activation starts an empty chain.
    table->DeactivateObject(3);
    EXPECT_EQ(table->GetObject(3)->active, 0u);
    EXPECT_NE(table->GetRecord(5), nullptr);
    // Record 5 is still in use after its object was deactivated; Prepare frees it by clearing
    // inUse, whatever state its owner is in.
    ASSERT_TRUE(table->Prepare());
    EXPECT_EQ(table->GetRecord(5), nullptr);
}

TEST_F(ObjectTableFixture, ShapesAreTakenLastInFirstOut)
{
    const CollisionVolume sphere = TableSphere(2.0f);
    EXPECT_EQ(store->AddOwnedVolume(0, 1, sphere), 0);
    EXPECT_EQ(store->AddOwnedVolume(1, 2, sphere), 1);
    EXPECT_EQ(store->AddOwnedVolume(2, 4, sphere), 2);
    EXPECT_TRUE(store->IsTaken(1));
    // Shape 1 goes back on the free list and is the next one handed out, so the add to entry 3
    // below receives 1 and not 3.
    store->RemoveVolume(1);
    EXPECT_FALSE(store->IsTaken(1));
    EXPECT_FALSE(store->GetEntry(1)->active);
    EXPECT_EQ(store->GetEntryShape(1), nullptr);
    store->RemoveVolume(1);
    // 4,608 less three adds plus one removal is 4,606.
    EXPECT_EQ(store->GetFreeCount(), 4606u) << "a second removal gives nothing back";
    EXPECT_EQ(store->AddOwnedVolume(3, 8, sphere), 1);
    EXPECT_EQ(store->GetEntry(3)->userByte, 8u);
    EXPECT_EQ(store->GetEntryShape(3)->radius, 2.0f);
    EXPECT_EQ(store->GetShape(1), reinterpret_cast<CollisionVolume*>(store->shapes[1]));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(store->GetShape(1)) -
                  reinterpret_cast<uintptr_t>(store->GetShape(0)),
              128u);

    // The 4,609th add finds the pool empty.
    for (uint32_t i = 3; i < 4608; ++i)
        ASSERT_GE(store->AddOwnedVolume(10, 0, sphere), 0);
    EXPECT_EQ(store->GetFreeCount(), 0u);
    // A failed add still marks its entry active, but with kNoShape, so the removal that follows
    // has no shape to give back.
    EXPECT_EQ(store->AddOwnedVolume(11, 5, sphere), -1);
    EXPECT_TRUE(store->GetEntry(11)->active);
    EXPECT_EQ(store->GetEntry(11)->shape, SceneShapeStore::kNoShape);
    store->RemoveVolume(11);
    EXPECT_EQ(store->GetFreeCount(), 0u);
}

TEST_F(ObjectTableFixture, OnlyTypesOneToFiveAreStored)
{
    CollisionVolume aggregate = {};
    aggregate.Init(kVolumeTypeAggregate);
    EXPECT_EQ(store->AddOwnedVolume(4, 1, aggregate), -1);
    EXPECT_EQ(store->GetFreeCount(), 4608u);
    EXPECT_TRUE(store->GetEntry(4)->active);
    CollisionVolume stray = TableSphere(1.0f);
    // The address is no real type object, so the store has to refuse it without reading through
    // the pointer.
    stray.type = reinterpret_cast<const VolumeType*>(uintptr_t(0x1000));
    EXPECT_EQ(store->AddOwnedVolume(5, 1, stray), -1);
    EXPECT_EQ(store->AddOwnedVolume(5048, 1, TableSphere(1.0f)), -1);
    EXPECT_EQ(store->GetFreeCount(), 4608u);

    // The size of an aggregate is reported even though the store does not hold one; an unknown
    // type gets size 0 and alignment 1.
    EXPECT_EQ(SceneShapeStore::GetVolumeRequirement(aggregate).kinds[0].size, 96u);
    EXPECT_EQ(SceneShapeStore::GetVolumeRequirement(aggregate).kinds[0].alignment, 16u);
    EXPECT_EQ(SceneShapeStore::GetVolumeRequirement(stray).kinds[0].size, 0u);
    EXPECT_EQ(SceneShapeStore::GetVolumeRequirement(stray).kinds[1].alignment, 1u);

    // Updates copy storable volumes over an owned shape only.
    ASSERT_EQ(store->AddOwnedVolume(6, 1, TableSphere(1.0f)), 0);
    store->UpdateVolume(6, TableSphere(7.0f));
    EXPECT_EQ(store->GetEntryShape(6)->radius, 7.0f);
    // The aggregate is refused as an update too, so the sphere copied before it stays in place.
    store->UpdateVolume(6, aggregate);
    EXPECT_EQ(store->GetEntryShape(6)->GetTypeId(), kVolumeTypeSphere);
    // Entry 4 is active but owns no shape since its add was refused. The update must not take one,
    // so only entry 6's shape is missing from the count.
    store->UpdateVolume(4, TableSphere(3.0f));
    EXPECT_EQ(store->GetFreeCount(), 4607u);

    const uint8_t reference[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The entry keeps the eight reference bytes itself and takes no shape, which is why removing
    // it leaves the free count at 4,607.
    store->AddExternalVolume(7, 9, reference);
    EXPECT_EQ(std::memcmp(store->GetEntry(7)->external, reference, 8), 0);
    EXPECT_TRUE(store->GetEntry(7)->isExternal);
    EXPECT_EQ(store->GetEntry(7)->shape, SceneShapeStore::kNoShape);
    store->RemoveVolume(7);
    EXPECT_EQ(store->GetFreeCount(), 4607u);
}
