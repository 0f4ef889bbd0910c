"""GameManager (component 4): the online games of the logged-in personas, kept in memory while
their members stay connected. "createGame" makes a game hosted by the caller, "joinGame" and
"joinGameByGroup" add the caller to one, "removePlayer" and "leaveGameByGroup" take a player out,
"advanceGameState" moves a game on and "destroyGame" ends it; "resetDedicatedServer" takes a
dedicated server's game that waits to be reset and seats the caller in it, and members report the
end of a host migration ("updateGameHostMigrationStatus"). "getMatchmakingConfig" names the
rules the server evaluates; "startMatchmaking" checks the game size rule, and the playlist and car
tier rules a search names, and seats the caller in an open game that fits (its entry rules met),
telling it the search's status first;
with none, the session waits until "cancelMatchmaking" or its duration ends it. An admin sets
the game's attributes, its slot and team capacities and renames its teams ("setGameAttributes",
"setPlayerCapacity", "changeGameTeamId"); a member sets its own attributes, an admin anyone's
("setPlayerAttributes"). The host's "finalizeGameCreation"
marks its game set up, and each member's "updateMeshConnection" reports are kept per game; a
report that a peer link which neither of its players saw up is down takes the later of the two
out of the game for its lost connection. A member placed in a game hears
"NotifyGameSetup" right after the reply; the others hear who joined, left or what changed, and
everyone hears "NotifyGameRemoved" when the game ends or its last member leaves.

Game browser lists ("getGameListSnapshot", "getGameListSubscription", "destroyGameList") hold
the games of the caller's protocol version, up to the list's capacity: after the reply the caller
hears "NotifyGameListUpdate" with them, and a subscription hears again whenever one of its games
changes, comes or goes. "getFullGameData" answers the games of a list of ids with their rosters
(a user's extended data names the games the user is in, as objects {4, 1, game id})."""

from components import Command, Component, ServiceError, util
from components.playgroups import VoipTopology
from components import usersessions
from components.usersessions import NetworkAddress, UserIdentification
import asyncio
import secrets
import uuid

from heat2 import (BITFIELD, BOOL, INT32, INT64, STRING_KIND, UINT8, UINT16, UINT32, EnumKind, OBJECT_ID_KIND, encode, list_of,
                   map_of, string, struct_of, tdf_class, tdf_union, union_of)

COMPONENT_ID = 4

GameState = EnumKind('GameState', [
    ('NEW_STATE', 0), ('INITIALIZING', 1), ('PRE_GAME', 130), ('IN_GAME', 131), ('POST_GAME', 4),
    ('MIGRATING', 5), ('DESTRUCTING', 6), ('RESETABLE', 7), ('REPLAY_SETUP', 8)])
JoinMethod = EnumKind('JoinMethod', [
    ('JOIN_BY_BROWSING', 1), ('JOIN_BY_MATCHMAKING', 2), ('JOIN_BY_INVITES', 4), ('JOIN_BY_PLAYER', 8),
    ('SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME', 15), ('SYS_JOIN_BY_RESETDEDICATEDSERVER', 16),
    ('SYS_JOIN_BY_FOLLOWLEADER_RESETDEDICATEDSERVER', 32), ('SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME_HOST', 64)])
SlotType = EnumKind('SlotType', [('SLOT_PUBLIC', 0), ('SLOT_PRIVATE', 1), ('MAX_SLOT_TYPE', 2)])
UpdateAdminListOperation = EnumKind('UpdateAdminListOperation', [
    ('GM_ADMIN_ADDED', 0), ('GM_ADMIN_REMOVED', 1), ('GM_ADMIN_MIGRATED', 2)])
PlayerState = EnumKind('PlayerState', [
    ('RESERVED', 0), ('QUEUED', 1), ('ACTIVE_CONNECTING', 2), ('ACTIVE_MIGRATING', 3), ('ACTIVE_CONNECTED', 4),
    ('ACTIVE_KICK_PENDING', 5)])
GameNetworkTopology = EnumKind('GameNetworkTopology', [
    ('CLIENT_SERVER_PEER_HOSTED', 0), ('CLIENT_SERVER_DEDICATED', 1), ('PEER_TO_PEER_FULL_MESH', 130),
    ('PEER_TO_PEER_PARTIAL_MESH', 131), ('PEER_TO_PEER_MAVRENCAST_FAILOVER', 132)])
GameDestructionReason = EnumKind('GameDestructionReason', [
    ('SYS_GAME_ENDING', 0), ('SYS_CREATION_FAILED', 1), ('HOST_LEAVING', 2),
    ('TITLE_REASON_BASE_GAME_DESTRUCTION_REASON', 3)])
PlayerRemovedReason = EnumKind('PlayerRemovedReason', [
    ('PLAYER_JOIN_TIMEOUT', 0), ('PLAYER_CONN_LOST', 1), ('FENRASERVER_CONN_LOST', 2), ('MIGRATION_FAILED', 3),
    ('GAME_DESTROYED', 4), ('GAME_ENDED', 5), ('PLAYER_LEFT', 6), ('GROUP_LEFT', 7), ('PLAYER_KICKED', 8),
    ('PLAYER_KICKED_WITH_BAN', 9), ('PLAYER_JOIN_FROM_QUEUE_FAILED', 10)])
DatalessContext = EnumKind('DatalessContext', [
    ('CREATE_GAME_SETUP_CONTEXT', 0), ('JOIN_GAME_SETUP_CONTEXT', 1),
    ('INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT', 2)])

ACTIVE_CONNECTING = 2
MESH_DISCONNECTED, MESH_CONNECTED = 0, 2
PLAYER_CONN_LOST, GAME_DESTROYED, PLAYER_LEFT = 1, 4, 6
SYS_GAME_ENDING = 0
CREATE_GAME_SETUP_CONTEXT, JOIN_GAME_SETUP_CONTEXT = 0, 1

TeamCapacity = tdf_class('Fenra::GameManager::TeamCapacity', [
    (0xD2387000, 'mTeamCapacity', UINT16, 0),
    (0xD2990000, 'mTeamId', UINT16, 0),
    (0xD2993800, 'mTeamIndex', UINT16, 0),
])

HostInfo = tdf_class('Fenra::GameManager::HostInfo', [
    (0xA30A6400, 'mPlayerId', INT64, 0),
    (0xA33B3400, 'mSlotId', UINT8, 0),
])

# Only the members the server reads or answers with, and those the decoder cannot pass over
# (object ids); it skips the others.
CreateGameRequest = tdf_class('Fenra::GameManager::CreateGameRequest', [
    (0x874D3200, 'mGameAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x8B4C2C00, 'mUserGroupId', OBJECT_ID_KIND),
    (0x8F2A7400, 'mEntryCriteria', map_of(STRING_KIND, STRING_KIND)),
    (0x9EE86D00, 'mGameName', string(33)),
    (0x9F397400, 'mGameSettings', BITFIELD, 0),
    (0xA2E97400, 'mHostNetworkAddressList', list_of(union_of(NetworkAddress))),
    (0xBB4BF000, 'mNetworkTopology', GameNetworkTopology, 0),
    (0xC21D3400, 'mPlayerAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0xC2387000, 'mSlotCapacities', list_of(UINT16)),
    (0xC2D87800, 'mMaxPlayerCapacity', UINT16, 0),
    (0xD2387000, 'mTeamCapacities', list_of(struct_of(TeamCapacity))),
    (0xDAFA7000, 'mVoipTopology', VoipTopology, 0),
    (0xDB3D3200, 'mGameProtocolVersionString', string(65)),
])
CreateGameResponse = tdf_class('Fenra::GameManager::CreateGameResponse', [
    (0x9E990000, 'mGameId', UINT32, 0),
])
JoinGameRequest = tdf_class('Fenra::GameManager::JoinGameRequest', [
    (0x874D3200, 'mPlayerAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x8B4C2C00, 'mUserGroupId', OBJECT_ID_KIND),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0x9F697200, 'mGameProtocolVersionString', string(65)),
    (0xAAD97400, 'mJoinMethod', JoinMethod, 1),
    (0xC2E97400, 'mPlayerNetworkAddress', union_of(NetworkAddress)),
    (0xCECBF400, 'mSlotType', SlotType, 0),
    (0xD2586D00, 'mTeamId', UINT16, 0xFFFF),
    (0xD2993800, 'mTeamIndex', UINT16, 0xFFFF),
    (0xD7397200, 'mUser', struct_of(UserIdentification)),
])
JoinGameResponse = tdf_class('Fenra::GameManager::JoinGameResponse', [
    (0x9E990000, 'mGameId', UINT32, 0),
])
EntryCriteriaError = tdf_class('Fenra::EntryCriteriaError', [
    (0x9A3CB400, 'mFailedCriteria', string(0x21)),
])
DestroyGameRequest = tdf_class('Fenra::GameManager::DestroyGameRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xCA587300, 'mReason', GameDestructionReason, SYS_GAME_ENDING),
])
DestroyGameResponse = tdf_class('Fenra::GameManager::DestroyGameResponse', [
    (0x9E990000, 'mGameId', UINT32, 0),
])
AdvanceGameStateRequest = tdf_class('Fenra::GameManager::AdvanceGameStateRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0x9F3D2100, 'mNewGameState', GameState, 0),
])
ReplayGameRequest = tdf_class('Fenra::GameManager::ReplayGameRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
])
RemovePlayerRequest = tdf_class('Fenra::GameManager::RemovePlayerRequest', [
    (0x8B4C2C00, 'mUserGroupId', OBJECT_ID_KIND),
    (0x8EED3800, 'mTitleContext', UINT16, 0),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xC2990000, 'mPlayerId', INT64, 0),
    (0xCA587300, 'mReason', PlayerRemovedReason, 0),
])
UpdateGameSessionRequest = tdf_class('Fenra::GameManager::UpdateGameSessionRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
])
PlayerNetConnectionStatus = EnumKind('PlayerNetConnectionStatus', [
    ('DISCONNECTED', 0), ('ESTABLISHING_CONNECTION', 1), ('CONNECTED', 2)])
