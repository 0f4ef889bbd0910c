/*
 * Runs a PliskViewTarget against a rigged device and reads back what arrived: packets counted per
 * sort key slot, and the shader constants left by the last draw. The fixture supplies a font over
 * a known raster, a plain material for the text styles and a working arena of its own. A text is
 * drawn by Begin, then SetupItem, then Draw2D or Draw3D; the style stays set for later draws.
 * Canvas text takes its colours from the display state, while 3D text also takes its placement.
 */
#include "ui/runtime/plisk/plisk_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/memory/default_allocator.h"
#include "core/memory/stack_arena.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/text/font_test_support.h"
#include "ui/runtime/ui_draw_test_support.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Function statics, so one arena serves the whole run and Init happens once, on the first call.
// Tests share it, which is why each must leave its offset at zero.
StackArena& PliskTextArena()
{
    static StackArena arena("PliskTextWorking");
    static const bool ready = arena.Init(ko::core::GetDefaultAllocator(), 1u << 18, 16);
    (void)ready;
    return arena;
}

// The game's Plisk target over a device: the string renderer's texts reach the view's slot.
class PliskViewTargetTest : public UIDrawRig
{
protected:
    // The sort key given to Begin also names the slot whose packets are counted.
    static constexpr uint32_t kSlot = 23;

    void SetUp() override
    {
        // Comes first: the arena, plain material and view used below belong to the rig.
        UIDrawRig::SetUp();
        GetShaderConstantRegistry().Register(89, "gEffectColour", 16);
        for (uint32_t style = 0; style < kTextMaterialCount; ++style)
            StringRenderer::SetMaterial(style, plain);
        // FontTexture reports this raster's size, and constant 97 must carry the same 512 and 256.
        raster = arena.Make<KoRaster>();
        raster->width = 512;
        raster->height = 256;
        font = std::make_unique<font_test::FixtureFont>(font_test::BasicGlyphs(), 1.0f, 1.0f, arena.Address(raster));
        font->Get()->sampler.Set(arena.Make<SamplerState>());
        fontHandle = HandleTo(font->Get(), font->Get()->size);
        // Remembered before the swap, since the renderer's working arena is shared state that
        // TearDown has to put back.
        previousArena = &StringRenderer::WorkingArena();
        StringRenderer::SetWorkingArena(&PliskTextArena());
        target = std::make_unique<PliskViewTarget>(&context, &view, nullptr, 0x1000u);
    }
    void TearDown() override
    {
        // Checked before the arena is swapped out; a nonzero offset means a draw kept a working
        // buffer.
        EXPECT_EQ(PliskTextArena().GetOffset(), 0u) << "every working buffer given back";
        StringRenderer::SetWorkingArena(previousArena);
        StringRenderer::ResetMaterials();
        UIDrawRig::TearDown();
    }
    static void ExpectRows(const float* got, const float (&want)[16], const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(got[i], want[i]) << what << " float " << i;
    }

    KoRaster* raster = nullptr;
    std::unique_ptr<font_test::FixtureFont> font;
    DovResource::THandle fontHandle;
    StackArena* previousArena = nullptr;
    std::unique_ptr<PliskViewTarget> target;
    const uint16_t abc[4] = {'a', 'b', 'c', 0};
    // Translation, matrix, add, multiply. Unequal values make a mixed-up field visible in the
    // constants.
    DisplayState top = {{0.25f, -0.5f, 0.75f, 1.0f},
                        {0.8f, 0.3f, -0.2f, 1.1f},
                        {0.1f, 0.2f, 0.3f, 0.4f},
                        {0.9f, 0.7f, 0.6f, 0.5f}};
};
} // namespace

