// The pursuit side's messages from a peer (bust requests and busts, pursuit starts and ends,
// cooldown cancels, status records) reaching the mode manager with six players and two AI
// competitors in place: the input's first byte is the sender's player, the second the cop flags
// of the eight slots, the third the local slot, the rest the packet. Whatever arrives, every
// pursuit list stays within its seven entries and names slots only, the local record is the
// local competitor's or none, the bust lists keep their capacities, the status flags stay 0 or 1
// and every message is marked handled; the managers' frame steps then run over what came.
#include "fuzz/fuzz_harness.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"
#include "player/player_module.h"
#include "player/player_test_support.h"

#include <cstring>
#include <memory>
#include "network/online_state_seam.h"

namespace
{
// Run decodes one packet through a channel set and passes what came out to the mode manager of a
// world that is built on the first input and then kept. Seeds writes its packets through a channel
// set of the same kind, so writer and reader share one message registration. Because the world
// survives, Run sets the competitors, the rules and the empty queues before reading, and takes
// back pursuits, busts and statuses at the end. CheckRecords follows every handled message and
// every frame, so a broken list shows at the step that broke it.
struct PursuitChannels
{
    std::unique_ptr<NetworkModuleInput> registration = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    PursuitChannels()
    {
        // The order matters: the input is constructed, the registry posts into it, and only then
        // are the gathered commands applied to the channel set. A message registered after
        // ApplyCommands would not be known to it.
        registration->Construct();
        GameMessageRegistry::Register(*registration);
        channels.ApplyCommands(registration->channelCommands);
    }
};

struct PursuitWorldForFuzz
{
    PursuitChannels link;
    std::unique_ptr<NetworkModuleInput> outgoing = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<NetworkModule> network = std::make_unique<NetworkModule>();
    // Takes the raw pointer of the network module, so it has to be declared after it: members are
    // initialised in declaration order. The same holds for playersHandle and players.
    NetworkModuleState networkState{network.get()};
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    ModuleHandle playersHandle{players.get()};
    // Stays empty until the constructor body has filled the directory slots, so the module is
    // built when the network and the players can already be looked up.
    std::unique_ptr<GameLogicModule> module;
    PursuitWorldForFuzz()
    {
        outgoing->Construct();
        players->Construct();
        // The directory is given addresses of this object's members, so the world must not move or
        // end while the module is in use. Run keeps it in a static for that.
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, outgoing.get());
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, &playersHandle);
        module = std::make_unique<GameLogicModule>();
        OnlineStateSeam::Game(*network).hasCurrentGame = 1;
        OnlineStateSeam::Game(*network).hostsCurrentGame = 1;
        network->GetPlayerSlots().hostPlayerIndex = 0;
        OnlineStateSeam::Game(*network).currentGameState = NetworkModule::kInGameState;
        player_test::OccupySlots(*players, {0, 1, 2, 3, 4, 5});
    }
    void SetCompetitors(uint8_t cops, int32_t local)
    {
        CompetitorsManager& c = module->competitors;
        for (int32_t i = 0; i < 8; ++i)
        {
            Competitor& r = c.records[i];
            r.active = 1;
            r.index = i;
            // Bit i belongs to slot i: a mask of 0x0C makes slots 2 and 3 cops and the other six
            // not.
            r.isCop = (cops >> i) & 1u;
            r.player = i < 6 ? i : -1;
            // The local test comes first, so a local slot of 6 or 7 becomes the local player
            // although its player index is -1.
            r.type = i == local ? kCompetitorLocalPlayer : i < 6 ? kCompetitorRemotePlayer : kCompetitorAI;
            r.car = -1;
            r.module = module.get();
        }
        // Must name the same slot as the record typed local above, since CheckRecords uses it to
        // find the one pursuit record that localRecord may point to.
        c.localIndex = local;
    }
};

void CheckRecords(const GameLogicModuleData& m)
{
    const PursuitManager& p = *m.modes.pursuitManager;
    for (int32_t c = 0; c < 8; ++c)
    {
        const PursuitRecord& r = p.records[c];
        // Both counts are checked before they bound the loops below, which would otherwise walk
        // past the fixed arrays.
        DOV_FUZZ_CHECK(r.targetCount <= PursuitRecord::kListCapacity);
        DOV_FUZZ_CHECK(r.pursuerCount <= PursuitRecord::kListCapacity);
        for (uint32_t i = 0; i < r.targetCount; ++i)
            DOV_FUZZ_CHECK(r.targets[i] < 8);
        for (uint32_t i = 0; i < r.pursuerCount; ++i)
            DOV_FUZZ_CHECK(r.pursuers[i] < 8);
    }
    // A pointer left over from an input with another local slot fails here, because SetCompetitors
    // changes localIndex from run to run.
    DOV_FUZZ_CHECK(p.localRecord == nullptr || p.localRecord == &p.records[m.competitors.localIndex]);
    DOV_FUZZ_CHECK(p.lastOutcome >= -1 && p.lastOutcome <= 3);
    const BustingManager& b = *m.modes.bustingManager;
    DOV_FUZZ_CHECK(b.pendingRequest.count <= 1 && b.sequencePair.count <= 1);
    DOV_FUZZ_CHECK(b.deferred.count <= BustingManager::kDeferredCapacity);
    DOV_FUZZ_CHECK(b.frameBusts.count <= BustingManager::kFrameBustCapacity);
    const PlayerStatusManager& s = *m.modes.playerStatusManager;
    // These flags can be set from a peer's status record. A packet byte stored as it came, such as
    // 2, would break the 0 or 1 rule.
    for (const CompetitorStatus& r : s.status)
        DOV_FUZZ_CHECK(r.eliminated <= 1 && r.didNotFinish <= 1 && r.canBePursued <= 1 && r.jammed <= 1 &&
                       r.hitByEmp <= 1);
}

