#include "network/http_request_manager.h"
#include "network/request_router.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory/linear_arena.h"
#include "netsdk/proto/proto_http.h"
#include "network/http_request_messages.h"

namespace
{
const uint32_t kHttpPoolSizes[] = {HttpRequestManager::kGetTransactions, HttpRequestManager::kStreamTransactions,
                                   HttpRequestManager::kPostTransactions, HttpRequestManager::kLengthTransactions};

const char* const kContentTypeLines[] = {
    "Content-Type: text/plain\r\n", "Content-Type: image/png\r\n", "Content-Type: image/jpeg\r\n",
    "Content-Type: application/x-www-form-urlencoded\r\n", "Content-Type: text/xml\r\n"};

constexpr uint32_t kFailedValue = 0xffffffffu;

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

// The SDK's custom-header callback: the lines of the transaction that is its user data.
int32_t TransactionHeaders(char* header, uint32_t space, void* user)
{
    if (user == nullptr || header == nullptr)
        return 0;
    return static_cast<HttpTransaction*>(user)->WriteHeaders(header, space);
}
} // namespace

// ---- HttpTransaction: what every kind shares

void HttpTransaction::Construct(HttpRequestManager& manager, HttpManagerRefT* sdk, uint32_t slot)
{
    m_requestId = 0xffffffffu;
    m_handle = 0;
    m_manager = &manager;
    m_sdk = sdk;
    m_done = 0;
    m_slot = slot;
}

const HttpSdkCalls& HttpTransaction::Calls() const
{
    return m_manager->m_calls;
}

void HttpTransaction::Abort()
{
    Fail(); // "Aborted"
}

int32_t HttpTransaction::WriteHeaders(char*, uint32_t)
{
    return 0;
}

void HttpTransaction::Complete(uint32_t value, uint32_t code)
{
    m_manager->AppendResult(m_requestId, code, value, true);
    m_manager->ReleasePending(m_requestId);
    if (m_handle > 0)
        Calls().free(m_sdk, m_handle);
    m_handle = 0;
    m_done = 1;
}

void HttpTransaction::Fail()
{
    Complete(kFailedValue, HttpRequestManager::kFailure);
}

bool HttpTransaction::Begin(const void* message)
{
    NetworkRequestHead head;
    std::memcpy(&head, message, sizeof head);
    m_done = 0;
    m_requestId = head.requestId;
    m_handle = Calls().alloc(m_sdk);
    if (m_handle < 1)
    {
        m_handle = 0;
        Fail(); // "Failed to create http transaction handle"
        return false;
    }
    if (Calls().control(m_sdk, m_handle, ProtoHttpSelector("time"), int32_t(HttpRequestManager::kTimeoutMs), 0,
                        this) < 0)
    {
        Fail(); // "HttpManagerControl <timeout> failed"
        return false;
    }
    if (Calls().control(m_sdk, m_handle, ProtoHttpSelector("cbup"), 0, 0, this) < 0)
    {
        Fail(); // "HttpManagerControl <cbup> failed"
        return false;
    }
    Calls().callback(m_sdk, TransactionHeaders, nullptr);
    return true;
}