PlayerConnectionStatus = tdf_class('Fenra::GameManager::PlayerConnectionStatus', [
    (0x9AC9F300, 'mConnectionFlags', BITFIELD, 0),
    (0xC2990000, 'mPlayerId', INT64, 0),
    (0xCF487400, 'mConnectionStatus', PlayerNetConnectionStatus, 0),
])
UpdateMeshConnectionRequest = tdf_class('Fenra::GameManager::UpdateMeshConnectionRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xD21CA700, 'mMeshConnectionStatusList', list_of(struct_of(PlayerConnectionStatus))),
])

HostMigrationType = EnumKind('HostMigrationType', [
    ('TOPOLOGY_HOST_MIGRATION', 0), ('PLATFORM_HOST_MIGRATION', 1), ('TOPOLOGY_PLATFORM_HOST_MIGRATION', 2)])
UpdateGameHostMigrationStatusRequest = tdf_class('Fenra::GameManager::UpdateGameHostMigrationStatusRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xB74E7000, 'mHostMigrationType', HostMigrationType, 0),
])
PredefinedRuleConfig = tdf_class('Fenra::GameManager::PredefinedRuleConfig', [
    (0xCAEB6500, 'mName', string(33)),
    (0xD28B3300, 'mFitThresholdNames', list_of(STRING_KIND)),
    (0xDE7A3400, 'mConfigValue', UINT32, 0),
])
PredefinedPingSiteRuleConfig = tdf_class('Fenra::GameManager::PredefinedPingSiteRuleConfig', [
    (0xC24CA300, 'mRuleConfig', struct_of(PredefinedRuleConfig)),
    (0xC2FCF600, 'mPossibleValues', list_of(STRING_KIND)),
])
RuleAttributeType = EnumKind('RuleAttributeType', [('PLAYER_ATTRIBUTE', 0), ('GAME_ATTRIBUTE', 1)])
GenericRuleConfig = tdf_class('Fenra::GameManager::GenericRuleConfig', [
    (0x86EB6500, 'mAttributeName', string(33)),
    (0x874E7000, 'mAttributeType', RuleAttributeType, 0),
    (0xC2FCF600, 'mPossibleValues', list_of(STRING_KIND)),
    (0xCAEB6500, 'mName', string(33)),
    (0xD28B3300, 'mFitThresholdNames', list_of(STRING_KIND)),
    (0xDE7A3400, 'mConfigValue', UINT32, 0),
])
GetMatchmakingConfigResponse = tdf_class('Fenra::GameManager::GetMatchmakingConfigResponse', [
    (0x9ECCF400, 'mGenericRules', list_of(struct_of(GenericRuleConfig))),
    (0xC30CF200, 'mPingSiteRuleConfig', struct_of(PredefinedPingSiteRuleConfig)),
    (0xCACCF400, 'mPredefinedRules', list_of(struct_of(PredefinedRuleConfig))),
])
# The rules the server evaluates, each with the fit thresholds a search may name for it (an empty
# name leaves a rule of the game's own out; the game size is always checked). "testDecay" and
# "any" take every game whose capacity lies in the range; "requireExactMatch" takes only a game
# whose attribute of that name holds the value searched for.
GAME_SIZE_RULE = PredefinedRuleConfig(mName='gameSizeRule', mFitThresholdNames=['testDecay', 'any'],
                                      mConfigValue=100)
EXACT_MATCH = 'requireExactMatch'
PLAYLIST_RULE = PredefinedRuleConfig(mName='playlistRule', mFitThresholdNames=[EXACT_MATCH])
CAR_TIER_RULE = PredefinedRuleConfig(mName='carTierRule', mFitThresholdNames=[EXACT_MATCH])
# The ping site rule is not evaluated: it names the sites the server's QoS service is known by.
PING_SITE_RULE = PredefinedRuleConfig(mName='pingSiteRule')

ReplicatedGameData = tdf_class('Fenra::GameManager::ReplicatedGameData', [
    (0x864B6E00, 'mAdminPlayerList', list_of(INT64)),
    (0x874D3200, 'mGameAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x8E1C0000, 'mSlotCapacities', list_of(UINT16)),
    (0x8F2A7400, 'mEntryCriteria', map_of(STRING_KIND, STRING_KIND)),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0x9EE86D00, 'mGameName', string(33)),
    (0x9F397400, 'mGameSettings', BITFIELD, 0),
    (0x9F3D2100, 'mGameState', GameState, 0),
    (0xA2E97400, 'mHostNetworkAddressList', list_of(union_of(NetworkAddress))),
    (0xB6387000, 'mMaxPlayerCapacity', UINT16, 0),
    (0xBB4BF000, 'mNetworkTopology', GameNetworkTopology, 0),
    (0xC28CF400, 'mPlatformHostInfo', struct_of(HostInfo)),
    (0xD2387000, 'mTeamCapacities', list_of(struct_of(TeamCapacity))),
    (0xD28CF400, 'mTopologyHostInfo', struct_of(HostInfo)),
    (0xD75A6400, 'mServerGameKey', string(37)),
    (0xDAFA7000, 'mVoipTopology', VoipTopology, 0),
    (0xDB3D3200, 'mGameProtocolVersionString', string(65)),
], tdf_id=0x3C1FCCF0)
ReplicatedGamePlayer = tdf_class('Fenra::GameManager::ReplicatedGamePlayer', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xBA1B6500, 'mPersonaName', string(257)),
    (0xC21D3400, 'mPlayerAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0xC2990000, 'mPlayerId', INT64, 0),
    (0xC2E97400, 'mPlayerNetworkAddress', union_of(NetworkAddress)),
    (0xCE990000, 'mSlotId', UINT8, 0),
    (0xCECBF400, 'mSlotType', SlotType, 0),
    (0xCF487400, 'mPlayerState', PlayerState, 0),
    (0xD2586D00, 'mTeamId', UINT16, 0xFFFF),
    (0xD2993800, 'mTeamIndex', UINT16, 0xFFFF),
], tdf_id=0xC86D3EA7)

MatchmakingResult = EnumKind('MatchmakingResult', [
    ('SUCCESS_CREATED_GAME', 0), ('SUCCESS_JOINED_NEW_GAME', 1), ('SUCCESS_JOINED_EXISTING_GAME', 2),
    ('SESSION_TIMED_OUT', 3), ('SESSION_CANCELED', 4), ('SESSION_TERMINATED', 5),
    ('SESSION_ERROR_GAME_SETUP_FAILED', 6)])
