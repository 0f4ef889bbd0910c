/*
 * Drives the text renderer against a recording view and reads back what it left behind: packets
 * per view slot, constants and samplers in the render context, and raw vertices and index counts
 * in the frame's geometry. The drawing tests share a fixture that builds two materials, a font and
 * a target, hands the renderer a one-megabyte working arena, and checks after every test that the
 * arena is empty again. A second fixture runs the material load against a loader fed by hand,
 * frame by frame. The renderer's material table, its working arena and the registries are global,
 * so each fixture resets the ones it touches around every test.
 */
#include "effects/text/string_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/default_allocator.h"
#include "core/memory/stack_arena.h"
#include "core/text/crc.h"
#include "effects/effect_draw_test_support.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/packets/render_camera.h"
#include "render/text/font_test_support.h"
#include "resource/loader/bundle_test_support.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// One arena for the whole test program, built on the first call. Because all drawing tests share
// it, a buffer one test left behind would shift the offset seen by the next; TearDown checks for
// that.
StackArena& TextArena()
{
    static StackArena arena("TextWorking");
    // Initialising a static runs Init exactly once, however often the function is called.
    static const bool ready = arena.Init(ko::core::GetDefaultAllocator(), 1u << 20, 16);
    (void)ready;
    return arena;
}

// The basic test glyphs plus the two control characters that switch bold on and off, so that
// layout tests can change weight inside a string.
std::vector<font_test::GlyphSpec> TextGlyphs()
{
    std::vector<font_test::GlyphSpec> g = font_test::BasicGlyphs();
    // Bold on and off are invisible in the font, as control characters must be.
    g.push_back({0xF000, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
    g.push_back({0xF001, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0});
    return g;
}

// Seven per-glyph arrays of `capacity` glyphs in plain memory.
struct OwnedList
{
    // The block is sized with the renderer's 192 working bytes per glyph, more than the 156 the
    // seven arrays use: for 8 glyphs, 8 x 192 / 4 + 4 = 388 floats, or 1552 bytes against 1248.
    // The trailing parentheses zero it.
    explicit OwnedList(uint32_t capacity)
        : block(new float[capacity * StringRenderer::kWorkingBytesPerGlyph / 4 + 4]())
    {
        // The list only points into the block, so it is valid as long as this object keeps the
        // block.
        list = GlyphList::Over(block.get(), capacity);
    }
    // Glyph i at x = 10 i, colour i, flags as given.
    void Fill(uint32_t count, uint32_t boldEvery = 0)
    {
        // The count is not checked against the capacity; the caller must pass one that fits the
        // block.
        list.glyphs.count = count;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The corners run left and right at y 1, then left and right at y 21, the order the
            // quad strip expects. Glyph 30 spans x 300 to 308, and since glyph 29 ends at 298, an
            // x value identifies its glyph.
            const float x = 10.0f * float(i);
            const float corners[8] = {x, 1.0f, x + 8.0f, 1.0f, x, 21.0f, x + 8.0f, 21.0f};
            std::memcpy(list.glyphs.positions[i], corners, sizeof corners);
            // Two floats per corner: corner 2 of glyph 30 holds 0.304 and 0.305.
            for (uint32_t k = 0; k < 8; ++k)
                list.glyphs.texCoords[i][k] = 0.01f * float(i) + 0.001f * float(k);
            // Four floats per corner. The largest offset is 15 x 0.0625 = 0.9375, below 1, so no
            // two glyphs share a value and a misplaced one shows up.
            for (uint32_t k = 0; k < 16; ++k)
                list.glyphs.texBounds[i][k] = float(i) + 0.0625f * float(k);
            for (uint32_t k = 0; k < 4; ++k)
                list.glyphs.colours[i][k] = 0x11000000u + i * 16 + k;
            // Zero means no bold glyphs and is tested first, which also keeps the remainder from
            // dividing by zero. With 3, glyphs 0, 3 and 6 are bold. Bit 0 is set on every glyph,
            // so a test sees whether other flag bits survive a copy.
            list.glyphs.attributes[i] = boldEvery != 0 && i % boldEvery == 0 ? StringRenderer::kBoldFlag | 1u : 1u;
            list.glyphs.leftX[i] = x - 0.5f;
            list.glyphs.advance[i] = 9.0f + float(i);
        }
    }
    std::unique_ptr<float[]> block;
    GlyphList list;
};

// Fixture for the drawing tests: a view whose packets, constants and geometry can be read back, a
// plain and a bold material, and a font with a 256 x 128 texture.
class StringRendererTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(2048, 4096);
        // The slots are written as plain numbers here and in the tests' reads, so renumbering a
        // constant in the renderer makes these tests fail instead of moving along with it.
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        constants.Register(0, "world", 64);
        constants.Register(10, "ViewProjectionModified", 64);
        constants.Register(87, "gColourShift", 16);
        constants.Register(88, "gColourScale", 16);
        constants.Register(89, "gEffectColour", 16);
        constants.Register(97, "gTextureDimensions", 16);
        GetSamplerRegistry().Register(3, "DiffuseSampler");
        // The order matters: the view is given the context, and the target, set without a context
        // of its own, takes the one the view holds.
        context.Initialize(&views.commands);
        view.Initialize(&views, &context, uintptr_t(&builder), 0, 0);
        TextDrawTarget::Set(target, &view, 2, 10, TextDrawTarget::kNoTechnique);

        DrawTest::PassRecipe first;
        first.descriptor = layout;
        first.sortWord = 0x100;
        DrawTest::PassRecipe second = first;
        second.sortWord = 0x200;
        // The plain shader answers technique 10 with its first pass and 12 with its second. The
        // bold shader knows only technique 10, which lets a test ask for a second technique the
        // material lacks.
        textMaterial = MakeMaterial(MakeShader({MakePass(first), MakePass(second)}, {{10, 0}, {12, 1}}, layout), 5);
        boldMaterial = MakeMaterial(MakeShader({MakePass(first)}, {{10, 0}}, layout), 6);
        textHandle = HandleTo(textMaterial, sizeof(Material));
        boldHandle = HandleTo(boldMaterial, sizeof(Material));
        // The table outlives each test, so it is emptied first. Only the three styles drawn here
        // get a material; the other entries stay null.
        StringRenderer::ResetMaterials();
        StringRenderer::SetMaterial(kTextPlain, textHandle);
        StringRenderer::SetMaterial(kTextDropShadow, textHandle);
        StringRenderer::SetMaterial(kTextBold, boldHandle);
        StringRenderer::SetWorkingArena(&TextArena());

        raster = arena.Make<KoRaster>();
        // Width and height differ so that a test can tell which of the two a texture-space value
        // was divided by.
        raster->width = 256;
        raster->height = 128;
        font = std::make_unique<font_test::FixtureFont>(TextGlyphs(), 1.0f, 1.0f, arena.Address(raster));
        sampler = arena.Make<SamplerState>();
        font->Get()->sampler.Set(sampler);
        fontHandle = HandleTo(font->Get(), font->Get()->size);
    }
    void TearDown() override
    {
        // Buffers must go back in reverse order of taking, so any offset other than 0 means a path
        // returned without freeing its own.
        EXPECT_EQ(TextArena().GetOffset(), 0u) << "every working buffer given back";
        StringRenderer::ResetMaterials();
        StringRenderer::SetWorkingArena(nullptr);
        GetSamplerRegistry().Reset();
        EffectDrawTest::TearDown();
    }
    // Wraps a record of the fixture's arena in a resource entry, so the renderer reaches it
    // through a handle just as it does a loaded resource. The entry lives in the same arena and
    // the handle must not outlast it.
    DovResource::THandle HandleTo(void* record, uint32_t size)
    {
        auto* entry = new (arena.Make<ResourceEntry>()) ResourceEntry();
        entry->data[MAIN] = arena.Address(record);
        entry->size[MAIN] = size;
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }
    // A style with room to spare: wrapping stays off and the box is far larger than any string
    // used here. The style keeps the address of the fixture's font handle, so it must not outlive
    // the fixture.
    TextStyle Style(int32_t index, float size = 16.0f)
    {
        TextStyle s;
        TextStyleSettings settings;
        settings.size = size;
        settings.boxWidth = 3840.0f;
        settings.boxHeight = 1.0e9f;
        settings.colour = 0xff336699u;
        StringRenderer::InitTextStyle(s, &fontHandle, index, settings);
        return s;
    }
    // The count grows over the whole test, so a test that draws more than once into a slot
    // compares against a count taken before.
    uint32_t Packets(uint32_t slot) const { return ListEntryCount(views.buffers[slot]); }
    // Gives the value in force now, not the one a given packet was drawn with: after a draw in two
    // passes it shows the second pass. Null where nothing was set.
    const float* Constant(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    const DrawPacketHeader* HeaderOf(uint32_t slot, uint32_t i) const
    {
        return reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[slot], i)->packet));
    }
    // The technique sits in the low byte of the packet's key.
    uint32_t TechniqueOf(uint32_t slot, uint32_t i) const { return HeaderOf(slot, i)->key & 0xFFu; }
    const RenderPrimitive* PrimitiveOf(uint32_t slot, uint32_t i) const
    {
        return reinterpret_cast<const RenderPrimitive*>(uintptr_t(HeaderOf(slot, i)->record));
    }
    // Six per glyph, counted from the start of the frame over every draw of the test.
    uint32_t IndexesClaimed() const { return geometry->indexCursor.load(); }
    // The first written vertex whose x is `x`, or -1.
    int FindVertex(float x, uint32_t vertices) const
    {
        // Vertices are 24 bytes apart with the position first. Comparing floats exactly works
        // because the filled positions are small whole numbers. Corners 0 and 2 share an x, and
        // the search returns the earlier one.
        for (uint32_t v = 0; v < vertices; ++v)
        {
            float f;
            std::memcpy(&f, VertexData() + v * 24, sizeof f);
            if (f == x)
                return int(v);
        }
        return -1;
    }

    RenderContext context{};
    RenderView view{};
    TextDrawTarget target;
    Material* textMaterial = nullptr;
    Material* boldMaterial = nullptr;
    DovResource::THandle textHandle, boldHandle, fontHandle;
    KoRaster* raster = nullptr;
    SamplerState* sampler = nullptr;
    std::unique_ptr<font_test::FixtureFont> font;
    const Matrix44 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The components differ from each other and from those of the scale, so a swapped constant or
    // a mixed-up component is noticed.
    const Vector4 shift = {0.1f, 0.2f, 0.3f, 0.0f};
    const Vector4 scale = {1.0f, 0.5f, 0.25f, 0.75f};
};
} // namespace

