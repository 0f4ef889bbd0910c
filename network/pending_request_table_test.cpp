#include "network/pending_request_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct Record
{
    std::vector<uint32_t> words;
};

std::vector<Record> Records(const ModuleCommandBuffer& buffer)
{
    std::vector<Record> out;
    for (int32_t i = 0; i < buffer.GetCount(); ++i)
    {
        const RecordEntry& e = buffer.GetEntry(i);
        Record r;
        r.words.resize(e.size / 4);
        std::memcpy(r.words.data(), e.data, r.words.size() * 4);
        out.push_back(r);
    }
    return out;
}

void ExpectRecords(const ModuleCommandBuffer& buffer, const std::vector<std::vector<uint32_t>>& expected)
{
    const std::vector<Record> got = Records(buffer);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].words, expected[i]) << "record " << i;
}

constexpr uint32_t kMinus1 = 0xFFFFFFFFu;
} // namespace

TEST(PendingRequestTable, SlotZeroIsTakenFirstAndAFreedSlotIsTakenNext)
{
    PendingRequestTable t;
    EXPECT_EQ(t.GetFreeCount(), 10u);
    ASSERT_TRUE(t.Acquire(36, 100));
    ASSERT_TRUE(t.Acquire(37, 101));
    ASSERT_TRUE(t.Acquire(36, 102));
    EXPECT_EQ(t.GetInUseMask(), 0x7u);
    EXPECT_EQ(t.GetSlot(0).requestId, 100u);
    EXPECT_EQ(t.GetSlot(1).kind, 37u);
    EXPECT_EQ(t.GetSlot(2).requestId, 102u);
    // Freeing slot 1 makes it the next one taken.
    const uint32_t done[3] = {101, 0, kMinus1};
    t.CompleteWithResult12(done, "done");
    EXPECT_EQ(t.GetInUseMask(), 0x5u);
    ASSERT_TRUE(t.Acquire(38, 103));
    EXPECT_EQ(t.GetSlot(1).requestId, 103u);
    EXPECT_EQ(t.GetSlot(1).kind, 38u);
    ASSERT_TRUE(t.Acquire(38, 104));
    EXPECT_EQ(t.GetSlot(3).requestId, 104u);
    EXPECT_EQ(t.GetInUseMask(), 0xFu);
}

TEST(PendingRequestTable, TheEleventhRequestIsAnsweredWithSeven)
{
    PendingRequestTable t;
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(t.Acquire(59, 500 + i));
    EXPECT_EQ(t.GetInUseMask(), 0x3FFu);
    EXPECT_FALSE(t.Acquire(59, 777));
    ExpectRecords(t.GetResults(), {{777, 7, kMinus1}});
    EXPECT_EQ(t.GetInUseMask(), 0x3FFu) << "no slot was taken";
}

TEST(PendingRequestTable, CompleteEndsEverySlotOfTheKindInSlotOrderAndCompleteAllTheRest)
{
    PendingRequestTable t;
    ASSERT_TRUE(t.Acquire(22, 9));
    ASSERT_TRUE(t.Acquire(21, 8));
    ASSERT_TRUE(t.Acquire(22, 7));
    ASSERT_TRUE(t.Acquire(25, 6));
    t.Complete(22, 3, "timed out", 41);
    ExpectRecords(t.GetResults(), {{9, 3, 41}, {7, 3, 41}});
    EXPECT_EQ(t.GetInUseMask(), 0xAu);
    t.Complete(22, 0, "", -1);
    EXPECT_EQ(t.GetResults().GetCount(), 2) << "nothing of that kind is left";

    t.GetResults().list.Reset();
    t.CompleteAll(2, kMinus1);
    ExpectRecords(t.GetResults(), {{8, 2, kMinus1}, {6, 2, kMinus1}});
    EXPECT_EQ(t.GetInUseMask(), 0u);
    EXPECT_EQ(t.GetFreeCount(), 10u);
}

TEST(PendingRequestTable, EventsCarryEachSlotsIdAndKeepTheSlots)
{
    PendingRequestTable t;
    ASSERT_TRUE(t.Acquire(53, 40));
    ASSERT_TRUE(t.Acquire(54, 41));
    ASSERT_TRUE(t.Acquire(53, 42));
    uint32_t record[18] = {};
    for (uint32_t i = 1; i < 18; ++i)
        record[i] = 0x100 + i;
    t.PostEvent72(53, record);
    const std::vector<Record> events = Records(t.GetEvents());
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_EQ(events[i].words.size(), 18u);
        EXPECT_EQ(events[i].words[0], i == 0 ? 40u : 42u);
        EXPECT_EQ(events[i].words[1], 0x101u);
        EXPECT_EQ(events[i].words[17], 0x111u);
    }
    EXPECT_EQ(t.GetInUseMask(), 0x7u) << "an event does not complete a request";
    EXPECT_EQ(t.GetResults().GetCount(), 0);
}

