#!/usr/bin/env python3
"""The local online-services server of the game, for tests and for play on a local network.

    python3 tools/online_server/server.py --dir DIR [--host 127.0.0.1] [--ports auto]

It listens on the redirector (TLS), the main server (TLS), the main server without TLS (for the
insecure connection profile), HTTP, the web services over TLS (HTTPS), and the QoS and telemetry
ports. Once all listen it prints one line of
name=port pairs on standard output; SIGINT or SIGTERM stop it cleanly. Its log goes to standard
error and never holds message contents, passwords or keys.
"""

import argparse
import asyncio
import gc
import itertools
import logging
import os
import signal
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import components  # noqa: E402
import demangler  # noqa: E402
import errors  # noqa: E402
import framing  # noqa: E402
import heat2  # noqa: E402
import qos  # noqa: E402
import store  # noqa: E402
import telemetry  # noqa: E402
import tls  # noqa: E402
import web  # noqa: E402
import web_services  # noqa: E402,F401  (its paths register with the web server)
from components import gamemanager, playgroups, usersessions  # noqa: E402

PORT_NAMES = ('redirector', 'main', 'plain', 'http', 'qos', 'qosfw1', 'qosfw2', 'telemetry', 'https', 'demangler')
DEFAULT_PORTS = {'redirector': 42127, 'main': 42128, 'plain': 42129, 'http': 42130, 'qos': 42131, 'qosfw1': 42132,
                 'qosfw2': 42133, 'telemetry': 42134, 'https': 42135, 'demangler': 42136}
# Requests larger than this close the connection: no client message comes near it.
MAX_REQUEST_PAYLOAD = 1 << 20
HANDSHAKE_TIMEOUT = 10.0
REDIRECTOR_COMPONENTS = (5,)
COLLECT_EVERY_CLOSES = 64
# Connections served at once; more are closed as they come, so a storm of them cannot take
# memory without bound.
MAX_CONNECTIONS = 1024
# Connections one address holds at once: a storm from one place leaves room for everyone else.
# The players of one local network all come from their router's address, so this is generous.
MAX_CONNECTIONS_PER_ADDRESS = 64
# A connection that sends no packet for this long is closed: a client pings far more often.
IDLE_TIMEOUT = 120.0
# A packet that has begun must be whole within this time of its first byte.
PACKET_TIMEOUT = 15.0


class Connection:
    """One client connection; handlers keep what they learn of the client here."""

    def __init__(self, server, listener, writer):
        self.server = server
        self.listener = listener
        self.stream = writer  # the TLS stream on a protected port
        peer = writer.get_extra_info('peername')
        self.peer = '%s:%s' % peer[:2] if peer else '?'
        self.client_info = None
        self.client_data = None
        self.pending = []  # notifications that follow the reply being made

    def after_reply(self, component, notification, message=None, user=0):
        """Queues a notification this client gets right after the reply to its request."""
        self.pending.append(framing.packet(component, notification, framing.NOTIFICATION, 0,
                                           heat2.encode(message), user=user))

    async def notify(self, component, notification, message=None, user=0):
        """Sends a notification packet to this client."""
        self.stream.write(framing.packet(component, notification, framing.NOTIFICATION, 0,
                                         heat2.encode(message), user=user))
        await self.stream.drain()


class Listener:
    def __init__(self, name, port, context, allowed):
        self.name = name
        self.port = port
        self.context = context
        self.components = allowed
        self.server = None


class Limits:
    """What one client may hold of the server: connections at once, from one address and in all,
    and how long it may keep a connection without a request or inside one."""

    def __init__(self, idle_timeout=IDLE_TIMEOUT, packet_timeout=PACKET_TIMEOUT,
                 per_address=MAX_CONNECTIONS_PER_ADDRESS, connections=MAX_CONNECTIONS):
        self.idle_timeout = idle_timeout
        self.packet_timeout = packet_timeout
        self.per_address = per_address
        self.connections = connections


def peer_address(writer):
    peer = writer.get_extra_info('peername')
    return peer[0] if peer else '?'