// The loader looks each material up by a hash of its name, so one changed character asks for a
// different resource, and a changed order gives a style another style's material.
TEST(TextMaterialNames, AreTheSevenGlobalTextMaterialsByStyle)
{
    const char* const expected[7] = {
        "gamedb://vornex/GlobalMaterials/Text?ID=298010",
        "gamedb://vornex/GlobalMaterials/Text_Bold?ID=298014",
        "gamedb://vornex/GlobalMaterials/Text_DropShadow?ID=298017",
        "gamedb://vornex/GlobalMaterials/Text_Bold_DropShadow?ID=298022",
        "gamedb://vornex/GlobalMaterials/Text_Outline?ID=298025",
        "gamedb://vornex/GlobalMaterials/Text_Glow?ID=232315",
        "gamedb://vornex/GlobalMaterials/Text_Additive?ID=232578",
    };
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_STREQ(kTextMaterialNames[i], expected[i]) << i;
}

TEST(QuadStripIndexes, JoinThirtyQuadsByRepeatedIndexes)
{
    // Each quad takes six indexes, the first and the last repeated. The repeats make triangles of
    // no area that link one quad to the next, as 3, 3, 4, 4 does here. Six being even, every quad
    // starts at the same parity in the strip and keeps the same winding.
    const uint16_t* e = StringRenderer::QuadStripIndexes();
    const uint16_t first[12] = {0, 0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(e[i], first[i]) << i;
    const uint16_t last[6] = {116, 116, 117, 118, 119, 119};
    // Quad 29 starts at index 29 x 6 = 174 and at vertex 29 x 4 = 116.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(e[174 + i], last[i]) << i;
    EXPECT_EQ(StringRenderer::kChunkIndexes, 180u);
    EXPECT_EQ(StringRenderer::kChunkVertices, 120u);
}

TEST(ScreenMatrix, MapsTheCanvasYDownwardsToClipSpace)
{
    const Matrix44 m = StringRenderer::ScreenMatrix();
    struct Case
    {
        float x, y, cx, cy;
    };
    // The last case worked through: 320 / 640 - 1 = -0.5 and 1 - 540 / 360 = -0.5. It lies off the
    // centre and off the corners, so a wrong sign or scale on either axis shows.
    const Case cases[] = {{0, 0, -1, 1}, {1280, 720, 1, -1}, {640, 360, 0, 0}, {320, 540, -0.5f, -0.5f}};
    for (const Case& c : cases)
    {
        // A row vector times the matrix, with the translation in the last row. The point has z 0
        // and w 1, so the third row drops out and is checked on its own below.
        const float x = c.x * m.rows[0].x + c.y * m.rows[1].x + m.rows[3].x;
        const float y = c.x * m.rows[0].y + c.y * m.rows[1].y + m.rows[3].y;
        const float w = c.x * m.rows[0].w + c.y * m.rows[1].w + m.rows[3].w;
        EXPECT_FLOAT_EQ(x, c.cx) << c.x;
        EXPECT_FLOAT_EQ(y, c.cy) << c.y;
        EXPECT_FLOAT_EQ(w, 1.0f);
    }
    EXPECT_EQ(m.rows[2].x, 0.0f);
    EXPECT_EQ(m.rows[2].z, 0.0f);
}

TEST_F(StringRendererTest, InitTextStyleClearsTheEffectsAndNamesTheStylesMaterial)
{
    TextStyle s;
    // Filled with junk first, so that a field the set-up forgets keeps a visible wrong value
    // instead of a lucky zero.
    std::memset(&s, 0x5a, sizeof s);
    TextStyleSettings settings;
    settings.size = 24.0f;
    settings.lineSpacing = 3.0f;
    settings.alignment = 2;
    settings.colour = 0x80112233u;
    settings.opacity = 0.5f;
    StringRenderer::InitTextStyle(s, &fontHandle, kTextOutline, settings);
    EXPECT_EQ(s.style, 4);
    EXPECT_EQ(s.boldAmount, 0.0f);
    EXPECT_EQ(s.effectSize, 0.0f);
    EXPECT_EQ(s.effectColour[0], 0.0f);
    EXPECT_EQ(s.effectColour[1], 0.0f);
    EXPECT_EQ(s.effectColour[2], 0.0f);
    EXPECT_EQ(s.effectColour[3], 1.0f);
    // The style holds the address of the table entry, not a copy of the handle, so a style set up
    // before the materials have loaded sees them once they arrive.
    EXPECT_EQ(s.material, &StringRenderer::MaterialHandle(4));
    EXPECT_EQ(s.font, &fontHandle);
    EXPECT_EQ(s.size, 24.0f);
    EXPECT_EQ(s.lineSpacing, 3.0f);
    EXPECT_EQ(s.alignment, 2u);
    // The single colour of the settings reaches the fourth corner too.
    EXPECT_EQ(s.colours[3], 0x80112233u);
    EXPECT_EQ(s.opacity, 0.5f);
    // The margin stays 0 until a layout works it out from the style's fields.
    EXPECT_EQ(s.marginX, 0.0f);
    EXPECT_EQ(s.letterSpacing, 0.0f);
    TextStyle copy;
    TextStyle::Copy(copy, s);
    // Compares every byte, so a field added to the style but left out of Copy fails here.
    EXPECT_EQ(std::memcmp(&copy, &s, sizeof s), 0);
}

TEST_F(StringRendererTest, LayoutMarginsFollowTheStyle)
{
    struct Case
    {
        int32_t style;
        float bold, effect;
        float margin, advance;
    };
    // The bold amount and the effect size count only for styles that draw them: plain and additive
    // keep a margin of 0 despite the 1 and 2 they are given. Only the two bold styles widen the
    // advance. The last row uses an index outside the seven styles, which gets neither.
    const Case cases[] = {
        {kTextPlain, 1, 2, 0, 0},        {kTextBold, 1, 2, 4, 1},    {kTextDropShadow, 1, 2, 6, 0},
        {kTextBoldDropShadow, 1, 2, 8, 1}, {kTextOutline, 1, 3, 8, 0}, {kTextGlow, 2.5f, 0.5f, 3, 0},
        {kTextAdditive, 1, 2, 0, 0},     {9, 1, 2, 0, 0},
    };
    OwnedList glyphs(8);
    for (const Case& c : cases)
    {
        // A fresh style for each case, because LayoutText writes the margins and the widened
        // letter spacing back into the style it is given.
        TextStyle s = Style(c.style);
        s.letterSpacing = 0.25f;
        s.boldAmount = c.bold;
        s.effectSize = c.effect;
        StringRenderer::LayoutText(u"ab", s, glyphs.list);
        EXPECT_FLOAT_EQ(s.marginX, c.margin) << c.style;
        EXPECT_FLOAT_EQ(s.marginY, c.margin) << c.style;
        EXPECT_FLOAT_EQ(s.letterSpacing, 0.25f + c.advance) << c.style;
        EXPECT_EQ(glyphs.list.glyphs.count, 2u);
    }
}

TEST_F(StringRendererTest, LayoutFillsTheListWithinItsCapacityAndMarksBoldAsMixed)
{
    OwnedList glyphs(3);
    TextStyle s = Style(kTextPlain);
    StringRenderer::LayoutText(u"abcd", s, glyphs.list);
    // Text beyond the capacity is dropped without an error; the caller sees only the count.
    EXPECT_EQ(glyphs.list.glyphs.count, 3u) << "cut at the capacity";
    EXPECT_EQ(glyphs.list.mixed, 0);
    // The style itself is plain, so the bold flag can only come from the control characters. They
    // take no place in the list: four characters give two glyphs.
    const char16_t bold[] = {0xF000, u'a', 0xF001, u'b', 0};
    // The same list is used again: the count is set anew and not added to, and the mixed flag
    // changes from 0 to 1.
    StringRenderer::LayoutText(bold, s, glyphs.list);
    EXPECT_EQ(glyphs.list.glyphs.count, 2u);
    EXPECT_EQ(glyphs.list.mixed, 1);
    EXPECT_NE(glyphs.list.glyphs.attributes[0] & StringRenderer::kBoldFlag, 0u);
    EXPECT_EQ(glyphs.list.glyphs.attributes[1] & StringRenderer::kBoldFlag, 0u);
}

TEST_F(StringRendererTest, ChunksOfThirtyGlyphsAndTheRestAreSeparatePrimitives)
{
    struct Case
    {
        uint32_t glyphs;
        uint32_t primitives;
        uint32_t indexes;
    };
    // A full chunk costs 180 indexes and a partial one six per glyph, without padding: 61 glyphs
    // give 180 + 180 + 6 = 366. No glyphs build no primitive. The cases share one frame's index
    // buffer and together take 738 of its 1024 entries.
    const Case cases[] = {{30, 1, 180}, {31, 2, 186}, {0, 0, 0}, {1, 1, 6}, {61, 3, 366}};
    for (const Case& c : cases)
    {
        OwnedList glyphs(64);
        glyphs.Fill(c.glyphs);
        // Slot and buffers keep filling from case to case, so each case is measured as a
        // difference.
        const uint32_t before = Packets(2);
        const uint32_t claimed = IndexesClaimed();
        EXPECT_EQ(StringRenderer::DrawGlyphs(target, glyphs.list, textHandle), c.primitives) << c.glyphs;
        EXPECT_EQ(Packets(2) - before, c.primitives) << c.glyphs;
        EXPECT_EQ(IndexesClaimed() - claimed, c.indexes) << c.glyphs;
    }
}

TEST_F(StringRendererTest, TheSecondChunkStartsAtTheThirtyFirstGlyph)
{
    OwnedList glyphs(40);
    glyphs.Fill(31);
    ASSERT_EQ(StringRenderer::DrawGlyphs(target, glyphs.list, textHandle), 2u);
    // The first chunk fills 120 vertices, so glyph 30 cannot come before vertex 120.
    const int v = FindVertex(300.0f, 256);
    ASSERT_GE(v, 120) << "glyph 30's first corner opens the second primitive";
    float corner[2];
    // Corner 3 of the same glyph. In this layout a vertex holds the position at byte 0, the colour
    // at 12 and the texture coordinate at 16, which gives the offsets below.
    std::memcpy(corner, VertexData() + (v + 3) * 24, sizeof corner);
    EXPECT_EQ(corner[0], 308.0f);
    EXPECT_EQ(corner[1], 21.0f);
    uint32_t colour;
    std::memcpy(&colour, VertexData() + (v + 1) * 24 + 12, sizeof colour);
    // Glyph 30, corner 1: the base plus 30 x 16 + 1.
    EXPECT_EQ(colour, 0x11000000u + 30 * 16 + 1);
    float uv[2];
    std::memcpy(uv, VertexData() + (v + 2) * 24 + 16, sizeof uv);
    EXPECT_FLOAT_EQ(uv[0], 0.3f + 0.004f);
    EXPECT_FLOAT_EQ(uv[1], 0.3f + 0.005f);
}

TEST_F(StringRendererTest, EveryCornerTakesItsOwnParameters)
{
    // A layout with the per-corner parameters: position, colour, texture coordinate, four floats.
    VertexDescriptor* wide = MakeDescriptor({VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0},
                                             VertexElement{0, 0, 12, 4, 0, 255, 255, 4, 0},
                                             VertexElement{0, 0, 16, 1, 0, 255, 255, 6, 0},
                                             VertexElement{0, 0, 24, 3, 0, 255, 255, 7, 0}});
    ASSERT_NE(wide, nullptr);
    DrawTest::PassRecipe recipe;
    recipe.descriptor = wide;
    Material* withParameters = MakeMaterial(MakeShader({MakePass(recipe)}, {{10, 0}}, wide), 8);
    OwnedList glyphs(4);
    glyphs.Fill(2);
    ASSERT_EQ(StringRenderer::DrawGlyphs(target, glyphs.list, HandleTo(withParameters, sizeof(Material))), 1u);
    for (uint32_t glyph = 0; glyph < 2; ++glyph)
        for (uint32_t corner = 0; corner < 4; ++corner)
        {
            float p[4];
            // This layout is 40 bytes per vertex, with the four parameters from byte 24. Corner c
            // takes floats 4c to 4c + 3 of its glyph: glyph 1, corner 2, second float is 1 +
            // 0.0625 x 9 = 1.5625.
            std::memcpy(p, VertexData() + (4 * glyph + corner) * 40 + 24, sizeof p);
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(p[k], float(glyph) + 0.0625f * float(4 * corner + k)) << glyph << corner << k;
        }
}

