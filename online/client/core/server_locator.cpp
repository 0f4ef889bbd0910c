/*
 * Answers service lookups one at a time from a queue of requests, closing the redirector
 * connection after each answer. A lookup is scheduled first, then checked, queued and, with
 * nothing connected, starts a connection. The head of the queue is the lookup in flight: it stays
 * there until an answer or a connection error takes it off and runs its callback. After an answer
 * a deferred step closes the connection and connects again while requests remain.
 */
#include "online/client/core/server_locator.h"

#include "online/client/components/redirector_component.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/locale_texts.h"
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_registration.h"

#include <cstdio>
#include <cstring>

namespace Fenra
{
namespace
{
constexpr uint32_t kLocatorReceiveBuffer = 4096;
constexpr uint32_t kLocatorMaxPacket = 8192;
constexpr uint32_t kLocatorSendBuffer = 2048;
// A lookup may go out once the user's connection state has come this far.
constexpr int32_t kLookupState = 7;
constexpr uint32_t kEndpointCapacity = 256;

// The game's redirector host per environment (sdev, stest, scert, prod): the local server's by
// default, changed by the game's settings.
char s_defaultEndpoints[ServerLocator::kEnvironmentCount][kEndpointCapacity] = {"127.0.0.1", "127.0.0.1",
                                                                                "127.0.0.1", "127.0.0.1"};

using ServerInstanceJob = TypedRpcJob<Redirector::ServerInstanceInfo, Redirector::ServerInstanceError>;
} // namespace

// The codecs must exist before the connection that takes them. Members are initialised in
// declaration order, so m_encoder and m_decoder have to stay declared above m_connection.
ServerLocator::ServerLocator(FenraHub* hub, uint8_t memoryGroup)
    : m_hub(hub), m_encoder(newInDefaultGroup<Heat2Encoder>()), m_decoder(newInDefaultGroup<Heat2Decoder>()),
      m_connection(hub, kLocatorReceiveBuffer, kLocatorMaxPacket, kLocatorSendBuffer, 0, m_encoder,
                   m_decoder),
      m_memoryGroup(memoryGroup)
{
    if (ComponentManager* components = m_connection.getComponentManager(0); components != nullptr)
        RedirectorComponent::addComponent(*components);
    // The Redirector's one registered class, for as long as the locator lives (the registry's
    // record comes from the hub's allocators).
    registerTdf("Fenra::Redirector::ServerInfoData", &Redirector::ServerInfoData::createTdf,
                Redirector::ServerInfoData::TDF_ID);
}

// Closes the connection before emptying the queue, since the connection's callbacks are bound to
// this object and work on that queue. Requests still queued after that are freed without running
// their callbacks.
ServerLocator::~ServerLocator()
{
    if (m_connection.getState() != ConnectionManager::kNotConnected)
        m_connection.closeConnection();
    while (Request* request = dequeue())
        freeRequest(request);
    unregisterTdf(Redirector::ServerInfoData::TDF_ID);
    // The codecs belong to the connection now.
}

const char* ServerLocator::getDefaultEndpoint(uint32_t environment)
{
    return environment < kEnvironmentCount ? s_defaultEndpoints[environment] : nullptr;
}

void ServerLocator::setDefaultEndpoint(uint32_t environment, const char* host)
{
    // An environment outside the table is ignored. A null host is stored as empty text, which
    // keeps connectToRedirector from connecting unless the parameters name a host.
    if (environment < kEnvironmentCount)
        std::snprintf(s_defaultEndpoints[environment], kEndpointCapacity, "%s", host != nullptr ? host : "");
}

uint32_t ServerLocator::getQueuedCount() const
{
    uint32_t count = 0;
    for (const Request* request = m_first; request != nullptr; request = request->next)
        ++count;
    return count;
}

// Judges nothing itself: startLookup checks the name (a null one is stored as empty) and the
// connection state on a later pass, and reports through the callback. A result of 0 means nothing
// was scheduled and the callback will not run.
uint32_t ServerLocator::lookupServer(uint32_t* jobIdOut, const char* serviceName, const Callback& callback)
{
    Request* request = newInDefaultGroup<Request>();
    if (request == nullptr)
    {
        if (jobIdOut != nullptr)
            *jobIdOut = 0;
        return 0;
    }
    std::snprintf(request->serviceName, sizeof(request->serviceName), "%s",
                  serviceName != nullptr ? serviceName : "");
    request->callback = callback;
    const uint32_t id = m_hub->getScheduler().scheduleDeferredCall(
        &request->jobId, Functor<Request*>::bind<&ServerLocator::startLookup>(this), this, 0, request);
    if (id == 0)
        freeRequest(request);
    if (jobIdOut != nullptr)
        *jobIdOut = id;
    return id;
}

void ServerLocator::startLookup(Request* request)
{
    // The name is checked before the state, so an empty name gets this error in any state.
    if (request->serviceName[0] == 0)
    {
        request->callback(SDK_ERR_NO_SERVICE_NAME_PROVIDED, nullptr, nullptr, nullptr);
        freeRequest(request);
        return;
    }
    const UserConnectionState* state = m_hub->getUserCount() > 0 ? m_hub->getUserConnectionState(0) : nullptr;
    if (state == nullptr || state->getState() < kLookupState)
    {
        request->callback(SDK_ERR_INVALID_STATE, request->serviceName, nullptr, nullptr);
        freeRequest(request);
        return;
    }
    // Taken before enqueue, after which m_first is never null. With an earlier request ahead, this
    // one just waits: the finish after that answer reconnects for it.
    const bool alone = m_first == nullptr;
    enqueue(request);
    switch (m_connection.getState())
    {
    case ConnectionManager::kNotConnected:
        connectToRedirector();
        break;
    case ConnectionManager::kConnected:
        if (alone)
            sendLookup(request);
        break;
    default:
        break;
    }
}

// A host in the parameters goes with their port, or 42127 when that is 0. An environment's default
// host is used with 42127 even if the parameters hold a port such as 9999. The connection is
// secure whatever secureConnection says; that flag only picks the profile in fillLookupRequest.
void ServerLocator::connectToRedirector()
{
    const FenraHub::InitParameters& parameters = m_hub->getParameters();
    const char* host = parameters.redirectorAddress;
    uint16_t port = parameters.redirectorPort != 0 ? uint16_t(parameters.redirectorPort) : kRedirectorPort;
    if (host[0] == 0)
    {
        host = getDefaultEndpoint(parameters.environment);
        port = kRedirectorPort;
        // The request stays queued without an answer; the next startLookup finds nothing connected
        // and tries again.
        if (host == nullptr || host[0] == 0)
            return;
    }
    m_connection.connect(host, port, true,
                         Functor<uint32_t>::bind<&ServerLocator::onRedirectorConnected>(this),
                         Functor<uint32_t>::bind<&ServerLocator::onRedirectorLost>(this));
}

void ServerLocator::onRedirectorConnected(uint32_t error)
{
    if (m_first == nullptr)
    {
        scheduleFinish();
        return;
    }
    if (error == 0)
    {
        sendLookup(m_first);
        return;
    }
    Request* request = dequeue();
    request->callback(error, request->serviceName, nullptr, nullptr);
    freeRequest(request);
    scheduleFinish();
}

// Fails one waiting request per lost connection. While a finish is pending the head is the next
// lookup, not yet sent, and it must not be failed with the old connection's error.
void ServerLocator::onRedirectorLost(uint32_t error)
{
    // A lookup in flight has had its answer (the lost connection's error) already, and the
    // finish that answer scheduled connects again for the rest.
    if (m_first == nullptr || m_finishPending)
        return;
    Request* request = dequeue();
    request->callback(error, request->serviceName, nullptr, nullptr);
    freeRequest(request);
    connectToRedirector();
}

void ServerLocator::fillLookupRequest(const FenraHub::InitParameters& parameters, const char* serviceName,
                                      Redirector::ServerInstanceRequest& message)
{
    message.setName(serviceName);
    message.setEnvironment(environmentShortName(parameters.environment));
    message.setPlatform("Windows");
    message.setConnectionProfile(parameters.secureConnection != 0 ? "standardSecure_v3"
                                                                  : "standardInsecure_v3");
    message.setClientName(parameters.clientName);
    message.setClientVersion(parameters.clientVersion);
    message.setClientSkuId(parameters.clientSkuId);
    message.setLocale(parameters.locale);
    message.setFrameworkVersion(sdkVersionText());
    char text[64];
    sdkBuildDateText(text, sizeof(text));
    message.setBuildDate(text);
    // The buffer is used again here, so the build date must already have been copied into the
    // message.
    networkSdkVersionText(text, 32);
    message.setNetworkSdkVersion(text);
}

void ServerLocator::sendLookup(Request* request)
{
    Redirector::ServerInstanceRequest message(kTemporaryMemoryGroup);
    fillLookupRequest(m_hub->getParameters(), request->serviceName, message);

    ComponentManager* components = m_connection.getComponentManager(0);
    ServerInstanceJob* job = makeJob<ServerInstanceJob>(
        Redirector::kComponentId, Redirector::kGetServerInstance,
        ServerInstanceJob::Callback::bind<&ServerLocator::onServerInstance>(this), nullptr, components);
    if (job == nullptr)
    {
        // Takes the normal answer path, which dequeues and frees the request, so request must not
        // be touched after this.
        onServerInstance(nullptr, nullptr, SDK_ERR_NO_MEM, 0);
        return;
    }
    const uint32_t id =
        components->sendRequest(nullptr, Redirector::kComponentId, Redirector::kGetServerInstance, &message,
                                job, request->jobId, kLookupTimeoutMs);
    if (id != 0)
        m_hub->getScheduler().setJobProvider(id, request->callback);
}

// Takes the head of the queue as the request answered, which rests on one lookup being in flight
// at a time. The requester gets the answer on success or the error answer on failure, never both.
void ServerLocator::onServerInstance(Redirector::ServerInstanceInfo* answer,
                                     Redirector::ServerInstanceError* errorAnswer, uint32_t error,
                                     uint32_t jobId)
{
    (void)jobId;
    Request* request = dequeue();
    if (request != nullptr)
    {
        if (error == 0)
            request->callback(0, request->serviceName, answer, nullptr);
        else
            request->callback(error, request->serviceName, nullptr, errorAnswer);
        freeRequest(request);
    }
    scheduleFinish();
}

// Puts the close off to a later pass, because callers can be running inside the connection's own
// callbacks, and raises the flag that holds onRedirectorLost back until then.
void ServerLocator::scheduleFinish()
{
    m_finishPending = true;
    m_hub->getScheduler().scheduleDeferredCall(nullptr, Functor<>::bind<&ServerLocator::finishLookup>(this), this, 0);
}

void ServerLocator::finishLookup()
{
    m_finishPending = false;
    m_connection.closeConnection();
    if (m_first != nullptr)
        connectToRedirector();
}

void ServerLocator::enqueue(Request* request)
{
    request->next = nullptr;
    if (m_last != nullptr)
        m_last->next = request;
    else
        m_first = request;
    m_last = request;
}

ServerLocator::Request* ServerLocator::dequeue()
{
    Request* request = m_first;
    if (request == nullptr)
        return nullptr;
    m_first = request->next;
    // Without this, m_last would keep pointing at a request about to be freed, and the next
    // enqueue would write to it.
    if (m_first == nullptr)
        m_last = nullptr;
    request->next = nullptr;
    return request;
}

void ServerLocator::freeRequest(Request* request)
{
    deleteInDefaultGroup(request);
}
} // namespace Fenra
