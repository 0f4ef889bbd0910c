/*
 * Draws small text boxes and checks the records, vertices and device calls that come out. One
 * fixture plays the command-list and vertex-stream routes into plain byte arrays and walks them;
 * the other sets up a view, a material and a primitive builder for the immediate route. Both start
 * from the same font and box, so positions can be worked out by hand from size 10 and advances of
 * 1. The immediate tests take the vertices of the recording route as their reference, so a change
 * in layout shows up first in the golden tests of the first fixture.
 */
#include "render/text/text_drawing.h"

#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "render/device/raster.h"
#include "render/packets/draw_test_support.h"
#include "render/text/font.h"
#include "render/text/font_test_support.h"

using font_test::FixtureFont;
using font_test::GlyphSpec;

namespace
{
// Letters advance by 1 and the space by 0.5, so expected widths are simple sums: "ab" measures 2
// and "ab cd" 4.5. At size 10 one letter is 10 wide.
std::vector<GlyphSpec> DrawGlyphs()
{
    std::vector<GlyphSpec> g;
    for (uint16_t c = 'a'; c <= 'f'; ++c)
        g.push_back({c, 1.0f, 0.0f, 1.0f});
    // The separator flag marks where the wrapping test may break its line.
    g.push_back({' ', 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, Glyph::WordSeparator});
    // The last value gives "g" a height of 0.1, low enough for the gradient test to see a partial
    // mix at its bottom corners.
    g.push_back({'g', 1.0f, 0.0f, 1.0f, 0.0f, 0.1f});
    g.push_back({127, 1.0f, 0.0f, 1.0f});
    return g;
}

// The font's entry and its 256 x 128 texture in the font's block, and the box both fixtures draw:
// size 10 over (5, 20)-(105, 100) in the text colour FF112233.
ResourceEntry* InitDrawSubject(FixtureFont& font, DovResource::THandle& handle, TextBox& box,
                               const uint32_t* palette)
{
    // The entry and the texture are built inside the font's own block with placement new, so they
    // share its lifetime and are not deleted separately. Offsets 8192 and 12288 must stay clear of
    // the font data and of each other.
    auto* entry = new (font.Bytes() + 8192) ResourceEntry{};
    entry->data[MAIN] = font.Address();
    handle.entry = entry;
    KoRaster* texture = new (font.Bytes() + 12288) KoRaster{};
    texture->width = 256;
    texture->height = 128;
    // The import slot is 32 bits wide, so the cast keeps the whole address only while the block
    // lies in the low 4 GiB. A texture allocated elsewhere on a 64-bit heap could lose its upper
    // half here.
    font.Get()->imports.Get()[0] = uint32_t(reinterpret_cast<uintptr_t>(texture));
    box.Initialize(palette, 4);
    box.font = &handle;
    box.size = 10.0f;
    box.left = 5.0f;
    box.top = 20.0f;
    box.right = 105.0f;
    box.bottom = 100.0f;
    box.colour = 0xFF112233u;
    return entry;
}

// The pointer leads into the list's own storage, so it describes the latest draw only: the next
// one writes over the same bytes.
struct Recorded
{
    uint32_t type;
    const uint8_t* record;
};

class TextDrawing : public ::testing::Test
{
protected:
    TextDrawing() : font(DrawGlyphs())
    {
        // Runs in the constructor body, when the palette and the box, both declared after the
        // font, are already initialised.
        entry = InitDrawSubject(font, handle, box, palette);
        // make_unique value-initialises the renderer, so its pointers start null and a test sets
        // just those it needs. With two stores of over 700 vertices it is about 29,000 bytes,
        // hence the heap.
        renderer = std::make_unique<TextRenderer>();
        records.resize(1 << 16);
        vertices.resize(1 << 18);
        list.Init(records.data(), uint32_t(records.size()), vertices.data(), uint32_t(vertices.size()));
    }

    // Measures the text only while the box's width is negative. A width from an earlier call is
    // kept, so a test that goes on to a text of another width must first set measuredWidth to -1,
    // or alignment would work from the old one.
    void Draw(const char* text)
    {
        box.text = text;
        if (box.measuredWidth < 0.0f)
            box.measuredWidth = MeasureTextWidth(font.Get(), text);
        // Starting the list again for each draw makes Records() show this draw alone.
        list.Init(records.data(), uint32_t(records.size()), vertices.data(), uint32_t(vertices.size()));
        DrawTextToCommandList(renderer.get(), &list, &box);
    }

