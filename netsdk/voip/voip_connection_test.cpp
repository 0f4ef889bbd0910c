/*
 * Runs the voice connection list over real UDP sockets on loopback, mostly against a peer that
 * takes text commands for what to send and gives back one text line for each packet it is asked
 * about. The fixture owns a list of four records and collects what its callbacks report. Incoming
 * packets need time and updates to take effect, so the tests wait by updating in short steps and
 * then read the list's records and masks directly. Time-outs and server mode are set up by writing
 * to those fields, which spares long waits.
 */
#include "netsdk/voip/voip_connection.h"

#include "netsdk/voip/voice_peer_process.h"

#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kLoopback = 0x7F000001;
// The ids differ from each other so that a swap of sender and receiver would show in the peer's
// reports, as in "from=0x1111 to=0x2222".
constexpr uint32_t kLocalId = 0x1111;
constexpr uint32_t kPeerId = 0x2222;
constexpr uint32_t kSession = 0x5E55;

// Passed to the callbacks as their data pointer. An entry in names belongs to the entry of the
// same index in records.
struct Heard
{
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> talkers;
};

// Copies the bytes out, so a test can check them after the callback has returned without relying
// on the caller's buffer.
void HearVoice(const char* name, const uint8_t* record, int32_t bytes, void* data)
{
    auto* heard = static_cast<Heard*>(data);
    heard->names.push_back(name);
    heard->records.emplace_back(record, record + bytes);
}

// Keeps the order of events: a talker who enters and then leaves gives "+racer-two", "-racer-two".
void HearTalker(const char* name, int32_t, int32_t enabled, void* data)
{
    static_cast<Heard*>(data)->talkers.push_back(std::string(enabled ? "+" : "-") + name);
}

class VoipConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Four records make 0 to 3 the valid indices; the tests use 4 as the first one out of
        // range.
        ASSERT_EQ(VoipConnectionListInit(&m_list, 4), 0);
        VoipConnectionListCallbacks(&m_list, HearVoice, HearTalker, &m_heard);
        // Start refuses a list whose own client id is 0, so this has to be set before any test
        // starts a connection.
        m_list.clientId = kLocalId;
        m_list.localFlags = kVoipLocalHeadset;
        // Comes back as channel=0x41 in the peer's voice lines and as word=0x41 in its ping line.
        m_list.channel = 0x41;
        std::strcpy(m_list.localName, "racer-one");
    }
    void TearDown() override { VoipConnectionListShutdown(&m_list); }

    // Until the record's state is reached, taking what arrives.
    bool Pump(int32_t index, int32_t state)
    {
        // At least 1.5 seconds in all (300 rounds of 5 ms) before the wait counts as failed. The
        // state is read after an update, so even a state already reached costs one update.
        for (int32_t i = 0; i < 300; ++i)
        {
            VoipConnectionUpdate(&m_list);
            if (m_list.records[index].state == state)
                return true;
            platform::SleepMs(5);
        }
        return false;
    }

    // Runs the update for a while so what the peer sent has arrived and been handled.
    void Settle()
    {
        // About 100 ms, far below the connecting time-out. This serves the checks that something
        // did not happen, where there is no state to wait for.
        for (int32_t i = 0; i < 20; ++i)
        {
            VoipConnectionUpdate(&m_list);
            platform::SleepMs(5);
        }
    }

    // Declared first, so it is constructed before the list and destroyed after it; TearDown has
    // shut the list down by then.
    SocketLayerScope m_sockets;
    VoipConnectionListT m_list{};
    Heard m_heard;
};

