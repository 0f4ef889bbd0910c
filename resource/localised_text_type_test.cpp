/*
 * Checks the language text handler on tables built by Image and placed in low memory, where
 * addresses fit the 32-bit fields. One test takes a sound table through resolve, move and
 * unresolve; the other damages one word or cuts the tail of a sound table and expects the right
 * verdict. Both compare the unresolved bytes with the stored image, so a stray write inside the
 * record shows up.
 */
#include "resource/localised_text_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resource/localised_text_test_support.h"

namespace
{
using localised_text_test::Image;

// The caller keeps offset + 4 within the vector; nothing here checks it.
uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
void SetWord(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t v)
{
    std::memcpy(bytes.data() + offset, &v, 4);
}

TEST(LocalisedTextTypeTest, DescriptorAndLayout)
{
    LocalisedTextResourceType type;
    EXPECT_EQ(type.GetTypeId(), 513u);
    EXPECT_EQ(type.GetFlags(), 1u);
    EXPECT_STREQ(type.GetName(), "LocalisedText");
    EXPECT_EQ(type.GetMemoryCategory(), 7u);
    EXPECT_EQ(sizeof(LocalisedText), 16u);
    EXPECT_EQ(sizeof(LocalisedTextEntry), 8u);
}

TEST(LocalisedTextTypeTest, FixUpRelocateAndUnfix)
{
    // Four texts put the ids at 16, the entries at 16 + 4 * 4 = 32 and the texts at 32 + 4 * 8 =
    // 64. The texts start at 64, 72, 78 and 82, and the image is 84 bytes long.
    const std::vector<uint8_t> image = Image(3, {{8416, u"mph"}, {114004, u",x"}, {114005, u"."}, {900000, u""}});
    loader_test::LowBlock block(1u << 16);
    uint8_t* first = block.Base() + 1024;
    std::memcpy(first, image.data(), image.size());
    const uint32_t size = uint32_t(image.size());
    LocalisedTextResourceType type;
    // The handler uses just the first delta; the other three are non-zero so that a mix-up would
    // give wrong addresses.
    const ResourceDeltas bases = {int32_t(block.Address(1024)), 0x1000, 0x2000, 0x3000};
    type.ResolvePointersWithin(bases, first, size);
    ASSERT_TRUE(type.FixUpWithin(first, size));
    const auto* texts = reinterpret_cast<const LocalisedText*>(first);
    EXPECT_EQ(texts->languageId, 3u);
    ASSERT_EQ(texts->count, 4u);
    EXPECT_EQ(texts->ids.Raw(), block.Address(1024 + 16));
    EXPECT_EQ(texts->entries.Raw(), block.Address(1024 + 32));
    EXPECT_EQ(texts->ids.Get()[1], 114004u);
    EXPECT_EQ(std::u16string(texts->entries.Get()[0].text.Get()), u"mph");
    EXPECT_EQ(std::u16string(texts->entries.Get()[1].text.Get()), u",x");
    EXPECT_EQ(std::u16string(texts->entries.Get()[3].text.Get()), u"");
    EXPECT_EQ(texts->entries.Get()[2].reserved, 0x5EC2u) << "the second word is kept";

    // The block moves down (a negative delta); the mover calls the sized form with new - old.
    uint8_t* second = block.Base() + 128;
    // The copy still holds addresses into the first place until RelocateWithin adds 128 - 1024 =
    // -896 to them.
    std::memmove(second, first, size);
    const uint32_t oldBases[4] = {block.Address(1024), 0, 0, 0};
    const uint32_t newBases[4] = {block.Address(128), 0, 0, 0};
    const uint32_t sizes[4] = {size, 0, 0, 0};
    type.RelocateWithin(oldBases, newBases, 0, second, 0, sizes);
    const auto* moved = reinterpret_cast<const LocalisedText*>(second);
    EXPECT_EQ(moved->entries.Raw(), block.Address(128 + 32));
    EXPECT_EQ(std::u16string(moved->entries.Get()[1].text.Get()), u",x");
    // A text address that had missed the move would lie beyond the 84 bytes at 128 and be refused.
    EXPECT_TRUE(type.FixUpWithin(second, size));

    // Un-fixing gives back the stored bytes exactly.
    const ResourceDeltas at = {int32_t(block.Address(128)), 0, 0, 0};
    type.UnresolvePointersWithin(at, second, size);
    EXPECT_EQ(std::vector<uint8_t>(second, second + size), image);
    // The slots without a size cannot check the table: they walk nothing and refuse it.
    ResourceType& handler = type;
    handler.ResolvePointers(at, second);
    EXPECT_EQ(std::vector<uint8_t>(second, second + size), image);
    handler.UnresolvePointers(at, second);
    EXPECT_EQ(std::vector<uint8_t>(second, second + size), image);
    EXPECT_FALSE(type.FixUp(second)) << "no size, no check";
}

TEST(LocalisedTextTypeTest, RefusesTablesOutsideTheResource)
{
    // The ids lie at 16, the entries at 28 and the texts at 52, 56 and 62, 66 bytes in all; the
    // cases below build on these offsets.
    const std::vector<uint8_t> good = Image(1, {{10, u"a"}, {20, u"bc"}, {30, u"d"}});
    const uint32_t entries = Word(good, 12);
    const uint32_t lastText = Word(good, entries + 16);
    // 0xFFFFFFF0 plus the base wraps to 16 bytes before the record. A text offset of 66 is the end
    // itself, where no unit fits. An id of 5 after 10 descends, while a second 10 is allowed.
    // Cutting 2 bytes removes the last terminator, and cutting 50 leaves the 16 byte header still
    // claiming 3 texts.
    const struct
    {
        const char* what;
        uint32_t offset; // word to change, or ~0 for none
        uint32_t value;
        int32_t cut;     // bytes taken off the end
        bool sound;
    } cases[] = {
        {"as built", ~0u, 0, 0, true},
        {"ids past the end", 8, uint32_t(good.size()) - 8, 0, false},
        {"ids misaligned", 8, 17, 0, false},
        {"ids far away", 8, 0x40000000u, 0, false},
        {"entries past the end", 12, uint32_t(good.size()) - 16, 0, false},
        {"entries misaligned", 12, entries + 2, 0, false},
        {"entries over the header", 12, 4, 0, false},
        {"entries over the table fields", 12, 8, 0, false},
        {"ids over the header", 8, 0, 0, false},
        {"count too large", 4, 0x20000000u, 0, false},
        {"text past the end", entries + 8, uint32_t(good.size()), 0, false},
        {"text misaligned", entries + 8, Word(good, entries + 8) + 1, 0, false},
        {"text before the resource", entries + 8, 0xFFFFFFF0u, 0, false},
        {"descending ids", 16 + 4, 5, 0, false},
        {"equal ids", 16 + 4, 10, 0, true},
        {"last text cut", ~0u, 0, 2, false},
        {"last text ends at the last unit", ~0u, 0, 0, true},
        {"no texts", 4, 0, 0, true},
        {"header only", ~0u, 0, int32_t(good.size()) - 16, false},
    };
    (void)lastText;
    for (const auto& c : cases)
    {
        std::vector<uint8_t> image = good;
        if (c.offset != ~0u)
            SetWord(image, c.offset, c.value);
        if (c.cut > 0)
            image.resize(image.size() - size_t(c.cut));
        loader_test::LowBlock block(1u << 16);
        uint8_t* record = block.Base() + 4096;
        std::memcpy(record, image.data(), image.size());
        LocalisedTextResourceType type;
        const ResourceDeltas bases = {int32_t(block.Address(4096)), 0, 0, 0};
        // Resolving meets the damaged table before any verdict, so it has to leave alone entries
        // whose table does not fit.
        type.ResolvePointersWithin(bases, record, uint32_t(image.size()));
        EXPECT_EQ(type.FixUpWithin(record, uint32_t(image.size())), c.sound) << c.what;
        // Whatever was refused, un-fixing restores what was stored.
        type.UnresolvePointersWithin(bases, record, uint32_t(image.size()));
        EXPECT_EQ(std::vector<uint8_t>(record, record + image.size()), image) << c.what;
    }
    LocalisedTextResourceType type;
    // A record smaller than the header is left as it is.
    loader_test::LowBlock block(4096);
    // Three words are 12 bytes, one word short of the header.
    const uint32_t words[3] = {1, 1, 16};
    std::memcpy(block.Base(), words, sizeof words);
    const ResourceDeltas bases = {0x100, 0, 0, 0};
    type.ResolvePointersWithin(bases, block.Base(), 12);
    type.UnresolvePointersWithin(bases, block.Base(), 12);
    EXPECT_EQ(std::memcmp(block.Base(), words, sizeof words), 0);
    EXPECT_FALSE(type.FixUpWithin(block.Base(), 12));
    // Both pointers are zero here: a count of 0 is accepted before they are looked at, but the
    // size is tested before the count.
    LocalisedText empty = {};
    EXPECT_TRUE(LocalisedTextResourceType::IsSound(empty, 16)) << "no texts";
    EXPECT_FALSE(LocalisedTextResourceType::IsSound(empty, 12)) << "no room for the header";
    EXPECT_FALSE(type.FixUpWithin(nullptr, 100));
}
} // namespace
