/*
 * Checks the searches for the axis that best separates a convex hull from a point, segment, box,
 * triangle or second hull. A walk scores a starting vertex pair and moves on to better pairs,
 * keeping the axis in x, y, z and the separation in w of one vector. A search picks the starting
 * pair from a guessed direction, runs the walk, may walk again from the far side, and returns the
 * negated axis plus the separation in all four lanes. Small cases with hand-worked numbers come
 * first, then random placements compared with an exhaustive scan of vertex pairs, then a run on
 * several threads. Fans are the scratch state of a search, so tests also read the vertex left in
 * one to see which walk ran last.
 */
#include "collision/hulls/hull_separation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "collision/hulls/separation_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// A walk ends once its separation exceeds the limit. This value is close to the largest float, so
// no gap in these tests gets past it.
const Vector4 kNoLimit = Splat(3.0e38f);
// Stops every walk right after its starting pair.
const Vector4 kStopAtOnce = Splat(-3.0e38f);

::testing::AssertionResult Near4(const Vector4& v, float x, float y, float z, float w,
                                 float tolerance = 2e-6f)
{
    const float want[4] = {x, y, z, w}, got[4] = {v.x, v.y, v.z, v.w};
    // The comparison is written as a negated <= so that a NaN lane fails: every comparison with
    // NaN is false, and fabs(...) > tolerance would let it through.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "(" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << "), want (" << x
                   << ", " << y << ", " << z << ", " << w << ")";
    return ::testing::AssertionSuccess();
}

TEST(HullSeparationWalk, BoxWorkedCaseMovesFromTheFaceToTheParallelEdges)
{
    // Cube corners are numbered by sign bits: 4 for x, 2 for y, 1 for z. So 4 is (1, -1, -1), 5 is
    // (1, -1, 1) and 7 is (1, 1, 1).
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const BoxFeatures box = AxisBox(2, 3, 0, 1, 2, 3);
    const Matrix44Affine identity = Identity();
    // Hull vertex (1, -1, -1) is 4; box corner (2, 1, 3) is 6 (x clear, y and z set).
    const uint32_t h = EndingAt(hull, 4);
    ASSERT_TRUE(LanesEqual(box.entries[6], 2, 1, 3, 0));
    const float third = 0.57735027f;

    struct Case
    {
        const char* name;
        float limit;
        Vector4 want;
    };
    // The box starts at x = 2 and z = 2, the cube ends at x = 1 and z = 1. Along x alone the gap
    // is 2 - 1 = 1. Between the two edges parallel to y the offset is (1, 0, 1), so the gap is
    // sqrt(2) along (kRootHalf, 0, kRootHalf).
    const float s = std::sqrt(2.0f);
    const Case cases[] = {
        {"a limit below the first pair stops there", 0.5f, {1, 0, 0, 1}},
        {"a limit equal to the separation does not", 1.0f, {kRootHalf, 0, kRootHalf, s}},
        {"no limit", 3.0e38f, {kRootHalf, 0, kRootHalf, s}},
    };
    for (const Case& c : cases)
    {
        SeparationFan f(&hull);
        // The 123 in w must not survive: it is larger than both expected separations, so a walk
        // that took it as a score to beat would never replace it.
        Vector4 best = {third, -third, -third, 123};
        WalkHullBoxSeparation(f.fan, box, identity, identity, h, 6, best, Splat(c.limit));
        EXPECT_TRUE(Near4(best, c.want.x, c.want.y, c.want.z, c.want.w)) << c.name;
    }
}

TEST(HullSeparationWalk, EmptyFansStillEnd)
{
    // A fan too small for any vertex of the cube stays empty: no pair is scored, and the walks
    // and searches still end, with no axis found.
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine identity = Identity();
    const BoxFeatures box = AxisBox(2, 3, 0, 1, 2, 3);
    SeparationFan f(&hull, 4);
    // Here w starts at 0, so finding kSeparationStart afterwards shows that the walk itself reset
    // the score and then admitted nothing.
    Vector4 best = {1, 0, 0, 0};
    WalkHullBoxSeparation(f.fan, box, identity, identity, EndingAt(hull, 4), 6, best, kNoLimit);
    EXPECT_EQ(best.w, kSeparationStart);
    EXPECT_EQ(f.fan.count, 0u);
    Vector4 direction = {-1, 0, 0, 0}, separation;
    FindHullBoxSeparation(f.fan, box, identity, identity, direction, separation, kNoLimit);
    EXPECT_EQ(separation.x, kSeparationStart);

    // The apex of a 23-sided pyramid has more edges than 24 entries hold: the fan guard leaves
    // it empty, its pair is skipped, and the walk ends there.
    const TestHull pyramid = TestHull::Pyramid(23);
    // The base takes vertices 0 to 22, which makes the apex vertex 23.
    const ConvexHull& p = *pyramid.hull();
    SeparationFan g(&p);
    const Vector4 above = {0, 0, 3, 0};
    best = {0, 0, 1, 0};
    WalkHullPointSeparation(g.fan, above, EndingAt(p, 23), best, kNoLimit);
    EXPECT_EQ(best.w, kSeparationStart);
    EXPECT_EQ(g.fan.count, 0u);
    // The search from there ends as well, with no axis found (the load check rejects such hulls).
    direction = {0, 0, -1, 0};
    FindHullPointSeparation(g.fan, above, direction, separation, kNoLimit);
    EXPECT_EQ(separation.x, kSeparationStart);
}

