#pragma once
// Plane-set records for the tests, both forms over one 16-aligned block: the long record at 0,
// the compact record at 32, then the planes, the edge start points and the edge end points.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "collision/primitives/plane_set.h"

namespace ko::collision::test
{
class TestPlaneSet
{
public:
    static constexpr uint32_t kCompactAt = 32;
    static constexpr uint32_t kPlanesAt = 48;

    explicit TestPlaneSet(const std::vector<Vector4>& planes,
                          const std::vector<std::pair<Vector4, Vector4>>& edges = {})
    {
        const uint32_t n = uint32_t(planes.size());
        const uint32_t e = uint32_t(edges.size());
        m_startsAt = kPlanesAt + 16 * n;
        m_endsAt = m_startsAt + 16 * e;
        m_size = m_endsAt + 16 * e;
        m_data = static_cast<uint8_t*>(std::aligned_alloc(16, (m_size + 15) & ~size_t(15)));
        std::memset(m_data, 0, m_size);
        PlaneSetRecord& set = Long();
        set.planes = int32_t(kPlanesAt);
        set.edgeStarts = m_startsAt;
        set.edgeEnds = m_endsAt;
        set.planeCount = n;
        set.edgeCount = e;
        PlaneSetCompactRecord& compact = Compact();
        compact.planes = int32_t(kPlanesAt - kCompactAt);
        compact.planeCount = n;
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(m_data + kPlanesAt + 16 * i, &planes[i], 16);
        for (uint32_t i = 0; i < e; ++i)
        {
            std::memcpy(m_data + m_startsAt + 16 * i, &edges[i].first, 16);
            std::memcpy(m_data + m_endsAt + 16 * i, &edges[i].second, 16);
        }
    }
    ~TestPlaneSet() { std::free(m_data); }
    TestPlaneSet(const TestPlaneSet&) = delete;
    TestPlaneSet& operator=(const TestPlaneSet&) = delete;

    PlaneSetRecord& Long() const { return *reinterpret_cast<PlaneSetRecord*>(m_data); }
    PlaneSetCompactRecord& Compact() const
    {
        return *reinterpret_cast<PlaneSetCompactRecord*>(m_data + kCompactAt);
    }
    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

    // The box [-h, h]^3: planes +x, -x, +y, -y, +z, -z; with edges, its twelve edges.
    static TestPlaneSet Cube(float h, bool withEdges = true)
    {
        std::vector<Vector4> planes = {{1, 0, 0, h},  {-1, 0, 0, h}, {0, 1, 0, h},
                                       {0, -1, 0, h}, {0, 0, 1, h},  {0, 0, -1, h}};
        std::vector<std::pair<Vector4, Vector4>> edges;
        if (withEdges)
            for (int axis = 0; axis < 3; ++axis)
                for (int s = 0; s < 4; ++s)
                {
                    float a[3], b[3];
                    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                    a[axis] = -h;
                    b[axis] = h;
                    a[u] = b[u] = s & 1 ? h : -h;
                    a[v] = b[v] = s & 2 ? h : -h;
                    edges.push_back({{a[0], a[1], a[2], 0}, {b[0], b[1], b[2], 0}});
                }
        return TestPlaneSet(planes, edges);
    }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    uint32_t m_startsAt = 0;
    uint32_t m_endsAt = 0;
};
} // namespace ko::collision::test
