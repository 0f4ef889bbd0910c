"""Hostile clients: the connection gets the protocol's error or is closed, and the server goes on."""

import os
import random
import socket
import ssl
import sys
import threading
import time
import unittest
import urllib.error
import urllib.request

from support import ServerProcess, call, client_context, closed_by_peer, connect

import framing
import heat2


def nested_unknown_structs(depth):
    # Tag "A" comes before every member of the request, so each level is skipped as unknown.
    return bytes([0x84, 0x00, 0x00, 0x03]) * depth + bytes(depth)


class HostileClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def assert_serving(self, timeout=10.0):
        # After a storm the server may first have to work through the connections still queued,
        # and closes new ones while it holds as many as it serves at once: ask again until then.
        deadline = time.monotonic() + timeout
        for port_name, ca in (('plain', None), ('main', self.server.ca)):
            while True:
                try:
                    with connect(self.server.ports[port_name], ca, timeout=timeout) as sock:
                        header, _ = call(sock, 9, 2, msg_id=42)
                    break
                except (ConnectionError, EOFError, ssl.SSLError):
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.2)
            self.assertEqual((header.msg_type, header.msg_id), (framing.REPLY, 42))

    def test_malformed_payloads_get_the_system_error_and_the_connection_goes_on(self):
        cases = {
            'unknown wire type': bytes([0x84, 0x00, 0x00, 0x0C, 0x00]),
            'nested past the limit': nested_unknown_structs(heat2.MAX_DEPTH + 1),
            'nested very deep': nested_unknown_structs(20000),
            'list count past the payload': bytes([0x84, 0x00, 0x00, 0x04, 0x00, 0xBF, 0xFF, 0xFF,
                                                  0xFF, 0x0F, 0x01]),
            'string length past the payload': bytes([0x8E, 0x9B, 0xA6, 0x03, 0x8E, 0xCB, 0xB4, 0x01,
                                                     0xBF, 0xFF, 0x03, 0x41, 0x00]),
            'wrong wire type': bytes([0x8E, 0x48, 0x74, 0x01, 0x01, 0x00]),
        }
        with connect(self.server.ports['main'], self.server.ca) as sock:
            for msg_id, (name, payload) in enumerate(cases.items(), start=1):
                header, body = call(sock, 9, 7, raw=payload, msg_id=msg_id)
                self.assertEqual((header.msg_type, header.error, header.msg_id, body),
                                 (framing.ERROR_REPLY, 0x4001, msg_id, b''), name)
            header, _ = call(sock, 9, 2, msg_id=99)
            self.assertEqual(header.msg_type, framing.REPLY)

    def test_cut_headers_and_cut_payloads_only_end_their_own_connection(self):
        pieces = [
            framing.packet(9, 2, 0, 1)[:5],
            framing.Header(9, 7, 0, 1, length=100).pack() + b'x' * 10,
            framing.Header(9, 7, 0, 1, length=5, flags=framing.FLAG_LONG_LENGTH).pack()[:13],
        ]
        for piece in pieces:
            with connect(self.server.ports['plain']) as sock:
                sock.sendall(piece)
                sock.shutdown(socket.SHUT_WR)
                self.assertTrue(closed_by_peer(sock))
        self.assert_serving()

    def test_a_packet_past_the_largest_request_closes_the_connection_unread(self):
        header = framing.Header(9, 7, 0, 1, length=64 << 20).pack()
        for port_name, ca in (('plain', None), ('main', self.server.ca)):
            with connect(self.server.ports[port_name], ca) as sock:
                sock.sendall(header + b'x' * 1000)
                self.assertTrue(closed_by_peer(sock), port_name)
        self.assert_serving()

    def test_ten_thousand_connections_opened_and_dropped_leave_memory_bounded(self):
        before = self.server.rss_kib()

        def churn(port, count, cut):
            for i in range(count):
                sock = socket.create_connection(('127.0.0.1', port), timeout=10)
                if cut and i % 2:
                    sock.sendall(cut)
                # Dropped at once, with a reset rather than an orderly end.
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\x00\x00\x00\x00\x00\x00\x00')
                sock.close()

        half_header = framing.packet(9, 2, 0, 1)[:7]
        workers = [threading.Thread(target=churn, args=(self.server.ports[name], 2500, cut))
                   for name, cut in (('plain', half_header), ('plain', None), ('main', b'\x16\x03'),
                                     ('redirector', None))]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        self.assert_serving(timeout=120.0)
        grown = self.server.rss_kib() - before
        self.assertLess(grown, 256 * 1024, 'the server grew by %d KiB' % grown)
        # A second round grows it no further to speak of: nothing is kept per connection.
        middle = self.server.rss_kib()
        workers = [threading.Thread(target=churn, args=(self.server.ports['plain'], 2500, half_header))
                   for _ in range(4)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        self.assert_serving(timeout=120.0)
        self.assertLess(self.server.rss_kib() - middle, 16 * 1024)


class MutatedRequests(unittest.TestCase):
    def test_mutated_requests_decode_or_fail_with_the_codec_error_only(self):
        sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'fuzz'))
        import online_server_fuzz
        faults, done = online_server_fuzz.run(-20000, seed=253)
        self.assertEqual(faults, 0)