TEST(HullHullSeparation, WorkedCubeCases)
{
    const TestHull cubeA = TestHull::Cube();
    const TestHull cubeB = TestHull::Cube();
    const TestHull small = TestHull::Box(0.25, 0.25, 0.25);
    const Matrix44Affine identity = Identity();
    struct Case
    {
        const char* name;
        const TestHull* b;
        Vector4 at, guess;
        float limit;
        Vector4 wantDirection;
    };
    // The expected w is the negated separation. In "overlapping" the second cube begins at x =
    // 0.5, so the separation is 0.5 - 1 = -0.5 and w is 0.5. In "inside" the small box begins at x
    // = 0.3 - 0.25 = 0.05, giving -0.95, which beats the -1.15 of the y axis.
    const Case cases[] = {
        {"apart along x", &cubeB, {3, 0, 0, 0}, {-1, 0, 0, 0}, 3.0e38f, {-1, 0, 0, -1}},
        {"apart along x, guess along y", &cubeB, {3, 0, 0, 0}, {0, 1, 0, 0}, 3.0e38f, {-1, 0, 0, -1}},
        {"overlapping", &cubeB, {1.5f, 0.2f, 0, 0}, {-1, 0, 0, 0}, 3.0e38f, {-1, 0, 0, 0.5f}},
        {"stops beyond the limit", &cubeB, {5, 0, 0, 0}, {-1, 0, 0, 0}, 1.0f, {-1, 0, 0, -3}},
        {"inside", &small, {0.3f, 0.1f, 0, 0}, {-1, 0, 0, 0}, 3.0e38f, {-1, 0, 0, 0.95f}},
        {"inside, guess reversed", &small, {0.3f, 0.1f, 0, 0}, {1, 0, 0, 0}, 3.0e38f, {-1, 0, 0, 0.95f}},
    };
    for (const Case& c : cases)
    {
        // New fans for each case keep one search from starting with the features another one left
        // behind.
        SeparationFan a(cubeA.hull()), b(c.b->hull());
        const Matrix44Affine transform = Translation(c.at.x, c.at.y, c.at.z);
        Vector4 direction = c.guess, separation;
        // The matrix before the transform is its inverse in the tests that turn the second hull.
        // The transform here only translates, so identity has the same rotation as that inverse.
        FindHullHullSeparation(a.fan, b.fan, identity, transform, direction, separation, Splat(c.limit));
        EXPECT_TRUE(
            Near4(direction, c.wantDirection.x, c.wantDirection.y, c.wantDirection.z, c.wantDirection.w))
            << c.name;
        const float w = -c.wantDirection.w;
        // The separation is returned in every lane, so all four are compared with the same number.
        EXPECT_TRUE(Near4(separation, w, w, w, w)) << c.name;
        // The output is exactly the negated best: w of one is the other's separation.
        EXPECT_EQ(direction.w, -separation.x) << c.name;
    }
}

