/*
 * Checks the capsule quads behind motion-blurred sprites, trails and light beams, and the update
 * of trail points. Two tests call the geometry functions directly; the others run a whole effect:
 * they choose the streams, fill g_parameters, build the effect, spawn particles, draw, and read
 * back the primitive list. That order matters, because the parameter blocks copy the stream
 * offsets and the effect is built from g_parameters. Expected positions are worked out from the
 * same matrices the drawing uses, then compared with the disc centres that the vertices encode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/quon_render_test_support.h"

namespace quon_trails_tests
{
using namespace quon_render_test_support;

// A perspective of row vectors: clip = (1.2 x + ox, 1.6 y + oy, z - 0.5, z), the offset moving
// with the camera history.
Matrix44 View(float ox, float oy)
{
    // Under offsets 0.3 and -0.2, the point (0.4, -0.3, 6) becomes (0.78, -0.68, 5.5, 6): w is the
    // distance, and z is 0.5 less.
    return {{{1.2f, 0.0f, 0.0f, 0.0f},
             {0.0f, 1.6f, 0.0f, 0.0f},
             {0.0f, 0.0f, 1.0f, 1.0f},
             {ox, oy, -0.5f, 0.0f}}};
}
Vector4 Clip(const Vector4& p, const Matrix44& m)
{
    return QuonTransformPoint(p, m);
}

struct Screen
{
    float x, y, radius;
};
// The screen centre and radius of a clip-space disc under the scale (0.75, 1).
Screen ToScreen(const Vector4& clip, float radius)
{
    // Dividing x by 0.75 gives both axes one unit, so a disc is round here. Clip (1.5, 0.6, 3.5,
    // 4) with radius 0.6 gives the centre (0.5, 0.15) and radius 0.15.
    return {clip.x / clip.w / 0.75f, clip.y / clip.w / 1.0f, radius / clip.w};
}

class Capsules : public QuonRenderTest
{
protected:
    void SetUp() override
    {
        QuonRenderTest::SetUp();
        // Different scales for x and y, so that mixing up the axes shows in the results.
        Ri().ones = {0.75f, 1.0f, 1.0f, 1.0f};
        Ri().nearClip = 0.5f;
        Ri().renderValue = 0.8f;
        // Four different offsets: a tail put through the wrong matrix of the history lands visibly
        // elsewhere.
        Ri().passMatrices[0] = View(0.3f, -0.2f);
        Ri().passMatrices[1] = View(0.5f, -0.1f);
        Ri().passMatrices[2] = View(0.9f, 0.1f);
        Ri().passMatrices[3] = View(1.6f, 0.4f);
        // Lengths of the intervals between the matrices; their ends lie 0.02, 0.05 and 0.09 back
        // in time.
        Ri().passValues[0] = 0.02f;
        Ri().passValues[1] = 0.03f;
        Ri().passValues[2] = 0.04f;
    }

    // Every corner of quad `first` tells both disc centres through its texture coordinates.
    void ExpectDiscs(uint32_t primitive, uint32_t first, const Screen& head, const Screen& tail,
                     float tolerance)
    {
        for (uint32_t q = 0; q < 4; ++q)
        {
            const Vertex v = VertexOf(primitive, first + q);
            // A corner lies at centre + u x radius for both discs, so taking u x radius away must
            // give the same centre from each of the four corners.
            const float cx = v.x / 0.75f, cy = v.y;
            EXPECT_NEAR(cx - v.u[0] * head.radius, head.x, tolerance) << q;
            EXPECT_NEAR(cy - v.u[1] * head.radius, head.y, tolerance) << q;
            EXPECT_NEAR(cx - v.u[2] * tail.radius, tail.x, tolerance) << q;
            EXPECT_NEAR(cy - v.u[3] * tail.radius, tail.y, tolerance) << q;
        }
    }

    // Copies the offsets in streams, so streams must be set for the effect before this is called.
    std::vector<uint8_t> BlurBlock(uint8_t depthPass, uint8_t clamp, uint8_t mode, float rate)
    {
        std::vector<uint8_t> p(44, 0);
        Put32(p, 0, kRenderInterfaceAt);
        Put32(p, 4, streams.position);
        Put32(p, 8, streams.velocity);
        Put32(p, 12, streams.age);
        Put32(p, 16, streams.inverseLifetime);
        Put32(p, 20, streams.radius);
        Put32(p, 24, streams.colour);
        p[28] = depthPass;
        p[29] = clamp;
        p[30] = mode;
        Put32(p, 32, kMaterialResource);
        Put32(p, 36, kMaterialOffset);
        PutFloat(p, 40, rate);
        return p;
    }
};

TEST(CapsuleTrapezoid, CornersEncloseBothDiscs)
{
    const struct
    {
        const char* what;
        Vector4 a;
        float rA;
        Vector4 b;
        float rB;
        // The first two corners belong to the larger disc, or to the first one if the radii are
        // equal. For radii 0.3 and 0.1 at distance 1 the sides touch both discs: at x = -0.3 the
        // half height is (0.3 + 0.3 x 0.2) / sqrt(1 - 0.2 x 0.2) = 0.3674, and the small margin
        // brings it to 0.3678.
        float corners[4][2];
    } cases[] = {
        {"equal radii: a rectangle of half-width r + 0.0002",
         {0.1f, 0.2f, 0, 1},
         0.05f,
         {0.5f, -0.1f, 0, 1},
         0.05f,
         {{0.089966f, 0.270288f}, {0.029714f, 0.189952f}, {0.510026f, -0.170132f}, {0.570134f, -0.089988f}}},
        {"wider at the larger disc",
         {0, 0, 0, 1},
         0.3f,
         {1, 0, 0, 1},
         0.1f,
         {{-0.300200f, 0.367787f},
          {-0.300200f, -0.367787f},
          {1.100100f, -0.081741f},
          {1.100100f, 0.081741f}}},
        {"the larger disc second",
         {0, 0, 0, 1},
         0.1f,
         {1, 0, 0, 1},
         0.3f,
         {{1.300200f, 0.367787f},
          {1.300200f, -0.367787f},
          {-0.100100f, -0.081741f},
          {-0.100100f, 0.081741f}}},
    };
    for (const auto& c : cases)
    {
        Vector4 corners[4];
        QuonCapsuleTrapezoid(corners, c.a, c.rA, c.b, c.rB);
        // In single precision the slope of near-equal radii cancels to 0: within 5e-5.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(corners[i].x, c.corners[i][0], 5e-5f) << c.what << " " << i;
            EXPECT_NEAR(corners[i].y, c.corners[i][1], 5e-5f) << c.what << " " << i;
        }
    }
    // Head and tail at one point: nudged, a square around the disc.
    Vector4 corners[4];
    // Equal centres give no direction, which is why a nudge is needed before the sides can be
    // placed.
    QuonCapsuleTrapezoid(corners, {0.4f, -0.3f, 0, 1}, 0.2f, {0.4f, -0.3f, 0, 1}, 0.2f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(std::fabs(corners[i].y + 0.3f), 0.2002f, 1e-5f) << i;
        // The centres count as 0.0001 apart in x, with their middle at 0.40005. The first pair of
        // corners stands 0.0002 beyond its disc and the second 0.0001, so the distances are
        // 0.00005 + 0.2002 and 0.00005 + 0.2001.
        EXPECT_NEAR(std::fabs(corners[i].x - 0.40005f), i < 2 ? 0.20025f : 0.20015f, 1e-5f) << i;
    }
}

TEST(MotionBlurQuad, ACrossingOfTheNearPlaneIsCutWithAnInterpolatedRadius)
{
    // With scales of 1, a clip position divided by w is the vertex position itself.
    const QuonScreenScaleValues screen = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    Vector4 positions[4], texcoords[4];
    // The tail behind: cut two thirds of the way, at w = 1, radius 0.5 + 1.5 x 2/3.
    ASSERT_TRUE(
        QuonMotionBlurQuad(screen, positions, texcoords, {0, 0, 4, 5}, {3, 0, -2, -1}, 0.5f, 2.0f, 1.0f));
    for (int i = 0; i < 4; ++i)
    {
        // The head keeps its centre at 0, and its radius on the screen is 0.5 / 5 = 0.1.
        EXPECT_NEAR(positions[i].x - texcoords[i].x * 0.1f, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(positions[i].y - texcoords[i].y * 0.1f, 0.0f, 1e-5f) << i;
        // From w = 5 to w = -1 the near distance 1 is reached after 4 / 6 of the way: x = 3 x 2/3
        // = 2, and radius 1.5 at w = 1.
        EXPECT_NEAR(positions[i].x - texcoords[i].z * 1.5f, 2.0f, 1e-4f) << i;
        EXPECT_NEAR(positions[i].y - texcoords[i].w * 1.5f, 0.0f, 1e-4f) << i;
        EXPECT_EQ(positions[i].z, 0.0f) << "the nearer end's depth, 0 / 1";
    }
    // The head behind, the same cut from the other side.
    ASSERT_TRUE(
        QuonMotionBlurQuad(screen, positions, texcoords, {3, 0, -2, -1}, {0, 0, 4, 5}, 2.0f, 0.5f, 1.0f));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(positions[i].x - texcoords[i].x * 1.5f, 2.0f, 1e-4f) << i;
        EXPECT_NEAR(positions[i].x - texcoords[i].z * 0.1f, 0.0f, 1e-5f) << i;
    }
    EXPECT_FALSE(
        QuonMotionBlurQuad(screen, positions, texcoords, {0, 0, 0, 0.5f}, {0, 0, 0, 0.9f}, 1, 1, 1.0f))
        << "both ends behind the near distance";
    // The centres are at 30 / 5 = 6 and beyond, and a radius of 1 / 5 = 0.2 does not bring them
    // back to the edge at 1.
    EXPECT_FALSE(QuonMotionBlurQuad(screen, positions, texcoords, {30, 0, 4, 5}, {31, 0, 4, 5}, 1, 1, 1.0f))
        << "right of the screen";
    EXPECT_FALSE(QuonMotionBlurQuad(screen, positions, texcoords, {0, -30, 4, 5}, {0, -31, 4, 5}, 1, 1, 1.0f))
        << "below the screen";
    // The centre 5.5 / 5 = 1.1 is outside, but the radius of 0.2 reaches in to 0.9.
    EXPECT_TRUE(
        QuonMotionBlurQuad(screen, positions, texcoords, {5.5f, 0, 4, 5}, {5.5f, 0, 4, 5}, 1, 1, 1.0f))
        << "the disc reaches onto the screen";
    EXPECT_NEAR(positions[0].z, 0.8f, 1e-6f);
}

TEST_F(Capsules, MotionBlurredSpritesReachBackIntoTheCameraHistory)
{
    // With this format set, the pass id follows the mode and the flag; without a readable one it
    // would be 5.
    gGpuCapabilities.depthTextureFormat = 0x5A574152u;
    const Vector4 p = {0.4f, -0.3f, 6.0f, 1.0f}, v = {3.0f, 2.0f, -4.0f, 0.0f};
    const float r = 0.3f;
    // The expected tail: the particle moved back by s under one matrix and by back under the older
    // one, then blended by frac. The blend is done in clip space, before the division by w.
    auto tailAt = [&](float s, const Matrix44& a, float back, const Matrix44& b, float frac)
    {
        const Vector4 ca = Clip({p.x - v.x * s, p.y - v.y * s, p.z - v.z * s, 1}, a);
        const Vector4 cb = Clip({p.x - v.x * back, p.y - v.y * back, p.z - v.z * back, 1}, b);
        return Vector4{ca.x + (cb.x - ca.x) * frac, ca.y + (cb.y - ca.y) * frac, ca.z + (cb.z - ca.z) * frac,
                       ca.w + (cb.w - ca.w) * frac};
    };
    const Matrix44* h = Ri().passMatrices;
    const Vector4 head = Clip(p, h[0]);
    struct Case
    {
        const char* what;
        // The time T that the smear covers is 1 / rate: a rate of 5 gives 0.2, more than the 0.09
        // of the history.
        float rate;
        uint8_t clamp;
        // d0 replaces the length of the latest interval, passValues[0], for this case.
        float d0, age;
        Vector4 tail;
    } cases[] = {
        // T = 0.035: interval 1 from 0.02, frac 0.5.
        {"inside the history", 1.0f / 0.035f, 0, 0.02f, 1.0f, tailAt(0.02f, h[1], 0.035f, h[2], 0.5f)},
        // T = 0.2 beyond 0.09: the oldest matrix, frac 1, T' = 0.09.
        {"beyond the history", 5.0f, 0, 0.02f, 1.0f, tailAt(0.05f, h[2], 0.09f, h[3], 1.0f)},
        // Clamped to the last frame: T = d0 = 0.02, interval 0, frac 1.
        {"clamped to the last frame", 5.0f, 1, 0.02f, 1.0f, tailAt(0.0f, h[0], 0.02f, h[1], 1.0f)},
        // A paused frame with the clamp: T = 0, interval 0 of no length taken whole, T' = 0.001.
        {"a paused frame", 5.0f, 1, 0.0f, 1.0f, tailAt(0.0f, h[0], 0.001f, h[1], 1.0f)},
        {"at age 0 no smear", 5.0f, 0, 0.02f, 0.0f, head},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The offsets must be known before BlurBlock copies them, and the block must be ready
        // before the effect is built.
        streams = Streams(8);
        g_parameters = BlurBlock(1, c.clamp, 2, c.rate);
        ASSERT_NE(BuildEffect(48, 8), nullptr);
        Ri().passValues[0] = c.d0;
        Particle particle;
        particle.position = p;
        particle.velocity = v;
        particle.radius = r;
        particle.age = c.age;
        particle.inverseLifetime = 0.1f;
        particle.colour = {0.5f, 1.5f, 0.25f, 0.7f};
        Spawn({particle});
        // Draws add to the list, so it is emptied to make the count below belong to this case
        // alone.
        List().Reset(low->output);
        Draw();
        ASSERT_EQ(List().primitiveCount, 1u);
        ASSERT_EQ(VerticesOf(0), 4u);
        EXPECT_EQ(List().passIds[0], 6) << "mode 2 + 5 is not 5: the depth pass flag makes it 6";
        EXPECT_EQ(List().secondaryIds[0], 0);
        ExpectDiscs(0, 0, ToScreen(head, r), ToScreen(c.tail, r), 2e-4f);
        // In this projection z is w - 0.5, and blending keeps it so: both minima come from the
        // same, nearer end.
        const float depth = (head.z < c.tail.z ? head.z : c.tail.z) / (head.w < c.tail.w ? head.w : c.tail.w);
        // By 0.8 x 255 = 204: 0.5 gives 102, 1.5 would give 306 and is held at 255, and 0.25 gives
        // 51. Alpha skips the 0.8.
        const uint8_t colour[4] = {102, 255, 51, 179};
        for (uint32_t q = 0; q < 4; ++q)
        {
            EXPECT_NEAR(VertexOf(0, q).z, depth, 1e-5f) << q;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(VertexOf(0, q).colour[k], colour[k]) << q << " " << k;
        }
        // Each case builds an instance of its own from the same pool, so this one is given back
        // first.
        QuonRuntime::ReleaseInstance(instance, &pool);
    }
    Ri().passValues[0] = 0.02f;
}

TEST_F(Capsules, AYoungParticleSmearsOnlyBackToItsBirth)
{
    streams = Streams(8);
    g_parameters = BlurBlock(0, 0, 0, 5.0f); // T' = 0.09
    ASSERT_NE(BuildEffect(48, 8), nullptr);
    const Vector4 p = {-0.5f, 0.2f, 5.0f, 1.0f}, v = {-2.0f, 1.0f, 3.0f, 0.0f};
    Particle particle;
    particle.position = p;
    particle.velocity = v;
    particle.radius = 0.2f;
    particle.age = 0.045f;
    particle.inverseLifetime = 1.0f;
    Spawn({particle});
    Draw();
    ASSERT_EQ(List().primitiveCount, 1u);
    EXPECT_EQ(List().passIds[0], 5) << "no readable depth format";
    const Vector4 head = Clip(p, Ri().passMatrices[0]);
    // Where the smear would end for an older particle: the full 0.09 back, under the oldest of the
    // four matrices.
    const Vector4 old =
        Clip({p.x - v.x * 0.09f, p.y - v.y * 0.09f, p.z - v.z * 0.09f, 1}, Ri().passMatrices[3]);
    // Half way: age 0.045 of 0.09.
    const Vector4 tail = {head.x + (old.x - head.x) * 0.5f, head.y + (old.y - head.y) * 0.5f,
                          head.z + (old.z - head.z) * 0.5f, head.w + (old.w - head.w) * 0.5f};
    ExpectDiscs(0, 0, ToScreen(head, 0.2f), ToScreen(tail, 0.2f), 2e-4f);
}

TEST_F(Capsules, AStaticParticleIsASquareOfItsScreenRadius)
{
    // With the same matrix all through the history and no velocity set, head and tail fall on one
    // point.
    for (Matrix44& m : Ri().passMatrices)
        m = View(0.3f, -0.2f);
    streams = Streams(8);
    g_parameters = BlurBlock(0, 0, 0, 5.0f);
    ASSERT_NE(BuildEffect(48, 8), nullptr);
    Particle particle;
    particle.position = {1.0f, 0.5f, 4.0f, 1.0f};
    particle.radius = 0.6f;
    particle.age = 1.0f;
    particle.inverseLifetime = 0.5f;
    Spawn({particle});
    Draw();
    ASSERT_EQ(List().primitiveCount, 1u);
    const Screen centre = ToScreen(Clip(particle.position, Ri().passMatrices[0]), 0.6f); // radius 0.15
    for (uint32_t q = 0; q < 4; ++q)
    {
        const Vertex v = VertexOf(0, q);
        // The radius 0.6 / 4 = 0.15 plus the margin of 0.0002. The x check below is looser,
        // because the nudge and the smaller margin at the other end act along that axis.
        EXPECT_NEAR(std::fabs(v.y - centre.y), 0.1502f, 2e-5f) << q;
        EXPECT_NEAR(std::fabs(v.x / 0.75f - centre.x), 0.1502f, 2e-4f) << q;
    }
}

class Trails : public Capsules
{
protected:
    // Two layer colours, then the references, the slots 1 and 2 for the widths and 5 for the
    // intensity, which SetUp fills. Here too streams must be set first.
    std::vector<uint8_t> TrailBlock(uint8_t depthPass, uint8_t mode, float taper)
    {
        std::vector<uint8_t> p(80, 0);
        PutVector(p, 0, {1.0f, 0.5f, 0.25f, 1.0f});
        PutVector(p, 16, {0.2f, 0.4f, 1.0f, 0.5f});
        Put32(p, 32, kRenderInterfaceAt);
        Put32(p, 36, kBindingsAt);
        Put32(p, 40, streams.position);
        Put32(p, 44, streams.life);
        Put32(p, 48, streams.connect);
        p[52] = depthPass;
        p[53] = mode;
        p[54] = 1;
        p[55] = 2;
        p[56] = 5;
        Put32(p, 60, kMaterialResource);
        Put32(p, 64, kMaterialOffset);
        PutFloat(p, 68, 0.4f);
        PutFloat(p, 72, 0.3f);
        PutFloat(p, 76, taper);
        return p;
    }
    void SetUp() override
    {
        Capsules::SetUp();
        // Widths 0.8 x 0.4 / 2 and 1.5 x 0.3 / 2, intensity 0.5.
        Bindings().values[1] = 0.8f;
        // This makes the radii at full life 0.16 for the first layer and 0.225 for the second.
        Bindings().values[2] = 1.5f;
        Bindings().values[5] = 0.5f;
    }
    // The connect byte refers to the point spawned just before: 1 joins the two, 0 leaves a gap.
    static Particle Point(float x, float y, float z, float life, uint8_t connect)
    {
        Particle p;
        p.position = {x, y, z, 1.0f};
        p.life = life;
        p.connect = connect;
        return p;
    }
};

TEST_F(Trails, SegmentsJoinConnectedLivePointsInTwoLayers)
{
    gGpuCapabilities.depthTextureFormat = 0x5A574152u;
    // Oldest first. Point 0 is dead and can only be a tail; points 1 to 3 can be heads.
    const std::vector<Particle> points = {Point(0.0f, 0.0f, 5.0f, -0.25f, 1),
                                          Point(0.5f, 0.2f, 6.0f, 0.3f, 1), Point(1.0f, 0.1f, 7.0f, 0.6f, 0),
                                          Point(1.4f, -0.3f, 8.0f, 1.0f, 1)};
    const Matrix44& h0 = Ri().passMatrices[0];
    struct Case
    {
        const char* what;
        uint32_t perBlock;
        // Replaces the connect byte of point 2. With 0 the heads are points 1 and 3; with 1, point
        // 2 is a head too and makes the third segment.
        uint8_t connect2;
        uint32_t segments;
    } cases[] = {{"a point that starts a new trail", 8, 0, 2}, {"across stretches", 2, 1, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // With two points a block, the segment from 2 back to 1 crosses from one stretch to the
        // next, so it depends on the chain end kept in the instance.
        streams = Streams(c.perBlock, true);
        g_parameters = TrailBlock(0, 2, 0.2f);
        ASSERT_NE(BuildEffect(50, c.perBlock, false, 1, 64, true), nullptr);
        std::vector<Particle> chain = points;
        chain[2].connect = c.connect2;
        Spawn(chain);
        for (uint32_t frame = 0; frame < 2; ++frame)
        {
            List().Reset(low->output);
            // The second frame repeats the first under the alternate flag; the geometry must not
            // change, only the pass id.
            Ri().renderFlag = uint8_t(frame);
            Draw();
            ASSERT_EQ(List().primitiveCount, 1u) << frame;
            ASSERT_EQ(VerticesOf(0), 8 * c.segments) << frame;
            EXPECT_EQ(List().passIds[0], frame == 0 ? 7 : 6)
                << "pass id 7 becomes 6 under the alternate flag";
            EXPECT_EQ(List().secondaryIds[0], 0);
            // The oldest segment: its tail cut back to life 0 between points 1 and 0.
            const Vector4 c1 = Clip(points[1].position, h0), c0 = Clip(points[0].position, h0);
            const float t = 0.3f / (0.3f + 0.25f);
            const Vector4 cut = {c1.x + (c0.x - c1.x) * t, c1.y + (c0.y - c1.y) * t, c1.z + (c0.z - c1.z) * t,
                                 c1.w + (c0.w - c1.w) * t};
            // The cut tail has a hundredth of the head's life, 0.003. The width factors are 0.44
            // and 0.2024.
            const float head = 0.3f * 0.8f + 0.2f, tail = 0.003f * 0.8f + 0.2f;
            // The first four vertices of a segment are layer 0 and the next four layer 1: the same
            // centres, other radii.
            ExpectDiscs(0, 0, ToScreen(c1, head * 0.16f), ToScreen(cut, tail * 0.16f), 3e-4f);
            ExpectDiscs(0, 4, ToScreen(c1, head * 0.225f), ToScreen(cut, tail * 0.225f), 3e-4f);
            // The newest: full width at its head, the previous point's life at its tail.
            const Vector4 c3 = Clip(points[3].position, h0), c2 = Clip(points[2].position, h0);
            const uint32_t last = 8 * (c.segments - 1);
            // Point 2 has life 0.6, and 0.6 x 0.8 + 0.2 = 0.68 is its share of the width at the
            // tail.
            ExpectDiscs(0, last, ToScreen(c3, 0.16f), ToScreen(c2, 0.68f * 0.16f), 3e-4f);
            ExpectDiscs(0, last + 4, ToScreen(c3, 0.225f), ToScreen(c2, 0.68f * 0.225f), 3e-4f);
            // Life squared times the layer colour, by 0.8 x 0.5 x 255 and 0.5 x 255 for alpha.
            const uint8_t colours[4][4] = {
                {9, 4, 2, 11}, {1, 3, 9, 5}, {102, 51, 25, 127}, {20, 40, 102, 63}};
            // The first row is the old segment at life 0.3: 0.09 x 102 = 9.18, stored as 9. The
            // third is the newest, at life 1, and keeps the full 102.
            const uint32_t quads[4] = {0, 4, last, last + 4};
            for (int k = 0; k < 4; ++k)
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_EQ(VertexOf(0, quads[k] + 3).colour[ch], colours[k][ch]) << k << " " << ch;
        }
        Ri().renderFlag = 0;
        QuonRuntime::ReleaseInstance(instance, &pool);
    }
}

TEST_F(Trails, SubmissionsOfAtMost256VerticesKeepWithinTheBuilder)
{
    // Room for one full submission of 256 vertices but not for the 56 that follow, since 312 is
    // more than 300.
    SetBuilderCapacity(300);
    streams = Streams(40, true);
    g_parameters = TrailBlock(0, 0, 0.5f);
    ASSERT_NE(BuildEffect(50, 40, false, 1, 64, true), nullptr);
    std::vector<Particle> chain;
    // All the points are alive and connected, but the first has no predecessor in this frame, so
    // 40 points give 39 segments.
    for (int i = 0; i < 40; ++i)
        chain.push_back(Point(-1.0f + 0.05f * float(i), 0.02f * float(i), 5.0f + 0.1f * float(i), 0.5f, 1));
    Spawn(chain);
    Draw();
    // 39 segments, 312 vertices: 256 in the first reservation, 56 in a primitive of their own.
    ASSERT_EQ(List().primitiveCount, 2u);
    EXPECT_EQ(VerticesOf(0), 256u);
    EXPECT_EQ(VerticesOf(1), 56u);
    // The indexes of the second primitive start again from its own first vertex.
    EXPECT_EQ(IndexesOf(1)[0], 0);
}

TEST_F(Trails, AStretchWithoutSegmentsStillOpensAndClosesThePrimitive)
{
    streams = Streams(2, true);
    g_parameters = TrailBlock(0, 0, 0.2f);
    ASSERT_NE(BuildEffect(50, 2, false, 1, 64, true), nullptr);
    // Stretches [a, b] and [c, d]: only d joins c.
    Spawn({Point(0, 0, 5, 0.5f, 1), Point(0.3f, 0, 5, 0.5f, 0), Point(0.6f, 0, 5, -0.5f, 1),
           Point(0.9f, 0, 5, 0.5f, 1)});
    Draw();
    // The first stretch has no segment, yet it is the one called with firstCall set. Had it not
    // opened the primitive, the second stretch would have none to add to.
    ASSERT_EQ(List().primitiveCount, 1u);
    // One segment in two layers: d is alive, and its tail is cut back towards the dead c.
    EXPECT_EQ(VerticesOf(0), 8u);
}

class TrailUpdate : public QuonRenderTest
{
protected:
    // The 32 bytes that CreateUpdateTrail asks for, with the drag in the last four; the bytes
    // after the slot stay 0.
    std::vector<uint8_t> UpdateBlock(float scale, uint8_t slot, float drag)
    {
        std::vector<uint8_t> p(32, 0);
        Put32(p, 0, kSimAt);
        Put32(p, 4, kBindingsAt);
        Put32(p, 8, streams.life);
        Put32(p, 12, streams.position);
        Put32(p, 16, streams.velocity);
        PutFloat(p, 20, scale);
        p[24] = slot;
        PutFloat(p, 28, drag);
        return p;
    }
};

TEST_F(TrailUpdate, LifeRunsDownPointsMoveAndTheDeadEndsGo)
{
    Sim().delta = 0.1f;
    Bindings().values[3] = 2.0f; // lifetime 2 x 1.5 = 3: a step of 1/30
    streams = Streams(8, true);
    g_parameters = UpdateBlock(1.5f, 3, 0.4f);
    ASSERT_NE(BuildEffect(40, 8, true, 1, 64, true), nullptr);
    // After the step these are about -0.083, 0.467, -0.033, 0.867, -0.023 and -0.233, and a point
    // survives above -0.033. Point 2 fails by itself but lies between points 1 and 3; point 4 is
    // the last to pass.
    const float lives[6] = {-0.05f, 0.5f, 0.0f, 0.9f, 0.01f, -0.2f};
    std::vector<Particle> points;
    for (int i = 0; i < 6; ++i)
    {
        Particle p;
        p.position = {float(i), 1.0f, -2.0f, 0.5f};
        p.velocity = {2.0f, -1.0f, 0.5f, 4.0f};
        p.life = lives[i];
        points.push_back(p);
    }
    Spawn(points); // the update runs once
    // Points 1 to 4 stay: 2 is dead between live ones; 0 and 5 were dead before the step.
    const uint32_t chunk = QuonRuntime::ReadU32(emitter + QuonImage::kChunkHead);
    const QuonChunkHead* head = pool.Chunk(chunk);
    ASSERT_NE(head, nullptr);
    // The range shrinks from both ends and the data stays in place, so point i is still found at
    // index i below.
    EXPECT_EQ(head->firstSlot, 1u);
    EXPECT_EQ(head->count, 4u);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(head);
    const float* life = reinterpret_cast<const float*>(block + streams.life);
    const auto* position = reinterpret_cast<const Vector4*>(block + streams.position);
    const auto* velocity = reinterpret_cast<const Vector4*>(block + streams.velocity);
    // (1 - 0.4) ^ 0.1
    const float keep = 0.95020022f;
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_NEAR(life[i], lives[i] - 0.1f / 3.0f, 1e-6f) << i;
        // Moved by the full velocity, 2 x 0.1, not by the slowed one; w moves like the rest, from
        // 0.5 to 0.9.
        EXPECT_NEAR(position[i].x, float(i) + 0.2f, 1e-6f) << i;
        EXPECT_NEAR(position[i].y, 0.9f, 1e-6f) << i;
        EXPECT_NEAR(position[i].z, -1.95f, 1e-6f) << i;
        EXPECT_NEAR(position[i].w, 0.9f, 1e-6f) << i;
        EXPECT_NEAR(velocity[i].x, 2.0f * keep, 1e-5f) << i;
        EXPECT_NEAR(velocity[i].y, -1.0f * keep, 1e-5f) << i;
        EXPECT_NEAR(velocity[i].z, 0.5f * keep, 1e-5f) << i;
        EXPECT_NEAR(velocity[i].w, 4.0f * keep, 1e-5f) << i;
    }
}

TEST_F(TrailUpdate, ALifetimeOfZeroEndsTheTrailAtOnce)
{
    Sim().delta = 0.05f;
    // The zero is raised to 0.0001, so the step is 0.05 / 0.0001 = 500.
    Bindings().values[0] = 0.0f;
    streams = Streams(8, true);
    g_parameters = UpdateBlock(1.0f, 0, 0.0f);
    ASSERT_NE(BuildEffect(40, 8, true, 1, 64, true), nullptr);
    Particle p;
    p.life = 1.0f;
    // The update run by Spawn takes each life from 1 to -499, which is still above -500.
    Spawn({p, p, p});
    EXPECT_EQ(QuonRuntime::GetEmitterUsage(emitter, pool).particles, 3u) << "drawn once more at life below 0";
    // This step starts with lives below 0, so no point passes and the emitter is left empty.
    QuonRuntime::SimulateInstance(instance, set.data(), &pool);
    EXPECT_EQ(QuonRuntime::GetEmitterUsage(emitter, pool).particles, 0u);
    EXPECT_EQ(QuonRuntime::ReadU32(emitter + QuonImage::kChunkHead), 0u) << "the block went back to the pool";
}

TEST_F(TrailUpdate, ABindingsSlotPastTheNineValuesFailsTheEffect)
{
    streams = Streams(8, true);
    // The nine values have slots 0 to 8, which makes 9 the first one refused.
    g_parameters = UpdateBlock(1.0f, 9, 0.0f);
    EXPECT_EQ(BuildEffect(40, 8, true, 1, 64, true), nullptr);
    // Slot 8 is valid, so the next failure can only come from the length.
    g_parameters = UpdateBlock(1.0f, 8, 0.0f);
    // One byte short of the end of the drag.
    g_parameters.resize(31);
    EXPECT_EQ(BuildEffect(40, 8, true, 1, 64, true), nullptr) << "a cut parameter block";
}

class Beams : public Capsules
{
protected:
    // The mode is the last of the 45 bytes. There is no depth pass flag, and the block needs no
    // stream offsets.
    std::vector<uint8_t> BeamBlock(float length, float r0, float r1, uint8_t mode)
    {
        std::vector<uint8_t> p(45, 0);
        PutVector(p, 0, {0.5f, 0.25f, 1.0f, 0.5f});
        Put32(p, 16, kRenderInterfaceAt);
        Put32(p, 20, 0); // the effect input at the start of the value area
        Put32(p, 24, kMaterialResource);
        Put32(p, 28, kMaterialOffset);
        PutFloat(p, 32, length);
        PutFloat(p, 36, r0);
        PutFloat(p, 40, r1);
        p[44] = mode;
        return p;
    }
    // Writes the two vectors back to back, as ExecuteRenderLightBeam reads them through reference
    // 0.
    void SetSource(const Vector4& start, const Vector4& direction)
    {
        std::memcpy(ValueArea(), &start, 16);
        std::memcpy(ValueArea() + 16, &direction, 16);
    }
};

TEST_F(Beams, EachBeamIsAPrimitiveOfItsOwn)
{
    gGpuCapabilities.depthTextureFormat = 0x5A574152u;
    g_parameters = BeamBlock(5.0f, 0.2f, 0.6f, 3);
    ASSERT_NE(BuildEffect(44, 8, false, 2), nullptr);
    const Vector4 start = {1.0f, 0.5f, 4.0f, 0.0f}, direction = {0.6f, 0.0f, 0.8f, 0.0f};
    SetSource(start, direction);
    // A default particle is enough, since the beam takes nothing from it.
    Spawn({Particle{}});
    Draw();
    ASSERT_EQ(List().primitiveCount, 2u);
    const Matrix44& h0 = Ri().passMatrices[0];
    // The far end is 5 along the direction: 1 + 5 x 0.6 = 4 and 4 + 5 x 0.8 = 8.
    const Vector4 a = Clip(start, h0), b = Clip({4.0f, 0.5f, 8.0f, 1.0f}, h0);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Mode 3 + 5; with the readable format set above, nothing turns it into 6.
        EXPECT_EQ(List().passIds[i], 8) << i;
        EXPECT_EQ(List().secondaryIds[i], 0) << i;
        ASSERT_EQ(VerticesOf(i), 4u);
        ExpectDiscs(i, 0, ToScreen(a, 0.2f), ToScreen(b, 0.6f), 2e-4f);
        // 0.5, 0.25 and 1 times 204, and alpha 0.5 x 255 = 127.5, stored as 127.
        const uint8_t colour[4] = {102, 51, 204, 127};
        for (uint32_t q = 0; q < 4; ++q)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(VertexOf(i, q).colour[ch], colour[ch]) << q << " " << ch;
        // Two triangles that share the diagonal from 0 to 2. The numbers are the same for both
        // beams because each counts from its own base vertex.
        const uint16_t expected[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(IndexesOf(i)[k], expected[k]) << k;
    }
}

TEST_F(Beams, ABeamOfNoLengthEnclosesTheLargerDiscAndOneBehindDrawsNothing)
{
    // A length of 0 puts both discs on one centre, so the quad has to enclose the one of radius
    // 0.6.
    g_parameters = BeamBlock(0.0f, 0.2f, 0.6f, 3);
    ASSERT_NE(BuildEffect(44, 8), nullptr);
    SetSource({1.0f, 0.5f, 4.0f, 0.0f}, {0.6f, 0.0f, 0.8f, 0.0f});
    Spawn({Particle{}});
    Draw();
    ASSERT_EQ(List().primitiveCount, 1u);
    // No format is set in this test, so the mode 3 has no effect.
    EXPECT_EQ(List().passIds[0], 5);
    const Screen disc = ToScreen(Clip({1.0f, 0.5f, 4.0f, 1.0f}, Ri().passMatrices[0]), 0.6f);
    for (uint32_t q = 0; q < 4; ++q)
    {
        const Vertex v = VertexOf(0, q);
        EXPECT_NEAR(std::fabs(v.y - disc.y), disc.radius + 0.0002f, 2e-4f) << q;
    }
    // Both ends now have w = -4, short of the near distance 0.5. The quad is refused before a
    // primitive is begun, so the list stays empty.
    SetSource({1.0f, 0.5f, -4.0f, 0.0f}, {0.6f, 0.0f, -0.8f, 0.0f});
    List().Reset(low->output);
    Draw();
    EXPECT_EQ(List().primitiveCount, 0u) << "behind the camera";
}

TEST_F(Beams, AScratchAreaTooSmallForTheBeamDrawsNothing)
{
    g_parameters = BeamBlock(1.0f, 0.1f, 0.1f, 0);
    ASSERT_NE(BuildEffect(44, 8), nullptr);
    SetSource({0.0f, 0.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    Spawn({Particle{}});
    // Positions, texture coordinates and colours take 64 + 64 + 16 bytes, the indexes 12.
    for (const uint32_t bytes : {156u, 155u, 143u, 100u})
    {
        // 156 is exactly enough. 155 holds the vertices but not the indexes, 143 lacks one byte
        // for the colours, and 100 has no room for the texture coordinates.
        Ri().scratchSize = bytes;
        List().Reset(low->output);
        Draw();
        EXPECT_EQ(List().primitiveCount, bytes >= 156 ? 1u : 0u) << bytes;
    }
}

TEST_F(Beams, The257thPrimitiveIsDropped)
{
    g_parameters = BeamBlock(1.0f, 0.1f, 0.1f, 0);
    ASSERT_NE(BuildEffect(44, 8, false, 3), nullptr);
    SetSource({0.0f, 0.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    Spawn({Particle{}});
    // The list is not reset between these draws: 85 draws of 3 beams make 255 primitives.
    for (int frame = 0; frame < 85; ++frame)
        Draw();
    EXPECT_EQ(List().primitiveCount, 255u);
    const uint32_t lastBase = uint32_t(List().primitives.Get()[254].primitive.baseVertex);
    // Of these three beams the first becomes the 256th primitive, and the other two find the list
    // full.
    Draw();
    EXPECT_EQ(List().primitiveCount, 256u);
    // The last entry has vertices of its own and does not reuse those of the one before.
    EXPECT_NE(uint32_t(List().primitives.Get()[255].primitive.baseVertex), lastBase);
    Draw();
    EXPECT_EQ(List().primitiveCount, 256u);
    // The beams refused since then have not damaged the last entry.
    EXPECT_EQ(List().passIds[255], 5);
}
} // namespace quon_trails_tests
