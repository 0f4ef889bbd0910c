#pragma once
#include <cstdint>

#include "online/client/components/client_classes.h"
#include "online/client/core/functor.h"
#include "online/client/messages/network_info.h"

// The report of the client's network address and quality that the connection starts once the
// service has answered "preAuth". For now it measures nothing: starting it completes at once and
// the values the game sets are only kept.
namespace Fenra
{
class NetworkReporter
{
public:
    using Completion = Functor<uint32_t>;

    explicit NetworkReporter(MemoryGroup group);

    // Keeps the sites and calls completion(0) at once.
    void start(const QosConfigInfo& config, const Completion& completion);
    // The UPnP port is not watched yet.
    void pollUpnp() {}
    void measureNetwork() {}
    void setAddressReady() { m_addressReady = true; }
    bool isAddressReady() const { return m_addressReady; }
    bool isMeasured() const { return m_measured; }

    const Util::NetworkQosData& getNetworkQosData() const { return m_info.getQosData(); }
    void setNetworkQosData(const Util::NetworkQosData& data);
    // The cached external IPv4 address and port (0 until measured).
    uint32_t getExternalAddress() const { return m_externalAddress; }
    uint16_t getExternalPort() const { return m_externalPort; }
    NetworkAddress& getAddressUnion() { return m_info.getAddress(); }
    const PingSiteLatencyMap& getPingSiteLatencies() const { return m_info.getPingSiteLatencyByAliasMap(); }
    void setPingSiteLatencies(const PingSiteLatencyMap& latencies);
    const QosPingSiteMap& getPingSites() const { return m_config.getPingSiteInfoByAliasMap(); }

private:
    QosConfigInfo m_config;
    NetworkInfo m_info;
    uint32_t m_externalAddress = 0;
    uint16_t m_externalPort = 0;
    bool m_addressReady = false;
    bool m_measured = false;
};
} // namespace Fenra
