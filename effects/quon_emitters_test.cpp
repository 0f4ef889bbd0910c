/*
 * Runs the emitters on a bench that supplies values, a random block and particle memory, then
 * compares spawn counts, results and stream contents with figures worked out separately. Block
 * builders write parameters at the byte offsets the Create functions read, and single tests
 * overwrite the fields they care about. Tests of random values copy the generator before executing
 * and replay its draws on the copy, so they also fix the number and order of draws. The expected
 * counts rest on a frame delta of 1/30.
 */
#include "effects/quon_emitters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/quon_module_test_support.h"
#include "effects/quon_sincos.h"

namespace quon_emitters_tests
{
using namespace quon_module_test;
using KoMathVPU::Vector4;

namespace
{
// These index QuonModuleTable, so they have to follow its order.
constexpr uint32_t kConePlus = 0, kNull = 1, kTrail = 2, kWheelContacts = 3, kWheelContactPlus = 4;
constexpr double kEmitTestTwoPi = 6.283185307179586;

// A cone emitter over the bench's values: no ellipsoid, no cone, every band wide open.
Block ConeBlock()
{
    // Exactly the size CreateConePlus asks for; one byte less is refused.
    Block b(112);
    // Time window 0 to 1000, then squared distance 0 to 1e9.
    b.F32(28, 0.0f).F32(32, 1000.0f).F32(36, 0.0f).F32(40, 1e9f);
    // The particle speed is fixed at 1, so a test that wants a spread has to widen it. The
    // effect's speed may be anything up to 1e9.
    b.F32(60, 1.0f).F32(64, 1.0f).F32(68, 0.0f).F32(72, 1e9f);
    // Slots 0 to 3 pick the rate, carried count, particle speed and cone angle, so a test changes
    // one of them through the binding of the same number.
    b.U8(76, 0).U8(77, 1).U8(78, 2).U8(79, 3);
    b.U32(80, kTransformAt).U32(84, kVelocityAt).U32(88, kSwitchAt);
    b.U32(92, kBindingsAt).U32(96, kSimAt).U32(100, kRandomAt);
    b.U32(104, kPositionStream).U32(108, kVelocityStream);
    return b;
}

// Runs the module for `frames` frames; the particles each frame spawned and its results.
struct EmitFrames
{
    std::vector<uint32_t> spawned;
    std::vector<bool> results;
};
// Counts come from the difference in the bench's running total, so an instance can be run again
// after earlier frames.
EmitFrames RunEmitFrames(ModuleBench& bench, uint32_t module, uint8_t* instance, int frames)
{
    EmitFrames out;
    for (int f = 0; f < frames; ++f)
    {
        const uint32_t before = bench.Spawned();
        out.results.push_back(bench.Execute(module, instance));
        out.spawned.push_back(bench.Spawned() - before);
    }
    return out;
}

// The module table is global, so it is reset on both sides of each test, and changes made by one
// test don't reach the next. gtest builds a new fixture, and with it a new bench, for each test.
class QuonEmitterTest : public testing::Test
{
protected:
    void SetUp() override { ResetQuonModuleTable(); }
    void TearDown() override { ResetQuonModuleTable(); }
    ModuleBench bench;
};

float EmitLane(const Vector4& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}
// A tolerance of 0 asks for equal values, which several tests use where no rounding is expected.
void ExpectLanesNear(const Vector4& actual, const Vector4& expected, float tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(EmitLane(actual, i), EmitLane(expected, i), tolerance) << what << " lane " << i;
}
} // namespace

// Passing a and -a together gives the second pair a different sine from the first, so swapped
// lanes or a lost sign would show.
TEST(QuonSineCosine, FastAndSeriesFormsAgainstTheLibrary)
{
    // The larger angles, up to 40, lie several turns out and test the folding back into one turn.
    const float angles[] = {0.0f,  0.3f,       -0.3f, 1.0f,  1.5707964f, 2.5f,
                            -2.5f, 3.1415927f, 4.0f,  -6.0f, 7.5f,       40.0f};
    for (float a : angles)
    {
        const Vector4 fast = QuonFastSinCos(a, -a);
        EXPECT_NEAR(fast.x, std::sin(double(a)), 1.5e-3) << a;
        EXPECT_NEAR(fast.y, std::cos(double(a)), 1.5e-3) << a;
        EXPECT_NEAR(fast.z, -std::sin(double(a)), 1.5e-3) << a;
        EXPECT_NEAR(fast.w, std::cos(double(a)), 1.5e-3) << a;
        float s = 0.0f, c = 0.0f;
        QuonSeriesSinCos(a, &s, &c);
        // The allowed error grows with the angle: 2e-6 at 0, but about 8.2e-5 at 40.
        EXPECT_NEAR(s, std::sin(double(a)), 2e-6 * (1.0 + std::fabs(a))) << a;
        EXPECT_NEAR(c, std::cos(double(a)), 2e-6 * (1.0 + std::fabs(a))) << a;
    }
    // The polynomial at the fold's ends: -0.25 x (-6.278043 + 0.0625 x (40.89737 - 71.17897 x 0.0625)).
    EXPECT_FLOAT_EQ(QuonFastSinCos(0.0f, 0.0f).y,
                    -0.25f * (-6.278043f + 0.0625f * (40.89737f - 71.17897f * 0.0625f)));
    // An exact zero matters elsewhere: the straight-up test of the contact-plus emitter expects
    // sideways lanes of exactly 0.
    EXPECT_EQ(QuonFastSinCos(0.0f, 0.0f).x, 0.0f);
}

// The first number is the azimuth in turns and the second sets the height evenly from -1 to 1. For
// 0.25 and 0.5 the result is (1, 0, 0).
TEST(QuonSineCosine, RandomUnitVectorLanes)
{
    // The last case has a second number of 0, which is the pole: z = -1 and a ring radius of 0.
    const float cases[][2] = {{0.0f, 0.5f}, {0.25f, 0.5f}, {0.125f, 0.9f}, {0.7f, 0.1f}, {0.99f, 0.0f}};
    for (const auto& c : cases)
    {
        const Vector4 u = QuonRandomUnitVector(c[0], c[1]);
        const double theta = kEmitTestTwoPi * c[0], z = 2.0 * c[1] - 1.0, s = std::sqrt(1.0 - z * z);
        EXPECT_NEAR(u.x, std::sin(theta) * s, 1e-5) << c[0];
        EXPECT_NEAR(u.y, std::cos(theta) * s, 1e-5) << c[0];
        EXPECT_FLOAT_EQ(u.z, float(z)) << c[0];
        EXPECT_EQ(u.w, u.x) << "the fourth lane repeats the first";
        EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0, 1e-5);
    }
}

