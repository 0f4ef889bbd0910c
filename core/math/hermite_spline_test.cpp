/*
 * Checks the Hermite coefficients, chord lengths, segment cache and distance-based path evaluation
 * against values worked out by hand. Two fixtures own the point and table arrays and lend them to
 * a spline through raw pointers, filling them with marker values so that a test can tell written
 * fields from untouched ones. Many cases use straight segments whose tangents equal the chord,
 * because these run at constant speed and make lengths and parameters easy to predict.
 */
#include "core/math/hermite_spline.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
// The default tolerance of zero demands equal values; w is not compared.
void ExpectVector(const Vector4& v, float x, float y, float z, float tolerance = 0.0f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Points along a curve in the plane with hand-picked tangents.
struct SplineFixture : ::testing::Test
{
    // The spline points into these vectors, so they must not be resized after Build.
    std::vector<SplineControlPoint> points;
    std::vector<float> table;
    Spline spline;

    // The length 123 and the table value -7 are markers that no measurement here produces, so a
    // leftover one shows that nothing was written.
    void Build(std::initializer_list<std::pair<Vector4, Vector4>> positionsAndTangents, int32_t samples)
    {
        points.clear();
        for (const auto& [p, t] : positionsAndTangents)
            points.push_back(SplineControlPoint{p, t, 123.0f, {1, 2, 3}});
        table.assign(static_cast<size_t>(samples), -7.0f);
        spline.points = points.data();
        spline.pointCount = static_cast<int32_t>(points.size());
        spline.lengthTable = table.data();
        spline.samplesPerSegment = samples;
    }
};
} // namespace

TEST(HermiteSegment, CoefficientsAreTheBasisTimesTheGeometry)
{
    // The inputs are small binary fractions, so the coefficients come out without rounding and can
    // be compared exactly. For x, C0 is 2 + 8 + 0.25 + 3 = 13.25.
    const Vector4 p0{1, 2, 3, 0}, p1{-4, 5, 0.5f, 0}, t0{0.25f, -1, 2, 0}, t1{3, 0, -2, 0};
    CubicCurve c;
    Spline::BuildHermiteSegment(c, p0, p1, t0, t1);
    // C0 = 2p0 - 2p1 + t0 + t1, C1 = -3p0 + 3p1 - 2t0 - t1, C2 = t0, C3 = p0.
    ExpectVector(c.c0, 2 * 1 + 8 + 0.25f + 3, 4 - 10 - 1 + 0, 6 - 1 + 2 - 2);
    ExpectVector(c.c1, -3 - 12 - 0.5f - 3, -6 + 15 + 2 - 0, -9 + 1.5f - 4 + 2);
    ExpectVector(c.c2, 0.25f, -1, 2);
    ExpectVector(c.c3, 1, 2, 3);

    // The ends and their slopes are the Hermite conditions.
    Vector4 p;
    c.Evaluate(p, Vector4Splat(0.0f));
    ExpectVector(p, 1, 2, 3);
    c.Evaluate(p, Vector4Splat(1.0f));
    ExpectVector(p, -4, 5, 0.5f, 1e-6f);

    HermiteSegment s;
    Spline::BuildHermiteSegment(s, p0, p1, t0, t1);
    EXPECT_EQ(std::memcmp(&s.curve, &c, sizeof(c)), 0) << "the position rows are the same";
    ExpectVector(s.derivative.c0, 0, 0, 0);
    // Ties the two basis matrices together: differentiating C0 t^3 + C1 t^2 gives 3 C0 t^2 + 2 C1
    // t.
    ExpectVector(s.derivative.c1, 3 * c.c0.x, 3 * c.c0.y, 3 * c.c0.z, 1e-5f);
    ExpectVector(s.derivative.c2, 2 * c.c1.x, 2 * c.c1.y, 2 * c.c1.z, 1e-5f);
    ExpectVector(s.derivative.c3, 0.25f, -1, 2);
    Vector4 d;
    s.derivative.Evaluate(d, Vector4Splat(1.0f));
    ExpectVector(d, 3, 0, -2, 1e-5f); // the slope at the end is t1
}

