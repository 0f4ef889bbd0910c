/*
 * Checks how overlay elements turn their state into shader constants, sampler bindings and draw
 * packets, by running them against the recording context of UIDrawRig. The fixture supplies one
 * element and two masks, all probes, so the set-up around a linked draw can be seen without a
 * mesh; later tests use image and video elements that submit packets. Constants and samplers are
 * recorded as 32-bit addresses, which the tests cast back to pointers to read the data. Entries
 * and packet counts carry over from one draw to the next within a test, so the order of draws
 * matters and a count is compared with the running total.
 */
#include "ui/runtime/elements/ui_overlay_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/modules/entity_table.h"
#include "core/memory/memory_heap.h"
#include "render/resources/render_records.h"
#include "ui/pages/ui_anchor.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/elements/ui_element_geometry.h"
#include "ui/runtime/elements/ui_image_elements.h"
#include "ui/runtime/ui_draw_test_support.h"
#include "ui/runtime/ui_module.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
// An overlay kind whose own draw records what the linked constants held when it ran.
class ProbeOverlay final : public UIOverlayElement
{
public:
    uint32_t GetKind() const override { return 2; }
    // RenderLinked sets constant 90 again after this call returns, so the probe keeps the address
    // that was bound during the draw. Read back as floats, [0] is the flag of mask a and [1] that
    // of mask b. The probe checks neither visibility nor textures, so when draws does not rise,
    // RenderLinked itself refused the draw.
    void RenderOverlay(UIRenderContext& context, const KoMathVPU::Matrix44&, uint32_t stage) override
    {
        ++draws;
        lastStage = stage;
        if (context.context != nullptr)
            flagsAtDraw = context.context->constants.values[90];
    }
    uint32_t draws = 0;
    uint32_t lastStage = 0;
    uint32_t flagsAtDraw = 0;
};

// Returns whatever matrices a test stored and logs each attachment index asked for, so a test can
// tell which index was used and also that no request was made. The log is mutable because the
// overridden getter is const.
class FixedAnchor final : public UIAnchor
{
public:
    void GetAttachmentTransform(uint32_t index, KoMathVPU::Matrix44& out) const override
    {
        asked.push_back(index);
        out = attachment;
    }
    void GetParentMatrix(KoMathVPU::Matrix44& out) const override { out = parent; }
    void GetLocalMatrix(KoMathVPU::Matrix44& out) const override { out = local; }
    KoMathVPU::Matrix44 attachment{}, parent{}, local{};
    mutable std::vector<uint32_t> asked;
};

// Builds an identity with the translation in the fourth row, the row-vector layout. Read as
// sixteen flat floats, as the tests do through Constant, x, y and z are therefore elements 12, 13
// and 14.
KoMathVPU::Matrix44 Translation(float x, float y, float z)
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    m.rows[3].x = x;
    m.rows[3].y = y;
    m.rows[3].z = z;
    return m;
}

// Makes a distinct, non-null fake address that must never be dereferenced: Texture(3) is address
// 192. Small values also survive the cut to 32 bits when they are compared with a sampler's
// texture word.
const KoRaster* Texture(uintptr_t n)
{
    return reinterpret_cast<const KoRaster*>(n * 64);
}

class OverlayFixture : public UIDrawRig
{
protected:
    void SetUp() override
    {
        UIDrawRig::SetUp();
        // The entity table is shared state outside the fixture, so it is emptied before each test
        // as well as after it; neither depends on how the previous test ended.
        GetEntityTable().Reset();
        for (ProbeOverlay* e : {&element, &maskA, &maskB})
            e->Initialise(100, 0, nullptr);
        // Initialise clears the visible flag, so this has to come after the loop. Set earlier, the
        // flags would be lost and the linked draws would be refused.
        element.visible = maskA.visible = maskB.visible = 1;
        // Mask a: 200 x 100 at (40, 60); mask b: 50 x 25 at (10, 20).
        maskA.scale = {200.0f, 100.0f, 200.0f, 200.0f};
        maskA.position = {40.0f, 60.0f, 40.0f, 40.0f};
        maskA.texture = Texture(1);
        maskB.scale = {50.0f, 25.0f, 50.0f, 50.0f};
        maskB.position = {10.0f, 20.0f, 10.0f, 10.0f};
        maskB.texture = Texture(2);
        // The size and position behind most expected placements: 8 by 4 at (3, 5), with pivot 0
        // and no rotation, gives 8 and 4 on the diagonal and 3 and 5 in the translation row.
        element.scale = {8.0f, 4.0f, 8.0f, 8.0f};
        element.position = {3.0f, 5.0f, 3.0f, 3.0f};
        ui_context.Bind(&context, &view);
    }
    void TearDown() override
    {
        GetEntityTable().Reset();
        UIDrawRig::TearDown();
    }
    // Makes the smallest mesh the draws accept: one triangle on the rig's own buffers. The
    // primitive count must not be zero, since DrawMesh refuses such a mesh.
    RenderPrimitive* MakeTriangle(Material* drawnBy)
    {
        auto* p = arena.Make<RenderPrimitive>(2);
        p->primitiveType = 4;
        p->vertexCount = 3;
        p->primitiveCount = 1;
        p->material = drawnBy;
        p->streamCount = 1;
        p->indexBuffer = geometry->indexBuffer;
        p->streams[0] = geometry->vertexBuffer;
        return p;
    }
    void Linked(UIElement* a, UIElement* b) { element.RenderLinked(ui_context, viewMatrix, 24, a, b); }
    // The first word of a sampler record is its texture address. A slot with no record gives
    // 0xdead, which keeps "never bound" apart from 0, the result for a slot bound to the default
    // texture.
    uint32_t SamplerTexture(uint32_t slot) const
    {
        const auto* s = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[slot]));
        return s != nullptr ? s[0] : 0xdeadu;
    }
    void ExpectVector(uint32_t id, float x, float y, float z, float w) const
    {
        const float* c = Constant(id);
        // ASSERT leaves this helper and not the test that called it, so a missing constant is
        // reported once and the caller's later checks still run. The id in each message tells
        // which constant failed.
        ASSERT_NE(c, nullptr) << id;
        EXPECT_FLOAT_EQ(c[0], x) << id;
        EXPECT_FLOAT_EQ(c[1], y) << id;
        EXPECT_FLOAT_EQ(c[2], z) << id;
        EXPECT_FLOAT_EQ(c[3], w) << id;
    }

    // Declared ahead of the elements, so it is destroyed after them and is still alive for tests
    // that pass it to Release.
    std::unique_ptr<UIModule> module = std::make_unique<UIModule>();
    ProbeOverlay element, maskA, maskB;
    KoMathVPU::Matrix44 viewMatrix = Translation(0, 0, 0);
};
} // namespace