TEST_F(QuonEmitterTest, ConeCoefficientsAndBurstFromTheAngles)
{
    Block b = ConeBlock();
    // Four different angles, so that a mix-up between them changes at least one coefficient, and a
    // burst of 10.
    b.F32(44, 10.0f).F32(48, 20.0f).F32(52, 30.0f).F32(56, 50.0f).U32(24, 10);
    // The instance is read as plain floats, which ties the test to the layout of ConeInstance: the
    // cone comes first, and the accumulator lies at byte 104, float 26.
    const auto* m = reinterpret_cast<const float*>(bench.Create(kConePlus, b));
    ASSERT_NE(m, nullptr);
    // k0 = A/360, k1 = 4(B - A)/360, k2 = C/360 - A/360, k3 = 4(D - C)/360 - 4(B - A)/360.
    EXPECT_NEAR(m[0], 10.0 / 360, 1e-7);
    EXPECT_NEAR(m[1], 40.0 / 360, 1e-7);
    EXPECT_NEAR(m[2], 20.0 / 360, 1e-7);
    // 4 x (50 - 30) - 4 x (20 - 10) = 40, the change in width from one pair of angles to the
    // other.
    EXPECT_NEAR(m[3], 40.0 / 360, 1e-7);
    EXPECT_FLOAT_EQ(m[26], 10.9999f) << "burst + 0.9999";
    EXPECT_EQ(m[27], 0.0f) << "elapsed";
}

// Each case gives the exact spawn count and result of each frame, so both the carried fraction and
// the moment of stopping are fixed.
TEST_F(QuonEmitterTest, ConeEmissionCounts)
{
    struct Case
    {
        const char* name;
        uint32_t burst;
        float baseRate, speedRate, start, end;
        std::vector<uint32_t> spawned;
        std::vector<bool> results;
    };
    // In the last case the first frame ends at 1/30, inside the window, and emits one. The second
    // ends at 2/30, past 0.05, with only 0.9999 waiting, so it returns false. With a start of
    // 0.05, by contrast, the first frame is too early but still returns true.
    const Case cases[] = {
        {"a burst of 10 once", 10, 0.0f, 0.0f, 0.0f, 1000.0f, {10, 0, 0, 0}, {true, true, true, true}},
        {"30 a second at 1/30", 0, 30.0f, 0.0f, 0.0f, 1000.0f, {1, 1, 1, 1}, {true, true, true, true}},
        {"speed rate 15 at speed 2", 0, 0.0f, 15.0f, 0.0f, 1000.0f, {1, 1, 1, 1}, {true, true, true, true}},
        {"nothing before the start", 0, 30.0f, 0.0f, 0.05f, 1000.0f, {0, 1, 1, 1}, {true, true, true, true}},
        {"a carried count past the end", 3, 0.0f, 0.0f, 0.0f, 0.0f, {3, 0, 0}, {true, false, false}},
        {"one carried past the end", 1, 0.0f, 0.0f, 0.0f, 0.0f, {1, 0}, {true, false}},
        {"the rate stops at the end", 0, 30.0f, 0.0f, 0.0f, 0.05f, {1, 0, 0}, {true, false, false}},
    };
    for (const Case& c : cases)
    {
        // A new bench for each case keeps random state and spawn totals apart.
        ModuleBench b;
        b.SetSwitch(true);
        // The speed is 2, so the fourth lane must be ignored: 15 x 2 / 30 = 1 particle a frame.
        // Counting the 9 would make the speed about 9.2 and give four.
        b.SetEffectVector(kVelocityAt, {0.0f, 2.0f, 0.0f, 9.0f});
        Block p = ConeBlock();
        p.U32(24, c.burst).F32(16, c.baseRate).F32(20, c.speedRate).F32(28, c.start).F32(32, c.end);
        uint8_t* m = b.Create(kConePlus, p);
        ASSERT_NE(m, nullptr) << c.name;
        const EmitFrames f = RunEmitFrames(b, kConePlus, m, int(c.spawned.size()));
        EXPECT_EQ(f.spawned, c.spawned) << c.name;
        EXPECT_EQ(f.results, c.results) << c.name;
    }
}

// Walks one instance through its bands, switch and rate binding. The checks build on each other,
// since the accumulator and the spawn total carry over from step to step.
TEST_F(QuonEmitterTest, ConeBandsSwitchAndMultipliers)
{
    bench.SetSwitch(true);
    bench.SetEffectVector(kVelocityAt, {3.0f, 4.0f, 0.0f, 0.0f}); // speed 5
    Block p = ConeBlock();
    // Base rate 30, effect speed 1 to 6, squared distance 4 to 100.
    p.F32(16, 30.0f).F32(68, 1.0f).F32(72, 6.0f).F32(36, 4.0f).F32(40, 100.0f);
    uint8_t* m = bench.Create(kConePlus, p);
    ASSERT_NE(m, nullptr);
    bench.SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 0, 0, 0}); // d2 = 4: at the lower bound
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 1u);
    // Too near the viewer: reset, still emitting.
    bench.SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.9f, 0, 0, 0});
    // 1.9 squared is 3.61, below the bound of 4.
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 1u);
    // The squared distance is exactly 100, so the far bound must count as inside.
    bench.SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 0});
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 2u) << "0.9999 after the reset: one at once";
    // Out of the speed band.
    bench.SetEffectVector(kVelocityAt, {6.0f, 1.0f, 0.0f, 0.0f});
    // The speed is the root of 37, about 6.08, just above 6. The call returns true because only
    // the switch and the end of the window stop the emitter.
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 2u);
    bench.SetEffectVector(kVelocityAt, {3.0f, 4.0f, 0.0f, 0.0f});
    // The switch off resets and reports false.
    bench.SetSwitch(false);
    EXPECT_FALSE(bench.Execute(kConePlus, m));
    bench.SetSwitch(true);
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    // The switch also left 0.9999 behind, so the first frame back on emits at once.
    EXPECT_EQ(bench.Spawned(), 3u);
    // A rate multiplier of 0 stops emission but keeps the accumulator; back at 1 it runs on.
    bench.Bindings().values[0] = 0.0f;
    // With rate 0 nothing is added, and 0.9999 isn't above 1, so the carry factor doesn't touch it
    // either.
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 3u);
    bench.Bindings().values[0] = 1.0f;
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 4u);
    // Rate 2: two a frame, the fraction carried.
    bench.Bindings().values[0] = 2.0f;
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    // 0.9999 + 2 = 2.9999 gives two particles and leaves 0.9999.
    EXPECT_EQ(bench.Spawned(), 6u);
}

