/*
 * Checks the 2D shader sets against the test device that DeviceTest supplies. Some tests create
 * sets and compare their constants, layouts and embedded programs with tables written out here.
 * Others drive a set directly or through a recorded command list, then read the device's
 * registers, viewport, scissor and draw count to see what arrived. A test that plays a list starts
 * it, adds its records in playing order and then hands it to the player with a created set.
 */
#include "render/text/shader_sets.h"

#include "core/memory/default_allocator.h"
#include "render/device/device_test_support.h"
#include "render/device/embedded_programs.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/vertex_descriptor.h"
#include "render/text/overlay_states.h"
#include "render/text/text_drawing.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// Owns every set a test may create, along with the command list and the bytes behind it. The sets
// start zeroed, and a test creates just those it needs.
class ShaderSetTest : public DeviceTest
{
protected:
    // Release runs on all five sets, so it has to accept one that is still zeroed or whose
    // creation failed. The base class comes last because the releases belong to the time when its
    // device is still up.
    void TearDown() override
    {
        text.Release(Allocator());
        colour.Release(Allocator());
        for (DebugShaderSet& d : debug)
            d.Release(Allocator());
        // The overlay states are shared by the sets and made by the first creation of one, so no
        // single set's Release can be relied on to drop them. Releasing them here lets the next
        // test start without them.
        ReleaseOverlayRenderStates();
        DeviceTest::TearDown();
    }
    static CoreAllocator* Allocator() { return ko::core::GetDefaultAllocator(); }
    // Reserves a record in the list and returns it in place for the caller to fill. Nothing ties
    // the type number to T: a wrong pair compiles, and the player would read the record as another
    // struct.
    template <class T> T* Add(uint32_t type) { return static_cast<T*>(list.Reserve(type, sizeof(T))); }
    void StartList()
    {
        records.assign(4096, 0);
        // The list works directly in the vector's storage, so records must not be resized or
        // reassigned until the list has been played.
        list.Init(records.data(), uint32_t(records.size()), nullptr, 0);
    }
    // Points at the four floats of register r as the device currently holds them, not at the set's
    // own rows.
    static const float* VertexRegister(uint32_t r) { return GetGraphicsDevice()->vertexConstants[r]; }
    static const float* PixelRegister(uint32_t r) { return GetGraphicsDevice()->pixelConstants[r]; }

    TextShaderSet text{};
    ColourShaderSet colour{};
    DebugShaderSet debug[3]{};
    std::vector<uint8_t> records;
    Overlay2DCommandList list{};
};

