/*
 * Checks that GetTriangle picks one lane's column out of a batch and derives a unit normal from
 * it. Batches are filled by hand or from a raw 224-byte image, and expected normals are written
 * down or worked out in scalar arithmetic, so both the layout and the winding are pinned.
 */
#include "collision/queries/triangle_batch4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Writes one lane's column of the nine coordinate rows and nothing else; w of the corners is
// ignored and other lanes keep their values.
void PutTriangle(TriangleBatch4& batch, int lane, const Vector4& a, const Vector4& b, const Vector4& c)
{
    const float coords[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    for (int row = 0; row < 9; ++row)
        (&batch.coordinates[row].x)[lane] = coords[row];
}

TEST(TriangleBatch4, GetTriangleReadsOneLane)
{
    TriangleBatch4 batch{};
    for (int lane = 0; lane < 4; ++lane)
    {
        const float k = float(lane);
        // Lanes differ in x, word and edge values, so a read from the wrong lane shows. Lane 2
        // holds (2,0,2), (4,0,2), (2,4,2).
        PutTriangle(batch, lane, {k, 0, 2, 0}, {k + 2, 0, 2, 0}, {k, 4, 2, 0});
        (&batch.presence.x)[lane] = 1.0f;
        batch.words[lane] = 0xA0000000u + lane;
        (&batch.edgeValues[0].x)[lane] = 0.1f * k;
        (&batch.edgeValues[1].x)[lane] = 0.2f * k;
        (&batch.edgeValues[2].x)[lane] = -0.3f * k;
    }
    BatchTriangle t;
    EXPECT_EQ(batch.GetTriangle(2, t), 0xA0000002u);
    EXPECT_EQ(t.word, 0xA0000002u);
    // Lane w of each vertex is a copy of its z.
    EXPECT_TRUE(LanesEqual(t.v0, 2, 0, 2, 2));
    EXPECT_TRUE(LanesEqual(t.v1, 4, 0, 2, 2));
    EXPECT_TRUE(LanesEqual(t.v2, 2, 4, 2, 2));
    // (v1 − v0) × (v2 − v1) = (2,0,0) × (−2,4,0) points along +z; lane w is 0.
    EXPECT_TRUE(LanesNear(t.normal, 0, 0, 1, 0));
    // Exact equality holds because the values are copied, not computed: lane 2 stored the same
    // product.
    EXPECT_EQ(t.edgeValues[0], 0.1f * 2);
    EXPECT_EQ(t.edgeValues[1], 0.2f * 2);
    EXPECT_EQ(t.edgeValues[2], -0.3f * 2);
}

TEST(TriangleBatch4, NormalIsUnitForAnyWinding)
{
    TriangleBatch4 batch{};
    PutTriangle(batch, 1, {1, 2, 3, 0}, {-2, 0.5f, 4, 0}, {0.25f, -3, -1, 0});
    BatchTriangle t;
    batch.GetTriangle(1, t);
    const float length =
        std::sqrt(t.normal.x * t.normal.x + t.normal.y * t.normal.y + t.normal.z * t.normal.z);
    EXPECT_NEAR(length, 1.0f, 1e-6f);
    // It points along (v1 − v0) × (v2 − v1) = (−3,−1.5,1) × (2.25,−3.5,−5).
    const float cx = -1.5f * -5 - 1 * -3.5f, cy = 1 * 2.25f - -3 * -5, cz = -3 * -3.5f - -1.5f * 2.25f;
    // The cross product is (11, -12.75, 13.875), of length about 21.82.
    const float cl = std::sqrt(cx * cx + cy * cy + cz * cz);
    EXPECT_NEAR(t.normal.x, cx / cl, 1e-5f);
    EXPECT_NEAR(t.normal.y, cy / cl, 1e-5f);
    EXPECT_NEAR(t.normal.z, cz / cl, 1e-5f);
}

// Two equal corners make the first edge zero, so a zero cross product is scaled by the reciprocal
// root of 0; the result must be NaN, not a zero vector.
TEST(TriangleBatch4, DegenerateTriangleGivesNotANumberNormal)
{
    TriangleBatch4 batch{};
    PutTriangle(batch, 0, {1, 1, 1, 0}, {1, 1, 1, 0}, {2, 2, 2, 0});
    BatchTriangle t;
    batch.GetTriangle(0, t);
    EXPECT_TRUE(std::isnan(t.normal.x));
}
// Every lane of a batch whose 224 bytes are all different, read by byte offset as the record
// lays them out: vertex rows at 0..128 (x, y, z of a, b, c), the word at 160, the reals at 176.
TEST(TriangleBatch4, EveryLaneReadsItsOwnColumnAtTheRecordsOffsets)
{
    alignas(16) uint8_t bytes[224];
    float* f = reinterpret_cast<float*>(bytes);
    // The i * i % 13 term bends the even steps. Without it b - a and c - b would both be about
    // 4.44 in x, y and z, and their cross product would vanish.
    for (int i = 0; i < 56; ++i)
        f[i] = 1.0f + 0.37f * float(i) + 0.011f * float(i * i % 13);
    uint32_t* w = reinterpret_cast<uint32_t*>(bytes);
    // Floats 40 to 43 are bytes 160 to 175, the word row, overwritten here as integers.
    for (int lane = 0; lane < 4; ++lane)
        w[40 + lane] = 0x1000u * (lane + 1) + 7;
    TriangleBatch4 batch;
    std::memcpy(&batch, bytes, sizeof batch);
    for (int lane = 0; lane < 4; ++lane)
    {
        BatchTriangle t;
        EXPECT_EQ(batch.GetTriangle(lane, t), 0x1000u * (lane + 1) + 7);
        // Turns a row's byte offset into this lane's float: at(176) in lane 2 is f[46].
        auto at = [&](int offset) { return f[offset / 4 + lane]; };
        EXPECT_TRUE(LanesEqual(t.v0, at(0), at(16), at(32), at(32))) << lane;
        EXPECT_TRUE(LanesEqual(t.v1, at(48), at(64), at(80), at(80))) << lane;
        EXPECT_TRUE(LanesEqual(t.v2, at(96), at(112), at(128), at(128))) << lane;
        EXPECT_EQ(t.edgeValues[0], at(176));
        EXPECT_EQ(t.edgeValues[1], at(192));
        EXPECT_EQ(t.edgeValues[2], at(208));
        // normalise((b - a) x (c - b))
        const float e1[3] = {at(48) - at(0), at(64) - at(16), at(80) - at(32)};
        const float e2[3] = {at(96) - at(48), at(112) - at(64), at(128) - at(80)};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        EXPECT_NEAR(t.normal.x, n[0] / l, 1e-5f) << lane;
        EXPECT_NEAR(t.normal.y, n[1] / l, 1e-5f) << lane;
        EXPECT_NEAR(t.normal.z, n[2] / l, 1e-5f) << lane;
    }
}
} // namespace
