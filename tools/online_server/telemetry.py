"""The telemetry receiver: framed packets (kind, code and size, big-endian, then the payload) over
TLS. A connection may start with a '?tic' packet whose 52-byte wire ticket keys the link cipher
under the server's link secret (telemetry/link.secret, made on first start); every packet after
it is then enciphered with ARC4 and carries 8 check bytes, the first 8 of MD5 over the packet.

Commands: '&beg' opens a session and is answered with "IDENT"; '&lgr' stores the ring records of
"STR" and the game records behind "TLM3=" and is acknowledged; '&end' closes a session ("DISCARD"
drops what it stored); '&dat' stores raw data. The first packet after the ticket must carry the
key field ("AUTH" or "ANON"), else the connection is closed; the key is kept only as its SHA-256
and never logged. Everything goes to telemetry.sqlite, one transaction per packet."""

import asyncio
import hashlib
import os
import sqlite3
import ssl
import struct
import threading
import time

import tls

HEADER = 12
# The client's buffers are 8 KiB; nothing larger is a telemetry packet.
MAX_PACKET = 65536
CHECK_BYTES = 8
TICKET_LIFETIME = 3600
SECRET_BYTES = 32
# The words around the link name in the key texts, as the game's link cipher has them.
SEND_WORD, RECV_WORD, IV_WORD = 'lsnd', 'lrcv', 'iv'
IDLE_TIMEOUT = 120.0
HANDSHAKE_TIMEOUT = 10.0

SCHEMA = """
CREATE TABLE IF NOT EXISTS telemetry_sessions (
    ident INTEGER PRIMARY KEY,
    key_hash BLOB NOT NULL,
    began INTEGER NOT NULL,
    ended INTEGER,
    discarded INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS telemetry_records (
    id INTEGER PRIMARY KEY,
    key_hash BLOB NOT NULL,
    kind TEXT NOT NULL,
    sequence INTEGER,
    record TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS telemetry_data (
    id INTEGER PRIMARY KEY,
    key_hash BLOB NOT NULL,
    code INTEGER NOT NULL,
    data BLOB NOT NULL,
    created INTEGER NOT NULL
);
"""


def tag(text):
    return struct.unpack('>I', text.encode('ascii'))[0]


KIND_TICKET, KIND_BEGIN, KIND_UPLOAD, KIND_END, KIND_DATA = (tag(k) for k in ('?tic', '&beg', '&lgr', '&end', '&dat'))


class Arc4:
    def __init__(self, key):
        state = list(range(256))
        j = 0
        for i in range(256):
            j = (j + state[i] + key[i % len(key)]) & 255
            state[i], state[j] = state[j], state[i]
        self.state, self.i, self.j = state, 0, 0

    def apply(self, data):
        state, i, j = self.state, self.i, self.j
        out = bytearray(data)
        for n in range(len(out)):
            i = (i + 1) & 255
            j = (j + state[i]) & 255
            state[i], state[j] = state[j], state[i]
            out[n] ^= state[(state[i] + state[j]) & 255]
        self.i, self.j = i, j
        return bytes(out)


def make_ticket(secret, created, name):
    """The 84-byte ticket the game's link cipher makes (for tests)."""
    send = hashlib.md5(('%s-%s-%s' % (SEND_WORD, name, SEND_WORD)).encode()).digest()
    recv = hashlib.md5(('%s-%s-%s' % (RECV_WORD, name, RECV_WORD)).encode()).digest()
    iv = hashlib.md5(('%s-%s-%s' % (IV_WORD, name, IV_WORD)).encode()).digest()
    block = Arc4(secret + iv + secret).apply(send + recv + struct.pack('<I', created))
    return send + recv + iv + block


def accept_ticket(secret, wire, now):
    """(inbound key, outbound key) of a 52-byte wire ticket, or None when it is out of date."""
    if len(wire) != 52:
        return None
    iv, block = wire[:16], Arc4(secret + wire[:16] + secret).apply(wire[16:52])
    created = struct.unpack('<I', block[32:36])[0]
    if created > now or now - created > TICKET_LIFETIME:
        return None
    return block[:16], block[16:32]


def check_value(data):
    return hashlib.md5(data).digest()[:CHECK_BYTES]


def parse_fields(text):
    """The fields of a TagField text, one per line; the value of "TLM3" runs to the line's end."""
    fields = {}
    for line in text.split('\n'):
        name, sep, value = line.partition('=')
        if sep and name:
            fields[name.strip().upper()] = value
    return fields


def ensure_secret(folder):
    path = os.path.join(folder, 'telemetry', 'link.secret')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if not os.path.exists(path):
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, 'wb') as f:
            f.write(os.urandom(SECRET_BYTES))
    with open(path, 'rb') as f:
        secret = f.read()
    if len(secret) != SECRET_BYTES:
        raise RuntimeError('%s does not hold %d bytes' % (path, SECRET_BYTES))
    return secret


