// The frame step, the scene layers of the traffic vehicles and their teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "collision/volumes/scene_commands.h"
#include "effects/skid_trails.h"
#include "graphics/render_interface_module.h"
#include "traffic/traffic_test_support.h"
#include "vehicle/traffic_commands.h"

namespace traffic_scene_test
{
using KoMathVPU::Vector4;
using namespace TrafficLimits;
namespace Scene = VX::Scene;

// Runs the traffic system against real scene, vehicle world and render inboxes, then reads back
// the commands it posted and the record sets it changed. SetUp puts the three inboxes into the
// module directory, Vehicle places a car by writing straight into the traffic state, and SceneIds
// and SceneAt decode what reached the scene. A test first sets up records, then calls one step of
// the system, then compares both the order of the posted commands and the state left behind.
// Commands pile up in the scene inbox during a test, so expected lists include those of earlier
// calls.
class TrafficSceneTest : public traffic_test::TrafficModuleFixture
{
protected:
    // The base SetUp has to run first, since the lines after it write into the module directory
    // and the traffic state.
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        GetModuleDirectory().SetInboxSlot(InboxSlot::SceneCommands, scene.get());
        GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, world.get());
        GetModuleDirectory().SetInboxSlot(InboxSlot::RenderInterfaceState, render.get());
        // These two bases make ids easy to recognise in the commands: vehicle 7 is scene object
        // 1000 + 7 = 1007, and model 0 is handle 50 + 0 = 50.
        S().firstSceneInstanceId = 1000;
        S().firstSceneModelId = 50;
        // The length of (1, 2, 2) is 3, the sphere radius expected when a vehicle of model 0 is
        // registered.
        S().models[0].bounds[1] = {1.0f, 2.0f, 2.0f, 0.0f};
        S().modelBodyWords[0] = 1;
    }
    // Relies on each scene command starting with its 32-bit id, and returns the ids in posting
    // order, so one vector comparison checks the kind, the number and the order of commands.
    std::vector<uint32_t> SceneIds() const
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < scene->GetCount(); ++i)
            ids.push_back(*static_cast<const uint32_t*>(scene->GetEntry(i).data));
        return ids;
    }
    // The cast is unchecked: T must match the id at that place, so tests compare SceneIds before
    // they trust a typed view.
    template <class T> const T& SceneAt(int32_t i) const
    {
        return *static_cast<const T*>(scene->GetEntry(i).data);
    }
    // Overwrites the vehicle's flags, so extra flag bits have to be set after this call. With
    // isAlive false the alive bit is left as it was, not cleared; that is enough for an index that
    // was never set alive.
    void Vehicle(uint32_t i, const Vector4& position, bool isAlive = true)
    {
        TrafficVehicle& v = S().vehicles[i];
        v.model = 0;
        v.flags = isAlive ? TrafficVehicle::kInUse : 0;
        if (isAlive)
            S().alive.Set(i);
        KoMathVPU::Matrix44& m = S().worldMatrices[i];
        // A quarter turn about the vertical axis: the forward row (row 2) points along -x. A
        // mix-up of local and world axes then shows up, as forward motion must come out as
        // negative x and not as z.
        m.rows[0] = {0.0f, 0.0f, 1.0f, 0.0f};
        m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        m.rows[2] = {-1.0f, 0.0f, 0.0f, 0.0f};
        m.rows[3] = position;
    }

    // The directory is given raw pointers to these three, so the fixture owns them for the length
    // of the test.
    std::unique_ptr<Scene::SceneCommandBuffer> scene = std::make_unique<Scene::SceneCommandBuffer>();
    std::unique_ptr<TrafficInbox> world = std::make_unique<TrafficInbox>();
    std::unique_ptr<RenderInterfaceState> render = std::make_unique<RenderInterfaceState>();
};

