#include "app/modules/module_directory.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "racecar/race_car_commands.h"
#include "racecar/race_car_module.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include "network/online_state_seam.h"

namespace race_car_exchange_test
{
// Players 0..3: slot n plays competitor n + 10, whose car is n; slot 0 is local.
int32_t g_competitorBySlot[8] = {10, 11, 12, 13, -1, -1, -1, -1};
// Slot 2 has a competitor but state 0, which is why the camera target command below reaches slots
// 0, 1 and 3 only.
uint32_t g_stateBySlot[8] = {1, 1, 0, 1, 0, 0, 0, 0};
// -1 stands for no local car. SetUp does not reset it, so a test that changes it has to restore 0.
int32_t g_localCar = 0;

// Four active cars in an online game, with both network inbox slots registered. Tests call the
// module, then look at the cars or at the outgoing messages.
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
        // Accepts competitors 10 to 13 and gives cars 0 to 3; anything else has no car.
        l.getCompetitorRaceCar = [](uint32_t competitor)
        { return competitor >= 10 && competitor < 14 ? int32_t(competitor - 10) : -1; };
        l.getPlayerCompetitor = [](uint32_t slot) { return slot < 8 ? g_competitorBySlot[slot] : -1; };
        l.getPlayerState = [](uint32_t slot) { return slot < 8 ? g_stateBySlot[slot] : 0u; };
        for (int32_t car = 0; car < 4; ++car)
        {
            // State changes are sent for and applied to active cars only, and RequestInitialState
            // needs an owner to look up.
            module->cars[car].SetActive();
            module->cars[car].owner = uint32_t(car + 10);
        }
        network = std::make_unique<NetworkModule>();
        // This makes the module see an online game; the command test clears it to check the
        // offline case.
        OnlineStateSeam::Game(*network).hasCurrentGame = 1;
        // Takes a raw pointer to the network module, so that one has to exist first.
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
        // The directory keeps raw pointers to objects this fixture owns, so they are cleared
        // before the unique_ptrs destroy them.
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::NetworkInput, nullptr);
        d.SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
        GetEntityTable().Reset();
    }
    // Messages come in the order they were posted. Check the count before calling, and cast to the
    // type that was posted at that index.
    const NetworkMessage& Sent(int32_t i) const
    {
        return *static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(i).data);
    }
    // Received messages are built in a list of their own, as the channels do.
    template <class Message> Message& Receive(uint32_t sender)
    {
        // The message lives in the storage of received, so the returned reference can still be
        // read after Deliver, for example for handled, until the list is reset.
        auto* m = static_cast<Message*>(CreateNetworkMessage<Message>(received));
        m->peerSlot = sender;
        m->flags = NetworkMessage::kReceived;
        return *m;
    }
    // Calls the overload that takes a list, which skips the online check. The list is not emptied,
    // so a second Deliver passes the same messages through again.
    void Deliver() { module->ReceiveNetworkMessages(received); }
    template <class Command> void Post(const Command& command)
    {
        // ASSERT_NE returns from this helper only, not from the test, and needs a function
        // returning void. The byte copy requires commands that are trivially copyable.
        void* place = inbox->AllocateCommand(sizeof(Command));
        ASSERT_NE(place, nullptr);
        std::memcpy(place, &command, sizeof(Command));
    }

    // Members are destroyed in reverse order, so state goes before the network module it points
    // to.
    std::unique_ptr<RaceCarModule> module;
    std::unique_ptr<NetworkModule> network;
    std::unique_ptr<NetworkModuleState> state;
    std::unique_ptr<NetworkModuleInput> input;
    std::unique_ptr<RaceCarInbox> inbox;
    RecordEntry entries[16];
    alignas(16) uint8_t data[16 * 1024];
    // Must stay below entries and data: members are initialised in order of declaration, and this
    // initialiser hands both buffers to the list.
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
    // Nothing changed since the last send, so the count stays at 1; the pattern going from 3 to 1
    // below is what makes the snapshots differ.
    module->SendLocalCarStateIfChanged();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 1);
    r.sirenPattern = 1;
    module->SendLocalCarStateIfChanged();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 2);
}

