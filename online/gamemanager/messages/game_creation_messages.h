#pragma once
#include <cstdint>

#include "online/client/messages/user_session_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

// The requests that create a game, reset a dedicated server into one and join one, with their
// replies and the group and user-list forms of the join.
namespace Fenra::GameManager
{
#define FENRA_GM_CREATE_GAME_REQUEST_MEMBERS(M)                                                                  \
    M(0x864B6E00u, Int64List, AdminPlayerList)                                                                   \
    M(0x874D3200u, TdfStringMap, GameAttribs)                                                                    \
    M(0x8B4C2C00u, FenraObjectId, UserGroupId)                                                                   \
    M(0x8F2A7400u, TdfStringMap, EntryCriteria)                                                                  \
    M(0x9E3D3200u, TdfString, Text1, "", 65)                                                                     \
    M(0x9EE86D00u, TdfString, GameName, "", 33)                                                                  \
    M(0x9F397400u, GameSettings, GameSettings)                                                                   \
    M(0x9F4E7000u, TdfString, SecondaryName, "", 33)                                                             \
    M(0x9F5CAC00u, TdfString, Text2, "", 256)                                                                    \
    M(0xA2E97400u, NetworkAddressList, HostNetworkAddressList)                                                   \
    M(0xA67BAF00u, bool, OptionFlag, false)                                                                      \
    M(0xB61D3200u, TdfStringMap, MeshAttribs)                                                                    \
    M(0xBB4BF000u, GameNetworkTopology, NetworkTopology, CLIENT_SERVER_PEER_HOSTED)                              \
    M(0xC21D3400u, TdfStringMap, PlayerAttribs)                                                                  \
    M(0xC2387000u, UInt16List, SlotCapacities)                                                                   \
    M(0xC27A6400u, TdfString, PersistedGameId, "", 37)                                                           \
    M(0xC27CE300u, TdfBlob, PersistedGameIdSecret)                                                               \
    M(0xC2D87800u, uint16_t, MaxPlayerCapacity, uint16_t(0))                                                     \
    M(0xC6387000u, uint16_t, QueueCapacity, uint16_t(0))                                                         \
    M(0xCA7A6400u, uint32_t, Value1, 0u)                                                                         \
    M(0xCE587400u, Int64List, PlayerIdList)                                                                      \
    M(0xCE992C00u, UInt32List, SessionIdList)                                                                    \
    M(0xCECBF400u, SlotType, SlotType, SLOT_PUBLIC)                                                              \
    M(0xD2387000u, TeamCapacityList, TeamCapacities)                                                             \
    M(0xD2586D00u, uint16_t, TeamId, uint16_t(0xFFFF))                                                           \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0xFFFF))                                                        \
    M(0xDAFA7000u, VoipTopology, VoipNetwork, VOIP_DISABLED)                                                     \
    M(0xDB3D3200u, TdfString, GameProtocolVersionString, "", 65)
class CreateGameRequest : public Tdf
{
    FENRA_GM_CLASS(CreateGameRequest, FENRA_GM_CREATE_GAME_REQUEST_MEMBERS)
};

#define FENRA_GM_GAME_ID_MEMBERS(M) M(0x9E990000u, uint32_t, GameId, 0u)
class CreateGameResponse : public Tdf
{
    FENRA_GM_CLASS(CreateGameResponse, FENRA_GM_GAME_ID_MEMBERS)
};

// A new request joins by browsing; one decoded without a join method has 0.
#define FENRA_GM_JOIN_GAME_REQUEST_MEMBERS(M)                                                                    \
    M(0x874D3200u, TdfStringMap, PlayerAttribs)                                                                  \
    M(0x8B4C2C00u, FenraObjectId, UserGroupId)                                                                   \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0x9F697200u, TdfString, GameProtocolVersionString, "", 65)                                                 \
    M(0xAAD97400u, JoinMethod, JoinMethod, JoinMethod(0))                                                        \
    M(0xC2E97400u, NetworkAddress, PlayerNetworkAddress)                                                         \
    M(0xCECBF400u, SlotType, SlotType, SLOT_PUBLIC)                                                              \
    M(0xD2586D00u, uint16_t, TeamId, uint16_t(0xFFFF))                                                           \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0xFFFF))                                                        \
    M(0xD7397200u, UserIdentification, User)
class JoinGameRequest : public Tdf
{
    FENRA_GM_CLASS_STARTING(JoinGameRequest, FENRA_GM_JOIN_GAME_REQUEST_MEMBERS, mJoinMethod = JOIN_BY_BROWSING;)
};

class JoinGameResponse : public Tdf
{
    FENRA_GM_CLASS(JoinGameResponse, FENRA_GM_GAME_ID_MEMBERS)
};

#define FENRA_GM_JOIN_GAME_BY_USER_LIST_REQUEST_MEMBERS(M)                                                       \
    M(0x874D3200u, TdfStringMap, PlayerAttribs)                                                                  \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0x9F697200u, TdfString, GameProtocolVersionString, "", 65)                                                 \
    M(0xAAD97400u, JoinMethod, JoinMethod, JoinMethod(0))                                                        \
    M(0xC2CCF400u, Int64List, UserIdList)                                                                        \
    M(0xC2E97400u, NetworkAddress, PlayerNetworkAddress)                                                         \
    M(0xCECBF400u, SlotType, SlotType, SLOT_PUBLIC)                                                              \
    M(0xD2586D00u, uint16_t, TeamId, uint16_t(0xFFFF))                                                           \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0xFFFF))
class JoinGameByUserListRequest : public Tdf
{
    FENRA_GM_CLASS_STARTING(JoinGameByUserListRequest, FENRA_GM_JOIN_GAME_BY_USER_LIST_REQUEST_MEMBERS,
                            mJoinMethod = JOIN_BY_BROWSING;)
};

#define FENRA_GM_JOIN_GAME_BY_GROUP_MASTER_REQUEST_MEMBERS(M)                                                    \
    M(0xAAC96100u, bool, Flag, true)                                                                             \
    M(0xAB297100u, JoinGameRequest, JoinRequest)                                                                 \
    M(0xCE992C00u, UInt32List, SessionIdList)
class JoinGameByGroupMasterRequest : public Tdf
{
    FENRA_GM_CLASS(JoinGameByGroupMasterRequest, FENRA_GM_JOIN_GAME_BY_GROUP_MASTER_REQUEST_MEMBERS)
};

#define FENRA_GM_LEAVE_GAME_BY_GROUP_MASTER_REQUEST_MEMBERS(M)                                                   \
    M(0x8EED3800u, uint16_t, TitleContext, uint16_t(0))                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xCE992C00u, UInt32List, SessionIdList)
class LeaveGameByGroupMasterRequest : public Tdf
{
    FENRA_GM_CLASS(LeaveGameByGroupMasterRequest, FENRA_GM_LEAVE_GAME_BY_GROUP_MASTER_REQUEST_MEMBERS)
};
} // namespace Fenra::GameManager
