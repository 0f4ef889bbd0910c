/*
 * Checks collision volumes, their type and routine tables and the small maths helpers against
 * values worked out by hand. The tests that build volumes depend on the global VolumeTypeTable,
 * because Init takes a volume's type pointer from it, so they share a fixture that fills the table
 * first. The tests of the routine tables, segments, hit fractions and maths do without that step
 * and are plain tests. Several tests fill an object with a byte pattern before a call, so that a
 * field the call skips cannot pass for a freshly written zero.
 */
#include "collision/volumes/collision_volume.h"

#include "collision/volumes/sphere_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
class CollisionVolumeTest : public testing::Test
{
protected:
    // Refilled before each test of the fixture, because one of them empties the shared table. The
    // fatal assert stops a test from going on to use null descriptors.
    void SetUp() override { ASSERT_TRUE(InitVolumeTypes()); }
};

// Compares exactly, so it suits lanes that are copied or come from exact arithmetic. Results that
// go through a reciprocal square root are checked with EXPECT_NEAR instead.
void ExpectVector(const Vector4& v, float x, float y, float z, float w)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}
} // namespace

TEST_F(CollisionVolumeTest, TheTypeTableHoldsTheSixDescriptorsByIdAndEntryZeroIsEmpty)
{
    // Indexed by type id, so the order here fixes both the ids and the names; slot 0 is a
    // placeholder that the loop skips.
    const char* names[kVolumeTypeCount] = {nullptr,     "SphereVolume",   "CapsuleVolume",  "TriangleVolume",
                                           "BoxVolume", "CylinderVolume", "AggregateVolume"};
    EXPECT_EQ(VolumeTypeTable[0], nullptr);
    for (uint32_t id = 1; id < kVolumeTypeCount; ++id)
    {
        ASSERT_NE(VolumeTypeTable[id], nullptr) << id;
        EXPECT_EQ(VolumeTypeTable[id]->typeId, id);
        EXPECT_STREQ(VolumeTypeTable[id]->name, names[id]);
        EXPECT_EQ(VolumeTypeTable[id]->reserved, 0u);
        EXPECT_NE(VolumeTypeTable[id]->GetBoundingBox, nullptr);
        EXPECT_NE(VolumeTypeTable[id]->GetBoundingExtent, nullptr);
        EXPECT_NE(VolumeTypeTable[id]->GetCoreShape, nullptr);
        EXPECT_NE(VolumeTypeTable[id]->BuildPrimitive, nullptr);
        EXPECT_NE(VolumeTypeTable[id]->Release, nullptr);
        // Only the aggregate leaves slots 3 and 6 empty.
        EXPECT_EQ(VolumeTypeTable[id]->IsValid == nullptr, id == kVolumeTypeAggregate) << id;
        EXPECT_EQ(VolumeTypeTable[id]->IntersectSegment == nullptr, id == kVolumeTypeAggregate) << id;
        if (id != kVolumeTypeAggregate)
        {
            // The five non-aggregate checks must accept a null volume with zero arguments.
            EXPECT_TRUE(VolumeTypeTable[id]->IsValid(nullptr, 0, 0));
        }
    }

    EXPECT_TRUE(ClearVolumeTypes());
    for (const VolumeType* entry : VolumeTypeTable)
        EXPECT_EQ(entry, nullptr);
    // Init copies whatever pointer the table holds at the time of the call, so the emptied table
    // leaves the type null.
    CollisionVolume volume;
    volume.Init(kVolumeTypeSphere);
    EXPECT_EQ(volume.type, nullptr) << "volumes made before the table is filled get no type";
}

