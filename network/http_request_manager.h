#pragma once
// The network module's "http service": it carries out the HTTP requests (GET into a buffer,
// POST, form POST, streamed GET, content length; http_request_messages.h) through the networking
// SDK's HTTP manager and answers each with one result record {request id, code, -1, value} (12
// bytes, without the value, when it had no room for the request). A streamed GET also sends one
// event {request id, reader} when its download begins. Requests arrive in the module's late
// update; transfers advance, and events and results go out, in its early update. Main thread only.
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "network/http_sdk_calls.h"
#include "network/http_stream.h"
#include "network/online_service.h"

class HttpRequestManager;

// One transfer of the manager, in its pool from its start to the update (or start) in which it
// completes. Every completion writes exactly one result record.
class HttpTransaction
{
public:
    HttpTransaction() = default;
    HttpTransaction(const HttpTransaction&) = delete;
    HttpTransaction& operator=(const HttpTransaction&) = delete;

    // The request kind whose pool it lives in (the post class answers 30 for form posts too).
    virtual uint32_t Kind() const = 0;
    // Starts the transfer; false when it could not, and its failure is already completed.
    virtual bool Start(const void* message, const char* url) = 0;
    virtual void Update() = 0;
    // Completes with a failure ("Aborted").
    virtual void Abort();
    // The lines the transfer adds to its request header: appended to the text already in the
    // buffer, never past size bytes. 0.
    virtual int32_t WriteHeaders(char* buffer, uint32_t size);
    virtual ~HttpTransaction() = default;

    // Fresh in its pool slot: request id -1, not done.
    void Construct(HttpRequestManager& manager, HttpManagerRefT* sdk, uint32_t slot);
    uint32_t RequestId() const { return m_requestId; }
    bool IsDone() const { return m_done != 0; }
    uint32_t Slot() const { return m_slot; }

protected:
    // The common start: the request id, an SDK handle with its time-out and this transaction as
    // the user data of the SDK's callbacks. False when the failure is completed.
    bool Begin(const void* message);
    // Pumps the SDK manager and looks at the transfer's state; false when that completed it.
    bool CheckStatus();
    // The one result {request id, code, -1, value}; the request's pending entries and the SDK
    // handle are released.
    void Complete(uint32_t value, uint32_t code);
    void Fail();
    const HttpSdkCalls& Calls() const;

    uint32_t m_requestId = 0xffffffffu;
    int32_t m_handle = 0;
    HttpRequestManager* m_manager = nullptr;
    HttpManagerRefT* m_sdk = nullptr;
    uint8_t m_done = 0;
    uint32_t m_slot = 0;
};

// Kind 29: a GET into the caller's buffer.
class HttpGetTransaction : public HttpTransaction
{
public:
    uint32_t Kind() const override;
    bool Start(const void* message, const char* url) override;
    void Update() override;
    // The text/plain line when the request asked for it.
    int32_t WriteHeaders(char* buffer, uint32_t size) override;
    // A cancel: the answer is read to its end and dropped.
    void ForgetBuffer();

private:
    char* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_received = 0;
    uint8_t m_textPlain = 0;
};

// Kind 32: a GET streamed into the ring of the caller's block.
class HttpStreamTransaction : public HttpTransaction
{
public:
    uint32_t Kind() const override;
    bool Start(const void* message, const char* url) override;
    void Update() override;
    // A cancel: the ring is left at once and the request fails.
    void Drop();

private:
    HttpStreamBuffer* m_buffer = nullptr;
};

// Kinds 30 and 31: a POST, a form POST with extra header lines.
class HttpPostTransaction : public HttpTransaction
{
public:
    static constexpr uint32_t kHeaderLineCharacters = 32;

    uint32_t Kind() const override;
    bool Start(const void* message, const char* url) override;
    void Update() override;
    // The content-type line of its index (none for 5 or more), then the extra lines.
    int32_t WriteHeaders(char* buffer, uint32_t size) override;
    // A cancel: nothing more of the body is sent and the answer is dropped.
    void ForgetBuffers();

private:
    const char* m_body = nullptr;
    uint32_t m_bodyLength = 0;
    uint32_t m_sent = 0;
    uint32_t m_contentType = 5;
    char* m_response = nullptr;
    uint32_t m_responseCapacity = 0;
    uint32_t m_room = 0;
    char m_headerLines[kHeaderLineCharacters + 1] = {};
};

// Kind 33: the length the server gives in its answer's header.
class HttpContentLengthTransaction : public HttpTransaction
{
public:
    uint32_t Kind() const override;
    bool Start(const void* message, const char* url) override;
    void Update() override;
};

class HttpRequestManager : public OnlineService
{
public:
    static constexpr uint32_t kPendingEntries = 32;
    static constexpr uint32_t kGetTransactions = 32;
    static constexpr uint32_t kStreamTransactions = 1;
    static constexpr uint32_t kPostTransactions = 4;
    static constexpr uint32_t kLengthTransactions = 32;
    static constexpr uint32_t kActiveTransactions = 32;
    // The result buffer holds ten records and the event buffer five (its bytes scaled like every
    // inbox's, for the wider reader). A result that finds the buffer full waits in the overflow
    // queue for the next update, so none is lost: the queue holds a completion for every pending
    // entry and a refusal for every request of two full frames.
    static constexpr uint32_t kResultRecords = 10;
    static constexpr uint32_t kResultBytes = 256;
    static constexpr uint32_t kEventRecords = 5;
    static constexpr uint32_t kEventBytes = 128;
    static constexpr uint32_t kResultQueue = kPendingEntries + 32;
    static constexpr int32_t kSdkBufferSize = 4096;
    static constexpr int32_t kSdkClients = 5;
    static constexpr uint32_t kTimeoutMs = 10000;

