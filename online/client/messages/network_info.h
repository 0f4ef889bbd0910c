#pragma once
#include <cstdint>

#include "online/client/messages/network_address.h"
#include "online/client/messages/network_qos_data.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// What the client tells the service of its network (its address, the round trip to each ping
// site and the NAT and bandwidth figures), and the names of the platforms, presence modes and
// outside account systems the other messages carry.
namespace Fenra
{
// Platform names as the service spells them, lower case included.
enum class ClientPlatformType : int32_t
{
    INVALID = 0,
    xbl2 = 1,
    ps3 = 2,
    wii = 3,
    pc = 4,
    common = 5,
};
const TdfEnumMap& tdfEnumMapOf(ClientPlatformType);

enum PresenceMode : int32_t
{
    PRESENCE_MODE_NONE = 0,
    PRESENCE_MODE_STANDARD = 1,
    PRESENCE_MODE_PRIVATE = 2,
};
const TdfEnumMap& tdfEnumMapOf(PresenceMode);

enum class ExternalSystemType : int32_t
{
    NONE = 0,
    XBOX = 1,
    PS3 = 2,
    WII = 32,
    MOBILE = 33,
    LEGACYPROFILEID = 34,
    VERIZON = 35,
    FACEBOOK = 36,
    FACEBOOK_OTCOM = 37,
    BEBO = 38,
    FRIENDSTER = 39,
};
const TdfEnumMap& tdfEnumMapOf(ExternalSystemType);

// Round trip per ping-site alias in milliseconds.
using PingSiteLatencyMap = TdfPrimitiveMap<TdfString, int32_t>;
// The latency of a site that did not answer.
constexpr int32_t kPingSiteUnreachable = 0xFFF0FFF;

// ADDR, NLMP, NQOS
#define FENRA_NETWORK_INFO_MEMBERS(M)                                                                        \
    M(0x86493200u, NetworkAddress, Address)                                                                  \
    M(0xBACB7000u, PingSiteLatencyMap, PingSiteLatencyByAliasMap)                                            \
    M(0xBB1BF300u, Util::NetworkQosData, QosData)
class NetworkInfo : public Tdf
{
    FENRA_TDF_CLASS(NetworkInfo, "Fenra::NetworkInfo", FENRA_NETWORK_INFO_MEMBERS)
};

#define FENRA_UPDATE_PING_SITE_LATENCY_REQUEST_MEMBERS(M)                                                    \
    M(0xBACB7000u, PingSiteLatencyMap, PingSiteLatencyByAliasMap)
class UpdatePingSiteLatencyRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdatePingSiteLatencyRequest, "Fenra::UpdatePingSiteLatencyRequest",
                    FENRA_UPDATE_PING_SITE_LATENCY_REQUEST_MEMBERS)
};
} // namespace Fenra