TEST_F(OverlayFixture, InitialiseGivesTheOverlayDefaults)
{
    // Each field is first given a value other than its default. Otherwise a field that Initialise
    // forgot could pass merely because it already held the expected value.
    element.colour = 0x11223344u;
    element.technique = 12;
    element.pivotIndex = 4;
    element.linkedSlots[0] = 3;
    element.materialId = 10240;
    element.visible = 1;
    element.bound = 1;
    element.secondColour = 5;
    element.rotation = 2.0f;
    element.resolvePending = 1;
    element.Initialise(200, 0, nullptr);
    EXPECT_EQ(element.visible, 0);
    EXPECT_EQ(element.bound, 0);
    EXPECT_EQ(element.secondColour, 0u);
    EXPECT_EQ(element.rotation, 0.0f);
    EXPECT_EQ(element.resolvePending, 0);
    // Starts as a translation so that the identity read back proves GetViewMatrix wrote the whole
    // result and did not leave the argument as it was.
    KoMathVPU::Matrix44 view = Translation(1, 2, 3);
    element.GetViewMatrix(view);
    EXPECT_EQ(view.rows[3].x, 0.0f) << "an overlay hands the scene path no view";
    EXPECT_EQ(view.rows[0].x, 1.0f);
    EXPECT_EQ(element.colour, 0xffffffffu);
    EXPECT_EQ(element.technique, 10u);
    EXPECT_EQ(element.pivotIndex, 0u);
    EXPECT_EQ(element.GetLinkedSlot(0), 0x7fffffff);
    EXPECT_EQ(element.GetLinkedSlot(1), 0x7fffffff);
    EXPECT_EQ(element.materialId, 0u);
    EXPECT_EQ(element.texture, nullptr);
    EXPECT_EQ(element.layer, 7u) << "the base defaults first";
    EXPECT_EQ(element.GetRenderPath(), 1u);
}

// Pivots number a 3 by 3 grid row by row: the column is pivot % 3, the row is pivot / 3, and each
// step is half the size. Pivot 6 is column 0, row 2, hence (0, 1). Pivot 9 lies outside the grid
// and falls back to the corner (0, 0).
TEST_F(OverlayFixture, TheLocalMatrixTurnsAboutThePivotOfItsGridCell)
{
    element.rotation = 0.5f;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const struct
    {
        uint32_t pivot;
        float px, py;
    } cases[] = {{0, 0, 0}, {4, 0.5f, 0.5f}, {8, 1, 1}, {2, 1, 0}, {6, 0, 1}, {9, 0, 0}};
    for (const auto& k : cases)
    {
        element.pivotIndex = k.pivot;
        KoMathVPU::Matrix44 m;
        element.GetLocalMatrix(m);
        EXPECT_FLOAT_EQ(m.rows[0].x, 8 * c) << k.pivot;
        EXPECT_FLOAT_EQ(m.rows[0].y, 8 * s) << k.pivot;
        EXPECT_FLOAT_EQ(m.rows[1].x, -4 * s) << k.pivot;
        EXPECT_FLOAT_EQ(m.rows[1].y, 4 * c) << k.pivot;
        EXPECT_EQ(m.rows[2].z, 1.0f);
        // The pivot offset (-px * 8, -py * 4) is turned by the same rotation as the element and
        // then moved by its position (3, 5). That keeps the pivot point itself on the position at
        // any angle.
        EXPECT_FLOAT_EQ(m.rows[3].x, -k.px * 8 * c + k.py * 4 * s + 3) << k.pivot;
        EXPECT_FLOAT_EQ(m.rows[3].y, -k.px * 8 * s - k.py * 4 * c + 5) << k.pivot;
        EXPECT_EQ(m.rows[3].w, 0.0f) << "made affine where it is used";
    }
    // Pivot 4 unturned centres the element on its position.
    element.rotation = 0.0f;
    element.pivotIndex = 4;
    // Half of 8 by 4 is (4, 2), so the rectangle runs from (3 - 4, 5 - 2) to (3 + 4, 5 + 2), given
    // as left, top, right, bottom.
    const KoMathVPU::Vector4 r = element.GetRect();
    EXPECT_FLOAT_EQ(r.x, -1.0f);
    EXPECT_FLOAT_EQ(r.y, 3.0f);
    EXPECT_FLOAT_EQ(r.z, 7.0f);
    EXPECT_FLOAT_EQ(r.w, 7.0f);
}

