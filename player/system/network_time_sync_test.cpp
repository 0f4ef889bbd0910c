/*
 * Drives one NetworkTimeSync by hand as client or host, without a second machine. The fixture puts
 * a published network state in place, and each test picks the role through GoOnline, feeds
 * messages in with Receive and reads the outgoing list back with TakeSent. Time is a plain number
 * passed to each call, so round trips and offsets are exact. TakeSent empties the list, so a test
 * has to drain it before it counts the next messages. A last test checks the messages' serialised
 * form apart from the sync.
 */
#include "player/system/network_time_sync.h"

#include "core/time/game_clock.h"
#include "network/network_module.h"
#include "player/system/system_messages.h"
#include "player/system/system_test_support.h"

#include <gtest/gtest.h>

#include <vector>
#include "network/online_state_seam.h"

namespace network_time_sync_test
{
using system_test_support::PublishedSystem;

// The fixture's 1/60 s step in microseconds, 16,666.67, cut to a whole number as HandleReply does.
// It is signed because offsets can be negative.
constexpr int64_t kTick = 16666;

// A flat copy of an outgoing message, which stays valid after the list is emptied. `first` holds
// the client time and `second` the host time; both stay 0 for messages that carry neither.
struct Sent
{
    uint32_t id;
    uint8_t mask;
    uint64_t first;
    uint64_t second;
};

class TimeSyncTest : public ::testing::Test
{
protected:
    PublishedSystem p;
    NetworkTimeSync sync;
    GameClock clock;
    NetworkTimeSync::Network network{&p.networkState, p.input.get()};

    void SetUp() override
    {
        clock.Init(1.0f / 60.0f);
        // Requests and replies are both refused while the clock stands, so tests start with it
        // running.
        clock.running = 1;
    }

    // The messages posted since the last call, then emptied.
    std::vector<Sent> TakeSent()
    {
        std::vector<Sent> out;
        const RecordList& list = p.input->outgoingMessages.list;
        for (int32_t i = 0; i < list.count; ++i)
        {
            auto* m = static_cast<const NetworkMessage*>(list.entries[i].data);
            Sent s{m->GetType(), m->recipientMask, 0, 0};
            // Checked for each message taken, so the tests that use this helper cover the channel
            // too.
            EXPECT_EQ(m->GetChannel(), 1u);
            if (s.id == SystemNetwork::kSyncTime)
                s.first = static_cast<const SyncTimeMessage*>(m)->clientTime;
            if (s.id == SystemNetwork::kSyncTimeReply)
            {
                s.first = static_cast<const SyncTimeReplyMessage*>(m)->clientTime;
                s.second = static_cast<const SyncTimeReplyMessage*>(m)->hostTime;
            }
            out.push_back(s);
        }
        // Without this the next call would return the same messages again.
        p.input->outgoingMessages.list.Reset();
        return out;
    }

