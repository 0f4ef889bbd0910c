// The client against servers that mean harm: certificates whose names do not fit the host they are
// offered for (read from their subjectAltName when they carry one, stars only as a whole leftmost
// label), a TLS answer cut by a reset, and answer headers that are no status line; and the date
// of an answer taken from its Last-Modified field.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/crypto/x509.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"
#include "netsdk/proto/proto_ssl.h"
#include "netsdk/proto/tls_test_server.h"

namespace
{
const char kRoot[] = "root";

struct NamedCertificate
{
    const char* name;
    const char* subject;
    std::string altNames; // the subjectAltName value, or empty for none
};

const NamedCertificate kCertificates[] = {
    {"ip-and-dns", "/O=Dov Test/CN=wrong.example", "IP:127.0.0.1,DNS:localhost,DNS:*.dov.test"},
    {"cn-fits-san-not", "/O=Dov Test/CN=127.0.0.1", "DNS:other.test"},
    {"stars", "/O=Dov Test/CN=*.*.*.*", ""},
    {"star-address", "/O=Dov Test/CN=x", "DNS:*.0.0.1,DNS:*"},
    {"short-star", "/O=Dov Test/CN=x", "DNS:*.test,DNS:g*.dov.test"},
    {"plain-cn", "/O=Dov Test/CN=localhost", ""},
    {"ipv6", "/O=Dov Test/CN=x", "IP:::1,email:a@dov.test,URI:http://dov.test/"},
    // The longest name kept (255 bytes), and one a byte longer, which is left out.
    {"long-names", "/O=Dov Test/CN=x",
     "DNS:" + std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
         std::string(63, 'd') + ",DNS:" + std::string(63, 'a') + "." + std::string(63, 'b') + "." +
         std::string(63, 'c') + "." + std::string(64, 'd')},
};

class HostileServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        tools = new TestCertificates;
        made = tools->MakeAuthority(kRoot, "/C=GB/O=Dov Test/CN=Dov Test Root");
        int serial = 100;
        for (const NamedCertificate& c : kCertificates)
            made = made && MakeWithNames(c, ++serial);
    }
    static void TearDownTestSuite()
    {
        delete tools;
        tools = nullptr;
    }
    static bool MakeWithNames(const NamedCertificate& c, int serial)
    {
        const std::string name = c.name;
        std::string extensions = "-extfile " + name + ".ext";
        if (c.altNames.empty())
            extensions.clear();
        std::ofstream(tools->Folder() + "/" + name + ".ext") << "subjectAltName=" << c.altNames << "\n";
        return tools->Run("openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                          ".csr -subj '" + c.subject + "'") &&
               tools->Run("openssl x509 -req -in " + name + ".csr -CA " + kRoot + ".pem -CAkey " + kRoot +
                          ".key -set_serial " + std::to_string(serial) + " -sha1 -days 30 " + extensions +
                          " -out " + name + ".pem") &&
               tools->Run("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
    }
    void SetUp() override
    {
        ASSERT_TRUE(made);
        const std::string root = tools->Pem(kRoot);
        ASSERT_EQ(ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(root.data()), int32_t(root.size())), 1);
    }
    void TearDown() override { ProtoSslClrCACerts(); }

    X509Certificate Parsed(const char* name)
    {
        const std::vector<uint8_t> der = tools->Der(name);
        X509Certificate certificate;
        EXPECT_EQ(X509ParseCertificate(&certificate, der.data(), int32_t(der.size())), 0) << name;
        return certificate;
    }

    static TestCertificates* tools;
    static bool made;
    SocketLayerScope sockets;
};
TestCertificates* HostileServerTest::tools = nullptr;
bool HostileServerTest::made = false;

// Updates until 'stat' leaves 0 or 'fail' is set (or ten seconds passed); 'fail'.
int32_t Handshake(ProtoSslRefT* ref)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        ProtoSslUpdate(ref);
        if (ProtoSslStat(ref, NetSelector("stat"), nullptr, 0) != 0 || ProtoSslStat(ref, NetSelector("fail"), nullptr, 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return ProtoSslStat(ref, NetSelector("fail"), nullptr, 0);
}
} // namespace