TEST_F(QuonEmitterTest, ConeCarriedCountIsScaledAboveOne)
{
    bench.SetSwitch(true);
    Block p = ConeBlock();
    // The end is 0, so the frame runs only because the waiting count is still above 1.
    p.U32(24, 3).F32(32, 0.0f);
    bench.Bindings().values[1] = 0.5f; // the carried-count multiplier
    uint8_t* m = bench.Create(kConePlus, p);
    ASSERT_NE(m, nullptr);
    // 3.9999 is above 1: halved to 1.99995, one particle.
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 1u);
}

// Rebuilds each particle from a copy of the generator, so a changed draw order fails even if the
// spread still looks right.
TEST_F(QuonEmitterTest, ConeFillFollowsTheDrawOrder)
{
    bench.SetSwitch(true);
    Block p = ConeBlock();
    // A ring of 10 to 50 degrees at every azimuth (A = C, B = D), an ellipsoid, speeds 2 to 6.
    p.F32(44, 10.0f).F32(48, 20.0f).F32(52, 10.0f).F32(56, 20.0f);
    // The base rate is 0, which keeps the fourth lane of the offsets at 0 and leaves the burst of
    // 6 as the only source.
    p.F32(0, 1.0f).F32(4, 2.0f).F32(8, 3.0f).F32(16, 0.0f).U32(24, 6);
    p.F32(60, 2.0f).F32(64, 6.0f);
    bench.Bindings().values[2] = 1.5f; // particle speed multiplier
    uint8_t* m = bench.Create(kConePlus, p);
    ASSERT_NE(m, nullptr);
    // Must be copied before Execute, which moves the bench's generator on.
    QuonRandom copy = bench.Random();
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    ASSERT_EQ(bench.Spawned(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        // Four outputs are used before the first draw; each of the next two draws gives one
        // number, and the third prepares the next particle.
        const float p0 = copy.output[0], p1 = copy.output[1], p2 = copy.output[2], p3 = copy.output[3];
        copy.Draw();
        const double alpha = kEmitTestTwoPi * copy.output[0];
        copy.Draw();
        const double z = 2.0 * copy.output[0] - 1.0;
        copy.Draw();
        // Speeds 2 to 6 times the binding of 1.5, so 3 to 9.
        const double phi = p0 - 0.5, s = (2.0 + 4.0 * p2) * 1.5;
        const double t = std::min(std::fabs(phi), 0.5 - std::fabs(phi));
        // A equals C and B equals D, so the two lanes that depend on the azimuth are 0 and the
        // last term vanishes.
        const double theta = 10.0 / 360 + p1 * (40.0 / 360) + t * 0.0;
        const Vector4 velocity = bench.VectorAt(kVelocityStream, i);
        // The tolerance is wide because speeds reach 9 and each fast sine or cosine may be off by
        // 1.5e-3, with two of them multiplied in the x and y lanes.
        ExpectLanesNear(velocity,
                        Vector4{float(s * std::cos(kEmitTestTwoPi * phi) * std::sin(kEmitTestTwoPi * theta)),
                                float(s * std::sin(kEmitTestTwoPi * phi) * std::sin(kEmitTestTwoPi * theta)),
                                float(s * std::cos(kEmitTestTwoPi * theta)),
                                float(s * std::cos(kEmitTestTwoPi * theta))},
                        3e-2f, "velocity");
        const double r = std::sqrt(1.0 - z * z);
        ExpectLanesNear(bench.VectorAt(kPositionStream, i),
                        Vector4{float(p3 * 1.0 * std::sin(alpha) * r), float(p3 * 2.0 * std::cos(alpha) * r),
                                float(p3 * 3.0 * z), 0.0f},
                        1e-4f, "offset");
        // The polar angle lies in [10, 50] degrees.
        const double polar = std::acos(double(velocity.z) / s) * 360.0 / kEmitTestTwoPi;
        // Half a degree of slack on each side covers the error of the fast cosine.
        EXPECT_GT(polar, 9.5);
        EXPECT_LT(polar, 50.5);
    }
    EXPECT_EQ(std::memcmp(&copy, &bench.Random(), sizeof copy), 0) << "three draws a particle";
}

TEST_F(QuonEmitterTest, ConeLosesTheRestWhenThePoolRunsOut)
{
    bench.SetSwitch(true);
    // Room for five of the nine particles in the burst.
    bench.SetLimit(5);
    Block p = ConeBlock();
    p.U32(24, 9).F32(16, 0.0f);
    uint8_t* m = bench.Create(kConePlus, p);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 5u);
    // There is room again, but all nine were taken off the accumulator, and rate 0 adds nothing to
    // the 0.9999 left.
    bench.SetLimit(100);
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    EXPECT_EQ(bench.Spawned(), 5u) << "the accumulator was not given the rest back";
}

TEST_F(QuonEmitterTest, NullReportsTheSwitch)
{
    Block p(4);
    p.U32(0, kSwitchAt);
    uint8_t* m = bench.Create(kNull, p);
    ASSERT_NE(m, nullptr);
    bench.SetSwitch(true);
    EXPECT_TRUE(bench.Execute(kNull, m));
    EXPECT_TRUE(bench.Execute(kNull, m));
    // Any nonzero byte counts as on, not just 1.
    bench.values[kSwitchAt] = 7;
    EXPECT_TRUE(bench.Execute(kNull, m));
    bench.SetSwitch(false);
    EXPECT_FALSE(bench.Execute(kNull, m));
    EXPECT_EQ(bench.Spawned(), 0u);
}

