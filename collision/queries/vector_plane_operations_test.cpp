/*
 * Holds the vector helpers, plane functions and transform check to fixed values, with floats
 * compared exactly rather than within a tolerance. BoxFrustum writes planes into the negated lane
 * layout by itself, so the GetPlane and FrustumCorners tests check that layout independently of
 * the code that reads it. Outputs filled with 9 beforehand show whether a refused intersection
 * wrote anything.
 */
#include "collision/queries/vector_plane_operations.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace ko::collision::VectorOps;

// EXPECT_EQ on floats treats -0 and +0 as equal and fails for a NaN, so the sign of a zero needs a
// test of its own.
void ExpectEq(const Vector4& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
    EXPECT_EQ(v.w, w) << what;
}

TEST(VectorOperations, LaneByLaneTable)
{
    const Vector4 a{1, -2, 3, 8}, b{4, 5, -6, 2};
    ExpectEq(Add(a, b), 5, 3, -3, 10, "add");
    ExpectEq(Subtract(a, b), -3, -7, 9, 6, "subtract");
    ExpectEq(Multiply(a, b), 4, -10, -18, 16, "multiply");
    ExpectEq(Divide(a, b), 0.25f, -0.4f, -0.5f, 4, "divide");
    ExpectEq(Minimum(a, b), 1, -2, -6, 2, "minimum");
    ExpectEq(Maximum(a, b), 4, 5, 3, 8, "maximum");
    ExpectEq(Clamp(Vector4{-5, 0.5f, 5, 1}, Vector4{0, 0, 0, 0}, Vector4{1, 1, 1, 1}), 0, 0.5f, 1, 1,
             "clamp");
    ExpectEq(Zero(), 0, 0, 0, 0, "zero");
    ExpectEq(Copy(a), 1, -2, 3, 8, "copy");
    ExpectEq(WithW(a, 7), 1, -2, 3, 7, "with w");
    ExpectEq(GatherY(a, b, a, b), -2, 5, -2, 5, "gather y");
    ExpectEq(GatherW(a, b, b, a), 8, 2, 2, 8, "gather w");
    // Only u.x divides, and it divides all four lanes: (4, 5, -6, 2) / 2. The zeros in u's other
    // lanes would give infinities if they were used.
    ExpectEq(DivideByX(b, Vector4{2, 0, 0, 0}), 2, 2.5f, -3, 1, "divide by x");
    ExpectEq(DivideByZ(b, Vector4{0, 0, -2, 0}), -2, -2.5f, 3, -1, "divide by z");
    Vector4 v = a;
    AddToX(v, b);
    AddToZ(v, b);
    ExpectEq(v, 5, -2, -3, 8, "add to x and z");
    const Vector4 n = Negate(Vector4{0, 1, -2, 0});
    EXPECT_FALSE(std::signbit(n.x)) << "0 - v keeps a positive zero";
    EXPECT_EQ(n.y, -1.0f);
    Vector4 array[3];
    EXPECT_EQ(reinterpret_cast<const char*>(ElementAddress(array, 2)) - reinterpret_cast<const char*>(array),
              32);
    const KoMathVPU::Matrix44 m = MatrixFromFloats(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    ExpectEq(m.rows[3], 12, 13, 14, 15, "matrix row 3");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(IsNaN(nan), 1);
    EXPECT_EQ(IsNaN(1.0f), 0);
    EXPECT_EQ(IsNumber(nan), 0);
    // Infinity equals itself, so it counts as a number; IsNumber refuses NaN alone.
    EXPECT_EQ(IsNumber(std::numeric_limits<float>::infinity()), 1);
}

TEST(VectorOperations, FloorByAddingAndTakingAwayTwoToTheTwentyThird)
{
    // 2.5 + 2^23 is a tie that rounds to the even 2 and stays; 3.5 rounds up to 4, which exceeds
    // 3.5 and steps down to 3. 1e7 already lies above 2^23, where floats have no fraction, and
    // must come back unchanged.
    const struct
    {
        float v, floor;
    } cases[] = {{-0.5f, -1.0f}, {2.0f, 2.0f},   {2.5f, 2.0f},   {-2.5f, -3.0f}, {3.5f, 3.0f},
                 {0.0f, 0.0f},   {-3.0f, -3.0f}, {0.999f, 0.0f}, {1e7f, 1e7f}};
    for (const auto& c : cases)
    {
        const Vector4 f = Floor(Vector4{c.v, c.v, c.v, c.v});
        EXPECT_EQ(f.x, c.floor) << c.v;
        EXPECT_EQ(f.w, c.floor) << c.v;
    }
}

TEST(PlaneOperations, ThreePlanesMeetInAPointUnlessTheDeterminantIsTiny)
{
    Vector4 out{9, 9, 9, 9};
    ASSERT_TRUE(IntersectThreePlanes(Vector4{1, 0, 0, 1}, Vector4{0, 1, 0, 2}, Vector4{0, 0, 1, 3}, out));
    ExpectEq(out, 1, 2, 3, 0, "x = 1, y = 2, z = 3");
    // The planes read 2y = 4, x + y = 3 and -z = 5, with determinant 2, so normals need neither
    // unit length nor right angles between them.
    ASSERT_TRUE(IntersectThreePlanes(Vector4{0, 2, 0, 4}, Vector4{1, 1, 0, 3}, Vector4{0, 0, -1, 5}, out));
    ExpectEq(out, 1, 2, -5, 0, "oblique");

    out = Vector4{9, 9, 9, 9};
    // The first two planes share the normal (1, 0, 0), so the determinant is exactly 0 and the
    // call returns before it writes out.
    EXPECT_FALSE(IntersectThreePlanes(Vector4{1, 0, 0, 1}, Vector4{1, 0, 0, 2}, Vector4{0, 0, 1, 3}, out));
    ExpectEq(out, 9, 9, 9, 9, "parallel: out untouched");
    // |det| = 0.0009 is below 0.001; 0.002 is not.
    EXPECT_FALSE(
        IntersectThreePlanes(Vector4{0.0009f, 0, 0, 1}, Vector4{0, 1, 0, 2}, Vector4{0, 0, 1, 3}, out));
    EXPECT_TRUE(
        IntersectThreePlanes(Vector4{0.002f, 0, 0, 1}, Vector4{0, 1, 0, 2}, Vector4{0, 0, 1, 3}, out));
}

// A box-shaped frustum: 0 left x = -1, 1 top y = 1, 2 right x = 2, 3 bottom y = -2, 4 near
// z = 0.5, 5 far z = 10 (planes 6 and 7 hold junk that must not matter).
PlaneSet BoxFrustum()
{
    const Vector4 planes[8] = {{1, 0, 0, -1},   {0, 1, 0, 1},  {1, 0, 0, 2}, {0, 1, 0, -2},
                               {0, 0, 1, 0.5f}, {0, 0, 1, 10}, {7, 7, 7, 7}, {1, 2, 3, 4}};
    PlaneSet set;
    for (int k = 0; k < 8; ++k)
    {
        // Component c of plane k goes to vector 4 * (k / 4) + c, lane k % 4: the w of plane 5,
        // which is 10, is stored as -10 in lane 1 of vectors[7].
        Vector4* group = &set.vectors[4 * (k / 4)];
        const float values[4] = {planes[k].x, planes[k].y, planes[k].z, planes[k].w};
        for (int c = 0; c < 4; ++c)
            (&group[c].x)[k % 4] = -values[c];
    }
    return set;
}

TEST(PlaneOperations, GetPlaneUndoesTheStoredSign)
{
    const PlaneSet set = BoxFrustum();
    ExpectEq(GetPlane(set, 2), 1, 0, 0, 2, "plane 2");
    Vector4 p;
    GetPlane(set, 5, p);
    ExpectEq(p, 0, 0, 1, 10, "plane 5");
}

TEST(PlaneOperations, FrustumCornersComeFromTheFarAndNearPlanesWithTheSidePairs)
{
    Vector4 corners[8];
    FrustumCorners(BoxFrustum(), corners);
    const float expected[8][3] = {{-1, -2, 10},   {2, -2, 10},   {-1, 1, 10},   {2, 1, 10},
                                  {-1, -2, 0.5f}, {2, -2, 0.5f}, {-1, 1, 0.5f}, {2, 1, 0.5f}};
    // y is passed twice because a corner's w repeats it.
    for (int k = 0; k < 8; ++k)
        ExpectEq(corners[k], expected[k][0], expected[k][1], expected[k][2], expected[k][1], "corner");
}

TEST(TransformRecord, AcceptsOnlyNumbersWithinTheStrictBounds)
{
    TransformRecord good{};
    good.rows[0] = Vector4{1, 0, 0, 0};
    good.rows[1] = Vector4{0, 1, 0, 0};
    good.rows[2] = Vector4{0, 0, 1, 0};
    // (0, 0.6, 0.8) has length 1; the 123 in w would push it far outside the bound if that lane
    // were measured.
    good.rows[3] = Vector4{0, 0.6f, 0.8f, 123};
    good.values[0] = 1.0f;
    good.values[1] = 2.0f;
    good.values[2] = -1.0f;
    ASSERT_TRUE(IsValidTransformRecord(good));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        int row; // -1: a float
        int index;
        float value;
        bool valid;
    };
    const Case cases[] = {
        {"second float exactly 2.1", -1, 1, 2.1f, false},
        {"second float 2.09", -1, 1, 2.09f, true},
        {"first float exactly 1.1", -1, 0, 1.1f, false},
        {"third float exactly -1.1", -1, 2, -1.1f, false},
        {"third float -1.09", -1, 2, -1.09f, true},
        {"a NaN float", -1, 0, nan, false},
        {"row 3 of length 1.002", 3, 0, 1.002f, false},
        {"row 3 of length 1.0005", 3, 0, 1.0005f, true},
        {"a NaN in row 1", 1, 2, nan, false},
        {"a NaN in a w lane is not read", 0, 3, nan, true},
    };
    for (const Case& c : cases)
    {
        // Starts from the accepted record each time, so one change alone decides the result. A row
        // 3 case replaces the whole row with (value, 0, 0, 0), which makes the value its length.
        TransformRecord r = good;
        if (c.row < 0)
            r.values[c.index] = c.value;
        else if (c.row == 3)
            r.rows[3] = Vector4{c.value, 0, 0, 0};
        else
            (&r.rows[c.row].x)[c.index] = c.value;
        EXPECT_EQ(IsValidTransformRecord(r), c.valid) << c.what;
    }
}
} // namespace
