#include "resource/vastrel_field_records.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

namespace
{
struct VastrelFieldTypeHandlersStandIn
{
};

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

TEST(VastrelFieldRecordsTest, TypeCodesPickTheirHandlerTableOrTheDefault)
{
    static VastrelFieldTypeHandlersStandIn storage[17];
    const VastrelFieldTypeHandlers* tables[VastrelHandlerTableCount] = {};
    for (uint32_t i = 0; i < VastrelHandlerTableCount; ++i)
        if (i != 3)
            tables[i] = reinterpret_cast<const VastrelFieldTypeHandlers*>(&storage[i]);
    const auto* fallback = reinterpret_cast<const VastrelFieldTypeHandlers*>(&storage[16]);

    EXPECT_EQ(VastrelFindFieldTypeHandlers(tables, fallback, 0), tables[0]);
    EXPECT_EQ(VastrelFindFieldTypeHandlers(tables, fallback, 11), tables[11]);
    // The list bit and anything above the code are ignored.
    EXPECT_EQ(VastrelFindFieldTypeHandlers(tables, fallback, 0x1000 | 5), tables[5]);
    EXPECT_EQ(VastrelFindFieldTypeHandlers(tables, fallback, 0xFFFF000F), tables[15]);
    EXPECT_EQ(VastrelFindFieldTypeHandlers(tables, fallback, 3), fallback);
    // A code from data past the sixteen tables must not index beyond them.
    EXPECT_EQ(VastrelFindFieldTypeHandlers(tables, fallback, 16), fallback);
    EXPECT_EQ(VastrelFindFieldTypeHandlers(tables, fallback, 0xFFF), fallback);
}
} // namespace
