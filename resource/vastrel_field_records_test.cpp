/*
 * Checks the record lookups, the mapping from type codes to descriptors and the parsing of
 * vectors, using small arrays built in each test. The later tests are driven by tables and reach
 * descriptors through VastrelFindTypeDescriptor. Relocation is not exercised here.
 */
#include "resource/vastrel_field_records.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

namespace
{
TEST(VastrelFieldRecordsTest, HasFieldSearchesTheRecordsByHash)
{
    // The wanted records stand at positions 0, 1 and 2, so a count of 2 hides the last one
    // although it is in the array.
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
    // A negative count must act like an empty definition and not wrap to a huge unsigned one.
    EXPECT_FALSE(VastrelHasField(fields, -4, StringCrc32("Items")));
    EXPECT_FALSE(VastrelHasField(nullptr, 3, StringCrc32("Items")));
}

TEST(VastrelFieldRecordsTest, FieldAtAnswersInsideTheCountOnly)
{
    const VastrelFieldRecord fields[] = {{1, 0, 1, 0, 4}, {2, 1, 1, 4, 4}};
    // Addresses are compared, so a copy of the record would not pass.
    EXPECT_EQ(VastrelFieldAt(fields, 2, 0), &fields[0]);
    EXPECT_EQ(VastrelFieldAt(fields, 2, 1), &fields[1]);
    // Index 2 is the first one past a count of 2, and so the edge of the range.
    EXPECT_EQ(VastrelFieldAt(fields, 2, 2), nullptr);
    EXPECT_EQ(VastrelFieldAt(fields, 2, -1), nullptr);
    EXPECT_EQ(VastrelFieldAt(fields, 0, 0), nullptr);
    EXPECT_EQ(VastrelFieldAt(nullptr, 2, 0), nullptr);
}

TEST(VastrelFieldRecordsTest, TypeCodesPickTheirDescriptorOrNone)
{
    EXPECT_EQ(VastrelFindTypeDescriptor(0)->TypeCode(), 0u);
    EXPECT_EQ(VastrelFindTypeDescriptor(11)->TypeCode(), 11u);
    // The list bit and anything above the code are ignored.
    EXPECT_EQ(VastrelFindTypeDescriptor(0x1000 | 5)->TypeCode(), 5u);
    // Only the low 12 bits count: 0xFFFF000E & 0xFFF is 0x00E, which is 14.
    EXPECT_EQ(VastrelFindTypeDescriptor(0xFFFF000E)->TypeCode(), 14u);
    EXPECT_EQ(VastrelFindTypeDescriptor(3), nullptr);
    // A code from data past the fifteen must not index beyond them.
    EXPECT_EQ(VastrelFindTypeDescriptor(15), nullptr);
    // 0xFFF is the highest code that the mask lets through.
    EXPECT_EQ(VastrelFindTypeDescriptor(0xFFF), nullptr);
}
} // namespace

namespace
{
// Every descriptor as the type table gives it: name, C type name, size and alignment.
TEST(VastrelFieldRecordsTest, DescriptorsAsTabled)
{
    struct Row
    {
        uint32_t code;
        const char* name;
        const char* cType;
        uint32_t size, alignment;
    };
    // Code 3 has no row because it has no descriptor. A new type code needs a row here to be
    // covered.
    const Row rows[] = {
        {0, "Int32", "int32_t", 4, 4},
        {1, "Float32", "float32_t", 4, 4},
        {2, "Bool", "bool", 1, 4},
        {4, "String", "VastrelString", 8, 4},
        {5, "WideString", "VastrelWideString", 8, 4},
        {6, "ResourceHandle", "DovResource::Handle", 8, 4},
        {7, "ResourceID", "DovCore::UniqueId", 4, 4},
        {8, "Instance", "Instance*", 4, 4},
        {9, "Enumeration", "int32_t", 4, 4},
        {10, "KoVector2", "KoMathVPU::Vector2", 16, 16},
        {11, "KoVector3", "KoMathVPU::Vector3", 16, 16},
        {12, "KoVector4", "KoMathVPU::Vector4", 16, 16},
        {13, "KoMatrix44", "KoMathVPU::Matrix44", 64, 16},
        {14, "KoMatrix44Affine", "KoMathVPU::Matrix44Affine", 64, 16},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const VastrelTypeDescriptor* d = VastrelFindTypeDescriptor(r.code);
        // Ends the test on a missing descriptor, before the lines below would dereference null.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->TypeCode(), r.code);
        EXPECT_STREQ(d->Name(), r.name);
        EXPECT_STREQ(d->CTypeName(), r.cType);
        EXPECT_EQ(d->ElementSize(), r.size);
        EXPECT_EQ(d->Alignment(), r.alignment);
        EXPECT_EQ(d->IsString(), r.code == 4 || r.code == 5);
        EXPECT_EQ(d->IsInstance(), r.code == 8);
    }
}

// A vector reads as many values as it has lanes, into the lanes named.
TEST(VastrelFieldRecordsTest, VectorsParseTheirOwnNumberOfLanes)
{
    struct Case
    {
        uint32_t code;
        const char* text;
        bool parses;
        float lanes[4];
    };
    // Too few values must be refused: "3,4.5" has two of the three that code 11 needs. Refused
    // cases leave lanes empty, as only the answer is checked for them.
    const Case cases[] = {
        {10, "1.5,-2.25", true, {1.5f, -2.25f, 0.0f, 0.0f}},
        {11, "3,4.5,-6", true, {3.0f, 4.5f, -6.0f, 0.0f}},
        {11, "3,4.5", false, {}},
        {12, "1,2,3,4", true, {1.0f, 2.0f, 3.0f, 4.0f}},
        {12, "1,2,3", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Room for two 16-byte elements. Parsing into index 1 shows that the element stride is
        // applied, so results start at float 4.
        alignas(16) float element[8] = {};
        const VastrelTypeDescriptor* d = VastrelFindTypeDescriptor(c.code);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ParseText(reinterpret_cast<uint8_t*>(element), 1, c.text), c.parses);
        if (!c.parses)
            continue;
        // Codes 10, 11 and 12 have 2, 3 and 4 lanes, so subtracting 8 gives the number to compare.
        const uint32_t lanes = c.code - 8;
        for (uint32_t i = 0; i < lanes; ++i)
            EXPECT_EQ(element[4 + i], c.lanes[i]) << "lane " << i << " of the second element";
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(element[i], 0.0f) << "the first element is not touched";
    }
}
} // namespace
