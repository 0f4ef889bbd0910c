// A small text fetched over HTTP: the whole answer (status line, fields, body, how it ends) comes
// from the input, sent by a server on 127.0.0.1 exactly as a real one would send it.
#include "netsdk/web_text_fetch.h"
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/proto/proto_http.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// One listening socket for every run.
int Listener(uint16_t& port)
{
    static int fd = -1;
    static uint16_t listening = 0;
    if (fd < 0)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the system picks a free one and getsockname reports which. Fuzzers
        // running side by side therefore don't collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            dovfuzz::Fail("a listening socket on 127.0.0.1", __FILE__, __LINE__);
        listening = ntohs(address.sin_port);
    }
    port = listening;
    return fd;
}

// One thread plays both ends: each turn updates the client, then lets the server accept, drain the
// request and send a little. No server call may block for long, or the client would stop being
// updated.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    // Between 1 and 32 bytes go out per turn, so status line, fields and chunk sizes get split at
    // varying places; a seed value of 5 means 6 bytes.
    const uint32_t perSend = input.U8() % 32 + 1;
    // When set, the server shuts down its sending side once the answer is out, which ends a body
    // that has no stated length. Otherwise the connection stays open and the client sees no end of
    // stream.
    const bool cut = input.Bool();
    const std::string answer = input.Rest();

    // The client's connections run over the socket layer, started once for every run.
    static SocketLayerScope sockets;
    uint16_t port = 0;
    const int listener = Listener(port);
    ProtoHttpRefT* client = ProtoHttpCreate(4096);
    if (client == nullptr)
        dovfuzz::Fail("the HTTP client", __FILE__, __LINE__);
    ProtoHttpControl(client, ProtoHttpSelector("time"), 2000, 0, nullptr);
    auto fetch = std::make_unique<WebTextFetch>();
    fetch->Init(client);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/news.txt";
    DOV_FUZZ_CHECK(fetch->Start(url.c_str(), 7) == 0);

    pollfd waiting{listener, POLLIN, 0};
    int peer = -1;
    size_t sent = 0;
    // The turn limit bounds an endless fetch. The longest seed, 9019 bytes at 32 per turn, needs
    // about 282 sending turns.
    for (uint32_t turns = 0; turns < 4000 && fetch->GetState() == WebTextFetch::kFetching; ++turns)
    {
        fetch->Update();
        if (peer < 0 && poll(&waiting, 1, 1) > 0)
        {
            // Non-blocking, because the drain loop below ends when recv finds nothing more; a
            // blocking socket would hang there.
            peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer < 0)
                dovfuzz::Fail("accepting the client", __FILE__, __LINE__);
        }
        if (peer < 0)
            continue;
        char request[4096];
        while (recv(peer, request, sizeof request, 0) > 0)
        {
        }
        if (sent < answer.size())
        {
            const size_t n = answer.size() - sent < perSend ? answer.size() - sent : perSend;
            // MSG_NOSIGNAL keeps a client that has already closed from killing the process with
            // SIGPIPE. A short send advances by what was taken, and a failed one is tried again
            // next turn.
            const ssize_t out = send(peer, answer.data() + sent, n, MSG_NOSIGNAL);
            if (out > 0)
                sent += size_t(out);
        }
        else if (cut)
            shutdown(peer, SHUT_WR);
    }
    // An answer that never ends is given up on.
    if (fetch->GetState() == WebTextFetch::kFetching)
        fetch->Cancel();
    // Strictly less, which leaves room for the terminating zero.
    DOV_FUZZ_CHECK(fetch->GetLength() < WebTextFetch::kTextCapacity);
    // The text's length must match its terminator, unless the answer itself holds a zero byte: for
    // a body of "ab", a zero and "cd", strnlen stops at 2 while 5 bytes arrived.
    if (fetch->GetState() == WebTextFetch::kDone)
        DOV_FUZZ_CHECK(strnlen(fetch->GetText(), WebTextFetch::kTextCapacity) == fetch->GetLength() ||
                       std::memchr(answer.data(), 0, answer.size()) != nullptr);
    fetch->Release();
    // The peer is still -1 if the client never connected. The listener stays open for the next
    // run.
    if (peer >= 0)
        close(peer);
}

std::vector<std::string> Seeds()
{
    auto seed = [](uint8_t perSend, bool cut, const std::string& answer)
    {
        std::string s;
        dovfuzz::PutU8(s, perSend);
        dovfuzz::PutU8(s, cut ? 1 : 0);
        return s + answer;
    };
    // The answers end in different ways: by stated length, by a last chunk, and by the connection
    // closing. An error status and a redirect without a target follow.
    return {seed(31, false, "HTTP/1.1 200 OK\r\nContent-Length: 25\r\n\r\nWelcome to the open road."),
            seed(5, true, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nopen\r\n5\r\n road\r\n0\r\n\r\n"),
            seed(31, true, "HTTP/1.0 200 OK\r\n\r\n" + std::string(9000, 'n')),
            seed(2, false, "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing"),
            seed(31, true, "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n")};
}
} // namespace

DOV_FUZZ_HARNESS(web_text_fetch, Run, Seeds)