TEST_F(ExchangeTest, AChangeLostToAFullPoolIsSentAgain)
{
    ResetRaceCarDamageRequestMessage filler;
    // Posts until the pool refuses, so that the state message after it has no room.
    while (input->PostMessage(filler) != nullptr)
    {
    }
    module->cars[0].sirenPattern = 2;
    module->SendLocalCarStateIfChanged();
    // Still 0, so the failed send was not remembered as a broadcast. After the reset makes room,
    // the same unchanged set-up goes out.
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
    // The request from slot 3 is still in the list and is delivered a second time. This time there
    // is a stored state, so the count of 2 is the broadcast plus the answer.
    Deliver();
    ASSERT_EQ(input->outgoingMessages.GetCount(), 2);
    const auto& answer = static_cast<const RaceCarStateChangedMessage&>(Sent(1));
    // The answer goes to the asker alone: slot 3 gives mask 8, unlike the broadcast's 0xFF.
    EXPECT_EQ(answer.recipientMask, 1 << 3);
    EXPECT_EQ(answer.state.vehicleId, 17);
}

TEST_F(ExchangeTest, StateChangesFromAPeerAreKeptInRange)
{
    auto& m = Receive<RaceCarStateChangedMessage>(2);
    // Mostly values beyond the limits: engine state 9 comes out as 2, siren pattern 200 as 4 and
    // part bits 0xFFFF as 0xF, while colour 4 passes unchanged.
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
    // The damage level is clamped, 7.0 to 1.0, whereas wreck state 9 from the same sender is
    // dropped and leaves 0. State 6 is the highest accepted.
    Receive<SetRaceCarDamageRequestMessage>(1).damageLevel = 7.0f;
    Receive<SetRaceCarWreckedMessage>(1).wreckState = 9;
    Receive<SetRaceCarWreckedMessage>(3).wreckState = 6;
    // A sender slot outside the eight and one without a player change nothing.
    Receive<SetRaceCarWreckedMessage>(40).wreckState = 2;
    // Slot 5 is in range but has no competitor, so the lookup ends at -1 just as it does for slot
    // 40.
    Receive<SetRaceCarWreckedMessage>(5).wreckState = 2;
    Deliver();
    EXPECT_FLOAT_EQ(module->cars[1].damageLevel.x, 1.0f);
    EXPECT_EQ(module->cars[1].driveState, 0u);
    EXPECT_EQ(module->cars[3].driveState, 6u);
    EXPECT_EQ(module->cars[0].driveState, 0u);
}

TEST_F(ExchangeTest, CameraTargetsAreAlwaysAcknowledged)
{
    // Starts from another car to show a real change: target slot 3 plays competitor 13, whose car
    // is 3.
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
    // Four camera messages give two acknowledgements: the one with no target and the one from slot
    // 99 get none. Slot 3's is sent although its target, slot 6, has no car.
    ASSERT_EQ(input->outgoingMessages.GetCount(), 2);
    EXPECT_EQ(Sent(0).recipientMask, 1 << 1);
    EXPECT_EQ(Sent(1).recipientMask, 1 << 3);
    EXPECT_EQ(static_cast<const CameraTargetChangedAcknowledgementMessage&>(Sent(1)).targetPlayerSlot, 6u);
}

TEST_F(ExchangeTest, CommandsSendTheirMessages)
{
    using namespace RaceCarCommands;
    // Of the five damage and drive state commands, only the three for car 0 lead to a message,
    // because the others name cars that are not the local one.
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
    // Damage and wreck messages go out once with every bit set, not once per player.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Sent(i).recipientMask, 0xFF);

    // Offline, damage commands send nothing.
    OnlineStateSeam::Game(*network).hasCurrentGame = 0;
    input->outgoingMessages.list.Reset();
    Post(CarCommand{{kResetCarDamageLevel, 0}, 0});
    module->ProcessCommands(*inbox);
    EXPECT_EQ(input->outgoingMessages.GetCount(), 0);
}

