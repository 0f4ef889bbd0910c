#include "network/http_request_manager.h"
#include "network/request_router.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/http_manager.h"
#include "netsdk/proto/proto_http.h"
#include "network/http_request_messages.h"

namespace
{
enum Pool : uint32_t
{
    kGetPool = 0,
    kPostPool = 1,
    kLengthPool = 2,
};

const uint32_t kPoolSizes[3] = {HttpRequestManager::kGetTransactions, HttpRequestManager::kPostTransactions,
                                HttpRequestManager::kLengthTransactions};

const char* const kContentTypeLines[] = {
    "Content-Type: text/plain\r\n", "Content-Type: image/png\r\n", "Content-Type: image/jpeg\r\n",
    "Content-Type: application/x-www-form-urlencoded\r\n", "Content-Type: text/xml\r\n"};

uint32_t PoolOf(uint32_t kind)
{
    return kind == kHttpGetRequest ? kGetPool : kind == kHttpContentLengthRequest ? kLengthPool : kPostPool;
}

// Appends the text whole when it fits the header's space (its terminator included).
void AppendWhole(char* header, uint32_t space, const char* text)
{
    const size_t used = strnlen(header, space);
    const size_t length = std::strlen(text);
    if (used + length + 1 <= space)
        std::memcpy(header + used, text, length + 1);
}
} // namespace

struct HttpRequestManager::Transaction
{
    uint32_t kind = 0;
    uint32_t requestId = 0xffffffffu;
    int32_t handle = 0;
    uint8_t done = 0;
    uint8_t textPlain = 0;
    uint32_t slot = 0;
    // GET: destination, capacity, received. POST: response, its capacity and room left.
    char* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t received = 0;
    const char* body = nullptr;
    uint32_t bodyLength = 0;
    uint32_t sent = 0;
    uint32_t contentType = kHttpNoContentType;
    char headerLines[41] = {};
};

namespace
{
// The SDK's custom-header callback: the transaction's own lines after the standard ones.
int32_t WriteHeaders(char* header, uint32_t space, void* user)
{
    const auto* t = static_cast<const HttpRequestManager::Transaction*>(user);
    if (t == nullptr || header == nullptr)
        return 0;
    if (t->kind == kHttpGetRequest)
    {
        if (t->textPlain)
            AppendWhole(header, space, kContentTypeLines[kHttpTextPlain]);
        return 0;
    }
    if (t->kind != kHttpPostRequest && t->kind != kHttpFormRequest)
        return 0;
    if (t->contentType < kHttpNoContentType)
        AppendWhole(header, space, kContentTypeLines[t->contentType]);
    if (t->headerLines[0] != 0)
        AppendWhole(header, space, t->headerLines);
    return 0;
}
} // namespace

HttpRequestManager::HttpRequestManager()
{
    m_transactions = new Transaction[kGetTransactions + kPostTransactions + kLengthTransactions];
}

HttpRequestManager::~HttpRequestManager()
{
    Shutdown();
    delete[] m_transactions;
}

bool HttpRequestManager::HandlesKind(uint32_t kind)
{
    return kind == kHttpGetRequest || kind == kHttpPostRequest || kind == kHttpFormRequest ||
           kind == kHttpContentLengthRequest;
}

void HttpRequestManager::RegisterTypes(RequestRouter& router)
{
    for (const uint32_t kind : {kHttpGetRequest, kHttpPostRequest, kHttpFormRequest, kHttpContentLengthRequest})
        router.RegisterType(kind, this);
}

