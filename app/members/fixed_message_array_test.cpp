/*
 * Checks how the message array shifts, copies and refuses records at capacities 3 and 2. Messages
 * with known text and a number go in through InsertAt or Append, and the tests read them back
 * through At or, past the count, through the public records. Because a message's strings point to
 * buffers inside the same record, the moving test also compares those pointers after the shifts.
 */
#include "app/members/fixed_message_array.h"

#include <gtest/gtest.h>

namespace
{
void Fill(UIMessage& message, const char16_t* text, uint32_t field)
{
    message.text.Assign(text);
    message.subText1.Assign(u"sub");
    message.fields[0] = field;
}

// Every string must still point into its own record after a move.
template <uint32_t N> void ExpectOwnBuffers(FixedMessageArray<N>& array)
{
    // Walks the whole storage, not just the records below the count, since a vacated record must
    // be usable again.
    for (UIMessage& m : array.records)
    {
        EXPECT_EQ(m.text.GetText(), m.textBuffer);
        EXPECT_EQ(m.subText1.GetText(), m.subText1Buffer);
        EXPECT_EQ(m.subText2.GetText(), m.subText2Buffer);
    }
}

// One static record is refilled by each call, so its contents hold until the next call. InsertAt
// copies it, which makes that enough.
UIMessage& Source(const char16_t* text, uint32_t field)
{
    static UIMessage message;
    Fill(message, text, field);
    return message;
}
} // namespace

TEST(FixedMessageArray, InsertMovesUpAndEraseMovesDown)
{
    FixedMessageArray<3> array;
    EXPECT_EQ(array.Capacity(), 3u);
    ASSERT_NE(array.InsertAt(0, &Source(u"b", 2)), nullptr);
    ASSERT_NE(array.InsertAt(0, &Source(u"a", 1)), nullptr);
    ASSERT_NE(array.InsertAt(2, &Source(u"c", 3)), nullptr); // at the count: appends
    EXPECT_EQ(array.Count(), 3u);
    EXPECT_TRUE(array.At(0)->text.Equals(u"a"));
    EXPECT_TRUE(array.At(1)->text.Equals(u"b"));
    EXPECT_TRUE(array.At(2)->text.Equals(u"c"));
    EXPECT_EQ(array.At(2)->fields[0], 3u);
    ExpectOwnBuffers(array);

    EXPECT_EQ(array.EraseAt(0), -1);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_TRUE(array.At(0)->text.Equals(u"b"));
    EXPECT_TRUE(array.At(1)->text.Equals(u"c"));
    EXPECT_EQ(array.EraseAt(1), 0); // the last: only the count changes
    EXPECT_EQ(array.Count(), 1u);
    EXPECT_TRUE(array.records[1].text.Equals(u"c"));
    ExpectOwnBuffers(array);
}

TEST(FixedMessageArray, FullOrOutOfRangeChangesNothing)
{
    FixedMessageArray<2> array;
    ASSERT_NE(array.Append(), nullptr);
    Fill(array.records[0], u"first", 1);
    EXPECT_EQ(array.InsertAt(3, &Source(u"x", 9)), nullptr); // beyond the count
    ASSERT_NE(array.InsertAt(1, &Source(u"second", 2)), nullptr);
    EXPECT_EQ(array.Append(), nullptr);
    EXPECT_EQ(array.InsertAt(0, &Source(u"third", 3)), nullptr);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_TRUE(array.At(0)->text.Equals(u"first"));
    EXPECT_EQ(array.At(2), nullptr);
    EXPECT_EQ(array.AtConst(1), array.At(1));

    // 5 - 1 = 4 comes back although nothing was removed, so the result alone does not tell a
    // caller whether an erase took place.
    EXPECT_EQ(array.EraseAt(5), 4);
    EXPECT_EQ(array.Count(), 2u);
    array.Clear();
    EXPECT_EQ(array.EraseAt(0), -1);
    EXPECT_EQ(array.Count(), 0u); // never below zero
}

TEST(FixedMessageArray, ClearThenAppendReturnsTheOldFirstRecord)
{
    FixedMessageArray<2> array;
    Fill(*array.Append(), u"kept", 4);
    array.ClearAll();
    EXPECT_EQ(array.Count(), 0u);
    EXPECT_EQ(array.At(0), nullptr);
    UIMessage* again = array.Append();
    // Clearing resets the count and leaves the contents, so whoever appends must fill in the
    // fields it relies on.
    ASSERT_EQ(again, &array.records[0]);
    EXPECT_TRUE(again->text.Equals(u"kept"));
    EXPECT_EQ(again->fields[0], 4u);
}
