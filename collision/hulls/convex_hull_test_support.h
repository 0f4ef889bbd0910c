#pragma once
// Hull records for the tests: written in the stored layout into 16-aligned storage from face loops
// given counter-clockwise seen from outside, with every field reachable for corrupting it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "collision/hulls/convex_hull.h"

namespace ko::collision::test
{
struct HullPoint
{
    double x, y, z;
};

class TestHull
{
public:
    using FaceLoop = std::vector<uint32_t>;

    // Tables follow the header in the order vertex edges, half-edges, face edges, then (16-aligned)
    // edge directions and vertex positions. Without positions the offset word at 48 stays 0.
    TestHull(const std::vector<HullPoint>& points, const std::vector<FaceLoop>& faces,
             bool withPositions = true)
    {
        const uint32_t v = uint32_t(points.size());
        const uint32_t f = uint32_t(faces.size());
        std::vector<HullHalfEdge> halfEdges;
        std::vector<uint32_t> vertexEdges(v, kNoIndex);
        std::vector<uint32_t> faceEdges(f, kNoIndex);
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> edgeOf; // (low, high) vertex pair -> edge
        std::vector<std::pair<uint32_t, uint32_t>> edgeEnds;      // tail and head of half-edge 2k
        for (uint32_t face = 0; face < f; ++face)
        {
            const FaceLoop& loop = faces[face];
            std::vector<uint32_t> loopHalfEdges;
            for (size_t i = 0; i < loop.size(); ++i)
            {
                const uint32_t a = loop[i];
                const uint32_t b = loop[(i + 1) % loop.size()];
                const auto key = std::make_pair(std::min(a, b), std::max(a, b));
                uint32_t h;
                if (auto found = edgeOf.find(key); found == edgeOf.end())
                {
                    const uint32_t k = uint32_t(edgeEnds.size());
                    edgeOf[key] = k;
                    edgeEnds.push_back({a, b});
                    halfEdges.resize(2 * (k + 1), HullHalfEdge{kNoIndex, kNoIndex, kNoIndex, kNoIndex});
                    h = 2 * k;
                }
                else
                {
                    h = 2 * found->second + 1;
                    EXPECT_EQ(edgeEnds[found->second], std::make_pair(b, a))
                        << "edge " << a << "-" << b << " runs the same way in two faces";
                }
                halfEdges[h].headVertex = b;
                halfEdges[h].face = face;
                if (vertexEdges[a] == kNoIndex)
                    vertexEdges[a] = h;
                loopHalfEdges.push_back(h);
            }
            for (size_t i = 0; i < loopHalfEdges.size(); ++i)
            {
                halfEdges[loopHalfEdges[i]].next = loopHalfEdges[(i + 1) % loopHalfEdges.size()];
                halfEdges[loopHalfEdges[i]].prev =
                    loopHalfEdges[(i + loopHalfEdges.size() - 1) % loopHalfEdges.size()];
            }
            faceEdges[face] = loopHalfEdges.empty() ? kNoIndex : loopHalfEdges[0];
            ExpectOutward(points, loop);
        }
        for (const HullHalfEdge& h : halfEdges)
            EXPECT_NE(h.face, kNoIndex) << "the mesh is not closed";
        const uint32_t e = uint32_t(edgeEnds.size());

        const uint32_t vertexEdgesAt = 112;
        const uint32_t halfEdgesAt = vertexEdgesAt + 4 * v;
        const uint32_t faceEdgesAt = halfEdgesAt + 32 * e;
        const uint32_t directionsAt = (faceEdgesAt + 4 * f + 15) & ~15u;
        const uint32_t positionsAt = directionsAt + 16 * e;
        m_used = withPositions ? positionsAt + 16 * v : positionsAt;

        uint64_t required = 112 + 4ull * v + 32ull * e + 4ull * f + 16ull * (e + 1);
        if (withPositions)
            required += 16ull * (v + 1);
        m_size = size_t(required);
        m_data = static_cast<uint8_t*>(std::aligned_alloc(16, (m_size + 15) & ~size_t(15)));
        std::memset(m_data, 0, m_size);

        ConvexHull& hull = *this->hull();
        hull.vertexCount = hull.vertexEdgesCount = v;
        hull.edgeCount = e;
        hull.halfEdgesCount = 2 * e;
        hull.faceCount = hull.faceEdgesCount = f;
        hull.vertexEdges.offset = int32_t(vertexEdgesAt - offsetof(ConvexHull, vertexEdges));
        hull.halfEdges.offset = int32_t(halfEdgesAt - offsetof(ConvexHull, halfEdges));
        hull.faceEdges.offset = int32_t(faceEdgesAt - offsetof(ConvexHull, faceEdges));
        hull.edgeDirections.offset = int32_t(directionsAt - offsetof(ConvexHull, edgeDirections));
        hull.vertexPositions.offset =
            withPositions ? int32_t(positionsAt - offsetof(ConvexHull, vertexPositions)) : 0;
        // A point cloud without faces is a fixture too (for the vertex scans): empty tables copy
        // nothing.
        if (v != 0)
            std::memcpy(m_data + vertexEdgesAt, vertexEdges.data(), 4 * v);
        if (e != 0)
            std::memcpy(m_data + halfEdgesAt, halfEdges.data(), 32 * e);
        if (f != 0)
            std::memcpy(m_data + faceEdgesAt, faceEdges.data(), 4 * f);
        for (uint32_t k = 0; k < e; ++k)
        {
            const HullPoint& t = points[edgeEnds[k].first];
            const HullPoint& h = points[edgeEnds[k].second];
            const double dx = h.x - t.x, dy = h.y - t.y, dz = h.z - t.z;
            const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
            const HullEdgeDirection d = {float(dx / length), float(dy / length), float(dz / length),
                                         float(1.0 / length)};
            std::memcpy(m_data + directionsAt + 16 * k, &d, 16);
        }
        if (withPositions)
            for (uint32_t i = 0; i < v; ++i)
            {
                const Vector4 p = {float(points[i].x), float(points[i].y), float(points[i].z), 0.0f};
                std::memcpy(m_data + positionsAt + 16 * i, &p, 16);
            }
    }

