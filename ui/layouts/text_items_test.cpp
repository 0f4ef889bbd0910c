/*
 * Runs a text item through the fixture's binding tree and string table and compares the UTF-16
 * text it shows after each frame, with a rich text item beside it for defaults, alignment, offsets
 * and effect colours. A test writes values into the shared sample and calls Update(), which
 * refreshes the tree before the item reads through it. Text resolves only while the item's player
 * runs, so Item() attaches a long animation set first. Text buffers come from the string table's
 * heap, which the fixture owns. A test therefore releases its items before the fixture shuts that
 * heap down.
 */
#include "ui/layouts/text_items.h"

#include <cmath>
#include <map>
#include <string>

#include "core/text/fixed_wide_string.h"
#include "player/players/language_manager.h"
#include "ui/layouts/animation_set.h"
#include "ui/layouts/layout_test_support.h"
#include "ui/runtime/animation/element_animator.h"

namespace
{
using namespace UILayouts;

// A string table held in a map. A known id gives a pointer to the map's own characters, so an
// entry must not change while a text block shows it. An unknown id gives null, which leads the
// block to show the id as a number.
class TestStrings : public LanguageManager
{
public:
    const char16_t* LookUpString(uint32_t id) override
    {
        // Counted before the search, so a miss counts as well as a hit.
        ++lookups;
        auto it = table.find(id);
        return it != table.end() ? it->second.c_str() : nullptr;
    }
    std::map<uint32_t, std::u16string> table;
    uint32_t lookups = 0;
};

// Makes a null text readable in a failed comparison and keeps it distinct from the empty text.
std::u16string Shown(const char16_t* text) { return text != nullptr ? std::u16string(text) : u"<null>"; }

struct TextFixture : ::testing::Test, LayoutTest::PoolFixture
{
    // 1 MiB, a multiple of 16 as std::aligned_alloc needs for its alignment of 16.
    static constexpr uint32_t kStringBytes = 1u << 20;

    TextFixture() : stringMemory(static_cast<uint8_t*>(std::aligned_alloc(16, kStringBytes)))
    {
        EXPECT_TRUE(stringHeap.Init(stringMemory, kStringBytes));
        strings.state = LanguageManager::kLoaded;
        strings.stringHeap = &stringHeap;
        // The three strings hold no placeholder, two and one, so the id chosen picks the path
        // through the text block.
        strings.table[597000] = u"Hello";
        strings.table[700] = u"Lap {Sample.I32} of {Sample.U32}";
        strings.table[701] = u"Lap {Sample.I32}";
        services.strings = &strings;
    }
    ~TextFixture()
    {
        // The heap lives inside this memory, so it must shut down before the memory is freed.
        stringHeap.Shutdown();
        std::free(stringMemory);
    }

    // One fade of 100,000,000 microseconds, that is 100 seconds, so the player keeps running
    // through the few updates of a test.
    AnimationSet RunningSet()
    {
        AnimationSet set;
        set.ownSet = 1;
        set.kind = 0;
        // The index is the old count: the track goes into record 0 and the count becomes 1.
        AnimationTrack& t = set.lists[0].records[set.lists[0].count++];
        t.kind = DovUIAnimation::kEffectFade;
        t.startUs = 0;
        t.durationUs = 100000000;
        return set;
    }
    // An item whose player runs, so that every update resolves its text.
    TextItem& Item()
    {
        item.Init(pool, 0);
        item.players.AttachSet(RunningSet(), &manager);
        return item;
    }
    std::u16string Update()
    {
        // The tree goes first; otherwise the item would read the values of the frame before.
        tree.Update();
        item.Update(services);
        return Shown(item.GetText());
    }
    // Starts the item afresh, binds it and runs one frame. Since Item() calls Init() again, a test
    // that calls this in a loop releases the item at the end of each round.
    std::u16string Bound(const char* text)
    {
        Item();
        item.BindTextPath(text, &manager, &tree);
        return Update();
    }
    // The largest free block, not the total; good enough to see one buffer come back.
    uint32_t FreeBytes() { return stringHeap.GetLargestFreeBlock(0); }

