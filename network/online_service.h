#pragma once
#include <cstdint>

#include "network/pending_request_table.h"

class IAllocator;
class RequestRouter;
namespace Fenra
{
class FenraHub;
}

// The log text of a request that finds no online hub to carry it out.
inline constexpr const char kNoHubText[] = "Fenra is not initialised";

// One online service of the network module: it registers the request kinds it carries out,
// receives their messages, tracks them in its pending table and answers them with result and
// event records. The HTTP request manager offers the first four operations in the same places.
class OnlineService
{
public:
    // One {online error, result code} pair of a service's own table.
    struct ErrorCode
    {
        uint32_t error;
        uint32_t code;
    };

    // Writes the service into the router's kind table under each kind it carries out.
    virtual void RegisterTypes(RequestRouter& router) = 0;
    // One request message of a registered kind, `size` bytes, starting {kind, 0, request id}.
    virtual void HandleRequest(const void* message, uint32_t size) = 0;
    // A cancelled request id; most services let the request run to its end.
    virtual void Cancel(uint32_t requestId) { (void)requestId; }
    virtual const char* GetName() const = 0;
    // After the online hub was made, and before it goes. The connection adapter is the hub's.
    virtual void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter)
    {
        (void)hub, (void)allocator, (void)connectionAdapter;
    }
    virtual void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) { (void)hub, (void)allocator; }

    // The one mapping from an online error to a result code: none 0, a lost connection 2, a time-out
    // 3, then the service's own table, else 1.
    uint32_t MapError(uint32_t error) const;

    PendingRequestTable pending;

protected:
    OnlineService() = default;
    OnlineService(const ErrorCode* errors, uint32_t errorCount) : m_errors(errors), m_errorCount(errorCount) {}
    ~OnlineService() = default;
    OnlineService(const OnlineService&) = delete;
    OnlineService& operator=(const OnlineService&) = delete;

    // The request id (word 2) of a message of at least its head's size, else the none id.
    static uint32_t MessageRequestId(const void* message, uint32_t size);
    static uint32_t MessageKind(const void* message, uint32_t size);

private:
    const ErrorCode* m_errors = nullptr;
    uint32_t m_errorCount = 0;
};
