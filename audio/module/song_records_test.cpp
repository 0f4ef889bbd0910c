/*
 * Takes one request record and one state record by hand through a song change: reset, request,
 * acknowledgement, then the state steps. The blocks of the first test share both records and build
 * on each other, so their order matters: the request one block leaves pending is what makes the
 * next one be refused. The second test covers copies of the state record.
 */
#include "audio/module/song_records.h"

#include <gtest/gtest.h>

namespace song_records_test
{
TEST(SongRecords, RequestAcknowledgeAndSteps)
{
    SongRequestRecord r;
    r.values[0] = 5.0f;
    r.untouched = 9;
    r.requestFlag = 1;
    EXPECT_TRUE(r.Reset());
    EXPECT_EQ(r.values[0], 1.0f);
    EXPECT_EQ(r.values[1], 1.0f);
    EXPECT_EQ(r.untouched, 9);
    EXPECT_EQ(r.requestFlag, 0);

    SongStateRecord s;
    s.word = 5;
    s.w[4] = 6;
    s.changed = 1;
    s.Init();
    EXPECT_EQ(s.word, 0u);
    EXPECT_EQ(s.w[4], 0u);
    EXPECT_EQ(s.changed, 0);
    EXPECT_EQ(s.state, 1u);
    EXPECT_EQ(s.texts[2].capacity, 64u);
    EXPECT_EQ(s.texts[2].text, s.texts[2].buffer);
    s.state = 0;
    s.currentIndex = 0;
    r.requestFlag = 1;
    r.Request(s);
    EXPECT_EQ(r.state, 0u) << "index unchanged";
    s.currentIndex = 3;
    s.state = 4;
    r.Request(s);
    EXPECT_EQ(r.state, 0u) << "state record busy";
    s.state = 0;
    r.Request(s);
    EXPECT_EQ(r.state, 2u);
    EXPECT_EQ(r.requestedIndex, 3);
    EXPECT_EQ(r.requestFlag, 0);
    // Song 4 differs from the requested 3, but the request's state is still 2 from the call
    // before, so this call leaves both its index and its flag as they were.
    s.currentIndex = 4;
    r.requestFlag = 1;
    r.Request(s);
    EXPECT_EQ(r.requestedIndex, 3) << "a change is already pending";
    EXPECT_EQ(r.requestFlag, 1);

    s.furtherFlag = 1;
    r.acknowledged = 1;
    r.Acknowledge(s);
    EXPECT_EQ(s.changed, 0) << "nothing pending";
    EXPECT_EQ(r.acknowledged, 0);
    r.pendingAcknowledgement = 1;
    r.Acknowledge(s);
    EXPECT_EQ(s.changed, 1);
    EXPECT_EQ(s.furtherFlag, 0);
    EXPECT_EQ(r.pendingAcknowledgement, 0);

    // From state 0 with the changed flag: 6, even with a change in the words.
    s.state = 0;
    s.w[0] = 1;
    s.Step();
    EXPECT_EQ(s.state, 6u);
    EXPECT_EQ(s.changed, 0);
    // The state after one step with the changed flag clear: 3 goes to 4, 4 to 5, 6 to 8 back to 0,
    // while 2 and 5 stay. Entry 0 is not used, because from 0 the loop makes w[2] and w[4] differ
    // (1 and 2), which leads to 1.
    const uint32_t next[9] = {0, 2, 2, 4, 5, 5, 0, 0, 0};
    for (uint32_t from = 0; from < 9; ++from)
    {
        s.state = from;
        s.w[0] = s.w[3] = 0;
        s.w[2] = 1;
        s.w[4] = from == 0 ? 2 : 1;
        s.Step();
        EXPECT_EQ(s.state, from == 0 ? 1u : next[from]) << from;
    }
    s.state = 0;
    s.w[2] = s.w[4];
    s.Step();
    EXPECT_EQ(s.state, 0u) << "no change stays";
}

TEST(SongRecords, ACopyKeepsItsOwnTexts)
{
    SongStateRecord a;
    a.texts[1].buffer[0] = u'x';
    a.currentIndex = 7;
    SongStateRecord b(a);
    EXPECT_EQ(b.texts[1].text, b.texts[1].buffer);
    EXPECT_EQ(b.texts[1].text[0], u'x');
    EXPECT_EQ(b.currentIndex, 7);
    SongStateRecord c;
    c = b;
    // Written after the copy, so a text of c that pointed into b would now read y.
    b.texts[1].buffer[0] = u'y';
    EXPECT_EQ(c.texts[1].text, c.texts[1].buffer);
    EXPECT_EQ(c.texts[1].text[0], u'x');
}
} // namespace song_records_test
