#include "resource/vastrel_field_records.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

namespace
{
TEST(VastrelFieldRecordsTest, HasFieldSearchesTheRecordsByHash)
{
    const VastrelFieldRecord fields[] = {
        {StringCrc32("Items"), 0x1000 | 4, 1, 0, 8},
        {StringCrc32("Value"), 0, 1, 12, 4},
        {StringCrc32("DisplayString"), 4, 1, 16, 8},
    };
    EXPECT_TRUE(VastrelHasField(fields, 3, StringCrc32("Value")));
    EXPECT_TRUE(VastrelHasField(fields, 3, StringCrc32("DisplayString")));
    EXPECT_FALSE(VastrelHasField(fields, 3, StringCrc32("Missing")));
    // Only the counted records are searched.
    EXPECT_FALSE(VastrelHasField(fields, 2, StringCrc32("DisplayString")));
    EXPECT_FALSE(VastrelHasField(fields, 0, StringCrc32("Items")));
    EXPECT_FALSE(VastrelHasField(fields, -4, StringCrc32("Items")));
    EXPECT_FALSE(VastrelHasField(nullptr, 3, StringCrc32("Items")));
}

TEST(VastrelFieldRecordsTest, FieldAtAnswersInsideTheCountOnly)
{
    const VastrelFieldRecord fields[] = {{1, 0, 1, 0, 4}, {2, 1, 1, 4, 4}};
    EXPECT_EQ(VastrelFieldAt(fields, 2, 0), &fields[0]);
    EXPECT_EQ(VastrelFieldAt(fields, 2, 1), &fields[1]);
    EXPECT_EQ(VastrelFieldAt(fields, 2, 2), nullptr);
    EXPECT_EQ(VastrelFieldAt(fields, 2, -1), nullptr);
    EXPECT_EQ(VastrelFieldAt(fields, 0, 0), nullptr);
    EXPECT_EQ(VastrelFieldAt(nullptr, 2, 0), nullptr);
}

// Static data lies in low memory, where a definition's 32-bit record pointer can reach.
VastrelFieldRecord g_definitionFields[2] = {{0x11, 0, 1, 0, 4}, {0x22, 0, 1, 4, 4}};

TEST(VastrelFieldRecordsTest, DefinitionFormsReadTheDefinitionsRecordsAndCount)
{
    VastrelDefinition definition = {};
    definition.fields = g_definitionFields;
    definition.fieldCount = 2;
    EXPECT_TRUE(VastrelHasField(definition, 0x22));
    EXPECT_EQ(VastrelFieldAt(definition, 1), &g_definitionFields[1]);
    definition.fieldCount = -1;
    EXPECT_FALSE(VastrelHasField(definition, 0x11));
    EXPECT_EQ(VastrelFieldAt(definition, 0), nullptr);
}

TEST(VastrelFieldRecordsTest, TypeCodesPickTheirDescriptorOrNone)
{
    EXPECT_EQ(VastrelFindTypeDescriptor(0)->TypeCode(), 0u);
    EXPECT_EQ(VastrelFindTypeDescriptor(11)->TypeCode(), 11u);
    // The list bit and anything above the code are ignored.
    EXPECT_EQ(VastrelFindTypeDescriptor(0x1000 | 5)->TypeCode(), 5u);
    EXPECT_EQ(VastrelFindTypeDescriptor(0xFFFF000E)->TypeCode(), 14u);
    EXPECT_EQ(VastrelFindTypeDescriptor(3), nullptr);
    // A code from data past the fifteen must not index beyond them.
    EXPECT_EQ(VastrelFindTypeDescriptor(15), nullptr);
    EXPECT_EQ(VastrelFindTypeDescriptor(0xFFF), nullptr);
}
} // namespace
