#include <gtest/gtest.h>

#include "collision/hulls/library_constants.h"
#include "collision/narrowphase/hull_shape_test_support.h"
#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_kernels.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// A cube of half extents 1 at the origin, a writer over sixteen records and a 33-entry scratch.
struct HkFixture
{
    HullShapeFixture cube{TestHull::Cube(), {0, 0, 0, 0}};
    ContactPoint out[16];
    int32_t counter = 0;
    ContactWriter writer;
    Vector4 scratch[33];
    HkFixture() { writer.Init(out, 16, &counter, {0, 0, 0, 0}, 1, 2, 0, 0, 3, 4, 5, 2); }
    const ConvexHullShape* hull() const { return cube.shape.HullBlock(); }
    const Matrix44Affine& frame() const { return cube.shape.transform; }
    int32_t pairs() const { return writer.Count() > 0 ? writer.Count() - 1 : 0; }
};

::testing::AssertionResult HkNormals(const HkFixture& f, float x, float y, float z)
{
    for (int32_t i = 0; i < f.writer.Count(); ++i)
    {
        const Vector4& n = f.out[i].normal;
        if (std::fabs(n.x - x) > 1e-5f || std::fabs(n.y - y) > 1e-5f || std::fabs(n.z - z) > 1e-5f)
            return ::testing::AssertionFailure()
                   << "record " << i << " normal (" << n.x << ", " << n.y << ", " << n.z << ")";
    }
    return ::testing::AssertionSuccess();
}

const Vector4& HkSmallT()
{
    return VecConst::ParallelSineSquared;
}

TEST(PairKernelsSphereHull, BoundDepthAndScratch)
{
    struct Case
    {
        const char* name;
        Vector4 centre;
        float radius, margin;
        uint32_t capacity;
        int32_t result, pairs;
        float nz;
    };
    const Case table[] = {
        // 1 above the top face, bound 0.5 + 0.5: equal goes on and writes one pair.
        {"distance equal to the bound", {0.25f, 0, 2, 0}, 0.5f, 0.5f, 33, -1, 1, -1},
        {"distance just above the bound", {0.25f, 0, 2, 0}, 0.5f, 0.49f, 33, 1, 0, 0},
        // The centre 0.5 inside, deeper than its radius: the query normal stays.
        {"deeper than the radius", {0.25f, 0, 0.5f, 0}, 0.25f, 0, 33, -1, 1, -1},
        // The top face takes four entries: five leave no pair, six leave one.
        {"no room after the face", {0.25f, 0, 2, 0}, 0.5f, 0.5f, 5, -1, 0, 0},
        {"room for one pair", {0.25f, 0, 2, 0}, 0.5f, 0.5f, 6, -1, 1, -1},
    };
    for (const Case& k : table)
    {
        SCOPED_TRACE(k.name);
        HkFixture f;
        EXPECT_EQ(PairKernels::SphereHull(f.writer, f.hull(), f.frame(), Splat(0), k.centre, Splat(k.radius),
                                          f.scratch, k.capacity, HkSmallT(), Splat(k.margin),
                                          VecConst::RefineOffsetSquared),
                  k.result);
        EXPECT_EQ(f.pairs(), k.pairs);
        EXPECT_TRUE(HkNormals(f, 0, 0, k.nz));
    }

    // The points are written on the surfaces: the face moved by the hull's rounding 0.1 and the
    // centre moved down by the sphere's radius.
    HkFixture f;
    PairKernels::SphereHull(f.writer, f.hull(), f.frame(), Splat(0.1f), {0.25f, 0, 2, 0}, Splat(0.5f),
                            f.scratch, 33, HkSmallT(), Splat(0.4f), VecConst::RefineOffsetSquared);
    ASSERT_EQ(f.writer.Count(), 2);
    EXPECT_NEAR(f.out[1].point1.z, 1.1f, 1e-5f);
    EXPECT_NEAR(f.out[1].point2.z, 1.5f, 1e-5f);
}

