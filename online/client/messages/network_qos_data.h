#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"

// What the client measured of its connection: the NAT type and the two bandwidth figures of the
// quality-of-service test.
namespace Fenra
{
enum NatType : int32_t
{
    NAT_TYPE_OPEN = 0,
    NAT_TYPE_MODERATE = 1,
    NAT_TYPE_STRICT_SEQUENTIAL = 2,
    NAT_TYPE_STRICT = 3,
    NAT_TYPE_UNKNOWN = 4,
};
const TdfEnumMap& tdfEnumMapOf(NatType);

namespace Util
{
// BWHR, NATT, UBPS
#define FENRA_UTIL_NETWORK_QOS_DATA_MEMBERS(M)                                                               \
    M(0x922C3300u, uint32_t, QosFigure2, 0u)                                                                 \
    M(0xBA1D3400u, NatType, NatType, NAT_TYPE_OPEN)                                                          \
    M(0xD62C3300u, uint32_t, QosFigure1, 0u)
class NetworkQosData : public Tdf
{
    FENRA_TDF_CLASS(NetworkQosData, "Fenra::Util::NetworkQosData", FENRA_UTIL_NETWORK_QOS_DATA_MEMBERS)
};
} // namespace Util
} // namespace Fenra
