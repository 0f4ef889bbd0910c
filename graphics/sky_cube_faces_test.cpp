/*
 * Runs the sky passes against a recorded device and checks which calls they issue, for the six
 * faces of the sky-only cube and for the main view. Both kinds of pass put their dome through the
 * same one-entry slot of the direct lists, draw it at once and leave the slot empty, so most tests
 * end by counting the slot's entries. A test calls Mark, runs a pass, then reads the calls made
 * since with Since or Count. The refusals are covered too: missing sky inputs, material or cube, a
 * face out of range, and a view record of the wrong kind.
 */
#include "graphics/sky_cube_faces.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "effects/effect_draw_test_support.h"
#include "graphics/composite.h"
#include "graphics/device_frame_passes.h"
#include "graphics/frame_constants.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_target_table.h"
#include "render/device/raster.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/packets/render_camera.h"
#include "render/packets/view_records.h"

namespace sky_cube_face_tests
{
using KoMathVPU::Vector4;

// Static storage: a target set's surface table holds 32-bit addresses of its own records.
RenderTargetSet g_skyCube;

// Builds a renderer with one frame begun and puts a small cube into the global render target table
// under the sky reflection's entry. The table outlives each test, so the entry it held is kept and
// put back afterwards.
class SkyCubeFaceTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the arena, the memory and the material used below
        // are its members.
        SetUpDraw(64, 64);
        ShaderConstantRegistry& r = GetShaderConstantRegistry();
        for (uint32_t id :
             {8u, 35u, 113u, 117u, 118u, 119u, 121u, 124u, 125u, 126u, 127u, 128u, 129u, 130u, 131u, 132u})
            ASSERT_TRUE(r.Register(id, "sky", 16));
        renderer = std::make_unique<GraphicsRenderer>();
        GraphicsRenderer& g = *renderer;
        g.frameMemory = memory;
        ASSERT_TRUE(g.objectLists.Create(kObjectListSlots, &arena, g.frameMemory));
        ASSERT_TRUE(g.renderLists.Create(kRenderListSlots, &arena, g.frameMemory));
        ASSERT_TRUE(g.directLists.Create(kDirectListSlots, &arena, g.frameMemory));
        ASSERT_TRUE(InitSkyDome(g.sky, &arena));
        // The frame begins only once the lists exist, since this is where the sky slot gets its
        // reserved array and the main view its packet processor.
        g.BeginFrame(0);

        const RenderTargetSetDescription d = CubeTargetDescription(16);
        ASSERT_TRUE(g_skyCube.Create(d));
        kept = GetRenderTargetTable().entries[kTargetCubeSkyReflection];
        GetRenderTargetTable().entries[kTargetCubeSkyReflection] = &g_skyCube;

        layers = arena.Make<KoRaster>(4);
        for (uint32_t i = 0; i < 4; ++i)
            environment.cloudLayers[0][i] = &layers[i];
        environment.material = material;
        // Each face's camera stands somewhere of its own.
        for (uint32_t f = 0; f < kSkyCubeFaces; ++f)
        {
            RenderCamera camera{};
            camera.Initialize(1.5707964f, 1.0f, 0.1f, 100.0f);
            camera.cameraToWorld.rows[3] = Vector4{float(f), 10.0f + float(f), 0.0f, 1.0f};
            StoreFaceCameraCopy(g.frame.constants, f, camera);
        }
        passes = std::make_unique<DeviceFramePasses>(g);
        // The passes keep a pointer to the environment, so a test that changes a field of it
        // afterwards affects the next draw without setting skyInputs again.
        passes->skyInputs = &environment;
        passes->cubeFaceExposure = 2.0f;
    }
    void TearDown() override
    {
        // The order matters: the passes refer to the renderer and go first, the table gets its old
        // entry back before the cube it points to is released, and the base fixture with its arena
        // goes last.
        passes.reset();
        GetRenderTargetTable().entries[kTargetCubeSkyReflection] = kept;
        g_skyCube.Release();
        ReleaseSkyDome(renderer->sky);
        renderer->objectLists.Release();
        renderer->renderLists.Release();
        renderer->directLists.Release();
        renderer.reset();
        EffectDrawTest::TearDown();
    }
    // The slot the face passes and the main view's sky share. It is looked up afresh on each call
    // from the renderer's direct lists, so it is usable only after SetUp has created them.
    RenderPacketBuffer& Slot() const { return renderer->directLists.buffers[kSkyCubeFaceSlot]; }

    std::unique_ptr<GraphicsRenderer> renderer;
    std::unique_ptr<DeviceFramePasses> passes;
    RenderTargetSet* kept = nullptr;
    KoRaster* layers = nullptr;
    SkyDrawInputs environment{};
};

