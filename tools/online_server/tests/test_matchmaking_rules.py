"""The matchmaking configuration the server gives, the game's own playlist and car tier rules of a
search, and the entry rules of a game, met or failed by a player's attributes."""

import unittest

from support import ServerProcess, ServerTestCase, call

import framing
import heat2
from components import gamemanager as gm
from test_gamemanager import GM, logged_in, notification


class EntryRules(unittest.TestCase):
    def test_each_rule_is_met_or_named_as_the_first_failed(self):
        cases = [
            # criteria, player attributes, the rule named (None: admitted)
            ({}, {}, None),
            ({'tier': 'cartier >= 2'}, {'cartier': '2'}, None),
            ({'tier': 'cartier >= 2'}, {'cartier': '1'}, 'tier'),
            ({'tier': 'cartier > 2'}, {'cartier': '2'}, 'tier'),
            ({'tier': 'cartier < 3'}, {'cartier': '2'}, None),
            ({'tier': 'cartier <= 2'}, {'cartier': '3'}, 'tier'),
            ({'tier': 'cartier <= 2'}, {'cartier': '2'}, None),
            ({'tier': 'cartier < 2'}, {'cartier': '2'}, 'tier'),
            ({'cop': 'cop == 1'}, {'cop': '1'}, None),
            ({'cop': 'cop == 1'}, {'cop': '0'}, 'cop'),
            ({'cop': 'cop != 1'}, {'cop': '0'}, None),
            ({'cop': 'cop == 1'}, {}, 'cop'),
            # Numbers compare as numbers, not as texts.
            ({'tier': 'cartier < 10'}, {'cartier': '9'}, None),
            ({'skill': 'skill == 007'}, {'skill': '7'}, None),
            ({'skill': 'skill > -5'}, {'skill': '-3'}, None),
            # Texts compare whole, and only for == and !=.
            ({'car': 'car == Strada GT'}, {'car': 'Strada GT'}, None),
            ({'car': 'car == Strada GT'}, {'car': 'Strada'}, 'car'),
            ({'car': 'car != Strada'}, {'car': 'Bora'}, None),
            ({'car': 'car > Bora'}, {'car': 'Strada'}, 'car'),
            # A rule that cannot be read admits nobody.
            ({'odd': 'cartier'}, {'cartier': '2'}, 'odd'),
            ({'odd': 'cartier ~ 2'}, {'cartier': '2'}, 'odd'),
            ({'odd': ''}, {}, 'odd'),
            # The first failed rule by name, whatever the order they came in.
            ({'skill': 'skill > 10', 'rank': 'rank < 3'}, {'skill': '4', 'rank': '1'}, 'skill'),
            ({'skill': 'skill > 10', 'rank': 'rank < 3'}, {'skill': '11', 'rank': '5'}, 'rank'),
            ({'skill': 'skill > 10', 'rank': 'rank < 3'}, {}, 'rank'),
            ({'skill': 'skill > 10', 'rank': 'rank < 3'}, {'skill': '11', 'rank': '2'}, None),
        ]
        for criteria, attributes, named in cases:
            self.assertEqual(gm.failed_entry_rule(criteria, attributes), named, (criteria, attributes))


class AttributeNumbers(unittest.TestCase):
    def test_a_game_attribute_is_read_by_its_leading_digits(self):
        for text, number in (('42', 42), ('42abc', 42), ('', 0), ('abc', 0), ('-3', -3), (' 8 ', 8), ('+5', 5),
                             ('007', 7), ('-', 0)):
            self.assertEqual(gm._leading_number(text), number, text)


