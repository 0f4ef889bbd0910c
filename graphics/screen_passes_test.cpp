/*
 * Tests the full-screen passes by what reaches the device and the quad drawer. The fixtures swap
 * the frame's real drawer for one that records each draw, so a test runs a pass, then reads the
 * recorded vertices, the bound textures and targets, and the logged clears. The render target sets
 * are globals that every fixture run creates and releases again. The blur constants need no device
 * and are checked as plain arithmetic.
 */
#include "graphics/screen_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/frame_test_support.h"
#include "graphics/pass_setup.h"
#include "graphics/render_target_table.h"
#include "render/device/capabilities.h"
#include "render/device/device_constants.h"
#include "render/device/primitive_types.h"
#include "render/device/render_target_set.h"

namespace screen_passes_tests
{
using KoMathVPU::Vector4;

// Static storage: the surface sets hold 32-bit addresses of the set's target records.
RenderTargetSet g_source;
// Empty until a test calls MakeCube, since the size and level count differ from case to case.
RenderTargetSet g_cube;

// One call of the drawer. The vertices are copied, as the pointer a pass hands over need not
// outlive the call.
struct RecordedDraw
{
    uint32_t type;
    std::vector<ScreenVertex> vertices;
};

// Gives a test an empty table, a recording drawer and a two-texture source. The table can stay
// empty here because these passes receive their source and target as arguments; ScreenChainTest
// fills the entries for the passes that look them up.
class ScreenQuadPassTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        drawer.context = &draws;
        // A lambda without captures converts to the plain function pointer the drawer holds, so
        // the list to append to has to travel through context.
        drawer.draw = [](void* c, uint32_t type, const ScreenVertex* v, uint32_t n)
        {
            static_cast<std::vector<RecordedDraw>*>(c)->push_back(
                {type, std::vector<ScreenVertex>(v, v + n)});
            return 0;
        };
        RenderTargetSetDescription d{};
        // Width and height differ so that a pass mixing up the two half texels would fail: 0.5 /
        // 256 is 0.00195, 0.5 / 128 is 0.0039.
        d.width = 256;
        d.height = 128;
        d.levels = 1;
        d.layout = kTargetFlat;
        // Two colour textures, so that a test can tell which one a pass has bound.
        d.colour[0] = {1, 1, kFormatA8R8G8B8};
        d.colour[1] = {1, 1, kFormatA8R8G8B8};
        ASSERT_TRUE(g_source.Create(d));
    }
    void TearDown() override
    {
        // The sets go before the base fixture is torn down, in the reverse order of SetUp.
        g_cube.Release();
        g_source.Release();
        ForgetBoundRenderTargetSet();
        RendererFrameTest::TearDown();
    }
    // A test that wants a second cube releases the first one before calling this again.
    void MakeCube(uint32_t size, uint32_t levels)
    {
        const RenderTargetSetDescription d = CubeTargetDescription(size, levels);
        ASSERT_TRUE(g_cube.Create(d));
    }

    RenderTargetTable table{};
    ScreenQuadDrawer drawer;
    std::vector<RecordedDraw> draws;
};

TEST_F(ScreenQuadPassTest, CopiesShiftBySourceHalfTexelAndPickTheTextureBySurface)
{
    const Vector4 h = SourceHalfTexel(g_source);
    EXPECT_FLOAT_EQ(h.x, 0.5f / 256.0f);
    EXPECT_FLOAT_EQ(h.y, 0.5f / 128.0f);

    DrawTargetFullScreen(table, drawer, g_source);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, uint32_t(kTriangleStrip));
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].u, 0.5f / 256.0f);
    // Vertex 3 is the bottom right corner. The shift is added to 1 as well, so the whole rectangle
    // moves by half a texel and keeps its size.
    EXPECT_FLOAT_EQ(draws[0].vertices[3].u, 1.0f + 0.5f / 256.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[3].v, 1.0f + 0.5f / 128.0f);
    EXPECT_EQ(draws[0].vertices[0].colour, 0xFFFFFFFFu);

    // Surfaces 1 and 2 select texture 0; the values on either side, 0 and 3, fall through to
    // texture 1.
    const struct
    {
        uint32_t surface, texture;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}};
    for (const auto& t : cases)
    {
        draws.clear();
        Mark();
        CopyTargetPoint(table, drawer, g_source, t.surface);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].type, uint32_t(kTriangleList));
        EXPECT_EQ(draws[0].vertices.size(), 6u);
        EXPECT_EQ(Device().textures[0], g_source.Texture(t.texture)->texture.Get()) << t.surface;
    }
}

