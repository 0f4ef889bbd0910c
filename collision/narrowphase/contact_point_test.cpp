/*
 * Checks the contact record down to its bytes: what Reset leaves, what Flip exchanges, which lanes
 * the setters keep, and that CopyFrom takes the whole record. The tests start from a patterned
 * record or from Reset, and compare w words as bits because several of them are NaN patterns,
 * which compare unequal as floats.
 */
#include "collision/narrowphase/contact_point.h"

#include <gtest/gtest.h>

#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(ContactPoint, ResetClearsGeometryAndMarksIdsEmpty)
{
    ContactPoint r = DistinctRecord();
    r.Reset();
    // Read as bytes, so a −0 or a stray bit in a lane fails where a float comparison with 0 would
    // pass.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // Six 16-bit fields and two kinds make 14 bytes, 48 to 61.
    for (int i = 48; i < 62; ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i;
    EXPECT_EQ(bytes[62], 0);
    EXPECT_EQ(bytes[63], 0);
    EXPECT_EQ(r.GetSubIndexFirst(), -1);
    EXPECT_EQ(r.GetSubIndexSecond(), -1);
}

TEST(ContactPoint, FlipExchangesSidesAndKeepsEachLaneW)
{
    const ContactPoint before = DistinctRecord();
    ContactPoint r = before;
    r.Flip();
    EXPECT_TRUE(LanesEqual(r.point1, 4, 5, 6, 0.5f));
    EXPECT_EQ(r.point2.x, 1);
    EXPECT_EQ(r.point2.z, 3);
    // The word stays with point 2 although the coordinates beside it came from point 1.
    EXPECT_EQ(W(r.point2), 0xFFC01234u);
    EXPECT_TRUE(LanesEqual(r.normal, -0.0f, 0.6f, -0.8f, -7.0f));
    EXPECT_EQ(r.tag1First, 12);
    EXPECT_EQ(r.tag1Second, 11);
    EXPECT_EQ(r.subIndexFirst, 14);
    EXPECT_EQ(r.subIndexSecond, 13);
    EXPECT_EQ(r.tag2First, 16);
    EXPECT_EQ(r.tag2Second, 15);
    EXPECT_EQ(r.kindFirst, 5);
    EXPECT_EQ(r.kindSecond, 2);
    EXPECT_EQ(r.flag, 1);
    r.Flip();
    EXPECT_TRUE(BytesEqual(r, before));
}

TEST(ContactPoint, LanePreservingSetters)
{
    ContactPoint r;
    r.Reset();
    // The word survives a later point, and the point a later word.
    r.SetPointWord(0xFFFFFFFFu);
    // The 123 in lane w must be ignored; the word set before it stays.
    r.SetPoint2({7, 8, 9, 123});
    EXPECT_EQ(W(r.point2), 0xFFFFFFFFu);
    EXPECT_EQ(r.point2.y, 8);
    r.SetPointWord(0x7FC00001u);
    EXPECT_TRUE(LanesEqual(Vector4{r.point2.x, r.point2.y, r.point2.z, 0}, 7, 8, 9, 0));
    EXPECT_EQ(W(r.point2), 0x7FC00001u);
    r.point1.w = 2.5f;
    r.SetPoint1({1, 2, 3, 99});
    EXPECT_TRUE(LanesEqual(r.point1, 1, 2, 3, 2.5f));
    r.SetNormal({0, 0, 1, -4});
    EXPECT_TRUE(LanesEqual(r.normal, 0, 0, 1, -4));

    EXPECT_EQ(r.SetTag1First(1), 1);
    EXPECT_EQ(r.SetTag1Second(2), 2);
    // The setter returns the unsigned value, 32768, while the getter further down reads the same
    // bits as −32768.
    EXPECT_EQ(r.SetSubIndexFirst(0x8000), 0x8000);
    EXPECT_EQ(r.SetSubIndexSecond(0x7FFF), 0x7FFF);
    EXPECT_EQ(r.SetTag2First(5), 5);
    EXPECT_EQ(r.SetTag2Second(6), 6);
    EXPECT_EQ(r.SetKindFirst(3), 3);
    EXPECT_EQ(r.SetKindSecond(4), 4);
    EXPECT_EQ(r.SetFlag(1), 1);
    EXPECT_EQ(r.GetSubIndexFirst(), -32768);
    EXPECT_EQ(r.GetSubIndexSecond(), 32767);
    EXPECT_EQ(r.GetKindFirst(), 3);
    EXPECT_EQ(r.GetKindSecond(), 4);
    // Spot checks of the layout: the low byte of tag1First, tag2Second, kindSecond and flag.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(bytes[48], 1);
    EXPECT_EQ(bytes[58], 6);
    EXPECT_EQ(bytes[61], 4);
    EXPECT_EQ(bytes[63], 1);
}

TEST(ContactPoint, CopyFromTakesAllSixtyFourBytes)
{
    const ContactPoint source = DistinctRecord();
    ContactPoint r;
    r.Reset();
    EXPECT_EQ(r.CopyFrom(source), &source);
    EXPECT_TRUE(BytesEqual(r, source));
}
} // namespace