TEST(HermiteSegment, BasisRows)
{
    const KoMathVPU::Matrix44& h = KoMathVPU::HermiteBasisMatrix();
    const float expected[4][4] = {{2, -2, 1, 1}, {-3, 3, -2, -1}, {0, 0, 1, 0}, {1, 0, 0, 0}};
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(h.rows[r].x, expected[r][0]);
        EXPECT_EQ(h.rows[r].y, expected[r][1]);
        EXPECT_EQ(h.rows[r].z, expected[r][2]);
        EXPECT_EQ(h.rows[r].w, expected[r][3]);
    }
    // Both calls must return the same static object, not an equal copy.
    EXPECT_EQ(&h, &KoMathVPU::HermiteBasisMatrix());
}

TEST(ChordLength, StraightUnitSegmentIsExactlyOneForAnyN)
{
    CubicCurve c;
    // With both tangents equal to the chord, the t^3 and t^2 terms cancel (-2 + 1 + 1 and 3 - 2 -
    // 1), leaving p(t) = t along x.
    Spline::BuildHermiteSegment(c, Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}, Vector4{1, 0, 0, 0},
                                Vector4{1, 0, 0, 0});
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        Vector4 p;
        c.Evaluate(p, Vector4Splat(t));
        ExpectVector(p, t, 0, 0);
    }
    // Exact equality holds even for n = 3 or 7: neighbouring samples subtract without rounding, so
    // after k chords the running sum is the sample k / n itself.
    for (int32_t n : {1, 2, 3, 7, 10, 64, 1000})
        EXPECT_EQ(ChordLength(c, n), 1.0f) << n;
    EXPECT_EQ(ChordLength(c, 0), 0.0f);
    EXPECT_EQ(ChordLength(c, -5), 0.0f);
}

TEST(ChordLength, ApproachesTheArcFromBelow)
{
    // A quarter circle of radius 1 with tangent length 1.65: arc about pi/2.
    CubicCurve c;
    // Each tangent is perpendicular to the radius at its end, so the cubic leaves and arrives
    // along the circle.
    Spline::BuildHermiteSegment(c, Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 1.65f, 0, 0},
                                Vector4{-1.65f, 0, 0, 0});
    const float coarse = ChordLength(c, 1), medium = ChordLength(c, 8), fine = ChordLength(c, 256);
    EXPECT_NEAR(coarse, std::sqrt(2.0f), 1e-6f); // N = 1 is the straight distance
    EXPECT_LT(coarse, medium);
    // The 8 sample intervals are each split into 32 by the 256, so the finer sum passes through
    // the same points and can only be longer, apart from rounding.
    EXPECT_LE(medium, fine);
    EXPECT_NEAR(fine, 1.5708f, 0.01f);
}

TEST_F(SplineFixture, ComputeLengthsMeasuresEverySegment)
{
    // One sample per segment reduces each length to the straight distance between its points,
    // whatever the tangents: 1, 2 and sqrt(9 + 16) = 5, in total 8.
    Build({{Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}},
           {Vector4{1, 0, 0, 0}, Vector4{1, 0, 0, 0}},
           {Vector4{1, 2, 0, 0}, Vector4{0, 2, 0, 0}},
           {Vector4{4, 6, 0, 0}, Vector4{1, 1, 0, 0}}},
          1);
    spline.ComputeLengths();
    EXPECT_EQ(points[0].segmentLength, 1.0f);
    EXPECT_FLOAT_EQ(points[1].segmentLength, 2.0f);
    EXPECT_FLOAT_EQ(points[2].segmentLength, 5.0f);
    EXPECT_EQ(points[3].segmentLength, -1.0f);
    EXPECT_FLOAT_EQ(spline.totalLength, 8.0f);
    EXPECT_EQ(points[0].owner[2], 3u) << "the owner's words are not touched";

    spline.ComputeLengths(); // the total starts again from zero
    EXPECT_FLOAT_EQ(spline.totalLength, 8.0f);
}

TEST_F(SplineFixture, OnePointHasNoSegments)
{
    Build({{Vector4{5, 5, 5, 0}, Vector4{1, 0, 0, 0}}}, 8);
    // A stale total shows that measuring clears it even when there is no segment to add.
    spline.totalLength = 42.0f;
    spline.ComputeLengths();
    EXPECT_EQ(points[0].segmentLength, -1.0f);
    EXPECT_EQ(spline.totalLength, 0.0f);
    // The nines reveal whether a failed evaluation writes to its output.
    Vector4 out{9, 9, 9, 9};
    EXPECT_FALSE(spline.Evaluate(out, 0, 0.5f));
    EXPECT_EQ(out.x, 9.0f);
    EXPECT_FALSE(spline.BuildSegmentTable(0));

    // The point array is still attached here, so it is the count alone that stops the measuring.
    spline.pointCount = 0; // nothing to measure at all
    spline.ComputeLengths();
    EXPECT_EQ(spline.totalLength, 0.0f);
}

