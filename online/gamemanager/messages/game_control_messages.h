/*
 * Defines the records a client fills to change a running game: its state, settings, capacities,
 * attributes, teams, host, mesh and players, then those of the dedicated-server creator. Most pair
 * a member list with a Tdf class made from it by macro, and name their target by GameId, with a
 * PlayerId where one player is meant. The records hold data and no checks, so a field the caller
 * leaves alone goes out with its starting value. Some member lists are shared by several messages,
 * and an edit to one of those changes them all.
 */
#pragma once
#include <cstdint>

#include "online/gamemanager/messages/game_creation_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

// The requests that change a game after its creation, and the dedicated-server creator
// messages the message set defines beside them.
namespace Fenra::GameManager
{
// Reason starts as SYS_GAME_ENDING, so a caller that sets just the GameId reports that reason.
#define FENRA_GM_DESTROY_GAME_REQUEST_MEMBERS(M)                                                                 \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xCA587300u, GameDestructionReason, Reason, SYS_GAME_ENDING)
class DestroyGameRequest : public Tdf
{
    FENRA_GM_CLASS(DestroyGameRequest, FENRA_GM_DESTROY_GAME_REQUEST_MEMBERS)
};

// Brings back a game id but not the reason, so a caller that needs the reason afterwards has to
// keep it. The member list is the one ReplayGameRequest and ReturnDedicatedServerToPoolRequest use
// too.
class DestroyGameResponse : public Tdf
{
    FENRA_GM_CLASS(DestroyGameResponse, FENRA_GM_GAME_ID_MEMBERS)
};

#define FENRA_GM_REMOVE_PLAYER_REQUEST_MEMBERS(M)                                                                \
    M(0x8B4C2C00u, FenraObjectId, UserGroupId)                                                                   \
    M(0x8EED3800u, uint16_t, TitleContext, uint16_t(0))                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))                                                                \
    M(0xCA587300u, PlayerRemovedReason, Reason, PLAYER_JOIN_TIMEOUT)
// Reason starts as PLAYER_JOIN_TIMEOUT; a removal for another cause has to set it, or the service
// is told of a join time-out. UserGroupId is a separate way to name whom the request concerns,
// beside the single PlayerId.
class RemovePlayerRequest : public Tdf
{
    FENRA_GM_CLASS(RemovePlayerRequest, FENRA_GM_REMOVE_PLAYER_REQUEST_MEMBERS)
};

#define FENRA_GM_BAN_PLAYER_REQUEST_MEMBERS(M)                                                                   \
    M(0x8EED3800u, uint16_t, TitleContext, uint16_t(0))                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))
// Like RemovePlayerRequest without the group and the reason: a ban names one player and carries
// its cause in TitleContext alone.
class BanPlayerRequest : public Tdf
{
    FENRA_GM_CLASS(BanPlayerRequest, FENRA_GM_BAN_PLAYER_REQUEST_MEMBERS)
};

// Nothing here says whether the player is to be added to or taken off the admin list; that has to
// come from outside the record, such as the command it is sent with.
#define FENRA_GM_UPDATE_ADMIN_LIST_REQUEST_MEMBERS(M)                                                            \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xC2990000u, int64_t, PlayerId, int64_t(0))
class UpdateAdminListRequest : public Tdf
{
    FENRA_GM_CLASS(UpdateAdminListRequest, FENRA_GM_UPDATE_ADMIN_LIST_REQUEST_MEMBERS)
};

// Carries the state to go to, not the one the game is in. It starts as NEW_STATE, so it has to be
// set before sending.
#define FENRA_GM_ADVANCE_GAME_STATE_REQUEST_MEMBERS(M)                                                           \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0x9F3D2100u, GameState, NewGameState, NEW_STATE)
class AdvanceGameStateRequest : public Tdf
{
    FENRA_GM_CLASS(AdvanceGameStateRequest, FENRA_GM_ADVANCE_GAME_STATE_REQUEST_MEMBERS)
};

// The id is all it carries; settings or attributes for the replay need requests of their own.
class ReplayGameRequest : public Tdf
{
    FENRA_GM_CLASS(ReplayGameRequest, FENRA_GM_GAME_ID_MEMBERS)
};

