/*
 * Checks the segment kernels on small soups whose hits can be worked out by hand. Most tests drop
 * a vertical segment through stacked horizontal triangles or quads, so height gives the expected
 * time and the tag tells which polygon was hit. Together they pin down walk order, the room limit,
 * ties, facing, partly filled groups and the empty soup. Expected positions come from the decoded
 * vertices, since the soup rounds its input.
 */
#include "collision/queries/poly_soup_segment.h"

#include <gtest/gtest.h>

#include "collision/queries/poly_soup_kernel_test_support.h"

namespace poly_soup_segment_test
{
using namespace PolySoupKernelTest;

// Five stacked triangles facing +y at heights 10, 20, 30, 40, 50 (tags 1 to 5), under a segment
// falling from 60 to 0: times 1/6 (the top) to 5/6 in reverse polygon order.
LowSoup FiveTriangles()
{
    std::vector<Vector4> p;
    std::vector<PolySoupPolygon> polys;
    for (uint8_t i = 0; i < 5; ++i)
    {
        const float y = 10.0f * (i + 1);
        p.push_back({100, y, 100, 0});
        p.push_back({100, y, 200, 0});
        p.push_back({200, y, 100, 0});
        polys.push_back(Tri(1u + i, uint8_t(3 * i), uint8_t(3 * i + 1), uint8_t(3 * i + 2)));
    }
    // LowSoup cannot be copied, so it is built directly in the caller's variable by returning a
    // temporary.
    return LowSoup(p, 0, polys);
}
// At x = z = 120 the segment passes inside each triangle: the slanted edge runs along x + z = 300,
// and 240 lies on the inner side.
const Vector4 kTop{120, 60, 120, 0}, kBottom{120, 0, 120, 0};

TEST(PolySoupSegment, AllHitsWalkInPolygonOrderWithinRoom)
{
    LowSoup s = FiveTriangles();
    BatchHit hits[6];
    // The fill pattern makes a write past the returned count visible in the byte comparison below.
    std::memset(hits, 0xCD, sizeof hits);
    ASSERT_EQ(PolySoupSegment::AllHitsFrontFaces(*s.soup, kTop, kBottom, hits, 6), 5);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].tag[0], uint32_t(i + 1));
        EXPECT_EQ(hits[i].tag[3], uint32_t(i + 1));
        // Uses the decoded height, not the nominal one: rounding can move it by up to 0.0076,
        // which shifts the time by about 0.00013, more than the tolerance of 0.00001.
        const float y = s.decoded[3 * i].y;
        const double t = (60.0 - y) / 60.0;
        EXPECT_NEAR(hits[i].time.x, t, 1e-5);
        EXPECT_NEAR(hits[i].time.w, t, 1e-5);
        ExpectNear3(hits[i].point, Vector4{120, y, 120, 0}, 1e-3, "point");
        ExpectNear3(hits[i].normal, Vector4{0, 1, 0, 0}, 1e-6, "normal");
        ExpectNear3(hits[i].a, s.decoded[3 * i], 0, "a");
        ExpectNear3(hits[i].c, s.decoded[3 * i + 2], 0, "c");
    }
    // The fifth triangle is tested alone, in lane 0 only: one record, not four.
    uint8_t untouched[sizeof(BatchHit)];
    std::memset(untouched, 0xCD, sizeof untouched);
    EXPECT_EQ(std::memcmp(&hits[5], untouched, sizeof untouched), 0);

    BatchHit two[3];
    std::memset(two, 0xCD, sizeof two);
    // Five triangles lie on the segment but only two fit. The walk stops after tags 1 and 2, the
    // lowest ones, and the third slot keeps its fill.
    EXPECT_EQ(PolySoupSegment::AllHitsBothSides(*s.soup, kTop, kBottom, two, 2), 2);
    EXPECT_EQ(two[0].tag[0], 1u);
    EXPECT_EQ(two[1].tag[0], 2u);
    EXPECT_EQ(std::memcmp(&two[2], untouched, sizeof untouched), 0);
    for (int32_t room : {0, -3})
        EXPECT_EQ(PolySoupSegment::AllHitsFrontFaces(*s.soup, kTop, kBottom, two, room), 0);
}