class TelemetryStore:
    def __init__(self, path):
        self.db = sqlite3.connect(path, check_same_thread=False, isolation_level=None)
        self.db.execute('PRAGMA journal_mode=WAL')
        self.db.execute('PRAGMA synchronous=FULL')
        self.db.executescript(SCHEMA)
        self.lock = threading.Lock()

    def close(self):
        self.db.close()

    def _write(self, statements):
        with self.lock:
            self.db.execute('BEGIN IMMEDIATE')
            try:
                last = None
                for sql, values in statements:
                    last = self.db.execute(sql, values).lastrowid
                self.db.execute('COMMIT')
                return last
            except Exception:
                self.db.execute('ROLLBACK')
                raise

    def begin(self, key_hash):
        return self._write([('INSERT INTO telemetry_sessions (key_hash, began) VALUES (?, ?)',
                             (key_hash, int(time.time())))])

    def end(self, key_hash, ident, discard):
        self._write([('UPDATE telemetry_sessions SET ended = ?, discarded = ? WHERE ident = ? AND key_hash = ?',
                      (int(time.time()), 1 if discard else 0, ident, key_hash))])

    def records(self, key_hash, rows):
        now = int(time.time())
        self._write([('INSERT INTO telemetry_records (key_hash, kind, sequence, record, created) '
                      'VALUES (?, ?, ?, ?, ?)', (key_hash, kind, sequence, record, now))
                     for kind, sequence, record in rows])

    def data(self, key_hash, code, payload):
        self._write([('INSERT INTO telemetry_data (key_hash, code, data, created) VALUES (?, ?, ?, ?)',
                      (key_hash, code, payload, int(time.time())))])


class Refused(Exception):
    pass


class TelemetryConnection:
    def __init__(self, service, stream):
        self.service = service
        self.stream = stream
        self.inbound = None
        self.outbound = None
        self.key_hash = None
        self.packets = 0

    async def read_packet(self):
        header = await self.stream.readexactly(HEADER)
        if self.inbound is not None:
            header = self.inbound.apply(header)
        kind, code, size = struct.unpack('>III', header)
        if size < HEADER or size > MAX_PACKET:
            raise Refused('a packet of %d bytes' % size)
        rest = await self.stream.readexactly(size - HEADER)
        if self.inbound is not None:
            rest = self.inbound.apply(rest)
            packet = header + rest
            if len(packet) < HEADER + CHECK_BYTES or check_value(packet[:-CHECK_BYTES]) != packet[-CHECK_BYTES:]:
                raise Refused('a packet failed its check')
            rest = rest[:-CHECK_BYTES]
        return kind, code, rest

    def send(self, kind, code, payload):
        size = HEADER + len(payload) + (CHECK_BYTES if self.outbound is not None else 0)
        packet = struct.pack('>III', kind, code, size) + payload
        if self.outbound is not None:
            packet = self.outbound.apply(packet + check_value(packet))
        self.stream.write(packet)

    async def serve(self):
        while True:
            async with asyncio.timeout(IDLE_TIMEOUT):
                kind, code, payload = await self.read_packet()
            self.packets += 1
            if kind == KIND_TICKET:
                if self.packets != 1:
                    raise Refused('a ticket after the first packet')
                keys = accept_ticket(self.service.secret, payload, int(time.time()))
                if keys is None:
                    raise Refused('a ticket that is not valid')
                self.inbound, self.outbound = Arc4(keys[0]), Arc4(keys[1])
                continue
            text = payload.split(b'\0', 1)[0].decode('latin-1')
            fields = parse_fields(text)
            if self.key_hash is None:
                key = fields.get('AUTH') or fields.get('ANON')
                if not key:
                    raise Refused('no key')
                self.key_hash = hashlib.sha256(key.encode('latin-1')).digest()
            await self.handle(kind, code, payload, fields)
            await self.stream.drain()

    async def handle(self, kind, code, payload, fields):
        store = self.service.store
        if kind == KIND_BEGIN:
            ident = store.begin(self.key_hash)
            self.send(KIND_BEGIN, 0, b'IDENT=%d\n\0' % ident)
        elif kind == KIND_UPLOAD:
            rows = []
            sequence = _number(fields.get('N'))
            for record in filter(None, fields.get('STR', '').split(',')):
                rows.append(('ring', sequence, record))
            raw_sequence = _number(fields.get('M'))
            for record in filter(None, fields.get('TLM3', '').split(',')):
                rows.append(('game', raw_sequence, record))
            store.records(self.key_hash, rows)
            self.service.uploads += 1
            self.send(KIND_UPLOAD, 0, b'\0')
        elif kind == KIND_END:
            store.end(self.key_hash, _number(fields.get('IDENT')), _number(fields.get('DISCARD')) == 1)
        elif kind == KIND_DATA:
            store.data(self.key_hash, code, payload)


def _number(text):
    try:
        text = (text or '').strip()
        return int(text[1:], 16) if text.startswith('$') else int(text)
    except ValueError:
        return None


class TelemetryService:
    def __init__(self, server):
        self.server = server
        self.secret = None
        self.store = None
        self.listener = None
        self.uploads = 0
        self.port = 0

    async def start(self, host, port, context):
        self.secret = ensure_secret(self.server.folder)
        self.store = TelemetryStore(os.path.join(self.server.folder, 'telemetry.sqlite'))
        self.context = context
        self.listener = await asyncio.start_server(self._serve, host=host, port=port, reuse_address=True)
        self.port = self.listener.sockets[0].getsockname()[1]

    async def stop(self):
        if self.listener is not None:
            self.listener.close()
            await self.listener.wait_closed()
        if self.store is not None:
            self.store.close()

    async def _serve(self, reader, writer):
        log = self.server.log
        address = self.server.admit(writer)
        if address is None:
            return
        task = asyncio.current_task()
        self.server.tasks.add(task)
        stream = tls.TlsStream(reader, writer, self.context)
        try:
            async with asyncio.timeout(HANDSHAKE_TIMEOUT):
                await stream.handshake()
            await TelemetryConnection(self, stream).serve()
        except Refused as refused:
            log.warning('telemetry: %s, connection closed', refused.args[0])
        except (asyncio.IncompleteReadError, ConnectionError, ssl.SSLError, OSError, asyncio.TimeoutError,
                asyncio.CancelledError):
            pass
        finally:
            self.server.tasks.discard(task)
            self.server.release(address)
            stream.close()