    // The message is taken by value, so the caller's copy shows neither the sender nor the
    // `handled` mark. A test that needs the mark, or a false size, calls HandleMessage itself.
    template <class Message> void Receive(Message message, int32_t sender, uint64_t now)
    {
        message.peerSlot = uint32_t(sender);
        sync.HandleMessage(network, message, sizeof message, clock, now);
    }
    SyncTimeReplyMessage Reply(uint64_t clientTime, uint64_t hostTime)
    {
        SyncTimeReplyMessage reply;
        reply.clientTime = clientTime;
        reply.hostTime = hostTime;
        return reply;
    }
    // A client's request at `now` on a frame the sync sends on.
    void Request(uint64_t now)
    {
        // Five is a multiple of kRequestFrames. The count stays at 5 afterwards, so a later Update
        // in the same test is also on a sending frame.
        clock.frameCount = 5;
        sync.Update(network, clock, now);
        const std::vector<Sent> sent = TakeSent();
        // Exactly one message may be waiting, so anything left over from an earlier step fails
        // here. A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].id, SystemNetwork::kSyncTime);
        ASSERT_EQ(sent[0].first, now);
    }
};

TEST_F(TimeSyncTest, AClientAsksTheHostEveryFifthRunningFrame)
{
    p.GoOnline({0, 3}, 3, 0);
    sync.Start();
    // Frame 10 appears twice to show that the running flag alone stops a request. Frame 0 sends
    // because it is a multiple of five.
    const struct
    {
        uint32_t frame;
        uint8_t running;
        size_t sent;
    } frames[] = {{1, 1, 0}, {4, 1, 0}, {5, 1, 1}, {10, 1, 1}, {10, 0, 0}, {11, 1, 0}, {0, 1, 1}};
    for (const auto& f : frames)
    {
        clock.frameCount = f.frame;
        clock.running = f.running;
        sync.Update(network, clock, 1000 + f.frame);
        const std::vector<Sent> sent = TakeSent();
        ASSERT_EQ(sent.size(), f.sent) << f.frame;
        if (f.sent == 1)
        {
            EXPECT_EQ(sent[0].id, SystemNetwork::kSyncTime);
            EXPECT_EQ(sent[0].mask, 1u << 3) << "the host only";
            EXPECT_EQ(sent[0].first, 1000u + f.frame);
        }
    }
    // An unknown host gets nothing.
    p.network->GetPlayerSlots().hostPlayerIndex = -1;
    // PlayerBit turns the index -1 into an empty mask, and SendRequest leaves before it records a
    // pending time.
    clock.frameCount = 5;
    sync.Update(network, clock, 5);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(TimeSyncTest, TheBestReplySetsAnOffsetOfWholeTicks)
{
    p.GoOnline({0, 1}, 1, 0);
    sync.Start();
    // Round trip 4,000 µs, host 123,456 µs behind: ((1,004,000 - 2,000 - 878,544 + 8,333) / 16,666 - 1) x 16,666.
    Request(1000000);
    // The sum in the comment above is 131,789, which holds 7 whole ticks; one less gives the
    // expected 6.
    Receive(Reply(1000000, 878544), 1, 1004000);
    EXPECT_EQ(sync.bestRoundTrip, 4000);
    EXPECT_EQ(sync.offset, 6 * kTick);
    EXPECT_EQ(sync.offset % kTick, 0);
    EXPECT_EQ(sync.sampleCount, 1u);

    // A slower reply counts but keeps the estimate.
    Request(2000000);
    // Its round trip is 90,000. Had it been used, this host time would have given 122 ticks, so a
    // wrong choice could not go unnoticed.
    Receive(Reply(2000000, 1000), 1, 2090000);
    EXPECT_EQ(sync.offset, 6 * kTick);
    EXPECT_EQ(sync.bestRoundTrip, 4000);
    EXPECT_EQ(sync.sampleCount, 2u);

    // A faster one replaces it; a host ahead of the client gives a negative offset.
    Request(3000000);
    Receive(Reply(3000000, 3100000), 1, 3001000);
    EXPECT_EQ(sync.bestRoundTrip, 1000);
    // The sum is -91,167. Integer division cuts towards zero, giving -5, and the step back by one
    // makes it -6.
    EXPECT_EQ(sync.offset, ((3001000 - 500 - 3100000 + 8333) / kTick - 1) * kTick);
    EXPECT_EQ(sync.offset, -6 * kTick);
    EXPECT_EQ(sync.offset % kTick, 0);
}

// A start clears the requests still waiting: a reply to one sent before it does not count.
TEST_F(TimeSyncTest, ARestartForgetsTheRequestsSentBeforeIt)
{
    p.GoOnline({0, 1}, 1, 0);
    sync.Start();
    Request(1000000);
    sync.Start();
    Receive(Reply(1000000, 878544), 1, 1004000);
    EXPECT_EQ(sync.sampleCount, 0u);
    // Ring slots that were never written hold time 0, so only their valid flag refuses this reply.
    Receive(Reply(0, 878544), 1, 1004000);
    EXPECT_EQ(sync.sampleCount, 0u) << "no request of time 0 was sent";
    Request(2000000);
    Receive(Reply(2000000, 878544), 1, 2004000);
    EXPECT_EQ(sync.sampleCount, 1u) << "one sent after the start counts";
}

// The refused replies come first and must leave the request pending; the correct reply to the same
// request then still counts.
TEST_F(TimeSyncTest, OnlyTheHostsEchoOfARequestCounts)
{
    p.GoOnline({0, 1, 2}, 1, 0);
    sync.Start();
    Request(1000000);
    Receive(Reply(1000000, 5), 2, 1001000);
    EXPECT_EQ(sync.sampleCount, 0u) << "not the host";
    Receive(Reply(999999, 5), 1, 1001000);
    EXPECT_EQ(sync.sampleCount, 0u) << "a time never sent";
    clock.running = 0;
    Receive(Reply(1000000, 5), 1, 1001000);
    EXPECT_EQ(sync.sampleCount, 0u) << "the clock stands";
    clock.running = 1;
    SyncTimeReplyMessage cut = Reply(1000000, 5);
    cut.peerSlot = 1;
    // The object is whole but the size passed covers only the base message, so the size test has
    // to refuse it.
    sync.HandleMessage(network, cut, sizeof(NetworkMessage), clock, 1001000);
    EXPECT_EQ(sync.sampleCount, 0u) << "a record too short";
    Receive(Reply(1000000, 5), 1, 1001000);
    EXPECT_EQ(sync.sampleCount, 1u);
    Receive(Reply(1000000, 5), 1, 1001000);
    EXPECT_EQ(sync.sampleCount, 1u) << "a repeated reply";
    Request(2000000);
    // Set after the request, since Update sends none once the state is kSynced.
    sync.state = NetworkTimeSync::kSynced;
    Receive(Reply(2000000, 5), 1, 2001000);
    EXPECT_EQ(sync.sampleCount, 1u) << "only while syncing";
}

TEST_F(TimeSyncTest, OnlyTheSixteenNewestRequestsCanBeAnswered)
{
    p.GoOnline({0, 1}, 1, 0);
    sync.Start();
    // The ring has 16 slots, so request 17 lands in slot 0 over request 1.
    for (uint64_t i = 1; i <= 17; ++i)
        Request(i * 1000000);
    Receive(Reply(1000000, 5), 1, 18000000);
    EXPECT_EQ(sync.sampleCount, 0u) << "the seventeenth request pushed the first out";
    // This round trip is 16 seconds. Age alone does not refuse a reply; only being overwritten,
    // taken or cleared does.
    Receive(Reply(2000000, 5), 1, 18000000);
    EXPECT_EQ(sync.sampleCount, 1u) << "the oldest of the sixteen kept";
    Receive(Reply(17000000, 5), 1, 18000000);
    EXPECT_EQ(sync.sampleCount, 2u) << "the newest";
}

TEST_F(TimeSyncTest, TwentyFourRepliesSendExactlyOneCompletion)
{
    p.GoOnline({0, 4}, 4, 0);
    sync.Start();
    uint32_t completions = 0;
    // Runs six replies past the 24 needed, so a completion repeated on later replies would be
    // counted.
    for (uint64_t i = 1; i <= 30; ++i)
    {
        Request(i * 100000);
        Receive(Reply(i * 100000, 7), 4, i * 100000 + 3000);
        // Draining here also matters to the next Request, which expects to find its own message
        // alone.
        for (const Sent& s : TakeSent())
        {
            EXPECT_EQ(s.id, SystemNetwork::kSyncTimeComplete);
            EXPECT_EQ(s.mask, 1u << 4);
            EXPECT_EQ(sync.sampleCount, 24u);
            ++completions;
        }
    }
    EXPECT_EQ(completions, 1u);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSyncing) << "synced only by the host's word";
    SyncTimeCompleteMessage fromOther;
    // Player 0 is not the host, which is player 4, so its completion must not change the state.
    Receive(fromOther, 0, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSyncing);
    SyncTimeCompleteMessage fromHost;
    fromHost.peerSlot = 4;
    // Called directly instead of through Receive, because the `handled` mark is read from this
    // very object below.
    sync.HandleMessage(network, fromHost, sizeof fromHost, clock, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSynced);
    EXPECT_EQ(fromHost.handled, 1);
}

TEST_F(TimeSyncTest, TheHostRepliesOnlyAtFullSpeedToItsPlayers)
{
    p.GoOnline({0, 2, 5}, 0, 0);
    // The state is still off: the host answers requests whatever its own sync state is. The offset
    // is set to show that replies subtract it.
    sync.offset = 2 * kTick;
    SyncTimeMessage request;
    request.clientTime = 4242;
    const struct
    {
        int32_t sender;
        uint8_t running;
        float scale;
        // Two cases that answer, then one reason to refuse at a time: a player not in the game, a
        // stopped clock, half speed and no valid sender.
        bool replies;
    } cases[] = {{2, 1, 1.0f, true}, {5, 1, 1.0f, true}, {3, 1, 1.0f, false},
                 {2, 0, 1.0f, false}, {2, 1, 0.5f, false}, {-1, 1, 1.0f, false}};
    for (const auto& c : cases)
    {
        clock.running = c.running;
        clock.scale = c.scale;
        Receive(request, c.sender, 1000000);
        const std::vector<Sent> sent = TakeSent();
        ASSERT_EQ(sent.size(), c.replies ? 1u : 0u) << c.sender << " " << int(c.running) << " " << c.scale;
        if (c.replies)
        {
            EXPECT_EQ(sent[0].id, SystemNetwork::kSyncTimeReply);
            EXPECT_EQ(sent[0].mask, 1u << c.sender);
            EXPECT_EQ(sent[0].first, 4242u);
            // 1,000,000 less two ticks of 16,666 is 966,668.
            EXPECT_EQ(sent[0].second, 1000000u - 2 * kTick);
        }
    }
}

TEST_F(TimeSyncTest, TheHostCompletesWhenEveryOtherPlayerHas)
{
    p.GoOnline({0, 1, 6}, 0, 0);
    sync.Start();
    // No bit is set yet, so 0 + 1 does not match the three players.
    sync.Update(network, clock, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSyncing);
    SyncTimeCompleteMessage done;
    Receive(done, 1, 0);
    Receive(done, 3, 0); // not in the game
    // An index of 70 would also shift past the 64 bits of the mask, so it has to be refused before
    // the shift.
    Receive(done, 70, 0);
    EXPECT_EQ(sync.completionMask, 1u << 1);
    sync.Update(network, clock, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSyncing);
    EXPECT_TRUE(TakeSent().empty());
    Receive(done, 6, 0);
    // Bits 1 and 6 plus the host itself make three. The completion goes out in Update, not on
    // receiving the message.
    sync.Update(network, clock, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSynced);
    const std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, SystemNetwork::kSyncTimeComplete);
    EXPECT_EQ(sent[0].mask, 0xFF);

