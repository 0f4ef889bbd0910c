/*
 * Tests an ordered array of messages with a fixed number of slots, whose insertions and removals
 * copy records between neighbouring slots. The helpers fill a message, check that its strings
 * point at their own buffers, and lend one shared message as an insertion source. The tests build
 * small arrays, shift records up and down, and then read the slots both through the checked
 * accessor and directly through the records, since a record past the count can keep its content.
 */
#include "ui/managers/feedback_message_queue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void Fill(UIMessage& message, const char16_t* text, uint32_t field)
{
    message.Text.Assign(text);
    message.SubText1.Assign(u"sub");
    message.definitionId = field;
}

// Every string must still point into its own record after a move.
template <uint32_t N> void ExpectOwnBuffers(FixedMessageArray<N>& array)
{
    // Walks all N slots rather than the first Count(), because slots past the count are handed out
    // again by PushBack and their strings must be usable too.
    for (UIMessage& m : array.records)
    {
        EXPECT_EQ(m.Text.GetText(), m.textBuffer);
        EXPECT_EQ(m.SubText1.GetText(), m.subText1Buffer);
        EXPECT_EQ(m.SubText2.GetText(), m.subText2Buffer);
    }
}

UIMessage& Source(const char16_t* text, uint32_t field)
{
    // One static object serves all calls, so a later call overwrites the text and id of an earlier
    // one. The expectations hold only if InsertAt copies the message before it returns.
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
    EXPECT_TRUE(array.At(0)->Text.Equals(u"a"));
    EXPECT_TRUE(array.At(1)->Text.Equals(u"b"));
    EXPECT_TRUE(array.At(2)->Text.Equals(u"c"));
    EXPECT_EQ(array.At(2)->definitionId, 3u);
    ExpectOwnBuffers(array);

    // The expected results in these tests are the index minus one: 0 gives -1, 1 gives 0 and the
    // rejected index 5 gives 4. A negative result is therefore no sign of failure.
    EXPECT_EQ(array.RemoveAt(0), -1);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_TRUE(array.At(0)->Text.Equals(u"b"));
    EXPECT_TRUE(array.At(1)->Text.Equals(u"c"));
    EXPECT_EQ(array.RemoveAt(1), 0); // the last: only the count changes
    EXPECT_EQ(array.Count(), 1u);
    EXPECT_TRUE(array.records[1].Text.Equals(u"c"));
    ExpectOwnBuffers(array);
}

TEST(FixedMessageArray, FullOrOutOfRangeChangesNothing)
{
    FixedMessageArray<2> array;
    ASSERT_NE(array.PushBack(), nullptr);
    Fill(array.records[0], u"first", 1);
    EXPECT_EQ(array.InsertAt(3, &Source(u"x", 9)), nullptr); // beyond the count
    ASSERT_NE(array.InsertAt(1, &Source(u"second", 2)), nullptr);
    EXPECT_EQ(array.PushBack(), nullptr);
    EXPECT_EQ(array.InsertAt(0, &Source(u"third", 3)), nullptr);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_TRUE(array.At(0)->Text.Equals(u"first"));
    // Index 2 equals both the count and the capacity here, so the accessor has to answer null
    // instead of the address behind the last slot.
    EXPECT_EQ(array.At(2), nullptr);
    EXPECT_EQ(static_cast<const FixedMessageArray<2>&>(array).At(1), array.At(1));

    EXPECT_EQ(array.RemoveAt(5), 4);
    EXPECT_EQ(array.Count(), 2u);
    array.Reset();
    EXPECT_EQ(array.RemoveAt(0), -1);
    EXPECT_EQ(array.Count(), 0u); // never below zero
}

TEST(FixedMessageArray, ClearThenAppendReturnsTheOldFirstRecord)
{
    FixedMessageArray<2> array;
    Fill(*array.PushBack(), u"kept", 4);
    array.ClearAll();
    EXPECT_EQ(array.Count(), 0u);
    EXPECT_EQ(array.At(0), nullptr);
    // PushBack hands out the slot as it was left, without blanking it, so a caller that appends
    // has to set the fields it relies on.
    UIMessage* again = array.PushBack();
    ASSERT_EQ(again, &array.records[0]);
    EXPECT_TRUE(again->Text.Equals(u"kept"));
    EXPECT_EQ(again->definitionId, 4u);
}

