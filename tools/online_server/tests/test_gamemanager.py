"""The games of the GameManager component: a host creates one, a second persona joins it, the
members hear of each change after the replies, and the game ends with its host or its last
member."""

import os
import unittest

from support import ServerProcess, call, connect, read_packet

import framing
import heat2
from components import authentication as auth
from components import gamemanager as gm
from components import usersessions as us

GM = 4


def logged_in(server, name):
    """A TLS socket of a new account whose persona is open, and the persona's id."""
    sock = connect(server.ports['main'], server.ca)
    email = '%s%d@dov.test' % (name.lower(), os.getpid())
    made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-' + name, mPersonaName=name)
    for command, request in ((10, made), (40, auth.LoginRequest(mEmail=email, mPassword='pw-' + name)),
                             (110, auth.LoginPersonaRequest(mPersonaName=name))):
        header, payload = call(sock, 1, command, request)
        assert header.error == 0, (command, header.error)
    return sock, heat2.decode(auth.SessionInfo, payload).mUserId


def notification(sock, expected_id, cls):
    header, payload = read_packet(sock)
    assert (header.msg_type, header.component, header.command) == (framing.NOTIFICATION, GM, expected_id), (
        header.msg_type, header.component, header.command)
    return heat2.decode(cls, payload)


class Games(unittest.TestCase):
    def hosted_with_guest(self, host, guest):
        """A game of four the host makes and the guest joins, both told; its id."""
        header, payload = call(host, GM, 1, gm.CreateGameRequest(mMaxPlayerCapacity=4))
        game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
        notification(host, 20, gm.NotifyGameSetup)
        header, _ = call(guest, GM, 9, gm.JoinGameRequest(mGameId=game_id))
        self.assertEqual(header.error, 0)
        notification(guest, 20, gm.NotifyGameSetup)
        notification(host, 21, gm.NotifyPlayerJoining)
        return game_id

    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_a_game_from_creation_through_a_join_to_its_end(self):
        host, host_id = logged_in(self.server, 'Kestrel')
        guest, guest_id = logged_in(self.server, 'Plover')
        with host, guest:
            create = gm.CreateGameRequest(mGameName='Harbour run', mMaxPlayerCapacity=2, mGameSettings=0x410,
                                          mGameAttribs={'track': 'harbour'}, mGameProtocolVersionString='dov-1',
                                          mPlayerAttribs={'car': 'kite'}, mVoipTopology=2)
            header, payload = call(host, GM, 1, create, msg_id=7)
            self.assertEqual((header.msg_type, header.error, header.msg_id), (framing.REPLY, 0, 7))
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            self.assertGreater(game_id, 0)
            setup = notification(host, 20, gm.NotifyGameSetup)
            self.assertEqual((setup.mGameData.mGameId, setup.mGameData.mGameName, setup.mGameData.mGameSettings,
                              setup.mGameData.mMaxPlayerCapacity, setup.mGameData.mGameAttribs,
                              setup.mGameData.mTopologyHostInfo.mPlayerId, setup.mGameData.mAdminPlayerList,
                              setup.mGameData.mVoipTopology),
                             (game_id, 'Harbour run', 0x410, 2, {'track': 'harbour'}, host_id, [host_id], 2))
            self.assertEqual([(p.mPlayerId, p.mPersonaName, p.mSlotId, p.mPlayerState, p.mPlayerAttribs)
                              for p in setup.mGameRoster], [(host_id, 'Kestrel', 0, 2, {'car': 'kite'})])
            self.assertEqual((setup.mSetupReason.index, setup.mSetupReason.value.mSetupContext), (0, 0))
            self.assertEqual(setup.mGameData.mGameState, 1, 'a new game starts INITIALIZING')

            # Refused joins change nothing and tell nobody.
            for request, error in (
                    (gm.JoinGameRequest(mGameId=game_id + 100, mGameProtocolVersionString='dov-1'),
                     gm.GAMEMANAGER_ERR_INVALID_GAME_ID),
                    (gm.JoinGameRequest(mGameId=game_id, mGameProtocolVersionString='dov-2'),
                     gm.GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH),
                    (gm.JoinGameRequest(mGameId=game_id, mJoinMethod=15, mGameProtocolVersionString='dov-1'),
                     gm.GAMEMANAGER_ERR_INVALID_JOIN_METHOD)):
                header, _ = call(guest, GM, 9, request)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, error >> 16))
            header, _ = call(host, GM, 9, gm.JoinGameRequest(mGameId=game_id, mGameProtocolVersionString='dov-1'))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_ALREADY_GAME_MEMBER >> 16)

            header, payload = call(guest, GM, 9, gm.JoinGameRequest(
                mGameId=game_id, mGameProtocolVersionString='dov-1', mTeamIndex=1))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertEqual(heat2.decode(gm.JoinGameResponse, payload).mGameId, game_id)
            joined = notification(guest, 20, gm.NotifyGameSetup)
            self.assertEqual([(p.mPlayerId, p.mSlotId, p.mTeamIndex) for p in joined.mGameRoster],
                             [(host_id, 0, 0xFFFF), (guest_id, 1, 1)])
            self.assertEqual(joined.mSetupReason.value.mSetupContext, 1)
            joining = notification(host, 21, gm.NotifyPlayerJoining)
            self.assertEqual((joining.mGameId, joining.mJoiningPlayer.mPlayerId, joining.mJoiningPlayer.mPersonaName),
                             (game_id, guest_id, 'Plover'))

            # Full now; only an admin moves the game on or takes another player out.
            third, _ = logged_in(self.server, 'Tern')
            with third:
                header, _ = call(third, GM, 9, gm.JoinGameRequest(mGameId=game_id, mGameProtocolVersionString='dov-1'))
                self.assertEqual(header.error, gm.GAMEMANAGER_ERR_GAME_FULL >> 16)
            header, _ = call(guest, GM, 3, gm.AdvanceGameStateRequest(mGameId=game_id, mNewGameState=131))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16)
            header, _ = call(guest, GM, 11, gm.RemovePlayerRequest(mGameId=game_id, mPlayerId=host_id, mReason=8))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16)
            header, payload = call(host, GM, 3, gm.AdvanceGameStateRequest(mGameId=game_id, mNewGameState=131))
            self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''))
            self.assertEqual(notification(host, 100, gm.NotifyGameStateChange).mNewGameState, 131)
            self.assertEqual(notification(guest, 100, gm.NotifyGameStateChange).mGameId, game_id)
            # A game is played again only from its post-game state, by an admin: it is then back
            # before the race, and both hear so.
            header, _ = call(host, GM, 19, gm.ReplayGameRequest(mGameId=game_id))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION >> 16)
            header, _ = call(host, GM, 3, gm.AdvanceGameStateRequest(mGameId=game_id, mNewGameState=4))
            self.assertEqual(header.error, 0)
            for sock in (host, guest):
                self.assertEqual(notification(sock, 100, gm.NotifyGameStateChange).mNewGameState, 4)
            header, _ = call(guest, GM, 19, gm.ReplayGameRequest(mGameId=game_id))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16)
            header, payload = call(host, GM, 19, gm.ReplayGameRequest(mGameId=game_id))
            self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''))
            for sock in (host, guest):
                changed = notification(sock, 100, gm.NotifyGameStateChange)
                self.assertEqual((changed.mGameId, changed.mNewGameState), (game_id, 130))
            self.assertIn('game %d is played again' % game_id, self.server.read_log())

            header, _ = call(guest, GM, 11, gm.RemovePlayerRequest(mGameId=game_id, mReason=gm.PLAYER_LEFT,
                                                                    mTitleContext=9))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            removed = notification(host, 40, gm.NotifyPlayerRemoved)
            self.assertEqual((removed.mGameId, removed.mPlayerId, removed.mReason, removed.mTitleContext),
                             (game_id, guest_id, 6, 9))

            header, payload = call(host, GM, 2, gm.DestroyGameRequest(mGameId=game_id, mReason=2))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertEqual(heat2.decode(gm.DestroyGameResponse, payload).mGameId, game_id)
            ended = notification(host, 16, gm.NotifyGameRemoved)
            self.assertEqual((ended.mGameId, ended.mReason), (game_id, 2))
            header, _ = call(host, GM, 2, gm.DestroyGameRequest(mGameId=game_id))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_INVALID_GAME_ID >> 16)

    def test_entry_rules_refuse_with_the_rule_and_a_lost_host_leaves_the_game(self):
        host, host_id = logged_in(self.server, 'Dunlin')
        guest, guest_id = logged_in(self.server, 'Avocet')
        with guest:
            with host:
                header, payload = call(host, GM, 1, gm.CreateGameRequest(
                    mMaxPlayerCapacity=4, mEntryCriteria={'skill': 'skill > 10', 'rank': 'rank < 3'}))
                game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
                notification(host, 20, gm.NotifyGameSetup)
                header, payload = call(guest, GM, 9, gm.JoinGameRequest(mGameId=game_id))
                self.assertEqual((header.msg_type, header.error),
                                 (framing.ERROR_REPLY, gm.GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED >> 16))
                self.assertEqual(heat2.decode(gm.EntryCriteriaError, payload).mFailedCriteria, 'rank')
                header, _ = call(host, GM, 2, gm.DestroyGameRequest(mGameId=game_id))
                self.assertEqual(header.error, 0)
                notification(host, 16, gm.NotifyGameRemoved)
                # A capacity of nothing makes no game.
                header, _ = call(host, GM, 1, gm.CreateGameRequest())
                self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO >> 16)

                header, payload = call(host, GM, 1, gm.CreateGameRequest(mMaxPlayerCapacity=4))
                open_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
                notification(host, 20, gm.NotifyGameSetup)
                # Joined by the user in it rather than by the game's id.
                header, _ = call(guest, GM, 9, gm.JoinGameRequest(mUser=gm.UserIdentification(mName='Dunlin')))
                self.assertEqual(header.error, 0)
                self.assertEqual(notification(guest, 20, gm.NotifyGameSetup).mGameData.mGameId, open_id)
                notification(host, 21, gm.NotifyPlayerJoining)
            removed = notification(guest, 40, gm.NotifyPlayerRemoved)
            self.assertEqual((removed.mGameId, removed.mPlayerId, removed.mReason), (open_id, host_id, 1))
            header, _ = call(guest, GM, 11, gm.RemovePlayerRequest(mGameId=open_id))
            self.assertEqual(header.error, 0)
            left = notification(guest, 40, gm.NotifyPlayerRemoved)
            self.assertEqual((left.mGameId, left.mPlayerId), (open_id, guest_id), 'the last member hears it left')
            # The last member gone, the game is no more.
            header, _ = call(guest, GM, 9, gm.JoinGameRequest(mGameId=open_id))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_INVALID_GAME_ID >> 16)

    def test_only_the_host_finalizes_and_only_members_report_their_mesh(self):
        host, _ = logged_in(self.server, 'Curlew')
        guest, guest_id = logged_in(self.server, 'Godwit')
        outsider, _ = logged_in(self.server, 'Snipe')
        with host, guest, outsider:
            game_id = self.hosted_with_guest(host, guest)
            finalize = gm.UpdateGameSessionRequest(mGameId=game_id)
            header, _ = call(guest, GM, 15, finalize)
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16)
            header, _ = call(host, GM, 15, finalize)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            header, _ = call(host, GM, 15, gm.UpdateGameSessionRequest(mGameId=game_id + 1000))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_INVALID_GAME_ID >> 16)
            report = gm.UpdateMeshConnectionRequest(mGameId=game_id, mMeshConnectionStatusList=[
                gm.PlayerConnectionStatus(mPlayerId=guest_id, mConnectionStatus=2, mConnectionFlags=3)])
            header, _ = call(host, GM, 29, report)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            header, _ = call(outsider, GM, 29, report)
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PLAYER_NOT_FOUND >> 16)

    def test_a_peer_link_that_never_came_up_takes_the_later_player_out(self):
        # Reported down by either of its two players, before anyone saw it up: the guest (who came
        # later) is taken out for its lost connection, and both hear it, the guest after its reply.
        for reporter in ('guest', 'host'):
            host, host_id = logged_in(self.server, 'NoLinkHost' + reporter)
            guest, guest_id = logged_in(self.server, 'NoLinkGuest' + reporter)
            with host, guest:
                game_id = self.hosted_with_guest(host, guest)
                sock, peer = (guest, host_id) if reporter == 'guest' else (host, guest_id)
                header, _ = call(sock, GM, 29, gm.UpdateMeshConnectionRequest(mGameId=game_id, mMeshConnectionStatusList=[
                    gm.PlayerConnectionStatus(mPlayerId=peer, mConnectionStatus=0, mConnectionFlags=0)]))
                self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0), reporter)
                for told in (guest, host):
                    removed = notification(told, 40, gm.NotifyPlayerRemoved)
                    self.assertEqual((removed.mGameId, removed.mPlayerId, removed.mReason), (game_id, guest_id, 1),
                                     reporter)
                # The host plays on alone in its game: the guest may join it again.
                header, _ = call(guest, GM, 9, gm.JoinGameRequest(mGameId=game_id))
                self.assertEqual(header.error, 0, reporter)

    def test_a_peer_link_that_was_up_and_went_down_takes_nobody_out(self):
        host, host_id = logged_in(self.server, 'LinkedHost')
        guest, guest_id = logged_in(self.server, 'LinkedGuest')
        with host, guest:
            game_id = self.hosted_with_guest(host, guest)
            for sock, peer, status in ((host, guest_id, 2), (guest, host_id, 0)):
                header, _ = call(sock, GM, 29, gm.UpdateMeshConnectionRequest(mGameId=game_id, mMeshConnectionStatusList=[
                    gm.PlayerConnectionStatus(mPlayerId=peer, mConnectionStatus=status, mConnectionFlags=0)]))
                self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            # Still both in the game: the guest's own attribute change is heard by both.
            header, _ = call(guest, GM, 8, gm.SetPlayerAttributesRequest(
                mGameId=game_id, mPlayerId=guest_id, mPlayerAttribs={'ready': '1'}))
            self.assertEqual(header.error, 0)
            for sock in (guest, host):
                self.assertEqual(notification(sock, 90, gm.NotifyPlayerAttribChange).mPlayerId, guest_id)

    def test_members_set_their_own_attributes_and_an_admin_anyones(self):
        host, host_id = logged_in(self.server, 'Phalarope')
        guest, guest_id = logged_in(self.server, 'Knot')
        outsider, _ = logged_in(self.server, 'Ruff')
        with host, guest, outsider:
            game_id = self.hosted_with_guest(host, guest)

            # The guest's own attributes: every member hears the change.
            header, _ = call(guest, GM, 8, gm.SetPlayerAttributesRequest(
                mGameId=game_id, mPlayerId=guest_id, mPlayerAttribs={'ready': '1', 'cop': '0'}))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            for sock in (guest, host):
                told = notification(sock, 90, gm.NotifyPlayerAttribChange)
                self.assertEqual((told.mGameId, told.mPlayerId, told.mPlayerAttribs),
                                 (game_id, guest_id, {'ready': '1', 'cop': '0'}))
            # A member changes nobody else; an admin does; an outsider and an absent player are refused.
            for sock, player, error in ((guest, host_id, gm.GAMEMANAGER_ERR_PERMISSION_DENIED),
                                        (outsider, guest_id, gm.GAMEMANAGER_ERR_PERMISSION_DENIED),
                                        (host, guest_id + 1000, gm.GAMEMANAGER_ERR_PLAYER_NOT_FOUND)):
                header, _ = call(sock, GM, 8, gm.SetPlayerAttributesRequest(
                    mGameId=game_id, mPlayerId=player, mPlayerAttribs={'ready': '0'}))
                self.assertEqual(header.error, error >> 16)
            header, _ = call(host, GM, 8, gm.SetPlayerAttributesRequest(
                mGameId=game_id, mPlayerId=guest_id, mPlayerAttribs={'cop': '1'}))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertEqual(notification(host, 90, gm.NotifyPlayerAttribChange).mPlayerAttribs, {'cop': '1'})
            told = notification(guest, 90, gm.NotifyPlayerAttribChange)
            self.assertEqual((told.mPlayerId, told.mPlayerAttribs), (guest_id, {'cop': '1'}))
            # The roster keeps the merged attributes.
            header, payload = call(host, GM, 103, gm.GetFullGameDataRequest(mGameIdList=[game_id]))
            roster = heat2.decode(gm.GetFullGameDataResponse, payload).mGames[0].mGameRoster
            self.assertEqual({p.mPlayerId: p.mPlayerAttribs for p in roster}[guest_id], {'ready': '1', 'cop': '1'})

    def test_an_admin_adds_and_removes_admins_and_every_member_hears_it(self):
        host, host_id = logged_in(self.server, 'Shoveler')
        guest, guest_id = logged_in(self.server, 'Pochard')
        with host, guest:
            header, payload = call(host, GM, 1, gm.CreateGameRequest(mMaxPlayerCapacity=4,
                                                                     mGameProtocolVersionString='dov-admins'))
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            notification(host, 20, gm.NotifyGameSetup)
            header, _ = call(guest, GM, 9, gm.JoinGameRequest(mGameId=game_id,
                                                               mGameProtocolVersionString='dov-admins'))
            self.assertEqual(header.error, 0)
            notification(guest, 20, gm.NotifyGameSetup)
            notification(host, 21, gm.NotifyPlayerJoining)

            # Only an admin changes the list, and only for a member.
            header, _ = call(guest, GM, 106, gm.UpdateAdminListRequest(mGameId=game_id, mPlayerId=guest_id))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16)
            header, _ = call(host, GM, 106, gm.UpdateAdminListRequest(mGameId=game_id, mPlayerId=guest_id + 1000))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PLAYER_NOT_FOUND >> 16)

            header, payload = call(host, GM, 106, gm.UpdateAdminListRequest(mGameId=game_id, mPlayerId=guest_id))
            self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''))
            for sock in (host, guest):
                added = notification(sock, 202, gm.NotifyAdminListChange)
                self.assertEqual((added.mGameId, added.mAdminPlayerId, added.mOperation, added.mSecondPlayerId),
                                 (game_id, guest_id, 0, host_id))
            # The new admin takes the first one off; the list is the guest alone.
            header, _ = call(guest, GM, 107, gm.UpdateAdminListRequest(mGameId=game_id, mPlayerId=host_id))
            self.assertEqual(header.error, 0)
            for sock in (guest, host):
                removed = notification(sock, 202, gm.NotifyAdminListChange)
                self.assertEqual((removed.mAdminPlayerId, removed.mOperation, removed.mSecondPlayerId),
                                 (host_id, 1, guest_id))
            header, _ = call(host, GM, 106, gm.UpdateAdminListRequest(mGameId=game_id, mPlayerId=host_id))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16, 'no longer an admin')
            # Nothing changes and nobody hears of it: the host is no admin to remove.
            header, _ = call(guest, GM, 107, gm.UpdateAdminListRequest(mGameId=game_id, mPlayerId=host_id))
            self.assertEqual(header.error, 0)
            header, payload = call(guest, GM, 103, gm.GetFullGameDataRequest(mGameIdList=[game_id]))
            self.assertEqual(heat2.decode(gm.GetFullGameDataResponse, payload).mGames[0].mGameData.mAdminPlayerList,
                             [guest_id])

    def test_admins_change_attributes_capacity_and_teams_and_subscriptions_follow(self):
        host, host_id = logged_in(self.server, 'Stint')
        watcher, _ = logged_in(self.server, 'Whimbrel')
        version = 'dov-lists-%d' % os.getpid()
        with host, watcher:
            # A snapshot of nothing yet, and a subscription; a list without room is refused.
            header, _ = call(watcher, GM, 101, gm.GetGameListRequest(mListCapacity=0, mGameProtocolVersionString=version))
            self.assertEqual(header.error, gm.GAMEBROWSER_ERR_INVALID_CAPACITY >> 16)
            header, payload = call(watcher, GM, 100, gm.GetGameListRequest(mListCapacity=5,
                                                                           mGameProtocolVersionString=version))
            snapshot = heat2.decode(gm.GetGameListResponse, payload)
            self.assertEqual(snapshot.mMaxPossibleFitScore, 100)
            first = notification(watcher, 201, gm.NotifyGameListUpdate)
            self.assertEqual((first.mListId, first.mUpdatedGames, first.mUpdateFlag), (snapshot.mListId, [], 1))
            header, payload = call(watcher, GM, 101, gm.GetGameListRequest(mListCapacity=5,
                                                                           mGameProtocolVersionString=version))
            list_id = heat2.decode(gm.GetGameListResponse, payload).mListId
            self.assertNotEqual(list_id, snapshot.mListId)
            notification(watcher, 201, gm.NotifyGameListUpdate)

            header, payload = call(host, GM, 1, gm.CreateGameRequest(
                mMaxPlayerCapacity=8, mSlotCapacities=[6, 2], mGameProtocolVersionString=version,
                mTeamCapacities=[gm.TeamCapacity(mTeamId=7, mTeamCapacity=4), gm.TeamCapacity(mTeamId=9, mTeamCapacity=4)],
                mPlayerAttribs={'car': 'kite'}))
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            setup = notification(host, 20, gm.NotifyGameSetup)
            self.assertEqual(setup.mGameData.mSlotCapacities, [6, 2])
            came = notification(watcher, 201, gm.NotifyGameListUpdate)
            self.assertEqual((came.mListId, came.mRemovedGameList, came.mUpdateFlag), (list_id, [], 1))
            shown = came.mUpdatedGames[0].mGameData
            self.assertEqual((shown.mGameId, shown.mSlotCapacities, shown.mPlayerCounts, shown.mHostId),
                             (game_id, [6, 2], [1, 0], host_id))
            self.assertEqual([(t.mTeamId, t.mTeamCapacity, t.mTeamSize) for t in shown.mGameBrowserTeamInfoVector],
                             [(7, 4, 0), (9, 4, 0)])
            self.assertEqual([(p.mPlayerId, p.mPlayerAttribs) for p in shown.mGameRoster], [(host_id, {'car': 'kite'})])

            # Only an admin changes the game; the members hear it, then the subscription.
            header, _ = call(watcher, GM, 7, gm.SetGameAttributesRequest(mGameId=game_id, mGameAttribs={'a': 'b'}))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16)
            header, _ = call(host, GM, 7, gm.SetGameAttributesRequest(mGameId=game_id, mGameAttribs={'track': 'quay'}))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertEqual(notification(host, 80, gm.NotifyGameAttribChange).mGameAttribs, {'track': 'quay'})
            changed = notification(watcher, 201, gm.NotifyGameListUpdate).mUpdatedGames[0].mGameData
            self.assertEqual(changed.mGameAttribs, {'track': 'quay'})
            header, _ = call(watcher, GM, 4, gm.SetGameSettingsRequest(mGameId=game_id, mGameSettings=0x11C))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PERMISSION_DENIED >> 16)
            header, _ = call(host, GM, 4, gm.SetGameSettingsRequest(mGameId=game_id, mGameSettings=0x11C))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            settings = notification(host, 110, gm.NotifyGameSettingsChange)
            self.assertEqual((settings.mGameId, settings.mGameSettings), (game_id, 0x11C))
            changed = notification(watcher, 201, gm.NotifyGameListUpdate).mUpdatedGames[0].mGameData
            self.assertEqual(changed.mGameSettings, 0x11C)

            for request, error in (
                    (gm.SetPlayerCapacityRequest(mGameId=game_id, mSlotCapacities=[0, 0]),
                     gm.GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO),
                    (gm.SetPlayerCapacityRequest(mGameId=game_id, mSlotCapacities=[4, 2]),
                     gm.GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE),
                    (gm.SetPlayerCapacityRequest(mGameId=game_id, mSlotCapacities=[4, 2], mTeamCapacities=[
                        gm.TeamCapacity(mTeamId=7, mTeamCapacity=3), gm.TeamCapacity(mTeamId=9, mTeamCapacity=2)]),
                     gm.GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID),
                    (gm.ChangeTeamIdRequest(mGameId=game_id, mOldTeamId=7, mNewTeamId=9, mTeamIndex=0xFFFF),
                     gm.GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY),
                    (gm.ChangeTeamIdRequest(mGameId=game_id, mOldTeamId=8, mNewTeamId=12, mTeamIndex=0xFFFF),
                     gm.GAMEMANAGER_ERR_TEAM_NOT_ALLOWED)):
                command = 5 if isinstance(request, gm.SetPlayerCapacityRequest) else 109
                header, _ = call(host, GM, command, request)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, error >> 16), request)
            header, _ = call(host, GM, 5, gm.SetPlayerCapacityRequest(mGameId=game_id, mSlotCapacities=[4, 2, 9],
                mTeamCapacities=[gm.TeamCapacity(mTeamId=7, mTeamCapacity=3), gm.TeamCapacity(mTeamId=9, mTeamCapacity=3)]))
            self.assertEqual(header.error, 0)
            capacity = notification(host, 111, gm.NotifyGameCapacityChange)
            self.assertEqual((capacity.mSlotCapacities, [t.mTeamCapacity for t in capacity.mTeamCapacities]),
                             ([4, 2], [3, 3]))
            resized = notification(watcher, 201, gm.NotifyGameListUpdate).mUpdatedGames[0].mGameData
            self.assertEqual(resized.mSlotCapacities, [4, 2])
            header, _ = call(host, GM, 109, gm.ChangeTeamIdRequest(mGameId=game_id, mOldTeamId=9, mNewTeamId=12,
                                                                    mTeamIndex=0xFFFF))
            self.assertEqual(header.error, 0)
            renamed = notification(host, 118, gm.NotifyGameTeamIdChange)
            self.assertEqual((renamed.mOldTeamId, renamed.mNewTeamId, renamed.mTeamIndex), (9, 12, 1))
            teams = notification(watcher, 201, gm.NotifyGameListUpdate).mUpdatedGames[0].mGameData
            self.assertEqual([t.mTeamId for t in teams.mGameBrowserTeamInfoVector], [7, 12])

            # Closed lists hear nothing more; the game's end reaches the subscription as a removal.
            header, _ = call(host, GM, 102, gm.DestroyGameListRequest(mListId=list_id))
            self.assertEqual(header.error, gm.GAMEBROWSER_ERR_NOT_LIST_OWNER >> 16)
            header, _ = call(watcher, GM, 102, gm.DestroyGameListRequest(mListId=list_id + 1000))
            self.assertEqual(header.error, gm.GAMEBROWSER_ERR_INVALID_LIST_ID >> 16)
            header, _ = call(watcher, GM, 102, gm.DestroyGameListRequest(mListId=snapshot.mListId))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            header, _ = call(host, GM, 2, gm.DestroyGameRequest(mGameId=game_id))
            self.assertEqual(header.error, 0)
            notification(host, 16, gm.NotifyGameRemoved)
            gone = notification(watcher, 201, gm.NotifyGameListUpdate)
            self.assertEqual((gone.mListId, gone.mRemovedGameList, gone.mUpdatedGames), (list_id, [game_id], []))

    def test_the_full_data_of_listed_games_and_the_games_a_user_is_in(self):
        host, host_id = logged_in(self.server, 'Sanderling')
        guest, guest_id = logged_in(self.server, 'Turnstone')
        with host, guest:
            create = gm.CreateGameRequest(mGameName='Quay sprint', mMaxPlayerCapacity=4,
                                          mGameAttribs={'playlist': '7'}, mGameProtocolVersionString='dov-2',
                                          mPlayerAttribs={'car': 'gull'})
            header, payload = call(host, GM, 1, create)
            self.assertEqual(header.error, 0)
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            notification(host, 20, gm.NotifyGameSetup)

            # Each id once, unknown ids passed over.
            header, payload = call(guest, GM, 103, gm.GetFullGameDataRequest(mGameIdList=[game_id, 99999, game_id]))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            games = heat2.decode(gm.GetFullGameDataResponse, payload).mGames
            self.assertEqual(len(games), 1)
            data = games[0].mGameData
            self.assertEqual((data.mGameId, data.mGameName, data.mGameAttribs, data.mGameProtocolVersionString),
                             (game_id, 'Quay sprint', {'playlist': '7'}, 'dov-2'))
            self.assertEqual([(p.mPlayerId, p.mPersonaName, p.mPlayerAttribs) for p in games[0].mGameRoster],
                             [(host_id, 'Sanderling', {'car': 'gull'})])
            header, payload = call(guest, GM, 103, gm.GetFullGameDataRequest(mGameIdList=[99999]))
            self.assertEqual((header.error, heat2.decode(gm.GetFullGameDataResponse, payload).mGames), (0, []))

            # The host's extended data names its game; the guest's names none.
            lookup = us.LookupUsersRequest(mLookupType=0, mUserIdentificationList=[
                us.UserIdentification(mFenraId=host_id), us.UserIdentification(mFenraId=guest_id)])
            header, payload = call(guest, us.COMPONENT_ID, 13, lookup)
            self.assertEqual(header.error, 0)
            found = heat2.decode(us.LookupUsersResponse, payload).mUserDataList
            self.assertEqual([(u.mUserInfo.mFenraId, u.mExtendedData.mObjectIdList) for u in found],
                             [(host_id, [(4, 1, game_id)]), (guest_id, [])])

    def test_the_key_of_a_games_peer_traffic_goes_to_its_members_only(self):
        host, _ = logged_in(self.server, 'Oystercatcher')
        guest, _ = logged_in(self.server, 'Yellowlegs')
        with host, guest:
            header, payload = call(host, GM, 1, gm.CreateGameRequest(mMaxPlayerCapacity=4))
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            key = notification(host, 20, gm.NotifyGameSetup).mGameData.mServerGameKey
            self.assertRegex(key, r'^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$')

            def seen_by(sock):
                header, payload = call(sock, GM, 103, gm.GetFullGameDataRequest(mGameIdList=[game_id]))
                self.assertEqual(header.error, 0)
                data = heat2.decode(gm.GetFullGameDataResponse, payload).mGames[0].mGameData
                return data.mGameId, data.mServerGameKey

            self.assertEqual(seen_by(guest), (game_id, ''), 'a player outside the game never sees its key')
            self.assertEqual(seen_by(host), (game_id, key))
            header, _ = call(guest, GM, 9, gm.JoinGameRequest(mGameId=game_id))
            self.assertEqual(header.error, 0)
            self.assertEqual(notification(guest, 20, gm.NotifyGameSetup).mGameData.mServerGameKey, key)
            notification(host, 21, gm.NotifyPlayerJoining)
            self.assertEqual(seen_by(guest), (game_id, key))
            self.assertEqual(seen_by(host), (game_id, key), 'what a guest was shown leaves the game as it was')

            # Every game has its own key.
            header, payload = call(host, GM, 1, gm.CreateGameRequest(mMaxPlayerCapacity=4))
            self.assertEqual(header.error, 0)
            other = notification(host, 20, gm.NotifyGameSetup).mGameData.mServerGameKey
            self.assertEqual(len(other), 36)
            self.assertNotEqual(other, key)

    def test_requests_need_an_open_persona(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for command, request in ((1, gm.CreateGameRequest(mMaxPlayerCapacity=2)),
                                     (9, gm.JoinGameRequest(mGameId=1)), (2, gm.DestroyGameRequest(mGameId=1))):
                header, _ = call(sock, GM, command, request)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, 0x4004), command)