TEST_F(OverlayFixture, TheWorldMatrixIsTheAnchorsTwoMatricesOrIdentity)
{
    KoMathVPU::Matrix44 m;
    element.GetWorldMatrix(m);
    EXPECT_EQ(m.rows[0].x, 1.0f);
    EXPECT_EQ(m.rows[3].x, 0.0f);
    FixedAnchor anchor;
    anchor.parent = Translation(10, 20, 30);
    // The scale makes the order of multiplication visible. Parent times local leaves x at 10 + 1 =
    // 11, while local times parent would give 1 * 2 + 10 = 12.
    anchor.parent.rows[0].x = 2.0f;
    anchor.local = Translation(1, 2, 3);
    element.anchor = &anchor;
    element.GetWorldMatrix(m);
    // Row vectors: the parent's translation goes through the local matrix.
    EXPECT_EQ(m.rows[0].x, 2.0f);
    EXPECT_EQ(m.rows[3].x, 11.0f);
    EXPECT_EQ(m.rows[3].y, 22.0f);
    EXPECT_EQ(m.rows[3].z, 33.0f);
}

TEST_F(OverlayFixture, ALinkedDrawSetsBothMasksThenResetsTheFlagsAndSamplers)
{
    Linked(&maskA, &maskB);
    ASSERT_EQ(element.draws, 1u);
    EXPECT_EQ(element.lastStage, 24u);
    ASSERT_NE(element.flagsAtDraw, 0u);
    // This reads the flags as they were during the draw, while constant 90 below reads the state
    // after it. Both checks can hold because the reset binds new data and leaves the block used by
    // the draw unchanged.
    const float* flagsAtDraw = reinterpret_cast<const float*>(uintptr_t(element.flagsAtDraw));
    EXPECT_EQ(flagsAtDraw[0], 1.0f);
    EXPECT_EQ(flagsAtDraw[1], 1.0f);
    // A mask's rectangle is left, top, right, bottom: 40 + 200 = 240 and 60 + 100 = 160. Constant
    // 93 holds the reciprocals of that width and height. Constants 94 to 96 repeat the layout of
    // 91 to 93 for mask b.
    ExpectVector(91, 40, 60, 240, 160);
    ExpectVector(92, 0, 0, 1, 1);
    ExpectVector(93, 1.0f / 200, 1.0f / 100, 0, 0);
    ExpectVector(94, 10, 20, 60, 45);
    ExpectVector(95, 0, 0, 1, 1);
    ExpectVector(96, 1.0f / 50, 1.0f / 25, 0, 0);
    // Constant 98: the element's own placement, made affine.
    const float* placement = Constant(98);
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement[0], 8.0f);
    EXPECT_EQ(placement[5], 4.0f);
    EXPECT_EQ(placement[12], 3.0f);
    EXPECT_EQ(placement[13], 5.0f);
    EXPECT_EQ(placement[15], 1.0f);
    // After the draw: flags zero, both samplers back to the default texture.
    ExpectVector(90, 0, 0, 0, 0);
    // Zero here means a record was bound with a null texture; an untouched slot would read 0xdead.
    EXPECT_EQ(SamplerTexture(4), 0u);
    EXPECT_EQ(SamplerTexture(5), 0u);
}

TEST_F(OverlayFixture, AnElementBWithoutATextureGivesZerosAndTheDefaultTexture)
{
    maskB.texture = nullptr;
    Linked(&maskA, &maskB);
    ASSERT_EQ(element.draws, 1u);
    const float* flagsAtDraw = reinterpret_cast<const float*>(uintptr_t(element.flagsAtDraw));
    EXPECT_EQ(flagsAtDraw[1], 0.0f);
    // All three constants of b are written as zeros when it has no texture, so values from an
    // earlier linked draw cannot linger in them.
    ExpectVector(94, 0, 0, 0, 0);
    ExpectVector(95, 0, 0, 0, 0);
    ExpectVector(96, 0, 0, 0, 0);
    // An invisible b with a texture still lends its rectangle, but its flag is 0.
    maskB.texture = Texture(2);
    maskB.visible = 0;
    Linked(&maskA, &maskB);
    flagsAtDraw = reinterpret_cast<const float*>(uintptr_t(element.flagsAtDraw));
    EXPECT_EQ(flagsAtDraw[1], 0.0f);
    ExpectVector(94, 10, 20, 60, 45);
}