TEST_F(StringRendererTest, ASecondTechniqueIsSubmittedFirstForEveryChunk)
{
    OwnedList glyphs(40);
    glyphs.Fill(31);
    // Each target has a view slot of its own, so its packets count from zero.
    TextDrawTarget only12, only10, both;
    TextDrawTarget::Set(only12, &view, 3, 12, TextDrawTarget::kNoTechnique);
    TextDrawTarget::Set(only10, &view, 4, 10, TextDrawTarget::kNoTechnique);
    TextDrawTarget::Set(both, &view, 5, 10, 12);
    StringRenderer::DrawGlyphs(only12, glyphs.list, textHandle);
    StringRenderer::DrawGlyphs(only10, glyphs.list, textHandle);
    StringRenderer::DrawGlyphs(both, glyphs.list, textHandle);
    EXPECT_EQ(Packets(3), 2u);
    EXPECT_EQ(Packets(4), 2u);
    ASSERT_EQ(Packets(5), 4u) << "two chunks, each twice";
    EXPECT_EQ(TechniqueOf(3, 0), 12u);
    EXPECT_EQ(TechniqueOf(4, 0), 10u);
    for (uint32_t chunk = 0; chunk < 2; ++chunk)
    {
        // The two techniques alternate chunk by chunk, 12, 10, 12, 10, and do not run through all
        // chunks one technique at a time. Both packets point at the same primitive, so the second
        // technique costs no extra vertices or indexes.
        EXPECT_EQ(TechniqueOf(5, 2 * chunk), 12u) << chunk;
        EXPECT_EQ(TechniqueOf(5, 2 * chunk + 1), 10u) << chunk;
        EXPECT_EQ(PrimitiveOf(5, 2 * chunk), PrimitiveOf(5, 2 * chunk + 1)) << "one primitive, submitted twice";
    }
    EXPECT_NE(PrimitiveOf(5, 0), PrimitiveOf(5, 2));
    // A material without a pass for the second technique still draws the first.
    TextDrawTarget boldBoth;
    TextDrawTarget::Set(boldBoth, &view, 6, 10, 12);
    StringRenderer::DrawGlyphs(boldBoth, glyphs.list, boldHandle);
    // The bold shader has no entry for technique 12, so that submission adds no packet and each of
    // the two chunks leaves one.
    EXPECT_EQ(Packets(6), 2u);
}