TEST_F(TrafficSceneTest, ASlowTickComesEveryFifthFrameAtFiftyStepsAndEverySixthOtherwise)
{
    struct Case
    {
        // 5 x 0.02 s and 6 x 1/60 s both make 0.1 s. The third step is just above 0.02 and must
        // already take six frames, which pins the choice to the step value itself.
        float step;
        int every;
    } cases[] = {{0.02f, 5}, {1.0f / 60.0f, 6}, {0.0200001f, 6}};
    for (const Case& c : cases)
    {
        system->simClock.step = c.step;
        system->simClock.scale = 0.5f;
        S().phase = TrafficSystem::kRunning;
        // Each case starts from a cleared counter and time, otherwise the frames left over from
        // the previous case would shift its first tick.
        S().slowTickCounter = 0;
        S().slowTick = 0;
        S().slowTickTime = 0.0f;
        std::vector<int> ticks;
        for (int frame = 1; frame <= 3 * c.every; ++frame)
        {
            S().UpdateTimeStep();
            if (S().slowTick != 0)
            {
                ticks.push_back(frame);
                // The tick's time is the nominal 0.1 s times the clock scale 0.5, compared
                // exactly, and not a sum of the frame times, which could differ by rounding.
                EXPECT_EQ(S().slowTickTime, 0.5f * 0.1f) << c.step;
            }
        }
        // With a step of 0.02 the ticks must fall on frames 5, 10 and 15; with the other two on 6,
        // 12 and 18.
        EXPECT_EQ(ticks, (std::vector<int>{c.every, 2 * c.every, 3 * c.every})) << c.step;
        // Frame time is the scaled step, for example 0.02 x 0.5 = 0.01 s. The expected values
        // below repeat the float expressions so that exact equality can hold.
        const float dt = c.step * 0.5f;
        EXPECT_EQ(S().dt, dt);
        EXPECT_EQ(S().dtBroadcast.w, dt);
        EXPECT_EQ(S().dtSquaredBroadcast.z, dt * dt * 360.0f);
        EXPECT_EQ(S().timeScale, 0.5f);
        // Between ticks the time adds up from 0.
        S().UpdateTimeStep();
        // The loop ended on a tick frame, so this is the first frame after it: the sum has
        // restarted and holds one dt, not the tick's 0.05 plus dt.
        EXPECT_EQ(S().slowTickTime, dt);
        S().UpdateTimeStep();
        EXPECT_EQ(S().slowTickTime, dt + dt);
    }
    // Waiting to spawn: every frame has the tick's time.
    S().phase = TrafficSystem::kWaitingToSpawn;
    // Only two frames have passed since the last tick and the period is six, so the full 0.05 here
    // comes from the phase and not from the counter.
    S().UpdateTimeStep();
    EXPECT_EQ(S().slowTickTime, 0.05f);
}

// The last driver answers from its driver record, the first parked object from its request:
// each record kind at its first and last index.
TEST_F(TrafficSceneTest, BeingReleasedIsReadFromTheRecordOfEachIndexesKind)
{
    // Indices up to 199 are drivers and 200 onwards are parked objects, whose request index is the
    // vehicle index minus 200. An off-by-one at the border would read the wrong kind of record.
    S().drivers[199].releaseFlags = TrafficDriver::kReleasedNearRacerA;
    S().parkedPool.requests[0].flags = TrafficObjectRequest::kHeldElsewhere;
    EXPECT_TRUE(S().IsBeingReleased(199));
    EXPECT_TRUE(S().IsBeingReleased(200));
    // Records in use but without a release bit must answer false, so being active is not mistaken
    // for being released.
    S().drivers[199].releaseFlags = TrafficDriver::kActive;
    S().parkedPool.requests[0].flags = 0x01;
    EXPECT_FALSE(S().IsBeingReleased(199));
    EXPECT_FALSE(S().IsBeingReleased(200));
}

