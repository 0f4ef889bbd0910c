/*
 * Checks the material-driven screen quads by running each draw against a recorded device and then
 * reading back what it left behind. A test fills the input record, takes an ImmediateQuadPass from
 * the view, calls Mark and draws. It then looks at the processor's constant and sampler tables,
 * the device call log or the vertex buffer. The tables keep their entries from one draw to the
 * next within a test, so a test that expects an entry to be empty clears them first or draws into
 * fresh ones. The later tests go through GraphicsRenderer, which finds its materials in its global
 * resource table.
 */
#include "graphics/composite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

#include "graphics/frame_constants.h"
#include "graphics/graphics_renderer.h"
#include "graphics/sky_draw.h"
#include "render/device/device_constants.h"
#include "render/device/render_states.h"
#include "render/device/render_target_set.h"
#include "render/packets/draw_test_support.h"
#include "render/packets/render_camera.h"
#include "resource/loader/resource_entry.h"

namespace composite_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Static storage: the surface sets hold 32-bit addresses of the set's target records.
RenderTargetSet g_gbuffer;
// These sets outlive a single test, so whatever a test creates in them has to be released in
// TearDown before the next test calls Create again.
RenderTargetSet g_light;
// Besides the blur, this set supplies the fog gradient and tone map textures of the composite test
// and the cube of the face sky test.
RenderTargetSet g_blur;

