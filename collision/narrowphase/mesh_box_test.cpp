#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// A large triangle in y = 0 facing +y (toward a box above it), and the same wound the other way.
const Vector4 kMbUp[3] = {{-10, 0, -10, 0}, {0, 0, 10, 0}, {10, 0, -10, 0}};
constexpr uint32_t kMbWord = 0x7FC01234u;

struct BoxMeshRun : MeshBatchFixture
{
    void Put(int lane, const Vector4 (&t)[3]) { PutBatchTriangle(batch, lane, t[0], t[1], t[2], kMbWord); }
    void Put(int lane, const Vector4& a, const Vector4& b, const Vector4& c)
    {
        PutBatchTriangle(batch, lane, a, b, c, kMbWord);
    }
    int32_t Run(const ShapeInstance& box, float margin, int32_t first = 8, int32_t capacity = 24)
    {
        return BoxTriangleBatchTest(batch, box, 0x100A1, 0x100A2, mask, first, 0, 0x100B1, 0x100B2,
                                    Splat(margin), &counter, out, capacity);
    }
};

void ExpectBoxMeshFields(const ContactPoint& r, uint16_t index)
{
    EXPECT_EQ(r.kindFirst, 0);
    EXPECT_EQ(r.kindSecond, 4);
    EXPECT_EQ(r.tag1First, 0xA2);
    EXPECT_EQ(r.tag1Second, 0xA1);
    EXPECT_EQ(r.subIndexFirst, 0);
    EXPECT_EQ(r.subIndexSecond, index);
    EXPECT_EQ(r.tag2First, 0xB2);
    EXPECT_EQ(r.tag2Second, 0xB1);
    EXPECT_EQ(W(r.point2), kMbWord);
}

TEST(BoxTriangleBatchTest, ABoxRestingOnAFacingTriangleTouchesAtItsBottomCorners)
{
    BoxMeshRun m;
    m.Put(0, kMbUp);
    ASSERT_EQ(m.Run(BoxView({0, 1.005f, 0, 0}, {1, 1, 1, 0}), 0.01f), 5);
    EXPECT_EQ(m.counter, 5);
    EXPECT_TRUE(BytesEqual(m.out[5], DistinctRecord()));
    for (int i = 0; i < 5; ++i)
    {
        const ContactPoint& r = m.out[i];
        ExpectBoxMeshFields(r, 8);
        // From the triangle toward the box: along the triangle's normal.
        EXPECT_NEAR(r.normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(r.normal.y, 1.0f, 1e-6f);
        EXPECT_NEAR(r.normal.z, 0.0f, 1e-6f);
        EXPECT_NEAR(r.point1.y, 0.005f, 1e-5f) << i; // on the box
        EXPECT_NEAR(r.point2.y, 0.0f, 1e-5f) << i;   // on the triangle
        if (i > 0)
        {
            EXPECT_NEAR(std::fabs(r.point1.x), 1.0f, 1e-5f) << i;
            EXPECT_NEAR(std::fabs(r.point1.z), 1.0f, 1e-5f) << i;
        }
    }
    // Out of reach with a smaller margin.
    EXPECT_EQ(m.Run(BoxView({0, 1.005f, 0, 0}, {1, 1, 1, 0}), 0.004f), 0);
    // The rounding radius adds to the reach and moves the box points out.
    ASSERT_EQ(m.Run(BoxView({0, 1.255f, 0, 0}, {1, 1, 1, 0.25f}), 0.01f), 5);
    EXPECT_NEAR(m.out[1].point1.y, 0.005f, 1e-5f);
}

TEST(BoxTriangleBatchTest, ATriangleFacingAwayGivesNothing)
{
    BoxMeshRun m;
    m.Put(0, kMbUp[0], kMbUp[2], kMbUp[1]);
    EXPECT_EQ(m.Run(BoxView({0, 1.005f, 0, 0}, {1, 1, 1, 0}), 0.01f), 0);
    EXPECT_TRUE(BytesEqual(m.out[0], DistinctRecord()));
}

TEST(BoxTriangleBatchTest, EmptyAndDisabledLanesAreSkipped)
{
    BoxMeshRun m;
    for (int lane = 0; lane < 4; ++lane)
        m.Put(lane, kMbUp);
    (&m.batch.presence.x)[1] = 0.0f;
    m.mask[0] = ~(1ull << 10); // first index 8: lane 2 is triangle 10
    ASSERT_EQ(m.Run(BoxView({0, 1.005f, 0, 0}, {1, 1, 1, 0}), 0.01f), 10);
    EXPECT_EQ(m.out[0].subIndexSecond, 8);
    EXPECT_EQ(m.out[5].subIndexSecond, 11);
}

TEST(BoxTriangleBatchTest, ACapacityUsedUpByOneTriangleLeavesTheNextOut)
{
    BoxMeshRun m;
    m.Put(0, kMbUp);
    m.Put(1, kMbUp);
    EXPECT_EQ(m.Run(BoxView({0, 1.005f, 0, 0}, {1, 1, 1, 0}), 0.01f, 8, 7), 7);
    EXPECT_EQ(m.out[5].subIndexSecond, 9); // the second manifold's summary and first point
    EXPECT_TRUE(BytesEqual(m.out[7], DistinctRecord()));
    EXPECT_EQ(m.Run(BoxView({0, 1.005f, 0, 0}, {1, 1, 1, 0}), 0.01f, 8, 5), 5);
    EXPECT_EQ(m.Run(BoxView({0, 1.005f, 0, 0}, {1, 1, 1, 0}), 0.01f, 8, 0), 0);
}

TEST(BoxTriangleBatchTest, ATriangleCornerPokingIntoTheTopFace)
{
    // The corner (0, 0.95, 0) is 0.05 deep, the rest of the triangle high above, facing down.
    BoxMeshRun m;
    m.Put(0, {0, 0.95f, 0, 0}, {2, 3, 0, 0}, {-1, 3, 2, 0});
    ASSERT_EQ(m.Run(BoxView({0, 0, 0, 0}, {1, 1, 1, 0}), 0.01f), 2);
    const ContactPoint& r = m.out[1];
    EXPECT_NEAR(r.point1.x, 0.0f, 1e-5f);
    EXPECT_NEAR(r.point1.y, 1.0f, 1e-5f);
    EXPECT_NEAR(r.point2.y, 0.95f, 1e-5f);
    ExpectBoxMeshFields(r, 8);
}
} // namespace

namespace
{
TEST(BoxTriangleBatchTest, ATriangleWithoutAreaTouchesFromEitherSideWithTheBoxsNormal)
{
    // Three collinear corners along x: no face normal to guard a front with.
    for (float side : {1.0f, -1.0f})
    {
        BoxMeshRun m;
        m.Put(0, Vector4{-1, 0, 0, 0}, Vector4{1, 0, 0, 0}, Vector4{0.25f, 0, 0, 0});
        const int32_t n = m.Run(BoxView(Vector4{0, 0.45f * side, 0, 0}, Vector4{0.5f, 0.5f, 0.5f, 0}), 0);
        ASSERT_GT(n, 0) << side;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_TRUE(std::isfinite(m.out[i].normal.x) && std::isfinite(m.out[i].normal.y) &&
                        std::isfinite(m.out[i].normal.z))
                << side << " record " << i;
            EXPECT_NEAR(m.out[i].normal.y, side, 1e-6f) << side << " record " << i;
            EXPECT_NEAR(m.out[i].point1.y, -0.05f * side, 1e-6f) << side << " record " << i;
        }
    }
}
} // namespace
