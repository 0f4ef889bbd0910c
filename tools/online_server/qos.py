"""The QoS service: probe tickets, bandwidth tickets and the firewall classification over HTTP
under /qos/, and the UDP side that answers ticketed latency probes, streams the bandwidth test
back and watches the firewall probes on two ports of its own.

Every UDP word is big-endian. A latency probe is 20 bytes (request id, ticket id, ticket secret,
probe flags, the sender's tick); the answer echoes it with the ticket words cleared (a word 1
below 2 marks a latency answer), then the sender's address and port as seen and a zero data
length. Bandwidth probes are probe size bytes (request id, ticket id, secret, probes sent before,
probe count); the stream back is the ticket's probe count of packets (request id, ticket id,
secret, sequence from 1, 0, the rate the probes arrived at in bits per second). Firewall probes are
8 bytes (ticket id, secret). Only probes with a live ticket are answered, each ticket a bounded
number of times, so the service reflects nothing for strangers."""

import asyncio
import secrets
import struct
import threading
import time
from urllib.parse import parse_qs, urlsplit

import web

TICKET_LIFETIME = 60.0
PROBE_COUNT = 10
PROBE_SIZE = 1200
LATENCY_PROBES_PER_TICKET = 64 * 3
# How long a firetype query waits for the firewall probes of its ticket.
FIREWALL_WAIT = 3.0
# The bandwidth stream starts this long after the first probe when the last one is lost.
STREAM_DELAY = 0.2
MAX_TICKETS = 4096

FIRE_UNKNOWN, FIRE_OPEN, FIRE_MODERATE, FIRE_STRICT = 0, 1, 2, 3


def _u32(text, default=0):
    try:
        return int(text) & 0xFFFFFFFF
    except (TypeError, ValueError):
        return default


class Ticket:
    def __init__(self, kind, secret):
        self.kind = kind  # 'latency', 'bandwidth' or 'firewall'
        self.secret = secret
        self.created = time.monotonic()
        self.answers = 0
        self.streamed = False
        self.first_probe = None
        self.probe_bytes = 0
        self.seen = {}  # firewall: interface index -> (address, port)


class QosService:
    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.tickets = {}
        self.probe = None
        self.interfaces = []
        self.ports = {}

    async def start(self, host, ports):
        loop = asyncio.get_running_loop()
        self.probe, _ = await loop.create_datagram_endpoint(
            lambda: _Endpoint(self, self._probe_datagram), local_addr=(host, ports['qos']))
        self.ports['qos'] = self.probe.get_extra_info('sockname')[1]
        for index, name in enumerate(('qosfw1', 'qosfw2')):
            transport, _ = await loop.create_datagram_endpoint(
                lambda index=index: _Endpoint(self, lambda data, peer, t, i=index: self._firewall_datagram(i, data, peer)),
                local_addr=(host, ports[name]))
            self.interfaces.append(transport)
            self.ports[name] = transport.get_extra_info('sockname')[1]
        self.loop = loop

    def stop(self):
        for transport in [self.probe] + self.interfaces:
            if transport is not None:
                transport.close()

    # Tickets.

    def new_ticket(self, kind):
        with self.lock:
            now = time.monotonic()
            for ticket_id in [t for t, v in self.tickets.items() if now - v.created > TICKET_LIFETIME]:
                del self.tickets[ticket_id]
            if len(self.tickets) >= MAX_TICKETS:
                oldest = min(self.tickets, key=lambda t: self.tickets[t].created)
                del self.tickets[oldest]
            while True:
                ticket_id = secrets.randbelow(0x7FFFFFF0) + 2
                if ticket_id not in self.tickets:
                    break
            ticket = Ticket(kind, secrets.randbelow(0x7FFFFFFF) + 1)
            self.tickets[ticket_id] = ticket
            return ticket_id, ticket

    def _ticket(self, ticket_id, secret, kind):
        ticket = self.tickets.get(ticket_id)
        if ticket is None or ticket.secret != secret or ticket.kind not in kind:
            return None
        if time.monotonic() - ticket.created > TICKET_LIFETIME:
            return None
        return ticket

    # UDP.

    def _probe_datagram(self, data, peer, transport):
        if len(data) < 20:
            return
        request_id, ticket_id, secret = struct.unpack_from('>III', data)
        address = struct.unpack('>I', bytes(int(part) for part in peer[0].split('.')))[0]
        with self.lock:
            if len(data) == 20:
                ticket = self._ticket(ticket_id, secret, ('latency', 'bandwidth'))
                if ticket is None or request_id == 0 or ticket.answers >= LATENCY_PROBES_PER_TICKET:
                    return
                ticket.answers += 1
                answer = data[:4] + bytes(8) + data[12:20] + struct.pack('>IHI', address, peer[1], 0)
                transport.sendto(answer, peer)
                return
            ticket = self._ticket(ticket_id, secret, ('bandwidth',))
            if ticket is None or ticket.streamed or len(data) != PROBE_SIZE:
                return
            sent_before, count = struct.unpack_from('>II', data, 12)
            now = time.monotonic()
            if ticket.first_probe is None:
                ticket.first_probe = now
                self.loop.call_later(STREAM_DELAY, self._stream, request_id, ticket_id, peer)
            ticket.probe_bytes += len(data)
            last = sent_before + 1 >= count
        if last:
            self._stream(request_id, ticket_id, peer)

    def _stream(self, request_id, ticket_id, peer):
        with self.lock:
            ticket = self.tickets.get(ticket_id)
            if ticket is None or ticket.streamed:
                return
            ticket.streamed = True
            elapsed = max(time.monotonic() - ticket.first_probe, 0.001)
            rate = min(int(ticket.probe_bytes * 8 / elapsed), 0xFFFFFFFF)
            secret = ticket.secret
        padding = bytes(PROBE_SIZE - 24)
        for sequence in range(1, PROBE_COUNT + 1):
            self.probe.sendto(struct.pack('>6I', request_id, ticket_id, secret, sequence, 0, rate) + padding, peer)

    def _firewall_datagram(self, index, data, peer):
        if len(data) != 8:
            return
        ticket_id, secret = struct.unpack('>II', data)
        with self.lock:
            ticket = self._ticket(ticket_id, secret, ('firewall',))
            if ticket is None or index in ticket.seen:
                return
            ticket.seen[index] = (peer[0], peer[1])
            self.changed.notify_all()

    # HTTP.

    def firewall_type(self, ticket_id, secret, inner_address, inner_port):
        deadline = time.monotonic() + FIREWALL_WAIT
        with self.lock:
            ticket = self._ticket(ticket_id, secret, ('firewall',))
            if ticket is None:
                return None
            while len(ticket.seen) < len(self.interfaces):
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.changed.wait(left)
            seen = list(ticket.seen.values())
        if not seen:
            return FIRE_UNKNOWN
        if len(seen) < len(self.interfaces) or len({port for _, port in seen}) > 1:
            return FIRE_STRICT
        address, port = seen[0]
        inner = '%d.%d.%d.%d' % tuple(inner_address.to_bytes(4, 'big'))
        return FIRE_OPEN if (address, port) == (inner, inner_port) else FIRE_MODERATE