// The reverse decision, seen through the fan: with walks that stop after their first pair, the
// fan ends at the starting vertex of the last walk that ran.
TEST(HullSeparationSearch, ReverseWalkRunsOnlyBeyondTheDepth)
{
    // The box [-2, 0] x [-1, 1] x [-1, 1], a point just inside its x = 0 face.
    std::vector<HullPoint> points;
    // Same bit numbering as the cube, but x runs from -2 to 0: vertices 4 to 7 form the x = 0 face
    // and 0 to 3 the x = -2 face.
    for (uint32_t i = 0; i < 8; ++i)
        points.push_back({i & 4 ? 0.0 : -2.0, i & 2 ? 1.0 : -1.0, i & 1 ? 1.0 : -1.0});
    // Each face lists its corners counter-clockwise as seen from outside. For {4, 6, 7, 5} the
    // first two edges are +y and +z, whose cross product points along +x, out of the slab.
    const TestHull slab(points,
                        {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}});
    const ConvexHull& hull = *slab.hull();
    struct Case
    {
        float depth;
        bool reversed;
    };
    // The bound is strict: a depth of exactly 1e-5 keeps the first walk alone, 1.1e-5 triggers the
    // second, and a point on the face counts as not deep.
    const Case cases[] = {{1e-5f, false}, {1.1e-5f, true}, {0.0f, false}};
    for (const Case& c : cases)
    {
        SeparationFan f(&hull);
        const Vector4 point = {-c.depth, 0, 0, 0};
        // Against (-1, -1, -1): vertex 7 = (0, 1, 1) of the x = 0 face starts.
        Vector4 direction = {-1, -1, -1, 0}, separation;
        FindHullPointSeparation(f.fan, point, direction, separation, kStopAtOnce);
        // The point is -depth along the face normal (1, 0, 0) and the face lies at 0, so the
        // result is exact and needs no tolerance. For depth 0 the sign of the zero does not matter
        // to ==.
        EXPECT_EQ(separation.x, -c.depth);
        EXPECT_TRUE(LanesEqual(direction, -1, 0, 0, c.depth)) << c.depth;
        // The second walk starts at the hull's lowest vertex along +x: one with x = -2.
        if (c.reversed)
            EXPECT_EQ(hull.Position(f.Vertex()).x, -2.0f) << c.depth;
        else
            EXPECT_EQ(f.Vertex(), 7u) << c.depth;
    }
}

TEST(HullSeparationSearch, StraddlingPartnerKeepsTheFirstWalk)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine identity = Identity();
    struct Case
    {
        const char* name;
        float maxX;
        bool reversed;
    };
    // Overlapping the x = +1 face by 0.5: a box reaching past it keeps the first answer, a box
    // ending inside the hull walks again from the x = -1 side.
    const Case cases[] = {{"straddles", 5, false}, {"ends inside", 0.8f, true}};
    // Both boxes start at x = 0.5, so along +x the separation is 0.5 - 1 = -0.5 whatever maxX is.
    // For the box ending at 0.8 the walk from the other side offers -0.8 - 1 = -1.8, which is
    // worse, so the reported answer stays the same and only the fan shows that it ran.
    for (const Case& c : cases)
    {
        const BoxFeatures box = AxisBox(0.5f, c.maxX, -0.2f, 0.2f, -0.2f, 0.2f);
        SeparationFan f(&hull);
        Vector4 direction = {-1, 0, 0, 0}, separation;
        FindHullBoxSeparation(f.fan, box, identity, identity, direction, separation, kStopAtOnce);
        EXPECT_TRUE(Near4(direction, -1, 0, 0, 0.5f)) << c.name;
        if (c.reversed)
            EXPECT_EQ(hull.Position(f.Vertex()).x, -1.0f) << c.name;
        else
            EXPECT_EQ(f.Vertex(), 4u) << c.name;
    }
}

TEST(HullSeparationSearch, EqualSecondResultKeepsTheFirst)
{
    // A point at the cube's centre: every face gives -1, from both sides.
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Vector4 centre = {0, 0, 0, 0};
    SeparationFan f(&hull);
    // The guess points from the partner towards the hull, so the starting vertex is the one
    // furthest along its negation (1, 1, 1), which is vertex 7.
    Vector4 direction = {-1, -1, -1, 0}, separation;
    FindHullPointSeparation(f.fan, centre, direction, separation, kStopAtOnce);
    // The first walk alone, from the same start.
    SeparationFan g(&hull);
    uint32_t h1 = kNoIndex;
    // The scan returns an edge index rather than a vertex; hull.Head(h1) is the supporting vertex
    // it ends at.
    g.fan.HullSupportEdgeScan({1, 1, 1, 0}, h1);
    Vector4 first = {1, 1, 1, 0};
    WalkHullPointSeparation(g.fan, centre, h1, first, kStopAtOnce);
    ASSERT_EQ(first.w, -1.0f);
    // Subtracting from 0.0f gives +0 for a zero lane, where unary minus would give -0. The sign of
    // the winning axis tells the two walks apart, since their separations are equal.
    EXPECT_TRUE(LanesEqual(direction, 0.0f - first.x, 0.0f - first.y, 0.0f - first.z, 1));
    // The second walk did run: the fan moved to the far side.
    EXPECT_NE(f.Vertex(), hull.Head(h1));
    // With both sides scoring -1, a replacement on "equal or better" would flip the direction
    // without changing this value, which is why the direction is checked as well.
    EXPECT_TRUE(LanesEqual(separation, -1, -1, -1, -1));
}