TEST_F(StringRendererTest, NothingIsDrawnWithoutAMaterialOrWhenTheBuilderIsFull)
{
    OwnedList glyphs(40);
    glyphs.Fill(31);
    // A null material ends the call before anything is built, even though the list has glyphs.
    EXPECT_EQ(StringRenderer::DrawGlyphs(target, glyphs.list, DovResource::THandle{}), 0u);
    EXPECT_EQ(Packets(2), 0u);
    // The frame's index buffer (1024 entries) takes five chunks; the sixth ends the drawing.
    OwnedList many(256);
    many.Fill(256);
    // 256 glyphs would need nine chunks. Five take 900 of the 1024 indexes; a sixth would need
    // 1080. The return value counts what was built, so a caller can tell the text was cut short.
    const uint32_t built = StringRenderer::DrawGlyphs(target, many.list, textHandle);
    EXPECT_EQ(built, 5u);
    EXPECT_EQ(Packets(2), 5u);
    OwnedList one(4);
    one.Fill(1);
    // One glyph needs only six indexes, yet it is refused as well: once a claim has failed,
    // nothing more is drawn from these buffers.
    EXPECT_EQ(StringRenderer::DrawGlyphs(target, one.list, textHandle), 0u) << "the frame's buffers stay full";
}

TEST_F(StringRendererTest, SplitSendsBoldGlyphsToTheSecondListWithAllTheirData)
{
    // Both targets are as large as the source, since all glyphs may turn out plain or all bold.
    OwnedList source(8), a(8), b(8);
    source.Fill(7, 3); // glyphs 0, 3 and 6 are bold
    // A stale count, which the split must overwrite: appending would give 9 plain glyphs instead
    // of 4.
    a.list.glyphs.count = 5;
    StringRenderer::SplitGlyphs(source.list, a.list, b.list);
    ASSERT_EQ(a.list.glyphs.count, 4u);
    ASSERT_EQ(b.list.glyphs.count, 3u);
    const uint32_t plain[4] = {1, 2, 4, 5};
    const uint32_t bold[3] = {0, 3, 6};
    // Checks one glyph in all seven arrays, because an array missed by the split would give the
    // glyph another one's data. Each side keeps the source order, so the expected indexes ascend.
    auto same = [&](const GlyphList& to, uint32_t j, uint32_t i)
    {
        const StyledTextLayout& f = source.list.glyphs;
        const StyledTextLayout& t = to.glyphs;
        EXPECT_EQ(std::memcmp(t.positions[j], f.positions[i], 32), 0) << i;
        EXPECT_EQ(std::memcmp(t.texCoords[j], f.texCoords[i], 32), 0) << i;
        EXPECT_EQ(std::memcmp(t.texBounds[j], f.texBounds[i], 64), 0) << i;
        EXPECT_EQ(std::memcmp(t.colours[j], f.colours[i], 16), 0) << i;
        EXPECT_EQ(t.attributes[j], f.attributes[i]) << i;
        EXPECT_EQ(t.leftX[j], f.leftX[i]) << i;
        EXPECT_EQ(t.advance[j], f.advance[i]) << i;
    };
    for (uint32_t j = 0; j < 4; ++j)
        same(a.list, j, plain[j]);
    for (uint32_t j = 0; j < 3; ++j)
        same(b.list, j, bold[j]);
}

