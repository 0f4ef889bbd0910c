#include "effects/quon_initialisers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/quon_module_test_support.h"
#include "effects/quon_sincos.h"

namespace quon_initialisers_tests
{
using namespace quon_module_test;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t k2dRotation = 5, k3dRotation = 6, kAgeAndLifetime = 7, kLight = 8, kLightLocalSpace = 9,
                   kBakedLighting = 10, kCollisionRadius = 11, kColourBasedOnIntensity = 12, kIntensity = 13,
                   kRadius = 14, kPosOffset = 15, kToWorldSpace = 16, kToWorldSpaceLocal = 17,
                   kVelocityInheritance = 18;
constexpr double kInitTestTwoPi = 6.283185307179586;

class QuonInitialiserTest : public testing::Test
{
protected:
    void SetUp() override { ResetQuonModuleTable(); }
    void TearDown() override { ResetQuonModuleTable(); }
    // Distinct, irregular positions, velocities and ages for slots 0 to 7.
    void FillParticles()
    {
        for (uint32_t i = 0; i < kPerBlock; ++i)
        {
            const float f = float(i);
            bench.SetVector(kPositionStream, i, {0.5f + f, -1.25f * f, 2.0f - 0.5f * f, 1.0f});
            bench.SetVector(kVelocityStream, i, {3.0f - f, 0.75f * f, 1.5f + 0.25f * f, 0.5f});
            bench.SetFloat(kAgeStream, i, 0.01f * float(i + 1));
        }
    }
    // The positions and velocities of every slot, before a module runs.
    void Snapshot(std::vector<Vector4>* positions, std::vector<Vector4>* velocities)
    {
        for (uint32_t i = 0; i < kPerBlock; ++i)
        {
            positions->push_back(bench.VectorAt(kPositionStream, i));
            velocities->push_back(bench.VectorAt(kVelocityStream, i));
        }
    }
    ModuleBench bench;
};

float InitLane(const Vector4& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}
void ExpectVectorNear(const Vector4& actual, const Vector4& expected, float tolerance, const char* what,
                      uint32_t slot)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(InitLane(actual, i), InitLane(expected, i), tolerance)
            << what << " slot " << slot << " lane " << i;
}
void ExpectSameRandom(const QuonRandom& expected, const QuonRandom& actual, const char* what)
{
    EXPECT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0) << what;
}
Vector4 Add4(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
Vector4 Scale4(const Vector4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}

Block AgeBlock(float low, float high, uint8_t index)
{
    Block b(29);
    b.U32(0, kRandomAt).U32(4, kSimAt).U32(8, kTableAt).U32(12, kAgeStream).U32(16, kInverseStream);
    b.F32(20, low).F32(24, high).U8(28, index);
    return b;
}
} // namespace

TEST_F(QuonInitialiserTest, AgeAndLifetime)
{
    struct Case
    {
        const char* name;
        float low, high, scale, dt;
    };
    const Case cases[] = {{"2 s scaled by 0.5", 2.0f, 2.0f, 0.5f, 1.0f / 30.0f},
                          {"a paused game", 1.0f, 3.0f, 1.0f, 0.0f},
                          {"a range", 0.5f, 4.0f, 2.0f, 0.05f}};
    for (const Case& c : cases)
    {
        ModuleBench b;
        b.Table()[4] = c.scale;
        b.Sim().delta = c.dt;
        uint8_t* m = b.Create(kAgeAndLifetime, AgeBlock(c.low, c.high, 4));
        ASSERT_NE(m, nullptr) << c.name;
        QuonRandom copy = b.Random();
        EXPECT_TRUE(b.Initialise(kAgeAndLifetime, m, 2, 5));
        for (uint32_t i = 2; i < 7; ++i)
        {
            const float lifetime = c.low * c.scale + copy.previous[0] * (c.high - c.low) * c.scale;
            copy.Draw();
            const float later = copy.output[0];
            copy.Draw();
            EXPECT_NEAR(b.FloatAt(kInverseStream, i), 1.0f / lifetime, 1e-5f) << c.name << " " << i;
            EXPECT_FLOAT_EQ(b.FloatAt(kAgeStream, i), later * c.dt) << c.name << " " << i;
            EXPECT_GE(b.FloatAt(kAgeStream, i), 0.0f);
            EXPECT_LT(b.FloatAt(kAgeStream, i), c.dt == 0.0f ? 1e-30f : c.dt);
        }
        ExpectSameRandom(copy, b.Random(), "two draws a particle");
        EXPECT_EQ(b.FloatAt(kAgeStream, 1), 0.0f) << "outside the range";
        EXPECT_EQ(b.FloatAt(kAgeStream, 7), 0.0f) << "outside the range";
    }
    // Lifetime 2 with scale 0.5: exactly 1 s.
    ModuleBench b;
    b.Table()[4] = 0.5f;
    uint8_t* m = b.Create(kAgeAndLifetime, AgeBlock(2.0f, 2.0f, 4));
    ASSERT_NE(m, nullptr);
    b.Initialise(kAgeAndLifetime, m, 0, 3);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(b.FloatAt(kInverseStream, i), 1.0f) << i;
}

