/*
 * Drives the HTTP client against small local servers and checks both what the caller gets back and
 * what the server received. A test scripts the server's answers by path, starts a request, then
 * runs it to its end with one of two polling helpers: Finish advances the client and looks at
 * 'done', while Gather reads the body through ProtoHttpRecvAll. Since the client never blocks,
 * both helpers loop under a five-second limit. The fixture gives each of its tests a new client
 * and server, whereas the list of trusted certificates belongs to no client and has to be cleared
 * between tests. Pipelined requests are first queued by URL, sent by a call with a null URL, and
 * then stepped through with 'pnxt'.
 */
#include "netsdk/proto/proto_http.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_ssl.h"

namespace
{
// Updates the client until its request has ended (or five seconds passed); its 'done'.
int32_t Finish(ProtoHttpRefT* client)
{
    // A request that is still running at the time limit leaves 0 here, which matches neither the 1
    // nor the -1 that callers expect, so a hang shows up as a failed check.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int32_t done = 0;
    // Status is read before the first update, so a request that has already ended returns without
    // another step. No body bytes are taken here; a caller that wants them reads them afterwards.
    while ((done = ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0)) == 0 &&
           std::chrono::steady_clock::now() < end)
    {
        ProtoHttpUpdate(client);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done;
}

// The whole body, gathered while the request runs; the last receive result in result.
std::string Gather(ProtoHttpRefT* client, int32_t& result, int32_t capacity = 65536)
{
    std::string text(size_t(capacity), '\0');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do
    {
        // There is no ProtoHttpUpdate in this loop: the helper relies on ProtoHttpRecvAll to
        // advance the request as well as to collect the bytes. The same buffer has to be passed on
        // every round, because the body is built up in it across calls.
        result = ProtoHttpRecvAll(client, text.data(), capacity);
        if (result != PROTOHTTP_RECVWAIT)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    } while (std::chrono::steady_clock::now() < end);
    // Zero is a valid length (an empty body), while a negative result, including a wait that ran
    // into the time limit, gives an empty text. Callers that must tell these apart look at result.
    text.resize(result >= 0 ? size_t(result) : 0);
    return text;
}

// Builds repeatable text in which lost or doubled pieces show. Index 0 gives 'a', 1 gives 'h' (7),
// and 13 gives (91 + 1) % 26 = 14, 'o'. The i / 13 term stretches the period from 26 to 169
// characters; neither 4,096 nor 777 is a multiple of that, so a slip by one client buffer or one
// chunk does not line up again.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + (i * 7 + i / 13) % 26);
    return s;
}

// Members are built in the order written and destroyed in reverse, so the socket scope outlives
// the server. TearDown runs before the member destructors, which means the client is closed while
// both still exist.
class ProtoHttpTest : public ::testing::Test
{
protected:
    SocketLayerScope sockets;
    // 4,096 bytes is the smallest buffer the client accepts, which lets moderately sized bodies
    // exceed it and pass through in several pieces.
    void SetUp() override { client = ProtoHttpCreate(4096); }
    void TearDown() override
    {
        ProtoHttpDestroy(client);
        // The list takes no client argument and would otherwise carry a certificate trusted in one
        // test over to the next, where a server is expected to be refused.
        ProtoHttpClrCACerts();
    }
    ProtoHttpRefT* client = nullptr;
    LocalHttpServer server;
};
} // namespace