TEST_F(VoipConnectionTest, StartRefusesWithoutIdsOrARecord)
{
    m_list.clientId = 0;
    // The missing id is found before a socket is opened, which is why the list's socket is still
    // null after both refusals.
    EXPECT_EQ(VoipConnectionStart(&m_list, -1, "peer", kLoopback, 9, 0, kPeerId, kSession), -1);
    m_list.clientId = kLocalId;
    EXPECT_EQ(VoipConnectionStart(&m_list, -1, "peer", kLoopback, 9, 0, 0, kSession), -1);
    EXPECT_EQ(m_list.socket, nullptr);
    // A local port of 0 asks for any free port, so the list has to record the one it really got.
    EXPECT_EQ(VoipConnectionStart(&m_list, 2, "peer", kLoopback, 9, 0, kPeerId, kSession), 2);
    EXPECT_NE(m_list.socket, nullptr);
    EXPECT_NE(m_list.localPort, 0u);
    // The two refusals differ: here the name is already in use on record 2, below the name is new
    // but record 2 itself is taken.
    EXPECT_EQ(VoipConnectionStart(&m_list, -1, "peer", kLoopback, 9, 0, kPeerId + 1, kSession), -4);
    EXPECT_EQ(VoipConnectionStart(&m_list, 2, "other", kLoopback, 9, 0, kPeerId + 1, kSession), -4);
    EXPECT_EQ(VoipConnectionStart(&m_list, -1, "other", kLoopback, 9, 0, kPeerId + 1, kSession), 0);
    // Records 0 and 2 give 1 | 4 = 5. Refused starts add no bit, and they do not count in
    // changeCount either.
    EXPECT_EQ(m_list.usendmask, 0x5u);
    EXPECT_EQ(m_list.urecvmask, 0x5u);
    EXPECT_EQ(m_list.changeCount, 2);
    EXPECT_EQ(VoipConnectionAvailable(&m_list, 1), 1);
    EXPECT_EQ(VoipConnectionAvailable(&m_list, 2), 0);
    EXPECT_EQ(VoipConnectionAvailable(&m_list, 4), 0);
    EXPECT_EQ(VoipConnectionAvailable(&m_list, -1), 0);
    EXPECT_EQ(VoipConnectionFlush(&m_list, 2), 0) << "not connected";
    EXPECT_EQ(m_list.records[2].state, kVoipConnConnecting);
    EXPECT_EQ(m_list.records[2].remoteVoiceId, -1);
    EXPECT_EQ(m_list.records[2].sessionId, kSession);
}

