// The HTTP request manager against a scripted stand-in for the SDK's HTTP manager: every answer,
// failure and timing is set by the test, so the manager's own rules show without a network.
#include "network/http_request_manager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/proto/proto_http.h"
#include "network/http_request_messages.h"

namespace
{
// One URL's scripted behaviour. The tests fill it by position as {code, body, header, end,
// refuseStart}, so a member added or moved here shifts the meaning of their rows.
struct ScriptedAnswer
{
    // Any code but 200 makes FakeStatus report the transfer as done at once, even with body bytes
    // still unread.
    int32_t code = 200;
    std::string body;
    std::string header;
    // What a read returns once the body is out: -1 the end, -2 or -5 a failure, 0 more to come.
    int32_t end = -1;
    bool refuseStart = false;
};

// What the fake SDK knows of one handle, from FakeAlloc to FakeFree. The answer is a copy taken at
// the start, so a later change to the answers map does not reach a running transfer; a test that
// wants that changes the copy.
struct ScriptedTransfer
{
    ScriptedAnswer answer;
    size_t read = 0;
    bool started = false;
    std::string sentBody;
    // The size announced by a post. It stays 0 for a GET, where it equals the empty sentBody, so
    // one "done" rule serves both.
    size_t bodyLength = 0;
    std::string header;
    // Set through the "cbup" control and handed back to the header callback. It has to be set
    // before the get or post, because FakeBegin runs that callback during the start.
    void* user = nullptr;
};

// The state behind all the fakes. They are plain functions with no object of their own, so they
// reach it through g_script; each test gets a fresh one with its fixture.
struct ScriptedSdk
{
    std::map<std::string, ScriptedAnswer> answers;
    // A std::map, so a reference to one transfer stays good while others come and go, until its
    // own handle is freed.
    std::map<int32_t, ScriptedTransfer> transfers;
    std::vector<int32_t> freed;
    // Starts at 1 because FakeAlloc returns 0 for "no handle". It grows with each handle given
    // out, so an unchanged value proves that none was asked for successfully.
    int32_t nextHandle = 1;
    int32_t creates = 0;
    int32_t destroys = 0;
    int32_t postTakes = 1 << 30; // bytes a post or send takes at a time
    int32_t recvMax = 1 << 30;   // bytes a read hands at a time
    bool refuseAlloc = false;
    uint32_t refuseControl = 0; // the control selector answered -1
    HttpManagerCustomHeaderCb headerCb = nullptr;
};
// Must be set before the manager's Init and stay set through its Shutdown, since both call into
// the fakes.
ScriptedSdk* g_script = nullptr;

// A non-null reference for the manager to hold and pass back. It does not point to a real SDK
// object, so no fake looks through it.
HttpManagerRefT* ScriptedRef()
{
    return reinterpret_cast<HttpManagerRefT*>(g_script);
}

HttpManagerRefT* FakeCreate(int32_t bufferSize, int32_t clients)
{
    // Literals instead of the manager's constants, so a change to those constants shows up as a
    // failure here.
    EXPECT_EQ(bufferSize, 4096);
    EXPECT_EQ(clients, 5);
    ++g_script->creates;
    return ScriptedRef();
}
void FakeDestroy(HttpManagerRefT*)
{
    ++g_script->destroys;
}
void FakeCallback(HttpManagerRefT*, HttpManagerCustomHeaderCb header, HttpManagerReceiveHeaderCb)
{
    g_script->headerCb = header;
}
int32_t FakeAlloc(HttpManagerRefT*)
{
    if (g_script->refuseAlloc)
        return 0;
    const int32_t h = g_script->nextHandle++;
    g_script->transfers[h] = ScriptedTransfer{};
    return h;
}
void FakeFree(HttpManagerRefT*, int32_t handle)
{
    g_script->freed.push_back(handle);
    // Once the entry is gone, transfers.at throws for this handle, so a call that still uses a
    // freed handle fails the test.
    g_script->transfers.erase(handle);
}
// The common start of GET and POST: picks the answer by the exact URL (404 with no body when none
// is scripted), then lets the manager add its header lines. Returns -1 for a scripted refusal or
// when the callback answers non-zero.
int32_t FakeBegin(int32_t handle, const char* url)
{
    ScriptedTransfer& t = g_script->transfers.at(handle);
    auto found = g_script->answers.find(url);
    t.answer = found != g_script->answers.end() ? found->second : ScriptedAnswer{404, "", "", -1, false};
    if (t.answer.refuseStart)
        return -1;
    t.started = true;
    // The buffer already holds a request line, as the callback has to append to existing text.
    // That line is cut off again below, so t.header shows just what the manager added.
    char header[1024] = "GET x HTTP/1.1\r\n";
    if (g_script->headerCb != nullptr && g_script->headerCb(header, sizeof header, t.user) != 0)
        return -1;
    t.header = header + std::strlen("GET x HTTP/1.1\r\n");
    return 0;
}
int32_t FakeGet(HttpManagerRefT*, int32_t handle, const char* url, uint32_t)
{
    return FakeBegin(handle, url);
}
// Takes at most postTakes bytes and returns how many, leaving the caller to offer the rest again.
// With postTakes 3, a body of 14 bytes goes out as 3, 3, 3, 3 and 2.
int32_t FakeSend(HttpManagerRefT*, int32_t handle, const char* data, int32_t size)
{
    const int32_t n = size < g_script->postTakes ? size : g_script->postTakes;
    g_script->transfers.at(handle).sentBody.append(data, size_t(n));
    return n;
}
int32_t FakePost(HttpManagerRefT* ref, int32_t handle, const char* url, const char* data, int32_t size, uint32_t)
{
    if (FakeBegin(handle, url) < 0)
        return -1;
    // The whole size is recorded although the send below may take less; "done" stays 0 until the
    // later sends have made up the difference.
    g_script->transfers.at(handle).bodyLength = size_t(size);
    return FakeSend(ref, handle, data, size);
}
// Hands over the next piece of the body, limited by the caller's maximum and by recvMax. The
// scripted end code comes back only after the last byte has been read, so a cut download still
// delivers its first bytes.
int32_t FakeRecv(HttpManagerRefT*, int32_t handle, char* buffer, int32_t, int32_t maximum)
{
    ScriptedTransfer& t = g_script->transfers.at(handle);
    const size_t left = t.answer.body.size() - t.read;
    if (left == 0)
        return t.answer.end;
    size_t n = left < size_t(maximum) ? left : size_t(maximum);
    if (n > size_t(g_script->recvMax))
        n = size_t(g_script->recvMax);
    std::memcpy(buffer, t.answer.body.data() + t.read, n);
    t.read += n;
    return int32_t(n);
}
int32_t FakeControl(HttpManagerRefT*, int32_t handle, uint32_t selector, int32_t value, int32_t, const void* pointer)
{
    // The refusal comes before anything is stored, so a refused "cbup" leaves the user pointer
    // null.
    if (selector == g_script->refuseControl)
        return -1;
    if (selector == ProtoHttpSelector("time"))
    {
        EXPECT_EQ(value, 10000);
    }
    if (selector == ProtoHttpSelector("cbup"))
        g_script->transfers.at(handle).user = const_cast<void*>(pointer);
    return 0;
}
int32_t FakeStatus(HttpManagerRefT*, int32_t handle, uint32_t selector, void* buffer, int32_t size)
{
    const ScriptedTransfer& t = g_script->transfers.at(handle);
    // Both directions have to be through: the answer read to its last byte and the post body sent
    // in full.
    const bool out = t.read == t.answer.body.size() && t.sentBody.size() == t.bodyLength;
    // With code 200 this is 1 only for a scripted end of -1. An end of 0 keeps the transfer open
    // for as long as a test likes, and -2 or -5 can be noticed only through the read.
    if (selector == ProtoHttpSelector("done"))
        return t.answer.code != 200 ? 1 : out && t.answer.end == -1 ? 1 : 0;
    if (selector == ProtoHttpSelector("code"))
        return t.answer.code;
    if (selector == ProtoHttpSelector("htxt"))
    {
        std::snprintf(static_cast<char*>(buffer), size_t(size), "%s", t.answer.header.c_str());
        return 0;
    }
    return -1;
}
// Does nothing: a scripted transfer moves only when the manager sends or receives, so progress
// depends on the manager's own updates.
void FakeUpdate(HttpManagerRefT*) {}

// Filled by position, so the order must match the members of HttpSdkCalls. The manager keeps a
// reference to this table, not a copy, so it has to outlive every manager made with it.
const HttpSdkCalls kScriptedCalls{FakeCreate, FakeDestroy, FakeCallback, FakeAlloc, FakeFree,    FakeGet,
                                   FakePost,   FakeSend,    FakeRecv,     FakeControl, FakeStatus, FakeUpdate};

using Record = std::vector<uint32_t>;

// A manager wired to the scripted SDK. Tests script the answers, send request messages, then call
// Frame to play the module's updates and collect what comes out.
class ScriptedHttp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_script = &script;
        ASSERT_TRUE(manager.Init());
    }
    void TearDown() override
    {
        // Has to come before g_script is cleared, since the shutdown still destroys the SDK
        // manager through the fakes.
        manager.Shutdown();
        g_script = nullptr;
    }
    // One early update: this frame's records out, then every transfer advanced.
    std::vector<Record> Frame()
    {
        // Records gathered earlier go out first and transfers advance afterwards, so a transfer
        // that completes in this call shows its result in the next Frame.
        manager.Update(eventList, resultList);
        std::vector<Record> out;
        for (int32_t i = 0; i < resultList.GetCount(); ++i)
        {
            const RecordEntry& entry = resultList.GetEntry(i);
            // The record's length is kept: 3 words for a refusal for want of room, 4 for other
            // results. Comparing whole records therefore checks the size as well.
            Record words(entry.size / 4);
            std::memcpy(words.data(), entry.data, entry.size);
            out.push_back(words);
        }
        for (int32_t i = 0; i < eventList.GetCount(); ++i)
        {
            const RecordEntry& entry = eventList.GetEntry(i);
            EXPECT_EQ(entry.size, sizeof(HttpStreamEvent));
            events.push_back(*static_cast<const HttpStreamEvent*>(entry.data));
        }
        // The lists are emptied only after their records are copied. Left filled, they would show
        // the same records again in the next frame.
        resultList.list.Reset();
        eventList.list.Reset();
        return out;
    }
    // Fills the head and URL of a message and starts it at once. M must be the message struct that
    // belongs to kind, because the manager receives nothing but its address and size.
    template <class M> void Send(M& m, uint32_t kind, uint32_t id, const std::string& url)
    {
        m.head = NetworkRequestHead{kind, 0, id};
        std::snprintf(m.url, sizeof m.url, "%s", url.c_str());
        manager.StartRequest(&m, sizeof m);
    }
    // Frames until the request's result arrives (at most 20).
    Record ResultOf(uint32_t id)
    {
        // Results of other requests that arrive in these frames are dropped. If none matches, the
        // empty record returned equals no expected one, so the comparison fails instead of the
        // test hanging.
        for (int frame = 0; frame < 20; ++frame)
            for (const Record& r : Frame())
                if (r[0] == id)
                    return r;
        return {};
    }

    ScriptedSdk script;
    HttpRequestManager manager{kScriptedCalls};
    // The module's lists, as large as the network module's.
    ModuleCommandBufferStorage<16, 2048> eventList;
    // Room for 16 records, more than the ten the manager's result buffer holds, so the limit of
    // ten a frame seen in the tests is the manager's.
    ModuleCommandBufferStorage<16, 2048> resultList;
    // Gathered over the whole test; Frame adds to it and does not clear it.
    std::vector<HttpStreamEvent> events;
};