// Vehicle 7 is not alive but still present in all three scene and physics sets, which is what
// makes RetireVehicles act on it. Vehicle 9 has the same set bits but is alive, and must keep them
// all.
TEST_F(TrafficSceneTest, ARetiredVehicleLosesPhysicsThenBodyThenSphereInOneCall)
{
    Vehicle(7, {1.0f, 2.0f, 3.0f, 1.0f}, false);
    Vehicle(9, {1.0f, 2.0f, 3.0f, 1.0f}, true);
    TrafficVehicle& v = S().vehicles[7];
    v.flags = 0x04 | 0x08 | 0x10 | 0x20;
    v.physicsSlot = 3;
    v.bindingMode = 2;
    v.physicalDrivingMode = 4;
    // The slot and the vehicle refer to each other, and bit 3 of the mask marks the slot as used.
    // Release has to undo all three: 0x0F without bit 3 is 0x07.
    S().physicsSlots[3].vehicle = 7;
    S().physicsSlotMask = 0x0F;
    S().owners[7] = 5;
    S().purpose[6].Set(7);
    S().taken.Set(7);
    for (TrafficRecordSet* set : {&S().physical, &S().bodyCreated, &S().sphereRegistered})
    {
        set->Set(7);
        set->Set(9);
    }
    S().releasedPhysical.count = 0;
    // Vehicle 7 is already in the list, between two others. The release must move it to the end,
    // giving 3, 5, 7, and not list it twice.
    for (uint16_t earlier : {3, 7, 5})
        S().releasedPhysical.Push(earlier);
    S().effectRecords[0][2] = 17;
    S().RetireVehicles();
    EXPECT_EQ(S().effectRecords[0][2], 17u) << "no vehicle world: no slot found, no slot's effects touched";
    EXPECT_EQ(S().allClear, 0) << "vehicle 9 is alive";
    // 7 takes the body out of the broad phase, 6 removes the object and 4 removes the entity that
    // held it, so the scene is taken down in the reverse order of its build-up.
    EXPECT_EQ(SceneIds(), (std::vector<uint32_t>{7, 6, 4}));
    EXPECT_EQ((SceneAt<Scene::RemoveFromBroadPhaseCommand>(0).object), 1007);
    EXPECT_EQ((SceneAt<Scene::RemoveObjectCommand>(1).object), 1007);
    const auto& remove = SceneAt<Scene::RemoveEntityCommand>(2);
    EXPECT_EQ(remove.entity, S().firstEntityId + 7);
    EXPECT_EQ(remove.removeObjects, 1);
    ASSERT_EQ(world->GetCount(), 1);
    const auto& drop = *static_cast<const VehicleWorldCommands::TrafficRemoveCommand*>(world->GetEntry(0).data);
    EXPECT_EQ(drop.id, 2u);
    EXPECT_EQ(drop.handle, 7);
    EXPECT_EQ(v.flags, 0);
    EXPECT_EQ(v.physicsSlot, 0xFF);
    EXPECT_EQ(v.bindingMode, 0xFF);
    EXPECT_EQ(v.physicalDrivingMode, 0xFF);
    EXPECT_EQ(S().owners[7], -1);
    EXPECT_FALSE(S().purpose[6].Test(7));
    EXPECT_EQ(S().physicsSlotMask, 0x07u);
    EXPECT_EQ(S().physicsSlots[3].vehicle, 0xFFFF);
    // Taken out of the list where it stood, then appended by its release.
    ASSERT_EQ(S().releasedPhysical.count, 3u);
    EXPECT_EQ(S().releasedPhysical.items[0], 3);
    EXPECT_EQ(S().releasedPhysical.items[1], 5);
    EXPECT_EQ(S().releasedPhysical.items[2], 7);
    // Both per-frame lists: out of the taken set, and out of binding mode 2.
    ASSERT_EQ(S().frameReleases[0].count, 1u);
    ASSERT_EQ(S().frameReleases[1].count, 1u);
    EXPECT_FALSE(S().taken.Test(7));
    for (TrafficRecordSet* set : {&S().physical, &S().bodyCreated, &S().sphereRegistered})
    {
        EXPECT_FALSE(set->Test(7));
        EXPECT_TRUE(set->Test(9));
    }
    // A second pass finds nothing to do.
    S().RetireVehicles();
    // Still the three commands of the first pass: the cleared set bits are what stops a vehicle
    // from being retired twice.
    EXPECT_EQ(scene->GetCount(), 3);
    // A body alone is reason enough to retire, as is a sphere alone.
    Vehicle(11, {0.0f, 0.0f, 0.0f, 1.0f}, false);
    Vehicle(12, {0.0f, 0.0f, 0.0f, 1.0f}, false);
    // Each vehicle is in just one set, so each gets only the commands for what it has: 7 and 6 for
    // the body of vehicle 11, and 4 for the sphere of vehicle 12.
    S().bodyCreated.Set(11);
    S().sphereRegistered.Set(12);
    S().RetireVehicles();
    EXPECT_EQ(SceneIds(), (std::vector<uint32_t>{7, 6, 4, 7, 6, 4}));
    EXPECT_EQ(S().allClear, 0);
    // Vehicle 9 was the last one alive. The flag changes on the next RetireVehicles call, not when
    // the alive bit is cleared.
    S().alive.Reset(9);
    S().RetireVehicles();
    EXPECT_EQ(S().allClear, 1) << "nothing alive";
}

