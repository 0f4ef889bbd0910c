#include "collision/primitives/axis_candidates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "collision/primitives/capsule_shape.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

const Vector4 kZero = {0, 0, 0, 0};
const float kTol = 1e-5f;

bool BitsEqual(const Vector4& a, const Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

BoxFeatures UnitBox(const Vector4& centre = kZero)
{
    BoxFeatures box;
    box.Build(centre, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(1));
    return box;
}

// A best axis whose bits show any write: a NaN payload in x.
Vector4 Marked(float w)
{
    Vector4 v = {0, 0, 1, w};
    const uint32_t payload = 0x7FC01234u;
    std::memcpy(&v.x, &payload, 4);
    return v;
}

TEST(AxisAdmission, ToleranceBandsAreStrict)
{
    Vector4 out, lower, upper;
    const Vector4 x = {1, 0, 0, 0};
    struct Case
    {
        float dot;
        bool admitted, lower, upper;
    };
    const Case cases[] = {
        {0, true, true, true},      {-kTol, false, false, true}, {-0.9e-5f, true, true, true},
        {2e-5f, true, true, false}, {kTol, true, true, false},   {-1, false, false, true},
    };
    for (const Case& c : cases)
    {
        const Vector4 v = {c.dot, 5, -7, 0};
        EXPECT_TRUE(MaskIs(DirectionAdmitted(out, x, v), c.admitted, c.admitted, c.admitted, c.admitted))
            << c.dot;
        DirectionWithinBand(x, v, lower, upper);
        EXPECT_TRUE(MaskIs(lower, c.lower, c.lower, c.lower, c.lower)) << c.dot;
        EXPECT_TRUE(MaskIs(upper, c.upper, c.upper, c.upper, c.upper)) << c.dot;
    }
    // Two directions: both must pass; the forms with the unread slot agree.
    const Vector4 y = {0, 1, 0, 0};
    const Vector4 v = {0, -1, 0, 0};
    EXPECT_TRUE(MaskIs(TwoDirectionsAdmitted(out, x, x, v), true, true, true, true));
    EXPECT_TRUE(MaskIs(TwoDirectionsAdmitted(out, x, y, v), false, false, false, false));
    EXPECT_TRUE(MaskIs(TwoDirectionsAdmitted(out, {kNaN, 0, 0, 0}, x, y, v), false, false, false, false));
    TwoDirectionsWithinBand(x, y, v, lower, upper);
    EXPECT_TRUE(MaskIs(lower, false, false, false, false));
    EXPECT_TRUE(MaskIs(upper, true, true, true, true));
    TwoDirectionsWithinBand(kZero, x, x, {2e-5f, 0, 0, 0}, lower, upper);
    EXPECT_TRUE(MaskIs(lower, true, true, true, true));
    EXPECT_TRUE(MaskIs(upper, false, false, false, false));
}

TEST(AxisAdmission, CornersAndDirectionLists)
{
    Vector4 out;
    const BoxFeatures box = UnitBox();
    // At corner 7 the edges leave along -x, -y and -z.
    box.CornerAdmitsDirection(out, 7, {-1, -1, -1, 0});
    EXPECT_TRUE(MaskIs(out, true, true, true, true));
    box.CornerAdmitsDirection(out, 7, {1, 0, 0, 0});
    EXPECT_TRUE(MaskIs(out, false, false, false, false));
    // Corner 1 (+x only): +y and +z leave it, so (-0.5, 1, 1) is admitted and (0, -1, 0) not.
    box.CornerAdmitsDirection(out, 1, {-0.5f, 1, 1, 0});
    EXPECT_TRUE(MaskIs(out, true, true, true, true));
    box.CornerAdmitsDirection(out, 1, {0, -1, 0, 0});
    EXPECT_TRUE(MaskIs(out, false, false, false, false));

    // Triangle corner 0 = A: -E0 (towards C) and E1 (towards B).
    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0});
    triangle.CornerAdmitsDirection(out, 0, {1, 1, 0, 0});
    EXPECT_TRUE(MaskIs(out, true, true, true, true));
    triangle.CornerAdmitsDirection(out, 0, {-1, 0.5f, 0, 0});
    EXPECT_TRUE(MaskIs(out, false, false, false, false));
    triangle.CornerAdmitsDirection(out, 0, {0.5f, -1, 0, 0});
    EXPECT_TRUE(MaskIs(out, false, false, false, false));

    // Lists are read three at a time from an all-true start, at least once.
    const Vector4 up = {0, 1, 0, 0}, down = {0, -1, 0, 0};
    const Vector4 v = {0, 1, 0, 0};
    const Vector4 list[6] = {up, up, down, up, up, down};
    EXPECT_TRUE(MaskIs(DirectionListAdmits(out, 2, list, v), false, false, false, false)); // entry 2 is read
    EXPECT_TRUE(MaskIs(DirectionListAdmits(out, 0, list + 3, {0, 1, 0, 0}), false, false, false, false));
    const Vector4 good[6] = {up, up, up, up, up, down};
    EXPECT_TRUE(MaskIs(DirectionListAdmits(out, 3, good, v), true, true, true, true));
    EXPECT_TRUE(MaskIs(DirectionListAdmits(out, 4, good, v), false, false, false, false)); // reads 3 to 5
    EXPECT_TRUE(MaskIs(DirectionListAdmits(out, 0, good, v), true, true, true, true));
}