TEST_F(SplineFixture, EvaluateLeavesTheCachedSegmentAlone)
{
    Build({{Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}},
           {Vector4{1, 0, 0, 0}, Vector4{1, 0, 0, 0}},
           {Vector4{1, 2, 0, 0}, Vector4{0, 2, 0, 0}}},
          4);
    ASSERT_TRUE(spline.BuildSegmentTable(0));
    const CubicCurve cached = spline.coefficients;
    Vector4 p;
    ASSERT_TRUE(spline.Evaluate(p, 1, 0.5f));
    // For x this is 0.5 + 0.125 + 0.5 = 1.125, and for y it is 0.5 * 2 - 0.125 * 2 = 0.75.
    ExpectVector(p, 1.125f, 0.75f, 0, 1e-6f); // Hermite weights 1/2, 1/8, 1/2, -1/8
    EXPECT_EQ(spline.cachedSegment, 0u);
    EXPECT_EQ(std::memcmp(&spline.coefficients, &cached, sizeof(cached)), 0);
    EXPECT_FALSE(spline.Evaluate(p, 2, 0.5f)) << "segment 2 would read past the last point";
    EXPECT_FALSE(spline.Evaluate(p, Spline::kNoSegment, 0.5f));
}

TEST_F(SplineFixture, SegmentTableIsFilledOnlyWhenTheSegmentChanges)
{
    // Two straight unit segments along x, run at constant speed.
    Build({{Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}},
           {Vector4{1, 0, 0, 0}, Vector4{1, 0, 0, 0}},
           {Vector4{2, 0, 0, 0}, Vector4{1, 0, 0, 0}}},
          4);
    ASSERT_TRUE(spline.BuildSegmentTable(0));
    EXPECT_EQ(spline.cachedSegment, 0u);
    const float expected0[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(table[k], expected0[k]);

    // Scribble on the table: asking for the same segment again must not refill it.
    table[2] = -1.0f;
    ASSERT_TRUE(spline.BuildSegmentTable(0));
    EXPECT_EQ(table[2], -1.0f);

    // A different index must replace both the scribbled table and the coefficients.
    ASSERT_TRUE(spline.BuildSegmentTable(1));
    EXPECT_EQ(spline.cachedSegment, 1u);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(table[k], 0.25f * static_cast<float>(k + 1));
    // c3 is the start of the segment, so x = 1 proves that the coefficients moved on to the second
    // one.
    ExpectVector(spline.coefficients.c3, 1, 0, 0);

    // A refused request must leave the cached index as it was.
    EXPECT_FALSE(spline.BuildSegmentTable(2));
    EXPECT_EQ(spline.cachedSegment, 1u);
}

TEST_F(SplineFixture, MissingTableStillCachesTheSegment)
{
    Build({{Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}}, {Vector4{1, 0, 0, 0}, Vector4{1, 0, 0, 0}}}, 4);
    spline.lengthTable = nullptr;
    // The sample count is still 4, so the null table alone has to prevent the fill.
    EXPECT_TRUE(spline.BuildSegmentTable(0));
    EXPECT_EQ(spline.cachedSegment, 0u);
    ExpectVector(spline.coefficients.c2, 1, 0, 0);
}

namespace
{
// A path spline over caller-owned points and table, as its users set it up.
struct PathFixture
{
    // The path holds pointers into this object's own vectors, so a copied fixture would still
    // point at the original's arrays.
    std::vector<SplineControlPoint> points;
    std::vector<float> table;
    PathSpline path;