// Covers the three ways a body's end is known: by length, by a last chunk, and by the server
// closing the connection. One client serves all three in turn, so state left from one framing
// would disturb the next.
TEST_F(ProtoHttpTest, GetSendsItsHeaderAndReadsBodiesOfEveryFraming)
{
    const std::string big = Pattern(20000);
    // The 20,000 bytes go out as 25 chunks of 777 and one of 575. As 4,096 is not a multiple of
    // 777, chunk borders fall at changing places in the client's buffer. The entry with status 0
    // supplies its whole answer as raw text, without a Content-Length.
    ASSERT_TRUE(server.Start({{"/plain", 200, "open road"},
                              {"/chunked", 200, big, {}, "", 777},
                              {"/closed", 0, "", {}, "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\nto the close"}}));
    struct Case
    {
        const char* path;
        std::string body;
    };
    for (const Case& c : {Case{"/plain?x=1", "open road"}, Case{"/chunked", big}, Case{"/closed", "to the close"}})
    {
        ASSERT_EQ(ProtoHttpGet(client, (server.Base() + c.path).c_str(), 0), 0);
        int32_t result = 0;
        EXPECT_EQ(Gather(client, result), c.body) << c.path;
        EXPECT_EQ(result, int32_t(c.body.size())) << c.path;
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("code"), nullptr, 0), 200) << c.path;
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0), 1) << c.path;
        // The chunked and the closed answer announce no total, so for them this size must come
        // from the bytes counted while reading.
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("body"), nullptr, 0), int32_t(c.body.size()));
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/plain?x=1");
    EXPECT_NE(requests[0].headers.find("Host: 127.0.0.1:" + std::to_string(server.Port())), std::string::npos);
    // A GET carries an explicit zero length, and because 'keep' was not set it also asks the
    // server to close.
    EXPECT_NE(requests[0].headers.find("Content-Length: 0"), std::string::npos);
    EXPECT_NE(requests[0].headers.find("Accept: */*"), std::string::npos);
    EXPECT_NE(requests[0].headers.find("Connection: Close"), std::string::npos);
    char sent[1024];
    ProtoHttpStatus(client, ProtoHttpSelector("rtxt"), sent, sizeof sent);
    // Searching backwards from position 0 can match at the start only, which makes this a "begins
    // with" check. The text is that of the third request, not of the first.
    EXPECT_EQ(std::string(sent).rfind("GET /closed HTTP/1.1\r\n", 0), 0u);
}

TEST_F(ProtoHttpTest, PostCarriesABodyLargerThanTheBufferAndTheAppendedLines)
{
    // At 14,336 bytes the body is three and a half times the client's buffer, so the POST call
    // cannot take it whole and the ProtoHttpSend path is really used.
    const std::string body = Pattern(14336);
    ASSERT_TRUE(server.Start({{"/up", 200, "stored"}}));
    ASSERT_EQ(ProtoHttpControl(client, ProtoHttpSelector("apnd"), 0, 0, "Content-Type: image/jpeg\r\n"), 0);
    const int32_t first = ProtoHttpPost(client, (server.Base() + "/up").c_str(), body.data(), int32_t(body.size()), 0);
    // The count returned is where the remaining bytes start. Were it 0 or the full size, the loop
    // below would not be testing a split upload.
    ASSERT_GT(first, 0);
    ASSERT_LT(first, int32_t(body.size()));
    int32_t sent = first;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sent < int32_t(body.size()) && std::chrono::steady_clock::now() < end)
    {
        ProtoHttpUpdate(client);
        // A result of 0 is normal while the header is still going out, so it means "try again";
        // only a negative value ends the test. The offset moves by the bytes actually taken, not
        // by those offered.
        const int32_t n = ProtoHttpSend(client, body.data() + sent, int32_t(body.size()) - sent);
        ASSERT_GE(n, 0);
        sent += n;
    }
    int32_t result = 0;
    EXPECT_EQ(Gather(client, result), "stored");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_NE(requests[0].headers.find("Content-Type: image/jpeg"), std::string::npos);
    // Unlike the GET with nothing appended, this request is expected to go out without the
    // client's own Accept line.
    EXPECT_EQ(requests[0].headers.find("Accept:"), std::string::npos);
}

