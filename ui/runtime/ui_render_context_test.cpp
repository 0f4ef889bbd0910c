/*
 * Checks what UIRenderContext writes into a real render context and view, using the shared
 * UIDrawRig to read back packets per stage, constants and built vertices. The tests contrast the
 * unbound object, which leaves the render state alone, with the bound one, whose quads and resets
 * must show up there. Binding is therefore a step inside the tests, not part of the rig's setup.
 */
#include "ui/runtime/ui_render_context.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gamelogic/game_logic_managers.h"
#include "render/packets/render_camera.h"
#include "ui/runtime/ui_draw_test_support.h"
#include "ui/runtime/ui_screen_quads.h"

TEST_F(UIDrawRig, ABoundQuadIsTwoTrianglesInItsStageWithAWhiteTint)
{
    ui_context.Bind(&context, &view);
    ASSERT_TRUE(ui_context.DrawQuad(24, -5.0f, -7.0f, 1285.0f, 725.0f, 0xFF102030u, plain));
    EXPECT_EQ(ui_context.quadCount, 1u) << "recorded as well";
    EXPECT_EQ(ui_context.submittedQuads, 1u);
    EXPECT_EQ(Packets(24), 1u);
    EXPECT_EQ(Packets(26), 0u);
    const float* tint = Constant(88);
    ASSERT_NE(tint, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tint[i], 1.0f);
    const float* world = Constant(0);
    // The matrix reads as 16 floats in a row, so 0, 5 and 15 are diagonal entries and 1 is off the
    // diagonal.
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world[0], 1.0f);
    EXPECT_EQ(world[1], 0.0f);
    EXPECT_EQ(world[5], 1.0f);
    EXPECT_EQ(world[15], 1.0f);

    // (x0, y0) (x1, y0) (x0, y1), (x1, y0) (x1, y1) (x0, y1).
    const float expected[6][4] = {{-5, -7, 0, 0},   {1285, -7, 1, 0},  {-5, 725, 0, 1},
                                  {1285, -7, 1, 0}, {1285, 725, 1, 1}, {-5, 725, 0, 1}};
    // In the built vertex the texture coordinate sits at floats 4 and 5, whereas UIQuadVertex has
    // it at 3 and 4: these checks read the builder's output layout, not the input struct.
    for (uint32_t v = 0; v < 6; ++v)
    {
        EXPECT_EQ(VertexFloat(v, 0), expected[v][0]) << v;
        EXPECT_EQ(VertexFloat(v, 1), expected[v][1]) << v;
        EXPECT_EQ(VertexFloat(v, 4), expected[v][2]) << v;
        EXPECT_EQ(VertexFloat(v, 5), expected[v][3]) << v;
        EXPECT_EQ(VertexColour(v), 0xFF102030u) << v;
    }
}

TEST_F(UIDrawRig, UnboundOrWithoutAMaterialTheQuadIsOnlyRecorded)
{
    ASSERT_TRUE(ui_context.DrawQuad(24, 0, 0, 10, 10, 0xFF000000u, plain));
    EXPECT_EQ(ui_context.submittedQuads, 0u);
    EXPECT_EQ(Packets(24), 0u);

    ui_context.Bind(&context, &view);
    // The empty handle yields no material, so SubmitTriangles refuses. DrawQuad still returns true
    // because the record was stored, which is why quadCount reaches 2.
    ASSERT_TRUE(ui_context.DrawQuad(24, 0, 0, 10, 10, 0xFF000000u, DovResource::THandle()));
    EXPECT_EQ(ui_context.failedQuads, 1u);
    EXPECT_EQ(Packets(24), 0u);
    EXPECT_EQ(ui_context.quadCount, 2u);

    // A material its technique does not draw: submitted, but nothing is written.
    ASSERT_TRUE(ui_context.DrawQuad(24, 0, 0, 10, 10, 0xFF000000u,
                                    HandleTo(MaterialFor(UIRenderContext::kMaskedTechnique), sizeof(Material))));
    EXPECT_EQ(Packets(24), 0u);
}

