#include "app/modules/module_directory.h"
#include "network/network_module.h"
#include "racecar/race_car_commands.h"
#include "racecar/race_car_module.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace race_car_exchange_test
{
// Players 0..3: slot n plays competitor n + 10, whose car is n; slot 0 is local.
int32_t g_competitorBySlot[8] = {10, 11, 12, 13, -1, -1, -1, -1};
uint32_t g_stateBySlot[8] = {1, 1, 0, 1, 0, 0, 0, 0};
int32_t g_localCar = 0;

class ExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetEntityTable().Reset();
        module = std::make_unique<RaceCarModule>();
        module->Construct();
        RaceCarLinks& l = module->links;
        l.getLocalPlayerRaceCar = [] { return g_localCar; };
        l.getLocalCompetitor = [] { return g_localCar >= 0 ? g_localCar + 10 : -1; };
        l.getCompetitorRaceCar = [](uint32_t competitor)
        { return competitor >= 10 && competitor < 14 ? int32_t(competitor - 10) : -1; };
        l.getPlayerCompetitor = [](uint32_t slot) { return slot < 8 ? g_competitorBySlot[slot] : -1; };
        l.getPlayerState = [](uint32_t slot) { return slot < 8 ? g_stateBySlot[slot] : 0u; };
        for (int32_t car = 0; car < 4; ++car)
        {
            module->cars[car].SetActive();
            module->cars[car].owner = uint32_t(car + 10);
        }
        network = std::make_unique<NetworkModule>();
        network->hasCurrentGame = 1;
        state = std::make_unique<NetworkModuleState>(network.get());
        input = std::make_unique<NetworkModuleInput>();
        input->Construct();
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::NetworkInput, input.get());
        d.SetInboxSlot(InboxSlot::NetworkHandle, state.get());
        inbox = std::make_unique<RaceCarInbox>();
        inbox->Construct();
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::NetworkInput, nullptr);
        d.SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
        GetEntityTable().Reset();
    }
    const NetworkMessage& Sent(int32_t i) const
    {
        return *static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(i).data);
    }
    // Received messages are built in a list of their own, as the channels do.
    template <class Message> Message& Receive(uint32_t sender)
    {
        auto* m = static_cast<Message*>(CreateNetworkMessage<Message>(received));
        m->peerSlot = sender;
        m->flags = NetworkMessage::kReceived;
        return *m;
    }
    void Deliver() { module->ReceiveNetworkMessages(received); }
    template <class Command> void Post(const Command& command)
    {
        void* place = inbox->AllocateCommand(sizeof(Command));
        ASSERT_NE(place, nullptr);
        std::memcpy(place, &command, sizeof(Command));
    }

    std::unique_ptr<RaceCarModule> module;
    std::unique_ptr<NetworkModule> network;
    std::unique_ptr<NetworkModuleState> state;
    std::unique_ptr<NetworkModuleInput> input;
    std::unique_ptr<RaceCarInbox> inbox;
    RecordEntry entries[16];
    alignas(16) uint8_t data[16 * 1024];
    RecordList received = [this]
    {
        RecordList l;
        l.Init(entries, nullptr, 16, data, sizeof(data));
        return l;
    }();
};
} // namespace race_car_exchange_test

using race_car_exchange_test::ExchangeTest;

TEST_F(ExchangeTest, TheLocalSetUpIsBroadcastOnlyWhenItChanges)
{
    RaceCarRecord& r = module->cars[0];
    r.sirenPattern = 3;
    r.hornTimer = 0.5f;
    r.SetPartBits(0x5);
    module->SendLocalCarStateIfChanged();
    ASSERT_EQ(input->outgoingMessages.GetCount(), 1);
    const auto& first = static_cast<const RaceCarStateChangedMessage&>(Sent(0));
    EXPECT_EQ(first.recipientMask, 0xFF);
    EXPECT_EQ(first.state.sirenPattern, 3u);
    EXPECT_EQ(first.state.hornActive, 1);
    EXPECT_EQ(first.state.isPresent, 1);
    EXPECT_EQ(first.state.partBits, 0x5);
    module->SendLocalCarStateIfChanged();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 1);
    r.sirenPattern = 1;
    module->SendLocalCarStateIfChanged();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 2);
}

TEST_F(ExchangeTest, AChangeLostToAFullPoolIsSentAgain)
{
    ResetRaceCarDamageRequestMessage filler;
    while (input->PostMessage(filler) != nullptr)
    {
    }
    module->cars[0].sirenPattern = 2;
    module->SendLocalCarStateIfChanged();
    EXPECT_EQ(module->netStateBroadcast, 0);
    input->outgoingMessages.list.Reset();
    module->SendLocalCarStateIfChanged();
    ASSERT_EQ(input->outgoingMessages.GetCount(), 1);
    EXPECT_EQ(static_cast<const RaceCarStateChangedMessage&>(Sent(0)).state.sirenPattern, 2u);
}

TEST_F(ExchangeTest, InitialStateRequestsAreAnsweredOnlyAfterABroadcast)
{
    Receive<InitialRaceCarStateRequestMessage>(3);
    Deliver();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 0);
    module->cars[0].SetModelId(17);
    module->SendLocalCarStateIfChanged();
    Deliver();
    ASSERT_EQ(input->outgoingMessages.GetCount(), 2);
    const auto& answer = static_cast<const RaceCarStateChangedMessage&>(Sent(1));
    EXPECT_EQ(answer.recipientMask, 1 << 3);
    EXPECT_EQ(answer.state.vehicleId, 17);
}

