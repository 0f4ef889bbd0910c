// Packets of the system module's time-sync messages from a peer, handled by a host or a client:
// the input's first byte is the sender's index, the second picks the side and the sync state,
// the rest is the packet. A packet is taken whole or not at all; the sync keeps its promises
// (a whole-tick offset, completion bits only for the game's players, a known state).
#include "fuzz/fuzz_harness.h"
#include "core/time/game_clock.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"
#include "player/system/network_time_sync.h"
#include "player/system/system_messages.h"

#include <memory>
#include "network/online_state_seam.h"

namespace
{
// One end of a running game with three players. The module is declared before the state because
// the state is built from its pointer.
struct Peer
{
    std::unique_ptr<NetworkModule> module = std::make_unique<NetworkModule>();
    NetworkModuleState state{module.get()};
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    GamePlayer players[3];
    Peer()
    {
        input->Construct();
        // Registering fills the input's channel commands, which the channels then apply; without
        // both steps there would be no incoming list for the system messages.
        SystemNetwork::Register(*input);
        channels.ApplyCommands(input->channelCommands);
        OnlineStateSeam::Game(*module).hasCurrentGame = 1;
        OnlineStateSeam::Game(*module).currentGameState = NetworkModule::kInGameState;
        for (int32_t i = 0; i < 3; ++i)
        {
            players[i].id = 10 + uint64_t(i);
            module->GetPlayerSlots().AddPlayer(&players[i]);
            // The players get the even indices 0, 2 and 4, so an odd sender, or one above 4,
            // belongs to none of them.
            module->GetPlayerSlots().answers[i] = {GamePlayerIndexAnswer::kAnswered, 0, uint32_t(i * 2), 0};
        }
        RecordList none;
        module->GetPlayerSlots().LateUpdate(none, module->messageChannels);
    }
};

// The peer is built once and reused, so whatever an input changes in it is set or emptied again
// before the packet is read. The sync and the clock are new for each input.
void Run(const uint8_t* data, size_t size)
{
    static Peer peer;
    dovfuzz::Input input(data, size);
    const uint32_t sender = input.U8() % 9;
    const uint8_t mode = input.U8();
    // The mode's bits are independent: 1 makes this side the host, 2 puts the host at index 2
    // instead of 0, 4 starts the sync, 8 stops the clock. Mode 6 is thus a client with a started
    // sync whose host is player 2.
    OnlineStateSeam::Game(*peer.module).hostsCurrentGame = mode & 1;
    peer.module->GetPlayerSlots().hostPlayerIndex = (mode & 2) != 0 ? 2 : 0;
    NetworkTimeSync sync;
    if ((mode & 4) != 0)
        sync.Start();
    GameClock clock;
    clock.Init(1.0f / 60.0f);
    clock.running = (mode & 8) != 0 ? 0 : 1;
    const std::string packet = input.Rest();
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    peer.channels.ClearIncoming();
    peer.input->outgoingMessages.list.Reset();
    BitStream stream;
    stream.InitForRead(bytes.data(), int32_t(bytes.size()));
    const bool taken = peer.channels.ReadPacket(stream, sender) == NetworkMessageChannels::kPacketRead;
    RecordList* list = peer.channels.GetIncomingMessages(SystemNetwork::kEntityTypeId);
    DOV_FUZZ_CHECK(list != nullptr);
    // A packet that fails part way must leave no messages behind; the check relies on the incoming
    // lists having been cleared above.
    DOV_FUZZ_CHECK(taken || list->count == 0);
    const NetworkTimeSync::Network network{&peer.state, peer.input.get()};
    uint64_t now = 1000000;
    for (int32_t i = 0; i < list->count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(list->entries[i].data);
        DOV_FUZZ_CHECK(message->peerSlot == sender && message->GetEntityTypeId() == SystemNetwork::kEntityTypeId);
        // Ids from kHostBuildVersion upwards are not handed to the sync, though time still
        // advances and the sync is updated for them.
        if (message->GetMessageId() < SystemNetwork::kHostBuildVersion)
            sync.HandleMessage(network, *message, list->entries[i].size, clock, now);
        now += 16666;
        sync.Update(network, clock, now);
        DOV_FUZZ_CHECK(sync.state <= NetworkTimeSync::kSynced);
        // An offset of 33332 is two ticks and passes; 20000 would not.
        DOV_FUZZ_CHECK(sync.offset % 16666 == 0);
        DOV_FUZZ_CHECK((sync.completionMask & ~uint64_t(0x15)) == 0); // players 0, 2 and 4 only
    }
    DOV_FUZZ_CHECK(peer.input->outgoingMessages.list.count <= peer.input->outgoingMessages.list.capacity);
}

std::vector<std::string> Seeds()
{
    Peer sender;
    std::vector<std::string> seeds;
    // Builds one seed: the sender and mode bytes that Run takes off first, then the messages
    // written as a single packet.
    auto packet = [&](uint8_t from, uint8_t mode, auto&&... messages) {
        uint64_t words[32] = {};
        BitStream s;
        s.InitForWrite(words, sizeof(words));
        // The braced list evaluates its elements from left to right, so the messages keep their
        // order and just the first is written with the flag set.
        bool first = true;
        (void)std::initializer_list<int>{(sender.channels.WriteMessage(s, messages, first), first = false, 0)...};
        NetworkMessageChannels::EndPacket(s);
        std::string seed{char(from), char(mode)};
        // The write position counts bits and is rounded up to whole bytes: 13 bits give 2 bytes.
        // The words start zeroed, so the spare bits are zero.
        seed.append(reinterpret_cast<const char*>(words), size_t((s.writePosition + 7) / 8));
        seeds.push_back(seed);
    };
    SyncTimeMessage request;
    // This lies 1000 before the time at which Run handles its first message; the reply below
    // carries the same client time.
    request.clientTime = 999000;
    SyncTimeReplyMessage reply;
    reply.clientTime = 999000;
    reply.hostTime = 500000;
    HostBuildVersionMessage version;
    version.version[0] = 'v';
    packet(4, 1, request);                                      // a client asks the host
    packet(2, 2 | 4, reply, SyncTimeCompleteMessage());         // the host answers a syncing client
    packet(2, 1 | 4, SyncTimeCompleteMessage(), version);       // completions at the host
    // Two restarts from the host's index reach a client whose sync was never started.
    packet(2, 2, SyncTimeRestartMessage(), SyncTimeRestartMessage());
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(system_messages, Run, Seeds)