// Same fields as ReplayGameRequest, yet a separate type, so the two cannot be mixed up in a call.
class ReturnDedicatedServerToPoolRequest : public Tdf
{
    FENRA_GM_CLASS(ReturnDedicatedServerToPoolRequest, FENRA_GM_GAME_ID_MEMBERS)
};

// Holds one whole settings value and no mask of what changed. To alter a single setting, start
// from the game's current value and change that part.
#define FENRA_GM_SET_GAME_SETTINGS_REQUEST_MEMBERS(M)                                                            \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0x9F397400u, GameSettings, GameSettings)
class SetGameSettingsRequest : public Tdf
{
    FENRA_GM_CLASS(SetGameSettingsRequest, FENRA_GM_SET_GAME_SETTINGS_REQUEST_MEMBERS)
};

// SlotCapacities has the tag 0xC2387000 here but 0x8E1C0000 in the browser's game record, so the
// rows are not interchangeable. Slot and team capacities are two lists, and nothing here checks
// one against the other.
#define FENRA_GM_SET_PLAYER_CAPACITY_REQUEST_MEMBERS(M)                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xC2387000u, UInt16List, SlotCapacities)                                                                   \
    M(0xD2387000u, TeamCapacityList, TeamCapacities)
class SetPlayerCapacityRequest : public Tdf
{
    FENRA_GM_CLASS(SetPlayerCapacityRequest, FENRA_GM_SET_PLAYER_CAPACITY_REQUEST_MEMBERS)
};

// The attributes are string pairs under the same tag as GameAttribs in the browser's game record.
#define FENRA_GM_SET_GAME_ATTRIBUTES_REQUEST_MEMBERS(M)                                                          \
    M(0x874D3200u, TdfStringMap, GameAttribs) M(0x9E990000u, uint32_t, GameId, 0u)
class SetGameAttributesRequest : public Tdf
{
    FENRA_GM_CLASS(SetGameAttributesRequest, FENRA_GM_SET_GAME_ATTRIBUTES_REQUEST_MEMBERS)
};

// The tag 0x874D3200 that holds a game's attributes in SetGameAttributesRequest holds a player's
// here; the browser's player record uses 0xC21D3400 for them.
#define FENRA_GM_SET_PLAYER_ATTRIBUTES_REQUEST_MEMBERS(M)                                                        \
    M(0x874D3200u, TdfStringMap, PlayerAttribs)                                                                  \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))
class SetPlayerAttributesRequest : public Tdf
{
    FENRA_GM_CLASS(SetPlayerAttributesRequest, FENRA_GM_SET_PLAYER_ATTRIBUTES_REQUEST_MEMBERS)
};

// The data is a blob, bytes rather than text, and its row gives no size limit, unlike the text
// rows of these messages.
#define FENRA_GM_SET_PLAYER_CUSTOM_DATA_REQUEST_MEMBERS(M)                                                       \
    M(0x8E487400u, TdfBlob, CustomData)                                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))
class SetPlayerCustomDataRequest : public Tdf
{
    FENRA_GM_CLASS(SetPlayerCustomDataRequest, FENRA_GM_SET_PLAYER_CUSTOM_DATA_REQUEST_MEMBERS)
};

// TeamId has the tag 0xD2586D00 here, not the 0xD2990000 of the browser's player record, while
// TeamIndex keeps the same tag in both.
#define FENRA_GM_SET_PLAYER_TEAM_REQUEST_MEMBERS(M)                                                              \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))                                                                \
    M(0xD2586D00u, uint16_t, TeamId, uint16_t(0))                                                                \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0))
class SetPlayerTeamRequest : public Tdf
{
    FENRA_GM_CLASS(SetPlayerTeamRequest, FENRA_GM_SET_PLAYER_TEAM_REQUEST_MEMBERS)
};

// Names the team by its current id (mTeamIndex 0xFFFF) or by its index (mOldTeamId 0); the
// caller fills one form.
#define FENRA_GM_CHANGE_TEAM_ID_REQUEST_MEMBERS(M)                                                               \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xBB4A6400u, uint16_t, NewTeamId, uint16_t(0))                                                             \
    M(0xBF4A6400u, uint16_t, OldTeamId, uint16_t(0))                                                             \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0))