// Effects are stored by physics slot and wheel, not by vehicle: vehicle 4 is released from slot 9,
// and only the handles in row 9 may be stopped. 4095 is the value of an empty handle.
TEST_F(TrafficSceneTest, ReleasedPhysicsStopsTheSlotsSmokeAndEndsItsMarks)
{
    auto commands = std::make_unique<TrailCommandList>();
    commands->Construct();
    render->trailCommands = commands.get();
    render->trailHandles.Reset();
    const KoMathVPU::Vector4 contact[5] = {};
    const KoMathVPU::Matrix44 basis = {};
    uint32_t smoke = 4095, other = 4095, trail = 4095;
    render->emitters.CreateWheel(&smoke, contact, basis, {}, {}, true, {}, 0);
    render->emitters.CreateWheel(&other, contact, basis, {}, {}, true, {}, 0);
    SkidTrails::Create(&render->trailHandles, commands.get(), &trail, {}, {}, 0.5f, 0.3f, 0);
    // Makes sure the emitter was running, as otherwise the check that it has stopped would pass
    // without proving anything.
    ASSERT_TRUE(render->emitters.IsEmitting(smoke));
    S().effectRecords[9][3] = smoke;
    S().skidTrails[9][1] = trail;
    S().effectRecords[8][0] = other;
    S().ReleasePhysics(4, 9, true);
    EXPECT_FALSE(render->emitters.IsEmitting(smoke));
    EXPECT_TRUE(render->emitters.IsEmitting(other)) << "another slot's smoke goes on";
    // Entry 0 is the command from creating the trail, so the release is entry 1.
    ASSERT_EQ(commands->count, 2u);
    const auto* release = reinterpret_cast<const SkidTrailCommand*>(commands->entries[1].address);
    EXPECT_EQ(release->kind, uint32_t(kTrailRelease));
    EXPECT_EQ(release->handle, trail);
    // All four wheels go back to the empty handle, including those that had no smoke or trail, so
    // no old handle is left for the slot's next user.
    for (uint32_t w = 0; w < 4; ++w)
    {
        EXPECT_EQ(S().effectRecords[9][w], 4095u);
        EXPECT_EQ(S().skidTrails[9][w], 4095u);
    }
    // The command list is local to this test while the render state belongs to the fixture and
    // outlives it, so the pointer must not stay behind.
    render->trailCommands = nullptr;
}

// Slot 9 is the last of the ten. The third argument makes a release silent: it then posts nothing
// to the vehicle world and leaves the released list alone.
TEST_F(TrafficSceneTest, ReleasedPhysicsResetsTheSlotsEffectsUnderTheBusyBitOnlyForTheTenSlots)
{
    S().ReleasePhysics(4, 9, true);
    for (uint32_t word : S().effectRecords[9])
        EXPECT_EQ(word, 4095u);
    EXPECT_EQ(render->flags & ModuleHandle::kBusy, 0) << "cleared again";
    EXPECT_EQ(world->GetCount(), 0) << "silent";
    EXPECT_EQ(S().releasedPhysical.count, 0u);
    S().effectRecords[0][2] = 17;
    // The slot argument says that none was found. The effects step is skipped rather than indexing
    // with that value, but the world is still told, because this release is not silent.
    S().ReleasePhysics(4, 0xFFFFFFFFu, false);
    EXPECT_EQ(S().effectRecords[0][2], 17u) << "no slot found: no effect record touched";
    EXPECT_EQ(world->GetCount(), 1);
}

