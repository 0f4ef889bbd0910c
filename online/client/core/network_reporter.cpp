/*
 * Holds its own copies of the configuration and the network values it is given, so callers need
 * not keep theirs.
 */
#include "online/client/core/network_reporter.h"

namespace Fenra
{
NetworkReporter::NetworkReporter(MemoryGroup group) : m_config(group), m_info(group)
{
    m_info.getQosData().setNatType(NAT_TYPE_UNKNOWN);
}

void NetworkReporter::start(const QosConfigInfo& config, const Completion& completion)
{
    Tdf::copyInto(m_config, config);
    // Set before the completion runs, so a callback that asks isMeasured() already gets true.
    m_measured = true;
    completion(0);
}

void NetworkReporter::setNetworkQosData(const Util::NetworkQosData& data)
{
    Tdf::copyInto(m_info.getQosData(), data);
}

void NetworkReporter::setPingSiteLatencies(const PingSiteLatencyMap& latencies)
{
    PingSiteLatencyMap& kept = m_info.getPingSiteLatencyByAliasMap();
    kept.clearMap();
    for (uint32_t i = 0; i < latencies.mapSize(); ++i)
    {
        const PingSiteLatencyMap::Entry* entry = latencies.entryAt(i);
        // insert can give null, and that site is then left out.
        if (int32_t* value = kept.insert(entry->key))
            *value = entry->value;
    }
}
} // namespace Fenra