TEST(AxisUpdate, AgainstAPoint)
{
    const Vector4 q = kZero;
    // A point: along +z it lies 2 beyond q, along -z -2.
    Vector4 best = {1, 0, 0, -kMax};
    AxisUpdateVsPoint({0, 0, 2, 0}, {0, 0, 1, 0}, q, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, 2));
    best = {1, 0, 0, -kMax};
    PointFeatures point{{0, 0, 2, 0}};
    point.AxisUpdateVsPoint({0, 0, -1, 0}, q, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, -1, -2));

    struct Case
    {
        const char* name;
        Vector4 d;
        float sep;
    };
    // Segment from (1, 0, 0) to (3, 0, 4): its lowest value along d, minus d.q with q = (0, 0, 1).
    SegmentFeatures segment;
    segment.SetFromEndPoints({1, 0, 0, 0}, {3, 0, 4, 0});
    const Vector4 q1 = {0, 0, 1, 0};
    const Case segmentCases[] = {
        {"+x", {1, 0, 0, 0}, 1}, {"-x", {-1, 0, 0, 0}, -3}, {"+z", {0, 0, 1, 0}, -1}};
    for (const Case& c : segmentCases)
    {
        best = {1, 0, 0, -kMax};
        AxisUpdateSegmentVsPoint(segment, c.d, q1, best);
        EXPECT_TRUE(LanesEqual(best, c.d.x, c.d.y, c.d.z, c.sep)) << c.name;
        best = {1, 0, 0, -kMax};
        segment.AxisUpdateSegmentVsPoint(c.d, q1, best);
        EXPECT_TRUE(LanesEqual(best, c.d.x, c.d.y, c.d.z, c.sep)) << c.name;
    }
    // Triangle (0,0,0), (4,0,0), (0,2,3).
    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {4, 0, 0, 0}, {0, 2, 3, 0});
    const Case triangleCases[] = {
        {"+x", {1, 0, 0, 0}, 0}, {"-x", {-1, 0, 0, 0}, -4}, {"-z", {0, 0, -1, 0}, -2}};
    for (const Case& c : triangleCases)
    {
        best = {1, 0, 0, -kMax};
        triangle.AxisUpdateTriangleVsPoint(c.d, q1, best);
        EXPECT_TRUE(LanesEqual(best, c.d.x, c.d.y, c.d.z, c.sep)) << c.name;
    }
    // The box [1, 3]^3: lowest corner along d.
    const BoxFeatures box = UnitBox({2, 2, 2, 0});
    const Case boxCases[] = {{"+x", {1, 0, 0, 0}, 1}, {"-y", {0, -1, 0, 0}, -3}, {"+z", {0, 0, 1, 0}, 0}};
    for (const Case& c : boxCases)
    {
        best = {1, 0, 0, -kMax};
        AxisUpdateBoxVsPoint(box, c.d, q1, best);
        EXPECT_TRUE(LanesEqual(best, c.d.x, c.d.y, c.d.z, c.sep)) << c.name;
        best = {1, 0, 0, -kMax};
        box.AxisUpdateBoxVsPoint(c.d, q1, best);
        EXPECT_TRUE(LanesEqual(best, c.d.x, c.d.y, c.d.z, c.sep)) << c.name;
    }
    // Cylinder at (1, 2, 3) along z, half-height 2, radius 0.5.
    CapsuleShape cylinder = {{1, 2, 3, 0}, {0, 0, 1, 0}, Splat(2), Splat(0.5f)};
    best = {1, 0, 0, -kMax};
    cylinder.AxisUpdateCylinderVsPoint({0, 0, 1, 0}, q1, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, 3 - 2 - 1));
    best = {1, 0, 0, -kMax};
    cylinder.AxisUpdateCylinderVsPoint({1, 0, 0, 0}, q1, best);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, 1 - 0.5f - 0));
    // Lane by lane: a cylinder of radius 0.5 in lane x and 1.5 elsewhere.
    cylinder.radius = {0.5f, 1.5f, 1.5f, 1.5f};
    best = {1, 0, 0, -kMax};
    cylinder.AxisUpdateCylinderVsPoint({1, 0, 0, 0}, q1, best);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -0.5f));
}

