/*
 * Measures the latency of the configured ping sites, then the bandwidth against one of them, and
 * sends the gathered network info through user 0's user sessions component. start() issues the
 * latency requests, and the QoS callback feeds onQosEvent(), which requests bandwidth once the
 * last latency result is in and then ends in finish(). Results gather in m_info, which also takes
 * addresses and ports from UPnP polling and from extended user data. With ping sites configured,
 * sendWhenReady() holds the info back until the address is ready and the measurement has finished;
 * a login and the two setters send at once.
 */
#include "online/client/core/network_info_reporter.h"

#include <algorithm>
#include <cstring>

#include "netsdk/base/net_lib.h"
#include "netsdk/misc/qos_api.h"
#include "online/client/components/user_sessions_component.h"
#include "online/client/core/component_request.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/network_sdk_calls.h"
#include "online/client/messages/user_session_messages.h"

namespace Fenra
{
namespace
{
uint32_t SdkQosRequest(QosApiRef* ref, const char* address, uint16_t probePort, int32_t probes,
                       bool latencyOnly)
{
    return QosApiServiceRequest(ref, address, probePort, probes, latencyOnly ? 1u : 0u);
}

const QosClientCalls kSdkQosCalls = {&QosApiCreate, &QosApiControl, &SdkQosRequest, &QosApiStatus,
                                     &QosApiDestroy};
// The table through which the QoS client is reached; setQosClientCalls() swaps it, and null brings
// the SDK's own calls back.
const QosClientCalls* g_qosCalls = &kSdkQosCalls;

void ReporterQosCallback(QosApiRef*, QosEvent* event, int32_t kind, uintptr_t userData)
{
    // The user data is the reporter that opened the client, so the client must be destroyed before
    // the reporter is gone; the destructor sees to that.
    reinterpret_cast<NetworkInfoReporter*>(userData)->onQosEvent(event, kind);
}

NatType NatTypeOfFirewall(uint32_t firewallType)
{
    switch (firewallType)
    {
    case 1:
        return NAT_TYPE_OPEN;
    case 2:
        return NAT_TYPE_MODERATE;
    case 3:
        return NAT_TYPE_STRICT_SEQUENTIAL;
    case 4:
        return NAT_TYPE_STRICT;
    default:
        return NAT_TYPE_UNKNOWN;
    }
}

constexpr uint32_t kQosFailedFlags = kQosStatusTimedOut | kQosStatusFailed;
// A status of -1 turns into this value once cast to uint32_t.
constexpr uint32_t kNoUpnpPort = 0xFFFFFFFFu;

using UpdateNetworkInfoJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly>;
} // namespace

const QosClientCalls& qosClientCalls()
{
    return *g_qosCalls;
}

void setQosClientCalls(const QosClientCalls* calls)
{
    g_qosCalls = calls != nullptr ? calls : &kSdkQosCalls;
}

NetworkInfoReporter::NetworkInfoReporter(FenraHub* hub, MemoryGroup group)
    : m_hub(hub), m_group(group), m_info(group), m_config(group)
{
    m_info.getQosData().setNatType(NAT_TYPE_UNKNOWN);
    // The union has to hold its address pair before addressPair() can hand one out, so the switch
    // comes first.
    m_info.getAddress().switchActiveMember(kIpPairAddressMember);
    if (IpPairAddress* pair = addressPair())
    {
        pair->getInternalAddress().setIp(0);
        pair->getInternalAddress().setPort(0);
        pair->getExternalAddress().setIp(0);
        pair->getExternalAddress().setPort(0);
    }
    // Registers with the user manager if the hub already has one; otherwise start() or
    // onExtendedDataUpdated() tries again.
    userManager();
}

NetworkInfoReporter::~NetworkInfoReporter()
{
    // The hub takes its user manager and login managers down first; only live ones are told.
    if (m_hub != nullptr)
    {
        if (m_userManager != nullptr && m_hub->getUserManager() == m_userManager)
            m_userManager->removeListener(this);
        if (m_listeningToLogin)
            if (LoginManager* login = m_hub->getLoginManager(0))
                login->removeListener(this);
        // Drops the close that finish() may have queued, which would otherwise run on a destroyed
        // reporter.
        m_hub->getScheduler().removeJobsForProvider(this);
    }
    closeQosClient();
}

IpPairAddress* NetworkInfoReporter::addressPair()
{
    return m_info.getAddress().getIpPairAddress();
}

UserManager* NetworkInfoReporter::userManager()
{
    // The pointer is kept once found, so the reporter is added as a listener a single time.
    if (m_userManager == nullptr && m_hub != nullptr)
    {
        m_userManager = m_hub->getUserManager();
        if (m_userManager != nullptr)
            m_userManager->addListener(this);
    }
    return m_userManager;
}

uint16_t NetworkInfoReporter::gamePort() const
{
    return m_hub != nullptr ? m_hub->getGamePort() : kPeerPort;
}

void NetworkInfoReporter::refreshInternalAddress()
{
    IpPairAddress* pair = addressPair();
    if (pair == nullptr)
        return;
    const int32_t address = networkSdk().status(NetSelector("addr"), 0, nullptr, 0);
    pair->getInternalAddress().setIp(uint32_t(address));
    // A port mapped by UPnP takes precedence over the game port.
    pair->getInternalAddress().setPort(m_upnpPort != 0 ? m_upnpPort : gamePort());
}

void NetworkInfoReporter::start(const QosConfigInfo& config, const Completion& completion)
{
    userManager();
    // A close still due from an earlier measurement would end this one.
    if (m_hub != nullptr)
        m_hub->getScheduler().removeJobsForProvider(this);
    m_configHeld = Tdf::copyInto(m_config, config);
    m_measuredOnce = false;
    refreshInternalAddress();
    // The flag outlives a measurement, so a second start() does not add the reporter again.
    // Registration comes before the measureNetwork check, so a login sends the info even with
    // measuring off.
    if (!m_listeningToLogin && m_hub != nullptr)
        if (LoginManager* login = m_hub->getLoginManager(0))
        {
            login->addListener(this);
            m_listeningToLogin = true;
        }
    if (m_hub != nullptr && m_hub->getParameters().measureNetwork == 0)
        return;
    const QosPingSiteMap& sites = m_config.getPingSiteInfoByAliasMap();
    m_pending.clear();
    m_pending.reserve(sites.mapSize());
    m_bandwidthRequestId = 0;
    PingSiteLatencyMap& latencies = m_info.getPingSiteLatencyByAliasMap();
    // Starting from an empty map drops aliases of an earlier configuration. Each current site then
    // begins as unreachable, the value it keeps if no usable result arrives.
    latencies.clearMap();
    for (uint32_t i = 0; i < sites.mapSize(); ++i)
        setSiteLatency(sites.entryAt(i)->key.c_str(), kUnreachable);
    // Forgetting the mapped port lets pollUpnp() ask for it again.
    m_upnpPort = 0;
    openQosClient();
    // Kept before the requests go out: without any, the measurement finishes at once and the
    // connection must still hear of it.
    m_completion = completion;
    // pollUpnp() does nothing until this is set.
    m_started = 1;
    // False means that there are no sites or that every request was refused, so no event would
    // come to end the measurement.
    if (!sendLatencyRequests())
        finish();
}

bool NetworkInfoReporter::openQosClient()
{
    if (m_qos != nullptr)
        return true;
    const NetworkSdkCalls& sdk = networkSdk();
    // Allocations the SDK makes while creating the client are charged to the reporter's group. The
    // push needs its pop on every path, hence the pop before the null check.
    sdk.memGroupPush(m_group, uintptr_t(getMemoryGroupAllocator(m_group)));
    m_qos = qosClientCalls().create(&ReporterQosCallback, reinterpret_cast<uintptr_t>(this),
                                    m_config.getBandwidthPingSiteInfo().getPort());
    sdk.memGroupPop();
    if (m_qos == nullptr)
        return false;
    // The client is given the port of the internal address, which is why start() refreshes that
    // address before opening it.
    if (IpPairAddress* pair = addressPair())
        qosClientCalls().control(m_qos, NetSelector("lprt"), pair->getInternalAddress().getPort(), nullptr);
    return true;
}

void NetworkInfoReporter::closeQosClient()
{
    if (m_qos != nullptr)
        qosClientCalls().destroy(m_qos);
    // Clearing the pointer makes a second close harmless, as when the destructor follows a close
    // that already ran, and lets openQosClient() create a new client.
    m_qos = nullptr;
}

void NetworkInfoReporter::setSiteLatency(const char* alias, int32_t latency)
{
    // insert() serves for new and existing aliases alike; null means that no entry could be had,
    // and the latency is dropped.
    if (int32_t* value = m_info.getPingSiteLatencyByAliasMap().insert(alias))
        *value = latency;
}

int32_t NetworkInfoReporter::siteLatency(const char* alias) const
{
    const int32_t* value = m_info.getPingSiteLatencyByAliasMap().find(alias);
    // An alias without an entry counts as unreachable, so the bandwidth choice needs no separate
    // case for it.
    return value != nullptr ? *value : kUnreachable;
}

// Starts one request and returns its id, where 0 means it was refused. The caller must have an
// open client, since m_qos is not checked here.
uint32_t NetworkInfoReporter::issueRequest(const QosPingSiteInfo& site, bool latencyOnly)
{
    const QosClientCalls& qos = qosClientCalls();
    // The port is a setting of the client, not an argument of the request, so it is set anew
    // before each one.
    qos.control(m_qos, NetSelector("sprt"), site.getPort(), nullptr);
    const uint32_t id = qos.request(m_qos, site.getAddress().c_str(), gamePort(),
                                    int32_t(m_config.getNumLatencyProbes()), latencyOnly);
    // Asked after the request: a positive answer replaces the port in the internal address, while
    // zero or an error leaves it as it was.
    const int32_t clientPort = qos.status(m_qos, NetSelector("clpt"), 0, nullptr, 0);
    if (clientPort > 0)
        if (IpPairAddress* pair = addressPair())
            pair->getInternalAddress().setPort(uint16_t(clientPort));
    return id;
}

bool NetworkInfoReporter::sendLatencyRequests()
{
    const QosPingSiteMap& sites = m_config.getPingSiteInfoByAliasMap();
    if (sites.mapSize() == 0)
        return false;
    openQosClient();
    bool sent = false;
    for (uint32_t i = 0; i < sites.mapSize(); ++i)
    {
        const QosPingSiteMap::Entry* entry = sites.entryAt(i);
        const char* alias = entry->key.c_str();
        if (alias[0] == '\0')
            continue;
        if (entry->value.getAddress().c_str()[0] == '\0' || m_qos == nullptr)
        {
            setSiteLatency(alias, kUnreachable);
            continue;
        }
        const uint32_t id = issueRequest(entry->value, true);
        if (id == 0)
        {
            setSiteLatency(alias, kUnreachable);
            continue;
        }
        // The site is remembered by its index in the configured map, so the index holds only while
        // m_config stays unchanged.
        const PendingLatency pending{id, i};
        // Keeps the list ordered by request id: with 5 and 9 pending, 7 goes between them.
        m_pending.insert(std::upper_bound(m_pending.begin(), m_pending.end(), pending,
                                          [](const PendingLatency& a, const PendingLatency& b)
                                          { return a.requestId < b.requestId; }),
                         pending);
        sent = true;
    }
    m_finished = false;
    return sent;
}

void NetworkInfoReporter::onQosEvent(QosEvent* event, int32_t kind)
{
    if (event == nullptr)
        return;
    // A firewall event only updates the NAT type; it neither completes a request nor moves the
    // measurement on.
    if (kind == kQosEventFirewall)
    {
        m_info.getQosData().setNatType(NatTypeOfFirewall(event->firewallType));
        return;
    }
    if (kind != kQosEventStatus || event->info == nullptr)
        return;
    const QosInfo& info = *event->info;
    const bool failed = (info.statusFlags & kQosFailedFlags) != 0;
    // Only a request's end is a result; the flags it passes on the way are not.
    if (!failed && (info.statusFlags & kQosStatusComplete) == 0)
        return;
    // Latency results are matched by id because they may arrive in any order.
    auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                [&](const PendingLatency& p) { return p.requestId == info.requestId; });
    if (pending != m_pending.end())
    {
        const QosPingSiteMap& sites = m_config.getPingSiteInfoByAliasMap();
        const char* alias =
            pending->siteIndex < sites.mapSize() ? sites.entryAt(pending->siteIndex)->key.c_str() : "";
        // A site that answered within the millisecond has a round trip of 0; only a result
        // without answers keeps the value the site had.
        if (failed)
            setSiteLatency(alias, kUnreachable);
        else if (info.medianRoundTrip != 0 || info.answers != 0)
            setSiteLatency(alias, int32_t(info.medianRoundTrip));
        // The entry is removed only after its site index has been used, and before the emptiness
        // test that starts the next phase.
        m_pending.erase(pending);
        // The flag passed on is that of the last result alone: if the first of two sites fails and
        // the second answers, requestBandwidth() gets false.
        if (m_pending.empty() && !m_finished && m_bandwidthRequestId == 0)
            requestBandwidth(failed);
        return;
    }
    // A result of a request this measurement did not make, or made before, tells nothing.
    if (m_bandwidthRequestId == 0 || info.requestId != m_bandwidthRequestId)
        return;
    // Cleared before the result is handled, so a repeated event with the same id is ignored by the
    // check above.
    m_bandwidthRequestId = 0;
    if (m_qos != nullptr)
    {
        uint8_t external[16] = {};
        // Runs for a failed result too, so the external address can be learned even when the
        // bandwidth figure cannot.
        if (qosClientCalls().status(m_qos, NetSelector("extn"), int32_t(info.requestId), external,
                                    sizeof external) == 0)
            if (IpPairAddress* pair = addressPair())
            {
                // Bytes 4-7 hold the address and bytes 2-3 the port, high byte first: port bytes
                // 0x0E and 0x74 give 0x0E74, or 3700. A port mapped by UPnP overrides the reported
                // one.
                pair->getExternalAddress().setIp(uint32_t(external[4]) << 24 | uint32_t(external[5]) << 16 |
                                                 uint32_t(external[6]) << 8 | uint32_t(external[7]));
                pair->getExternalAddress().setPort(
                    m_upnpPort != 0 ? m_upnpPort : uint16_t(external[2] << 8 | external[3]));
            }
    }
    if (failed)
    {
        bandwidthFailed();
        return;
    }
    m_info.getQosData().setQosFigure1(info.serverRate);
    m_info.getQosData().setQosFigure2(info.bandwidth);
    finish();
}

