/*
 * Runs the two text elements, the string style and the text effect setter against a recording
 * renderer, so that layouts and draws can be counted and inspected. The fixture joins a module, a
 * material table, a style source, a private heap and the process-wide glyph mesh pool, then
 * describes one element showing "Hi!". A test changes the description or the shared state, calls
 * Update, and compares the element, the recorded calls and the pool. The renderer gives glyphs
 * fixed positions, which makes caret numbers predictable. Teardown releases both elements before
 * it checks that no heap block is still counted.
 */
#include "ui/runtime/elements/ui_text_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/entity_table.h"
#include "core/memory/default_allocator.h"
#include "core/memory/linear_arena.h"
#include "core/memory/memory_heap.h"
#include "core/memory/stack_arena.h"
#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "render/resources/render_records.h"
#include "resource/loader/resource_entry.h"
#include "ui/pages/ui_anchor.h"
#include "ui/pages/ui_compacting_arena.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/animation/element_animator.h"
#include "ui/runtime/elements/glyph_mesh_pool.h"
#include "ui/runtime/elements/ui_overlay_test_instance.h"
#include "gamelogic/game_logic_managers.h"
#include "ui/runtime/ui_module.h"

namespace
{
using namespace UIOverlayTest;
// Fonts are loaded data too: static storage, below 2 GiB.
ResourceEntry g_fontEntry;
alignas(16) uint8_t g_fontData[64];
DovResource::THandle g_font;
ResourceEntry g_secondFontEntry;
DovResource::THandle g_secondFont;

// The text's instance, a loaded font and a second font whose bundle has not loaded.
void MakeTextInstance(uint32_t materialId)
{
    // All the globals are assigned afresh, because they outlive a test and could carry its changes
    // into the next one. The second font gets an entry without data or size, which is what makes
    // it count as not loaded.
    MakeOverlayInstance(materialId);
    g_fontEntry = ResourceEntry{};
    g_fontEntry.data[MAIN] = Address(g_fontData);
    g_fontEntry.size[MAIN] = sizeof g_fontData;
    g_font = DovResource::THandle();
    g_font.entry = &g_fontEntry;
    g_secondFontEntry = ResourceEntry{};
    g_secondFont = DovResource::THandle();
    g_secondFont.entry = &g_secondFontEntry;
}

// Stands in for the style instances. The lookup uses the first word of the instance and ignores
// the second. An id that is missing from the map returns false and leaves the output untouched,
// and the element then styles itself from its description.
class StyleSource final : public UITextStyleSource
{
public:
    bool Fill(const uint32_t instance[2], UITextStyle& out) const override
    {
        const auto it = styles.find(instance[0]);
        if (it == styles.end())
            return false;
        out = it->second;
        return true;
    }
    std::map<uint32_t, UITextStyle> styles;
};

// The renderer as the elements call it: every build lays glyph i out at x = 10 i, y = 2 + i,
// 8 wide, with an advance of 9; builds and draws are recorded.
class RecordingRenderer final : public UIStringRenderer
{
public:
    // One layout request. The capacity is copied at the time of the call, while the record is kept
    // as a pointer so that a test can compare it with the element's pool record.
    struct Build_
    {
        GlyphMeshRecord* record;
        uint32_t capacity;
        std::u16string text;
        UIStringStyle style;
        float rotation;
    };
    // One draw by either route. A pooled draw has its record and an empty text; a direct draw has
    // the text and a null record.
    struct Draw
    {
        bool pooled;
        const GlyphMeshRecord* record;
        std::u16string text;
        KoMathVPU::Matrix44 world;
        KoMathVPU::Matrix44 view;
        UIStringStyle style;
        uint32_t stage;
        uint32_t technique;
        uint32_t override;
    };
    // Writes just enough of a mesh for the caret code to read back. Glyph i starts i strides into
    // each array, and its corners go top left, top right, bottom left, bottom right.
    void Build(GlyphMeshRecord& record, const UIStringStyle& style, const char16_t* text, uint32_t length,
               float rotation) override
    {
        builds.push_back({&record, record.capacity, std::u16string(text, length), style, rotation});
        // Clamped so that a text longer than the record cannot write past the record's arrays.
        const uint32_t n = length < record.capacity ? length : record.capacity;
        for (uint32_t i = 0; i < n; ++i)
        {
            auto* corners = reinterpret_cast<float*>(static_cast<uint8_t*>(record.arrays[kPositionArray]) +
                                                     i * kArrayStride[kPositionArray]);
            const float x = 10.0f * float(i);
            const float y = 2.0f + float(i);
            const float quad[8] = {x, y, x + 8.0f, y, x, y + 20.0f, x + 8.0f, y + 20.0f};
            std::memcpy(corners, quad, sizeof quad);
            // The advance of 9 differs from the quad's width of 8, so a caret as wide as the
            // advance can be told from one placed at the glyph's right edge.
            const float advance = 9.0f;
            std::memcpy(static_cast<uint8_t*>(record.arrays[kAdvanceArray]) + i * kArrayStride[kAdvanceArray],
                        &advance, sizeof advance);
        }
        record.count = n;
        // The last three words are arbitrary markers. Finding 0x33 in the element's meshInfo[3]
        // proves that the output was copied across in order.
        record.output[0] = n;
        record.output[1] = 0x11;
        record.output[2] = 0x22;
        record.output[3] = 0x33;
    }
    void DrawRecord(UIRenderContext&, const KoMathVPU::Matrix44& world, const KoMathVPU::Matrix44& view,
                    const GlyphMeshRecord& record, const UIStringStyle& style, float, uint32_t stage,
                    uint32_t technique, uint32_t override, const UITextDrawColours& colours) override
    {
        // Pushed in step with draws, so one index describes the same draw in both lists.
        drawColours.push_back(colours);
        draws.push_back({true, &record, u"", world, view, style, stage, technique, override});
    }
    void DrawText(UIRenderContext&, const KoMathVPU::Matrix44& world, const KoMathVPU::Matrix44& view,
                  const UIStringStyle& style, const char16_t* text, uint32_t length, float, uint32_t stage,
                  uint32_t technique, uint32_t override, const UITextDrawColours& colours) override
    {
        drawColours.push_back(colours);
        draws.push_back({false, nullptr, std::u16string(text, length), world, view, style, stage, technique, override});
    }
    std::vector<Build_> builds;
    std::vector<Draw> draws;
    std::vector<UITextDrawColours> drawColours;
};

KoMathVPU::Matrix44 Identity()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// A wide text in a buffer of its own.
struct Text
{
    // The description points at this string, so Set and Repeat change the text in place while the
    // pointer stays equal. An element can notice the change only from the contents.
    explicit Text(const char16_t* s) : string(buffer, 256) { string.Assign(s); }
    void Set(const char16_t* s) { string.Assign(s); }
    void Repeat(char16_t c, uint32_t n)
    {
        std::u16string s(n, c);
        string.Assign(s.c_str());
    }
    char16_t buffer[256] = {};
    FixedWideString string;
};

// All its matrices are the identity, so the anchor adds no movement and its parentAnimators are
// the one thing it contributes to a test.
class FixedAnchor final : public UIAnchor
{
public:
    void GetAttachmentTransform(uint32_t, KoMathVPU::Matrix44& out) const override { out = Identity(); }
    void GetParentMatrix(KoMathVPU::Matrix44& out) const override { out = Identity(); }
    void GetLocalMatrix(KoMathVPU::Matrix44& out) const override { out = local; }
    KoMathVPU::Matrix44 local = Identity();
};

// An animator in its loop list whose output gives an alpha and a colour.
struct PlayingAnimator : DovUIAnimation::ElementAnimator
{
    explicit PlayingAnimator(float alpha)
    {
        // The output points into this same object, so a copy would still point at the original's
        // block; the tests use each animator where it was made. White and a scale of 1 leave the
        // alpha as the only visible effect.
        output = &block;
        block.alpha = alpha;
        block.colour = 0xffffffffu;
        block.colourUntouched = 1;
        block.scaleResult[0] = block.scaleResult[1] = 1.0f;
        block.scaleXY[0] = block.scaleXY[1] = 1.0f;
        state = DovUIAnimation::kAnimatorLoop;
    }
    DovUIAnimation::AnimationOutput block = {};
};

// One working arena for every test: its block is taken once.
StackArena& WorkingArena()
{
    static StackArena arena("Working");
    // The initialiser of a function-local static runs once, on the first call; later calls return
    // the same 256 KiB arena. State left in it would carry over between tests, which is why the
    // working buffer test checks that the offset is back at 0.
    static const bool ready = arena.Init(ko::core::GetDefaultAllocator(), 1u << 18, 16);
    (void)ready;
    return arena;
}

// Both elements share one description, heap and renderer. Most tests drive only the kind 0 element
// through Frame; the highlight tests set kind 1 and call Update on the other one.
struct TextFixture : ::testing::Test
{
    std::unique_ptr<UIModule> module = std::make_unique<UIModule>();
    UITextElement element;
    UIHighlightTextElement highlight;
    UIElementDescription description;
    MaterialTable table;
    StyleSource styles;
    RecordingRenderer renderer;
    alignas(16) uint8_t heapMemory[16384];
    MemoryHeap heap;
    // The elements keep a pointer to this record, so its liveBlocks shows at any moment how many
    // text blocks they hold.
    UIAllocationPoolRecord pool = {0, &heap};
    StackArena& working = WorkingArena();
    // Three characters. Many expected numbers follow from this: a length of 3, a CRC over 6 bytes,
    // and a caret position 3 that lies past the last glyph.
    Text words{u"Hi!"};
    UIRenderContext context;

