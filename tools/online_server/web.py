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

    def setup(self):
        # The TLS handshake runs in the request's own thread, so a slow client holds only that.
        if hasattr(self.request, 'do_handshake'):
            self.request.settimeout(HANDSHAKE_TIMEOUT)
            self.request.do_handshake()
            self.request.settimeout(None)
        super().setup()

    def do_GET(self):
        path = urlsplit(self.path).path
        self._answer(*self._dispatch(ROUTES, path, lambda fn: fn(self.server.online, self, path)))

    def do_POST(self):
        parts = urlsplit(self.path)
        length = self.headers.get('Content-Length', '')
        if not length.isdigit() or int(length) > MAX_POST_BODY:
            self.close_connection = True
            return self._answer(413 if length.isdigit() else 411, 'text/plain', b'bad length\n')
        body = self.rfile.read(int(length))
        query = parse_qs(parts.query, keep_blank_values=True)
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
        # The path only: query strings may carry keys.
        self.server.online.log.info('http %s %s', self.command, urlsplit(self.path).path)


class _TlsServer(ThreadingHTTPServer):
    """Each accepted connection wrapped in TLS; its handshake waits for the handler's thread."""

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        # A failed handshake or a dropped connection is the client's business.
        pass


class WebServer:
    def __init__(self, online, host, port, context=None):
        if context is None:
            self.httpd = ThreadingHTTPServer((host, port), _Handler)
        else:
            self.httpd = _TlsServer((host, port), _Handler, context)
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
