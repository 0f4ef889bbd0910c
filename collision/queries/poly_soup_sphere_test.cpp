/*
 * Checks PolySoupSphere on small soups: batch contents and masks, a full or absent output, edge
 * values by triangle role, and the empty soup. Row builds triangles that kBig touches without
 * exception, so the number of hits is n and the expected batches follow from the walk order.
 * Outputs are filled with the byte 0xCD where a test must show that a lane was written or a record
 * left alone. Vertices are compared with s.decoded, not with the points passed in.
 */
#include "collision/queries/poly_soup_sphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/queries/poly_soup_kernel_test_support.h"
#include "collision/queries/sphere_triangle4.h"

namespace poly_soup_sphere_test
{
using namespace PolySoupKernelTest;

// n small triangles side by side along x at y 10 (tags 1 .. n), all under one big sphere.
LowSoup Row(int n)
{
    std::vector<Vector4> p;
    std::vector<PolySoupPolygon> polys;
    // Each triangle has three vertices of its own and the indexes are cast to 8 bits, so n can be
    // at most 85.
    for (int i = 0; i < n; ++i)
    {
        const float x = 100.0f + 10.0f * i;
        p.push_back({x, 10, 100, 0});
        p.push_back({x, 10, 105, 0});
        p.push_back({x + 5, 10, 100, 0});
        polys.push_back(Tri(uint32_t(1 + i), uint8_t(3 * i), uint8_t(3 * i + 1), uint8_t(3 * i + 2)));
    }
    return LowSoup(p, 0, polys);
}
// Row(9) spans x 100 to 185, so its farthest corner lies about 50 from this centre, well within
// the radius of 100.
const Vector4 kBig{150, 12, 100, 100};

// Copies the raw bits, since a set lane is a NaN as a float and would compare unequal even to
// itself.
uint32_t MaskBits(const TriangleBatch4& b, int lane)
{
    uint32_t bits;
    std::memcpy(&bits, &b.presence.x + lane, 4);
    return bits;
}

TEST(PolySoupSphere, FiveTrianglesGiveAFullAndAMaskedRecord)
{
    LowSoup s = Row(5);
    TriangleBatch4 out[4];
    std::memset(out, 0xCD, sizeof out);
    int32_t overflow = -1;
    // Triangles 1 to 4 form one group and fill record 0; triangle 5 is tested alone, and Flush
    // stores it in lane 0 of record 1.
    ASSERT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, out, 4, &overflow), 2);
    EXPECT_EQ(overflow, 0);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(MaskBits(out[0], lane), 0xFFFFFFFFu);
        EXPECT_EQ(out[0].words[lane], uint32_t(lane + 1));
        EXPECT_EQ(MaskBits(out[1], lane), lane == 0 ? 0xFFFFFFFFu : 0u);
    }
    EXPECT_EQ(out[1].words[0], 5u);
    // Behind the mask, lanes 1-3 still hold the first record's triangles 2 to 4.
    for (int lane = 1; lane < 4; ++lane)
    {
        EXPECT_EQ(out[1].words[lane], uint32_t(lane + 1));
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ((&out[1].coordinates[row].x)[lane], (&out[0].coordinates[row].x)[lane]);
    }
    // Rows 0-8 are A, B, C by axis.
    EXPECT_EQ(out[1].coordinates[0].x, s.decoded[12].x);
    // The row is 3 * vertex + axis, so row 5 is B.z and row 7 is C.y. Triangle 5 owns vertices 12
    // to 14.
    EXPECT_EQ(out[1].coordinates[5].x, s.decoded[13].z);
    EXPECT_EQ(out[1].coordinates[7].x, s.decoded[14].y);
    // Record 2 must keep its fill byte, which shows that nothing is written past the returned
    // count.
    uint8_t untouched[sizeof(TriangleBatch4)];
    std::memset(untouched, 0xCD, sizeof untouched);
    EXPECT_EQ(std::memcmp(&out[2], untouched, sizeof untouched), 0);
}

