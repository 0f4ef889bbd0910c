#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/connection_manager.h"
#include "online/client/core/functor.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/network_info_reporter.h"
#include "online/client/core/state_notifier.h"
#include "online/client/messages/network_address.h"
#include "online/client/tdf/tdf_collections.h"

struct ProtoUpnpRefT;

// The client's way onto the online service: brings the network up through the networking SDK,
// asks the redirector which server to use, opens the server connection, identifies the client
// with "preAuth", keeps the connection alive with pings and takes it down again. Every local
// user's connection state follows it: 3 not connected, 6 network starting, 7 network up, 8
// connecting (or disconnecting), 9 connected and identified.
namespace Fenra
{
class Component;
class FenraHub;
class TdfString;
namespace Redirector
{
class ServerInstanceError;
class ServerInstanceInfo;
} // namespace Redirector
namespace Util
{
class PingResponse;
class PreAuthResponse;
} // namespace Util

// Told when the network report is complete.
class NetworkReportListener
{
public:
    virtual ~NetworkReportListener() = default;
    virtual void onNetworkReportComplete(uint32_t error) = 0;
};

class ConnectionApi : public StateNotifier, public Idler
{
public:
    enum ConnectionState : int32_t
    {
        kUninitialized = 1,
        kInitialized = 3,
        kNetworkInitializeTransition = 6,
        kNetworkInitialized = 7,
        kConnectTransition = 8,
        kConnected = 9,
    };
    static constexpr uint32_t kDefaultPingPeriodMs = 15000;
    static constexpr uint32_t kMinimumPingPeriodMs = 1000;
    static constexpr uint32_t kSilentConnectLimitMs = 2000;
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    static constexpr uint32_t kPeerPort = 3659;
    static constexpr uint32_t kServerVersionCapacity = 513;
    static constexpr uint32_t kParameterTextSize = 256;

    // (error, the redirector's messages) when the lookup answered with any.
    using ConnectCallback = Functor<uint32_t, const TdfCollection<TdfString>*>;
    using ConfigMap = TdfPrimitiveMap<TdfString, TdfString>;

    explicit ConnectionApi(FenraHub* hub);
    ~ConnectionApi() override;

    // From state 9 or above only the state is returned; else the network is brought up (state 6).
    int32_t connect(const ConnectCallback& callback, bool silent);
    // From state 9: state 8 now, closed and state 3 with the error on the next idle.
    void disconnect(uint32_t error);
    ComponentManager* getComponentManager(uint32_t userIndex) const;
    const char* getServerAddressText() const { return m_transport.getHost(); }
    // Seconds: the time of the last ping reply plus the whole seconds since.
    uint32_t getServerTime() const;
    bool getConfigString(const char* key, const char** value) const;
    // A decimal integer in range with nothing after it; anything else counts as absent.
    bool getConfigInt(const char* key, int32_t* value) const;
    // The value in microseconds.
    bool getConfigTimeValue(const char* key, int64_t* microseconds) const;
    const Util::NetworkQosData& getNetworkQosData() const { return m_reporter.getNetworkQosData(); }
    void setNetworkQosData(const Util::NetworkQosData& data) { m_reporter.setNetworkQosData(data); }
    uint32_t getExternalAddress() { return m_reporter.getExternalAddress(); }
    NetworkAddress& getAddressUnion() { return m_reporter.getAddressUnion(); }
    void measureNetwork() { m_reporter.measureNetwork(); }
    const PingSiteLatencyMap& getPingSiteLatencies() const { return m_reporter.getPingSiteLatencies(); }
    const QosPingSiteMap& getPingSites() const { return m_reporter.getPingSites(); }
    void setPingSiteLatencies(const PingSiteLatencyMap& latencies) { m_reporter.setPingSiteLatencies(latencies); }
    void setAddressReady() { m_reporter.setAddressReady(); }
    void resetClientMetrics() { m_metricsSent = false; }
    const char* getServerVersion() const { return m_serverVersion; }
    bool isNetworkMeasured() const;
    // The report of the client's network, with the QoS configuration the "preAuth" reply gave.
    NetworkInfoReporter& getNetworkInfoReporter() { return m_reporter; }