    void SetUp() override
    {
        // The entity table and the glyph mesh pool are process-wide, so they are emptied before
        // anything registers in them. The slot numbers expected later, such as Owner(1), depend on
        // a pool that starts from its reset state.
        GetEntityTable().Reset();
        GetGlyphMeshPool().Reset();
        ASSERT_TRUE(heap.Init(heapMemory, sizeof heapMemory));
        UIStringRendering& r = GetUIStringRendering();
        r.renderer = &renderer;
        r.workingArena = &working;
        r.usePool = 1;
        table.materials[77] = UIMaterial{};
        table.materials[10240] = UIMaterial{};
        module->uiMaterials = &table;
        module->textStyles = &styles;
        // Without this flag an element still updates its style and text but lays out no mesh.
        module->drawFrame = 1;
        // Only the address of g_font is stored here, so the handle may be filled a little later by
        // MakeTextInstance, as long as that happens before the first Update.
        module->fonts.fonts[0] = {&g_font, 5, 1};
        module->fonts.fontCount = 1;
        MakeTextInstance(77);
        element.Initialise(400, 0, &pool);
        highlight.Initialise(401, 0, &pool);
        description.kind = 0;
        description.instance[0] = Address(&g_instance);
        description.visibility = 2;
        description.width = 200.0f;
        description.height = 40.0f;
        description.baseX = 100.0f;
        description.baseY = 50.0f;
        description.tintColour = 0x80405060u;
        description.textColour = 0xff112233u;
        description.textSize = 24.0f;
        description.text = &words.string;
    }
    void TearDown() override
    {
        // Release needs the module, the heap and the pool, so it comes before they are shut down.
        // Some tests have already released their element, so a second Release has to be harmless.
        element.Release(*module);
        highlight.Release(*module);
        module->fonts.fontCount = 0;
        UIStringRendering& r = GetUIStringRendering();
        // The rendering state is global and points at this fixture's renderer, which is destroyed
        // with the test. Clearing it keeps the next user from reaching a dead object.
        r = UIStringRendering{};
        EXPECT_EQ(pool.liveBlocks, 0u) << "every block given back";
        heap.Shutdown();
        GetGlyphMeshPool().Reset();
        GetEntityTable().Reset();
    }
    void Frame() { element.Update(description, *module, 16666); }
    std::u16string Shown(const UITextElementBase& e) const
    {
        // The marker keeps a missing block apart from a block that holds an empty text.
        return e.text != nullptr ? std::u16string(e.text->GetText(), e.text->GetLength()) : u"(none)";
    }
};
} // namespace