    PathFixture(std::initializer_list<Vector4> positions, int32_t samples = 8)
    {
        // Tangents of 9 let a test see whether a rule has written them.
        for (const Vector4& p : positions)
            points.push_back(SplineControlPoint{p, Vector4{9, 9, 9, 9}, 123.0f, {1, 2, 3}});
        table.assign(static_cast<size_t>(samples), -7.0f);
        path.points = points.data();
        path.pointCapacity = 128;
        path.pointCount = static_cast<int32_t>(points.size());
        path.lengthTable = table.data();
        path.samplesPerSegment = samples;
    }
};

TEST(PathSpline, TangentRules)
{
    {
        PathFixture f({{0, 0, 0, 0}, {4, 0, 0, 0}});
        f.path.ComputeTangentsCatmullRom();
        EXPECT_EQ(f.path.built, 1);
        ExpectVector(f.points[0].tangent, 2, 0, 0);
        ExpectVector(f.points[1].tangent, 2, 0, 0);
        EXPECT_NEAR(f.path.totalLength, 4.0f, 1e-5f);
        EXPECT_EQ(f.points[1].segmentLength, -1.0f);
    }
    {
        // The corner has chords of 1 along x and 3 along y, so limiting by the shorter chord and
        // averaging the two give clearly different tangents.
        PathFixture f({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 3, 0, 0}});
        f.path.ComputeTangentsClamped();
        // The direction (1, 3) / sqrt(10) is scaled by the shorter chord, 1.
        ExpectVector(f.points[1].tangent, 0.31622777f, 0.94868330f, 0, 1e-6f);
        ExpectVector(f.points[0].tangent, 0.5f, 0, 0);
        // Cleared by hand, since the clamped rule has already set it and would hide a bisector
        // rule that did not.
        f.path.built = 0;
        f.path.ComputeTangentsBisector();
        EXPECT_EQ(f.path.built, 1);
        // The diagonal (0.7071, 0.7071) is scaled by the mean chord, (1 + 3) / 2 = 2.
        ExpectVector(f.points[1].tangent, 1.41421356f, 1.41421356f, 0, 1e-5f);
        ExpectVector(f.points[2].tangent, 0, 1.5f, 0);
    }
    {
        // Evenly spaced points on a line relax to tangents equal to the chord.
        PathFixture f({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
        // The ends start at 0.5 and the inner tangents at 1. The first pass lifts the ends to (3 -
        // 1) * 0.5 = 1, and later passes change nothing.
        f.path.ComputeTangentsRelaxed();
        for (const SplineControlPoint& p : f.points)
            ExpectVector(p.tangent, 1, 0, 0, 1e-5f);
    }
    {
        // Fewer than two points: nothing changes, built stays clear.
        PathFixture f({{5, 5, 5, 0}});
        f.path.ComputeTangentsCatmullRom();
        f.path.ComputeTangentsClamped();
        f.path.ComputeTangentsBisector();
        f.path.ComputeTangentsRelaxed();
        EXPECT_EQ(f.path.built, 0);
        ExpectVector(f.points[0].tangent, 9, 9, 9);
    }
}

TEST(PathSpline, DistanceToParameterReadsTheChordTable)
{
    // A straight segment with tangents equal to its chord moves at constant speed: entries 1 to 4.
    PathFixture f({{0, 0, 0, 0}, {4, 0, 0, 0}}, 4);
    // Set by hand because the tangent rules would give 2 here, and the speed along the segment
    // would then vary.
    f.points[0].tangent = f.points[1].tangent = Vector4{4, 0, 0, 0};
    f.path.ComputeLengths();
    // Fills the table, which DistanceToParameter only reads.
    f.path.SelectSegment(0);
    struct Case
    {
        // The case 3.999 falls in the last interval: 0.75 + 0.999 * 0.25 = 0.99975. At 4 no entry
        // is larger, so the result is 1 without interpolating.
        float local, t;
    } cases[] = {{0.0f, 0.0f}, {1.5f, 0.375f}, {2.0f, 0.5f}, {3.999f, 0.99975f}, {4.0f, 1.0f}, {9.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(f.path.DistanceToParameter(c.local), c.t, 1e-5f) << c.local;
    f.path.lengthTable = nullptr;
    EXPECT_EQ(f.path.DistanceToParameter(0.0f), 1.0f);
}

TEST(PathSpline, EvaluationByDistanceClampsAndStaysOnThePath)
{
    PathFixture f({{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 4, 0, 0}});
    f.path.ComputeTangentsCatmullRom();
    const float total = f.path.totalLength;
    Vector4 out;
    for (float d : {-3.0f, -0.0f, 0.0f})
    {
        f.path.EvaluatePosition(out, d);
        ExpectVector(out, 0, 0, 0, 1e-6f);
    }
    f.path.EvaluatePosition(out, total + 10.0f);
    ExpectVector(out, 4, 4, 0, 1e-5f);
    // The end of the first segment is the second point.
    f.path.EvaluatePosition(out, f.points[0].segmentLength);
    // The looser tolerance leaves room for rounding in the lengths and in the table lookup.
    ExpectVector(out, 4, 0, 0, 1e-4f);
    // The tangent at the start is the first point's tangent, not a unit vector.
    f.path.EvaluateTangent(out, 0.0f);
    ExpectVector(out, 2, 0, 0, 1e-6f);
    // A distance that no segment reaches (NaN) still evaluates on the last segment.
    float local = -1.0f;
    EXPECT_EQ(f.path.FindSegment(std::nanf(""), local), 2);
    EXPECT_EQ(local, 0.0f);
    f.path.EvaluatePosition(out, std::nanf(""));
    ExpectVector(out, 4, 0, 0, 1e-4f);
    // The search result 2 is clamped to the last real segment, 1, and evaluated at its start, the
    // corner point.
    EXPECT_EQ(f.path.cachedSegment, 1u);

    int32_t segment = -1;
    float fraction = -1.0f;
    f.path.FindParameterAtDistance(f.points[0].segmentLength + 0.5f * f.points[1].segmentLength, segment,
                                   fraction);
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(fraction, 0.5f, 1e-5f);
    // Beyond the total this search reports zeros instead of clamping as evaluation does.
    f.path.FindParameterAtDistance(total + 1.0f, segment, fraction);
    EXPECT_EQ(segment, 0);
    EXPECT_EQ(fraction, 0.0f);
    // Turns the segment and fraction found above back into a distance, so the two functions are
    // checked as inverses.
    EXPECT_NEAR(f.path.DistanceAtPoint(1, 0.5f), f.points[0].segmentLength + 0.5f * f.points[1].segmentLength,
                1e-5f);
}

TEST(PathSpline, OnePointAndNoPoints)
{
    PathFixture f({{1, 2, 3, 0}});
    Vector4 out;
    f.path.EvaluatePosition(out, 5.0f);
    ExpectVector(out, 1, 2, 3);
    f.path.EvaluateTangent(out, 5.0f);
    ExpectVector(out, 0, 0, 0);
    // Removing the only point shifts nothing and just lowers the count to zero.
    f.path.RemovePoint(0);
    EXPECT_EQ(f.path.pointCount, 0);
    EXPECT_EQ(f.path.cachedSegment, Spline::kNoSegment);
    // The array pointer is still set, so the zero result depends on the count.
    f.path.EvaluatePosition(out, 5.0f);
    ExpectVector(out, 0, 0, 0);
    float local = -1.0f;
    EXPECT_EQ(f.path.FindSegment(1.0f, local), 0);
    EXPECT_EQ(local, 0.0f);
}

TEST(PathSpline, TrimEndsKeepsTheInnerTangents)
{
    // The rule gives the inner points the tangents (1.5, 0.5) and (1, 2). Running it again on the
    // trimmed path would give both of them (1, 0.5), so the checks below can tell kept tangents
    // from recomputed ones.
    PathFixture f({{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 1, 0, 0}, {3, 4, 0, 0}});
    f.path.ComputeTangentsCatmullRom();
    const Vector4 second = f.points[1].tangent, third = f.points[2].tangent;
    // Makes a segment current first, so that the reset to kNoSegment can be observed.
    f.path.SelectSegment(1);
    f.path.TrimEnds();
    ASSERT_EQ(f.path.pointCount, 2);
    EXPECT_EQ(f.path.cachedSegment, Spline::kNoSegment);
    ExpectVector(f.points[0].position, 1, 0, 0);
    ExpectVector(f.points[1].position, 3, 1, 0);
    ExpectVector(f.points[0].tangent, second.x, second.y, second.z);
    ExpectVector(f.points[1].tangent, third.x, third.y, third.z);
    EXPECT_EQ(f.points[1].segmentLength, -1.0f);
    // One segment is left, so the total is that single length and equality is exact.
    EXPECT_EQ(f.path.totalLength, f.points[0].segmentLength);
}

TEST(CubicCurveLength, ChordsOverTheCurve)
{
    CubicCurve line{};
    // The speed is constant, so the four steps are chords of 1.25 each and add up to 5.
    line.c2 = Vector4{3, 4, 0, 0}; // p(t) = (3, 4, 0)·t
    Vector4 out;
    EXPECT_EQ(&CubicCurve::ApproximateLength(line, out, 4), &out);
    EXPECT_NEAR(out.x, 5.0f, 1e-6f);
    EXPECT_EQ(out.w, out.x);
    // out still holds the 5 from before, so a zero proves that it is overwritten when there are no
    // steps.
    CubicCurve::ApproximateLength(line, out, 0);
    EXPECT_EQ(out.y, 0.0f);
    CubicCurve::ApproximateLength(line, out, -2);
    EXPECT_EQ(out.z, 0.0f);
}
} // namespace