    ~TestHull() { std::free(m_data); }
    TestHull(const TestHull&) = delete;
    TestHull& operator=(const TestHull&) = delete;
    TestHull(TestHull&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(other.m_size), m_used(other.m_used)
    {
    }

    ConvexHull* hull() const { return reinterpret_cast<ConvexHull*>(m_data); }
    uint8_t* data() const { return m_data; }
    // The size the resource system reserves for the record.
    size_t size() const { return m_size; }
    // The bytes the tables actually reach.
    size_t used() const { return m_used; }

    // Single fields, for corrupting them.
    uint32_t& Word(size_t byteOffset) const { return *reinterpret_cast<uint32_t*>(m_data + byteOffset); }
    HullHalfEdge& HalfEdge(uint32_t h) const { return hull()->halfEdges.Get()[h]; }
    uint32_t& VertexEdge(uint32_t v) const { return hull()->vertexEdges.Get()[v]; }
    uint32_t& FaceEdge(uint32_t f) const { return hull()->faceEdges.Get()[f]; }
    Vector4& Position(uint32_t v) const { return hull()->vertexPositions.Get()[v]; }

    // The box [-hx, hx] x [-hy, hy] x [-hz, hz]. Vertex i has x = +hx when bit 2 is set, y = +hy
    // when bit 1 is, z = +hz when bit 0 is, and the negative value otherwise.
    static TestHull Box(double hx, double hy, double hz)
    {
        std::vector<HullPoint> points;
        for (uint32_t i = 0; i < 8; ++i)
            points.push_back({i & 4 ? hx : -hx, i & 2 ? hy : -hy, i & 1 ? hz : -hz});
        return TestHull(points,
                        {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}});
    }
    static TestHull Cube() { return Box(1, 1, 1); }

