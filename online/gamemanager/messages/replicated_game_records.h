#pragma once
#include <cstdint>

#include "online/client/messages/network_address.h"
#include "online/client/messages/network_qos_data.h"
#include "online/client/messages/network_topology.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/gamemanager/messages/gamemanager_enums.h"

// The service's records of a game and of its players, and the flag word of a game's settings.
// Every GameManager message class is written from one member table, M(tag, Type, Name,
// default...) in ascending tag order, with FENRA_GM_CLASS.
namespace Fenra::GameManager
{
// A game as an object id's type.
constexpr FenraObjectType kGameObjectType{4, 1};

// A GameManager message class: its names, members and a copy into another instance.
#define FENRA_GM_CLASS_STARTING(Class, MEMBERS, INIT)                                                           \
    FENRA_TDF_CLASS_STARTING(Class, "Fenra::GameManager::" #Class, MEMBERS, INIT)                                \
    /* Copies every member into destination with the copy walk; false when its texts could not   */            \
    /* be allocated.                                                                              */            \
    bool copyInto(Class& destination) const                                                                      \
    {                                                                                                            \
        return ::Fenra::Tdf::copyInto(destination, *this);                                                       \
    }
#define FENRA_GM_CLASS(Class, MEMBERS) FENRA_GM_CLASS_STARTING(Class, MEMBERS, )

// set<Flag>(on) and test<Flag>() of one bit of a flag word.
#define FENRA_GM_FLAG(Flag, mask)                                                                                \
    static constexpr uint32_t k##Flag = mask;                                                                    \
    void set##Flag(bool on)                                                                                      \
    {                                                                                                            \
        setBits(on ? (getBits() | mask) : (getBits() & ~uint32_t(mask)));                                       \
    }                                                                                                            \
    bool test##Flag() const                                                                                      \
    {                                                                                                            \
        return (getBits() & mask) != 0;                                                                          \
    }

// The game's settings. The client reads the four named bits; the others belong to the service
// and pass through unchanged.
class GameSettings : public TdfBitfield
{
public:
    FENRA_GM_FLAG(HostMigration, 0x10u)
    // Read by the network mesh layer through the game.
    FENRA_GM_FLAG(MeshSetting20, 0x20u)
    FENRA_GM_FLAG(MeshSetting100, 0x100u)
    // The game carries a persisted game id and its secret.
    FENRA_GM_FLAG(PersistedGameId, 0x400u)
};

using Int64List = TdfCollection<int64_t>;
using UInt16List = TdfCollection<uint16_t>;
using UInt32List = TdfCollection<uint32_t>;
using TextList = TdfCollection<TdfString>;
using NetworkAddressList = TdfStructVectorOf<NetworkAddress>;

// The topology host or the platform host of a game.
#define FENRA_GM_HOST_INFO_MEMBERS(M) M(0xA30A6400u, int64_t, PlayerId, int64_t(0)) M(0xA33B3400u, uint8_t, SlotId, uint8_t(0))
class HostInfo : public Tdf
{
    FENRA_GM_CLASS(HostInfo, FENRA_GM_HOST_INFO_MEMBERS)
};

// One team of a game.
#define FENRA_GM_TEAM_CAPACITY_MEMBERS(M)                                                                        \
    M(0xD2387000u, uint16_t, TeamCapacity, uint16_t(0))                                                          \
    M(0xD2990000u, uint16_t, TeamId, uint16_t(0))                                                                \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0))
class TeamCapacity : public Tdf
{
    FENRA_GM_CLASS(TeamCapacity, FENRA_GM_TEAM_CAPACITY_MEMBERS)
};
using TeamCapacityList = TdfStructVectorOf<TeamCapacity>;

