// Game-logic messages from a peer reaching the module's dispatch (the game modes, the world
// effects, the synchronised events): the input's first byte is the sender's player, the second
// whether this machine hosts (bit 0) and which mode is current (bit 1), the rest the packet.
// Whatever arrives, the current mode stays one of the two, the round results and the world effects
// stay within their tables, and every message those receivers take is marked handled.
#include "fuzz/fuzz_harness.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"

#include <memory>
#include "network/online_state_seam.h"

namespace
{
// The game-logic channel with its 42 message types.
struct Channels
{
    std::unique_ptr<NetworkModuleInput> registration = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    Channels()
    {
        registration->Construct();
        GameMessageRegistry::Register(*registration);
        channels.ApplyCommands(registration->channelCommands);
    }
};

struct World
{
    Channels link;
    NetworkMessageChannels& channels = link.channels;
    std::unique_ptr<NetworkModuleInput> outgoing = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<NetworkModule> network = std::make_unique<NetworkModule>();
    NetworkModuleState networkState{network.get()};
    std::unique_ptr<GameLogicModule> module;
    World()
    {
        outgoing->Construct();
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, outgoing.get());
        module = std::make_unique<GameLogicModule>();
        OnlineStateSeam::Game(*network).hasCurrentGame = 1;
        network->GetPlayerSlots().hostPlayerIndex = 0;
        OnlineStateSeam::Game(*network).currentGameState = NetworkModule::kInGameState;
    }
};

void Run(const uint8_t* data, size_t size)
{
    static World world;
    dovfuzz::Input input(data, size);
    const uint32_t sender = input.U8() % 8;
    const uint8_t setting = input.U8();
    const std::string packet = input.Rest();
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    OnlineStateSeam::Game(*world.network).hostsCurrentGame = setting & 1;
    ModeManager& modes = world.module->modes;
    modes.SetMode((setting & 2) != 0 ? ModeManager::kChallengeMode : ModeManager::kLobbyMode);
    world.channels.ClearIncoming();
    world.outgoing->outgoingMessages.list.Reset();
    BitStream stream;
    stream.InitForRead(bytes.data(), int32_t(bytes.size()));
    if (world.channels.ReadPacket(stream, sender) != NetworkMessageChannels::kPacketRead)
        return;
    const RecordList* list = world.channels.GetIncomingMessages(GameLogicNetwork::kEntityTypeId);
    DOV_FUZZ_CHECK(list != nullptr);
    for (int32_t i = 0; i < list->count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(list->entries[i].data);
        const uint32_t id = message->GetMessageId();
        world.module->DispatchNetworkMessage(*message);
        DOV_FUZZ_CHECK(modes.currentMode == modes.lobbyMode || modes.currentMode == modes.challengeMode);
        DOV_FUZZ_CHECK(modes.roundResults->roundCount <= RoundResults::kMaxRounds);
        DOV_FUZZ_CHECK(world.module->worldEffects.effectCount <= WorldEffectsManager::kCapacity);
        const bool ours = id <= 12 || (id >= 15 && id <= 32) || id == 41;
        DOV_FUZZ_CHECK(!ours || message->handled != 0);
    }
    // A challenge a hostile start began is ended again, so the next input starts from none.
    world.module->challenges.StopChallenge(1);
}

std::vector<std::string> Seeds()
{
    Channels sender;
    std::vector<std::string> seeds;
    auto packet = [&](uint8_t from, uint8_t setting, auto&&... messages)
    {
        uint64_t words[128] = {};
        BitStream s;
        s.InitForWrite(words, sizeof(words));
        bool first = true;
        (void)std::initializer_list<int>{(sender.channels.WriteMessage(s, messages, first), first = false, 0)...};
        NetworkMessageChannels::EndPacket(s);
        std::string seed;
        seed.push_back(char(from));
        seed.push_back(char(setting));
        seed.append(reinterpret_cast<const char*>(words), size_t((s.writePosition + 7) / 8));
        seeds.push_back(seed);
    };
    MidGameJoinInfoMessage join;
    join.SetModeKind(1);
    StopChallengeMessage stop;
    stop.Set(12, 0);
    RequestStopChallengeMessage requestStop;
    requestStop.SetResult(3);
    RequestChallengeMessage request;
    request.Set(12, 1, 3);
    StartChallengeMessage start;
    start.challenge = 12;
    start.count = 2;
    start.entities[1] = 3;
    KillRoadBlockMessage kill;
    kill.time = 1000;
    packet(0, 0, join, stop, kill);
    packet(2, 1, requestStop, request, HasCrashedMessage());
    packet(0, 2, start, StartMidChallengeMessage(), TeamsSyncedMessage());
    UpdateWorldEffectMessage effect;
    effect.words[0] = 4711;
    effect.amount = 0.5f;
    WorldEffectsResyncMessage resync;
    resync.count = 2;
    resync.entries[0] = {0.25f, 7, 4711};
    SynchronisedEventMessage event;
    event.event = 3;
    packet(3, 1, effect, resync, event);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(mode_messages, Run, Seeds)