    // Walks the list by the size in each header, which must be the rounded one and not zero, or
    // the loop would land inside a record or stand still. With 64-bit pointers the five records of
    // "ab" take 32, 16, 32, 32 and 16 bytes, so the walk stops at 0, 32, 48, 80 and 112 and ends
    // at 128.
    std::vector<Recorded> Records() const
    {
        std::vector<Recorded> out;
        for (uint32_t at = 0; at < list.used;)
        {
            const auto* h = reinterpret_cast<const Overlay2DHeader*>(list.base + at);
            out.push_back({h->type, list.base + at});
            at += h->size;
        }
        return out;
    }
    std::vector<uint32_t> Types() const
    {
        std::vector<uint32_t> t;
        for (const Recorded& r : Records())
            t.push_back(r.type);
        return t;
    }
    // Collects type 2 records only; a type 16 quad also draws but would not be counted here.
    std::vector<const Overlay2DDraw*> Draws() const
    {
        std::vector<const Overlay2DDraw*> d;
        for (const Recorded& r : Records())
            if (r.type == 2)
                d.push_back(reinterpret_cast<const Overlay2DDraw*>(r.record));
        return d;
    }
    // Holds for command lists, whose draws point to 20-byte vertices. The vertex stream uses the
    // 32-byte form and needs its own cast.
    static const GlyphVertex* V(const Overlay2DDraw* d)
    {
        return static_cast<const GlyphVertex*>(d->vertices);
    }

    // Declared first and so destroyed last, since the entry and the texture live in its block.
    FixtureFont font;
    ResourceEntry* entry;
    DovResource::THandle handle;
    std::unique_ptr<TextRenderer> renderer;
    const uint32_t palette[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};
    TextBox box;
    std::vector<uint8_t> records, vertices;
    Overlay2DCommandList list;
};
} // namespace

// Fixes the full record sequence of one plain line: texture, variant on, constants, draw, variant
// off. The closing variant record matters because whatever plays next would otherwise inherit the
// text variant.
TEST_F(TextDrawing, SingleLineGoldenVertices)
{
    Draw("ab");
    EXPECT_EQ(Types(), (std::vector<uint32_t>{8, 13, 17, 2, 13}));
    const std::vector<Recorded> r = Records();
    const auto* texture = reinterpret_cast<const Overlay2DTexture*>(r[0].record);
    EXPECT_EQ(texture->texture, font.Get()->GetTexture());
    EXPECT_EQ(reinterpret_cast<const Overlay2DVariant*>(r[1].record)->flag, 1);
    const auto* constants = reinterpret_cast<const Overlay2DTextConstants*>(r[2].record);
    // The first two constants are the size of the font's texture, 256 by 128.
    EXPECT_EQ(constants->values[0], 256.0f);
    EXPECT_EQ(constants->values[1], 128.0f);
    EXPECT_EQ(constants->values[2], 0.0f);
    EXPECT_EQ(reinterpret_cast<const Overlay2DVariant*>(r[4].record)->flag, 0);
    const Overlay2DDraw* draw = Draws()[0];
    // The glyphs form one triangle strip. Six vertices per glyph, with the end corners doubled,
    // give triangles of no area between neighbours, so separate quads can share a single draw.
    EXPECT_EQ(draw->primitiveType, 5u);
    ASSERT_EQ(draw->count, 12u);
    const Glyph* a = FindGlyph(font.Get(), 'a');
    const Glyph* b = FindGlyph(font.Get(), 'b');
    const uint32_t c = 0xFF112233u;
    // Strip order with the first and last corner doubled: bottom-left, bottom-right, top-left,
    // top-right. Pen at the left edge; "b" one advance (10) on.
    const GlyphVertex golden[12] = {
        {5, 30, c, a->u, 1.5f},  {5, 30, c, a->u, 1.5f},      {15, 30, c, a->u + 1, 1.5f},
        {5, 20, c, a->u, 0.5f},  {15, 20, c, a->u + 1, 0.5f}, {15, 20, c, a->u + 1, 0.5f},
        {15, 30, c, b->u, 1.5f}, {15, 30, c, b->u, 1.5f},     {25, 30, c, b->u + 1, 1.5f},
        {15, 20, c, b->u, 0.5f}, {25, 20, c, b->u + 1, 0.5f}, {25, 20, c, b->u + 1, 0.5f},
    };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_FLOAT_EQ(V(draw)[i].x, golden[i].x) << i;
        EXPECT_FLOAT_EQ(V(draw)[i].y, golden[i].y) << i;
        EXPECT_EQ(V(draw)[i].colour, golden[i].colour) << i;
        EXPECT_FLOAT_EQ(V(draw)[i].u, golden[i].u) << i;
        EXPECT_FLOAT_EQ(V(draw)[i].v, golden[i].v) << i;
    }
}

