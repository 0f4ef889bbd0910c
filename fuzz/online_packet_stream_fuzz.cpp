// A server's byte stream as the client's connection reads it, a few bytes at a time: packet
// headers of every size, payloads split anywhere, packets above the largest size. Every packet
// the connection hands on lies inside the memory it was read into, and each is then taken as
// the answer to a waiting request and decoded into the request's classes, with and without a
// response object of the caller's: whatever the bytes, the request's callback runs once, with the
// header's result or the decoder's, and everything made is freed again.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/packet_header.h"
#include "online/client/core/rpc_job.h"
#include "online/client/core/server_connection.h"
#include "online/client/tdf/heat2_classes_test_support.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/raw_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;

constexpr uint32_t kReceiveBuffer = 64;
constexpr uint32_t kLargestPacket = 512;

struct Stream
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    size_t chunk;
    size_t givenThisStep = 0;
};

int32_t ReadStream(void* context, char* buffer, int32_t length)
{
    Stream& stream = *static_cast<Stream*>(context);
    if (stream.at >= stream.size)
        return -1; // the server closed the stream
    size_t n = std::min({size_t(length), stream.chunk - std::min(stream.chunk, stream.givenThisStep),
                         stream.size - stream.at});
    std::memcpy(buffer, stream.data + stream.at, n);
    stream.at += n;
    stream.givenThisStep += n;
    return int32_t(n);
}

struct Answers
{
    uint32_t calls = 0;
    uint32_t error = 0;
    void take(Testing::Small*, Testing::Lists*, uint32_t result, uint32_t)
    {
        ++calls;
        error = result;
    }
};

struct Reader
{
    ServerConnection* connection = nullptr;
    bool withCallerResponse = false;
    uint32_t packets = 0;
    std::vector<uint32_t> errors;

    void failed(uint32_t error) { errors.push_back(error); }
    void packet(const uint8_t* headerBytes, const uint8_t* payload)
    {
        ++packets;
        const PacketHeader header(const_cast<uint8_t*>(headerBytes));
        const uint32_t length = header.getPayloadLength();
        DOV_FUZZ_CHECK(length <= kLargestPacket);
        DOV_FUZZ_CHECK(payload == headerBytes + header.getFullHeaderSize());
        // The payload in memory of exactly its size, so that a read past it is reported.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[length > 0 ? length : 1]);
        std::memcpy(copy.get(), payload, length);
        RawBuffer buffer(copy.get(), length);
        buffer.put(length);

        Answers answers;
        using Job = TypedRpcJob<Testing::Small, Testing::Lists>;
        Testing::Small callerResponse(1);
        Job* job = newInDefaultGroup<Job>(header.getComponentId(), header.getCommandId(),
                                          Job::Callback::bind<&Answers::take>(&answers),
                                          withCallerResponse ? &callerResponse : nullptr, nullptr);
        const uint32_t error = header.getErrorCode();
        job->handleReply(error, connection->getDecoder(), buffer);
        deleteInDefaultGroup(static_cast<FenraJob*>(job));
        DOV_FUZZ_CHECK(answers.calls == 1);
        DOV_FUZZ_CHECK(answers.error == error || (error == 0 && answers.error == ERR_SYSTEM));
        // Whatever the caller's object took from the packet is its own now.
        RawBuffer text(0u);
        Heat2Encoder encoder;
        encoder.setBuffer(&text);
        DOV_FUZZ_CHECK(encoder.visit(callerResponse, callerResponse));
        std::memset(copy.get(), 0xBE, length);
    }
};

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    if (size < 1)
        return;
    const int32_t live = allocator.Live();
    {
        Stream stream{data + 1, size - 1, 0, size_t(data[0] & 15) + 1};
        Reader reader;
        reader.withCallerResponse = (data[0] & 16) != 0;
        ServerConnection::Parameters parameters;
        parameters.receiveBufferSize = kReceiveBuffer;
        parameters.maxPacketSize = kLargestPacket;
        parameters.sendBufferSize = 64;
        parameters.onError = Functor<uint32_t>::bind<&Reader::failed>(&reader);
        parameters.onPacket = Functor<const uint8_t*, const uint8_t*>::bind<&Reader::packet>(&reader);
        parameters.encoder = newInDefaultGroup<Heat2Encoder>();
        parameters.decoder = newInDefaultGroup<Heat2Decoder>((data[0] & 32) != 0);
        ServerConnection connection(parameters);
        reader.connection = &connection;
        connection.setReadSource(&ReadStream, &stream);
        connection.setState(ServerConnection::kConnected);
        // Each step reads what one chunk gives; an oversized packet leaves the connection
        // to its owner, which closes it.
        for (size_t step = 0; step <= size && connection.getState() == ServerConnection::kConnected; ++step)
        {
            stream.givenThisStep = 0;
            connection.receivePacket();
            if (!reader.errors.empty() && reader.errors.back() == SDK_ERR_DISCONNECT_OVERFLOW)
                connection.disconnect();
        }
        for (uint32_t error : reader.errors)
            DOV_FUZZ_CHECK(error == SDK_ERR_SERVER_DISCONNECT || error == SDK_ERR_DISCONNECT_OVERFLOW);
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> Seeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    auto packet = [](uint16_t component, uint32_t type, uint16_t error, uint32_t flags, uint32_t extra,
                     const std::vector<uint8_t>& payload)
    {
        uint8_t header[PacketHeader::kLargestSize];
        const uint32_t size = PacketHeader::write(header, uint32_t(payload.size()), component, 1, error, type,
                                                  0, flags, 5, extra);
        std::string out(reinterpret_cast<char*>(header), size);
        out.append(payload.begin(), payload.end());
        return out;
    };
    Testing::Small small(1);
    small.setName("racer");
    small.getInner().setValue(300);
    RawBuffer encoded(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&encoded);
    encoder.visit(small, small);
    const std::vector<uint8_t> body(encoded.data(), encoded.tail());
    seeds.push_back("\x03" + packet(9, kPacketReply, 0, 0, 0, body));
    seeds.push_back("\x13" + packet(9, kPacketReply, 0, PacketHeader::kFlagLongLength, 7, body) +
                    packet(9, kPacketErrorReply, 0x4005, 0, 0, {}));
    seeds.push_back("\x2f" + packet(4, kPacketErrorReply, 0x0002, 0, 0, std::vector<uint8_t>(200, 0x41)));
    seeds.push_back("\x01" + packet(9, kPacketReply, 0, 0, 0, std::vector<uint8_t>(513, 0)));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(online_packet_stream, Run, Seeds)