TEST_F(StringRendererTest, DrawTextSetsTheTextConstantsAndTheFontSampler)
{
    OwnedList glyphs(8);
    glyphs.Fill(2);
    TextStyle s = Style(kTextDropShadow, 16.0f); // font design size 32: s = 2
    s.boldAmount = 1.5f;
    s.effectSize = 4.0f;
    s.opacity = 0.5f;
    s.effectColour[0] = 0.25f;
    s.effectColour[1] = 0.5f;
    s.effectColour[2] = 0.75f;
    s.effectColour[3] = 0.8f;
    // The last column holds 5, 6, 7 and 9 on purpose: the world constant must come out with 0, 0,
    // 0, 1 there, while the rest passes unchanged. The view-projection has no such treatment and
    // is compared byte for byte.
    Matrix44 world = {{{2, 0, 0, 5}, {0, 3, 0, 6}, {0, 0, 1, 7}, {11, 12, 13, 9}}};
    Matrix44 vp = {{{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 1, 0.5f}, {1, 2, 3, 4}}};
    StringRenderer::DrawText(target, world, vp, s, glyphs.list, shift, scale);
    EXPECT_EQ(Packets(2), 1u);

    const float* w = Constant(0);
    ASSERT_NE(w, nullptr);
    const float affine[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 11, 12, 13, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(w[i], affine[i]) << i;
    const float* v = Constant(10);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::memcmp(v, &vp, sizeof vp), 0);
    EXPECT_EQ(std::memcmp(Constant(87), &shift, 16), 0);
    EXPECT_EQ(std::memcmp(Constant(88), &scale, 16), 0);
    const float* effect = Constant(89);
    EXPECT_FLOAT_EQ(effect[0], 0.25f);
    EXPECT_FLOAT_EQ(effect[1], 0.5f);
    EXPECT_FLOAT_EQ(effect[2], 0.75f);
    // 0.8 x 0.5 = 0.4. The opacity scales only this component; the first three arrive as set.
    EXPECT_FLOAT_EQ(effect[3], 0.4f) << "the second pair's y times the opacity";
    const float* dims = Constant(97);
    EXPECT_FLOAT_EQ(dims[0], 256.0f);
    EXPECT_FLOAT_EQ(dims[1], 128.0f);
    // Amounts in text units are scaled by design size over drawn size, 32 / 16 = 2, then divided
    // by the texture width: 1.5 x 2 / 256. The effect size goes the same way and is negated. Both
    // use the width, 256, and not the height, 128.
    EXPECT_FLOAT_EQ(dims[2], 1.5f * 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(dims[3], -(4.0f * 2.0f / 256.0f));
    const uint32_t* slot = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[3]));
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(std::memcmp(slot, std::vector<uint8_t>(8, 0).data(), 8), 0) << "the font texture is bound";
}