TEST_F(SkyCubeFaceTest, EachFaceOfTheSkyOnlyCubeIsBoundClearedAndGetsItsOwnDome)
{
    std::set<std::string> faceTargets;
    for (uint32_t face = 0; face < kSkyCubeFaces; ++face)
    {
        // Marking inside the loop makes the counts below hold for one face and not for the sum so
        // far.
        Mark();
        EXPECT_TRUE(passes->Pass(FramePass::SkyCubeFace, face)) << face;
        const Calls targets = Since({"SetRenderTarget"});
        ASSERT_FALSE(targets.empty()) << face;
        // Only the first target bound in a pass is taken, so a later bind in the same pass would
        // not count as the face's surface.
        faceTargets.insert(targets.front());
        EXPECT_EQ(Since({"Clear"}), (Calls{"Clear 0 1 0xFF000000 1 0"})) << face;
        // The dome is drawn into the bound face at once, and the slot is free for the next face.
        EXPECT_EQ(Count("DrawIndexedPrimitive"), 1u) << face;
        EXPECT_EQ(ListEntryCount(Slot()), 0u) << face;
    }
    EXPECT_EQ(faceTargets.size(), size_t(kSkyCubeFaces)) << "every face binds a surface of its own";
}

TEST_F(SkyCubeFaceTest, TheFramesEnvironmentCubeStepDrawsAllSixSkyFaces)
{
    // No face marked for update: the face passes do not run, the six sky faces still do.
    RenderFrameView view{};
    FrameRenderParams params{};
    params.switches[6] = 1;
    params.exposure = 1.0f;
    Mark();
    RenderFrame(renderer->renderFrame, *passes, true, false, view, params);
    // The count spans the whole frame, so six also means that no other pass issued an indexed
    // draw.
    EXPECT_EQ(Count("DrawIndexedPrimitive"), size_t(kSkyCubeFaces));
}

TEST_F(SkyCubeFaceTest, WithoutTheSkyOrItsCubeNothingIsDrawnAndTheSlotStaysEmpty)
{
    passes->skyInputs = nullptr;
    Mark();
    EXPECT_FALSE(passes->DrawSkyCubeFace(0));
    passes->skyInputs = &environment;
    // Faces run from 0 to 5, so the count itself is the first index refused. Like the missing
    // inputs above, it is turned away before the slot is touched.
    EXPECT_FALSE(passes->DrawSkyCubeFace(kSkyCubeFaces)) << "there are six faces";
    GetRenderTargetTable().entries[kTargetCubeSkyReflection] = nullptr;
    EXPECT_FALSE(passes->DrawSkyCubeFace(1));
    // The cube is put back so that the next refusal can come from the missing material alone.
    GetRenderTargetTable().entries[kTargetCubeSkyReflection] = &g_skyCube;
    environment.material = nullptr;
    EXPECT_FALSE(passes->DrawSkyCubeFace(2)) << "no sky material";
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(ListEntryCount(Slot()), 0u);
}

TEST_F(SkyCubeFaceTest, TheSlotsReservedArrayIsReusedFaceAfterFace)
{
    RenderPacketBuffer& slot = Slot();
    const uint32_t array = slot.array;
    // A slot without an array would be emptied through Clear instead, and the test would not reach
    // the rewind it is about.
    ASSERT_NE(array, 0u) << "the frame begin reserves the slot's array";
    EXPECT_EQ(slot.blockCapacity, 1u);
    // The array has room for one entry, so a second face fits only because the slot is rewound:
    // the counts go to 0 and the write block returns to the start of the array.
    for (uint32_t face = 0; face < kSkyCubeFaces; ++face)
        EXPECT_TRUE(passes->DrawSkyCubeFace(face)) << face;
    EXPECT_EQ(slot.array, array);
    EXPECT_EQ(slot.dropped, 0u) << "no face's dome was refused for want of room";
}
} // namespace sky_cube_face_tests