// The fixture joins a packet processor, a primitive builder and a view record, so a quad can run
// from its inputs down to the device log. The helpers turn the 32-bit addresses in the processor's
// tables back into values a test can compare.
class CompositeTest : public DrawTest
{
protected:
    void SetUp() override
    {
        // The base goes first because everything below allocates from arena or points into views,
        // neither of which this class declares.
        DrawTest::SetUp();
        geometry = CreateGeometryBuffers(1u << 16, 1024, &arena);
        ASSERT_NE(geometry, nullptr);
        // Two elements, at byte offsets 0 and 12: three position floats, then two texture
        // coordinates. That makes 20 bytes a vertex, the stride the overlay test relies on when it
        // reads the vertex buffer.
        layout = MakeDescriptor(
            {VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0}, VertexElement{0, 0, 12, 1, 0, 255, 255, 6, 0}});
        ASSERT_NE(layout, nullptr);
        ASSERT_TRUE(builder.Initialize(8192, 1024, &arena));
        builder.SetGeometryBuffers(geometry);
        builder.SetCommandBuffer(&views.commands);
        // The last two words are the processor's own constant and sampler tables.
        // ImmediateQuadPass::ForView accepts the record only when they belong to the processor it
        // names, as the render context test shows.
        view.Initialize(&views, &processor, uintptr_t(&builder), uintptr_t(processor.constants),
                        uintptr_t(processor.samplers));
        // The two descriptions differ only in the words at index 3 and 4, 1 here and 2 for linear.
        // The tests tell the samplers apart by address, so they must stay two separate records.
        point = MakeSampler({3, 3, 1, 1, 1, 1, 0, 1, 0});
        linear = MakeSampler({3, 3, 1, 2, 2, 1, 0, 1, 0});
        ASSERT_NE(point, nullptr);
        ASSERT_NE(linear, nullptr);
    }
    // Sampler states live in low memory: the packets hold their 32-bit addresses.
    SamplerState* MakeSampler(std::initializer_list<uint32_t> words)
    {
        // SamplerState reports its own size, so the allocation follows the type if its record
        // grows. The record is built in place and belongs to the arena.
        ko::core::MemoryRequirements r{};
        SamplerState::GetResourceDescriptor(&r);
        auto* record = static_cast<SamplerState*>(
            arena.Allocate(r.kinds[ko::core::MemoryKindMain].size, "test", 0, 16, 0));
        SamplerStateDescription d{};
        // The list must not be longer than d.words, since the copy has no bound of its own. Words
        // past the end of a shorter list keep their initial value.
        std::copy(words.begin(), words.end(), d.words);
        return SamplerState::Initialize(record, d);
    }
    void TearDown() override
    {
        // All three are released whichever of them the test created, so Release must accept a set
        // that was never filled.
        g_gbuffer.Release();
        g_light.Release();
        g_blur.Release();
        // Staging and geometry go back to the arena before the base is torn down, and the staging
        // goes first because the builder still refers to the geometry buffers.
        builder.ReleaseStaging(&arena);
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }
    // A material drawn by `technique` whose pass binds the given samplers to stages 0, 1, ...
    Material* MaterialFor(uint8_t technique, std::vector<uint8_t> samplers = {})
    {
        // The position of an id in samplers is its stage: {3, 10, 22} puts sampler 22 on stage 2.
        // An empty list gives a pass that binds no samplers, which is enough where a test only
        // reads the tables.
        PassRecipe recipe;
        recipe.descriptor = layout;
        recipe.drawSamplerIds = std::move(samplers);
        // The shader knows this one technique, mapped to pass 0. Drawing with a different
        // technique number fails, which the G-buffer clear test uses.
        return MakeMaterial(MakeShader({MakePass(recipe)}, {{technique, 0}}, layout), 7);
    }
    Vector4 Constant(uint32_t id, uint32_t row = 0) const
    {
        // EXPECT_NE records the failure but does not stop, so the zero check after it is what
        // keeps a missing constant from being read through a null address.
        EXPECT_NE(processor.constants[id], 0u) << id;
        if (processor.constants[id] == 0)
            return Vector4{};
        // A table entry is the 32-bit address of the constant's data. For a matrix, row steps
        // through it one Vector4 at a time; the caller must keep row inside the constant's size.
        return reinterpret_cast<const Vector4*>(uintptr_t(processor.constants[id]))[row];
    }
    // {texture, sampler state} of a sampler id.
    std::pair<uint32_t, uint32_t> Sampler(uint32_t id) const
    {
        // An id that was never bound gives {0, 0}, without a recorded failure, so a test can also
        // compare against an empty binding.
        if (processor.samplers[id] == 0)
            return {0, 0};
        const auto* slot = reinterpret_cast<const uint32_t*>(uintptr_t(processor.samplers[id]));
        return {slot[0], slot[1]};
    }
    static bool MakeTargets(RenderTargetSet& set, uint32_t colours, uint32_t size, uint32_t levels = 1)
    {
        // Square, flat A8R8G8B8 colour targets with no depth attachment described. The depth
        // texture test depends on that absence.
        RenderTargetSetDescription d{};
        d.width = size;
        d.height = size;
        d.levels = levels;
        d.layout = kTargetFlat;
        for (uint32_t i = 0; i < colours; ++i)
            d.colour[i] = {1, 1, kFormatA8R8G8B8};
        return set.Create(d);
    }
    // Keeps the low 32 bits, as the tables do. Comparing these is only meaningful for objects that
    // live in low memory.
    static uint32_t Address(const void* p) { return uint32_t(uintptr_t(p)); }
    static void ExpectVector(const Vector4& v, const Vector4& e, const char* what)
    {
        // EXPECT_FLOAT_EQ allows a few units in the last place, so values that went through
        // arithmetic still match; the label names the constant in a failure.
        EXPECT_FLOAT_EQ(v.x, e.x) << what;
        EXPECT_FLOAT_EQ(v.y, e.y) << what;
        EXPECT_FLOAT_EQ(v.z, e.z) << what;
        EXPECT_FLOAT_EQ(v.w, e.w) << what;
    }

    // Its tables are what Constant and Sampler read; view holds their addresses, so the processor
    // must stay in place for the whole test.
    RenderPacketProcessor processor;
    GeometryBuffers* geometry = nullptr;
    VertexDescriptor* layout = nullptr;
    ImmediatePrimitiveBuilder builder;
    RenderView view{};
    SamplerState* linear = nullptr;
    SamplerState* point = nullptr;
};