// Vehicles 2 and 261 qualify, one from each record kind. Vehicles 3 and 260 are alive too but have
// a release bit in their driver record or parked request, so they are passed over.
TEST_F(TrafficSceneTest, AliveVehiclesGetASphereUnlessOnTheirWayOut)
{
    Vehicle(2, {10.0f, 1.0f, -4.0f, 1.0f});
    Vehicle(3, {0.0f, 0.0f, 0.0f, 1.0f});
    S().drivers[3].releaseFlags = TrafficDriver::kActive | TrafficDriver::kReleasedNearRacerA;
    Vehicle(260, {5.0f, 0.0f, 5.0f, 1.0f});
    S().parkedPool.requests[60].flags = 0x09;
    Vehicle(261, {6.0f, 0.0f, 6.0f, 1.0f});
    S().RegisterSceneSpheres();
    ASSERT_EQ(SceneIds(), (std::vector<uint32_t>{3, 3}));
    const auto& add = SceneAt<Scene::AddEntityCommand>(0);
    EXPECT_EQ(add.entity, S().firstEntityId + 2);
    EXPECT_EQ(add.value, 1160u);
    EXPECT_EQ(add.bounds.w, 3.0f) << "|(1, 2, 2)|";
    // The command carries the same sphere centre that is kept in the traffic state, so the scene
    // and the state start in agreement.
    EXPECT_EQ(add.bounds.x, S().spheres[2].x);
    EXPECT_EQ(SceneAt<Scene::AddEntityCommand>(1).entity, S().firstEntityId + 261);
    // Registration is recorded twice, as a bit in the vehicle's flags and in the sphereRegistered
    // set. The set bit keeps the second call below from adding the entity again.
    EXPECT_EQ(S().vehicles[2].flags & 0x04, 0x04);
    EXPECT_TRUE(S().sphereRegistered.Test(261));
    EXPECT_FALSE(S().sphereRegistered.Test(3));
    EXPECT_FALSE(S().sphereRegistered.Test(260));
    S().RegisterSceneSpheres();
    EXPECT_EQ(scene->GetCount(), 2) << "once";
}

// UpdatePromotion gathers points of interest, marks the eligible vehicles near them, then creates
// or removes bodies to match. Here the physical vehicle 6 is the only point of interest; 5 is 30 m
// from it and 8 is 500 m away.
TEST_F(TrafficSceneTest, BodiesFollowPhysicalTrafficAndAreRemovedWithNothingNear)
{
    S().dt = 0.5f;
    // 5 near a physical 6; 300 is a parked car (not eligible) beside it; 8 has a body but
    // nothing to bring it near... once 6 stops being physical.
    for (uint32_t i : {5u, 6u, 8u, 300u})
    {
        Vehicle(i, {float(i == 8 ? 500 : 0), 0.0f, float(i == 5 ? 30 : 0), 1.0f});
        S().sphereRegistered.Set(i);
    }
    S().vehicles[6].velocity = {2.0f, 0.0f, 4.0f, 0.0f};
    S().physical.Set(6);
    S().bodyCreated.Set(8);
    S().UpdatePromotion();
    EXPECT_EQ(S().interestCount, 1u);
    EXPECT_TRUE(S().nearSet.Test(5));
    EXPECT_TRUE(S().nearSet.Test(6));
    EXPECT_FALSE(S().nearSet.Test(8));
    EXPECT_FALSE(S().nearSet.Test(300)) << "not a candidate";
    // 5 (30 m) and 6 (physical) get bodies, 8 loses its body.
    EXPECT_EQ(SceneIds(), (std::vector<uint32_t>{5, 8, 5, 8, 7, 6}));
    const auto& create = SceneAt<Scene::CreateObjectCommand>(2);
    EXPECT_EQ(create.object, 1006);
    EXPECT_EQ(create.handle, 50);
    EXPECT_EQ(create.entity, S().firstEntityId + 6);
    const auto& motion = SceneAt<Scene::AddToBroadPhaseCommand>(3);
    // The motion is per frame: velocity (2, 0, 4) x dt 0.5 gives (1, 0, 2).
    EXPECT_EQ(motion.motion.x, 1.0f);
    EXPECT_EQ(motion.motion.z, 2.0f);
    EXPECT_EQ(motion.group, 2u);
    EXPECT_EQ(motion.flags, 4);
    EXPECT_EQ(motion.extra, 2);
    EXPECT_EQ(SceneAt<Scene::RemoveFromBroadPhaseCommand>(4).object, 1008);
    // Two near movers: one block padded past them.
    ASSERT_EQ(S().moverBlockCount, 1u);
    // Rows are fields and lanes are vehicles: vehicle 5 is lane 0 with z = 30, vehicle 6 is lane
    // 1. The unused lanes get the largest float as position, so they lie too far off to count as
    // near.
    EXPECT_EQ(S().moverBlocks[0].rows[2].x, 30.0f);
    EXPECT_EQ(S().moverBlocks[0].rows[3].y, 2.0f) << "vehicle 6's x velocity in lane 1";
    EXPECT_EQ(S().moverBlocks[0].rows[0].z, 3.4028235e38f);
    EXPECT_EQ(S().moverBlocks[0].rows[4].w, 0.0f);

    // Nothing physical and no race car: nothing near, every body goes.
    const int32_t before = scene->GetCount();
    S().physical.Reset(6);
    S().UpdatePromotion();
    EXPECT_FALSE(S().nearSet.Test(5));
    EXPECT_FALSE(S().nearSet.Test(6));
    std::vector<uint32_t> ids = SceneIds();
    // Drops the first call's commands. What is left is 7, 6 for each of vehicles 5 and 6, with no
    // 4 among them: losing the body does not unregister the sphere.
    ids.erase(ids.begin(), ids.begin() + before);
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, 6, 7, 6}));
    EXPECT_TRUE(S().bodyCreated.IsEmpty());
    EXPECT_EQ(S().moverBlockCount, 0u);
    EXPECT_EQ(S().interestCount, 0u);
    EXPECT_EQ(S().interestMean.x, 0.0f) << "no interest: the mean is zero";
}