SUCCESS_JOINED_EXISTING_GAME, SESSION_TIMED_OUT, SESSION_CANCELED = 2, 3, 4
GameSizeRulePrefs = tdf_class('Fenra::GameManager::GameSizeRulePrefs', [
    (0xA73CE700, 'mGameSizeFlag', UINT8, 0),
    (0xC2387000, 'mMaxPlayerCount', UINT16, 1),
    (0xC23BB400, 'mDesiredPlayerCount', UINT16, 1),
    (0xC2DA6E00, 'mMinPlayerCount', UINT16, 1),
    (0xD28B2400, 'mFitThresholdName', string(33)),
])
PlaylistCriteria = tdf_class('Fenra::GameManager::PlaylistCriteria', [
    (0xC2C87900, 'mPlaylistId', INT32, 0),
    (0xD28B2400, 'mFitThresholdName', string(33)),
])
CarCriteria = tdf_class('Fenra::GameManager::CarCriteria', [
    (0x8E1CB400, 'mCarTier', INT32, 0),
    (0xD28B2400, 'mFitThresholdName', string(33)),
])
MatchmakingCustomCriteriaData = tdf_class('Fenra::GameManager::MatchmakingCustomCriteriaData', [
    (0x8E1CB400, 'mCarCriteria', struct_of(CarCriteria)),
    (0xC2C87900, 'mPlaylistCriteria', struct_of(PlaylistCriteria)),
])
# Of the rules, the server reads the game size and the game's own playlist and car tier; it
# passes over the others.
MatchmakingCriteriaData = tdf_class('Fenra::GameManager::MatchmakingCriteriaData', [
    (0x8F5CF400, 'mCustomCriteriaData', struct_of(MatchmakingCustomCriteriaData)),
    (0xCE9EA500, 'mGameSizeRulePrefs', struct_of(GameSizeRulePrefs)),
])
StartMatchmakingRequest = tdf_class('Fenra::GameManager::StartMatchmakingRequest', [
    (0x874D3200, 'mGameAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x8B4C2C00, 'mUserGroupId', OBJECT_ID_KIND),
    (0x8F2A7400, 'mCriteriaData', struct_of(MatchmakingCriteriaData)),
    (0x935C8000, 'mSessionDuration', UINT32, 0),
    (0x963CA900, 'mMeshAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x9EE86D00, 'mGameName', string(33)),
    (0x9F697200, 'mGameProtocolVersionString', string(65)),
    (0xC21D3400, 'mPlayerAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0xC2E97400, 'mPlayerNetworkAddress', union_of(NetworkAddress)),
])
StartMatchmakingResponse = tdf_class('Fenra::GameManager::StartMatchmakingResponse', [
    (0xB73A6400, 'mSessionId', UINT32, 0),
])
MatchmakingCriteriaError = tdf_class('Fenra::GameManager::MatchmakingCriteriaError', [
    (0xB739C000, 'mErrMessage', string(161)),
])
CancelMatchmakingRequest = tdf_class('Fenra::GameManager::CancelMatchmakingRequest', [
    (0xB73A6400, 'mSessionId', UINT32, 0),
])
NO_USER_SESSION = 0xFFFFFFFF
NotifyMatchmakingFailed = tdf_class('Fenra::GameManager::NotifyMatchmakingFailed', [
    (0xB61E2600, 'mMaxPossibleFitScore', UINT32, 0),
    (0xB73A6400, 'mSessionId', UINT32, 0),
    (0xCB3B3400, 'mMatchmakingResult', MatchmakingResult, 0),
    (0xD73A6400, 'mUserSessionId', UINT32, NO_USER_SESSION),
])
MatchmakingSetupContext = tdf_class('Fenra::GameManager::MatchmakingSetupContext', [
    (0x9A9D0000, 'mFitScore', UINT32, 0),
    (0xB61E2600, 'mMaxPossibleFitScore', UINT32, 0),
    (0xB73A6400, 'mSessionId', UINT32, 0),
    (0xCB3B3400, 'mMatchmakingResult', MatchmakingResult, 0),
    (0xD73A6400, 'mUserSessionId', UINT32, NO_USER_SESSION),
])
FindGameStatus = tdf_class('Fenra::GameManager::FindGameStatus', [
    (0x9EED6D00, 'mGameCount', UINT32, 0),
])
GameSizeRuleStatus = tdf_class('Fenra::GameManager::GameSizeRuleStatus', [
    (0xC2D87800, 'mMaxPlayerCapacity', UINT32, 0),
    (0xC2DA6E00, 'mMinPlayerCount', UINT32, 0),
])
MatchmakingAsyncStatus = tdf_class('Fenra::GameManager::MatchmakingAsyncStatus', [
    (0x9A7CC000, 'mFindGameStatus', struct_of(FindGameStatus)),
    (0x9F3CA400, 'mGameSizeRuleStatus', struct_of(GameSizeRuleStatus)),
])
NotifyMatchmakingAsyncStatus = tdf_class('Fenra::GameManager::NotifyMatchmakingAsyncStatus', [
    (0x873A6C00, 'mMatchmakingAsyncStatusList', list_of(struct_of(MatchmakingAsyncStatus))),
    (0xB73A6400, 'mSessionId', UINT32, 0),
    (0xD73A6400, 'mUserSessionId', UINT32, NO_USER_SESSION),
])
# The best fit a game can be: every rule the server reads satisfied.
MAX_FIT_SCORE = 100

ResetDedicatedServerSetupContext = tdf_class('Fenra::GameManager::ResetDedicatedServerSetupContext', [
    (0x972C8000, 'mValue', UINT32, 0),
])
DatalessSetupContext = tdf_class('Fenra::GameManager::DatalessSetupContext', [
    (0x923D3800, 'mSetupContext', DatalessContext, CREATE_GAME_SETUP_CONTEXT),
])
# Every context travels under one tag; the server sets up games by a create, a join or its matchmaking.
GameSetupReason = tdf_union('', [
    (0, 0xDA1B3500, 'mDatalessSetupContext', struct_of(DatalessSetupContext)),
    (1, 0xDA1B3500, 'mResetDedicatedServerSetupContext', struct_of(ResetDedicatedServerSetupContext)),
    (3, 0xDA1B3500, 'mMatchmakingSetupContext', struct_of(MatchmakingSetupContext)),
])
RESET_DEDICATED_SERVER_SETUP_CONTEXT, MATCHMAKING_SETUP_CONTEXT = 1, 3
NotifyGameSetup = tdf_class('Fenra::GameManager::NotifyGameSetup', [
    (0x9E1B6500, 'mGameData', struct_of(ReplicatedGameData)),
    (0xC32BF300, 'mGameRoster', list_of(struct_of(ReplicatedGamePlayer))),
    (0xCA587300, 'mSetupReason', union_of(GameSetupReason)),
])
NotifyPlayerJoining = tdf_class('Fenra::GameManager::NotifyPlayerJoining', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xC2487400, 'mJoiningPlayer', struct_of(ReplicatedGamePlayer)),
])
NotifyPlayerRemoved = tdf_class('Fenra::GameManager::NotifyPlayerRemoved', [
    (0x8EED3800, 'mTitleContext', UINT16, 0),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xC2990000, 'mPlayerId', INT64, 0),
    (0xCA587300, 'mReason', PlayerRemovedReason, 0),
])
NotifyGameRemoved = tdf_class('Fenra::GameManager::NotifyGameRemoved', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xCA587300, 'mReason', GameDestructionReason, 0),
])
NotifyGameReset = tdf_class('Fenra::GameManager::NotifyGameReset', [
    (0x921D2100, 'mGameData', struct_of(ReplicatedGameData)),
])
NotifyGameStateChange = tdf_class('Fenra::GameManager::NotifyGameStateChange', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0x9F3D2100, 'mNewGameState', GameState, 0),
])