namespace
{
// The velocity factor is taken from table entry 3 and the jitter factor from entry 5, so tests set
// those two entries.
Block TrailBlock(const Vector4& a, float multiplier)
{
    Block b(58);
    b.V4(0, a).U32(16, kRandomAt).U32(20, kTableAt).U32(24, kSwitchAt).U32(28, kTransformAt);
    b.U32(32, kVelocityAt).U32(36, kPositionStream).U32(40, kVelocityStream).U32(44, kFloatStream);
    b.U32(48, kByteStream).F32(52, multiplier).U8(56, 3).U8(57, 5);
    return b;
}
} // namespace

TEST_F(QuonEmitterTest, TrailLaysPointsEveryTwoHundredthsWithContinuity)
{
    bench.SetSwitch(true);
    // Together with the multiplier of 0.25 this passes on half the effect's velocity.
    bench.Table()[3] = 2.0f; // iV
    bench.SetEffectVector(kVelocityAt, {1.0f, -2.0f, 0.5f, 0.0f});
    // Zero jitter makes the velocity exact, so it can be compared without tolerance.
    uint8_t* m = bench.Create(kTrail, TrailBlock({0, 0, 0, 0}, 0.25f));
    ASSERT_NE(m, nullptr);
    struct Step
    {
        float x;
        bool on;
        bool result;
        int spawned;        // -1: none
        uint8_t continuity; // of the point laid
    };
    // The last point starts at the origin; the distance counts from the last point laid.
    const Step steps[] = {
        {0.0f, true, true, -1, 0},   {0.015f, true, true, -1, 0}, {0.021f, true, true, 0, 0},
        {0.035f, true, true, -1, 0}, {0.045f, true, true, 1, 1},  {0.1f, false, false, -1, 0},
        {0.05f, true, true, -1, 0},  {0.13f, true, true, 2, 0},   {0.2f, true, true, 3, 1}};
    // Traced: 0.021 is the first step more than 0.02 from the origin; 0.045 is 0.024 past it and
    // joins on. The switch then goes off at 0.1. At 0.05 the distance is still measured from
    // 0.045, so nothing is laid, and the point at 0.13 starts a new strip with 0. The one at 0.2
    // joins it.
    for (const Step& s : steps)
    {
        bench.SetSwitch(s.on);
        bench.SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {s.x, 0.0f, 0.0f, 1.0f});
        const uint32_t before = bench.Spawned();
        EXPECT_EQ(bench.Execute(kTrail, m), s.result) << s.x;
        ASSERT_EQ(bench.Spawned(), before + (s.spawned >= 0 ? 1 : 0)) << s.x;
        if (s.spawned < 0)
            continue;
        const uint32_t slot = uint32_t(s.spawned);
        // The continuity stream holds one byte for each particle, so the slot is added directly.
        EXPECT_EQ(bench.Chunk(1)[kByteStream + slot], s.continuity) << s.x;
        ExpectLanesNear(bench.VectorAt(kPositionStream, slot), {s.x, 0.0f, 0.0f, 1.0f}, 0.0f, "point");
        // a = 0: exactly table[iV] x m x V.
        ExpectLanesNear(bench.VectorAt(kVelocityStream, slot), {0.5f, -1.0f, 0.25f, 0.0f}, 0.0f, "velocity");
        EXPECT_EQ(bench.FloatAt(kFloatStream, slot), 1.0f);
    }
}

TEST_F(QuonEmitterTest, TrailJitterAlongTheTransformAxesAndAPointLostToAFullEmitter)
{
    bench.SetSwitch(true);
    bench.Table()[3] = 1.0f;
    bench.Table()[5] = 3.0f; // iJ
    // No inherited velocity, so what the stream holds is jitter alone.
    bench.SetEffectVector(kVelocityAt, {0.0f, 0.0f, 0.0f, 0.0f});
    uint8_t* m = bench.Create(kTrail, TrailBlock({0.1f, 0.2f, 0.4f, 1.0f}, 1.0f));
    ASSERT_NE(m, nullptr);
    // Axes swapped round: x along y, y along z, z along x.
    const Vector4 r0{0, 1, 0, 0}, r1{0, 0, 1, 0}, r2{1, 0, 0, 0};
    // Five units from the origin, far enough for the first execute to lay a point.
    bench.SetTransform(r0, r1, r2, {5, 0, 0, 1});
    const QuonRandom before = bench.Random();
    // One place only, taken by the first point.
    bench.SetLimit(1);
    EXPECT_TRUE(bench.Execute(kTrail, m));
    // The ranges are twice the stored a: 0.2, 0.4 and 0.8.
    const float jx = (before.output[0] - 0.5f) * 0.2f, jy = (before.output[1] - 0.5f) * 0.4f,
                jz = (before.output[2] - 0.5f) * 0.8f;
    // Row 0 points along y, row 1 along z and row 2 along x, so the jitter appears as z, x, y.
    // Using the outer axes instead would fail here.
    ExpectLanesNear(bench.VectorAt(kVelocityStream, 0), {3.0f * jz, 3.0f * jx, 3.0f * jy, 0.0f}, 1e-6f,
                    "jitter");
    QuonRandom copy = before;
    copy.Draw();
    EXPECT_EQ(std::memcmp(&copy, &bench.Random(), sizeof copy), 0) << "one draw a point";
    // The next point finds the emitter full: lost, yet the strip goes on.
    bench.SetTransform(r0, r1, r2, {6, 0, 0, 1});
    EXPECT_TRUE(bench.Execute(kTrail, m));
    EXPECT_EQ(bench.Spawned(), 1u);
    EXPECT_EQ(std::memcmp(&copy, &bench.Random(), sizeof copy), 0) << "no draw without a point";
    bench.SetLimit(8);
    // 0.01 from the lost point at 6 but 1.01 from the written one at 5, so no new point shows that
    // the lost one moved the mark.
    bench.SetTransform(r0, r1, r2, {6.01f, 0, 0, 1});
    EXPECT_TRUE(bench.Execute(kTrail, m));
    EXPECT_EQ(bench.Spawned(), 1u) << "measured from the lost point";
    bench.SetTransform(r0, r1, r2, {7, 0, 0, 1});
    EXPECT_TRUE(bench.Execute(kTrail, m));
    ASSERT_EQ(bench.Spawned(), 2u);
    // The byte is 1 although the point before was never written, since the lost point still marked
    // the strip as running.
    EXPECT_EQ(bench.Chunk(1)[kByteStream + 1], 1);
}