TEST_F(OverlayFixture, NothingIsDrawnAndNoConstantChangesWithoutATexturedVisibleA)
{
    // Each row breaks one condition: a has no texture, the element is hidden, or there is no a at
    // all. Mask b stays valid throughout, which shows that it cannot stand in for a.
    const struct
    {
        uint8_t elementVisible;
        const KoRaster* textureA;
        bool withA;
    } cases[] = {{1, nullptr, true}, {0, Texture(1), true}, {1, Texture(1), false}};
    for (const auto& c : cases)
    {
        element.visible = c.elementVisible;
        maskA.texture = c.textureA;
        // Cleared on every pass so that a write during a refused draw would show up as a non-zero
        // address.
        context.constants.values[90] = context.constants.values[91] = 0;
        Linked(c.withA ? &maskA : nullptr, &maskB);
        EXPECT_EQ(element.draws, 0u);
        EXPECT_EQ(context.constants.values[90], 0u);
        EXPECT_EQ(context.constants.values[91], 0u);
    }
    // An invisible but textured a draws with its flag 0.
    element.visible = 1;
    maskA.texture = Texture(1);
    maskA.visible = 0;
    Linked(&maskA, nullptr);
    // The count is exactly 1 because the three refused draws above never reached the probe. A
    // missing b is accepted. The texture of a decides whether to draw, while its visibility only
    // goes into the flag.
    ASSERT_EQ(element.draws, 1u);
    EXPECT_EQ(reinterpret_cast<const float*>(uintptr_t(element.flagsAtDraw))[0], 0.0f);
}

TEST_F(OverlayFixture, TheMasksAnchorAttachmentPlacesTheElementThroughItsOwnAnchor)
{
    FixedAnchor own, masks;
    // The two anchors share the work: the mask's anchor supplies the attachment index, and the
    // element's own anchor turns that index into a matrix. The local translation (3, 5) then moves
    // by (100, 200) to (103, 205).
    own.attachment = Translation(100, 200, 0);
    own.active = 1;
    masks.attachmentIndex = 6;
    element.anchor = &own;
    maskA.anchor = &masks;
    Linked(&maskA, nullptr);
    EXPECT_EQ(own.asked, std::vector<uint32_t>{6});
    const float* placement = Constant(98);
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement[12], 103.0f);
    EXPECT_EQ(placement[13], 205.0f);

    const struct
    {
        uint8_t active;
        uint32_t index;
    } without[] = {{0, 6}, {1, 0xffffffffu}};
    // Either an inactive own anchor or the index 0xffffffff turns the attachment off. The log is
    // cleared each time because the first draw left a 6 in it, and the empty log shows the anchor
    // is not even asked.
    for (const auto& w : without)
    {
        own.asked.clear();
        own.active = w.active;
        masks.attachmentIndex = w.index;
        Linked(&maskA, nullptr);
        EXPECT_TRUE(own.asked.empty());
        EXPECT_EQ(Constant(98)[12], 3.0f) << "the local matrix alone";
    }
}

TEST_F(OverlayFixture, AMaskOfNoWidthGivesNoInfiniteScale)
{
    maskA.scale = {0.0f, 100.0f, 0.0f, 0.0f};
    Linked(&maskA, nullptr);
    // A zero width yields 0 in place of 1 / 0, and the height is still handled on its own: 1 /
    // 100.
    ExpectVector(93, 0, 1.0f / 100, 0, 0);
}

namespace
{
// A material whose technique 10 lists constants 91 (components 1, 2) and 93 (all four), and
// whose technique 11 lists 95.
const UIMaterialParameter kPlainParameters[] = {
    {91, 1, 2, {0.25f, 0.5f, 9.0f, 9.0f}},
    {93, 0, 4, {1.0f, 2.0f, 3.0f, 4.0f}},
    {99, 0, 4, {7.0f, 7.0f, 7.0f, 7.0f}}, // not a parameter constant: ignored
};
// Fields are constant, first component, component count and values. One component from 0 means
// only x of constant 95 gets a value; the rest come out as zero.
const UIMaterialParameter kMaskedParameters[] = {{95, 0, 1, {6.0f, 0, 0, 0}}};

// Slot 0 serves technique 10 and slot 1 technique 11. The counts must match the lengths of the two
// arrays. Technique 12 has no parameters here.
UIMaterial TestMaterial()
{
    UIMaterial m;
    m.techniques[0] = {kPlainParameters, 3};
    m.techniques[1] = {kMaskedParameters, 1};
    return m;
}

// The technique is given as the slot within the material, 0 or 1, and not as the technique number
// 10 or 11. Values are packed from x onwards, whatever the first component is.
UIShaderParameterRecord Record(uint8_t tag, uint8_t first, uint8_t count, uint8_t technique, KoMathVPU::Vector4 v)
{
    UIShaderParameterRecord r = {};
    r.componentCount = count;
    r.constantTag = tag;
    r.firstComponent = first;
    r.techniqueIndex = technique;
    r.value = v;
    return r;
}
} // namespace

