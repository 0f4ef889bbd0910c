"""Starts the server for a test and speaks to it."""

import os
import select
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_DIR = os.path.dirname(HERE)
sys.path.insert(0, SERVER_DIR)

import framing  # noqa: E402
import heat2  # noqa: E402
import tls  # noqa: E402

SERVER = os.path.join(SERVER_DIR, 'server.py')


class ServerProcess:
    """The server on free ports of 127.0.0.1 in a folder of its own (or the one given)."""

    def __init__(self, folder=None, extra=()):
        self.scratch = None
        if folder is None:
            self.scratch = tempfile.TemporaryDirectory(prefix='online_server_')
            folder = self.scratch.name
        self.folder = folder
        self.log_path = os.path.join(folder, 'server.log')
        os.makedirs(folder, exist_ok=True)
        self.log = open(self.log_path, 'ab')
        self.process = subprocess.Popen(
            [sys.executable, SERVER, '--dir', folder, '--ports', 'auto'] + list(extra),
            stdout=subprocess.PIPE, stderr=self.log)
        self.ports = self._read_ports(30.0)
        self.ca = os.path.join(folder, 'tls', 'ca.pem')

    def _read_ports(self, timeout):
        deadline = time.monotonic() + timeout
        line = b''
        while not line.endswith(b'\n'):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                self.stop()
                raise RuntimeError('the server printed no ports line')
            chunk = os.read(self.process.stdout.fileno(), 1)
            if not chunk:
                self.stop()
                raise RuntimeError('the server ended: %s' % self.read_log())
            line += chunk
        return {name: int(port) for name, port in (item.split('=') for item in line.decode().split())}

    def read_log(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')

    def rss_kib(self):
        with open('/proc/%d/status' % self.process.pid) as status:
            for line in status:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
        return 0

    def stop(self, sig=signal.SIGTERM):
        code = None
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                code = self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                code = self.process.wait()
        else:
            code = self.process.returncode
        self.process.stdout.close()
        self.log.close()
        return code

    def close(self):
        self.stop()
        if self.scratch is not None:
            self.scratch.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def client_context(ca):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.set_ciphers(tls.CIPHERS)
    context.load_verify_locations(ca)
    return context


def connect(port, ca=None, host='127.0.0.1', timeout=10.0):
    """A socket to the port; a TLS one, checked against the authority's file, when ca is given."""
    raw = socket.create_connection((host, port), timeout=timeout)
    if ca is None:
        return raw
    return client_context(ca).wrap_socket(raw, server_hostname=host)


def read_exactly(sock, count):
    data = b''
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError('the server closed the connection after %d of %d bytes' % (len(data), count))
        data += chunk
    return data


def read_packet(sock):
    header = framing.Header.parse_fixed(read_exactly(sock, framing.FIXED_SIZE))
    if header.extra_size():
        header.parse_extra(read_exactly(sock, header.extra_size()))
    return header, read_exactly(sock, header.length)


def call(sock, component, command, request=None, msg_id=1, user=0, raw=None, notifications=None):
    """Sends one request and returns (header, payload) of the answer. Notifications that come
    before it are passed over (into the notifications list when one is given)."""
    payload = raw if raw is not None else heat2.encode(request)
    sock.sendall(framing.packet(component, command, framing.REQUEST, msg_id, payload, user=user))
    while True:
        header, body = read_packet(sock)
        if header.msg_type != framing.NOTIFICATION:
            return header, body
        if notifications is not None:
            notifications.append((header, body))


def closed_by_peer(sock, timeout=10.0):
    """True when the peer closes the connection within the time."""
    sock.settimeout(timeout)
    try:
        while True:
            if not sock.recv(4096):
                return True
    except (ConnectionError, ssl.SSLError):
        return True
    except socket.timeout:
        return False


class ServerTestCase(unittest.TestCase):
    """Tests of one server, started for the class; a failed check can bring the server's log."""

    server_arguments = ()

    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess(extra=cls.server_arguments)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def fail_with_log(self, message):
        self.fail('%s\n--- server log ---\n%s' % (message, self.server.read_log()))