void Run(const uint8_t* data, size_t size)
{
    static PursuitWorldForFuzz world;
    dovfuzz::Input input(data, size);
    // Gives 0 to 7, so senders 6 and 7, for which no player slot is occupied, are tried too.
    const uint32_t sender = input.U8() % 8;
    const uint8_t cops = input.U8();
    const int32_t local = int32_t(input.U8() % 8);
    const std::string packet = input.Rest();
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    GameLogicModule& module = *world.module;
    world.SetCompetitors(cops, local);
    module.modes.pursuitManager->SetPursuitRulesEnabled(true);
    world.link.channels.ClearIncoming();
    // Handlers may post replies here and no step of this harness sends them, so without the reset
    // they would pile up from input to input.
    world.outgoing->outgoingMessages.list.Reset();
    BitStream stream;
    stream.InitForRead(bytes.data(), int32_t(bytes.size()));
    // A refused packet skips the handlers, but the frames below still run over the starting state.
    if (world.link.channels.ReadPacket(stream, sender) == NetworkMessageChannels::kPacketRead)
    {
        const RecordList* list = world.link.channels.GetIncomingMessages(GameLogicNetwork::kEntityTypeId);
        DOV_FUZZ_CHECK(list != nullptr);
        for (int32_t i = 0; i < list->count; ++i)
        {
            auto* message = static_cast<NetworkMessage*>(list->entries[i].data);
            // Read before the call, so that the check below goes by the message as it arrived and
            // not by what a handler left in it.
            const uint32_t id = message->GetMessageId();
            module.modes.HandleMessage(*message);
            // Other message ids on this channel are handed over as well, but only this range has
            // to be marked handled.
            if (id >= GameLogicNetwork::kVictimRequestingBust && id <= GameLogicNetwork::kPlayerStatusData)
                DOV_FUZZ_CHECK(message->handled != 0);
            CheckRecords(module);
        }
    }
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        module.modes.BeginFrame();
        module.modes.bustingManager->Update();
        module.modes.pursuitManager->Update();
        module.modes.playerStatusManager->Update();
        CheckRecords(module);
    }
    // The next input starts from no pursuit, no bust and fresh records.
    module.modes.pursuitManager->Deactivate();
    BustingManager& b = *module.modes.bustingManager;
    b.ResetLists();
    // The lists alone are not enough: a sequence still running, or a remembered speeder and cop,
    // would let one input change the outcome of the next, and a failure could not be repeated from
    // its input alone.
    b.sequenceState = BustingManager::kIdle;
    b.lastBustSpeeder = b.lastBustCop = -1;
    for (int32_t c = 0; c < 8; ++c)
    {
        b.ClearBustTimer(c);
        module.modes.playerStatusManager->status[c] = CompetitorStatus();
    }
}

std::vector<std::string> Seeds()
{
    PursuitChannels sender;
    std::vector<std::string> seeds;
    auto packet = [&](uint8_t from, uint8_t cops, uint8_t local, auto&&... messages)
    {
        uint64_t words[128] = {};
        BitStream s;
        s.InitForWrite(words, sizeof(words));
        // True for the first message only. A braced list is evaluated left to right, so the
        // messages are written in argument order and the flag drops after the first.
        bool first = true;
        (void)std::initializer_list<int>{(sender.channels.WriteMessage(s, messages, first), first = false, 0)...};
        NetworkMessageChannels::EndPacket(s);
        std::string seed;
        seed.push_back(char(from));
        seed.push_back(char(cops));
        seed.push_back(char(local));
        // The write position counts bits, so it is rounded up to whole bytes: 17 bits give 3
        // bytes.
        seed.append(reinterpret_cast<const char*>(words), size_t((s.writePosition + 7) / 8));
        seeds.push_back(seed);
    };
    StartPursuitMessage start;
    start.entities[0] = 2;
    start.entities[1] = 1;
    start.value = 300.0f;
    EndPursuitMessage end;
    end.entities[0] = 2;
    end.entities[1] = 1;
    end.tail[0] = 1;
    CancelCooldownMessage cancel;
    cancel.entity = 1;
    // With the mask 0x0C slot 2 is a cop and the local slot 1 is not, so the pair joins the two
    // sides. The start is written first, so that the cancel and the end meet a pursuit.
    packet(2, 0x0C, 1, start, cancel, end);
    VictimRequestingBustMessage request;
    request.entity = 0;
    VictimBustedMessage busted;
    busted.entity = 4;
    packet(4, 0x01, 0, request, busted);
    PlayerStatusDataMessage status;
    const uint8_t payload[12] = {1, 2, 3, 4, 1, 0, 1, 1, 0, 0, 0, 0};
    std::memcpy(status.payload, payload, sizeof payload);
    // The same start message under the mask 0x30: now neither 2 nor 1 is a cop, and the local slot
    // is 2.
    packet(3, 0x30, 2, status, start);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(pursuit_messages, Run, Seeds)
