// Packets of race-car messages from a peer: the input's first byte is the sender's slot, the rest
// the packet. A packet is taken whole or not at all, and what is taken is valid.
#include "fuzz/fuzz_harness.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"
#include "racecar/race_car_messages.h"

#include <cmath>
#include <memory>

namespace
{
// Receiver is a channel set that knows the race-car messages, used by Run to read and by Seeds to
// write. Run reads one packet and then inspects the lists of channels 2 and 3 without handing the
// messages to any game code. The receiver is kept between inputs, so its lists are cleared before
// each read.
struct Receiver
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    Receiver()
    {
        input->Construct();
        RaceCarMessageRegistry::Register(*input);
        // Channel 2 is posted before the message type that names it, and both before
        // ApplyCommands, which works through what has been posted by then.
        input->PostCreateChannel("GameLogic", 2, 15, 30, 5120);
        input->PostRegisterMessageType("Race Car Controls Update",
                                       CreateNetworkMessage<RaceCarControlsUpdateMessage>, 2, 14);
        channels.ApplyCommands(input->channelCommands);
    }
};

void Run(const uint8_t* data, size_t size)
{
    static Receiver receiver;
    dovfuzz::Input input(data, size);
    const uint32_t sender = input.U8() % 8;
    const std::string packet = input.Rest();
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    // Messages left from the last input would fail the checks below, which expect empty lists
    // after a refused packet and the current sender on each message.
    receiver.channels.ClearIncoming();
    BitStream stream;
    stream.InitForRead(bytes.data(), int32_t(bytes.size()));
    const bool taken = receiver.channels.ReadPacket(stream, sender) == NetworkMessageChannels::kPacketRead;
    // Holds for refused packets too: a read that fails must not have run past the end.
    DOV_FUZZ_CHECK(stream.readPosition <= stream.writePosition);
    for (uint32_t type : {2u, 3u})
    {
        const RecordList* list = receiver.channels.GetIncomingMessages(type);
        DOV_FUZZ_CHECK(list != nullptr);
        // Messages decoded before the bad one must not stay behind when the packet is refused.
        DOV_FUZZ_CHECK(taken || list->count == 0);
        DOV_FUZZ_CHECK(list->count <= list->capacity && list->used <= list->byteCapacity);
        for (int32_t i = 0; i < list->count; ++i)
        {
            const auto* message = static_cast<const NetworkMessage*>(list->entries[i].data);
            DOV_FUZZ_CHECK(message->IsValid());
            // The slot has to be the one given to ReadPacket, whatever the packet says.
            DOV_FUZZ_CHECK(message->peerSlot == sender && (message->flags & NetworkMessage::kTargetSet) != 0);
            DOV_FUZZ_CHECK(message->GetChannel() == type);
            // Channel and type are both tested before the cast, because static_cast does not check
            // the real type.
            if (type == 3 && message->GetType() == RaceCarNetwork::kUpdate)
            {
                const auto* update = static_cast<const RaceCarUpdateMessage*>(message);
                // A NaN fails as well, since any comparison with it is false.
                DOV_FUZZ_CHECK(std::fabs(update->state.transform.rows[3].x) <= 15000.0f);
                DOV_FUZZ_CHECK(std::fabs(update->state.linearVelocity.y) <= 500.0f);
            }
            if (type == 3 && message->GetType() == RaceCarNetwork::kStateChanged)
                DOV_FUZZ_CHECK(static_cast<const RaceCarStateChangedMessage*>(message)->state.partBits <=
                               0xF);
        }
    }
}

std::vector<std::string> Seeds()
{
    Receiver sender;
    std::vector<std::string> seeds;
    auto packet = [&](auto&&... messages)
    {
        uint64_t words[32] = {};
        BitStream s;
        s.InitForWrite(words, sizeof(words));
        bool first = true;
        (void)std::initializer_list<int>{
            (sender.channels.WriteMessage(s, messages, first), first = false, 0)...};
        NetworkMessageChannels::EndPacket(s);
        std::string seed(1, '\x03');
        // Bits are rounded up to whole bytes, so 9 bits give 2 bytes.
        seed.append(reinterpret_cast<const char*>(words), size_t((s.writePosition + 7) / 8));
        seeds.push_back(seed);
    };
    RaceCarUpdateMessage update;
    update.state.full = 1;
    RaceCarStateChangedMessage changed;
    changed.state.vehicleId = 12;
    // Above the 0xF that Run allows, so this value has to be cut down or refused on its way
    // through the channel.
    changed.state.partBits = 0x1F;
    SetRaceCarDamageRequestMessage damage;
    damage.damageLevel = 0.5f;
    RaceCarControlsUpdateMessage controls;
    CameraTargetChangedMessage camera;
    camera.targetPlayerSlot = 2;
    SetRaceCarWreckedMessage wreck;
    wreck.wreckState = 7;
    packet(update);
    packet(changed, damage, controls);
    // The two temporaries live until the call ends, long enough for packet to write them.
    packet(camera, wreck, InitialRaceCarStateRequestMessage(), ResetRaceCarDamageRequestMessage());
    // Put together without the writer: sender slot 1 and a packet of two bytes. The explicit
    // length fixes the seed at three bytes.
    seeds.push_back(std::string("\x01\x0B\xFF", 3)); // message id 1
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(race_car_messages, Run, Seeds)
