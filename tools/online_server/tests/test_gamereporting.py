"""The GameReporting component: an offline and an online report accepted, kept and announced back
with the report as read; reports of an unknown kind, of another class, without a report or an
online kind without its game refused; and nothing accepted before a persona is open."""

import os
import tempfile
import unittest

from support import ServerProcess, call, connect, read_packet
from test_gamemanager import logged_in

import framing
import heat2
import store
from components import gamemanager as gm
from components import gamereporting as gr

REPORTING = 28
GM = 4


def hosted_game(sock):
    """The id of a new game the socket's persona hosts."""
    header, payload = call(sock, GM, 1, gm.CreateGameRequest(mMaxPlayerCapacity=4))
    assert header.error == 0, header.error
    return heat2.decode(gm.CreateGameResponse, payload).mGameId


def submit(sock, command, kind, report, game_id=0):
    request = gr.SubmitGameReportRequest(mGameReport=gr.GameReport(
        mReport=report, mGameId=game_id, mGameTypeName=kind))
    header, _ = call(sock, REPORTING, command, request)
    return header.error << 16 | REPORTING if header.error else 0


class GameReporting(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_reports_are_kept_and_announced_with_what_was_read(self):
        sock, persona = logged_in(self.server, 'Garganey')
        with sock:
            race = gr.Race_SinglePlayerReport(
                mRaceResults={persona: gr.Race_Race(mEventId=1203, mScore=5940000, mBeatChallenge=True)},
                mDriverDetails={persona: gr.DriverDetails(mCopBounty=77, mTopSpeed=251000)})
            self.assertEqual(submit(sock, 2, 'race_single', race), 0)
            header, payload = read_packet(sock)
            self.assertEqual((header.msg_type, header.component, header.command),
                             (framing.NOTIFICATION, REPORTING, 114))
            told = heat2.decode(gr.ResultNotification, payload)
            self.assertEqual((told.mResultCode, told.mResultFlag, told.mGameId), (0, True, 0))
            self.assertEqual(told.mData, race)
            self.assertEqual(told.mData.mRaceResults[persona].mPlaylistId, -1)
            self.assertEqual(told.mData.mDriverDetails[persona].mMarker, 1)

            online = gr.Interceptor_MultiPlayerReport(
                mRacerStats={persona: gr.Interceptor_RacerInterceptor(mScore=61000, mTargetMet=1)})
            game_id = hosted_game(sock)
            self.assertEqual(submit(sock, 1, 'interceptor_multiplayer', online, game_id=game_id), 0)
            told = heat2.decode(gr.ResultNotification, read_packet(sock)[1])
            self.assertEqual((told.mGameId, told.mData), (game_id, online))

        kept = store.Store(os.path.join(self.server.folder, 'online.sqlite'))
        try:
            rows = kept.reports('race_single')
            self.assertEqual(len(rows), 1)
            envelope = heat2.decode(gr.GameReport, rows[0][2])
            self.assertEqual((envelope.mGameTypeName, envelope.mReport), ('race_single', race))
            self.assertEqual([row[1] for row in kept.reports('interceptor_multiplayer')], [game_id])
        finally:
            kept.close()

    def test_refusals(self):
        sock, persona = logged_in(self.server, 'Smew')
        with sock:
            race = gr.Race_SinglePlayerReport()
            cases = [
                (2, 'race_multiplayer', race, 0, gr.GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE),
                (2, 'roadrules', race, 0, gr.GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID),
                (2, 'race_single', None, 0, gr.GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID),
                (1, 'race_single', race, 5, gr.GAMEREPORTING_ERR_INVALID_GAME_TYPE),
                (1, 'race_multiplayer', gr.Race_MultiPlayerReport(), 0, gr.GAMEREPORTING_ERR_UNEXPECTED_REPORT),
                (1, 'race_multiplayer', race, 5, gr.GAMEREPORTING_ERR_UNEXPECTED_REPORT),
            ]
            for command, kind, report, game, expected in cases:
                self.assertEqual(submit(sock, command, kind, report, game), expected, (command, kind))
        anonymous = connect(self.server.ports['main'], self.server.ca)
        with anonymous:
            self.assertNotEqual(submit(anonymous, 2, 'offlinesync', gr.OfflineSync_Report()), 0)

    def test_an_online_report_only_for_a_game_the_sender_is_or_was_in(self):
        host, host_id = logged_in(self.server, 'Scaup')
        outsider, outsider_id = logged_in(self.server, 'Eider')
        report = gr.Race_MultiPlayerReport()
        with host, outsider:
            game_id = hosted_game(host)
            cases = [
                (outsider, game_id, gr.GAMEREPORTING_ERR_UNEXPECTED_REPORT),  # another's game
                (outsider, game_id + 1000, gr.GAMEREPORTING_ERR_UNEXPECTED_REPORT),  # no such game
                (host, game_id + 1000, gr.GAMEREPORTING_ERR_UNEXPECTED_REPORT),
                (host, game_id, 0),
            ]
            for sock, game, expected in cases:
                self.assertEqual(submit(sock, 1, 'race_multiplayer', report, game), expected, (sock is host, game))
            read_packet(host)  # the accepted report's outcome
            # The game ends as its last player leaves; its report may still come.
            header, _ = call(host, GM, 11, gm.RemovePlayerRequest(mGameId=game_id, mPlayerId=host_id))
            self.assertEqual(header.error, 0)
            self.assertEqual(submit(host, 1, 'race_multiplayer', report, game_id), 0)
            self.assertEqual(submit(outsider, 1, 'race_multiplayer', report, game_id),
                             gr.GAMEREPORTING_ERR_UNEXPECTED_REPORT)
        kept = store.Store(os.path.join(self.server.folder, 'online.sqlite'))
        try:
            self.assertEqual([row[1] for row in kept.reports('race_multiplayer')], [game_id, game_id])
        finally:
            kept.close()


class StoredGames(unittest.TestCase):
    """Every game made is kept in the store with its host, under the id its reports name; a
    restarted server goes on from the ids it stored, so a report never names another's game."""

    def test_games_and_their_reports_are_linked_by_id_across_a_restart(self):
        folder = self.enterContext(tempfile.TemporaryDirectory(prefix='online_games_'))
        made = []
        for name, game_name in (('Pochard', 'Lap of the docks'), ('Teal', 'Hill climb')):
            with ServerProcess(folder) as server:
                sock, persona = logged_in(server, name)
                with sock:
                    header, payload = call(sock, GM, 1, gm.CreateGameRequest(
                        mGameName=game_name, mMaxPlayerCapacity=3, mGameAttribs={'playlist': '2'}))
                    self.assertEqual(header.error, 0)
                    game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
                    read_packet(sock)  # its setup
                    report = gr.Race_MultiPlayerReport(mRaceResults={persona: gr.Race_Race(mEventId=1203)})
                    self.assertEqual(submit(sock, 1, 'race_multiplayer', report, game_id), 0)
                made.append((game_id, persona, game_name, report))
        self.assertNotEqual(made[0][0], made[1][0])
        kept = store.Store(os.path.join(folder, 'online.sqlite'))
        try:
            reports = kept.reports('race_multiplayer')
            self.assertEqual([row[1] for row in reports], [game_id for game_id, *_ in made])
            for (game_id, persona, game_name, report), row in zip(made, reports):
                host, data = kept.game(game_id)
                self.assertEqual(host, persona)
                game = heat2.decode(gm.ReplicatedGameData, data)
                self.assertEqual((game.mGameId, game.mGameName, game.mGameAttribs, game.mMaxPlayerCapacity,
                                  game.mAdminPlayerList, game.mTopologyHostInfo.mPlayerId),
                                 (game_id, game_name, {'playlist': '2'}, 3, [persona], persona))
                self.assertEqual(heat2.decode(gr.GameReport, row[2]).mReport, report)
        finally:
            kept.close()


class ReportedScores(unittest.TestCase):
    """A server of its own, so that the reports here stay apart from the others'."""

    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_reported_scores_become_the_best_scores_of_their_event_and_side(self):
        sock, persona = logged_in(self.server, 'Goldeneye')
        with sock:
            # A racer's race, then a slower and a faster run of the same event, a cop's road rule
            # and someone else's record beside them.
            reports = [
                ('race_single', gr.Race_SinglePlayerReport(mRaceResults={
                    persona: gr.Race_Race(mEventId=701, mScore=64000), persona + 1: gr.Race_Race(
                        mEventId=702, mScore=1)})),
                ('race_single', gr.Race_SinglePlayerReport(mRaceResults={
                    persona: gr.Race_Race(mEventId=701, mScore=65000)})),
                ('race_single', gr.Race_SinglePlayerReport(mRaceResults={
                    persona: gr.Race_Race(mEventId=701, mScore=-3)})),
                ('roadrules', gr.RoadRules_Report(mRoadRules={
                    persona: gr.RoadRules_RoadRule(mEventId=701, mScore=900, mVehicleType=1)})),
                ('pursuitrace_cop_time', gr.PursuitRace_SingleCopReportTime(mCopStats={
                    persona: gr.PursuitRace_CopPursuitTime(mEventId=703, mScore=1500)})),
            ]
            for kind, report in reports:
                self.assertEqual(submit(sock, 2, kind, report), 0, kind)
                read_packet(sock)
        kept = store.Store(os.path.join(self.server.folder, 'online.sqlite'))
        try:
            self.assertEqual(kept.score(persona, 'vantix/701/2'), -3)
            self.assertEqual(kept.score(persona, 'vantix/701/1'), 900)
            self.assertEqual(kept.score(persona, 'vantix/703/1'), 1500)
            self.assertIsNone(kept.score(persona, 'vantix/702/2'))
            self.assertIsNone(kept.score(persona + 1, 'vantix/702/2'))
        finally:
            kept.close()


if __name__ == '__main__':
    unittest.main()