TEST(HullSeparationSearch, StartingPairsFollowTheTieRules)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Vector4 far = {0, 0, 0, 0};
    struct Case
    {
        Vector4 guess;
        uint32_t vertex;
    };
    // Along s = (1, 0, 0) vertices 4 to 7 tie, along (0, 0, 1) 1, 3, 5 and 7: lowest index modulo
    // 4, then highest index.
    const Case cases[] = {{{-1, 0, 0, 0}, 4}, {{0, 0, -1, 0}, 5}};
    // Vertices 4, 5, 6, 7 are 0, 1, 2, 3 modulo 4, so 4 wins outright. Vertices 1, 3, 5, 7 are 1,
    // 3, 1, 3, which leaves 1 and 5, and the higher index 5 wins.
    for (const Case& c : cases)
    {
        SeparationFan f(&hull);
        // A point far outside along s keeps the first walk alone.
        const Vector4 point = {-20 * c.guess.x, -20 * c.guess.y, -20 * c.guess.z, 0};
        Vector4 direction = c.guess, separation;
        // For the guess (-1, 0, 0) the point is (20, 0, 0), 19 beyond the x = 1 face. A positive
        // separation gives no reason to walk again, so the vertex read next is the starting one.
        FindHullPointSeparation(f.fan, point, direction, separation, kStopAtOnce);
        EXPECT_EQ(f.Vertex(), c.vertex);
    }
    (void)far;

    // A guess perpendicular to the box's y and z axes starts at their - side: corner 0, not 6.
    const BoxFeatures box = AxisBox(3, 4, -3, -2, -3, -2);
    const Matrix44Affine identity = Identity();
    auto walkFrom = [&](uint32_t corner)
    {
        SeparationFan f(&hull);
        Vector4 best = {1, 0, 0, 0};
        WalkHullBoxSeparation(f.fan, box, identity, identity, EndingAt(hull, 4), corner, best, kStopAtOnce);
        return best;
    };
    // The two corners must lead to different answers, otherwise the comparison below would pass
    // whichever corner the search chose.
    ASSERT_FALSE(SameBits(walkFrom(0), walkFrom(6)));
    SeparationFan f(&hull);
    Vector4 direction = {-1, 0, 0, 0}, separation;
    FindHullBoxSeparation(f.fan, box, identity, identity, direction, separation, kStopAtOnce);
    const Vector4 from0 = walkFrom(0);
    EXPECT_TRUE(LanesEqual(direction, 0.0f - from0.x, 0.0f - from0.y, 0.0f - from0.z, 0.0f - from0.w));
}

TEST(HullPointSeparation, DeepPointFindsTheFaceOfLeastPenetration)
{
    const TestHull cube = TestHull::Cube();
    SeparationFan f(cube.hull());
    Vector4 direction = {-1, 0, 0, 0}, separation;
    // The guess leads to the x = 1 face, where the separation is 0.2 - 1 = -0.8. The y = 1 face
    // gives 0.9 - 1 = -0.1, the largest of all faces, so the walk has to leave its starting axis
    // to find it.
    FindHullPointSeparation(f.fan, {0.2f, 0.9f, 0.1f, 0}, direction, separation, kNoLimit);
    EXPECT_TRUE(Near4(direction, 0, -1, 0, 0.1f));
    EXPECT_TRUE(Near4(separation, -0.1f, -0.1f, -0.1f, -0.1f));

    // Outside next to a vertex only face and hull-edge axes compete: less than the distance.
    SeparationFan g(cube.hull());
    direction = {-1, -1, -1, 0};
    // The nearest cube point is the vertex (1, 1, 1), at distance sqrt(3). The best edge axis,
    // such as (1, 1, 0) / sqrt(2), sees an offset of 1 in two lanes only and gives sqrt(2).
    FindHullPointSeparation(g.fan, {2, 2, 2, 0}, direction, separation, kNoLimit);
    EXPECT_LT(separation.x, std::sqrt(3.0f));
    EXPECT_NEAR(separation.x, std::sqrt(2.0f), 1e-5f);
    // At the vertex itself no edge axis is admitted; faces give 0.
    SeparationFan h(cube.hull());
    direction = {-1, -1, -1, 0};
    FindHullPointSeparation(h.fan, {1, 1, 1, 0}, direction, separation, kNoLimit);
    EXPECT_EQ(separation.x, 0.0f);
}