TEST_F(OverlayFixture, MaterialParametersTakeTheirDefaultsThenTheBlocksOfTheTechnique)
{
    const UIMaterial material = TestMaterial();
    const UIShaderParameterRecord records[] = {
        Record(93, 2, 2, 0, {30.0f, 40.0f, 0, 0}), // components 2 and 3 of 93
        Record(91, 0, 1, 1, {5.0f, 0, 0, 0}),      // another technique: skipped
        Record(92, 0, 4, 0, {8, 8, 8, 8}),         // a constant the material does not list
        Record(91, 3, 4, 0, {11, 12, 13, 14}),     // runs past the fourth component
    };
    alignas(16) uint8_t memory[4096];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(memory, sizeof memory));
    UIAllocationPoolRecord pool = {0, &heap};
    element.Initialise(100, 0, &pool);
    element.FollowParameterRecords(records, 4);
    // All four records become blocks, including those that will have no effect. Matching by
    // technique and constant happens later, in WriteMaterialParameters.
    ASSERT_EQ(element.parameterBlockCount, 4u);
    EXPECT_EQ(pool.liveBlocks, 4u);

    WriteMaterialParameters(context, &material, 10, element.parameterBlocks, element.parameterBlockCount);
    // The defaults of 91 start at component 1 with two values, giving (0, 0.25, 0.5, 0). The last
    // record then starts at component 3, where only its first value, 11, fits; 12 to 14 are
    // dropped. In 93 the defaults 1 to 4 keep x and y, and the record replaces z and w.
    ExpectVector(91, 0.0f, 0.25f, 0.5f, 11.0f);
    ExpectVector(93, 1.0f, 2.0f, 30.0f, 40.0f);
    EXPECT_EQ(context.constants.values[92], 0u) << "not listed: not written";
    EXPECT_EQ(context.constants.values[95], 0u) << "technique 11's";

    WriteMaterialParameters(context, &material, 11, element.parameterBlocks, element.parameterBlockCount);
    ExpectVector(95, 6.0f, 0, 0, 0);
    context.constants.values[96] = 0;
    WriteMaterialParameters(context, &material, 12, element.parameterBlocks, element.parameterBlockCount);
    WriteMaterialParameters(context, nullptr, 10, element.parameterBlocks, element.parameterBlockCount);
    EXPECT_EQ(context.constants.values[96], 0u);

    // Fewer records free the extra blocks; the release frees the rest.
    element.FollowParameterRecords(records, 1);
    EXPECT_EQ(element.parameterBlockCount, 1u);
    EXPECT_EQ(pool.liveBlocks, 1u);
    // The surviving block is the first record's. Its 40 sits in y although it is written to w of
    // constant 93, because the shift by the first component is applied only when the constant is
    // written.
    EXPECT_EQ(element.parameterBlocks[0]->constantTag, 93);
    EXPECT_EQ(element.parameterBlocks[0]->value.y, 40.0f);
    element.FollowParameterRecords(records + 3, 1);
    EXPECT_EQ(pool.liveBlocks, 1u) << "the block is overwritten in place";
    EXPECT_EQ(element.parameterBlocks[0]->constantTag, 91);
    // The element belongs to the fixture and outlives the pool and heap declared in this test, so
    // its blocks have to go back before the heap shuts down.
    element.Release(*module);
    EXPECT_EQ(element.parameterBlockCount, 0u);
    EXPECT_EQ(pool.liveBlocks, 0u);
    heap.Shutdown();
}

TEST_F(OverlayFixture, AParameterBlockTheHeapCannotGiveIsSkipped)
{
    // Only the first record is filled in; the other eight are zeroed. Nine records are one more
    // than an element keeps.
    const UIShaderParameterRecord records[9] = {Record(93, 0, 4, 0, {5, 5, 5, 5})};
    UIAllocationPoolRecord none = {0, nullptr};
    element.Initialise(100, 0, &none);
    element.FollowParameterRecords(records, 9);
    // The count follows the records and not the allocations: with no heap it is still 8 though no
    // block could be allocated. Code that walks parameterBlocks must therefore cope with missing
    // entries.
    EXPECT_EQ(element.parameterBlockCount, 8u) << "eight at most";
    const UIMaterial material = TestMaterial();
    WriteMaterialParameters(context, &material, 10, element.parameterBlocks, element.parameterBlockCount);
    // Had the block existed, all four components would be 5; the material's defaults remain
    // instead.
    ExpectVector(93, 1.0f, 2.0f, 3.0f, 4.0f);
}

TEST_F(OverlayFixture, TheMeshDrawWritesPlacementViewColoursAndSubmitsWithItsTechnique)
{
    const UIMaterial material = TestMaterial();
    Material* drawn = MaterialFor(10);
    RenderPrimitive* mesh = MakeTriangle(drawn);
    element.material = &material;
    element.materialId = 5;
    element.meshPrimitive = mesh;
    element.texture = Texture(3);
    element.colour = 0x80FF4000u;       // r 0, g 64, b 255, a 128
    element.secondColour = 0x000000FFu; // r 255
    viewMatrix = Translation(7, 8, 9);
    // The element's own block over the material's defaults of 93.
    UIShaderParameterBlock block = {};
    block.value = {10.0f, 20.0f, 0.0f, 0.0f};
    block.componentCount = 2;
    block.constantTag = 93;
    element.parameterBlocks[0] = &block;
    element.parameterBlockCount = 1;
    ASSERT_TRUE(element.DrawMesh(ui_context, viewMatrix, 25));
    // The block lives on this test's stack and did not come from a pool, so the element must let
    // go of it before anything could release it or read it after the test.
    element.parameterBlockCount = 0;
    EXPECT_EQ(Packets(25), 1u);
    EXPECT_EQ(SamplerTexture(3), uint32_t(uintptr_t(Texture(3))));
    const float* placement = Constant(0);
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement[0], 8.0f);
    EXPECT_EQ(placement[5], 4.0f);
    EXPECT_EQ(placement[12], 3.0f);
    EXPECT_EQ(placement[13], 5.0f);
    EXPECT_EQ(placement[15], 1.0f) << "made affine";
    const float* v = Constant(10);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[12], 7.0f);
    EXPECT_EQ(v[14], 9.0f);
    // Colours are packed with red in the lowest byte, and each byte is scaled by about 1 / 255:
    // green 64 becomes roughly 0.251 and alpha 128 roughly 0.502. Constant 87 holds the second
    // colour in the same way.
    ExpectVector(88, 0.0f, 64 * 0.003921569f, 1.0f, 128 * 0.003921569f);
    ExpectVector(87, 1.0f, 0, 0, 0);
    ExpectVector(93, 10.0f, 20.0f, 3.0f, 4.0f);

    const struct
    {
        uint8_t visible;
        uint32_t materialId;
        bool mesh;
        uint32_t primitives;
    } refused[] = {{0, 5, true, 1}, {1, 0, true, 1}, {1, 5, false, 1}, {1, 5, true, 0}};
    // Each row fails one requirement: visibility, a material id, a mesh, or a non-zero primitive
    // count. The mesh is shared and changed in place, so it ends the loop with no primitives.
    for (const auto& r : refused)
    {
        element.visible = r.visible;
        element.materialId = r.materialId;
        element.meshPrimitive = r.mesh ? mesh : nullptr;
        mesh->primitiveCount = r.primitives;
        EXPECT_FALSE(element.DrawMesh(ui_context, viewMatrix, 25));
    }
    EXPECT_EQ(Packets(25), 1u);
}