// The word for -1. It is the third word of every full result, successes included, and also the
// value of a failed one.
constexpr uint32_t kFail = 0xffffffffu;
} // namespace

// One request each, answered as scripted; the result record whole.
TEST_F(ScriptedHttp, EachAnswerEndsInItsResult)
{
    struct Case
    {
        const char* name;
        uint32_t kind;
        ScriptedAnswer answer;
        uint32_t capacity; // GET buffer or POST response buffer (0: none)
        Record expected;   // after the id
    };
    // The rows sit on both sides of each limit: 8 bytes into a buffer of 8 succeed with value 8
    // while 9 fail, and a length of 2147483647 passes while 2147483648, one more than a signed
    // 32-bit number holds, fails. A POST without a response buffer succeeds with value 0 whatever
    // the answer's size.
    const Case cases[] = {
        {"404", 29, {404, "not here", "", -1, false}, 64, {1, kFail, kFail}},
        {"exact fill", 29, {200, "12345678", "", -1, false}, 8, {0, kFail, 8}},
        {"one byte past the buffer", 29, {200, "123456789", "", -1, false}, 8, {1, kFail, kFail}},
        {"cut download", 29, {200, "1234", "", -2, false}, 8, {1, kFail, kFail}},
        {"client buffer condition", 29, {200, "1234", "", -5, false}, 8, {1, kFail, kFail}},
        {"get refused", 29, {200, "", "", -1, true}, 8, {1, kFail, kFail}},
        {"post, no response buffer", 30, {200, "ignored answer", "", -1, false}, 0, {0, kFail, 0}},
        {"post into a response buffer", 30, {200, "thanks", "", -1, false}, 16, {0, kFail, 6}},
        {"post refused", 30, {200, "", "", -1, true}, 16, {1, kFail, kFail}},
        {"post answered 500", 30, {500, "", "", -1, false}, 16, {1, kFail, kFail}},
        {"length 12345", 33, {200, "", "HTTP/1.1 200 OK\r\nContent-Length: 12345\r\n\r\n", -1, false}, 0, {0, kFail, 12345}},
        {"length of 11 characters", 33, {200, "", "HTTP/1.1 200 OK\r\nContent-Length: 12345678901\r\n\r\n", -1, false}, 0, {1, kFail, kFail}},
        {"length not a number", 33, {200, "", "HTTP/1.1 200 OK\r\nContent-Length: 12x45\r\n\r\n", -1, false}, 0, {1, kFail, kFail}},
        {"length past 32 bits signed", 33, {200, "", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", -1, false}, 0, {1, kFail, kFail}},
        {"largest length", 33, {200, "", "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n", -1, false}, 0, {0, kFail, 2147483647u}},
        {"no length", 33, {200, "", "HTTP/1.1 200 OK\r\n\r\n", -1, false}, 0, {1, kFail, kFail}},
    };
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++id;
        const std::string url = std::string("http://h/") + c.name;
        script.answers[url] = c.answer;
        // One byte more than the request is told about. It must still be '#' at the end, which
        // catches a write past the capacity, a terminating zero included.
        std::vector<char> buffer(c.capacity + 1, '#');
        if (c.kind == 29)
        {
            OnlineHttpRequest m{};
            m.destination = buffer.data();
            m.capacity = c.capacity;
            Send(m, 29, id, url);
        }
        else if (c.kind == 30)
        {
            OnlineHttpPostRequest m{};
            m.data = "a=1";
            m.byteCount = 3;
            m.response = c.capacity > 0 ? buffer.data() : nullptr;
            m.responseCapacity = c.capacity;
            Send(m, 30, id, url);
        }
        else
        {
            OnlineHttpSizeRequest m{};
            Send(m, 33, id, url);
        }
        Record expected{id};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(ResultOf(id), expected);
        EXPECT_EQ(buffer[c.capacity], '#') << "nothing past the buffer";
        // On success the fourth word is the number of bytes stored, so it also says how much of
        // the buffer to compare. Length requests and posts without a buffer have capacity 0 and
        // are skipped.
        if (expected[1] == 0 && c.capacity > 0)
        {
            EXPECT_EQ(std::string(buffer.data(), expected[3]), c.answer.body.substr(0, expected[3]));
        }
        EXPECT_EQ(manager.ActiveCount(), 0u);
        EXPECT_EQ(manager.PendingCount(), 0u);
        EXPECT_TRUE(script.transfers.empty()) << "every handle freed";
    }
}

TEST_F(ScriptedHttp, APostSendsItsBodyOverFramesWithItsHeaderLines)
{
    script.answers["http://h/form"] = ScriptedAnswer{200, "ok", "", -1, false};
    script.postTakes = 3;
    char response[8] = {};
    OnlineHttpFormRequest m{};
    m.body = "name=value&x=1";
    m.bodyLength = 14;
    m.contentType = kHttpFormUrlEncoded;
    m.response = response;
    m.responseCapacity = sizeof response;
    m.headerLines.Append("X-Game: 1\r\nX-Two: b\r\n");
    Send(m, 31, 7, "http://h/form");
    ASSERT_EQ(script.transfers.size(), 1u);
    // Valid only until the handle is freed, so it must not be used once ResultOf below has run the
    // transfer to its end.
    const ScriptedTransfer& t = script.transfers.begin()->second;
    EXPECT_EQ(t.header, "Content-Type: application/x-www-form-urlencoded\r\nX-Game: 1\r\nX-Two: b\r\n");
    // The start itself already sends the first piece; each update then offers the next one.
    EXPECT_EQ(t.sentBody, "nam");
    Frame();
    EXPECT_EQ(t.sentBody, "name=v");
    // The value counts the answer's 2 bytes, not the 14 that were sent.
    EXPECT_EQ(ResultOf(7), (Record{7, 0, kFail, 2}));
    EXPECT_STREQ(response, "ok");

    // A line break of its own inside the extra lines would start another header: refused before
    // anything is sent.
    for (const char* lines : {"X-A: 1\nX-B: 2\r\n", "X-A: 1\r\n\r\nbody", "X-A: 1", "X-\x01: 1\r\n"})
    {
        // In turn: a bare line feed, an empty line that would end the header early, a last line
        // without its line break, and a control character.
        SCOPED_TRACE(lines);
        OnlineHttpFormRequest bad{};
        bad.contentType = kHttpFormUrlEncoded;
        bad.headerLines.Append(lines);
        const int32_t handles = script.nextHandle;
        Send(bad, 31, 8, "http://h/form");
        EXPECT_EQ(script.nextHandle, handles) << "no transfer begun";
        EXPECT_EQ(Frame(), (std::vector<Record>{{8, 1, kFail, kFail}}));
    }
}

TEST_F(ScriptedHttp, RefusalsForWantOfRoomLeaveTheOtherRequestsRunning)
{
    // A 33rd request while 32 wait: 12 bytes, code 7, no pending entry taken.
    for (uint32_t id = 1; id <= 33; ++id)
    {
        OnlineHttpSizeRequest m{};
        // An end of 0 keeps "done" at 0, so these requests hold their places until the restart
        // aborts them.
        script.answers["http://h/len"] = ScriptedAnswer{200, "", "", 0, false};
        Send(m, 33, id, "http://h/len");
    }
    EXPECT_EQ(manager.PendingCount(), 32u);
    EXPECT_EQ(manager.ActiveCount(), 32u);
    std::vector<Record> first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (Record{33, 7, kFail}));
    manager.Restart();
    EXPECT_EQ(script.creates, 2);
    EXPECT_EQ(script.destroys, 1);
    // 32 aborts, ten a frame, none lost; the first active entry goes each time and the last takes
    // its place, so after request 1 they end from the newest back.
    std::vector<Record> aborted;
    // Ten results fit in one update, so 32 aborts need four frames: 10, 10, 10 and 2.
    for (int frame = 0; frame < 4; ++frame)
    {
        std::vector<Record> got = Frame();
        EXPECT_LE(got.size(), 10u);
        aborted.insert(aborted.end(), got.begin(), got.end());
    }
    ASSERT_EQ(aborted.size(), 32u);
    EXPECT_EQ(aborted[0], (Record{1, 1, kFail, kFail}));
    // Request 1 goes first and 32 moves into its place, then 31, and so on: i = 1 is request 32
    // and i = 31 is request 2.
    for (uint32_t i = 1; i < 32; ++i)
        EXPECT_EQ(aborted[i], (Record{33 - i, 1, kFail, kFail})) << i;

    // A fifth POST while four run, a second stream while one runs.
    script.answers["http://h/slow"] = ScriptedAnswer{200, "", "", 0, false};
    // Five posts for a pool of four, then two streams for a pool of one: 44 and 51 are refused,
    // and the five others stay active.
    for (uint32_t id = 40; id < 45; ++id)
    {
        OnlineHttpPostRequest m{};
        Send(m, 30, id, "http://h/slow");
    }
    static char block[1024];
    for (uint32_t id = 50; id < 52; ++id)
    {
        OnlineHttpStreamRequest m{};
        m.block = block;
        m.blockSize = sizeof block;
        Send(m, 32, id, "http://h/slow");
    }
    EXPECT_EQ(Frame(), (std::vector<Record>{{44, 7, kFail}, {51, 7, kFail}}));
    EXPECT_EQ(manager.ActiveCount(), 5u);
    EXPECT_EQ(manager.PendingCount(), 5u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].requestId, 50u);
    // A request started in the frame of a restart ends "Aborted" at the next delivery.
    OnlineHttpSizeRequest late{};
    Send(late, 33, 60, "http://h/slow");
    manager.Restart();
    std::vector<Record> next = Frame();
    // The four posts, the stream and request 60. The swap with the last active entry puts 60
    // second, not last, hence the search instead of a fixed position.
    ASSERT_EQ(next.size(), 6u);
    EXPECT_NE(std::find(next.begin(), next.end(), Record{60, 1, kFail, kFail}), next.end());
}

