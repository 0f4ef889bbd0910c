/*
 * Fills a view list to its limit with one placed sphere, then checks primitive boxes for a
 * triangle, a box and a sphere. RecordAt supplies an unrotated placement and the motion that
 * Append stores beside each view. Both tests call InitVolumeTypes before they construct a volume.
 */
#include "collision/queries/volume_view_list.h"

#include "collision/queries/scene_object_table.h"
#include "collision/volumes/box_volume.h"
#include "collision/volumes/sphere_volume.h"

#include <gtest/gtest.h>

#include <memory>

namespace volume_view_list_test
{
SceneVolumeRecord RecordAt(float x, float y, float z)
{
    SceneVolumeRecord r = {};
    // With an identity rotation only the position in row 3 acts, so expected centres and bounds
    // are plain sums.
    r.transform = BuildMatrixFromRows(Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0},
                                      Vector4{x, y, z, 1});
    r.motion = Vector4{0.5f, -0.25f, 0, 0};
    return r;
}

TEST(VolumeViewList, AppendsPlacedViewsUntilFifty)
{
    InitVolumeTypes();
    // Kept on the heap: fifty views of more than 192 bytes each come to over 9600 bytes.
    auto list = std::make_unique<VolumeViewList>();
    list->Init(7, 9);
    EXPECT_EQ(list->words[0], 7u);
    EXPECT_EQ(list->words[1], 9u);
    EXPECT_EQ(list->count, 0u);
    CollisionVolume sphere;
    SphereVolume::Construct(sphere, 2.0f);
    const SceneVolumeRecord record = RecordAt(1, 2, 3);
    // Ids start at 100, so the last view, 49, must carry 149.
    for (uint32_t i = 0; i < VolumeViewList::kViews; ++i)
        ASSERT_TRUE(list->Append(100 + i, record, sphere)) << i;
    EXPECT_FALSE(list->Append(999, record, sphere)) << "the 51st view is refused";
    EXPECT_EQ(list->count, 50u);
    EXPECT_EQ(list->views[0].centre.x, 1.0f);
    EXPECT_EQ(list->views[0].centre.z, 3.0f);
    EXPECT_EQ(list->views[0].radius, 2.0f);
    EXPECT_EQ(list->views[49].userWord, 149u);
    EXPECT_EQ(list->vectors[3].x, 0.5f);
    EXPECT_EQ(list->vectors[3].y, -0.25f);

    CollisionPrimitive direct;
    ASSERT_TRUE(VolumeViewList::ViewOf(sphere, &record.transform, &direct));
    EXPECT_EQ(direct.centre.y, 2.0f);
    CollisionVolume untyped = sphere;
    untyped.type = nullptr;
    EXPECT_FALSE(VolumeViewList::ViewOf(untyped, nullptr, &direct));
    list->Clear();
    EXPECT_EQ(list->words[0], 0u);
    EXPECT_EQ(list->count, 0u);
}

TEST(PrimitiveBox, ByKind)
{
    InitVolumeTypes();
    Vector4 box[2] = {Vector4{7, 7, 7, 7}, Vector4{7, 7, 7, 7}};
    CollisionPrimitive triangle = {};
    // Over the three points x takes 0, 4, 1, y takes 0, 1, 3 and z takes 0, 0, -2, so the box runs
    // from (0, 0, -2) to (4, 3, 0).
    triangle.InitTriangle(Vector4{0, 0, 0, 0}, Vector4{4, 1, 0, 0}, Vector4{1, 3, -2, 0}, Vector4{0, 0, 1, 0},
                          0, nullptr, 0);
    ASSERT_TRUE(PrimitiveBox::Compute(box, triangle));
    EXPECT_EQ(box[0].x, 0.0f);
    EXPECT_EQ(box[0].z, -2.0f);
    EXPECT_EQ(box[1].x, 4.0f);
    EXPECT_EQ(box[1].y, 3.0f);

    CollisionVolume boxVolume;
    // Half sizes 1, 2, 3 moved to x = 10 give x from 9 to 11, y from -2 to 2 and z from -3 to 3.
    BoxVolume::Construct(boxVolume, Vector4{1, 2, 3, 0});
    const SceneVolumeRecord record = RecordAt(10, 0, 0);
    CollisionPrimitive boxView;
    ASSERT_TRUE(VolumeViewList::ViewOf(boxVolume, &record.transform, &boxView));
    ASSERT_TRUE(PrimitiveBox::Compute(box, boxView));
    EXPECT_FLOAT_EQ(box[0].x, 9.0f);
    EXPECT_FLOAT_EQ(box[0].y, -2.0f);
    EXPECT_FLOAT_EQ(box[1].x, 11.0f);
    EXPECT_FLOAT_EQ(box[1].z, 3.0f);

    CollisionVolume sphere;
    SphereVolume::Construct(sphere, 1.0f);
    CollisionPrimitive sphereView;
    ASSERT_TRUE(VolumeViewList::ViewOf(sphere, nullptr, &sphereView));
    // Refilled because the earlier cases wrote box; a 7 left in place shows that the refusal did
    // not.
    box[0] = Vector4{7, 7, 7, 7};
    EXPECT_FALSE(PrimitiveBox::Compute(box, sphereView)) << "a sphere has no entry";
    EXPECT_EQ(box[0].x, 7.0f);
}
} // namespace volume_view_list_test