TEST_F(StringRendererTest, AMixedListDrawsItsBoldGlyphsWithTheBoldMaterial)
{
    OwnedList glyphs(40);
    glyphs.Fill(31, 2); // 16 bold, 15 plain
    // The fill does not set this flag; without it the list would be drawn in one pass with the
    // style's own material.
    glyphs.list.mixed = 1;
    TextStyle s = Style(kTextPlain, 16.0f);
    s.boldAmount = 1.0f;
    s.effectSize = 3.0f;
    const uint32_t before = Packets(2);
    StringRenderer::DrawText(target, identity, identity, s, glyphs.list, shift, scale);
    EXPECT_EQ(Packets(2) - before, 2u) << "one primitive of 15 plain glyphs, one of 16 bold";
    EXPECT_EQ(IndexesClaimed(), (15u + 16u) * 6u);
    // The constants are set again between the two passes, so what can be read here belongs to the
    // bold pass, which is drawn last.
    const float* dims = Constant(97);
    EXPECT_FLOAT_EQ(dims[2], 3.0f * 2.0f / 256.0f) << "the bold pass widens by the effect size";
    EXPECT_FLOAT_EQ(dims[3], -(3.0f * 2.0f / 256.0f));
    EXPECT_EQ(PrimitiveOf(2, before)->material.Get(), textMaterial) << "the plain glyphs first";
    EXPECT_EQ(PrimitiveOf(2, before + 1)->material.Get(), boldMaterial);
    // Four vertices per glyph: 15 x 4 = 60 plain and 16 x 4 = 64 bold.
    EXPECT_EQ(PrimitiveOf(2, before)->vertexCount, 60u);
    EXPECT_EQ(PrimitiveOf(2, before + 1)->vertexCount, 64u);

    // Mixed with no bold glyph: the bold list is empty and only the first draws.
    OwnedList none(8);
    none.Fill(3);
    none.list.mixed = 1;
    const uint32_t again = Packets(2);
    StringRenderer::DrawText(target, identity, identity, s, none.list, shift, scale);
    EXPECT_EQ(Packets(2) - again, 1u);
}