// Picks the site for the bandwidth request by walking the latencies for the lowest one. The
// configured bandwidth site is used as it stands unless it is also among the ping sites, in which
// case the site with the lowest latency takes its place.
void NetworkInfoReporter::requestBandwidth(bool afterFailure)
{
    const QosPingSiteMap& sites = m_config.getPingSiteInfoByAliasMap();
    const QosPingSiteInfo& configured = m_config.getBandwidthPingSiteInfo();
    const QosPingSiteInfo* kept = nullptr;
    int32_t best = kLatencyWalkStart;
    bool configuredListed = false;
    for (uint32_t i = 0; i < sites.mapSize(); ++i)
    {
        const QosPingSiteMap::Entry* entry = sites.entryAt(i);
        const int32_t latency = siteLatency(entry->key.c_str());
        // After a failure ties go to the later site, otherwise to the earlier. With 40, 25 and 25,
        // all below the starting value, the strict test keeps the second site and the other the
        // third. The looser test also accepts a latency equal to the starting value.
        if (afterFailure ? latency <= best : latency < best)
        {
            best = latency;
            kept = &entry->value;
        }
        // The site counts as listed only when both port and address match; the alias plays no
        // part.
        if (entry->value.getPort() == configured.getPort() &&
            std::strcmp(entry->value.getAddress().c_str(), configured.getAddress().c_str()) == 0)
            configuredListed = true;
    }
    // kept stays null when no latency passed the test, and the configured site is used then too.
    const QosPingSiteInfo& site = configuredListed && kept != nullptr ? *kept : configured;
    const uint32_t id = m_qos != nullptr ? issueRequest(site, false) : 0;
    // Without a client or an accepted request no event will come, so the failure is handled here
    // and the completion is still called.
    if (id == 0)
    {
        bandwidthFailed();
        return;
    }
    m_bandwidthRequestId = id;
}

