#include "network/http_request_manager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"
#include "network/http_request_messages.h"
#include "network/network_request_pool.h"
#include "network/web_form.h"
#include "network/online_peer_test_support.h"

namespace
{

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 31 + i / 7) & 0xff);
    return s;
}

uint32_t Word(const NetworkRequest& r, uint32_t word)
{
    return RequestReply::Word(r, word);
}

class HttpRequests : public ::testing::Test
{
protected:
    void TearDown() override { ProtoHttpClrCACerts(); }

    // The module's late update takes the frame's requests; then frames run (early update, the
    // handles' polls) until every handle is done or five seconds have passed.
    bool Run(std::vector<NetworkRequest*> requests)
    {
        net.module.LateUpdate();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            net.module.EarlyUpdate();
            bool all = true;
            for (NetworkRequest* r : requests)
            {
                r->Update();
                all = all && r->state == NetworkRequest::kDone;
            }
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    template <class Message> void Start(NetworkRequest& r, Message& m)
    {
        r.NextId();
        m.head.requestId = r.requestId;
        ASSERT_TRUE(r.Start(&m, uint32_t(sizeof m), nullptr, nullptr));
    }
    OnlineHttpRequest Get(const std::string& url, char* buffer, uint32_t capacity)
    {
        OnlineHttpRequest m;
        OnlineHttpRequest::Init(m, url.c_str(), buffer, capacity);
        return m;
    }

    online_test::PublishedNetwork net;
    LocalHttpServer server;
};
} // namespace

TEST_F(HttpRequests, AGetFillsTheBufferAndAnswersTheBytesReceived)
{
    const std::string body = Pattern(9000);
    ASSERT_TRUE(server.Start({{"/data", 200, body, {}, "", 1000}, {"/exact", 200, "12345678"}}));
    std::vector<char> buffer(10000, '\x55');
    char exact[8];
    OnlineHttpRequest m = Get(server.Base() + "/data?page=2", buffer.data(), uint32_t(buffer.size()));
    m.textPlain = 1;
    OnlineHttpRequest e = Get(server.Base() + "/exact", exact, sizeof exact);
    NetworkRequest r, x;
    Start(r, m);
    Start(x, e);
    ASSERT_TRUE(Run({&r, &x}));
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.extra, -1);
    EXPECT_EQ(Word(r, 0), r.requestId);
    EXPECT_EQ(Word(r, 3), 9000u);
    EXPECT_EQ(std::string(buffer.data(), 9000), body);
    EXPECT_EQ(buffer[9000], '\x55') << "nothing is written past the answer";
    // An answer that exactly fills its buffer is whole.
    EXPECT_EQ(x.error, 0u);
    EXPECT_EQ(Word(x, 3), 8u);
    EXPECT_EQ(std::string(exact, 8), "12345678");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& first = requests[0].path == "/exact" ? requests[1] : requests[0];
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.path, "/data?page=2");
    EXPECT_NE(first.headers.find("Content-Type: text/plain"), std::string::npos);
    EXPECT_EQ(net.module.host.http.ActiveCount(), 0u);
    EXPECT_EQ(net.module.host.http.PendingCount(), 0u);
}