class MatchmakingRules(ServerTestCase):
    def test_the_messages_carry_their_members_under_their_tags(self):
        tags = lambda cls: [m.tag for m in cls.MEMBERS]  # noqa: E731
        self.assertEqual(tags(gm.GetMatchmakingConfigResponse), [0x9ECCF400, 0xC30CF200, 0xCACCF400])
        self.assertEqual(tags(gm.PredefinedRuleConfig), [0xCAEB6500, 0xD28B3300, 0xDE7A3400])
        self.assertEqual(tags(gm.PredefinedPingSiteRuleConfig), [0xC24CA300, 0xC2FCF600])
        self.assertEqual(tags(gm.GenericRuleConfig), [0x86EB6500, 0x874E7000, 0xC2FCF600, 0xCAEB6500, 0xD28B3300,
                                                      0xDE7A3400])
        self.assertEqual(tags(gm.MatchmakingCustomCriteriaData), [0x8E1CB400, 0xC2C87900])
        self.assertEqual(tags(gm.PlaylistCriteria), [0xC2C87900, 0xD28B2400])
        self.assertEqual(tags(gm.CarCriteria), [0x8E1CB400, 0xD28B2400])
        self.assertIn(0x8F5CF400, tags(gm.MatchmakingCriteriaData))

    def config(self, server):
        sock, _ = logged_in(server, 'Cfg%d' % server.ports['main'])
        with sock:
            header, payload = call(sock, GM, 104)
            if (header.msg_type, header.error) != (framing.REPLY, 0):
                self.fail_with_log('getMatchmakingConfig answered %r' % ((header.msg_type, header.error),))
            return heat2.decode(gm.GetMatchmakingConfigResponse, payload)

    def test_the_configuration_names_the_rules_evaluated_and_the_ping_sites_known(self):
        rules = [('gameSizeRule', ['testDecay', 'any'], 100), ('playlistRule', ['requireExactMatch'], 0),
                 ('carTierRule', ['requireExactMatch'], 0)]
        plain = self.config(self.server)
        self.assertEqual([(r.mName, r.mFitThresholdNames, r.mConfigValue) for r in plain.mPredefinedRules], rules)
        ping = plain.mPingSiteRuleConfig
        self.assertEqual((ping.mRuleConfig.mName, ping.mRuleConfig.mFitThresholdNames, ping.mPossibleValues),
                         ('pingSiteRule', [], []))
        self.assertEqual(plain.mGenericRules, [])
        with ServerProcess(extra=['--qos-sites']) as measured:
            sited = self.config(measured)
        self.assertEqual([(r.mName, r.mFitThresholdNames, r.mConfigValue) for r in sited.mPredefinedRules], rules)
        self.assertEqual((sited.mPingSiteRuleConfig.mRuleConfig.mName, sited.mPingSiteRuleConfig.mPossibleValues),
                         ('pingSiteRule', ['local']))

    def search(self, sock, playlist=None, tier=None, attributes=None, size_threshold='testDecay', threshold=None,
               duration=60000):
        custom = gm.MatchmakingCustomCriteriaData()
        if playlist is not None:
            custom.mPlaylistCriteria = gm.PlaylistCriteria(mPlaylistId=playlist,
                                                           mFitThresholdName=threshold or 'requireExactMatch')
        if tier is not None:
            custom.mCarCriteria = gm.CarCriteria(mCarTier=tier, mFitThresholdName=threshold or 'requireExactMatch')
        criteria = gm.MatchmakingCriteriaData(
            mCustomCriteriaData=custom,
            mGameSizeRulePrefs=gm.GameSizeRulePrefs(mMinPlayerCount=1, mDesiredPlayerCount=4, mMaxPlayerCount=8,
                                                    mFitThresholdName=size_threshold))
        return call(sock, GM, 13, gm.StartMatchmakingRequest(
            mCriteriaData=criteria, mGameProtocolVersionString='dov-rules', mSessionDuration=duration,
            mPlayerAttribs=attributes or {}))

    def seated_in(self, sock, header, payload):
        if (header.msg_type, header.error) != (framing.REPLY, 0):
            self.fail_with_log('startMatchmaking answered %r' % ((header.msg_type, header.error),))
        session = heat2.decode(gm.StartMatchmakingResponse, payload).mSessionId
        notification(sock, 12, gm.NotifyMatchmakingAsyncStatus)
        following = notification(sock, 12, gm.NotifyMatchmakingAsyncStatus)
        self.assertEqual(following.mSessionId, session)
        setup = notification(sock, 20, gm.NotifyGameSetup)
        self.assertEqual((setup.mSetupReason.index, setup.mSetupReason.value.mSessionId), (3, session))
        return setup.mGameData.mGameId

    def waits(self, sock, header, payload):
        if (header.msg_type, header.error) != (framing.REPLY, 0):
            self.fail_with_log('startMatchmaking answered %r' % ((header.msg_type, header.error),))
        session = heat2.decode(gm.StartMatchmakingResponse, payload).mSessionId
        notification(sock, 12, gm.NotifyMatchmakingAsyncStatus)
        header, _ = call(sock, GM, 14, gm.CancelMatchmakingRequest(mSessionId=session))
        self.assertEqual(header.error, 0)
        failed = notification(sock, 10, gm.NotifyMatchmakingFailed)
        self.assertEqual((failed.mSessionId, failed.mMatchmakingResult), (session, 4),
                         'the search found nothing and waited for its cancel')

    def test_a_search_finds_only_a_game_of_its_playlist_and_tier_whose_entry_rules_it_meets(self):
        first_host, _ = logged_in(self.server, 'Merlin')
        second_host, _ = logged_in(self.server, 'Kestrel')
        seeker, _ = logged_in(self.server, 'Hobby')
        other, _ = logged_in(self.server, 'Saker')
        with first_host, second_host, seeker, other:
            made = []
            for host, attribs, rules in ((first_host, {'playlist': '7', 'cartier': '2'}, {}),
                                         (second_host, {'playlist': '7', 'cartier': '3'}, {'copRule': 'cop == 1'})):
                header, payload = call(host, GM, 1, gm.CreateGameRequest(
                    mMaxPlayerCapacity=4, mGameProtocolVersionString='dov-rules', mGameAttribs=attribs,
                    mEntryCriteria=rules))
                self.assertEqual(header.error, 0)
                made.append(heat2.decode(gm.CreateGameResponse, payload).mGameId)
                notification(host, 20, gm.NotifyGameSetup)
            tier_two, tier_three = made

            # A threshold no rule offers is refused, named.
            for size, threshold, message in (('fastest', None, 'Game size rule: no fit threshold "fastest"'),
                                             ('testDecay', 'closeEnough', 'Playlist rule: no fit threshold "closeEnough"')):
                header, payload = self.search(seeker, playlist=7, size_threshold=size, threshold=threshold)
                self.assertEqual((header.msg_type, header.error),
                                 (framing.ERROR_REPLY, gm.GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA >> 16))
                self.assertEqual(heat2.decode(gm.MatchmakingCriteriaError, payload).mErrMessage, message)

            # Nothing of playlist 8, nor of tier 4; tier 3's game wants a cop.
            self.waits(seeker, *self.search(seeker, playlist=8, tier=2))
            self.waits(seeker, *self.search(seeker, playlist=7, tier=4))
            self.waits(seeker, *self.search(seeker, playlist=7, tier=3, attributes={'cop': '0'}))
            self.assertEqual(self.seated_in(seeker, *self.search(seeker, playlist=7, tier=3, attributes={'cop': '1'})),
                             tier_three)
            self.assertEqual(self.seated_in(other, *self.search(other, playlist=7, tier=2)), tier_two)

        # A game that names no playlist or tier is not held to those rules.
        third_host, _ = logged_in(self.server, 'Lanner')
        late, _ = logged_in(self.server, 'Sooty')
        with third_host, late:
            header, payload = call(third_host, GM, 1, gm.CreateGameRequest(
                mMaxPlayerCapacity=4, mGameProtocolVersionString='dov-rules', mGameAttribs={'round': '1'}))
            unnamed = heat2.decode(gm.CreateGameResponse, payload).mGameId
            notification(third_host, 20, gm.NotifyGameSetup)
            self.assertEqual(self.seated_in(late, *self.search(late, playlist=9, tier=5)), unnamed)

    def test_a_join_is_admitted_by_the_entry_rules_it_meets(self):
        host, _ = logged_in(self.server, 'Harrier')
        racer, racer_id = logged_in(self.server, 'Osprey')
        with host, racer:
            header, payload = call(host, GM, 1, gm.CreateGameRequest(
                mMaxPlayerCapacity=4, mEntryCriteria={'tierRule': 'cartier >= 2', 'copRule': 'cop == 0'}))
            game_id = heat2.decode(gm.CreateGameResponse, payload).mGameId
            notification(host, 20, gm.NotifyGameSetup)
            for attributes, named in (({'cartier': '1', 'cop': '0'}, 'tierRule'),
                                      ({'cartier': '3', 'cop': '1'}, 'copRule')):
                header, payload = call(racer, GM, 9, gm.JoinGameRequest(mGameId=game_id, mPlayerAttribs=attributes))
                self.assertEqual((header.msg_type, header.error),
                                 (framing.ERROR_REPLY, gm.GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED >> 16))
                self.assertEqual(heat2.decode(gm.EntryCriteriaError, payload).mFailedCriteria, named)
            header, _ = call(racer, GM, 9, gm.JoinGameRequest(mGameId=game_id,
                                                              mPlayerAttribs={'cartier': '2', 'cop': '0'}))
            if (header.msg_type, header.error) != (framing.REPLY, 0):
                self.fail_with_log('the join that meets the rules answered %r' % ((header.msg_type, header.error),))
            self.assertEqual(notification(racer, 20, gm.NotifyGameSetup).mGameData.mGameId, game_id)
            self.assertEqual(notification(host, 21, gm.NotifyPlayerJoining).mJoiningPlayer.mPlayerId, racer_id)


if __name__ == '__main__':
    unittest.main()
