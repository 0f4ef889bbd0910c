// An HTTP answer as the request manager meets it: the input picks the request (kind, buffer or
// ring size, header lines) and everything the server sends back (status, header text with its
// Content-Length, body, how the body arrives and how the transfer ends). Whatever arrives, every
// request ends in exactly one result, nothing is written past a buffer and a ring hands the reader
// the body's bytes in order.
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto/proto_http.h"
#include "network/http_request_manager.h"
#include "network/http_request_messages.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The scripted server behind the fake SDK calls below. Run fills in the answer and the calls
// advance read, frames and handle as the manager works; assigning a fresh AnswerScript for each
// input clears what the last one left.
struct AnswerScript
{
    int32_t code = 200;
    std::string header;
    std::string body;
    size_t read = 0;
    // What AnswerRecv returns once the body is used up. With 0 the transfer never ends by itself,
    // since 0 is also the answer for nothing yet.
    int32_t end = -1;
    uint32_t pieceLimit = 1;
    uint32_t endAfterFrames = 0;
    uint32_t frames = 0;
    int32_t handle = 0;
    HttpManagerCustomHeaderCb headerCb = nullptr;
    void* user = nullptr;
};
// There is one script for all handles, so the fake calls can serve only one transfer at a time.
AnswerScript g_answer;

HttpManagerRefT* AnswerCreate(int32_t, int32_t)
{
    // The address only serves as a non-null manager; the calls below ignore that argument and use
    // g_answer directly.
    return reinterpret_cast<HttpManagerRefT*>(&g_answer);
}
void AnswerDestroy(HttpManagerRefT*) {}
void AnswerCallback(HttpManagerRefT*, HttpManagerCustomHeaderCb header, HttpManagerReceiveHeaderCb)
{
    g_answer.headerCb = header;
}
int32_t AnswerAlloc(HttpManagerRefT*)
{
    return ++g_answer.handle;
}
void AnswerFree(HttpManagerRefT*, int32_t) {}
// Plays the moment the SDK builds a request's header, for GET and POST alike. The callback gets
// the user pointer stored by the cbup control, so that control must come first, and its text must
// still end within the 256 bytes.
int32_t AnswerStart()
{
    char header[256] = "POST / HTTP/1.1\r\n";
    if (g_answer.headerCb != nullptr)
        g_answer.headerCb(header, sizeof header, g_answer.user);
    DOV_FUZZ_CHECK(std::memchr(header, 0, sizeof header) != nullptr);
    return 0;
}
int32_t AnswerGet(HttpManagerRefT*, int32_t, const char*, uint32_t)
{
    return AnswerStart();
}
int32_t AnswerPost(HttpManagerRefT*, int32_t, const char*, const char*, int32_t size, uint32_t)
{
    AnswerStart();
    // The whole body counts as sent at once, so the manager is never left with a remainder from
    // this call.
    return size;
}
int32_t AnswerSend(HttpManagerRefT*, int32_t, const char*, int32_t size)
{
    return size;
}
// Hands out the smallest of what is left, what the caller has room for and pieceLimit. With 900
// bytes left, room for 300 and a limit of 41, it gives 41. The end code waits until the body is
// read and enough frames have passed.
int32_t AnswerRecv(HttpManagerRefT*, int32_t, char* buffer, int32_t, int32_t maximum)
{
    DOV_FUZZ_CHECK(maximum >= 0);
    const size_t left = g_answer.body.size() - g_answer.read;
    if (left == 0)
        return g_answer.frames >= g_answer.endAfterFrames ? g_answer.end : 0;
    size_t n = left < size_t(maximum) ? left : size_t(maximum);
    if (n > g_answer.pieceLimit)
        n = g_answer.pieceLimit;
    std::memcpy(buffer, g_answer.body.data() + g_answer.read, n);
    g_answer.read += n;
    return int32_t(n);
}
int32_t AnswerControl(HttpManagerRefT*, int32_t, uint32_t selector, int32_t, int32_t, const void* pointer)
{
    if (selector == ProtoHttpSelector("cbup"))
        g_answer.user = const_cast<void*>(pointer);
    return 0;
}
int32_t AnswerStatus(HttpManagerRefT*, int32_t, uint32_t selector, void* buffer, int32_t size)
{
    if (selector == ProtoHttpSelector("done"))
    {
        if (g_answer.frames < g_answer.endAfterFrames)
            return 0;
        // Keeps the status in step with AnswerRecv: an end of -1 reports 1, -2 reports -1, and -5
        // or 0 still reports 0, so a -5 is seen only by receiving.
        return g_answer.end == -1 ? 1 : g_answer.end == -2 ? -1 : 0;
    }
    if (selector == ProtoHttpSelector("code"))
        return g_answer.code;
    if (selector == ProtoHttpSelector("htxt"))
    {
        // One byte is kept for the terminator, so size must be at least 1. A longer header is cut:
        // with size 64, 63 characters are copied.
        const size_t n = g_answer.header.size() < size_t(size) - 1 ? g_answer.header.size() : size_t(size) - 1;
        std::memcpy(buffer, g_answer.header.data(), n);
        static_cast<char*>(buffer)[n] = 0;
        return 0;
    }
    return -1;
}
void AnswerUpdate(HttpManagerRefT*)
{
    // This is the script's clock; endAfterFrames is measured in these updates, not in time.
    ++g_answer.frames;
}

