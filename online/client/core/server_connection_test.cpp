/*
 * Runs a real ServerConnection against a PacketPeer on the local machine and checks what crosses
 * the stream in both directions. A test picks buffer sizes with make, connects with open, then
 * lets one side send and the other receive. The connection moves only when receivePacket is
 * called, so the waiting helpers are given a pump that calls it until a condition holds. Callbacks
 * append to connectResults, errors and received, and the tests judge the outcome from those lists,
 * the connection's state and the bytes the peer saw.
 */
#include "online/client/core/server_connection.h"

#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/base/unanswered_port_test_support.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/packet_peer.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Fenra::Testing
{
// TEXT
#define FENRA_TEST_FILLER_MEMBERS(M) M(0xD2B8F400u, TdfString, Text, "", 0x20000)
// A message with a single text member, whose length decides how large the encoded request becomes.
class Filler : public Tdf
{
    FENRA_TDF_CLASS(Filler, "Fenra::Testing::Filler", FENRA_TEST_FILLER_MEMBERS)
};

// Holds the connection under test and records its callbacks. The lists are not emptied by make, so
// a test that reuses them clears them itself.
class ServerConnectionTest : public ::testing::Test
{
protected:
    // Owns copies of the bytes, because the connection reuses or frees its packet memory as soon
    // as the callback returns.
    struct Received
    {
        Bytes header;
        Bytes payload;
    };

    void make(uint32_t receiveSize, uint32_t maxPacket, uint32_t sendSize, uint32_t overflowSize)
    {
        ServerConnection::Parameters parameters;
        parameters.receiveBufferSize = receiveSize;
        parameters.maxPacketSize = maxPacket;
        parameters.sendBufferSize = sendSize;
        parameters.sendOverflowSize = overflowSize;
        parameters.onConnectResult = Functor<uint32_t>::bind<&ServerConnectionTest::connected>(this);
        parameters.onError = Functor<uint32_t>::bind<&ServerConnectionTest::failed>(this);
        parameters.onPacket =
            Functor<const uint8_t*, const uint8_t*>::bind<&ServerConnectionTest::packet>(this);
        // The connection deletes both, so each make needs a new pair from the default group.
        parameters.encoder = newInDefaultGroup<Heat2Encoder>();
        parameters.decoder = newInDefaultGroup<Heat2Decoder>();
        connection.reset(new ServerConnection(parameters));
    }
    void connected(uint32_t error) { connectResults.push_back(error); }
    void failed(uint32_t error) { errors.push_back(error); }
    void packet(const uint8_t* header, const uint8_t* payload)
    {
        // The view takes a pointer to mutable bytes, hence the cast; it is only read here, to
        // learn how many header and payload bytes to copy.
        PacketHeader view(const_cast<uint8_t*>(header));
        received.push_back({Bytes(header, header + view.getFullHeaderSize()),
                            Bytes(payload, payload + view.getPayloadLength())});
    }
    void pump() { connection->receivePacket(); }
    // Handed to the peer's waiting calls so that the connection keeps connecting, reading and
    // flushing while the test waits for the other end.
    PacketPeer::Pump pumper()
    {
        return [this] { pump(); };
    }
    // connectResults must be empty on entry, or the wait ends on an old result. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void open(PacketPeer& peer)
    {
        ASSERT_EQ(connection->connect("127.0.0.1", peer.port(), false), 0u);
        ASSERT_EQ(connection->getState(), ServerConnection::kConnecting);
        ASSERT_TRUE(peer.accept(pumper()));
        ASSERT_TRUE(PacketPeer::waitFor(pumper(), [&] { return !connectResults.empty(); }));
        ASSERT_EQ(connectResults, (std::vector<uint32_t>{0}));
        ASSERT_EQ(connection->getState(), ServerConnection::kConnected);
    }
    // An error ends the wait early instead of using up the time limit. The count must match
    // exactly, so a packet delivered twice fails as well as a missing one.
    bool waitForPackets(size_t count)
    {
        return PacketPeer::waitFor(
                   pumper(), [&] { return received.size() >= count || !errors.empty(); }, 5000) &&
               received.size() == count;
    }
    std::unique_ptr<Filler> filler(size_t length)
    {
        std::unique_ptr<Filler> message(new (kDefaultMemoryGroup) Filler(kDefaultMemoryGroup));
        message->setText(std::string(length, 'x').c_str());
        return message;
    }

    // Members are destroyed in reverse order, so the connection goes while the socket layer,
    // memory groups and allocator it relies on still exist. The lists below it go first, which
    // does no harm because the connection's destructor makes no callbacks.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    SocketLayerScope sockets;
    std::unique_ptr<ServerConnection> connection;
    std::vector<uint32_t> connectResults;
    std::vector<uint32_t> errors;
    std::vector<Received> received;
};

TEST_F(ServerConnectionTest, PacketsCutAnywhereArriveWholeAndOnce)
{
    make(256, 1024, 1024, 0);
    PacketPeer peer;
    open(peer);
    struct Case
    {
        const char* what;
        Bytes packet;
        std::vector<size_t> cuts; // where the peer pauses
    };
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // With a 12-byte fixed header, a cut at 5 leaves 7 header bytes to come, while 12 and 15 stop
    // before the payload and 3 bytes into it. The long length flag adds 2 header bytes, so a cut
    // at 13 falls between them.
    const Case cases[] = {
        {"header cut", MakePacket(9, 2, kPacketReply, 1, payload), {5}},
        {"payload cut twice", MakePacket(9, 2, kPacketReply, 2, payload), {12, 15}},
        {"every byte",
         MakePacket(9, 2, kPacketReply, 3, payload),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"empty payload", MakePacket(9, 2, kPacketNotification, 4, {}), {6}},
        {"long length flag",
         MakePacket(9, 2, kPacketReply, 5, payload, 0, 0, PacketHeader::kFlagLongLength),
         {13}},
        {"extra value", MakePacket(9, 2, kPacketReply, 6, payload, 0, 0, 0, 0xDEADBEEF), {14, 17}},
        {"both",
         MakePacket(9, 2, kPacketReply, 7, payload, 0, 0, PacketHeader::kFlagLongLength, 1),
         {12, 18}},
    };
    // The cases share one connection, so each also shows that the packet before it left the phase
    // and the buffer ready for the next.
    for (const Case& c : cases)
    {
        received.clear();
        size_t from = 0;
        for (size_t cut : c.cuts)
        {
            ASSERT_TRUE(peer.send(Bytes(c.packet.begin() + long(from), c.packet.begin() + long(cut))));
            from = cut;
            // Repeated steps give the piece time to arrive and be read; a packet that is still
            // incomplete must not be delivered in any of them.
            for (int i = 0; i < 20; ++i)
                pump();
            EXPECT_TRUE(received.empty()) << c.what << " at " << cut;
        }
        ASSERT_TRUE(peer.send(Bytes(c.packet.begin() + long(from), c.packet.end())));
        ASSERT_TRUE(waitForPackets(1)) << c.what;
        // The header size comes from the received bytes and then splits the sent packet: a 12-byte
        // header before 10 payload bytes divides 22 bytes at 12.
        const PacketHeader header(const_cast<uint8_t*>(received[0].header.data()));
        EXPECT_EQ(received[0].header,
                  Bytes(c.packet.begin(), c.packet.begin() + long(header.getFullHeaderSize())));
        EXPECT_EQ(received[0].payload,
                  Bytes(c.packet.begin() + long(header.getFullHeaderSize()), c.packet.end()))
            << c.what;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ServerConnectionTest, PacketsSentTogetherArriveInOneStep)
{
    make(256, 1024, 1024, 0);
    PacketPeer peer;
    open(peer);
    Bytes both = MakePacket(9, 2, kPacketReply, 10, {7, 7, 7});
    const Bytes second = MakePacket(9, 3, kPacketErrorReply, 11, {}, 0x4005);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(peer.send(both));
    // The wait stops at the first packet, so finding two afterwards means that one receivePacket
    // call delivered both.
    ASSERT_TRUE(PacketPeer::waitFor(pumper(), [&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 2u) << "the step that found the first packet read the second too";
    EXPECT_EQ(PacketHeader(received[0].header.data()).getMessageId(), 10u);
    EXPECT_EQ(received[0].payload, (Bytes{7, 7, 7}));
    // The header carries 0x4005, which the full error code holds in its upper half: 0x4005 shifted
    // left by 16 bits is 0x40050000.
    EXPECT_EQ(PacketHeader(received[1].header.data()).getErrorCode(), 0x40050000u);
    EXPECT_TRUE(received[1].payload.empty());
}

TEST_F(ServerConnectionTest, PacketsLargerThanTheBufferUseOneOfTheirOwnUpToTheLargestSize)
{
    make(256, 1024, 1024, 0);
    PacketPeer peer;
    open(peer);
    Bytes big(1024);
    // The pattern repeats only after 256 bytes, so a piece copied to the wrong place would nearly
    // always show.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    ASSERT_TRUE(peer.send(MakePacket(9, 2, kPacketReply, 1, big)));
    ASSERT_TRUE(peer.send(MakePacket(9, 2, kPacketReply, 2, {1, 2})));
    ASSERT_TRUE(waitForPackets(2));
    EXPECT_EQ(received[0].payload, big);
    EXPECT_EQ(received[1].payload, (Bytes{1, 2}));
    EXPECT_FALSE(connection->hasLargePacketBuffer());
    // One block of 1036 bytes, payload plus header, was made for the big packet; the two-byte
    // packet after it fitted the normal buffer.
    EXPECT_EQ(allocator.countOfSize(1024 + 12), 1u);

    // One byte more is refused and never delivered; the connection is left to its owner.
    received.clear();
    ASSERT_TRUE(peer.send(MakePacket(9, 2, kPacketReply, 3, Bytes(1025, 1))));
    ASSERT_TRUE(PacketPeer::waitFor(pumper(), [&] { return !errors.empty(); }));
    EXPECT_EQ(errors, (std::vector<uint32_t>{SDK_ERR_DISCONNECT_OVERFLOW}));
    EXPECT_TRUE(received.empty());
    // ensurePacketRoom reports the error without disconnecting, unlike a failed read, so the state
    // is unchanged.
    EXPECT_EQ(connection->getState(), ServerConnection::kConnected);
}

TEST_F(ServerConnectionTest, RequestHeadersGrowOnlyAboveSixtyFourKilobytesOfSendBuffer)
{
    struct Case
    {
        uint32_t sendSize;
        uint32_t headerSize;
    };
    // The sizes lie on either side of the limit: 0x10000 keeps the 12-byte header, and one byte
    // more gives 14 even for this tiny payload.
    for (const Case& c : {Case{0x10000, 12}, Case{0x10001, 14}})
    {
        make(256, 1024, c.sendSize, 0);
        // open waits for connectResults to fill, so the result of the previous round has to go
        // first.
        connectResults.clear();
        PacketPeer peer;
        open(peer);
        auto message = filler(3);
        ASSERT_GE(connection->writeRequest(2, 9, 7, kPacketRequest, 0xABCDE, message.get()), 0);
        Bytes packet;
        ASSERT_TRUE(peer.receivePacket(packet, pumper()));
        PacketHeader header(packet.data());
        EXPECT_EQ(header.getFullHeaderSize(), c.headerSize);
        EXPECT_EQ(header.getHeaderFlags(), c.headerSize == 14 ? 1u : 0u);
        EXPECT_EQ(header.getComponentId(), 9);
        EXPECT_EQ(header.getCommandId(), 7);
        EXPECT_EQ(header.getUserIndex(), 2u);
        EXPECT_EQ(header.getMessageType(), uint32_t(kPacketRequest));
        EXPECT_EQ(header.getMessageId(), 0xABCDEu);
        EXPECT_EQ(header.getErrorField(), 0);
        // The payload is the message's encoding: a string member of three characters.
        Filler decoded(kDefaultMemoryGroup);
        RawBuffer payload(packet.data() + c.headerSize, header.getPayloadLength());
        // A buffer made over existing bytes counts as empty until put marks them as filled;
        // without this the decoder would have nothing to read.
        payload.put(header.getPayloadLength());
        Heat2Decoder decoder(false);
        EXPECT_EQ(decoder.decode(payload, decoded), 0u);
        EXPECT_STREQ(decoded.getText().c_str(), "xxx");
        // Ends the connection while its peer is still alive, before the next round makes a new
        // pair.
        connection.reset();
    }
}

TEST_F(ServerConnectionTest, ARequestThatDoesNotFitLeavesTheBufferAsItWas)
{
    make(256, 1024, 64, 0);
    PacketPeer peer;
    open(peer);
    auto large = filler(100);
    // After the 12-byte header 52 of the 64 bytes remain, too few for 100 characters. The failure
    // comes while the message is encoded, so the header already written has to be taken back as
    // well.
    EXPECT_EQ(connection->writeRequest(0, 9, 1, kPacketRequest, 1, large.get()), -1);
    EXPECT_EQ(connection->getPendingSendBytes(), 0u);
    auto small = filler(4);
    EXPECT_GE(connection->writeRequest(0, 9, 1, kPacketRequest, 2, small.get()), 0);
    Bytes packet;
    ASSERT_TRUE(peer.receivePacket(packet, pumper()));
    EXPECT_EQ(PacketHeader(packet.data()).getMessageId(), 2u) << "nothing of the refused request went out";
    // With an overflow size of 0, writeWithOverflow returns the first attempt's -1 without trying
    // again.
    EXPECT_EQ(connection->writeWithOverflow(0, 9, 1, kPacketRequest, 3, large.get()), -1)
        << "no overflow buffer";
}

// The first send buffer fills while the peer does not read; later packets go to the overflow
// buffer; then the peer reads slowly. Every packet must arrive whole and in the order written.
TEST_F(ServerConnectionTest, TheOverflowBufferSendsOnlyAfterTheFirstBufferHasDrained)
{
    // A request takes at least 512 bytes, 500 characters and a 12-byte header, so the first buffer
    // holds no more than 8 and backs up soon after the stream stops taking bytes.
    make(256, 1024, 4096, 16384);
    PacketPeer peer(4096);
    open(peer);
    auto message = filler(500);
    uint32_t written = 0;
    uint32_t writtenIntoOverflow = 0;
    // The upper bound ends the loop even if the stream never backs up; the check after it then
    // fails the test.
    for (uint32_t i = 0; i < 200000 && writtenIntoOverflow < 8; ++i)
    {
        const int32_t result = connection->writeWithOverflow(0, 9, 1, kPacketRequest, written, message.get());
        if (result < 0)
            break;
        // The id advances only for accepted requests, so the ids sent run from 0 to written - 1
        // without gaps and the reading loop can expect them in turn.
        ++written;
        if (connection->hasOverflowBuffer())
            ++writtenIntoOverflow;
    }
    ASSERT_GE(writtenIntoOverflow, 2u) << "the stream never backed up";
    ASSERT_EQ(connection->getState(), ServerConnection::kConnected);
    for (uint32_t id = 0; id < written; ++id)
    {
        Bytes fixed;
        // The pump matters here: its receivePacket calls flush the waiting bytes as the peer's
        // reading makes room.
        ASSERT_TRUE(peer.receive(PacketHeader::kFixedSize, fixed, pumper(), 300)) << id;
        PacketHeader header(fixed.data());
        ASSERT_EQ(header.getMessageId(), id) << "packets out of order";
        Bytes payload;
        ASSERT_TRUE(peer.receive(header.getPayloadLength(), payload, pumper(), 300));
    }
    EXPECT_FALSE(connection->hasOverflowBuffer()) << "a drained overflow buffer is freed";
    EXPECT_EQ(connection->getPendingSendBytes(), 0u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ServerConnectionTest, AClosedStreamDisconnectsAndSaysSo)
{
    make(256, 1024, 1024, 0);
    PacketPeer peer;
    open(peer);
    peer.closeClient(true);
    ASSERT_TRUE(PacketPeer::waitFor(pumper(), [&] { return !errors.empty(); }));
    EXPECT_EQ(errors, (std::vector<uint32_t>{SDK_ERR_SERVER_DISCONNECT}));
    EXPECT_EQ(connection->getState(), ServerConnection::kIdle);
    auto message = filler(4);
    // writeRequest does not look at the state: the packet is encoded, the closed stream refuses it
    // in flush, and sendFrom disconnects and reports again. That gives the second error, and the
    // disconnect also drops the bytes just written.
    EXPECT_LT(connection->writeRequest(0, 9, 1, kPacketRequest, 1, message.get()), 0);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(connection->getPendingSendBytes(), 0u);
}

TEST_F(ServerConnectionTest, AConnectionNobodyAnswersFails)
{
    make(256, 1024, 1024, 0);
    const uint16_t port = net_test::UnansweredPort();
    ASSERT_NE(port, 0u);
    // connect succeeds because it only starts the attempt; the refusal shows up in a later step,
    // through onConnectResult and not onError.
    ASSERT_EQ(connection->connect("127.0.0.1", port, false), 0u);
    ASSERT_TRUE(PacketPeer::waitFor(pumper(), [&] { return !connectResults.empty(); }));
    EXPECT_EQ(connectResults, (std::vector<uint32_t>{SDK_ERR_CONN_FAILED}));
    EXPECT_EQ(connection->getState(), ServerConnection::kIdle);
}
} // namespace Fenra::Testing