TEST_F(PliskViewTargetTest, ScreenTextIsDrawnOnTheCanvasIntoTheSortKeysSlot)
{
    target->Begin(kSlot, UIRenderContext::kPlainTechnique, -1);
    target->SetupItem(&fontHandle, 32.0f, 200.0f, 40.0f, 0xff112233u, 1.0f, 2, 1);
    EXPECT_EQ(target->Style().size, 32.0f);
    EXPECT_EQ(target->Style().alignment, 2u);
    EXPECT_EQ(target->Style().verticalAnchor, 1u);
    EXPECT_EQ(target->Style().colours[0], 0xff112233u);
    target->Draw2D(300.0f, 100.0f, abc, 3, top);
    EXPECT_EQ(Packets(kSlot), 1u) << "three glyphs, one primitive";
    // The canvas mapping alone: the state's translation and matrix don't appear. The point (300,
    // 100) maps to x = 300 / 640 - 1 = -0.53125.
    const float screen[16] = {1.0f / 640, 0, 0, 0, 0, -1.0f / 360, 0, 0, 0, 0, 0, 0, -1, 1, 0, 1};
    ExpectRows(Constant(0), screen, "world");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectRows(Constant(10), identity, "view-projection");
    EXPECT_EQ(std::memcmp(Constant(87), &top.add, 16), 0) << "the state's colour add shifts";
    EXPECT_EQ(std::memcmp(Constant(88), &top.multiply, 16), 0) << "and its multiply scales";
    EXPECT_FLOAT_EQ(Constant(97)[0], 512.0f);
    EXPECT_FLOAT_EQ(Constant(97)[1], 256.0f);

    // A second technique submits every chunk twice (the fixture's material has only the plain
    // technique's pass); an empty text nothing.
    target->Begin(kSlot, UIRenderContext::kPlainTechnique, int32_t(UIRenderContext::kPlainTechnique));
    // No new SetupItem is needed. Two techniques add two packets to the one already there, giving
    // 3, and the empty text below leaves that count alone.
    target->Draw2D(0.0f, 0.0f, abc, 3, top);
    EXPECT_EQ(Packets(kSlot), 3u);
    target->Draw2D(0.0f, 0.0f, abc, 0, top);
    EXPECT_EQ(Packets(kSlot), 3u);
}

TEST_F(PliskViewTargetTest, TextIn3DTakesTheStatesPlacementAndTheWalksViewBlock)
{
    const Vector4 block[4] = {{0.5f, 0.1f, 0.0f, 0.2f}, {0.3f, 0.7f, 0.1f, 0.0f}, {0.0f, 0.2f, 0.9f, 0.4f},
                              {1.5f, -2.0f, 3.0f, 1.0f}};
    // Must precede the draw: Draw3D uses the block last set at constant 10 as its view-projection,
    // where canvas text uses identity.
    target->SetConstant(10, block, 4);
    target->Begin(kSlot + 1, UIRenderContext::kPlainTechnique, -1);
    target->SetupItem(&fontHandle, 16.0f, 100.0f, 20.0f, 0xffffffffu, 1.0f, 0, 0);
    target->Draw3D(abc, 3, top);
    EXPECT_EQ(Packets(kSlot + 1), 1u);
    // The state's 2 by 2 matrix fills the upper left, z passes through unchanged, and the
    // translation becomes the fourth row.
    const float world[16] = {0.8f, 0.3f, 0, 0, -0.2f, 1.1f, 0, 0, 0, 0, 1, 0, 0.25f, -0.5f, 0.75f, 1};
    ExpectRows(Constant(0), world, "world");
    const float view[16] = {0.5f, 0.1f, 0.0f, 0.2f, 0.3f, 0.7f, 0.1f, 0.0f, 0.0f, 0.2f, 0.9f, 0.4f, 1.5f, -2.0f, 3.0f, 1.0f};
    ExpectRows(Constant(10), view, "view-projection");
}

TEST_F(PliskViewTargetTest, ARunOfVectorsFillsEachConstantInTurn)
{
    const Vector4 run[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    // Three vectors from id 90 land in 90, 91 and 92, one each, which the mask constants rely on.
    target->SetConstant(90, run, 3);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(Constant(90 + i), &run[i], 16), 0) << "id " << 90 + i;
    // Samplers take the raster at the texture's address; the font's own state once it is asked for.
    float w = 0.0f, h = 0.0f;
    // Returns the raster's address as the texture id and writes its size through the two pointers.
    const uint32_t texture = target->FontTexture(font->Get(), &w, &h);
    EXPECT_EQ(texture, arena.Address(raster));
    EXPECT_EQ(w, 512.0f);
    EXPECT_EQ(h, 256.0f);
    EXPECT_EQ(target->DefaultTexture(), 0x1000u);
}