TEST_F(StringRendererTest, AMixedListTheArenaCannotSplitIsSkippedAndLeavesNothingTaken)
{
    // One working buffer of 4000 glyphs fits the arena's megabyte, the second does not.
    OwnedList glyphs(4000);
    // The split sizes its buffers by the list's capacity, not by its 31 glyphs: 4000 x 192 =
    // 768,000 bytes each, and two exceed the 1,048,576 of the arena. The list's own memory comes
    // from the heap and does not count.
    glyphs.Fill(31, 2);
    glyphs.list.mixed = 1;
    TextStyle s = Style(kTextPlain, 16.0f);
    const uint32_t before = Packets(2);
    StringRenderer::DrawText(target, identity, identity, s, glyphs.list, shift, scale);
    EXPECT_EQ(Packets(2), before) << "no half of the text is drawn";
    EXPECT_EQ(TextArena().GetOffset(), 0u) << "the first buffer is given back";
    // The same list with room for both draws whole.
    OwnedList small(40);
    small.Fill(31, 2);
    small.list.mixed = 1;
    StringRenderer::DrawText(target, identity, identity, s, small.list, shift, scale);
    EXPECT_EQ(Packets(2) - before, 2u);
    EXPECT_EQ(TextArena().GetOffset(), 0u);
}

TEST_F(StringRendererTest, LayoutAndDrawTakesOneWorkingBufferAndGivesItBack)
{
    TextStyle s = Style(kTextPlain, 16.0f);
    EXPECT_TRUE(StringRenderer::LayoutAndDrawText(target, u"hello", identity, identity, s, 8, shift, scale));
    EXPECT_EQ(Packets(2), 1u);
    // Five glyphs at six indexes each.
    EXPECT_EQ(IndexesClaimed(), 30u);
    EXPECT_EQ(TextArena().GetOffset(), 0u);
    // Screen text: the canvas matrix as the world, the identity as the view-projection.
    EXPECT_TRUE(StringRenderer::LayoutAndDrawScreenText(target, u"ab", s, 4, shift, scale, 10.0f, 20.0f));
    // The world constant equals the bare canvas matrix although the text is placed at 10, 20: the
    // offset goes into the glyph positions during layout, not into the matrix.
    const Matrix44 screen = StringRenderer::ScreenMatrix();
    EXPECT_EQ(std::memcmp(Constant(0), &screen, sizeof screen), 0);
    EXPECT_EQ(std::memcmp(Constant(10), &identity, sizeof identity), 0);
    EXPECT_EQ(Packets(2), 2u);
    // A capacity the arena cannot hold draws nothing and leaves nothing behind.
    EXPECT_FALSE(StringRenderer::LayoutAndDrawText(target, u"x", identity, identity, s, 1u << 20, shift, scale));
    EXPECT_EQ(Packets(2), 2u);
}

TEST_F(StringRendererTest, BillboardTextFacesTheCameraAtItsPosition)
{
    RenderCamera camera = {};
    camera.InitializeDefault();
    camera.LookAt({10.0f, 2.0f, -5.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 20.0f, 1.0f});
    camera.UpdateMatrices();
    TextStyle s = Style(kTextPlain, 16.0f);
    // A plain style ignores its bold amount, so the widths checked at the end must still be 0.
    s.boldAmount = 5.0f;
    const Vector4 at = {3.0f, 4.0f, 5.0f, 1.0f};
    StringRenderer::DrawBillboardText(target, camera, at, s, u"abc", shift, scale);
    EXPECT_EQ(Packets(2), 1u);
    const float* w = Constant(0);
    ASSERT_NE(w, nullptr);
    // The last row of the world matrix carries the position unchanged.
    EXPECT_EQ(w[12], 3.0f);
    EXPECT_EQ(w[13], 4.0f);
    EXPECT_EQ(w[14], 5.0f);
    EXPECT_EQ(w[15], 1.0f);
    // Its x runs along the camera's right, its y against its up, and its normal along the view.
    const Vector4& right = camera.cameraToWorld.rows[0];
    const Vector4& up = camera.cameraToWorld.rows[1];
    const Vector4& forward = camera.cameraToWorld.rows[2];
    EXPECT_NEAR(w[0] * right.x + w[1] * right.y + w[2] * right.z, 1.0f, 1e-5f);
    // The y axis points against the camera's up because text runs downwards; with the opposite
    // sign the text would stand on its head.
    EXPECT_NEAR(w[4] * up.x + w[5] * up.y + w[6] * up.z, -1.0f, 1e-5f);
    // The absolute value accepts a normal pointing either way along the view.
    EXPECT_NEAR(std::fabs(w[8] * forward.x + w[9] * forward.y + w[10] * forward.z), 1.0f, 1e-5f);
    Matrix44 vp;
    camera.GetViewProjectionMatrix(vp);
    EXPECT_EQ(std::memcmp(Constant(10), &vp, sizeof vp), 0);
    const float* dims = Constant(97);
    EXPECT_FLOAT_EQ(dims[0], 256.0f);
    EXPECT_EQ(dims[2], 0.0f);
    EXPECT_EQ(dims[3], 0.0f);
    EXPECT_EQ(IndexesClaimed(), 18u);
}

