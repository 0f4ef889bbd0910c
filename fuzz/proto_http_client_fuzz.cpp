// The HTTP client reading a server's answer over a real loopback connection, from its first byte:
// the input picks the request (GET or HEAD, the status-line check on or off, the receive size)
// and how the answer arrives (in pieces of some size, ended by a close or a reset); the rest is
// the answer. Whatever arrives, the client hands over no more than was sent and no more than the
// buffer holds, the request ends, and the header it reports lies inside what arrived.
#include "fuzz/fuzz_harness.h"
#include "fuzz/loopback_peer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/proto/proto_http.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kMaxAnswer = 16384;

void Run(const uint8_t* data, size_t size)
{
    static SocketLayerScope sockets;
    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const int32_t capacity = 1 + int32_t(in.U8()) * 16;
    const size_t piece = size_t(in.U8());
    std::string answer = in.Rest();
    if (answer.size() > kMaxAnswer)
        answer.resize(kMaxAnswer);

    dovfuzz::LoopbackPeer peer;
    ProtoHttpRefT* client = ProtoHttpCreate(4096);
    if (client == nullptr)
        return;
    if (flags & 1)
        ProtoHttpControl(client, ProtoHttpSelector("hver"), 0, 0, nullptr);
    // One answer, one connection: a redirect fails the request, and nothing waits longer than
    // the time-out.
    ProtoHttpControl(client, ProtoHttpSelector("rmax"), 0, 0, nullptr);
    ProtoHttpControl(client, ProtoHttpSelector("time"), 3000, 0, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/answer";
    const bool head = (flags & 2) != 0;
    if (ProtoHttpGet(client, url.c_str(), head ? 1 : 0) != 0 || !peer.Accept([&] { ProtoHttpUpdate(client); }))
    {
        ProtoHttpDestroy(client);
        return;
    }
    for (int i = 0; i < 50 && peer.Drain().empty(); ++i)
        ProtoHttpUpdate(client);
    peer.Send(answer, piece);
    peer.End((flags & 4) != 0);

    std::vector<char> buffer(size_t(capacity) + 1);
    size_t received = 0;
    int32_t result = PROTOHTTP_RECVWAIT;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        ProtoHttpUpdate(client);
        result = ProtoHttpRecv(client, buffer.data(), 1, capacity);
        if (result > 0)
        {
            DOV_FUZZ_CHECK(result <= capacity);
            received += size_t(result);
            continue;
        }
        if (result != PROTOHTTP_RECVWAIT && result != PROTOHTTP_RECVHEAD && result != 0)
            break;
        // A HEAD's answer, or an empty body, reads so once the request is done.
        if ((result == 0 || result == PROTOHTTP_RECVHEAD) &&
            ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0) != 0)
            break;
        if (round > 200)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    DOV_FUZZ_CHECK(received <= answer.size());
    DOV_FUZZ_CHECK(result != PROTOHTTP_RECVWAIT);
    const int32_t done = ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0);
    DOV_FUZZ_CHECK(done == 1 || done == -1);
    if (done == 1)
    {
        const int32_t headerLength = ProtoHttpStatus(client, ProtoHttpSelector("head"), nullptr, 0);
        DOV_FUZZ_CHECK(headerLength >= 4 && size_t(headerLength) + received <= answer.size());
        const int32_t bodyLength = ProtoHttpStatus(client, ProtoHttpSelector("body"), nullptr, 0);
        DOV_FUZZ_CHECK(head || bodyLength < 0 || size_t(bodyLength) == received);
        char text[1024];
        std::memset(text, 'x', sizeof text);
        ProtoHttpStatus(client, ProtoHttpSelector("htxt"), text, sizeof text);
        DOV_FUZZ_CHECK(std::memchr(text, 0, sizeof text) != nullptr);
        ProtoHttpStatus(client, ProtoHttpSelector("date"), nullptr, 0);
    }
    ProtoHttpDestroy(client);
}

std::string Seed(uint8_t flags, uint8_t capacity, uint8_t piece, const std::string& answer)
{
    std::string seed;
    dovfuzz::PutU8(seed, flags);
    dovfuzz::PutU8(seed, capacity);
    dovfuzz::PutU8(seed, piece);
    return seed + answer;
}

std::vector<std::string> Seeds()
{
    return {
        Seed(0, 8, 0, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\nhello"),
        Seed(0, 2, 7, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
        Seed(4, 1, 3, "HTTP/1.0 200 OK\r\n\r\nread to the close"),
        Seed(1, 4, 0, "NOT HTTP\r\nContent-Length: 2\r\n\r\nok"),
        Seed(1, 4, 0, "x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok"),
        Seed(2, 4, 0, "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n"),
        Seed(0, 4, 1, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz"),
        Seed(0, 4, 0, "HTTP/1.1 302 Found\r\nLocation: /answer\r\nContent-Length: 0\r\n\r\n"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(proto_http_client, Run, Seeds)
