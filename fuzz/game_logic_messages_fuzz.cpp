// Packets of game-logic messages from a peer: the input's first byte is the sender's slot, the
// rest the packet. A packet is taken whole or not at all; every message taken is valid and its
// counts lie within what its payload holds.
#include "fuzz/fuzz_harness.h"
#include "gamelogic/game_logic_messages.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"

#include <memory>

namespace
{
// Ties a set of message channels to the registered game-logic message types. Run keeps one to read
// packets and Seeds builds another to write them; both go through the same constructor, so the
// writer and the reader agree on the types.
struct Receiver
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    // The order matters: the input is constructed before the registry is given it, and
    // ApplyCommands comes last because it works from the command list as it stands at that moment.
    Receiver()
    {
        input->Construct();
        GameMessageRegistry::Register(*input);
        channels.ApplyCommands(input->channelCommands);
    }
};

// Casts by the reported type, so it relies on GetType naming the real class of the message. The
// world-effects count must stay strictly below its limit, while the other limits are inclusive.
// Types without a case pass unchecked here and get only the general checks in Run.
void CheckCounts(const NetworkMessage& message)
{
    switch (message.GetType())
    {
    case GameLogicNetwork::kChallengeUpdate:
    {
        const auto& m = static_cast<const ChallengeUpdateMessage&>(message);
        DOV_FUZZ_CHECK(m.count <= ChallengeUpdateMessage::kMaxFlags && m.value >= -1 && m.value <= 128);
        break;
    }
    case GameLogicNetwork::kSetChallengePart:
        DOV_FUZZ_CHECK(static_cast<const SetChallengePartMessage&>(message).count <= SetChallengePartMessage::kMaxPairs);
        break;
    case GameLogicNetwork::kStartChallenge:
        DOV_FUZZ_CHECK(static_cast<const StartChallengeMessage&>(message).count <= StartChallengeMessage::kMaxEntities);
        break;
    case GameLogicNetwork::kStartMidChallenge:
    {
        const auto& m = static_cast<const StartMidChallengeMessage&>(message);
        DOV_FUZZ_CHECK(m.count <= StartMidChallengeMessage::kMaxEntities && m.n <= StartMidChallengeMessage::kMaxFlags);
        break;
    }
    case GameLogicNetwork::kWorldEffectsResync:
        DOV_FUZZ_CHECK(static_cast<const WorldEffectsResyncMessage&>(message).count < WorldEffectsResyncMessage::kMaxEntries);
        break;
    case GameLogicNetwork::kPlayerHitWeapon:
        DOV_FUZZ_CHECK(static_cast<const PlayerHitWeaponMessage&>(message).kind <= PlayerHitWeaponMessage::kMaxKind);
        break;
    default:
        break;
    }
}

void Run(const uint8_t* data, size_t size)
{
    // Static, so registration happens once and not for each input. The channels therefore outlive
    // a run, which is why ClearIncoming must come before the read: messages left by an earlier
    // input would break the check that a refused packet leaves the list empty.
    static Receiver receiver;
    dovfuzz::Input input(data, size);
    // Folds any byte into slots 0 to 7, so a byte of 10 means slot 2.
    const uint32_t sender = input.U8() % 8;
    const std::string packet = input.Rest();
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    receiver.channels.ClearIncoming();
    BitStream stream;
    stream.InitForRead(bytes.data(), int32_t(bytes.size()));
    const bool taken = receiver.channels.ReadPacket(stream, sender) == NetworkMessageChannels::kPacketRead;
    // Both positions count bits. A read may end exactly at the end of the packet but not beyond
    // it, even when the packet is refused.
    DOV_FUZZ_CHECK(stream.readPosition <= stream.writePosition);
    const RecordList* list = receiver.channels.GetIncomingMessages(GameLogicNetwork::kEntityTypeId);
    DOV_FUZZ_CHECK(list != nullptr);
    DOV_FUZZ_CHECK(taken || list->count == 0);
    DOV_FUZZ_CHECK(list->count <= list->capacity && list->used <= list->byteCapacity);
    for (int32_t i = 0; i < list->count; ++i)
    {
        const auto* message = static_cast<const NetworkMessage*>(list->entries[i].data);
        DOV_FUZZ_CHECK(message->IsValid());
        // The slot must be the one passed to ReadPacket, so nothing in the packet can pass a
        // message off as another peer's.
        DOV_FUZZ_CHECK(message->peerSlot == sender && (message->flags & NetworkMessage::kTargetSet) != 0);
        DOV_FUZZ_CHECK(message->GetChannel() == GameLogicNetwork::kEntityTypeId);
        // Checked before CheckCounts, whose default case would let an unknown type through.
        DOV_FUZZ_CHECK(message->GetType() < GameLogicNetwork::kMessageTypeCount);
        CheckCounts(*message);
    }
}

std::vector<std::string> Seeds()
{
    Receiver sender;
    std::vector<std::string> seeds;
    // Writes its arguments into one packet in the order given and stores it behind a slot byte of
    // 2, the layout Run takes apart.
    auto packet = [&](auto&&... messages)
    {
        uint64_t words[128] = {};
        BitStream s;
        s.InitForWrite(words, sizeof(words));
        // True for the opening message only. The braced list below is evaluated left to right, so
        // the flag is cleared after the first write and before the second.
        bool first = true;
        (void)std::initializer_list<int>{(sender.channels.WriteMessage(s, messages, first), first = false, 0)...};
        NetworkMessageChannels::EndPacket(s);
        std::string seed(1, '\x02');
        // The write position is in bits and is rounded up to whole bytes: 13 bits give (13 + 7) /
        // 8 = 2 bytes.
        seed.append(reinterpret_cast<const char*>(words), size_t((s.writePosition + 7) / 8));
        seeds.push_back(seed);
    };
    ChallengeUpdateMessage update;
    update.count = 32;
    update.times[0] = GameLogicNetwork::kNoTime;
    SetChallengePartMessage part;
    part.count = 8;
    StartMidChallengeMessage mid;
    mid.n = 64;
    mid.count = 8;
    WorldEffectsResyncMessage effects;
    effects.count = 31;
    SpawnNetworkCarMessage spawn;
    spawn.payload.position[0] = 1.0f;
    spawn.payload.vehicleId = 5;
    RaceCarControlsUpdateMessage controls;
    AddWeaponMessage weapon;
    HelicopterUpdateMessage helicopter;
    RoadChangedMessage road;
    road.road = 3;
    // The packets hold two, one, three and five messages, so the seeds cover a message that opens
    // a packet as well as ones that follow another.
    packet(update, part);
    packet(mid);
    packet(effects, spawn, controls);
    packet(weapon, helicopter, road, HasCrashedMessage(), TrafficRestartMessage());
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(game_logic_messages, Run, Seeds)
