#pragma once
// Fixtures for the separation searches: fans over test-owned arrays, partner records in the hull's
// frame, rigid placements, and the exhaustive oracle that scores every hull vertex against every
// partner vertex with the vertex-pair tests the searches chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/hull_vertex_axes.h"
#include "collision/hulls/separating_axis_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace ko::collision::test
{
inline constexpr float kSeparationStart = -3.4028235e38f;

// A fan as the searches' callers prepare it: 24 entries, count 0, key kNoIndex.
struct SeparationFan
{
    alignas(16) Vector4 entries[24];
    VertexFan fan;

    explicit SeparationFan(const ConvexHull* hull, uint32_t capacity = 24)
        : fan{{hull}, entries, capacity, 0, kNoIndex}
    {
    }
    uint32_t Vertex() const { return fan.count == 0 ? kNoIndex : fan.hull->Head(fan.key); }
};

// The half-edge ending at vertex v.
inline uint32_t EndingAt(const ConvexHull& hull, uint32_t v)
{
    return ConvexHull::Twin(hull.vertexEdges.Get()[v]);
}

inline BoxFeatures AxisBox(float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
{
    BoxFeatures box;
    box.Build({(minX + maxX) / 2, (minY + maxY) / 2, (minZ + maxZ) / 2, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
              {0, 0, 1, 0}, Splat((maxX - minX) / 2), Splat((maxY - minY) / 2), Splat((maxZ - minZ) / 2));
    return box;
}

inline Matrix44Affine Translation(float x, float y, float z)
{
    Matrix44Affine m = Identity();
    m.rows[3] = {x, y, z, 0};
    return m;
}

// A rotation from Euler angles with a translation: rows 0-2 the images of the axes.
inline Matrix44Affine Placement(double a, double b, double c, const Vector4& at)
{
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    // Rz(a) * Ry(b) * Rx(c), columns written as rows.
    const double r[3][3] = {{ca * cb, ca * sb * sc - sa * cc, ca * sb * cc + sa * sc},
                            {sa * cb, sa * sb * sc + ca * cc, sa * sb * cc - ca * sc},
                            {-sb, cb * sc, cb * cc}};
    Matrix44Affine m;
    for (int row = 0; row < 3; ++row)
        m.rows[row] = {float(r[0][row]), float(r[1][row]), float(r[2][row]), 0};
    m.rows[3] = at;
    return m;
}

inline Vector4 Mapped(const Matrix44Affine& m, const Vector4& p)
{
    Vector4 out;
    Vector3TransformPoint(out, p, m);
    return out;
}

// In single precision, as the searches compute it.
inline float FloatDot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The largest separation any vertex pair offers: every hull vertex against every partner vertex
// through test(fan, h, k, best), each pair from a fresh start.
template <class Test>
float ExhaustiveSeparation(const ConvexHull& hull, uint32_t partnerVertices, const Vector4& hint, Test test)
{
    float most = kSeparationStart;
    for (uint32_t v = 0; v < hull.vertexCount; ++v)
    {
        SeparationFan f(&hull);
        const uint32_t h = EndingAt(hull, v);
        f.fan.Build(h);
        for (uint32_t k = 0; k < partnerVertices; ++k)
        {
            Vector4 best = {hint.x, hint.y, hint.z, kSeparationStart};
            test(f.fan, h, k, best);
            most = std::max(most, best.w);
        }
    }
    return most;
}

// The gap between the hull and a point set along a: the least partner projection minus the
// greatest hull one.
inline float SupportGap(const ConvexHull& hull, const std::vector<Vector4>& partner, const Vector4& a)
{
    float hullMost = -1e30f, partnerLeast = 1e30f;
    for (uint32_t v = 0; v < hull.vertexCount; ++v)
        hullMost = std::max(hullMost, FloatDot(a, hull.Position(v)));
    for (const Vector4& q : partner)
        partnerLeast = std::min(partnerLeast, FloatDot(a, q));
    return partnerLeast - hullMost;
}
} // namespace ko::collision::test
