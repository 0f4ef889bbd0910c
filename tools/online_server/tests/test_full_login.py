"""The logins that open a persona's session in one step: the silent login with the token a login
handed out, and the express login by persona name; each answer is followed by the persona's
"UserAdded", and a token serves one login."""

import os
import unittest

from support import ServerProcess, call, connect, read_packet

import framing
import heat2
from components import authentication as auth
from components import usersessions

INVALID_TOKEN = 0x000D
INVALID_PASSWORD = 0x000C


class FullLogin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def account(self, sock, name):
        email = '%s%d@dov.test' % (name.lower(), os.getpid())
        made = auth.CreateAccountParameters(mEmail=email, mPassword='pw-' + name, mPersonaName=name)
        header, _ = call(sock, 1, 10, made)
        self.assertEqual(header.error, 0)
        return email

    def expect_user_added(self, sock, persona_id, name):
        header, payload = read_packet(sock)
        self.assertEqual((header.msg_type, header.component, header.command),
                         (framing.NOTIFICATION, 0x7802, 2))
        added = heat2.decode(usersessions.NotifyUserAdded, payload)
        self.assertEqual((added.mUserInfo.mFenraId, added.mUserInfo.mName), (persona_id, name))

    def test_a_token_from_the_login_opens_the_persona_once(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            email = self.account(sock, 'Wren')
            header, payload = call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword='pw-Wren'), msg_id=2)
            self.assertEqual(header.error, 0)
            login = heat2.decode(auth.LoginResponse, payload)
            self.assertGreater(len(login.mToken), 20)
            self.assertNotEqual(login.mToken, login.mSessionKey)
            persona_id = login.mPersonaDetailsList[0].mPersonaId

        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, payload = call(sock, 1, 50, auth.SilentLoginRequest(mAuthToken=login.mToken,
                                                                       mPersonaId=persona_id, mTokenType=2))
            self.assertEqual((header.msg_type, header.error), (framing.REPLY, 0))
            full = heat2.decode(auth.FullLoginResponse, payload)
            self.assertEqual(full.mSessionInfo.mUserId, persona_id)
            self.assertEqual(full.mSessionInfo.mPersonaDetails.mDisplayName, 'Wren')
            self.assertEqual(full.mSessionInfo.mEmail, email)
            self.assertNotIn(full.mToken, ('', login.mToken))
            self.expect_user_added(sock, persona_id, 'Wren')
            # The token was spent; the new one works.
            header, _ = call(sock, 1, 50, auth.SilentLoginRequest(mAuthToken=login.mToken), msg_id=3)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, INVALID_TOKEN))
            header, _ = call(sock, 1, 50, auth.SilentLoginRequest(mAuthToken=full.mToken), msg_id=4)
            self.assertEqual(header.error, 0)
            self.expect_user_added(sock, persona_id, 'Wren')
            header, _ = call(sock, 1, 50, auth.SilentLoginRequest(), msg_id=5)
            self.assertEqual(header.error, INVALID_TOKEN)

    def test_the_express_login_takes_the_persona_name_and_password(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            self.account(sock, 'Finch')
            header, _ = call(sock, 1, 60, auth.ExpressLoginRequest(mPersonaName='Finch', mPassword='wrong'),
                             msg_id=2)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, INVALID_PASSWORD))
            header, _ = call(sock, 1, 60, auth.ExpressLoginRequest(mPersonaName='Nobody', mPassword='x'),
                             msg_id=3)
            self.assertEqual(header.error, INVALID_PASSWORD)
            header, payload = call(sock, 1, 60, auth.ExpressLoginRequest(mPersonaName='Finch',
                                                                        mPassword='pw-Finch'), msg_id=4)
            self.assertEqual(header.error, 0)
            full = heat2.decode(auth.FullLoginResponse, payload)
            self.assertEqual(full.mSessionInfo.mPersonaDetails.mDisplayName, 'Finch')
            self.expect_user_added(sock, full.mSessionInfo.mUserId, 'Finch')
            header, _ = call(sock, 9, 8, msg_id=5)
            self.assertEqual(header.error, 0, 'logged in: postAuth answers')


if __name__ == '__main__':
    unittest.main()