bool HttpRequestManager::Init()
{
    if (m_sdk != nullptr)
        AbortAll();
    m_pendingFreeCount = 0;
    for (uint32_t i = kPendingEntries; i-- > 0;)
        m_pendingFree[m_pendingFreeCount++] = i;
    m_pendingMask = 0;
    for (uint32_t p = 0; p < 3; ++p)
    {
        m_freeCount[p] = 0;
        for (uint32_t i = kPoolSizes[p]; i-- > 0;)
            m_free[p][m_freeCount[p]++] = i;
        m_inUse[p] = 0;
    }
    m_resultCount = 0;
    m_activeCount = 0;
    // The SDK's connections run over its socket layer, which the SDK's start-up brings; whoever
    // starts it first owns it.
    if (!m_startedSdk && NetConnStatus(NetSelector("open"), 0, nullptr, 0) == 0)
        m_startedSdk = NetConnStartup("") == 0;
    if (m_sdk == nullptr)
        m_sdk = HttpManagerCreate(kSdkBufferSize, kSdkClients);
    if (m_sdk != nullptr)
        HttpManagerCallback(m_sdk, WriteHeaders, nullptr);
    return m_sdk != nullptr;
}

uint32_t HttpRequestManager::PendingCount() const
{
    return kPendingEntries - m_pendingFreeCount;
}

bool HttpRequestManager::ReservePending(uint32_t kind, uint32_t requestId)
{
    if (m_pendingFreeCount == 0)
        return false;
    const uint32_t index = m_pendingFree[--m_pendingFreeCount];
    m_pendingMask |= uint64_t(1) << index;
    m_pending[index] = PendingEntry{kind, requestId};
    return true;
}

void HttpRequestManager::ReleasePending(uint32_t requestId)
{
    for (uint32_t i = 0; i < kPendingEntries; ++i)
        if ((m_pendingMask >> i & 1) != 0 && m_pending[i].requestId == requestId)
        {
            m_pendingMask &= ~(uint64_t(1) << i);
            m_pendingFree[m_pendingFreeCount++] = i;
        }
}

void HttpRequestManager::AppendResult(uint32_t requestId, uint32_t code, uint32_t value, bool withValue)
{
    // Every pending entry ends in one record and a frame brings at most 16 refusals, so the
    // buffer holds them all; a record past it would have nowhere to go.
    if (m_resultCount >= kResultRecords)
        return;
    m_results[m_resultCount++] = Result{requestId, code, -1, value, withValue ? 16u : 12u};
}

void HttpRequestManager::Complete(Transaction& t, uint32_t value, uint32_t code)
{
    AppendResult(t.requestId, code, value, true);
    ReleasePending(t.requestId);
    if (t.handle > 0)
        HttpManagerFree(m_sdk, t.handle);
    t.handle = 0;
    t.done = 1;
}