SetPlayerCapacityRequest = tdf_class('Fenra::GameManager::SetPlayerCapacityRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xC2387000, 'mSlotCapacities', list_of(UINT16)),
    (0xD2387000, 'mTeamCapacities', list_of(struct_of(TeamCapacity))),
])
SetGameSettingsRequest = tdf_class('Fenra::GameManager::SetGameSettingsRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0x9F397400, 'mGameSettings', BITFIELD, 0),
])
NotifyGameSettingsChange = tdf_class('Fenra::GameManager::NotifyGameSettingsChange', [
    (0x874D3200, 'mGameSettings', BITFIELD, 0),
    (0x9E990000, 'mGameId', UINT32, 0),
])
UpdateAdminListRequest = tdf_class('Fenra::GameManager::UpdateAdminListRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xC2990000, 'mPlayerId', INT64, 0),
])
NotifyAdminListChange = tdf_class('Fenra::GameManager::NotifyAdminListChange', [
    (0x86CCF400, 'mAdminPlayerId', INT64, 0),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xBF097200, 'mOperation', UpdateAdminListOperation, 0),
    (0xD6990000, 'mSecondPlayerId', INT64, 0),
])
SetGameAttributesRequest = tdf_class('Fenra::GameManager::SetGameAttributesRequest', [
    (0x874D3200, 'mGameAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x9E990000, 'mGameId', UINT32, 0),
])
ChangeTeamIdRequest = tdf_class('Fenra::GameManager::ChangeTeamIdRequest', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xBB4A6400, 'mNewTeamId', UINT16, 0),
    (0xBF4A6400, 'mOldTeamId', UINT16, 0),
    (0xD2993800, 'mTeamIndex', UINT16, 0),
])
NotifyGameAttribChange = tdf_class('Fenra::GameManager::NotifyGameAttribChange', [
    (0x874D3200, 'mGameAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x9E990000, 'mGameId', UINT32, 0),
])
SetPlayerAttributesRequest = tdf_class('Fenra::GameManager::SetPlayerAttributesRequest', [
    (0x874D3200, 'mPlayerAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xC2990000, 'mPlayerId', INT64, 0),
])
NotifyPlayerAttribChange = tdf_class('Fenra::GameManager::NotifyPlayerAttribChange', [
    (0x874D3200, 'mPlayerAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xC2990000, 'mPlayerId', INT64, 0),
])
NotifyGameCapacityChange = tdf_class('Fenra::GameManager::NotifyGameCapacityChange', [
    (0x8E1C0000, 'mSlotCapacities', list_of(UINT16)),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xD2586D00, 'mTeamCapacities', list_of(struct_of(TeamCapacity))),
])
NotifyGameTeamIdChange = tdf_class('Fenra::GameManager::NotifyGameTeamIdChange', [
    (0x9E990000, 'mGameId', UINT32, 0),
    (0xBB4A6400, 'mNewTeamId', UINT16, 0),
    (0xBF4A6400, 'mOldTeamId', UINT16, 0),
    (0xD2993800, 'mTeamIndex', UINT16, 0),
])

# The criteria of a list request are passed over: every game of the caller's version matches.
GetGameListRequest = tdf_class('Fenra::GameManager::GetGameListRequest', [
    (0x92E86D00, 'mListConfigName', string(17)),
    (0x9F697200, 'mGameProtocolVersionString', string(65)),
    (0xB2387000, 'mListCapacity', UINT32, 0xFFFFFFFF),
])
GetGameListResponse = tdf_class('Fenra::GameManager::GetGameListResponse', [
    (0x9ECA6400, 'mListId', UINT32, 0),
    (0xB61E2600, 'mMaxPossibleFitScore', UINT32, 0),
])
GetFullGameDataRequest = tdf_class('Fenra::GameManager::GetFullGameDataRequest', [
    (0x9E992C00, 'mGameIdList', list_of(UINT32)),
])
ListGameData = tdf_class('Fenra::GameManager::ListGameData', [
    (0x9E1B6500, 'mGameData', struct_of(ReplicatedGameData)),
    (0xC32BF300, 'mGameRoster', list_of(struct_of(ReplicatedGamePlayer))),
])
GetFullGameDataResponse = tdf_class('Fenra::GameManager::GetFullGameDataResponse', [
    (0xB2786D00, 'mGames', list_of(struct_of(ListGameData))),
])
DestroyGameListRequest = tdf_class('Fenra::GameManager::DestroyGameListRequest', [
    (0x9ECA6400, 'mListId', UINT32, 0),
])
GameBrowserPlayerData = tdf_class('Fenra::GameManager::GameBrowserPlayerData', [
    (0xBA1B6500, 'mPersonaName', string(257)),
    (0xC21D3400, 'mPlayerAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0xC2990000, 'mPlayerId', INT64, 0),
    (0xD2990000, 'mTeamId', UINT16, 0),
    (0xD2993800, 'mTeamIndex', UINT16, 0),
])
GameBrowserTeamInfo = tdf_class('Fenra::GameManager::GameBrowserTeamInfo', [
    (0xD2387000, 'mTeamCapacity', UINT16, 0),
    (0xD2990000, 'mTeamId', UINT16, 0),
    (0xD33EA500, 'mTeamSize', UINT16, 0),
])
GameBrowserGameData = tdf_class('Fenra::GameManager::GameBrowserGameData', [
    (0x864B6E00, 'mAdminPlayerList', list_of(INT64)),
    (0x874D3200, 'mGameAttribs', map_of(STRING_KIND, STRING_KIND)),
    (0x8E1C0000, 'mSlotCapacities', list_of(UINT16)),
    (0x9E990000, 'mGameId', UINT32, 0),
    (0x9EE86D00, 'mGameName', string(33)),
    (0x9F397400, 'mGameSettings', BITFIELD, 0),
    (0x9F3D2100, 'mGameState', GameState, 0),
    (0xA2FCF400, 'mHostId', INT64, 0),
    (0xC23BB400, 'mPlayerCounts', list_of(UINT16)),
    (0xCAFCF400, 'mGameRoster', list_of(struct_of(GameBrowserPlayerData))),
    (0xD29BA600, 'mGameBrowserTeamInfoVector', list_of(struct_of(GameBrowserTeamInfo))),
    (0xDB3D3200, 'mGameProtocolVersionString', string(65)),
])
GameBrowserMatchData = tdf_class('Fenra::GameManager::GameBrowserMatchData', [
    (0x9A9D0000, 'mFitScore', UINT32, 0),
    (0x9E1B4000, 'mGameData', struct_of(GameBrowserGameData)),
])
NotifyGameListUpdate = tdf_class('Fenra::GameManager::NotifyGameListUpdate', [
    (0x92FBA500, 'mUpdateFlag', UINT8, 0),
    (0x9ECA6400, 'mListId', UINT32, 0),
    (0xCA5B7600, 'mRemovedGameList', list_of(UINT32)),
    (0xD7093400, 'mUpdatedGames', list_of(struct_of(GameBrowserMatchData))),
])

NOTIFY_MATCHMAKING_FAILED, NOTIFY_MATCHMAKING_ASYNC_STATUS = 10, 12
NOTIFY_GAME_REMOVED, NOTIFY_GAME_SETUP, NOTIFY_PLAYER_JOINING = 16, 20, 21
NOTIFY_PLAYER_REMOVED, NOTIFY_GAME_ATTRIB_CHANGE, NOTIFY_GAME_STATE_CHANGE = 40, 80, 100
NOTIFY_PLAYER_ATTRIB_CHANGE = 90
NOTIFY_GAME_CAPACITY_CHANGE, NOTIFY_GAME_RESET, NOTIFY_GAME_TEAM_ID_CHANGE = 111, 112, 118
NOTIFY_GAME_SETTINGS_CHANGE = 110
NOTIFY_GAME_LIST_UPDATE, NOTIFY_ADMIN_LIST_CHANGE = 201, 202
GM_ADMIN_ADDED, GM_ADMIN_REMOVED = 0, 1
INITIALIZING, RESETABLE = 1, 7
POST_GAME, PRE_GAME = 4, 130
# Every game of a list fits its criteria fully.
LIST_FIT_SCORE = 100
NO_TEAM, UNBOUND_TEAM = 0xFFFF, 0xFFFE

GAMEMANAGER_ERR_INVALID_GAME_ID = 0x00020004
GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION = 0x00050004
GAMEMANAGER_ERR_GAME_FULL = 0x00040004
GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH = 0x000A0004
GAMEMANAGER_ERR_INVALID_JOIN_METHOD = 0x000D0004
GAMEMANAGER_ERR_PERMISSION_DENIED = 0x001E0004
GAMEMANAGER_ERR_PLAYER_NOT_FOUND = 0x00650004
GAMEMANAGER_ERR_ALREADY_GAME_MEMBER = 0x00670004
GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED = 0x006F0004
GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO = 0x00E80004
GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL = 0x00E60004
GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE = 0x00FA0004
GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY = 0x00FB0004
GAMEMANAGER_ERR_TEAM_NOT_ALLOWED = 0x00FD0004
GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID = 0x00FE0004
GAMEBROWSER_ERR_INVALID_CAPACITY = 0x01920004
GAMEBROWSER_ERR_INVALID_LIST_ID = 0x01930004
GAMEBROWSER_ERR_NOT_LIST_OWNER = 0x01940004
GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND = 0x012D0004
GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA = 0x00C80004
GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID = 0x00C90004
GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER = 0x00CA0004
ERR_AUTHENTICATION_REQUIRED = 0x40040000
# Join methods a client may ask for; the larger ones are the service's own.
CLIENT_JOIN_METHODS = (1, 2, 4, 8)

COMPONENT = Component(COMPONENT_ID, 'GameManager', [
    Command(1, 'createGame', CreateGameRequest, CreateGameResponse),
    Command(2, 'destroyGame', DestroyGameRequest, DestroyGameResponse),
    Command(3, 'advanceGameState', AdvanceGameStateRequest),
    Command(4, 'setGameSettings', SetGameSettingsRequest),
    Command(5, 'setPlayerCapacity', SetPlayerCapacityRequest),
    Command(7, 'setGameAttributes', SetGameAttributesRequest),
    Command(8, 'setPlayerAttributes', SetPlayerAttributesRequest),
    Command(9, 'joinGame', JoinGameRequest, JoinGameResponse, EntryCriteriaError),
    Command(11, 'removePlayer', RemovePlayerRequest),
    Command(13, 'startMatchmaking', StartMatchmakingRequest, StartMatchmakingResponse, MatchmakingCriteriaError),
    Command(14, 'cancelMatchmaking', CancelMatchmakingRequest),
    Command(15, 'finalizeGameCreation', UpdateGameSessionRequest),
    Command(19, 'replayGame', ReplayGameRequest),
    Command(21, 'joinGameByGroup', JoinGameRequest, JoinGameResponse, EntryCriteriaError),
    Command(22, 'leaveGameByGroup', RemovePlayerRequest),
    Command(24, 'updateGameHostMigrationStatus', UpdateGameHostMigrationStatusRequest),
    Command(25, 'resetDedicatedServer', CreateGameRequest, JoinGameResponse),
    Command(29, 'updateMeshConnection', UpdateMeshConnectionRequest),
    Command(100, 'getGameListSnapshot', GetGameListRequest, GetGameListResponse),
    Command(101, 'getGameListSubscription', GetGameListRequest, GetGameListResponse),
    Command(102, 'destroyGameList', DestroyGameListRequest),
    Command(103, 'getFullGameData', GetFullGameDataRequest, GetFullGameDataResponse),
    Command(104, 'getMatchmakingConfig', None, GetMatchmakingConfigResponse),
    Command(106, 'addAdminPlayer', UpdateAdminListRequest),
    Command(107, 'removeAdminPlayer', UpdateAdminListRequest),
    Command(109, 'changeGameTeamId', ChangeTeamIdRequest),
], notifications=[
    (NOTIFY_MATCHMAKING_FAILED, 'NotifyMatchmakingFailed'),
    (NOTIFY_MATCHMAKING_ASYNC_STATUS, 'NotifyMatchmakingAsyncStatus'),
    (NOTIFY_GAME_REMOVED, 'NotifyGameRemoved'), (NOTIFY_GAME_SETUP, 'NotifyGameSetup'),
    (NOTIFY_PLAYER_JOINING, 'NotifyPlayerJoining'), (NOTIFY_PLAYER_REMOVED, 'NotifyPlayerRemoved'),
    (NOTIFY_GAME_ATTRIB_CHANGE, 'NotifyGameAttribChange'), (NOTIFY_PLAYER_ATTRIB_CHANGE, 'NotifyPlayerAttribChange'),
    (NOTIFY_GAME_STATE_CHANGE, 'NotifyGameStateChange'),
    (NOTIFY_GAME_CAPACITY_CHANGE, 'NotifyGameCapacityChange'), (NOTIFY_GAME_RESET, 'NotifyGameReset'),
    (NOTIFY_GAME_SETTINGS_CHANGE, 'NotifyGameSettingsChange'),
    (NOTIFY_GAME_TEAM_ID_CHANGE, 'NotifyGameTeamIdChange'), (NOTIFY_GAME_LIST_UPDATE, 'NotifyGameListUpdate'),
    (NOTIFY_ADMIN_LIST_CHANGE, 'NotifyAdminListChange'),
], errors=[
    (GAMEMANAGER_ERR_INVALID_GAME_ID, 'GAMEMANAGER_ERR_INVALID_GAME_ID'),
    (GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, 'GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION'),
    (GAMEMANAGER_ERR_GAME_FULL, 'GAMEMANAGER_ERR_GAME_FULL'),
    (GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH, 'GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH'),
    (GAMEMANAGER_ERR_INVALID_JOIN_METHOD, 'GAMEMANAGER_ERR_INVALID_JOIN_METHOD'),
    (GAMEMANAGER_ERR_PERMISSION_DENIED, 'GAMEMANAGER_ERR_PERMISSION_DENIED'),
    (GAMEMANAGER_ERR_PLAYER_NOT_FOUND, 'GAMEMANAGER_ERR_PLAYER_NOT_FOUND'),
    (GAMEMANAGER_ERR_ALREADY_GAME_MEMBER, 'GAMEMANAGER_ERR_ALREADY_GAME_MEMBER'),
    (GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED, 'GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED'),
    (GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO, 'GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO'),
    (GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL, 'GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL'),
    (GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE, 'GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE'),
    (GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY, 'GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY'),
    (GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, 'GAMEMANAGER_ERR_TEAM_NOT_ALLOWED'),
    (GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID, 'GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID'),
    (GAMEBROWSER_ERR_INVALID_CAPACITY, 'GAMEBROWSER_ERR_INVALID_CAPACITY'),
    (GAMEBROWSER_ERR_INVALID_LIST_ID, 'GAMEBROWSER_ERR_INVALID_LIST_ID'),
    (GAMEBROWSER_ERR_NOT_LIST_OWNER, 'GAMEBROWSER_ERR_NOT_LIST_OWNER'),
    (GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND, 'GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND'),
    (GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA, 'GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA'),
    (GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID, 'GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID'),
    (GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER, 'GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER'),
])


class Member:
    """A persona in a game, served through the connection that placed it there."""

    def __init__(self, connection, record):
        self.connection = connection
        self.record = record


# The ended games whose members the server still knows, for their late game reports.
ENDED_GAMES_KEPT = 1024


class Roster(dict):
    """A game's members by persona id, in the order they came, and everyone who was one."""

    def __init__(self):
        super().__init__()
        self.ever = set()

    def __setitem__(self, persona_id, member):
        self.ever.add(persona_id)
        super().__setitem__(persona_id, member)


class Game:
    def __init__(self, data):
        self.data = data
        self.members = Roster()  # persona id: Member, in the order they came
        self.finalized = False
        # (reporting persona id, peer player id): (status, flags), the latest report of each.
        self.mesh = {}
        # The pairs of members (frozensets of two persona ids) whose peer link either of them has
        # reported up.
        self.linked = set()
        # persona id: the host migration type it last reported done.
        self.migrations = {}


def _games(server):
    return server.games


def _persona(connection):
    persona = getattr(connection, 'persona', None)
    if getattr(connection, 'account_id', None) is None or persona is None:
        raise ServiceError(ERR_AUTHENTICATION_REQUIRED)
    return persona


def _game(server, game_id):
    game = _games(server).get(game_id)
    if game is None:
        raise ServiceError(GAMEMANAGER_ERR_INVALID_GAME_ID)
    return game


def _player(game, connection, persona, request, address=None):
    slot = max((m.record.mSlotId for m in game.members.values()), default=-1) + 1
    if address is None:
        address = getattr(request, 'mPlayerNetworkAddress', None) or NetworkAddress()
    return ReplicatedGamePlayer(mGameId=game.data.mGameId, mPersonaName=persona[1], mPlayerId=persona[0],
                                mPlayerNetworkAddress=address,
                                mPlayerAttribs=dict(request.mPlayerAttribs), mSlotId=slot,
                                mSlotType=getattr(request, 'mSlotType', 0), mPlayerState=ACTIVE_CONNECTING,
                                mTeamId=getattr(request, 'mTeamId', 0xFFFF),
                                mTeamIndex=getattr(request, 'mTeamIndex', 0xFFFF))


def _two(values):
    """A public and a private slot count, whatever the length sent."""
    values = list(values)[:2]
    return values + [0] * (2 - len(values))


def _admin_game(server, connection, game_id):
    persona = _persona(connection)
    game = _game(server, game_id)
    if persona[0] not in game.data.mAdminPlayerList:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    return game


class BrowserList:
    """A game list of one connection: the ids of the games it shows, in the order they came."""

    def __init__(self, connection, list_id, subscribed, capacity, version):
        self.connection = connection
        self.list_id = list_id
        self.subscribed = subscribed
        self.capacity = capacity
        self.version = version
        self.games = []


def _browser_data(game):
    counts = [0, 0]
    for member in game.members.values():
        if member.record.mSlotType < 2:
            counts[member.record.mSlotType] += 1
    teams = [GameBrowserTeamInfo(mTeamId=t.mTeamId, mTeamCapacity=t.mTeamCapacity,
                                 mTeamSize=sum(1 for m in game.members.values() if m.record.mTeamId == t.mTeamId))
             for t in game.data.mTeamCapacities]
    roster = [GameBrowserPlayerData(mPersonaName=m.record.mPersonaName, mPlayerAttribs=dict(m.record.mPlayerAttribs),
                                    mPlayerId=m.record.mPlayerId, mTeamId=m.record.mTeamId,
                                    mTeamIndex=m.record.mTeamIndex) for m in game.members.values()]
    data = game.data
    return GameBrowserMatchData(mFitScore=LIST_FIT_SCORE, mGameData=GameBrowserGameData(
        mAdminPlayerList=list(data.mAdminPlayerList), mGameAttribs=dict(data.mGameAttribs),
        mSlotCapacities=list(data.mSlotCapacities), mGameId=data.mGameId, mGameName=data.mGameName,
        mGameSettings=data.mGameSettings, mGameState=data.mGameState, mHostId=data.mTopologyHostInfo.mPlayerId,
        mPlayerCounts=counts, mGameRoster=roster, mGameBrowserTeamInfoVector=teams,
        mGameProtocolVersionString=data.mGameProtocolVersionString))


async def _send(connection, notification, message, caller):
    if connection is caller:
        caller.after_reply(COMPONENT_ID, notification, message)
        return
    try:
        await connection.notify(COMPONENT_ID, notification, message)
    except (ConnectionError, OSError):
        pass


async def _refresh_lists(server, game, caller=None):
    """Tells every subscription that shows the game, or has room for it, what became of it."""
    game_id = game.data.mGameId
    alive = game_id in _games(server) and game.members
    for browser in list(server.game_lists.values()):
        if not browser.subscribed:
            continue
        shown = game_id in browser.games
        fits = alive and game.data.mGameProtocolVersionString == browser.version
        if shown and not fits:
            browser.games.remove(game_id)
            update = NotifyGameListUpdate(mListId=browser.list_id, mRemovedGameList=[game_id], mUpdateFlag=1)
        elif fits and (shown or len(browser.games) < browser.capacity):
            if not shown:
                browser.games.append(game_id)
            update = NotifyGameListUpdate(mListId=browser.list_id, mUpdatedGames=[_browser_data(game)], mUpdateFlag=1)
        else:
            continue
        await _send(browser.connection, NOTIFY_GAME_LIST_UPDATE, update, caller)


def _setup(game, context):
    return NotifyGameSetup(mGameData=game.data, mGameRoster=[m.record for m in game.members.values()],
                           mSetupReason=GameSetupReason(0, DatalessSetupContext(mSetupContext=context)))


async def _tell(members, notification, message, caller=None):
    """Tells the members; the caller hears it after the reply to its request."""
    for member in list(members):
        if member.connection is caller:
            caller.after_reply(COMPONENT_ID, notification, message)
            continue
        try:
            await member.connection.notify(COMPONENT_ID, notification, message)
        except (ConnectionError, OSError):
            pass


def was_member(server, game_id, persona_id):
    """Whether the persona is or was a member of the game, which goes on or ended lately."""
    game = _games(server).get(game_id)
    if game is not None:
        return persona_id in game.members.ever
    return persona_id in getattr(server, 'ended_games', {}).get(game_id, ())


async def _end_game(server, game, reason, caller=None):
    _games(server).pop(game.data.mGameId, None)
    usersessions.tell_friends_games(server, list(game.members))
    ended = server.__dict__.setdefault('ended_games', {})
    ended[game.data.mGameId] = frozenset(game.members.ever)
    while len(ended) > ENDED_GAMES_KEPT:
        del ended[next(iter(ended))]
    await _tell(game.members.values(), NOTIFY_GAME_REMOVED,
                NotifyGameRemoved(mGameId=game.data.mGameId, mReason=reason), caller)
    await _refresh_lists(server, game, caller)


async def _remove(server, game, persona_id, reason, context=0, caller=None, tell_gone=False):
    """The player leaves; it hears so itself as the others do (when it is still connected: a
    player taken out for its lost connection only when `tell_gone`), the last one too, before its
    game goes."""
    gone = game.members.pop(persona_id)
    usersessions.tell_friends_games(server, [persona_id])
    told = list(game.members.values())
    if reason != PLAYER_CONN_LOST or tell_gone:
        told.append(gone)
    await _tell(told, NOTIFY_PLAYER_REMOVED,
                NotifyPlayerRemoved(mGameId=game.data.mGameId, mPlayerId=persona_id, mReason=reason,
                                    mTitleContext=context), caller)
    if not game.members:
        await _end_game(server, game, SYS_GAME_ENDING, caller)
        return
    await _refresh_lists(server, game, caller)


@COMPONENT.handler(1)
async def create_game(server, connection, request):
    persona = _persona(connection)
    if request.mMaxPlayerCapacity == 0:
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO)
    games = _games(server)
    host = HostInfo(mPlayerId=persona[0], mSlotId=0)
    data = None

    def data_for(game_id):
        # A new game starts initializing; its admin moves it on to the lobby.
        nonlocal data
        data = ReplicatedGameData(
            mGameId=game_id, mGameName=request.mGameName, mGameState=INITIALIZING,
            mGameSettings=request.mGameSettings,
            mGameAttribs=dict(request.mGameAttribs), mEntryCriteria=dict(request.mEntryCriteria),
            mMaxPlayerCapacity=request.mMaxPlayerCapacity, mNetworkTopology=request.mNetworkTopology,
            mVoipTopology=request.mVoipTopology,
            mAdminPlayerList=[persona[0]], mTopologyHostInfo=host, mPlatformHostInfo=HostInfo(mPlayerId=persona[0]),
            mGameProtocolVersionString=request.mGameProtocolVersionString,
            mSlotCapacities=_two(request.mSlotCapacities) if request.mSlotCapacities else [request.mMaxPlayerCapacity, 0],
            mTeamCapacities=[TeamCapacity(mTeamId=t.mTeamId, mTeamCapacity=t.mTeamCapacity, mTeamIndex=i)
                             for i, t in enumerate(request.mTeamCapacities)],
            mHostNetworkAddressList=list(request.mHostNetworkAddressList),
            mServerGameKey=str(uuid.UUID(bytes=secrets.token_bytes(16), version=4)))
        return encode(data)
    # The game is kept in the store as it was made, under the id its reports name.
    server.store.create_game(persona[0], data_for)
    game = Game(data)
    games[data.mGameId] = game
    # The host is reached at the first address it gave for its game.
    host_address = request.mHostNetworkAddressList[0] if request.mHostNetworkAddressList else None
    game.members[persona[0]] = Member(connection, _player(game, connection, persona, request, host_address))
    usersessions.tell_friends_games(server, [persona[0]])
    connection.after_reply(COMPONENT_ID, NOTIFY_GAME_SETUP, _setup(game, CREATE_GAME_SETUP_CONTEXT))
    await _refresh_lists(server, game, connection)
    return CreateGameResponse(mGameId=data.mGameId)


async def _join(server, connection, request):
    persona = _persona(connection)
    if request.mJoinMethod not in CLIENT_JOIN_METHODS:
        raise ServiceError(GAMEMANAGER_ERR_INVALID_JOIN_METHOD)
    if request.mGameId:
        game = _game(server, request.mGameId)
    else:
        # The game a user is in, by Fenra id or persona name.
        wanted = request.mUser
        game = next((g for g in _games(server).values() for m in g.members.values()
                     if (wanted.mFenraId and m.record.mPlayerId == wanted.mFenraId)
                     or (wanted.mName and m.record.mPersonaName == wanted.mName)), None)
        if game is None:
            raise ServiceError(GAMEMANAGER_ERR_INVALID_GAME_ID)
    if persona[0] in game.members:
        raise ServiceError(GAMEMANAGER_ERR_ALREADY_GAME_MEMBER)
    if request.mGameProtocolVersionString != game.data.mGameProtocolVersionString:
        raise ServiceError(GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH)
    failed = failed_entry_rule(game.data.mEntryCriteria, request.mPlayerAttribs)
    if failed is not None:
        raise ServiceError(GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED, EntryCriteriaError(mFailedCriteria=failed))
    if len(game.members) >= game.data.mMaxPlayerCapacity:
        raise ServiceError(GAMEMANAGER_ERR_GAME_FULL)
    others = list(game.members.values())
    record = _player(game, connection, persona, request)
    game.members[persona[0]] = Member(connection, record)
    usersessions.tell_friends_games(server, [persona[0]])
    await _tell(others, NOTIFY_PLAYER_JOINING, NotifyPlayerJoining(mGameId=game.data.mGameId, mJoiningPlayer=record))
    connection.after_reply(COMPONENT_ID, NOTIFY_GAME_SETUP, _setup(game, JOIN_GAME_SETUP_CONTEXT))
    await _refresh_lists(server, game, connection)
    return JoinGameResponse(mGameId=game.data.mGameId)


ENTRY_RULE_OPERATORS = {
    '==': lambda a, b: a == b, '!=': lambda a, b: a != b, '<=': lambda a, b: a <= b,
    '>=': lambda a, b: a >= b, '<': lambda a, b: a < b, '>': lambda a, b: a > b,
}
ENTRY_RULE_ORDERED = ('<=', '>=', '<', '>')


def _entry_rule_met(text, attributes):
    """A rule reads "<player attribute> <operator> <value>", with the operators ==, !=, <, <=, >
    and >=: the two sides are compared as whole numbers when both are, else (== and != only) as
    texts. A player without the attribute, or a rule that cannot be read, does not meet it."""
    parts = text.split(None, 2)
    if len(parts) != 3 or parts[1] not in ENTRY_RULE_OPERATORS or parts[0] not in attributes:
        return False
    held, operator, wanted = attributes[parts[0]].strip(), parts[1], parts[2].strip()
    try:
        held, wanted = int(held, 10), int(wanted, 10)
    except ValueError:
        if operator in ENTRY_RULE_ORDERED:
            return False
    return ENTRY_RULE_OPERATORS[operator](held, wanted)


def failed_entry_rule(criteria, attributes):
    """The name of the first rule (in name order) the player's attributes do not meet, or None."""
    for name in sorted(criteria):
        if not _entry_rule_met(criteria[name], attributes):
            return name
    return None


COMPONENT.handler(9)(_join)
COMPONENT.handler(21)(_join)


async def _remove_player(server, connection, request):
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] not in game.members:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    target = request.mPlayerId or persona[0]
    if target not in game.members:
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_NOT_FOUND)
    # A player leaves by itself; only an admin of the game takes another one out.
    if target != persona[0] and persona[0] not in game.data.mAdminPlayerList:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    await _remove(server, game, target, request.mReason, request.mTitleContext, connection)
    return None