TEST_F(ProtoHttpTest, RedirectsAreFollowedThreeTimesAndAPostBecomesAGet)
{
    auto to = [](const char* where) {
        return std::string("HTTP/1.1 302 Found\r\nLocation: ") + where + "\r\nContent-Length: 0\r\n\r\n";
    };
    // From /r1 the path is /r2, /r3, /end: three redirects, which the default limit allows.
    // Starting at /r0 adds one more hop in front, so the redirect given by /r3 is the fourth.
    ASSERT_TRUE(server.Start({{"/r1", 0, "", {}, to("/r2")},
                              {"/r2", 0, "", {}, to("/r3")},
                              {"/r3", 0, "", {}, to("/end")},
                              {"/r0", 0, "", {}, to("/r1")},
                              {"/end", 200, "arrived"},
                              {"/p", 0, "", {}, "HTTP/1.1 303 See Other\r\nLocation: /end\r\n\r\n"}}));
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/r1").c_str(), 0), 0);
    int32_t result = 0;
    EXPECT_EQ(Gather(client, result), "arrived");
    // A fourth redirect is one too many.
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/r0").c_str(), 0), 0);
    EXPECT_EQ(Finish(client), -1);
    // The return value is the count of body bytes taken at once, here 3, hence the check for more
    // than 0 where a GET gives 0. The client has just failed a request and must start this one
    // without any reset by the caller.
    ASSERT_GT(ProtoHttpPost(client, (server.Base() + "/p").c_str(), "a=1", 3, 0), 0);
    EXPECT_EQ(Gather(client, result), "arrived");
    const auto requests = server.Requests();
    // Four requests for the first chain, four for the second (/r0 to /r3, with /end not asked
    // for), and two for the POST and the GET that follows it: 4 + 4 + 2 = 10. Index 7 is therefore
    // the last request of the refused chain.
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_EQ(requests[7].path, "/r3");
    EXPECT_EQ(requests[8].method, "POST");
    EXPECT_EQ(requests[9].method, "GET");
    EXPECT_EQ(requests[9].path, "/end");
    EXPECT_EQ(requests[9].body, "");
}

TEST_F(ProtoHttpTest, BrokenAnswersFailTheRequest)
{
    // In order: 5 of 100 announced bytes; a whole chunk but no closing zero chunk; a chunk size
    // that is not hexadecimal; a first line that does not begin with "HTTP"; a negative length;
    // and a header that stops before its blank line.
    ASSERT_TRUE(server.Start({
        {"/cut", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"},
        {"/cutchunks", 0, "", {}, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
        {"/badchunk", 0, "", {}, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"},
        {"/notttp", 0, "", {}, "SMTP ready and waiting for you\r\n\r\n"},
        {"/badlength", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"},
        {"/headerless", 0, "", {}, "HTTP/1.1 200 OK\r\nX: y"},
    }));
    for (const char* path : {"/cut", "/cutchunks", "/badchunk", "/notttp", "/badlength", "/headerless"})
    {
        ASSERT_EQ(ProtoHttpGet(client, (server.Base() + path).c_str(), 0), 0);
        int32_t result = 0;
        Gather(client, result);
        // Bytes that did arrive, such as "short", must not pass for a complete body: both the
        // receive result and 'done' report the failure.
        EXPECT_EQ(result, PROTOHTTP_RECVFAIL) << path;
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0), -1) << path;
    }
}

TEST_F(ProtoHttpTest, ServerErrorsEndDoneWithTheirCode)
{
    ASSERT_TRUE(server.Start({{"/e", 500, "down"}}));
    // The second path has no scripted answer, and the server replies 404 to it. An HTTP error is
    // still a complete exchange, so 'done' is 1 and the caller has to look at 'code' to notice it.
    for (const char* path : {"/e", "/nothing-here"})
    {
        ASSERT_EQ(ProtoHttpGet(client, (server.Base() + path).c_str(), 0), 0);
        EXPECT_EQ(Finish(client), 1);
    }
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("code"), nullptr, 0), 404);
}

TEST_F(ProtoHttpTest, ARefusedConnectionFails)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(net_test::UnansweredPort()) + "/x";
    // Starting succeeds because the connection is made later, during the updates. The refusal
    // appears first in 'done', and 'essl' then tells the reason. A URL without a host, by
    // contrast, is turned down at the start.
    ASSERT_EQ(ProtoHttpGet(client, url.c_str(), 0), 0);
    EXPECT_EQ(Finish(client), -1);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("essl"), nullptr, 0), kProtoSslErrConnect);
    EXPECT_LT(ProtoHttpGet(client, "http:///nohost", 0), 0);
    EXPECT_EQ(ProtoHttpDelete(nullptr, url.c_str()), -1);
}