TEST_F(HostileServerTest, SubjectAltNamesAreReadAndRuleOverTheCommonName)
{
    const X509Certificate both = Parsed("ip-and-dns");
    EXPECT_EQ(both.altNames.present, 1);
    ASSERT_EQ(both.altNames.dnsCount, 2);
    EXPECT_STREQ(both.altNames.dns[0], "localhost");
    EXPECT_STREQ(both.altNames.dns[1], "*.dov.test");
    ASSERT_EQ(both.altNames.addressCount, 1);
    EXPECT_EQ(both.altNames.addressLength[0], 4u);
    EXPECT_EQ(HexOf(both.altNames.address[0], 4), "7f000001");
    const X509Certificate six = Parsed("ipv6");
    EXPECT_EQ(six.altNames.dnsCount, 0) << "an e-mail address and a URI are no host names";
    ASSERT_EQ(six.altNames.addressCount, 1);
    EXPECT_EQ(HexOf(six.altNames.address[0], 16), "00000000000000000000000000000001");
    EXPECT_EQ(Parsed("stars").altNames.present, 0);
    const X509Certificate longNames = Parsed("long-names");
    ASSERT_EQ(longNames.altNames.dnsCount, 1);
    EXPECT_EQ(std::strlen(longNames.altNames.dns[0]), 255u);
    EXPECT_EQ(SslCertificateMatch(&longNames, longNames.altNames.dns[0]), 1);

    const struct
    {
        const char* certificate;
        const char* host;
        int32_t match;
    } cases[] = {
        {"ip-and-dns", "127.0.0.1", 1},
        {"ip-and-dns", "LOCALHOST", 1},
        {"ip-and-dns", "games.dov.test", 1},
        {"ip-and-dns", "a.games.dov.test", 0},
        {"ip-and-dns", "dov.test", 0},
        {"ip-and-dns", "127.0.0.2", 0},
        {"ip-and-dns", "wrong.example", 0}, // with names of its own, the common name is not read
        {"cn-fits-san-not", "127.0.0.1", 0},
        {"cn-fits-san-not", "other.test", 1},
        {"stars", "127.0.0.1", 0}, // a star never stands for part of an address
        {"stars", "a.b.c.d", 0},
        {"star-address", "127.0.0.1", 0},
        {"star-address", "localhost", 0},
        {"short-star", "dov.test", 0}, // a star needs two labels behind it
        {"short-star", "games.dov.test", 0},
        {"plain-cn", "localhost", 1}, // without subjectAltName, the common name
        {"plain-cn", "127.0.0.1", 0},
        {"ipv6", "::1", 1},
        {"ipv6", "0:0::1", 1},
        {"ipv6", "127.0.0.1", 0},
        {"ipv6", "x", 0},
    };
    for (const auto& c : cases)
    {
        const X509Certificate certificate = Parsed(c.certificate);
        EXPECT_EQ(SslCertificateMatch(&certificate, c.host), c.match) << c.certificate << " for " << c.host;
    }
}

TEST_F(HostileServerTest, AHandshakeRefusesACertificateMadeOutToAnotherHost)
{
    const struct
    {
        const char* certificate;
        const char* host;
        int32_t fail;
    } cases[] = {
        {"cn-fits-san-not", "127.0.0.1", kProtoSslErrCertHost},
        {"stars", "127.0.0.1", kProtoSslErrCertHost},
        {"star-address", "127.0.0.1", kProtoSslErrCertHost},
        {"ip-and-dns", "127.0.0.1", 0},
        {"ip-and-dns", "localhost", 0},
    };
    for (const auto& c : cases)
    {
        TlsTestServer server;
        ASSERT_TRUE(server.Start(tools->CertPath(c.certificate), tools->KeyPath(c.certificate))) << c.certificate;
        ProtoSslRefT* ref = ProtoSslCreate();
        ASSERT_NE(ref, nullptr);
        const std::string address = std::string(c.host) + ":" + std::to_string(server.Port());
        ASSERT_EQ(ProtoSslConnect(ref, 1, address.c_str(), 0x7F000001u, 0), 0);
        EXPECT_EQ(Handshake(ref), c.fail) << c.certificate << " for " << c.host;
        EXPECT_EQ(ProtoSslStat(ref, NetSelector("stat"), nullptr, 0) > 0, c.fail == 0) << c.certificate;
        ProtoSslDestroy(ref);
    }
}