namespace race_car_exchange_test
{
// The stubs read the recipient, band and inactive flag and write down what they were called with.
// They are namespace variables because the lambdas capture nothing.
int32_t g_recipient = 1;
int32_t g_band = 0;
uint8_t g_inactive = 0;
int32_t g_capturedSlot = -1;
bool g_capturedFull = false;
int32_t g_postedCar = -1;
RaceCarPhysicsState g_posted;

// The local car 0 ready in vehicle-world slot 3; the clock at 2 s with steps of 1/60 s.
class LocalUpdateTest : public ExchangeTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since it creates the module and the links that are filled in here.
        ExchangeTest::SetUp();
        system = std::make_unique<SystemModule>();
        system->simClock.Init(1.0f / 60.0f);
        system->simClock.running = 1;
        system->simClock.timeUs = 2000000;
        // A member and not a local, because the directory is given its address and keeps it until
        // TearDown.
        systemHandle = ModuleHandle(system.get());
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
        g_recipient = 1;
        g_band = 0;
        g_inactive = 0;
        g_postedCar = -1;
        RaceCarRecord& r = module->cars[0];
        r.hasModel = 1;
        // All three low bits are needed for a ready car: the tests below lose readiness by
        // clearing bit 2 or bit 0.
        r.stateFlags = 0x7;
        r.vehicleWorldSlot = 3;
        r.controls.values[0] = 0.5f;
        r.controls.values[3] = -0.25f;
        r.controls.values[4] = 0.9f; // the fifth value is not sent
        r.controls.extraValue = 1.25f;
        r.controls.flags[5] = 1;
        RaceCarLinks& l = module->links;
        // Only slot 3 holds a vehicle, so moving the car to slot 4 takes its vehicle away.
        l.isSlotMapped = [](int32_t slot) { return slot == 3; };
        l.getUpdateRecipient = [] { return g_recipient; };
        // Ignores both cars, so one variable drives the near and far cases for sending and for
        // receiving alike.
        l.getCarDistanceBand = [](int32_t, int32_t) { return g_band; };
        l.getCameraTargetCar = [] { return 0; };
        l.captureCarState = [](int32_t slot, RaceCarPhysicsState& out, uint64_t time, bool full)
        {
            out.Reset();
            out.time = time;
            // Records which kind of capture filled the state, so a test can tell from the sent
            // message whether the second, full capture ran.
            out.full = full ? 1 : 0;
            out.inactive = g_inactive;
            out.transform.rows[3] = KoMathVPU::Vector4{1.0f, 2.0f, 3.0f, 1.0f};
            g_capturedSlot = slot;
            g_capturedFull = full;
            return true;
        };
        l.postRemoteCarState = [](int32_t car, const RaceCarPhysicsState& s)
        {
            g_postedCar = car;
            g_posted = s;
            return true;
        };
    }
    void TearDown() override
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, nullptr);
        ExchangeTest::TearDown();
    }

    std::unique_ptr<SystemModule> system;
    ModuleHandle systemHandle;
};
} // namespace race_car_exchange_test

using race_car_exchange_test::LocalUpdateTest;

TEST_F(LocalUpdateTest, EachSubStepOneRecipientGetsTheMotionAndTheControls)
{
    // Slot 1 has reported no camera target, so the band is 0 and the awake car is sent with its
    // full block.
    module->SendLocalCarUpdate();
    ASSERT_EQ(input->outgoingMessages.GetCount(), 2);
    const auto& update = static_cast<const RaceCarUpdateMessage&>(Sent(0));
    EXPECT_EQ(update.GetMessageId(), 0u);
    EXPECT_EQ(update.recipientMask, 1u << 1);
    EXPECT_EQ(race_car_exchange_test::g_capturedSlot, 3);
    EXPECT_EQ(update.state.time, 2000000u + 16666u) << "now + trunc(step x 1,000,000)";
    EXPECT_EQ(update.state.full, 1) << "band 0 and awake";
    const auto& controls = static_cast<const RaceCarControlsUpdateMessage&>(Sent(1));
    EXPECT_EQ(controls.recipientMask, 1u << 1);
    EXPECT_EQ(controls.controls.control0, 0.5f);
    EXPECT_EQ(controls.controls.control3, -0.25f);
    EXPECT_EQ(controls.controls.control4, 1.25f);
    EXPECT_EQ(controls.controls.controlFlag, 1);
}

TEST_F(LocalUpdateTest, TheFullBlockGoesOnlyToANearWatcherOfAnAwakeCar)
{
    // Each row changes what decides the full block. In the first the band stub would say 3, but it
    // is not asked when nobody is watched, so full is still 1.
    const struct
    {
        int32_t watched;
        int32_t band;
        uint8_t inactive;
        uint8_t full;
    } cases[] = {
        {-1, 3, 0, 1}, // nobody watched: band 0
        {2, 1, 0, 0},
        {2, 0, 0, 1},
        {2, 0, 1, 0}, // asleep
    };
    for (const auto& c : cases)
    {
        input->outgoingMessages.list.Reset();
        // The row's band counts only if the watched car is active; car 2 is, thanks to the base
        // fixture.
        module->watchedCarBySlot[1] = c.watched;
        race_car_exchange_test::g_band = c.band;
        race_car_exchange_test::g_inactive = c.inactive;
        module->SendLocalCarUpdate();
        ASSERT_EQ(input->outgoingMessages.GetCount(), 2);
        EXPECT_EQ(static_cast<const RaceCarUpdateMessage&>(Sent(0)).state.full, c.full)
            << c.watched << " " << c.band << " " << int(c.inactive);
    }
}

