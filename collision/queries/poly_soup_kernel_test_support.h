/*
 * Builds a real PolySoup in memory for the kernel tests and offers helpers to check lane masks and
 * vectors. LowSoup lays header, polygons and quantised vertices into one block, then decodes the
 * vertices so that tests can compare against the positions the kernels work with. The polygon
 * helpers do not mark a polygon as quad or triangle; that follows from its place in the list and
 * the quad count given to LowSoup.
 */
#pragma once
// One poly soup in low memory for the kernel tests, built from vertex positions (rounded to the
// soup's quantum) and polygons, with the decoded vertices the kernels will see.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "collision/primitives/poly_soup_list.h"
#include "platform/virtual_memory.h"

namespace PolySoupKernelTest
{
inline PolySoupPolygon Quad(uint32_t tag, uint8_t i0, uint8_t i1, uint8_t i2, uint8_t i3, uint8_t e0 = 0,
                            uint8_t e1 = 0, uint8_t e2 = 0, uint8_t e3 = 0)
{
    return PolySoupPolygon{tag, i0, i1, i2, i3, e0, e1, e2, e3};
}
inline PolySoupPolygon Tri(uint32_t tag, uint8_t i0, uint8_t i1, uint8_t i2, uint8_t e0 = 0, uint8_t e1 = 0,
                           uint8_t e2 = 0)
{
    // The fourth index and fourth edge value stay 0.
    return PolySoupPolygon{tag, i0, i1, i2, 0, e0, e1, e2, 0};
}

// Owns its block and releases it on destruction, so copying is deleted: two owners would release
// the same memory twice.
class LowSoup
{
public:
    static constexpr size_t kBytes = 65536;

    // Positions lie in [0, 1000) on each axis; the quads come first in `polygons`.
    LowSoup(const std::vector<Vector4>& positions, uint8_t quadCount,
            const std::vector<PolySoupPolygon>& polygons)
        : m_block(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        soup = new (m_block) PolySoup{};
        auto* polys = reinterpret_cast<PolySoupPolygon*>(m_block + 16);
        if (!polygons.empty())
            std::memcpy(polys, polygons.data(), polygons.size() * sizeof(PolySoupPolygon));
        // The polygon table has 256 slots of 12 bytes from offset 16, so the vertices start at
        // 3088 whatever the polygon count. 256 vertices of 6 bytes end at 4624, well inside the
        // block.
        uint8_t* verts = m_block + 16 + 12 * 256;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            // One step is 1000/65536, about 0.0153: a coordinate of 10 gives 655.36 and is stored
            // as 655.
            const auto q = [](float p) { return uint16_t(std::lround(double(p) * 65536.0 / 1000.0)); };
            const PolySoupVertex v{q(positions[i].x), q(positions[i].y), q(positions[i].z)};
            std::memcpy(verts + 6 * i, &v, 6);
        }
        soup->polygons = polys;
        soup->vertices = verts;
        soup->quadCount = quadCount;
        // Both counts are 8-bit, so a soup takes at most 255 polygons and 255 vertices.
        soup->polygonCount = uint8_t(polygons.size());
        soup->vertexCount = uint8_t(positions.size());
        // Comes last because it reads the vertices through the fields set above.
        PolySoup::DecompressVertices(decoded, *soup);
    }
    ~LowSoup() { platform::Release(m_block, kBytes); }
    LowSoup(const LowSoup&) = delete;
    LowSoup& operator=(const LowSoup&) = delete;

    PolySoup* soup;
    alignas(16) Vector4 decoded[256];

private:
    uint8_t* m_block;
};

inline bool Lane(const Vector4& mask, int k)
{
    uint32_t bits;
    // Compared as bits, because an all-ones lane is a NaN as a float and would not even equal
    // itself.
    std::memcpy(&bits, &mask.x + k, 4);
    return bits == 0xFFFFFFFFu;
}
inline bool AllClear(const Vector4& mask)
{
    uint32_t bits[4];
    std::memcpy(bits, &mask, 16);
    return bits[0] == 0 && bits[1] == 0 && bits[2] == 0 && bits[3] == 0;
}
inline void ExpectNear3(const Vector4& a, const Vector4& b, double tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
} // namespace PolySoupKernelTest