TEST_F(OverlayFixture, ATransformedImageDrawsMaskedByItsSecondTextureIntoTheOverlayPass)
{
    const UIMaterial material = TestMaterial();
    UITransformedImageElement image;
    image.Initialise(400, 0, nullptr);
    image.visible = 1;
    image.material = &material;
    image.materialId = 5;
    image.meshPrimitive = MakeTriangle(MaterialFor(11));
    // The parameters of technique 11 touch only constant 95, so the values of 91 and 93 checked
    // below come from the mask set-up and not from the material.
    image.technique = 11;
    image.scale = {8.0f, 4.0f, 8.0f, 8.0f};
    image.layer = 0;

    image.RenderOverlay(ui_context, viewMatrix, 25);
    EXPECT_EQ(Packets(26), 0u) << "the default texture: not drawn";

    image.texture = Texture(3);
    image.secondTexture = Texture(4);
    image.RenderOverlay(ui_context, viewMatrix, 25);
    EXPECT_EQ(Packets(26), 1u) << "layer 0 without placement: pass 25 becomes 26";
    EXPECT_EQ(Packets(25), 0u);
    // The second texture's mask covers -1 to 1 with y running downwards, and constant 93 again
    // holds reciprocal sizes: 1 / (1 - -1) = 0.5 and 1 / (-1 - 1) = -0.5.
    ExpectVector(91, -1.0f, 1.0f, 1.0f, -1.0f);
    ExpectVector(93, 0.5f, -0.5f, 0.0f, 0.0f);
    ExpectVector(94, 0, 0, 0, 0);
    const float* placement = Constant(98);
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement[0], 8.0f);
    EXPECT_EQ(placement[15], 1.0f);
    ExpectVector(90, 0, 0, 0, 0); // reset after the draw
    EXPECT_EQ(SamplerTexture(4), 0u);

    // Without a second texture no mask is set up.
    context.constants.values[98] = 0;
    image.secondTexture = nullptr;
    image.technique = 10;
    image.meshPrimitive = MakeTriangle(MaterialFor(10));
    // Pass 22 moves on to 23, the same step of one as 25 to 26. Constant 98 was cleared above, so
    // its remaining zero shows that no mask placement was written.
    image.RenderOverlay(ui_context, viewMatrix, 22);
    EXPECT_EQ(Packets(23), 1u);
    EXPECT_EQ(context.constants.values[98], 0u);
}

TEST_F(OverlayFixture, AVideoDrawsTheMoviesPlanesOnlyWhileAFrameIsShown)
{
    const UIMaterial material = TestMaterial();
    UIVideoElement video;
    video.Initialise(401, 0, nullptr);
    video.visible = 1;
    video.material = &material;
    video.materialId = 10240;
    video.technique = 10;
    video.meshPrimitive = MakeTriangle(MaterialFor(10));
    // The element borrows the module's movie controller, so changes to its state and frame
    // textures below take effect on the next draw without touching the element.
    video.player = &module->movie;
    video.RenderOverlay(ui_context, viewMatrix, 24);
    EXPECT_EQ(Packets(24), 0u) << "no frame";

    module->movie.state = MovieController::Playing;
    module->movie.frameTextures[0] = const_cast<KoRaster*>(Texture(5));
    video.RenderOverlay(ui_context, viewMatrix, 24);
    EXPECT_EQ(Packets(24), 1u);
    EXPECT_EQ(SamplerTexture(3), uint32_t(uintptr_t(Texture(5))));
    EXPECT_EQ(context.samplers.values[6], 0u) << "one plane: samplers 6 and 7 untouched";

    // With all three planes present, the second and third go to samplers 6 and 7, while the first
    // stays in sampler 3.
    module->movie.frameTextures[1] = const_cast<KoRaster*>(Texture(6));
    module->movie.frameTextures[2] = const_cast<KoRaster*>(Texture(7));
    video.RenderOverlay(ui_context, viewMatrix, 24);
    EXPECT_EQ(Packets(24), 2u);
    EXPECT_EQ(SamplerTexture(6), uint32_t(uintptr_t(Texture(6))));
    EXPECT_EQ(SamplerTexture(7), uint32_t(uintptr_t(Texture(7))));

    video.visible = 0;
    video.RenderOverlay(ui_context, viewMatrix, 24);
    EXPECT_EQ(Packets(24), 2u) << "hidden";
}

