/*
 * Checks how traffic vehicles move in and out of physical simulation, by putting hand-made state
 * into the fixture's S() and reading back the commands and fields that result. Requests first
 * gather as create commands in a local batch beside a set of requested vehicles, and the batch is
 * then appended to the vehicle world's command list. A vehicle made physical gets an owner, a mode
 * and a bit in the slot mask, after which DrivePhysicalVehicles posts one frame of controls for it
 * at a time. The later fixture adds a vehicle world with bodies, whose poses and motion flow back
 * through SyncFromVehicleWorld, the tyre effects, the shadow query and the network report. Time
 * passes only through S().dt and the number of calls, so the frame counts in the loops are the
 * durations under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "collision/volumes/scene_queries.h"
#include "graphics/render_interface_module.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "traffic/traffic_online_test_support.h"
#include "vehicle/physics_object_classes.h"
#include "world/world_module.h"

namespace traffic_physical_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

// Adds to the online fixture one loaded model with a known offset, an empty batch with its
// requested set, and a scene output that takes contact pairs. Tests set vehicles up first, then
// call one step of S() and compare commands, flags and timers.
class TrafficPhysicalTest : public traffic_test::TrafficOnlineFixture
{
protected:
    void SetUp() override
    {
        // The base runs first, so the values written below stand on top of its setup and are not
        // overwritten by it.
        TrafficOnlineFixture::SetUp();
        // Scene ids are this base plus the vehicle index, so pair id 1005 means vehicle 5.
        S().firstSceneInstanceId = 1000;
        Matrix44& local = S().modelLocalMatrices[0];
        local.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        local.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        local.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        // The model sits 0.5 up and 1 forward of its vehicle. A vehicle at (100, 2, -50) therefore
        // has its render matrix at (100, 2.5, -49), and the expected positions in the tests below
        // rest on this offset.
        local.rows[3] = {0.0f, 0.5f, 1.0f, 1.0f};
        // Only model 0 counts as loaded. The test of a model that is not loaded relies on index 1
        // lying outside this count.
        S().modelCount = 1;
        batch.Initialise();
        requested.Clear();
        S().sceneOutput = output.get();
    }
    // Adds a contact pair of two scene ids as the collision scene would report it. The assertion
    // guards against a full list; inside a helper it ends just the helper, while the test itself
    // goes on.
    void Pair(uint16_t a, uint16_t b)
    {
        VX::Scene::ScenePair* p = output->pairs.Append();
        ASSERT_NE(p, nullptr);
        *p = {a, b, 0};
    }
    // Gives the batch's records in the order they were added. The cast holds because these tests
    // put nothing but create commands into the batch. The pointers refer to the batch's own
    // records, so read them again after the batch is changed or initialised.
    std::vector<const Commands::VehicleCreateCommand*> Batch() const
    {
        std::vector<const Commands::VehicleCreateCommand*> out;
        const RecordList& list = batch.List();
        for (int32_t k = 0; k < list.count; ++k)
            out.push_back(static_cast<const Commands::VehicleCreateCommand*>(list.entries[k].data));
        return out;
    }
    // A vehicle bound to a physical slot and driven in a mode and behaviour, near the camera.
    void Driven(uint32_t i, uint8_t mode, uint8_t behaviour)
    {
        Vehicle(i, {5.0f, 0.0f, 5.0f, 1.0f});
        S().BindPhysicalSlot(i, i, 0, 1, 0.0f, 0.0f, 0);
        // Cleared after the bind, so the frames of a test start with an empty list of newly
        // physical vehicles.
        S().newlyPhysicalCount = 0;
        // Mode and behaviour are written after the bind, so these are the values the first frame
        // sees, whatever the bind stored.
        S().vehicles[i].physicalDrivingMode = mode;
        S().vehicles[i].behaviourState = behaviour;
        // With the camera at the origin the vehicle at (5, 0, 5) is about 7 m away, far inside the
        // 1000 m limit, so distance cannot despawn it in the middle of a test.
        S().cameraMatrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    }

    CommandBatch batch;
    TrafficRecordSet requested;
    // S().sceneOutput holds a plain pointer to this object, so the fixture keeps ownership and
    // must outlive the steps that read the pairs.
    std::unique_ptr<VX::Scene::SceneOutput> output = std::make_unique<VX::Scene::SceneOutput>();
};

// Vehicle 5 appears in three pairs, on either side and with partners inside and outside the
// traffic range, and still ends up with a single command.
TEST_F(TrafficPhysicalTest, AVehicleTouchingTwoThingsGetsOneProxyCommandWithTheLastValues)
{
    Vehicle(5, {100.0f, 2.0f, -50.0f, 1.0f});
    Vehicle(6, {0.0f, 0.0f, 0.0f, 1.0f});
    // Vehicle 6 is physical already, so touching it gives vehicle 5 a proxy but none to vehicle 6
    // itself.
    S().vehicles[6].flags |= TrafficVehicle::kPhysical;
    // The x lane of speedVector is the forward speed. The vehicle faces +z, so it comes out as a
    // linear velocity of 4 along z.
    S().vehicles[5].speedVector.x = 4.0f;
    S().vehicles[5].physicsCreateByte = 9;
    Pair(1005, 1006);
    Pair(999, 1005);  // below the first scene id
    // 1409 - 1000 is index 409, one beyond the last vehicle index, 408. An id outside the range
    // still counts as something vehicle 5 has touched.
    Pair(1409, 1005); // past the last
    S().RequestPhysicsProxies(requested, batch);
    auto commands = Batch();
    ASSERT_EQ(commands.size(), 1u);
    const Commands::VehicleCreateCommand& c = *commands[0];
    EXPECT_EQ(c.id, 1u);
    // The command names its vehicle in three ways: handle is the plain index, key the entity id
    // and modelNumber the scene id. Mixing them up would reach another vehicle or none.
    EXPECT_EQ(c.handle, 5);
    EXPECT_EQ(c.key, int32_t(S().firstEntityId + 5));
    EXPECT_EQ(c.modelNumber, 1005);
    EXPECT_EQ(c.simulate, 0u) << "a kinematic proxy";
    EXPECT_EQ(c.hold, 1) << "simulated here";
    EXPECT_EQ(c.lastFlag, 9);
    // The render matrix: the model's offset moved with the vehicle.
    EXPECT_EQ(c.transform.rows[3].x, 100.0f);
    EXPECT_EQ(c.transform.rows[3].y, 2.5f);
    EXPECT_EQ(c.transform.rows[3].z, -49.0f);
    EXPECT_EQ(c.linearVelocity.z, 4.0f);
    EXPECT_EQ(c.angularVelocity.x, 0.0f);
    EXPECT_TRUE(requested.Test(5));
    EXPECT_FALSE(requested.Test(6));
    // Asked again in the step after it moved: the same command, new values.
    S().worldMatrices[5].rows[3].x = 120.0f;
    // The bit in the requested set is on by now, so this call has to find the existing record and
    // rewrite it in place. A second record would make the size 2.
    S().RequestPhysicsProxy(S().firstEntityId + 5, requested, batch);
    commands = Batch();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->transform.rows[3].x, 120.0f);
}

// Without any contact pair, the active racing car draws a proxy for the closest vehicle that has a
// body created and is not physical yet.
TEST_F(TrafficPhysicalTest, TheNearestBodyVehicleWithin200MetresGetsAProxy)
{
    struct Case
    {
        const char* what;
        bool carActive;
        float far;
        int32_t expected;
    };
    const Case cases[] = {
        {"nearest wins", true, 150.0f, 8},
        {"200 m is too far", true, 200.0f - 1.0f, 8},
        {"no active car", false, 150.0f, -1},
    };
    for (const Case& c : cases)
    {
        batch.Initialise();
        requested.Clear();
        // Candidates come from this set, so marks left by the case before would carry over if it
        // were not emptied.
        S().bodyCreated.Clear();
        LocalCar(c.carActive, {0.0f, 0.0f, 0.0f, 1.0f});
        // The height of -0.5 cancels the model's 0.5, and the model's 1 forward is added to z. The
        // render matrix thus lies exactly z + 1 from the car at the origin: vehicle 7 at z = 150
        // is measured as 151 m and vehicle 8 at z = 100 as 101 m.
        Vehicle(7, {0.0f, -0.5f, c.far, 1.0f});
        Vehicle(8, {0.0f, -0.5f, c.far - 50.0f, 1.0f});
        Vehicle(9, {0.0f, -0.5f, 10.0f, 1.0f});
        // Vehicle 9 is the closest at 11 m, but being physical it must be passed over. Both the
        // flag and the set are written because the two are kept in step.
        S().vehicles[9].flags |= TrafficVehicle::kPhysical;
        S().physical.Set(9);
        for (uint32_t i : {7u, 8u, 9u})
            S().bodyCreated.Set(i);
        S().RequestPhysicsProxies(requested, batch);
        const auto commands = Batch();
        if (c.expected < 0)
            EXPECT_TRUE(commands.empty()) << c.what;
        else
        {
            ASSERT_EQ(commands.size(), 1u) << c.what;
            EXPECT_EQ(commands[0]->handle, c.expected) << c.what;
        }
    }
    // Exactly 200 m (the render matrix's position) is not below the limit.
    batch.Initialise();
    requested.Clear();
    S().bodyCreated.Clear();
    LocalCar(true, {0.0f, 0.0f, 0.0f, 1.0f});
    // 199 plus the offset's 1 gives 200 exactly, and the comparison is strict. Vehicle 7 is the
    // one candidate here, so the batch stays empty.
    Vehicle(7, {0.0f, -0.5f, 199.0f, 1.0f});
    S().bodyCreated.Set(7);
    S().RequestPhysicsProxies(requested, batch);
    EXPECT_TRUE(Batch().empty());
}

// Appending copies the batch's records behind those already in the target and either takes them
// all or changes nothing.
TEST_F(TrafficPhysicalTest, TheBatchIsAppendedWholeAfterTheTargetsRecordsOrNotAtAll)
{
    Vehicle(3, {1.0f, 2.0f, 3.0f, 1.0f});
    Vehicle(4, {4.0f, 5.0f, 6.0f, 1.0f});
    S().RequestPhysicsProxy(S().firstEntityId + 3, requested, batch);
    S().RequestPhysicsProxy(S().firstEntityId + 4, requested, batch);
    // An odd-sized record goes in first, so that the start of the next one shows the rounding: 20
    // bytes used, next record at offset 32.
    ASSERT_NE(world->AllocateVehicleWorldCommand(20), nullptr);
    ASSERT_TRUE(batch.AppendTo(world->list));
    ASSERT_EQ(world->GetCount(), 3);
    const auto* first = static_cast<const uint8_t*>(world->GetEntry(1).data);
    EXPECT_EQ(first - world->list.base, 32) << "20 used bytes rounded up to 16";
    EXPECT_EQ(world->GetEntry(1).size, uint32_t(sizeof(Commands::VehicleCreateCommand)));
    EXPECT_EQ(static_cast<const Commands::VehicleCreateCommand*>(world->GetEntry(2).data)->handle, 4);
    EXPECT_EQ(static_cast<const Commands::VehicleCreateCommand*>(world->GetEntry(2).data)->transform.rows[3].x,
              4.0f);
    // Padding is added when a following record is placed, not after the last one. The total is 32,
    // plus the first command rounded to its slot, plus the second command at its bare size.
    EXPECT_EQ(world->list.used, int32_t(32 + RecordSlotBytes(sizeof(Commands::VehicleCreateCommand)) +
                                        sizeof(Commands::VehicleCreateCommand)));
    // A target without room for all of it is left as it was.
    while (world->AllocateVehicleWorldCommand(16) != nullptr)
    {
    }
    // Count and used bytes are noted before the failing append. A partial copy would change at
    // least one of them, even if the result were false.
    const int32_t count = world->GetCount();
    const int32_t used = world->list.used;
    EXPECT_FALSE(batch.AppendTo(world->list));
    EXPECT_EQ(world->GetCount(), count);
    EXPECT_EQ(world->list.used, used);
}

// The batch holds 20 commands, so vehicles 0 to 19 fit and vehicle 20 is turned away. Its bit
// stays clear, which keeps the requested set equal to the vehicles that really have a command in
// the batch.
TEST_F(TrafficPhysicalTest, ABatchOfTwentyCommandsRefusesTheTwentyFirstAndLeavesItUnrequested)
{
    for (uint32_t i = 0; i < 21; ++i)
    {
        Vehicle(i, {0.0f, 0.0f, float(i), 1.0f});
        S().RequestPhysicsProxy(S().firstEntityId + i, requested, batch);
    }
    EXPECT_EQ(batch.List().count, 20);
    EXPECT_TRUE(requested.Test(19));
    EXPECT_FALSE(requested.Test(20));
}

// The stage depends on the upper 32 bits of the generator's state as they stand before it is
// stepped.
TEST_F(TrafficPhysicalTest, AStuntDrawsItsStageFromTheGeneratorsHighWordBeforeTheStep)
{
    struct Case
    {
        uint64_t state;
        uint32_t stage;
    };
    // The first state has a high word of 0 and a busy low word, so drawing from the low half would
    // show. High words 50 and 100 give stage 1, while 0, 49 and 101 give stage 2, so the rule is
    // not a single threshold.
    const Case cases[] = {{0x00000000DEADBEEFull, 2}, {uint64_t(49) << 32, 2}, {uint64_t(50) << 32, 1},
                          {uint64_t(100) << 32, 1}, {uint64_t(101) << 32, 2}};
    // Each case takes a fresh vehicle, because one that is physical already is refused.
    uint32_t i = 40;
    for (const Case& c : cases)
    {
        Vehicle(i, {0.0f, 0.0f, 0.0f, 1.0f});
        S().randomB.state = c.state;
        // After the vehicle come the driving mode (3, a stunt), the mode's parameter, the
        // command's simulate value and the binding mode; the last argument is the owner.
        S().MakeVehiclePhysical(i, 3, 77, 2, 1, requested, batch, 0);
        const TrafficVehicle& v = S().vehicles[i];
        EXPECT_EQ(v.stuntStage, c.stage) << std::hex << c.state;
        EXPECT_EQ(v.physicalDrivingMode, 3);
        EXPECT_EQ(v.modeParameter, 77);
        EXPECT_EQ(v.stuntTimer, 0.0f);
        // One step of a 64-bit linear congruential generator, wrapping modulo 2 to the 64th. A
        // second draw anywhere in the call would leave a different state.
        EXPECT_EQ(S().randomB.state, c.state * 0x5851F42D4C957F2Dull + 1) << "stepped once";
        ++i;
    }
}

// Follows one successful call through everything it must keep in agreement: the vehicle's flag and
// the physical set, the slot and its mask, the owner, the note for the newly physical list and the
// command in the batch.
TEST_F(TrafficPhysicalTest, MakingAVehiclePhysicalBindsTheLowestFreeSlotAndNotesIt)
{
    Vehicle(12, {0.0f, 0.0f, 0.0f, 1.0f});
    S().physicsSlotMask = 0x1; // slot 0 taken
    S().newlyPhysicalCount = 0;
    S().MakeVehiclePhysical(12, 7, 5, 2, 1, requested, batch, 0);
    const TrafficVehicle& v = S().vehicles[12];
    EXPECT_EQ(v.flags & TrafficVehicle::kPhysical, TrafficVehicle::kPhysical);
    EXPECT_TRUE(S().physical.Test(12));
    EXPECT_EQ(v.physicsSlot, 1);
    EXPECT_EQ(S().physicsSlots[1].vehicle, 12);
    // Bit 0 was set before and slot 1 adds bit 1, giving 0x3. The slot's vehicle field and the
    // vehicle's physicsSlot must name each other.
    EXPECT_EQ(S().physicsSlotMask, 0x3u);
    EXPECT_EQ(v.bindingMode, 1);
    EXPECT_EQ(v.physicalDrivingMode, 7);
    EXPECT_EQ(S().owners[12], 0);
    ASSERT_EQ(S().newlyPhysicalCount, 1u);
    EXPECT_EQ(S().newlyPhysical[0].vehicle, 12);
    EXPECT_EQ(S().newlyPhysical[0].value, 5);
    EXPECT_EQ(S().newlyPhysical[0].mode, 1u);
    EXPECT_EQ(S().newlyPhysical[0].flag, 1);
    const auto commands = Batch();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->simulate, 2u) << "dynamic from the start";
    EXPECT_EQ(commands[0]->hold, 1);
}

// With every slot free the first vehicle takes slot 0, its physical time starting at 0. Bound
// again, woken from its proxy after 3.7 s of physical driving, it keeps its slot and counts its
// physical time afresh, so it cannot rejoin its lane at once.
TEST_F(TrafficPhysicalTest, ABindingTakesSlotZeroFirstAndABindingAgainRestartsThePhysicalTime)
{
    Vehicle(37, {3.2f, 0.0f, -7.9f, 1.0f});
    TrafficVehicle& v = S().vehicles[37];
    // The time of an earlier physical spell does not carry over.
    v.timeSinceBinding = 6.2f;
    S().physicsSlotMask = 0;
    // The fourth argument becomes the vehicle's bindingMode; the second call passes 2 and the
    // field follows.
    S().BindPhysicalSlot(37, 37, 4, 1, 0.25f, -0.5f, 0);
    EXPECT_EQ(v.timeSinceBinding, 0.0f);
    EXPECT_EQ(v.physicsSlot, 0);
    EXPECT_EQ(S().physicsSlots[0].vehicle, 37);
    EXPECT_EQ(S().physicsSlotMask, 0x1u);
    v.timeSinceBinding = 3.7f;
    // The vehicle holds slot 0 already, so the mask must stay 0x1. Taking another slot here would
    // leave slot 0 occupied with no vehicle using it.
    S().BindPhysicalSlot(37, 37, 4, 2, 0.0f, 0.0f, 0);
    EXPECT_EQ(v.timeSinceBinding, 0.0f);
    EXPECT_EQ(v.bindingMode, 2);
    EXPECT_EQ(v.physicsSlot, 0);
    EXPECT_EQ(S().physicsSlotMask, 0x1u);
}

// Starts from a vehicle that would be accepted and spoils one condition per case. A refusal must
// leave the batch, the physical set and the slot mask untouched.
TEST_F(TrafficPhysicalTest, VehiclesThatCannotBeMadePhysicalAreLeftAlone)
{
    struct Case
    {
        const char* what;
        uint8_t flags;
        uint8_t mode;
        uint8_t noPhysics;
        uint64_t slots;
    };
    // Both flags are needed. The second and third cases drop one of them each, and mode 0xFF
    // stands for no driving mode.
    const uint8_t ok = TrafficVehicle::kInUse | TrafficVehicle::kDriven;
    const Case cases[] = {
        {"no physics", ok, 0xFF, 1, 0},
        {"not active", TrafficVehicle::kDriven, 0xFF, 0, 0},
        {"no scene sphere", TrafficVehicle::kInUse, 0xFF, 0, 0},
        {"physical already", ok | TrafficVehicle::kPhysical, 0xFF, 0, 0},
        {"in a driving mode", ok, 5, 0, 0},
        {"all 15 slots used", ok, 0xFF, 0, 0x7FFF},
    };
    for (const Case& c : cases)
    {
        batch.Initialise();
        requested.Clear();
        Vehicle(60, {0.0f, 0.0f, 0.0f, 1.0f});
        // Written after Vehicle(), which sets up an ordinary vehicle, so that the case's flags are
        // the ones tested.
        S().vehicles[60].flags = c.flags;
        S().vehicles[60].physicalDrivingMode = c.mode;
        S().noPhysics = c.noPhysics;
        S().physicsSlotMask = c.slots;
        // The bit is cleared even for the case that is physical already. That refusal therefore
        // comes from the flag, and the set can show afterwards that nothing was bound.
        S().physical.Reset(60);
        S().MakeVehiclePhysical(60, 0, 0, 2, 1, requested, batch, 0);
        EXPECT_EQ(batch.List().count, 0) << c.what;
        EXPECT_FALSE(S().physical.Test(60)) << c.what;
        EXPECT_EQ(S().physicsSlotMask, c.slots) << c.what;
    }
    S().noPhysics = 0;
    S().physicsSlotMask = 0;
}

// Three request paths lead to the same take but differ in whose wish they carry. Here player 3
// owns the vehicle while player 0 is local.
TEST_F(TrafficPhysicalTest, ANetworkOwnedVehicleIsTakenOnlyByANetworkRequest)
{
    Local(0);
    Player(3, 4);
    Vehicle(70, {0.0f, 0.0f, 0.0f, 1.0f});
    S().owners[70] = 3;
    // A job request (check 2) and a local take (check 1) are refused.
    S().batchSlots[0].output.requests[0] = {70, 7, 0, 0};
    S().batchSlots[0].output.count = 1;
    S().localTakes.Push(70);
    // Requests are consumed whether or not they are granted, so both lists are empty afterwards
    // and a refused request is not tried again next frame.
    S().ProcessJobPhysicalRequests(requested, batch);
    S().ProcessLocalPhysicalRequests(requested, batch);
    EXPECT_EQ(batch.List().count, 0);
    EXPECT_FALSE(S().physical.Test(70));
    EXPECT_EQ(S().batchSlots[0].output.count, 0u);
    EXPECT_EQ(S().localTakes.count, 0u);
    // A network request carries the remote owner and is accepted.
    S().networkRequested.Push(70);
    S().ProcessNetworkPhysicalRequests(requested, batch);
    ASSERT_EQ(batch.List().count, 1);
    EXPECT_TRUE(S().physical.Test(70));
    // The owner stays player 3. The body is simulated in this world, but its command carries hold
    // 0 and binding mode 0, as the motion belongs to the remote player.
    EXPECT_EQ(S().owners[70], 3);
    EXPECT_EQ(Batch()[0]->simulate, 1u);
    EXPECT_EQ(Batch()[0]->hold, 0) << "simulated elsewhere";
    EXPECT_EQ(S().vehicles[70].bindingMode, 0);
    EXPECT_EQ(S().networkRequested.count, 0u);
    // A vehicle nobody owns is taken by the local player.
    Vehicle(71, {0.0f, 0.0f, 0.0f, 1.0f});
    // An owner of -1 means nobody, so a local request succeeds and writes the local player, 0, as
    // the new owner.
    S().owners[71] = -1;
    S().sensingRequests[0] = {71, 7};
    S().sensingRequestCount = 1;
    // The same call serves the job batches and the sensing requests. The earlier entry in the
    // batch slot was consumed above, so only vehicle 71 is asked for now.
    S().ProcessJobPhysicalRequests(requested, batch);
    EXPECT_TRUE(S().physical.Test(71));
    EXPECT_EQ(S().owners[71], 0);
    EXPECT_EQ(S().sensingRequestCount, 0u);
}

// Adds a vehicle world that S() can find through the module directory, with up to ten bodies
// placed in its traffic slots by hand.
class TrafficWorldSyncTest : public TrafficPhysicalTest
{
protected:
    void SetUp() override
    {
        TrafficPhysicalTest::SetUp();
        // The directory stores a pointer to the handle, so the handle is a fixture member and
        // lives as long as the test body runs.
        GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, &vehiclesHandle);
    }
    // A used slot of the vehicle world holding a body for the vehicle at a pose.
    TrafficPhysicsObject& Body(int32_t slot, uint32_t vehicle, const Matrix44& pose, bool proxy)
    {
        // A reader needs three things to agree: the occupancy bit, the entity id as key and the
        // pointer to the object. The slot must be 0 to 9, the size of the bodies array, and it
        // need not match the vehicle's own physicsSlot.
        PhysicsVehicleSlots& slots = vehicles->simWorld.trafficSlots;
        bodies[slot] = std::make_unique<TrafficPhysicsObject>();
        bodies[slot]->offsetMatrix = pose;
        // A parked body is a proxy that follows the traffic; one that is not parked has been woken
        // and moves by itself.
        bodies[slot]->SetParked(proxy);
        slots.occupancy |= uint64_t(1) << slot;
        slots.slots[slot].key = int32_t(S().firstEntityId + vehicle);
        slots.slots[slot].vehicle = bodies[slot].get();
        return *bodies[slot];
    }
    std::unique_ptr<VehicleWorldModule> vehicles = std::make_unique<VehicleWorldModule>();
    // Members are initialised in the order they are declared, so the module must stay above the
    // handle that takes its pointer.
    ModuleHandle vehiclesHandle{vehicles.get()};
    std::unique_ptr<TrafficPhysicsObject> bodies[10];
};

// Ownership of a woken body is settled by player slot: an owner with a greater slot than the local
// player's keeps it, otherwise the local player takes it.
TEST_F(TrafficWorldSyncTest, AWokenProxyIsBoundOrYieldedToAGreaterSlotAndItsPoseComesBack)
{
    Local(0);
    // The first argument is the player and the second its slot. The local player 0 has slot 2,
    // player 3 has slot 5 and player 4 has slot 1.
    Player(0, 2);
    Player(3, 5);
    Player(4, 1);
    Matrix44 pose;
    pose.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    pose.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pose.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.rows[3] = {10.0f, 3.5f, 20.0f, 1.0f};
    for (uint32_t i : {80u, 81u, 82u, 83u})
        Vehicle(i, {0.0f, 0.0f, 0.0f, 1.0f});
    S().owners[80] = 3; // slot 5 beats the local 2
    S().owners[81] = 4; // slot 1 does not
    S().owners[82] = -1;
    Body(0, 80, pose, false);
    Body(1, 81, pose, false);
    Body(2, 82, pose, false);
    Body(3, 83, pose, true); // still a proxy
    S().SyncFromVehicleWorld();
    EXPECT_FALSE(S().physical.Test(80));
    // Yielding posts a hold command with hold 0 for vehicle 80 alone. Vehicles 81 and 82 are bound
    // locally with the hold they had.
    const auto holds = WorldCommands<Commands::TrafficHoldCommand>(5);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0]->handle, 80);
    EXPECT_EQ(holds[0]->hold, 0);
    EXPECT_TRUE(S().physical.Test(81));
    EXPECT_EQ(S().owners[81], 0);
    EXPECT_EQ(S().vehicles[81].bindingMode, 2);
    EXPECT_TRUE(S().physical.Test(82));
    EXPECT_FALSE(S().physical.Test(83));
    // Every woken body's pose comes back without the model's offset (0, 0.5, 1) turned with it.
    for (uint32_t i : {80u, 81u, 82u})
    {
        const Matrix44& w = S().worldMatrices[i];
        EXPECT_EQ(w.rows[0].z, -1.0f) << i;
        EXPECT_EQ(w.rows[2].x, 1.0f) << i;
        // The offset (0, 0.5, 1) goes through the body's turn: its 1 forward follows row 2 and
        // points along +x, giving (1, 0.5, 0). Taken from (10, 3.5, 20) this leaves (9, 3, 20).
        // Subtracting the unturned offset would give x = 10 and z = 19.
        EXPECT_FLOAT_EQ(w.rows[3].x, 9.0f) << i;
        EXPECT_FLOAT_EQ(w.rows[3].y, 3.0f) << i;
        EXPECT_FLOAT_EQ(w.rows[3].z, 20.0f) << i;
        Matrix44 back;
        // Reading the matrix puts the offset back on, 9 + 1 and 3 + 0.5, so a round trip must end
        // at the body's pose.
        S().GetVehicleMatrix(&back, i);
        EXPECT_FLOAT_EQ(back.rows[3].x, 10.0f) << i;
        EXPECT_FLOAT_EQ(back.rows[3].y, 3.5f) << i;
    }
    EXPECT_EQ(S().worldMatrices[83].rows[3].x, 0.0f) << "a proxy is left to the traffic";
}

// A model whose offset is turned a quarter round: the body's pose comes back through the
// offset's inverse, and reading the vehicle's matrix again gives the body's pose.
TEST_F(TrafficWorldSyncTest, AWokenBodyComesBackThroughATurnedModelOffset)
{
    Local(0);
    Player(0, 2);
    Matrix44& local = S().modelLocalMatrices[0];
    local.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    local.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    local.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    local.rows[3] = {0.0f, 0.5f, 1.0f, 1.0f};
    Matrix44 pose;
    pose.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pose.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    pose.rows[3] = {10.0f, 3.5f, 20.0f, 1.0f};
    Vehicle(82, {0.0f, 0.0f, 0.0f, 1.0f});
    S().owners[82] = -1;
    Body(2, 82, pose, false);
    S().SyncFromVehicleWorld();
    ASSERT_TRUE(S().physical.Test(82));
    // The inverse of the offset's turn, then its position (0, 0.5, 1) turned by it taken off.
    const float expected[4][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {11, 3, 20}};
    // The inverse of the quarter turn is its transpose, which gives the first three rows. Through
    // it the offset (0, 0.5, 1) becomes (-1, 0.5, 0), and (10, 3.5, 20) minus that is (11, 3, 20).
    const Matrix44& w = S().worldMatrices[82];
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_NEAR(w.rows[r].x, expected[r][0], 1e-6f) << r;
        EXPECT_NEAR(w.rows[r].y, expected[r][1], 1e-6f) << r;
        EXPECT_NEAR(w.rows[r].z, expected[r][2], 1e-6f) << r;
    }
    // The velocity taken from the body is a direction: its fourth lane, which the scene's motion
    // broadcast scales with the others, is 0.
    const Vector4& velocity = S().vehicles[82].velocity;
    EXPECT_EQ(velocity.w, 0.0f);
    // Applying the turned offset again must restore the identity turn and (10, 3.5, 20). An
    // inverse multiplied on the wrong side would fail here or in the rows above.
    Matrix44 back;
    S().GetVehicleMatrix(&back, 82);
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_NEAR(back.rows[r].x, pose.rows[r].x, 1e-6f) << r;
        EXPECT_NEAR(back.rows[r].y, pose.rows[r].y, 1e-6f) << r;
        EXPECT_NEAR(back.rows[r].z, pose.rows[r].z, 1e-6f) << r;
    }
}

// Leaving physics has to undo the binding, hand control to the driver and refill the ground
// probes, which otherwise would describe the place where the vehicle became physical.
TEST_F(TrafficWorldSyncTest, AVehicleBackOnItsLaneLeavesPhysicsAndItsDriverTakesOver)
{
    Driven(90, 5, 0);
    S().drivers[90].releaseFlags = TrafficDriver::kActive;
    S().drivers[90].controlMode = 2;
    // z is the rear probe's distance along the forward axis and w the front one's. From z = 5
    // these give 5 - 1.5 = 3.5 and 5 + 2 = 7; the y of probeVector goes into the w lane of the
    // point.
    S().models[0].probes = {0.0f, 0.0f, -1.5f, 2.0f};
    S().models[0].probeVector = {0.0f, 0.65f, 0.0f, 0.0f};
    S().ReturnToTraffic(90);
    EXPECT_FALSE(S().physical.Test(90));
    EXPECT_EQ(S().vehicles[90].flags & TrafficVehicle::kPhysical, 0);
    EXPECT_EQ(S().drivers[90].controlMode, 6);
    EXPECT_TRUE(S().alive.Test(90));
    const TrafficGroundProbe& probe = S().groundProbes[90];
    EXPECT_EQ(probe.samples[0].point.z, 7.0f) << "front: position + 2 forward";
    EXPECT_EQ(probe.samples[1].point.z, 3.5f) << "rear: position - 1.5 forward";
    EXPECT_EQ(probe.samples[0].point.w, 0.65f);
    EXPECT_EQ(probe.samples[1].direction.y, 1.0f);
    const auto removes = WorldCommands<Commands::TrafficRemoveCommand>(2);
    // The body in the vehicle world is taken away by a remove command. It is counted before
    // vehicle 91 is set up, so it can belong only to vehicle 90.
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0]->handle, 90);
    // A vehicle whose driver is gone is despawned.
    Driven(91, 5, 0);
    S().drivers[91].releaseFlags = 0;
    S().ReturnToTraffic(91);
    EXPECT_FALSE(S().alive.Test(91));
}

// Two separate limits are tested on either side: a height of -500 and a distance of 1000 m from
// the camera.
TEST_F(TrafficPhysicalTest, FarOrFallenVehiclesAreDespawned)
{
    struct Case
    {
        Vector4 position;
        bool despawned;
    };
    // The fallen vehicle at -500.5 is well within 1000 m, so its height alone decides. The points
    // on the ground form a 3-4-5 triangle, 600 and 800 giving exactly 1000, and the extra half
    // metre makes about 1000.4.
    const Case cases[] = {{{0.0f, -500.5f, 0.0f, 1.0f}, true},
                          {{0.0f, -499.5f, 0.0f, 1.0f}, false},
                          {{600.0f, 0.0f, 800.0f, 1.0f}, false}, // exactly 1000 m
                          {{600.0f, 0.0f, 800.5f, 1.0f}, true}};
    S().cameraMatrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (const Case& c : cases)
    {
        // Sets the vehicle up again for every case, as an earlier one may have despawned it.
        Vehicle(95, c.position);
        EXPECT_EQ(S().DespawnIfFar(95), c.despawned) << c.position.y << " " << c.position.z;
        EXPECT_EQ(S().alive.Test(95), !c.despawned);
    }
}

TEST_F(TrafficPhysicalTest, AStuckCarWithNoInputIsBoxedInAfterTenSeconds)
{
    Driven(100, 5, 1);
    S().dt = 0.5f;
    // 19 frames of 0.5 s make 9.5 s, and the call after the loop brings the timer to 10. Half
    // seconds add up without rounding, so the limit falls on exactly that frame.
    for (int frame = 0; frame < 19; ++frame)
        S().DrivePhysicalVehicles();
    EXPECT_EQ(S().vehicles[100].behaviourState, 1) << "9.5 s";
    EXPECT_EQ(world->GetCount(), 0) << "behaviour 1 posts nothing";
    S().DrivePhysicalVehicles();
    EXPECT_EQ(S().vehicles[100].behaviourState, 3);
    EXPECT_EQ(S().vehicles[100].behaviourSubState, 1);
    // The timer starts afresh on the change, so the time spent stuck is not counted again later.
    EXPECT_EQ(S().physicsSlots[S().vehicles[100].physicsSlot].stuckTimer, 0.0f);
}

// A physical car with no driving mode only has its start controls sent: no behaviour runs, so
// standing still for twelve seconds does not box it in.
TEST_F(TrafficPhysicalTest, ACarWithNoDrivingModeOnlyHasItsControlsSent)
{
    Driven(100, 0, 1);
    S().dt = 0.5f;
    // 24 frames of 0.5 s are two seconds beyond the limit that boxes in a car with a driving mode.
    for (int frame = 0; frame < 24; ++frame)
        S().DrivePhysicalVehicles();
    EXPECT_EQ(S().vehicles[100].behaviourState, 1);
    EXPECT_GT(world->GetCount(), 0) << "the controls go out";
}

TEST_F(TrafficPhysicalTest, ABoxedInCarWaitsFourSecondsThenHandbrakesIntoDrivingBack)
{
    Driven(101, 5, 3);
    S().vehicles[101].behaviourSubState = 1;
    S().vehicles[101].lampFlags = TrafficVehicle::kIndicator | TrafficVehicle::kIndicatorPhase | TrafficVehicle::kHazard;
    S().dt = 1.0f;
    for (int frame = 0; frame < 3; ++frame)
        S().DrivePhysicalVehicles();
    EXPECT_EQ(S().vehicles[101].physicalDrivingMode, 5);
    // The list holds the drive commands of all frames so far, since the world's commands are not
    // cleared in between. Hence the size is the number of frames and the last entry is the newest.
    auto drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[2]->controls.handbrake, 0.0f);
    EXPECT_EQ(drives[2]->controls.trafficIndex, 101);
    EXPECT_EQ(drives[2]->handle, 101);
    S().vehicles[101].physicalDrivingMode = 6; // kept out of the behaviour by its mode otherwise
    S().vehicles[101].physicalDrivingMode = 5;
    // The fourth second ends the wait in this very frame: the handbrake goes on, the indicator and
    // its phase are switched off and the hazard lamps are kept.
    S().DrivePhysicalVehicles(); // timer 4.0
    drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[3]->controls.handbrake, 1.0f);
    EXPECT_EQ(drives[3]->controls.controlScale, 1.0f);
    EXPECT_EQ(S().vehicles[101].lampFlags, TrafficVehicle::kHazard);
    // From the next frame it drives back: its lane target is 40 m ahead, its lane runs at 8 m/s.
    EXPECT_EQ(S().vehicles[101].behaviourState, 0);
    // The vehicle stands at z = 5. Row 1 of the motion state is the lane's direction and the w
    // lane of row 3 its speed; without them the car would have nothing to drive towards.
    S().vehicles[101].laneTarget = {5.0f, 0.0f, 45.0f, 1.0f};
    S().motionStates[101].rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    S().motionStates[101].rows[3].w = 8.0f;
    S().DrivePhysicalVehicles();
    drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    ASSERT_EQ(drives.size(), 5u);
    EXPECT_EQ(drives[4]->controls.handbrake, 0.0f);
    EXPECT_EQ(drives[4]->controls.throttle, 1.0f);
    EXPECT_EQ(S().vehicles[101].behaviourState, 0);
}

// The vehicle is placed so that its position already suits a return, leaving the time since the
// binding as the one thing that decides.
TEST_F(TrafficPhysicalTest, RejoiningTheLaneNeedsFiveSecondsOfPhysics)
{
    for (const float bound : {1.0f, 5.5f})
    {
        Driven(102, 5, 0);
        TrafficVehicle& v = S().vehicles[102];
        v.bindingMode = 1;
        v.laneTarget = S().worldMatrices[102].rows[3];
        v.laneTarget.z += 0.5f; // half a metre ahead, straight along the lane
        S().motionStates[102].rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
        S().motionStates[102].rows[3].w = 8.0f;
        // The driver must be active, as a vehicle without one is despawned on its return and not
        // handed back.
        S().drivers[102].releaseFlags = TrafficDriver::kActive;
        v.timeSinceBinding = bound;
        S().dt = 0.02f;
        S().DrivePhysicalVehicles();
        // One frame adds 0.02 s: 1.02 s is too short and the vehicle stays physical, while 5.52 s
        // is past the limit and it leaves.
        EXPECT_EQ(S().physical.Test(102), bound < 5.0f) << bound;
    }
}

TEST_F(TrafficPhysicalTest, APlacedObjectHoldsItsBrakesThreeSecondsAfterTheLastTouch)
{
    Driven(360, 0, 0);
    S().dt = 1.0f;
    std::vector<float> brakes;
    for (int frame = 0; frame < 4; ++frame)
    {
        S().DrivePhysicalVehicles();
        const auto drives = WorldCommands<Commands::TrafficDriveCommand>(3);
        ASSERT_EQ(drives.size(), size_t(frame + 1));
        // Brake and handbrake are added so that one number covers both; a sum of 2 means both are
        // fully on.
        brakes.push_back(drives.back()->controls.brake + drives.back()->controls.handbrake);
    }
    // The timer reads 1, 2, 3 and 4 s. At exactly 3 the brakes are still off because the limit
    // must be exceeded.
    EXPECT_EQ(brakes, (std::vector<float>{0.0f, 0.0f, 0.0f, 2.0f})) << "held once above 3 s";
}
} // namespace traffic_physical_test

namespace traffic_physical_test
{
// No body moves this car, so its speed does not change during the 15 s. It is the throttle being
// applied that keeps it from counting as stuck, unlike the car without inputs that is boxed in at
// 10 s.
TEST_F(TrafficPhysicalTest, ACarThatDrivesKeepsItsStuckTimerAtZero)
{
    Driven(103, 5, 0);
    TrafficVehicle& v = S().vehicles[103];
    v.bindingMode = 1;
    v.laneTarget = {5.0f, 0.0f, 60.0f, 1.0f}; // far ahead: gas
    S().motionStates[103].rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    S().motionStates[103].rows[3].w = 8.0f;
    S().dt = 0.5f;
    for (int frame = 0; frame < 30; ++frame)
        S().DrivePhysicalVehicles();
    const auto drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    ASSERT_EQ(drives.size(), 30u);
    EXPECT_GT(drives.back()->controls.throttle, 0.0f);
    EXPECT_EQ(v.behaviourState, 0) << "15 s of driving is not being stuck";
    EXPECT_EQ(S().physicsSlots[v.physicsSlot].stuckTimer, 0.0f);
}

// The body is built from the physics of the vehicle's model, read from its data A at load: the
// data words are that handle moved on to the data record; a model without physics sends none.
TEST_F(TrafficPhysicalTest, TheCreateCommandCarriesItsModelsPhysics)
{
    static const uint32_t definition[4] = {};
    struct Case
    {
        uint8_t model;
        uint32_t record;
        uint32_t wantWords[2];
        const void* wantDefinition;
        uint32_t wantIndex;
    };
    // With a record at 5216 the second data word is 40 + 5216 = 5256 and the first is passed on
    // unchanged. A record of 0 means no physics, so both words, the definition and its index are
    // empty.
    const Case cases[] = {
        {2, 5216, {0x12345678u, 40u + 5216u}, definition, 3u},
        {4, 0, {0u, 0u}, nullptr, 0u},
    };
    uint32_t index = 13;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.model));
        Vehicle(index, {0.0f, 0.0f, 0.0f, 1.0f});
        TrafficVehicle& v = S().vehicles[index];
        v.model = c.model;
        // The mix entry's description is not what the body is built from.
        const uint32_t description[2] = {0x0BADF00Du, 16u};
        // Different words are put here on purpose: if the command took its data from the vehicle
        // instead of the model, the comparison below would fail.
        std::memcpy(&v.dataReference, description, sizeof description);
        const uint32_t handle[2] = {0x12345678u, 40u};
        // Copies the raw words into the handle, as the test has no loaded resource to make one
        // from.
        std::memcpy(&S().modelA[c.model], handle, sizeof handle);
        S().modelPhysicsRecords[c.model] = c.record;
        S().modelPhysicsDefinitions[c.model] = c.record != 0 ? definition : nullptr;
        S().modelDefinitionIndices[c.model] = c.record != 0 ? 3u : 0u;
        batch.Initialise();
        requested.Clear();
        S().MakeVehiclePhysical(index, 0, 0, 1, 0, requested, batch, 0);
        const auto commands = Batch();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0]->dataWords[0], c.wantWords[0]);
        EXPECT_EQ(commands[0]->dataWords[1], c.wantWords[1]);
        EXPECT_EQ(commands[0]->definition, c.wantDefinition);
        EXPECT_EQ(commands[0]->definitionIndex, c.wantIndex);
        EXPECT_EQ(commands[0]->simulate, 1u);
        // The made-up handle is replaced by an empty one, so nothing later treats it as a loaded
        // resource.
        S().modelA[c.model] = DovResource::THandle();
        ++index;
    }
}

// Runs the whole step: contact pairs and the local take meet in one batch, which then goes to the
// vehicle world.
TEST_F(TrafficPhysicalTest, TheStepPutsTheFramesCreateCommandsIntoTheVehicleWorldInOnePiece)
{
    Vehicle(14, {3.0f, 0.0f, 4.0f, 1.0f});
    Vehicle(15, {3.0f, 0.0f, 9.0f, 1.0f});
    Pair(1014, 1015);
    // The same pair the other way round must add no further commands.
    Pair(1015, 1014);
    S().localTakes.Push(14);
    S().UpdateVehicleWorldSide();
    const auto creates = WorldCommands<Commands::VehicleCreateCommand>(1);
    // Vehicle 14 was first given a proxy by the pair and then taken locally. Its command keeps
    // first place but carries the later simulate value.
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0]->handle, 14);
    EXPECT_EQ(creates[0]->simulate, 1u) << "the local take overwrote the proxy";
    EXPECT_EQ(creates[1]->handle, 15);
    EXPECT_EQ(creates[1]->simulate, 0u);
    EXPECT_TRUE(S().physical.Test(14));
    // The posting flag must be down after the step, or the command buffer would still look as if
    // it were being written.
    EXPECT_EQ(world->flags & ModuleCommandBuffer::kPosting, 0);
    // The next step starts from an empty requested set.
    output->pairs.count = 0;
    // Vehicle 15 was requested in the step before. It gets a new command, the third in total, only
    // if the requested set was emptied between the steps.
    Pair(1015, 999);
    S().UpdateVehicleWorldSide();
    EXPECT_EQ(WorldCommands<Commands::VehicleCreateCommand>(1).size(), 3u);
}

// Takes a stunt through its stages: steering towards the lane, the spin, and the end, then the
// case where the car is too slow to go on.
TEST_F(TrafficPhysicalTest, AHandbrakeStuntTurnsTowardsItsLaneThenSpinsAndEnds)
{
    Driven(104, 3, 0);
    TrafficVehicle& v = S().vehicles[104];
    v.bindingMode = 1;
    v.speedVector.x = 10.0f;
    // Puts the stunt straight into stage 2, so the generator plays no part until the spin begins.
    v.stuntStage = 2;
    v.laneTarget = {15.0f, 0.0f, 25.0f, 1.0f}; // 20 m ahead, 10 m right
    S().motionStates[104].rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    S().motionStates[104].rows[3].w = 10.0f;
    S().cameraMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    S().cameraMatrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    S().dt = 0.05f;
    S().DrivePhysicalVehicles();
    auto drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_GT(drives[0]->controls.steering, 0.0f) << "towards the lane on the right";
    EXPECT_LE(drives[0]->controls.steering, 0.1f) << "0.1 a frame";
    EXPECT_EQ(v.stuntStage, 2u);
    // Within 15 m ahead the stunt spins: stage 3 from a high word below 50.
    v.laneTarget = {5.0f, 0.0f, 15.0f, 1.0f};
    // The target is now 10 m ahead, under the 15 m limit, so this frame draws from the generator;
    // a high word of 7 leads to stage 3.
    S().randomB.state = uint64_t(7) << 32;
    S().DrivePhysicalVehicles();
    EXPECT_EQ(v.stuntStage, 3u);
    EXPECT_EQ(v.stuntTimer, 0.0f);
    // bodyPose.z stands for the current steering. A positive value makes the spin steer to -1.
    v.bodyPose.z = 0.2f;
    S().DrivePhysicalVehicles();
    drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    EXPECT_EQ(drives.back()->controls.handbrake, 1.0f);
    EXPECT_EQ(drives.back()->controls.throttle, 1.0f);
    EXPECT_EQ(drives.back()->controls.steering, -1.0f) << "against the current steering";
    EXPECT_EQ(v.physicalDrivingMode, 3);
    // The stage change set the timer to 0, the frame above made it 0.05 s and this one 0.1 s,
    // which ends the spin.
    S().DrivePhysicalVehicles(); // 0.1 s
    EXPECT_EQ(v.physicalDrivingMode, 0) << "ended";
    EXPECT_EQ(v.bindingMode, 0);
    // Below 2 mph a stunt gives up and drives back.
    Driven(105, 3, 0);
    // 2 mph is about 0.89 m/s, so 0.8 lies just below it.
    S().vehicles[105].speedVector.x = 0.8f;
    S().vehicles[105].stuntStage = 1;
    S().DrivePhysicalVehicles();
    EXPECT_EQ(S().vehicles[105].physicalDrivingMode, 5);
    // Binding mode 0xFF marks a vehicle that drives back, unlike the 0 left by a stunt that ran to
    // its end.
    EXPECT_EQ(S().vehicles[105].bindingMode, 0xFF);
}
} // namespace traffic_physical_test

namespace traffic_physical_test
{
TEST_F(TrafficWorldSyncTest, AFreedSlotIsNotReadEvenWithAVehicleLeftInIt)
{
    Local(0);
    Vehicle(84, {0.0f, 0.0f, 0.0f, 1.0f});
    Matrix44 pose = S().worldMatrices[84];
    pose.rows[3] = {50.0f, 0.0f, 0.0f, 1.0f};
    Body(4, 84, pose, false);
    // Clears the bit and leaves key and pointer in place, so the occupancy mask alone must decide
    // that the slot is free. Reading it anyway would bind vehicle 84 and move it to x = 50.
    vehicles->simWorld.trafficSlots.occupancy &= ~(uint64_t(1) << 4);
    S().SyncFromVehicleWorld();
    EXPECT_FALSE(S().physical.Test(84));
    EXPECT_EQ(S().worldMatrices[84].rows[3].x, 0.0f);
}

// Shows the crash reaction from entry to rest, with the racer's side deciding the steering.
TEST_F(TrafficWorldSyncTest, AStruckCarRollsOnAwayFromTheRacerThenHandbrakesUntilStill)
{
    Driven(106, 5, 0);
    TrafficVehicle& v = S().vehicles[106];
    v.bindingMode = 2; // a woken proxy: the crash reaction
    Body(0, 106, S().worldMatrices[106], false);
    // The racer that struck it, on its left (the car faces +z, right is +x).
    LocalCar(true, {2.0f, 0.0f, 5.0f, 1.0f});
    // The reaction learns from the body's slot who struck it. The partner is an entity id, so the
    // car's index is converted first. The racer at x = 2 is 3 m to the left of the car at x = 5.
    vehicles->simWorld.trafficSlots.slots[0].contactPartner = int32_t(raceCars->CarIndexToEntityId(kLocalCar));
    S().dt = 0.25f;
    S().DrivePhysicalVehicles(); // enters behaviour 5
    EXPECT_EQ(v.behaviourState, 5);
    S().DrivePhysicalVehicles();
    auto drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.back()->controls.brake, 1.0f) << "not moving forward: brake";
    EXPECT_EQ(drives.back()->controls.throttle, 0.0f);
    EXPECT_EQ(drives.back()->controls.steering, -1.0f) << "away from the racer on the left";
    // Together with the call above, five frames of 0.25 s have run since the entry. That is 1.25
    // s, past the second of rolling and also past the second of standing still.
    for (int frame = 0; frame < 4; ++frame)
        S().DrivePhysicalVehicles();
    EXPECT_EQ(v.behaviourSubState, 1) << "after a second";
    EXPECT_GT(v.stillTimer, 1.0f) << "a body at rest";
    S().DrivePhysicalVehicles();
    EXPECT_EQ(v.behaviourSubState, 2) << "still for over a second";
    drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    EXPECT_EQ(drives.back()->controls.handbrake, 0.0f);
}

// Mode 7 holds the car on its handbrake until it has been still for more than a second, then turns
// into mode 5.
TEST_F(TrafficPhysicalTest, AHeldCarHandbrakesUntilStillThenDrivesBack)
{
    Driven(107, 7, 0);
    S().dt = 0.6f;
    S().DrivePhysicalVehicles(); // enters behaviour 6
    EXPECT_EQ(S().vehicles[107].behaviourState, 6);
    S().DrivePhysicalVehicles(); // still 0.6 s
    auto drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    // Still for 0.6 s, which is not enough; the next frame makes it 1.2 s and releases the hold.
    EXPECT_EQ(drives.back()->controls.handbrake, 1.0f);
    EXPECT_EQ(S().vehicles[107].physicalDrivingMode, 7);
    // Its lane target 40 m ahead along a lane at 8 m/s.
    S().vehicles[107].laneTarget = {6.5f, 0.0f, 45.0f, 1.0f};
    S().motionStates[107].rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    S().motionStates[107].rows[3].w = 8.0f;
    S().DrivePhysicalVehicles(); // still 1.2 s
    EXPECT_EQ(S().vehicles[107].physicalDrivingMode, 5);
    EXPECT_EQ(S().vehicles[107].behaviourState, 0) << "the hold is over";
    S().vehicles[107].speedVector.x = 2.0f; // rolling forward, so the steering is not turned round
    S().DrivePhysicalVehicles();
    drives = WorldCommands<Commands::TrafficDriveCommand>(3);
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives.back()->controls.handbrake, 0.0f);
    EXPECT_EQ(drives.back()->controls.throttle, 1.0f) << "driving back to its lane ahead";
    EXPECT_GT(drives.back()->controls.steering, 0.0f) << "towards the target on its right";
    EXPECT_EQ(S().vehicles[107].behaviourState, 0);
}

// A struck car that has rolled to rest is not left standing: with no inputs it is boxed in after
// ten seconds, waits four, and then drives back to its lane, and does not react to the blow that
// woke it a second time.
TEST_F(TrafficWorldSyncTest, AStruckCarAtRestIsBoxedInThenDrivesBackToItsLane)
{
    Driven(108, 5, 0);
    TrafficVehicle& v = S().vehicles[108];
    v.bindingMode = 2;
    v.laneTarget = {4.0f, 0.0f, 50.0f, 1.0f};
    S().motionStates[108].rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    S().motionStates[108].rows[3].w = 11.0f;
    Body(0, 108, S().worldMatrices[108], false);
    S().dt = 0.25f;
    int frame = 0;
    // The bound of 200 frames, 50 s, ends the loop if the car is never boxed in; the assertion
    // after it then reports the failure.
    for (; frame < 200 && v.behaviourState != 3; ++frame)
        S().DrivePhysicalVehicles();
    ASSERT_EQ(v.behaviourState, 3) << "never boxed in";
    // Rolled on for a second, stood still for over a second, then ten seconds without inputs.
    EXPECT_GE(frame, 44);
    // The parts add up to about 12 s or 48 frames of 0.25 s. The range leaves room for the frames
    // on which one behaviour gives way to the next.
    EXPECT_LE(frame, 50);
    // 16 frames of 0.25 s are the four seconds of waiting.
    for (int wait = 0; wait < 16; ++wait)
        S().DrivePhysicalVehicles();
    EXPECT_EQ(v.behaviourState, 0) << "still waiting after four seconds";
    EXPECT_EQ(v.physicalDrivingMode, 5);
    // The car was woken by a blow, so entering the crash reaction again would show as a state
    // other than 0 in one of these eight frames.
    for (int more = 0; more < 8; ++more)
    {
        S().DrivePhysicalVehicles();
        const auto drives = WorldCommands<Commands::TrafficDriveCommand>(3);
        ASSERT_FALSE(drives.empty());
        EXPECT_EQ(v.behaviourState, 0) << more;
        EXPECT_EQ(drives.back()->controls.throttle, 1.0f) << more;
        EXPECT_EQ(drives.back()->controls.handbrake, 0.0f) << more;
    }
}
// The emitter handles are kept by vehicle world slot and wheel, so vehicle 90 in slot 3 uses
// effectRecords[3] and not its own index.
TEST_F(TrafficWorldSyncTest, TyreSmokeFollowsTheBodysWheelsOnlyWhileTheWorldRuns)
{
    auto render = std::make_unique<RenderInterfaceState>();
    render->emitters.Reset();
    render->trailHandles.Reset();
    render->trailCommands = nullptr;
    render->flags = 0;
    GetModuleDirectory().SetInboxSlot(InboxSlot::RenderInterfaceState, render.get());
    auto worldModule = std::make_unique<WorldModule>();
    worldModule->Construct();
    ModuleHandle worldHandle(worldModule.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, &worldHandle);

    Matrix44 pose;
    pose.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pose.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    pose.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    Vehicle(90, {0.0f, 0.0f, 0.0f, 1.0f});
    S().vehicles[90].flags |= TrafficVehicle::kPhysical;
    // Vehicle 91 is not physical, so its slot must be skipped without ending the search for the
    // slots behind it.
    Body(0, 91, pose, false); // another vehicle's body in the first slot
    TrafficPhysicsObject& body = Body(3, 90, pose, false);
    // The wheels store plain pointers to these arrays, which therefore have to live until the last
    // update of the effects.
    RigidBody wheelBodies[4];
    PhysicsShape shapes[4];
    for (uint32_t w = 0; w < 4; ++w)
    {
        wheelBodies[w].Reset();
        wheelBodies[w].position = {float(w), 0.3f, 1.0f, 1.0f};
        shapes[w].InitCylinder();
        shapes[w].dimensions = {0.3f, 0.2f, 0.0f, 0.0f};
        body.wheels[w].body = &wheelBodies[w];
        body.wheels[w].shape = &shapes[w];
        // Each wheel gets its own x, 10 plus the wheel's number, so a contact written to the wrong
        // emitter is noticed.
        body.wheels[w].contactPoint = {float(w) + 10.0f, 0.0f, -4.0f, 1.0f};
        body.wheels[w].contactNormal = {0.0f, 1.0f, 0.0f, 0.0f};
    }
    body.wheels[0].smokeEnabled = 1;
    body.wheels[1].smokeEnabled = 1;
    body.wheels[2].smokeEnabled = 0;
    const KoMathVPU::Vector4 contact[5] = {};
    // 4095 is the handle value for no emitter, and the same value must be back in the record once
    // an emitter has been stopped.
    uint32_t smoking = 4095, stopping = 4095;
    render->emitters.CreateWheel(&smoking, contact, pose, {}, {}, true, {}, 0);
    render->emitters.CreateWheel(&stopping, contact, pose, {}, {}, true, {}, 0);
    S().effectRecords[3][1] = smoking;
    S().effectRecords[3][2] = stopping;
    // Wheel 0 smokes too; a physical vehicle whose wheels have no bodies is passed over.
    uint32_t first = 4095, kept = 4095;
    render->emitters.CreateWheel(&first, contact, pose, {}, {}, true, {}, 0);
    render->emitters.CreateWheel(&kept, contact, pose, {}, {}, true, {}, 0);
    S().effectRecords[3][0] = first;
    Vehicle(92, {0.0f, 0.0f, 0.0f, 1.0f});
    S().vehicles[92].flags |= TrafficVehicle::kPhysical;
    Body(5, 92, pose, false);
    S().effectRecords[5][0] = kept;

    // Not running yet: nothing is touched.
    S().UpdateTyreEffects();
    // Wheel 2 has its smoke off, yet its emitter must survive as long as the world is not in the
    // running state.
    EXPECT_EQ(S().effectRecords[3][2], stopping);
    EXPECT_TRUE(render->emitters.IsEmitting(stopping));

    worldModule->state = WorldModule::kRunning;
    S().UpdateTyreEffects();
    EXPECT_EQ(render->flags & ModuleHandle::kBusy, 0) << "released again";
    EXPECT_EQ(S().effectRecords[3][1], smoking);
    const EffectEmitterRecord* r = render->emitters.GetRecord(smoking);
    ASSERT_NE(r, nullptr);
    // The emitter of wheel 1 has moved to that wheel's contact point, 1 + 10 along x, and kept its
    // handle.
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].x, 11.0f);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].z, -4.0f);
    EXPECT_FALSE(render->emitters.IsEmitting(stopping));
    EXPECT_EQ(S().effectRecords[3][2], 4095u);
    ASSERT_TRUE(render->emitters.IsEmitting(first));
    EXPECT_FLOAT_EQ(render->emitters.GetRecord(first)->body.wheel.contact[0].x, 10.0f);
    EXPECT_TRUE(render->emitters.IsEmitting(kept));
    // The body in slot 5 has no wheel bodies, so its emitter is neither moved nor stopped.
    EXPECT_EQ(S().effectRecords[5][0], kept);
    // Vehicle 91 is not physical: the first slot's records stay.
    EXPECT_EQ(S().effectRecords[0][1], 4095u);

    // Handle and render state are locals of this test. Both slots are emptied so that the
    // directory does not keep pointers to objects that are gone.
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, nullptr);
    GetModuleDirectory().SetInboxSlot(InboxSlot::RenderInterfaceState, nullptr);
}

TEST_F(TrafficWorldSyncTest, AVehicleRestsForItsShadowWithoutABodyOrWithABodyAtRest)
{
    for (uint32_t i : {60u, 61u, 62u, 63u})
        Vehicle(i, {float(i), 0.0f, 0.0f, 1.0f});
    // The entity's matrix differs from the place given to Vehicle(), which shows that the query
    // answers from the entity.
    S().entities[61].worldMatrix.rows[3] = {-4.0f, 2.5f, 9.0f, 1.0f};
    S().entities[61].modelBounds = {1.25f, 0.75f, 0.0f, 0.0f};
    S().spheres[61] = {-4.0f, 2.5f, 9.0f, 3.5f};
    Matrix44 pose;
    pose.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pose.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    pose.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    // 61 drives on a body that moves, 62 has one at rest, 63 one without bodies, 60 none at all.
    RigidBody moving, still;
    moving.Reset();
    still.Reset();
    still.SetInactive(true);
    TrafficPhysicsObject& b61 = Body(1, 61, pose, false);
    b61.AddBody(&moving);
    // Points at the first body added. This main body is the one whose activity decides whether the
    // vehicle rests.
    b61.mainBodyIndex = 0;
    TrafficPhysicsObject& b62 = Body(2, 62, pose, false);
    b62.AddBody(&still);
    b62.mainBodyIndex = 0;
    Body(3, 63, pose, false);
    const struct
    {
        uint32_t vehicle;
        bool resting;
    } cases[] = {{60, true}, {61, false}, {62, true}, {63, true}};
    for (const auto& c : cases)
    {
        Matrix44 world;
        Vector4 bounds;
        // Starts with the opposite of the expected answer, so a call that leaves the output
        // unwritten fails.
        bool resting = !c.resting;
        ASSERT_TRUE(S().GetShadowPose(S().firstEntityId + c.vehicle, world, bounds, resting)) << c.vehicle;
        EXPECT_EQ(resting, c.resting) << c.vehicle;
    }
    Matrix44 world;
    Vector4 bounds;
    bool resting = false;
    ASSERT_TRUE(S().GetShadowPose(S().firstEntityId + 61, world, bounds, resting));
    EXPECT_EQ(world.rows[3].x, -4.0f);
    EXPECT_EQ(world.rows[3].z, 9.0f);
    EXPECT_EQ(bounds.x, 1.25f);
    EXPECT_EQ(bounds.y, 0.75f);
    Vector4 sphere;
    ASSERT_TRUE(S().GetProbeSphere(S().firstEntityId + 61, sphere));
    EXPECT_EQ(sphere.w, 3.5f);
    EXPECT_EQ(sphere.x, -4.0f);
    // Ids that name no alive vehicle.
    S().alive.Reset(63);
    // One vehicle no longer alive, the ids just before and just after the traffic range, and a
    // plain index given without the entity base.
    for (uint32_t id : {S().firstEntityId + 63, S().firstEntityId - 1, S().firstEntityId + 409, 61u})
    {
        EXPECT_FALSE(S().GetShadowPose(id, world, bounds, resting)) << id;
        EXPECT_FALSE(S().GetProbeSphere(id, sphere)) << id;
    }
}
} // namespace traffic_physical_test

namespace traffic_physical_test
{
// The report sorts the physical vehicles twice: those of other players are left out, and the rest
// are split into moving ones with full motion and resting ones listed by index.
TEST_F(TrafficWorldSyncTest, TheCrashReportCarriesTheLocalPlayersMovingBodiesAndListsItsResting)
{
    Local(0);
    Player(0, 2);
    Player(3, 5);
    Matrix44 pose;
    pose.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pose.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    pose.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    // 70 and 73 are ours and moving, 71 ours at rest, 72 moving but another player's.
    RigidBody moving[3], still;
    for (RigidBody& b : moving)
        b.Reset();
    still.Reset();
    still.SetInactive(true);
    const uint32_t vehicles[4] = {70, 71, 72, 73};
    RigidBody* mains[4] = {&moving[0], &still, &moving[1], &moving[2]};
    for (uint32_t k = 0; k < 4; ++k)
    {
        const uint32_t v = vehicles[k];
        Vehicle(v, {20.0f + float(k), 1.0f, -30.0f, 1.0f});
        S().vehicles[v].flags |= TrafficVehicle::kPhysical;
        // Player 3 owns vehicle 72, so it must appear in neither list although its body moves.
        S().owners[v] = v == 72 ? 3 : 0;
        // The bodies share a pose at the origin. The positions expected below can therefore come
        // only from the vehicles' own matrices with the model's offset added.
        TrafficPhysicsObject& object = Body(int32_t(k), v, pose, false);
        object.AddBody(mains[k]);
        object.mainBodyIndex = 0;
    }
    moving[0].linearVelocity = {3.0f, -0.5f, 7.0f, 0.0f};
    moving[0].angularVelocity = {0.25f, 1.5f, -2.0f, 0.0f};
    // Bodies and vehicles are matched through the mains array, so moving[2] belongs to vehicle 73.
    moving[2].linearVelocity = {-6.0f, 0.0f, 1.0f, 0.0f};
    S().netSync.Send();
    const auto crash = Sent<TrafficNetCrashingMessage>();
    ASSERT_EQ(crash.size(), 1u);
    ASSERT_EQ(crash[0]->itemCount, 2u);
    const TrafficCrashItem& first = crash[0]->items[0];
    EXPECT_EQ(first.vehicle, 70);
    // vectorA carries the linear velocity of the main body and vectorB the angular one.
    EXPECT_FLOAT_EQ(first.vectorA.x, 3.0f);
    EXPECT_FLOAT_EQ(first.vectorA.y, -0.5f);
    EXPECT_FLOAT_EQ(first.vectorA.z, 7.0f);
    EXPECT_FLOAT_EQ(first.vectorB.x, 0.25f);
    EXPECT_FLOAT_EQ(first.vectorB.y, 1.5f);
    EXPECT_FLOAT_EQ(first.vectorB.z, -2.0f);
    // The hull matrix: the model sits 0.5 m up and 1 m forward of the vehicle's place.
    EXPECT_FLOAT_EQ(first.matrix.rows[3].x, 20.0f);
    // From (20, 1, -30) the offset leads to (20, 1.5, -29).
    EXPECT_FLOAT_EQ(first.matrix.rows[3].y, 1.5f);
    EXPECT_FLOAT_EQ(first.matrix.rows[3].z, -29.0f);
    const TrafficCrashItem& second = crash[0]->items[1];
    // Vehicle 73 follows 70 directly, since 71 goes to the resting list and 72 is not ours.
    EXPECT_EQ(second.vehicle, 73);
    EXPECT_FLOAT_EQ(second.vectorA.x, -6.0f);
    EXPECT_FLOAT_EQ(second.vectorA.z, 1.0f);
    EXPECT_FLOAT_EQ(second.matrix.rows[3].x, 23.0f);
    ASSERT_EQ(crash[0]->restingCount, 1u);
    EXPECT_EQ(crash[0]->resting[0], 71);
}
} // namespace traffic_physical_test

namespace traffic_physical_test
{
// A model index beyond the loaded count must not pick up a leftover matrix.
TEST_F(TrafficWorldSyncTest, AWokenBodyOfAModelNotLoadedComesBackWithoutAnOffset)
{
    Local(0);
    Player(0, 2);
    // One model is loaded; model 1's offset is what an earlier load of two models left.
    S().modelLocalMatrices[1] = S().modelLocalMatrices[0];
    S().modelLocalMatrices[1].rows[3] = {0.0f, 2.0f, -0.5f, 1.0f};
    Matrix44 pose;
    pose.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    pose.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pose.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.rows[3] = {10.0f, 3.5f, 20.0f, 1.0f};
    Vehicle(84, {0.0f, 0.0f, 0.0f, 1.0f});
    // With modelCount at 1, index 1 is out of range even though its matrix holds plausible values.
    S().vehicles[84].model = 1;
    S().owners[84] = -1;
    Body(0, 84, pose, false);
    S().SyncFromVehicleWorld();
    ASSERT_TRUE(S().physical.Test(84));
    const Matrix44& w = S().worldMatrices[84];
    EXPECT_EQ(w.rows[0].z, -1.0f);
    EXPECT_EQ(w.rows[2].x, 1.0f);
    // The body's position comes back unchanged. Had the leftover offset (0, 2, -0.5) been taken
    // off, its turned form (-0.5, 2, 0) would have given (10.5, 1.5, 20).
    EXPECT_FLOAT_EQ(w.rows[3].x, 10.0f);
    EXPECT_FLOAT_EQ(w.rows[3].y, 3.5f);
    EXPECT_FLOAT_EQ(w.rows[3].z, 20.0f);
}
} // namespace traffic_physical_test