// The entries are matched by position, so their order must follow the fields of HttpSdkCalls.
const HttpSdkCalls kAnswerCalls{AnswerCreate, AnswerDestroy, AnswerCallback, AnswerAlloc, AnswerFree,
                                AnswerGet,    AnswerPost,    AnswerSend,     AnswerRecv,  AnswerControl,
                                AnswerStatus, AnswerUpdate};

// Collects what the manager reports over all frames, so that Run can see a second result as well
// as a missing one.
struct AnswerSeen
{
    std::vector<std::vector<uint32_t>> results;
    std::vector<HttpStreamEvent> events;
    ModuleCommandBufferStorage<16, 2048> eventList;
    ModuleCommandBufferStorage<16, 2048> resultList;

    // One early update of the manager, its records taken out of the module's lists.
    void Update(HttpRequestManager& manager)
    {
        manager.Update(eventList, resultList);
        for (int32_t i = 0; i < resultList.GetCount(); ++i)
        {
            // Results are copied out as 32-bit words, three or four of them, before the lists are
            // reset for the next update.
            const RecordEntry& entry = resultList.GetEntry(i);
            DOV_FUZZ_CHECK(entry.size == 12 || entry.size == 16);
            std::vector<uint32_t> words(entry.size / 4);
            std::memcpy(words.data(), entry.data, entry.size);
            results.push_back(words);
        }
        for (int32_t i = 0; i < eventList.GetCount(); ++i)
        {
            const RecordEntry& entry = eventList.GetEntry(i);
            DOV_FUZZ_CHECK(entry.size == sizeof(HttpStreamEvent));
            events.push_back(*static_cast<const HttpStreamEvent*>(entry.data));
        }
        resultList.list.Reset();
        eventList.list.Reset();
    }
};

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint32_t kind = 29 + input.Below(5);
    const uint32_t capacity = input.Below(300);
    g_answer = AnswerScript{};
    // 200 stands twice so that half the picks can succeed.
    const uint32_t codes[] = {200, 200, 404, 500};
    g_answer.code = int32_t(codes[input.Below(4)]);
    const int32_t ends[] = {-1, -2, -5, 0};
    g_answer.end = ends[input.Below(4)];
    g_answer.pieceLimit = 1 + input.Below(128);
    g_answer.endAfterFrames = input.Below(4);
    const uint32_t headerLength = input.Below(200);
    std::string lines;
    for (uint32_t i = 0, n = input.Below(33); i < n; ++i)
        lines.push_back(char(input.U8()));
    std::string rest = input.Rest();
    g_answer.header = rest.substr(0, headerLength);
    g_answer.body = rest.size() > headerLength ? rest.substr(headerLength) : std::string();

    HttpRequestManager manager(kAnswerCalls);
    if (!manager.Init())
        dovfuzz::Fail("the manager starts", __FILE__, __LINE__);
    // The 16 bytes after capacity are a guard. The manager is told only capacity, so with 64 the
    // bytes 64 to 79 must still hold their fill at the end.
    std::vector<char> buffer(capacity + 16, '\x77');
    alignas(16) static char block[sizeof(HttpStreamBuffer) + 512];
    switch (kind)
    {
    case kHttpGetRequest:
    {
        OnlineHttpRequest m{};
        // The 1 in each request's head must come back as the first word of its result.
        m.head = NetworkRequestHead{kind, 0, 1};
        m.destination = buffer.data();
        m.capacity = capacity;
        manager.StartRequest(&m, sizeof m);
        break;
    }
    case kHttpPostRequest:
    case kHttpFormRequest:
    {
        OnlineHttpFormRequest m{};
        m.head = NetworkRequestHead{kind, 0, 1};
        m.body = "a=1";
        m.bodyLength = 3;
        m.contentType = capacity % 7;
        // A capacity divisible by 3 sends no response buffer although responseCapacity keeps its
        // value. A capacity of 20 gives a buffer and content type 6; 21 gives none and content
        // type 0.
        m.response = capacity % 3 == 0 ? nullptr : buffer.data();
        m.responseCapacity = capacity;
        m.headerLines.Append(lines.c_str());
        // Both kinds fill the same record, but a post passes only its first
        // sizeof(OnlineHttpPostRequest) bytes.
        manager.StartRequest(&m, uint32_t(kind == kHttpFormRequest ? sizeof m : sizeof(OnlineHttpPostRequest)));
        break;
    }
    case kHttpStreamRequest:
    {
        OnlineHttpStreamRequest m{};
        m.head = NetworkRequestHead{kind, 0, 1};
        m.block = block;
        // The ring's room is what follows the HttpStreamBuffer itself, from 0 to 299 bytes, so a
        // longer body has to pass through it in turns.
        m.blockSize = uint32_t(sizeof(HttpStreamBuffer)) + capacity % 512;
        manager.StartRequest(&m, sizeof m);
        break;
    }
    default:
    {
        OnlineHttpSizeRequest m{};
        m.head = NetworkRequestHead{kind, 0, 1};
        manager.StartRequest(&m, sizeof m);
        break;
    }
    }
    AnswerSeen seen;
    std::string streamed;
    for (int frame = 0; frame < 400 && seen.results.empty(); ++frame)
    {
        seen.Update(manager);
        if (!seen.events.empty())
        {
            char piece[97];
            // The reader takes at most 97 bytes a frame, so the ring can fill up while the body is
            // still arriving.
            const uint32_t n = seen.events[0].reader.Read(sizeof piece, piece);
            streamed.append(piece, n);
        }
    }
    // A transfer the script never ends stays running until the shutdown aborts it; either way it
    // ends exactly once.
    if (seen.results.empty())
    {
        manager.Shutdown();
        seen.Update(manager);
    }
    DOV_FUZZ_CHECK(seen.results.size() == 1 && seen.results[0][0] == 1);
    const std::vector<uint32_t>& r = seen.results[0];
    // Word 1 is 0 for success and 1 for failure. A failure also carries all ones in word 3, where
    // a finished GET has its byte count.
    DOV_FUZZ_CHECK(r.size() == 4 && (r[1] == 0 || r[1] == 1) && r[2] == 0xffffffffu);
    if (r[1] == 1)
    {
        DOV_FUZZ_CHECK(r[3] == 0xffffffffu);
    }
    if (r[1] == 0 && g_answer.code != 200)
        dovfuzz::Fail("an error status is never a success", __FILE__, __LINE__);
    if (kind == kHttpGetRequest && r[1] == 0)
    {
        // Success means the whole body arrived, so a body larger than the buffer has to end as a
        // failure rather than be cut short.
        DOV_FUZZ_CHECK(r[3] <= capacity && r[3] == g_answer.body.size());
        DOV_FUZZ_CHECK(std::memcmp(buffer.data(), g_answer.body.data(), r[3]) == 0);
    }
    if (kind == kHttpStreamRequest)
    {
        // The loop stops at the result, when the ring may still hold bytes, so what was read need
        // only be the start of the body.
        DOV_FUZZ_CHECK(g_answer.body.compare(0, streamed.size(), streamed) == 0);
    }
    for (size_t i = capacity; i < buffer.size(); ++i)
        DOV_FUZZ_CHECK(buffer[i] == '\x77');
    DOV_FUZZ_CHECK(manager.ActiveCount() == 0 && manager.PendingCount() == 0);
}

