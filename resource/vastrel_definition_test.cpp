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

namespace
{
// A definition as a resource holds it: the head, then its records.
struct DefinitionResource
{
    VastrelDefinition head;
    VastrelFieldRecord records[3];
};
DefinitionResource g_resource;
} // namespace

TEST(VastrelDefinition, OutsideDataIsSearchedOnlyWithinItsResource)
{
    const uint32_t size = sizeof(DefinitionResource);
    auto reset = []
    {
        g_resource.records[0] = {StringCrc32("Items"), 0, 1, 0, 4};
        g_resource.records[1] = {StringCrc32("Value"), 0, 1, 4, 4};
        g_resource.records[2] = {StringCrc32("Last"), 0, 1, 8, 4};
        g_resource.head = {{0, 0}, g_resource.records, 3};
    };
    reset();
    EXPECT_EQ(g_resource.head.FindField("Last", size), &g_resource.records[2]);
    EXPECT_EQ(g_resource.head.FindField("Missing", size), nullptr);
    EXPECT_EQ(g_resource.head.FindField(static_cast<const char*>(nullptr), size), nullptr);

    struct Case
    {
        const char* what;
        void (*spoil)();
        uint32_t size;
    };
    const Case cases[] = {
        {"count past the resource", [] { g_resource.head.fieldCount = 4; }, size},
        {"huge count", [] { g_resource.head.fieldCount = 0x7FFFFFFF; }, size},
        {"resource cut short", [] {}, size - 1},
        {"resource smaller than its head", [] {}, 8},
        {"records before the resource",
         [] { g_resource.head.fields = reinterpret_cast<const VastrelFieldRecord*>(&g_resource) - 1; }, size},
        {"records misaligned",
         []
         {
             g_resource.head.fields =
                 reinterpret_cast<const VastrelFieldRecord*>(reinterpret_cast<const uint8_t*>(g_resource.records) + 2);
             g_resource.head.fieldCount = 1;
         },
         size},
    };
    for (const Case& c : cases)
    {
        reset();
        c.spoil();
        EXPECT_EQ(g_resource.head.FindField("Last", c.size), nullptr) << c.what;
        EXPECT_EQ(g_resource.head.FindField("Items", c.size), nullptr) << c.what;
    }
}
