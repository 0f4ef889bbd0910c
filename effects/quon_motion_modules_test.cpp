/*
 * Runs the particle motion modules and the triangle cache on small scenes and compares the outcome
 * with numbers worked out by hand. A module test packs parameters by byte offset, lets Create
 * build an instance, fills the particle streams, calls Run over a stretch of slots and reads the
 * streams back. Where random numbers matter, a copy of the bench's generator is drawn in step,
 * which pins down the order and number of draws. The collision tests load triangles through Group
 * and compute the cache's bounds before running, while the last two tests query a cache of their
 * own directly.
 */
#include <array>
#include <cmath>
#include <gtest/gtest.h>

#include "effects/quon_update_test_support.h"
#include "effects/quon_update_modules.h"

namespace quon_module_tests
{
namespace
{
constexpr uint32_t kUpdatePosVel = 37, kBouncePlane = 38, kWorldCollision = 39;

// Packs four handles and then four floats into the 32 bytes. The tests below show what the floats
// do: g is added to the y velocity per second, k is the share of velocity lost per second, s
// scales the wind and j the random jitter.
Params PosVelParams(float g, float k, float s, float j)
{
    Params p(32);
    p.U32(0, kSimHandle).U32(4, kRandomHandle).U32(8, Stream(0)).U32(12, Stream(1));
    p.F32(16, g).F32(20, k).F32(24, s).F32(28, j);
    return p;
}

using MotionModules = ModuleBench;

// The position moves by the velocity stored before the frame, and gravity then changes the
// velocity for the next one. With a step of 0.5, y stays at 2 in the first frame while its
// velocity drops to -4.9; the second frame moves it by -2.45 to -0.45.
TEST_F(MotionModules, IntegrationLagsTheVelocityByAFrame)
{
    uint8_t* fall = Create(kUpdatePosVel, PosVelParams(-9.8f, 0.0f, 0.0f, 0.0f));
    ASSERT_NE(fall, nullptr);
    sim->delta = 0.5f;
    Vectors(Stream(0))[0] = {1, 2, 3, 1};
    Vectors(Stream(1))[0] = {2, 0, 0, 0};
    QuonModuleContext ctx = Stretch(0, 1);
    const struct
    {
        Vector4 position, velocity;
    } frames[] = {{{2, 2, 3, 1}, {2, -4.9f, 0, 0}},
                  {{3, -0.45f, 3, 1}, {2, -9.8f, 0, 0}},
                  {{4, -5.35f, 3, 1}, {2, -14.7f, 0, 0}}};
    // The streams are not reset between passes, so a frame starts from what the one before it
    // left.
    for (const auto& f : frames)
    {
        EXPECT_TRUE(Run(kUpdatePosVel, fall, &ctx));
        ExpectNear(Vectors(Stream(0))[0], f.position, 1e-5f, "position");
        ExpectNear(Vectors(Stream(1))[0], f.velocity, 1e-5f, "velocity");
    }
}

TEST_F(MotionModules, DragRelaxesTowardsTheWind)
{
    sim->delta = 0.5f;
    sim->wind = {4, 0, -2, 1};
    const struct
    {
        float k;
        Vector4 velocity;
    } cases[] = {
        // All velocity lost: s·W plus gravity.
        {1.0f, {2, -1, -1, 0.5f}},
        // Half kept after half a second: (1, 2, 3, 4) + 0.25·W + gravity.
        {0.75f, {2, 1, 2.5f, 4.25f}},
    };
    for (const auto& c : cases)
    {
        uint8_t* m = Create(kUpdatePosVel, PosVelParams(-2.0f, c.k, 0.5f, 0.0f));
        Vectors(Stream(0))[0] = {0, 0, 0, 0};
        Vectors(Stream(1))[0] = {2, 4, 6, 8};
        QuonModuleContext ctx = Stretch(0, 1);
        EXPECT_TRUE(Run(kUpdatePosVel, m, &ctx));
        ExpectNear(Vectors(Stream(1))[0], c.velocity, 1e-5f, "velocity");
        // Both cases expect the same position, because the move is 0.5·{2, 4, 6, 8}, taken from
        // the velocity before drag changes it.
        ExpectNear(Vectors(Stream(0))[0], {1, 2, 3, 4}, 1e-6f, "position");
    }
}

TEST_F(MotionModules, JitterUsesTheOutputLeftBeforeEachDraw)
{
    uint8_t* m = Create(kUpdatePosVel, PosVelParams(0.0f, 0.0f, 0.0f, 2.0f));
    sim->delta = 0.5f;
    // Copied before Run, which advances the bench's own generator; the copy then replays the same
    // sequence.
    QuonRandom expected = *random;
    for (uint32_t i = 0; i < 3; ++i)
        Vectors(Stream(1))[4 + i] = {1, 2, 3, 4};
    QuonModuleContext ctx = Stretch(4, 3);
    EXPECT_TRUE(Run(kUpdatePosVel, m, &ctx));
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Read before Draw, so the first particle gets the numbers the generator held before the
        // run. A lane with r = 0.75 moves by +0.5.
        const float* r = expected.previous;
        // J·dt = 1: each lane moves by 2r − 1.
        ExpectNear(Vectors(Stream(1))[4 + i], {2 * r[0], 1 + 2 * r[1], 2 + 2 * r[2], 3 + 2 * r[3]}, 1e-6f,
                   "jitter");
        expected.Draw();
    }
    // Equal state words show that the module drew three times for three particles. A different
    // number of draws would shift the numbers of whatever uses the generator next.
    EXPECT_EQ(std::memcmp(random->z, expected.z, sizeof expected.z), 0);
}

Params BounceParams(uint32_t plane)
{
    // Offsets 36 and 40 hold one range, 0.2 to 0.6, and 44 and 48 a second one, 0.1 to 0.5. The
    // test below takes a from the first range and b and c from the second.
    Params p(52);
    p.U32(0, kSimHandle).U32(4, kRandomHandle).U32(8, plane).U32(12, Stream(0)).U32(16, Stream(1));
    p.F32(36, 0.2f).F32(40, 0.6f).F32(44, 0.1f).F32(48, 0.5f);
    return p;
}

TEST_F(MotionModules, BouncePlaneReflectsPerAxisWithTheCallsDraws)
{
    EffectValues effect(&arena, set);
    ASSERT_NE(effect.instance, nullptr);
    // The module finds its plane through an effect value handle, so the test borrows the kVelocity
    // value to hold the plane.
    uint8_t* m = Create(kBouncePlane, BounceParams(EffectValues::kVelocity));
    ASSERT_NE(m, nullptr);
    sim->delta = 0.1f;
    // A tilted plane through the point 1 along its normal.
    const Vector4 n = {0.48f, 0.6f, 0.64f, -1.0f};
    *effect.At<Vector4>(EffectValues::kVelocity) = n;
    QuonRandom expected = *random;
    // Three draws belong to the call as a whole: c uses the output left before it, a the first
    // draw and b the second. Mixing them up would still give factors within their ranges, so the
    // replay has to keep this order.
    const float left = expected.previous[0];
    expected.Draw();
    const float a = 0.2f + 0.4f * expected.previous[0];
    expected.Draw();
    const float b = 0.1f + 0.4f * expected.previous[0];
    const float c = 0.1f + 0.4f * left;
    expected.Draw();

    const Vector4 v = {1, -2, 0.5f, 0.25f};
    Vectors(Stream(0))[0] = {0, 0, 0, 1}; // behind
    Vectors(Stream(0))[1] = {2, 2, 2, 1}; // in front
    Vectors(Stream(1))[0] = v;
    Vectors(Stream(1))[1] = v;
    QuonModuleContext ctx = Stretch(0, 2);
    ctx.instance = effect.instance;
    ctx.valueArea = effect.values;
    EXPECT_TRUE(Run(kBouncePlane, m, &ctx));
    // v·n = 0.48 − 1.2 + 0.32 = −0.4. The y axis gets 2a of the normal part back, x and w get 2(1
    // − b) and z gets 2(1 − c). A factor of 0.5 makes that 1, which just removes the normal part
    // on that axis.
    const float vn = -0.4f;
    ExpectNear(Vectors(Stream(1))[0],
               {v.x - 2 * (1 - b) * vn * n.x, v.y - 2 * a * vn * n.y, v.z - 2 * (1 - c) * vn * n.z,
                v.w - 2 * (1 - b) * vn * n.w},
               1e-6f, "behind");
    ExpectNear(Vectors(Stream(1))[1], v, 0.0f, "in front");
    // The position is not corrected.
    ExpectNear(Vectors(Stream(0))[0], {0.1f, -0.2f, 0.05f, 1.025f}, 1e-6f, "position");
    // Two further draws after the call's three, five in all for this stretch of two particles.
    expected.Draw();
    expected.Draw();
    EXPECT_EQ(std::memcmp(random->z, expected.z, sizeof expected.z), 0);

    // Moving along a floor while behind it: nothing to reflect.
    *effect.At<Vector4>(EffectValues::kVelocity) = {0, 1, 0, 0};
    // Below the plane y = 0, but v·n is 0, so the reflection term vanishes whatever was drawn and
    // the velocity has to match exactly.
    Vectors(Stream(0))[0] = {0, -1, 0, 1};
    Vectors(Stream(1))[0] = {3, 0, 1, 0};
    ctx.count = 1;
    EXPECT_TRUE(Run(kBouncePlane, m, &ctx));
    ExpectNear(Vectors(Stream(1))[0], {3, 0, 1, 0}, 0.0f, "parallel");
}

// Triangles for the cache, one record of up to four.
QuonTriangleGroup Group(const std::vector<std::array<Vector4, 3>>& triangles)
{
    QuonTriangleGroup g{};
    // Lane t of corners[3·c + axis] holds one coordinate of corner c of triangle t: the y of
    // corner 2 of triangle 1 sits in corners[7].y. More than four triangles would run past the
    // lanes.
    for (uint32_t lane = 0; lane < triangles.size(); ++lane)
    {
        for (uint32_t corner = 0; corner < 3; ++corner)
        {
            const Vector4& p = triangles[lane][corner];
            (&g.corners[3 * corner].x)[lane] = p.x;
            (&g.corners[3 * corner + 1].x)[lane] = p.y;
            (&g.corners[3 * corner + 2].x)[lane] = p.z;
        }
        // The mask is copied as bytes because this bit pattern is a NaN when read as a float.
        // Lanes without a triangle keep a zero mask and take no place in the cache, which the
        // nextLane check in the last test relies on.
        const uint32_t all = 0xFFFFFFFFu;
        std::memcpy(&(&g.mask.x)[lane], &all, 4);
    }
    return g;
}

// A floor at height h facing up, as two triangles over x, z in [-10, 10].
std::vector<std::array<Vector4, 3>> Floor(float h)
{
    // Both triangles are wound so that the cross product of their first two edges points up.
    // Swapping two corners would turn a triangle's face down, and segments from above would pass
    // through it.
    return {{{{-10, h, -10, 0}, {-10, h, 10, 0}, {10, h, -10, 0}}},
            {{{10, h, 10, 0}, {10, h, -10, 0}, {-10, h, 10, 0}}}};
}
// A wall at x = 5 facing -x, over y + z <= 0.
const std::array<Vector4, 3> kWall = {{{5, -10, -10, 0}, {5, -10, 10, 0}, {5, 10, -10, 0}}};

Params CollisionParams(float frictionLow, float frictionHigh, uint32_t spin = Stream(2))
{
    Params p(60);
    p.U32(0, kSimHandle).U32(4, kRandomHandle).U32(8, kTriCacheHandle);
    p.U32(12, Stream(0)).U32(16, Stream(1)).U32(20, spin).U32(24, Stream(3));
    p.F32(28, -10.0f).F32(44, 0.25f).F32(48, frictionLow).F32(52, frictionHigh).F32(56, 2.0f);
    return p;
}

// A hit works on the velocity before gravity, as f·v − (f + 0.25)·(v·n)·n with f = 1 − friction.
// For the wall that is 0.8·3 − 1.05·3 = −0.75. The particle stops where its centre is one radius
// from the surface: the floor case gets half way through its move, so x ends at -1.975.
TEST_F(MotionModules, WorldCollisionBouncesRestsAndSkips)
{
    std::vector<std::array<Vector4, 3>> triangles = Floor(0.0f);
    triangles.push_back(kWall);
    const QuonTriangleGroup group = Group(triangles);
    triCache->AddTriangleGroups(&group, 1);
    // Has to follow the adding of triangles, because the box decides which moves are tested
    // against them; the case above the box depends on it.
    triCache->ComputeBounds();
    uint8_t* m = Create(kWorldCollision, CollisionParams(0.2f, 0.2f));
    ASSERT_NE(m, nullptr);
    sim->delta = 0.1f;
    const struct
    {
        const char* what;
        Vector4 position, velocity;
        float radius;
        Vector4 positionAfter, velocityAfter, spinAfter;
        float radiusAfter;
    } cases[] = {
        // Slow onto the floor: comes to rest a radius above it, the radius negated.
        {"floor",
         {-2, 0.15f, -2, 1},
         {0.5f, -1, 0, 0},
         0.1f,
         {-1.975f, 0.1f, -2, 1},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         -0.1f},
        // Into the wall: bounces back and keeps moving, spin scaled by the friction factor 0.8.
        {"wall",
         {4.8f, -3, -3, 1},
         {3, 0, 0, 0},
         0.1f,
         {4.9f, -3, -3, 1},
         {-0.75f, 0, 0, 0},
         {0.8f, 1.6f, 0, 0},
         0.1f},
        // A point onto the floor: rests on it, its radius -0.
        {"point", {-3, 0.05f, -3, 1}, {0, -1, 0, 0}, 0.0f, {-3, 0, -3, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, -0.0f},
        // At rest already: neither moved nor drawn for.
        {"resting",
         {1, 0.2f, 1, 1},
         {0, -5, 0, 0},
         -0.2f,
         {1, 0.2f, 1, 1},
         {0, -5, 0, 0},
         {1, 2, 0, 0},
         -0.2f},
        // Above the cache's box: moved, not collided.
        {"above", {0, 20, 0, 1}, {0, -1, 0, 0}, 0.1f, {0, 19.9f, 0, 1}, {0, -2, 0, 0}, {1, 2, 0, 0}, 0.1f},
    };
    const uint32_t n = sizeof cases / sizeof cases[0];
    for (uint32_t i = 0; i < n; ++i)
    {
        Vectors(Stream(0))[i] = cases[i].position;
        Vectors(Stream(1))[i] = cases[i].velocity;
        Vectors(Stream(2))[i] = {1, 2, 0, 0};
        Floats(Stream(3))[i] = cases[i].radius;
    }
    QuonRandom expected = *random;
    QuonModuleContext ctx = Stretch(0, n);
    EXPECT_TRUE(Run(kWorldCollision, m, &ctx));
    for (uint32_t i = 0; i < n; ++i)
    {
        ExpectNear(Vectors(Stream(0))[i], cases[i].positionAfter, 1e-5f, cases[i].what);
        ExpectNear(Vectors(Stream(1))[i], cases[i].velocityAfter, 1e-5f, cases[i].what);
        ExpectNear(Vectors(Stream(2))[i], cases[i].spinAfter, 1e-6f, cases[i].what);
        // Compared exactly, since a run may change the sign of the radius but not its size. The
        // negative sign is the rest mark that makes later runs skip the particle.
        EXPECT_EQ(Floats(Stream(3))[i], cases[i].radiusAfter) << cases[i].what;
    }
    // The comparison above treats -0 and 0 as equal, so the sign of the point's radius needs its
    // own check.
    EXPECT_TRUE(std::signbit(Floats(Stream(3))[2]));
    // Four moved (one draw each), three hits (one draw each).
    for (int k = 0; k < 7; ++k)
        expected.Draw();
    EXPECT_EQ(std::memcmp(random->z, expected.z, sizeof expected.z), 0);

    // A radius of -0 is no rest mark: the point falls again; the floor particle stays put.
    const Vector4 rested = Vectors(Stream(0))[0];
    // The point gains -10·0.1 = -1 of y velocity in this run but moves by its old velocity, 0, so
    // its height does not change yet.
    ctx = Stretch(0, 3);
    EXPECT_TRUE(Run(kWorldCollision, m, &ctx));
    ExpectNear(Vectors(Stream(0))[0], rested, 0.0f, "still at rest");
    EXPECT_NEAR(Vectors(Stream(1))[2].y, -1.0f, 1e-6f);
    EXPECT_NEAR(Vectors(Stream(0))[2].y, 0.0f, 1e-6f);
}

TEST_F(MotionModules, FrictionComesFromTheOutputBeforeItsDraw)
{
    const QuonTriangleGroup group = Group({kWall});
    triCache->AddTriangleGroups(&group, 1);
    triCache->ComputeBounds();
    uint8_t* m = Create(kWorldCollision, CollisionParams(0.1f, 0.5f));
    sim->delta = 0.1f;
    Vectors(Stream(0))[0] = {4.8f, -3, -3, 1};
    Vectors(Stream(1))[0] = {3, 0, 0, 0};
    Vectors(Stream(2))[0] = {1, 1, 1, 1};
    Floats(Stream(3))[0] = 0.1f;
    QuonRandom expected = *random;
    expected.Draw(); // the particle's own
    // Friction runs from the high bound at r = 0 to the low one at r = 1, so f lies between 0.5
    // and 0.9.
    const float f = 1.0f - (0.5f + expected.previous[0] * (0.1f - 0.5f));
    QuonModuleContext ctx = Stretch(0, 1);
    EXPECT_TRUE(Run(kWorldCollision, m, &ctx));
    // The f terms cancel to -0.75 for a head-on hit, so the velocity cannot tell which output was
    // used. The spin, which is scaled by f alone, is what proves it.
    ExpectNear(Vectors(Stream(1))[0], {3 * f - (f + 0.25f) * 3, 0, 0, 0}, 1e-5f, "velocity");
    ExpectNear(Vectors(Stream(2))[0], {f, f, f, f}, 1e-6f, "spin");
}

TEST_F(MotionModules, FortyCollideAndTheRestOnlyMove)
{
    const std::vector<std::array<Vector4, 3>> floor = Floor(0.0f);
    const QuonTriangleGroup group = Group(floor);
    triCache->AddTriangleGroups(&group, 1);
    triCache->ComputeBounds();
    // 41 particles need more room than the bench's streams: the spin lives in the scratch block.
    alignas(16) uint8_t scratch[kQuonChunkBytes] = {};
    Params p = CollisionParams(0.2f, 0.2f, 16 | 1);
    // 41 vectors take 656 bytes, so position, velocity and radius follow one another from offset
    // 16 without overlap. The raw pointers below must use these same offsets.
    p.U32(12, 16).U32(16, 16 + 656).U32(24, 16 + 2 * 656);
    uint8_t* m = Create(kWorldCollision, p);
    sim->delta = 0.1f;
    auto* position = reinterpret_cast<Vector4*>(block + 16);
    auto* velocity = reinterpret_cast<Vector4*>(block + 16 + 656);
    auto* radius = reinterpret_cast<float*>(block + 16 + 2 * 656);
    for (uint32_t i = 0; i < 41; ++i)
    {
        position[i] = {-5 + 0.1f * float(i), 0.05f, -5, 1};
        velocity[i] = {0, -1, 0, 0};
        radius[i] = 0.01f;
    }
    QuonModuleContext ctx = Stretch(0, 41);
    ctx.scratchBlock = scratch;
    EXPECT_TRUE(Run(kWorldCollision, m, &ctx));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_NEAR(position[i].y, 0.01f, 1e-5f) << i;
    // The 41st particle crosses the floor like the others, 0.05 − 0.1 = −0.05, but gets no
    // collision in this run. Its radius stays positive, so it is not marked as resting.
    EXPECT_NEAR(position[40].y, -0.05f, 1e-6f);
    EXPECT_EQ(radius[40], 0.01f);
}

// Only moves that reach the cache's box count towards the forty. If the high particles counted,
// the last one would end at -0.05, as in the test above, instead of at its radius, 0.01.
TEST_F(MotionModules, MovesOutsideTheCacheTakeNoSegment)
{
    const QuonTriangleGroup group = Group(Floor(0.0f));
    triCache->AddTriangleGroups(&group, 1);
    triCache->ComputeBounds();
    alignas(16) uint8_t scratch[kQuonChunkBytes] = {};
    Params p = CollisionParams(0.2f, 0.2f, 16 | 1);
    p.U32(12, 16).U32(16, 16 + 656).U32(24, 16 + 2 * 656);
    uint8_t* m = Create(kWorldCollision, p);
    sim->delta = 0.1f;
    auto* position = reinterpret_cast<Vector4*>(block + 16);
    auto* velocity = reinterpret_cast<Vector4*>(block + 16 + 656);
    auto* radius = reinterpret_cast<float*>(block + 16 + 2 * 656);
    // Forty far above the floor's box, then one onto the floor: it still collides.
    for (uint32_t i = 0; i < 41; ++i)
    {
        position[i] = {-5 + 0.1f * float(i), i < 40 ? 30.0f : 0.05f, -5, 1};
        velocity[i] = {0, -1, 0, 0};
        radius[i] = 0.01f;
    }
    QuonModuleContext ctx = Stretch(0, 41);
    ctx.scratchBlock = scratch;
    EXPECT_TRUE(Run(kWorldCollision, m, &ctx));
    EXPECT_NEAR(position[40].y, 0.01f, 1e-5f);
    EXPECT_NEAR(position[0].y, 29.9f, 1e-5f);
}

TEST(QuonTriCacheQuery, ADeterminantAboveTheFloorHits)
{
    // A millimetre segment down through a tiny floor: det = 0.001 · edge².
    const struct
    {
        float edge;
        bool hit;
    } cases[] = {{0.003873f, true}, {0.003f, false}};
    // The determinants are 1.5e-8, which hits, and 9e-9, which does not. The segment passes x = z
    // = 0.001, well inside both triangles, so the miss comes from the determinant and not from the
    // edges.
    for (const auto& c : cases)
    {
        TriCache cache;
        cache.Init();
        const QuonTriangleGroup g = Group({{{{0, 0, 0, 0}, {0, 0, c.edge, 0}, {c.edge, 0, 0, 0}}}});
        cache.AddTriangleGroups(&g, 1);
        QuonCollisionSegment s{{0.001f, 0.0005f, 0.001f, 0}, {0.001f, -0.0005f, 0.001f, 0}, {0, 0, 0, 1}};
        QuonTriCacheQuerySegments(cache, &s, 1);
        ExpectNear(s.result, c.hit ? Vector4{0, 1, 0, 0.5f} : Vector4{0, 0, 0, 1}, 1e-4f,
                   "edge " + std::to_string(c.edge));
    }
}

TEST(QuonTriCacheQuery, NearestInABatchAndTheLastBatchWins)
{
    TriCache cache;
    cache.Init();
    // Batch 0: floors at 0 and -1; batch 1: a floor at -2 and, in the batch being filled, one at -3.
    std::vector<std::array<Vector4, 3>> first = Floor(-1.0f);
    for (const auto& t : Floor(0.0f))
        first.push_back(t);
    const QuonTriangleGroup groups[2] = {Group(first),
                                         Group({Floor(-2.0f)[0], Floor(-2.0f)[1], Floor(-3.0f)[0]})};
    cache.AddTriangleGroups(groups, 1);
    const struct
    {
        const char* what;
        Vector4 start, end;
        Vector4 result;
    } cases[] = {
        {"down to -0.5: the floor at 0", {-5, 1, -5, 0}, {-5, -0.5f, -5, 0}, {0, 1, 0, 1.0f / 1.5f}},
        {"up through both: back faces", {-5, -1.5f, -5, 0}, {-5, 1, -5, 0}, {0, 0, 0, 1}},
        {"beside the floors", {20, 1, 0, 0}, {20, -1, 0, 0}, {0, 0, 0, 1}},
        {"ends on the floor", {-5, 1, -5, 0}, {-5, 0, -5, 0}, {0, 1, 0, 1}},
    };
    // A result holds the normal in xyz and the fraction of the segment in w; {0, 0, 0, 1} means no
    // hit. From 1 down to -0.5 the floor at 0 lies at 1 / 1.5. A hit at fraction 1 still counts
    // and is told apart by its normal.
    for (const auto& c : cases)
    {
        QuonCollisionSegment s{c.start, c.end, {0, 0, 0, 1}};
        QuonTriCacheQuerySegments(cache, &s, 1);
        ExpectNear(s.result, c.result, 1e-6f, c.what);
    }
    // With three triangles in the batch being filled, a segment to -4 takes that batch's nearest
    // hit, the floor at -2, over the first batch's floor at 0.
    cache.AddTriangleGroups(&groups[1], 1);
    // Seven triangles are now loaded: four closed the first batch and three wait in the next. The
    // expected 0.6 below is (1 + 2) / 5, where the floor at 0 would have given 0.2.
    ASSERT_EQ(cache.fullBatches, 1u);
    ASSERT_EQ(cache.nextLane, 3u);
    QuonCollisionSegment s{{-5, 1, -5, 0}, {-5, -4, -5, 0}, {0, 0, 0, 1}};
    QuonTriCacheQuerySegments(cache, &s, 1);
    ExpectNear(s.result, {0, 1, 0, 0.6f}, 1e-6f, "last batch");
    // The first segment ends at -1.5, above the waiting batch's floors, so the first batch's hit
    // at 1 / 2.5 = 0.4 stands: a miss in the later batch does not erase it.
    QuonCollisionSegment two[2] = {{{-5, 1, -5, 0}, {-5, -1.5f, -5, 0}, {0, 0, 0, 1}},
                                   {{2, 3, 2, 0}, {2, 3.5f, 2, 0}, {0, 0, 0, 1}}};
    QuonTriCacheQuerySegments(cache, two, 2);
    ExpectNear(two[0].result, {0, 1, 0, 0.4f}, 1e-6f, "first of two");
    ExpectNear(two[1].result, {0, 0, 0, 1}, 0.0f, "second of two");
}
} // namespace
} // namespace quon_module_tests