TEST_F(HttpRequests, APostSendsItsBodyAndContentTypeAndKeepsTheAnswer)
{
    const std::string picture = Pattern(14336);
    ASSERT_TRUE(server.Start({{"/upload", 200, "{\"ok\":true}"}, {"/quiet", 200, Pattern(6000)}}));
    char answer[64] = {};
    OnlineHttpPostRequest m{};
    m.head = NetworkRequestHead{kHttpPostRequest, 0, 0};
    std::snprintf(m.url, sizeof m.url, "%s/upload", server.Base().c_str());
    m.data = picture.data();
    m.byteCount = uint32_t(picture.size());
    m.contentType = kHttpImageJpeg;
    m.response = answer;
    m.responseCapacity = sizeof answer;
    // Without a response buffer the answer is read and dropped, whatever its size.
    OnlineHttpPostRequest quiet{};
    quiet.head = NetworkRequestHead{kHttpPostRequest, 0, 0};
    std::snprintf(quiet.url, sizeof quiet.url, "%s/quiet", server.Base().c_str());
    quiet.data = "x";
    quiet.byteCount = 1;
    NetworkRequest r, q;
    Start(r, m);
    Start(q, quiet);
    ASSERT_TRUE(Run({&r, &q}));
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(Word(r, 3), 11u);
    EXPECT_STREQ(answer, "{\"ok\":true}");
    EXPECT_EQ(q.error, 0u);
    EXPECT_EQ(Word(q, 3), 0u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& up = requests[0].path == "/upload" ? requests[0] : requests[1];
    const auto& other = requests[0].path == "/upload" ? requests[1] : requests[0];
    EXPECT_EQ(up.method, "POST");
    EXPECT_EQ(up.body, picture);
    EXPECT_NE(up.headers.find("Content-Type: image/jpeg"), std::string::npos);
    EXPECT_EQ(other.body, "x");
    EXPECT_EQ(other.headers.find("Content-Type:"), std::string::npos) << "index 5 sends no content type";
}

TEST_F(HttpRequests, AFormPostCarriesItsFieldsAndHeaderLinesOverTls)
{
    ASSERT_TRUE(server.MakeCertificate());
    ASSERT_TRUE(server.Start({{"/query", 200, "[1,2,3]"}}));
    const std::string& pem = server.CertificatePem();
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    char body[] = "name=Ann%20Lee&list=a%2Cb";
    char reply[128] = {};
    OnlineHttpFormRequest m{};
    m.head = NetworkRequestHead{kHttpFormRequest, 0, 0};
    std::snprintf(m.url, sizeof m.url, "%s/query?session=abc", server.Base().c_str());
    m.body = body;
    m.bodyLength = uint32_t(std::strlen(body));
    m.contentType = kHttpFormUrlEncoded;
    m.response = reply;
    m.responseCapacity = sizeof reply - 1;
    m.headerLines.Append("X-Client: dov\r\n");
    m.bodyCapacity = sizeof body;
    NetworkRequest r;
    Start(r, m);
    ASSERT_TRUE(Run({&r}));
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(Word(r, 3), 7u);
    EXPECT_STREQ(reply, "[1,2,3]");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/query?session=abc");
    EXPECT_EQ(requests[0].form, "name=Ann Lee\nlist=a,b\n");
    EXPECT_NE(requests[0].headers.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(requests[0].headers.find("X-Client: dov"), std::string::npos);
}

TEST_F(HttpRequests, AFormBuiltByTheWebFormReachesTheServerFieldByField)
{
    ASSERT_TRUE(server.Start({{"/report", 200, "ok"}}));
    char body[512];
    WebForm form(body, sizeof body);
    ASSERT_TRUE(form.AddField("subject", "Ann & Bo = best friends"));
    ASSERT_TRUE(form.AddField("note", "caf\xe9 \xff~100%"));
    ASSERT_TRUE(form.AddField("empty", ""));
    ASSERT_TRUE(form.AddIntField("lap", -3));
    ASSERT_TRUE(form.AddUInt64Field("id", 18446744073709551615ull));
    ASSERT_TRUE(form.AddMillisecondsField("secs", 1999));
    char reply[16] = {};
    OnlineHttpFormRequest m{};
    m.head = NetworkRequestHead{kHttpFormRequest, 0, 0};
    std::snprintf(m.url, sizeof m.url, "%s/report", server.Base().c_str());
    m.body = body;
    m.bodyLength = form.GetLength();
    m.bodyCapacity = sizeof body;
    m.contentType = kHttpFormUrlEncoded;
    m.response = reply;
    m.responseCapacity = sizeof reply - 1;
    NetworkRequest r;
    Start(r, m);
    ASSERT_TRUE(Run({&r}));
    EXPECT_EQ(r.error, 0u);
    EXPECT_STREQ(reply, "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].form, "subject=Ann & Bo = best friends\nnote=caf\xe9 \xff~100%\nempty=\nlap=-3\n"
                                "id=18446744073709551615\nsecs=1\n");
}

TEST_F(HttpRequests, AContentLengthRequestAnswersTheLength)
{
    ASSERT_TRUE(server.Start({{"/bundle", 200, Pattern(12345)}}));
    OnlineHttpSizeRequest m{};
    m.head = NetworkRequestHead{kHttpContentLengthRequest, 0, 0};
    std::snprintf(m.url, sizeof m.url, "%s/bundle", server.Base().c_str());
    NetworkRequest r;
    Start(r, m);
    ASSERT_TRUE(Run({&r}));
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(Word(r, 3), 12345u);
    EXPECT_EQ(server.Requests().at(0).method, "HEAD");
}

TEST_F(HttpRequests, FailuresAnswerCodeOneAndNoValue)
{
    ASSERT_TRUE(server.Start({{"/error", 500, "down"},
                              {"/cut", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nnot fifty"},
                              {"/big", 200, Pattern(100)},
                              {"/moved", 302, ""}}));
    const std::string refused = "http://127.0.0.1:" + std::to_string(net_test::UnansweredPort()) + "/x";
    const std::string urls[] = {server.Base() + "/error", server.Base() + "/cut", server.Base() + "/big",
                                server.Base() + "/missing", server.Base() + "/moved", refused};
    char buffers[6][64];
    NetworkRequest r[6];
    std::vector<NetworkRequest*> all;
    for (int i = 0; i < 6; ++i)
    {
        OnlineHttpRequest m = Get(urls[i], buffers[i], sizeof buffers[i]);
        Start(r[i], m);
        all.push_back(&r[i]);
    }
    ASSERT_TRUE(Run(all));
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(r[i].error, 1u) << urls[i];
        EXPECT_EQ(r[i].extra, -1) << urls[i];
        EXPECT_EQ(Word(r[i], 3), 0xffffffffu) << urls[i];
    }
}

TEST_F(HttpRequests, AnUntrustedCertificateFailsTheRequest)
{
    ASSERT_TRUE(server.MakeCertificate());
    ASSERT_TRUE(server.Start({{"/s", 200, "never read"}}));
    char buffer[32];
    OnlineHttpRequest m = Get(server.Base() + "/s", buffer, sizeof buffer);
    NetworkRequest r;
    Start(r, m);
    ASSERT_TRUE(Run({&r}));
    EXPECT_EQ(r.error, 1u);
    EXPECT_TRUE(server.Requests().empty()) << "nothing is sent to a server that is not trusted";
}

TEST_F(HttpRequests, RequestsBeyondThePostsAndPendingEntriesAreRefusedWithSeven)
{
    ASSERT_TRUE(server.Start({{"/p", 200, "ok"}}));
    NetworkRequest posts[5];
    OnlineHttpPostRequest m{};
    m.head = NetworkRequestHead{kHttpPostRequest, 0, 0};
    std::snprintf(m.url, sizeof m.url, "%s/p", server.Base().c_str());
    m.data = "abc";
    m.byteCount = 3;
    std::vector<NetworkRequest*> all;
    for (NetworkRequest& p : posts)
    {
        Start(p, m);
        all.push_back(&p);
    }
    ASSERT_TRUE(Run(all));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(posts[i].error, 0u) << i;
    EXPECT_EQ(posts[4].error, 7u);
    EXPECT_EQ(posts[4].extra, -1);
    EXPECT_EQ(Word(posts[4], 0), posts[4].requestId);
    EXPECT_EQ(Word(posts[4], 3), 0u) << "a refusal is the 12-byte record";
    EXPECT_EQ(server.Requests().size(), 4u);

    // The manager's own pending entries: a 33rd request while 32 wait.
    HttpRequestManager manager;
    ASSERT_TRUE(manager.Init());
    std::vector<uint32_t> answered;
    OnlineHttpSizeRequest s{};
    s.head = NetworkRequestHead{kHttpContentLengthRequest, 0, 0};
    std::snprintf(s.url, sizeof s.url, "http://127.0.0.1:%d/p", net_test::UnansweredPort());
    for (uint32_t id = 1; id <= 33; ++id)
    {
        s.head.requestId = id;
        manager.StartRequest(&s, sizeof s);
    }
    EXPECT_EQ(manager.PendingCount(), 32u);
    EXPECT_EQ(manager.ResultCount(), 1u);
    // The module's result list as small as three records for the first update: what does not
    // fit stays in the manager, in order.
    std::vector<std::vector<uint32_t>> seen;
    auto deliver = [&](ModuleCommandBuffer& results) {
        ModuleCommandBufferStorage<16, 2048> events;
        manager.Update(events, results);
        for (int32_t i = 0; i < results.GetCount(); ++i)
        {
            const RecordEntry& entry = results.GetEntry(i);
            std::vector<uint32_t> words(entry.size / 4);
            std::memcpy(words.data(), entry.data, entry.size);
            seen.push_back(words);
        }
        results.list.Reset();
    };
    ModuleCommandBufferStorage<16, 2048> results;
    deliver(results);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<uint32_t>{33, 7, 0xffffffffu}));
    // A shutdown ends every transfer with a failure, delivered at the next updates.
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_EQ(manager.ActiveCount(), 0u);
    EXPECT_EQ(manager.PendingCount(), 0u);
    EXPECT_EQ(manager.ResultCount(), 32u);
    seen.clear();
    ModuleCommandBufferStorage<3, 256> narrow;
    deliver(narrow);
    EXPECT_EQ(seen.size(), 3u);
    // Then ten records an update; none is lost.
    for (int update = 0; update < 4; ++update)
    {
        deliver(results);
        EXPECT_EQ(seen.size(), std::min<size_t>(32, 3 + 10 * size_t(update + 1))) << update;
    }
    ASSERT_EQ(seen.size(), 32u);
    std::vector<uint32_t> ids;
    for (const auto& record : seen)
    {
        EXPECT_EQ(record, (std::vector<uint32_t>{record[0], 1, 0xffffffffu, 0xffffffffu}));
        ids.push_back(record[0]);
    }
    std::sort(ids.begin(), ids.end());
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(ids[i], i + 1) << "every request once";
}