    static TestHull Tetrahedron()
    {
        return TestHull({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                        {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}});
    }

    // Vertices +x, -x, +y, -y, +z, -z.
    static TestHull Octahedron()
    {
        std::vector<FaceLoop> faces;
        for (uint32_t sx = 0; sx < 2; ++sx)
            for (uint32_t sy = 0; sy < 2; ++sy)
                for (uint32_t sz = 0; sz < 2; ++sz)
                {
                    const uint32_t x = sx, y = 2 + sy, z = 4 + sz;
                    // Each negative axis mirrors the face and so turns its loop around.
                    if ((sx + sy + sz) % 2 == 0)
                        faces.push_back({x, y, z});
                    else
                        faces.push_back({x, z, y});
                }
        return TestHull({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, faces);
    }

    // A regular n-gon at z = -1 (vertices 0..n-1) and z = +1 (n..2n-1), joined by quads.
    static TestHull Prism(uint32_t n)
    {
        std::vector<HullPoint> points;
        for (uint32_t ring = 0; ring < 2; ++ring)
            for (uint32_t i = 0; i < n; ++i)
                points.push_back({std::cos(Angle(i, n)), std::sin(Angle(i, n)), ring == 0 ? -1.0 : 1.0});
        FaceLoop bottom, top;
        for (uint32_t i = 0; i < n; ++i)
        {
            top.push_back(n + i);
            bottom.push_back((n - i) % n);
        }
        std::vector<FaceLoop> faces = {bottom, top};
        for (uint32_t i = 0; i < n; ++i)
            faces.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
        return TestHull(points, faces);
    }
    static TestHull TriangularPrism() { return Prism(3); }

    // A regular n-gon at z = 0 and the apex (0, 0, 1), vertex n, of valence n.
    static TestHull Pyramid(uint32_t n)
    {
        std::vector<HullPoint> points;
        for (uint32_t i = 0; i < n; ++i)
            points.push_back({std::cos(Angle(i, n)), std::sin(Angle(i, n)), 0.0});
        points.push_back({0, 0, 1});
        FaceLoop base;
        for (uint32_t i = 0; i < n; ++i)
            base.push_back((n - i) % n);
        std::vector<FaceLoop> faces = {base};
        for (uint32_t i = 0; i < n; ++i)
            faces.push_back({i, (i + 1) % n, n});
        return TestHull(points, faces);
    }

private:
    static double Angle(uint32_t i, uint32_t n) { return 2.0 * M_PI * double(i) / double(n); }

    // The loop's Newell normal must point away from the hull's centroid.
    static void ExpectOutward(const std::vector<HullPoint>& points, const FaceLoop& loop)
    {
        HullPoint centroid = {0, 0, 0}, faceCentre = {0, 0, 0}, normal = {0, 0, 0};
        for (const HullPoint& p : points)
            centroid = {centroid.x + p.x / points.size(), centroid.y + p.y / points.size(),
                        centroid.z + p.z / points.size()};
        for (size_t i = 0; i < loop.size(); ++i)
        {
            const HullPoint& a = points[loop[i]];
            const HullPoint& b = points[loop[(i + 1) % loop.size()]];
            normal = {normal.x + (a.y - b.y) * (a.z + b.z), normal.y + (a.z - b.z) * (a.x + b.x),
                      normal.z + (a.x - b.x) * (a.y + b.y)};
            faceCentre = {faceCentre.x + a.x / loop.size(), faceCentre.y + a.y / loop.size(),
                          faceCentre.z + a.z / loop.size()};
        }
        const double outward = normal.x * (faceCentre.x - centroid.x) +
                               normal.y * (faceCentre.y - centroid.y) +
                               normal.z * (faceCentre.z - centroid.z);
        EXPECT_GT(outward, 0.0) << "a face loop is not counter-clockwise seen from outside";
    }

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
};
} // namespace ko::collision::test
