/*
 * Takes a client from no network to a signed-on server connection and keeps it alive. connect
 * starts the network, idle watches it come up and starts the server lookup, and from there
 * callbacks lead on: server answer, transport connected, preAuth, first ping, and only then
 * kConnected. The handlers for the server answer and the transport check that the state is still
 * kConnectTransition, so late answers are dropped. Failures return the state to kInitialized, many
 * of them through a deferred call on the scheduler. Jobs are scheduled with this object as
 * provider so that they can be removed together.
 */
#include "online/client/core/connection_api.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "netsdk/base/net_lib.h"
#include "online/client/components/redirector_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/locale_texts.h"
#include "online/client/core/network_sdk_calls.h"
#include "online/client/core/server_locator.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/text_functions.h"
#include "online/client/tdf/time_value.h"
#include "platform/debug_output.h"

namespace Fenra
{
namespace
{
constexpr uint32_t kStatusOnline = NetSelector("+onl");
constexpr uint32_t kStatusDuplicate = NetSelector("-dup");
// One less than the name buffer, which leaves room for the terminating zero.
constexpr uint32_t kUpnpDeviceNameCapacity = 127;
constexpr uint32_t kConnectionMemoryGroup = 1;
// The build stamp the service is told in "preAuth".
constexpr const char* kPreAuthBuildDate = "Sep 20 2010";
constexpr const char* kPreAuthBuildTime = "22:04:33";
constexpr const char* kPlatformName = "Windows";
// The section asked for along with preAuth; its entries end up in m_config.
constexpr const char* kConfigSection = "FenraSDK";
constexpr const char* kPingPeriodKey = "pingPeriod";
} // namespace

// The transport and the reporter are built from the hub's parameters before the idler is
// registered, so idle finds complete members. The hub must outlive this object, because the
// destructor still calls it.
ConnectionApi::ConnectionApi(FenraHub* hub)
    : m_hub(hub),
      m_transport(hub, hub->getParameters().receiveBufferSize, hub->getParameters().maxReceivePacketSize,
                  hub->getParameters().sendBufferSize, hub->getParameters().sendOverflowSize, nullptr, nullptr),
      m_config(kDefaultMemoryGroup), m_reporter(hub, kDefaultMemoryGroup)
{
    setConnectionState(kInitialized, 0);
    hub->addIdler(this);
}

ConnectionApi::~ConnectionApi()
{
    // Removed first, so no scheduled call bound to this object can run once it is gone.
    m_hub->getScheduler().removeJobsForProvider(this);
    m_hub->removeIdler(this);
    // The handle can still be open here when sendClientMetrics never obtained a device name.
    if (m_upnp != nullptr)
        networkSdk().upnpDestroy(m_upnp);
    m_upnp = nullptr;
}

void ConnectionApi::setConnectionState(int32_t state, uint32_t error)
{
    // One state for all users: each user hears the same change, from the same old state. A
    // listener that moves the state on ends the round; its own change tells everyone.
    const int32_t old = getState();
    if (old == state)
        return;
    for (uint32_t user = 0; user < m_hub->getUserCount(); ++user)
    {
        if (user > 0)
        {
            if (getState() != state)
                return;
            // Puts the old state back without telling anyone, so that changeState sees a real
            // change for this user too. Going from kConnectTransition to kConnected with two
            // users, the second also hears that same step instead of no change.
            setStateQuietly(old);
        }
        changeState(state, user, error);
    }
}

// With environment 0, silent set and no extra text, the result is "0x4F740000 silent=true
// peerport=" followed by the port number and a space. Any other environment selects the second
// code.
void ConnectionApi::formatConnectParameters(char (&text)[kParameterTextSize], uint32_t environment, bool silent,
                                            const char* extra)
{
    for (char& c : text)
        c = 0;
    char peerPort[32];
    std::snprintf(peerPort, sizeof(peerPort), "peerport=%d", int(kPeerPort));
    // The record holds 255 characters: a longer extra text is cut there.
    const int written =
        std::snprintf(text, sizeof(text), "%s %s %s %s", environment == 0 ? "0x4F740000" : "0x4F740004",
                      silent ? "silent=true" : "silent=false", peerPort, extra != nullptr ? extra : "");
    if (written < 0)
        text[0] = 0;
}

// Turns "$001122aabbcc" into "00:11:22:aa:bb:cc". The input must be a dollar sign and exactly 12
// lower-case hex digits; otherwise the output is an empty text. The full form needs 18 characters
// with its terminator, and a smaller buffer cuts it.
void ConnectionApi::formatMacAddress(const char* source, char* output, size_t size)
{
    if (output == nullptr || size == 0)
        return;
    output[0] = 0;
    if (source == nullptr || source[0] != '$')
        return;
    const char* digits = source + 1;
    for (int i = 0; i < 12; ++i)
    {
        const char c = digits[i];
        // The terminating zero fails this test too, so a short text ends the loop before anything
        // behind it is read.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return;
    }
    if (digits[12] != 0)
        return;
    std::snprintf(output, size, "%.2s:%.2s:%.2s:%.2s:%.2s:%.2s", digits, digits + 2, digits + 4, digits + 6,
                  digits + 8, digits + 10);
}

// Only starts the work and returns the state reached so far; idle carries it on. When already
// connected, it leaves the earlier callback and silent setting untouched.
int32_t ConnectionApi::connect(const ConnectCallback& callback, bool silent)
{
    if (getState() >= kConnected)
        return getState();
    m_util = takeUtilProxy();
    m_silent = silent;
    m_connectCallback = callback;
    setConnectionState(kNetworkInitializeTransition, 0);
    const NetworkSdkCalls& sdk = networkSdk();
    // The network may be up already. The state then stays at kNetworkInitializeTransition, and the
    // next idle sees the online status and goes on to the lookup.
    if (uint32_t(sdk.status(NetSelector("conn"), 0, nullptr, 0)) == kStatusOnline)
        return getState();
    // An attempt made earlier is ended before the network is started again.
    if (m_connectStarted)
        sdk.disconnect();
    m_connectStarted = true;
    char text[kParameterTextSize];
    const FenraHub::InitParameters& parameters = m_hub->getParameters();
    formatConnectParameters(text, parameters.environment, silent, parameters.connectionText);
    sdk.connect(text);
    return getState();
}

// Leaves kConnected at once but only notes the close; the next idle closes the transport and
// reports the error. Below kConnected the call does nothing, so it does not cancel a connection
// still being made.
void ConnectionApi::disconnect(uint32_t error)
{
    if (getState() < kConnected)
        return;
    setConnectionState(kConnectTransition, 0);
    m_disconnectPending = true;
    m_disconnectError = error;
}

void ConnectionApi::idle(uint32_t now, uint32_t elapsed)
{
    (void)now;
    if (m_disconnectPending)
    {
        m_disconnectPending = false;
        m_transport.closeConnection();
        setConnectionState(kInitialized, m_disconnectError);
    }
    const NetworkSdkCalls& sdk = networkSdk();
    sdk.idle();
    // Read once and used by both blocks below, while the state is read afresh, because the first
    // block may have changed it.
    const uint32_t status = uint32_t(sdk.status(NetSelector("conn"), 0, nullptr, 0));
    if (getState() == kNetworkInitializeTransition)
    {
        if (status == kStatusOnline)
        {
            m_silentTimerMs = 0;
            setConnectionState(kNetworkInitialized, 0);
            startServerLookup();
        }
        else if (m_silent)
        {
            // Only a silent connect runs against this limit; one that is not silent waits here
            // until the status turns online or reports a failure.
            m_silentTimerMs += elapsed;
            if (m_silentTimerMs >= kSilentConnectLimitMs)
            {
                setConnectionState(kInitialized, SDK_ERR_CONN_FAILED);
                m_silentTimerMs = 0;
            }
        }
    }
    // The first character of a status sits in its top byte, so this catches "-dup" and every other
    // code that starts with a minus, but not "+onl".
    if ((status >> 24) == uint32_t('-'))
    {
        const int32_t state = getState();
        // From kNetworkInitialized on, a lookup, a transport or jobs may exist, so the deferred
        // disconnect cleans them up. Before that, resetting the state is enough. A duplicate login
        // is named as such in either phase; other losses count as a disconnect when connected and
        // as a failed connect otherwise.
        if (state >= kNetworkInitialized)
            scheduleDeferredDisconnect(status == kStatusDuplicate ? uint32_t(ERR_DUPLICATE_LOGIN)
                                       : state >= kConnected      ? uint32_t(ERR_DISCONNECTED)
                                                                  : uint32_t(SDK_ERR_CONN_FAILED));
        else if (state != kInitialized)
            setConnectionState(kInitialized, SDK_ERR_CONN_FAILED);
    }
    m_reporter.pollUpnp();
}

void ConnectionApi::startServerLookup()
{
    if (getState() >= kConnectTransition)
        return;
    // Must come before the lookup: onServerInstance ignores answers in any other state, and
    // without a locator it is called from within lookupServer.
    setConnectionState(kConnectTransition, 0);
    lookupServer(m_hub->getParameters().serviceName);
}

void ConnectionApi::lookupServer(const char* serviceName)
{
    ServerLocator* locator = m_hub->getServerLocator();
    if (locator == nullptr)
    {
        // Feeds the failure to the normal answer handler, so it is logged and ends the attempt
        // like a refused lookup.
        onServerInstance(SDK_ERR_NOT_CONNECTED, serviceName, nullptr, nullptr);
        return;
    }
    locator->lookupServer(nullptr, serviceName, ServerLocator::Callback::bind<&ConnectionApi::onServerInstance>(this));
}

void ConnectionApi::openTransport(const char* host, uint16_t port, bool secure)
{
    m_transport.connect(host, port, secure, Functor<uint32_t>::bind<&ConnectionApi::onTransportConnected>(this),
                        Functor<uint32_t>::bind<&ConnectionApi::onTransportDisconnected>(this));
}

// The proxy of user 0 serves the connection's own requests. The result can be null, which
// sendPreAuth and sendPing check.
Component* ConnectionApi::takeUtilProxy()
{
    ComponentManager* manager = m_transport.getComponentManager(0);
    return manager != nullptr ? manager->getComponent(Util::kComponentId) : nullptr;
}

// Passes on the server's messages first, then checks the answer step by step: no error, an IP
// address, a secure server or permission for a plain one. The first check to fail sets the error
// and the reason for the log line, and the attempt ends; otherwise the transport is opened.
void ConnectionApi::onServerInstance(uint32_t error, const char* serviceName, Redirector::ServerInstanceInfo* info,
                                     Redirector::ServerInstanceError* errorInfo)
{
    (void)serviceName;
    // A connection that failed meanwhile, or was started again, is not this answer's.
    if (getState() != kConnectTransition)
        return;
    const TdfCollection<TdfString>* messages = nullptr;
    if (error == 0 && info != nullptr)
        messages = &info->getMessages();
    else if (error != 0 && errorInfo != nullptr)
        messages = &errorInfo->getMessages();
    // Messages are delivered for good and bad answers alike, and with no messages the callback is
    // not called here.
    if (messages != nullptr && messages->vectorSize() > 0)
        m_connectCallback(error, messages);
    char host[ConnectionManager::kHostCapacity] = "";
    const Redirector::IpAddress* address = nullptr;
    const char* why = "the redirector refused the lookup or did not answer";
    if (error == 0)
    {
        // Only an IP address member names a server the client can reach.
        address = info != nullptr ? info->getAddress().getIpAddress() : nullptr;
        if (address == nullptr)
        {
            error = ERR_SYSTEM;
            why = "its answer names no server address";
        }
    }
    // info cannot be null here: with no error left, the block above has found an address in it.
    if (error == 0 && !info->getSecure())
    {
        // The login that follows carries the password: a plain server is only for developers.
        const FenraHub::InitParameters& parameters = m_hub->getParameters();
        // A plain server passes only when the environment is 0 and allowPlainServer is set; either
        // one alone is not enough.
        if (parameters.environment != 0 || parameters.allowPlainServer == 0)
        {
            error = ERR_SYSTEM;
            why = "its answer names a server without TLS";
        }
    }
    if (error != 0)
    {
        char line[160];
        std::snprintf(line, sizeof line, "Fenra: sign-in stops at the server lookup: %s (error 0x%08X)\n", why,
                      unsigned(error));
        platform::DebugOutput(line);
        closeAndRemoveJobs();
        setConnectionState(kInitialized, error);
        return;
    }
    Redirector::serverInstanceHost(*info, host, sizeof(host));
    openTransport(host, address->getPort(), info->getSecure());
}

// An open transport does not yet count as connected: the state stays at kConnectTransition until
// preAuth and the first ping have been answered.
void ConnectionApi::onTransportConnected(uint32_t error)
{
    if (getState() != kConnectTransition)
        return;
    if (error != 0)
    {
        setConnectionState(kInitialized, error);
        return;
    }
    sendPreAuth();
}

// Needs no check of the state, since setConnectionState does nothing when it is already
// kInitialized.
void ConnectionApi::onTransportDisconnected(uint32_t error)
{
    setConnectionState(kInitialized, error);
}

void ConnectionApi::sendPreAuth()
{
    const FenraHub::InitParameters& parameters = m_hub->getParameters();
    Util::PreAuthRequest request(kTemporaryMemoryGroup);
    ClientInfo& info = request.getClientInfo();
    info.setEnvironment(environmentShortName(parameters.environment));
    info.setPlatform(kPlatformName);
    info.setClientName(parameters.clientName);
    info.setClientVersion(parameters.clientVersion);
    info.setClientSkuId(parameters.clientSkuId);
    info.setLocale(parameters.locale);
    info.setFrameworkVersion(sdkVersionText());
    char text[64];
    std::snprintf(text, sizeof(text), "%s %s", kPreAuthBuildDate, kPreAuthBuildTime);
    info.setBuildDate(text);
    networkSdkVersionText(text, sizeof(text));
    info.setNetworkSdkVersion(text);
    // An address in an unexpected form leaves the text empty, and the empty text is what gets
    // sent.
    formatMacAddress(networkSdk().macAddress(), text, sizeof(text));
    info.setMacAddress(text);
    Util::ClientData& data = request.getClientData();
    data.setLocale(parameters.locale);
    data.setClientType(ClientType(parameters.clientType));
    data.setFlag(parameters.clientDataFlag != 0);
    request.getFetchClientConfig().setConfigSection(kConfigSection);
    UtilComponent* util = static_cast<UtilComponent*>(m_util);
    // Without a proxy no answer would ever arrive, so the attempt is ended here instead of staying
    // in kConnectTransition.
    if (util == nullptr)
    {
        scheduleDeferredDisconnect(SDK_ERR_NOT_CONNECTED);
        return;
    }
    util->preAuth(nullptr, &request, Util::PreAuthJob::Callback::bind<&ConnectionApi::onPreAuth>(this), 0,
                  kRequestTimeoutMs);
}

// Takes over the server's configuration, version and ping period, then sends the first ping. Any
// error, or a missing response, ends the attempt.
void ConnectionApi::onPreAuth(Util::PreAuthResponse* response, uint32_t error, uint32_t jobId)
{
    (void)jobId;
    if (error != 0 || response == nullptr)
    {
        scheduleDeferredDisconnect(error != 0 ? error : ERR_SYSTEM);
        return;
    }
    const ConfigMap& received = response->getConfig().getConfig();
    // Emptied first, so that keys from an earlier connection do not survive when the new answer
    // lacks them.
    m_config.clearMap();
    for (uint32_t i = 0; i < received.mapSize(); ++i)
    {
        const ConfigMap::Entry* entry = received.entryAt(i);
        if (TdfString* value = m_config.insert(entry->key))
            value->set(entry->value.c_str());
    }
    FenraStringCopy(m_serverVersion, sizeof(m_serverVersion), response->getServerVersion().c_str());
    int64_t microseconds = 0;
    // The default stands unless the server's value is usable. An interval of 30 seconds arrives as
    // 30000000 microseconds and becomes 30000 ms. Values under the minimum, negative ones
    // included, are ignored, and the upper bound keeps the cast to 32 bits from cutting the
    // number.
    m_pingPeriodMs = kDefaultPingPeriodMs;
    if (getConfigTimeValue(kPingPeriodKey, &microseconds))
    {
        const int64_t milliseconds = microseconds / 1000;
        if (milliseconds >= int64_t(kMinimumPingPeriodMs) && milliseconds <= int64_t(UINT32_MAX))
            m_pingPeriodMs = uint32_t(milliseconds);
    }
    // The connection waits for this ping only; the network report started next finishes on its
    // own.
    sendPing(true);
    m_reporter.start(response->getQosSettings(),
                     NetworkInfoReporter::Completion::bind<&ConnectionApi::onReportComplete>(this));
}

// Passes the result to the listeners and leaves the connection state alone, so a failed
// measurement does not end the connection.
void ConnectionApi::onReportComplete(uint32_t error)
{
    m_reportListeners.dispatch<NetworkReportListener>(
        [&](NetworkReportListener* listener) { listener->onNetworkReportComplete(error); });
}

void ConnectionApi::sendPing(bool first)
{
    UtilComponent* util = static_cast<UtilComponent*>(m_util);
    if (util == nullptr)
        return;
    // Tried again before each ping until a device name was found and the metrics went out.
    if (!m_metricsSent)
        sendClientMetrics();
    util->ping(nullptr,
               first ? Util::PingJob::Callback::bind<&ConnectionApi::onFirstPing>(this)
                     : Util::PingJob::Callback::bind<&ConnectionApi::onPing>(this),
               0, kRequestTimeoutMs);
}

void ConnectionApi::onFirstPing(Util::PingResponse* response, uint32_t error, uint32_t jobId)
{
    (void)jobId;
    if (error != 0 || response == nullptr)
    {
        scheduleDeferredDisconnect(SDK_ERR_SERVER_DISCONNECT);
        return;
    }
    // The clock and the keep-alive check are set up before the state changes, so a listener that
    // hears kConnected can already use getServerTime.
    m_serverTime = response->getServerTime();
    m_serverTimeTick = onlineTick();
    scheduleKeepAliveCheck(m_pingPeriodMs);
    setConnectionState(kConnected, 0);
}

// A good answer sets the server clock anew, which removes drift gathered since the last ping. A
// failed one ends the connection.
void ConnectionApi::onPing(Util::PingResponse* response, uint32_t error, uint32_t jobId)
{
    (void)jobId;
    if (error != 0 || response == nullptr)
    {
        scheduleDeferredDisconnect(SDK_ERR_SERVER_DISCONNECT);
        return;
    }
    m_serverTime = response->getServerTime();
    m_serverTimeTick = onlineTick();
}

// Sends the name of the UPnP device once. While the name is still empty, the handle stays open and
// the next ping tries again; after sending, it is destroyed and m_metricsSent stops further
// attempts. The caller must have checked m_util, which is used here without a test.
void ConnectionApi::sendClientMetrics()
{
    const NetworkSdkCalls& sdk = networkSdk();
    if (m_upnp == nullptr)
    {
        // The push and pop must stay paired around the create call, so that the group applies to
        // this call alone.
        sdk.memGroupPush(kConnectionMemoryGroup, uintptr_t(getMemoryGroupAllocator(kDefaultMemoryGroup)));
        m_upnp = sdk.upnpCreate();
        sdk.memGroupPop();
    }
    char name[kUpnpDeviceNameCapacity + 1] = "";
    if (m_upnp != nullptr)
        sdk.upnpStatus(m_upnp, NetSelector("dnam"), name, int32_t(kUpnpDeviceNameCapacity));
    name[kUpnpDeviceNameCapacity] = 0;
    if (name[0] == 0)
        return;
    ClientMetrics metrics(kTemporaryMemoryGroup);
    metrics.setUpnpStatus(UPNP_ENABLED);
    metrics.setDeviceName(name);
    static_cast<UtilComponent*>(m_util)->setClientMetrics(nullptr, &metrics, Util::SetClientMetricsJob::Callback(),
                                                          0, kRequestTimeoutMs);
    sdk.upnpDestroy(m_upnp);
    m_upnp = nullptr;
    m_metricsSent = true;
}

// Passing this object as provider lets removeJobsForProvider cancel the pending check along with
// the other jobs.
void ConnectionApi::scheduleKeepAliveCheck(uint32_t delay)
{
    m_hub->getScheduler().scheduleDeferredCall(nullptr, Functor<>::bind<&ConnectionApi::checkKeepAlive>(this), this,
                                               delay);
}

void ConnectionApi::checkKeepAlive()
{
    // Returning without scheduling again ends the chain of checks; the next successful first ping
    // starts a new one.
    if (getState() < kConnectTransition)
        return;
    // Measures from the last send, so other traffic puts the ping off. With a period of 30000 ms
    // and a send 12000 ms ago, the next check comes in 18000 ms. The unsigned subtraction stays
    // right when the tick count wraps between the two readings.
    const uint32_t idleMs = onlineTick() - lastSendTime();
    if (idleMs > m_pingPeriodMs)
    {
        sendPing(false);
        scheduleKeepAliveCheck(m_pingPeriodMs);
    }
    else
        scheduleKeepAliveCheck(m_pingPeriodMs - idleMs);
}

// Runs the disconnect from the scheduler with no delay, so the transport is not closed in the
// middle of the callback that found the error.
void ConnectionApi::scheduleDeferredDisconnect(uint32_t error)
{
    m_hub->getScheduler().scheduleDeferredCall(
        nullptr, Functor<uint32_t>::bind<&ConnectionApi::deferredDisconnect>(this), this, 0, error);
}

void ConnectionApi::deferredDisconnect(uint32_t error)
{
    // Done before the state change: a listener may start a new connect when it hears of it, and
    // cleaning up afterwards would remove that attempt's jobs.
    closeAndRemoveJobs();
    setConnectionState(kInitialized, error);
}

void ConnectionApi::closeAndRemoveJobs()
{
    m_transport.closeConnection();
    m_hub->getScheduler().removeJobsForProvider(this);
}

ComponentManager* ConnectionApi::getComponentManager(uint32_t userIndex) const
{
    return userIndex < m_hub->getUserCount() ? m_transport.getComponentManager(userIndex) : nullptr;
}

// Server time counts in seconds, ticks in milliseconds. With 1000 stored and 2500 ms gone by, the
// result is 1002; the part of a second is dropped.
uint32_t ConnectionApi::getServerTime() const
{
    return m_serverTime + (onlineTick() - m_serverTimeTick) / 1000;
}

// The text belongs to m_config, so the pointer must not be kept past the next preAuth answer,
// which clears the map. value may be null to ask only whether the key exists.
bool ConnectionApi::getConfigString(const char* key, const char** value) const
{
    const TdfString* found = key != nullptr ? m_config.find(key) : nullptr;
    if (found == nullptr)
        return false;
    if (value != nullptr)
        *value = found->c_str();
    return true;
}

// Accepts a whole decimal number only: "42" gives 42, while "42x", "0x10" and an empty text fail.
// On failure value is left as it was.
bool ConnectionApi::getConfigInt(const char* key, int32_t* value) const
{
    const char* text = nullptr;
    if (!getConfigString(key, &text) || text[0] == 0)
        return false;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // The range check matters where long has 64 bits: there 3000000000 parses without an error but
    // does not fit the result.
    if (errno != 0 || end == text || *end != 0 || number < INT32_MIN || number > INT32_MAX)
        return false;
    if (value != nullptr)
        *value = int32_t(number);
    return true;
}

// Fails for a missing key as well as for a text that is no interval, and then leaves microseconds
// untouched, so callers can set a default first.
bool ConnectionApi::getConfigTimeValue(const char* key, int64_t* microseconds) const
{
    const char* text = nullptr;
    if (!getConfigString(key, &text))
        return false;
    TimeValue interval;
    if (!interval.parseInterval(text))
        return false;
    if (microseconds != nullptr)
        *microseconds = interval.getMicroSeconds();
    return true;
}

// With measuring switched off this is true from the start, so nobody waits for a report.
bool ConnectionApi::isNetworkMeasured() const
{
    return m_reporter.isMeasured() || m_hub->getParameters().measureNetwork == 0;
}

ConnectionApi* createConnectionApi(FenraHub* hub)
{
    return newInDefaultGroup<ConnectionApi>(hub);
}
} // namespace Fenra
