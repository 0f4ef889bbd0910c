#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// A large triangle in z = 0 facing +z.
const Vector4 kMcUp[3] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {0, 10, 0, 0}};
constexpr uint32_t kMcWord = 0x7FC05678u;

struct CylinderMeshRun : MeshBatchFixture
{
    void Put(int lane, const Vector4 (&t)[3]) { PutBatchTriangle(batch, lane, t[0], t[1], t[2], kMcWord); }
    int32_t Run(const ShapeInstance& cyl, float margin = 0, int32_t first = 8, int32_t capacity = 24)
    {
        return CylinderTriangleBatchTest(batch, cyl, 0x100A1, 0x100A2, mask, first, 0, 0x100B1, 0x100B2,
                                         Splat(margin), &counter, out, capacity);
    }
};

void ExpectCylinderMeshFields(const ContactPoint& r, uint16_t index)
{
    EXPECT_EQ(r.kindFirst, static_cast<uint8_t>(ShapeKind::Cylinder));
    EXPECT_EQ(r.kindSecond, static_cast<uint8_t>(ShapeKind::TriangleMesh));
    EXPECT_EQ(r.tag1First, 0xA2);
    EXPECT_EQ(r.tag1Second, 0xA1);
    EXPECT_EQ(r.subIndexFirst, 0);
    EXPECT_EQ(r.subIndexSecond, index);
    EXPECT_EQ(r.tag2First, 0xB2);
    EXPECT_EQ(r.tag2Second, 0xB1);
}

const ShapeInstance kMcStanding = CylinderView(Point3(0, 0, 0.95f), 0.5f, 1.0f);

TEST(CylinderTriangleBatchTest, StandingOnATriangle)
{
    CylinderMeshRun m;
    m.Put(1, kMcUp);
    const int32_t n = m.Run(kMcStanding);
    ASSERT_GE(n, 3);
    for (int i = 0; i < n; ++i)
    {
        ExpectCylinderMeshFields(m.out[i], 9);
        EXPECT_NEAR(m.out[i].normal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(m.out[i].point1.z, -0.05f, 1e-5f);
        EXPECT_NEAR(m.out[i].point2.z, 0.0f, 1e-5f);
        EXPECT_LE(m.out[i].point1.x * m.out[i].point1.x + m.out[i].point1.y * m.out[i].point1.y,
                  0.25f + 1e-4f);
    }
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(W(m.out[i].point2), kMcWord);
    EXPECT_TRUE(BytesEqual(m.out[n], DistinctRecord()));
    EXPECT_EQ(m.counter, 5);
}

TEST(CylinderTriangleBatchTest, LyingOnATriangle)
{
    CylinderMeshRun m;
    m.Put(0, kMcUp);
    const ShapeInstance lying =
        CylinderView(Point3(0, 0, 0.25f), 0.3f, 1.0f, Point3(0, 1, 0), Point3(0, 0, 1), Point3(1, 0, 0));
    ASSERT_EQ(m.Run(lying), 3);
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_NEAR(m.out[i].normal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(m.out[i].point1.z, -0.05f, 1e-5f);
        EXPECT_NEAR(m.out[i].point2.z, 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(m.out[i].point1.x), 1.0f, 1e-5f);
    }
}

TEST(CylinderTriangleBatchTest, SkipsWhatMustNotTouch)
{
    {
        // Behind the triangle: the normal faces its back and is refused.
        CylinderMeshRun m;
        m.Put(0, kMcUp);
        EXPECT_EQ(m.Run(CylinderView(Point3(0, 0, -0.95f), 0.5f, 1.0f)), 0);
        EXPECT_TRUE(BytesEqual(m.out[0], DistinctRecord()));
    }
    {
        // Beyond reach, then within the margin.
        CylinderMeshRun m;
        m.Put(0, kMcUp);
        EXPECT_EQ(m.Run(CylinderView(Point3(0, 0, 1.0625f), 0.5f, 1.0f)), 0);
        EXPECT_GT(m.Run(CylinderView(Point3(0, 0, 1.0625f), 0.5f, 1.0f), 0.125f), 0);
    }
    {
        // A disabled triangle, and one whose index lies past the mask's three words.
        CylinderMeshRun m;
        m.Put(0, kMcUp);
        m.Put(2, kMcUp);
        m.mask[0] = 0;
        EXPECT_EQ(m.Run(kMcStanding, 0, 0), 0);
        // An empty lane holds nothing even when enabled.
        CylinderMeshRun empty;
        EXPECT_EQ(empty.Run(kMcStanding), 0);
    }
}

TEST(CylinderTriangleBatchTest, OneManifoldPerTriangleAndPastTheMask)
{
    CylinderMeshRun m;
    m.Put(0, kMcUp);
    m.Put(3, kMcUp);
    const int32_t both = m.Run(kMcStanding);
    ASSERT_GT(both, 0);
    EXPECT_EQ(both % 2, 0);
    EXPECT_EQ(m.out[0].subIndexSecond, 8);
    EXPECT_EQ(m.out[both / 2].subIndexSecond, 11);
    // First 189: lane 0 is triangle 189, lane 3 would be 192, past the mask: only one manifold.
    CylinderMeshRun late;
    late.Put(0, kMcUp);
    late.Put(3, kMcUp);
    EXPECT_EQ(late.Run(kMcStanding, 0, 189), both / 2);
    EXPECT_EQ(late.out[0].subIndexSecond, 189);
}

TEST(CylinderTriangleBatchTest, DegenerateTriangleStillScoresItsEdges)
{
    // Three collinear points crossing under the bottom cap: no face normal, but the cap axis and
    // the edges still find the contact. Without a face it has no front to guard, so every record
    // keeps the search's finite normal.
    CylinderMeshRun m;
    PutBatchTriangle(m.batch, 0, Point3(-2, 0, 0), Point3(0, 0, 0), Point3(2, 0, 0), kMcWord);
    const int32_t n = m.Run(kMcStanding, 0.125f);
    ASSERT_GE(n, 2);
    EXPECT_NEAR(m.out[0].normal.z, 1.0f, 1e-5f);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_TRUE(std::isfinite(m.out[i].normal.x) && std::isfinite(m.out[i].normal.z));
        EXPECT_TRUE(std::isfinite(m.out[i].point1.z) && std::isfinite(m.out[i].point2.z));
    }
}
} // namespace
