#include "netsdk/proto/proto_http.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/base/net_time.h"
#include "netsdk/proto/http_reader.h"
#include "netsdk/proto/proto_ssl.h"

namespace
{
enum HttpState : int32_t
{
    kIdle = 0,
    kConnecting = 1,
    kSending = 2,
    kSent = 3,
    kHeader = 4,
    kBody = 5,
    kDone = 6,
    kFailed = 7,
};

constexpr int32_t kMinBuffer = 4096;
constexpr int32_t kHeaderCopy = 1024;
// What a receive reads as when the connection broke rather than closed in order.
constexpr int32_t kConnectionBroken = -2;
// Requests that may wait in the buffer to go out together: one bit each says whether it is HEAD.
constexpr int32_t kMaxPipelined = 64;
const char* const kMethodNames[] = {"HEAD", "GET", "POST", "PUT", "DELETE"};

uint64_t NowMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

bool ContainsNoCase(const std::string& text, const char* needle)
{
    const size_t n = std::strlen(needle);
    for (size_t i = 0; i + n <= text.size(); ++i)
    {
        size_t j = 0;
        while (j < n && HttpLower(text[i + j]) == HttpLower(needle[j]))
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

void CopyText(char* out, int32_t capacity, const char* text, int32_t length)
{
    if (capacity <= 0)
        return;
    const int32_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(out, text, size_t(n > 0 ? n : 0));
    out[n > 0 ? n : 0] = 0;
}
} // namespace

struct ProtoHttpRefT
{
    ProtoSslRefT* ssl = nullptr;
    ProtoHttpCustomHeaderCb customHeaderCb = nullptr;
    ProtoHttpReceiveHeaderCb receiveHeaderCb = nullptr;
    void* callbackRef = nullptr;
    int32_t method = kProtoHttpGetMethod;
    int32_t port = 0;
    int32_t secure = 0;
    char host[256] = {};
    int32_t basePort = 80;
    int32_t baseSecure = 0;
    char baseHost[256] = {};
    int32_t state = kIdle;
    int32_t code = -1;
    int32_t uploadLength = 0;
    int32_t headerLength = 0;
    int32_t bodyLength = -1;
    int32_t bodyRead = 0;
    int32_t recvAllFill = 0;
    std::vector<char> buffer;
    int32_t readPos = 0;
    int32_t fill = 0;
    int32_t bodyReceived = 0;
    int32_t requestLength = 0;
    int32_t redirects = 0;
    int32_t maxRedirects = 3;
    int32_t timeout = 30000;
    uint64_t deadline = 0;
    int32_t keepCount = 0;
    int32_t keepSetting = 0;
    std::string appendHeader;
    char responseHeader[kHeaderCopy] = {};
    char requestHeader[kHeaderCopy] = {};
    // Seconds since 1970 of the answer's Last-Modified field; 0 without one.
    uint32_t lastModified = 0;
    uint8_t timedOut = 0;
    uint8_t chunked = 0;
    uint8_t headOnly = 0;
    uint8_t closeAfter = 0;
    uint8_t alive = 0;
    uint8_t headerCheck = 1;
    uint8_t http10 = 0;
    uint8_t infoPending = 0;
    uint8_t newConnection = 0;
    uint8_t resent = 0;
    // Pipelining: 'pipe'; 'pnxt' (the caller is through with the current answer); answers still
    // to come behind the current one; 'plst' (the server dropped requests that were behind it).
    uint8_t pipelining = 0;
    uint8_t pipeNext = 0;
    int32_t pipelined = 0;
    uint8_t pipelineLost = 0;
    // Requests are formatted into the buffer and wait for ProtoHttpGet (ref, null, 0).
    uint8_t queuing = 0;
    // The current answer is one of a pipeline that followed an earlier answer on the connection.
    uint8_t followOn = 0;
    // Bytes behind fill that already belong to the next answers.
    int32_t pending = 0;
    // Bit i: the i-th request of the pipeline (0 the current one) is HEAD.
    uint64_t pipeHeads = 0;
    HttpChunkDecoder chunks;
    // The whole request as first sent, kept for the one resend on a fresh connection.
    std::vector<char> request;

    int32_t Size() const { return int32_t(buffer.size()); }
};

namespace
{
void CloseConnection(ProtoHttpRefT* ref)
{
    if (ProtoSslStat(ref->ssl, ProtoHttpSelector("stat"), nullptr, 0) >= 0)
        ProtoSslDisconnect(ref->ssl);
    ref->closeAfter = 0;
    ref->alive = 0;
}

void ResetRequest(ProtoHttpRefT* ref)
{
    ref->responseHeader[0] = 0;
    ref->requestHeader[0] = 0;
    ref->code = -1;
    ref->uploadLength = 0;
    ref->headerLength = 0;
    ref->bodyLength = -1;
    ref->bodyRead = 0;
    ref->recvAllFill = 0;
    ref->readPos = 0;
    ref->fill = 0;
    ref->bodyReceived = 0;
    ref->requestLength = 0;
    ref->timedOut = 0;
    ref->chunked = 0;
    ref->headOnly = 0;
    ref->http10 = 0;
    ref->infoPending = 0;
    ref->resent = 0;
    ref->pipeNext = 0;
    ref->pipelined = 0;
    ref->pipelineLost = 0;
    ref->queuing = 0;
    ref->followOn = 0;
    ref->pending = 0;
    ref->pipeHeads = 0;
    ref->chunks.Reset();
}

// The answers of requests pipelined behind the current one will not come: the server ends the
// connection after it.
void LosePipeline(ProtoHttpRefT* ref)
{
    if (ref->pipelined > 0)
    {
        ref->pipelined = 0;
        ref->pipelineLost = 1;
    }
    ref->pending = 0;
}

void Fail(ProtoHttpRefT* ref)
{
    ref->state = kFailed;
    CloseConnection(ref);
}

void Refresh(ProtoHttpRefT* ref)
{
    ref->deadline = NowMs() + uint64_t(ref->timeout > 0 ? ref->timeout : 0);
}

void Connect(ProtoHttpRefT* ref)
{
    CloseConnection(ref);
    if (ProtoSslConnect(ref->ssl, ref->secure, ref->host, 0, ref->port) < 0)
    {
        ref->state = kFailed;
        return;
    }
    ref->state = kConnecting;
}

// Body bytes that just arrived at buffer + fill (n of them): decoded in place and counted. The
// state becomes done when the body is complete.
void TakeBody(ProtoHttpRefT* ref, int32_t n)
{
    char* at = ref->buffer.data() + ref->fill;
    int32_t surplus = 0;
    if (ref->chunked)
    {
        const int32_t produced = ref->chunks.Feed(at, n, at);
        if (ref->chunks.IsBad())
            return Fail(ref);
        surplus = n - ref->chunks.Consumed();
        // What follows the body's end moves down to sit right behind the decoded bytes.
        if (surplus > 0)
            std::memmove(at + produced, at + ref->chunks.Consumed(), size_t(surplus));
        ref->fill += produced;
        ref->bodyReceived += produced;
        if (ref->chunks.IsDone())
        {
            ref->bodyLength = ref->bodyReceived;
            ref->state = kDone;
        }
    }
    else
    {
        if (ref->bodyLength >= 0 && n > ref->bodyLength - ref->bodyReceived)
        {
            surplus = n - (ref->bodyLength - ref->bodyReceived);
            n = ref->bodyLength - ref->bodyReceived;
        }
        ref->fill += n;
        ref->bodyReceived += n;
        if (ref->bodyLength >= 0 && ref->bodyReceived >= ref->bodyLength)
            ref->state = kDone;
    }
    // Bytes past the body are the next pipelined answer's; without one they belong to no
    // request of ours.
    ref->pending = ref->pipelined > 0 ? surplus : 0;
}

void Compact(ProtoHttpRefT* ref)
{
    if (ref->readPos == 0)
        return;
    std::memmove(ref->buffer.data(), ref->buffer.data() + ref->readPos, size_t(ref->fill - ref->readPos));
    ref->fill -= ref->readPos;
    ref->readPos = 0;
}

int32_t FormatAndStart(ProtoHttpRefT* ref, const char* url, const char* data, int32_t size, int32_t method,
                       bool redirect);

// A 3xx answer: the request again at the Location's address, or the answer kept as it is.
void Redirect(ProtoHttpRefT* ref)
{
    const bool post = ref->method == kProtoHttpPostMethod || ref->method == kProtoHttpPutMethod;
    if (ref->code == 300 || ref->code == 304 || (post && ref->code == 307))
        return;
    if (ref->redirects + 1 > ref->maxRedirects)
        return Fail(ref);
    char location[1024];
    if (ProtoHttpGetHeaderValue(ref, ref->responseHeader, "location", location, sizeof location, nullptr) != 0 ||
        location[0] == 0)
        return Fail(ref);
    // A protected request is never sent on over a plain connection.
    char scheme[8];
    char host[8];
    int32_t port = 0;
    int32_t secure = 0;
    ProtoHttpUrlParse(location, scheme, sizeof scheme, host, sizeof host, &port, &secure);
    if (ref->secure && scheme[0] != 0 && !secure)
        return Fail(ref);
    ++ref->redirects;
    if (ref->closeAfter || ref->http10)
        CloseConnection(ref);
    const int32_t method = post ? kProtoHttpGetMethod : ref->method;
    if (FormatAndStart(ref, location, nullptr, 0, method, true) < 0)
        ref->state = kFailed;
}

void ParseHeader(ProtoHttpRefT* ref)
{
    HttpResponseHead head;
    // With 'hver' 0 an answer need not begin with a status line; it is then taken as a 200.
    const int32_t length = HttpParseResponseHead(ref->buffer.data() + ref->readPos, ref->fill - ref->readPos, head,
                                                 ref->headerCheck != 0);
    if (length == -1)
    {
        // A header that fills the whole buffer is more than any service of ours sends.
        if (ref->fill >= ref->Size())
            Fail(ref);
        return;
    }
    if (length < 0)
        return Fail(ref);
    const int32_t headerEnd = ref->readPos + length;
    ref->headerLength = length;
    ref->code = head.code;
    ref->http10 = head.http10;
    ref->bodyLength = head.contentLength;
    ref->chunked = head.chunked;
    if (!ref->closeAfter && head.connectionClose)
    {
        ref->closeAfter = 1;
        LosePipeline(ref);
    }
    ref->infoPending = head.code / 100 == 1 ? 1 : 0;
    // The copy ends after the status and fields with one "\r\n", without the blank line.
    CopyText(ref->responseHeader, kHeaderCopy, ref->buffer.data() + ref->readPos, length - 2);
    char modified[128];
    ref->lastModified = HttpGetHeaderValue(ref->responseHeader, "last-modified", modified, sizeof modified, nullptr) == 0
                            ? NetParseDate(modified)
                            : 0;
    if (ref->receiveHeaderCb != nullptr)
        ref->receiveHeaderCb(ref, ref->responseHeader, uint32_t(std::strlen(ref->responseHeader)), ref->callbackRef);
    if (ref->state != kHeader)
        return; // the callback ended the request
    if (ref->infoPending)
    {
        // An interim answer: the real one follows.
        ref->readPos = headerEnd;
        Compact(ref);
        return;
    }
    if (ref->code / 100 == 3)
    {
        Redirect(ref);
        if (ref->state != kHeader)
            return;
    }
    const int32_t after = ref->fill - headerEnd;
    ref->readPos = headerEnd;
    ref->fill = headerEnd;
    ref->bodyReceived = 0;
    ref->chunks.Reset();
    if (ref->headOnly || (ref->bodyLength == 0 && !ref->chunked))
    {
        // No body: what came behind the header is the next answer's.
        ref->state = kDone;
        ref->pending = ref->pipelined > 0 ? after : 0;
        return;
    }
    ref->state = kBody;
    if (after > 0)
        TakeBody(ref, after);
}

// The request went out on a kept connection that turned out closed: once, on a new one.
bool Resend(ProtoHttpRefT* ref)
{
    if (ref->newConnection || ref->resent || (ref->method != kProtoHttpGetMethod && ref->method != kProtoHttpHead))
        return false;
    ref->resent = 1;
    ref->newConnection = 1;
    ref->keepCount = 1;
    ref->fill = int32_t(ref->request.size() < ref->buffer.size() ? ref->request.size() : ref->buffer.size());
    std::memcpy(ref->buffer.data(), ref->request.data(), size_t(ref->fill));
    ref->readPos = 0;
    Connect(ref);
    return true;
}

void Receive(ProtoHttpRefT* ref)
{
    while (ref->state == kSent || ref->state == kHeader || ref->state == kBody)
    {
        if (ref->fill >= ref->Size())
        {
            if (ref->readPos == 0)
            {
                if (ref->state != kBody)
                    ParseHeader(ref);
                return; // the reader must make room
            }
            Compact(ref);
        }
        int32_t n = ProtoSslRecv(ref->ssl, ref->buffer.data() + ref->fill, ref->Size() - ref->fill);
        // A close is in order only when the connection did not fail: a cut TLS stream is no end.
        if (n < 0 && ProtoSslStat(ref->ssl, ProtoHttpSelector("fail"), nullptr, 0) != 0)
            n = kConnectionBroken;
        if (n > 0)
        {
            Refresh(ref);
            if (ref->state == kSent)
                ref->state = kHeader;
            if (ref->state == kHeader)
            {
                ref->fill += n;
                ParseHeader(ref);
            }
            else
                TakeBody(ref, n);
            continue;
        }
        if (n == 0)
            return;
        // The peer closed, or the connection broke.
        if (ref->followOn && ref->state == kHeader && ref->fill == 0)
        {
            // Between two pipelined answers: this one and those behind it were dropped unanswered
            // (the earlier ones were answered, so the pipeline cannot simply go out again).
            ref->pipelined = 0;
            ref->pipelineLost = 1;
            return Fail(ref);
        }
        if (ref->state == kSent || (ref->state == kHeader && ref->fill == 0))
        {
            if (!Resend(ref))
                Fail(ref);
            return;
        }
        if (ref->state == kHeader)
        {
            if (n == PROTOSSL_CLOSED && ref->fill > 4)
            {
                // What came before the close may still be a whole header.
                ParseHeader(ref);
                if (ref->state == kHeader)
                    Fail(ref);
                continue;
            }
            return Fail(ref);
        }
        // A body without a length ends with the connection's orderly end (a reset, or a TLS
        // connection cut without its close_notify, fails it); a chunked or announced one must be
        // whole.
        const bool orderly = ProtoSslStat(ref->ssl, ProtoHttpSelector("fail"), nullptr, 0) == 0;
        if (n == PROTOSSL_CLOSED && orderly && !ref->chunked &&
            (ref->bodyLength < 0 || ref->bodyLength == ref->bodyReceived))
        {
            ref->bodyLength = ref->bodyReceived;
            ref->closeAfter = 1;
            ref->state = kDone;
            LosePipeline(ref);
            return;
        }
        return Fail(ref);
    }
}

// The caller is through with the current answer of a pipeline: the next one becomes current,
// starting with whatever of it has already arrived behind the last.
void NextAnswer(ProtoHttpRefT* ref)
{
    std::memmove(ref->buffer.data(), ref->buffer.data() + ref->fill, size_t(ref->pending));
    ref->fill = ref->pending;
    ref->pending = 0;
    ref->readPos = 0;
    --ref->pipelined;
    ref->pipeHeads >>= 1;
    ref->headOnly = ref->pipeHeads & 1 ? 1 : 0;
    ref->method = ref->headOnly ? kProtoHttpHead : kProtoHttpGetMethod;
    ref->bodyRead = 0;
    ref->bodyLength = -1;
    ref->headerLength = 0;
    ref->bodyReceived = 0;
    ref->recvAllFill = 0;
    ref->pipeNext = 0;
    ref->code = -1;
    ref->chunked = 0;
    ref->http10 = 0;
    ref->responseHeader[0] = 0;
    ref->chunks.Reset();
    ref->followOn = 1;
    ref->state = kHeader;
    Refresh(ref);
    if (ref->fill > 0)
        ParseHeader(ref);
}

// Moves on to the next pipelined answer once the caller has asked for it and has read the whole
// body of the current one.
void CheckNextAnswer(ProtoHttpRefT* ref)
{
    if (ref->state == kDone && ref->pipelined > 0 && ref->pipeNext &&
        (ref->headOnly || ref->bodyRead >= ref->bodyLength))
        NextAnswer(ref);
}

// Sends what the buffer holds: on the kept connection when it is still clean, else on a new one.
int32_t Launch(ProtoHttpRefT* ref)
{
    ref->queuing = 0;
    if (!ref->newConnection)
    {
        // A kept connection must be quiet: anything waiting on it means it is not clean.
        char probe = 0;
        if (ProtoSslRecv(ref->ssl, &probe, 1) != 0)
            ref->newConnection = 1;
    }
    Refresh(ref);
    if (ref->newConnection)
        Connect(ref);
    else
        ref->state = kSending;
    if (ref->keepCount == 0)
        ref->closeAfter = 1;
    ++ref->keepCount;
    ProtoHttpUpdate(ref);
    return 0;
}

int32_t FormatAndStart(ProtoHttpRefT* ref, const char* url, const char* data, int32_t size, int32_t method,
                       bool redirect)
{
    const bool get = method == kProtoHttpHead || method == kProtoHttpGetMethod;
    // With pipelining a GET or HEAD given a URL only joins the buffer; a start without one
    // sends what waits there.
    const bool queueOnly = !redirect && ref->pipelining && url != nullptr && get;
    if (ref->queuing && url == nullptr && get && !redirect)
        return Launch(ref);
    const bool appending = queueOnly && ref->queuing;
    if (appending && ref->pipelined + 1 >= kMaxPipelined)
        return -1;
    // Answers of an earlier pipeline still on the way make its connection unfit for another.
    const bool answersPending = ref->pipelined > 0 || ref->pending > 0;
    const int32_t previous = ref->state;
    if (!appending)
    {
        if (ref->state != kIdle)
            ResetRequest(ref);
        ref->pipelined = 0;
        ref->pending = 0;
        ref->pipeHeads = 0;
        ref->queuing = 0;
    }
    if (!redirect && !appending)
        ref->redirects = 0;
    char scheme[8];
    char host[256];
    int32_t port = 0;
    int32_t secure = 0;
    const char* rest = ProtoHttpUrlParse(url != nullptr ? url : "", scheme, sizeof scheme, host, sizeof host, &port,
                                         &secure);
    if (scheme[0] == 0)
    {
        secure = ref->baseSecure;
        port = secure ? 443 : 80;
    }
    if (host[0] == 0)
    {
        std::snprintf(host, sizeof host, "%s", ref->baseHost);
        if (scheme[0] == 0)
            port = ref->basePort;
    }
    if (host[0] == 0)
        return -1;
    const bool sameServer = HttpEqualsNoCase(host, ref->host) && port == ref->port && secure == ref->secure;
    // One connection carries a pipeline: every request of it goes to the first one's server.
    if (appending && !sameServer)
        return -1;
    if (!appending)
    {
        ref->newConnection = 0;
        if (!sameServer)
        {
            ref->keepCount = ref->keepSetting;
            std::snprintf(ref->host, sizeof ref->host, "%s", host);
            ref->port = port;
            ref->secure = secure;
            ref->newConnection = 1;
        }
        else if (!ref->alive || ProtoSslStat(ref->ssl, ProtoHttpSelector("stat"), nullptr, 0) <= 0 ||
                 (previous != kIdle && previous != kDone) || answersPending)
            ref->newConnection = 1;
    }
    if (data != nullptr && size < 1 && method >= kProtoHttpPostMethod)
        size = int32_t(std::strlen(data));
    if (method < kProtoHttpPostMethod || method == kProtoHttpDeleteMethod)
        size = 0;

    std::string header;
    char line[512];
    std::snprintf(line, sizeof line, "%s %s HTTP/1.1\r\n", kMethodNames[method], rest[0] != 0 ? rest : "/");
    header += line;
    std::snprintf(line, sizeof line, "Host: %s:%d\r\n", ref->host, ref->port);
    header += line;
    if (size == -1)
        header += "Transfer-Encoding: chunked\r\n";
    else
    {
        std::snprintf(line, sizeof line, "Content-Length: %d\r\n", size);
        header += line;
    }
    if (ref->keepCount == 0)
        header += "Connection: Close\r\n";
    if (!ContainsNoCase(ref->appendHeader, "User-Agent:"))
        header += "User-Agent: ProtoHttp 1.3/MV 8.5.2.0\r\n";
    header += ref->appendHeader.empty() ? std::string("Accept: */*\r\n") : ref->appendHeader;
    // A pipelined request goes behind those already waiting in the buffer.
    const int32_t base = appending ? ref->fill : 0;
    char* at = ref->buffer.data() + base;
    const int32_t room = ref->Size() - base;
    if (int32_t(header.size()) + 3 > room)
        return -1;
    std::memcpy(at, header.data(), header.size());
    at[header.size()] = 0;
    if (ref->customHeaderCb != nullptr)
    {
        const int32_t result = ref->customHeaderCb(ref, at, uint32_t(room - 3), data, size, ref->callbackRef);
        if (result < 0)
        {
            if (!appending)
                ref->state = kIdle;
            return result;
        }
        at[room - 3] = 0;
    }
    int32_t length = int32_t(std::strlen(at));
    std::memcpy(at + length, "\r\n", 2);
    length += 2;
    CopyText(ref->requestHeader, kHeaderCopy, at, length);
    ref->fill = base + length;
    ref->requestLength = ref->fill;
    ref->readPos = 0;
    if (appending)
    {
        ++ref->pipelined;
        if (method == kProtoHttpHead)
            ref->pipeHeads |= uint64_t(1) << ref->pipelined;
        ref->request.assign(ref->buffer.begin(), ref->buffer.begin() + ref->fill);
        return 0;
    }
    ref->method = method;
    ref->uploadLength = size;
    int32_t taken = 0;
    if (data != nullptr && size > 0)
    {
        taken = size < ref->Size() - ref->fill ? size : ref->Size() - ref->fill;
        std::memcpy(ref->buffer.data() + ref->fill, data, size_t(taken));
        ref->fill += taken;
    }
    ref->request.assign(ref->buffer.begin(), ref->buffer.begin() + ref->fill);
    ref->headOnly = method == kProtoHttpHead ? 1 : 0;
    ref->pipeHeads = ref->headOnly;
    if (queueOnly)
    {
        // Waits for the start of the whole pipeline.
        ref->queuing = 1;
        ref->state = kIdle;
        return 0;
    }
    Launch(ref);
    return method >= kProtoHttpPostMethod && method != kProtoHttpDeleteMethod ? (data != nullptr ? taken : size) : 0;
}
} // namespace

ProtoHttpRefT* ProtoHttpCreate(int32_t bufferSize)
{
    auto* ref = new ProtoHttpRefT;
    ref->ssl = ProtoSslCreate();
    if (ref->ssl == nullptr)
    {
        delete ref;
        return nullptr;
    }
    ref->buffer.resize(size_t(bufferSize < kMinBuffer ? kMinBuffer : bufferSize));
    return ref;
}

void ProtoHttpDestroy(ProtoHttpRefT* ref)
{
    if (ref == nullptr)
        return;
    ProtoSslDestroy(ref->ssl);
    delete ref;
}

void ProtoHttpCallback(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCb customHeaderCb,
                       ProtoHttpReceiveHeaderCb receiveHeaderCb, void* user)
{
    if (ref == nullptr)
        return;
    ref->customHeaderCb = customHeaderCb;
    ref->receiveHeaderCb = receiveHeaderCb;
    ref->callbackRef = user;
}

int32_t ProtoHttpGet(ProtoHttpRefT* ref, const char* url, uint32_t headOnly)
{
    if (ref == nullptr)
        return -1;
    return FormatAndStart(ref, url, nullptr, 0, headOnly ? kProtoHttpHead : kProtoHttpGetMethod, false);
}

int32_t ProtoHttpPost(ProtoHttpRefT* ref, const char* url, const char* data, int32_t size, uint32_t put)
{
    if (ref == nullptr)
        return -1;
    return FormatAndStart(ref, url, data, size, put ? kProtoHttpPutMethod : kProtoHttpPostMethod, false);
}

int32_t ProtoHttpDelete(ProtoHttpRefT* ref, const char* url)
{
    if (ref == nullptr)
        return -1;
    return FormatAndStart(ref, url, nullptr, 0, kProtoHttpDeleteMethod, false);
}

int32_t ProtoHttpRequest(ProtoHttpRefT* ref, const char* url, const char* data, int32_t size, int32_t method)
{
    if (method == kProtoHttpHead || method == kProtoHttpGetMethod)
        return ProtoHttpGet(ref, url, method == kProtoHttpHead);
    if (method == kProtoHttpPostMethod || method == kProtoHttpPutMethod)
        return ProtoHttpPost(ref, url, data, size, method == kProtoHttpPutMethod);
    if (method == kProtoHttpDeleteMethod)
        return ProtoHttpDelete(ref, url);
    return -1;
}

int32_t ProtoHttpSend(ProtoHttpRefT* ref, const char* data, int32_t size)
{
    if (ref == nullptr)
        return -1;
    if (ref->state < kSent)
        return 0;
    if (ref->state != kSent || ref->uploadLength == 0)
        return -1;
    if (ref->uploadLength > 0)
    {
        if (size > ref->Size())
            size = ref->Size();
        const int32_t n = ProtoSslSend(ref->ssl, data, size);
        if (n < 0)
            Fail(ref);
        else if (n > 0)
            Refresh(ref);
        return n;
    }
    // A chunked upload: one chunk per call, sent whole.
    char frame[16];
    if (size <= 0)
    {
        const char last[] = "0\r\n\r\n";
        if (ProtoSslSend(ref->ssl, last, 5) != 5)
            return 0;
        ref->uploadLength = 0;
        return 0;
    }
    if (size > ref->Size() - 16)
        size = ref->Size() - 16;
    std::string chunk;
    std::snprintf(frame, sizeof frame, "%x\r\n", unsigned(size));
    chunk.append(frame).append(data, size_t(size)).append("\r\n");
    const int32_t n = ProtoSslSend(ref->ssl, chunk.data(), int32_t(chunk.size()));
    if (n == int32_t(chunk.size()))
        return size;
    if (n != 0)
        Fail(ref);
    return n < 0 ? -1 : 0;
}

void ProtoHttpUpdate(ProtoHttpRefT* ref)
{
    if (ref == nullptr)
        return;
    ProtoSslUpdate(ref->ssl);
    if (ref->state != kIdle && ref->state != kDone && ref->state != kFailed && NowMs() > ref->deadline)
    {
        ref->timedOut = 1;
        Fail(ref);
    }
    if (ref->state == kConnecting)
    {
        const int32_t stat = ProtoSslStat(ref->ssl, ProtoHttpSelector("stat"), nullptr, 0);
        if (stat > 0)
        {
            ref->state = kSending;
            ref->alive = 1;
            Refresh(ref);
        }
        else if (stat < 0)
            ref->state = kFailed;
    }
    if (ref->state == kSending)
    {
        while (ref->readPos < ref->fill)
        {
            const int32_t n = ProtoSslSend(ref->ssl, ref->buffer.data() + ref->readPos, ref->fill - ref->readPos);
            if (n < 0)
                return Fail(ref);
            if (n == 0)
                break;
            ref->readPos += n;
            Refresh(ref);
        }
        if (ref->readPos >= ref->fill)
        {
            ref->readPos = 0;
            ref->fill = 0;
            ref->state = kSent;
        }
    }
    CheckNextAnswer(ref);
    Receive(ref);
    if (ref->state == kDone && ref->closeAfter && ref->pipelined == 0)
        CloseConnection(ref);
}

int32_t ProtoHttpRecv(ProtoHttpRefT* ref, char* buffer, int32_t minimum, int32_t maximum)
{
    if (ref == nullptr)
        return PROTOHTTP_RECVFAIL;
    if ((ref->state >= kConnecting && ref->state <= kBody) || (ref->state == kDone && ref->pipeNext))
        ProtoHttpUpdate(ref);
    if (ref->state == kFailed)
        return PROTOHTTP_RECVFAIL;
    if (ref->state != kBody && ref->state != kDone)
        return PROTOHTTP_RECVWAIT;
    if (ref->headOnly)
        return PROTOHTTP_RECVHEAD;
    if (maximum < 1)
        return 0;
    int32_t least = minimum < 1 ? 1 : minimum;
    if (least > ref->Size())
        least = ref->Size();
    if (ref->state == kBody && ref->fill - ref->readPos < least)
    {
        Compact(ref);
        ProtoHttpUpdate(ref);
        if (ref->state == kFailed)
            return PROTOHTTP_RECVFAIL;
    }
    int32_t available = ref->fill - ref->readPos;
    if (available < 0)
        available = 0;
    if (available > maximum)
        available = maximum;
    if (available == 0 && ref->state == kDone)
        return PROTOHTTP_RECVDONE;
    if (available < least && ref->state != kDone)
        return 0;
    if (buffer != nullptr)
        std::memcpy(buffer, ref->buffer.data() + ref->readPos, size_t(available));
    ref->readPos += available;
    ref->bodyRead += available;
    return available;
}

int32_t ProtoHttpRecvAll(ProtoHttpRefT* ref, char* buffer, int32_t size)
{
    if (ref == nullptr || buffer == nullptr || size < 1)
        return PROTOHTTP_RECVFAIL;
    for (;;)
    {
        if (ref->recvAllFill >= size - 1)
            return PROTOHTTP_RECVBUFF;
        const int32_t n = ProtoHttpRecv(ref, buffer + ref->recvAllFill, 1, size - 1 - ref->recvAllFill);
        if (n > 0)
        {
            ref->recvAllFill += n;
            continue;
        }
        if (n == PROTOHTTP_RECVDONE)
        {
            buffer[ref->recvAllFill] = 0;
            return ref->recvAllFill;
        }
        return n == 0 ? PROTOHTTP_RECVWAIT : n;
    }
}

void ProtoHttpAbort(ProtoHttpRefT* ref)
{
    if (ref == nullptr)
        return;
    CloseConnection(ref);
    ResetRequest(ref);
    ref->state = kIdle;
}

int32_t ProtoHttpControl(ProtoHttpRefT* ref, uint32_t selector, int32_t value, int32_t value2, const void* pointer)
{
    (void)value2;
    if (ref == nullptr)
        return -1;
    if (selector == ProtoHttpSelector("apnd"))
    {
        ref->appendHeader = pointer != nullptr ? static_cast<const char*>(pointer) : "";
        return 0;
    }
    if (selector == ProtoHttpSelector("disc"))
    {
        CloseConnection(ref);
        return 0;
    }
    if (selector == ProtoHttpSelector("hver"))
    {
        ref->headerCheck = value != 0 ? 1 : 0;
        return 0;
    }
    if (selector == ProtoHttpSelector("keep"))
    {
        ref->keepSetting = ref->keepCount = value;
        return 0;
    }
    if (selector == ProtoHttpSelector("pipe"))
    {
        ref->pipelining = value != 0 ? 1 : 0;
        return 0;
    }
    if (selector == ProtoHttpSelector("pnxt"))
    {
        ref->pipeNext = 1;
        CheckNextAnswer(ref);
        return 0;
    }
    if (selector == ProtoHttpSelector("rmax"))
    {
        ref->maxRedirects = value;
        return 0;
    }
    if (selector == ProtoHttpSelector("time"))
    {
        ref->timeout = value;
        return 0;
    }
    if (selector == ProtoHttpSelector("spam"))
        return 0;
    return -1;
}

int32_t ProtoHttpStatus(ProtoHttpRefT* ref, uint32_t selector, void* buffer, int32_t size)
{
    if (ref == nullptr)
        return -1;
    auto copyOut = [&](const char* text) {
        if (buffer != nullptr && size > 0)
            CopyText(static_cast<char*>(buffer), size, text, int32_t(std::strlen(text)));
        return 0;
    };
    if (selector == ProtoHttpSelector("essl"))
        return ProtoSslStat(ref->ssl, ProtoHttpSelector("fail"), nullptr, 0);
    if (selector == ProtoHttpSelector("host"))
        return copyOut(ref->host);
    if (selector == ProtoHttpSelector("rtxt"))
        return copyOut(ref->requestHeader);
    if (selector == ProtoHttpSelector("plst"))
        return ref->pipelineLost;
    if (selector == ProtoHttpSelector("done"))
        return ref->state == kFailed ? -1 : ref->state == kDone ? 1 : 0;
    if (selector == ProtoHttpSelector("data"))
        return ref->state == kFailed ? -1 : (ref->state == kBody || ref->state == kDone) ? ref->fill : 0;
    if (selector == ProtoHttpSelector("code"))
        return ref->code;
    if (selector == ProtoHttpSelector("time"))
        return ref->timedOut;
    if (selector == ProtoHttpSelector("info"))
    {
        if (!ref->infoPending)
            return 0;
        copyOut(ref->responseHeader);
        ref->infoPending = 0;
        return ref->code;
    }
    const bool headerSelector = selector == ProtoHttpSelector("head") || selector == ProtoHttpSelector("body") ||
                                selector == ProtoHttpSelector("date") || selector == ProtoHttpSelector("htxt");
    if (headerSelector && (ref->state == kBody || ref->state == kDone))
    {
        if (selector == ProtoHttpSelector("head"))
            return ref->headerLength;
        if (selector == ProtoHttpSelector("body"))
            return ref->bodyLength;
        if (selector == ProtoHttpSelector("date"))
            return int32_t(ref->lastModified);
        return copyOut(ref->responseHeader);
    }
    if (!headerSelector)
        return -1;
    return ref->state == kFailed ? -1 : -2;
}

int32_t ProtoHttpCheckKeepAlive(ProtoHttpRefT* ref, const char* url)
{
    if (ref == nullptr || url == nullptr)
        return 0;
    char scheme[6];
    char host[256];
    int32_t port = 0;
    int32_t secure = 0;
    ProtoHttpUrlParse(url, scheme, sizeof scheme, host, sizeof host, &port, &secure);
    return ref->alive && ProtoSslStat(ref->ssl, ProtoHttpSelector("stat"), nullptr, 0) > 0 && ref->keepCount >= 1 &&
                   port == ref->port && secure == ref->secure && HttpEqualsNoCase(host, ref->host)
               ? 1
               : 0;
}

void ProtoHttpSetBaseUrl(ProtoHttpRefT* ref, const char* url)
{
    if (ref == nullptr || url == nullptr)
        return;
    char scheme[8];
    ProtoHttpUrlParse(url, scheme, sizeof scheme, ref->baseHost, sizeof ref->baseHost, &ref->basePort,
                      &ref->baseSecure);
}

const char* ProtoHttpUrlParse(const char* url, char* scheme, int32_t schemeSize, char* host, int32_t hostSize,
                              int32_t* port, int32_t* secure)
{
    if (schemeSize > 0)
        scheme[0] = 0;
    if (hostSize > 0)
        host[0] = 0;
    *port = 0;
    *secure = 0;
    const char* p = url;
    while (*p != 0 && uint8_t(*p) <= ' ')
        ++p;
    const char* run = p;
    while (*run >= 'a' && *run <= 'z')
        ++run;
    if (*run == ':' && run > p && run - p < schemeSize)
    {
        std::memcpy(scheme, p, size_t(run - p));
        scheme[run - p] = 0;
        *secure = HttpEqualsNoCase(scheme, "https") ? 1 : 0;
        p = run + 1;
    }
    while (*p == ' ')
        ++p;
    if (p[0] == '/' && p[1] == '/')
        p += 2;
    int32_t length = 0;
    while (uint8_t(*p) > ' ' && *p != '/' && *p != '?' && *p != ':')
    {
        if (length + 1 < hostSize)
            host[length++] = *p;
        ++p;
    }
    if (hostSize > 0)
        host[length] = 0;
    if (*p == ':')
    {
        ++p;
        int64_t value = 0;
        while (*p >= '0' && *p <= '9')
        {
            if (value <= 65535)
                value = value * 10 + (*p - '0');
            ++p;
        }
        *port = value <= 65535 ? int32_t(value) : 0;
    }
    if (*port == 0)
        *port = *secure ? 443 : 80;
    while (*p == ' ')
        ++p;
    return p;
}

int32_t ProtoHttpGetHeaderValue(ProtoHttpRefT* ref, const char* header, const char* name, char* buffer,
                                int32_t length, const char** next)
{
    const int32_t result = HttpGetHeaderValue(header, name, buffer, length, next);
    if (ref == nullptr || buffer == nullptr || result != 0 || !HttpEqualsNoCase(name, "location") || buffer[0] != '/')
        return result;
    // A relative Location names a place on the current server.
    std::string absolute(ref->secure ? "https" : "http");
    char prefix[300];
    std::snprintf(prefix, sizeof prefix, "%s://%s:%d", absolute.c_str(), ref->host, ref->port);
    absolute = std::string(prefix) + buffer;
    if (int32_t(absolute.size()) + 1 > length)
    {
        buffer[0] = 0;
        return -1;
    }
    std::memcpy(buffer, absolute.c_str(), absolute.size() + 1);
    return 0;
}

int32_t ProtoHttpGetNextHeader(ProtoHttpRefT* ref, const char* header, char* name, int32_t nameSize, char* value,
                               int32_t valueSize, const char** next)
{
    if (header == nullptr || name == nullptr || nameSize < 1)
        return -1;
    name[0] = 0;
    // The first call starts at the status line, later ones at the line break a field ended on.
    const char* line = std::strstr(header, "\r\n");
    if (line == nullptr)
        return -1;
    line += 2;
    if (*line == 0 || (line[0] == '\r' && line[1] == '\n'))
        return -1;
    const char* colon = line;
    while (*colon != 0 && *colon != ':' && *colon != '\r' && *colon != '\n')
        ++colon;
    if (*colon != ':' || colon - line + 1 > nameSize)
        return -1;
    std::memcpy(name, line, size_t(colon - line));
    name[colon - line] = 0;
    // The value as the field's own look-up reads it, from the line break before it.
    return ProtoHttpGetHeaderValue(ref, line - 2, name, value, valueSize, next);
}

int32_t ProtoHttpUrlEncodeParam(char* buffer, int32_t size, const char* name, const char* value)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (buffer == nullptr || size < 1)
        return 0;
    int32_t at = int32_t(strnlen(buffer, size_t(size)));
    if (at >= size)
    {
        buffer[size - 1] = 0;
        return 0;
    }
    for (const char* p = name != nullptr ? name : ""; *p != 0 && at + 1 < size; ++p)
        buffer[at++] = *p;
    for (const char* p = value != nullptr ? value : ""; *p != 0 && at + 1 < size; ++p)
    {
        const uint8_t c = uint8_t(*p);
        const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (kept)
            buffer[at++] = char(c);
        else if (at + 3 < size)
        {
            buffer[at++] = '%';
            buffer[at++] = kHex[c >> 4];
            buffer[at++] = kHex[c & 15];
        }
        else
            break;
    }
    buffer[at] = 0;
    return 0;
}

int32_t ProtoHttpUrlEncodeIntParam(char* buffer, int32_t size, const char* name, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    const int32_t at = buffer != nullptr && size > 0 ? int32_t(strnlen(buffer, size_t(size))) : 0;
    if (buffer == nullptr || at >= size)
        return 0;
    std::snprintf(buffer + at, size_t(size - at), "%s%s", name != nullptr ? name : "", text);
    return 0;
}

int32_t ProtoHttpSetCACert(const uint8_t* data, int32_t size)
{
    return ProtoSslSetCACert(data, size);
}

void ProtoHttpClrCACerts()
{
    ProtoSslClrCACerts();
}
