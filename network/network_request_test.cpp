/*
 * Checks a NetworkRequest handle from its id to its end: how its fields are cleared, how ids are
 * handed out, and how Start, Update and Cancel work with the network module's buffers. The fixture
 * tests publish a network, start or cancel through it, and look at net.input directly. Replies are
 * posted through OnlineStateSeam, and the handle sees them only when Update is called. The id
 * counter is shared by all handles, so tests that move it set it back to 1.
 */
#include "network/network_request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"

namespace
{
void Ignore(const void*, void*) {}

// Gives the fields values that differ from their cleared ones, so a field that a clearing method
// misses shows up. Bytes 0 and 23 mark both ends of the six result words read in the update test.
NetworkRequest Busy()
{
    NetworkRequest r;
    r.result[0] = 1;
    r.result[23] = 2;
    r.state = 1;
    r.error = 5;
    r.requestId = 42;
    r.extra = 7;
    r.callback = Ignore;
    r.context = &r;
    return r;
}

// Leaves requestId out, because the clearing methods differ there: Clear and Init keep it, while
// Reset sets 0x7fffffff. The cleared value of extra is -1, not 0.
void ExpectCleared(const NetworkRequest& r)
{
    for (uint8_t b : r.result)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(r.state, 0u);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.extra, -1);
    EXPECT_EQ(r.callback, nullptr);
    EXPECT_EQ(r.context, nullptr);
}

// A request message of some kind with a payload word, as game code builds one.
struct RequestTestMessage
{
    uint32_t kind;
    uint32_t zero;
    uint32_t requestId;
    uint32_t payload;
};

class NetworkRequests : public ::testing::Test
{
protected:
    // The counter is static and would otherwise carry this test's ids into the next one.
    void TearDown() override { NetworkRequest::SetNextId(1); }

    online_test::PublishedNetwork net;
};
} // namespace

TEST(NetworkRequest, ClearAndInitKeepTheRequestIdResetDropsIt)
{
    NetworkRequest r = Busy();
    r.Clear();
    ExpectCleared(r);
    EXPECT_EQ(r.requestId, 42u);

    r = Busy();
    EXPECT_EQ(r.Init(), 0);
    ExpectCleared(r);
    EXPECT_EQ(r.requestId, 42u);

    r = Busy();
    r.Reset();
    ExpectCleared(r);
    EXPECT_EQ(r.requestId, 0x7fffffffu);
}

TEST(NetworkRequestIds, NextIdStoresTheCounterAndStepsOverTheIdleId)
{
    struct Case
    {
        uint32_t counter;
        uint32_t id;
        uint32_t advanced;
    };
    // Each row gives the counter before the call, the id the handle takes and the counter
    // afterwards. From 0x7FFFFFFE the counter moves on by two, because 0x7FFFFFFF marks an idle
    // handle.
    const Case cases[] = {
        {0x7FFFFFFDu, 0x7FFFFFFDu, 0x7FFFFFFEu},
        {0x7FFFFFFEu, 0x7FFFFFFEu, 0x80000000u}, // 0x7FFFFFFF is never handed out
        {0x80000000u, 0x80000000u, 0x80000001u},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0u}, // wraps like any unsigned word
        {0u, 0u, 1u},
    };
    for (const Case& c : cases)
    {
        NetworkRequest::SetNextId(c.counter);
        NetworkRequest r;
        // NextId returns the advanced counter; the id taken is found in requestId.
        EXPECT_EQ(r.NextId(), c.advanced) << std::hex << c.counter;
        EXPECT_EQ(r.requestId, c.id);
        EXPECT_EQ(NetworkRequest::PeekNextId(), c.advanced);
    }
    // Two handles in a row take consecutive ids across the gap.
    NetworkRequest::SetNextId(0x7FFFFFFEu);
    NetworkRequest a, b;
    a.NextId();
    b.NextId();
    EXPECT_EQ(a.requestId, 0x7FFFFFFEu);
    EXPECT_EQ(b.requestId, 0x80000000u);
    // This test has no fixture to put the counter back.
    NetworkRequest::SetNextId(1);
}

TEST_F(NetworkRequests, StartCopiesTheMessageTaggedByKindAndAFullBufferEndsTheRequestAtOnce)
{
    NetworkRequest requests[17];
    for (uint32_t i = 0; i < 16; ++i)
    {
        RequestTestMessage m{30u + i, 0, 0, 0xA0u + i};
        requests[i].NextId();
        // The id exists only after NextId, so it is written into the message between that call and
        // Start.
        m.requestId = requests[i].requestId;
        ASSERT_TRUE(requests[i].Start(&m, sizeof m, Ignore, &m)) << i;
        EXPECT_EQ(requests[i].state, 1u);
        EXPECT_EQ(requests[i].callback, Ignore);
    }
    EXPECT_EQ(net.input.flags & NetworkModuleInput::kPosting, 0) << "the busy bit is cleared after the write";
    ASSERT_EQ(net.input.requests.GetCount(), 16);
    for (int32_t i = 0; i < 16; ++i)
    {
        // The tag is the message's first word, its kind.
        EXPECT_EQ(net.input.requests.GetTag(i), 30u + uint32_t(i));
        RequestTestMessage copy{};
        std::memcpy(&copy, net.input.requests.GetEntry(i).data, sizeof copy);
        EXPECT_EQ(copy.payload, 0xA0u + uint32_t(i));
        EXPECT_EQ(copy.requestId, requests[i].requestId);
    }
    // The seventeenth of the frame is done at once: state 2, code 7, extra -1.
    RequestTestMessage m{40, 0, 0, 1};
    // Preset to a different value, so the -1 below must come from the failed Start.
    requests[16].extra = 99;
    EXPECT_FALSE(requests[16].Start(&m, sizeof m, nullptr, nullptr));
    EXPECT_EQ(requests[16].state, 2u);
    EXPECT_EQ(requests[16].error, 7u);
    EXPECT_EQ(requests[16].extra, -1);
}