void NetworkInfoReporter::bandwidthFailed()
{
    m_info.getQosData().setQosFigure1(0);
    m_info.getQosData().setQosFigure2(0);
    // This also discards a NAT type that a firewall event reported earlier in the measurement.
    m_info.getQosData().setNatType(NAT_TYPE_UNKNOWN);
    finish();
}

// Ends a measurement, successful or not. The completion gets 0 either way, so a failure shows only
// in the figures, latencies and NAT type of m_info.
void NetworkInfoReporter::finish()
{
    // The QoS client is closed on the next pass: this may run inside its own callback.
    if (m_hub != nullptr && m_qos != nullptr)
        m_hub->getScheduler().scheduleDeferredCall(
            nullptr, Functor<>::bind<&NetworkInfoReporter::closeQosClient>(this), this, 0);
    // Must be set before sendWhenReady(), which holds the info back while sites are configured and
    // this is false.
    m_finished = true;
    m_measuredOnce = true;
    sendWhenReady();
    m_completion(0);
}

void NetworkInfoReporter::setAddressReady()
{
    // The address and the measurement may become ready in either order; whichever comes second
    // passes the test in sendWhenReady().
    m_addressReady = true;
    sendWhenReady();
}

void NetworkInfoReporter::sendWhenReady()
{
    // With ping sites both conditions must hold. Without them there is no latency to wait for, so
    // a ready address and a set address union are enough. Nothing records that the info was sent,
    // so each later call that passes sends it again.
    if (m_config.getPingSiteInfoByAliasMap().mapSize() > 0)
    {
        if (m_addressReady && m_finished)
            send();
        return;
    }
    if (m_addressReady && m_info.getAddress().getActiveMemberIndex() != TdfUnion::kUnset)
        send();
}