// TeamIndex starts at 0, which is an index, so the form by id has to set it to 0xFFFF itself. To
// turn team 3 into 5 by id: OldTeamId 3, NewTeamId 5, TeamIndex 0xFFFF. To do it for the team at
// index 1: OldTeamId 0, NewTeamId 5, TeamIndex 1.
class ChangeTeamIdRequest : public Tdf
{
    // There is no player id: the team as a whole gets the new id, whereas SetPlayerTeamRequest
    // moves one player.
    FENRA_GM_CLASS(ChangeTeamIdRequest, FENRA_GM_CHANGE_TEAM_ID_REQUEST_MEMBERS)
};

// The new host is named by player id, under the tag that holds HostId in the browser's game
// record.
#define FENRA_GM_MIGRATE_HOST_REQUEST_MEMBERS(M)                                                                 \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xA2FCF400u, int64_t, NewHostPlayerId, int64_t(0))
class MigrateHostRequest : public Tdf
{
    FENRA_GM_CLASS(MigrateHostRequest, FENRA_GM_MIGRATE_HOST_REQUEST_MEMBERS)
};

// Despite the name, the record carries the kind of migration and no result or progress. The kind
// starts as TOPOLOGY_HOST_MIGRATION, so another kind has to be set.
#define FENRA_GM_UPDATE_GAME_HOST_MIGRATION_STATUS_REQUEST_MEMBERS(M)                                            \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xB74E7000u, HostMigrationType, HostMigrationType, TOPOLOGY_HOST_MIGRATION)
class UpdateGameHostMigrationStatusRequest : public Tdf
{
    FENRA_GM_CLASS(UpdateGameHostMigrationStatusRequest, FENRA_GM_UPDATE_GAME_HOST_MIGRATION_STATUS_REQUEST_MEMBERS)
};

// The two blobs are separate fields, and no flag tells which of them the caller meant to change.
#define FENRA_GM_UPDATE_GAME_SESSION_REQUEST_MEMBERS(M)                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xE2EBA300u, TdfBlob, SessionData1)                                                                        \
    M(0xE3397300u, TdfBlob, SessionData2)
class UpdateGameSessionRequest : public Tdf
{
    FENRA_GM_CLASS(UpdateGameSessionRequest, FENRA_GM_UPDATE_GAME_SESSION_REQUEST_MEMBERS)
};

// The mesh layer's flag word of a connection; the client does not read it.
class ConnectionFlags : public TdfBitfield
{
};

// ConnectionStatus starts as DISCONNECTED, so an entry with just its PlayerId set reports a lost
// connection.
#define FENRA_GM_PLAYER_CONNECTION_STATUS_MEMBERS(M)                                                             \
    M(0x9AC9F300u, ConnectionFlags, ConnectionFlags)                                                             \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))                                                                \
    M(0xCF487400u, PlayerNetConnectionStatus, ConnectionStatus, DISCONNECTED)
// One entry describes the link to one player; the game it belongs to is named once, in the request
// around the list.
class PlayerConnectionStatus : public Tdf
{
    FENRA_GM_CLASS(PlayerConnectionStatus, FENRA_GM_PLAYER_CONNECTION_STATUS_MEMBERS)
};
using PlayerConnectionStatusList = TdfStructVectorOf<PlayerConnectionStatus>;

// GameId stands outside the list, so the entries of one request all concern the same game. The
// record has no field for the reporting player.
#define FENRA_GM_UPDATE_MESH_CONNECTION_REQUEST_MEMBERS(M)                                                       \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xD21CA700u, PlayerConnectionStatusList, MeshConnectionStatusList)
class UpdateMeshConnectionRequest : public Tdf
{
    FENRA_GM_CLASS(UpdateMeshConnectionRequest, FENRA_GM_UPDATE_MESH_CONNECTION_REQUEST_MEMBERS)
};

// Wraps a record of the Util namespace and has no GameId, so the measurement is not tied to a
// game.
#define FENRA_GM_SET_NETWORK_QOS_REQUEST_MEMBERS(M) M(0xBB1BF300u, Util::NetworkQosData, NetworkQosData)
class SetNetworkQosRequest : public Tdf
{
    FENRA_GM_CLASS(SetNetworkQosRequest, FENRA_GM_SET_NETWORK_QOS_REQUEST_MEMBERS)
};

