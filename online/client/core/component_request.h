#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/rpc_job.h"

// The one road of every request operation of a component proxy: the command's job is made with
// the proxy's own component id and manager, the request (null for a command without one) goes
// through the manager, and the id the manager gave the job is written and returned. The request
// is only read during the call. A job that cannot be made gives id 0 and sends nothing.
namespace Fenra
{
template <class Job, class... Bound>
uint32_t sendComponentRequest(Component& proxy, uint32_t* jobIdOut, uint16_t commandId, Tdf* request,
                              const typename Job::Callback& callback, uint32_t requestedJobId, uint32_t timeoutMs,
                              typename Job::ResponseType* response, Bound... bound)
{
    ComponentManager* manager = proxy.getComponentManager();
    const uint16_t componentId = proxy.getComponentId();
    uint32_t jobId = 0;
    Job* job = makeJob<Job>(componentId, commandId, callback, response, manager, bound...);
    if (job != nullptr)
        manager->sendRequest(&jobId, componentId, commandId, request, job, requestedJobId, timeoutMs);
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobId;
}

// The form of the request stubs the game's services call: the same road, answering with the
// job-id out pointer, into which the id (0: nothing was sent) has been written.
template <class Job>
uint32_t* sendRequestStub(Component& proxy, uint32_t* jobIdOut, uint16_t commandId, Tdf* request,
                          const typename Job::Callback& callback, uint32_t requestedJobId, uint32_t timeoutMs,
                          typename Job::ResponseType* callerResponse = nullptr)
{
    sendComponentRequest<Job>(proxy, jobIdOut, commandId, request, callback, requestedJobId, timeoutMs,
                              callerResponse);
    return jobIdOut;
}
} // namespace Fenra
