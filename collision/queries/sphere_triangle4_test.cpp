/*
 * Checks the sphere and triangle queries at hand-worked positions around small right triangles. A
 * table runs each position through both the batch call and the one-triangle call, so the places
 * where their answers differ stand side by side. Further tests cover an empty lane, a centre on
 * the surface, the exact touching distances of the overlap test and the form that also reports the
 * face normal. Batches are zeroed first and then filled one lane at a time by PutLane. Contact
 * points and directions are checked for misses as well as hits.
 */
#include "collision/queries/sphere_triangle4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/queries/poly_soup_kernel_test_support.h"

namespace sphere_triangle_test
{
using PolySoupKernelTest::ExpectNear3;
using PolySoupKernelTest::Lane;

// A (0,0,0), B (0,0,4), C (4,0,0): normal +y; AB runs along z, BC the diagonal, CA along x.
const Vector4 kTri[3] = {{0, 0, 0, 0}, {0, 0, 4, 0}, {4, 0, 0, 0}};

// Writes one column across the batch's rows, so lanes can be filled in any order without
// disturbing each other. The limits go in the order AB, BC, CA.
void PutLane(TriangleBatch4& batch, int lane, const Vector4* t, const float (&limits)[3], bool present = true)
{
    // Row 3v + axis holds that axis of vertex v: row 5, for example, is B's z.
    const float c[9] = {t[0].x, t[0].y, t[0].z, t[1].x, t[1].y, t[1].z, t[2].x, t[2].y, t[2].z};
    for (int row = 0; row < 9; ++row)
        (&batch.coordinates[row].x)[lane] = c[row];
    const uint32_t mask = present ? 0xFFFFFFFFu : 0u;
    // Copied as bits, because all bits set is a NaN when seen as a float and no ordinary number
    // converts to it.
    std::memcpy(&batch.presence.x + lane, &mask, 4);
    batch.words[lane] = 100u + lane;
    for (int e = 0; e < 3; ++e)
        (&batch.edgeValues[e].x)[lane] = limits[e];
}

// The limits reach only the batch call, which also wants the centre 0.001 in front, so the two
// flags can differ for one sphere. trianglePoint is the expected nearest point even where neither
// call reports a touch.
struct Case
{
    const char* name;
    Vector4 sphere;
    float limits[3];
    float margin;
    bool batchTouches, singleTouches;
    Vector4 trianglePoint;
};

// The limits are compared with the cosine between contact normal and face normal. From (-1, 0.5,
// 2) the nearest point is (0, 0, 2) at distance 1.118, so the cosine is 0.5 / 1.118 = 0.447: it
// fails limit 1 and passes -1. From (2, 1, -1) it is 1 / 1.414 = 0.707, which passes 0.5; the
// limits of 1 on the other two edges do not count there. The radius of 10 behind the plane shows
// that the side, not the reach, causes the miss.
const Case kCases[] = {
    {"above the face", {1, 0.5f, 1, 1}, {-1, -1, -1}, 0, true, true, {1, 0, 1, 0}},
    {"0.0005 above the face", {1, 0.0005f, 1, 0.001f}, {-1, -1, -1}, 0, false, true, {1, 0, 1, 0}},
    {"behind the plane", {1, -0.5f, 1, 10}, {-1, -1, -1}, 0, false, false, {1, 0, 1, 0}},
    {"out of reach", {1, 2, 1, 1}, {-1, -1, -1}, 0.5f, false, false, {1, 0, 1, 0}},
    {"in reach by the margin", {1, 2, 1, 1}, {-1, -1, -1}, 1.5f, true, true, {1, 0, 1, 0}},
    // Beyond AB (x < 0) and BC (x + z > 4): the point comes from BC clamped to B.
    {"above B, beyond two edges", {-1, 0.5f, 5.5f, 3}, {-1, -1, -1}, 0, true, true, {0, 0, 4, 0}},
    {"beyond AB, limit 1.0", {-1, 0.5f, 2, 3}, {1, -1, -1}, 0, false, true, {0, 0, 2, 0}},
    {"beyond AB, limit -1.0", {-1, 0.5f, 2, 3}, {-1, 1, 1}, 0, true, true, {0, 0, 2, 0}},
    {"beyond CA, its limit passes", {2, 1, -1, 3}, {1, 1, 0.5f}, 0, true, true, {2, 0, 0, 0}},
};

TEST(SphereTriangle, TableOfContacts)
{
    int index = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Successive cases move through the lanes, so a mix-up of lanes or of output slots would
        // show.
        const int k = index++ % 4;
        TriangleBatch4 batch;
        std::memset(&batch, 0, sizeof batch);
        // Hundreds of units away while the largest radius is 10, so these lanes have to stay
        // clear.
        const Vector4 far[3] = {{500, 500, 500, 0}, {500, 500, 504, 0}, {504, 500, 500, 0}};
        for (int lane = 0; lane < 4; ++lane)
            PutLane(batch, lane, lane == k ? kTri : far, c.limits);
        const Vector4 margin{c.margin, c.margin, c.margin, c.margin};
        Vector4 out[16], mask;
        Vector4* const outputs[16] = {&out[0],  &out[1],  &out[2],  &out[3], &out[4],  &out[5],
                                      &out[6],  &out[7],  &out[8],  &out[9], &out[10], &out[11],
                                      &out[12], &out[13], &out[14], &out[15]};
        SphereTriangle4::Collide(mask, c.sphere, batch, margin, outputs);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(Lane(mask, lane), lane == k && c.batchTouches) << "lane " << lane;
        // Outputs of the case's lane: normal twice, sphere point, triangle point.
        const Vector4 centre{c.sphere.x, c.sphere.y, c.sphere.z, 0};
        // The expected normal is worked out from the table's point in double precision. The centre
        // lies off the triangle in every case, so len is not 0.
        const double dx = c.trianglePoint.x - centre.x, dy = c.trianglePoint.y - centre.y,
                     dz = c.trianglePoint.z - centre.z;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const Vector4 normal{float(-dx / len), float(-dy / len), float(-dz / len), 0};
        // The batch tolerances are wider than those of the one-triangle call below, which refines
        // its reciprocal roots by one more Newton step.
        ExpectNear3(out[4 * k + 3], c.trianglePoint, 1e-4, "triangle point");
        ExpectNear3(out[4 * k], normal, 1e-3, "normal");
        ExpectNear3(out[4 * k + 1], normal, 1e-3, "normal again");
        const Vector4 spherePoint{float(centre.x - normal.x * c.sphere.w),
                                  float(centre.y - normal.y * c.sphere.w),
                                  float(centre.z - normal.z * c.sphere.w), 0};
        ExpectNear3(out[4 * k + 2], spherePoint, 1e-3, "sphere point");

        Vector4 single, direction, faceNormal, sp, tp;
        SphereTriangle::Collide(single, c.sphere, kTri, margin, direction, faceNormal, sp, tp);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(Lane(single, lane), c.singleTouches);
        ExpectNear3(tp, c.trianglePoint, 1e-5, "single triangle point");
        // Compared exactly: the radius in the sphere's w must not leak into either point.
        EXPECT_EQ(tp.w, 0.0f);
        EXPECT_EQ(sp.w, 0.0f);
        ExpectNear3(faceNormal, Vector4{0, 1, 0, 0}, 1e-6, "face normal");
        ExpectNear3(direction, Vector4{-normal.x, -normal.y, -normal.z, 0}, 1e-5, "direction");
    }
}