TEST_F(ScreenQuadPassTest, EnvmapViewsThreeToEightCopyIntoFacesZeroToFive)
{
    const struct
    {
        uint32_t view;
        // Views 2 and 9 lie just outside the range and pin both of its ends.
        int32_t face;
    } cases[] = {{2, -1}, {3, 0}, {5, 2}, {8, 5}, {9, -1}};
    for (const auto& t : cases)
        EXPECT_EQ(EnvmapFaceForView(t.view), t.face) << t.view;

    MakeCube(64, 1);
    // Each of the two flags alone is enough to refuse the copy, and nothing may be drawn then.
    EXPECT_FALSE(CopyToEnvmapFace(table, drawer, false, true, 3, g_cube, g_source));
    EXPECT_FALSE(CopyToEnvmapFace(table, drawer, true, false, 3, g_cube, g_source));
    EXPECT_TRUE(draws.empty());

    gGpuCapabilities.depthTextureFormat = kFormatIntz;
    Mark();
    ASSERT_TRUE(CopyToEnvmapFace(table, drawer, true, true, 8, g_cube, g_source));
    // In the clear flags 1 is colour, 2 depth and 4 stencil. The first clear (2 + 4) resets depth
    // to 1 and stencil to 0, the second touches the stencil alone and leaves it at 255.
    EXPECT_EQ(Since({"Clear"}),
              (std::vector<std::string>{"Clear 0 6 0x00000000 1 0", "Clear 0 4 0x00000000 1 255"}));
    EXPECT_EQ(draws.size(), 1u);
    // View 8 is face 5, and with one level per face the face number is the index itself.
    EXPECT_EQ(Device().renderTargets[0], g_cube.targets[0][5].surface.Get());

    // Without a depth texture only the colour is cleared.
    gGpuCapabilities.depthTextureFormat = 0;
    draws.clear();
    Mark();
    ASSERT_TRUE(CopyToEnvmapFace(table, drawer, true, true, 3, g_cube, g_source));
    EXPECT_EQ(Since({"Clear"}), (std::vector<std::string>{"Clear 0 1 0xFF000000 1 0"}));
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(Device().renderTargets[0], g_cube.targets[0][0].surface.Get());
}