// A video without a mesh of its own fills the box its description lays out, through the generic
// material at its technique, with the frame's three planes in samplers 3, 6 and 7 and the texture
// coordinates running over the box; nothing without a frame or a geometry.
TEST_F(OverlayFixture, AVideoWithoutAMeshFillsItsBoxWithTheFramesPlanes)
{
    UIVideoElement video;
    video.Initialise(402, 0, nullptr);
    video.visible = 1;
    video.materialId = 10240;
    video.technique = UIVideoElement::kVideoTechnique;
    video.geometry = UIElementDescription::kBoxGeometry;
    video.scale = {1200.0f, 720.0f, 1200.0f, 1200.0f};
    video.position = {40.0f, 0.0f, 40.0f, 40.0f};
    video.player = &module->movie;
    // Without a mesh there is no primitive to carry a material, so the context supplies the one to
    // draw with.
    ui_context.geometryMaterial = MaterialFor(12);
    video.RenderOverlay(ui_context, viewMatrix, 24);
    EXPECT_EQ(Packets(24), 0u) << "no frame";

    module->movie.state = MovieController::Playing;
    module->movie.frameTextures[0] = const_cast<KoRaster*>(Texture(5));
    module->movie.frameTextures[1] = const_cast<KoRaster*>(Texture(6));
    module->movie.frameTextures[2] = const_cast<KoRaster*>(Texture(7));
    video.RenderOverlay(ui_context, viewMatrix, 24);
    ASSERT_EQ(Packets(24), 1u);
    EXPECT_EQ(SamplerTexture(3), uint32_t(uintptr_t(Texture(5))));
    EXPECT_EQ(SamplerTexture(6), uint32_t(uintptr_t(Texture(6))));
    EXPECT_EQ(SamplerTexture(7), uint32_t(uintptr_t(Texture(7))));
    // The position checks alone would also pass if all six vertices sat on one corner. Marking
    // each corner seen proves that the two triangles span the whole box, from (40, 0) to (1240,
    // 720).
    bool corners[2][2] = {};
    for (uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const float u = VertexFloat(i, 4), v = VertexFloat(i, 5);
        EXPECT_FLOAT_EQ(VertexFloat(i, 0), 40.0f + 1200.0f * u);
        EXPECT_FLOAT_EQ(VertexFloat(i, 1), 720.0f * v);
        // This has to stop the test before the next line, which uses u and v as array indices.
        ASSERT_TRUE((u == 0.0f || u == 1.0f) && (v == 0.0f || v == 1.0f)) << u << ", " << v;
        corners[int(u)][int(v)] = true;
    }
    EXPECT_TRUE(corners[0][0] && corners[0][1] && corners[1][0] && corners[1][1]) << "the whole frame";

    video.geometry = UIElementDescription::kNoGeometry;
    video.RenderOverlay(ui_context, viewMatrix, 24);
    EXPECT_EQ(Packets(24), 1u) << "no geometry";
    module->movie.state = MovieController::Idle;
    // The fake frame addresses are taken out of the movie before the module is used in Release and
    // later destroyed, so neither step meets them.
    module->movie.frameTextures[0] = module->movie.frameTextures[1] = module->movie.frameTextures[2] = nullptr;
    video.Release(*module);
}

namespace
{
// Two texture handles, each a word naming its raster, in static storage below 2 GiB.
alignas(16) uint8_t g_extraWords[2][4];
VastrelInstance g_extra[2];

// Builds the chain a texture reference is read through: reference, instance, data, and a 32-bit
// word with the raster's address. The index must be 0 or 1, and using one again changes what
// earlier references to it resolve to.
VastrelReference ExtraTexture(int i, const KoRaster* raster)
{
    const uint32_t word = uint32_t(uintptr_t(raster));
    std::memcpy(g_extraWords[i], &word, sizeof word);
    g_extra[i].data = g_extraWords[i];
    VastrelReference r = {};
    r.container = &g_extra[i];
    return r;
}
} // namespace

TEST_F(OverlayFixture, TheMeshDrawBindsTheExtraTexturesInSamplersFourAndFive)
{
    RenderPrimitive* mesh = MakeTriangle(MaterialFor(10));
    element.materialId = 5;
    element.meshPrimitive = mesh;
    element.texture = Texture(3);
    element.extraTextures[0] = ExtraTexture(0, Texture(4));
    element.extraTextures[1] = ExtraTexture(1, Texture(5));
    // Both references are filled in, but the count decides how many are bound, so sampler 5 must
    // still have no record after the first draw.
    element.extraTextureCount = 1;
    ASSERT_TRUE(element.DrawMesh(ui_context, viewMatrix, 25));
    EXPECT_EQ(SamplerTexture(3), uint32_t(uintptr_t(Texture(3))));
    EXPECT_EQ(SamplerTexture(4), uint32_t(uintptr_t(Texture(4))));
    EXPECT_EQ(SamplerTexture(5), 0xdeadu) << "one extra texture: sampler 5 untouched";
    element.extraTextureCount = 2;
    ASSERT_TRUE(element.DrawMesh(ui_context, viewMatrix, 25));
    EXPECT_EQ(SamplerTexture(4), uint32_t(uintptr_t(Texture(4))));
    EXPECT_EQ(SamplerTexture(5), uint32_t(uintptr_t(Texture(5))));
}

