"""The component tables against the values the components are defined with, row by row."""

import unittest

import support  # noqa: F401  (puts the server on the path)

import components
import heat2
from components import gamemanager, redirector, usersessions, util
from components.common import ClientInfo, ClientType, QosConfigInfo


def members(cls):
    return [(m.tag, m.name, m.kind.wire) for m in cls.MEMBERS]


class Tables(unittest.TestCase):
    def test_the_components_and_their_ids(self):
        found = components.load()
        self.assertEqual({cid: c.name for cid, c in found.items()},
                         {1: 'AuthenticationComponent', 4: 'GameManager', 5: 'RedirectorComponent', 6: 'PlaygroupsComponent',
                          28: 'GameReportingComponent', 9: 'UtilComponent', 15: 'MessagingComponent', 20: 'LockerComponent',
                          25: 'AssociationListsComponent', 27: 'GpsContentControllerComponent',
                          0x801: 'VantixComponent', 0x7802: 'UserSessions'})

    def test_gamemanager_commands_notifications_and_errors(self):
        component = gamemanager.COMPONENT
        self.assertEqual([(c.id, c.name, c.request, c.response, c.error) for c in component.commands.values()], [
            (1, 'createGame', gamemanager.CreateGameRequest, gamemanager.CreateGameResponse, None),
            (2, 'destroyGame', gamemanager.DestroyGameRequest, gamemanager.DestroyGameResponse, None),
            (3, 'advanceGameState', gamemanager.AdvanceGameStateRequest, None, None),
            (4, 'setGameSettings', gamemanager.SetGameSettingsRequest, None, None),
            (5, 'setPlayerCapacity', gamemanager.SetPlayerCapacityRequest, None, None),
            (7, 'setGameAttributes', gamemanager.SetGameAttributesRequest, None, None),
            (8, 'setPlayerAttributes', gamemanager.SetPlayerAttributesRequest, None, None),
            (9, 'joinGame', gamemanager.JoinGameRequest, gamemanager.JoinGameResponse,
             gamemanager.EntryCriteriaError),
            (11, 'removePlayer', gamemanager.RemovePlayerRequest, None, None),
            (13, 'startMatchmaking', gamemanager.StartMatchmakingRequest, gamemanager.StartMatchmakingResponse,
             gamemanager.MatchmakingCriteriaError),
            (14, 'cancelMatchmaking', gamemanager.CancelMatchmakingRequest, None, None),
            (15, 'finalizeGameCreation', gamemanager.UpdateGameSessionRequest, None, None),
            (19, 'replayGame', gamemanager.ReplayGameRequest, None, None),
            (21, 'joinGameByGroup', gamemanager.JoinGameRequest, gamemanager.JoinGameResponse,
             gamemanager.EntryCriteriaError),
            (22, 'leaveGameByGroup', gamemanager.RemovePlayerRequest, None, None),
            (24, 'updateGameHostMigrationStatus', gamemanager.UpdateGameHostMigrationStatusRequest, None, None),
            (25, 'resetDedicatedServer', gamemanager.CreateGameRequest, gamemanager.JoinGameResponse, None),
            (29, 'updateMeshConnection', gamemanager.UpdateMeshConnectionRequest, None, None),
            (100, 'getGameListSnapshot', gamemanager.GetGameListRequest, gamemanager.GetGameListResponse, None),
            (101, 'getGameListSubscription', gamemanager.GetGameListRequest, gamemanager.GetGameListResponse,
             None),
            (102, 'destroyGameList', gamemanager.DestroyGameListRequest, None, None),
            (103, 'getFullGameData', gamemanager.GetFullGameDataRequest, gamemanager.GetFullGameDataResponse, None),
            (104, 'getMatchmakingConfig', None, gamemanager.GetMatchmakingConfigResponse, None),
            (106, 'addAdminPlayer', gamemanager.UpdateAdminListRequest, None, None),
            (107, 'removeAdminPlayer', gamemanager.UpdateAdminListRequest, None, None),
            (109, 'changeGameTeamId', gamemanager.ChangeTeamIdRequest, None, None)])
        self.assertEqual(sorted(component.notifications.items()), [
            (10, 'NotifyMatchmakingFailed'), (12, 'NotifyMatchmakingAsyncStatus'),
            (16, 'NotifyGameRemoved'), (20, 'NotifyGameSetup'), (21, 'NotifyPlayerJoining'),
            (40, 'NotifyPlayerRemoved'), (80, 'NotifyGameAttribChange'), (90, 'NotifyPlayerAttribChange'),
            (100, 'NotifyGameStateChange'),
            (110, 'NotifyGameSettingsChange'), (111, 'NotifyGameCapacityChange'), (112, 'NotifyGameReset'), (118, 'NotifyGameTeamIdChange'),
            (201, 'NotifyGameListUpdate'), (202, 'NotifyAdminListChange')])
        self.assertEqual(sorted(component.errors.items()), [
            (0x00020004, 'GAMEMANAGER_ERR_INVALID_GAME_ID'),
            (0x00040004, 'GAMEMANAGER_ERR_GAME_FULL'),
            (0x00050004, 'GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION'),
            (0x000A0004, 'GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH'),
            (0x000D0004, 'GAMEMANAGER_ERR_INVALID_JOIN_METHOD'),
            (0x001E0004, 'GAMEMANAGER_ERR_PERMISSION_DENIED'),
            (0x00650004, 'GAMEMANAGER_ERR_PLAYER_NOT_FOUND'),
            (0x00670004, 'GAMEMANAGER_ERR_ALREADY_GAME_MEMBER'),
            (0x006F0004, 'GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED'),
            (0x00C80004, 'GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA'),
            (0x00C90004, 'GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID'),
            (0x00CA0004, 'GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER'),
            (0x00E60004, 'GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL'),
            (0x00E80004, 'GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO'),
            (0x00FA0004, 'GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE'),
            (0x00FB0004, 'GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY'),
            (0x00FD0004, 'GAMEMANAGER_ERR_TEAM_NOT_ALLOWED'),
            (0x00FE0004, 'GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID'),
            (0x012D0004, 'GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND'),
            (0x01920004, 'GAMEBROWSER_ERR_INVALID_CAPACITY'),
            (0x01930004, 'GAMEBROWSER_ERR_INVALID_LIST_ID'),
            (0x01940004, 'GAMEBROWSER_ERR_NOT_LIST_OWNER')])
        self.assertEqual((gamemanager.ReplicatedGameData.TDF_ID, gamemanager.ReplicatedGamePlayer.TDF_ID),
                         (0x3C1FCCF0, 0xC86D3EA7))
        self.assertEqual([(m.tag, m.name) for m in gamemanager.NotifyGameSetup.MEMBERS],
                         [(0x9E1B6500, 'mGameData'), (0xC32BF300, 'mGameRoster'), (0xCA587300, 'mSetupReason')])

    def test_redirector_commands_errors_and_address_kinds(self):
        component = redirector.COMPONENT
        self.assertEqual([(c.id, c.name) for c in component.commands.values()],
                         [(1, 'getServerInstance')])
        command = component.commands[1]
        self.assertEqual((command.request, command.response, command.error),
                         (redirector.ServerInstanceRequest, redirector.ServerInstanceInfo,
                          redirector.ServerInstanceError))
        self.assertEqual(sorted(component.errors.items()), [
            (0x00010005, 'REDIRECTOR_SERVER_NOT_FOUND'),
            (0x00020005, 'REDIRECTOR_NO_SERVER_CAPACITY'),
            (0x00030005, 'REDIRECTOR_NO_MATCHING_INSTANCE'),
            (0x00040005, 'REDIRECTOR_SERVER_NAME_ALREADY_IN_USE'),
            (0x00050005, 'REDIRECTOR_CLIENT_NOT_COMPATIBLE'),
            (0x00060005, 'REDIRECTOR_CLIENT_UNKNOWN'),
            (0x00070005, 'REDIRECTOR_UNKNOWN_CONNECTION_PROFILE'),
            (0x00080005, 'REDIRECTOR_SERVER_SUNSET'),
            (0x00090005, 'REDIRECTOR_SERVER_DOWN'),
            (0x000A0005, 'REDIRECTOR_INVALID_PARAMETER'),
        ])
        self.assertEqual(redirector.ServerAddressType.entries, (
            ('INTERNAL_IPPORT', 0), ('EXTERNAL_IPPORT', 1), ('XBOX_SERVER_ADDRESS', 2)))
        self.assertEqual(redirector.ServerInfoData.TDF_ID, 0xDBFBD5BC)

    def test_util_commands_errors_and_enums(self):
        component = util.COMPONENT
        self.assertEqual([(c.id, c.name) for c in component.commands.values()], [
            (1, 'fetchClientConfig'), (2, 'ping'), (3, 'setClientData'), (4, 'localizeStrings'),
            (5, 'getTelemetryServer'), (6, 'getTickerServer'), (7, 'preAuth'), (8, 'postAuth'),
            (10, 'userSettingsLoad'), (11, 'userSettingsSave'), (12, 'userSettingsLoadAll'),
            (20, 'filterForProfanity'), (21, 'fetchQosConfig'), (22, 'setClientMetrics'),
            (23, 'setConnectionState'), (24, 'getPssConfig'), (25, 'getUserOptions'),
            (26, 'setUserOptions')])
        self.assertEqual(component.command_name(9), '')
        self.assertEqual(sorted(component.errors.items()), [
            (0x00640009, 'UTIL_CONFIG_NOT_FOUND'),
            (0x00910009, 'UTIL_PSS_NO_SERVERS_AVAILABLE'),
            (0x00960009, 'UTIL_TELEMETRY_NO_SERVERS_AVAILABLE'),
            (0x00970009, 'UTIL_TELEMETRY_OUT_OF_MEMORY'),
            (0x00980009, 'UTIL_TELEMETRY_KEY_TOO_LONG'),
            (0x00990009, 'UTIL_TELEMETRY_INVALID_MAC_ADDRESS'),
            (0x009B0009, 'UTIL_TICKER_NO_SERVERS_AVAILABLE'),
            (0x009C0009, 'UTIL_TICKER_KEY_TOO_LONG'),
            (0x00C80009, 'UTIL_USS_RECORD_NOT_FOUND'),
            (0x00C90009, 'UTIL_USS_TOO_MANY_KEYS'),
            (0x00CA0009, 'UTIL_USS_DB_ERROR'),
            (0x00FA0009, 'UTIL_USS_USER_NO_EXTENDED_DATA'),
        ])
        self.assertEqual(util.TelemetryOpt.entries, (('TELEMETRY_OPT_OUT', 0), ('TELEMETRY_OPT_IN', 1)))
        self.assertEqual(util.FilterResult.entries, (
            ('FILTER_RESULT_PASSED', 0), ('FILTER_RESULT_OFFENSIVE', 1),
            ('FILTER_RESULT_UNPROCESSED', 2), ('FILTER_RESULT_STRING_TOO_LONG', 3),
            ('FILTER_RESULT_OTHER', 4)))
        self.assertEqual(ClientType.entries, (
            ('CLIENT_TYPE_GAMEPLAY_USER', 0), ('CLIENT_TYPE_CONSOLE_USER', 0),
            ('CLIENT_TYPE_HTTP_USER', 1), ('CLIENT_TYPE_WEB_ACCESS_LAYER', 1),
            ('CLIENT_TYPE_DEDICATED_SERVER', 2), ('CLIENT_TYPE_INVALID', 3)))
        self.assertEqual(ClientType.name_of(0), 'CLIENT_TYPE_GAMEPLAY_USER')
        self.assertEqual(ClientType.value_of('client_type_console_user'), 0)
        self.assertEqual(ClientType.name_of(7), 'UNKNOWN')

    def test_the_messages_of_the_first_exchanges(self):
        S, I, U, L, M, B = (heat2.STRING, heat2.INTEGER, heat2.UNION, heat2.LIST, heat2.MAP,
                            heat2.STRUCT)
        self.assertEqual([(t, w) for t, _, w in members(redirector.ServerInstanceRequest)], [
            (0x8B392B00, S), (0x8B4A6D00, S), (0x8ECBB400, S), (0x8F3AF500, S), (0x8F697200, S),
            (0x93392B00, S), (0x96ED8000, S), (0x9B0A6400, U), (0xB2F8C000, I), (0xBA1B6500, S),
            (0xC2C87400, S), (0xC32BE600, S)])
        self.assertEqual([(t, w) for t, _, w in members(redirector.ServerInstanceInfo)], [
            (0x86493200, U), (0x86D87000, L), (0xB739F300, L), (0xBAD87000, L), (0xCE58F500, I),
            (0xE24BB300, I)])
        self.assertEqual([(t, w) for t, _, w in members(redirector.IpAddress)],
                         [(0xA2FCF400, S), (0xA7000000, I), (0xC2FCB400, I)])
        self.assertEqual([(m.index, m.tag) for m in redirector.ServerAddress.MEMBERS],
                         [(0, 0xDA1B3500), (1, 0xDA1B3500)])
        instance = redirector.ServerInstance()
        self.assertEqual((instance.mId, instance.mFlag), (-1, True))
        self.assertEqual([(t, w) for t, _, w in members(util.PreAuthRequest)],
                         [(0x8E487400, B), (0x8E9BA600, B), (0x9A38F200, B)])
        self.assertEqual([(t, w) for t, _, w in members(util.PreAuthResponse)],
                         [(0x8E993300, L), (0x8EFBA600, B), (0xC6FCF300, B), (0xCF697200, S)])
        self.assertEqual([(t, w) for t, _, w in members(ClientInfo)], [
            (0x8B392B00, S), (0x8B4A6D00, S), (0x8ECBB400, S), (0x8F3AF500, S), (0x8F697200, S),
            (0x93392B00, S), (0x96ED8000, S), (0xB2F8C000, I), (0xB618C000, S), (0xC2C87400, S)])
        self.assertEqual([(t, w) for t, _, w in members(QosConfigInfo)],
                         [(0x8B7C3300, B), (0xB2EC0000, I), (0xB34C3300, M), (0xCF6A6400, I)])
        self.assertEqual(util.SetConnectionStateRequest().mIsActive, True)
        self.assertEqual(heat2.decode(util.SetConnectionStateRequest, b'').mIsActive, True)
        self.assertEqual(heat2.decode(util.FilterUserTextResponse, b'').mFilteredTextList, [])

    def test_usersessions_commands_and_the_lookup_messages(self):
        us = usersessions
        component = us.COMPONENT
        self.assertEqual([(c.id, c.name, c.request, c.response) for c in component.commands.values()], [
            (5, 'updateExtendedDataAttribute', us.UpdateUserSessionAttributeRequest, None),
            (8, 'updateHardwareFlags', us.UpdateHardwareFlagsRequest, None),
            (12, 'lookupUser', us.UserIdentification, us.UserData),
            (13, 'lookupUsers', us.LookupUsersRequest, us.LookupUsersResponse),
            (20, 'updateNetworkInfo', us.NetworkInfo, None),
            (23, 'lookupUserGeoIPData', us.UserIdentification, us.GeoLocationData),
            (24, 'overrideUserGeoIPData', us.GeoLocationData, None)])
        self.assertEqual(us.LookupType.entries, (
            ('FENRA_ID', 0), ('PERSONA_NAME', 1), ('EXTERNAL_ID', 2), ('ACCOUNT_ID', 3)))
        self.assertEqual([m.tag for m in us.GeoLocationData.MEMBERS], [
            0x8EED3900, 0x8F4E4000, 0xA6400000, 0xB21D0000, 0xB2FB8000, 0xBF0D0000, 0xCF400000])
        geo = heat2.decode(us.GeoLocationData, b'')
        self.assertEqual((geo.mGeoValueA, geo.mGeoValueB), (-0x80000000, -0x80000000))
        self.assertEqual([m.tag for m in us.UpdateUserSessionAttributeRequest.MEMBERS],
                         [0x874A6400, 0xBF097200, 0xDA1B3500])
        self.assertEqual([m.tag for m in us.LookupUsersRequest.MEMBERS], [0xB34E7000, 0xD6CCF400])
        self.assertEqual([m.tag for m in us.LookupUsersResponse.MEMBERS], [0xD6CCF400])


if __name__ == '__main__':
    unittest.main()
