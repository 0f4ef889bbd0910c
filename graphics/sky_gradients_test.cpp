/*
 * Checks the gradient evaluation on plain floats first, then the whole path from frame keys to the
 * halves stored in the textures. Both parts use the same grey keys, so a value worked out for the
 * first, such as 0.390625 at texel 20, is expected again in the second.
 */
#include "graphics/sky_gradients.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics_renderer.h"
#include "render/device/raster.h"
#include "render/packets/draw_test_support.h"

namespace sky_gradients_tests
{
// Keys at 0.25, 0.5, 0.75, 0.8, 0.9 and 1.0 with grey levels 0.5, 1, 0, 0.2, 0.4, 0.8.
void MakeKeys(SkyGradientKey keys[kSkyGradientKeys])
{
    const float positions[6] = {0.25f, 0.5f, 0.75f, 0.8f, 0.9f, 1.0f};
    const float levels[6] = {0.5f, 1.0f, 0.0f, 0.2f, 0.4f, 0.8f};
    for (int k = 0; k < 6; ++k)
    {
        keys[k] = SkyGradientKey{};
        keys[k].colour = {levels[k], levels[k], levels[k], 1.0f};
        keys[k].position = positions[k];
        // The first segment is 0.25 long, giving 4, so t = 0.3125 lies 0.0625 * 4 = 0.25 along it.
        // The last key starts no segment and gets 0.
        keys[k].reciprocalLength = k < 5 ? 1.0f / (positions[k + 1] - positions[k]) : 0.0f;
    }
}

TEST(SkyGradient, ClampedEndsAndSquaredInterpolation)
{
    SkyGradientKey keys[kSkyGradientKeys];
    MakeKeys(keys);
    float out[kSkyGradientTexels][4];
    EvaluateSkyGradient(keys, out);
    // Texel 16 is t = 0.25, exactly on the first key, so it still takes the clamped colour: 0.5
    // squared.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(out[i][0], 0.25f) << i;
    const struct
    {
        int texel;
        float value;
    } cases[] = {
        {20, 0.625f * 0.625f},   // t = 0.3125, u = 0.25 between 0.5 and 1
        {32, 1.0f},              // t = 0.5: the second key
        {40, 0.5f * 0.5f},       // t = 0.625, halfway down to 0
        {63, 0.7375f * 0.7375f}, // t = 0.984375, u = 0.84375 between 0.4 and 0.8
    };
    for (const auto& c : cases)
        EXPECT_NEAR(out[c.texel][0], c.value, 1e-5f) << c.texel;
    EXPECT_EQ(out[63][3], 1.0f);
}

class SkyGradientTextureTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        // Runs after each test, so the live count below shows whether every raster record went
        // back to the arena.
        GraphicsRenderer::ReleaseSkyTextures(sky, &arena);
        EXPECT_EQ(arena.live, 0);
        DeviceTest::TearDown();
    }
    uint16_t Texel(KoRaster* texture, uint32_t i, uint32_t channel)
    {
        LockedLevel l{};
        EXPECT_TRUE(texture->Lock(1, 0, 0, &l));
        uint16_t h = 0;
        // A texel is four halves, 8 bytes, so texel 20's first channel starts at byte 160.
        std::memcpy(&h, l.data + 8 * i + 2 * channel, 2);
        texture->Unlock(l);
        return h;
    }
    LowArena arena;
    SkyGradients sky;
};

TEST_F(SkyGradientTextureTest, TheFrameBuildsBothGradientsIntoItsParitySlotAsHalves)
{
    ASSERT_TRUE(GraphicsRenderer::CreateSkyTextures(sky, &arena));
    // 113 is Direct3D 9's number for the format with four 16-bit floats.
    EXPECT_EQ(sky.textures[1][0]->format, 113u);
    EXPECT_EQ(sky.textures[1][0]->width, 64u);
    auto frame = std::make_unique<FrameConstants>();
    FrameConstants::Reset(*frame);
    MakeKeys(frame->skyKeys[0]);
    MakeKeys(frame->skyKeys[1]);
    // 3 modulo 2 is slot 1, which shows that parity may be a running counter.
    sky.parity = 3;
    GraphicsRenderer::UpdateSkyGradients(sky, *frame, true);
    EXPECT_EQ(Texel(sky.textures[1][0], 0, 0), 0x3400u);  // 0.25
    // Exponent bits 13 mean 2 to the power -2 and the mantissa is 576/1024, so the half is 1.5625
    // * 0.25.
    EXPECT_EQ(Texel(sky.textures[1][0], 20, 0), 0x3640u); // 0.390625
    EXPECT_EQ(Texel(sky.textures[1][0], 0, 3), 0x3C00u);  // 1.0
    // Gradient B's first three keys carry a hundredth in w: 0.01 squared.
    EXPECT_EQ(sky.keys[1][2].colour.w, 0.01f);
    // The fourth key is past the scaled ones and keeps its w.
    EXPECT_EQ(sky.keys[1][3].colour.w, 1.0f);
    EXPECT_EQ(Texel(sky.textures[1][1], 0, 3), FloatToHalfTruncated(0.01f * 0.01f));
    // The other slot is untouched.
    EXPECT_EQ(Texel(sky.textures[0][0], 0, 0), 0u);
}
} // namespace sky_gradients_tests
