"""The demangling service: the two clients of a peer link that cannot reach each other directly
learn the address and port under which the other's traffic really arrives.

Both clients ask "GET /getPeerAddress?myIP=..&myPort=..&version=1.0" on the `http` port with the
link's key in the cookie "sessionID". A client the service has not yet seen is asked to probe:
to send a few datagrams from its link port to the `demangler` UDP port, carrying a tag the answer
names; the source address and port those datagrams arrive from are the client's as the network
translated them. Once it has probed, its next request waits (at most DEMANGLE_WAIT seconds) for
the other client of the key to have probed too, and is answered with that client's address and
port, or with a failure. "POST /connectionStatus" takes the report of how the link went.

Answers are text lines of name=value. The UDP port answers nothing: a datagram only counts when
it carries the tag of a live probe request."""

import asyncio
import re
import secrets
import threading
import time
from http.cookies import CookieError, SimpleCookie
from urllib.parse import parse_qs, urlsplit

import web

# How long a client that has probed waits for the other client of its key.
DEMANGLE_WAIT = 10.0
# A key's record lives this long after its last request.
KEY_LIFETIME = 120.0
MAX_KEYS = 1024
PROBE_SEND_COUNT = 3
KEY_PATTERN = re.compile(r'[\x21-\x7E]{1,64}')
ADDRESS_PATTERN = re.compile(r'\d{1,3}(\.\d{1,3}){3}')


class _Client:
    def __init__(self, tag):
        self.tag = tag
        self.seen = None  # (address, port) the probes came from


class _Key:
    def __init__(self):
        self.clients = {}  # (http peer address, myIP, myPort) -> _Client
        self.touched = time.monotonic()


class DemanglerService:
    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.keys = {}
        self.tags = {}  # tag -> (key, client id)
        self.transport = None
        self.port = 0

    async def start(self, host, port):
        loop = asyncio.get_running_loop()
        self.transport, _ = await loop.create_datagram_endpoint(
            lambda: _Endpoint(self), local_addr=(host, port))
        self.port = self.transport.get_extra_info('sockname')[1]

    def stop(self):
        if self.transport is not None:
            self.transport.close()

    def _expire(self, now):
        for key in [k for k, record in self.keys.items() if now - record.touched > KEY_LIFETIME]:
            self._drop(key)
        while len(self.keys) >= MAX_KEYS:
            self._drop(min(self.keys, key=lambda k: self.keys[k].touched))

    def _drop(self, key):
        for client in self.keys.pop(key).clients.values():
            self.tags.pop(client.tag, None)

    def peer_address(self, key, client_id):
        """('probe', tag), ('success', (address, port)) or ('failure', None)."""
        with self.lock:
            now = time.monotonic()
            self._expire(now)
            record = self.keys.get(key)
            if record is None:
                record = self.keys[key] = _Key()
            record.touched = now
            client = record.clients.get(client_id)
            if client is None:
                # A link has two ends: a third client of a key is refused.
                if len(record.clients) >= 2:
                    return 'failure', None
                tag = secrets.token_hex(8)
                record.clients[client_id] = client = _Client(tag)
                self.tags[tag] = (key, client_id)
            if client.seen is None:
                return 'probe', client.tag
            deadline = now + DEMANGLE_WAIT
            while True:
                other = next((c for i, c in record.clients.items() if i != client_id and c.seen is not None), None)
                if other is not None:
                    return 'success', other.seen
                left = deadline - time.monotonic()
                if left <= 0 or self.keys.get(key) is not record:
                    return 'failure', None
                self.changed.wait(left)

    def probe_datagram(self, data, peer):
        text = data.split(b'\0', 1)[0].decode('ascii', 'replace')
        fields = dict(line.split('=', 1) for line in text.replace('\r', '').split('\n') if '=' in line)
        with self.lock:
            owner = self.tags.get(fields.get('tag', ''))
            if owner is None:
                return
            record = self.keys.get(owner[0])
            client = record.clients.get(owner[1]) if record is not None else None
            if client is None or client.seen is not None:
                return
            client.seen = (peer[0], peer[1])
            self.changed.notify_all()


class _Endpoint(asyncio.DatagramProtocol):
    def __init__(self, service):
        self.service = service

    def datagram_received(self, data, peer):
        self.service.probe_datagram(data, peer)

    def error_received(self, exc):
        pass


def _key(request):
    try:
        cookie = SimpleCookie(request.headers.get('Cookie', ''))
    except CookieError:
        return None
    morsel = cookie.get('sessionID')
    return morsel.value if morsel is not None and KEY_PATTERN.fullmatch(morsel.value) else None


def _lines(*pairs):
    return 200, 'text/plain', ''.join('%s=%s\n' % pair for pair in pairs).encode('ascii')


@web.route('/getPeerAddress')
def get_peer_address(server, request, path):
    query = {name: values[0] for name, values in parse_qs(urlsplit(request.path).query).items()}
    key = _key(request)
    my_ip, my_port = query.get('myIP', ''), query.get('myPort', '')
    if (key is None or query.get('version') != '1.0' or not ADDRESS_PATTERN.fullmatch(my_ip)
            or not (my_port.isascii() and my_port.isdigit() and 0 < int(my_port) < 65536)):
        return 400, 'text/plain', b'bad query\n'
    service = server.demangler
    kind, value = service.peer_address(key, (request.client_address[0], my_ip, int(my_port)))
    if kind == 'probe':
        return _lines(('status', 'probe'), ('targetIP-0', server.advertised_host),
                      ('targetPort-0', service.port), ('tag-0', value),
                      ('sendCount-0', PROBE_SEND_COUNT), ('sourcePort-0', int(my_port)))
    if kind == 'success':
        server.log.info('demangler: a link\'s two ends are known to each other')
        return _lines(('status', 'success'), ('peerIP', value[0]), ('peerPort', value[1]))
    server.log.info('demangler: no peer for a link')
    return _lines(('status', 'failure'))


@web.post_route('/connectionStatus')
def connection_status(server, request, path, query, body):
    if _key(request) is None:
        return 400, 'text/plain', b'no key\n'
    try:
        form = parse_qs(body.decode('ascii').strip(), errors='strict')
    except (UnicodeDecodeError, ValueError):
        return 400, 'text/plain', b'bad form\n'
    status = form.get('status', [''])[0]
    if status not in ('connected', 'failed'):
        return 400, 'text/plain', b'bad status\n'
    server.log.info('demangler: a link reports %s', status)
    return 200, 'text/plain', b'OK\n'