// CreateSceneBodies walks the newlyPhysical list, whose entries start with the vehicle index, and
// checks each vehicle again, since it may have died or been released after it was listed. No
// sphere is registered here, so a body does not depend on one.
TEST_F(TrafficSceneTest, NewlyPhysicalVehiclesGetBodiesMovingAlongTheirForwardAxis)
{
    S().dt = 0.25f;
    Vehicle(4, {1.0f, 0.0f, 1.0f, 1.0f});
    // The vehicle's velocity is not set, so the expected motion can only come from this speed
    // along the forward axis.
    S().vehicles[4].speedVector.x = 8.0f;
    S().drivers[4].releaseFlags = TrafficDriver::kActive;
    Vehicle(5, {1.0f, 0.0f, 1.0f, 1.0f});
    S().drivers[5].releaseFlags = TrafficDriver::kActive | TrafficDriver::kReleaseRequested;
    Vehicle(6, {1.0f, 0.0f, 1.0f, 1.0f}, false);
    S().drivers[6].releaseFlags = TrafficDriver::kActive;
    S().newlyPhysical[0] = {4, 0, 0, 1};
    S().newlyPhysical[1] = {5, 0, 0, 1};
    S().newlyPhysical[2] = {6, 0, 0, 1};
    // Parked cars by their pool requests: active and created (0x21) gets a body, released not.
    Vehicle(250, {1.0f, 0.0f, 1.0f, 1.0f});
    S().parkedPool.requests[50].flags = 0x21;
    Vehicle(251, {1.0f, 0.0f, 1.0f, 1.0f});
    S().parkedPool.requests[51].flags = 0x23;
    S().newlyPhysical[3] = {251, 0, 0, 1};
    S().newlyPhysical[4] = {250, 0, 0, 1};
    S().newlyPhysicalCount = 5;
    S().CreateSceneBodies();
    EXPECT_TRUE(S().bodyCreated.Test(250));
    EXPECT_FALSE(S().bodyCreated.Test(251));
    EXPECT_FALSE(S().bodyCreated.Test(5));
    EXPECT_FALSE(S().bodyCreated.Test(6));
    // Two pairs of create and add for five entries: vehicle 4 first, then 250.
    EXPECT_EQ(SceneIds(), (std::vector<uint32_t>{5, 8, 5, 8}));
    const auto& motion = SceneAt<Scene::AddToBroadPhaseCommand>(1);
    EXPECT_EQ(motion.motion.x, -2.0f) << "8 m/s x 0.25 s along (-1, 0, 0)";
    EXPECT_EQ(motion.motion.z, 0.0f);
    EXPECT_EQ(motion.object, 1004);
    EXPECT_EQ(motion.extra, 1);
    EXPECT_TRUE(S().bodyCreated.Test(4));
    // The list is emptied even though three of its entries were turned down, so those are not
    // tried again on the next frame.
    EXPECT_EQ(S().newlyPhysicalCount, 0u);
}