TEST_F(TextDrawing, AlignmentFactors)
{
    // Available 100 / 10 = 10 at size 1; the text measures 2.
    const float expected[4] = {5.0f, 5.0f, 5.0f + 4.0f * 10.0f, 5.0f + 8.0f * 10.0f};
    // The spare room is 10 - 2 = 8 units, or 80 at size 10. Alignments 0 and 1 use none of it, 2
    // uses half and starts at 45, and 3 uses all of it and starts at 85. The width measured in the
    // first pass serves all four, as the text stays the same.
    for (uint32_t alignment = 0; alignment < 4; ++alignment)
    {
        box.alignment = alignment;
        Draw("ab");
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_FLOAT_EQ(V(Draws()[0])[0].x, expected[alignment]) << alignment;
    }
}

TEST_F(TextDrawing, WrappedLinesBelowTheBottomAreDropped)
{
    // Two words with their space need 4.5 units against the 3.5 available, so each word gets its
    // own line, 10 below the one before.
    box.multiLine = box.wordWrap = 1;
    box.left = 0.0f;
    box.right = 35.0f; // 3.5 at size 1
    box.top = 0.0f;
    box.bottom = 15.0f;
    Draw("ab cd ef");
    const std::vector<const Overlay2DDraw*> draws = Draws();
    ASSERT_EQ(draws.size(), 2u); // "ab" at 0, "cd" at 10; "ef" would start at 20
    // Corner 3 is a glyph's top-left, so its y is the top of the line and its x the pen's start.
    EXPECT_FLOAT_EQ(V(draws[0])[3].y, 0.0f);
    EXPECT_FLOAT_EQ(V(draws[1])[3].y, 10.0f);
    // The space at the break takes no room on the new line, which starts at the left edge again.
    EXPECT_FLOAT_EQ(V(draws[1])[3].x, 0.0f);
    box.bottom = 10.5f; // a line starting just above the bottom is drawn whole
    Draw("ab cd ef");
    ASSERT_EQ(Draws().size(), 2u);
    // Corner 0 is at the bottom: 10 + 10 = 20, well past the box's 10.5. Only the line's start is
    // tested against the bottom, and the glyphs are not cut.
    EXPECT_FLOAT_EQ(V(Draws()[1])[0].y, 20.0f);
}

TEST_F(TextDrawing, PaletteMarkupAndItalic)
{
    Draw("^2^a^9^b^1^c^^d");
    ASSERT_EQ(Draws().size(), 1u);
    const GlyphVertex* v = V(Draws()[0]);
    // Four letters of six vertices: the markup characters themselves produce none. The glyphs
    // therefore start at vertices 0, 6, 12 and 18.
    ASSERT_EQ(Draws()[0]->count, 24u);
    EXPECT_EQ(v[0].colour, palette[2]);
    EXPECT_EQ(v[6].colour, box.colour); // 9 is past the four entries
    EXPECT_EQ(v[12].colour, palette[1]);
    EXPECT_EQ(v[18].colour, box.colour); // "^^" ends the colour
    // Markup takes no room: "b" follows "a" by one advance.
    EXPECT_FLOAT_EQ(v[6].x, v[0].x + 10.0f);

    box.italic = 1;
    // The width kept so far belongs to the longer text, so a negative value makes Draw measure
    // again.
    box.measuredWidth = -1.0f;
    Draw("a");
    v = V(Draws()[0]);
    // The shear pivots on the line's bottom (top + size): the top corners move by 10 x 0.16.
    EXPECT_FLOAT_EQ(v[0].x, 5.0f);
    EXPECT_FLOAT_EQ(v[3].x, 5.0f + 1.6f);
    EXPECT_FLOAT_EQ(v[4].x, 15.0f + 1.6f);
    // The doubled corners are compared exactly, because any difference would give the joining
    // triangles an area.
    EXPECT_EQ(v[1].x, v[0].x);
    EXPECT_EQ(v[5].x, v[4].x);
}