TEST(AxisUpdate, StrictAndBranchFree)
{
    // An equal separation leaves every bit; the first admitted candidate beats the seed.
    Vector4 best = Marked(2);
    const Vector4 saved = best;
    AxisUpdateVsPoint({0, 0, 2, 0}, {0, 0, 1, 0}, kZero, best);
    EXPECT_TRUE(BitsEqual(best, saved));
    best = Marked(-kMax);
    AxisUpdateWithSeparation({0, 1, 0, 0}, {0, -1e30f, 0, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 1, 0, -1e30f));

    // With a given separation, each form admits by its vertex.
    SegmentFeatures segment;
    segment.SetFromEndPoints({0, 0, 0, 0}, {1, 0, 0, 0});
    const Vector4 w = {0, 0, 3, 0};
    best = Marked(-kMax);
    AxisUpdateAtSegmentEnd(segment, {-1, 0, 0, 0}, 0, w, best); // end 0 leaves along +x
    EXPECT_EQ(best.w, -kMax);
    AxisUpdateAtSegmentEnd(segment, {0, 0, 1, 0}, 0, w, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, 3));
    const BoxFeatures box = UnitBox();
    best = Marked(-kMax);
    AxisUpdateAtBoxCorner(box, {1, 0, 0, 0}, 7, {2, 0, 0, 0}, best);
    EXPECT_EQ(best.w, -kMax);
    AxisUpdateAtBoxCorner(box, {-1, 0, 0, 0}, 7, {-2, 0, 0, 0}, best);
    EXPECT_TRUE(LanesEqual(best, -1, 0, 0, 2));
    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0});
    best = Marked(-kMax);
    AxisUpdateAtTriangleCorner(triangle, {-1, 0, 0, 0}, 0, w, best);
    EXPECT_EQ(best.w, -kMax);
    AxisUpdateAtTriangleCorner(triangle, {0, 0, 1, 0}, 0, w, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, 3));
}

// ---- edge candidates ------------------------------------------------------------------------------

const Vector4 kAlongZ = {0, 0, 1, 0};
const Vector4 kNoSide = {0, 0, 0, 0};

