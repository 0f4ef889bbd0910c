/*
 * Defines the name table of NatType, five names numbered 0 to 4 in order.
 */
#include "online/client/messages/network_qos_data.h"

namespace Fenra
{
FENRA_TDF_ENUM_MAP_OF(NatType, {"NAT_TYPE_OPEN", 0}, {"NAT_TYPE_MODERATE", 1}, {"NAT_TYPE_STRICT_SEQUENTIAL", 2},
                      {"NAT_TYPE_STRICT", 3}, {"NAT_TYPE_UNKNOWN", 4})
} // namespace Fenra