TEST_F(ScreenQuadPassTest, ACubeFaceIsDrawnHalfAPixelInsideAndItsMipChainLevelByLevel)
{
    const Vector4 f = FaceAndLod(3, 2);
    EXPECT_EQ(f.x, 3.0f);
    // This is 2 to the power 32, which a float holds exactly, so an exact comparison works.
    EXPECT_EQ(f.y, 4294967296.0f);
    EXPECT_EQ(f.z, 0.0f);
    EXPECT_EQ(f.w, 2.0f);

    MakeCube(64, 3);
    Mark();
    // Face 2 is drawn from level 1 of the source, yet the inset below is that of the 64 pixel
    // target: the level given here selects what is read and does not shrink what is drawn.
    DrawCubeFaceLevel(table, drawer, g_cube, g_source.Texture(0), nullptr, 2, 1, false);
    EXPECT_EQ(Since({"Clear"}), (std::vector<std::string>{"Clear 0 1 0xFF000000 1 0"}));
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<ScreenVertex>& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    // Clip space is 2 wide, so one of 64 pixels covers 2 / 64 and half a pixel 1 / 64.
    EXPECT_FLOAT_EQ(v[0].x, -1.0f + 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[0].y, 1.0f - 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[5].x, 1.0f - 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[5].y, -1.0f + 1.0f / 64.0f);

    // Levels 1 and 2, each sized for its level.
    draws.clear();
    FilterCubeMipChain(table, drawer, g_cube, 4);
    ASSERT_EQ(draws.size(), 2u);
    // Level 1 is 32 pixels wide and level 2 is 16, so the half-pixel inset doubles from one level
    // to the next.
    EXPECT_FLOAT_EQ(draws[0].vertices[0].x, -1.0f + 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(draws[1].vertices[0].x, -1.0f + 1.0f / 16.0f);
    // Targets are stored face by face with the levels of a face together: face 4 of a three-level
    // cube starts at 12, and its level 2 is entry 14.
    EXPECT_EQ(Device().renderTargets[0], g_cube.targets[0][4 * 3 + 2].surface.Get());

    g_cube.Release();
    // With a single level there is no smaller one to filter into.
    MakeCube(64, 1);
    draws.clear();
    FilterCubeMipChain(table, drawer, g_cube, 0);
    EXPECT_TRUE(draws.empty());
}

// The down-sampling chain and the present read the table's entries 0, 14, 17 and 19.
RenderTargetSet g_chain[4];

// Adds real targets in the table entries that the chain and the present look up. Each has a depth
// surface, which the depth and stencil clears need.
class ScreenChainTest : public ScreenQuadPassTest
{
protected:
    void SetUp() override
    {
        ScreenQuadPassTest::SetUp();
        // The main target, the present target, the half- and quarter-size targets.
        const uint32_t entries[4] = {0, 14, 17, 19};
        // Each step of the chain halves both sides, so the half texel found in a draw also tells
        // which target was read.
        const uint32_t sizes[4][2] = {{256, 128}, {256, 128}, {128, 64}, {64, 32}};
        for (int i = 0; i < 4; ++i)
        {
            RenderTargetSetDescription d{};
            d.width = sizes[i][0];
            d.height = sizes[i][1];
            d.levels = 1;
            d.layout = kTargetFlat;
            d.colour[0] = {1, 1, kFormatA8R8G8B8};
            d.depth = {1, 0, kFormatD24S8};
            ASSERT_TRUE(g_chain[i].Create(d));
            // The sets are packed in g_chain but spread out in the table: g_chain[2] is entry 17
            // and g_chain[3] is entry 19.
            table.entries[entries[i]] = &g_chain[i];
        }
    }
    void TearDown() override
    {
        for (RenderTargetSet& set : g_chain)
            set.Release();
        // The capabilities are global and would otherwise carry a test's depth format into the
        // next one.
        gGpuCapabilities.depthTextureFormat = 0;
        ScreenQuadPassTest::TearDown();
    }
};

TEST_F(ScreenChainTest, DownsamplingClearsOnlyDepthWithoutCopyAndCopiesTheLargerTargetWithIt)
{
    Mark();
    DownsampleHalf(table, drawer, PassStateBlocks{}, false);
    EXPECT_EQ(Since({"Clear"}), (std::vector<std::string>{"Clear 0 6 0x00000000 1 0"}));
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(Device().renderTargets[0], g_chain[2].targets[0][0].surface.Get());

    Mark();
    DownsampleHalf(table, drawer, PassStateBlocks{}, true);
    // 7 is colour, depth and stencil together (1 + 2 + 4), against 6 without the copy.
    EXPECT_EQ(Since({"Clear"}), (std::vector<std::string>{"Clear 0 7 0x00000000 1 0"}));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices.size(), 6u);
    EXPECT_EQ(Device().textures[0], g_chain[0].Texture(0)->texture.Get());
    // Half a texel of the 256 x 128 main target.
    EXPECT_FLOAT_EQ(draws[0].vertices[0].u, 0.5f / 256.0f);

    draws.clear();
    DownsampleQuarter(table, drawer, PassStateBlocks{}, true);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Device().renderTargets[0], g_chain[3].targets[0][0].surface.Get());
    EXPECT_EQ(Device().textures[0], g_chain[2].Texture(0)->texture.Get());
    // The source is now the 128 wide half-size target, so the shift is twice that of the first
    // step.
    EXPECT_FLOAT_EQ(draws[0].vertices[0].u, 0.5f / 128.0f);

    // A missing target draws and clears nothing.
    table.entries[19] = nullptr;
    draws.clear();
    Mark();
    DownsampleQuarter(table, drawer, PassStateBlocks{}, true);
    EXPECT_TRUE(Since({"Clear"}).empty());
    EXPECT_TRUE(draws.empty());
}

