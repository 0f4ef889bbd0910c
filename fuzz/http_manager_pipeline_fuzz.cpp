// Pipelined answers as the request manager reads them over a real loopback connection, from their
// first byte: the input picks how many GETs and HEADs leave together on one connection, the
// receive size and how the bytes arrive (in pieces, ended by a close or a reset); the rest is what
// the server sends back for all of them. Whatever arrives, every transaction ends (answered,
// failed or timed out), none hands over more than its buffer or more than was sent, and freeing
// each in turn lets the next be read.
#include "fuzz/fuzz_harness.h"
#include "fuzz/loopback_peer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/proto/http_manager.h"
#include "netsdk/proto/proto_http.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kMaxAnswers = 16384;
constexpr int32_t kMaxRequests = 4;

void Run(const uint8_t* data, size_t size)
{
    static SocketLayerScope sockets;
    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const int32_t count = 1 + int32_t(flags & 3);
    const int32_t capacity = 2 + int32_t(in.U8()) * 8;
    const size_t piece = size_t(in.U8());
    std::string answers = in.Rest();
    if (answers.size() > kMaxAnswers)
        answers.resize(kMaxAnswers);

    dovfuzz::LoopbackPeer peer;
    HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
    if (manager == nullptr)
        return;
    // Nothing waits past its time-out; redirects would need a second server.
    HttpManagerControl(manager, 0, ProtoHttpSelector("time"), 2000, 0, nullptr);
    HttpManagerControl(manager, 0, ProtoHttpSelector("rmax"), 0, 0, nullptr);
    int32_t handles[kMaxRequests] = {};
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/p";
    for (int32_t i = 0; i < count; ++i)
    {
        handles[i] = HttpManagerAlloc(manager);
        DOV_FUZZ_CHECK(handles[i] > 0);
        HttpManagerGet(manager, handles[i], (url + std::to_string(i)).c_str(), (flags >> (2 + i)) & 1);
    }
    if (peer.Accept([&] { HttpManagerUpdate(manager); }))
    {
        for (int i = 0; i < 50 && peer.Drain().empty(); ++i)
            HttpManagerUpdate(manager);
        peer.Send(answers, piece);
        peer.End((flags & 0x40) != 0);
    }

    std::vector<char> buffer(static_cast<size_t>(capacity));
    size_t received = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t result = PROTOHTTP_RECVWAIT;
        while (std::chrono::steady_clock::now() < end)
        {
            HttpManagerUpdate(manager);
            result = HttpManagerRecvAll(manager, handles[i], buffer.data(), capacity);
            // 0 is also what a transaction that has not started reads.
            const int32_t done = HttpManagerStatus(manager, handles[i], ProtoHttpSelector("done"), nullptr, 0);
            if (result != PROTOHTTP_RECVWAIT && (result != 0 || done != 0))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        DOV_FUZZ_CHECK(result != PROTOHTTP_RECVWAIT);
        DOV_FUZZ_CHECK(result < capacity);
        if (result > 0)
            received += size_t(result);
        HttpManagerFree(manager, handles[i]);
    }
    DOV_FUZZ_CHECK(received <= answers.size());
    HttpManagerDestroy(manager);
}

std::string Seed(uint8_t flags, uint8_t capacity, uint8_t piece, const std::string& answers)
{
    std::string seed;
    dovfuzz::PutU8(seed, flags);
    dovfuzz::PutU8(seed, capacity);
    dovfuzz::PutU8(seed, piece);
    return seed + answers;
}

std::vector<std::string> Seeds()
{
    const std::string one = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\ntwo\r\n0\r\n\r\n";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n";
    return {
        Seed(1, 4, 0, one + chunked),
        Seed(3, 2, 5, one + chunked + one + chunked),
        Seed(2 | 0x08, 8, 0, one + head + one),
        Seed(0x41, 4, 0, one + "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\ncut"),
        Seed(1, 4, 1, one + "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(http_manager_pipeline, Run, Seeds)