TEST(EdgeCandidates, EdgeAgainstAVertex)
{
    Vector4 best = Marked(-kMax);
    // A vertex at Q or on the edge's line gives nothing.
    EXPECT_FALSE(EdgeVertexAxisPoint(kAlongZ, kNoSide, kNoSide, kZero, Splat(0), best));
    EXPECT_FALSE(EdgeVertexAxisPoint(kAlongZ, kNoSide, kNoSide, {0, 0, 5, 0}, Splat(0), best));
    EXPECT_EQ(best.w, -kMax);
    // A point at distance r gives about 0.
    EXPECT_TRUE(EdgeVertexAxisPoint(kAlongZ, kNoSide, kNoSide, {3, 4, 7, 0}, Splat(5), best));
    EXPECT_NEAR(best.w, 0.0f, 1e-6f);
    EXPECT_NEAR(best.x, 0.6f, 1e-6f);
    EXPECT_NEAR(best.y, 0.8f, 1e-6f);

    // The edge side test uses 0 - a: leaning along s by exactly the tolerance is rejected.
    const Vector4 d = {0, 1, 0, 0};
    Vector4 probe = Marked(-kMax);
    ASSERT_TRUE(EdgeVertexAxisPoint(kAlongZ, kNoSide, kNoSide, d, Splat(0), probe));
    ASSERT_EQ(probe.y, 1.0f) << "the axis must come out exact for the band test";
    struct Side
    {
        float y;
        bool admitted;
    };
    const Side sides[] = {{kTol, false}, {0.9e-5f, true}, {-1, true}, {1, false}};
    for (const Side& s : sides)
    {
        best = Marked(-kMax);
        EXPECT_EQ(EdgeVertexAxisPoint(kAlongZ, {0, s.y, 0, 0}, kNoSide, d, Splat(0), best), s.admitted)
            << s.y;
        EXPECT_EQ(best.w == -kMax, !s.admitted) << s.y;
        best = Marked(-kMax);
        EXPECT_EQ(EdgeVertexAxisPoint(kAlongZ, kNoSide, {0, s.y, 0, 0}, d, Splat(0), best), s.admitted)
            << s.y;
    }
    // Admitted but not better still returns true and writes nothing.
    best = Marked(100);
    const Vector4 saved = best;
    EXPECT_TRUE(EdgeVertexAxisPoint(kAlongZ, kNoSide, kNoSide, d, Splat(0), best));
    EXPECT_TRUE(BitsEqual(best, saved));

    // Vertex constraints: the segment end, triangle corner and box corner must admit the axis.
    SegmentFeatures segment;
    segment.SetFromEndPoints({0, 1, 0, 0}, {0, 0.5f, 0, 0}); // end 0 leaves along -y
    best = Marked(-kMax);
    EXPECT_FALSE(EdgeVertexAxisSegmentEnd(segment, kAlongZ, kNoSide, kNoSide, 0, d, Splat(0), best));
    EXPECT_TRUE(EdgeVertexAxisSegmentEnd(segment, kAlongZ, kNoSide, kNoSide, 1, d, Splat(0), best));
    // Box [1, 3] x [1, 3] x [-1, 1]: corner 0 leaves along +x, +y, +z and admits the axis
    // (1, 1, 0)/sqrt(2) towards it; corner 2 leaves along -y and rejects (1, 3, 0)/sqrt(10).
    const BoxFeatures box = UnitBox({2, 2, 0, 0});
    best = Marked(-kMax);
    EXPECT_TRUE(EdgeVertexAxisBoxCorner(box, kAlongZ, kNoSide, kNoSide, 0, {1, 1, -1, 0}, Splat(0), best));
    EXPECT_NEAR(best.w, std::sqrt(2.0f), 1e-6f);
    EXPECT_FALSE(EdgeVertexAxisBoxCorner(box, kAlongZ, kNoSide, kNoSide, 2, {1, 3, -1, 0}, Splat(0), best));
    TriangleFeatures triangle;
    triangle.Build({0, 1, 0, 0}, {1, 2, 0, 0}, {-1, 2, 0, 0});
    best = Marked(-kMax);
    EXPECT_TRUE(EdgeVertexAxisTriangleCorner(triangle, kAlongZ, kNoSide, kNoSide, 0, d, Splat(0), best));
    EXPECT_FALSE(
        EdgeVertexAxisTriangleCorner(triangle, kAlongZ, kNoSide, kNoSide, 1, {1, 2, 0, 0}, Splat(0), best));
}

