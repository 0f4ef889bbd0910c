/*
 * Talks to a running local server through two small clients and checks its replies field by field.
 * FramedClient builds and parses the packet header and leaves moving the bytes to its subclasses,
 * one over a plain socket and one over TLS, so the same exchange can run on both. Requests are
 * encoded on the way out and payloads read back with Decode. The wire tests share one server for
 * the suite, while the last test starts servers of its own to try stopping and restarting.
 */
#include "online/client/core/online_test_server.h"

#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_test_support.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/proto/proto_demangler.h"
#include "netsdk/proto/proto_ssl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// The game's message codec against the local server, over its port without TLS and through the
// game's TLS client on the main port: the request classes here hold only some of the members the
// server's classes have, as an older or newer peer would, so both sides must skip and default
// what the other does not know.
namespace Fenra::Testing
{
// CFGN
#define FENRA_TEST_CONFIG_REQUEST_MEMBERS(M) M(0x8E6A6400u, TdfString, ConfigSection, "", 65)
class ConfigRequest : public Tdf
{
    FENRA_TDF_CLASS(ConfigRequest, "Fenra::Testing::ConfigRequest", FENRA_TEST_CONFIG_REQUEST_MEMBERS)
};

// CLNT, ENV
#define FENRA_TEST_CLIENT_MEMBERS(M)                                                                          \
    M(0x8ECBB400u, TdfString, ClientName, "", 65) M(0x96ED8000u, TdfString, Environment, "", 17)
// A tag holds six bits for each letter, its ASCII code less 0x20, from the top bit down: C, L, N,
// T give 0x23, 0x2C, 0x2E, 0x34, which pack to 0x8ECBB4 above a zero low byte. ENV leaves its
// fourth place zero.
class ClientSummary : public Tdf
{
    FENRA_TDF_CLASS(ClientSummary, "Fenra::Testing::ClientSummary", FENRA_TEST_CLIENT_MEMBERS)
};

// CINF, FCCR
#define FENRA_TEST_PRE_AUTH_MEMBERS(M) M(0x8E9BA600u, ClientSummary, ClientInfo) M(0x9A38F200u, ConfigRequest, Config)
class PreAuthQuestion : public Tdf
{
    FENRA_TDF_CLASS(PreAuthQuestion, "Fenra::Testing::PreAuthQuestion", FENRA_TEST_PRE_AUTH_MEMBERS)
};

using ConfigMap = TdfPrimitiveMap<TdfString, TdfString>;
// CONF
#define FENRA_TEST_CONFIG_MEMBERS(M) M(0x8EFBA600u, ConfigMap, Config)
class ConfigAnswer : public Tdf
{
    FENRA_TDF_CLASS(ConfigAnswer, "Fenra::Testing::ConfigAnswer", FENRA_TEST_CONFIG_MEMBERS)
};

// CONF, SVER
#define FENRA_TEST_PRE_AUTH_ANSWER_MEMBERS(M)                                                                 \
    M(0x8EFBA600u, ConfigAnswer, Config) M(0xCF697200u, TdfString, ServerVersion, "", 257)
// Config is itself a ConfigAnswer whose map has the same name and tag, so the map is read with
// getConfig().getConfig().
class PreAuthAnswer : public Tdf
{
    FENRA_TDF_CLASS(PreAuthAnswer, "Fenra::Testing::PreAuthAnswer", FENRA_TEST_PRE_AUTH_ANSWER_MEMBERS)
};

// STIM
#define FENRA_TEST_PING_MEMBERS(M) M(0xCF4A6D00u, uint32_t, ServerTime, 0u)
class PingAnswer : public Tdf
{
    FENRA_TDF_CLASS(PingAnswer, "Fenra::Testing::PingAnswer", FENRA_TEST_PING_MEMBERS)
};
} // namespace Fenra::Testing

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;
using Bytes = std::vector<uint8_t>;

struct Answer
{
    uint16_t component = 0, command = 0, error = 0;
    // 0xFF cannot come out of a four-bit header field, so an answer that was never filled in does
    // not pass for a received one.
    uint8_t type = 0xFF, user = 0xFF;
    uint32_t messageId = 0;
    Bytes payload;
};

// A blocking client of the server's framing, with the 12-byte header written out field by field;
// the transport (a plain socket, or the game's TLS client) is the subclass's.
class FramedClient
{
public:
    virtual ~FramedClient() = default;
    bool connected() const { return m_connected; }

