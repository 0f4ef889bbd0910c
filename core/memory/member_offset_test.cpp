/*
 * Tests that the offset held in a data member pointer is the one the compiler lays out. A
 * standard-layout record is compared with offsetof, and a record with a base class and a string
 * member with addresses inside a live object.
 */
#include "core/memory/member_offset.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "core/text/fixed_wide_string.h"

namespace
{
struct PlainRecord
{
    uint32_t a;
    uint8_t b;
    double c[3];
    uint16_t d;
};

// Not standard-layout: a base with data, members of its own and a string that owns its storage.
struct MemberOffsetBase
{
    uint64_t head = 1;
};
struct MixedRecord : MemberOffsetBase
{
    uint8_t flag = 0;
    FixedWideStringN<5> name;
    int32_t values[4] = {};
    const char* text = nullptr;
};
} // namespace

TEST(MemberOffset, MatchesOffsetofOnAStandardLayoutRecord)
{
    EXPECT_EQ(MemberOffset(&PlainRecord::a), offsetof(PlainRecord, a));
    EXPECT_EQ(MemberOffset(&PlainRecord::b), offsetof(PlainRecord, b));
    EXPECT_EQ(MemberOffset(&PlainRecord::c), offsetof(PlainRecord, c));
    EXPECT_EQ(MemberOffset(&PlainRecord::d), offsetof(PlainRecord, d));
    // Padding puts c on the double's eight-byte boundary, so a is at 0, b at 4, c at 8 and d at 8
    // + 3 * 8 = 32.
    EXPECT_EQ(MemberOffset(&PlainRecord::c), 8u);
    EXPECT_EQ(MemberOffset(&PlainRecord::d), 32u);
}

TEST(MemberOffset, MatchesTheAddressesOfARealObjectOfAMixedRecord)
{
    const MixedRecord object;
    // Measures from the start of the object, so the expected value needs no offsetof.
    const auto at = [&](const void* member) {
        return uint32_t(static_cast<const char*>(member) - reinterpret_cast<const char*>(&object));
    };
    EXPECT_EQ(MemberOffset(&MixedRecord::flag), at(&object.flag));
    EXPECT_EQ(MemberOffset(&MixedRecord::name), at(&object.name));
    EXPECT_EQ(MemberOffset(&MixedRecord::values), at(object.values));
    EXPECT_EQ(MemberOffset(&MixedRecord::text), at(&object.text));
    EXPECT_EQ(MemberOffset(&MixedRecord::flag), 8u) << "after the base's eight bytes";
}
