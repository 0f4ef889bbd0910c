#pragma once
// The walk every poly-soup kernel makes over one soup's polygons, four triangles per test:
// quad pairs first, then an odd last quad in lanes 0-1 (lanes 2-3 repeat it), then groups of
// four triangles, then each remaining triangle alone in all four lanes. Lanes are visited in
// order, so hits come in polygon order and within a quad (i0, i1, i2) before (i3, i2, i1).
#include <cassert>
#include <cstdint>

#include "collision/primitives/poly_soup_list.h"

namespace PolySoupWalk
{
// Which triangle of its polygon a lane holds; it decides the lane's edge values.
enum class TriangleRole : uint8_t
{
    QuadFirst,  // (p0, p1, p2) of a quad
    QuadSecond, // (p3, p2, p1) of a quad
    Triangle,   // (p0, p1, p2) of a triangle
};

struct Group
{
    const Vector4* v[4][3];            // lane k's A, B, C
    const PolySoupPolygon* polygon[4]; // the polygon lane k came from
    TriangleRole role[4];
    int32_t lanes; // lanes 0 .. lanes - 1 count
    bool quadPair; // lanes are (Q first, Q second, R first, R second)
};

// Calls visit(group) for each test in walk order until it returns true; returns whether it did.
// The soup's vertices are already decoded into `vertices`.
template <class Visit> bool Walk(const PolySoup& soup, const Vector4* vertices, Visit&& visit)
{
    // The load check of the poly-soup lists guarantees both; the kernels do not test them.
    assert(soup.quadCount <= soup.polygonCount);
    const PolySoupPolygon* polygons = soup.polygons.Get();
    const uint32_t quads = soup.quadCount;
    const uint32_t triangles = soup.TriangleCount();
    const auto vertex = [&](uint8_t i)
    {
        assert(i < soup.vertexCount);
        return &vertices[i];
    };
    const auto putQuad = [&](Group& g, int lane, const PolySoupPolygon& p)
    {
        g.v[lane][0] = vertex(p.i0);
        g.v[lane][1] = vertex(p.i1);
        g.v[lane][2] = vertex(p.i2);
        g.v[lane + 1][0] = vertex(p.i3);
        g.v[lane + 1][1] = vertex(p.i2);
        g.v[lane + 1][2] = vertex(p.i1);
        g.polygon[lane] = g.polygon[lane + 1] = &p;
        g.role[lane] = TriangleRole::QuadFirst;
        g.role[lane + 1] = TriangleRole::QuadSecond;
    };
    const auto putTriangle = [&](Group& g, int lane, const PolySoupPolygon& p)
    {
        g.v[lane][0] = vertex(p.i0);
        g.v[lane][1] = vertex(p.i1);
        g.v[lane][2] = vertex(p.i2);
        g.polygon[lane] = &p;
        g.role[lane] = TriangleRole::Triangle;
    };

    Group g;
    uint32_t q = 0;
    for (; q + 1 < quads; q += 2)
    {
        putQuad(g, 0, polygons[q]);
        putQuad(g, 2, polygons[q + 1]);
        g.lanes = 4;
        g.quadPair = true;
        if (visit(g))
            return true;
    }
    if (q < quads)
    {
        putQuad(g, 0, polygons[q]);
        putQuad(g, 2, polygons[q]);
        g.lanes = 2;
        g.quadPair = true;
        if (visit(g))
            return true;
    }
    const PolySoupPolygon* tri = polygons + quads;
    uint32_t t = 0;
    for (; t + 4 <= triangles; t += 4)
    {
        for (int lane = 0; lane < 4; ++lane)
            putTriangle(g, lane, tri[t + lane]);
        g.lanes = 4;
        g.quadPair = false;
        if (visit(g))
            return true;
    }
    for (; t < triangles; ++t)
    {
        for (int lane = 0; lane < 4; ++lane)
            putTriangle(g, lane, tri[t]);
        g.lanes = 1;
        g.quadPair = false;
        if (visit(g))
            return true;
    }
    return false;
}
} // namespace PolySoupWalk
