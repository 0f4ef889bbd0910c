"""The requests a login sends after the password: the persona list, the persona's logout, the
user's options and postAuth, each refused before a login."""

import os
import unittest

from support import ServerProcess, call, connect, read_packet

import framing
import heat2
from components import account_setup, authentication, util

AUTH_REQUIRED = 0x4004
# UTIL_USS_RECORD_NOT_FOUND and AUTH_ERR_INVALID_PASSWORD, as the header carries them.
SETTING_NOT_FOUND = 0x00C8
INVALID_PASSWORD = 0x000C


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

    # The account's options and password, and the user's stored settings, each for the logged-in
    # account only.
    def test_settings_and_account_updates_belong_to_the_logged_in_account(self):
        auth = authentication
        email = 'ember%d@dov.test' % os.getpid()
        load = util.UserSettingsLoadRequest(mKey='SHARE_USAGE')
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for component, command, request in ((9, 10, load),
                                                 (9, 11, util.UserSettingsSaveRequest(mKey='SHARE_USAGE',
                                                                                      mData='TRUE')),
                                                 (1, 30, None),
                                                 (1, 20, account_setup.UpdateAccountRequest(mOption1=0))):
                header, _ = call(sock, component, command, request)
                self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, AUTH_REQUIRED),
                                 (component, command))
            made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-ember', mPersonaName='Ember')
            self.assertEqual(call(sock, 1, 10, made, msg_id=2)[0].error, 0)
            self.assertEqual(call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword='pw-ember'),
                                  msg_id=3)[0].error, 0)

            header, _ = call(sock, 9, 10, load, msg_id=4)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, SETTING_NOT_FOUND))
            for data in ('TRUE', 'FALSE'):
                header, payload = call(sock, 9, 11, util.UserSettingsSaveRequest(mKey='SHARE_USAGE', mData=data),
                                       msg_id=5)
                self.assertEqual((header.msg_type, header.error, payload), (framing.REPLY, 0, b''))
                header, payload = call(sock, 9, 10, load, msg_id=6)
                self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
                answer = heat2.decode(util.UserSettingsResponse, payload)
                self.assertEqual((answer.mKey, answer.mData), ('SHARE_USAGE', data))

            header, payload = call(sock, 1, 30, msg_id=7)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            info = heat2.decode(auth.AccountInfo, payload)
            self.assertEqual((info.mEmail, info.mStatus, info.mFlag1, info.mFlag2), (email, 1, 1, 0))
            # Options alone need no password; the one left at -1 stays.
            header, _ = call(sock, 1, 20, account_setup.UpdateAccountRequest(mOption1=0), msg_id=8)
            self.assertEqual(header.error, 0)
            info = heat2.decode(auth.AccountInfo, call(sock, 1, 30, msg_id=9)[1])
            self.assertEqual((info.mFlag1, info.mFlag2), (0, 0))
            # A new password needs the current one.
            header, _ = call(sock, 1, 20, account_setup.UpdateAccountRequest(
                mPassword='wrong', mNewPassword='pw-ember-2'), msg_id=10)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, INVALID_PASSWORD))
            header, payload = call(sock, 1, 20, account_setup.UpdateAccountRequest(
                mPassword='pw-ember', mNewPassword='pw-ember-2'), msg_id=11)
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            self.assertTrue(heat2.decode(auth.UpdateAccountResponse, payload).mToken)
            self.assertEqual(call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword='pw-ember'),
                                  msg_id=12)[0].error, INVALID_PASSWORD)
            self.assertEqual(call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword='pw-ember-2'),
                                  msg_id=13)[0].error, 0)

        # Another account sees none of the first one's settings.
        other = 'cinder%d@dov.test' % os.getpid()
        with connect(self.server.ports['main'], self.server.ca) as sock:
            made = auth.CreateAccountParameters(mEmail=other, mPassword='pw-cinder', mPersonaName='Cinder')
            self.assertEqual(call(sock, 1, 10, made, msg_id=2)[0].error, 0)
            self.assertEqual(call(sock, 1, 40, auth.LoginRequest(mEmail=other, mPassword='pw-cinder'),
                                  msg_id=3)[0].error, 0)
            self.assertEqual(call(sock, 9, 10, load, msg_id=4)[0].error, SETTING_NOT_FOUND)
        log = self.server.read_log()
        self.assertIn('user setting SHARE_USAGE saved', log)
        self.assertNotIn('pw-ember', log)


if __name__ == '__main__':
    unittest.main()