TEST(FixedMessageArray, MovesCarryEveryFieldOfTheMessage)
{
    UIMessage m;
    m.Text.Assign(u"main");
    m.SubText1.Assign(u"first");
    m.SubText2.Assign(u"second");
    m.definition.offset = 0x40;
    m.group = 299332;
    // Needs 33 bits, as audioEvent below needs 40, so a copy that went through a 32-bit value
    // would show.
    m.remainingTime = 0x123456789ull;
    m.handle = 77;
    m.held = 1;
    const int32_t sounds[4] = {11, 12, 13, 14};
    std::memcpy(m.soundHandles, sounds, sizeof sounds);
    m.rumbleHandle = 15;
    m.audioEvent = 0xABCDEF0123ull;
    m.worldSwitch = {21, 22, 1};
    m.worldSwitchCount = 1;
    m.videoStarted = 1;
    m.definitionId = 204330;
    m.savedScreen = 9;
    m.Colour = 4;
    m.context.signedValue = 3;
    m.context.slots[7] = 70;
    m.context.flag = 0;
    m.senderHash = 0xDEADBEEF;
    m.IsTimed = 1;
    m.finished = 1;
    m.started = 1;
    m.waitsForVideo = 1;

    FixedMessageArray<7> array;
    UIMessage filler;
    ASSERT_NE(array.InsertAt(0, &filler), nullptr);
    ASSERT_NE(array.InsertAt(0, &m), nullptr); // moves the filler up
    // The slots now hold filler, m, filler: the message was copied in at 0 and has moved up to 1.
    // The removal below takes it back to 0, so both directions are covered.
    ASSERT_NE(array.InsertAt(0, &filler), nullptr);
    array.RemoveAt(0); // and the message back down
    const UIMessage& c = *array.At(0);
    EXPECT_TRUE(c.Text.Equals(u"main"));
    EXPECT_TRUE(c.SubText1.Equals(u"first"));
    EXPECT_TRUE(c.SubText2.Equals(u"second"));
    EXPECT_EQ(c.definition.offset, 0x40u);
    EXPECT_EQ(c.group, 299332u);
    EXPECT_EQ(c.remainingTime, 0x123456789ull);
    EXPECT_EQ(c.handle, 77);
    EXPECT_EQ(c.held, 1);
    EXPECT_EQ(std::memcmp(c.soundHandles, sounds, sizeof sounds), 0);
    EXPECT_EQ(c.rumbleHandle, 15);
    EXPECT_EQ(c.audioEvent, 0xABCDEF0123ull);
    EXPECT_EQ(c.worldSwitch.object, 21u);
    EXPECT_EQ(c.worldSwitch.nameHash, 22u);
    EXPECT_EQ(c.worldSwitch.off, 1);
    EXPECT_EQ(c.worldSwitchCount, 1u);
    EXPECT_EQ(c.videoStarted, 1);
    EXPECT_EQ(c.definitionId, 204330u);
    EXPECT_EQ(c.savedScreen, 9);
    EXPECT_EQ(c.Colour, 4);
    EXPECT_EQ(c.context.signedValue, 3);
    EXPECT_EQ(c.context.slots[7], 70u);
    EXPECT_EQ(c.context.flag, 0);
    EXPECT_EQ(c.senderHash, 0xDEADBEEFu);
    EXPECT_EQ(c.IsTimed, 1);
    EXPECT_EQ(c.finished, 1);
    EXPECT_EQ(c.started, 1);
    EXPECT_EQ(c.waitsForVideo, 1);
    EXPECT_EQ(c.Text.GetText(), c.textBuffer);
}

TEST(FixedMessageArray, CapacitiesOfTheThreeClasses)
{
    FixedMessageArray<7> seven;
    FixedMessageArray<3> three;
    FixedMessageArray<2> two;
    EXPECT_EQ(seven.Capacity(), 7u);
    EXPECT_EQ(three.Capacity(), 3u);
    EXPECT_EQ(two.Capacity(), 2u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_NE(seven.PushBack(), nullptr) << i;
    EXPECT_EQ(seven.PushBack(), nullptr);
    EXPECT_TRUE(seven.IsFull());
}