TEST(PolySoupSegment, ClosestAndAnyHit)
{
    LowSoup s = FiveTriangles();
    Vector4 mask;
    BatchHit hit;
    // Both functions have the same signature, so one loop can hold them as plain function
    // pointers.
    for (auto closest : {&PolySoupSegment::ClosestHitFrontFaces, &PolySoupSegment::ClosestHitBothSides})
    {
        closest(mask, *s.soup, kTop, kBottom, hit);
        EXPECT_TRUE(Lane(mask, 0) && Lane(mask, 3));
        // The nearest triangle from above is the highest, tag 5. It is visited last, in a second
        // group, so a walk that stopped at its first hit would fail here.
        EXPECT_EQ(hit.tag[0], 5u);
        EXPECT_NEAR(hit.time.x, (60.0 - s.decoded[12].y) / 60.0, 1e-5);
        ExpectNear3(hit.point, Vector4{120, s.decoded[12].y, 120, 0}, 1e-3, "point");
    }
    // From below only the two-sided kernels see the triangles; the nearest is then the lowest.
    PolySoupSegment::ClosestHitFrontFaces(mask, *s.soup, kBottom, kTop, hit);
    // A miss must clear the mask and leave 2.0 in the time lanes, even though the segment runs
    // through all five triangles from behind.
    EXPECT_TRUE(AllClear(mask));
    EXPECT_EQ(hit.time.x, 2.0f);
    EXPECT_EQ(hit.time.z, 2.0f);
    PolySoupSegment::ClosestHitBothSides(mask, *s.soup, kBottom, kTop, hit);
    EXPECT_TRUE(Lane(mask, 2));
    // Tag 1 lies at height 10, so the rising segment meets it first, at about 10/60.
    EXPECT_EQ(hit.tag[0], 1u);

    EXPECT_TRUE(Lane(PolySoupSegment::AnyHitFrontFaces(mask, *s.soup, kTop, kBottom), 1));
    EXPECT_TRUE(AllClear(PolySoupSegment::AnyHitFrontFaces(mask, *s.soup, kBottom, kTop)));
    EXPECT_TRUE(Lane(PolySoupSegment::AnyHitBothSides(mask, *s.soup, kBottom, kTop), 0));
    // At x = z = 300 the segment crosses the planes of the triangles but misses their area, which
    // ends at 200 on both axes.
    const Vector4 aside{300, 60, 300, 0}, asideLow{300, 0, 300, 0};
    EXPECT_TRUE(AllClear(PolySoupSegment::AnyHitBothSides(mask, *s.soup, aside, asideLow)));
}

TEST(PolySoupSegment, EqualTimesGoToTheLaterTriangleAndAHitAtOneCounts)
{
    // Two copies of one triangle (tags 7 and 8) at height 10.
    const std::vector<Vector4> p = {{100, 10, 100, 0}, {100, 10, 200, 0}, {200, 10, 100, 0}};
    // Both polygons use the same three vertices, so their times are identical and only polygon
    // order can decide between them.
    LowSoup s(p, 0, {Tri(7, 0, 1, 2), Tri(8, 0, 1, 2)});
    Vector4 mask;
    BatchHit hit;
    PolySoupSegment::ClosestHitFrontFaces(mask, *s.soup, kTop, kBottom, hit);
    EXPECT_TRUE(Lane(mask, 0));
    EXPECT_EQ(hit.tag[0], 8u);
    BatchHit all[4];
    ASSERT_EQ(PolySoupSegment::AllHitsFrontFaces(*s.soup, kTop, kBottom, all, 4), 2);
    EXPECT_EQ(all[0].tag[0], 7u);
    EXPECT_EQ(all[1].tag[0], 8u);

    // Ending exactly on the plane: time 1.0 counts (exact division in the two-sided test).
    const Vector4 onPlane{120, s.decoded[0].y, 120, 0};
    PolySoupSegment::ClosestHitBothSides(mask, *s.soup, kTop, onPlane, hit);
    EXPECT_TRUE(Lane(mask, 0));
    EXPECT_EQ(hit.time.x, 1.0f);
}

