/*
 * Checks the packed and masked sets on the same hand-worked boxes and triangles. The first tests
 * call the building blocks directly, from a single segment up to the point collectors and the slot
 * filling. The later ones run whole collisions, first with one triangle and then with a batch of
 * four. Some outputs start with marker values (99, 7, 5), so one that was left alone can be told
 * from one written as zero. Where points are compared by index, the count is asserted first,
 * because entries past it hold nothing to compare.
 */
#include "collision/narrowphase/box_triangle_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

::testing::AssertionResult TriPointNear(const Vector4& p, float x, float y, float z, float tol = 1e-5f)
{
    if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol && std::fabs(p.z - z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << p.x << ", " << p.y << ", " << p.z << ") want (" << x << ", " << y << ", " << z << ")";
}

uint32_t TriLaneWord(const Vector4& v, int lane)
{
    uint32_t w;
    // A mask lane of all ones is a NaN when read as a float and would not equal itself, so the
    // bits are copied into an integer. lane must be 0 to 3.
    std::memcpy(&w, &v.x + lane, 4);
    return w;
}

const Vector4 kUnitBox[2] = {{-1, -1, -1, 0}, {1, 1, 1, 0}};
// A large triangle in the plane z = 0 whose normal (+z) points up into the boxes above it.
const Vector4 kFloor[3] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {0, 10, 0, 0}};
const float kCos30 = 0.8660254f, kSin30 = 0.5f;

// A box of half extents (1, 0.5, 1) turned 30 degrees about z, its bottom at height `bottom`.
ShapeInstance TurnedBox(float bottom)
{
    // The centre sits one half extent above the bottom: for bottom = -0.5 the box spans z = -0.5
    // to 1.5.
    return BoxView({0.3f, -0.2f, bottom + 1, 0}, {1, 0.5f, 1, 0}, {kCos30, kSin30, 0, 0},
                   {-kSin30, kCos30, 0, 0});
}

struct Contacts
{
    // Thirty is the most the packed set can find: 12 box edges plus 6 face crossings for each of 3
    // triangle edges.
    Vector4 normals[30], normals2[30], trianglePoints[30], boxPoints[30];
    uint32_t count = 99;
    Vector4 result{7, 7, 7, 7};
};

TEST(BoxTriangleIntersect, SegmentAgainstTriangle)
{
    // The normal is +z, and a point inside has negative distances from all three edges. At (3, 3)
    // they are about -3, 2.83 and -3, and the mixed signs make it a miss. At (1, 0) the distance
    // from AB is 0, which counts as inside.
    const Vector4 a{0, 0, 0, 0}, b{2, 0, 0, 0}, c{0, 2, 0, 0};
    struct Case
    {
        const char* name;
        Vector4 p, q;
        bool hit;
        Vector4 point;
    } cases[] = {
        {"through the face", {0.5f, 0.5f, -1, 0}, {0.5f, 0.5f, 1, 0}, true, {0.5f, 0.5f, 0, 0}},
        {"downwards", {0.5f, 0.5f, 3, 0}, {0.5f, 0.5f, -1, 0}, true, {0.5f, 0.5f, 0, 0}},
        {"through the plane beside the triangle", {3, 3, -1, 0}, {3, 3, 1, 0}, false, {3, 3, 0, 0}},
        {"short of the plane", {0.5f, 0.5f, 1, 0}, {0.5f, 0.5f, 3, 0}, false, {0.5f, 0.5f, 0, 0}},
        {"ending on the plane", {0.5f, 0.5f, 1, 0}, {0.5f, 0.5f, 0, 0}, true, {0.5f, 0.5f, 0, 0}},
        {"on edge AB", {1, 0, -1, 0}, {1, 0, 1, 0}, true, {1, 0, 0, 0}},
    };
    for (const Case& k : cases)
    {
        // The nines show that the point is written on a miss too. For the segment from z = 1 to z
        // = 3, t is (0 - 1) / 2 = -0.5, off the segment, yet the point carried back to z = 0 is
        // expected.
        Vector4 x{9, 9, 9, 9};
        EXPECT_EQ(BoxTriangleIntersect::SegmentCrossesTriangle(a, b, c, k.p, k.q, x), k.hit) << k.name;
        EXPECT_TRUE(TriPointNear(x, k.point.x, k.point.y, k.point.z)) << k.name;
    }
    // Parallel to the plane: no hit whatever the point.
    Vector4 x;
    // The segment lies in the plane and within the triangle's outline, so only the parallel rule
    // can reject it.
    EXPECT_FALSE(
        BoxTriangleIntersect::SegmentCrossesTriangle(a, b, c, {0.5f, 0.5f, 0, 0}, {0.6f, 0.5f, 0, 0}, x));
}