TEST_F(UIDrawRig, TheQuadListFullRefusesEvenWhenBound)
{
    ui_context.Bind(&context, &view);
    for (uint32_t i = 0; i < UIRenderContext::kMaxQuads; ++i)
        ASSERT_TRUE(ui_context.DrawQuad(26, 0, 0, 1, 1, 0xFF000000u, plain));
    // The list is checked before anything is submitted, so the 33rd quad leaves the stage at 32
    // packets.
    EXPECT_FALSE(ui_context.DrawQuad(26, 0, 0, 1, 1, 0xFF000000u, plain));
    EXPECT_EQ(Packets(26), 32u);
    ui_context.Clear();
    EXPECT_TRUE(ui_context.DrawQuad(26, 0, 0, 1, 1, 0xFF000000u, plain)) << "room again after the frame's clear";
    EXPECT_EQ(ui_context.submittedQuads, 1u);
}

TEST_F(UIDrawRig, ScreenQuadsSubmitTheFillAndTheFourBarsIntoTheirStages)
{
    UIScreenQuads quads;
    quads.material = plain;
    ui.cameraLetterbox = 1;
    camera.aspect = 4.0f / 3.0f;
    quads.Update(&ui, true);
    // Guards the bar count below: the 4:3 camera with letterboxing on must have produced a height
    // scale above 1.
    ASSERT_GT(quads.heightScale, 1.0f);
    ui_context.Bind(&context, &view);
    quads.Draw(ui_context, 24, false);
    quads.Draw(ui_context, 26, true);
    EXPECT_EQ(Packets(24), 1u) << "the blank flag's fill behind";
    EXPECT_EQ(Packets(26), 4u) << "no fill over outside a loading screen: the bars";
}

TEST_F(UIDrawRig, TheElementResetClearsSamplersThreeToSevenAndZeroesConstantsNinetyToNinetySeven)
{
    // Zeroed first, so a non-zero value later proves that the reset reserved the constant. Ids 98
    // and samplers 2 and 8, just outside the ranges, must stay 0.
    for (uint32_t id = 90; id <= 97; ++id)
        context.constants.values[id] = 0;
    ui_context.ResetElementState();
    EXPECT_EQ(context.constants.values[90], 0u) << "unbound: untouched";

    ui_context.Bind(&context, &view);
    context.samplers.values[3] = context.samplers.values[7] = 0;
    ui_context.ResetElementState();
    for (uint32_t id = 90; id <= 97; ++id)
    {
        const float* c = Constant(id);
        ASSERT_NE(c, nullptr) << id;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c[i], 0.0f) << id;
    }
    EXPECT_EQ(context.constants.values[98], 0u);
    for (uint32_t slot = 3; slot <= 7; ++slot)
    {
        // The sampler value is an address held as an integer; the first word of the binding it
        // points at is the texture, 0 for none.
        const auto* s = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[slot]));
        ASSERT_NE(s, nullptr) << slot;
        EXPECT_EQ(s[0], 0u) << "no texture in slot " << slot;
    }
    EXPECT_EQ(context.samplers.values[2], 0u);
    EXPECT_EQ(context.samplers.values[8], 0u);
}

TEST_F(UIDrawRig, InvalidatingMarksTheWholeViewStateChanged)
{
    // Starting from 0 makes any marking visible. The unbound call must raise stateInvalidations
    // yet leave this count at 0.
    context.constants.changedCount = 0;
    context.samplers.changedCount = 0;
    ui_context.InvalidateViewState();
    EXPECT_EQ(ui_context.stateInvalidations, 1u);
    EXPECT_EQ(context.constants.changedCount, 0u) << "unbound";
    ui_context.Bind(&context, &view);
    ui_context.InvalidateViewState();
    EXPECT_EQ(ui_context.stateInvalidations, 2u);
    EXPECT_GT(context.constants.changedCount, 3u);
    EXPECT_GT(context.samplers.changedCount, 3u);
}