TEST(PolySoupSphere, FullOutputReplacesItsLastRecord)
{
    LowSoup s = Row(9);
    TriangleBatch4 out[2];
    std::memset(out, 0xCD, sizeof out);
    int32_t overflow = -1;
    // Nine hits make the batches 1-4, 5-8 and 9. With room for one record the second and third
    // each replace it, so overflow is 2 and triangle 9 ends up in lane 0.
    ASSERT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, out, 1, &overflow), 1);
    EXPECT_EQ(overflow, 2);
    EXPECT_EQ(out[0].words[0], 9u);
    EXPECT_EQ(MaskBits(out[0], 0), 0xFFFFFFFFu);
    EXPECT_EQ(MaskBits(out[0], 1), 0u);
    EXPECT_EQ(out[0].words[1], 6u); // stale lanes of the second batch
    uint8_t untouched[sizeof(TriangleBatch4)];
    std::memset(untouched, 0xCD, sizeof untouched);
    EXPECT_EQ(std::memcmp(&out[1], untouched, sizeof untouched), 0);

    // No room at all: nothing is stored, each lost batch is counted.
    EXPECT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, out + 1, 0, &overflow), 0);
    // One more than above, because here the first batch finds no record either.
    EXPECT_EQ(overflow, 3);
    EXPECT_EQ(std::memcmp(&out[1], untouched, sizeof untouched), 0);
    // With no room the output pointer is not used, so null is accepted, and a null overflow is
    // skipped.
    EXPECT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, nullptr, -1, nullptr), 0);
}

TEST(PolySoupSphere, StagingStartsZeroedOnEveryGather)
{
    LowSoup s = Row(1);
    TriangleBatch4 out;
    std::memset(&out, 0xCD, sizeof out);
    ASSERT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, &out, 1, nullptr), 1);
    // A single hit stages lane 0 only, so lanes 1 to 3 show what the staging area held at the
    // start.
    for (int lane = 1; lane < 4; ++lane)
    {
        EXPECT_EQ(MaskBits(out, lane), 0u);
        EXPECT_EQ(out.words[lane], 0u);
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ((&out.coordinates[row].x)[lane], 0.0f);
        EXPECT_EQ((&out.edgeValues[2].x)[lane], 0.0f);
    }
}

TEST(PolySoupSphere, EdgeValuesFollowEachTrianglesEdges)
{
    // A quad pair and one triangle, edge codes 0 (1.0), 255 (-1.0), 85 (cos 60 degrees) and
    // 170 (cos 120 degrees).
    const std::vector<Vector4> p = {
        {100, 10, 100, 0}, {100, 10, 105, 0}, {105, 10, 100, 0}, {105, 10, 105, 0}};
    // The first quad has codes 0, 255, 85, 170 for e0 to e3. Its first half therefore expects 1,
    // 1, c170 and its second half c85, 1, -1.
    LowSoup s(p, 2,
              {Quad(1, 0, 1, 2, 3, 0, 255, 85, 170), Quad(2, 0, 1, 2, 3, 85, 0, 170, 255),
               Tri(3, 0, 1, 2, 170, 255, 85)});
    TriangleBatch4 out[2];
    ASSERT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, out, 2, nullptr), 2);
    // Codes 0 to 255 spread evenly over 0 to 180 degrees, so code c stands for cos(c * pi / 255).
    const double c85 = std::cos(85.0 * M_PI / 255.0), c170 = std::cos(170.0 * M_PI / 255.0);
    // Lane order: Q first (cos e0, 1, cos e3), Q second (cos e2, 1, cos e1), R first, R second;
    // then the triangle (cos e0, cos e1, cos e2).
    const double expected[5][3] = {
        {1.0, 1.0, c170}, {c85, 1.0, -1.0}, {c85, 1.0, -1.0}, {c170, 1.0, 1.0}, {c170, -1.0, c85}};
    // Five triangles fill record 0 and one lane of record 1: i / 4 picks the record and i % 4 the
    // lane.
    for (int i = 0; i < 5; ++i)
    {
        const TriangleBatch4& b = out[i / 4];
        for (int e = 0; e < 3; ++e)
            EXPECT_NEAR((&b.edgeValues[e].x)[i % 4], expected[i][e], 1e-6) << i << " edge " << e;
    }
    // The diagonal and the end codes 0 and 255 must come out exact, so these three are compared
    // without a tolerance.
    EXPECT_EQ(out[0].edgeValues[1].x, 1.0f);
    EXPECT_EQ(out[0].edgeValues[0].x, 1.0f);
    EXPECT_EQ(out[1].edgeValues[1].x, -1.0f);
    // The second triangle of a quad is (p3, p2, p1).
    EXPECT_EQ(out[0].coordinates[0].y, s.decoded[3].x);
    EXPECT_EQ(out[0].coordinates[3].y, s.decoded[2].x);
    EXPECT_EQ(out[0].coordinates[8].y, s.decoded[1].z);
    EXPECT_EQ(out[0].words[1], 1u);
    EXPECT_EQ(out[0].words[2], 2u);
}