TEST_F(CompositeTest, TheCompositeWritesItsConstantsBindsItsSixSamplersAndDrawsOneQuad)
{
    ASSERT_TRUE(MakeTargets(g_gbuffer, 3, 64));
    ASSERT_TRUE(MakeTargets(g_light, 1, 64));
    FrameConstants frame{};
    FrameConstants::Reset(frame);
    // The values 1 to 12 are all different, so a vector written to the wrong constant or with its
    // components swapped shows up below.
    frame.layerFog = Vector4{1, 2, 3, 4};
    frame.fogColourPlusWhiteLevel = Vector4{5, 6, 7, 8};
    frame.scattering = Vector4{9, 10, 11, 12};
    CompositeFrameValues values;
    values.colourSaturation = Vector4{0.5f, 0.6f, 0.7f, 0.8f};
    values.motionBlurPixel = Vector4{0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_TRUE(MakeTargets(g_blur, 2, 8));
    const KoRaster& gradient = *g_blur.Texture(0);
    const KoRaster& toneMap = *g_blur.Texture(1);

    CompositeInputs in;
    // This order decides the expected texture log: the light buffer, sampler 22, comes third and
    // so lands on stage 2, although its id is larger than that of sampler 8 after it.
    in.material = MaterialFor(0, {3, 10, 22, 8, 33, 36});
    in.quad.offset = Vector4{-1, 1, 0, 0};
    in.quad.rightUp = Vector4{2, -2, 0, 0};
    in.frame = &frame;
    in.values = &values;
    in.matrices.view = kFrameIdentity;
    in.matrices.viewProjection = kFrameIdentity;
    in.matrices.cameraToWorld = kFrameIdentity;
    // Only this matrix carries a position, so the {3, 4, 5, 1} expected in row 3 of constant 77
    // can come from nowhere else.
    in.matrices.cameraToWorld.rows[3] = Vector4{3, 4, 5, 1};
    in.gbuffer = &g_gbuffer;
    in.light = &g_light;
    in.linearClamp = linear;
    in.pointClamp = point;
    in.fogGradient = &gradient;
    in.toneMap = &toneMap;
    in.buildFogGradient = true;
    // Counts the callback's runs through fogContext; exactly one is expected for a single
    // composite.
    int gradientBuilds = 0;
    in.fogContext = &gradientBuilds;
    in.refreshFogGradient = [](void* c)
    {
        ++*static_cast<int*>(c);
        return true;
    };

    ImmediateQuadPass pass = ImmediateQuadPass::ForView(view);
    ASSERT_TRUE(pass.Ready());
    // Since and Count look at the device calls made after the latest Mark, which keeps the setup's
    // calls out of the comparison.
    Mark();
    EXPECT_EQ(DrawCompositeQuad(pass, in), kDeviceOk);
    EXPECT_EQ(gradientBuilds, 1);
    ExpectVector(Constant(85), Vector4{-1, 1, 0, 0}, "gOffsetXYZ");
    ExpectVector(Constant(86), Vector4{2, -2, 0, 0}, "gRightUp");
    ExpectVector(Constant(100), Vector4{0.5f, 0.6f, 0.7f, 0.8f}, "ColourSaturation");
    ExpectVector(Constant(115), Vector4{1, 2, 3, 4}, "LayerFogCoeffs");
    ExpectVector(Constant(34), Vector4{5, 6, 7, 8}, "FogColourPlusWhiteLevel");
    ExpectVector(Constant(123), Vector4{0.1f, 0.2f, 0.3f, 0.4f}, "MotionBlurPixelConstant");
    // values.motionBlur was left at its default identity, so its last row is {0, 0, 0, 1}.
    ExpectVector(Constant(122, 3), Vector4{0, 0, 0, 1}, "MotionBlurVertexConstant");
    ExpectVector(Constant(33), Vector4{9, 10, 11, 12}, "ScattCoeffs");
    // Identity view projection: its inverse, and the camera position through the identity view.
    ExpectVector(Constant(77, 0), Vector4{1, 0, 0, 0}, "inverseViewProj row 0");
    ExpectVector(Constant(77, 3), Vector4{3, 4, 5, 1}, "inverseViewProj row 3");
    ExpectVector(Constant(10, 2), Vector4{0, 0, 1, 0}, "ViewProjectionModified");

    EXPECT_EQ(Sampler(3), std::make_pair(Address(g_gbuffer.Texture(0)), Address(linear)));
    EXPECT_EQ(Sampler(10), std::make_pair(Address(g_gbuffer.Texture(1)), Address(linear)));
    EXPECT_EQ(Sampler(8), std::make_pair(Address(g_gbuffer.Texture(2)), Address(point)));
    EXPECT_EQ(Sampler(33), std::make_pair(Address(&gradient), Address(linear)));
    EXPECT_EQ(Sampler(36), std::make_pair(Address(&toneMap), Address(point)));
    // After the draw the light buffer is read through the point sampler again.
    EXPECT_EQ(Sampler(22), std::make_pair(Address(g_light.Texture(0)), Address(point)));

    // The golden log: the pass's six stages in the sampler order, then one strip of two triangles.
    const Calls draws = Since({"SetTexture", "DrawPrimitive", "DrawIndexedPrimitive"});
    // Stops the test here on an empty log, because draws.back() on an empty list is undefined. The
    // rfind with position 0 then tests for a prefix and leaves the remaining arguments open.
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().rfind("DrawPrimitive 5 ", 0), 0u) << draws.back();
    const Calls textures = Since({"SetTexture"});
    const Calls expected = {
        "SetTexture 0 " + Label(g_gbuffer.Texture(0)->texture.Get()),
        "SetTexture 1 " + Label(g_gbuffer.Texture(1)->texture.Get()),
        "SetTexture 2 " + Label(g_light.Texture(0)->texture.Get()),
        "SetTexture 3 " + Label(g_gbuffer.Texture(2)->texture.Get()),
        "SetTexture 4 " + Label(gradient.texture.Get()),
        "SetTexture 5 " + Label(toneMap.texture.Get()),
    };
    // Guards the subtraction below: with fewer than six entries the iterator would start before
    // the list. Only the last six are compared, so earlier SetTexture calls are allowed.
    ASSERT_GE(textures.size(), expected.size());
    EXPECT_EQ(Calls(textures.end() - expected.size(), textures.end()), expected);
    EXPECT_EQ(Count("DrawPrimitive"), 1u);
}