Component* NetworkInfoReporter::userSessionsProxy()
{
    ComponentManager* manager = m_hub != nullptr ? m_hub->getComponentManager(0) : nullptr;
    return manager != nullptr ? manager->getComponent(UserSessions::kComponentId) : nullptr;
}

void NetworkInfoReporter::send()
{
    // Without the component the send is dropped; m_info keeps its values for the next one.
    Component* proxy = userSessionsProxy();
    if (proxy == nullptr)
        return;
    // The callback is empty: the outcome of the update is not looked at.
    sendComponentRequest<UpdateNetworkInfoJob>(*proxy, nullptr, UserSessions::kUpdateNetworkInfo, &m_info,
                                               UpdateNetworkInfoJob::Callback(), 0, kRequestTimeoutMs,
                                               nullptr);
}

void NetworkInfoReporter::pollUpnp()
{
    // A port found once ends the polling until start() resets it.
    if (m_hub == nullptr || m_hub->getParameters().measureNetwork == 0 || m_started == 0 || m_upnpPort != 0)
        return;
    const uint32_t mapped = uint32_t(networkSdk().status(NetSelector("upnp"), 0, nullptr, 0));
    if (mapped == kNoUpnpPort || mapped == 0)
        return;
    m_upnpPort = uint16_t(mapped);
    if (IpPairAddress* pair = addressPair())
        pair->getExternalAddress().setPort(m_upnpPort);
    // The info may have gone out before the mapping was known, so it is sent again with the new
    // port if the conditions hold.
    sendWhenReady();
}