TEST_F(QuonInitialiserTest, ALifetimeOfNothingGetsTheShortestInsteadOfAnInfiniteInverse)
{
    for (float low : {0.0f, -1.0f, NAN})
    {
        ModuleBench b;
        uint8_t* m = b.Create(kAgeAndLifetime, AgeBlock(low, low, 0));
        ASSERT_NE(m, nullptr);
        b.Initialise(kAgeAndLifetime, m, 0, 2);
        EXPECT_FLOAT_EQ(b.FloatAt(kInverseStream, 0), 10000.0f) << low;
        EXPECT_FLOAT_EQ(b.FloatAt(kInverseStream, 1), 10000.0f) << low;
    }
}

TEST_F(QuonInitialiserTest, RadiusFromTheScaledRangeOneDrawEach)
{
    Block p(21);
    p.U32(0, kTableAt).U32(4, kRandomAt).U32(8, kFloatStream).F32(12, 0.5f).F32(16, 2.5f).U8(20, 7);
    bench.Table()[7] = 3.0f;
    uint8_t* m = bench.Create(kRadius, p);
    ASSERT_NE(m, nullptr);
    QuonRandom copy = bench.Random();
    bench.Initialise(kRadius, m, 1, 6);
    for (uint32_t i = 1; i < 7; ++i)
    {
        EXPECT_FLOAT_EQ(bench.FloatAt(kFloatStream, i), 1.5f + copy.output[0] * 6.0f) << i;
        copy.Draw();
    }
    ExpectSameRandom(copy, bench.Random(), "one draw a particle");
}

TEST_F(QuonInitialiserTest, CollisionRadiusWalksItsSixteenEntriesFromTheSerial)
{
    Block p(20);
    p.U32(0, kSecondFloatStream);
    const uint8_t table[16] = {255, 0, 1, 2, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 128, 200};
    for (uint32_t i = 0; i < 16; ++i)
        p.U8(4 + i, table[i]);
    uint8_t* m = bench.Create(kCollisionRadius, p);
    ASSERT_NE(m, nullptr);
    const QuonRandom before = bench.Random();
    bench.context.serial = 13;
    // Slots 0 to 19 would leave the block of eight; the stream has room for them.
    bench.Initialise(kCollisionRadius, m, 0, 20);
    // (serial + k) mod 16: 13, 14, 15, 0, 1, ...
    const float expected[20] = {0.01f + 100 * 0.003882353f,
                                0.01f + 128 * 0.003882353f,
                                0.01f + 200 * 0.003882353f,
                                1.0f,
                                0.01f,
                                0.01f + 1 * 0.003882353f,
                                0.01f + 2 * 0.003882353f,
                                0.01f + 10 * 0.003882353f,
                                0.01f + 20 * 0.003882353f,
                                0.01f + 30 * 0.003882353f,
                                0.01f + 40 * 0.003882353f,
                                0.01f + 50 * 0.003882353f,
                                0.01f + 60 * 0.003882353f,
                                0.01f + 70 * 0.003882353f,
                                0.01f + 80 * 0.003882353f,
                                0.01f + 90 * 0.003882353f,
                                0.01f + 100 * 0.003882353f,
                                0.01f + 128 * 0.003882353f,
                                0.01f + 200 * 0.003882353f,
                                1.0f};
    for (uint32_t k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ(bench.FloatAt(kSecondFloatStream, k), expected[k]) << k;
    ExpectSameRandom(before, bench.Random(), "no draw");
    EXPECT_EQ(bench.context.serial, 13u) << "the serial is not advanced";
}

TEST_F(QuonInitialiserTest, TwoDimensionalRotationFromOneDraw)
{
    for (float h : {0.0f, 0.3f})
    {
        ModuleBench b;
        Block p(24);
        p.U32(0, kRandomAt)
            .U32(4, kFloatStream)
            .U32(8, kSecondFloatStream)
            .F32(12, -0.25f)
            .F32(16, 0.75f)
            .F32(20, h);
        uint8_t* m = b.Create(k2dRotation, p);
        ASSERT_NE(m, nullptr);
        QuonRandom copy = b.Random();
        b.Initialise(k2dRotation, m, 0, 5);
        for (uint32_t i = 0; i < 5; ++i)
        {
            EXPECT_FLOAT_EQ(b.FloatAt(kFloatStream, i), -0.25f + copy.output[1] * 1.0f) << i;
            EXPECT_FLOAT_EQ(b.FloatAt(kSecondFloatStream, i), copy.output[0] * 2.0f * h - h) << i;
            if (h == 0.0f)
            {
                EXPECT_EQ(b.FloatAt(kSecondFloatStream, i), 0.0f) << i;
            }
            copy.Draw();
        }
        ExpectSameRandom(copy, b.Random(), "one draw a particle");
    }
}

TEST_F(QuonInitialiserTest, ThreeDimensionalRotationIdentityAndARandomSpinAxis)
{
    Block p(20);
    p.U32(0, kRandomAt).U32(4, kPositionStream).U32(8, kVelocityStream).U32(12, kVectorStream).F32(16, 0.5f);
    for (uint32_t i = 0; i < kPerBlock; ++i)
        bench.SetVector(kVectorStream, i, {3.0f, -7.0f, 11.0f, 2.0f});
    uint8_t* m = bench.Create(k3dRotation, p);
    ASSERT_NE(m, nullptr);
    QuonRandom copy = bench.Random();
    bench.Initialise(k3dRotation, m, 3, 4);
    for (uint32_t i = 3; i < 7; ++i)
    {
        ExpectVectorNear(bench.VectorAt(kPositionStream, i), {0, 0, 0, 1}, 0.0f, "identity", i);
        const float r0 = copy.output[0];
        copy.Draw();
        const float r1 = copy.output[0];
        copy.Draw();
        const Vector4 w = bench.VectorAt(kVelocityStream, i);
        EXPECT_NEAR(std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z), kInitTestTwoPi * 0.5, 1e-4) << i;
        const double theta = kInitTestTwoPi * r0, z = 2.0 * r1 - 1.0, s = std::sqrt(1.0 - z * z);
        ExpectVectorNear(w,
                         {float(std::sin(theta) * s * kInitTestTwoPi * 0.5),
                          float(std::cos(theta) * s * kInitTestTwoPi * 0.5), float(z * kInitTestTwoPi * 0.5),
                          float(std::sin(theta) * s * kInitTestTwoPi * 0.5)},
                         1e-4f, "spin", i);
    }
    ExpectSameRandom(copy, bench.Random(), "two draws a particle");
}