TEST(PendingRequestTable, ResultsOfTwentyAndTwentyFourBytesAndReleaseByResult)
{
    PendingRequestTable t;
    ASSERT_TRUE(t.Acquire(60, 1));
    ASSERT_TRUE(t.Acquire(61, 2));
    ASSERT_TRUE(t.Acquire(62, 3));
    const uint32_t twenty[5] = {1, 0, 5, 0xAA, 0xBB};
    const uint32_t twentyFour[6] = {2, 50, kMinus1, 0xCC, 0xDD, 0xEE};
    t.CompleteWithResult20(twenty, "");
    t.CompleteWithResult24(twentyFour, "");
    ExpectRecords(t.GetResults(), {{1, 0, 5, 0xAA, 0xBB}, {2, 50, kMinus1, 0xCC, 0xDD, 0xEE}});
    EXPECT_EQ(t.GetInUseMask(), 0x4u);
    // A record written by the service itself only frees its slots.
    const uint32_t own[3] = {3, 0, 0};
    t.ReleaseByResult(own, "");
    EXPECT_EQ(t.GetInUseMask(), 0u);
    EXPECT_EQ(t.GetResults().GetCount(), 2);
    t.Reset();
    EXPECT_EQ(t.GetResults().GetCount(), 0);
    EXPECT_EQ(t.GetFreeCount(), 10u);
}

// A result the service's buffer has no room for waits for the next move instead of being lost,
// and what the module's list cannot take stays in the service for the next frame.
TEST(PendingRequestTable, NoResultIsLostToAFullBufferOrAFullModuleList)
{
    PendingRequestTable t;
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(t.Acquire(56, 10 + i));
    t.CompleteAll(1, kMinus1); // ten records fill the buffer
    EXPECT_EQ(t.GetResults().GetCount(), 10);
    // Two more requests and their refusals: the buffer is full, so they wait.
    for (uint32_t i = 0; i < 12; ++i)
        t.Acquire(57, 30 + i);
    EXPECT_EQ(t.GetResults().GetCount(), 10);
    EXPECT_EQ(t.GetWaitingCount(), 2u);

    // A module list with room for four only.
    ModuleCommandBufferStorage<4, 2048> results;
    ModuleCommandBufferStorage<16, 2048> events;
    t.MoveInto(results, events);
    ExpectRecords(results, {{10, 1, kMinus1}, {11, 1, kMinus1}, {12, 1, kMinus1}, {13, 1, kMinus1}});
    EXPECT_EQ(t.GetResults().GetCount(), 8) << "six kept, then the two that waited";
    EXPECT_EQ(t.GetWaitingCount(), 0u);
    std::vector<uint32_t> ids;
    for (int frame = 0; frame < 3; ++frame)
    {
        results.list.Reset();
        t.MoveInto(results, events);
        for (const Record& r : Records(results))
            ids.push_back(r.words[0]);
    }
    // 14 to 19 from the first fill, then the waiting refusals of requests 40 and 41 (slots were
    // taken by 30 to 39).
    EXPECT_EQ(ids, (std::vector<uint32_t>{14, 15, 16, 17, 18, 19, 40, 41}));
    EXPECT_EQ(t.GetResults().GetCount(), 0);
}

// The waiting results are bounded: past their room a result is dropped rather than written
// beyond it.
TEST(PendingRequestTable, TheWaitingResultsStopAtTheirRoom)
{
    PendingRequestTable t;
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(t.Acquire(56, i));
    t.CompleteAll(1, -1); // the result buffer is full
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(t.Acquire(57, 100 + i));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_FALSE(t.Acquire(57, 200 + i));
    EXPECT_EQ(t.GetWaitingCount(), 32u);
    EXPECT_EQ(t.GetResults().GetCount(), 10);
    EXPECT_EQ(t.GetInUseMask(), 0x3FFu);
}

// A request's result never goes before its events: with events waiting for room, its result
// waits behind them (and the results after it keep their order), then goes with the last of them.
TEST(PendingRequestTable, AResultWaitsForTheEventsOfItsRequest)
{
    PendingRequestTable t;
    t.SetEventRoom(8, 512);
    ASSERT_TRUE(t.Acquire(51, 5));
    ASSERT_TRUE(t.Acquire(49, 6));
    ASSERT_TRUE(t.Acquire(52, 7));
    // Request 7 ends before any event waits: its result is written at once.
    const uint32_t purged[3] = {7, 0, 0};
    t.CompleteWithResult12(purged, nullptr);
    for (uint32_t i = 0; i < 11; ++i)
    {
        const uint32_t event[4] = {5, 100 + i, 0, 0};
        t.AppendEvent(event, sizeof event);
    }
    const uint32_t fetched[4] = {5, 0, kMinus1, 1};
    t.CompleteWithResult16(fetched, nullptr);
    t.Complete(49, 0, nullptr, -1);
    EXPECT_EQ(t.GetWaitingCount(), 2u);
    EXPECT_EQ(t.GetFreeCount(), 10u);

    ModuleCommandBufferStorage<16, 2048> results;
    ModuleCommandBufferStorage<16, 2048> events;
    t.MoveInto(results, events);
    ExpectRecords(results, {{7, 0, 0}});
    EXPECT_EQ(Records(events).size(), 8u);
    results.list.Reset();
    events.list.Reset();
    t.MoveInto(results, events);
    ExpectRecords(events, {{5, 108, 0, 0}, {5, 109, 0, 0}, {5, 110, 0, 0}});
    ExpectRecords(results, {{5, 0, kMinus1, 1}, {6, 0, kMinus1}});
    EXPECT_EQ(t.GetWaitingCount(), 0u);
}