    enum Code : uint32_t
    {
        kSuccess = 0,
        kFailure = 1,
        kNoRoom = 7,
    };

    struct Result
    {
        uint32_t requestId;
        uint32_t code;
        int32_t extra;
        uint32_t value;
        uint32_t size; // 12 or 16
    };

    explicit HttpRequestManager(const HttpSdkCalls& sdk = RealHttpSdkCalls());
    ~HttpRequestManager();
    HttpRequestManager(const HttpRequestManager&) = delete;
    HttpRequestManager& operator=(const HttpRequestManager&) = delete;

    const char* GetName() const override { return "http service"; }
    // The request kinds it carries out.
    static bool HandlesKind(uint32_t kind);
    // Kinds 29, 32, 30, 31 and 33, in that order (RegisterTypes is the service's name for it).
    void RegisterRequestKinds(RequestRouter& router);
    void RegisterTypes(RequestRouter& router) override { RegisterRequestKinds(router); }
    void HandleRequest(const void* message, uint32_t size) override { StartRequest(message, size); }

    // Free stacks filled, queues emptied, the SDK manager made (4,096 bytes, 5 clients).
    bool Init();
    // Moves the events and results gathered since the last update into the module's lists (what
    // does not fit there stays for the next update), then advances every transfer; what this
    // update completes goes out at the next one.
    void Update(ModuleCommandBuffer& eventList, ModuleCommandBuffer& resultList);
    // One request message of kinds 29 to 33 (size bytes).
    void StartRequest(const void* message, uint32_t size);
    // An HTTP request runs to its own result even when cancelled; a cancelled GET or POST stops
    // using the caller's buffers (the transfer ends into nothing), a cancelled stream ends at once
    // with a failure.
    void Cancel(uint32_t requestId) override;
    // Aborts every transfer and makes the SDK manager again.
    void Restart();
    // Aborts every transfer and destroys the SDK manager.
    bool Shutdown();
    // Zeroes the counts of the queues, pools and active list.
    void Reset();

    bool IsReady() const { return m_sdk != nullptr; }
    uint32_t ActiveCount() const { return m_activeCount; }
    uint32_t PendingCount() const;
    // Results waiting for the next update, in the buffer and the overflow queue.
    uint32_t ResultCount() const { return uint32_t(m_resultBuffer.GetCount()) + m_overflowCount; }

private:
    friend class HttpTransaction;
    friend class HttpStreamTransaction;

    enum Pool : uint32_t
    {
        kGetPool,
        kStreamPool,
        kPostPool,
        kLengthPool,
        kPoolCount,
    };
    static uint32_t PoolOf(uint32_t kind);
    bool ReservePending(uint32_t kind, uint32_t requestId);
    void ReleasePending(uint32_t requestId);
    void AppendResult(uint32_t requestId, uint32_t code, uint32_t value, bool withValue);
    void AppendStreamEvent(uint32_t requestId, HttpStreamBuffer* buffer);
    void RefillResults();
    void ForgetEvents(uint32_t requestId);
    void EmptyBuffers();
    HttpTransaction* Acquire(uint32_t pool);
    void Release(uint32_t activeIndex);
    void AbortAll();
    void FillFreeStacks();

    const HttpSdkCalls& m_calls;

    struct PendingEntry
    {
        uint32_t kind;
        uint32_t requestId;
    };
    PendingEntry m_pending[kPendingEntries] = {};
    uint32_t m_pendingFree[kPendingEntries] = {};
    uint32_t m_pendingFreeCount = 0;
    uint64_t m_pendingMask = 0;

    ModuleCommandBufferStorage<kResultRecords, kResultBytes> m_resultBuffer;
    ModuleCommandBufferStorage<kEventRecords, kEventBytes> m_eventBuffer;
    Result m_overflow[kResultQueue] = {};
    uint32_t m_overflowCount = 0;

    HttpGetTransaction m_gets[kGetTransactions];
    HttpStreamTransaction m_streams[kStreamTransactions];
    HttpPostTransaction m_posts[kPostTransactions];
    HttpContentLengthTransaction m_lengths[kLengthTransactions];
    uint32_t m_free[kPoolCount][kGetTransactions] = {};
    uint32_t m_freeCount[kPoolCount] = {};
    uint64_t m_inUse[kPoolCount] = {};
    HttpTransaction* m_active[kActiveTransactions] = {};
    uint32_t m_activeCount = 0;
    HttpManagerRefT* m_sdk = nullptr;
};

static_assert(HttpRequestManager::kEventRecords * RecordSlotBytes(sizeof(HttpStreamEvent)) <=
                  HttpRequestManager::kEventBytes * ko::core::MemoryScale64,
              "the event buffer holds its five stream records");
static_assert(HttpRequestManager::kResultRecords * RecordSlotBytes(16) <= HttpRequestManager::kResultBytes,
              "the result buffer holds its ten records");
