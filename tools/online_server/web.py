"""The HTTP side: the configuration sections as JSON under /config/<section>, and the paths later
components add with route()."""

import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

ROUTES = {}


def route(prefix):
    """Decorator: handler(server, handler_request, path) for GET requests under prefix; it
    returns (status, content type, body bytes)."""
    def install(fn):
        ROUTES[prefix] = fn
        return fn
    return install


@route('/config/')
def config(server, request, path):
    section = server.config_sections().get(unquote(path[len('/config/'):]))
    if section is None:
        return 404, 'text/plain', b'no such section\n'
    return 200, 'application/json', json.dumps(section, sort_keys=True).encode('utf-8')


class _Handler(BaseHTTPRequestHandler):
    server_version = 'dovgame-online'
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        path = urlsplit(self.path).path
        for prefix, fn in sorted(ROUTES.items(), key=lambda kv: -len(kv[0])):
            if path.startswith(prefix):
                try:
                    status, kind, body = fn(self.server.online, self, path)
                except Exception:
                    self.server.online.log.exception('HTTP handler of %s failed', prefix)
                    status, kind, body = 500, 'text/plain', b'internal error\n'
                break
        else:
            status, kind, body = 404, 'text/plain', b'not found\n'
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        # The path only: query strings may carry keys.
        self.server.online.log.info('http %s %s', self.command, urlsplit(self.path).path)


class WebServer:
    def __init__(self, online, host, port):
        self.httpd = ThreadingHTTPServer((host, port), _Handler)
        self.httpd.daemon_threads = True
        self.httpd.online = online
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, name='http', daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