namespace
{
Block WheelContactsBlock(float rate)
{
    Block b(56);
    b.U32(0, kContactListAt)
        .U32(4, kSimAt)
        .U32(8, kRandomAt)
        .U32(12, kPositionStream)
        .U32(16, kVelocityStream);
    // The float stream receives direction.w and the vector stream the contact's surface vector.
    b.U32(20, kFloatStream).U32(24, kVectorStream).F32(28, 0.0f).F32(32, 1e9f).F32(36, rate);
    // The base velocity is taken once, with no spread, and the thrown part is switched off.
    b.F32(40, 1.0f).F32(44, 1.0f).F32(48, 0.0f).F32(52, 0.0f);
    return b;
}
// The arguments follow the order of the record as ReadContact reads it, except that direction
// comes before factor there as here, while Add takes the factor second and the velocity fourth.
void AddContact(ModuleBench& bench, const Vector4& p, const Vector4& v, const Vector4& n, const Vector4& f,
                const Vector4& surface)
{
    auto* list = reinterpret_cast<QuonWheelContactList*>(bench.Value(kContactListAt));
    list->Add(p, f, n, v, surface);
}
} // namespace

// Each frame adds 5 / 30, a sixth of a particle. The first frame reaches 1.1666 and emits; six
// frames later the sum passes 1 again, which puts particles in frames 1, 7 and 13.
TEST_F(QuonEmitterTest, WheelContactsRateFiveAtSpeedOne)
{
    AddContact(bench, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    uint8_t* m = bench.Create(kWheelContacts, WheelContactsBlock(5.0f));
    ASSERT_NE(m, nullptr);
    const EmitFrames f = RunEmitFrames(bench, kWheelContacts, m, 13);
    EXPECT_EQ(f.spawned, (std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(f.results, std::vector<bool>(13, true));
}

TEST_F(QuonEmitterTest, WheelContactsDistanceBandIsInclusiveAndSkipsTheAccumulator)
{
    // Viewer at the origin; contacts at squared distances 4, 9 and 9.01.
    Block b = WheelContactsBlock(30.0f);
    // Near bound 4 and far bound 9, both squared distances.
    b.F32(28, 4.0f).F32(32, 9.0f);
    uint8_t* m = bench.Create(kWheelContacts, b);
    ASSERT_NE(m, nullptr);
    // The fourth lanes are 0, so k is 0 and the rate depends on the speed of 1 alone: 30 x 1 / 30
    // = 1 particle for each contact in the band.
    AddContact(bench, {2, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    AddContact(bench, {0, 3, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    AddContact(bench, {0, 0, 3.0016663f, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    // 0.9999 + 1 at the first, 0.9999 + 1 at the second; the third would add another.
    EXPECT_TRUE(bench.Execute(kWheelContacts, m));
    EXPECT_EQ(bench.Spawned(), 2u);
}

// With V at zero in x, y and z, the blend is 0 and the base velocity is plain -kN, which makes the
// thrown parts easy to separate.
TEST_F(QuonEmitterTest, WheelContactAtRestThrowsAlongMinusKN)
{
    // k = P.w x V.w = 2; kN = (0, 2, 0, 1); s = |kN| = 2; rate 1/(2 dt) gives one particle.
    const Vector4 P{4, 5, 6, 1}, N{0, 1, 0, 0.5f}, F{0.5f, 0, 0.25f, 0}, surface{7, 8, 9, 10};
    AddContact(bench, P, {0, 0, 0, 2}, N, F, surface);
    Block b = WheelContactsBlock(15.0f);
    // The base factor now spreads over 1 to 3 and the thrown factor over 0.5 to 1.5, so each
    // depends on its own draw.
    b.F32(40, 1.0f).F32(44, 3.0f).F32(48, 0.5f).F32(52, 1.5f);
    uint8_t* m = bench.Create(kWheelContacts, b);
    ASSERT_NE(m, nullptr);
    QuonRandom copy = bench.Random();
    EXPECT_TRUE(bench.Execute(kWheelContacts, m));
    ASSERT_EQ(bench.Spawned(), 1u);
    // Only three of the first four outputs are used by this emitter.
    const float r0x = copy.output[0], r0y = copy.output[1], r0z = copy.output[2];
    copy.Draw();
    const float r1 = copy.output[0];
    copy.Draw();
    const float r2 = copy.output[0];
    copy.Draw();
    EXPECT_EQ(std::memcmp(&copy, &bench.Random(), sizeof copy), 0) << "three draws a particle";
    const double base = 1.0 + 2.0 * r1, thrown = 0.5 + 1.0 * r2;
    // The outputs go in as radians, without the factor of two pi the cone test uses.
    const double s0 = std::sin(r0x), c0 = std::cos(r0x), s1 = std::sin(r0y), c1 = std::cos(r0y);
    // Bd = -kN = (0, -2, 0, -1); E = |kN| F = (1, 0, 0.5, 0).
    const Vector4 expected{float(r0z * c0 * s1 + thrown * 1.0), float(-2.0 * base + r0z * c1),
                           float(r0z * s0 * s1 + thrown * 0.5), float(-1.0 * base + r0z * s0 * s1)};
    ExpectLanesNear(bench.VectorAt(kVelocityStream, 0), expected, 2e-3f, "velocity");
    const Vector4 v = bench.VectorAt(kVelocityStream, 0);
    const float dt = 1.0f / 30.0f;
    // The path is V x dt over all four lanes: V.w = 2 moves the fourth lane's start by (0.9999 - 0.5) x 2 dt.
    const float w = P.w - 0.5f * 2.0f * dt + 0.9999f * 2.0f * dt;
    ExpectLanesNear(bench.VectorAt(kPositionStream, 0),
                    {P.x + v.x * dt, P.y + v.y * dt, P.z + v.z * dt, w + v.w * dt}, 1e-5f,
                    "at P plus its own velocity x dt");
    // The fourth lane of N, handed on unchanged.
    EXPECT_EQ(bench.FloatAt(kFloatStream, 0), 0.5f);
    ExpectLanesNear(bench.VectorAt(kVectorStream, 0), surface, 0.0f, "surface");
}

TEST_F(QuonEmitterTest, WheelContactSpreadsItsParticlesAlongTheFramesPath)
{
    // V = (30, 0, 0): disp = (1, 0, 0); rate 4/30 per unit gives 4 particles and keeps 0.9999.
    AddContact(bench, {10, 0, 0, 0}, {30, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    // The speed is 30, so 30 x 4 / 30 = 4 particles are added to the waiting 0.9999.
    uint8_t* m = bench.Create(kWheelContacts, WheelContactsBlock(4.0f));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(bench.Execute(kWheelContacts, m));
    ASSERT_EQ(bench.Spawned(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Vector4 v = bench.VectorAt(kVelocityStream, i), p = bench.VectorAt(kPositionStream, i);
        const double start = 10.0 - 0.5 + 0.9999 * 0.25 + 0.25 * i;
        // A stored position already includes one frame of the particle's own velocity; taking that
        // off leaves the start on the path.
        EXPECT_NEAR(p.x - v.x / 30.0, start, 1e-4) << i;
    }
}

namespace
{
Block ContactPlusBlock()
{
    Block b(116);
    // The carried vector and the direction both point at kValue48At, so a test that writes one
    // sets the other as well.
    b.U32(0, kContactAt).U32(8, kValue48At).U32(12, kValue48At).U32(16, kSwitchAt).U32(20, kTableAt);
    b.U32(24, kSimAt)
        .U32(28, kRandomAt)
        .U32(32, kPositionStream)
        .U32(36, kVelocityStream)
        .U32(40, kVectorStream);
    // The rate that depends on speed is 0 and the base rate is 30, so one particle a frame comes
    // from a contact at rest when the count factor is 1.
    b.F32(44, 0.0f).F32(48, 1e9f).F32(52, 0.0f).F32(56, 30.0f).F32(60, 2.0f).F32(64, 2.0f);
    // Count factor in table entry 1, speed factor in entry 2.
    b.U8(112, 1).U8(113, 2);
    return b;
}
// Writes the five vectors in the order ReadContact loads them. The flag lands in the fourth lane
// of the factor, where the mode test looks for it.
void SetContact(ModuleBench& bench, const Vector4& p, const Vector4& v, float flag)
{
    const Vector4 contact[5] = {p, v, {0, 1, 0, 0}, {0, 0, 0, flag}, {0, 0, 0, 0}};
    std::memcpy(bench.Value(kContactAt), contact, sizeof contact);
}
} // namespace

TEST_F(QuonEmitterTest, WheelContactPlusAngleVectorHasTheFactorFourOnTwoLanes)
{
    Block b = ContactPlusBlock();
    b.F32(68, 10.0f).F32(72, 20.0f).F32(76, 40.0f).F32(80, 70.0f);
    const auto* m = reinterpret_cast<const float*>(bench.Create(kWheelContactPlus, b));
    ASSERT_NE(m, nullptr);
    // Floats 4 to 7 are the angles, right after the four lanes of the extents.
    EXPECT_FLOAT_EQ(m[4], 10.0f / 360.0f);
    EXPECT_FLOAT_EQ(m[5], 40.0f / 360.0f);
    EXPECT_FLOAT_EQ(m[6], 30.0f / 360.0f);
    // 4 x ((70 - 40) - (20 - 10)) = 80.
    EXPECT_FLOAT_EQ(m[7], 80.0f / 360.0f);
}

TEST_F(QuonEmitterTest, WheelContactPlusModesAndSwitch)
{
    struct Case
    {
        uint8_t mode;
        float flag;
        bool on;
        bool result;
        uint32_t spawned;
    };
    // The flag of 0.5 shows that mode 1 wants exactly 1 and that mode 2 accepts anything else. The
    // last case has the switch off, which wins over a mode that would emit.
    const Case cases[] = {{0, 0.5f, true, true, 1},  {1, 0.5f, true, false, 0}, {1, 1.0f, true, true, 1},
                          {2, 1.0f, true, false, 0}, {2, 0.5f, true, true, 1},  {0, 1.0f, false, false, 0}};
    for (const Case& c : cases)
    {
        ModuleBench b;
        b.SetSwitch(c.on);
        SetContact(b, {0, 0, 0, 0}, {0, 0, 0, 0}, c.flag);
        Block p = ContactPlusBlock();
        p.U8(114, c.mode);
        uint8_t* m = b.Create(kWheelContactPlus, p);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(b.Execute(kWheelContactPlus, m), c.result) << int(c.mode) << " " << c.flag;
        EXPECT_EQ(b.Spawned(), c.spawned) << int(c.mode) << " " << c.flag;
    }
}

TEST_F(QuonEmitterTest, WheelContactPlusFiresStraightUpWithZeroAnglesAndDropsFromBelow)
{
    bench.SetSwitch(true);
    // P.w = 0.75 is the depth of the drop. The other three lanes are nonzero so that adding P to
    // the offsets by mistake would show.
    SetContact(bench, {1, 2, 3, 0.75f}, {0, 0, 0, 0}, 0.0f);
    bench.Table()[1] = 3.0f; // count: 30 a second x 3 x 1/30 + 0.9999 gives 3
    bench.Table()[2] = 2.5f; // speed
    const Vector4 carried{1, 2, 3, 4};
    // The same floats also serve as the direction, but V.w is 0, so k is 0 and they don't affect
    // the count.
    std::memcpy(bench.Value(kValue48At + 32), &carried, 16);
    Block p = ContactPlusBlock();
    p.U8(115, 1);
    uint8_t* m = bench.Create(kWheelContactPlus, p);
    ASSERT_NE(m, nullptr);
    QuonRandom copy = bench.Random();
    EXPECT_TRUE(bench.Execute(kWheelContactPlus, m));
    ASSERT_EQ(bench.Spawned(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const Vector4 v = bench.VectorAt(kVelocityStream, i);
        // Zero angles make the sine exactly 0, so x and z are exact, while y is 2 x 2.5 = 5 within
        // the error of the fast cosine.
        EXPECT_EQ(v.x, 0.0f) << i;
        EXPECT_NEAR(v.y, 5.0f, 5e-3f) << i;
        EXPECT_EQ(v.z, 0.0f) << i;
        // No ellipsoid: the drop start only (the fourth lane also takes the base rate's share).
        const Vector4 at = bench.VectorAt(kPositionStream, i);
        EXPECT_EQ(at.x, 0.0f) << i;
        EXPECT_EQ(at.y, 0.0f) << i;
        EXPECT_EQ(at.z, -0.75f) << i;
        ExpectLanesNear(bench.VectorAt(kVectorStream, i), carried, 0.0f, "carried");
        // The values drawn don't matter here, only that the copy advances as far as the emitter
        // did.
        copy.Draw();
        copy.Draw();
        copy.Draw();
    }
    EXPECT_EQ(std::memcmp(&copy, &bench.Random(), sizeof copy), 0) << "three draws a particle";
}

TEST_F(QuonEmitterTest, WheelContactPlusEllipsoidAndCone)
{
    bench.SetSwitch(true);
    SetContact(bench, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f);
    Block p = ContactPlusBlock();
    // The 99 in the fourth lane must be thrown away: the expected offset uses the base rate of 30
    // there. The angles give a ring from 20 to 60 degrees.
    p.V4(96, {1.0f, 2.0f, 3.0f, 99.0f}).F32(68, 20.0f).F32(72, 30.0f).F32(76, 20.0f).F32(80, 30.0f);
    p.F32(60, 1.0f).F32(64, 3.0f);
    uint8_t* m = bench.Create(kWheelContactPlus, p);
    ASSERT_NE(m, nullptr);
    QuonRandom copy = bench.Random();
    EXPECT_TRUE(bench.Execute(kWheelContactPlus, m));
    ASSERT_EQ(bench.Spawned(), 1u);
    const Vector4 r0{copy.output[0], copy.output[1], copy.output[2], copy.output[3]};
    copy.Draw();
    const float r1 = copy.output[0];
    copy.Draw();
    const float r2 = copy.output[0];
    const Vector4 u = QuonRandomUnitVector(r1, r2);
    ExpectLanesNear(bench.VectorAt(kPositionStream, 0),
                    {u.x * r0.w, 2 * u.y * r0.w, 3 * u.z * r0.w, 30 * u.w * r0.w}, 1e-5f,
                    "ellipsoid, base rate in w");
    // The change around the ring is 0 because both pairs of angles are equal, so psi depends on
    // the second output alone.
    const double phi = r0.x - 0.5, psi = 20.0 / 360 + r0.y * 40.0 / 360;
    const double speed = 1.0 + 2.0 * r0.z;
    ExpectLanesNear(bench.VectorAt(kVelocityStream, 0),
                    {float(std::cos(kEmitTestTwoPi * phi) * std::sin(kEmitTestTwoPi * psi) * speed),
                     float(std::cos(kEmitTestTwoPi * psi) * speed),
                     float(std::sin(kEmitTestTwoPi * phi) * std::sin(kEmitTestTwoPi * psi) * speed),
                     float(std::sin(kEmitTestTwoPi * phi) * std::sin(kEmitTestTwoPi * psi) * speed)},
                    1e-2f, "cone");
}

TEST_F(QuonEmitterTest, CreateRefusesWhatIsNotThere)
{
    struct Case
    {
        const char* name;
        uint32_t module;
        Block block;
    };
    Block coneSlot = ConeBlock();
    // There are nine bindings, 0 to 8.
    coneSlot.U8(79, 9);
    Block coneHandle = ConeBlock();
    // The first offset past the effect values, so not even a one-byte switch fits.
    coneHandle.U32(88, kEffectValueBytes);
    Block coneRandom = ConeBlock();
    // Inside the values but off the 16-byte boundary the random block needs.
    coneRandom.U32(100, kRandomAt + 4);
    Block nullMissing(4);
    nullMissing.U32(0, 0xFFFFFFFFu);
    Block trailIndex = TrailBlock({0, 0, 0, 0}, 1.0f);
    // The table has 16 floats, so 15 is the last index.
    trailIndex.U8(57, 16);
    Block wheelList = WheelContactsBlock(1.0f);
    // The start still lies in the area; the end is what overruns.
    wheelList.U32(0, kContactListAt + 16);
    Block plusIndex = ContactPlusBlock();
    plusIndex.U8(112, 16);
    Block trailSwitch = TrailBlock({0, 0, 0, 0}, 1.0f);
    trailSwitch.U32(24, kEffectValueBytes);
    Block shortCone = ConeBlock();
    // One byte short, which cuts into the last word.
    shortCone.bytes.resize(111);
    Block shortPlus = ContactPlusBlock();
    shortPlus.bytes.resize(115);
    const Case cases[] = {{"a bindings slot past the nine", kConePlus, coneSlot},
                          {"an effect value past the area", kConePlus, coneHandle},
                          {"a random block off its alignment", kConePlus, coneRandom},
                          {"no such value", kNull, nullMissing},
                          {"a table index past the set", kTrail, trailIndex},
                          {"a switch just past the values", kTrail, trailSwitch},
                          {"a list that runs past the area", kWheelContacts, wheelList},
                          {"a count index past the set", kWheelContactPlus, plusIndex},
                          {"a cut cone block", kConePlus, shortCone},
                          {"a cut wheel block", kWheelContactPlus, shortPlus}};
    for (const Case& c : cases)
        EXPECT_EQ(bench.Create(c.module, c.block), nullptr) << c.name;
    Block lastSlot = ConeBlock();
    lastSlot.U8(79, 8);
    // Accepting the last valid slot shows that the bound isn't one too strict.
    EXPECT_NE(bench.Create(kConePlus, lastSlot), nullptr) << "slot 8 is the last binding";
    Block lastIndex = TrailBlock({0, 0, 0, 0}, 1.0f);
    lastIndex.U8(57, 15);
    EXPECT_NE(bench.Create(kTrail, lastIndex), nullptr) << "the set's last float";
}

TEST_F(QuonEmitterTest, CreateReturnsNullWhenTheMemoryIsFull)
{
    // The null emitter is left out, since its four bytes would fit the small arena.
    const Block blocks[] = {ConeBlock(), TrailBlock({0, 0, 0, 0}, 1.0f), WheelContactsBlock(1.0f),
                            ContactPlusBlock()};
    const uint32_t modules[] = {kConePlus, kTrail, kWheelContacts, kWheelContactPlus};
    for (int i = 0; i < 4; ++i)
    {
        alignas(16) uint8_t small[64];
        LinearArena arena;
        // Only 16 of the 64 bytes are handed over, while the smallest of these instances takes 60.
        arena.Init(small, 16);
        // Called through the table rather than the bench so the test can pass its own arena.
        EXPECT_EQ(QuonModuleTable[modules[i]].create(&arena, blocks[i].bytes.data(), blocks[i].Size(),
                                                     bench.Creation()),
                  nullptr)
            << modules[i];
    }
}

TEST_F(QuonEmitterTest, StreamsThatLeaveTheBlockAreNotWritten)
{
    bench.SetSwitch(true);
    Block p = ConeBlock();
    p.U32(24, 8).U32(108, 2048 - 16 * 7); // room for seven velocities
    uint8_t* m = bench.Create(kConePlus, p);
    ASSERT_NE(m, nullptr);
    // A copy of the whole particle memory, to show that the later blocks stay as they were.
    const std::vector<uint8_t> before(bench.memory, bench.memory + sizeof bench.memory);
    EXPECT_TRUE(bench.Execute(kConePlus, m));
    // The particles exist even though FillCone turned back: the spawn comes first and the stream
    // check after it. The position stream does fit, but it is skipped along with the velocities.
    EXPECT_EQ(bench.Spawned(), 8u);
    // The grant's particles are counted but their streams are left alone.
    for (uint32_t i = 0; i < 8; ++i)
        ExpectLanesNear(bench.VectorAt(kPositionStream, i), {0, 0, 0, 0}, 0.0f, "untouched");
    EXPECT_EQ(std::memcmp(before.data() + kQuonChunkBytes, bench.memory + kQuonChunkBytes,
                          (ModuleBench::kChunks - 1) * kQuonChunkBytes),
              0)
        << "nothing past the first block";
}

TEST_F(QuonEmitterTest, AStreamEndingWithTheBlockIsWritten)
{
    bench.SetSwitch(true);
    SetContact(bench, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f);
    const Vector4 carried{4, 3, 2, 1};
    std::memcpy(bench.Value(kValue48At + 32), &carried, 16);
    Block p = ContactPlusBlock();
    // Three vectors take 48 bytes and end exactly at 2048, the opposite side of the bound tested
    // above.
    p.U32(40, 2048 - 16 * 3);
    bench.Table()[1] = 3.0f; // 30 a second x 3 x 1/30 + 0.9999: three particles, the last at the block's end
    uint8_t* m = bench.Create(kWheelContactPlus, p);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(bench.Execute(kWheelContactPlus, m));
    ASSERT_EQ(bench.Spawned(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        ExpectLanesNear(bench.VectorAt(2048 - 16 * 3, i), carried, 0.0f, "carried");
}

// The expected pattern of 1, 0, 1, 0 comes from adding 0.5 a frame: 1.4999 emits one, 0.9999 none,
// and 1.4999 one again.
TEST_F(QuonEmitterTest, WheelContactPlusRateGrowsWithTheContactsSpeed)
{
    struct Case
    {
        const char* name;
        Vector4 position, velocity, g;
        float rate;
        std::vector<uint32_t> spawned;
    };
    // dt = 1/30 and no base rate: s x rate / 30 a frame on top of 0.9999.
    const Case cases[] = {
        {"speed 3 at rate 5", {0, 0, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 0}, 5.0f, {1, 0, 1, 0}},
        // k = P.w x V.w = 2, kG = (0, 4, 0): s = |V - kG| = 5.
        {"the slip against k G", {0, 0, 0, 1}, {3, 0, 0, 2}, {0, 2, 0, 0}, 6.0f, {1, 1, 1, 1}},
        // kG = (1, 0, 0) along V: |V - kG| = 2 is the smaller, s = |V| = 3.
        {"the speed when it is larger", {0, 0, 0, 1}, {3, 0, 0, 2}, {0.5f, 0, 0, 0}, 10.0f, {1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        ModuleBench b;
        b.SetSwitch(true);
        SetContact(b, c.position, c.velocity, 0.0f);
        // Sets the direction, which this emitter takes from a separate value and not from the
        // contact record.
        std::memcpy(b.Value(kValue48At + 32), &c.g, 16);
        Block p = ContactPlusBlock();
        // Without a base rate, each particle is due to speed or slip.
        p.F32(56, 0.0f).F32(52, c.rate);
        uint8_t* m = b.Create(kWheelContactPlus, p);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(RunEmitFrames(b, kWheelContactPlus, m, int(c.spawned.size())).spawned, c.spawned) << c.name;
    }
}

TEST_F(QuonEmitterTest, InstancesTakeTheirSizeAndAlignment)
{
    struct Case
    {
        uint32_t module;
        Block block;
        uint32_t bytes;
        uint32_t alignment;
    };
    Block null(4);
    null.U32(0, kSwitchAt);
    const Case cases[] = {{kNull, null, 4, 4},
                          {kTrail, TrailBlock({0, 0, 0, 0}, 1.0f), 80, 16},
                          {kWheelContacts, WheelContactsBlock(1.0f), 60, 4}};
    for (const Case& c : cases)
    {
        alignas(16) uint8_t memory[256];
        LinearArena arena;
        // The arena starts 4 bytes past a 16-byte boundary, so the trail instance has to be moved
        // up to line up, while the two with alignment 4 can start at once.
        arena.Init(memory + 4, 200);
        uint8_t* instance =
            QuonModuleTable[c.module].create(&arena, c.block.bytes.data(), c.block.Size(), bench.Creation());
        ASSERT_NE(instance, nullptr) << c.module;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % c.alignment, 0u) << c.module;
        // Measured from the instance, not from the arena's start, so padding before it isn't
        // counted.
        EXPECT_EQ(static_cast<uint8_t*>(arena.GetCursor()) - instance, ptrdiff_t(c.bytes)) << c.module;
    }
}
} // namespace quon_emitters_tests