TEST_F(QuonInitialiserTest, ConstantsAndEffectValues)
{
    const float intensity = 0.625f;
    std::memcpy(bench.Value(kIntensityAt), &intensity, 4);
    const Vector4 baked{0.25f, 0.5f, 0.75f, 2.0f};
    std::memcpy(bench.Value(kValue48At + 32), &baked, 16);
    Block pi(8), pc(4), pb(8);
    pi.U32(0, kIntensityAt).U32(4, kFloatStream);
    pc.U32(0, kSecondFloatStream);
    pb.U32(0, kValue48At).U32(4, kVectorStream);
    uint8_t* mi = bench.Create(kIntensity, pi);
    uint8_t* mc = bench.Create(kColourBasedOnIntensity, pc);
    uint8_t* mb = bench.Create(kBakedLighting, pb);
    ASSERT_NE(mi, nullptr);
    ASSERT_NE(mc, nullptr);
    ASSERT_NE(mb, nullptr);
    const QuonRandom before = bench.Random();
    EXPECT_TRUE(bench.Initialise(kIntensity, mi, 2, 3));
    EXPECT_TRUE(bench.Initialise(kColourBasedOnIntensity, mc, 2, 3));
    EXPECT_TRUE(bench.Initialise(kBakedLighting, mb, 2, 3));
    for (uint32_t i = 0; i < kPerBlock; ++i)
    {
        const bool in = i >= 2 && i < 5;
        EXPECT_EQ(bench.FloatAt(kFloatStream, i), in ? 0.625f : 0.0f) << i;
        EXPECT_EQ(bench.FloatAt(kSecondFloatStream, i), in ? 1.0f : 0.0f) << i;
        ExpectVectorNear(bench.VectorAt(kVectorStream, i), in ? baked : Vector4{0, 0, 0, 0}, 0.0f, "baked",
                         i);
    }
    ExpectSameRandom(before, bench.Random(), "no draws");
}

namespace
{
Block OffsetBlock(const Vector4& b, const Vector4& s)
{
    Block p(52);
    p.V4(0, b).V4(16, s).U8(32, 2).U8(33, 5).U8(34, 9).U32(36, kTableAt);
    p.U32(40, kPositionStream).U32(44, kVelocityStream).U32(48, kAgeStream);
    return p;
}
} // namespace