TEST(SphereTriangle, EmptyLaneNeverTouches)
{
    TriangleBatch4 batch;
    std::memset(&batch, 0, sizeof batch);
    const float limits[3] = {-1, -1, -1};
    // All four lanes hold a triangle within reach, so the cleared presence is the only reason for
    // lane 2 to miss.
    for (int lane = 0; lane < 4; ++lane)
        PutLane(batch, lane, kTri, limits, lane != 2);
    Vector4 out[16], mask;
    Vector4* const outputs[16] = {&out[0],  &out[1],  &out[2],  &out[3], &out[4],  &out[5],
                                  &out[6],  &out[7],  &out[8],  &out[9], &out[10], &out[11],
                                  &out[12], &out[13], &out[14], &out[15]};
    SphereTriangle4::Collide(mask, Vector4{1, 0.5f, 1, 1}, batch, Vector4{}, outputs);
    EXPECT_TRUE(Lane(mask, 0) && Lane(mask, 1) && Lane(mask, 3));
    EXPECT_FALSE(Lane(mask, 2));
}

TEST(SphereTriangle, CentreOnTheSurfaceTakesTheFaceNormal)
{
    Vector4 mask, direction, faceNormal, sp, tp;
    // The centre equals its own projection, so the difference is zero and has no direction. The
    // result falls back to n = +y, and the sphere point is the centre plus 0.5 along it. The
    // height of 0 still passes the side test.
    SphereTriangle::Collide(mask, Vector4{1, 0, 1, 0.5f}, kTri, Vector4{}, direction, faceNormal, sp, tp);
    EXPECT_TRUE(Lane(mask, 0));
    ExpectNear3(direction, Vector4{0, 1, 0, 0}, 1e-6, "direction");
    ExpectNear3(sp, Vector4{1, 0.5f, 1, 0}, 1e-6, "sphere point");
    ExpectNear3(tp, Vector4{1, 0, 1, 0}, 1e-6, "triangle point");
}

