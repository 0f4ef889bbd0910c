/*
 * Drives the font handler through the steps a loader takes with a record: resolve, fix up, read
 * the imports, unresolve and move. The fixture builds a small font in memory, and with its last
 * argument false the table fields hold offsets that the test must resolve itself. The refusal
 * cases each spoil one field of a font that passed before.
 */
#include "resource/font_resource_type.h"

#include <cstring>
#include <gtest/gtest.h>

#include "render/text/font_test_support.h"

using font_test::BasicGlyphs;
using font_test::FixtureFont;

namespace
{
// Deltas for a record resolved against its own address; the other three kinds are zero.
struct Bases
{
    explicit Bases(const void* p) : deltas{int32_t(reinterpret_cast<uintptr_t>(p)), 0, 0, 0} {}
    ResourceDeltas deltas;
};
} // namespace

TEST(FontResourceType, IdRequirementsAndCount)
{
    FontResourceType type;
    EXPECT_EQ(type.GetTypeId(), 48u);
    EXPECT_EQ(type.GetMemoryCategory(), 7u);
    EXPECT_TRUE(type.GetFlag());
    FixtureFont font(BasicGlyphs(), 1.0f, 1.0f, 0x1234, false);
    ko::core::MemoryRequirements r;
    // The filler makes any field that the call fails to write stand out.
    std::memset(&r, 0xEE, sizeof r);
    type.GetMemoryRequirements(&r, font.Get());
    EXPECT_EQ(r.kinds[0].size, font.Get()->size);
    EXPECT_EQ(r.kinds[0].alignment, 16u);
    for (uint32_t k = 1; k < 4; ++k)
        EXPECT_TRUE(r.kinds[k].size == 0 && r.kinds[k].alignment == 1) << k;
    EXPECT_EQ(type.GetCount(font.Get()), 1u);
}

TEST(FontResourceType, ResolveClearsTheSamplerAndUnresolveTakesTheBaseOffImports)
{
    FontResourceType type;
    FixtureFont font(BasicGlyphs(), 1.0f, 1.0f, 0, false);
    Font* f = font.Get();
    // Kept as offsets, to compare with after the record has been resolved and unresolved.
    const uint32_t glyphs = f->glyphs.Raw(), codes = f->codes.Raw(), imports = f->imports.Raw();
    f->sampler.SetRaw(0x4000);
    type.Resolve(f, Bases(f).deltas);
    EXPECT_EQ(f->glyphs.Raw(), glyphs + font.Address());
    EXPECT_EQ(f->codes.Raw(), codes + font.Address());
    EXPECT_EQ(f->imports.Raw(), imports + font.Address());
    EXPECT_EQ(f->sampler.Raw(), 0u);
    ASSERT_TRUE(type.FixUp(f));
    EXPECT_NE(FindGlyph(f, 'q'), nullptr);

    // The texture's address in import slot 0, as import resolution writes it.
    f->imports.Get()[0] = font.Address() + 0x8000;
    // Values other than 0, so that the zeros expected for an index past the end must have been
    // written.
    uint32_t offset = 9, value = 9;
    FontResourceType::GetImportEntry(f, 0, &offset, &value);
    // Slot 0 opens the import table, so its offset is the one stored in the record.
    EXPECT_EQ(offset, imports);
    EXPECT_EQ(value, font.Address() + 0x8000);
    FontResourceType::GetImportEntry(f, 1, &offset, &value);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(value, 0u);

    type.Unresolve(f, Bases(f).deltas);
    EXPECT_EQ(f->glyphs.Raw(), glyphs);
    EXPECT_EQ(f->imports.Raw(), imports);
    uint32_t slot;
    // The imports field is an offset again and cannot be followed, so the slot is read from the
    // raw bytes. Address + 0x8000 less the base leaves 0x8000.
    std::memcpy(&slot, font.Bytes() + imports, 4);
    EXPECT_EQ(slot, 0x8000u);
}

