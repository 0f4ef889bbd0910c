/*
 * Runs a Python web server as a child process and talks to it only through files in a temporary
 * folder. Start writes the routes and the script there, forks python3 and waits for a file holding
 * the port; the script then leaves a group of files for each request, which Requests reads back. A
 * certificate has to be made before Start, because the script looks for cert.pem once, while
 * starting. Stop ends the process but keeps the folder, so requests can still be read until the
 * destructor removes it.
 */
#include "netsdk/proto/local_http_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char kServerScript[] = R"PY(
import http.server, io, json, os, shutil, socket, socketserver, ssl, struct, sys, threading, time, urllib.parse

folder = sys.argv[1]
parent = os.getppid()

def watch_parent():
    # A test killed before it could stop the server takes the server with it.
    while os.getppid() == parent:
        time.sleep(0.2)
    shutil.rmtree(folder, ignore_errors=True)
    os._exit(0)

threading.Thread(target=watch_parent, daemon=True).start()
with open(os.path.join(folder, 'routes.json'), encoding='latin-1') as f:
    routes = json.load(f)
lock = threading.Lock()
count = [0]
connections = [0]
hits = {}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with lock:
            connections[0] += 1
            self.connection_number = connections[0]
        self.held = b''

    def waiting(self):
        # Whether more of the client's bytes already wait behind this request: a request that
        # went out before this one's answer did.
        self.connection.setblocking(False)
        try:
            return len(self.rfile.peek(1)) > 0
        except OSError:
            return False
        finally:
            self.connection.setblocking(True)

    def read_body(self):
        if self.headers.get('Transfer-Encoding', '').lower() == 'chunked':
            body = b''
            while True:
                n = int(self.rfile.readline().split(b';')[0].strip(), 16)
                if n == 0:
                    while self.rfile.readline() not in (b'\r\n', b'\n', b''):
                        pass
                    return body
                body += self.rfile.read(n)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get('Content-Length') or 0))

    def answer(self):
        body = self.read_body()
        behind = self.waiting()
        with lock:
            count[0] += 1
            base = os.path.join(folder, 'req-%04d' % count[0])
        text = body.decode('latin-1')
        # Decoded byte for byte: each %XX is the byte it names.
        form = ''.join('%s=%s\n' % pair for pair in urllib.parse.parse_qsl(text, keep_blank_values=True, encoding='latin-1'))
        with open(base + '.line', 'w', encoding='latin-1') as f:
            f.write(self.command + ' ' + self.path)
        with open(base + '.head', 'w', encoding='latin-1') as f:
            f.write(str(self.headers))
        with open(base + '.body', 'wb') as f:
            f.write(body)
        with open(base + '.form', 'w', encoding='latin-1') as f:
            f.write(form)
        with open(base + '.conn', 'w') as f:
            f.write('%d %d' % (self.connection_number, 1 if behind else 0))
        os.rename(base + '.line', base + '.req')
        path = urllib.parse.urlsplit(self.path).path
        with lock:
            hits[path] = hits.get(path, 0) + 1
            hit = hits[path]
        route = routes.get('%s#%d' % (path, hit)) or routes.get(path)
        if route is None:
            route = {'status': 404, 'body': 'missing', 'headers': [], 'raw': '', 'chunk': 0, 'split': 0, 'hold': 0}
        if route['raw']:
            self.wfile.write(self.held + route['raw'].encode('latin-1'))
            self.wfile.flush()
            self.close_connection = True
            if route.get('reset'):
                # Ended by a reset: no close_notify, no orderly end of the stream.
                time.sleep(0.1)
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                self.connection.close()
            return
        connection = self.wfile
        self.wfile = io.BytesIO()
        try:
            self.compose(route)
            out = self.wfile.getvalue()
        finally:
            self.wfile = connection
        if route['hold']:
            # Goes out together with the next answer on this connection.
            self.held += out
            return
        out = self.held + out
        self.held = b''
        if 0 < route['split'] < len(out):
            self.wfile.write(out[:route['split']])
            self.wfile.flush()
            time.sleep(0.2)
            out = out[route['split']:]
        self.wfile.write(out)
        self.wfile.flush()

    def compose(self, route):
        data = route['body'].encode('latin-1')
        self.send_response(route['status'])
        for name, value in route['headers']:
            self.send_header(name, value)
        if route['chunk'] > 0:
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            if self.command != 'HEAD':
                for i in range(0, len(data), route['chunk']):
                    piece = data[i:i + route['chunk']]
                    self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
                self.wfile.write(b'0\r\n\r\n')
        else:
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            if self.command != 'HEAD':
                self.wfile.write(data)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = answer

class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are what some tests make

server = Server(('127.0.0.1', 0), Handler)
server.daemon_threads = True
if os.path.exists(os.path.join(folder, 'cert.pem')):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.set_ciphers('DEFAULT:@SECLEVEL=0')  # the certificate is SHA-1-signed
    context.load_cert_chain(os.path.join(folder, 'cert.pem'), os.path.join(folder, 'key.pem'))
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
with open(os.path.join(folder, 'port.tmp'), 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, 'port.tmp'), os.path.join(folder, 'port'))
server.serve_forever()
)PY";

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    // unsigned char matters: a negative char would fail the 0x7f test's intent and print as eight
    // hex digits instead of four.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += char('\\'), out += char(c);
        else if (c < 0x20 || c >= 0x7f)
        {
            // Six characters and the terminator need 7 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out += char(c);
    }
    return out + "\"";
}

