#include "network/http_request_manager.h"
#include "network/request_router.h"

#include <cstring>
#include <new>

#include "core/memory/linear_arena.h"
#include "netsdk/proto/proto_http.h"
#include "network/http_request_messages.h"

namespace
{
const uint32_t kHttpPoolSizes[] = {HttpRequestManager::kGetTransactions, HttpRequestManager::kStreamTransactions,
                                   HttpRequestManager::kPostTransactions, HttpRequestManager::kLengthTransactions};
const uint32_t kHttpPoolBases[] = {0, HttpRequestManager::kGetTransactions,
                                   HttpRequestManager::kGetTransactions + HttpRequestManager::kStreamTransactions,
                                   HttpRequestManager::kGetTransactions + HttpRequestManager::kStreamTransactions +
                                       HttpRequestManager::kPostTransactions};
constexpr uint32_t kHttpAllTransactions =
    HttpRequestManager::kGetTransactions + HttpRequestManager::kStreamTransactions +
    HttpRequestManager::kPostTransactions + HttpRequestManager::kLengthTransactions;

const char* const kContentTypeLines[] = {
    "Content-Type: text/plain\r\n", "Content-Type: image/png\r\n", "Content-Type: image/jpeg\r\n",
    "Content-Type: application/x-www-form-urlencoded\r\n", "Content-Type: text/xml\r\n"};

constexpr uint32_t kHeaderLineCharacters = 32;

// Appends the text whole when it fits the header's space (its terminator included).
void AppendWhole(char* header, uint32_t space, const char* text)
{
    const size_t used = strnlen(header, space);
    const size_t length = std::strlen(text);
    if (used + length + 1 <= space)
        std::memcpy(header + used, text, length + 1);
}

// Extra header lines go out as they stand, so they must be plain lines: printable characters,
// every line ended by "\r\n", no other CR or LF (which would start a header or a body of their
// own).
bool PlainHeaderLines(const char* lines)
{
    for (const char* p = lines; *p != 0; ++p)
    {
        if (*p == '\r' && p[1] == '\n')
        {
            ++p;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    const size_t length = std::strlen(lines);
    return length == 0 || (length >= 2 && lines[length - 2] == '\r' && lines[length - 1] == '\n');
}

// The header's value as a signed 32-bit decimal: digits only, in range.
bool DecimalLength(const char* text, uint32_t* value)
{
    if (text[0] == 0)
        return false;
    int64_t n = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + (*p - '0');
        if (n > 0x7fffffff)
            return false;
    }
    *value = uint32_t(n);
    return true;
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
    uint32_t room = 0;
    const char* body = nullptr;
    uint32_t bodyLength = 0;
    uint32_t sent = 0;
    uint32_t contentType = kHttpNoContentType;
    char headerLines[kHeaderLineCharacters + 1] = {};
    HttpStreamBuffer* stream = nullptr;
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
        // The SDK forms the request as the GET starts, so the line goes in here rather than
        // through an append control after the start.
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

HttpRequestManager::HttpRequestManager(const HttpSdkCalls& sdk) : m_calls(sdk)
{
    m_transactions = new Transaction[kHttpAllTransactions];
}

HttpRequestManager::~HttpRequestManager()
{
    Shutdown();
    delete[] m_transactions;
}

uint32_t HttpRequestManager::PoolOf(uint32_t kind)
{
    switch (kind)
    {
    case kHttpGetRequest:
        return kGetPool;
    case kHttpStreamRequest:
        return kStreamPool;
    case kHttpContentLengthRequest:
        return kLengthPool;
    default:
        return kPostPool;
    }
}

bool HttpRequestManager::HandlesKind(uint32_t kind)
{
    return kind >= kHttpGetRequest && kind <= kHttpContentLengthRequest;
}

void HttpRequestManager::RegisterTypes(RequestRouter& router)
{
    for (const uint32_t kind :
         {kHttpGetRequest, kHttpStreamRequest, kHttpPostRequest, kHttpFormRequest, kHttpContentLengthRequest})
        router.RegisterType(kind, this);
}

void HttpRequestManager::FillFreeStacks()
{
    m_pendingFreeCount = 0;
    for (uint32_t i = kPendingEntries; i-- > 0;)
        m_pendingFree[m_pendingFreeCount++] = i;
    m_pendingMask = 0;
    for (uint32_t p = 0; p < kPoolCount; ++p)
    {
        m_freeCount[p] = 0;
        for (uint32_t i = kHttpPoolSizes[p]; i-- > 0;)
            m_free[p][m_freeCount[p]++] = i;
        m_inUse[p] = 0;
    }
}

bool HttpRequestManager::Init()
{
    if (m_sdk != nullptr)
        AbortAll();
    FillFreeStacks();
    EmptyBuffers();
    m_activeCount = 0;
    if (m_sdk == nullptr)
        m_sdk = m_calls.create(kSdkBufferSize, kSdkClients);
    if (m_sdk != nullptr)
        m_calls.callback(m_sdk, WriteHeaders, nullptr);
    return m_sdk != nullptr;
}

void HttpRequestManager::Reset()
{
    EmptyBuffers();
    m_activeCount = 0;
    m_pendingFreeCount = 0;
    for (uint32_t p = 0; p < kPoolCount; ++p)
        m_freeCount[p] = 0;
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

void HttpRequestManager::EmptyBuffers()
{
    m_resultBuffer.list.Reset();
    m_eventBuffer.list.Reset();
    m_overflowCount = 0;
}

void HttpRequestManager::AppendResult(uint32_t requestId, uint32_t code, uint32_t value, bool withValue)
{
    const Result r{requestId, code, -1, value, withValue ? 16u : 12u};
    if (m_overflowCount == 0)
    {
        if (void* place = m_resultBuffer.AllocateCommand(r.size))
        {
            std::memcpy(place, &r, r.size);
            return;
        }
    }
    // Every pending entry ends in one record and a frame brings at most 16 refusals (the
    // module's request list), so the queue has room for every record the manager can owe.
    if (m_overflowCount < kResultQueue)
        m_overflow[m_overflowCount++] = r;
}

// The results that found the buffer full, in their order, for as long as they fit.
void HttpRequestManager::RefillResults()
{
    uint32_t moved = 0;
    while (moved < m_overflowCount)
    {
        const Result& r = m_overflow[moved];
        void* place = m_resultBuffer.AllocateCommand(r.size);
        if (place == nullptr)
            break;
        std::memcpy(place, &r, r.size);
        ++moved;
    }
    std::memmove(m_overflow, m_overflow + moved, (m_overflowCount - moved) * sizeof(Result));
    m_overflowCount -= moved;
}

void HttpRequestManager::Complete(Transaction& t, uint32_t value, uint32_t code)
{
    AppendResult(t.requestId, code, value, true);
    ReleasePending(t.requestId);
    if (t.handle > 0)
        m_calls.free(m_sdk, t.handle);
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
    const uint32_t needed = head.kind == kHttpGetRequest      ? uint32_t(sizeof(OnlineHttpRequest))
                            : head.kind == kHttpPostRequest   ? uint32_t(sizeof(OnlineHttpPostRequest))
                            : head.kind == kHttpFormRequest   ? uint32_t(sizeof(OnlineHttpFormRequest))
                            : head.kind == kHttpStreamRequest ? uint32_t(sizeof(OnlineHttpStreamRequest))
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
    Transaction& t = m_transactions[kHttpPoolBases[pool] + slot];
    t = Transaction{};
    t.kind = head.kind;
    t.slot = slot;
    m_active[m_activeCount++] = &t;

    // The address, terminated within its field whatever the sender wrote.
    char url[kRequestUrlCapacity];
    std::memcpy(url, static_cast<const char*>(message) + sizeof head, kRequestUrlCapacity);
    url[kRequestUrlCapacity - 1] = 0;
    t.requestId = head.requestId;
    if (!Start(t, message, url))
        Release(m_activeCount - 1);
}

bool HttpRequestManager::Begin(Transaction& t)
{
    t.done = 0;
    t.handle = m_calls.alloc(m_sdk);
    if (t.handle < 1)
    {
        t.handle = 0;
        Fail(t); // "Failed to create http transaction handle"
        return false;
    }
    if (m_calls.control(m_sdk, t.handle, ProtoHttpSelector("time"), int32_t(kTimeoutMs), 0, &t) < 0)
    {
        Fail(t); // "HttpManagerControl <timeout> failed"
        return false;
    }
    if (m_calls.control(m_sdk, t.handle, ProtoHttpSelector("cbup"), 0, 0, &t) < 0)
    {
        Fail(t); // "HttpManagerControl <cbup> failed"
        return false;
    }
    m_calls.callback(m_sdk, WriteHeaders, nullptr);
    return true;
}

bool HttpRequestManager::Start(Transaction& t, const void* message, const char* url)
{
    if (t.kind == kHttpStreamRequest)
    {
        OnlineHttpStreamRequest m;
        std::memcpy(static_cast<void*>(&m), message, sizeof m);
        // The control block at the start of the caller's block, the ring after it; a block with
        // no room for both cannot carry the download.
        LinearArena arena;
        void* control = nullptr;
        if (m.block != nullptr)
        {
            arena.Init(m.block, m.blockSize);
            arena.SetAlignment(16);
            control = arena.Allocate(uint32_t(sizeof(HttpStreamBuffer)));
        }
        if (control == nullptr || arena.GetFreeSize() == 0)
        {
            Fail(t);
            return false;
        }
        arena.SetAlignment(1);
        const uint32_t ringBytes = arena.GetFreeSize();
        char* ring = static_cast<char*>(arena.Allocate(ringBytes));
        t.stream = new (control) HttpStreamBuffer;
        t.stream->Init(ring, ringBytes, url);
    }
    if (t.kind == kHttpFormRequest)
    {
        OnlineHttpFormRequest form;
        std::memcpy(static_cast<void*>(&form), message, sizeof form);
        // The sender's text, bounded by the field whatever its words say.
        const char* lines = reinterpret_cast<const char*>(&form.headerLines) + 8;
        std::memcpy(t.headerLines, lines, kHeaderLineCharacters);
        t.headerLines[kHeaderLineCharacters] = 0;
        if (!PlainHeaderLines(t.headerLines))
        {
            Fail(t);
            return false;
        }
    }
    if (!Begin(t))
        return false;

    switch (t.kind)
    {
    case kHttpGetRequest:
    {
        OnlineHttpRequest m;
        std::memcpy(static_cast<void*>(&m), message, sizeof m);
        t.buffer = static_cast<char*>(m.destination);
        t.capacity = m.destination != nullptr ? m.capacity : 0;
        t.textPlain = m.textPlain;
        if (m_calls.get(m_sdk, t.handle, url, 0) < 0)
        {
            Fail(t); // "HttpManagerGet failed"
            return false;
        }
        return true;
    }
    case kHttpContentLengthRequest:
        if (m_calls.get(m_sdk, t.handle, url, 1) < 0)
        {
            Fail(t); // "HttpManagerGet failed"
            return false;
        }
        return true;
    case kHttpStreamRequest:
        if (m_calls.get(m_sdk, t.handle, url, 0) < 0)
        {
            t.stream->failed = 1;
            Fail(t); // "ProtoHttpGet failed"
            return false;
        }
        if (void* place = m_eventBuffer.AllocateCommand(uint32_t(sizeof(HttpStreamEvent))))
            new (place) HttpStreamEvent{t.requestId, HttpStreamReader(t.stream)};
        return true;
    default:
    {
        OnlineHttpPostRequest m;
        std::memcpy(static_cast<void*>(&m), message, sizeof m);
        t.body = static_cast<const char*>(m.data);
        t.bodyLength = t.body != nullptr ? m.byteCount : 0;
        t.contentType = m.contentType;
        t.buffer = static_cast<char*>(m.response);
        t.capacity = t.buffer != nullptr ? m.responseCapacity : 0;
        t.room = t.capacity;
        const int32_t sent = m_calls.post(m_sdk, t.handle, url, t.body, int32_t(t.bodyLength), 0);
        if (sent < 0)
        {
            Fail(t); // "ProtoHttpPost failed"
            return false;
        }
        t.sent = uint32_t(sent);
        return true;
    }
    }
}

bool HttpRequestManager::CheckStatus(Transaction& t)
{
    m_calls.update(m_sdk);
    const int32_t done = m_calls.status(m_sdk, t.handle, ProtoHttpSelector("done"), nullptr, 0);
    if (done < 0)
    {
        Fail(t); // "Internal MavrenSDK Error: %i"
        return false;
    }
    if (done > 0 && m_calls.status(m_sdk, t.handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
    {
        Fail(t); // "HTTP Error: %i"
        return false;
    }
    return true;
}

void HttpRequestManager::UpdateTransaction(Transaction& t)
{
    if (!CheckStatus(t))
        return;
    switch (t.kind)
    {
    case kHttpGetRequest:
        return UpdateGet(t);
    case kHttpContentLengthRequest:
        return UpdateLength(t);
    case kHttpStreamRequest:
        return UpdateStream(t);
    default:
        return UpdatePost(t);
    }
}

void HttpRequestManager::UpdateGet(Transaction& t)
{
    int32_t n = 0;
    for (;;)
    {
        if (t.buffer == nullptr)
        {
            // A cancelled request: the answer is read and dropped, only its size is counted.
            char discard[512];
            n = m_calls.recv(m_sdk, t.handle, discard, 1, int32_t(sizeof discard));
        }
        else if (t.received >= t.capacity)
        {
            // A full buffer: one more byte means the answer does not fit; the end of the answer
            // means it filled the buffer exactly.
            char probe;
            n = m_calls.recv(m_sdk, t.handle, &probe, 1, 1);
            if (n > 0)
                return Fail(t); // "Not enough room in buffer"
        }
        else
            n = m_calls.recv(m_sdk, t.handle, t.buffer + t.received, 1, int32_t(t.capacity - t.received));
        if (n < 1)
            break;
        t.received += uint32_t(n);
    }
    const int32_t done = m_calls.status(m_sdk, t.handle, ProtoHttpSelector("done"), nullptr, 0);
    if (n == PROTOHTTP_RECVDONE || done > 0)
    {
        // The answer can end within this update, after the status check saw it running: its
        // code decides here too, so an error page is never a success.
        if (m_calls.status(m_sdk, t.handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
            return Fail(t); // "HTTP Error: %i"
        return Complete(t, t.received, kSuccess);
    }
    if (n == PROTOHTTP_RECVFAIL || n == PROTOHTTP_RECVBUFF || done < 0)
        return Fail(t); // "Failed to download entire http stream" / "Got a PROTOHTTP_RECVBUFF"
}

void HttpRequestManager::UpdateLength(Transaction& t)
{
    if (m_calls.status(m_sdk, t.handle, ProtoHttpSelector("done"), nullptr, 0) <= 0)
        return;
    char header[1024] = {};
    char value[11] = {};
    m_calls.status(m_sdk, t.handle, ProtoHttpSelector("htxt"), header, int32_t(sizeof header));
    header[sizeof header - 1] = 0;
    uint32_t length = 0;
    if (ProtoHttpGetHeaderValue(nullptr, header, "Content-Length", value, sizeof value, nullptr) != 0 ||
        !DecimalLength(value, &length))
        return Fail(t); // "ProtoHttpGetHeaderValue failed to get content length from header"
    Complete(t, length, kSuccess);
}

void HttpRequestManager::UpdateStream(Transaction& t)
{
    HttpStreamBuffer& s = *t.stream;
    int32_t n = 0;
    while (s.held < s.capacity)
    {
        const uint32_t run = s.FreeRun();
        s.writerBusy = 1;
        n = m_calls.recv(m_sdk, t.handle, s.data + s.writeIndex, 1, int32_t(run));
        if (n >= 0)
            s.Produce(uint32_t(n));
        s.writerBusy = 0;
        if (n < 1)
            break;
    }
    if (n == PROTOHTTP_RECVDONE)
    {
        s.finished = 1;
        return Complete(t, uint32_t(s.totalRead), kSuccess);
    }
    if (n == PROTOHTTP_RECVFAIL || n == PROTOHTTP_RECVBUFF)
    {
        s.failed = 1;
        return Fail(t); // "Failed to download entire http stream" / "Got a PROTOHTTP_RECVBUFF"
    }
}

void HttpRequestManager::UpdatePost(Transaction& t)
{
    if (t.body != nullptr && t.sent < t.bodyLength)
    {
        const int32_t n = m_calls.send(m_sdk, t.handle, t.body + t.sent, int32_t(t.bodyLength - t.sent));
        if (n > 0)
            t.sent += uint32_t(n);
    }
    for (;;)
    {
        int32_t n = 0;
        if (t.buffer == nullptr)
        {
            // No answer kept (or a cancelled request): read and dropped, so it never holds the
            // connection up.
            char discard[512];
            n = m_calls.recv(m_sdk, t.handle, discard, 1, int32_t(sizeof discard));
        }
        else if (t.room == 0)
        {
            char probe;
            n = m_calls.recv(m_sdk, t.handle, &probe, 1, 1);
            if (n > 0)
                return Fail(t); // "Not enough room in buffer"
        }
        else
        {
            n = m_calls.recv(m_sdk, t.handle, t.buffer + (t.capacity - t.room), 1, int32_t(t.room));
            if (n > 0)
                t.room -= uint32_t(n);
        }
        if (n < 1)
            break;
    }
    const int32_t done = m_calls.status(m_sdk, t.handle, ProtoHttpSelector("done"), nullptr, 0);
    if (done < 0)
        return Fail(t); // "Failed to send POST data"
    if (done > 0)
    {
        if (m_calls.status(m_sdk, t.handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
            return Fail(t); // "HTTP Error: %i"
        Complete(t, t.capacity - t.room, kSuccess);
    }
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

void HttpRequestManager::Update(ModuleCommandBuffer& eventList, ModuleCommandBuffer& resultList)
{
    // What the module's lists have no room for waits here for the next update.
    m_eventBuffer.list.MoveInto(eventList.list);
    m_resultBuffer.list.MoveInto(resultList.list);
    RefillResults();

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

void HttpRequestManager::Cancel(uint32_t requestId)
{
    for (uint32_t i = 0; i < m_activeCount; ++i)
    {
        Transaction& t = *m_active[i];
        if (t.requestId != requestId)
            continue;
        if (t.kind == kHttpStreamRequest)
        {
            // The caller's block goes away with the request: the ring is dropped at once, and a
            // reader not handed out yet is never handed out.
            ForgetEvents(requestId);
            t.stream->failed = 1;
            Fail(t);
            Release(i);
            return;
        }
        // The caller's buffers may go away now; the transfer finishes into nothing and still
        // answers with its code.
        t.buffer = nullptr;
        t.capacity = 0;
        t.room = 0;
        t.body = nullptr;
        t.bodyLength = t.sent;
    }
}

void HttpRequestManager::ForgetEvents(uint32_t requestId)
{
    RecordList& events = m_eventBuffer.list;
    HttpStreamEvent kept[kEventRecords];
    int32_t count = 0;
    for (int32_t i = 0; i < events.count; ++i)
    {
        const auto* e = static_cast<const HttpStreamEvent*>(events.entries[i].data);
        if (e->requestId != requestId && count < int32_t(kEventRecords))
            kept[count++] = *e;
    }
    events.Reset();
    for (int32_t i = 0; i < count; ++i)
        if (void* place = m_eventBuffer.AllocateCommand(uint32_t(sizeof(HttpStreamEvent))))
            new (place) HttpStreamEvent(kept[i]);
}

void HttpRequestManager::AbortAll()
{
    while (m_activeCount > 0)
    {
        Fail(*m_active[0]); // "Aborted"
        Release(0);
    }
}

void HttpRequestManager::Restart()
{
    AbortAll();
    if (m_sdk != nullptr)
        m_calls.destroy(m_sdk);
    m_sdk = m_calls.create(kSdkBufferSize, kSdkClients);
    if (m_sdk != nullptr)
        m_calls.callback(m_sdk, WriteHeaders, nullptr);
}

bool HttpRequestManager::Shutdown()
{
    AbortAll();
    if (m_sdk != nullptr)
        m_calls.destroy(m_sdk);
    m_sdk = nullptr;
    return true;
}