TEST(FontResourceType, MoveLeavesBothCopiesResolved)
{
    FontResourceType type;
    FixtureFont font(BasicGlyphs());
    // Serves only as room for the copy; its single glyph is overwritten.
    FixtureFont target({{'x', 1.0f, 0.0f, 1.0f}});
    Font* old = font.Get();
    old->sampler.SetRaw(0x4000);
    type.Move(old, target.Bytes());
    const Font* moved = target.Get();
    EXPECT_EQ(moved->glyphs.Raw(), target.Address() + font_test::GlyphTableOffset);
    EXPECT_EQ(old->glyphs.Raw(), font.Address() + font_test::GlyphTableOffset);
    EXPECT_EQ(moved->sampler.Raw(), 0u);
    EXPECT_EQ(old->sampler.Raw(), 0u);
    EXPECT_TRUE(type.FixUp(target.Get()));
    // The target had no 'W' before, so finding it shows that the moved tables are the ones in use.
    EXPECT_FLOAT_EQ(FindGlyph(moved, 'W')->advance, 2.0f);
    EXPECT_FLOAT_EQ(FindGlyph(old, 'W')->advance, 2.0f);
}

TEST(FontResourceType, FixUpRefusesRecordsItCannotTrust)
{
    FontResourceType type;
    struct Case
    {
        const char* name;
        void (*spoil)(Font&);
    };
    // The huge count is one whose byte size, 0x40000000 * 4, would wrap to 0 in 32 bits.
    const Case cases[] = {
        {"descending bounds", [](Font& f) { f.bounds[70] = uint16_t(f.bounds[71] + 1); }},
        {"no glyphs", [](Font& f) { std::memset(f.bounds, 0, sizeof f.bounds); }},
        {"glyph table past the size", [](Font& f) { f.glyphs.SetRaw(f.glyphs.Raw() + f.size); }},
        {"glyph table before the tables", [](Font& f) { f.glyphs.SetRaw(f.glyphs.Raw() - 64); }},
        {"code table past the size", [](Font& f) { f.codes.SetRaw(f.codes.Raw() + 8); }},
        {"too many imports", [](Font& f) { f.importCount = 2; }},
        {"a huge import count", [](Font& f) { f.importCount = 0x40000000; }},
        {"size below the header", [](Font& f) { f.size = 100; }},
    };
    for (const Case& c : cases)
    {
        FixtureFont font(BasicGlyphs());
        // Passing first ties the later refusal to the one spoiled field.
        ASSERT_TRUE(type.FixUp(font.Get()));
        c.spoil(*font.Get());
        EXPECT_FALSE(type.FixUp(font.Get())) << c.name;
    }
}

TEST(FontResourceType, TheLoaderSizedFormsKeepInsideTheBlock)
{
    FontResourceType type;
    ResourceTypeAdapter adapter(&type, "FontResourceType");
    FixtureFont font(BasicGlyphs(), 1.0f, 1.0f, 0, false);
    Font* f = font.Get();
    const uint32_t glyphs = f->glyphs.Raw();
    // A block smaller than the font header: nothing is touched and the fix-up refuses it.
    adapter.ResolvePointersWithin(Bases(f).deltas, f, 100);
    EXPECT_EQ(f->glyphs.Raw(), glyphs);
    EXPECT_FALSE(adapter.FixUpWithin(f, 100));
    // With the whole record in the block, the same call now takes effect.
    adapter.ResolvePointersWithin(Bases(f).deltas, f, f->size);
    EXPECT_EQ(f->glyphs.Raw(), glyphs + font.Address());
    EXPECT_TRUE(adapter.FixUpWithin(f, f->size));
    // A stored size beyond the block the loader gave is refused.
    EXPECT_FALSE(adapter.FixUpWithin(f, f->size - 1));
    // Takes the base off again, which brings the glyph field back to its stored offset.
    adapter.UnresolvePointersWithin(Bases(f).deltas, f, f->size);
    EXPECT_EQ(f->glyphs.Raw(), glyphs);
}