TEST_F(VoipConnectionTest, ConnectsToAPeerAndCarriesVoiceBothWays)
{
    VoicePeer peer(DOV_VOICE_PEER, kPeerId, "racer-two", "racer-one");
    ASSERT_NE(peer.Port(), 0);
    const int32_t index = VoipConnectionStart(&m_list, -1, "racer-two", kLoopback, peer.Port(), 0, kPeerId, kSession);
    ASSERT_EQ(index, 0);
    // "have=0" because nothing has been heard from the peer yet; 62 is kVoipConnectBytes.
    EXPECT_EQ(peer.Await(&m_list, "COe"),
              "recv COe len=62 from=0x1111 to=0x2222 session=0x5e55 have=0 headset=1 local=racer-one held=racer-two");
    // A connect of another session is ignored; one saying it heard us completes the connection.
    peer.Send("connect 0x5E56 1");
    Settle();
    EXPECT_EQ(m_list.records[0].state, kVoipConnConnecting);
    peer.Send("connect 0x5E55 1");
    ASSERT_TRUE(Pump(0, kVoipConnActive));
    // The peer said in its connect that it has a headset.
    EXPECT_EQ(m_list.records[0].flags, kVoipConnConnected | kVoipConnHeadset);
    // Unlike usendmask and urecvmask, which get their bit at the start, these two gain it when the
    // connection becomes active.
    EXPECT_EQ(m_list.sendmask, 1u);
    EXPECT_EQ(m_list.recvmask, 1u);
    EXPECT_EQ(m_heard.talkers, std::vector<std::string>{"+racer-two"});
    EXPECT_EQ(m_list.statusChanged, 1);

    const uint8_t frame[5] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
    VoipConnectionSend(&m_list, frame, 5, 2);
    // The length is 24 bytes of overhead plus the 5 of the frame. The last argument of the send
    // arrives as "flags", and the sequence starts at 0.
    EXPECT_EQ(peer.Await(&m_list, "MIC"),
              "recv MIC len=29 from=0x1111 routing=0x0 channel=0x41 flags=2 seq=0 frames=1 data=a1b2c3d4e5 pad=0000");
    EXPECT_EQ(m_list.localFlags & kVoipLocalSending, kVoipLocalSending);
    VoipConnectionSend(&m_list, frame, 3, 1);
    EXPECT_EQ(peer.Await(&m_list, "MIC"),
              "recv MIC len=27 from=0x1111 routing=0x0 channel=0x41 flags=1 seq=1 frames=1 data=a1b2c3 pad=0000");
    EXPECT_EQ(peer.Await(&m_list, "PNG"), "recv PNG len=18 from=0x1111 to=0x2222 word=0x41 headset=1");

    peer.Send("voice 0x0303 00112233445566");
    Settle();
    ASSERT_EQ(m_heard.records.size(), 1u);
    EXPECT_EQ(m_heard.names[0], "racer-two");
    const std::vector<uint8_t>& record = m_heard.records[0];
    // 35 bytes: 4 for the length, then the packet with its 24 bytes of overhead and 7 of voice.
    // The length in front counts the voice only, hence 7 and not 31.
    ASSERT_EQ(record.size(), 4u + 24u + 7u);
    uint32_t length = 0;
    std::memcpy(&length, record.data(), 4);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(std::memcmp(record.data() + 4, "MIC", 3), 0);
    EXPECT_EQ(record[24], 7) << "the sequence is the conduit's tag";
    // Frame data starts at byte 22 of the packet, so at 4 + 22 = 26 of the record; its seventh and
    // last byte is at 32.
    EXPECT_EQ(record[26], 0x00);
    EXPECT_EQ(record[32], 0x66);
    EXPECT_EQ(m_list.records[0].remoteChannel, 0x0303u);
    EXPECT_EQ(m_list.records[0].flags, kVoipConnConnected | kVoipConnVoiceSincePing | kVoipConnAlive |
                                           kVoipConnVoice | kVoipConnHeadset);
    EXPECT_EQ(m_list.recvvoice, 1u);

    // Voice from a talker we do not play updates the record but is not queued.
    VoipConnectionSetRecvMask(&m_list, 0);
    EXPECT_EQ(m_heard.talkers.back(), "-racer-two");
    peer.Send("ping 0x0202");
    Settle();
    // A ping clears the voice-since-ping bit and the next voice packet sets it again, even for a
    // talker outside the receive mask. Both kinds of packet carry the channel word.
    EXPECT_EQ(m_list.records[0].flags & kVoipConnVoiceSincePing, 0u);
    EXPECT_EQ(m_list.records[0].remoteChannel, 0x0202u);
    peer.Send("voice 0x0404 0011");
    Settle();
    EXPECT_EQ(m_heard.records.size(), 1u);
    EXPECT_EQ(m_list.records[0].remoteChannel, 0x0404u);
    EXPECT_NE(m_list.records[0].flags & kVoipConnVoiceSincePing, 0u);

    // Stopping sends the disconnect; the socket goes with the next update.
    VoipConnectionStop(&m_list, -2, 1);
    EXPECT_EQ(m_list.records[0].flags, kVoipConnCleared);
    EXPECT_EQ(m_list.records[0].state, kVoipConnFree);
    EXPECT_EQ(m_list.localFlags & kVoipLocalSending, 0u);
    EXPECT_NE(m_list.socket, nullptr);
    // The disconnect carries the session in the field where the ping has the channel word.
    EXPECT_EQ(peer.Next("DSC", 3000), "recv DSC len=18 from=0x1111 to=0x2222 word=0x5e55 headset=1");
    VoipConnectionUpdate(&m_list);
    EXPECT_EQ(m_list.socket, nullptr);
}