class _Endpoint(asyncio.DatagramProtocol):
    def __init__(self, service, handle):
        self.service = service
        self.handle = handle
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, peer):
        try:
            self.handle(data, peer, self.transport)
        except Exception:
            self.service.server.log.exception('qos datagram from %s failed', peer[0])

    def error_received(self, exc):
        pass


def _xml(root, fields):
    body = ''.join('<%s>%s</%s>' % (name, value, name) for name, value in fields)
    return 200, 'text/xml', ('<?xml version="1.0"?><%s>%s</%s>' % (root, body, root)).encode('ascii')


def _query(request):
    return {name: values[0] for name, values in parse_qs(urlsplit(request.path).query).items()}


def _address_value(host):
    return struct.unpack('>i', bytes(int(part) for part in host.split('.')))[0]


@web.route('/qos/qos')
def qos_ticket(server, request, path):
    query = _query(request)
    kind = {'1': 'latency', '2': 'bandwidth'}.get(query.get('qtyp'))
    if query.get('vers') != '1' or kind is None:
        return 400, 'text/plain', b'bad query\n'
    ticket_id, ticket = server.qos.new_ticket(kind)
    return _xml('qos', [('numprobes', PROBE_COUNT), ('probesize', PROBE_SIZE), ('qosport', server.qos.ports['qos']),
                        ('requestid', ticket_id), ('reqsecret', ticket.secret)])


@web.route('/qos/firewall')
def firewall_ticket(server, request, path):
    query = _query(request)
    if query.get('vers') != '1':
        return 400, 'text/plain', b'bad query\n'
    ticket_id, ticket = server.qos.new_ticket('firewall')
    address = _address_value(server.advertised_host)
    ports = [server.qos.ports['qosfw1'], server.qos.ports['qosfw2']]
    return _xml('firewall', [('numinterfaces', len(ports)),
                             ('ips', ''.join('<ips>%d</ips>' % address for _ in ports)),
                             ('ports', ''.join('<ports>%d</ports>' % port for port in ports)),
                             ('requestid', ticket_id), ('reqsecret', ticket.secret)])


@web.route('/qos/firetype')
def firewall_type(server, request, path):
    query = _query(request)
    if query.get('vers') != '1':
        return 400, 'text/plain', b'bad query\n'
    kind = server.qos.firewall_type(_u32(query.get('rqid')), _u32(query.get('rqsc')), _u32(query.get('inip')),
                                    _u32(query.get('inpt')) & 0xFFFF)
    if kind is None:
        return 404, 'text/plain', b'no such ticket\n'
    return _xml('firetype', [('firetype', kind)])