    // Synced until the game leaves the in-game state.
    sync.Update(network, clock, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSynced);
    OnlineStateSeam::Game(*p.network).currentGameState = 130;
    sync.Update(network, clock, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kOff);
}

TEST_F(TimeSyncTest, TheSessionFlagRestartsTheHostsSyncEveryFrame)
{
    p.GoOnline({0, 1}, 0, 0);
    sync.Start();
    SyncTimeCompleteMessage done;
    // With this bit set, 1 + 1 would match the two players and the next Update would complete. The
    // restart has to clear the mask first for the state to stay kSyncing.
    Receive(done, 1, 0);
    OnlineStateSeam::Game(*p.network).sessionFlag = 1;
    // The flag is not cleared by the restart, so the second frame must send one again.
    for (int frame = 0; frame < 2; ++frame)
    {
        sync.Update(network, clock, 0);
        const std::vector<Sent> sent = TakeSent();
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, SystemNetwork::kSyncTimeRestart);
        EXPECT_EQ(sent[0].mask, 0xFF);
        EXPECT_EQ(sync.state, NetworkTimeSync::kSyncing) << "a host alone is complete at once otherwise";
    }
}

TEST_F(TimeSyncTest, ARestartCountsOnlyFromTheHost)
{
    p.GoOnline({0, 2}, 2, 0);
    sync.state = NetworkTimeSync::kSynced;
    // A made-up offset that shows whether the estimate was kept or cleared.
    sync.offset = 3 * kTick;
    SyncTimeRestartMessage restart;
    Receive(restart, 0, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSynced);
    EXPECT_EQ(sync.offset, 3 * kTick);
    // The host's restart takes a client out of kSynced too, through Start.
    Receive(restart, 2, 0);
    EXPECT_EQ(sync.state, NetworkTimeSync::kSyncing);
    EXPECT_EQ(sync.offset, 0);
    EXPECT_EQ(sync.bestRoundTrip, INT64_MAX);
}