TEST_F(ScreenChainTest, PresentLaysTheHalfTargetOverTheMainOneOnlyWithADepthTexture)
{
    // A readable depth format selects the composite of two textures; setting it to 0 further down
    // selects the plain copy.
    gGpuCapabilities.depthTextureFormat = kFormatIntz;
    PresentMainTarget(table, drawer, PassStateBlocks{}, false);
    EXPECT_EQ(Device().renderTargets[0], g_chain[1].targets[0][0].surface.Get());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, uint32_t(kTriangleStrip));
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    // The composite's half texels go in its constants: the corners stay (0, 0) and (1, 1).
    EXPECT_EQ(draws[0].vertices[0].u, 0.0f);
    EXPECT_EQ(draws[0].vertices[3].v, 1.0f);
    EXPECT_EQ(Device().textures[0], g_chain[0].Texture(0)->texture.Get());
    EXPECT_EQ(Device().textures[1], g_chain[2].Texture(0)->texture.Get());

    gGpuCapabilities.depthTextureFormat = 0;
    draws.clear();
    PresentMainTarget(table, drawer, PassStateBlocks{}, false);
    ASSERT_EQ(draws.size(), 1u);
    // The plain copy carries the half texel in its vertices, unlike the composite.
    EXPECT_FLOAT_EQ(draws[0].vertices[0].u, 0.5f / 256.0f);
    EXPECT_EQ(Device().textures[0], g_chain[0].Texture(0)->texture.Get());
}

TEST_F(ScreenChainTest, ATexturedRectRunsFromItsPositionByItsSizeInItsColour)
{
    const float position[2] = {-0.5f, 0.25f}, size[2] = {0.75f, 0.5f};
    // The second texture is used so that a pass binding the set's first one would be caught.
    DrawTexturedRect(drawer, PassStateBlocks{}, g_source.Texture(1), nullptr, position, size, 0x80FF0000u);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, uint32_t(kTriangleStrip));
    const std::vector<ScreenVertex>& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, -0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 0.25f);
    // Position plus size: -0.5 + 0.75 = 0.25 across and 0.25 + 0.5 = 0.75 up.
    EXPECT_FLOAT_EQ(v[3].x, 0.25f);
    EXPECT_FLOAT_EQ(v[3].y, 0.75f);
    EXPECT_EQ(v[3].u, 1.0f);
    for (const ScreenVertex& x : v)
        EXPECT_EQ(x.colour, 0x80FF0000u);
    EXPECT_EQ(Device().textures[0], g_source.Texture(1)->texture.Get());
}

TEST(GaussianBlur, TapsWeightsAndLevelAsTheBlurDefinesThem)
{
    // Along (1, 0) with aspect 2 on a 512 x 256 target: level 1 has sx = 0.5 x 2 / 512.
    const GaussianBlurConstants one = ComputeGaussianBlurConstants(1.0f, 0.0f, 2.0f, 512, 256, 1);
    const float sx = 1.0f / 512.0f;
    // Tap positions in steps of sx, two to a vector: xy and zw of the first two, then xy of the
    // third, whose zw stays 0. The first offset is -8.75 / 512, about -0.0171.
    const float taps[5] = {-8.75f, -3.75f, 1.25f, 6.25f, 10.0f};
    EXPECT_FLOAT_EQ(one.offsets[0].x, sx * taps[0]);
    EXPECT_FLOAT_EQ(one.offsets[0].z, sx * taps[1]);
    EXPECT_FLOAT_EQ(one.offsets[1].x, sx * taps[2]);
    EXPECT_FLOAT_EQ(one.offsets[1].z, sx * taps[3]);
    EXPECT_FLOAT_EQ(one.offsets[2].x, sx * taps[4]);
    EXPECT_EQ(one.offsets[0].y, 0.0f);
    EXPECT_EQ(one.offsets[2].z, 0.0f);
    for (float w : {one.weights.x, one.weights.y, one.weights.z, one.weights.w})
        EXPECT_FLOAT_EQ(w, 0.22222222f);
    // Four weights of 2/9 and this one of 1/9 add up to 1, so the blur keeps the brightness.
    EXPECT_FLOAT_EQ(one.weightsAndLod.x, 0.11111111f);
    EXPECT_EQ(one.weightsAndLod.y, 0.0f);

    // Level 2 halves the size (so doubles the step) and reads LOD 1; y steps use 0.5 / H.
    const GaussianBlurConstants two = ComputeGaussianBlurConstants(0.0f, 1.0f, 2.0f, 512, 256, 2);
    // 256 / 2 = 128 rows give a step of 0.5 / 128. The aspect of 2 does not appear, as it scales
    // only the x step.
    EXPECT_FLOAT_EQ(two.offsets[0].y, 0.5f / 128.0f * -8.75f);
    EXPECT_FLOAT_EQ(two.offsets[2].y, 0.5f / 128.0f * 10.0f);
    EXPECT_EQ(two.offsets[0].x, 0.0f);
    EXPECT_EQ(two.weightsAndLod.y, 1.0f);
}
} // namespace screen_passes_tests
