#pragma once
#include <cstdint>
#include <vector>

#include "online/client/components/client_classes.h"
#include "online/client/core/functor.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/state_notifier.h"
#include "online/client/messages/network_info.h"
#include "online/client/usermanager/user_manager.h"

struct QosApiRef;
struct QosEvent;

// The report of the client's network address and quality that the connection starts once the
// service has answered "preAuth": the internal and external address, the NAT type, the two
// bandwidth figures and the round trip to every ping site the service named, measured with the
// networking SDK's QoS client and sent to UserSessions as "updateNetworkInfo". It sends again when
// the user logs in and whenever what it reports changes.
namespace Fenra
{
class Component;
class FenraHub;

// The QoS client's calls the reporter makes: the SDK's own by default; tests hand in a scripted
// table. A request goes through the QoS server at address (its HTTP port set by "sprt") with the
// probe port given; latencyOnly asks for the round trip alone, otherwise the bandwidth test runs.
struct QosClientCalls
{
    QosApiRef* (*create)(void (*callback)(QosApiRef*, QosEvent*, int32_t, uintptr_t), uintptr_t userData,
                         int32_t servicePort);
    int32_t (*control)(QosApiRef* ref, uint32_t selector, int32_t value, const void* pointer);
    uint32_t (*request)(QosApiRef* ref, const char* address, uint16_t probePort, int32_t probes,
                        bool latencyOnly);
    int32_t (*status)(QosApiRef* ref, uint32_t selector, int32_t value, void* buffer, int32_t size);
    void (*destroy)(QosApiRef* ref);
};
const QosClientCalls& qosClientCalls();
// Null puts the SDK's own calls back.
void setQosClientCalls(const QosClientCalls* calls);

class NetworkInfoReporter : public UserManagerListener, public StateListener
{
public:
    using Completion = Functor<uint32_t>;
    // The round trip of a site that did not answer.
    static constexpr int32_t kUnreachable = kPingSiteUnreachable;
    // Where the walk for the bandwidth site starts: one above unreachable, so that an unreachable
    // site can still be taken.
    static constexpr int32_t kLatencyWalkStart = 0xFFF1000;
    static constexpr uint16_t kPeerPort = 3659;
    static constexpr uint32_t kRequestTimeoutMs = 10000;

    NetworkInfoReporter(FenraHub* hub, MemoryGroup group);
    ~NetworkInfoReporter() override;
    NetworkInfoReporter(const NetworkInfoReporter&) = delete;
    NetworkInfoReporter& operator=(const NetworkInfoReporter&) = delete;

    // Takes the service's QoS configuration and measures; completion(0) once finished.
    void start(const QosConfigInfo& config, const Completion& completion);
    // Every idle of the connection: watches for the port UPnP mapped.
    void pollUpnp();
    // Sends the latency requests again.
    void measureNetwork() { sendLatencyRequests(); }
    void setAddressReady();
    bool isAddressReady() const { return m_addressReady; }
    bool isMeasured() const { return m_measuredOnce; }
    bool isFinished() const { return m_finished; }
    bool isStarted() const { return m_started != 0; }
    // Whether the service's QoS configuration (its ping sites) has been taken.
    bool hasConfig() const { return m_configHeld; }

    const Util::NetworkQosData& getNetworkQosData() const { return m_info.getQosData(); }
    void setNetworkQosData(const Util::NetworkQosData& data);
    // The report's external IPv4 address and port, copied into the cache first.
    uint32_t getExternalAddress();
    uint16_t getExternalPort() const { return m_externalPort; }
    uint16_t getUpnpPort() const { return m_upnpPort; }
    NetworkAddress& getAddressUnion() { return m_info.getAddress(); }
    const NetworkInfo& getNetworkInfo() const { return m_info; }
    const PingSiteLatencyMap& getPingSiteLatencies() const { return m_info.getPingSiteLatencyByAliasMap(); }
    void setPingSiteLatencies(const PingSiteLatencyMap& latencies);
    const QosPingSiteMap& getPingSites() const { return m_config.getPingSiteInfoByAliasMap(); }
    // The latency requests still waiting for their result.
    size_t getPendingCount() const { return m_pending.size(); }
    uint32_t getBandwidthRequestId() const { return m_bandwidthRequestId; }

    // The user manager's news of a user: an external address the service saw is taken while
    // the report has none.
    void onExtendedDataUpdated(uint64_t fenraId) override;
    // User 0's login: the report goes out when the user is logged in.
    void onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override;

    // The QoS client's events, as its callback hands them over.
    void onQosEvent(QosEvent* event, int32_t kind);

protected:
    // Where the report goes: user 0's UserSessions proxy; tests hand in their own.
    virtual Component* userSessionsProxy();

private:
    // A latency request and the ping site it measures (its place in the site map).
    struct PendingLatency
    {
        uint32_t requestId;
        uint32_t siteIndex;
    };

    IpPairAddress* addressPair();
    UserManager* userManager();
    void refreshInternalAddress();
    // The hub's game port, the built-in one without a hub.
    uint16_t gamePort() const;
    bool openQosClient();
    void closeQosClient();
    bool sendLatencyRequests();
    void setSiteLatency(const char* alias, int32_t latency);
    int32_t siteLatency(const char* alias) const;
    uint32_t issueRequest(const QosPingSiteInfo& site, bool latencyOnly);
    void requestBandwidth(bool afterFailure);
    void bandwidthFailed();
    void finish();
    void sendWhenReady();
    void send();

    FenraHub* m_hub;
    MemoryGroup m_group;
    uint32_t m_started = 0;
    QosApiRef* m_qos = nullptr;
    NetworkInfo m_info;
    uint32_t m_externalAddress = 0;
    uint16_t m_externalPort = 0;
    uint16_t m_upnpPort = 0;
    bool m_addressReady = false;
    bool m_finished = false;
    bool m_measuredOnce = false;
    bool m_listeningToLogin = false;
    bool m_configHeld = false;
    QosConfigInfo m_config;
    std::vector<PendingLatency, GroupAllocator<PendingLatency>> m_pending;
    uint32_t m_bandwidthRequestId = 0;
    UserManager* m_userManager = nullptr;
    Completion m_completion;
};
} // namespace Fenra