// A stopped connection leaves no bit in any mask, so the record's next peer starts clean, while
// the other connections keep theirs.
TEST_F(VoipConnectionTest, StoppingClearsTheConnectionFromEveryMask)
{
    VoicePeer peer(DOV_VOICE_PEER, kPeerId, "racer-two", "racer-one");
    ASSERT_NE(peer.Port(), 0);
    // Records 1 and 3 have bits 0x2 and 0x8, together 0xA. Record 3 never completes its
    // connection, so it shows in the user masks but not in sendmask or recvmask.
    ASSERT_EQ(VoipConnectionStart(&m_list, 1, "racer-two", kLoopback, peer.Port(), 0, kPeerId, kSession), 1);
    ASSERT_EQ(VoipConnectionStart(&m_list, 3, "racer-three", kLoopback, 9, 0, kPeerId + 1, kSession), 3);
    ASSERT_FALSE(peer.Await(&m_list, "COe").empty());
    peer.Send("connect 0x5E55 1");
    ASSERT_TRUE(Pump(1, kVoipConnActive));
    peer.Send("voice 0x0303 0011");
    // Waits for the voice to be counted, since recvvoice must hold a bit before the stop can be
    // seen to clear it.
    for (int32_t i = 0; i < 300 && m_list.recvvoice != 0x2u; ++i)
    {
        VoipConnectionUpdate(&m_list);
        platform::SleepMs(5);
    }
    ASSERT_EQ(m_list.recvvoice, 0x2u);
    ASSERT_EQ(m_list.sendmask, 0x2u);
    ASSERT_EQ(m_list.recvmask, 0x2u);
    ASSERT_EQ(m_list.usendmask, 0xAu);
    ASSERT_EQ(m_list.urecvmask, 0xAu);

    VoipConnectionStop(&m_list, 1, 1);
    EXPECT_EQ(m_list.sendmask, 0u);
    EXPECT_EQ(m_list.recvmask, 0u);
    EXPECT_EQ(m_list.usendmask, 0x8u);
    EXPECT_EQ(m_list.urecvmask, 0x8u);
    EXPECT_EQ(m_list.recvvoice, 0u);
    // The third racer was never an active talker, so no event names it.
    EXPECT_EQ(m_heard.talkers, (std::vector<std::string>{"+racer-two", "-racer-two"}));

    VoipConnectionStop(&m_list, -2, 0);
    EXPECT_EQ(m_list.usendmask, 0u);
    EXPECT_EQ(m_list.urecvmask, 0u);
}

TEST_F(VoipConnectionTest, APingCompletesAndOnlyOurDisconnectStops)
{
    VoicePeer peer(DOV_VOICE_PEER, kPeerId, "racer-two", "racer-one");
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "racer-two", kLoopback, peer.Port(), 0, kPeerId, kSession), 0);
    ASSERT_FALSE(peer.Await(&m_list, "COe").empty());
    // No connect comes from this peer: a ping alone is enough to make the record active.
    peer.Send("ping 0x0101");
    ASSERT_TRUE(Pump(0, kVoipConnActive));
    EXPECT_EQ(m_list.records[0].remoteChannel, 0x0101u);
    // The first disconnect names another client, the second another session. Each has one field
    // right, so both fields must be compared.
    peer.Send("disconnect 0x9999 0x5E55");
    peer.Send("disconnect 0x1111 0x5E56");
    Settle();
    EXPECT_EQ(m_list.records[0].state, kVoipConnActive);
    peer.Send("disconnect 0x1111 0x5E55");
    ASSERT_TRUE(Pump(0, kVoipConnFree));
    EXPECT_EQ(m_heard.talkers, (std::vector<std::string>{"+racer-two", "-racer-two"}));
    // It was the peer's disconnect: none is sent back.
    Settle();
    EXPECT_EQ(peer.Next("DSC", 300), "");
}

// Packets are taken only from the connection's own address and only at their full size, and a
// connect's name is cut to fit whatever the peer sends.
TEST_F(VoipConnectionTest, ForeignAndShortPacketsAreDropped)
{
    VoicePeer peer(DOV_VOICE_PEER, kPeerId, "a-name-of-twenty-chars", "racer-one");
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "racer-two", kLoopback, peer.Port(), 0, kPeerId, kSession), 0);
    ASSERT_FALSE(peer.Await(&m_list, "COe").empty());
    peer.Send("other ping 0x0101");
    // A ping cut to 17 bytes and a connect cut to 61.
    peer.Send("raw 504e470000002222000100001111000000");
    // Ids are big-endian: peer id from byte 4, our id from 10, session from 14. The two 20-byte
    // names start at 22, so 22 + 40 gives the full 62 bytes.
    std::string connect = "434f6500000022220001000011110000" "5e55" "01000000";
    for (int32_t i = 0; i < 40; ++i)
        connect += "61";
    peer.Send("raw " + connect.substr(0, connect.size() - 2));
    Settle();
    EXPECT_EQ(m_list.records[0].state, kVoipConnConnecting);
    // Dropped packets are not counted as received either.
    EXPECT_EQ(m_list.records[0].packetsReceived, 0u);
    // Keeps the 22 bytes before the names and adds a name that fills all 20 bytes without a
    // terminator, then 20 zero bytes. The record keeps 19 characters, so that its own terminator
    // fits.
    peer.Send("raw " + connect.substr(0, 44) + "6e616d652d6f662d7477656e74792d6368617273" +
              std::string(40, '0'));
    ASSERT_TRUE(Pump(0, kVoipConnActive));
    EXPECT_STREQ(m_list.records[0].remoteName, "name-of-twenty-char");
}