TEST_F(CompositeTest, ARecordHoldingARenderContextGivesNoPass)
{
    // Record 0's kind: the processor word is a render context with its own tables.
    RenderContext context;
    context.Initialize(&views.commands);
    RenderView contextView{};
    contextView.Initialize(&views, &context, uintptr_t(&builder), uintptr_t(context.constants.values),
                           uintptr_t(context.samplers.values));
    // Taken before the refused calls, so the check further down proves that SetVector on an
    // unready pass did not touch the processor's table.
    const uint32_t before = processor.constants[85];
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(contextView);
    EXPECT_FALSE(pass.Ready());
    const Vector4 v{1, 2, 3, 4};
    EXPECT_FALSE(pass.SetVector(85, v));
    EXPECT_FALSE(pass.SetSampler(0, point, nullptr));
    EXPECT_EQ(processor.constants[85], before);
    // A record whose table word names neither kind is refused too.
    RenderView mixed{};
    // Names the processor but hands over the context's tables. Either half would be valid in a
    // record of its own kind; the mismatch is what gets refused.
    mixed.Initialize(&views, &processor, uintptr_t(&builder), uintptr_t(context.constants.values),
                     uintptr_t(context.samplers.values));
    EXPECT_FALSE(ImmediateQuadPass::ForView(mixed).Ready());
    EXPECT_TRUE(ImmediateQuadPass::ForView(view).Ready());
}