// SetUp has already initialised both elements, so the fields are dirtied first; otherwise the
// expectations would hold even if a second Initialise did nothing. A caret index of -1 means that
// there is no caret.
TEST_F(TextFixture, InitialiseGivesTheTextDefaults)
{
    element.opacity = 0.5f;
    element.skipBaseBuild = 1;
    element.hasPoolRecord = 1;
    element.cachedLength = 9;
    element.style.caretIndex = 4;
    element.style.lineSpacing = 2.0f;
    element.tintColour = 5;
    element.effectColour = 6;
    element.effectiveSize = 7.0f;
    element.horizontalAlignment = 2;
    element.wrap = 1;
    element.Initialise(402, 0, &pool);
    EXPECT_EQ(element.tintColour, 0u);
    EXPECT_EQ(element.effectColour, 0u);
    EXPECT_EQ(element.effectiveSize, 0.0f);
    EXPECT_EQ(element.horizontalAlignment, 0u);
    EXPECT_EQ(element.wrap, 0);
    EXPECT_EQ(element.text, nullptr);
    EXPECT_EQ(element.opacity, 1.0f);
    EXPECT_EQ(element.skipBaseBuild, 0);
    EXPECT_EQ(element.hasPoolRecord, 0);
    EXPECT_EQ(element.cachedLength, 0u);
    EXPECT_EQ(element.style.caretIndex, -1);
    EXPECT_EQ(element.style.lineSpacing, 30.0f);
    EXPECT_EQ(element.styleId[0], 0u);
    EXPECT_EQ(element.technique, 10u);
    EXPECT_EQ(element.colour, 0xffffffffu);
    highlight.highlightStyleId[0] = 9;
    highlight.highlightStyleId[1] = 8;
    highlight.highlightFromInstance = 1;
    highlight.Initialise(403, 0, &pool);
    EXPECT_EQ(highlight.highlightStyleId[0], 0u);
    EXPECT_EQ(highlight.highlightStyleId[1], 0u);
    EXPECT_EQ(highlight.highlightFromInstance, 0);
    EXPECT_EQ(highlight.highlightStyle.lineSpacing, 30.0f);
    EXPECT_EQ(highlight.normalStyle.caretIndex, -1);
    EXPECT_EQ(highlight.GetKind(), 1u);
    EXPECT_EQ(element.GetKind(), 0u);
}

TEST_F(TextFixture, KindZeroBlocksHoldTheTextWithRoomAndAreRemadeWhenFarOff)
{
    Frame();
    ASSERT_NE(element.text, nullptr);
    EXPECT_EQ(element.text->GetCapacity(), 24u) << "3 characters: max(3, 16) + 8";
    EXPECT_EQ(Shown(element), u"Hi!");
    EXPECT_EQ(pool.liveBlocks, 1u);
    EXPECT_GE(heap.GetUsableSize(element.text), int32_t(16 + 2 * 24)) << "the string's two words, then its text";

    struct Case
    {
        uint32_t length;
        uint32_t capacity;
    };
    // 30 gives 38; 40 needs 48 (more than 38); 100 needs 108; 10 needs 24, and 108 > 2 x 24.
    const Case cases[] = {{30, 38}, {28, 38}, {40, 48}, {100, 108}, {60, 108}, {10, 24}};
    // The cases run in order on one element, so each starts from the previous capacity. Two of
    // them keep the block: 28 characters need 36, which fits in 38, and 60 need 68, which fits in
    // 108 while 108 is not more than 2 x 68.
    for (const Case& c : cases)
    {
        words.Repeat(u'x', c.length);
        Frame();
        ASSERT_NE(element.text, nullptr) << c.length;
        EXPECT_EQ(element.text->GetCapacity(), c.capacity) << c.length;
        EXPECT_EQ(element.text->GetLength(), c.length);
        EXPECT_EQ(pool.liveBlocks, 1u) << "the old block was given back";
    }
}

TEST_F(TextFixture, KindOneBlocksGrowWithTheTextAndNeverShrink)
{
    description.kind = 1;
    highlight.Update(description, *module, 16666);
    ASSERT_NE(highlight.text, nullptr);
    EXPECT_EQ(highlight.text->GetCapacity(), 17u) << "3 characters: max(3, 16) + 1";
    EXPECT_EQ(Shown(highlight), u"Hi!");
    // Each pair is a length and the capacity after it. 16 characters need 17, which is already
    // there; 17 need 18, so a new block is made. Going from 100 down to 10 keeps 101, where a kind
    // 0 element would have taken a smaller block.
    const uint32_t steps[][2] = {{16, 17}, {17, 17 + 1}, {100, 101}, {10, 101}};
    for (const auto& s : steps)
    {
        words.Repeat(u'y', s[0]);
        highlight.Update(description, *module, 16666);
        ASSERT_NE(highlight.text, nullptr);
        EXPECT_EQ(highlight.text->GetCapacity(), s[1]) << s[0];
        EXPECT_EQ(highlight.text->GetLength(), s[0]);
    }
    EXPECT_EQ(pool.liveBlocks, 1u);
}

TEST_F(TextFixture, WithoutABlockNothingIsBuiltAndTheNextRebuildTriesAgain)
{
    // A record without a heap makes the text block fail. The element keeps a pointer to this local
    // record, so it must be initialised with the fixture's pool again before the local goes out of
    // scope.
    UIAllocationPoolRecord none = {0, nullptr};
    element.Initialise(403, 0, &none);
    Frame();
    EXPECT_EQ(element.text, nullptr);
    EXPECT_TRUE(renderer.builds.empty());
    element.Initialise(403, 0, &pool);
    Frame();
    ASSERT_NE(element.text, nullptr);
    EXPECT_EQ(renderer.builds.size(), 1u);
}

TEST_F(TextFixture, AStyleFromTheDescriptionTakesItsEffectSizeColourAndTheTintAsElementColour)
{
    struct Case
    {
        uint8_t first, second;
        uint32_t mode, secondColour;
    };
    // With both switches on the first one wins, giving mode 2 and the first colour. The second
    // alone gives mode 5 and its own colour, and neither gives mode 0 with a zero colour.
    const Case cases[] = {{1, 1, 2, 0xa1a2a3a4u}, {0, 1, 5, 0xb1b2b3b4u}, {0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        // The switches are read while the element has no font yet. Starting each case from a
        // released and initialised element makes it read them again instead of keeping the
        // previous case's effect.
        element.Release(*module);
        element.Initialise(404, 0, &pool);
        description.firstEffectSwitch = c.first;
        description.secondEffectSwitch = c.second;
        description.firstEffectColour = 0xa1a2a3a4u;
        description.secondEffectColour = 0xb1b2b3b4u;
        Frame();
        EXPECT_EQ(element.style.effectMode, c.mode) << int(c.first) << int(c.second);
        EXPECT_EQ(element.effectColour, c.secondColour);
        ASSERT_FALSE(renderer.builds.empty());
        EXPECT_EQ(renderer.builds.back().style.secondColour, c.secondColour) << "the string is built with it";
        EXPECT_EQ(renderer.builds.back().style.colour, 0xff112233u);
        EXPECT_EQ(element.style.size, 24.0f);
        EXPECT_EQ(element.style.colour, 0xff112233u);
        EXPECT_EQ(element.style.font, &g_font) << "the first loaded font";
        EXPECT_EQ(element.styleId[0], 0u);
        // The two names cross over here: the element's colour comes from the description's
        // tintColour, while the element's tintColour comes from the description's textColour.
        EXPECT_EQ(element.colour, 0x80405060u);
        EXPECT_EQ(element.tintColour, 0xff112233u);
        EXPECT_EQ(element.effectiveSize, 24.0f);
    }
}

TEST_F(TextFixture, OpacityComesThroughTheAnchorsParentAnimators)
{
    PlayingAnimator own(0.5f);
    PlayingAnimator parent(0.5f);
    DovUIAnimation::AnimatorArray animators;
    animators.animators[0] = &own;
    animators.count = 1;
    DovUIAnimation::AnimatorArray parentAnimators;
    parentAnimators.animators[0] = &parent;
    parentAnimators.count = 1;
    FixedAnchor anchor;
    // The parent's alpha multiplies the element's own: 0.5 x 0.5 = 0.25, and 0x80 x 0.25 = 0x20.
    // With the anchor gone the next frame gives 0x40, which shows that the colour is worked out
    // from the description again and not from the last result.
    anchor.parentAnimators = &parentAnimators;
    description.animators = &animators;
    description.anchor = &anchor;
    Frame();
    EXPECT_FLOAT_EQ(element.opacity, 0.25f);
    EXPECT_EQ(element.colour >> 24, 0x20u) << "0x80 x 0.25";
    description.anchor = nullptr;
    Frame();
    EXPECT_FLOAT_EQ(element.opacity, 0.5f);
    EXPECT_EQ(element.colour >> 24, 0x40u);
}

TEST_F(TextFixture, AlignmentCodesAndPivotRowsMapAsTheLayoutsNumberThem)
{
    // Codes 1 and 2 change places between the description and the element. On the element's side 1
    // is right and 2 is centre, as the anchor positions tested further down show.
    const uint32_t horizontal[][2] = {{0, 0}, {1, 2}, {2, 1}};
    for (const auto& h : horizontal)
    {
        description.alignment = h[0];
        Frame();
        EXPECT_EQ(element.horizontalAlignment, h[1]) << h[0];
    }
    // Pivots count through a grid three columns wide, so the row is pivot / 3. Pivot 5 gives row 1
    // and pivot 6 gives row 2.
    const uint32_t vertical[][2] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {8, 2}};
    for (const auto& v : vertical)
    {
        description.pivot = v[0];
        Frame();
        EXPECT_EQ(element.verticalAlignment, v[1]) << v[0];
    }
}

