#include "collision/hulls/convex_hull.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/convex_hull_validation.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;


TEST(ConvexHull, HeaderWordsSitAtTheirStoredOffsets)
{
    TestHull cube = TestHull::Cube();
    EXPECT_EQ(cube.Word(0), 8u);   // V
    EXPECT_EQ(cube.Word(4), 12u);  // E
    EXPECT_EQ(cube.Word(8), 6u);   // F
    EXPECT_EQ(cube.Word(16), 8u);  // V again
    EXPECT_EQ(cube.Word(28), 24u); // 2E
    EXPECT_EQ(cube.Word(40), 6u);  // F again
    // Each table starts at its offset word's address plus the word's value.
    const ConvexHull& hull = *cube.hull();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(hull.vertexEdges.Get()),
              cube.data() + 12 + int32_t(cube.Word(12)));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(hull.halfEdges.Get()),
              cube.data() + 24 + int32_t(cube.Word(24)));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(hull.faceEdges.Get()),
              cube.data() + 36 + int32_t(cube.Word(36)));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(hull.vertexPositions.Get()),
              cube.data() + 48 + int32_t(cube.Word(48)));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(hull.edgeDirections.Get()),
              cube.data() + 68 + int32_t(cube.Word(68)));
    EXPECT_EQ(kNoIndex, 0xFFFFFFFFu);
}

TEST(ConvexHull, NegativeOffsetsReachBackwards)
{
    // Offsets are signed: a table placed before its offset word is reached the same way.
    alignas(16) uint8_t block[160] = {};
    auto* hull = reinterpret_cast<ConvexHull*>(block + 32);
    hull->vertexEdges.offset = -(32 + 12);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(hull->vertexEdges.Get()), block);
}