TEST(PolySoupSegment, OneQuadCountsOnlyItsTwoTriangles)
{
    // Quad (p0, p1, p2, p3) = (100,10,100) (100,10,200) (200,10,100) (200,10,200), tag 9.
    const std::vector<Vector4> p = {
        {100, 10, 100, 0}, {100, 10, 200, 0}, {200, 10, 100, 0}, {200, 10, 200, 0}};
    LowSoup s(p, 1, {Quad(9, 0, 1, 2, 3)});
    // At x = z = 180 the sum 360 lies beyond the diagonal x + z = 300, so only the quad's second
    // triangle is hit.
    const Vector4 p0{180, 60, 180, 0}, p1{180, 0, 180, 0}; // through (p3, p2, p1)
    BatchHit hits[4];
    // A single quad fills two of the four lanes. One record shows that neither the other half nor
    // the unused lanes were counted.
    ASSERT_EQ(PolySoupSegment::AllHitsFrontFaces(*s.soup, p0, p1, hits, 4), 1);
    // The second triangle runs p3, p2, p1; this order keeps its normal on the same side as the
    // first one's, so the front-face test accepts both halves.
    ExpectNear3(hits[0].a, s.decoded[3], 0, "a is p3");
    ExpectNear3(hits[0].b, s.decoded[2], 0, "b is p2");
    ExpectNear3(hits[0].c, s.decoded[1], 0, "c is p1");
    EXPECT_EQ(PolySoupSegment::AllHitsBothSides(*s.soup, p0, p1, hits, 4), 1);
    Vector4 mask;
    BatchHit hit;
    PolySoupSegment::ClosestHitFrontFaces(mask, *s.soup, p0, p1, hit);
    EXPECT_TRUE(Lane(mask, 0));
    ExpectNear3(hit.a, s.decoded[3], 0, "closest a is p3");
}

TEST(PolySoupSegment, QuadPairThenOddQuadThenTriangles)
{
    // Three quads at heights 10, 20, 30 and two triangles at 40 and 50, all facing +y.
    std::vector<Vector4> p;
    std::vector<PolySoupPolygon> polys;
    // Three quads make one full pair and one left over, so the walk has to handle a half-filled
    // quad group before it reaches the triangles.
    for (uint8_t i = 0; i < 3; ++i)
    {
        const float y = 10.0f * (i + 1);
        for (const Vector4& v : {Vector4{100, y, 100, 0}, Vector4{100, y, 200, 0}, Vector4{200, y, 100, 0},
                                 Vector4{200, y, 200, 0}})
            p.push_back(v);
        polys.push_back(
            Quad(20u + i, uint8_t(4 * i), uint8_t(4 * i + 1), uint8_t(4 * i + 2), uint8_t(4 * i + 3)));
    }
    for (uint8_t i = 0; i < 2; ++i)
    {
        const float y = 40.0f + 10.0f * i;
        // The triangles' vertices follow the twelve quad corners, so b is 12 for the first and 15
        // for the second.
        const uint8_t b = uint8_t(p.size());
        p.push_back({100, y, 100, 0});
        p.push_back({100, y, 200, 0});
        p.push_back({200, y, 100, 0});
        polys.push_back(Tri(30u + i, b, uint8_t(b + 1), uint8_t(b + 2)));
    }
    LowSoup s(p, 3, polys);
    BatchHit hits[8];
    // The segment at x = z = 120 meets only the first half of each quad, so three quads and two
    // triangles give five records.
    ASSERT_EQ(PolySoupSegment::AllHitsFrontFaces(*s.soup, kTop, kBottom, hits, 8), 5);
    // The times fall along this list while the tags rise, so the expected order can only come from
    // the walk, not from sorting by time.
    const uint32_t tags[5] = {20, 21, 22, 30, 31};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(hits[i].tag[0], tags[i]) << i;
}

TEST(PolySoupSegment, EmptySoupHitsNothing)
{
    // No vertices and no polygons: the walk has nothing to test, and each query must still return
    // a defined answer.
    LowSoup s({}, 0, {});
    Vector4 mask;
    BatchHit hit, hits[2];
    EXPECT_TRUE(AllClear(PolySoupSegment::AnyHitFrontFaces(mask, *s.soup, kTop, kBottom)));
    PolySoupSegment::ClosestHitFrontFaces(mask, *s.soup, kTop, kBottom, hit);
    EXPECT_TRUE(AllClear(mask));
    // The closest-hit record is written even here, with the starting time 2.0.
    EXPECT_EQ(hit.time.y, 2.0f);
    EXPECT_EQ(PolySoupSegment::AllHitsBothSides(*s.soup, kTop, kBottom, hits, 2), 0);
}
} // namespace poly_soup_segment_test