TEST_F(ProtoHttpTest, ReceiveAllStopsAtItsBuffer)
{
    ASSERT_TRUE(server.Start({{"/b", 200, Pattern(150)}}));
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/b").c_str(), 0), 0);
    // The 150 bytes fit into the client's buffer, so after this they are all waiting and a single
    // ProtoHttpRecvAll call, with no polling, reaches the limit of 100 - 1 = 99 bytes.
    Finish(client);
    char text[100];
    EXPECT_EQ(ProtoHttpRecvAll(client, text, sizeof text), PROTOHTTP_RECVBUFF);
    EXPECT_EQ(std::string(text, 99), Pattern(150).substr(0, 99));
}

TEST_F(ProtoHttpTest, HeaderFieldsAreWalkedInOrderWithFoldedLinesJoined)
{
    ASSERT_TRUE(server.Start({{"/f", 0, "", {},
                               "HTTP/1.1 302 Found\r\nX-First: one\r\nX-Folded: two\r\n \tparts\r\n"
                               "Location: /elsewhere\r\nContent-Length: 0\r\n\r\n"}}));
    ProtoHttpControl(client, ProtoHttpSelector("rmax"), 0, 0, nullptr);
    // This request is expected to fail, but it leaves the client with a current host and port,
    // against which the relative Location is completed further down.
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/f").c_str(), 0), 0);
    Finish(client);
    char header[1024] = {};
    // With no redirect allowed the first one fails the request.
    ASSERT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("htxt"), header, sizeof header), -1);
    ProtoHttpControl(client, ProtoHttpSelector("rmax"), 3, 0, nullptr);
    const std::string text = "HTTP/1.1 302 Found\r\nX-First: one\r\nX-Folded: two\r\n \tparts\r\n"
                             "Location: /elsewhere\r\nContent-Length: 0\r\n";
    // The folded value loses its line break together with the space and tab that open the next
    // line, and nothing is put in their place: "two" and "parts" become "twoparts". The Location
    // entry is a marker, since its real value holds a port known only at run time.
    const char* rows[][2] = {{"X-First", "one"},
                             {"X-Folded", "twoparts"},
                             {"Location", "(made absolute)"},
                             {"Content-Length", "0"}};
    const std::string location = "http://127.0.0.1:" + std::to_string(server.Port()) + "/elsewhere";
    const char* at = text.c_str();
    for (const auto& row : rows)
    {
        char name[32];
        char value[64];
        // The same variable is input and output: each call starts from where the previous one
        // stopped, which is the line end of the field just read rather than the next field's first
        // letter.
        ASSERT_EQ(ProtoHttpGetNextHeader(client, at, name, sizeof name, value, sizeof value, &at), 0) << row[0];
        EXPECT_STREQ(name, row[0]);
        EXPECT_EQ(std::string(value), std::string(row[0]) == "Location" ? location : std::string(row[1]));
        ASSERT_EQ(std::strncmp(at, "\r\n", 2), 0);
    }
    char name[32];
    char value[64];
    EXPECT_EQ(ProtoHttpGetNextHeader(client, at, name, sizeof name, value, sizeof value, &at), -1);
    char small[4];
    // "X-First" needs 8 bytes with its terminator and gets 4, so the call fails instead of handing
    // out a shortened name. Passing null for next is accepted.
    EXPECT_EQ(ProtoHttpGetNextHeader(client, text.c_str(), small, sizeof small, value, sizeof value, nullptr), -1);
}