uint32_t NetworkInfoReporter::getExternalAddress()
{
    if (IpPairAddress* pair = addressPair())
    {
        // The last address and port read are kept in members, so the previous address is still
        // returned when the union holds no address pair.
        m_externalAddress = pair->getExternalAddress().getIp();
        m_externalPort = pair->getExternalAddress().getPort();
    }
    return m_externalAddress;
}

void NetworkInfoReporter::setNetworkQosData(const Util::NetworkQosData& data)
{
    Tdf::copyInto(m_info.getQosData(), data);
    // Sent directly, without waiting for the address or a running measurement.
    send();
}

void NetworkInfoReporter::setPingSiteLatencies(const PingSiteLatencyMap& latencies)
{
    PingSiteLatencyMap& kept = m_info.getPingSiteLatencyByAliasMap();
    // The given latencies replace the whole map, so a site absent from them disappears from the
    // info.
    kept.clearMap();
    for (uint32_t i = 0; i < latencies.mapSize(); ++i)
    {
        const PingSiteLatencyMap::Entry* entry = latencies.entryAt(i);
        if (int32_t* value = kept.insert(entry->key))
            *value = entry->value;
    }
    send();
}

void NetworkInfoReporter::onExtendedDataUpdated(uint64_t fenraId)
{
    UserManager* users = userManager();
    const User* user = users != nullptr ? users->lookupUserById(fenraId) : nullptr;
    const UserSessionExtendedData* data = user != nullptr ? user->getExtendedData() : nullptr;
    if (data == nullptr)
        return;
    const IpPairAddress* seen = data->getAddress().getIpPairAddress();
    IpPairAddress* pair = addressPair();
    // The address from the user's extended data only fills a gap: an external address already
    // known is kept, and an address of 0 counts as unknown on both sides.
    if (seen == nullptr || pair == nullptr || seen->getExternalAddress().getIp() == 0 ||
        pair->getExternalAddress().getIp() != 0)
        return;
    pair->getExternalAddress().setIp(seen->getExternalAddress().getIp());
    pair->getExternalAddress().setPort(seen->getExternalAddress().getPort());
    sendWhenReady();
}

void NetworkInfoReporter::onStateChanged(StateNotifier*, uint32_t, int32_t, int32_t newState, uint32_t)
{
    // Info gathered before the login reaches the service here. The user index can be ignored,
    // since the reporter listens to user 0's login manager alone.
    if (newState == FenraHub::kLoggedInState)
        send();
}
} // namespace Fenra
