#include "resource/vastrel_definition.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

namespace
{
// Loaded data keeps 32-bit pointers, so the records live in static storage (below 2 GiB).
VastrelFieldRecord g_fields[3];
} // namespace

TEST(VastrelDefinition, FindsFieldsByNameOrHash)
{
    g_fields[0] = {StringCrc32("Items"), kVastrelListFlag | 8, 1, 0, 4};
    g_fields[1] = {StringCrc32("Value"), kVastrelTypeString, 1, 12, 8};
    g_fields[2] = {StringCrc32("Value"), 0, 1, 40, 4}; // a second record of the same hash is never found
    VastrelDefinition definition = {{0, 0}, g_fields, 3};

    EXPECT_EQ(definition.FindField("Items"), &g_fields[0]);
    EXPECT_EQ(definition.FindField(StringCrc32("Value")), &g_fields[1]);
    EXPECT_EQ(definition.FindField("DisplayString"), nullptr);
    EXPECT_EQ(definition.FindField(static_cast<const char*>(nullptr)), nullptr);
}

TEST(VastrelDefinition, CountBelowOneHasNoFields)
{
    g_fields[0] = {StringCrc32("Items"), 0, 1, 0, 4};
    for (int32_t count : {0, -1, -100})
    {
        VastrelDefinition definition = {{0, 0}, g_fields, count};
        EXPECT_EQ(definition.FindField("Items"), nullptr) << count;
    }
    VastrelDefinition noRecords = {{0, 0}, nullptr, 3};
    EXPECT_EQ(noRecords.FindField("Items"), nullptr);
}