TEST_F(NetworkRequests, TheByteLimitAndAShortMessageEndTheRequestToo)
{
    // 10,240 bytes on the 32-bit layout, scaled for the wider records here: two of these fit, a
    // third does not.
    static uint8_t big[7000] = {};
    const uint32_t kind = 31;
    // Only the kind is filled in; the rest of the message, its id included, stays zero.
    std::memcpy(big, &kind, 4);
    NetworkRequest first, second, third, shortOne;
    // Two messages take 14,000 bytes; a third would make 21,000. Just two entries are held by
    // then, so it is the byte limit and not the count of 16 that refuses it.
    ASSERT_TRUE(first.Start(big, sizeof big, nullptr, nullptr));
    ASSERT_TRUE(second.Start(big, sizeof big, nullptr, nullptr));
    EXPECT_FALSE(third.Start(big, sizeof big, nullptr, nullptr));
    EXPECT_EQ(third.state, 2u);
    EXPECT_EQ(third.error, 7u);
    EXPECT_EQ(net.input.requests.GetCount(), 2);
    const uint32_t head[2] = {1, 0};
    EXPECT_FALSE(shortOne.Start(head, sizeof head, nullptr, nullptr)) << "shorter than kind, word and id";
    EXPECT_EQ(shortOne.error, 7u);
}

TEST_F(NetworkRequests, UpdateTakesTheLastMatchingResultAndEveryEventOfItsId)
{
    struct Seen
    {
        uint32_t payloads[4] = {};
        uint32_t count = 0;
    } seen;
    NetworkRequest r;
    r.requestId = 0x80000005u;
    RequestTestMessage m{56, 0, r.requestId, 0};
    ASSERT_TRUE(r.Start(
        &m, sizeof m,
        [](const void* event, void* context) {
            auto* s = static_cast<Seen*>(context);
            // The payload is the event's second word. The remainder keeps the write inside the
            // four slots if more events arrive than expected.
            std::memcpy(&s->payloads[s->count++ % 4], static_cast<const uint8_t*>(event) + 4, 4);
        },
        &seen));
    const uint32_t own1[2] = {0, 0x111}, other[2] = {0, 0x222}, own2[2] = {0, 0x333};
    ASSERT_TRUE(OnlineStateSeam::PostEvent(net.module, r.requestId, own1, sizeof own1));
    // An event for another id, which must not reach the callback.
    ASSERT_TRUE(OnlineStateSeam::PostEvent(net.module, 77, other, sizeof other));
    ASSERT_TRUE(OnlineStateSeam::PostEvent(net.module, r.requestId, own2, sizeof own2));
    r.Update();
    EXPECT_EQ(seen.count, 2u);
    EXPECT_EQ(seen.payloads[0], 0x111u);
    EXPECT_EQ(seen.payloads[1], 0x333u);
    EXPECT_EQ(r.state, 1u) << "events do not end a request";

    // Two results of its id: the last one wins, record, code and extra alike.
    const uint32_t first[5] = {0, 0, 0, 0xAAAA, 0xBBBB};
    const uint32_t last[6] = {0, 0, 0, 0x1234, 0x5678, 0x9ABC};
    ASSERT_TRUE(OnlineStateSeam::PostResult(net.module, r.requestId, 3, first, sizeof first, 11));
    // A result for another id stands between the two, so the match has to go by id and not by
    // position.
    ASSERT_TRUE(OnlineStateSeam::PostResult(net.module, 12345, 9, nullptr, 0, 4));
    ASSERT_TRUE(OnlineStateSeam::PostResult(net.module, r.requestId, 43, last, sizeof last, -7));
    r.Update();
    EXPECT_EQ(r.state, 2u);
    EXPECT_EQ(r.error, 43u);
    EXPECT_EQ(r.extra, -7);
    uint32_t words[6];
    std::memcpy(words, r.result, sizeof words);
    // The first three words end up as request id, code and extra, where -7 reads as 0xFFFFFFF9.
    // The posted record held zeros there; its words from the fourth on arrive unchanged.
    const uint32_t expected[6] = {0x80000005u, 43, 0xFFFFFFF9u, 0x1234, 0x5678, 0x9ABC};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    // Update leaves the events in the module's buffer, so the second call delivers the same two
    // again: 2 + 2 = 4.
    EXPECT_EQ(seen.count, 4u) << "this frame's events went to the callback again";
}

TEST_F(NetworkRequests, AnIdleHandleMatchesNothing)
{
    NetworkRequest idle;
    idle.Reset();
    idle.state = 1; // even when it is looked at as if pending
    // The result is posted under the very id the idle handle holds, so comparing ids alone would
    // end the request.
    ASSERT_TRUE(OnlineStateSeam::PostResult(net.module, 0x7fffffff, 0));
    idle.Update();
    EXPECT_EQ(idle.state, 1u);
    EXPECT_EQ(idle.error, 0u);
}

TEST_F(NetworkRequests, TheSixthCancelOfAFrameIsDropped)
{
    NetworkRequest r;
    for (uint32_t id = 1; id <= 6; ++id)
    {
        r.requestId = id * 100;
        r.state = 1;
        r.Cancel();
        EXPECT_EQ(r.state, 1u) << "a cancel does not change the handle";
    }
    // Ids 100 to 500 fill the five places, and 600 is dropped without any sign on the handle.
    ASSERT_EQ(net.input.cancelCount, 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(net.input.cancelIds[i], (i + 1) * 100);
    EXPECT_EQ(net.input.flags & NetworkModuleInput::kPosting, 0);
}
