// Two machines of an online race on this computer: the local car's update leaves the first
// through its player's game link and reaches the second's network extrapolator.
#include "network/game_player_slots.h"
#include "network/network_module.h"
#include "netsdk/game/game_link_pair_test_support.h"
#include "racecar/race_car_messages.h"
#include "racecar/race_car_module.h"
#include "vehicle/vehicle_physics_test_support.h"

#include <memory>
#include <unistd.h>
#include "network/online_state_seam.h"

namespace online_race_car_link_test
{
using KoMathVPU::Vector4;

// Player n drives competitor n + 10, whose car is n.
void LinkPlayers(RaceCarLinks& l)
{
    l.getCompetitorRaceCar = [](uint32_t c) { return c >= 10 && c < 18 ? int32_t(c - 10) : -1; };
    l.getPlayerCompetitor = [](uint32_t slot) { return slot < 8 ? int32_t(slot + 10) : -1; };
    l.getPlayerState = [](uint32_t) { return 1u; };
    l.isSlotMapped = [](int32_t slot) { return slot == 3; };
    l.getCarDistanceBand = [](int32_t, int32_t) { return 0; };
    l.getCameraTargetCar = [] { return 0; };
}

// Car `car` ready, simulated and driven by player `car`'s competitor.
void MakeReady(RaceCarModule& cars, int32_t car)
{
    RaceCarRecord& r = cars.cars[car];
    r.SetActive();
    r.owner = uint32_t(car + 10);
    r.hasModel = 1;
    r.stateFlags = 0x7;
    r.vehicleWorldSlot = 3;
}

// One machine's network side: its module, input, handle and the local and remote players.
struct Machine
{
    std::unique_ptr<NetworkModule> network = MakeNetworkModuleWithChannels();
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkModuleState state{nullptr};
    NetGameLinkRef* link = nullptr;
    GamePlayer local;
    GamePlayer remote;

    Machine(uint64_t localId, int32_t localIndex, uint64_t remoteId, int32_t remoteIndex, NetGameLinkRef* toRemote)
    {
        link = toRemote;
        state = NetworkModuleState(network.get());
        OnlineStateSeam::Game(*network).hasCurrentGame = 1;
        input->Construct();
        EXPECT_TRUE(RaceCarMessageRegistry::Register(*input));
        input->PostCreateChannel("GameLogic", 2, 15, 30, 5120);
        input->PostRegisterMessageType("Race Car Controls Update",
                                       CreateNetworkMessage<RaceCarControlsUpdateMessage>, 2, 14);
        local.id = localId;
        local.local = true;
        remote.id = remoteId;
        remote.link = link;
        GamePlayerSlots& slots = network->GetPlayerSlots();
        // The players module's answer for this machine's player, as it is seated.
        static int32_t seated;
        seated = localIndex;
        slots.localPlayerIndex = [] { return seated; };
        slots.AddPlayer(&local);
        slots.AddPlayer(&remote);
        slots.answers[1] =
            GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, uint32_t(remoteIndex), 0};
    }
    // This machine publishes its input and handle, as the running game does.
    void Publish()
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, input.get());
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &state);
    }
};

RaceCarPhysicsState g_sentState;
} // namespace online_race_car_link_test

using namespace online_race_car_link_test;

TEST_F(VehiclePhysicsWorldTest, ALocalCarsUpdateReachesTheOtherMachinesExtrapolatorOverUdp)
{
    // Machine A plays player 0, machine B player 1; each knows the other by its 64-bit id.
    // A real game link between the two on 127.0.0.1.
    SocketLayerScope sockets;
    GameLinkPair wire;
    ASSERT_TRUE(wire.Open());
    Machine a(1000, 0, 2000, 1, wire.first);
    Machine b(2000, 1, 1000, 0, wire.second);
    // The first late update of each takes the registrations and the players' indexes.
    a.network->LateUpdate(*a.input);
    b.network->LateUpdate(*b.input);

    // A's local car 0, seen by player 1, at a place of its own.
    RaceCarModule sender;
    sender.Construct();
    LinkPlayers(sender.links);
    sender.links.getLocalPlayerRaceCar = [] { return 0; };
    sender.links.getLocalCompetitor = [] { return 10; };
    sender.links.getUpdateRecipient = [] { return 1; };
    sender.links.captureCarState = [](int32_t, RaceCarPhysicsState& out, uint64_t time, bool full)
    {
        out = g_sentState;
        out.time = time;
        out.full = full ? 1 : 0;
        return true;
    };
    MakeReady(sender, 0);
    g_sentState.Reset();
    g_sentState.transform.rows[3] = Vector4{12.0f, 1.0f, -4.0f, 1.0f};
    g_sentState.linearVelocity = Vector4{3.0f, 0.0f, 0.5f, 0.0f};
    system->simClock.timeUs = 3000000;

    a.Publish();
    sender.SendLocalCarUpdate();
    ASSERT_EQ(a.input->outgoingMessages.GetCount(), 2) << "the motion and the controls";
    a.network->LateUpdate(*a.input);
    EXPECT_EQ(a.network->GetPlayerSlots().droppedMessages, 0u);
    EXPECT_TRUE(a.network->GetPlayerSlots().AllConnected());

    // B's early update reads the link; its race cars give the state to its vehicle world.
    b.Publish();
    const RecordList* incoming = nullptr;
    for (int32_t tries = 0; tries < 2000; ++tries)
    {
        b.network->EarlyUpdate();
        incoming = b.network->messageChannels.GetIncomingMessages(RaceCarNetwork::kEntityTypeId);
        if (incoming != nullptr && incoming->count > 0)
            break;
        usleep(1000);
        GameLinkPair::Pump();
    }
    ASSERT_NE(incoming, nullptr);
    ASSERT_EQ(incoming->count, 1);
    EXPECT_EQ(static_cast<const NetworkMessage*>(incoming->entries[0].data)->peerSlot, 0u) << "from player 0";
    ASSERT_EQ(b.network->messageChannels.GetIncomingMessages(2)->count, 1) << "and its controls";

    RaceCarModule receiver;
    receiver.Construct();
    LinkPlayers(receiver.links);
    receiver.links.getLocalPlayerRaceCar = [] { return 1; };
    receiver.links.postRemoteCarState = [](int32_t car, const RaceCarPhysicsState& state)
    {
        return static_cast<VehicleWorldInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld))
            ->PostRemoteCarState(car, state);
    };
    MakeReady(receiver, 0);
    // The update was stamped one step ahead; it is handled a step later.
    system->simClock.timeUs += 16666;
    module->extrapolator.SetClock(&system->simClock);
    receiver.ReceiveNetworkMessages();
    module->HandleNetworkMessages();
    const RaceCarPhysicsState& got = module->extrapolator.received[0];
    EXPECT_EQ(got.time, 3000000u + 16666u);
    EXPECT_NEAR(got.transform.rows[3].x, 12.0f, 0.001f);
    EXPECT_NEAR(got.transform.rows[3].z, -4.0f, 0.001f);
    EXPECT_NEAR(got.linearVelocity.x, 3.0f, 0.001f);
    EXPECT_EQ(got.full, 1) << "band 0 and awake: the full block travelled";
    module->extrapolator.SetClock(nullptr);
}