COMPONENT.handler(11)(_remove_player)
COMPONENT.handler(22)(_remove_player)


@COMPONENT.handler(2)
async def destroy_game(server, connection, request):
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] not in game.data.mAdminPlayerList:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    await _end_game(server, game, request.mReason, connection)
    return DestroyGameResponse(mGameId=game.data.mGameId)


@COMPONENT.handler(3)
async def advance_game_state(server, connection, request):
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] not in game.data.mAdminPlayerList:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    game.data.mGameState = request.mNewGameState
    await _tell(game.members.values(), NOTIFY_GAME_STATE_CHANGE,
                NotifyGameStateChange(mGameId=game.data.mGameId, mNewGameState=request.mNewGameState), connection)
    await _refresh_lists(server, game, connection)
    return None


@COMPONENT.handler(19)
async def replay_game(server, connection, request):
    """An admin plays the game that ended again: from its post-game state it is back before the
    race (its members and their links stay), and every member hears so."""
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] not in game.data.mAdminPlayerList:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    if game.data.mGameState != POST_GAME:
        raise ServiceError(GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION)
    game.data.mGameState = PRE_GAME
    server.log.info('GameManager: game %d is played again', game.data.mGameId)
    await _tell(game.members.values(), NOTIFY_GAME_STATE_CHANGE,
                NotifyGameStateChange(mGameId=game.data.mGameId, mNewGameState=PRE_GAME), connection)
    await _refresh_lists(server, game, connection)
    return None


