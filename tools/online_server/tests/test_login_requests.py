"""The requests a login sends after the password: the persona list, the persona's logout, the
user's options and postAuth, each refused before a login."""

import os
import unittest

from support import ServerProcess, call, connect, read_packet

import framing
import heat2
from components import authentication, util

AUTH_REQUIRED = 0x4004


class LoginRequests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_the_tables_name_the_new_commands(self):
        self.assertEqual(authentication.COMPONENT.command_name(100), 'listPersonas')
        self.assertEqual(authentication.COMPONENT.command_name(120), 'logoutPersona')
        self.assertEqual(authentication.COMPONENT.command_name(230), 'createWalUserSession')
        self.assertEqual([(m.tag, m.name) for m in authentication.CreateWalUserSessionResponse.MEMBERS],
                         [(0xCEB97900, 'mSessionKey')])
        self.assertEqual([(m.tag, m.name) for m in authentication.ListPersonasResponse.MEMBERS],
                         [(0xC29BA600, 'mList')])

    def test_the_profanity_filter_masks_its_words_in_every_text(self):
        texts = ['Rats, what a DARN race', 'clean lap', 'x' * 600, '']
        with connect(self.server.ports['main'], self.server.ca) as sock:
            request = util.UserStringList(mTextList=[util.UserText(mText=text) for text in texts])
            header, payload = call(sock, 9, 20, request, msg_id=11)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            answer = heat2.decode(util.FilterUserTextResponse, payload)
            self.assertEqual([(e.mResult, e.mFilteredText) for e in answer.mFilteredTextList],
                             [(1, '****, what a **** race'), (0, 'clean lap'), (3, ''), (0, '')])

    def test_personas_options_and_post_auth_follow_the_login(self):
        auth = authentication
        email = 'dusk%d@dov.test' % os.getpid()
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for component, command, request in ((1, 100, None), (1, 120, None), (9, 8, None),
                                                 (9, 26, util.UserOptions(mTelemetryOpt=1)), (1, 230, None),
                                                 (9, 5, util.GetTelemetryServerRequest())):
                header, _ = call(sock, component, command, request)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, AUTH_REQUIRED),
                                 (component, command))
            made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-dusk', mPersonaName='Dusk')
            header, _ = call(sock, 1, 10, made, msg_id=2)
            self.assertEqual(header.error, 0)
            header, _ = call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword='pw-dusk'), msg_id=3)
            self.assertEqual(header.error, 0)

            header, payload = call(sock, 1, 100, msg_id=4)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            listed = heat2.decode(auth.ListPersonasResponse, payload)
            self.assertEqual([p.mDisplayName for p in listed.mList], ['Dusk'])
            self.assertGreater(listed.mList[0].mPersonaId, 0)

            header, payload = call(sock, 9, 8, msg_id=5)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertEqual(heat2.decode(util.PostAuthResponse, payload).mUserOptions.mTelemetryOpt, 0)
            header, payload = call(sock, 9, 26, util.UserOptions(mTelemetryOpt=1), msg_id=6)
            self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''))
            header, payload = call(sock, 9, 8, msg_id=7)
            self.assertEqual(heat2.decode(util.PostAuthResponse, payload).mUserOptions.mTelemetryOpt, 1)
            header, payload = call(sock, 9, 5, util.GetTelemetryServerRequest(mMacAddress='$0011aabbccdd'),
                                   msg_id=70)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            record = heat2.decode(util.GetTelemetryServerResponse, payload)
            self.assertEqual((record.mAddress, record.mPort), ('127.0.0.1', self.server.ports['telemetry']))
            self.assertEqual(len(record.mKey), 32)

            # No persona open yet; then one opened and closed again.
            header, _ = call(sock, 1, 120, msg_id=8)
            self.assertEqual(header.error, AUTH_REQUIRED)
            header, _ = call(sock, 1, 110, auth.LoginPersonaRequest(mPersonaName='Dusk'), msg_id=9)
            self.assertEqual(header.error, 0)
            header, _ = read_packet(sock)
            self.assertEqual((header.msg_type, header.component, header.command),
                             (framing.NOTIFICATION, 0x7802, 2), 'the persona\'s user arrives after the reply')
            # The persona's session gets a key of the web services, a new one each time.
            header, payload = call(sock, 1, 230, msg_id=90)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            first = heat2.decode(auth.CreateWalUserSessionResponse, payload).mSessionKey
            header, payload = call(sock, 1, 230, msg_id=91)
            second = heat2.decode(auth.CreateWalUserSessionResponse, payload).mSessionKey
            self.assertTrue(0 < len(first) <= 64 and 0 < len(second) <= 64, (first, second))
            self.assertNotEqual(first, second)
            header, payload = call(sock, 1, 120, msg_id=10)
            self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''))
            header, _ = call(sock, 1, 120, msg_id=11)
            self.assertEqual(header.error, AUTH_REQUIRED)
            header, _ = call(sock, 1, 100, msg_id=12)
            self.assertEqual(header.error, 0, 'the account is still logged in')


if __name__ == '__main__':
    unittest.main()
