/*
 * Calls the contact checks, their item handler and the run merge directly, without running the job
 * system. The check fixture uses identity vehicle matrices and a single plane at y = 1, so an
 * expected result can be read off a point's y and the direction. The merge fixture numbers its
 * records through their first tag, which shows after a merge where each one came from.
 */
#include "physics/contact_process_jobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "physics/physics_shape.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace contact_process_test
{
constexpr uint32_t kHull = uint32_t(ShapeType::ConvexHull);

class ContactCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tables = std::make_unique<ContactCheckTables>();
        // Has to come first, as it zeroes the matrices, plane lists and slots filled in below.
        // Every body is left with kind 0, which is checked.
        tables->Load(nullptr, nullptr, nullptr, nullptr);
        for (Matrix44& m : tables->matrices)
            m = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        // Sub id 7 of vehicle slot 2: one plane, normal +y through (0, 1, 0).
        tables->planes.firstPlane[7] = 3;
        // The plane sits at index 3 rather than 0, so a lookup ignoring firstPlane would meet a
        // zeroed plane and drop nothing.
        tables->planes.planeCount[7] = 1;
        tables->planes.planes[3].normal = Vector4{0, 1, 0, 0};
        tables->planes.planes[3].point = Vector4{0, 1, 0, 0};
        // Bodies 4 and 5 share slot 2, so either side of a record can stand for the vehicle.
        tables->objectBytes.vehicleSlot[4] = 2;
        tables->objectBytes.vehicleSlot[5] = 2;
    }
    // A hull contact of body 4 at point a (on the hull) and b, normal as given.
    ContactRecord Record(const Vector4& a, const Vector4& b, const Vector4& normal, uint32_t surface = 0)
    {
        ContactRecord r;
        r.Reset();
        r.point1 = a;
        r.point2 = b;
        // Must follow the assignment of point2, which would overwrite the flag bits in w.
        std::memcpy(&r.point2.w, &surface, sizeof surface);
        r.normal = normal;
        r.tag1First = 4;
        r.tag1Second = 9;
        r.subIndexFirst = 7;
        r.kindFirst = uint8_t(kHull);
        r.kindSecond = uint8_t(ShapeType::TriangleMesh);
        return r;
    }

    std::unique_ptr<ContactCheckTables> tables;
};