TEST_F(ProtoHttpTest, AHeadRequestHasNoBodyAndTheHeaderIsReadable)
{
    ASSERT_TRUE(server.Start({{"/h", 200, "0123456789", {{"X-Answer", "42"}}}}));
    // Before a request has been made there is no header to copy, and the result is -2.
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("htxt"), nullptr, 0), -2);
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/h").c_str(), 1), 0);
    EXPECT_EQ(Finish(client), 1);
    char header[1024];
    ASSERT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("htxt"), header, sizeof header), 0);
    char value[16];
    // Names match regardless of case: "x-answer" below finds the server's "X-Answer". The length
    // of 10 describes the body a GET would have received, although none follows.
    EXPECT_EQ(ProtoHttpGetHeaderValue(client, header, "content-length", value, sizeof value, nullptr), 0);
    EXPECT_STREQ(value, "10");
    EXPECT_EQ(ProtoHttpGetHeaderValue(client, header, "x-answer", value, sizeof value, nullptr), 0);
    EXPECT_STREQ(value, "42");
    char body[8];
    // A distinct result, not PROTOHTTP_RECVDONE, tells the caller that the request asked for the
    // header alone.
    EXPECT_EQ(ProtoHttpRecv(client, body, 1, sizeof body), PROTOHTTP_RECVHEAD);
    EXPECT_EQ(server.Requests().at(0).method, "HEAD");
}

TEST_F(ProtoHttpTest, TlsChecksTheCertificateAndItsName)
{
    ASSERT_TRUE(server.MakeCertificate("127.0.0.1"));
    ASSERT_TRUE(server.Start({{"/s", 200, "secret road"}}));
    const std::string url = server.Base() + "/s";
    ASSERT_EQ(url.rfind("https://", 0), 0u);
    // Not trusted yet: the handshake refuses the server.
    ASSERT_EQ(ProtoHttpGet(client, url.c_str(), 0), 0);
    EXPECT_EQ(Finish(client), -1);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("essl"), nullptr, 0), kProtoSslErrCertSigner);
    const std::string& pem = server.CertificatePem();
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    ASSERT_EQ(ProtoHttpGet(client, url.c_str(), 0), 0);
    int32_t result = 0;
    EXPECT_EQ(Gather(client, result), "secret road");
    EXPECT_EQ(server.Requests().back().path, "/s");
    // Trusted, but for another name.
    const std::string other = "https://localhost:" + std::to_string(server.Port()) + "/s";
    ASSERT_EQ(ProtoHttpGet(client, other.c_str(), 0), 0);
    EXPECT_EQ(Finish(client), -1);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("essl"), nullptr, 0), kProtoSslErrCertHost);
    EXPECT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>("not a certificate"), 17), -1);
}

TEST_F(ProtoHttpTest, TlsRedirectsStayOnTls)
{
    LocalHttpServer plain;
    ASSERT_TRUE(plain.Start({{"/open", 200, "in the clear"}}));
    ASSERT_TRUE(server.MakeCertificate("127.0.0.1"));
    const std::string down = "HTTP/1.1 302 Found\r\nLocation: " + plain.Base() + "/open\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(server.Start({{"/down", 0, "", {}, down},
                              {"/rel", 302, "", {{"Location", "/s"}}},
                              {"/s", 200, "secret road"}}));
    const std::string& pem = server.CertificatePem();
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    // To plain HTTP: refused, and nothing reaches the plain server.
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/down").c_str(), 0), 0);
    EXPECT_EQ(Finish(client), -1);
    EXPECT_TRUE(plain.Requests().empty());
    // A relative Location stays on the protected server, its port written out.
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/rel").c_str(), 0), 0);
    int32_t result = 0;
    EXPECT_EQ(Gather(client, result), "secret road");
    char location[128];
    // This header is not from the server. The call completes its relative path with the scheme,
    // host and port the client last talked to, which is why the /rel request must come first.
    char header[] = "HTTP/1.1 302 Found\r\nLocation: /x\r\n";
    ASSERT_EQ(ProtoHttpGetHeaderValue(client, header, "location", location, sizeof location, nullptr), 0);
    EXPECT_EQ(std::string(location), "https://127.0.0.1:" + std::to_string(server.Port()) + "/x");
    ProtoHttpClrCACerts();
}

