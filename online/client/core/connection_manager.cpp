/*
 * Runs one client's link to the server and, for each user of the hub, a ComponentManager that
 * receives that user's notifications. connect() records the target and defers the real attempt to
 * the hub's scheduler, and idle() then polls the connection and times the attempt. Requests go out
 * through sendRequest(), which tags a job with a message number and leaves it with the scheduler
 * until onPacket() matches a reply to it. Failed, timed-out and lost connections all end in
 * closeConnection(), which cancels outstanding jobs before the caller's callback runs.
 */
#include "online/client/core/connection_manager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/packet_header.h"
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/raw_buffer.h"
#include "platform/debug_output.h"

namespace Fenra
{
namespace
{
constexpr uint16_t kAuthenticationComponentId = 1;
// Keeps message numbers within 0 to 0xFFFFF, so the one after 1048575 is 0.
constexpr uint32_t kMessageCounterMask = 0xFFFFFu;
} // namespace

ConnectionManager::ConnectionManager(FenraHub* hub, uint32_t receiveBufferSize, uint32_t maxPacketSize,
                                     uint32_t sendBufferSize, uint32_t sendOverflowSize,
                                     Heat2Encoder* encoder, Heat2Decoder* decoder)
    : m_hub(hub), m_userCount(hub->getUserCount())
{
    ServerConnection::Parameters parameters;
    parameters.receiveBufferSize = receiveBufferSize != 0 ? receiveBufferSize : kDefaultReceiveBufferSize;
    // A nonzero limit is raised to at least the receive buffer size: a 4096 limit with an 8192
    // buffer becomes 8192. Zero selects the default.
    parameters.maxPacketSize = maxPacketSize == 0                             ? kDefaultMaxPacketSize
                               : maxPacketSize < parameters.receiveBufferSize ? parameters.receiveBufferSize
                                                                              : maxPacketSize;
    parameters.sendBufferSize = sendBufferSize != 0 ? sendBufferSize : kDefaultSendBufferSize;
    // With an explicit send buffer, an overflow smaller than that buffer is turned into 0: for a
    // buffer of 1000, an overflow of 500 gives 0 while 1000 is kept.
    parameters.sendOverflowSize =
        sendBufferSize == 0 || sendOverflowSize >= sendBufferSize ? sendOverflowSize : 0;
    parameters.onConnectResult = Functor<uint32_t>::bind<&ConnectionManager::onConnectResult>(this);
    parameters.onError = Functor<uint32_t>::bind<&ConnectionManager::onConnectionError>(this);
    parameters.onPacket = Functor<const uint8_t*, const uint8_t*>::bind<&ConnectionManager::onPacket>(this);
    parameters.encoder = encoder != nullptr ? encoder : newInDefaultGroup<Heat2Encoder>();
    parameters.decoder = decoder != nullptr ? decoder : newInDefaultGroup<Heat2Decoder>();
    m_connection = newInDefaultGroup<ServerConnection>(parameters);

    // Raw memory is taken first because each manager needs its own user index as a constructor
    // argument, which a plain array allocation can't supply.
    void* managers =
        allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(sizeof(ComponentManager) * m_userCount));
    if (managers != nullptr)
    {
        m_componentManagers = static_cast<ComponentManager*>(managers);
        for (uint32_t user = 0; user < m_userCount; ++user)
            new (&m_componentManagers[user]) ComponentManager(this, user);
    }
}

ConnectionManager::~ConnectionManager()
{
    // Closing comes first because it still uses m_connection, which is deleted at the end.
    if (m_state != kNotConnected)
        closeConnection();
    if (m_componentManagers != nullptr)
    {
        // The managers were built with placement new, so their destructors must be called by hand
        // before the block is freed.
        for (uint32_t user = 0; user < m_userCount; ++user)
            m_componentManagers[user].~ComponentManager();
        freeInMemoryGroup(kDefaultMemoryGroup, m_componentManagers);
    }
    deleteInDefaultGroup(m_connection);
}

