#include "graphics/fog_gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/frame_test_support.h"
#include "render/device/device_constants.h"
#include "render/device/raster.h"

namespace fog_gradient_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TEST(FogSeries, SinesAndCosinesFollowTheLibraryOverSeveralTurns)
{
    const float angles[] = {0.0f,  0.3f,       -0.3f, 0.7853982f, 1.5707964f, 2.5f,
                            -2.5f, 3.1415927f, 4.0f,  -5.5f,      9.0f};
    for (float a : angles)
    {
        EXPECT_NEAR(FogCosine(a), std::cos(a), 2e-5f) << a;
        EXPECT_NEAR(FogSine(a), std::sin(a), 2e-5f) << a;
    }
    EXPECT_NEAR(FogTurnSine(0.25f), 1.0f, 1e-6f);
    EXPECT_NEAR(FogTurnSine(-0.25f), -1.0f, 1e-6f);
}

class FogGradientEntries : public testing::Test
{
protected:
    // A camera looking down +z with its side along +x and a quarter-turn field of view: the
    // edges are (0.707, 0, 0.707) and (-0.707, 0, 0.707), the middle entry looks along +z.
    void Evaluate(const Vector4& light, float offset)
    {
        Matrix44 camera{};
        camera.rows[0] = {1, 0, 0, 0};
        camera.rows[1] = {0, 1, 0, 0};
        camera.rows[2] = {0, 0, 1, 0};
        camera.rows[3] = {5, 1, 5, 1};
        EvaluateFogGradient(toward, away, light, camera, 1.5707964f, 0.9f, 0.1f, offset, out);
    }
    // The blend factor c of entry i, recovered from its alpha (0.1 + 0.8 c).
    float C(uint32_t i) const { return (out[i][3] - 0.1f) / 0.8f; }

    Vector4 toward{1.0f, 0.5f, 0.25f, 0};
    Vector4 away{0.0f, 0.1f, 0.2f, 0};
    float out[kFogGradientTexels][4] = {};
};

TEST_F(FogGradientEntries, AnEntryAlongTheFlattenedKeyLightTakesOneLessTheOffset)
{
    const struct
    {
        Vector4 light;
        float offset;
        uint32_t entry;
        float c;
    } cases[] = {
        {{1, -5, 1, 0}, 0.25f, 0, 0.75f}, // along edge 0, the height dropped
        {{1, -5, 1, 0}, 0.0f, 0, 1.0f},   // the toward colour itself
        {{-1, 3, 1, 0}, 0.25f, 0, 0.25f}, // at right angles: 0.5 less the offset
        {{1, 0, 0, 0}, 0.1f, 32, 0.4f},   // the middle looks along +z
        {{0, 0, -1, 0}, 0.0f, 32, 0.0f},  // straight away
        {{1, -5, 1, 0}, 1.5f, 0, 0.0f},   // clamped at 0
        {{1, -5, 1, 0}, -0.5f, 0, 1.0f},  // and at 1
    };
    for (const auto& t : cases)
    {
        Evaluate(t.light, t.offset);
        EXPECT_NEAR(C(t.entry), t.c, 1e-5f) << t.entry << " " << t.offset;
        const float c = t.c;
        EXPECT_NEAR(out[t.entry][0], 0.0f + 1.0f * c, 1e-5f);
        EXPECT_NEAR(out[t.entry][1], 0.1f + 0.4f * c, 1e-5f);
        EXPECT_NEAR(out[t.entry][2], 0.2f + 0.05f * c, 1e-5f);
    }
    // Entry 63 stops a step short of edge 1.
    Evaluate({-1, 0, 1, 0}, 0.0f);
    EXPECT_LT(C(63), 1.0f - 1e-5f);
    EXPECT_GT(C(63), 0.99f);
    EXPECT_GT(C(63), C(62));
}

TEST_F(FogGradientEntries, AKeyLightStraightUpGivesTheRightAngleBlendEverywhere)
{
    Evaluate({0, -1, 0, 0}, 0.2f);
    for (uint32_t i = 0; i < kFogGradientTexels; ++i)
        EXPECT_NEAR(C(i), 0.3f, 1e-5f) << i;
}

class FogGradientRingTest : public RendererFrameTest
{
};

TEST_F(FogGradientRingTest, FiveSlotsWrittenInTurnAndBackAtTheStartAfterFiveFrames)
{
    GraphicsRenderer& r = *renderer;
    ASSERT_TRUE(r.CreateGradientRing(r.fogGradient, &arena, kFogGradientTexels, kFogGradientSlots,
                                     kFormatA16B16G16R16F));
    EXPECT_EQ(r.fogGradient.index, 0u);
    KoRaster* first = r.fogGradient.Current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 64u);
    EXPECT_EQ(first->format, 113u);

    Matrix44 camera{};
    camera.rows[0] = {1, 0, 0, 0};
    camera.rows[2] = {0, 0, 1, 0};
    ASSERT_TRUE(r.BuildFogGradient({1, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 1, 0}, camera, 1.5707964f,
                                   1.0f, 0.5f, 0.0f));
    LockedLevel l{};
    ASSERT_TRUE(first->Lock(1, 0, 0, &l));
    uint16_t texel0[4];
    std::memcpy(texel0, l.data, sizeof texel0);
    first->Unlock(l);
    // Entry 0 lies along the key light: the toward colour, 1.0 as a half.
    for (uint16_t h : texel0)
        EXPECT_EQ(h, 0x3C00);

    uint32_t rounds = 0;
    for (int frame = 1; frame <= 5; ++frame)
    {
        rounds = r.AdvanceGradientRing();
        if (frame < 5)
        {
            EXPECT_NE(r.fogGradient.Current(), first) << frame;
        }
    }
    EXPECT_EQ(r.fogGradient.Current(), first);
    EXPECT_EQ(rounds, 1u);
    GraphicsRenderer::ReleaseGradientRing(r.fogGradient);
    EXPECT_EQ(r.fogGradient.Current(), nullptr);
    EXPECT_FALSE(r.BuildFogGradient({}, {}, {}, camera, 1.0f, 0, 0, 0));
}
} // namespace fog_gradient_tests