TEST_F(CollisionVolumeTest, InitGivesIdentityAxesAZeroPositionRowAndFlagsOneButKeepsTheDimensions)
{
    CollisionVolume volume;
    // The pattern makes stale memory visible: a radius or group that Init forgot would not read as
    // zero. The dimensions are set after it, as they must survive Init.
    std::memset(&volume, 0x5A, sizeof(volume));
    volume.dimensions[0] = 1.5f;
    volume.dimensions[1] = 2.5f;
    volume.dimensions[2] = 3.5f;
    CollisionVolume& same = volume.Init(kVolumeTypeBox);
    EXPECT_EQ(&same, &volume);
    EXPECT_EQ(volume.type, VolumeTypeTable[kVolumeTypeBox]);
    ExpectVector(volume.transform.rows[0], 1, 0, 0, 0);
    ExpectVector(volume.transform.rows[1], 0, 1, 0, 0);
    ExpectVector(volume.transform.rows[2], 0, 0, 1, 0);
    ExpectVector(volume.transform.rows[3], 0, 0, 0, 0);
    EXPECT_EQ(volume.radius, 0.0f);
    EXPECT_EQ(volume.group, 0u);
    EXPECT_EQ(volume.reserved, 0u);
    EXPECT_EQ(volume.GetFlags(), 1u);
    EXPECT_EQ(volume.dimensions[0], 1.5f);
    EXPECT_EQ(volume.dimensions[1], 2.5f);
    EXPECT_EQ(volume.dimensions[2], 3.5f);
}

TEST_F(CollisionVolumeTest, AnEmptyHandleReturnsNullAndAFullOneReshapesItsVolume)
{
    VolumeHandle empty;
    EXPECT_EQ(empty.SetSphere(2.0f), nullptr);

    CollisionVolume volume;
    // SetSphere has to initialise the volume as well as size it, since neither the type nor the
    // flags of the patterned memory are usable.
    std::memset(&volume, 0x5A, sizeof(volume));
    VolumeHandle handle{&volume};
    EXPECT_EQ(handle.SetSphere(2.0f), &volume);
    EXPECT_EQ(volume.GetTypeId(), kVolumeTypeSphere);
    EXPECT_EQ(volume.radius, 2.0f);
    EXPECT_EQ(volume.flags, 1u);
}

TEST_F(CollisionVolumeTest, FullLengthIsTwiceTheFirstDimensionInEveryLane)
{
    CollisionVolume volume;
    // Twice the first half extent is 2 x 1.25 = 2.5 in all four lanes; the 3 and 4 must not show
    // up in the result.
    VolumeHandle{&volume}.SetBoxExtents(1.25f, 3.0f, 4.0f);
    Vector4 length;
    volume.GetFullLength(&length);
    ExpectVector(length, 2.5f, 2.5f, 2.5f, 2.5f);
}

TEST_F(CollisionVolumeTest, SetBoxTakesTheFirstThreeLanesAsHalfExtents)
{
    VolumeHandle empty;
    EXPECT_EQ(empty.SetBox(Vector4{1, 2, 3, 4}), nullptr);
    CollisionVolume volume;
    std::memset(&volume, 0x5A, sizeof(volume));
    VolumeHandle handle{&volume};
    // The fourth lane, 4.0, must reach neither the dimensions checked below nor the radius.
    ASSERT_EQ(handle.SetBox(Vector4{1.0f, 2.0f, 3.0f, 4.0f}), &volume);
    EXPECT_EQ(volume.GetTypeId(), kVolumeTypeBox);
    EXPECT_EQ(volume.dimensions[0], 1.0f);
    EXPECT_EQ(volume.dimensions[2], 3.0f);
    EXPECT_EQ(volume.radius, 0.0f);
}

TEST_F(CollisionVolumeTest, TheAggregateBuildsNoPrimitiveAndHasNoCoreShape)
{
    CollisionVolume aggregate;
    aggregate.Init(kVolumeTypeAggregate);
    // Both outputs are filled and copied beforehand, so the byte comparisons show that a false
    // return leaves them as they were.
    CoreShapeResult core;
    std::memset(&core, 0x77, sizeof(core));
    CollisionPrimitive primitive;
    std::memset(&primitive, 0x77, sizeof(primitive));
    const CoreShapeResult coreBefore = core;
    const CollisionPrimitive primitiveBefore = primitive;
    EXPECT_FALSE(aggregate.type->GetCoreShape(&aggregate, 0, 0, &core));
    EXPECT_FALSE(aggregate.type->BuildPrimitive(&aggregate, &primitive, nullptr));
    EXPECT_EQ(std::memcmp(&core, &coreBefore, sizeof(core)), 0);
    EXPECT_EQ(std::memcmp(&primitive, &primitiveBefore, sizeof(primitive)), 0);
}