// An image without a mesh draws the geometry its description names through the generic material:
// the corners on the layout, the colour as the draw's tint, the view it is given.
TEST_F(OverlayFixture, AnImageWithoutAMeshDrawsItsGeometryCutToItsMasks)
{
    UIImageElement image;
    image.Initialise(100, 0, nullptr);
    image.visible = 1;
    image.materialId = 10240;
    image.geometry = UIElementDescription::kBoxGeometry;
    image.scale = {300.0f, 200.0f, 300.0f, 300.0f};
    image.position = {20.0f, 30.0f, 20.0f, 20.0f};
    image.colour = 0x80FF4000u;
    viewMatrix = Translation(7, 8, 9);
    image.RenderOverlay(ui_context, viewMatrix, 24);
    EXPECT_EQ(Packets(24), 0u) << "no material to draw with yet";

    ui_context.geometryMaterial = MaterialFor(10);
    image.RenderOverlay(ui_context, viewMatrix, 24);
    ASSERT_EQ(Packets(24), 1u);
    ExpectVector(88, 0.0f, 64 * 0.003921569f, 1.0f, 128 * 0.003921569f);
    const float* world = Constant(0);
    ASSERT_NE(world, nullptr);
    // The world matrix is identity because the placement is already in the vertices: x = 20 + 300
    // * u and y = 30 + 200 * v. A mesh draw instead passes its placement in constant 0. The
    // vertices stay white since the colour is applied once, through constant 88.
    EXPECT_EQ(world[0], 1.0f);
    EXPECT_EQ(world[12], 0.0f);
    const float* v = Constant(10);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[12], 7.0f);
    EXPECT_EQ(v[13], 8.0f);
    for (uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(VertexFloat(i, 0), 20.0f + 300.0f * VertexFloat(i, 4));
        EXPECT_FLOAT_EQ(VertexFloat(i, 1), 30.0f + 200.0f * VertexFloat(i, 5));
        EXPECT_EQ(VertexColour(i), 0xFFFFFFFFu);
    }

    // A clip that leaves nothing draws nothing.
    const KoMathVPU::Vector4 away = {400.0f, 0.0f, 500.0f, 20.0f};
    // The image spans x 20 to 320 and this clip starts at x 400, so no area is left and the draw
    // reports false.
    EXPECT_FALSE(image.DrawGeometry(ui_context, viewMatrix, 24, &away));
    // Hidden, no material or no geometry: nothing.
    const struct
    {
        uint8_t visible;
        uint32_t materialId;
        uint32_t geometry;
    } refused[] = {{0, 10240, 2}, {1, 0, 2}, {1, 10240, 0}};
    for (const auto& r : refused)
    {
        image.visible = r.visible;
        image.materialId = r.materialId;
        image.geometry = r.geometry;
        EXPECT_FALSE(image.DrawGeometry(ui_context, viewMatrix, 24, nullptr));
    }
    EXPECT_EQ(Packets(24), 1u);
    image.Release(*module);
}

TEST_F(OverlayFixture, AnImageWithoutAMeshIsCutToTheRectanglesOfItsMasks)
{
    UIImageElement image;
    image.Initialise(100, 0, nullptr);
    image.visible = 1;
    image.materialId = 10240;
    image.geometry = UIElementDescription::kBoxGeometry;
    image.scale = {300.0f, 200.0f, 300.0f, 300.0f};
    image.position = {20.0f, 30.0f, 20.0f, 20.0f};
    ui_context.geometryMaterial = MaterialFor(10);
    // Mask a covers (40, 60) to (240, 160), mask b (10, 20) to (60, 45): together they leave
    // nothing of the image.
    image.RenderLinked(ui_context, viewMatrix, 24, &maskA, &maskB);
    // The masks overlap in x from 40 to 60, but b ends at y 45 and a begins at y 60, so their
    // intersection is empty.
    EXPECT_EQ(Packets(24), 0u);
    // A alone, without a texture: a's rectangle cuts all the same.
    maskA.texture = nullptr;
    // Unlike the probe's linked draw, this one goes ahead without a texture on a, because only a's
    // rectangle is needed for the cut.
    image.RenderLinked(ui_context, viewMatrix, 24, &maskA, nullptr);
    ASSERT_EQ(Packets(24), 1u);
    KoMathVPU::Matrix44 placement;
    image.GetPlacement(placement);
    const DovUI::ClipRect clip = {40.0f, 60.0f, 240.0f, 160.0f};
    UIQuadVertex expected[DovUI::kMaxGeometryVertices];
    // The expected vertices come from the same builder, given a's rectangle as the clip, so the
    // comparison checks that the draw passes on the right clip, size and placement. The bounds
    // checks in the loop test the cut independently of the builder.
    const uint32_t n =
        DovUI::BuildElementGeometry(UIElementDescription::kBoxGeometry, 1.0f, 300.0f, 200.0f, placement,
                                    &clip, 0xFFFFFFFFu, expected, DovUI::kMaxGeometryVertices);
    ASSERT_GT(n, 6u) << "the cut splits the box's triangles";
    for (uint32_t i = 0; i < n; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(VertexFloat(i, 0), expected[i].x);
        EXPECT_FLOAT_EQ(VertexFloat(i, 1), expected[i].y);
        EXPECT_GE(VertexFloat(i, 0), 40.0f);
        EXPECT_LE(VertexFloat(i, 0), 240.0f);
        EXPECT_GE(VertexFloat(i, 1), 60.0f);
        EXPECT_LE(VertexFloat(i, 1), 160.0f);
    }
    image.Release(*module);
}