TEST_F(QuonInitialiserTest, PosOffsetAddsTheOffsetThenTheAgesTravel)
{
    FillParticles();
    bench.Table()[2] = 2.0f;
    bench.Table()[5] = -3.0f;
    bench.Table()[9] = 0.5f;
    uint8_t* m = bench.Create(kPosOffset, OffsetBlock({1, 2, 3, 4}, {0.5f, 0.25f, 2.0f, 10.0f}));
    ASSERT_NE(m, nullptr);
    std::vector<Vector4> p0, v0;
    Snapshot(&p0, &v0);
    bench.Initialise(kPosOffset, m, 1, 6);
    // o = (1 + 0.5 x 2, 2 + 0.25 x -3, 3 + 2 x 0.5, 4 + 10 x 2): the fourth lane reuses ix.
    const Vector4 o{2.0f, 1.25f, 4.0f, 24.0f};
    for (uint32_t i = 0; i < kPerBlock; ++i)
    {
        const bool in = i >= 1 && i < 7;
        const Vector4 expected =
            in ? Add4(Add4(p0[i], o), Scale4(v0[i], bench.FloatAt(kAgeStream, i))) : p0[i];
        ExpectVectorNear(bench.VectorAt(kPositionStream, i), expected, 1e-6f, "position", i);
        ExpectVectorNear(bench.VectorAt(kVelocityStream, i), v0[i], 0.0f, "velocity unchanged", i);
    }
    // s = 0 adds b whatever the table holds; an age of 0 leaves the velocity out.
    ModuleBench b;
    b.Table()[2] = 1e6f;
    b.SetVector(kPositionStream, 0, {1, 1, 1, 1});
    b.SetVector(kVelocityStream, 0, {100, 100, 100, 100});
    uint8_t* plain = b.Create(kPosOffset, OffsetBlock({0.5f, -0.5f, 2.0f, 0.0f}, {0, 0, 0, 0}));
    ASSERT_NE(plain, nullptr);
    b.Initialise(kPosOffset, plain, 0, 1);
    ExpectVectorNear(b.VectorAt(kPositionStream, 0), {1.5f, 0.5f, 3.0f, 1.0f}, 0.0f, "b only", 0);
}

namespace
{
Block WorldBlock()
{
    Block p(20);
    p.U32(0, kTransformAt)
        .U32(4, kVelocityAt)
        .U32(8, kAgeStream)
        .U32(12, kPositionStream)
        .U32(16, kVelocityStream);
    return p;
}
Block LocalWorldBlock(const Vector4& q, const Vector4& t0, const Vector4& ts)
{
    Block p(76);
    p.V4(0, q).V4(16, t0).V4(32, ts).U8(48, 1).U8(49, 2).U8(50, 3).U32(52, kTableAt);
    p.U32(56, kTransformAt)
        .U32(60, kVelocityAt)
        .U32(64, kAgeStream)
        .U32(68, kPositionStream)
        .U32(72, kVelocityStream);
    return p;
}
// A rotation of 30 degrees about y, scaled by 2, and a translation.
void SetTurnedTransform(ModuleBench& b)
{
    const float c = 0.8660254f * 2.0f, s = 0.5f * 2.0f;
    b.SetTransform({c, 0, -s, 0}, {0, 2, 0, 0}, {s, 0, c, 0}, {10, -4, 2.5f, 1});
}
Vector4 Through(const Vector4 rows[4], const Vector4& p, bool point)
{
    Vector4 out = Add4(Add4(Scale4(rows[0], p.x), Scale4(rows[1], p.y)), Scale4(rows[2], p.z));
    return point ? Add4(out, rows[3]) : out;
}
} // namespace

TEST_F(QuonInitialiserTest, PosVelToWorldSpace)
{
    FillParticles();
    SetTurnedTransform(bench);
    const Vector4 inherited{1.0f, -0.5f, 2.0f, 0.0f};
    bench.SetEffectVector(kVelocityAt, inherited);
    // Slot 7: at the local origin, moving with the effect in world space.
    bench.SetVector(kPositionStream, 7, {0, 0, 0, 0});
    const float c = 0.8660254f * 2.0f, s = 0.5f * 2.0f;
    const Vector4 rows[4] = {{c, 0, -s, 0}, {0, 2, 0, 0}, {s, 0, c, 0}, {10, -4, 2.5f, 1}};
    // The local velocity that turns into V: M^-1 V (rows orthogonal, each of length 2).
    const Vector4 local{(c * inherited.x - s * inherited.z) / 4.0f, 2.0f * inherited.y / 4.0f,
                        (s * inherited.x + c * inherited.z) / 4.0f, 0.0f};
    bench.SetVector(kVelocityStream, 7, local);
    std::vector<Vector4> p0, v0;
    Snapshot(&p0, &v0);
    uint8_t* m = bench.Create(kToWorldSpace, WorldBlock());
    ASSERT_NE(m, nullptr);
    bench.Initialise(kToWorldSpace, m, 0, 8);
    for (uint32_t i = 0; i < kPerBlock; ++i)
    {
        const Vector4 v = Through(rows, v0[i], false);
        const float a = bench.FloatAt(kAgeStream, i);
        const Vector4 p = Add4(Through(rows, p0[i], true), Scale4(Add4(v, Scale4(inherited, -1.0f)), a));
        ExpectVectorNear(bench.VectorAt(kVelocityStream, i), v, 1e-5f, "velocity", i);
        ExpectVectorNear(bench.VectorAt(kPositionStream, i), p, 1e-5f, "position", i);
    }
    ExpectVectorNear(bench.VectorAt(kPositionStream, 7), rows[3], 1e-5f, "on the transform's position", 7);
}