void ConnectionManager::idle(uint32_t now, uint32_t elapsed)
{
    (void)now;
    (void)elapsed;
    // Polling precedes the timeout test, so a connect result delivered during this call stops the
    // timer before it can expire.
    if (m_connection != nullptr)
        m_connection->receivePacket();
    // m_state is already kConnecting before startConnect() has run, so m_connectTimed is what
    // shows that m_connectStarted belongs to this attempt.
    if (m_state == kConnecting && m_connectTimed && onlineTick() - m_connectStarted > kConnectTimeoutMs)
    {
        // The text has to be built before closeConnection(), which clears m_host and m_port.
        char line[kHostCapacity + 96];
        std::snprintf(line, sizeof line, "Fenra: no connection to %s:%u within %u s\n", m_host, unsigned(m_port),
                      unsigned(kConnectTimeoutMs / 1000));
        platform::DebugOutput(line);
        // Closing before the callback lets the callback call connect() again; in the reverse order
        // the new attempt would be torn down.
        closeConnection();
        m_onConnected(SDK_ERR_CONN_FAILED);
    }
}

ComponentManager* ConnectionManager::getComponentManager(uint32_t userIndex) const
{
    return m_componentManagers != nullptr && userIndex < m_userCount ? &m_componentManagers[userIndex]
                                                                     : nullptr;
}

void ConnectionManager::connect(const char* host, uint16_t port, bool secure,
                                const Functor<uint32_t>& onConnected, const Functor<uint32_t>& onDisconnected)
{
    m_hub->addIdler(this);
    m_onConnected = onConnected;
    m_onDisconnected = onDisconnected;
    // During an open or pending connection only the callbacks are replaced; the host, port and
    // security setting stay as they were.
    if (m_state != kNotConnected)
        return;
    // A null host becomes an empty string, and a name too long for m_host is cut but still
    // terminated.
    std::snprintf(m_host, sizeof(m_host), "%s", host != nullptr ? host : "");
    m_port = port;
    m_secure = secure ? 1 : 0;
    m_state = kConnecting;
    m_hub->getScheduler().scheduleDeferredCall(nullptr, Functor<>::bind<&ConnectionManager::startConnect>(this), this,
                                       0);
}

void ConnectionManager::startConnect()
{
    m_connectStarted = onlineTick();
    m_connectTimed = true;
    // A nonzero return is an immediate failure and reaches the caller through the same callback as
    // a later one.
    if (m_connection == nullptr || m_connection->connect(m_host, m_port, m_secure != 0) != 0)
    {
        closeConnection();
        m_onConnected(SDK_ERR_CONN_FAILED);
    }
}

void ConnectionManager::onConnectResult(uint32_t error)
{
    m_connectTimed = false;
    if (error == 0)
    {
        m_state = kConnected;
        m_lastActivity = onlineTick();
    }
    else
        closeConnection();
    m_onConnected(error);
}

void ConnectionManager::onConnectionError(uint32_t error)
{
    // Deferred because onConnectionLost() disconnects m_connection, which is the object making
    // this call.
    m_hub->getScheduler().scheduleDeferredCall(
        nullptr, Functor<uint32_t>::bind<&ConnectionManager::onConnectionLost>(this), this, 0, error);
}

void ConnectionManager::onConnectionLost(uint32_t error)
{
    closeConnection();
    m_onDisconnected(error);
}

void ConnectionManager::closeConnection()
{
    FenraJobScheduler& scheduler = m_hub->getScheduler();
    // Requests in flight and the connection's own deferred calls alike.
    scheduler.cancelJobs(this, SDK_ERR_SERVER_DISCONNECT);
    scheduler.cancelJobsForProvider(this, SDK_ERR_SERVER_DISCONNECT);
    m_connectTimed = false;
    if (m_state != kNotConnected)
    {
        // The connection can still be idle here, for example when the manager is destroyed between
        // connect() and startConnect().
        if (m_connection != nullptr && m_connection->getState() != ServerConnection::kIdle)
            m_connection->disconnect();
        m_state = kNotConnected;
        m_host[0] = 0;
        m_port = 0;
        m_secure = 0;
    }
    // Done even if the state was already kNotConnected, since connect() registers the idler before
    // it checks the state.
    m_hub->removeIdler(this);
}