TEST_F(VoipConnectionTest, SilentConnectionsTimeOut)
{
    VoicePeer peer(DOV_VOICE_PEER, kPeerId, "racer-two", "racer-one");
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "racer-two", kLoopback, peer.Port(), 0, kPeerId, kSession), 0);
    ASSERT_FALSE(peer.Await(&m_list, "COe").empty());
    // Connecting gives up after ten seconds, whatever the connected time-out is.
    m_list.timeoutMs = 60000;
    // Moving lastReceive back stands for silence without waiting. The 200 ms left before the limit
    // allow for a slow run.
    m_list.records[0].lastReceive = NetTick() - 9800;
    VoipConnectionUpdate(&m_list);
    EXPECT_EQ(m_list.records[0].state, kVoipConnConnecting);
    m_list.records[0].lastReceive = NetTick() - 10050;
    VoipConnectionUpdate(&m_list);
    EXPECT_EQ(m_list.records[0].state, kVoipConnFree);
    EXPECT_FALSE(peer.Await(&m_list, "DSC").empty());

    m_list.timeoutMs = 15000;
    // The record freed by the time-out can be used again at once.
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "racer-two", kLoopback, peer.Port(), 0, kPeerId, kSession), 0);
    ASSERT_FALSE(peer.Await(&m_list, "COe").empty());
    peer.Send("ping 0");
    ASSERT_TRUE(Pump(0, kVoipConnActive));
    m_list.records[0].lastReceive = NetTick() - 14800;
    VoipConnectionUpdate(&m_list);
    EXPECT_EQ(m_list.records[0].state, kVoipConnActive);
    m_list.records[0].lastReceive = NetTick() - 15050;
    VoipConnectionUpdate(&m_list);
    EXPECT_EQ(m_list.records[0].state, kVoipConnFree);
}

// In server mode only the first connection with a voice id carries our voice, naming every
// voice id we send to; a full-size datagram is taken whole.
TEST_F(VoipConnectionTest, ServerModeSendsOnceWithTheRoutingMask)
{
    VoicePeer peer(DOV_VOICE_PEER, kPeerId, "racer-two", "racer-one");
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "racer-two", kLoopback, peer.Port(), 0, kPeerId, kSession), 0);
    // Both records have the same address and port, so only the client id in a packet tells them
    // apart.
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "server", kLoopback, peer.Port(), 0, 0x3333, kSession), 1);
    ASSERT_FALSE(peer.Await(&m_list, "COe").empty());
    peer.Send("ping 0");
    // A ping from client 0x3333 sent by the same player.
    peer.Send("raw 504e470000003333000100001111" "00000000");
    ASSERT_TRUE(Pump(0, kVoipConnActive));
    ASSERT_TRUE(Pump(1, kVoipConnActive));
    m_list.serverMode = 1;
    // Each voice id becomes one bit of the routing mask: 1 << 3 and 1 << 5 make 0x28.
    m_list.records[0].remoteVoiceId = 3;
    m_list.records[1].remoteVoiceId = 5;
    const uint32_t lastSend = m_list.records[0].lastSend;
    const uint8_t frame[2] = {0x12, 0x34};
    VoipConnectionSend(&m_list, frame, 2, 0);
    EXPECT_EQ(peer.Next("MIC", 3000),
              "recv MIC len=26 from=0x1111 routing=0x28 channel=0x41 flags=0 seq=0 frames=1 data=1234 pad=0000");
    EXPECT_EQ(m_list.records[0].lastSend, lastSend) << "a relayed connection still pings";
    EXPECT_EQ(m_list.records[1].sendSequence, 0u);
    EXPECT_EQ(peer.Next("MIC", 300), "");
    EXPECT_EQ(VoipConnectionFlush(&m_list, 0), 0) << "nothing pending";

    // A voice header of 22 bytes ending in the frame count 1. With 1030 bytes of data it makes
    // 1052, the largest datagram taken; the record adds 4 for the length.
    std::string big = "4d494300000022220001000000000000000000000701";
    big += std::string(2 * (1052 - 22), 'a');
    peer.Send("raw " + big);
    Settle();
    ASSERT_EQ(m_heard.records.size(), 1u);
    EXPECT_EQ(m_heard.records[0].size(), 4u + 1052u);
}