TEST(HullSegmentSeparation, StartsAtEndZeroWhenPerpendicular)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine identity = Identity();
    SegmentFeatures segment;
    segment.SetFromEndPoints({3, -2, 2, 0}, {3, 2, 1.5f, 0});
    // A guess perpendicular to the segment: both ends project to 11.
    const Vector4 guess = {-1, 1, 8, 0};
    // End 0 gives -3 - 2 + 16 and end 1 gives -3 + 2 + 12. The numbers are chosen so that float
    // arithmetic makes the tie exact; a rounding difference would decide the end before the tie
    // rule could.
    ASSERT_EQ(FloatDot(guess, segment.entries[0]), FloatDot(guess, segment.entries[1]));
    uint32_t h1 = kNoIndex;
    // No component of the negated guess is zero, so the supporting vertex is unique: (1, -1, -1),
    // vertex 4. Only the choice of segment end is left open.
    HullHandle{&hull}.HullSupportEdgeScan({1, -1, -8, 0}, h1);
    auto walkFrom = [&](uint32_t end)
    {
        SeparationFan f(&hull);
        Vector4 best = {1, -1, -8, 0};
        WalkHullSegmentSeparation(f.fan, segment, identity, identity, h1, end, best, kStopAtOnce);
        return best;
    };
    // As with the box corners, this proves that the starting end shows in the result, so the last
    // check can tell end 0 from end 1.
    ASSERT_FALSE(SameBits(walkFrom(0), walkFrom(1)));
    SeparationFan f(&hull);
    Vector4 direction = guess, separation;
    FindHullSegmentSeparation(f.fan, segment, identity, identity, direction, separation, kStopAtOnce);
    const Vector4 best = walkFrom(0);
    EXPECT_TRUE(LanesEqual(direction, 0.0f - best.x, 0.0f - best.y, 0.0f - best.z, 0.0f - best.w));
}

TEST(HullSegmentSeparation, ZeroLengthSegmentIsSearchedAsItsPoint)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine identity = Identity();
    // A capsule of half-length 0 hands on a segment whose ends coincide.
    const Vector4 centre = {3, 0.5f, 0.25f, 0};
    SegmentFeatures segment;
    segment.SetFromEndPoints(centre, centre);
    // Without the point fallback no candidate is admitted.
    {
        SeparationFan f(&hull);
        Vector4 best = {1, 0, 0, 0};
        // The walk is called directly here because the fallback belongs to the search: on its own,
        // the walk leaves the score at kSeparationStart.
        WalkHullSegmentSeparation(f.fan, segment, identity, identity, EndingAt(hull, 4), 0, best, kNoLimit);
        EXPECT_EQ(best.w, kSeparationStart);
    }
    SeparationFan f(&hull), g(&hull);
    Vector4 direction = {-1, 0, 0, 0}, separation;
    FindHullSegmentSeparation(f.fan, segment, identity, identity, direction, separation, kNoLimit);
    Vector4 pointDirection = {-1, 0, 0, 0}, pointSeparation;
    FindHullPointSeparation(g.fan, centre, pointDirection, pointSeparation, kNoLimit);
    // Bitwise equality, not closeness: the segment search has to produce the very result of the
    // point search from the same guess.
    EXPECT_TRUE(SameBits(direction, pointDirection));
    EXPECT_TRUE(SameBits(separation, pointSeparation));
    EXPECT_NEAR(separation.x, 2.0f, 1e-6f);

    // Ends that differ but directions that are not finite: the same fallback.
    segment.SetFromEndPoints(centre, {3, 1, 0.25f, 0});
    // Only a direction entry is spoiled; the end points stay finite, so the fallback still has a
    // usable point.
    segment.entries[2].x = kNaN;
    direction = {-1, 0, 0, 0};
    // Both ends lie at x = 3, so a point search from either end reports the gap 3 - 1 = 2. The fan
    // was used by the search above, which shows that a search does not need a new one.
    FindHullSegmentSeparation(f.fan, segment, identity, identity, direction, separation, kNoLimit);
    EXPECT_TRUE(SameBits(separation, pointSeparation));
}

TEST(HullSegmentSeparation, PerpendicularSegmentPairsBothEnds)
{
    // The segment runs down z at x = 3 from end 0 = (3, 0, 3) to end 1 = (3, 0, 1.2). From end 0
    // the first axis is the face normal (1, 0, 0), perpendicular to the segment, so the sweep
    // takes both ends; end 1 then finds the hull edge x = 1, z = 1 and the gap sqrt(4.04).
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine identity = Identity();
    SegmentFeatures segment;
    segment.SetFromEndPoints({3, 0, 3, 0}, {3, 0, 1.2f, 0});
    SeparationFan f(&hull);
    Vector4 best = {1, 0, 0, 0};
    // The first pair scores 3 - 1 = 2, which is above the limit of 1.5, so the walk returns the
    // face axis before it considers end 1.
    WalkHullSegmentSeparation(f.fan, segment, identity, identity, EndingAt(hull, 5), 0, best, Splat(1.5f));
    EXPECT_TRUE(Near4(best, 1, 0, 0, 2)) << "the first pair";
    best = {1, 0, 0, 0};
    WalkHullSegmentSeparation(f.fan, segment, identity, identity, EndingAt(hull, 5), 0, best, kNoLimit);
    // From the edge x = 1, z = 1 to end 1 at (3, 0, 1.2) the offset is (2, 0, 0.2), whose squared
    // length is 4 + 0.04. The gain over the first pair is only about 0.01.
    const float gap = std::sqrt(4.04f);
    EXPECT_TRUE(Near4(best, 2 / gap, 0, 0.2f / gap, gap, 1e-5f));
}