TEST_F(ScriptedHttp, AStreamWaitsForItsReaderAndCountsWhatItTook)
{
    // Steps of 7 through 26 letters repeat only after 26 bytes, and the ring's 256 is no multiple
    // of that, so a piece lost, doubled or wrapped wrongly changes the text.
    std::string body(700, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char('a' + (i * 7) % 26);
    script.answers["http://h/stream"] = ScriptedAnswer{200, body, "", -1, false};
    script.recvMax = 90;
    // The ring is what the block has left after its HttpStreamBuffer header, here 256 bytes.
    // Aligned because that header is placed at its start.
    alignas(16) static char block[sizeof(HttpStreamBuffer) + 256];
    OnlineHttpStreamRequest m{};
    m.block = block;
    m.blockSize = sizeof block;
    Send(m, 32, 5, "http://h/stream");
    ASSERT_EQ(Frame(), std::vector<Record>{});
    ASSERT_EQ(events.size(), 1u);
    HttpStreamReader reader = events[0].reader;
    ASSERT_TRUE(reader.IsValid());
    // A reader that never reads: the ring fills and the download stops there.
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(Frame(), std::vector<Record>{});
    EXPECT_EQ(reader.Available(), 256u);
    // The SDK was asked for no more than the ring could take, so nothing was read and then lost:
    // 700 - 256 = 444 bytes still wait there.
    EXPECT_EQ(script.transfers.begin()->second.read, 256u);

    std::string got;
    char piece[100];
    uint32_t n = reader.ReadBytes(100, piece);
    got.append(piece, n);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(reader.Available(), 156u);
    // The ring wraps: the next region ends at the ring's end, the one after starts at its start.
    std::vector<Record> results;
    // The transfer ends within one update and its result goes out at the next: the value is what
    // the reader had taken when that first update ran.
    uint64_t takenAtUpdate = 0;
    uint64_t takenAtLastUpdate = 0;
    for (int frame = 0; frame < 40 && results.empty(); ++frame)
    {
        // Noted before the frame runs, and kept one frame back, because the result seen in this
        // frame was written during the previous one.
        takenAtLastUpdate = takenAtUpdate;
        takenAtUpdate = reader.TotalRead();
        results = Frame();
        const char* region = nullptr;
        uint32_t length = 0;
        if (reader.GetReadRegion(&region, &length))
        {
            // Less per frame than the 90 bytes a read may bring, so the reader falls behind and
            // the transfer ends with bytes still in the ring.
            const uint32_t take = length < 60 ? length : 60;
            got.append(region, take);
            reader.Consume(take);
        }
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][1], 0u);
    EXPECT_EQ(results[0][3], uint32_t(takenAtLastUpdate)) << "the bytes taken when it ended";
    EXPECT_LT(takenAtLastUpdate, 700u) << "it ended before the reader was through";
    EXPECT_TRUE(reader.IsFinished());
    // The transfer and its handle are gone by now; the rest is read from the caller's block alone.
    while ((n = reader.Read(sizeof piece, piece)) > 0)
        got.append(piece, n);
    EXPECT_EQ(got, body);
    EXPECT_EQ(reader.TotalRead(), 700u);
    EXPECT_EQ(reader.Available(), 0u);
    // An empty ring shows nothing to read.
    const char* region = block;
    // Preset to a wrong value, like region, to show that a failed call still writes null and 0.
    uint32_t length = 99;
    EXPECT_FALSE(reader.GetReadRegion(&region, &length));
    EXPECT_EQ(region, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(reader.Read(10, piece), 0u);
    EXPECT_EQ(reader.ReadBytes(10, piece), 0u);
    EXPECT_FALSE(reader.Unused9());
}

// No handle, or a handle whose time-out or user data the SDK refuses: the request fails before
// its start returns, its handle is given back and its transaction and pending entry are free.
TEST_F(ScriptedHttp, ATransferTheSdkWillNotSetUpFailsAtStart)
{
    script.answers["http://h/x"] = ScriptedAnswer{200, "", "Content-Length: 4\r\n", -1, false};
    const struct
    {
        const char* name;
        bool refuseAlloc;
        uint32_t refuseControl;
    } cases[] = {{"no handle", true, 0}, {"time-out refused", false, ProtoHttpSelector("time")},
                 {"user data refused", false, ProtoHttpSelector("cbup")}};
    uint32_t id = 1;
    alignas(16) static char block[1024];
    char buffer[16];
    for (const auto& c : cases)
        for (const uint32_t kind : {29u, 30u, 32u, 33u})
        {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(kind));
            script.refuseAlloc = c.refuseAlloc;
            script.refuseControl = c.refuseControl;
            OnlineHttpRequest get{};
            get.destination = buffer;
            get.capacity = sizeof buffer;
            OnlineHttpPostRequest post{};
            OnlineHttpStreamRequest stream{};
            stream.block = block;
            stream.blockSize = sizeof block;
            OnlineHttpSizeRequest length{};
            if (kind == 29)
                Send(get, kind, id, "http://h/x");
            else if (kind == 30)
                Send(post, kind, id, "http://h/x");
            else if (kind == 32)
                Send(stream, kind, id, "http://h/x");
            else
                Send(length, kind, id, "http://h/x");
            // Checked before any Frame: the clean-up belongs to the start itself, and only the
            // result record waits for the next update.
            EXPECT_EQ(manager.ActiveCount(), 0u);
            EXPECT_EQ(manager.PendingCount(), 0u);
            EXPECT_TRUE(script.transfers.empty()) << "the handle is given back";
            EXPECT_EQ(Frame(), (std::vector<Record>{{id, 1, kFail, kFail}}));
            ++id;
        }
    EXPECT_TRUE(events.empty()) << "no reader for a stream that never began";
    // The SDK willing again, the same requests run.
    script.refuseAlloc = false;
    // The twelve failures above must not have used up pool slots or pending entries for good.
    script.refuseControl = 0;
    OnlineHttpSizeRequest length{};
    Send(length, 33, 99, "http://h/x");
    EXPECT_EQ(ResultOf(99), (Record{99, 0, kFail, 4}));
}