TEST_F(TextFixture, AStyleInstanceFillsTheStyleAndItsFontIsRequestedAndGivenBack)
{
    UITextStyle named;
    named.fontId = 7;
    named.size = 40.0f;
    named.colour = 0xff00ff00u;
    named.secondColour = 0x12345678u;
    named.effectMode = 4;
    styles.styles[900] = named;
    description.textStyles[0][0] = 900;
    description.textStyles[0][1] = 3;
    // For a style made from the description this switch would set mode 2. Here it must have no
    // effect, because the style comes from an instance that brings mode 4.
    description.firstEffectSwitch = 1;
    Frame();
    EXPECT_EQ(element.styleId[0], 900u);
    EXPECT_EQ(element.styleId[1], 3u);
    EXPECT_EQ(element.style.size, 40.0f);
    EXPECT_EQ(element.style.effectMode, 4u) << "an instance's style keeps its own effect";
    EXPECT_EQ(element.effectColour, 0x12345678u);
    // Font 7 is not in the module's table, so requesting it adds a second entry behind the
    // fixture's font. A request that is not matched by Release would leave that entry behind.
    ASSERT_EQ(module->fonts.fontCount, 2u);
    EXPECT_EQ(module->fonts.fonts[1].fontId, 7u);
    EXPECT_EQ(element.style.font, module->fonts.fonts[1].handle);
    Frame();
    EXPECT_EQ(module->fonts.fontCount, 2u) << "requested once";
    element.Release(*module);
    EXPECT_EQ(module->fonts.fontCount, 1u) << "given back";
    EXPECT_EQ(element.styleId[0], 0u);
}

TEST_F(TextFixture, TheFirstBuildTakesAPoolRecordAndUnchangedTextIsNotBuiltAgain)
{
    Frame();
    ASSERT_EQ(renderer.builds.size(), 1u);
    ASSERT_EQ(element.hasPoolRecord, 1);
    EXPECT_EQ(renderer.builds[0].record, element.poolRecord);
    // The search for a free slot starts after the slot given out last. After a reset that is slot
    // 0, so the first record lands in slot 1.
    EXPECT_EQ(GetGlyphMeshPool().Owner(1), &element) << "the first slot after the last one";
    EXPECT_EQ(GetGlyphMeshPool().GlyphCount(1), 3u) << "the text's length";
    EXPECT_EQ(renderer.builds[0].text, u"Hi!");
    EXPECT_EQ(element.cachedLength, 3u);
    // The CRC covers the characters without a terminator: 3 characters of 2 bytes each make 6
    // bytes.
    EXPECT_EQ(element.cachedTextHash, BufferCrc32(u"Hi!", 6));
    EXPECT_EQ(element.meshInfo[0], 3u);
    EXPECT_EQ(element.meshInfo[3], 0x33u);
    const UIStringStyle& s = renderer.builds[0].style;
    EXPECT_EQ(s.font, &g_font);
    EXPECT_EQ(s.wrapWidth, 3840.0f) << "not wrapping";
    // The style still carries its default spacing of 30, but with the spacing switch off the
    // layout receives 0 and the flag stays clear.
    EXPECT_EQ(s.lineSpacing, 0.0f) << "line spacing off";
    EXPECT_EQ(s.flags, 0u) << "no wrap, second switch or line spacing";
    EXPECT_EQ(s.size, 24.0f);
    EXPECT_EQ(s.tintColour, 0xff112233u);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(renderer.builds.size(), 1u);
    EXPECT_EQ(element.poolRecord->count, 3u);
}