    void addReportListener(NetworkReportListener* listener) { m_reportListeners.add(listener); }
    void removeReportListener(NetworkReportListener* listener) { m_reportListeners.remove(listener); }

    void idle(uint32_t now, uint32_t elapsed) override;

    // The server connection.
    ConnectionManager* getConnectionManager() { return &m_transport; }
    uint32_t getPingPeriod() const { return m_pingPeriodMs; }
    // Drops the server connection: its requests fail and the state becomes 3 with the error.
    void disconnectUser(uint32_t error) { m_transport.dropConnection(error); }
    // This machine's address pair as the network report holds it: the internal address the
    // networking SDK reports and the external one the QoS service saw.
    NetworkAddress& getLocalAddress() { return m_reporter.getAddressUnion(); }
    // The attribute names the server configured for users' extended data; null before it has.
    const std::vector<TdfString*>* getExtendedDataAttributeNames() const { return m_attributeNames; }
    // The names as the server's configuration gave them (kept alive by the caller; null: none).
    void setExtendedDataAttributeNames(const std::vector<TdfString*>* names) { m_attributeNames = names; }
    uint32_t getLastActivity() const { return m_transport.getLastActivity(); }

    // The networking SDK's connect text for an environment, silent flag and extra text.
    static void formatConnectParameters(char (&text)[kParameterTextSize], uint32_t environment, bool silent,
                                        const char* extra);
    // "$aabbccddeeff" as "aa:bb:cc:dd:ee:ff"; anything else as "".
    static void formatMacAddress(const char* source, char* output, size_t size);

protected:
    // Where the connection reaches the redirector, the server and the Util proxy; tests that
    // script the service take these over.
    virtual void lookupServer(const char* serviceName);
    virtual void openTransport(const char* host, uint16_t port, bool secure);
    virtual Component* takeUtilProxy();
    // The tick of the last request that went out.
    virtual uint32_t lastSendTime() const { return m_transport.getLastActivity(); }

    void onServerInstance(uint32_t error, const char* serviceName, Redirector::ServerInstanceInfo* info,
                          Redirector::ServerInstanceError* errorInfo);
    void onTransportConnected(uint32_t error);
    void onTransportDisconnected(uint32_t error);

private:
    void setConnectionState(int32_t state, uint32_t error);
    void startServerLookup();
    void sendPreAuth();
    void onPreAuth(Util::PreAuthResponse* response, uint32_t error, uint32_t jobId);
    void sendPing(bool first);
    void onFirstPing(Util::PingResponse* response, uint32_t error, uint32_t jobId);
    void onPing(Util::PingResponse* response, uint32_t error, uint32_t jobId);
    void sendClientMetrics();
    void checkKeepAlive();
    void scheduleKeepAliveCheck(uint32_t delay);
    void scheduleDeferredDisconnect(uint32_t error);
    void deferredDisconnect(uint32_t error);
    void closeAndRemoveJobs();
    void onReportComplete(uint32_t error);

    FenraHub* m_hub;
    ConnectionManager m_transport;
    ProtoUpnpRefT* m_upnp = nullptr;
    uint32_t m_pingPeriodMs = kDefaultPingPeriodMs;
    uint32_t m_silentTimerMs = 0;
    bool m_silent = false;
    ConnectCallback m_connectCallback;
    uint32_t m_serverTime = 0;
    uint32_t m_serverTimeTick = 0;
    Component* m_util = nullptr;
    bool m_metricsSent = false;
    bool m_connectStarted = false;
    bool m_disconnectPending = false;
    uint32_t m_disconnectError = 0;
    ConfigMap m_config;
    char m_serverVersion[kServerVersionCapacity] = {};
    ListenerDispatcher m_reportListeners;
    NetworkInfoReporter m_reporter;
    const std::vector<TdfString*>* m_attributeNames = nullptr;
};

// The hub's connection in memory group 1; null when it cannot be made.
ConnectionApi* createConnectionApi(FenraHub* hub);
} // namespace Fenra