TEST(PairKernelsHullKernels, FeaturesOnTheTopFace)
{
    // Partners above the cube's top face (z = 1), so the normal points down into it.
    HkFixture capsule;
    EXPECT_EQ(PairKernels::CapsuleHull(capsule.writer, capsule.hull(), capsule.frame(), Splat(0),
                                       {0, 0, 1.5f, 0}, {1, 0, 0, 0}, Splat(0.5f), Splat(0.25f),
                                       capsule.scratch, 33, HkSmallT(), Splat(0.25f),
                                       VecConst::RefineOffsetSquared),
              -1);
    // Lying flat: both segment ends clipped to the face.
    EXPECT_EQ(capsule.pairs(), 2);
    EXPECT_TRUE(HkNormals(capsule, 0, 0, -1));

    HkFixture cylinder;
    EXPECT_EQ(PairKernels::CylinderHull(cylinder.writer, cylinder.hull(), cylinder.frame(), Splat(0),
                                        {0, 0, 2.5f, 0}, {0, 0, 1, 0}, Splat(1), Splat(0.5f), Splat(0),
                                        cylinder.scratch, 33, HkSmallT(), Splat(0.5f),
                                        VecConst::RefineOffsetSquared),
              -1);
    // Standing: the cap disc against the face.
    EXPECT_GE(cylinder.pairs(), 3);
    EXPECT_TRUE(HkNormals(cylinder, 0, 0, -1));

    // A box face parallel to the hull's: its four corners lie inside the face.
    HkFixture box;
    EXPECT_EQ(PairKernels::BoxHull(box.writer, box.hull(), box.frame(), Splat(0), {0, 0, 2.5f, 0},
                                   {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(0.5f), Splat(0.5f),
                                   Splat(1), Splat(0), box.scratch, 33, HkSmallT(), Splat(0.5f),
                                   VecConst::RefineOffsetSquared),
              -1);
    EXPECT_EQ(box.pairs(), 4);
    EXPECT_TRUE(HkNormals(box, 0, 0, -1));
    // Eight entries: the face takes four, two pairs each side are left.
    HkFixture narrow;
    PairKernels::BoxHull(narrow.writer, narrow.hull(), narrow.frame(), Splat(0), {0, 0, 2.5f, 0},
                         {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(0.5f), Splat(0.5f), Splat(1),
                         Splat(0), narrow.scratch, 8, HkSmallT(), Splat(0.5f), VecConst::RefineOffsetSquared);
    EXPECT_EQ(narrow.pairs(), 2);
    // Beyond the bound: 1 and nothing.
    HkFixture far;
    EXPECT_EQ(PairKernels::BoxHull(far.writer, far.hull(), far.frame(), Splat(0), {0, 0, 2.5f, 0},
                                   {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(0.5f), Splat(0.5f),
                                   Splat(1), Splat(0), far.scratch, 33, HkSmallT(), Splat(0.49f),
                                   VecConst::RefineOffsetSquared),
              1);
    EXPECT_EQ(far.writer.Count(), 0);

    // A large triangle 0.25 below the bottom face, facing up: the hull's face inside it.
    HkFixture triangle;
    EXPECT_EQ(PairKernels::TriangleHull(triangle.writer, triangle.hull(), triangle.frame(), Splat(0),
                                        {-10, -10, -1.25f, 0}, {10, -10, -1.25f, 0}, {0, 10, -1.25f, 0},
                                        Splat(0), triangle.scratch, 33, HkSmallT(), Splat(0.25f),
                                        VecConst::RefineOffsetSquared),
              -1);
    EXPECT_EQ(triangle.pairs(), 4);
    EXPECT_TRUE(HkNormals(triangle, 0, 0, 1));
    HkFixture below;
    EXPECT_EQ(PairKernels::TriangleHull(below.writer, below.hull(), below.frame(), Splat(0),
                                        {-10, -10, -1.25f, 0}, {10, -10, -1.25f, 0}, {0, 10, -1.25f, 0},
                                        Splat(0), below.scratch, 33, HkSmallT(), Splat(0.24f),
                                        VecConst::RefineOffsetSquared),
              1)
        << "0.25 below against a bound of 0.24";
    EXPECT_EQ(below.writer.Count(), 0);
}

TEST(PairKernelsHullKernels, CachedFormsWriteTheirNormalBack)
{
    // The search starts from a leaning normal; the normal found (straight down, from the box
    // above into the hull) comes back.
    HkFixture box;
    Vector4 normal{0.6f, 0, -0.8f, 0};
    EXPECT_EQ(PairKernels::BoxHullCached(normal, box.writer, box.hull(), box.frame(), Splat(0),
                                         {0, 0, 2.5f, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                         Splat(0.5f), Splat(0.5f), Splat(1), Splat(0), box.scratch, 33,
                                         HkSmallT(), Splat(0.5f), VecConst::RefineOffsetSquared),
              -1);
    EXPECT_NEAR(normal.x, 0.0f, 1e-5f);
    EXPECT_NEAR(normal.z, -1.0f, 1e-5f);
    EXPECT_EQ(box.pairs(), 4);

    // Hull B (a second cube) 0.5 above A: the normal points from B down into A.
    HullShapeFixture upper(TestHull::Cube(), {0, 0, 2.5f, 0});
    HkFixture pair;
    Vector4 hullNormal{0, 0.6f, -0.8f, 0};
    Vector4 cacheA[24], cacheB[24];
    EXPECT_EQ(PairKernels::HullHullCached(
                  hullNormal, pair.writer, pair.hull(), pair.frame(), Splat(0), upper.shape.HullBlock(),
                  upper.shape.transform, Splat(0), pair.scratch, 33, cacheA, cacheB, 24,
                  VecConst::HullFeatureSineSquared, Splat(0.5f), VecConst::RefineOffsetSquared),
              -1);
    EXPECT_NEAR(hullNormal.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hullNormal.z, -1.0f, 1e-5f);
    EXPECT_EQ(pair.pairs(), 4);
    EXPECT_TRUE(HkNormals(pair, 0, 0, -1));

    HkFixture plain;
    EXPECT_EQ(PairKernels::HullHull(plain.writer, plain.hull(), plain.frame(), Splat(0),
                                    upper.shape.HullBlock(), upper.shape.transform, Splat(0), plain.scratch,
                                    33, VecConst::HullFeatureSineSquared, Splat(0.5f),
                                    VecConst::RefineOffsetSquared),
              -1);
    EXPECT_EQ(plain.pairs(), 4);
    // The same gap of 0.5 against a bound of 0.49: separated, 1 and nothing, in both forms.
    HkFixture apart;
    EXPECT_EQ(PairKernels::HullHull(apart.writer, apart.hull(), apart.frame(), Splat(0),
                                    upper.shape.HullBlock(), upper.shape.transform, Splat(0), apart.scratch,
                                    33, VecConst::HullFeatureSineSquared, Splat(0.49f),
                                    VecConst::RefineOffsetSquared),
              1);
    EXPECT_EQ(apart.writer.Count(), 0);
    HkFixture apartCached;
    Vector4 apartNormal{0, 0, -1, 0};
    EXPECT_EQ(PairKernels::HullHullCached(apartNormal, apartCached.writer, apartCached.hull(),
                                          apartCached.frame(), Splat(0), upper.shape.HullBlock(),
                                          upper.shape.transform, Splat(0), apartCached.scratch, 33, cacheA,
                                          cacheB, 24, VecConst::HullFeatureSineSquared, Splat(0.49f),
                                          VecConst::RefineOffsetSquared),
              1);
    EXPECT_EQ(apartCached.writer.Count(), 0);
    // Both features take four entries: nine leave no pair.
    HkFixture tight;
    PairKernels::HullHull(tight.writer, tight.hull(), tight.frame(), Splat(0), upper.shape.HullBlock(),
                          upper.shape.transform, Splat(0), tight.scratch, 9, VecConst::HullFeatureSineSquared,
                          Splat(0.5f), VecConst::RefineOffsetSquared);
    EXPECT_EQ(tight.writer.Count(), 0);
}
} // namespace