std::vector<std::string> Seeds()
{
    auto seed = [](uint8_t kind, uint8_t capacity, uint8_t code, uint8_t end, const std::string& header,
                   const std::string& body) {
        // Eight 32-bit words in the order Run draws them, each under its limit there: kind,
        // capacity, code, end, piece limit, frames, header length and count of header line bytes.
        // The 40 becomes a limit of 41.
        std::string s;
        for (uint8_t v : {kind, uint8_t(0), uint8_t(0), uint8_t(0), capacity, uint8_t(0), uint8_t(0), uint8_t(0),
                          code, uint8_t(0), uint8_t(0), uint8_t(0), end, uint8_t(0), uint8_t(0), uint8_t(0)})
            s.push_back(char(v));
        for (uint32_t v : {40u, 0u, uint32_t(header.size()), 0u})
            dovfuzz::PutU32(s, v);
        return s + header + body;
    };
    // Among these are a content length of 12345 with no body, a negative one, a 900-byte body
    // through a 200-byte ring, and a body that exactly fills its 8 bytes but ends with -2.
    return {seed(0, 64, 0, 0, "", "hello answer"),
            seed(4, 0, 0, 0, "HTTP/1.1 200 OK\r\nContent-Length: 12345\r\n\r\n", ""),
            seed(4, 0, 0, 0, "HTTP/1.1 200 OK\r\nContent-Length: -12\r\n\r\n", ""),
            seed(3, 200, 0, 0, "", std::string(900, 'r')),
            seed(1, 20, 0, 0, "", "posted"),
            seed(0, 8, 1, 1, "", "12345678")};
}
} // namespace

DOV_FUZZ_HARNESS(http_answer, Run, Seeds)