TEST_F(LocalUpdateTest, NothingIsSentWithoutAReadyCarAVehicleOrARecipient)
{
    // Breaks one condition at a time and repairs it before the next, so each zero count has a
    // single cause.
    race_car_exchange_test::g_recipient = -1;
    module->SendLocalCarUpdate();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 0);
    race_car_exchange_test::g_recipient = 1;
    module->cars[0].vehicleWorldSlot = 4;
    module->SendLocalCarUpdate();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 0);
    module->cars[0].vehicleWorldSlot = 3;
    // 0x3 lacks bit 2, so the car is no longer ready although its vehicle is back.
    module->cars[0].stateFlags = 0x3;
    module->SendLocalCarUpdate();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 0);
    module->cars[0].stateFlags = 0x7;
    race_car_exchange_test::g_localCar = -1;
    module->SendLocalCarUpdate();
    EXPECT_EQ(input->outgoingMessages.GetCount(), 0);
    race_car_exchange_test::g_localCar = 0;
}

TEST_F(LocalUpdateTest, AReceivedUpdateGoesToTheVehicleWorldAndFarCarsFollowItDirectly)
{
    // Car 2 (slot 2's) is ready and simulated: posted, its entity left to the vehicle world.
    RaceCarRecord& r = module->cars[2];
    // The same readiness set-up as the local car, so the update is left to the vehicle world
    // instead of being written to the entity.
    r.hasModel = 1;
    r.stateFlags = 0x7;
    r.vehicleWorldSlot = 3;
    // A marker position: if the update were copied to the entity, x would read 5 and not 9.
    r.worldMatrix.rows[3] = KoMathVPU::Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    auto& near = Receive<RaceCarUpdateMessage>(2);
    near.state.transform.rows[3] = KoMathVPU::Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    near.state.linearVelocity = KoMathVPU::Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    Deliver();
    EXPECT_EQ(near.handled, 1);
    EXPECT_EQ(race_car_exchange_test::g_postedCar, 2);
    EXPECT_EQ(race_car_exchange_test::g_posted.transform.rows[3].x, 5.0f);
    EXPECT_EQ(r.stateFlags & 1u, 1u);
    EXPECT_EQ(r.worldMatrix.rows[3].x, 9.0f);

    // Band 5 from the camera's car: bit 0 goes, the car is no longer ready, the entity follows.
    received.Reset();
    // 5 is the first band that counts as far; the near case above ran at 0.
    race_car_exchange_test::g_band = 5;
    auto& far = Receive<RaceCarUpdateMessage>(2);
    far.state.transform.rows[3] = KoMathVPU::Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    far.state.linearVelocity = KoMathVPU::Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    Deliver();
    EXPECT_EQ(r.stateFlags & 1u, 0u);
    EXPECT_EQ(r.worldMatrix.rows[3].x, 5.0f);
    // The position row's last component is written as 1 by the receiving code, whatever the
    // message holds.
    EXPECT_EQ(r.worldMatrix.rows[3].w, 1.0f);
    EXPECT_EQ(r.velocity.x, 1.0f);

    // A sender without a car: consumed, nothing posted.
    received.Reset();
    race_car_exchange_test::g_postedCar = -1;
    // Slot 6 is in range but has no competitor; the message is still marked handled.
    auto& stray = Receive<RaceCarUpdateMessage>(6);
    Deliver();
    EXPECT_EQ(stray.handled, 1);
    EXPECT_EQ(race_car_exchange_test::g_postedCar, -1);
}

TEST_F(ExchangeTest, OnlyARemotePlayersCarAsksItsOwnerForItsSetUp)
{
    // Competitor 11 (car 1, slot 1) is remote, 12 (car 2) an AI, 10 (car 0) the local player.
    module->links.getCompetitorType = [](uint32_t owner) { return owner == 11 ? 1 : owner == 12 ? 2 : 0; };
    for (int32_t car = 0; car < 3; ++car)
        module->RequestInitialState(car);
    // Only car 1 passes the type check, and its owner 11 is played from slot 1, hence mask 2.
    ASSERT_EQ(input->outgoingMessages.GetCount(), 1);
    EXPECT_EQ(Sent(0).GetMessageId(), 3u);
    EXPECT_EQ(Sent(0).recipientMask, 1u << 1);
    // Without an owner the request stops before the type lookup, so the count stays at 1.
    module->cars[1].owner = RaceCarRecord::kNoOwner;
    module->RequestInitialState(1);
    EXPECT_EQ(input->outgoingMessages.GetCount(), 1);
}