TEST(BoxTriangleIntersect, SegmentAgainstBoxFaces)
{
    // Expected points follow the order of the faces, not the direction of travel: going from x =
    // -3 to 3 the segment enters at x = -1, but x max comes first in the list. For the segment
    // ending inside, z max is met at t = 0.25 and z min would need t = -0.25, so one point
    // remains.
    struct Case
    {
        const char* name;
        Vector4 start, end;
        uint32_t count;
        Vector4 points[6];
    } cases[] = {
        {"through both x faces", {-3, 0.5f, 0, 0}, {3, 0.5f, 0, 0}, 2, {{1, 0.5f, 0, 0}, {-1, 0.5f, 0, 0}}},
        {"in the plane x = 1: no x faces", {1, -2, 0, 0}, {1, 2, 0, 0}, 2, {{1, 1, 0, 0}, {1, -1, 0, 0}}},
        {"ending inside", {0, 0, 0, 0}, {0, 0, 4, 0}, 1, {{0, 0, 1, 0}}},
        {"passing beside the box", {-4, 2, 0, 0}, {4, 2, 0, 0}, 0, {}},
        // Through the box's edges at (1, 1) and (-1, -1): every crossing there counts.
        {"through two box edges",
         {-2, -2, 0, 0},
         {2, 2, 0, 0},
         4,
         {{1, 1, 0, 0}, {-1, -1, 0, 0}, {1, 1, 0, 0}, {-1, -1, 0, 0}}},
    };
    for (const Case& k : cases)
    {
        Vector4 points[6];
        ASSERT_EQ(BoxTriangleIntersect::SegmentCrossesBoxFaces(points, kUnitBox, k.start, k.end), k.count)
            << k.name;
        for (uint32_t i = 0; i < k.count; ++i)
            EXPECT_TRUE(TriPointNear(points[i], k.points[i].x, k.points[i].y, k.points[i].z))
                << k.name << " " << i;

        // The two slots must match the first two packed points. On the diagonal, which has four
        // crossings, the last two are dropped.
        Vector4 slots[2], masks[2];
        BoxTriangleIntersect::SegmentCrossesBoxFacesMask(slots, masks, kUnitBox, k.start, k.end);
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(TriLaneWord(masks[i], 0), i < k.count ? 0xFFFFFFFFu : 0u) << k.name << " " << i;
            if (i < k.count)
            {
                EXPECT_TRUE(TriPointNear(slots[i], k.points[i].x, k.points[i].y, k.points[i].z))
                    << k.name << " " << i;
            }
        }
    }
}