// A drop needs both halves: an offset from the plane above -0.01 and a direction with a positive
// part along the normal. At y 0.995 the offset is -0.005 and passes; at 0.98 it is -0.02 and
// fails.
TEST_F(ContactCheckTest, PlanesDropPointsJustBelowThemMovingIn)
{
    struct Case
    {
        const char* what;
        uint32_t subId;
        float pointY;
        float directionY;
        bool keep;
    };
    const Case cases[] = {
        {"0.005 below, moving in", 7, 0.995f, 1.0f, false},
        {"0.02 below, moving in", 7, 0.98f, 1.0f, true},
        {"above, moving in", 7, 1.5f, 1.0f, false},
        {"0.005 below, moving along", 7, 0.995f, 0.0f, true},
        {"0.005 below, moving out", 7, 0.995f, -1.0f, true},
        {"a list without planes", 8, 0.995f, 1.0f, true},
        {"a sub id past the table", 496, 0.995f, 1.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestExclusionPlanes(tables->planes, c.subId, Vector4{0, c.directionY, 0, 0},
                                      Vector4{0, c.pointY, 0, 0}),
                  c.keep)
            << c.what;
    // A list reaching past the 449 planes names none.
    tables->planes.firstPlane[9] = 448;
    // 448 + 2 = 450 passes the table's end, so even plane 448, which is inside, is ignored.
    tables->planes.planeCount[9] = 2;
    tables->planes.planes[448] = tables->planes.planes[3];
    EXPECT_TRUE(TestExclusionPlanes(tables->planes, 9, Vector4{0, 1, 0, 0}, Vector4{0, 0.995f, 0, 0}));
    // 448 + 1 = 449 just fits, and the same plane now drops the point.
    tables->planes.planeCount[9] = 1;
    EXPECT_FALSE(TestExclusionPlanes(tables->planes, 9, Vector4{0, 1, 0, 0}, Vector4{0, 0.995f, 0, 0}));
}

TEST_F(ContactCheckTest, ClosePointsTakeTheNormalAndFarOnesTheirOwnDirection)
{
    // Points 0.05 apart: the direction is the negated normal (+y here), so the point is dropped.
    const ContactRecord close =
        Record(Vector4{0, 0.995f, 0, 0}, Vector4{0.05f, 0.995f, 0, 0}, Vector4{0, -1, 0, 0});
    // The squared distance 0.0025 is under 0.01, so the fallback is used.
    EXPECT_FALSE(ContactCheckOneSided(*tables, close));
    // Points 1 apart sideways: the direction lies along the plane and the point is kept.
    const ContactRecord far =
        Record(Vector4{0, 0.995f, 0, 0}, Vector4{1, 0.995f, 0, 0}, Vector4{0, -1, 0, 0});
    // The direction is (1, 0, 0), with no part along the +y normal, though the point is as near
    // the plane as before.
    EXPECT_TRUE(ContactCheckOneSided(*tables, far));
    // The vehicle moved up by 3: the same world point now lies far below the plane.
    tables->matrices[2].rows[3] = Vector4{0, 3, 0, 1};
    // Local y is 0.995 - 3 = -2.005, which is 3.005 behind the plane.
    EXPECT_TRUE(ContactCheckOneSided(*tables, close));
    const ContactRecord moved =
        Record(Vector4{0, 3.995f, 0, 0}, Vector4{0.05f, 3.995f, 0, 0}, Vector4{0, -1, 0, 0});
    // Local y is 3.995 - 3 = 0.995 again, so the drop returns once the point follows the vehicle.
    EXPECT_FALSE(ContactCheckOneSided(*tables, moved));
}

TEST_F(ContactCheckTest, KindsAndSurfaceFlagsDecideBeforeThePlanes)
{
    // Six units behind the plane, so the planes never refuse it and each result comes from the
    // kind, the flags or the tag.
    const Vector4 outside = {0, -5, 0, 0};
    struct Case
    {
        const char* what;
        uint8_t kind;
        uint32_t surface;
        uint8_t shapeType;
        bool keep;
    };
    // Flags 8 and 16 are each tried on both sorts of car, since they refuse opposite ones. The
    // kind 3 row carries flag 4 to show that the kind is looked at first.
    const Case cases[] = {
        {"a plain hull contact", 1, 0, uint8_t(kHull), true},
        {"surface flag 4", 1, 4, uint8_t(kHull), false},
        {"surface flag 16, not a wrecked car", 1, 16, uint8_t(kHull), false},
        {"surface flag 16, a wrecked car", 2, 16, uint8_t(kHull), true},
        {"surface flag 8, a wrecked car", 2, 8, uint8_t(kHull), false},
        {"surface flag 8, a healthy car", 1, 8, uint8_t(kHull), true},
        {"kind 3 is never checked", 3, 4, uint8_t(kHull), true},
        {"a box is no hull", 1, 0, uint8_t(ShapeType::Box), true},
    };
    for (const Case& c : cases)
    {
        tables->objectBytes.kind[4] = c.kind;
        ContactRecord r = Record(outside, Vector4{0, -6, 0, 0}, Vector4{0, 1, 0, 0}, c.surface);
        r.kindFirst = c.shapeType;
        EXPECT_EQ(ContactCheckOneSided(*tables, r), c.keep) << c.what;
    }
    ContactRecord none = Record(outside, outside, Vector4{0, 1, 0, 0});
    // Only the tag changes, and that alone refuses a record the planes would keep.
    none.tag1First = 0xFFFF;
    EXPECT_FALSE(ContactCheckOneSided(*tables, none));
}

TEST_F(ContactCheckTest, TwoSidedChecksEachHullSide)
{
    // Side B is the hull: its own point 0.005 below the plane, the points close, so the direction
    // is the normal as stored (+y): into the plane.
    ContactRecord r = Record(Vector4{0.05f, 0.995f, 0, 0}, Vector4{0, 0.995f, 0, 0}, Vector4{0, 1, 0, 0});
    // With a box on the first side, the plane test runs for the second side only.
    r.kindFirst = uint8_t(ShapeType::Box);
    r.kindSecond = uint8_t(kHull);
    r.tag1Second = 5;
    r.subIndexSecond = 7;
    EXPECT_FALSE(ContactCheckTwoSided(*tables, r));
    // Body 4 is the box side, yet its kind keeps a record that the hull side would refuse.
    tables->objectBytes.kind[4] = 3;
    EXPECT_TRUE(ContactCheckTwoSided(*tables, r)) << "either side of kind 3 or more keeps the record";
    tables->objectBytes.kind[4] = 0;
    // With no hull on either side no plane is tested, so the same points are kept.
    r.kindSecond = uint8_t(ShapeType::Box);
    EXPECT_TRUE(ContactCheckTwoSided(*tables, r));
    r.tag1Second = 0xFFFF;
    EXPECT_FALSE(ContactCheckTwoSided(*tables, r));

    // The item handler empties the refused record in the list itself.
    ContactRecord list[2] = {
        Record(Vector4{0, 0.995f, 0, 0}, Vector4{0.05f, 0.995f, 0, 0}, Vector4{0, -1, 0, 0}),
        Record(Vector4{0, -5, 0, 0}, Vector4{0, -6, 0, 0}, Vector4{0, 1, 0, 0})};
    tables->list = list;
    // The handler gets copies, as it may in a job, so a change seen in the list can only have gone
    // through the list pointer.
    const ContactRecord copy[2] = {list[0], list[1]};
    ContactCheckOneSidedItem(tables.get(), &copy[0], 0);
    ContactCheckOneSidedItem(tables.get(), &copy[1], 1);
    EXPECT_EQ(list[0].tag1First, 0xFFFF);
    EXPECT_EQ(list[0].tag1Second, 0xFFFF);
    // The second record is far behind the plane and keeps its tags.
    EXPECT_EQ(list[1].tag1First, 4);
}

class RunMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<RunMergeContext>();
        std::memset(blocks, 0, sizeof blocks);
        for (uint32_t i = 0; i < 16; ++i)
        {
            q[i].Reset();
            // Tags 100 to 115 name the original positions. The second tag, 0xFFFE, is one short of
            // the empty mark, so records count as present until a test empties them.
            q[i].tag1First = uint16_t(100 + i);
            q[i].tag1Second = 0xFFFE;
        }
        // The item points into the fixture's own arrays, so a merge changes q, table and both
        // counts in place. Each test sets runBlockCount itself.
        item.runBlocks = blocks;
        item.countQ = &countQ;
        item.listQ = q;
        item.runTable = table;
        item.runCount = &runCount;
    }

    ContactRunBlock blocks[3];
    ContactRecord q[16];
    ContactRunTableEntry table[32] = {};
    uint32_t countQ = 16;
    uint32_t runCount = 0;
    RunMergeItem item = {};
    std::unique_ptr<RunMergeContext> context;
};

