/*
 * Checks the two resource readers against a small resource built by hand, and the view constant
 * writer and both glow pass entry points against a real render context. The first fixture lays out
 * an entry and its payload in one low block, and the tests then redirect single words or shrink
 * the size to see which references are refused. The second fixture registers the four constant ids
 * on top of DrawTest and reads back what was written through the context's address table.
 */
#include "graphics/render_interface_passes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "effects/glow_template.h"
#include "graphics/render_interface_module.h"
#include "platform/virtual_memory.h"
#include "render/packets/draw_test_support.h"
#include "render/packets/render_camera.h"
#include "resource/loader/resource_entry.h"

namespace render_interface_pass_tests
{
using KoMathVPU::Matrix44;

// A global effects resource in low memory whose words 25 and 27 name its two settings records.
class GlobalEffectsSettingsTest : public ::testing::Test
{
protected:
    // The payload counts 1024 bytes of this block, so data + 4096 is mapped memory that still lies
    // outside the resource.
    static constexpr size_t kBytes = 8192;
    void SetUp() override
    {
        low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        ASSERT_NE(low, nullptr);
        std::memset(low, 0, kBytes);
        entry = reinterpret_cast<ResourceEntry*>(low);
        data = low + 256;
        entry->data[MAIN] = uint32_t(uintptr_t(data));
        entry->size[MAIN] = 1024;
        handle.entry = entry;
        // The nth float holds the value n, so a wrong offset shows up directly as a wrong number.
        for (uint32_t i = 0; i < 14; ++i)
        {
            const float f = float(i + 1);
            std::memcpy(data + 200 + 4 * i, &f, 4);
        }
        const float lights[6] = {2.0f, 0.5f, 1.0f, 3.0f, 1.0f, 0.25f};
        std::memcpy(data + 400, lights, sizeof lights);
        Name(25, data + 200);
        Name(27, data + 400);
    }
    void TearDown() override { platform::Release(low, kBytes); }
    // Counts words from zero and stores the address in 32 bits, which is why the block has to come
    // from low memory.
    void Name(uint32_t word, const uint8_t* at)
    {
        const uint32_t reference = uint32_t(uintptr_t(at));
        std::memcpy(data + 4 * word, &reference, 4);
    }

    uint8_t* low = nullptr;
    ResourceEntry* entry = nullptr;
    uint8_t* data = nullptr;
    DovResource::THandle handle;
};

TEST_F(GlobalEffectsSettingsTest, TheTwoRecordsAreReadThroughTheirWords)
{
    const GlobalEffectsSettings s = ReadGlobalEffectsSettings(handle);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.tenth, 10.0f);
    EXPECT_EQ(s.eleventh, 11.0f);
    EXPECT_EQ(s.fourteenth, 14.0f);
    ASSERT_TRUE(s.vehicleLightsFound);
    EXPECT_EQ(s.vehicleLights[0], 2.0f);
    EXPECT_EQ(s.vehicleLights[5], 0.25f);
}

TEST_F(GlobalEffectsSettingsTest, ARecordOutsideTheResourceIsNotRead)
{
    // Starting at byte 1016, the record's 56 bytes would end at 1072 of 1024.
    Name(25, data + 1024 - 8); // its 14 floats would run past the end
    Name(27, data + 4096);
    const GlobalEffectsSettings s = ReadGlobalEffectsSettings(handle);
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.fourteenth, 1.0f);
    EXPECT_FALSE(s.vehicleLightsFound);
    EXPECT_FALSE(ReadGlobalEffectsSettings(DovResource::THandle{}).found);
    // Word 25 occupies bytes 100 to 103, so a size of 100 ends just before it.
    entry->size[MAIN] = 100; // the words themselves lie past the end
    EXPECT_FALSE(ReadGlobalEffectsSettings(handle).found);
}