@COMPONENT.handler(15)
async def finalize_game_creation(server, connection, request):
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] != game.data.mTopologyHostInfo.mPlayerId:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    game.finalized = True
    return None


@COMPONENT.handler(29)
async def update_mesh_connection(server, connection, request):
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] not in game.members:
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_NOT_FOUND)
    for entry in request.mMeshConnectionStatusList:
        game.mesh[(persona[0], entry.mPlayerId)] = (entry.mConnectionStatus, entry.mConnectionFlags)
        pair = frozenset((persona[0], entry.mPlayerId))
        if entry.mConnectionStatus == MESH_CONNECTED:
            game.linked.add(pair)
        elif (entry.mConnectionStatus == MESH_DISCONNECTED and pair not in game.linked
              and entry.mPlayerId in game.members and entry.mPlayerId != persona[0]):
            # A peer link that never came up: of its two players the one who came to the game
            # later (never the game's first member, its host) cannot play in it, and is taken out
            # for its lost connection; it hears so itself, as it is still connected here.
            order = list(game.members)
            later = max((persona[0], entry.mPlayerId), key=order.index)
            server.log.info('GameManager: game %d: the peer link of %d and %d never came up; %d is taken out',
                            game.data.mGameId, persona[0], entry.mPlayerId, later)
            await _remove(server, game, later, PLAYER_CONN_LOST, caller=connection, tell_gone=True)
            break
    return None