#define FENRA_GM_REPLICATED_GAME_DATA_MEMBERS(M)                                                                 \
    M(0x864B6E00u, Int64List, AdminPlayerList)                                                                   \
    M(0x874D3200u, TdfStringMap, GameAttribs)                                                                    \
    M(0x8E1C0000u, UInt16List, SlotCapacities)                                                                   \
    M(0x8F2A7400u, TdfStringMap, EntryCriteria)                                                                  \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0x9EE86D00u, TdfString, GameName, "", 33)                                                                  \
    M(0x9F0DA800u, uint64_t, Value1, uint64_t(0))                                                                \
    M(0x9F397400u, GameSettings, GameSettings)                                                                   \
    M(0x9F3A6400u, uint64_t, GameReportingId, uint64_t(0))                                                       \
    M(0x9F3D2100u, GameState, GameState, NEW_STATE)                                                              \
    M(0x9F4E7000u, TdfString, SecondaryName, "", 33)                                                             \
    M(0xA2E97400u, NetworkAddressList, HostNetworkAddressList)                                                   \
    M(0xA3397300u, uint32_t, Value2, 0xFFFFFFFFu)                                                                \
    M(0xA67BAF00u, bool, OptionFlag, false)                                                                      \
    M(0xB61D3200u, TdfStringMap, MeshAttribs)                                                                    \
    M(0xB6387000u, uint16_t, MaxPlayerCapacity, uint16_t(0))                                                     \
    M(0xBB1BF300u, Util::NetworkQosData, NetworkQosData)                                                         \
    M(0xBB4BF000u, GameNetworkTopology, NetworkTopology, CLIENT_SERVER_PEER_HOSTED)                              \
    M(0xC27A6400u, TdfString, PersistedGameId, "", 37)                                                           \
    M(0xC27CF200u, TdfBlob, PersistedGameIdSecret)                                                               \
    M(0xC28CF400u, HostInfo, PlatformHostInfo)                                                                   \
    M(0xC3387300u, TdfString, Text1, "", 65)                                                                     \
    M(0xC6387000u, uint16_t, QueueCapacity, uint16_t(0))                                                         \
    M(0xCE596400u, uint32_t, Value3, 0u)                                                                         \
    M(0xD2387000u, TeamCapacityList, TeamCapacities)                                                             \
    M(0xD28CF400u, HostInfo, TopologyHostInfo)                                                                   \
    M(0xD75A6400u, TdfString, ServerGameKey, "", 37)                                                             \
    M(0xDAFA7000u, VoipTopology, VoipNetwork, VOIP_DISABLED)                                                     \
    M(0xDB3D3200u, TdfString, GameProtocolVersionString, "", 65)                                                 \
    M(0xE2EBA300u, TdfBlob, SessionData1)                                                                        \
    M(0xE3397300u, TdfBlob, SessionData2)
class ReplicatedGameData : public Tdf
{
    FENRA_GM_CLASS(ReplicatedGameData, FENRA_GM_REPLICATED_GAME_DATA_MEMBERS)
    FENRA_TDF_REGISTERED(ReplicatedGameData, 0x3C1FCCF0u)
};

#define FENRA_GM_REPLICATED_GAME_PLAYER_MEMBERS(M)                                                               \
    M(0x8ACBE200u, TdfBlob, CustomData)                                                                          \
    M(0x978A6400u, uint64_t, ExternalId, uint64_t(0))                                                            \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xB2F8C000u, uint32_t, UserValue, 0u)                                                                      \
    M(0xBA1B6500u, TdfString, PersonaName, "", 257)                                                              \
    M(0xC21D3400u, TdfStringMap, PlayerAttribs)                                                                  \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))                                                                \
    M(0xC2E97400u, NetworkAddress, PlayerNetworkAddress)                                                         \
    M(0xCE990000u, uint8_t, SlotId, uint8_t(0))                                                                  \
    M(0xCECBF400u, SlotType, SlotType, SLOT_PUBLIC)                                                              \
    M(0xCF487400u, PlayerState, PlayerState, RESERVED)                                                           \
    M(0xD2586D00u, uint16_t, TeamId, uint16_t(0xFFFF))                                                           \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0xFFFF))                                                        \
    M(0xD29B6500u, int64_t, Value1, int64_t(0))                                                                  \
    M(0xD67A6400u, FenraObjectId, ObjectId)                                                                      \
    M(0xD6990000u, uint32_t, Value2, 0xFFFFFFFFu)
class ReplicatedGamePlayer : public Tdf
{
    FENRA_GM_CLASS(ReplicatedGamePlayer, FENRA_GM_REPLICATED_GAME_PLAYER_MEMBERS)
    FENRA_TDF_REGISTERED(ReplicatedGamePlayer, 0xC86D3EA7u)
};

// Registers the GameManager classes that have TDF ids on the first call; they leave the
// registry when the process exits.
void RegisterGameManagerStartupClasses();
} // namespace Fenra::GameManager
