// Game packets from a peer's link: the timing block and kind byte are read without going past the
// packet, the queue hands back whole entries, and stream chunks land inside their slot.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/net_game_link.h"

#include <cstring>
#include <string>

namespace
{
struct LinkWorld
{
    CommRef* comm = nullptr;
    NetGameLinkRef* link = nullptr;
    NetGameLinkStream* stream = nullptr;
    int32_t messages = 0;
    LinkWorld()
    {
        // An endpoint that never goes online: the link only reads what it is handed.
        comm = CommUDPConstruct(253, 8, 8);
        link = NetGameLinkCreate(comm, 1, 0);
        stream = NetGameLinkCreateStream(link, 3, 0x53545231, 600, 600, 64);
    }
};

LinkWorld* g_world = nullptr;

void StreamMessage(NetGameLinkStream* stream, int32_t subchannel, int32_t, const char* data, int32_t length)
{
    DOV_FUZZ_CHECK(subchannel >= 0 && subchannel <= stream->subchannels);
    DOV_FUZZ_CHECK(length >= 0 && length <= stream->largest && (data != nullptr || length == 0));
    ++g_world->messages;
}

// Input: packets of a one-byte length (the payload, block and kind byte as they arrived), each
// followed by a one-byte tick step; stream chunks are read by the update.
void Run(const uint8_t* data, size_t size)
{
    static LinkWorld world;
    g_world = &world;
    if (world.link == nullptr || world.stream == nullptr)
        return;
    world.stream->Recv = StreamMessage;
    dovfuzz::Input input(data, size);
    uint32_t arrival = 1000;
    for (int32_t packets = 0; !input.Empty() && packets < 12; ++packets)
    {
        size_t taken = 0;
        const uint8_t* bytes = input.Take(input.U8(), &taken);
        arrival += input.U8() * 16u;
        NetGameLinkTakePacket(world.link, bytes, int32_t(taken), arrival);
        NetGameLinkStat stat{};
        DOV_FUZZ_CHECK(NetGameLinkStatus(world.link, NetSelector("stat"), 0, &stat, sizeof stat) == 0);
        DOV_FUZZ_CHECK(stat.historyIndex < uint32_t(kNetGameHistoryBuckets));
        NetGameLinkUpdate(world.link);
    }
    NetGamePacket buffer[4];
    int32_t copied = 0;
    while ((copied = NetGameLinkRecv(world.link, buffer, int32_t(sizeof buffer), -1)) > 0)
    {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(buffer);
        for (int32_t read = 0; read < copied;)
        {
            const NetGamePacket* packet = reinterpret_cast<const NetGamePacket*>(at + read);
            DOV_FUZZ_CHECK(int32_t(packet->size) == NetGameQueueStride(packet->length));
            DOV_FUZZ_CHECK((packet->kind & kNetGameKindTiming) == 0 && packet->kind != kNetGameKindSync &&
                           packet->kind != kNetGameKindDisconnect);
            read += int32_t(packet->size);
            DOV_FUZZ_CHECK(read <= copied);
        }
    }
    DOV_FUZZ_CHECK(NetGameLinkQueue(world.link, nullptr) == 0);
}

std::string Packet(const std::string& bytes, uint8_t step)
{
    return std::string(1, char(bytes.size())) + bytes + std::string(1, char(step));
}

std::vector<std::string> Seeds()
{
    const std::string block("\x00\x00\x03\xa0\x00\x00\x1b\x58\x00\x1e\x05\x0c", 12);
    const std::string chunk("STR1\x00\x00\x00\x07\x01\x00\x00\x05hello\x0c", 18);
    const std::string half("STR1\x00\x00\x00\x08\x02\x00\x00\x06" "abc\x0c", 16);
    return {
        Packet("A" + block + "\x41", 2) + Packet("B" + block + "\x41", 7),
        Packet(chunk, 0) + Packet(half, 1) + Packet(half, 1),
        Packet("\x02", 0) + Packet(std::string("\x00", 1), 0) + Packet("s\x06", 3),
        Packet("\xff\x0c\x0c\x40", 1),
    };
}
} // namespace

DOV_FUZZ_HARNESS(net_game_link, Run, Seeds)
