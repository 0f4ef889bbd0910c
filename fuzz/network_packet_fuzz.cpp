// A game packet from a peer, read into the game's five channels from its first byte: the first
// input byte picks the sender and whether the packet came reliably, the rest is the packet.
// Whatever arrives, a packet is taken whole or leaves every list as it was, and every message
// taken names its sender.
#include "fuzz/fuzz_harness.h"
#include "gamelogic/game_logic_messages.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"
#include "player/system/system_messages.h"
#include "racecar/race_car_messages.h"
#include "traffic/traffic_net_messages.h"
#include "vehicle/damage_bar_message.h"
#include "vehicle/vehicle_world_module.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
struct GameChannels
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    GameChannels()
    {
        input->Construct();
        SystemNetwork::Register(*input);
        GameMessageRegistry::Register(*input);
        RaceCarMessageRegistry::Register(*input);
        TrafficNetwork::Register(*input);
        input->PostCreateChannel("Physics", uint8_t(VehicleWorldModule::kPhysicsEntityType),
                                 VehicleWorldModule::kPhysicsChannelMessages,
                                 VehicleWorldModule::kPhysicsChannelIncoming, VehicleWorldModule::kPhysicsChannelBytes);
        input->PostRegisterMessageType("OnPlayerSetDamageBarMessage", CreateDamageBarMessage,
                                       uint8_t(VehicleWorldModule::kPhysicsEntityType), 0);
        channels.ApplyCommands(input->channelCommands);
    }
};

struct ListState
{
    int32_t count[6] = {};
    int32_t used[6] = {};
    bool operator==(const ListState&) const = default;
};

ListState Snapshot(const NetworkMessageChannels& channels)
{
    ListState s;
    for (uint32_t c = 0; c < 6; ++c)
        if (const RecordList* list = channels.GetIncomingMessages(c))
        {
            s.count[c] = list->count;
            s.used[c] = list->used;
        }
    return s;
}

void Run(const uint8_t* data, size_t size)
{
    static GameChannels* game = new GameChannels();
    NetworkMessageChannels& channels = game->channels;
    channels.ClearIncoming();
    dovfuzz::Input input(data, size);
    const uint8_t head = input.U8();
    const uint32_t sender = head & 7;
    const bool reliable = (head & 8) != 0;
    const std::string packet = input.Rest();
    // The packet sits in a buffer of exactly its size: any byte read past it is reported.
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    // Read twice in one frame: the second time meets the first one's messages (reuse, full lists).
    for (int32_t round = 0; round < 2; ++round)
    {
        const ListState before = Snapshot(channels);
        BitStream in;
        in.InitForRead(bytes.data(), int32_t(bytes.size()));
        const NetworkMessageChannels::PacketOutcome outcome = channels.ReadPacket(in, sender, reliable);
        DOV_FUZZ_CHECK(in.readPosition <= in.writePosition);
        DOV_FUZZ_CHECK(outcome == NetworkMessageChannels::kPacketRead || outcome == NetworkMessageChannels::kPacketRetry ||
                       outcome == NetworkMessageChannels::kPacketDropped);
        if (outcome != NetworkMessageChannels::kPacketRead)
        {
            DOV_FUZZ_CHECK(Snapshot(channels) == before);
            continue;
        }
        for (uint32_t c = 0; c < 6; ++c)
        {
            const RecordList* list = channels.GetIncomingMessages(c);
            if (list == nullptr)
                continue;
            DOV_FUZZ_CHECK(list->count <= list->capacity && list->used <= list->byteCapacity);
            for (int32_t i = 0; i < list->count; ++i)
            {
                const auto* m = static_cast<const NetworkMessage*>(list->entries[i].data);
                DOV_FUZZ_CHECK(m->GetChannel() == c && m->GetType() < channels.GetMessageTypeCount(c));
                DOV_FUZZ_CHECK(m->peerSlot == sender && (m->flags & NetworkMessage::kTargetSet) != 0);
                DOV_FUZZ_CHECK(m->IsValid());
            }
        }
    }
}

std::vector<std::string> Seeds()
{
    GameChannels game;
    std::vector<std::string> seeds;
    // A physics message, then the same packet with a system message after it.
    uint64_t words[8] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    OnPlayerSetDamageBarMessage damage;
    game.channels.WriteMessage(out, damage, true);
    NetworkMessageChannels::EndPacket(out);
    std::string one(1, char(0x02));
    one.append(reinterpret_cast<const char*>(words), size_t(out.writePosition + 7) / 8);
    seeds.push_back(one);
    seeds.push_back(std::string(1, char(0x0B)) + one.substr(1));
    seeds.push_back(std::string("\x01\xff\xff\xff\xff", 5));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(network_packet, Run, Seeds)