TEST_F(QuonInitialiserTest, UnitAxesMoveByTheTranslationAndTheAge)
{
    FillParticles();
    bench.SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, -2, 7, 0});
    std::vector<Vector4> p0, v0;
    Snapshot(&p0, &v0);
    uint8_t* m = bench.Create(kToWorldSpace, WorldBlock());
    ASSERT_NE(m, nullptr);
    bench.Initialise(kToWorldSpace, m, 2, 3);
    for (uint32_t i = 0; i < kPerBlock; ++i)
    {
        const bool in = i >= 2 && i < 5;
        const float a = bench.FloatAt(kAgeStream, i);
        const Vector4 v{v0[i].x, v0[i].y, v0[i].z, 0.0f};
        ExpectVectorNear(bench.VectorAt(kVelocityStream, i), in ? v : v0[i], 0.0f, "velocity", i);
        const Vector4 p = Add4(Add4(Vector4{p0[i].x, p0[i].y, p0[i].z, 0.0f}, {3, -2, 7, 0}), Scale4(v, a));
        ExpectVectorNear(bench.VectorAt(kPositionStream, i), in ? p : p0[i], 1e-6f, "position", i);
    }
}

TEST_F(QuonInitialiserTest, LocalTransformOfNothingIsTheWorldSpaceModule)
{
    const Vector4 inherited{1.0f, -0.5f, 2.0f, 0.25f};
    ModuleBench a, b;
    for (ModuleBench* x : {&a, &b})
    {
        for (uint32_t i = 0; i < kPerBlock; ++i)
        {
            const float f = float(i);
            x->SetVector(kPositionStream, i, {0.5f + f, -1.25f * f, 2.0f - 0.5f * f, 1.0f});
            x->SetVector(kVelocityStream, i, {3.0f - f, 0.75f * f, 1.5f + 0.25f * f, 0.5f});
            x->SetFloat(kAgeStream, i, 0.013f * float(i + 1));
        }
        SetTurnedTransform(*x);
        x->SetEffectVector(kVelocityAt, inherited);
        x->Table()[1] = 5.0f;
    }
    uint8_t* plain = a.Create(kToWorldSpace, WorldBlock());
    uint8_t* local = b.Create(kToWorldSpaceLocal, LocalWorldBlock({0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(local, nullptr);
    a.Initialise(kToWorldSpace, plain, 0, 8);
    b.Initialise(kToWorldSpaceLocal, local, 0, 8);
    for (uint32_t i = 0; i < kPerBlock; ++i)
    {
        ExpectVectorNear(b.VectorAt(kPositionStream, i), a.VectorAt(kPositionStream, i), 0.0f, "position", i);
        ExpectVectorNear(b.VectorAt(kVelocityStream, i), a.VectorAt(kVelocityStream, i), 0.0f, "velocity", i);
    }
}

TEST_F(QuonInitialiserTest, LocalTransformTurnsAndShiftsBeforeTheEffectTransform)
{
    FillParticles();
    SetTurnedTransform(bench);
    const Vector4 inherited{0.5f, 0.0f, -1.0f, 0.0f};
    bench.SetEffectVector(kVelocityAt, inherited);
    bench.Table()[1] = 2.0f;
    bench.Table()[2] = -1.0f;
    bench.Table()[3] = 4.0f;
    // A quarter turn about z: x goes to y, y to -x.
    const float h = 0.70710678f;
    uint8_t* m =
        bench.Create(kToWorldSpaceLocal, LocalWorldBlock({0, 0, h, h}, {1, 2, 3, 9}, {0.5f, 1.0f, 0.25f, 9}));
    ASSERT_NE(m, nullptr);
    std::vector<Vector4> p0, v0;
    Snapshot(&p0, &v0);
    bench.Initialise(kToWorldSpaceLocal, m, 0, 8);
    const float c = 0.8660254f * 2.0f, s = 0.5f * 2.0f;
    const Vector4 rows[4] = {{c, 0, -s, 0}, {0, 2, 0, 0}, {s, 0, c, 0}, {10, -4, 2.5f, 1}};
    // t = (1 + 0.5 x 2, 2 + 1 x -1, 3 + 0.25 x 4) = (2, 1, 4).
    const Vector4 origin = Through(rows, {2, 1, 4, 0}, true);
    for (uint32_t i = 0; i < kPerBlock; ++i)
    {
        const Vector4 turnedV{-v0[i].y, v0[i].x, v0[i].z, 0.0f};
        const Vector4 turnedP{-p0[i].y, p0[i].x, p0[i].z, 0.0f};
        const Vector4 v = Through(rows, turnedV, false);
        const Vector4 p = Add4(Add4(Through(rows, turnedP, false), origin),
                               Scale4(Add4(v, Scale4(inherited, -1.0f)), bench.FloatAt(kAgeStream, i)));
        ExpectVectorNear(bench.VectorAt(kVelocityStream, i), v, 1e-4f, "velocity", i);
        ExpectVectorNear(bench.VectorAt(kPositionStream, i), p, 1e-4f, "position", i);
    }
}

TEST_F(QuonInitialiserTest, VelocityInheritance)
{
    struct Case
    {
        const char* name;
        float low, high, scale;
    };
    const Case cases[] = {
        {"all of it", 1.0f, 1.0f, 1.0f}, {"none of it", 0.0f, 0.0f, 1.0f}, {"a share", 0.25f, 0.75f, 2.0f}};
    const Vector4 inherited{2.0f, -1.0f, 0.5f, 3.0f};
    for (const Case& c : cases)
    {
        ModuleBench b;
        for (uint32_t i = 0; i < kPerBlock; ++i)
        {
            b.SetVector(kPositionStream, i, {float(i), 1.0f, -2.0f, 0.5f});
            b.SetVector(kVelocityStream, i, {0.5f, float(i), 1.0f, 0.0f});
            b.SetFloat(kAgeStream, i, 0.02f * float(i));
        }
        b.SetEffectVector(kVelocityAt, inherited);
        b.Table()[11] = c.scale;
        Block p(40);
        p.U32(0, kVelocityAt).U32(4, kTableAt).U32(8, kRandomAt).U32(12, kAgeStream).U32(16, kPositionStream);
        p.U32(20, kVelocityStream).U32(24, 11).F32(32, c.low).F32(36, c.high);
        uint8_t* m = b.Create(kVelocityInheritance, p);
        ASSERT_NE(m, nullptr) << c.name;
        QuonRandom copy = b.Random();
        b.Initialise(kVelocityInheritance, m, 0, kPerBlock);
        for (uint32_t i = 0; i < kPerBlock; ++i)
        {
            const float k = c.low * c.scale + copy.output[0] * (c.high - c.low) * c.scale;
            copy.Draw();
            const Vector4 d = Scale4(inherited, k);
            const float a = 0.02f * float(i);
            ExpectVectorNear(b.VectorAt(kVelocityStream, i), Add4({0.5f, float(i), 1.0f, 0.0f}, d), 1e-6f,
                             c.name, i);
            ExpectVectorNear(b.VectorAt(kPositionStream, i),
                             Add4({float(i), 1.0f, -2.0f, 0.5f}, Scale4(d, a)), 1e-6f, c.name, i);
        }
        ExpectSameRandom(copy, b.Random(), "one draw a particle, also for none");
    }
}

namespace
{
Block LightBlock(uint8_t slot)
{
    Block p(92);
    // Colour (1, 0.5, 0.25), attenuation 0.5, a flat intensity of 2 over keys 0 to 1.
    p.F32(0, 1.0f).F32(4, 0.5f).F32(8, 0.25f).F32(12, 0.5f);
    for (uint32_t i = 0; i < 5; ++i)
        p.F32(16 + 4 * i, 2.0f).F32(36 + 4 * i, 0.25f * float(i));
    p.U32(56, kRenderInterfaceAt).U32(60, kBindingsAt).U32(64, kLightManagerAt).U32(68, kPositionStream);
    p.U32(72, kAgeStream).U32(76, kInverseStream).U32(80, kLightStream).U8(84, slot).U32(88, kTransformAt);
    return p;
}
void SetLightParticles(ModuleBench& b)
{
    for (uint32_t i = 0; i < kPerBlock; ++i)
    {
        b.SetVector(kPositionStream, i, {100.0f * float(i), 3.0f, -50.0f * float(i) - 1.0f, 1.0f});
        b.SetFloat(kAgeStream, i, 0.5f);
        b.SetFloat(kInverseStream, i, 1.0f);
    }
}
} // namespace

TEST_F(QuonInitialiserTest, LightsCopyTheTemplateAndSubmitOncePerParticle)
{
    SetLightParticles(bench);
    bench.SetFloat(kAgeStream, 2, 1.0f); // its life is over at spawn
    bench.Bindings().values[6] = 0.5f;
    Block p = LightBlock(6);
    uint8_t* m = bench.Create(kLight, p);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(bench.Initialise(kLight, m, 0, 4));
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint8_t* record = bench.Chunk(1) + kLightStream + 64 * i;
        EXPECT_EQ(std::memcmp(record, p.bytes.data(), 56), 0) << i;
        EXPECT_EQ(record[56], 6) << i;
    }
    // Particle 2 wrote its record but lit nothing.
    ASSERT_EQ(bench.Lights().count, 3u);
    const uint32_t lit[3] = {0, 1, 3};
    for (uint32_t e = 0; e < 3; ++e)
    {
        const LightManager::Entry& entry = bench.Lights().lights[e];
        const Vector4 at = bench.VectorAt(kPositionStream, lit[e]);
        EXPECT_EQ(entry.position.x, at.x) << e;
        EXPECT_EQ(entry.position.z, at.z) << e;
        // Intensity 2 x the binding 0.5: colour (1, 0.5, 0.25), reach sqrt(1 / 0.5).
        EXPECT_FLOAT_EQ(entry.colour.x, 1.0f) << e;
        EXPECT_FLOAT_EQ(entry.colour.y, 0.5f) << e;
        EXPECT_FLOAT_EQ(entry.colour.w, 0.5f) << e;
        EXPECT_FLOAT_EQ(entry.position.w, std::sqrt(2.0f)) << e;
    }
    // A record changed later leaves the template alone.
    bench.Chunk(1)[kLightStream] = 0xAB;
    bench.Initialise(kLight, m, 4, 1);
    EXPECT_EQ(std::memcmp(bench.Chunk(1) + kLightStream + 64 * 4, p.bytes.data(), 56), 0);
}

TEST_F(QuonInitialiserTest, LocalSpaceLightsSubmitTheTransformedPositionOnly)
{
    // With the identity both forms submit the same lights.
    ModuleBench a, b;
    for (ModuleBench* x : {&a, &b})
    {
        SetLightParticles(*x);
        x->SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    }
    uint8_t* world = a.Create(kLight, LightBlock(0));
    uint8_t* local = b.Create(kLightLocalSpace, LightBlock(0));
    ASSERT_NE(world, nullptr);
    ASSERT_NE(local, nullptr);
    a.Initialise(kLight, world, 0, 3);
    b.Initialise(kLightLocalSpace, local, 0, 3);
    ASSERT_EQ(a.Lights().count, 3u);
    EXPECT_EQ(std::memcmp(&a.Lights(), &b.Lights(), sizeof(LightManager)), 0);
    // A moved effect: the light goes where the particle is in the world; the stream stays local.
    ModuleBench c;
    SetLightParticles(c);
    c.SetTransform({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1});
    uint8_t* moved = c.Create(kLightLocalSpace, LightBlock(0));
    ASSERT_NE(moved, nullptr);
    c.Initialise(kLightLocalSpace, moved, 1, 1);
    ASSERT_EQ(c.Lights().count, 1u);
    // (100, 3, -51): x along (0, 1, 0), y along (-1, 0, 0), plus (5, 6, 7).
    EXPECT_FLOAT_EQ(c.Lights().lights[0].position.x, 5.0f - 3.0f);
    EXPECT_FLOAT_EQ(c.Lights().lights[0].position.y, 6.0f + 100.0f);
    EXPECT_FLOAT_EQ(c.Lights().lights[0].position.z, 7.0f - 51.0f);
    ExpectVectorNear(c.VectorAt(kPositionStream, 1), {100.0f, 3.0f, -51.0f, 1.0f}, 0.0f, "stored", 1);
}

TEST_F(QuonInitialiserTest, CreateRefusesWhatIsNotThere)
{
    struct Case
    {
        const char* name;
        uint32_t module;
        Block block;
    };
    Block ageIndex = AgeBlock(1, 2, 16);
    Block inheritIndex(40);
    inheritIndex.U32(0, kVelocityAt).U32(4, kTableAt).U32(8, kRandomAt).U32(24, 0x40000000u);
    Block inheritWrap = inheritIndex;
    inheritWrap.U32(24, 0xFFFFFFFFu);
    Block lightSlot = LightBlock(9);
    Block lightManager = LightBlock(0);
    lightManager.U32(64, kLightManagerAt + 4);
    Block offsetIndex = OffsetBlock({0, 0, 0, 0}, {0, 0, 0, 0});
    offsetIndex.U8(34, 16);
    Block localIndex = LocalWorldBlock({0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
    localIndex.U8(50, 200);
    Block radiusIndex(21);
    radiusIndex.U32(0, kTableAt).U32(4, kRandomAt).U8(20, 16);
    Block worldMatrix = WorldBlock();
    worldMatrix.U32(0, kEffectValueBytes - 48);
    Block bakedValue(8);
    bakedValue.U32(0, kEffectValueBytes - 32);
    Block shortAge = AgeBlock(1, 2, 0);
    shortAge.bytes.resize(28);
    const Case cases[] = {{"a lifetime scale past the set", kAgeAndLifetime, ageIndex},
                          {"a 32-bit index past the set", kVelocityInheritance, inheritIndex},
                          {"an index whose bytes wrap", kVelocityInheritance, inheritWrap},
                          {"a bindings slot past the nine", kLight, lightSlot},
                          {"a light list off its alignment", kLight, lightManager},
                          {"an offset index past the set", kPosOffset, offsetIndex},
                          {"a translation index past the set", kToWorldSpaceLocal, localIndex},
                          {"a radius scale past the set", kRadius, radiusIndex},
                          {"a transform past the values", kToWorldSpace, worldMatrix},
                          {"a colour past the values", kBakedLighting, bakedValue},
                          {"a cut block", kAgeAndLifetime, shortAge}};
    for (const Case& c : cases)
        EXPECT_EQ(bench.Create(c.module, c.block), nullptr) << c.name;
    Block lastSlot = LightBlock(8);
    EXPECT_NE(bench.Create(kLight, lastSlot), nullptr);
    const uint32_t modules[] = {k2dRotation, kAgeAndLifetime,    kLight,
                                kPosOffset,  kToWorldSpaceLocal, kVelocityInheritance};
    const Block blocks[] = {Block(24),
                            AgeBlock(1, 2, 0),
                            LightBlock(0),
                            OffsetBlock({0, 0, 0, 0}, {0, 0, 0, 0}),
                            LocalWorldBlock({0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}),
                            Block(40)};
    for (int i = 0; i < 6; ++i)
    {
        Block b = blocks[i];
        if (modules[i] == k2dRotation)
            b.U32(0, kRandomAt);
        if (modules[i] == kVelocityInheritance)
            b.U32(0, kVelocityAt).U32(4, kTableAt).U32(8, kRandomAt);
        alignas(16) uint8_t small[32];
        LinearArena arena;
        arena.Init(small, 16);
        EXPECT_EQ(QuonModuleTable[modules[i]].create(&arena, b.bytes.data(), b.Size(), bench.Creation()),
                  nullptr)
            << modules[i];
        EXPECT_NE(bench.Create(modules[i], b), nullptr) << modules[i] << " fits the bench";
    }
}

TEST_F(QuonInitialiserTest, ARangeOutsideItsBlockIsLeftAlone)
{
    Block p(21);
    p.U32(0, kTableAt).U32(4, kRandomAt).U32(8, 2048 - 16).F32(12, 1.0f).F32(16, 2.0f);
    uint8_t* m = bench.Create(kRadius, p);
    ASSERT_NE(m, nullptr);
    const QuonRandom before = bench.Random();
    // Four floats from 2032 would end at 2048; five leave the block.
    bench.Initialise(kRadius, m, 0, 5);
    ExpectSameRandom(before, bench.Random(), "nothing done");
    EXPECT_EQ(bench.FloatAt(2048 - 16, 0), 0.0f);
    bench.Initialise(kRadius, m, 0, 4);
    EXPECT_GE(bench.FloatAt(2048 - 16, 3), 1.0f);
    // A stream over the block's head is refused too.
    Block head(4);
    head.U32(0, 0);
    uint8_t* colour = bench.Create(kColourBasedOnIntensity, head);
    ASSERT_NE(colour, nullptr);
    const QuonChunkHead chunk = *bench.pool.Chunk(1);
    bench.Initialise(kColourBasedOnIntensity, colour, 0, 4);
    EXPECT_EQ(std::memcmp(&chunk, bench.pool.Chunk(1), sizeof chunk), 0);
}

TEST_F(QuonInitialiserTest, InstancesTakeTheirSizeAndAlignment)
{
    struct Case
    {
        uint32_t module;
        Block block;
        uint32_t bytes;
        uint32_t alignment;
    };
    Block rotation(24);
    rotation.U32(0, kRandomAt);
    Block spin(20);
    spin.U32(0, kRandomAt);
    Block radius(21);
    radius.U32(0, kTableAt).U32(4, kRandomAt);
    Block inherit(40);
    inherit.U32(0, kVelocityAt).U32(4, kTableAt).U32(8, kRandomAt);
    Block intensity(8);
    intensity.U32(0, kIntensityAt);
    Block baked(8);
    baked.U32(0, kValue48At);
    const Case cases[] = {
        {k2dRotation, rotation, 32, 16},
        {k3dRotation, spin, 20, 4},
        {kAgeAndLifetime, AgeBlock(1, 2, 0), 32, 4},
        {kLight, LightBlock(0), 96, 16},
        {kLightLocalSpace, LightBlock(0), 96, 16},
        {kBakedLighting, baked, 8, 4},
        {kCollisionRadius, Block(20), 20, 4},
        {kColourBasedOnIntensity, Block(4), 4, 4},
        {kIntensity, intensity, 8, 4},
        {kRadius, radius, 24, 4},
        {kPosOffset, OffsetBlock({0, 0, 0, 0}, {0, 0, 0, 0}), 64, 16},
        {kToWorldSpace, WorldBlock(), 20, 4},
        {kToWorldSpaceLocal, LocalWorldBlock({0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}), 80, 16},
        {kVelocityInheritance, inherit, 40, 4}};
    for (const Case& c : cases)
    {
        alignas(16) uint8_t memory[256];
        LinearArena arena;
        arena.Init(memory + 4, 200);
        uint8_t* instance =
            QuonModuleTable[c.module].create(&arena, c.block.bytes.data(), c.block.Size(), bench.Creation());
        ASSERT_NE(instance, nullptr) << c.module;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % c.alignment, 0u) << c.module;
        EXPECT_EQ(static_cast<uint8_t*>(arena.GetCursor()) - instance, ptrdiff_t(c.bytes)) << c.module;
    }
}

TEST_F(QuonInitialiserTest, AWorldSpaceLightNeedsNoTransformButTheLocalFormDoes)
{
    SetLightParticles(bench);
    Block p = LightBlock(0);
    p.U32(88, 0xFFFFFFFFu);
    uint8_t* world = bench.Create(kLight, p);
    uint8_t* local = bench.Create(kLightLocalSpace, p);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(local, nullptr);
    bench.Initialise(kLightLocalSpace, local, 0, 2);
    EXPECT_EQ(bench.Lights().count, 0u) << "no transform to place it by";
    bench.Initialise(kLight, world, 0, 2);
    EXPECT_EQ(bench.Lights().count, 2u);
}
} // namespace quon_initialisers_tests
