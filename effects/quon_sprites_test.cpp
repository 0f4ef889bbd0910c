/*
 * Checks the flat and folded sprite modules by building an effect, spawning particles, drawing,
 * and comparing the vertices, indexes, colours and pass ids that end up in the primitive list. The
 * fixture places a camera and writes the parameter blocks byte for byte, while the expected
 * geometry is worked out here with separate vector code and exact sines. Tests that draw more than
 * once reset the list before each draw, so that the counts start from zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/quon_render_test_support.h"

namespace quon_sprites_tests
{
using namespace quon_render_test_support;

constexpr float kPi = 3.14159265358979f;

struct V3
{
    float x, y, z;
};
V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 Of(const Vector4& v)
{
    return {v.x, v.y, v.z};
}

// Build sets `streams`, the block writers read it, and InFront and ExpectQuad use `forward` and
// `eye`. A test that changes the camera rows has to update those two vectors as well before it can
// use the helpers.
class Sprites : public QuonRenderTest
{
protected:
    // A camera looking down and across, away from the origin.
    void SetUp() override
    {
        QuonRenderTest::SetUp();
        // The direction has unit length (0.2304 + 0.36 + 0.4096 = 1), which the depth and size
        // checks rely on.
        forward = {0.48f, -0.6f, 0.64f};
        eye = {10.0f, 5.0f, -3.0f};
        Ri().camera.rows[2] = {forward.x, forward.y, forward.z, 0.0f};
        Ri().camera.rows[3] = {eye.x, eye.y, eye.z, 1.0f};
        Ri().nearClip = 0.5f;
        Ri().renderValue = 0.8f;
        Ri().cameraValue = 0.25f;
    }
    // RenderSprite's block: the streams, flags, pass value and limit, the material.
    std::vector<uint8_t> SpriteBlock(uint8_t depthPass, uint8_t secondary, uint8_t normal, uint8_t alternate,
                                     float passValue, float maximum)
    {
        std::vector<uint8_t> p(48, 0);
        Put32(p, 0, kRenderInterfaceAt);
        Put32(p, 4, streams.position);
        Put32(p, 8, streams.age);
        Put32(p, 12, streams.inverseLifetime);
        Put32(p, 16, streams.radius);
        Put32(p, 20, streams.rotation);
        Put32(p, 24, streams.colour);
        p[28] = depthPass;
        p[29] = secondary;
        p[30] = normal;
        p[31] = alternate;
        PutFloat(p, 32, passValue);
        PutFloat(p, 36, maximum);
        Put32(p, 40, kMaterialResource);
        Put32(p, 44, kMaterialOffset);
        return p;
    }
    // The frame stream at 28 pushes the flags to 32 and the pass value to 36. There is no maximum
    // size, so the material stays at 40 and the block at 48 bytes.
    std::vector<uint8_t> SubUVBlock(uint8_t depthPass, uint8_t secondary, uint8_t normal, uint8_t alternate,
                                    float passValue)
    {
        std::vector<uint8_t> p(48, 0);
        Put32(p, 0, kRenderInterfaceAt);
        Put32(p, 4, streams.position);
        Put32(p, 8, streams.age);
        Put32(p, 12, streams.inverseLifetime);
        Put32(p, 16, streams.radius);
        Put32(p, 20, streams.rotation);
        Put32(p, 24, streams.colour);
        Put32(p, 28, streams.frame);
        p[32] = depthPass;
        p[33] = secondary;
        p[34] = normal;
        p[35] = alternate;
        PutFloat(p, 36, passValue);
        Put32(p, 40, kMaterialResource);
        Put32(p, 44, kMaterialOffset);
        return p;
    }
    // Colour and orientation take the places that rotation and colour have in the flat blocks.
    // With a frame stream the block grows from 44 to 48 bytes, and everything from the flags on
    // moves by four.
    std::vector<uint8_t> FoldedBlock(bool subUV, uint8_t depthPass, uint8_t secondary, float passValue)
    {
        std::vector<uint8_t> p(subUV ? 48 : 44, 0);
        Put32(p, 0, kRenderInterfaceAt);
        Put32(p, 4, streams.position);
        Put32(p, 8, streams.age);
        Put32(p, 12, streams.inverseLifetime);
        Put32(p, 16, streams.radius);
        Put32(p, 20, streams.colour);
        Put32(p, 24, streams.orientation);
        const uint32_t at = subUV ? 32 : 28;
        if (subUV)
            Put32(p, 28, streams.frame);
        p[at] = depthPass;
        p[at + 1] = secondary;
        PutFloat(p, at + 4, passValue);
        Put32(p, at + 8, kMaterialResource);
        Put32(p, at + 12, kMaterialOffset);
        return p;
    }
    // Builds the effect around `block` (taken before the streams are known: the layout only
    // depends on the block size).
    template <typename Make> void Build(uint8_t module, uint32_t perBlock, Make make)
    {
        // The offsets have to be set before make() runs, because the block writers copy them. A
        // test that wants a stream elsewhere changes `streams` inside its callback, since an
        // earlier change would be overwritten here.
        streams = Streams(perBlock);
        g_parameters = make();
        ASSERT_NE(BuildEffect(module, perBlock), nullptr);
    }

    // The particle in front of the camera at distance d along the forward axis, shifted across.
    Particle InFront(float d, float across, float radius)
    {
        Particle p;
        const V3 at = eye + forward * d + V3{0.8f, 0.0f, -0.6f} * across;
        p.position = {at.x, at.y, at.z, 1.0f};
        p.radius = radius;
        p.age = 0.5f;
        p.inverseLifetime = 0.4f;
        return p;
    }

    // The quad the Part gives, with exact sine and cosine.
    void ExpectQuad(uint32_t primitive, uint32_t first, const Particle& p, float half, bool subUV)
    {
        // Follows the renderer's construction from the particle alone, with the corners in the
        // same order. `half` is given by the test and not derived, so that the size limit is
        // checked and not just repeated. The view must not be vertical, as the right axis has no
        // fallback here.
        const V3 c = eye, f = forward, pos = Of(p.position);
        const V3 towards = c - pos;
        const float length = std::sqrt(Dot(towards, towards));
        const V3 centre = pos + towards * (p.radius / length);
        V3 right = {-f.z, 0.0f, f.x};
        right = right * (1.0f / std::sqrt(Dot(right, right)));
        const V3 up = Cross(f * -1.0f, right);
        const float s = std::sin(2 * kPi * p.rotation), co = std::cos(2 * kPi * p.rotation);
        const V3 e1 = (up * co - right * s) * half, e2 = (up * s + right * co) * half;
        const V3 corners[4] = {centre + e1 - e2, centre - e1 - e2, centre - e1 + e2, centre + e1 + e2};
        const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (uint32_t q = 0; q < 4; ++q)
        {
            const Vertex v = VertexOf(primitive, first + q);
            // The renderer's sine and cosine may each be off by about 0.0012, and a corner adds
            // several such errors, so the tolerance grows with the half size: for 0.7 it is
            // 0.00185. The texture coordinates are constants and are compared exactly.
            const float tolerance = 0.0025f * half + 1e-4f;
            EXPECT_NEAR(v.x, corners[q].x, tolerance) << q;
            EXPECT_NEAR(v.y, corners[q].y, tolerance) << q;
            EXPECT_NEAR(v.z, corners[q].z, tolerance) << q;
            EXPECT_EQ(v.u[0], uvs[q][0]) << q;
            EXPECT_EQ(v.u[1], uvs[q][1]) << q;
            if (subUV)
            {
                EXPECT_EQ(v.u[2], p.frame) << q;
                EXPECT_EQ(v.u[3], 0.0f) << q;
            }
        }
    }

    V3 forward{}, eye{};
};

TEST_F(Sprites, CameraFacingQuadsByTheRulesOfTheQuad)
{
    // A maximum of 1000 gives a limit of 0.25 x 1000 = 250 per unit of distance, so no quad in
    // this test is shrunk.
    Build(47, 8, [&] { return SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f); });
    Particle a = InFront(20.0f, 1.5f, 0.7f);
    a.rotation = 0.1f;
    a.colour = {1.0f, 0.5f, 0.25f, 0.6f};
    Particle b = InFront(35.0f, -2.0f, 1.3f);
    b.rotation = 0.25f; // the top edge turns to the camera's left
    b.colour = {0.2f, 2.0f, -0.3f, 1.0f};
    Spawn({a, b});
    Draw();

    ASSERT_EQ(List().primitiveCount, 1u);
    const ImmediatePrimitive& p = List().primitives.Get()[0];
    EXPECT_EQ(p.primitive.material.Get(), material);
    EXPECT_EQ(p.primitive.primitiveType, 4u) << "a triangle list";
    EXPECT_EQ(p.primitive.primitiveCount, 4u);
    ASSERT_EQ(VerticesOf(0), 8u);
    EXPECT_EQ(List().passIds[0], 5);
    EXPECT_EQ(List().secondaryIds[0], 0);
    ExpectQuad(0, 0, a, 0.7f, false);
    ExpectQuad(0, 4, b, 1.3f, false);
    // Colour by the colour scale 0.8 and 255.9, alpha by 255.9, truncated and clamped.
    const uint8_t colours[2][4] = {{204, 102, 51, 153}, {40, 255, 0, 255}};
    // With a scale of 204.72, 0.5 gives 102.36 and so 102, and 0.2 gives 40.9 and so 40. The 2.0
    // and -0.3 fall outside the range and stop at 255 and 0.
    for (uint32_t q = 0; q < 8; ++q)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(VertexOf(0, q).colour[c], colours[q / 4][c]) << q << " " << c;
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const uint16_t* indexes = IndexesOf(0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indexes[i], expected[i]) << i;
}

TEST_F(Sprites, WhatIsDrawnAndHowLargeNearTheCamera)
{
    // The view-size factor 0.25 times the maximum size 0.4: K = 0.1.
    Build(47, 8, [&] { return SpriteBlock(0, 0, 0, 0, 0.0f, 0.4f); });
    // The age case hits its boundary exactly, as 2.5 x 0.4 = 1 and only a product below 1 is
    // drawn. The alpha cases straddle theirs: 0.0078 x 255.9 is 1.996, and 0.00785 x 255.9 is
    // 2.009, whose byte is 2.
    struct Case
    {
        const char* what;
        float age, inverseLifetime, alpha, distance, radius;
        bool photo;
        bool drawn;
        float half;
        uint8_t alphaByte;
    } cases[] = {
        {"alive", 0.5f, 0.4f, 1.0f, 30.0f, 0.5f, false, true, 0.5f, 255},
        {"age equal to the lifetime", 2.5f, 0.4f, 1.0f, 30.0f, 0.5f, false, false, 0, 0},
        {"alpha below 2/255.9", 0.5f, 0.4f, 0.0078f, 30.0f, 0.5f, false, false, 0, 0},
        {"alpha just above 2/255.9", 0.5f, 0.4f, 0.00785f, 30.0f, 0.5f, false, true, 0.5f, 2},
        {"behind the near plane", 0.5f, 0.4f, 1.0f, -4.0f, 0.5f, false, false, 0, 0},
        // Pulled 2 towards the camera: depth 6 - 2 - 0.5, half size 0.1 x (3.5 + 0.5).
        {"close: shrunk to K times its distance", 0.5f, 0.4f, 1.0f, 6.0f, 2.0f, false, true, 0.4f, 255},
        {"close, in photo mode: not shrunk", 0.5f, 0.4f, 1.0f, 6.0f, 2.0f, true, true, 2.0f, 255},
    };
    for (const Case& c : cases)
    {
        // With 0.3 across, the true distance in the close case is 6.0075 and not 6, which makes
        // the half size 0.40025; the tolerance of 0.0011 covers the difference from 0.4.
        Particle p = InFront(c.distance, 0.3f, c.radius);
        p.age = c.age;
        p.inverseLifetime = c.inverseLifetime;
        p.colour.w = c.alpha;
        Ri().photoMode = c.photo ? 1 : 0;
        // A particle or primitive left over from the previous case would upset the counts, so the
        // instance is released and the list emptied before each draw.
        QuonRuntime::ReleaseInstance(instance, &pool);
        Spawn({p});
        List().Reset(low->output);
        Draw();
        if (!c.drawn)
        {
            EXPECT_EQ(List().primitiveCount, 0u) << c.what;
            continue;
        }
        ASSERT_EQ(List().primitiveCount, 1u) << c.what;
        ASSERT_EQ(VerticesOf(0), 4u) << c.what;
        SCOPED_TRACE(c.what);
        ExpectQuad(0, 0, p, c.half, false);
        EXPECT_EQ(VertexOf(0, 0).colour[3], c.alphaByte);
    }
}

TEST_F(Sprites, ACameraLookingStraightDownStillGetsAQuad)
{
    // No horizontal axis across the view: the world x axis stands in.
    Ri().camera.rows[2] = {0.0f, -1.0f, 0.0f, 0.0f};
    // `forward` and `eye` keep their old values, so the corners are listed by hand below and
    // ExpectQuad isn't used.
    Ri().camera.rows[3] = {0.0f, 10.0f, 0.0f, 1.0f};
    Build(47, 8, [&] { return SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f); });
    Particle p;
    p.position = {0.0f, 0.0f, 0.0f, 1.0f};
    p.radius = 0.5f;
    Spawn({p});
    Draw();
    ASSERT_EQ(List().primitiveCount, 1u);
    // Centre (0, 0.5, 0); right (1, 0, 0), up (0, 0, -1).
    const float corners[4][3] = {{-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}};
    for (uint32_t q = 0; q < 4; ++q)
    {
        const Vertex v = VertexOf(0, q);
        EXPECT_NEAR(v.x, corners[q][0], 1e-3f) << q;
        EXPECT_NEAR(v.y, corners[q][1], 1e-3f) << q;
        EXPECT_NEAR(v.z, corners[q][2], 1e-3f) << q;
    }
}

TEST_F(Sprites, SubUVSpritesCarryTheFrameAndAreNeverShrunk)
{
    Build(49, 8, [&] { return SubUVBlock(0, 0, 0, 0, 0.0f); });
    // The instance's maximum size stays 0 for this kind, so applying the size limit would shrink
    // the quad to nothing; the full half size of 1 at a distance of 3 shows that it isn't applied.
    Particle p = InFront(3.0f, 0.0f, 1.0f);
    p.frame = 5.0f;
    p.rotation = -0.3f;
    Spawn({p});
    Draw();
    ASSERT_EQ(List().primitiveCount, 1u);
    ExpectQuad(0, 0, p, 1.0f, true);
}

// The unit-quaternion rotation as it turns a column vector.
V3 Rotate(const Vector4& q, V3 l)
{
    // The matrix is written for column vectors, so its columns are the local axes in the world,
    // which the renderer takes from the rows of its matrix. The formula needs a unit quaternion.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    return {m[0][0] * l.x + m[0][1] * l.y + m[0][2] * l.z, m[1][0] * l.x + m[1][1] * l.y + m[1][2] * l.z,
            m[2][0] * l.x + m[2][1] * l.y + m[2][2] * l.z};
}

TEST_F(Sprites, FoldedCardsAreEightCornersTurnedByTheOrientation)
{
    for (const bool subUV : {false, true})
    {
        SCOPED_TRACE(subUV ? "sub-UV" : "plain");
        Build(subUV ? 43 : 42, 8, [&] { return FoldedBlock(subUV, 0, 0, 0.0f); });
        Particle p = InFront(12.0f, 0.5f, 1.5f);
        const float n = std::sqrt(0.1f * 0.1f + 0.5f * 0.5f + 0.3f * 0.3f + 0.8f * 0.8f);
        p.orientation = {0.1f / n, 0.5f / n, -0.3f / n, 0.8f / n};
        p.frame = 3.0f;
        p.colour = {0.5f, 0.5f, 0.5f, 0.5f};
        Spawn({p});
        List().Reset(low->output);
        Draw();
        ASSERT_EQ(List().primitiveCount, 1u);
        ASSERT_EQ(VerticesOf(0), 8u);
        const V3 towards = eye - Of(p.position);
        const V3 centre = Of(p.position) + towards * (p.radius / std::sqrt(Dot(towards, towards)));
        // cos and sin of 22.5 degrees.
        const float cs = 0.9238795f, sn = 0.38268343f;
        const float table[8][5] = {{-cs, sn, -1, 0, 0}, {-cs, sn, 1, 0, 1},  {0, 0, 1, 0.5f, 1},
                                   {0, 0, -1, 0.5f, 0}, {0, 0, -1, 0.5f, 0}, {0, 0, 1, 0.5f, 1},
                                   {cs, sn, 1, 1, 1},   {cs, sn, -1, 1, 0}};
        for (uint32_t q = 0; q < 8; ++q)
        {
            const V3 expected =
                centre + Rotate(p.orientation, {table[q][0], table[q][1], table[q][2]}) * p.radius;
            const Vertex v = VertexOf(0, q);
            // No approximate sine is involved here, so the tolerance can be much tighter than for
            // the flat quads.
            EXPECT_NEAR(v.x, expected.x, 2e-5f) << q;
            EXPECT_NEAR(v.y, expected.y, 2e-5f) << q;
            EXPECT_NEAR(v.z, expected.z, 2e-5f) << q;
            EXPECT_EQ(v.u[0], table[q][3]) << q;
            EXPECT_EQ(v.u[1], table[q][4]) << q;
            EXPECT_EQ(v.u[2], subUV ? 3.0f : 0.0f) << q;
            // 0.5 x 204.72 = 102.36 for colour and 0.5 x 255.9 = 127.95 for alpha, both cut down
            // to whole numbers.
            EXPECT_EQ(v.colour[0], 102) << q;
            EXPECT_EQ(v.colour[3], 127) << q;
        }
        const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(IndexesOf(0)[i], expected[i]) << i;
        QuonRuntime::ReleaseInstance(instance, &pool);
    }
}

// Compares the pass id and technique chosen for several combinations of flags, in both states of
// renderFlag. In the table a mode of 2 becomes pass 7, and 34 stands for the depth fade technique.
// Module 47 is the plain flat sprite, 49 its sub-UV form, and 42 and 43 the plain and sub-UV
// folded cards.
TEST_F(Sprites, PassSelectorsAndThePassValue)
{
    struct Case
    {
        const char* what;
        uint8_t module;
        bool depthFormat;
        uint8_t depthPass, secondary, normal, alternate;
        uint8_t passes[2], secondaries[2];
    } cases[] = {
        {"2D without a readable depth format", 47, false, 1, 1, 2, 3, {5, 5}, {0, 0}},
        {"2D modes", 47, true, 0, 1, 2, 3, {7, 8}, {34, 34}},
        {"2D depth pass turns 5 into 6 for both", 47, true, 1, 1, 0, 3, {6, 6}, {34, 34}},
        {"2D depth pass leaves other ids", 47, true, 1, 1, 1, 0, {6, 5}, {34, 0}},
        {"2D secondary decided apart", 49, true, 0, 1, 0, 2, {5, 7}, {0, 34}},
        {"2D without the secondary flag", 49, true, 0, 0, 2, 2, {7, 7}, {0, 0}},
        {"3D depth pass", 42, true, 1, 1, 0, 0, {6, 6}, {34, 34}},
        {"3D without a readable depth format", 43, false, 1, 1, 0, 0, {5, 5}, {34, 34}},
        {"3D secondary needs the depth pass flag", 42, true, 0, 1, 0, 0, {5, 5}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Has to be set before Build, since the pass ids are fixed when the instance is created.
        gGpuCapabilities.depthTextureFormat = c.depthFormat ? 0x5A574152u : 0u;
        const bool flat = c.module == 47 || c.module == 49;
        Build(c.module, 8,
              [&]
              {
                  if (c.module == 47)
                      return SpriteBlock(c.depthPass, c.secondary, c.normal, c.alternate, 0.75f, 1000.0f);
                  if (c.module == 49)
                      return SubUVBlock(c.depthPass, c.secondary, c.normal, c.alternate, 0.75f);
                  return FoldedBlock(c.module == 43, c.depthPass, c.secondary, 0.75f);
              });
        (void)flat;
        Spawn({InFront(10.0f, 0.0f, 0.5f)});
        for (uint32_t alternate = 0; alternate < 2; ++alternate)
        {
            List().Reset(low->output);
            Ri().renderFlag = uint8_t(alternate);
            Draw();
            ASSERT_EQ(List().primitiveCount, 1u);
            EXPECT_EQ(List().passIds[0], c.passes[alternate]) << alternate;
            EXPECT_EQ(List().secondaryIds[0], c.secondaries[alternate]) << alternate;
            // The pass value is stored only together with the depth fade; otherwise the entry is
            // expected to read 0 after the reset.
            EXPECT_EQ(List().values[0], c.secondaries[alternate] == 34 ? 0.75f : 0.0f) << alternate;
        }
        Ri().renderFlag = 0;
        QuonRuntime::ReleaseInstance(instance, &pool);
    }
}

TEST_F(Sprites, OnePrimitiveSpansTheStretchesOfAGroup)
{
    Build(47, 8, [&] { return SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f); });
    std::vector<Particle> particles;
    for (int i = 0; i < 19; ++i)
        particles.push_back(InFront(10.0f + float(i), 0.1f * float(i), 0.5f));
    // The 19 quads make 19 x 4 = 76 vertices and 38 triangles, which have to share a single
    // primitive although they come from three stretches.
    Spawn(particles); // three blocks of 8, 8 and 3
    Draw();
    ASSERT_EQ(List().primitiveCount, 1u);
    ASSERT_EQ(VerticesOf(0), 76u);
    EXPECT_EQ(List().primitives.Get()[0].primitive.primitiveCount, 38u);
    // Oldest block first, slots in order: the last quad is the newest particle.
    ExpectQuad(0, 72, particles[18], 0.5f, false);
    // Six indexes a quad put the last quad's at 108; they start at vertex 72, so the numbering
    // runs on across the stretches.
    EXPECT_EQ(IndexesOf(0)[6 * 18], 72);
    EXPECT_EQ(IndexesOf(0)[6 * 18 + 5], 75);
}

TEST_F(Sprites, AFullBuilderClosesItsPrimitiveAndLosesNoParticle)
{
    // Eight quads take 32 vertices, which fit, while both stretches together would need 64.
    SetBuilderCapacity(40); // one stretch of 8 quads at a time
    Build(47, 8, [&] { return SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f); });
    std::vector<Particle> particles;
    for (int i = 0; i < 16; ++i)
        particles.push_back(InFront(10.0f + float(i), 0.0f, 0.5f));
    Spawn(particles); // two stretches of 8
    Draw();
    ASSERT_EQ(List().primitiveCount, 2u);
    EXPECT_EQ(VerticesOf(0), 32u);
    EXPECT_EQ(VerticesOf(1), 32u);
    ExpectQuad(0, 0, particles[0], 0.5f, false);
    ExpectQuad(1, 0, particles[8], 0.5f, false);
    ExpectQuad(1, 28, particles[15], 0.5f, false);
    EXPECT_EQ(IndexesOf(1)[0], 0) << "the new primitive counts its vertices from 0";
}

TEST_F(Sprites, AStretchLargerThanTheScratchAreaIsDrawnInChunks)
{
    // 124 bytes a particle: 1000 bytes hold seven, with the arrays' alignment.
    Ri().scratchSize = 1000;
    // Blocks of 20 keep all the particles in one stretch, so a split can come only from the
    // scratch area: (1000 - 64) / 124 gives seven at a time, hence chunks of 7, 7 and 6.
    Build(47, 20, [&] { return SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f); });
    std::vector<Particle> particles;
    for (int i = 0; i < 20; ++i)
        particles.push_back(InFront(10.0f + float(i), -0.2f * float(i), 0.25f + 0.01f * float(i)));
    Spawn(particles); // one stretch of 20
    Draw();
    ASSERT_EQ(List().primitiveCount, 1u);
    ASSERT_EQ(VerticesOf(0), 80u);
    // The radius and place differ for each particle, so a chunk that read from the wrong slot
    // would show up here.
    for (uint32_t i = 0; i < 20; ++i)
        ExpectQuad(0, 4 * i, particles[i], particles[i].radius, false);
    for (uint32_t q = 0; q < 20; ++q)
    {
        // The numbering doesn't start again at a chunk: quad 7, the first of the second chunk,
        // begins at vertex 28.
        EXPECT_EQ(IndexesOf(0)[6 * q], 4 * q) << q;
        EXPECT_EQ(IndexesOf(0)[6 * q + 4], 4 * q + 2) << q;
    }
}

TEST_F(Sprites, TheSineOfTurnsFolds)
{
    const struct
    {
        float turns, sine, cosine;
    } cases[] = {{0.0f, 0.0f, 1.0f},
                 {0.25f, 1.0f, 0.0f},
                 {0.5f, 0.0f, -1.0f},
                 {-0.25f, -1.0f, 0.0f},
                 {1.125f, 0.70710678f, 0.70710678f},
                 {-3.4f, -0.58778525f, -0.80901699f}};
    // -3.4 turns fold to 0.6, or 216 degrees, and 1.125 to 0.125, or 45 degrees. The bound of
    // 0.0012 is the error that ExpectQuad's tolerance makes room for.
    for (const auto& c : cases)
    {
        float s = 0, co = 0;
        QuonSinCosTurns(c.turns, &s, &co);
        EXPECT_NEAR(s, c.sine, 0.0012f) << c.turns;
        EXPECT_NEAR(co, c.cosine, 0.0012f) << c.turns;
    }
}

TEST_F(Sprites, ARenderInterfaceHandleOffItsAlignmentDrawsNothing)
{
    Build(47, 8,
          [&]
          {
              std::vector<uint8_t> p = SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f);
              Put32(p, 0, kRenderInterfaceAt + 4); // inside the set, four bytes off
              return p;
          });
    Spawn({InFront(10.0f, 0.0f, 0.5f)});
    Draw();
    // The frame lookup fails, and ExecuteSprite returns before it touches the list or the builder.
    EXPECT_EQ(List().primitiveCount, 0u);
}

TEST_F(Sprites, AStreamEndingAtTheBlocksEndIsReadAndOnePastItIsNot)
{
    // The two offsets are 2016, where eight floats end exactly at 2048, and 2032, where they would
    // end at 2064.
    for (const uint32_t at : {2048u - 4 * 8, 2048u - 4 * 8 + 16})
    {
        SCOPED_TRACE(at);
        Build(47, 8,
              [&]
              {
                  // The age, lifetime and radius streams moved to the block's end, one at a time.
                  streams.radius = at;
                  return SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f);
              });
        streams.radius = at;
        std::vector<Particle> particles(8, InFront(10.0f, 0.0f, 0.5f));
        if (at + 4 * 8 <= 2048)
            Spawn(particles);
        else
        {
            // Nothing can be written there; the stream check alone keeps it unread.
            streams.radius = 0;
            // The parameter block already holds the offset past the end; only the test's own copy
            // was moved, so Spawn writes the radii inside the block.
            Spawn(particles);
        }
        List().Reset(low->output);
        Draw();
        EXPECT_EQ(List().primitiveCount, at + 4 * 8 <= 2048 ? 1u : 0u);
        QuonRuntime::ReleaseInstance(instance, &pool);
    }
    for (const bool age : {true, false})
    {
        SCOPED_TRACE(age ? "age" : "inverse lifetime");
        Build(47, 8,
              [&]
              {
                  (age ? streams.age : streams.inverseLifetime) = 2048 - 4 * 8;
                  return SpriteBlock(0, 0, 0, 0, 0.0f, 1000.0f);
              });
        (age ? streams.age : streams.inverseLifetime) = 2048 - 4 * 8;
        Spawn(std::vector<Particle>(8, InFront(10.0f, 0.0f, 0.5f)));
        List().Reset(low->output);
        Draw();
        ASSERT_EQ(List().primitiveCount, 1u);
        // All eight particles have to be drawn, including the one whose value fills the block's
        // last four bytes: 8 x 4 = 32.
        EXPECT_EQ(VerticesOf(0), 32u);
        QuonRuntime::ReleaseInstance(instance, &pool);
    }
}
} // namespace quon_sprites_tests
