/*
 * Checks ConvexHull::ClosestPoint in two ways: on a cube with answers worked by hand, and on
 * several scaled hulls against a slower double-precision search over the same half-edge data. Both
 * ways end in ExpectClosest, which makes the call in floats and compares point and distance within
 * 1e-4. The last test covers the early exit, where no answer can be computed and the query comes
 * back with the largest float as its distance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"

namespace hull_closest_point_tests
{
using namespace ko::collision;
using namespace ko::collision::test;

// Doubles keep the reference's own rounding far below the 1e-4 that ExpectClosest allows.
struct D3
{
    double x, y, z;
};
D3 operator-(D3 a, D3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 operator+(D3 a, D3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3 operator*(D3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double DotD(D3 a, D3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 CrossD(D3 a, D3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

D3 OnSegment(D3 p, D3 a, D3 b)
{
    const D3 e = b - a;
    // The ends must differ: a zero-length side would divide 0 by 0.
    double t = DotD(p - a, e) / DotD(e, e);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + e * t;
}

// Brute force: the nearest point over every triangle of every face fan, each triangle tried whole
// (its interior by barycentric coordinates, then its three sides); inside when the point is
// behind every triangle's plane.
struct BruteResult
{
    D3 point;
    double distance;
};
BruteResult BruteClosest(const TestHull& fixture, D3 p, D3 s)
{
    const ConvexHull* hull = fixture.hull();
    // The scale goes on the hull's vertices while the query stays as given, the same convention as
    // ClosestPoint.
    auto pos = [&](uint32_t v)
    {
        const Vector4& q = hull->Position(v);
        return D3{q.x * s.x, q.y * s.y, q.z * s.z};
    };
    bool inside = true;
    double bestSq = 1e300;
    D3 best = p;
    for (uint32_t f = 0; f < hull->faceCount; ++f)
    {
        std::vector<uint32_t> loop;
        const uint32_t first = hull->faceEdges.Get()[f];
        uint32_t h = first;
        // Ends only when next() comes back to first, so every face of the fixture must be a closed
        // loop.
        do
        {
            loop.push_back(hull->Tail(h));
            h = hull->Next(h);
        } while (h != first);
        // A loop of four gives the triangles (0, 1, 2) and (0, 2, 3). The diagonal they share is
        // tried as a side too, which does no harm because it lies on the face.
        for (size_t i = 1; i + 1 < loop.size(); ++i)
        {
            const D3 a = pos(loop[0]), b = pos(loop[i]), c = pos(loop[i + 1]);
            // Points outward only while the scale does not mirror the hull; the scales used below
            // are all positive.
            D3 n = CrossD(b - a, c - a);
            n = n * (1.0 / std::sqrt(DotD(n, n)));
            if (DotD(p - a, n) > 0)
                inside = false;
            // The foot is taken even when p is behind this plane. It is still a point of the hull,
            // so it cannot beat the true nearest one, and for an inside point the candidates are
            // dropped at the end.
            const D3 q = p - n * DotD(p - a, n);
            const bool inTriangle = DotD(CrossD(b - a, q - a), n) >= 0 &&
                                    DotD(CrossD(c - b, q - b), n) >= 0 && DotD(CrossD(a - c, q - c), n) >= 0;
            std::vector<D3> candidates = {OnSegment(p, a, b), OnSegment(p, b, c), OnSegment(p, c, a)};
            if (inTriangle)
                candidates.push_back(q);
            for (const D3& cand : candidates)
            {
                const double sq = DotD(p - cand, p - cand);
                if (sq < bestSq)
                {
                    bestSq = sq;
                    best = cand;
                }
            }
        }
    }
    // The plane test is strict, so a point exactly on a face also counts as inside, at distance 0.
    if (inside)
        return {p, 0.0};
    return {best, std::sqrt(bestSq)};
}

void ExpectClosest(const TestHull& fixture, D3 query, D3 scale, D3 point, double distance)
{
    Vector4 out, dist;
    ConvexHull::ClosestPoint(out, dist, fixture.hull(),
                             {float(query.x), float(query.y), float(query.z), 0.0f},
                             {float(scale.x), float(scale.y), float(scale.z), 0.0f});
    EXPECT_NEAR(out.x, point.x, 1e-4);
    EXPECT_NEAR(out.y, point.y, 1e-4);
    EXPECT_NEAR(out.z, point.z, 1e-4);
    EXPECT_NEAR(dist.x, distance, 1e-4);
    // The distance is one value spread over the lanes, so these match exactly, not just within the
    // tolerance.
    EXPECT_EQ(dist.x, dist.y);
    EXPECT_EQ(dist.x, dist.w);
}

TEST(HullClosestPoint, CubeFaceEdgeVertexAndInside)
{
    const TestHull cube = TestHull::Cube();
    struct Case
    {
        const char* what;
        D3 query, scale, point;
        double distance;
    };
    // The cube reaches from -1 to 1 on each axis. From (2, -3, 4) to its corner (1, -1, 1) the
    // offset is (1, -2, 3), hence sqrt(14). With x scaled by 2 the face moves to x = 2, so 5 is 3
    // away and 1.5, outside the unscaled cube, is inside.
    const Case cases[] = {
        {"near a face", {3, 0.5, 0}, {1, 1, 1}, {1, 0.5, 0}, 2.0},
        {"near an edge", {2, 2, 0.5}, {1, 1, 1}, {1, 1, 0.5}, std::sqrt(2.0)},
        {"near a vertex", {2, -3, 4}, {1, 1, 1}, {1, -1, 1}, std::sqrt(14.0)},
        {"inside", {0.25, -0.5, 0.75}, {1, 1, 1}, {0.25, -0.5, 0.75}, 0.0},
        {"on a face", {1, 0.5, 0.5}, {1, 1, 1}, {1, 0.5, 0.5}, 0.0},
        {"scaled face", {5, 0, 0}, {2, 1, 1}, {2, 0, 0}, 3.0},
        {"scaled inside", {1.5, 0, 0}, {2, 1, 1}, {1.5, 0, 0}, 0.0},
        {"scaled vertex", {3, 2, 4}, {2, 1, 3}, {2, 1, 3}, std::sqrt(3.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectClosest(cube, c.query, c.scale, c.point, c.distance);
    }
}

TEST(HullClosestPoint, MatchesBruteForceOnSeveralHulls)
{
    const TestHull hulls[] = {TestHull::Tetrahedron(), TestHull::Octahedron(), TestHull::Prism(6),
                              TestHull::Pyramid(5), TestHull::Box(0.5, 2, 1)};
    const D3 scales[] = {{1, 1, 1}, {1.5, 0.5, 2}};
    // A fixed seed repeats the same queries from run to run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-4.0, 4.0);
    for (const TestHull& hull : hulls)
        for (const D3& scale : scales)
            for (int i = 0; i < 200; ++i)
            {
                // Braces evaluate the three draws left to right, which keeps x, y, z in a fixed
                // order.
                const D3 query{coord(rng), coord(rng), coord(rng)};
                const BruteResult want = BruteClosest(hull, query, scale);
                SCOPED_TRACE(testing::Message() << query.x << " " << query.y << " " << query.z);
                ExpectClosest(hull, query, scale, want.point, want.distance);
            }
}

TEST(HullClosestPoint, HullWithoutPositionsLeavesTheQuery)
{
    const TestHull bare({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                        {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}, false);
    Vector4 out, dist;
    ConvexHull::ClosestPoint(out, dist, bare.hull(), {5, 6, 7, 1}, {1, 1, 1, 1});
    EXPECT_EQ(out.x, 5.0f);
    EXPECT_EQ(out.y, 6.0f);
    EXPECT_EQ(out.z, 7.0f);
    EXPECT_EQ(dist.x, 3.4028235e38f);
    // The query is copied out and the distance set before the null check, so a null hull gets the
    // same answer.
    ConvexHull::ClosestPoint(out, dist, nullptr, {5, 6, 7, 1}, {1, 1, 1, 1});
    EXPECT_EQ(dist.x, 3.4028235e38f);
}
} // namespace hull_closest_point_tests