TEST_F(TextFixture, TheBuiltStyleTakesWrapSpacingAlignmentAndEffectFromTheElement)
{
    UITextStyle named;
    named.fontId = 0;
    named.size = 30.0f;
    named.lineSpacingSwitch = 1;
    named.lineSpacing = 12.0f;
    named.effectMode = 5;
    named.effectKind = 2;
    named.effectValue = 1.5f;
    named.effectWidth = 4.0f;
    named.secondColour = 0x000000ffu;
    styles.styles[902] = named;
    description.textStyles[0][0] = 902;
    description.wrap = 1;
    description.secondSwitch = 1;
    // Pivot 7 lies in row 2, so the vertical alignment is 2; description alignment 1 becomes 2 on
    // the element.
    description.pivot = 7;
    description.alignment = 1;
    description.factorX = 1.0f;
    Frame();
    ASSERT_EQ(renderer.builds.size(), 1u);
    const UIStringStyle& s = renderer.builds[0].style;
    EXPECT_EQ(s.wrapWidth, 200.0f) << "the element's width";
    EXPECT_EQ(s.lineSpacing, 12.0f);
    EXPECT_EQ(s.flags, UIStringStyle::kWrapFlag | UIStringStyle::kSecondFlag | UIStringStyle::kLineSpacingFlag);
    EXPECT_EQ(s.horizontalAlignment, 2u);
    EXPECT_EQ(s.verticalAlignment, 2u);
    EXPECT_EQ(s.effectiveSize, 30.0f);
    EXPECT_EQ(s.effectWidth, 4.0f) << "x the horizontal animator scale of 1";
    EXPECT_EQ(s.effectMode, 2u) << "SetTextEffect with kind 2 after the style's mode 5";
    EXPECT_EQ(s.effectValue, 1.5f);
    EXPECT_FLOAT_EQ(s.effectColour.x, 1.0f) << "the second colour, red";
    EXPECT_EQ(s.caretIndex, -1);
    EXPECT_FLOAT_EQ(element.caretRect.w, 0.0f) << "no caret, no rectangle";

    // The element holds its own copy of the style, so editing the source does not reach it.
    // Release and Initialise make the next frame fill the style again.
    styles.styles[902].effectKind = 3;
    element.Release(*module);
    element.Initialise(405, 0, &pool);
    Frame();
    ASSERT_EQ(renderer.builds.size(), 2u);
    EXPECT_EQ(renderer.builds[1].style.effectMode, 5u) << "kind 3 leaves the style's own mode";
    element.RenderOverlay(context, Identity(), 24);
    ASSERT_EQ(renderer.draws.size(), 1u);
    // The override follows the effect mode the mesh was laid out with. The earlier build with
    // effect kind 2 had replaced mode 5 by mode 2; kind 3 leaves the 5 in place, and that selects
    // the glow.
    EXPECT_EQ(renderer.draws[0].override, 12u) << "the glow's override";
    EXPECT_EQ(renderer.draws[0].style.effectMode, 5u);
}

TEST_F(TextFixture, OneCharacterChangedKeepsTheRecordALengthChangeTakesANewOne)
{
    Frame();
    GlyphMeshRecord* first = element.poolRecord;
    words.Set(u"Ho!");
    Frame();
    ASSERT_EQ(renderer.builds.size(), 2u);
    // The text differs but its length does not, so the record's capacity still fits and the mesh
    // is rewritten in place.
    EXPECT_EQ(element.poolRecord, first);
    EXPECT_EQ(renderer.builds[1].record, first);
    EXPECT_EQ(renderer.builds[1].text, u"Ho!");
    words.Set(u"Hello");
    Frame();
    ASSERT_EQ(renderer.builds.size(), 3u);
    EXPECT_EQ(GetGlyphMeshPool().Owner(1), nullptr) << "the first record was freed";
    EXPECT_EQ(GetGlyphMeshPool().Owner(2), &element);
    EXPECT_EQ(GetGlyphMeshPool().GlyphCount(2), 5u);
    // A total of 5 and not 8 shows that the three glyphs of the old record were subtracted when it
    // was freed.
    EXPECT_EQ(GetGlyphMeshPool().TotalGlyphs(), 5u);
    EXPECT_EQ(renderer.builds[2].capacity, 5u);
}

TEST_F(TextFixture, ARotationOrStyleChangeBuildsAgainAndANaNRotationEveryFrame)
{
    Frame();
    description.baseAngle = 90.0f;
    Frame();
    ASSERT_EQ(renderer.builds.size(), 2u);
    // The description holds degrees and the renderer receives radians: 90 x 0.017453292 is about
    // 1.5708.
    EXPECT_FLOAT_EQ(renderer.builds[1].rotation, 90.0f * 0.017453292f);
    Frame();
    EXPECT_EQ(renderer.builds.size(), 2u);
    description.textColour = 0xff445566u;
    Frame();
    ASSERT_EQ(renderer.builds.size(), 3u);
    EXPECT_EQ(renderer.builds[2].style.colour, 0xff445566u);
    // A NaN is unequal to itself, so the comparison with the cached rotation fails on both frames
    // and each of them builds: 3 + 2 = 5.
    description.baseAngle = std::numeric_limits<float>::quiet_NaN();
    Frame();
    Frame();
    EXPECT_EQ(renderer.builds.size(), 5u);
}

TEST_F(TextFixture, NothingIsBuiltOffTheDrawnSubStepWithoutAFontOrForAnEmptyText)
{
    module->fonts.fonts[0] = {&g_secondFont, 5, 0};
    // A loaded font past the font count is not one of the module's.
    module->fonts.fonts[1] = {&g_font, 6, 1};
    Frame();
    module->fonts.fonts[1] = {nullptr, 0, 0};
    EXPECT_TRUE(renderer.builds.empty()) << "no font has loaded";
    EXPECT_EQ(element.style.font, nullptr);
    module->fonts.fonts[0] = {&g_font, 5, 1};
    // The font is taken on this frame although the mesh is not built. The cache must stay unset
    // here, or the next drawn frame would find nothing changed and skip its build.
    module->drawFrame = 0;
    Frame();
    EXPECT_EQ(element.style.font, &g_font);
    EXPECT_TRUE(renderer.builds.empty()) << "not the drawn sub-step";
    module->drawFrame = 1;
    Frame();
    ASSERT_EQ(renderer.builds.size(), 1u);
    const uint32_t hash = element.cachedTextHash;
    words.Set(u"");
    Frame();
    EXPECT_EQ(renderer.builds.size(), 1u);
    // The build returns before it touches the cache, so hash and length still describe the mesh of
    // "Hi!".
    EXPECT_EQ(element.cachedTextHash, hash) << "an empty text keeps the cache";
    EXPECT_EQ(element.cachedLength, 3u);
}