@COMPONENT.handler(24)
async def update_host_migration_status(server, connection, request):
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] not in game.members:
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_NOT_FOUND)
    # The latest report of each member: the migration it saw through.
    game.migrations[persona[0]] = request.mHostMigrationType
    return None


@COMPONENT.handler(25)
async def reset_dedicated_server(server, connection, request):
    """A dedicated server's game that waits to be reset starts again as the caller's."""
    persona = _persona(connection)
    game = next((g for g in _games(server).values()
                 if g.data.mNetworkTopology == 1 and g.data.mGameState == RESETABLE
                 and g.data.mGameProtocolVersionString == request.mGameProtocolVersionString
                 and persona[0] not in g.members and len(g.members) < g.data.mMaxPlayerCapacity), None)
    if game is None:
        raise ServiceError(GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND)
    game.data.mGameName = request.mGameName
    game.data.mGameSettings = request.mGameSettings
    game.data.mGameAttribs = dict(request.mGameAttribs)
    game.data.mGameState = INITIALIZING
    others = list(game.members.values())
    address = request.mHostNetworkAddressList[0] if request.mHostNetworkAddressList else None
    record = _player(game, connection, persona, request, address)
    game.members[persona[0]] = Member(connection, record)
    usersessions.tell_friends_games(server, [persona[0]])
    await _tell(others, NOTIFY_GAME_RESET, NotifyGameReset(mGameData=game.data))
    await _tell(others, NOTIFY_PLAYER_JOINING, NotifyPlayerJoining(mGameId=game.data.mGameId, mJoiningPlayer=record))
    connection.after_reply(COMPONENT_ID, NOTIFY_GAME_SETUP, NotifyGameSetup(
        mGameData=game.data, mGameRoster=[m.record for m in game.members.values()],
        mSetupReason=GameSetupReason(RESET_DEDICATED_SERVER_SETUP_CONTEXT, ResetDedicatedServerSetupContext())))
    return JoinGameResponse(mGameId=game.data.mGameId)


@COMPONENT.handler(104)
async def get_matchmaking_config(server, connection, request):
    _persona(connection)
    sites = [util.QOS_SITE_ALIAS] if getattr(server, 'qos_sites', False) else []
    return GetMatchmakingConfigResponse(
        mPredefinedRules=[GAME_SIZE_RULE, PLAYLIST_RULE, CAR_TIER_RULE],
        mPingSiteRuleConfig=PredefinedPingSiteRuleConfig(mRuleConfig=PING_SITE_RULE, mPossibleValues=sites))


class MatchmakingSession:
    """A search that found nothing yet: it waits for its cancel or the end of its duration."""

    def __init__(self, session_id, connection, persona):
        self.session_id = session_id
        self.connection = connection
        self.persona = persona
        self.timer = None


def _size_rule(request):
    rule = request.mCriteriaData.mGameSizeRulePrefs
    if rule.mFitThresholdName and rule.mFitThresholdName not in GAME_SIZE_RULE.mFitThresholdNames:
        return None, 'Game size rule: no fit threshold "%s"' % rule.mFitThresholdName
    custom = request.mCriteriaData.mCustomCriteriaData
    for label, record in (('Playlist', custom.mPlaylistCriteria), ('Car tier', custom.mCarCriteria)):
        if record.mFitThresholdName not in ('', EXACT_MATCH):
            return None, '%s rule: no fit threshold "%s"' % (label, record.mFitThresholdName)
    if rule.mMinPlayerCount < 1 or rule.mMinPlayerCount > rule.mMaxPlayerCount:
        return None, 'Game size rule: %d to %d players is no range' % (rule.mMinPlayerCount, rule.mMaxPlayerCount)
    if not rule.mMinPlayerCount <= rule.mDesiredPlayerCount <= rule.mMaxPlayerCount:
        return None, 'Game size rule: %d players wanted outside %d to %d' % (
            rule.mDesiredPlayerCount, rule.mMinPlayerCount, rule.mMaxPlayerCount)
    return rule, None


def _leading_number(text):
    """A decimal text read as the game reads its attributes: its leading digits, 0 with none."""
    text = text.strip()
    sign = -1 if text[:1] == '-' else 1
    digits = text[1:] if text[:1] in '+-' and text else text
    count = len(digits) - len(digits.lstrip('0123456789'))
    return sign * int(digits[:count]) if count else 0


def _custom_rules_met(game, custom):
    """The game's own rules a search names with an exact match: its "playlist" and "cartier"
    attributes hold the values searched for. A game that names no such attribute is not held
    to that rule."""
    for record, attribute, value in ((custom.mPlaylistCriteria, 'playlist', custom.mPlaylistCriteria.mPlaylistId),
                                     (custom.mCarCriteria, 'cartier', custom.mCarCriteria.mCarTier)):
        held = game.data.mGameAttribs.get(attribute)
        if record.mFitThresholdName == EXACT_MATCH and held is not None and _leading_number(held) != value:
            return False
    return True


def _fitting_game(server, persona, request, rule):
    """The first open game of the caller's protocol whose capacity the size rule accepts, whose
    playlist and car tier the search's exact-match rules accept, and whose entry rules the
    caller's attributes meet."""
    for game in _games(server).values():
        capacity = game.data.mMaxPlayerCapacity
        if (persona[0] not in game.members
                and game.data.mGameProtocolVersionString == request.mGameProtocolVersionString
                and len(game.members) < capacity and rule.mMinPlayerCount <= capacity
                and _custom_rules_met(game, request.mCriteriaData.mCustomCriteriaData)
                and failed_entry_rule(game.data.mEntryCriteria, request.mPlayerAttribs) is None):
            return game
    return None


def _status(session_id, games, rule):
    status = MatchmakingAsyncStatus(
        mFindGameStatus=FindGameStatus(mGameCount=games),
        mGameSizeRuleStatus=GameSizeRuleStatus(mMaxPlayerCapacity=rule.mMaxPlayerCount,
                                               mMinPlayerCount=rule.mMinPlayerCount))
    return NotifyMatchmakingAsyncStatus(mSessionId=session_id, mMatchmakingAsyncStatusList=[status])


async def _end_session(server, session, result):
    server.matchmaking.pop(session.session_id, None)
    if session.timer is not None:
        session.timer.cancel()
    try:
        await session.connection.notify(COMPONENT_ID, NOTIFY_MATCHMAKING_FAILED, NotifyMatchmakingFailed(
            mSessionId=session.session_id, mMaxPossibleFitScore=MAX_FIT_SCORE, mMatchmakingResult=result))
    except (ConnectionError, OSError):
        pass


@COMPONENT.handler(13)
async def start_matchmaking(server, connection, request):
    persona = _persona(connection)
    rule, refusal = _size_rule(request)
    if rule is None:
        raise ServiceError(GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA, MatchmakingCriteriaError(mErrMessage=refusal))
    session_id = next(server.session_ids)
    game = _fitting_game(server, persona, request, rule)
    # The search is heard first: the games looked at, then (with one found) the games that fit.
    connection.after_reply(COMPONENT_ID, NOTIFY_MATCHMAKING_ASYNC_STATUS, _status(session_id, len(_games(server)), rule))
    if game is None:
        session = MatchmakingSession(session_id, connection, persona)
        server.matchmaking[session_id] = session
        duration = request.mSessionDuration / 1000.0
        session.timer = asyncio.get_running_loop().call_later(
            duration, lambda: asyncio.ensure_future(_end_session(server, session, SESSION_TIMED_OUT)))
        return StartMatchmakingResponse(mSessionId=session_id)
    connection.after_reply(COMPONENT_ID, NOTIFY_MATCHMAKING_ASYNC_STATUS, _status(session_id, 1, rule))
    others = list(game.members.values())
    record = _player(game, connection, persona, request)
    game.members[persona[0]] = Member(connection, record)
    usersessions.tell_friends_games(server, [persona[0]])
    await _tell(others, NOTIFY_PLAYER_JOINING, NotifyPlayerJoining(mGameId=game.data.mGameId, mJoiningPlayer=record))
    # Fit: all of it when the game's capacity is what the racer wanted, half when it only fits.
    fit = MAX_FIT_SCORE if game.data.mMaxPlayerCapacity == rule.mDesiredPlayerCount else MAX_FIT_SCORE // 2
    context = MatchmakingSetupContext(mSessionId=session_id, mFitScore=fit, mMaxPossibleFitScore=MAX_FIT_SCORE,
                                      mMatchmakingResult=SUCCESS_JOINED_EXISTING_GAME)
    connection.after_reply(COMPONENT_ID, NOTIFY_GAME_SETUP, NotifyGameSetup(
        mGameData=game.data, mGameRoster=[m.record for m in game.members.values()],
        mSetupReason=GameSetupReason(MATCHMAKING_SETUP_CONTEXT, context)))
    return StartMatchmakingResponse(mSessionId=session_id)


