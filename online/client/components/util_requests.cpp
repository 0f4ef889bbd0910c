/*
 * Binds each util command to its job type, its command number and its request, then leaves the
 * making and sending of the job to the shared request templates. Methods returning uint32_t answer
 * with the job id itself, while those returning a pointer answer with jobIdOut after the id was
 * written through it. Nothing is kept on the proxy between calls; the outcome reaches the callback
 * that was given to the job.
 */
#include "online/client/components/util_component.h"
#include "online/client/core/component_request.h"

namespace Fenra
{
// The command has no request body, so null goes in the request's place. Unlike preAuth and ping,
// it passes a caller's response object on to the job.
uint32_t UtilComponent::postAuth(uint32_t* jobIdOut, const Util::PostAuthJob::Callback& callback,
                                 uint32_t requestedJobId, uint32_t timeoutMs, Util::PostAuthResponse* response)
{
    return sendComponentRequest<Util::PostAuthJob>(*this, jobIdOut, Util::kPostAuth, nullptr, callback, requestedJobId,
                                                   timeoutMs, response);
}

// The result is jobIdOut itself, whether or not a job was made. A caller has to read the value
// behind it to learn the outcome, and with a null jobIdOut the id is lost.
uint32_t* UtilComponent::fetchClientConfig(uint32_t* jobIdOut, Util::FetchClientConfigRequest* request,
                                           const Util::FetchClientConfigJob::Callback& callback,
                                           uint32_t requestedJobId, uint32_t timeoutMs,
                                           Util::FetchConfigResponse* callerResponse)
{
    return sendRequestStub<Util::FetchClientConfigJob>(*this, jobIdOut, Util::kFetchClientConfig, request, callback,
                                                       requestedJobId, timeoutMs, callerResponse);
}

// Same contract as fetchClientConfig: the returned pointer is no sign of success, only an id other
// than 0 behind it is.
uint32_t* UtilComponent::getTelemetryServer(uint32_t* jobIdOut, Util::GetTelemetryServerRequest* request,
                                            const Util::GetTelemetryServerJob::Callback& callback,
                                            uint32_t requestedJobId, uint32_t timeoutMs,
                                            Util::GetTelemetryServerResponse* callerResponse)
{
    return sendRequestStub<Util::GetTelemetryServerJob>(*this, jobIdOut, Util::kGetTelemetryServer, request, callback,
                                                        requestedJobId, timeoutMs, callerResponse);
}

// Takes no response object from the caller, so the stub's default null is handed to the job.
uint32_t* UtilComponent::filterForProfanity(uint32_t* jobIdOut, Util::UserStringList* request,
                                            const Util::FilterForProfanityJob::Callback& callback,
                                            uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendRequestStub<Util::FilterForProfanityJob>(*this, jobIdOut, Util::kFilterForProfanity, request, callback,
                                                        requestedJobId, timeoutMs);
}

uint32_t* UtilComponent::userSettingsLoad(uint32_t* jobIdOut, Util::UserSettingsLoadRequest* request,
                                          const Util::UserSettingsLoadJob::Callback& callback,
                                          uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendRequestStub<Util::UserSettingsLoadJob>(*this, jobIdOut, Util::kUserSettingsLoad, request, callback,
                                                      requestedJobId, timeoutMs);
}

// As with userSettingsLoad, the answer can be picked up only through the callback, because no
// response object can be passed in.
uint32_t* UtilComponent::userSettingsSave(uint32_t* jobIdOut, Util::UserSettingsSaveRequest* request,
                                          const Util::UserSettingsSaveJob::Callback& callback,
                                          uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendRequestStub<Util::UserSettingsSaveJob>(*this, jobIdOut, Util::kUserSettingsSave, request, callback,
                                                      requestedJobId, timeoutMs);
}

// Returns the id by value, so jobIdOut may be null, as it is when ConnectionApi::sendPreAuth calls
// this.
uint32_t UtilComponent::preAuth(uint32_t* jobIdOut, Util::PreAuthRequest* request,
                                const Util::PreAuthJob::Callback& callback, uint32_t requestedJobId,
                                uint32_t timeoutMs)
{
    return sendComponentRequest<Util::PreAuthJob>(*this, jobIdOut, Util::kPreAuth, request, callback, requestedJobId,
                                                  timeoutMs, nullptr);
}

// Sends no body. ConnectionApi uses it with two callbacks: one for the ping that completes a
// connection, one for the later keep-alive pings.
uint32_t UtilComponent::ping(uint32_t* jobIdOut, const Util::PingJob::Callback& callback, uint32_t requestedJobId,
                             uint32_t timeoutMs)
{
    return sendComponentRequest<Util::PingJob>(*this, jobIdOut, Util::kPing, nullptr, callback, requestedJobId,
                                               timeoutMs, nullptr);
}

// The request may live on the caller's stack, as it does in ConnectionApi::sendClientMetrics,
// which also passes an empty callback.
uint32_t UtilComponent::setClientMetrics(uint32_t* jobIdOut, ClientMetrics* request,
                                         const Util::SetClientMetricsJob::Callback& callback,
                                         uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendComponentRequest<Util::SetClientMetricsJob>(*this, jobIdOut, Util::kSetClientMetrics, request,
                                                           callback, requestedJobId, timeoutMs, nullptr);
}

// The seven words do not go into the request: they are bound into the job as extra constructor
// arguments, after the manager. They share one type, so two of them swapped here would still
// compile and reach the job in the wrong places.
uint32_t UtilComponent::setUserOptions(uint32_t* jobIdOut, Util::UserOptions* request,
                                       const Util::SetUserOptionsJob::Callback& callback, uintptr_t word1,
                                       uintptr_t word2, uintptr_t word3, uintptr_t word4, uintptr_t word5,
                                       uintptr_t word6, uintptr_t word7, uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendComponentRequest<Util::SetUserOptionsJob>(*this, jobIdOut, Util::kSetUserOptions, request, callback,
                                                         requestedJobId, timeoutMs, nullptr, word1, word2, word3,
                                                         word4, word5, word6, word7);
}
} // namespace Fenra