TEST_F(TextFixture, The257thTextDrawsThroughAWorkingBufferAndTriesThePoolAgain)
{
    GlyphMeshPool& glyphPool = GetGlyphMeshPool();
    static const int owners[GlyphMeshPool::kRecords] = {};
    // The pool identifies an owner by its address, and the value of the int does not matter. The
    // loop must take a reference, since a copy could hand the pool the same local address for all
    // records.
    for (const int& o : owners)
        ASSERT_NE(glyphPool.Allocate(&o, 1), nullptr);
    Frame();
    ASSERT_EQ(renderer.builds.size(), 1u);
    EXPECT_EQ(element.hasPoolRecord, 0);
    EXPECT_EQ(renderer.builds[0].capacity, 24u) << "the string's capacity";
    const auto* block = reinterpret_cast<const uint8_t*>(renderer.builds[0].record->arrays[0]);
    EXPECT_EQ(block, working.GetBase());
    // The seven arrays share one block, and each begins at its bytes-per-glyph offset times the
    // capacity. With 24 glyphs the second starts at 32 x 24 = 768 and the last at 152 x 24 = 3648.
    const uint32_t cut[] = {0, 32, 64, 128, 144, 148, 152};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(static_cast<const uint8_t*>(renderer.builds[0].record->arrays[i]) - block, int64_t(cut[i] * 24)) << i;
    EXPECT_EQ(working.GetOffset(), 0u) << "given back";
    // The buffer was only borrowed, and the cache is left at 0 on purpose: the next frame then
    // counts as changed and asks the pool for a record again.
    EXPECT_EQ(element.cachedLength, 0u);
    EXPECT_EQ(element.meshInfo[0], 3u);
    Frame();
    EXPECT_EQ(renderer.builds.size(), 2u) << "tried again";
    // Slot 7 becomes the one free slot, and the search has to come round to it. Free receives the
    // slot's current owner together with the record, and the cast is needed because Record hands
    // out a const pointer.
    glyphPool.Free(glyphPool.Owner(7), const_cast<GlyphMeshRecord*>(glyphPool.Record(7)));
    Frame();
    ASSERT_EQ(renderer.builds.size(), 3u);
    EXPECT_EQ(element.hasPoolRecord, 1);
    EXPECT_EQ(glyphPool.Owner(7), &element);
    Frame();
    EXPECT_EQ(renderer.builds.size(), 3u);
}

TEST_F(TextFixture, WithThePoolSwitchedOffEveryBuildUsesAWorkingBuffer)
{
    GetUIStringRendering().usePool = 0;
    Frame();
    words.Set(u"Ha!");
    Frame();
    ASSERT_EQ(renderer.builds.size(), 2u);
    EXPECT_EQ(element.hasPoolRecord, 0);
    EXPECT_EQ(GetGlyphMeshPool().TotalGlyphs(), 0u);
    Frame();
    // Unlike with a full pool, no record can be expected later, so the cache is kept and an
    // unchanged text costs no new layout.
    EXPECT_EQ(renderer.builds.size(), 2u) << "the cache still holds";
}

TEST_F(TextFixture, TheCaretStandsAtItsGlyphOrPastTheLastOne)
{
    description.caretIndex = 1;
    Frame();
    EXPECT_EQ(element.style.caretIndex, 1);
    // Glyph 1 lies at x = 10 x 1 and y = 2 + 1, and the caret takes its width from that glyph's
    // advance of 9.
    EXPECT_FLOAT_EQ(element.caretRect.x, 10.0f);
    EXPECT_FLOAT_EQ(element.caretRect.y, 3.0f);
    EXPECT_FLOAT_EQ(element.caretRect.z, 9.0f);
    EXPECT_FLOAT_EQ(element.caretRect.w, 24.0f) << "the size, line spacing off";
    // Index 3 is one past the last glyph, number 2. The caret uses that glyph's right edge, 20 + 8
    // = 28, and its top, 2 + 2 = 4, and has no width.
    description.caretIndex = 3;
    Frame();
    EXPECT_FLOAT_EQ(element.caretRect.x, 28.0f) << "the last glyph's right edge";
    EXPECT_FLOAT_EQ(element.caretRect.y, 4.0f);
    EXPECT_FLOAT_EQ(element.caretRect.z, 0.0f);
}

TEST_F(TextFixture, AfterACompactionTheRecordIsForgottenAndTheNextBuildAllocates)
{
    Frame();
    // The reset comes first, so the element's record pointer is already stale when the element is
    // told. It must drop the pointer without freeing it, and clear the cache too, or the unchanged
    // text would be left without a mesh.
    GetGlyphMeshPool().Reset();
    element.OnArenaCompacted();
    EXPECT_EQ(element.poolRecord, nullptr);
    EXPECT_EQ(element.hasPoolRecord, 0);
    EXPECT_EQ(element.cachedLength, 0u);
    EXPECT_EQ(element.cachedTextHash, 0u);
    Frame();
    EXPECT_EQ(renderer.builds.size(), 2u);
    EXPECT_EQ(element.hasPoolRecord, 1);
    EXPECT_EQ(GetGlyphMeshPool().Owner(1), &element);
}

TEST_F(TextFixture, ReleaseFreesThePoolRecordAndTheBlock)
{
    Frame();
    ASSERT_EQ(pool.liveBlocks, 1u);
    ASSERT_EQ(GetGlyphMeshPool().Owner(1), &element);
    element.Release(*module);
    EXPECT_EQ(GetGlyphMeshPool().Owner(1), nullptr);
    EXPECT_EQ(GetGlyphMeshPool().TotalGlyphs(), 0u);
    EXPECT_EQ(element.hasPoolRecord, 0);
    EXPECT_EQ(element.text, nullptr);
    EXPECT_EQ(pool.liveBlocks, 0u);
}

TEST_F(TextFixture, TheDrawUsesThePooledMeshOrTheTextAtTheAlignedAnchor)
{
    description.pivot = 2;
    description.alignment = 2; // right
    Frame();
    KoMathVPU::Matrix44 view = Identity();
    view.rows[3].z = 7.0f;
    element.RenderOverlay(context, view, 24);
    ASSERT_EQ(renderer.draws.size(), 1u);
    const RecordingRenderer::Draw& d = renderer.draws[0];
    EXPECT_TRUE(d.pooled);
    EXPECT_EQ(d.record, element.poolRecord);
    EXPECT_EQ(d.stage, 24u);
    EXPECT_EQ(d.technique, 10u);
    EXPECT_EQ(d.override, 0xffffffffu);
    // Description alignment 2 becomes 1, which adds the full width, and pivot column 2 takes it
    // off again: 100 + 200 - 200 = 100.
    EXPECT_FLOAT_EQ(d.world.rows[3].x, 100.0f) << "alignment 1 with pivot column 2 stays";
    EXPECT_FLOAT_EQ(d.world.rows[3].y, 50.0f);
    EXPECT_FLOAT_EQ(d.view.rows[3].z, 7.0f);

    GetGlyphMeshPool().Reset();
    // With the record forgotten and no Update after it, the draw has to lay the text out directly.
    // For the same reason the effect switch set next does not reach the element.
    element.OnArenaCompacted();
    description.secondEffectSwitch = 1;
    element.technique = 11;
    element.materialId = UITextElementBase::kMaskedTextMaterial;
    element.RenderOverlay(context, view, 26);
    ASSERT_EQ(renderer.draws.size(), 2u);
    EXPECT_FALSE(renderer.draws[1].pooled);
    EXPECT_EQ(renderer.draws[1].text, u"Hi!");
    // The element asks for technique 11, but with this material the text is drawn with 12.
    EXPECT_EQ(renderer.draws[1].technique, 12u);
    EXPECT_EQ(renderer.draws[1].override, 0xffffffffu) << "the cached style is still plain";
    // Changing just the cached style is enough to change the override, so the draw reads the mode
    // there and not from the element's current style.
    element.cachedStyle.effectMode = 5;
    element.RenderOverlay(context, view, 26);
    EXPECT_EQ(renderer.draws[2].override, 12u);
}

