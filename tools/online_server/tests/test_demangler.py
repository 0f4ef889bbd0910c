"""The demangling service: two ends of a link under one key probe from their link ports and each
learns the address and port the other's datagrams arrive from; a lone end, a stranger's
datagram and a third end learn nothing."""

import http.client
import os
import random
import socket
import threading
import time
import unittest

from support import ServerTestCase


def ask(port, key, my_port, my_ip='10.1.2.3', version='1.0'):
    """(HTTP status, the answer's name=value lines as a dict)."""
    connection = http.client.HTTPConnection('127.0.0.1', port, timeout=30)
    try:
        headers = {'Cookie': 'sessionID=%s' % key} if key is not None else {}
        connection.request('GET', '/getPeerAddress?myIP=%s&myPort=%d&version=%s' % (my_ip, my_port, version),
                           headers=headers)
        answer = connection.getresponse()
        body = answer.read().decode('ascii')
        return answer.status, dict(line.split('=', 1) for line in body.splitlines() if '=' in line)
    finally:
        connection.close()


def probe(sock, answer, tag=None):
    """Sends the probes the answer asks for from the socket, as the game does."""
    target = (answer['targetIP-0'], int(answer['targetPort-0']))
    for number in range(int(answer['sendCount-0'])):
        text = 'sourceIP=10.1.2.3\r\nsourcePort=%d\r\ntag=%s\r\nsendCount=%d\r\n' % (
            sock.getsockname()[1], tag or answer['tag-0'], number)
        sock.sendto(text.encode('ascii') + b'\0', target)


class Demangler(ServerTestCase):
    def setUp(self):
        self.sockets = []

    def tearDown(self):
        for sock in self.sockets:
            sock.close()

    def link_socket(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(('127.0.0.1', 0))
        self.sockets.append(sock)
        return sock

    def test_both_ends_of_a_link_learn_each_others_translated_port(self):
        http_port = self.server.ports['http']
        key = 'link-%d-a' % os.getpid()
        first, second = self.link_socket(), self.link_socket()
        status, asked = ask(http_port, key, first.getsockname()[1])
        self.assertEqual(status, 200)
        self.assertEqual((asked['status'], asked['targetIP-0'], int(asked['targetPort-0']), asked['sendCount-0'],
                          int(asked['sourcePort-0'])),
                         ('probe', '127.0.0.1', self.server.ports['demangler'], '3', first.getsockname()[1]))
        self.assertEqual(len(asked['tag-0']), 16)
        probe(first, asked)
        # Only the first probes of a tag count: later ones from elsewhere change nothing.
        probe(self.link_socket(), asked)

        # The first end waits for the second, which probes in the meantime.
        heard = {}
        waiting = threading.Thread(target=lambda: heard.update(
            zip(('status', 'answer'), ask(http_port, key, first.getsockname()[1]))))
        waiting.start()
        status, asked_second = ask(http_port, key, second.getsockname()[1])
        self.assertEqual(asked_second['status'], 'probe')
        self.assertNotEqual(asked_second['tag-0'], asked['tag-0'])
        probe(second, asked_second)
        # The probes go by UDP and the question by TCP, so the question may arrive first: the
        # server then asks for the probes again, and the end asks again, as the game's does.
        for _ in range(50):
            status, answer = ask(http_port, key, second.getsockname()[1])
            if answer.get('status') != 'probe':
                break
            time.sleep(0.1)
            probe(second, answer)
        waiting.join(30)
        if answer.get('status') != 'success' or heard.get('answer', {}).get('status') != 'success':
            self.fail_with_log('answers %r and %r' % (answer, heard))
        self.assertEqual((answer['peerIP'], int(answer['peerPort'])), ('127.0.0.1', first.getsockname()[1]))
        self.assertEqual((heard['answer']['peerIP'], int(heard['answer']['peerPort'])),
                         ('127.0.0.1', second.getsockname()[1]))

        # A third end of the same key is refused; the report of the link is taken.
        status, third = ask(http_port, key, self.link_socket().getsockname()[1])
        self.assertEqual((status, third), (200, {'status': 'failure'}))
        connection = http.client.HTTPConnection('127.0.0.1', http_port, timeout=30)
        body = 'myIP=10.1.2.3&myPort=%d&version=1.0&status=connected&gameFeatureID=dovgame\n' % (
            first.getsockname()[1])
        connection.request('POST', '/connectionStatus', body=body,
                           headers={'Cookie': 'sessionID=%s' % key,
                                    'Content-Type': 'application/x-www-form-urlencoded'})
        self.assertEqual(connection.getresponse().status, 200)
        connection.close()

    def test_a_lone_end_or_a_strangers_datagram_learns_nothing(self):
        http_port = self.server.ports['http']
        key = 'link-%d-b' % os.getpid()
        lone, stranger = self.link_socket(), self.link_socket()
        status, asked = ask(http_port, key, lone.getsockname()[1])
        self.assertEqual(asked['status'], 'probe')
        # A datagram with a wrong tag counts for nobody: the end is asked to probe again.
        probe(stranger, asked, tag='0123456789abcdef')
        status, again = ask(http_port, key, lone.getsockname()[1])
        self.assertEqual((again['status'], again['tag-0']), ('probe', asked['tag-0']))
        # Probed, but nobody at the other end: a failure once the wait is over.
        probe(lone, asked)
        # The probe goes by UDP and the question by TCP: if the question comes first, the end is
        # asked to probe again, and does.
        for _ in range(50):
            status, answer = ask(http_port, key, lone.getsockname()[1])
            if answer.get('status') != 'probe':
                break
            time.sleep(0.1)
            probe(lone, answer)
        self.assertEqual((status, answer), (200, {'status': 'failure'}))
        lone.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            lone.recv(100)

    def test_hostile_datagrams_leave_the_service_answering(self):
        rng = random.Random(304)
        sender = self.link_socket()
        target = ('127.0.0.1', self.server.ports['demangler'])
        for size in (0, 1, 7, 64, 512, 1400):
            sender.sendto(bytes(rng.randrange(256) for _ in range(size)), target)
        for text in (b'tag', b'tag=', b'=\r\n=\r\n', b'tag=\xff\xfe\r\n', b'\0tag=x', b'tag=' + b'a' * 1300):
            sender.sendto(text, target)
        status, asked = ask(self.server.ports['http'], 'link-%d-c' % os.getpid(), sender.getsockname()[1])
        if (status, asked.get('status')) != (200, 'probe'):
            self.fail_with_log('after hostile datagrams: %r' % ((status, asked),))
        self.assertEqual(self.server.process.poll(), None)
        self.assertNotIn('Traceback', self.server.read_log())

    def test_a_request_without_its_key_or_fields_is_refused(self):
        http_port = self.server.ports['http']
        for key, my_ip, my_port, version in ((None, '10.1.2.3', 4000, '1.0'), ('k', 'ten', 4000, '1.0'),
                                             ('k', '10.1.2.3', 0, '1.0'), ('k', '10.1.2.3', 70000, '1.0'),
                                             ('k', '10.1.2.3', 4000, '2.0'), ('x' * 65, '10.1.2.3', 4000, '1.0')):
            status, _ = ask(http_port, key, my_port, my_ip=my_ip, version=version)
            self.assertEqual(status, 400, (key, my_ip, my_port, version))


if __name__ == '__main__':
    unittest.main()