TEST_F(TrafficSceneTest, HeldTrafficStillCreatesTheBodiesOfNewlyPhysicalVehicles)
{
    LocalCar(true);
    // Brings the system to phase 1 before it is held. The vehicle and the list entry are written
    // after these frames, so none of them can use up the entry first.
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    ASSERT_EQ(S().phase, 1u);
    S().hold = 1;
    Vehicle(4, {1.0f, 0.0f, 1.0f, 1.0f});
    S().drivers[4].releaseFlags = TrafficDriver::kActive;
    S().newlyPhysical[0] = {4, 0, 0, 1};
    S().newlyPhysicalCount = 1;
    traffic->UpdateEarly();
    // Holding sets the frame time to zero, yet the new body is still created in the same update.
    EXPECT_EQ(S().dt, 0.0f);
    EXPECT_TRUE(S().bodyCreated.Test(4));
    EXPECT_FALSE(S().sphereRegistered.Test(4)) << "only the bodies while held";
}
// One vehicle for each way through UpdateSceneRegistrations: a sphere alone, a sphere with a body,
// a body whose vehicle has flag 0x20, one without registration, and one that is registered but not
// alive.
TEST_F(TrafficSceneTest, RegisteredVehiclesTellTheSceneWhereTheyAreAndBodiesHowTheyMove)
{
    // Model 0 sits 0.5 m up and 1 m forward of its world matrix.
    S().modelCount = 1;
    S().modelLocalMatrices[0] = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                  {0.0f, 0.0f, 1.0f, 0.0f},
                                  {0.0f, 0.5f, 1.0f, 1.0f}}};
    S().dtBroadcast = {0.05f, 0.05f, 0.05f, 0.05f};
    const uint32_t sphereOnly = 3, body = 7, keepsBody = 9, unregistered = 12, gone = 15;
    for (const uint32_t i : {sphereOnly, body, keepsBody, unregistered, gone})
    {
        Vehicle(i, {10.0f * float(i), 2.0f, -3.0f, 1.0f}, i != gone);
        S().vehicles[i].velocity = {4.0f, -1.0f, float(i), 0.0f};
        S().spheres[i] = {0.0f, 0.0f, 0.0f, 2.5f + float(i)};
        if (i != unregistered)
            S().sphereRegistered.Set(i);
    }
    S().bodyCreated.Set(body);
    S().bodyCreated.Set(keepsBody);
    S().vehicles[keepsBody].flags |= 0x20;
    S().UpdateSceneRegistrations();
    // 13 moves an entity, 15 sets an object's transform and 17 its motion. Vehicle 3 gives 13,
    // vehicle 7 gives 13, 15, 17, and vehicle 9 gives only 13 because flag 0x20 holds back the
    // other two. Vehicles 12 and 15 give nothing.
    const std::vector<uint32_t> expected = {13, 13, 15, 17, 13};
    ASSERT_EQ(SceneIds(), expected) << "spheres alone first, then the bodies";
    const struct
    {
        int32_t at;
        uint32_t vehicle;
    } moves[] = {{0, sphereOnly}, {1, body}, {4, keepsBody}};
    for (const auto& m : moves)
    {
        const auto& move = SceneAt<Scene::MoveEntityCommand>(m.at);
        EXPECT_EQ(move.entity, uint16_t(S().firstEntityId + m.vehicle));
        // Forward is -x: the render position is 1 m along it and 0.5 m up.
        EXPECT_EQ(move.value.x, 10.0f * float(m.vehicle) - 1.0f);
        EXPECT_EQ(move.value.y, 2.5f);
        EXPECT_EQ(move.value.z, -3.0f);
        const Vector4& sent = S().spheres[m.vehicle];
        EXPECT_EQ(sent.x, move.value.x);
        EXPECT_EQ(sent.y, 2.5f);
        EXPECT_EQ(sent.w, 2.5f + float(m.vehicle)) << "the radius stays";
    }
    const auto& transform = SceneAt<Scene::SetObjectTransformCommand>(2);
    EXPECT_EQ(transform.object, 1000 + body);
    KoMathVPU::Matrix44 bodyMatrix;
    S().GetVehicleBodyMatrix(&bodyMatrix, body);
    // Compared byte by byte, so the transform sent must be exactly what GetVehicleBodyMatrix
    // builds, not merely close to it.
    EXPECT_EQ(std::memcmp(&transform.transform, &bodyMatrix, sizeof bodyMatrix), 0);
    const auto& motion = SceneAt<Scene::SetObjectMotionCommand>(3);
    EXPECT_EQ(motion.object, 1000 + body);
    // Velocity (4, -1, 7) x 0.05 s, taken from dtBroadcast, which this test sets directly instead
    // of running the time step.
    EXPECT_FLOAT_EQ(motion.motion.x, 0.2f);
    EXPECT_FLOAT_EQ(motion.motion.y, -0.05f);
    EXPECT_FLOAT_EQ(motion.motion.z, 0.35f);
    EXPECT_EQ(S().spheres[unregistered].x, 0.0f);
    EXPECT_EQ(S().spheres[gone].x, 0.0f);
    EXPECT_EQ(scene->flags & ModuleCommandBuffer::kPosting, 0) << "the posting bit is let go";

    // A full inbox drops the frame's commands.
    while (scene->AllocateSceneCommand(sizeof(Scene::MoveEntityCommand)) != nullptr)
    {
    }
    const int32_t full = scene->GetCount();
    S().UpdateSceneRegistrations();
    EXPECT_EQ(scene->GetCount(), full);
}
} // namespace traffic_scene_test