TEST_F(HttpRequests, ACancelledRequestStillEndsWithItsOwnResult)
{
    ASSERT_TRUE(server.Start({{"/c", 200, "done anyway"}}));
    char buffer[32] = {};
    OnlineHttpRequest m = Get(server.Base() + "/c", buffer, sizeof buffer);
    NetworkRequest r;
    Start(r, m);
    r.Cancel();
    ASSERT_TRUE(Run({&r}));
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(Word(r, 3), 11u) << "the answer's size";
    EXPECT_STREQ(buffer, "") << "a cancelled request's buffer may be gone: nothing is written to it";
}

TEST_F(HttpRequests, ARequestThatCannotStartFailsAndFreesItsTransaction)
{
    char buffer[8];
    OnlineHttpRequest m = Get("http:///no-host", buffer, sizeof buffer);
    OnlineHttpRequest unterminated = Get("", buffer, sizeof buffer);
    // An address that fills its field without a terminator (and names no host).
    std::memset(unterminated.url, 'h', sizeof unterminated.url);
    std::memcpy(unterminated.url, "http:///", 8);
    NetworkRequest r, u;
    Start(r, m);
    Start(u, unterminated);
    ASSERT_TRUE(Run({&r, &u}));
    for (NetworkRequest* x : {&r, &u})
    {
        EXPECT_EQ(x->error, 1u);
        EXPECT_EQ(Word(*x, 3), 0xffffffffu);
    }
    EXPECT_EQ(net.module.host.http.ActiveCount(), 0u);
    EXPECT_EQ(net.module.host.http.PendingCount(), 0u);
}