TEST_F(ProtoHttpTest, UrlsAreSplitAndValuesEncoded)
{
    char scheme[8];
    char host[64];
    int32_t port = 0;
    int32_t secure = 0;
    // Leading blanks are passed over, the host keeps its capitals, and the returned text starts at
    // the path's slash.
    const char* rest = ProtoHttpUrlParse("  https://Example.org:8443/a/b?c=d", scheme, sizeof scheme, host,
                                         sizeof host, &port, &secure);
    EXPECT_STREQ(scheme, "https");
    EXPECT_STREQ(host, "Example.org");
    EXPECT_EQ(port, 8443);
    EXPECT_EQ(secure, 1);
    EXPECT_STREQ(rest, "/a/b?c=d");
    ProtoHttpUrlParse("http://h", scheme, sizeof scheme, host, sizeof host, &port, &secure);
    EXPECT_EQ(port, 80);
    ProtoHttpUrlParse("https://h/", scheme, sizeof scheme, host, sizeof host, &port, &secure);
    EXPECT_EQ(port, 443);

    char text[32] = "x";
    // The name is appended as it stands, so its '&' and '=' survive; only the value is encoded.
    // The byte 0xE9 is negative where char is signed and must still come out as exactly two
    // digits.
    ProtoHttpUrlEncodeParam(text, sizeof text, "&v=", "a b/\xe9");
    EXPECT_STREQ(text, "x&v=a%20b%2F%E9");
    char small[8] = "";
    // Two bytes of room when the space comes: the text stops before it.
    ProtoHttpUrlEncodeParam(small, sizeof small, "v=", "abcd e");
    EXPECT_STREQ(small, "v=abcd");
    // A buffer without a terminator is cut to one.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(ProtoHttpUrlEncodeParam(full, sizeof full, "&x=", "1"), 0);
    EXPECT_STREQ(full, "abc");
    char number[16] = "";
    ProtoHttpUrlEncodeIntParam(number, sizeof number, "&n=", -12);
    // The minus sign stays as it is; passed as text to ProtoHttpUrlEncodeParam it would become
    // "%2D".
    EXPECT_STREQ(number, "&n=-12");
}

namespace
{
int32_t Refuse(ProtoHttpRefT*, char*, uint32_t, const char*, int32_t, void*)
{
    // The exact number matters: ProtoHttpGet hands the callback's negative result on to its
    // caller, where the test looks for it.
    return -7;
}
int32_t AddToken(ProtoHttpRefT*, char* header, uint32_t space, const char*, int32_t, void* user)
{
    const std::string line = std::string("Authorization: ") + static_cast<const char*>(user) + "\r\n";
    // The strict comparison keeps one byte for the terminator. The line here has 15 + 10 + 2 = 27
    // characters, so it is added to a header of at most space - 28. Without room the request still
    // goes out, just without the line.
    if (std::strlen(header) + line.size() < space)
        std::strcat(header, line.c_str());
    return 0;
}
} // namespace

TEST_F(ProtoHttpTest, TheCustomHeaderCallbackAddsLinesOrStopsTheRequest)
{
    ASSERT_TRUE(server.Start({{"/h", 200, "seen"}}));
    char token[] = "Bearer abc";
    ProtoHttpCallback(client, AddToken, nullptr, token);
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/h").c_str(), 0), 0);
    int32_t result = 0;
    EXPECT_EQ(Gather(client, result), "seen");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].headers.find("Authorization: Bearer abc"), std::string::npos);
    ProtoHttpCallback(client, Refuse, nullptr, nullptr);
    EXPECT_EQ(ProtoHttpGet(client, (server.Base() + "/h").c_str(), 0), -7);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0), 0) << "nothing started";
    // Waiting on 'done' would use up the whole time limit, since it stays 0 when nothing was
    // started. A fixed number of updates gives a wrongly queued request the chance to reach the
    // server.
    for (int i = 0; i < 20; ++i)
        ProtoHttpUpdate(client);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ProtoHttpTest, AHostNameIsLookedUpWithoutBlockingTheConnect)
{
    ASSERT_TRUE(server.Start({{"/named", 200, "by name"}}));
    const std::string url = "http://localhost:" + std::to_string(server.Port()) + "/named";
    ASSERT_EQ(ProtoHttpGet(client, url.c_str(), 0), 0);
    // The request counts as complete once the answer is in, even though the body has not been
    // read; Gather then takes it from the client's buffer.
    EXPECT_EQ(Finish(client), 1);
    int32_t result = 0;
    EXPECT_EQ(Gather(client, result), "by name");
}

