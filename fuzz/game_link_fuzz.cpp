// Packets from a peer's game link: whatever arrives, the packets the slots read reach the race
// cars' channels whole or not at all, and nothing is read past a packet.
#include "fuzz/fuzz_harness.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/net_game_link.h"
#include "network/game_player_slots.h"
#include "network/network_module.h"
#include "racecar/race_car_messages.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Each length-framed input is one packet as a peer's comm endpoint delivers it (payload, then
// the kind byte); the game link the slots read from takes it in as it would from the wire.
constexpr int32_t kWidth = 1013;
struct Receiver
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<GamePlayerSlots> slots = std::make_unique<GamePlayerSlots>();
    NetworkMessageChannels channels{6};
    // An endpoint that never goes online: the link only reads what it is handed.
    CommRef* comm = CommUDPConstruct(kWidth, 8, 8);
    NetGameLinkRef* link = NetGameLinkCreate(comm, 1, 0);
    GamePlayer peer;
    Receiver()
    {
        input->Construct();
        RaceCarMessageRegistry::Register(*input);
        channels.ApplyCommands(input->channelCommands);
        peer.id = 77;
        peer.link = link;
        slots->AddPlayer(&peer);
        slots->answers[0] = GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, 2, 0};
        slots->LateUpdate(input->outgoingMessages.list, channels);
    }
    ~Receiver() { NetGameLinkDestroy(link); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
};

void Run(const uint8_t* data, size_t size)
{
    Receiver r;
    if (r.link == nullptr)
        return;
    dovfuzz::Input input(data, size);
    uint32_t arrival = 1000;
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        for (int32_t packets = 0; packets < 3 && !input.Empty(); ++packets)
        {
            size_t taken = 0;
            const uint8_t* bytes = input.Take(input.U16() % (kWidth + 8), &taken);
            NetGameLinkTakePacket(r.link, bytes, int32_t(taken), arrival += 16);
        }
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
    // As the wire gives it: the payload, then the kind byte (6, reliable).
    const std::string arrived = packet + char(6);
    const auto frame = [](const std::string& bytes)
    {
        const uint16_t n = uint16_t(bytes.size());
        return std::string{char(n & 0xFF), char(n >> 8)} + bytes;
    };
    return {frame(arrived), frame(arrived) + frame(arrived.substr(0, 2) + char(7)), frame(std::string(3, '\0'))};
}
} // namespace

DOV_FUZZ_HARNESS(game_link, Run, Seeds)
