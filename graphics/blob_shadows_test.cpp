/*
 * Tests the blob shadow list and the strips drawn from it. The first test fills the list up to its
 * limit; the others use a fixture with a real view, builder and constant tables, add blobs, draw
 * them and read back the vertices, the opacity constant and the number of entries in the view's
 * list 3. The fog is set to take half, so expected opacities are half the height fade. Views over
 * a render context and over a packet processor are both covered, as are records whose tables
 * belong to something else.
 */
#include "graphics/blob_shadows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "effects/effect_draw_test_support.h"
#include "graphics/fog_parameters.h"
#include "graphics/graphics_renderer.h"

namespace blob_shadows_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Side along x, forward along z, on the ground at (gx, 0, gz).
Matrix44 GroundBasis(float gx, float gz)
{
    // Row 0 is the side, row 2 the forward direction and row 3 the ground point, the three rows
    // AddBlobShadow reads.
    return Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {gx, 0, gz, 1}}};
}

TEST(AddBlobShadow, FillsTheRecordAndRefusesTheSeventyThirdBlob)
{
    auto list = std::make_unique<BlobShadowList>();
    ASSERT_TRUE(
        GraphicsRenderer::AddBlobShadow(*list, GroundBasis(5, 6), {-3, 3, 1, -1}, {2, 7, 4, 9}, 0.5f));
    const BlobShadowRecord& r = list->records[0];
    EXPECT_EQ(r.centre.x, 5.0f);
    // The ground lies at y = 0, so what is left is the lift of 0.03 alone.
    EXPECT_FLOAT_EQ(r.centre.y, 0.03f);
    EXPECT_EQ(r.centre.z, 6.0f);
    EXPECT_EQ(r.centre.w, 1.0f);
    EXPECT_EQ(r.lengthAxis.z, 1.0f);
    EXPECT_EQ(r.widthAxis.x, 2.0f);
    // Width.w is 9 here; finding 0.5 shows that the lane holds the height and not a scaled
    // component.
    EXPECT_EQ(r.widthAxis.w, 0.5f);
    EXPECT_EQ(r.stations.w, -1.0f);

    // Higher than 1.25 above the ground: reported as added, nothing stored.
    EXPECT_TRUE(GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {}, {}, 1.2501f));
    EXPECT_EQ(list->count, 1u);
    // The limit itself is inclusive: 1.25 takes a record although it will be drawn with opacity 0.
    EXPECT_TRUE(GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {}, {}, 1.25f));
    EXPECT_EQ(list->count, 2u);
    while (list->count < 72)
        ASSERT_TRUE(GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {}, {}, 0.0f));
    EXPECT_FALSE(GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {}, {}, 0.0f));
    // Height 2 was reported as added while there was room; with 72 records the capacity test comes
    // first and refuses it.
    EXPECT_FALSE(GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {}, {}, 2.0f));
    EXPECT_EQ(list->count, 72u);
}

class BlobShadowDrawTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(64, 64);
        // The sizes are in bytes: four rows of four floats for the matrix, one vector for the
        // opacity. The tests read the tables at these same ids, 10 and 67.
        ShaderConstantRegistry& registry = GetShaderConstantRegistry();
        ASSERT_TRUE(registry.Register(10, "ViewProjectionModified", 64));
        ASSERT_TRUE(registry.Register(67, "blobbyShadowOpacity", 16));
        context.Initialize(&views.commands);
        // As the frame sets up record 0: the context's own tables.
        view.Initialize(&views, &context, uintptr_t(&builder), uintptr_t(context.constants.values),
                        uintptr_t(context.samplers.values));
        list = std::make_unique<BlobShadowList>();
        list->enabled = 1;
        list->material = material;
        // Eye 100 away on the level: the fog takes half.
        fog.distance = {0.01f, 0, 1, 0};
        fog.blend = {0.5f, 0.5f, 0, 0};
        fog.keyLight = {1, 0, 0, 0};
    }
    float Opacity() const
    {
        const auto* p = reinterpret_cast<const float*>(uintptr_t(context.constants.values[67]));
        // The table holds addresses, and 0 means the constant was not written. The result -1 lies
        // outside the range of opacities, so a missing constant cannot pass for a faded one.
        return p != nullptr ? p[0] : -1.0f;
    }
    // Floats 0 to 2 of a vertex are read as the position, 4 and 5 as the texture coordinates.
    const float* Vertex(uint32_t i) const { return reinterpret_cast<const float*>(VertexData() + 24 * i); }
    void Draw()
    {
        const Vector4 vp[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // Slot 3 is why the tests count entries in views.buffers[3].
        GraphicsRenderer::DrawBlobShadows(*list, {100, 0.03f, 0, 1}, vp, &view, 3, fog);
    }

    RenderContext context{};
    RenderView view{};
    std::unique_ptr<BlobShadowList> list;
    FogParameters fog{};
};