    // Sends one packet; a null request sends the header alone with length 0, and T must then be
    // named since it cannot be deduced. The payload has to stay below 65536 bytes, because only
    // the 16-bit length is written and the flag for a longer one is never set.
    template <class T>
    bool send(uint16_t component, uint16_t command, uint32_t messageId, uint8_t user, T* request)
    {
        Bytes payload;
        if (request != nullptr)
        {
            RawBuffer buffer(0u);
            Heat2Encoder encoder;
            encoder.setBuffer(&buffer);
            if (!encoder.visit(*request, *request))
                return false;
            payload.assign(buffer.data(), buffer.tail());
        }
        const uint32_t length = uint32_t(payload.size());
        // Big-endian length, component and command, then a zero error, the user in the low half of
        // byte 8 (type 0 above it) and a 20-bit message id. The id 0xFFFFF with user 3 ends the
        // header with 03 0F FF FF.
        Bytes packet = {uint8_t(length >> 8), uint8_t(length), uint8_t(component >> 8), uint8_t(component),
                        uint8_t(command >> 8), uint8_t(command), 0, 0, uint8_t(user & 15),
                        uint8_t((messageId >> 16) & 15), uint8_t(messageId >> 8), uint8_t(messageId)};
        packet.insert(packet.end(), payload.begin(), payload.end());
        return writeAll(packet.data(), packet.size());
    }

    // Reads one whole packet: the fixed header, the optional extra bytes it announces, then the
    // payload. On false the answer may be partly filled and the stream is no longer at a packet
    // boundary.
    bool receive(Answer& answer)
    {
        uint8_t header[12];
        if (!readAll(header, 12))
            return false;
        answer.component = uint16_t(header[2] << 8 | header[3]);
        answer.command = uint16_t(header[4] << 8 | header[5]);
        answer.error = uint16_t(header[6] << 8 | header[7]);
        answer.type = header[8] >> 4;
        answer.user = header[8] & 15;
        answer.messageId = uint32_t(header[9] & 15) << 16 | uint32_t(header[10]) << 8 | header[11];
        uint32_t length = uint32_t(header[0] << 8 | header[1]);
        // The high half of byte 9 holds flags: 1 announces two more bytes, 2 announces four, so
        // both together make six.
        const uint32_t extra = ((header[9] >> 4) & 1 ? 2u : 0u) + ((header[9] >> 4) & 2 ? 4u : 0u);
        uint8_t more[6] = {};
        if (extra != 0 && !readAll(more, extra))
            return false;
        // The two extra bytes are the upper half of the length: 0x0010 in the header and 00 01
        // here make 0x10010, or 65552 bytes. The four bytes of the other flag are read only to
        // reach the payload and are then dropped.
        if ((header[9] >> 4) & 1)
            length |= uint32_t(more[0] << 8 | more[1]) << 16;
        answer.payload.resize(length);
        return length == 0 || readAll(answer.payload.data(), length);
    }

protected:
    virtual bool writeAll(const uint8_t* from, size_t count) = 0;
    virtual bool readAll(uint8_t* to, size_t count) = 0;

    bool m_connected = false;
};