TEST(ProtoSsl, WithoutTheSocketLayerAConnectFailsAtOnce)
{
    // A plain TEST without the fixture, so no SocketLayerScope exists here. The refusal comes as
    // the return value of the connect, and no failure is recorded for the connection ('fail' stays
    // 0).
    ProtoSslRefT* ssl = ProtoSslCreate();
    EXPECT_EQ(ProtoSslConnect(ssl, 0, "127.0.0.1", 0, 80), kProtoSslNoSocket);
    EXPECT_EQ(ProtoSslStat(ssl, ProtoHttpSelector("stat"), nullptr, 0), -1);
    EXPECT_EQ(ProtoSslStat(ssl, ProtoHttpSelector("fail"), nullptr, 0), 0);
    ProtoSslDestroy(ssl);
}

namespace
{
// The current answer of a pipeline: its body, or "HEAD" for a bodiless answer; the receive
// result in result, its status code in code. Then the client is told to go on to the next answer.
std::string NextPipelined(ProtoHttpRefT* client, int32_t& result, int32_t& code)
{
    std::string body = Gather(client, result);
    if (result == PROTOHTTP_RECVHEAD)
        body = "HEAD";
    code = ProtoHttpStatus(client, ProtoHttpSelector("code"), nullptr, 0);
    // Must come after the body and the code have been read, because from here on the client
    // reports on the next answer. It is accepted after the last answer as well.
    EXPECT_EQ(ProtoHttpControl(client, ProtoHttpSelector("pnxt"), 0, 0, nullptr), 0);
    return body;
}
} // namespace

TEST_F(ProtoHttpTest, PipelinedRequestsLeaveTogetherAndTheirAnswersAreSplitApart)
{
    const std::string big = Pattern(2500);
    // /one waits and leaves in one write with /two's chunked answer; /three's answer breaks off
    // within its status line, /five's within its body; /four is asked for its header only.
    ASSERT_TRUE(server.Start({{"/one", 200, "first answer", {}, "", 0, 0, true},
                              {"/two", 200, "second, in chunks of five", {}, "", 5},
                              {"/three", 201, "third", {}, "", 0, 11},
                              {"/four", 200, "never sent to a HEAD"},
                              {"/five", 200, big, {}, "", 0, 1200}}));
    ASSERT_EQ(ProtoHttpControl(client, ProtoHttpSelector("keep"), 1, 0, nullptr), 0);
    ASSERT_EQ(ProtoHttpControl(client, ProtoHttpSelector("pipe"), 1, 0, nullptr), 0);
    struct Case
    {
        const char* path;
        uint32_t head;
        std::string body;
        int32_t code;
    };
    const Case cases[] = {{"/one", 0, "first answer", 200},
                          {"/two", 0, "second, in chunks of five", 200},
                          {"/three", 0, "third", 201},
                          {"/four", 1, "HEAD", 200},
                          {"/five", 0, big, 200}};
    for (const Case& c : cases)
        ASSERT_EQ(ProtoHttpGet(client, (server.Base() + c.path).c_str(), c.head), 0) << c.path;
    // Only queued so far: nothing has gone out.
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0), 0);
    EXPECT_TRUE(server.Requests().empty());
    char sent[1024];
    ProtoHttpStatus(client, ProtoHttpSelector("rtxt"), sent, sizeof sent);
    // 'rtxt' already shows the request queued last, not the first one waiting to be sent.
    EXPECT_EQ(std::string(sent).rfind("GET /five HTTP/1.1\r\n", 0), 0u);
    ASSERT_EQ(ProtoHttpGet(client, nullptr, 0), 0);
    for (const Case& c : cases)
    {
        int32_t result = 0;
        int32_t code = 0;
        const std::string body = NextPipelined(client, result, code);
        EXPECT_EQ(body, c.body) << c.path;
        EXPECT_EQ(code, c.code) << c.path;
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("plst"), nullptr, 0), 0) << c.path;
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(requests[i].path, cases[i].path);
        EXPECT_EQ(requests[i].method, cases[i].head ? "HEAD" : "GET");
        // Connections are numbered from 1, so this proves that all five requests shared the first
        // one.
        EXPECT_EQ(requests[i].connection, 1) << i;
        // Every request but the last had the next one behind it before it was answered.
        EXPECT_EQ(requests[i].followedAtOnce, i < 4 ? 1 : 0) << i;
    }
    // The connection stays open for the next request.
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/three").c_str(), 0), 0);
    // 'pipe' is still on, so a single request also needs this second call to leave the queue.
    ASSERT_EQ(ProtoHttpGet(client, nullptr, 0), 0);
    ASSERT_EQ(Finish(client), 1);
    EXPECT_EQ(server.Requests().at(5).connection, 1);
}

