/*
 * Declares the redirector's messages as lists of rows, each list handed to a macro that builds the
 * class from it, and the component that stands for the redirector in a manager. Small messages
 * come first because later ones hold them by value or in vectors: addresses go into endpoints,
 * endpoints into instances, instances into server data. ServerInstanceInfo carries the address to
 * connect to, and serverInstanceHost reduces it to text. The component itself keeps no state of
 * its own; it supplies names and ignores notifications.
 */
#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// The Redirector tells a client, before every login, which server instance to connect to: one
// command, getServerInstance, and its message classes.
namespace Fenra
{
class FenraHub;

namespace Redirector
{
// Also the low 16 bits of every code in the redirector's error table, so the two have to change
// together.
constexpr uint16_t kComponentId = 5;
constexpr uint16_t kGetServerInstance = 1;

// The values are spelled out because they travel in messages as numbers. A new one also needs its
// row in the enum map in the .cpp, which pairs each value with its name.
enum ServerAddressType : int32_t
{
    INTERNAL_IPPORT = 0,
    EXTERNAL_IPPORT = 1,
    XBOX_SERVER_ADDRESS = 2,
};
// The parameter has no name because only its type matters: it picks this overload for
// ServerAddressType among the maps of other enums.
const TdfEnumMap& tdfEnumMapOf(ServerAddressType);

// A row gives tag, type, member name and default, and a string row adds one more number. Structs,
// unions and collections have no default, so their rows stop at the name. The name forms the
// accessor: Hostname becomes getHostname, which serverInstanceHost calls, so renaming a row breaks
// its callers. In each struct list of this header the rows run in ascending tag order.
#define FENRA_REDIRECTOR_IP_ADDRESS_MEMBERS(M)                                                               \
    M(0xA2FCF400u, TdfString, Hostname, "", 257)                                                             \
    M(0xA7000000u, uint32_t, Ip, 0u)                                                                         \
    M(0xC2FCB400u, uint16_t, Port, uint16_t(0))
// An empty Hostname is what makes serverInstanceHost fall back to Ip. In a new object Hostname is
// empty and Ip and Port are 0, so an address that was never filled in takes that fallback too.
class IpAddress : public Tdf
{
    FENRA_TDF_CLASS(IpAddress, "Fenra::Redirector::IpAddress", FENRA_REDIRECTOR_IP_ADDRESS_MEMBERS)
};

// Port has the same tag and type as in IpAddress, but there is no Ip or Hostname here. An answer
// that holds this member therefore gives an empty string from serverInstanceHost.
#define FENRA_REDIRECTOR_XBOX_SERVER_ADDRESS_MEMBERS(M)                                                      \
    M(0xC2FCB400u, uint16_t, Port, uint16_t(0))                                                              \
    M(0xCE990000u, uint32_t, Number, 0u)                                                                     \
    M(0xCE9D2500u, TdfString, Name, "", 65)
class XboxServerAddress : public Tdf
{
    FENRA_TDF_CLASS(XboxServerAddress, "Fenra::Redirector::XboxServerAddress",
                    FENRA_REDIRECTOR_XBOX_SERVER_ADDRESS_MEMBERS)
};

// Both members travel under one tag.
#define FENRA_REDIRECTOR_SERVER_ADDRESS_MEMBERS(M)                                                           \
    M(0, 0xDA1B3500u, IpAddress, IpAddress) M(1, 0xDA1B3500u, XboxServerAddress, XboxServerAddress)
// Union rows start with an index, which tells the members apart where the tag cannot. The index is
// not a ServerAddressType: the Xbox member has index 1 here, while XBOX_SERVER_ADDRESS is 2. Ask
// for the member by its getter and test the pointer for null, as serverInstanceHost does with
// getIpAddress.
class ServerAddress : public TdfUnion
{
    FENRA_TDF_UNION(ServerAddress, "", FENRA_REDIRECTOR_SERVER_ADDRESS_MEMBERS)
};

// Type is a member of its own, apart from the choice made inside the Address union. It says
// internal or external, which the union cannot, since both of those kinds would use IpAddress. A
// new object starts as INTERNAL_IPPORT, so that value can also mean that nobody set it.
#define FENRA_REDIRECTOR_SERVER_ADDRESS_INFO_MEMBERS(M)                                                      \
    M(0x86493200u, ServerAddress, Address) M(0xD39C2500u, ServerAddressType, Type, INTERNAL_IPPORT)
class ServerAddressInfo : public Tdf
{
    FENRA_TDF_CLASS(ServerAddressInfo, "Fenra::Redirector::ServerAddressInfo",
                    FENRA_REDIRECTOR_SERVER_ADDRESS_INFO_MEMBERS)
};

// One endpoint can list several addresses, each with its own Type, so a reader has to choose among
// them. The list can also be empty.
#define FENRA_REDIRECTOR_SERVER_ENDPOINT_INFO_MEMBERS(M)                                                     \
    M(0x864CB300u, TdfStructVectorOf<ServerAddressInfo>, Addresses)                                          \
    M(0x8E886E00u, TdfString, Text1, "", 33)                                                                 \
    M(0x9258C000u, TdfString, Text2, "", 33)                                                                 \
    M(0x96E8C000u, TdfString, Text3, "", 33)                                                                 \
    M(0xC32BF400u, TdfString, Text4, "", 33)
class ServerEndpointInfo : public Tdf
{
    FENRA_TDF_CLASS(ServerEndpointInfo, "Fenra::Redirector::ServerEndpointInfo",
                    FENRA_REDIRECTOR_SERVER_ENDPOINT_INFO_MEMBERS)
};

// Id starts at -1, which keeps an instance without an id apart from one whose id is 0. Flag starts
// at true, unlike Secure in ServerInstanceInfo, so a new object is not all zeros. Its addresses
// sit two lists down: Endpoints, then the Addresses of each endpoint.
#define FENRA_REDIRECTOR_SERVER_INSTANCE_MEMBERS(M)                                                          \
    M(0x8F790000u, TdfString, Text, "", 257)                                                                 \
    M(0x96E93000u, TdfStructVectorOf<ServerEndpointInfo>, Endpoints)                                         \
    M(0xA6400000u, int32_t, Id, -1)                                                                          \
    M(0xB2F86400u, int32_t, Number, 0)                                                                       \
    M(0xBA1B6500u, TdfString, Name, "", 257)                                                                 \
    M(0xCF68C000u, bool, Flag, true)
class ServerInstance : public Tdf
{
    FENRA_TDF_CLASS(ServerInstance, "Fenra::Redirector::ServerInstance",
                    FENRA_REDIRECTOR_SERVER_INSTANCE_MEMBERS)
};

// Address is a number here, while NameRemapEntry uses the same tag, 0xCE9C0000, for the string
// Hostname. A tag has its meaning only within one class, so an entry of one kind cannot be read as
// the other.
#define FENRA_REDIRECTOR_ADDRESS_REMAP_ENTRY_MEMBERS(M)                                                      \
    M(0x930CB400u, uint16_t, Port1, uint16_t(0))                                                             \
    M(0xB61CEB00u, uint32_t, Number1, 0u)                                                                    \
    M(0xCE990000u, uint32_t, Number2, 0u)                                                                    \
    M(0xCE9C0000u, uint32_t, Address, 0u)                                                                    \
    M(0xCF0CB400u, uint16_t, Port2, uint16_t(0))
class AddressRemapEntry : public Tdf
{
    FENRA_TDF_CLASS(AddressRemapEntry, "Fenra::Redirector::AddressRemapEntry",
                    FENRA_REDIRECTOR_ADDRESS_REMAP_ENTRY_MEMBERS)
};

// Shares four of its five tags with AddressRemapEntry, three of them with the same type.
// serverInstanceHost applies neither kind of remap; it reports the Address of the answer as it
// stands.
#define FENRA_REDIRECTOR_NAME_REMAP_ENTRY_MEMBERS(M)                                                         \
    M(0x930CB400u, uint16_t, Port1, uint16_t(0))                                                             \
    M(0xCE990000u, uint32_t, Number, 0u)                                                                     \
    M(0xCE9C0000u, TdfString, Hostname, "", 257)                                                             \
    M(0xCE9D2500u, TdfString, Name, "", 65)                                                                  \
    M(0xCF0CB400u, uint16_t, Port2, uint16_t(0))
class NameRemapEntry : public Tdf
{
    FENRA_TDF_CLASS(NameRemapEntry, "Fenra::Redirector::NameRemapEntry",
                    FENRA_REDIRECTOR_NAME_REMAP_ENTRY_MEMBERS)
};

// Id needs the full 64 bits; the other numeric ids in this header are 32 bits wide.
#define FENRA_REDIRECTOR_XBOX_ID_MEMBERS(M)                                                                  \
    M(0x9F486700u, TdfString, Name, "", 33) M(0xE35A6400u, uint64_t, Id, uint64_t(0))
class XboxId : public Tdf
{
    FENRA_TDF_CLASS(XboxId, "Fenra::Redirector::XboxId", FENRA_REDIRECTOR_XBOX_ID_MEMBERS)
};

// Uses the same tag as ServerAddress, 0xDA1B3500, with other member types. The two do not clash
// because each union is read as part of the message that holds it. Index 0 is the raw blob and
// index 1 the structured XboxId.
#define FENRA_REDIRECTOR_PLATFORM_IDENTITY_MEMBERS(M)                                                        \
    M(0, 0xDA1B3500u, TdfBlob, Blob) M(1, 0xDA1B3500u, XboxId, XboxId)
class PlatformIdentity : public TdfUnion
{
    FENRA_TDF_UNION(PlatformIdentity, "", FENRA_REDIRECTOR_PLATFORM_IDENTITY_MEMBERS)
};

// Locale is a 32-bit number, not text like the members around it. PlatformIdentity is a union, so
// its row has no default.
#define FENRA_REDIRECTOR_SERVER_INSTANCE_REQUEST_MEMBERS(M)                                                  \
    M(0x8B392B00u, TdfString, FrameworkVersion, "", 65)                                                      \
    M(0x8B4A6D00u, TdfString, BuildDate, "", 65)                                                             \
    M(0x8ECBB400u, TdfString, ClientName, "", 65)                                                            \
    M(0x8F3AF500u, TdfString, ClientSkuId, "", 65)                                                           \
    M(0x8F697200u, TdfString, ClientVersion, "", 65)                                                         \
    M(0x93392B00u, TdfString, NetworkSdkVersion, "", 65)                                                     \
    M(0x96ED8000u, TdfString, Environment, "", 17)                                                           \
    M(0x9B0A6400u, PlatformIdentity, PlatformIdentity)                                                       \
    M(0xB2F8C000u, uint32_t, Locale, 0u)                                                                     \
    M(0xBA1B6500u, TdfString, Name, "", 65)                                                                  \
    M(0xC2C87400u, TdfString, Platform, "", 17)                                                              \
    M(0xC32BE600u, TdfString, ConnectionProfile, "", 33)
class ServerInstanceRequest : public Tdf
{
    FENRA_TDF_CLASS(ServerInstanceRequest, "Fenra::Redirector::ServerInstanceRequest",
                    FENRA_REDIRECTOR_SERVER_INSTANCE_REQUEST_MEMBERS)
};

// The answer that serverInstanceHost reads, of which it uses only Address. Secure starts at false
// and does not affect the host text, so a caller that needs it, or the port, must read it from the
// answer itself.
#define FENRA_REDIRECTOR_SERVER_INSTANCE_INFO_MEMBERS(M)                                                     \
    M(0x86493200u, ServerAddress, Address)                                                                   \
    M(0x86D87000u, TdfStructVectorOf<AddressRemapEntry>, AddressRemaps)                                      \
    M(0xB739F300u, TdfCollection<TdfString>, Messages)                                                       \
    M(0xBAD87000u, TdfStructVectorOf<NameRemapEntry>, NameRemaps)                                            \
    M(0xCE58F500u, bool, Secure, false)                                                                      \
    M(0xE24BB300u, uint32_t, Number, 0u)
class ServerInstanceInfo : public Tdf
{
    FENRA_TDF_CLASS(ServerInstanceInfo, "Fenra::Redirector::ServerInstanceInfo",
                    FENRA_REDIRECTOR_SERVER_INSTANCE_INFO_MEMBERS)
};

// Messages has the same tag and type as in ServerInstanceInfo, so texts are listed the same way in
// an answer and in an error.
#define FENRA_REDIRECTOR_SERVER_INSTANCE_ERROR_MEMBERS(M) M(0xB739F300u, TdfCollection<TdfString>, Messages)
class ServerInstanceError : public Tdf
{
    FENRA_TDF_CLASS(ServerInstanceError, "Fenra::Redirector::ServerInstanceError",
                    FENRA_REDIRECTOR_SERVER_INSTANCE_ERROR_MEMBERS)
};

// Environment, Name, Platform and ConnectionProfile repeat the tags of ServerInstanceRequest, but
// with 257 as the last number where that class has 17, 65, 17 and 33. The two lists are separate,
// so a change to one does not reach the other.
#define FENRA_REDIRECTOR_SERVER_LIST_REQUEST_MEMBERS(M)                                                      \
    M(0x8EED0000u, uint32_t, Number, 0u)                                                                     \
    M(0x96ED8000u, TdfString, Environment, "", 257)                                                          \
    M(0xBA1B6500u, TdfString, Name, "", 257)                                                                 \
    M(0xC2C87400u, TdfString, Platform, "", 257)                                                             \
    M(0xC32BE600u, TdfString, ConnectionProfile, "", 257)
class ServerListRequest : public Tdf
{
    FENRA_TDF_CLASS(ServerListRequest, "Fenra::Redirector::ServerListRequest",
                    FENRA_REDIRECTOR_SERVER_LIST_REQUEST_MEMBERS)
};

// ClientVersions is a collection under the tag that ServerInstanceRequest gives to the single
// string ClientVersion. ServerInstance appears four times: once by value as Instance and three
// times as a list, in Instances, AuxMasters and AuxSlaves.
#define FENRA_REDIRECTOR_SERVER_INFO_DATA_MEMBERS(M)                                                         \
    M(0x86D87000u, TdfStructVectorOf<AddressRemapEntry>, AddressRemaps)                                      \
    M(0x8B4A6D00u, TdfString, BuildDate, "", 257)                                                            \
    M(0x8F697200u, TdfCollection<TdfString>, ClientVersions)                                                 \
    M(0x925C2F00u, TdfString, Text1, "", 257)                                                                \
    M(0xA6ECF400u, TdfStructVectorOf<ServerInstance>, Instances)                                             \
    M(0xA7697200u, TdfCollection<TdfString>, Texts)                                                          \
    M(0xB2F8EE00u, TdfString, Text2, "", 257)                                                                \
    M(0xB73D3200u, ServerInstance, Instance)                                                                 \
    M(0xBA1B6500u, TdfString, Name, "", 65)                                                                  \
    M(0xBAD87000u, TdfStructVectorOf<NameRemapEntry>, NameRemaps)                                            \
    M(0xCF6A6400u, uint32_t, Number1, 0u)                                                                    \
    M(0xDA5CB300u, TdfString, Text3, "", 257)                                                                \
    M(0xE24BB300u, uint32_t, Number2, 0u)                                                                    \
    M(0xE2DCF400u, TdfStructVectorOf<ServerInstance>, AuxMasters)                                            \
    M(0xE33B3600u, TdfStructVectorOf<ServerInstance>, AuxSlaves)
// The one class in this header that is also registered under a number. That number belongs to this
// class and must not be reused for another.
class ServerInfoData : public Tdf
{
    FENRA_TDF_CLASS(ServerInfoData, "Fenra::Redirector::ServerInfoData",
                    FENRA_REDIRECTOR_SERVER_INFO_DATA_MEMBERS)
    FENRA_TDF_REGISTERED(ServerInfoData, 0xDBFBD5BCu)
};

// Each element is a full ServerInfoData with its own instance and remap lists, so one response
// nests four vectors deep: Servers, Instances, Endpoints, Addresses.
#define FENRA_REDIRECTOR_SERVER_LIST_RESPONSE_MEMBERS(M)                                                     \
    M(0xB29CF400u, TdfStructVectorOf<ServerInfoData>, Servers)
class ServerListResponse : public Tdf
{
    FENRA_TDF_CLASS(ServerListResponse, "Fenra::Redirector::ServerListResponse",
                    FENRA_REDIRECTOR_SERVER_LIST_RESPONSE_MEMBERS)
};

// Where the answer says to connect: the host name when it has one, else the dotted IPv4
// address; "" when the answer holds no IPv4 member.
void serverInstanceHost(const ServerInstanceInfo& answer, char* output, size_t size);
} // namespace Redirector

class RedirectorComponent final : public Component
{
public:
    // Passes on the same id that addComponent and createComponent register with, so the component
    // and its entry in the manager agree.
    explicit RedirectorComponent(ComponentManager* manager) : Component(manager, Redirector::kComponentId) {}

    // The factory for ComponentManager::addComponent; null when memory runs out.
    static Component* create(ComponentManager& manager);
    // Serves one manager, while createComponent below covers every user of the hub. Both hand over
    // create instead of a finished object.
    static void addComponent(ComponentManager& manager);
    static void createComponent(FenraHub* hub);

    const char* getComponentName() const override { return "RedirectorComponent"; }
    // Knows getServerInstance alone; any other id gives an empty string, not null, so the result
    // can be printed as it is.
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t) const override { return ""; }
    const char* getErrorName(int32_t error) const override;
    // Notifications are dropped unread, which is why getNotificationName has no names to give.
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}
};
} // namespace Fenra