TEST(BoxTriangleIntersect, CollectedPointsInOrderInBothSets)
{
    // In the plane z = 0; edge AB runs through the box's vertical edges at (-1, -1) and (1, 1),
    // and the edge at (-1, 1) passes through the face.
    const Vector4 a{-2, -2, 0, 0}, b{2, 2, 0, 0}, c{-2, 2, 0, 0};
    Vector4 points[30];
    // The three upright box edges that meet the triangle give one point each; the horizontal ones
    // are parallel to its plane. AB crosses all four side faces, while BC at y = 2 and CA at x =
    // -2 stay outside the box, so the total is 3 + 4 = 7.
    ASSERT_EQ(BoxTriangleIntersect::CollectPoints(points, kUnitBox, a, b, c), 7u);
    // Equal positions stay separate entries: (1, 1, 0) appears three times, once from the box edge
    // and twice from AB, through x max and y max.
    const Vector4 packed[7] = {{-1, -1, 0, 0}, {-1, 1, 0, 0}, {1, 1, 0, 0},  {1, 1, 0, 0},
                               {-1, -1, 0, 0}, {1, 1, 0, 0},  {-1, -1, 0, 0}};
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(TriPointNear(points[i], packed[i].x, packed[i].y, packed[i].z)) << i;

    Vector4 slots[18], masks[18];
    BoxTriangleIntersect::CollectPointsMasked(slots, masks, kUnitBox, a, b, c);
    // Box edges 5, 9 and 10 (slots 4, 8, 9), and AB's first two crossings (slots 12, 13).
    const int valid[] = {4, 8, 9, 12, 13};
    const Vector4 at[] = {{-1, -1, 0, 0}, {-1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {-1, -1, 0, 0}};
    int next = 0;
    for (int slot = 0; slot < 18; ++slot)
    {
        // valid must be in ascending order for this single pass to find every entry. Testing next
        // < 5 first keeps valid from being read past its end after slot 13.
        const bool want = next < 5 && valid[next] == slot;
        EXPECT_EQ(TriLaneWord(masks[slot], 0), want ? 0xFFFFFFFFu : 0u) << slot;
        EXPECT_TRUE(LanesEqual(masks[slot], masks[slot].x, masks[slot].x, masks[slot].x, masks[slot].x))
            << slot;
        if (want)
        {
            EXPECT_TRUE(TriPointNear(slots[slot], at[next].x, at[next].y, at[next].z)) << slot;
            ++next;
        }
    }
}

TEST(BoxTriangleIntersect, RecordsOfTheMaskedSet)
{
    TrianglePlanes planes;
    // e1 × n = (2, 0, 0) × (0, 0, 1) = (0, -2, 0), which normalises to m1. In the same way e2 =
    // (-2, 2, 0) gives (2, 2, 0), hence the 0.7071 in m2. The plane passes through the origin, so
    // its offset is 0.
    BoxTriangleIntersect::BuildTrianglePlanes(planes, {0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0});
    EXPECT_TRUE(TriPointNear(planes.normal, 0, 0, 1));
    EXPECT_TRUE(TriPointNear(planes.e3, 0, -2, 0));
    EXPECT_TRUE(TriPointNear(planes.m1, 0, -1, 0));
    EXPECT_TRUE(TriPointNear(planes.m2, 0.70710678f, 0.70710678f, 0));
    EXPECT_TRUE(TriPointNear(planes.m3, -1, 0, 0));
    EXPECT_TRUE(LanesEqual(planes.offset, 0, 0, 0, 0));

    BoxCornerRecord corner;
    // Twelve different source numbers show where each position lane came from. The height is 0.6 ·
    // 6 + 0.8 · 11 = 12.4, and 10 - 12.4 = -2.4; the 9 in lane w adds nothing to it.
    BoxTriangleIntersect::SetCornerRecord(corner, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12},
                                          {0, 0.6f, 0.8f, 0}, {10, 10, 10, 10});
    EXPECT_TRUE(LanesEqual(corner.position, 1, 6, 11, 9));
    EXPECT_TRUE(LanesNear(corner.height, 12.4f, 12.4f, 12.4f, 12.4f));
    EXPECT_TRUE(LanesNear(corner.offsetLessHeight, -2.4f, -2.4f, -2.4f, -2.4f, 16));
}

TEST(BoxTriangleIntersect, TakeFreeSlotKeepsTheFirstTwoPerLane)
{
    Vector4 mask0{}, mask1{}, point0{}, point1{};
    const Vector4 all = KoMathVPU::Vector4Splat(0xFFFFFFFFu);
    const Vector4 lane0 = KoMathVPU::Vector4Set(0xFFFFFFFFu, 0u, 0u, 0u);
    BoxTriangleIntersect::TakeFreeSlot(mask0, mask1, point0, point1, lane0, {1, 1, 1, 1});
    // Lane 0 already holds a 1 in slot 0, so its 2 goes to slot 1; the other lanes put the 2 in
    // slot 0.
    BoxTriangleIntersect::TakeFreeSlot(mask0, mask1, point0, point1, all, {2, 2, 2, 2});
    // Lane 0 is full and drops the 3, while the other lanes still have slot 1 free.
    BoxTriangleIntersect::TakeFreeSlot(mask0, mask1, point0, point1, all, {3, 3, 3, 3});
    EXPECT_TRUE(LanesEqual(point0, 1, 2, 2, 2));
    EXPECT_TRUE(LanesEqual(point1, 2, 3, 3, 3));
    EXPECT_TRUE(LanesEqual(mask0, all.x, all.x, all.x, all.x));
    EXPECT_TRUE(LanesEqual(mask1, all.x, all.x, all.x, all.x));
}

