"""Attacks on the server, each refused while everyone else is served: a storm of idle and
half-sent connections, a guessed password, another's session key or a used token as a login
token, overlong and broken names, static-RSA TLS and HTTP that cannot be read. (Another's
friends list and a report for another's game are in the association and reporting suites.)"""

import os
import socket
import ssl
import time
import unittest

from support import ServerProcess, call, client_context, closed_by_peer, connect, read_packet

import framing
import heat2
import store
import tls
from components import account_setup
from components import authentication as auth

AUTH = 1
IDLE = 3.0
PACKET = 2.0
PER_ADDRESS = 8
# A second address of this machine: the loopback network answers on all of 127/8.
OTHER_ADDRESS = '127.0.0.2'


def connect_from(source, port, ca=None, timeout=10.0):
    raw = socket.create_connection(('127.0.0.1', port), timeout=timeout, source_address=(source, 0))
    return raw if ca is None else client_context(ca).wrap_socket(raw, server_hostname='127.0.0.1')


def ping(sock, msg_id=7):
    header, _ = call(sock, 9, 2, msg_id=msg_id)
    return header.msg_type, header.msg_id


def wire_code(header):
    return header.error << 16 | header.component if header.error else 0


def new_account(sock, name, password):
    email = '%s%d@dov.test' % (name.lower(), os.getpid())
    header, _ = call(sock, AUTH, 10, auth.CreateAccountParameters(mEmail=email, mPassword=password,
                                                                  mPersonaName=name))
    assert header.error == 0, header.error
    return email


class ConnectionLimits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess(extra=['--idle-timeout', str(IDLE), '--packet-timeout', str(PACKET),
                                          '--max-per-address', str(PER_ADDRESS)])

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_an_idle_storm_from_one_address_leaves_room_for_others_and_ends(self):
        storm = [connect_from(OTHER_ADDRESS, self.server.ports['plain']) for _ in range(PER_ADDRESS)]
        try:
            # One more from the same address is closed at once, on any of the server's ports.
            for port_name in ('plain', 'main', 'telemetry'):
                with connect_from(OTHER_ADDRESS, self.server.ports[port_name]) as extra:
                    self.assertTrue(closed_by_peer(extra, timeout=10.0), port_name)
            # Another address is served, over TLS and without.
            with connect(self.server.ports['plain']) as plain, connect(self.server.ports['main'], self.server.ca) as secure:
                self.assertEqual(ping(plain), (framing.REPLY, 7))
                self.assertEqual(ping(secure), (framing.REPLY, 7))
            # The idle ones are closed once the idle time has passed, and room comes back.
            started = time.monotonic()
            for sock in storm:
                self.assertTrue(closed_by_peer(sock, timeout=IDLE + 20.0), self.server.read_log())
            self.assertGreater(time.monotonic() - started, IDLE / 2)
            with connect_from(OTHER_ADDRESS, self.server.ports['plain']) as again:
                self.assertEqual(ping(again), (framing.REPLY, 7))
        finally:
            for sock in storm:
                sock.close()
        self.assertIn('connections at once from %s' % OTHER_ADDRESS, self.server.read_log())

    def test_a_connection_that_keeps_talking_is_not_idle(self):
        with connect(self.server.ports['plain']) as sock:
            deadline = time.monotonic() + IDLE * 2
            msg_id = 1
            while time.monotonic() < deadline:
                self.assertEqual(ping(sock, msg_id), (framing.REPLY, msg_id))
                msg_id += 1
                time.sleep(IDLE / 4)

    def test_half_sent_packets_are_closed_after_the_packet_time(self):
        pieces = {
            'a cut header': framing.packet(9, 2, 0, 1)[:5],
            'a cut payload': framing.Header(9, 7, 0, 1, length=100).pack() + b'x' * 10,
        }
        for name, piece in pieces.items():
            for port_name, ca in (('plain', None), ('main', self.server.ca)):
                with connect_from(OTHER_ADDRESS, self.server.ports[port_name], ca) as sock:
                    started = time.monotonic()
                    sock.sendall(piece)
                    # Kept open from this side: the server ends it.
                    self.assertTrue(closed_by_peer(sock, timeout=PACKET + 20.0), (name, port_name))
                    self.assertLess(time.monotonic() - started, IDLE + 15.0, (name, port_name))
        self.assertIn('no whole request in time', self.server.read_log())

    def test_a_silent_web_connection_is_let_go(self):
        for port_name, ca in (('http', None), ('https', self.server.ca)):
            with connect_from(OTHER_ADDRESS, self.server.ports[port_name], ca) as sock:
                sock.sendall(b'GET /config/Url HTTP/1.1\r\nHost: a\r\n')
                self.assertTrue(closed_by_peer(sock, timeout=IDLE + 20.0), port_name)

    def test_web_connections_from_one_address_are_capped(self):
        held = [connect_from(OTHER_ADDRESS, self.server.ports['http']) for _ in range(PER_ADDRESS)]
        try:
            # The server takes each in turn; the one past the cap is closed unanswered.
            time.sleep(0.5)
            with connect_from(OTHER_ADDRESS, self.server.ports['http']) as extra:
                extra.sendall(b'GET /config/Url HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n')
                extra.settimeout(IDLE + 20.0)
                try:
                    answer = extra.recv(100)
                except ConnectionError:
                    answer = b''
                self.assertEqual(answer, b'', 'closed unanswered')
            with connect(self.server.ports['http']) as mine:
                mine.sendall(b'GET /config/Url HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n')
                self.assertTrue(mine.recv(100).startswith(b'HTTP/1.1 200'))
        finally:
            for sock in held:
                sock.close()


