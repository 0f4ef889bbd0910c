/*
 * Starts, runs and stops the request router, the HTTP manager and the SDK connection layer as one
 * unit. Prepare and Shutdown are resumable: a false result means call again, and the stored step
 * makes the next call go on at the part that failed. In between, DispatchRequests feeds requests
 * and cancels through the router to the HTTP manager, and EarlyUpdate gathers its events and
 * results. Release returns both steps to 0.
 */
#include "network/request_dispatch_host.h"

#include "app/modules/module_command_buffer.h"
#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "network/sdk_memory_hooks.h"

bool SdkConnectionWrapper::Start(MemoryHeap* heap)
{
    m_heap = heap;
    InstallSdkAllocator(heap);
    // When the layer is already open m_started stays false, so Shutdown will not close what
    // another owner started.
    if (!m_started && NetConnStatus(NetSelector("open"), 0, nullptr, 0) == 0)
        m_started = NetConnStartup("") == 0;
    return NetConnStatus(NetSelector("open"), 0, nullptr, 0) != 0;
}

void SdkConnectionWrapper::Idle()
{
    NetConnIdle();
}

bool SdkConnectionWrapper::Shutdown()
{
    // The layer is stopped while its allocator is still installed, so memory it gives back on the
    // way down goes to the heap it came from.
    if (m_started)
        NetConnShutdown(0);
    RemoveSdkAllocator(m_heap);
    m_started = false;
    m_heap = nullptr;
    return true;
}

void RequestDispatchHost::Construct()
{
    router.Release();
    prepareStep = 0;
    shutdownStep = 0;
}

bool RequestDispatchHost::Prepare(MemoryHeap* heap)
{
    if (prepareStep > kDoneStep)
        return false;
    switch (prepareStep)
    {
    case 0:
    {
        // The array is a local; the router copies the pointer out of it during Init.
        OnlineService* services[1] = {&http};
        if (!router.Init(heap, services, 1, kKindCount))
            return false;
    }
        [[fallthrough]];
    case 1:
        prepareStep = 1;
        if (!sdk.Start(heap))
            return false;
        [[fallthrough]];
    case 2:
        prepareStep = 2;
        if (!http.Init())
            return false;
        [[fallthrough]];
    default:
        prepareStep = kDoneStep;
        return true;
    }
}

void RequestDispatchHost::EarlyUpdate(ModuleCommandBuffer& eventList, ModuleCommandBuffer& resultList)
{
    router.Update();
    sdk.Idle();
    if (http.IsReady())
        http.Update(eventList, resultList);
}

void RequestDispatchHost::DispatchRequests(const ModuleCommandBuffer& requests, const uint32_t* cancelIds,
                                           uint32_t cancelCount)
{
    router.PreDispatch(requests, cancelIds, cancelCount);
    for (int32_t i = 0; i < requests.GetCount(); ++i)
    {
        const RecordEntry& entry = requests.GetEntry(i);
        router.Dispatch(entry.data, entry.size);
    }
    // Cancels come after the requests, so an id that is requested and cancelled in one batch
    // reaches the service first and is then cancelled.
    for (uint32_t i = 0; cancelIds != nullptr && i < cancelCount; ++i)
        router.CancelAll(cancelIds[i]);
}

bool RequestDispatchHost::Shutdown()
{
    switch (shutdownStep)
    {
    // The manager stops before the connection layer beneath it, and the router's tables go last.
    case 0:
    case 1:
        shutdownStep = 1;
        if (!http.Shutdown())
            return false;
        [[fallthrough]];
    case 2:
        shutdownStep = 2;
        if (!sdk.Shutdown())
            return false;
        [[fallthrough]];
    default:
        shutdownStep = kDoneStep;
        return router.Release();
    }
}

void RequestDispatchHost::Release()
{
    http.Shutdown();
    http.Reset();
    sdk.Release();
    prepareStep = 0;
    shutdownStep = 0;
    router.ReleaseHook();
}
