"""The HTTP side: the configuration sections as JSON under /config/<section>, the paths later
components add with route() and post_route(), and the same over TLS for the web services."""

import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

ROUTES = {}
POST_ROUTES = {}
# The paths of the web services, by the key the "Url" configuration names them with; each is
# served under post_route('/' + path).
SERVICE_PATHS = {}
# A form larger than this is refused: no request of the game comes near it.
MAX_POST_BODY = 1 << 20
HANDSHAKE_TIMEOUT = 10.0
# Without the server's own limits: how long a connection may wait for its next bytes, and how
# many connections one address holds at once.
READ_TIMEOUT = 30.0
MAX_CONNECTIONS_PER_ADDRESS = 64


def route(prefix, service=None):
    """Decorator: handler(server, handler_request, path) for GET requests under prefix; it
    returns (status, content type, body bytes). A service key names the path in the "Url"
    configuration, served over TLS only (see post_route)."""
    def install(fn):
        ROUTES[prefix] = (fn, service is not None)
        if service is not None:
            SERVICE_PATHS[service] = prefix.lstrip('/')
        return fn
    return install


@route('/config/')
def config(server, request, path):
    section = server.config_sections().get(unquote(path[len('/config/'):]))
    if section is None:
        return 404, 'text/plain', b'no such section\n'
    return 200, 'application/json', json.dumps(section, sort_keys=True).encode('utf-8')


def post_route(prefix, service=None):
    """Decorator: handler(server, handler_request, path, query, body) for POST requests under
    prefix, the query as parse_qs gives it and the body as bytes; it returns (status, content
    type, body bytes). A service key names the path in the "Url" configuration; such a path is
    only served over TLS, since its requests carry the player's session key."""
    def install(fn):
        POST_ROUTES[prefix] = (fn, service is not None)
        if service is not None:
            SERVICE_PATHS[service] = prefix.lstrip('/')
        return fn
    return install


class _Handler(BaseHTTPRequestHandler):
    server_version = 'dovgame-online'
    protocol_version = 'HTTP/1.1'
    # A request line that cannot be read is still answered with a status line.
    default_request_version = 'HTTP/1.0'

    def setup(self):
        # The TLS handshake runs in the request's own thread, so a slow client holds only that.
        if hasattr(self.request, 'do_handshake'):
            self.request.settimeout(HANDSHAKE_TIMEOUT)
            self.request.do_handshake()
        # Every later read waits at most this long, so a silent client lets its thread go.
        self.request.settimeout(self.server.read_timeout)
        super().setup()

    def _parts(self):
        """The request's target split, or None after answering 400 to one that cannot be read."""
        try:
            return urlsplit(self.path)
        except ValueError:
            self._refuse(400, b'bad request target\n')
            return None

    def _refuse(self, status, body):
        self.close_connection = True
        self._answer(status, 'text/plain', body)

    def do_GET(self):
        parts = self._parts()
        if parts is None:
            return
        path = parts.path
        self._answer(*self._dispatch(ROUTES, path, lambda fn: fn(self.server.online, self, path)))

    def do_HEAD(self):
        """A GET's status and headers without its body: the game asks a download's size so."""
        parts = self._parts()
        if parts is None:
            return
        path = parts.path
        status, kind, body = self._dispatch(ROUTES, path, lambda fn: fn(self.server.online, self, path))
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()

    def do_POST(self):
        parts = self._parts()
        if parts is None:
            return
        length = self.headers.get('Content-Length', '')
        # Only ASCII digits make a length; str.isdigit() also takes other scripts' digits.
        if not (length.isascii() and length.isdigit()):
            return self._refuse(411 if length == '' else 400, b'bad length\n')
        if int(length) > MAX_POST_BODY:
            return self._refuse(413, b'bad length\n')
        body = self.rfile.read(int(length))
        if len(body) != int(length):
            self.close_connection = True
            return
        try:
            query = parse_qs(parts.query, keep_blank_values=True, errors='strict')
        except (ValueError, UnicodeDecodeError):
            return self._refuse(400, b'bad query\n')
        self._answer(*self._dispatch(POST_ROUTES, parts.path,
                                     lambda fn: fn(self.server.online, self, parts.path, query, body)))

    def _dispatch(self, routes, path, call):
        """(status, content type, body) of the longest route the path starts with."""
        for prefix, (fn, secure) in sorted(routes.items(), key=lambda kv: -len(kv[0])):
            if path.startswith(prefix):
                if secure and not self.server.secure:
                    return 403, 'text/plain', b'only over TLS\n'
                try:
                    return call(fn)
                except Exception:
                    self.server.online.log.exception('HTTP handler of %s failed', prefix)
                    return 500, 'text/plain', b'internal error\n'
        return 404, 'text/plain', b'not found\n'

    def _answer(self, status, kind, body):
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        # The path only: query strings may carry keys. A request line that could not be read
        # leaves no command or path.
        try:
            path = urlsplit(getattr(self, 'path', '') or '').path
        except ValueError:
            path = '?'
        self.server.online.log.info('http %s %s', getattr(self, 'command', None) or '-', path)


class _Server(ThreadingHTTPServer):
    """Threads for requests, with at most so many connections from one address at once."""

    def __init__(self, address, handler, per_address):
        self.per_address = per_address
        self.held = {}  # address: connections it holds
        self.accepted = {}  # id of an accepted request: its address
        self.held_lock = threading.Lock()
        super().__init__(address, handler)

    def verify_request(self, request, client_address):
        with self.held_lock:
            count = self.held.get(client_address[0], 0)
            if count >= self.per_address:
                return False
            self.held[client_address[0]] = count + 1
            self.accepted[id(request)] = client_address[0]
        return True

    def shutdown_request(self, request):
        with self.held_lock:
            address = self.accepted.pop(id(request), None)
            if address is not None:
                left = self.held.get(address, 1) - 1
                if left > 0:
                    self.held[address] = left
                else:
                    self.held.pop(address, None)
        super().shutdown_request(request)

    def handle_error(self, request, client_address):
        # A failed handshake, a dropped connection or a silent one is the client's business.
        pass


class _TlsServer(_Server):
    """Each accepted connection wrapped in TLS; its handshake waits for the handler's thread."""

    def __init__(self, address, handler, context, per_address):
        self.context = context
        super().__init__(address, handler, per_address)

    def get_request(self):
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address



class WebServer:
    def __init__(self, online, host, port, context=None):
        limits = getattr(online, 'limits', None)
        per_address = limits.per_address if limits is not None else MAX_CONNECTIONS_PER_ADDRESS
        if context is None:
            self.httpd = _Server((host, port), _Handler, per_address)
        else:
            self.httpd = _TlsServer((host, port), _Handler, context, per_address)
        self.httpd.read_timeout = min(limits.idle_timeout, READ_TIMEOUT) if limits is not None else READ_TIMEOUT
        self.httpd.secure = context is not None
        self.httpd.daemon_threads = True
        self.httpd.online = online
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, name='http', daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