TEST_F(ExchangeTest, StateChangesFromAPeerAreKeptInRange)
{
    auto& m = Receive<RaceCarStateChangedMessage>(2);
    m.state = RaceCarNetState{0x7FFF, 4, 9, 1, 200, 0xFFFF, 1, 1, 1};
    Deliver();
    const RaceCarRecord& r = module->cars[2];
    EXPECT_EQ(r.engineState, 2u);
    EXPECT_EQ(r.sirenPattern, 4);
    EXPECT_EQ(r.GetPartBits(), 0xF);
    EXPECT_EQ(r.hornTimer, 0.8f);
    EXPECT_EQ(r.GetColourId(), 4u);
    // The vehicle list knows no vehicle 0x7FFF: the car keeps its own.
    EXPECT_EQ(r.GetModelId(), 0u);
    EXPECT_EQ(m.handled, 1);
}

TEST_F(ExchangeTest, DamageAndWreckFromPeersAreChecked)
{
    Receive<SetRaceCarDamageRequestMessage>(1).damageLevel = 7.0f;
    Receive<SetRaceCarWreckedMessage>(1).wreckState = 9;
    Receive<SetRaceCarWreckedMessage>(3).wreckState = 6;
    // A sender slot outside the eight and one without a player change nothing.
    Receive<SetRaceCarWreckedMessage>(40).wreckState = 2;
    Receive<SetRaceCarWreckedMessage>(5).wreckState = 2;
    Deliver();
    EXPECT_FLOAT_EQ(module->cars[1].damageLevel.x, 1.0f);
    EXPECT_EQ(module->cars[1].driveState, 0u);
    EXPECT_EQ(module->cars[3].driveState, 6u);
    EXPECT_EQ(module->cars[0].driveState, 0u);
}

TEST_F(ExchangeTest, CameraTargetsAreAlwaysAcknowledged)
{
    module->watchedCarBySlot[1] = 1;
    Receive<CameraTargetChangedMessage>(1).targetPlayerSlot = 3;
    Receive<CameraTargetChangedMessage>(3).targetPlayerSlot = 6; // no player there
    auto& none = Receive<CameraTargetChangedMessage>(2);
    none.targetPlayerSlot = 0xFFFFFFFFu;
    Receive<CameraTargetChangedAcknowledgementMessage>(2).targetPlayerSlot = 1;
    Receive<CameraTargetChangedMessage>(99).targetPlayerSlot = 1; // sender out of range
    Deliver();
    EXPECT_EQ(module->watchedCarBySlot[1], 3);
    EXPECT_EQ(module->watchedCarBySlot[3], -1);
    EXPECT_EQ(none.handled, 0);
    EXPECT_EQ(module->acknowledgedTargetBySlot[2], 1);
    ASSERT_EQ(input->outgoingMessages.GetCount(), 2);
    EXPECT_EQ(Sent(0).recipientMask, 1 << 1);
    EXPECT_EQ(Sent(1).recipientMask, 1 << 3);
    EXPECT_EQ(static_cast<const CameraTargetChangedAcknowledgementMessage&>(Sent(1)).targetPlayerSlot, 6u);
}

TEST_F(ExchangeTest, CommandsSendTheirMessages)
{
    using namespace RaceCarCommands;
    Post(CarCommand{{kResetCarDamageLevel, 0}, 0});
    Post(CarCommand{{kResetCarDamageLevel, 0}, 1}); // not the local car
    Post(SetCarDamageLevelCommand{{kSetCarDamageLevel, 0}, 0, 0.25f, 1});
    Post(CarWordCommand{{kSetDriveState, 0}, 0, 3});
    Post(CarWordCommand{{kSetDriveState, 0}, 2, 3}); // a remote player's car
    Post(CameraTargetChangedCommand{{kCameraTargetChanged, 0}, 3});
    module->ProcessCommands(*inbox);
    // Reset, set (0.25), wreck 3, then the camera target to slots 0, 1 and 3 (state 1).
    ASSERT_EQ(input->outgoingMessages.GetCount(), 6);
    EXPECT_EQ(Sent(0).GetMessageId(), 4u);
    EXPECT_EQ(static_cast<const SetRaceCarDamageRequestMessage&>(Sent(1)).damageLevel, 0.25f);
    EXPECT_EQ(static_cast<const SetRaceCarWreckedMessage&>(Sent(2)).wreckState, 3u);
    const uint8_t masks[3] = {1 << 0, 1 << 1, 1 << 3};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Sent(3 + i).GetMessageId(), 6u);
        EXPECT_EQ(Sent(3 + i).recipientMask, masks[i]);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Sent(i).recipientMask, 0xFF);

    // Offline, damage commands send nothing.
    network->hasCurrentGame = 0;
    input->outgoingMessages.list.Reset();
    Post(CarCommand{{kResetCarDamageLevel, 0}, 0});
    module->ProcessCommands(*inbox);
    EXPECT_EQ(input->outgoingMessages.GetCount(), 0);
}