TEST(HullSegmentSeparation, NearlyPerpendicularSegmentFindsItsGap)
{
    // A segment lying almost flat over the x = +1 face and past its y = -1 edge: the gap is at
    // y = -1, where the segment is at x = 3 + 0.0004 * 2 / 3.
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine identity = Identity();
    SegmentFeatures segment;
    segment.SetFromEndPoints({3, -3, 0.5f, 0}, {3.0004f, 0, 0.5f, 0});
    SeparationFan f(&hull);
    Vector4 direction = {-1, 0, 0, 0}, separation;
    FindHullSegmentSeparation(f.fan, segment, identity, identity, direction, separation, kNoLimit);
    // The x axis alone would give 2, since end 0 is at x = 3. The true gap is about 2.000267, so
    // the tolerance of 2e-6 is tight enough to reject a search that stopped at the face normal.
    EXPECT_NEAR(separation.x, 2.0f + 0.0008f / 3, 2e-6f);
    EXPECT_NEAR(direction.x, -1.0f, 1e-3f);
}

// ---- the exhaustive oracle --------------------------------------------------------------------

struct OracleCase
{
    const char* name;
    TestHull hull;
};

// The oracle test picks partners with trial % 5, so this list must keep at least five hulls.
std::vector<OracleCase> OracleHulls()
{
    std::vector<OracleCase> hulls;
    hulls.push_back({"cube", TestHull::Cube()});
    hulls.push_back({"tetrahedron", TestHull::Tetrahedron()});
    hulls.push_back({"octahedron", TestHull::Octahedron()});
    hulls.push_back({"prism", TestHull::Prism(5)});
    hulls.push_back({"pyramid", TestHull::Pyramid(6)});
    return hulls;
}

Vector4 RandomUnit(std::mt19937& random)
{
    // Three independent normal draws have no preferred direction, unlike a point drawn from a
    // cube, which would favour its corners.
    std::normal_distribution<float> n(0, 1);
    for (;;)
    {
        const Vector4 v = {n(random), n(random), n(random), 0};
        const float length = std::sqrt(FloatDot(v, v));
        // Short vectors are drawn again, so the division never meets a length near zero.
        if (length > 0.1f)
            return {v.x / length, v.y / length, v.z / length, 0};
    }
}

// A separated search must reach the largest separation any vertex pair offers, and that must be
// the gap between the two shapes along the axis it reports.
void ExpectMatchesOracle(const char* what, const ConvexHull& hull, float found, const Vector4& direction,
                         float oracle, const std::vector<Vector4>& partner)
{
    // A search reports the direction from the partner to the hull, so it is negated to get the
    // axis from the hull to the partner that the gap is measured along.
    const Vector4 axis = {-direction.x, -direction.y, -direction.z, 0};
    // The tolerance grows with the value: for a separation of 3 it is 2e-4 * 4 = 8e-4. This check
    // catches an axis that is not the best one, the next a number that does not belong to its
    // axis.
    EXPECT_NEAR(found, oracle, 2e-4f * (1 + std::fabs(oracle))) << what;
    EXPECT_NEAR(found, SupportGap(hull, partner, axis), 2e-4f * (1 + std::fabs(found))) << what;
}