uint32_t ConnectionManager::failRequest(uint32_t* jobIdOut, RpcJob* job, uint32_t requestedJobId,
                                        uint32_t error)
{
    // An id whose masked bits are all zero means no particular id was requested, so the job keeps
    // its own.
    if ((requestedJobId & kJobIdMask) != 0)
        job->id = requestedJobId & kJobIdMask;
    job->error = error;
    // The failure travels as a scheduled job with its error preset, so the caller gets a job id
    // here just as for a request that was sent.
    return m_hub->getScheduler().scheduleJob(jobIdOut, job, nullptr, 0, 0);
}

uint32_t ConnectionManager::sendRequest(uint32_t* jobIdOut, uint32_t userIndex, uint16_t componentId,
                                        uint16_t commandId, Tdf* request, RpcJob* job,
                                        uint32_t requestedJobId, uint32_t timeoutMs)
{
    if (m_state != kConnected || m_connection == nullptr)
        return failRequest(jobIdOut, job, requestedJobId, SDK_ERR_NOT_CONNECTED);
    // Logins and account changes carry passwords and tokens: never over a plain connection.
    if (componentId == kAuthenticationComponentId && m_secure == 0)
        return failRequest(jobIdOut, job, requestedJobId, SDK_ERR_RPC_SEND_FAILED);
    // The current number is used and then advanced, so a failed write still uses one up, while the
    // two refusals above do not.
    const uint32_t messageId = m_messageCounter;
    m_messageCounter = (m_messageCounter + 1) & kMessageCounterMask;
    if (m_connection->writeWithOverflow(userIndex, componentId, commandId, kPacketRequest, messageId,
                                        request) < 0)
        return failRequest(jobIdOut, job, requestedJobId, SDK_ERR_RPC_SEND_FAILED);
    logRpcTraffic(getComponentManager(userIndex), kRpcTrafficRequest, "req", request, messageId, componentId,
                  commandId, 0);
    if ((requestedJobId & kJobIdMask) != 0)
        job->id = requestedJobId & kJobIdMask;
    // onPacket() looks a job up by this owner and message number, so both must be set before the
    // job is scheduled.
    job->ownerToken = this;
    job->messageId = messageId;
    const uint32_t id = m_hub->getScheduler().scheduleJob(jobIdOut, job, nullptr, timeoutMs, 0);
    m_lastActivity = onlineTick();
    return id;
}

void ConnectionManager::onPacket(const uint8_t* headerBytes, const uint8_t* payload)
{
    const PacketHeader header(const_cast<uint8_t*>(headerBytes));
    const uint32_t length = header.getPayloadLength();
    switch (header.getMessageType())
    {
    case kPacketNotification:
    {
        ComponentManager* manager = getComponentManager(header.getUserIndex());
        // A user index outside the hub's user count has no manager, and the notification is
        // dropped.
        if (manager == nullptr)
            return;
        logRpcTraffic(manager, kRpcTrafficNotification, "notify", nullptr, header.getMessageId(),
                      header.getComponentId(), header.getCommandId(), 0);
        manager->onNotification(header.getComponentId(), header.getCommandId(), payload, length);
        return;
    }
    case kPacketReply:
    case kPacketErrorReply:
    {
        // Both reply kinds share this path; the error code passed to handleReply() carries the
        // outcome.
        const uint32_t error = header.getErrorCode();
        FenraJob* found = m_hub->getScheduler().takeJobForAnswer(this, header.getMessageId());
        // No waiting job matches, for instance because it was cancelled, so the reply is only
        // logged.
        if (found == nullptr)
        {
            logRpcTraffic(getComponentManager(header.getUserIndex()), kRpcTrafficReply, "dropped", nullptr,
                          header.getMessageId(), header.getComponentId(), header.getCommandId(), error);
            return;
        }
        // The cast relies on sendRequest() being where this manager's message numbers are given
        // out, and it puts them on RpcJob objects.
        RpcJob* job = static_cast<RpcJob*>(found);
        RawBuffer buffer(const_cast<uint8_t*>(payload), length);
        buffer.put(length);
        job->executing = true;
        job->handleReply(error, m_connection->getDecoder(), buffer);
        // The job was taken from the scheduler above, so it is destroyed here once the reply has
        // been handled.
        destroyJob(job);
        return;
    }
    default:
        return;
    }
}
} // namespace Fenra