TEST_F(TimeSyncTest, NothingMovesWhileTheGameFlagIsSetAndOfflineTurnsItOff)
{
    p.GoOnline({0, 2}, 2, 0);
    sync.Start();
    OnlineStateSeam::Game(*p.network).currentGameFlag = 1;
    // A frame on which a request would go out, so the silence is due to the flag.
    clock.frameCount = 5;
    sync.Update(network, clock, 77);
    EXPECT_TRUE(TakeSent().empty());
    OnlineStateSeam::Game(*p.network).currentGameFlag = 0;
    // Values other than the defaults, so the checks below prove that going offline clears them.
    sync.offset = kTick;
    sync.sampleCount = 3;
    OnlineStateSeam::Game(*p.network).hasCurrentGame = 0;
    sync.Update(network, clock, 77);
    EXPECT_EQ(sync.state, NetworkTimeSync::kOff);
    EXPECT_EQ(sync.offset, 0);
    EXPECT_EQ(sync.sampleCount, 0u);
    EXPECT_TRUE(TakeSent().empty());
}

TEST(SystemMessages, FieldsTravelAndTheRecordsKeepTheirWireSizes)
{
    EXPECT_EQ(SyncTimeMessage::kWireBytes, 24u);
    EXPECT_EQ(SyncTimeReplyMessage::kWireBytes, 32u);
    EXPECT_EQ(SyncTimeCompleteMessage::kWireBytes, 12u);
    EXPECT_EQ(SyncTimeRestartMessage::kWireBytes, 12u);
    EXPECT_EQ(HostBuildVersionMessage::kWireBytes, 76u);

    SyncTimeReplyMessage reply;
    reply.clientTime = 0x0102030405060708ull;
    reply.hostTime = 0xF1F2F3F4F5F6F7F8ull;
    uint8_t bytes[64] = {};
    BitStream out;
    out.InitForWrite(bytes, sizeof bytes);
    reply.Serialise(out);
    // Four bytes come before the two 8-byte times, 4 + 8 + 8 = 20, so the client time begins at
    // byte 4.
    EXPECT_EQ(out.writePosition, 20 * 8) << "the payload after the 12-byte head";
    EXPECT_EQ(bytes[4], 0x08) << "low byte first";
    SyncTimeReplyMessage back;
    // Starting from 1 shows that reading really overwrites both fields.
    back.clientTime = back.hostTime = 1;
    BitStream in;
    in.InitForRead(bytes, 20);
    back.Serialise(in);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(back.clientTime, reply.clientTime);
    EXPECT_EQ(back.hostTime, reply.hostTime);
    // A cut payload sets the error.
    BitStream cut;
    // The client time fills bytes 4 to 11, so 11 bytes end one short of it.
    cut.InitForRead(bytes, 11);
    back.Serialise(cut);
    EXPECT_NE(cut.error, 0);

    const char* names[] = {"SyncTimeMessage", "SyncTimeReplyMessage", "SyncTimeCompleteMessage",
                           "SyncTimeRestartMessage", "Host Build Version"};
    SyncTimeMessage m0;
    SyncTimeCompleteMessage m2;
    SyncTimeRestartMessage m3;
    HostBuildVersionMessage m4;
    // The order matters: each message's place in the array is the type number expected of it.
    const NetworkMessage* all[] = {&m0, &reply, &m2, &m3, &m4};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(all[i]->GetType(), i);
        EXPECT_STREQ(all[i]->GetName(), names[i]);
    }
}
} // namespace network_time_sync_test