TEST(EdgeCandidates, EdgeAgainstAnEdge)
{
    const Vector4 x = {1, 0, 0, 0};
    const Vector4 d = {0, 0, 3, 0};
    // z edge against an x edge 3 above: n = z x x = +y... the two are perpendicular, n = (0, 1, 0).
    const Vector4 u = {0, 1, 0, 0};
    // u = y, e = x: n = y x x = -z; with no directions both signs pass and the sign follows the
    // best axis; a dot of exactly 0 keeps plus.
    Vector4 best = {1, 0, 0, -kMax};
    EdgeEdgeAxisNoConstraints(u, kNoSide, kNoSide, x, kNoSide, kNoSide, d, Splat(0), best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, -1, -3)); // best was (1, 0, 0): dot 0, plus sign
    best = {0, 0, 1, -kMax};
    EdgeEdgeAxisNoConstraints(u, kNoSide, kNoSide, x, kNoSide, kNoSide, d, Splat(0), best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, 3)); // best along +z: minus sign
    best = {0, 0, -1, -kMax};
    EdgeEdgeAxisNoConstraints(u, kNoSide, kNoSide, x, kNoSide, kNoSide, d, Splat(1), best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, -1, -4));
    // Parallel edges give nothing, whatever the separation.
    best = Marked(-kMax);
    EdgeEdgeAxis(x, kNoSide, kNoSide, x, kNoSide, kNoSide, {0, 100, 0, 0}, Splat(0), best);
    EXPECT_EQ(best.w, -kMax);

    // Constraints pick the sign: a target constraint along +z admits only n = +z (minus sign
    // here), an edge side along +z only n = -z.
    const Vector4 up = {0, 0, 1, 0};
    struct Case
    {
        const char* name;
        Vector4& (*form)(const Vector4&, const Vector4&, const Vector4&, const Vector4&, const Vector4&,
                         const Vector4&, const Vector4&, const Vector4&, Vector4&);
        Vector4 s1, s2, t1, t2;
        float wantZ; // 0: no candidate
    };
    const Vector4 bad = {0, 0, 0, 0};
    const Vector4 down = {0, 0, -1, 0};
    const Case cases[] = {
        {"target up", EdgeEdgeAxis, bad, bad, up, bad, 1},
        {"side up", EdgeEdgeAxis, up, bad, bad, bad, -1},
        {"side and target up: neither sign", EdgeEdgeAxis, up, bad, up, bad, 0},
        {"no sides ignores s1", EdgeEdgeAxisNoSides, up, up, up, bad, 1},
        {"one side ignores s2", EdgeEdgeAxisOneSide, bad, up, up, bad, 1},
        {"one side reads s1", EdgeEdgeAxisOneSide, up, bad, up, bad, 0},
        {"one constraint ignores t2", EdgeEdgeAxisOneConstraint, bad, bad, up, down, 1},
        {"two constraints read t2", EdgeEdgeAxis, bad, bad, up, down, 0},
        {"no constraints ignore both", EdgeEdgeAxisNoConstraints, up, bad, down, down, -1},
    };
    for (const Case& c : cases)
    {
        best = {0, 0, 0, -kMax};
        c.form(u, c.s1, c.s2, x, c.t1, c.t2, d, Splat(0), best);
        if (c.wantZ == 0)
            EXPECT_EQ(best.w, -kMax) << c.name;
        else
            EXPECT_TRUE(LanesEqual(best, 0, 0, c.wantZ, 3 * c.wantZ)) << c.name;
    }
}

TEST(EdgeCandidates, RecordEdgeForms)
{
    const Vector4 u = {0, 0, 1, 0};
    // Triangle corner 0 at the origin with E0 = unit(A - C) and E1 = unit(B - A).
    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0});
    // -E0 = +y constrained by E1 = +x, then E1 = +x constrained by -E0 = +y; d = (2, 2, 0).
    Vector4 best = {0, 0, 0, -kMax};
    triangle.CornerEdgeAxes(u, kNoSide, kNoSide, 0, {-2, -2, 0, 0}, best);
    // u x (+y) = -x: admitted when +x . n > -1e-5 or below: plus needs E1.(-x) > -tol: no; minus
    // needs E1.(-x) < tol: yes, so n = +x with separation -2; then u x (+x) = +y, plus needs
    // (+y).(+y) > -tol: yes, minus needs it < tol: no, so n = +y, separation -2: equal, not taken.
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -2));

    // Segment: the direction leaving end 0 only, no constraints, no radius.
    SegmentFeatures segment;
    segment.SetFromEndPoints({0, 0, 0, 0}, {1, 0, 0, 0});
    best = {0, 0, 0, -kMax};
    segment.EdgeEdgeAxis(u, kNoSide, kNoSide, 0, {0, 4, 0, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 1, 0, 4));

    // Box corner 0: leaving +x, +y, +z; the z edge is parallel to u and gives nothing.
    const BoxFeatures box = UnitBox();
    best = {0, 0, 0, -kMax};
    box.CornerEdgeAxes(u, kNoSide, kNoSide, 0, {3, 0, 0, 0}, best);
    // u x (+x) = +y (constrained by +y, +z: plus needs both > -tol: yes), separation 0; u x (+y)
    // = -x, plus needs (+x).(-x) > -tol: no; minus: yes, so n = +x with separation 3.
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, 3));
}