TEST(ConvexHull, RequiredBytes)
{
    alignas(16) uint8_t block[112] = {};
    auto* hull = reinterpret_cast<ConvexHull*>(block);
    hull->vertexCount = 4;
    hull->edgeCount = 6;
    hull->faceCount = 4;
    EXPECT_EQ(ConvexHull::RequiredBytes(*hull), 448u); // no positions
    hull->vertexPositions.offset = 1000;
    EXPECT_EQ(ConvexHull::RequiredBytes(*hull), 528u); // plus 16 * (4 + 1)
    // The counts at 16, 28 and 40 do not enter.
    hull->vertexEdgesCount = 99;
    hull->halfEdgesCount = 99;
    hull->faceEdgesCount = 99;
    EXPECT_EQ(ConvexHull::RequiredBytes(*hull), 528u);
    // Counts at their largest do not wrap.
    hull->vertexCount = hull->edgeCount = hull->faceCount = 0xFFFFFFFFu;
    EXPECT_EQ(ConvexHull::RequiredBytes(*hull), 309237645384ull);

    // The builder's layout fits in what is reserved, with and without positions.
    for (bool withPositions : {true, false})
    {
        const TestHull tetra({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                             {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}, withPositions);
        EXPECT_EQ(tetra.size(), withPositions ? 528u : 448u);
        EXPECT_LE(tetra.used(), tetra.size());
    }
}

TEST(ConvexHull, NotationFollowsTheHalfEdgePairs)
{
    std::vector<TestHull> shapes;
    shapes.push_back(TestHull::Cube());
    shapes.push_back(TestHull::Tetrahedron());
    shapes.push_back(TestHull::Octahedron());
    shapes.push_back(TestHull::TriangularPrism());
    shapes.push_back(TestHull::Pyramid(5));
    for (const TestHull& shape : shapes)
    {
        const ConvexHull& hull = *shape.hull();
        EXPECT_EQ(ValidateHullRecord(shape.data(), shape.size()), HullRecordStatus::Valid);
        EXPECT_EQ(ConvexHull::Twin(6), 7u);
        EXPECT_EQ(ConvexHull::Twin(7), 6u);
        EXPECT_EQ(ConvexHull::EdgeOf(7), 3u);
        for (uint32_t h = 0; h < hull.halfEdgesCount; ++h)
        {
            // The twin runs the other way, and dir(h) is the unit direction from tail to head.
            EXPECT_EQ(hull.Tail(h), hull.Head(ConvexHull::Twin(h)));
            EXPECT_EQ(hull.Head(hull.Prev(h)), hull.Tail(h));
            const Vector4 d = hull.Dir(h);
            const Vector4& head = hull.Position(hull.Head(h));
            const Vector4& tail = hull.Position(hull.Tail(h));
            const float length =
                std::sqrt((head.x - tail.x) * (head.x - tail.x) + (head.y - tail.y) * (head.y - tail.y) +
                          (head.z - tail.z) * (head.z - tail.z));
            EXPECT_NEAR(d.x, (head.x - tail.x) / length, 1e-6f);
            EXPECT_NEAR(d.y, (head.y - tail.y) / length, 1e-6f);
            EXPECT_NEAR(d.z, (head.z - tail.z) / length, 1e-6f);
        }
        // Loops run counter-clockwise seen from outside: dir(h) x dir(next(h)) points away from
        // the centroid.
        float c[3] = {0, 0, 0};
        for (uint32_t v = 0; v < hull.vertexCount; ++v)
        {
            c[0] += hull.Position(v).x / hull.vertexCount;
            c[1] += hull.Position(v).y / hull.vertexCount;
            c[2] += hull.Position(v).z / hull.vertexCount;
        }
        for (uint32_t f = 0; f < hull.faceCount; ++f)
        {
            const uint32_t h = hull.faceEdges.Get()[f];
            const Vector4 a = hull.Dir(h), b = hull.Dir(hull.Next(h));
            const float n[3] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const Vector4& p = hull.Position(hull.Head(h));
            EXPECT_GT(n[0] * (p.x - c[0]) + n[1] * (p.y - c[1]) + n[2] * (p.z - c[2]), 0.0f) << "face " << f;
        }
        // Every vertex's ring of leaving half-edges comes back to its start.
        for (uint32_t v = 0; v < hull.vertexCount; ++v)
        {
            const uint32_t first = hull.vertexEdges.Get()[v];
            uint32_t h = first, valence = 0;
            do
            {
                EXPECT_EQ(hull.Tail(h), v);
                h = hull.NextLeaving(h);
                ++valence;
            } while (h != first && valence < 100);
            EXPECT_EQ(h, first);
        }
    }
}

TEST(ConvexHull, CubeFixtureLayout)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    // Vertex i: x from bit 2, y from bit 1, z from bit 0.
    EXPECT_TRUE(LanesEqual(hull.Position(0), -1, -1, -1, 0));
    EXPECT_TRUE(LanesEqual(hull.Position(1), -1, -1, 1, 0));
    EXPECT_TRUE(LanesEqual(hull.Position(2), -1, 1, -1, 0));
    EXPECT_TRUE(LanesEqual(hull.Position(4), 1, -1, -1, 0));
    EXPECT_TRUE(LanesEqual(hull.Position(7), 1, 1, 1, 0));
    EXPECT_EQ(hull.edgeDirections.Get()[0].inverseLength, 0.5f);
    // The other fixtures' counts.
    const TestHull octa = TestHull::Octahedron();
    EXPECT_EQ(octa.hull()->vertexCount, 6u);
    EXPECT_EQ(octa.hull()->edgeCount, 12u);
    EXPECT_EQ(octa.hull()->faceCount, 8u);
    const TestHull prism = TestHull::TriangularPrism();
    EXPECT_EQ(prism.hull()->vertexCount, 6u);
    EXPECT_EQ(prism.hull()->edgeCount, 9u);
    EXPECT_EQ(prism.hull()->faceCount, 5u);
}

TEST(ConvexHullShape, LayoutAndInit)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    ConvexHullShape shape;
    std::memset(&shape, 0xEA, sizeof shape);
    EXPECT_EQ(ConvexHullShape::Init(&shape, box.hull(), 0x1234), &shape);
    EXPECT_TRUE(LanesEqual(shape.centre, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(shape.halfExtents, 1, 2, 3, 0));
    EXPECT_EQ(shape.userWord, 0x1234u);
    EXPECT_EQ(shape.hull, box.hull());

    // The hull pointer sits in the tenth 32-bit word and beyond, the user word in the ninth.
    uint32_t words[12];
    std::memcpy(words, &shape, sizeof words);
    EXPECT_EQ(words[8], 0x1234u);
    const ConvexHull* stored;
    std::memcpy(&stored, reinterpret_cast<const uint8_t*>(&shape) + 40, sizeof stored);
    EXPECT_EQ(stored, box.hull());

    EXPECT_EQ(ConvexHullShape::InitFromHull(&shape, box.hull()), &shape);
    EXPECT_EQ(shape.userWord, 0u);
}