TEST_F(TextFixture, TheAnchorMovesByAlignmentAndPivotColumn)
{
    struct Case
    {
        uint32_t alignment, pivot;
        float x;
    };
    // x 100, width 200.
    const Case cases[] = {{0, 0, 100}, {0, 1, 0}, {0, 2, -100}, {1, 0, 300}, {1, 1, 200}, {1, 2, 100},
                          {2, 0, 200}, {2, 1, 100}, {2, 2, 0},   {3, 1, 0},   {0, 9, 100}};
    // Alignment adds 0, the full width or half of it for 0, 1 and 2, and the pivot column takes
    // off half the width per column. For {1, 1} that is 100 + 200 - 100 = 200. Alignment 3 adds
    // nothing, and pivot 9 leaves x where it was.
    for (const Case& c : cases)
    {
        element.position = {100.0f, 50.0f, 0.0f, 0.0f};
        element.scale = {200.0f, 40.0f, 200.0f, 200.0f};
        element.horizontalAlignment = c.alignment;
        element.pivotIndex = c.pivot;
        EXPECT_FLOAT_EQ(element.AnchorPoint().x, c.x) << c.alignment << " " << c.pivot;
    }
}

TEST_F(TextFixture, NothingIsDrawnInvisibleOrEmpty)
{
    Frame();
    element.visible = 0;
    element.RenderOverlay(context, Identity(), 24);
    element.visible = 1;
    // The text is emptied while its pooled mesh still exists, so the draw must check the text's
    // length and not merely whether there is a mesh.
    element.text->Terminate(0);
    element.RenderOverlay(context, Identity(), 24);
    EXPECT_TRUE(renderer.draws.empty());
}

TEST_F(TextFixture, HighlightStylesBlendByTheTransition)
{
    description.kind = 1;
    description.normalTextColour = 0xff000000u;
    description.highlightTextColour = 0xff00c864u;
    description.normalColour = 0x10203040u;
    description.highlightColour = 0x90a0b0c0u;
    description.textSize = 20.0f;
    UITextStyle big;
    big.fontId = 0;
    big.size = 40.0f;
    big.colour = 0xff00c864u;
    big.secondColour = 0x000000ffu;
    styles.styles[901] = big;
    // The second style entry belongs to the highlight. The first stays unset, so the normal style
    // comes from the description with size 20.
    description.textStyles[1][0] = 901;
    highlight.Update(description, *module, 16666);
    EXPECT_EQ(highlight.highlightStyle.size, 40.0f);
    EXPECT_EQ(highlight.highlightStyleId[0], 901u);
    EXPECT_EQ(highlight.normalStyle.size, 20.0f);

    struct Case
    {
        uint32_t state;
        float t;
        float size;
        uint32_t colour, element;
    };
    // At rest and held ignore the progress. On the way out the progress counts from the highlight
    // back to normal: at 0.25 the size is 40 + (20 - 40) x 0.25 = 35, and the green byte goes from
    // 200 to 150, which is 0x96.
    const Case cases[] = {
        {UIElement::AtRest, 0.5f, 20.0f, 0xff000000u, 0x10203040u},
        {UIElement::IntroHeld, 0.5f, 40.0f, 0xff00c864u, 0x90a0b0c0u},
        {UIElement::IntroRunning, 0.5f, 30.0f, 0xff006432u, 0x50607080u},
        {UIElement::OutroRunning, 0.25f, 35.0f, 0xff00964bu, 0x708090a0u},
    };
    for (const Case& c : cases)
    {
        UITextStyle out = highlight.normalStyle;
        highlight.transitionState = c.state;
        highlight.transitionProgress = c.t;
        highlight.BlendStyles(description, highlight.normalStyle, highlight.highlightStyle, out);
        EXPECT_FLOAT_EQ(out.size, c.size) << c.state;
        EXPECT_EQ(out.colour, c.colour) << c.state;
        // BlendStyles also writes the element's own colour, blended from the description's two
        // colours, besides filling the output style.
        EXPECT_EQ(highlight.colour, c.element) << c.state;
    }
}

TEST_F(TextFixture, AHighlightTextScalesItsColoursByTheOpacity)
{
    description.kind = 1;
    description.normalTextColour = 0x80112233u;
    description.normalColour = 0xc0445566u;
    description.firstEffectSwitch = 1;
    description.firstEffectColour = 0x40778899u;
    PlayingAnimator own(0.5f);
    DovUIAnimation::AnimatorArray animators;
    animators.animators[0] = &own;
    animators.count = 1;
    description.animators = &animators;
    highlight.Update(description, *module, 16666);
    // Opacity scales just the alpha byte: 0xc0 x 0.5 = 0x60, 0x80 becomes 0x40 and 0x40 becomes
    // 0x20, while the other three bytes stay as they are.
    EXPECT_EQ(highlight.colour, 0x60445566u);
    EXPECT_EQ(highlight.style.colour, 0x40112233u);
    EXPECT_EQ(highlight.style.secondColour, 0x20778899u);
    EXPECT_EQ(highlight.effectColour, 0x20778899u);
    EXPECT_EQ(highlight.style.effectMode, 2u);
    EXPECT_FLOAT_EQ(highlight.opacity, 0.5f);
    ASSERT_EQ(renderer.builds.size(), 1u);
    EXPECT_EQ(renderer.builds[0].style.colour, 0x40112233u);
}

TEST_F(TextFixture, AHighlightCaretReachesTheBuild)
{
    description.kind = 1;
    // The caret has to survive the blending of the two styles to reach the renderer. Glyph 2
    // begins at 10 x 2 = 20.
    description.caretIndex = 2;
    highlight.Update(description, *module, 16666);
    ASSERT_EQ(renderer.builds.size(), 1u);
    EXPECT_EQ(renderer.builds[0].style.caretIndex, 2);
    EXPECT_FLOAT_EQ(highlight.caretRect.x, 20.0f);
}