TEST_F(RunMergeTest, BlocksMergeIntoOneRunPerBody)
{
    // Block 0: body 3 at records 0-1, body 7 at 2-3; block 1: body 3 at 4-5, body 5 at 6-7.
    AppendContactRun(blocks[0], 3, 0, 2);
    AppendContactRun(blocks[0], 7, 2, 2);
    AppendContactRun(blocks[1], 3, 4, 2);
    AppendContactRun(blocks[1], 5, 6, 2);
    item.runBlockCount = 2;
    // Garbage first, so zeros found in the filler entries must have been written by the merge.
    std::memset(table, 0x5A, sizeof(ContactRunTableEntry) * 16);
    MergeContactRuns(context.get(), &item, 0);
    // Records 8 to 15 belong to no run and fall out of the list.
    EXPECT_EQ(countQ, 8u);
    ASSERT_EQ(runCount, 16u) << "three runs and filler to 16";
    // Body, first and count: body 3 takes 2 + 2 records from 0, body 5 follows at 4 and body 7 at
    // 6.
    const int16_t expected[3][3] = {{3, 0, 4}, {5, 4, 2}, {7, 6, 2}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(table[i].body, expected[i][0]) << i;
        EXPECT_EQ(table[i].first, expected[i][1]) << i;
        EXPECT_EQ(table[i].count, expected[i][2]) << i;
        EXPECT_EQ(table[i].valid, 1) << i;
    }
    // The filler is all zero, every field of it.
    for (int i = 3; i < 16; ++i)
    {
        EXPECT_EQ(table[i].body, 0) << i;
        EXPECT_EQ(table[i].first, 0) << i;
        EXPECT_EQ(table[i].count, 0) << i;
        EXPECT_EQ(table[i].valid, 0) << i;
    }
    // Body 3's records from both blocks are contiguous, the first block's first.
    const uint16_t order[8] = {100, 101, 104, 105, 106, 107, 102, 103};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q[i].tag1First, order[i]) << i;
}