namespace
{
using namespace loader_test;

// The materials' load against a running loader.
class TextMaterialLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StringRenderer::ResetMaterials();
        // The table the renderer asks for must exist in the loader, so the rig starts with that
        // one table.
        ASSERT_TRUE(rig.Start({LoadTable(StringRenderer::kMaterialTable, 16, 1u << 16, 0)}));
    }
    void TearDown() override
    {
        // The loader writes its answers straight into the renderer's static table, so any request
        // in flight has to finish before the table is emptied.
        rig.Frames(50);
        StringRenderer::ResetMaterials();
    }
    LoadRig rig;
};
} // namespace

TEST_F(TextMaterialLoadTest, TheSevenNamesAreAskedForAndAFailedLoadIsAskedForAgain)
{
    // The first call only submits the request; it cannot answer true yet.
    EXPECT_FALSE(StringRenderer::LoadMaterials());
    ResourceAcquireList& list = StringRenderer::MaterialList();
    ASSERT_EQ(list.count, 7);
    for (uint32_t i = 0; i < 7; ++i)
    {
        const uint64_t id = NameHash64(kTextMaterialNames[i]);
        EXPECT_EQ(list.entries[i]->idLow, uint32_t(id)) << i;
        EXPECT_EQ(list.entries[i]->idHigh, 0u) << i;
        EXPECT_EQ(list.entries[i]->table, 17u) << i;
        // The loader fills the table entry in place; nothing copies the handles afterwards.
        EXPECT_EQ(list.entries[i]->handleOut, &StringRenderer::MaterialHandle(i)) << i;
    }
    EXPECT_FALSE(StringRenderer::LoadMaterials()) << "still in flight";
    EXPECT_EQ(list.state, Contract::StateWaiting);
    rig.Frames(10);
    ASSERT_FALSE(Contract::IsPending(list.state));
    EXPECT_NE(list.state, Contract::StateComplete) << "no such materials";
    // After a failure one call clears the in-flight note and still answers false; the call after
    // it submits the seven again. A caller that asks every frame therefore retries every second
    // call at best.
    EXPECT_FALSE(StringRenderer::LoadMaterials()) << "failed: the note is cleared";
    EXPECT_FALSE(StringRenderer::LoadMaterials()) << "and the next call submits again";
    EXPECT_EQ(list.state, Contract::StateWaiting);
    EXPECT_EQ(list.count, 7);
}

TEST_F(TextMaterialLoadTest, LoadedMaterialsFillTheTable)
{
    std::vector<BundleResource> resources;
    for (uint32_t i = 0; i < 7; ++i)
    {
        BundleResource r;
        const uint64_t id = NameHash64(kTextMaterialNames[i]);
        r.id.low = uint32_t(id);
        r.id.high = uint32_t(id >> 32);
        r.typeId = LoadRig::PlainType;
        // A different pattern per material, so two handles that changed places are noticed below.
        r.main = Pattern(64, i + 1);
        resources.push_back(r);
    }
    rig.files["TEXTMATERIALS.BNDL"] = WriteBundle(resources, false);
    // The bundle goes into the same table the requests name, or the lookups would find nothing.
    ASSERT_EQ(rig.Load("TEXTMATERIALS.BNDL", StringRenderer::kMaterialTable), uint32_t(LoadStatusDone));
    EXPECT_FALSE(StringRenderer::LoadMaterials());
    uint32_t calls = 1;
    rig.Frames(10);
    // Asks once per frame, as the game would. If the load never completes, the count reaches 20
    // and the check after the loop fails instead of the test hanging.
    while (!StringRenderer::LoadMaterials() && calls < 20)
    {
        rig.Frames(1);
        ++calls;
    }
    ASSERT_LT(calls, 20u);
    for (uint32_t i = 0; i < 7; ++i)
    {
        ASSERT_NE(StringRenderer::MaterialHandle(i).GetData(), nullptr) << i;
        EXPECT_EQ(StringRenderer::MaterialHandle(i).GetData()[0], Pattern(64, i + 1)[0]) << i;
    }
    EXPECT_TRUE(StringRenderer::LoadMaterials()) << "done stays done";
}

TEST(TextMaterialLoad, ALoaderThatTakesNothingIsNotReportedAsLoaded)
{
    // No loader runs: the seven entries cannot be made, and an empty list would answer done.
    StringRenderer::ResetMaterials();
    EXPECT_FALSE(StringRenderer::LoadMaterials());
    // The second call shows that the first left no in-flight note behind, so it tries again
    // instead of waiting for an answer that cannot come.
    EXPECT_FALSE(StringRenderer::LoadMaterials());
    EXPECT_EQ(StringRenderer::MaterialList().count, 0);
    EXPECT_TRUE(StringRenderer::MaterialHandle(0).IsNull());
}
