"""The accounts a device has logged in with, and the device's guest login."""

import os
import unittest

from support import ServerTestCase, call, connect, read_packet

import framing
import heat2
from components import authentication as auth

# AUTH_ERR_NO_ACCOUNT, AUTH_ERR_PERSONA_NOT_FOUND and AUTH_ERR_INVALID_PASSWORD, as the header carries them.
NO_ACCOUNT = 0x0011
PERSONA_NOT_FOUND = 0x0012
INVALID_PASSWORD = 0x000C


class DeviceLogins(ServerTestCase):
    def test_the_tables_hold_the_commands_and_their_messages(self):
        self.assertEqual(auth.COMPONENT.command_name(143), 'listDeviceAccounts')
        self.assertEqual(auth.COMPONENT.command_name(300), 'deviceLoginGuest')
        members = lambda cls: [(m.tag, m.name) for m in cls.MEMBERS]  # noqa: E731
        self.assertEqual(members(auth.ListDeviceAccountsRequest), [(0x936A6400, 'mDeviceId')])
        self.assertEqual(members(auth.DeviceLoginGuestRequest), [(0x936A6400, 'mDeviceId')])
        self.assertEqual(members(auth.ListDeviceAccountsResponse), [(0xD73CAC00, 'mUserList')])
        self.assertEqual([m.tag for m in auth.UserDetails.MEMBERS], [0xB61A6C00, 0xC2CCF400])
        self.assertEqual([m.tag for m in auth.ConsoleLoginResponse.MEMBERS],
                         [0x867D7000, 0xC32A7600, 0xCE5CF300, 0xCF086D00, 0xD28CF400, 0xD35CA900])

    def test_a_device_lists_the_accounts_that_logged_in_on_it_and_no_others(self):
        device, other_device = 0x1234_5678_9ABC_DEF0 + os.getpid(), 0x0FED_CBA9_8765_4321 + os.getpid()
        tag = os.getpid()
        accounts = [('north%d@dov.test' % tag, 'pw-north', 'North%d' % tag),
                    ('south%d@dov.test' % tag, 'pw-south', 'South%d' % tag),
                    ('east%d@dov.test' % tag, 'pw-east', 'East%d' % tag)]
        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, _ = call(sock, 1, 143, auth.ListDeviceAccountsRequest(mDeviceId=device), msg_id=1)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, NO_ACCOUNT))
            for n, (email, password, name) in enumerate(accounts):
                made = auth.CreateAccountParameters(mEmail=email, mPassword=password, mPersonaName=name)
                header, _ = call(sock, 1, 10, made, msg_id=10 + n)
                self.assertEqual(header.error, 0)
            # North and South log in on the device (South twice), East on another one; a wrong
            # password adds nothing.
            logins = [(accounts[0], device, 'pw-north'), (accounts[1], device, 'pw-south'),
                      (accounts[1], device, 'pw-south'), (accounts[2], other_device, 'pw-east'),
                      (accounts[2], device, 'wrong')]
            for n, ((email, _, _), on, password) in enumerate(logins):
                header, _ = call(sock, 1, 40, auth.LoginRequest(mEmail=email, mPassword=password, mDeviceId=on),
                                 msg_id=20 + n)
                self.assertEqual(header.error, 0 if password != 'wrong' else INVALID_PASSWORD, email)

        # A new connection that has not logged in asks, as the game does before its login.
        with connect(self.server.ports['main'], self.server.ca) as sock:
            header, payload = call(sock, 1, 143, auth.ListDeviceAccountsRequest(mDeviceId=device), msg_id=2)
            if (header.msg_type, header.error) != (framing.REPLY, 0):
                self.fail_with_log('listDeviceAccounts answered %r' % ((header.msg_type, header.error),))
            listed = heat2.decode(auth.ListDeviceAccountsResponse, payload)
            self.assertEqual([(u.mEmail, [p.mDisplayName for p in u.mPersonaDetailsList]) for u in listed.mUserList],
                             [(accounts[0][0], [accounts[0][2]]), (accounts[1][0], [accounts[1][2]])])
            self.assertTrue(all(u.mPersonaDetailsList[0].mPersonaId > 0 for u in listed.mUserList))
            header, payload = call(sock, 1, 143, auth.ListDeviceAccountsRequest(mDeviceId=other_device), msg_id=3)
            listed = heat2.decode(auth.ListDeviceAccountsResponse, payload)
            self.assertEqual([u.mEmail for u in listed.mUserList], [accounts[2][0]])
            # Choosing a listed account still needs its password.
            header, _ = call(sock, 1, 40, auth.LoginRequest(mEmail=accounts[0][0], mDeviceId=device), msg_id=4)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, INVALID_PASSWORD))
            header, _ = call(sock, 1, 100, msg_id=5)
            self.assertNotEqual(header.error, 0, 'no account is logged in by the list')

    def guest_login(self, sock, device, msg_id):
        header, payload = call(sock, 1, 300, auth.DeviceLoginGuestRequest(mDeviceId=device), msg_id=msg_id)
        if (header.msg_type, header.error) != (framing.REPLY, 0):
            self.fail_with_log('deviceLoginGuest answered %r' % ((header.msg_type, header.error),))
        answer = heat2.decode(auth.ConsoleLoginResponse, payload)
        header, _ = read_packet(sock)
        self.assertEqual((header.msg_type, header.component, header.command), (framing.NOTIFICATION, 0x7802, 2),
                         'the guest\'s user arrives after the reply')
        return answer.mSessionInfo

    def test_a_guest_login_opens_the_devices_own_guest_again_and_again(self):
        device, other_device = 0x5555_0000_0000 + os.getpid(), 0x7777_0000_0000 + os.getpid()
        with connect(self.server.ports['main'], self.server.ca) as sock:
            first = self.guest_login(sock, device, 1)
            self.assertGreater(first.mPersonaDetails.mPersonaId, 0)
            self.assertEqual(first.mUserId, first.mPersonaDetails.mPersonaId)
            self.assertTrue(first.mPersonaDetails.mDisplayName.startswith('Guest'), first.mPersonaDetails.mDisplayName)
            self.assertGreater(first.mAccountId, 0)
            self.assertTrue(first.mText, 'a session key')
            # Logged in: the guest's persona is the connection's.
            header, payload = call(sock, 1, 100, msg_id=2)
            self.assertEqual(header.error, 0)
            self.assertEqual([p.mPersonaId for p in heat2.decode(auth.ListPersonasResponse, payload).mList],
                             [first.mPersonaDetails.mPersonaId])
        with connect(self.server.ports['main'], self.server.ca) as sock:
            again = self.guest_login(sock, device, 3)
            other = self.guest_login(sock, other_device, 4)
            header, _ = call(sock, 1, 300, auth.DeviceLoginGuestRequest(mDeviceId=0), msg_id=5)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, PERSONA_NOT_FOUND))
            # A guest is not one of the device's accounts.
            header, _ = call(sock, 1, 143, auth.ListDeviceAccountsRequest(mDeviceId=device), msg_id=6)
            self.assertEqual((header.msg_type, header.error), (framing.ERROR_REPLY, NO_ACCOUNT))
        self.assertEqual((again.mAccountId, again.mPersonaDetails.mPersonaId, again.mPersonaDetails.mDisplayName),
                         (first.mAccountId, first.mPersonaDetails.mPersonaId, first.mPersonaDetails.mDisplayName))
        self.assertNotEqual(other.mAccountId, first.mAccountId)
        self.assertNotEqual(other.mPersonaDetails.mDisplayName, first.mPersonaDetails.mDisplayName)
        self.assertNotEqual(again.mText, first.mText, 'each login its own session key')


if __name__ == '__main__':
    unittest.main()