namespace
{
// The request's end: its whole body (or "" when it failed) and the receive result.
std::string Fetch(ProtoHttpRefT* client, const std::string& url, int32_t& result)
{
    result = PROTOHTTP_RECVWAIT;
    if (ProtoHttpGet(client, url.c_str(), 0) != 0)
        return "";
    std::string text(65536, '\0');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        result = ProtoHttpRecvAll(client, text.data(), int32_t(text.size()));
        if (result != PROTOHTTP_RECVWAIT)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    text.resize(result >= 0 ? size_t(result) : 0);
    return text;
}

class HostileHttpTest : public ::testing::Test
{
protected:
    void SetUp() override { client = ProtoHttpCreate(4096); }
    void TearDown() override
    {
        ProtoHttpDestroy(client);
        ProtoHttpClrCACerts();
    }
    SocketLayerScope sockets;
    ProtoHttpRefT* client = nullptr;
};
} // namespace

TEST_F(HostileHttpTest, AResetCutsATlsBodyWithoutLengthAndTheRequestFails)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.MakeCertificate("127.0.0.1"));
    const std::string cut = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nthe first half of a body";
    LocalHttpServer::Route reset("/reset", 0, "", {}, cut);
    reset.reset = true;
    ASSERT_TRUE(server.Start({reset, {"/whole", 200, "a whole body"}}));
    const std::string& pem = server.CertificatePem();
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    int32_t result = 0;
    EXPECT_EQ(Fetch(client, server.Base() + "/whole", result), "a whole body");
    EXPECT_EQ(result, 12);
    EXPECT_EQ(Fetch(client, server.Base() + "/reset", result), "");
    EXPECT_LT(result, 0) << "a cut body is no whole one";
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0), -1);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("essl"), nullptr, 0), kProtoSslErrConnect);
}

TEST_F(HostileHttpTest, WithoutTheStatusLineCheckAHeaderOfAnyFirstLineIsReadWhole)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/odd", 0, "", {}, "SPEEDWALL 1\r\nContent-Length: 5\r\n\r\nfiveX"},
                              {"/twice", 0, "", {}, "odd\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nsixsix"}}));
    // The connection record is told as well, and has no use for it.
    ProtoHttpControl(client, ProtoHttpSelector("hver"), 0, 0, nullptr);
    int32_t result = 0;
    EXPECT_EQ(Fetch(client, server.Base() + "/odd", result), "fiveX");
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("code"), nullptr, 0), 200);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("head"), nullptr, 0), 34);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("body"), nullptr, 0), 5);
    char header[64] = {};
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("htxt"), header, sizeof header), 0);
    EXPECT_STREQ(header, "SPEEDWALL 1\r\nContent-Length: 5\r\n");
    // The fields are still checked: two lengths that differ fail the answer.
    EXPECT_EQ(Fetch(client, server.Base() + "/twice", result), "");
    EXPECT_LT(result, 0);
    // With the check on, the first answer fails too.
    ProtoHttpControl(client, ProtoHttpSelector("hver"), 1, 0, nullptr);
    EXPECT_EQ(Fetch(client, server.Base() + "/odd", result), "");
    EXPECT_LT(result, 0);
}

TEST_F(HostileHttpTest, TheDateOfAnAnswerIsItsLastModifiedField)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/dated", 200, "old news", {{"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}}},
                              {"/undated", 200, "no date"},
                              {"/unreadable", 200, "bad date", {{"Last-Modified", "yesterday"}}}}));
    const struct
    {
        const char* path;
        const char* body;
        int32_t date;
    } cases[] = {
        {"/dated", "old news", 784111777},
        {"/undated", "no date", 0},
        {"/unreadable", "bad date", 0},
    };
    for (const auto& c : cases)
    {
        int32_t result = 0;
        EXPECT_EQ(Fetch(client, server.Base() + c.path, result), c.body);
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("date"), nullptr, 0), c.date) << c.path;
    }
}