// Both sets against the floor triangle raised by 0.5, with a box resting on it, pushed in, or
// above it.
TEST(BoxTriangleContact, BoxOnTheFloorInBothSets)
{
    // The raised triangle is at z = 0.5. With the bottom at 0 or -0.5 the box's four upright edges
    // cross that plane; at 0.6 none do. The triangle's own edges pass well outside the box and add
    // nothing.
    struct Case
    {
        const char* name;
        float bottom;
        uint32_t count;
        float boxDrop, cappedDrop; // box point below the triangle point, without and with the cap
    } cases[] = {
        {"resting", 0.0f, 4, 0.0f, 0.0f},
        {"pushed 0.5 in", -0.5f, 4, 0.5f, 0.001f},
        {"above the raised triangle", 0.6f, 0, 0, 0},
    };
    const Vector4 offset{0.5f, 0.5f, 0.5f, 0.5f};
    const Vector4 capOn = KoMathVPU::Vector4Splat(0xFFFFFFFFu), capOff{0, 0, 0, 0};
    for (const Case& k : cases)
    {
        const ShapeInstance box = TurnedBox(k.bottom);
        Contacts packed, masked, capped;
        BoxTriangleContact::Collide(packed.result, box, kFloor, offset, packed.normals, packed.normals2,
                                    packed.trianglePoints, packed.boxPoints, packed.count, 30);
        BoxTriangleContact::CollideMasked(masked.result, box, kFloor, offset, capOff, masked.normals,
                                          masked.normals2, masked.trianglePoints, masked.boxPoints,
                                          masked.count);
        BoxTriangleContact::CollideMasked(capped.result, box, kFloor, offset, capOn, capped.normals,
                                          capped.normals2, capped.trianglePoints, capped.boxPoints,
                                          capped.count);
        // The order matches the list in the loop below, through which set advances in step, so the
        // two must be changed together.
        const float drops[3] = {k.boxDrop, k.boxDrop, k.cappedDrop};
        int set = 0;
        for (const Contacts* c : {&packed, &masked, &capped})
        {
            const float drop = drops[set++];
            ASSERT_EQ(c->count, k.count) << k.name;
            EXPECT_EQ(TriLaneWord(c->result, 0), k.count ? 0xFFFFFFFFu : 0u) << k.name;
            for (uint32_t i = 0; i < c->count; ++i)
            {
                const Vector4& p = c->trianglePoints[i];
                EXPECT_NEAR(p.z, 0.0f, 1e-5f) << k.name;
                // The triangle points lie under the box's bottom corners.
                const float lx = (p.x - 0.3f) * kCos30 + (p.y + 0.2f) * kSin30;
                // lx and ly undo the box's placement: the centre (0.3, -0.2) is subtracted and the
                // rest projected on the box's axes. The absolute values leave the order of the
                // corners open.
                const float ly = -(p.x - 0.3f) * kSin30 + (p.y + 0.2f) * kCos30;
                EXPECT_NEAR(std::fabs(lx), 1.0f, 1e-5f) << k.name;
                EXPECT_NEAR(std::fabs(ly), 0.5f, 1e-5f) << k.name;
                EXPECT_TRUE(TriPointNear(c->boxPoints[i], p.x, p.y, p.z - drop)) << k.name << " " << i;
                EXPECT_TRUE(TriPointNear(c->normals[i], 0, 0, 1)) << k.name;
                EXPECT_TRUE(TriPointNear(c->normals2[i], 0, 0, 1)) << k.name;
            }
        }
    }
}

TEST(BoxTriangleContact, NoContactsForATriangleInsideTheBoxOrWithoutArea)
{
    const ShapeInstance box = BoxView({0, 0, 0, 0}, {1, 1, 1, 0});
    // The edges end before they reach a face, and the box's edges miss the triangle, so nothing is
    // collected although the shapes overlap. A zero count therefore does not mean they are apart.
    const Vector4 small[3] = {{-0.2f, -0.2f, 0, 0}, {0.2f, -0.2f, 0, 0}, {0, 0.2f, 0, 0}};
    // B and C coincide, so the cross product is zero. AB still runs through both x faces, so the
    // empty result comes from the missing normal, not from a lack of crossings.
    const Vector4 flat[3] = {{-3, 0, 0, 0}, {3, 0, 0, 0}, {3, 0, 0, 0}};
    for (const Vector4* triangle : {small, flat})
    {
        Contacts packed, masked;
        BoxTriangleContact::Collide(packed.result, box, triangle, {0, 0, 0, 0}, packed.normals,
                                    packed.normals2, packed.trianglePoints, packed.boxPoints, packed.count,
                                    30);
        BoxTriangleContact::CollideMasked(masked.result, box, triangle, {0, 0, 0, 0}, {0, 0, 0, 0},
                                          masked.normals, masked.normals2, masked.trianglePoints,
                                          masked.boxPoints, masked.count);
        EXPECT_EQ(packed.count, 0u);
        EXPECT_EQ(masked.count, 0u);
        EXPECT_TRUE(LanesEqual(packed.result, 0, 0, 0, 0));
        EXPECT_TRUE(LanesEqual(masked.result, 0, 0, 0, 0));
    }
}