TEST_F(ShaderSetTest, TheSetsFindTheirConstantsAndLayouts)
{
    ASSERT_TRUE(CreateTextShaderSet(&text, Allocator()));
    ASSERT_TRUE(CreateColourShaderSet(&colour, Allocator()));
    ASSERT_TRUE(CreateDebugShaderSet(&debug[0], kDebugTextured, Allocator()));
    ASSERT_TRUE(CreateDebugShaderSet(&debug[1], kDebugColoured, Allocator()));
    ASSERT_TRUE(CreateDebugShaderSet(&debug[2], kDebugPlain, Allocator()));
    EXPECT_TRUE(GetOverlayRenderStates().created);

    EXPECT_EQ(text.variantCount, 2u);
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t c = 0; c < 4; ++c)
        {
            EXPECT_EQ(text.variants[v].constantFound[c], 1) << v << " " << c;
            // The four constants sit in registers 0 to 3 in the order of the set's rows, so row c
            // can be compared with register c.
            EXPECT_EQ(text.variants[v].constants[c].registerIndex, c) << v << " " << c;
        }
    EXPECT_EQ(text.variants[0].textConstantsFound, 0);
    EXPECT_EQ(text.variants[1].textConstantsFound, 1);
    EXPECT_EQ(text.variants[1].textConstants.kind, 1); // a pixel constant
    EXPECT_EQ(colour.variantCount, 1u);
    EXPECT_EQ(colour.variants[0].constantFound[3], 1);
    // Textured: 12 bytes of position + 4 of colour + 8 of texture coordinates = 24. Without the
    // coordinates it is 16, and with position alone 12.
    const uint32_t strides[3] = {24, 16, 12};
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(debug[k].variants[0].worldViewProjFound, 1) << k;
        EXPECT_EQ(debug[k].variants[0].worldViewProj.registerCount, 4) << k;
        EXPECT_EQ(debug[k].stride, strides[k]) << k;
    }
    // The 2D layouts have a two-float position: 8 + 4 + 8 = 20 for text, 8 + 4 = 12 for colour.
    EXPECT_EQ(text.stride, 20u);
    EXPECT_EQ(colour.stride, 12u);
    EXPECT_EQ(text.layout->elementCount, 3);
    EXPECT_EQ(colour.layout->elementCount, 2);
    EXPECT_EQ(debug[2].layout->elementCount, 1);

    // Every element of every layout: offset, declaration type (1 two floats, 2 three floats,
    // 4 a packed colour) and semantic slot (1 position, 4 colour, 6 texture coordinates).
    struct Element
    {
        uint16_t offset;
        uint32_t type;
        uint8_t semantic;
    };
    struct Case
    {
        const char* what;
        const VertexDescriptor* layout;
        std::vector<Element> elements;
    };
    const Case cases[] = {
        {"text", text.layout, {{0, 1, 1}, {8, 4, 4}, {12, 1, 6}}},
        {"colour", colour.layout, {{0, 1, 1}, {8, 4, 4}}},
        {"debug textured", debug[0].layout, {{0, 2, 1}, {12, 4, 4}, {16, 1, 6}}},
        {"debug coloured", debug[1].layout, {{0, 2, 1}, {12, 4, 4}}},
        {"debug plain", debug[2].layout, {{0, 2, 1}}},
    };
    for (const Case& c : cases)
    {
        // Stops the test on a differing count, since the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(c.layout->elementCount, c.elements.size()) << c.what;
        for (size_t i = 0; i < c.elements.size(); ++i)
        {
            const VertexElement& e = c.layout->Elements()[i];
            EXPECT_EQ(e.offset, c.elements[i].offset) << c.what << " " << i;
            EXPECT_EQ(e.type, c.elements[i].type) << c.what << " " << i;
            EXPECT_EQ(e.semantic, c.elements[i].semantic) << c.what << " " << i;
        }
    }
}

TEST_F(ShaderSetTest, EveryProgramOfTheSetsCarriesItsConstantTableEntryForEntry)
{
    // {name, register set (2 float4, 3 sampler), register, count} of each program, in table order.
    struct Constant
    {
        const char* name;
        uint8_t set, index, count;
    };
    struct Case
    {
        const char* program;
        bool pixel;
        std::vector<Constant> constants;
    };
    const std::vector<Constant> twoD = {
        {"gOffsetXYZ", 2, 0, 1}, {"gRightUp", 2, 1, 1}, {"gColourShift", 2, 2, 1}, {"gColourScale", 2, 3, 1}};
    const std::vector<Constant> debugVertex = {{"worldViewProj", 2, 0, 4}};
    const std::vector<Constant> diffuse = {{"DiffuseSampler", 3, 0, 1}};
    const Case cases[] = {
        {"text_vertex", false, twoD},
        {"text_plain_pixel", true, diffuse},
        {"text_field_pixel", true, {{"gTextConstants", 2, 0, 1}, {"DiffuseSampler", 3, 0, 1}}},
        {"colour_vertex", false, twoD},
        {"colour_pixel", true, {}},
        {"debug_textured_vertex", false, debugVertex},
        {"debug_textured_pixel", true, diffuse},
        {"debug_coloured_vertex", false, debugVertex},
        {"debug_coloured_pixel", true, {}},
        {"debug_plain_vertex", false, debugVertex},
        {"debug_plain_pixel", true, {}},
    };
    uint32_t count = 0;
    const EmbeddedProgramSource* sources = ShaderSetProgramSources(&count);
    // Cases are matched to sources by position, so a program added to the sets needs its case at
    // the same place. A differing count ends the test before cases[i] could run past the array.
    ASSERT_EQ(count, std::size(cases));
    for (uint32_t i = 0; i < count; ++i)
    {
        const Case& c = cases[i];
        EXPECT_STREQ(sources[i].name, c.program);
        const std::vector<uint32_t> tokens = BuildEmbeddedProgram(sources[i].source, c.pixel ? 1 : 0);
        ko::core::MemoryBlocks blocks{};
        ShaderProgram* p = CreateEmbeddedProgram(tokens, c.pixel, Allocator(), &blocks, "Test");
        ASSERT_NE(p, nullptr) << c.program;
        EXPECT_EQ(p->kind, c.pixel ? 1 : 0) << c.program;
        ASSERT_EQ(p->constantCount, c.constants.size()) << c.program;
        for (size_t k = 0; k < c.constants.size(); ++k)
        {
            const ShaderConstantEntry& e = p->Entries()[k];
            // The name's offset counts bytes from the start of the program object, hence the cast
            // of p itself.
            EXPECT_STREQ(reinterpret_cast<const char*>(p) + e.nameOffset, c.constants[k].name) << c.program;
            ShaderConstantLocation location{};
            ASSERT_TRUE(p->FindConstant(c.constants[k].name, &location)) << c.program;
            EXPECT_EQ(location.registerSet, c.constants[k].set) << c.program;
            EXPECT_EQ(location.registerIndex, c.constants[k].index) << c.program;
            EXPECT_EQ(location.registerCount, c.constants[k].count) << c.program;
        }
        ReleaseEmbeddedProgram(&p, Allocator(), &blocks);
    }
}