TEST_F(ScriptedHttp, StreamBlocksTooSmallOrMissingFailAtStart)
{
    // The sizes tried below leave no ring at all: exactly the header's size gives a ring of 0
    // bytes, and 8 does not even hold the header.
    alignas(16) static char block[sizeof(HttpStreamBuffer) + 16];
    const struct
    {
        void* block;
        uint32_t size;
    } cases[] = {{nullptr, 4096}, {block, uint32_t(sizeof(HttpStreamBuffer))}, {block, 8}};
    uint32_t id = 1;
    for (const auto& c : cases)
    {
        OnlineHttpStreamRequest m{};
        m.block = c.block;
        m.blockSize = c.size;
        Send(m, 32, id, "http://h/stream");
        EXPECT_EQ(Frame(), (std::vector<Record>{{id, 1, kFail, kFail}})) << id;
        ++id;
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(manager.ActiveCount(), 0u);
}

TEST_F(ScriptedHttp, ACancelledRequestStillAnswersAndLeavesTheCallersBuffersAlone)
{
    script.answers["http://h/later"] = ScriptedAnswer{200, "late answer", "", 0, false};
    char buffer[32] = {};
    OnlineHttpRequest get{};
    get.destination = buffer;
    get.capacity = sizeof buffer;
    Send(get, 29, 1, "http://h/later");
    alignas(16) static char block[1024];
    OnlineHttpStreamRequest stream{};
    stream.block = block;
    stream.blockSize = sizeof block;
    Send(stream, 32, 2, "http://h/later");
    manager.Cancel(1);
    manager.Cancel(2);
    EXPECT_EQ(manager.ActiveCount(), 1u) << "the stream ends at once";
    // The stream's handle is already freed, so the first transfer left is the GET. Its end now
    // lets it finish in the next update.
    script.transfers.begin()->second.answer.end = -1;
    EXPECT_EQ(Frame(), (std::vector<Record>{{2, 1, kFail, kFail}}));
    EXPECT_TRUE(events.empty()) << "no reader on the cancelled stream's block";
    // The cancelled GET still reads its 11 bytes and reports them as a success, though none
    // reached the buffer.
    EXPECT_EQ(Frame(), (std::vector<Record>{{1, 0, kFail, 11}}));
    EXPECT_STREQ(buffer, "");

    // A stream cancelled after its reader went out ends at once as well.
    Send(stream, 32, 3, "http://h/later");
    Frame();
    ASSERT_EQ(events.size(), 1u);
    manager.Cancel(3);
    EXPECT_EQ(manager.ActiveCount(), 0u);
    EXPECT_EQ(Frame(), (std::vector<Record>{{3, 1, kFail, kFail}}));
    // A cancel does not mark the ring as finished, so a reader that waits for IsFinished would
    // wait on; the failed result is what reports the end.
    EXPECT_FALSE(events[0].reader.IsFinished());
}

TEST_F(ScriptedHttp, ResetZeroesTheCountsAndInitRefillsThem)
{
    OnlineHttpSizeRequest m{};
    // With the counts at zero the stack of free pending entries looks empty, so the next request
    // is answered with code 7 as if 32 were waiting.
    manager.Reset();
    Send(m, 33, 1, "http://h/x");
    EXPECT_EQ(Frame(), (std::vector<Record>{{1, 7, kFail}})) << "no pending entry until Init";
    ASSERT_TRUE(manager.Init());
    script.answers["http://h/x"] = ScriptedAnswer{200, "", "Content-Length: 3\r\n", -1, false};
    Send(m, 33, 2, "http://h/x");
    EXPECT_EQ(ResultOf(2), (Record{2, 0, kFail, 3}));
}