TEST(BoxTriangleContact, CapacityLimitsTheCopiesNotTheResult)
{
    const ShapeInstance box = TurnedBox(0.0f);
    const Vector4 offset{0.5f, 0.5f, 0.5f, 0.5f};
    Contacts all, two, none;
    BoxTriangleContact::Collide(all.result, box, kFloor, offset, all.normals, all.normals2,
                                all.trianglePoints, all.boxPoints, all.count, 30);
    BoxTriangleContact::Collide(two.result, box, kFloor, offset, two.normals, two.normals2,
                                two.trianglePoints, two.boxPoints, two.count, 2);
    none.trianglePoints[0] = {5, 5, 5, 5};
    BoxTriangleContact::Collide(none.result, box, kFloor, offset, none.normals, none.normals2,
                                none.trianglePoints, none.boxPoints, none.count, 0);
    ASSERT_EQ(all.count, 4u);
    ASSERT_EQ(two.count, 2u);
    // The limit cuts the list short without changing its order, so the kept contacts equal the
    // first two of the full run byte for byte.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(BytesEqualVector(two.trianglePoints[i], all.trianglePoints[i])) << i;
    EXPECT_EQ(TriLaneWord(two.result, 3), 0xFFFFFFFFu);
    // Four points were found but none copied. At capacity 0 the result, not the count, tells
    // whether there was contact.
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(TriLaneWord(none.result, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(LanesEqual(none.trianglePoints[0], 5, 5, 5, 5));
}

TEST(BoxTriangle4, LanesRunTheirOwnTrianglesAndEmptyLanesAreLeftAlone)
{
    // Lane 0 the floor, lane 1 empty, lane 2 without area, lane 3 far from the box.
    TriangleBatch4 batch{};
    PutBatchTriangle(batch, 0, kFloor[0], kFloor[1], kFloor[2]);
    // The same triangle gives lane 0 four contacts, so only the presence word keeps this lane
    // empty.
    PutBatchTriangle(batch, 1, kFloor[0], kFloor[1], kFloor[2]);
    PutBatchTriangle(batch, 2, {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0});
    PutBatchTriangle(batch, 3, {50, 0, 0, 0}, {60, 0, 0, 0}, {50, 10, 0, 0});
    // Assigned whole after the triangles are in place, so this value alone decides which lanes
    // run.
    batch.presence = KoMathVPU::Vector4Set(0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu);
    const ShapeInstance box = TurnedBox(0.0f);
    const Vector4 offset{0.5f, 0.5f, 0.5f, 0.5f};
    for (bool masked : {false, true})
    {
        Contacts lanes[4];
        BoxTriangle4::Outputs outputs[4];
        for (int k = 0; k < 4; ++k)
        {
            lanes[k].trianglePoints[0] = {5, 5, 5, 5};
            outputs[k] = {lanes[k].normals, lanes[k].normals2, lanes[k].trianglePoints, lanes[k].boxPoints,
                          &lanes[k].count};
        }
        Vector4 result;
        if (masked)
            BoxTriangle4::CollideMasked(result, box, batch, offset, {0, 0, 0, 0}, outputs, 0);
        else
            BoxTriangle4::Collide(result, box, batch, offset, outputs, 30);
        EXPECT_EQ(TriLaneWord(result, 0), 0xFFFFFFFFu) << masked;
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(TriLaneWord(result, k), 0u) << masked << " lane " << k;
        EXPECT_EQ(lanes[0].count, 4u) << masked;
        // A skipped lane keeps its 99, whereas lanes 2 and 3 ran and wrote 0. A caller that sums
        // the counts has to set them beforehand.
        EXPECT_EQ(lanes[1].count, 99u) << masked;
        EXPECT_TRUE(LanesEqual(lanes[1].trianglePoints[0], 5, 5, 5, 5)) << masked;
        EXPECT_EQ(lanes[2].count, 0u) << masked;
        EXPECT_EQ(lanes[3].count, 0u) << masked;
    }
}
} // namespace
