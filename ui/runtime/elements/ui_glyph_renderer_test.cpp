/*
 * Runs text from an element's description to the packets and shader constants it leaves behind,
 * using the real renderer over a test device and a made-up font. The fixture installs the
 * renderer, its arena and one font in the global text settings; Frame updates the element, and
 * RenderOverlay then draws it. Tests change one setting before that sequence and count packets,
 * indexes or glyphs after it. The global settings, tables and materials are shared with other
 * tests, so TearDown puts them back. Two plain tests cover the style conversion and the
 * installation without the fixture.
 */
#include "ui/runtime/elements/ui_glyph_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/modules/entity_table.h"
#include "core/memory/default_allocator.h"
#include "core/memory/memory_heap.h"
#include "core/memory/stack_arena.h"
#include "core/text/fixed_wide_string.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/text/font_test_support.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/elements/glyph_mesh_pool.h"
#include "ui/runtime/elements/ui_overlay_test_instance.h"
#include "ui/runtime/elements/ui_text_elements.h"
#include "ui/runtime/ui_draw_test_support.h"
#include "ui/runtime/ui_module.h"

namespace
{
using namespace UIOverlayTest;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

StackArena& GlyphArena()
{
    static StackArena arena("GlyphWorking");
    // A static initialiser runs once, so later calls return the same arena without setting it up
    // again.
    static const bool ready = arena.Init(ko::core::GetDefaultAllocator(), 1u << 18, 16);
    (void)ready;
    return arena;
}

Matrix44 GlyphIdentity()
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// A text element of the page over a device: the real text renderer lays it out into the glyph
// pool and draws it through the UI render context into the view.
class GlyphRendererTest : public UIDrawRig
{
protected:
    static constexpr uint32_t kStage = 24;