#include "vehicle/vehicle_world_module.h"

namespace traffic_scene_test
{
// Adds a real vehicle world to the scene fixture by putting its handle into the directory. With
// it, traffic can look up which physics slot a vehicle has and read the world's list of evicted
// vehicles, neither of which the base fixture offers.
class TrafficVehicleWorldTest : public TrafficSceneTest
{
protected:
    void SetUp() override
    {
        TrafficSceneTest::SetUp();
        GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, &vehiclesHandle);
    }
    std::unique_ptr<VehicleWorldModule> vehicles = std::make_unique<VehicleWorldModule>();
    // Must stay below the vehicles member: members are initialised in declaration order, and this
    // one takes its pointer.
    ModuleHandle vehiclesHandle{vehicles.get()};
};

// The world names vehicles by key, which is firstEntityId plus the vehicle index. Only keys that
// map back to a valid index may despawn anything.
TEST_F(TrafficVehicleWorldTest, VehiclesTheWorldDroppedAreDespawnedByTheirKeys)
{
    PhysicsVehicleSlots& slots = vehicles->simWorld.trafficSlots;
    Vehicle(5, {0.0f, 0.0f, 0.0f, 1.0f});
    Vehicle(6, {0.0f, 0.0f, 0.0f, 1.0f});
    Vehicle(408, {0.0f, 0.0f, 0.0f, 1.0f});
    S().drivers[5].releaseFlags = TrafficDriver::kActive;
    slots.evicted[0].key = int32_t(S().firstEntityId + 5);
    // A key below the first id would be index -1: nothing.
    slots.evicted[1].key = int32_t(S().firstEntityId) - 1;
    // One index past vehicle 408; it must be ignored and not spill over onto a neighbour.
    slots.evicted[2].key = int32_t(S().firstEntityId + 409);
    slots.evictedCount = 3;
    S().ReleaseVehiclesRemovedByWorld();
    EXPECT_FALSE(S().alive.Test(5));
    // The active bit is still set next to the release bit, so the driver record is marked for
    // release and not cleared on the spot.
    EXPECT_EQ(S().drivers[5].releaseFlags, 0x09);
    EXPECT_TRUE(S().alive.Test(6));
    EXPECT_TRUE(S().alive.Test(408));
}

// A vehicle can be retired while the world still has its creation queued. Its place in the pending
// list then serves as the slot number, here 1 for vehicle 7.
TEST_F(TrafficVehicleWorldTest, APendingCreationStandsForTheSlotOfARetiredVehicle)
{
    PhysicsVehicleSlots& slots = vehicles->simWorld.trafficSlots;
    VehicleWorldCommands::VehicleCreateCommand other, mine;
    other.key = int32_t(S().firstEntityId + 1);
    mine.key = int32_t(S().firstEntityId + 7);
    slots.pending[0] = &other;
    slots.pending[1] = &mine;
    slots.pendingCount = 2;
    Vehicle(7, {0.0f, 0.0f, 0.0f, 1.0f}, false);
    S().physical.Set(7);
    // Both rows start with the same value, so the one that changes shows which slot was chosen.
    S().effectRecords[0][0] = 3;
    S().effectRecords[1][0] = 3;
    S().RetireVehicles();
    EXPECT_EQ(S().effectRecords[0][0], 3u);
    EXPECT_EQ(S().effectRecords[1][0], 4095u) << "its place in the pending list";
    EXPECT_FALSE(S().physical.Test(7));
}
} // namespace traffic_scene_test
