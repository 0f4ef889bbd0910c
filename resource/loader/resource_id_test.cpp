/*
 * Pins down the two id forms, their order and their text, and the bounds check of the import
 * table. Expected values are written out as literals, so a change to the checksum or the bit
 * layout shows up here.
 */
#include "resource/loader/resource_id.h"

#include <gtest/gtest.h>

#include "core/text/fixed_string.h"
#include "resource/loader/resource_entry.h"

namespace
{
TEST(ResourceIdTest, NamedIdsFoldCaseAndTheEmptyNameIsNull)
{
    EXPECT_EQ(ResourceId::FromName("abc").low, 0x352441C2u);
    EXPECT_EQ(ResourceId::FromName("ABC").low, 0x352441C2u);
    EXPECT_EQ(ResourceId::FromName("abc").high, 0u);
    EXPECT_EQ(ResourceId::FromName("Foo"), ResourceId::FromName("foo"));
    EXPECT_TRUE(ResourceId::FromName("").IsNull());
    EXPECT_TRUE(ResourceId::FromName(nullptr).IsNull());
    // A backslash is not a slash: it enters the sum as it stands.
    EXPECT_FALSE(ResourceId::FromName("a\\b") == ResourceId::FromName("a/b"));
    EXPECT_FALSE(ResourceId::FromName("abc").IsNumbered());
}

TEST(ResourceIdTest, NumberedIdsCarryTheTagGroupAndSubtype)
{
    ResourceId id;
    id.Set(7, 0, 0);
    EXPECT_EQ(id.low, 7u);
    EXPECT_EQ(id.high, 0x01000000u);
    // 0x01000000 | 0x04 << 16 | 0x0203 gives 0x01040203, with each part in its own bits.
    id.Set(7, 0x0203, 0x04);
    EXPECT_EQ(id.high, 0x01040203u);
    EXPECT_TRUE(id.IsNumbered());
    EXPECT_EQ(ResourceId::Numbered(7, 0x0203, 0x04), id);
}

TEST(ResourceIdTest, OrderComparesTheHighWordFirst)
{
    struct Case
    {
        ResourceId a, b;
        bool less;
    };
    // The first two rows set the largest low word against a high word of 1, so comparing low words
    // first would fail both.
    const Case cases[] = {
        {{0xFFFFFFFF, 0}, {0, 1}, true},
        {{0, 1}, {0xFFFFFFFF, 0}, false},
        {{1, 5}, {2, 5}, true},
        {{2, 5}, {2, 5}, false},
        {{0, 0x80000000}, {0, 0x7FFFFFFF}, false}, // unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceId::Less(c.a, c.b), c.less) << c.a.low << " " << c.a.high;
}

TEST(ResourceIdTest, TextIsSixteenLowerCaseDigitsHighWordFirstCutToTheCapacity)
{
    ResourceId id;
    id.Set(7, 0, 0);
    FixedStringN<32> text;
    id.ToText(text);
    EXPECT_STREQ(text.GetText(), "0100000000000007");
    FixedStringN<32> mixed;
    ResourceId{0xABCDEF01, 0x0000BEEF}.ToText(mixed);
    EXPECT_STREQ(mixed.GetText(), "0000beefabcdef01");
    // Nine characters hold eight digits and the terminator, so just the high word is left.
    FixedStringN<9> shortText;
    id.ToText(shortText);
    EXPECT_STREQ(shortText.GetText(), "01000000");
}

TEST(ResourceImportTableTest, IndicesBeyondTheSuppliedValuesReadZero)
{
    uint32_t values[3] = {11, 22, 33};
    ResourceImportTable table{{0, 0}, values};
    EXPECT_EQ(table.Get(0, 3), 11u);
    EXPECT_EQ(table.Get(2, 3), 33u);
    // Index 3 is the first one past three values, the edge of the check.
    EXPECT_EQ(table.Get(3, 3), 0u);
    EXPECT_EQ(table.Get(254, 3), 0u);
    ResourceImportTable empty{{0, 0}, nullptr};
    EXPECT_EQ(empty.Get(0, 5), 0u);
}
} // namespace