class Logins(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_guessed_passwords_are_held_back_and_the_right_one_passes_after_the_wait(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            email = new_account(sock, 'Brambling', 'right-one')
            codes = []
            for guess in range(auth.FREE_FAILURES):
                header, _ = call(sock, AUTH, 40, auth.LoginRequest(mEmail=email, mPassword='guess%d' % guess))
                codes.append(wire_code(header))
            self.assertEqual(codes, [auth.AUTH_ERR_INVALID_PASSWORD] * auth.FREE_FAILURES)
            # One failure more starts the back-off: now even the right password is held back, at
            # once and without a look at it, and so is the express login.
            header, _ = call(sock, AUTH, 40, auth.LoginRequest(mEmail=email, mPassword='guess-last'))
            started = time.monotonic()
            refused = []
            for command, request in ((40, auth.LoginRequest(mEmail=email, mPassword='right-one')),
                                     (60, auth.ExpressLoginRequest(mEmail=email, mPassword='right-one'))):
                header, _ = call(sock, AUTH, command, request)
                refused.append(wire_code(header))
            self.assertEqual(refused, [auth.AUTH_ERR_INVALID_PASSWORD] * 2)
            self.assertIn('too many failed logins', self.server.read_log())
            # After the wait the right one passes.
            deadline = time.monotonic() + 30.0
            while True:
                header, _ = call(sock, AUTH, 40, auth.LoginRequest(mEmail=email, mPassword='right-one'))
                if header.error == 0 or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            self.assertEqual(header.msg_type, framing.REPLY)
            self.assertGreater(time.monotonic() - started, 0.5)

    def test_the_back_off_doubles_and_a_success_clears_it(self):
        clock = [100.0]
        throttle = auth.LoginThrottle(clock=lambda: clock[0])
        for _ in range(auth.FREE_FAILURES):
            throttle.failed('a@dov.test', '10.0.0.1')
            self.assertFalse(throttle.held_back('a@dov.test', '10.0.0.1'))
        waits = []
        for _ in range(4):
            throttle.failed('A@dov.test', '10.0.0.9')
            started = clock[0]
            while throttle.held_back('a@dov.test', '10.0.0.2'):
                clock[0] += 0.25
            waits.append(clock[0] - started)
        self.assertEqual(waits, [1.0, 2.0, 4.0, 8.0])
        self.assertFalse(throttle.held_back('b@dov.test', '10.0.0.1'), 'another account')
        throttle.succeeded('a@dov.test', '10.0.0.1')
        throttle.failed('a@dov.test', '10.0.0.1')
        self.assertFalse(throttle.held_back('a@dov.test', '10.0.0.1'))

    def test_session_keys_are_no_tokens_and_a_token_serves_one_login(self):
        with connect(self.server.ports['main'], self.server.ca) as victim:
            email = new_account(victim, 'Twite', 'pw-twite')
            header, payload = call(victim, AUTH, 40, auth.LoginRequest(mEmail=email, mPassword='pw-twite'))
            login = heat2.decode(auth.LoginResponse, payload)
            header, payload = call(victim, AUTH, 230)
            web_key = heat2.decode(auth.CreateWalUserSessionResponse, payload).mSessionKey
            with connect(self.server.ports['main'], self.server.ca) as thief:
                for key in (login.mSessionKey, web_key):
                    header, _ = call(thief, AUTH, 50, auth.SilentLoginRequest(mAuthToken=key, mTokenType=2))
                    self.assertEqual(wire_code(header), auth.AUTH_ERR_INVALID_TOKEN)
                # The owner's login stands: its connection still answers as logged in.
                header, _ = call(victim, AUTH, 30)
                self.assertEqual(header.msg_type, framing.REPLY)
                # The token logs in once, and the answer brings the next, which works in turn.
                header, payload = call(thief, AUTH, 50, auth.SilentLoginRequest(mAuthToken=login.mToken))
                self.assertEqual(header.msg_type, framing.REPLY)
                rotated = heat2.decode(auth.FullLoginResponse, payload).mToken
                header, _ = call(thief, AUTH, 50, auth.SilentLoginRequest(mAuthToken=login.mToken))
                self.assertEqual(wire_code(header), auth.AUTH_ERR_INVALID_TOKEN)
                header, _ = call(thief, AUTH, 50, auth.SilentLoginRequest(mAuthToken=rotated))
                self.assertEqual(header.msg_type, framing.REPLY)
                self.assertNotIn(login.mToken, self.server.read_log())

    def test_tokens_expire_and_a_new_password_ends_them(self):
        kept = store.Store(os.path.join(self.server.folder, 'tokens.sqlite'))
        try:
            account = kept.create_account('ortolan@dov.test', 'pw')
            now = 1_000_000
            fresh = kept.create_login_token(account, now=now)
            old = kept.create_login_token(account, now=now)
            self.assertEqual(kept.take_login_token(fresh, now=now + store.LOGIN_TOKEN_LIFETIME), account)
            self.assertIsNone(kept.take_login_token(fresh, now=now), 'used up')
            self.assertIsNone(kept.take_login_token(old, now=now + store.LOGIN_TOKEN_LIFETIME + 1), 'expired')
            key = kept.create_session(account)
            self.assertIsNone(kept.take_login_token(key), 'a session key is no token')
            self.assertIsNotNone(kept.session(key))
            self.assertIsNone(kept.session(key, now=time.time() + store.SESSION_KEY_LIFETIME + 5))
            ended = kept.create_login_token(account)
            kept.end_login_tokens(account)
            self.assertIsNone(kept.take_login_token(ended))
        finally:
            kept.close()
        with connect(self.server.ports['main'], self.server.ca) as sock:
            email = new_account(sock, 'Serin', 'pw-serin')
            header, payload = call(sock, AUTH, 40, auth.LoginRequest(mEmail=email, mPassword='pw-serin'))
            token = heat2.decode(auth.LoginResponse, payload).mToken
            header, payload = call(sock, AUTH, 20, account_setup.UpdateAccountRequest(
                mPassword='pw-serin', mNewPassword='pw-serin-2', mOption1=-1, mOption2=-1))
            self.assertEqual(header.msg_type, framing.REPLY)
            new_token = heat2.decode(auth.UpdateAccountResponse, payload).mToken
            header, _ = call(sock, AUTH, 50, auth.SilentLoginRequest(mAuthToken=token))
            self.assertEqual(wire_code(header), auth.AUTH_ERR_INVALID_TOKEN)
            header, _ = call(sock, AUTH, 50, auth.SilentLoginRequest(mAuthToken=new_token))
            self.assertEqual(header.msg_type, framing.REPLY)


class Names(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def create_persona(self, sock, name_bytes):
        # The request with the name's bytes as they stand, whatever they hold.
        marker = 'N' * len(name_bytes)
        payload = heat2.encode(auth.CreatePersonaRequest(mPersonaName=marker))
        payload = payload.replace(marker.encode() + b'\0', name_bytes + b'\0')
        header, _ = call(sock, AUTH, 80, raw=payload)
        return wire_code(header)

    def test_long_broken_and_control_names_are_refused_with_the_services_errors(self):
        with connect(self.server.ports['main'], self.server.ca) as sock:
            email = new_account(sock, 'Linnet', 'pw-linnet')
            call(sock, AUTH, 40, auth.LoginRequest(mEmail=email, mPassword='pw-linnet'))
            cases = [
                (b'L' * 256, 0),  # as long as declared, with its terminator
                (b'M' * 257, 0x400C0000 | AUTH),  # ERR_STRING_TOO_LONG
                (b'N' * 100000, 0x400C0000 | AUTH),
                (b'Linnet\0Two', auth.AUTH_ERR_FIELD_INVALID_CHARS),
                (b'Bad\xff\xfe', auth.AUTH_ERR_FIELD_INVALID_CHARS),
                (b'Tab\tName', auth.AUTH_ERR_FIELD_INVALID_CHARS),
                ('Zo\u00eb'.encode(), 0),
            ]
            for name, expected in cases:
                self.assertEqual(self.create_persona(sock, name), expected, name[:20])
            # The refused names were never stored: the persona of the NUL name's first part is free.
            self.assertEqual(self.create_persona(sock, b'Linnet2'), 0)
            header, payload = call(sock, AUTH, 100)
            self.assertEqual(header.error, 0)
            names = [p.mDisplayName for p in heat2.decode(auth.ListPersonasResponse, payload).mList]
            self.assertEqual(sorted(names), sorted(['Linnet', 'L' * 256, 'Zo\u00eb', 'Linnet2']))
            # Another component without an error of its own for broken text answers with the
            # system error, before it looks at the caller.
            from components import association
            for name in (b'Curlew\0x', b'Curlew\xc3'):
                marker = b'M' * len(name)
                payload = heat2.encode(association.UpdateListMembersRequest(
                    mListMemberIdVector=[association.ListMemberId(mPersonaName=marker.decode())]))
                header, _ = call(sock, 25, 1, raw=payload.replace(marker + b'\0', name + b'\0'))
                self.assertEqual(wire_code(header), 0x40010000 | 25, name)
            # The connection goes on.
            self.assertEqual(ping(sock), (framing.REPLY, 7))
        self.assertNotIn('Traceback', self.server.read_log())


class TlsAndHttp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_only_forward_secret_suites_are_offered(self):
        for port_name in ('main', 'redirector', 'https', 'telemetry'):
            static = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            static.maximum_version = ssl.TLSVersion.TLSv1_2
            static.set_ciphers('kRSA:@SECLEVEL=0')
            static.load_verify_locations(self.server.ca)
            raw = socket.create_connection(('127.0.0.1', self.server.ports[port_name]), timeout=10)
            with self.assertRaises(ssl.SSLError, msg=port_name):
                static.wrap_socket(raw, server_hostname='127.0.0.1').close()
            raw.close()
            ephemeral = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            ephemeral.maximum_version = ssl.TLSVersion.TLSv1_2
            ephemeral.set_ciphers('ECDHE:@SECLEVEL=0')
            ephemeral.load_verify_locations(self.server.ca)
            with ephemeral.wrap_socket(socket.create_connection(('127.0.0.1', self.server.ports[port_name]),
                                                                timeout=10), server_hostname='127.0.0.1') as sock:
                self.assertTrue(sock.cipher()[0].startswith('ECDHE-'), (port_name, sock.cipher()))
        self.assertNotIn(':kRSA', tls.CIPHERS.replace('!kRSA', ''))

    def answer_to(self, port_name, request):
        ca = self.server.ca if port_name == 'https' else None
        with connect(self.server.ports[port_name], ca) as sock:
            sock.sendall(request)
            sock.settimeout(10)
            data = b''
            try:
                while True:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            except (socket.timeout, ConnectionError, ssl.SSLError):
                pass
        return data.split(b'\r\n', 1)[0]

    def test_requests_that_cannot_be_read_get_400_and_the_server_goes_on(self):
        cases = {
            'a request line of one word': b'NONSENSE\r\n\r\n',
            'a version that is none': b'GET / HTTP/x.y\r\n\r\n',
            'a length in other digits': 'POST /web/friends HTTP/1.1\r\nHost: a\r\nContent-Length: \u0661\u0662\r\n'
                                        '\r\n'.encode('utf-8'),
            # Header bytes read as Latin-1: 0xB2 is a superscript two, a digit to str.isdigit().
            'a length of superscripts': b'POST /web/friends HTTP/1.1\r\nContent-Length: \xb2\r\n\r\n',
            'a target that is no URL': b'GET http://[oops/config/Url HTTP/1.1\r\nHost: a\r\n\r\n',
            'a negative length': b'POST /web/friends HTTP/1.1\r\nContent-Length: -5\r\n\r\n',
            'a query that is not UTF-8': b'POST /web/friends?session=%ff%fe HTTP/1.1\r\nContent-Length: 0\r\n\r\n',
        }
        for port_name in ('http', 'https'):
            for name, request in cases.items():
                line = self.answer_to(port_name, request)
                self.assertTrue(line.startswith(b'HTTP/1.') and line.split()[1] == b'400', (port_name, name, line))
        log = self.server.read_log()
        self.assertNotIn('Traceback', log)
        self.assertNotIn('Exception', log)
        self.assertEqual(self.answer_to('http', b'GET /config/Url HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n'),
                         b'HTTP/1.1 200 OK')


if __name__ == '__main__':
    unittest.main()