TEST_F(RunMergeTest, EmptiedRecordsAndRunsDisappear)
{
    AppendContactRun(blocks[0], 3, 0, 2);
    AppendContactRun(blocks[0], 4, 2, 2);
    AppendContactRun(blocks[1], 6, 4, 2);
    item.runBlockCount = 2;
    // Body 3 loses one of its two records, and body 4 loses both below.
    q[1].tag1First = q[1].tag1Second = 0xFFFF;
    q[2].tag1First = q[2].tag1Second = 0xFFFF;
    q[3].tag1First = q[3].tag1Second = 0xFFFF;
    MergeContactRuns(context.get(), &item, 0);
    // Records 0, 4 and 5 remain.
    EXPECT_EQ(countQ, 3u);
    EXPECT_EQ(table[0].body, 3);
    EXPECT_EQ(table[0].count, 1);
    EXPECT_EQ(table[1].body, 6) << "body 4 lost every record and has no run";
    // Body 3 kept one record, so body 6 starts at 1, not at its old position 4.
    EXPECT_EQ(table[1].first, 1);
    EXPECT_EQ(table[2].valid, 0);

    // Nothing kept: Q's count 0, the world's list and table left as they were.
    SetUp();
    // SetUp does not reset countQ, which is still 3 from the first merge and covers record 0, the
    // only one named here.
    q[0].tag1First = q[0].tag1Second = 0xFFFF;
    AppendContactRun(blocks[0], 2, 0, 1);
    table[0].body = 42;
    item.runBlockCount = 1;
    MergeContactRuns(context.get(), &item, 0);
    EXPECT_EQ(countQ, 0u);
    // Was 16 after the first merge, so the 0 is written even when nothing is kept.
    EXPECT_EQ(runCount, 0u);
    EXPECT_EQ(table[0].body, 42);
}

TEST_F(RunMergeTest, RunsReadOnlyRecordsInsideTheList)
{
    // Asks for records 14 to 19 of a list of 16.
    AppendContactRun(blocks[0], 1, 14, 6);
    item.runBlockCount = 1;
    MergeContactRuns(context.get(), &item, 0);
    EXPECT_EQ(countQ, 2u) << "records 14 and 15 only";
    EXPECT_EQ(table[0].count, 2);
}
} // namespace contact_process_test
