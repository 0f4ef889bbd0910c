/*
 * Declares the enums and message classes that describe a client, its metrics and its
 * quality-of-service setup. Each class is written as a member list macro which FENRA_TDF_CLASS
 * takes together with the class and its full name, so a member is added or changed in one place.
 * The classes nest: QosConfigInfo holds one QosPingSiteInfo by itself and a map of them keyed by
 * string. The enum tables are reached through tdfEnumMapOf and defined in the matching source
 * file.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// Classes of the framework that several components carry: what the client says about itself,
// its metrics and the quality-of-service sites it measures.
namespace Fenra
{
// Both names of a pair are the same number, so they compare equal and a switch cannot have a case
// for each.
enum ClientType : int32_t
{
    CLIENT_TYPE_GAMEPLAY_USER = 0,
    CLIENT_TYPE_CONSOLE_USER = 0,
    CLIENT_TYPE_HTTP_USER = 1,
    CLIENT_TYPE_WEB_ACCESS_LAYER = 1,
    CLIENT_TYPE_DEDICATED_SERVER = 2,
    CLIENT_TYPE_INVALID = 3,
};
// Overloads are chosen by the enum's type alone: callers pass a throwaway value, as in
// tdfEnumMapOf(ClientType()).
const TdfEnumMap& tdfEnumMapOf(ClientType);

enum UpnpStatus : int32_t
{
    UPNP_UNKNOWN = 0,
    UPNP_ENABLED = 1,
};
const TdfEnumMap& tdfEnumMapOf(UpnpStatus);

// A row gives tag, type, name and default, and for a string its size as well. Rows stand in
// ascending tag order.
#define FENRA_CLIENT_INFO_MEMBERS(M)                                                                         \
    M(0x8B392B00u, TdfString, FrameworkVersion, "", 65)                                                      \
    M(0x8B4A6D00u, TdfString, BuildDate, "", 65)                                                             \
    M(0x8ECBB400u, TdfString, ClientName, "", 65)                                                            \
    M(0x8F3AF500u, TdfString, ClientSkuId, "", 65)                                                           \
    M(0x8F697200u, TdfString, ClientVersion, "", 65)                                                         \
    M(0x93392B00u, TdfString, NetworkSdkVersion, "", 65)                                                     \
    M(0x96ED8000u, TdfString, Environment, "", 17)                                                           \
    M(0xB2F8C000u, uint32_t, Locale, 0u)                                                                     \
    M(0xB618C000u, TdfString, MacAddress, "", 33)                                                            \
    M(0xC2C87400u, TdfString, Platform, "", 17)
class ClientInfo : public Tdf
{
    FENRA_TDF_CLASS(ClientInfo, "Fenra::ClientInfo", FENRA_CLIENT_INFO_MEMBERS)
};

#define FENRA_CLIENT_METRICS_MEMBERS(M)                                                                      \
    M(0xD6497600u, TdfString, DeviceName, "", 128) M(0xD73D2100u, UpnpStatus, UpnpStatus, UPNP_UNKNOWN)
class ClientMetrics : public Tdf
{
    FENRA_TDF_CLASS(ClientMetrics, "Fenra::ClientMetrics", FENRA_CLIENT_METRICS_MEMBERS)
};

#define FENRA_QOS_PING_SITE_INFO_MEMBERS(M)                                                                  \
    M(0xC3384000u, TdfString, Address, "", 65)                                                               \
    M(0xC33C0000u, uint16_t, Port, uint16_t(0))                                                              \
    M(0xCEE84000u, TdfString, SiteName, "", 65)
class QosPingSiteInfo : public Tdf
{
    FENRA_TDF_CLASS(QosPingSiteInfo, "Fenra::QosPingSiteInfo", FENRA_QOS_PING_SITE_INFO_MEMBERS)
};

using QosPingSiteMap = TdfPrimitiveMap<TdfString, QosPingSiteInfo>;
// Members of class type take no default. QosPingSiteMap needs its alias because the comma between
// the template arguments would split the macro argument in two.
#define FENRA_QOS_CONFIG_INFO_MEMBERS(M)                                                                     \
    M(0x8B7C3300u, QosPingSiteInfo, BandwidthPingSiteInfo)                                                   \
    M(0xB2EC0000u, uint16_t, NumLatencyProbes, uint16_t(0))                                                  \
    M(0xB34C3300u, QosPingSiteMap, PingSiteInfoByAliasMap)                                                   \
    M(0xCF6A6400u, uint32_t, ConfigValue, 0u)
class QosConfigInfo : public Tdf
{
    FENRA_TDF_CLASS(QosConfigInfo, "Fenra::QosConfigInfo", FENRA_QOS_CONFIG_INFO_MEMBERS)
};
} // namespace Fenra
