#include "graphics/sky_cube_faces.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "effects/effect_draw_test_support.h"
#include "graphics/composite.h"
#include "graphics/device_frame_passes.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_target_table.h"
#include "render/device/raster.h"
#include "render/device/render_target_set.h"
#include "render/packets/render_camera.h"

namespace sky_cube_face_tests
{
using KoMathVPU::Vector4;

// Static storage: a target set's surface table holds 32-bit addresses of its own records.
RenderTargetSet g_skyCube;

class SkyCubeFaceTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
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
        g.BeginFrame(0);

        RenderTargetSetDescription d{};
        d.width = 16;
        d.height = 16;
        d.levels = 1;
        d.layout = kTargetCube;
        d.faces = 6;
        d.colour[0] = {1, 1, kFormatA8R8G8B8};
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
        passes->skyInputs = &environment;
        passes->cubeFaceExposure = 2.0f;
    }
    void TearDown() override
    {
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
        Mark();
        EXPECT_TRUE(passes->Pass(FramePass::SkyCubeFace, face)) << face;
        const Calls targets = Since({"SetRenderTarget"});
        ASSERT_FALSE(targets.empty()) << face;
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
    EXPECT_EQ(Count("DrawIndexedPrimitive"), size_t(kSkyCubeFaces));
}

TEST_F(SkyCubeFaceTest, WithoutTheSkyOrItsCubeNothingIsDrawnAndTheSlotStaysEmpty)
{
    passes->skyInputs = nullptr;
    Mark();
    EXPECT_FALSE(passes->DrawSkyCubeFace(0));
    passes->skyInputs = &environment;
    EXPECT_FALSE(passes->DrawSkyCubeFace(kSkyCubeFaces)) << "there are six faces";
    GetRenderTargetTable().entries[kTargetCubeSkyReflection] = nullptr;
    EXPECT_FALSE(passes->DrawSkyCubeFace(1));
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
    ASSERT_NE(array, 0u) << "the frame begin reserves the slot's array";
    EXPECT_EQ(slot.blockCapacity, 1u);
    for (uint32_t face = 0; face < kSkyCubeFaces; ++face)
        EXPECT_TRUE(passes->DrawSkyCubeFace(face)) << face;
    EXPECT_EQ(slot.array, array);
    EXPECT_EQ(slot.dropped, 0u) << "no face's dome was refused for want of room";
}
} // namespace sky_cube_face_tests