TEST(HullSeparationOracle, SearchesReachTheBestVertexPair)
{
    // All shapes draw from this one generator with a fixed seed. Adding, removing or moving a draw
    // therefore changes every case after it.
    std::mt19937 random(57);
    std::uniform_real_distribution<float> angle(0, 6.2831853f), unit(-1, 1), size(0.2f, 1.2f);
    const Matrix44Affine identity = Identity();
    // One counter each for point, segment, box, triangle and hull. Every kind gets 5 hulls * 40
    // trials = 200 cases, and more than 100 of them must be apart, so the test cannot pass by
    // skipping most comparisons.
    int separated[5] = {};
    const std::vector<OracleCase> hulls = OracleHulls();
    const std::vector<OracleCase> others = OracleHulls();
    for (const OracleCase& c : hulls)
    {
        const ConvexHull& hull = *c.hull.hull();
        for (int trial = 0; trial < 40; ++trial)
        {
            const Vector4 towards = RandomUnit(random);
            // The range is 0.5 to 4.5, so some partners overlap the hull and others are well clear
            // of it.
            const float distance = 2.5f + 2 * unit(random);
            const Vector4 at = {towards.x * distance, towards.y * distance, towards.z * distance, 0};
            // Drawn independently of the placement, so a search often starts on the wrong side and
            // has to work its way round.
            const Vector4 guess = RandomUnit(random);

            // Point.
            {
                SeparationFan f(&hull);
                Vector4 direction = guess, separation;
                FindHullPointSeparation(f.fan, at, direction, separation, kNoLimit);
                const float oracle =
                    ExhaustiveSeparation(hull, 1, towards,
                                         [&](VertexFan& fan, uint32_t h, uint32_t, Vector4& best)
                                         { HullVertexAxesVsPoint(fan, at, identity, h, 0, best); });
                // Results are compared only when some vertex pair shows a real gap. Overlapping
                // placements still run the search but are not checked against the oracle.
                if (oracle > 0)
                {
                    ++separated[0];
                    ExpectMatchesOracle("point", hull, separation.x, direction, oracle, {at});
                }
            }
            // Segment.
            {
                const Vector4 d = RandomUnit(random);
                const float half = size(random);
                SegmentFeatures segment;
                segment.SetFromEndPoints({at.x - d.x * half, at.y - d.y * half, at.z - d.z * half, 0},
                                         {at.x + d.x * half, at.y + d.y * half, at.z + d.z * half, 0});
                SeparationFan f(&hull);
                Vector4 direction = guess, separation;
                FindHullSegmentSeparation(f.fan, segment, identity, identity, direction, separation,
                                          kNoLimit);
                const float oracle =
                    ExhaustiveSeparation(hull, 2, towards,
                                         [&](VertexFan& fan, uint32_t h, uint32_t k, Vector4& best)
                                         { HullVertexAxesVsSegmentEnd(fan, segment, identity, h, k, best); });
                if (oracle > 0)
                {
                    ++separated[1];
                    ExpectMatchesOracle("segment", hull, separation.x, direction, oracle,
                                        {segment.entries[0], segment.entries[1]});
                }
            }
            // Box.
            {
                const Matrix44Affine frame = Placement(angle(random), angle(random), angle(random), at);
                // The rows of the placement serve as the box's axes. The box is built directly in
                // the hull's space, so the search gets identity for both matrices.
                BoxFeatures box;
                box.Build(at, frame.rows[0], frame.rows[1], frame.rows[2], Splat(size(random) / 2),
                          Splat(size(random) / 2), Splat(size(random) / 2));
                SeparationFan f(&hull);
                Vector4 direction = guess, separation;
                FindHullBoxSeparation(f.fan, box, identity, identity, direction, separation, kNoLimit);
                const float oracle =
                    ExhaustiveSeparation(hull, 8, towards,
                                         [&](VertexFan& fan, uint32_t h, uint32_t k, Vector4& best)
                                         { HullVertexAxesVsBoxCorner(fan, box, identity, h, k, best); });
                if (oracle > 0)
                {
                    ++separated[2];
                    // The first eight entries are the box's corners, which is all that measuring
                    // the gap along an axis needs.
                    ExpectMatchesOracle("box", hull, separation.x, direction, oracle,
                                        std::vector<Vector4>(box.entries, box.entries + 8));
                }
            }
            // Triangle.
            {
                TriangleFeatures triangle;
                Vector4 corner[3];
                for (Vector4& q : corner)
                {
                    const Vector4 d = RandomUnit(random);
                    const float r = size(random);
                    // Each corner lies 0.2 to 1.2 from the placement point in its own direction,
                    // so triangles of many shapes and tilts occur.
                    q = {at.x + d.x * r, at.y + d.y * r, at.z + d.z * r, 0};
                }
                triangle.Build(corner[0], corner[1], corner[2]);
                SeparationFan f(&hull);
                Vector4 direction = guess, separation;
                FindHullTriangleSeparation(f.fan, triangle, identity, identity, direction, separation,
                                           kNoLimit);
                const float oracle = ExhaustiveSeparation(
                    hull, 3, towards,
                    [&](VertexFan& fan, uint32_t h, uint32_t k, Vector4& best)
                    { HullVertexAxesVsTriangleCorner(fan, triangle, identity, h, k, best); });
                if (oracle > 0)
                {
                    ++separated[3];
                    ExpectMatchesOracle("triangle", hull, separation.x, direction, oracle,
                                        {corner[0], corner[1], corner[2]});
                }
            }
            // Second hull, turned and placed.
            {
                // Over 40 trials each hull meets each of the five partners eight times, its own
                // kind included.
                const OracleCase& other = others[trial % 5];
                const ConvexHull& b = *other.hull.hull();
                // The distance is stretched by 1.5, to between 0.75 and 6.75, because a whole hull
                // reaches further from its centre than the other partners do.
                const Matrix44Affine transform = Placement(angle(random), angle(random), angle(random),
                                                           {at.x * 1.5f, at.y * 1.5f, at.z * 1.5f, 0});
                Matrix44Affine basis;
                Matrix44AffineOrthonormalInverse(basis, transform);
                SeparationFan fa(&hull), fb(&b);
                Vector4 direction = guess, separation;
                FindHullHullSeparation(fa.fan, fb.fan, basis, transform, direction, separation, kNoLimit);
                // The gap is measured in the first hull's space, so the second hull's vertices are
                // moved there first.
                std::vector<Vector4> mapped;
                for (uint32_t v = 0; v < b.vertexCount; ++v)
                    mapped.push_back(Mapped(transform, b.Position(v)));
                const float oracle = ExhaustiveSeparation(
                    hull, b.vertexCount, towards,
                    [&](VertexFan& fan, uint32_t h, uint32_t k, Vector4& best)
                    {
                        // Here k counts vertices, while the fan is built from an edge, hence
                        // EndingAt. The second fan is rebuilt for each pair, already turned into
                        // the first hull's space.
                        SeparationFan second(&b);
                        second.fan.BuildRotated(EndingAt(b, k), transform);
                        HullVertexAxesVsHullVertex(fan, second.fan, transform, h, EndingAt(b, k), best);
                    });
                if (oracle > 0)
                {
                    ++separated[4];
                    ExpectMatchesOracle(other.name, hull, separation.x, direction, oracle, mapped);
                }
            }
        }
    }
    // Most placements are apart; the oracle ran on each kind.
    for (int count : separated)
        EXPECT_GT(count, 100);
}
} // namespace