TEST_F(TextDrawing, VerticalGradient)
{
    box.gradient = 1;
    box.gradientTop = 0xFF000000u;
    box.gradientBottom = 0xFFFFFFFFu;
    Draw("ga");
    const GlyphVertex* v = V(Draws()[0]);
    // k = 10 / 1 x 0.73: "g" (height 0.1) mixes to 0.73 at its bottom; "a" reaches the bottom
    // colour, which then replaces the mix.
    EXPECT_EQ(v[3].colour, 0xFF000000u);
    // 0.73 x 255 = 186.15, which truncates to 186, or BA. Alpha is FF at both ends and stays FF.
    EXPECT_EQ(v[0].colour, 0xFFBABABAu);
    EXPECT_EQ(v[2].colour, 0xFFBABABAu);
    EXPECT_EQ(v[6].colour, 0xFFFFFFFFu);
    // Vertex 9 is the top-left corner of "a". The top colour applies there whatever the glyph's
    // height.
    EXPECT_EQ(v[9].colour, 0xFF000000u);
}

TEST_F(TextDrawing, EffectsInOrder)
{
    box.background = box.frame = 1;
    box.dropShadow = 1;
    box.shadowColour = 0x80000000u;
    box.frameColour = 0xFF00FF00u;
    KoRaster white = {};
    renderer->whiteTexture = &white;
    Draw("a");
    // Four runs of the same five records, from back to front: background, frame, shadow, text.
    // Each run sets its own texture and switches the variant off again, so the runs don't depend
    // on one another's state.
    EXPECT_EQ(Types(), (std::vector<uint32_t>{8, 13, 17, 2, 13, 8, 13, 17, 2, 13,
                                              8, 13, 17, 2, 13, 8, 13, 17, 2, 13}));
    const std::vector<Recorded> r = Records();
    // Records 0, 5 and 10 open the first three runs. Background and frame bind the white texture,
    // and the shadow already uses the font's.
    EXPECT_EQ(reinterpret_cast<const Overlay2DTexture*>(r[0].record)->texture, &white);
    EXPECT_EQ(reinterpret_cast<const Overlay2DTexture*>(r[5].record)->texture, &white);
    EXPECT_EQ(reinterpret_cast<const Overlay2DTexture*>(r[10].record)->texture, font.Get()->GetTexture());
    const std::vector<const Overlay2DDraw*> d = Draws();
    ASSERT_EQ(d[0]->count, 4u);
    EXPECT_FLOAT_EQ(V(d[0])[3].x, 105.0f);
    EXPECT_FLOAT_EQ(V(d[0])[3].y, 100.0f);
    EXPECT_FLOAT_EQ(V(d[0])[0].u, 0.5f);
    ASSERT_EQ(d[1]->count, 10u);
    // The frame reaches 3 beyond the box on the sides checked here: 5 - 3 = 2, 20 - 3 = 17 and 105
    // + 3 = 108.
    EXPECT_FLOAT_EQ(V(d[1])[1].x, 2.0f); // outer top-left corner
    EXPECT_FLOAT_EQ(V(d[1])[1].y, 17.0f);
    EXPECT_FLOAT_EQ(V(d[1])[5].x, 108.0f);
    EXPECT_EQ(V(d[1])[9].colour, 0xFF00FF00u);
    ASSERT_EQ(d[2]->count, 6u);
    // The shadow is the same text moved by 3 right and 3 down, drawn before the text so that the
    // text covers it.
    EXPECT_FLOAT_EQ(V(d[2])[0].x, V(d[3])[0].x + 3.0f);
    EXPECT_FLOAT_EQ(V(d[2])[0].y, V(d[3])[0].y + 3.0f);
    EXPECT_EQ(V(d[2])[0].colour, 0x80000000u);
    EXPECT_EQ(V(d[3])[0].colour, box.colour);
}

