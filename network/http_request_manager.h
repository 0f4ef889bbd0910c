#pragma once
// The network module's "http service": it carries out the HTTP requests (GET into a buffer,
// POST, form POST, content length; http_request_messages.h) through the networking SDK's HTTP
// manager and answers each with one result record {request id, code, -1, value} (12 bytes, without
// the value, when it had no room for the request). Requests arrive in the module's late update;
// transfers advance and results go out in its early update. Main thread only.
#include <cstdint>

#include "network/online_service.h"

struct HttpManagerRefT;

class HttpRequestManager : public OnlineService
{
public:
    static constexpr uint32_t kPendingEntries = 32;
    static constexpr uint32_t kGetTransactions = 32;
    static constexpr uint32_t kPostTransactions = 4;
    static constexpr uint32_t kLengthTransactions = 32;
    static constexpr uint32_t kActiveTransactions = 32;
    // Results held between two updates: one per pending entry and a refusal per request of a frame.
    static constexpr uint32_t kResultRecords = 64;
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
    // Takes one result record (its bytes and size); false when it has no room now, and the record
    // is offered again at the next update.
    using ResultSink = bool (*)(void* context, const void* record, uint32_t size);

    HttpRequestManager();
    ~HttpRequestManager();
    HttpRequestManager(const HttpRequestManager&) = delete;
    HttpRequestManager& operator=(const HttpRequestManager&) = delete;

    const char* GetName() const override { return "http service"; }
    // The request kinds it carries out.
    static bool HandlesKind(uint32_t kind);
    void RegisterTypes(RequestRouter& router) override;
    void HandleRequest(const void* message, uint32_t size) override { StartRequest(message, size); }

    // Free stacks filled, buffers emptied, the SDK manager made (4,096 bytes, 5 clients).
    bool Init();
    // Hands the results gathered since the last update to the sink, then advances every transfer.
    void Update(ResultSink sink, void* context);
    // One request message of kinds 29 to 33 (size bytes).
    void StartRequest(const void* message, uint32_t size);
    // Ignored: an HTTP request cannot be cancelled.
    void Cancel(uint32_t) override {}
    // Aborts every transfer and makes the SDK manager again.
    void Restart();
    // Aborts every transfer and destroys the SDK manager.
    bool Shutdown();

    bool IsReady() const { return m_sdk != nullptr; }
    uint32_t ActiveCount() const { return m_activeCount; }
    uint32_t PendingCount() const;
    uint32_t ResultCount() const { return m_resultCount; }

    struct Transaction;

private:
    bool ReservePending(uint32_t kind, uint32_t requestId);
    void ReleasePending(uint32_t requestId);
    void AppendResult(uint32_t requestId, uint32_t code, uint32_t value, bool withValue);
    void Complete(Transaction& t, uint32_t value, uint32_t code);
    void UpdateTransaction(Transaction& t);
    void Release(uint32_t activeIndex);
    void AbortAll();

    struct PendingEntry
    {
        uint32_t kind;
        uint32_t requestId;
    };
    PendingEntry m_pending[kPendingEntries] = {};
    uint32_t m_pendingFree[kPendingEntries] = {};
    uint32_t m_pendingFreeCount = 0;
    uint64_t m_pendingMask = 0;

    Result m_results[kResultRecords] = {};
    uint32_t m_resultCount = 0;

    Transaction* m_transactions = nullptr; // every pool, one block
    uint32_t m_free[3][kGetTransactions] = {};
    uint32_t m_freeCount[3] = {};
    uint64_t m_inUse[3] = {};
    Transaction* m_active[kActiveTransactions] = {};
    uint32_t m_activeCount = 0;
    HttpManagerRefT* m_sdk = nullptr;
    // Whether this manager started the SDK (and so stops it).
    bool m_startedSdk = false;
};