TEST_F(ProtoHttpTest, AServerThatDropsAPipelineSaysSoThroughPlst)
{
    // /close ends its connection openly; /quiet just closes it after its answer.
    ASSERT_TRUE(server.Start({{"/close", 200, "last one", {{"Connection", "close"}}},
                              {"/quiet", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nquiet"},
                              {"/more", 200, "more"}}));
    ASSERT_EQ(ProtoHttpControl(client, ProtoHttpSelector("keep"), 1, 0, nullptr), 0);
    ASSERT_EQ(ProtoHttpControl(client, ProtoHttpSelector("pipe"), 1, 0, nullptr), 0);
    struct Case
    {
        const char* first;
        const char* body;
    };
    // Both rounds queue three requests and get one answer. They run on one client, so the second
    // round also shows that the 1 left in 'plst' by the first is cleared.
    for (const Case& c : {Case{"/close", "last one"}, Case{"/quiet", "quiet"}})
    {
        ASSERT_EQ(ProtoHttpGet(client, (server.Base() + c.first).c_str(), 0), 0);
        ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/more").c_str(), 0), 0);
        ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/more").c_str(), 0), 0);
        ASSERT_EQ(ProtoHttpGet(client, nullptr, 0), 0);
        int32_t result = 0;
        int32_t code = 0;
        EXPECT_EQ(NextPipelined(client, result, code), c.body) << c.first;
        EXPECT_EQ(result, int32_t(std::strlen(c.body)));
        EXPECT_EQ(code, 200);
        if (std::string(c.first) == "/close")
        {
            // Known from the header: the answer itself is whole, the rest will not come.
            EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("plst"), nullptr, 0), 1);
            EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0), 1);
            char byte;
            EXPECT_EQ(ProtoHttpRecv(client, &byte, 1, 1), PROTOHTTP_RECVDONE) << "nothing more to read";
            continue;
        }
        // Known only when the next answer finds the connection gone: it failed unanswered.
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("plst"), nullptr, 0), 0);
        EXPECT_EQ(Finish(client), -1);
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("plst"), nullptr, 0), 1);
        EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("code"), nullptr, 0), -1);
    }
    // A new request starts clean on a new connection.
    ASSERT_EQ(ProtoHttpGet(client, (server.Base() + "/more").c_str(), 0), 0);
    ASSERT_EQ(ProtoHttpGet(client, nullptr, 0), 0);
    int32_t result = 0;
    EXPECT_EQ(Gather(client, result), "more");
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("plst"), nullptr, 0), 0);
    const auto requests = server.Requests();
    // A lower bound, as it is not fixed how many of the dropped /more requests the server still
    // recorded. Certain are the two that were answered and the last one.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.back().path, "/more");
    EXPECT_NE(requests.back().connection, requests.front().connection);
}