namespace sky_cube_face_tests
{
TEST_F(SkyCubeFaceTest, TheMainViewsSkyIsDrawnFromTheMainCameraWhileTheStencilMarksIt)
{
    BuildPresetStateBlocks();
    ResetStateBlocks(false);
    FrameConstants& c = renderer->frame.constants;
    // Row i is (i + 1, 0.5, 0.25, i), so the x and w of a row tell which one it was when it turns
    // up again in the stars' matrix.
    for (int i = 0; i < 4; ++i)
        c.viewMatrices[0].rows[i] = Vector4{float(i + 1), 0.5f, 0.25f, float(i)};
    c.cameraToWorld.rows[3] = Vector4{5.0f, 7.0f, 9.0f, 1.0f};
    environment.celestialBrightness = 0.5f;
    environment.sunDirection = Vector4{0.0f, 0.0f, 2.0f, 0.0f};
    // The star counter keeps running, so the test compares it before and after instead of
    // expecting a fixed total.
    const uint32_t stars = renderer->sky.stars.requests;
    Mark();
    EXPECT_TRUE(passes->Pass(FramePass::SkyDraw, 0));
    const Calls calls = Since({"SetRenderState", "DrawIndexedPrimitive"});
    // Gives the index of the first call that starts with the prefix, or -1 if there is none; rfind
    // with position 0 is a plain starts-with test. All indexes refer to the same filtered list, so
    // comparing them compares the order of the calls.
    auto first = [&](const std::string& prefix) -> int
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    };
    // Render state 52 is the stencil enable of Direct3D 9.
    const int on = first("SetRenderState 52 1"), dome = first("DrawIndexedPrimitive");
    const int off = first("SetRenderState 52 0");
    ASSERT_GE(on, 0) << "the main view's sky marks the stencil";
    ASSERT_GT(dome, on) << "the dome is drawn while the stencil marking holds";
    // This is the first call that turns the stencil off, so none can have come before the dome.
    EXPECT_GT(off, dome);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(Count("Clear"), 0u) << "the lit main view's target is not cleared for the sky";
    EXPECT_EQ(ListEntryCount(Slot()), 0u) << "the shared sky slot is left empty";
    // The stars come after the dome, from the main camera's view projection.
    EXPECT_EQ(renderer->sky.stars.requests - stars, 1u);
    const KoMathVPU::Matrix44& t = renderer->sky.stars.lastViewProjection;
    // 3 and 2 are the x and w of row 2 of the main view projection, found here in row 1: the stars
    // take the rows in an order of their own.
    EXPECT_FLOAT_EQ(t.rows[1].x, 3.0f);
    EXPECT_FLOAT_EQ(t.rows[1].w, 2.0f);
}

TEST_F(SkyCubeFaceTest, TheMainViewDrawsNoSkyWithoutTheEnvironmentsSkyOrItsMaterial)
{
    passes->skyInputs = nullptr;
    Mark();
    EXPECT_FALSE(passes->DrawMainViewSky());
    passes->skyInputs = &environment;
    environment.material = nullptr;
    EXPECT_FALSE(passes->DrawMainViewSky());
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(ListEntryCount(Slot()), 0u);
}

TEST_F(SkyCubeFaceTest, TheMainViewDrawsNoSkyWhenItsRecordHoldsARenderContext)
{
    RenderView& main = renderer->frame.views[1];
    // A copy of the whole record, to be put back at the end. This local hides the fixture's member
    // of the same name, which holds the render target entry.
    const RenderView kept = main;
    ASSERT_NE(ViewPacketProcessor(main), nullptr) << "the frame begin gives the main view its processor";
    RenderContext context{};
    // Everything but the processor stays in kind: the same list set and first word, now with a
    // render context and its own constant and sampler memory. The context is a local, so the
    // record must be restored before it goes out of scope.
    main.Initialize(main.listSet, &context, main.words[0], uintptr_t(context.constants.values),
                    uintptr_t(context.samplers.values));
    // The lookup now gives null while the record's processor field is set, the very pair of
    // conditions on which DrawMainViewSky turns back. A record with no processor at all would pass
    // that check.
    ASSERT_EQ(ViewPacketProcessor(main), nullptr);
    Mark();
    EXPECT_FALSE(passes->DrawMainViewSky());
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(ListEntryCount(Slot()), 0u);
    main = kept;
    EXPECT_TRUE(passes->DrawMainViewSky()) << "the frame's own record draws the sky";
}
} // namespace sky_cube_face_tests