TEST(SetTextEffect, EachKindSetsItsFields)
{
    struct Case
    {
        uint32_t kind;
        uint32_t mode;
        float first, value, second;
        bool colour;
    };
    const Case cases[] = {
        {0, 9, 0, 0, 3.5f, false}, {6, 9, 0, 0, 3.5f, false}, {1, 1, 3.5f, 0, 0, false},
        {2, 2, 0, 3.5f, 0, true},  {4, 4, 0, 3.5f, 0, true},  {5, 5, 0, 3.5f, 0, true},
        {3, 9, 0, 0, 0, false},    {7, 9, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        UIStringStyle s;
        // Mode 9 is a marker that no kind produces, so finding it afterwards means the mode was
        // left alone, as for kinds 0, 3, 6 and 7. Of these, 0 and 6 still store the value, in
        // secondEffectValue.
        s.effectMode = 9;
        SetTextEffect(s, c.kind, 0x336699ffu, 3.5f);
        EXPECT_EQ(s.effectMode, c.mode) << c.kind;
        EXPECT_EQ(s.firstEffectValue, c.first) << c.kind;
        EXPECT_EQ(s.effectValue, c.value) << c.kind;
        EXPECT_EQ(s.secondEffectValue, c.second) << c.kind;
        // Bytes 0 to 3 in memory, each / 255.
        EXPECT_FLOAT_EQ(s.effectColour.x, c.colour ? 0xff * 0.003921569f : 0.0f) << c.kind;
        EXPECT_FLOAT_EQ(s.effectColour.y, c.colour ? 0x99 * 0.003921569f : 0.0f) << c.kind;
        EXPECT_FLOAT_EQ(s.effectColour.z, c.colour ? 0x66 * 0.003921569f : 0.0f) << c.kind;
        EXPECT_FLOAT_EQ(s.effectColour.w, c.colour ? 0x33 * 0.003921569f : 0.0f) << c.kind;
    }
}

TEST(StringStyle, StylesCompareFieldByFieldAndFloatsAsNumbers)
{
    UIStringStyle a, b;
    EXPECT_TRUE(a == b);
    b.effectColour.w = 1.0f;
    EXPECT_FALSE(a == b);
    // Copying a back leaves one differing field per check, so a field that the comparison skipped
    // would show up.
    b = a;
    b.verticalAlignment = 2;
    EXPECT_FALSE(a == b);
    b = a;
    a.size = -0.0f;
    b.size = 0.0f;
    // A bytewise comparison would call the two zeros different and cause a needless layout. For
    // NaN the numeric rule makes equal-looking styles differ, so such a style is laid out again on
    // each build.
    EXPECT_TRUE(a == b) << "as numbers, not bytes";
    a.size = b.size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a == b);
}

TEST_F(TextFixture, AHighlightDeselectedDuringItsIntroBlendsBackFromItsProgress)
{
    description.kind = 1;
    description.textSize = 20.0f;
    UITextStyle big;
    big.size = 40.0f;
    styles.styles[903] = big;
    description.textStyles[1][0] = 903;
    module->elementClock = {1.0f / 60.0f, 1.0f, 1};
    description.selected = 1;
    // The first frame shows progress 0 and each later one adds 0.2: 20 + 20 x 0.2 = 24, then 20 +
    // 20 x 0.4 = 28.
    const float intro[] = {20.0f, 24.0f, 28.0f};
    for (float size : intro)
    {
        highlight.Update(description, *module, 16666);
        EXPECT_EQ(highlight.transitionState, UIElement::IntroRunning);
        EXPECT_NEAR(highlight.style.size, size, 1e-3f);
    }
    description.selected = 0;
    highlight.Update(description, *module, 16666);
    EXPECT_EQ(highlight.transitionState, UIElement::OutroRunning);
    // The outro counts the other way, so an intro stopped at 0.4 continues at 1 - 0.4 = 0.6. That
    // gives the size 28 again, and the text does not jump when the direction changes.
    EXPECT_NEAR(highlight.GetTransitionProgress(), 0.6f, 1e-4f);
    EXPECT_NEAR(highlight.style.size, 28.0f, 1e-3f) << "40 + (20 - 40) x 0.6";
    highlight.Update(description, *module, 16666);
    EXPECT_NEAR(highlight.style.size, 24.0f, 1e-3f);
}

TEST_F(TextFixture, TheStoresTextElementsForgetTheirMeshWhenTheArenaMovesThem)
{
    alignas(16) static uint8_t arenaMemory[64 * 1024];
    LinearArena source;
    source.Init(arenaMemory, sizeof arenaMemory);
    UIElementStore& store = module->elements;
    UIAllocationPoolRecord storeHeap = {0, &heap};
    // The store takes a copy of the record, so the live blocks are counted in
    // store.allocatorContext and not in the local storeHeap.
    store.allocatorContext = storeHeap;
    ASSERT_TRUE(store.TakeEntityIds());
    ASSERT_TRUE(store.Prepare(&source, 7));
    GameUISystem ui;
    UIElementDescription image = description;
    image.kind = 2;
    // The image takes the first place so that the text element is put behind it in the arena and
    // has somewhere to move once the image is gone.
    ui.elementDescriptions[0] = &image;
    ui.elementDescriptions[1] = &description;
    store.Synchronise(*module, &ui, 1000);
    auto* text = static_cast<UITextElement*>(store.GetElement(1));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetKind(), 0u);
    ASSERT_EQ(renderer.builds.size(), 1u);
    EXPECT_EQ(text->hasPoolRecord, 1);
    EXPECT_EQ(store.allocatorContext.liveBlocks, 1u) << "its text block";

    // The image goes; the compaction moves the text down over it and the pool starts again.
    ui.elementDescriptions[0] = nullptr;
    store.Synchronise(*module, &ui, 2000);
    store.CompactArena();
    auto* moved = static_cast<UITextElement*>(store.GetElement(1));
    ASSERT_NE(moved, nullptr);
    // The old pointer is used just for its address here; after the compaction it no longer names a
    // live element, so everything else goes through moved.
    EXPECT_LT(reinterpret_cast<uintptr_t>(moved), reinterpret_cast<uintptr_t>(text));
    EXPECT_EQ(moved->hasPoolRecord, 0);
    EXPECT_EQ(moved->poolRecord, nullptr);
    EXPECT_EQ(GetGlyphMeshPool().TotalGlyphs(), 0u);
    EXPECT_EQ(Shown(*moved), u"Hi!") << "the text block lies in the heap and stays";
    store.Synchronise(*module, &ui, 3000);
    EXPECT_EQ(renderer.builds.size(), 2u) << "built again into a new record";
    EXPECT_EQ(GetGlyphMeshPool().Owner(1), moved);
    // Removing the description makes the store release the element, which must give back both its
    // text block and the record it took after the move.
    ui.elementDescriptions[1] = nullptr;
    store.Synchronise(*module, &ui, 4000);
    EXPECT_EQ(store.allocatorContext.liveBlocks, 0u);
    EXPECT_EQ(GetGlyphMeshPool().TotalGlyphs(), 0u);
}
