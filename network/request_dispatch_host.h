#pragma once
#include <cstdint>

#include "network/http_request_manager.h"
#include "network/request_router.h"

class MemoryHeap;
class ModuleCommandBuffer;

// The networking SDK's connection layer as the network module runs it: started with the module's
// heap, idled once a sub-step, stopped at shutdown. The setting word is the one the input block
// can overwrite.
class SdkConnectionWrapper
{
public:
    // Starts the connection layer unless something else already did; true when it runs.
    bool Start(MemoryHeap* heap);
    void Idle();
    // Stops the layer when this wrapper started it; true.
    bool Shutdown();
    void Release() { Shutdown(); }

    bool IsStarted() const { return m_started; }
    MemoryHeap* GetHeap() const { return m_heap; }

    uint32_t setting = 10;

private:
    MemoryHeap* m_heap = nullptr;
    bool m_started = false;
};

// The network module's first working part: a router whose one service is the HTTP request
// manager, and the SDK connection wrapper, with their stepwise start and shutdown.
class RequestDispatchHost
{
public:
    static constexpr uint32_t kKindCount = 66;
    static constexpr uint32_t kDoneStep = 3;

    RequestDispatchHost() { Construct(); }
    RequestDispatchHost(const RequestDispatchHost&) = delete;
    RequestDispatchHost& operator=(const RequestDispatchHost&) = delete;

    // Empty router, both steps 0.
    void Construct();
    // Step 0 the router with the HTTP manager and 66 kinds, 1 the SDK wrapper, 2 the manager's
    // start, 3 done. Each step stores its number before it runs, so a failed step is where the
    // next call begins; a step above 3 fails at once.
    bool Prepare(MemoryHeap* heap);
    // The SDK's idle step, then the HTTP manager's events and results into the module's lists.
    void EarlyUpdate(ModuleCommandBuffer& eventList, ModuleCommandBuffer& resultList);
    // The requests of kinds the router holds go to their service, in buffer order; then every
    // cancelled id to every service. Neither list is emptied here.
    void DispatchRequests(const ModuleCommandBuffer& requests, const uint32_t* cancelIds, uint32_t cancelCount);
    void Restart() { http.Restart(); }
    // Steps 0 and 1 the HTTP manager, 2 the SDK wrapper, 3 the router's release.
    bool Shutdown();
    void Release();

    RequestRouter router;
    HttpRequestManager http;
    SdkConnectionWrapper sdk;
    uint32_t prepareStep = 0;
    uint32_t shutdownStep = 0;
};