    void SetUp() override
    {
        // The base comes first: it provides the device, arena and context used below.
        UIDrawRig::SetUp();
        GetShaderConstantRegistry().Register(89, "gEffectColour", 16);
        // The entity table and glyph pool outlive a test, so they are emptied at both ends.
        GetEntityTable().Reset();
        GetGlyphMeshPool().Reset();
        ASSERT_TRUE(heap.Init(heapMemory, sizeof heapMemory));
        textMaterial = HandleTo(MaterialFor(UIRenderContext::kPlainTechnique), sizeof(Material));
        // Each style starts with the same material; a test that must tell styles apart replaces
        // one slot.
        for (uint32_t style = 0; style < kTextMaterialCount; ++style)
            StringRenderer::SetMaterial(style, textMaterial);
        raster = arena.Make<KoRaster>();
        // Width and height differ so that a swap would show in the dimensions constant.
        raster->width = 512;
        raster->height = 256;
        std::vector<font_test::GlyphSpec> glyphs = font_test::BasicGlyphs();
        // Bold on and off, invisible in the font as control characters must be.
        glyphs.push_back({0xF000, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
        glyphs.push_back({0xF001, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
        font = std::make_unique<font_test::FixtureFont>(glyphs, 1.0f, 1.0f, arena.Address(raster));
        font->Get()->sampler.Set(arena.Make<SamplerState>());
        fontHandle = HandleTo(font->Get(), font->Get()->size);

        UIStringRendering& r = GetUIStringRendering();
        r.renderer = &GetUIGlyphRenderer();
        r.workingArena = &GlyphArena();
        // Pooled layout is the default here; one test turns it off before its first Frame.
        r.usePool = 1;
        table.materials[77] = UIMaterial{};
        module->uiMaterials = &table;
        module->drawFrame = 1;
        module->fonts.fonts[0] = {&fontHandle, 5, 1};
        module->fonts.fontCount = 1;
        // The same number as the material table entry above, so the instance finds its material.
        MakeOverlayInstance(77);
        element.Initialise(400, 0, &pool);
        description.kind = 0;
        description.instance[0] = Address(&g_instance);
        description.visibility = 2;
        description.width = 200.0f;
        description.height = 40.0f;
        description.baseX = 100.0f;
        description.baseY = 50.0f;
        // Tint and text colour have different bytes on purpose: the first should end up in the
        // scale constant and the second in the glyphs.
        description.tintColour = 0x80405060u;
        description.textColour = 0xff112233u;
        description.textSize = 32.0f;
        description.text = &words;
        // Without this the context is unbound and the renderer returns before drawing.
        ui_context.Bind(&context, &view);
    }
    void TearDown() override
    {
        // The release must come before the live block check and the heap's shutdown, since the
        // element's blocks come from that heap.
        element.Release(*module);
        // The module is declared first and so destroyed last, after fontHandle. Its font list is
        // emptied while the pointer in it is still good.
        module->fonts.fontCount = 0;
        GetUIStringRendering() = UIStringRendering{};
        EXPECT_EQ(GlyphArena().GetOffset(), 0u) << "every working buffer given back";
        EXPECT_EQ(pool.liveBlocks, 0u);
        StringRenderer::ResetMaterials();
        heap.Shutdown();
        GetGlyphMeshPool().Reset();
        GetEntityTable().Reset();
        UIDrawRig::TearDown();
    }
    // Updates only; drawing is a separate RenderOverlay call, so tests can look at the record in
    // between.
    void Frame() { element.Update(description, *module, 16666); }
    // Eight floats per glyph, an x and y for each corner: 0 and 1 are the top left, 2 the top
    // right's x, 7 the bottom right's y.
    const float* Corner(const GlyphMeshRecord& record, uint32_t glyph) const
    {
        return static_cast<const float*>(record.arrays[0]) + 8 * glyph;
    }

    std::unique_ptr<UIModule> module = std::make_unique<UIModule>();
    UITextElement element;
    UIElementDescription description;
    MaterialTable table;
    // Backing storage for the heap, so it has to outlive it: members are destroyed in reverse
    // order.
    alignas(16) uint8_t heapMemory[16384];
    MemoryHeap heap;
    UIAllocationPoolRecord pool = {0, &heap};
    char16_t wordsBuffer[64] = u"abc";
    // Works on wordsBuffer in place; 64 is its length in characters, the terminator included.
    FixedWideString words{wordsBuffer, 64};
    DovResource::THandle textMaterial;
    DovResource::THandle fontHandle;
    KoRaster* raster = nullptr;
    std::unique_ptr<font_test::FixtureFont> font;
};
} // namespace

TEST_F(GlyphRendererTest, ATextElementIsLaidOutIntoThePoolAndDrawnIntoItsStage)
{
    Frame();
    ASSERT_EQ(element.hasPoolRecord, 1);
    // A reference into the pool, kept to check below that the second frame still uses this very
    // record.
    const GlyphMeshRecord& record = *element.poolRecord;
    ASSERT_EQ(record.count, 3u) << "one glyph per letter";
    // The fixture's letters are 1 wide with an advance of 1, at 32 units of size.
    EXPECT_FLOAT_EQ(Corner(record, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(Corner(record, 0)[1], 0.0f) << "laid out from the element's origin";
    EXPECT_FLOAT_EQ(Corner(record, 0)[7], 32.0f) << "bottom-right y: one line of 32";
    // Glyph n starts at n x 32: an advance of 1 times the text size. The third ends at 3 x 32 =
    // 96.
    EXPECT_FLOAT_EQ(Corner(record, 1)[0], 32.0f);
    EXPECT_FLOAT_EQ(Corner(record, 2)[2], 96.0f) << "top-right x of the third glyph";
    EXPECT_EQ(record.flags[0], 0) << "no bold glyph";
    float right;
    // The words are raw float bits, hence a copy in place of a conversion.
    std::memcpy(&right, &record.output[2], sizeof right);
    EXPECT_FLOAT_EQ(right, 96.0f) << "the output words hold the bounds";
    const uint32_t glyphColour = static_cast<const uint32_t*>(record.arrays[3])[0];
    EXPECT_EQ(glyphColour, 0xff112233u) << "the style colour as the animators leave it";

    element.RenderOverlay(ui_context, GlyphIdentity(), kStage);
    EXPECT_EQ(Packets(kStage), 1u);
    EXPECT_EQ(geometry->indexCursor.load(), 18u) << "three quads of six indexes";
    // The tint 0x80405060 unpacks from its low byte up: x is 0x60 / 255 and w is the top byte,
    // 0x80 / 255.
    const float* scale = Constant(88);
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale[0], float(0x60) / 255.0f) << "the element's colour scales the text";
    EXPECT_FLOAT_EQ(scale[3], float(0x80) / 255.0f);
    const float* dims = Constant(97);
    ASSERT_NE(dims, nullptr);
    EXPECT_FLOAT_EQ(dims[0], 512.0f);
    EXPECT_FLOAT_EQ(dims[1], 256.0f);
    const float* world = Constant(0);
    ASSERT_NE(world, nullptr);
    const Vector4 anchor = element.AnchorPoint();
    Matrix44 expected;
    element.GetWorldMatrix(expected);
    // Points are row vectors: the anchor's x and y weight the x column of rows 0 and 1, and row 3
    // adds the translation. world[12] is the first float of that fourth row.
    const float tx = anchor.x * expected.rows[0].x + anchor.y * expected.rows[1].x + expected.rows[3].x;
    EXPECT_FLOAT_EQ(world[12], tx) << "the glyphs sit at the anchor point";
    EXPECT_FLOAT_EQ(world[15], 1.0f);

    // The next frame draws the kept mesh again without laying it out.
    Frame();
    EXPECT_EQ(element.poolRecord, &record);
    element.RenderOverlay(ui_context, GlyphIdentity(), kStage);
    // The packet count runs on over both draws, so two means one more packet, not two for this
    // frame.
    EXPECT_EQ(Packets(kStage), 2u);
}

TEST_F(GlyphRendererTest, APooledTextWithBoldGlyphsDrawsThemWithTheBoldMaterial)
{
    // A second material with the same technique: the two differ only in identity, which is how the
    // packets are told apart below.
    const DovResource::THandle bold = HandleTo(MaterialFor(UIRenderContext::kPlainTechnique), sizeof(Material));
    StringRenderer::SetMaterial(kTextBold, bold);
    // Five characters before the terminator but three glyphs: the marks switch bold on and off and
    // take no glyph of their own.
    const char16_t marked[] = {u'a', 0xF000, u'b', u'c', 0xF001, 0};
    words.Assign(marked);
    Frame();
    ASSERT_EQ(element.hasPoolRecord, 1);
    EXPECT_EQ(element.poolRecord->count, 3u);
    EXPECT_EQ(element.poolRecord->flags[0], 1) << "the record is mixed";
    element.RenderOverlay(ui_context, GlyphIdentity(), kStage);
    ASSERT_EQ(Packets(kStage), 2u) << "the plain glyph, then the two bold ones";
    auto material = [&](uint32_t i)
    {
        // Goes from the stage's list entry to its packet, then to the primitive the packet
        // records. The links are stored as integers, hence the casts.
        const auto* header =
            reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(wide.buffers[kStage], i)->packet));
        return reinterpret_cast<const RenderPrimitive*>(uintptr_t(header->record))->material.Get();
    };
    // The plain run comes out first. The bold b and c share the second packet, so two packets
    // cover three glyphs.
    EXPECT_EQ(material(0), reinterpret_cast<const Material*>(textMaterial.GetData()));
    EXPECT_EQ(material(1), reinterpret_cast<const Material*>(bold.GetData()));
    EXPECT_EQ(GlyphArena().GetOffset(), 0u);
}

TEST_F(GlyphRendererTest, WithoutThePoolTheTextIsLaidOutAndDrawnAtOnce)
{
    // Has to be set before Frame, which is where the element takes a pool record or does without.
    GetUIStringRendering().usePool = 0;
    Frame();
    EXPECT_EQ(element.hasPoolRecord, 0);
    element.RenderOverlay(ui_context, GlyphIdentity(), kStage);
    EXPECT_EQ(Packets(kStage), 1u);
    EXPECT_EQ(geometry->indexCursor.load(), 18u);
    // The temporary glyph buffers came from the arena and must be gone once the draw returns.
    EXPECT_EQ(GlyphArena().GetOffset(), 0u);
}

TEST_F(GlyphRendererTest, AGlowDrawsItsGlowTechniqueFirstAndATextWithoutMaterialsDrawsNothing)
{
    // The glow's technique 12 has no pass in this material: the text technique still draws.
    StringRenderer::SetMaterial(kTextGlow, HandleTo(MaterialFor(12), sizeof(Material)));
    UIStringStyle style;
    style.font = &fontHandle;
    style.size = 20.0f;
    style.tintColour = 0xffffffffu;
    // Mode 5 selects the glow material slot set above.
    style.effectMode = 5;
    UITextDrawColours colours;
    // 10 is the text technique and 12 the override. Calling the renderer directly leaves the
    // element and its pool out of this test.
    GetUIGlyphRenderer().DrawText(ui_context, GlyphIdentity(), GlyphIdentity(), style, u"ab", 2, 0.0f, kStage, 10, 12, colours);
    EXPECT_EQ(Packets(kStage), 1u) << "the glow pass; its material has no text technique";
    // The second call is the same but for the empty material slots, so the count must stay at one.
    StringRenderer::ResetMaterials();
    GetUIGlyphRenderer().DrawText(ui_context, GlyphIdentity(), GlyphIdentity(), style, u"ab", 2, 0.0f, kStage, 10, 12, colours);
    EXPECT_EQ(Packets(kStage), 1u) << "no material loaded: nothing drawn";
}

TEST(GlyphRendererStyle, TheElementsStyleBecomesTheRenderersTextStyle)
{
    DovResource::THandle font;
    UIStringStyle from;
    from.font = &font;
    from.size = 20.0f;
    from.effectiveSize = 30.0f;
    from.lineSpacing = 4.0f;
    from.wrapWidth = 250.0f;
    from.flags = UIStringStyle::kWrapFlag;
    from.horizontalAlignment = 2;
    from.verticalAlignment = 1;
    // Differs from the tint so that taking the wrong colour would fail the check on colours[0].
    from.colour = 0x11111111u;
    from.tintColour = 0xff203040u;
    from.secondColour = 0xff0000ffu;
    from.effectMode = 2;
    from.effectWidth = 3.0f;
    TextStyle out;
    UIGlyphRenderer::MakeTextStyle(from, out);
    EXPECT_EQ(out.style, kTextDropShadow);
    // Compares addresses: the style points at the renderer's material slot and does not hold a
    // handle of its own.
    EXPECT_EQ(out.material, &StringRenderer::MaterialHandle(kTextDropShadow));
    EXPECT_EQ(out.font, &font);
    EXPECT_EQ(out.size, 30.0f) << "the drawn size";
    EXPECT_EQ(out.lineSpacing, 4.0f);
    EXPECT_EQ(out.boxWidth, 250.0f);
    EXPECT_EQ(out.wrap, 1);
    EXPECT_EQ(out.alignment, 2u);
    EXPECT_EQ(out.verticalAnchor, 1u);
    EXPECT_EQ(out.colours[0], 0xff203040u);
    EXPECT_EQ(out.opacity, 1.0f);
    EXPECT_EQ(out.effectSize, 3.0f) << "the style's effect width";
    // 0xff0000ff has 0xff in its lowest and highest bytes, so x and w are 1 and z is 0.
    EXPECT_FLOAT_EQ(out.effectColour[0], 1.0f) << "the second colour";
    EXPECT_FLOAT_EQ(out.effectColour[2], 0.0f);
    EXPECT_FLOAT_EQ(out.effectColour[3], 1.0f);

    // SetTextEffect's outline: its value and colour win; a plain style keeps black.
    SetTextEffect(from, 4, 0x80ff0000u, 2.5f);
    from.effectiveSize = 0.0f;
    // With the effective size at zero the plain size of 20 is used again, and without the flag
    // wrapping is off.
    from.flags = 0;
    UIGlyphRenderer::MakeTextStyle(from, out);
    EXPECT_EQ(out.style, kTextOutline);
    EXPECT_EQ(out.size, 20.0f);
    EXPECT_EQ(out.wrap, 0);
    EXPECT_EQ(out.effectSize, 2.5f);
    EXPECT_FLOAT_EQ(out.effectColour[2], 1.0f);
    EXPECT_FLOAT_EQ(out.effectColour[3], float(0x80) / 255.0f);
    UIStringStyle plain;
    plain.secondColour = 0xffffffffu;
    plain.firstEffectValue = 1.5f;
    UIGlyphRenderer::MakeTextStyle(plain, out);
    EXPECT_EQ(out.style, kTextPlain);
    EXPECT_EQ(out.boldAmount, 1.5f);
    // `out` still held the outline's effect colour, and the plain style's second colour is white.
    // Neither may show through.
    EXPECT_EQ(out.effectColour[0], 0.0f);
    EXPECT_EQ(out.effectColour[3], 1.0f);
    plain.effectMode = 9;
    UIGlyphRenderer::MakeTextStyle(plain, out);
    EXPECT_EQ(out.style, kTextPlain) << "an unknown mode draws plain";
}

TEST(GlyphRendererInstall, ThePreparedUIModuleDrawsTextThroughTheGameRenderer)
{
    // Cleared first, so that a renderer installed by an earlier test cannot pass for the one
    // Prepare installs.
    GetUIStringRendering() = UIStringRendering{};
    auto module = std::make_unique<UIModule>();
    module->Prepare();
    EXPECT_EQ(GetUIStringRendering().renderer, &GetUIGlyphRenderer());
    // Cleared again, so that later tests do not inherit this installation.
    GetUIStringRendering() = UIStringRendering{};
}