TEST(ConvexHullShape, BoundsTakeAllFourLanes)
{
    TestHull box = TestHull::Box(1, 2, 3);
    // Shift it and give the vertices differing w lanes.
    for (uint32_t v = 0; v < 8; ++v)
    {
        Vector4& p = box.Position(v);
        p = {p.x + 10, p.y - 4, p.z + 0.5f, float(v)};
    }
    Vector4 lo, hi;
    box.hull()->ComputeBounds(lo, hi);
    EXPECT_TRUE(LanesEqual(lo, 9, -6, -2.5f, 0));
    EXPECT_TRUE(LanesEqual(hi, 11, -2, 3.5f, 7));
    ConvexHullShape shape;
    ConvexHullShape::InitFromHull(&shape, box.hull());
    EXPECT_TRUE(LanesEqual(shape.centre, 10, -4, 0.5f, 3.5f));
    EXPECT_TRUE(LanesEqual(shape.halfExtents, 1, 2, 3, 3.5f));
}

TEST(ConvexHullShape, BoundsCountFromTheVertexEdgesCount)
{
    TestHull cube = TestHull::Cube();
    ConvexHullShape shape;

    // One vertex: the box is that point.
    cube.hull()->vertexEdgesCount = 1;
    cube.Position(0) = {5, 6, 7, 8};
    ConvexHullShape::InitFromHull(&shape, cube.hull());
    EXPECT_TRUE(LanesEqual(shape.centre, 5, 6, 7, 8));
    EXPECT_TRUE(LanesEqual(shape.halfExtents, 0, 0, 0, 0));

    // None, whatever vertexCount says: the start values come back.
    cube.hull()->vertexEdgesCount = 0;
    Vector4 lo, hi;
    cube.hull()->ComputeBounds(lo, hi);
    EXPECT_TRUE(LanesEqual(lo, kMax, kMax, kMax, kMax));
    EXPECT_TRUE(LanesEqual(hi, -kMax, -kMax, -kMax, -kMax));
    ConvexHullShape::InitFromHull(&shape, cube.hull());
    EXPECT_TRUE(LanesEqual(shape.centre, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(shape.halfExtents, -kMax, -kMax, -kMax, -kMax));
}

TEST(ConvexHull, MovedRecordAnswersTheSame)
{
    const TestHull octa = TestHull::Octahedron();
    // Into the middle of a larger block, 16-aligned but at another address.
    std::vector<uint8_t> storage(octa.size() + 64);
    uint8_t* moved =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t(15));
    std::memcpy(moved, octa.data(), octa.size());
    std::memset(octa.data() + 112, 0xEE, octa.size() - 112); // the old tables are gone
    const auto& copy = *reinterpret_cast<const ConvexHull*>(moved);

    EXPECT_EQ(ValidateHullRecord(moved, octa.size()), HullRecordStatus::Valid);
    EXPECT_EQ(ConvexHull::RequiredBytes(copy), octa.size());
    ConvexHullShape shape;
    ConvexHullShape::InitFromHull(&shape, &copy);
    EXPECT_TRUE(LanesEqual(shape.centre, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(shape.halfExtents, 1, 1, 1, 0));
    const TestHull fresh = TestHull::Octahedron();
    for (uint32_t h = 0; h < copy.halfEdgesCount; ++h)
    {
        EXPECT_EQ(copy.Head(h), fresh.hull()->Head(h));
        EXPECT_EQ(copy.Next(h), fresh.hull()->Next(h));
        const Vector4 a = copy.Dir(h), b = fresh.hull()->Dir(h);
        EXPECT_EQ(std::memcmp(&a, &b, 16), 0);
    }
}
} // namespace