// A local port that is taken falls back to any free port.
TEST_F(VoipConnectionTest, ATakenLocalPortFallsBackToAnyPort)
{
    VoipConnectionListT first{};
    ASSERT_EQ(VoipConnectionListInit(&first, 1), 0);
    first.clientId = 5;
    ASSERT_EQ(VoipConnectionStart(&first, -1, "x", kLoopback, 9, 0, 6, 1), 0);
    // The first list still holds its port here, so the bind to that port cannot succeed.
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "y", kLoopback, 9, uint16_t(first.localPort), 6, 1), 0);
    EXPECT_NE(m_list.localPort, 0u);
    EXPECT_NE(m_list.localPort, first.localPort);
    VoipConnectionListShutdown(&first);
}

// Two lists of this program over loopback: each connects to the other and voice flows.
TEST_F(VoipConnectionTest, TwoListsConnectToEachOther)
{
    VoipConnectionListT other{};
    Heard otherHeard;
    ASSERT_EQ(VoipConnectionListInit(&other, 2), 0);
    VoipConnectionListCallbacks(&other, HearVoice, HearTalker, &otherHeard);
    other.clientId = kPeerId;
    std::strcpy(other.localName, "racer-two");
    // The first side does not know the other's port yet: it takes the port its peer sends from.
    ASSERT_EQ(VoipConnectionStart(&m_list, -1, "racer-two", kLoopback, 1, 0, kPeerId, kSession), 0);
    // Must come after the start above, which opens the socket and so settles the local port used
    // here.
    ASSERT_EQ(VoipConnectionStart(&other, -1, "racer-one", kLoopback, uint16_t(m_list.localPort), 0, kLocalId,
                                  kSession),
              0);
    for (int32_t i = 0; i < 300 && (m_list.records[0].state != kVoipConnActive ||
                                    other.records[0].state != kVoipConnActive);
         ++i)
    {
        VoipConnectionUpdate(&m_list);
        VoipConnectionUpdate(&other);
        platform::SleepMs(5);
    }
    ASSERT_EQ(m_list.records[0].state, kVoipConnActive);
    ASSERT_EQ(other.records[0].state, kVoipConnActive);
    const uint8_t frame[4] = {1, 2, 3, 4};
    VoipConnectionSend(&m_list, frame, 4, 0);
    // Only the receiving list is updated: the frame has to leave within the send call.
    for (int32_t i = 0; i < 100 && otherHeard.records.empty(); ++i)
    {
        VoipConnectionUpdate(&other);
        platform::SleepMs(5);
    }
    ASSERT_EQ(otherHeard.records.size(), 1u);
    EXPECT_EQ(otherHeard.names[0], "racer-one");
    // 4 bytes of length, 24 of overhead and 4 of voice; the last voice byte is at 4 + 22 + 3 = 29.
    EXPECT_EQ(otherHeard.records[0].size(), 32u);
    EXPECT_EQ(otherHeard.records[0][29], 4);
    // Only the fixture's list has the headset flag set, so the other side must have learnt it from
    // a packet.
    EXPECT_EQ(other.records[0].flags & kVoipConnHeadset, kVoipConnHeadset);
    EXPECT_EQ(SockaddrInGetPort(&m_list.records[0].address), other.localPort);
    VoipConnectionListShutdown(&other);
}
} // namespace
