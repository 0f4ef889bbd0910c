/*
 * Checks a half-edge hull for sizes, connectivity, face shape, vertex fans and edge data, and
 * turns a failure type into text. Validate reads the record through a HullView and reports to a
 * Recorder, which keeps the first failure while later passes go on measuring. The order of the
 * passes therefore decides which of several failures is reported. The face, vertex and edge passes
 * share a topologyIntact flag; once cleared, it turns off the comparison of neighbouring face
 * normals. Half-edges 2k and 2k + 1 are twins, so h ^ 1 is the other side of an edge and h >> 1
 * its number.
 */
#include "collision/hulls/hull_mesh_validator.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/text/bounded_print.h"

namespace ko::collision
{
namespace
{
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The property ids a record answers for what it holds.
constexpr uint32_t kPropertyVertexPositions = 1000000;
constexpr uint32_t kPropertyEdgeDirections = 1200000;
constexpr uint32_t kPropertyEdgeLengthReciprocals = 1200100;

struct V3
{
    float x, y, z;
};

V3 Sub(const V3& a, const V3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 Add(const V3& a, const V3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
float Dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector stays zero rather than turning into not-a-number.
V3 Unit(const V3& v)
{
    const float l2 = Dot(v, v);
    if (!(l2 > 0.0f))
        return {0, 0, 0};
    const float r = 1.0f / std::sqrt(l2);
    return {v.x * r, v.y * r, v.z * r};
}
bool AllWithin(const V3& v, float limit)
{
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

// The record seen through bounds: every index is checked against its table before it is used.
class HullView
{
public:
    // The half-edge count is rounded down to even so that h ^ 1 is in range whenever h is: a count
    // of 25 becomes 24, and the last index 23 pairs with 22. The property count is also capped by
    // the number of half-edge pairs.
    explicit HullView(const ConvexHull& hull)
        : m_hull(hull), m_vertices(hull.vertexEdgesCount), m_halfEdges(hull.halfEdgesCount & ~1u),
          m_faces(hull.faceEdgesCount),
          m_properties(hull.edgeDirections.offset != 0 ? std::min(hull.edgeCount, m_halfEdges / 2) : 0)
    {
    }

    uint32_t Vertices() const { return m_vertices; }
    uint32_t HalfEdges() const { return m_halfEdges; }
    uint32_t Faces() const { return m_faces; }
    bool HasEdgeProperties() const { return m_hull.edgeDirections.offset != 0; }
    // Returns the id itself when the record holds the property, otherwise 0. Directions and length
    // reciprocals share one array, so they are present or absent together.
    uint32_t Property(uint32_t id) const
    {
        if (id == kPropertyVertexPositions)
            return m_hull.vertexPositions.offset != 0 ? id : 0;
        if (id == kPropertyEdgeDirections || id == kPropertyEdgeLengthReciprocals)
            return HasEdgeProperties() ? id : 0;
        return 0;
    }

    bool IsVertex(uint32_t v) const { return v < m_vertices; }
    bool IsHalfEdge(uint32_t h) const { return h < m_halfEdges; }
    bool IsFace(uint32_t f) const { return f < m_faces; }

    // Each reader assumes its argument passed the matching Is test.
    const HullHalfEdge& Edge(uint32_t h) const { return m_hull.halfEdges.Get()[h]; }
    uint32_t Head(uint32_t h) const { return Edge(h).headVertex; }
    // The vertex a half-edge starts from: the head of its twin.
    uint32_t Origin(uint32_t h) const { return Edge(h ^ 1u).headVertex; }
    bool HasFace(uint32_t h) const { return IsFace(Edge(h).face); }
    uint32_t VertexEdge(uint32_t v) const { return m_hull.vertexEdges.Get()[v]; }
    uint32_t FaceEdge(uint32_t f) const { return m_hull.faceEdges.Get()[f]; }
    V3 Position(uint32_t v) const
    {
        const Vector4& p = m_hull.vertexPositions.Get()[v];
        return {p.x, p.y, p.z};
    }
    bool HasProperty(uint32_t k) const { return k < m_properties; }
    const HullEdgeDirection& EdgeProperty(uint32_t k) const { return m_hull.edgeDirections.Get()[k]; }

    // The half-edges of face f in the order of the previous links, starting at its first one;
    // false when an index is out of range, a vertex is out of range or the loop does not come
    // back within the half-edge count.
    bool FaceLoop(uint32_t f, std::vector<uint32_t>& loop) const
    {
        loop.clear();
        if (!IsFace(f))
            return false;
        const uint32_t first = FaceEdge(f);
        uint32_t h = first;
        do
        {
            // The order matters: Head and Origin read the table, so h is tested first. The size
            // cap ends a walk caught in a cycle that misses the first half-edge, such as a prev
            // link pointing to itself. On failure loop holds only the part walked so far.
            if (!IsHalfEdge(h) || loop.size() >= m_halfEdges || !IsVertex(Head(h)) || !IsVertex(Origin(h)))
                return false;
            loop.push_back(h);
            h = Edge(h).prev;
        } while (h != first);
        return true;
    }

private:
    const ConvexHull& m_hull;
    uint32_t m_vertices;
    uint32_t m_halfEdges;
    uint32_t m_faces;
    uint32_t m_properties;
};

// Keeps the first failure and ignores later ones, which lets Validate carry on measuring. The
// constructor resets the caller's result, so a passing hull leaves type 0 and no index.
class Recorder
{
public:
    explicit Recorder(HullValidationResult& result) : m_result(result) { m_result = HullValidationResult{}; }
    void Fail(uint32_t type, uint32_t face = kNone, uint32_t vertex = kNone, uint32_t edge = kNone)
    {
        if (m_ok)
            m_result = HullValidationResult{type, face, vertex, edge};
        m_ok = false;
    }
    bool Ok() const { return m_ok; }

private:
    HullValidationResult& m_result;
    bool m_ok = true;
};

// The unit normal of face f for the adjacent-face test: from the successor of its first
// half-edge along the previous links, the first corner whose cross product is not tiny.
V3 AdjacentTestNormal(const HullView& view, uint32_t f)
{
    if (!view.IsFace(f) || !view.IsHalfEdge(view.FaceEdge(f)))
        return {0, 0, 0};
    const uint32_t start = view.Edge(view.FaceEdge(f)).next;
    if (!view.IsHalfEdge(start))
        return {0, 0, 0};
    const uint32_t second = view.Edge(start).prev;
    if (!view.IsHalfEdge(second))
        return {0, 0, 0};
    uint32_t third = view.Edge(second).prev;
    if (!view.IsHalfEdge(third))
        return {0, 0, 0};
    const V3 p0 = view.Position(view.Origin(start));
    const V3 p1 = view.Position(view.Origin(second));
    const V3 e1 = Unit(Sub(p1, p0));
    V3 n = Cross(e1, Unit(Sub(view.Position(view.Origin(third)), p1)));
    // A nearly straight corner gives a short cross product with an unreliable direction, so the
    // far point moves on along the face while e1 stays fixed. Both factors are unit vectors, so
    // the threshold does not depend on edge length.
    for (uint32_t steps = 0; AllWithin(n, 0.01f) && third != start && steps < view.HalfEdges(); ++steps)
    {
        third = view.Edge(third).prev;
        if (!view.IsHalfEdge(third))
            break;
        n = Cross(e1, Unit(Sub(view.Position(view.Origin(third)), p1)));
    }
    return Unit(n);
}

// Steps of one face; false when the face's own tests failed.
void CheckFace(const HullView& view, uint32_t f, const HullMeshLimits& limits, HullMeshLimits& measured,
               Recorder& recorder, bool& topologyIntact, std::vector<uint32_t>& loop)
{
    if (!view.FaceLoop(f, loop))
    {
        // A loop that leaves its tables or never closes is no boundary at all.
        recorder.Fail(kHullNonManifoldFace, f);
        topologyIntact = false;
        return;
    }
    // Each edge of the face needs a face on its other side; without one the surface is open here.
    // The measurements below still run, since the loop itself closed.
    for (uint32_t h : loop)
        if (!view.HasFace(h ^ 1u))
        {
            recorder.Fail(kHullNonManifoldFace, f);
            topologyIntact = false;
            break;
        }
    const uint32_t n = uint32_t(loop.size());
    measured.maxFaceVertices = std::max(measured.maxFaceVertices, n);
    if (limits.maxFaceVertices != 0 && n > limits.maxFaceVertices)
        recorder.Fail(kHullFaceTooManyVertices, f);

    std::vector<V3> p(n);
    for (uint32_t i = 0; i < n; ++i)
        p[i] = view.Position(view.Origin(loop[i]));
    // Adding n before subtracting 1 keeps the unsigned index from wrapping: for n = 3 and i = 0 it
    // gives 2, the last corner. The points follow the prev links, so both differences run against
    // the next direction.
    auto incoming = [&](uint32_t i) { return Sub(p[i], p[(i + n - 1) % n]); };
    auto outgoing = [&](uint32_t i) { return Sub(p[(i + 1) % n], p[i]); };

    float corner = 0.0f;
    // The absolute value catches edges that double back as well as edges that run straight on. A
    // square corner gives 0, and so does a zero-length edge, because its Unit is zero.
    for (uint32_t i = 0; i < n; ++i)
        corner = std::max(corner, std::fabs(Dot(Unit(incoming(i)), Unit(outgoing(i)))));
    measured.maxCornerCosine = std::max(measured.maxCornerCosine, corner);
    if (corner > limits.maxCornerCosine)
    {
        recorder.Fail(kHullCollinearEdges, f);
        // Collinear edges clear the flag as broken links do, which stops the coplanar test for the
        // whole hull.
        topologyIntact = false;
    }

    // Sums a fan of triangles around p[0]: a 2 by 2 square gives two triangles of area 2, so 4.
    // With fewer than three corners the loop does not run and the area is 0.
    float area = 0.0f;
    for (uint32_t k = 2; k < n; ++k)
    {
        const V3 c = Cross(Sub(p[k - 1], p[0]), Sub(p[k], p[0]));
        area += 0.5f * std::sqrt(Dot(c, c));
    }
    measured.minFaceArea = std::min(measured.minFaceArea, area);
    if (area < limits.minFaceArea)
        recorder.Fail(kHullFaceAreaTooSmall, f);

    // Every corner contributes, so a straight one, whose product is 0, does not spoil the normal.
    // The products scale with the square of the edge length: a square of side 0.001 sums to 4e-6,
    // within the threshold, and counts as having no normal.
    V3 sum{0, 0, 0};
    for (uint32_t i = 0; i < n; ++i)
        sum = Add(sum, Cross(incoming(i), outgoing(i)));
    if (AllWithin(sum, 1e-5f))
    {
        recorder.Fail(kHullNoFaceNormal, f);
        return;
    }
    const V3 N = Unit(sum);

    if (n >= 2)
    {
        const V3 B = p[0], C = p[1];
        for (uint32_t i = 0; i < n; ++i)
        {
            if (loop[i] == loop[0] || loop[i] == loop[1])
                continue;
            // The triangle from the first two points to each other point must face along N or
            // against it. A cosine off by 0.0005 is a tilt of about 1.8 degrees. A point in line
            // with B and C gives a zero t and fails.
            const V3 t = Unit(Cross(Sub(B, p[i]), Sub(C, p[i])));
            if (std::fabs(std::fabs(Dot(t, N)) - 1.0f) > 0.0005f)
            {
                recorder.Fail(kHullFaceNonPlanar, f);
                break;
            }
        }
    }
    // N is summed from the same corners in the same order, so a convex corner agrees with it
    // whatever the winding, and a corner turning the other way gives a negative value. The small
    // tolerance lets straight corners pass.
    for (uint32_t i = 0; i < n; ++i)
        if (Dot(Cross(Unit(incoming(i)), Unit(outgoing(i))), N) < -1e-6f)
        {
            recorder.Fail(kHullFaceNonConvex, f);
            break;
        }
    // P0 is the origin of the half-edge after the first, which is the first one's head.
    const float d = Dot(N, view.Position(view.Head(loop[0])));
    // This limit is a distance in the hull's own units, unlike the angle test above, but it shares
    // that test's failure type.
    float distance = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        distance = std::max(distance, std::fabs(Dot(p[i], N) - d));
    measured.maxPlaneDistance = std::max(measured.maxPlaneDistance, distance);
    if (distance > limits.maxPlaneDistance)
        recorder.Fail(kHullFaceNonPlanar, f);
}
} // namespace

// Both cosine limits come from angles: 0.05 degrees between the edges at a corner and 0.1 degrees
// between neighbouring faces. A larger cosine means a smaller angle, so values above the limit
// fail.
HullMeshLimits::HullMeshLimits()
    : maxFaces(0), maxEdges(0), maxVertices(0), minEdgeLengthSquared(1e-8f),
      maxCornerCosine(float(std::cos(0.05 * 3.14159265358979323846 / 180.0))), minFaceArea(1e-11f),
      maxAdjacentFaceCosine(float(std::cos(0.1 * 3.14159265358979323846 / 180.0))), maxPlaneDistance(0.01f),
      maxFaceVertices(0), maxVertexValence(22), requireEdgeProperties(1)
{
}

// The measured record must not be the same object as limits, because it is overwritten before the
// limits are read. A failure does not end the run, so the later passes still add to the measured
// extremes.
bool HullMeshValidator::Validate(HullMeshLimits& measured, HullValidationResult& result,
                                 const ConvexHull& hull, const HullMeshLimits& limits)
{
    Recorder recorder(result);
    const HullView view(hull);
    measured.maxFaces = hull.faceCount;
    measured.maxEdges = hull.edgeCount;
    measured.maxVertices = hull.vertexCount;
    measured.minEdgeLengthSquared = 1e32f;
    measured.maxCornerCosine = 0.0f;
    measured.minFaceArea = 1e32f;
    measured.maxAdjacentFaceCosine = 0.0f;
    measured.maxPlaneDistance = 0.0f;
    measured.maxFaceVertices = 0;
    measured.maxVertexValence = 0;
    measured.requireEdgeProperties = view.HasEdgeProperties() ? 1 : 0;
    bool topologyIntact = true;

    // Sizes.
    if (limits.maxFaces != 0 && hull.faceCount > limits.maxFaces)
        recorder.Fail(kHullTooManyFaces);
    if (limits.maxEdges != 0 && hull.edgeCount > limits.maxEdges)
        recorder.Fail(kHullTooManyEdges);
    if (limits.maxVertices != 0 && hull.vertexCount > limits.maxVertices)
        recorder.Fail(kHullTooManyVertices);

    // The half-edges ending at each vertex, gathered once for the search and the fan test.
    const uint32_t V = view.Vertices(), H = view.HalfEdges();
    std::vector<std::vector<uint32_t>> ending(V);
    for (uint32_t h = 0; h < H; ++h)
        if (view.IsVertex(view.Head(h)))
            ending[view.Head(h)].push_back(h);

    // Connectivity: breadth first from vertex 0. A hull without vertices has nothing to start from.
    if (V == 0 || hull.vertexCount == 0)
        recorder.Fail(kHullDisjoint);
    else
    {
        std::vector<uint8_t> visited(V, 0);
        std::vector<uint32_t> queue{0};
        visited[0] = 1;
        uint32_t reached = 0;
        // Indexed rather than iterated, because push_back inside the loop can move the queue's
        // storage.
        for (size_t at = 0; at < queue.size(); ++at)
        {
            ++reached;
            for (uint32_t h : ending[queue[at]])
            {
                const uint32_t origin = view.Origin(h);
                if (view.IsVertex(origin) && !visited[origin])
                {
                    visited[origin] = 1;
                    queue.push_back(origin);
                }
            }
        }
        // Comparing with the record's vertexCount makes a vertex without edges fail as well as a
        // second piece: two separate tetrahedra reach 4 of 8.
        if (reached != hull.vertexCount)
            recorder.Fail(kHullDisjoint);
    }

    // Faces.
    std::vector<uint32_t> loop;
    for (uint32_t f = 0; f < view.Faces(); ++f)
        CheckFace(view, f, limits, measured, recorder, topologyIntact, loop);

    // Vertices: every face about a vertex reachable from the first through the vertex's edges.
    for (uint32_t v = 0; v < V; ++v)
    {
        std::vector<uint32_t> faces;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        // Each edge at v links the faces on its two sides. In an ordinary fan these links chain
        // all the faces together; where two pieces touch at a single point they form two groups.
        for (uint32_t h : ending[v])
        {
            const uint32_t a = view.Edge(h).face, b = view.Edge(h ^ 1u).face;
            if (view.IsFace(a))
                faces.push_back(a);
            if (view.IsFace(b))
                faces.push_back(b);
            if (view.IsFace(a) && view.IsFace(b))
                links.push_back({a, b});
        }
        std::sort(faces.begin(), faces.end());
        faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
        if (faces.empty())
            continue;
        std::set<uint32_t> reached{faces[0]};
        for (bool grew = true; grew;)
        {
            grew = false;
            // When exactly one of the two faces has been reached, the link extends the group.
            // Sweeps repeat because a link may become usable only after a later one in the list,
            // and they end when a sweep adds nothing.
            for (const auto& [a, b] : links)
                if (reached.count(a) != reached.count(b))
                {
                    reached.insert(a);
                    reached.insert(b);
                    grew = true;
                }
        }
        if (reached.size() != faces.size())
        {
            recorder.Fail(kHullNonManifoldVertex, kNone, v);
            topologyIntact = false;
            break;
        }
    }
    for (uint32_t v = 0; v < V; ++v)
    {
        // The stored half-edge leaves the vertex; its twin is the one that ends there.
        const uint32_t leaving = view.VertexEdge(v);
        if (!view.IsHalfEdge(leaving) || !view.HasFace(leaving))
        {
            recorder.Fail(kHullNonManifoldVertex, kNone, v);
            topologyIntact = false;
            continue;
        }
        const uint32_t first = leaving ^ 1u;
        uint32_t e = first, valence = 0;
        bool closed = false;
        // Turns about the vertex: the next of a half-edge ending here leaves it, and the twin of
        // that one ends here again. On a cube this returns to the start after 3 steps. The cap H
        // ends a walk caught in a cycle without the start.
        while (valence < H)
        {
            ++valence;
            const uint32_t next = view.Edge(e).next;
            if (!view.IsHalfEdge(next))
                break;
            e = next ^ 1u;
            if (e == first)
            {
                closed = true;
                break;
            }
        }
        if (!closed)
        {
            recorder.Fail(kHullNonManifoldVertex, kNone, v);
            topologyIntact = false;
        }
        measured.maxVertexValence = std::max(measured.maxVertexValence, valence);
        if (limits.maxVertexValence != 0 && valence > limits.maxVertexValence)
            recorder.Fail(kHullVertexValenceTooHigh, kNone, v);
    }

    // Edges: no directed edge used by two faces.
    {
        std::set<std::pair<uint32_t, uint32_t>> directed;
        bool duplicate = false;
        for (uint32_t f = 0; f < view.Faces() && !duplicate; ++f)
        {
            if (!view.FaceLoop(f, loop))
                continue;
            // The keys are ordered pairs, so the two faces of an ordinary edge differ: one stores
            // (a, b), the other (b, a). The same pair twice means a third face on the edge or a
            // neighbour wound the opposite way.
            for (uint32_t h : loop)
                if (!directed.insert({view.Head(h), view.Origin(h)}).second)
                {
                    recorder.Fail(kHullNonManifoldEdge, kNone, kNone, h >> 1);
                    topologyIntact = false;
                    duplicate = true;
                    break;
                }
        }
    }
    if (view.Property(kPropertyEdgeDirections) == 0)
    {
        measured.requireEdgeProperties = 0;
        if (limits.requireEdgeProperties)
            recorder.Fail(kHullNoEdgeDirections);
    }
    if (view.Property(kPropertyEdgeLengthReciprocals) == 0)
    {
        measured.requireEdgeProperties = 0;
        if (limits.requireEdgeProperties)
            recorder.Fail(kHullNoEdgeLengths);
    }
    for (uint32_t k = 0; k < H / 2; ++k)
    {
        const uint32_t h0 = 2 * k, h1 = 2 * k + 1;
        if (!view.HasFace(h0) || !view.HasFace(h1) || !view.IsVertex(view.Head(h0)) ||
            !view.IsVertex(view.Head(h1)))
        {
            recorder.Fail(kHullNonManifoldEdge, kNone, kNone, k);
            topologyIntact = false;
            continue;
        }
        const V3 d = Sub(view.Position(view.Origin(h1)), view.Position(view.Origin(h0)));
        const float lengthSquared = Dot(d, d);
        const float length = std::sqrt(lengthSquared);
        const V3 u = Unit(d);
        if (limits.requireEdgeProperties && view.HasProperty(k))
        {
            const HullEdgeDirection& s = view.EdgeProperty(k);
            const V3 stored{s.x, s.y, s.z};
            // Either sign is accepted, since the stored direction may run along h1 instead of h0.
            if (!AllWithin(Sub(u, stored), 0.01f) && !AllWithin(Add(u, stored), 0.01f))
                recorder.Fail(kHullEdgeDirectionWrong, kNone, kNone, k);
            // The comparison is negated so that a not-a-number result fails too. For an edge of
            // length 2 the margin is 0.04, so a stored length of 2.03 passes and 2.05 fails. A
            // mismatch shares the failure type of a short edge.
            if (!(std::fabs(1.0f / s.inverseLength - length) <= 0.02f * length))
                recorder.Fail(kHullEdgeTooShort, kNone, kNone, k);
        }
        measured.minEdgeLengthSquared = std::min(measured.minEdgeLengthSquared, lengthSquared);
        if (lengthSquared < limits.minEdgeLengthSquared)
            recorder.Fail(kHullEdgeTooShort, kNone, kNone, k);
        // AdjacentTestNormal follows links that the earlier passes have walked, so it runs only
        // while none of them has cleared the flag.
        if (topologyIntact)
        {
            // The absolute value makes opposite normals, as in a flat fold, count as coplanar too.
            // Faces at a right angle give 0.
            const float c = std::fabs(Dot(AdjacentTestNormal(view, view.Edge(h0).face),
                                          AdjacentTestNormal(view, view.Edge(h1).face)));
            measured.maxAdjacentFaceCosine = std::max(measured.maxAdjacentFaceCosine, c);
            if (c > limits.maxAdjacentFaceCosine)
                recorder.Fail(kHullCoplanarFaces, kNone, kNone, k);
        }
    }
    return recorder.Ok();
}

void HullMeshValidator::DescribeResult(char* text, uint32_t capacity, const ConvexHull&,
                                       const HullValidationResult& result)
{
    // Nothing is written on this path, not even a terminator, so a caller that prints text must
    // have initialised it.
    if (text == nullptr || capacity < 64)
        return;
    struct Entry
    {
        const char* text;
        char index; // 'f' face, 'v' vertex, 'e' edge, 0 none
    };
    // Indexed by the HullFailure value, so the entries must stay in the enum's order and a new
    // type needs its text at the matching position. A text with an index kind must hold exactly
    // one %d.
    static constexpr Entry kTexts[] = {
        {"No errors found", 0},
        {"Hull mesh face count higher than limit", 0},
        {"Hull mesh edge count higher than limit", 0},
        {"Hull mesh vertex count higher than limit", 0},
        {"Hull mesh is disjoint", 0},
        {"Edge %d is too short", 'e'},
        {"Edge %d direction in not of unit length", 'e'},
        {"Failed to calculate valid normal for face %d", 'f'},
        {"Area of face %d is too small", 'f'},
        {"Face %d has too many vertices", 'f'},
        {"Vertex %d has too many incident faces/edges", 'v'},
        {"Face %d is non-planar", 'f'},
        {"Face %d is non-convex", 'f'},
        {"Hull mesh is non-manifold at boundary vertex %d", 'v'},
        {"Hull mesh is non-manifold at boundary edge %d", 'e'},
        {"Hull mesh is non-manifold at boundary face %d", 'f'},
        {"Found (nearly) co-planar faces at edge %d", 'e'},
        {"Face %d has (nearly) co-linear edges", 'f'},
        {"Hull mesh does not have an edge direction property", 0},
        {"Hull mesh does not have an edge length reciprocal property", 0},
    };
    if (result.type >= sizeof(kTexts) / sizeof(kTexts[0]))
    {
        FormatToBuffer(text, capacity, "%s", "Unrecognized failure type");
        return;
    }
    const Entry& entry = kTexts[result.type];
    const uint32_t index = entry.index == 'f'   ? result.face
                           : entry.index == 'v' ? result.vertex
                                                : result.edge;
    // A text with a placeholder serves as the format itself. The cast matches %d and turns an
    // unset index into -1.
    if (entry.index == 0)
        FormatToBuffer(text, capacity, "%s", entry.text);
    else
        FormatToBuffer(text, capacity, entry.text, int32_t(index));
}

bool HullMeshValidator::Check(const ConvexHull& hull)
{
    // The defaults require edge properties, so a hull without them fails here even when Validate
    // would accept it with that requirement turned off.
    const HullMeshLimits limits;
    HullMeshLimits measured;
    HullValidationResult result;
    if (Validate(measured, result, hull, limits))
        return true;
    char text[128];
    DescribeResult(text, 127, hull, result);
    return false;
}
} // namespace ko::collision