TEST_F(CollisionVolumeTest, CapsuleAndCylinderCoresRunAlongAxisTwoAndTheBoxCoreIsItsPosition)
{
    CollisionVolume capsule;
    capsule.Init(kVolumeTypeCapsule);
    capsule.dimensions[0] = 2.0f;
    // With the centre at z = 1 and a half length of 2, the core runs from z = 3 down to z = -1:
    // start (1, 1, 3), direction -z, length 4.
    capsule.transform.rows[3] = Vector4{1.0f, 1.0f, 1.0f, 0.0f};
    CoreShapeResult core = {};
    ASSERT_TRUE(capsule.type->GetCoreShape(&capsule, 0, 0, &core));
    EXPECT_EQ(core.edgeCount, 1u);
    ExpectVector(core.edges[0].start, 1, 1, 3, 0);
    EXPECT_NEAR(core.edges[0].direction.z, -1.0f, 1e-6f);
    EXPECT_EQ(core.edges[0].direction.x, 0.0f);
    EXPECT_EQ(core.edges[0].length.x, 4.0f);

    CollisionVolume box;
    box.Init(kVolumeTypeBox);
    box.transform.rows[3] = Vector4{4.0f, 5.0f, 6.0f, 0.0f};
    // The result still holds the capsule's single edge here, so the box has to write the zero edge
    // count itself.
    ASSERT_TRUE(box.type->GetCoreShape(&box, 0, 0, &core));
    EXPECT_EQ(core.edgeCount, 0u);
    ExpectVector(core.point, 4, 5, 6, 0);
}

TEST_F(CollisionVolumeTest, TheAggregateContentsPointerTravelsInTheDimensions)
{
    CollisionVolume aggregate;
    aggregate.Init(kVolumeTypeAggregate);
    // A made-up address that is compared but never dereferenced. It needs more than 32 bits, so
    // storing it in a single float-sized lane would lose part of it.
    auto* contents = reinterpret_cast<AggregateContents*>(uintptr_t(0x123456789ABCull));
    aggregate.SetAggregateContents(contents);
    EXPECT_EQ(aggregate.GetAggregateContents(), contents);
    static_assert(sizeof(VolumeImage) == 128);
}

TEST(PrimitiveOps, RowZeroIsEmptyAndTheSphereRowIsTheSpheres)
{
    const PrimitiveOps* none = GetPrimitiveOps(0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetSupportFeature, nullptr);
    EXPECT_EQ(none->ProjectOntoAxis, nullptr);
    EXPECT_EQ(none->ProjectOntoAxes, nullptr);
    EXPECT_EQ(none->NoOperation, nullptr);
    EXPECT_EQ(GetPrimitiveOps(kVolumeTypeSphere)->GetSupportFeature, &SphereVolume::GetSupportFeature);
    EXPECT_EQ(GetPrimitiveOps(kVolumeTypeSphere)->ProjectOntoAxis, &SphereVolume::ProjectOntoAxis);
    for (uint32_t id = 2; id <= 5; ++id)
        EXPECT_NE(GetPrimitiveOps(id)->GetSupportFeature, nullptr) << id;
    EXPECT_EQ(GetPrimitiveOps(kVolumeTypeAggregate), nullptr) << "the aggregate has no row";
}

TEST(VolumePairTable, CellsHoldTheRoutinesOfTheTableIncludingTheUnreachedOnes)
{
    const PairRoutine S = CollideSphereSphere, D = CollideBySeparatingAxes, TB = CollideTriangleBox,
                      BT = CollideBoxTriangle, BB = CollideBoxBox, YC = CollideCylinderConvex,
                      CY = CollideConvexCylinder;
    // Six rows of six, with the cell at 6 x first id + second id. Triangle (3) against box (4) is
    // cell 22 and holds TB; box against triangle is cell 27 and holds BT. Row and column 0 belong
    // to the empty type id but are still filled.
    const PairRoutine expected[36] = {D, D, D, D, D,  CY, D, S, D, D,  D,  CY, D,  D,  D,  D,  D,  CY,
                                      D, D, D, D, TB, CY, D, D, D, BT, BB, CY, YC, YC, YC, YC, YC, YC};
    for (uint32_t i = 0; i < 36; ++i)
        EXPECT_EQ(VolumePairTable[i], expected[i]) << "cell " << i;
    // The start-up write restores every cell.
    for (PairRoutine& cell : VolumePairTable)
        cell = nullptr;
    InitPairTable();
    for (uint32_t i = 0; i < 36; ++i)
        EXPECT_EQ(VolumePairTable[i], expected[i]) << "cell " << i;
}