TEST_F(CompositeTest, TheLightBufferFilterAndTheDepthTextureChooseTheirSources)
{
    ASSERT_TRUE(MakeTargets(g_gbuffer, 3, 32));
    ASSERT_TRUE(MakeTargets(g_light, 1, 32));
    FrameConstants frame{};
    FrameConstants::Reset(frame);
    CompositeInputs in;
    in.material = MaterialFor(0);
    // values is left null here and buildFogGradient false, and the draw is still expected to
    // succeed.
    in.frame = &frame;
    in.gbuffer = &g_gbuffer;
    in.light = &g_light;
    in.linearClamp = linear;
    in.pointClamp = point;
    // With the filter set the light buffer is drawn through linear, so finding point on sampler 22
    // afterwards shows that the draw put it back.
    in.lightBufferFilter = true;
    in.depthTexture = true;
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(view);
    EXPECT_EQ(DrawCompositeQuad(pass, in), kDeviceOk);
    // The set has no depth attachment, so the depth texture slot is empty rather than the
    // colour-encoded one; the scattering is only written for the main view's gradient.
    EXPECT_EQ(Sampler(8).first, 0u);
    EXPECT_EQ(processor.constants[33], 0u);
    EXPECT_EQ(Sampler(22).second, Address(point));

    // Without its material nothing is written or drawn.
    processor.ClearTables();
    // The tables were just emptied, so a zero at 85 means the failed call wrote nothing, not even
    // its first quad vector.
    in.material = nullptr;
    Mark();
    EXPECT_NE(DrawCompositeQuad(pass, in), kDeviceOk);
    EXPECT_EQ(processor.constants[85], 0u);
    EXPECT_EQ(Count("DrawPrimitive"), 0u);
}

TEST_F(CompositeTest, VariantsTakeTheStoredProjectionsAndTheFaceCopies)
{
    FrameConstants frame{};
    FrameConstants::Reset(frame);
    // Each source matrix gets its own marker, 2, 3, 5 or 7, in an element on the diagonal, so the
    // value read back tells which source a variant took.
    frame.viewMatrices[0].rows[0].x = 2.0f;
    frame.viewMatrices[1].rows[0].x = 3.0f;
    RenderCamera face{};
    face.Initialize(1.5707964f, 1.0f, 0.1f, 100.0f);
    // The markers are written after Initialize, which would otherwise be free to overwrite them,
    // and before the copy is stored.
    face.viewProjection.rows[1].y = 7.0f;
    face.view.rows[3] = Vector4{1, 2, 3, 1};
    face.cameraToWorld.rows[3] = Vector4{-1, -2, -3, 1};
    StoreFaceCameraCopy(frame, 1, face);

    CompositeViewMatrices main{kFrameIdentity, kFrameIdentity, kFrameIdentity};
    main.viewProjection.rows[2].z = 5.0f;
    CompositeViewMatrices out{};
    ASSERT_TRUE(CompositeMatricesForVariant(out, 0, main, frame));
    EXPECT_FLOAT_EQ(out.viewProjection.rows[2].z, 5.0f);
    ASSERT_TRUE(CompositeMatricesForVariant(out, 1, main, frame));
    EXPECT_FLOAT_EQ(out.viewProjection.rows[0].x, 2.0f);
    ASSERT_TRUE(CompositeMatricesForVariant(out, 2, main, frame));
    EXPECT_FLOAT_EQ(out.viewProjection.rows[0].x, 3.0f);
    // Variant 4 is face 1.
    ASSERT_TRUE(CompositeMatricesForVariant(out, 4, main, frame));
    EXPECT_FLOAT_EQ(out.viewProjection.rows[1].y, 7.0f);
    EXPECT_FLOAT_EQ(out.view.rows[3].y, 2.0f);
    EXPECT_FLOAT_EQ(out.cameraToWorld.rows[3].z, -3.0f);
    // Variant 9 would be face 9 - 3 = 6, one past the last cube face, so the lookup reports false.
    EXPECT_FALSE(CompositeMatricesForVariant(out, 9, main, frame));
}