TEST_F(BlobShadowDrawTest, HeightFadesAndGrowsTheStrip)
{
    const struct
    {
        // Opacity is (1 - h / 1.25) x 0.5 and growth is 1 + 0.4 x h / 1.25, so h = 0.625 gives
        // 0.25 and 1.2.
        float h, opacity, growth;
    } cases[] = {{0.0f, 0.5f, 1.0f}, {0.625f, 0.25f, 1.2f}, {1.25f, 0.0f, 1.4f}};
    for (const auto& c : cases)
    {
        // Everything is rewound for each case, so that the new strip starts at vertex 0 and the
        // list count is 1 again. The builder needs its geometry and command buffers set anew after
        // its reset.
        list->count = 0;
        views.Reset();
        ResetGeometryBuffers(geometry);
        builder.Reset();
        builder.SetGeometryBuffers(geometry);
        builder.SetCommandBuffer(&views.commands);
        ASSERT_TRUE(
            GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {-3, 3, 1, -1}, {2, 2, 2, 2}, c.h));
        Draw();
        EXPECT_NEAR(Opacity(), c.opacity, 1e-6f) << c.h;
        // Even at the limit, where the opacity is 0, a strip is submitted.
        ASSERT_EQ(ListEntryCount(views.buffers[3]), 1u) << c.h;
        // Pairs across the width at the stations s0 g, s3, s2, s1 g.
        const float z[4] = {-3 * c.growth, -1, 1, 3 * c.growth};
        for (uint32_t k = 0; k < 4; ++k)
        {
            for (uint32_t side = 0; side < 2; ++side)
            {
                const float* v = Vertex(2 * k + side);
                // The width grows with the height as well: half width 2 at growth 1.2 puts the
                // pair at x = -2.4 and 2.4.
                EXPECT_NEAR(v[0], (side == 0 ? -2.0f : 2.0f) * c.growth, 1e-5f) << c.h << " " << k;
                EXPECT_NEAR(v[1], 0.03f, 1e-6f);
                EXPECT_NEAR(v[2], z[k], 1e-5f) << c.h << " " << k;
                EXPECT_EQ(v[4], side == 0 ? 0.0f : 1.0f);
                EXPECT_EQ(v[5], kBlobShadowV[k]);
            }
        }
    }
    EXPECT_EQ(kBlobShadowV[1], 0.1875f);
    EXPECT_EQ(kBlobShadowV[2], 0.8125f);
}

TEST_F(BlobShadowDrawTest, NothingIsDrawnBeforeTheMaterialIsInOrWithoutBlobs)
{
    Draw();
    EXPECT_EQ(ListEntryCount(views.buffers[3]), 0u);
    ASSERT_TRUE(GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {-3, 3, 1, -1}, {2, 2, 2, 2}, 0));
    list->enabled = 0;
    Draw();
    EXPECT_EQ(ListEntryCount(views.buffers[3]), 0u);
    // The early return comes before the constants, so a disabled list leaves the table untouched
    // as well.
    EXPECT_EQ(context.constants.values[67], 0u);
    list->enabled = 1;
    ASSERT_TRUE(GraphicsRenderer::AddBlobShadow(*list, GroundBasis(4, 0), {-3, 3, 1, -1}, {2, 2, 2, 2}, 0));
    Draw();
    // Drawing does not empty the list: the blob added earlier is still there, and the two make two
    // separate entries.
    EXPECT_EQ(ListEntryCount(views.buffers[3]), 2u);
}
// Records 1 to 4 hold the frame's packet processor: the blobs' constants go into its tables and
// the strips into the view's lists; a record holding neither kind is not drawn into.
TEST_F(BlobShadowDrawTest, DrawsThroughAProcessorRecordAndRefusesOthers)
{
    RenderPacketProcessor processor;
    RenderView direct{};
    direct.Initialize(&views, &processor, uintptr_t(&builder), uintptr_t(processor.constants),
                      uintptr_t(processor.samplers));
    ASSERT_TRUE(
        GraphicsRenderer::AddBlobShadow(*list, GroundBasis(0, 0), {-3, 3, 1, -1}, {2, 2, 2, 2}, 0.625f));
    // Different values on the diagonal show that this matrix arrived, with each row in its place,
    // and not the identity the fixture's Draw uses.
    const Vector4 vp[4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
    GraphicsRenderer::DrawBlobShadows(*list, {100, 0.03f, 0, 1}, vp, &direct, 3, fog);
    ASSERT_EQ(ListEntryCount(views.buffers[3]), 1u);
    const auto* opacity = reinterpret_cast<const float*>(uintptr_t(processor.constants[67]));
    ASSERT_NE(opacity, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(opacity[i], 0.25f, 1e-6f);
    const auto* rows = reinterpret_cast<const float*>(uintptr_t(processor.constants[10]));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0], 2.0f);
    EXPECT_EQ(rows[5], 3.0f);
    EXPECT_EQ(rows[10], 4.0f);
    EXPECT_NE(processor.constants[0], 0u);
    EXPECT_EQ(context.constants.values[67], 0u) << "the render context is not the record's";

    // A processor word whose tables are not the record's: nothing is drawn, nothing written.
    RenderPacketProcessor other;
    RenderView stray{};
    stray.Initialize(&views, &other, uintptr_t(&builder), uintptr_t(processor.constants),
                     uintptr_t(processor.samplers));
    RenderView strayContext{};
    strayContext.Initialize(&views, &context, uintptr_t(&builder), uintptr_t(processor.constants), 0);
    for (RenderView* v : {&stray, &strayContext})
    {
        GraphicsRenderer::DrawBlobShadows(*list, {100, 0.03f, 0, 1}, vp, v, 3, fog);
        // The count stays at 1 from the valid draw above, since nothing is reset in between.
        EXPECT_EQ(ListEntryCount(views.buffers[3]), 1u);
        EXPECT_EQ(other.constants[67], 0u);
        EXPECT_EQ(context.constants.values[67], 0u);
    }
}
} // namespace blob_shadows_tests
