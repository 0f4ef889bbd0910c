#pragma once
// Brute-force projections for the separating-axis tests: both shapes projected on an axis in
// double precision, so a family's separation can be checked against the gap it claims, and random
// placements of the simple shapes around the test hulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/vertex_fan.h"
#include "collision/primitives/capsule_shape.h"
#include "collision/primitives/feature_records.h"
#include "collision/primitives/lane_test_support.h"

namespace ko::collision::test
{
struct Interval
{
    double low = INFINITY;
    double high = -INFINITY;

    void Add(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

inline double Dot(const Vector4& u, const Vector4& p)
{
    return double(u.x) * p.x + double(u.y) * p.y + double(u.z) * p.z;
}

inline double Length(const Vector4& u)
{
    return std::sqrt(Dot(u, u));
}

inline Interval PointsInterval(const Vector4* points, uint32_t count, const Vector4& u)
{
    Interval out;
    for (uint32_t i = 0; i < count; ++i)
        out.Add(Dot(u, points[i]));
    return out;
}

inline Interval HullInterval(const ConvexHull& hull, const Vector4& u)
{
    return PointsInterval(hull.vertexPositions.Get(), hull.vertexCount, u);
}

// The solid cylinder with flat caps: centre +- (h|u.a| + r sqrt(1 - (u.a)^2)).
inline Interval CylinderInterval(const CapsuleShape& cylinder, const Vector4& u)
{
    const double k = std::min(1.0, std::fabs(Dot(u, cylinder.axis)) / (Length(u) * Length(cylinder.axis)));
    const double e = (double(cylinder.halfLength.x) * k +
                      double(cylinder.radius.x) * std::sqrt(std::max(0.0, 1.0 - k * k))) *
                     Length(u);
    const double c = Dot(u, cylinder.centre);
    return {c - e, c + e};
}

// How far the second shape lies beyond the first along u.
inline double Gap(const Interval& first, const Interval& second)
{
    return second.low - first.high;
}

inline Vector4 Point(double x, double y, double z)
{
    return {float(x), float(y), float(z), 0.0f};
}

// Random placements, reproducible from the seed.
class ShapeDice
{
public:
    explicit ShapeDice(uint32_t seed) : m_rng(seed) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }

    Vector4 UnitVector()
    {
        for (;;)
        {
            const double x = Uniform(-1, 1), y = Uniform(-1, 1), z = Uniform(-1, 1);
            const double l = std::sqrt(x * x + y * y + z * z);
            if (l > 0.1 && l <= 1)
                return Point(x / l, y / l, z / l);
        }
    }

    // Anywhere from well inside the test hulls (about unit size) to clear of them.
    Vector4 Place(double reach = 3.0)
    {
        return Point(Uniform(-reach, reach), Uniform(-reach, reach), Uniform(-reach, reach));
    }

    // A random orthonormal frame from two random directions.
    void Frame(Vector4 axes[3])
    {
        const Vector4 a = UnitVector();
        Vector4 b = UnitVector();
        const double ab = Dot(a, b);
        Vector4 c = Point(b.x - ab * a.x, b.y - ab * a.y, b.z - ab * a.z);
        const double cl = Length(c);
        c = Point(c.x / cl, c.y / cl, c.z / cl);
        axes[0] = a;
        axes[1] = c;
        axes[2] = Point(double(a.y) * c.z - double(a.z) * c.y, double(a.z) * c.x - double(a.x) * c.z,
                        double(a.x) * c.y - double(a.y) * c.x);
    }

    BoxFeatures Box()
    {
        Vector4 axes[3];
        Frame(axes);
        BoxFeatures box;
        box.Build(Place(), axes[0], axes[1], axes[2], Splat(float(Uniform(0.1, 1))),
                  Splat(float(Uniform(0.1, 1))), Splat(float(Uniform(0.1, 1))));
        return box;
    }

    TriangleFeatures Triangle()
    {
        const Vector4 c = Place();
        TriangleFeatures t;
        auto corner = [&] { return Point(c.x + Uniform(-1, 1), c.y + Uniform(-1, 1), c.z + Uniform(-1, 1)); };
        t.Build(corner(), corner(), corner());
        return t;
    }

    SegmentFeatures Segment()
    {
        const Vector4 c = Place();
        SegmentFeatures s;
        s.SetFromEndPoints(
            c, Point(c.x + Uniform(-1.5, 1.5), c.y + Uniform(-1.5, 1.5), c.z + Uniform(-1.5, 1.5)));
        return s;
    }

    CapsuleShape Cylinder()
    {
        const Vector4 c = Place();
        const Vector4 u = UnitVector();
        const double h = Uniform(0.1, 1);
        CapsuleShape cylinder;
        cylinder.SetFromEndPoints(Point(c.x - h * u.x, c.y - h * u.y, c.z - h * u.z),
                                  Point(c.x + h * u.x, c.y + h * u.y, c.z + h * u.z),
                                  Splat(float(Uniform(0.1, 1))));
        return cylinder;
    }

private:
    std::mt19937 m_rng;
};

// The hulls every family is run over: corners of valence 3, 4 and 6, faces of 3, 4 and 5 sides.
inline std::vector<TestHull> SeparatingAxisHulls()
{
    std::vector<TestHull> hulls;
    hulls.push_back(TestHull::Cube());
    hulls.push_back(TestHull::Box(0.5, 1.0, 1.5));
    hulls.push_back(TestHull::Tetrahedron());
    hulls.push_back(TestHull::Octahedron());
    hulls.push_back(TestHull::Prism(5));
    hulls.push_back(TestHull::Pyramid(6));
    return hulls;
}

// A best axis that nothing lowers: a unit axis, and exactly the seed when no candidate won.
inline ::testing::AssertionResult IsUnitAxis(const Vector4& best)
{
    if (std::fabs(Length(best) - 1.0) > 1e-5)
        return ::testing::AssertionFailure()
               << "axis (" << best.x << ", " << best.y << ", " << best.z << ") is not unit length";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameBits(const Vector4& a, const Vector4& b)
{
    return LanesEqual(a, b.x, b.y, b.z, b.w);
}

// A family run on a best axis, and a shape's extent along an axis.
using AxisFamily = std::function<void(Vector4&)>;
using ShapeInterval = std::function<Interval(const Vector4&)>;

// Every lane within tolerance of the value wanted, for results whose last bits the estimates
// and cancellations decide.
inline ::testing::AssertionResult AxisNear(const Vector4& best, double x, double y, double z, double w,
                                           double tolerance = 1e-6)
{
    const double want[4] = {x, y, z, w}, got[4] = {best.x, best.y, best.z, best.w};
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "best (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << "), want ("
                   << x << ", " << y << ", " << z << ", " << w << ")";
    return ::testing::AssertionSuccess();
}

// A vertex fan over its own 24 entries, empty until built.
struct TestFan
{
    alignas(16) Vector4 entries[24];
    VertexFan fan;

    explicit TestFan(const ConvexHull* hull) : fan{{hull}, entries, 24, 0, kNoIndex} {}
    TestFan(const ConvexHull* hull, uint32_t e) : TestFan(hull) { fan.Build(e); }
    TestFan(const TestFan&) = delete;
    TestFan& operator=(const TestFan&) = delete;
};

// The seed a family starts from in the brute-force runs: nothing is worse.
inline Vector4 LowestBest()
{
    return {0.0f, 0.0f, 0.0f, -kMax};
}
} // namespace ko::collision::test
