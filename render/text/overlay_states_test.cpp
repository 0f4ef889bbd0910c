/*
 * Creates the overlay states on a test device and compares them with tables of raw values, then
 * reads back the white texture and checks the pointers given to a renderer. The states are global,
 * so the fixture releases the texture after each test.
 */
#include "render/text/overlay_states.h"

#include <cstring>

#include "render/device/device_test_support.h"
#include "render/text/text_drawing.h"

namespace
{
class OverlayStates : public DeviceTest
{
protected:
    // The texture belongs to the device, so it has to go before the base class takes the device
    // down.
    void TearDown() override
    {
        ReleaseOverlayRenderStates();
        DeviceTest::TearDown();
    }
};
} // namespace

TEST_F(OverlayStates, FixedStatesAndWhiteTexture)
{
    ASSERT_TRUE(CreateOverlayRenderStates());
    const OverlayRenderStates& s = GetOverlayRenderStates();
    // Blend words: source | operation << 5 | destination << 8, the same for alpha.
    const uint32_t words[6] = {0x0625, 0x0225, 0x0645, 0x0265, 0x0622, 0x0525};
    for (int i = 0; i < 6; ++i)
    {
        // The low half is for colour and the high half for alpha: 0x0625 becomes 0x06250625.
        EXPECT_EQ(s.blends[i].blend, words[i] | words[i] << 16) << i;
        EXPECT_EQ(s.blends[i].blendingEnabled, 1u);
        EXPECT_EQ(s.blends[i].blendFactor, 0xFFFFFFFFu);
        EXPECT_EQ(s.blends[i].alphaTestEnabled, 0u);
        for (uint32_t m : s.blends[i].writeMasks)
            EXPECT_EQ(m, 15u);
    }
    // The last row has blending off, so its factors have no effect and only the switch is checked.
    EXPECT_EQ(s.blends[6].blendingEnabled, 0u);
    EXPECT_EQ(s.rasterizers[0].cullMode, 1u);
    EXPECT_EQ(s.rasterizers[1].cullMode, 2u);
    EXPECT_EQ(s.rasterizers[2].cullMode, 3u);
    // Columns are test, write and comparison, where 4 is less-or-equal and 7 greater-or-equal.
    const uint32_t depth[4][3] = {{1, 1, 4}, {1, 0, 4}, {1, 0, 7}, {0, 0, 4}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.depthStencils[i].zEnable, depth[i][0]) << i;
        EXPECT_EQ(s.depthStencils[i].zWriteEnable, depth[i][1]) << i;
        EXPECT_EQ(s.depthStencils[i].zFunc, depth[i][2]) << i;
    }
    // (u, v, filter, mip) with clamp 3, wrap 1, point 1, linear 2.
    const uint32_t samplers[7][4] = {{3, 3, 2, 1}, {1, 1, 2, 1}, {1, 3, 2, 1}, {3, 3, 2, 2},
                                     {1, 1, 2, 2}, {3, 3, 1, 1}, {1, 1, 1, 1}};
    for (int i = 0; i < 7; ++i)
    {
        const SamplerState& t = s.samplers[i];
        EXPECT_EQ(t.addressU, samplers[i][0]) << i;
        EXPECT_EQ(t.addressV, samplers[i][1]) << i;
        EXPECT_EQ(t.addressW, 1u);
        EXPECT_EQ(t.magFilter, samplers[i][2]);
        EXPECT_EQ(t.minFilter, samplers[i][2]);
        EXPECT_EQ(t.mipFilter, samplers[i][3]);
        EXPECT_EQ(t.maxMipLevel, 0u);
        EXPECT_EQ(t.maxAnisotropy, 1u);
        EXPECT_EQ(t.mipLodBias, 0u);
    }

    KoRaster& white = GetOverlayRenderStates().whiteTexture;
    EXPECT_EQ(white.width, 4u);
    EXPECT_EQ(white.height, 4u);
    EXPECT_EQ(white.format, 21u);
    EXPECT_EQ(white.levels, 1u);
    LockedLevel locked{};
    ASSERT_TRUE(white.Lock(1, 0, 0, &locked));
    // Steps by rowPitch because a locked row may be longer than its 4 x 4 = 16 bytes of texels.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(locked.data[y * locked.rowPitch + x], 0xFF);
    // The lock ends before the texture is used again below.
    white.Unlock(locked);

    // Made once: a second call keeps the same texture.
    const platform::GraphicsTexture* texture = white.texture.Get();
    EXPECT_TRUE(CreateOverlayRenderStates());
    EXPECT_EQ(white.texture.Get(), texture);

    TextRenderer* renderer = new TextRenderer{};
    UseOverlayRenderStates(renderer);
    // Compares addresses, not contents: the renderer must share the global states rather than hold
    // copies.
    EXPECT_EQ(renderer->whiteTexture, &white);
    EXPECT_EQ(renderer->whiteSampler, &s.samplers[0]);
    EXPECT_EQ(renderer->outlineBlend, &s.blends[3]);
    EXPECT_EQ(renderer->normalBlend, &s.blends[0]);
    delete renderer;
}