    uint8_t* stringMemory;
    MemoryHeap stringHeap;
    TestStrings strings;
    TextItem item;
};

TEST_F(TextFixture, ItemDefaultsAndKinds)
{
    TextItem& t = Item();
    EXPECT_EQ(t.GetKind(), 0u);
    EXPECT_FALSE(t.IsTextLike());
    EXPECT_EQ(t.fontSize, 20.0f);
    EXPECT_EQ(t.spacing, 0.0f);
    EXPECT_EQ(t.colours[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(t.colours[1].value, 0u);
    EXPECT_EQ(t.colours[2].value, 0u);
    EXPECT_EQ(t.colours[3].value, 0u);
    EXPECT_EQ(t.marker, 0xFFFFFFFFu);
    EXPECT_EQ(t.alignment, 0u);
    EXPECT_EQ(t.block.placeholderStart, -1);
    EXPECT_EQ(Shown(t.GetText()), u"");
    // The two colours differ, so the word returned shows which of them was read.
    t.colours[1].value = 0x11223344u;
    t.colours[0].value = 0x55667788u;
    uint32_t word = 0;
    t.GetColourWord(word);
    EXPECT_EQ(word, 0x11223344u) << "the override colour";

    RichTextItem r;
    r.Init(pool, 0);
    EXPECT_EQ(r.GetKind(), 1u);
    EXPECT_TRUE(r.IsTextLike());
    EXPECT_EQ(r.fontSize1, 20.0f);
    EXPECT_EQ(r.fontSize2, 20.0f);
    EXPECT_EQ(r.colourA.value, 0xFFFFFFFFu);
    EXPECT_EQ(r.colourB.value, 0xFFFFFFFFu);
    for (uint32_t c : r.colours)
        EXPECT_EQ(c, 0u);
    r.Release(pool, &tree, &manager);
    t.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, AlignmentNamesAreExact)
{
    const struct
    {
        const char* name;
        uint32_t code;
    } cases[] = {{"RIGHT", 2}, {"CENTRE", 1}, {"LEFT", 0}, {"FULL", 0}, {"centre", 0}, {"Right", 0}, {"", 0}};
    RichTextItem r;
    r.Init(pool, 0);
    TextItem& t = Item();
    for (const auto& c : cases)
    {
        // A value no name gives, so that a name with code 0 is seen to write it.
        t.alignment = 9;
        r.alignment = 9;
        t.SetAlignment(c.name);
        r.SetAlignment(c.name);
        EXPECT_EQ(t.alignment, c.code) << c.name;
        EXPECT_EQ(r.alignment, c.code) << c.name;
    }
    t.SetAlignment(nullptr);
    EXPECT_EQ(t.alignment, 0u);
    r.Release(pool, &tree, &manager);
    t.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, OffsetsPointClockwiseFromScreenUp)
{
    const struct
    {
        // Screen y grows downwards, so up is negative. For 30 degrees and distance 4, x is 4 * 0.5
        // = 2 and y is -4 * 0.8660254 = -3.4641016; z and w repeat x.
        float angle, distance, x, y;
    } cases[] = {{90, 2, 2, 0}, {180, 2, 0, 2}, {0, 3, 0, -3}, {270, 1.5f, -1.5f, 0}, {30, 4, 2, -3.4641016f}};
    TextItem& t = Item();
    RichTextItem r;
    r.Init(pool, 0);
    for (const auto& c : cases)
    {
        t.SetOffset(c.angle, c.distance);
        EXPECT_NEAR(t.offset.x, c.x, 1e-5) << c.angle;
        EXPECT_NEAR(t.offset.y, c.y, 1e-5) << c.angle;
        EXPECT_NEAR(t.offset.z, c.x, 1e-5) << c.angle;
        EXPECT_NEAR(t.offset.w, c.x, 1e-5) << c.angle;
        r.SetEffectOffset(1, c.angle, c.distance);
        EXPECT_NEAR(r.offsets[1].offset.x, c.x, 1e-5);
        EXPECT_NEAR(r.offsets[1].offset.y, c.y, 1e-5);
        EXPECT_EQ(r.offsets[0].offset.y, 0.0f) << "the other effect is left alone";
    }
    // The last case left x at 2. If index 2 reached effect 1, x would become 5.
    r.SetEffectOffset(2, 90, 5);
    EXPECT_NEAR(r.offsets[1].offset.x, 2.0f, 1e-5) << "no third effect";
    r.Release(pool, &tree, &manager);
    t.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, EffectColourPrefersTheOffsetEffectsThenTheEdges)
{
    RichTextItem r;
    r.Init(pool, 0);
    // Four different colours, so each result names the slot it came from.
    r.colours[RichTextItem::kOffset0] = 0x01010101u;
    r.colours[RichTextItem::kOffset1] = 0x02020202u;
    r.colours[RichTextItem::kFirstEdge] = 0x03030303u;
    r.colours[RichTextItem::kSecondEdge] = 0x04040404u;
    uint32_t c = 0;
    r.GetEffectColour(c, false);
    EXPECT_EQ(c, 0x00FFFFFFu);
    r.edges[0].on = 1;
    r.GetEffectColour(c, false);
    EXPECT_EQ(c, 0x03030303u);
    r.GetEffectColour(c, true);
    EXPECT_EQ(c, 0x04040404u);
    // The first edge is still on here, which shows that the offset effect wins over it.
    r.offsets[0].mode = 2;
    r.GetEffectColour(c, false);
    EXPECT_EQ(c, 0x01010101u);
    r.GetEffectColour(c, true);
    EXPECT_EQ(c, 0x02020202u);
    // Now only effect 1 and the second edge are on, and neither counts: the result is white with
    // no alpha again.
    r.offsets[0].mode = 0;
    r.offsets[1].mode = 1;
    r.edges[0].on = 0;
    r.edges[1].on = 1;
    r.GetEffectColour(c, true);
    EXPECT_EQ(c, 0x00FFFFFFu) << "only effect 0's mode and the first edge decide";
    r.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, ALiteralTextIsCopiedOnceAndNotScannedAgain)
{
    sample.text = "Grand Prix";
    EXPECT_EQ(Bound("Sample.Text"), u"Grand Prix");
    EXPECT_EQ(item.block.expand, 0) << "no placeholder";
    EXPECT_EQ(item.block.changed, 1);
    EXPECT_EQ(item.block.sourceLength, 10u);
    // The checksum runs over bytes: 10 characters of 2 bytes make 20.
    EXPECT_EQ(item.block.sourceCrc, BufferCrc32(u"Grand Prix", 20));
    const FixedWideString* buffer = item.block.buffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetCapacity(), 16u) << "(10 + 16) rounded down to 16";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    EXPECT_EQ(item.block.ownsBuffer, 1);

    // Same length and checksum as before, so nothing is copied and the changed flag drops to 0.
    EXPECT_EQ(Update(), u"Grand Prix");
    EXPECT_EQ(item.block.buffer, buffer);
    EXPECT_EQ(item.block.changed, 0);

    sample.text = "Grand Prix of the Coast";
    EXPECT_EQ(Update(), u"Grand Prix of the Coast");
    ASSERT_NE(item.block.buffer, nullptr);
    EXPECT_EQ(item.block.buffer->GetCapacity(), 32u) << "(23 + 16) rounded down";
    EXPECT_EQ(item.block.changed, 1);
    // Five characters would need only (5 + 16) rounded down to 16, so the buffer of 32 stays.
    sample.text = "Short";
    const FixedWideString* grown = item.block.buffer;
    EXPECT_EQ(Update(), u"Short");
    EXPECT_EQ(item.block.buffer, grown) << "kept while large enough";

    const uint32_t before = FreeBytes();
    item.Release(pool, &tree, &manager);
    EXPECT_EQ(item.block.buffer, nullptr);
    EXPECT_EQ(item.block.ownsBuffer, 0);
    EXPECT_EQ(Shown(item.GetText()), u"");
    EXPECT_GT(FreeBytes(), before) << "the buffer went back to the string heap";
}

TEST_F(TextFixture, StringIdsShowTheirStringOrTheirNumber)
{
    Item();
    item.block.SetStringId(597000);
    EXPECT_EQ(Update(), u"Hello");
    EXPECT_EQ(strings.lookups, 1u);
    EXPECT_EQ(Update(), u"Hello");
    EXPECT_EQ(strings.lookups, 1u) << "the same id is not looked up again";
    EXPECT_EQ(item.block.buffer, nullptr) << "the string table's text is shown in place";

    // This id is not in the table. The capacity of 32 tells the number's buffer from a plain copy
    // of four characters, which would get 16.
    item.block.SetStringId(1234);
    EXPECT_EQ(Update(), u"1234");
    ASSERT_NE(item.block.buffer, nullptr);
    EXPECT_EQ(item.block.buffer->GetCapacity(), 32u);
    // Above the largest signed 32-bit value, so a signed conversion would show a negative number.
    item.block.SetStringId(4000000000u);
    EXPECT_EQ(Update(), u"4000000000");

    // Id 0 stands for no string; it shows the empty text, not "0".
    item.block.SetStringId(0);
    EXPECT_EQ(Update(), u"");

    // While the language bundle is not loaded the last id is forgotten.
    item.block.SetStringId(597000);
    Update();
    const uint32_t lookups = strings.lookups;
    // The id has not changed, so only forgetting it can cause the one further lookup. That lookup
    // then stores the id again.
    strings.state = LanguageManager::kLoading;
    Update();
    EXPECT_EQ(item.block.lastId, 597000u) << "looked up again, since it was forgotten";
    EXPECT_EQ(strings.lookups, lookups + 1);
    item.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, ABoundStringIdIsLookedUpOnce)
{
    sample.stringId = 597000;
    EXPECT_EQ(Bound("Sample.StringId"), u"Hello");
    EXPECT_EQ(item.block.lastId, 597000u);
    sample.stringId = 701;
    sample.i32 = 3;
    EXPECT_EQ(Update(), u"Lap 3");
    EXPECT_EQ(item.block.singlePlaceholder, 1u);
    // The id and its string stay the same; only the value inside the placeholder moves.
    sample.i32 = 4;
    EXPECT_EQ(Update(), u"Lap 4") << "the fast path re-reads the value";
    item.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, OnePlaceholderTakesTheFastPath)
{
    sample.text = "Speed {Sample.I32} km";
    sample.i32 = 5;
    EXPECT_EQ(Bound("Sample.Text"), u"Speed 5 km");
    EXPECT_EQ(item.block.singlePlaceholder, 1u);
    EXPECT_EQ(item.block.expand, 1);
    // "Speed " fills positions 0 to 5, so the opening brace is at 6. The placeholder is 12
    // characters long, which puts the closing brace at 17; both positions are inclusive.
    EXPECT_EQ(item.block.placeholderStart, 6);
    EXPECT_EQ(item.block.placeholderEnd, 17);
    EXPECT_EQ(item.block.sourceLength, 21u);
    EXPECT_EQ(item.block.sourceCrc, BufferCrc32(u"Speed {Sample.I32} km", 42));
    EXPECT_EQ(item.block.placeholderPath.componentCount, 2);
    // Four characters replace one, so the tail " km" has to move with the length of the value.
    sample.i32 = -170;
    EXPECT_EQ(Update(), u"Speed -170 km");
    // A source of the same length but other text is expanded anew.
    sample.text = "Speed {Sample.U32} km";
    // Length and brace positions match the old source, so only the checksum tells them apart. The
    // unsigned value reads with commas between its thousands.
    EXPECT_EQ(Update(), u"Speed 1,234,567 km");
    item.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, TwoPlaceholdersAreExpandedAtEveryUpdate)
{
    Item();
    item.block.SetStringId(700);
    sample.i32 = 2;
    sample.u32 = 5;
    EXPECT_EQ(Update(), u"Lap 2 of 5");
    // With two placeholders there is no single one to keep, so each update makes the full pass.
    EXPECT_EQ(item.block.singlePlaceholder, 0u);
    EXPECT_EQ(item.block.expand, 1);
    sample.i32 = 3;
    sample.u32 = 6;
    EXPECT_EQ(Update(), u"Lap 3 of 6");
    item.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, PlaceholderFailuresStopTheExpansion)
{
    sample.i32 = 5;
    // An unclosed brace or an empty path ends the pass where it stands: what was expanded before
    // it stays, and what follows is left as written, even a good placeholder.
    const struct
    {
        const char* source;
        const char16_t* shown;
    } cases[] = {
        {"a{Sample.I32}b{", u"a5b{"},
        {"{Sample.I32} {open", u"5 {open"},
        {"x{}y{Sample.I32}", u"x{}y{Sample.I32}"},
        {"{Sample.I32}-{}-{Sample.I32}", u"5-{}-{Sample.I32}"},
        {"none at all", u"none at all"},
        // Inner braces belong to the path: it runs to the brace that closes the outer one.
        {"<{Sample.I32(X:{Sample.U32})}>", u"<5>"},
    };
    for (const auto& c : cases)
    {
        sample.text = c.source;
        EXPECT_EQ(Bound("Sample.Text"), c.shown) << c.source;
        item.Release(pool, &tree, &manager);
    }
}

TEST_F(TextFixture, ValuesAreInsertedAsTheyRead)
{
    // A value that holds a placeholder, or names itself, is shown as text.
    sample.text = "x{Sample.Utf8}y";
    sample.utf8 = "{Sample.I32}";
    EXPECT_EQ(Bound("Sample.Text"), u"x{Sample.I32}y");
    EXPECT_EQ(Update(), u"x{Sample.I32}y") << "the fast path does not rescan";
    item.Release(pool, &tree, &manager);

    // The value is its own placeholder, so a pass that scanned inserted text again would find it
    // anew each time.
    sample.text = "{Sample.Text}";
    EXPECT_EQ(Bound("Sample.Text"), u"{Sample.Text}");
    item.Release(pool, &tree, &manager);

    // Far more placeholders than one update expands.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "{Sample.I32}";
    sample.text = many.c_str();
    sample.i32 = 7;
    // 32 placeholders become "7" and the other 8 of the 40 stay as written.
    std::u16string expected(TextBlock::kMostExpansions, u'7');
    for (uint32_t i = TextBlock::kMostExpansions; i < 40; ++i)
        expected += u"{Sample.I32}";
    EXPECT_EQ(Bound("Sample.Text"), expected);
    item.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, LongTextsAreCutTo2047Characters)
{
    std::string longText(3000, 'q');
    sample.text = longText.c_str();
    const std::u16string shown = Bound("Sample.Text");
    // 3000 characters are cut to 2047, which with the terminator fill the work text of 2048. The
    // buffer's capacity is (2047 + 16) rounded down to 2048.
    EXPECT_EQ(shown.size(), 2047u);
    ASSERT_NE(item.block.buffer, nullptr);
    EXPECT_EQ(item.block.buffer->GetCapacity(), 2048u);
    item.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, WithoutAStringHeapTheTextIsEmpty)
{
    strings.stringHeap = nullptr;
    sample.text = "Grand Prix";
    EXPECT_EQ(Bound("Sample.Text"), u"");
    EXPECT_EQ(item.block.buffer, nullptr);
    EXPECT_EQ(item.block.changed, 0) << "nothing was copied";
    item.block.SetStringId(1234);
    // Clears the bound path, so the id is the only source left for the text.
    item.block.textPath = DovUIAnimation::CachedBoundValue();
    EXPECT_EQ(Update(), u"") << "no number either";
    item.Release(pool, &tree, &manager);
}

TEST_F(TextFixture, UpdateResolvesOnlyWhileThePlayerShows)
{
    item.Init(pool, 0);
    sample.text = "Grand Prix";
    // Differs from the white default, so it is plain whether the bound value has been read.
    sample.u32 = 0x80FF4020u;
    item.BindTextPath("Sample.Text", &manager, &tree);
    item.Bind(item.colours[0].bound, "Sample.U32", &manager, &tree);
    item.Bind(item.colours[3].bound, "Sample.U32", &manager, &tree);
    services.frameWord = 77;
    EXPECT_EQ(Update(), u"") << "no player";
    EXPECT_EQ(item.frameWord, 77u) << "the frame word is always copied";
    EXPECT_EQ(item.colours[0].value, 0xFFFFFFFFu);

    item.players.AttachSet(RunningSet(), &manager);
    services.frameWord = 78;
    EXPECT_EQ(Update(), u"Grand Prix");
    EXPECT_EQ(item.frameWord, 78u);
    EXPECT_EQ(item.colours[0].value, 0x80FF4020u);
    EXPECT_EQ(item.colours[3].value, 0x80FF4020u);
    // This colour has no path, so it keeps its default while its neighbours change.
    EXPECT_EQ(item.colours[1].value, 0u);

    item.Release(pool, &tree, &manager);
}
} // namespace