class HostileWebRequests(unittest.TestCase):
    """The web ports under requests no game sends: random paths, queries and form bodies, cut
    and wrong lengths. Each gets an answer (never a server error) or its connection closed, and
    the server goes on answering."""

    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_random_web_requests_are_refused_and_the_server_goes_on(self):
        generator = random.Random(2851)
        alphabet = b'abc=&%,+?/.\\x00\\xff\\xfe session type friend full_list add remove cid 1 -'
        paths = ['/web/friends', '/web/photo/post', '/web/event', '/locker/1/upload', '/locker/1', '/locker/',
                 '/locker/1/../../x/upload', '/config/Url', '/legal/terms.txt', '/nothing']
        context = client_context(self.server.ca)
        statuses = set()
        for round_ in range(300):
            secure = generator.random() < 0.7
            base = ('https://127.0.0.1:%d' % self.server.ports['https']) if secure else \
                ('http://127.0.0.1:%d' % self.server.ports['http'])
            query = bytes(generator.choice(alphabet) for _ in range(generator.randrange(0, 40)))
            body = bytes(generator.choice(alphabet) for _ in range(generator.randrange(0, 200)))
            url = base + generator.choice(paths) + '?' + urllib.request.quote(query, safe='=&')
            request = urllib.request.Request(url, data=body if generator.random() < 0.6 else None)
            try:
                with urllib.request.urlopen(request, timeout=10, context=context if secure else None) as answer:
                    statuses.add(answer.status)
            except urllib.error.HTTPError as refused:
                statuses.add(refused.code)
                self.assertNotEqual(refused.code, 500, url)
        self.assertTrue(statuses & {400, 403, 404}, statuses)
        # Lengths that lie: more than is sent, and over the limit.
        for declared, sent in ((100, b'type=add'), ((1 << 20) + 1, b'x')):
            with connect(self.server.ports['https'], self.server.ca) as sock:
                sock.sendall(b'POST /web/friends?session=x HTTP/1.1\\r\\nHost: a\\r\\nContent-Length: %d\\r\\n\\r\\n'
                             % declared + sent)
                sock.shutdown(socket.SHUT_WR)
                self.assertTrue(closed_by_peer(sock))
        self.assertNotIn('Traceback', self.server.read_log())
        with urllib.request.urlopen('http://127.0.0.1:%d/config/Url' % self.server.ports['http'], timeout=10) as ok:
            self.assertEqual(ok.status, 200, 'still serving')


if __name__ == '__main__':
    unittest.main()
