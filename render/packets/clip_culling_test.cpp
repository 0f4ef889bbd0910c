/*
 * Checks the compact box decoding and the clip-space tests against values worked out by hand.
 * Encode packs a readable CompactBox into the 16-byte layout, so the tests state fields by name
 * and the decoder has to find the right bytes. The ClipBox table builds its matrices directly and
 * so does not depend on the decoder.
 */
#include "render/packets/clip_culling.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "render/device/render_maths.h"

#include "render/resources/render_records.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Fields stand in reading order, not in packed order; Encode does the reordering, so this struct
// must not be copied over the bytes as it is.
struct CompactBox
{
    int16_t x, y, z;
    uint16_t exponentWord;          // bits 7-11 the centre exponent
    uint8_t ex, ey, ez, extentByte; // low 5 bits the extent exponent
    int8_t qx, qy, qz, qw;
};

// Mirrors the decoder: z comes before y in the centre, and extents and quaternion run backwards
// from z and w. The two have to change together.
void Encode(uint8_t out[16], const CompactBox& b)
{
    std::memcpy(out + 0, &b.x, 2);
    std::memcpy(out + 2, &b.exponentWord, 2);
    std::memcpy(out + 4, &b.z, 2);
    std::memcpy(out + 6, &b.y, 2);
    out[8] = b.ez;
    out[9] = b.ey;
    out[10] = b.ex;
    out[11] = b.extentByte;
    out[12] = uint8_t(b.qw);
    out[13] = uint8_t(b.qz);
    out[14] = uint8_t(b.qy);
    out[15] = uint8_t(b.qx);
}

} // namespace

TEST(CompactBox, DecodesCentreExtentsAndRotation)
{
    uint8_t box[16];
    // Centre exponent 3 (factor 16 / 32767), extent exponent 1 (factor 4 / 255), no rotation.
    Encode(box, CompactBox{32767, -16384, 100, uint16_t(3 << 7), 255, 51, 0, 1, 0, 0, 0, 127});
    Matrix44 m;
    DecodeCompactBox(box, m);
    EXPECT_NEAR(m.rows[3].x, 16.0f, 1e-4f);
    EXPECT_NEAR(m.rows[3].y, -16384.0f * 16.0f / 32767.0f, 1e-3f);
    EXPECT_NEAR(m.rows[3].z, 100.0f * 16.0f / 32767.0f, 1e-5f);
    EXPECT_EQ(m.rows[3].w, 1.0f);
    EXPECT_NEAR(MatrixAt(m, 0, 0), 4.0f, 1e-4f);
    EXPECT_NEAR(MatrixAt(m, 1, 1), 51.0f * 4.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(MatrixAt(m, 2, 2), 0.0f, 1e-6f);
    EXPECT_NEAR(MatrixAt(m, 0, 1), 0.0f, 1e-6f);
    Vector4 extents;
    CompactBoxExtents(box, extents);
    EXPECT_NEAR(extents.x, 4.0f, 1e-4f);
    EXPECT_NEAR(extents.y, 0.8f, 1e-4f);
    // Exact equality holds because a zero byte times a finite scale is exactly zero.
    EXPECT_EQ(extents.z, 0.0f);
    EXPECT_EQ(extents.w, extents.x);

    // Bits of bytes 2-3 outside 7-11, and bits of byte 11 above the low five, change nothing.
    uint8_t noisy[16];
    // 0xF07F sets bits 0-6 and 12-15 of the exponent word and 0xE0 the top three bits of byte 11,
    // all outside the two exponents. The bitwise comparison shows that the decoder masks them off.
    Encode(noisy,
           CompactBox{32767, -16384, 100, uint16_t(3 << 7 | 0xF07F), 255, 51, 0, 1 | 0xE0, 0, 0, 0, 127});
    Matrix44 n;
    DecodeCompactBox(noisy, n);
    EXPECT_EQ(std::memcmp(&m, &n, sizeof m), 0);
}

TEST(CompactBox, AQuarterTurnAboutZSendsXToY)
{
    uint8_t box[16];
    // Without normalisation 90 / 127 would give about 2.009 for the x axis, outside the tolerance
    // of 1e-3.
    Encode(box, CompactBox{0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 90, 90});
    Matrix44 m;
    DecodeCompactBox(box, m);
    // Half extents 2; the normalised quaternion (0, 0, s, s) turns x into y.
    EXPECT_NEAR(MatrixAt(m, 0, 0), 0.0f, 1e-3f);
    EXPECT_NEAR(MatrixAt(m, 0, 1), 2.0f, 1e-3f);
    EXPECT_NEAR(MatrixAt(m, 1, 0), -2.0f, 1e-3f);
    EXPECT_NEAR(MatrixAt(m, 2, 2), 2.0f, 1e-3f);
}

TEST(CompactBox, TransformedByTheWorldViewProjection)
{
    RenderPrimitive primitive{};
    Encode(reinterpret_cast<uint8_t*>(primitive.compactBox),
           CompactBox{0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 127});
    // Scale 2 acts on half extents of 2, giving 4, while the centre at the origin lands on the
    // translation (1, 2, 3).
    Matrix44 wvp{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}};
    Matrix44 clip;
    TransformCompactBox(&primitive, wvp, clip);
    EXPECT_NEAR(MatrixAt(clip, 0, 0), 4.0f, 1e-4f);
    EXPECT_NEAR(clip.rows[3].x, 1.0f, 1e-6f);
    EXPECT_NEAR(clip.rows[3].z, 3.0f, 1e-6f);

    const float cube[4] = {1, 2, 3, 0.5f};
    const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    CubeToClipBox(cube, identity, clip);
    EXPECT_EQ(MatrixAt(clip, 0, 0), 0.5f);
    EXPECT_EQ(MatrixAt(clip, 2, 2), 0.5f);
    EXPECT_EQ(clip.rows[3].y, 2.0f);
    EXPECT_EQ(clip.rows[3].w, 1.0f);
}

TEST(ClipBox, OutsideInsideAndTouching)
{
    auto box = [](float cx, float cy, float cz, float half) {
        return Matrix44{{{half, 0, 0, 0}, {0, half, 0, 0}, {0, 0, half, 0}, {cx, cy, cz, 1}}};
    };
    // Both answers are listed because they are not opposites: a box touching or crossing a plane
    // is neither outside nor inside.
    const struct
    {
        Matrix44 box;
        bool outside, notInside;
    } cases[] = {
        {box(0, 0, 0, 0.25f), false, false},  // wholly inside
        {box(2.5f, 0, 0, 1.0f), true, true},  // past x = w
        {box(0, -2.5f, 0, 1.0f), true, true}, // past y = -w
        {box(0, 0, 3.0f, 1.0f), true, true},  // past z = w
        {box(2.0f, 0, 0, 1.0f), false, true}, // touching x = w from outside
        {box(0.5f, 0, 0, 0.5f), false, true}, // touching x = w from inside
        {box(0.9f, 0, 0, 0.5f), false, true}, // across x = w
        {box(0, 0, -0.5f, 0.4f), false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The streamed index names the failing row of the table.
        EXPECT_EQ(ClipBoxOutside(cases[i].box), cases[i].outside) << i;
        EXPECT_EQ(ClipBoxNotInside(cases[i].box), cases[i].notInside) << i;
    }
}