class OnlineServer:
    def __init__(self, folder, host, advertised_host, ports, log, locker_url=None, qos_sites=False,
                 limits=None, page_bundles=None):
        self.folder = folder
        # The newer screen bundles the manifest offers, each with the digest its file had when
        # the server started (None: the manifest offers none).
        self.page_bundles = web_services.PageBundles(page_bundles) if page_bundles else None
        # The connection limits (see Limits); tests shorten the times.
        self.limits = limits or Limits()
        self.per_address = {}  # address: connections it holds now
        # Whether "preAuth" names this server's QoS service as the ping site and the bandwidth
        # site, so clients measure their connection (off: they report it unmeasured at once).
        self.qos_sites = qos_sites
        # Where the Locker records' content is stored and served (None: the http port's /locker).
        self.locker_url = locker_url.rstrip('/') if locker_url else None
        self.host = host
        self.advertised_host = advertised_host
        self.requested_ports = ports
        self.ports = {}
        self.log = log
        self.components = components.load()
        self.store = None
        self.web = None
        self.secure_web = None
        self.qos = None
        self.demangler = None
        self.telemetry = None
        self.listeners = []
        self.tasks = set()
        self.connections = set()
        self.user_sessions = {}  # persona id: usersessions.LiveSession
        self.games = {}  # game id: gamemanager.Game
        self.game_lists = {}  # list id: gamemanager.BrowserList
        self.game_list_ids = itertools.count(1)
        self.matchmaking = {}  # session id: gamemanager.MatchmakingSession
        self.playgroups = {}  # playgroup id: playgroups.Playgroup
        self.playgroup_ids = itertools.count(1)
        self.session_ids = itertools.count(0x5E55)
        self.stopping = None
        self.closed_since_collect = 0
        self.refused = 0
        self.friend_copies = web_services.FriendsCopies()
        self.profile_pictures = {}  # persona id: the Locker record of its profile picture

    def config_sections(self):
        """The client configuration by section, as "preAuth" and "fetchClientConfig" hand it out."""
        host = self.advertised_host
        return {
            'FenraSDK': {'pingPeriod': '15s'},
            # The web services take the session key, so they are reached over TLS only.
            'Url': dict({'vantix_host': 'https://%s:%d' % (host, self.ports.get('https', 0))},
                        **web.SERVICE_PATHS),
            # The room the game gives the legal documents it fetches, in bytes.
            'Game': {'tos_buffer': '16384'},
        }

    async def start(self):
        os.makedirs(self.folder, exist_ok=True)
        names = {self.advertised_host, '127.0.0.1', 'localhost'}
        if self.host not in ('', '0.0.0.0', '::'):
            names.add(self.host)
        self.ca_file, cert, key = tls.ensure_certificates(self.folder, sorted(names))
        context = tls.server_context(cert, key)
        self.store = store.Store(os.path.join(self.folder, 'online.sqlite'))

        main_components = {cid: c for cid, c in self.components.items()
                           if cid not in REDIRECTOR_COMPONENTS}
        redirector_components = {cid: self.components[cid] for cid in REDIRECTOR_COMPONENTS}
        self.listeners = [
            Listener('redirector', self.requested_ports['redirector'], context, redirector_components),
            Listener('main', self.requested_ports['main'], context, main_components),
            Listener('plain', self.requested_ports['plain'], None, main_components),
        ]
        loop = asyncio.get_running_loop()
        loop.set_exception_handler(self._loop_error)
        for listener in self.listeners:
            listener.server = await asyncio.start_server(
                lambda r, w, listener=listener: self._serve(r, w, listener),
                host=self.host, port=listener.port, reuse_address=True, backlog=1024)
            self.ports[listener.name] = listener.server.sockets[0].getsockname()[1]
        self.qos = qos.QosService(self)
        await self.qos.start(self.host, self.requested_ports)
        self.ports.update(self.qos.ports)
        self.demangler = demangler.DemanglerService(self)
        await self.demangler.start(self.host, self.requested_ports['demangler'])
        self.ports['demangler'] = self.demangler.port
        self.telemetry = telemetry.TelemetryService(self)
        await self.telemetry.start(self.host, self.requested_ports['telemetry'], context)
        self.ports['telemetry'] = self.telemetry.port
        self.web = web.WebServer(self, self.host, self.requested_ports['http'])
        self.ports['http'] = self.web.port
        self.web.start()
        self.secure_web = web.WebServer(self, self.host, self.requested_ports['https'], context)
        self.ports['https'] = self.secure_web.port
        self.secure_web.start()

    def ports_line(self):
        return ' '.join('%s=%d' % (name, self.ports[name]) for name in PORT_NAMES)

    async def stop(self):
        for listener in self.listeners:
            if listener.server is not None:
                listener.server.close()
        if self.qos is not None:
            self.qos.stop()
        if self.demangler is not None:
            self.demangler.stop()
        if self.telemetry is not None and self.telemetry.listener is not None:
            self.telemetry.listener.close()
        for task in list(self.tasks):
            task.cancel()
        if self.tasks:
            await asyncio.gather(*self.tasks, return_exceptions=True)
        for listener in self.listeners:
            if listener.server is not None:
                await listener.server.wait_closed()
        for server in (self.web, self.secure_web):
            if server is not None:
                await asyncio.get_running_loop().run_in_executor(None, server.stop)
        if self.telemetry is not None:
            await self.telemetry.stop()
        if self.store is not None:
            self.store.close()

    async def run(self, ready=None):
        self.stopping = asyncio.Event()
        loop = asyncio.get_running_loop()
        for number in (signal.SIGINT, signal.SIGTERM):
            loop.add_signal_handler(number, self.stopping.set)
        await self.start()
        print(self.ports_line(), flush=True)
        self.log.info('listening: %s', self.ports_line())
        await self.stopping.wait()
        self.log.info('stopping')
        await self.stop()

    def _loop_error(self, loop, context):
        # Failed handshakes and dropped connections are the clients' business.
        error = context.get('exception')
        if isinstance(error, (ssl.SSLError, ConnectionError, asyncio.TimeoutError)):
            return
        self.log.error('event loop: %s (%r)', context.get('message'), error)

    def _refuse(self, writer, why):
        self.refused += 1
        if self.refused == 1 or self.refused % 1000 == 0:
            self.log.warning('%s: new connections are closed (%d so far)', why, self.refused)
        writer.transport.abort()

    def admit(self, writer):
        """The new connection's address when the limits leave room for it (it is then counted
        until release), else None after closing it."""
        limits = self.limits
        if len(self.tasks) >= limits.connections:
            self._refuse(writer, '%d connections at once' % limits.connections)
            return None
        address = peer_address(writer)
        if self.per_address.get(address, 0) >= limits.per_address:
            self._refuse(writer, '%d connections at once from %s' % (limits.per_address, address))
            return None
        self.per_address[address] = self.per_address.get(address, 0) + 1
        return address

    def release(self, address):
        held = self.per_address.get(address, 1) - 1
        if held > 0:
            self.per_address[address] = held
        else:
            self.per_address.pop(address, None)

    async def _serve(self, reader, writer, listener):
        limits = self.limits
        address = self.admit(writer)
        if address is None:
            return
        task = asyncio.current_task()
        self.tasks.add(task)
        connection = Connection(self, listener, writer)
        self.connections.add(connection)
        self.log.debug('%s %s connected', listener.name, connection.peer)
        try:
            source = reader
            if listener.context is not None:
                source = connection.stream = tls.TlsStream(reader, writer, listener.context)
                async with asyncio.timeout(HANDSHAKE_TIMEOUT):
                    await source.handshake()
            while True:
                try:
                    packet = await framing.read_packet(source, MAX_REQUEST_PAYLOAD, limits.idle_timeout,
                                                       limits.packet_timeout)
                except TimeoutError:
                    self.log.info('%s %s: no whole request in time, connection closed', listener.name,
                                  connection.peer)
                    break
                if packet is None:
                    break
                header, payload = packet
                if header.msg_type != framing.REQUEST:
                    continue
                connection.pending.clear()
                connection.stream.write(await self.dispatch(connection, header, payload,
                                                            listener.components))
                for notification in connection.pending:
                    connection.stream.write(notification)
                connection.pending.clear()
                await connection.stream.drain()
        except framing.PacketTooLarge as large:
            self.log.warning('%s %s: a packet of %d bytes, connection closed', listener.name,
                             connection.peer, large.args[0])
        except asyncio.IncompleteReadError:
            self.log.debug('%s %s: connection ended inside a packet', listener.name, connection.peer)
        except (ConnectionError, ssl.SSLError, OSError, asyncio.TimeoutError):
            pass
        except asyncio.CancelledError:
            pass
        finally:
            self.tasks.discard(task)
            self.release(address)
            self.connections.discard(connection)
            usersessions.close_sessions(self, connection)
            try:
                await gamemanager.close_games(self, connection)
                await playgroups.close_playgroups(self, connection)
            except asyncio.CancelledError:
                pass
            connection.stream.close()
            self._collect_after_close()
            try:
                await writer.wait_closed()
            except (ConnectionError, ssl.SSLError, OSError, asyncio.CancelledError):
                pass
            self.log.debug('%s %s closed', listener.name, connection.peer)

    def _collect_after_close(self):
        # A connection that ends in an exception leaves a reference cycle through its traceback;
        # collecting every so many closes keeps a storm of dropped connections from piling up.
        self.closed_since_collect += 1
        if self.closed_since_collect >= COLLECT_EVERY_CLOSES:
            self.closed_since_collect = 0
            gc.collect()

    async def dispatch(self, connection, header, payload, allowed):
        """The reply or error reply packet of one request."""
        component = allowed.get(header.component)
        command = component.commands.get(header.command) if component else None
        what = '%s.%s' % (component.name if component else header.component,
                          command.name if command else header.command)

        def error_reply(code, message=None):
            self.log.info('%s %s %s id=%d: error 0x%08X', connection.listener.name, connection.peer,
                          what, header.msg_id, code)
            return framing.packet(header.component, header.command, framing.ERROR_REPLY,
                                  header.msg_id, heat2.encode(message),
                                  error=errors.wire_error(code), user=header.user)

        if component is None:
            return error_reply(errors.ERR_COMPONENT_NOT_FOUND)
        if command is None or command.handler is None:
            return error_reply(errors.ERR_COMMAND_NOT_FOUND)
        try:
            request = heat2.decode(command.request, payload) if command.request else None
        except heat2.DecodeError as fault:
            self.log.info('%s %s %s id=%d: malformed request (%s)', connection.listener.name,
                          connection.peer, what, header.msg_id, fault)
            if isinstance(fault, heat2.TextTooLong):
                return error_reply(errors.ERR_STRING_TOO_LONG)
            if isinstance(fault, heat2.BadText):
                return error_reply(getattr(component, 'text_error', errors.ERR_SYSTEM))
            return error_reply(errors.ERR_SYSTEM)
        try:
            response = await command.handler(self, connection, request)
            body = heat2.encode(response)
        except errors.ServiceError as refused:
            connection.pending.clear()
            return error_reply(refused.code, refused.message)
        except Exception:
            self.log.exception('%s failed', what)
            connection.pending.clear()
            return error_reply(errors.ERR_SYSTEM)
        self.log.info('%s %s %s id=%d: reply', connection.listener.name, connection.peer, what,
                      header.msg_id)
        return framing.packet(header.component, header.command, framing.REPLY, header.msg_id, body,
                              user=header.user)