TEST(SegmentRecord, SetGivesUnitDirectionAndLengthOrZeroForADegenerateSegment)
{
    SegmentRecord s;
    // Set leaves the side vector alone; the nines must still be there afterwards.
    s.side = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    s.Set(Vector4{1.0f, 2.0f, 3.0f, 0.0f}, Vector4{1.0f, 2.0f, 7.0f, 0.0f});
    ExpectVector(s.start, 1, 2, 3, 0);
    EXPECT_NEAR(s.direction.z, 1.0f, 1e-6f);
    EXPECT_EQ(s.direction.x, 0.0f);
    EXPECT_EQ(s.length.x, 4.0f);
    EXPECT_EQ(s.length.w, 4.0f);
    ExpectVector(s.side, 9, 9, 9, 9);

    // Coincident points, and a squared length of 2^-24, give zeros rather than NaN or a blow-up.
    for (const float x : {0.0f, 0.000244140625f})
    {
        // The second x is 2^-12, whose square is the 2^-24 named above.
        s.Set(Vector4{0.0f, 0.0f, 0.0f, 0.0f}, Vector4{x, 0.0f, 0.0f, 0.0f});
        ExpectVector(s.direction, 0, 0, 0, 0);
        ExpectVector(s.length, 0, 0, 0, 0);
    }
    // Squared, 0.001 is about 1e-6, which is above the cut-off, so the direction is normalised
    // again.
    s.Set(Vector4{0.0f, 0.0f, 0.0f, 0.0f}, Vector4{0.001f, 0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(s.direction.x, 1.0f, 1e-5f);
}

TEST(HitFraction, IsNearerComparesCrossProductsWithoutDividing)
{
    // a.denominator x b.numerator < b.denominator x a.numerator: b lies before a.
    EXPECT_TRUE(HitFraction::IsNearer({1.0f, 2.0f}, {1.0f, 4.0f}));
    EXPECT_FALSE(HitFraction::IsNearer({1.0f, 4.0f}, {1.0f, 2.0f}));
    EXPECT_FALSE(HitFraction::IsNearer({2.0f, 4.0f}, {1.0f, 2.0f})); // equal is not nearer
    // A zero numerator works without a special case: 5 x 0 < 1 x 3.
    EXPECT_TRUE(HitFraction::IsNearer({3.0f, 5.0f}, {0.0f, 1.0f}));
}

TEST(VolumeMaths, ReciprocalSqrtAabbUnionAndMatrixRows)
{
    const Vector4 r = ReciprocalSqrt(Vector4{4.0f, 16.0f, 0.25f, 1.0f});
    EXPECT_NEAR(r.x, 0.5f, 1e-7f);
    EXPECT_NEAR(r.y, 0.25f, 1e-7f);
    EXPECT_NEAR(r.z, 2.0f, 1e-6f);
    EXPECT_NEAR(r.w, 1.0f, 1e-7f);

    // The union covers the w lane too: its minimum is 0 from a and its maximum 3 from b.
    const Aabb a = {Vector4{0, 5, -1, 0}, Vector4{1, 6, 2, 1}};
    const Aabb b = {Vector4{-2, 7, 0, 1}, Vector4{0, 8, 1, 3}};
    const Aabb u = Aabb::Union(a, b);
    ExpectVector(u.minimum, -2, 5, -1, 0);
    ExpectVector(u.maximum, 1, 8, 2, 3);

    const Matrix44 m = BuildMatrixFromRows(Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8}, Vector4{9, 10, 11, 12},
                                           Vector4{13, 14, 15, 16});
    ExpectVector(m.rows[2], 9, 10, 11, 12);
    Vector4 copy[3];
    // Takes the first three of the four rows, which is all this array has room for.
    CopyVector4Triple(copy, m.rows);
    ExpectVector(copy[1], 5, 6, 7, 8);
}