TEST(SphereTriangle, OverlapIsStrictAtTheNearestVertexAndInclusiveAtTheFace)
{
    // The triangle A (0,0,0), B (0,0,1), C (1,0,0); a centre at (-3, 0, -4) is 5 from A, in A's
    // region.
    const Vector4 a{0, 0, 0, 0}, b{0, 0, 1, 0}, c{1, 0, 0, 0};
    // At radius 5, rr and the squared distance to A are both 25; the strict comparison leaves A
    // outside, so A's region separates. At radius 5.01, rr is 25.1 and A is inside. In the last
    // case the plane is 0.5 away, equal to the radius, so the miss has to come from the diagonal's
    // edge test.
    struct OverlapCase
    {
        Vector4 sphere;
        bool touches;
    } cases[] = {
        {{-3, 0, -4, 5}, false},      // surface exactly through A
        {{-3, 0, -4, 5.01f}, true},   // a little larger
        {{0.25f, 1, 0.25f, 1}, true}, // tangent to the face inside the outline
        {{0.25f, 1, 0.25f, 0.99f}, false}, {{0.5f, 0, -2, 1.99f}, false}, // beyond CA by 2
        {{0.5f, 0, -2, 2.01f}, true},      {{2, 0.5f, 2, 0.5f}, false},   // beyond the diagonal
    };
    for (const OverlapCase& oc : cases)
    {
        SCOPED_TRACE(oc.sphere.w);
        // The same triangle fills the four lanes, so the mask has to be all set or all clear.
        const __m128 m = SphereTriangle4::OverlapTriangles(oc.sphere, a, b, c, a, b, c, a, b, c, a, b, c);
        EXPECT_EQ(_mm_movemask_ps(m), oc.touches ? 0xF : 0);
    }
    // Lanes stand alone.
    const Vector4 fa{100, 100, 100, 0}, fb{100, 100, 101, 0}, fc{101, 100, 100, 0};
    const __m128 m = SphereTriangle4::OverlapTriangles(Vector4{0.25f, 0.5f, 0.25f, 1}, a, b, c, fa, fb, fc, a,
                                                       b, c, fa, fb, fc);
    // Bit k stands for lane k: the near triangle sits in lanes 0 and 2, the far one in 1 and 3.
    EXPECT_EQ(_mm_movemask_ps(m), 0x5);
}
// A (0, 0, 0), B (1, 0, 0), C (0, 1, 0), face normal +z, every edge limit -1, in lane 0; lane 1
// holds the same triangle but is empty.
TEST(SphereTriangle, FaceNormalFormHasNoSideTest)
{
    const Vector4 tri[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    TriangleBatch4 batch;
    std::memset(&batch, 0, sizeof batch);
    // Lanes 1 to 3 differ from lane 0 only in presence, so any touch they report would come from
    // ignoring it.
    for (int k = 0; k < 4; ++k)
        PutLane(batch, k, tri, {-1, -1, -1}, k == 0);
    // touches is for CollideWithFaceNormal and plainTouches for Collide. Behind the face and
    // inside the outline both miss, as the cosine is -1 with no edge crossed. At BC from behind,
    // the offset to the triangle is (-0.1, -0.1, 0.05), of length 0.15, and only the form without
    // the height test accepts it. At height 0.0005 that same test again makes the difference.
    struct FaceCase
    {
        const char* name;
        Vector4 sphere;
        bool touches, plainTouches;
        Vector4 dir, spherePoint, trianglePoint;
    } cases[] = {
        {"in front",
         {0.2f, 0.2f, 0.5f, 1},
         true,
         true,
         {0, 0, -1, 0},
         {0.2f, 0.2f, -0.5f, 0},
         {0.2f, 0.2f, 0, 0}},
        {"behind, inside the outline",
         {0.2f, 0.2f, -0.5f, 1},
         false,
         false,
         {0, 0, 1, 0},
         {0.2f, 0.2f, 0.5f, 0},
         {0.2f, 0.2f, 0, 0}},
        // Closest to (0.5, 0.5, 0) on BC, 0.15 away; cos = -1/3, allowed by the limit -1.
        {"edge BC from behind",
         {0.6f, 0.6f, -0.05f, 0.3f},
         true,
         false,
         {-0.66666667f, -0.66666667f, 0.33333333f, 0},
         {0.4f, 0.4f, 0.05f, 0},
         {0.5f, 0.5f, 0, 0}},
        {"0.0005 in front",
         {0.2f, 0.2f, 0.0005f, 0.1f},
         true,
         false,
         {0, 0, -1, 0},
         {0.2f, 0.2f, -0.0995f, 0},
         {0.2f, 0.2f, 0, 0}},
    };
    for (const FaceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector4 out[16], plain[16];
        Vector4* const outputs[16] = {&out[0],  &out[1],  &out[2],  &out[3], &out[4],  &out[5],
                                      &out[6],  &out[7],  &out[8],  &out[9], &out[10], &out[11],
                                      &out[12], &out[13], &out[14], &out[15]};
        Vector4* const plainOutputs[16] = {
            &plain[0], &plain[1], &plain[2],  &plain[3],  &plain[4],  &plain[5],  &plain[6],  &plain[7],
            &plain[8], &plain[9], &plain[10], &plain[11], &plain[12], &plain[13], &plain[14], &plain[15]};
        Vector4 mask, plainMask;
        // Both forms get the same sphere, batch and zero margin, so a difference in lane 0 comes
        // from the height test alone.
        SphereTriangle4::CollideWithFaceNormal(mask, c.sphere, batch, Vector4{0, 0, 0, 0}, outputs);
        SphereTriangle4::Collide(plainMask, c.sphere, batch, Vector4{0, 0, 0, 0}, plainOutputs);
        EXPECT_EQ(Lane(mask, 0), c.touches);
        EXPECT_EQ(Lane(plainMask, 0), c.plainTouches);
        for (int k = 1; k < 4; ++k)
            EXPECT_FALSE(Lane(mask, k));
        ExpectNear3(out[0], c.dir, 1e-3, "direction");
        // The face normal stays +z even for centres behind the plane, since it depends on the
        // vertex order and not on the sphere.
        ExpectNear3(out[1], Vector4{0, 0, 1, 0}, 1e-6, "face normal");
        ExpectNear3(out[2], c.spherePoint, 1e-3, "sphere point");
        ExpectNear3(out[3], c.trianglePoint, 1e-6, "triangle point");
    }
}
} // namespace sphere_triangle_test