TEST_F(GlobalEffectsSettingsTest, TheAmbientTemplatesAreNamedByWords29And30)
{
    Name(28, data + 600);
    Name(29, data + 700);
    AmbientGlowTemplates t = ReadAmbientGlowTemplates(handle);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t.night), data + 600);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t.day), data + 700);
    // Byte 944 plus 88 is 1032, eight bytes too far.
    Name(29, data + 1024 - 80); // its 88 bytes would run past the end
    t = ReadAmbientGlowTemplates(handle);
    EXPECT_NE(t.night, nullptr);
    EXPECT_EQ(t.day, nullptr);
    // Element lists: two elements at 900 fit the 1024 bytes, three do not, nor one outside it.
    auto* night = reinterpret_cast<GlowTemplate*>(data + 600);
    night->lists[kGlowHalos].elements.SetRaw(uint32_t(uintptr_t(data + 900)));
    night->lists[kGlowHalos].count = 2;
    EXPECT_NE(ReadAmbientGlowTemplates(handle).night, nullptr);
    night->lists[kGlowHalos].count = 3;
    EXPECT_EQ(ReadAmbientGlowTemplates(handle).night, nullptr);
    night->lists[kGlowHalos].count = 1;
    night->lists[kGlowHalos].elements.SetRaw(uint32_t(uintptr_t(data + 4096)));
    EXPECT_EQ(ReadAmbientGlowTemplates(handle).night, nullptr);
    // The pointer still names data + 4096 here, so the count alone decides that the template is
    // accepted.
    night->lists[kGlowHalos].count = 0; // an empty list is not followed
    EXPECT_NE(ReadAmbientGlowTemplates(handle).night, nullptr);
}

class GlowViewConstantsTest : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        ShaderConstantRegistry& r = GetShaderConstantRegistry();
        ASSERT_TRUE(r.Register(2, "projection", 64));
        ASSERT_TRUE(r.Register(4, "worldViewProj", 64));
        ASSERT_TRUE(r.Register(10, "ViewProjectionModified", 64));
        ASSERT_TRUE(r.Register(105, "gVfxConstants", 16));
        context.Initialize(&views.commands);
    }
    // The table keeps each constant's address as a number, and an id without a value reads as zero
    // and so comes back as null.
    const float* Constant(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    RenderContext context{};
};

TEST_F(GlowViewConstantsTest, AViewsConstantsTakeItsMatricesAndTheVfxValue)
{
    RenderCamera camera{};
    camera.viewProjection.rows[0] = {1, 2, 3, 4};
    camera.projection.rows[1] = {5, 6, 7, 8};
    camera.cameraToWorld.rows[0] = {0, 0, 1, 0};
    // The translation of nines must be dropped: floats 12 to 15 of constant 10 are its last row,
    // expected to begin with 0 and end with 1.
    camera.cameraToWorld.rows[3] = {9, 9, 9, 1};
    RenderInterfacePasses::WriteViewConstants(context, camera, true, 140.0f);
    ASSERT_NE(Constant(4), nullptr);
    EXPECT_EQ(Constant(4)[3], 4.0f);
    EXPECT_EQ(Constant(2)[4 + 1], 6.0f);
    EXPECT_EQ(Constant(10)[2], 1.0f);
    EXPECT_EQ(Constant(10)[12], 0.0f) << "the rotation only";
    EXPECT_EQ(Constant(10)[15], 1.0f);
    EXPECT_EQ(Constant(105)[0], 140.0f);
    EXPECT_EQ(Constant(105)[1], 0.0f);
    // Without the inverse view rows, constant 10 takes the view-projection, whose first row has 2
    // in second place.
    RenderInterfacePasses::WriteViewConstants(context, camera, false, 1.0f);
    EXPECT_EQ(Constant(10)[1], 2.0f);
}
// Both entry points must return before writing a constant, so id 105, which a running pass would
// fill, is the one examined.
TEST_F(GlowViewConstantsTest, NoGlowPassRunsWhileTheModuleIsNotRunning)
{
    auto module = std::make_unique<RenderInterfaceModule>();
    auto frame = std::make_unique<RenderInterfaceFrame>();
    RenderCamera camera{};
    RenderInterfacePasses::AuxiliaryGlowInputs in;
    in.context = &context;
    in.camera = &camera;
    EXPECT_EQ(RenderInterfacePasses::RunAuxiliaryGlowPass(*module, *frame, EffectPasses::kMirror, in), 0u);
    RenderInterfacePasses::MainGlowInputs main;
    main.glows = in;
    EXPECT_EQ(RenderInterfacePasses::EffectsPass(*module, *frame, main, nullptr), 0u);
    EXPECT_EQ(context.constants.values[105], 0u) << "nothing written";
}
} // namespace render_interface_pass_tests