if __name__ == '__main__':
    unittest.main()


class Matchmaking(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def size_rule(self, low, wanted, high):
        return gm.MatchmakingCriteriaData(mGameSizeRulePrefs=gm.GameSizeRulePrefs(
            mMinPlayerCount=low, mDesiredPlayerCount=wanted, mMaxPlayerCount=high))

    def test_a_search_is_checked_seated_in_a_fitting_game_or_waits_for_its_cancel(self):
        host, _ = logged_in(self.server, 'Shag')
        seeker, seeker_id = logged_in(self.server, 'Teal')
        with host, seeker:
            header, payload = call(host, GM, 1, gm.CreateGameRequest(mMaxPlayerCapacity=3,
                                                                      mGameProtocolVersionString='dov-1'))
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            notification(host, 20, gm.NotifyGameSetup)
            header, payload = call(seeker, GM, 104)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            rules = heat2.decode(gm.GetMatchmakingConfigResponse, payload).mPredefinedRules
            self.assertEqual([(r.mName, r.mFitThresholdNames, r.mConfigValue) for r in rules],
                             [('gameSizeRule', ['testDecay', 'any'], 100), ('playlistRule', ['requireExactMatch'], 0),
                              ('carTierRule', ['requireExactMatch'], 0)])

            header, payload = call(seeker, GM, 13, gm.StartMatchmakingRequest(
                mCriteriaData=self.size_rule(4, 2, 6), mGameProtocolVersionString='dov-1'))
            self.assertEqual((header.msg_type, header.error),
                             (framing.ERROR_REPLY, gm.GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA >> 16))
            self.assertEqual(heat2.decode(gm.MatchmakingCriteriaError, payload).mErrMessage,
                             'Game size rule: 2 players wanted outside 4 to 6')

            header, payload = call(seeker, GM, 13, gm.StartMatchmakingRequest(
                mCriteriaData=self.size_rule(2, 3, 4), mGameProtocolVersionString='dov-1', mSessionDuration=5000))
            self.assertEqual(header.error, 0)
            session = heat2.decode(gm.StartMatchmakingResponse, payload).mSessionId
            for games in (1, 1):
                status = notification(seeker, 12, gm.NotifyMatchmakingAsyncStatus)
                self.assertEqual((status.mSessionId, status.mMatchmakingAsyncStatusList[0].mFindGameStatus.mGameCount,
                                  status.mMatchmakingAsyncStatusList[0].mGameSizeRuleStatus.mMinPlayerCount),
                                 (session, games, 2))
            setup = notification(seeker, 20, gm.NotifyGameSetup)
            context = setup.mSetupReason.value
            self.assertEqual((setup.mGameData.mGameId, setup.mSetupReason.index, context.mSessionId,
                              context.mFitScore, context.mMaxPossibleFitScore, context.mMatchmakingResult),
                             (game_id, 3, session, 100, 100, 2))
            self.assertEqual(notification(host, 21, gm.NotifyPlayerJoining).mJoiningPlayer.mPlayerId, seeker_id)

            # A grid of eight fits nowhere: the session waits; only its owner ends it.
            header, payload = call(host, GM, 13, gm.StartMatchmakingRequest(
                mCriteriaData=self.size_rule(8, 8, 8), mGameProtocolVersionString='dov-1', mSessionDuration=60000))
            waiting = heat2.decode(gm.StartMatchmakingResponse, payload).mSessionId
            notification(host, 12, gm.NotifyMatchmakingAsyncStatus)
            header, _ = call(seeker, GM, 14, gm.CancelMatchmakingRequest(mSessionId=waiting))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER >> 16)
            header, _ = call(host, GM, 14, gm.CancelMatchmakingRequest(mSessionId=waiting))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            failed = notification(host, 10, gm.NotifyMatchmakingFailed)
            self.assertEqual((failed.mSessionId, failed.mMatchmakingResult, failed.mMaxPossibleFitScore),
                             (waiting, 4, 100))
            header, _ = call(host, GM, 14, gm.CancelMatchmakingRequest(mSessionId=waiting))
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID >> 16)

            # A short search that finds nothing times out.
            header, payload = call(host, GM, 13, gm.StartMatchmakingRequest(
                mCriteriaData=self.size_rule(8, 8, 8), mGameProtocolVersionString='dov-1', mSessionDuration=200))
            short = heat2.decode(gm.StartMatchmakingResponse, payload).mSessionId
            notification(host, 12, gm.NotifyMatchmakingAsyncStatus)
            failed = notification(host, 10, gm.NotifyMatchmakingFailed)
            self.assertEqual((failed.mSessionId, failed.mMatchmakingResult), (short, 3))

    def test_a_dedicated_server_waiting_to_be_reset_is_taken_and_migrations_are_reported(self):
        server, server_id = logged_in(self.server, 'Gannet')
        racer, racer_id = logged_in(self.server, 'Eider')
        with server, racer:
            reset = gm.CreateGameRequest(mGameName='Night quay', mGameProtocolVersionString='dov-2',
                                         mGameAttribs={'track': 'quay'})
            header, _ = call(racer, GM, 25, reset)
            self.assertEqual(header.error, gm.GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND >> 16)
            header, payload = call(server, GM, 1, gm.CreateGameRequest(
                mMaxPlayerCapacity=4, mNetworkTopology=1, mGameProtocolVersionString='dov-2'))
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            notification(server, 20, gm.NotifyGameSetup)
            header, _ = call(server, GM, 3, gm.AdvanceGameStateRequest(mGameId=game_id, mNewGameState=7))
            self.assertEqual(header.error, 0)
            notification(server, 100, gm.NotifyGameStateChange)

            header, payload = call(racer, GM, 25, reset)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertEqual(heat2.decode(gm.JoinGameResponse, payload).mGameId, game_id)
            again = notification(server, 112, gm.NotifyGameReset)
            self.assertEqual((again.mGameData.mGameName, again.mGameData.mGameState, again.mGameData.mGameAttribs),
                             ('Night quay', 1, {'track': 'quay'}))
            self.assertEqual(notification(server, 21, gm.NotifyPlayerJoining).mJoiningPlayer.mPlayerId, racer_id)
            setup = notification(racer, 20, gm.NotifyGameSetup)
            self.assertEqual((setup.mGameData.mGameId, setup.mSetupReason.index, setup.mSetupReason.value.mValue),
                             (game_id, 1, 0))
            self.assertEqual([p.mPlayerId for p in setup.mGameRoster], [server_id, racer_id])

            update = gm.UpdateGameHostMigrationStatusRequest(mGameId=game_id, mHostMigrationType=2)
            header, _ = call(racer, GM, 24, update)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            outsider, _ = logged_in(self.server, 'Scoter')
            with outsider:
                header, _ = call(outsider, GM, 24, update)
                self.assertEqual(header.error, gm.GAMEMANAGER_ERR_PLAYER_NOT_FOUND >> 16)