TEST_F(HttpRequests, PostsAndLengthRequestsRunSideBySideEachWithItsOwnAnswer)
{
    std::vector<LocalHttpServer::Route> routes;
    for (int i = 0; i < 8; ++i)
        routes.push_back({"/len" + std::to_string(i), 200, std::string(size_t(100 + i * 37), 'x')});
    routes.push_back({"/post", 200, "posted"});
    ASSERT_TRUE(server.Start(routes));
    char answers[4][16] = {};
    OnlineHttpPostRequest posts[4] = {};
    OnlineHttpSizeRequest lengths[8] = {};
    NetworkRequest p[4], l[8];
    std::vector<NetworkRequest*> all;
    for (int i = 0; i < 8; ++i)
    {
        lengths[i].head = NetworkRequestHead{kHttpContentLengthRequest, 0, 0};
        std::snprintf(lengths[i].url, sizeof lengths[i].url, "%s/len%d", server.Base().c_str(), i);
        Start(l[i], lengths[i]);
        all.push_back(&l[i]);
        if (i >= 4)
            continue;
        posts[i].head = NetworkRequestHead{kHttpPostRequest, 0, 0};
        std::snprintf(posts[i].url, sizeof posts[i].url, "%s/post", server.Base().c_str());
        posts[i].data = "p";
        posts[i].byteCount = 1;
        posts[i].response = answers[i];
        posts[i].responseCapacity = sizeof answers[i] - 1;
        Start(p[i], posts[i]);
        all.push_back(&p[i]);
    }
    ASSERT_TRUE(Run(all));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(l[i].error, 0u) << i;
        EXPECT_EQ(Word(l[i], 3), uint32_t(100 + i * 37)) << i;
    }
    // Every POST carried its one byte once, though most waited behind another request. A length
    // request whose kept-alive connection the server closed under it goes out again, so those
    // are counted at least once each.
    const auto requests = server.Requests();
    std::string seen;
    uint32_t postCount = 0;
    std::vector<uint32_t> lengthCount(8, 0);
    for (const auto& r : requests)
    {
        seen += r.method + " " + r.path + "\n";
        EXPECT_EQ(r.body, r.method == "POST" ? "p" : "") << r.path;
        if (r.method == "POST")
            ++postCount;
        for (int i = 0; i < 8; ++i)
            if (r.path == "/len" + std::to_string(i))
                ++lengthCount[size_t(i)];
    }
    EXPECT_EQ(postCount, 4u) << seen;
    for (int i = 0; i < 8; ++i)
        EXPECT_GE(lengthCount[size_t(i)], 1u) << i << "\n" << seen;
    EXPECT_EQ(requests.size(), postCount + std::accumulate(lengthCount.begin(), lengthCount.end(), 0u)) << seen;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p[i].error, 0u) << i;
        EXPECT_STREQ(answers[i], "posted") << i;
    }
}

