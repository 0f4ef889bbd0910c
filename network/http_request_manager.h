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
    // Kinds 29, 32, 30, 31 and 33, in that order.
    void RegisterTypes(RequestRouter& router) override;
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

    struct Transaction;

private:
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
    void RefillResults();
    void ForgetEvents(uint32_t requestId);
    void EmptyBuffers();
    void Complete(Transaction& t, uint32_t value, uint32_t code);
    void Fail(Transaction& t) { Complete(t, 0xffffffffu, kFailure); }
    bool Begin(Transaction& t);
    bool Start(Transaction& t, const void* message, const char* url);
    bool CheckStatus(Transaction& t);
    void UpdateTransaction(Transaction& t);
    void UpdateGet(Transaction& t);
    void UpdateLength(Transaction& t);
    void UpdateStream(Transaction& t);
    void UpdatePost(Transaction& t);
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

    Transaction* m_transactions = nullptr; // every pool, one block
    uint32_t m_free[kPoolCount][kGetTransactions] = {};
    uint32_t m_freeCount[kPoolCount] = {};
    uint64_t m_inUse[kPoolCount] = {};
    Transaction* m_active[kActiveTransactions] = {};
    uint32_t m_activeCount = 0;
    HttpManagerRefT* m_sdk = nullptr;
};

static_assert(HttpRequestManager::kEventRecords * RecordSlotBytes(sizeof(HttpStreamEvent)) <=
                  HttpRequestManager::kEventBytes * ko::core::MemoryScale64,
              "the event buffer holds its five stream records");
static_assert(HttpRequestManager::kResultRecords * RecordSlotBytes(16) <= HttpRequestManager::kResultBytes,
              "the result buffer holds its ten records");