TEST_F(TextDrawing, LargeOutlineFromSize35)
{
    box.largeOutline = 1;
    // Just under the limit the flag has no effect and the text is drawn once in the ordinary way.
    box.size = 34.9f;
    Draw("a");
    EXPECT_EQ(Draws().size(), 1u);
    box.size = 35.0f;
    Draw("a");
    // The first blend record stands between the two draws, so only the second draw uses the
    // outline's blending. The last record puts normal blending back for whatever follows in the
    // list.
    EXPECT_EQ(Types(), (std::vector<uint32_t>{8, 13, 17, 2, 13, 3, 8, 13, 17, 2, 13, 3}));
    const std::vector<const Overlay2DDraw*> d = Draws();
    EXPECT_EQ(V(d[0])[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(V(d[1])[0].x, V(d[0])[0].x + 2.0f);
    EXPECT_FLOAT_EQ(V(d[1])[0].y, V(d[0])[0].y + 3.0f);
    EXPECT_EQ(V(d[1])[0].colour, 0xFFEEDDCCu); // low bytes of 0x..112233 inverted, alpha opaque
}

TEST_F(TextDrawing, VertexStreamRecordsAndLongLines)
{
    Overlay2DCommandList stream;
    stream.Init(records.data(), uint32_t(records.size()), vertices.data(), uint32_t(vertices.size()));
    box.text = "ab";
    box.measuredWidth = 2.0f;
    DrawTextToVertexStream(renderer.get(), &stream, &box);
    // The stream gets nothing but the draw record: no texture, variant or constants. Whoever plays
    // it has to supply that state.
    ASSERT_EQ(stream.used, Overlay2DRecordBytes(sizeof(Overlay2DDraw)));
    const auto* d = reinterpret_cast<const Overlay2DDraw*>(stream.base);
    EXPECT_EQ(d->header.type, 2u);
    ASSERT_EQ(d->count, 12u);
    const auto* v = static_cast<const StreamVertex*>(d->vertices);
    EXPECT_FLOAT_EQ(v[0].x, 5.0f);
    EXPECT_FLOAT_EQ(v[0].y, 30.0f);
    EXPECT_EQ(v[0].z, 0.0f);
    EXPECT_EQ(v[0].w, 0.0f);
    EXPECT_EQ(v[0].colour, box.colour);
    // The target is cleared once the call returns, so a later draw with this renderer cannot write
    // into a stream that is gone.
    EXPECT_EQ(renderer->vertexStream, nullptr);

    // A line longer than the store is drawn in store-sized parts, nothing lost.
    const std::string line(200, 'a');
    box.text = line.c_str();
    // 200 letters at size 10 need 2000, so the box is widened to hold the whole line.
    box.right = 5000.0f;
    stream.Init(records.data(), uint32_t(records.size()), vertices.data(), uint32_t(vertices.size()));
    DrawTextToVertexStream(renderer.get(), &stream, &box);
    uint32_t total = 0, batches = 0;
    // A fixed step is enough here because the stream holds draw records only.
    for (uint32_t at = 0; at < stream.used; at += Overlay2DRecordBytes(sizeof(Overlay2DDraw)), ++batches)
        total += reinterpret_cast<const Overlay2DDraw*>(stream.base + at)->count;
    // 200 x 6 = 1200 vertices, split into 720 for the first 120 glyphs and 480 for the other 80.
    EXPECT_EQ(total, 1200u);
    EXPECT_EQ(batches, 2u);

    // A full stream drops the batch.
    stream.Init(records.data(), uint32_t(records.size()), vertices.data(), 100);
    box.text = "ab";
    DrawTextToVertexStream(renderer.get(), &stream, &box);
    // Two glyphs need 12 x 32 = 384 bytes of vertices and only 100 are there. The record must be
    // absent as well, or a player would find a draw without vertices.
    EXPECT_EQ(stream.used, 0u);
}

TEST(TextDrawingColours, LerpPackedColour)
{
    uint32_t out;
    LerpPackedColour(&out, 0x00000000u, 0xFFFFFFFFu, 0.5f);
    // 0.5 x 255 = 127.5 is truncated to 127, or 7F; rounding would give 80.
    EXPECT_EQ(out, 0x7F7F7F7Fu);
    LerpPackedColour(&out, 0xFF102030u, 0x00FFFFFFu, 0.0f);
    // At t = 0 each byte is still divided and multiplied by 255 before truncation, so this also
    // checks that no byte comes back one too low.
    EXPECT_EQ(out, 0xFF102030u);
    LerpPackedColour(&out, 0x00000000u, 0x000000FFu, 2.0f); // kept a byte
    // The unclamped result would be 510, whose low byte is FE. Getting FF shows that the value is
    // limited, not wrapped.
    EXPECT_EQ(out, 0x000000FFu);
}

namespace
{
// Immediate drawing over a device: the view's builder, its render context and its list set.
class TextImmediate : public DrawTest
{
protected:
    static constexpr uint32_t kSlot = 3;
    // The only technique that the fixture's shader maps to a pass, which is why 11 draws nothing.
    static constexpr uint32_t kTechnique = 10;

    TextImmediate() : font(DrawGlyphs()) {}
    void SetUp() override
    {
        // The base comes first, since the steps below use its arena, memory and lists. They sit
        // here and not in the constructor because the ASSERT macros return from the function and
        // cannot be used in a constructor.
        DrawTest::SetUp();
        objectBuffers = arena.Make<RenderPacketBuffer>(1);
        objects.Initialize(1, objectBuffers, nullptr, memory);
        context.Initialize(&objects.commands);
        geometry = CreateGeometryBuffers(1u << 16, 1024, &arena);
        ASSERT_NE(geometry, nullptr);
        // The third numbers, 0, 8 and 12, equal the byte offsets of x, colour and u in
        // GlyphVertex. A change to that struct has to be matched here.
        VertexDescriptor* layout = MakeDescriptor({VertexElement{0, 0, 0, 1, 0, 255, 255, 1, 0},
                                                   VertexElement{0, 0, 8, 4, 0, 255, 255, 4, 0},
                                                   VertexElement{0, 0, 12, 1, 0, 255, 255, 6, 0}});
        ASSERT_NE(layout, nullptr);
        PassRecipe recipe;
        recipe.descriptor = layout;
        material = MakeMaterial(MakeShader({MakePass(recipe)}, {{kTechnique, 0}}, layout), 7);
        ASSERT_TRUE(builder.Initialize(20480, 4096, &arena));
        builder.SetGeometryBuffers(geometry);
        builder.SetCommandBuffer(&views.commands);
        // The view receives the builder and the context's arrays as plain integer addresses. They
        // are members of this fixture, so they stay in place for as long as the view is used.
        view.Initialize(&views, &context, uintptr_t(&builder), uintptr_t(context.constants.values),
                        uintptr_t(context.samplers.values));

        entry = InitDrawSubject(font, handle, box, palette);
        renderer = std::make_unique<TextRenderer>();
    }
    void TearDown() override
    {
        // Staging and geometry go back to the arena before the base tears down what it set up.
        builder.ReleaseStaging(&arena);
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }

    // The vertices the recording path gives for the same box, batch by batch.
    std::vector<std::vector<GlyphVertex>> RecordedBatches()
    {
        std::vector<uint8_t> records(1 << 16), vertices(1 << 18);
        Overlay2DCommandList list;
        list.Init(records.data(), uint32_t(records.size()), vertices.data(), uint32_t(vertices.size()));
        // A separate recorder leaves the state of the renderer under test untouched, so the fields
        // checked after an immediate draw are still its own.
        TextRenderer recorder{};
        DrawTextToCommandList(&recorder, &list, &box);
        std::vector<std::vector<GlyphVertex>> out;
        for (uint32_t at = 0; at < list.used;)
        {
            const auto* h = reinterpret_cast<const Overlay2DHeader*>(list.base + at);
            if (h->type == 2)
            {
                const auto* d = reinterpret_cast<const Overlay2DDraw*>(h);
                const auto* v = static_cast<const GlyphVertex*>(d->vertices);
                // The vertices are copied because the arrays that hold them end with this
                // function.
                out.emplace_back(v, v + d->count);
            }
            at += h->size;
        }
        return out;
    }
    const GlyphVertex* FrameVertices() const
    {
        // Valid as a plain vertex array because the first primitive after a reset starts at offset
        // 0.
        return reinterpret_cast<const GlyphVertex*>(geometry->vertexBuffer->buffer->Data());
    }
    // The text must outlive the box's later use.
    void Draw(const char* text)
    {
        box.text = text;
        // Measured on every call, unlike in the recording fixture, so texts of different lengths
        // can follow one another.
        box.measuredWidth = MeasureTextWidth(font.Get(), box.text);
        DrawTextImmediate(renderer.get(), &view, material, kSlot, kTechnique, &box);
    }

    FixtureFont font;
    ResourceEntry* entry = nullptr;
    DovResource::THandle handle;
    std::unique_ptr<TextRenderer> renderer;
    const uint32_t palette[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};
    TextBox box;
    RenderPacketBuffer* objectBuffers = nullptr;
    RenderListSet objects{};
    RenderContext context{};
    GeometryBuffers* geometry = nullptr;
    Material* material = nullptr;
    ImmediatePrimitiveBuilder builder;
    RenderView view{};
};
} // namespace

TEST_F(TextImmediate, LongLinesGoInBatchesOf180Vertices)
{
    // 40 visible glyphs: 240 strip vertices, drawn as 180 then 60.
    const std::string text(40, 'a');
    Draw(text.c_str());
    // The view and the material are borrowed for the call and cleared afterwards; the slot and the
    // technique keep their last values.
    EXPECT_EQ(renderer->view, nullptr);
    EXPECT_EQ(renderer->material, nullptr);
    EXPECT_EQ(renderer->viewSlot, kSlot);
    EXPECT_EQ(renderer->technique, kTechnique);
    ASSERT_EQ(ListEntryCount(views.buffers[kSlot]), 2u);

    const std::vector<std::vector<GlyphVertex>> recorded = RecordedBatches();
    // One recorded batch can hold 720 vertices, so the 240 stay together there while the immediate
    // route splits them. The comparison below therefore takes one recorded batch in two parts.
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_EQ(recorded[0].size(), 240u);
    // The frame buffer holds the two batches as recorded; each primitive's reservation runs one
    // vertex stride (less a byte) past its vertices, so the second starts at vertex 181.
    EXPECT_EQ(std::memcmp(FrameVertices(), recorded[0].data(), 180 * sizeof(GlyphVertex)), 0);
    EXPECT_EQ(std::memcmp(FrameVertices() + 181, recorded[0].data() + 180, 60 * sizeof(GlyphVertex)), 0);

    RenderPacketProcessor processor;
    Mark();
    EXPECT_EQ(processor.DrawList(views.buffers[kSlot], 0, 16), -1);
    // A strip of n vertices has n - 2 triangles: 178 and 58. The second starts at vertex 181,
    // after the gap.
    EXPECT_EQ(Since({"DrawPrimitive", "DrawIndexedPrimitive"}),
              (Calls{"DrawPrimitive 5 0 178", "DrawPrimitive 5 181 58"}));
}

TEST_F(TextImmediate, BatchSizesAtTheLimit)
{
    const struct
    {
        uint32_t glyphs;
        std::vector<uint32_t> batches;
    } cases[] = {{1, {6}},         {30, {180}},         {31, {180, 6}},
                 {60, {180, 180}}, {61, {180, 180, 6}}, {200, {180, 180, 180, 180, 180, 180, 120}}};
    // The 200-glyph case passes through both limits: the store gives 120 glyphs, or four full
    // batches, then 80 glyphs, or 180, 180 and 120. As 720 is a multiple of 180, no short batch
    // appears in the middle.
    for (const auto& c : cases)
    {
        // The list and the geometry are both reset, so that entry counts and start vertices begin
        // at 0 for each case.
        views.Reset();
        ResetGeometryBuffers(geometry);
        const std::string text(c.glyphs, 'b');
        Draw(text.c_str());
        const RenderPacketBuffer& list = views.buffers[kSlot];
        ASSERT_EQ(ListEntryCount(list), c.batches.size()) << c.glyphs;
        RenderPacketProcessor processor;
        Mark();
        processor.DrawList(list, 0, 16);
        Calls expected;
        uint32_t base = 0;
        for (uint32_t n : c.batches)
        {
            expected.push_back("DrawPrimitive 5 " + std::to_string(base) + " " + std::to_string(n - 2));
            // For 61 glyphs the batches start at 0, 181 and 362.
            base += n + 1; // the reservation's slack
        }
        EXPECT_EQ(Since({"DrawPrimitive"}), expected) << c.glyphs;
    }
}

TEST_F(TextImmediate, EffectsAreSubmittedInOrderWithoutRecords)
{
    box.background = 1;
    box.frame = 1;
    box.dropShadow = true;
    box.shadowColour = 0x80000000u;
    Draw("ab");
    // Background (4), frame (10), shadow (12), text (12): the recorded order and vertices.
    const std::vector<std::vector<GlyphVertex>> recorded = RecordedBatches();
    ASSERT_EQ(recorded.size(), 4u);
    // Four entries for four draws: texture, constants and variant changes add no entries of their
    // own.
    ASSERT_EQ(ListEntryCount(views.buffers[kSlot]), 4u);
    const GlyphVertex* at = FrameVertices();
    for (const std::vector<GlyphVertex>& batch : recorded)
    {
        EXPECT_EQ(std::memcmp(at, batch.data(), batch.size() * sizeof(GlyphVertex)), 0) << batch.size();
        // Skips the same one-vertex gap, which puts the four batches at 0, 5, 16 and 29.
        at += batch.size() + 1;
    }
    RenderPacketProcessor processor;
    Mark();
    processor.DrawList(views.buffers[kSlot], 0, 16);
    EXPECT_EQ(Since({"DrawPrimitive"}), (Calls{"DrawPrimitive 5 0 2", "DrawPrimitive 5 5 8",
                                               "DrawPrimitive 5 16 10", "DrawPrimitive 5 29 10"}));
}

TEST_F(TextImmediate, NothingIsSubmittedWithoutAViewOrForATechniqueThatDoesNotDraw)
{
    box.text = "ab";
    box.measuredWidth = MeasureTextWidth(font.Get(), box.text);
    // The renderer is fresh, so its view is null and the immediate route has nowhere to submit.
    DrawText(renderer.get(), &box, true); // no view set
    EXPECT_EQ(ListEntryCount(views.buffers[kSlot]), 0u);
    DrawTextImmediate(renderer.get(), &view, material, kSlot, 11, &box);
    EXPECT_EQ(ListEntryCount(views.buffers[kSlot]), 0u);
    // The same box with a mapped technique does draw, which shows that the empty lists above come
    // from the missing view and the unmapped technique, not from the setup.
    DrawTextImmediate(renderer.get(), &view, material, kSlot, kTechnique, &box);
    EXPECT_EQ(ListEntryCount(views.buffers[kSlot]), 1u);
}

TEST_F(TextImmediate, AViewHoldingThePacketProcessorSubmitsNothing)
{
    box.text = "ab";
    box.measuredWidth = MeasureTextWidth(font.Get(), box.text);
    // Records 1 to 4 hold the frame's packet processor, which is no render context to draw with.
    auto processor = std::make_unique<RenderPacketProcessor>();
    RenderView processorView{};
    // The builder and the lists are those of the working view; the processor and its constants and
    // samplers take the place of the context's. Only that difference can account for the empty
    // list.
    processorView.Initialize(&views, processor.get(), uintptr_t(&builder), uintptr_t(processor->constants),
                             uintptr_t(processor->samplers));
    DrawTextImmediate(renderer.get(), &processorView, material, kSlot, kTechnique, &box);
    EXPECT_EQ(ListEntryCount(views.buffers[kSlot]), 0u);
    // The ordinary view draws with the same renderer straight afterwards, so the refused call
    // leaves nothing behind that blocks the next.
    DrawTextImmediate(renderer.get(), &view, material, kSlot, kTechnique, &box);
    EXPECT_EQ(ListEntryCount(views.buffers[kSlot]), 1u);
}