TEST_F(ShaderSetTest, AFailedProgramLeavesNoSet)
{
    // Vertex programs can still be made; the null pointer checked below shows that a failed
    // creation leaves none behind in the set.
    Config().failingCalls = {"CreatePixelShader"};
    EXPECT_FALSE(CreateTextShaderSet(&text, Allocator()));
    EXPECT_EQ(text.created, 0);
    EXPECT_EQ(text.variants[0].vertexProgram, nullptr);
}

TEST_F(ShaderSetTest, TheTextConstantsGoToTheActiveVariantsPixelProgram)
{
    ASSERT_TRUE(CreateTextShaderSet(&text, Allocator()));
    text.Begin();
    // Has to follow Begin, which selects variant 0 again.
    text.SelectVariant(1);
    const float values[4] = {256.0f, 128.0f, 0.0f, 0.0f};
    SetTextConstants(&text, values);
    EXPECT_EQ(PixelRegister(0)[0], 256.0f);
    EXPECT_EQ(PixelRegister(0)[1], 128.0f);
    // The plain variant has no such constant: nothing is written.
    text.SelectVariant(0);
    const float other[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    SetTextConstants(&text, other);
    EXPECT_EQ(PixelRegister(0)[0], 256.0f);
}

TEST_F(ShaderSetTest, ThePlayerRunsTheRecordsInOrder)
{
    ASSERT_TRUE(CreateTextShaderSet(&text, Allocator()));
    StartList();
    Add<Overlay2DBegin>(0)->set = nullptr; // the player's own set
    auto* constants = Add<Overlay2DConstants>(14);
    const float rows[4][4] = {{-1, 1, 0.5f, 1}, {0.01f, 0, 0, -0.02f}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    std::memcpy(constants->rows, rows, sizeof rows);
    Add<Overlay2DVariant>(13)->flag = 1;
    auto* textConstants = Add<Overlay2DTextConstants>(17);
    textConstants->values[0] = 512.0f;
    textConstants->values[1] = 64.0f;
    const GlyphVertex vertices[4] = {{0, 10, 0x11223344u, 0, 1},
                                     {0, 10, 0x11223344u, 0, 1},
                                     {10, 10, 0x11223344u, 1, 1},
                                     {0, 0, 0x11223344u, 0, 0}};
    auto* draw = Add<Overlay2DDraw>(2);
    draw->primitiveType = 5;
    draw->count = 4;
    // The record keeps just this pointer, so the array must live until the list has been played.
    draw->vertices = vertices;
    // Comes after the draw, so the play ends with the plain pixel program bound while the text
    // constants written under variant 1 stay in their register.
    Add<Overlay2DVariant>(13)->flag = 0;
    auto* viewport = Add<Overlay2DRectangle>(9);
    *viewport = {viewport->header, 8, 16, 100, 50};
    auto* scissor = Add<Overlay2DRectangle>(10);
    *scissor = {scissor->header, 8, 16, 100, 50};
    auto* clear = Add<Overlay2DClear>(11);
    clear->colour[3] = 1.0f;
    Add<Overlay2DHeader>(1);
    // Not reached by the player: after the used size.
    const uint32_t used = list.used;
    Add<Overlay2DClear>(11);
    // Moves the end back in front of the extra record. If it were played, two clears would be
    // counted instead of one.
    list.used = used;

    const uint32_t draws = GetGraphicsDevice()->drawCount;
    Mark();
    Play2DCommandList(&list, &text);
    EXPECT_EQ(GetGraphicsDevice()->drawCount, draws + 1);
    EXPECT_EQ(GetGraphicsDevice()->RecentDraw(0).primitiveCount, 2u);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(VertexRegister(r)[c], rows[r][c]) << r << " " << c;
    EXPECT_EQ(PixelRegister(0)[0], 512.0f);
    EXPECT_EQ(PixelRegister(0)[1], 64.0f);
    EXPECT_EQ(GetGraphicsStateCache().currentPixelShader, text.variants[0].pixelProgram);
    EXPECT_EQ(GetGraphicsDevice()->viewport.x, 8u);
    EXPECT_EQ(GetGraphicsDevice()->viewport.height, 50u);
    // The record holds x, y, width and height, the device holds edges: 8 + 100 = 108 and 16 + 50 =
    // 66.
    EXPECT_EQ(GetGraphicsDevice()->scissor.right, 108);
    EXPECT_EQ(GetGraphicsDevice()->scissor.bottom, 66);
    EXPECT_EQ(Count("Clear"), 1u);
    // The colours reach the device with red and blue swapped into its order.
    const auto* drawn = reinterpret_cast<const GlyphVertex*>(text.buffer->buffer->Data());
    // In 0x11223344 the bytes 22 and 44 change places, while 11 and 33 stay.
    EXPECT_EQ(drawn[0].colour, 0x11443322u);
    EXPECT_EQ(drawn[2].x, 10.0f);
}

TEST_F(ShaderSetTest, ThePlayerStopsAtARecordThatCannotMoveItOn)
{
    ASSERT_TRUE(CreateColourShaderSet(&colour, Allocator()));
    StartList();
    Add<Overlay2DBegin>(0);
    auto* bad = Add<Overlay2DClear>(11);
    // The player moves on by the record's size, so a zero would keep it at this record for ever.
    // No clear at all is expected: neither this record nor the one after it may run.
    bad->header.size = 0;
    Add<Overlay2DClear>(11);
    Mark();
    Play2DCommandList(&list, &colour);
    EXPECT_EQ(Count("Clear"), 0u);
}

TEST_F(ShaderSetTest, TheTransformFromAPositionAndAxes)
{
    ASSERT_TRUE(CreateColourShaderSet(&colour, Allocator()));
    colour.Begin();
    const float position[3] = {-1.0f, 1.0f, 0.25f};
    const float right[2] = {0.5f, 0.0f};
    const float up[2] = {0.0f, -0.5f};
    colour.LoadTransform(position, right, up, 0.1f);
    EXPECT_EQ(VertexRegister(0)[0], -1.0f);
    EXPECT_EQ(VertexRegister(0)[2], 0.25f);
    // Right x goes to component 0 and up y to component 3, each times the scale: 0.5 * 0.1 = 0.05
    // and -0.5 * 0.1 = -0.05. The products are rounded, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(VertexRegister(1)[0], 0.05f);
    EXPECT_FLOAT_EQ(VertexRegister(1)[3], -0.05f);
    EXPECT_EQ(VertexRegister(3)[0], 1.0f); // the colour scale keeps its default
}
} // namespace