@COMPONENT.handler(14)
async def cancel_matchmaking(server, connection, request):
    persona = _persona(connection)
    session = server.matchmaking.get(request.mSessionId)
    if session is None:
        raise ServiceError(GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID)
    if session.persona[0] != persona[0]:
        raise ServiceError(GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER)
    server.matchmaking.pop(session.session_id, None)
    session.timer.cancel()
    connection.after_reply(COMPONENT_ID, NOTIFY_MATCHMAKING_FAILED, NotifyMatchmakingFailed(
        mSessionId=session.session_id, mMaxPossibleFitScore=MAX_FIT_SCORE, mMatchmakingResult=SESSION_CANCELED))
    return None


async def close_games(server, connection):
    """A connection that ends takes its personas out of their games, ends their searches, and its
    lists go."""
    for session in [s for s in server.matchmaking.values() if s.connection is connection]:
        server.matchmaking.pop(session.session_id, None)
        session.timer.cancel()
    for list_id in [i for i, browser in server.game_lists.items() if browser.connection is connection]:
        del server.game_lists[list_id]
    for game in list(_games(server).values()):
        for persona_id in [p for p, m in game.members.items() if m.connection is connection]:
            await _remove(server, game, persona_id, PLAYER_CONN_LOST)


@COMPONENT.handler(7)
async def set_game_attributes(server, connection, request):
    game = _admin_game(server, connection, request.mGameId)
    game.data.mGameAttribs.update(request.mGameAttribs)
    await _tell(game.members.values(), NOTIFY_GAME_ATTRIB_CHANGE,
                NotifyGameAttribChange(mGameId=game.data.mGameId, mGameAttribs=dict(request.mGameAttribs)),
                connection)
    await _refresh_lists(server, game, connection)
    return None


@COMPONENT.handler(8)
async def set_player_attributes(server, connection, request):
    """A member's own attributes, or an admin's change of another member's, told to every member."""
    persona = _persona(connection)
    game = _game(server, request.mGameId)
    if persona[0] not in game.members:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    member = game.members.get(request.mPlayerId)
    if member is None:
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_NOT_FOUND)
    if request.mPlayerId != persona[0] and persona[0] not in game.data.mAdminPlayerList:
        raise ServiceError(GAMEMANAGER_ERR_PERMISSION_DENIED)
    member.record.mPlayerAttribs.update(request.mPlayerAttribs)
    await _tell(game.members.values(), NOTIFY_PLAYER_ATTRIB_CHANGE,
                NotifyPlayerAttribChange(mGameId=game.data.mGameId, mPlayerId=request.mPlayerId,
                                         mPlayerAttribs=dict(request.mPlayerAttribs)), connection)
    await _refresh_lists(server, game, connection)
    return None


@COMPONENT.handler(4)
async def set_game_settings(server, connection, request):
    """Who may join and how: the admin's new settings word, told to every member."""
    game = _admin_game(server, connection, request.mGameId)
    game.data.mGameSettings = request.mGameSettings
    await _tell(game.members.values(), NOTIFY_GAME_SETTINGS_CHANGE,
                NotifyGameSettingsChange(mGameId=game.data.mGameId, mGameSettings=request.mGameSettings), connection)
    await _refresh_lists(server, game, connection)
    return None


async def _change_admins(server, connection, request, operation):
    """An admin adds a member to the admin list or takes one off it, told to every member; a change
    that leaves the list as it was tells nobody."""
    game = _admin_game(server, connection, request.mGameId)
    player = request.mPlayerId
    if player not in game.members:
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_NOT_FOUND)
    admins = game.data.mAdminPlayerList
    if (player in admins) == (operation == GM_ADMIN_ADDED):
        return None
    if operation == GM_ADMIN_ADDED:
        admins.append(player)
    else:
        admins.remove(player)
    await _tell(game.members.values(), NOTIFY_ADMIN_LIST_CHANGE,
                NotifyAdminListChange(mAdminPlayerId=player, mGameId=game.data.mGameId, mOperation=operation,
                                      mSecondPlayerId=_persona(connection)[0]), connection)
    return None


@COMPONENT.handler(106)
async def add_admin_player(server, connection, request):
    return await _change_admins(server, connection, request, GM_ADMIN_ADDED)


@COMPONENT.handler(107)
async def remove_admin_player(server, connection, request):
    return await _change_admins(server, connection, request, GM_ADMIN_REMOVED)


@COMPONENT.handler(5)
async def set_player_capacity(server, connection, request):
    game = _admin_game(server, connection, request.mGameId)
    slots = _two(request.mSlotCapacities)
    total = sum(slots)
    if total == 0:
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO)
    if total < len(game.members):
        raise ServiceError(GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL)
    teams = list(request.mTeamCapacities)
    if len(teams) != len(game.data.mTeamCapacities):
        raise ServiceError(GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE)
    if teams and sum(t.mTeamCapacity for t in teams) != total:
        raise ServiceError(GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID)
    game.data.mSlotCapacities = slots
    game.data.mMaxPlayerCapacity = total
    if teams:
        game.data.mTeamCapacities = [TeamCapacity(mTeamId=t.mTeamId, mTeamCapacity=t.mTeamCapacity, mTeamIndex=i)
                                     for i, t in enumerate(teams)]
    await _tell(game.members.values(), NOTIFY_GAME_CAPACITY_CHANGE,
                NotifyGameCapacityChange(mGameId=game.data.mGameId, mSlotCapacities=slots,
                                         mTeamCapacities=list(game.data.mTeamCapacities)), connection)
    await _refresh_lists(server, game, connection)
    return None


@COMPONENT.handler(109)
async def change_game_team_id(server, connection, request):
    game = _admin_game(server, connection, request.mGameId)
    teams = game.data.mTeamCapacities
    if request.mTeamIndex != NO_TEAM:
        index = request.mTeamIndex if request.mTeamIndex < len(teams) else None
    else:
        index = next((i for i, t in enumerate(teams) if t.mTeamId == request.mOldTeamId), None)
    if index is None or request.mNewTeamId == NO_TEAM:
        raise ServiceError(GAMEMANAGER_ERR_TEAM_NOT_ALLOWED)
    old = teams[index].mTeamId
    if request.mNewTeamId != UNBOUND_TEAM and any(t.mTeamId == request.mNewTeamId for t in teams):
        raise ServiceError(GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY)
    teams[index].mTeamId = request.mNewTeamId
    for member in game.members.values():
        if member.record.mTeamId == old:
            member.record.mTeamId = request.mNewTeamId
    await _tell(game.members.values(), NOTIFY_GAME_TEAM_ID_CHANGE,
                NotifyGameTeamIdChange(mGameId=game.data.mGameId, mNewTeamId=request.mNewTeamId, mOldTeamId=old,
                                       mTeamIndex=index), connection)
    await _refresh_lists(server, game, connection)
    return None


async def _open_list(server, connection, request, subscribed):
    _persona(connection)
    if request.mListCapacity == 0:
        raise ServiceError(GAMEBROWSER_ERR_INVALID_CAPACITY)
    browser = BrowserList(connection, next(server.game_list_ids), subscribed, request.mListCapacity,
                          request.mGameProtocolVersionString)
    server.game_lists[browser.list_id] = browser
    shown = [g for g in _games(server).values()
             if g.members and g.data.mGameProtocolVersionString == browser.version][:browser.capacity]
    browser.games = [g.data.mGameId for g in shown]
    # The first update holds the whole list: it is marked complete.
    connection.after_reply(COMPONENT_ID, NOTIFY_GAME_LIST_UPDATE, NotifyGameListUpdate(
        mListId=browser.list_id, mUpdatedGames=[_browser_data(g) for g in shown], mUpdateFlag=1))
    return GetGameListResponse(mListId=browser.list_id, mMaxPossibleFitScore=LIST_FIT_SCORE)


@COMPONENT.handler(100)
async def get_game_list_snapshot(server, connection, request):
    return await _open_list(server, connection, request, False)


@COMPONENT.handler(101)
async def get_game_list_subscription(server, connection, request):
    return await _open_list(server, connection, request, True)


@COMPONENT.handler(102)
async def destroy_game_list(server, connection, request):
    _persona(connection)
    browser = server.game_lists.get(request.mListId)
    if browser is None:
        raise ServiceError(GAMEBROWSER_ERR_INVALID_LIST_ID)
    if browser.connection is not connection:
        raise ServiceError(GAMEBROWSER_ERR_NOT_LIST_OWNER)
    del server.game_lists[request.mListId]
    return None


def _data_for(game, persona_id):
    """The game's data as a player sees it: the key of its peers' traffic only for its members."""
    if persona_id in game.members:
        return game.data
    seen = ReplicatedGameData(**{m.name: getattr(game.data, m.name) for m in ReplicatedGameData.MEMBERS})
    seen.mServerGameKey = ''
    return seen


@COMPONENT.handler(103)
async def get_full_game_data(server, connection, request):
    """The games of the ids asked for, each once, with their rosters; unknown ids are passed over."""
    persona = _persona(connection)
    found = []
    for game_id in dict.fromkeys(request.mGameIdList):
        game = _games(server).get(game_id)
        if game is not None and game.members:
            found.append(ListGameData(mGameData=_data_for(game, persona[0]),
                                      mGameRoster=[m.record for m in game.members.values()]))
    return GetFullGameDataResponse(mGames=found)