TEST(PolySoupSphere, OddQuadCountsItsTwoTrianglesOnce)
{
    const std::vector<Vector4> p = {
        {100, 10, 100, 0}, {100, 10, 105, 0}, {105, 10, 100, 0}, {105, 10, 105, 0}};
    LowSoup s(p, 1, {Quad(4, 0, 1, 2, 3)});
    TriangleBatch4 out[2];
    // The quad is tested twice within its group; one record with two set lanes shows that the
    // repeat was left out.
    ASSERT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, out, 2, nullptr), 1);
    EXPECT_EQ(MaskBits(out[0], 1), 0xFFFFFFFFu);
    EXPECT_EQ(MaskBits(out[0], 2), 0u);
    Vector4 mask;
    EXPECT_TRUE(Lane(PolySoupSphere::AnyOverlap(mask, *s.soup, kBig), 3));
    EXPECT_TRUE(AllClear(PolySoupSphere::AnyOverlap(mask, *s.soup, Vector4{300, 300, 300, 5})));
    EXPECT_EQ(PolySoupSphere::GatherTriangles(*s.soup, Vector4{300, 300, 300, 5}, out, 2, nullptr), 0);
    // The quad-pair test over (Q, Q) has the gather's lanes.
    const Vector4* v = s.decoded;
    EXPECT_EQ(_mm_movemask_ps(
                  SphereTriangle4::OverlapQuadPair(kBig, v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3])),
              0xF);
    // The sphere's centre is 0.5 above p3, so it touches the second triangle. The first triangle
    // comes no nearer than its diagonal, about 3.5 away, beyond the radius of 1. Lanes 1 and 3
    // alone give 0xA.
    const Vector4 corner{105, 10.5f, 105, 1};
    EXPECT_EQ(_mm_movemask_ps(
                  SphereTriangle4::OverlapQuadPair(corner, v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3])),
              0xA)
        << "only the second triangle of each quad";
}

TEST(PolySoupSphere, EmptySoupGathersNothing)
{
    LowSoup s({}, 0, {});
    TriangleBatch4 out;
    int32_t overflow = -1;
    // No triangle is staged, so Flush has nothing to store, yet overflow is still written: -1
    // becomes 0.
    EXPECT_EQ(PolySoupSphere::GatherTriangles(*s.soup, kBig, &out, 1, &overflow), 0);
    EXPECT_EQ(overflow, 0);
    Vector4 mask;
    EXPECT_TRUE(AllClear(PolySoupSphere::AnyOverlap(mask, *s.soup, kBig)));
}
} // namespace poly_soup_sphere_test