void HttpRequestManager::StartRequest(const void* message, uint32_t size)
{
    NetworkRequestHead head{};
    if (message == nullptr || size < sizeof head + kRequestUrlCapacity)
        return;
    std::memcpy(&head, message, sizeof head);
    if (!HandlesKind(head.kind))
        return;
    if (!ReservePending(head.kind, head.requestId))
    {
        AppendResult(head.requestId, kNoRoom, 0, false);
        return;
    }
    const uint32_t pool = PoolOf(head.kind);
    const uint32_t needed = head.kind == kHttpGetRequest    ? uint32_t(sizeof(OnlineHttpRequest))
                            : head.kind == kHttpPostRequest ? uint32_t(sizeof(OnlineHttpPostRequest))
                            : head.kind == kHttpFormRequest ? uint32_t(sizeof(OnlineHttpFormRequest))
                                                            : uint32_t(sizeof(OnlineHttpSizeRequest));
    if (m_activeCount >= kActiveTransactions || m_freeCount[pool] == 0 || size < needed || m_sdk == nullptr)
    {
        // "HTTP request queue is full, we cannot deal with this request this frame."
        AppendResult(head.requestId, kNoRoom, 0, false);
        ReleasePending(head.requestId);
        return;
    }
    const uint32_t slot = m_free[pool][--m_freeCount[pool]];
    m_inUse[pool] |= uint64_t(1) << slot;
    const uint32_t base = pool == kGetPool ? 0 : pool == kPostPool ? kGetTransactions : kGetTransactions + kPostTransactions;
    Transaction& t = m_transactions[base + slot];
    t = Transaction{};
    t.kind = head.kind;
    t.slot = slot;
    t.requestId = head.requestId;
    m_active[m_activeCount++] = &t;

    // The address, terminated within its field whatever the sender wrote.
    char url[kRequestUrlCapacity];
    std::memcpy(url, static_cast<const char*>(message) + sizeof head, kRequestUrlCapacity);
    url[kRequestUrlCapacity - 1] = 0;

    auto fail = [&]() {
        Complete(t, 0xffffffffu, kFailure);
        Release(m_activeCount - 1);
    };
    t.handle = HttpManagerAlloc(m_sdk);
    if (t.handle < 1)
        return fail(); // "Failed to create http transaction handle"
    if (HttpManagerControl(m_sdk, t.handle, ProtoHttpSelector("time"), int32_t(kTimeoutMs), 0, nullptr) < 0 ||
        HttpManagerControl(m_sdk, t.handle, ProtoHttpSelector("cbup"), 0, 0, &t) < 0)
        return fail();

    int32_t started = -1;
    if (head.kind == kHttpGetRequest)
    {
        OnlineHttpRequest m;
        std::memcpy(static_cast<void*>(&m), message, sizeof m);
        t.buffer = static_cast<char*>(m.destination);
        t.capacity = m.destination != nullptr ? m.capacity : 0;
        t.textPlain = m.textPlain;
        started = HttpManagerGet(m_sdk, t.handle, url, 0);
    }
    else if (head.kind == kHttpContentLengthRequest)
        started = HttpManagerGet(m_sdk, t.handle, url, 1);
    else
    {
        OnlineHttpPostRequest m;
        std::memcpy(static_cast<void*>(&m), message, sizeof m);
        t.body = static_cast<const char*>(m.data);
        t.bodyLength = t.body != nullptr ? m.byteCount : 0;
        t.contentType = m.contentType;
        t.buffer = static_cast<char*>(m.response);
        t.capacity = t.buffer != nullptr ? m.responseCapacity : 0;
        if (head.kind == kHttpFormRequest)
        {
            OnlineHttpFormRequest form;
            std::memcpy(static_cast<void*>(&form), message, sizeof form);
            // The sender's text, bounded by the field whatever its words say.
            const char* lines = reinterpret_cast<const char*>(&form.headerLines) + 8;
            std::memcpy(t.headerLines, lines, 32);
            t.headerLines[32] = 0;
        }
        started = HttpManagerPost(m_sdk, t.handle, url, t.body, int32_t(t.bodyLength), 0);
        if (started > 0)
            t.sent = uint32_t(started);
    }
    if (started < 0)
        return fail(); // "HttpManagerGet failed" / "ProtoHttpPost failed"
}