def parse_ports(text):
    if text == 'auto':
        return {name: 0 for name in PORT_NAMES}
    ports = dict(DEFAULT_PORTS)
    if text:
        for item in text.split(','):
            name, _, value = item.partition('=')
            if name not in ports or not value.isdigit() or int(value) > 65535:
                raise argparse.ArgumentTypeError('ports are auto or name=port,... of %s'
                                                 % ', '.join(PORT_NAMES))
            ports[name] = int(value)
    return ports


def main(argv=None):
    parser = argparse.ArgumentParser(description='Local online-services server of the game.')
    parser.add_argument('--dir', required=True, help='folder of the stored state and certificates')
    parser.add_argument('--host', default='127.0.0.1', help='address to listen on')
    parser.add_argument('--advertise', default=None,
                        help='address the redirector hands to clients (default: --host, or '
                             '127.0.0.1 when listening on every address)')
    parser.add_argument('--ports', type=parse_ports, default=parse_ports(''),
                        help='"auto" for free ports, or name=port,... of %s' % ', '.join(PORT_NAMES))
    parser.add_argument('--verbose', action='store_true', help='log every connection')
    parser.add_argument('--qos-sites', action='store_true',
                        help='name this server\'s QoS service to clients as their ping site and bandwidth site')
    parser.add_argument('--idle-timeout', type=float, default=IDLE_TIMEOUT,
                        help='seconds a connection may go without a request (default %(default)s)')
    parser.add_argument('--packet-timeout', type=float, default=PACKET_TIMEOUT,
                        help='seconds a request may take to arrive once begun (default %(default)s)')
    parser.add_argument('--max-per-address', type=int, default=MAX_CONNECTIONS_PER_ADDRESS,
                        help='connections one address may hold at once (default %(default)s)')
    parser.add_argument('--locker-url', default=None,
                        help='address under which the Locker records\' content is uploaded and served, '
                             'for example a web server of the tests (default: the http port\'s /locker)')
    parser.add_argument('--page-bundles', default=None,
                        help='folder of newer screen bundles (<page>.BNDL) the manifest offers the game\'s '
                             'pages, each with the MD5 its file has when the server starts')
    args = parser.parse_args(argv)

    logging.basicConfig(stream=sys.stderr, level=logging.DEBUG if args.verbose else logging.INFO,
                        format='%(asctime)s %(levelname)s %(message)s')
    log = logging.getLogger('online_server')
    advertised = args.advertise or (args.host if args.host not in ('', '0.0.0.0', '::') else '127.0.0.1')
    limits = Limits(args.idle_timeout, args.packet_timeout, args.max_per_address)
    server = OnlineServer(args.dir, args.host, advertised, args.ports, log, locker_url=args.locker_url,
                          qos_sites=args.qos_sites, limits=limits, page_bundles=args.page_bundles)
    try:
        asyncio.run(server.run())
    except OSError as failure:
        log.error('cannot start: %s', failure)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