bool HttpTransaction::CheckStatus()
{
    Calls().update(m_sdk);
    const int32_t done = Calls().status(m_sdk, m_handle, ProtoHttpSelector("done"), nullptr, 0);
    if (done < 0)
    {
        Fail(); // "Internal MavrenSDK Error: %i"
        return false;
    }
    if (done > 0 && Calls().status(m_sdk, m_handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
    {
        Fail(); // "HTTP Error: %i"
        return false;
    }
    return true;
}

// ---- GET into a buffer

uint32_t HttpGetTransaction::Kind() const
{
    return kHttpGetRequest;
}

bool HttpGetTransaction::Start(const void* message, const char* url)
{
    OnlineHttpRequest m;
    std::memcpy(static_cast<void*>(&m), message, sizeof m);
    m_buffer = static_cast<char*>(m.destination);
    m_capacity = m.destination != nullptr ? m.capacity : 0;
    m_received = 0;
    m_textPlain = m.textPlain;
    if (!Begin(message))
        return false;
    if (Calls().get(m_sdk, m_handle, url, 0) < 0)
    {
        Fail(); // "HttpManagerGet failed"
        return false;
    }
    return true;
}

int32_t HttpGetTransaction::WriteHeaders(char* buffer, uint32_t size)
{
    // The SDK forms the request as the GET starts, so the line goes in here rather than through
    // an append control after the start, which would reach only the client's next request.
    if (m_textPlain)
        AppendWhole(buffer, size, kContentTypeLines[kHttpTextPlain]);
    return 0;
}

void HttpGetTransaction::ForgetBuffer()
{
    m_buffer = nullptr;
    m_capacity = 0;
}

void HttpGetTransaction::Update()
{
    if (!CheckStatus())
        return;
    int32_t n = 0;
    for (;;)
    {
        if (m_buffer == nullptr)
        {
            // A cancelled request: the answer is read and dropped, only its size is counted.
            char discard[512];
            n = Calls().recv(m_sdk, m_handle, discard, 1, int32_t(sizeof discard));
        }
        else if (m_received >= m_capacity)
        {
            // A full buffer: one more byte means the answer does not fit; the end of the answer
            // means it filled the buffer exactly.
            char probe;
            n = Calls().recv(m_sdk, m_handle, &probe, 1, 1);
            if (n > 0)
                return Fail(); // "Not enough room in buffer"
        }
        else
            n = Calls().recv(m_sdk, m_handle, m_buffer + m_received, 1, int32_t(m_capacity - m_received));
        if (n < 1)
            break;
        m_received += uint32_t(n);
    }
    const int32_t done = Calls().status(m_sdk, m_handle, ProtoHttpSelector("done"), nullptr, 0);
    if (n == PROTOHTTP_RECVDONE || done > 0)
    {
        // The answer can end within this update, after the status check saw it running: its
        // code decides here too, so an error page is never a success.
        if (Calls().status(m_sdk, m_handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
            return Fail(); // "HTTP Error: %i"
        return Complete(m_received, HttpRequestManager::kSuccess);
    }
    if (n == PROTOHTTP_RECVFAIL || n == PROTOHTTP_RECVBUFF || done < 0)
        return Fail(); // "Failed to download entire http stream" / "Got a PROTOHTTP_RECVBUFF"
}

// ---- GET streamed into a ring

uint32_t HttpStreamTransaction::Kind() const
{
    return kHttpStreamRequest;
}

bool HttpStreamTransaction::Start(const void* message, const char* url)
{
    OnlineHttpStreamRequest m;
    std::memcpy(static_cast<void*>(&m), message, sizeof m);
    // The control block at the start of the caller's block, the ring after it; a block with no
    // room for both cannot carry the download.
    m_buffer = nullptr;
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
        NetworkRequestHead head;
        std::memcpy(&head, message, sizeof head);
        m_requestId = head.requestId;
        Fail();
        return false;
    }
    arena.SetAlignment(1);
    const uint32_t ringBytes = arena.GetFreeSize();
    char* ring = static_cast<char*>(arena.Allocate(ringBytes));
    m_buffer = new (control) HttpStreamBuffer;
    m_buffer->Init(ring, ringBytes, url);
    if (!Begin(message))
        return false;
    if (Calls().get(m_sdk, m_handle, url, 0) < 0)
    {
        m_buffer->failed = 1;
        Fail(); // "ProtoHttpGet failed"
        return false;
    }
    m_manager->AppendStreamEvent(m_requestId, m_buffer);
    return true;
}

void HttpStreamTransaction::Drop()
{
    m_buffer->failed = 1;
    Fail();
}

void HttpStreamTransaction::Update()
{
    if (!CheckStatus())
        return;
    HttpStreamBuffer& s = *m_buffer;
    int32_t n = 0;
    while (s.held < s.capacity)
    {
        const uint32_t run = s.FreeRun();
        s.writerBusy = 1;
        n = Calls().recv(m_sdk, m_handle, s.data + s.writeIndex, 1, int32_t(run));
        if (n >= 0)
            s.Produce(uint32_t(n));
        s.writerBusy = 0;
        if (n < 1)
            break;
    }
    if (n == PROTOHTTP_RECVDONE)
    {
        // As with a GET into a buffer: the answer can end within this update, after the status
        // check saw it running, so its code decides here too and an error page is never a
        // finished download.
        if (Calls().status(m_sdk, m_handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
        {
            s.failed = 1;
            return Fail(); // "HTTP Error: %i"
        }
        s.finished = 1;
        return Complete(uint32_t(s.totalRead), HttpRequestManager::kSuccess);
    }
    if (n == PROTOHTTP_RECVFAIL || n == PROTOHTTP_RECVBUFF)
    {
        s.failed = 1;
        return Fail(); // "Failed to download entire http stream" / "Got a PROTOHTTP_RECVBUFF"
    }
}

// ---- POST and form POST

uint32_t HttpPostTransaction::Kind() const
{
    return kHttpPostRequest;
}

bool HttpPostTransaction::Start(const void* message, const char* url)
{
    OnlineHttpPostRequest m;
    std::memcpy(static_cast<void*>(&m), message, sizeof m);
    m_body = static_cast<const char*>(m.data);
    m_bodyLength = m_body != nullptr ? m.byteCount : 0;
    m_sent = 0;
    m_contentType = m.contentType;
    m_response = static_cast<char*>(m.response);
    m_responseCapacity = m_response != nullptr ? m.responseCapacity : 0;
    m_room = m_responseCapacity;
    m_headerLines[0] = 0;
    if (m.head.kind == kHttpFormRequest)
    {
        OnlineHttpFormRequest form;
        std::memcpy(static_cast<void*>(&form), message, sizeof form);
        // The sender's text, bounded by the field whatever its words say.
        const char* lines = reinterpret_cast<const char*>(&form.headerLines) + 8;
        std::memcpy(m_headerLines, lines, kHeaderLineCharacters);
        m_headerLines[kHeaderLineCharacters] = 0;
        if (!PlainHeaderLines(m_headerLines))
        {
            m_requestId = m.head.requestId;
            Fail();
            return false;
        }
    }
    if (!Begin(message))
        return false;
    const int32_t sent = Calls().post(m_sdk, m_handle, url, m_body, int32_t(m_bodyLength), 0);
    if (sent < 0)
    {
        Fail(); // "ProtoHttpPost failed"
        return false;
    }
    m_sent = uint32_t(sent);
    return true;
}

int32_t HttpPostTransaction::WriteHeaders(char* buffer, uint32_t size)
{
    if (m_contentType < kHttpNoContentType)
        AppendWhole(buffer, size, kContentTypeLines[m_contentType]);
    if (m_headerLines[0] != 0)
        AppendWhole(buffer, size, m_headerLines);
    return 0;
}

void HttpPostTransaction::ForgetBuffers()
{
    m_response = nullptr;
    m_responseCapacity = 0;
    m_room = 0;
    m_body = nullptr;
    m_bodyLength = m_sent;
}

void HttpPostTransaction::Update()
{
    if (!CheckStatus())
        return;
    if (m_body != nullptr && m_sent < m_bodyLength)
    {
        const int32_t n = Calls().send(m_sdk, m_handle, m_body + m_sent, int32_t(m_bodyLength - m_sent));
        if (n > 0)
            m_sent += uint32_t(n);
    }
    for (;;)
    {
        int32_t n = 0;
        if (m_response == nullptr)
        {
            // No answer kept (or a cancelled request): read and dropped, so it never holds the
            // connection up.
            char discard[512];
            n = Calls().recv(m_sdk, m_handle, discard, 1, int32_t(sizeof discard));
        }
        else if (m_room == 0)
        {
            char probe;
            n = Calls().recv(m_sdk, m_handle, &probe, 1, 1);
            if (n > 0)
                return Fail(); // "Not enough room in buffer"
        }
        else
        {
            n = Calls().recv(m_sdk, m_handle, m_response + (m_responseCapacity - m_room), 1, int32_t(m_room));
            if (n > 0)
                m_room -= uint32_t(n);
        }
        if (n < 1)
            break;
    }
    const int32_t done = Calls().status(m_sdk, m_handle, ProtoHttpSelector("done"), nullptr, 0);
    if (done < 0)
        return Fail(); // "Failed to send POST data"
    if (done > 0)
    {
        if (Calls().status(m_sdk, m_handle, ProtoHttpSelector("code"), nullptr, 0) != 200)
            return Fail(); // "HTTP Error: %i"
        Complete(m_responseCapacity - m_room, HttpRequestManager::kSuccess);
    }
}

// ---- Content length

uint32_t HttpContentLengthTransaction::Kind() const
{
    return kHttpContentLengthRequest;
}

bool HttpContentLengthTransaction::Start(const void* message, const char* url)
{
    if (!Begin(message))
        return false;
    if (Calls().get(m_sdk, m_handle, url, 1) < 0)
    {
        Fail(); // "HttpManagerGet failed"
        return false;
    }
    return true;
}

void HttpContentLengthTransaction::Update()
{
    if (!CheckStatus())
        return;
    if (Calls().status(m_sdk, m_handle, ProtoHttpSelector("done"), nullptr, 0) <= 0)
        return;
    char header[1024] = {};
    char value[11] = {};
    Calls().status(m_sdk, m_handle, ProtoHttpSelector("htxt"), header, int32_t(sizeof header));
    header[sizeof header - 1] = 0;
    uint32_t length = 0;
    if (ProtoHttpGetHeaderValue(nullptr, header, "Content-Length", value, sizeof value, nullptr) != 0 ||
        !DecimalLength(value, &length))
        return Fail(); // "ProtoHttpGetHeaderValue failed to get content length from header"
    Complete(length, HttpRequestManager::kSuccess);
}

// ---- The manager

HttpRequestManager::HttpRequestManager(const HttpSdkCalls& sdk) : m_calls(sdk) {}

HttpRequestManager::~HttpRequestManager()
{
    Shutdown();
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

void HttpRequestManager::RegisterRequestKinds(RequestRouter& router)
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
        m_calls.callback(m_sdk, TransactionHeaders, nullptr);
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

void HttpRequestManager::AppendStreamEvent(uint32_t requestId, HttpStreamBuffer* buffer)
{
    if (void* place = m_eventBuffer.AllocateCommand(uint32_t(sizeof(HttpStreamEvent))))
        new (place) HttpStreamEvent{requestId, HttpStreamReader(buffer)};
}

HttpTransaction* HttpRequestManager::Acquire(uint32_t pool)
{
    const uint32_t slot = m_free[pool][--m_freeCount[pool]];
    m_inUse[pool] |= uint64_t(1) << slot;
    HttpTransaction* t = pool == kGetPool      ? static_cast<HttpTransaction*>(&m_gets[slot])
                         : pool == kStreamPool ? static_cast<HttpTransaction*>(&m_streams[slot])
                         : pool == kPostPool   ? static_cast<HttpTransaction*>(&m_posts[slot])
                                               : static_cast<HttpTransaction*>(&m_lengths[slot]);
    t->Construct(*this, m_sdk, slot);
    return t;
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
    HttpTransaction* t = Acquire(pool);
    m_active[m_activeCount++] = t;

    // The address, terminated within its field whatever the sender wrote.
    char url[kRequestUrlCapacity];
    std::memcpy(url, static_cast<const char*>(message) + sizeof head, kRequestUrlCapacity);
    url[kRequestUrlCapacity - 1] = 0;
    if (!t->Start(message, url))
        Release(m_activeCount - 1);
}

void HttpRequestManager::Release(uint32_t activeIndex)
{
    if (activeIndex >= m_activeCount)
        return;
    HttpTransaction* t = m_active[activeIndex];
    m_active[activeIndex] = m_active[--m_activeCount];
    const uint32_t pool = PoolOf(t->Kind());
    m_inUse[pool] &= ~(uint64_t(1) << t->Slot());
    m_free[pool][m_freeCount[pool]++] = t->Slot();
}

void HttpRequestManager::Update(ModuleCommandBuffer& eventList, ModuleCommandBuffer& resultList)
{
    // What the module's lists have no room for waits here for the next update.
    m_eventBuffer.list.MoveInto(eventList.list);
    m_resultBuffer.list.MoveInto(resultList.list);
    RefillResults();

    for (uint32_t i = 0; i < m_activeCount;)
    {
        HttpTransaction& t = *m_active[i];
        t.Update();
        if (t.IsDone())
            Release(i);
        else
            ++i;
    }
}

void HttpRequestManager::Cancel(uint32_t requestId)
{
    for (uint32_t i = 0; i < m_activeCount; ++i)
    {
        HttpTransaction* t = m_active[i];
        if (t->RequestId() != requestId)
            continue;
        switch (t->Kind())
        {
        case kHttpStreamRequest:
            // The caller's block goes away with the request: the ring is dropped at once, and a
            // reader not handed out yet is never handed out.
            ForgetEvents(requestId);
            static_cast<HttpStreamTransaction*>(t)->Drop();
            Release(i);
            return;
        case kHttpGetRequest:
            // The caller's buffers may go away now; the transfer finishes into nothing and still
            // answers with its code.
            static_cast<HttpGetTransaction*>(t)->ForgetBuffer();
            break;
        case kHttpPostRequest:
            static_cast<HttpPostTransaction*>(t)->ForgetBuffers();
            break;
        default:
            break;
        }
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
        m_active[0]->Abort();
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
        m_calls.callback(m_sdk, TransactionHeaders, nullptr);
}

bool HttpRequestManager::Shutdown()
{
    AbortAll();
    if (m_sdk != nullptr)
        m_calls.destroy(m_sdk);
    m_sdk = nullptr;
    return true;
}