TEST(EdgeCandidates, EdgeAgainstWholeShapes)
{
    const Vector4 u = {0, 0, 1, 0};
    const Vector4 q = {0, 0, 0, 0};
    // Point: the edge against P only.
    PointFeatures point{{3, 4, 1, 0}};
    Vector4 best = {0, 0, 0, -kMax};
    point.SeparatingAxisEdgePoint(u, q, kNoSide, kNoSide, Splat(0), best);
    EXPECT_NEAR(best.w, 5.0f, 1e-6f);

    // Segment from (2, -1, 5) to (2, 1, 5): each end's axis leans back along the segment, so only
    // the segment's edge is admitted: n = u x y = -x, both signs pass, and the hint (1, 0, 0)
    // turns it round to +x, separation 2 less the radius.
    SegmentFeatures segment;
    segment.SetFromEndPoints({2, -1, 5, 0}, {2, 1, 5, 0});
    best = {1, 0, 0, -kMax};
    segment.SeparatingAxisEdgeSegment(u, q, kNoSide, kNoSide, Splat(0.5f), best);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, 1.5f));

    // Box [2, 4] x [-1, 1] x [-1, 1] against the z axis: corners give at most the distance from
    // the line to the near face's corners, the y edges of the near face exactly 2 along +x.
    const BoxFeatures box = UnitBox({3, 0, 0, 0});
    Vector4 member = {0, 0, 0, -kMax}, driver = member;
    box.SeparatingAxisEdgeBox(u, q, kNoSide, kNoSide, Splat(0), member);
    SeparatingAxisEdgeBox(box, u, q, kNoSide, kNoSide, Splat(0), driver);
    EXPECT_TRUE(BitsEqual(member, driver));
    EXPECT_NEAR(member.w, 2.0f, 1e-6f);

    // Triangle in the plane x = 2: its corners' axes across the line are admitted only when both
    // corner edges lean away; E0 (A, E1), E1 (B, E2) and E2 (B, E0) follow.
    TriangleFeatures triangle;
    triangle.Build({2, 0, -1, 0}, {2, 0, 1, 0}, {3, 1, 0, 0});
    best = {0, 0, 0, -kMax};
    triangle.SeparatingAxisEdgeTriangle(u, q, kNoSide, kNoSide, Splat(0), best);
    EXPECT_NEAR(best.w, 2.0f, 1e-6f);
    EXPECT_NEAR(best.x, 1.0f, 1e-6f);
}

TEST(EdgeCandidates, BoxDriversAgreeBitForBit)
{
    std::mt19937 random(60);
    std::uniform_real_distribution<float> coordinate(-3, 3), extent(0.1f, 2);
    auto unit = [&]()
    {
        for (;;)
        {
            const Vector4 v = {coordinate(random), coordinate(random), coordinate(random), 0};
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (length > 0.1f)
                return Vector4{v.x / length, v.y / length, v.z / length, 0};
        }
    };
    int raised = 0;
    for (int trial = 0; trial < 500; ++trial)
    {
        const Vector4 ax = unit();
        Vector4 ay = unit();
        // Gram-Schmidt for a right-handed frame.
        const float k = ax.x * ay.x + ax.y * ay.y + ax.z * ay.z;
        ay = {ay.x - k * ax.x, ay.y - k * ax.y, ay.z - k * ax.z, 0};
        const float ly = std::sqrt(ay.x * ay.x + ay.y * ay.y + ay.z * ay.z);
        if (ly < 0.1f)
            continue;
        ay = {ay.x / ly, ay.y / ly, ay.z / ly, 0};
        const Vector4 az = {ax.y * ay.z - ax.z * ay.y, ax.z * ay.x - ax.x * ay.z, ax.x * ay.y - ax.y * ay.x,
                            0};
        BoxFeatures box;
        box.Build({coordinate(random), coordinate(random), coordinate(random), 0}, ax, ay, az,
                  Splat(extent(random)), Splat(extent(random)), Splat(extent(random)));
        const Vector4 u = unit();
        const Vector4 q = {coordinate(random), coordinate(random), coordinate(random), 0};
        // Sides across the edge, or none, as a hull edge or a capsule gives them.
        const Vector4 s1 = trial % 3 == 0 ? kNoSide : unit();
        const Vector4 s2 = trial % 3 == 0 ? kNoSide : unit();
        const Vector4 r = Splat(trial % 2 ? 0.0f : extent(random));
        const Vector4 hint = unit();
        Vector4 member = {hint.x, hint.y, hint.z, trial % 4 == 0 ? 0.5f : -kMax};
        Vector4 driver = member;
        box.SeparatingAxisEdgeBox(u, q, s1, s2, r, member);
        SeparatingAxisEdgeBox(box, u, q, s1, s2, r, driver);
        EXPECT_TRUE(BitsEqual(member, driver)) << "trial " << trial;
        raised += member.w != -kMax;
    }
    EXPECT_GT(raised, 100);
}
} // namespace