namespace
{
// Searches share only the read-only hull records; each thread owns its fans.
TEST(HullSeparationThreads, SearchesOnSeveralThreadsAgreeWithOne)
{
    const TestHull cubeA = TestHull::Cube();
    const TestHull octahedron = TestHull::Octahedron();
    constexpr int kPlacements = 64;
    // Everything the searches write is local to the call, and only the two hulls are captured
    // state. That is what allows several threads to call it at once.
    auto run = [&](int i)
    {
        const float angle = 0.1f * float(i);
        const Matrix44Affine transform =
            Placement(angle, 0.5f * angle, 0.25f, {3 * std::cos(angle), 3 * std::sin(angle), 0.5f, 0});
        Matrix44Affine basis;
        Matrix44AffineOrthonormalInverse(basis, transform);
        SeparationFan a(cubeA.hull()), b(octahedron.hull());
        Vector4 direction = {-std::cos(angle), -std::sin(angle), 0, 0}, separation;
        FindHullHullSeparation(a.fan, b.fan, basis, transform, direction, separation, kNoLimit);
        SeparationFan f(cubeA.hull());
        // The point search starts from the hull search's answer, so a difference in the first
        // result can carry over into the second.
        Vector4 pointDirection = direction, pointSeparation;
        FindHullPointSeparation(f.fan, transform.rows[3], pointDirection, pointSeparation, kNoLimit);
        return std::make_pair(direction, pointDirection);
    };
    std::vector<std::pair<Vector4, Vector4>> alone;
    for (int i = 0; i < kPlacements; ++i)
        alone.push_back(run(i));
    // Sized before the threads start, so the vector never reallocates under them. Thread t writes
    // only elements t * 64 to t * 64 + 63, so no two threads touch the same one.
    std::vector<std::pair<Vector4, Vector4>> shared(4 * kPlacements);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPlacements; ++i)
                    shared[t * kPlacements + i] = run(i);
            });
    // The results may be read only after every join, which also makes the threads' writes visible
    // here. Destroying a thread that was not joined would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < kPlacements; ++i)
        {
            // The inputs are the same, so the results must match bit for bit. A tolerance could
            // hide state leaking from one thread to another.
            EXPECT_TRUE(SameBits(shared[t * kPlacements + i].first, alone[i].first)) << t << " " << i;
            EXPECT_TRUE(SameBits(shared[t * kPlacements + i].second, alone[i].second)) << t << " " << i;
        }
}
} // namespace