class PlainClient final : public FramedClient
{
public:
    explicit PlainClient(uint16_t port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        // Bounds each recv to ten seconds, so a server that never answers makes readAll return
        // false instead of hanging the test.
        timeval limit{10, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~PlainClient() override { close(m_socket); }

private:
    bool writeAll(const uint8_t* from, size_t count) override
    {
        // MSG_NOSIGNAL turns writing to a closed connection into a failed send; otherwise SIGPIPE
        // would end the whole test program.
        return ::send(m_socket, from, count, MSG_NOSIGNAL) == ssize_t(count);
    }
    bool readAll(uint8_t* to, size_t count) override
    {
        // TCP may deliver a packet in pieces, so it reads on until count bytes are there. Zero
        // from recv means the peer closed, and a negative value an error or the timeout; both give
        // up.
        for (size_t got = 0; got < count;)
        {
            const ssize_t n = recv(m_socket, to + got, count - got, 0);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    int m_socket = -1;
};

// The game's own TLS client, trusting nothing but the authority file the server wrote.
class TlsClient final : public FramedClient
{
public:
    TlsClient(uint16_t port, const std::string& authorityFile)
    {
        std::ifstream in(authorityFile, std::ios::binary);
        const std::string authority((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Exactly one certificate must have been taken from the file; an unreadable file gives an
        // empty string and leaves the client unconnected.
        m_trusted = ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(authority.data()),
                                      int32_t(authority.size())) == 1;
        m_ref = ProtoSslCreate();
        const std::string address = "127.0.0.1:" + std::to_string(port);
        if (!m_trusted || m_ref == nullptr || ProtoSslConnect(m_ref, 1, address.c_str(), 0, 0) != 0)
            return;
        // The status stays 0 while the handshake is under way. The wait ends on any other value,
        // so the second look is needed to tell a connection (positive) from a failure (negative).
        m_connected = waitUntil([&] { return ProtoSslStat(m_ref, NetSelector("stat"), nullptr, 0) != 0; }) &&
                      ProtoSslStat(m_ref, NetSelector("stat"), nullptr, 0) > 0;
    }
    ~TlsClient() override
    {
        if (m_ref != nullptr)
            ProtoSslDestroy(m_ref);
        // The trusted list belongs to the library, not to this connection, so it is emptied here
        // to keep the authority from carrying over into later tests.
        ProtoSslClrCACerts();
    }
    int32_t failure() const { return m_ref != nullptr ? ProtoSslStat(m_ref, NetSelector("fail"), nullptr, 0) : -1; }

private:
    // The TLS client moves forward only inside ProtoSslUpdate, so each round pumps it before
    // asking done. With 10000 rounds and a sleep of 1 ms between them, it gives up after ten
    // seconds or a little more.
    template <class Done> bool waitUntil(Done done)
    {
        for (int i = 0; i < 10000; ++i)
        {
            ProtoSslUpdate(m_ref);
            if (done())
                return true;
            usleep(1000);
        }
        return false;
    }
    bool writeAll(const uint8_t* from, size_t count) override
    {
        size_t sent = 0;
        return waitUntil(
                   [&]
                   {
                       const int32_t n = ProtoSslSend(m_ref, reinterpret_cast<const char*>(from) + sent,
                                                      int32_t(count - sent));
                       // Returning true on an error only ends the wait early; the comparison of
                       // sent with count after it makes the result false.
                       if (n < 0)
                           return true;
                       sent += size_t(n);
                       return sent == count;
                   }) &&
               sent == count;
    }
    bool readAll(uint8_t* to, size_t count) override
    {
        size_t got = 0;
        bool failed = false;
        waitUntil(
            [&]
            {
                const int32_t n = ProtoSslRecv(m_ref, reinterpret_cast<char*>(to) + got, int32_t(count - got));
                // Negative ends the wait as a failure, while 0 just means no data yet and the
                // pumping goes on. A timeout leaves got short of count, which the final return
                // also reports as false.
                failed = n < 0;
                if (n > 0)
                    got += size_t(n);
                return failed || got == count;
            });
        return !failed && got == count;
    }

    // Constructed before the constructor's body and destroyed after the destructor's, so the
    // socket layer is up for as long as m_ref exists.
    SocketLayerScope m_sockets;
    bool m_trusted = false;
    ProtoSslRefT* m_ref = nullptr;
};

// Decodes from a private copy, so the payload itself stays unchanged, and returns the decoder's
// error, 0 for success.
template <class T> uint32_t Decode(const Bytes& payload, T& object)
{
    Bytes copy = payload;
    RawBuffer buffer(copy.data(), uint32_t(copy.size()));
    buffer.put(uint32_t(copy.size()));
    Heat2Decoder decoder(false);
    return decoder.decode(buffer, object);
}

// One server serves all tests of the suite, so a test must not stop it or count on being the first
// to talk to it.
class OnlineServerWire : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new OnlineTestServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // A fatal failure here makes the test framework skip the test body, so the tests can use the
    // ports without checking them again.
    void SetUp() override { ASSERT_TRUE(s_server->running()) << s_server->log(); }

    CountingAllocator allocator;
    // Declared after the allocator it points to, so it is destroyed first.
    ScopedMemoryGroups groups{&allocator};
    static OnlineTestServer* s_server;
};
OnlineTestServer* OnlineServerWire::s_server = nullptr;

TEST_F(OnlineServerWire, TheServerPrintsFourDistinctPortsAndNamesNoOther)
{
    const uint16_t ports[] = {s_server->port("redirector"), s_server->port("main"), s_server->port("plain"),
                              s_server->port("http")};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(ports[i], 0);
        // Looking only at earlier ports compares each pair once.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(ports[i], ports[j]);
    }
    // The beginning of a known name must not be taken for the name.
    EXPECT_EQ(s_server->port("ma"), 0);
    EXPECT_EQ(s_server->port(""), 0);
    EXPECT_EQ(s_server->port("nope"), 0);
}

// One pre-auth exchange and one ping on an already connected client. A failed ASSERT leaves only
// this function, not the calling test, so callers should do nothing after it that relies on its
// success.
static void ExpectPreAuthAndPing(FramedClient& client)
{
    PreAuthQuestion question(1);
    question.getClientInfo().setClientName("dovgame");
    question.getClientInfo().setEnvironment("prod");
    question.getConfig().setConfigSection("FenraSDK");
    // 0xFFFFF is the largest id the 20-bit field holds, so its echo checks all three id bytes; the
    // ping below then uses 0, where the count wraps round.
    ASSERT_TRUE(client.send(9, 7, 0xFFFFF, 3, &question));
    Answer answer;
    ASSERT_TRUE(client.receive(answer));
    EXPECT_EQ(answer.type, 1);
    EXPECT_EQ(answer.error, 0);
    EXPECT_EQ(answer.component, 9);
    EXPECT_EQ(answer.command, 7);
    EXPECT_EQ(answer.messageId, 0xFFFFFu);
    EXPECT_EQ(answer.user, 3);
    PreAuthAnswer decoded(1);
    ASSERT_EQ(Decode(answer.payload, decoded), 0u);
    const ConfigMap& config = decoded.getConfig().getConfig();
    // Fatal, because entryAt(0) below needs an entry.
    ASSERT_EQ(config.mapSize(), 1u);
    EXPECT_STREQ(config.entryAt(0)->key.c_str(), "pingPeriod");
    EXPECT_STREQ(config.entryAt(0)->value.c_str(), "15s");
    EXPECT_GT(std::strlen(decoded.getServerVersion().c_str()), 0u);

    // The keep-alive on the same connection, with the next message id.
    ASSERT_TRUE(client.send<PingAnswer>(9, 2, 0, 0, nullptr));
    ASSERT_TRUE(client.receive(answer));
    EXPECT_EQ(answer.type, 1);
    EXPECT_EQ(answer.messageId, 0u);
    PingAnswer ping(1);
    ASSERT_EQ(Decode(answer.payload, ping), 0u);
    // Both clocks are the same machine's, in whole seconds; the five seconds leave room for a slow
    // run.
    EXPECT_NEAR(double(ping.getServerTime()), double(time(nullptr)), 5.0);
}

TEST_F(OnlineServerWire, PreAuthEncodedByTheGameGetsTheConfigurationItAskedFor)
{
    PlainClient client(s_server->port("plain"));
    ASSERT_TRUE(client.connected());
    ExpectPreAuthAndPing(client);
}

// The main port through the game's TLS client, which trusts the server's authority file alone:
// the certificates the server makes are ones the game's certificate checks accept.
TEST_F(OnlineServerWire, TheGamesTlsClientTrustsTheServersAuthorityAndGetsThePreAuthAnswer)
{
    TlsClient client(s_server->port("main"), s_server->authorityFile());
    ASSERT_TRUE(client.connected()) << "fail " << client.failure();
    EXPECT_EQ(client.failure(), 0);
    ExpectPreAuthAndPing(client);
}

// All cases go over one connection, which also shows that an error reply leaves it open and in
// step for the next request.
TEST_F(OnlineServerWire, UnknownComponentsCommandsAndSectionsGetErrorReplies)
{
    struct Case
    {
        uint16_t component, command;
        const char* section;
        uint16_t error;
    };
    const Case cases[] = {
        {0x7777, 1, nullptr, 0x4002}, // no such component
        {0x7802, 1, nullptr, 0x4003}, // a command the server does not serve
        {5, 1, nullptr, 0x4002},      // the redirector is a port of its own
        {9, 13, nullptr, 0x4003},
        {9, 1, "NoSuchSection", 0x0064},
    };
    PlainClient client(s_server->port("plain"));
    ASSERT_TRUE(client.connected());
    uint32_t id = 10;
    for (const Case& c : cases)
    {
        // Without a section the request still goes out, with the member at its empty default.
        ConfigRequest request(1);
        if (c.section != nullptr)
            request.setConfigSection(c.section);
        ASSERT_TRUE(client.send(c.component, c.command, ++id, 0, &request));
        Answer answer;
        ASSERT_TRUE(client.receive(answer));
        // Errors come back as message type 3, where a successful reply has type 1, and still carry
        // the request's id and component.
        EXPECT_EQ(answer.type, 3) << c.component << "/" << c.command;
        EXPECT_EQ(answer.error, c.error) << c.component << "/" << c.command;
        EXPECT_EQ(answer.messageId, id);
        EXPECT_EQ(answer.component, c.component);
    }
}

// The game's demangler at both ends of one link, each with its link socket: the server asks each
// to probe from that socket, then tells each the other's port as its probes arrived.
TEST_F(OnlineServerWire, TwoDemanglersOfOneLinkLearnEachOthersLinkPort)
{
    SocketLayerScope sockets;
    struct End
    {
        int fd = -1;
        uint16_t port = 0;
        ProtoDemanglerRefT* demangler = nullptr;
        int32_t result = 0;
        int32_t address = 0;
        int32_t peerPort = 0;
    };
    End ends[2];
    for (End& end : ends)
    {
        end.fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(bind(end.fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
        // The port was left 0 in bind, so the system chose a free one; getsockname reads back
        // which, for the comparison at the end.
        socklen_t length = sizeof bound;
        getsockname(end.fd, reinterpret_cast<sockaddr*>(&bound), &length);
        end.port = ntohs(bound.sin_port);
        end.demangler = ProtoDemanglerCreate("127.0.0.1", s_server->port("http"), "dovgame", "");
        ASSERT_NE(end.demangler, nullptr);
        // Both ends pass the same session string, and each uses its own bound socket.
        ProtoDemanglerConnectSocket(end.demangler, end.fd, "0000abcd-00001234-race");
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The two are updated in turn on one thread, since neither can finish before the other's
    // probes have arrived; running the first to its end alone would only reach the time limit. A
    // result other than 0 is final, and that end is left alone from then on.
    while ((ends[0].result == 0 || ends[1].result == 0) && std::chrono::steady_clock::now() < until)
    {
        for (End& end : ends)
            if (end.result == 0)
            {
                ProtoDemanglerUpdate(end.demangler);
                end.result = ProtoDemanglerComplete(end.demangler, &end.address, &end.peerPort);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (End& end : ends)
    {
        // Each demangler goes before the socket it was given, and both before the checks, so a
        // failed check leaves neither behind.
        ProtoDemanglerDestroy(end.demangler);
        close(end.fd);
    }
    ASSERT_EQ(ends[0].result, 1) << s_server->log();
    ASSERT_EQ(ends[1].result, 1) << s_server->log();
    EXPECT_EQ(uint32_t(ends[0].address), 0x7F000001u);
    EXPECT_EQ(uint32_t(ends[1].address), 0x7F000001u);
    EXPECT_EQ(ends[0].peerPort, ends[1].port) << "the first end learns the second's link port";
    EXPECT_EQ(ends[1].peerPort, ends[0].port) << "and the second the first's";
}

// Runs three servers in turn. The blocks matter: each server is destroyed before the next one
// starts, so two never use the kept folder at once.
TEST(OnlineTestServer, StopsOnEitherSignalAndARestartInTheSameFolderKeepsTheAuthority)
{
    std::string folder;
    std::string authority;
    {
        OnlineTestServer server;
        ASSERT_TRUE(server.running()) << server.log();
        // The first server's own folder is temporary and goes with it, so the kept one gets a
        // different name derived from it.
        folder = server.folder() + "-kept";
        EXPECT_EQ(server.stop(SIGINT), 0);
        EXPECT_FALSE(server.running());
        EXPECT_EQ(server.port("main"), 0);
        // A second stop finds no process and reports -1.
        EXPECT_EQ(server.stop(), -1);
    }
    {
        OnlineTestServer first(folder);
        ASSERT_TRUE(first.running()) << first.log();
        FILE* file = fopen(first.authorityFile().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char text[4096];
        // fread runs as an argument, so text is filled before assign copies that many bytes from
        // it.
        authority.assign(text, fread(text, 1, sizeof(text), file));
        fclose(file);
        EXPECT_NE(authority.find("BEGIN CERTIFICATE"), std::string::npos);
        EXPECT_EQ(first.stop(SIGTERM), 0);
    }
    {
        OnlineTestServer second(folder);
        ASSERT_TRUE(second.running()) << second.log();
        FILE* file = fopen(second.authorityFile().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char text[4096];
        // Equal bytes mean that the restart used the stored authority; a newly made certificate
        // would differ.
        EXPECT_EQ(std::string(text, fread(text, 1, sizeof(text), file)), authority);
        fclose(file);
    }
    std::error_code ignored;
    // The overload with an error code does not throw when removal fails, so cleaning up cannot
    // fail the test.
    std::filesystem::remove_all(folder, ignored);
}
} // namespace
