/*
 * Runs render target sets against the test device and checks what they create, what they bind, and
 * the viewport and scissor rectangle they leave. Tests fill in a description, usually through
 * Colour, call Create on one of two static sets, then read the device's state or count its calls.
 * Mark starts the count afresh, so calls made by Create stay out of it. The sets outlive each
 * test, so TearDown has to empty them for the next one.
 */
#include "render/device/render_target_set.h"

#include "render/device/device_test_support.h"

namespace
{
// Static storage: the surface sets hold 32-bit addresses of the set's target records.
RenderTargetSet g_targetSetA;
RenderTargetSet g_targetSetB;

class RenderTargetSetTest : public DeviceTest
{
protected:
    // A set made with shareColour or shareDepth points at target records inside its source, so
    // g_targetSetB, the borrower in these tests, is released before g_targetSetA. The base class
    // tears down last, after the sets have let go of their surfaces.
    void TearDown() override
    {
        g_targetSetB.Release();
        g_targetSetA.Release();
        ForgetBoundRenderTargetSet();
        DeviceTest::TearDown();
    }
    // Describes a flat set with one textured colour target in slot 0. The other colour slots, the
    // depth slot and the sharing pointers stay zero, so a test sets just the fields it is about.
    static RenderTargetSetDescription Colour(uint32_t w, uint32_t h, uint32_t levels = 1)
    {
        RenderTargetSetDescription d{};
        d.width = w;
        d.height = h;
        d.levels = levels;
        d.layout = kTargetFlat;
        d.colour[0] = {1, 1, kFormatA8R8G8B8};
        return d;
    }
    const platform::GraphicsDevice::Viewport& Viewport() { return Device().viewport; }
};

TEST_F(RenderTargetSetTest, BindingTheSameSurfaceTwiceBindsOnceButSetsTheViewportBothTimes)
{
    ASSERT_TRUE(g_targetSetA.Create(Colour(320, 240)));
    Mark();
    g_targetSetA.BindFull(false);
    // The set is already bound here, so its surfaces are left alone, yet viewport and scissor go
    // out again: a rebind restores them if something changed them in between.
    g_targetSetA.BindFull(false);
    EXPECT_EQ(Count("SetDepthStencilSurface"), 1u);
    EXPECT_EQ(Count("SetViewport"), 2u);
    EXPECT_EQ(Count("SetScissorRect"), 2u);
    EXPECT_EQ(Device().renderTargets[0], g_targetSetA.targets[0][0].surface.Get());
}

TEST_F(RenderTargetSetTest, TheInverseSizeReadsTheSizesAsUnsigned)
{
    ASSERT_TRUE(g_targetSetA.Create(Colour(640, 360)));
    const KoMathVPU::Vector4 v = g_targetSetA.GetInverseSize();
    EXPECT_EQ(v.x, 0.0015625f);
    EXPECT_EQ(v.y, 1.0f / 360.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
    // A size past the signed range stays positive.
    g_targetSetB.width = 0x80000000u;
    // This set was never created; its sizes are written straight into it. 0x80000000 is 2^31,
    // whose inverse is about 4.66e-10, while the same bits read as a signed number would give a
    // negative result.
    g_targetSetB.height = 4;
    EXPECT_EQ(g_targetSetB.GetInverseSize().x, 4.656613e-10f);
    EXPECT_EQ(g_targetSetB.GetInverseSize().y, 0.25f);
    // The set is static, so the invented sizes are cleared before another test can see them.
    g_targetSetB.width = g_targetSetB.height = 0;
}

TEST_F(RenderTargetSetTest, TheViewportFollowsTheLevelTheScaleAndTheOffset)
{
    ASSERT_TRUE(g_targetSetA.Create(Colour(1024, 512, 3)));
    // Level 2 halves each side twice: 1024 x 512 becomes 256 x 128.
    g_targetSetA.Bind(0, 2, false);
    EXPECT_EQ(Viewport().width, 256u);
    EXPECT_EQ(Viewport().height, 128u);
    EXPECT_EQ(Viewport().x, 0u);
    EXPECT_FLOAT_EQ(Viewport().maxZ, 1.0f);
    // Each level is its own surface.
    EXPECT_NE(g_targetSetA.Surfaces(0, 2), g_targetSetA.Surfaces(0, 0));

    const float scale[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    const float offset[4] = {0.5f, 0.75f, 0.0f, 0.0f};
    // Scale and offset are fractions of the level's size: x = 0.5 x 1024 = 512, y = 0.75 x 512 =
    // 384, width = 0.5 x 1024 = 512, height = 0.25 x 512 = 128. The viewport then ends at 1024 and
    // 512, which are also the target's own right and bottom edges.
    g_targetSetA.BindWithViewport(scale, offset, 0, 0, false);
    EXPECT_EQ(Viewport().x, 512u);
    EXPECT_EQ(Viewport().y, 384u);
    EXPECT_EQ(Viewport().width, 512u);
    EXPECT_EQ(Viewport().height, 128u);
    EXPECT_EQ(Device().scissor.right, 1024);
    EXPECT_EQ(Device().scissor.bottom, 512);
}

TEST_F(RenderTargetSetTest, AStripMovesTheViewportDownOneHeightPerFace)
{
    RenderTargetSetDescription d{};
    d.width = 256;
    d.height = 512;
    d.levels = 1;
    d.layout = kTargetStrip;
    d.faces = 3;
    // No colour target is described, so the strip consists of the depth target alone, which the
    // set keeps at index 4.
    d.depth = {1, 1, kFormatD24S8};
    ASSERT_TRUE(g_targetSetA.Create(d));
    // One texture as tall as the three faces.
    ASSERT_NE(g_targetSetA.rasters[4].texture.Get(), nullptr);
    EXPECT_EQ(g_targetSetA.rasters[4].texture->Height(), 1536u);
    // Face 2 starts below two faces of 512 rows, at 1024, and the scissor ends at 1536, so drawing
    // stays out of the other faces.
    g_targetSetA.Bind(2, 0, false);
    EXPECT_EQ(Viewport().y, 1024u);
    EXPECT_EQ(Viewport().width, 256u);
    EXPECT_EQ(Viewport().height, 512u);
    EXPECT_EQ(Device().scissor.top, 1024);
    EXPECT_EQ(Device().scissor.bottom, 1536);
}

TEST_F(RenderTargetSetTest, AStripCubeAtFaceThreeMovesDownThreeHeights)
{
    RenderTargetSetDescription d = Colour(64, 64);
    d.layout = kTargetStrip;
    d.faces = 6;
    ASSERT_TRUE(g_targetSetA.Create(d));
    // Face 3 starts at 3 x 64 = 192 and face 4, bound below, at 4 x 64 = 256.
    g_targetSetA.Bind(3, 0, false);
    EXPECT_EQ(Viewport().y, 192u);
    // Every face renders into the one surface: binding another face binds nothing new.
    Mark();
    g_targetSetA.Bind(4, 0, false);
    EXPECT_EQ(Count("SetDepthStencilSurface"), 1u); // a new surface set, the same surface
    EXPECT_EQ(Viewport().y, 256u);
}

TEST_F(RenderTargetSetTest, LinearWriteTurnsSrgbWritingOff)
{
    ASSERT_TRUE(g_targetSetA.Create(Colour(16, 16)));
    // Switched on by hand, so the zero at the end must come from a bind. The second bind finds the
    // same surfaces in place and still has to apply its linear-write request.
    Device().renderStates[kRsSrgbWriteEnable] = 1;
    g_targetSetA.BindFull(false);
    g_targetSetA.BindFull(true);
    EXPECT_EQ(Device().renderStates[kRsSrgbWriteEnable], 0u);
}

TEST_F(RenderTargetSetTest, ASharingSetUsesTheSourceSurfacesAndLeavesThemOnRelease)
{
    RenderTargetSetDescription gbuffer = Colour(128, 64);
    gbuffer.colour[1] = {1, 1, kFormatA8R8G8B8};
    gbuffer.depth = {1, 1, kFormatD24S8};
    ASSERT_TRUE(g_targetSetA.Create(gbuffer));
    RenderTargetSetDescription main = Colour(128, 64);
    main.shareColour = &g_targetSetA;
    main.shareDepth = &g_targetSetA;
    ASSERT_TRUE(g_targetSetB.Create(main));
    // The borrower refers to the source's own target records by address, not to copies, so the
    // source has to stay created for as long as the borrower is in use.
    EXPECT_EQ(g_targetSetB.Surfaces(0, 0)->colour[0].Get(), &g_targetSetA.targets[0][0]);
    EXPECT_EQ(g_targetSetB.Surfaces(0, 0)->depth.Get(), &g_targetSetA.targets[4][0]);
    EXPECT_EQ(g_targetSetB.Texture(0), g_targetSetA.Texture(0));
    g_targetSetB.Release();
    EXPECT_NE(g_targetSetA.targets[0][0].surface.Get(), nullptr);
}

TEST_F(RenderTargetSetTest, AFailedCreationLeavesNothingBehind)
{
    Config().failingCalls = {"CreateTexture"};
    EXPECT_FALSE(g_targetSetA.Create(Colour(64, 64)));
    // A failed Create also leaves the set marked as not created, and a later bind depends on that
    // to fall back to the back buffer.
    EXPECT_EQ(g_targetSetA.created, 0);
    EXPECT_EQ(g_targetSetA.Surfaces(0, 0), nullptr);
    // Bound while absent: the back buffer.
    g_targetSetA.BindFull(false);
    EXPECT_EQ(Device().renderTargets[0], Device().BackBuffer());
}

TEST_F(RenderTargetSetTest, APlainSurfaceServesEveryLevel)
{
    RenderTargetSetDescription d = Colour(32, 32, 2);
    // Without a texture there are no mip levels to render into, so both level records hold the
    // same surface and Texture returns null.
    d.colour[0].texture = 0;
    ASSERT_TRUE(g_targetSetA.Create(d));
    EXPECT_EQ(g_targetSetA.Texture(0), nullptr);
    EXPECT_EQ(g_targetSetA.targets[0][0].surface.Get(), g_targetSetA.targets[0][1].surface.Get());
}
} // namespace

namespace
{
TEST_F(RenderTargetSetTest, GetSurfaceDataCopiesATargetIntoTheSystemMemorySurface)
{
    RenderTargetSetDescription d = Colour(8, 4, 2);
    ASSERT_TRUE(g_targetSetB.Create(d));
    EXPECT_EQ(g_targetSetB.ReadBackSurface(), nullptr);
    EXPECT_FALSE(g_targetSetB.GetSurfaceData(0, 0)) << "no system-memory copy was asked for";

    d.systemMemoryCopy = 1;
    ASSERT_TRUE(g_targetSetA.Create(d));
    platform::GraphicsTexture* copy = g_targetSetA.ReadBackSurface();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Pool(), platform::kPoolSystemMemory);
    EXPECT_EQ(copy->Width(), 8u);
    EXPECT_EQ(copy->Height(), 4u);
    // The copy has one level although the target has two, and it takes just a level of the full 8
    // x 4 size.
    EXPECT_EQ(copy->GetLevelCount(), 1u);

    platform::GraphicsTexture* texture = g_targetSetA.Texture(0)->texture.Get();
    platform::GraphicsLockedRect rect{};
    ASSERT_EQ(texture->LockRect(0, 0, &rect, 0), platform::kGraphicsOk);
    static_cast<uint8_t*>(rect.bits)[0] = 0x5A;
    // Together with the line above, this marks the first and last byte of the image. A row is 8
    // pixels x 4 bytes = 32 bytes, so the last byte is at offset 31 of row 3. Texture and copy may
    // differ in pitch, so each side steps rows by its own.
    static_cast<uint8_t*>(rect.bits)[3 * rect.pitch + 31] = 0xA5;
    texture->UnlockRect(0, 0);

    EXPECT_TRUE(g_targetSetA.GetSurfaceData(0, 0));
    EXPECT_EQ(copy->LevelData(0, 0)[0], 0x5Au);
    EXPECT_EQ(copy->LevelData(0, 0)[3 * copy->RowPitch(0) + 31], 0xA5u);
    // Level 1 is smaller than the copy; targets without a texture and past the last level fail.
    EXPECT_FALSE(g_targetSetA.GetSurfaceData(0, 1));
    EXPECT_FALSE(g_targetSetA.GetSurfaceData(1, 0));
    EXPECT_FALSE(g_targetSetA.GetSurfaceData(0, 2));

    g_targetSetA.Release();
    EXPECT_EQ(g_targetSetA.ReadBackSurface(), nullptr);
}
} // namespace