// A file that does not exist reads as an empty string; Start relies on this while it waits for the
// port.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the function returns and the child can read it.
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

LocalHttpServer::~LocalHttpServer()
{
    // The server goes first, so that it no longer writes into the folder while it is being
    // removed.
    Stop();
    if (!m_folder.empty())
    {
        // With an error code, a failed removal is not thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool LocalHttpServer::MakeCertificate(const std::string& name)
{
    // MakeCertificate and Start share one folder, and whichever runs first creates it. The script
    // finds the certificate only because Start keeps using the same one.
    if (m_folder.empty())
    {
        char folder[] = "/tmp/dov-http-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return false;
        m_folder = folder;
    }
    in_addr literal{};
    const bool address = inet_pton(AF_INET, name.c_str(), &literal) == 1;
    // RSA signed with SHA-1: the kind of certificate the trusted list reads.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -sha1 -nodes -days 2"
                                " -keyout '" + m_folder + "/key.pem' -out '" + m_folder + "/cert.pem' -subj '/CN=" +
                                name + "' -addext 'subjectAltName=" + (address ? "IP:" : "DNS:") + name +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    m_certificate = ReadFile(m_folder + "/cert.pem");
    // m_tls only picks the scheme in Base; the script itself decides by whether cert.pem exists.
    m_tls = !m_certificate.empty();
    return m_tls;
}

bool LocalHttpServer::Start(const std::vector<Route>& routes)
{
    if (m_folder.empty())
    {
        char folder[] = "/tmp/dov-http-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return false;
        m_folder = folder;
    }
    std::string json = "{";
    for (size_t i = 0; i < routes.size(); ++i)
    {
        const Route& r = routes[i];
        // One object member per route, keyed by its path, such as "/a#2":{"status":200,...}. The
        // short names (chunk, split, hold) are the keys the script reads, so both sides must
        // change together. Of two routes with the same path, Python's json keeps the later one.
        json += (i ? "," : "") + JsonText(r.path) + ":{\"status\":" + std::to_string(r.status) +
                ",\"body\":" + JsonText(r.body) + ",\"raw\":" + JsonText(r.raw) +
                ",\"chunk\":" + std::to_string(r.chunkSize) + ",\"split\":" + std::to_string(r.splitAt) +
                ",\"hold\":" + std::to_string(r.hold ? 1 : 0) + ",\"reset\":" + std::to_string(r.reset ? 1 : 0) +
                ",\"headers\":[";
        for (size_t h = 0; h < r.headers.size(); ++h)
            json += (h ? ",[" : "[") + JsonText(r.headers[h].first) + "," + JsonText(r.headers[h].second) + "]";
        json += "]}";
    }
    json += "}";
    // Both files must be complete before the fork, since the child reads them as soon as it runs.
    WriteFile(m_folder + "/routes.json", json);
    WriteFile(m_folder + "/server.py", kServerScript);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        const std::string script = m_folder + "/server.py";
        execlp("python3", "python3", script.c_str(), m_folder.c_str(), static_cast<char*>(nullptr));
        // Reached only when python3 could not be started. _exit skips the exit handlers and stream
        // buffers copied from the test process, and the wait loop below sees the child end at once
        // instead of using up its thirty seconds.
        _exit(127);
    }
    m_pid = pid;
    // Generous: on a loaded machine Python may take seconds to start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Empty until the script has renamed its port file into place, so a non-empty text is the
        // whole number.
        const std::string port = ReadFile(m_folder + "/port");
        if (!port.empty())
        {
            m_port = std::atoi(port.c_str());
            return m_port > 0;
        }
        int status = 0;
        // WNOHANG makes this a poll: it returns 0 while the child runs. When it returns the pid,
        // the child has ended and been reaped.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            // The number may now go to another process, so Stop must not signal it.
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a timeout m_pid stays set, so Stop or the destructor still ends a server that is slow
    // to start.
    return false;
}

void LocalHttpServer::Stop()
{
    // The test also guards the call to kill, for which a pid of -1 would mean every process it may
    // signal. A second Stop does nothing.
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waits until the process is gone and reaps it, so no zombie is left behind.
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

std::string LocalHttpServer::Base() const
{
    // The port is known only after Start has returned true; before the first Start it is 0.
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::Requests() const
{
    std::vector<Request> out;
    // Numbers are given out from 1 without gaps, so the first missing .req ends the list. If
    // request 2 is fully written before request 1, neither is returned until 1 is ready.
    for (int n = 1;; ++n)
    {
        char name[32];
        // Must match the name pattern in the script: request 7 is req-0007.
        std::snprintf(name, sizeof name, "/req-%04d", n);
        const std::string base = m_folder + name;
        if (!std::filesystem::exists(base + ".req"))
            break;
        Request r;
        const std::string line = ReadFile(base + ".req");
        // The method holds no space, so the first one separates it from the path, which keeps its
        // query.
        const size_t space = line.find(' ');
        r.method = line.substr(0, space);
        r.path = space == std::string::npos ? "" : line.substr(space + 1);
        r.headers = ReadFile(base + ".head");
        r.body = ReadFile(base + ".body");
        r.form = ReadFile(base + ".form");
        // The file holds two numbers: "3 1" is the third connection, with more bytes already
        // waiting behind the request.
        std::istringstream(ReadFile(base + ".conn")) >> r.connection >> r.followedAtOnce;
        out.push_back(r);
    }
    return out;
}
