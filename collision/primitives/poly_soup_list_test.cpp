#include "collision/primitives/poly_soup_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision::test;

TEST(PolySoupDecodeVertex, QuantaScaleAndOffset)
{
    struct Case
    {
        uint16_t q[3];
        Vector4 offset;
        float x, y, z;
    } cases[] = {
        {{65535, 0, 32768}, {500, -500, 0, 0}, 1499.9847412109375f, -500.0f, 500.0f},
        {{0, 1, 65535}, {0, 0, -1000, 0}, 0.0f, 0.0152587890625f, -0.0152587890625f},
    };
    for (const Case& c : cases)
    {
        // Exactly the vertex's six bytes on the heap: reading a word past them would be caught.
        const auto bytes = std::make_unique<uint8_t[]>(6);
        std::memcpy(bytes.get(), c.q, 6);
        Vector4 out;
        EXPECT_EQ(&PolySoup::DecodeVertex(bytes.get(), out, c.offset), &out);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_EQ(out.z, c.z);
    }
}
} // namespace

namespace
{
TEST(PolySoupHeader, TrianglesFollowTheQuads)
{
    PolySoup soup;
    soup.Clear();
    soup.polygonCount = 9;
    soup.quadCount = 4;
    EXPECT_EQ(soup.TriangleCount(), 5);
    soup.quadCount = 9;
    EXPECT_EQ(soup.TriangleCount(), 0);
}
} // namespace
