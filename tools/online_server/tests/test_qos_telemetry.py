"""The QoS service (HTTP tickets, UDP answers, the bandwidth stream, the firewall ports) and the
telemetry receiver (TLS, the link cipher, the key rule and what it stores)."""

import hashlib
import os
import socket
import sqlite3
import struct
import sys
import time
import unittest
import urllib.request
import xml.etree.ElementTree as ElementTree

from support import ServerProcess, closed_by_peer, connect, read_exactly

import telemetry


def get_xml(port, path):
    with urllib.request.urlopen('http://127.0.0.1:%d%s' % (port, path), timeout=10) as reply:
        return ElementTree.fromstring(reply.read())


def udp_socket():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(('127.0.0.1', 0))
    sock.settimeout(0.5)
    return sock


def receive(sock):
    try:
        return sock.recvfrom(4096)[0]
    except socket.timeout:
        return None


class QosService(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def ticket(self, kind):
        root = get_xml(self.server.ports['http'], '/qos/qos?vers=1&qtyp=%d&prpt=3659' % kind)
        self.assertEqual(root.tag, 'qos')
        return {child.tag: int(child.text) for child in root}

    def test_latency_probes_need_a_live_ticket(self):
        ticket = self.ticket(1)
        self.assertEqual(ticket['qosport'], self.server.ports['qos'])
        self.assertGreaterEqual(ticket['requestid'], 2)
        with udp_socket() as sock:
            probe = struct.pack('>5I', 77, ticket['requestid'], ticket['reqsecret'], 0, 123456)
            sock.sendto(probe, ('127.0.0.1', ticket['qosport']))
            answer = receive(sock)
            self.assertEqual(answer, struct.pack('>5I', 77, 0, 0, 0, 123456) +
                             struct.pack('>IHI', 0x7F000001, sock.getsockname()[1], 0))
            for bad in (struct.pack('>5I', 77, ticket['requestid'], ticket['reqsecret'] ^ 1, 0, 1),
                        struct.pack('>5I', 77, 0, 0, 0, 1), struct.pack('>5I', 0, ticket['requestid'],
                                                                        ticket['reqsecret'], 0, 1)):
                sock.sendto(bad, ('127.0.0.1', ticket['qosport']))
                self.assertIsNone(receive(sock))

    def test_answers_per_ticket_are_bounded(self):
        ticket = self.ticket(1)
        with udp_socket() as sock:
            probe = struct.pack('>5I', 5, ticket['requestid'], ticket['reqsecret'], 0, 1)
            for _ in range(250):
                sock.sendto(probe, ('127.0.0.1', ticket['qosport']))
            answers = 0
            while receive(sock) is not None:
                answers += 1
            self.assertEqual(answers, 192)

    def test_bandwidth_stream(self):
        ticket = self.ticket(2)
        count = ticket['numprobes']
        with udp_socket() as sock:
            for sent in range(count):
                probe = struct.pack('>5I', 9, ticket['requestid'], ticket['reqsecret'], sent, count)
                sock.sendto(probe.ljust(ticket['probesize'], b'\0'), ('127.0.0.1', ticket['qosport']))
            sequences = []
            while True:
                packet = receive(sock)
                if packet is None:
                    break
                words = struct.unpack_from('>6I', packet)
                self.assertEqual(words[:3], (9, ticket['requestid'], ticket['reqsecret']))
                self.assertGreater(words[5], 0)
                sequences.append(words[3])
            self.assertEqual(sequences, list(range(1, count + 1)))

    def test_firewall_type(self):
        root = get_xml(self.server.ports['http'], '/qos/firewall?vers=1&nint=2')
        self.assertEqual(root.find('numinterfaces').text, '2')
        ports = [int(p.text) for p in root.find('ports')]
        self.assertEqual(ports, [self.server.ports['qosfw1'], self.server.ports['qosfw2']])
        self.assertEqual([int(a.text) for a in root.find('ips')], [0x7F000001, 0x7F000001])
        ticket_id, secret = int(root.find('requestid').text), int(root.find('reqsecret').text)
        with udp_socket() as sock:
            for port in ports:
                sock.sendto(struct.pack('>II', ticket_id, secret), ('127.0.0.1', port))
            query = '/qos/firetype?vers=1&rqid=%d&rqsc=%d&inip=%d&inpt=%d' % (
                ticket_id, secret, 0x7F000001, sock.getsockname()[1])
            self.assertEqual(get_xml(self.server.ports['http'], query).find('firetype').text, '1')
            query = '/qos/firetype?vers=1&rqid=%d&rqsc=%d&inip=%d&inpt=%d' % (ticket_id, secret, 0x0A000001, 5)
            self.assertEqual(get_xml(self.server.ports['http'], query).find('firetype').text, '2')
        with self.assertRaises(urllib.error.HTTPError) as refused:
            get_xml(self.server.ports['http'], '/qos/firetype?vers=1&rqid=%d&rqsc=%d' % (ticket_id, secret + 1))
        self.assertEqual(refused.exception.code, 404)
        with self.assertRaises(urllib.error.HTTPError) as refused:
            get_xml(self.server.ports['http'], '/qos/qos?vers=2&qtyp=1')
        self.assertEqual(refused.exception.code, 400)


def framed(kind, code, payload):
    return struct.pack('>III', telemetry.tag(kind), code, 12 + len(payload)) + payload


def read_framed(sock, inbound=None):
    header = read_exactly(sock, 12)
    if inbound is not None:
        header = inbound.apply(header)
    kind, code, size = struct.unpack('>III', header)
    rest = read_exactly(sock, size - 12)
    if inbound is not None:
        rest = inbound.apply(rest)
        packet = header + rest
        assert telemetry.check_value(packet[:-8]) == packet[-8:]
        rest = rest[:-8]
    return kind, code, rest


class TelemetryReceiver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()
        with open(os.path.join(cls.server.folder, 'telemetry', 'link.secret'), 'rb') as f:
            cls.secret = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def connect(self):
        return connect(self.server.ports['telemetry'], self.server.ca)

    def rows(self, query):
        with sqlite3.connect(os.path.join(self.server.folder, 'telemetry.sqlite')) as db:
            return db.execute(query).fetchall()

    def test_secret_file_is_private(self):
        self.assertEqual(len(self.secret), 32)
        mode = os.stat(os.path.join(self.server.folder, 'telemetry', 'link.secret')).st_mode & 0o777
        self.assertEqual(mode, 0o600)

    def test_plain_session(self):
        with self.connect() as sock:
            sock.sendall(framed('&beg', 0, b'AUTH=plain-key\n\0'))
            kind, _, payload = read_framed(sock)
            self.assertEqual(kind, telemetry.tag('&beg'))
            ident = int(payload.split(b'=')[1].split(b'\n')[0])
            sock.sendall(framed('&lgr', 0, b'STR=00000001/-/PLAN/TEST/a,00000002/-/PLAN/TEST/b\nN=17\n'
                                           b'TLM3=00000003/-/GAME/PLYR/PROG/A=1&B=2,00000004/-/BOOT/STRT/SESS/-\nM=4\n\0'))
            kind, _, payload = read_framed(sock)
            self.assertEqual((kind, payload), (telemetry.tag('&lgr'), b'\0'))
            sock.sendall(framed('&end', 0, b'IDENT=%d\nDISCARD=1\n\0' % ident))
            sock.sendall(framed('&dat', 42, b'\x00\x01raw'))
            sock.sendall(framed('&beg', 0, b'\0'))
            read_framed(sock)
        key = hashlib.sha256(b'plain-key').digest()
        self.assertEqual(self.rows("SELECT kind, sequence, record, key_hash FROM telemetry_records "
                                   "WHERE record LIKE '0000000%' ORDER BY id"),
                         [('ring', 17, '00000001/-/PLAN/TEST/a', key), ('ring', 17, '00000002/-/PLAN/TEST/b', key),
                          ('game', 4, '00000003/-/GAME/PLYR/PROG/A=1&B=2', key),
                          ('game', 4, '00000004/-/BOOT/STRT/SESS/-', key)])
        self.assertEqual(self.rows('SELECT discarded FROM telemetry_sessions WHERE ident = %d' % ident), [(1,)])
        self.assertEqual(self.rows('SELECT code, data FROM telemetry_data'), [(42, b'\x00\x01raw')])
        self.assertNotIn('plain-key', self.server.read_log())

    def test_ciphered_session(self):
        ticket = telemetry.make_ticket(self.secret, int(time.time()), 'py-test')
        outbound, inbound = telemetry.Arc4(ticket[:16]), telemetry.Arc4(ticket[16:32])
        with self.connect() as sock:
            sock.sendall(framed('?tic', 0, ticket[32:84]))
            plain = framed('&beg', 0, b'ANON=someone\n\0')
            plain = plain[:8] + struct.pack('>I', len(plain) + 8) + plain[12:]
            sock.sendall(outbound.apply(plain + telemetry.check_value(plain)))
            kind, _, payload = read_framed(sock, inbound)
            self.assertEqual(kind, telemetry.tag('&beg'))
            self.assertTrue(payload.startswith(b'IDENT='))

    def test_hostile_connections_are_closed(self):
        ticket = telemetry.make_ticket(self.secret, int(time.time()), 'py-test')
        old = telemetry.make_ticket(self.secret, int(time.time()) - 3601, 'py-test')
        cases = [
            framed('&lgr', 0, b'STR=x\n\0'),                               # no key
            struct.pack('>III', 1, 2, 11),                                  # below a header
            struct.pack('>III', 1, 2, 1 << 20),                             # too large
            framed('?tic', 0, old[32:84]),                                  # out of date
            framed('?tic', 0, ticket[32:80]),                               # cut short
            framed('?tic', 0, ticket[32:84]) + framed('&beg', 0, b'AUTH=k\n\0'),  # not ciphered
            framed('&beg', 0, b'AUTH=k\n\0') + framed('?tic', 0, ticket[32:84]),  # ticket late
        ]
        for case in cases:
            with self.connect() as sock:
                sock.sendall(case)
                if case.startswith(framed('&beg', 0, b'AUTH=k\n\0')):
                    read_framed(sock)
                self.assertTrue(closed_by_peer(sock), case[:16])


if __name__ == '__main__':
    unittest.main()