TEST_F(HttpRequests, AStreamedGetIsReadWhileItRuns)
{
    const std::string body = Pattern(300000);
    ASSERT_TRUE(server.Start({{"/big", 200, body, {}, "", 4096}, {"/gone", 404, "no"}}));
    // A ring far smaller than the answer: the download runs only as fast as the reader reads.
    alignas(16) static char block[sizeof(HttpStreamBuffer) + 6000];
    struct Reading
    {
        static void OnEvent(const void* event, void* context)
        {
            auto* self = static_cast<Reading*>(context);
            std::memcpy(static_cast<void*>(&self->event), event, sizeof self->event);
            ++self->events;
        }
        HttpStreamEvent event{};
        int events = 0;
    } reading;
    OnlineHttpStreamRequest m{};
    m.head = NetworkRequestHead{kHttpStreamRequest, 0, 0};
    std::snprintf(m.url, sizeof m.url, "%s/big", server.Base().c_str());
    m.block = block;
    m.blockSize = sizeof block;
    NetworkRequest r;
    r.NextId();
    m.head.requestId = r.requestId;
    ASSERT_TRUE(r.Start(&m, uint32_t(sizeof m), Reading::OnEvent, &reading));
    net.module.LateUpdate();
    std::string got;
    // The transfer ends in one early update and its result arrives at the next: its value is what
    // the reader had taken when the first of the two ran.
    uint64_t takenAtUpdate = 0;
    uint64_t takenAtLastUpdate = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.state != NetworkRequest::kDone && std::chrono::steady_clock::now() < end)
    {
        takenAtLastUpdate = takenAtUpdate;
        takenAtUpdate = reading.events == 1 ? reading.event.reader.TotalRead() : 0;
        net.module.EarlyUpdate();
        r.Update();
        if (reading.events == 1)
        {
            char piece[1500];
            const uint32_t n = reading.event.reader.Read(sizeof piece, piece);
            got.append(piece, n);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(r.state, NetworkRequest::kDone);
    EXPECT_EQ(reading.events, 1) << "one event, when the download began";
    EXPECT_EQ(reading.event.requestId, r.requestId);
    EXPECT_EQ(r.error, 0u);
    HttpStreamReader& reader = reading.event.reader;
    EXPECT_TRUE(reader.IsFinished());
    EXPECT_EQ(Word(r, 3), uint32_t(takenAtLastUpdate)) << "what was read when it ended";
    char piece[2048];
    uint32_t n = 0;
    while ((n = reader.Read(sizeof piece, piece)) > 0)
        got.append(piece, n);
    EXPECT_EQ(got.size(), body.size());
    EXPECT_TRUE(got == body);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/big");

    // A stream answered 404 fails.
    NetworkRequest missing;
    missing.NextId();
    m.head.requestId = missing.requestId;
    std::snprintf(m.url, sizeof m.url, "%s/gone", server.Base().c_str());
    ASSERT_TRUE(missing.Start(&m, uint32_t(sizeof m), Reading::OnEvent, &reading));
    ASSERT_TRUE(Run({&missing}));
    EXPECT_EQ(missing.error, 1u);
    EXPECT_EQ(Word(missing, 3), 0xffffffffu);
    EXPECT_EQ(net.module.host.http.ActiveCount(), 0u);
    EXPECT_EQ(net.module.host.http.PendingCount(), 0u);
}