TEST_F(CompositeTest, TheGBufferClearDrawsWithItsGreyAndTechnique13)
{
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(view);
    Mark();
    EXPECT_EQ(DrawGBufferClear(pass, MaterialFor(13), ScreenQuadVectors{}), kDeviceOk);
    ExpectVector(Constant(48), Vector4{0.5f, 0.5f, 0.5f, 0.1f}, "SkyReflectionColour");
    // The renderer's quad vectors as they start: the whole target, top left first.
    ExpectVector(Constant(85), Vector4{-1, 1, 0, 0}, "gOffsetXYZ");
    ExpectVector(Constant(86), Vector4{2, -2, 0, 0}, "gRightUp");
    // Marking again after this separates the two counts: the first draw must not be mistaken for
    // one made by the failing call.
    EXPECT_EQ(Count("DrawPrimitive"), 1u);
    // A material without technique 13 draws nothing.
    Mark();
    EXPECT_NE(DrawGBufferClear(pass, MaterialFor(0), ScreenQuadVectors{}), kDeviceOk);
    EXPECT_EQ(Count("DrawPrimitive"), 0u);
    EXPECT_NE(DrawGBufferClear(pass, nullptr, ScreenQuadVectors{}), kDeviceOk);
}

TEST_F(CompositeTest, TheOverlaysSitInTheirRectanglesAndReadTheWholeTarget)
{
    EXPECT_FLOAT_EQ(kMirrorOverlayRect.x, 0.35f);
    EXPECT_FLOAT_EQ(kMirrorOverlayRect.y, 0.07f);
    EXPECT_FLOAT_EQ(kMirrorOverlayRect.width, 0.3f);
    EXPECT_FLOAT_EQ(kMirrorOverlayRect.height, 0.18f);
    EXPECT_FLOAT_EQ(kInsetOverlayRect.x, 0.68f);
    EXPECT_FLOAT_EQ(kInsetOverlayRect.y, 0.1f);
    EXPECT_FLOAT_EQ(kInsetOverlayRect.width, 0.25f);
    EXPECT_FLOAT_EQ(kInsetOverlayRect.height, 0.25f);

    ASSERT_TRUE(MakeTargets(g_light, 1, 16));
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(view);
    const Vector4 depth = DepthLinearisation(1.0f, 8.0f);
    // The cursor is a byte offset into the vertex buffer. Taken before the draw, it points at the
    // first byte the quad will write.
    const uint32_t before = geometry->vertexCursor.load();
    EXPECT_EQ(DrawTargetOverlay(pass, MaterialFor(0), ScreenQuadVectors{}, kMirrorOverlayRect,
                                g_light.Texture(0), linear, depth),
              kDeviceOk);
    ExpectVector(Constant(35), Vector4{1, 1, 0, 0}, "HDRConstants");
    ExpectVector(Constant(113), depth, "HDRToneMapping");
    EXPECT_EQ(Sampler(3), std::make_pair(Address(g_light.Texture(0)), Address(linear)));
    // The four corners as the vertex buffer holds them: position (x, y, 0), then (u, v).
    ASSERT_GE(geometry->vertexCursor.load() - before, 4u * 20u);
    const auto* v = reinterpret_cast<const float*>(geometry->vertexBuffer->buffer->Data() + before);
    // Corners run top left, top right, bottom left, bottom right, the order a strip needs. The far
    // edges are 0.35 + 0.3 = 0.65 and 0.07 + 0.18 = 0.25, while u and v still span 0 to 1.
    const float expected[4][5] = {
        {0.35f, 0.07f, 0, 0, 0}, {0.65f, 0.07f, 0, 1, 0}, {0.35f, 0.25f, 0, 0, 1}, {0.65f, 0.25f, 0, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(v[i * 5 + k], expected[i][k]) << i << " " << k;
}

TEST_F(CompositeTest, EachBlurLevelBindsItsLevelAndWritesItsTapsAndLod)
{
    // Three levels of 256, 128 and 64 pixels, so that both level 1 and level 2 exist to be bound.
    ASSERT_TRUE(MakeTargets(g_blur, 1, 256, 3));
    BlurLevelInputs in;
    in.material = MaterialFor(0);
    in.target = &g_blur;
    in.sampler = linear;
    in.direction[0] = 1.0f;
    in.direction[1] = 0.0f;
    in.aspect = 1.0f;
    ImmediateQuadPass pass = ImmediateQuadPass::ForView(view);
    for (uint32_t level : {1u, 2u})
    {
        Mark();
        EXPECT_EQ(DrawBlurLevel(pass, in, level), kDeviceOk);
        // sx = 0.5 x g / (256 / L); the first tap sits at -8.75.
        const float sx = 0.5f / float(256 / level);
        // Worked through: level 1 gives sx = 0.5 / 256 = 0.001953125 and a first tap at about
        // -0.01709. Level 2 divides by 128, so sx and every tap offset double.
        EXPECT_FLOAT_EQ(Constant(106).x, sx * -8.75f) << level;
        EXPECT_FLOAT_EQ(Constant(106).z, sx * -3.75f) << level;
        EXPECT_FLOAT_EQ(Constant(107).x, sx * 1.25f) << level;
        EXPECT_FLOAT_EQ(Constant(107).z, sx * 6.25f) << level;
        EXPECT_FLOAT_EQ(Constant(108).x, sx * 10.0f) << level;
        // The five weights add up to one: four times 2/9 here plus 1/9 in constant 110, so the
        // blur keeps the overall brightness.
        ExpectVector(Constant(109), Vector4{0.22222222f, 0.22222222f, 0.22222222f, 0.22222222f}, "weights");
        // The lod is one less than the level being drawn: level 1 reads lod 0 and level 2 reads
        // lod 1, so a pass reads the level above the one it writes. This is why the levels are
        // drawn in ascending order.
        ExpectVector(Constant(110), Vector4{0.11111111f, float(level - 1), 0, 0}, "weight 4 and lod");
        EXPECT_EQ(Sampler(3), std::make_pair(Address(g_blur.Texture(0)), Address(linear)));
        EXPECT_GT(Count("SetRenderTarget"), 0u) << level;
        // The viewport halves with each level, 128 for level 1 and 64 for level 2, which shows
        // that the level itself was bound and not the full target.
        EXPECT_EQ(Device().viewport.width, 256u >> level) << "level " << level << " is bound";
        EXPECT_EQ(Count("DrawPrimitive"), 1u) << level;
    }
    EXPECT_NE(DrawBlurLevel(pass, in, 0), kDeviceOk);
}
// The renderer's entry points take their material from the global resources and draw through the
// view record they are given.
class RendererQuadTest : public CompositeTest
{
protected:
    void SetUp() override
    {
        CompositeTest::SetUp();
        renderer = std::make_unique<GraphicsRenderer>();
        // Puts the constants into their reset state before a test stores face cameras in them or
        // passes them to a draw.
        FrameConstants::Reset(renderer->frame.constants);
    }
    void TearDown() override
    {
        // The renderer goes before the base because its resource table points at entries and
        // materials made in the arena.
        renderer.reset();
        CompositeTest::TearDown();
    }
    void Give(uint32_t index, Material* material)
    {
        // Builds the entry in arena storage, so nothing here deletes it. The material is recorded
        // as an arena address and a size, the form in which the renderer looks it up.
        auto* entry = new (arena.Make<ResourceEntry>()) ResourceEntry();
        entry->data[MAIN] = arena.Address(material);
        entry->size[MAIN] = sizeof(Material);
        renderer->globalResources[index].entry = entry;
    }
    std::unique_ptr<GraphicsRenderer> renderer;
};

TEST_F(RendererQuadTest, EachQuadWaitsForItsOwnMaterial)
{
    // Nothing is loaded: nothing is drawn.
    Mark();
    renderer->ClearGBuffer(&view);
    renderer->DrawMirrorOverlay(&view);
    renderer->DrawInsetOverlay(&view);
    renderer->DrawComposite(&view, nullptr, nullptr, renderer->frame.constants, 0, kResourceGBufferComposite,
                            false);
    EXPECT_EQ(Count("DrawPrimitive"), 0u);

    // Each material must offer the technique its quad asks for: 13 for the clear, 0 for the
    // overlays and the composite.
    Give(kResourceClearGBuffer, MaterialFor(13));
    Give(kResourceBlit2D, MaterialFor(0));
    Give(kResourceGBufferCompositeNoFog, MaterialFor(0));
    renderer->quadVectors.rightUp = Vector4{2, -2, 0, 0};
    Mark();
    renderer->ClearGBuffer(&view);
    EXPECT_EQ(Count("DrawPrimitive"), 1u);
    ExpectVector(Constant(86), Vector4{2, -2, 0, 0}, "the renderer's quad vectors");
    renderer->DrawMirrorOverlay(&view);
    renderer->DrawInsetOverlay(&view);
    // The count runs on from the Mark before the clear: one clear plus two overlays makes three.
    EXPECT_EQ(Count("DrawPrimitive"), 3u);
    // A face variant of the no-fog composite: no gradient for it, so no scattering either.
    processor.ClearTables();
    // Variant 4 selects the stored camera of face 1. Both target sets are null, and the quad is
    // still expected to be drawn.
    renderer->DrawComposite(&view, nullptr, nullptr, renderer->frame.constants, 4,
                            kResourceGBufferCompositeNoFog, true);
    EXPECT_EQ(Count("DrawPrimitive"), 4u);
    EXPECT_EQ(processor.constants[33], 0u);
    EXPECT_NE(processor.constants[77], 0u);
    // The main composite's own material is still not loaded.
    renderer->DrawComposite(&view, nullptr, nullptr, renderer->frame.constants, 0, kResourceGBufferComposite,
                            false);
    // Still four: loading the no-fog material does not let the main composite draw with it.
    EXPECT_EQ(Count("DrawPrimitive"), 4u);
}

TEST_F(RendererQuadTest, AFaceSkySetsItsExposureBindsTheFaceAndClearsIt)
{
    const RenderTargetSetDescription d = CubeTargetDescription(32);
    ASSERT_TRUE(g_blur.Create(d));
    // Both constants are registered with 16 bytes, one vector of four floats, and are read back
    // below from the context's table and not from the processor's.
    GetShaderConstantRegistry().Register(35, "HDRConstants", 16);
    GetShaderConstantRegistry().Register(113, "HDRToneMapping", 16);
    RenderContext context{};
    context.Initialize(&views.commands);
    FrameConstants& frame = renderer->frame.constants;
    RenderCamera face{};
    face.Initialize(1.5707964f, 1.0f, 0.1f, 100.0f);
    face.cameraToWorld.rows[3] = Vector4{4, 5, 6, 1};
    // Stored under face 2, the same face the sky is drawn for below.
    StoreFaceCameraCopy(frame, 2, face);
    SkyViewInputs sky{};
    SkyDrawInputs environment{};
    Mark();
    // Without the sky's material nothing is drawn, but the face is set up and cleared.
    EXPECT_FALSE(renderer->DrawEnvmapFaceSky(sky, environment, &g_blur, 2, 4.0f, frame, &context));
    const auto* hdr = reinterpret_cast<const float*>(uintptr_t(context.constants.values[35]));
    ASSERT_NE(hdr, nullptr);
    EXPECT_FLOAT_EQ(hdr[0], 4.0f);
    // The second component is the reciprocal of the exposure passed in: 1 / 4.0 = 0.25.
    EXPECT_FLOAT_EQ(hdr[1], 0.25f);
    const auto* depth = reinterpret_cast<const float*>(uintptr_t(context.constants.values[113]));
    ASSERT_NE(depth, nullptr);
    const Vector4 expected = DepthLinearisation(frame.depthA, frame.depthB);
    EXPECT_FLOAT_EQ(depth[0], expected.x);
    // Exactly one clear is expected, to opaque black, so a face without its sky still starts from
    // a known colour.
    EXPECT_EQ(Since({"Clear"}), (Calls{"Clear 0 1 0xFF000000 1 0"}));
    EXPECT_EQ(Count("DrawPrimitive") + Count("DrawIndexedPrimitive"), 0u);
    // Faces are numbered 0 to 5, so 6 lies outside the cube.
    EXPECT_FALSE(renderer->DrawEnvmapFaceSky(sky, environment, &g_blur, 6, 4.0f, frame, &context));
}
} // namespace composite_tests