#define FENRA_GM_REMOVE_PLAYER_MASTER_REQUEST_MEMBERS(M)                                                         \
    M(0x8EED3800u, uint16_t, TitleContext, uint16_t(0))                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xBA990000u, int64_t, Value1, int64_t(0))                                                                  \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))                                                                \
    M(0xCA587300u, PlayerRemovedReason, Reason, PLAYER_JOIN_TIMEOUT)
// Has the fields of RemovePlayerRequest without UserGroupId and with a further int64, Value1. Its
// Reason starts as PLAYER_JOIN_TIMEOUT too.
class RemovePlayerMasterRequest : public Tdf
{
    FENRA_GM_CLASS(RemovePlayerMasterRequest, FENRA_GM_REMOVE_PLAYER_MASTER_REQUEST_MEMBERS)
};

// Brings the player's whole replicated record, not just an id, so the receiver needs no lookup for
// a player who has been removed.
#define FENRA_GM_REMOVE_PLAYER_MASTER_RESPONSE_MEMBERS(M)                                                        \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0x9F0B3900u, ReplicatedGamePlayer, Player)
class RemovePlayerMasterResponse : public Tdf
{
    FENRA_GM_CLASS(RemovePlayerMasterResponse, FENRA_GM_REMOVE_PLAYER_MASTER_RESPONSE_MEMBERS)
};

// BanPlayerRequest's three fields plus Value1, with the tag and type it has in
// RemovePlayerMasterRequest.
#define FENRA_GM_BAN_PLAYER_MASTER_REQUEST_MEMBERS(M)                                                            \
    M(0x8EED3800u, uint16_t, TitleContext, uint16_t(0))                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xBA990000u, int64_t, Value1, int64_t(0))                                                                  \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))
class BanPlayerMasterRequest : public Tdf
{
    FENRA_GM_CLASS(BanPlayerMasterRequest, FENRA_GM_BAN_PLAYER_MASTER_REQUEST_MEMBERS)
};

// The tag 0x8E1C0000 is a single uint32 here but a list of slot capacities in the browser's game
// record. The class is the value type of MachineLoadCapacityMap.
#define FENRA_GM_MACHINE_LOAD_CAPACITY_MEMBERS(M)                                                                \
    M(0x8E1C0000u, uint32_t, Capacity, 0u) M(0xC3387300u, TdfString, Text1, "", 65)
class MachineLoadCapacity : public Tdf
{
    FENRA_GM_CLASS(MachineLoadCapacity, FENRA_GM_MACHINE_LOAD_CAPACITY_MEMBERS)
};
using MachineLoadCapacityMap = TdfPrimitiveMap<TdfString, MachineLoadCapacity>;

// The map's key is a text and its value a whole MachineLoadCapacity, so a creator can register
// several capacities in one request.
#define FENRA_GM_REGISTER_DYNAMIC_DEDICATED_SERVER_CREATOR_REQUEST_MEMBERS(M)                                    \
    M(0xB2D87000u, MachineLoadCapacityMap, MachineLoadCapacityMap)
class RegisterDynamicDedicatedServerCreatorRequest : public Tdf
{
    FENRA_GM_CLASS(RegisterDynamicDedicatedServerCreatorRequest,
                   FENRA_GM_REGISTER_DYNAMIC_DEDICATED_SERVER_CREATOR_REQUEST_MEMBERS)
};

// Three messages below share this row; a field added for one of them would appear in all three.
#define FENRA_GM_MACHINE_LIST_MEMBERS(M) M(0xB6CCF400u, TextList, MachineList)
class RegisterDynamicDedicatedServerCreatorResponse : public Tdf
{
    FENRA_GM_CLASS(RegisterDynamicDedicatedServerCreatorResponse, FENRA_GM_MACHINE_LIST_MEMBERS)
};
// Takes the machine names alone, without the capacities given at registration.
class UnregisterDynamicDedicatedServerCreatorRequest : public Tdf
{
    FENRA_GM_CLASS(UnregisterDynamicDedicatedServerCreatorRequest, FENRA_GM_MACHINE_LIST_MEMBERS)
};
// Same content as the request it answers, but its own type, so a list has to be copied over by
// field.
class UnregisterDynamicDedicatedServerCreatorResponse : public Tdf
{
    FENRA_GM_CLASS(UnregisterDynamicDedicatedServerCreatorResponse, FENRA_GM_MACHINE_LIST_MEMBERS)
};
} // namespace Fenra::GameManager
