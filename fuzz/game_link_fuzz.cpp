// Datagrams from a peer's game link: each one is taken only when its length matches what
// arrived, and the packets taken reach the race cars' channels whole or not at all.
#include "fuzz/fuzz_harness.h"
#include "network/game_player_slots.h"
#include "network/network_module.h"
#include "racecar/race_car_messages.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Hands out the datagrams it was given, parsed as the UDP link parses them.
struct DatagramLink final : GameLink
{
    std::deque<std::string> datagrams;
    int32_t Receive(GameLinkPacket& packet) override
    {
        while (!datagrams.empty())
        {
            const std::string d = datagrams.front();
            datagrams.pop_front();
            const bool taken =
                GameLinkDatagram::Read(reinterpret_cast<const uint8_t*>(d.data()), d.size(), packet);
            DOV_FUZZ_CHECK(taken == (d.size() >= 3 && d.size() <= GameLinkDatagram::kMaxBytes &&
                                     (uint8_t(d[0]) | (uint32_t(uint8_t(d[1])) << 8)) == d.size() - 3));
            if (!taken)
                continue;
            DOV_FUZZ_CHECK(packet.length == d.size() - 3 && packet.length <= GameLinkPacket::kDataBytes);
            DOV_FUZZ_CHECK(std::memcmp(packet.data, d.data() + 3, packet.length) == 0);
            return 1;
        }
        return 0;
    }
    int32_t Send(const GameLinkPacket&) override { return 1; }
};

struct Receiver
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<GamePlayerSlots> slots = std::make_unique<GamePlayerSlots>();
    NetworkMessageChannels channels{6};
    DatagramLink link;
    GamePlayer peer;
    Receiver()
    {
        input->Construct();
        RaceCarMessageRegistry::Register(*input);
        channels.ApplyCommands(input->channelCommands);
        peer.id = 77;
        peer.link = &link;
        slots->AddPlayer(&peer);
        slots->answers[0] = GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, 2, 0};
        slots->LateUpdate(input->outgoingMessages.list, channels);
    }
};

void Run(const uint8_t* data, size_t size)
{
    Receiver r;
    dovfuzz::Input input(data, size);
    while (!input.Empty())
    {
        const size_t length = input.U16() % (GameLinkDatagram::kMaxBytes + 8);
        std::string d;
        for (size_t i = 0; i < length && !input.Empty(); ++i)
            d.push_back(char(input.U8()));
        r.link.datagrams.push_back(d);
    }
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        r.channels.ClearIncoming();
        r.slots->EarlyUpdate(r.channels);
        const RecordList* list = r.channels.GetIncomingMessages(3);
        DOV_FUZZ_CHECK(list != nullptr && list->count <= list->capacity && list->used <= list->byteCapacity);
        for (int32_t i = 0; i < list->count; ++i)
        {
            const auto* m = static_cast<const NetworkMessage*>(list->entries[i].data);
            DOV_FUZZ_CHECK(m->IsValid() && m->peerSlot == 2u);
        }
    }
}

std::vector<std::string> Seeds()
{
    // One race-car wreck message in a reliable packet, framed as a datagram.
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    RaceCarMessageRegistry::Register(*input);
    NetworkMessageChannels channels{6};
    channels.ApplyCommands(input->channelCommands);
    SetRaceCarWreckedMessage wreck;
    wreck.wreckState = 3;
    uint64_t words[8] = {};
    BitStream s;
    s.InitForWrite(words, sizeof words);
    channels.WriteMessage(s, wreck, true);
    NetworkMessageChannels::EndPacket(s);
    const uint16_t bytes = uint16_t((s.writePosition + 7) / 8);
    std::string packet(reinterpret_cast<const char*>(words), bytes);
    const auto frame = [](const std::string& datagram)
    {
        const uint16_t n = uint16_t(datagram.size());
        return std::string{char(n & 0xFF), char(n >> 8)} + datagram;
    };
    const std::string datagram = std::string{char(bytes & 0xFF), char(bytes >> 8), char(6)} + packet;
    return {frame(datagram), frame(datagram) + frame(datagram.substr(0, 4)), frame(std::string(3, '\0'))};
}
} // namespace

DOV_FUZZ_HARNESS(game_link, Run, Seeds)
