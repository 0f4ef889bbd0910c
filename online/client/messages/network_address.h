#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"

// A client's network address as the online messages carry it: a union of the five address
// shapes, of which this client fills only the IP pair; the others are carried and copied as
// the server sends them. None of these classes is registered by id.
namespace Fenra
{
// XDAT, XBID
#define FENRA_XBOX_CLIENT_ADDRESS_MEMBERS(M)                                                                 \
    M(0xE2493200u, TdfBlob, AddressData) M(0xE35A6400u, uint64_t, ClientId, uint64_t(0))
class XboxClientAddress : public Tdf
{
    FENRA_TDF_CLASS(XboxClientAddress, "Fenra::XboxClientAddress", FENRA_XBOX_CLIENT_ADDRESS_MEMBERS)
};

// PORT, SITE, SVID
#define FENRA_XBOX_SERVER_ADDRESS_MEMBERS(M)                                                                 \
    M(0xC2FCB400u, uint16_t, Port, uint16_t(0))                                                              \
    M(0xCE9D2500u, TdfString, ServerName, "", 0x41)                                                          \
    M(0xCF6A6400u, uint32_t, ServerId, 0u)
class XboxServerAddress : public Tdf
{
    FENRA_TDF_CLASS(XboxServerAddress, "Fenra::XboxServerAddress", FENRA_XBOX_SERVER_ADDRESS_MEMBERS)
};

// IP, PORT
#define FENRA_IP_ADDRESS_MEMBERS(M)                                                                          \
    M(0xA7000000u, uint32_t, Ip, 0u) M(0xC2FCB400u, uint16_t, Port, uint16_t(0))
class IpAddress : public Tdf
{
    FENRA_TDF_CLASS(IpAddress, "Fenra::IpAddress", FENRA_IP_ADDRESS_MEMBERS)
};

// EXIP before INIP: the external address is visited first.
#define FENRA_IP_PAIR_ADDRESS_MEMBERS(M)                                                                     \
    M(0x978A7000u, IpAddress, ExternalAddress) M(0xA6EA7000u, IpAddress, InternalAddress)
class IpPairAddress : public Tdf
{
    FENRA_TDF_CLASS(IpPairAddress, "Fenra::IpPairAddress", FENRA_IP_PAIR_ADDRESS_MEMBERS)
};

// NAME, PORT
#define FENRA_HOST_NAME_ADDRESS_MEMBERS(M)                                                                   \
    M(0xBA1B6500u, TdfString, HostName, "", 0x101) M(0xC2FCB400u, uint16_t, Port, uint16_t(0))
class HostNameAddress : public Tdf
{
    FENRA_TDF_CLASS(HostNameAddress, "Fenra::HostNameAddress", FENRA_HOST_NAME_ADDRESS_MEMBERS)
};

// Every shape travels under the one member tag VALU.
constexpr uint32_t kNetworkAddressMemberTag = 0xDA1B3500u;
enum NetworkAddressMember : uint32_t
{
    kXboxClientAddressMember = 0,
    kXboxServerAddressMember = 1,
    kIpPairAddressMember = 2,
    kIpAddressMember = 3,
    kHostNameAddressMember = 4,
};
#define FENRA_NETWORK_ADDRESS_MEMBERS(M)                                                                     \
    M(0, 0xDA1B3500u, XboxClientAddress, XboxClientAddress)                                                  \
    M(1, 0xDA1B3500u, XboxServerAddress, XboxServerAddress)                                                  \
    M(2, 0xDA1B3500u, IpPairAddress, IpPairAddress)                                                          \
    M(3, 0xDA1B3500u, IpAddress, IpAddress)                                                                  \
    M(4, 0xDA1B3500u, HostNameAddress, HostNameAddress)
class NetworkAddress : public TdfUnion
{
    FENRA_TDF_UNION(NetworkAddress, "Fenra::NetworkAddress", FENRA_NETWORK_ADDRESS_MEMBERS)
};
} // namespace Fenra