void HttpRequestManager::UpdateTransaction(Transaction& t)
{
    HttpManagerUpdate(m_sdk);
    NetConnIdle();
    const int32_t done = HttpManagerStatus(m_sdk, t.handle, ProtoHttpSelector("done"), nullptr, 0);
    if (done < 0)
        return Complete(t, 0xffffffffu, kFailure); // "Internal MavrenSDK Error"
    if (done > 0 && HttpManagerStatus(m_sdk, t.handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
        return Complete(t, 0xffffffffu, kFailure); // "HTTP Error"

    if (t.kind == kHttpContentLengthRequest)
    {
        if (done <= 0)
            return;
        char header[1024];
        char value[11];
        HttpManagerStatus(m_sdk, t.handle, ProtoHttpSelector("htxt"), header, sizeof header);
        if (ProtoHttpGetHeaderValue(nullptr, header, "Content-Length", value, sizeof value, nullptr) != 0)
            return Complete(t, 0xffffffffu, kFailure);
        return Complete(t, uint32_t(std::strtol(value, nullptr, 10)), kSuccess);
    }

    if (t.kind != kHttpGetRequest && t.sent < t.bodyLength)
    {
        const int32_t n = HttpManagerSend(m_sdk, t.handle, t.body + t.sent, int32_t(t.bodyLength - t.sent));
        if (n > 0)
            t.sent += uint32_t(n);
    }
    // The answer into the buffer; with no buffer (a POST that keeps none) it is read and dropped,
    // so it can never hold the connection up.
    int32_t n = 0;
    for (;;)
    {
        const uint32_t room = t.capacity - t.received;
        if (t.buffer == nullptr)
        {
            char discard[512];
            n = HttpManagerRecv(m_sdk, t.handle, discard, 1, sizeof discard);
        }
        else if (room == 0)
        {
            // A full buffer: one more byte means the answer does not fit.
            char probe;
            n = HttpManagerRecv(m_sdk, t.handle, &probe, 1, 1);
            if (n > 0)
                return Complete(t, 0xffffffffu, kFailure); // "Not enough room in buffer"
        }
        else
        {
            n = HttpManagerRecv(m_sdk, t.handle, t.buffer + t.received, 1, int32_t(room));
            if (n > 0)
                t.received += uint32_t(n);
        }
        if (n < 1)
            break;
    }
    const int32_t finished = HttpManagerStatus(m_sdk, t.handle, ProtoHttpSelector("done"), nullptr, 0);
    // The whole answer may arrive within this one update, after the code was looked at above: a
    // finished answer counts only with code 200.
    if (n == PROTOHTTP_RECVDONE)
    {
        // The answer can end within this one update, after the check above saw it still
        // running: its status decides here too, so an error page is never a success.
        if (HttpManagerStatus(m_sdk, t.handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
            return Complete(t, 0xffffffffu, kFailure); // "HTTP Error"
        return Complete(t, t.received, kSuccess);
    }
    if (n == PROTOHTTP_RECVFAIL || finished < 0)
        return Complete(t, 0xffffffffu, kFailure); // "Failed to download entire http stream"
    if (n == PROTOHTTP_RECVBUFF)
        return Complete(t, 0xffffffffu, kFailure); // "Got a PROTOHTTP_RECVBUFF"
}

void HttpRequestManager::Release(uint32_t activeIndex)
{
    if (activeIndex >= m_activeCount)
        return;
    Transaction* t = m_active[activeIndex];
    m_active[activeIndex] = m_active[--m_activeCount];
    const uint32_t pool = PoolOf(t->kind);
    m_inUse[pool] &= ~(uint64_t(1) << t->slot);
    m_free[pool][m_freeCount[pool]++] = t->slot;
}

void HttpRequestManager::Update(ResultSink sink, void* context)
{
    uint32_t handed = 0;
    while (handed < m_resultCount && sink != nullptr)
    {
        const Result& r = m_results[handed];
        uint32_t record[4] = {r.requestId, r.code, uint32_t(r.extra), r.value};
        if (!sink(context, record, r.size))
            break;
        ++handed;
    }
    // What the module could not take yet waits for the next update.
    std::memmove(m_results, m_results + handed, (m_resultCount - handed) * sizeof(Result));
    m_resultCount -= handed;
    for (uint32_t i = 0; i < m_activeCount;)
    {
        Transaction& t = *m_active[i];
        UpdateTransaction(t);
        if (t.done)
            Release(i);
        else
            ++i;
    }
}

void HttpRequestManager::AbortAll()
{
    while (m_activeCount > 0)
    {
        Complete(*m_active[0], 0xffffffffu, kFailure); // "Aborted"
        Release(0);
    }
}

void HttpRequestManager::Restart()
{
    AbortAll();
    HttpManagerDestroy(m_sdk);
    m_sdk = HttpManagerCreate(kSdkBufferSize, kSdkClients);
    if (m_sdk != nullptr)
        HttpManagerCallback(m_sdk, WriteHeaders, nullptr);
}

bool HttpRequestManager::Shutdown()
{
    AbortAll();
    HttpManagerDestroy(m_sdk);
    m_sdk = nullptr;
    if (m_startedSdk)
        NetConnShutdown(0);
    m_startedSdk = false;
    return true;
}
